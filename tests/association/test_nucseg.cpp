// The case-parent trio tests on small trio sets counted by hand, fits
// worked out in closed form and checked against R's glm, and their share
// of small P-values on trios without any effect.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "common/null_table.hpp"

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "association/nucseg.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "numerics/teststats.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

// Checks the trio tests stage by stage: the cell a trio falls into, the choice of the test allele,
// the spreading of cells over the rows of the two designs, the fits, and the printed report. Trio
// sets go through run, which calls the whole of nucseg::nucseg, while the tests of the fits start
// from cell counts made by cells and call nucseg::fit directly; families turns such counts back
// into trios so that both ways can be compared. Cells are numbered 1 to 10 by mating type and
// child, and the count vectors and design matrices also start at index 1, with slot 0 unused. The
// simulated P-values at the end feed two calibration rows.
const std::string name = "m1                  ";

// The founders come first, so the child's 1 and 2 are the positions of father and mother in the
// list. The default trait of 2 makes the child a case.
Family trio(Genotype fa, Genotype mo, Genotype child, double trait = 2.0) {
  return Family(2, {Member(0, 0, male, {fa}), Member(0, 0, female, {mo}), Member(1, 2, female, {child}, {trait})});
}

struct Outcome {
  nucseg::Result r;
  // No P-value is negative, so -1 left here would reveal a call that stored nothing.
  double p = -1.0;
  std::string out;
};

// With allele left missing, nucseg picks the test allele itself; tests that expect particular
// cells from skewed data give it explicitly.
Outcome run(ped_class::Ped_data& ped, std::int32_t plevel, std::int32_t allele = basics::missing,
        int code = 0, double threshold = basics::missing_real) {
  nucseg::Options o;
  o.traitcol = 1;
  o.code = code;
  o.threshold = threshold;
  o.allele = allele;
  Outcome r;
  r.out = capture([&] { nucseg::nucseg(o, name, 1, 1, ped, r.p, plevel, r.r); });
  return r;
}

// Slots not named are zero, so a comparison with the result also shows that no trio landed in
// another cell. A cell named twice keeps its last count; counts are not added up.
nucseg::Cells cells(std::initializer_list<std::pair<int, int>> counts) {
  nucseg::Cells c{};
  for (const auto& [k, n] : counts) c[static_cast<std::size_t>(k)] = n;
  return c;
}

TEST(Nucseg, CellsByMatingTypeAndChild) {
  struct Case {
    int father, mother, child, cell;
  };
  // Father, mother and child are given as copies of the test allele. These are the 15 combinations
  // Mendel allows, with both orders of an unequal mating going to the same cell.
  const Case cases[] = {{2, 2, 2, 1}, {2, 1, 2, 2}, {1, 2, 2, 2}, {2, 1, 1, 3}, {1, 2, 1, 3},
                        {2, 0, 1, 4}, {0, 2, 1, 4}, {1, 1, 2, 5}, {1, 1, 1, 6}, {1, 1, 0, 7},
                        {1, 0, 1, 8}, {0, 1, 1, 8}, {1, 0, 0, 9}, {0, 1, 0, 9}, {0, 0, 0, 10}};
  for (const Case& c : cases)
    EXPECT_EQ(nucseg::cell(c.father, c.mother, c.child), c.cell) << c.father << c.mother << c.child;
}

