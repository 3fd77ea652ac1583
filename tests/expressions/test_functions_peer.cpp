// The distribution, factorial and date functions of the expression
// language against R over a table of arguments.  Skipped when Rscript is
// not installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "expressions/evaluator.hpp"
#include "expressions/expression_entry.hpp"

namespace {

// The value of a calculator line of one function and one argument.
double calc(const std::string& fn, double v) {
  std::vector<std::string> words{"", fn};
  // The sign goes in as a word of its own and the number without it, so -3.5 becomes the words
  // pnorm, - and 3.5.
  if (v < 0) words.push_back("-");
  char buf[64];
  // Seventeen significant digits are enough to bring a double back unchanged, so the calculator
  // and R start from the same argument.
  std::snprintf(buf, sizeof buf, "%.17g", std::fabs(v));
  words.push_back(buf);
  evaluator::Word_kinds wtyp(16, 0);
  evaluator::Word_tags wtag(16, 0);
  evaluator::Word_values expr(16, {0.0, 0.0});
  int n = static_cast<int>(words.size()) - 1, ok = 0, res = 0;
  expression_entry::typwords(1, n, words, wtyp, wtag, expr, ok);
  EXPECT_EQ(ok, 1);
  evaluator::parser(n, wtyp, wtag, expr, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(n, 1);
  return expr[1][0];
}

bool have_r() { return std::system("command -v Rscript >/dev/null 2>&1") == 0; }

// R's values of the expression, one per argument.
std::vector<double> r_values(const std::string& rexpr, const std::vector<double>& args) {
  std::ostringstream cmd;
  // The script stands in single quotes for the shell. An R expression in the table may therefore
  // use double quotes but no single quote, which would end the script early.
  cmd << "Rscript -e 'v <- c(";
  for (std::size_t k = 0; k < args.size(); ++k) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", args[k]);
    cmd << (k ? "," : "") << buf;
  }
  // R's own messages are discarded, so a failing script shows only as too few lines; the caller's
  // check on the number of values catches that.
  cmd << "); cat(sprintf(\"%.17g\", " << rexpr << "), sep=\"\\n\")' 2>/dev/null";
  std::vector<double> out;
  FILE* p = popen(cmd.str().c_str(), "r");
  if (p == nullptr) return out;
  char line[128];
  while (std::fgets(line, sizeof line, p) != nullptr) out.push_back(std::strtod(line, nullptr));
  pclose(p);
  return out;
}

// One function of the expression language and its counterpart in R, written as an expression on
// the whole argument vector v.
struct Peer_case {
  const char* fn;
  const char* rexpr;
  std::vector<double> args;
  double tolerance;  // relative
};

TEST(FunctionsAgainstR, DistributionsFactorialsAndDates) {
  if (!have_r()) GTEST_SKIP() << "Rscript is not installed; the comparison with R is skipped.";
  // R's factorial gets the truncated argument, so 12.7 is compared with 12!. The two date
  // functions are inverses: 19700101 goes with day 0, 19691231 with -1 and 20000229 with 11016.
  const std::vector<Peer_case> cases = {
      {"pnorm", "pnorm(v, lower.tail=FALSE)", {-3.5, -1.96, -0.5, 0, 0.3, 1, 1.644853627, 2.5, 5, 8}, 1e-9},
      {"qnorm", "qnorm(v, lower.tail=FALSE)", {1e-10, 0.001, 0.025, 0.05, 0.2, 0.5, 0.8, 0.975, 0.999}, 1e-7},  // 1 - v costs digits in the far tail
      {"inht", "atanh(v)", {-0.99, -0.5, 0, 0.1, 0.5, 0.9, 0.999}, 1e-12},
      {"fact", "factorial(trunc(v))", {0, 1, 2, 5, 10, 12.7, 20, 25, 50}, 1e-9},
      {"julian", "as.numeric(as.Date(sprintf(\"%08d\", as.integer(v)), \"%Y%m%d\"))",
       {19700101, 19700102, 20000229, 19691231, 18991231, 20261227, 19000301}, 0},
      {"greg", "as.numeric(format(as.Date(v, origin=\"1970-01-01\"), \"%Y%m%d\"))",
       {0, 1, -1, 11016, -25568, 20814, 59}, 0},
  };
  for (const auto& c : cases) {
    const auto expected = r_values(c.rexpr, c.args);
    ASSERT_EQ(expected.size(), c.args.size()) << c.fn;
    for (std::size_t k = 0; k < c.args.size(); ++k) {
      const double got = calc(c.fn, c.args[k]);
      // The tolerance grows with the expected value only above 1: for 5! = 120 it is 1.2e-7, while
      // a probability is held to 1e-9 as it stands. The dates have tolerance 0 and must agree
      // exactly.
      const double tol = c.tolerance * std::max(1.0, std::fabs(expected[k]));
      EXPECT_NEAR(got, expected[k], tol) << c.fn << " " << c.args[k];
    }
  }
}

}  // namespace
