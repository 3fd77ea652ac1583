// Bound-constrained minimisation without derivatives: Powell's BOBYQA
// (Powell 2009, "The BOBYQA algorithm for bound constrained optimization
// without derivatives", report DAMTP 2009/NA06, Cambridge), trust-region
// steps on a quadratic model that interpolates npt function values, with
// its published routines, constants and printed texts.  The texts go to
// the screen, not to the file chosen with `out`.
//
// The objective is calfun: one of the two model likelihoods, chosen by
// bobyqa_liktyp; the model code installs them in the two slots below.
//
// Arrays are 1-based (slot 0 unused).  The work array w holds at least
// (npt + 5)(npt + n) + 3n(n + 5)/2 reals.  The inner routines take
// pointers p with p[1] the first element, as the published code passes
// sections of w; matrices are by columns (xpt npt x n, bmat ndim x n,
// zmat npt x (npt - n - 1)).
//
// Protocol:
//   bobyqa_optimizer::bobyqa_liktyp = 1;
//   std::vector<double> w((npt + 5) * (npt + n) + 3 * n * (n + 5) / 2 + 1);
//   bobyqa_optimizer::bobyqa(n, 2 * n + 1, x, xl, xu, rhobeg, rhoend, 0, 5000, w);
//   f = objective at x;  evaluations: bobyqa_optimizer::bobyqa_funeval
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace bobyqa_optimizer {

using Objective = std::function<double(std::int32_t n, const std::vector<double>& x)>;

extern std::int32_t bobyqa_liktyp;   // 1: mvnlik_objective, other: mftlik_objective
extern std::int32_t bobyqa_funeval;  // objective evaluations of the last run
// The variance-component likelihood (minus twice the log-likelihood) and
// the threshold-model likelihood; an empty slot evaluates to NaN.
extern Objective mvnlik_objective;
extern Objective mftlik_objective;

// Minimises calfun over xl <= x <= xu from x; x holds the best point found
// on return (the optimizer does not return the value).  The run also ends,
// at the best point so far, after an evaluation that is no number or at a
// pending interrupt (interrupt::irupt), polled at every evaluation.  npt must be in
// n + 2 .. (n + 1)(n + 2)/2 and every xu(i) - xl(i) at least 2 rhobeg,
// otherwise a message is printed and nothing is computed (bobyqa_funeval
// is then left as it was).  iprint 0 silent, 1 the final summary and the
// reason of an early return, 2 also each reduction of the radius, 3 also
// every function value.
void bobyqa(std::int32_t n, std::int32_t npt, std::vector<double>& x, const std::vector<double>& xl,
            const std::vector<double>& xu, double rhobeg, double rhoend, std::int32_t iprint,
            std::int32_t maxfun, std::vector<double>& w);

// f = the objective chosen by bobyqa_liktyp at x(1..n).
void calfun(std::int32_t n, const double* x, double& f);

void bobyqb(std::int32_t n, std::int32_t npt, double* x, const double* xl, const double* xu,
            double rhobeg, double rhoend, std::int32_t iprint, std::int32_t maxfun, double* xbase,
            double* xpt, double* fval, double* xopt, double* gopt, double* hq, double* pq,
            double* bmat, double* zmat, std::int32_t ndim, double* sl, double* su, double* xnew,
            double* xalt, double* d, double* vlag, double* w);
void prelim(std::int32_t n, std::int32_t npt, double* x, const double* xl, const double* xu,
            double rhobeg, std::int32_t iprint, std::int32_t maxfun, double* xbase, double* xpt,
            double* fval, double* gopt, double* hq, double* pq, double* bmat, double* zmat,
            std::int32_t ndim, const double* sl, const double* su, std::int32_t& nf,
            std::int32_t& kopt);
void rescue(std::int32_t n, std::int32_t npt, const double* xl, const double* xu,
            std::int32_t iprint, std::int32_t maxfun, double* xbase, double* xpt, double* fval,
            double* xopt, double* gopt, double* hq, double* pq, double* bmat, double* zmat,
            std::int32_t ndim, double* sl, double* su, std::int32_t& nf, double delta,
            std::int32_t& kopt, double* vlag, double* ptsaux, double* ptsid, double* w);
void altmov(std::int32_t n, std::int32_t npt, const double* xpt, const double* xopt,
            const double* bmat, const double* zmat, std::int32_t ndim, const double* sl,
            const double* su, std::int32_t kopt, std::int32_t knew, double adelt, double* xnew,
            double* xalt, double& alpha, double& cauchy, double* glag, double* hcol, double* w);
void trsbox(std::int32_t n, std::int32_t npt, const double* xpt, const double* xopt,
            const double* gopt, const double* hq, const double* pq, const double* sl,
            const double* su, double delta, double* xnew, double* d, double* gnew, double* xbdi,
            double* s, double* hs, double* hred, double& dsq, double& crvmin);
void update(std::int32_t n, std::int32_t npt, double* bmat, double* zmat, std::int32_t ndim,
            double* vlag, double beta, double denom, std::int32_t knew, double* w);

}  // namespace bobyqa_optimizer
