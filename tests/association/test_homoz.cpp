// The homozygosity test and the multilocus F-statistics on small datasets
// checked by hand.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "association/assoc.hpp"
#include "association/homoz.hpp"
#include "association/popgen_vcdata.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"
#include "numerics/statresults.hpp"
#include "numerics/statfuns.hpp"

namespace {

using basics::ix;
using kvtest::capture;
using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

constexpr std::string_view name = "m1                  ";

assoc::Settings all_typed(std::int32_t iter = 0) {
  assoc::Settings s;
  s.traitcol = basics::missing;
  s.iter = iter;
  s.mincnt = 20;
  s.ordstat = 10;
  return s;
}

struct Result {
  std::string out;
  double p = -1.0;
};

Result run(ped_class::Ped_data& ped, const assoc::Settings& s, std::int32_t plevel,
           std::int32_t type = 1, std::int32_t col = 1) {
  Result r;
  r.out = capture([&] { homoz::dohomoz(s, {name, col, type, false}, ped, r.p, plevel); });
  return r;
}

// The fields of a summary line after the name.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line.substr(20));
  for (std::string w; in >> w;) f.push_back(w);
  return f;
}

TEST(Homoz, AllHomozygousInTwoClassesOfTen) {
  auto ped = pedfix::build(pedfix::unrelated({{{1, 1}, 10}, {{2, 2}, 10}}));
  popgen_vcdata::popgen_init();
  const Result r = run(ped, all_typed(0), 0);
  // He = 0.5; the variance of H - N He under Hardy-Weinberg with the
  // frequency from the same 40 copies is N (1 - He)^2 = 5, so
  // Z = (20 - 10)/sqrt(5) = 4.472 and P = chip(20, 1) = 7.7e-6.
  EXPECT_EQ(r.out,
            "m1                       20 1.0000 0.5000 1.0000    4.5 8e-6   1.0000        0 HOM "
            ".  \n");
  // With no replicates the store gets the asymptotic P.
  const double z = 10.0 / std::sqrt(5.0);
  EXPECT_NEAR(r.p, statfuns::chip(z * z, 1), 1e-15);
  EXPECT_EQ(popgen_vcdata::gen_nloci, 1);
  EXPECT_DOUBLE_EQ(popgen_vcdata::gen_h0, 0.0);
  EXPECT_DOUBLE_EQ(popgen_vcdata::gen_hs, 0.5);
  const std::string m = capture([] { popgen_vcdata::popgen_homoz(outstream::outstr, 0); });
  EXPECT_EQ(m,
            "--------------------                      ------\n"
            "Multilocus                                1.0000 (N=1)\n");
  EXPECT_DOUBLE_EQ(statresults::statval[1], 1.0);
  EXPECT_EQ(statresults::statval[2], 0.0);
  EXPECT_EQ(statresults::statval[3], 0.0);
}

TEST(Homoz, ZTakesTheVarianceUnderHardyWeinbergAtTheFrequencies) {
  struct Case {
    std::int64_t h, n;
    double s2, s3, copies, z;
  };
  // Two alleles at 0.5 and at 0.1 / 0.9 (s2 0.82, s3 0.73) with the
  // frequencies from the same people: the variance n (1 - He)^2; from ten
  // times as many copies nearly the binomial n He (1 - He); three alleles
  // 0.5 / 0.3 / 0.2 (s2 0.38, s3 0.16) from the same people:
  // n (0.38 - 0.32 + 0.1444) = 0.2044 n.
  const std::vector<Case> cases = {
      {20, 20, 0.5, 0.25, 40.0, 10.0 / std::sqrt(5.0)},
      {10, 100, 0.82, 0.73, 200.0, -72.0 / std::sqrt(3.24)},
      {10, 100, 0.82, 0.73, 2000.0, -72.0 / std::sqrt(100.0 * (0.82 * 0.18 - 0.2 * (0.73 - 0.82 * 0.82)))},
      {50, 100, 0.38, 0.16, 200.0, 12.0 / std::sqrt(20.44)},
      // The members' copies are among the frequencies' ones: fewer copies
      // are taken as theirs.
      {20, 20, 0.5, 0.25, 10.0, 10.0 / std::sqrt(5.0)},
      // One allele, or nobody: nothing to measure.
      {20, 20, 1.0, 1.0, 40.0, 0.0},
      {0, 0, 0.5, 0.25, 0.0, 0.0}};
  for (const Case& c : cases)
    EXPECT_NEAR(homoz::homz(c.h, c.n, c.s2, c.s3, c.copies), c.z, 1e-12) << c.h << " of " << c.n;
}

