// The kinship reports (`kin` forms, `kin <tra>`), common ancestors (`anc`)
// and the generation report and drawing (`gen`).
#include <gtest/gtest.h>

#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"
#include "pedigree/ancestors.hpp"
#include "pedigree/genreport.hpp"
#include "pedigree/kinreport.hpp"
#include "common/pedbuilder.hpp"
#include "foundations/basics.hpp"

namespace {

using psfix::has_line;
using psfix::M;
using psfix::P;

// A and B are sibs, and so are C and D. X and Y are thus cousins through both parents: each line
// adds 1/8 to their relationship, giving 1/4.
P double_cousins() {
  return {"DC",
          {{"G1", "", "", 1},
           {"G2", "", "", 2},
           {"G3", "", "", 1},
           {"G4", "", "", 2},
           {"A", "G1", "G2", 1},
           {"B", "G1", "G2", 2},
           {"C", "G3", "G4", 2},
           {"D", "G3", "G4", 1},
           {"X", "A", "C", 1},
           {"Y", "D", "B", 2}}};
}

TEST(Dokin, PairsOfNuclearFamily) {
  ped_class::Ped_data work;
  psfix::build(work, {psfix::nuclear4()});
  const std::string out = kvtest::capture([&] { dokin(kinreport::kin_pairs, work); });
  const auto l = psfix::lines(out);
  // Four members give 4 x 5 / 2 = 10 pairs, because each person is also paired with himself.
  ASSERT_EQ(l.size(), 18u) << out;  // 8 heading lines and 10 pairs
  EXPECT_EQ(l[2], "Coefficient of relationship for all relative pairs");
  EXPECT_EQ(l[4], "NOTE:  Writing one relative pair per record");
  EXPECT_EQ(l[6], "Pedigree   Person-1       Person-2            R      K");
  EXPECT_EQ(l[8], "F1         F              F              1.0000 1.0000   ");
  EXPECT_EQ(l[9], "F1         M              F              0.0000 0.0000   ");
  EXPECT_EQ(l[11], "F1         C1             F              0.5000 0.0000   ");
  // K is the chance of sharing both alleles by descent: 1/4 for full sibs, but 0 for the parent
  // and child above, who share exactly one.
  EXPECT_EQ(l[16], "F1         C2             C1             0.5000 0.2500 FS");
  EXPECT_EQ(l[17], "F1         C2             C2             1.0000 1.0000   ");
}

TEST(Dokin, BilinealPairsOfDoubleFirstCousins) {
  ped_class::Ped_data work;
  psfix::build(work, {double_cousins()});
  const std::string out = kvtest::capture([&] { dokin(kinreport::kin_bilineal, work); });
  const auto l = psfix::lines(out);
  ASSERT_EQ(l.size(), 8u) << out;
  EXPECT_EQ(l[2], "Bilineally-related non-full-sibling relative pairs");
  // The K of 0.0625 is 1/4 x 1/4, the chance that the alleles from A and B agree by descent times
  // the same chance for C and D. The sib pairs A, B and C, D also have K above zero but are not
  // listed.
  EXPECT_EQ(l[5], "DC         Y              X              0.2500 0.0625 Bi");
  EXPECT_EQ(l[6], "");
  EXPECT_EQ(l[7], "Bilineal non-sibling pairs  = 1");
}

TEST(Dokin, MzPairAndOtherForms) {
  ped_class::Ped_data work;
  // The last field of B names A as his identical twin. Both have the same parents and would
  // otherwise count as ordinary full sibs.
  psfix::build(work, {{"T", {{"F", "", "", 1}, {"M", "", "", 2}, {"A", "F", "M", 1}, {"B", "F", "M", 1, {}, {}, "A"}}}});
  std::string out = kvtest::capture([&] { dokin(kinreport::kin_pairs, work); });
  EXPECT_TRUE(has_line(out, "T          B              A              1.0000 1.0000 MZ")) << out;
  out = kvtest::capture([&] { dokin(kinreport::kin_roadtrips, work); });
  const auto l = psfix::lines(out);
  ASSERT_EQ(l.size(), 10u) << out;
  // A person's kinship with himself would be 0.5 here. The diagonal holds the inbreeding
  // coefficient instead, which is 0 for a founder.
  EXPECT_EQ(l[0], "1 1 1 0.0000");  // inbreeding coefficient on the diagonal
  EXPECT_EQ(l[3], "1 3 1 0.2500");  // kinship coefficient, half the relationship
  // Members 4 and 3 are the twins: half of their relationship of 1.
  EXPECT_EQ(l[8], "1 4 3 0.5000");
  out = kvtest::capture([&] { dokin(kinreport::kin_pairlist, work); });
  EXPECT_EQ(psfix::lines(out)[0], "ped1 id1 ped2 id2 kin");
  // The column is headed kin but carries the relationship, 1 for the twins, not the halved value
  // of the form above.
  EXPECT_TRUE(has_line(out, "T B T A 1.0000"));
  out = kvtest::capture([&] { dokin(kinreport::kin_matrix, work); });
  EXPECT_TRUE(has_line(out, "Pedigree T                        ")) << out;
  EXPECT_TRUE(has_line(out, "B         0.50 0.50 1.00 1.00")) << out;
}

TEST(Dokin, MatrixRowsWrapAtFifty) {
  P big{"W", {}};
  // All 52 are unrelated founders, so a row of the matrix is zeros up to the 1 on the diagonal.
  for (int i = 1; i <= 52; ++i) big.members.push_back({"I" + std::to_string(i), "", "", 1});
  ped_class::Ped_data work;
  psfix::build(work, {big});
  const auto l = psfix::lines(kvtest::capture([&] { dokin(kinreport::kin_matrix, work); }));
  // Member 52: 50 values, then a continuation of 6 blanks and 2 values.
  ASSERT_GE(l.size(), 2u);
  // The name takes 9 characters and a value 5, a blank and four digits, so the full line has 9 +
  // 250 = 259.
  EXPECT_EQ(l[l.size() - 2].size(), 9u + 50u * 5u);
  // Seven blanks are the six of the indent and the one in front of the value. The two values are
  // those with member 51 and with himself.
  EXPECT_EQ(l.back(), "       0.00 1.00");
}

TEST(Dokin, RefusesMatrixTooLarge) {
  ped_class::Ped_data work;
  psfix::build(work, {psfix::nuclear4()});
  // Only the stored maximum is changed, and the data still hold four members. The refusal
  // therefore rests on this field and comes before any heading is printed.
  work.maxact = 40000;
  const auto l = psfix::lines(kvtest::capture([&] { dokin(kinreport::kin_pairs, work); }));
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], "ERROR: The largest active pedigree in this dataset contains  40000 members.");
  // The size is that of a lower triangle with its diagonal: 40000 x 40001 / 2 = 800020000.
  EXPECT_EQ(l[1], "       The kinship matrix would contain 800020000 elements,");
  EXPECT_EQ(l[2], "       and matrices are not yet represented sparsely!");
}

