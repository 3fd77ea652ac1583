// The IBS sharing and the marker kinship estimates of unrelated people at
// autosomal SNPs against plink1.9 --genome: the mean sharing is its DST,
// and 0.5 k1 + k2 is close to its PI_HAT.  Skipped without plink1.9.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/text.hpp"
#include "kinship/ibs_sharing.hpp"
#include "kinship/ibskin.hpp"

namespace {

using pedbuilder::X;

// Rebuilds the global locus table from nothing, so loci left by an earlier test can't leak in. The
// table and nloci are shared state that both kinship calls read later, so this must run before
// them.
void snp_loci(int markers) {
  locus_data::cleanup_loci();
  locus_data::setup_loci(markers + 20);
  locus_data::nloci = 0;
  locus_data::setup_auto();
  for (int m = 0; m < markers; ++m) {
    const auto k = static_cast<std::size_t>(++locus_data::nloci);
    text::assign(locus_data::loc[k], "s" + std::to_string(m + 1));
    locus_data::loctyp[k] = locus_types::marker;
    // Each marker takes two adjacent allele columns, counted from 1: s1 starts at column 1, s2 at
    // 3, s3000 at 5999. This has to agree with the 2 * markers allele columns of the layout.
    locus_data::locpos[k] = 2 * m + 1;
  }
}

// "P I<g> P I<h>" -> the last field of our line.
std::map<std::string, double> last_fields(const std::string& out, const std::string& header) {
  std::map<std::string, double> r;
  bool on = false;
  for (const std::string& l : kvtest::lines_of(out)) {
    if (l == header) {
      on = true;
      continue;
    }
    // Whatever is printed before the header is ignored. After it, each line needs at least four
    // fields and a numeric last one, since f[1], f[3] and std::stod rely on that.
    if (!on) continue;
    std::istringstream w(l);
    std::vector<std::string> f;
    for (std::string x; w >> x;) f.push_back(x);
    r[f[1] + " " + f[3]] = std::stod(f.back());
  }
  return r;
}

TEST(RelatednessPeer, SharingIsDstAndKinshipIsCloseToPiHat) {
  if (!kvtest::have_tool("plink1.9")) GTEST_SKIP() << "plink1.9 is not installed: the comparison is skipped";
  constexpr int people = 16, markers = 3000;
  std::mt19937 rng(2024u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> p(markers);
  // Frequencies lie between 0.1 and 0.9, so a marker on which all 16 people agree is unlikely.
  for (double& f : p) f = 0.1 + 0.8 * u(rng);
  std::vector<pedbuilder::Pedigree> peds(1);
  peds[0].name = "P";
  for (int i = 1; i <= people; ++i) {
    pedbuilder::Member m{"I" + std::to_string(i), "", "", 1 + i % 2};
    for (int k = 0; k < markers; ++k) {
      // About one genotype in a hundred is missing, so both programs must leave out incomplete
      // pairs marker by marker.
      if (u(rng) < 0.01) {
        m.g.push_back({X, X});
        continue;
      }
      const double f = p[static_cast<std::size_t>(k)];
      // Both alleles are drawn from the population frequency independently of everyone else, which
      // is what makes the people unrelated.
      const int a = u(rng) < f ? 1 : 2, b = u(rng) < f ? 1 : 2;
      m.g.push_back({std::min(a, b), std::max(a, b)});
    }
    peds[0].members.push_back(m);
  }
  pedbuilder::Layout layout;
  layout.allele_cols = 2 * markers;
  layout.value_cols = 0;
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout);
  snp_loci(markers);

  const auto dir = std::filesystem::temp_directory_path() / ("kv_ibspeer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner block closes both streams, so the files are fully written before plink1.9 reads
    // them.
    std::ofstream ped(dir / "u.ped"), map(dir / "u.map");
    for (const auto& m : peds[0].members) {
      ped << "P " << m.id << " 0 0 " << m.sex << " -9";
      for (const auto& g : m.g) {
        if (g.first == X)
          ped << " 0 0";
        else
          ped << ' ' << g.first << ' ' << g.second;
      }
      ped << '\n';
    }
    // The chromosome stays within 1 to 22: s1 goes on 2, s21 on 22, s22 on 1.
    for (int k = 1; k <= markers; ++k) map << 1 + k % 22 << " s" << k << " 0 " << 1000 * k << '\n';
  }
  const std::string cmd = "cd '" + dir.string() +
                          "' && plink1.9 --ped u.ped --map u.map --allow-no-sex --genome --out g >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "plink1.9 failed in " << dir;

  using namespace locus_data;
  const auto kin = last_fields(
      kvtest::capture([&] { ibs_sharing::wribs(X, 0, X, nloci, loc, loctyp, locpos, w, 0); }),
      "ped1 id1 ped2 id2 shared nloci kin");
  const auto rel = last_fields(
      kvtest::capture([&] { ibskin::ibskin(ibskin::everyone, X, 0, X, nloci, loc, loctyp, locpos, w, -1); }),
      "ped1 id1 ped2 id2 nloci k0 k1 k2 kin");
  // 16 people give 16 * 15 / 2 = 120 pairs; a pair printed twice would collapse into one key and
  // show here.
  ASSERT_EQ(kin.size(), static_cast<std::size_t>(people * (people - 1) / 2));
  ASSERT_EQ(rel.size(), kin.size());
  // FID1 IID1 FID2 IID2 RT EZ Z0 Z1 Z2 PI_HAT PHE DST PPC RATIO
  std::ifstream in(dir / "g.genome");
  std::string head;
  std::getline(in, head);
  int compared = 0;
  double diff = 0.0;
  for (std::string l; std::getline(in, l);) {
    std::istringstream s(l);
    std::vector<std::string> f;
    for (std::string x; s >> x;) f.push_back(x);
    // Twelve fields are needed because DST is f[11]; PI_HAT is f[9].
    ASSERT_GE(f.size(), 12u) << l;
    const std::string key = f[1] + " " + f[3];
    ASSERT_TRUE(kin.count(key) == 1) << key;
    EXPECT_NEAR(kin.at(key), std::stod(f[11]), 5e-5 + 1e-6) << l;  // our four decimals, its six
    // The two estimators differ, so single pairs aren't held to a tolerance; only the mean
    // absolute difference is bounded below.
    diff += std::fabs(rel.at(key) - std::stod(f[9]));
    ++compared;
  }
  // Without this count, an absent or empty g.genome would pass through the loop unchecked.
  EXPECT_EQ(compared, people * (people - 1) / 2);
  EXPECT_LT(diff / compared, 0.03) << "mean";
  std::filesystem::remove_all(dir);
}

}  // namespace
