/*
 * Computes the probability that correlated normal variables fall within given limits. mvndst has
 * mvndnt sort and factor the problem through covsrt; no, one or two bounded variables are then
 * answered directly, and more go to lattice_rule, which averages randomly shifted lattice sums
 * until the error bound or the evaluation budget is met. Those sums evaluate mvndfn_batch, which
 * reads the limits and factor that mvndnt left in prob, so mvndnt must run before any integrand
 * call. prob, the lattice state lat and the generator's seeds are shared by all calls, so two
 * calls must not overlap. Arrays are used from index 1, and triangles are packed by rows.
 */
#include "numerics/mftfuns.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundations/basics.hpp"
#include "foundations/timelib.hpp"
#include "numerics/lattice_rules.hpp"
#include "numerics/statfuns.hpp"

namespace mftfuns {

namespace {

using basics::ix;


// The problem set up by mvndnt for mvndfn: sorted and scaled limits, codes,
// the Cholesky factor and the integrand's work vector.
struct Problem {
  // cov holds the lower triangle with its diagonal: element (i, j), j <= i, is at i(i - 1)/2 + j,
  // so (3, 2) is at 5.
  std::vector<double> a, b, cov, y;
  // Limit codes: negative for no limits, 0 for an upper limit only, 1 for a lower limit only, 2
  // for both.
  std::vector<std::int32_t> infi;
  // mvndfn_batch's: y of each point, y(l * (n + 1) + i), and the points
  // and values of the lattice sums.
  std::vector<double> ys, points, values;
};
Problem prob;

// The saved state of the lattice rule between calls.
struct Lattice_state {
  // np indexes the table of lattice sizes, and sampls is the number of random shifts summed for
  // each lattice.
  std::int32_t np = 1;
  std::int32_t sampls = 8;
  // Despite its name this holds the reciprocal of the variance of the combined estimate, and 0
  // means no estimate yet.
  double varest = 0.0;
  std::vector<double> vk, x;
};
Lattice_state lat;

// Seeds of the lattice rule's generator, as published.
struct Mrg_seeds {
  // The generator continues from here across calls and nothing in these functions resets it, so a
  // result depends on the draws made before it.
  std::int64_t x10 = 15485857, x11 = 17329489, x12 = 36312197;
  std::int64_t x20 = 55911127, x21 = 75906931, x22 = 96210113;
};
Mrg_seeds seeds;

// Phi(x), the lower normal tail.
inline double mvnphi(double x) { return statfuns::zp(-x); }

// Grows the shared arrays to fit n variables and never shrinks them. Testing the size of a is
// enough for the others in its block because they are all resized together; cov grows with the
// square of n and has its own test.
void size_problem(std::int32_t n) {
  const auto nn = ix(static_cast<std::int64_t>(n) * (n + 1) / 2 + 2);
  if (prob.cov.size() < nn) prob.cov.resize(nn, 0.0);
  if (prob.a.size() < ix(n + 2)) {
    prob.a.resize(ix(n + 2), 0.0);
    prob.b.resize(ix(n + 2), 0.0);
    prob.y.resize(ix(n + 2), 0.0);
    prob.infi.resize(ix(n + 2), 0);
    prob.ys.resize(ix(batch_points) * ix(n + 2), 0.0);
    prob.points.resize(ix(batch_points) * ix(n + 2), 0.0);
    prob.values.resize(ix(batch_points), 0.0);
  }
}

// A lattice sum's random start: the first min(ndim, klim) generators in
// vk in a random order, and the random shift in x(ndim + 1 .. 2 ndim).
void randomise_lattice(std::int32_t ndim, std::int32_t klim, std::vector<double>& vk, std::vector<double>& x) {
  const std::int32_t nk = std::min(ndim, klim);
  for (std::int32_t j = 1; j <= nk - 1; ++j) {
    // mvnuni is below 1, so jp stays within j..nk: with nk = 5, j = 2 and a draw of 0.6, jp = 2 +
    // 2 = 4.
    const auto jp = j + static_cast<std::int32_t>(mvnuni() * (nk + 1 - j));
    dkswap(vk[ix(j)], vk[ix(jp)]);
  }
  for (std::int32_t j = 1; j <= ndim; ++j) x[ix(ndim + j)] = mvnuni();
}

// The sum of dksmrc over mvndfn, batch_points points at a time: the same
// permutation and shift, the same points and the same running mean, term
// by term, so that the sum is dksmrc's to the last bit.
void dksmrc_batch(std::int32_t ndim, std::int32_t klim, double& sumkro, std::int32_t prime,
                  std::vector<double>& vk, std::vector<double>& x) {
  Problem& pb = prob;
  sumkro = 0.0;
  randomise_lattice(ndim, klim, vk, x);
  // Each lattice index k yields two points, the folded point and its mirror image, so a batch
  // covers half as many indices as points.
  constexpr std::int32_t pairs = batch_points / 2;
  const auto nd = ix(ndim);
  for (std::int32_t k0 = 1; k0 <= prime; k0 += pairs) {
    const std::int32_t kk = std::min(pairs, prime - k0 + 1);
    // As dksmrc: an interrupt ends the sum at a multiple of 256 points.
    if ((k0 - 1) / 256 != (k0 + kk - 1) / 256 && interrupt::irupt != 0) return;
    for (std::int32_t m = 0; m < kk; ++m) {
      const std::int32_t k = k0 + m;
      // Rows are ndim apart and indexed from 1, so they abut without overlapping: with ndim = 3
      // the first point fills places 1..3 and its mirror 4..6. mvndfn_batch relies on this layout.
      double* up = pb.points.data() + ix(2 * m) * nd;
      double* down = up + nd;
      for (std::int32_t j = 1; j <= ndim; ++j) {
        const double t = k * vk[ix(j)] + x[ix(ndim + j)];
        // Folds the fractional part of t about one half: t = 3.1 gives |0.2 - 1| = 0.8, and the
        // mirror point gets 0.2.
        const double v = std::fabs(2.0 * (t - std::floor(t)) - 1.0);
        up[ix(j)] = v;
        down[ix(j)] = 1.0 - v;
      }
    }
    mvndfn_batch(ndim, 2 * kk, pb.points, pb.values);
    for (std::int32_t m = 0; m < kk; ++m) {
      const std::int32_t k = k0 + m;
      // A running mean whose divisors come from the overall index k, not the place in the batch; k
      // = 1 divides by 1 and then 2, k = 2 by 3 and then 4.
      sumkro += (pb.values[ix(2 * m)] - sumkro) / (2 * k - 1);
      sumkro += (pb.values[ix(2 * m + 1)] - sumkro) / (2 * k);
    }
  }
}

}  // namespace

void dkswap(double& x, double& y) { std::swap(x, y); }

// Combines two recursive generators into a uniform number strictly between 0 and 1. The 64-bit
// type is needed because the products reach about 1.2e15.
double mvnuni() {
  constexpr std::int64_t m1 = 2147483647, m2 = 2145483479;
  constexpr double invmp1 = 4.656612873077392578125e-10;  // 1/(m1 + 1)
  Mrg_seeds& s = seeds;
  // Component 1: x(n) = 63308 x(n-2) - 183326 x(n-3) mod m1.
  const std::int64_t p13 = (183326 * s.x10) % m1;
  const std::int64_t p12 = (63308 * s.x11) % m1;
  s.x10 = s.x11;
  s.x11 = s.x12;
  // Both remainders lie in 0..m1 - 1, so one addition of m1 is enough to bring a negative
  // difference back into range.
  s.x12 = p12 - p13;
  if (s.x12 < 0) s.x12 += m1;
  // Component 2: x(n) = 86098 x(n-1) - 539608 x(n-3) mod m2.
  const std::int64_t p23 = (539608 * s.x20) % m2;
  const std::int64_t p21 = (86098 * s.x22) % m2;
  s.x20 = s.x21;
  s.x21 = s.x22;
  s.x22 = p21 - p23;
  if (s.x22 < 0) s.x22 += m2;
  std::int64_t z = s.x12 - s.x22;
  // Zero is also moved up, so z lies in 1..m1 and the result can be neither 0 nor 1.
  if (z <= 0) z += m1;
  return static_cast<double>(z) * invmp1;
}

// Turns a pair of limits into lower tail probabilities. A limit that the code marks as infinite is
// not read, and leaves 0 or 1 in its place.
void mvnlms(double a, double b, std::int32_t infin, double& lower, double& upper) {
  lower = 0.0;
  upper = 1.0;
  if (infin >= 0) {
    if (infin != 0) lower = mvnphi(a);
    if (infin != 1) upper = mvnphi(b);
  }
  // Keeps the interval's width from being negative when the limits are crossed; callers then see a
  // probability of 0.
  upper = std::max(upper, lower);
}

// Builds the rectangle's probability from mvbvu, taken as the chance that both variables exceed
// their arguments. Two-sided limits are handled by subtracting orthants. An upper limit becomes a
// lower one by changing the variable's sign; changing one sign reverses the correlation, changing
// both leaves it as it is.
double bvnmvn(const std::vector<double>& lower, const std::vector<double>& upper,
              const std::vector<std::int32_t>& infin, double correl) {
  using statfuns::mvbvu;
  const double l1 = lower[1], l2 = lower[2], u1 = upper[1], u2 = upper[2];
  const std::int32_t i1 = infin[1], i2 = infin[2];
  if (i1 == 2 && i2 == 2)
    return mvbvu(l1, l2, correl) - mvbvu(u1, l2, correl) - mvbvu(l1, u2, correl) +
           mvbvu(u1, u2, correl);
  if (i1 == 2 && i2 == 1) return mvbvu(l1, l2, correl) - mvbvu(u1, l2, correl);
  if (i1 == 1 && i2 == 2) return mvbvu(l1, l2, correl) - mvbvu(l1, u2, correl);
  if (i1 == 2 && i2 == 0) return mvbvu(-u1, -u2, correl) - mvbvu(-l1, -u2, correl);
  if (i1 == 0 && i2 == 2) return mvbvu(-u1, -u2, correl) - mvbvu(-u1, -l2, correl);
  if (i1 == 1 && i2 == 0) return mvbvu(l1, -u2, -correl);
  if (i1 == 0 && i2 == 1) return mvbvu(-u1, l2, -correl);
  if (i1 == 1 && i2 == 1) return mvbvu(l1, l2, correl);
  if (i1 == 0 && i2 == 0) return mvbvu(-u1, -u2, correl);
  // Reached when a code is outside 0..2. mvndnt avoids this because covsrt has moved variables
  // without limits behind the first two.
  return std::numeric_limits<double>::quiet_NaN();
}

// Exchanges variables p and q, with p < q <= n, in the limits, the codes and the packed triangle.
// Only the lower triangle is stored, so between p and q a column entry of p changes places with a
// row entry of q.
void rcswp(std::int32_t p, std::int32_t q, std::vector<double>& a, std::vector<double>& b,
           std::vector<std::int32_t>& infin, std::int32_t n, std::vector<double>& c) {
  std::swap(a[ix(p)], a[ix(q)]);
  std::swap(b[ix(p)], b[ix(q)]);
  std::swap(infin[ix(p)], infin[ix(q)]);
  // jj and ii are the offsets just before rows p and q; for p = 2, jj = 1 and the row is at 2 and
  // 3.
  std::int64_t jj = static_cast<std::int64_t>(p) * (p - 1) / 2;
  std::int64_t ii = static_cast<std::int64_t>(q) * (q - 1) / 2;
  std::swap(c[ix(jj + p)], c[ix(ii + q)]);
  for (std::int32_t j = 1; j <= p - 1; ++j) std::swap(c[ix(jj + j)], c[ix(ii + j)]);
  jj += p;
  for (std::int32_t i = p + 1; i <= q - 1; ++i) {
    std::swap(c[ix(jj + p)], c[ix(ii + i)]);
    jj += i;
  }
  ii += q;
  for (std::int32_t i = q + 1; i <= n; ++i) {
    std::swap(c[ix(ii + p)], c[ix(ii + q)]);
    ii += i;
  }
}

// Copies the problem, orders the variables and overwrites cov with a Cholesky factor whose
// nonsingular rows are scaled to a unit diagonal. On return infis counts the variables without
// limits, and y has held the expected values used for ordering.
void covsrt(std::int32_t n, const std::vector<double>& lower, const std::vector<double>& upper,
            const std::vector<double>& correl, const std::vector<std::int32_t>& infin,
            std::vector<double>& y, std::int32_t& infis, std::vector<double>& a,
            std::vector<double>& b, std::vector<double>& cov, std::vector<std::int32_t>& infi) {
  constexpr double sqtwpi = 2.506628274631001;
  constexpr double eps = 1e-10;
  std::int64_t ij = 0, ii = 0;
  infis = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    a[ix(i)] = 0.0;
    b[ix(i)] = 0.0;
    infi[ix(i)] = infin[ix(i)];
    if (infi[ix(i)] < 0) {
      ++infis;
    } else {
      if (infi[ix(i)] != 0) a[ix(i)] = lower[ix(i)];
      if (infi[ix(i)] != 1) b[ix(i)] = upper[ix(i)];
    }
    // correl has no diagonal, so it needs its own running index: the correlation of 3 with 2 is at
    // 3 in correl but at 5 in cov.
    for (std::int32_t j = 1; j <= i - 1; ++j) cov[ix(++ij)] = correl[ix(++ii)];
    cov[ix(++ij)] = 1.0;
  }
  if (infis >= n) return;
  // Variables with both limits infinite move to the innermost places.
  for (std::int32_t i = n; i >= n - infis + 1; --i) {
    // Only a variable with limits sitting in the tail is moved. With codes -1, 2, 2 the tail is
    // place 3, and variables 1 and 3 change places.
    if (infi[ix(i)] >= 0) {
      for (std::int32_t j = 1; j <= i - 1; ++j) {
        if (infi[ix(j)] < 0) {
          rcswp(j, i, a, b, infi, n, cov);
          break;
        }
      }
    }
  }
  // Sort the rest (the variable of least expected probability first) and
  // form the Cholesky factor.
  const std::int32_t nr = n - infis;
  ii = 0;
  for (std::int32_t i = 1; i <= nr; ++i) {
    // Starts from the widest possible interval, so the first candidate with variance left is
    // accepted. If there is none, cvdiag stays 0 and marks a singular row.
    double dmin = 0.0, emin = 1.0, amin = 0.0, bmin = 0.0, cvdiag = 0.0;
    std::int32_t jmin = i;
    ij = ii;
    for (std::int32_t j = i; j <= nr; ++j) {
      if (cov[ix(ij + j)] > eps) {
        const double sumsq = std::sqrt(cov[ix(ij + j)]);
        double sum = 0.0;
        // Shifts the limits by the part already explained by the earlier variables, each held at
        // its expected value in y.
        for (std::int32_t k = 1; k <= i - 1; ++k) sum += cov[ix(ij + k)] * y[ix(k)];
        const double aj = (a[ix(j)] - sum) / sumsq;
        const double bj = (b[ix(j)] - sum) / sumsq;
        double d = 0.0, e = 0.0;
        mvnlms(aj, bj, infi[ix(j)], d, e);
        // Equivalent to e - d <= emin - dmin, written without differences of close tails; on a tie
        // the later candidate wins.
        if (emin + d >= e + dmin) {
          jmin = j;
          amin = aj;
          bmin = bj;
          dmin = d;
          emin = e;
          cvdiag = sumsq;
        }
      }
      ij += j;
    }
    if (jmin > i) rcswp(i, jmin, a, b, infi, n, cov);
    cov[ix(ii + i)] = cvdiag;
    if (cvdiag > 0.0) {
      std::int64_t il = ii + i;
      for (std::int32_t l = i + 1; l <= nr; ++l) {
        // Rows are taken downwards because the update below uses column i of rows up to l, which
        // must already be divided by cvdiag.
        cov[ix(il + i)] /= cvdiag;
        ij = ii + i;
        for (std::int32_t j = i + 1; j <= l; ++j) {
          cov[ix(il + j)] -= cov[ix(il + i)] * cov[ix(ij + i)];
          ij += j;
        }
        il += l;
      }
      if (emin > dmin + eps) {
        double yl = 0.0, yu = 0.0;
        if (infi[ix(i)] != 0) yl = -std::exp(-amin * amin / 2.0) / sqtwpi;
        if (infi[ix(i)] != 1) yu = -std::exp(-bmin * bmin / 2.0) / sqtwpi;
        // Mean of a standard normal variable truncated to the chosen interval. For a lower limit
        // of 0 and no upper one it is 0.3989 / 0.5, about 0.798.
        y[ix(i)] = (yu - yl) / (emin - dmin);
      } else {
        // The interval is too narrow to divide by its probability, so the finite limit, or the
        // midpoint of two, stands for the mean.
        if (infi[ix(i)] == 0) y[ix(i)] = bmin;
        if (infi[ix(i)] == 1) y[ix(i)] = amin;
        if (infi[ix(i)] == 2) y[ix(i)] = (amin + bmin) / 2.0;
      }
      // Scales the row to a diagonal of 1, so that the integrand can compare limits with y
      // directly. The loop also moves ii on to the next row.
      for (std::int32_t j = 1; j <= i; ++j) cov[ix(++ii)] /= cvdiag;
      a[ix(i)] /= cvdiag;
      b[ix(i)] /= cvdiag;
    } else {
      // A zero diagonal: the variable is a combination of earlier ones;
      // express its limits through the last of them it depends on.
      std::int64_t il = ii + i;
      for (std::int32_t l = i + 1; l <= nr; ++l) {
        cov[ix(il + i)] = 0.0;
        il += l;
      }
      for (std::int32_t j = i - 1; j >= 1; --j) {
        if (std::fabs(cov[ix(ii + j)]) > eps) {
          a[ix(i)] /= cov[ix(ii + j)];
          b[ix(i)] /= cov[ix(ii + j)];
          // Dividing by a negative coefficient reverses the inequality: -0.5 y <= 1 becomes y >=
          // -2, so the limits change places and code 0 becomes 1.
          if (cov[ix(ii + j)] < 0.0) {
            dkswap(a[ix(i)], b[ix(i)]);
            if (infi[ix(i)] != 2) infi[ix(i)] = 1 - infi[ix(i)];
          }
          // The order matters: the divisor is itself element j, so it must be divided last, when
          // it becomes 1.
          for (std::int32_t l = 1; l <= j; ++l) cov[ix(ii + l)] /= cov[ix(ii + j)];
          for (std::int32_t l = j + 1; l <= i - 1; ++l) {
            // Looks for the first earlier row that already uses variable j + 1. The singular row
            // is moved in front of it, so that its limits join those of variable j in the same
            // interval.
            if (cov[ix(static_cast<std::int64_t>(l - 1) * l / 2 + j + 1)] > 0.0) {
              ij = ii;
              for (std::int32_t k = i - 1; k >= l; --k) {
                // Exchanges neighbouring rows k and k + 1, whose offsets are ij - k and ij,
                // working upwards until the singular row reaches place l.
                for (std::int32_t m = 1; m <= k; ++m) dkswap(cov[ix(ij - k + m)], cov[ix(ij + m)]);
                dkswap(a[ix(k)], a[ix(k + 1)]);
                dkswap(b[ix(k)], b[ix(k + 1)]);
                std::swap(infi[ix(k)], infi[ix(k + 1)]);
                ij -= k;
              }
              break;
            }
          }
          break;
        }
        // Clears rounding residue to an exact zero, since the grouping of rows tests entries
        // against 0.
        cov[ix(ii + j)] = 0.0;
      }
      ii += i;
      y[ix(i)] = 0.0;
    }
  }
}

