// The one pedigree builder of the tests: a dataset made in memory from
// pedigrees written member by member, as the reader would have stored them.
//
// A member names its parents and MZ co-twin by ID within its pedigree ("" or
// "0" for none); founders come first.  Genotypes and trait values are given
// per marker and per trait in the order of the layout's columns; a member
// with fewer gets missing ones.  The notations the test folders write their
// pedigrees in (by ID, by place in the family, by pedigree sizes) are the
// front ends further down; each only turns its notation into `Pedigree`s
// and a `Layout` and calls `build`.
//
//   std::vector<pedbuilder::Pedigree> peds = {
//       {"F1", {{"F", "", "", 1}, {"M", "", "", 2}, {"C", "F", "M", 1, {{1, 2}}}}}};
//   ped_class::Ped_data w;
//   pedbuilder::build(w, peds, pedbuilder::Layout{});  // one marker, one trait
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/matrix_class.hpp"
#include "dataset/ped_class.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/text.hpp"

namespace pedbuilder {

constexpr std::int32_t X = basics::missing;
constexpr std::int32_t male = 1;
constexpr std::int32_t female = 2;

using Genotype = std::pair<std::int32_t, std::int32_t>;

struct Member {
  std::string id{}, fa{}, mo{};  // parents' IDs, "" or "0" for none
  std::int32_t sex = X;
  std::vector<Genotype> g{};     // one per marker column of the layout
  std::vector<double> t{};       // one per trait column of the layout
  std::string twin{};            // ID of the co-twin whose set it joins
};

struct Pedigree {
  std::string name;
  std::vector<Member> members;   // founders first
  std::int32_t actset = 1;
  std::int32_t nfound = -1;      // -1: the leading members without a father
};

struct Layout {
  std::int32_t allele_cols = 2;  // allele store columns
  std::int32_t value_cols = 1;   // trait value columns
  std::int32_t snpbytes = 0;     // byte columns of a packed SNP store
  bool onebyte = false;          // ... or of a one-byte SNP store
  // First allele column of each marker, and value column of each trait, in
  // the order of the members' lists (empty: markers at 1, 3, 5, ...; traits
  // at 1, 2, 3, ... as far as the columns go).
  std::vector<std::int32_t> marker_cols, trait_cols;
  bool clear = true;             // every allele and value cell missing first
  bool set_traits = true;        // each trait column gets the member's value or missing
};

inline std::vector<std::int32_t> marker_columns(const Layout& l) {
  if (!l.marker_cols.empty()) return l.marker_cols;
  std::vector<std::int32_t> c;
  for (std::int32_t q = 1; q + 1 <= l.allele_cols; q += 2) c.push_back(q);
  return c;
}

inline std::vector<std::int32_t> trait_columns(const Layout& l) {
  if (!l.trait_cols.empty()) return l.trait_cols;
  std::vector<std::int32_t> c;
  for (std::int32_t q = 1; q <= l.value_cols; ++q) c.push_back(q);
  return c;
}

inline void build(ped_class::Ped_data& w, const std::vector<Pedigree>& peds, const Layout& layout) {
  std::int32_t nobs = 0;
  for (const Pedigree& p : peds) nobs += static_cast<std::int32_t>(p.members.size());
  const std::array<std::int32_t, 4> cols{0, layout.snpbytes, layout.allele_cols, layout.value_cols};
  const std::int32_t keep = ped_class::snpstorage;
  if (layout.snpbytes > 0) ped_class::snpstorage = layout.onebyte ? 1 : 2;
  int status = 1;
  ped_class::setup_peds(static_cast<std::int32_t>(peds.size()), nobs, cols, cols, w, status, 0);
  ped_class::snpstorage = keep;
  EXPECT_EQ(status, 0);
  if (layout.clear) {
    for (std::int32_t q = 1; q <= layout.allele_cols; ++q)
      for (std::int32_t j = 1; j <= nobs; ++j) ped_class::glocus_el(w, j, q) = static_cast<std::int16_t>(X);
    for (std::int32_t q = 1; q <= layout.value_cols; ++q)
      for (std::int32_t j = 1; j <= nobs; ++j) ped_class::plocus_el(w, j, q) = basics::missing_real;
  }
  const std::vector<std::int32_t> mcols = marker_columns(layout), tcols = trait_columns(layout);
  w.maxsiz = w.maxact = 0;
  std::int32_t i = 0;
  for (std::size_t k = 1; k <= peds.size(); ++k) {
    const Pedigree& p = peds[k - 1];
    const std::int32_t base = i;
    const auto size = static_cast<std::int32_t>(p.members.size());
    w.pedigree[k] = text::pad(p.name, 25);
    w.actset[k] = p.actset;
    w.maxsiz = std::max(w.maxsiz, size);
    if (p.actset > 0) w.maxact = std::max(w.maxact, size);
    auto find = [&](const std::string& id) {
      if (id.empty() || id == "0") return X;
      for (std::int32_t j = 0; j < size; ++j)
        if (p.members[basics::ix(j)].id == id) return base + j + 1;
      return X;
    };
    std::int32_t nf = 0;
    bool founders = true;
    for (const Member& m : p.members) {
      ++i;
      const auto u = basics::ix(i);
      w.pedno[u] = static_cast<std::int32_t>(k);
      w.id[u] = text::pad(m.id, 25);
      w.sex[u] = m.sex;
      w.fa[u] = find(m.fa);
      w.mo[u] = find(m.mo);
      w.imztwin[u] = find(m.twin);
      if (w.fa[u] == X && founders) ++nf;
      else founders = false;
      for (std::size_t q = 0; q < mcols.size(); ++q) {
        const Genotype g = q < m.g.size() ? m.g[q] : Genotype{X, X};
        EXPECT_EQ(ped_class::set_geno(i, mcols[q], mcols[q] + 1, w, g.first, g.second), 0);
      }
      for (std::size_t q = 0; layout.set_traits && q < tcols.size(); ++q)
        ped_class::plocus_el(w, i, tcols[q]) = q < m.t.size() ? m.t[q] : basics::missing_real;
    }
    w.nfound[k] = p.nfound >= 0 ? p.nfound : nf;
    w.num[k] = i;
  }
}

// The pedigrees with a one-byte SNP store of nsnps SNPs and nothing else
// (no allele columns; value_cols trait columns, none unless told), as a
// fileset's reader sets it up.
inline ped_class::Ped_data build_snps(const std::vector<Pedigree>& peds, std::int32_t nsnps,
                                      std::int32_t value_cols = 0) {
  Layout layout;
  layout.allele_cols = 0;
  layout.value_cols = value_cols;
  layout.snpbytes = 2 * nsnps;
  layout.onebyte = true;
  ped_class::Ped_data ped;
  build(ped, peds, layout);
  ped.numloc[1] = 2 * nsnps;
  return ped;
}

// The nsnps SNPs of a one-byte store (build_snps) held as .bed records, as
// a fileset's reader keeps them, the samples the members 1..nobs in turn:
// member j's two-bit code at SNP k is code(k, j), and code c stands for
// the genotype a1(k)[c]/a2(k)[c] (palette(k) gives the pair {a1, a2}).
//   keep_records(ped, 2, [](int k, int j) { return (k + j) % 4; },
//                [](int) { return std::pair{std::array{65, X, 65, 71}, std::array{65, X, 71, 71}}; });
template <class Code, class Palette>
inline void keep_records(ped_class::Ped_data& ped, std::int32_t nsnps, Code code, Palette palette) {
  std::vector<std::int32_t> sample = {0};
  for (std::int32_t i = 1; i <= ped.nobs; ++i) sample.push_back(i);
  const std::size_t reclen = (static_cast<std::size_t>(ped.nobs) + 3) / 4;
  ASSERT_EQ(pending_snps::begin(ped, reclen, sample, true, nsnps), 0);
  for (std::int32_t k = 1; k <= nsnps; ++k) {
    unsigned char* rec = pending_snps::next_record(ped);
    std::fill(rec, rec + reclen, 0);
    for (std::int32_t j = 0; j < ped.nobs; ++j)
      rec[j / 4] = static_cast<unsigned char>(rec[j / 4] | (static_cast<unsigned>(code(k, j + 1)) & 3u) << (2 * (j % 4)));
    const std::pair<std::array<std::int32_t, 4>, std::array<std::int32_t, 4>> p = palette(k);
    pending_snps::keep(ped, -(2 * k - 1), p.first, p.second);
  }
}

// Unrelated members in pedigrees of the given sizes (P1, P2, ..., members
// I1, I2, ...), sexes alternating from male, the pedigrees numbered in
// `inactive` not active; a one-byte SNP store of nsnps SNPs, every
// genotype missing.
inline void snp_members(ped_class::Ped_data& ped, const std::vector<int>& sizes, std::int32_t nsnps,
                        const std::vector<int>& inactive = {}) {
  std::vector<Pedigree> peds;
  std::int32_t i = 0;
  for (const int size : sizes) {
    Pedigree p;
    p.name = "P" + std::to_string(peds.size() + 1);
    for (int m = 0; m < size; ++m, ++i) p.members.push_back({"I" + std::to_string(m + 1), "", "", 1 + i % 2});
    if (std::find(inactive.begin(), inactive.end(), static_cast<int>(peds.size()) + 1) != inactive.end())
      p.actset = 0;
    peds.push_back(std::move(p));
  }
  ped = build_snps(peds, nsnps);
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

}  // namespace pedbuilder

// ---------------------------------------------------------------------------
// Front ends: the notations of the test folders.
// ---------------------------------------------------------------------------

// Run-check tests: one genotype per marker (marker m in allele columns 2m-1 and 2m), and the locus table of
// the markers.
namespace checks_fixture {

using pedbuilder::female;
using pedbuilder::male;
using pedbuilder::X;
constexpr std::int32_t unknown = pedbuilder::X;

using pedbuilder::Genotype;

// Members and pedigrees are the builder's own ("0" for a founder's parents).
using pedbuilder::Member;
using pedbuilder::Pedigree;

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
    l.locstat.push_back(basics::missing_real);
  }
  l.nloci = static_cast<std::int32_t>(markers.size());
  return l;
}