TEST(Dokin, InterruptLeavesOnlyFirstPairs) {
  ped_class::Ped_data work;
  psfix::build(work, {psfix::nuclear4("P1"), psfix::nuclear4("P2")});
  // The flag is already up when dokin starts. A pedigree still writes its first pair before
  // stopping, and the next one is then begun, so two pairs follow the heading.
  interrupt::irupt = 1;
  const std::string out = kvtest::capture([&] { dokin(kinreport::kin_pairlist, work); });
  // The flag is shared by the whole program, so it has to be lowered again or later tests would be
  // cut short as well.
  interrupt::irupt = 0;
  const auto l = psfix::lines(out);
  ASSERT_EQ(l.size(), 3u) << out;
  EXPECT_EQ(l[1], "P1 F P1 F 1.0000");
  EXPECT_EQ(l[2], "P2 F P2 F 1.0000");
}

// Two affected full sibs S1, S2 and the affected wife W of S1.
P sibs_and_spouse() {
  // W stands before S1 and S2, which sets the row order W, S1, S2 in the matrices of the cases. K
  // ties W to the family but is not a case.
  return {"F1",
          {{"P", "", "", 1}, {"Q", "", "", 2}, {"W", "", "", 2}, {"S1", "P", "Q", 1}, {"S2", "P", "Q", 1}, {"K", "S1", "W", 2}}};
}

// That pedigree with S1, S2 and W the cases (value 2) of the trait in
// column 1.
void sibs_and_spouse_cases(ped_class::Ped_data& work) {
  psfix::build(work, {sibs_and_spouse()});
  // Everyone is first made unaffected with 1, so that P, Q and K have a known status and are not
  // missing.
  for (int i = 1; i <= work.nobs; ++i) ped_class::plocus_el(work, i, 1) = 1.0;
  for (const char* id : {"S1", "S2", "W"}) psfix::set_value(work, "F1", id, 1, 2.0);
}

