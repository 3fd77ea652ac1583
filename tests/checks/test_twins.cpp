// MZ twin sets: listing and counting, genotype and sex discordance of pairs,
// and the reconciling and thinning of sets.
#include <gtest/gtest.h>

#include "common/pedbuilder.hpp"
#include "checks/twins.hpp"
#include "common/kvtest.hpp"
#include "foundations/text.hpp"

namespace {

using kvtest::capture;
using namespace scfix;

// This must stay above mzgtp_head, which is built from it: strings at namespace scope are
// initialised in the order they are defined. The parentheses matter too, as braces would make a
// string of two characters.
const std::string rule60(60, '-');
const std::string sibship_head =
    "\nMZ sibships          Number   Pedigrees\n-------------------- ------   -----------\n";
const std::string condis = "Pedigree    Person1        Person2            Con     Dis   %Dis\n";
const std::string mzgtp_head =
    "\n" + rule60 + "\nChecking for MZ discordance at marker loci\n" + rule60 + "\n";
const std::string locus_head =
    "\nLocus            Dis  Pairs    Prop\n--------------  ----- -----  ------\n";

// Loci: the indicator "zyg" (quantitative, column 1) and markers m1, m2.
const std::vector<Locus> zyg_m1_m2 = {{"zyg", 9}, {"m1", 1}, {"m2", 1}};

Member kid(const char* id, std::int32_t sex, double zyg, std::vector<Genotype> g = {}) {
  return {id, "dad", "mom", sex, std::move(g), {zyg}, ""};
}

// The parents become individuals 1 and 2 and the kids follow from 3 in the order given, which is
// why the tests look at indices 3 to 5. The parents' indicator is 0, so they are not marked as
// twins. The closing 2 matches the number of founders; the family with three founders passes 3.
Family sibship(std::vector<Member> kids) {
  std::vector<Member> m = {{"dad", "", "", male, {}, {0}}, {"mom", "", "", female, {}, {0}}};
  for (Member& k : kids) m.push_back(std::move(k));
  return {"F1", std::move(m), 1, 2};
}

std::int32_t problems = 0;

// The shared counter is cleared first, so a test that calls this twice reads the problems of its
// latest run.
std::string run_mzgtp(Data& d, int plevel) {
  problems = 0;
  return capture([&] { twins::mzgtp(1, 16, 0.0, d.nloci, d.loc, d.loctyp, d.locpos, d.ped, problems, plevel); });
}

}  // namespace

// The list keeps its fixed width and blanks are overwritten. A word is trimmed, then placed after
// one blank, even when it is the first. One that does not fit is left out whole, never cut, and a
// blank word changes nothing.
TEST(Append, AddsWordsAfterOneBlankWhileTheyFit) {
  std::string list(10, ' ');
  twins::append("F1", list);
  EXPECT_EQ(list, " F1       ");
  twins::append("  F22  ", list);
  EXPECT_EQ(list, " F1 F22   ");
  twins::append("F3", list);  // " F1 F22 F3" would be 10 characters: fits exactly
  EXPECT_EQ(list, " F1 F22 F3");
  twins::append("F4", list);
  EXPECT_EQ(list, " F1 F22 F3");
  twins::append("   ", list);
  EXPECT_EQ(list, " F1 F22 F3");

  // The ten free places would hold the word itself; the separating blank brings the total to 51,
  // so the list stays as it was.
  std::string full = std::string(40, 'a') + std::string(10, ' ');
  twins::append("bbbbbbbbbb", full);  // 40 + 1 + 10 > 50
  EXPECT_EQ(full, std::string(40, 'a') + std::string(10, ' '));
}

