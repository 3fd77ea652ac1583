// Tiny datasets for the run-check tests: pedigrees written as lists of
// members (founders first), each with an ID, parents' IDs ("0" for a
// founder), sex, an optional MZ co-twin and one genotype per marker; and a
// locus table of the markers (marker m in allele columns 2m-1 and 2m).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <cstdlib>

#include "dataset/allele_frequencies.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/text.hpp"

namespace checks_fixture {

constexpr std::int32_t X = -9999;
constexpr std::int32_t male = 1;
constexpr std::int32_t female = 2;
constexpr std::int32_t unknown = -9999;

using Genotype = std::pair<std::int32_t, std::int32_t>;

struct Member {
  std::string id, fa = "0", mo = "0";
  std::int32_t sex = unknown;
  std::vector<Genotype> g;  // one per marker; missing when absent
  std::string twin;         // ID of the earlier member of the MZ set
  Member(std::string i, std::string f, std::string m, std::int32_t s, std::vector<Genotype> gs = {},
         std::string t = "")
      : id(std::move(i)), fa(std::move(f)), mo(std::move(m)), sex(s), g(std::move(gs)), twin(std::move(t)) {}
};

struct Pedigree {
  std::string name;
  std::vector<Member> members;
  std::int32_t actset = 1;
  Pedigree(std::string n, std::vector<Member> m, std::int32_t a = 1) : name(std::move(n)), members(std::move(m)), actset(a) {}
};

struct Marker {
  std::string name;
  std::int32_t type = 1;
  std::string notes;
  Marker(std::string n, std::int32_t t, std::string nt = "") : name(std::move(n)), type(t), notes(std::move(nt)) {}
};

// The locus table passed to the routines (slot 0 unused).
struct Loci {
  std::int32_t nloci = 0;
  std::vector<std::string> loc{""}, locnotes{""};
  std::vector<std::int32_t> loctyp{0}, locpos{0};
  std::vector<double> locstat{0.0};
};

inline Loci loci(const std::vector<Marker>& markers) {
  Loci l;
  for (std::size_t m = 0; m < markers.size(); ++m) {
    l.loc.push_back(text::pad(markers[m].name, 20));
    l.locnotes.push_back(text::pad(markers[m].notes, 40));
    l.loctyp.push_back(markers[m].type);
    l.locpos.push_back(static_cast<std::int32_t>(2 * m + 1));
    l.locstat.push_back(-9999.0);
  }
  l.nloci = static_cast<std::int32_t>(markers.size());
  return l;
}

inline ped_class::Ped_data dataset(const std::vector<Pedigree>& peds, std::int32_t nmarkers) {
  ped_class::Ped_data w;
  std::int32_t nobs = 0;
  for (const auto& p : peds) nobs += static_cast<std::int32_t>(p.members.size());
  const std::array<std::int32_t, 4> cols{0, 0, 2 * nmarkers, 1};
  int status = 1;
  ped_class::setup_peds(static_cast<std::int32_t>(peds.size()), nobs, cols, cols, w, status, 0);
  EXPECT_EQ(status, 0);
  std::int32_t i = 0;
  w.nact = 0;
  for (std::size_t k = 1; k <= peds.size(); ++k) {
    const Pedigree& p = peds[k - 1];
    const std::int32_t base = i;
    w.pedigree[k] = text::pad(p.name, 25);
    w.actset[k] = p.actset;
    if (p.actset > 0) ++w.nact;
    std::int32_t nf = 0;
    bool founders = true;
    auto find = [&](const std::string& id) {
      for (std::size_t j = 0; j < p.members.size(); ++j)
        if (p.members[j].id == id) return base + static_cast<std::int32_t>(j) + 1;
      return X;
    };
    for (const Member& m : p.members) {
      ++i;
      const auto u = static_cast<std::size_t>(i);
      w.pedno[u] = static_cast<std::int32_t>(k);
      w.id[u] = text::pad(m.id, 25);
      w.sex[u] = m.sex;
      w.fa[u] = m.fa == "0" ? X : find(m.fa);
      w.mo[u] = m.mo == "0" ? X : find(m.mo);
      w.imztwin[u] = m.twin.empty() ? X : find(m.twin);
      if (m.fa == "0" && founders) ++nf;
      else founders = false;
      for (std::int32_t q = 1; q <= nmarkers; ++q) {
        const Genotype g = static_cast<std::size_t>(q) <= m.g.size() ? m.g[static_cast<std::size_t>(q - 1)]
                                                                    : Genotype{X, X};
        EXPECT_EQ(ped_class::set_geno(i, 2 * q - 1, 2 * q, w, g.first, g.second), 0);
      }
    }
    w.nfound[k] = nf;
    w.num[k] = i;
    const auto size = static_cast<std::int32_t>(p.members.size());
    if (size > w.maxsiz) w.maxsiz = size;
    if (p.actset > 0 && size > w.maxact) w.maxact = size;
  }
  return w;
}

inline Genotype geno(const ped_class::Ped_data& w, std::int32_t i, std::int32_t marker = 1) {
  Genotype g;
  ped_class::get_geno(i, 2 * marker - 1, 2 * marker, w, g.first, g.second);
  return g;
}

// Every non-founder's genotype (observed or filled in) can come from his
// parents' genotypes; sons at an X marker from their mother's.
inline void expect_mendelian(const ped_class::Ped_data& w, bool xlinked = false) {
  for (std::int32_t i = 1; i <= w.nobs; ++i) {
    const std::int32_t f = w.fa[static_cast<std::size_t>(i)], m = w.mo[static_cast<std::size_t>(i)];
    if (f == X) continue;
    const Genotype c = geno(w, i), gf = geno(w, f), gm = geno(w, m);
    ASSERT_NE(c.first, X) << i;
    const bool hemi = xlinked && w.sex[static_cast<std::size_t>(i)] != 2;
    EXPECT_GT(parcon(std::abs(c.first), std::abs(c.second), std::abs(gf.first), std::abs(gf.second),
                     std::abs(gm.first), std::abs(gm.second), hemi ? 1 : 0),
              0)
        << "member " << i;
  }
}

// n blanks, for writing expected report lines by column.
inline std::string b(std::size_t n) { return std::string(n, ' '); }

}  // namespace checks_fixture
