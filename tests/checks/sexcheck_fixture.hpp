// Small datasets for the sex, twin, duplicate and age checks: a locus
// table (the 16 automatic variables, then the test's loci) and pedigrees
// written member by member.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dataset/lochash_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/text.hpp"

namespace scfix {

constexpr std::int32_t X = -9999;
// Missing value for traits, the same number as X but as a double.
constexpr double M = -9999.0;
constexpr std::int32_t male = 1;
constexpr std::int32_t female = 2;

using Genotype = std::pair<std::int32_t, std::int32_t>;

struct Locus {
  std::string name;
  std::int32_t type;  // 1 marker, 2 X-linked, 6 Y-linked, 9 quantitative, ...
};

// Parents are given by 1-based position in the member list, not by ID, so reordering the members
// means renumbering fa and mo.
struct Member {
  std::string id;
  std::int32_t fa = 0;  // position of the father within the pedigree, 0 none
  std::int32_t mo = 0;
  std::int32_t sex = X;
  std::vector<Genotype> g;   // one per marker, in locus order (missing when short)
  std::vector<double> t;     // one per trait, in locus order (missing when short)
};

struct Family {
  std::string name;
  // Copied to the dataset as given and not checked against members, so it must equal the number of
  // founders at the head of the list.
  std::int32_t nfound;
  std::vector<Member> members;  // founders first
  std::int32_t actset = 1;
};

// The per-locus vectors are 1-based: build() sizes them to nloci + 1 and slot 0 is filler.
struct Data {
  ped_class::Ped_data ped;
  std::int32_t nloci = 16;
  std::vector<std::string> loc, locnotes;
  std::vector<std::int32_t> loctyp, locpos;
  std::vector<double> locstat;
  idhash_class::Hash_table hash;
  // Locus index of the test's k-th locus (1-based).
  std::int32_t index(std::int32_t k) const { return 16 + k; }
};

// Tests bit 8 of the type code: 9 (8+1) and 12 (8+4) are traits, while 1, 2 and 6 lack the bit and
// take a pair of allele columns.
inline bool is_trait(std::int32_t type) { return (type & 8) != 0; }

inline Data build(const std::vector<Locus>& loci, const std::vector<Family>& fams) {
  Data d;
  const std::size_t n = 16 + loci.size();
  d.nloci = static_cast<std::int32_t>(n);
  d.loc.assign(n + 1, std::string(20, ' '));
  d.locnotes.assign(n + 1, std::string(40, ' '));
  d.loctyp.assign(n + 1, 0);
  d.locpos.assign(n + 1, 0);
  d.locstat.assign(n + 1, -9999.0);
  for (std::int32_t k = 1; k <= 16; ++k) {
    d.loc[static_cast<std::size_t>(k)] = text::pad("auto" + std::to_string(k), 20);
    d.loctyp[static_cast<std::size_t>(k)] = 12;
    d.locpos[static_cast<std::size_t>(k)] = k;
  }
  // Traits and markers are numbered in separate column sets. Loci of types 1, 9, 1 get locpos 1,
  // 1, 3 and leave gcols = 4, pcols = 1.
  std::int32_t gcols = 0, pcols = 0;
  for (std::size_t k = 0; k < loci.size(); ++k) {
    const std::size_t l = 17 + k;
    d.loc[l] = text::pad(loci[k].name, 20);
    d.loctyp[l] = loci[k].type;
    if (is_trait(loci[k].type)) {
      d.locpos[l] = ++pcols;
    } else {
      d.locpos[l] = gcols + 1;
      gcols += 2;
    }
  }
  // Runs only once all names are in d.loc, since the table is built from them.
  lochash_class::make_lochash(d.nloci, d.loc, d.hash);

  std::int32_t nobs = 0;
  for (const Family& f : fams) nobs += static_cast<std::int32_t>(f.members.size());
  // At least one allele pair and one trait column are requested even when the test has none; the
  // true counts go into numloc after setup.
  const std::array<std::int32_t, 4> cols{0, 0, std::max(gcols, 2), std::max(pcols, 1)};
  // Starts non-zero so that the check below fails unless setup_peds sets it to 0.
  int status = 1;
  ped_class::setup_peds(static_cast<std::int32_t>(fams.size()), nobs, cols, cols, d.ped, status, 0);
  EXPECT_EQ(status, 0);
  d.ped.numloc[2] = gcols;
  d.ped.numloc[3] = pcols;
  d.ped.nact = static_cast<std::int32_t>(fams.size());
  std::int32_t i = 0;
  for (std::size_t k = 1; k <= fams.size(); ++k) {
    const Family& f = fams[k - 1];
    // Members in earlier families, added to parent positions to get dataset-wide indices: after a
    // family of 3, father 1 becomes 4.
    const std::int32_t off = i;
    d.ped.pedigree[k] = text::pad(f.name, 25);
    d.ped.nfound[k] = f.nfound;
    d.ped.actset[k] = f.actset;
    d.ped.maxsiz = std::max<std::int32_t>(d.ped.maxsiz, static_cast<std::int32_t>(f.members.size()));
    for (const Member& p : f.members) {
      ++i;
      const auto s = static_cast<std::size_t>(i);
      d.ped.pedno[s] = static_cast<std::int32_t>(k);
      d.ped.id[s] = text::pad(p.id, 25);
      d.ped.sex[s] = p.sex;
      d.ped.fa[s] = p.fa > 0 ? off + p.fa : X;
      d.ped.mo[s] = p.mo > 0 ? off + p.mo : X;
      d.ped.imztwin[s] = X;
      // Separate cursors into g and t, so markers and traits may be interleaved in loci; a list
      // that runs out yields missing values.
      std::size_t mk = 0, tr = 0;
      for (std::size_t l = 0; l < loci.size(); ++l) {
        const std::int32_t q = d.locpos[17 + l];
        if (is_trait(loci[l].type)) {
          ped_class::plocus_el(d.ped, i, q) = tr < p.t.size() ? p.t[tr] : M;
          ++tr;
        } else {
          const Genotype g = mk < p.g.size() ? p.g[mk] : Genotype{X, X};
          EXPECT_EQ(ped_class::set_geno(i, q, q + 1, d.ped, g.first, g.second), 0);
          ++mk;
        }
      }
    }
    // Index of the family's last member, not its size: families of 3 and 4 give 3 and 7.
    d.ped.num[k] = i;
  }
  return d;
}

}  // namespace scfix
