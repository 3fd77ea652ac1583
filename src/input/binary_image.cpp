#include "input/binary_image.hpp"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "dataset/automatic_data.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/matrix_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/idstring_widths.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "dataset/footprint.hpp"
#include "scripting/scheme/scheme_lang.hpp"

using timelib::clock_ms;
using filesys::unzipper;

static_assert(std::endian::native == std::endian::little, "the image is little-endian");

namespace binary_image {
namespace {

constexpr std::string_view magic = "Kindrova raw ped V2.3";
constexpr std::string_view settings_marker = "Other Variable States";
constexpr std::size_t magic_length = 21;
constexpr std::size_t idw = ped_class::name_length;
constexpr std::int32_t snp_bufwidth = 2;

std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

std::string seconds_since(std::int64_t start) {
  return std::string(text::trim(formatter::fw(static_cast<double>(clock_ms() - start) * 0.001, 12, 2)));
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

struct Writer {
  std::FILE* fp;
  bool ok = true;
  void bytes(const void* p, std::size_t n) {
    if (ok && n > 0 && std::fwrite(p, 1, n, fp) != n) ok = false;
  }
  template <class T>
  void array(const std::vector<T>& v, std::size_t first, std::size_t count) {
    if (count == 0) return;
    if (v.size() < first + count) {
      ok = false;
      return;
    }
    bytes(v.data() + first, count * sizeof(T));
  }
  void i32(std::int32_t x) { bytes(&x, 4); }
  void texts(const std::vector<std::string>& v, std::size_t first, std::size_t count, std::size_t width) {
    std::string buf;
    buf.reserve(count * width);
    for (std::size_t k = first; k < first + count; ++k) {
      std::string s = k < v.size() ? v[k] : std::string();
      s.resize(width, ' ');
      buf.append(s);
    }
    bytes(buf.data(), buf.size());
  }
};

// Compresses the image written on the open stream `in` (read from its
// start) into gz in process.  gz is written whole: it replaces an earlier
// file of that name only once it is complete.  False, with gz as it was,
// on any failure.
bool gzip_image(std::FILE* in, const std::string& gz) {
  if (std::fflush(in) != 0 || std::fseek(in, 0, SEEK_SET) != 0) return false;
  const int u = fileio::newlun();
  if (units::open(u, gz, units::Status::whole, true, true) != 0 || !units::handle(u)) return false;
  const int fd = ::dup(::fileno(units::handle(u)));
  gzFile out = fd >= 0 ? gzdopen(fd, "wb6") : nullptr;
  if (!out && fd >= 0) ::close(fd);
  bool ok = out != nullptr;
  std::vector<char> buf(1 << 20);
  while (ok) {
    std::size_t got = std::fread(buf.data(), 1, buf.size(), in);
    if (got > 0 && gzwrite(out, buf.data(), static_cast<unsigned>(got)) != static_cast<int>(got)) ok = false;
    if (got < buf.size()) {
      if (std::ferror(in)) ok = false;
      break;
    }
  }
  if (out && gzclose(out) != Z_OK) ok = false;
  return units::close(u, !ok) == 0 && ok;
}

// A name that exists and is not a regular file (a device, a pipe, a
// folder): an image can be sent there, but never a file renamed over it.
bool special_file(const std::string& name) {
  std::error_code ec;
  const auto st = std::filesystem::status(name, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st);
}

}  // namespace

void writebin(int unit, std::int32_t compress, std::string& file, const ped_class::Ped_data& ped, int plevel) {
  const std::int64_t start = clock_ms();
  std::string name(text::rtrim(file));
  if (name.size() >= 3 && name.compare(name.size() - 3, 3, ".gz") == 0) {
    compress = 2;
    name.resize(name.size() - 3);
  }
  // The image is written whole: until it is complete, an earlier file of
  // the name stays as it was.  A compressed image is made from a temporary
  // copy, so it needs regular files for both names.
  const std::string gz = name + ".gz";
  if (compress == 2 && (special_file(name) || special_file(gz))) {
    outstream::line("ERROR: A compressed image cannot be written to " +
                    text::quoted(special_file(gz) ? gz : name) + ", which is not a regular file.");
    return;
  }
  const bool special = special_file(name);
  if (units::open(unit, name, units::Status::whole, true, true) != 0 || !units::handle(unit)) {
    outstream::line("ERROR: Could not open file " + text::quoted(name) + " for writing.");
    return;
  }
  Writer w{units::handle(unit)};
  const std::int32_t n = locus_data::nloci;
  const std::size_t un = uz(n);
  w.bytes(magic.data(), magic_length);
  w.i32(n);
  w.texts(locus_data::loc, 1, un, locus_data::name_length);
  w.array(locus_data::loctyp, 1, un);
  w.array(locus_data::locpos, 1, un);
  w.array(locus_data::outpos, 1, un);
  w.texts(locus_data::locnotes, 1, un, locus_data::notes_length);
  w.texts(locus_data::group, 1, un, locus_data::group_length);
  w.array(locus_data::map, 1, un);
  auto counts = [&](bool full) {
    w.i32(ped.nped);
    if (full) {
      w.i32(ped_class::active_pedigrees(ped));
      w.i32(ped.maxsiz);
      w.i32(ped.maxact);
    }
    w.i32(ped.nobs);
    for (int k = 1; k <= 4; ++k) w.i32(ped.numloc[uz(k)]);
    for (int k = 1; k <= 4; ++k) w.i32(ped.numcol[uz(k)]);
    if (full) w.i32(ped.hassnps);
  };
  counts(false);
  w.i32(static_cast<std::int32_t>(idw));
  w.i32(static_cast<std::int32_t>(idw));
  counts(true);
  const std::size_t P = uz(ped.nped), N = uz(ped.nobs);
  w.texts(ped.pedigree, 1, P, idw);
  if (ped.num.empty()) w.i32(0);
  else w.array(ped.num, 0, P + 1);
  w.array(ped.nfound, 1, P);
  w.array(ped.actset, 1, P);
  w.array(ped.pedno, 1, N);
  w.array(ped.imztwin, 1, N);
  w.texts(ped.id, 1, N, idw);
  w.array(ped.fa, 1, N);
  w.array(ped.mo, 1, N);
  w.array(ped.sex, 1, N);
  if (w.ok && ped.hassnps != 0) {
    if (plevel > 0)
      outstream::line("Writing " +
                      std::to_string(static_cast<std::int64_t>(ped_class::snpstorage) * ped.nobs * ped.numcol[1]) +
                      " SNP genotypes.");
    std::fflush(w.fp);
    int ios = 0;
    // The header gives the window width of a file store, 2, whatever the
    // store is held in (images of earlier writers hold 0 there, and read).
    matrix_class::matrix_write(ped.slocus, unit, ios, snp_bufwidth);
    if (ios != 0) w.ok = false;
  }
  w.array(ped.glocus, 0, N * uz(ped.numcol[2]));
  w.array(ped.plocus, 0, N * uz(ped.numcol[3]));
  w.bytes(settings_marker.data(), settings_marker.size());
  w.i32(locus_data::twinning);
  w.i32(locus_data::twintype);
  w.texts({locus_data::twintrait, locus_data::sexmarker}, 0, 2, locus_data::name_length);
  // A file that already failed takes no heap image: its failure is the
  // one reported.
  if (w.ok && (std::fflush(w.fp) != 0 || std::ferror(w.fp))) w.ok = false;
  if (w.ok) {
    int status = 0;
    scheme_lang::save_scheme_image(unit, status);
    if (status != 0) outstream::line("ERROR: Problem writing scheme image.");
  }
  if (std::fflush(w.fp) != 0 || std::ferror(w.fp)) w.ok = false;
  if (compress == 2) {
    // The plain image is only the source of the compressed one: its
    // temporary file goes, and a file of the plain name is left alone.
    const bool packed = w.ok && gzip_image(w.fp, gz);
    units::close(unit, true);
    if (!w.ok) {
      outstream::line("ERROR: Problem writing " + text::quoted(name) + ".");
      return;
    }
    if (!packed) {
      outstream::line("ERROR: Problem compressing " + text::quoted(name) + ".");
      return;
    }
    name = gz;
  } else {
    // A failed image never replaces the earlier file; what was sent to a
    // device cannot be taken back, and the device stays.
    if (units::close(unit, !w.ok && !special) != 0) w.ok = false;
    if (!w.ok) {
      outstream::line("ERROR: Problem writing " + text::quoted(name) + ".");
      return;
    }
  }
  text::assign(file, name);
  outstream::line("Wrote  " + std::to_string(ped.nped) + " pedigrees, " + std::to_string(ped.nobs) + " individuals");
  outstream::line("       " + std::to_string(ped.numloc[4]) + " variables to " + text::quoted(name) + " (" +
                  seconds_since(start) + " s).");
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

namespace {

// A read that fails or meets the end of the file stops the image; so does a
// field that the rest of the image contradicts (why says which).
struct Cut {
  bool at_end;
  std::string why = {};
};

constexpr std::int32_t missing = basics::missing;

struct Reader {
  int unit;
  std::int64_t length;  // bytes in the file
  int stage = -1;
  std::int64_t left() const { return length - units::tell(unit) + 1; }
  void bytes(void* p, std::size_t n) {
    if (n == 0) return;
    if (static_cast<std::int64_t>(n) > left()) throw Cut{true};
    int rc = units::read_bytes(unit, p, n);
    if (rc != 0) throw Cut{rc < 0};
  }
  std::int32_t i32() {
    std::int32_t x = 0;
    bytes(&x, 4);
    return x;
  }
  template <class T>
  void array(std::vector<T>& v, std::size_t first, std::size_t count) {
    if (count == 0) return;
    if (static_cast<std::int64_t>(count) > left() / static_cast<std::int64_t>(sizeof(T))) throw Cut{true};
    if (v.size() < first + count) v.resize(first + count);
    bytes(v.data() + first, count * sizeof(T));
  }
  // count texts of width w, each cut or padded to keep characters.
  void texts(std::vector<std::string>& v, std::size_t first, std::size_t count, std::size_t w, std::size_t keep) {
    if (count == 0) return;
    if (static_cast<std::int64_t>(count) > left() / static_cast<std::int64_t>(w)) throw Cut{true};
    std::string buf(count * w, ' ');
    bytes(buf.data(), buf.size());
    if (v.size() < first + count) v.resize(first + count);
    for (std::size_t k = 0; k < count; ++k) {
      std::string s = buf.substr(k * w, w);
      s.resize(keep, ' ');
      v[first + k] = std::move(s);
    }
  }
};

struct Loci {
  std::int32_t n = 0;
  std::vector<std::string> loc, notes, group;
  std::vector<std::int32_t> type, pos, outpos;
  std::vector<double> map;
};

// Whether k ends with a plausible count of things each taking at least
// `each` bytes of what is left.
bool fits(std::int64_t k, std::int64_t each, std::int64_t left) { return k >= 0 && k <= left / each; }

[[noreturn]] void damaged(const std::string& why) { throw Cut{false, "ERROR: " + why}; }

// The pedigrees must hold exactly their members, the counts must describe
// them (nact: the image's count of active pedigrees), and every link must
// stay inside its own pedigree without making anyone their own ancestor: the
// pedigree walks index by these links.
void check_pedigrees(const ped_class::Ped_data& d, std::int32_t nact) {
  const std::int32_t P = d.nped, N = d.nobs;
  if (d.num[0] != 0 || d.num[uz(P)] != N) damaged("The image's pedigree sizes do not add up to its individuals.");
  std::int32_t largest = 0, largest_active = 0, active = 0;
  for (std::int32_t p = 1; p <= P; ++p) {
    const std::int32_t first = d.num[uz(p - 1)], size = d.num[uz(p)] - first;
    if (size < 0 || d.nfound[uz(p)] < 0 || d.nfound[uz(p)] > size)
      damaged("Pedigree " + std::to_string(p) + " of the image has impossible member counts.");
    largest = std::max(largest, size);
    if (d.actset[uz(p)] > 0) {
      ++active;
      largest_active = std::max(largest_active, size);
    }
    for (std::int32_t i = first + 1; i <= first + size; ++i) {
      const std::size_t u = uz(i);
      auto inside = [&](std::int32_t j) { return j > first && j <= first + size && j != i; };
      const bool founder = i <= first + d.nfound[uz(p)];
      bool ok = d.pedno[u] == p;
      for (std::int32_t parent : {d.fa[u], d.mo[u]})
        ok = ok && (inside(parent) || (founder && (parent == missing || parent == 0)));
      ok = ok && (d.fa[u] != d.mo[u] || founder);
      ok = ok && (d.imztwin[u] == missing || inside(d.imztwin[u]));
      if (!ok) damaged("Individual " + std::to_string(i) + " of the image has links outside its pedigree.");
      if (d.sex[u] != 1 && d.sex[u] != 2 && d.sex[u] != missing)
        damaged("Individual " + std::to_string(i) + " of the image has an unknown sex code.");
    }
  }
  if (d.maxsiz < largest || d.maxsiz > N || nact != active || d.maxact < largest_active || d.maxact > d.maxsiz)
    damaged("The image's pedigree counts do not agree with its pedigrees.");
  // Nobody their own ancestor: each individual is finished once both
  // parents are, walking up with an explicit stack.
  std::vector<std::uint8_t> mark(uz(N) + 1, 0);  // 0 new, 1 on the path, 2 done
  std::vector<std::int32_t> stack;
  for (std::int32_t start = 1; start <= N; ++start) {
    if (mark[uz(start)] != 0) continue;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::int32_t i = stack.back();
      mark[uz(i)] = 1;
      bool pushed = false;
      for (std::int32_t parent : {d.fa[uz(i)], d.mo[uz(i)]}) {
        if (parent < 1) continue;
        if (mark[uz(parent)] == 1)
          damaged("Individual " + std::to_string(i) + " of the image is their own ancestor.");
        if (mark[uz(parent)] == 0) {
          stack.push_back(parent);
          pushed = true;
          break;
        }
      }
      if (!pushed) {
        mark[uz(i)] = 2;
        stack.pop_back();
      }
    }
  }
}

// A code the locus table can hold: a marker, trait or computed kind, with
// the dropped flag, and markers also in the SNP store; 0 an empty slot and
// 16 a deleted locus.
bool known_type(std::int32_t c) {
  if (c == locus_types::empty_slot || c == locus_types::deleted) return true;
  if (c < 0 || c >= 64) return false;
  const std::int32_t base = locus_types::basekind(c);
  if (base < locus_types::marker || base > locus_types::computed) return false;
  return !locus_types::iscompressed(c) || locus_types::ismarker(c);
}

// Every locus of the image (from slot `first` on) of a known type and held
// where the dataset has room for it: allele column pairs in the allele
// store, one phenotype column, the SNP store's byte columns, or one of the
// automatic variables.
void check_loci(const Loci& L, std::int32_t first, const ped_class::Ped_data& d,
                const std::array<std::int32_t, 5>& nc) {
  for (std::int32_t k = first; k <= L.n; ++k) {
    const std::int32_t c = L.type[uz(k)], q = L.pos[uz(k)];
    const std::string which = "Locus " + std::to_string(k) + " (" + std::string(text::rtrim(L.loc[uz(k)])) + ")";
    if (!known_type(c)) damaged(which + " of the image has an unknown type code " + std::to_string(c) + ".");
    if (!std::isfinite(L.map[uz(k)])) damaged(which + " of the image has a map position that is not a number.");
    bool ok = true;
    if (c == locus_types::empty_slot || c == locus_types::deleted) {
      ok = true;
    } else if (locus_types::basekind(c) == locus_types::computed) {
      ok = q >= 1 && q <= automatic_data::nauto;
    } else if (!locus_types::ismarker(c)) {
      ok = q >= 1 && q <= nc[3];
    } else if (!locus_types::iscompressed(c)) {
      ok = q >= 1 && q < nc[2];
    } else if (d.hassnps == 2) {
      ok = q <= -1 && (-static_cast<std::int64_t>(q) - 1) / 2 + 1 <= nc[1];
    } else {
      ok = d.hassnps == 1 && q <= -1 && 1 - static_cast<std::int64_t>(q) <= nc[1];
    }
    if (!ok) damaged(which + " of the image lies outside the dataset's columns.");
  }
}

// The record-structured form: each record framed by its byte length before
// and after it.  Its records up to the settings block become the stream form
// in a scratch file (of the first record only the magic counts); the
// framed heap image after them is copied as it is.  Returns the scratch
// file's name, blank when the first record is no record holding the magic.
std::string unframe(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return {};
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return {};
  // Bytes not yet read: a length field is believed only when the record it
  // announces, and its closing length, fit in them (a text file's first four
  // bytes read as a length are most of two gigabytes).
  std::int64_t left = static_cast<std::int64_t>(size);
  std::string out;
  bool first = true, after_marker = false, done = false;
  std::vector<char> rec;
  while (!done) {
    std::int32_t len = 0, tail = 0;
    if (std::fread(&len, 4, 1, in) != 1) break;
    left -= 4;
    if (len < 0 || static_cast<std::int64_t>(len) > left - 4) break;
    left -= static_cast<std::int64_t>(len) + 4;
    rec.resize(static_cast<std::size_t>(len));
    if (len > 0 && std::fread(rec.data(), 1, rec.size(), in) != rec.size()) break;
    if (std::fread(&tail, 4, 1, in) != 1 || tail != len) break;
    if (first) {
      if (len < static_cast<std::int32_t>(magic_length) || std::memcmp(rec.data(), magic.data(), 16) != 0) {
        std::fclose(in);
        return {};
      }
      out.append(rec.data(), magic_length);
      first = false;
      continue;
    }
    out.append(rec.data(), rec.size());
    if (after_marker) done = true;
    if (static_cast<std::size_t>(len) == settings_marker.size() &&
        std::memcmp(rec.data(), settings_marker.data(), settings_marker.size()) == 0)
      after_marker = true;
  }
  if (first) {
    std::fclose(in);
    return {};
  }
  if (done) {
    char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) out.append(buf, got);
  }
  std::fclose(in);
  std::string name(256, ' ');
  const int u = fileio::newlun();
  int ios = 0;
  mktmpfil(u, name, "", ios);
  if (ios != 0) return {};
  std::FILE* fp = units::handle(u);
  bool ok = fp && std::fwrite(out.data(), 1, out.size(), fp) == out.size() && std::fflush(fp) == 0;
  units::close(u);
  const std::string made(text::rtrim(name));
  if (!ok) {
    std::remove(made.c_str());
    return {};
  }
  return made;
}

}  // namespace

void readbin(int unit, const std::string& file, std::string& scratch, std::int32_t option,
             std::array<std::int32_t, 5>& numloc, ped_class::Ped_data& ped, std::int32_t& data_read, int plevel) {
  const std::int64_t start = clock_ms();
  data_read = 0;
  const std::string given(text::rtrim(file));
  if (given.empty()) {
    outstream::line("No pedigree file name given.");
    return;
  }
  std::string tmp;
  bool unzipped = false;
  unzipper(given, tmp, unzipped);
  const std::string opened = unzipped ? std::string(text::rtrim(tmp)) : given;
  text::assign(scratch, opened);
  std::string unframed;  // the stream form of a record-structured image
  auto finish = [&]() {
    units::close(unit);
    if (unzipped) std::remove(opened.c_str());
    if (!unframed.empty()) std::remove(unframed.c_str());
  };
  if (opened.empty() || units::open(unit, opened, units::Status::old_file, true) != 0) {
    outstream::line("ERROR: Could not open Kindrova binary file " + text::quoted(given) + ".");
    finish();
    return;
  }
  {
    char start[16] = {};
    const bool stream = units::read_bytes(unit, start, 16) == 0 && std::memcmp(start, magic.data(), 16) == 0;
    if (units::rewind(unit) != 0) {
      outstream::line("ERROR: Could not read Kindrova binary file " + text::quoted(given) + ".");
      units::close(unit);
      finish();
      return;
    }
    if (!stream) {
      unframed = unframe(opened);
      if (!unframed.empty()) {
        units::close(unit);
        if (units::open(unit, unframed, units::Status::old_file, true) != 0) {
          outstream::line("ERROR: Could not open Kindrova binary file " + text::quoted(given) + ".");
          finish();
          return;
        }
      }
    }
  }
  const std::string reading = unframed.empty() ? opened : unframed;
  std::error_code ec;
  const auto size = std::filesystem::file_size(reading, ec);
  Reader r{unit, ec ? 0 : static_cast<std::int64_t>(size)};
  Loci L;
  ped_class::Ped_data fresh;
  std::array<std::int32_t, 5> counted{};
  std::int32_t twinning = locus_data::twinning, twintype = locus_data::twintype;
  std::vector<std::string> twin_sex{locus_data::twintrait, locus_data::sexmarker};
  bool settings = false;
  std::int32_t pw = 20, iw = 14;
  std::int32_t lead = 0;  // the image's leading automatic variables
  try {
    char head[magic_length];
    r.bytes(head, magic_length);
    if (std::memcmp(head, magic.data(), 16) != 0) {
      outstream::line("ERROR: Not a Kindrova binary pedigree file.");
      finish();
      return;
    }
    int major = -1, minor = -1;
    if (head[18] != 'r') {
      if (head[18] < '0' || head[18] > '9' || head[20] < '0' || head[20] > '9') {
        outstream::line("ERROR: Not a Kindrova binary pedigree file.");
        finish();
        return;
      }
      major = head[18] - '0';
      minor = head[20] - '0';
    }
    if (plevel >= 1)
      outstream::line("Kindrova pedigree file version " + formatter::iw(major, 1) + "." + formatter::iw(minor, 1));
    L.n = r.i32();
    r.stage = -2;
    if (!fits(L.n, 82, r.left())) throw Cut{true};
    const std::size_t n = uz(L.n);
    r.texts(L.loc, 1, n, locus_data::name_length, locus_data::name_length);
    r.array(L.type, 1, n);
    r.array(L.pos, 1, n);
    r.array(L.outpos, 1, n);
    r.texts(L.notes, 1, n, locus_data::notes_length, locus_data::notes_length);
    r.texts(L.group, 1, n, locus_data::group_length, locus_data::group_length);
    r.array(L.map, 1, n);
    std::array<std::int32_t, 5> nl{}, nc{};
    const std::int32_t nped = r.i32();
    const std::int32_t nobs = r.i32();
    for (int k = 1; k <= 4; ++k) nl[uz(k)] = r.i32();
    for (int k = 1; k <= 4; ++k) nc[uz(k)] = r.i32();
    if (nl[1] > nc[1]) nl[1] = nc[1];
    if (plevel >= 2) {
      outstream::line();
      outstream::line("Read in descriptions of " + std::to_string(L.n) + " loci");
      outstream::line("About to read in pedigree data: ");
      outstream::line("nped=" + std::to_string(nped) + " nobs=" + std::to_string(nobs));
      std::string a = "numloc=", b = "numcol=";
      for (int k = 1; k <= 4; ++k) a += " " + std::to_string(nl[uz(k)]), b += " " + std::to_string(nc[uz(k)]);
      outstream::line(a);
      outstream::line(b);
      outstream::line();
    }
    if (major > 1 && minor > 2) {
      pw = r.i32();
      iw = r.i32();
    }
    r.stage = -3;
    // Counts and widths are checked against what the file holds before
    // anything is allocated.
    if (pw < 1 || pw > 80 || iw < 1 || iw > 80) {
      outstream::line("ERROR: ID widths of the image are out of range.");
      throw Cut{false};
    }
    for (int k = 1; k <= 3; ++k)
      if (nc[uz(k)] < 0 || nl[uz(k)] < 0 || nl[uz(k)] > nc[uz(k)]) damaged("The image's column counts are impossible.");
    // The dataset keeps the totals of the counts as 32-bit counts too; with
    // no individuals the bytes left do not bound them.
    if (static_cast<std::int64_t>(nl[1]) + nc[2] + nc[3] > std::numeric_limits<std::int32_t>::max())
      damaged("The image's column counts are impossible.");
    const std::int64_t rest = r.left();
    if (!fits(nped, 12 + pw, rest) || !fits(nobs, 20 + iw, rest) || nobs < nped) throw Cut{true};
    const std::int64_t cells = static_cast<std::int64_t>(nc[1]) + 2 * static_cast<std::int64_t>(nc[2]) +
                               8 * static_cast<std::int64_t>(nc[3]);
    if (nobs > 0 && cells > rest / nobs) throw Cut{true};
    int status = 0;
    const std::array<std::int32_t, 4> needed{0, nl[1], nl[2], nl[3]}, declared{0, nc[1], nc[2], nc[3]};
    ped_class::setup_peds(nped, nobs, needed, declared, fresh, status, plevel);
    if (status != 0) {
      finish();
      return;
    }
    fresh.nped = r.i32();
    const std::int32_t nact = r.i32();
    fresh.maxsiz = r.i32();
    fresh.maxact = r.i32();
    fresh.nobs = r.i32();
    for (int k = 1; k <= 4; ++k) fresh.numloc[uz(k)] = r.i32();
    bool same = fresh.nped == nped && fresh.nobs == nobs;
    for (int k = 1; k <= 4; ++k) same = r.i32() == nc[uz(k)] && same;
    fresh.hassnps = r.i32();
    if (!same) damaged("The image's two copies of its counts differ.");
    // A SNP store is there exactly when the dataset has SNP byte columns.
    if (fresh.hassnps < 0 || fresh.hassnps > 2 || (fresh.hassnps != 0) != (nc[1] > 0))
      damaged("The image's SNP storage code " + std::to_string(fresh.hassnps) + " does not fit its columns.");
    const std::size_t P = uz(nped), N = uz(nobs);
    r.texts(fresh.pedigree, 1, P, uz(pw), idw);
    r.array(fresh.num, 0, P + 1);
    r.array(fresh.nfound, 1, P);
    r.array(fresh.actset, 1, P);
    r.array(fresh.pedno, 1, N);
    r.array(fresh.imztwin, 1, N);
    r.texts(fresh.id, 1, N, uz(iw), idw);
    r.array(fresh.fa, 1, N);
    r.array(fresh.mo, 1, N);
    r.array(fresh.sex, 1, N);
    check_pedigrees(fresh, nact);
    if (fresh.hassnps != 0) {
      r.stage = -4;
      if (plevel >= 1)
        outstream::line("Reading " + std::to_string(static_cast<std::int64_t>(fresh.hassnps) * nobs * nc[1]) +
                        " SNP genotypes.");
      int ios = 0;
      if (option == 1) {
        // The header must describe this dataset's store before the store is
        // made from it: nobs rows, the SNP byte columns, one byte each, and
        // the window width 2 (0 from earlier writers).
        char head[22];
        const std::int64_t at = units::tell(unit);
        r.bytes(head, sizeof head);
        std::int32_t h[4];
        std::memcpy(h, head + 6, sizeof h);
        if (std::memcmp(head, "Matrix", 6) != 0 || h[0] != nobs || h[1] != nc[1] || h[2] != 1 ||
            (h[3] != 0 && h[3] != snp_bufwidth))
          damaged("The image's SNP store does not match its dataset.");
        if (units::seek(unit, at) != 0) throw Cut{false};
        matrix_class::matrix_read(unit, fresh.slocus, ios);
      } else {
        matrix_class::matrix_read_contents(unit, fresh.slocus, ios);
      }
      if (ios != 0 || fresh.slocus.nrows != nobs || fresh.slocus.ncols != nc[1]) throw Cut{r.left() <= 0};
    }
    r.stage = -5;
    if (plevel >= 1) outstream::line("Reading other marker genotypes.");
    r.array(fresh.glocus, 0, N * uz(nc[2]));
    r.stage = -6;
    if (plevel >= 1) outstream::line("Reading phenotypes.");
    r.array(fresh.plocus, 0, N * uz(nc[3]));
    char mark[21];
    if (r.left() >= 21) {
      r.bytes(mark, 21);
      settings = std::memcmp(mark, settings_marker.data(), 21) == 0;
    }
    if (!settings) {
      outstream::line("NOTE:  Older image format: no settings or Scheme section.");
    } else {
      if (plevel >= 1) outstream::line("Reading environmental variables and Scheme image.");
      twinning = r.i32();
      twintype = r.i32();
      r.texts(twin_sex, 0, 2, locus_data::name_length, locus_data::name_length);
    }
    // The loci after the image's automatic variables (whose codes `dat`
    // converts from the older numbering) must be held where the dataset
    // has room for them, and the values must be numbers.
    while (lead < L.n && locus_types::isspecial(L.type[uz(lead + 1)])) ++lead;
    if (option == 3)
      for (std::int32_t k = lead + 1; k <= L.n; ++k) L.type[uz(k)] = locus_data::newloctyp(L.type[uz(k)]);
    check_loci(L, lead + 1, fresh, nc);
    // The columns in use, counted from the loci: one phenotype column per
    // trait, active or dropped (as `ord` leaves every trait it was not
    // given: it keeps its column), two allele columns for any other code
    // below 32, two SNP byte
    // columns per SNP of a one-byte store.  A packed store holds two SNPs
    // a byte: it keeps the count it was written with when its SNPs reach
    // that far.  No count exceeds the columns the dataset has, which the
    // stores are walked by.
    std::int32_t packed_used = 0;
    for (std::int32_t k = lead + 1; k <= L.n; ++k) {
      const std::int32_t c = L.type[uz(k)];
      if (c >= 0 && locus_types::gencode(c) == 1 && !locus_types::ismarker(c)) counted[3] += 1;
      else if (!locus_types::iscompressed(c)) counted[2] += 2;
      else if (fresh.hassnps == 2) packed_used = std::max(packed_used, (-L.pos[uz(k)] - 1) / 2 + 1);
      else counted[1] += 2;
    }
    if (fresh.hassnps == 2) counted[1] = std::max(fresh.numloc[1], packed_used);
    for (int k = 1; k <= 3; ++k) counted[uz(k)] = std::min(counted[uz(k)], nc[uz(k)]);
    counted[4] = counted[1] + counted[2] + counted[3];
    for (double v : fresh.plocus)
      if (!std::isfinite(v)) damaged("The image holds a phenotype that is not a number.");
  } catch (const Cut& c) {
    if (c.at_end) outstream::line("ERROR: Premature end of file!");
    if (!c.why.empty()) outstream::line(c.why);
    outstream::line("ERROR: Problem reading " + text::quoted(given) + ". Error=" + std::to_string(r.stage));
    ped_class::cleanup_peds(fresh);
    finish();
    return;
  }
  // The heap comes last: it replaces the running heap only when it is whole.
  if (settings && option != 3) {
    int status = 0;
    scheme_lang::read_scheme_image(unit, status, !unframed.empty());
    if (status != 0) {
      outstream::line("ERROR: Problem reading " + text::quoted(given) + ". Error=-6");
      ped_class::cleanup_peds(fresh);
      finish();
      return;
    }
  }
  finish();

  // Everything is read: the new locus table (its type codes converted from
  // the older numbering with `dat`), its own loci from slot 17 on after the
  // current automatic variables ...
  const std::int32_t want = std::max(5 * (L.n / 5) + 21, L.n + 17);
  if (!locus_data::allocated()) locus_data::setup_loci(want);
  else if (locus_data::capacity() < want) locus_data::expand_loci(want - locus_data::capacity(), plevel);
  const std::int32_t users = L.n - lead;
  for (std::int32_t j = 1; j <= users; ++j) {
    const std::size_t k = uz(automatic_data::nauto + j), from = uz(lead + j);
    locus_data::loc[k] = L.loc[from];
    locus_data::loctyp[k] = L.type[from];
    locus_data::locpos[k] = L.pos[from];
    locus_data::outpos[k] = L.outpos[from];
    locus_data::locnotes[k] = L.notes[from];
    locus_data::group[k] = L.group[from];
    locus_data::map[k] = L.map[from];
  }
  locus_data::nloci = users;
  locus_data::setup_auto();
  {
    if (counted[1] != fresh.numloc[1]) {
      outstream::line("ERROR: Number of SNPs in locus list, " + std::to_string(counted[1]) + ",");
      outstream::line("       is inconsistent with file header " + std::to_string(fresh.numloc[1]) + ".");
      outstream::line("       Updating to former.");
    }
    if (counted[2] != fresh.numloc[2])
      outstream::line("ERROR: Number of markers inconsistent, " + std::to_string(counted[2]) + " versus read " +
                      std::to_string(fresh.numloc[2]) + ".");
    if (counted[3] != fresh.numloc[3])
      outstream::line("ERROR: Number of traits inconsistent, " + std::to_string(counted[3]) + " versus read " +
                      std::to_string(fresh.numloc[3]) + ".");
    fresh.numloc = counted;
  }
  // ... the dataset, and the settings.
  ped_class::cleanup_peds(ped);
  ped = std::move(fresh);
  numloc = ped.numloc;
  if (ped.hassnps != 0) ped_class::snpstorage = ped.hassnps;
  idstring_widths::ped_width_adj = pw;
  idstring_widths::id_width_adj = iw;
  if (settings) {
    locus_data::twinning = twinning;
    locus_data::twintype = twintype;
    locus_data::twintrait = twin_sex[0];
    locus_data::sexmarker = twin_sex[1];
  }
  data_read = 1;
  outstream::line("Read in  " + std::to_string(ped.nped) + " pedigrees, " + std::to_string(ped.nobs) + " individuals");
  outstream::line("         " + std::to_string(ped.numloc[4]) + " variables (" + seconds_since(start) + " s)");
  outstream::line("Dataset occupies " + std::string(text::trim(formatter::fw(footprint::dataset_uses(ped), 14, 3))) + " MB.");
  outstream::line();
}

}  // namespace binary_image