TEST(Homoz, OneTypedMemberLeavesNothingToEstimate) {
  // Frequencies from one heterozygote make his Fis -1 whatever the
  // population: no Fis, no test, nothing added to the sums.
  auto ped = pedfix::build(pedfix::unrelated({{{1, 2}, 1}}));
  popgen_vcdata::popgen_init();
  const Result r = run(ped, all_typed(50), 0);
  EXPECT_EQ(r.out,
            "m1                        1 0.0000 0.5000 0.0000    0.0 1.0000 1.0000        0 HOM "
            ".  \n");
  EXPECT_EQ(r.p, 1.0);
  EXPECT_EQ(popgen_vcdata::gen_nloci, 0);
  // Two typed members are a sample: 1/2 and 1/1, Ho 0.5, He 0.625.
  auto two = pedfix::build(pedfix::unrelated({{{1, 2}, 1}, {{1, 1}, 1}}));
  const Result t = run(two, all_typed(0), 0);
  EXPECT_EQ(t.out.substr(20, 28), "      2 0.5000 0.6250 -.3333") << t.out;
  EXPECT_EQ(popgen_vcdata::gen_nloci, 1);
}

TEST(Homoz, SummaryLineFieldsUseTheSetTabSeparator) {
  auto ped = pedfix::build(pedfix::unrelated({{{1, 1}, 10}, {{2, 2}, 10}}));
  const char keep = outstream::tabsep;
  outstream::tabsep = '\t';
  const Result r = run(ped, all_typed(0), -1);
  outstream::tabsep = keep;
  EXPECT_EQ(r.out,
            "m1                  \t    20\t1.0000\t0.5000\t1.0000\t   4.5\t8e-6  \t1.0000\t       0\tHOM\t.  \n");
}

TEST(Homoz, HardyWeinbergProportionsGiveFisNearZero) {
  // 25 1/1, 50 1/2, 25 2/2: Ho = He = 0.5 exactly.
  auto ped = pedfix::build(pedfix::unrelated({{{1, 1}, 25}, {{1, 2}, 50}, {{2, 2}, 25}}));
  const Result r = run(ped, all_typed(0), 0);
  EXPECT_EQ(r.out,
            "m1                      100 0.5000 0.5000 0.0000    0.0 1.0000 1.0000        0 HOM "
            ".  \n");
  EXPECT_DOUBLE_EQ(r.p, 1.0);
}

TEST(Homoz, ADeficitOfHomozygotesGivesANegativeFisAndZ) {
  // 2 1/1, 16 1/2, 2 2/2: Ho = 0.2, He = 0.5, Fis = -0.6,
  // Z = (4 - 10)/sqrt(5) = -2.683.
  auto ped = pedfix::build(pedfix::unrelated({{{1, 1}, 2}, {{1, 2}, 16}, {{2, 2}, 2}}));
  const Result r = run(ped, all_typed(0), 0);
  const auto f = fields(r.out);
  ASSERT_EQ(f.size(), 10u) << r.out;
  EXPECT_EQ(f[1], "0.2000");
  EXPECT_EQ(f[2], "0.5000");
  EXPECT_EQ(f[3], "-.6000");
  EXPECT_EQ(f[4], "-2.7");
  const double z = -6.0 / std::sqrt(5.0);
  EXPECT_NEAR(r.p, statfuns::chip(z * z, 1), 1e-15);
}

TEST(Homoz, FisOfMinusOneOrLessShowsAsMinusOne) {
  // Three alleles of equal frequency, everybody heterozygous:
  // Ho = 0, He = 1/3, Fis = -0.5; two alleles, everybody 1/2: Fis = -1.
  auto ped = pedfix::build(pedfix::unrelated({{{1, 2}, 12}}));
  const Result r = run(ped, all_typed(0), 0);
  EXPECT_EQ(r.out.substr(20, 29), "     12 0.0000 0.5000 -1     ") << r.out;
}

TEST(Homoz, XLinkedMarkerCountsFemalesOnly) {
  // Females: 5 x 1/1, 5 x 1/2; males (one allele, stored twice) 2/2.  The
  // frequencies count every allele freq sees at an X-linked marker.
  std::vector<Family> fams = pedfix::unrelated({{{1, 1}, 5}, {{1, 2}, 5}}, female);
  for (const auto& f : pedfix::unrelated({{{2, 2}, 10}}, male)) fams.push_back(f);
  auto ped = pedfix::build(fams);
  const Result r = run(ped, all_typed(0), 0, 2);
  const auto f = fields(r.out);
  ASSERT_EQ(f.size(), 10u) << r.out;
  EXPECT_EQ(f[0], "10");
  EXPECT_EQ(f[1], "0.5000");
  // Males typed but not counted: their flags say observed.
  for (std::int32_t i = 1; i <= 20; ++i) EXPECT_EQ(ped.untyped[ix(i)], 0) << i;
}

