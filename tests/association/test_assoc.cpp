// The case-control association test of one marker: allele and genotype
// tables by trait category, the heterozygosities and F-statistics, the
// displayed allele of the frequency modes, the X-linked genotype table, the
// categorical analysis and the gene-drop P-value, on small datasets whose
// numbers are worked out by hand.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "association/assoc.hpp"
#include "association/popgen_vcdata.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/parallel.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"

namespace {

using kvtest::capture;
using namespace pedfix;

const std::string name = "m                   ";

// Unrelated people: count of each (genotype, trait value, sex).
struct Group {
  Genotype g;
  double t;
  std::int32_t n;
  std::int32_t sex = male;
};

std::vector<Family> people(const std::vector<Group>& groups) {
  std::vector<Family> f;
  for (const Group& gr : groups)
    for (std::int32_t k = 0; k < gr.n; ++k) f.push_back(Family(1, {Member(0, 0, gr.sex, {gr.g}, {gr.t})}));
  return f;
}

// The example of the tests: cases 10 x 1/1, 10 x 1/2; controls 5 x 1/1,
// 10 x 1/2, 5 x 2/2.
std::vector<Group> example() {
  return {{{1, 1}, 2.0, 10}, {{1, 2}, 2.0, 10}, {{1, 1}, 1.0, 5}, {{1, 2}, 1.0, 10}, {{2, 2}, 1.0, 5}};
}

assoc::Settings affection(std::int32_t mode = assoc::allelic) {
  assoc::Settings s;
  s.traitcol = 1;
  s.traittype = locus_types::affection;
  s.mode = mode;
  s.statistic = 1;
  s.iter = 0;
  s.mincnt = 20;
  return s;
}

struct Result {
  std::string out;
  double stored = -1.0;
};

Result run(const assoc::Settings& s, const ped_class::Ped_data& ped, std::int32_t plevel,
        std::int32_t type = locus_types::marker) {
  Result r;
  const assoc::Scan_marker m{name, 1, type, false};
  r.out = capture([&] { doassoc(s, m, ped, r.stored, plevel); });
  return r;
}


TEST(Assoc, AllelicSummaryOfTheExample) {
  const auto ped = pedfix::build(people(example()));
  const Result r = run(affection(), ped, 0);
  EXPECT_EQ(r.out, name + "     40      2        5.3 0.0209 1.0000        0 AssX2-HWE +  \n");
  // 2 x 2 allele table (30 20 / 10 20): X2 = 16/3, P = 0.02092.
  EXPECT_NEAR(r.stored, 0.020921335337794, 1e-12);
}

TEST(Assoc, AllelicTableOfTheExample) {
  const auto ped = pedfix::build(people(example()));
  const Result r = run(affection(), ped, 1);
  const std::vector<std::string> want = {
      "",
      "  ---- Association Analysis for \"m\" --------------",
      "    Allele  Affected    Unaffected    Total    Dev     OR",
      "  ---------------------------------------------------------",
      "     1       30 (.750)     20 (.500)      50    1.4    1.00",
      "     2       10 (.250)     20 (.500)      30   -1.9    0.34",
      "  -------------------------------------------------",
      "   Total     40            40             80",
      "",
      "       No. trait(+) marker(-) =     0",
      "       No. trait(+) marker(+) =    40",
      "",
      "       Contingency chi-square =   5.33",
      "   Nominal degrees of freedom =   1",
      "              Nominal P-value =   0.0209",
      "      Equalled or exceeded by = 0/0 simulated values (1.0000)",
      " Mean (Var) simulated chi-sqs =   0.0 (   0.0)"};
  EXPECT_EQ(kvtest::lines_of(r.out), want) << r.out;
}

TEST(Assoc, GenotypicSummaryOfTheExample) {
  const auto ped = pedfix::build(people(example()));
  // 3 x 2 genotype table (10 5 / 10 10 / 0 5): X2 = 20/3, P = exp(-10/3).
  const Result r = run(affection(assoc::genotypic), ped, 0);
  EXPECT_EQ(r.out, name + "     40      3        6.7 0.0357 1.0000        0 AssX2-Gtp +  \n");
  EXPECT_NEAR(r.stored, std::exp(-10.0 / 3.0), 1e-12);
}

TEST(Assoc, GenotypicTableOfAnXLinkedMarker) {
  // Cases all male: 4 hemizygous for allele 1, 2 for allele 2; controls 3
  // females 1/1, 2 1/2, 1 2/2 and 2 males of allele 1.  The males stay out
  // of the statistic (the female table has no cases: X2 0 on 2 df) and the
  // deviates use the males' share of cases, 6/8.
  const auto ped = pedfix::build(people({{{1, 1}, 2.0, 4},
                                         {{2, 2}, 2.0, 2},
                                         {{1, 1}, 1.0, 3, female},
                                         {{1, 2}, 1.0, 2, female},
                                         {{2, 2}, 1.0, 1, female},
                                         {{1, 1}, 1.0, 2}}));
  const Result r = run(affection(assoc::genotypic), ped, 1, locus_types::xmarker);
  const std::vector<std::string> want = {
      "",
      "  ---- Association Analysis for \"m\" --------------",
      "  Genotype  Affected    Unaffected    Total    Dev     OR",
      "  ---------------------------------------------------------",
      "  Females",
      // binz(0, 3, 0.75) = -2.25 / sqrt(2 x 0.1875)
      "   1/1        0 (.000)      3 (.500)       3   -3.7",
      "   1/2        0 (.000)      2 (.333)       2   -3.5",
      "   2/2        0 (.000)      1 (.167)       1   -1.7",
      "  Males",
      // binz(4, 6, 0.75) = -0.5 / sqrt(5 x 0.1875); binz(2, 2, 0.75) = 0.5 / sqrt(0.1875)
      "     1        4 (.667)      2 (1.00)       6   -0.5",
      "     2        2 (.333)      0 (.000)       2    1.2",
      "  -------------------------------------------------",
      "   Total      6             8             14",
      "",
      "NOTE:  There are no female cases in this X-linked",
      "       genotypic association analysis.",
      "",
      "       No. trait(+) marker(-) =     0",
      "       No. trait(+) marker(+) =    14",
      "",
      "       Contingency chi-square =   0.00",
      "   Nominal degrees of freedom =   2",
      "              Nominal P-value =   1.0000",
      "      Equalled or exceeded by = 0/0 simulated values (1.0000)",
      " Mean (Var) simulated chi-sqs =   0.0 (   0.0)"};
  EXPECT_EQ(kvtest::lines_of(r.out), want) << r.out;
  EXPECT_EQ(r.stored, 1.0);
}

TEST(Assoc, XLinkedMalesWithoutCasesAmongThem) {
  // Female cases and controls, male controls only: the other note, and the
  // deviates of the male rows are 0.
  const auto ped = pedfix::build(people({{{1, 1}, 2.0, 3, female},
                                         {{1, 2}, 2.0, 1, female},
                                         {{1, 2}, 1.0, 2, female},
                                         {{2, 2}, 1.0, 2, female},
                                         {{1, 1}, 1.0, 2},
                                         {{2, 2}, 1.0, 1}}));
  const auto lines = kvtest::lines_of(run(affection(assoc::genotypic), ped, 1, locus_types::xmarker).out);
  EXPECT_EQ(lines[9], "     1        0 (.000)      2 (.667)       2    0.0");
  EXPECT_EQ(lines[10], "     2        0 (.000)      1 (.333)       1    0.0");
  EXPECT_EQ(lines[14], "NOTE:  There are no male cases in this X-linked");
}

TEST(Assoc, CategoricalTraitOfThreeLevels) {
  // Levels 1, 2, 3 of a quantitative trait under `cat`: allele 1 counts
  // 10 6 1, allele 2 counts 2 6 7; Pearson X2 = 9.7464 on 2 x (2 - 1) df
  // (expected counts 6.375 6.375 4.25 / 5.625 5.625 3.75).
  const auto ped = pedfix::build(people({{{1, 1}, 1.0, 4},
                                         {{1, 2}, 1.0, 2},
                                         {{1, 1}, 2.0, 2},
                                         {{1, 2}, 2.0, 2},
                                         {{2, 2}, 2.0, 2},
                                         {{1, 2}, 3.0, 1},
                                         {{2, 2}, 3.0, 3}}));
  assoc::Settings s = affection();
  s.traittype = locus_types::quantitative;
  s.code = -1;
  Result r = run(s, ped, 0);
  EXPECT_EQ(r.out, name + "     16      2        9.7 0.0076 1.0000        0 AssX2-HWE *  \n");
  EXPECT_NEAR(r.stored, std::exp(-9.74640522875817 / 2.0), 1e-12);
  r = run(s, ped, 1);
  const auto lines = kvtest::lines_of(r.out);
  ASSERT_GE(lines.size(), 9u) << r.out;
  EXPECT_EQ(lines[1], "  ---- Association Analysis for \"m\" " + std::string(28, '-'));
  EXPECT_EQ(lines[2], "    Allele       1             2             3        Total");
  EXPECT_EQ(lines[3], "  " + std::string(62, '-'));
  EXPECT_EQ(lines[4], "     1       10 (.833)      6 (.500)      1 (.125)      17");
  EXPECT_EQ(lines[5], "     2        2 (.167)      6 (.500)      7 (.875)      15");
  EXPECT_EQ(lines[6], "  " + std::string(63, '-'));
  EXPECT_EQ(lines[7], "   Total     12            12             8             32");
  EXPECT_EQ(lines[13], "   Nominal degrees of freedom =   2");
}

TEST(Assoc, DisplayedAlleleOfTheFrequencyModes) {
  // Cases: 2 x 1/1, 8 x 2/2 (allele 1: 4 copies, allele 2: 16); controls
  // 2 x 1/1, 4 x 1/2, 4 x 2/2 (8 and 12).  The first allele is shown by
  // `fre`, the one with fewer control copies (1) by `maf`, the one of the
  // higher case:control ratio (2: 16/12 against 4/8) by `ris`.
  const auto ped = pedfix::build(people({{{1, 1}, 2.0, 2},
                                         {{2, 2}, 2.0, 8},
                                         {{1, 1}, 1.0, 2},
                                         {{1, 2}, 1.0, 4},
                                         {{2, 2}, 1.0, 4}}));
  // X2 = 4/6 + 4/6 + 4/14 + 4/14 = 1.9048, P = 0.1675.
  const std::string tail = "        1.9 0.1675 1.0000      0 AssX2-HWE .  \n";
  struct Case {
    std::int32_t mode;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{{assoc::frequencies, "     1 0.2000 0.4000"},
                                          {assoc::minor, "     1 0.2000 0.4000"},
                                          {assoc::risk, "     2 0.8000 0.6000"}}) {
    EXPECT_EQ(run(affection(c.mode), ped, 0).out, name + "     20 " + c.line + tail) << c.mode;
  }
}

TEST(Assoc, RiskAlleleSeenOnlyInCases) {
  // Allele 3 has no control copies: it beats the others whatever their ratio.
  const auto ped = pedfix::build(people({{{1, 3}, 2.0, 1},
                                         {{2, 2}, 2.0, 9},
                                         {{1, 1}, 1.0, 9},
                                         {{2, 2}, 1.0, 1}}));
  const std::string out = run(affection(assoc::risk), ped, 0).out;
  EXPECT_EQ(out.substr(0, 48), name + "     20      3 0.0500 0.0000");
}

TEST(Assoc, AffectionValuesOutsideTheTableCountAsMissing) {
  // The example with typed members of status 0 and 3 (no category): the
  // same table; and an untyped one of status 3 is not among the trait(+)
  // marker(-), while an untyped control is.
  std::vector<Group> g = example();
  g.push_back({{1, 1}, 3.0, 3});
  g.push_back({{2, 2}, 0.0, 2});
  g.push_back({{X, X}, 3.0, 1});
  g.push_back({{X, X}, 1.0, 1});
  const auto ped = pedfix::build(people(g));
  EXPECT_EQ(run(affection(), ped, 0).out,
            name + "     40      2        5.3 0.0209 1.0000        0 AssX2-HWE +  \n");
  const auto lines = kvtest::lines_of(run(affection(), ped, 1).out);
  EXPECT_EQ(lines[9], "       No. trait(+) marker(-) =     1");
  EXPECT_EQ(lines[10], "       No. trait(+) marker(+) =    40");
}

TEST(Assoc, AlleleOfUnphenotypedMembersOnly) {
  // Two people 3/3 without a trait value: allele 3 keeps a row of zeros
  // and the degrees of freedom stay 1.
  std::vector<Group> g = example();
  g.push_back({{3, 3}, basics::missing_real, 2});
  const auto ped = pedfix::build(people(g));
  EXPECT_EQ(run(affection(), ped, 0).out,
            name + "     40      3        5.3 0.0209 1.0000        0 AssX2-HWE +  \n");
  const auto lines = kvtest::lines_of(run(affection(), ped, 1).out);
  // Its odds ratio against allele 1: 1 / (30.5 / 20.5).
  EXPECT_EQ(lines[6], "     3        0 (.000)      0 (.000)       0    0.0    0.67");
  EXPECT_EQ(lines[14], "   Nominal degrees of freedom =   1");
}

TEST(Assoc, NobodyTyped) {
  const auto ped = pedfix::build(people({{{X, X}, 2.0, 3}, {{X, X}, 1.0, 3}}));
  Result r = run(affection(), ped, 1);
  EXPECT_EQ(r.out, "No complete observations for m\n");
  EXPECT_EQ(r.stored, 1.0);
  EXPECT_EQ(run(affection(), ped, 0).out, "");
  assoc::Settings s = affection(assoc::fstats);
  s.fselect = 1;
  EXPECT_EQ(run(s, ped, 0).stored, 0.0);
}

TEST(Assoc, NoControls) {
  // Every counted member a case: X2 0, P 1, no gene dropping.
  const auto ped = pedfix::build(people({{{1, 1}, 2.0, 3}, {{1, 2}, 2.0, 3}}));
  assoc::Settings s = affection();
  s.iter = 100;
  const Result r = run(s, ped, 0);
  EXPECT_EQ(r.out, name + "      6      2        0.0 1.0000 1.0000        0 AssX2-HWE .  \n");
  EXPECT_EQ(r.stored, 1.0);
}

TEST(Assoc, PrevalenceColumnsInTheHeader) {
  const auto ped = pedfix::build(people(example()));
  assoc::Settings s = affection(assoc::genotypic);
  s.prevalence = 0.1;
  const auto lines = kvtest::lines_of(run(s, ped, 1).out);
  EXPECT_EQ(lines[2], "  Genotype  Affected    Unaffected    Total    Dev   Penetrance   AR");
  EXPECT_EQ(lines[3], "  " + std::string(67, '-'));
  // Without a prevalence (and in the allelic mode) the plain header.
  s.mode = assoc::allelic;
  EXPECT_EQ(kvtest::lines_of(run(s, ped, 1).out)[3], "  " + std::string(57, '-'));
}

// Populations 1 and 2, each of `n` people, fixed for alleles 1 and 2.
std::vector<Group> fixed_populations(std::int32_t n) {
  return {{{1, 1}, 1.0, n}, {{2, 2}, 2.0, n}};
}

assoc::Settings populations(std::int32_t fselect) {
  assoc::Settings s = affection(assoc::fstats);
  s.traittype = locus_types::categorical;
  s.code = -1;
  s.fselect = fselect;
  return s;
}

TEST(Assoc, FstatsOfTwoFixedPopulations) {
  const auto ped = pedfix::build(people(fixed_populations(3)));
  popgen_vcdata::popgen_init();
  // Ho 0, Hs 0, Ht 1: Fis 0, Fit 1, Fst 1; Pearson X2 12 on 1 df.
  Result r = run(populations(1), ped, 0);
  EXPECT_EQ(r.out, name + "      6      2     2 0.0000 1.0000 1.0000 0.0005 1.0000      0 Fstat ** \n");
  EXPECT_EQ(r.stored, 1.0);
  EXPECT_EQ(popgen_vcdata::gen_nloci, 1);
  EXPECT_EQ(popgen_vcdata::gen_h0, 0.0);
  EXPECT_EQ(popgen_vcdata::gen_hs, 0.0);
  EXPECT_EQ(popgen_vcdata::gen_ht, 1.0);
  // The P-value is stored without the selector.
  r = run(populations(0), ped, 1);
  EXPECT_NEAR(r.stored, 0.000532, 1e-6);
  const auto lines = kvtest::lines_of(r.out);
  EXPECT_EQ(lines[12], "                   Ho, Hs, Ht =   0.0000   0.0000   1.0000");
  EXPECT_EQ(lines[13], "                Fis, Fit, Fst =   0.0000   1.0000   1.0000");
  EXPECT_EQ(popgen_vcdata::gen_nloci, 2);
  popgen_vcdata::popgen_init();
}

TEST(Assoc, StoredValueOfTheFSelectors) {
  const auto ped = pedfix::build(people(fixed_populations(3)));
  struct Case {
    std::int32_t fselect, iter;
    bool founders;
    double stored;
  };
  // Founders only: no gene dropping; selectors 2 and 3 then store 0, unless
  // iter is 0 (the asymptotic P).
  const double asy = std::erfc(std::sqrt(12.0 / 2.0));
  for (const Case& c : std::vector<Case>{{1, 10, true, 1.0},
                                          {0, 10, true, 1.0},
                                          {2, 10, true, 0.0},
                                          {3, 10, true, 0.0},
                                          {2, 0, true, asy},
                                          {0, 0, false, asy}}) {
    assoc::Settings s = populations(c.fselect);
    s.iter = c.iter;
    s.founders_only = c.founders;
    const Result r = run(s, ped, 0);
    EXPECT_NEAR(r.stored, c.stored, 1e-12) << c.fselect << " " << c.iter;
    // The line shows an empirical P of 1 and no replicates.
    EXPECT_NE(r.out.find(" 1.0000      0 Fstat"), std::string::npos) << r.out;
  }
  popgen_vcdata::popgen_init();
}

struct Het_case {
  std::string what;
  std::int32_t nrows, nlev;
  std::vector<std::int32_t> table, nca, hom;  // 1-based
  double ho, hs, ht, fis, fit, fst;
  bool added;
};

TEST(Assoc, Heterozygosities) {
  const double hs = (1.0 - 32.0 / 64.0 - 0.5 / 8.0) * 4.0 / 3.0;
  const std::vector<Het_case> cases = {
      {"two populations fixed for different alleles", 2, 2, {0, 4, 0, 4, 0, 4, 4}, {0, 4, 4},
       {0, 2, 2}, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0, true},
      // Each population 1 x 1/1, 2 x 1/2, 1 x 2/2: Fst just below 0.
      {"two populations in HWE at 0.5", 2, 2, {0, 4, 4, 8, 4, 4, 8}, {0, 8, 8}, {0, 2, 2}, 0.5, hs,
       0.5, (hs - 0.5) / hs, 0.0, (0.5 - hs) / 0.5, true},
      // One typed heterozygote per population, a population of 1: Ho 1,
      // Hs 1 - 2/4 - 1/2 = 0 (Fis stays 0), Ht 1 - 2/4.
      {"populations of one", 2, 2, {0, 1, 1, 2, 1, 1, 2}, {0, 2, 2}, {0, 0, 0}, 1.0, 0.0, 0.5,
       0.0, -1.0, 1.0, true},
      // Three populations of two: fixed for allele 1, fixed for allele 2,
      // two heterozygotes.  Pairs of populations share 0, 1/2 and 1/2 of
      // their alleles: Ht 2/3; Ho 1/3; Hs (0 + 0 + (1 - 1/2 - 1/4) * 2) / 3.
      {"three populations", 2, 3, {0, 4, 0, 2, 0, 0, 4, 2}, {0, 4, 4, 4}, {0, 2, 2, 0}, 1.0 / 3.0,
       1.0 / 6.0, 2.0 / 3.0, -1.0, 0.5, 0.75, true},
      {"one population", 2, 1, {0, 4, 4, 4, 4}, {0, 8}, {0, 2}, 0, 0, 0, 0, 0, 0, false},
      {"one allele", 1, 2, {0, 4, 4, 8}, {0, 4, 4}, {0, 2, 2}, 0, 0, 0, 0, 0, 0, false}};
  for (const Het_case& c : cases) {
    popgen_vcdata::popgen_init();
    assoc::Fstats f;
    assoc::hetstats(c.nrows, c.nlev, c.table, c.nca, c.hom, f);
    EXPECT_NEAR(f.ho, c.ho, 1e-12) << c.what;
    EXPECT_NEAR(f.hs, c.hs, 1e-12) << c.what;
    EXPECT_NEAR(f.ht, c.ht, 1e-12) << c.what;
    EXPECT_NEAR(f.fis, c.fis, 1e-12) << c.what;
    EXPECT_NEAR(f.fit, c.fit, 1e-12) << c.what;
    EXPECT_NEAR(f.fst, c.fst, 1e-12) << c.what;
    EXPECT_EQ(f.added, c.added) << c.what;
    EXPECT_EQ(popgen_vcdata::gen_nloci, c.added ? 1 : 0) << c.what;
    EXPECT_NEAR(popgen_vcdata::gen_ht, c.ht, 1e-12) << c.what;
  }
  popgen_vcdata::popgen_init();
}

// Nuclear families: two typed founders and two typed children, the
// children cases, the founders controls, at a marker of two alleles.
std::vector<Family> nuclear(std::int32_t n) {
  std::vector<Family> f;
  const std::vector<Genotype> fa = {{1, 2}, {1, 1}, {1, 2}, {2, 2}};
  const std::vector<Genotype> mo = {{1, 2}, {1, 2}, {2, 2}, {1, 2}};
  const std::vector<Genotype> c1 = {{1, 1}, {1, 1}, {1, 2}, {2, 2}};
  const std::vector<Genotype> c2 = {{1, 2}, {1, 2}, {2, 2}, {1, 2}};
  for (std::int32_t k = 0; k < n; ++k) {
    const auto j = static_cast<std::size_t>(k % 4);
    f.push_back(Family(2, {Member(0, 0, male, {fa[j]}, {1.0}), Member(0, 0, female, {mo[j]}, {1.0}),
                           Member(1, 2, male, {c1[j]}, {2.0}), Member(1, 2, female, {c2[j]}, {2.0})}));
  }
  return f;
}

TEST(Assoc, GeneDroppingThroughPedigrees) {
  const auto ped = pedfix::build(nuclear(12));
  assoc::Settings s = affection();
  s.iter = 200;
  rngs::set_rng_seeds(101, 202, 303);
  const Result r = run(s, ped, 0);
  // Typed 48; the replicates stop at 20 exceedances or after 200.
  ASSERT_EQ(r.out.substr(0, 34), name + "     48      2") << r.out;
  const std::int32_t reps = std::stoi(r.out.substr(60, 8));
  EXPECT_GE(reps, 20);
  EXPECT_LE(reps, 201);
  EXPECT_GT(r.stored, 0.0);
  EXPECT_LE(r.stored, 1.0);
  EXPECT_EQ(std::stod(r.out.substr(53, 6)), std::round(r.stored * 1e4) / 1e4) << r.out;
  // The same seeds give the same P-value; founders only gives none.
  rngs::set_rng_seeds(101, 202, 303);
  EXPECT_EQ(run(s, ped, 0).stored, r.stored);
  s.founders_only = true;
  const Result f = run(s, ped, 0);
  EXPECT_EQ(f.stored, 1.0);
  EXPECT_EQ(f.out.substr(20, 14), "     24      2");
  EXPECT_NE(f.out.find(" 1.0000        0 AssX2-HWE"), std::string::npos) << f.out;
}

TEST(Assoc, PseudosampleTablesKeepTheColumnTotals) {
  const auto ped = pedfix::build(nuclear(8));
  assoc::Settings s = affection();
  s.iter = 3;
  s.mincnt = 100;
  rngs::set_rng_seeds(7, 8, 9);
  const auto lines = kvtest::lines_of(run(s, ped, 2).out);
  std::int32_t samples = 0, rows = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string& l = lines[k];
    if (l.rfind("Pseudosample ", 0) == 0) {
      ++samples;
      EXPECT_EQ(l.substr(0, 29), "Pseudosample " + std::to_string(samples).insert(0, 8 - 1, ' ') + ": Chisq=");
      EXPECT_EQ(lines[k - 1], "");
      // Allele rows: code, cases, controls, total; the columns keep 32
      // copies each.
      std::int32_t cases = 0, controls = 0;
      for (std::size_t r = k + 1; r <= k + 2; ++r) {
        const std::string& row = lines[r];
        ASSERT_EQ(row.size(), 8u + 13 + 13 + 8) << row;
        EXPECT_EQ(row.substr(0, 8), std::string(7, ' ') + (r == k + 1 ? "1" : "2"));
        cases += std::stoi(row.substr(10, 5));
        controls += std::stoi(row.substr(23, 5));
        EXPECT_EQ(std::stoi(row.substr(34, 8)), std::stoi(row.substr(10, 5)) + std::stoi(row.substr(23, 5)));
        ++rows;
      }
      EXPECT_EQ(cases, 32);
      EXPECT_EQ(controls, 32);
    }
  }
  EXPECT_EQ(samples, 3);
  EXPECT_EQ(rows, 6);
  // The report after them: 3 replicates (and the observed sample, as fewer
  // than mincnt exceeded), the top values.
  bool report = false, top = false;
  for (const std::string& l : lines) {
    report = report || l.rfind("      Equalled or exceeded by = ", 0) == 0;
    top = top || l == " Top simulated chi-sqs:";
  }
  EXPECT_TRUE(report);
  EXPECT_TRUE(top);
}

