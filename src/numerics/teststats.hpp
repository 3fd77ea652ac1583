// Small stateless helpers that the tests share: the significance flag that
// ends every per-marker summary line, a binomial z score, the Freeman-Tukey
// deviate, a clamped logit, Fisher's z interval of a correlation, one-pass
// updates of means and sums of products, identity-by-state sharing of two
// genotypes, packed lower-triangle positions and the roots of a quadratic.
// None prints, allocates or keeps state.  (The Sidak level `bonf` is in
// numerics/bonf.hpp.)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace teststats {

// The three-character significance flag of min(p1, p2) (p2 when p1 is NaN):
// "***" below 0.0001, "** " below 0.001, "*  " below 0.01, "+  " below 0.1,
// ".  " otherwise and for NaN.  All comparisons are strict.
std::string phist(double p1, double p2);

// Binomial z score (x - n p)/sqrt(m p (1 - p)) with m = max(n - 1, 1); 0 when
// p is 0 or 1 or n <= 0.
double binz(std::int32_t x, std::int32_t n, double p);

// Freeman-Tukey deviate of an observed count o against its expectation e:
// sqrt(o) + sqrt(o + 1) - sqrt(4 e + 1).
double ftdev(double o, double e);

// ln p - ln(1 - p), clamped to -18.42068073 for p <= 1e-8 and +18.42068073
// for p > 0.99999999.
double logit(double p);

// Standard error of Fisher's z for a correlation over n pairs:
// sqrt(2/(n - 1)^2 + 1/(n - 1)).
double fishzse(std::int32_t n);
// 95% limits of a correlation r over n pairs by Fisher's z.
void fishzci(double r, std::int32_t n, double& lower, double& upper);

// Adds one observation x(1..k) with integer weight w to running means
// mean(1..k) and sums of products of deviations sscp (packed lower triangle,
// element (i, j), j <= i, at i(i - 1)/2 + j); n is the total weight including
// this observation.  x is overwritten by its deviations from the old means.
// Adding an observation with weight w equals adding it w times.
void dssp(std::int32_t k, std::int32_t n, std::int32_t w, std::vector<double>& x,
          std::vector<double>& mean, std::vector<double>& sscp);
// The scalar unit-weight form: n counts this observation.
void moment(std::int32_t n, double x, double& mean, double& ss);

// Identity-by-state sharing of the genotypes a/b and c/d (either order):
// 1 for both alleles shared, 0.5 for one, 0 for none.
void sshare(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, double& s);

// Position of element (i, j) (1-based, either order) of a packed lower
// triangle: max(max - 1)/2 + min; the second in 64 bits for triangles of more
// than 2^31 elements.
std::int32_t clcpos(std::int32_t i, std::int32_t j);
std::int64_t big_clcpos(std::int64_t i, std::int64_t j);

// Roots of a(1) + a(2) z + a(3) z^2 (a(3) != 0) as z(1..4) = (re1, im1, re2,
// im2); a complex pair comes with the positive imaginary part first.  Arrays
// are 1-based (slot 0 unused); z is enlarged when shorter.
void qdcrt(const std::vector<double>& a, std::vector<double>& z);

}  // namespace teststats