TEST(Homoz, XLinkedGeneDropCountsFemalesOnly) {
  std::vector<Family> fams = pedfix::unrelated({{{1, 1}, 10}, {{2, 2}, 10}}, female);
  for (const auto& f : pedfix::unrelated({{{1, 1}, 30}}, male)) fams.push_back(f);
  auto ped = pedfix::build(fams);
  rngs::set_rng_seeds(3, 5, 7);
  const Result r = run(ped, all_typed(50), 2, 2);
  // Every pseudosample counts at most the 20 females.
  std::size_t at = 0;
  int seen = 0;
  while ((at = r.out.find(": No. homoz=", at)) != std::string::npos) {
    const int c = std::stoi(r.out.substr(at + 12, 5));
    EXPECT_LE(c, 20);
    EXPECT_GE(c, 0);
    ++seen;
    at += 12;
  }
  EXPECT_GT(seen, 0);
}

TEST(Homoz, MonomorphicMarkerHasFisOneAndNoReplicates) {
  auto ped = pedfix::build(pedfix::unrelated({{{1, 1}, 8}}));
  popgen_vcdata::popgen_init();
  const Result r = run(ped, all_typed(100), 0);
  EXPECT_EQ(r.out,
            "m1                        8 1.0000 1.0000 1.0000    0.0 1.0000 1.0000        0 HOM "
            ".  \n");
  EXPECT_EQ(r.p, 1.0);
  EXPECT_EQ(popgen_vcdata::gen_nloci, 1);
}

TEST(Homoz, NoCountedIndividualStaysOutOfTheSums) {
  // Typed members all unaffected: nobody counts.
  std::vector<Family> fams;
  for (int k = 0; k < 4; ++k) fams.push_back(Family(1, {Member(0, 0, male, {{1, 2}}, {1.0})}));
  fams.push_back(Family(1, {Member(0, 0, male, {{X, X}}, {2.0})}));
  auto ped = pedfix::build(fams);
  popgen_vcdata::popgen_init();
  assoc::Settings s = all_typed(100);
  s.traitcol = 1;
  const Result r = run(ped, s, 0);
  EXPECT_EQ(r.out,
            "m1                        0 0.0000 0.5000 0.0000    0.0 1.0000 1.0000        0 HOM "
            ".  \n");
  EXPECT_EQ(r.p, 1.0);
  EXPECT_EQ(popgen_vcdata::gen_nloci, 0);
  EXPECT_EQ(popgen_vcdata::gen_h0, 0.0);
  // No marker in the sums: nothing to estimate, at every verbosity.
  for (const std::int32_t plevel : {-1, 0, 1}) {
    statresults::statval[1] = 0.5;
    const std::string m = capture([&] { popgen_vcdata::popgen_homoz(outstream::outstr, plevel); });
    EXPECT_EQ(m,
              "\n"
              "NOTE:  Nothing to estimate: no polymorphic marker entered the multilocus\n"
              "       F-statistics.\n")
        << plevel;
    EXPECT_EQ(statresults::statval[1], basics::missing_real);
  }
  // The untyped flags: the last member is not observed.
  for (std::int32_t i = 1; i <= 5; ++i) EXPECT_EQ(ped.untyped[ix(i)], i == 5 ? 1 : 0) << i;
}