// Three members give 3 x 2 / 2 = 3 pairs. Their genotypes are equal, so both discordance tables
// consist of headings alone. Counting also leaves 1 in untyped for the set's members, individuals
// 3 to 5, and 0 for the parents.
TEST(Twins, ThreeMZSibsWithEqualValuesAreOneTripletAndThreePairs) {
  const std::vector<Genotype> g = {{1, 2}, {1, 1}};
  Data d = build(zyg_m1_m2,
                 {sibship({kid("t1", female, 1, g), kid("t2", female, 1, g), kid("t3", female, 1, g)})});
  const std::string triplets = "MZ triplets **      " "      1" "   " + text::pad(" F1", 50) + "\n";
  const std::string counted = capture([&] { twins::countmz(1, 16, 0.0, d.ped, 0); });
  EXPECT_EQ(counted, sibship_head + triplets + "\n");
  for (std::int32_t i = 1; i <= 5; ++i) EXPECT_EQ(d.ped.untyped[static_cast<std::size_t>(i)], i >= 3 ? 1 : 0);

  const std::string out = run_mzgtp(d, 0);
  EXPECT_EQ(out, mzgtp_head + sibship_head + triplets + "\n" + condis + locus_head +
                     "\nChecked     3 twin pairs.\n\n");
  EXPECT_EQ(problems, 0);
  // The first member of the set has no link, and both later ones point to it, not to their
  // neighbour.
  EXPECT_EQ(d.ped.imztwin[3], X);
  EXPECT_EQ(d.ped.imztwin[4], 3);
  EXPECT_EQ(d.ped.imztwin[5], 3);
}

TEST(Twins, ListingAtPrintLevelTwoShowsEveryMember) {
  Data d = build(zyg_m1_m2, {sibship({kid("t1", female, 1), kid("t2", female, 1)})});
  const std::string out = capture([&] { twins::countmz(1, 16, 0.0, d.ped, 2); });
  // Adjacent literals are joined by the compiler; writing one for each printed field or gap keeps
  // the column widths visible.
  const std::string head = "    Pedigree           ID       Father       Mother      Zyg\n";
  const std::string t1 = "F1          " " " "t1          " " " "dad         " " " "mom         " " f " "    1.\n";
  const std::string t2 = "F1          " " " "t2          " " " "dad         " " " "mom         " " f " "    1.\n";
  EXPECT_EQ(out, head + "\n" + t1 + t2 + sibship_head + "MZ pairs            " "      1" "   " +
                     text::pad(" F1", 50) + "\n\n");
}

// A set needs equal indicator values, not just marked sibs: 1 and 2 make two sets of one. F1 is
// appended once for each singleton, so the same pedigree appears twice.
TEST(Twins, SibsWithDifferentIndicatorValuesAreSingletons) {
  Data d = build(zyg_m1_m2, {sibship({kid("t1", female, 1), kid("t2", female, 2)})});
  const std::string out = capture([&] { twins::countmz(1, 16, 0.0, d.ped, 0); });
  EXPECT_EQ(out, sibship_head + "MZ singletons *     " "      2" "   " + text::pad(" F1 F1", 50) + "\n\n");
}

// Only dad is marked, and he has no parents in the data. The comparison covers the whole output,
// so it also shows that no sibship table follows the error.
TEST(Twins, MarkedFoundersAreReportedAndNeverFormSets) {
  Data d = build(zyg_m1_m2, {{"F1", {{"dad", "", "", male, {}, {1}}, {"mom", "", "", female, {}, {0}},
                                        {"kid", "dad", "mom", male, {}, {0}}}, 1, 2}});
  const std::string out = capture([&] { twins::countmz(1, 16, 0.0, d.ped, 0); });
  EXPECT_EQ(out,
            "ERROR: There were 1 founder individuals marked as twins!\n"
            "       Affected pedigrees include: F1\n");
}

// Sex is compared like a further locus: with no typed marker the pair has 0 concordant and 1
// discordant, hence 100.0 percent. It therefore counts as checked, where a same-sex pair without a
// shared marker is skipped.
TEST(Twins, OppositeSexPairWithoutTypedMarkersIsStillAPairLine) {
  Data d = build(zyg_m1_m2, {sibship({kid("t1", male, 1), kid("t2", female, 1)})});
  const std::string out = run_mzgtp(d, 0);
  const std::string pair = "F1         " " " + text::pad("t1", 25) + " " + text::pad("t2", 25) + " " +
                           "      0" " " "      1" "  " "100.0" " " "Sex\n";
  EXPECT_NE(out.find(condis + pair), std::string::npos);
  EXPECT_NE(out.find(locus_head + "            SEX" " " "    1" " " "    1" "  " "1.0000\n"
                     "\nChecked     1 twin pairs.\n\n"),
            std::string::npos);
  EXPECT_EQ(problems, 1);
}

