#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/kvtest.hpp"
#include "../common/pedbuilder.hpp"
#include "foundations/basics.hpp"
#include "quantgen/famimp.hpp"

namespace {

constexpr double miss = basics::missing_real;

// Which relatives a missing value is taken from, and a sibling regression
// that leaves each member out of its own sibling mean.
//   F: A x B have C1 (missing) and C2 (22); D x E have C3 (missing); C1 x G
//      have K (missing).  A takes its offspring; D, with no observed child,
//      its spouse; C1 its spouse before its sibling C2; C3 and K, with
//      observed parents only, stay missing.
//   S: P x Q have S1 10, S2 20, S3 60 and S4 (missing).  The sibling means
//      of S1..S3 are 40, 35 and 15, so the sibling slope is -700/350 = -2
//      and the intercept 30 + 2 * 30 = 90 (the sex column, all male, is
//      aliased); S4's siblings average 30, so it becomes 90 - 60 = 30.
TEST(Famimp, RelativesInTheirOrderAndTheSiblingFit) {
  const std::vector<pedbuilder::Pedigree> peds = {
      {"F",
       {{"A", "", "", 1, {}, {miss}},
        {"B", "", "", 2, {}, {50}},
        {"D", "", "", 1, {}, {miss}},
        {"E", "", "", 2, {}, {40}},
        {"G", "", "", 2, {}, {30}},
        {"C1", "A", "B", 1, {}, {miss}},
        {"C2", "A", "B", 2, {}, {22}},
        {"C3", "D", "E", 1, {}, {miss}},
        {"K", "C1", "G", 1, {}, {miss}}}},
      {"S",
       {{"P", "", "", 1, {}, {70}},
        {"Q", "", "", 2, {}, {50}},
        {"S1", "P", "Q", 1, {}, {10}},
        {"S2", "P", "Q", 1, {}, {20}},
        {"S3", "P", "Q", 1, {}, {60}},
        {"S4", "P", "Q", 1, {}, {miss}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  std::int32_t n = 0;
  const std::string out = kvtest::capture([&] { n = famimp::famimp("age", 1, w, 1); });
  EXPECT_EQ(n, 4) << out;
  for (const char* line : {"Imputed F-A (m) to be ", "(Kids x=22.0000)", "Imputed F-D (m) to be ",
                           "(Spouse x=40.0000)", "Imputed F-C1 (m) to be ", "(Spouse x=30.0000)",
                           "Siblings       3      90.0000       0.0000      -2.0000",
                           "Imputed S-S4 (m) to be 30.0000 (Sibs x=30.0000)", "Imputed      4 missing values."}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  EXPECT_EQ(out.find("F-C3"), std::string::npos) << out;
  EXPECT_EQ(out.find("F-K"), std::string::npos) << out;
  EXPECT_NEAR(ped_class::plocus_el(w, 15, 1), 30.0, 1e-9);
  EXPECT_EQ(ped_class::plocus_el(w, 8, 1), miss);
  EXPECT_EQ(ped_class::plocus_el(w, 9, 1), miss);
}

}  // namespace
