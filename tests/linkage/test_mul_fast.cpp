// `mul` on a fileset just read, whose SNPs are still the .bed records: its
// table, summary and stored F_roh are those of the walk over the written
// columns, for people in one or more blocks of 32 (the last one partly
// filled), samples the people in turn or not, markers over several
// chromosomes and codes of none, listed out of map order, some without a
// position, long runs of homozygosity that cross words of 64 markers, and
// minimum runs that count many, few or none of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/program_runner.hpp"

namespace {

struct Shape {
  int n;         // people
  bool in_turn;  // names that sort as they come: the samples are the people in turn
  int nsnps;
};

std::string people(const Shape& shape) {
  std::string fam;
  int family = 1, left = 1;
  for (int i = 1; i <= shape.n; ++i) {
    if (left == 0) left = ++family % 5 + 1;
    --left;
    char names[32];
    std::snprintf(names, sizeof names, shape.in_turn ? "F%04d P%05d" : "F%d P%d", family, i);
    fam += names + std::string(" 0 0 ") + std::to_string(1 + i % 2) + " " + std::to_string(1 + (i / 2) % 2) + "\n";
  }
  return fam;
}

// SNP s (0-based, in map order) lies on chromosome chr_of(s): stretches of
// 1, 2, the codes 0 and un in turn, 3, and X (left out of the autosomes).
std::string chr_of(int s, int nsnps) {
  const int share = nsnps / 10;
  if (s < 4 * share) return "1";
  if (s < 7 * share) return "2";
  // Codes without a chromosome number sort with each other by position:
  // stretches of one and of the other in turn.
  if (s < 7 * share + share / 2) return s % 3 == 0 ? "un" : "0";
  if (s < 9 * share + share / 2) return "3";
  return "23";
}

struct Fileset {
  std::string bim, bed;
};

// Codes along the map for every person: stretches of homozygous calls of
// 5 to 150 SNPs (a run of them long on the map), otherwise about 2 in 5
// heterozygous and 1 in 8 missing; person 5 untyped throughout.  The bim
// and bed list the SNPs in a shuffled order; every 13th SNP has no
// position, and two SNPs share one.
Fileset fileset(const Shape& shape, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const int m = shape.nsnps;
  std::vector<std::vector<unsigned>> code(static_cast<std::size_t>(m), std::vector<unsigned>(shape.n));
  for (int j = 0; j < shape.n; ++j) {
    int run = 0;
    for (int s = 0; s < m; ++s) {
      if (run == 0 && rng() % 1000 < 7) run = 5 + static_cast<int>(rng() % 146);
      unsigned c;
      if (j == 4) {
        c = 1;
      } else if (run > 0) {
        --run;
        c = rng() % 40 == 0 ? 1u : (rng() % 2 != 0 ? 3u : 0u);
      } else {
        const unsigned r = rng() % 40;
        c = r < 5 ? 1u : r < 21 ? 2u : r < 30 ? 0u : 3u;
      }
      code[static_cast<std::size_t>(s)][static_cast<std::size_t>(j)] = c;
    }
  }
  std::vector<int> order(static_cast<std::size_t>(m));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);
  Fileset f;
  f.bed = std::string{'\x6c', '\x1b', '\x01'};
  for (const int s : order) {
    const std::string pos = s % 13 == 6 ? "NA" : std::to_string(100000 + 20000 * (s == 41 ? 40 : s));
    f.bim += chr_of(s, m) + "\ts" + std::to_string(s + 1) + "\t0\t" + pos + "\tG\tA\n";
    std::string bytes((static_cast<std::size_t>(shape.n) + 3) / 4, '\0');
    for (int j = 0; j < shape.n; ++j)
      bytes[static_cast<std::size_t>(j) / 4] = static_cast<char>(
          static_cast<unsigned char>(bytes[static_cast<std::size_t>(j) / 4]) |
          code[static_cast<std::size_t>(s)][static_cast<std::size_t>(j)] << (2 * (j % 4)));
    f.bed += bytes;
  }
  return f;
}

