// The pair scans of `dis` and the r2 thinning on a fileset just read, whose
// SNPs are still the .bed records: every line they print, what they store
// and the generator's seeds after them (the trios of three heterozygotes
// draw their phase) are those of the same scans over the written columns,
// for nuclear families of one to four children with parents or children
// untyped, samples in the members' order or not, SNPs in strong
// disequilibrium with their neighbours (so that the thinning drops some)
// and monomorphic ones, families of two children in turn (each member's
// codes in consecutive bytes); and where a family has more children than the
// bit planes hold, the scans write the columns and give the same too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/program_runner.hpp"

namespace {

struct Shape {
  int families;
  int most_kids;   // children of a family: 1 .. most_kids
  bool in_turn;    // family names that sort as they come
  int nsnps;
  bool all_kids = false;  // every family most_kids children
};

struct Data {
  std::string fam, bim, bed;
};

// Founders' haplotypes drawn with each SNP copying the one before with
// probability 0.9 (strong disequilibrium between neighbours), SNP 7 monomorphic;
// children take one haplotype of each parent (no recombination), about one
// genotype in 12 missing and the first parent of every fifth family untyped.
Data data(const Shape& shape, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const int m = shape.nsnps;
  Data d;
  std::vector<std::vector<unsigned>> codes(static_cast<std::size_t>(m));  // [snp][sample]
  const auto haplotype = [&]() {
    std::vector<int> h(static_cast<std::size_t>(m));
    for (int s = 0; s < m; ++s) {
      const int fresh = static_cast<int>(rng() % 2);
      h[static_cast<std::size_t>(s)] = s > 0 && rng() % 10 != 0 ? h[static_cast<std::size_t>(s - 1)] : fresh;
      if (s == 7) h[static_cast<std::size_t>(s)] = 0;
    }
    return h;
  };
  const auto add_person = [&](const std::vector<int>& h1, const std::vector<int>& h2, bool untyped) {
    for (int s = 0; s < m; ++s) {
      const int g = h1[static_cast<std::size_t>(s)] + h2[static_cast<std::size_t>(s)];
      unsigned c = g == 0 ? 0u : g == 1 ? 2u : 3u;
      if (untyped || rng() % 12 == 0) c = 1u;
      codes[static_cast<std::size_t>(s)].push_back(c);
    }
  };
  for (int f = 1; f <= shape.families; ++f) {
    char name[16];
    std::snprintf(name, sizeof name, shape.in_turn ? "F%04d" : "F%d", f);
    const auto fa1 = haplotype(), fa2 = haplotype(), mo1 = haplotype(), mo2 = haplotype();
    d.fam += std::string(name) + " 1 0 0 1 " + std::to_string(1 + f % 2) + "\n";
    d.fam += std::string(name) + " 2 0 0 2 1\n";
    add_person(fa1, fa2, f % 5 == 0);
    add_person(mo1, mo2, false);
    const int kids =
        shape.all_kids ? shape.most_kids : 1 + static_cast<int>(rng() % static_cast<unsigned>(shape.most_kids));
    for (int k = 0; k < kids; ++k) {
      d.fam += std::string(name) + " " + std::to_string(3 + k) + " 1 2 " + std::to_string(1 + k % 2) + " " +
               std::to_string(1 + static_cast<int>(rng() % 2)) + "\n";
      add_person(rng() % 2 != 0 ? fa1 : fa2, rng() % 2 != 0 ? mo1 : mo2, false);
    }
  }
  const std::size_t n = codes[0].size();
  d.bed = std::string("\x6c\x1b\x01", 3);
  for (int s = 0; s < m; ++s) {
    d.bim += "1 rs" + std::to_string(s + 1) + " 0 " + std::to_string(1000 * (s + 1)) + " A G\n";
    std::string bytes((n + 3) / 4, '\0');
    for (std::size_t j = 0; j < n; ++j)
      bytes[j / 4] = static_cast<char>(static_cast<unsigned char>(bytes[j / 4]) |
                                       codes[static_cast<std::size_t>(s)][j] << (2 * (j % 4)));
    d.bed += bytes;
  }
  return d;
}

// The job from `! compare` on, settings before the fileset is read (a
// `set` writes the columns); with settle_first the columns are written
// before the scans (`sho` reads them).  `set see` at the end prints the
// generator's seeds as the scans left them.
kvtest::Fileset_run run(const std::string& folder, const Data& d, bool settle_first, const std::string& commands,
                        const std::string& settings = "set ite 0\n") {
  const std::string job = settings + "set see 11 22 33\nrea pli study\n" + std::string(settle_first ? "sho\n" : "") +
                          "! compare\n" + commands + "set see\nqui\n";
  return kvtest::run_on_fileset(folder, d.fam, d.bim, d.bed, job, "! compare");
}

TEST(TwoldRecords, ScansOfTheRecordsGiveWhatTheWrittenColumnsGive) {
  std::uint32_t seed = 3;
  const std::string scans =
      "dis\ndis all\ndis r2\ndis dpr\nkee whe r2 0.8\ndis\nund whe r2 0.8\ndro whe r2 0.5\ndis r2\ndis all\nsum 3\n";
  // (Families of two children in turn put each member's codes in
  // consecutive bytes: 150 of them fill two words of 64 and part of a
  // third; 600 families fill more than eight words.)
  for (const Shape& shape : {Shape{40, 4, true, 60}, Shape{70, 2, false, 90}, Shape{130, 3, true, 40},
                             Shape{12, 6, true, 30}, Shape{150, 2, true, 50, true}, Shape{21, 2, true, 20, true},
                             Shape{600, 3, true, 12}}) {
    const Data d = data(shape, seed++);
    const auto records = run("records", d, false, scans);
    const auto written = run("written", d, true, scans);
    EXPECT_EQ(records.out.find("ERROR"), std::string::npos) << records.out;
    EXPECT_NE(records.out.find("Intermarker r2"), std::string::npos) << records.out;
    EXPECT_NE(records.out.find("Dropping"), std::string::npos) << records.out;
    EXPECT_EQ(records.out, written.out) << shape.families << " " << shape.most_kids;
  }
}

// Scans long enough to be worked out ahead in several blocks: the adjacent
// pairs of 4,200 SNPs and every pair of 370 (each block's pairs taken in
// tiles of their second markers, the last tile of a block partly filled).
TEST(TwoldRecords, LongScansGiveWhatTheWrittenColumnsGive) {
  for (const auto& [shape, scans] : {std::pair<Shape, std::string>{Shape{16, 3, true, 4200}, "dis\n"},
                                     {Shape{12, 4, true, 370}, "dis all\n"}}) {
    const Data d = data(shape, 17);
    const auto records = run("records", d, false, scans);
    const auto written = run("written", d, true, scans);
    EXPECT_EQ(records.out.find("ERROR"), std::string::npos) << records.out;
    EXPECT_EQ(records.out, written.out) << shape.nsnps;
  }
}

// The other settings of the pairs: the children's own haplotypes, the table
// test (it draws its replicates), verbosity 1 and one pair stored.
TEST(TwoldRecords, OtherSettingsGiveWhatTheWrittenColumnsGive) {
  const Data d = data({50, 3, true, 25}, 11);
  for (const auto& [settings, scans] :
       {std::pair<std::string, std::string>{"set ite 0\nset hre chi\n", "dis\ndis all\nkee whe r2 0.8\n"},
        {"set nha 3\nset ite 20\n", "dis\ndis r2\nkee whe r2 0.8\n"},
        {"set ite 0\nset pri 1\n", "dis\ndis rs3 rs4\ndis r2 rs2\nkee whe r2 0.8\n"}}) {
    const auto records = run("records", d, false, scans, settings);
    const auto written = run("written", d, true, scans, settings);
    EXPECT_EQ(records.out.find("ERROR"), std::string::npos) << records.out;
    EXPECT_EQ(records.out, written.out) << settings;
  }
}

}  // namespace