// Prepares prob and, for one or two bounded variables, already gives the answer as e - d. With
// more, d and e are left at 0 and 1 and the integration is up to the caller.
std::int32_t mvndnt(std::int32_t n, const std::vector<double>& correl,
                    const std::vector<double>& lower, const std::vector<double>& upper,
                    const std::vector<std::int32_t>& codes, std::int32_t& infis, double& d,
                    double& e) {
  size_problem(n);
  Problem& p = prob;
  covsrt(n, lower, upper, correl, codes, p.y, infis, p.a, p.b, p.cov, p.infi);
  d = 0.0;
  e = 1.0;
  if (n - infis == 1) {
    mvnlms(p.a[1], p.b[1], p.infi[1], d, e);
  } else if (n - infis == 2) {
    if (std::fabs(p.cov[3]) > 0.0) {
      // The second variable is cov(2,1) times the first plus an independent one, so d is its
      // standard deviation. A correlation of 0.6 is stored as 0.75; d = 1.25, and 0.75 / 1.25
      // gives 0.6 back.
      d = std::sqrt(1.0 + p.cov[2] * p.cov[2]);
      if (p.infi[2] != 0) p.a[2] /= d;
      if (p.infi[2] != 1) p.b[2] /= d;
      e = bvnmvn(p.a, p.b, p.infi, p.cov[2] / d);
      // d was only a scale factor here; it must be 0 again because the caller takes e - d.
      d = 0.0;
    } else {
      // The second variable is the first one again: one interval.
      if (p.infi[1] != 0) {
        if (p.infi[2] != 0) p.a[1] = std::max(p.a[1], p.a[2]);
      } else if (p.infi[2] != 0) {
        p.a[1] = p.a[2];
      }
      if (p.infi[1] != 1) {
        if (p.infi[2] != 1) p.b[1] = std::min(p.b[1], p.b[2]);
      } else if (p.infi[2] != 1) {
        p.b[1] = p.b[2];
      }
      // Different codes mean that the intersection is bounded on both sides: [0, inf) with (-inf,
      // 1] gives limits 0 and 1 and code 2.
      if (p.infi[1] != p.infi[2]) p.infi[1] = 2;
      mvnlms(p.a[1], p.b[1], p.infi[1], d, e);
    }
    // Counts the solved pair as one variable, which sends mvndst to its e - d branch.
    ++infis;
  }
  return 0;
}