TEST(Nucseg, TriosFallIntoTheirCells) {
  struct Case {
    std::string what;
    std::vector<Family> fams;
    nucseg::Cells cells;
  };
  const Case cases[] = {
      {"2x1 with a homozygous child", {trio({1, 1}, {1, 2}, {1, 1})}, cells({{2, 1}})},
      {"2x1 with a heterozygous child", {trio({1, 2}, {1, 1}, {1, 2})}, cells({{3, 1}})},
      {"1x1 with a heterozygous child", {trio({1, 2}, {1, 2}, {1, 2})}, cells({{6, 1}})},
      {"2x0, 1x0 and 0x0", {trio({1, 1}, {2, 2}, {1, 2}), trio({2, 2}, {1, 2}, {2, 2}), trio({2, 2}, {2, 2}, {2, 2})},
       cells({{4, 1}, {9, 1}, {10, 1}})},
      // Two affected sibs of the same parents are two trios.
      {"two affected sibs",
       {Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{2, 2}}), Member(1, 2, male, {{1, 2}}, {2.0}),
                   Member(1, 2, female, {{2, 2}}, {2.0})})},
       cells({{8, 1}, {9, 1}})},
      {"unaffected, untyped parent, missing trait",
       {trio({1, 1}, {1, 1}, {1, 1}, 1.0), trio({X, X}, {1, 1}, {1, 1}), trio({1, 1}, {1, 1}, {1, 1}, basics::missing_real),
        trio({1, 1}, {1, 1}, {1, 1})},
       cells({{1, 1}})},
      // A child the parents cannot have (1/1 from 2/2 x 1/2) is left out.
      {"Mendelian inconsistency", {trio({2, 2}, {1, 2}, {1, 1}), trio({1, 2}, {1, 2}, {1, 1})}, cells({{5, 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ped = pedfix::build(c.fams);
    // Allele 1 is fixed as the test allele. In the set with 2x0, 1x0 and 0x0 matings allele 2 is
    // the more frequent one, and choosing it would count copies the other way round and give other
    // cells.
    const Outcome r = run(ped, -2, 1);
    EXPECT_EQ(r.r.cells, c.cells);
  }
}

TEST(Nucseg, InactivePedigreesAndThresholds) {
  // The child at 20 is below the threshold and would otherwise add a trio to cell 3.
  std::vector<Family> fams = {trio({1, 1}, {1, 2}, {1, 1}, 35.0), trio({1, 1}, {1, 2}, {1, 2}, 20.0)};
  // The child at 40 passes the threshold, so it is the activity flag, the closing 0, that keeps
  // this trio out of cell 6.
  fams.push_back(Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{1, 2}}), Member(1, 2, male, {{1, 2}}, {40.0})},
                        0));
  auto ped = pedfix::build(fams);
  // bmi > 30: only the first trio's child is a case; the third pedigree is
  // not active.
  const Outcome r = run(ped, -2, 1, 16, 30.0);
  EXPECT_EQ(r.r.cells, cells({{2, 1}}));
}

TEST(Nucseg, TheMostFrequentAlleleIsTheTestAllele) {
  // Alleles 1: 5, 2: 7, 3: 6 copies; the test allele 2, the others pooled.
  auto ped = pedfix::build({trio({1, 2}, {2, 3}, {2, 2}), trio({1, 3}, {2, 3}, {1, 3}), trio({1, 2}, {1, 3}, {2, 3})});
  // The copies are counted over children as well as parents. Among the six parents the three
  // alleles have four copies each, so the children's genotypes are what puts allele 2 ahead.
  const Outcome r = run(ped, -2);
  EXPECT_EQ(r.r.test, 2);
  // With two other alleles there is no single one to name, and 0 stands for the pool.
  EXPECT_EQ(r.r.other, 0);
  // 1x1:2, 0x1:0, 1x0:1.
  EXPECT_EQ(r.r.cells, cells({{5, 1}, {8, 1}, {9, 1}}));
  // The other alleles pooled show as allele 0.
  EXPECT_NE(run(ped, 1).out.find("\n      Mating         Total Expected   2/2     2/-     -/-  \n"), std::string::npos);
  // Equal frequencies: the first of them.
  auto tie = pedfix::build({trio({1, 2}, {1, 2}, {1, 2})});
  // Both alleles have three copies here. With just one other allele, it is reported by its own
  // number.
  const Outcome t = run(tie, -2);
  EXPECT_EQ(t.r.test, 1);
  EXPECT_EQ(t.r.other, 2);
  // A given allele.
  const Outcome g = run(ped, -2, 3);
  EXPECT_EQ(g.r.test, 3);
  // Counting copies of allele 3 moves the same trios: the first becomes 0x1 with child 0, the
  // second 1x1 with child 1, the third 0x1 with child 1.
  EXPECT_EQ(g.r.cells, cells({{9, 1}, {6, 1}, {8, 1}}));
}

