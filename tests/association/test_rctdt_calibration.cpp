// The reconstruction-combined TDT on simulated sibships when nothing is
// associated: the share of small asymptotic and empirical P-values.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "association/rctdt.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "numerics/statfuns.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

const std::string name = "m                   ";

// nfam sibships of two founders and 2-4 children, at nmark markers of
// nall alleles each (frequencies drawn per marker, founders in
// Hardy-Weinberg proportions, children by Mendelian segregation).  The
// parents are untyped in 60% of the families, one of them typed in 20%,
// both in 20% (with `typed`, both always and every child); a child is
// typed with probability 0.9 and affected with probability 1/2 whatever
// its genotypes.
std::vector<Family> null_sibships(int nfam, int nmark, int nall, std::uint32_t seed, bool typed = false) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::vector<double>> cum(static_cast<std::size_t>(nmark));
  for (auto& c : cum) {
    std::vector<double> p(static_cast<std::size_t>(nall));
    double s = 0.0;
    for (auto& x : p) s += x = nall == 2 ? 0.0 : 0.5 + u(gen);
    if (nall == 2) {
      p[0] = 0.2 + 0.3 * u(gen);
      p[1] = 1.0 - p[0];
      s = 1.0;
    }
    double run = 0.0;
    for (const double x : p) c.push_back(run += x / s);
  }
  auto allele = [&](std::size_t m) {
    const double v = u(gen);
    std::int32_t a = 1;
    while (a < nall && v > cum[m][static_cast<std::size_t>(a - 1)]) ++a;
    return a;
  };
  auto ordered = [](std::int32_t a, std::int32_t b) { return a <= b ? Genotype{a, b} : Genotype{b, a}; };
  std::vector<Family> fams;
  for (int f = 0; f < nfam; ++f) {
    std::vector<Genotype> fa, mo;
    for (std::size_t m = 0; m < cum.size(); ++m) {
      fa.push_back(ordered(allele(m), allele(m)));
      mo.push_back(ordered(allele(m), allele(m)));
    }
    const double t = u(gen);
    const bool fa_typed = typed || (t >= 0.6 && t < 0.7 ? true : t >= 0.8);
    const bool mo_typed = typed || t >= 0.7;
    const std::vector<Genotype> untyped(cum.size(), Genotype{X, X});
    std::vector<Member> mem = {Member(0, 0, male, fa_typed ? fa : untyped),
                               Member(0, 0, female, mo_typed ? mo : untyped)};
    const int nkid = 2 + static_cast<int>(u(gen) * 3.0);
    for (int c = 0; c < nkid; ++c) {
      std::vector<Genotype> g;
      const bool kid_typed = u(gen) < 0.9 || typed;
      for (std::size_t m = 0; m < cum.size(); ++m) {
        const auto& a = fa[m];
        const auto& b = mo[m];
        const Genotype kid = ordered(u(gen) < 0.5 ? a.first : a.second, u(gen) < 0.5 ? b.first : b.second);
        g.push_back(kid_typed ? kid : Genotype{X, X});
      }
      mem.push_back(Member(1, 2, u(gen) < 0.5 ? male : female, g, {u(gen) < 0.5 ? 2.0 : 1.0}));
    }
    fams.push_back(Family(2, mem));
  }
  return fams;
}

struct Shares {
  int lines = 0, asy = 0, emp = 0;
};

// The summary lines of every marker: how many have an asymptotic and an
// empirical P below 0.05.
Shares scan(const ped_class::Ped_data& ped, int nmark, std::int32_t iter) {
  Shares s;
  assoc::Settings set;
  set.traitcol = 1;
  set.iter = iter;
  set.mincnt = 20;
  for (int m = 1; m <= nmark; ++m) {
    const std::string out =
        kvtest::capture([&] { rctdt::rctdt(set, {name, 2 * m - 1, 1, false}, ped, 0); });
    if (out.empty()) continue;
    std::istringstream w(out.substr(20));
    std::string typed, nall, z2, asy, emp;
    w >> typed >> nall >> z2 >> asy >> emp;
    ++s.lines;
    s.asy += std::stod(asy) < 0.05 ? 1 : 0;
    s.emp += std::stod(emp) < 0.05 ? 1 : 0;
  }
  return s;
}

