#include "genomic/tabixtools.hpp"
#include "foundations/basics.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundations/bgzf.hpp"
#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/zlib_streams.hpp"

namespace tabixtools {

Tbi_structure tbi_index;

namespace {

using basics::ix;

// The data file of an index: its name less ".tbi".
std::string data_file_of(const Tbi_structure& index) {
  const std::string_view n = text::rtrim(index.index_file);
  return std::string(n.size() >= 4 ? n.substr(0, n.size() - 4) : n);
}

// A whole decimal integer, or false (no message: data lines are scanned).
bool quiet_int(std::string_view w, std::int64_t& v) {
  w = text::trim(w);
  if (w.empty()) return false;
  if (w.front() == '+') w.remove_prefix(1);
  const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
  return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

// Field n of a record (blanks or TABs separate), at most width characters,
// trimmed.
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

// Positions a BGZF port at a virtual offset.
void seek_virtual(fileio::Ioport& port, std::int64_t v, int& ios) {
  const auto u = static_cast<std::uint64_t>(v);
  bgzf::bgzf_seek(port, static_cast<std::int64_t>(u >> 16) + 1,
                  static_cast<std::int64_t>(u & 65535U) + 1, ios);
}

// Where reading must start to meet every record that can cover 1-based
// position pos: the lowest chunk start among all the bins that hold pos
// (the leaf bin and each larger one above it), leaving out chunks that
// end before the linear index's offset for pos's 16 kb window.  -1 when
// no bin holds pos and the window lies past the sequence's last.
std::int64_t start_offset(const Tbi_indices& seq, std::int64_t pos) {
  if (pos < 1 || pos > INT32_MAX) return -1;
  const auto p = static_cast<std::uint32_t>(pos - 1);
  const std::int32_t candidates[6] = {0,
                                      static_cast<std::int32_t>(1 + (p >> 26)),
                                      static_cast<std::int32_t>(9 + (p >> 23)),
                                      static_cast<std::int32_t>(73 + (p >> 20)),
                                      static_cast<std::int32_t>(585 + (p >> 17)),
                                      static_cast<std::int32_t>(4681 + (p >> 14))};
  const std::size_t window = static_cast<std::size_t>(p >> 14) + 1;
  // Every chunk start below is raised to the window's offset at least, so
  // a window the linear index holds starts there.
  if (window < seq.ioff.size() && seq.ioff[window] >= 0) return seq.ioff[window];
  std::int64_t floor = 0;
  if (window < seq.ioff.size()) floor = seq.ioff[window];
  else if (!seq.ioff.empty()) floor = seq.ioff.back();
  // With no bin holding pos (a 16 kb window without records), reading
  // starts at the window's linear-index offset and runs on to the next
  // record; a window past the sequence's last has nothing.
  std::int64_t best = window < seq.ioff.size() ? floor : -1;
  for (const std::int32_t bin : candidates) {
    const auto it = seq.bin_hash.find(bin);
    if (it == seq.bin_hash.end()) continue;
    const std::int32_t b = it->second;
    if (ix(b) >= seq.chunks.size() || ix(b) >= seq.n_chunk.size()) continue;
    const Tbi_chunk& c = seq.chunks[ix(b)];
    for (std::int32_t j = 1; j <= seq.n_chunk[ix(b)] && ix(j) < c.cnk_beg.size(); ++j) {
      if (ix(j) < c.cnk_end.size() && c.cnk_end[ix(j)] <= floor) continue;
      const std::int64_t beg = std::max(c.cnk_beg[ix(j)], floor);
      if (best < 0 || beg < best) best = beg;
    }
  }
  return best;
}

// The bin in which the indexer keeps counts of records rather than offsets.
constexpr std::int32_t summary_bin = 37450;

std::int32_t seq_slot(const Tbi_structure& index, std::string_view name) {
  std::string key(text::trim(name).substr(0, name_width));
  const auto it = index.name_hash.find(key);
  return it == index.name_hash.end() ? 0 : it->second;
}

// The index body after the magic, of left bytes once decompressed; false on
// a read failure or corrupt count.
// Where read_body takes the index's values from: the open index, or its
// bytes read in one go (a value a call at a time from the stream costs
// more than the rest of the reading).  Little-endian; at the end of the
// bytes ios -1, as from the stream.
struct Stream_values {
  fileio::Ioport& port;
  void i32(std::int32_t& v, int& ios) { zlib_streams::fgz_read_integer(port, v, ios); }
  void i64(std::int64_t& v, int& ios) { zlib_streams::fgz_read_longint(port, v, ios); }
  void u8(unsigned char& v, int& ios) { zlib_streams::fgz_read_byte(port, v, ios); }
};
struct Byte_values {
  std::string_view bytes;
  std::size_t at = 0;
  std::uint64_t take(std::size_t n, int& ios) {
    ios = 0;
    if (bytes.size() - at < n) {
      at = bytes.size();
      ios = -1;
      return 0;
    }
    std::uint64_t raw = 0;
    for (std::size_t k = n; k > 0; --k) raw = (raw << 8) | static_cast<unsigned char>(bytes[at + k - 1]);
    at += n;
    return raw;
  }
  void i32(std::int32_t& v, int& ios) { v = static_cast<std::int32_t>(static_cast<std::uint32_t>(take(4, ios))); }
  void i64(std::int64_t& v, int& ios) { v = static_cast<std::int64_t>(take(8, ios)); }
  void u8(unsigned char& v, int& ios) { v = static_cast<unsigned char>(take(1, ios)); }
};

template <typename Values>
bool read_body(Values& port, std::int64_t left, Tbi_structure& index) {
  int ios = 0;
  std::int32_t head[8] = {};
  for (auto& h : head) {
    port.i32(h, ios);
    if (ios != 0) return false;
  }
  index.n_ref = head[0];
  index.format = head[1];
  index.col_seq = head[2];
  index.col_beg = head[3];
  index.col_end = head[4];
  index.meta = static_cast<char>(head[5] & 255);
  index.skip = head[6];
  const std::int32_t l_nm = head[7];
  // Every name ends in a NUL byte, so a name block shorter than the count of
  // names is corrupt, and so is one longer than the bytes after the header;
  // after the names each sequence has at least its bin and window counts.
  // The count sizes the tables of every sequence, so it is held to the bytes
  // there are before anything is made by it.
  left -= static_cast<std::int64_t>(sizeof head);
  if (index.n_ref < 0 || l_nm < 0 || index.n_ref > l_nm || l_nm > left ||
      8 * static_cast<std::int64_t>(index.n_ref) > left - l_nm)
    return false;
  index.names.assign(ix(index.n_ref) + 1, std::string());
  std::int32_t k = 1;
  for (std::int32_t i = 0; i < l_nm; ++i) {
    unsigned char b = 0;
    port.u8(b, ios);
    if (ios != 0) return false;
    if (b == 0) {
      ++k;
    } else if (k <= index.n_ref && index.names[ix(k)].size() < name_width) {
      index.names[ix(k)] += static_cast<char>(b);
    }
  }
  index.name_hash.reserve(ix(index.n_ref));
  for (std::int32_t s = 1; s <= index.n_ref; ++s) index.name_hash.emplace(index.names[ix(s)], s);

  index.indices.assign(ix(index.n_ref) + 1, Tbi_indices());
  for (std::int32_t s = 1; s <= index.n_ref; ++s) {
    Tbi_indices& q = index.indices[ix(s)];
    std::int32_t n_bin = 0;
    port.i32(n_bin, ios);
    if (ios != 0) continue;  // the index ended after a whole sequence
    if (n_bin < 0) return false;
    q.bins.assign(1, 0);
    q.n_chunk.assign(1, 0);
    q.chunks.assign(1, Tbi_chunk());
    for (std::int32_t b = 1; b <= n_bin; ++b) {
      std::int32_t bin = 0;
      std::int32_t n_chunk = 0;
      port.i32(bin, ios);
      if (ios == 0) port.i32(n_chunk, ios);
      if (ios != 0 || n_chunk < 0) return false;
      Tbi_chunk c;
      c.cnk_beg.assign(1, 0);
      c.cnk_end.assign(1, 0);
      for (std::int32_t j = 1; j <= n_chunk; ++j) {
        std::int64_t beg = 0;
        std::int64_t end = 0;
        port.i64(beg, ios);
        if (ios == 0) port.i64(end, ios);
        if (ios != 0) return false;
        c.cnk_beg.push_back(beg);
        c.cnk_end.push_back(end);
      }
      q.bins.push_back(bin);
      q.n_chunk.push_back(n_chunk);
      q.chunks.push_back(std::move(c));
      q.n_bin = b;
    }
    q.bin_hash.reserve(ix(q.n_bin));
    for (std::int32_t b = 1; b <= q.n_bin; ++b) q.bin_hash.emplace(q.bins[ix(b)], b);
    std::int32_t n_intv = 0;
    port.i32(n_intv, ios);
    if (ios != 0) n_intv = 0;
    if (n_intv < 0) return false;
    q.ioff.assign(1, 0);
    for (std::int32_t j = 1; j <= n_intv; ++j) {
      std::int64_t v = 0;
      port.i64(v, ios);
      if (ios != 0) return false;
      q.ioff.push_back(v);
      q.n_intv = j;
    }
  }
  std::int64_t n_no_coor = 0;
  port.i64(n_no_coor, ios);
  if (ios == 0) index.n_no_coor = n_no_coor;
  return true;
}

// The INFO field of a record as a table of its pieces.
void print_info(std::string_view line) {
  const std::string info = field(line, 8, 16384);
  outstream::line();
  outstream::line("INFO variable       Value");
  outstream::line("-------------------- ----------");
  std::string_view rest = text::rtrim(info);
  while (!rest.empty()) {
    const std::size_t cut = rest.find(';');
    std::string_view piece = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    piece = piece.substr(0, 512);
    if (text::trim(piece).empty()) continue;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      outstream::line(text::pad(piece.substr(0, 20), 20) + " present");
    } else {
      outstream::line(formatter::aw(piece.substr(0, std::min<std::size_t>(eq, 20)), 20) + " " +
                      std::string(text::trim(piece.substr(eq + 1))));
    }
  }
}

// The coordinates part of a row of show_tbi.
void show_coordinates(const Tbi_indices& q, fileio::Ioport& port) {
  if (q.n_intv < 1) {
    outstream::line();
    return;
  }
  std::int64_t first = 0;
  std::int64_t last = 0;
  for (std::int32_t j = 1; j <= q.n_intv; ++j) {
    if (q.ioff[ix(j)] == 0) continue;
    if (first == 0) first = q.ioff[ix(j)];
    last = q.ioff[ix(j)];
  }
  int ios = 0;
  seek_virtual(port, first, ios);
  if (ios != 0) {
    outstream::line("   ioerr=" + formatter::iw(ios, 0));
    return;
  }
  std::string line(64, ' ');
  fileio::readline(port, line, ios);
  const std::string seq = field(line, 1, 20);
  const std::string pos = field(line, 2, 64);
  std::string row = "   " + seq + ":" + pos;
  seek_virtual(port, last, ios);
  if (ios != 0) {
    outstream::line(row);
    return;
  }
  std::string end_pos = pos;
  for (;;) {
    fileio::readline(port, line, ios);
    if (ios != 0 || field(line, 1, 20) != seq) break;
    end_pos = field(line, 2, 64);
  }
  outstream::line(row + " -- " + end_pos);
}

}  // namespace

std::int32_t reg2bin(std::int32_t beg, std::int32_t end) {
  const auto b0 = static_cast<std::uint32_t>(beg);
  const auto b1 = static_cast<std::uint32_t>(end - 1);
  if ((b0 >> 14) == (b1 >> 14)) return static_cast<std::int32_t>((b0 >> 14) + 4681);
  if ((b0 >> 17) == (b1 >> 17)) return static_cast<std::int32_t>((b0 >> 17) + 585);
  if ((b0 >> 20) == (b1 >> 20)) return static_cast<std::int32_t>((b0 >> 20) + 73);
  if ((b0 >> 23) == (b1 >> 23)) return static_cast<std::int32_t>((b0 >> 23) + 9);
  if ((b0 >> 26) == (b1 >> 26)) return static_cast<std::int32_t>((b0 >> 26) + 1);
  return 0;
}

void setup_tbi(Tbi_structure& index) { index = Tbi_structure(); }

int read_tbi(std::string_view name, Tbi_structure& index) {
  const std::string given(text::trim(name));
  const std::string opened =
      given.size() >= 4 && given.compare(given.size() - 4, 4, ".tbi") == 0 ? given : given + ".tbi";
  fileio::Ioport port;
  int ios = 0;
  zlib_streams::fgz_open(opened, "rb", port, ios);
  if (ios != 0) {
    outstream::line();
    outstream::line("ERROR: Could not open index file " + text::quoted(given) + ".");
    return -1;
  }
  for (const unsigned char m : tbi_magic_number) {
    unsigned char b = 0;
    zlib_streams::fgz_read_byte(port, b, ios);
    if (ios != 0 || b != m) {
      outstream::line();
      outstream::line("ERROR: file " + text::quoted(opened) + " is not a tabix index file.");
      zlib_streams::fgz_close(port, ios);
      return -1;
    }
  }
  outstream::line();
  outstream::line("Reading tabix index file " + text::quoted(opened) + ".");
  setup_tbi(index);
  index.index_file = opened;
  // The counts of the index are checked against the bytes it holds.  A
  // sound file is read in one go; a file damaged part way holds the bytes
  // read before the damage, and is read again value by value from there.
  std::string bytes;
  bool sound = zlib_streams::fgz_read_rest(port, bytes);
  bool ok = false;
  if (sound) {
    Byte_values values{bytes};
    ok = read_body(values, static_cast<std::int64_t>(bytes.size()), index);
  } else {
    zlib_streams::fgz_close(port, ios);
    zlib_streams::fgz_open(opened, "rb", port, ios);
    for (std::size_t k = 0; k < tbi_magic_number.size() && ios == 0; ++k) {
      unsigned char b = 0;
      zlib_streams::fgz_read_byte(port, b, ios);
    }
    std::int64_t length = 0;
    int lios = 0;
    zlib_streams::fgz_data_length(opened, length, lios);
    Stream_values values{port};
    ok = ios == 0 &&
         read_body(values, length - static_cast<std::int64_t>(tbi_magic_number.size()), index);
  }
  if (!ok) {
    zlib_streams::fgz_close(port, ios);
    setup_tbi(index);
    outstream::line("ERROR: tabix index file " + text::quoted(opened) + " is truncated or corrupt.");
    return -2;
  }
  index.status = 1;
  zlib_streams::fgz_close(port, ios);
  return 0;
}

bool load_tbi(std::string_view data_name, Tbi_structure& index) {
  const std::string data(text::trim(data_name));
  if (index.status > 0 && data == data_file_of(index) && index.fits) return true;
  std::error_code ec;
  bool found = false;
  // An index loaded for this file without the check (by `fil tbi`) is
  // checked now rather than read again.
  const bool loaded = index.status > 0 && data == data_file_of(index);
  if (loaded || std::filesystem::is_regular_file(data + ".tbi", ec)) {
    // Reading the index and checking it go through the one decompression
    // buffer, in which the caller's port on the data file may stand in the
    // middle of a block: the buffer is given back as it was, so that a
    // caller reading on without the index reads on where it was.
    const std::vector<char> held(zlib_streams::zdata, zlib_streams::zdata + zlib_streams::zbuffer_size);
    const std::int32_t held_pos = zlib_streams::zbufpos, held_end = zlib_streams::zbufend;
    if (loaded || read_tbi(data + ".tbi", index) == 0) {
      // An index of another file, or a damaged one, would have the file
      // read from the wrong places: the file is then read without it.
      std::string why;
      found = fits_file(index, data, why);
      index.fits = found;
      if (!found) {
        outstream::line("ERROR: Tabix index " + text::quoted(data + ".tbi") + " does not fit " +
                        text::quoted(data) + " (" + why + "); the file is read without it.");
        setup_tbi(index);
      }
    }
    std::copy(held.begin(), held.end(), zlib_streams::zbuffer);
    zlib_streams::zdata = zlib_streams::zbuffer;
    zlib_streams::zbufpos = held_pos;
    zlib_streams::zbufend = held_end;
    if (found) return true;
  }
  outstream::line();
  outstream::line("No tabix index file for " + text::quoted(data) + ".");
  return false;
}

std::int64_t seek_offset(const Tbi_structure& index, std::string_view seq, std::int32_t pos) {
  const std::int32_t s = seq_slot(index, seq);
  if (s == 0 || ix(s) >= index.indices.size()) return -1;
  return start_offset(index.indices[ix(s)], pos);
}

int moveto_tbi(const Tbi_structure& index, std::string_view seq, std::int32_t pos,
               fileio::Ioport& port, std::string& line, std::string* whole) {
  const std::int32_t s = seq_slot(index, seq);
  if (s == 0 || ix(s) >= index.indices.size()) return -1;
  const Tbi_indices& q = index.indices[ix(s)];
  const std::int64_t from = start_offset(q, pos);
  if (from < 0) return -1;
  int ios = 0;
  seek_virtual(port, from, ios);
  // The end-of-file block holds nothing; any other failure means the index
  // points where the file has no block.
  if (ios == -1) return -2;
  if (ios != 0) return -3;
  const std::string name = index.names[ix(s)];
  // With whole, lines are read piece by piece so that the record found
  // comes whole however long it is; the rest of another line is passed.
  const std::string_view advance = whole != nullptr ? "no" : "yes";
  const auto rest_of_line = [&](bool keep) {
    while (ios == 0) {
      fileio::readline(port, line, advance, ios);
      if (ios == 0 && keep) whole->append(line);
      if (ios == -2 && keep) whole->append(text::rtrim(line));
    }
    return ios == -2 ? 0 : -3;
  };
  bool first = true;
  for (int left = 250000; left > 0; --left) {
    fileio::readline(port, line, advance, ios);
    if (ios == -1) return -2;
    if (ios != 0 && ios != -2) return -3;
    const bool ended = whole == nullptr || ios == -2;
    int st = 2;
    if (line[0] == index.meta) {
      st = 2;
    } else if (field(line, 1, name_width) != name) {
      // Every offset of a sequence points at one of its records: a first
      // line of another (or a piece of a line) means the index does not
      // fit the file.
      if (first) return -3;
      st = -2;
    } else {
      std::int64_t p = 0;
      if (quiet_int(field(line, 2, 64), p) && p >= pos) st = p == pos ? 0 : 1;
    }
    if (line[0] != index.meta) first = false;
    if (st == 2 || st == -2) {
      if (!ended && rest_of_line(false) != 0) return -3;
      if (st == -2) return -2;
      continue;
    }
    if (whole != nullptr) {
      whole->assign(ended ? std::string_view(text::rtrim(line)) : std::string_view(line));
      if (!ended && rest_of_line(true) != 0) return -3;
    }
    return st;
  }
  return -2;
}

bool fits_file(const Tbi_structure& index, std::string_view data_name, std::string& why) {
  const std::string data(text::trim(data_name));
  why.clear();
  std::error_code ec;
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(data, ec));
  if (ec) {
    why = "the file cannot be read";
    return false;
  }
  // Every offset must name a place inside the file.
  const auto inside = [&](std::int64_t v) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) >> 16) < size;
  };
  for (std::int32_t s = 1; s <= index.n_ref; ++s) {
    const Tbi_indices& q = index.indices[ix(s)];
    bool ok = true;
    for (std::int32_t b = 1; b <= q.n_bin && ok; ++b)
      for (std::int32_t j = 1; j <= q.n_chunk[ix(b)] && ok && q.bins[ix(b)] != summary_bin; ++j)
        ok = inside(q.chunks[ix(b)].cnk_beg[ix(j)]) && inside(q.chunks[ix(b)].cnk_end[ix(j)]);
    for (std::int32_t j = 1; j <= q.n_intv && ok; ++j) ok = inside(q.ioff[ix(j)]);
    if (!ok) {
      why = "offsets of sequence " + text::quoted(index.names[ix(s)]) + " lie beyond the end of the file";
      return false;
    }
  }
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(data, port, "r", ios);
  if (ios != 0) {
    why = "the file cannot be opened";
    return false;
  }
  const auto fail = [&](std::string text) {
    why = std::move(text);
    int cs = 0;
    fileio::close_port(port, cs);
    return false;
  };
  if (port.type != fileio::bgzf_port) return fail("the file is not compressed in BGZF blocks");
  // The first record of the file, after the header lines.
  std::string line(512, ' ');
  std::string first;
  for (;;) {
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    if (line[0] == index.meta) continue;
    first = line;
    break;
  }
  if (ios != 0 && ios != -1) return fail("the file cannot be read");
  // Each sequence's records start where its lowest offset points, the
  // first sequence's with the first record of the file.
  std::int64_t lowest_all = -1;
  std::string first_at;
  for (std::int32_t s = 1; s <= index.n_ref; ++s) {
    const Tbi_indices& q = index.indices[ix(s)];
    std::int64_t lowest = -1;
    for (std::int32_t b = 1; b <= q.n_bin; ++b)
      for (std::int32_t j = 1; j <= q.n_chunk[ix(b)] && q.bins[ix(b)] != summary_bin; ++j) {
        const std::int64_t v = q.chunks[ix(b)].cnk_beg[ix(j)];
        if (lowest < 0 || static_cast<std::uint64_t>(v) < static_cast<std::uint64_t>(lowest)) lowest = v;
      }
    if (lowest < 0) continue;
    seek_virtual(port, lowest, ios);
    if (ios == 0) fileio::readline(port, line, ios);
    if (ios != 0 || field(line, 1, name_width) != index.names[ix(s)])
      return fail("sequence " + text::quoted(index.names[ix(s)]) + " is not where the index has it");
    if (lowest_all < 0 || static_cast<std::uint64_t>(lowest) < static_cast<std::uint64_t>(lowest_all)) {
      lowest_all = lowest;
      first_at = line;
    }
  }
  if (lowest_all >= 0 && first_at != first)
    return fail("its first record is not the first record of the file");
  int cs = 0;
  fileio::close_port(port, cs);
  return true;
}

