#include "kinship/popgen_kinship.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <new>
#include <stdexcept>
#include <utility>

#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "numerics/inverses.hpp"
#include "numerics/symmetric_matrix.hpp"

namespace popgen_kinship {

std::vector<double> kinmat;
bool kinmat_present = false;
std::int64_t kinmat_nobs = 0;
std::int64_t kinmat_rank_limit = -1;
std::int32_t keep_kin = 0;
std::int32_t subset_size = 0;
std::int32_t subset_hash = empty_key;
std::vector<std::int32_t> subset_excluded;

std::int32_t n_matrices_hashed = 0;
std::array<std::int32_t, memo_slots + 1> matrix_hash{};
std::array<std::int32_t, memo_slots + 1> matrix_size{};
std::array<std::int32_t, memo_slots + 1> matrix_utilization{};
std::array<std::vector<std::int32_t>, memo_slots + 1> matrix_excluded;
std::array<std::string, memo_slots + 1> matrix_file;

namespace {

using basics::ix;

std::size_t slot(std::int32_t k) { return static_cast<std::size_t>(k); }

// Seconds since a clock_ms() mark, two decimals, no leading blanks.
std::string seconds_since(std::int64_t mark) {
  std::string s = formatter::fw(static_cast<double>(timelib::clock_ms() - mark) * 0.001, 0, 2);
  if (!s.empty() && s[0] == '.') s.insert(0, "0");
  return s;
}

// The first rows of a packed matrix, as the memo's progress messages show it.
void print_rows(std::int32_t n, const std::vector<double>& a) {
  symmetric_matrix::printmat(std::min<std::int32_t>(n, 10), a);
}

// Memo files are little-endian whatever the machine.
template <typename T>
T to_le(T v) {
  if constexpr (std::endian::native == std::endian::big) {
    auto bytes = std::bit_cast<std::array<unsigned char, sizeof(T)>>(v);
    std::reverse(bytes.begin(), bytes.end());
    return std::bit_cast<T>(bytes);
  }
  return v;
}

// A record is framed by its byte length (modulo 2^32: the reader knows the
// length it expects, so a record of 4 GB and more reads back as well).
std::uint32_t frame(std::uint64_t bytes) { return to_le(static_cast<std::uint32_t>(bytes)); }

bool put(std::FILE* f, const void* p, std::size_t n) { return std::fwrite(p, 1, n, f) == n; }

bool write_memo(int unit, std::int32_t order, double logdet, const std::vector<double>& ainv) {
  std::FILE* f = units::handle(unit);
  if (f == nullptr) return false;
  const std::uint32_t f1 = frame(12);
  const std::int32_t o = to_le(order);
  const double ld = to_le(logdet);
  bool ok = put(f, &f1, 4) && put(f, &o, 4) && put(f, &ld, 8) && put(f, &f1, 4);
  const std::uint64_t count = static_cast<std::uint64_t>(order) * (order + 1) / 2;
  const std::uint32_t f2 = frame(count * 8);
  ok = ok && put(f, &f2, 4);
  constexpr std::size_t chunk = 8192;
  std::array<double, chunk> buf;
  for (std::uint64_t k = 1; ok && k <= count;) {
    const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, count - k + 1));
    for (std::size_t t = 0; t < m; ++t) buf[t] = to_le(ainv[ix(static_cast<std::int64_t>(k + t))]);
    ok = put(f, buf.data(), m * 8);
    k += m;
  }
  return ok && put(f, &f2, 4);
}

template <typename T>
bool get(int unit, T& v) {
  if (units::read_bytes(unit, &v, sizeof(T)) != 0) return false;
  v = to_le(v);
  return true;
}

// Deletes the file of entry k: by its short name (and with the short name
// in the message) while the folder is the one it was made in.
void delete_entry_file(std::int32_t k, int plevel) {
  const std::string name = memo_file_name(matrix_hash[slot(k)]);
  std::error_code ec;
  const bool here = std::filesystem::absolute(name, ec).string() == matrix_file[slot(k)];
  delfile(here ? name : matrix_file[slot(k)], plevel);
  matrix_file[slot(k)].clear();
}

}  // namespace

std::int32_t excluded_key(const std::vector<std::int32_t>& excluded) {
  std::uint32_t key = static_cast<std::uint32_t>(empty_key);
  for (const std::int32_t i : excluded) key = 33u * key + static_cast<std::uint32_t>(i);
  return static_cast<std::int32_t>(key);
}

std::string memo_file_name(std::int32_t key) {
  return "kv-" + formatter::zw(static_cast<std::uint32_t>(key), 8, 8) + ".kin";
}

