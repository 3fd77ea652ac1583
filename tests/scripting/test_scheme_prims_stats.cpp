// The distribution functions and normal draws seen from Scheme: upper tails,
// argument errors, and agreement with R over a table of arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/r_peer.hpp"
#include "foundations/rndseed.hpp"
#include "scheme_prims_eval.hpp"

using prims_test::Case;
using prims_test::error_of;
using prims_test::value_of;

namespace {

double number_of(const std::string& expr) {
  std::string v = value_of(expr);
  try {
    return std::stod(v);
  } catch (...) {
    ADD_FAILURE() << expr << " printed " << v;
    return std::nan("");
  }
}

// Number of top-level elements of a printed list "(a b c)".
int printed_length(const std::string& v) {
  std::istringstream in(v.substr(1, v.size() - 2));
  int n = 0;
  std::string w;
  while (in >> w) ++n;
  return n;
}

}  // namespace

TEST(SchemePrimsStats, KnownValues) {
  struct Num {
    const char* expr;
    double expected;
    double tol;
  };
  const Num cases[] = {
      {"(pnorm 1.959964)", 0.025, 1e-7},
      {"(pnorm 0)", 0.5, 1e-12},
      {"(qnorm 0.025)", 1.959964, 1e-6},
      {"(qnorm 0.5)", 0.0, 1e-12},
      {"(pchisq 3.84 1)", 0.05004352, 1e-7},
      {"(pchisq 2 2)", std::exp(-1.0), 1e-10},
      {"(pchisq 2 2.9)", std::exp(-1.0), 1e-10},  // degrees of freedom truncated
      {"(qchisq 0.05 1)", 3.841459, 1e-5},
      {"(pgamma 1 1)", 1.0 - std::exp(-1.0), 1e-10},
      {"(lgamma 1)", 0.0, 1e-12},
      {"(lgamma 5)", std::log(24.0), 1e-8},
      {"(bivnor 0 0 0.5)", 1.0 / 3.0, 1e-10},
      {"(bivnor 0 0 0)", 0.25, 1e-12},
      {"(pf 1 1 1)", 0.5, 1e-7},
      // The Mendell-Elston approximation is exact for two variables at zero.
      {"(pmvnorm '(0 0) '(0 0) '(0.0))", 0.25, 1e-7},
      {"(pmvnorm '(0 0 0) 0 '(0 0 0))", 0.125, 1e-7},
      {"(pmvnorm '(0 0) '(-1 -1) '(0.0))", 0.25, 1e-7},
      // Genz's integrator on orthants with closed forms: 1/4 + asin(r)/(2 pi)
      // for two variables, 1/8 + 3 asin(r)/(4 pi) for three.
      {"(pmvnorm '(0 0) '(0 0) '(0.5) 'genz)", 1.0 / 3.0, 2e-4},
      {"(pmvnorm '(0 0 0) '(1 1 1) '(0.5 0.5 0.5) 'genz)", 0.25, 2e-4},
  };
  for (const Num& c : cases) EXPECT_NEAR(number_of(c.expr), c.expected, c.tol) << c.expr;
  EXPECT_EQ(value_of("(= (qchisq 0.05 2.9) (qchisq 0.05 2))"), "#t");
  EXPECT_EQ(value_of("(lgamma 1)"), value_of("0.0"));
  // The noncentral routine with ncp 0: one minus its central CDF.
  EXPECT_NEAR(number_of("(pchisq 3.84 1 0)"), 0.05004352, 1e-5);
}

TEST(SchemePrimsStats, ArgumentErrors) {
  const Case cases[] = {
      {"(pnorm \"a\")", "pnorm needs a numerical argument!"},
      {"(qnorm)", "qnorm needs a numerical argument!"},
      {"(pchisq 3.84)", "pchisq needs at least two numerical arguments!"},
      {"(qchisq 0.05 'a)", "qchisq needs two numerical arguments!"},
      {"(pf 1 2)", "pf needs F, df1, df2!"},
      {"(bivnor 0 0)", "bivnor needs z1, z2 and r!"},
      {"(pgamma 1)", "pgamma needs two numerical arguments!"},
      {"(lgamma 'x)", "lgamma needs a numerical argument!"},
      {"(pmvnorm 0 '(0 0) '(0.5))", "pmvnorm needs thresholds, directions, correlation matrix!"},
      {"(pmvnorm '(0 0) '(0 0) 0.5)", "pmvnorm needs thresholds, directions, correlation matrix!"},
      {"(pmvnorm '(0 0) '(0 0) '(0.5 0.1))", "pmvnorm expects n thresholds and n*(n-1)/2 correlations!"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.expr), c.expected) << c.expr;
  // Further arguments are ignored.
  EXPECT_EQ(error_of("(pnorm 1 'x)"), "<no error>");
}

