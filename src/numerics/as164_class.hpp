// The shared least-squares workspace: the regression commands keep their
// last fit here between commands (the triangle r, the coefficients b, their
// covariance matrix cov, all 1-based) and other users borrow it as
// scratch.  It lives for the whole run; the end of the run releases it.
#pragma once
#include <cstdint>
#include <vector>

namespace as164_class {

extern std::vector<double> r;       // triangle of the last fit, np(np+1)/2
extern std::vector<double> b;       // coefficients of that fit
extern std::vector<double> cov;     // packed covariance of the coefficients
extern std::int32_t as164_nterms;   // np of the polynomial fit, 0 when none is held

// Releases each of b, cov and r that is held and sets as164_nterms to 0.
void clean_as164();

}  // namespace as164_class
