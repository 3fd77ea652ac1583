// Scratch files take their names from a generator of their own: a seeded job
// draws the same numbers whether or not a file of the name it tries first
// is already in its folder (the retry draws a name again), and whether or
// not it made scratch files at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "foundations/rngs.hpp"
#include "interpreter/program_runner.hpp"

namespace {

namespace fs = std::filesystem;

const char* const families =
    "P1 1 x x m 1\n"
    "P1 2 x x f 2\n"
    "P1 3 1 2 f 3\n"
    "P2 4 x x m 4\n"
    "P2 5 x x f 5\n"
    "P2 6 4 5 f 6\n"
    "P3 7 x x m 7\n"
    "P3 8 x x f 8\n"
    "P3 9 7 8 m 9\n"
    "P3 10 x x f 10\n"
    "P3 11 9 10 f 11\n";

// `nuc` rebuilds the dataset through two scratch files; the draws that
// follow it fill the trait.
const char* const job =
    "set loc t q\nrea ped fam.txt\nrun\nset see 1 2 3\nnuc\nt = rand\nhea 20\n"
    "set see 1 2 3\nt = rand\nhea 20\nquit\n";

// The output without what changes from run to run (the date, times).
std::string steady(const std::string& out) {
  std::string s = std::regex_replace(out, std::regex("Job run : [^\n]*"), "Job run");
  s = std::regex_replace(s, std::regex("\\( *[0-9.]+ s\\)"), "(s)");
  return std::regex_replace(s, std::regex("This job has taken [^\n]*"), "taken");
}

// Runs the job in a new folder holding `files`, every name generator drawing
// from the same seeds; the output, and whether the files were left as made.
std::string run_in(const std::string& folder, const std::vector<std::string>& files, bool& kept) {
  const fs::path home = fs::current_path();
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::current_path(folder);
  kvtest::write_file("fam.txt", families);
  for (const std::string& f : files) kvtest::write_file(f, "user file " + f);
  rngs::set_name_seeds(11, 222, 3333);
  const kvtest::Run r = kvtest::run_program({}, job, ".");
  kept = true;
  for (const std::string& f : files) kept = kept && kvtest::read_file(f) == "user file " + f;
  fs::current_path(home);
  return steady(r.out);
}

// The first scratch name the job tries.
std::string first_name() {
  rngs::set_name_seeds(11, 222, 3333);
  std::string letters(5, ' ');
  rngs::uniqnam(5, letters);
  return "kv-" + letters + ".dat";
}

TEST(ScratchNames, ALeftoverFileOfTheFirstNameChangesNoDraw) {
  bool kept = false;
  const std::string empty = run_in("scratch_names_empty", {}, kept);
  ASSERT_NE(empty.find("Dividing 3 pedigrees into nuclear families."), std::string::npos) << empty;
  ASSERT_NE(empty.find("Recoded 12 values."), std::string::npos) << empty;
  // The name the job draws first, and the one the analyses' generator would
  // give from the job's seeds.
  const std::string taken = run_in("scratch_names_taken", {first_name(), "kv-aubtm.dat"}, kept);
  EXPECT_TRUE(kept);
  EXPECT_EQ(taken, empty);
}

// The draws after `nuc` are those after the same seeds with no scratch file
// made: the listing of the rebuilt dataset repeats after the second
// `set see`.
TEST(ScratchNames, DrawsAfterARebuildAreThoseOfTheSeeds) {
  bool kept = false;
  const std::vector<std::string> out = kvtest::lines_of(run_in("scratch_names_rebuild", {}, kept));
  std::vector<std::vector<std::string>> listings;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (out[k] != "Recoded 12 values.") continue;
    // The header of 4 lines and a line per member.
    ASSERT_LE(k + 17, out.size());
    listings.emplace_back(out.begin() + static_cast<std::ptrdiff_t>(k + 1),
                          out.begin() + static_cast<std::ptrdiff_t>(k + 17));
  }
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[1], listings[0]);
  // The 2nd and 13th uniforms from 1, 2, 3 (the assignment is parsed once
  // before it is applied, which takes the first).
  EXPECT_EQ(listings[0][4], "P1    1  x x   m    0.7775");
  EXPECT_EQ(listings[0][15], "P3_02 11 9 10  f    0.6702");
}

}  // namespace