TEST(SchemePrimsStats, NormalDraws) {
  std::string three = value_of("(rnorm 3)");
  ASSERT_GE(three.size(), 2u);
  EXPECT_EQ(three.front(), '(');
  EXPECT_EQ(printed_length(three), 3);
  EXPECT_EQ(value_of("(rnorm 0)"), "()");
  EXPECT_EQ(value_of("(rnorm -2)"), "()");
  EXPECT_EQ(value_of("(real? (rnorm))"), "#t");
  EXPECT_EQ(value_of("(length (rnorm 5))"), "5");
  EXPECT_EQ(value_of("(real? (car (rnorm 1)))"), "#t");
}

// Under the null, P-values from squared normal draws fall below 0.05 about
// one time in twenty.
TEST(SchemePrimsStats, NullSimulation) {
  rndseed::ix = 1234;
  rndseed::iy = 5678;
  rndseed::iz = 9012;
  value_of(
      "(define (count-below l k) (if (null? l) k (count-below (cdr l) "
      "(if (< (pchisq (* (car l) (car l)) 1) 0.05) (+ k 1) k))))");
  double k = number_of("(count-below (rnorm 4000) 0)");
  EXPECT_NEAR(k / 4000.0, 0.05, 0.012);
  double m = number_of(
      "(let loop ((l (rnorm 4000)) (k 0)) (if (null? l) k "
      "(loop (cdr l) (if (< (* 2 (pnorm (abs (car l)))) 0.05) (+ k 1) k))))");
  EXPECT_NEAR(m / 4000.0, 0.05, 0.012);
}

