// MCMC genotype probabilities: 0/1 in a fully typed pedigree, the genotype
// frequencies where nobody is typed, a posterior worked out by hand, the
// doses, the listing's lines and the unknown-allele stop.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "dataset/valuetext.hpp"
#include "foundations/formatter.hpp"
#include "foundations/rngs.hpp"
#include "sampling/genotype_probs.hpp"
#include "sampling/marker_ibd.hpp"
#include "sampling/peeling.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

// Expected listings are compared as whole strings, so the leading blank line and the column widths
// here are part of what is tested.
const char* head =
    "\nIndividual                 Gtp     Genotype Probabilities\n"
    "------------------------- ------- ---------------------------\n";

// The closing lines for a run in which no sampler step was proposed: every count in the last line
// is 0. A listing that ends with this text was therefore produced without sampling, and the tests
// that use it need no seeds.
std::string tail(int typed, int untyped) {
  return "\nNumber of observed genotypes  =" + formatter::iw(typed, 7) +
         "\nNo. of unobserved ungenotypes =" + formatter::iw(untyped, 7) +
         "\n\nMCMC proposals: ibd      0 0.000 mut      0 0.000 swi      0 0.000 loc      0 0.000\n";
}

TEST(Mcgpe, DoseIsTwiceTheHomozygoteAndOnceEachHeterozygoteOfAlleleOne) {
  // Genotypes are numbered from 1, so slot 0 is a filler. With two alleles the dose is 2 * 0.25 +
  // 0.5 = 1.0.
  const double two[] = {0.0, 0.25, 0.5, 0.25};
  EXPECT_DOUBLE_EQ(genotype_probs::dose(two, 2), 1.0);
  // 1/1, 1/2, 2/2, 1/3, 2/3, 3/3
  const double three[] = {0.0, 0.1, 0.2, 0.3, 0.15, 0.05, 0.2};
  // Allele 1 occurs in genotypes 1, 2 and 4 of this order: twice 0.1, then 0.2 for 1/2 and 0.15
  // for 1/3, which makes 0.55. The 0.3 of 2/2 adds nothing.
  EXPECT_DOUBLE_EQ(genotype_probs::dose(three, 3), 0.2 + 0.2 + 0.15);
}

TEST(Mcgpe, FullyTypedPedigreeGetsZeroOrOne) {
  auto ped = pedfix::build({Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{2, 2}}),
                                       Member(1, 2, male, {{1, 2}})})});
  const auto alleles = allelefix::record({0.4, 0.6});
  // X as the second argument asks for no dose trait, so the probabilities themselves are listed.
  // At plevel 1 the typed members appear too, each with 1 in the column of its own genotype,
  // whatever the allele frequencies are.
  const std::string out = kvtest::capture([&] { genotype_probs::mcgpe(1, X, 200, 100, alleles, ped, 1); });
  // The ID field: "F1--1" right-aligned in 25; the genotype as "  1/2  ".
  const std::string expected = std::string(head) +
                               "                    F1--1   1/2   0.0000 1.0000 0.0000\n"
                               "                    F1--2   2/2   0.0000 0.0000 1.0000\n"
                               "                    F1--3   1/2   0.0000 1.0000 0.0000\n" +
                               tail(3, 0);
  EXPECT_EQ(out, expected);
  // At plevel 0 only the members not observed are listed: none here.
  EXPECT_EQ(kvtest::capture([&] { genotype_probs::mcgpe(1, X, 200, 100, alleles, ped, 0); }),
            std::string(head) + tail(3, 0));
}

TEST(Mcgpe, UntypedPedigreeGetsTheGenotypeFrequencies) {
  // The members have no starting genotypes, yet the pedigree is not left out: with nobody typed
  // the answer is the genotype frequencies, 0.4 * 0.4 = 0.16, 2 * 0.4 * 0.6 = 0.48 and 0.6 * 0.6 =
  // 0.36, and no step is made.
  auto ped = pedfix::build({Family(2, {Member(0, 0, male), Member(0, 0, female), Member(1, 2, male)})});
  const auto alleles = allelefix::record({0.4, 0.6});
  const std::string out = kvtest::capture([&] { genotype_probs::mcgpe(1, X, 200, 100, alleles, ped, 0); });
  // 0.16, 0.48, 0.36; the missing genotype shows as wrgtp writes it.
  const std::string gtp = wrgtp(X, X, '/', {}, 1, 7);
  std::string expected = head;
  for (int i = 1; i <= 3; ++i)
    expected += "                    F1--" + std::to_string(i) + " " + gtp + " 0.1600 0.4800 0.3600\n";
  EXPECT_EQ(out, expected + tail(0, 3));
}

