// The kinship-corrected association tests (MQLS, WQLS, the corrected
// chi-square), BLUE allele frequencies and the WQLS chi-square for any
// trait: hand-computed small cases, the trend test of a peer tool on
// unrelated people, and the share of small P-values on gene-dropped null
// data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "kinship/kinship_io.hpp"
#include "kinship/momentibs.hpp"
#include "foundations/status.hpp"
#include "dataset/locus_data.hpp"
#include "kinship/blue.hpp"
#include "kinship/mqls.hpp"
#include "kinship/wqls.hpp"
#include "kinship/popgen_kinship.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/symmetric_matrix.hpp"
#include "numerics/statfuns.hpp"

namespace {

using pedbuilder::female;
using pedbuilder::male;
using pedbuilder::X;
using basics::ix;

const std::string mname = "m                   ";

// The tests of the trait in value column 1.
mqls::Mqls_options opts() {
  mqls::Mqls_options o;
  o.trait = 1;
  return o;
}

// Unrelated people, one marker at columns 1-2 and one trait.
ped_class::Ped_data unrelated(const std::vector<std::pair<pedbuilder::Genotype, double>>& people) {
  std::vector<pedbuilder::Pedigree> peds;
  int k = 0;
  for (const auto& [g, t] : people) {
    ++k;
    peds.push_back({"U" + std::to_string(k), {{"1", "", "", k % 2 ? male : female, {g}, {t}}}});
  }
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  return w;
}

alleles_class::Allele_data frequencies(const ped_class::Ped_data& w, std::int32_t q) {
  alleles_class::Allele_data buf;
  alleles_class::setup_freq(10, buf);
  freq(q, locus_types::marker, 0, w, buf);
  return buf;
}

// The ten people worked by hand: allele 1 has 13 of 20 copies, the four
// cases 4 of 8.
ped_class::Ped_data ten_people() {
  return unrelated({{{1, 1}, 2}, {{1, 2}, 2}, {{1, 2}, 2}, {{2, 2}, 2}, {{1, 1}, 1},
                    {{1, 1}, 1}, {{1, 2}, 1}, {{1, 1}, 1}, {{2, 2}, 1}, {{1, 1}, 1}});
}

TEST(Mqls, ThinAndPredictOnPackedMatrices) {
  // 3 x 3 ((1 2 4) (2 3 5) (4 5 6)) packed {_, 1, 2, 3, 4, 5, 6}.
  std::vector<double> a{0, 1, 2, 3, 4, 5, 6};
  std::vector<std::int32_t> keep{0, 1, 0, 1};
  std::vector<double> out(3, 0.0);
  // Dropped index 2 holds y(p(2)) = y(3): the untyped part at the end.
  mqls::predmat(3, keep, a, {0, 10, 20, 7}, out);
  EXPECT_DOUBLE_EQ(out[1], 2 * 7.0);
  EXPECT_DOUBLE_EQ(out[2], 5 * 7.0);
  mqls::thincov(3, 2, keep, a);
  EXPECT_EQ(std::vector<double>(a.begin(), a.begin() + 4), (std::vector<double>{0, 1, 4, 6}));
  // Nothing dropped: untouched.
  std::vector<double> b{0, 1, -9999, 3};
  mqls::thincov(2, 2, {0, 1, 1}, b);
  EXPECT_EQ(b, (std::vector<double>{0, 1, -9999, 3}));
  // A kept value equal to the missing code is kept.
  std::vector<double> c{0, -9999, 2, 3};
  mqls::thincov(2, 1, {0, 1, 0}, c);
  EXPECT_DOUBLE_EQ(c[1], -9999);
}

TEST(Mqls, UnrelatedPeopleGiveOneZOnEveryTest) {
  auto w = ten_people();
  const auto buf = frequencies(w, 1);
  mqls::Result r;
  double p = 0.0;
  const std::string out = kvtest::capture([&] { domqls(opts(), 1, mname, w, buf, p, 1, &r); });
  ASSERT_TRUE(r.informative);
  EXPECT_EQ(r.n, 10);
  EXPECT_EQ(r.na, 4);
  // Robust variance: sum (x - 0.65)^2 = 1.525 over 9; factor 1/4 - 1/10.
  const double sd = std::sqrt(1.525 / 9.0 * 0.15);
  for (const auto& e : {r.alleles[1]}) {
    EXPECT_NEAR(e.p, 0.65, 1e-12);
    EXPECT_NEAR(e.pm, 0.5, 1e-12);
    EXPECT_NEAR(e.pw, 0.5, 1e-12);
    EXPECT_NEAR(e.pc, 0.5, 1e-12);
    EXPECT_NEAR(e.sdm, sd, 1e-12);
    EXPECT_NEAR(e.zm, -0.15 / sd, 1e-10);
    EXPECT_NEAR(e.zw, e.zm, 1e-10);
    EXPECT_NEAR(e.zc, e.zm, 1e-10);
  }
  EXPECT_NEAR(r.qm, 0.15 * 0.15 / (sd * sd), 1e-10);
  EXPECT_DOUBLE_EQ(p, r.pm);
  EXPECT_NE(out.find("Chi-square correction =  1.0000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   1     0.5000    0.6500    0.1594     -0.94  0.3468  MQLS\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   1     0.5000    0.6500    0.1594     -0.94  0.3468  corrX2\n"), std::string::npos) << out;
  // The trend test: N r^2 with r the correlation of dosage and status,
  // cov -0.6, variances 1.525 and 2.4.
  EXPECT_NEAR(r.qm * 10.0 / 9.0, 0.36 / (1.525 * 2.4) * 10.0, 1e-10);
  // HWE variance: p(1-p)/2.
  mqls::Mqls_options hwe = opts();
  hwe.variance = 1;
  domqls(hwe, 1, mname, w, buf, p, -2, &r);
  EXPECT_NEAR(r.alleles[1].sdm, std::sqrt(0.65 * 0.35 / 2.0 * 0.15), 1e-12);
}

TEST(Mqls, SummaryLinesAndUninformativeMarkers) {
  auto w = ten_people();
  auto buf = frequencies(w, 1);
  double p = 0.25;
  EXPECT_EQ(kvtest::capture([&] { domqls(opts(), 1, mname, w, buf, p, 0); }),
            "m                        10      2        0.9 0.3468 MQLS .  \n");
  mqls::Mqls_options wq = opts();
  wq.mode = 2;
  EXPECT_EQ(kvtest::capture([&] { domqls(wq, 1, mname, w, buf, p, 0); }),
            "m                        10      2        0.9 0.3468 WQLS .  \n");
  // Every typed member a case.
  auto cases = unrelated({{{1, 1}, 2}, {{1, 2}, 2}, {{2, 2}, 2}});
  buf = frequencies(cases, 1);
  EXPECT_EQ(kvtest::capture([&] { domqls(opts(), 1, mname, cases, buf, p, 0); }),
            "m                         3      2        0.0 -      MQLS  \n");
  EXPECT_EQ(p, basics::missing_real);
  EXPECT_EQ(kvtest::capture([&] { domqls(opts(), 1, mname, cases, buf, p, 1); }),
            "\nMQLS results for: m                   \n\nNOTE:  Marker \"m\" is uninformative: 3 affecteds.\n");
  // One allele.
  auto mono = unrelated({{{1, 1}, 2}, {{1, 1}, 1}});
  buf = frequencies(mono, 1);
  EXPECT_EQ(kvtest::capture([&] { domqls(opts(), 1, mname, mono, buf, p, 0); }),
            "m                         0      1        0.0 -      MQLS  \n");
  EXPECT_EQ(kvtest::capture([&] { domqls(opts(), 1, mname, mono, buf, p, 1); }),
            "NOTE:  Marker \"m\" is uninformative.\n");
}

TEST(Mqls, ThreeAllelesNeverGiveAPAboveOne) {
  auto w = unrelated({{{1, 2}, 2}, {{2, 3}, 1}, {{1, 3}, 2}, {{1, 1}, 1}, {{2, 3}, 1}, {{3, 3}, 2}});
  const auto buf = frequencies(w, 1);
  mqls::Result r;
  double p = 0.0;
  domqls(opts(), 1, mname, w, buf, p, -2, &r);
  ASSERT_TRUE(r.informative);
  EXPECT_LE(r.pm, 1.0);
  EXPECT_LE(r.pw, 1.0);
  EXPECT_DOUBLE_EQ(r.pm, std::min(1.0, 2.0 * statfuns::chip(r.qm, 1)));
}

// Relatives: two full sibs with their untyped parents.  The sibs' matrix
// ((1 .5) (.5 1)) weighs each by 1/1.5; an untyped affected parent raises
// both sibs' MQLS weight by the same amount.
TEST(Mqls, FullSibsAndUntypedRelatives) {
  std::vector<pedbuilder::Pedigree> peds = {
      {"F", {{"fa", "", "", male, {{X, X}}, {2}},
             {"mo", "", "", female, {{X, X}}, {1}},
             {"s1", "fa", "mo", male, {{1, 1}}, {2}},
             {"s2", "fa", "mo", female, {{1, 2}}, {1}}}},
      {"G", {{"u", "", "", male, {{2, 2}}, {1}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  auto buf = frequencies(w, 1);
  blue::bluefreq(1, basics::missing, 19, basics::missing_real, w, buf, -1);
  // num = (1 + 0.5)/1.5 + 0, den = 2/1.5 + 1.
  EXPECT_NEAR(buf.freqs[1], (1.5 / 1.5) / (2.0 / 1.5 + 1.0), 1e-12);
  EXPECT_NEAR(buf.freqse[1], std::sqrt(buf.freqs[1] * (1 - buf.freqs[1]) / 2.0 / (2.0 / 1.5 + 1.0)), 1e-12);
  EXPECT_DOUBLE_EQ(buf.cumfreqs[2], 1.0);
  mqls::Result r;
  double p = 0.0;
  domqls(opts(), 1, mname, w, buf, p, -2, &r);
  ASSERT_TRUE(r.informative);
  EXPECT_EQ(r.n, 3);
  EXPECT_EQ(r.na, 1);
  // BLUE frequency of the tests: the same weights.
  EXPECT_NEAR(r.alleles[1].p, buf.freqs[1], 1e-12);
  // WQLS case frequency: A'ΨX / 1'ΨA with Ψ = inverse of the sibs'
  // matrix: (4/3 x1 - 2/3 x2)/(4/3 - 2/3) = 2 - 0.5 = 1.5.
  EXPECT_NEAR(r.alleles[1].pw, (4.0 / 3.0 * 1.0 - 2.0 / 3.0 * 0.5) / (2.0 / 3.0), 1e-12);
  // MQLS: W = Y_t + Ψ Φ_tu Y_u; the father scores 1, the mother 0, each
  // sib related 0.5 to him: Ψ (0.5, 0.5) = (1/3, 1/3); W = (4/3, 1/3).
  EXPECT_NEAR(r.alleles[1].pm, (4.0 / 3.0 * 1.0 + 1.0 / 3.0 * 0.5) / (5.0 / 3.0), 1e-12);
  // Corrected: Fc = A'ΦA/1 - 2 1'ΦA/3 + 1'Φ1/9 = 1 - 2(1.5)/3 + 4/9.
  EXPECT_NEAR(r.fc, 1.0 - 1.0 + 4.0 / 9.0, 1e-12);
}

// Of an MZ pair only the first twin is typed; the genotyped co-twin enters
// through its score alone: Φ(t1, t2) = 1 gives the first twin W = 1 + 1.
TEST(Mqls, MzCoTwinCountsByItsPhenotypeOnly) {
  std::vector<pedbuilder::Pedigree> peds = {
      {"F", {{"fa", "", "", male, {{X, X}}, {1}},
             {"mo", "", "", female, {{X, X}}, {1}},
             {"t1", "fa", "mo", male, {{1, 2}}, {2}},
             {"t2", "fa", "mo", male, {{1, 1}}, {2}, "t1"}}},
      {"U1", {{"1", "", "", male, {{1, 1}}, {2}}}},
      {"U2", {{"1", "", "", male, {{2, 2}}, {1}}}},
      {"U3", {{"1", "", "", male, {{1, 2}}, {1}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  const auto buf = frequencies(w, 1);
  mqls::Result r;
  double p = 0.0;
  domqls(opts(), 1, mname, w, buf, p, -2, &r);
  ASSERT_TRUE(r.informative);
  EXPECT_EQ(r.n, 4);
  EXPECT_EQ(r.na, 2);
  // S_WX = 2 * 0.5 + 1 * 1, S_W = 2 + 1.
  EXPECT_NEAR(r.alleles[1].pm, 2.0 / 3.0, 1e-12);
  // WQLS and the corrected test see the two typed cases alike.
  EXPECT_NEAR(r.alleles[1].pw, 0.75, 1e-12);
  EXPECT_NEAR(r.alleles[1].pc, 0.75, 1e-12);
}

TEST(Wqls, QuantitativeTraitOfUnrelatedPeople) {
  // t = 1..4, x = 1, .5, .5, 0, p = 0.5: U = -1.5, S_T = 5, Σ_G = 1/8.
  auto w = unrelated({{{1, 1}, 1}, {{1, 2}, 2}, {{1, 2}, 3}, {{2, 2}, 4}});
  auto buf = frequencies(w, 1);
  blue::bluefreq(1, 1, 19, basics::missing_real, w, buf, -1);
  wqls::Corchi_result r;
  double p = 0.0;
  const std::string out = kvtest::capture(
      [&] { wqls::corchi(1, 1, locus_types::quantitative, 1, mname, w, buf, p, 0, &r); });
  EXPECT_NEAR(r.x2, 2.25 / (5.0 * 0.125), 1e-12);
  EXPECT_EQ(r.df, 1);
  EXPECT_NEAR(p, statfuns::chip(3.6, 1), 1e-14);
  EXPECT_EQ(out, "m                         4      2        3.6 0.0578 WQLS +  \n");
  // The ten people by status (affection 1/2): the indicator marks 1.
  auto ten = ten_people();
  buf = frequencies(ten, 1);
  wqls::corchi(1, 1, locus_types::affection, 1, mname, ten, buf, p, -2, &r);
  EXPECT_NEAR(r.x2, 0.36 / (2.4 * 0.65 * 0.35 / 2.0), 1e-12);
  // Three levels and three alleles: (3 - 1)(3 - 1) degrees of freedom; the
  // last allele has no line of its own.
  auto cat = unrelated({{{1, 2}, 1}, {{2, 3}, 2}, {{1, 3}, 3}, {{1, 1}, 1}, {{2, 3}, 2}, {{3, 3}, 3}, {{1, 2}, 2}});
  buf = frequencies(cat, 1);
  const std::string table = kvtest::capture(
      [&] { wqls::corchi(1, 1, locus_types::categorical, 1, mname, cat, buf, p, 1, &r); });
  EXPECT_EQ(r.df, 4);
  EXPECT_NEAR(p, statfuns::chip(r.x2, 4), 1e-14);
  EXPECT_NE(table.find("\n     2     2   "), std::string::npos) << table;
  EXPECT_EQ(table.find("\n     3     1   "), std::string::npos) << table;
  EXPECT_NE(table.find("           Degrees of freedom =      4\n"), std::string::npos) << table;
  // One trait level: uninformative, P 1.
  auto one = unrelated({{{1, 1}, 2}, {{1, 2}, 2}});
  buf = frequencies(one, 1);
  EXPECT_EQ(kvtest::capture([&] { wqls::corchi(1, 1, locus_types::affection, 1, mname, one, buf, p, 1); }),
            "\nWQLS chi-square results for: m                   \n\n"
            "NOTE:  Trait is uninformative for marker \"m\".\n");
  EXPECT_EQ(p, 1.0);
  // A quantitative trait without variation: S_T singular, P 1.
  auto flat = unrelated({{{1, 1}, 3}, {{1, 2}, 3}, {{2, 2}, 3}});
  buf = frequencies(flat, 1);
  EXPECT_EQ(kvtest::capture([&] { wqls::corchi(1, 1, locus_types::quantitative, 1, mname, flat, buf, p, 0); }),
            "m                         3      2        0.0 1.0000 WQLS  \n");
  EXPECT_EQ(p, 1.0);
}

// A trait value near the largest number overflows the trait's covariance:
// the inverse of it ends (its scaling of the determinant once ran for
// ever), and the marker gives no test.
TEST(Wqls, HugeTraitValueEnds) {
  auto w = unrelated({{{1, 1}, -0.26}, {{2, 2}, -0.26}, {{1, 2}, 1e308}, {{1, 2}, 1.13}, {{1, 2}, -0.03}});
  auto buf = frequencies(w, 1);
  wqls::Corchi_result r;
  double p = 0.0;
  const std::string out = kvtest::capture(
      [&] { wqls::corchi(1, 1, locus_types::quantitative, 1, mname, w, buf, p, 0, &r); });
  EXPECT_FALSE(r.informative);
  EXPECT_EQ(p, 1.0);
  EXPECT_EQ(out, "m                         5      2        0.0 1.0000 WQLS  \n");
}

// ---- null calibration ---------------------------------------------------

struct Null_data {
  ped_class::Ped_data w;
  std::int32_t nmark = 0;
};

// nfam nuclear families (two founders, two to four children, all in one
// pedigree each unless `one_pedigree`), markers dropped through them with
// `nall` alleles, about 15% of the members untyped at each marker, and two
// traits drawn apart from the markers: status (1 or 2, 30% cases) and a
// normal quantitative value.
Null_data null_families(int nfam, int nmark, int nall, std::uint32_t seed, bool one_pedigree = false,
                        bool snp_store = false) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> z(0.0, 1.0);
  std::vector<std::vector<double>> cum(static_cast<std::size_t>(nmark));
  for (auto& c : cum) {
    double s = 0.0;
    std::vector<double> f(static_cast<std::size_t>(nall));
    for (auto& x : f) s += (x = 0.3 + u(gen));
    double acc = 0.0;
    for (auto& x : f) c.push_back(acc += x / s);
  }
  auto allele = [&](std::size_t m) {
    const double v = u(gen);
    std::int32_t a = 1;
    while (a < nall && v > cum[m][static_cast<std::size_t>(a - 1)]) ++a;
    return a;
  };
  auto traits = [&] { return std::vector<double>{u(gen) < 0.3 ? 2.0 : 1.0, z(gen)}; };
  std::vector<pedbuilder::Pedigree> peds;
  pedbuilder::Pedigree big{"BIG", {}};
  std::vector<pedbuilder::Member> kids;
  for (int f = 1; f <= nfam; ++f) {
    pedbuilder::Pedigree ped{"F" + std::to_string(f), {}};
    const std::string s = one_pedigree ? std::to_string(f) : "";
    for (const std::int32_t sex : {male, female}) {
      pedbuilder::Member founder{(sex == male ? "fa" : "mo") + s, "", "", sex};
      for (std::size_t m = 0; m < cum.size(); ++m) {
        std::int32_t a = allele(m), b = allele(m);
        if (a > b) std::swap(a, b);
        founder.g.push_back({a, b});
      }
      founder.t = traits();
      ped.members.push_back(founder);
    }
    const int nkid = 2 + static_cast<int>(u(gen) * 3.0);
    for (int c = 1; c <= nkid; ++c) {
      pedbuilder::Member kid = checks_fixture::mendelian_child(
          gen, "c" + std::to_string(c) + "_" + s, ped.members[0], ped.members[1], u(gen) < 0.5 ? male : female,
          [](std::int32_t) { return false; });
      for (auto& g : kid.g)
        if (g.first > g.second) std::swap(g.first, g.second);
      kid.t = traits();
      ped.members.push_back(kid);
    }
    for (auto& m : ped.members)
      for (auto& g : m.g)
        if (u(gen) < 0.15) g = {X, X};
    if (one_pedigree) {
      big.members.push_back(ped.members[0]);
      big.members.push_back(ped.members[1]);
      for (std::size_t c = 2; c < ped.members.size(); ++c) kids.push_back(ped.members[c]);
    } else {
      peds.push_back(ped);
    }
  }
  if (one_pedigree) {
    for (auto& k : kids) big.members.push_back(k);
    peds.push_back(big);
  }
  Null_data d;
  pedbuilder::Layout layout;
  layout.allele_cols = 2 * nmark;
  layout.value_cols = 2;
  if (snp_store) {
    // Marker m in the one-byte SNP store at -(2m-1).
    layout.allele_cols = 0;
    layout.snpbytes = 2 * nmark;
    layout.onebyte = true;
    for (int m = 1; m <= nmark; ++m) layout.marker_cols.push_back(-(2 * m - 1));
  }
  pedbuilder::build(d.w, peds, layout);
  d.nmark = nmark;
  return d;
}

double share_below(const std::vector<double>& v, double a) {
  const auto n = std::count_if(v.begin(), v.end(), [a](double x) { return x < a; });
  return static_cast<double>(n) / static_cast<double>(v.size());
}

struct Shares {
  std::vector<double> mqls, wqls, corr, corr_sum, wql_q, wql_b;
};

Shares null_pvalues(Null_data& d, const mqls::Mqls_options& o) {
  Shares s;
  for (std::int32_t k = 1; k <= d.nmark; ++k) {
    const std::int32_t q = 2 * k - 1;
    auto buf = frequencies(d.w, q);
    mqls::Result r;
    double p = 0.0;
    domqls(o, q, mname, d.w, buf, p, -2, &r);
    if (!r.informative) continue;
    s.mqls.push_back(r.pm);
    s.wqls.push_back(r.pw);
    s.corr.push_back(statfuns::chip(r.alleles[1].zc * r.alleles[1].zc, 1));
    s.corr_sum.push_back(r.pc);
    for (const std::int32_t t : {2, 1}) {
      auto b2 = buf;
      blue::bluefreq(q, t, 19, basics::missing_real, d.w, b2, -3);
      wqls::Corchi_result c;
      wqls::corchi(1, t, t == 2 ? locus_types::quantitative : locus_types::affection, q, mname, d.w, b2, p, -2,
                   &c);
      (t == 2 ? s.wql_q : s.wql_b).push_back(p);
    }
  }
  return s;
}

void expect_calibrated(const std::vector<double>& p, const char* what, bool conservative = false) {
  ASSERT_GE(p.size(), 1500u) << what;
  if (!conservative) {
    EXPECT_GE(share_below(p, 0.05), 0.035) << what;
  }
  EXPECT_LE(share_below(p, 0.05), 0.065) << what;
}

// 2000 markers keep the sampling error of a share near 0.005.
TEST(MqlsCalibration, BiallelicTestsUnderTheNull) {
  auto d = null_families(150, 2000, 2, 20261229u);
  for (const double prevalence : {basics::missing_real, 0.3}) {
    mqls::Mqls_options o;
    o.trait = 1;
    o.prevalence = prevalence;
    const Shares s = null_pvalues(d, o);
    expect_calibrated(s.mqls, "MQLS");
    expect_calibrated(s.wqls, "WQLS");
    expect_calibrated(s.corr, "corrected chi-square");
    expect_calibrated(s.corr_sum, "summed corrected chi-square");
    if (prevalence == basics::missing_real) {
      expect_calibrated(s.wql_q, "WQLS chi-square, quantitative");
      expect_calibrated(s.wql_b, "WQLS chi-square, binary");
    }
  }
}

TEST(MqlsCalibration, ThreeAllelesUnderTheNull) {
  auto d = null_families(150, 2000, 3, 4711u);
  mqls::Mqls_options o;
  o.trait = 1;
  const Shares s = null_pvalues(d, o);
  // The largest of the alleles' Z with a Bonferroni factor: conservative.
  expect_calibrated(s.mqls, "MQLS", true);
  expect_calibrated(s.wqls, "WQLS", true);
  expect_calibrated(s.corr_sum, "summed corrected chi-square");
}

// One pedigree of 40 nuclear families (about 200 members, 170 typed): its
// own gene-drop P-value at verbosity 2.
TEST(MqlsCalibration, PerPedigreeGeneDropPUnderTheNull) {
  auto d = null_families(40, 1000, 2, 99u, true);
  rngs::set_rng_seeds(11, 13, 17);
  mqls::Mqls_options o;
  o.trait = 1;
  o.iter = 200;
  std::vector<double> emp;
  for (std::int32_t k = 1; k <= d.nmark; ++k) {
    const std::int32_t q = 2 * k - 1;
    const auto buf = frequencies(d.w, q);
    mqls::Result r;
    double p = 0.0;
    const std::string out = kvtest::capture([&] { domqls(o, q, mname, d.w, buf, p, 2, &r); });
    ASSERT_TRUE(r.informative);
    ASSERT_GE(r.n, 100);
    // Both alleles give the same test; the first is taken.
    ASSERT_EQ(r.pedigrees.size(), 2u) << out;
    emp.push_back(r.pedigrees[0].emp);
  }
  // About 0.007 of sampling error on 1000 markers.
  EXPECT_GE(share_below(emp, 0.05), 0.03);
  EXPECT_LE(share_below(emp, 0.05), 0.07);
}

// A two-allele marker of the SNP store is tested from its genotype codes:
// the same results as the same genotypes in the allele store.
TEST(Mqls, SnpStoreGivesTheAlleleStoreResults) {
  auto a = null_families(30, 40, 2, 31u);
  auto b = null_families(30, 40, 2, 31u, false, true);
  for (const double k : {basics::missing_real, 0.2}) {
    mqls::Mqls_options o = opts();
    o.prevalence = k;
    for (std::int32_t m = 1; m <= 40; ++m) {
      const auto fa = frequencies(a.w, 2 * m - 1), fb = frequencies(b.w, -(2 * m - 1));
      mqls::Result ra, rb;
      double p = 0.0;
      domqls(o, 2 * m - 1, mname, a.w, fa, p, -2, &ra);
      domqls(o, -(2 * m - 1), mname, b.w, fb, p, -2, &rb);
      ASSERT_TRUE(ra.informative);
      EXPECT_EQ(ra.n, rb.n);
      EXPECT_EQ(ra.na, rb.na);
      for (std::int32_t al = 1; al <= 2; ++al) {
        EXPECT_NEAR(ra.alleles[ix(al)].zm, rb.alleles[ix(al)].zm, 1e-9) << m;
        EXPECT_NEAR(ra.alleles[ix(al)].zw, rb.alleles[ix(al)].zw, 1e-9) << m;
        EXPECT_NEAR(ra.alleles[ix(al)].zc, rb.alleles[ix(al)].zc, 1e-9) << m;
        EXPECT_NEAR(ra.alleles[ix(al)].sdm, rb.alleles[ix(al)].sdm, 1e-12) << m;
      }
      EXPECT_NEAR(ra.pm, rb.pm, 1e-12);
    }
  }
}

// Markers worked out ahead (in rooms of their own, as the scan's threads
// do, each room meeting the markers in another order) give exactly the
// results of the marker-by-marker test: in either store, with and without
// a prevalence and with the Hardy-Weinberg variance, and on three alleles.
TEST(Mqls, MarkersWorkedOutAheadGiveTheMarkerByMarkerResults) {
  auto a = null_families(25, 30, 2, 4242u);
  auto b = null_families(25, 30, 2, 4242u, false, true);
  auto c = null_families(10, 4, 3, 77u);
  for (const double k : {basics::missing_real, 0.2}) {
    for (const std::int32_t variance : {1, 2}) {
      mqls::Mqls_options o = opts();
      o.prevalence = k;
      o.variance = variance;
      for (auto* d : {&a, &b}) {
        const bool snps = d == &b;
        for (const std::int32_t plevel : {-1, 1}) {
          std::vector<mqls::Ahead_room> rooms(2);
          std::vector<mqls::Ahead_marker> ahead(31);
          // Room 0 takes the even markers from the end, room 1 the odd ones.
          for (std::int32_t m = 30; m >= 1; --m) {
            const std::int32_t q = snps ? -(2 * m - 1) : 2 * m - 1;
            mqls::domqls_ahead(o, q, mname, locus_types::marker, 0, d->w, plevel, rooms[ix(m % 2)], ahead[ix(m)]);
          }
          for (std::int32_t m = 1; m <= 30; ++m) {
            const std::int32_t q = snps ? -(2 * m - 1) : 2 * m - 1;
            ASSERT_TRUE(ahead[ix(m)].ready) << m;
            double p1 = 0.0, p2 = 0.0;
            const auto f = frequencies(d->w, q);
            const std::string out1 = kvtest::capture([&] { domqls(o, q, mname, d->w, f, p1, plevel); });
            const std::string out2 = kvtest::capture([&] { domqls(o, mname, ahead[ix(m)], p2, plevel); });
            EXPECT_EQ(p1, p2) << m;
            EXPECT_EQ(out1, out2) << m;
          }
        }
      }
    }
  }
  // Three alleles are summed allele by allele; verbosity 2 (the tests of
  // each pedigree) is left to the test.
  mqls::Ahead_room room;
  for (std::int32_t m = 1; m <= 4; ++m) {
    mqls::Ahead_marker three;
    mqls::domqls_ahead(opts(), 2 * m - 1, mname, locus_types::marker, 0, c.w, 0, room, three);
    ASSERT_TRUE(three.ready);
    double p1 = 0.0, p2 = 0.0;
    const auto f = frequencies(c.w, 2 * m - 1);
    const std::string out1 = kvtest::capture([&] { domqls(opts(), 2 * m - 1, mname, c.w, f, p1, 0); });
    const std::string out2 = kvtest::capture([&] { domqls(opts(), mname, three, p2, 0); });
    EXPECT_EQ(p1, p2) << m;
    EXPECT_EQ(out1, out2) << m;
    mqls::domqls_ahead(opts(), 2 * m - 1, mname, locus_types::marker, 0, c.w, 2, room, three);
    EXPECT_FALSE(three.ready);
  }
}

// ---- the dataset-wide matrix ------------------------------------------------

// The memo of inverses writes its files in the current directory: each test
// of the dataset-wide matrix runs in a folder of its own.
struct In_scratch_dir {
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv_bigmqls_" + std::to_string(::getpid()));
  In_scratch_dir() {
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~In_scratch_dir() {
    kinship_io::discard_kin(-2);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
};

// The per-pedigree results a, p and the dataset-wide ones b, q of a
// two-allele marker agree.
void expect_same_tests(const mqls::Result& a, const mqls::Result& b, double p, double q) {
  EXPECT_EQ(a.n, b.n);
  EXPECT_NEAR(p, q, 1e-9);
  for (std::int32_t al = 1; al <= 2; ++al) {
    EXPECT_NEAR(a.alleles[ix(al)].zm, b.alleles[ix(al)].zm, 1e-8);
    EXPECT_NEAR(a.alleles[ix(al)].zw, b.alleles[ix(al)].zw, 1e-8);
    EXPECT_NEAR(a.alleles[ix(al)].zc, b.alleles[ix(al)].zc, 1e-8);
  }
}

// With the matrix built from the pedigrees (blocks per pedigree, 0 between),
// the dataset-wide tests give the per-pedigree results, and the summed
// corrected chi-square of two alleles is the first allele's z^2.
TEST(BigMqls, PedigreeMatrixGivesThePerPedigreeResults) {
  In_scratch_dir scratch;
  auto d = null_families(20, 30, 2, 808u);
  ASSERT_EQ(kinship_io::setup_biga(d.w, -2), status::ok);
  for (const double k : {basics::missing_real, 0.25}) {
    mqls::Mqls_options o = opts();
    o.prevalence = k;
    for (std::int32_t m = 1; m <= d.nmark; ++m) {
      const auto buf = frequencies(d.w, 2 * m - 1);
      mqls::Result a, b;
      double p = 0.0, q = 0.0;
      domqls(o, 2 * m - 1, mname, d.w, buf, p, -2, &a);
      mqls::big_mqls(o, 2 * m - 1, mname, d.w, buf, q, -2, &b);
      ASSERT_TRUE(b.informative);
      expect_same_tests(a, b, p, q);
      EXPECT_NEAR(b.x2c, b.alleles[1].zc * b.alleles[1].zc, 1e-9);
      // Cases counted whether typed or not.
      std::int64_t cases = 0;
      for (std::int32_t i = 1; i <= d.w.nobs; ++i) cases += ped_class::plocus_el(d.w, i, 1) == 2.0;
      EXPECT_EQ(b.ncase, cases);
    }
  }
  // BLUE frequencies alike (no MZ twins here).
  auto b1 = frequencies(d.w, 1), b2 = b1;
  blue::bluefreq(1, basics::missing, 19, basics::missing_real, d.w, b1, -2);
  blue::bigblue(1, basics::missing, 19, basics::missing_real, d.w, b2, -2);
  EXPECT_NEAR(b1.freqs[1], b2.freqs[1], 1e-10);
  EXPECT_NEAR(b1.freqse[1], b2.freqse[1], 1e-10);
  // And the WQLS chi-square.
  wqls::Corchi_result c1, c2;
  double p1 = 0.0, p2 = 0.0;
  wqls::corchi(1, 2, locus_types::quantitative, 1, mname, d.w, b1, p1, -2, &c1);
  wqls::corchi(2, 2, locus_types::quantitative, 1, mname, d.w, b1, p2, -2, &c2);
  EXPECT_NEAR(c1.x2, c2.x2, 1e-8);
}

// A dataset-wide matrix of a few hundred members: each marker's typed set
// (about a genotype in seven missing) gets its inverse from the sets before it,
// and its tests, worked on the threads for so large a block, are still
// the per-pedigree ones; the BLUE frequencies and the WQLS chi-square,
// which ask for the same set twice, alike.  No memo file is written for
// the updated ones.
TEST(BigMqls, LargeMatrixScanGivesThePerPedigreeResults) {
  In_scratch_dir scratch;
  auto d = null_families(80, 12, 2, 909u);
  ASSERT_EQ(kinship_io::setup_biga(d.w, -2), status::ok);
  markerscan::Scan_guard scan;
  for (std::int32_t m = 1; m <= d.nmark; ++m) {
    SCOPED_TRACE(m);
    const auto buf = frequencies(d.w, 2 * m - 1);
    mqls::Result a, b;
    double p = 0.0, q = 0.0;
    domqls(opts(), 2 * m - 1, mname, d.w, buf, p, -2, &a);
    mqls::big_mqls(opts(), 2 * m - 1, mname, d.w, buf, q, -2, &b);
    ASSERT_TRUE(b.informative);
    ASSERT_GE(b.n, popgen_kinship::update_min_order);
    expect_same_tests(a, b, p, q);
    auto b1 = buf, b2 = buf;
    blue::bluefreq(2 * m - 1, basics::missing, 19, basics::missing_real, d.w, b1, -2);
    blue::bigblue(2 * m - 1, basics::missing, 19, basics::missing_real, d.w, b2, -2);
    EXPECT_NEAR(b1.freqs[1], b2.freqs[1], 1e-10);
    EXPECT_NEAR(b1.freqse[1], b2.freqse[1], 1e-10);
    wqls::Corchi_result c1, c2;
    double p1 = 0.0, p2 = 0.0;
    wqls::corchi(1, 2, locus_types::quantitative, 2 * m - 1, mname, d.w, b1, p1, -2, &c1);
    wqls::corchi(2, 2, locus_types::quantitative, 2 * m - 1, mname, d.w, b1, p2, -2, &c2);
    EXPECT_NEAR(c1.x2, c2.x2, 1e-8);
  }
  // A pedigree matrix is mostly zeros: its first set is inverted directly,
  // and remembered as ever; none after it.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::current_path()))
    files += e.path().filename().string().rfind("kv-", 0) == 0;
  EXPECT_LE(files, 1u);
}

// A SNP matrix (relationships estimated from the markers) on null data:
// the tests and the corrected chi-square keep their size.
TEST(BigMqlsCalibration, SnpMatrixUnderTheNull) {
  In_scratch_dir scratch;
  auto d = null_families(25, 2000, 2, 1234u);
  const auto nm = d.nmark;
  std::vector<std::string> loc(ix(nm + 1)), notes(ix(nm + 1));
  std::vector<std::int32_t> typ(ix(nm + 1), locus_types::marker), pos(ix(nm + 1), 0);
  for (std::int32_t m = 1; m <= nm; ++m) {
    loc[ix(m)] = "m" + std::to_string(m);
    pos[ix(m)] = 2 * m - 1;
  }
  const locus_data::Locus_view v{nm, loc, typ, pos, notes};
  ASSERT_EQ(momentibs(Momentibs_options{}, v, d.w, -2), status::ok);
  mqls::Mqls_options o = opts();
  Shares s;
  for (std::int32_t m = 1; m <= nm; ++m) {
    const auto buf = frequencies(d.w, 2 * m - 1);
    mqls::Result r;
    double p = 0.0;
    mqls::big_mqls(o, 2 * m - 1, mname, d.w, buf, p, -2, &r);
    if (!r.informative) continue;
    s.mqls.push_back(r.pm);
    s.wqls.push_back(r.pw);
    s.corr_sum.push_back(r.pc);
  }
  for (const auto& [p, what] : {std::pair{&s.mqls, "MQLS"}, {&s.wqls, "WQLS"}, {&s.corr_sum, "corrected"}}) {
    ASSERT_GE(p->size(), 1800u) << what;
    EXPECT_GE(share_below(*p, 0.05), 0.035) << what;
    EXPECT_LE(share_below(*p, 0.05), 0.065) << what;
  }
}

// Unrelated people typed at nmark SNPs (each genotype missing with the
// given share), status in value column 1 (about a third cases); the loci
// seen as markers 1..nmark at columns 1, 3, 5, ...
struct Snp_people {
  ped_class::Ped_data w;
  std::vector<std::string> loc, notes;
  std::vector<std::int32_t> typ, pos;
  locus_data::Locus_view view() const {
    return {static_cast<std::int32_t>(loc.size()) - 1, loc, typ, pos, notes};
  }
};

Snp_people snp_people(int n, int nmark, double missing, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> freq(static_cast<std::size_t>(nmark));
  for (auto& f : freq) f = 0.2 + 0.6 * u(gen);
  std::vector<std::pair<std::vector<pedbuilder::Genotype>, double>> people;
  std::vector<pedbuilder::Pedigree> peds;
  for (int i = 1; i <= n; ++i) {
    pedbuilder::Member m{"1", "", "", i % 2 ? male : female};
    for (const double f : freq) {
      std::int32_t a = u(gen) < f ? 1 : 2, b = u(gen) < f ? 1 : 2;
      if (a > b) std::swap(a, b);
      m.g.push_back(u(gen) < missing ? pedbuilder::Genotype{X, X} : pedbuilder::Genotype{a, b});
    }
    m.t = {u(gen) < 0.35 ? 2.0 : 1.0};
    peds.push_back({"U" + std::to_string(i), {m}});
  }
  Snp_people d;
  pedbuilder::Layout layout;
  layout.allele_cols = 2 * nmark;
  pedbuilder::build(d.w, peds, layout);
  d.loc.assign(static_cast<std::size_t>(nmark + 1), "");
  d.notes = d.loc;
  d.typ.assign(static_cast<std::size_t>(nmark + 1), locus_types::marker);
  d.pos.assign(static_cast<std::size_t>(nmark + 1), 0);
  for (int m = 1; m <= nmark; ++m) {
    d.loc[ix(m)] = "s" + std::to_string(m);
    d.pos[ix(m)] = 2 * m - 1;
  }
  return d;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A genomic matrix over everybody typed is singular: its rows sum to zero
// (each SNP centred on the frequency among them), and with fewer SNPs than
// people its rank is below the number of SNPs.  The tests then refuse the
// typed set, naming the ridge as the remedy once per scan, and print no
// P-value (the inverse of such a matrix is noise, and its P-values were);
// with a ridge they run.
TEST(BigMqls, SingularGenomicMatrixIsRefused) {
  In_scratch_dir scratch;
  for (const int nmark : {20, 90}) {
    SCOPED_TRACE(nmark);
    auto d = snp_people(60, nmark, 0.0, 4040u + static_cast<std::uint32_t>(nmark));
    ASSERT_EQ(momentibs(Momentibs_options{}, d.view(), d.w, -2), status::ok);
    std::string out;
    {
      markerscan::Scan_guard scan;
      out = kvtest::capture([&] {
        for (std::int32_t m = 1; m <= 3; ++m) {
          const auto buf = frequencies(d.w, 2 * m - 1);
          mqls::Result r;
          double p = 0.5;
          mqls::big_mqls(opts(), 2 * m - 1, mname, d.w, buf, p, 0, &r);
          EXPECT_FALSE(r.informative);
          EXPECT_EQ(p, basics::missing_real);
          wqls::Corchi_result c;
          wqls::corchi(2, 1, locus_types::affection, 2 * m - 1, mname, d.w, buf, p, 0, &c);
          EXPECT_FALSE(c.informative);
        }
      });
    }
    EXPECT_EQ(count_of(out, "ERROR: Singular kinship matrix of 60 typed individuals: no test."), 1u) << out;
    EXPECT_EQ(count_of(out, "\"set kin rid <r>\" adds a ridge r to its diagonal."), 1u) << out;
    EXPECT_EQ(count_of(out, "     60      2        0.0 -      MQLS  \n"), 3u) << out;
    EXPECT_EQ(count_of(out, "     60      2        0.0 -      WQLS  \n"), 3u) << out;
    // A ridge makes the matrix regular, and the tests run.  With fewer
    // SNPs than people the WQLS tests, weighted by the ridged inverse, say
    // once a scan that their P-values are too large; MQLS does not.
    kinship_io::kinridge(0.1, -2);
    for (const std::int32_t mode : {1, 2}) {
      SCOPED_TRACE(mode == 1 ? "MQLS" : "WQLS");
      markerscan::Scan_guard ridged;
      const std::string notes = kvtest::capture([&] {
        for (std::int32_t m = 1; m <= 3; ++m) {
          const auto buf = frequencies(d.w, 2 * m - 1);
          mqls::Mqls_options o = opts();
          o.mode = mode;
          mqls::Result r;
          double p = 0.0;
          mqls::big_mqls(o, 2 * m - 1, mname, d.w, buf, p, -2, &r);
          EXPECT_TRUE(r.informative);
          EXPECT_GT(p, 0.0);
          EXPECT_LE(p, 1.0);
          if (mode == 1) continue;
          wqls::Corchi_result c;
          wqls::corchi(2, 1, locus_types::affection, 2 * m - 1, mname, d.w, buf, p, -2, &c);
          EXPECT_TRUE(c.informative);
        }
      });
      const std::size_t want = mode == 2 && nmark == 20 ? 1u : 0u;
      EXPECT_EQ(count_of(notes, "NOTE:  The kinship matrix is a genomic one of rank at most 19 made invertible by a "
                                "ridge,\n       below the 60 individuals tested: WQLS weights"),
                want)
          << notes;
      EXPECT_EQ(count_of(notes, "made invertible by a ridge"), want) << notes;
    }
  }
}

// Typed duplicates (relationship 1) make the matrix singular too, but the
// ones lie in its span: the pseudo-inverse stands in, and the tests of the
// duplicated set equal those of the set with one of each pair.
TEST(BigMqls, DuplicatesUseThePseudoInverse) {
  In_scratch_dir scratch;
  auto w = unrelated({{{1, 1}, 2}, {{1, 2}, 2}, {{1, 2}, 1}, {{2, 2}, 1}, {{1, 1}, 1}, {{1, 2}, 2}, {{2, 2}, 1}});
  ASSERT_EQ(kinship_io::setup_biga(w, -2), status::ok);
  // Individuals 1 and 5 (both 1/1) recorded as one person twice; 6 related to both by 0.5.
  popgen_kinship::kinmat[ix(symmetric_matrix::pos(5, 1))] = 1.0;
  for (const std::int32_t i : {1, 5}) popgen_kinship::kinmat[ix(symmetric_matrix::pos(6, i))] = 0.5;
  const auto buf = frequencies(w, 1);
  mqls::Result r;
  double p = 0.0;
  mqls::big_mqls(opts(), 1, mname, w, buf, p, -2, &r);
  ASSERT_TRUE(r.informative);
  EXPECT_GT(p, 0.0);
  EXPECT_LE(p, 1.0);
  EXPECT_TRUE(std::isfinite(r.alleles[1].zw));
  EXPECT_TRUE(std::isfinite(r.alleles[1].zm));
}

// ---- the peer tool's trend test -------------------------------------------

TEST(MqlsPeer, TrendChiSquareOfUnrelatedPeople) {
  if (!kvtest::have_tool("plink1.9"))
    GTEST_SKIP() << "plink1.9 is not installed: the comparison is skipped";
  constexpr int n = 300, nmark = 40;
  std::mt19937 gen(5150u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::pair<std::vector<pedbuilder::Genotype>, double>> people;
  for (int i = 0; i < n; ++i) {
    std::vector<pedbuilder::Genotype> g;
    for (int m = 0; m < nmark; ++m) {
      const double q = 0.15 + 0.3 * m / nmark;
      std::int32_t a = u(gen) < q ? 1 : 2, b = u(gen) < q ? 1 : 2;
      if (a > b) std::swap(a, b);
      g.push_back(u(gen) < 0.03 ? pedbuilder::Genotype{X, X} : pedbuilder::Genotype{a, b});
    }
    // Marker 1 raises the risk.
    const double risk = 0.3 + 0.15 * ((g[0].first == 1) + (g[0].second == 1));
    people.push_back({g, u(gen) < risk ? 2.0 : 1.0});
  }
  std::vector<pedbuilder::Pedigree> peds;
  for (int i = 0; i < n; ++i)
    peds.push_back({"P" + std::to_string(i + 1), {{"1", "", "", male, people[static_cast<std::size_t>(i)].first,
                                                   {people[static_cast<std::size_t>(i)].second}}}});
  ped_class::Ped_data w;
  pedbuilder::Layout layout;
  layout.allele_cols = 2 * nmark;
  pedbuilder::build(w, peds, layout);
  const auto dir = std::filesystem::temp_directory_path() / ("kv_mqlspeer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream p(dir / "t.ped"), m(dir / "t.map");
    for (int i = 0; i < n; ++i) {
      const auto& [g, t] = people[static_cast<std::size_t>(i)];
      p << "P" << i + 1 << " 1 0 0 1 " << static_cast<int>(t);
      for (const auto& x : g) {
        if (x.first == X) {
          p << " 0 0";
        } else {
          p << ' ' << x.first << ' ' << x.second;
        }
      }
      p << '\n';
    }
    for (int k = 1; k <= nmark; ++k) m << "1 snp" << k << " 0 " << 1000 * k << '\n';
  }
  const std::string cmd = "cd '" + dir.string() +
                          "' && plink1.9 --ped t.ped --map t.map --allow-no-sex --model --cell 0 "
                          "--out m >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "plink1.9 failed in " << dir;
  std::ifstream in(dir / "m.model");
  std::string head;
  std::getline(in, head);
  int compared = 0;
  double largest = 0.0;
  for (std::string l; std::getline(in, l);) {
    std::istringstream ws(l);
    std::vector<std::string> f;
    for (std::string x; ws >> x;) f.push_back(x);
    // CHR SNP A1 A2 TEST AFF UNAFF CHISQ DF P
    if (f.size() < 8 || f[4] != "TREND" || f[7] == "NA") continue;
    const int k = std::stoi(f[1].substr(3));
    const auto buf = frequencies(w, 2 * k - 1);
    mqls::Result r;
    double p = 0.0;
    domqls(opts(), 2 * k - 1, mname, w, buf, p, -2, &r);
    ASSERT_TRUE(r.informative);
    const double ours = r.qm * static_cast<double>(r.n) / static_cast<double>(r.n - 1);
    const double theirs = std::stod(f[7]);
    EXPECT_NEAR(ours, theirs, 1e-3 * std::max(1.0, theirs)) << l;
    largest = std::max(largest, ours);
    ++compared;
  }
  EXPECT_EQ(compared, nmark);
  EXPECT_GT(largest, 10.0);
  std::filesystem::remove_all(dir);
}

}  // namespace

// ---- SNPs still held as .bed records --------------------------------------

namespace {

// The SNPs of a one-byte store moved into .bed records, the samples the
// members in turn, the store's columns then cleared: what a fileset just
// read holds.  settle writes the records back into the columns.
void hold_as_records(Null_data& d, bool settle) {
  constexpr std::array<std::int32_t, 4> a1{1, X, 1, 2}, a2{1, X, 2, 2};
  std::vector<std::vector<int>> code(ix(d.nmark + 1));
  for (std::int32_t k = 1; k <= d.nmark; ++k) {
    code[ix(k)].assign(ix(d.w.nobs + 1), 1);
    for (std::int32_t i = 1; i <= d.w.nobs; ++i) {
      std::int32_t x = 0, y = 0;
      ped_class::get_geno(i, -(2 * k - 1), -(2 * k), d.w, x, y);
      if (x != X && y != X) code[ix(k)][ix(i)] = x == 2 ? 3 : (y == 2 ? 2 : 0);
    }
  }
  std::fill(d.w.slocus.b.data(), d.w.slocus.b.data() + d.w.slocus.b.size(), std::int8_t{0});
  pedbuilder::keep_records(d.w, d.nmark, [&](int k, int j) { return code[ix(k)][ix(j)]; },
                           [&](int) { return std::pair{a1, a2}; });
  if (settle) {
    ASSERT_EQ(pending_snps::settle(d.w), status::ok);
  }
}

}  // namespace

// A scan of SNPs still held as records (tested from the records, the store
// untouched) prints exactly what the scan of the same SNPs settled into the
// store prints, and stores the same P: per pedigree marker by marker and
// worked out ahead, and with the dataset-wide matrix, at each verbosity the
// records serve; missing genotypes, several pedigrees and a prevalence.
TEST(Mqls, SnpsHeldAsRecordsGiveTheSettledStoreOutput) {
  In_scratch_dir scratch;
  auto held = null_families(12, 25, 2, 9191u, false, true);
  auto settled = null_families(12, 25, 2, 9191u, false, true);
  hold_as_records(held, false);
  hold_as_records(settled, true);
  ASSERT_EQ(held.w.pending.count, 25);
  ASSERT_EQ(settled.w.pending.count, 0);
  for (std::int32_t plevel : {-2, 0, 1}) EXPECT_TRUE(mqls::reads_records(0, 0, plevel));
  // Per-pedigree tests, or the listing of BLUE frequencies, read the columns.
  EXPECT_FALSE(mqls::reads_records(0, 0, 2));
  EXPECT_FALSE(mqls::reads_records(0, 100, 1));
  EXPECT_TRUE(mqls::reads_records(0, 100, 0));
  EXPECT_FALSE(mqls::reads_records(allele_frequencies::freq_founder_weighted, 0, 0));
  const auto check = [&](const mqls::Mqls_options& o, std::int32_t plevel, bool big, const std::string& what) {
    std::vector<mqls::Ahead_room> rooms(1);
    for (std::int32_t m = 1; m <= held.nmark; ++m) {
      const std::int32_t q = -(2 * m - 1);
      const auto fh = frequencies(held.w, q), fs = frequencies(settled.w, q);
      double ph = -1.0, ps = -2.0;
      // (The time the inversion took is the clock's, not the scan's.)
      const auto run = [&](Null_data& d, const alleles_class::Allele_data& f, double& p) {
        return std::regex_replace(kvtest::capture([&] {
                                    if (big) mqls::big_mqls(o, q, mname, d.w, f, p, plevel);
                                    else domqls(o, q, mname, d.w, f, p, plevel);
                                  }),
                                  std::regex("matrix in [0-9.]+ s"), "matrix in T s");
      };
      const std::string from_records = run(held, fh, ph), from_store = run(settled, fs, ps);
      EXPECT_EQ(from_records, from_store) << what << " marker " << m;
      EXPECT_EQ(ph, ps) << what << " marker " << m;
      if (plevel >= 0) {
        EXPECT_NE(from_store.find(o.mode == 2 ? "WQLS" : "MQLS"), std::string::npos) << from_store;
      }
      if (big) continue;
      mqls::Ahead_marker ahead;
      mqls::domqls_ahead(o, q, mname, locus_types::marker, 0, held.w, plevel, rooms[0], ahead);
      ASSERT_TRUE(ahead.ready) << what << " marker " << m;
      double pa = -3.0;
      EXPECT_EQ(std::regex_replace(kvtest::capture([&] { domqls(o, mname, ahead, pa, plevel); }),
                                   std::regex("matrix in [0-9.]+ s"), "matrix in T s"),
                from_store)
          << what << " " << m;
      EXPECT_EQ(pa, ps) << what << " marker " << m;
    }
  };
  for (const double k : {basics::missing_real, 0.2})
    for (const std::int32_t mode : {1, 2})
      for (const std::int32_t plevel : {-2, 0, 1}) {
        mqls::Mqls_options o = opts();
        o.prevalence = k;
        o.mode = mode;
        check(o, plevel, false, "per pedigree " + std::to_string(k) + " " + std::to_string(mode) + " " +
                                    std::to_string(plevel));
      }
  // The dataset-wide matrix of the pedigrees (the typed set differs from
  // SNP to SNP).
  ASSERT_EQ(kinship_io::setup_biga(held.w, -2), status::ok);
  for (const std::int32_t plevel : {-2, 1}) check(opts(), plevel, true, "dataset-wide " + std::to_string(plevel));
  // The records are still held, the store still clear.
  EXPECT_EQ(held.w.pending.count, 25);
  EXPECT_TRUE(std::all_of(held.w.slocus.b.data(), held.w.slocus.b.data() + held.w.slocus.b.size(),
                          [](std::int8_t b) { return b == 0; }));
}
