// Starting genotypes: consistent filled-in configurations, reproducibility
// from a seed, X-linked males, MZ twins, inbreeding, failures, and the
// services they rest on (found, workpointers).
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <tuple>

#include "common/pedbuilder.hpp"
#include "common/kvtest.hpp"

#include "checks/mendel_check.hpp"
#include "checks/start_genotypes.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/matrix_class.hpp"
#include "foundations/rngs.hpp"
#include "numerics/genedrop.hpp"
#include "sampling/sampler_state.hpp"

// The routines under test, by their plain names.
using namespace start_genotypes;
using namespace mendel_check;

namespace {

using namespace checks_fixture;
using kvtest::capture;

struct Outcome {
  std::string out;
  std::int32_t nproblems = 0;
};

Outcome run_start(ped_class::Ped_data& w, Loci& l, std::int32_t maxtry = 5000, int plevel = 0) {
  Outcome r;
  alleles_class::Allele_data buf;
  r.out = capture([&] { start(maxtry, l.nloci, l.loc, l.loctyp, l.locpos, w, buf, r.nproblems, plevel); });
  return r;
}

// Three generations, partly typed, at two markers.
std::vector<Pedigree> three_generations() {
  return {{"G", {{"1", "0", "0", male, {{1, 2}, {}}},
                 {"2", "0", "0", female, {{}, {}}},
                 {"3", "0", "0", female, {{3, 3}, {1, 1}}},
                 {"4", "1", "2", male, {{}, {}}},
                 {"5", "1", "2", female, {{2, 4}, {2, 2}}},
                 {"6", "4", "3", male, {{1, 3}, {}}},
                 {"7", "4", "3", female, {{}, {1, 2}}},
                 {"8", "4", "3", female, {{3, 4}, {}}}}},
          {"H", {{"1", "0", "0", male, {}}, {"2", "0", "0", female, {}}}}};
}

std::vector<Genotype> all_genotypes(const ped_class::Ped_data& w, std::int32_t marker) {
  std::vector<Genotype> v;
  for (std::int32_t i = 1; i <= w.nobs; ++i) v.push_back(geno(w, i, marker));
  return v;
}

}  // namespace

TEST(Start, EveryUntypedMemberGetsAConsistentFilledInGenotype) {
  auto w = dataset(three_generations(), 2);
  Loci l = loci({{"a", 1}, {"b", 1}});
  const auto typed_before = all_genotypes(w, 1);
  rngs::set_rng_seeds(11, 22, 33);
  const Outcome r = run_start(w, l);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.nproblems, 0);
  for (std::int32_t marker : {1, 2}) {
    for (std::int32_t i = 1; i <= w.nobs; ++i) {
      const Genotype g = geno(w, i, marker);
      ASSERT_NE(g.first, X) << i;
      if (g.first < 0) {
        EXPECT_LE(-g.first, -g.second);  // smaller code first
      }
    }
  }
  // Observed genotypes are untouched; the untyped are filled in.
  for (std::int32_t i = 1; i <= w.nobs; ++i) {
    if (typed_before[static_cast<std::size_t>(i - 1)].first > 0) {
      EXPECT_EQ(geno(w, i, 1), typed_before[static_cast<std::size_t>(i - 1)]);
    } else {
      EXPECT_LT(geno(w, i, 1).first, 0);
    }
  }
  expect_mendelian(w);
  // The check sees nothing wrong.
  std::int32_t nd = 0, np = 0;
  capture([&] { check(1, l.nloci, l.loc, l.loctyp, l.locpos, l.locnotes, l.locstat, w, 0, nd, np, -2); });
  EXPECT_EQ(np, 0);
}

TEST(Start, AFixedSeedReproducesTheConfiguration) {
  Loci l = loci({{"a", 1}, {"b", 1}});
  auto w1 = dataset(three_generations(), 2);
  auto w2 = dataset(three_generations(), 2);
  rngs::set_rng_seeds(101, 202, 303);
  run_start(w1, l);
  rngs::set_rng_seeds(101, 202, 303);
  run_start(w2, l);
  EXPECT_EQ(all_genotypes(w1, 1), all_genotypes(w2, 1));
  EXPECT_EQ(all_genotypes(w1, 2), all_genotypes(w2, 2));
}

