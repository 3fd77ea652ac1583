// The affected pedigree member test by identity by descent: the label pair
// sums on hand-worked cases, the observed statistics of a completely typed
// pedigree (label drops consistent with its genotypes) and of a sampled
// one, the pedigrees left out, and the P-values on data without linkage.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "apm_null.hpp"
#include "common/kvtest.hpp"
#include "common/null_table.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/rngs.hpp"
#include "linkage/apm.hpp"
#include "numerics/genedrop_sim.hpp"

namespace {

using pedbuilder::Genotype;
using pedbuilder::Member;
using pedbuilder::Pedigree;
using pedbuilder::X;

constexpr double aff = 2.0, una = 1.0, unk = basics::missing_real;

struct Ibd_case {
  std::string what;
  std::int32_t a, u;
  std::vector<std::array<std::int32_t, 2>> labels;  // members 1..n in list order
  apm::Ibd_stats expected;
};

TEST(ApmIbd, ClcibdSumsSharedLabelsAndContrasts) {
  // Share of a pair: half the number of equal label pairs among the four.
  const std::vector<Ibd_case> cases = {
      // (1,2)-(1,3) 0.5, (1,2)-(2,4) 0.5, (1,3)-(2,4) 0: S_aa 1, G = 1/6.
      {"three affected", 3, 0, {{1, 2}, {1, 3}, {2, 4}}, {0, 1.0, 0, 0, 1.0 / 6.0, 0}},
      // Affected (1,3), (1,3): 1; unaffected (2,4), (1,4): 0.5; across:
      // (1,3)-(2,4) 0, (1,3)-(1,4) 0.5, twice: 1.  G = 1/2 - 1/4 + 0.5/2.
      {"two and two", 2, 2, {{1, 3}, {1, 3}, {2, 4}, {1, 4}}, {0, 1.0, 1.0, 0.5, 0.5, 0}},
      // One unaffected: the cross term is summed but G is S_aa / 2.
      {"two and one", 2, 1, {{1, 3}, {1, 4}, {1, 3}}, {0, 0.5, 1.5, 0, 0.25, 0}},
      // One affected: G = S_uu / 6.  An inbred member carrying one label
      // twice shares 1 with a carrier of it: S_au = 1 + 0.5 + 0.5, S_uu =
      // 1 + 0 + 0.5.
      {"one and three", 1, 3, {{1, 2}, {1, 1}, {1, 3}, {2, 3}}, {0, 0, 2.0, 1.5, 0.25, 0}},
      {"nobody", 0, 0, {}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Ibd_case& c : cases) {
    // The list has room for 5; the unaffected sit at its end.
    apm::Member_list list(6, 0);
    genedrop_sim::founder_label_set l(6, {X, X});
    for (std::int32_t k = 1; k <= c.a; ++k) list[basics::ix(k)] = k;
    for (std::int32_t k = 1; k <= c.u; ++k) list[basics::ix(5 - c.u + k)] = c.a + k;
    for (std::size_t k = 0; k < c.labels.size(); ++k) l[k + 1] = c.labels[k];
    apm::Ibd_stats r;
    r.fill(-1.0);
    apm::clcibd(c.a, c.u, list, l, r);
    for (std::size_t j = 1; j <= 5; ++j) EXPECT_DOUBLE_EQ(r[j], c.expected[j]) << c.what << " statistic " << j;
  }
}

Member person(const std::string& id, const std::string& fa, const std::string& mo, Genotype g, double t) {
  return Member{id, fa, mo, X, {g}, {t}, ""};
}

Pedigree nuclear(const std::string& name, const std::vector<std::pair<Genotype, double>>& m) {
  Pedigree p{name, {}};
  for (std::size_t k = 0; k < m.size(); ++k)
    p.members.push_back(person(std::to_string(k + 1), k < 2 ? "" : "1", k < 2 ? "" : "2", m[k].first, m[k].second));
  return p;
}

alleles_class::Allele_data four() { return allelefix::record({0.25, 0.25, 0.25, 0.25}); }

std::string run(ped_class::Ped_data& w, const alleles_class::Allele_data& al, std::int32_t iter, std::int32_t plevel,
                double& pval, std::int32_t burnin = 20) {
  rndseed::ix = 5, rndseed::iy = 6, rndseed::iz = 7;
  return kvtest::capture([&] {
    doapm({.traitcol = 1, .iter = iter, .code = 0, .threshold = basics::missing_real, .mode = 2, .burnin = burnin},
          "m1", 1, w, al, pval, plevel);
  });
}

// The four numbers of a pedigree table's line.
std::vector<double> numbers(const std::string& out, const std::string& label) {
  for (const std::string& l : pedbuilder::lines(out)) {
    if (l.rfind(label, 0) != 0) continue;
    std::vector<double> v;
    for (std::size_t at = 16; at + 11 <= l.size() && v.size() < 4; at += 11) v.push_back(std::stod(l.substr(at, 11)));
    return v;
  }
  return {};
}

TEST(ApmIbd, TypedPedigreeScoresLabelsConsistentWithItsGenotypes) {
  // Parents 1/2 x 3/4 of two affected children 1/3: the children carry the
  // same two founder genes, so S_aa = 1, G = 1/2 and the Whittemore-Halpern
  // score is 1/2 in every drop; a third, unaffected child 2/4 shares none.
  std::vector<Pedigree> peds = {nuclear(
      "F1", {{{1, 2}, unk}, {{3, 4}, unk}, {{1, 3}, aff}, {{1, 3}, aff}, {{2, 4}, una}})};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  double pval = -1.0;
  const std::string out = run(w, four(), 400, 2, pval);
  const auto aa = numbers(out, "ibd-based Af-Af "), au = numbers(out, "ibd-based Af-Un "),
             gpm = numbers(out, "ibd-based GPM   "), wh = numbers(out, "Whit-Halp Score ");
  ASSERT_EQ(aa.size(), 4u) << out;
  ASSERT_EQ(wh.size(), 4u) << out;
  EXPECT_DOUBLE_EQ(aa[2], 1.0);
  EXPECT_DOUBLE_EQ(au[2], 0.0);
  EXPECT_DOUBLE_EQ(gpm[2], 0.5);
  EXPECT_DOUBLE_EQ(wh[2], 0.5);
  // Null means: full sibs share 1/2 on average; S_au (two pairs) 1.
  EXPECT_NEAR(aa[0], 0.5, 0.06);
  EXPECT_NEAR(au[0], 1.0, 0.1);
  EXPECT_NE(out.find("NOTE:  Identity"), 0u);
  EXPECT_NE(out.find("Affecteds: 3 4\nUnaffectd: 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Overall statistics        T  NFam  Asy-P Fish-P InvZ-P\n\n"), std::string::npos) << out;
  EXPECT_GT(pval, 0.0);
  EXPECT_LT(pval, 0.5);  // more sharing than chance
  // The summary lines carry the IBD tags.
  const std::string quiet = run(w, four(), 50, 0, pval);
  EXPECT_NE(quiet.find(" 50 APM-IBD"), std::string::npos) << quiet;
  EXPECT_NE(quiet.find(" 50 GPM-IBD"), std::string::npos) << quiet;
}

TEST(ApmIbd, SampledPedigreeScoresItsChainAndKeepsTheLastState) {
  // Untyped parents of affected children 1/2 and 3/4: no founder gene can
  // be shared, so every sampled state scores 0; the parents end with
  // filled-in genotypes that explain the children.
  std::vector<Pedigree> peds = {nuclear(
      "F1", {{{-1, -3}, unk}, {{-2, -4}, unk}, {{1, 2}, aff}, {{3, 4}, aff}})};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  double pval = -1.0;
  const std::string out = run(w, four(), 100, 3, pval);
  ASSERT_EQ(numbers(out, "ibd-based Af-Af ").size(), 4u) << out;
  EXPECT_DOUBLE_EQ(numbers(out, "ibd-based Af-Af ")[2], 0.0);
  EXPECT_DOUBLE_EQ(numbers(out, "Whit-Halp Score ")[2], 0.0);
  EXPECT_NE(out.find("Metropolis simulation of pedigree F1                       \n"
                     "Untyped Individuals:    2\nPossible genotypes :   10\nUnT x UnT matings  :    1\n"
                     "Burn-in (iters)    :   20\n"),
            std::string::npos)
      << out;
  // Both parents' members are listed (by descent the untyped count too).
  EXPECT_NE(out.find("    2 affecteds and     0 unaffecteds used"), std::string::npos) << out;
  std::int32_t f1, f2, m1, m2;
  ped_class::get_geno(1, 1, 2, w, f1, f2);
  ped_class::get_geno(2, 1, 2, w, m1, m2);
  EXPECT_LT(f1, 0);
  EXPECT_LT(m1, 0);
  const std::vector<std::int32_t> all = {-f1, -f2, -m1, -m2};
  for (std::int32_t a = 1; a <= 4; ++a) EXPECT_EQ(std::count(all.begin(), all.end(), a), 1) << a;
  // Two members give the group contrast no weight: T = 0.
  EXPECT_DOUBLE_EQ(pval, 0.5);
  // The affected pairs share less than chance: T < 0 in the pedigree's
  // table (its fourth number) and in the overall line.
  EXPECT_LT(numbers(out, "ibd-based Af-Af ")[3], 0.0);
  std::int32_t overall = 0;
  for (const std::string& l : pedbuilder::lines(out)) {
    if (l.rfind("ibd-based Af-Af ", 0) != 0 || l.size() != 54) continue;
    ++overall;
    EXPECT_LT(std::stod(l.substr(17, 10)), 0.0) << l;
  }
  EXPECT_EQ(overall, 1) << out;
}

TEST(ApmIbd, PedigreesThatCannotBeScoredAreLeftOutWithANote) {
  std::vector<Pedigree> peds = {
      // F1: an untyped parent without a starting genotype.
      nuclear("F1", {{{X, X}, unk}, {{1, 2}, unk}, {{1, 3}, aff}, {{1, 2}, aff}}),
      // F2: 1/1 x 1/1 parents of a 2/2 child.
      nuclear("F2", {{{1, 1}, una}, {{1, 1}, una}, {{2, 2}, aff}, {{1, 1}, aff}}),
      // F3: usable.
      nuclear("F3", {{{1, 2}, unk}, {{3, 4}, unk}, {{1, 3}, aff}, {{2, 4}, aff}})};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  double pval = -1.0;
  const std::string out = run(w, four(), 30, 1, pval);
  EXPECT_NE(out.find("NOTE:  Pedigree F1 left out: an untyped member has no starting genotype.\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("NOTE:  Pedigree F2 left out: its genotypes are inconsistent.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ibd-based GPM        "), std::string::npos) << out;
  // Only F3 counts.
  EXPECT_NE(out.find("Total of     2 affecteds and     0 unaffecteds used."), std::string::npos) << out;
  EXPECT_GE(pval, 0.0);
  EXPECT_LE(pval, 1.0);
}

// ------------------------------------------------------- the null table

// Markers unlinked to the trait: nuclear families of two parents and three
// children, each member affected with probability 0.4, genotypes at a
// four-allele marker dropped through the pedigrees; with untyped, the
// parents are left untyped (their starting genotypes the dropped ones, as
// filled-in genotypes), so that the sampler scores them.  Each replicate
// gives the group contrast's Asy-P, Fish-P and InvZ-P and the affected
// pairs' Asy-P; which is returned.
enum class Which { gpm_asy, gpm_fish, gpm_invz, apm_asy };

std::vector<double> null_pvalues(Which which, std::int32_t nfam, bool untyped, std::int32_t reps,
                                 std::int32_t seed) {
  std::vector<Pedigree> peds;
  const Genotype none{X, X};
  for (int f = 1; f <= nfam; ++f)
    peds.push_back(nuclear("F" + std::to_string(f), {{none, unk}, {none, unk}, {none, unk}, {none, unk}, {none, unk}}));
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  const auto al = four();
  rndseed::ix = seed, rndseed::iy = seed + 1, rndseed::iz = seed + 2;
  genedrop::genotype_set g(6, {0, 0});
  std::vector<double> p;
  const std::string out = kvtest::capture([&] {
    for (std::int32_t r = 0; r < reps; ++r) {
      apmnull::replicate(w, al, g, untyped);
      double pval = -1.0;
      doapm({.traitcol = 1, .iter = 40, .code = 0, .threshold = basics::missing_real, .mode = 2, .burnin = 10}, "m1",
            1, w, al, pval, 1);
      if (which == Which::gpm_asy) p.push_back(pval);
    }
  });
  if (which == Which::gpm_asy) return p;
  const std::string label = which == Which::apm_asy ? "ibd-based Af-Af " : "ibd-based GPM   ";
  // label, T (10), NFam (5), then the three 6-character P texts.
  const std::size_t at = which == Which::gpm_fish ? 41 : which == Which::gpm_invz ? 48 : 34;
  for (const std::string& l : pedbuilder::lines(out)) {
    if (l.rfind(label, 0) != 0 || l.size() < at + 6) continue;
    const std::string field = l.substr(at, 6);
    EXPECT_NE(field, " .    ") << l;
    if (field != " .    ") p.push_back(std::stod(field));
  }
  return p;
}

const nulltable::Row gpm_ibd_asy{"apm GPM-IBD Asy-P", "40 typed nuclear families", 0.035, 0.065,
                                 [] { return null_pvalues(Which::gpm_asy, 40, false, 1200, 303); }};
// The affected pairs' sum takes a few values in families of two or three
// affected members, and its normal tail is conservative there.
const nulltable::Row apm_ibd_asy{"apm APM-IBD Asy-P", "40 typed nuclear families", 0.0, 0.065,
                                 [] { return null_pvalues(Which::apm_asy, 40, false, 1200, 404); }};
// Fisher's combination takes pedigree P-values that are exceedance shares
// of a discrete statistic over a few replicates, kept off 0 and 1 by half
// a replicate; it is held to its level.
const nulltable::Row gpm_ibd_fish{"apm GPM-IBD Fish-P", "40 typed nuclear families", 0.0, 0.065,
                                  [] { return null_pvalues(Which::gpm_fish, 40, false, 1200, 505); }};
// The inverse-normal combination by descent adds each pedigree's
// standardised deviation (the normal deviate of an exceedance share would
// be liberal there: the observed mean over label drops sits at the centre
// of a right-skewed null of single drops, about 0.16 below 0.05).  The
// mean over drops varies less than one drop, so it is conservative.
const nulltable::Row gpm_ibd_invz{"apm GPM-IBD InvZ-P", "40 typed nuclear families", 0.0, 0.065,
                                  [] { return null_pvalues(Which::gpm_invz, 40, false, 1200, 606); }};
// With the parents untyped the observed value averages over the sampled
// genotypes as well, and the normal tail of the combined contrast is
// conservative.
const nulltable::Row gpm_ibd_sampled{"apm GPM-IBD Asy-P, sampled", "20 families, parents untyped", 0.0, 0.065,
                                     [] { return null_pvalues(Which::gpm_asy, 20, true, 800, 707); }};

}  // namespace
