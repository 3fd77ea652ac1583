/*
 * Sets the integrator's starting controls, which stay until changed at run time.
 */
#include "numerics/mftcontrol.hpp"

namespace mftcontrol {

std::int32_t mftalgo = 1;
std::int32_t mfteval = 2000;
double abseps = 5e-05;
double releps = 0.0;

}  // namespace mftcontrol
