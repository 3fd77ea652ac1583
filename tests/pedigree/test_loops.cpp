// Marriage and inbreeding loops (`loo`).
#include <gtest/gtest.h>

#include "pedigree/loops.hpp"
#include "common/pedbuilder.hpp"
#include "foundations/basics.hpp"

namespace {

using psfix::has_line;
using psfix::P;

// Z, the child of the cousins X and Y, closes the loop. It is appended last because findloop sets
// out from the mating of the last member's parents, here {X x Y}.
P cousin_marriage(const std::string& name = "F1") {
  P p = psfix::cousins(name);
  p.members.push_back({"Z", "X", "Y", 1});
  return p;
}

const std::string head = "Pedigree              Cycles";
// Twenty dashes and one blank cover the pedigree column, so a path starts at the 22nd character.
// The 21s in the tests below come from this width.
const std::string rule = "-------------------- ----------------------------------------";

TEST(Findloop, FirstCousinMarriage) {
  ped_class::Ped_data work;
  psfix::build(work, {cousin_marriage()});
  const auto l = psfix::lines(kvtest::capture([&] { loops::findloop(1, work, 2); }));
  // ASSERT leaves the test on a wrong line count, so the indexing that follows cannot run past the
  // end of the vector.
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], head);
  EXPECT_EQ(l[1], rule);
  // From the mating of the last member's parents up both lines and back;
  // arrows point from a mating to its child.
  EXPECT_EQ(l[2], "F1                   Y<-{S2 x W2}-S2<-{G1 x G2}->S1-{S1 x W1}->X-{X x Y}-Y");
  EXPECT_EQ(l[3], "Visited 8/10");
  // Column 1 gets a 2 for people who link two matings on the path. G1, G2, W1 and W2 are named
  // only inside braces and stay missing, as does Z, whose parents' mating starts the path.
  for (const char* id : {"X", "Y", "S1", "S2"}) EXPECT_EQ(ped_class::plocus_el(work, psfix::who(work, "F1", id), 1), 2.0) << id;
  for (const char* id : {"G1", "G2", "W1", "W2", "O", "Z"})
    EXPECT_EQ(ped_class::plocus_el(work, psfix::who(work, "F1", id), 1), basics::missing_real) << id;
}

TEST(Findloop, MarriageLoopWithoutInbreeding) {
  // A man with children by two sisters.
  ped_class::Ped_data work;
  // MAN is unrelated to the sisters, so neither child is inbred, yet a loop exists: MAN, his
  // mating with A, A, {GF x GM}, B, his mating with B, and MAN again.
  psfix::build(work, {{"ML",
                        {{"GF", "", "", 1},
                         {"GM", "", "", 2},
                         {"MAN", "", "", 1},
                         {"A", "GF", "GM", 2},
                         {"B", "GF", "GM", 2},
                         {"C1", "MAN", "A", 1},
                         {"C2", "MAN", "B", 1}}}});
  // Starting from 5 shows that a pedigree with a loop has its old values replaced: C1, off the
  // path, must end up missing rather than 5.
  for (int i = 1; i <= work.nobs; ++i) ped_class::plocus_el(work, i, 1) = 5.0;
  const std::string out = kvtest::capture([&] { loops::findloop(1, work, 0); });
  const auto l = psfix::lines(out);
  ASSERT_EQ(l.size(), 3u) << out;
  EXPECT_EQ(l[2].substr(0, 21), "ML                   ");
  EXPECT_EQ(l[2].find("Nil"), std::string::npos);
  for (const char* id : {"MAN", "A", "B"}) EXPECT_EQ(ped_class::plocus_el(work, psfix::who(work, "ML", id), 1), 2.0);
  EXPECT_EQ(ped_class::plocus_el(work, psfix::who(work, "ML", "C1"), 1), basics::missing_real);
}

