// Controls of the multivariate normal orthant integrator: which algorithm
// evaluates the probabilities and, for the Genz algorithm, its budget of
// function evaluations and its error bounds.  `set mft` changes them; the
// integrator reads them at every call.
#pragma once
#include <cstdint>

namespace mftcontrol {

extern std::int32_t mftalgo;  // 1 Mendell-Elston, 2 Genz
extern std::int32_t mfteval;  // Genz: evaluations per dimension
extern double abseps;         // Genz: absolute error bound
extern double releps;         // Genz: relative error bound

}  // namespace mftcontrol
