// Small pedigrees built in memory for the tests of kinship, relatives, loops
// and the restructuring commands.
//
// A pedigree is a list of members (ID, father ID, mother ID, sex, co-twin
// ID); members without a father are founders and must come first, children
// after their parents, as the reader stores them.  The dataset gets
// `pheno` phenotype columns (all missing), `alleles` allele columns (all
// missing) and optionally a packed SNP store of `snpbytes` byte columns.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/text.hpp"

namespace psfix {

struct M {
  std::string id, fa, mo;
  int sex = 1;
  std::string twin{};
};

struct P {
  std::string name;
  std::vector<M> members;
  int act = 1;
};

inline std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

inline void build(ped_class::Ped_data& work, const std::vector<P>& peds, int pheno = 2, int alleles = 2,
                  int snpbytes = 0) {
  int nobs = 0;
  for (const auto& p : peds) nobs += static_cast<int>(p.members.size());
  const std::array<std::int32_t, 4> cols = {0, snpbytes, alleles, pheno};
  const std::int32_t keep = ped_class::snpstorage;
  ped_class::snpstorage = 2;
  int status = 0;
  ped_class::setup_peds(static_cast<int>(peds.size()), nobs, cols, cols, work, status, 0);
  ped_class::snpstorage = keep;
  EXPECT_EQ(status, 0);
  work.nact = 0;
  work.maxsiz = work.maxact = 0;
  int g = 0;
  for (std::size_t k = 1; k <= peds.size(); ++k) {
    const P& p = peds[k - 1];
    const int base = g;
    const int n = static_cast<int>(p.members.size());
    text::assign(work.pedigree[k], p.name);
    work.num[k] = base + n;
    work.actset[k] = p.act;
    int nf = 0;
    for (const auto& m : p.members)
      if (m.fa.empty()) ++nf;
    work.nfound[k] = nf;
    if (n > work.maxsiz) work.maxsiz = n;
    if (p.act >= 1) {
      ++work.nact;
      if (n > work.maxact) work.maxact = n;
    }
    auto find = [&](const std::string& id) {
      if (id.empty()) return -9999;
      for (int j = 0; j < n; ++j)
        if (p.members[uz(j)].id == id) return base + j + 1;
      ADD_FAILURE() << "no member " << id << " in " << p.name;
      return -9999;
    };
    for (int j = 0; j < n; ++j) {
      const M& m = p.members[uz(j)];
      const auto i = uz(base + j + 1);
      work.pedno[i] = static_cast<int>(k);
      text::assign(work.id[i], m.id);
      work.sex[i] = m.sex;
      work.fa[i] = find(m.fa);
      work.mo[i] = find(m.mo);
      work.imztwin[i] = find(m.twin);
      if (j < nf) {
        EXPECT_TRUE(m.fa.empty()) << "founders first: " << m.id;
      }
    }
    g += n;
  }
  for (int q = 1; q <= alleles; ++q)
    for (int j = 1; j <= nobs; ++j) ped_class::glocus_el(work, j, q) = -9999;
  for (int q = 1; q <= pheno; ++q)
    for (int j = 1; j <= nobs; ++j) ped_class::plocus_el(work, j, q) = -9999.0;
}

// Dataset index of pedigree `ped`'s member `id` (the first such), 0 if none.
inline int who(const ped_class::Ped_data& work, const std::string& ped, const std::string& id) {
  for (int k = 1; k <= work.nped; ++k) {
    if (text::rtrim(work.pedigree[uz(k)]) != ped) continue;
    for (int i = work.num[uz(k - 1)] + 1; i <= work.num[uz(k)]; ++i)
      if (text::rtrim(work.id[uz(i)]) == id) return i;
  }
  return 0;
}

// Pedigree-relative number of the member, 0 if none.
inline int rel(const ped_class::Ped_data& work, const std::string& ped, const std::string& id) {
  const int i = who(work, ped, id);
  return i == 0 ? 0 : i - work.num[uz(work.pedno[uz(i)] - 1)];
}

inline void set_value(ped_class::Ped_data& work, const std::string& ped, const std::string& id, int col, double v) {
  const int i = who(work, ped, id);
  ASSERT_NE(i, 0) << ped << "-" << id;
  ped_class::plocus_el(work, i, col) = v;
}

// The trimmed name of pedigree k.
inline std::string pedname(const ped_class::Ped_data& work, int k) {
  return std::string(text::rtrim(work.pedigree[uz(k)]));
}

// The data reset plus loci: returns nothing; the locus table holds the 16
// automatic variables, then the given (name, type, storage column) loci.
struct L {
  std::string name;
  int type;
  int pos;
};
inline void loci(const std::vector<L>& list) {
  locus_data::cleanup_loci();
  locus_data::setup_loci(200);
  locus_data::nloci = 0;
  locus_data::setup_auto();
  for (const auto& l : list) {
    const auto k = uz(++locus_data::nloci);
    text::assign(locus_data::loc[k], l.name);
    locus_data::loctyp[k] = l.type;
    locus_data::locpos[k] = l.pos;
  }
}

// Lines of a captured text.
inline std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t b = 0;
  while (b < s.size()) {
    std::size_t e = s.find('\n', b);
    if (e == std::string::npos) e = s.size();
    out.push_back(s.substr(b, e - b));
    b = e + 1;
  }
  return out;
}

inline bool has_line(const std::string& s, const std::string& line) {
  for (const auto& l : lines(s))
    if (l == line) return true;
  return false;
}

// Common shapes.  Nuclear family: founders F (male) and M, children C1, C2.
inline P nuclear4(const std::string& name = "F1") {
  return {name, {{"F", "", "", 1}, {"M", "", "", 2}, {"C1", "F", "M", 1}, {"C2", "F", "M", 2}}};
}

// First cousins X and Y: grandparents G1 x G2, their children S1 (married
// to W1) and S2 (married to W2), and a third child O.
inline P cousins(const std::string& name = "F1") {
  return {name,
          {{"G1", "", "", 1},
           {"G2", "", "", 2},
           {"W1", "", "", 2},
           {"W2", "", "", 2},
           {"S1", "G1", "G2", 1},
           {"S2", "G1", "G2", 1},
           {"O", "G1", "G2", 2},
           {"X", "S1", "W1", 1},
           {"Y", "S2", "W2", 2}}};
}

}  // namespace psfix
