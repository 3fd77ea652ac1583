// Counters of the variable-metric minimiser, reset at the start of every
// varmet_optimizer::varmet call.  An objective that cannot be evaluated at
// the point it was given sets ler.
#pragma once
#include <cstdint>

namespace as319 {

extern std::int32_t ifn;  // objective evaluations, each gradient counting n
extern std::int32_t ig;   // gradient evaluations
extern std::int32_t ler;  // non-zero: the last evaluation was undefined

}  // namespace as319
