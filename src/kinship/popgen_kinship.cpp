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
#include "foundations/parallel.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "kinship/packed_products.hpp"
#include "numerics/inverses.hpp"
#include "numerics/symmetric_matrix.hpp"

namespace popgen_kinship {

std::vector<double> kinmat;
bool kinmat_present = false;
std::int64_t kinmat_nobs = 0;
std::int64_t kinmat_rank_limit = -1;
std::int64_t kinmat_ridged_rank = -1;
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
  // The reference inverse is of the same matrix.
  clear_reference();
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
  kinmat_ridged_rank = -1;
}

int setup_kinmat(std::int64_t n, std::int64_t count, double offset, int plevel) {
  // The old matrix goes first, so that the new one has its room.
  std::vector<double>().swap(kinmat);
  kinmat_present = false;
  kinmat_nobs = 0;
  kinmat_rank_limit = -1;
  kinmat_ridged_rank = -1;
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

int save_kininv(double logdet, const std::vector<double>& ainv, int plevel) {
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
    delete_entry_file(k, plevel - 2);
  }
  matrix_hash[slot(k)] = subset_hash;
  matrix_size[slot(k)] = subset_size;
  matrix_utilization[slot(k)] = 1;
  matrix_excluded[slot(k)] = subset_excluded;
  std::error_code ec;
  matrix_file[slot(k)] = std::filesystem::absolute(name, ec).string();
  return status::ok;
}


// --- the update road ------------------------------------------------------

namespace {

// The reference: the set last made afresh or inverted directly (members by
// store number, [1..nr]), grown by the members of the sets served since,
// and its inverse.
struct Reference {
  std::vector<std::int32_t> members;
  std::vector<double> inverse;
  double logdet = 0.0;
  std::vector<char> refused;  // [store number] members that may not join it
  // A reference made afresh failed (a border not clear of singular): none
  // is tried afresh again until a direct inversion gives one.
  bool fresh_failed = false;
};
Reference reference;

// The work room of update_inverse, kept from marker to marker.
struct Update_room {
  std::vector<std::int64_t> p_ref, p_set;  // [j] places in R and in T of the j-th member of both
  std::vector<std::int64_t> u_ref, v_set;  // places in R of U, in T of V
  std::vector<double> g, z, x, c, y, s, q, minv, pv, vv, probe, back, check;
  std::vector<double> partial;
  std::vector<std::int32_t> members;  // of the set asked for
  std::vector<double> grow_k, grow_y, grown;
  std::vector<std::int32_t> added;  // members of the set new to the reference
};
Update_room room;

std::int64_t kinship_size(std::int64_t n) { return n * (n + 1) / 2; }

typedef double v4 __attribute__((vector_size(32), aligned(8), may_alias));

// acc[j] += f * x[j] for j < len.
__attribute__((target_clones("fma", "default")))
void add_scaled(double* __restrict acc, const double* __restrict x, double f, std::int64_t len) {
  for (std::int64_t j = 0; j < len; ++j) acc[j] += f * x[j];
}

// row[j] += sum over a < k of f[a] z[a stride + j], for j < len: the sum
// of each element held in a register over the k rows of z.
__attribute__((target_clones("fma", "default")))
void add_products(double* __restrict row, const double* __restrict f, const double* __restrict z,
                  std::size_t stride, std::size_t k, std::int64_t len) {
  std::int64_t j = 0;
  for (; j + 8 <= len; j += 8) {
    v4 a0, a1;
    std::memcpy(&a0, row + j, sizeof a0);
    std::memcpy(&a1, row + j + 4, sizeof a1);
    for (std::size_t a = 0; a < k; ++a) {
      const double* za = z + a * stride + j;
      v4 z0, z1;
      std::memcpy(&z0, za, sizeof z0);
      std::memcpy(&z1, za + 4, sizeof z1);
      const v4 fa = {f[a], f[a], f[a], f[a]};
      a0 += fa * z0;
      a1 += fa * z1;
    }
    std::memcpy(row + j, &a0, sizeof a0);
    std::memcpy(row + j + 4, &a1, sizeof a1);
  }
  for (; j < len; ++j) {
    double v = row[j];
    for (std::size_t a = 0; a < k; ++a) v += f[a] * z[a * stride + static_cast<std::size_t>(j)];
    row[j] = v;
  }
}

// out (rows x cols, by rows) := the elements (rows[i], cols[j]) of the
// packed symmetric m.
void gather(const std::vector<double>& m, const std::vector<std::int64_t>& rows,
            const std::vector<std::int64_t>& cols, std::vector<double>& out) {
  const std::size_t nc = cols.size();
  out.assign(rows.size() * nc, 0.0);
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < nc; ++j) {
      const std::int64_t a = rows[i], b = cols[j];
      out[i * nc + j] = m[ix(a >= b ? symmetric_matrix::pos(a, b) : symmetric_matrix::pos(b, a))];
    }
}