TEST(Casekin, SibsAndSpouse) {
  ped_class::Ped_data work;
  sibs_and_spouse_cases(work);
  std::array<double, 4> stat{};
  // An arbitrary value that casekin would not produce by chance, used to see whether the P-value
  // is written.
  double pval = 0.77;
  const std::string out = kvtest::capture([&] { kinreport::casekin("aff", 1, 0, basics::missing_real, work, stat, pval, 0, 0); });
  EXPECT_TRUE(has_line(out, "Relationships of probands with trait \"aff\"")) << out;
  EXPECT_TRUE(has_line(out, "Pedigree      Aff Sporad Inbred  mean R  mean F"));
  // W is the sporadic case, being unrelated to the other two. Of the three pairs only S1 and S2
  // are related, so the mean is 0.5 / 3 = 0.1667.
  EXPECT_TRUE(has_line(out, "F1              3      1      0  0.1667  0.0000")) << out;
  EXPECT_TRUE(has_line(out, "Mean relatedness of cases     =  0.166667 (based on 3 affected relative pairs)"));
  EXPECT_TRUE(has_line(out, "Mean inbreeding of cases      =  0.000000 (based on 3 affected individuals)"));
  // E(r) = 2 (3 + 0 + 0.5) / (3 x 4) = 7/12, so 1/(1 - E(r)) = 2.4.
  EXPECT_TRUE(has_line(out, "Kinship correction 1/[1-E(r)] =  2.400000 (for 3 affected individuals)"));
  // stat[1] returns the mean relatedness unrounded, and stat[2] the mean inbreeding.
  EXPECT_NEAR(stat[1], 0.5 / 3, 1e-12);
  EXPECT_EQ(stat[2], 0.0);
  EXPECT_EQ(pval, 0.77);  // no replicates: the P-value is left alone
  EXPECT_EQ(out.find("permuted"), std::string::npos);
}

TEST(Casekin, DetailsAndPermutations) {
  ped_class::Ped_data work;
  sibs_and_spouse_cases(work);
  std::array<double, 4> stat{};
  // Starting below zero makes the range check at the end prove that a P-value was stored.
  double pval = -1.0;
  // Fixed seeds make the 40 permutations the same on each run.
  rngs::set_rng_seeds(5, 6, 7);
  const std::string out = kvtest::capture([&] { kinreport::casekin("aff", 1, 0, basics::missing_real, work, stat, pval, 40, 2); });
  EXPECT_TRUE(has_line(out, "Pedigree F1 (3 affected members)")) << out;
  // At level 2 the lower triangles for the cases are printed, first relationship and then delta7.
  // The rows of S2 differ only in the entry for S1, 0.500 against 0.250.
  EXPECT_TRUE(has_line(out, "W  1.000"));
  EXPECT_TRUE(has_line(out, "S1 0.000 1.000"));
  EXPECT_TRUE(has_line(out, "S2 0.000 0.500 1.000"));
  EXPECT_TRUE(has_line(out, "S2 0.000 0.250 1.000"));  // delta7 of the full sibs
  EXPECT_NE(out.find("Proband W                         is a sporadic case."), std::string::npos);
  EXPECT_TRUE(has_line(out, "Kinship in 40 permuted datasets:"));
  EXPECT_NE(out.find("Expected relatedness of cases =  "), std::string::npos);
  EXPECT_NE(out.find("Expected inbreeding of cases  =  "), std::string::npos);
  EXPECT_TRUE(has_line(out, "Pseudosample R F"));
  EXPECT_GE(pval, 0.0);
  EXPECT_LE(pval, 1.0);
}

TEST(Casekin, OneCasePerPedigreeAndNoCases) {
  ped_class::Ped_data work;
  psfix::build(work, {psfix::nuclear4("A"), psfix::nuclear4("B")});
  psfix::set_value(work, "A", "C1", 1, 2.0);
  psfix::set_value(work, "B", "F", 1, 2.0);
  std::array<double, 4> stat{};
  double pval = 0.0;
  std::string out = kvtest::capture([&] { kinreport::casekin("aff", 1, 0, basics::missing_real, work, stat, pval, 0, 0); });
  // A single case has no partner in its own pedigree and counts as sporadic. Cases of different
  // pedigrees are not paired, so the total is 0 pairs and the mean prints as 0.
  EXPECT_TRUE(has_line(out, "A               1      1      0  0.0000  0.0000")) << out;
  EXPECT_TRUE(has_line(out, "B               1      1      0  0.0000  0.0000"));
  EXPECT_TRUE(has_line(out, "Mean relatedness of cases     =  0.000000 (based on 0 affected relative pairs)"));
  // No one has a value in column 2, so there are no cases. The report ends with the message, and
  // the ten permutations asked for are not reported.
  out = kvtest::capture([&] { kinreport::casekin("aff", 2, 0, basics::missing_real, work, stat, pval, 10, 0); });
  const auto l = psfix::lines(out);
  EXPECT_EQ(l.back(), "No cases meeting criteria for affection.");
  EXPECT_EQ(l.size(), 7u);
}