// Integrand for one point w of the unit cube, where n is the number of bounded variables less one.
// Each step multiplies in the probability of an interval given the earlier y, then uses a
// coordinate of w to draw the next y within it.
double mvndfn(std::int32_t n, const std::vector<double>& w) {
  Problem& p = prob;
  double value = 1.0, ai = 0.0, bi = 0.0;
  std::int32_t infa = 0, infb = 0, ik = 1;
  std::int64_t ij = 0;
  for (std::int32_t i = 1; i <= n + 1; ++i) {
    double sum = 0.0;
    for (std::int32_t j = 1; j <= i - 1; ++j) {
      ++ij;
      if (j < ik) sum += p.cov[ix(ij)] * p.y[ix(j)];
    }
    if (p.infi[ix(i)] != 0) {
      // Successive rows that depend on the same last variable narrow one interval: the largest
      // lower and the smallest upper limit hold.
      ai = infa == 1 ? std::max(ai, p.a[ix(i)] - sum) : p.a[ix(i)] - sum;
      infa = 1;
    }
    if (p.infi[ix(i)] != 1) {
      bi = infb == 1 ? std::min(bi, p.b[ix(i)] - sum) : p.b[ix(i)] - sum;
      infb = 1;
    }
    ++ij;
    // The interval is closed when the next row brings in variable ik + 1, or after the last row.
    // The order of the tests keeps the last row from looking at a row beyond it.
    if (i == n + 1 || p.cov[ix(ij + ik + 1)] > 0.0) {
      double di = 0.0, ei = 0.0;
      // Rebuilds the limit code from the two flags: both give 2, lower only 1, upper only 0,
      // neither -1.
      mvnlms(ai, bi, 2 * infa + infb - 1, di, ei);
      if (di >= ei) return 0.0;
      value *= ei - di;
      // The last variable needs no draw because nothing depends on it, which is why the integral
      // has one dimension fewer than variables.
      if (i <= n) p.y[ix(ik)] = statfuns::ppnd(di + w[ix(ik)] * (ei - di));
      ++ik;
      infa = 0;
      infb = 0;
    }
  }
  return value;
}