void clear_memo(int plevel) {
  for (std::int32_t k = 1; k <= n_matrices_hashed; ++k) {
    const std::string name = memo_file_name(matrix_hash[slot(k)]);
    if (plevel >= 2)
      outstream::line(formatter::iw(k, 0) + " " + formatter::iw(matrix_hash[slot(k)], 0) + " " +
                      text::quoted(name) + " " + formatter::iw(matrix_utilization[slot(k)], 0));
    delete_entry_file(k, plevel >= 2 ? 0 : -1);
    matrix_excluded[slot(k)].clear();
  }
  n_matrices_hashed = 0;
}

int make_kinmat(std::int64_t n, std::int64_t count, double offset, int plevel,
                std::vector<double>& values) {
  std::vector<double>().swap(values);
  bool ok = count <= max_elements;
  if (ok) {
    try {
      values.assign(static_cast<std::size_t>(std::max<std::int64_t>(count, 0) + 1), 0.0);
    } catch (const std::bad_alloc&) {
      ok = false;
    } catch (const std::length_error&) {
      ok = false;
    }
  }
  if (!ok) {
    std::vector<double>().swap(values);
    outstream::line("ERROR: Could not allocate kinship matrix of " + formatter::iw(count, 0) +
                    " elements.");
    return status::kin_alloc;
  }
  if (plevel >= 2) {
    std::string mb = formatter::fw(static_cast<double>(count) * 8.0 / 1e6, 0, 1);
    if (!mb.empty() && mb[0] == '.') mb.insert(0, "0");
    outstream::line("NOTE:  Allocated " + formatter::iw(n, 0) + "*" + formatter::iw(n, 0) +
                    " kinship matrix (" + mb + " MB)");
  }
  for (std::int64_t i = 1; i <= n; ++i) values[ix(symmetric_matrix::pos(i, i))] = 1.0 + offset;
  return status::ok;
}

void adopt_kinmat(std::int64_t n, std::vector<double>&& values, int plevel) {
  std::vector<double>().swap(kinmat);
  // The memo describes the matrix being replaced.
  clear_memo(plevel);
  subset_hash = empty_key;
  subset_size = 0;
  subset_excluded.clear();
  kinmat = std::move(values);
  kinmat_present = true;
  kinmat_nobs = n;
  kinmat_rank_limit = -1;
}

int setup_kinmat(std::int64_t n, std::int64_t count, double offset, int plevel) {
  // The old matrix goes first, so that the new one has its room.
  std::vector<double>().swap(kinmat);
  kinmat_present = false;
  kinmat_nobs = 0;
  kinmat_rank_limit = -1;
  clear_memo(plevel);
  std::vector<double> values;
  const int st = make_kinmat(n, count, offset, plevel, values);
  if (st != status::ok) return st;
  adopt_kinmat(n, std::move(values), plevel);
  return status::ok;
}

std::int32_t ismemoizedinv() {
  for (std::int32_t k = 1; k <= n_matrices_hashed; ++k)
    if (matrix_hash[slot(k)] == subset_hash) return k;
  return 0;
}

int load_kininv(double& logdet, std::vector<double>& ainv) {
  const std::int32_t k = ismemoizedinv();
  // An entry serves only the very set it was made for: another set with
  // the same key is computed afresh.
  if (k == 0 || matrix_size[slot(k)] != subset_size || matrix_excluded[slot(k)] != subset_excluded)
    return status::kin_not_memoised;
  const int unit = fileio::newlun();
  if (units::open(unit, matrix_file[slot(k)], units::Status::old_file, true) != 0) {
    outstream::line("ERROR: Unable to read kinship inverse!");
    return status::kin_memo_unreadable;
  }
  std::uint32_t f1 = 0, f1b = 0, f2 = 0, f2b = 0;
  std::int32_t order = 0;
  double ld = 0.0;
  bool ok = get(unit, f1) && get(unit, order) && get(unit, ld) && get(unit, f1b) && f1 == 12 &&
            f1b == 12;
  if (ok && order != subset_size) {
    (void)units::close(unit);
    outstream::line("ERROR: Kinship inverse size incorrect! n=" + formatter::iw(order, 0) +
                    "; Should be " + formatter::iw(subset_size, 0));
    return status::kin_memo_order;
  }
  const std::uint64_t count = static_cast<std::uint64_t>(order) * (order + 1) / 2;
  ok = ok && get(unit, f2) && f2 == static_cast<std::uint32_t>(count * 8);
  if (ok) {
    if (ainv.size() < count + 1) ainv.resize(static_cast<std::size_t>(count + 1));
    ok = units::read_bytes(unit, ainv.data() + 1, static_cast<std::size_t>(count * 8)) == 0 &&
         get(unit, f2b) && f2b == f2;
    if constexpr (std::endian::native == std::endian::big)
      for (std::uint64_t t = 1; t <= count; ++t) ainv[t] = to_le(ainv[t]);
  }
  (void)units::close(unit);
  if (!ok) {
    outstream::line("ERROR: Unable to read kinship inverse!");
    return status::kin_memo_unreadable;
  }
  logdet = ld;
  ++matrix_utilization[slot(k)];
  return status::ok;
}

