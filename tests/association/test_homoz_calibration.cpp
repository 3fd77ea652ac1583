// The homozygosity test and the rare-allele burden test on simulated
// unrelated people: observed and expected homozygosity against a peer
// tool's heterozygosities on the same fileset, and the share of small
// P-values when nothing departs from the null.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "association/assoc.hpp"
#include "association/homoz.hpp"
#include "association/rare.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "numerics/ctables.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;

const std::string name = "m                   ";

// n unrelated people typed at nmark markers of nall alleles in
// Hardy-Weinberg proportions, allele frequencies freqs (the same for every
// marker); trait: 2 for the first half, 1 for the rest (no association).
std::vector<Family> hw_people(int n, int nmark, const std::vector<double>& freqs, std::uint32_t seed,
                              double missing = 0.0) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto allele = [&] {
    double x = u(gen);
    for (std::size_t a = 0; a + 1 < freqs.size(); ++a) {
      if (x < freqs[a]) return static_cast<std::int32_t>(a + 1);
      x -= freqs[a];
    }
    return static_cast<std::int32_t>(freqs.size());
  };
  std::vector<Family> fams;
  for (int i = 0; i < n; ++i) {
    std::vector<Genotype> g;
    for (int m = 0; m < nmark; ++m) {
      std::int32_t a = allele(), b = allele();
      if (a > b) std::swap(a, b);
      if (u(gen) < missing) a = b = pedfix::X;
      g.push_back({a, b});
    }
    fams.push_back(Family(1, {Member(0, 0, i % 2 == 0 ? male : female, g, {i < n / 2 ? 2.0 : 1.0})}));
  }
  return fams;
}

struct Hom_line {
  std::int32_t n = 0;
  double obs = 0.0, exp = 0.0, asy = 1.0, emp = 1.0;
};

// The homozygosity line of one marker; cases: only the cases of trait 1
// (the first half of hw_people) are counted.
Hom_line hom_line(ped_class::Ped_data& ped, std::int32_t marker, std::int32_t iter, bool cases = false) {
  assoc::Settings s;
  s.traitcol = cases ? 1 : basics::missing;
  s.iter = iter;
  s.mincnt = 20;
  double p = 0.0;
  const std::string out =
      kvtest::capture([&] { homoz::dohomoz(s, {name, 2 * marker - 1, 1, false}, ped, p, 0); });
  std::istringstream w(out.substr(20));
  std::string n, obs, exp, fis, z, asy, emp;
  w >> n >> obs >> exp >> fis >> z >> asy >> emp;
  Hom_line l;
  l.n = std::stoi(n);
  l.obs = std::stod(obs);
  l.exp = std::stod(exp);
  // The line's P-values have four decimals; the tail below them does not
  // matter here, the stored value is the full one.
  l.asy = iter == 0 ? p : std::stod(asy);
  l.emp = iter == 0 ? 1.0 : p;
  return l;
}

double share_below(const std::vector<double>& v, double a) {
  int n = 0;
  for (const double x : v) n += x < a ? 1 : 0;
  return static_cast<double>(n) / static_cast<double>(v.size());
}

TEST(HomozCalibration, ObservedAndExpectedMatchThePeerTool) {
  if (!kvtest::have_tool("plink2")) GTEST_SKIP() << "plink2 is not installed: the comparison is skipped";
  constexpr int n = 300, nmark = 40;
  std::vector<Family> fams;
  {
    // Allele 1 frequencies from 0.05 to 0.5 across the markers, some
    // genotypes missing.
    std::mt19937 gen(777u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> p(nmark);
    for (int m = 0; m < nmark; ++m) p[static_cast<std::size_t>(m)] = 0.05 + 0.45 * m / (nmark - 1);
    for (int i = 0; i < n; ++i) {
      std::vector<Genotype> g;
      for (int m = 0; m < nmark; ++m) {
        const double q = p[static_cast<std::size_t>(m)];
        std::int32_t a = u(gen) < q ? 1 : 2, b = u(gen) < q ? 1 : 2;
        if (a > b) std::swap(a, b);
        if (u(gen) < 0.03) a = b = pedfix::X;
        g.push_back({a, b});
      }
      fams.push_back(Family(1, {Member(0, 0, i % 2 == 0 ? male : female, g, {1.0})}));
    }
  }
  auto ped = pedfix::build(fams, nmark, 1);

  const auto dir = std::filesystem::temp_directory_path() / ("kv_hompeer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream pf(dir / "people.ped"), mf(dir / "people.map");
    for (int i = 0; i < n; ++i) {
      const Member& x = fams[static_cast<std::size_t>(i)].m[0];
      pf << "P" << i + 1 << " 1 0 0 " << x.sex << " -9";
      for (const auto& g : x.g) {
        if (g.first == pedfix::X) pf << " 0 0";
        else pf << ' ' << g.first << ' ' << g.second;
      }
      pf << '\n';
    }
    for (int k = 1; k <= nmark; ++k) mf << "1 snp" << k << " 0 " << 1000 * k << '\n';
  }
  const std::string cmd = "cd '" + dir.string() +
                          "' && plink2 --pedmap people --hardy --out peer >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "plink2 --hardy failed in " << dir;
  std::ifstream in(dir / "peer.hardy");
  std::string head;
  std::getline(in, head);
  std::istringstream hs(head);
  std::vector<std::string> cols;
  for (std::string c; hs >> c;) cols.push_back(c);
  auto col = [&](const std::string& c) {
    for (std::size_t k = 0; k < cols.size(); ++k)
      if (cols[k] == c) return k;
    return cols.size();
  };
  const std::size_t id = col("ID"), ohet = col("O(HET_A1)"), ehet = col("E(HET_A1)");
  ASSERT_LT(ohet, cols.size()) << head;
  ASSERT_LT(ehet, cols.size()) << head;
  int compared = 0;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::vector<std::string> f;
    for (std::string x; w >> x;) f.push_back(x);
    const int k = std::stoi(f[id].substr(3));
    const Hom_line ours = hom_line(ped, k, 0);
    // Ours prints four decimals.
    EXPECT_NEAR(ours.obs, 1.0 - std::stod(f[ohet]), 0.5e-4 + 1e-9) << l;
    EXPECT_NEAR(ours.exp, 1.0 - std::stod(f[ehet]), 0.5e-4 + 1e-9) << l;
    ++compared;
  }
  EXPECT_EQ(compared, nmark);
  std::filesystem::remove_all(dir);
}