// An interrupt ends the permutations: with none made, nothing is printed
// of them and the P-value is left as it was.
TEST(Casekin, InterruptEndsThePermutations) {
  ped_class::Ped_data work;
  sibs_and_spouse_cases(work);
  std::array<double, 4> stat{};
  double pval = 0.77;
  // Raised before the call, the flag stops the permutations before the first of the hundred
  // million. The observed statistics are still printed in full.
  interrupt::irupt = 1;
  const std::string out =
      kvtest::capture([&] { kinreport::casekin("aff", 1, 0, basics::missing_real, work, stat, pval, 100000000, 0); });
  interrupt::irupt = 0;
  EXPECT_TRUE(has_line(out, "Mean relatedness of cases     =  0.166667 (based on 3 affected relative pairs)")) << out;
  EXPECT_EQ(out.find("permuted"), std::string::npos);
  EXPECT_EQ(pval, 0.77);
}

// Cases drawn at random within families: the permutation P-value of their
// relatedness keeps its size.
TEST(Casekin, PermutationPUnderTheNull) {
  // Pedigrees of cousins and their parents, aunts and uncles: relationships
  // of 0, 1/8, 1/4 and 1/2, so that the mean over the case pairs takes many
  // values.
  std::vector<P> fams;
  // The name needs its own number in each of the 25 copies, so that they are separate pedigrees.
  for (int k = 1; k <= 25; ++k) fams.push_back(psfix::cousins("C" + std::to_string(k)));
  ped_class::Ped_data work;
  psfix::build(work, fams);
  rngs::set_rng_seeds(11, 12, 13);
  int below = 0, made = 0;
  for (int rep = 0; rep < 2000; ++rep) {
    // Status is drawn for each person with probability 0.35, regardless of family, so the null
    // hypothesis holds. The whole column is rewritten in each round, and nothing carries over from
    // the one before.
    for (int i = 1; i <= work.nobs; ++i) ped_class::plocus_el(work, i, 1) = rngs::random() < 0.35 ? 2.0 : 1.0;
    std::array<double, 4> stat{};
    // The value stays at -1 when casekin has no case pair to test, and such a round is left out of
    // the count below.
    double pval = -1.0;
    (void)kvtest::capture([&] { kinreport::casekin("aff", 1, 0, basics::missing_real, work, stat, pval, 200, -1); });
    if (pval < 0.0) continue;  // no case pair
    ++made;
    if (pval < 0.05) ++below;
  }
  // At most 10 of the 2000 rounds may go without a P-value. More would make the share below rest
  // on a selected set.
  ASSERT_GE(made, 1990);
  const double share = static_cast<double>(below) / made;
  // The share should be near 0.05. Its standard error over 2000 rounds is about 0.005, so the band
  // from 0.035 to 0.065 allows some three errors on either side.
  EXPECT_GE(share, 0.035);
  EXPECT_LE(share, 0.065);
}

TEST(Ancest, NuclearFamilyWithTwoAffectedChildren) {
  ped_class::Ped_data work;
  psfix::build(work, {psfix::nuclear4()});
  // With both children as cases, F and M each have two affected descendants, the tie that the
  // first line of results has to break.
  psfix::set_value(work, "F1", "C1", 1, 2.0);
  psfix::set_value(work, "F1", "C2", 1, 2.0);
  const std::string out = kvtest::capture([&] { ancestors::ancest("aff", 1, 0, basics::missing_real, work, 0); });
  EXPECT_TRUE(has_line(out, "Ancestors of probands with trait \"aff\""));
  EXPECT_TRUE(has_line(out, "Pedigree   Father     Mother     Number of Affected Descendents"));
  // Founders are scanned from the last: the mother wins the tie.
  // The ID stands under "Mother" (column 23), the count under "Number" (34).
  EXPECT_TRUE(has_line(out, "F1" + std::string(20, ' ') + "M" + std::string(13, ' ') + "2 (100.0%)")) << out;
  // The second line is for the best couple and repeats the count for each partner, 2 of 2 cases or
  // 100%.
  EXPECT_TRUE(has_line(out, "F1         F          M             2 (100.0%),    2 (100.0%)"));
  EXPECT_TRUE(has_line(out, "Mean inbreeding of cases    =  0.000000 (based on     2 affected individuals)"));
}

