/*
 * Builds, saves, loads and uses an index from the record names of a VCF to the places where their
 * lines start, so that one record can be read without scanning the file. make_vcfhash fills the
 * table from the VCF and hashes the names; write_vcfhash and read_vcfhash carry it to and from a
 * little-endian binary file. search_vcfhash and getvcfanno2 turn a name into an entry number k
 * through the hash, and read_entry then seeks to the address held under k. The tables are parallel
 * and 1-based, so a lookup result below 1 means not found. The current dataset in locus_data is
 * shared state: make_vcfhash counts matches against it and getvcfanno2 rewrites its notes.
 */
#include "genomic/vcfhash_class.hpp"
#include "foundations/basics.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <string>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/bgzf.hpp"
#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "foundations/zlib_streams.hpp"
#include "dataset/locus_types.hpp"
#include "genomic/vcftools.hpp"

using timelib::clock_ms;

namespace vcfhash_class {

namespace {

using basics::ix;

// Columns count from 1, so callers add column_offset to the usual VCF column (1 chromosome, 2
// position, 3 ID). An empty result means that the word could not be read even with room for the
// whole line.
std::string field(std::string_view line, int n, std::size_t width) {
  std::string w(width, ' ');
  if (scanner::getword(line, n, w) != status::ok) {
    // Rare: a field longer than its usual width is read whole, so that it
    // never matches or hashes as the shorter text it would be cut to.
    w.assign(line.size() + 1, ' ');
    if (scanner::getword(line, n, w) != status::ok) return {};
  }
  return std::string(text::trim(w));
}

// Reads the lines up to and including "#CHROM...", counting them (each()
// after every line); false when the data end first.
template <class Each>
bool read_header(fileio::Ioport& port, std::string& line, std::int32_t& lines, Each each) {
  int ios = 0;
  for (;;) {
    fileio::readline(port, line, ios);
    if (ios != 0) return false;
    each();
    ++lines;
    // The "#CHROM" line itself has been consumed here, so the port stands on the first data line.
    // make_vcfhash relies on this when it notes the first address.
    if (line.substr(0, 6) == "#CHROM") return true;
  }
}

// Data lines of a VCF: the lines after its leading "#" lines.
std::int32_t count_data_lines(std::string_view vcf) {
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(vcf, port, "r", ios);
  if (ios != 0) return 0;
  // Eight characters are enough because only the first one is looked at; the rest of a long line
  // does not matter for counting.
  std::string line(8, ' ');
  std::int32_t n = 0;
  bool header = true;
  for (;;) {
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    // Once a line without "#" has been seen, header stays false, so a later line that starts with
    // "#" counts as data.
    if (header && line[0] == '#') continue;
    header = false;
    ++n;
  }
  fileio::close_port(port, ios);
  return n;
}

// Where the next line of the port starts (see Vcfhash_table::address).  A
// plain file's text port gives no byte position, so its lines are measured
// whole alongside (plain_bytes: the bytes of the lines read so far).
void note_position(const fileio::Ioport& port, std::int64_t plain_bytes, std::int64_t& block,
                   std::int64_t& address) {
  // Must run before the line is read, since it records where the coming line begins. For BGZF the
  // place is a pair, the start of the compressed block and the offset within it; the other two
  // kinds need one number and leave block at 0. The BGZF offset comes from zlib_streams::zbufpos,
  // which is shared state and not part of the port.
  block = 0;
  if (port.type == fileio::bgzf_port) {
    block = port.block_start;
    address = zlib_streams::zbufpos;
  } else if (port.type == fileio::gzip_port) {
    address = port.position;
  } else {
    address = plain_bytes;
  }
}

// Reads the line of entry k (256 characters kept); ios 0 or the
// positioning or read status.  Plain files are read at their byte offset
// directly.
void read_entry(fileio::Ioport& port, std::ifstream& plain, const Vcfhash_table& index,
                std::int32_t k, std::string& line, int& ios) {
  // The way to seek follows the compression code stored in the index, not the type of the port, so
  // the file must still be compressed as it was when indexed.
  if (index.compression == 2) {
    bgzf::bgzf_seek(port, index.block_address[ix(k)], index.address[ix(k)], ios);
  } else if (index.compression == 1) {
    fileio::seek_port(port, index.address[ix(k)], ios);
  } else {
    // A previous read that hit the end of the file or failed leaves error bits set, and seekg does
    // nothing on a failed stream; without clear() one bad entry would make the following ones fail
    // too.
    plain.clear();
    plain.seekg(index.address[ix(k)]);
    std::string whole;
    ios = plain && std::getline(plain, whole) ? 0 : -1;
    if (ios == 0) {
      // The stream is opened in binary mode, so the carriage return of a CR LF line ending is
      // still there after getline.
      if (!whole.empty() && whole.back() == '\r') whole.pop_back();
      // Keeps line at its fixed size and blanks out the previous record. With a 256-character
      // line, a 40-character record fills the first 40 places and leaves 216 blanks; a
      // 300-character record is cut to 256.
      line.assign(line.size(), ' ');
      line.replace(0, std::min(whole.size(), line.size()), whole.substr(0, line.size()));
    }
    return;
  }
  // Shared by the two compressed kinds; a failed seek skips the read, so ios keeps the seek's
  // status and line its old content.
  if (ios == 0) fileio::readline(port, line, ios);
}

bool open_vcf(std::string_view vcf, fileio::Ioport& port) {
  int ios = 0;
  fileio::open_port(vcf, port, "r", ios);
  if (ios == 0 && port.type != fileio::closed_port) return true;
  outstream::line("ERROR: Could not open VCF file " + text::quoted(text::trim(vcf)) + ".");
  return false;
}

// Little-endian values of the index file.
void put_le(std::ofstream& out, std::uint64_t v, int n) {
  // Lowest byte first, whatever the byte order of the machine: 258 written with n = 4 gives the
  // bytes 2, 1, 0, 0.
  for (int i = 0; i < n; ++i) out.put(static_cast<char>((v >> (8 * i)) & 255U));
}
bool get_le(std::ifstream& in, int n, std::uint64_t& v) {
  // The buffer limits n to 8. A short read returns false and leaves v as it was.
  unsigned char b[8] = {};
  if (!in.read(reinterpret_cast<char*>(b), n)) return false;
  v = 0;
  // Goes from the last byte down so that the first byte ends up lowest: 2, 1, 0, 0 builds 0, 0, 1,
  // then 1 * 256 + 2 = 258.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[i];
  return true;
}
bool get_i32(std::ifstream& in, std::int32_t& v) {
  std::uint64_t raw = 0;
  if (!get_le(in, 4, raw)) return false;
  // Narrowing through the unsigned type keeps the bit pattern, so a negative value written by
  // put_le comes back negative.
  v = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
  return true;
}
bool get_i64(std::ifstream& in, std::int64_t& v) {
  std::uint64_t raw = 0;
  if (!get_le(in, 8, raw)) return false;
  v = static_cast<std::int64_t>(raw);
  return true;
}
bool get_text(std::ifstream& in, std::size_t n, std::string& s) {
  s.assign(n, ' ');
  return static_cast<bool>(in.read(s.data(), static_cast<std::streamsize>(n)));
}

// The arrays and hash body of a loaded index.
bool read_entries(std::ifstream& in, Vcfhash_table& index) {
  // Expects n_loci above 0 and the header fields already read, as compression decides the layout.
  // The order below (names, five hash words, slots, block addresses, line numbers, addresses) must
  // match write_vcfhash exactly, because nothing in the file marks where a table starts.
  const std::int32_t n = index.n_loci;
  // The locus count sizes every table: it is held to what the rest of the
  // file can hold (per locus its name, line number and address, and its
  // block address when compressed; then the hash words) before any is made.
  const std::streamoff here = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  in.seekg(here);
  // tellg gives -1 on a failed stream, which the first test catches before the difference is used
  // as a size.
  if (here < 0 || end < here || !in) return false;
  const std::int64_t per_locus =
      static_cast<std::int64_t>(entry_name_length) + 4 + 8 + (index.compression == 2 ? 8 : 0);
  // The 5 * 4 bytes are the five hash words. The product is formed in 64 bits, so a huge count
  // from a damaged file cannot wrap round to a small one and pass.
  if (static_cast<std::int64_t>(n) * per_locus + 5 * 4 > static_cast<std::int64_t>(end - here)) return false;
  index.names.assign(ix(n) + 1, std::string(entry_name_length, ' '));
  for (std::int32_t k = 1; k <= n; ++k)
    if (!get_text(in, entry_name_length, index.names[ix(k)])) return false;
  std::int32_t words[5] = {};
  for (auto& w : words)
    if (!get_i32(in, w)) return false;
  // For n = 10 a table of 1 to 1040 slots is accepted. The bound also limits the allocation of
  // slots below.
  if (words[3] < 1 || words[3] > static_cast<std::int64_t>(n) * 4 + 1000) return false;  // a sane table for n names
  auto& h = index.name_hash;
  h.uptodate = words[0] != 0;
  h.duplicates = words[1] != 0;
  h.keytype = words[2];
  h.size = words[3];
  h.root = words[4];
  h.slots.assign(ix(h.size) + 1, 0);
  for (std::int32_t s = 1; s <= h.size; ++s) {
    if (!get_i32(in, h.slots[ix(s)])) return false;
    // A slot holds an entry number from 1 to n, or 0; anything else would index outside names
    // during a lookup.
    if (h.slots[ix(s)] < 0 || h.slots[ix(s)] > n) return false;
  }
  // Sized even when the file is not BGZF and then left at zero, because the listing in
  // read_vcfhash prints a block address whatever the compression.
  index.block_address.assign(ix(n) + 1, 0);
  if (index.compression == 2)
    for (std::int32_t k = 1; k <= n; ++k)
      if (!get_i64(in, index.block_address[ix(k)])) return false;
  index.line_number.assign(ix(n) + 1, 0);
  for (std::int32_t k = 1; k <= n; ++k)
    if (!get_i32(in, index.line_number[ix(k)])) return false;
  index.address.assign(ix(n) + 1, 0);
  for (std::int32_t k = 1; k <= n; ++k)
    if (!get_i64(in, index.address[ix(k)])) return false;
  return true;
}

}  // namespace

// Goes through the file twice: once to count the data lines, which sizes the tables, and once to
// fill them. The tables are reset before the file is opened for filling, so old entries do not
// survive a failure to open it.
void make_vcfhash(std::string_view vcf, Vcfhash_table& index, std::int32_t column_offset) {
  const std::int64_t start = clock_ms();
  const std::string name(text::trim(vcf));
  std::error_code ec;
  const bool exists = std::filesystem::is_regular_file(name, ec);
  const std::int32_t n = exists ? count_data_lines(name) : 0;
  if (n > 1000000) outstream::line("Hashing " + formatter::iw(n, 0) + " loci.");
  index.vcf_file = name;
  index.n_loci = n;
  index.n_mapped = 0;
  index.compression = 0;
  index.column_offset = 0;
  index.n_lines = 0;
  index.names.assign(ix(n) + 1, std::string(entry_name_length, ' '));
  index.line_number.assign(ix(n) + 1, 0);
  index.address.assign(ix(n) + 1, 0);
  index.block_address.clear();
  idhash_class::cleanup_hash(index.name_hash);
  using namespace locus_data;
  // The dataset's own hash is rebuilt first because the n_mapped count below looks names up in it.
  // With no dataset loaded both steps are skipped and n_mapped stays 0.
  if (nloci > 0) lochash_class::make_lochash(nloci, loc, lochash);
  fileio::Ioport port;
  if (!exists) {
    outstream::line("ERROR: Could not open VCF file " + text::quoted(name) + ".");
    return;
  }
  if (!open_vcf(name, port)) return;
  std::ifstream plain;
  if (port.type == fileio::plain_port) plain.open(name, std::ios::binary);
  std::int64_t plain_bytes = 0;
  std::string whole;
  // Keeps the measured plain file in step with the port.
  auto measure = [&] {
    // getline drops the newline, so 1 is added back for it, except on a last line that ends
    // without one. "ab" plus newline adds 3 bytes, "ab" at the end of the file adds 2. A carriage
    // return is counted as part of the line, since the stream is binary.
    if (plain.is_open() && std::getline(plain, whole))
      plain_bytes += static_cast<std::int64_t>(whole.size()) + (plain.eof() ? 0 : 1);
  };
  // 2 is BGZF, 1 is gzip and 0 is plain; read_entry and the index file layout depend on these
  // codes.
  index.compression = port.type == fileio::bgzf_port ? 2 : port.type == fileio::gzip_port ? 1 : 0;
  if (index.compression == 2) index.block_address.assign(ix(n) + 1, 0);
  index.column_offset = column_offset;
  std::string line(256, ' ');
  int ios = 0;
  std::int32_t lines = 0;
  std::int32_t e = 0;
  const bool at_data = read_header(port, line, lines, measure);
  // The e < n bound keeps the writes inside tables sized by the first pass, even if this pass
  // meets more lines than were counted.
  while (at_data && e < n) {
    std::int64_t block = 0;
    std::int64_t address = 0;
    // Order matters: the position is noted, then the line is read, then measure() moves
    // plain_bytes past it. Noting it after the read would store the start of the following record.
    note_position(port, plain_bytes, block, address);
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    measure();
    ++e;
    ++lines;
    std::string id = field(line, column_offset + 3, 80);
    // A record without an ID is named by its position: chromosome "7" or "chr7" with position 1234
    // both give "chr7:1234".
    if (id == ".") {
      const std::string chr = field(line, column_offset + 1, 20);
      id = (chr.substr(0, 3) == "chr" ? chr : "chr" + chr) + ":" + field(line, column_offset + 2, 20);
    }
    // Names have one fixed width, cut or blank-padded, because the index file stores them without
    // lengths. search_vcfhash and getvcfanno2 cut their keys to the same length so that long names
    // still match.
    index.names[ix(e)] = text::pad(std::string_view(id).substr(0, entry_name_length), entry_name_length);
    // lines includes the header, so this is the record's 1-based line number in the whole file.
    index.line_number[ix(e)] = lines;
    index.address[ix(e)] = address;
    if (index.compression == 2) index.block_address[ix(e)] = block;
    if (nloci > 0 && idhash_class::find_hashtab(text::rtrim(index.names[ix(e)]), loc, lochash) > 0)
      ++index.n_mapped;
    // Tested after the entry is complete, so an interrupt leaves e whole entries for the hash made
    // below.
    if (interrupt::irupt > 0) break;
    if (e % 2000000 == 0) outstream::line("Hashed " + formatter::iw(e, 0) + " loci...");
  }
  fileio::close_port(port, ios);
  index.n_lines = lines;
  // Hashes only the e entries that were filled, not the n that were allotted.
  lochash_class::make_lochash(e, index.names, index.name_hash);
  const double secs = static_cast<double>(clock_ms() - start) / 1000.0;
  std::string elapsed = formatter::fw(secs, 0, 2);
  // Puts back the zero before the decimal point when the formatter leaves it out: ".53" becomes
  // "0.53".
  if (!elapsed.empty() && elapsed[0] == '.') elapsed.insert(0, "0");
  outstream::line("Hashed " + formatter::iw(e, 0) + " loci in " + text::quoted(name) + " (" + elapsed +
                  "s).");
  outstream::line(formatter::iw(index.n_mapped, 0) + " match to current dataset.");
}

// Writes a fixed-width header, then the tables in the order read_entries expects. With n_loci at 0
// the file ends after the header, and read_vcfhash likewise stops there.
bool write_vcfhash(std::string_view name, const Vcfhash_table& index) {
  const std::string fname(text::trim(name));
  std::ofstream out(fname, std::ios::binary | std::ios::trunc);
  if (!out) {
    outstream::line("ERROR: Could not open file " + text::quoted(fname) + " for writing.");
    return false;
  }
  // The text comes from the index, not from the constant, so an index read with another version
  // text is written back with that text.
  out << text::pad(std::string_view(index.magic).substr(0, magic_text.size()), magic_text.size());
  put_le(out, static_cast<std::uint32_t>(index.n_loci), 4);
  put_le(out, static_cast<std::uint32_t>(index.n_mapped), 4);
  out << text::pad(std::string_view(index.vcf_file).substr(0, std::min(index.vcf_file.size(), vcf_name_length)),
                   vcf_name_length);
  put_le(out, static_cast<std::uint32_t>(index.compression), 4);
  put_le(out, static_cast<std::uint32_t>(index.column_offset), 4);
  put_le(out, static_cast<std::uint32_t>(index.n_lines), 4);
  if (index.n_loci > 0) {
    const std::int32_t n = index.n_loci;
    const auto& h = index.name_hash;
    // A table shorter than n_loci is filled out with blanks here, and with zeros for the numbers
    // below, so that the fixed layout holds.
    for (std::int32_t k = 1; k <= n; ++k)
      out << text::pad(ix(k) < index.names.size() ? std::string_view(index.names[ix(k)]) : "", entry_name_length)
                 .substr(0, entry_name_length);
    put_le(out, h.uptodate ? 1 : 0, 4);
    put_le(out, h.duplicates ? 1 : 0, 4);
    put_le(out, static_cast<std::uint32_t>(h.keytype), 4);
    put_le(out, static_cast<std::uint32_t>(h.size), 4);
    put_le(out, static_cast<std::uint32_t>(h.root), 4);
    for (std::int32_t s = 1; s <= h.size; ++s)
      put_le(out, static_cast<std::uint32_t>(ix(s) < h.slots.size() ? h.slots[ix(s)] : 0), 4);
    auto value = [](const auto& v, std::int32_t k) { return ix(k) < v.size() ? v[ix(k)] : 0; };
    if (index.compression == 2)
      for (std::int32_t k = 1; k <= n; ++k)
        put_le(out, static_cast<std::uint64_t>(value(index.block_address, k)), 8);
    for (std::int32_t k = 1; k <= n; ++k)
      put_le(out, static_cast<std::uint32_t>(value(index.line_number, k)), 4);
    for (std::int32_t k = 1; k <= n; ++k)
      put_le(out, static_cast<std::uint64_t>(value(index.address, k)), 8);
  }
  // Closing before the test flushes the buffer, so a write that fails only at the end, as on a
  // full disk, is still reported.
  out.close();
  if (!out) {
    outstream::line("ERROR: Could not open file " + text::quoted(fname) + " for writing.");
    return false;
  }
  return true;
}

// The index is emptied at the start and again on a damaged file, so after false the caller holds
// an empty table and not a half-filled one.
bool read_vcfhash(std::string_view name, Vcfhash_table& index, int plevel) {
  index = Vcfhash_table();
  const std::string fname(text::trim(name));
  std::ifstream in(fname, std::ios::binary);
  if (!in.is_open()) {
    outstream::line("ERROR: Could not open file " + text::quoted(fname) + " for reading.");
    return false;
  }
  std::string magic;
  std::string vcf;
  // A short read clears magic, which makes head false below and ends in the "cut short" error. A
  // full-length text that differs from magic_text only brings a note, and reading goes on.
  if (!get_text(in, magic_text.size(), magic)) magic.clear();
  index.magic = magic;
  if (magic != magic_text)
    outstream::line("NOTE:  VCF index in " + text::quoted(fname) + " is version " + text::quoted(magic) + ".");
  // The chain reads the fields in file order and stops at the first one that fails, so its order
  // is part of the file format.
  const bool head = !magic.empty() && get_i32(in, index.n_loci) && get_i32(in, index.n_mapped) &&
                    get_text(in, vcf_name_length, vcf) && get_i32(in, index.compression) &&
                    get_i32(in, index.column_offset) && get_i32(in, index.n_lines);
  index.vcf_file = std::string(text::trim(vcf));
  if (head && plevel > 0) {
    outstream::line("Matching VCF file   = " + index.vcf_file);
    outstream::line("File length (lines) = " + formatter::iw(index.n_lines, 0));
    outstream::line("Total loci          = " + formatter::iw(index.n_loci, 0));
    outstream::line("Mapped loci         = " + formatter::iw(index.n_mapped, 0));
  }
  // A differing locus count is no reason to refuse the index: lookups go by name, not by dataset
  // position.
  if (head && index.n_loci != locus_data::nloci)
    outstream::line("NOTE:  VCF index in " + text::quoted(fname) + " indexes " + formatter::iw(index.n_loci, 0) +
                    " loci, not " + formatter::iw(locus_data::nloci, 0) + ".");
  if (!head || index.n_loci < 0 || (index.n_loci > 0 && !read_entries(in, index))) {
    outstream::line("ERROR: VCF index file " + text::quoted(fname) + " is cut short or damaged.");
    index = Vcfhash_table();
    return false;
  }
  if (plevel > 0 && index.n_loci > 0) {
    outstream::line();
    outstream::line("Locus name           VCF line block address");
    outstream::line("-------------------- ----------------------");
    // The listing covers the last six entries, so for 10 loci k runs from 5 to 10. The test keeps
    // the first k at 1 or more.
    if (index.n_loci > 5) {
      outstream::line("...");
      for (std::int32_t k = index.n_loci - 5; k <= index.n_loci; ++k)
        outstream::line(text::pad(index.names[ix(k)], 20) + " " + formatter::iw(index.line_number[ix(k)], 0) +
                        " " + formatter::iw(index.block_address[ix(k)], 0) + " " +
                        formatter::iw(index.address[ix(k)], 0));
    }
  }
  return true;
}

// Reads the whole VCF again and looks its IDs up in the index, printing the stored address next to
// the line actually read. It compares by eye only: validated counts names found, not addresses
// that agree.
void check_vcfhash(const Vcfhash_table& index, int plevel) {
  outstream::line("VCF file           = " + index.vcf_file);
  outstream::line("Total loci         = " + formatter::iw(index.n_loci, 0));
  outstream::line("Mapped loci        = " + formatter::iw(index.n_mapped, 0));
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(index.vcf_file, port, "r", ios);
  if (ios != 0 || port.type == fileio::closed_port) {
    outstream::line();
    outstream::line("ERROR: Could not open VCF file " + text::quoted(index.vcf_file) + ".");
    return;
  }
  const bool bgzf = port.type == fileio::bgzf_port;
  outstream::line(std::string("File compression   = ") +
                  (bgzf ? "bgzip" : port.type == fileio::gzip_port ? "gzip" : "none"));
  std::string line(256, ' ');
  std::int32_t lines = 0;
  // Nothing has to be measured here because no byte positions are computed, hence the empty
  // callback.
  const bool at_data = read_header(port, line, lines, [] {});
  std::int32_t validated = 0;
  if (at_data) {
    outstream::line();
    outstream::line("VCF File Locus       Line Index: address block line");
    outstream::line("-------------------- ---- -------------------------");
  }
  while (at_data) {
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    ++lines;
    const std::string id = field(line, index.column_offset + 3, 80);
    // An index without entries has a hash of size 0, which must not be searched; k is then 0 and
    // the record counts as not found.
    const std::int32_t k =
        index.name_hash.size > 0 ? idhash_class::find_hashtab(id, index.names, index.name_hash) : 0;
    const std::string name = text::pad(std::string_view(id).substr(0, std::min<std::size_t>(id.size(), 20)), 20);
    if (k > 0) {
      ++validated;
      // Below plevel 2 only the first four matches are printed, but the counter above has already
      // taken in the rest, so the total at the end stays complete.
      if (validated > 4 && plevel < 2) continue;
      if (bgzf) {
        outstream::line(name + " " + formatter::iw(lines, 0) + " " + formatter::iw(index.address[ix(k)], 0) + " " +
                        formatter::iw(index.block_address[ix(k)], 0) + " " +
                        formatter::iw(index.line_number[ix(k)], 0));
      } else {
        outstream::line(name + " " + formatter::iw(k, 0) + " " + formatter::iw(index.address[ix(k)], 0) + " " +
                        formatter::iw(index.line_number[ix(k)], 0) + " " + formatter::iw(lines, 0));
      }
    } else if (plevel >= 2) {
      outstream::line(bgzf ? name + " " + formatter::iw(lines, 0) + " -  -  -" : name + " -  -  -  -");
    }
  }
  fileio::close_port(port, ios);
  outstream::line();
  outstream::line("Validated loci     = " + formatter::iw(validated, 0));
}

namespace {

// Opens the indexed file for positioned reads (a plain file also as a byte
// stream); false after the note or message when there is nothing to read.
bool open_indexed(const Vcfhash_table& index, fileio::Ioport& port, std::ifstream& plain) {
  // n_mapped was counted against the dataset in use when the index was made, so an index made with
  // no dataset loaded is turned away here even if it holds many names.
  if (index.n_mapped == 0) {
    outstream::line("NOTE:  No mapped loci in " + text::quoted(index.vcf_file) + ".");
    return false;
  }
  if (!open_vcf(index.vcf_file, port)) return false;
  // This second stream serves read_entry, which seeks by byte offset in plain files and leaves the
  // port unused for them.
  if (index.compression == 0) plain.open(index.vcf_file, std::ios::binary);
  return true;
}

}  // namespace

// Looks up and prints in the order of names. A name that is not in the index is passed over
// silently; a failed read is reported and the search goes on with the next name.
void search_vcfhash(const std::vector<std::string>& names, const Vcfhash_table& index) {
  fileio::Ioport port;
  std::ifstream plain;
  if (!open_indexed(index, port, plain)) return;
  std::string line(256, ' ');
  int ios = 0;
  for (const std::string& w : names) {
    const std::string key(text::trim(w).substr(0, entry_name_length));
    const std::int32_t k = index.name_hash.size > 0
                               ? idhash_class::find_hashtab(key, index.names, index.name_hash)
                               : 0;
    if (k < 1) continue;
    read_entry(port, plain, index, k, line, ios);
    if (ios != 0) {
      outstream::line("search_vcfhash for " + text::quoted(key) + " failed with ioerr=  " + formatter::iw(ios, 0));
      continue;
    }
    // Only the first 72 characters are shown, so long records are cut in the printout.
    outstream::line(text::rtrim(std::string_view(line).substr(0, 72)));
  }
  fileio::close_port(port, ios);
}

}  // namespace vcfhash_class

