/*
 * Computes products, quadratic forms, a Cholesky factor, listings and a digest from packed
 * symmetric matrices. Most products walk the triangle with one running counter k, so row i must
 * consume exactly i elements, the diagonal last; skipping one would shift everything after it.
 * Matrix-vector products go through apply, which does no sizing: its callers first give the output
 * n + 1 slots, and those with several columns pass pointers shifted by whole columns. Factoring,
 * ridge scaling and printing address elements through pos instead. The only outside state that
 * steers a calculation is the interrupt flag read by chol.
 */
#include "numerics/symmetric_matrix.hpp"

#include <bit>
#include <cmath>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/free_reader.hpp"
#include "foundations/outstream.hpp"
#include "foundations/timelib.hpp"

namespace symmetric_matrix {

namespace {

using basics::ix;

// Makes index last valid, counting the unused slot 0: last = 3 needs size 4. It never shrinks or
// clears, so a reused vector keeps its old values and callers must overwrite or zero what they
// return.
void ensure(std::vector<double>& v, std::int64_t last) {
  if (static_cast<std::int64_t>(v.size()) < last + 1) v.resize(ix(last + 1), 0.0);
}

// y(1..n) = A x(off + 1 .. off + n), reading the triangle row by row.
void apply(std::int32_t n, const double* x, const std::vector<double>& a, double* y) {
  // Cleared up front because later rows add into earlier elements of y. For the same reason y must
  // not share storage with x, which would be wiped here.
  for (std::int32_t i = 1; i <= n; ++i) y[i] = 0.0;
  std::int64_t k = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    double si = 0.0;
    const double xi = x[i];
    for (std::int32_t j = 1; j < i; ++j) {
      const double aij = a[ix(++k)];
      si += aij * x[j];
      // The stored (i, j) also acts as (j, i), so one pass covers both halves. With {_, 4, 2, 5}
      // and x = (1, 1), row 1 leaves y(1) = 4; row 2 raises it to 6 and sets y(2) = 2 + 5 = 7.
      y[j] += aij * xi;
    }
    y[i] += si + a[ix(++k)] * xi;
  }
}

}  // namespace

void postmult(std::int32_t n, const std::vector<double>& x, const std::vector<double>& a,
              std::vector<double>& y) {
  if (n < 1) return;
  ensure(y, n);
  apply(n, x.data(), a, y.data());
}

void postmultm(std::int32_t n, std::int32_t m, const std::vector<double>& x,
               const std::vector<double>& a, std::vector<double>& y) {
  if (n < 1 || m < 1) return;
  // Widened before multiplying, since n * m can pass 32 bits.
  ensure(y, static_cast<std::int64_t>(n) * m);
  for (std::int32_t c = 1; c <= m; ++c) {
    // Shifts the base so that index 1 in apply is the column's first element: n = 3, c = 2 gives
    // off = 3 and slot 4. Slot 0 of the shifted pointer belongs to the column before and is not
    // touched.
    const std::int64_t off = static_cast<std::int64_t>(c - 1) * n;
    apply(n, x.data() + off, a, y.data() + off);
  }
}

void quadmult(std::int32_t mode, std::int32_t n, const std::vector<double>& x,
              const std::vector<double>& a, double& s) {
  s = 0.0;
  std::int64_t k = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const double xi = x[ix(i)];
    double off = 0.0;
    if (mode == 1) {
      for (std::int32_t j = 1; j < i; ++j) off += a[ix(++k)] * x[ix(j)];
      // Doubling stands in for the unstored upper half; the diagonal counts once. For {_, 4, 2, 5}
      // and x = (1, 1) the rows add 4 and 2 * 2 + 5 = 9, together 13.
      s += xi * (2.0 * off + a[ix(++k)] * xi);
    } else {
      // The sum of the elements of A x: each off-diagonal element meets
      // both x(i) and x(j).
      for (std::int32_t j = 1; j < i; ++j) off += a[ix(++k)] * (x[ix(j)] + xi);
      s += off + a[ix(++k)] * xi;
    }
  }
}