TEST(Mcgpe, DosesGoToTheTraitAndAreListedAboveVerbosityZero) {
  auto ped = pedfix::build({Family(2, {Member(0, 0, male, {{1, 1}}), Member(0, 0, female, {{2, 2}}),
                                       Member(1, 2, male, {{1, 2}})}),
                            Family(1, {Member(0, 0, male)})});
  const auto alleles = allelefix::record({0.3, 0.7});
  // With a dose trait and plevel 0 neither the header nor the members.
  EXPECT_EQ(kvtest::capture([&] { genotype_probs::mcgpe(1, 1, 200, 100, alleles, ped, 0); }), tail(3, 1));
  // Trait columns are numbered apart from the genotype columns: the dose goes to trait 1, while
  // the marker is still read from allele columns 1 and 2.
  EXPECT_DOUBLE_EQ(ped_class::plocus_el(ped, 1, 1), 2.0);
  EXPECT_DOUBLE_EQ(ped_class::plocus_el(ped, 2, 1), 0.0);
  EXPECT_DOUBLE_EQ(ped_class::plocus_el(ped, 3, 1), 1.0);
  // The lone untyped founder of the second pedigree gets twice the frequency of allele 1: 2 * 0.09
  // + 0.42 = 0.6.
  EXPECT_DOUBLE_EQ(ped_class::plocus_el(ped, 4, 1), 0.6);
  const std::string out = kvtest::capture([&] { genotype_probs::mcgpe(1, 1, 200, 100, alleles, ped, 1); });
  // In a listing with a dose trait a single dose takes the place of the genotype probabilities.
  EXPECT_TRUE(psfix::has_line(out, "                    F1--3   1/2   1.0000")) << out;
}

// A child 1/1 of untyped parents (started at 1/2 and 1/1), p = 1/2: each
// parent is 1/1 or 1/2 with prior weights 1/4 and 1/2 times transmission
// 1 and 1/2, so 1/2 each and dose 1.5; the run's length sets the tolerance.
TEST(Mcgpe, SampledParentsAverageToTheirPosterior) {
  rngs::set_rng_seeds(12, 34, 56);
  auto ped = pedfix::build({Family(2, {Member(0, 0, male, {{-1, -2}}), Member(0, 0, female, {{-1, -1}}),
                                       Member(1, 2, male, {{1, 1}})})});
  const auto alleles = allelefix::record({0.5, 0.5});
  const std::int32_t iter = 4000;
  const std::string out = kvtest::capture([&] { genotype_probs::mcgpe(1, 1, iter, 200, alleles, ped, 0); });
  // A parent's dose is 1 or 2 with equal chance, so its variance is 0.25. The further factor 4
  // amounts to counting a quarter of the steps as independent draws. For 4000 steps tol is about
  // 0.063, and the check below allows twice that.
  const double tol = 4.0 * std::sqrt(4.0 * 0.25 / iter);
  for (int i = 1; i <= 2; ++i) EXPECT_NEAR(ped_class::plocus_el(ped, i, 1), 1.5, 2.0 * tol) << i;
  EXPECT_NEAR(ped_class::plocus_el(ped, 3, 1), 2.0, 1e-9);
  EXPECT_TRUE(out.find("MCMC proposals:") != std::string::npos);
  // The parents keep their last genotypes as filled in; flags as loaded.
  for (int i = 1; i <= 2; ++i) {
    EXPECT_FALSE(ped_class::observed(i, 1, ped));
    std::int32_t a1, a2;
    ped_class::get_geno(i, 1, 2, ped, a1, a2);
    // The child is 1/1, so a parent must carry an allele 1 in whatever state the chain ends. The
    // other allele may be 1 or 2, and the minus signs mark both as filled in, not typed.
    EXPECT_EQ(a1, -1) << i;
    EXPECT_TRUE(a2 == -1 || a2 == -2) << i;
  }
}