TEST(Homoz, CasesOfATraitByValueOrComparison) {
  // Trait 2 for the 1/1 and 2/2 members, 1 for the heterozygotes, missing
  // for one more 1/1.
  std::vector<Family> fams;
  for (int k = 0; k < 3; ++k) fams.push_back(Family(1, {Member(0, 0, male, {{1, 1}}, {2.0})}));
  for (int k = 0; k < 3; ++k) fams.push_back(Family(1, {Member(0, 0, male, {{2, 2}}, {2.6})}));
  for (int k = 0; k < 4; ++k) fams.push_back(Family(1, {Member(0, 0, male, {{1, 2}}, {1.0})}));
  fams.push_back(Family(1, {Member(0, 0, male, {{1, 1}}, {})}));
  auto ped = pedfix::build(fams);
  assoc::Settings s = all_typed(0);
  s.traitcol = 1;
  // The value itself: 2.0 and 2.6 (integer part 2) are cases.
  Result r = run(ped, s, 0);
  EXPECT_EQ(fields(r.out)[0], "6");
  EXPECT_EQ(fields(r.out)[1], "1.0000");
  // value > 2.3: the three 2/2 members; value < 1.5: the four 1/2 members.
  s.code = 16;
  s.threshold = 2.3;
  r = run(ped, s, 0);
  EXPECT_EQ(fields(r.out)[0], "3");
  EXPECT_EQ(fields(r.out)[1], "1.0000");
  s.code = 15;
  s.threshold = 1.5;
  r = run(ped, s, 0);
  EXPECT_EQ(fields(r.out)[0], "4");
  EXPECT_EQ(fields(r.out)[1], "0.0000");
}

TEST(Homoz, UnactivePedigreesAreLeftAlone) {
  std::vector<Family> fams = pedfix::unrelated({{{1, 1}, 4}, {{1, 2}, 4}});
  fams.push_back(Family(1, {Member(0, 0, male, {{2, 2}})}, 0));
  auto ped = pedfix::build(fams);
  ped.untyped[9] = 7;
  const Result r = run(ped, all_typed(0), 0);
  EXPECT_EQ(fields(r.out)[0], "8");
  EXPECT_EQ(ped.untyped[9], 7);
}

TEST(Homoz, GeneDroppingFindsAnExcessOfHomozygotes) {
  auto ped = pedfix::build(pedfix::unrelated({{{1, 1}, 10}, {{2, 2}, 10}}));
  rngs::set_rng_seeds(11, 12, 13);
  const Result a = run(ped, all_typed(200), 0);
  rngs::set_rng_seeds(11, 12, 13);
  const Result b = run(ped, all_typed(200), 0);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.p, b.p);
  // Z^2 = 21 is beyond every pseudosample: the tail is extrapolated.
  EXPECT_LT(a.p, 0.005);
  EXPECT_GT(a.p, 0.0);
  const auto f = fields(a.out);
  ASSERT_EQ(f.size(), 10u) << a.out;
  EXPECT_EQ(f[7], "201");  // the limit, and the observed sample counted in
}

TEST(Homoz, GeneDroppingStopsAtMincnt) {
  auto ped = pedfix::build(pedfix::unrelated({{{1, 1}, 25}, {{1, 2}, 50}, {{2, 2}, 25}}));
  rngs::set_rng_seeds(1, 2, 3);
  const Result r = run(ped, all_typed(1000), 0);
  // Z = 0: nearly every pseudosample reaches it, so 20 exceedances come
  // within a few dozen.
  const auto f = fields(r.out);
  ASSERT_EQ(f.size(), 10u) << r.out;
  EXPECT_LT(std::stoi(f[7]), 100);
  EXPECT_GT(r.p, 0.2);
}

TEST(Homoz, AnInterruptStopsTheReplicates) {
  auto ped = pedfix::build(pedfix::unrelated({{{1, 1}, 10}, {{2, 2}, 10}}));
  interrupt::irupt = 1;
  const Result r = run(ped, all_typed(1000), 0);
  interrupt::irupt = 0;
  const auto f = fields(r.out);
  ASSERT_EQ(f.size(), 10u) << r.out;
  EXPECT_EQ(f[7], "1");  // only the observed sample
  EXPECT_EQ(r.p, 1.0);
}

TEST(Homoz, VerbosityTwoListsPseudosamplesAndTheTopAndHeadsTheTableAgain) {
  auto ped = pedfix::build(pedfix::unrelated({{{1, 1}, 10}, {{2, 2}, 10}}));
  assoc::Settings s = all_typed(3);
  s.ordstat = 2;
  rngs::set_rng_seeds(5, 6, 7);
  const Result r = run(ped, s, 2);
  const auto l = kvtest::lines_of(r.out);
  ASSERT_EQ(l.size(), 13u) << r.out;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(l[ix(2 * k)], "");
    EXPECT_EQ(l[ix(2 * k + 1)].substr(0, 33),
              "Pseudosample        " + std::to_string(k + 1) + ": No. homoz=");
    EXPECT_EQ(l[ix(2 * k + 1)].size(), 38u);
  }
  EXPECT_EQ(l[6], "");
  EXPECT_EQ(l[7], " Top simulated chi-sqs:");
  EXPECT_EQ(l[8].size(), 21u);  // ordstat + 1 values
  EXPECT_EQ(l[9], "");
  EXPECT_EQ(l[10], "Marker                    N    Obs    Exp    Fis     Z  Asy P  Emp P  Iters");
  EXPECT_EQ(l[11], "-------------------- ------ ------ ------ ------ ------ ------ ------ --------");
  EXPECT_EQ(l[12].substr(0, 20), std::string(name));
  EXPECT_EQ(fields(l[12])[7], "4");

  // Without replicates the top is all zeros, and below -1 nothing prints.
  const Result q = run(ped, all_typed(0), 2);
  EXPECT_NE(q.out.find(" Top simulated chi-sqs:\n    0.0    0.0"), std::string::npos) << q.out;
  EXPECT_EQ(run(ped, all_typed(0), -2).out, "");
  EXPECT_EQ(run(ped, all_typed(0), 1).out.substr(0, 20), std::string(name));
}