TEST(Nucseg, CellsEnterTheDesignsWithSharedCellsHalved) {
  const nucseg::Cells c = cells({{1, 1}, {2, 2}, {3, 4}, {4, 6}, {5, 8}, {6, 10}, {7, 12}, {8, 14}, {9, 16}, {10, 18}});
  std::vector<double> y;
  nucseg::hwe_counts(c, y);
  // Cells 2, 3, 4, 6, 8 and 9 fill two rows each, with half the count in either, so cell 4's 6
  // trios become 3 and 3. The rows still sum to the 91 trios.
  EXPECT_EQ(y, (std::vector<double>{0, 1, 1, 1, 2, 2, 3, 3, 8, 5, 5, 12, 7, 7, 8, 8, 18}));
  nucseg::cpg_counts(c, y);
  // Cells 1, 4 and 10 are dropped: matings 2x2, 2x0 and 0x0 can have just one kind of child and
  // say nothing about transmission. Cell 6 alone is split, 10 into 5 and 5.
  EXPECT_EQ(y, (std::vector<double>{0, 2, 4, 8, 5, 5, 12, 14, 16}));
  // Each design row's allele count and child columns agree with the cell
  // it holds: the rows of c2 (2x1, homozygous child) in the HWE design.
  for (int row : {2, 3}) {
    // The matrix is stored row by row from index 1, so row 2 has base 4 and column 2 of it is
    // element 6. Column 2 holds the parents' test alleles, 3 for a 2x1 mating; columns 3 and 4
    // mark a child with one or two copies.
    const std::size_t b = static_cast<std::size_t>((row - 1) * nucseg::hwe_cols);
    EXPECT_EQ(nucseg::hwemod[b + 2], 3.0);
    EXPECT_EQ(nucseg::hwemod[b + 3], 0.0);
    EXPECT_EQ(nucseg::hwemod[b + 4], 1.0);
  }
}

// Families of the cells: c[k] trios of cell k.
std::vector<Family> families(const nucseg::Cells& c) {
  const Genotype g[3] = {{2, 2}, {1, 2}, {1, 1}};  // by copies of allele 1
  struct Kind {
    int f, m, k;
  };
  // The reverse of nucseg::cell: entry k holds the copies in father, mother and child that lead to
  // cell k. Entry 0 is a filler that keeps the index equal to the cell number.
  const Kind kinds[11] = {{0, 0, 0}, {2, 2, 2}, {2, 1, 2}, {2, 1, 1}, {2, 0, 1}, {1, 1, 2},
                          {1, 1, 1}, {1, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}};
  std::vector<Family> fams;
  for (int k = 1; k <= 10; ++k)
    for (int n = 0; n < c[static_cast<std::size_t>(k)]; ++n)
      fams.push_back(trio(g[kinds[k].f], g[kinds[k].m], g[kinds[k].k]));
  return fams;
}

