// The case-control test on simulated data: its chi-squares against a peer
// tool's allelic and genotypic tests on the same people, and the share of
// small P-values when nothing is associated (asymptotic P-values of every
// form of the test, and the gene-drop P-value through real pedigrees).
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "association/assoc.hpp"
#include "association/popgen_vcdata.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"

namespace {

using namespace pedfix;

const std::string name = "m                   ";

// n unrelated people, nmark markers of two alleles in Hardy-Weinberg
// proportions (allele 1 frequency 0.1-0.5 per marker, a few genotypes
// missing), and a trait drawn apart from them: `levels` values 1..levels
// equally likely.
std::vector<Family> null_people(int n, int nmark, int levels, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> p(static_cast<std::size_t>(nmark));
  for (auto& q : p) q = 0.1 + 0.4 * u(gen);
  std::vector<Family> f;
  for (int i = 0; i < n; ++i) {
    std::vector<Genotype> g;
    for (int m = 0; m < nmark; ++m) {
      const double q = p[static_cast<std::size_t>(m)];
      std::int32_t a = u(gen) < q ? 1 : 2, b = u(gen) < q ? 1 : 2;
      if (a > b) std::swap(a, b);
      g.push_back(u(gen) < 0.02 ? Genotype{pedfix::X, pedfix::X} : Genotype{a, b});
    }
    const double t = 1.0 + static_cast<int>(u(gen) * levels);
    f.push_back(Family(1, {Member(0, 0, i % 2 == 0 ? male : female, g, {t})}));
  }
  return f;
}

// The share of the P-values below a.
double share_below(const std::vector<double>& v, double a) {
  const auto below = std::count_if(v.begin(), v.end(), [a](double x) { return x < a; });
  return static_cast<double>(below) / static_cast<double>(v.size());
}

assoc::Settings settings(std::int32_t mode, std::int32_t statistic, std::int32_t type,
                         std::int32_t code) {
  return {.traitcol = 1, .traitname = {}, .traittype = type, .traitnotes = {}, .mode = mode,
          .code = code, .statistic = statistic, .iter = 0, .mincnt = 20};
}

// The stored values (with iter 0 the asymptotic P-values) of every marker.
std::vector<double> pvalues(const assoc::Settings& s, const ped_class::Ped_data& ped, int nmark) {
  std::vector<double> p;
  assoc::Assoc_work work;
  for (int k = 1; k <= nmark; ++k) {
    double stored = -1.0;
    const assoc::Scan_marker m{name, 2 * k - 1, locus_types::marker, false};
    doassoc(s, m, ped, stored, -2, work);
    p.push_back(stored);
  }
  return p;
}

TEST(AssocCalibration, AsymptoticPValuesUnderTheNull) {
  // 2000 markers keep the sampling error of a share near 0.005.
  constexpr int n = 400, nmark = 2000;
  const auto two = pedfix::build(null_people(n, nmark, 2, 20261228u), nmark, 1);
  const auto three = pedfix::build(null_people(n, nmark, 3, 4242u), nmark, 1);
  using locus_types::affection;
  using locus_types::categorical;
  using locus_types::quantitative;
  struct Case {
    std::string what;
    assoc::Settings s;
    const ped_class::Ped_data* ped;
  };
  const std::vector<Case> cases = {
      {"allelic, Pearson", settings(assoc::allelic, 1, affection, 0), &two},
      {"allelic, likelihood ratio", settings(assoc::allelic, 2, affection, 0), &two},
      {"genotypic", settings(assoc::genotypic, 2, affection, 0), &two},
      {"three categories", settings(assoc::allelic, 2, quantitative, -1), &three},
      {"populations", settings(assoc::fstats, 2, categorical, -1), &three}};
  for (const Case& c : cases) {
    const std::vector<double> p = pvalues(c.s, *c.ped, nmark);
    EXPECT_GE(share_below(p, 0.05), 0.035) << c.what;
    EXPECT_LE(share_below(p, 0.05), 0.065) << c.what;
  }
  popgen_vcdata::popgen_init();
}

// Nuclear families of two founders and two to four children at nmark
// markers dropped through them, every member typed, each member's status
// (1 or 2) drawn apart from the markers.
ped_class::Ped_data null_families(int nfam, int nmark, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  return checks_fixture::null_nuclear_families(gen, nfam, nmark, 1, [&](bool) {
    return std::vector<double>{u(gen) < 0.5 ? 2.0 : 1.0};
  });
}

TEST(AssocCalibration, GeneDropPValuesUnderTheNull) {
  constexpr int nfam = 40, nmark = 1000;
  const auto ped = null_families(nfam, nmark, 77u);
  assoc::Settings s = settings(assoc::allelic, 2, locus_types::affection, 0);
  s.iter = 200;
  rngs::set_rng_seeds(11, 13, 17);
  const std::vector<double> p = pvalues(s, ped, nmark);
  // About 0.007 of sampling error on 1000 markers.
  EXPECT_GE(share_below(p, 0.05), 0.03);
  EXPECT_LE(share_below(p, 0.05), 0.07);
  popgen_vcdata::popgen_init();
}

// n unrelated people, every second one male, at nmark X-linked markers of
// two alleles (allele 1 frequency 0.1-0.5 per marker, a few genotypes
// missing): females in Hardy-Weinberg proportions, males hemizygous (their
// one allele stored twice); status 1 or 2 drawn apart from everything.
std::vector<Family> null_x_people(int n, int nmark, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> p(static_cast<std::size_t>(nmark));
  for (auto& q : p) q = 0.1 + 0.4 * u(gen);
  std::vector<Family> f;
  for (int i = 0; i < n; ++i) {
    const bool is_male = i % 2 == 0;
    std::vector<Genotype> g;
    for (int m = 0; m < nmark; ++m) {
      const double q = p[static_cast<std::size_t>(m)];
      std::int32_t a = u(gen) < q ? 1 : 2, b = is_male ? a : (u(gen) < q ? 1 : 2);
      if (a > b) std::swap(a, b);
      g.push_back(u(gen) < 0.02 ? Genotype{pedfix::X, pedfix::X} : Genotype{a, b});
    }
    f.push_back(Family(1, {Member(0, 0, is_male ? male : female, g, {u(gen) < 0.5 ? 2.0 : 1.0})}));
  }
  return f;
}

// The stored values of every marker taken as X-linked.
std::vector<double> x_pvalues(const assoc::Settings& s, const ped_class::Ped_data& ped, int nmark) {
  std::vector<double> p;
  assoc::Assoc_work work;
  for (int k = 1; k <= nmark; ++k) {
    double stored = -1.0;
    doassoc(s, {name, 2 * k - 1, locus_types::xmarker, false}, ped, stored, -2, work);
    p.push_back(stored);
  }
  return p;
}

TEST(AssocCalibration, XLinkedAllelicPValuesUnderTheNull) {
  // A male carries one X: counted as one allele copy the allele table is a
  // table of independent copies under the null, and its asymptotic P holds
  // the level with half the sample male (counted twice it would fall below
  // 0.05 about 0.12 of the time).  The gene-dropped P holds it too.
  constexpr int n = 400, nmark = 2000;
  const auto ped = pedfix::build(null_x_people(n, nmark, 20261229u), nmark, 1);
  for (const std::int32_t statistic : {1, 2}) {
    const std::vector<double> p =
        x_pvalues(settings(assoc::allelic, statistic, locus_types::affection, 0), ped, nmark);
    EXPECT_GE(share_below(p, 0.05), 0.035) << "statistic " << statistic;
    EXPECT_LE(share_below(p, 0.05), 0.065) << "statistic " << statistic;
  }
  assoc::Settings s = settings(assoc::allelic, 2, locus_types::affection, 0);
  s.iter = 100;
  rngs::set_rng_seeds(5, 6, 7);
  const std::vector<double> p = x_pvalues(s, ped, 1000);
  // About 0.007 of sampling error on 1000 markers.
  EXPECT_GE(share_below(p, 0.05), 0.035);
  EXPECT_LE(share_below(p, 0.05), 0.065);
  popgen_vcdata::popgen_init();
}

// The fixture written as a PLINK text fileset: one line per person, the
// status as the phenotype (1 control, 2 case).
void write_plink(const std::filesystem::path& dir, const std::vector<Family>& fams, int nmark,
                 const std::string& chromosome = "1") {
  std::ofstream p(dir / "cc.ped"), m(dir / "cc.map");
  for (std::size_t f = 0; f < fams.size(); ++f) {
    const Member& x = fams[f].m[0];
    p << "F" << f + 1 << " 1 0 0 " << x.sex << ' ' << static_cast<int>(x.t[0]);
    for (const auto& g : x.g) {
      if (g.first == pedfix::X) p << " 0 0";
      else p << ' ' << g.first << ' ' << g.second;
    }
    p << '\n';
  }
  for (int k = 1; k <= nmark; ++k) m << chromosome << " snp" << k << " 0 " << 1000 * k << '\n';
}

// Our summary line's statistic (one decimal) of each marker.
std::vector<double> statistics(const assoc::Settings& s, const ped_class::Ped_data& ped, int nmark,
                               std::int32_t type = locus_types::marker) {
  std::vector<double> x;
  for (int k = 1; k <= nmark; ++k) {
    double stored = 0.0;
    const assoc::Scan_marker m{name, 2 * k - 1, type, false};
    const std::string out = kvtest::capture([&] { doassoc(s, m, ped, stored, 0); });
    x.push_back(std::stod(out.substr(35, 10)));
  }
  return x;
}

TEST(AssocCalibration, ChiSquaresMatchThePeerTool) {
  if (!kvtest::have_tool("plink1.9"))
    GTEST_SKIP() << "plink1.9 is not installed: the comparison is skipped";
  constexpr int n = 300, nmark = 60;
  // Effects: a trait that depends on marker 1 at least, so that some
  // statistics are large.
  auto fams = null_people(n, nmark, 2, 5150u);
  for (auto& f : fams) {
    const Genotype& g = f.m[0].g[0];
    if (g.first == 1 && g.second == 1) f.m[0].t[0] = 2.0;
  }
  const auto ped = pedfix::build(fams, nmark, 1);
  const auto dir = std::filesystem::temp_directory_path() / ("kv_assocpeer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  write_plink(dir, fams, nmark);
  const std::string cmd = "cd '" + dir.string() +
                          "' && plink1.9 --ped cc.ped --map cc.map --allow-no-sex --assoc "
                          "--out a >/dev/null 2>&1 && plink1.9 --ped cc.ped --map cc.map "
                          "--allow-no-sex --model --cell 0 --out m >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "plink1.9 failed in " << dir;

  const auto allelic = statistics(settings(assoc::allelic, 1, locus_types::affection, 0), ped, nmark);
  const auto genotypic = statistics(settings(assoc::genotypic, 1, locus_types::affection, 0), ped, nmark);
  // The CHISQ column of a peer table (the rows of test `test` only, when
  // it has a TEST column) against ours, marker by marker.
  auto compare = [&](const std::string& file, std::size_t column, const std::string& test,
                     const std::vector<double>& ours) {
    std::ifstream in(dir / file);
    std::string head;
    std::getline(in, head);
    int compared = 0;
    for (std::string l; std::getline(in, l);) {
      std::istringstream w(l);
      std::vector<std::string> f;
      for (std::string x; w >> x;) f.push_back(x);
      if (f.size() <= column || (!test.empty() && f[4] != test) || f[column] == "NA") continue;
      const int k = std::stoi(f[1].substr(3));
      EXPECT_NEAR(ours[static_cast<std::size_t>(k - 1)], std::stod(f[column]), 0.05 + 1e-4) << l;
      ++compared;
    }
    EXPECT_GE(compared, nmark - 2) << file;
  };
  // CHR SNP BP A1 F_A F_U A2 CHISQ ...; CHR SNP A1 A2 TEST AFF UNAFF CHISQ ...
  compare("a.assoc", 7, "", allelic);
  compare("m.model", 7, "GENO", genotypic);
  EXPECT_GT(allelic[0], 10.0);
  std::filesystem::remove_all(dir);
}

TEST(AssocCalibration, XLinkedChiSquaresMatchThePeerTool) {
  if (!kvtest::have_tool("plink1.9"))
    GTEST_SKIP() << "plink1.9 is not installed: the comparison is skipped";
  // The peer counts a male's X allele once in its allelic test, as ours
  // does: the Pearson chi-squares agree marker by marker.
  constexpr int n = 300, nmark = 60;
  auto fams = null_x_people(n, nmark, 6160u);
  // Cases made commoner among carriers of allele 1 at marker 1.
  for (auto& f : fams)
    if (f.m[0].g[0].first == 1) f.m[0].t[0] = 2.0;
  const auto ped = pedfix::build(fams, nmark, 1);
  const auto dir = std::filesystem::temp_directory_path() / ("kv_assocxpeer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  write_plink(dir, fams, nmark, "23");
  const std::string cmd = "cd '" + dir.string() +
                          "' && plink1.9 --ped cc.ped --map cc.map --assoc --out a >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "plink1.9 failed in " << dir;
  const auto ours = statistics(settings(assoc::allelic, 1, locus_types::affection, 0), ped, nmark,
                               locus_types::xmarker);
  std::ifstream in(dir / "a.assoc");
  std::string head;
  std::getline(in, head);
  int compared = 0;
  // CHR SNP BP A1 F_A F_U A2 CHISQ ...
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::vector<std::string> f;
    for (std::string x; w >> x;) f.push_back(x);
    if (f.size() <= 7 || f[7] == "NA") continue;
    const int k = std::stoi(f[1].substr(3));
    EXPECT_NEAR(ours[static_cast<std::size_t>(k - 1)], std::stod(f[7]), 0.05 + 1e-4) << l;
    ++compared;
  }
  EXPECT_GE(compared, nmark - 2);
  EXPECT_GT(ours[0], 10.0);
  std::filesystem::remove_all(dir);
}

}  // namespace
