// Inheritance check of haploid markers along paternal (Y) and maternal
// (mitochondrial) lines.
#include <gtest/gtest.h>

#include "common/pedbuilder.hpp"
#include "common/kvtest.hpp"

#include "checks/haploid_check.hpp"

namespace {

using namespace checks_fixture;
using kvtest::capture;

// The counter that testhap takes by reference is thrown away, so a test judges a run by the
// printed text returned here and by the flags the run leaves in the dataset.
std::string run_testhap(int mode, ped_class::Ped_data& w, Loci& l, int plevel) {
  std::int32_t unused = 0;
  return capture([&] { haploid_check::testhap(mode, l.nloci, l.loc, l.loctyp, l.locpos, w, unused, plevel); });
}

// A Y line: founder 1, his sons 4 and 5 and daughter 6, and 4's son 7.
std::vector<Pedigree> y_family() {
  // The change of allele sits between 1 and 4: 4 and 7 carry 6/6 while 1 and 5 carry 5/5, so
  // father-son, brother, grandfather and uncle pairs can disagree. At the second marker only 7 is
  // typed, which leaves no pair to compare there.
  return {{"P", {{"1", "0", "0", male, {{5, 5}, {}}}, {"2", "0", "0", female, {}}, {"3", "0", "0", female, {}},
                 {"4", "1", "2", male, {{6, 6}, {}}}, {"5", "1", "2", male, {{5, 5}, {}}},
                 {"6", "1", "2", female, {{5, 5}, {}}}, {"7", "4", "3", male, {{6, 6}, {1, 1}}}}}};
}

}  // namespace

TEST(Testhap, NoEligibleMarker) {
  auto w = dataset(y_family(), 2);
  // Adding 16 to the Y code 6 makes a locus ineligible, as does the autosomal code 1. The
  // mitochondrial code 5 is passed over too, because mode 1 follows Y lines.
  Loci l = loci({{"m1", 1}, {"yd", 6 + 16}});
  EXPECT_EQ(run_testhap(1, w, l, 0), "\nNo haploid markers.\n");
  Loci mito = loci({{"mt", 5}, {"m1", 1}});
  EXPECT_EQ(run_testhap(1, w, mito, 0), "\nNo haploid markers.\n");
}

TEST(Testhap, YLinesListDisagreeingPairsAndCountPerMarker) {
  auto w = dataset(y_family(), 2);
  Loci l = loci({{"ym", 6}, {"yz", 6}});
  const std::string out = run_testhap(1, w, l, 0);
  // The filler is fixed, so the columns line up for one-character names only.
  auto row = [](const std::string& d, const std::string& k, const std::string& rel, char a1, char a2) {
    return "P" + b(11) + " " + d + b(11) + " " + k + b(11) + " " + rel + " ym" + b(18) + b(3) + a1 + b(3) + a2 + "\n";
  };
  // The typed males 1, 4, 5 and 7 form six pairs; 1-5 and 4-7 agree and the other four are listed,
  // hence 4/6 = 0.6667. For yz nothing is compared, and the proportion is printed as 0.0000.
  const std::string expected =
      "\n"
      "There are    2 eligible haploid markers.\n"
      "\n"
      "NOTE:  P--6 is female and is typed at 1 Y-chromosome loci.\n"
      "\n"
      "Pedigree     Person1      Person2      Relation  Marker              All1 All2\n"
      "------------ ------------ ------------ --------  -------------       ---- ----\n" +
      row("1", "4", "Paternal ", '5', '6') + row("1", "7", b(9), '5', '6') + row("4", "5", "Fraternal", '6', '5') +
      row("5", "7", b(9), '5', '6') +
      "\n"
      "Locus         Incon   Compared  Prop    N Peds\n"
      "------------  ------  -------- ------  --------\n"
      "ym" + b(17) + "4" + b(9) + "6 0.6667" + b(9) + "1\n"
      "yz" + b(17) + "0" + b(9) + "0 0.0000" + b(9) + "0\n";
  EXPECT_EQ(out, expected);
  // Males typed at an eligible marker take part; the daughter does not.
  const std::vector<std::uint8_t> left_out = {0, 1, 1, 0, 0, 1, 0};
  // A flag of 1 means left out.
  for (std::int32_t i = 1; i <= 7; ++i)
    EXPECT_EQ(w.untyped[static_cast<std::size_t>(i)], left_out[static_cast<std::size_t>(i - 1)]) << i;
}

TEST(Testhap, QuietLevelGivesOneLinePerPair) {
  // Q's father and son differ at three markers, which must give one line with a count of 3. R's
  // two men differ just as much but share no line of descent.
  std::vector<Pedigree> p = {{"Q", {{"1", "0", "0", male, {{1, 1}, {1, 1}, {1, 1}}}, {"2", "0", "0", female, {}},
                                    {"3", "1", "2", male, {{2, 2}, {2, 2}, {2, 2}}}}},
                             {"R", {{"1", "0", "0", male, {{1, 1}, {1, 1}, {1, 1}}}, {"2", "0", "0", male, {{2, 2}, {2, 2}, {2, 2}}}}}};
  auto w = dataset(p, 3);
  Loci l = loci({{"y1", 6}, {"y2", 6}, {"y3", 6}});
  const std::string out = run_testhap(1, w, l, -1);
  // The match runs on into the Locus table, so a further pair line after this one would make it
  // fail.
  EXPECT_NE(out.find("\n\nY-haplotype inconsistencies (3) involving Q--1.\n\nLocus"), std::string::npos) << out;
  EXPECT_EQ(out.find("Pedigree     Person1"), std::string::npos);
  EXPECT_EQ(out.find("R--"), std::string::npos);  // two male founders are never compared
}

TEST(Testhap, MaternalLines) {
  // Founders: 1 the mother, 2 and 3 her husbands, 4 her son-in-law.
  std::vector<Pedigree> p = {{"M", {{"1", "0", "0", female, {{1, 1}}}, {"2", "0", "0", male, {}},
                                    {"3", "0", "0", male, {}}, {"4", "0", "0", male, {}},
                                    {"5", "2", "1", female, {{2, 2}}}, {"6", "3", "1", male, {{3, 3}}},
                                    {"7", "4", "5", female, {{9, 9}}}}}};
  // The typed members 1, 5, 6 and 7 carry four different genotypes, so the six possible pairs
  // disagree. Son 6 counts too, since a mother passes her mitochondria to sons as well; he and 5
  // have different fathers and are still listed as siblings.
  auto w = dataset(p, 1);
  Loci l = loci({{"mt", 5}, {"yy", 6}});
  const std::string out = run_testhap(2, w, l, 0);
  EXPECT_NE(out.find("There are    1 eligible"), std::string::npos);
  // Matching stops after the marker name, so the alleles in the row are not tested.
  auto has_row = [&](const std::string& d, const std::string& k, const std::string& rel) {
    return out.find("M" + b(11) + " " + d + b(11) + " " + k + b(11) + " " + rel + " mt ") != std::string::npos;
  };
  EXPECT_TRUE(has_row("1", "5", "Maternal ")) << out;
  EXPECT_TRUE(has_row("5", "6", "Sibling  "));
  EXPECT_TRUE(has_row("1", "7", b(9)));  // grandmother and granddaughter
  EXPECT_TRUE(has_row("5", "7", "Maternal "));
  EXPECT_NE(out.find("\nmt" + b(17) + "6" + b(9) + "6 1.0000" + b(9) + "1\n"), std::string::npos) << out;
}
