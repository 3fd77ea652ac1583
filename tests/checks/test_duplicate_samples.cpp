// Duplicate and hidden-twin search by genotype concordance.
#include <gtest/gtest.h>

#include "checks/duplicate_samples.hpp"
#include "common/pedbuilder.hpp"
#include "common/kvtest.hpp"
#include "foundations/text.hpp"
#include "foundations/basics.hpp"

namespace {

using kvtest::capture;
using namespace scfix;

// Trait "dup" (column 1) followed by n autosomal markers.
std::vector<Locus> trait_and_markers(int n) {
  // The trait comes first, so it has locus index 17 and marker k has index 17 + k. The tests rely
  // on this when they read locstat[18] for m1 or locstat[20] for m3.
  std::vector<Locus> l = {{"dup", 9}};
  for (int k = 1; k <= n; ++k) l.push_back({"m" + std::to_string(k), 1});
  return l;
}

std::vector<Genotype> same(int n, Genotype g) { return std::vector<Genotype>(static_cast<std::size_t>(n), g); }

// The person has no parents. A genotype vector shorter than the number of markers leaves the
// remaining markers untyped, and an empty one leaves the person wholly untyped.
Member single(const char* id, std::vector<Genotype> g) { return {id, "", "", male, std::move(g), {}, ""}; }

// Element 0 is a filler, so that pos[k] belongs to marker k counted from 1, as mztest and
// mzdiscord expect. Loci of a type other than 1, such as the trait, are left out.
std::vector<std::int32_t> marker_positions(const Data& d) {
  std::vector<std::int32_t> pos(1, 0);
  for (std::int32_t l = 17; l <= d.nloci; ++l)
    if (d.loctyp[static_cast<std::size_t>(l)] == 1) pos.push_back(d.locpos[static_cast<std::size_t>(l)]);
  return pos;
}

}  // namespace