TEST(Start, XLinkedMalesAreAlwaysHomozygous) {
  // An untyped founder male, his untyped son and his untyped daughter, with
  // a heterozygous wife and typed founders elsewhere giving four alleles.
  std::vector<Pedigree> p = {
      {"X", {{"1", "0", "0", male, {}}, {"2", "0", "0", female, {{1, 2}}},
             {"3", "1", "2", male, {}}, {"4", "1", "2", female, {}}}},
      {"Y", {{"1", "0", "0", female, {{3, 4}}}, {"2", "0", "0", male, {{4, 4}}}}}};
  Loci l = loci({{"xm", 2}});
  for (std::int32_t seed = 1; seed <= 40; ++seed) {
    auto w = dataset(p, 1);
    rngs::set_rng_seeds(seed, 7 * seed + 1, 13 * seed + 2);
    ASSERT_EQ(run_start(w, l).nproblems, 0);
    EXPECT_EQ(geno(w, 1).first, geno(w, 1).second) << seed;
    EXPECT_EQ(geno(w, 3).first, geno(w, 3).second) << seed;
    EXPECT_TRUE(std::abs(geno(w, 3).first) == 1 || std::abs(geno(w, 3).first) == 2);
    // The daughter has her father's allele.
    const Genotype d = geno(w, 4);
    EXPECT_TRUE(d.first == geno(w, 1).first || d.second == geno(w, 1).first) << seed;
    expect_mendelian(w, true);
  }
}

TEST(Start, MzTwinsGetTheSameGenotype) {
  std::vector<Pedigree> p = {{"T", {{"1", "0", "0", male, {}}, {"2", "0", "0", female, {}},
                                    {"3", "1", "2", male, {}}, {"4", "1", "2", male, {}, {}, "3"},
                                    {"5", "1", "2", female, {{1, 2}}}}},
                             {"U", {{"1", "0", "0", male, {{3, 4}}}, {"2", "0", "0", female, {{5, 6}}}}}};
  Loci l = loci({{"m", 1}});
  for (std::int32_t seed = 1; seed <= 30; ++seed) {
    auto w = dataset(p, 1);
    rngs::set_rng_seeds(3 * seed, seed + 5, 11 * seed);
    ASSERT_EQ(run_start(w, l).nproblems, 0);
    EXPECT_EQ(geno(w, 3), geno(w, 4)) << seed;
    EXPECT_LT(geno(w, 4).first, 0);
    expect_mendelian(w);
  }
  // A typed twin passes his genotype to the untyped one.
  p[0].members[3].g = {{2, 2}};
  auto w = dataset(p, 1);
  ASSERT_EQ(run_start(w, l).nproblems, 0);
  EXPECT_EQ(geno(w, 3), Genotype(-2, -2));
}

TEST(Start, FoundersOnlyPedigreeDrawsIndependentAlleles) {
  std::vector<Pedigree> p = {{"F", {{"1", "0", "0", male, {{1, 2}}}, {"2", "0", "0", female, {}},
                                    {"3", "0", "0", female, {}}}}};
  Loci l = loci({{"m", 1}});
  auto w = dataset(p, 1);
  rngs::set_rng_seeds(5, 6, 7);
  EXPECT_EQ(run_start(w, l).nproblems, 0);
  for (std::int32_t i : {2, 3}) {
    const Genotype g = geno(w, i);
    EXPECT_TRUE(g.first == -1 || g.first == -2);
    EXPECT_TRUE(g.second == -1 || g.second == -2);
  }
}

TEST(Start, InconsistentPedigreeFailsEveryTrialAndIsReported) {
  std::vector<Pedigree> p = {{"P", {{"1", "0", "0", male, {{1, 1}}}, {"2", "0", "0", female, {{1, 1}}},
                                    {"3", "1", "2", male, {{2, 2}}}, {"4", "1", "2", male, {{-1, -1}}}}}};
  Loci l = loci({{"m", 1}});
  auto w = dataset(p, 1);
  const Outcome r = run_start(w, l, 3, 2);
  EXPECT_EQ(r.out,
            " Trial 1 failed due to indiv 3\n"
            " Trial 2 failed due to indiv 3\n"
            " Trial 3 failed due to indiv 3\n"
            "ERROR: Unable to generate starting genotypes at locus m for pedigree P\n"
            "       due to parent(s) of individual 3.\n"
            "       This is either due to a Mendelian inconsistency, \n"
            "       or because the pedigree is very large,\n"
            "       in which case it may disappear if the job is rerun.\n"
            "\n");
  EXPECT_EQ(r.nproblems, 1);
  EXPECT_EQ(geno(w, 4), Genotype(-1, -1));  // keeps its previous genotype
  // Below print level 2 the trials are not listed.
  auto w2 = dataset(p, 1);
  EXPECT_EQ(run_start(w2, l, 3, 0).out.find("Trial"), std::string::npos);
}