TEST(Nucseg, TheNullHweFitGivesTheParentalAlleleFrequency) {
  // The orderings of the four parental alleles hold j test alleles in
  // C(4, j) rows, so the null fit is a binomial one: p0 is the share of
  // test alleles among the parents' 4N alleles.
  const nucseg::Cells c = cells({{1, 3}, {2, 5}, {3, 4}, {4, 2}, {5, 6}, {6, 9}, {7, 4}, {8, 7}, {9, 8}, {10, 5}});
  nucseg::Fit f;
  nucseg::fit(c, f);
  EXPECT_EQ(f.n, 53);
  // Mating types by their test alleles: 3 trios with 4, 9 with 3, 2 and 19 with 2, and 15 with 1
  // make 96 of 212, so p0 is about 0.453.
  const double alleles = 4 * 3 + 3 * 9 + 2 * 2 + 2 * 19 + 1 * 15;
  EXPECT_NEAR(f.p0, alleles / (4.0 * 53), 1e-6);
  // The expected mating types of the report come from p0.
  auto ped = pedfix::build(families(c));
  // Allele 1 has to be given. Counting the children too it has 146 of 318 copies, less than half,
  // so nucseg would choose allele 2 and mirror the table.
  const Outcome r = run(ped, 1, 1);
  const double p = f.p0, q = 1 - p;
  EXPECT_NEAR(r.r.fit.p0, p, 1e-12);
  // The factors count the orderings behind a mating type: 1/1 x 1/2 arises in 4 ways, from either
  // parent being the heterozygote and either order of its alleles. The 2 and 4 of the matings with
  // two test alleles add up to the binomial 6, and the six shares sum to 1.
  const struct {
    std::string label;
    int total;
    double expected;
  } rows[] = {{"  1/1   x   1/1  ", 3, 53 * p * p * p * p},
              {"  1/1   x   1/2  ", 9, 53 * 4 * p * p * p * q},
              {"  1/1   x   2/2  ", 2, 53 * 2 * p * p * q * q},
              {"  1/2   x   1/2  ", 19, 53 * 4 * p * p * q * q},
              {"  1/2   x   2/2  ", 15, 53 * 4 * p * q * q * q},
              {"  2/2   x   2/2  ", 5, 53 * q * q * q * q}};
  for (const auto& row : rows)
    EXPECT_NE(r.out.find("\n" + row.label + formatter::iw(row.total, 9) + formatter::fw(row.expected, 9, 1)),
              std::string::npos)
        << row.label << "\n" << r.out;
}

TEST(Nucseg, CpgFitOfTwoMatingTypesInClosedForm) {
  // Only 2x1 and 1x0 matings: within 2x1 RR2/RR1 = c2/c3, within 1x0
  // RR1 = c8/c9; the null fit splits each mating type evenly.
  const double c2 = 6, c3 = 3, c8 = 10, c9 = 4;
  const nucseg::Cells c = cells({{2, 6}, {3, 3}, {8, 10}, {9, 4}});
  nucseg::Fit f;
  nucseg::fit(c, f);
  EXPECT_NEAR(f.cpg.rr1, c8 / c9, 1e-4);
  // With these counts RR1 is 10/4 = 2.5 and RR2 is 6 * 10 / (3 * 4) = 5. RR2 needs both mating
  // types, as 2x1 alone gives just its ratio to RR1.
  EXPECT_NEAR(f.cpg.rr2, c2 * c8 / (c3 * c9), 1e-4);
  // One mating type's share of the log likelihood ratio: observed counts a and b against an
  // expected (a + b) / 2 for both.
  auto half = [](double a, double b) {
    return a * std::log(2 * a / (a + b)) + b * std::log(2 * b / (a + b));
  };
  // The two parts are about 0.510 and 1.328, so the chi-square is about 3.68.
  EXPECT_NEAR(f.cpg.chisq, 2 * (half(c2, c3) + half(c8, c9)), 1e-4);
  // On 2 degrees of freedom the upper tail of chi-square is exactly exp(-x/2), here about 0.159.
  EXPECT_NEAR(f.cpg.p, std::exp(-f.cpg.chisq / 2), 1e-9);
  // 95% limits from the coefficients' own variances; that of ln RR1 is
  // about 1/c8 + 1/c9 (the empty 1x1 cells, fitted near 0 when the fit
  // stops, add a little).
  const double v = f.cpg.full_cov[10];
  EXPECT_NEAR(std::sqrt(v), std::sqrt(1 / c8 + 1 / c9), 1e-2);
  // The limits are symmetric on the log scale and then exponentiated, so they stay above zero and
  // are uneven around RR1.
  EXPECT_NEAR(f.cpg.rr1_low, f.cpg.rr1 * std::exp(-1.96 * std::sqrt(v)), 1e-12);
  EXPECT_NEAR(f.cpg.rr1_high, f.cpg.rr1 * std::exp(1.96 * std::sqrt(v)), 1e-12);
  const double v2 = f.cpg.full_cov[15];
  EXPECT_NEAR(f.cpg.rr2_low, f.cpg.rr2 * std::exp(-1.96 * std::sqrt(v2)), 1e-12);
  EXPECT_NEAR(f.cpg.rr2_high, f.cpg.rr2 * std::exp(1.96 * std::sqrt(v2)), 1e-12);
  const double p = f.p, q = 1 - p;
  // The excess of the mean risk over 1, divided by the mean risk. The HWE check below uses 1 -
  // 1/mean, which is the same quantity because the genotype shares p*p, 2*p*q and q*q sum to 1.
  EXPECT_NEAR(f.cpg.attributable,
              ((f.cpg.rr1 - 1) * 2 * p * q + (f.cpg.rr2 - 1) * p * p) / (p * p * f.cpg.rr2 + 2 * p * q * f.cpg.rr1 + q * q),
              1e-12);
  EXPECT_NEAR(f.hwe.attributable, 1 - 1 / (f.hwe.rr2 * p * p + f.hwe.rr1 * 2 * p * q + q * q), 1e-12);
}

