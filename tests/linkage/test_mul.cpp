// Runs of homozygosity: the run values of one person, the recombination
// fractions from the map, the mapping of runs in cases (`mul <tra>`) and its
// calibration on data without any shared run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/null_table.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/text.hpp"
#include "linkage/homozygosity.hpp"

namespace {

using basics::ix;
using basics::missing_real;
using pedbuilder::Genotype;
using pedbuilder::Member;
using pedbuilder::Pedigree;

// A locus table of m autosomal markers (allele columns 1, 3, ...) at the
// given positions on chromosome 1, then the trait in value column 1.
void declare(std::int32_t m, const std::vector<double>& pos) {
  using namespace locus_data;
  nloci = m + 1;
  loc.assign(ix(nloci + 1), "");
  loctyp.assign(ix(nloci + 1), 0);
  locpos.assign(ix(nloci + 1), 0);
  map.assign(ix(nloci + 1), missing_real);
  group.assign(ix(nloci + 1), "  ");
  locstat.assign(ix(nloci + 1), missing_real);
  for (std::int32_t j = 1; j <= m; ++j) {
    loc[ix(j)] = text::pad("m" + std::to_string(j), 20);
    loctyp[ix(j)] = 1;
    locpos[ix(j)] = 2 * j - 1;
    map[ix(j)] = pos[ix(j - 1)];
    group[ix(j)] = "1 ";
  }
  loc[ix(nloci)] = text::pad("t", 20);
  loctyp[ix(nloci)] = 10;
  locpos[ix(nloci)] = 1;
}

ped_class::Ped_data build(const std::vector<Pedigree>& peds, std::int32_t m) {
  ped_class::Ped_data ped;
  pedbuilder::Layout layout;
  layout.allele_cols = 2 * m;
  layout.value_cols = 1;
  pedbuilder::build(ped, peds, layout);
  return ped;
}

Member person(const std::string& id, const std::string& pattern, double trait) {
  // pattern: one character per marker, 'h' homozygous 1/1, 'H' 2/2, 'x'
  // heterozygous, '-' untyped.
  Member p{id, "0", "0", pedbuilder::male};
  for (const char c : pattern) {
    if (c == 'h') p.g.push_back({1, 1});
    else if (c == 'H') p.g.push_back({2, 2});
    else if (c == 'x') p.g.push_back({1, 2});
    else p.g.push_back({pedbuilder::X, pedbuilder::X});
  }
  p.t.push_back(trait);
  return p;
}

TEST(RunValues, EveryMarkerOfARunCarriesTheRunsLength) {
  struct Case {
    std::vector<std::int32_t> hom;
    std::vector<std::int32_t> run;
    std::int32_t longest;
  };
  const std::vector<Case> cases = {
      {{0, 1, 1, 1, 0, 0, 1, 0}, {0, 3, 3, 3, 0, 0, 1, 0}, 3},
      {{1, 1, 1, 1}, {4, 4, 4, 4}, 4},
      {{0, 0, 0}, {0, 0, 0}, 0},
      {{1, 0, 1, 1}, {1, 0, 2, 2}, 2},
      {{1}, {1}, 1},
  };
  for (const Case& c : cases) {
    const auto m = static_cast<std::int32_t>(c.hom.size());
    std::vector<std::int32_t> run(1, 0);
    run.insert(run.end(), c.hom.begin(), c.hom.end());
    EXPECT_EQ(homozygosity::run_values(run, m), c.longest);
    EXPECT_EQ(std::vector<std::int32_t>(run.begin() + 1, run.end()), c.run);
  }
}

TEST(RecombinationFractions, FollowTheMapAndUnlinkNewChromosomes) {
  const std::vector<double> pos = {missing_real, 0.0, 1.0, 1.0, missing_real, 5.0, 2.0, 102.0};
  const std::vector<double> theta = homozygosity::recombination_fractions(pos);
  ASSERT_EQ(theta.size(), pos.size());
  EXPECT_NEAR(theta[1], 0.001, 1e-12);                          // at position 0 from 0
  EXPECT_NEAR(theta[2], 0.5 * (1.0 - std::exp(-0.02)), 1e-12);  // 1 cM apart
  EXPECT_NEAR(theta[2], 0.0099, 5e-5);
  EXPECT_NEAR(theta[3], 0.001, 1e-12);                          // same position
  EXPECT_EQ(theta[4], 0.5);                                     // no position
  EXPECT_NEAR(theta[5], 0.5 * (1.0 - std::exp(-0.1)), 1e-12);   // measured from 0 again
  EXPECT_EQ(theta[6], 0.5);                                     // below the one before
  EXPECT_NEAR(theta[7], 0.5 * (1.0 - std::exp(-2.04)), 1e-12);  // from 0 after the break
}

TEST(Mulhom, CasesMeanRunsAtEachMarker) {
  declare(8, {1, 2, 3, 4, 5, 6, 7, 8});
  // One case homozygous at markers 2-4 and 7; a case missing a genotype
  // and an unaffected person are not cases of the test.
  std::vector<Pedigree> peds = {{"P1", {person("a", "xhHhxxHx", 2), person("b", "hhhhhhh-", 2)}},
                                {"P2", {person("c", "hhhhhhhh", 1), person("d", "HxHxHxHx", 1)}}};
  ped_class::Ped_data ped = build(peds, 8);
  homozygosity::Mulhom_options o;
  o.traitcol = 1;
  o.iter = 50;
  o.mincnt = 20;
  homozygosity::Mulhom_result r;
  rndseed::ix = 11, rndseed::iy = 22, rndseed::iz = 33;
  const std::string out = kvtest::capture([&] { homozygosity::mulhom(ped, o, r); });
  EXPECT_EQ(r.ncases, 1);
  EXPECT_EQ(r.nmarkers, 8);
  EXPECT_EQ(r.observed, 3.0);
  EXPECT_EQ(std::vector<double>(r.mean_run.begin() + 1, r.mean_run.end()),
            (std::vector<double>{0, 3, 3, 3, 0, 0, 1, 0}));
  // Only the qualifying case stays flagged.
  EXPECT_EQ(ped.untyped[1], 1);
  EXPECT_EQ(ped.untyped[2], 0);
  EXPECT_EQ(ped.untyped[3], 0);
  EXPECT_EQ(ped.untyped[4], 0);
  EXPECT_GT(r.pvalue, 0.0);
  EXPECT_LE(r.pvalue, 1.0);
  EXPECT_EQ(r.pvalue, static_cast<double>(r.exceed) / r.count);
  EXPECT_LE(r.count, o.iter + 1);
  // Mean run and minimum run of the one case.
  EXPECT_NE(out.find("\nm2                    3.0            3 "), std::string::npos) << out;
  EXPECT_NE(out.find("\nm5                    0.0            0 "), std::string::npos) << out;
  EXPECT_NE(out.find("\nm7                    1.0            1 "), std::string::npos) << out;
  EXPECT_NE(out.find("HOM-Run"), std::string::npos) << out;
}

TEST(Mulhom, NoQualifyingCaseNotesAndReturns) {
  declare(3, {0, 1, 2});
  std::vector<Pedigree> peds = {{"P1", {person("a", "hh-", 2), person("b", "hhh", 1)}}};
  ped_class::Ped_data ped = build(peds, 3);
  homozygosity::Mulhom_options o;
  o.traitcol = 1;
  homozygosity::Mulhom_result r;
  const std::string out = kvtest::capture([&] { homozygosity::mulhom(ped, o, r); });
  EXPECT_EQ(r.ncases, 0);
  EXPECT_EQ(r.pvalue, missing_real);
  EXPECT_NE(out.find("NOTE:  No case is typed at every marker."), std::string::npos) << out;
  EXPECT_EQ(out.find("Length of runs"), std::string::npos) << out;
}

TEST(Mulhom, EveryPseudosampleExceedingEndsAtTheCount) {
  // Monomorphic markers: the case and every pseudosample are homozygous
  // everywhere, so each pseudosample ties the observed run.
  declare(4, {0, 1, 2, 3});
  std::vector<Pedigree> peds = {{"P1", {person("a", "HHHH", 2)}}};
  ped_class::Ped_data ped = build(peds, 4);
  homozygosity::Mulhom_options o;
  o.traitcol = 1;
  o.iter = 200;
  o.mincnt = 20;
  homozygosity::Mulhom_result r;
  rndseed::ix = 5, rndseed::iy = 6, rndseed::iz = 7;
  (void)kvtest::capture([&] { homozygosity::mulhom(ped, o, r); });
  // A tie counts with chance one half, and the run stops at 20
  // exceedances, with no plus-one.
  EXPECT_EQ(r.exceed, 20);
  EXPECT_EQ(r.pvalue, 20.0 / r.count);
  EXPECT_GT(r.count, 20);
  EXPECT_LT(r.count, 80);
}

// Null data: unrelated people whose markers are drawn in Hardy-Weinberg and
// linkage equilibrium from the frequencies, a third of them cases.
std::vector<double> mul_null_pvalues(int replicates, unsigned seed) {
  const std::int32_t m = 10, n = 30;
  std::vector<double> pos;
  for (std::int32_t j = 0; j < m; ++j) pos.push_back(j * 2.0);
  std::vector<double> p;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int rep = 0; rep < replicates; ++rep) {
    declare(m, pos);
    std::vector<Member> people;
    for (std::int32_t i = 1; i <= n; ++i) {
      Member pe{"i" + std::to_string(i), "0", "0", pedbuilder::male};
      for (std::int32_t j = 0; j < m; ++j) {
        const double f = 0.6;
        pe.g.push_back({u(rng) < f ? 1 : 2, u(rng) < f ? 1 : 2});
      }
      pe.t.push_back(i % 3 == 0 ? 2.0 : 1.0);
      people.push_back(pe);
    }
    ped_class::Ped_data ped = build({{"P", people}}, m);
    homozygosity::Mulhom_options o;
    o.traitcol = 1;
    o.iter = 200;
    o.mincnt = 20;
    homozygosity::Mulhom_result r;
    rndseed::ix = 1 + rep % 30000, rndseed::iy = 2 + rep, rndseed::iz = 3 + rep;
    (void)kvtest::capture([&] { homozygosity::mulhom(ped, o, r); });
    p.push_back(r.pvalue);
  }
  return p;
}