TEST(Start, InactivePedigreesAreSkippedExceptByTheSingleAlleleRule) {
  std::vector<Pedigree> p = {{"A", {{"1", "0", "0", male, {{1, 2}}}, {"2", "0", "0", female, {}}}},
                             {"B", {{"1", "0", "0", male, {}}}, -1}};
  Loci l = loci({{"m", 1}});
  auto w = dataset(p, 1);
  run_start(w, l);
  EXPECT_LT(geno(w, 2).first, 0);
  EXPECT_EQ(geno(w, 3), Genotype(X, X));
  std::vector<Pedigree> one = {{"A", {{"1", "0", "0", male, {{4, 4}}}, {"2", "0", "0", female, {}}}},
                               {"B", {{"1", "0", "0", male, {}}, {"2", "0", "0", male, {{9, 9}}}}, -1}};
  auto w1 = dataset(one, 1);
  run_start(w1, l);
  EXPECT_EQ(geno(w1, 2), Genotype(-4, -4));
  EXPECT_EQ(geno(w1, 3), Genotype(-4, -4));
  EXPECT_EQ(geno(w1, 4), Genotype(9, 9));  // observed: kept
}

TEST(Start, Genof3BindsLabelsToTheChildsAlleles) {
  // Members 1 and 2 are founders with labels 1,2 and 3,4; member 3 their child.
  Start_arrays a;
  for (auto* v : {&a.fa, &a.mo, &a.twin, &a.obs1, &a.obs2, &a.lab1, &a.lab2}) v->assign(4, X);
  a.labelall.assign(5, X);
  a.lab1 = {X, 1, 3, X};
  a.lab2 = {X, 2, 4, X};
  a.labelall = {X, 1, 2, X, X};  // the father 1/2, the mother untyped
  a.obs1[3] = 2;
  a.obs2[3] = 5;
  for (std::int32_t seed = 1; seed <= 10; ++seed) {
    rngs::set_rng_seeds(seed, seed + 1, seed + 2);
    auto t = a;
    std::int32_t failing = 0;
    genof3(3, 1, 2, false, t, failing);
    ASSERT_EQ(failing, X);
    // He got the father's label 2 (allele 2) and a mother's label now bound to 5.
    const std::int32_t pat = t.lab1[3] == 2 ? t.lab1[3] : t.lab2[3];
    const std::int32_t mat = t.lab1[3] == 2 ? t.lab2[3] : t.lab1[3];
    EXPECT_EQ(pat, 2);
    EXPECT_TRUE(mat == 3 || mat == 4);
    EXPECT_EQ(t.labelall[static_cast<std::size_t>(mat)], 5);
  }
  // A hemizygous son takes one maternal label twice.
  auto t = a;
  t.obs1[3] = t.obs2[3] = X;
  std::int32_t failing = 0;
  genof3(3, 1, 2, true, t, failing);
  EXPECT_EQ(failing, X);
  EXPECT_EQ(t.lab1[3], t.lab2[3]);
  EXPECT_TRUE(t.lab1[3] == 3 || t.lab1[3] == 4);
  // A child who would need a third allele from the father fails.
  t = a;
  t.obs1[3] = 3;
  t.obs2[3] = 5;
  genof3(3, 1, 2, false, t, failing);
  EXPECT_EQ(failing, 3);
}