void quadform(std::int32_t n, const std::vector<double>& x, const std::vector<double>& mu,
              const std::vector<double>& a, double& s) {
  // (x - mu)'A (x - mu) formed on the fly, without a difference vector.
  s = 0.0;
  std::int64_t k = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const double di = x[ix(i)] - mu[ix(i)];
    double off = 0.0;
    // Differences for earlier columns are recomputed in each row, the price of leaving x and mu
    // unchanged.
    for (std::int32_t j = 1; j < i; ++j) off += a[ix(++k)] * (x[ix(j)] - mu[ix(j)]);
    s += di * (2.0 * off + a[ix(++k)] * di);
  }
}

void quadxy(std::int32_t n, const std::vector<double>& x, const std::vector<double>& a,
            const std::vector<double>& y, double& s) {
  s = 0.0;
  std::int64_t k = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    double t = 0.0;
    for (std::int32_t j = 1; j < i; ++j) {
      const double aij = a[ix(++k)];
      // With x and y distinct the two mirrored terms differ, so both are formed rather than one
      // doubled.
      t += aij * (y[ix(i)] * x[ix(j)] + y[ix(j)] * x[ix(i)]);
    }
    s += t + a[ix(++k)] * y[ix(i)] * x[ix(i)];
  }
}

void quadxymv(std::int32_t n, std::int32_t m, const std::vector<double>& x,
              const std::vector<double>& a, const std::vector<double>& y, std::vector<double>& z) {
  if (m < 1) return;
  ensure(z, m);
  // A y is formed once and shared by all m columns, leaving one dot product per column. With n = 0
  // it stays zero and z becomes 0.
  std::vector<double> ay(ix(n + 1), 0.0);
  if (n >= 1) apply(n, y.data(), a, ay.data());
  for (std::int32_t c = 1; c <= m; ++c) {
    const std::int64_t off = static_cast<std::int64_t>(c - 1) * n;
    double t = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) t += x[ix(off + i)] * ay[ix(i)];
    z[ix(c)] = t;
  }
}

void quadxy1(std::int32_t n, std::int32_t m, const std::vector<double>& a,
             const std::vector<double>& y, std::vector<double>& z) {
  if (m < 1) return;
  ensure(z, m);
  // 1'A Y = (A 1)'Y: the row sums of A once, then one pass per column.
  std::vector<double> rs(ix(n + 1), 0.0);
  std::int64_t k = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j < i; ++j) {
      const double aij = a[ix(++k)];
      rs[ix(i)] += aij;
      // The mirrored element belongs to row j as well; {_, 4, 2, 5} gives row sums 6 and 7.
      rs[ix(j)] += aij;
    }
    rs[ix(i)] += a[ix(++k)];
  }
  for (std::int32_t c = 1; c <= m; ++c) {
    const std::int64_t off = static_cast<std::int64_t>(c - 1) * n;
    double t = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) t += rs[ix(i)] * y[ix(off + i)];
    z[ix(c)] = t;
  }
}

void quadxym(std::int32_t n, std::int32_t mx, std::int32_t my, const std::vector<double>& x,
             const std::vector<double>& a, const std::vector<double>& y, std::vector<double>& z) {
  if (mx < 1 || my < 1) return;
  ensure(z, static_cast<std::int64_t>(mx) * my);
  for (std::int64_t k = 1; k <= static_cast<std::int64_t>(mx) * my; ++k) z[ix(k)] = 0.0;
  std::vector<double> w(ix(n + 1), 0.0);
  for (std::int32_t c = 1; c <= my; ++c) {
    // w can be reused between columns because apply clears it first.
    if (n >= 1) apply(n, y.data() + static_cast<std::int64_t>(c - 1) * n, a, w.data());
    for (std::int32_t r = 1; r <= mx; ++r) {
      const std::int64_t off = static_cast<std::int64_t>(r - 1) * n;
      double t = 0.0;
      for (std::int32_t i = 1; i <= n; ++i) t += x[ix(off + i)] * w[ix(i)];
      z[ix(r + static_cast<std::int64_t>(c - 1) * mx)] = t;
    }
  }
}