TEST(Ancest, SkipsSmallPedigreesAndAddsInbreeding) {
  ped_class::Ped_data work;
  // ONE has a case too, but with three members it is passed over. CM also has just one case, so
  // the number of cases is not the reason.
  P small{"ONE", {{"F", "", "", 1}, {"M", "", "", 2}, {"C", "F", "M", 2}}};
  P cous = psfix::cousins("CM");
  cous.members.push_back({"Z", "X", "Y", 1});  // child of the first cousins
  psfix::build(work, {small, cous});
  psfix::set_value(work, "ONE", "C", 1, 2.0);
  psfix::set_value(work, "CM", "Z", 1, 2.0);
  const std::string out = kvtest::capture([&] { ancestors::ancest("aff", 1, 0, basics::missing_real, work, 0); });
  EXPECT_EQ(out.find("ONE"), std::string::npos) << out;
  // Z descends from each grandparent along two lines, so counts twice.
  EXPECT_TRUE(has_line(out, "CM" + std::string(20, ' ') + "G2" + std::string(12, ' ') + "2 (200.0%)")) << out;
  // Lines of descent are counted, not people: two lines to the one case Z give 2 / 1 = 200%.
  EXPECT_TRUE(has_line(out, "CM         G1         G2            2 (200.0%),    2 (200.0%)"));
  // A child of first cousins has an inbreeding coefficient of 1/16 = 0.0625. The case in ONE is
  // not in the count, which is why it reads 1.
  EXPECT_TRUE(has_line(out, "Mean inbreeding of cases    =  0.062500 (based on     1 affected individuals)"));
  // With no cases at all the mean is printed as 0 over 0 individuals, so no division by zero shows
  // up.
  std::string none = kvtest::capture([&] { ancestors::ancest("aff", 2, 0, basics::missing_real, work, 0); });
  EXPECT_TRUE(has_line(none, "Mean inbreeding of cases    =  0.000000 (based on     0 affected individuals)"));
}

TEST(Wrdesc, FatherAndMotherColumns) {
  // The pedigree name is cut to 10 characters. A third argument of 1 puts the ID in the father's
  // column, and 3 of 4 gives 75%.
  EXPECT_EQ(kvtest::capture([] { ancestors::wrdesc("FAMILYNAME12", "ID1", 1, 3, 4); }),
            "FAMILYNAME ID1" + std::string(22, ' ') + "3 ( 75.0%)\n");
  // A 2 moves the ID to the mother's column. The gap after it shrinks from 22 to 11 blanks, so the
  // count stays in column 37.
  EXPECT_EQ(kvtest::capture([] { ancestors::wrdesc("F", "ID2", 2, 1, 3); }),
            "F" + std::string(21, ' ') + "ID2" + std::string(11, ' ') + "1 ( 33.3%)\n");
}

// A x B with children C and D; C married to F has E.
P spec_drawing() {
  // F is listed among the founders at the top but belongs beside C in the second generation, which
  // tests that generations follow marriages and not the order of storage.
  return {"P", {{"A", "", "", 1}, {"B", "", "", 2}, {"F", "", "", 2}, {"C", "A", "B", 1}, {"D", "A", "B", 2}, {"E", "C", "F", 1}}};
}