TEST(Mcgpe, SameSeedsSameListing) {
  std::string first;
  for (int run = 0; run < 2; ++run) {
    // Both the seeds and the pedigree are set up afresh in each pass. A run leaves its last
    // genotypes in the dataset, so a second run on the same one could start from another state and
    // list other values.
    rngs::set_rng_seeds(2, 3, 4);
    auto ped = pedfix::build({Family(2, {Member(0, 0, male, {{-1, -2}}), Member(0, 0, female, {{-1, -2}}),
                                         Member(1, 2, male, {{1, 2}}), Member(1, 2, male, {{1, 1}})})});
    const auto alleles = allelefix::record({0.5, 0.5});
    const std::string out = kvtest::capture([&] { genotype_probs::mcgpe(1, X, 50, 10, alleles, ped, 0); });
    if (run == 0) first = out;
    else EXPECT_EQ(out, first);
  }
}

TEST(Mcgpe, AnUnlistedTypedAlleleAbortsAndAPedigreeWithoutStartsIsLeftOut) {
  auto ped = pedfix::build({Family(1, {Member(0, 0, male, {{1, 2}})}), Family(1, {Member(0, 0, male, {{1, 3}})})});
  const auto alleles = allelefix::record({0.5, 0.5});
  // Allele 3 is not among the two listed alleles. The run ends at the message, so the closing
  // counts are missing as well.
  EXPECT_EQ(kvtest::capture([&] { genotype_probs::mcgpe(1, X, 20, 10, alleles, ped, 0); }),
            std::string(head) + "\nERROR: Unknown allele.  Aborting!\n");
  // Here two members are typed, so the untyped father has to be sampled and needs a starting
  // genotype. That sets this pedigree apart from one in which nobody is typed.
  auto ped2 = pedfix::build({Family(2, {Member(0, 0, male), Member(0, 0, female, {{1, 2}}),
                                        Member(1, 2, male, {{1, 2}})})});
  const std::string out = kvtest::capture([&] { genotype_probs::mcgpe(1, X, 20, 10, alleles, ped2, 0); });
  // The members of the pedigree left out get no line of their own but still enter the closing
  // counts: two typed, one untyped.
  EXPECT_EQ(out, std::string(head) +
                     "NOTE:  Pedigree F1 left out: an untyped member has no usable starting genotype.\n" + tail(2, 1));
}

}  // namespace

namespace {

// A line of descent from a typed heterozygote to a typed homozygote through
// untyped members and their untyped mates: the sampler's doses of allele 1
// after a long run agree with the exact ones of peeling.
TEST(Mcgpe, DosesAgreeWithPeelingOnALineOfDescent) {
  // The line of descent runs 1, 6, 7, 8, 9, with mates 2, 3, 4 and 5. The starting genotypes have
  // to fit together: 8 starts at 1/1 and passes a 1 to the typed 9.
  const std::vector<Family> f = {Family(5, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{-1, -2}}),
                                            Member(0, 0, female, {{-1, -2}}), Member(0, 0, male, {{-1, -2}}),
                                            Member(0, 0, female, {{-1, -2}}), Member(1, 2, male, {{-1, -2}}),
                                            Member(6, 3, female, {{-1, -2}}), Member(4, 7, male, {{-1, -1}}),
                                            Member(8, 5, female, {{1, 1}})})};
  auto ped = pedfix::build(f);
  const auto alleles = allelefix::record({7.0 / 12.0, 5.0 / 12.0});
  peeling::Options o;
  o.mode = peeling::probabilities;
  o.dose_col = 1;
  peeling::Marker_tables tables;
  peeling::Room room;
  double total = 0.0;
  std::int32_t impossible = 0;
  (void)kvtest::capture([&] { peeling::dopeel(o, 1, alleles, ped, tables, room, total, impossible); });
  // Doses of an impossible pedigree would be no standard to compare with, so the test stops here
  // if peeling finds one.
  ASSERT_EQ(impossible, 0);
  std::vector<double> exact(10);
  // The exact doses are copied out first because mcgpe below writes its own doses to the same
  // trait column.
  for (int i = 1; i <= 9; ++i) exact[static_cast<std::size_t>(i)] = ped_class::plocus_el(ped, i, 1);
  rngs::set_rng_seeds(101, 103, 107);
  (void)kvtest::capture([&] { genotype_probs::mcgpe(1, 1, 8000, 500, alleles, ped, 0); });
  for (int i = 1; i <= 9; ++i) {
    EXPECT_NEAR(ped_class::plocus_el(ped, i, 1), exact[static_cast<std::size_t>(i)], 0.05) << i;
  }
  // The typed ends of the line are known exactly: 1/2 holds one copy of allele 1, and 1/1 holds
  // two.
  EXPECT_DOUBLE_EQ(exact[1], 1.0);
  EXPECT_DOUBLE_EQ(exact[9], 2.0);
}

}  // namespace
