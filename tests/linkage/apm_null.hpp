// The null data of the affected pedigree member tests: each replicate
// drops a marker through every five-member family of the dataset and makes
// each member affected (trait column 1) with probability 0.4, so that the
// marker is unlinked to the trait.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/rngs.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_sim.hpp"

namespace apmnull {

// One replicate into marker 1 (allele columns 1 and 2); with
// untyped_parents the two parents keep their dropped genotypes as filled-in
// ones (negated), so that they count as untyped with starting genotypes.
inline void replicate(ped_class::Ped_data& w, const alleles_class::Allele_data& al, genedrop::genotype_set& g,
                      bool untyped_parents = false) {
  for (std::int32_t k = 1; k <= w.nped; ++k) {
    simped(k, w, al, g);
    for (std::int32_t m = 1; m <= 5; ++m) {
      const std::int32_t i = w.num[static_cast<std::size_t>(k - 1)] + m;
      const std::int32_t s = untyped_parents && m <= 2 ? -1 : 1;
      EXPECT_EQ(ped_class::set_geno(i, 1, 2, w, s * g[static_cast<std::size_t>(m)][0],
                                    s * g[static_cast<std::size_t>(m)][1]), 0);
      ped_class::plocus_el(w, i, 1) = rngs::random() < 0.4 ? 2.0 : 1.0;
    }
  }
}

}  // namespace apmnull