TEST(Homoz, Head) {
  EXPECT_EQ(capture([] { homoz::homhead(); }),
            "\n"
            "Marker                    N    Obs    Exp    Fis     Z  Asy P  Emp P  Iters\n"
            "-------------------- ------ ------ ------ ------ ------ ------ ------ --------\n");
}

TEST(PopgenVcdata, HomozygosityBlockAtVerbosityOne) {
  popgen_vcdata::popgen_init();
  popgen_vcdata::gen_nloci = 3;
  popgen_vcdata::gen_h0 = 1.2;
  popgen_vcdata::gen_hs = 1.5;
  EXPECT_EQ(capture([] { popgen_vcdata::popgen_homoz(outstream::outstr, 1); }),
            "\n"
            "Results from combination of locus F statistics\n"
            "   No. markers used =3\n"
            "     Multilocus Fis =   0.2000\n");
  EXPECT_DOUBLE_EQ(statresults::statval[1], 0.2);
  // The sums stay sums.
  EXPECT_EQ(popgen_vcdata::gen_h0, 1.2);
  EXPECT_EQ(capture([] { popgen_vcdata::popgen_homoz(outstream::outstr, -3); }),
            "--------------------                      ------\n"
            "Multilocus                                0.2000 (N=3)\n");
}

TEST(PopgenVcdata, FStatisticsFromTheSumsAndTheMeans) {
  // H0 = 0.8, Hs = 1.0, Ht = 1.6 over 2 markers: Fis 0.2, Fit 0.5, Fst 0.375.
  auto set = [] {
    popgen_vcdata::popgen_init();
    popgen_vcdata::gen_nloci = 2;
    popgen_vcdata::gen_h0 = 0.8;
    popgen_vcdata::gen_hs = 1.0;
    popgen_vcdata::gen_ht = 1.6;
  };
  set();
  EXPECT_EQ(capture([] { popgen_vcdata::popgen_summary(outstream::outstr, 0); }),
            "--------------------                     ------ ------ ------\n"
            "Multilocus                               0.2000 0.5000 0.3750 (N=2)\n");
  EXPECT_DOUBLE_EQ(statresults::statval[1], 0.2);
  EXPECT_DOUBLE_EQ(statresults::statval[2], 0.5);
  EXPECT_DOUBLE_EQ(statresults::statval[3], 0.375);
  EXPECT_DOUBLE_EQ(popgen_vcdata::gen_h0, 0.4);
  EXPECT_DOUBLE_EQ(popgen_vcdata::gen_hs, 0.5);
  EXPECT_DOUBLE_EQ(popgen_vcdata::gen_ht, 0.8);
  EXPECT_EQ(popgen_vcdata::gen_nloci, 2);
  set();
  EXPECT_EQ(capture([] { popgen_vcdata::popgen_summary(outstream::outstr, 1); }),
            "\n"
            "Results from combination of locus F statistics\n"
            "       Number of markers used = 2\n"
            "              Mean Ho, Hs, Ht =   0.4000   0.5000   0.8000\n"
            "     Multilocus Fis, Fit, Fst =   0.2000   0.5000   0.3750\n");
  set();
  EXPECT_EQ(capture([] { popgen_vcdata::popgen_summary(outstream::outstr, -2); }).size(), 130u);
  set();
  EXPECT_EQ(capture([] { popgen_vcdata::popgen_summary(outstream::outstr, -3); }), "");
  EXPECT_DOUBLE_EQ(statresults::statval[3], 0.375);
  EXPECT_DOUBLE_EQ(popgen_vcdata::gen_ht, 0.8);
  // No marker: nothing to estimate (no not-a-number), the statistics
  // missing, the means stay 0; below -2 nothing is printed.
  popgen_vcdata::popgen_init();
  EXPECT_EQ(capture([] { popgen_vcdata::popgen_summary(outstream::outstr, 0); }),
            "\n"
            "NOTE:  Nothing to estimate: no polymorphic marker entered the multilocus\n"
            "       F-statistics.\n");
  EXPECT_EQ(statresults::statval[1], basics::missing_real);
  EXPECT_EQ(statresults::statval[3], basics::missing_real);
  EXPECT_EQ(popgen_vcdata::gen_hs, 0.0);
  EXPECT_EQ(capture([] { popgen_vcdata::popgen_summary(outstream::outstr, -3); }), "");
  // Markers whose populations are each monomorphic (Hs 0) give Fis 0, as
  // one such marker does; an F of -1 or below keeps its digits.
  popgen_vcdata::popgen_init();
  popgen_vcdata::gen_nloci = 1;
  popgen_vcdata::gen_ht = 1.0;
  EXPECT_EQ(capture([] { popgen_vcdata::popgen_summary(outstream::outstr, 0); }).substr(62),
            "Multilocus                               0.0000 1.0000 1.0000 (N=1)\n");
  popgen_vcdata::popgen_init();
  popgen_vcdata::gen_nloci = 1;
  popgen_vcdata::gen_h0 = 0.5;
  popgen_vcdata::gen_hs = 0.25;
  popgen_vcdata::gen_ht = 0.5;
  EXPECT_EQ(capture([] { popgen_vcdata::popgen_summary(outstream::outstr, 0); }).substr(62),
            "Multilocus                               -1.0000 0.0000 0.5000 (N=1)\n");
}

}  // namespace