void search_tbi(const Tbi_structure& index, std::string_view query, int mode) {
  const std::string_view qt = text::trim(query);
  const std::size_t colon = qt.find(':');
  if (colon == std::string_view::npos) {
    outstream::line("Expected chr:pos");
    return;
  }
  const std::string seq(text::trim(qt.substr(0, colon)));
  const std::int32_t s = seq_slot(index, seq);
  if (s == 0 || ix(s) >= index.indices.size()) {
    outstream::line("ERROR: Sequence " + seq + " not in index!");
    return;
  }
  const std::string pos_text(text::trim(qt.substr(colon + 1)));
  std::int64_t pos = 0;
  if (!quiet_int(pos_text, pos)) {
    outstream::line("ERROR: Could not read a position from " + text::quoted(pos_text) + ".");
    return;
  }
  const Tbi_indices& q = index.indices[ix(s)];
  const std::int64_t from = start_offset(q, pos);
  if (from < 0) {
    outstream::line("ERROR: Position " + pos_text + " not in index!");
    return;
  }
  const std::string data = data_file_of(index);
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(data, port, "r", ios);
  if (ios != 0) {
    outstream::line("ERROR: Could not open " + text::quoted(data) + ".");
    return;
  }
  bool matched = false;
  std::string line(20000, ' ');
  const std::string name = index.names[ix(s)];
  seek_virtual(port, from, ios);
  while (ios == 0) {
    fileio::readline(port, line, ios);
    if (ios == 0 && line[0] == index.meta) continue;
    if (ios != 0 || field(line, 1, name_width) != name) break;
    std::int64_t p = 0;
    if (!quiet_int(field(line, 2, 64), p)) continue;
    if (p > pos) break;
    // The position is matched as written: 0123 is no record at 123.
    if (field(line, 2, 512) != pos_text) continue;
    matched = true;
    outstream::line(text::rtrim(std::string_view(line).substr(0, 72)));
    if (mode == 2) print_info(line);
  }
  if (!matched) outstream::line("No matching record for " + std::string(qt) + ".");
  fileio::close_port(port, ios);
}