// Cholesky factor of the k x k symmetric g (by rows, lower half read) in
// place; false when a pivot is not above floor or has lost all but 1e-8 of
// its diagonal element (the block is then too ill conditioned to trust).
// logdet += the log-determinant.
bool cholesky(std::vector<double>& g, std::size_t k, double floor, double& logdet) {
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      const double given = g[i * k + j];
      double s = given;
      for (std::size_t t = 0; t < j; ++t) s -= g[i * k + t] * g[j * k + t];
      if (i == j) {
        if (!(s > floor) || !(s > 1e-8 * std::fabs(given))) return false;
        logdet += std::log(s);
        g[i * k + i] = std::sqrt(s);
      } else {
        g[i * k + j] = s / g[j * k + j];
      }
    }
  }
  return true;
}

// Solves l w = rhs in place for each of the cols columns of rhs (k x cols,
// by rows), l the lower factor of cholesky.
void forward(const std::vector<double>& l, std::size_t k, std::vector<double>& rhs, std::size_t cols) {
  for (std::size_t a = 0; a < k; ++a) {
    double* ra = rhs.data() + a * cols;
    for (std::size_t t = 0; t < a; ++t) add_scaled(ra, rhs.data() + t * cols, -l[a * k + t], static_cast<std::int64_t>(cols));
    const double d = 1.0 / l[a * k + a];
    for (std::size_t j = 0; j < cols; ++j) ra[j] *= d;
  }
}

// The two probes of the check for members[1..n] into room.probe (2 x n):
// the ones, and signs that follow the members.  An inverse made by updates
// stands only when a times it maps them back to themselves to 1e-9: one
// that rounding has spoilt is inverted directly instead.
void make_probes(std::int64_t n, const std::vector<std::int32_t>& members) {
  const auto nz = static_cast<std::size_t>(n);
  room.probe.assign(2 * nz, 1.0);
  for (std::size_t i = 0; i < nz; ++i)
    room.probe[nz + i] = (static_cast<std::uint32_t>(members[i + 1]) * 2654435761u) >> 31 != 0 ? 1.0 : -1.0;
}

// Whether a times back (the inverse times the probes) gives the probes back.
bool probes_back(const std::vector<double>& a, std::int64_t n, const std::vector<double>& back) {
  Update_room& r = room;
  packed_products::multiply(a, n, back, 2, r.check, r.partial);
  double worst = 0.0;
  for (std::size_t e = 0; e < r.probe.size(); ++e) worst = std::max(worst, std::fabs(r.check[e] - r.probe[e]));
  return worst <= 1e-9;
}

// Sums the pieces' parts (pieces x size) of room.partial into out (size).
void add_parts(std::size_t pieces, std::size_t size, std::vector<double>& out) {
  out.assign(size, 0.0);
  for (std::size_t q = 0; q < pieces; ++q) {
    const double* part = room.partial.data() + q * size;
    for (std::size_t e = 0; e < size; ++e) out[e] += part[e];
  }
}

}  // namespace

