// The three seeds of the uniform generator and the values they were last set
// to.  The current seeds move with every draw; the initial copies only change
// when the seeds are set, so that a run can be repeated from them.
#pragma once
#include <cstdint>
#include <string>

namespace rndseed {

extern std::int32_t ix;      // first seed, modulus 30269
extern std::int32_t iy;      // second seed, modulus 30307
extern std::int32_t iz;      // third seed, modulus 30323
extern std::int32_t initix;  // the seeds as last set
extern std::int32_t initiy;
extern std::int32_t initiz;

// "Seeds for RNG (AS183)=" and the current seeds, each after one blank in a
// field of 5.
std::string seeds_text();
// "Initial RNG seeds    =" and the seeds as last set, in the same layout.
std::string initial_seeds_text();
// The report of `set see`: the current seeds and an empty line, unless the
// print level is negative.
void print_seeds(int plevel);

}  // namespace rndseed
