// The rare-allele burden tables and the carrier indicator on small datasets
// checked by hand.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <string>
#include <vector>

#include "association/rare.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

// Ten unrelated members: 1-4 cases, 5-8 controls, 9 without a value, 10
// with the value 3.  Markers (allele columns 1, 3, 5, 7): m1 rare at 0.2
// (the 1/2 of members 1 and 5: 2/20), m2 rare (the 2/2 of member 2 and the
// 1/2 of member 10, member 9 untyped: 3/18), m3 common (five 1/2: 5/20), m4
// monomorphic.
std::vector<Family> ten() {
  // Entry i - 1 belongs to member i; 2 is a case and 1 a control.
  const std::vector<double> trait = {2, 2, 2, 2, 1, 1, 1, 1, basics::missing_real, 3};
  std::vector<Family> f;
  for (int i = 1; i <= 10; ++i) {
    const Genotype g1 = i == 1 || i == 5 ? Genotype{1, 2} : Genotype{1, 1};
    const Genotype g2 = i == 2 ? Genotype{2, 2} : i == 10 ? Genotype{1, 2} : i == 9 ? Genotype{X, X}
                                                                                     : Genotype{1, 1};
    const Genotype g3 = i % 2 == 0 ? Genotype{1, 2} : Genotype{1, 1};
    // Every member is a pedigree of its own with the single member 1, which is why the listing
    // names them F1--1 to F10--1.
    f.push_back(Family(1, {Member(0, 0, male, {g1, g2, g3, {1, 1}}, {trait[basics::ix(i - 1)]})}));
  }
  return f;
}

// The locus table: the automatic variables, then aff (value column 1) and
// the markers m1.. at allele columns 1, 3, ...  Returns aff's index.
std::int32_t loci(int nmarkers) {
  // The table is global, so it is emptied of an earlier test's loci first; otherwise their columns
  // would be read against this dataset.
  llfix::reset_loci();
  const std::int32_t aff = llfix::add_locus("aff", 10, "", basics::missing_real, "", 1);
  // A marker takes two allele columns, so m3 sits at 5 and 6. Only m1 gets a note, to show that
  // the text reaches the Notes columns and that the others stay blank.
  for (int m = 1; m <= nmarkers; ++m)
    llfix::add_locus("m" + std::to_string(m), 1, "", basics::missing_real, m == 1 ? "exon 2" : "", 2 * m - 1);
  return aff;
}

TEST(Rare, CarriersAmongCasesAndControls) {
  const auto ped = pedfix::build(ten(), 4, 1);
  const std::int32_t aff = loci(4);
  // The empiric P-value comes from random sampling, so the exact text below needs a fixed seed.
  rngs::set_rng_seeds(1, 2, 3);
  const std::string out = capture([&] { rare::rarecascon(aff, 0.2, ped, 0); });
  const auto l = kvtest::lines_of(out);
  // m3 is left out because 5/20 = 0.25 is not under 0.2, while m4 counts as eligible with no rare
  // allele at all. The four carrier columns give 3 df though two are empty. The trend statistic
  // uses N - 1: 7 (2*1 - 2*3)^2 / (4*4*5*3) = 0.467. The summed totals count a member once per
  // marker, 4 members x 3 markers = 12, so the 2/2 of member 2 adds one, not two.
  const std::vector<std::string> want = {
      "",
      "Locus                Individual                Case        Genotype Notes",
      "m1                                       F1--1  Case      1/2   exon 2",
      "m1                                       F5--1  Control   1/2   exon 2",
      "m2                                       F2--1  Case      2/2   ",
      "m2                                      F10--1  Unknown   1/2   ",
      "",
      "               Locus     Case carriers  Control carriers Notes",
      "-------------------- ----------------- ----------------- --------",
      "m1                      1    4   25.0%    1    4   25.0% exon 2",
      "m2                      1    4   25.0%    0    4    0.0% ",
      "m4                      0    4    0.0%    0    4    0.0% ",
      "",
      "Number of eligible loci = 3",
      "",
      "         Rare variants carried by indivdual",
      "    Case      0      1      2     3+ Percentage(Any)",
      " ------- ------ ------ ------ ------ ----------",
      " Case         2      2      0      0    50.0%",
      " Control      3      1      0      0    25.0%",
      " Unknown      1      1      0      0    50.0%",
      "",
      "    No. complete observations = 8",
      "    LR contingency chi-square =     0.5",
      "           Degrees of freedom = 3",
      "           Asymptotic P-value = 0.9098",
      // Cases 2 2 0 0 and controls 3 1 0 0: every table of these margins is
      // as extreme (cases 3 1 gives the same G), so 1000 of 1001.
      "              Empiric P-value = 0.9990 (8000 MCMC iterations)",
      "             Trend chi-square =    0.47   (P=0.4945)",
      "",
      "Summed rare allele counts:",
      "Case         Rare (Prop)       Total",
      "Case           2 (0.166667)       12",
      "Control        1 (0.083333)       12"};
  EXPECT_EQ(l, want) << out;
}

