/*
 * Moves a relationship matrix over the whole dataset between files and the single store in
 * popgen_kinship, and creates, ridges, subsets, prints and frees that store. The store is a packed
 * lower triangle, 1-based, whose row i belongs to individual i of the dataset. The readers match
 * file names to individuals through the ID hash, fill a separate matrix and hand it over once
 * reading has succeeded. The writers first check that a matrix of the dataset's order is present,
 * then write the members of active pedigrees in storage order.
 */
#include "kinship/kinship_io.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "dataset/idhash_funs.hpp"
#include "dataset/matchid.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "kinship/popgen_kinship.hpp"
#include "numerics/symmetric_matrix.hpp"
#include "pedigree/kinship.hpp"

namespace kinship_io {

namespace {

using basics::ix;
using formatter::fw;
using formatter::iw;
using popgen_kinship::kinmat;
using symmetric_matrix::pos;

// Starting sizes of the readers' line and word buffers. word_of also cuts at word_length, so names
// are matched on at most 40 characters.
constexpr std::size_t line_length = 1024;
constexpr std::size_t word_length = 40;

// The classes of off-diagonal values that `sho kin` counts, in print order.
constexpr std::array<std::string_view, 6> class_labels = {"Zero",       "0--1/16",  "1/16--9/20",
                                                          "0.45--0.55", "11/20--1", "1"};

// Width 0 can give a number without its leading zero; .37 becomes 0.37.
std::string two_decimals(double v) {
  std::string s = fw(v, 0, 2);
  if (!s.empty() && s[0] == '.') s.insert(0, "0");
  return s;
}

// The individuals a writer writes, in storage order: the members of active
// pedigrees, and with a trait column only those with a value of it.
std::vector<std::int32_t> written_members(const ped_class::Ped_data& ped, std::int32_t trait) {
  // The list itself is 0-based, its entries are 1-based dataset indices. They come out in
  // ascending order, which writegrm relies on to stay in the lower triangle.
  std::vector<std::int32_t> list;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    // num holds the last index of each pedigree, with num[0] as the base: with 0, 3, 5, pedigree 2
    // is individuals 4 and 5.
    if (ped.actset[ix(k)] <= 0) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i)
      if (trait == basics::missing || ped_class::plocus_el(ped, i, trait) != basics::missing_real)
        list.push_back(i);
  }
  return list;
}

// The result points into w, so it holds good just until that word is overwritten by the next line
// read.
std::string_view word_of(const std::string& w) {
  const std::string_view t = text::rtrim(w);
  return t.substr(0, std::min(t.size(), word_length));
}

// The ID hash on pedigree name and ID, rebuilt when stale or of the other kind.
bool hash_on_pedigree(idhash_class::Hash_table& hashtab, const ped_class::Ped_data& ped,
                      int plevel) {
  if (hashtab.uptodate && hashtab.keytype == 1) return true;
  return hashids(1, ped, hashtab, 80, plevel - 1) == 0;
}

// The cut comes before the leading blanks are trimmed, so an indented line shows fewer than 72
// characters.
std::string first72(std::string_view line) {
  const std::string_view t = text::rtrim(line);
  return std::string(text::trim(t.substr(0, std::min<std::size_t>(t.size(), 72))));
}

std::string label(const ped_class::Ped_data& ped, std::int32_t i, std::string_view sep) {
  return std::string(text::trim(ped.pedigree[ix(ped.pedno[ix(i)])])) + std::string(sep) +
         std::string(text::trim(ped.id[ix(i)]));
}

// A size that cannot be had counts as 0 bytes, which makes the length check in read_grm_bin refuse
// the file.
std::uintmax_t file_bytes(const std::string& name) {
  std::error_code ec;
  const std::uintmax_t b = std::filesystem::file_size(name, ec);
  return ec ? 0 : b;
}

// The words of the next line of a list into words (nw of them); false at
// the end of the file or at a line without words, which ends a list.
bool next_words(fileio::Ioport& port, std::string& line, std::vector<std::string>& words, int& nw) {
  // After a failed read, line is not split and nw keeps its old value; callers must go by the
  // returned bool.
  int ios = 0;
  fileio::readline(port, line, ios);
  if (ios != 0) return false;
  scanner::args(line, nw, words);
  return nw > 0;
}

// The start of a reader: the new matrix of order n made aside (diagonal
// 1 + ridge) and the file opened.  status::kin_alloc (reported) or
// status::kin_no_file (ios the open's status, for the caller's message).
int start_reading(std::int64_t n, double ridge, int plevel, const std::string& name,
                  std::vector<double>& values, fileio::Ioport& port, int& ios) {
  // The matrix is made before the file is opened, so a failure here leaves no port to close. After
  // status::ok the caller owns the open port and must close it on each way out. Individuals the
  // file does not name keep the values set here.
  if (const int st = popgen_kinship::make_kinmat(n, n * (n + 1) / 2, ridge, plevel, values);
      st != status::ok)
    return st;
  fileio::open_port(name, port, "r", ios);
  return ios == 0 ? status::ok : status::kin_no_file;
}

