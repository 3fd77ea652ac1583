// The haploid-marker tests: haplotype counting and indices, the fill-in
// along maternal and paternal lines, the gene-drop replicate, the
// contingency test with its diversities and Gst, the analysis of variance
// and the haplotype listing, on small pedigrees checked by hand; and their
// P-values on data without any effect.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/null_table.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "association/haploid.hpp"
#include "foundations/basics.hpp"
#include "foundations/rndseed.hpp"
#include "numerics/ctables.hpp"
#include "numerics/statfuns.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;
using pedfix::X;
using basics::missing;
using basics::missing_real;

constexpr double M = basics::missing_real;

// The locus table of the tests: 1 "aff" (affection, value column 1), 2
// "q" (quantitative, value column 2), then the markers m1, m2, ... of the
// given type at allele columns 1, 3, ...
struct Loci {
  std::vector<std::string> loc{""}, notes{""};
  std::vector<std::int32_t> typ{0}, pos{0};
  explicit Loci(std::int32_t nmarkers, std::int32_t type = 5) {
    add("aff", 10, 1);
    add("q", 9, 2);
    for (std::int32_t m = 1; m <= nmarkers; ++m) add("m" + std::to_string(m), type, 2 * m - 1);
  }
  void add(const std::string& name, std::int32_t type, std::int32_t p) {
    loc.push_back(text::pad(name, 20));
    notes.push_back(std::string(40, ' '));
    typ.push_back(type);
    pos.push_back(p);
  }
  locus_data::Locus_view view() const {
    return {static_cast<std::int32_t>(loc.size()) - 1, loc, typ, pos, notes};
  }
};
constexpr std::int32_t aff = 1, quant = 2, m1 = 3, m2 = 4, m3 = 5;

// One unrelated member: a haplotype at the markers and the two traits.
Family one(std::vector<Genotype> g, double a, double q = M, std::int32_t sex = female) {
  return Family(1, {Member(0, 0, sex, std::move(g), {a, q})});
}
Genotype h(std::int32_t a) { return {a, a}; }

std::vector<std::int32_t> list_of(std::initializer_list<std::int32_t> loci) {
  std::vector<std::int32_t> l{0};
  l.insert(l.end(), loci);
  return l;
}

struct Outcome {
  std::string out;
  double p = -1.0;
};

Outcome ass(ped_class::Ped_data& ped, const Loci& loci, const std::vector<std::int32_t>& list,
        std::int32_t plevel, ctables::Chistat stat = ctables::gibbs, std::int32_t mode = haploid::mito_mode,
        std::int32_t iter = 0, std::int32_t trait = aff) {
  haploid::Haploid_options o;
  o.trait = trait;
  o.mode = mode;
  o.statistic = stat;
  o.iter = iter;
  o.mincnt = 20;
  o.plevel = plevel;
  Outcome r;
  r.out = capture([&] {
    haploid::haploid_ass(loci.view(), static_cast<std::int32_t>(list.size()) - 1, list, o, ped, r.p);
  });
  return r;
}

Outcome aov(ped_class::Ped_data& ped, const Loci& loci, const std::vector<std::int32_t>& list,
        std::int32_t plevel, std::int32_t iter = 0, std::int32_t mode = haploid::mito_mode) {
  haploid::Haploid_options o;
  o.trait = quant;
  o.mode = mode;
  o.iter = iter;
  o.mincnt = 20;
  o.plevel = plevel;
  Outcome r;
  r.out = capture([&] {
    haploid::haploid_aov(loci.view(), static_cast<std::int32_t>(list.size()) - 1, list, o, ped, r.p);
  });
  return r;
}

// The haplotype table, indices and fill-in of one marker list.
struct Haps {
  contingency_table::Table_data table;
  std::vector<std::int32_t> hval;
};
Haps count(ped_class::Ped_data& ped, const Loci& loci, const std::vector<std::int32_t>& list) {
  Haps hp;
  const auto n = static_cast<std::int32_t>(list.size()) - 1;
  haploid::haploid_count(n, list, loci.pos, ped, hp.table);
  haploid::set_hval(n, list, loci.pos, hp.table, hp.hval, ped);
  return hp;
}