namespace {

// 4 pedigrees of 2 founders and 5 children (sexes male, female, unknown in
// turn), the third not active, with a trait (1, 2, 2.7 or missing) and SNPs
// held as .bed records: codes cycling differently at each SNP; SNP 3 with
// no heterozygote, SNP 4 of one allele, SNP 5 with nobody typed, SNP 6 of
// three alleles (left to dohomoz), SNP 7 with three alleles of which no
// active member carries the third.
constexpr std::int32_t snps = 7;
constexpr std::int32_t A = 10065, C = 10067, G = 10071;

ped_class::Ped_data record_dataset() {
  std::vector<pedbuilder::Pedigree> peds;
  std::int32_t j = 0;
  for (int k = 1; k <= 4; ++k) {
    pedbuilder::Pedigree p;
    p.name = "P" + std::to_string(k);
    p.actset = k == 3 ? 0 : 1;
    const double values[] = {1.0, 2.0, 2.7, basics::missing_real};
    p.members.push_back({"F", "", "", pedbuilder::male, {}, {values[ix(j++ % 4)]}});
    p.members.push_back({"M", "", "", pedbuilder::female, {}, {values[ix(j++ % 4)]}});
    for (int c = 1; c <= 5; ++c) {
      const std::int32_t sex = c % 3 == 0 ? pedbuilder::X : 1 + c % 2;
      p.members.push_back({"C" + std::to_string(c), "F", "M", sex, {}, {values[ix(j++ % 4)]}});
    }
    peds.push_back(std::move(p));
  }
  ped_class::Ped_data ped = pedbuilder::build_snps(peds, snps, 1);
  const auto code = [](std::int32_t k, std::int32_t i) {
    std::int32_t c = (i * (k + 2) + i / 5 + k) % 4;
    if (k == 3 && c == 2) c = 3;
    if (k == 4) c = c == 1 ? 1 : 0;
    if (k == 5) c = 1;
    if (k == 7 && c == 3 && (i < 15 || i > 21)) c = 0;
    return c;
  };
  const auto palette = [](std::int32_t k) {
    using P = std::array<std::int32_t, 4>;
    if (k == 6) return std::pair{P{A, pedbuilder::X, A, C}, P{A, pedbuilder::X, G, C}};
    if (k == 7) return std::pair{P{A, pedbuilder::X, A, C}, P{A, pedbuilder::X, G, C}};
    return std::pair{P{A, pedbuilder::X, A, G}, P{A, pedbuilder::X, G, G}};
  };
  pedbuilder::keep_records(ped, snps, code, palette);
  return ped;
}

}  // namespace