Update update_inverse(const std::vector<std::int32_t>& ref, const std::vector<double>& b,
                      const std::vector<std::int32_t>& members, const std::vector<double>& a, std::int32_t most,
                      std::vector<double>& ainv, double& logdet_change) {
  logdet_change = 0.0;
  const auto nr = static_cast<std::int64_t>(ref.size()) - 1;
  const auto n = static_cast<std::int64_t>(members.size()) - 1;
  if (nr < 0 || n < 1) return Update::too_far;
  Update_room& r = room;
  r.p_ref.clear(), r.p_set.clear(), r.u_ref.clear(), r.v_set.clear();
  for (std::int64_t i = 1, j = 1; i <= nr || j <= n;) {
    if (j > n || (i <= nr && ref[ix(i)] < members[ix(j)])) {
      r.u_ref.push_back(i++);
    } else if (i > nr || members[ix(j)] < ref[ix(i)]) {
      r.v_set.push_back(j++);
    } else {
      r.p_ref.push_back(i++), r.p_set.push_back(j++);
    }
    if (static_cast<std::int64_t>(r.u_ref.size() + r.v_set.size()) > most) return Update::too_far;
  }
  const auto p = static_cast<std::int64_t>(r.p_ref.size());
  const std::size_t u = r.u_ref.size(), v = r.v_set.size();
  const auto pz = static_cast<std::size_t>(p);
  // The largest element, that of the diagonal in a positive definite matrix.
  double big = 0.0;
  for (std::int64_t t = 1; t <= n; ++t) big = std::max(big, std::fabs(a[ix(symmetric_matrix::pos(t, t))]));
  // B_UU, factored; z := its factor's inverse times B_UP.
  r.g.assign(u * u, 0.0);
  for (std::size_t i = 0; i < u; ++i)
    for (std::size_t j = 0; j <= i; ++j) r.g[i * u + j] = b[ix(symmetric_matrix::pos(r.u_ref[i], r.u_ref[j]))];
  if (!cholesky(r.g, u, 0.0, logdet_change)) return Update::unsound;
  gather(b, r.u_ref, r.p_ref, r.z);
  forward(r.g, u, r.z, pz);
  // inv(K_PP) = B_PP - z'z, by rows in P order: into ainv itself when T is
  // P, else aside.
  std::vector<double>& x = v == 0 ? ainv : r.x;
  x.resize(ix(p * (p + 1) / 2 + 1));
  x[0] = 0.0;
  // Each row, while at hand, is multiplied by what the next step needs of
  // inv(K_PP): the probes of the check when it is the inverse itself, else
  // c := K_VP (v x p) when the border is narrow (y := c inv(K_PP)).
  make_probes(n, members);
  if (v > 0) gather(a, r.v_set, r.p_set, r.c);
  const bool fused = v <= 4;
  const std::vector<double>& times = v == 0 ? r.probe : r.c;
  const std::size_t k_times = v == 0 ? 2 : v;
  const std::size_t pieces = packed_products::pieces_for(p, 2 * packed_products::sum_pieces);
  std::vector<std::int64_t> cuts;
  packed_products::row_pieces(p, pieces, cuts);
  const std::size_t part = k_times * pz;
  if (fused) r.partial.assign(pieces * part, 0.0);
  // The pieces left at a ctrl-C are not made: the update is abandoned.
  parallel::for_ranges(pieces, 1, [&](std::size_t first, std::size_t last) {
    std::vector<double> f(u);
    for (std::size_t piece = first; piece < last && interrupt::irupt == 0; ++piece)
      for (std::int64_t i = cuts[piece]; i < cuts[piece + 1]; ++i) {
        double* row = x.data() + 1 + i * (i + 1) / 2;
        const double* brow = b.data() + symmetric_matrix::pos(r.p_ref[ix(i)], 0);
        for (std::int64_t j = 0; j <= i; ++j) row[j] = brow[r.p_ref[ix(j)]];
        for (std::size_t k = 0; k < u; ++k) f[k] = -r.z[k * pz + ix(i)];
        add_products(row, f.data(), r.z.data(), pz, u, i + 1);
        if (fused)
          packed_products::add_rows(x.data() + 1, p, i, i + 1, times.data(), k_times, r.partial.data() + piece * part);
      }
  });
  if (interrupt::irupt > 0) return Update::interrupted;
  if (v == 0) {
    add_parts(pieces, part, r.back);
    return probes_back(a, n, r.back) ? Update::done : Update::unsound;
  }
  if (v > 0) {
    // y := c inv(K_PP), s := K_VV - y c', factored; q := its factor's
    // inverse times y.
    if (fused)
      add_parts(pieces, part, r.y);
    else
      packed_products::multiply(x, p, r.c, v, r.y, r.partial);
    r.s.assign(v * v, 0.0);
    for (std::size_t l = 0; l < v; ++l)
      for (std::size_t m = 0; m <= l; ++m) {
        double d = 0.0;
        for (std::size_t j = 0; j < pz; ++j) d += r.c[l * pz + j] * r.y[m * pz + j];
        r.s[l * v + m] = a[ix(symmetric_matrix::pos(r.v_set[l], r.v_set[m]))] - d;
      }
    // The direct inversion calls a pivot of at most 1e-10 of the largest
    // element zero: these must stand well clear of that.
    if (!cholesky(r.s, v, 1e-8 * big, logdet_change)) return Update::unsound;
    r.q = r.y;
    forward(r.s, v, r.q, pz);
    // minv := the factor's inverse (lower); the border of the inverse:
    // -y' s^-1 = -q' minv (p x v) and s^-1 = minv' minv.
    r.minv.assign(v * v, 0.0);
    for (std::size_t l = 0; l < v; ++l) {
      r.minv[l * v + l] = 1.0 / r.s[l * v + l];
      for (std::size_t m = l + 1; m < v; ++m) {
        double d = 0.0;
        for (std::size_t t = l; t < m; ++t) d += r.s[m * v + t] * r.minv[t * v + l];
        r.minv[m * v + l] = -d / r.s[m * v + m];
      }
    }
    r.pv.assign(pz * v, 0.0);
    for (std::size_t j = 0; j < pz; ++j)
      for (std::size_t l = 0; l < v; ++l) {
        double d = 0.0;
        for (std::size_t m = l; m < v; ++m) d += r.q[m * pz + j] * r.minv[m * v + l];
        r.pv[j * v + l] = -d;
      }
    r.vv.assign(v * v, 0.0);
    for (std::size_t l = 0; l < v; ++l)
      for (std::size_t m = 0; m <= l; ++m) {
        double d = 0.0;
        for (std::size_t t = l; t < v; ++t) d += r.minv[t * v + l] * r.minv[t * v + m];
        r.vv[l * v + m] = d;
      }
    // Laid out in T's order: inv(K_PP) + q'q, the border, s^-1.
    ainv.resize(ix(n * (n + 1) / 2 + 1));
    ainv[0] = 0.0;
    std::vector<std::int64_t> row_cuts;
    const std::size_t all = packed_products::pieces_for(n, 2 * packed_products::sum_pieces);
    packed_products::row_pieces(n, all, row_cuts);
    // The place in P (>= 0) or in V (< 0, -1 - place) of each member of T.
    std::vector<std::int64_t> kind(ix(n), 0);
    for (std::size_t j = 0; j < pz; ++j) kind[ix(r.p_set[j] - 1)] = static_cast<std::int64_t>(j);
    for (std::size_t l = 0; l < v; ++l) kind[ix(r.v_set[l] - 1)] = -1 - static_cast<std::int64_t>(l);
    const std::size_t probe_part = 2 * static_cast<std::size_t>(n);
    r.partial.assign(all * probe_part, 0.0);
    parallel::for_ranges(all, 1, [&](std::size_t first, std::size_t last) {
      std::vector<double> tmp(pz), f(v);
      for (std::size_t piece = first; piece < last && interrupt::irupt == 0; ++piece)
        for (std::int64_t t = row_cuts[piece]; t < row_cuts[piece + 1]; ++t) {
          double* out = ainv.data() + 1 + t * (t + 1) / 2;  // row t + 1, 0-based columns
          const std::int64_t kt = kind[ix(t)];
          if (kt >= 0) {
            const std::int64_t i = kt;
            const double* xrow = x.data() + 1 + i * (i + 1) / 2;
            std::copy(xrow, xrow + i + 1, tmp.begin());
            for (std::size_t l = 0; l < v; ++l) f[l] = r.q[l * pz + ix(i)];
            add_products(tmp.data(), f.data(), r.q.data(), pz, v, i + 1);
            for (std::int64_t j = 0; j <= i; ++j) out[r.p_set[ix(j)] - 1] = tmp[ix(j)];
            for (std::size_t l = 0; l < v && r.v_set[l] - 1 < t; ++l) out[r.v_set[l] - 1] = r.pv[ix(i) * v + l];
          } else {
            const auto l = static_cast<std::size_t>(-1 - kt);
            for (std::size_t j = 0; j < pz && r.p_set[j] - 1 < t; ++j) out[r.p_set[j] - 1] = r.pv[j * v + l];
            for (std::size_t m = 0; m <= l; ++m) out[r.v_set[m] - 1] = r.vv[l * v + m];
          }
          packed_products::add_rows(ainv.data() + 1, n, t, t + 1, r.probe.data(), 2,
                                    r.partial.data() + piece * probe_part);
        }
    });
    if (interrupt::irupt > 0) return Update::interrupted;
    add_parts(all, probe_part, r.back);
  }
  return probes_back(a, n, r.back) ? Update::done : Update::unsound;
}