// The m(m+1)/2 single-precision values of a GRM binary file into buf[1..].
int read_grm_bin(const std::string& name, std::int64_t count, std::vector<float>& buf,
                 std::string_view what, int plevel) {
  const int unit = fileio::newlun();
  if (units::open(unit, name, units::Status::old_file, true) != 0) {
    outstream::screen_line("ERROR: Cannot open " + text::quoted(name) + ".");
    return status::kin_no_file;
  }
  // The values must not be read past the end of a short file.
  const std::uintmax_t have = file_bytes(name);
  // Four bytes per value: 3 individuals have 6 values and need 24 bytes. A longer file is accepted
  // and its tail ignored.
  const auto need = static_cast<std::uintmax_t>(count) * 4u;
  if (have < need) {
    (void)units::close(unit);
    outstream::line("ERROR: " + text::quoted(name) + " holds " + iw(static_cast<std::int64_t>(have), 0) +
                    " bytes; its identifiers need " + iw(static_cast<std::int64_t>(need), 0) + ".");
    return status::kin_short_file;
  }
  if (plevel >= 1)
    outstream::line("Reading " + iw(count, 0) + " " + std::string(what) + " from " +
                    text::quoted(name) + ".");
  const std::int64_t got = fileio::readbigreal(unit, count, buf);
  (void)units::close(unit);
  // The length check does not cover a read that fails midway, so the number of values delivered is
  // compared as well.
  if (got != count) {
    outstream::line("ERROR: " + text::quoted(name) + " could not be read whole.");
    return status::kin_short_file;
  }
  // The file is little-endian; on a big-endian machine the bytes of each value are reversed in
  // place.
  if constexpr (std::endian::native == std::endian::big)
    for (std::int64_t t = 1; t <= count; ++t)
      buf[ix(t)] = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(buf[ix(t)])));
  return status::ok;
}

// Writes values as little-endian single precision; false when a write failed.
class Float_writer {
 public:
  // The stream is borrowed: the caller opens and closes it. There is no flush on destruction, so
  // finish() has to be called before the unit is closed, or up to 4095 values still in the buffer
  // are lost.
  explicit Float_writer(std::FILE* f) : f_(f) {}
  void put(double v) {
    float x = static_cast<float>(v);
    if constexpr (std::endian::native == std::endian::big)
      x = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(x)));
    buf_[n_++] = x;
    // Flushing as soon as the buffer is full keeps n_ below its size, so the next put has room
    // without a test.
    if (n_ == buf_.size()) flush();
  }
  bool finish() {
    flush();
    return ok_;
  }

 private:
  void flush() {
    // A short write sets ok_ to false for good, and later successes do not clear it. put can
    // therefore ignore errors and leave the verdict to finish(). n_ is reset even after a failure,
    // so the buffer cannot overrun.
    if (n_ > 0 && std::fwrite(buf_.data(), sizeof(float), n_, f_) != n_) ok_ = false;
    n_ = 0;
  }
  std::FILE* f_;
  std::array<float, 4096> buf_{};
  std::size_t n_ = 0;
  bool ok_ = true;
};

// Opens name for a whole-or-nothing write; -1 with the open error printed.
int create(const std::string& name, bool binary) {
  const int unit = fileio::newlun();
  // The handle is tested as well as the open status because Float_writer writes straight to the
  // FILE.
  if (units::open(unit, name, units::Status::whole, binary, true) != 0 || units::handle(unit) == nullptr) {
    outstream::screen_line("ERROR: Cannot open " + text::quoted(name) + ".");
    return -1;
  }
  return unit;
}

// The writers do not look at the outcome of units::write, so the status of the close decides
// whether a text file counts as written.
bool finish(int unit, const std::string& name) {
  if (units::close(unit) != 0) {
    outstream::screen_line("ERROR: Could not write " + text::quoted(name) + ".");
    return false;
  }
  return true;
}

}  // namespace

bool kinmat_allocated() { return popgen_kinship::kinmat_present; }

// Rows are addressed by dataset index, so a matrix of another order cannot be matched to
// individuals.
bool has_kinmat(const ped_class::Ped_data& ped) {
  return popgen_kinship::kinmat_present && popgen_kinship::kinmat_nobs == ped.nobs;
}

