// The 95% profile-likelihood interval of the first component of a
// one-component variance-component (VC) or threshold (MFT) fit: on each
// side of the estimate, the value of the component at which the objective
// exceeds its minimum by 3.84 (the 95% point of chi-square on 1 df), the
// other parameters held at their estimates.  For VC the residual takes
// what the component gives up, so that the two keep their fitted total;
// for MFT only the profiled proportion parameter moves.
#pragma once
#include <cstdint>
#include <vector>

namespace brent_vcdata {

extern std::vector<double> profpars;  // the parameter vector being varied (during a call)
extern std::int32_t totpar;           // its length
extern std::int32_t ppar;             // position of the profiled parameter
extern double boundlik;               // the minimum plus 3.84
extern double totvar;                 // the total the profiled and last parameters share

// |mvnlik - boundlik| with the component at v and the residual at totvar - v.
double brent_proflik(double v);
// |mftlik - boundlik| (rounded to single precision) with the profiled
// proportion parameter at v.
double brent_proflik_mft(double v);

// type 1 VC, 2 MFT; x(1..npar) the fitted vector, fmin the objective there.
// lo and hi: the interval ends (VC on the parameter's scale, MFT as
// proportions); both 0 when the model is not a one-component model.
void vcprofile(std::int32_t type, std::int32_t ppar, std::int32_t nf, std::int32_t npar,
               const std::vector<double>& x, double fmin, double& lo, double& hi);

}  // namespace brent_vcdata