TEST(Findloop, NoLoops) {
  ped_class::Ped_data work;
  P halfsibs{"HS", {{"F", "", "", 1}, {"M1", "", "", 2}, {"M2", "", "", 2}, {"H1", "F", "M1", 1}, {"H2", "F", "M2", 2}}};
  P founders{"FO", {{"A", "", "", 1}, {"B", "", "", 2}}};
  // The cousin marriage is not connected to the last member (a separate couple's child).
  P apart = cousin_marriage("AP");
  apart.members.insert(apart.members.begin() + 4, {{"U", "", "", 1}, {"V", "", "", 2}});
  // UV has to come last. The search then starts at {U x V}, from which the loop through X and Y
  // cannot be reached, so the answer is Nil although the pedigree contains a loop.
  apart.members.push_back({"UV", "U", "V", 1});
  psfix::build(work, {halfsibs, founders, apart});
  for (int i = 1; i <= work.nobs; ++i) ped_class::plocus_el(work, i, 1) = 5.0;
  std::string out = kvtest::capture([&] { loops::findloop(1, work, 1); });
  EXPECT_TRUE(has_line(out, "HS                   Nil")) << out;
  EXPECT_TRUE(has_line(out, "FO                   Nil"));
  EXPECT_TRUE(has_line(out, "AP                   Nil"));
  // Where no loop is found the column is not touched, not even reset to missing.
  for (int i = 1; i <= work.nobs; ++i) EXPECT_EQ(ped_class::plocus_el(work, i, 1), 5.0);
  // Level 0 drops the Nil lines that level 1 printed above, which leaves just the two heading
  // lines.
  out = kvtest::capture([&] { loops::findloop(basics::missing, work, 0); });
  EXPECT_EQ(out, head + "\n" + rule + "\n");
}

TEST(Findloop, LongLoopWraps) {
  ped_class::Ped_data work;
  psfix::build(work, {{"LONG",
                        {{"GRANDPA_AAAA", "", "", 1},
                         {"GRANDMA_BBBB", "", "", 2},
                         {"WIFE1_CCCC", "", "", 2},
                         {"WIFE2_DDDD", "", "", 2},
                         {"SON1_EEEE", "GRANDPA_AAAA", "GRANDMA_BBBB", 1},
                         {"SON2_FFFF", "GRANDPA_AAAA", "GRANDMA_BBBB", 1},
                         {"COUSINX", "SON1_EEEE", "WIFE1_CCCC", 1},
                         {"COUSINY", "SON2_FFFF", "WIFE2_DDDD", 2},
                         {"CHILD", "COUSINX", "COUSINY", 1}}}});
  const auto l = psfix::lines(kvtest::capture([&] { loops::findloop(basics::missing, work, 0); }));
  const std::string ind(21, ' ');
  ASSERT_EQ(l.size(), 6u);
  // A step moves to the next line, together with its arrow, when it does not fit. Here the path
  // has 43 characters and the next step needs 31.
  EXPECT_EQ(l[2], "LONG                 COUSINY<-{SON2_FFFF x WIFE2_DDDD}-SON2_FFFF");
  EXPECT_EQ(l[3], ind + "<-{GRANDPA_AAAA x GRANDMA_BBBB}->SON1_EEEE");
  // The step {COUSINX x COUSINY} still fits, bringing this part to 54 characters. Adding
  // "-COUSINY" would make 62, so it wraps.
  EXPECT_EQ(l[4], ind + "-{SON1_EEEE x WIFE1_CCCC}->COUSINX-{COUSINX x COUSINY}");
  EXPECT_EQ(l[5], ind + "-COUSINY");
}

TEST(Findloop, SplitSibshipOfOneCoupleIsALoop) {
  // The couple's children are stored apart, so the couple has two matings.
  ped_class::Ped_data work;
  // B, a child of another couple, stands between A and C. F and M are therefore joined by two
  // matings, and going out by one and back by the other is a loop.
  psfix::build(work, {{"SP",
                        {{"F", "", "", 1},
                         {"M", "", "", 2},
                         {"G", "", "", 1},
                         {"H", "", "", 2},
                         {"A", "F", "M", 1},
                         {"B", "G", "H", 2},
                         {"C", "F", "M", 1}}}});
  const std::string out = kvtest::capture([&] { loops::findloop(basics::missing, work, 0); });
  const auto l = psfix::lines(out);
  ASSERT_EQ(l.size(), 3u) << out;
  EXPECT_NE(l[2].find("{F x M}"), std::string::npos);
  EXPECT_EQ(l[2].find("Nil"), std::string::npos);
}

}  // namespace