// Records which individuals are left out: with n = 4 and keep 1, 0, 1, 1 the excluded list is {2}.
// The key is computed from that list, so the list has to be complete first. m is stored as given
// and should be the number of nonzero entries of keep.
void name_subset(std::int32_t n, std::int32_t m, const std::vector<std::int32_t>& keep) {
  popgen_kinship::subset_size = m;
  popgen_kinship::subset_excluded.clear();
  for (std::int32_t i = 1; i <= n; ++i)
    if (keep[ix(i)] == 0) popgen_kinship::subset_excluded.push_back(i);
  popgen_kinship::subset_hash = popgen_kinship::excluded_key(popgen_kinship::subset_excluded);
}

// Copies the kept rows and columns of the store into out as a packed triangle of order m. out is
// sized from m and written without a bounds check, so m must equal the number of nonzero entries
// of keep.
void get_kinship(std::int32_t n, std::int32_t m, const std::vector<std::int32_t>& keep,
                 std::vector<double>& out) {
  name_subset(n, m, keep);
  const std::int64_t size = static_cast<std::int64_t>(m) * (m + 1) / 2;
  // out grows but does not shrink; slots past size may hold values of an earlier call.
  if (static_cast<std::int64_t>(out.size()) < size + 1) out.resize(ix(size + 1));
  // With m equal to n the triangle is copied whole and keep is not consulted here.
  if (m == n) {
    std::copy(kinmat.begin() + 1, kinmat.begin() + 1 + size, out.begin() + 1);
  } else {
    // Walking the rows in order and appending gives the packed order of the smaller matrix. With n
    // = 3 and keep 1, 0, 1, elements 1, 4 and 6 of the store become 1, 2 and 3 of out.
    std::int64_t at = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      if (keep[ix(i)] == 0) continue;
      const std::int64_t row = pos(i, 0);
      for (std::int32_t j = 1; j <= i; ++j)
        if (keep[ix(j)] != 0) out[ix(++at)] = kinmat[ix(row + j)];
    }
  }
}

// Adds to the diagonal in place, so ridges of successive calls accumulate.
void kinridge(double ridge, int plevel) {
  if (!popgen_kinship::kinmat_present || popgen_kinship::kinmat_nobs == 0) return;
  // Remembered inverses are of the matrix without this ridge.
  popgen_kinship::clear_memo(plevel);
  for (std::int64_t i = 1; i <= popgen_kinship::kinmat_nobs; ++i) kinmat[ix(pos(i, i))] += ridge;
  // A nonzero ridge changes the rank, so a known limit no longer applies. It is moved to
  // kinmat_ridged_rank and the limit set to -1, the value discard_kin uses for none.
  if (ridge != 0.0 && popgen_kinship::kinmat_rank_limit >= 0) {
    popgen_kinship::kinmat_ridged_rank = popgen_kinship::kinmat_rank_limit;
    popgen_kinship::kinmat_rank_limit = -1;
  }
}

// A nonzero flag makes free_kin keep the matrix; discard_kin does not look at it.
void protect_kin(std::int32_t flag) { popgen_kinship::keep_kin = flag; }

// Lists the first nmax members of active pedigrees in list[1..count]. With nmax zero or negative
// the count is 0; with fewer members than nmax it is their number.
void subset_active(const ped_class::Ped_data& ped, std::int32_t nmax, std::int32_t& count,
                   std::vector<std::int32_t>& list) {
  count = 0;
  if (static_cast<std::int32_t>(list.size()) < nmax + 1) list.resize(ix(std::max(nmax, 0) + 1));
  for (std::int32_t k = 1; k <= ped.nped && count < nmax; ++k) {
    if (ped.actset[ix(k)] <= 0) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)] && count < nmax; ++i)
      list[ix(++count)] = i;
  }
}

void discard_kin(int plevel) {
  popgen_kinship::subset_hash = popgen_kinship::empty_key;
  popgen_kinship::subset_size = 0;
  popgen_kinship::subset_excluded.clear();
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity of
  // what can be a very large array.
  std::vector<double>().swap(kinmat);
  popgen_kinship::kinmat_present = false;
  popgen_kinship::kinmat_rank_limit = -1;
  popgen_kinship::kinmat_ridged_rank = -1;
  if (plevel >= 2) outstream::line();
  popgen_kinship::clear_memo(plevel);
  popgen_kinship::kinmat_nobs = 0;
  if (plevel >= 2) outstream::line("Deallocated kinship matrix.");
}

// The conditional way to drop the matrix, subject to the flag of protect_kin. discard_kin does so
// regardless.
void free_kin(int plevel) {
  if (popgen_kinship::keep_kin != 0) {
    if (plevel >= 2)
      outstream::line("NOTE:  Kinship matrix is persistent. Use \"set kin on|off\" to alter.");
    return;
  }
  discard_kin(plevel);
}

