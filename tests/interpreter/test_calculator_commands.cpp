// The calculator commands as a user types them: binomial intervals against
// R's prop.test, chi-square and F tails and quantiles against pchisq, pf
// and qchisq, the power of a chi-square test against the non-central
// chi-square of R, and the calibration of the printed tail probabilities
// under their null distributions.  The R comparisons are skipped when
// Rscript is not installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "program_runner.hpp"

namespace {

// What each command printed: the text between its prompt and the next.
std::vector<std::string> answers(const std::vector<std::string>& commands) {
  // Each command ends in its own newline, so the program meets one command at each prompt and the
  // commands share a single run.
  std::string keyboard;
  for (const std::string& c : commands) keyboard += c + "\n";
  const std::string home = std::filesystem::current_path().string() + "/calc_home";
  std::filesystem::create_directories(home);
  const kvtest::Run r = kvtest::run_program({}, keyboard, home);
  std::vector<std::string> out;
  // Whatever is printed before the first prompt is dropped. Each piece starts three characters
  // after a prompt, past ">> ", and runs to the next one, so ">> 0.05\n>> " gives "0.05\n" and
  // then an empty piece.
  std::size_t at = r.out.find(">> ");
  while (at != std::string::npos) {
    const std::size_t next = r.out.find(">> ", at + 3);
    out.push_back(r.out.substr(at + 3, next == std::string::npos ? std::string::npos : next - at - 3));
    at = next;
  }
  // After the last command the program prompts once more and finds no input, so N commands leave N
  // + 1 pieces and the last belongs to none of them.
  if (!out.empty()) out.pop_back();  // the end of the input
  // ASSERT macros need a function that returns void, so a wrong count is only recorded here and
  // the pieces are still returned. Tests that index fixed positions check the size again.
  EXPECT_EQ(out.size(), commands.size()) << r.out;
  return out;
}

// The one number a command printed alone on its line.
double value_of(const std::string& answer) { return std::strtod(answer.c_str(), nullptr); }

bool have_r() { return kvtest::have_tool("Rscript"); }

// The numbers the R expressions print, one per expression.
std::vector<double> r_values(const std::vector<std::string>& exprs) {
  std::string script;
  // Seventeen significant digits carry a double through text unchanged. The doubled backslash
  // leaves \n in the script for R itself to turn into a line end.
  for (const std::string& e : exprs) script += "cat(sprintf('%.17g', " + e + "), sep = '\\n')\n";
  kvtest::write_file("calculators.R", script);
  std::vector<double> out;
  // An R error ends the script early and its message is discarded. It shows up as too few values,
  // which is why the callers assert the size of the result before they index it.
  FILE* p = popen("Rscript calculators.R 2>/dev/null", "r");
  if (p == nullptr) return out;
  char buf[128];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out.push_back(std::strtod(buf, nullptr));
  // pclose waits for R to end, so the script is removed only after R has finished with it.
  pclose(p);
  std::remove("calculators.R");
  return out;
}

// The same text goes to the program and to R, so both must read back the same double: 95 stays
// "95", while 99.9 becomes 99.900000000000006.
std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The proportion and limits of a `pro` line.
struct Interval {
  double p = 0, lower = 0, upper = 0;
};
// Finds the three numbers by the marks around them; strtod stops at the first character that is
// not part of a number, so the text after each one does no harm. A line without the marks is
// recorded as a failure and yields zeros.
Interval interval_of(const std::string& answer) {
  Interval v;
  const std::size_t ci = answer.find("%CI=");
  const std::size_t dash = answer.find(" -- ");
  // rfind with position 0 can match only at the start, so this asks whether the answer begins with
  // "Prop=".
  if (answer.rfind("Prop=", 0) != 0 || ci == std::string::npos || dash == std::string::npos) {
    ADD_FAILURE() << answer;
    return v;
  }
  // The offsets are the lengths of the marks: 5 for "Prop=", 4 for "%CI=" and 4 for " -- ".
  v.p = std::strtod(answer.c_str() + 5, nullptr);
  v.lower = std::strtod(answer.c_str() + ci + 4, nullptr);
  v.upper = std::strtod(answer.c_str() + dash + 4, nullptr);
  return v;
}

TEST(CalculatorCommands, ProAgreesWithPropTestWithoutContinuityCorrection) {
  if (!have_r()) GTEST_SKIP() << "Rscript is not installed; the comparison with R is skipped.";
  struct Case {
    int x, n;
    double level;
  };
  // Every case has at least two successes and two failures, because at one or none the program
  // uses other limits, which the next test covers.
  const std::vector<Case> cases = {{2, 10, 95}, {5, 10, 95}, {7, 10, 90}, {3, 40, 99},
                                   {50, 120, 95}, {2, 5, 80}, {997, 2000, 99.9}};
  std::vector<std::string> commands, exprs;
  for (const Case& c : cases) {
    // The command takes the level in percent and prop.test takes it as a fraction, hence the
    // division by 100 below.
    commands.push_back("pro " + std::to_string(c.x) + " " + std::to_string(c.n) + " " + num(c.level));
    const std::string t = "prop.test(" + std::to_string(c.x) + ", " + std::to_string(c.n) +
                          ", conf.level = " + num(c.level / 100) + ", correct = FALSE)";
    // Three expressions per case, in this order, put the estimate and limits of case k at
    // want[3k], want[3k + 1] and want[3k + 2]; case 1 has 3, 4 and 5.
    exprs.push_back(t + "$estimate");
    exprs.push_back(t + "$conf.int[1]");
    exprs.push_back(t + "$conf.int[2]");
  }
  const std::vector<std::string> got = answers(commands);
  const std::vector<double> want = r_values(exprs);
  ASSERT_EQ(want.size(), 3 * cases.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    const Interval v = interval_of(got[k]);
    // Six significant digits are printed.
    EXPECT_NEAR(v.p, want[3 * k], 1e-5 * want[3 * k]) << commands[k];
    EXPECT_NEAR(v.lower, want[3 * k + 1], 1e-5 * want[3 * k + 1]) << commands[k];
    EXPECT_NEAR(v.upper, want[3 * k + 2], 1e-5 * want[3 * k + 2]) << commands[k];
  }
}

TEST(CalculatorCommands, ProNextToTheExtremesUsesOneSidedLimits) {
  const std::vector<std::string> got = answers({"pro 1 10", "pro 9 10", "pro 0 10", "pro 12 10"});
  ASSERT_EQ(got.size(), 4u);
  // The limit solves exp(-10 p) = 0.95, the Poisson chance of seeing no success in ten trials. It
  // is printed as 0.00512933, whose last digit is worth 1e-8.
  EXPECT_NEAR(interval_of(got[0]).lower, -std::log(0.95) / 10, 1e-8);  // 0.00512933
  // The mirror image for one failure: 1 - 0.00512933 = 0.99487067 is printed as 0.994871, which is
  // 3.3e-7 away and so within the wider tolerance.
  EXPECT_NEAR(interval_of(got[1]).upper, 1 + std::log(0.95) / 10, 1e-6);  // 0.994871
  EXPECT_EQ(interval_of(got[2]).lower, 0.0);
  EXPECT_EQ(got[3], "ERROR: Need a count of successes between 0 and the number of trials.\n");
}

TEST(CalculatorCommands, TailsAndQuantilesAgreeWithR) {
  if (!have_r()) GTEST_SKIP() << "Rscript is not installed; the comparison with R is skipped.";
  struct Case {
    // The command typed to the program, and the R expression that must give the same number.
    std::string command, rexpr;
    double tolerance;  // relative
  };
  // `pch` prints the upper tail and `qch` takes an upper tail probability, so every R call needs
  // lower.tail = FALSE. The tolerances differ by kind: tightest for the central chi-square tails,
  // loosest for the quantiles.
  const std::vector<Case> cases = {
      {"pch 3.84 1", "pchisq(3.84, 1, lower.tail = FALSE)", 1e-9},
      {"pch 0.5 3", "pchisq(0.5, 3, lower.tail = FALSE)", 1e-9},
      {"pch 25 4", "pchisq(25, 4, lower.tail = FALSE)", 1e-9},
      {"pch 120 50", "pchisq(120, 50, lower.tail = FALSE)", 1e-9},
      {"pch 3 2 10", "pf(3, 2, 10, lower.tail = FALSE)", 1e-6},
      {"pch 1.5 5 40", "pf(1.5, 5, 40, lower.tail = FALSE)", 1e-6},
      {"pch 3.84 1 ncp 2", "pchisq(3.84, 1, ncp = 2, lower.tail = FALSE)", 1e-5},
      {"pch 12 3 ncp 6.5", "pchisq(12, 3, ncp = 6.5, lower.tail = FALSE)", 1e-5},
      {"qch 0.05 1", "qchisq(0.05, 1, lower.tail = FALSE)", 1e-4},
      {"qch 0.01 2", "qchisq(0.01, 2, lower.tail = FALSE)", 1e-4},
      {"qch 0.001 5", "qchisq(0.001, 5, lower.tail = FALSE)", 1e-4},
      {"qch 0.5 10", "qchisq(0.5, 10, lower.tail = FALSE)", 1e-4},
  };
  std::vector<std::string> commands, exprs;
  for (const Case& c : cases) {
    commands.push_back(c.command);
    exprs.push_back(c.rexpr);
  }
  const std::vector<std::string> got = answers(commands);
  const std::vector<double> want = r_values(exprs);
  ASSERT_EQ(want.size(), cases.size());
  for (std::size_t k = 0; k < got.size(); ++k)
    EXPECT_NEAR(value_of(got[k]), want[k], cases[k].tolerance * want[k]) << cases[k].command << ": " << got[k];
}

TEST(CalculatorCommands, PowerAgreesWithTheNonCentralChiSquareOfR) {
  if (!have_r()) GTEST_SKIP() << "Rscript is not installed; the comparison with R is skipped.";
  // The critical value of `df` or `p` is the program's own quantile: R is
  // asked for the power at exactly that value.
  const std::vector<std::string> got =
      answers({"pow ncp 0.01 N 500", "pow 0.02", "qch 0.05 2", "pow df 2 ncp 0.005 N 2000", "qch 0.001 1",
               "pow p 0.001 N 1500 ncp 0.01", "pow ncp 0.01 N 500 N 1000"});
  ASSERT_EQ(got.size(), 7u);
  // Answers 2 and 4 are the quantiles themselves, so the powers that depend on them are answers 3
  // and 5, compared with want[2] and want[3] below.
  const double crit2 = value_of(got[2]), crit001 = value_of(got[4]);
  // The non-centrality given to `pow` is per subject and is multiplied by N: 0.01 * 500 = 5, 0.005
  // * 2000 = 10, 0.01 * 1500 = 15. Without N it is used as it stands, and without `df` or `p` the
  // critical value is 3.84 on 1 df.
  const std::vector<double> want = r_values(
      {"pchisq(3.84, 1, ncp = 5, lower.tail = FALSE)", "pchisq(3.84, 1, ncp = 0.02, lower.tail = FALSE)",
       "pchisq(" + num(crit2) + ", 2, ncp = 10, lower.tail = FALSE)",
       "pchisq(" + num(crit001) + ", 1, ncp = 15, lower.tail = FALSE)",
       "pchisq(3.84, 1, ncp = 10, lower.tail = FALSE)"});
  ASSERT_EQ(want.size(), 5u);
  EXPECT_NEAR(value_of(got[0]), want[0], 1e-5);
  EXPECT_NEAR(value_of(got[1]), want[1], 1e-5);
  EXPECT_NEAR(value_of(got[3]), want[2], 1e-5);
  EXPECT_NEAR(value_of(got[5]), want[3], 1e-5);
  // The table form: a header, its rule and one line per sample size.
  std::istringstream table(got[6]);
  std::string header, rule, l500, l1000, rest;
  std::getline(table, header);
  std::getline(table, rule);
  std::getline(table, l500);
  std::getline(table, l1000);
  EXPECT_EQ(header, " Crit Chi-sq     df   Alpha       NCP          N   Power");
  EXPECT_EQ(rule, "------------ ------ ---------- ------------ ------ ------");
  // The columns are 12, 6, 10, 12, 6 and 6 wide with single spaces between, 57 characters in all,
  // so this pins the whole row including its power.
  EXPECT_EQ(l500.substr(0, 57), "        3.84      1  0.500E-01       0.0100    500 0.6089");
  // The five columns before the power take 46 characters and five spaces, so the power starts at
  // position 51 and is compared as a number below.
  EXPECT_EQ(l1000.substr(0, 51), "        3.84      1  0.500E-01       0.0100   1000 ");
  // Four decimals are printed, so rounding alone can move the value by 5e-5.
  EXPECT_NEAR(std::strtod(l1000.c_str() + 51, nullptr), want[4], 6e-5);
  EXPECT_FALSE(std::getline(table, rest));
}

// Under its null distribution a tail probability falls below 0.05 about
// one time in twenty.
TEST(CalculatorCommands, PrintedTailsAreCalibratedUnderTheNull) {
  // A fixed seed keeps the draws the same from run to run, so the test does not fail by chance now
  // and then.
  std::mt19937 gen(20261227);
  std::normal_distribution<double> z;
  std::chi_squared_distribution<double> chi3(3.0), chi2(2.0), chi10(10.0);
  const int n = 1000;
  std::vector<std::string> commands;
  for (int k = 0; k < n; ++k) commands.push_back("pch " + num(chi3(gen)) + " 3");
  // An F value on 2 and 10 df is the ratio of two independent chi-squares, each divided by its own
  // degrees of freedom.
  for (int k = 0; k < n; ++k) commands.push_back("pch " + num((chi2(gen) / 2) / (chi10(gen) / 10)) + " 2 10");
  // The non-centrality is the sum of the squared means, so one normal with mean 2 and one with
  // mean 0 give 2 df and ncp 4.
  const double shift = std::sqrt(4.0);
  for (int k = 0; k < n; ++k) {
    const double a = z(gen) + shift, b = z(gen);
    commands.push_back("pch " + num(a * a + b * b) + " 2 ncp 4");
  }
  const std::vector<std::string> got = answers(commands);
  ASSERT_EQ(got.size(), commands.size());
  for (int block = 0; block < 3; ++block) {
    int below = 0;
    // The answers lie in three runs of 1000 in the order the commands were added, so block 1
    // starts at answer 1000. The comparison adds 1 or 0.
    for (int k = 0; k < n; ++k) below += value_of(got[static_cast<std::size_t>(block * n + k)]) < 0.05;
    // One standard error is sqrt(0.05 * 0.95 / 1000) = 0.0069, so between 29 and 71 small values
    // in a block pass.
    const double rate = static_cast<double>(below) / n;
    // Three binomial standard errors around 0.05.
    EXPECT_NEAR(rate, 0.05, 0.021) << "block " << block;
  }
}

}  // namespace