void mvndfn_batch(std::int32_t n, std::int32_t count, const std::vector<double>& points,
                  std::vector<double>& values) {
  // The points go through mvndfn's steps together: the order of the
  // variables and the limits' codes are the problem's, the same for every
  // point, and the normal tails and quantiles of different points do not
  // wait on each other, so that the processor overlaps them.
  Problem& p = prob;
  const auto stride = ix(n + 1);
  const auto nd = ix(n);
  // These arrays have a fixed size, so count must not exceed batch_points.
  double ai[batch_points], bi[batch_points], di[batch_points], ei[batch_points];
  bool alive[batch_points];
  for (std::int32_t l = 0; l < count; ++l) {
    values[ix(l)] = 1.0;
    alive[l] = true;
    ai[l] = bi[l] = 0.0;
  }
  std::int32_t infa = 0, infb = 0, ik = 1;
  std::int64_t ij = 0;
  for (std::int32_t i = 1; i <= n + 1; ++i) {
    // Every point walks the same row of the factor, so its offset is kept and ij moves on only
    // once, after the loop over points.
    const std::int64_t row = ij;
    for (std::int32_t l = 0; l < count; ++l) {
      if (!alive[l]) continue;
      const double* y = p.ys.data() + ix(l) * stride;
      double sum = 0.0;
      std::int64_t jj = row;
      for (std::int32_t j = 1; j <= i - 1; ++j) {
        ++jj;
        if (j < ik) sum += p.cov[ix(jj)] * y[ix(j)];
      }
      if (p.infi[ix(i)] != 0) ai[l] = infa == 1 ? std::max(ai[l], p.a[ix(i)] - sum) : p.a[ix(i)] - sum;
      if (p.infi[ix(i)] != 1) bi[l] = infb == 1 ? std::min(bi[l], p.b[ix(i)] - sum) : p.b[ix(i)] - sum;
    }
    // The flags are set after all points have been handled; set inside the loop, they would make
    // the second point compare with a limit left from its previous interval.
    if (p.infi[ix(i)] != 0) infa = 1;
    if (p.infi[ix(i)] != 1) infb = 1;
    ij = row + (i - 1) + 1;
    if (i == n + 1 || p.cov[ix(ij + ik + 1)] > 0.0) {
      const std::int32_t code = 2 * infa + infb - 1;
      for (std::int32_t l = 0; l < count; ++l) {
        if (!alive[l]) continue;
        mvnlms(ai[l], bi[l], code, di[l], ei[l]);
        if (di[l] >= ei[l]) {
          // A point with an empty interval keeps the value 0 and is skipped from here on, as
          // mvndfn would return early.
          alive[l] = false;
          values[ix(l)] = 0.0;
        } else {
          values[ix(l)] *= ei[l] - di[l];
        }
      }
      if (i <= n) {
        for (std::int32_t l = 0; l < count; ++l) {
          if (!alive[l]) continue;
          p.ys[ix(l) * stride + ix(ik)] = statfuns::ppnd(di[l] + points[ix(l) * nd + ix(ik)] * (ei[l] - di[l]));
        }
      }
      ++ik;
      infa = 0;
      infb = 0;
    }
  }
}