void clear_reference() {
  reference = Reference{};
  room = Update_room{};
}

namespace {

// The members of the last extraction ([1..], by store number) into out;
// false when the extraction is not of the store's order.
bool extracted_members(std::int32_t n, std::vector<std::int32_t>& out) {
  const std::int64_t order = kinmat_nobs;
  if (subset_size != n || order - static_cast<std::int64_t>(subset_excluded.size()) != n) return false;
  out.assign(1, 0);
  std::size_t e = 0;
  for (std::int64_t i = 1; i <= order; ++i) {
    if (e < subset_excluded.size() && subset_excluded[e] == i) {
      ++e;
      continue;
    }
    out.push_back(static_cast<std::int32_t>(i));
  }
  return static_cast<std::int64_t>(out.size()) - 1 == n;
}

// Adds store member d to the reference by bordering its inverse, unless
// d's Schur complement is within 1e-6 of its diagonal element of zero (the
// reference would then be near singular), when d is marked not to be tried
// again with this reference.
bool grow_reference(std::int32_t d) {
  if (ix(d) < reference.refused.size() && reference.refused[ix(d)] != 0) return false;
  const auto nr = static_cast<std::int64_t>(reference.members.size()) - 1;
  const auto nz = static_cast<std::size_t>(nr);
  const auto at = [](std::int64_t i, std::int64_t j) {
    return kinmat[ix(i >= j ? symmetric_matrix::pos(i, j) : symmetric_matrix::pos(j, i))];
  };
  std::vector<double>& k = room.grow_k;
  k.resize(nz);
  for (std::size_t j = 0; j < nz; ++j) k[j] = at(reference.members[j + 1], d);
  packed_products::multiply(reference.inverse, nr, k, 1, room.grow_y, room.partial);
  const std::vector<double>& y = room.grow_y;
  const double kdd = at(d, d);
  double sk = kdd;
  for (std::size_t j = 0; j < nz; ++j) sk -= k[j] * y[j];
  if (!(sk > 1e-6 * std::fabs(kdd))) {
    if (reference.refused.size() <= ix(d)) reference.refused.resize(ix(kinmat_nobs + 1), 0);
    reference.refused[ix(d)] = 1;
    return false;
  }
  // d's place q (0-based) in the grown order; the grown inverse row by row.
  const auto q = static_cast<std::int64_t>(
      std::lower_bound(reference.members.begin() + 1, reference.members.end(), d) - reference.members.begin() - 1);
  const std::int64_t m = nr + 1;
  std::vector<double>& grown = room.grown;
  grown.resize(ix(kinship_size(m) + 1));
  grown[0] = 0.0;
  const double inv = 1.0 / sk;
  const std::vector<double>& b = reference.inverse;
  const std::size_t pieces = packed_products::pieces_for(m, 4 * packed_products::sum_pieces);
  std::vector<std::int64_t> cuts;
  packed_products::row_pieces(m, pieces, cuts);
  parallel::for_ranges(pieces, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t piece = first; piece < last; ++piece)
      for (std::int64_t r = cuts[piece]; r < cuts[piece + 1]; ++r) {
        double* out = grown.data() + 1 + r * (r + 1) / 2;
        if (r == q) {
          for (std::int64_t j = 0; j < q; ++j) out[j] = -y[ix(j)] * inv;
          out[q] = inv;
          continue;
        }
        const std::int64_t i = r < q ? r : r - 1;  // the old row
        const double* brow = b.data() + 1 + i * (i + 1) / 2;
        const double yi = y[ix(i)] * inv;
        const std::int64_t before = std::min(q, i + 1);  // old columns left of d
        for (std::int64_t j = 0; j < before; ++j) out[j] = brow[j] + yi * y[ix(j)];
        if (r > q) {
          out[q] = -yi;
          for (std::int64_t j = q; j <= i; ++j) out[j + 1] = brow[j] + yi * y[ix(j)];
        }
      }
  });
  reference.inverse.swap(grown);
  reference.members.insert(reference.members.begin() + 1 + q, d);
  reference.logdet += std::log(sk);
  return true;
}

