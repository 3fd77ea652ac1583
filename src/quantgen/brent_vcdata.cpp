/*
 * Finds each interval end by running Brent's method on the distance between the objective and
 * boundlik, which falls to 0 where the two cross. The callbacks receive only the trial value, so
 * vcprofile must first set the shared variables, and calls cannot overlap.
 */
#include "quantgen/brent_vcdata.hpp"

#include <cmath>

#include "foundations/basics.hpp"
#include "numerics/brent.hpp"
#include "quantgen/likelihoods.hpp"

namespace brent_vcdata {

using basics::ix;

std::vector<double> profpars;
std::int32_t totpar = 0;
std::int32_t ppar = 0;
double boundlik = 0.0;
double totvar = 0.0;

double brent_proflik(double v) {
  profpars[ix(ppar)] = v;
  profpars[ix(totpar)] = totvar - v;
  return std::fabs(likelihoods::mvnlik(totpar, profpars) - boundlik);
}

double brent_proflik_mft(double v) {
  profpars[ix(ppar)] = v;
  const auto d = static_cast<float>(likelihoods::mftlik(totpar, profpars) - boundlik);
  return std::fabs(static_cast<double>(d));
}

void vcprofile(std::int32_t type, std::int32_t pp, std::int32_t nf, std::int32_t npar,
               const std::vector<double>& x, double fmin, double& lo, double& hi) {
  lo = 0.0;
  hi = 0.0;
  profpars.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(npar + 1));
  totpar = npar;
  ppar = pp;
  boundlik = fmin + 3.84;
  totvar = 0.0;
  // For VC this is component plus residual: with 2 and 3 the total is 5, and a trial value of 1
  // gets residual 4.
  for (std::int32_t i = nf + 1; i <= npar; ++i) totvar += x[ix(i)];
  const double xhat = x[ix(nf + 1)];
  if (type == 1 && npar == nf + 2 && pp == nf + 1) {
    auto f = [](double& v) { return brent_proflik(v); };
    lo = brent::brent(0.0, xhat, f, 0.001);
    hi = brent::brent(xhat, totvar, f, 0.001);
  } else if (type == 2 && npar == nf + 1 && pp == nf + 1) {
    // The MFT residual is fixed at 1, so a parameter m is the proportion m / (m + 1): 0.25 becomes
    // 0.2.
    totvar += 1.0;
    auto f = [](double& v) { return brent_proflik_mft(v); };
    const double m = brent::brent(0.0, xhat, f, 0.001);
    const double o = brent::brent(xhat, totvar, f, 0.001);
    lo = std::fabs(m / (m + 1.0));
    hi = std::fabs(o / (o + 1.0));
  }
  std::vector<double>().swap(profpars);
}

}  // namespace brent_vcdata