// The asymptotic P of the burden test's table (rctest's block).
double rar_asy(const ped_class::Ped_data& ped, std::int32_t trait, double threshold) {
  const std::string out = kvtest::capture([&] { rare::rarecascon(trait, threshold, ped, -1); });
  const std::string key = "Asymptotic P-value = ";
  const std::size_t at = out.find(key);
  EXPECT_NE(at, std::string::npos) << out;
  return at == std::string::npos ? 1.0 : std::stod(out.substr(at + key.size()));
}

// The asymptotic P of the burden test's table, by the test rarecascon
// runs (its Monte Carlo part left out).
double table_asy(const ped_class::Ped_data& ped, std::int32_t trait, double threshold) {
  rare::Burden b;
  rare::burden(trait, threshold, ped, -1, b);
  std::vector<std::int32_t> table;
  std::vector<double> expected;
  rare::burden_table(b, table);
  const std::string out = kvtest::capture([&] { ctables::rctest(2, 4, table, expected, 0); });
  const std::string key = "Asymptotic P-value = ";
  const std::size_t at = out.find(key);
  EXPECT_NE(at, std::string::npos) << out;
  return at == std::string::npos ? 1.0 : std::stod(out.substr(at + key.size()));
}

// n people (half cases) at nmark markers whose minor allele frequency is
// drawn from lo..hi per marker and dataset, nothing associated.
ped_class::Ped_data rare_people(int n, int nmark, double lo, double hi, std::mt19937& gen) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> maf(static_cast<std::size_t>(nmark));
  for (auto& q : maf) q = lo + (hi - lo) * u(gen);
  std::vector<Family> fams;
  for (int i = 0; i < n; ++i) {
    std::vector<Genotype> g;
    for (int m = 0; m < nmark; ++m) {
      const double q = maf[static_cast<std::size_t>(m)];
      std::int32_t a = u(gen) < q ? 2 : 1, b = u(gen) < q ? 2 : 1;
      if (a > b) std::swap(a, b);
      g.push_back({a, b});
    }
    fams.push_back(Family(1, {Member(0, 0, male, g, {i < n / 2 ? 2.0 : 1.0})}));
  }
  return pedfix::build(fams, nmark, 1);
}

std::int32_t rare_loci(int nmark) {
  llfix::reset_loci();
  const std::int32_t aff = llfix::add_locus("aff", 10, "", basics::missing_real, "", 1);
  for (int m = 1; m <= nmark; ++m)
    llfix::add_locus("r" + std::to_string(m), 1, "", basics::missing_real, "", 2 * m - 1);
  return aff;
}

TEST(HomozCalibration, AsymptoticPValuesUnderHardyWeinberg) {
  // The variance of the homozygote count about N He, with He estimated
  // from the same people, shrinks away from equal frequencies (to a fifth
  // of the binomial one at 0.1 / 0.9); with it the test holds its level at
  // every frequency, also when the cases are half of the typed people.
  struct Design {
    std::vector<double> freqs;
    int n;
    bool cases;
  };
  const std::vector<Design> designs = {{{0.5, 0.5}, 200, false},
                                       {{0.25, 0.25, 0.25, 0.25}, 200, false},
                                       {{0.3, 0.7}, 200, false},
                                       {{0.1, 0.9}, 400, false},
                                       {{0.15, 0.15, 0.7}, 300, false},
                                       {{0.2, 0.8}, 400, true}};
  // 3000 markers keep the sampling error of the share near 0.004.
  constexpr int nmark = 3000;
  std::uint32_t seed = 4711u;
  for (const Design& d : designs) {
    auto ped = pedfix::build(hw_people(d.n, nmark, d.freqs, seed++), nmark, 1);
    std::vector<double> asy;
    for (int k = 1; k <= nmark; ++k) {
      const Hom_line l = hom_line(ped, k, 0, d.cases);
      ASSERT_EQ(l.n, d.cases ? d.n / 2 : d.n);
      asy.push_back(l.asy);
    }
    const double share = share_below(asy, 0.05);
    EXPECT_GE(share, 0.035) << d.freqs.size() << " alleles, the first at " << d.freqs[0];
    EXPECT_LE(share, 0.065) << d.freqs.size() << " alleles, the first at " << d.freqs[0];
  }
}