TEST(Nucseg, NoTriosGiveChiSquaresOfZeroAndPOne) {
  // One trio fails for its untyped mother, the other because its child is unaffected, so the fits
  // get ten empty cells.
  auto ped = pedfix::build({trio({1, 2}, {X, X}, {1, 2}), trio({1, 2}, {1, 2}, {1, 2}, 1.0)});
  const Outcome r = run(ped, -2);
  EXPECT_EQ(r.r.fit.n, 0);
  EXPECT_EQ(r.r.fit.hwe.chisq, 0.0);
  EXPECT_EQ(r.r.fit.cpg.chisq, 0.0);
  EXPECT_EQ(r.p, 1.0);
}

TEST(Nucseg, SummaryLineAndReport) {
  // Cells c2, c3, c5, c6, c8 and c9 of 2 trios each.
  std::vector<Family> fams = {trio({1, 1}, {1, 2}, {1, 1}), trio({1, 2}, {1, 1}, {1, 2}), trio({1, 2}, {1, 2}, {1, 2}),
                              trio({1, 2}, {2, 2}, {1, 2}), trio({2, 2}, {1, 2}, {2, 2}), trio({1, 2}, {1, 2}, {1, 1})};
  // The fixed bound of 6 matters, as the vector grows inside the loop; the copies become pedigrees
  // F7 to F12.
  for (std::size_t k = 0; k < 6; ++k) fams.push_back(fams[k]);
  auto ped = pedfix::build(fams);
  // No allele is given; allele 1 has 38 of the 72 copies and is chosen.
  const Outcome s = run(ped, 0);
  EXPECT_EQ(s.r.test, 1);
  EXPECT_EQ(s.r.cells, cells({{2, 2}, {3, 2}, {5, 2}, {6, 2}, {8, 2}, {9, 2}}));
  const double x2 = s.r.fit.cpg.chisq;
  // The line is rebuilt from the stored chi-square and P, so this pins down the layout and the
  // agreement with the result, not the size of the numbers.
  EXPECT_EQ(s.out, "m1                       12      1 " + formatter::fw(x2, 10, 1) + " " + pstring(s.p) + " Sch " +
                       teststats::phist(s.p, s.p) + "\n");
  // The P-value handed back to the caller is that of the CPG fit; the HWE one is found in the
  // result alone.
  EXPECT_EQ(s.p, s.r.fit.cpg.p);
  // At verbosity -2 nothing, at 2 the trios first.
  EXPECT_EQ(run(ped, -2).out, "");
  const std::vector<std::string> l = pedbuilder::lines(run(ped, 2).out);
  // Stops the test before the indexing below could run past the end of a shorter listing.
  ASSERT_GE(l.size(), 14u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "Pedigree   ID         Child   Father  Mother");
  // The genotypes follow the order of the heading: child, father, mother. The 3 is the child's
  // place in its pedigree.
  EXPECT_EQ(l[2], "F1         3            1   1   1   1   1   2");
  EXPECT_EQ(l[5], "F4         3            1   2   1   2   2   2");
  EXPECT_EQ(l[13], "F12        3            1   1   1   2   1   2");
  EXPECT_EQ(l[14], "");
  const std::vector<std::string> v = pedbuilder::lines(run(ped, 1).out);
  ASSERT_EQ(v.size(), 24u);
  EXPECT_EQ(v[0], "");
  EXPECT_EQ(v[1], "---- TDT for \"m1\" ----------------------------------");
  EXPECT_EQ(v[2], "      Mating         Total Expected   1/1     1/2     2/2  ");
  EXPECT_EQ(v[3], std::string(60, '-'));
  // An x marks a child the mating cannot produce, as opposed to a 0 for a possible child that was
  // not seen.
  const struct {
    std::string label, kids;
  } rows[] = {{"  1/1   x   1/1          0", "     0       x       x  "},
              {"  1/1   x   1/2          4", "     2       2       x  "},
              {"  1/1   x   2/2          0", "     x       0       x  "},
              {"  1/2   x   1/2          4", "     2       2       0  "},
              {"  1/2   x   2/2          4", "     x       2       2  "},
              {"  2/2   x   2/2          0", "     x       x       0  "}};
  for (std::size_t k = 0; k < 6; ++k) {
    ASSERT_EQ(v[4 + k].size(), 59u) << v[4 + k];
    // Columns 0 to 25 hold the label and total, and the child counts start at 35. The nine columns
    // between them are the expected number, which the test of the null HWE fit compares.
    EXPECT_EQ(v[4 + k].substr(0, 26), rows[k].label);
    EXPECT_EQ(v[4 + k].substr(35), rows[k].kids);
  }
  EXPECT_EQ(v[10], std::string(60, '-'));
  EXPECT_EQ(v[11], "");
  EXPECT_EQ(v[12], "Freq of   1 allele   =     " + formatter::fw(s.r.fit.p, 5, 3));
  EXPECT_EQ(v[13], "N affected children  =    12");
  const nucseg::Model& h = s.r.fit.hwe;
  auto n8 = [](double x) { return formatter::fw(x, 8, 2); };
  EXPECT_EQ(v[14], "");
  EXPECT_EQ(v[15], "HWE Chi-square (2 df)= " + n8(h.chisq) + " (P=" + std::string(text::trim(pstring(h.p))) + ")");
  EXPECT_EQ(v[16], "Genotypic RR1 (f1)   = " + n8(h.rr1) + " (95%CI=" + n8(h.rr1_low) + " to " + n8(h.rr1_high) + ")");
  EXPECT_EQ(v[17], "Genotypic RR2 (f2)   = " + n8(h.rr2) + " (95%CI=" + n8(h.rr2_low) + " to " + n8(h.rr2_high) + ")");
  EXPECT_EQ(v[18], "Attributable risk    = " + n8(h.attributable));
  EXPECT_EQ(v[19], "");
  EXPECT_EQ(v[20].substr(0, 23), "CPG Chi-sq    (2 df) = ");
  EXPECT_EQ(v[23].substr(0, 23), "Attributable risk    = ");
}