// Averages functn over one randomly shifted lattice of prime points and their mirror images, 2 *
// prime evaluations in all. The integrand must leave x(ndim + 1 ..) alone, since the shift there
// serves every k.
void dksmrc(std::int32_t ndim, std::int32_t klim, double& sumkro, std::int32_t prime,
            std::vector<double>& vk, Integrand functn, std::vector<double>& x) {
  sumkro = 0.0;
  // The random shift lives in x(ndim + 1 .. 2 ndim); the point, handed to
  // the integrand, in x(1..ndim).
  randomise_lattice(ndim, klim, vk, x);
  for (std::int32_t k = 1; k <= prime; ++k) {
    // A large lattice over many dimensions takes seconds: an interrupt
    // ends the sum (dkbvrc then stops).
    if ((k & 255) == 0 && interrupt::irupt != 0) return;
    for (std::int32_t j = 1; j <= ndim; ++j) {
      const double t = k * vk[ix(j)] + x[ix(ndim + j)];
      x[ix(j)] = std::fabs(2.0 * (t - std::floor(t)) - 1.0);
    }
    sumkro += (functn(ndim, x) - sumkro) / (2 * k - 1);
    for (std::int32_t j = 1; j <= ndim; ++j) x[ix(j)] = 1.0 - x[ix(j)];
    sumkro += (functn(ndim, x) - sumkro) / (2 * k);
  }
}

