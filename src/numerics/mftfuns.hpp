// Multivariate normal rectangle probabilities by Genz's MVNDST: variables
// reordered so that the most constraining come first, the Cholesky factor
// of the correlation matrix, and a randomized Korobov lattice rule over the
// remaining dimensions (Genz 1992; Genz and Bretz 2002).  The lattice
// rule's random shifts come from a generator of this module (mvnuni) that
// the program's main generator and `set see` never touch: successive calls
// continue its stream for the whole run.
//
// Arrays are 1-based (slot 0 unused).  Correlations are the strictly lower
// triangle row by row: r(2,1), r(3,1), r(3,2), r(4,1), ...  Integration
// codes per variable: < 0 both limits infinite, 0 (-inf, upper], 1
// [lower, inf), 2 [lower, upper].
//
// Example: three variables with lower limits 0, codes 1 and all
// correlations 0.5 give value 0.25 within the returned error.
#pragma once
#include <cstdint>
#include <vector>

namespace mftfuns {

// The most variables mvndst integrates.
inline constexpr std::int32_t max_vars = 500;

// The probability of the rectangle, value, with its error estimate.
// maxpts: most integrand evaluations.  inform 0 converged (error within
// max(abseps, releps |value|)), 1 maxpts reached first, 2 n < 1 or
// n > 500 (value 0, error 1).  With every code negative the value is 1
// with error 0; one remaining variable gives error 2e-16.
void mvndst(std::int32_t n, const std::vector<double>& lower, const std::vector<double>& upper,
            const std::vector<std::int32_t>& codes, const std::vector<double>& correl,
            std::int32_t maxpts, double abseps, double releps, double& error, double& value,
            std::int32_t& inform);

// Set-up of a problem (the module state used by mvndfn): sorts the limits,
// forms the Cholesky factor, and counts in infis the variables dropped.
// With one remaining variable [d, e] is its probability interval; with two
// the bivariate probability is e (d = 0) and infis grows by one.  Returns 0.
std::int32_t mvndnt(std::int32_t n, const std::vector<double>& correl,
                    const std::vector<double>& lower, const std::vector<double>& upper,
                    const std::vector<std::int32_t>& codes, std::int32_t& infis, double& d,
                    double& e);
// The integrand of the problem set up by mvndnt at the point w(1..n) of
// the unit cube (n = the remaining variables minus one).
double mvndfn(std::int32_t n, const std::vector<double>& w);
// The points mvndst's lattice sums hand to the integrand at once.
inline constexpr std::int32_t batch_points = 16;
// mvndfn at count <= batch_points points at once, point l = 0..count-1
// in points(l n + 1 .. l n + n), its value in values(l): each value is
// mvndfn's at that point to the last bit, but the points' independent
// normal tails and quantiles overlap in the processor.  mvndst integrates
// through it.
void mvndfn_batch(std::int32_t n, std::int32_t count, const std::vector<double>& points,
                  std::vector<double>& values);

// Normal probabilities of the limits a, b under code infin: lower = Phi(a)
// (0 when the lower limit is infinite), upper = Phi(b) (1 when infinite),
// upper at least lower.
void mvnlms(double a, double b, std::int32_t infin, double& lower, double& upper);
// Bivariate rectangle probability of limits lower(1..2), upper(1..2),
// codes infin(1..2) and correlation correl; a quiet NaN for a code other
// than 0, 1 or 2.
double bvnmvn(const std::vector<double>& lower, const std::vector<double>& upper,
              const std::vector<std::int32_t>& infin, double correl);

// Sorts the variables and forms the Cholesky factor cov (packed lower
// triangle) with scaled limits a, b and codes infi; y is work.  Variables
// with negative codes move to the end and are counted in infis.
void covsrt(std::int32_t n, const std::vector<double>& lower, const std::vector<double>& upper,
            const std::vector<double>& correl, const std::vector<std::int32_t>& infin,
            std::vector<double>& y, std::int32_t& infis, std::vector<double>& a,
            std::vector<double>& b, std::vector<double>& cov, std::vector<std::int32_t>& infi);
// Swaps variables p <= q: limits, codes and the rows and columns of c.
void rcswp(std::int32_t p, std::int32_t q, std::vector<double>& a, std::vector<double>& b,
           std::vector<std::int32_t>& infin, std::int32_t n, std::vector<double>& c);

// The integrand: of ndim and a point of the unit cube.
using Integrand = double (*)(std::int32_t, const std::vector<double>&);
// Randomized Korobov lattice rule over ndim dimensions: raises the lattice
// size (and at the largest the number of random shifts, at least 8) until
// the error (3.5 standard errors) meets max(abseps, releps |finest|) or
// maxvls evaluations would be passed.  minvls >= 0 starts afresh and
// returns the evaluations used; a negative minvls continues the saved state
// of the previous call.  inform 0 converged, 1 maxvls reached (also when a
// pending interrupt, interrupt::irupt, ended the rule early).
void dkbvrc(std::int32_t ndim, std::int32_t& minvls, std::int32_t maxvls, Integrand functn,
            double abseps, double releps, double& abserr, double& finest, std::int32_t& inform);
// One randomly shifted and permuted lattice sum of prime points (and their
// reflections); x is work of 2 ndim.
void dksmrc(std::int32_t ndim, std::int32_t klim, double& sumkro, std::int32_t prime,
            std::vector<double>& vk, Integrand functn, std::vector<double>& x);
void dkswap(double& x, double& y);
// The next uniform (0, 1) deviate of the lattice rule's own stream
// (L'Ecuyer's combined multiple recursive generator, moduli 2147483647 and
// 2145483479).
double mvnuni();

}  // namespace mftfuns
