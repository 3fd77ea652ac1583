// The transmission tests on simulated nuclear families: the global allelic
// statistic against a peer tool's TDT on the same fileset, and the share of
// small P-values when nothing is associated.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "association/tdt.hpp"
#include "foundations/rngs.hpp"
#include "foundations/basics.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;

// Padded with blanks to 20 characters, the width of the name column that summary() cuts off each
// line.
const std::string name = "m                   ";

// Nuclear families with two founders and 1-3 affected children, nmark
// biallelic markers dropped under Mendelian segregation from founders in
// Hardy-Weinberg proportions (allele 1 frequency 0.1-0.5 per marker); no
// marker is associated with the trait.  Parents are unaffected (trait 1).
std::vector<Family> null_families(int nfam, int nmark, std::uint32_t seed) {
  // One generator feeds all draws, so the data depend on the seed and on the order of the calls:
  // an added or moved draw changes each later genotype.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> p(static_cast<std::size_t>(nmark));
  for (auto& q : p) q = 0.1 + 0.4 * u(gen);
  auto founder = [&](double q) {
    std::int32_t a = u(gen) < q ? 1 : 2, b = u(gen) < q ? 1 : 2;
    // Genotypes are kept smaller allele first: draws of 2 then 1 are stored as 1/2.
    if (a > b) std::swap(a, b);
    return Genotype{a, b};
  };
  // A homozygote uses up a draw too, so the number of draws does not depend on the genotypes.
  auto pick = [&](const Genotype& g) { return u(gen) < 0.5 ? g.first : g.second; };
  std::vector<Family> fams;
  for (int f = 0; f < nfam; ++f) {
    std::vector<Genotype> fa, mo;
    for (int m = 0; m < nmark; ++m) {
      fa.push_back(founder(p[static_cast<std::size_t>(m)]));
      mo.push_back(founder(p[static_cast<std::size_t>(m)]));
    }
    // The parents must come first, father then mother, because the children refer to them by
    // position as 1 and 2.
    std::vector<Member> mem = {Member(0, 0, male, fa, {1.0}), Member(0, 0, female, mo, {1.0})};
    // Truncation gives 0, 1 or 2 extra children with equal chance: a draw of 0.5 gives 1.5, cut to
    // 1, so two children.
    const int nkid = 1 + static_cast<int>(u(gen) * 3.0);
    for (int c = 0; c < nkid; ++c) {
      std::vector<Genotype> g;
      for (int m = 0; m < nmark; ++m) {
        std::int32_t a = pick(mo[static_cast<std::size_t>(m)]);
        std::int32_t b = pick(fa[static_cast<std::size_t>(m)]);
        if (a > b) std::swap(a, b);
        g.push_back({a, b});
      }
      mem.push_back(Member(1, 2, u(gen) < 0.5 ? male : female, g, {2.0}));
    }
    fams.push_back(Family(2, mem));
  }
  return fams;
}

struct Line {
  // A line without a statistic keeps these values, and its P-values of 1 would count as large ones
  // unless the caller checks typed.
  double stat = 0.0, asy = 1.0, emp = 1.0;
  bool typed = false;
};

// The four summary lines of one marker, by tag: statistic, asymptotic and
// empirical P-value.
std::map<std::string, Line> summary(const ped_class::Ped_data& ped, std::int32_t marker,
                                    std::int32_t iter) {
  double stat = basics::missing_real;
  const std::string out = kvtest::capture([&] {
    // Each marker takes two allele columns, so marker 3 starts at column 5.
    dotdt({1, 0, iter, 20, 2}, tdt::Tdt_options{}, name, 2 * marker - 1, 1, ped, stat, 0);
  });
  std::map<std::string, Line> r;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    // Past the name the fields are split at blanks; the significance mark after the tag is not
    // read.
    std::istringstream w(l.substr(20));
    std::string typed, np, s, a, e, reps, tag;
    w >> typed >> np >> s >> a >> e >> reps >> tag;
    Line x;
    // The flag comes from the statistic, not from the count of probands. A dash marks a line with
    // nothing to test, and std::stod would throw on it.
    x.typed = s != "-";
    if (x.typed) {
      x.stat = std::stod(s);
      x.asy = std::stod(a);
      x.emp = std::stod(e);
    }
    r[tag] = x;
  }
  return r;
}