// The job on the fileset (with_froh: and a table of the trait froh, all 0,
// merged after it, which may write the store's columns to make room), from
// the line `! compare` on, and the file out.ped it wrote; with
// settle_first the store's columns are written before.
kvtest::Fileset_run run(const std::string& folder, const Shape& shape, const Fileset& f, bool settle_first,
                        const std::string& commands, bool with_froh = true) {
  namespace fs = std::filesystem;
  const fs::path home = fs::current_path();
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::current_path(folder);
  const std::string fam = people(shape);
  kvtest::write_file("study.fam", fam);
  kvtest::write_file("study.bim", f.bim);
  kvtest::write_file("study.bed", f.bed);
  std::string table = "ped id froh\n";
  std::istringstream lines(fam);
  for (std::string ped, id, rest; lines >> ped >> id && std::getline(lines, rest);) table += ped + " " + id + " 0\n";
  kvtest::write_file("froh.txt", table);
  const std::string job = "set ite 0\nrea pli study hum\n" +
                          std::string(with_froh ? "set loc froh q\nmer froh froh.txt\n" : "") +
                          std::string(settle_first ? "sho\n" : "") + "! compare\n" + commands;
  const kvtest::Run r = kvtest::run_program({}, job, ".");
  kvtest::Fileset_run res;
  const std::size_t at = r.out.find("! compare");
  res.out = at == std::string::npos ? r.out : r.out.substr(at);
  res.out = std::regex_replace(res.out, std::regex("This job has taken [^\n]*"), "taken");
  res.written = kvtest::read_file("out.ped");
  fs::current_path(home);
  return res;
}

TEST(MulFast, RecordsGiveTheTableOfTheWrittenColumns) {
  std::uint32_t seed = 7;
  for (const Shape& shape : {Shape{70, true, 400}, Shape{70, false, 400}, Shape{32, true, 130}, Shape{1, true, 65},
                             Shape{250, true, 1000}}) {
    const Fileset f = fileset(shape, seed++);
    // Every minimum run: some runs, many, all but empty ones, none; then
    // two pedigrees only, and the runs of the cases of the trait (which
    // reads the written columns).
    const std::string two = shape.in_turn ? "F0002 F0004" : "F2 F4";
    const std::string commands =
        "mul\nset roh 0.3\nmul save froh\nset roh 0\nmul\nset roh 1000\nmul\nset roh 0.5\nmul save froh\n"
        "wri ped out.ped\nsel ped " + two + "\nmul\nmul trait\nqui\n";
    const auto pending = run("pending", shape, f, false, commands);
    const auto settled = run("settled", shape, f, true, commands);
    EXPECT_NE(pending.out.find("Mean inbreeding (roh)"), std::string::npos) << pending.out;
    EXPECT_EQ(pending.out.find("ERROR"), std::string::npos) << pending.out;
    EXPECT_FALSE(pending.written.empty());
    EXPECT_EQ(pending.out, settled.out) << shape.n << shape.in_turn << shape.nsnps;
    EXPECT_EQ(pending.written, settled.written) << shape.n << shape.in_turn << shape.nsnps;
  }
}

// The data hold runs that count for F_roh and runs longer than one word of
// markers, so that the comparison above reaches the roads of the walk that
// follows runs across words and between heterozygotes of one word.
TEST(MulFast, TheDataHoldLongRunsAndRunsThatCount) {
  const Shape shape{70, true, 400};
  const Fileset f = fileset(shape, 7);
  const auto pending = run("pending", shape, f, false, "set roh 0.3\nmul\nqui\n");
  const std::size_t head = pending.out.find("-------------- -------- ------- ------- ------- -------");
  ASSERT_NE(head, std::string::npos) << pending.out;
  int counted = 0, long_runs = 0;
  std::size_t at = pending.out.find('\n', head) + 1;
  for (int k = 0; k < shape.n - 1; ++k) {
    const std::size_t end = pending.out.find('\n', at);
    const std::string line = pending.out.substr(at, end - at);
    at = end + 1;
    // Pedigree, ID, markers, Hom, E(Hom), F, F_roh, longest run.
    std::istringstream fields(line);
    std::string ped, id;
    int n = 0, longest = 0;
    double hom = 0, ehom = 0, fin = 0, froh = 0;
    ASSERT_TRUE(fields >> ped >> id >> n >> hom >> ehom >> fin >> froh >> longest) << line;
    if (froh > 0.0) ++counted;
    if (longest > 64) ++long_runs;
  }
  EXPECT_GT(counted, 20);
  EXPECT_GT(long_runs, 5);
}