TEST(Assoc, XLinkedGeneDropping) {
  // Males carry one allele in the simulated tables too: the male rows of
  // the genotypic table hold every male, and the female rows every female.
  std::vector<Family> f;
  for (std::int32_t k = 0; k < 6; ++k)
    f.push_back(Family(2, {Member(0, 0, male, {{k % 2 + 1, k % 2 + 1}}, {1.0}),
                           Member(0, 0, female, {{1, 2}}, {2.0}),
                           Member(1, 2, male, {{k % 2 == 0 ? 1 : 2, k % 2 == 0 ? 1 : 2}}, {2.0}),
                           Member(1, 2, female, {{1, k % 2 + 1}}, {1.0})}));
  const auto ped = pedfix::build(f);
  assoc::Settings s = affection(assoc::genotypic);
  s.iter = 2;
  s.mincnt = 100;
  rngs::set_rng_seeds(3, 5, 7);
  const auto lines = kvtest::lines_of(run(s, ped, 2, locus_types::xmarker).out);
  std::int32_t samples = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].rfind("Pseudosample ", 0) != 0) continue;
    ++samples;
    std::int32_t females = 0, males = 0;
    for (std::size_t r = k + 1; r <= k + 5; ++r)
      (r <= k + 3 ? females : males) += std::stoi(lines[r].substr(34, 8));
    EXPECT_EQ(females, 12);
    EXPECT_EQ(males, 12);
    EXPECT_EQ(lines[k + 4].substr(0, 8), "       1");  // the male rows show their allele codes
  }
  EXPECT_EQ(samples, 2);
}

