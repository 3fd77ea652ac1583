/*
 * Checks relative-pair class sums and jackknife rules against values worked by hand. Pairs enter a
 * numbered class one at a time; a closing call then turns the sums into standard deviations and a
 * correlation in the same fields, so these are read only after it. The MZ test alone needs a built
 * pedigree.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/pedbuilder.hpp"
#include "foundations/basics.hpp"
#include "quantgen/relpair_classes.hpp"

namespace {

using relpair_classes::Class_sums;

TEST(RelpairClasses, SumsGiveSampleStandardDeviationsAndPearsonCorrelation) {
  // x = 1,2,3,4 ; y = 2,1,4,3: sd = sqrt(5/3) each, r = (sum dx dy)/(3 sd sd)
  // with sum dx dy = 3, so r = 3/5.
  Class_sums s(2);
  const double x[] = {1, 2, 3, 4}, y[] = {2, 1, 4, 3};
  for (int i = 0; i < 4; ++i) relpair_classes::corr(2, x[i], y[i], s);
  relpair_classes::corrstd(s);
  EXPECT_EQ(s.count[2], 4);
  EXPECT_NEAR(s.ss1[2], std::sqrt(5.0 / 3.0), 1e-12);
  EXPECT_NEAR(s.ss2[2], std::sqrt(5.0 / 3.0), 1e-12);
  EXPECT_NEAR(s.cross[2], 0.6, 1e-12);
  // An empty class and a constant class have correlation 0.
  EXPECT_EQ(s.cross[1], 0.0);
  // The first value is 5 in both pairs, so the correlation would be 0 / 0; it must come out as 0,
  // not NaN.
  Class_sums c(1);
  relpair_classes::corr(1, 5, 1, c);
  relpair_classes::corr(1, 5, 2, c);
  relpair_classes::corrstd(c);
  EXPECT_EQ(c.cross[1], 0.0);
  EXPECT_NEAR(c.ss2[1], std::sqrt(0.5), 1e-12);
}

TEST(RelpairClasses, DoubleEntryGivesTheIntraclassCorrelation) {
  // Pairs (1,3) and (2,2) entered both ways: mean 2, var 2/3, cross -2/3 -> r = -1.
  Class_sums s(1);
  for (auto [a, b] : {std::pair{1.0, 3.0}, std::pair{2.0, 2.0}}) {
    relpair_classes::corr(1, a, b, s);
    relpair_classes::corr(1, b, a, s);
  }
  relpair_classes::corrstd(s);
  // Both sides hold 1, 3, 2, 2, only in another order.
  EXPECT_NEAR(s.ss1[1], s.ss2[1], 1e-15);
  EXPECT_NEAR(s.cross[1], -2.0 / 3.0 / (2.0 / 3.0), 1e-12);
}

TEST(RelpairClasses, DeletionSizeFollowsTheSampleAndStaysBelowIt) {
  struct Case { std::int32_t jdraw, n, d; };
  // With no size given, the results fit n / 10 held between 1 and 10; a given size is cut to 100
  // or n - 1, so 100 of 40 gives 39.
  const Case cases[] = {{basics::missing, 50, 5},  {basics::missing, 9, 1},  {basics::missing, 500, 10},
                        {basics::missing, 10, 1},  {250, 5000, 100},         {1, 20, 1},
                        {100, 40, 39},             {5, 2, 1},                {basics::missing, 2, 1}};
  for (const Case& c : cases) EXPECT_EQ(relpair_classes::deletion_size(c.jdraw, c.n), c.d) << c.jdraw << " " << c.n;
}

TEST(RelpairClasses, JackknifeDecision) {
  std::vector<std::int32_t> count(19, 0);
  count[5] = 2;
  EXPECT_FALSE(relpair_classes::jack_useful(count, 200, 0));
  count[5] = 3;
  count[11] = 1000000;  // a sex subclass is not counted
  EXPECT_TRUE(relpair_classes::jack_useful(count, 200, 0));
  EXPECT_FALSE(relpair_classes::jack_useful(count, 0, 2));
  // Class 4 does count: at this size a last argument of 0 declines the jackknife, while 1 still
  // runs it.
  count[4] = 100000;
  EXPECT_FALSE(relpair_classes::jack_useful(count, 200, 0));
  EXPECT_TRUE(relpair_classes::jack_useful(count, 200, 1));
}

TEST(RelpairClasses, MzPairsByCoTwinIndex) {
  std::vector<pedbuilder::Pedigree> peds = {{"T",
                                             {{"F", "", "", 1},
                                              {"M", "", "", 2},
                                              {"A", "F", "M", 1},
                                              {"B", "F", "M", 1, {}, {}, "A"},
                                              {"C", "F", "M", 1}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  // Members are numbered as listed, so 3 and 4 are A and B; only B names its twin, yet both orders
  // must match.
  EXPECT_TRUE(relpair_classes::ismzpair(3, 4, w));
  EXPECT_TRUE(relpair_classes::ismzpair(4, 3, w));
  // A and C share parents and sex, which is not enough.
  EXPECT_FALSE(relpair_classes::ismzpair(3, 5, w));
  EXPECT_FALSE(relpair_classes::ismzpair(1, 2, w));
}

}  // namespace
