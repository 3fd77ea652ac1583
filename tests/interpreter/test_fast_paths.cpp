// The locus filters (`dro|kee|und whe hwe|mis|num`), `swa` and `pac loc`
// take shortcuts through the one-byte SNP store held in memory; the same
// commands on the same dataset held another way (allele columns, the
// one-byte store kept in a file, the packed store) take the general road.
// Each case runs the whole program once per store and asks for the same
// printed results, the same loci kept and the same genotypes afterwards,
// and a few rows check answers known by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "foundations/basics.hpp"
#include "program_runner.hpp"

namespace {

namespace fs = std::filesystem;
using basics::ix;

// Five pedigrees, thirteen members (F3 one member, F5 two founders), a
// trait and nine markers: s1 numeric, s2 letters, s3 a number and a letter,
// s4 three alleles, s5 one allele, s6 nobody typed, s7 two half-typed
// members (the reader leaves them untyped: 10 typed), s8 X-linked, s9
// numeric.
const char* const families =
    "F1 1 x x m 1.5 1/2 A/G 2/C 1/3 1/1 x/x 1/x 1/1 1/2\n"
    "F1 2 x x f 2.0 1/1 A/A 2/2 2/3 1/1 x/x 2/2 1/2 2/2\n"
    "F1 3 1 2 f 0.5 1/2 A/G C/2 1/2 1/1 x/x 1/2 1/1 1/2\n"
    "F1 4 1 2 m x   1/1 G/A 2/2 3/2 1/1 x/x x/2 1/1 1/2\n"
    "F2 1 x x m 3.0 2/2 G/G C/C 3/3 1/1 x/x 1/1 2/2 1/1\n"
    "F2 2 x x f 1.0 1/2 A/G 2/C 1/1 x/x x/x 1/2 1/1 2/2\n"
    "F2 3 1 2 m 2.5 2/2 G/G C/C 1/3 1/1 x/x 1/1 1/1 1/2\n"
    "F3 1 x x f x   x/x A/A 2/2 2/2 1/1 x/x 2/2 2/2 1/1\n"
    "F4 1 x x m 0.0 1/1 A/A 2/2 1/2 1/1 x/x 1/2 2/2 2/2\n"
    "F4 2 x x f 4.0 1/2 A/G 2/C 1/3 1/1 x/x 2/2 1/2 1/2\n"
    "F4 3 1 2 f 1.5 1/1 A/A 2/2 1/1 1/1 x/x 1/2 1/2 1/2\n"
    "F5 1 x x m 2.0 2/2 G/G C/C 2/3 1/1 x/x x/x 1/1 2/2\n"
    "F5 2 x x f 3.5 1/2 A/G 2/C 3/3 x/x x/x 1/1 2/2 1/2\n";

// How a store is asked for: a line before the declarations, and the type
// words of the autosomal and X-linked markers.
struct Store {
  const char* name;
  const char* before;
  const char* autosomal;
  const char* xlinked;
};
const Store onebyte{"one-byte store in memory", "", "snp", "xsnp"};
const Store general[] = {
    {"allele columns", "", "m", "x"},
    {"one-byte store in a file", "set vir 1\n", "snp", "xsnp"},
};

// The dataset read, then two half-typed genotypes made by hand at markers
// that the shortcuts take (the store keeps them; the counts pass them by).
std::string dataset(const Store& s, bool half_typed = true) {
  std::string script = std::string(s.before) + "set che off\nset loc q q\n";
  for (int m = 1; m <= 9; ++m)
    script += "set loc s" + std::to_string(m) + " " + (m == 8 ? s.xlinked : s.autosomal) + "\n";
  return script + "rea ped fam.txt\nrun\n" + (half_typed ? "edi F4 1 s1 x 1\nedi F5 1 s9 x 2\n" : "");
}

// A locus-table row loses the store letter after its type ("ms" and "m "
// name the same marker in two stores) and its notes (a fileset writes its
// map and alleles there).
std::string without_store_letters(const std::string& out) {
  static const std::regex snp("^(\\S+ {2,}[a-z])s( {2,}[0-9]+( .*)?)$");
  static const std::regex notes("^(\\S+ {2,}[a-z] {2,}[0-9]+) .*$");
  std::string r;
  for (const std::string& l : kvtest::lines_of(out))
    r += std::regex_replace(std::regex_replace(l, snp, "$1 $2"), notes, "$1") + "\n";
  return r;
}

class FastPaths : public testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    dir_ = home_ / (std::string("fast_paths_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    kvtest::write_file("fam.txt", families);
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  // What the program prints for body after the dataset setup (from a
  // marker line on), the store letters taken out.
  static std::string session(const std::string& setup, const std::string& body) {
    kvtest::write_file("case.in", setup + "ech ==from here==\n" + body);
    const kvtest::Run r = kvtest::run_program({"case.in"}, "", fs::current_path().string());
    EXPECT_EQ(r.status, 0);
    const std::size_t at = r.out.find("==from here==");
    EXPECT_NE(at, std::string::npos) << r.out;
    if (at == std::string::npos) return r.out;
    // Up to the end of the script (the time taken is not compared).
    const std::size_t end = r.out.find("\n\nClosing include file \"case.in\"", at);
    return without_store_letters(r.out.substr(at, end - at));
  }

  // body run on the one-byte store in memory and on every general store:
  // the same output.  Returns the one-byte store's.
  static std::string same_in_every_store(const std::string& body) {
    const std::string fast = session(dataset(onebyte), body);
    for (const Store& s : general) EXPECT_EQ(session(dataset(s), body), fast) << s.name << "\n" << body;
    return fast;
  }

  fs::path home_, dir_;
};

bool has_line(const std::string& out, const std::string& line) {
  for (const std::string& l : kvtest::lines_of(out))
    if (l == line) return true;
  return false;
}

// A PLINK fileset t.bed/.bim/.fam (markers p1, p2, ...): genotypes per
// marker, member by member, as the fileset's two-bit codes: 0 A1/A1,
// 1 missing, 2 A1/A2, 3 A2/A2.
void write_fileset(const std::vector<std::vector<int>>& snps, const std::vector<std::string>& fam) {
  std::string bim, bed = "\x6c\x1b\x01";
  for (std::size_t m = 0; m < snps.size(); ++m) {
    bim += "1 p" + std::to_string(m + 1) + " 0 " + std::to_string(100 * (m + 1)) + " 1 2\n";
    std::string bytes((snps[m].size() + 3) / 4, '\0');
    for (std::size_t j = 0; j < snps[m].size(); ++j)
      bytes[j / 4] = static_cast<char>(bytes[j / 4] | (snps[m][j] << (2 * (j % 4))));
    bed += bytes;
  }
  std::string f;
  for (const std::string& l : fam) f += l + "\n";
  kvtest::write_file("t.bim", bim);
  kvtest::write_file("t.bed", bed);
  kvtest::write_file("t.fam", f);
}

// The genotypes of every member afterwards: all pedigrees active again,
// filled-in genotypes shown as missing.
const std::string listing = "uns\nhea 13\n";

TEST_F(FastPaths, HweFiltersDecideAsTheTestDoes) {
  // Each body judges every marker; at verbosity 1 each selected marker's P
  // is printed, so that a P that differed would show even where the
  // decision does not.  Inactive pedigrees, and the last marker judged
  // being one of the shortcut's own, change the members counted.
  const char* const bodies[] = {
      "set ite 0\nset out 1\ndro whe hwe < 0.99\nund whe hwe < 0.5\nkee whe hwe > 0.3\nlis\n",
      "set ite 0\nsel ped not F2\nset out 1\ndro whe hwe < 0.99\nlis\n",
      "set ite 0\nsel ped not F1 F4\nset out 1\ndro whe hwe <= 1\nlis\n",
      "set ite 0\nsel ped not F3 F5\nset out 1\ndro whe hwe < 0.99\nlis\n",
      "set ite 0\ndro s9 s8\nset out 1\ndro whe hwe < 0.99\nlis\n",
      "set ite 0\ndro s1 s2 s3\nset out 1\nund whe hwe > 0.1\nlis\n",
      // Verbosity 0 judges by the exact P where there is one: the
      // thresholds walk across the markers' P-values.
      "set ite 0\ndro whe hwe < 0.2\nund\ndro whe hwe < 0.3\nund\ndro whe hwe < 0.4\nund\n"
      "dro whe hwe < 0.5\nund\ndro whe hwe < 0.6\nund\ndro whe hwe < 0.8\nlis\n",
      "set ite 0\nsel ped not F2 F5\ndro whe hwe < 0.3\nund\ndro whe hwe < 0.5\nund\n"
      "dro whe hwe < 0.7\nund\nkee whe hwe >= 0.9\nlis\n",
      "set ite 0\nset out -1\ndro whe hwe < 0.5\nset out 0\nlis\n",
      // Without a threshold: the Sidak level for the active markers.
      "set ite 0\nset out 1\ndro whe hwe\nund\nkee whe hwe\nlis\n",
  };
  for (const char* body : bodies) same_in_every_store(body);
}

TEST_F(FastPaths, HweFilterAtItsThreshold) {
  // s5 has one allele: chi-square 0 and P exactly 1, so `< 1` keeps it and
  // `<= 1` drops it; s6 (nobody typed) has no P below 1 either.
  const std::string out = same_in_every_store(
      "set ite 0\nset out 1\ndro whe hwe < 1\nund\ndro whe hwe <= 1\n");
  const std::string below = out.substr(0, out.find("-> und"));
  const std::string at = out.substr(out.find("-> und"));
  EXPECT_FALSE(has_line(below, "Selected s5 HWE P=1.0000")) << out;
  EXPECT_TRUE(has_line(at, "Selected s5 HWE P=1.0000")) << out;
}

TEST_F(FastPaths, UndroppedMarkerJudgedAsItWillBe) {
  // A dropped X-linked marker is judged by the X-linked test, as it is
  // once undropped: `und whe hwe` prints the P that `kee whe hwe` prints
  // for the active marker (judged as autosomal it would get another).
  const std::string active = same_in_every_store("set ite 0\nset out 1\nkee whe hwe > 0\n");
  const std::string dropped = same_in_every_store("set ite 0\ndro s8\nset out 1\nund whe hwe > 0\nlis\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(active, m, std::regex("Selected s8 HWE P=[0-9.]+"))) << active;
  EXPECT_TRUE(has_line(dropped, m.str())) << dropped;
  EXPECT_TRUE(std::regex_search(dropped, std::regex("\ns8 +x +[0-9]+ *\n"))) << dropped;
}

TEST_F(FastPaths, MissingCountsOverTheRunsOfActiveMembers) {
  const char* const bodies[] = {
      "set out 1\ndro whe mis >= 0\nund\nkee whe num > 9\nlis\n",
      "sel ped not F2\nset out 1\ndro whe mis >= 0\nlis\n",
      "sel ped not F1 F4\nset out 1\ndro whe mis >= 0\nlis\n",
      "sel ped not F1 F2 F3 F4\nset out 1\nkee whe num >= 0\nlis\n",
      "sel ped not F3 F5\nset out 1\ndro whe mis > 0.5\nund whe mis < 2\nlis\n",
      "dro whe mis 1\nlis\nund\ndro whe mis > 1\nlis\n",
      // The summaries count the same way.
      "sho mis\nsho loc\nsel ped not F2 F4\nsho mis\nsho loc\n",
  };
  for (const char* body : bodies) same_in_every_store(body);
}

TEST_F(FastPaths, MissingCountAtItsThreshold) {
  // Missing among the 13 members: s1 2 (F3-1 untyped; F4-1's half-typed
  // genotype is no genotype), s5 2, s6 13, s7 3, s9 1 (F5-1, half-typed);
  // the others none.  Without F2 (3 members) and F5 (2): s1 2, s5 0, s6 8,
  // s7 2, s9 0.
  struct Row {
    const char* body;
    std::vector<const char*> dropped, kept;
  } rows[] = {
      {"set out 1\ndro whe mis >= 3\n", {"s6", "s7"}, {"s1", "s5", "s9"}},
      {"set out 1\ndro whe mis > 3\n", {"s6"}, {"s7"}},
      {"set out 1\ndro whe mis >= 1\n", {"s1", "s5", "s6", "s7", "s9"}, {"s2", "s3", "s4", "s8"}},
      {"set out 1\ndro whe mis >= 2\n", {"s1", "s5", "s6", "s7"}, {"s9"}},
      {"sel ped not F2 F5\nset out 1\ndro whe mis >= 2\n", {"s1", "s6", "s7"}, {"s5", "s9"}},
      {"sel ped not F2 F5\nset out 1\ndro whe mis >= 1\n", {"s1", "s6", "s7"}, {"s5", "s9"}},
  };
  for (const Row& r : rows) {
    const std::string out = same_in_every_store(std::string(r.body) + "lis\n");
    for (const char* name : r.dropped)
      EXPECT_TRUE(std::regex_search(out, std::regex(std::string("\n") + name + " +d +[0-9]+ *\n")))
          << r.body << name << "\n" << out;
    for (const char* name : r.kept)
      EXPECT_TRUE(std::regex_search(out, std::regex(std::string("\n") + name + " +[mx] +[0-9]+ *\n")))
          << r.body << name << "\n" << out;
  }
}

TEST_F(FastPaths, SwapsLeaveTheSameGenotypes) {
  const char* const bodies[] = {
      "swa s1 s2 s3 s9\n",
      "swa s4\nswa s5\nswa s6\nswa s7\nswa s8\n",
      "sel ped not F2\nswa s1 s2 s3 s9\n",
      "sel ped not F1 F4\nswa s1 s2 s3 s9\n",
      "sel ped not F2 F3 F4 F5\nswa s2 s3\n",
      // Without a simulation: a simulated P of each session's own draws
      // could fall on either side of the threshold.
      "swa s2\nset ite 0\ndro whe hwe < 0.6\nswa s2\n",
  };
  for (const char* body : bodies) same_in_every_store(std::string(body) + listing);
}

TEST_F(FastPaths, TwoSwapsGiveTheGenotypesBack) {
  // Filled-in genotypes shown too, so each store by itself in one run:
  // every run draws its own.
  const std::string shown = "ech ==listing==\n" + listing;
  for (const Store& s : {onebyte, general[0], general[1]}) {
    const std::string swap = "swa s1 s2 s3 s8 s9\n";
    const std::string out = session(dataset(s), "set imp 2\n" + shown + swap + shown + swap + shown);
    const auto table = [&](int n) {
      std::size_t at = 0;
      for (int k = 0; k < n; ++k) at = out.find("==listing==", at + 1);
      const std::size_t from = out.find("!  i f m s", at);
      std::string t = out.substr(from, out.find("\n\n", from) - from);
      while (!t.empty() && t.back() == '\n') t.pop_back();
      return t;
    };
    EXPECT_NE(table(2), table(1)) << s.name << "\n" << out;
    EXPECT_EQ(table(3), table(1)) << s.name << "\n" << out;
  }
}

TEST_F(FastPaths, SwapsOfFilledInGenotypes) {
  // From the same seeds the stores in memory fill in the same genotypes
  // (a file store draws its file's name first), and `swa` exchanges the
  // filled-in homozygotes too, keeping them filled in.  Without the
  // half-typed genotypes, which the listing of filled-in genotypes shows
  // one way for allele columns and another for the one-byte store.
  const Store stores[] = {onebyte, general[0]};
  const char* const bodies[] = {
      "swa s1 s2 s3 s8 s9\n",
      "sel ped not F2\nswa s1 s2 s3 s9\n",
      "sel ped not F1 F3 F5\nswa s1 s3 s9\n",
  };
  for (const char* body : bodies) {
    std::string fast;
    for (const Store& s : stores) {
      const std::string out =
          session("set see 11 22 33\n" + dataset(s, false), std::string("set imp 2\n") + body + listing);
      if (fast.empty()) fast = out;
      EXPECT_EQ(out, fast) << s.name << "\n" << body;
    }
  }
}

TEST_F(FastPaths, SwapOfOneMarkerByHand) {
  // `swa s2` with F2 inactive: the active members' homozygotes exchanged,
  // their heterozygotes as they were, F2's genotypes untouched.
  const std::string out = same_in_every_store("sel ped not F2\nswa s2\n" + listing);
  EXPECT_TRUE(has_line(out, "Swapped alleles A and G at \"s2\" for 10 of a possible 13 individuals."))
      << out;
  const char* const expected[] = {
      "F1 1 x x  m    1.5000   1/2     A/G ", "F1 2 x x  f         2   1/1     G/G ",
      "F1 3 1 2  f    0.5000   1/2     A/G ", "F1 4 1 2  m     x       1/1     A/G ",
      "F2 1 x x  m         3   2/2     G/G ", "F2 3 1 2  m    2.5000   2/2     G/G ",
      "F3 1 x x  f     x       x/x     G/G ", "F4 1 x x  m         0   x/x     G/G ",
      "F4 3 1 2  f    1.5000   1/1     G/G ", "F2 2 x x  f         1   1/2     A/G ",
      "F5 1 x x  m         2   2/2     A/A ", "F5 2 x x  f    3.5000   1/2     A/G ",
  };
  for (const char* line : expected) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(FastPaths, PackingAfterDropsKeepsTheSameGenotypes) {
  const char* const bodies[] = {
      "dro s2 s3 s6\npac loc\n",
      "dro s1\npac loc\n",
      "dro s9\npac loc\n",
      "dro s2 s4 s5 s8\npac loc\n",
      "dro s1 s3 s5 s7 s9\npac loc\n",
      "dro whe mis >= 1\npac loc\nset out 1\nset ite 0\ndro whe hwe < 0.99\nund\nset out 0\nswa s2\n",
      // Every locus named, so that the order leaves none dropped: the kept
      // columns then move in several directions.
      "ord s9 s5 s1 s2 q s3 s4 s6 s7 s8\ndro s5 s2\npac loc\n",
      "ord s9 s8 s7 s6 s5 s4 s3 s2 s1 q\ndro s8 s5\npac loc\n",
      "sel ped not F2\ndro s4\npac loc\nswa s3\n",
  };
  for (const char* body : bodies) same_in_every_store(std::string(body) + "lis\n" + listing);
}

TEST_F(FastPaths, PackingClearsTheFreedColumns) {
  // A fileset joined after the pack writes its new marker into a column
  // that a moved marker left, for two members only: everyone else must be
  // untyped there, not show the moved marker's old genotypes.
  write_fileset({{2, 3}}, {"F1 1 0 0 1 1", "F2 2 0 0 2 1"});
  std::string fast;
  for (const Store& s : {onebyte, general[0], general[1]}) {
    const std::string out = session(dataset(s), "dro s1 s2\npac loc\nmer bed t joi\n" + listing);
    const std::string table = out.substr(out.find("!  i f m s"));
    if (fast.empty()) fast = table;
    EXPECT_EQ(table, fast) << s.name;
  }
  EXPECT_TRUE(has_line(fast, "!    t t x     q       s3      s4      s5      s6      s7      s8      s9      p1   "))
      << fast;
  for (const std::string& l : kvtest::lines_of(fast)) {
    if (l.rfind("F", 0) != 0) continue;
    const char* const want = l.rfind("F1 1 ", 0) == 0 ? "1/2" : l.rfind("F2 2 ", 0) == 0 ? "2/2" : "x/x";
    EXPECT_EQ(l.substr(l.size() - 5, 3), want) << l;
  }
}

// ---------------------------------------------------------------------------
// The packed store: a PLINK fileset of two-allele markers, read once into
// the one-byte store (`rea pli t`) and once packed (`rea pli t com`).
// ---------------------------------------------------------------------------

TEST_F(FastPaths, PackedStoreAgreesWithTheOneByteStore) {
  // Ten members in four pedigrees (founders only, so that no pedigree
  // check stands between the stores); markers with the genotype counts that
  // the filters tell apart: in HWE, far from it, one-allele, all missing,
  // five missing.
  const std::vector<std::string> fam = {"A 1 0 0 1 1", "A 2 0 0 2 1", "A 3 0 0 2 2", "B 1 0 0 1 1",
                                        "B 2 0 0 2 2", "C 1 0 0 1 1", "D 1 0 0 2 1", "D 2 0 0 1 2",
                                        "D 3 0 0 2 1", "D 4 0 0 1 1"};
  write_fileset({{0, 2, 2, 3, 0, 2, 2, 0, 3, 2},
                 {0, 0, 0, 0, 0, 3, 3, 3, 3, 3},
                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                 {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                 {1, 2, 1, 3, 1, 0, 1, 2, 1, 0},
                 {3, 3, 2, 2, 0, 2, 0, 3, 2, 1}},
                fam);
  const char* const bodies[] = {
      "set ite 0\nset out 1\ndro whe hwe < 0.99\nund\nkee whe hwe > 0.05\nund\ndro whe mis >= 0\nlis\n",
      "sel ped not B\nset ite 0\nset out 1\ndro whe hwe < 0.99\nund\ndro whe mis >= 0\nlis\n",
      "sel ped not A D\nset ite 0\nset out 1\ndro whe hwe <= 1\nund\nkee whe num >= 0\nlis\n",
      "set ite 0\ndro whe hwe < 0.01\nund\ndro whe hwe < 0.5\nlis\n",
      "swa p1 p2 p5 p6\nhea 10\n",
      "sel ped not B C\nswa p1 p6\nuns\nhea 10\n",
  };
  for (const char* body : bodies) {
    const std::string onebytes = session("rea pli t\n", body);
    EXPECT_EQ(session("rea pli t com\n", body), onebytes) << body;
  }
  // `pac loc` keeps the packed SNPs where they are (dropped, not deleted):
  // what the commands after it print is compared, from the text given on.
  const struct {
    const char* body;
    const char* from;
  } packs[] = {
      {"dro p2 p4\npac loc\nhea 10\n", "!  i f m s"},
      {"dro p1 p3 p5\npac loc\nswa p6\nset ite 0\nset out 1\ndro whe hwe < 0.99\nset out 0\nhea 10\n",
       "Swapped alleles"},
  };
  for (const auto& c : packs) {
    const std::string onebytes = session("rea pli t\n", c.body), packed = session("rea pli t com\n", c.body);
    ASSERT_NE(onebytes.find(c.from), std::string::npos) << onebytes;
    ASSERT_NE(packed.find(c.from), std::string::npos) << packed;
    EXPECT_EQ(packed.substr(packed.find(c.from)), onebytes.substr(onebytes.find(c.from))) << c.body;
  }
  // By hand: p5 has five missing, p4 ten, p6 one.  p2 (five 1/1, five 2/2,
  // no heterozygote) is far from HWE: the likelihood-ratio statistic is
  // 20 ln 2 (P 0.000197, shown at verbosity 1), the exact P 0.0013640
  // (judged by at verbosity 0; p6 stays behind it, so that p2 is not the
  // last marker judged).
  for (const char* read : {"rea pli t\n", "rea pli t com\n"}) {
    std::string out = session(read, "set out 1\ndro whe mis >= 5\n");
    EXPECT_TRUE(has_line(out, "Selected p4 N typed=10")) << out;
    EXPECT_TRUE(has_line(out, "Selected p5 N typed=5")) << out;
    EXPECT_FALSE(has_line(out, "Selected p6 N typed=1")) << out;
    out = session(read, "set ite 0\nset out 1\ndro whe hwe < 0.001\n");
    EXPECT_TRUE(has_line(out, "Selected p2 HWE P=0.0002")) << out;
    out = session(read, "set ite 0\ndro p1 p3 p4 p5\ndro whe hwe < 0.001363\nund\ndro whe hwe < 0.001365\n");
    EXPECT_TRUE(has_line(out, "Dropping 0 active loci.")) << out;
    EXPECT_TRUE(has_line(out, "Dropping 1 active locus.")) << out;
  }
}

TEST_F(FastPaths, ManyMembersCrossTheCountingBlocks) {
  // 625 members in 250 pedigrees of 1 to 4 founders: the shortcuts count in
  // blocks of 240 members and walk runs of active members that now end
  // inside blocks.  The same genotypes go into a fileset (read into the
  // one-byte store in memory and in a file, and packed) and into a
  // pedigree file of allele columns.
  const int codes[6][10] = {{0, 0, 0, 2, 2, 2, 2, 3, 3, 1}, {0, 0, 0, 0, 0, 3, 3, 3, 3, 1},
                            {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                            {0, 2, 3, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 2, 2, 2, 2, 2, 2, 3, 3}};
  const char* const text[4] = {"1/1", "x/x", "1/2", "2/2"};
  std::vector<std::vector<int>> snps(6);
  std::vector<std::string> fam;
  std::string own;
  std::uint32_t x = 12345;
  for (int k = 1; k <= 250; ++k) {
    for (int j = 1; j <= k % 4 + 1; ++j) {
      const std::string id = "P" + std::to_string(k) + " " + std::to_string(j);
      fam.push_back(id + " 0 0 " + std::to_string(1 + j % 2) + " 1");
      own += id + " x x " + (j % 2 == 0 ? "m" : "f") + " 1";
      for (int m = 0; m < 6; ++m) {
        x = x * 1103515245u + 12345u;
        const int c = codes[m][(x >> 16) % 10];
        snps[ix(m)].push_back(c);
        own += std::string(" ") + text[c];
      }
      own += "\n";
    }
  }
  write_fileset(snps, fam);
  kvtest::write_file("own.txt", own);
  std::string declared = "set che off\nset loc trait a\n";
  for (int m = 1; m <= 6; ++m) declared += "set loc p" + std::to_string(m) + " m\n";
  const std::string inactive = "sel ped not P3 P60 P61 P62 P100 P101 P175 P176 P177 P178 P250\n";
  const char* const bodies[] = {
      "set ite 0\nset out 1\ndro whe hwe < 0.99\nund\ndro whe mis >= 0\nlis\n",
      "set ite 0\ndro whe hwe < 0.01\nund\ndro whe hwe < 0.5\nund\ndro whe mis > 100\nlis\n",
      "swa p1 p2 p5 p6\nhea 625\n",
      "dro p1 p4\npac loc\nswa p6\nhea 625\n",
  };
  const std::string reads[] = {"rea pli t\n", "set vir 1\nrea pli t\n", "rea pli t com\n",
                               declared + "rea ped own.txt\nrun\n"};
  for (const std::string& select : {std::string(), inactive}) {
    for (const char* body : bodies) {
      const std::string fast = session(reads[0], select + body);
      // Packing keeps the packed SNPs: their store is compared from the
      // genotypes on, where `pac` comes in.
      const bool pack = std::string(body).find("pac") != std::string::npos;
      const auto from = [&](const std::string& out) {
        return pack ? out.substr(out.find("Swapped alleles")) : out;
      };
      for (std::size_t r = 1; r < std::size(reads); ++r) {
        const std::string out = session(reads[r], select + body);
        if (r == 2) EXPECT_EQ(from(out), from(fast)) << reads[r] << select << body;
        else EXPECT_EQ(out, fast) << reads[r] << select << body;
      }
    }
  }
}

}  // namespace

namespace {

// `ass` of a quantitative trait works the SNPs of the one-byte store out
// ahead (at `set ite 0` and at most the summary lines printed) and tests
// the others in order: the same lines and stored results in every store,
// with every model, founders only, the listing of the best results, and
// pedigrees left out.
TEST_F(FastPaths, QuantitativeScanIsTheSameInEveryStore) {
  const char* const bodies[] = {
      "set ite 0\nass q\nsum\n",
      "set ite 0\nset out -1\nass q gen\nsum\n",
      "set ite 0\nass q fou\nass q gen fou\n",
      "set ite 0\nset out -2\nass q\nsum 4\n",
      "set ite 0\nsel ped not F2\nass q\n",
  };
  for (const char* body : bodies) {
    const std::string out = same_in_every_store(body);
    const bool quiet = std::string(body).find("out -2") != std::string::npos;
    EXPECT_NE(out.find(quiet ? "Total number of tests = 9" : " ANOVA-"), std::string::npos) << body << out;
  }
  // The founders typed at s1 with a trait value: F1 1 and 2, F2 1 and 2,
  // F4 2, F5 1 and 2 (F3 1 has no value, F4 1 half a genotype).
  EXPECT_NE(same_in_every_store("set ite 0\nass q fou\n").find("\ns1                        7      2 "),
            std::string::npos);
  // The conditioned test of s6, where nobody is typed.
  const std::string out = same_in_every_store("set ite 0\nass q\n");
  EXPECT_TRUE(has_line(out, "s6                        0      0        0.0 1.0000 1.0000        0 ANOVA-CPG .")) << out;
}

}  // namespace
