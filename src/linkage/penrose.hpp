// Penrose's sibling-pair test of linkage between two loci, each a marker or
// a trait: every full-sibling pair observed at both loci is concordant or
// discordant at each (equal genotypes allele by allele, or exactly equal
// trait values), and the 2 x 2 table of the two classings is tested for
// association by the r x c table test (ctables::rctest).  Nothing goes to
// the per-locus statistic store.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "dataset/ped_class.hpp"

namespace penrose {

// One locus of the test.
struct Locus {
  std::string_view name;    // the locus name (20 characters)
  std::int32_t column = 0;  // its storage column
  std::int32_t type = 0;    // its type code
};

struct Options {
  Locus locus1, locus2;
  std::int32_t iter = 0;    // Monte Carlo replicates of the table test
  std::int32_t plevel = 0;  // 1 and more: every pair listed
};

// Whether member i is observed at the locus: an active diploid marker with
// its genotype observed, or a quantitative, affection or categorical trait
// with its value present; at any other locus nobody is.
bool observed(const Locus& l, std::int32_t i, const ped_class::Ped_data& work);

struct Result {
  // cells[c1][c2]: pairs concordant (1) or discordant (0) at locus 1 and
  // locus 2.
  std::array<std::array<std::int32_t, 2>, 2> cells{};
  std::int32_t pairs = 0;
  std::int32_t sibships = 0;  // sibships with two or more usable members
};

// The table over the sibships of the active pedigrees, printed with its
// test.  The untyped flags of the members of every sibship scanned are
// left 0 for a member observed at both loci, 1 otherwise.
Result dopenrose(const Options& o, ped_class::Ped_data& work);

}  // namespace penrose