// Nuclear families of two founders and two children, every member typed,
// nmark markers dropped from founders in Hardy-Weinberg proportions at
// allele 1 frequency p.
std::vector<Family> hw_families(int nfam, int nmark, double p, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto founder = [&] {
    std::int32_t a = u(gen) < p ? 1 : 2, b = u(gen) < p ? 1 : 2;
    return a <= b ? Genotype{a, b} : Genotype{b, a};
  };
  std::vector<Family> fams;
  for (int f = 0; f < nfam; ++f) {
    std::vector<Genotype> fa, mo, c1, c2;
    for (int m = 0; m < nmark; ++m) {
      fa.push_back(founder());
      mo.push_back(founder());
      for (auto* c : {&c1, &c2}) {
        const auto& x = fa.back();
        const auto& y = mo.back();
        std::int32_t a = u(gen) < 0.5 ? x.first : x.second, b = u(gen) < 0.5 ? y.first : y.second;
        c->push_back(a <= b ? Genotype{a, b} : Genotype{b, a});
      }
    }
    fams.push_back(Family(2, {Member(0, 0, male, fa, {1.0}), Member(0, 0, female, mo, {1.0}),
                              Member(1, 2, male, c1, {1.0}), Member(1, 2, female, c2, {1.0})}));
  }
  return fams;
}

TEST(HomozCalibration, GeneDropPValuesUnderHardyWeinberg) {
  // Each pseudosample's Z takes its own frequencies, as the observed one
  // does, so the gene-dropped P holds its level at every frequency, in
  // unrelated people and in families alike.
  struct Design {
    std::string what;
    ped_class::Ped_data ped;
  };
  constexpr int nmark = 2000;
  std::vector<Design> designs;
  designs.push_back({"unrelated, 0.5", pedfix::build(hw_people(100, nmark, {0.5, 0.5}, 99u, 0.02), nmark, 1)});
  designs.push_back({"unrelated, 0.1", pedfix::build(hw_people(200, nmark, {0.1, 0.9}, 98u, 0.02), nmark, 1)});
  designs.push_back({"families, 0.15", pedfix::build(hw_families(50, nmark, 0.15, 97u), nmark, 1)});
  rngs::set_rng_seeds(7, 8, 9);
  for (Design& d : designs) {
    std::vector<double> emp;
    for (int k = 1; k <= nmark; ++k) emp.push_back(hom_line(d.ped, k, 100).emp);
    // About 0.005 of sampling error on 2000 markers.
    EXPECT_GE(share_below(emp, 0.05), 0.035) << d.what;
    EXPECT_LE(share_below(emp, 0.05), 0.065) << d.what;
  }
}

TEST(RareCalibration, BurdenTestPValuesUnderTheNull) {
  // A P per dataset: cases and controls drawn alike.  With few people the
  // columns of 2 and 3+ rare markers hold expected counts near 1 and the
  // likelihood-ratio test on its 3 degrees of freedom is conservative
  // (about 0.026 on 100 people), not liberal.
  struct Design {
    int n, nmark;
    double lo, hi, threshold, low, high;
  };
  const std::vector<Design> designs = {{300, 40, 0.001, 0.009, 0.01, 0.035, 0.065},
                                       {100, 40, 0.002, 0.012, 0.015, 0.0, 0.065}};
  for (const Design& d : designs) {
    const std::int32_t aff = rare_loci(d.nmark);
    std::mt19937 gen(99u);
    std::vector<double> asy;
    // 2000 datasets: about 0.005 of sampling error.
    for (int r = 0; r < 2000; ++r)
      asy.push_back(table_asy(rare_people(d.n, d.nmark, d.lo, d.hi, gen), aff, d.threshold));
    EXPECT_GE(share_below(asy, 0.05), d.low) << d.n << " people";
    EXPECT_LE(share_below(asy, 0.05), d.high) << d.n << " people";
  }
}

TEST(RareCalibration, TheTablesPValueIsTheOneRarecasconPrints) {
  const std::int32_t aff = rare_loci(40);
  std::mt19937 gen(5u);
  for (int r = 0; r < 5; ++r) {
    const auto ped = rare_people(300, 40, 0.001, 0.009, gen);
    EXPECT_EQ(rar_asy(ped, aff, 0.01), table_asy(ped, aff, 0.01)) << r;
  }
}

}  // namespace