// A child of fa and mo: at each marker (m from 0) one allele of each
// parent drawn with rng, the father's first; a male takes his mother's
// allele twice where hemizygous(m) holds.
template <typename Rng, typename Hemizygous>
Member mendelian_child(Rng& rng, const std::string& id, const Member& fa, const Member& mo,
                       std::int32_t sex, Hemizygous hemizygous) {
  Member c{id, fa.id, mo.id, sex};
  for (std::size_t m = 0; m < fa.g.size() && m < mo.g.size(); ++m) {
    const Genotype& f = fa.g[m];
    const Genotype& g = mo.g[m];
    if (sex == male && hemizygous(static_cast<std::int32_t>(m))) {
      const std::int32_t b = rng() % 2 ? g.first : g.second;
      c.g.push_back({b, b});
    } else {
      c.g.push_back({rng() % 2 ? f.first : f.second, rng() % 2 ? g.first : g.second});
    }
  }
  return c;
}

// Nuclear families F1..Fn of two founders ("fa", "mo") and two to four
// children ("c1", ...) at nmark markers of two alleles (markers at
// columns 1, 3, ...): allele 1 of each marker has a frequency drawn from
// 0.2-0.5, the founders are drawn from it, the children are Mendelian
// (mendelian_child), every member is typed.  traits(founder) gives each
// member's trait values (value_cols columns), drawn with gen apart from
// the markers: the data hold no association.
template <typename Rng, typename Traits>
ped_class::Ped_data null_nuclear_families(Rng& gen, int nfam, int nmark, std::int32_t value_cols, Traits traits) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> p(static_cast<std::size_t>(nmark));
  for (auto& q : p) q = 0.2 + 0.3 * u(gen);
  auto allele = [&](std::size_t m) { return u(gen) < p[m] ? 1 : 2; };
  std::vector<Pedigree> peds;
  for (int f = 1; f <= nfam; ++f) {
    Pedigree ped{"F" + std::to_string(f), {}};
    for (const std::int32_t sex : {male, female}) {
      Member founder{sex == male ? "fa" : "mo", "", "", sex};
      for (std::size_t m = 0; m < p.size(); ++m) founder.g.push_back({allele(m), allele(m)});
      founder.t = traits(true);
      ped.members.push_back(founder);
    }
    const int nkid = 2 + static_cast<int>(u(gen) * 3.0);
    for (int c = 1; c <= nkid; ++c) {
      Member kid = mendelian_child(gen, "c" + std::to_string(c), ped.members[0], ped.members[1],
                                   u(gen) < 0.5 ? male : female, [](std::int32_t) { return false; });
      kid.t = traits(false);
      ped.members.push_back(kid);
    }
    peds.push_back(ped);
  }
  pedbuilder::Layout layout;
  layout.allele_cols = 2 * nmark;
  layout.value_cols = value_cols;
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout);
  return w;
}