// The same fits by R's glm on the 16- and 8-cell designs.
TEST(Nucseg, AgreesWithGlmOnBothDesigns) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript is not installed: the comparison with R is skipped";
  const nucseg::Cells c = cells({{1, 3}, {2, 5}, {3, 4}, {4, 2}, {5, 6}, {6, 9}, {7, 4}, {8, 7}, {9, 8}, {10, 5}});
  nucseg::Fit f;
  nucseg::fit(c, f);
  std::vector<double> hy, cy;
  nucseg::hwe_counts(c, hy);
  nucseg::cpg_counts(c, cy);
  std::ostringstream s;
  // Seventeen significant digits carry a double to R without loss, so differences in the results
  // come from the fitting.
  s.precision(17);
  // Starts at index 1, past the unused slot. The values run along the rows, hence byrow, since R
  // fills a matrix by columns otherwise.
  auto matrix = [&](const char* name, const std::vector<double>& v, int rows, int cols) {
    s << name << " <- matrix(c(";
    for (int k = 1; k <= rows * cols; ++k) s << (k > 1 ? "," : "") << v[static_cast<std::size_t>(k)];
    s << "), nrow = " << rows << ", byrow = TRUE)\n";
  };
  auto vec = [&](const char* name, const std::vector<double>& v) {
    s << name << " <- c(";
    for (std::size_t k = 1; k < v.size(); ++k) s << (k > 1 ? "," : "") << v[k];
    s << ")\n";
  };
  matrix("H", nucseg::hwemod, 16, 4);
  matrix("C", nucseg::cpgmod, 8, 5);
  vec("hy", hy);
  vec("cy", cy);
  // The designs bring their own constant terms, so -1 keeps glm from adding an intercept. The
  // halved cells can be fractions, about which the poisson family warns. The null fits take the
  // leading columns, two of H and three of C, and the drop in deviance to the full fit is the
  // chi-square.
  s << "ctl <- glm.control(epsilon = 1e-12)\n"
       "fit <- function(y, X) suppressWarnings(glm(y ~ X - 1, family = poisson, control = ctl))\n"
       "h0 <- fit(hy, H[, 1:2]); h1 <- fit(hy, H); c0 <- fit(cy, C[, 1:3]); c1 <- fit(cy, C)\n"
       "cat(deviance(h0) - deviance(h1), deviance(c0) - deviance(c1), coef(h0), coef(h1), coef(c0), coef(c1),"
       " sqrt(diag(vcov(h1))), sqrt(diag(vcov(c1))), sep = '\\n')\n";
  const std::vector<double> r = rpeer::run(s.str());
  // The terms follow the cat call: two chi-squares, the coefficients of the four fits, then the
  // standard errors of the two full ones, 25 numbers in all.
  ASSERT_EQ(r.size(), 2u + 2 + 4 + 3 + 5 + 4 + 5);
  EXPECT_NEAR(f.hwe.chisq, r[0], 1e-4);
  EXPECT_NEAR(f.cpg.chisq, r[1], 1e-4);
  // A running position in R's output that both helpers below advance; their calls must stay in the
  // order of the cat call, or values would be compared with the wrong numbers.
  std::size_t at = 2;
  auto expect_coefs = [&](const std::vector<double>& beta, int n, const char* what) {
    for (int k = 1; k <= n; ++k) EXPECT_NEAR(beta[static_cast<std::size_t>(k)], r[at++], 1e-4) << what << k;
  };
  expect_coefs(f.hwe.null_beta, 2, "hwe null ");
  expect_coefs(f.hwe.full_beta, 4, "hwe full ");
  expect_coefs(f.cpg.null_beta, 3, "cpg null ");
  expect_coefs(f.cpg.full_beta, 5, "cpg full ");
  auto expect_se = [&](const std::vector<double>& cov, int n, const char* what) {
    for (int k = 1; k <= n; ++k)
      EXPECT_NEAR(std::sqrt(cov[static_cast<std::size_t>(k * (k + 1) / 2)]), r[at++], 1e-4) << what << k;
  };
  expect_se(f.hwe.full_cov, 4, "hwe se ");
  expect_se(f.cpg.full_cov, 5, "cpg se ");
  // The relative risks are the exponentials of the full fits' last two
  // coefficients.
  EXPECT_NEAR(f.hwe.rr1, std::exp(f.hwe.full_beta[3]), 1e-12);
  // The HWE design has four columns and the CPG one five, so the risks sit at 3 and 4 in one and
  // at 4 and 5 in the other.
  EXPECT_NEAR(f.hwe.rr2, std::exp(f.hwe.full_beta[4]), 1e-12);
  EXPECT_NEAR(f.cpg.rr1, std::exp(f.cpg.full_beta[4]), 1e-12);
  EXPECT_NEAR(f.cpg.rr2, std::exp(f.cpg.full_beta[5]), 1e-12);
}

