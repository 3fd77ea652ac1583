// Small pedigree datasets built in a test: families of members with parents
// given by their place in the family, genotypes in the allele store (marker
// m in columns 2m-1 and 2m) and trait values (trait t in value column t).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dataset/ped_class.hpp"

namespace pedfix {

constexpr std::int32_t X = -9999;
constexpr std::int32_t male = 1;
constexpr std::int32_t female = 2;

using Genotype = std::pair<std::int32_t, std::int32_t>;

struct Member {
  std::int32_t fa = 0, mo = 0;  // place of the parents in the family, 0 none
  std::int32_t sex = male;
  std::vector<Genotype> g;      // one genotype per marker (missing when absent)
  std::vector<double> t;        // one value per trait (missing when absent)
  std::int32_t twin = 0;        // place of the MZ co-twin it copies, 0 none
  Member(std::int32_t fa_ = 0, std::int32_t mo_ = 0, std::int32_t sex_ = male,
         std::vector<Genotype> g_ = {}, std::vector<double> t_ = {}, std::int32_t twin_ = 0)
      : fa(fa_), mo(mo_), sex(sex_), g(std::move(g_)), t(std::move(t_)), twin(twin_) {}
};

struct Family {
  std::int32_t nfound = 0;
  std::vector<Member> m;        // founders first
  std::int32_t actset = 1;
  Family(std::int32_t nfound_, std::vector<Member> m_, std::int32_t actset_ = 1)
      : nfound(nfound_), m(std::move(m_)), actset(actset_) {}
};

inline ped_class::Ped_data build(const std::vector<Family>& fams, std::int32_t nmarkers = 1,
                                 std::int32_t ntraits = 1) {
  ped_class::Ped_data ped;
  std::int32_t nobs = 0;
  for (const Family& f : fams) nobs += static_cast<std::int32_t>(f.m.size());
  const std::array<std::int32_t, 4> cols{0, 0, 2 * nmarkers, ntraits > 0 ? ntraits : 1};
  int status = 1;
  ped_class::setup_peds(static_cast<std::int32_t>(fams.size()), nobs, cols, cols, ped, status, 0);
  EXPECT_EQ(status, 0);
  std::int32_t i = 0;
  for (std::size_t k = 1; k <= fams.size(); ++k) {
    const Family& f = fams[k - 1];
    const std::int32_t base = i;
    ped.pedigree[k] = "F" + std::to_string(k);
    ped.pedigree[k].resize(25, ' ');
    ped.nfound[k] = f.nfound;
    ped.actset[k] = f.actset;
    const auto size = static_cast<std::int32_t>(f.m.size());
    if (size > ped.maxsiz) ped.maxsiz = size;
    if (f.actset >= 1 && size > ped.maxact) ped.maxact = size;
    for (const Member& p : f.m) {
      ++i;
      const auto u = static_cast<std::size_t>(i);
      ped.pedno[u] = static_cast<std::int32_t>(k);
      ped.id[u] = std::to_string(i - base);
      ped.id[u].resize(25, ' ');
      ped.sex[u] = p.sex;
      ped.fa[u] = p.fa > 0 ? base + p.fa : X;
      ped.mo[u] = p.mo > 0 ? base + p.mo : X;
      ped.imztwin[u] = p.twin > 0 ? base + p.twin : X;
      for (std::int32_t m = 1; m <= nmarkers; ++m) {
        const Genotype g = static_cast<std::size_t>(m) <= p.g.size()
                               ? p.g[static_cast<std::size_t>(m - 1)]
                               : Genotype{X, X};
        EXPECT_EQ(ped_class::set_geno(i, 2 * m - 1, 2 * m, ped, g.first, g.second), 0);
      }
      for (std::int32_t t = 1; t <= ntraits; ++t)
        ped_class::plocus_el(ped, i, t) =
            static_cast<std::size_t>(t) <= p.t.size() ? p.t[static_cast<std::size_t>(t - 1)] : X;
    }
    ped.num[k] = i;
  }
  return ped;
}

// n unrelated one-person families with the given genotypes at marker 1.
inline std::vector<Family> unrelated(const std::vector<std::pair<Genotype, std::int32_t>>& counts,
                                     std::int32_t sex = male) {
  std::vector<Family> fams;
  for (const auto& [g, n] : counts)
    for (std::int32_t k = 0; k < n; ++k) fams.push_back(Family(1, {Member(0, 0, sex, {g})}));
  return fams;
}

}  // namespace pedfix