// Fills the store pedigree by pedigree, active or not. Elements between pedigrees keep what
// setup_kinmat put there.
int setup_biga(const ped_class::Ped_data& ped, int plevel) {
  const std::int64_t n = ped.nobs;
  outstream::line("Initializing covariance matrix to " + iw(n, 0) + " * " + iw(n, 0) + " A.");
  if (const int st = popgen_kinship::setup_kinmat(n, n * (n + 1) / 2, 0.0, plevel); st != status::ok)
    return st;
  // One work array, sized for the largest pedigree, serves them all in turn.
  std::vector<double> a(ix(kinship::kinsize(ped.maxsiz) + 1), 0.0);
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    kinship::kinship(k, ped, a);
    // s shifts positions within the pedigree to dataset indices: with 3 individuals before it,
    // element (2, 1) of a goes to (5, 4) of the store.
    const std::int64_t s = ped.num[ix(k - 1)];
    const std::int32_t m = ped.num[ix(k)] - ped.num[ix(k - 1)];
    for (std::int32_t r = 1; r <= m; ++r)
      for (std::int32_t c = 1; c <= r; ++c) kinmat[ix(pos(s + r, s + c))] = a[ix(pos(r, c))];
  }
  return status::ok;
}

// Writes 1 for two members of the same pedigree. The loop stops short of the diagonal, which keeps
// the value from setup_kinmat.
int setup_bigc(const ped_class::Ped_data& ped, int plevel) {
  const std::int64_t n = ped.nobs;
  outstream::line("Initializing covariance matrix to " + iw(n, 0) + " * " + iw(n, 0) + " C.");
  if (const int st = popgen_kinship::setup_kinmat(n, n * (n + 1) / 2, 0.0, plevel); st != status::ok)
    return st;
  for (std::int32_t k = 1; k <= ped.nped; ++k)
    for (std::int64_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i)
      for (std::int64_t j = ped.num[ix(k - 1)] + 1; j < i; ++j) kinmat[ix(pos(i, j))] = 1.0;
  return status::ok;
}