// A SNP tested from its record (on threads) gives the line, store value,
// sums and untyped flags that dohomoz gives on its written columns, with
// and without a trait, at an autosomal and an X-linked marker, at every
// verbosity that prints at most the summary line, with the `set tab`
// separator.
TEST(Homoz, RecordTestsAreThoseOfTheWrittenColumns) {
  const char keep = outstream::tabsep;
  struct Form {
    std::int32_t traitcol, code;
    double threshold;
    std::int32_t plevel;
    char tab;
  };
  const Form forms[] = {{basics::missing, 0, basics::missing_real, 0, ' '},
                        {basics::missing, 0, basics::missing_real, -1, '\t'},
                        {basics::missing, 0, basics::missing_real, -2, ' '},
                        {1, 0, basics::missing_real, 0, ' '},
                        {1, 16, 1.5, 1, ' '}};
  for (const Form& f : forms)
    for (const std::int32_t type : {33, 34}) {  // autosomal, X-linked
      outstream::tabsep = f.tab;
      assoc::Settings s = all_typed(0);
      s.traitcol = f.traitcol;
      s.code = f.code;
      s.threshold = f.threshold;
      ped_class::Ped_data held = record_dataset(), written = record_dataset();
      homoz::Record_plan plan;
      ASSERT_TRUE(homoz::record_plan(s, held, f.plevel, plan));
      std::vector<homoz::Record_result> r(snps + 1);
      std::vector<std::string> text(snps + 1);
      parallel::for_ranges(snps, 1, [&](std::size_t from, std::size_t to) {
        homoz::Record_room room;
        for (std::size_t k = from + 1; k <= to; ++k) {
          const auto q = -(2 * static_cast<std::int32_t>(k) - 1);
          homoz::record_marker(plan, {name, q, type, false}, held, room, r[k], text[k]);
        }
      });
      std::vector<std::uint8_t> codes;
      std::vector<std::int8_t> work;
      for (std::int32_t k = 1; k <= snps; ++k) {
        const std::string what = std::to_string(f.traitcol) + " " + std::to_string(f.code) + " " +
                                 std::to_string(f.plevel) + " type " + std::to_string(type) + " SNP " +
                                 std::to_string(k);
        const std::int32_t q = -(2 * k - 1);
        ASSERT_EQ(r[ix(k)].tested, k != 6) << what;
        ASSERT_EQ(pending_snps::write_column(written, q, codes, work), 0);
        written.untyped.assign(ix(written.nobs) + 1, 9);
        held.untyped.assign(ix(held.nobs) + 1, 9);
        popgen_vcdata::popgen_init();
        double p = -1.0;
        const std::string once = capture([&] { homoz::dohomoz(s, {name, q, type, false}, written, p, f.plevel); });
        if (!r[ix(k)].tested) continue;
        const std::int32_t nloci = popgen_vcdata::gen_nloci;
        const double h0 = popgen_vcdata::gen_h0, hs = popgen_vcdata::gen_hs;
        EXPECT_EQ(text[ix(k)].substr(r[ix(k)].line, r[ix(k)].length), once) << what;
        EXPECT_EQ(once.empty(), f.plevel == -2) << what;
        popgen_vcdata::popgen_init();
        double stat = -2.0;
        homoz::record_report(r[ix(k)], stat);
        EXPECT_EQ(stat, p) << what;
        EXPECT_EQ(popgen_vcdata::gen_nloci, nloci) << what;
        EXPECT_EQ(popgen_vcdata::gen_h0, h0) << what;
        EXPECT_EQ(popgen_vcdata::gen_hs, hs) << what;
        EXPECT_EQ(nloci, k == 5 ? 0 : 1) << what;
        homoz::record_flags(q, held);
        EXPECT_EQ(held.untyped, written.untyped) << what;
        // The inactive pedigree's members keep their flags.
        EXPECT_EQ(held.untyped[15], 9) << what;
      }
    }
  outstream::tabsep = keep;
}