namespace vcfhash_class {

// vars is taken by value because the separator is removed from it below.
void getvcfanno2(std::vector<std::string> vars, const Vcfhash_table& index, std::int32_t plevel) {
  using namespace locus_data;
  fileio::Ioport port;
  std::ifstream plain;
  if (!open_indexed(index, port, plain)) return;
  char sep = '|';
  // A one-character last item is the subfield separator, not a variable: {"x", "AF", ";"} gives
  // sep ';' and leaves {"x", "AF"}. An item standing alone is never taken this way.
  if (vars.size() > 1 && vars.back().size() == 1) {
    sep = vars.back()[0];
    vars.pop_back();
  }
  vcftools::Info_counts c;
  // Starts at 1, so vars[0] is not counted. "current" and "alleles" are counted here, ahead of the
  // header read, and nfound must be at least 1 for any notes to be updated.
  for (std::size_t v = 1; v < vars.size(); ++v)
    if (vars[v] == "current" || vars[v] == "alleles") ++c.nfound;
  std::string piece(8192, ' '), rec;
  // This moves the port through the header, which does no harm to the later reads, since
  // read_entry goes to an absolute position each time.
  const bool more = vcftools::read_info_header(port, piece, rec, vars, sep, c, false, plevel);
  if (plevel > 0) outstream::line("Subvar sep     = \"" + std::string(1, sep) + "\"");
  std::int32_t updated = 0;
  int ios = 0;
  if (c.nfound >= 1 && more) {
    // A record longer than 8192 characters is cut there, so annotation text beyond that point is
    // not seen.
    std::string line(8192, ' ');
    for (std::int32_t k = 1; k <= nloci; ++k) {
      if ((loctyp[ix(k)] & locus_types::dropped_flag) != 0 || index.name_hash.size <= 0) continue;
      const std::string key(text::trim(loc[ix(k)]).substr(0, entry_name_length));
      const std::int32_t e = idhash_class::find_hashtab(key, index.names, index.name_hash);
      if (e < 1) continue;
      read_entry(port, plain, index, e, line, ios);
      // A failed read leaves the note of this locus unchanged and does not count it as updated.
      if (ios != 0) continue;
      ++updated;
      const std::string note(text::rtrim(locnotes[ix(k)]));
      const std::string annot = vcftools::extract_annotation(vars, sep, text::rtrim(line), note);
      // The new annotation goes in front of the old note: "AF=0.1" and "old" give "AF=0.1 old".
      // When the two exceed notes_length, the end of the old note is what gets lost. Padding keeps
      // the stored width fixed.
      locnotes[ix(k)] = text::pad(
          (std::string(text::trim(annot)) + " " + note).substr(0, notes_length), notes_length);
    }
  }
  outstream::line("Number of annotations updated   = " + std::to_string(updated));
  if (port.type != fileio::closed_port) fileio::close_port(port, ios);
}

}  // namespace vcfhash_class
