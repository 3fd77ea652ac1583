#include "genomic/fastatools.hpp"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <sstream>

#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"

namespace fastatools {

namespace {

using basics::ix;

// One index line: name, length, offset, line bases, line bytes (TAB or
// blank separated).  False when the line does not hold them.
bool parse_index_line(const std::string& line, std::string& name, std::int64_t& length,
                      std::int64_t& offset, std::int64_t& bases, std::int64_t& bytes) {
  std::istringstream in(line);
  return static_cast<bool>(in >> name >> length >> offset >> bases >> bytes) && length >= 0 &&
         offset >= 0 && bases >= 1 && bytes >= bases;
}

// One line of the index: name, length, offset, line bases, line bytes.
void write_index_line(int unit, const std::string& name, std::int64_t length, std::int64_t offset,
                      std::int64_t line_bases, std::int64_t line_bytes) {
  units::write(unit, name + '\t' + std::to_string(length) + '\t' + std::to_string(offset) + '\t' +
                         std::to_string(line_bases) + '\t' + std::to_string(line_bytes) + '\n');
}

// An index line is a name and four numbers: far shorter than this.  A file
// without line ends (a device, say) is refused at this length rather than
// read into memory whole.
constexpr std::size_t longest_index_line = 8192;

// The next line of an index file, without its line end (LF or CR LF).
// 1 a line, 0 end of file, -1 a line longer than longest_index_line.
int next_index_line(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* b = in.rdbuf();
  for (;;) {
    const int c = b->sbumpc();
    if (c == std::char_traits<char>::eof()) return line.empty() ? 0 : 1;
    if (c == '\n') break;
    if (line.size() >= longest_index_line) return -1;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return 1;
}

// Why index entry k does not fit the FASTA file of size bytes, or empty
// when it does: its offset must be the start of a line in the file, that
// line must hold line_bases bases (fewer for a shorter sequence) and end
// in the stated line end, and its last base must lie in the file with its
// line ending right after it.  Positions are computed from these numbers,
// so an entry that misses any of them gives wrong bases.
std::string entry_misfit(Fasta_data& rec, std::int32_t k, std::int64_t size) {
  const std::int64_t length = rec.lengths[ix(k)], offset = rec.offsets[ix(k)];
  const std::int64_t bases = rec.line_bases[ix(k)], bytes = rec.line_bytes[ix(k)];
  std::string got;
  // The bytes from at on (at most n; fewer at the end of the file).
  const auto read_at = [&](std::int64_t at, std::int64_t n) {
    got.assign(static_cast<std::size_t>(n), '\0');
    rec.file.clear();
    rec.file.seekg(at);
    rec.file.read(got.data(), n);
    got.resize(static_cast<std::size_t>(std::max<std::streamsize>(rec.file.gcount(), 0)));
  };
  const auto line_end = [](const std::string& t) { return t.find_first_of("\r\n"); };
  if (offset > size || (length > 0 && offset >= size)) return "its offset lies beyond the end of the file";
  if (offset > 0) {
    read_at(offset - 1, 1);
    if (got != "\n") return "its offset is not at the start of a line";
  }
  if (length == 0) return {};
  const std::int64_t first = std::min(length, bases);
  read_at(offset, length > bases ? bytes : first + 1);
  const std::size_t end = line_end(got);
  if (static_cast<std::int64_t>(std::min(end, got.size())) != first)
    return "the line at its offset does not hold " + std::to_string(first) + " bases";
  if (length > bases) {
    const std::string want = bytes - bases == 1 ? "\n" : bytes - bases == 2 ? "\r\n" : "";
    if (want.empty() || got.substr(static_cast<std::size_t>(bases)) != want)
      return "its lines do not end after " + std::to_string(bytes) + " bytes";
  }
  const std::int64_t q = (length - 1) / bases, r = (length - 1) % bases;
  const std::int64_t line_start = offset + q * bytes, last = line_start + r;
  if (last >= size) return "its last base lies beyond the end of the file";
  read_at(line_start, r + 2);
  const std::size_t e = line_end(got);
  if (std::min(e, got.size()) != static_cast<std::size_t>(r + 1))
    return "its last line does not end after base " + std::to_string(length);
  return {};
}

// A row of the sequence table.
void show_row(const Fasta_data& rec, std::int32_t k, std::int64_t total) {
  outstream::line(text::pad(rec.names[ix(k)], 20) + formatter::iw(rec.lengths[ix(k)], 13) + "  " +
                  formatter::gw(static_cast<double>(total) * 0.000001, 14, 6));
}

}  // namespace

int index_fasta(std::string_view name) {
  const std::string fname(text::trim(name));
  std::error_code ec;
  std::ifstream in;
  if (!fname.empty() && std::filesystem::is_regular_file(fname, ec)) in.open(fname, std::ios::binary);
  if (!in.is_open()) {
    outstream::line("ERROR: Could not open fasta file " + text::quoted(fname) + ".");
    return -1;
  }
  std::string line;
  if (!std::getline(in, line) || line.empty() || line[0] != '>') {
    outstream::line("ERROR: Putative FASTA file starts " +
                    text::quoted(text::trim(std::string_view(line).substr(0, 512))) + ".");
    return -2;
  }
  // Lines are read whole, so a sequence written on one long line (as many
  // references are) is indexed like any other.
  in.clear();
  in.seekg(0);
  const std::string iname = fname + ".fai";
  if (std::filesystem::exists(iname, ec))
    outstream::line("NOTE:  Overwriting old index file " + text::quoted(iname) + ".");
  // Written whole: an old index stays as it was until the new one is
  // complete, so a full disk or an interrupt leaves no cut index behind.
  const int out = fileio::newlun();
  if (units::open(out, iname, units::Status::whole) != 0) {
    outstream::line("ERROR: Could not open .fai index file " + text::quoted(iname) + ".");
    return -3;
  }
  // Offsets are byte positions in the file.  Each sequence has its own line
  // width and line-end bytes, taken from its first line: a reference may wrap
  // its sequences differently, and positions in a later one are found from
  // its own width.  Within a sequence only the last line may be shorter:
  // positions are computed from the width, so any other line of another
  // length would make them point at the wrong bases.
  std::int64_t pos = 0;
  std::int64_t bases = 0;
  std::int64_t offset = 0;
  std::int64_t width = -1;
  std::int64_t bytes = 0;
  bool short_line = false;
  std::int32_t n_seq = 0;
  std::string seq_name;
  const auto write_sequence = [&] {
    write_index_line(out, seq_name, bases, offset, width < 0 ? 0 : width, width < 0 ? 0 : bytes);
  };
  while (std::getline(in, line)) {
    if (interrupt::irupt > 0) {
      units::close(out, true);
      outstream::line("ERROR: Indexing of " + text::quoted(fname) + " interrupted; no index written.");
      return -3;
    }
    const std::int64_t raw = static_cast<std::int64_t>(line.size());
    pos += raw + (in.eof() ? 0 : 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::int64_t len = static_cast<std::int64_t>(text::len_trim(line));
    if (!line.empty() && line[0] == '>') {
      if (n_seq > 0) write_sequence();
      width = -1;
      short_line = false;
      ++n_seq;
      std::string_view rest = std::string_view(line).substr(1);
      const std::size_t end = rest.find_first_of(" \t\r");
      seq_name = std::string(rest.substr(0, std::min<std::size_t>(end, 20)));
      offset = pos;
      bases = 0;
      continue;
    }
    if (len == 0) {
      if (width >= 0) short_line = true;
      continue;
    }
    if (width < 0) {
      width = len;
      bytes = raw + 1;
    } else if (short_line || len > width || (len == width && raw + 1 != bytes)) {
      units::close(out, true);
      std::filesystem::remove(iname, ec);
      outstream::line("ERROR: Lines of unequal length in sequence " + text::quoted(seq_name) + " of " +
                      text::quoted(fname) + ".");
      return -4;
    } else if (len < width) {
      short_line = true;
    }
    bases += len;
  }
  if (n_seq > 0) write_sequence();
  if (units::close(out) != 0) {
    outstream::line("ERROR: Could not write .fai index file " + text::quoted(iname) +
                    "; an old index is left as it was.");
    return -3;
  }
  outstream::line("Indexed " + formatter::iw(n_seq, 0) + " sequences.");
  return 0;
}

void show_fasta(const Fasta_data& rec, int plevel) {
  outstream::line();
  outstream::line("FASTA file          = " + std::string(text::trim(rec.file_name)));
  outstream::line("Number of sequences = " + formatter::iw(rec.n_seq, 0));
  outstream::line();
  outstream::line("Sequence             Length (bp)   Cumulative (Mbp)");
  outstream::line("-------------------- ------------  ----------------");
  const std::int32_t shown = plevel > 0 || rec.n_seq <= 25 ? rec.n_seq : 26;
  std::int64_t total = 0;
  for (std::int32_t k = 1; k <= shown; ++k) {
    total += rec.lengths[ix(k)];
    show_row(rec, k, total);
  }
  if (shown == rec.n_seq) return;
  for (std::int32_t k = shown + 1; k <= rec.n_seq; ++k) total += rec.lengths[ix(k)];
  outstream::line("...");
  show_row(rec, rec.n_seq, total);
}

void query_fasta(std::string_view name, int plevel) {
  Fasta_data rec;
  if (open_fasta(name, rec) == 0) show_fasta(rec, plevel);
  close_fasta(rec);
}

void query_fastaseq(std::string_view name, std::string_view query, std::int32_t n) {
  if (n < 1) return;
  const std::string_view q = text::trim(query);
  const std::size_t colon = q.find(':');
  if (colon == std::string_view::npos) {
    outstream::line("ERROR: Expected a position of form seq:bp.");
    return;
  }
  const std::string pos_text(text::trim(q.substr(colon + 1)));
  std::int64_t p = 0;
  const auto r = std::from_chars(pos_text.data(), pos_text.data() + pos_text.size(), p);
  if (r.ec != std::errc() || r.ptr != pos_text.data() + pos_text.size() || p <= 0) {
    outstream::line("ERROR: Could not extract a bp position from " + text::quoted(pos_text) + ".");
    return;
  }
  Fasta_data rec;
  if (open_fasta(name, rec) != 0) {
    close_fasta(rec);
    return;
  }
  std::string bases(static_cast<std::size_t>(n), ' ');
  get_fastaref(q.substr(0, colon), p, rec, bases);
  const std::size_t len = text::len_trim(bases);
  if (len <= 1) {
    outstream::line(std::string(q) + ": " + bases.substr(0, 1));
  } else {
    outstream::line(std::string(q) + "-" + formatter::iw(p + static_cast<std::int64_t>(len) - 1, 0) +
                    ": " + bases.substr(0, len));
  }
  close_fasta(rec);
}

int open_fasta(std::string_view name, Fasta_data& rec) {
  close_fasta(rec);
  const std::string fname(text::trim(name));
  std::error_code ec;
  if (fname.empty() || !std::filesystem::is_regular_file(fname, ec)) {
    outstream::line("ERROR: Could not open fasta file " + text::quoted(fname) + ".");
    return -1;
  }
  const std::string iname = fname + ".fai";
  std::ifstream index(iname, std::ios::binary);
  if (!index) {
    outstream::line("ERROR: Could not open .fai index file " + text::quoted(iname) + ".");
    outstream::line("       Try \"file fasta <file.fa> index\".");
    return -1;
  }
  rec.file_name = fname;
  rec.names.assign(1, std::string());
  rec.lengths.assign(1, 0);
  rec.offsets.assign(1, 0);
  rec.line_bases.assign(1, 0);
  rec.line_bytes.assign(1, 0);
  std::string line;
  std::int32_t lineno = 0;
  const auto refuse = [&](const std::string& message) {
    outstream::line(message);
    close_fasta(rec);
    return -1;
  };
  for (;;) {
    if (interrupt::irupt > 0)
      return refuse("ERROR: Reading of .fai index file " + text::quoted(iname) + " interrupted.");
    const int got = next_index_line(index, line);
    if (got == 0) break;
    ++lineno;
    if (got < 0)
      return refuse("ERROR: Line " + std::to_string(lineno) + " of .fai index file " + text::quoted(iname) +
                    " is longer than " + std::to_string(longest_index_line) + " characters.");
    if (text::trim(line).empty()) continue;
    std::string n;
    std::int64_t length, offset, bases, bytes;
    if (line.find('\0') != std::string::npos || !parse_index_line(line, n, length, offset, bases, bytes) ||
        bases > INT32_MAX || bytes > INT32_MAX)
      return refuse("ERROR: Could not read .fai index file " + text::quoted(iname) + ".");
    if (n.size() > 20) n.resize(20);
    ++rec.n_seq;
    rec.names.push_back(n);
    rec.lengths.push_back(length);
    rec.offsets.push_back(offset);
    rec.line_bases.push_back(static_cast<std::int32_t>(bases));
    rec.line_bytes.push_back(static_cast<std::int32_t>(bytes));
    rec.name_hash.emplace(n, rec.n_seq);  // the first of repeated names wins
  }
  rec.file.open(fname, std::ios::binary);
  if (!rec.file) {
    close_fasta(rec);
    return -1;
  }
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(fname, ec));
  for (std::int32_t k = 1; k <= rec.n_seq; ++k) {
    if (interrupt::irupt > 0)
      return refuse("ERROR: Reading of .fai index file " + text::quoted(iname) + " interrupted.");
    const std::string why = entry_misfit(rec, k, ec ? 0 : size);
    if (why.empty()) continue;
    outstream::line("ERROR: Entry " + std::to_string(k) + " (" + text::quoted(rec.names[ix(k)]) +
                    ") of .fai index file " + text::quoted(iname) + " does not fit " + text::quoted(fname) +
                    ": " + why + ".");
    return refuse("       Try \"file fasta <file.fa> index\".");
  }
  return 0;
}

void close_fasta(Fasta_data& rec) {
  if (rec.file.is_open()) rec.file.close();
  rec.file.clear();
  rec.file_name.clear();
  rec.n_seq = 0;
  rec.names.clear();
  rec.lengths.clear();
  rec.offsets.clear();
  rec.line_bases.clear();
  rec.line_bytes.clear();
  rec.name_hash.clear();
}

void get_fastaref(std::string_view seq, std::int64_t pos, Fasta_data& rec, std::string& bases) {
  const std::size_t n = bases.empty() ? 1 : bases.size();
  bases.assign(n, ' ');
  bases[0] = '.';
  const std::string s(text::trim(seq));
  auto it = rec.name_hash.find(s);
  if (it == rec.name_hash.end()) it = rec.name_hash.find("chr" + s);
  if (it == rec.name_hash.end() || !rec.file.is_open()) return;
  const std::int32_t k = it->second;
  if (pos < 1 || pos > rec.lengths[ix(k)]) return;
  // Bases from pos to the end of the sequence, over as many lines as needed.
  std::int64_t want = rec.lengths[ix(k)] - pos + 1;
  if (want > static_cast<std::int64_t>(n)) want = static_cast<std::int64_t>(n);
  std::string got;
  std::int64_t p = pos;
  while (static_cast<std::int64_t>(got.size()) < want) {
    const std::int64_t q = (p - 1) / rec.line_bases[ix(k)], r = (p - 1) % rec.line_bases[ix(k)];
    const std::int64_t at = rec.offsets[ix(k)] + q * rec.line_bytes[ix(k)] + r;
    rec.file.clear();
    rec.file.seekg(at);
    std::string part;
    if (!rec.file || !std::getline(rec.file, part)) break;
    if (!part.empty() && part.back() == '\r') part.pop_back();
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(part.size()),
                               std::min<std::int64_t>(want - static_cast<std::int64_t>(got.size()),
                                                      rec.line_bases[ix(k)] - r)));
    if (take == 0) break;
    got.append(part, 0, take);
    p += static_cast<std::int64_t>(take);
  }
  if (got.empty()) return;
  bases.assign(n, ' ');
  bases.replace(0, got.size(), got);
}

}  // namespace fastatools
