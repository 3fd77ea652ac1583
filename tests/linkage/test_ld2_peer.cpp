// The two-locus estimates of 200 unrelated people beside outside tools on
// the same genotypes: D, D' and r-squared of the EM fit and of the closed
// form against R's genetics::LD, the EM haplotype frequencies against
// haplo.stats::haplo.em, and r-squared and D' against plink1.9 --ld.  Each
// comparison skips when its tool is missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/r_peer.hpp"
#include "linkage/cubicld.hpp"
#include "linkage/ld2.hpp"

namespace {

struct Sample {
  std::vector<std::array<std::int32_t, 4>> people;  // alleles a1 a2 at marker 1, b1 b2 at marker 2
  std::vector<double> counts;                        // the nine two-locus genotype counts
};

// 200 people, haplotypes drawn with pA = 0.35, pB = 0.45 and D = 0.06.
Sample sample() {
  Sample s;
  std::mt19937 rng(20261228u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double pa = 0.35, pb = 0.45, d = 0.06;
  const double f[4] = {pa * pb + d, pa * (1 - pb) - d, (1 - pa) * pb - d, (1 - pa) * (1 - pb) + d};
  s.counts.assign(10, 0.0);
  for (int i = 0; i < 200; ++i) {
    std::int32_t a[2], b[2];
    for (int g = 0; g < 2; ++g) {
      double x = u(rng);
      int h = 0;
      while (h < 3 && x >= f[h]) x -= f[h++];
      a[g] = h < 2 ? 1 : 2;
      b[g] = h % 2 == 0 ? 1 : 2;
    }
    s.people.push_back({a[0], a[1], b[0], b[1]});
    const std::int32_t g1 = a[0] + a[1] - 1, g2 = b[0] + b[1] - 1;
    s.counts[static_cast<std::size_t>((g1 - 1) * 3 + g2)] += 1.0;
  }
  return s;
}

ld2::Fit em_fit(const Sample& s) {
  alleles_class::Allele_data a;
  a.nall = 2;
  a.ngtp = 3;
  a.alleles = {0, 1, 2};
  const ld2::Pair pair{"snp1", "snp2", &a, &a};
  std::vector<double> c = s.counts;
  ld2::Fit fit;
  const std::string out = kvtest::capture([&] { ld2::ld2(pair, {1, 9, 16, 0}, c, 1, fit); });
  // The report shows what the fit holds: its haplotype-(1,1) row (D and
  // D'), Hedrick's D' and r-squared, to its 4 decimals.
  const auto after = [&](const std::string& label, std::size_t skip) {
    const std::size_t at = out.find(label);
    return at == std::string::npos ? -99.0 : std::strtod(out.c_str() + at + label.size() + skip, nullptr);
  };
  EXPECT_NEAR(after("r-squared =", 0), fit.r2, 5e-5);
  EXPECT_NEAR(after("Hedrick weighted mean D' =", 0), fit.weighted, 5e-5);
  EXPECT_NEAR(after("\n   1   1   ", 26), fit.d[1], 5e-5);
  EXPECT_NEAR(after("\n   1   1   ", 36), fit.dprime[1], 5e-5);
  return fit;
}

std::string folder(const std::string& name) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

TEST(Ld2Peer, DAndDprimeAndR2AgainstGeneticsLd) {
  if (!rpeer::have_r("genetics")) GTEST_SKIP() << "R package genetics is not installed";
  const Sample s = sample();
  const std::string dir = folder("ld2_genetics");
  {
    std::ofstream out(dir + "/g.csv");
    for (const auto& p : s.people) out << p[0] << "/" << p[1] << "," << p[2] << "/" << p[3] << "\n";
  }
  // |D|: which allele genetics takes as its first is its own choice.
  const std::vector<double> r = rpeer::run("suppressMessages(library(genetics))\n"
                                           "x <- read.csv('" + dir + "/g.csv', header = FALSE, colClasses = 'character')\n"
                                           "l <- LD(genotype(x[[1]]), genotype(x[[2]]))\n"
                                           "cat(abs(l$D), l$\"D'\", l$r^2, sep = '\\n')\n");
  ASSERT_EQ(r.size(), 3u) << "genetics::LD gave no numbers";
  const ld2::Fit fit = em_fit(s);
  EXPECT_NEAR(std::fabs(fit.d[1]), r[0], 1e-3);
  EXPECT_NEAR(fit.weighted, r[1], 1e-3);
  EXPECT_NEAR(std::fabs(fit.dprime[1]), r[1], 1e-3);
  EXPECT_NEAR(fit.r2, r[2], 1e-3);
  const cubicld::Estimate e = cubicld::estimate(1, s.counts);
  const double pa = (e.hap[1] + e.hap[2]) / e.t, pb = (e.hap[1] + e.hap[3]) / e.t;
  EXPECT_NEAR(std::fabs(e.hap[1] / e.t - pa * pb), r[0], 1e-3);
  EXPECT_NEAR(e.dprime, r[1], 1e-3);
  EXPECT_NEAR(e.r2, r[2], 1e-3);
  // The sample does carry disequilibrium.
  EXPECT_GT(r[2], 0.02);
  std::filesystem::remove_all(dir);
}

TEST(Ld2Peer, HaplotypeFrequenciesAgainstHaploEm) {
  if (!rpeer::have_r("haplo.stats")) GTEST_SKIP() << "R package haplo.stats is not installed";
  const Sample s = sample();
  const std::string dir = folder("ld2_haplo");
  {
    std::ofstream out(dir + "/g.txt");
    for (const auto& p : s.people) out << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << "\n";
  }
  const std::vector<double> r = rpeer::run(
      "suppressMessages(library(haplo.stats))\n"
      "g <- as.matrix(read.table('" + dir + "/g.txt'))\n"
      "h <- haplo.em(g, locus.label = c('snp1', 'snp2'), control = haplo.em.control(min.posterior = 1e-9))\n"
      "for (i in 1:2) for (j in 1:2) cat(sum(h$hap.prob[h$haplotype[, 1] == i & h$haplotype[, 2] == j]), '\\n')\n");
  ASSERT_EQ(r.size(), 4u) << "haplo.em gave no numbers";
  const ld2::Fit fit = em_fit(s);
  for (std::size_t h = 1; h <= 4; ++h) EXPECT_NEAR(fit.freq[h], r[h - 1], 1e-3) << h;
  const cubicld::Estimate e = cubicld::estimate(1, s.counts);
  for (std::size_t h = 1; h <= 4; ++h) EXPECT_NEAR(e.hap[h] / e.t, r[h - 1], 1e-3) << h;
  std::filesystem::remove_all(dir);
}

// plink's "R-sq = x   D' = y" line of a --ld report.
bool plink_ld(const std::string& log, double& r2, double& dprime) {
  const std::size_t a = log.find("R-sq = "), b = log.find("D' = ");
  if (a == std::string::npos || b == std::string::npos) return false;
  r2 = std::strtod(log.c_str() + a + 7, nullptr);
  dprime = std::strtod(log.c_str() + b + 5, nullptr);
  return true;
}

TEST(Ld2Peer, R2AndDprimeAgainstPlink) {
  if (!kvtest::have_tool("plink1.9")) GTEST_SKIP() << "plink1.9 is not installed";
  const Sample s = sample();
  const std::string dir = folder("ld2_plink");
  {
    std::ofstream ped(dir + "/x.ped"), map(dir + "/x.map");
    map << "1 snp1 0 1000\n1 snp2 0 2000\n";
    const char code[3] = {'0', 'A', 'C'};
    int i = 0;
    for (const auto& p : s.people)
      ped << "f" << ++i << " i" << i << " 0 0 1 -9 " << code[p[0]] << " " << code[p[1]] << " " << code[p[2]] << " "
          << code[p[3]] << "\n";
  }
  const std::string out =
      kvtest::command_output("cd " + dir + " && plink1.9 --file x --ld snp1 snp2 --allow-no-sex --out x 2>&1");
  double r2 = 0.0, dprime = 0.0;
  ASSERT_TRUE(plink_ld(out, r2, dprime)) << out;
  const ld2::Fit fit = em_fit(s);
  EXPECT_NEAR(fit.r2, r2, 1e-3);
  EXPECT_NEAR(fit.weighted, dprime, 1e-3);
  const cubicld::Estimate e = cubicld::estimate(1, s.counts);
  EXPECT_NEAR(e.r2, r2, 1e-3);
  EXPECT_NEAR(e.dprime, dprime, 1e-3);
  std::filesystem::remove_all(dir);
}

}  // namespace
