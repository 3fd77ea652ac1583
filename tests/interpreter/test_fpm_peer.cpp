// The finite polygenic model without a QTL effect or random effect is a
// plain regression: its posterior means must agree with R's maximum
// likelihood fits of the same data (lm, glm binomial and Poisson,
// survival::survreg Weibull) within 4 Monte Carlo standard errors plus a
// fifth of R's standard error.  The Weibull data have a falling hazard
// (shape 0.7).  Skipped without R or its survival package.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "common/kvtest.hpp"
#include "common/r_peer.hpp"
#include "interpreter/program_runner.hpp"

namespace {

// 1,000 pairs of unrelated members with a covariate cx and four responses.
void write_members(const std::string& path) {
  std::mt19937_64 g(4646);
  std::normal_distribution<double> z(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::ofstream f(path);
  f << "# ped id fa mo sex yq cx aff cnt tt st\n";
  f.precision(10);
  for (int i = 1; i <= 1000; ++i)
    for (int j = 1; j <= 2; ++j) {
      const double x = z(g);
      const double y = 1.0 + 0.5 * x + z(g);
      const double p = 1.0 / (1.0 + std::exp(0.3 - 0.8 * x));
      const int aff = u(g) < p ? 2 : 1;
      std::poisson_distribution<int> pois(std::exp(0.2 + 0.4 * x));
      const int cnt = pois(g);
      const double t = std::exp(1.0 + 0.5 * x + std::log(-std::log(1.0 - u(g))) / 0.7);
      const double c = -std::log(1.0 - u(g)) / 0.05;
      f << "P" << i << " " << j << " x x " << (j == 1 ? "m" : "f") << " " << y << " " << x << " " << aff << " "
        << cnt << " " << std::min(t, c) << " " << (t <= c ? 2 : 1) << "\n";
    }
}

struct Row {
  double mean = NAN, mcse = NAN;
};

// Mean and MC-SE of a slot in the results table of the n-th run (from 1).
Row row(const std::string& out, int run, const std::string& name) {
  std::size_t at = 0;
  for (int k = 0; k < run; ++k) at = out.find("----------------  ----------", at + 1);
  Row r;
  if (at == std::string::npos) return r;
  std::istringstream in(out.substr(at));
  std::string line;
  std::getline(in, line);
  const std::string key = (name + std::string(14, ' ')).substr(0, 14) + " ";
  while (std::getline(in, line) && !line.empty()) {
    if (line.rfind(key, 0) != 0) continue;
    std::istringstream v(line.substr(15));
    double mode = 0, sd = 0, zv = 0;
    v >> r.mean >> mode >> sd >> zv >> r.mcse;
  }
  return r;
}

}  // namespace

TEST(FpmPeer, RegressionEffectsAgreeWithMaximumLikelihoodFitsOfR) {
  if (!rpeer::have_r("survival")) GTEST_SKIP() << "R with the survival package is not installed";
  write_members("members.ped");
  const auto r = kvtest::run_program({},
                                     "set loc yq q\nset loc cx q\nset loc aff a\nset loc cnt q\nset loc tt q\n"
                                     "set loc st a\nrea ped members.ped\nrun\nset see 5\n"
                                     "fpm yq cov cx fix a ava 0\n"
                                     "fpm aff cov cx fix a ava 0\n"
                                     "fpm cnt lik poi cov cx fix a ava 0\n"
                                     "fpm tt lik wei cen st cov cx fix a ava 0\nquit\n",
                                     ".");
  ASSERT_EQ(r.status, 0);
  const auto peer = rpeer::run(
      "library(survival)\n"
      "d <- read.table('members.ped', skip = 1)\n"
      "names(d) <- c('ped','id','fa','mo','sex','yq','cx','aff','cnt','tt','st')\n"
      "out <- function(m) for (v in c(m[, 1], m[, 2])) cat(sprintf('%.10g\\n', v))\n"
      "out(summary(lm(yq ~ cx, d))$coef[, 1:2])\n"
      "out(summary(glm(I(aff == 2) ~ cx, binomial, d))$coef[, 1:2])\n"
      "out(summary(glm(cnt ~ cx, poisson, d))$coef[, 1:2])\n"
      "w <- survreg(Surv(tt, st == 2) ~ cx, d, dist = 'weibull')\n"
      "s <- w$scale\n"
      "cat(sprintf('%.10g\\n', c(coef(w) / s, sqrt(diag(vcov(w)))[1:2] / s, -log(s), "
      "sqrt(vcov(w)[3, 3]))))\n");
  ASSERT_EQ(peer.size(), 18u) << r.out;
  const char* fits[] = {"lm", "glm binomial", "glm poisson", "survreg weibull"};
  for (int run = 1; run <= 4; ++run) {
    const std::size_t base = static_cast<std::size_t>(run - 1) * 4;
    const struct {
      const char* slot;
      double est, se;
    } checks[] = {{"mu", peer[base], peer[base + 2]}, {"cx", peer[base + 1], peer[base + 3]}};
    for (const auto& c : checks) {
      const Row f = row(r.out, run, c.slot);
      ASSERT_FALSE(std::isnan(f.mean)) << fits[run - 1] << " " << c.slot << "\n" << r.out;
      EXPECT_LE(std::fabs(f.mean - c.est), 4.0 * f.mcse + 0.2 * c.se)
          << fits[run - 1] << " " << c.slot << ": " << f.mean << " vs " << c.est;
    }
  }
  // The Weibull shape: its logarithm against -log(scale).
  const Row shape = row(r.out, 4, "log Shape");
  ASSERT_FALSE(std::isnan(shape.mean)) << r.out;
  EXPECT_LT(shape.mean, 0.0);  // a falling hazard
  EXPECT_LE(std::fabs(shape.mean - peer[16]), 4.0 * shape.mcse + 0.2 * peer[17]) << shape.mean << " vs " << peer[16];
}
