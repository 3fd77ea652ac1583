/*
 * Implements small formulas whose results depend on their arguments alone. The update routines
 * dssp and moment work in place, so the caller owns the running means and sums, starts the sums at
 * zero and raises n before each call.
 */
#include "numerics/teststats.hpp"

#include <algorithm>
#include <cmath>

namespace teststats {

std::string phist(double p1, double p2) {
  double q = p1;
  // A NaN p2 loses to a valid p1, since the comparison is false: (0.05, NaN) gives "+  ".
  if (std::isnan(q) || q > p2) q = p2;
  if (q < 0.0001) return "***";
  if (q < 0.001) return "** ";
  if (q < 0.01) return "*  ";
  if (q < 0.1) return "+  ";
  return ".  ";  // also NaN: every comparison above is false
}

double binz(std::int32_t x, std::int32_t n, double p) {
  if (p == 0.0 || p == 1.0 || n <= 0) return 0.0;
  // The variance uses n - 1 trials (at least 1).
  double m = std::max(n - 1, 1);
  // For x = 8, n = 10, p = 0.5 this is 3 / sqrt(9 * 0.25) = 2.
  return (x - n * p) / std::sqrt(m * p * (1.0 - p));
}

double ftdev(double o, double e) { return std::sqrt(o) + std::sqrt(o + 1.0) - std::sqrt(4.0 * e + 1.0); }

double logit(double p) {
  constexpr double cap = 18.42068073;  // -ln 1e-8
  if (p <= 1.0e-8) return -cap;
  if (p > 0.99999999) return cap;
  return std::log(p) - std::log(1.0 - p);
}

double fishzse(std::int32_t n) {
  double m = n - 1.0;
  return std::sqrt(2.0 / (m * m) + 1.0 / m);
}

void fishzci(double r, std::int32_t n, double& lower, double& upper) {
  // r = 1 or -1 makes z infinite, and tanh then returns r for both limits when n > 1.
  double z = 0.5 * std::log((1.0 + r) / (1.0 - r));
  double se = fishzse(n);
  lower = std::tanh(z - 1.96 * se);
  upper = std::tanh(z + 1.96 * se);
}

void dssp(std::int32_t k, std::int32_t n, std::int32_t w, std::vector<double>& x,
          std::vector<double>& mean, std::vector<double>& sscp) {
  double wn = static_cast<double>(w) / n;
  // Old deviation times new deviation, weighted. Going from mean 2 at n = 1 to x = 4, w = 1, n = 2
  // gives d = 2, mean 3 and a sum of 0.5 * 4 = 2.
  double cross = w * (1.0 - wn);
  for (std::int32_t i = 1; i <= k; ++i) {
    double d = x[i] - mean[i];
    // Stored before the inner loop, which needs x(1..i) already as deviations.
    x[i] = d;
    mean[i] += wn * d;
    std::size_t row = static_cast<std::size_t>(i) * (i - 1) / 2;
    for (std::int32_t j = 1; j <= i; ++j) sscp[row + j] += cross * d * x[j];
  }
}

void moment(std::int32_t n, double x, double& mean, double& ss) {
  double d = x - mean;
  mean += d / n;
  ss += (n - 1.0) * d * d / n;
}

void sshare(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, double& s) {
  // Full match comes first because identical genotypes also pass the one-allele test.
  if ((a == c && b == d) || (a == d && b == c)) {
    s = 1.0;
  } else if (a == c || a == d || b == c || b == d) {
    s = 0.5;
  } else {
    s = 0.0;
  }
}

std::int32_t clcpos(std::int32_t i, std::int32_t j) {
  std::int32_t hi = std::max(i, j), lo = std::min(i, j);
  // The 32-bit product is formed before halving, so hi may not exceed 46,341.
  return hi * (hi - 1) / 2 + lo;
}

std::int64_t big_clcpos(std::int64_t i, std::int64_t j) {
  std::int64_t hi = std::max(i, j), lo = std::min(i, j);
  return hi * (hi - 1) / 2 + lo;
}

void qdcrt(const std::vector<double>& a, std::vector<double>& z) {
  if (z.size() < 5) z.resize(5, 0.0);
  double a1 = a[1], a2 = a[2], a3 = a[3];
  if (a1 == 0.0) {
    // Without a constant term, z factors out and one root is exactly 0.
    z[1] = 0.0;
    z[2] = 0.0;
    z[3] = -a2 / a3;
    z[4] = 0.0;
    return;
  }
  double d = a2 * a2 - 4.0 * a1 * a3;
  if (std::fabs(d) <= 4.440892098500626e-16 * a2 * a2) {
    // A double root, whatever rounding did to the discriminant.
    z[1] = z[3] = -a2 / (2.0 * a3);
    z[2] = z[4] = 0.0;
  } else if (d < 0.0) {
    double im = std::fabs(std::sqrt(-d) / (2.0 * a3));
    z[1] = z[3] = -a2 / (2.0 * a3);
    z[2] = im;
    z[4] = -im;
  } else if (a2 != 0.0) {
    // The larger root from q, the smaller from the product of the roots, so
    // that neither loses digits to cancellation.
    double q = a2 + std::copysign(std::sqrt(d), a2);
    // For 2 - 3z + z^2, q = -3 - 1 = -4, giving roots 1 and 2.
    z[1] = -2.0 * a1 / q;
    z[2] = 0.0;
    z[3] = -q / (2.0 * a3);
    z[4] = 0.0;
  } else {
    double r = std::fabs(std::sqrt(d) / (2.0 * a3));
    z[1] = r;
    z[2] = 0.0;
    z[3] = -r;
    z[4] = 0.0;
  }
}

}  // namespace teststats
