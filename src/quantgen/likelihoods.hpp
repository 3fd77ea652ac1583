// The objectives of the variance-component (VC) and threshold-model (MFT)
// fits over the families of ibd_class, and the covariance of the VC fixed
// effects.  Both objectives are minus twice a log-likelihood (the VC one
// without its constant n ln 2 pi) of the parameter vector x(1..npar):
//   x(1..nf)   intercept and coefficients of design columns 2..nf
//   x(nf+1)    first component (vc_typ >= 1), x(nf+2) second (vc_typ 2)
//   x(npar)    VC only: the residual variance
// A variance enters as |x|, an MFT proportion as |x| / (|x| + 1), so every
// real x is admissible.  The objectives use ibd_class::a, c, m and censor
// as work space (allocated by the fitting command for its largest family)
// and allocate nothing themselves on the common path.
//
// Example: one unrelated member with value y, x = (mu, e) at vc_typ 0:
// mvnlik = ln e + (y - mu)^2 / e.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace likelihoods {

extern std::int32_t mftlik_plevel;   // print level of the threshold objective's notes
extern std::int32_t mftlik_nerrors;  // families whose integration failed in the last call
// The first family whose term made the last objective impossible (1e99: a
// covariance that cannot be inverted, a threshold probability of 0 or one
// the integrator could not give), 0 when none did.
extern std::int32_t failed_family;
// [1] the last MFT objective from p - err, [2] from p + err (Genz only).
extern std::array<double, 3> mftlik_interval;

// Minus twice the multivariate normal log-likelihood of the families;
// 1e99 (and a note) when a family's covariance cannot be inverted; 1e99
// with as319::ler set (undefined) at a pending interrupt, polled family
// by family and inside the factorisations.
double mvnlik(std::int32_t npar, const std::vector<double>& x);
// Minus twice the log-probability of the families' affection outcomes
// under thresholds on correlated normal liabilities, by the Mendel-Elston
// approximation or Genz integration (mftcontrol::mftalgo).  A family the
// Mendel-Elston approximation cannot integrate (a conditional tail that
// underflows) has no probability: the objective is then 1e99 and
// undefined (as319::ler), never the product of the members before the
// failure.  A pending interrupt gives 1e99, undefined, as for mvnlik.
double mftlik(std::int32_t npar, const std::vector<double>& x);
// The probability p (error estimate err, 0 for Mendel-Elston) of the
// outcomes ibd_class::censor[1..n] (1 above the threshold) given the
// thresholds ibd_class::m[1..n] and the liability correlations in
// ibd_class::a (strict lower triangle by rows), by the integrator
// mftcontrol::mftalgo chooses; independent members are the product of
// their tails.  Returns the integrator's code: 0 fine; Mendel-Elston its
// fault; Genz 1 budget spent, 2 too many members.
int family_probability(std::int32_t n, bool independent, double& p, double& err);
// family_probability for an evaluation over many families: with Genz
// integration a family whose problem (thresholds, outcomes and
// correlations) is that of an earlier family of the same evaluation up to
// the order of the members takes that family's probability, error and
// code instead of being integrated afresh (nuclear families alike in
// shape and outcomes share one integral).  The Mendel-Elston approximation
// depends on the order of the members and is cheap: it and independent
// members go to family_probability as they are.  begin_evaluation starts
// an evaluation over up to nfam families and forgets the integrals of the
// last one, so that each evaluation draws its own.
void begin_evaluation(std::int32_t nfam);
int shared_probability(std::int32_t n, bool independent, double& p, double& err);
// vcv(1..nf(nf+1)/2) = the packed generalised least-squares covariance of
// the nf fixed effects at components s1, s2 and residual se.
void vcov(double s1, double s2, double se, std::vector<double>& vcv);

// Puts mvnlik and mftlik in the slots of the bounded minimiser.
void install_objectives();

}  // namespace likelihoods
