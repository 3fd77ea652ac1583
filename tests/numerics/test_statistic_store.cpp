// The per-locus statistic store read back: Fisher's combined P of `sum com`
// and of the decade table of `sum tab` under the null (uniform P-values),
// and against R's pchisq.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/locus_data.hpp"
#include "descriptive/statistic_exports.hpp"
#include "numerics/statistic_store.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/basics.hpp"

namespace {

namespace ld = locus_data;

// n user loci L1..Ln (markers on chromosome 1, no map) after the automatic
// variables, every statistic -9999.
void make_table(std::int32_t n) {
  // The order matters here: the tables are sized first, then nloci goes back to 0 so that
  // setup_auto fills slots 1 to 16 and the user loci follow from 17. With n = 3 the last locus is
  // slot 19, inside the 23 slots asked for.
  ld::cleanup_loci();
  ld::setup_loci(n + 20);
  ld::nloci = 0;
  ld::setup_auto();
  // Each pass fills slot nloci + 1 and raises nloci only afterwards, so the count covers finished
  // slots only.
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::size_t k = static_cast<std::size_t>(ld::nloci + 1);
    ld::loc[k] = text::pad("L" + std::to_string(j), ld::name_length);
    ld::loctyp[k] = 1;
    ld::group[k] = "1 ";
    ++ld::nloci;
  }
  ld::setup_stat("test", 0);
  // Identity order: locus j is listed at place j.
  for (std::int32_t j = 1; j <= ld::nloci; ++j) ld::locord[static_cast<std::size_t>(j)] = j;
}

// Slot 17 is L1, the first one after the automatic variables. Only p.size() slots are overwritten,
// so a shorter vector would leave older P-values behind it in the same table.
void set_p(const std::vector<double>& p) {
  for (std::size_t j = 0; j < p.size(); ++j) ld::locstat[17 + j] = p[j];
}

// Callers pass ld::nloci, not the number of P-values, so the automatic variables, whose statistics
// are missing, must not enter the sum.
double combined(std::int32_t n) {
  double pval = -1.0;
  kvtest::capture([&] { statistic_exports::combine_stats(n, pval, 0); });
  return pval;
}

// The text after "Fisher P = " in the decade table.
std::string fisher_text() {
  const std::string out = kvtest::capture([] { statistic_store::tabstat(); });
  const std::size_t at = out.find("Fisher P = ");
  // An empty result means that the label was not printed; callers can tell this from a P-value.
  if (at == std::string::npos) return {};
  return out.substr(at + 11, 6);
}

TEST(StatisticStore, RankstatOrdersAndSkipsMissing) {
  make_table(3);
  set_p({0.5, basics::missing_real, 0.01});
  std::int32_t n = -1;
  statistic_store::rankstat(n);
  EXPECT_EQ(n, 2);
  // L1 to L3 sit in slots 17 to 19. L2 is missing, so the ascending order is 0.01 (slot 19), then
  // 0.5 (slot 17), and the unused tail of wloc is 0.
  EXPECT_EQ(ld::wloc[1], 19);
  EXPECT_EQ(ld::wloc[2], 17);
  for (std::int32_t k = 3; k <= ld::nloci; ++k) EXPECT_EQ(ld::wloc[static_cast<std::size_t>(k)], 0);
}

TEST(StatisticStore, DecadeTableAndItsInterruptedWalk) {
  make_table(3);
  set_p({0.5, 0.02, 0.003});
  const std::string whole = kvtest::capture([] { statistic_store::tabstat(); });
  EXPECT_NE(whole.find("10^-3         0    0.0    0.0 \n"), std::string::npos) << whole;
  EXPECT_NE(whole.find("10^0          1   33.3  100.0  L1\n"), std::string::npos) << whole;
  // Fisher by hand: the product of the P-values is 3e-5 and -ln of it is 10.414, so P = 3e-5 (1 +
  // 10.414 + 10.414^2/2) = 0.0020. Lambda agrees with the median P, 0.02: its chi-square of 5.41
  // on 1 df over the null median 0.455 is 11.90.
  EXPECT_NE(whole.find("Lambda   =  11.90\nFisher P = 0.0020\n"), std::string::npos) << whole;
  // An interrupt ends the walk at the first change of decade: the next
  // decade shows 0, and Fisher's P covers the one value summed (ln 0.003,
  // still on 6 degrees of freedom: chip(11.618, 6) = 0.0710).
  interrupt::irupt = 1;
  const std::string cut = kvtest::capture([] { statistic_store::tabstat(); });
  // The flag is global; left at 1 it would cut short the walk in later tests too.
  interrupt::irupt = 0;
  EXPECT_NE(cut.find("10^-3         0    0.0    0.0 \n10^-2         0    0.0    0.0 \n\nLambda   =  11.90\n"
                     "Fisher P = 0.0710\n"),
            std::string::npos)
      << cut;
}