TEST(Start, Genof3TakesTheFirstFittingChoiceOfItsShuffle) {
  // Father labels 1, 2 (alleles 1, 2), mother labels 3, 4 (alleles 1, 3): a
  // 1/1 child fits only the two first labels, choices 1 (flipped) and 8 (as
  // 0: not flipped).  The draws stop at the first of them in the shuffle of
  // choices 1..8, one draw per position.
  Start_arrays a;
  for (auto* v : {&a.fa, &a.mo, &a.twin, &a.obs1, &a.obs2, &a.lab1, &a.lab2}) v->assign(4, X);
  a.lab1 = {X, 1, 3, X};
  a.lab2 = {X, 2, 4, X};
  a.labelall = {X, 1, 2, 1, 3};
  a.obs1[3] = a.obs2[3] = 1;
  for (std::int32_t seed = 1; seed <= 40; ++seed) {
    rngs::set_rng_seeds(seed, 3 * seed + 1, 7 * seed + 2);
    std::int32_t order[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    int draws = 0;
    for (int i = 1; i <= 8; ++i) {
      int k = i + static_cast<int>(static_cast<float>(9 - i) * rngs::random());
      if (k > 8) k = 8;
      std::swap(order[i], order[k]);
      draws = i;
      if (order[i] == 1 || order[i] == 8) break;
    }
    std::int32_t s1, s2, s3;
    rngs::get_rng_seeds(s1, s2, s3);
    rngs::set_rng_seeds(seed, 3 * seed + 1, 7 * seed + 2);
    auto t = a;
    std::int32_t failing = 0;
    genof3(3, 1, 2, false, t, failing);
    ASSERT_EQ(failing, X) << seed;
    std::int32_t g1, g2, g3;
    rngs::get_rng_seeds(g1, g2, g3);
    EXPECT_EQ(std::make_tuple(g1, g2, g3), std::make_tuple(s1, s2, s3)) << seed << " after " << draws;
    EXPECT_EQ(t.lab1[3], 1);
    EXPECT_EQ(t.lab2[3], 3);
  }
}

TEST(Start, ChildCarryingOneFounderGeneTwiceMustBeHomozygous) {
  // Both parents carry founder gene 1 (allele 1); their other genes carry 2.
  Start_arrays a;
  for (auto* v : {&a.fa, &a.mo, &a.twin, &a.obs1, &a.obs2, &a.lab1, &a.lab2}) v->assign(4, X);
  a.lab1 = {X, 1, 1, X};
  a.lab2 = {X, 5, 6, X};
  a.labelall = {X, 1, X, X, X, 2, 2};
  for (std::int32_t seed = 1; seed <= 10; ++seed) {
    rngs::set_rng_seeds(seed, 2 * seed, 3 * seed);
    auto t = a;
    t.obs1[3] = 1;
    t.obs2[3] = 2;
    std::int32_t failing = 0;
    genof3(3, 1, 2, false, t, failing);
    ASSERT_EQ(failing, X);
    EXPECT_FALSE(t.lab1[3] == 1 && t.lab2[3] == 1) << seed;
    t = a;
    t.obs1[3] = t.obs2[3] = 1;
    genof3(3, 1, 2, false, t, failing);
    ASSERT_EQ(failing, X);
    EXPECT_EQ(t.lab1[3], 1);
    EXPECT_EQ(t.lab2[3], 1);
  }
}

TEST(Start, FoundDrawsPositionsByCumulativeFrequency) {
  alleles_class::Allele_data buf;
  alleles_class::setup_freq(3, buf);
  buf.nall = 3;
  buf.cumfreqs = {0.0, 0.25, 0.25, 1.0};  // the second allele has frequency 0
  rngs::set_rng_seeds(1, 2, 3);
  std::int32_t counts[4] = {0, 0, 0, 0};
  for (int t = 0; t < 4000; ++t) {
    std::int32_t k = 0;
    genedrop::found(buf, k);
    ASSERT_GE(k, 1);
    ASSERT_LE(k, 3);
    ++counts[k];
  }
  EXPECT_EQ(counts[2], 0);
  EXPECT_NEAR(counts[1] / 4000.0, 0.25, 0.03);
}

TEST(Start, WorkpointersArePedigreeRelative) {
  std::vector<Pedigree> p = {{"A", {{"1", "0", "0", male, {}}}},
                             {"B", {{"1", "0", "0", male, {}}, {"2", "0", "0", female, {}},
                                    {"3", "1", "2", male, {}}, {"4", "1", "2", male, {}, {}, "3"}}}};
  auto w = dataset(p, 1);
  std::vector<std::int32_t> fa, mo, twin;
  sampler_state::workpointers(2, w, fa, mo, twin);
  EXPECT_EQ(fa[1], X);
  EXPECT_EQ(twin[2], X);
  EXPECT_EQ(fa[3], 1);
  EXPECT_EQ(mo[3], 2);
  EXPECT_EQ(twin[3], X);
  EXPECT_EQ(twin[4], 3);
}

// A wholly observed pedigree of founders and their children only takes its
// draws: the seeds move exactly as under the full labelling and filling in
// (startone and fillin called pedigree by pedigree), at an autosomal and an
// X-linked marker, and a child who fits neither parent is still reported.
TEST(Start, ObservedFamiliesTakeTheDrawsOfTheFullLabelling) {
  std::vector<Pedigree> p = {
      {"A", {{"1", "0", "0", male, {{1, 2}, {1, 1}}}, {"2", "0", "0", female, {{2, 3}, {2, 3}}},
             {"3", "1", "2", male, {{1, 3}, {3, 3}}}, {"4", "1", "2", female, {{2, 2}, {1, 2}}},
             {"5", "1", "2", female, {{2, 3}, {1, 3}}}}},
      {"B", {{"1", "0", "0", male, {{3, 3}, {2, 2}}}, {"2", "0", "0", female, {{1, 3}, {1, 1}}},
             {"3", "1", "2", female, {{1, 3}, {1, 2}}}}},
      {"C", {{"1", "0", "0", male, {{1, 1}, {3, 3}}}, {"2", "0", "0", female, {{1, 1}, {2, 3}}},
             {"3", "0", "0", male, {{2, 3}, {1, 1}}}, {"4", "1", "2", male, {{1, 1}, {2, 2}}},
             {"5", "3", "2", female, {{1, 2}, {1, 3}}}}}};
  Loci l = loci({{"a", 1}, {"x", 2}});
  for (std::int32_t seed = 1; seed <= 30; ++seed) {
    auto w = dataset(p, 2);
    rngs::set_rng_seeds(seed, 5 * seed + 3, 11 * seed + 7);
    const Outcome r = run_start(w, l);
    EXPECT_EQ(r.nproblems, 0);
    EXPECT_EQ(all_genotypes(w, 1), all_genotypes(dataset(p, 2), 1));  // nothing filled in
    std::int32_t s1, s2, s3;
    rngs::get_rng_seeds(s1, s2, s3);

    auto v = dataset(p, 2);
    rngs::set_rng_seeds(seed, 5 * seed + 3, 11 * seed + 7);
    alleles_class::Allele_data buf;
    Start_arrays a;
    for (auto* x : {&a.fa, &a.mo, &a.twin, &a.obs1, &a.obs2, &a.lab1, &a.lab2}) x->assign(8, X);
    a.labelall.assign(16, X);
    for (std::int32_t m = 1; m <= l.nloci; ++m) {
      const std::int32_t q = l.locpos[static_cast<std::size_t>(m)];
      freq(q, l.loctyp[static_cast<std::size_t>(m)], allele_frequencies::freq_unweighted, v, buf);
      for (std::int32_t k = 1; k <= v.nped; ++k) {
        const std::int32_t base = v.num[static_cast<std::size_t>(k - 1)];
        const std::int32_t n = v.num[static_cast<std::size_t>(k)] - base;
        sampler_state::workpointers(k, v, a.fa, a.mo, a.twin);
        dattoset(base + 1, base + n, q, v, buf, a.obs1, a.obs2);
        std::int32_t failing = X;
        startone(5000, buf, n, v.nfound[static_cast<std::size_t>(k)], v.sex.data() + base, a, failing, 0);
        ASSERT_EQ(failing, X);
        fillin(buf, n, v.nfound[static_cast<std::size_t>(k)], a, base + 1, base + n, q, v);
      }
    }
    std::int32_t g1, g2, g3;
    rngs::get_rng_seeds(g1, g2, g3);
    EXPECT_EQ(std::make_tuple(s1, s2, s3), std::make_tuple(g1, g2, g3)) << seed;
  }
  // A typed child whose genotype neither parent can give fails every trial.
  std::vector<Pedigree> bad = {{"P", {{"1", "0", "0", male, {{1, 1}}}, {"2", "0", "0", female, {{1, 2}}},
                                      {"3", "1", "2", male, {{2, 2}}}}}};
  Loci one = loci({{"m", 1}});
  auto w = dataset(bad, 1);
  const Outcome r = run_start(w, one, 2, 2);
  EXPECT_EQ(r.nproblems, 1);
  EXPECT_NE(r.out.find(" Trial 2 failed due to indiv 3\n"), std::string::npos);
  EXPECT_NE(r.out.find("ERROR: Unable to generate starting genotypes at locus m for pedigree P\n"),
            std::string::npos);
}

namespace {

// Random families for the store comparison below: nuclear ones (some with a
// founder who has no child here), founders alone, half sibships, three
// generations and MZ twins, at two-allele markers (numbered or lettered
// alleles, some X-linked), a three-allele and a one-allele marker; then
// errors, missing and filled-in genotypes, and one inactive pedigree.
std::vector<Pedigree> random_start_families(std::mt19937& rng, std::int32_t nm) {
  constexpr std::int32_t A = 10065, C = 10067, G = 10071;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const auto alleles = [&](std::int32_t m) -> std::vector<std::int32_t> {
    if (m == 4) return {A, C, G};
    if (m == 7) return {G};
    if (m % 3 == 1) return {1, 2};
    return {A, G};
  };
  const auto xlinked = [](std::int32_t m) { return m % 4 == 2; };
  const auto pick = [&](std::int32_t m) {
    const auto a = alleles(m);
    return a[static_cast<std::size_t>(rng() % a.size())];
  };
  const auto founder = [&](const std::string& id, std::int32_t sex) {
    Member f{id, "", "", sex};
    for (std::int32_t m = 0; m < nm; ++m) {
      const std::int32_t a = pick(m);
      f.g.push_back({a, xlinked(m) && sex == male ? a : pick(m)});
    }
    return f;
  };
  const auto child = [&](const std::string& id, const Member& fa, const Member& mo, std::int32_t sex) {
    return mendelian_child(rng, id, fa, mo, sex, xlinked);
  };
  std::vector<Pedigree> peds;
  for (int k = 1; k <= 48; ++k) {
    Pedigree p{"F" + std::to_string(k), {}};
    auto& ms = p.members;
    const int shape = k % 6;
    ms.push_back(founder("1", male));
    ms.push_back(founder("2", female));
    if (shape == 1 || shape == 2) ms.push_back(founder("3", shape == 1 ? female : male));
    const int kids = shape == 5 ? 0 : 1 + static_cast<int>(rng() % 4);
    for (int j = 0; j < kids; ++j) ms.push_back(child(std::to_string(10 + j), ms[0], ms[1], rng() % 2 ? male : female));
    if (shape == 1) ms.push_back(child("20", ms[0], ms[2], female));  // a half sib
    if (shape == 3) {
      ms[2].sex = male;
      ms.push_back(founder("4", female));
      ms.push_back(child("30", ms[2], ms.back(), rng() % 2 ? male : female));  // a grandchild
    }
    if (shape == 4) {
      Member twin = ms.back();
      twin.id = "40";
      twin.twin = ms.back().id;
      ms.push_back(twin);
    }
    for (Member& m : ms)
      for (Genotype& g : m.g) {
        const auto marker = static_cast<std::int32_t>(&g - m.g.data());
        const double r = u(rng);
        if (r < 0.03) g = {pick(marker), pick(marker)};  // an error
        else if (r < 0.05) g = {-pick(marker), -pick(marker)};  // filled in
        else if (r < 0.15) g = {X, X};
      }
    if (k == 9) p.actset = 0;
    peds.push_back(std::move(p));
  }
  return peds;
}

}  // namespace

// A one-byte store held in memory is read by columns, its observed
// two-generation families take their draws together; the same families in
// a file store go member by member.  Both print the same, fill in the same
// genotypes and leave the seeds the same, whatever the errors and the
// missing data.
TEST(Start, ColumnsOfAOneByteStoreDrawAsMemberByMember) {
  constexpr std::int32_t nm = 12;
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    const std::vector<Pedigree> peds = random_start_families(rng, nm);
    std::vector<Marker> markers;
    for (std::int32_t m = 1; m <= nm; ++m) markers.push_back(Marker("rs" + std::to_string(m), m % 4 == 3 ? 34 : 33));
    Loci l = loci(markers);
    ped_class::Ped_data memory, file;
    onebyte_stores(peds, nm, l, memory, file);
    ASSERT_EQ(memory.slocus.storage_type, matrix_class::storage_memory);
    ASSERT_NE(file.slocus.storage_type, matrix_class::storage_memory);
    ped_class::Ped_data* w[2] = {&memory, &file};
    Outcome r[2];
    std::array<std::int32_t, 3> seeds[2];
    for (int v = 0; v < 2; ++v) {
      rngs::set_rng_seeds(7 * static_cast<std::int32_t>(seed), 3001, 20011);
      r[v] = run_start(*w[v], l, 3, 2);
      rngs::get_rng_seeds(seeds[v][0], seeds[v][1], seeds[v][2]);
    }
    EXPECT_EQ(r[0].out, r[1].out) << seed;
    EXPECT_NE(r[0].out.find("ERROR: Unable to generate starting genotypes"), std::string::npos) << seed;
    EXPECT_EQ(r[0].nproblems, r[1].nproblems) << seed;
    EXPECT_EQ(seeds[0], seeds[1]) << seed;
    for (std::int32_t m = 1; m <= nm; ++m)
      for (std::int32_t i = 1; i <= memory.nobs; ++i) {
        Genotype g[2];
        for (int v = 0; v < 2; ++v) ped_class::get_geno(i, -(2 * m - 1), 2 - 2 * m, *w[v], g[v].first, g[v].second);
        ASSERT_EQ(g[0], g[1]) << "seed " << seed << " marker " << m << " member " << i;
      }
  }
}