namespace {

// dkbvrc with its lattice sums taken by sum(ndim, klim, value, prime, vk, x).
template <typename Sum>
void lattice_rule(std::int32_t ndim, std::int32_t& minvls, std::int32_t maxvls, Sum sum, double abseps,
                  double releps, double& abserr, double& finest, std::int32_t& inform) {
  using lattice_rules::coef;
  using lattice_rules::prime;
  constexpr std::int32_t plim = lattice_rules::nsizes, klim = 100, minsmp = 8;
  Lattice_state& s = lat;
  if (s.vk.size() < ix(ndim + 1)) s.vk.resize(ix(ndim + 1), 0.0);
  if (s.x.size() < ix(2 * ndim + 1)) s.x.resize(ix(2 * ndim + 1), 0.0);
  // Assumes that the error bound is not met; only the convergence test below changes this to 0.
  inform = 1;
  std::int64_t intvls = 0;
  // A negative minvls resumes from the estimate, lattice size and shift count in lat, whereas 0 or
  // more starts afresh.
  if (minvls >= 0) {
    finest = 0.0;
    s.varest = 0.0;
    s.sampls = minsmp;
    bool found = false;
    for (std::int32_t i = std::min(ndim, 10); i <= plim; ++i) {
      s.np = i;
      // Takes the first lattice whose round costs more than minvls evaluations. If even the
      // largest is too small, the number of shifts is raised instead.
      if (minvls < 2LL * s.sampls * prime[ix(i)]) {
        found = true;
        break;
      }
    }
    if (!found) s.sampls = std::max<std::int32_t>(minsmp, minvls / (2 * prime[ix(s.np)]));
  }
  for (;;) {
    const std::int32_t p = prime[ix(s.np)];
    const double v1 = 1.0 / p;
    // vk is rebuilt in every round, because the size may have changed and the previous sums left
    // its entries shuffled.
    s.vk[1] = v1;
    const std::int32_t klimi = std::min(ndim, klim);
    const std::int64_t c = coef[ix(s.np)][ix(std::min(ndim - 1, klim - 1))];
    std::int64_t k = 1;
    for (std::int32_t i = 2; i <= klimi; ++i) {
      // Successive powers of c modulo p: with p = 31 and c = 12 the generators would be 1/31,
      // 12/31 and 20/31.
      k = (c * k) % p;
      s.vk[ix(i)] = static_cast<double>(k) * v1;
    }
    for (std::int32_t i = klimi + 1; i <= ndim; ++i) {
      // Dimensions beyond the first klim get fractional parts of powers of 2 between 1 and 2,
      // rounded down to multiples of 1/p.
      const double t =
          std::floor(p * std::pow(2.0, static_cast<double>(i - klimi) / (ndim - klimi + 1))) / p;
      s.vk[ix(i)] = t - std::floor(t);
    }
    double finval = 0.0, varsqr = 0.0;
    for (std::int32_t i = 1; i <= s.sampls; ++i) {
      if (interrupt::irupt != 0) {
        // On an interrupt the count covers completed rounds only, and the error is set to 1 with
        // inform still 1.
        minvls = static_cast<std::int32_t>(std::min<std::int64_t>(intvls, 2147483647));
        abserr = 1.0;
        return;
      }
      double value = 0.0;
      sum(ndim, klimi, value, p, s.vk, s.x);
      const double difint = (value - finval) / i;
      finval += difint;
      // Running variance of the mean over shifts. Sums of 0.4 and 0.6 give a mean of 0.5 and 0.1
      // squared = 0.01; the factor i - 2 discards the first term at i = 2.
      varsqr = (i - 2) * varsqr / i + difint * difint;
    }
    intvls += 2LL * s.sampls * p;
    const double varprd = s.varest * varsqr;
    // Weights this round against the earlier ones by inverse variance; in the first round varest
    // is 0 and finval is taken whole.
    finest += (finval - finest) / (1.0 + varprd);
    if (varsqr > 0.0) s.varest = (1.0 + varprd) / varsqr;
    // The reported error is 3.5 standard errors of the combined estimate.
    abserr = 7.0 * std::sqrt(varsqr / (1.0 + varprd)) / 2.0;
    if (abserr <= std::max(abseps, std::fabs(finest) * releps)) {
      inform = 0;
      break;
    }
    if (s.np < plim) {
      ++s.np;
    } else {
      const std::int64_t room = (maxvls - intvls) / (2LL * prime[ix(s.np)]);
      // At the largest lattice the shifts grow by half each round, 8, 12, 18, as far as the
      // remaining budget allows but never below minsmp.
      s.sampls = static_cast<std::int32_t>(std::max<std::int64_t>(
          minsmp, std::min<std::int64_t>(3LL * s.sampls / 2, room)));
    }
    // The budget is tested before a further round, so the first round runs whatever maxvls is.
    if (intvls + 2LL * s.sampls * prime[ix(s.np)] > maxvls) break;
  }
  minvls = static_cast<std::int32_t>(std::min<std::int64_t>(intvls, 2147483647));
}

}  // namespace