// The observed sample counts as one of the pseudosamples, so the empirical
// P-value errs on the large side: low 0.
const nulltable::Row mul_runs{"mul HOM-Run emp P", "unrelated, 10 of 30 cases", 0.0, 0.065,
                              [] { return mul_null_pvalues(400, 7); }};

}  // namespace

namespace {

TEST(Globhom, SortsByChromosomeThenMissingPositionThenPosition) {
  // Chromosome numbers order 2 before 10, a missing position comes first
  // on its chromosome, and a long position stays on its own chromosome.
  declare(5, {5, 1500, missing_real, 0, 3});
  locus_data::group[1] = "2 ";
  locus_data::group[2] = "1 ";
  locus_data::group[3] = "1 ";
  locus_data::group[4] = "10";
  locus_data::group[5] = "1 ";
  std::vector<Pedigree> peds = {{"P1", {person("a", "hhhhh", 1), person("b", "xxxxx", 1)}}};
  ped_class::Ped_data ped = build(peds, 5);
  homozygosity::Globhom_options o;
  o.plevel = 2;
  const std::string out = kvtest::capture([&] { homozygosity::globhom(ped, o); });
  EXPECT_NE(out.find("Markers: m3 m5 m2 m1 m4\n"), std::string::npos) << out;
  // Chromosome 1 covers 0 to 1500 (its first marker has no position, so
  // it starts at 0) and holds a run of three markers from 3 to 1500; a new
  // chromosome ends a run, and chromosomes 2 and 10 add no length.
  // F_roh = 1497 / 1500.
  EXPECT_NE(out.find("\nP1            a                     5  1.0000  0.6250  1.0000  0.9980 3  1497.00    \n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nP1            b                     5  0.0000  0.6250 -1.6667  0.0000 0  0.00000    \n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Total map length        =   1500.000000 cM "), std::string::npos) << out;
}

}  // namespace