void quadxxm(std::int32_t n, std::int32_t m, const std::vector<double>& x,
             const std::vector<double>& a, std::vector<double>& z) {
  if (m < 1) return;
  ensure(z, pos(m, m));
  std::vector<double> w(ix(n + 1), 0.0);
  for (std::int32_t c = 1; c <= m; ++c) {
    if (n >= 1) apply(n, x.data() + static_cast<std::int64_t>(c - 1) * n, a, w.data());
    // Z is symmetric, so rows above c are skipped. Elements are therefore not filled in storage
    // order: for m = 3 the positions run 1, 2, 4, then 3, 5, then 6.
    for (std::int32_t r = c; r <= m; ++r) {
      const std::int64_t off = static_cast<std::int64_t>(r - 1) * n;
      double t = 0.0;
      for (std::int32_t i = 1; i <= n; ++i) t += x[ix(off + i)] * w[ix(i)];
      z[ix(pos(r, c))] = t;
    }
  }
}

void sumsym(std::int32_t n, const std::vector<double>& a, double& s) {
  s = 0.0;
  std::int64_t k = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j < i; ++j) s += 2.0 * a[ix(++k)];
    s += a[ix(++k)];
  }
}

void addridge(std::int32_t n, std::vector<double>& a, double c) {
  // Scales rather than shifts: c = 1.01 turns 4 into 4.04, but a zero diagonal element stays zero.
  for (std::int32_t i = 1; i <= n; ++i) a[ix(pos(i, i))] *= c;
}

void lowermult(std::int32_t n, const std::vector<double>& x, const std::vector<double>& l,
               std::vector<double>& y) {
  if (n < 1) return;
  ensure(y, n);
  std::int64_t k = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    double t = 0.0;
    for (std::int32_t j = 1; j <= i; ++j) t += l[ix(++k)] * x[ix(j)];
    // y must be separate from x, because later rows still read x(1..i).
    y[ix(i)] = t;
  }
}

// Builds L row by row, each element from finished parts of rows i and j. ifault is set to the code
// of the next possible failure before each check, so a bare return already reports it. On faults 1
// and 3 neither nullty nor u is changed.
void chol(const std::vector<double>& a, std::int32_t n, std::int32_t nn, std::vector<double>& u,
          std::int32_t& nullty, int& ifault) {
  constexpr double eta = 1e-15;
  // The square of eta, because the off-diagonal test compares squared quantities.
  constexpr double eta2 = 1e-30;
  ifault = 1;
  if (n <= 0) return;
  ifault = 3;
  if (static_cast<std::int64_t>(nn) != pos(n, n)) return;
  ifault = 2;
  nullty = 0;
  ensure(u, nn);
  // Clearing u before a is read means the two must be different vectors; factoring in place would
  // destroy the input.
  for (std::int64_t k = 1; k <= nn; ++k) u[ix(k)] = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    // A factor of some thousands of rows takes a good part of a second.
    if (interrupt::irupt != 0) {
      ifault = 4;
      return;
    }
    // The slot just before row i, so that ri + j addresses (i, j).
    const std::int64_t ri = pos(i, 0);
    const double aii = a[ix(pos(i, i))];
    for (std::int32_t j = 1; j <= i; ++j) {
      const std::int64_t rj = pos(j, 0);
      double w = a[ix(ri + j)];
      for (std::int32_t m = 1; m < j; ++m) w -= u[ix(ri + m)] * u[ix(rj + m)];
      if (j < i) {
        const double ujj = u[ix(pos(j, j))];
        if (ujj == 0.0) {
          // A zero pivot in column j cannot be divided by. In a semi-definite matrix the remainder
          // w must then vanish too; if it does not, the return leaves ifault at 2.
          if (w * w > std::fabs(eta2 * aii * a[ix(pos(j, j))])) return;
          u[ix(ri + j)] = 0.0;
        } else {
          u[ix(ri + j)] = w / ujj;
        }
      } else if (std::fabs(w) <= std::fabs(eta * aii)) {
        // The pivot is zero relative to the original diagonal element. For ((1, 1), (1, 1)) row 2
        // leaves w = 1 - 1 * 1 = 0, so nullty becomes 1.
        u[ix(ri + i)] = 0.0;
        ++nullty;
      } else {
        // Tested after the near-zero case, so a slightly negative w from rounding counts as zero
        // and only a clearly negative one fails.
        if (w < 0.0) return;
        u[ix(ri + i)] = std::sqrt(w);
      }
    }
  }
  ifault = 0;
}