TEST(Rare, ListingOnlyAtVerbosityZeroAndAbove) {
  const auto ped = pedfix::build(ten(), 4, 1);
  const std::int32_t aff = loci(4);
  const std::string quiet = capture([&] { rare::rarecascon(aff, 0.2, ped, -1); });
  const std::string full = capture([&] { rare::rarecascon(aff, 0.2, ped, 0); });
  EXPECT_EQ(quiet.find("Individual"), std::string::npos);
  EXPECT_EQ(quiet.find("F1--1"), std::string::npos);
  // Everything after the listing is the same.
  const std::string tables = "\n               Locus     Case carriers";
  // Has to stop the test on failure: substr at npos would throw.
  ASSERT_NE(full.find(tables), std::string::npos);
  // The generator is not reseeded between the runs, so the empiric P-value further down may
  // differ. The first 200 characters end within the carrier rows, well before it.
  EXPECT_EQ(quiet.substr(0, 200), full.substr(full.find(tables), 200));
}

TEST(Rare, TheThresholdIsStrict) {
  // Of 100 members one, two or four heterozygous: 0.995, 0.99, 0.98.
  alleles_class::Allele_data rec;
  // Four heterozygotes give 4/200 = 0.02, over the 0.01 limit. None gives 0, so a monomorphic
  // marker is rare at any positive threshold but not at 0.0, where 0 < 0 fails.
  for (const auto& [het, rare] : std::vector<std::pair<int, bool>>{{1, true}, {4, false}, {0, true}}) {
    const auto ped = pedfix::build(pedfix::unrelated({{{1, 2}, het}, {{1, 1}, 100 - het}}));
    freq(1, 1, 0, ped, rec);
    EXPECT_EQ(rare::rare_marker(rec, 0.01), rare) << het;
    EXPECT_FALSE(rare::rare_marker(rec, 0.0)) << het;
    EXPECT_TRUE(rare::rare_marker(rec, 1.0)) << het;
  }
  // A marker nobody is typed at is never rare.
  const auto none = pedfix::build(pedfix::unrelated({{{X, X}, 5}}));
  // With no typed member there is no major allele to measure, so this case must not pass as a
  // monomorphic marker would, even at the widest threshold.
  freq(1, 1, 0, none, rec);
  EXPECT_FALSE(rare::rare_marker(rec, 1.0));
  // Three alleles, the two minor ones together under the threshold.
  const auto three = pedfix::build(pedfix::unrelated({{{1, 2}, 1}, {{1, 3}, 1}, {{1, 1}, 98}}));
  // The minor alleles are summed: 1/200 + 1/200 = 0.01, which is under 0.011 but not under 0.01.
  // Judged one by one, at 0.005 each, they would pass both.
  freq(1, 1, 0, three, rec);
  EXPECT_TRUE(rare::rare_marker(rec, 0.011));
  EXPECT_FALSE(rare::rare_marker(rec, 0.01));
}

TEST(Rare, StatusOutsideCaseAndControlIsUnknown) {
  // The fraction is dropped, not rounded: 2.9 is still a case, where rounding would give 3 and so
  // unknown. 1e30 does not fit an int, so it has to be handled without a plain conversion.
  for (const auto& [v, s] : std::vector<std::pair<double, int>>{{2.0, 2},
                                                                {2.9, 2},
                                                                {1.0, 1},
                                                                {0.0, 0},
                                                                {3.0, 0},
                                                                {-1.0, 0},
                                                                {basics::missing_real, 0},
                                                                {1e30, 0}})
    EXPECT_EQ(rare::case_status(v), s) << v;
}

