// Relatives and shortest chains (`rel <ped> <id> [kin|<locus>]`).
#include <gtest/gtest.h>

#include "dataset/locus_data.hpp"
#include "common/pedbuilder.hpp"
#include "pedigree/relatives.hpp"
#include "foundations/basics.hpp"

namespace {

using psfix::has_line;
using psfix::P;

// Both names are padded with blanks to 25 characters before the call. A plevel of -1 gives the
// table of classes alone, while 0 adds the chains for small pedigrees.
std::string report(const ped_class::Ped_data& work, const std::string& ped, const std::string& id, int pos = basics::missing,
                   int kind = basics::missing, int plevel = 0) {
  return kvtest::capture([&] { relatives::relations(text::pad(ped, 25), text::pad(id, 25), work, pos, kind, plevel); });
}

TEST(Relations, FounderIndex) {
  ped_class::Ped_data work;
  psfix::build(work, {psfix::nuclear4()});
  // Descendants counts the two children but names neither, because they already stand under
  // Offspring. In the chains, square brackets mark males and round ones females. M is reached
  // through C1, since mates are linked only by way of a child.
  const auto l = psfix::lines(report(work, "F1", "F"));
  const std::vector<std::string> want = {"Class         N   IDs",
                                         "",
                                         "Index           F1-F",
                                         "Siblings      0",
                                         "Offspring     2 F1-C1 F1-C2",
                                         "Descendants   2",
                                         "Mates         1 F1-M",
                                         "",
                                         "[F]->[C1]<-(M)",
                                         "[F]->[C1]",
                                         "[F]->(C2)"};
  EXPECT_EQ(l, want);
}

TEST(Relations, ParentsSibsAndDescendants) {
  ped_class::Ped_data work;
  // Seen from I, B shares both parents and H the father alone. K is his child and G his
  // grandchild, so Descendants counts two but names only G.
  psfix::build(work, {{"F2",
                        {{"F", "", "", 1},
                         {"M", "", "", 2},
                         {"M2", "", "", 2},
                         {"S", "", "", 2},
                         {"I", "F", "M", 1},
                         {"B", "F", "M", 2},
                         {"H", "F", "M2", 1},
                         {"K", "I", "S", 1},
                         {"G", "K", "S", 2}}}});
  const std::string out = report(work, "F2", "I", basics::missing, basics::missing, -1);
  const std::vector<std::string> want = {"Class         N   IDs",
                                         "",
                                         "Index           F2-I",
                                         "Parents         F2-F F2-M",
                                         "Siblings      1 F2-B",
                                         "Pat halfsibs  1 F2-H",
                                         "Offspring     1 F2-K",
                                         "Descendants   2 F2-G",
                                         "Mates         1 F2-S"};
  // Comparing the whole output also proves that level -1 prints no chains after the table.
  EXPECT_EQ(psfix::lines(out), want);
}

TEST(Relations, MaternalHalfSibOnly) {
  ped_class::Ped_data work;
  // A and B have different fathers and share M, so B must not count as a full sib. The Siblings
  // line is printed even at zero, whereas a half-sib line appears only when there is someone to
  // put on it.
  psfix::build(work, {{"F3", {{"F1", "", "", 1}, {"F2", "", "", 1}, {"M", "", "", 2}, {"A", "F1", "M", 1}, {"B", "F2", "M", 2}}}});
  const std::string out = report(work, "F3", "A", basics::missing, basics::missing, -1);
  EXPECT_TRUE(has_line(out, "Mat halfsibs  1 F3-B")) << out;
  EXPECT_EQ(out.find("Pat halfsibs"), std::string::npos);
  EXPECT_TRUE(has_line(out, "Siblings      0"));
}

TEST(Relations, ChildByOwnChildIsFurtherDescendant) {
  ped_class::Ped_data work;
  // Z is a child of F and of F's own daughter D, so Z is both offspring and grandchild.
  psfix::build(work, {{"IN", {{"F", "", "", 1}, {"M", "", "", 2}, {"D", "F", "M", 2}, {"Z", "F", "D", 1}}}});
  const std::string out = report(work, "IN", "F", basics::missing, basics::missing, -1);
  // The count of 2 includes Z, but the name is held back for the Descendants line, so count and
  // listed names differ here. D appears a second time as a mate.
  EXPECT_TRUE(has_line(out, "Offspring     2 IN-D")) << out;
  EXPECT_TRUE(has_line(out, "Descendants   2 IN-Z"));
  EXPECT_TRUE(has_line(out, "Mates         2 IN-M IN-D"));
}

TEST(Relations, PatternsAndValues) {
  ped_class::Ped_data work;
  // B1 also has a C1, so only the pattern on the pedigree name can keep it out of the report.
  psfix::build(work, {psfix::nuclear4("A1"), psfix::nuclear4("A2"), psfix::nuclear4("B1")});
  psfix::set_value(work, "A1", "C1", 2, 2.0);
  psfix::set_value(work, "A1", "C2", 2, 3.0);
  psfix::set_value(work, "A1", "F", 2, 1.0);
  const std::string out = report(work, "A*", "C1", 2, 10, -1);
  std::size_t n = 0;
  // The comparison adds one for a matching line. The heading is repeated for A1 and A2, hence the
  // 2 expected below.
  for (const auto& l : psfix::lines(out)) n += l == "Class         N   IDs";
  EXPECT_EQ(n, 2u);
  EXPECT_TRUE(has_line(out, "Index           A1-C1 (A)")) << out;
  // With kind 10 a value of 2 prints as A and 1 as U. M was given no value and shows x.
  EXPECT_TRUE(has_line(out, "Parents         A1-F (U) A1-M (x)"));
  EXPECT_TRUE(has_line(out, "Siblings      1 A1-C2 (?)"));  // an affection value of 3
  // A pattern that matches no pedigree yields no output at all, not even a heading.
  EXPECT_EQ(report(work, "Z*", "*"), "");
}

TEST(Appval, ValueKinds) {
  ped_class::Ped_data work;
  psfix::build(work, {psfix::nuclear4()});
  // Trait values and alleles are kept in separate tables, so position 1 can hold 3.14159 in one
  // and allele 1 in the other. The kind passed to appval decides which is read.
  ped_class::plocus_el(work, 1, 1) = 3.14159;
  ped_class::glocus_el(work, 1, 1) = 1;
  ped_class::glocus_el(work, 1, 2) = 2;
  ped_class::glocus_el(work, 2, 1) = -1;  // filled in only
  ped_class::glocus_el(work, 2, 2) = -2;
  // The estimate is missing unless given, as it matters only for the kinship kind.
  auto val = [&](int i, int pos, int kind, double est = basics::missing_real) {
    return kvtest::capture([&] { relatives::appval(i, pos, kind, est, work); });
  };
  EXPECT_EQ(val(1, 1, 9), " (3.142)");
  EXPECT_EQ(val(2, 1, 9), " (x)");
  EXPECT_EQ(val(1, 1, 11), " (3.142)");
  EXPECT_EQ(val(1, 1, 1), " (1/2)");
  // Negative alleles are treated as unobserved and print as x, although a number is stored.
  EXPECT_EQ(val(2, 1, 1), " (x/x)");
  // Kind 4 prints a single allele, so the second one, 2, is left out.
  EXPECT_EQ(val(1, 1, 4), " (1)");
  // The kinship kind takes its value from the estimate and needs no position. Other kinds print
  // nothing when the position is missing, as the call with kind 9 shows.
  EXPECT_EQ(val(1, basics::missing, relatives::relkind_kinship, 0.5), " (0.50)");
  EXPECT_EQ(val(1, basics::missing, relatives::relkind_kinship), " (x)");
  EXPECT_EQ(val(1, basics::missing, 9), "");
  EXPECT_EQ(val(1, 1, 12), "");       // automatic variable
  EXPECT_EQ(val(1, 1, 9 + 16), "");   // dropped trait
}

TEST(Pairlink, UnconnectedMembersAndChainThreshold) {
  P two{"U",
        {{"F", "", "", 1},
         {"M", "", "", 2},
         {"A", "", "", 1},
         {"B", "", "", 2},
         {"C", "F", "M", 2},
         {"D", "A", "B", 1}}};
  ped_class::Ped_data work;
  psfix::build(work, {two});
  const std::string out = report(work, "U", "C");
  EXPECT_TRUE(has_line(out, "(C)<-[F]")) << out;
  EXPECT_TRUE(has_line(out, "(C)<-(M)"));
  // A, B and D form a second family with no link to C. They are listed together by name, since no
  // chain can be drawn to them.
  EXPECT_TRUE(has_line(out, "U--C is unconnected to:"));
  EXPECT_TRUE(has_line(out, " A B D"));

  // Twelve members: no chains at verbosity 0, chains at 1.
  P big{"BIG", {{"F", "", "", 1}, {"M", "", "", 2}}};
  // Two parents and ten children make twelve members, enough to suppress the chains at level 0,
  // where the six members above still had them.
  for (int i = 1; i <= 10; ++i) big.members.push_back({"K" + std::to_string(i), "F", "M", 1});
  psfix::build(work, {big});
  EXPECT_EQ(report(work, "BIG", "F", basics::missing, basics::missing, 0).find("[F]->"), std::string::npos);
  EXPECT_NE(report(work, "BIG", "F", basics::missing, basics::missing, 1).find("[F]->[K1]"), std::string::npos);
}

TEST(Pairlink, ShortestChainThroughFirstFinalised) {
  ped_class::Ped_data work;
  psfix::build(work, {psfix::cousins()});
  // The route over G2 is just as short as the one over G1. The expected text fixes which of the
  // two is printed.
  const std::string out = kvtest::capture([&] { relatives::pairlink(1, psfix::who(work, "F1", "X"), work, 0); });
  // X to Y: up to the father, the grandfather, down the uncle, to Y.
  EXPECT_TRUE(has_line(out, "[X]<-[S1]<-[G1]->[S2]->(Y)")) << out;
  EXPECT_TRUE(has_line(out, "[X]<-(W1)"));
  EXPECT_EQ(relatives::conlen(psfix::who(work, "F1", "X"), psfix::who(work, "F1", "S1"), 1, work), 1);
  EXPECT_EQ(relatives::conlen(psfix::who(work, "F1", "S1"), psfix::who(work, "F1", "X"), 1, work), 1);
  // conlen measures only the direct step between parent and child, which is 1 in either direction.
  // A pair without one gets maxact + 1, more than any chain within a pedigree of maxact members
  // could need.
  EXPECT_EQ(relatives::conlen(psfix::who(work, "F1", "X"), psfix::who(work, "F1", "Y"), 1, work), work.maxact + 1);
}

TEST(Relations, EmpiricalKinship) {
  ped_class::Ped_data work;
  P p = psfix::nuclear4();
  p.members.push_back({"U", "F", "M", 2});  // untyped sib
  // Six allele columns are needed, two for each of the three markers.
  psfix::build(work, {p}, 1, 6);
  // The markers start at columns 1, 3 and 5. They are not passed to the report, so they have to be
  // set up before it is called.
  psfix::loci({{"m1", 1, 1}, {"m2", 1, 3}, {"m3", 1, 5}});
  // Genotypes of F, M, C1, C2 at three markers.
  const int g[4][6] = {{1, 2, 1, 3, 2, 2}, {3, 4, 2, 4, 1, 3}, {1, 3, 1, 2, 2, 3}, {2, 4, 3, 4, 1, 2}};
  // Rows of g follow the order of the members: F, M, C1, C2. The loop stops at four, which leaves
  // U, the fifth, without genotypes and so with an x in the report.
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 6; ++c) ped_class::glocus_el(work, i + 1, c + 1) = static_cast<std::int16_t>(g[i][c]);
  const std::string out = report(work, "F1", "C1", basics::missing, relatives::relkind_kinship, -1);
  // The value shown for the index person is the one with himself, which is 1.
  EXPECT_TRUE(has_line(out, "Index           F1-C1 (1.00)")) << out;
  EXPECT_NE(out.find("F1-U (x)"), std::string::npos);
}

}  // namespace