std::vector<std::int32_t> indices(const Haps& hp) {
  return std::vector<std::int32_t>(hp.hval.begin() + 1, hp.hval.end());
}
std::vector<std::int32_t> table_counts(const contingency_table::Table_data& t) {
  return std::vector<std::int32_t>(t.counts.begin() + 1, t.counts.begin() + 1 + t.ncells);
}

// ---- counting and indices ---------------------------------------------------

TEST(HaploidCount, TuplesSortFirstMarkerFirstAndOnlyCompleteHaplotypesCount) {
  auto ped = pedfix::build({one({{2, 2}, {1, 1}}, 1), one({{1, 1}, {3, 3}}, 1), one({{1, 1}, {1, 1}}, 1),
                            one({{2, 2}, {1, 1}}, 1), one({{1, 1}, {X, X}}, 1), one({{X, X}, {3, 3}}, 1),
                            one({{-1, -1}, {1, 1}}, 1), Family(1, {Member(0, 0, female, {{1, 1}, {1, 1}})}, 0)},
                           2, 2);
  ped.untyped.assign(9, 5);
  Loci loci(2);
  Haps hp = count(ped, loci, list_of({m1, m2}));
  // (1,1) (1,3) (2,1); a filled-in allele is not observed.
  EXPECT_EQ(hp.table.ncells, 3);
  EXPECT_EQ(hp.table.total, 4);
  EXPECT_EQ(table_counts(hp.table), (std::vector<std::int32_t>{1, 1, 2}));
  EXPECT_EQ(indices(hp), (std::vector<std::int32_t>{3, 2, 1, 3, missing, missing, missing, missing}));
  // The inactive pedigree's flag is left as it was.
  EXPECT_EQ(std::vector<std::uint8_t>(ped.untyped.begin() + 1, ped.untyped.end()),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 5}));
  // The order of the list decides the order of the tuples: (1,1) (1,2) (3,1).
  Haps rev = count(ped, loci, list_of({m2, m1}));
  EXPECT_EQ(indices(rev), (std::vector<std::int32_t>{2, 3, 1, 2, missing, missing, missing, missing}));
}

// ---- fill-in -------------------------------------------------------------

// Grandmother 1, grandfather 2, father 3, mother 4 (of 1 and 2), typed
// daughter 5 and untyped son 6 (of 3 and 4), uncle 7 (of 1 and 2).
Family maternal_line() {
  return Family(3, {Member(0, 0, female), Member(0, 0, male), Member(0, 0, male), Member(2, 1, female),
                    Member(3, 4, female, {h(4)}), Member(3, 4, male), Member(2, 1, male)});
}

TEST(HaploidFillin, MaternalLineTakesTheGrandchildsHaplotype) {
  auto ped = pedfix::build({maternal_line()});
  Loci loci(1);
  Haps hp = count(ped, loci, list_of({m1}));
  const std::string out = capture([&] { haploid::fillin_mit(hp.table, hp.hval, ped, 1); });
  EXPECT_EQ(out, "");
  // Mother, then grandmother, her son and the sibling; not the fathers.
  EXPECT_EQ(indices(hp), (std::vector<std::int32_t>{1, missing, missing, 1, 1, 1, 1}));
  EXPECT_EQ(hp.table.total, 5);
  EXPECT_EQ(table_counts(hp.table), (std::vector<std::int32_t>{5}));
}