// At m1, 1/2 against 2/1 agrees because allele order is ignored; at m2, 1/1 against 1/2 does not.
// One of two compared loci is discordant, hence 50.0 percent.
TEST(Twins, ReversedAllelesAreConcordantOtherGenotypesAreNot) {
  Data d = build(zyg_m1_m2, {sibship({kid("t1", female, 1, {{1, 2}, {1, 1}}),
                                      kid("t2", female, 1, {{2, 1}, {1, 2}})})});
  std::string out = run_mzgtp(d, 0);
  const std::string pair = "F1         " " " + text::pad("t1", 25) + " " + text::pad("t2", 25) + " " +
                           "      1" " " "      1" "  " " 50.0" " " "m2\n";
  EXPECT_NE(out.find(condis + pair), std::string::npos);
  // The text runs straight on to "Checked", so at print level 0 the concordant m1 must have no
  // row.
  EXPECT_NE(out.find(locus_head + text::pad("m2", 15) + " " "    1" " " "    1" "  " "1.0000\n\nChecked"),
            std::string::npos);
  EXPECT_EQ(problems, 1);

  // In detail every compared locus is listed, and each discordance on a line.
  out = run_mzgtp(d, 1);
  EXPECT_NE(out.find(" " + text::pad("F1", 25) + " " + text::pad("t1", 25) + " " + text::pad("t2", 25) +
                     " " + text::pad("m2", 10) + " " "  1/1  " " " "  1/2  " "\n"),
            std::string::npos);
  // The discordant m2 comes before m1, although m1 is the earlier locus.
  EXPECT_NE(out.find(locus_head + text::pad("m2", 15) + " " "    1" " " "    1" "  " "1.0000\n" +
                     text::pad("m1", 15) + " " "    0" " " "    1" "  " "0.0000\n"),
            std::string::npos);
}

TEST(Twins, PairsWithoutACommonlyTypedMarkerAreSkipped) {
  Data d = build(zyg_m1_m2, {sibship({kid("t1", female, 1, {{1, 2}}), kid("t2", female, 1)})});
  const std::string out = run_mzgtp(d, 0);
  EXPECT_NE(out.find("\nNo useful monozygotic twin pairs.\n"
                     "Skipped     1 ungenotyped (same-sex) pairs.\n\n"),
            std::string::npos);
}

TEST(Twins, AnUnmarkedSibBetweenTwinsSplitsTheSetOnlyForReconciling) {
  Data d = build(zyg_m1_m2, {sibship({kid("t1", female, 1, {{1, 2}}), kid("sib", female, 0),
                                      kid("t2", female, 1, {{1, 2}})})});
  EXPECT_NE(capture([&] { twins::countmz(1, 16, 0.0, d.ped, 0); }).find("MZ pairs"), std::string::npos);
  EXPECT_NE(run_mzgtp(d, 0).find("Checked     1 twin pairs."), std::string::npos);

  // Here t2 is untyped, so a copy from t1 would show. The unmarked sib is individual 4, between
  // twins 3 and 5; dropt2 does not pair across it, so nothing is reconciled and individual 5 stays
  // unobserved at m1.
  Data e = build(zyg_m1_m2, {sibship({kid("t1", female, 1, {{1, 2}}), kid("sib", female, 0),
                                      kid("t2", female, 1)})});
  const std::string out =
      capture([&] { twins::dropt2(1, 16, 0.0, 4, e.nloci, e.loc, e.loctyp, e.locpos, e.ped, 0); });
  EXPECT_NE(out.find("Reconciled     0 MZ twin pair genotypes."), std::string::npos);
  EXPECT_FALSE(ped_class::observed(5, 1, e.ped));
}

// Mode 4 drops neither twin. At m1 only t1 is typed, so its genotype is copied and 1 is
// reconciled. At m2 the two disagree and neither can be preferred, so both are unobserved; the
// deleted count is 2 because it goes by genotypes, not pairs.
TEST(Twins, ReconcilingCopiesMissingGenotypesAndUnobservesDiscordantOnes) {
  Data d = build(zyg_m1_m2, {sibship({kid("t1", X, 1, {{1, 2}, {1, 1}}), kid("t2", female, 1, {{X, X}, {2, 2}})})});
  const std::string out =
      capture([&] { twins::dropt2(1, 16, 0.0, 4, d.nloci, d.loc, d.loctyp, d.locpos, d.ped, 0); });
  EXPECT_EQ(out,
            "\nPedigree     Twin1          Twin2          Locus       Geno1   Geno2\n"
            "F1          " " " + text::pad("t1", 25) + " " + text::pad("t2", 25) + " " + text::pad("m2", 10) +
                " " "  1/1  " " " "  2/2  " "\n"
                "\nReconciled     1 MZ twin pair genotypes.\n"
                "Deleted        2 inconsistent MZ twin pair genotypes.\n\n");
  std::int32_t a1, a2;
  ped_class::get_geno(4, 1, 2, d.ped, a1, a2);  // t2 at m1: copied from t1
  EXPECT_EQ(a1, 1);
  EXPECT_EQ(a2, 2);
  // Negation keeps the allele numbers while the genotype no longer counts as observed, so 1/1
  // becomes -1/-1 and not missing.
  ped_class::get_geno(3, 3, 4, d.ped, a1, a2);  // m2 negated in both
  EXPECT_EQ(a1, -1);
  EXPECT_EQ(a2, -1);
  ped_class::get_geno(4, 3, 4, d.ped, a1, a2);
  EXPECT_EQ(a1, -2);
  EXPECT_EQ(a2, -2);
  EXPECT_EQ(d.ped.imztwin[4], 3);
  EXPECT_EQ(d.ped.sex[3], female);  // the missing sex taken from the co-twin
}