TEST(Duplicates, MztestCountsReversedAllelesAsDiscordantAndStopsAtTheLimit) {
  // Marker by marker: 1/2 against 2/1 is discordant because alleles are compared in stored order,
  // 1/1 against 1/1 agrees, 1/2 against 2/2 is discordant, and the fourth is not compared because
  // a is untyped. That makes 2 discordances in 3 comparisons.
  Data d = build(trait_and_markers(4), {{"A", {single("a", {{1, 2}, {1, 1}, {1, 2}, {X, X}}),
                                                  single("b", {{2, 1}, {1, 1}, {2, 2}, {1, 1}})}, 1, 0}});
  const auto pos = marker_positions(d);
  std::int32_t disc = -1, comp = -1;
  bool ok = false;
  duplicate_samples::mztest(1, 2, 4, pos, d.ped, 10, disc, comp, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(disc, 2);
  EXPECT_EQ(comp, 3);
  // The limit is now 1 instead of 10. The first marker already reaches it, so the count ends at 1
  // of 1 and ok becomes false. Both counters start afresh in each call, as disc falls from 2 to 1.
  duplicate_samples::mztest(1, 2, 4, pos, d.ped, 1, disc, comp, ok);  // stops at the first discordance
  EXPECT_FALSE(ok);
  EXPECT_EQ(disc, 1);
  EXPECT_EQ(comp, 1);

  std::vector<double> stat(d.locstat.size(), 0.0);
  // This list runs parallel to pos: entry k gives the locus index where a discordance at marker k
  // is added to stat. Element 0 is again a filler.
  std::vector<std::int32_t> loci = {0, 18, 19, 20, 21};
  duplicate_samples::mzdiscord(1, 2, 4, loci, pos, d.ped, stat);
  EXPECT_EQ(stat[18], 1.0);
  EXPECT_EQ(stat[19], 0.0);
  EXPECT_EQ(stat[20], 1.0);
  EXPECT_EQ(stat[21], 0.0);
}

TEST(Duplicates, FiftyMarkersAreTooFewForTheDefaultMinimum) {
  // The two records agree at every marker, so it is the number of markers alone, 50 against a
  // minimum of 100, that ends the search before any pair is reported.
  Data d = build(trait_and_markers(50), {{"A", {single("a", same(50, {1, 2})), single("b", same(50, {1, 2}))}, 1, 0}});
  const std::string out = capture(
      [&] { duplicate_samples::mzfind(2, X, 0.005, 100, d.nloci, d.loc, d.loctyp, d.locpos, d.locstat, d.ped, 0); });
  EXPECT_EQ(out, "Insufficient markers (50) for diagnosis of MZ twins/duplicates!\n");
}

TEST(Duplicates, ThreeRecordsOfOnePersonPointToTheFirst) {
  const auto g = same(12, {1, 2});
  // Records are numbered across pedigrees: a1 is 1, x is 2, a2 is 3 and a3 is 4. Four people give
  // 4 x 3 / 2 = 6 pairs. x is 3/3 throughout and differs from the others at all 12 markers, which
  // leaves three accepted pairs.
  Data d = build(trait_and_markers(12),
                 {{"A", {single("a1", g), single("x", same(12, {3, 3}))}, 1, 0},
                  {"B", {single("a2", g)}, 1, 0},
                  {"C", {single("a3", g)}, 1, 0}});
  const std::string out = capture(
      [&] { duplicate_samples::mzfind(2, 17, 0.005, 5, d.nloci, d.loc, d.loctyp, d.locpos, d.locstat, d.ped, 0); });
  const std::string head = "\n" + std::string(48, '-') +
                           "\nSearching for likely MZ twin pairs or duplicates\n" + std::string(48, '-') +
                           "\nMaximum number of marker loci = 12\n"
                           "Number of individuals tested  = 4\n"
                           "Number of individuals skipped = 0 (<5 markers)\n"
                           "Threshold for nonidentity     = 10 markers (0.833)\n"
                           "Writing duplicate indicator to \"dup\".\n"
                           "\nPed1           ID1            Ped2           ID2             Concordance\n";
  auto pair = [](const char* p1, const char* i1, const char* p2, const char* i2) {
    return text::pad(p1, 14) + " " + text::pad(i1, 14) + text::pad(p2, 14) + " " + text::pad(i2, 14) +
           " 12/12 (1.0000)\n";
  };
  // All three pairs are listed, including a2 with a3, although both are already tied to a1 by
  // then.
  EXPECT_EQ(out, head + pair("A", "a1", "B", "a2") + pair("A", "a1", "C", "a3") + pair("B", "a2", "C", "a3") +
                     "\nTotal putative duplicates     = 3 of 6 (100.0%) pairwise comparisons.\n");
  // The first record of a group gets 0 and the later ones get its record number. a3 holds 1 and
  // not 3, so the later pair a2 and a3 does not replace the link to a1. x belongs to no pair and
  // stays missing.
  EXPECT_EQ(ped_class::plocus_el(d.ped, 1, 1), 0.0);
  EXPECT_EQ(ped_class::plocus_el(d.ped, 2, 1), M);
  EXPECT_EQ(ped_class::plocus_el(d.ped, 3, 1), 1.0);
  EXPECT_EQ(ped_class::plocus_el(d.ped, 4, 1), 1.0);
  // Discordances are added up over accepted pairs only. x disagrees with everybody at each marker,
  // yet the statistic remains 0 because its pairs were rejected.
  for (std::int32_t l = 18; l <= d.nloci; ++l) EXPECT_EQ(d.locstat[static_cast<std::size_t>(l)], 0.0);
  EXPECT_EQ(d.locstat[17], basics::missing_real);  // not a search marker
}

TEST(Duplicates, DiscordancesOfAcceptedPairsGoToTheLocusStatistic) {
  auto g = same(12, {1, 2});
  auto h = g;
  // h[2] is the third marker, m3, which has locus index 17 + 3 = 20. That is the entry expected to
  // hold the single discordance below.
  h[2] = {2, 2};  // one discordance in 12: 1/12 > 0.005, so allow a rate of 0.1
  Data d = build(trait_and_markers(12), {{"A", {single("a", g), single("b", h)}, 1, 0}});
  const std::string out = capture(
      [&] { duplicate_samples::mzfind(2, X, 0.1, 5, d.nloci, d.loc, d.loctyp, d.locpos, d.locstat, d.ped, 0); });
  EXPECT_NE(out.find(" 11/12 (0.9167)\n"), std::string::npos);
  EXPECT_EQ(d.locstat[20], 1.0);
  EXPECT_EQ(d.locstat[19], 0.0);
}

TEST(Duplicates, ExactlyTheMinimumOfCommonMarkersIsNotAnMZPairButMergesDuplicates) {
  // Five markers typed in both (the minimum), identical; a sixth typed in a only.
  auto g = same(6, {1, 2});
  auto h = g;
  h[5] = {X, X};
  // Person a in B has five typed markers, which is not below the minimum of 5, so the record is
  // tested and the pair counts as compared. mzfind wants more than the minimum in common before it
  // accepts a pair, while duptest is content with exactly five.
  Data d = build(trait_and_markers(6), {{"A", {single("a", g)}, 1, 0}, {"B", {single("a", h)}, 1, 0}});
  std::string out = capture(
      [&] { duplicate_samples::mzfind(2, X, 0.005, 5, d.nloci, d.loc, d.loctyp, d.locpos, d.locstat, d.ped, 0); });
  // The percentage refers to the comparisons and not to the duplicates found: it is 100.0 here
  // with 0 of 1, just as it is with 3 of 6 in the test of three records.
  EXPECT_NE(out.find("Total putative duplicates     = 0 of 1 (100.0%) pairwise comparisons.\n"),
            std::string::npos);

  // duptest pairs records by their ID, so the two people called "a" in different pedigrees are
  // compared with each other. Once they are accepted, a genotype missing in one is copied from the
  // other.
  out = capture([&] { duplicate_samples::duptest(2, d.nloci, d.loc, d.loctyp, d.locpos, d.ped, 0.005, 5, 0); });
  EXPECT_EQ(out, "\n" + std::string(45, '-') + "\nTesting genetic similarity for duplicated IDs\n" +
                     std::string(45, '-') +
                     "\nMaximum number of marker loci = 6\n"
                     "Number of individuals tested  = 2 (1 IDs)\n"
                     "Threshold for nonidentity     = 6 markers (1.000)\n"
                     "\nFilling in missing genotype data with values from duplicates.\n"
                     "\nPed1           Ped2           ID           Concordance\n"
                     "-------------- -------------- ------------ ------------- \n" +
                     text::pad("A", 14) + " " + text::pad("B", 14) + " " + text::pad("a", 12) +
                     " 5/5 (1.0000)\n"
                     "\nFilled in 1 genotypes.\n");
  std::int32_t a1, a2;
  // Genotypes have their own column count, apart from the traits: marker k uses columns 2k - 1 and
  // 2k. The sixth marker, the one missing in B, is therefore in columns 11 and 12.
  ped_class::get_geno(2, 11, 12, d.ped, a1, a2);
  EXPECT_EQ(a1, 1);
  EXPECT_EQ(a2, 2);
}

TEST(Duplicates, DuplicateMergingLeavesGenotypesTypedInBoth) {
  auto g = same(6, {1, 2});
  auto h = g;
  // One difference in six is a rate of 0.167, below the allowed 0.2, so the pair is accepted as a
  // duplicate despite it. With both records typed at every marker there is nothing to fill in.
  h[0] = {1, 1};
  Data d = build(trait_and_markers(6), {{"A", {single("a", g)}, 1, 0}, {"B", {single("a", h)}, 1, 0}});
  const std::string out =
      capture([&] { duplicate_samples::duptest(2, d.nloci, d.loc, d.loctyp, d.locpos, d.ped, 0.2, 5, 0); });
  EXPECT_NE(out.find(" 5/6 (0.8333)\n\nFilled in 0 genotypes.\n"), std::string::npos);
  std::int32_t a1, a2;
  ped_class::get_geno(1, 1, 2, d.ped, a1, a2);
  // The second allele tells the records apart: 1/2 in A against 1/1 in B. Neither is changed to
  // match the other.
  EXPECT_EQ(a2, 2);
  ped_class::get_geno(2, 1, 2, d.ped, a1, a2);
  EXPECT_EQ(a2, 1);
}

TEST(Duplicates, NothingToTestWithoutDuplicatedIDsOrMarkers) {
  // The IDs differ, so duptest stops at its first condition, before the lack of typed markers
  // matters. The second data set repeats the ID but has only the trait, which brings out the other
  // message.
  Data d = build(trait_and_markers(3), {{"A", {single("a", {}), single("b", {})}, 1, 0}});
  EXPECT_EQ(capture([&] { duplicate_samples::duptest(1, d.nloci, d.loc, d.loctyp, d.locpos, d.ped, 0.005, 100, 0); }),
            "No duplicated IDs.\n");
  Data e = build({{"dup", 9}}, {{"A", {single("a", {})}, 1, 0}, {"B", {single("a", {})}, 1, 0}});
  EXPECT_EQ(capture([&] { duplicate_samples::duptest(1, e.nloci, e.loc, e.loctyp, e.locpos, e.ped, 0.005, 100, 0); }),
            "No usable markers for diagnosis of duplicates.\n");
}

TEST(Duplicates, TheTwinSearchStaysWithinPedigrees) {
  const auto g = same(12, {1, 2});
  // The two people are identical but sit in different pedigrees. With 1 as its first argument
  // mzfind compares members of the same pedigree only, so no pair is tested at all; with 2 it also
  // compares across pedigrees.
  Data d = build(trait_and_markers(12), {{"A", {single("a", g)}, 1, 0}, {"B", {single("b", g)}, 1, 0}});
  std::string out = capture(
      [&] { duplicate_samples::mzfind(1, X, 0.005, 5, d.nloci, d.loc, d.loctyp, d.locpos, d.locstat, d.ped, 0); });
  EXPECT_NE(out.find("\nTotal putative MZ pairs   = 0 of 0 relative pairs tested.\n"), std::string::npos);

  // Three members make three pairs. c is 2/2 against 1/2 at all 12 markers, so only a and b are
  // accepted.
  Data e = build(trait_and_markers(12),
                 {{"A", {single("a", g), single("b", g), {"c", "a", "b", male, same(12, {2, 2}), {}}}, 1, 2}});
  out = capture(
      [&] { duplicate_samples::mzfind(1, 17, 0.005, 5, e.nloci, e.loc, e.loctyp, e.locpos, e.locstat, e.ped, 1); });
  EXPECT_NE(out.find("Writing MZ twin indicator to \"dup\".\n"
                     "\nPedigree       ID1            ID2            Concordance\n" +
                     text::pad("A", 14) + " " + text::pad("a", 14) + " " + text::pad("b", 14) +
                     " 12/12 (1.0000)\n"
                     "\nTotal putative MZ pairs   = 1 of 3 relative pairs tested.\n"),
            std::string::npos);
  // Both twins get the value 1, unlike the duplicate search, which gives 0 to the first record of
  // a group. c is in no pair and keeps a missing value.
  EXPECT_EQ(ped_class::plocus_el(e.ped, 1, 1), 1.0);
  EXPECT_EQ(ped_class::plocus_el(e.ped, 2, 1), 1.0);
  EXPECT_EQ(ped_class::plocus_el(e.ped, 3, 1), M);
  EXPECT_EQ(e.ped.untyped[1], 0);
}

TEST(Duplicates, PoorlyTypedIndividualsAreSkipped) {
  Data d = build(trait_and_markers(12), {{"A", {single("a", same(12, {1, 2})), single("b", same(3, {1, 2})),
                                                  single("c", {})}, 1, 0}});
  const std::string out = capture(
      [&] { duplicate_samples::mzfind(2, X, 0.005, 5, d.nloci, d.loc, d.loctyp, d.locpos, d.locstat, d.ped, -1); });
  // a has 12 typed markers, b has 3 and c has none. b counts as skipped for having fewer than 5,
  // while c appears in neither count, so the two numbers need not add up to the number of people.
  EXPECT_NE(out.find("Number of individuals tested  = 1\nNumber of individuals skipped = 1 (<5 markers)\n"),
            std::string::npos);
  EXPECT_EQ(out.find("Total"), std::string::npos);  // no summary at print level -1
  EXPECT_EQ(d.ped.untyped[1], 0);
  // The flag in untyped is set for the poorly typed b as well as for the wholly untyped c,
  // although the printed counts treat them differently.
  EXPECT_EQ(d.ped.untyped[2], 1);
  EXPECT_EQ(d.ped.untyped[3], 1);
}

TEST(Duplicates, DiscordanceListingStopsAfterThirtyNineLoci) {
  const int n = 45;
  // The two people differ at all 45 markers. At print level 0 the listing breaks off after m39
  // with "...", but the total still covers all 45; at level 1 every locus is listed.
  Data d = build(trait_and_markers(n), {{"P", {single("a", same(n, {1, 1})), single("b", same(n, {1, 2}))}, 1, 0}});
  std::string out = capture(
      [&] { duplicate_samples::prdiscord(1, 2, d.nloci, d.loc, d.loctyp, d.locpos, d.locnotes, d.ped, 0); });
  // rfind with start position 0 can match only at the very beginning, so this checks that the
  // output starts with the heading.
  EXPECT_EQ(out.rfind("\nComparing P--a to P--b.\nLocus              Person1 Person2  Annotations\n", 0), 0u);
  const std::string m1 = text::pad("m1", 20) + " " "  1/1  " " " "  1/2  " " " + std::string(40, ' ') + "\n";
  EXPECT_NE(out.find(m1), std::string::npos);
  // Padding the name to 20 characters keeps a short name from matching inside a longer one, as
  // "m4" would in "m40".
  EXPECT_NE(out.find(text::pad("m39", 20)), std::string::npos);
  EXPECT_EQ(out.find(text::pad("m40", 20)), std::string::npos);
  EXPECT_NE(out.find("\n...\n\nTotal discordant genotypes = 45 of 45 (1.000    )\n"), std::string::npos);

  out = capture([&] { duplicate_samples::prdiscord(1, 2, d.nloci, d.loc, d.loctyp, d.locpos, d.locnotes, d.ped, 1); });
  EXPECT_NE(out.find(text::pad("m45", 20)), std::string::npos);
  EXPECT_EQ(out.find("..."), std::string::npos);
}

TEST(Duplicates, DiscordanceOfUntypedPairsHasNoProportion) {
  Data d = build(trait_and_markers(2), {{"P", {single("a", {}), single("b", {{1, 2}})}, 1, 0}});
  const std::string out = capture(
      [&] { duplicate_samples::prdiscord(1, 2, d.nloci, d.loc, d.loctyp, d.locpos, d.locnotes, d.ped, 0); });
  // The two have no typed marker in common, since a is untyped everywhere. A dot stands in place
  // of the proportion, where 0 of 0 would mean a division by zero.
  EXPECT_NE(out.find("\nTotal discordant genotypes = 0 of 0 (        .)\n"), std::string::npos);
}