// Whether at least nine in ten elements below the diagonal of the packed
// a (order n) are zeros.
bool mostly_zeros(const std::vector<double>& a, std::int32_t n) {
  std::int64_t zeros = 0;
  for (std::int64_t i = 2, at = 2; i <= n; ++i, ++at)
    for (std::int64_t j = 1; j < i; ++j, ++at) zeros += a[ix(at)] == 0.0;
  const std::int64_t below = std::int64_t{n} * (n - 1) / 2;
  return zeros * 10 >= below * 9;
}

// How a fresh reference ended.
enum class Fresh { made, failed, interrupted };

// Makes the reference afresh for the last extraction (its members set, its
// matrix a of order n) by bordering in block after block of members:
// failed (no reference) when a border is not clear of singular or a step
// does not map the probes back.
Fresh fresh_reference(const std::vector<std::int32_t>& set, const std::vector<double>& a, std::int32_t n) {
  // Bordered a block of members at a time: the first k members' matrix is
  // the first k rows of a.
  constexpr std::int32_t block = 64;
  reference = Reference{};
  reference.members.assign(1, 0);
  reference.inverse.assign(1, 0.0);
  std::vector<std::int32_t> next(1, 0);
  for (std::int32_t k = 0; k < n;) {
    if (interrupt::irupt > 0) {
      reference = Reference{};
      return Fresh::interrupted;
    }
    const std::int32_t upto = std::min(n, k + block);
    next.insert(next.end(), set.begin() + 1 + k, set.begin() + 1 + upto);
    double change = 0.0;
    const Update step = update_inverse(reference.members, reference.inverse, next, a, block, room.grown, change);
    if (step != Update::done) {
      reference = Reference{};
      return step == Update::interrupted ? Fresh::interrupted : Fresh::failed;
    }
    reference.inverse.swap(room.grown);
    reference.members = next;
    reference.logdet += change;
    k = upto;
  }
  return Fresh::made;
}