// Patterns along one chromosome of evenly spaced SNPs, listed in map
// order: 'h' and 'H' the two homozygotes, 'x' the heterozygote, '-'
// untyped.
Fileset patterned(const std::vector<std::string>& patterns) {
  Fileset f;
  f.bed = std::string{'\x6c', '\x1b', '\x01'};
  const std::size_t m = patterns.front().size(), n = patterns.size();
  for (std::size_t s = 0; s < m; ++s) {
    f.bim += "1\ts" + std::to_string(s + 1) + "\t0\t" + std::to_string(100000 + 20000 * s) + "\tG\tA\n";
    std::string bytes((n + 3) / 4, '\0');
    for (std::size_t j = 0; j < n; ++j) {
      const char c = patterns[j][s];
      const unsigned code = c == 'h' ? 0u : c == 'H' ? 3u : c == 'x' ? 2u : 1u;
      bytes[j / 4] = static_cast<char>(static_cast<unsigned char>(bytes[j / 4]) | code << (2 * (j % 4)));
    }
    f.bed += bytes;
  }
  return f;
}

// The longest run of each person of a printed table, in turn.
std::vector<int> longest_runs(const std::string& out, std::size_t people) {
  std::vector<int> runs;
  std::size_t at = out.find("-------------- -------- -------");
  if (at == std::string::npos) return runs;
  at = out.find('\n', at) + 1;
  for (std::size_t k = 0; k < people; ++k) {
    const std::size_t end = out.find('\n', at);
    std::istringstream fields(out.substr(at, end - at));
    at = end + 1;
    std::string ped, id;
    double n = 0, hom = 0, ehom = 0, fin = 0, froh = 0;
    int longest = 0;
    if (!(fields >> ped >> id >> n >> hom >> ehom >> fin >> froh >> longest)) break;
    runs.push_back(longest);
  }
  return runs;
}

// The longest run found between two heterozygotes of one word of 64
// markers when the longest before it (45, in the word before) is already
// longer than most gaps; one with no heterozygote at all over two words;
// one broken only by untyped markers.
TEST(MulFast, LongestRunsWithinAndAcrossWords) {
  const std::string first = std::string(45, 'h') + std::string(20, 'x') + std::string(50, 'H') + std::string(13, 'x');
  std::string broken = std::string(10, 'x') + std::string(100, 'h') + std::string(18, 'x');
  for (std::size_t s = 20; s < 100; s += 7) broken[s] = '-';
  const std::vector<std::string> patterns = {first, std::string(128, 'h'), broken};
  const Fileset f = patterned(patterns);
  const Shape shape{3, true, 128};
  // (Then the runs of the cases of the trait, the second and the third
  // person, the second typed at every marker: from the written columns.)
  const std::string commands = "set roh 1000\nmul\nset roh 1.5\nmul\nmul trait\nqui\n";
  const auto pending = run("pending", shape, f, false, commands, false);
  const auto settled = run("settled", shape, f, true, commands, false);
  EXPECT_EQ(longest_runs(pending.out, 3), (std::vector<int>{50, 128, 88})) << pending.out;
  // Its one case homozygous throughout: every marker in a run of 128.
  EXPECT_NE(pending.out.find("\ns1                  128.0          128 "), std::string::npos) << pending.out;
  EXPECT_EQ(pending.out, settled.out);
}

}  // namespace