// The same pedigrees in a one-byte SNP store held in memory and in one kept
// in a file, markers 1..nm at columns -(2m-1); l's markers are moved there.
inline void onebyte_stores(const std::vector<Pedigree>& peds, std::int32_t nm, Loci& l,
                           ped_class::Ped_data& memory, ped_class::Ped_data& file) {
  pedbuilder::Layout layout;
  layout.snpbytes = 2 * nm;
  layout.onebyte = true;
  for (std::int32_t m = 1; m <= nm; ++m) {
    layout.marker_cols.push_back(-(2 * m - 1));
    if (m <= l.nloci) l.locpos[basics::ix(m)] = -(2 * m - 1);
  }
  pedbuilder::build(memory, peds, layout);
  const std::int64_t keep = matrix_class::mthresh;
  matrix_class::mthresh = 1;
  pedbuilder::build(file, peds, layout);
  matrix_class::mthresh = keep;
  EXPECT_EQ(memory.slocus.storage_type, matrix_class::storage_memory);
  EXPECT_NE(file.slocus.storage_type, matrix_class::storage_memory);
}

// Trait values are left as the store starts them.
inline ped_class::Ped_data dataset(const std::vector<Pedigree>& peds, std::int32_t nmarkers) {
  pedbuilder::Layout layout;
  layout.allele_cols = 2 * nmarkers;
  layout.clear = false;
  layout.set_traits = false;
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout);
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
    EXPECT_GT(allele_frequencies::parcon(std::abs(c.first), std::abs(c.second), std::abs(gf.first), std::abs(gf.second),
                     std::abs(gm.first), std::abs(gm.second), hemi ? 1 : 0),
              0)
        << "member " << i;
  }
}