TEST(Assoc, PseudosampleTablesOfManyCategories) {
  // Twelve levels of a quantitative trait under `cat`, in nuclear families:
  // each row of a pseudosample's table holds its code and 13 counts (the
  // categories and the total), ten to a line.
  std::vector<Family> f = nuclear(12);
  for (std::size_t k = 0; k < f.size(); ++k)
    for (std::size_t j = 0; j < f[k].m.size(); ++j) f[k].m[j].t = {static_cast<double>((4 * k + j) % 12 + 1)};
  const auto ped = pedfix::build(f);
  assoc::Settings s = affection();
  s.traittype = locus_types::quantitative;
  s.code = -1;
  s.iter = 1;
  s.mincnt = 100;
  rngs::set_rng_seeds(1, 2, 3);
  const auto lines = kvtest::lines_of(run(s, ped, 2).out);
  std::size_t k = 0;
  while (k < lines.size() && lines[k].rfind("Pseudosample ", 0) != 0) ++k;
  ASSERT_LT(k + 4, lines.size());
  for (std::size_t r = 0; r < 2; ++r) {
    const std::string& head = lines[k + 1 + 2 * r];
    const std::string& rest = lines[k + 2 + 2 * r];
    ASSERT_EQ(head.size(), 8u + 10 * 7) << head;
    ASSERT_EQ(rest.size(), 8u + 3 * 7) << rest;
    EXPECT_EQ(head.substr(0, 8), std::string(7, ' ') + std::to_string(r + 1));
    EXPECT_EQ(rest.substr(0, 8), std::string(8, ' '));
    std::int32_t sum = 0;
    for (std::size_t c = 0; c < 10; ++c) sum += std::stoi(head.substr(8 + 7 * c, 7));
    for (std::size_t c = 0; c < 2; ++c) sum += std::stoi(rest.substr(8 + 7 * c, 7));
    EXPECT_EQ(sum, std::stoi(rest.substr(8 + 14, 7)));
  }
}

}  // namespace

