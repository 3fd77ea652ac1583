// Random pedigrees for `sim ped`: a founder, a spouse for each member who
// founds a family, and sibships of a drawn size, generation by generation,
// written in the program's own pedigree text format with every data field
// of the declared loci missing, so that `run` reads them as a new dataset.
#pragma once
#include <cstdint>
#include <string>

namespace simulated_pedigrees {

// Capacity of one pedigree (members 1..max_members).
inline constexpr std::int32_t max_members = 50000;

struct Simped_options {
  std::int32_t pedigrees = 100;  // pedigrees written, numbered 1..pedigrees
  std::int32_t depth = 2;        // generations (1: one founder per pedigree)
  std::int32_t min_sibship = 0;  // smallest sibship size (the first founder has at least 1 child)
  std::int32_t max_sibship = 2;  // largest sibship size
  std::int32_t fields = 0;       // data fields per line: one per trait, two per marker
};

// Writes the pedigrees on the open unit, drawing from the analysis
// generator (rngs::random), so that one `set see` repeats them.
//   depth 2, sizes 0..2, one marker: " <ped> <1>  x x m x x" for a male founder,
//   then his spouse, then 1 or 2 children " <ped> <3> <1> <2>  f x x".
// Stops at a pending interrupt between two pedigrees: status::interrupted,
// else status::ok.
[[nodiscard]] int simdata(int unit, const Simped_options& options);

// The members a pedigree of simdata has on average (at most max_members):
// sizes 1..3 for the founder and depth 2 give 1 + 1 + 2 = 4.
double expected_members(const Simped_options& options);

// One letter for an affection value: scheme 1 "n" (1), "y" (2), "x" (other);
// scheme 2 "U", "A", "?".
char wraff(double value, std::int32_t scheme);

}  // namespace simulated_pedigrees