// n blanks, for writing expected report lines by column.
inline std::string b(std::size_t n) { return std::string(n, ' '); }

}  // namespace checks_fixture

// Sex, twin, duplicate and age checks: a locus table (the 16 automatic
// variables, then the test's loci) beside pedigrees in the builder's own
// notation.
namespace scfix {

constexpr std::int32_t X = pedbuilder::X;
constexpr double M = basics::missing_real;
constexpr std::int32_t male = pedbuilder::male;
constexpr std::int32_t female = pedbuilder::female;

using pedbuilder::Genotype;

struct Locus {
  std::string name;
  std::int32_t type;  // 1 marker, 2 X-linked, 6 Y-linked, 9 quantitative, ...
};

// Genotypes per marker and values per trait in locus order (missing when
// short).
using Member = pedbuilder::Member;
using Family = pedbuilder::Pedigree;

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

// The store's column counts are those of the test's loci.
inline Data build(const std::vector<Locus>& loci, const std::vector<Family>& fams) {
  Data d;
  const std::size_t n = 16 + loci.size();
  d.nloci = static_cast<std::int32_t>(n);
  d.loc.assign(n + 1, std::string(20, ' '));
  d.locnotes.assign(n + 1, std::string(40, ' '));
  d.loctyp.assign(n + 1, 0);
  d.locpos.assign(n + 1, 0);
  d.locstat.assign(n + 1, basics::missing_real);
  for (std::int32_t k = 1; k <= 16; ++k) {
    d.loc[static_cast<std::size_t>(k)] = text::pad("auto" + std::to_string(k), 20);
    d.loctyp[static_cast<std::size_t>(k)] = locus_types::computed;
    d.locpos[static_cast<std::size_t>(k)] = k;
  }
  pedbuilder::Layout layout;
  std::int32_t gcols = 0, pcols = 0;
  for (std::size_t k = 0; k < loci.size(); ++k) {
    const std::size_t l = 17 + k;
    d.loc[l] = text::pad(loci[k].name, 20);
    d.loctyp[l] = loci[k].type;
    if (!locus_types::ismarker(loci[k].type)) {
      d.locpos[l] = ++pcols;
      layout.trait_cols.push_back(pcols);
    } else {
      d.locpos[l] = gcols + 1;
      layout.marker_cols.push_back(gcols + 1);
      gcols += 2;
    }
  }
  lochash_class::make_lochash(d.nloci, d.loc, d.hash);
  layout.allele_cols = std::max(gcols, 2);
  layout.value_cols = std::max(pcols, 1);
  layout.clear = false;
  layout.set_traits = pcols > 0;
  pedbuilder::build(d.ped, fams, layout);
  d.ped.numloc[2] = gcols;
  d.ped.numloc[3] = pcols;
  return d;
}

}  // namespace scfix