// The inverse of the last extraction (order n, matrix a) by the update
// road: from the reference when it is of this very set (`read`), updated
// from it when near, else from a reference made afresh for this set.
// status::ok when served, status::interrupted, or kin_not_memoised when the
// caller is to invert the matrix itself (a border not clear of singular).
int serve_by_update(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv, double& logdet,
                    bool& read) {
  read = false;
  if (n < update_min_order) return status::kin_not_memoised;
  std::vector<std::int32_t>& set = room.members;
  if (!extracted_members(n, set)) return status::kin_not_memoised;
  read = reference.members == set;
  double change = 0.0;
  if (!read && reference.members.size() >= 2) {
    // The members new to the reference join it first (a member whose
    // border is not clear of singular stays out), so that this set and the
    // ones to come differ from it by the members they lack.
    std::vector<std::int32_t>& added = room.added;
    added.clear();
    std::size_t i = 1;
    for (std::size_t j = 1; j < set.size(); ++j) {
      while (i < reference.members.size() && reference.members[i] < set[j]) ++i;
      if (i < reference.members.size() && reference.members[i] == set[j]) continue;
      added.push_back(set[j]);
    }
    // Each member bordered in is a pass over the whole inverse: a ctrl-C
    // between them leaves the reference sound, and this set unserved.
    if (static_cast<std::int64_t>(added.size()) <= n / 4)
      for (const std::int32_t d : added) {
        if (interrupt::irupt > 0) return status::interrupted;
        (void)grow_reference(d);
      }
    const Update near = update_inverse(reference.members, reference.inverse, set, a, n / 4, ainv, change);
    if (near == Update::done) {
      logdet = reference.logdet + change;
      return status::ok;
    }
    if (near == Update::interrupted) return status::interrupted;
  }
  if (!read) {
    // Too far from the reference, or none: a new one, of this very set;
    // made directly when the matrix is mostly zeros (a pedigree matrix of
    // many small families), whose elimination skips them, as bordering in
    // member after member cannot.
    if (reference.fresh_failed || mostly_zeros(a, n)) return status::kin_not_memoised;
    const Fresh made = fresh_reference(set, a, n);
    if (made == Fresh::interrupted) return status::interrupted;
    if (made == Fresh::failed) {
      reference.fresh_failed = true;
      return status::kin_not_memoised;
    }
  }
  ainv.resize(reference.inverse.size());
  std::copy(reference.inverse.begin(), reference.inverse.end(), ainv.begin());
  logdet = reference.logdet;
  return status::ok;
}

