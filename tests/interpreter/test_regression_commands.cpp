// The regression commands' words: options read from the end of the line as
// whole words, the model an affection status forces, and lines too short
// to be a regression.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "interpreter/program_runner.hpp"

namespace {

namespace fs = std::filesystem;

const char* const families =
    "# pedigree id father mother sex aff a b m1\n"
    "F1 1 x x m x 1.0 2 x/x\n"
    "F1 2 x x f x 2.0 1 1/2\n"
    "F1 3 1 2 m 2 1.5 1 1/2\n"
    "F1 4 1 2 f 1 0.5 2 2/2\n"
    "F2 1 x x m x 1.0 1 1/1\n"
    "F2 2 x x f x 2.0 2 x/x\n"
    "F2 3 1 2 m 2 2.5 1 1/2\n"
    "F2 4 1 2 f 1 0.2 2 1/1\n"
    "F3 1 x x m x 1.0 2 1/2\n"
    "F3 2 x x f x 2.0 1 1/2\n"
    "F3 3 1 2 m 2 1.8 2 2/2\n"
    "F3 4 1 2 f 1 0.4 1 1/1\n"
    "F3 5 1 2 m 2 1.1 1 1/2\n"
    "F3 6 1 2 f 1 0.9 2 1/1\n";

// The output of the commands after the data are read.
std::string run(const std::string& commands) {
  const std::string job = "set loc aff a\nset loc a q\nset loc b q\nset loc m1 m\nrea ped fams.txt\nrun\n" +
                          commands + "qui\n";
  const kvtest::Run r = kvtest::run_program({}, job, fs::current_path().string());
  EXPECT_EQ(r.status, 0);
  const std::size_t at = r.out.find("Mean size of pedigrees");
  std::string out = at == std::string::npos ? r.out : r.out.substr(at);
  // The closing line gives the run's clock time, which differs between runs.
  const std::size_t end = out.find("This job has taken");
  return end == std::string::npos ? out : out.substr(0, end);
}

TEST(RegressionCommands, OptionsAreReadBackwardsAsWholeWords) {
  const fs::path start = fs::current_path();
  const fs::path dir = start / "regression_commands";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::current_path(dir);
  kvtest::write_file("fams.txt", families);
  // "rep 2" and "sim" in either order: the same list (m1, b) and the same
  // replicates from the same seeds.  In these families m1's allele count
  // less b never puts a control above a case (quasi-complete separation),
  // so each replicate is refused with the note and none is combined.
  const std::string one = run("set see 1 2 3\nset ite 5\nreg aff on m1 b sim rep 2\n");
  const std::string two = run("set see 1 2 3\nset ite 5\nreg aff on m1 b rep 2 sim\n");
  EXPECT_EQ(one, two);
  EXPECT_NE(one.find("NOTE:  The outcomes are separated"), std::string::npos) << one;
  EXPECT_EQ(one.find("Multiple imputation GLM"), std::string::npos) << one;
  EXPECT_NE(one.find("NOTE:  No imputation replicate gave an estimate: nothing is combined."), std::string::npos)
      << one;
  // The marker alone separates nothing: the combined line of both replicates.
  const std::string three = run("set see 1 2 3\nset ite 5\nset out -1\nreg aff on m1 sim rep 2\n");
  const std::string four = run("set see 1 2 3\nset ite 5\nset out -1\nreg aff on m1 rep 2 sim\n");
  EXPECT_EQ(three, four);
  EXPECT_NE(three.find("aff            m1            "), std::string::npos) << three;
  EXPECT_NE(three.find("     2 GLM\n"), std::string::npos) << three;
  struct Row {
    std::string command;
    std::vector<std::string> present, absent;
  };
  const std::vector<Row> rows = {
      // An affection status is modelled by the logistic regression.
      {"reg aff on a poisson", {"Binomial regression analysis of trait \"aff\""}, {"Poisson"}},
      // "off" and "com" are no options: loci of the list.
      {"reg aff on a off b", {"ERROR: Unable to find locus \"off\"."}, {"Model offset"}},
      {"res a on b com", {"ERROR: Unable to find locus \"com\".", "Wrote     14 residuals to a."}, {}},
      {"reg aff on a offset b", {"Model offset: b.", "Binomial regression"}, {}},
      // The censoring variable of a survival model must be an affection status.
      {"reg a on b weibull aff shape 1.5", {"Censoring variable: aff.", "Weibull  regression"}, {}},
      {"reg a on b fixedweibull shape 1.5", {"Weibull shape parameter =      1.5000"}, {"Censoring"}},
      {"reg a on b exponential", {"Expntial regression", "No. of uncensored times =     14      (100.0%)"}, {}},
      // Fewer than four words: no regression.
      {"reg a on", {"ERROR: problematic input at line"}, {"regression analysis"}},
      {"reg nosuch on a", {"ERROR: Need to specify regression y and x variables."}, {}},
      // a is above 1 in every case and below 1 in every control: no
      // finite estimate, in the logistic and the conditional fit alike.
      {"reg aff on a",
       {"NOTE:  The outcomes are separated", "No. usable observations =      8", "Number of affecteds     =      4"},
       {"Stand Error", "dispersion", "NaN"}},
      {"clr aff on a",
       {"NOTE:  The outcomes are separated", "Number of strata =      3"},
       {"Stand Error", "Score test", "P-value"}},
      // b puts a case below a control in the third sibship: estimated.
      {"clr aff on b", {"Stand Error", "Score test"}, {"separated"}},
      // The imputation note names the marker's two alleles.
      {"set out 1\nreg aff on m1 rep 3",
       {"NOTE:  Association parameter estimate refers to allele \"2\" v. allele \"1\"."},
       {"allele \"\""}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    const std::string out = run(r.command + "\n");
    for (const std::string& p : r.present) EXPECT_NE(out.find(p), std::string::npos) << p << "\n" << out;
    for (const std::string& a : r.absent) EXPECT_EQ(out.find(a), std::string::npos) << a << "\n" << out;
  }
  fs::current_path(start);
  fs::remove_all(dir);
}

// The logistic marker scan marks a marker whose genotypes separate the
// cases from the controls, prints no odds ratio or P-value for it, and
// leaves its statistic missing; the other markers are tested as usual.
TEST(RegressionCommands, TheLogisticScanMarksASeparatingMarker) {
  const fs::path start = fs::current_path();
  const fs::path dir = start / "regression_scan_separation";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::current_path(dir);
  // s1: every case carries allele 2, no control does; s2 overlaps.
  std::string ped = "# pedigree id father mother sex aff s1 s2\n";
  for (int i = 1; i <= 20; ++i) {
    const bool is_case = i % 2 == 0;
    ped += "U" + std::to_string(i) + " 1 x x " + (i % 3 == 0 ? "f" : "m") + " " + (is_case ? "2" : "1") + " " +
           (is_case ? (i % 4 == 0 ? "2/2" : "1/2") : "1/1") + " " + (i % 5 < 2 ? "1/2" : "1/1") + "\n";
  }
  kvtest::write_file("scan.txt", ped);
  const std::string job = "set loc aff a\nset loc s1 m\nset loc s2 m\nrea ped scan.txt\nrun\nset ite 0\n"
                          "ass aff snp\nsum\nqui\n";
  const kvtest::Run r = kvtest::run_program({}, job, fs::current_path().string());
  EXPECT_EQ(r.status, 0);
  const std::size_t s1 = r.out.find("\ns1 ");
  ASSERT_NE(s1, std::string::npos) << r.out;
  const std::string line = r.out.substr(s1 + 1, r.out.find('\n', s1 + 1) - s1 - 1);
  EXPECT_NE(line.find("separated"), std::string::npos) << line;
  EXPECT_EQ(line.find("*"), std::string::npos) << line;
  EXPECT_EQ(line.find("Infinity"), std::string::npos) << line;
  const std::size_t s2 = r.out.find("\ns2 ");
  ASSERT_NE(s2, std::string::npos) << r.out;
  const std::string other = r.out.substr(s2 + 1, r.out.find('\n', s2 + 1) - s2 - 1);
  EXPECT_EQ(other.find("separated"), std::string::npos) << other;
  EXPECT_NE(other.find(" -- "), std::string::npos) << other;
  fs::current_path(start);
  fs::remove_all(dir);
}

}  // namespace