TEST(RctdtCalibration, DiallelicMarkersHoldTheirLevel) {
  struct Case {
    const char* what;
    int nfam;
    std::uint32_t seed;
    bool typed;
    std::int32_t s1, s2, s3;
  };
  // Families all typed have every sibship's offspring drawn again from its
  // parents, 64 replicates at a time; the others mostly exchanged, with
  // partners drawn again past untyped children.
  const Case cases[] = {{"parents mostly untyped", 100, 20261228u, false, 1234, 5678, 9012},
                        {"families all typed", 60, 20261229u, true, 2468, 1357, 8642}};
  for (const Case& c : cases) {
    constexpr int nmark = 2000;
    const auto ped = pedfix::build(null_sibships(c.nfam, nmark, 2, c.seed, c.typed), nmark, 1);
    rngs::set_rng_seeds(c.s1, c.s2, c.s3);
    const Shares s = scan(ped, nmark, 200);
    ASSERT_GE(s.lines, nmark * 9 / 10) << c.what;
    const double asy = static_cast<double>(s.asy) / s.lines, emp = static_cast<double>(s.emp) / s.lines;
    std::cout << "2 alleles, " << c.what << ": asymptotic " << asy << ", empirical " << emp << "\n";
    EXPECT_GE(asy, 0.035) << c.what << ": " << s.asy << " of " << s.lines;
    EXPECT_LE(asy, 0.065) << c.what << ": " << s.asy << " of " << s.lines;
    EXPECT_GE(emp, 0.035) << c.what << ": " << s.emp << " of " << s.lines;
    EXPECT_LE(emp, 0.065) << c.what << ": " << s.emp << " of " << s.lines;
  }
}

TEST(RctdtCalibration, MarkersOfThreeAndFourAllelesHoldTheirLevel) {
  for (const int nall : {3, 4}) {
    constexpr int nfam = 100, nmark = 1000;
    const auto ped = pedfix::build(null_sibships(nfam, nmark, nall, 777u + nall), nmark, 1);
    rngs::set_rng_seeds(4321, 8765, 2109 + nall);
    const Shares s = scan(ped, nmark, 200);
    ASSERT_GE(s.lines, nmark * 9 / 10);
    const double asy = static_cast<double>(s.asy) / s.lines, emp = static_cast<double>(s.emp) / s.lines;
    EXPECT_LE(asy, 0.065) << nall << " alleles: " << s.asy << " of " << s.lines;
    EXPECT_GE(emp, 0.035) << nall << " alleles: " << s.emp << " of " << s.lines;
    EXPECT_LE(emp, 0.065) << nall << " alleles: " << s.emp << " of " << s.lines;
    std::cout << nall << " alleles: asymptotic " << asy << ", empirical " << emp << "\n";
  }
}

TEST(RctdtCalibration, TheLikelihoodRatioTestOfATableHoldsItsLevel) {
  // 3 x 4 tables of 600 counts with independent rows and columns: the
  // statistic's chi-square P on 6 df below 0.05 about one time in twenty.
  std::mt19937 gen(424242u);
  std::discrete_distribution<int> row({0.5, 0.3, 0.2}), col({0.4, 0.3, 0.2, 0.1});
  constexpr int ntab = 4000;
  int small = 0;
  std::vector<std::int32_t> t(13);
  std::vector<double> e;
  for (int k = 0; k < ntab; ++k) {
    std::fill(t.begin(), t.end(), 0);
    for (int n = 0; n < 600; ++n) ++t[static_cast<std::size_t>(row(gen) * 4 + col(gen) + 1)];
    double g = 0.0;
    std::int32_t df = 0;
    rctdt::rclrts(3, 4, t, e, g, df);
    ASSERT_EQ(df, 6);
    small += statfuns::chip(g, df) < 0.05 ? 1 : 0;
  }
  const double share = static_cast<double>(small) / ntab;
  EXPECT_GE(share, 0.035) << small;
  EXPECT_LE(share, 0.065) << small;
}

}  // namespace