// Makes the inverse just made directly of the last extraction (order n)
// the reference.
void adopt_reference(std::int32_t n, const std::vector<double>& ainv, double logdet) {
  if (n < update_min_order) return;
  if (!extracted_members(n, reference.members)) {
    reference = Reference{};
    return;
  }
  reference.inverse.assign(ainv.begin(), ainv.begin() + static_cast<std::ptrdiff_t>(kinship_size(n) + 1));
  reference.logdet = logdet;
  reference.refused.clear();
  reference.fresh_failed = false;
}

}  // namespace

}  // namespace popgen_kinship

int kininv(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv, double& logdet,
           int plevel, popgen_kinship::Memo memo) {
  using popgen_kinship::Memo;
  if (n <= 0) {  // the inverse of nothing
    logdet = 0.0;
    if (ainv.empty()) ainv.resize(1);
    return status::ok;
  }
  const bool memoised = memo == Memo::use && n >= popgen_kinship::memo_min_order;
  std::int64_t mark = timelib::clock_ms();
  const std::string order = formatter::iw(n, 0) + " x " + formatter::iw(n, 0);
  if (memoised) {
    bool read = false;
    const int served = popgen_kinship::serve_by_update(a, n, ainv, logdet, read);
    if (served == status::interrupted) return status::interrupted;
    if (served == status::ok) {
      if (read) {
        if (plevel >= 1) outstream::line("Read existing inverse matrix in " + popgen_kinship::seconds_since(mark) + " s.");
      } else {
        if (plevel >= 2) {
          outstream::line("Inverting " + order + " matrix...");
          popgen_kinship::print_rows(n, a);
        }
        if (plevel >= 1)
          outstream::line("Inverted " + order + " kinship matrix in " + popgen_kinship::seconds_since(mark) + " s.");
      }
      if (plevel >= 1) popgen_kinship::print_rows(n, ainv);
      return status::ok;
    }
  }
  // The inverting routines do not return on values that are not numbers
  // (nor does the update road serve such a matrix: its checks fail).
  const std::int64_t count = static_cast<std::int64_t>(n) * (n + 1) / 2;
  for (std::int64_t t = 1; t <= count; ++t)
    if (!std::isfinite(a[static_cast<std::size_t>(t)])) {
      outstream::line("ERROR:  Kinship matrix holds values that are not finite numbers.");
      return status::kin_geninv_failed;
    }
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
  if (plevel >= 2) {
    outstream::line("Inverting " + order + " matrix...");
    popgen_kinship::print_rows(n, a);
  }
  int ifault = 0;
  inverses::syminv(a, n, ainv, logdet, ifault, popgen_kinship::pivot_tolerance);
  if (ifault == inverses::fault_interrupted) return status::interrupted;
  int result = status::ok;
  if (ifault == 0) {
    if (memoised) popgen_kinship::adopt_reference(n, ainv, logdet);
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
  if (memoised && result == status::ok) (void)popgen_kinship::save_kininv(logdet, ainv, plevel);
  return result;
}