TEST(HaploidFillin, PaternalLineLinksFathersAndSonsOnly) {
  // Grandfather 1, grandmother 2, daughter-in-law 3, son 4 and daughter 5
  // (of 1 and 2), typed grandson 6 and granddaughter 7 typed at the Y
  // marker (of 4 and 3).
  auto ped = pedfix::build({Family(3, {Member(0, 0, male), Member(0, 0, female), Member(0, 0, female),
                                       Member(1, 2, male), Member(1, 2, female), Member(4, 3, male, {h(2)}),
                                       Member(4, 3, female, {h(3)})})});
  Loci loci(1, 6);
  Haps hp = count(ped, loci, list_of({m1}));
  const std::string out = capture([&] { haploid::fillin_yha(hp.table, hp.hval, ped, 1); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(indices(hp), (std::vector<std::int32_t>{1, missing, missing, 1, missing, 1, 2}));
  EXPECT_EQ(table_counts(hp.table), (std::vector<std::int32_t>{3, 1}));
  EXPECT_EQ(hp.table.total, 4);
}

TEST(HaploidFillin, ParentChildDifferencesAreReportedAtVerbosityOne) {
  struct Case {
    bool paternal;
    std::int32_t plevel;
    std::string out;
  };
  const Case cases[] = {
      {false, 1, "Mother-offspring inconsistency due to F1--3\n"},
      {false, 0, ""},
      {true, 1, "Father-son inconsistency due to F1--3\n"},
      {true, 0, ""},
  };
  for (const Case& c : cases) {
    // Father 1 and mother 2 typed 1, their son 3 typed 2.
    auto ped = pedfix::build({Family(2, {Member(0, 0, male, {h(1)}), Member(0, 0, female, {h(1)}),
                                         Member(1, 2, male, {h(2)})})});
    Loci loci(1);
    Haps hp = count(ped, loci, list_of({m1}));
    const std::string out = capture([&] {
      if (c.paternal) haploid::fillin_yha(hp.table, hp.hval, ped, c.plevel);
      else haploid::fillin_mit(hp.table, hp.hval, ped, c.plevel);
    });
    EXPECT_EQ(out, c.out) << c.paternal << " " << c.plevel;
    // Nothing is corrected.
    EXPECT_EQ(indices(hp), (std::vector<std::int32_t>{1, 1, 2}));
    EXPECT_EQ(hp.table.total, 3);
  }
}

// ---- the gene-drop replicate ---------------------------------------------

TEST(HaploidSimulation, ReplicateKeepsWhoCarriesAHaplotype) {
  // Cumulative frequencies 0, 1: every founder drawing gets haplotype 2.
  alleles_class::Allele_data cum;
  cum.nall = 2;
  cum.cumfreqs = {0.0, 0.0, 1.0};
  // Father 1 (index 1), mother 2 (index 1), son 3 (3), daughter 4 (3),
  // daughter 5 (none), son 6 of the father and an untyped founder 7 (3).
  auto ped = pedfix::build({Family(3, {Member(0, 0, male), Member(0, 0, female), Member(0, 0, female),
                                       Member(1, 2, male), Member(1, 2, female), Member(1, 2, female),
                                       Member(1, 3, male)})});
  struct Case {
    std::int32_t mode;
    std::vector<std::int32_t> before, after;
  };
  const Case cases[] = {
      // Mitochondrial: the children of the mother 2 take hers; the son of
      // founder 3, who has none, keeps his own.
      {haploid::mito_mode, {0, 1, 1, missing, 3, 3, missing, 3}, {0, 2, 2, missing, 2, 2, missing, 3}},
      // Y: sons take their father's; a daughter keeps what she has.
      {haploid::y_mode, {0, 1, 1, missing, 3, 3, missing, 3}, {0, 2, 2, missing, 2, 3, missing, 2}},
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> hval = c.before;
    haploid::simhaploid(c.mode, 1, ped, cum, hval);
    EXPECT_EQ(hval, c.after) << c.mode;
  }
}

// ---- diversity -------------------------------------------------------------

TEST(HaploidDiversity, LevelAndTotalDiversityAndGst) {
  struct Case {
    std::int32_t nhap, nlev;
    std::vector<std::int32_t> counts, nca;
    std::int32_t n;
    std::vector<double> level;
    double total, gst;
  };
  const Case cases[] = {
      // 3 1 | 1 3: D = (1 - 5/8) 4/3 = 1/2 each; H_T = 1 + (4/16)/56 - 1/2.
      {2, 2, {0, 3, 1, 4, 1, 3, 4}, {0, 4, 4}, 8, {0.5, 0.5}, 0.5 + 0.25 / 56, 1.0 - 0.5 / (0.5 + 0.25 / 56)},
      // Complete differentiation: no diversity within levels, Gst 1.
      {2, 2, {0, 1, 0, 1, 0, 1, 1}, {0, 1, 1}, 2, {0.0, 0.0}, 1.0, 1.0},
      // One haplotype: nothing to differentiate.
      {1, 2, {0, 2, 3, 5}, {0, 2, 3}, 5, {0.0, 0.0}, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    haploid::Diversity d;
    haploid::diversity(c.nhap, c.nlev, c.counts, c.nca, c.n, d);
    for (std::int32_t i = 1; i <= c.nlev; ++i) EXPECT_NEAR(d.level[static_cast<std::size_t>(i)], c.level[static_cast<std::size_t>(i - 1)], 1e-12);
    EXPECT_NEAR(d.total, c.total, 1e-12);
    EXPECT_NEAR(d.gst, c.gst, 1e-12);
  }
}

// ---- the contingency test --------------------------------------------------

// Haplotype 1: three unaffected and one affected, one more without a trait;
// haplotype 2: one unaffected and three affected; one affected untyped.
std::vector<Family> two_by_two() {
  std::vector<Family> f;
  for (double a : {1.0, 1.0, 1.0, 2.0, M}) f.push_back(one({h(1)}, a));
  for (double a : {1.0, 2.0, 2.0, 2.0}) f.push_back(one({h(2)}, a));
  f.push_back(one({{X, X}}, 2.0));
  return f;
}

TEST(HaploidAss, StatisticsOfATwoByTwoTable) {
  auto ped = pedfix::build(two_by_two());
  Loci loci(1);
  // Pearson: 8 (9 - 1)^2 / 4^4 = 2; G = 2 (6 ln 1.5 - 2 ln 2).
  const double g = 2.0 * (6.0 * std::log(1.5) - 2.0 * std::log(2.0));
  struct Case {
    ctables::Chistat stat;
    double x2;
    std::string line;
  };
  const Case cases[] = {
      {ctables::pearson, 2.0, "m1                        8      2        2.0 0.1573 1.0000        0 AssX2-mit .  \n"},
      {ctables::gibbs, g, "m1                        8      2        2.1 0.1480 1.0000        0 AssX2-mit .  \n"},
  };
  for (const Case& c : cases) {
    const Outcome r = ass(ped, loci, list_of({m1}), 0, c.stat);
    EXPECT_EQ(r.out, c.line);
    EXPECT_NEAR(r.p, statfuns::chip(c.x2, 1), 1e-12);
  }
  // Exactly the members in the table are marked 0.
  EXPECT_EQ(std::vector<std::uint8_t>(ped.untyped.begin() + 1, ped.untyped.end()),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  // The table in full.  D = 1/2 in both levels, H_T = .5045, Gst = .0088.
  const Outcome full = ass(ped, loci, list_of({m1}), 1);
  EXPECT_EQ(full.out,
            "\n"
            "Mit-Markers: m1\n"
            "\n"
            " Haplotype                           n             y          Total\n"
            "-------------------------------------------------------------------\n"
            " 1                             3 (.750)      1 (.250)             4\n"
            " 2                             1 (.250)      3 (.750)             4\n"
            "-------------------------------------------------------------------\n"
            "Allelic diversity               0.5000        0.5000         0.5045\n"
            "-------------------------------------------------------------------\n"
            "\n"
            "       No. trait(+) marker(-) =     2\n"
            "       No. trait(+) marker(+) =     8\n"
            "                          Gst =   0.0088\n"
            "       Contingency chi-square =   2.1\n"
            "   Nominal degrees of freedom =   1\n"
            "              Nominal P-value =   0.1480\n"
            "      Equalled or exceeded by =0/0 simulated values (1.0000)\n"
            " Mean (Var) simulated chi-sqs =   0.0 (   0.0)\n");
}

TEST(HaploidAss, OneHaplotypeIsMonomorphic) {
  auto ped = pedfix::build({one({h(3)}, 1.0), one({h(3)}, 2.0), one({h(3)}, M), one({{X, X}}, 2.0)});
  Loci loci(1, 6);
  // The typed count is the haplotype table's total.
  struct Case {
    std::int32_t plevel;
    std::string out;
  };
  const Case cases[] = {
      {0, "m1                        3      0        0.0 1.0000 1.0000        0 Ass-yha    \n"},
      {-2, "m1                        3      0        0.0 1.0000 1.0000        0 Ass-yha    \n"},
      {1, "\nY-Markers: m1\n\n Monomorphic\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = ass(ped, loci, list_of({m1}), c.plevel, ctables::gibbs, haploid::y_mode, 100);
    EXPECT_EQ(r.out, c.out) << c.plevel;
    EXPECT_EQ(r.p, 1.0);
  }
}

TEST(HaploidAss, NobodyTypedGivesAnEmptyTable) {
  auto ped = pedfix::build({one({{X, X}}, 1.0), one({{X, X}}, 2.0)});
  Loci loci(1);
  const Outcome r = ass(ped, loci, list_of({m1}), 0, ctables::gibbs, haploid::mito_mode, 100);
  EXPECT_EQ(r.out, "m1                        0      0        0.0 1.0000 1.0000        0 AssX2-mit .  \n");
  EXPECT_EQ(r.p, 1.0);
}

TEST(HaploidAss, GeneDroppingGivesAnEmpiricalPValue) {
  // Twenty mothers of two children each, the haplotype of every family
  // known from the mother; the affected all carry haplotype 1.
  std::vector<Family> f;
  for (int k = 0; k < 20; ++k) {
    const std::int32_t hap = k < 10 ? 1 : 2;
    const double a = hap == 1 ? 2.0 : 1.0;
    f.push_back(Family(2, {Member(0, 0, male), Member(0, 0, female, {h(hap)}, {a}),
                           Member(1, 2, male, {}, {a}), Member(1, 2, female, {}, {a})}));
  }
  auto ped = pedfix::build(f, 1, 2);
  Loci loci(1);
  rndseed::ix = 11;
  rndseed::iy = 22;
  rndseed::iz = 33;
  const Outcome r = ass(ped, loci, list_of({m1}), 0, ctables::gibbs, haploid::mito_mode, 200);
  // Only the mothers are typed: 20 in the table, G = 2 * 20 ln 2.
  EXPECT_EQ(r.out.rfind("m1                       20      2       27.7 ", 0), 0u) << r.out;
  // Every replicate gives a smaller statistic unless it repeats the
  // observed split: the P-value is small, but not 0, and the 200 replicates
  // all ran with the observed sample counted in.
  EXPECT_GT(r.p, 0.0);
  EXPECT_LT(r.p, 0.05);
  EXPECT_NE(r.out.find("      201 AssX2-mit "), std::string::npos) << r.out;
}

TEST(HaploidAss, ReplicateListingsAtVerbosityTwo) {
  // Ten members of distinct values of q taken as categories: each
  // haplotype's ten level counts fill one line, its total the next.
  std::vector<Family> f;
  for (int k = 0; k < 10; ++k) f.push_back(one({h(1 + k % 2)}, M, 10.0 + k));
  auto ped = pedfix::build(f, 1, 2);
  Loci loci(1);
  rndseed::ix = 5;
  rndseed::iy = 6;
  rndseed::iz = 7;
  const Outcome r = ass(ped, loci, list_of({m1}), 2, ctables::gibbs, haploid::mito_mode, 1, quant);
  const auto lines = pedbuilder::lines(r.out);
  std::size_t at = 0;
  while (at < lines.size() && lines[at].rfind("Pseudosample        1: Chisq=", 0) != 0) ++at;
  ASSERT_LT(at + 4, lines.size()) << r.out;
  EXPECT_EQ(lines[at - 1], "");
  for (std::size_t row = 0; row < 2; ++row) {
    EXPECT_EQ(lines[at + 1 + 2 * row].substr(0, 8), "       " + std::to_string(row + 1));
    EXPECT_EQ(lines[at + 1 + 2 * row].size(), 78u);
    EXPECT_EQ(lines[at + 2 + 2 * row].size(), 7u);
  }
  // Each member is in one level: the two totals add up to the ten.
  EXPECT_EQ(std::stoi(lines[at + 2]) + std::stoi(lines[at + 4]), 10);
  // One replicate, and the observed sample counted in.
  EXPECT_EQ(lines[at + 5].rfind("      Equalled or exceeded by =", 0), 0u) << r.out;
  EXPECT_NE(lines[at + 5].find("/2 simulated values ("), std::string::npos) << r.out;
}

// ---- the analysis of variance ----------------------------------------------

// Haplotype 1: trait 1 and 2, and 3 in the untyped child of a typed mother
// without a value; haplotype 2: 5 and 7; one value without a haplotype.
std::vector<Family> groups() {
  return {one({h(1)}, M, 1.0), one({h(1)}, M, 2.0),
          Family(2, {Member(0, 0, male), Member(0, 0, female, {h(1)}), Member(1, 2, male, {}, {M, 3.0})}),
          one({h(2)}, M, 5.0), one({h(2)}, M, 7.0), one({{X, X}}, M, 4.0)};
}

TEST(HaploidAov, GroupMeansAndTheLikelihoodRatio) {
  auto ped = pedfix::build(groups(), 1, 2);
  Loci loci(1);
  // SST 23.2, SSE 4: LRT = 5 ln 5.8 on 1 df.
  const Outcome s = aov(ped, loci, list_of({m1}), 0);
  EXPECT_EQ(s.out, "m1                        5      2        8.8 0.0030 1.0000      0 ANOVA-mit *  \n");
  EXPECT_NEAR(s.p, statfuns::chip(5.0 * std::log(5.8), 1), 1e-9);
  const Outcome t = aov(ped, loci, list_of({m1}), 1);
  EXPECT_EQ(t.out,
            "\n"
            "Mit-Markers: m1\n"
            "\n"
            " Haplotype                       Mean    Stand Error   Count\n"
            "------------------------------------------------------------\n"
            " 1                             2.0000         0.6667       3\n"
            " 2                             6.0000         0.8165       2\n"
            "------------------------------------------------------------\n"
            " Total                         3.6000         2.4083       5\n"
            "\n"
            " No. trait(+) marker(-)  =      1\n"
            " No. trait(+) marker(+)  =      5\n"
            " Model Mean Square       =     42.0000 (df=   2)\n"
            " Mean Square Error       =      1.3333 (df=   3)\n"
            " Likelihood ratio test   =      8.7893\n"
            " Nominal P-value         =      0.0030\n"
            " Equalled or exceeded by =0/0 simulated values (1.0000)\n"
            " Mean (SD) simulated MSE =      0.0000 (      0.0000)\n");
  // A replicate's line at verbosity 2.
  const Outcome v = aov(ped, loci, list_of({m1}), 2, 1);
  const auto lines = pedbuilder::lines(v.out);
  const auto it = std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("Pseudosample        1: MSE=", 0) == 0; });
  ASSERT_NE(it, lines.end()) << v.out;
  EXPECT_EQ(it->size(), 39u);
  EXPECT_EQ(*(it - 1), "");
}

TEST(HaploidAov, EdgeFits) {
  struct Case {
    std::vector<Family> fams;
    std::string line;
  };
  const Case cases[] = {
      // Constant groups of different means: SSE 0, LRT = 4 ln 4.
      {{one({h(1)}, M, 1.0), one({h(1)}, M, 1.0), one({h(2)}, M, 3.0), one({h(2)}, M, 3.0)},
       "m1                        4      2        5.5 0.0185 1.0000      0 ANOVA-mit +  \n"},
      // No trait variation: LRT 0, P 1.
      {{one({h(1)}, M, 2.0), one({h(2)}, M, 2.0), one({h(2)}, M, 2.0)},
       "m1                        3      2        0.0 1.0000 1.0000      0 ANOVA-mit .  \n"},
      // Nobody typed: no haplotype, nothing fitted.
      {{one({{X, X}}, M, 1.0), one({{X, X}}, M, 2.0)},
       "m1                        0      0        0.0 1.0000 1.0000      0 ANOVA-mit .  \n"},
      // One haplotype: the monomorphic line with its 6-column count.
      {{one({h(1)}, M, 2.0), one({h(1)}, M, 3.0)},
       "m1                        2      0        0.0 1.0000 1.0000      0 ANOVA-mit    \n"},
  };
  for (const Case& c : cases) {
    auto ped = pedfix::build(c.fams, 1, 2);
    Loci loci(1);
    EXPECT_EQ(aov(ped, loci, list_of({m1}), -2).out, c.line);
  }
}

// ---- the haplotype listing -------------------------------------------------

TEST(HaploidFreq, ListsByFounderCountAndWritesHaplotypeNumbers) {
  // Y markers m1, m2 and the target m3.  Founders typed 2-1 (three), 3-2
  // (two), 1-1 (one), one incomplete; the son of the first is filled in.
  std::vector<Family> f = {
      Family(2, {Member(0, 0, male, {h(2), h(1)}), Member(0, 0, female), Member(1, 2, male), Member(1, 2, female)}),
      Family(1, {Member(0, 0, male, {h(2), h(1)})}),
      Family(1, {Member(0, 0, male, {h(2), h(1)})}),
      Family(1, {Member(0, 0, male, {h(1), h(1)})}),
      Family(1, {Member(0, 0, male, {h(3), h(2)})}),
      Family(1, {Member(0, 0, male, {h(3), h(2)})}),
      Family(1, {Member(0, 0, male, {h(1), {X, X}})}),
      Family(1, {Member(0, 0, male, {h(1), h(1), h(9)})}, 0),
  };
  // The target starts at 9/9 everywhere.
  for (auto& fam : f)
    for (auto& m : fam.m) {
      m.g.resize(2, {X, X});
      m.g.resize(3, h(9));
    }
  auto ped = pedfix::build(f, 3, 1);
  Loci loci(3, 6);
  loci.typ[m3] = 4;
  const std::string listing =
      "Y-Markers: m1-m2\n"
      "Writing haplotypes to locus \"m3\".\n"
      "\n"
      " Hap  Count (Founder Prop)   Haplotype\n"
      "----- --------------------  -----------------------\n"
      "   1          4 (.5000)     2-1\n"
      "   2          2 (.3333)     3-2\n"
      "   3          1 (.1667)     1-1\n"
      "----- --------------------  -----------------------\n"
      "\n"
      " Number of observed haplotypes =          7\n"
      " Number of founder haplotypes  =          6 (out of possible 8)\n";
  const std::string out = capture([&] {
    haploid::haploid_freq(loci.view(), 3, list_of({m1, m2, m3}), ped, 2, haploid::y_store_mode);
  });
  EXPECT_EQ(out, listing +
                     "Setting F1--1 to 1\nSetting F1--3 to 1\nSetting F2--1 to 1\nSetting F3--1 to 1\n"
                     "Setting F4--1 to 3\nSetting F5--1 to 2\nSetting F6--1 to 2\n");
  const std::vector<std::int32_t> want = {1, X, 1, X, 1, 1, 3, 2, 2, X, 9};
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    std::int32_t a1, a2;
    ped_class::get_geno(i, 5, 6, ped, a1, a2);
    EXPECT_EQ(a1, want[static_cast<std::size_t>(i - 1)]) << i;
    EXPECT_EQ(a2, want[static_cast<std::size_t>(i - 1)]) << i;
  }
  // The listing alone, at any verbosity, and no write.
  const std::string quiet = capture([&] {
    haploid::haploid_freq(loci.view(), 2, list_of({m1, m2}), ped, -1, haploid::y_mode);
  });
  EXPECT_EQ(quiet, "Y-Markers: m1-m2\n" + listing.substr(listing.find("\n\n") + 1));
}

TEST(HaploidFreq, AFounderShareOfOneKeepsItsField) {
  auto ped = pedfix::build({one({h(7)}, 1), one({h(7)}, 1)});
  Loci loci(1);
  const std::string out = capture([&] {
    haploid::haploid_freq(loci.view(), 1, list_of({m1}), ped, 0, haploid::mito_mode);
  });
  EXPECT_NE(out.find("   1          2 (1.000)     7\n"), std::string::npos) << out;
}

// ---- P-values without any effect ---------------------------------------------

// Nuclear families (a father, a mother and two children of random sex)
// whose founders carry haplotypes 1..3 at random at one marker, passed down
// the maternal (mito) or paternal (Y) line; an affection status at random
// (half affected) and a normal quantitative value for every member, with
// no relation to the haplotypes.
std::vector<Family> null_families(int nfam, bool y, std::mt19937& gen) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> z(0.0, 1.0);
  auto hap = [&] { const double v = u(gen); return v < 0.5 ? 1 : (v < 0.8 ? 2 : 3); };
  auto trait = [&] { return std::vector<double>{u(gen) < 0.5 ? 2.0 : 1.0, z(gen)}; };
  std::vector<Family> f;
  for (int k = 0; k < nfam; ++k) {
    const std::int32_t hf = hap(), hm = hap();
    std::vector<Member> m = {Member(0, 0, male, {y ? h(hf) : Genotype{X, X}}, trait()),
                             Member(0, 0, female, {y ? Genotype{X, X} : h(hm)}, trait())};
    for (int c = 0; c < 2; ++c) {
      const std::int32_t sex = u(gen) < 0.5 ? male : female;
      Genotype g{X, X};
      if (!y) g = h(hm);
      else if (sex == male) g = h(hf);
      m.push_back(Member(1, 2, sex, {g}, trait()));
    }
    f.push_back(Family(2, std::move(m)));
  }
  return f;
}

std::vector<double> null_pvalues(int reps, bool y, bool quantitative, ctables::Chistat stat,
                                 std::int32_t iter, std::uint32_t seed) {
  std::mt19937 gen(seed);
  Loci loci(1, y ? 6 : 5);
  std::vector<double> p;
  rndseed::ix = 1 + static_cast<std::int32_t>(seed % 30000);
  rndseed::iy = 2;
  rndseed::iz = 3;
  for (int r = 0; r < reps; ++r) {
    auto ped = pedfix::build(null_families(30, y, gen), 1, 2);
    const Outcome run = quantitative ? aov(ped, loci, list_of({m1}), -2, iter, y ? haploid::y_mode : haploid::mito_mode)
                                 : ass(ped, loci, list_of({m1}), -2, stat, y ? haploid::y_mode : haploid::mito_mode, iter);
    p.push_back(run.p);
  }
  return p;
}

const nulltable::Row mit_gibbs{"mit AssX2 G asy P", "father, mother, 2 children", 0.035, 0.065,
                               [] { return null_pvalues(2000, false, false, ctables::gibbs, 0, 101); }};
const nulltable::Row yha_pearson{"yha AssX2 Pearson asy P", "father, mother, 2 children", 0.035, 0.065,
                                 [] { return null_pvalues(2000, true, false, ctables::pearson, 0, 202); }};
const nulltable::Row mit_gibbs_emp{"mit AssX2 gene-drop P", "father, mother, 2 children", 0.035, 0.065,
                                   [] { return null_pvalues(1500, false, false, ctables::gibbs, 199, 303); }};
const nulltable::Row mit_anova{"mit ANOVA LRT asy P", "father, mother, 2 children", 0.035, 0.065,
                               [] { return null_pvalues(2000, false, true, ctables::gibbs, 0, 404); }};
const nulltable::Row yha_anova_emp{"yha ANOVA gene-drop P", "father, mother, 2 children", 0.035, 0.065,
                                   [] { return null_pvalues(1500, true, true, ctables::gibbs, 199, 505); }};

}  // namespace