// Integrates any functn over the unit cube one point at a time. minvls is both input and output:
// it returns the number of evaluations spent.
void dkbvrc(std::int32_t ndim, std::int32_t& minvls, std::int32_t maxvls, Integrand functn,
            double abseps, double releps, double& abserr, double& finest, std::int32_t& inform) {
  lattice_rule(
      ndim, minvls, maxvls,
      [functn](std::int32_t nd, std::int32_t klim, double& value, std::int32_t p, std::vector<double>& vk,
               std::vector<double>& x) { dksmrc(nd, klim, value, p, vk, functn, x); },
      abseps, releps, abserr, finest, inform);
}

// Gives the probability in value and an error estimate in error. inform is 0 when the bound was
// met, 1 when the integration stopped short of it, and 2 when n is out of range.
void mvndst(std::int32_t n, const std::vector<double>& lower, const std::vector<double>& upper,
            const std::vector<std::int32_t>& codes, const std::vector<double>& correl,
            std::int32_t maxpts, double abseps, double releps, double& error, double& value,
            std::int32_t& inform) {
  if (n < 1 || n > max_vars) {
    inform = 2;
    value = 0.0;
    error = 1.0;
    return;
  }
  std::int32_t infis = 0;
  double d = 0.0, e = 0.0;
  inform = mvndnt(n, correl, lower, upper, codes, infis, d, e);
  if (n - infis == 0) {
    value = 1.0;
    error = 0.0;
  } else if (n - infis == 1) {
    value = e - d;
    error = 2e-16;
  } else {
    // Zero rather than a negative count makes lattice_rule discard the state left by the previous
    // problem.
    std::int32_t ivls = 0;
    // dkbvrc over mvndfn, its points taken a batch at a time.
    lattice_rule(n - infis - 1, ivls, maxpts, dksmrc_batch, abseps, releps, error, value, inform);
  }
}

}  // namespace mftfuns