// The same arguments given to R: pnorm, qnorm, pchisq as upper tails and
// bivnor as mvtnorm's orthant probability above both thresholds.
TEST(SchemePrimsStats, AgreesWithR) {
  if (std::system("Rscript -e 'library(mvtnorm)' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Rscript with mvtnorm is not installed";
  struct Peer {
    const char* ours;
    const char* r;
    double tol;
  };
  const Peer table[] = {
      {"(pnorm -3.5)", "pnorm(-3.5, lower.tail=FALSE)", 1e-12},
      {"(pnorm 0.3)", "pnorm(0.3, lower.tail=FALSE)", 1e-12},
      {"(pnorm 6.2)", "pnorm(6.2, lower.tail=FALSE)", 1e-12},
      {"(qnorm 0.001)", "qnorm(0.001, lower.tail=FALSE)", 1e-7},
      {"(qnorm 0.3)", "qnorm(0.3, lower.tail=FALSE)", 1e-7},
      {"(qnorm 0.975)", "qnorm(0.975, lower.tail=FALSE)", 1e-7},
      {"(pchisq 0.5 1)", "pchisq(0.5, 1, lower.tail=FALSE)", 1e-9},
      {"(pchisq 12.3 4)", "pchisq(12.3, 4, lower.tail=FALSE)", 1e-9},
      {"(pchisq 30 10)", "pchisq(30, 10, lower.tail=FALSE)", 1e-9},
      {"(pchisq 5 2 1.5)", "pchisq(5, 2, ncp=1.5, lower.tail=FALSE)", 1e-5},
      {"(pchisq 10 3 4)", "pchisq(10, 3, ncp=4, lower.tail=FALSE)", 1e-5},
      {"(qchisq 0.01 1)", "qchisq(0.01, 1, lower.tail=FALSE)", 1e-6},
      {"(qchisq 0.2 2)", "qchisq(0.2, 2, lower.tail=FALSE)", 1e-9},
      // Above two degrees of freedom Goldstein's approximation refined on the tail.
      {"(qchisq 0.01 3)", "qchisq(0.01, 3, lower.tail=FALSE)", 1e-9},
      {"(qchisq 0.5 12)", "qchisq(0.5, 12, lower.tail=FALSE)", 1e-9},
      {"(qchisq 1e-6 5)", "qchisq(1e-6, 5, lower.tail=FALSE)", 1e-9},
      {"(qchisq 0.999 3)", "qchisq(0.999, 3, lower.tail=FALSE)", 1e-9},
      {"(qnorm 1e-20)", "qnorm(1e-20, lower.tail=FALSE)", 1e-9},
      {"(pf 2.5 3 20)", "pf(2.5, 3, 20, lower.tail=FALSE)", 1e-7},
      {"(pgamma 2 3)", "pgamma(2, 3)", 1e-8},
      {"(lgamma 7.5)", "lgamma(7.5)", 1e-8},
      {"(lgamma 0.3)", "lgamma(0.3)", 1e-8},
      {"(bivnor 0.5 -0.3 0.4)",
       "pmvnorm(lower=c(0.5,-0.3), upper=c(Inf,Inf), corr=matrix(c(1,0.4,0.4,1),2))", 1e-6},
      {"(bivnor 1 1 -0.7)",
       "pmvnorm(lower=c(1,1), upper=c(Inf,Inf), corr=matrix(c(1,-0.7,-0.7,1),2))", 1e-6},
      {"(bivnor -1.2 0.8 0.9)",
       "pmvnorm(lower=c(-1.2,0.8), upper=c(Inf,Inf), corr=matrix(c(1,0.9,0.9,1),2))", 1e-6},
  };
  std::string script = "suppressMessages(library(mvtnorm)); set.seed(1);";
  for (const Peer& p : table) script += " cat(format(as.numeric(" + std::string(p.r) + "), digits=15), '\\n');";
  std::string cmd = "Rscript -e \"" + script + "\" 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<double> peer;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe)) peer.push_back(std::strtod(buf, nullptr));
  pclose(pipe);
  ASSERT_EQ(peer.size(), std::size(table));
  for (std::size_t i = 0; i < std::size(table); ++i) {
    double ours = number_of(table[i].ours);
    EXPECT_NEAR(ours, peer[i], table[i].tol * std::max(1.0, std::fabs(peer[i]))) << table[i].ours;
  }
}

// pmvnorm's directions mean one thing for both methods: 0 or more the upper
// tail above the threshold, negative the lower tail below it.  Orthants
// with thresholds other than 0 and mixed directions against mvtnorm (its
// lattice rule run to 1e-7): Genz's integrator within its own error bound
// (5e-5 by default) and the Mendell-Elston approximation within the few
// thousandths it carries.
TEST(SchemePrimsStats, PmvnormDirectionsAgreeWithR) {
  if (!rpeer::have_r("mvtnorm")) GTEST_SKIP() << "Rscript with mvtnorm is not installed";
  struct Orthant {
    std::vector<double> t;
    std::vector<int> dir;
    std::vector<double> r;  // strictly lower triangle, row by row
  };
  const Orthant cases[] = {
      {{0.5, -0.3}, {0, 0}, {0.4}},
      {{0.5, -0.3}, {1, -1}, {0.4}},
      {{-1.2, 0.8}, {-1, -1}, {-0.6}},
      {{1.0, 0.5, 0.8}, {0, 0, 0}, {0.3, 0.2, 0.4}},
      {{1.0, 0.5, 0.8}, {1, -1, 0}, {0.3, 0.2, 0.4}},
      {{1.0, 0.5, 0.8}, {-1, -1, -1}, {0.3, 0.2, 0.4}},
      {{-0.5, 0.2, 1.1, 0.3}, {0, -1, 0, -1}, {0.5, 0.3, 0.2, 0.1, 0.4, 0.25}},
      {{0.7, -0.4, 0.0, 1.5, -1.0}, {-1, 2, 0, -3, 1}, {0.2, 0.1, 0.3, 0.0, -0.2, 0.1, 0.3, 0.2, 0.1, 0.4}},
  };
  auto list = [](const auto& v) {
    std::ostringstream s;
    s.precision(17);
    s << "'(";
    for (std::size_t i = 0; i < v.size(); ++i) s << (i ? " " : "") << v[i];
    s << ")";
    return s.str();
  };
  std::string script = "suppressMessages(library(mvtnorm))\nset.seed(1)\n";
  for (const Orthant& c : cases) {
    const std::size_t n = c.t.size();
    std::ostringstream s;
    s.precision(17);
    s << "R <- diag(" << n << ")\n";
    std::size_t k = 0;
    for (std::size_t i = 2; i <= n; ++i)
      for (std::size_t j = 1; j < i; ++j, ++k)
        s << "R[" << i << "," << j << "] <- R[" << j << "," << i << "] <- " << c.r[k] << "\n";
    s << "lo <- c(";
    for (std::size_t i = 0; i < n; ++i) s << (i ? "," : "") << (c.dir[i] < 0 ? "-Inf" : std::to_string(c.t[i]));
    s << ")\nup <- c(";
    for (std::size_t i = 0; i < n; ++i) s << (i ? "," : "") << (c.dir[i] < 0 ? std::to_string(c.t[i]) : "Inf");
    s << ")\ncat(sprintf('%.15g', pmvnorm(lower = lo, upper = up, corr = R, "
         "algorithm = GenzBretz(maxpts = 2000000, abseps = 1e-7))), sep = '\\n')\n";
    script += s.str();
  }
  const auto peer = rpeer::run(script);
  ASSERT_EQ(peer.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Orthant& c = cases[i];
    const std::string args = list(c.t) + " " + list(c.dir) + " " + list(c.r);
    const double genz = number_of("(pmvnorm " + args + " 'genz)");
    const double me = number_of("(pmvnorm " + args + ")");
    EXPECT_NEAR(genz, peer[i], 1e-4) << args;
    EXPECT_NEAR(me, peer[i], 0.003) << args;
  }
}

// Far tails and quantiles from Scheme keep their digits: R's values.
TEST(SchemePrimsStats, FarTails) {
  EXPECT_NEAR(number_of("(pf 50 3 100)") / 7.9444246790876105e-20, 1.0, 1e-9);
  EXPECT_NEAR(number_of("(pchisq 300 3)") / 9.948758346327708e-65, 1.0, 1e-9);
  EXPECT_NEAR(number_of("(qchisq 1e-6 5)"), 35.888186879672872, 1e-9);
  EXPECT_NEAR(number_of("(qchisq 1e-8 3)"), 40.129999017688228, 1e-9);
  // qnorm takes an upper tail: below 1e-16, 1 - p was 1 and the quantile 9.
  EXPECT_NEAR(number_of("(qnorm 1e-20)"), 9.2623400897984052, 1e-9);
  EXPECT_NEAR(number_of("(qnorm 1e-300)"), 37.047096299361201, 1e-9);
  EXPECT_NEAR(number_of("(qnorm 0.999)"), -3.0902323061678132, 1e-9);
  EXPECT_EQ(value_of("(qnorm 0.5)"), value_of("0.0"));
  EXPECT_EQ(value_of("(qnorm 0)"), value_of("9.0"));
  EXPECT_EQ(value_of("(qnorm 1)"), value_of("-9.0"));
}

TEST(SchemePrimsStats, LgammaAtAndBelowZeroIsTheLogOfTheAbsoluteGamma) {
  // gamma(-1/2) = -2 sqrt(pi), gamma(-3/2) = 4 sqrt(pi) / 3,
  // gamma(-5/2) = -8 sqrt(pi) / 15; 0 and the negative integers are poles.
  const double root_pi = std::sqrt(std::acos(-1.0));
  const struct {
    const char* expr;
    double expected;
  } cases[] = {
      {"(lgamma -0.5)", std::log(2.0 * root_pi)},
      {"(lgamma -1.5)", std::log(4.0 * root_pi / 3.0)},
      {"(lgamma -2.5)", std::log(8.0 * root_pi / 15.0)},
  };
  for (const auto& c : cases) EXPECT_NEAR(number_of(c.expr), c.expected, 1e-10) << c.expr;
  EXPECT_NEAR(number_of("(lgamma -1.5)"), 0.860047015376481, 1e-12);
  for (const char* pole : {"(lgamma 0)", "(lgamma -1)", "(lgamma -3)", "(lgamma 0.0)"}) {
    const double v = number_of(pole);
    EXPECT_TRUE(std::isinf(v) && v > 0) << pole << " gives " << value_of(pole);
  }
}
