/*
 * Checks the cross-classification of relative pairs by trait level, and the agreement statistic
 * computed for each class of relative. The first and last tests build small pedigrees, pass them
 * through tables_of, which turns trait values into levels and has famcatass fill a Class_tables,
 * then read counts, cells or statistics by class. The kappa test skips the pedigrees and hands
 * bare 2 x 2 tables to the statistic. The polychoric test needs R with polycor and is skipped
 * otherwise.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "trait_member.hpp"
#include "quantgen/categorical_aggregation.hpp"
#include "quantgen/relpair_classes.hpp"

namespace {

using pedbuilder::female;
using pedbuilder::male;
using pedbuilder::Pedigree;
namespace ca = categorical_aggregation;
namespace rc = relpair_classes;

using trait_member::m;

// Tables of the dataset with levels = the values themselves (1..nlev).
ca::Class_tables tables_of(const std::vector<Pedigree>& peds, std::int32_t nlev, std::int32_t mode = ca::kappa_mode) {
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  // Level 0 stands for a missing value, so real levels start at 1; slot 0 is unused because
  // members are numbered from 1.
  std::vector<std::int32_t> level(static_cast<std::size_t>(w.nobs + 1), 0), run;
  for (std::int32_t i = 1; i <= w.nobs; ++i) {
    const double v = ped_class::plocus_el(w, i, 1);
    w.untyped[static_cast<std::size_t>(i)] = v == basics::missing_real;
    // The cast drops any fraction and nothing here checks the range, so trait values must be whole
    // numbers from 1 to nlev.
    level[static_cast<std::size_t>(i)] = v == basics::missing_real ? 0 : static_cast<std::int32_t>(v);
  }
  ca::Class_tables t;
  t.nlev = nlev;
  // The arrays are sized before the call: nlev x nlev cells for each class, while count and stat
  // get one extra element so that nclass itself is a valid index.
  t.table.assign(static_cast<std::size_t>(rc::nclass * nlev * nlev), 0);
  t.count.assign(rc::nclass + 1, 0);
  t.stat.assign(rc::nclass + 1, 0.0);
  ca::famcatass(mode, level, w, run, t);
  return t;
}

TEST(CategoricalTables, CellsOfSibsSpousesAndUncles) {
  const double X = basics::missing_real;
  // A full-sib pair at levels 1 and 2 (parents unobserved).
  auto t = tables_of({{"S", {m("F", "", "", male, X), m("M", "", "", female, X), m("A", "F", "M", male, 1),
                             m("B", "F", "M", female, 2)}}},
                     2);
  // One sib pair counts twice, once in each order, which makes the table symmetric.
  EXPECT_EQ(t.count[rc::fullsib], 2);
  EXPECT_EQ(t.cell(rc::fullsib, 1, 2), 1);
  EXPECT_EQ(t.cell(rc::fullsib, 2, 1), 1);
  EXPECT_EQ(t.cell(rc::fullsib, 1, 1) + t.cell(rc::fullsib, 2, 2), 0);
  // Two couples agreeing, at levels 1 and 2: spouse kappa 1.
  t = tables_of({{"C1", {m("F", "", "", male, 1), m("M", "", "", female, 1), m("A", "F", "M", male, X)}},
                 {"C2", {m("F", "", "", male, 2), m("M", "", "", female, 2), m("A", "F", "M", male, X)}}},
                2);
  EXPECT_EQ(t.count[rc::husband_wife], 2);
  EXPECT_DOUBLE_EQ(t.stat[rc::husband_wife], 1.0);
  // An uncle at 1 and his niece at 2: the niece heads the row.
  t = tables_of({{"U",
                  {m("G1", "", "", male, X), m("G2", "", "", female, X), m("W", "", "", female, X),
                   m("A", "G1", "G2", male, X), m("U", "G1", "G2", male, 1), m("N", "A", "W", female, 2)}}},
                2);
  // Unlike sibs, this pair is entered in one order only, so the mirrored cell (1, 2) gets nothing
  // from it.
  EXPECT_EQ(t.count[rc::avuncular], 1);
  EXPECT_EQ(t.cell(rc::avuncular, 2, 1), 1);
}

TEST(CategoricalTables, KappaOfTables) {
  struct Case { std::vector<std::int32_t> cells; double kappa; };
  // Cells run row by row. In the last case 35 of 50 agree, so po = 0.7; the margins 25, 25 and 30,
  // 20 give pe = (25 x 30 + 25 x 20) / 2500 = 0.5, and (0.7 - 0.5) / (1 - 0.5) = 0.4.
  const Case cases[] = {
      {{1, 0, 0, 1}, 1.0},        // perfect agreement
      {{0, 1, 1, 0}, -1.0},       // complete disagreement, balanced margins
      {{3, 0, 0, 0}, 0.0},        // a single level: chance agreement 1
      {{0, 0, 0, 0}, 0.0},        // empty
      {{2, 4, 0, 0}, 0.0},        // rows all at level 1
      {{20, 5, 10, 15}, 0.4}};    // po 0.7, pe 0.5
  for (const Case& c : cases) EXPECT_NEAR(ca::kappa(2, c.cells.data()), c.kappa, 1e-12);
}

TEST(CategoricalTables, PolychoricClassAgreesWithR) {
  if (!rpeer::have_r("polycor")) GTEST_SKIP() << "R package polycor not found";
  // Sibships of two with levels drawn so that the full-sib table is mixed.
  const std::int32_t lv[][2] = {{1, 1}, {1, 2}, {2, 2}, {3, 3}, {2, 3}, {1, 1}, {3, 2}, {2, 2},
                                {1, 3}, {3, 3}, {2, 1}, {1, 1}, {2, 2}, {3, 3}, {1, 2}, {3, 3}};
  std::vector<Pedigree> peds;
  int k = 0;
  for (const auto& p : lv) {
    ++k;
    // Parents are left missing so that only the two children carry levels.
    peds.push_back({"P" + std::to_string(k),
                    {m("F", "", "", male, basics::missing_real), m("M", "", "", female, basics::missing_real),
                     m("A", "F", "M", male, p[0]), m("B", "F", "M", male, p[1])}});
  }
  const auto t = tables_of(peds, 3, ca::polychoric_mode);
  std::string cells;
  // R receives the cells counted here, so the comparison tests the correlation estimate and not
  // the counting.
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) cells += (cells.empty() ? "" : ",") + std::to_string(t.cell(rc::fullsib, a, b));
  const auto out = rpeer::run("library(polycor)\nx <- matrix(c(" + cells +
                              "), 3, byrow = TRUE)\ncat(sprintf('%.10g', polychor(x, ML = FALSE)), '\\n')\n");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(t.stat[rc::fullsib], out[0], 2e-3);
}

}  // namespace