// The identifier file fixes the order: its line L is row L of both binary files. It is read first
// because its line count also gives the number of values to expect. The N file is just summarised;
// the kinship file supplies the matrix.
int readgrm(std::string_view prefix, double ridge, idhash_class::Hash_table& hashtab,
            const ped_class::Ped_data& ped, int plevel) {
  const std::int64_t n = ped.nobs;
  const std::string p(text::rtrim(prefix));
  const std::string idname = p + ".grm.id", nname = p + ".grm.N.bin", kname = p + ".grm.bin";
  // The matrix is read aside: the store changes only when the whole trio
  // has been read.
  std::vector<double> values;
  fileio::Ioport port;
  int ios = 0;
  if (const int st = start_reading(n, ridge, plevel, idname, values, port, ios); st != status::ok) {
    if (st == status::kin_no_file)
      outstream::screen_line("ERROR: Cannot open " + text::quoted(idname) + ".");
    return st;
  }
  if (!hash_on_pedigree(hashtab, ped, plevel)) {
    fileio::close_port(port, ios);
    return status::kin_no_match;
  }
  // who[L]: the individual of line L (0 unmatched); line_of[i]: the line
  // that names individual i last.
  std::vector<std::int32_t> who(1, 0), line_of(ix(n + 1), 0);
  std::string line(line_length, ' ');
  std::vector<std::string> words(3, std::string(word_length, ' '));
  std::int64_t m = 0, k = 0;
  for (int nw = 0; next_words(port, line, words, nw);) {
    ++m;
    // A line with a single word is looked up as a pedigree name with an empty ID.
    const std::int32_t i = matchid::matchid(1, word_of(words[1]), nw >= 2 ? word_of(words[2]) : "",
                                            ped, hashtab, plevel - 2);
    who.push_back(i);
    if (i > 0) {
      ++k;
      line_of[ix(i)] = static_cast<std::int32_t>(m);
    }
    if (plevel >= 2)
      outstream::line((i > 0 ? "NOTE:  Matched " : "NOTE:  No match for ") +
                      text::quoted(first72(line)) + ".");
  }
  fileio::close_port(port, ios);
  outstream::line("Matched " + iw(k, 0) + " IDs of " + iw(m, 0) + " from " + text::quoted(idname) +
                  ".");
  if (k == 0) {
    outstream::line("ERROR: No individual of " + text::quoted(idname) + " is in the dataset.");
    return status::kin_no_match;
  }
  const std::int64_t count = m * (m + 1) / 2;
  // The limit is 2^30 values, 4 GiB in single precision. 46340 lines give 1073720970 values and
  // pass; 46341 give 1073767311 and are refused.
  if (count >= (std::int64_t{1} << 30)) {
    outstream::screen_line("ERROR: Cannot allocate a real matrix of " + iw(count, 0) + " elements.");
    return status::kin_alloc;
  }
  std::vector<float> buf;
  // buf serves both binary files, so the Ns have to be summarised before the kinships overwrite
  // them.
  if (const int st = read_grm_bin(nname, count, buf, "Ns", plevel); st != status::ok) return st;
  {
    std::int64_t usable = m, nvals = 0;
    double mean = 0.0;
    std::int64_t lo = 2147483647, hi = 0;
    for (std::int64_t r = 1; r <= m; ++r) {
      // A zero count on the diagonal takes the individual out of the usable total, and its row is
      // skipped.
      if (buf[ix(pos(r, r))] == 0.0f) {
        --usable;
        continue;
      }
      for (std::int64_t c = 1; c <= r; ++c) {
        const double v = buf[ix(pos(r, c))];
        ++nvals;
        // Running mean, which avoids one very large sum: after 2 and 4 it is 2 + (4 - 2) / 2 = 3.
        mean += (v - mean) / static_cast<double>(nvals);
        const auto rv = static_cast<std::int64_t>(std::round(v));
        lo = std::min(lo, rv);
        hi = std::max(hi, rv);
      }
    }
    outstream::line("Total usable individuals = " + iw(usable, 0));
    outstream::line("Mean pairwise N (range)  = " + iw(static_cast<std::int64_t>(mean), 0) + " (" +
                    iw(lo, 0) + " -- " + iw(hi, 0) + ")");
  }
  if (const int st = read_grm_bin(kname, count, buf, "kinships", plevel); st != status::ok) return st;
  std::int64_t identical = 0, not_numbers = 0;
  for (std::int64_t l1 = 1; l1 <= m; ++l1) {
    const std::int32_t i = who[ix(l1)];
    // Rows without a match and rows superseded by a later line for the same individual contribute
    // nothing.
    if (i == 0 || line_of[ix(i)] != l1) continue;
    const std::int64_t row = pos(l1, 0);
    for (std::int64_t l2 = 1; l2 < l1; ++l2) {
      const std::int32_t j = who[ix(l2)];
      if (j == 0 || line_of[ix(j)] != l2 || j == i) continue;
      const double v = buf[ix(row + l2)];
      // A skipped element keeps its value from start_reading, and the count is reported at the
      // end.
      if (!std::isfinite(v)) {
        ++not_numbers;
        continue;
      }
      values[ix(i > j ? pos(i, j) : pos(j, i))] = v;
      if (v == 1.0) {
        ++identical;
        if (plevel >= 2)
          outstream::line("NOTE:  Individuals " + label(ped, i, "--") + " and " + label(ped, j, "--") +
                          " appear genetically identical.");
      }
    }
    // The file's diagonal replaces the initial one, so the ridge has to be added again here.
    // Off-diagonal values take none.
    if (std::isfinite(buf[ix(row + l1)])) values[ix(pos(i, i))] = buf[ix(row + l1)] + ridge;
    else ++not_numbers;
  }
  // Values that are not numbers would stop every inverse: they are left out.
  if (not_numbers > 0)
    outstream::line("NOTE:  Skipped " + iw(not_numbers, 0) + " values of " + text::quoted(kname) +
                    " that are not numbers.");
  popgen_kinship::adopt_kinmat(n, std::move(values), plevel);
  outstream::line("Read " + iw(k * (k + 1) / 2, 0) + " kinships from " + text::quoted(kname) + ".");
  if (identical > 0)
    outstream::line("There were " + iw(identical, 0) + " MZ twin pairs or duplications.");
  return status::ok;
}