// Null trios: nmark two-allele markers on the same ntrio trios (parents in
// Hardy-Weinberg proportions at an allele frequency of 0.2 to 0.5 per
// marker, the affected child by Mendel), each marker one replicate.
std::vector<double> null_pvalues(int ntrio, int nmark, std::uint32_t seed, bool cpg) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> freqs(static_cast<std::size_t>(nmark));
  for (auto& q : freqs) q = 0.2 + 0.3 * u(gen);
  // The two alleles are drawn independently, which gives the Hardy-Weinberg proportions, and are
  // then put in ascending order.
  auto founder = [&](double q) {
    std::int32_t a = u(gen) < q ? 1 : 2, b = u(gen) < q ? 1 : 2;
    if (a > b) std::swap(a, b);
    return Genotype{a, b};
  };
  std::vector<Family> fams;
  for (int t = 0; t < ntrio; ++t) {
    std::vector<Genotype> fa, mo, ch;
    for (int m = 0; m < nmark; ++m) {
      fa.push_back(founder(freqs[static_cast<std::size_t>(m)]));
      mo.push_back(founder(freqs[static_cast<std::size_t>(m)]));
      // Either allele of a parent is passed on with probability one half whatever the child's
      // trait, which makes the null hypothesis true here.
      std::int32_t a = u(gen) < 0.5 ? fa.back().first : fa.back().second;
      std::int32_t b = u(gen) < 0.5 ? mo.back().first : mo.back().second;
      if (a > b) std::swap(a, b);
      ch.push_back({a, b});
    }
    fams.push_back(Family(2, {Member(0, 0, male, fa), Member(0, 0, female, mo), Member(1, 2, female, ch, {2.0})}));
  }
  auto ped = pedfix::build(fams, nmark);
  std::vector<double> p;
  nucseg::Options o;
  o.traitcol = 1;
  nucseg::Result r;
  for (int m = 1; m <= nmark; ++m) {
    double pv = 1.0;
    // The result r is reused from marker to marker, so its HWE P has to be read before the next
    // call. Print level -2 keeps the 2000 calls silent.
    nucseg::nucseg(o, name, 2 * m - 1, 1, ped, pv, -2, r);
    // pv is the CPG P-value that nucseg hands back.
    p.push_back(cpg ? pv : r.fit.hwe.p);
  }
  return p;
}

// The same three standard errors around 0.05 apply as for 2000 independent P-values in general:
// sqrt(0.05 * 0.95 / 2000) is about 0.005.
const nulltable::Row sch_hwe{"sch HWE", "a trio a family", 0.035, 0.065,
                             [] { return null_pvalues(300, 2000, 135, false); }};
// Another seed than the HWE row, so the two tests are judged on different simulated trios.
const nulltable::Row sch_cpg{"sch CPG", "a trio a family", 0.035, 0.065,
                             [] { return null_pvalues(300, 2000, 136, true); }};

}  // namespace