// Numerics and association tests: families named F1, F2, ..., members
// numbered by their place, parents and co-twin given by place; marker m in
// allele columns 2m-1 and 2m, trait t in value column t.
namespace pedfix {

using pedbuilder::female;
using pedbuilder::male;
using pedbuilder::X;

using pedbuilder::Genotype;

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

// snps: the markers are SNPs of a one-byte store (columns -1, -3, ...).
inline ped_class::Ped_data build(const std::vector<Family>& fams, std::int32_t nmarkers = 1,
                                 std::int32_t ntraits = 1, bool snps = false) {
  auto place = [](std::int32_t p) { return p > 0 ? std::to_string(p) : std::string(); };
  std::vector<pedbuilder::Pedigree> ps;
  for (std::size_t k = 1; k <= fams.size(); ++k) {
    const Family& f = fams[k - 1];
    pedbuilder::Pedigree q{"F" + std::to_string(k), {}, f.actset, f.nfound};
    for (std::size_t j = 0; j < f.m.size(); ++j) {
      const Member& p = f.m[j];
      q.members.push_back({std::to_string(j + 1), place(p.fa), place(p.mo), p.sex, p.g, p.t, place(p.twin)});
    }
    ps.push_back(std::move(q));
  }
  pedbuilder::Layout layout;
  layout.allele_cols = 2 * nmarkers;
  layout.value_cols = ntraits > 0 ? ntraits : 1;
  layout.clear = false;
  layout.set_traits = ntraits > 0;
  if (snps) {
    layout.snpbytes = 2 * nmarkers;
    layout.onebyte = true;
    for (std::int32_t q = 1; q <= nmarkers; ++q) layout.marker_cols.push_back(1 - 2 * q);
  }
  ped_class::Ped_data ped;
  pedbuilder::build(ped, ps, layout);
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

// Kinship, relatives, loops and restructuring tests: every allele and value
// cell missing, optionally a packed SNP store.
namespace psfix {

// Members and pedigrees are the builder's own ("" for a founder's parents).
using M = pedbuilder::Member;
using P = pedbuilder::Pedigree;

inline std::size_t uz(std::int64_t v) { return basics::ix(v); }

inline void build(ped_class::Ped_data& work, const std::vector<P>& peds, int pheno = 2, int alleles = 2,
                  int snpbytes = 0) {
  for (const P& p : peds) {
    bool founders = true;
    for (const M& m : p.members) {
      if (!m.fa.empty()) founders = false;
      else EXPECT_TRUE(founders) << "founders first: " << m.id;
    }
  }
  pedbuilder::Layout layout;
  layout.allele_cols = alleles;
  layout.value_cols = pheno;
  layout.snpbytes = snpbytes;
  pedbuilder::build(work, peds, layout);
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

using pedbuilder::lines;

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

// Locus-list, map-range, covariate and categorical tests: the locus table
// built locus by locus, and unrelated members in pedigrees of given sizes.
namespace llfix {

namespace ld = locus_data;

// The data reset: the 16 automatic variables and nothing else.
inline void reset_loci(int capacity = 2000) {
  ld::cleanup_loci();
  ld::setup_loci(capacity);
  ld::nloci = 0;
  ld::setup_auto();
}

// Appends a locus; returns its index.
inline int add_locus(const std::string& name, int code, const std::string& chr = "",
                     double pos = basics::missing_real, const std::string& notes = "", int locpos = 0) {
  const int k = ++ld::nloci;
  const auto s = static_cast<std::size_t>(k);
  text::assign(ld::loc[s], name);
  ld::loctyp[s] = code;
  text::assign(ld::group[s], chr);
  ld::map[s] = pos;
  text::assign(ld::locnotes[s], notes);
  ld::locpos[s] = locpos;
  ld::lochash.uptodate = false;
  return k;
}

inline void build_hash() { lochash_class::make_lochash(ld::nloci, ld::loc, ld::lochash); }

// A 1-based word array of 40-character words.
inline std::vector<std::string> words(std::initializer_list<std::string> w) {
  std::vector<std::string> out(1, std::string(40, ' '));
  for (const auto& s : w) out.push_back(text::pad(s, 40));
  return out;
}

// The selected loci in selection order.
inline std::vector<int> selected(std::int32_t count, const std::vector<std::int32_t>& list) {
  return std::vector<int>(list.begin() + 1, list.begin() + 1 + count);
}

// A dataset of pedigrees of the given sizes (all active, every member a
// founder, sexes alternating), with allele and phenotype columns.
inline void make_peds(ped_class::Ped_data& ped, const std::vector<int>& sizes, int allele_cols,
                      int pheno_cols) {
  std::vector<pedbuilder::Pedigree> ps;
  int i = 0;
  for (int size : sizes) {
    pedbuilder::Pedigree q;
    for (int m = 0; m < size; ++m) {
      ++i;
      q.members.push_back({"", "", "", 1 + (i % 2), {}, {}, ""});
    }
    ps.push_back(std::move(q));
  }
  pedbuilder::Layout layout;
  layout.allele_cols = allele_cols;
  layout.value_cols = pheno_cols;
  pedbuilder::build(ped, ps, layout);
  ped.numloc = {0, 0, allele_cols, pheno_cols, allele_cols + pheno_cols};
}

}  // namespace llfix


// Sampler tests: a marker's frequency record made from its allele
// frequencies (codes 1, 2, ... unless given), with the cumulative
// frequencies and the most and least frequent alleles as freq leaves them.
namespace allelefix {

inline alleles_class::Allele_data record(const std::vector<double>& f, std::vector<std::int32_t> codes = {}) {
  alleles_class::Allele_data a;
  const auto n = static_cast<std::int32_t>(f.size());
  alleles_class::setup_freq(n, a);
  a.nall = n;
  a.ngtp = n * (n + 1) / 2;
  double c = 0.0;
  a.maxall = a.minall = 1;
  for (std::size_t k = 1; k <= f.size(); ++k) {
    a.alleles[k] = codes.empty() ? static_cast<std::int32_t>(k) : codes[k - 1];
    a.freqs[k] = f[k - 1];
    c += f[k - 1];
    a.cumfreqs[k] = k == f.size() ? 1.0 : c;
    if (f[k - 1] > a.freqs[basics::ix(a.maxall)]) a.maxall = static_cast<std::int32_t>(k);
    if (f[k - 1] < a.freqs[basics::ix(a.minall)]) a.minall = static_cast<std::int32_t>(k);
  }
  return a;
}

}  // namespace allelefix

// Sampler tests: genotype rows of allele positions.
namespace samplerfix {

using Row = std::array<std::int32_t, 2>;

inline bool has(const Row& p, std::int32_t x) { return p[0] == x || p[1] == x; }
// The child's genotype is one allele of each parent's.
inline bool mendelian(const Row& c, const Row& f, const Row& m) {
  return (has(f, c[0]) && has(m, c[1])) || (has(f, c[1]) && has(m, c[0]));
}

}  // namespace samplerfix

// The same record in the builder's own namespace, for the peeling tests.
namespace pedbuilder {

inline alleles_class::Allele_data alleles(const std::vector<double>& p) { return allelefix::record(p); }

// The bytes a store holds, column after column (a coded store's as the
// bytes its codes stand for); empty for an inactive store.
inline std::vector<std::int8_t> store_bytes(const matrix_class::Matrix_i1& m) {
  if (!matrix_class::matrix_active(m)) return {};
  const auto rows = static_cast<std::size_t>(m.nrows);
  std::vector<std::int8_t> all(rows * static_cast<std::size_t>(m.ncols));
  for (std::int32_t j = 1; j <= m.ncols; ++j) {
    int ios = 0;
    matrix_class::matrix_get_col(m, j, std::span<std::int8_t>(all.data() + static_cast<std::size_t>(j - 1) * rows, rows), ios);
  }
  return all;
}

}  // namespace pedbuilder