// Writes the trio that readgrm reads, the identifiers first. A failure ends the call at that file,
// and the ones after it are not begun.
int writegrm(std::string_view prefix, std::int32_t trait, const ped_class::Ped_data& ped,
             int plevel) {
  if (!has_kinmat(ped)) {
    outstream::line("ERROR:  No kinship matrix presently in memory!");
    return status::kin_absent;
  }
  const std::vector<std::int32_t> list = written_members(ped, trait);
  const std::int64_t w = static_cast<std::int64_t>(list.size());
  const std::string p(text::rtrim(prefix));
  const std::string idname = p + ".grm.id", nname = p + ".grm.N.bin", kname = p + ".grm.bin";
  int unit = create(idname, false);
  if (unit < 0) return status::kin_no_file;
  std::string rec;
  for (const std::int32_t i : list) {
    // Names longer than the columns are written whole.
    rec.clear();
    // Pedigree name and ID are padded to 25 columns with a blank between them, so even names that
    // fill their columns stay two words.
    const std::string_view pn = text::trim(ped.pedigree[ix(ped.pedno[ix(i)])]);
    const std::string_view id = text::trim(ped.id[ix(i)]);
    rec += pn;
    if (pn.size() < 25) rec.append(25 - pn.size(), ' ');
    rec += ' ';
    rec += id;
    if (id.size() < 25) rec.append(25 - id.size(), ' ');
    rec += '\n';
    units::write(unit, rec);
  }
  if (!finish(unit, idname)) return status::kin_no_file;
  outstream::line("Wrote " + iw(w, 0) + " IDs of " + iw(ped.nobs, 0) + " to " + text::quoted(idname) +
                  ".");
  const std::int64_t count = w * (w + 1) / 2;
  unit = create(nname, true);
  if (unit < 0) return status::kin_no_file;
  if (plevel >= 1)
    outstream::line("Writing " + iw(count, 0) + " Ns to " + text::quoted(nname) + ".");
  {
    Float_writer out(units::handle(unit));
    // Each N is written as w, the number of individuals written, not as a marker count. Reading
    // the trio back therefore reports w as the mean N.
    for (std::int64_t t = 0; t < count; ++t) out.put(static_cast<double>(w));
    // The writer is emptied before the unit is closed. In the next line finish stands left of the
    // ||, so the unit is closed even when a write has failed.
    const bool ok = out.finish();
    if (!finish(unit, nname) || !ok) return status::kin_no_file;
  }
  unit = create(kname, true);
  if (unit < 0) return status::kin_no_file;
  if (plevel >= -1)
    outstream::line("Writing " + iw(count, 0) + " kinships to " + text::quoted(kname) + ".");
  Float_writer out(units::handle(unit));
  for (std::size_t a = 0; a < list.size(); ++a) {
    // list is ascending, so list[b] <= list[a] whenever b <= a, and the offset stays within the
    // row without swapping indices.
    const std::int64_t row = pos(list[a], 0);
    for (std::size_t b = 0; b <= a; ++b) out.put(kinmat[ix(row + list[b])]);
  }
  const bool ok = out.finish();
  if (!finish(unit, kname) || !ok) return status::kin_no_file;
  return status::ok;
}

// Reads a list of pairs, one to a line, below a header that tells which column holds the value.
// Text before the header is passed over, and the list ends at the first line without words or at
// the end of the file.
int readkin(std::string_view file, double ridge, idhash_class::Hash_table& hashtab,
            const ped_class::Ped_data& ped, int plevel) {
  const std::int64_t start = timelib::clock_ms();
  const std::int64_t n = ped.nobs;
  const std::string name(text::trim(file));
  std::vector<double> values;
  fileio::Ioport port;
  int ios = 0;
  if (const int st = start_reading(n, ridge, plevel, name, values, port, ios); st != status::ok) {
    if (st == status::kin_no_file)
      outstream::line("ERROR: Cannot open " + text::quoted(name) + " ioerr=" + iw(ios, 0) + ".");
    return st;
  }
  std::string line(line_length, ' ');
  std::vector<std::string> words(12, std::string(word_length, ' '));
  std::int32_t col = 0;
  // Uses readline directly because a blank line must not end the search for the header. The header
  // starts with ped1 id1, and the first word kin after them sets col: in "ped1 id1 ped2 id2 nloci
  // k0 k1 k2 kin" it is 9. A header without kin is passed over like other text.
  for (std::int64_t nline = 1; col == 0; ++nline) {
    fileio::readline(port, line, ios);
    if (ios != 0) {
      outstream::line("ERROR: Could not find header line of form \"ped1 id1 ped2 id2...kin\"!");
      fileio::close_port(port, ios);
      return status::kin_no_header;
    }
    if (plevel >= 2 && nline <= 9) outstream::line(iw(nline, 2) + ":" + std::string(text::rtrim(line)));
    int nw = 0;
    scanner::args(line, nw, words);
    if (nw < 3 || text::rtrim(words[1]) != "ped1" || text::rtrim(words[2]) != "id1") continue;
    for (int c = 3; c <= nw && col == 0; ++c)
      if (text::rtrim(words[ix(c)]) == "kin") col = c;
  }
  if (!hash_on_pedigree(hashtab, ped, plevel)) {
    fileio::close_port(port, ios);
    return status::kin_no_match;
  }
  std::int64_t matched = 0, unmatched = 0;
  for (int nw = 0; next_words(port, line, words, nw);) {
    const std::int32_t i = nw >= 2 ? matchid::matchid(1, word_of(words[1]), word_of(words[2]), ped,
                                                      hashtab, plevel - 2)
                                   : 0;
    // The second name is looked up just when the first was found and the line has four words;
    // otherwise the pair counts as unmatched.
    const std::int32_t j = i > 0 && nw >= 4 ? matchid::matchid(1, word_of(words[3]), word_of(words[4]),
                                                               ped, hashtab, plevel - 2)
                                            : 0;
    if (i == 0 || j == 0) {
      ++unmatched;
      if (plevel >= 2) outstream::line("NOTE:  No match for " + text::quoted(first72(line)) + ".");
      continue;
    }
    ++matched;
    // A line that ends before the kin column leaves the element as it was.
    if (nw < col) continue;
    // The range test is written as a negated <= so that a NaN, for which the comparison is false,
    // is skipped along with values beyond 2 in size.
    double v = basics::missing_real;
    // An unreadable value is reported and skipped rather than read as 0.
    if (!numwords::read_fval(word_of(words[ix(col)]), v) || !(std::abs(v) <= 2.0)) continue;
    if (i == j) v += ridge;
    // The pair may be named in either order. A later line for the same pair overwrites the earlier
    // value.
    values[ix(i > j ? pos(i, j) : pos(j, i))] = v;
  }
  fileio::close_port(port, ios);
  // From here on kinmat is the matrix just read, which the listing below relies on.
  popgen_kinship::adopt_kinmat(n, std::move(values), plevel);
  if (plevel >= 1) {
    // More matches than there are distinct pairs means the diagonal is counted too: for n = 4, up
    // to 6 matches are set against 6, and 7 against 10.
    const std::int64_t possible = matched > n * (n - 1) / 2 ? n * (n + 1) / 2 : n * (n - 1) / 2;
    outstream::line();
    outstream::line("Read in " + iw(matched, 0) + " kinship coefficients of a possible " +
                    iw(possible, 0) + " (" +
                    two_decimals(static_cast<double>(timelib::clock_ms() - start) * 0.001) + "s).");
    if (unmatched > 0)
      outstream::line("Skipped " + iw(unmatched, 0) + " unmatchable IDs in file.");
  }
  if (plevel >= 2) {
    outstream::line();
    for (std::int64_t i = 1; i <= std::min<std::int64_t>(5, n); ++i) {
      std::string l(text::trim(ped.id[ix(i)]));
      for (std::int64_t j = 1; j <= i; ++j) l += ' ' + fw(kinmat[ix(pos(i, j))], 0, 4);
      outstream::line(l);
    }
  }
  return status::ok;
}

