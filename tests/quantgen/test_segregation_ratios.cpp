#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "trait_member.hpp"
#include "quantgen/segregation_ratios.hpp"

namespace {

using pedbuilder::female;
using pedbuilder::male;
using trait_member::m;

// The first line of out that starts with prefix, or "" when none does.
std::string line_starting(const std::string& out, const std::string& prefix) {
  for (const std::string& l : pedbuilder::lines(out))
    if (l.rfind(prefix, 0) == 0) return l;
  return {};
}

TEST(SegregationRatios, MissingParentsOddValuesAndTwins) {
  const double X = basics::missing_real;
  // A: the mother is missing, so her sibship has no mating type, but the
  // father's parent-offspring pairs and the sib pair still count.
  // B: an unaffected father and affected mother; T1, T2 affected MZ
  // twins; K has the value 3, counted in the mating total but missing in
  // the sample and in every pair.
  const std::vector<pedbuilder::Pedigree> peds = {
      {"A", {m("F", "", "", male, 2), m("M", "", "", female, X), m("C1", "F", "M", male, 2), m("C2", "F", "M", female, 2)}},
      {"B",
       {m("F", "", "", male, 1), m("M", "", "", female, 2), m("T1", "F", "M", female, 2),
        m("T2", "F", "M", female, 2, "T1"), m("K", "F", "M", male, 3)}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  const std::string out = kvtest::capture([&] { segregation_ratios::segrat("affection_status", 1, w); });
  // All 6/7 affected; founders F(A), F(B), M(B) 2/3; non-founders 4/4.
  const std::vector<std::string> expected = {
      "Segregation ratios for trait \"affection_\"",
      "   Aff/Tot      6/    7     2/    3     4/    4",
      "   Prop Aff       0.857       0.667       1.000",
      "   Missing            2           1           1",
      "   Matings            0           1           0",
      "   Aff/Tot      0/    0     2/    3     0/    0",
      "   Prop Aff       0.000       0.667       0.000",
  };
  const auto all = pedbuilder::lines(out);
  std::size_t at = 0;
  for (const std::string& e : expected) {
    while (at < all.size() && all[at] != e) ++at;
    EXPECT_LT(at, all.size()) << "missing in order: " << e << "\n" << out;
  }
  // Pairs: the one UxA mating (no AxA); parent-offspring AA from A's
  // father and B's mother with their two children each, AU from B's
  // father with the twins: risk 8 / (8 + 2); the sibs of A; the twins.
  EXPECT_EQ(line_starting(out, "   Marital ").substr(0, 47), "   Marital        0.000           0           1");
  EXPECT_EQ(line_starting(out, "   Par-Off ").substr(0, 47), "   Par-Off        0.800           4           2");
  EXPECT_EQ(line_starting(out, "   Fullsib ").substr(0, 47), "   Fullsib        1.000           1           0");
  EXPECT_EQ(line_starting(out, "   MZ twin ").substr(0, 47), "   MZ twin        1.000           1           0");
  EXPECT_EQ(line_starting(out, "   Halfsib ").substr(0, 47), "   Halfsib        0.000           0           0");
}

TEST(SegregationRatios, NoObservedValuePrintsZeros) {
  const double X = basics::missing_real;
  ped_class::Ped_data w;
  pedbuilder::build(w, {{"A", {m("F", "", "", male, X), m("M", "", "", female, X), m("C", "F", "M", male, X)}}},
                    pedbuilder::Layout{});
  const std::string out = kvtest::capture([&] { segregation_ratios::segrat("a", 1, w); });
  EXPECT_NE(out.find("   Aff/Tot      0/    0     0/    0     0/    0"), std::string::npos) << out;
  EXPECT_NE(out.find("   Missing            3           2           1"), std::string::npos) << out;
  EXPECT_NE(out.find("   Par-Off        0.000           0           0        0.000"), std::string::npos) << out;
  EXPECT_EQ(out.find("NaN"), std::string::npos) << out;
}

}  // namespace
