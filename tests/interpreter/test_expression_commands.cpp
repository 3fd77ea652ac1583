// ID files written by a peer program are matched against the loaded dataset
// by `has <file>`: a PLINK .fam made by plink1.9 from the same families.
// Skipped when plink1.9 is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/kvtest.hpp"
#include "interpreter/program_runner.hpp"

namespace {

const char* const families =
    "F1 1 x x m 1.0 1/2\n"
    "F1 2 x x f 2.0 1/1\n"
    "F1 3 1 2 f 3.0 1/1\n"
    "F1 4 1 2 m x   1/2\n"
    "F1 5 1 2 f 5.0 1/1\n"
    "F2 11 x x m 6.0 2/2\n"
    "F2 12 x x f 7.0 1/2\n"
    "F2 13 11 12 f 8.0 1/2\n"
    "F2 14 11 12 m 9.0 2/2\n"
    "F2 15 11 12 f x x/x\n";

// The same families in PLINK's text format.
const char* const plink_ped =
    "F1 1 0 0 1 -9 1 2\n"
    "F1 2 0 0 2 -9 1 1\n"
    "F1 3 1 2 2 -9 1 1\n"
    "F1 4 1 2 1 -9 1 2\n"
    "F1 5 1 2 2 -9 1 1\n"
    "F2 11 0 0 1 -9 2 2\n"
    "F2 12 0 0 2 -9 1 2\n"
    "F2 13 11 12 2 -9 1 2\n"
    "F2 14 11 12 1 -9 2 2\n"
    "F2 15 11 12 2 -9 0 0\n";

TEST(IdFiles, AFamFileOfThePeerMatchesEveryIndividual) {
  if (std::system("command -v plink1.9 >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "plink1.9 is not installed; the .fam comparison is skipped.";
  kvtest::write_file("peer.ped", plink_ped);
  kvtest::write_file("peer.map", "1 m 0 1000\n");
  ASSERT_EQ(std::system("plink1.9 --file peer --make-bed --out peer >/dev/null 2>&1"), 0);
  kvtest::write_file("fam.txt", families);
  const auto r = kvtest::run_program(
      {}, "set loc t q\nset loc m m\nrea ped fam.txt\nrun\nhas peer.fam\nquit\n", ".");
  EXPECT_NE(r.out.find("Matching on pedigree and individual ID\nRead in 10 records.\n\n"
                       "Number of ID matches    = 10 (1.0000)\n"
                       "Prop of current dataset = 1.0000\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