namespace {

// 4 pedigrees of 2 founders and 4 children with one
// trait (affection 1/2, or a population code 1..3 by pedigree) and SNPs
// held as .bed records: codes cycling differently at each SNP, one SNP
// monomorphic, one without a call.  settled: the columns written.
ped_class::Ped_data pending_dataset(std::int32_t nsnps, bool settled) {
  std::vector<pedbuilder::Pedigree> peds;
  for (int k = 1; k <= 4; ++k) {
    pedbuilder::Pedigree p;
    p.name = "P" + std::to_string(k);
    const double pop = 1 + k % 3;
    p.members.push_back({"F", "", "", 1, {}, {1.0 + k % 2}});
    p.members.push_back({"M", "", "", 2, {}, {pop}});
    for (int c = 1; c <= 4; ++c)
      p.members.push_back({"C" + std::to_string(c), "F", "M", 1 + c % 2, {}, {c == 4 && k < 4 ? basics::missing_real : 1.0 + (c + k) % 2}});
    peds.push_back(std::move(p));
  }
  pedbuilder::Layout layout;
  layout.allele_cols = 0;
  layout.value_cols = 1;
  layout.snpbytes = 2 * nsnps;
  layout.onebyte = true;
  ped_class::Ped_data ped;
  pedbuilder::build(ped, peds, layout);
  ped.numloc[1] = 2 * nsnps;
  // The last sample names nobody, and the last member no sample.
  std::vector<std::int32_t> sample = {0};
  for (std::int32_t i = 1; i < ped.nobs; ++i) sample.push_back(i);
  sample.push_back(0);
  const std::size_t reclen = (static_cast<std::size_t>(ped.nobs) + 3) / 4;
  EXPECT_EQ(pending_snps::begin(ped, reclen, sample, false, nsnps), 0);
  for (std::int32_t k = 1; k <= nsnps; ++k) {
    unsigned char* rec = pending_snps::next_record(ped);
    std::fill(rec, rec + reclen, 0);
    for (std::int32_t j = 0; j < ped.nobs; ++j) {
      unsigned code = static_cast<unsigned>((j * (k + 2) + j / 5 + k) % 4);
      if (k == 2) code = code == 1 ? 1 : 0;  // one allele
      if (k == 3) code = 1;                  // no call
      rec[j / 4] = static_cast<unsigned char>(rec[j / 4] | code << (2 * (j % 4)));
    }
    pending_snps::keep(ped, -(2 * k - 1), {10065, pedbuilder::X, 10065, 10071},
                       {10065, pedbuilder::X, 10071, 10071});
  }
  if (settled) {
    EXPECT_EQ(pending_snps::settle(ped), 0);
  }
  return ped;
}

}  // namespace