TEST(StatisticStore, CombinedPOfUniformPIsUniform) {
  constexpr std::int32_t k = 5;
  constexpr int replicates = 4000;
  make_table(k);
  // A fixed seed keeps the rejection count the same from run to run.
  std::mt19937 rng(20261227);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int below = 0;
  std::vector<double> p(k);
  for (int r = 0; r < replicates; ++r) {
    for (double& x : p) x = u(rng);
    set_p(p);
    if (combined(ld::nloci) < 0.05) ++below;
  }
  // The binomial SD of the rejection rate is sqrt(0.05 x 0.95 / 4000) = 0.0034, so the tolerance
  // is about 3.5 SD.
  EXPECT_NEAR(static_cast<double>(below) / replicates, 0.05, 0.012);
}

TEST(StatisticStore, DecadeTableFisherPOfUniformPIsUniform) {
  constexpr std::int32_t k = 4;
  constexpr int replicates = 1500;
  make_table(k);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int below = 0;
  std::vector<double> p(k);
  for (int r = 0; r < replicates; ++r) {
    for (double& x : p) x = u(rng);
    set_p(p);
    const std::string t = fisher_text();
    // Without this stop an empty text would be read by strtod as 0 and counted as a rejection.
    ASSERT_FALSE(t.empty());
    // Texts below 0.0001 are written as 1e-5 and so on: all below 0.05.
    if (std::strtod(t.c_str(), nullptr) < 0.05 || t.find('e') != std::string::npos) ++below;
  }
  // Fewer replicates than in the test above give an SD of 0.0056, hence the wider tolerance, about
  // 3.2 SD.
  EXPECT_NEAR(static_cast<double>(below) / replicates, 0.05, 0.018);
}

TEST(StatisticStore, FisherPAgreesWithR) {
  if (!kvtest::have_tool("Rscript")) GTEST_SKIP() << "Rscript missing: skipped";
  const std::vector<std::vector<double>> cases = {
      {0.003, 0.02, 0.5}, {0.01, 0.2}, {0.9, 0.8, 0.7, 0.05, 0.3}, {0.04, 0.04, 0.04, 0.04}};
  std::ostringstream script;
  // Seventeen digits carry each double to R unchanged.
  script.precision(17);
  for (const auto& c : cases) {
    script << "p <- c(";
    for (std::size_t j = 0; j < c.size(); ++j) script << (j ? "," : "") << c[j];
    script << ")\ncat(sprintf('%.15g', pchisq(-2 * sum(log(p)), 2 * length(p), lower.tail = FALSE)), '\\n')\n";
  }
  kvtest::write_file("fisher_r.R", script.str());
  FILE* pipe = popen("Rscript fisher_r.R 2>/dev/null", "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<double> r;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) r.push_back(std::strtod(buf, nullptr));
  pclose(pipe);
  std::remove("fisher_r.R");
  // If R fails or prints too little there are fewer lines than cases, and r[i] below would read
  // past the end.
  ASSERT_EQ(r.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto n = static_cast<std::int32_t>(cases[i].size());
    // The table is rebuilt for each case because the number of loci changes.
    make_table(n);
    set_p(cases[i]);
    EXPECT_NEAR(combined(ld::nloci), r[i], 1e-7 * r[i]) << "case " << i;
    char text[16];
    // Same width as the six characters that fisher_text cuts out. For {0.01, 0.2} the P-value is
    // 0.002 (1 + 6.2146) = 0.0144.
    std::snprintf(text, sizeof text, "%6.4f", r[i]);
    EXPECT_EQ(fisher_text(), std::string(text)) << "case " << i;
  }
}

}  // namespace
