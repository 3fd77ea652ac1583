// Variable-metric (BFGS) minimisation without derivatives from the caller:
// Nash's Algorithm 21 in the form of Applied Statistics Algorithm AS 319
// (Koval 1997), with a forward-difference gradient.  Counters are in module
// as319.  Vectors are 1-based (slot 0 unused).
//
// Protocol:
//   std::int32_t maxfn = 0;  // 0: the limit 1000, written back
//   varmet_optimizer::varmet(fn, n, b, fmin, 1e-10, 1e-4, maxfn, ifault, 0);
//   if (ifault != 0) varmet_optimizer::vmerr(ifault, maxfn);
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace varmet_optimizer {

// The objective: the value at the parameter vector x(1..n); it sets
// as319::ler when the value is undefined there.
using Objective = std::function<double(std::int32_t n, const std::vector<double>& x)>;

// Minimises fn from the start b; on return b holds the best point and fmin
// the lowest value (after fault 4 or 5 raised in a line search, b holds the
// last trial point).  step: relative step of the numerical gradient;
// acctol: acceptance tolerance of the line search; maxfn: limit on
// as319::ifn (0 becomes 1000, written back).  ifault 0 converged; 1 the
// objective is undefined at the start; 2 the gradient is undefined in too
// many directions; 3 no defined point along a search direction; 4 maxfn
// exceeded; 5 interrupted by the user.  iprint >= 2 prints a trace line
// after the first evaluation and after every line-search evaluation.
void varmet(const Objective& fn, std::int32_t n, std::vector<double>& b, double& fmin,
            double step, double acctol, std::int32_t& maxfn, int& ifault, std::int32_t iprint);
// Forward-difference gradient of fn at b into g(1..n), f0 = fn(b); work is
// scratch.  ifault is set only to 2: when directions were undefined and
// their number exceeds n - 2.
void grad(const Objective& fn, std::int32_t n, std::vector<double>& b, double f0,
          std::vector<double>& g, std::vector<double>& work, double step, int& ifault);
// Prints the error text of a varmet fault code (nothing for other codes).
void vmerr(int ifault, std::int32_t maxfn);

}  // namespace varmet_optimizer