// A SNP still held as a .bed record is tested from the record as from its
// written columns: the same lines at every verbosity, the same stored value
// and heterozygosity sums, in every mode and at an X-linked SNP, with and
// without gene dropping (the same draws from the same seed).  The same
// marker worked out ahead on threads (work_out) and reported in order gives
// the same line, stored value and sums as doassoc.
TEST(Assoc, PendingRecordsAreTestedAsTheirColumns) {
  const std::int32_t nsnps = 5;
  const ped_class::Ped_data held = pending_dataset(nsnps, false);
  const ped_class::Ped_data written = pending_dataset(nsnps, true);
  ASSERT_GT(pending_snps::record_at(-1, held), 0);
  ASSERT_EQ(written.pending.count, 0);
  struct Form {
    std::string what;
    assoc::Settings s;
  };
  std::vector<Form> forms = {{"allelic", affection()}, {"genotypic", affection(assoc::genotypic)},
                             {"fst", populations(1)}, {"frequencies", affection(assoc::frequencies)}};
  forms.back().s.statistic = 2;
  for (const Form& f : forms)
    for (const std::int32_t iter : {0, 30})
      for (const std::int32_t plevel : {-2, 0, 1, 2})
        for (std::int32_t k = 1; k <= nsnps; ++k) {
          assoc::Settings s = f.s;
          s.iter = iter;
          const std::int32_t type = k == 5 ? locus_types::xmarker : locus_types::marker;
          const assoc::Scan_marker m{name, -(2 * k - 1), type, false};
          const std::string what = f.what + " " + std::to_string(iter) + " " + std::to_string(plevel) + " " +
                                   std::to_string(k);
          ASSERT_TRUE(assoc::reads_record(s, m, held)) << what;
          ASSERT_FALSE(assoc::reads_record(s, m, written)) << what;
          double a = -1.0, b = -2.0;
          popgen_vcdata::popgen_init();
          rngs::set_rng_seeds(11, 22, 33);
          const std::string from_record = capture([&] { doassoc(s, m, held, a, plevel); });
          const double h0 = popgen_vcdata::gen_h0, hs = popgen_vcdata::gen_hs, ht = popgen_vcdata::gen_ht;
          const std::int32_t nl = popgen_vcdata::gen_nloci;
          popgen_vcdata::popgen_init();
          rngs::set_rng_seeds(11, 22, 33);
          const std::string from_columns = capture([&] { doassoc(s, m, written, b, plevel); });
          EXPECT_EQ(from_record, from_columns) << what;
          EXPECT_EQ(a, b) << what;
          EXPECT_EQ(popgen_vcdata::gen_nloci, nl) << what;
          EXPECT_EQ(popgen_vcdata::gen_h0, h0) << what;
          EXPECT_EQ(popgen_vcdata::gen_hs, hs) << what;
          EXPECT_EQ(popgen_vcdata::gen_ht, ht) << what;
          EXPECT_EQ(assoc::works_ahead(s, m, plevel), iter == 0 && plevel <= 0) << what;
          if (!assoc::works_ahead(s, m, plevel)) continue;
          // Worked out on two threads at once, then reported.
          std::vector<assoc::Marker_result> r(2);
          std::vector<std::string> text(2, "earlier line\n");
          parallel::for_ranges(2, 1, [&](std::size_t from, std::size_t to) {
            assoc::Assoc_work room;
            for (std::size_t j = from; j < to; ++j)
              assoc::work_out(s, m, j == 0 ? held : written, plevel, room, r[j], text[j]);
          });
          for (std::size_t j = 0; j < 2; ++j) {
            popgen_vcdata::popgen_init();
            double c = -3.0;
            EXPECT_EQ(capture([&] { assoc::report(r[j], text[j], c); }), from_columns) << what << " " << j;
            EXPECT_EQ(c, b) << what;
            EXPECT_EQ(popgen_vcdata::gen_nloci, nl) << what;
            EXPECT_EQ(popgen_vcdata::gen_h0, h0) << what;
            EXPECT_EQ(popgen_vcdata::gen_ht, ht) << what;
          }
        }
  popgen_vcdata::popgen_init();
  // Weighted or fixed frequencies are not read from the record, nor worked
  // out ahead.
  assoc::Settings s = affection();
  const assoc::Scan_marker m{name, -1, locus_types::marker, false};
  s.freqweight = allele_frequencies::freq_founder_weighted;
  EXPECT_FALSE(assoc::reads_record(s, m, held));
  EXPECT_FALSE(assoc::works_ahead(s, m, 0));
  s = affection();
  const alleles_class::Allele_data fixed;
  s.fixfreq = &fixed;
  const assoc::Scan_marker fixed_marker{name, -1, locus_types::marker, true};
  EXPECT_FALSE(assoc::reads_record(s, fixed_marker, held));
  EXPECT_FALSE(assoc::works_ahead(s, fixed_marker, 0));
  EXPECT_TRUE(assoc::reads_record(s, m, held));
}