TEST(TdtCalibration, GlobalAllelicStatisticMatchesThePeerTool) {
  if (std::system("command -v plink1.9 >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "plink1.9 is not installed: the comparison is skipped";
  constexpr int nfam = 60, nmark = 40;
  const auto fams = null_families(nfam, nmark, 20261227u);
  const auto ped = pedfix::build(fams, nmark, 1);

  // The process id keeps runs at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kv_tdtpeer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner block closes both streams, so the files are complete on disk before plink1.9 reads
    // them.
    std::ofstream p(dir / "fam.ped"), m(dir / "fam.map");
    for (int f = 0; f < nfam; ++f) {
      const auto& fam = fams[static_cast<std::size_t>(f)];
      for (std::size_t i = 0; i < fam.m.size(); ++i) {
        const Member& x = fam.m[i];
        p << "F" << f + 1 << ' ' << i + 1 << ' ' << x.fa << ' ' << x.mo << ' ' << x.sex << ' '
          << static_cast<int>(x.t[0]);
        for (const auto& g : x.g) p << ' ' << g.first << ' ' << g.second;
        p << '\n';
      }
    }
    for (int k = 1; k <= nmark; ++k) m << "1 snp" << k << " 0 " << 1000 * k << '\n';
  }
  const std::string cmd = "cd '" + dir.string() +
                          "' && plink1.9 --ped fam.ped --map fam.map --tdt --out peer "
                          ">/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "plink1.9 --tdt failed in " << dir;
  std::ifstream in(dir / "peer.tdt");
  std::string head;
  std::getline(in, head);
  int compared = 0;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string chr, snp, bp, a1, a2, t, u, orr, chisq;
    w >> chr >> snp >> bp >> a1 >> a2 >> t >> u >> orr >> chisq;
    // The peer prints NA where it has no statistic, which std::stod cannot convert.
    if (chisq == "NA") continue;
    // The marker is found by its name, not by its row: "snp17" gives 17.
    const int k = std::stoi(snp.substr(3));
    const auto ours = summary(ped, k, 0);
    ASSERT_TRUE(ours.at("TDT-All").typed) << snp;
    // Ours prints one decimal: the peer's value must round to it.
    EXPECT_NEAR(ours.at("TDT-All").stat, std::stod(chisq), 0.05 + 1e-4) << snp << ": " << l;
    ++compared;
  }
  // Without this floor, 20 of the 40 markers, an empty result file would pass with nothing
  // compared.
  EXPECT_GE(compared, nmark / 2);
  std::filesystem::remove_all(dir);
}

// The comparison is strict, and v must not be empty or the share is 0/0; the callers assert the
// size first.
double share_below(const std::vector<double>& v, double a) {
  int n = 0;
  for (const double x : v) n += x < a ? 1 : 0;
  return static_cast<double>(n) / static_cast<double>(v.size());
}

TEST(TdtCalibration, AsymptoticPValuesUnderTheNull) {
  // 2000 markers keep the sampling error of the share near 0.005.
  constexpr int nfam = 150, nmark = 2000;
  const auto ped = pedfix::build(null_families(nfam, nmark, 4711u), nmark, 1);
  std::vector<double> all, gtp;
  for (int k = 1; k <= nmark; ++k) {
    const auto s = summary(ped, k, 0);
    // Skipped markers would enter with P = 1 and pull the share down.
    if (!s.at("TDT-All").typed) continue;
    all.push_back(s.at("TDT-All").asy);
    gtp.push_back(s.at("TDT-Gtp").asy);
  }
  ASSERT_GT(all.size(), 1900u);
  // On 2000 markers the bounds allow about 80 to 120 small P-values, two sampling errors either
  // side of 100.
  EXPECT_GE(share_below(all, 0.05), 0.04);
  EXPECT_LE(share_below(all, 0.05), 0.06);
  // Only the upper bound is tested for the genotypic test, so a share far below 0.05 passes.
  EXPECT_LE(share_below(gtp, 0.05), 0.06);
}

TEST(TdtCalibration, SimulatedPValuesUnderTheNull) {
  constexpr int nfam = 100, nmark = 400;
  const auto ped = pedfix::build(null_families(nfam, nmark, 99u), nmark, 1);
  // Seeded once: the markers draw in turn from one stream, so the order of the loop affects the
  // P-values. The families come from their own generator.
  rngs::set_rng_seeds(11, 13, 17);
  std::vector<double> perm, drop;
  for (int k = 1; k <= nmark; ++k) {
    // With the observed table counted as one more, as in tdt::shuffle, 4 exceedances in 100 give
    // 5/101 = 0.0495, below 0.05, and 5 give 0.0594, above it.
    const auto s = summary(ped, k, 100);
    if (!s.at("TDT-All").typed) continue;
    perm.push_back(s.at("TDT-All").emp);
    drop.push_back(s.at("TDT-Gtp").emp);
  }
  ASSERT_GT(perm.size(), 380u);
  // About 0.011 of sampling error on 400 markers.
  EXPECT_GE(share_below(perm, 0.05), 0.025);
  EXPECT_LE(share_below(perm, 0.05), 0.075);
  EXPECT_GE(share_below(drop, 0.05), 0.025);
  EXPECT_LE(share_below(drop, 0.05), 0.075);
}

}  // namespace
