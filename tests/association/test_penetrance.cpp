// The genotype penetrance model on genotype tables worked out by hand.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <array>
#include <string>
#include <vector>

#include "association/penetrance.hpp"
#include "dataset/alleles_class.hpp"

namespace {

using kvtest::capture;

alleles_class::Allele_data record(const std::vector<std::int32_t>& codes) {
  alleles_class::Allele_data rec;
  alleles_class::setup_freq(10, rec);
  rec.nall = static_cast<std::int32_t>(codes.size());
  rec.ngtp = rec.nall * (rec.nall + 1) / 2;
  for (std::size_t k = 0; k < codes.size(); ++k) rec.alleles[k + 1] = codes[k];
  return rec;
}

struct Row {
  std::int32_t i, j, c2, c1;
};

// start, the rows in order (their texts), finish.
std::vector<std::string> run(penetrance::Model& m, double k, std::int32_t nall, const std::vector<Row>& rows) {
  std::int32_t d2 = 0, d1 = 0;
  for (const Row& r : rows) {
    d2 += r.c2;
    d1 += r.c1;
  }
  penetrance::start(m, k, nall, d2, d1);
  std::vector<std::string> texts;
  for (const Row& r : rows) {
    std::string t = "row";
    penetrance::row(m, r.i, r.j, r.c2, r.c1, t);
    texts.push_back(t);
  }
  penetrance::finish(m);
  return texts;
}

// K = 0.1; 1/1 10 cases 40 controls, 1/2 20 and 40, 2/2 20 and 20 (totals
// 50 and 100).  Population frequencies b = c2 K/50 + c1 0.9/100: 0.38,
// 0.40, 0.22; penetrances 0.02/0.38 = 0.052632, 0.04/0.40 = 0.1,
// 0.04/0.22 = 0.181818; AR = (K - f)/K: 0.4737, 0, -0.8182.  Allele
// frequencies p1 = 0.38 + 0.20 = 0.58, p2 = 0.42; deviations d = f - K:
// -0.047368, 0, 0.081818; alpha1 = 0.58 d11 = -0.027474, alpha2 = 0.42 d22
// = 0.034364; VA = 2 (0.58 alpha1^2 + 0.42 alpha2^2) = 0.0018675; VG =
// 0.58^2 d11^2 + 0.42^2 d22^2 = 0.0019357, VD = 0.0000682; lambda_S =
// (VA/2 + VD/4)/0.01 + 1 = 1.0951; lambda_MZ = 1.19357, whose tetrachoric
// correlation at K = 0.1 is 0.05989 (the orthant probability of two
// liabilities above the 90% point, integrated numerically, reaching
// K^2 lambda_MZ); the lowest homozygote is 1/1: AR (0.1 - 0.052632)/0.1.
const std::vector<Row> diallelic = {{1, 1, 10, 40}, {1, 2, 20, 40}, {2, 2, 20, 20}};

TEST(Penetrance, DiallelicModelByHand) {
  penetrance::Model m;
  const auto texts = run(m, 0.1, 2, diallelic);
  EXPECT_EQ(texts[0], "row     0.0526 0.4737");
  EXPECT_EQ(texts[1], "row     0.1000 0.0000");
  EXPECT_EQ(texts[2], "row     0.1818 -.8182");
  EXPECT_NEAR(m.p[1], 0.58, 1e-12);
  EXPECT_NEAR(m.p[2], 0.42, 1e-12);
  EXPECT_NEAR(m.alpha[1], 0.58 * (0.02 / 0.38 - 0.1), 1e-12);
  EXPECT_NEAR(m.alpha[2], 0.42 * (0.04 / 0.22 - 0.1), 1e-12);
  EXPECT_NEAR(m.va, 0.001867493839426753, 1e-12);
  EXPECT_NEAR(m.vd, 6.816898880520153e-05, 1e-12);
  EXPECT_NEAR(m.lambda_s, 1.0950789166914676, 1e-12);
  EXPECT_NEAR(m.h, 0.059885, 2e-4);
  EXPECT_NEAR(m.ar, (0.1 - 0.02 / 0.38) / 0.1, 1e-12);
  EXPECT_EQ(m.reference, 1);
  const auto rec = record({1, 2});
  EXPECT_EQ(capture([&] { penetrance::block(m, rec); }),
            "\n"
            "     Assumed trait prevalence =   0.1000\n"
            "     Genetic variances VA, VD =   0.0019   0.0001\n"
            "    Sib recurrence risk ratio =   1.0951\n"
            "             MFT Heritability =   0.0599\n"
            "            Attributable risk =   0.4737 (2)\n");
  EXPECT_EQ(capture([&] { penetrance::alleles(m, rec); }),
            "\n"
            "Allele   Pop Freq   Alpha\n"
            "------ ---------- --------\n"
            "     1    0.5800    -.0275\n"
            "     2    0.4200    0.0344\n");
}

TEST(Penetrance, RiskAlleleLabel) {
  // The lowest homozygote 2/2: the label is allele 1 (a letter code here).
  penetrance::Model m;
  run(m, 0.1, 2, {{1, 1, 20, 20}, {1, 2, 20, 40}, {2, 2, 10, 40}});
  EXPECT_EQ(m.reference, 2);
  auto lines = kvtest::lines_of(capture([&] { penetrance::block(m, record({10065, 10071})); }));
  EXPECT_EQ(lines.back(), "            Attributable risk =   0.4737 (A)");
  // Three alleles: "non-" and the reference.
  run(m, 0.1, 3,
      {{1, 1, 10, 10}, {1, 2, 10, 10}, {2, 2, 10, 10}, {1, 3, 10, 10}, {2, 3, 10, 10}, {3, 3, 2, 10}});
  EXPECT_EQ(m.reference, 3);
  lines = kvtest::lines_of(capture([&] { penetrance::block(m, record({4, 7, 12})); }));
  EXPECT_EQ(lines.back().substr(lines.back().size() - 9), " (non-12)");
  // One allele: no other allele to name.
  run(m, 0.1, 1, {{1, 1, 10, 10}});
  lines = kvtest::lines_of(capture([&] { penetrance::block(m, record({3})); }));
  EXPECT_EQ(lines.back(), "            Attributable risk =   0.0000 (-)");
}

TEST(Penetrance, AbsentGenotypeEndsItsRowInADash) {
  penetrance::Model m;
  const auto texts = run(m, 0.1, 2, {{1, 1, 10, 40}, {1, 2, 0, 0}, {2, 2, 20, 20}});
  EXPECT_EQ(texts[1], "row      -");
  EXPECT_EQ(m.d[2], 0.0);
  // It adds nothing to the allele frequencies: b(1/1) = 10 0.1/30 + 40
  // 0.9/60 = 0.63333, b(2/2) = 0.36667.
  EXPECT_NEAR(m.p[1], 0.1 / 3 + 0.6, 1e-12);
  EXPECT_NEAR(m.p[2], 0.2 / 3 + 0.3, 1e-12);
  EXPECT_NEAR(m.p[1] + m.p[2], 1.0, 1e-12);
}

TEST(Penetrance, NoHomozygotesLeaveTheFirstAlleleAsReference) {
  penetrance::Model m;
  run(m, 0.1, 2, {{1, 1, 0, 0}, {1, 2, 30, 50}, {2, 2, 0, 0}});
  EXPECT_EQ(m.lowest, 1.0);
  EXPECT_EQ(m.reference, 1);
  EXPECT_DOUBLE_EQ(m.ar, (0.1 - 1.0) / 0.1);
  // -9 does not fit F6.4: it keeps as many decimals as fit.
  const auto lines = kvtest::lines_of(capture([&] { penetrance::block(m, record({1, 2})); }));
  EXPECT_EQ(lines.back(), "            Attributable risk =   -9.000 (2)");
}

TEST(Penetrance, EmptyTotalsCountAsOne) {
  // No unaffected members: D1 counts as 1; b = a = c2 K/D2.
  penetrance::Model m;
  const auto texts = run(m, 0.2, 2, {{1, 1, 1, 0}, {1, 2, 1, 0}, {2, 2, 0, 0}});
  EXPECT_EQ(texts[0], "row     1.0000 -4.000");
  EXPECT_EQ(texts[2], "row      -");
}

TEST(Penetrance, ModelIsReusedFromMarkerToMarker) {
  penetrance::Model m;
  run(m, 0.1, 3,
      {{1, 1, 10, 10}, {1, 2, 10, 10}, {2, 2, 10, 10}, {1, 3, 10, 10}, {2, 3, 10, 10}, {3, 3, 2, 10}});
  penetrance::Model fresh;
  run(m, 0.1, 2, diallelic);
  run(fresh, 0.1, 2, diallelic);
  EXPECT_EQ(m.p, fresh.p);
  EXPECT_EQ(m.alpha, fresh.alpha);
  EXPECT_EQ(m.va, fresh.va);
  EXPECT_EQ(m.ar, fresh.ar);
  EXPECT_EQ(m.reference, fresh.reference);
}

}  // namespace