// Writes a full square table under a line of IDs, not the pair list that readkin takes.
int writekin(std::string_view file, std::int32_t trait, const ped_class::Ped_data& ped, int plevel) {
  if (!has_kinmat(ped)) {
    outstream::line("ERROR:  No kinship matrix presently in memory!");
    return status::kin_absent;
  }
  const std::vector<std::int32_t> list = written_members(ped, trait);
  const std::string name(text::trim(file));
  const int unit = create(name, false);
  if (unit < 0) return status::kin_no_file;
  const std::int64_t w = static_cast<std::int64_t>(list.size());
  if (plevel >= -1)
    outstream::line("Writing " + iw(w * w, 0) + " kinships to " + text::quoted(name) + ".");
  std::string rec;
  for (const std::int32_t i : list) {
    rec += ' ';
    rec += text::trim(ped.id[ix(i)]);
  }
  rec += '\n';
  units::write(unit, rec);
  for (const std::int32_t i : list) {
    rec.clear();
    for (const std::int32_t j : list) {
      // Both halves are written from the one stored triangle, so the indices are swapped above the
      // diagonal. The leading blank keeps a value that fills its 9 columns apart from its
      // neighbour.
      rec += ' ';
      formatter::put_fw(rec, kinmat[ix(i >= j ? pos(i, j) : pos(j, i))], 9, 6);
    }
    rec += '\n';
    units::write(unit, rec);
  }
  return finish(unit, name) ? status::ok : status::kin_no_file;
}