// The shuffle of genof3 against its plain form (one draw per position, the
// first acceptable choice taken) when every label is bound: one, two or
// three fitting pairs of parental labels, over enough seeds that the first
// fitting choice lies at every position.  The seeds move as the plain form
// moves them, and the child takes the labels of its choice.
TEST(Start, Genof3ShuffleAsItsPlainFormForEveryPositionOfTheFirstFit) {
  struct Case {
    std::int32_t f1, f2, m1, m2, o1, o2;  // the parents' label alleles, the child's genotype
  };
  const Case cases[] = {{1, 2, 1, 3, 1, 1}, {1, 2, 3, 4, 2, 4}, {1, 1, 1, 2, 1, 2},
                        {1, 2, 2, 1, 1, 2}, {1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 1, 2}};
  for (const Case& c : cases) {
    Start_arrays a;
    for (auto* v : {&a.fa, &a.mo, &a.twin, &a.obs1, &a.obs2, &a.lab1, &a.lab2}) v->assign(4, X);
    a.lab1 = {X, 1, 3, X};
    a.lab2 = {X, 2, 4, X};
    a.labelall = {X, c.f1, c.f2, c.m1, c.m2};
    a.obs1[3] = c.o1;
    a.obs2[3] = c.o2;
    std::array<int, 9> first_fit_at{};
    for (std::int32_t seed = 1; seed <= 3000; ++seed) {
      rngs::set_rng_seeds(seed, 5 * seed + 11, 13 * seed + 5);
      std::int32_t order[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
      std::int32_t p = X, m = X;
      for (int i = 1; i <= 8 && p == X; ++i) {
        int k = i + static_cast<int>(static_cast<float>(9 - i) * rngs::random());
        if (k > 8) k = 8;
        std::swap(order[i], order[k]);
        const std::int32_t choice = order[i] & 7;
        const std::int32_t fl = (choice >> 2) == 0 ? 1 : 2, ml = ((choice >> 1) & 1) == 0 ? 3 : 4;
        const std::int32_t A = a.labelall[static_cast<std::size_t>(fl)], B = a.labelall[static_cast<std::size_t>(ml)];
        if (A == c.o1 && B == c.o2) {
          p = fl;
          m = ml;
        } else if (B == c.o1 && A == c.o2) {
          p = ml;
          m = fl;
        }
        if (p != X) ++first_fit_at[static_cast<std::size_t>(i)];
      }
      ASSERT_NE(p, X);
      std::int32_t s1, s2, s3;
      rngs::get_rng_seeds(s1, s2, s3);
      rngs::set_rng_seeds(seed, 5 * seed + 11, 13 * seed + 5);
      auto t = a;
      std::int32_t failing = 0;
      genof3(3, 1, 2, false, t, failing);
      ASSERT_EQ(failing, X) << seed;
      std::int32_t g1, g2, g3;
      rngs::get_rng_seeds(g1, g2, g3);
      ASSERT_EQ(std::make_tuple(g1, g2, g3), std::make_tuple(s1, s2, s3)) << seed;
      ASSERT_EQ(std::make_pair(t.lab1[3], t.lab2[3]), std::make_pair(p, m)) << seed;
    }
    // Two fitting choices of eight come first anywhere from position 1 to 7.
    if (c.f1 == 1 && c.f2 == 2 && c.m1 == 1 && c.m2 == 3) {
      for (int i = 1; i <= 7; ++i) EXPECT_GT(first_fit_at[static_cast<std::size_t>(i)], 0) << i;
    }
  }
}
