// One Mendelian draw of a child's genotype from its parents, and the copy
// that gives an MZ co-twin the same genotype.
#include <gtest/gtest.h>

#include "foundations/rngs.hpp"
#include "numerics/genedrop.hpp"
#include "foundations/basics.hpp"

namespace {

TEST(Genoff, OneAlleleOfEachParentAndTwinCopy) {
  genedrop::genotype_set g(4, {basics::missing, basics::missing});
  g[1] = {1, 2};
  g[2] = {3, 4};
  rngs::set_rng_seeds(11, 22, 33);
  for (int r = 0; r < 50; ++r) {
    genedrop::genoff(3, 1, 2, g);
    EXPECT_TRUE(g[3][0] == 1 || g[3][0] == 2);
    EXPECT_TRUE(g[3][1] == 3 || g[3][1] == 4);
  }
  g[2] = {1, 1};
  genedrop::genoff(3, 2, 1, g);
  EXPECT_LE(g[3][0], g[3][1]);  // smaller first whichever parent gave it
  genedrop::gencopy(1, 3, g);
  EXPECT_EQ(g[1], g[3]);
}

}  // namespace