// The heterozygosities without the sums, then added: as hetstats.
TEST(Assoc, HeterozygositiesAddedLater) {
  const std::vector<std::int32_t> table = {0, 4, 4, 8, 4, 4, 8}, nca = {0, 8, 8}, hom = {0, 2, 2};
  popgen_vcdata::popgen_init();
  assoc::Fstats f, g;
  assoc::hetstats(2, 2, table, nca, hom, f);
  const double h0 = popgen_vcdata::gen_h0, hs = popgen_vcdata::gen_hs, ht = popgen_vcdata::gen_ht;
  popgen_vcdata::popgen_init();
  assoc::heterozygosities(2, 2, table, nca, hom, g);
  EXPECT_EQ(popgen_vcdata::gen_nloci, 0);
  EXPECT_EQ(popgen_vcdata::gen_hs, 0.0);
  EXPECT_TRUE(g.added);
  EXPECT_EQ(g.fst, f.fst);
  assoc::add_heterozygosities(g);
  EXPECT_EQ(popgen_vcdata::gen_nloci, 1);
  EXPECT_EQ(popgen_vcdata::gen_h0, h0);
  EXPECT_EQ(popgen_vcdata::gen_hs, hs);
  EXPECT_EQ(popgen_vcdata::gen_ht, ht);
  // One population: nothing to add.
  assoc::heterozygosities(2, 1, {0, 4, 4, 4, 4}, {0, 8}, {0, 2}, g);
  assoc::add_heterozygosities(g);
  EXPECT_EQ(popgen_vcdata::gen_nloci, 1);
  popgen_vcdata::popgen_init();
}