// All three have the marker, but t1 has one trait value fewer. Between the equally complete t2 and
// t3 the earlier one is kept. The first count in the report is 2 for this single triplet, one for
// each member dropped.
TEST(Twins, DroppingTripletsKeepsTheBestTypedMemberAndAveragesTraits) {
  // zyg, marker m1, quantitative bmi: t1 lacks bmi, so t2 is kept.
  Data d = build({{"zyg", 9}, {"m1", 1}, {"bmi", 9}},
                 {sibship({{"t1", "dad", "mom", female, {{1, 2}}, {1, M}}, {"t2", "dad", "mom", female, {{1, 2}}, {1, 20}},
                           {"t3", "dad", "mom", female, {{1, 2}}, {1, 22}}})});
  const std::string out =
      capture([&] { twins::dropt2(1, 16, 0.0, 2, d.nloci, d.loc, d.loctyp, d.locpos, d.ped, 2); });
  EXPECT_NE(out.find(" Dropping MZ twin F1--t1\n Dropping MZ twin F1--t3\n"), std::string::npos);
  EXPECT_NE(out.find("\nDropped one member of     2 sets of MZ twins.\n"
                     "Dropped two or more members of   1 sets of MZ higher order multiples.\n\n"),
            std::string::npos);
  EXPECT_FALSE(ped_class::observed(3, 1, d.ped));
  EXPECT_TRUE(ped_class::observed(4, 1, d.ped));
  EXPECT_FALSE(ped_class::observed(5, 1, d.ped));
  // The mean is taken over the values present, (20 + 22) / 2 = 21; t1's missing bmi does not enter
  // it. The dropped t3 then loses its own value.
  EXPECT_EQ(ped_class::plocus_el(d.ped, 4, 2), 21.0);
  EXPECT_EQ(ped_class::plocus_el(d.ped, 5, 2), M);
  EXPECT_EQ(ped_class::plocus_el(d.ped, 5, 1), 1.0);  // the indicator stays
  // After dropt2 each later member points to the one just before it, where mzgtp links them all to
  // the first.
  EXPECT_EQ(d.ped.imztwin[4], 3);
  EXPECT_EQ(d.ped.imztwin[5], 4);
}

// Individuals 4 and 5 are the twins a and b, and child is 6. Neither twin is typed, so the
// earlier, a, is kept. The child's father changes from 5 to 4, while the mother stays 3.
TEST(Twins, MovingOffspringOfADroppedTwinToTheKeptOne) {
  Data d = build(zyg_m1_m2, {{"F1", {{"gf", "", "", male, {}, {0}}, {"gm", "", "", female, {}, {0}},
                                        {"wife", "", "", female, {}, {0}}, {"a", "gf", "gm", male, {}, {1}},
                                        {"b", "gf", "gm", male, {}, {1}}, {"child", "b", "wife", female, {}, {0}}}, 1, 3}});
  const std::string out =
      capture([&] { twins::dropt2(1, 16, 0.0, 3, d.nloci, d.loc, d.loctyp, d.locpos, d.ped, 0); });
  EXPECT_NE(out.find("\nDropped one member of     1 sets of MZ twins.\n"
                     "\nAltered parentage of     1 MZ twin offspring.\n\n"),
            std::string::npos);
  EXPECT_EQ(d.ped.fa[6], 4);
  EXPECT_EQ(d.ped.mo[6], 3);
}