// The forms that simulate, print more than the summary lines or weight the
// frequencies have no plan, nor has a dataset without records; a marker not
// held as a record is not tested from one.
TEST(Homoz, RecordPlanOnlyWhereTheRecordsSuffice) {
  ped_class::Ped_data ped = record_dataset();
  homoz::Record_plan plan;
  EXPECT_TRUE(homoz::record_plan(all_typed(0), ped, 1, plan));
  EXPECT_TRUE(homoz::record_plan(all_typed(-1), ped, -2, plan));
  EXPECT_FALSE(homoz::record_plan(all_typed(1), ped, 0, plan));
  EXPECT_FALSE(homoz::record_plan(all_typed(0), ped, 2, plan));
  assoc::Settings weighted = all_typed(0);
  weighted.freqweight = allele_frequencies::freq_founder_weighted;
  EXPECT_FALSE(homoz::record_plan(weighted, ped, 0, plan));
  ASSERT_TRUE(homoz::record_plan(all_typed(0), ped, 0, plan));
  // Set iter below 0: no replicates, the store value the empirical P of 1.
  homoz::Record_plan negative;
  ASSERT_TRUE(homoz::record_plan(all_typed(-1), ped, 0, negative));
  homoz::Record_room room;
  homoz::Record_result r;
  std::string text;
  homoz::record_marker(negative, {name, -1, 33, false}, ped, room, r, text);
  ASSERT_TRUE(r.tested);
  EXPECT_EQ(r.pval, 1.0);
  homoz::record_marker(plan, {name, -1, 33, false}, ped, room, r, text);
  EXPECT_LT(r.pval, 1.0);
  // Written, the SNP is no record any more.
  std::vector<std::uint8_t> codes;
  std::vector<std::int8_t> work;
  ASSERT_EQ(pending_snps::write_column(ped, -1, codes, work), 0);
  ASSERT_EQ(pending_snps::settle(ped), 0);
  homoz::record_marker(plan, {name, -1, 33, false}, ped, room, r, text);
  EXPECT_FALSE(r.tested);
  EXPECT_FALSE(homoz::record_plan(all_typed(0), ped, 0, plan));
}

// A SNP in the one-byte store is counted from its codes: the same line,
// store value, sums and untyped flags as the same genotypes in allele
// columns give (counted member by member), with and without a trait, at an
// autosomal and an X-linked marker, a filled-in allele among them.
TEST(Homoz, OneByteColumnCountsAreThoseOfAlleleColumns) {
  std::vector<pedbuilder::Pedigree> peds;
  const pedbuilder::Genotype kinds[] = {{A, A}, {A, G}, {G, G}, {pedbuilder::X, pedbuilder::X}, {G, -A}};
  const double values[] = {1.0, 2.0, 2.7, basics::missing_real, 2.0};
  std::int32_t j = 0;
  for (int k = 1; k <= 5; ++k) {
    pedbuilder::Pedigree p;
    p.name = "P" + std::to_string(k);
    p.actset = k == 4 ? 0 : 1;
    for (int c = 1; c <= 6; ++c, ++j) {
      const std::int32_t sex = j % 5 == 0 ? pedbuilder::X : 1 + j % 2;
      p.members.push_back({"I" + std::to_string(c), "", "", sex, {kinds[ix((j * 7 + j / 3) % 5)]}, {values[ix(j % 5)]}});
    }
    peds.push_back(std::move(p));
  }
  pedbuilder::Layout alleles;
  pedbuilder::Layout bytes;
  bytes.allele_cols = 0;
  bytes.snpbytes = 2;
  bytes.onebyte = true;
  bytes.marker_cols = {-1};
  ped_class::Ped_data by_member, by_code;
  pedbuilder::build(by_member, peds, alleles);
  pedbuilder::build(by_code, peds, bytes);
  for (const std::int32_t traitcol : {basics::missing, 1})
    for (const bool xlinked : {false, true}) {
      assoc::Settings s = all_typed(0);
      s.traitcol = traitcol;
      by_member.untyped.assign(ix(by_member.nobs) + 1, 9);
      by_code.untyped.assign(ix(by_code.nobs) + 1, 9);
      popgen_vcdata::popgen_init();
      double p = -1.0, q = -2.0;
      const std::string want = capture([&] { homoz::dohomoz(s, {name, 1, xlinked ? 2 : 1, false}, by_member, p, 0); });
      const double h0 = popgen_vcdata::gen_h0, hs = popgen_vcdata::gen_hs;
      popgen_vcdata::popgen_init();
      const std::string got = capture([&] { homoz::dohomoz(s, {name, -1, xlinked ? 34 : 33, false}, by_code, q, 0); });
      const std::string what = std::to_string(traitcol) + " " + std::to_string(xlinked);
      EXPECT_EQ(got, want) << what;
      EXPECT_EQ(q, p) << what;
      EXPECT_EQ(popgen_vcdata::gen_h0, h0) << what;
      EXPECT_EQ(popgen_vcdata::gen_hs, hs) << what;
      EXPECT_EQ(by_code.untyped, by_member.untyped) << what;
      EXPECT_NE(fields(want)[0], "0") << what;
    }
}