void showkin(std::int32_t nrows, const ped_class::Ped_data& ped, int plevel) {
  if (popgen_kinship::n_matrices_hashed > 0)
    outstream::line("NOTE: There are " + iw(popgen_kinship::n_matrices_hashed, 0) +
                    " stored kinship matrices.");
  if (!popgen_kinship::kinmat_present) {
    outstream::line("Kinship matrix unallocated.");
    return;
  }
  const std::int64_t n = popgen_kinship::kinmat_nobs;
  outstream::line("Kinship matrix of " + iw(n * (n + 1) / 2, 0) + " elements.");
  // A matrix of another order than the dataset is shown without IDs.
  std::int32_t count = 0;
  std::vector<std::int32_t> list;
  // count stays 0 when the orders differ or no pedigree is active, and both cases fall through to
  // the plain print.
  if (n == ped.nobs) subset_active(ped, nrows, count, list);
  if (count == 0) {
    symmetric_matrix::printmat(static_cast<std::int32_t>(std::min<std::int64_t>(nrows, n)), kinmat,
                               {.indent = 0});
  } else {
    for (std::int32_t l = 1; l <= count; ++l) {
      const std::int32_t i = list[ix(l)];
      std::string rec = formatter::aw(text::trim(ped.id[ix(i)]), 25);
      // list is ascending, so running t up to l prints a lower triangle.
      for (std::int32_t t = 1; t <= l; ++t) {
        const std::int32_t j = list[ix(t)];
        rec += ' ' + fw(kinmat[ix(i >= j ? pos(i, j) : pos(j, i))], 6, 4);
      }
      outstream::line(rec);
    }
  }
  if (plevel < 1) return;
  if (nrows < n) outstream::line("...");
  double mean = 0.0;
  std::int64_t nonzero = 0;
  std::array<std::int64_t, 6> classes{};
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int64_t row = pos(i, 0);
    for (std::int64_t j = 1; j < i; ++j) {
      const double v = kinmat[ix(row + j)];
      // Exact 0 and 1 are tested first, since the range tests that follow would otherwise absorb
      // them. The indices must stay in step with class_labels.
      if (v == 0.0) ++classes[0];
      else if (v == 1.0) ++classes[5];
      else if (v < 0.125) ++classes[1];
      else if (v < 0.45) ++classes[2];
      else if (v < 0.55) ++classes[3];
      else ++classes[4];
    }
    const double d = kinmat[ix(row + i)];
    // Zero diagonals are left out of the running mean, and the number used is printed beside it.
    if (d != 0.0) {
      ++nonzero;
      mean += (d - mean) / static_cast<double>(nonzero);
    }
  }
  outstream::line();
  outstream::line("Mean value on diagonal  = " + fw(mean, 6, 4) + " (N_nonzero=" + iw(nonzero, 0) +
                  ")");
  outstream::line();
  outstream::line("Kinship      Number of pairs");
  for (std::size_t c = 0; c < class_labels.size(); ++c)
    outstream::line(text::pad(class_labels[c], 10) + "   " + iw(classes[c], 0));
}

// Lists pairs whose value is close to a diagonal, as for twins or duplicated samples, by scanning
// the whole lower triangle. A missing matrix counts as one of order 0.
void highkin(const ped_class::Ped_data& ped, int plevel) {
  const std::int64_t n = popgen_kinship::kinmat_present ? popgen_kinship::kinmat_nobs : 0;
  if (n == 0) {
    if (plevel >= 0) outstream::line("No currently active kinship matrix!");
    return;
  }
  outstream::line(formatter::nx(6) + formatter::aw("Individual-1", 25) + " " +
                  formatter::aw("Individual-2", 25) + " kin F1 F2 r");
  // Labels only when the matrix is of this dataset.
  const bool ids = n == ped.nobs;
  std::vector<std::uint8_t> twinned(ix(n + 1), 0);
  if (ids)
    for (std::int64_t i = 1; i <= n; ++i) {
      const std::int32_t t = ped.imztwin[ix(i)];
      // Both ends of the link are marked, so it is enough that one twin names the other. Indices
      // outside 1..n are ignored.
      if (t != basics::missing && t >= 1 && t <= n) twinned[ix(i)] = twinned[ix(t)] = 1;
    }
  // Without matching IDs the row number stands in for the label.
  auto name = [&](std::int64_t i) {
    return formatter::aw(ids ? label(ped, static_cast<std::int32_t>(i), " ") : iw(i, 0), 25);
  };
  std::int64_t listed = 0;
  for (std::int64_t c = 2; c <= n; ++c) {
    const double f2 = kinmat[ix(pos(c, c))];
    for (std::int64_t k = 1; k < c; ++k) {
      // F1 is the other member's diagonal, so that r is the pair's
      // relationship on the correlation scale.
      const double f1 = kinmat[ix(pos(k, k))];
      // A diagonal of zero or less would spoil the ratio and the square root below, so the pair is
      // skipped.
      if (f1 <= 0.0) continue;
      const double kin = kinmat[ix(pos(c, k))];
      // The ratio is taken to F1 alone: with F1 = 1, 0.96 is listed and 0.95 is not. A value of
      // exactly 1 is listed whatever the ratio, for instance 1 / 1.25 = 0.8.
      if (!(kin == 1.0 || kin / f1 > 0.95)) continue;
      // Scaled by both diagonals: kin 1, F1 1 and F2 1.21 give 1 / 1.1 = 0.9091. F2 has not been
      // tested yet, so a value of zero or less gives 0 here.
      const double r = f2 > 0.0 ? kin / std::sqrt(f1) / std::sqrt(f2) : 0.0;
      outstream::line(iw(++listed, 5) + " " + name(c) + " " + name(k) + " " + fw(kin, 6, 4) + " " +
                      fw(f1, 6, 4) + " " + fw(f2, 6, 4) + " " + fw(r, 6, 4) + " " +
                      (twinned[ix(k)] != 0 ? "MZ" : " *"));
    }
  }
}

}  // namespace kinship_io