TEST(Rare, NoRareMarkerStillPrintsTheTables) {
  const auto ped = pedfix::build(ten(), 4, 1);
  const std::int32_t aff = loci(4);
  // At threshold 0.0 even the monomorphic m4 fails the strict comparison. Nobody then has an
  // observed marker, so the 0-carrier column is empty too, and shares with a zero denominator
  // print as 0.
  const std::string out = capture([&] { rare::rarecascon(aff, 0.0, ped, 0); });
  EXPECT_NE(out.find("Number of eligible loci = 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" Case         0      0      0      0     0.0%\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    No. complete observations = 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Case           0 (0.000000)        0\n"), std::string::npos) << out;
}

TEST(Rare, AnInterruptSkipsTheMarkersButNotTheTables) {
  const auto ped = pedfix::build(ten(), 4, 1);
  const std::int32_t aff = loci(4);
  // The flag is set before the call, so the marker loop stops before its first marker; the
  // summaries still print, from zero counts.
  interrupt::irupt = 1;
  const std::string out = capture([&] { rare::rarecascon(aff, 0.2, ped, 0); });
  // The flag is global; left at 1 it would make later tests in this process skip their markers
  // too.
  interrupt::irupt = 0;
  EXPECT_NE(out.find("Number of eligible loci = 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Summed rare allele counts:"), std::string::npos);
}

TEST(Rare, CarrierIndicatorRewritesTheMarker) {
  // Target m3; rare markers m1, m2, m4 (at 0.2).  Non-major alleles:
  // member 1: 1, 2: 2 (the rare homozygote), 5: 1, 10: 1, the rest 0.
  auto ped = pedfix::build(ten(), 4, 1);
  loci(4);
  // m4 is the last locus, so m3 is one before it; by the same count aff, ahead of the four
  // markers, is nloci - 4.
  const std::int32_t target = locus_data::nloci - 1;  // m3
  // This call changes ped: the genotypes of m3 are overwritten, which is why ped is not const
  // here.
  const std::string out = capture([&] { rare::rarecarrier(target, 0.2, ped, 0); });
  EXPECT_EQ(out,
            "\n"
            "Number of eligible loci = 3\n"
            "\n"
            "Number wild type        = 6\n"
            "Number heterozygotes    = 3\n"
            "Number putative homoz   = 1\n");
  // The count of non-major alleles becomes a genotype: 0 gives 1/1, 1 gives 1/2, 2 gives 2/2.
  // Member 9, untyped at m2, is still 1/1 because m1 and m4 are observed. Trait values play no
  // part.
  const std::vector<Genotype> want = {{1, 2}, {2, 2}, {1, 1}, {1, 1}, {1, 2},
                                      {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 2}};
  for (std::int32_t i = 1; i <= 10; ++i) {
    std::int32_t a1, a2;
    ped_class::get_geno(i, 5, 6, ped, a1, a2);
    EXPECT_EQ(Genotype(a1, a2), want[basics::ix(i - 1)]) << i;
  }
  // In rarecascon the same rare homozygote is one carrier event.
  const std::int32_t aff = locus_data::nloci - 4;
  // The rewritten m3 has allele 2 at (1 + 2 + 1 + 1)/20 = 0.25, still not under 0.2, so the same
  // three markers are eligible and the total stays 12.
  const std::string cc = capture([&] { rare::rarecascon(aff, 0.2, ped, -1); });
  EXPECT_NE(cc.find("Case           2 (0.166667)       12\n"), std::string::npos) << cc;
}

TEST(Rare, CarrierIndicatorLeavesUnobservedAndInactiveMembers) {
  // Member 2 is typed at no marker but the target; pedigree 3 is inactive.
  std::vector<Family> f;
  // The target starts as 7/8 everywhere, codes the indicator does not write, so an untouched
  // genotype is easy to tell from a rewritten one.
  f.push_back(Family(1, {Member(0, 0, male, {{1, 2}, {7, 8}})}));
  f.push_back(Family(1, {Member(0, 0, male, {{X, X}, {7, 8}})}));
  // The 2/2 here must stay out of the frequencies as well: without it allele 2 of m1 is 1/42 =
  // 0.024, under the 0.05 used below; with it 3/44 = 0.068 and m1 would not be eligible.
  f.push_back(Family(1, {Member(0, 0, male, {{2, 2}, {7, 8}})}, 0));
  for (int k = 0; k < 20; ++k) f.push_back(Family(1, {Member(0, 0, male, {{1, 1}, {7, 8}})}));
  auto ped = pedfix::build(f, 2, 1);
  llfix::reset_loci();
  llfix::add_locus("m1", 1, "", basics::missing_real, "", 1);
  const std::int32_t target = llfix::add_locus("ind", 1, "", basics::missing_real, "", 3);
  const std::string out = capture([&] { rare::rarecarrier(target, 0.05, ped, -2); });
  // The counts add up to 21, not 23: members 2 and 3 are in none of the classes.
  EXPECT_NE(out.find("Number wild type        = 20\nNumber heterozygotes    = 1\n"
                     "Number putative homoz   = 0\n"),
            std::string::npos)
      << out;
  std::int32_t a1, a2;
  ped_class::get_geno(2, 3, 4, ped, a1, a2);
  // Having no observed marker makes member 2 missing, not wild type; the old 7/8 is not kept.
  EXPECT_EQ(Genotype(a1, a2), Genotype(X, X));
  ped_class::get_geno(3, 3, 4, ped, a1, a2);
  EXPECT_EQ(Genotype(a1, a2), Genotype(7, 8));
  ped_class::get_geno(1, 3, 4, ped, a1, a2);
  EXPECT_EQ(Genotype(a1, a2), Genotype(1, 2));

  // No rare marker: every active member becomes missing.
  const std::string none = capture([&] { rare::rarecarrier(target, 0.0, ped, 0); });
  EXPECT_NE(none.find("Number of eligible loci = 0\n"), std::string::npos);
  ped_class::get_geno(1, 3, 4, ped, a1, a2);
  // The 1/2 written by the first call is replaced as well, so a second run does not keep results
  // of an earlier one.
  EXPECT_EQ(Genotype(a1, a2), Genotype(X, X));
  ped_class::get_geno(3, 3, 4, ped, a1, a2);
  EXPECT_EQ(Genotype(a1, a2), Genotype(7, 8));
}

}  // namespace
