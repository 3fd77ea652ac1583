#include "genomic/fastatools.hpp"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <sstream>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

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
void write_index_line(std::ofstream& out, const std::string& name, std::int64_t length,
                      std::int64_t offset, std::int64_t line_bases, std::int64_t line_bytes) {
  out << name << '\t' << length << '\t' << offset << '\t' << line_bases << '\t' << line_bytes
      << '\n';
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
  std::ofstream out(iname, std::ios::binary | std::ios::trunc);
  if (!out) {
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
      out.close();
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
  out.close();
  if (!out) {
    outstream::line("ERROR: Could not open .fai index file " + text::quoted(iname) + ".");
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
  std::ifstream index(iname);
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
  while (std::getline(index, line)) {
    if (text::trim(line).empty()) continue;
    std::string n;
    std::int64_t length, offset, bases, bytes;
    if (!parse_index_line(line, n, length, offset, bases, bytes) || bases > INT32_MAX ||
        bytes > INT32_MAX) {
      outstream::line("ERROR: Could not read .fai index file " + text::quoted(iname) + ".");
      close_fasta(rec);
      return -1;
    }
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
