// The dataset summaries and listings: the end-of-run summary, the sex
// table, the ID index and its listings, the pedigree-name listing, the
// typed counts and the per-locus table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/pedbuilder.hpp"
#include "checks/dataset_summaries.hpp"
#include "common/kvtest.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/basics.hpp"

namespace {

using namespace checks_fixture;

// Pedigree A: a nuclear family, partly typed; B: a single typed person;
// C: three generations, only the married-in mother typed.
std::vector<Pedigree> three_pedigrees(std::int32_t active_c = 1) {
  // Individuals are numbered across the dataset in this order: A is 1 to 4, B is 5, C is 6 to 10.
  // In C the married-in "9" stands before "8", so individual 8 has ID "9". Typed are individuals
  // 1, 3, 4, 5 and 8; the expected counts in several tests rest on this.
  return {
      Pedigree("A", {Member("1", "0", "0", male, {{1, 2}}), Member("2", "0", "0", female),
                     Member("3", "1", "2", male, {{1, 1}}), Member("4", "1", "2", female, {{1, 2}})}),
      Pedigree("B", {Member("5", "0", "0", female, {{2, 2}})}),
      Pedigree("C", {Member("6", "0", "0", male), Member("7", "0", "0", female),
                     Member("9", "0", "0", female, {{1, 1}}), Member("8", "6", "7", male),
                     Member("10", "8", "9", female)},
               active_c),
  };
}

// The three sibships come from the matings 1 x 2, 6 x 7 and 8 x 9. The first mean is 10 subjects
// over 3 pedigrees (3.3); the second leaves out B and gives (4 + 5) / 2 = 4.5. With a single
// marker, typed subjects and genotypes agree at 5.
TEST(Sumped, CountsPedigreesSibshipsAndGenotypesOverEveryPedigree) {
  // C is inactive: the summary still counts it, and names the largest
  // active pedigree (A, 4 members) beside the largest one (C, 5).
  ped_class::Ped_data w = dataset(three_pedigrees(-1), 1);
  const Loci l = loci({Marker("D1", 1)});
  const std::string out = kvtest::capture([&] { dataset_summaries::sumped(l.nloci, l.loctyp, l.locpos, w); });
  EXPECT_EQ(out,
            "\n"
            "Total number of pedigrees  =          3\n"
            "Number with only 1 member  =          1\n"
            "Total number of sibships   =          3\n"
            "Total number of subjects   =         10\n"
            "Total subjects genotyped   =          5 (50.0%)\n"
            "Total number of genotypes  =          5\n"
            "Size of largest pedigree   =          5\n"
            "Size of largest active ped =          4\n"
            "\n"
            "Mean size of pedigrees     =          3.3\n"
            "Mean size where >1 members =          4.5\n");
  ped_class::cleanup_peds(w);
}

// The first mean is 2 / 2 = 1.0. No pedigree has more than one member, so the second mean would
// divide by zero; its line must be absent, not printed as zero.
TEST(Sumped, OnlySingleMemberPedigreesLeaveOutTheSecondMean) {
  ped_class::Ped_data w = dataset({Pedigree("P", {Member("1", "0", "0", male)}),
                                   Pedigree("Q", {Member("2", "0", "0", female, {{1, 2}})})},
                                  1);
  const Loci l = loci({Marker("D1", 1)});
  const std::string out = kvtest::capture([&] { dataset_summaries::sumped(l.nloci, l.loctyp, l.locpos, w); });
  EXPECT_NE(out.find("Number with only 1 member  =          2\n"), std::string::npos);
  EXPECT_NE(out.find("Total number of sibships   =          0\n"), std::string::npos);
  EXPECT_NE(out.find("Mean size of pedigrees     =          1.0\n"), std::string::npos);
  EXPECT_EQ(out.find("Mean size where"), std::string::npos);
  ped_class::cleanup_peds(w);
}

TEST(Sumped, FilledInAndDroppedMarkersAreNotCounted) {
  // Member 2's genotype is filled in (negative); the second marker is
  // dropped from analysis.
  ped_class::Ped_data w =
      dataset({Pedigree("A", {Member("1", "0", "0", male, {{1, 2}, {1, 1}}),
                              Member("2", "0", "0", female, {{-1, -2}, {2, 2}})})},
              2);
  const Loci l = loci({Marker("D1", 1), Marker("D2", 17)});
  const std::string out = kvtest::capture([&] { dataset_summaries::sumped(l.nloci, l.loctyp, l.locpos, w); });
  // Only member 1's D1 counts: 1 of 2 subjects is 50.0%. Counting the negative pair too would give
  // 2 genotypes, and counting D2 as well as D1 would give 3, so either slip shows here.
  EXPECT_NE(out.find("Total subjects genotyped   =          1 (50.0%)\n"), std::string::npos);
  EXPECT_NE(out.find("Total number of genotypes  =          1\n"), std::string::npos);
  ped_class::cleanup_peds(w);
}

// Two divisors are at work: the male and female proportions are over known sexes (2 / 4 = 0.500),
// the bracketed one over all active members (1 / 5 = 0.200). The three therefore do not add to
// one.
TEST(Sextable, CountsMembersOfActivePedigrees) {
  // Pedigree C (inactive) is left out: males 1 and 3, females 4 and 5, and
  // member 2 unspecified.
  std::vector<Pedigree> peds = three_pedigrees(-1);
  peds[0].members[1].sex = unknown;
  ped_class::Ped_data w = dataset(peds, 1);
  const std::string out = kvtest::capture([&] { dataset_summaries::sextable(w); });
  EXPECT_EQ(out,
            "\n"
            "Sex      Count   Prop\n"
            "------ -------  -----\n"
            "Male         2  0.500\n"
            "Female       2  0.500\n"
            "Unspec       1 (0.200)\n");
  ped_class::cleanup_peds(w);
}

// No sex is known, so the divisor of the first two rows is zero; they must read 0.000, not NaN.
// The third row is 2 / 2.
TEST(Sextable, OnlyUnspecifiedSexes) {
  ped_class::Ped_data w = dataset({Pedigree("A", {Member("1", "0", "0", unknown),
                                                  Member("2", "0", "0", unknown)})},
                                  1);
  const std::string out = kvtest::capture([&] { dataset_summaries::sextable(w); });
  EXPECT_NE(out.find("Male         0  0.000\nFemale       0  0.000\nUnspec       2 (1.000)\n"),
            std::string::npos);
  ped_class::cleanup_peds(w);
}

// IDs given twice across pedigrees, and IDs differing only in case.
std::vector<Pedigree> shared_ids() {
  // In dataset order the individuals are 1 a, 2 B, 3 A, 4 B, 5 B and 6 a. The B of P3 is male and
  // the other two female, yet they are indexed as one ID: sex plays no part.
  return {Pedigree("P1", {Member("a", "0", "0", male), Member("B", "0", "0", female)}),
          Pedigree("P2", {Member("A", "0", "0", male), Member("B", "0", "0", female)}),
          Pedigree("P3", {Member("B", "0", "0", male)}),
          Pedigree("P4", {Member("a", "0", "0", male)}, -1)};
}

// The index is one-based: reps[k] is the first individual with the k-th distinct ID, counts[k] how
// many share it, and chain[i] leads from individual i to the next with that ID. In byte order
// capitals precede small letters, and "A" and "a" stay separate IDs.
TEST(Idlist, DistinctIdsInByteOrderWithChainsInDatasetOrder) {
  ped_class::Ped_data w = dataset(shared_ids(), 1);
  std::vector<std::int32_t> reps, counts, chain;
  const std::int32_t n = dataset_summaries::make_idlist(w, reps, counts, chain);
  // "A" < "B" < "a"; the inactive P4's "a" (individual 6) is not indexed.
  ASSERT_EQ(n, 3);
  EXPECT_EQ(reps[1], 3);
  EXPECT_EQ(counts[1], 1);
  EXPECT_EQ(reps[2], 2);
  EXPECT_EQ(counts[2], 3);
  // Walking B from reps[2] goes 2, 4, 5 and ends at 5, which points to itself. An ID given once
  // links to itself at once; 0 instead means the individual is not in the index.
  EXPECT_EQ(chain[2], 4);
  EXPECT_EQ(chain[4], 5);
  EXPECT_EQ(chain[5], 5);
  EXPECT_EQ(reps[3], 1);
  EXPECT_EQ(counts[3], 1);
  EXPECT_EQ(chain[1], 1);
  EXPECT_EQ(chain[6], 0);
  ped_class::cleanup_peds(w);
}

TEST(Idlist, DuplicateListingWritesOccurrenceNumbers) {
  ped_class::Ped_data w = dataset(shared_ids(), 1);
  // The 2 is the smallest count listed, so A and a get no row, but the closing line still covers
  // all 3 IDs and 5 active records. The 1 after it is the trait column that receives the
  // occurrence numbers.
  const std::string out = kvtest::capture([&] { dataset_summaries::listids(w, 2, 1, 0); });
  EXPECT_EQ(out,
            "\n"
            "ID  Count   Pedigrees\n"
            "-- ------  --------------------\n"
            "B       3  P1  P2  P3\n"
            "\n"
            "Found 3 unique IDs in 5 records.\n");
  // The trait of active members holds 1, 2, 3 for the three B records and 1
  // for each ID given once; the inactive pedigree's member is untouched.
  const std::vector<double> expected = {0, 1, 1, 1, 2, 3};
  // Slot 0 of expected is padding. Occurrences are numbered in dataset order: B is 1 for
  // individual 2, 2 for individual 4 and 3 for individual 5.
  for (std::int32_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(ped_class::plocus_el(w, i, 1), expected[static_cast<std::size_t>(i)]) << i;
  }
  ped_class::cleanup_peds(w);
}

// With a smallest count of 1 all IDs qualify, so the length of the list decides: 3 IDs are
// printed, while 20 give the closing line alone, without even a table heading.
TEST(Idlist, AllIdsListedWhenFewAndOnlyTheCountWhenMany) {
  ped_class::Ped_data w = dataset(shared_ids(), 1);
  std::string out = kvtest::capture([&] { dataset_summaries::listids(w, 1, basics::missing, 0); });
  EXPECT_NE(out.find("A       1  P2\nB       3  P1  P2  P3\na       1  P1\n"), std::string::npos);
  ped_class::cleanup_peds(w);

  std::vector<Member> many;
  for (int k = 1; k <= 20; ++k) many.emplace_back("id" + std::to_string(k), "0", "0", male);
  w = dataset({Pedigree("P", many)}, 1);
  out = kvtest::capture([&] { dataset_summaries::listids(w, 1, basics::missing, 0); });
  EXPECT_EQ(out, "\nFound 20 unique IDs in 20 records.\n");
  ped_class::cleanup_peds(w);
}

TEST(Idlist, LongPedigreeListsWrapOnThreeLinesAtMost) {
  // One ID in eight pedigrees named by 20 characters: the running column
  // starts at 11 (width 2 + 9) and passes 72 after three names, so each
  // line holds three and the third line takes the rest of its entries.
  std::vector<Pedigree> peds;
  for (int k = 1; k <= 8; ++k) {
    peds.emplace_back("family_name_number_" + std::to_string(k),
                      std::vector<Member>{Member("X1", "0", "0", male)});
  }
  ped_class::Ped_data w = dataset(peds, 1);
  const std::string out = kvtest::capture([&] { dataset_summaries::listids(w, 2, basics::missing, 0); });
  // Each name adds 22 columns, two blanks and 20 characters: from 11 to 33, 55 and 77, which is
  // past 72. Nine blanks plus the two before a name line up a continuation with the first line.
  // Eight names fall as 3 + 3 + 2.
  const std::string indent(9, ' ');
  EXPECT_NE(out.find("X1      8  family_name_number_1  family_name_number_2  family_name_number_3\n" +
                     indent + "  family_name_number_4  family_name_number_5  family_name_number_6\n" +
                     indent + "  family_name_number_7  family_name_number_8\n"),
            std::string::npos)
      << out;
  ped_class::cleanup_peds(w);
}

TEST(Listpeds, NamesOfActivePedigreesAndMatchesWithInactiveInParentheses) {
  ped_class::Ped_data w = dataset(shared_ids(), 1);
  EXPECT_EQ(kvtest::capture([&] { dataset_summaries::listpeds(2, w, 2, {}); }), "P1\nP2\nP3\n");
  // Words count from 1, so the empty string fills slot 0, and the 3 passed below is the position
  // of the pattern. P[14] means P followed by 1 or 4, which matches P1 and P4 but not P2 or P3.
  std::vector<std::string> words = {"", "sho", "ped", "P[14]"};
  EXPECT_EQ(kvtest::capture([&] { dataset_summaries::listpeds(1, w, 3, words); }), "\nPedigrees:\nP1 (P4) \n");
  ped_class::cleanup_peds(w);
}

TEST(Searchid, MatchingIdsAreListedAndChosen) {
  ped_class::Ped_data w = dataset(shared_ids(), 1);
  std::vector<std::string> words = {"", "sho", "ids", "a", "A*"};
  // The 3 and 4 bound the pattern words. Hits come out in dataset order, not pattern by pattern:
  // the A of P2 stands between the two a's.
  const std::string out = kvtest::capture([&] { dataset_summaries::searchid(3, 4, words, w); });
  // Inactive pedigrees are searched too.
  EXPECT_EQ(out, "P1--a\nP2--A\nP4--a\n");
  // A match leaves 0 in untyped and a miss leaves 1, so individuals 1, 3 and 6 are chosen and the
  // three Bs are not.
  const std::vector<int> untyped = {0, 0, 1, 0, 1, 1, 0};
  for (std::int32_t i = 1; i <= 6; ++i) EXPECT_EQ(w.untyped[static_cast<std::size_t>(i)], untyped[static_cast<std::size_t>(i)]) << i;
  ped_class::cleanup_peds(w);
}

TEST(Coutyp, ObservedGenotypesAndValuesOfActiveMembers) {
  std::vector<Pedigree> peds = three_pedigrees(-1);
  peds[0].members[1].g = {{-1, -2}};  // filled in: not observed
  ped_class::Ped_data w = dataset(peds, 1);
  Loci l = loci({Marker("D1", 1), Marker("D1x", 17), Marker("bmi", 9), Marker("sex", 12)});
  l.locpos[2] = 1;  // the dropped marker shares the allele columns
  l.locpos[3] = 1;  // the trait's phenotype column
  // Locus 4 shares the trait's column, which holds three values, and still counts 0: its type
  // keeps it out, not a lack of data.
  l.locpos[4] = 1;
  ped_class::plocus_el(w, 1, 1) = 22.5;
  ped_class::plocus_el(w, 2, 1) = basics::missing;
  // Zero is a value, not a missing code, so bmi counts 3: 22.5, 0.0 and 1.0.
  ped_class::plocus_el(w, 3, 1) = 0.0;
  ped_class::plocus_el(w, 4, 1) = basics::missing;
  ped_class::plocus_el(w, 5, 1) = 1.0;
  std::int32_t nact = 0;
  std::vector<std::int32_t> counts;
  dataset_summaries::coutyp(l.nloci, l.loctyp, l.locpos, w, nact, counts);
  EXPECT_EQ(nact, 5);
  // Individuals 1, 3, 4 and 5 are typed. The dropped marker reads the same columns and also gets
  // 4, so this tally, unlike the summary's, includes dropped markers.
  EXPECT_EQ(counts[1], 4);
  EXPECT_EQ(counts[2], 4);
  EXPECT_EQ(counts[3], 3);
  EXPECT_EQ(counts[4], 0);
  ped_class::cleanup_peds(w);
}

class Actped : public testing::Test {
 protected:
  void SetUp() override {
    w = dataset(three_pedigrees(), 2);
    l = loci({Marker("D1", 1), Marker("D2", 17)});
    // The table prints a start five higher than the value here: 1 appears as 6 and 3 as 8, with
    // two columns to a marker.
    outpos = {0, 1, 3};
    wloc.assign(3, 0);
  }
  void TearDown() override { ped_class::cleanup_peds(w); }
  // The 1 after mode says the data have been read in; the last test passes 0 there and gets the
  // note instead.
  std::string run(int mode, int plevel) {
    return kvtest::capture([&] {
      dataset_summaries::actped(mode, 1, "peds.txt", l.nloci, l.loc, l.loctyp, l.locpos, outpos, l.locnotes, wloc,
             l.locstat, w, plevel);
    });
  }
  ped_class::Ped_data w;
  Loci l;
  std::vector<std::int32_t> outpos, wloc;
};

// Mode 4 counts missing values: 10 - 5 = 5 for D1. The mean covers listed markers only; with D2's
// ten missing values it would be 7.5.
TEST_F(Actped, MissingCountsOfActiveMarkers) {
  // D1 is typed in 5 of the 10 members; D2 (dropped) is not listed.
  const std::string out = run(4, 0);
  EXPECT_NE(out.find("Locus           Type          Position   Missing \n"
                     "--------------- ----  ----------------  ------------\n"
                     "D1               m          6--      7       5 ( 50.0%)   \n\n"
                     "Mean number of missing values =       5.0 ( 50.0%)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("D2 "), std::string::npos);
  EXPECT_EQ(l.locstat[1], 5.0);
  // A locus left out gets the missing code, which keeps it apart from a true count of zero, as D2
  // has in mode 2.
  EXPECT_EQ(l.locstat[2], basics::missing_real);
  EXPECT_EQ(wloc[1], 5);
}

// Mode 2 counts usable values; D1 again shows 5 because exactly half the members are typed. D2 now
// enters the mean: (5 + 0) / 2 = 2.5, or 25.0% of 10.
TEST_F(Actped, LocusTableShowsDroppedMarkersWithTheLetterS) {
  const std::string out = run(2, 0);
  EXPECT_NE(out.find("D1               m          6--      7       5 ( 50.0%)   \n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("D2               s          8--      9       0 (  0.0%)   \n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Mean number of usable values  =       2.5 ( 25.0%)\n"), std::string::npos);
  EXPECT_EQ(l.locstat[2], 0.0);
}

TEST_F(Actped, SummaryWithAndWithoutData) {
  std::string out = run(1, -1);
  EXPECT_EQ(out.find("Pedigree file           = \"peds.txt\"\n"
                     "Number of active loci   = 0 of 2\n"
                     "Number of active peds   = 3 of 3\n"
                     "Number of active inds   = 10 of 10\n"
                     "Largest active ped size = 5\n"
                     "Dataset occupies        =     0.0 MB\n"),
            0u)
      << out;
  EXPECT_EQ(out.find("Locus "), std::string::npos);
  out = kvtest::capture([&] {
    dataset_summaries::actped(1, 0, "", l.nloci, l.loc, l.loctyp, l.locpos, outpos, l.locnotes, wloc, l.locstat, w,
           0);
  });
  EXPECT_NE(out.find("\nNOTE:  Dataset not yet read in.\n"), std::string::npos);
  EXPECT_EQ(out.find("Number of active peds"), std::string::npos);
}

}  // namespace