bool read_triangle(std::int32_t n, int unit, std::vector<double>& a) {
  // Larger orders would ask for hundreds of thousands of typed-in values.
  if (n < 1 || n > 1000) {
    outstream::line("ERROR: Order of the matrix must be from 1 to 1000.");
    return false;
  }
  // The limit of 1000 keeps this at 500,500 or less, well within 32 bits.
  const std::int32_t nn = n * (n + 1) / 2;
  outstream::line("Enter " + formatter::iw(nn, 0) + " values (lower triangular by rows):");
  outstream::flush();
  a.assign(ix(nn + 1), 0.0);
  free_reader::Free_reader in{unit, std::string(), 0};
  for (std::int32_t k = 1; k <= nn; ++k) {
    if (!in.next(a[ix(k)])) {
      outstream::line("ERROR: Expected " + formatter::iw(nn, 0) + " numbers for the matrix.");
      return false;
    }
  }
  return true;
}

void printmat(std::int32_t n, const std::vector<double>& a, const Row_format& fmt) {
  // At least one value per line, which also keeps the remainder below from dividing by zero.
  const int per = fmt.per_line < 1 ? 1 : fmt.per_line;
  for (std::int32_t i = 1; i <= n; ++i) {
    std::string l = formatter::nx(fmt.indent);
    for (std::int32_t j = 1; j <= i; ++j) {
      // Breaks before a value, not after, so a row of exactly per values leaves no blank line;
      // with per = 10, value 11 starts the second line.
      if (j > 1 && (j - 1) % per == 0) {
        outstream::line(l);
        l = formatter::nx(fmt.indent);
      }
      l += ' ' + formatter::fw(a[ix(pos(i, j))], fmt.width, fmt.decimals);
    }
    outstream::line(l);
  }
}

void printmat_full(std::int32_t n, const std::vector<double>& a) {
  for (std::int32_t i = 1; i <= n; ++i) {
    std::string l;
    for (std::int32_t j = 1; j <= n; ++j) {
      if (j > 1) l += ' ';
      l += formatter::fw(a[ix(j <= i ? pos(i, j) : pos(j, i))], 6, 4);
    }
    outstream::line(l);
  }
}

std::string hashmat(std::int64_t nvals, const std::vector<double>& a) {
  std::uint64_t h = 123456789u;
  for (std::int64_t k = 1; k <= nvals; ++k) {
    // Hashes the bit pattern, not the number: 0.0 and -0.0 give different digests, as do values
    // that differ only beyond the printed decimals.
    const auto bits = std::bit_cast<std::uint64_t>(a[ix(k)]);
    h = 31u * h + (bits ^ (bits >> 32));
  }
  return formatter::zw(h, 16);
}

void filltri(std::int32_t n, std::int32_t nn, std::vector<double>& a, double dval, double oval) {
  if (static_cast<std::int64_t>(a.size()) < nn + 1) a.resize(static_cast<std::size_t>(nn + 1), 0.0);
  for (std::int64_t k = 1; k <= nn; ++k) a[static_cast<std::size_t>(k)] = oval;
  // The diagonal pass relies on nn reaching n(n + 1)/2, since only nn + 1 slots are ensured.
  if (dval != oval) {
    for (std::int32_t i = 1; i <= n; ++i) a[static_cast<std::size_t>(symmetric_matrix::pos(i, i))] = dval;
  }
}

}  // namespace symmetric_matrix