namespace {

// A seed set one modulus above its range draws as the seed in range does,
// but has no place on the generator's cycle until its first draw: the
// pseudosamples are then dropped one at a time, and from the seed in range
// 64 at once.  Both give every pseudosample table, the P-values, the value
// stored and the draws after alike.  The pedigrees mix nuclear families
// with untyped members and members without a trait value, a
// three-generation family with MZ twins, a pedigree of founders only and
// unrelated members; the trait an affection, or three or twelve levels of
// a quantitative trait under `cat` (categories of few members).
TEST(Assoc, PseudosamplesDroppedAtOnceAreThoseDroppedOneByOne) {
  constexpr double M = basics::missing_real;
  const Genotype u{X, X};
  std::vector<Family> fams = nuclear(9);
  fams[1].m[0].g = {u};
  fams[2].m[3].g = {u};
  fams[4].m[1].t = {M};
  fams[5].m[2].t = {1.0};
  fams.push_back(Family(3, {Member(0, 0, male, {{1, 2}}, {2.0}), Member(0, 0, female, {{2, 2}}, {1.0}),
                            Member(0, 0, male, {{1, 1}}), Member(1, 8, female, {{1, 2}}, {2.0}),
                            Member(1, 2, male, {{1, 2}}, {2.0}), Member(1, 2, male, {{1, 2}}, {2.0}, 5),
                            Member(3, 2, female, {u}, {1.0}), Member(3, 2, female, {{1, 2}}, {2.0})}));
  fams.push_back(Family(3, {Member(0, 0, male, {{1, 2}}, {1.0}), Member(0, 0, female, {{2, 2}}, {2.0}),
                            Member(0, 0, female, {u}, {2.0})}));
  for (int k = 0; k < 6; ++k)
    fams.push_back(Family(1, {Member(0, 0, k % 2 == 0 ? male : female, {k % 3 == 0 ? Genotype{2, 2} : Genotype{1, 2}},
                                     {1.0 + k % 2})}));
  // The categorical traits: three or twelve levels where the affection has
  // a value.
  auto with_levels = [&](std::size_t n) {
    std::vector<Family> levels = fams;
    for (std::size_t k = 0; k < levels.size(); ++k)
      for (std::size_t j = 0; j < levels[k].m.size(); ++j)
        if (!levels[k].m[j].t.empty() && levels[k].m[j].t[0] != M)
          levels[k].m[j].t = {static_cast<double>((k + j) % n + 1)};
    return levels;
  };
  std::int32_t compared = 0;
  for (const bool snps : {false, true}) {
    // snps: the marker a SNP of a one-byte store (column -1).
    const auto two = pedfix::build(fams, 1, 1, snps);
    const auto three = pedfix::build(with_levels(3), 1, 1, snps);
    const auto twelve = pedfix::build(with_levels(12), 1, 1, snps);
    for (const int trait : {0, 3, 12}) {
      const bool cat = trait > 0;
      const ped_class::Ped_data& ped = trait == 0 ? two : trait == 3 ? three : twelve;
      for (const std::int32_t mode : {assoc::allelic, assoc::genotypic}) {
        for (const std::int32_t iter : {30, 300}) {
          for (const std::array<std::int32_t, 3> seeds : {std::array<std::int32_t, 3>{7, 8, 9}, {1234, 5, 30000}}) {
            assoc::Settings s = affection(mode);
            if (cat) {
              s.traittype = locus_types::quantitative;
              s.code = -1;
            }
            s.iter = iter;
            Result r[2];
            std::array<std::int32_t, 3> after[2]{};
            float next[2] = {0.0f, 0.0f};
            for (int way = 0; way < 2; ++way) {
              rngs::set_rng_seeds(seeds[0] + (way == 0 ? 30269 : 0), seeds[1], seeds[2]);
              rngs::Place place;
              EXPECT_EQ(rngs::here(place), way == 1);
              const assoc::Scan_marker m{name, snps ? -1 : 1, locus_types::marker, false};
              r[way].out = capture([&] { doassoc(s, m, ped, r[way].stored, iter == 30 ? 2 : 1); });
              rngs::get_rng_seeds(after[way][0], after[way][1], after[way][2]);
              next[way] = rngs::random();
            }
            EXPECT_EQ(r[0].out, r[1].out) << snps << trait << mode << iter;
            EXPECT_EQ(r[0].stored, r[1].stored);
            EXPECT_EQ(after[0], after[1]);
            EXPECT_EQ(next[0], next[1]);
            EXPECT_NE(r[1].out.find("Equalled or exceeded by"), std::string::npos) << snps << cat << mode << iter << r[1].out;
            if (iter == 30) {
              EXPECT_NE(r[1].out.find("Pseudosample "), std::string::npos);
            }
            if (trait == 3) {
              EXPECT_NE(r[1].out.find("2             3        Total"), std::string::npos) << r[1].out;
            }
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_EQ(compared, 48);
}

}  // namespace
