// Simulated pedigrees: their shape at the defaults and at fixed sibship
// sizes, the line layout with declared data fields, repeatability under
// one seed, and the affection letters.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "export/simulated_pedigrees.hpp"
#include "foundations/fileio.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/status.hpp"
#include "foundations/units.hpp"

namespace {

struct Line {
  int ped = 0, id = 0, father = 0, mother = 0;  // 0 for a founder
  char sex = ' ';
};

std::string simulated(const simulated_pedigrees::Simped_options& o, int seed) {
  rndseed::ix = seed;
  rndseed::iy = seed + 1;
  rndseed::iz = seed + 2;
  const int u = fileio::newlun();
  EXPECT_EQ(units::open(u, "sim.dat", units::Status::replace), 0);
  EXPECT_EQ(simulated_pedigrees::simdata(u, o), status::ok);
  EXPECT_EQ(units::close(u), 0);
  return kvtest::read_file("sim.dat");
}

std::vector<Line> parsed(const std::string& text) {
  std::vector<Line> out;
  for (const std::string& l : kvtest::lines_of(text)) {
    std::istringstream in(l);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    Line x;
    x.ped = std::stoi(w[0]);
    x.id = std::stoi(w[1]);
    if (w[2] != "x") {
      x.father = std::stoi(w[2]);
      x.mother = std::stoi(w[3]);
    }
    x.sex = w[4][0];
    out.push_back(x);
  }
  return out;
}

TEST(Simdata, DefaultsGiveAFounderASpouseAndOneOrTwoChildren) {
  const std::vector<Line> lines = parsed(simulated({}, 7));
  std::map<int, std::vector<Line>> peds;
  for (const Line& l : lines) peds[l.ped].push_back(l);
  ASSERT_EQ(peds.size(), 100u);
  std::map<std::size_t, int> sizes;
  for (const auto& [p, members] : peds) {
    ++sizes[members.size()];
    ASSERT_GE(members.size(), 3u);
    ASSERT_LE(members.size(), 4u);
    EXPECT_EQ(members[0].father, 0);
    EXPECT_EQ(members[1].father, 0);
    EXPECT_NE(members[0].sex, members[1].sex);  // the spouse has the other sex
    for (std::size_t k = 2; k < members.size(); ++k) {
      const Line& c = members[k];
      const int dad = members[0].sex == 'm' ? 1 : 2;
      EXPECT_EQ(c.father, dad);
      EXPECT_EQ(c.mother, 3 - dad);
      EXPECT_EQ(c.id, static_cast<int>(k) + 1);
    }
  }
  EXPECT_GT(sizes[3], 25);  // one or two children, about half each
  EXPECT_GT(sizes[4], 25);
}

TEST(Simdata, FixedSibshipsDeeperPedigreesAndOneGeneration) {
  simulated_pedigrees::Simped_options o;
  o.pedigrees = 10;
  o.depth = 2;
  o.min_sibship = 5;
  o.max_sibship = 2;  // the smallest above the largest: every sibship of the largest
  for (const Line& l : parsed(simulated(o, 3))) EXPECT_LE(l.id, 4);
  EXPECT_EQ(parsed(simulated(o, 3)).size(), 40u);
  o.depth = 3;
  o.min_sibship = 2;
  // Two children; each child founds a family of two more with a spouse:
  // 1 + 1 + 2 + 2 x (1 + 2) = 10 members.
  EXPECT_EQ(parsed(simulated(o, 3)).size(), 100u);
  o.depth = 1;
  EXPECT_EQ(parsed(simulated(o, 3)).size(), 10u);
}

TEST(Simdata, LineLayoutWithDataFieldsAndRepeatability) {
  simulated_pedigrees::Simped_options o;
  o.pedigrees = 3;
  o.fields = 2;
  const std::string a = simulated(o, 5);
  EXPECT_EQ(a, simulated(o, 5));
  EXPECT_NE(a, simulated(o, 6));
  const auto lines = kvtest::lines_of(a);
  const std::string founder = lines[0];
  EXPECT_EQ(founder.substr(0, 24), "           1           1");
  EXPECT_TRUE(founder.substr(24) == "  x x m x x" || founder.substr(24) == "  x x f x x") << founder;
  EXPECT_EQ(lines[2].substr(0, 48).find("           1           3"), 0u);
  EXPECT_EQ(lines[2].size(), 48u + 2 + 1 + 4);
  o.fields = 1;
  EXPECT_EQ(kvtest::lines_of(simulated(o, 5))[0].substr(24, 9).substr(0, 6), "  x x ");
  EXPECT_EQ(kvtest::lines_of(simulated(o, 5))[0].size(), 24u + 6 + 1 + 2);
}

// The mean pedigree size that bounds `sim ped` before it writes: worked by
// hand and met by the pedigrees drawn.
TEST(Simdata, ExpectedMembersAreThoseDrawnOnAverage) {
  struct Case {
    std::int32_t depth, low, high;
    double members;
  } cases[] = {
      {2, 0, 2, 3.5},   // 1 + a spouse + 1.5 children (the founder has at least one)
      {2, 1, 3, 4.0},   // 1 + 1 + 2
      {3, 0, 2, 6.0},   // 3.5, then 1.5 children with a family 2 times in 3, 1 child on average each
      {3, 2, 2, 10.0},  // 1 + 1 + 2 + 2 x (1 + 2)
      {1, 0, 5, 1.0},   // the founder alone
      {7, 5, 2, 127.0 + 63.0},  // sibships of 2 over 7 generations: 127 by descent, 63 spouses
  };
  for (const Case& c : cases) {
    simulated_pedigrees::Simped_options o;
    o.pedigrees = 1000;
    o.depth = c.depth;
    o.min_sibship = c.low;
    o.max_sibship = c.high;
    EXPECT_DOUBLE_EQ(simulated_pedigrees::expected_members(o), c.members) << c.depth << " " << c.low;
    const double drawn = static_cast<double>(parsed(simulated(o, 11)).size()) / o.pedigrees;
    EXPECT_NEAR(drawn, c.members, 0.05 * c.members) << c.depth << " " << c.low;
  }
  // Sizes whose pedigrees reach the capacity are counted at the capacity.
  simulated_pedigrees::Simped_options o;
  o.depth = 40;
  o.min_sibship = 3;
  o.max_sibship = 3;
  EXPECT_EQ(simulated_pedigrees::expected_members(o), simulated_pedigrees::max_members);
}

TEST(Wraff, LettersOfBothSchemes) {
  EXPECT_EQ(simulated_pedigrees::wraff(1.0, 1), 'n');
  EXPECT_EQ(simulated_pedigrees::wraff(2.0, 1), 'y');
  EXPECT_EQ(simulated_pedigrees::wraff(1.5, 1), 'x');
  EXPECT_EQ(simulated_pedigrees::wraff(2.0, 2), 'A');
  EXPECT_EQ(simulated_pedigrees::wraff(1.0, 2), 'U');
  EXPECT_EQ(simulated_pedigrees::wraff(-9999.0, 2), '?');
}

}  // namespace