void show_tbi(const Tbi_structure& index, int plevel) {
  if (index.status == 0) {
    outstream::line("No tabix index available.");
    return;
  }
  const std::string data = data_file_of(index);
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(data, port, "r", ios);
  const bool open = ios == 0 && port.type != fileio::closed_port;
  if (plevel > 0) {
    outstream::line("File indexed    : " + text::quoted(data));
    const std::string type = index.format >= 0 && index.format <= 2
                                 ? std::string(text::rtrim(tbi_file_type[ix(index.format)]))
                                 : "unknown (" + formatter::iw(index.format, 0) + ")";
    outstream::line("File type       : " + type);
    if (!open) {
      outstream::line("File access     : Unable to open " + text::quoted(data));
    } else if (port.type == fileio::bgzf_port) {
      outstream::line("File compression: bgzip");
    } else if (port.type == fileio::gzip_port) {
      outstream::line("File compression: ordinary gzip");
    } else {
      outstream::line("File access     : not bgzipped");
    }
    if (index.col_seq > 0) {
      outstream::line("Sequence column : " + formatter::iw(index.col_seq, 0));
      outstream::line("Coordinates cols: " + formatter::iw(index.col_beg, 0) + " -- " +
                      formatter::iw(index.col_end, 0));
      outstream::line("Comment char    : " + text::quoted(std::string(1, index.meta)));
      outstream::line("Skip 1st N lines: " + formatter::iw(index.skip, 0));
    }
    if (index.n_no_coor > 0) outstream::line("Without coords  : " + formatter::iw(index.n_no_coor, 0));
  }
  outstream::line();
  if (plevel <= 0) {
    outstream::line(text::pad("Sequence", 12) + "  Coordinates");
    outstream::line(std::string(12, '-') + "  " + std::string(24, '-'));
  } else {
    outstream::line(text::pad("Sequence", 12) + " N_bins   N_intervals" + "  Coordinates");
    outstream::line(std::string(12, '-') + " " + std::string(8, '-') + " " + std::string(11, '-') +
                    "  " + std::string(24, '-'));
  }
  for (std::int32_t s = 1; s <= index.n_ref; ++s) {
    const Tbi_indices& q = index.indices[ix(s)];
    std::string row = text::pad(std::string_view(index.names[ix(s)]).substr(0, std::min<std::size_t>(index.names[ix(s)].size(), 12)), 12);
    if (plevel > 0) row += formatter::iw(q.n_bin, 9) + formatter::iw(q.n_intv, 12);
    if (!open) {
      outstream::line(text::rtrim(row));
      continue;
    }
    outstream::put(row);
    show_coordinates(q, port);
  }
  if (open) fileio::close_port(port, ios);
  if (plevel < 3) return;
  for (std::int32_t s = 1; s <= index.n_ref; ++s) {
    const Tbi_indices& q = index.indices[ix(s)];
    outstream::line();
    outstream::line("Sequence " + text::quoted(index.names[ix(s)]));
    for (std::int32_t b = 1; b <= q.n_bin; ++b) {
      outstream::line("+-Bin " + formatter::iw(b, 0) + " " + formatter::iw(q.bins[ix(b)], 0));
      outstream::line("|    +--n_chunk " + formatter::iw(q.n_chunk[ix(b)], 0));
      for (std::int32_t j = 1; j <= q.n_chunk[ix(b)]; ++j) {
        outstream::line(std::string(8, ' ') + "chunk " + formatter::iw(j, 0) + ": " +
                        formatter::iw(q.chunks[ix(b)].cnk_beg[ix(j)], 0) + " -- " +
                        formatter::iw(q.chunks[ix(b)].cnk_end[ix(j)], 0));
        if (interrupt::irupt > 0) return;
      }
    }
    outstream::line();
    for (std::int32_t j = 1; j <= q.n_intv; ++j) {
      outstream::line(std::string(8, ' ') + "16K interval " + formatter::iw(j, 0) + ": " +
                      formatter::iw(q.ioff[ix(j)], 0));
      if (interrupt::irupt > 0) return;
    }
  }
}

}  // namespace tabixtools
