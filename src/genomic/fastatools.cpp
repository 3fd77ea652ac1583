#include "genomic/fastatools.hpp"

#include <filesystem>
#include <sstream>

#include "foundations/basics.hpp"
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

}  // namespace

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