TEST(Dogen, TableAndTotals) {
  ped_class::Ped_data work;
  psfix::build(work, {spec_drawing(), {"ONE", {{"S", "", "", 1}}}, {"TWO", {{"U", "", "", 1}, {"V", "", "", 2}}}});
  const std::string out = kvtest::capture([&] { dogen(work, 1, genreport::gen_forward, 0); });
  EXPECT_TRUE(has_line(out, "Pedigree          Size Fndrs  Gens Disjoint"));
  EXPECT_TRUE(has_line(out, "P                    6     3     3")) << out;
  EXPECT_TRUE(has_line(out, "ONE                  1     1     1"));
  // U and V share no child, so they are two separate pieces. The pedigree is flagged y with the
  // number of pieces, and its depth is 1.
  EXPECT_TRUE(has_line(out, "TWO                  2     2     1   y,   2"));
  EXPECT_TRUE(has_line(out, "Total number of pedigrees  =          3"));
  EXPECT_TRUE(has_line(out, "Number with only 1 member  =          1"));
  EXPECT_TRUE(has_line(out, "Largest pedigree size      =          6 (Pedigree P)"));
  EXPECT_TRUE(has_line(out, "Deepest pedigree (genrtns) = 3 (Pedigree P)"));
  // The means are taken over pedigrees: sizes (6 + 1 + 2) / 3 = 3.0, depths (3 + 1 + 1) / 3 = 1.7.
  EXPECT_TRUE(has_line(out, "Mean size of pedigrees     =        3.0"));
  EXPECT_TRUE(has_line(out, "Mean pedigree depth        =        1.7"));
  // ONE drops out here, which leaves (6 + 2) / 2 = 4.0.
  EXPECT_TRUE(has_line(out, "Mean size where >1 members =        4.0"));
  EXPECT_TRUE(has_line(out, "Mean depth where >1 members=        3.0"));
  // As a founder F would be in generation 1, but she takes that of her husband C.
  EXPECT_EQ(ped_class::plocus_el(work, psfix::who(work, "P", "F"), 1), 2.0);  // married in
  EXPECT_EQ(ped_class::plocus_el(work, psfix::who(work, "P", "E"), 1), 3.0);
  EXPECT_EQ(ped_class::plocus_el(work, psfix::who(work, "ONE", "S"), 1), 1.0);
  // Only the stored column matters in this run, so the text is thrown away. Counting backwards
  // puts E at 1 and A at 3, overwriting the earlier numbers.
  kvtest::capture([&] { dogen(work, 1, genreport::gen_reverse, -1); });
  EXPECT_EQ(ped_class::plocus_el(work, psfix::who(work, "P", "A"), 1), 3.0);
  EXPECT_EQ(ped_class::plocus_el(work, psfix::who(work, "P", "E"), 1), 1.0);
}

TEST(Dogen, Drawing) {
  ped_class::Ped_data work;
  psfix::build(work, {spec_drawing(), {"TWO", {{"U", "", "", 1}, {"V", "", "", 2}}}});
  const auto l = psfix::lines(kvtest::capture([&] { dogen(work, basics::missing, genreport::gen_forward, 1); }));
  // Founders stand in round brackets whatever their sex. A mating is drawn in the generation of
  // its children, so {A x B} is under 2 and {C x F} under 3. The pieces of TWO are numbered and
  // drawn separately, and with equal sizes the first is called the largest.
  const std::vector<std::string> want = {"",
                                         "Pedigree P              No=    6 No founders=    3 No generations= 3",
                                         "",
                                         "   1:  (A) (B)",
                                         "   2:  (F)",
                                         "       {A x B}--C--D",
                                         "   3: ",
                                         "       {C x F}--E",
                                         "",
                                         "Pedigree TWO            No=    2 No founders=    2 No generations= 1",
                                         "",
                                         "   Disjoint sub-pedigree TWO-001 (largest, N=   1)",
                                         "",
                                         "   1:  (U)",
                                         "",
                                         "   Disjoint sub-pedigree TWO-002",
                                         "",
                                         "   1:  (V)"};
  // Other lines may follow the drawings, so only the leading ones are compared. The check also
  // keeps l[i] within bounds.
  ASSERT_GE(l.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(l[i], want[i]) << i;
}

TEST(Wrgen, LongSibshipWrapsUnderTheBrace) {
  P p{"L", {{"FA", "", "", 1}, {"MO", "", "", 2}}};
  // The leading zero gives all twelve IDs seven characters, so a child takes nine with its dashes
  // and the place of the wrap can be worked out.
  for (int i = 1; i <= 12; ++i) p.members.push_back({"CHILD" + std::string(i < 10 ? "0" : "") + std::to_string(i), "FA", "MO", 1});
  ped_class::Ped_data work;
  psfix::build(work, {p});
  const std::string out = kvtest::capture([&] { dogen(work, basics::missing, genreport::gen_forward, 1); });
  // The indent and couple take 16 characters and six children 54, making 70. A seventh would bring
  // the line to 79 and goes to the next.
  EXPECT_TRUE(has_line(out, "       {FA x MO}--CHILD01--CHILD02--CHILD03--CHILD04--CHILD05--CHILD06")) << out;
  // Fifteen blanks put the plus sign in column 16, exactly below the closing brace of the couple.
  EXPECT_TRUE(has_line(out, "               +--CHILD07--CHILD08--CHILD09--CHILD10--CHILD11--CHILD12"));
}

}  // namespace