int save_kininv(double logdet, const std::vector<double>& ainv) {
  if (ismemoizedinv() != 0) return status::kin_memo_known;
  // The file is created exclusively: a name already taken (a user's file,
  // another run's memo) is neither overwritten nor, later, read or deleted.
  const std::string name = memo_file_name(subset_hash);
  const int unit = fileio::newlun();
  if (units::open(unit, name, units::Status::new_file, true, true) != 0) {
    outstream::line("ERROR: Unable to write kinship inverse!");
    return status::kin_memo_unwritable;
  }
  const bool written = write_memo(unit, subset_size, logdet, ainv);
  if (units::close(unit, !written) != 0 || !written) {
    outstream::line("ERROR: Unable to write kinship inverse!");
    std::remove(name.c_str());
    return status::kin_memo_unwritable;
  }
  std::int32_t k;
  if (n_matrices_hashed < memo_slots) {
    k = ++n_matrices_hashed;
  } else {
    // The least used entry makes room (the lowest slot among equals).
    k = 1;
    for (std::int32_t s = 2; s <= memo_slots; ++s)
      if (matrix_utilization[slot(s)] < matrix_utilization[slot(k)]) k = s;
    delete_entry_file(k, 0);
  }
  matrix_hash[slot(k)] = subset_hash;
  matrix_size[slot(k)] = subset_size;
  matrix_utilization[slot(k)] = 1;
  matrix_excluded[slot(k)] = subset_excluded;
  std::error_code ec;
  matrix_file[slot(k)] = std::filesystem::absolute(name, ec).string();
  return status::ok;
}

}  // namespace popgen_kinship

int kininv(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv, double& logdet,
           int plevel, popgen_kinship::Memo memo) {
  using popgen_kinship::Memo;
  if (n <= 0) {  // the inverse of nothing
    logdet = 0.0;
    if (ainv.empty()) ainv.resize(1);
    return status::ok;
  }
  // The inverting routines do not return on values that are not numbers.
  const std::int64_t count = static_cast<std::int64_t>(n) * (n + 1) / 2;
  for (std::int64_t t = 1; t <= count; ++t)
    if (!std::isfinite(a[static_cast<std::size_t>(t)])) {
      outstream::line("ERROR:  Kinship matrix holds values that are not finite numbers.");
      return status::kin_geninv_failed;
    }
  const bool memoised = memo == Memo::use && n >= popgen_kinship::memo_min_order;
  std::int64_t mark = timelib::clock_ms();
  if (memoised) {
    if (popgen_kinship::load_kininv(logdet, ainv) == status::ok) {
      if (plevel >= 1) {
        outstream::line("Read existing inverse matrix in " + popgen_kinship::seconds_since(mark) +
                        " s.");
        popgen_kinship::print_rows(n, ainv);
      }
      return status::ok;
    }
  }
  const std::string order = formatter::iw(n, 0) + " x " + formatter::iw(n, 0);
  if (plevel >= 2) {
    outstream::line("Inverting " + order + " matrix...");
    popgen_kinship::print_rows(n, a);
  }
  int ifault = 0;
  inverses::syminv(a, n, ainv, logdet, ifault, popgen_kinship::pivot_tolerance);
  if (ifault == inverses::fault_interrupted) return status::interrupted;
  int result = status::ok;
  if (ifault == 0) {
    if (plevel >= 1) {
      outstream::line("Inverted " + order + " kinship matrix in " +
                      popgen_kinship::seconds_since(mark) + " s.");
      popgen_kinship::print_rows(n, ainv);
    }
  } else {
    if (plevel >= 1) {
      outstream::line("NOTE:  Problem inverting kinship matrix, n=" + formatter::iw(n, 0));
      popgen_kinship::print_rows(n, a);
      outstream::line("Utilizing generalized inverse kinship matrix.");
    }
    mark = timelib::clock_ms();
    std::int32_t rank = 0;
    int ifail = 0;
    inverses::geninv(a, n, ainv, logdet, rank, ifail);
    if (ifail == inverses::fault_interrupted) return status::interrupted;
    if (plevel >= 1) {
      outstream::line("Pseudo-inverse " + order + " kinship matrix of rank " +
                      formatter::iw(rank, 0) + " calculated in " +
                      popgen_kinship::seconds_since(mark) + " s.");
      popgen_kinship::print_rows(n, ainv);
    }
    if (ifail != 0) {
      outstream::line("ERROR:  Moore-Penrose inverse of kinship matrix calculation ifail=" +
                      formatter::iw(ifail, 0));
      result = status::kin_geninv_failed;
    }
  }
  // A failed pseudo-inverse is not remembered: the next call tries again.
  if (memoised && result == status::ok) (void)popgen_kinship::save_kininv(logdet, ainv);
  return result;
}
