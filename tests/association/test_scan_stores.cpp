// The scans read a marker's genotypes from whichever store holds them: the
// same trios in the allele store, the one-byte SNP store and the packed SNP
// store give the same allele counts, the same hwe line, the same tdt lines
// the same case-control lines and table and the same hom line, with and
// without gene dropping, autosomal and X-linked.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <array>
#include <string>
#include <vector>

#include "association/assoc.hpp"
#include "association/homoz.hpp"
#include "association/tdt.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/ped_class.hpp"
#include "descriptive/hwe.hpp"
#include "foundations/rngs.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

const std::string name = "m1                  ";

// Trios of every kind, a missing parent, a missing child, an unaffected
// child and a second child.
std::vector<Family> trios() {
  const std::vector<std::vector<Genotype>> g = {
      {{1, 2}, {1, 1}, {1, 2}}, {{1, 2}, {1, 2}, {2, 2}}, {{1, 2}, {1, 2}, {1, 2}},
      {{2, 2}, {1, 2}, {1, 2}}, {{1, 1}, {1, 2}, {1, 1}}, {{X, X}, {1, 2}, {1, 2}},
      {{1, 2}, {2, 2}, {X, X}}, {{1, 2}, {1, 1}, {1, 1}}, {{2, 2}, {1, 1}, {1, 2}},
      {{1, 2}, {1, 2}, {1, 1}}, {{1, 2}, {2, 2}, {2, 2}}, {{1, 1}, {2, 2}, {1, 2}},
      {{1, 2}, {1, 1}, {1, 2}}, {{1, 2}, {1, 1}, {1, 2}}, {{1, 2}, {1, 2}, {2, 2}}};
  std::vector<Family> f;
  for (std::size_t k = 0; k < g.size(); ++k) {
    const double affected = k == 7 ? 1.0 : 2.0;
    std::vector<Member> m = {Member(0, 0, male, {g[k][0]}), Member(0, 0, female, {g[k][1]}),
                             Member(1, 2, k % 2 == 0 ? male : female, {g[k][2]}, {affected})};
    if (k == 1) m.push_back(Member(1, 2, female, {{1, 2}}, {2.0}));
    f.push_back(Family(2, m));
  }
  return f;
}

// The dataset of `from` with its marker moved to a SNP store of the kind
// (1 one-byte, 2 packed), as SNP 1 (locus position -1).
ped_class::Ped_data in_snp_store(const ped_class::Ped_data& from, std::int32_t kind) {
  ped_class::Ped_data ped;
  const std::int32_t saved = ped_class::snpstorage;
  ped_class::snpstorage = kind;
  int status = 1;
  const std::array<std::int32_t, 4> cols{0, kind == 2 ? 1 : 2, 0, 1};
  ped_class::setup_peds(from.nped, from.nobs, cols, cols, ped, status, 0);
  ped_class::snpstorage = saved;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ped.hassnps, kind);
  ped.pedigree = from.pedigree;
  ped.num = from.num;
  ped.nfound = from.nfound;
  ped.actset = from.actset;
  ped.pedno = from.pedno;
  ped.imztwin = from.imztwin;
  ped.id = from.id;
  ped.fa = from.fa;
  ped.mo = from.mo;
  ped.sex = from.sex;
  ped.maxsiz = from.maxsiz;
  ped.maxact = from.maxact;
  for (std::int32_t i = 1; i <= from.nobs; ++i) {
    std::int32_t a1, a2;
    ped_class::get_geno(i, 1, 2, from, a1, a2);
    EXPECT_EQ(ped_class::set_geno(i, -1, 0, ped, a1, a2), 0);
    ped_class::plocus_el(ped, i, 1) = ped_class::plocus_el(from, i, 1);
  }
  return ped;
}

struct Store {
  std::int32_t q, autosomal, xlinked;  // locus position and type codes
};

// Frequencies, the hwe line, the tdt lines and the hom line (with its
// pseudosamples) of the marker, seeded.
std::string scans(ped_class::Ped_data& ped, const Store& s, bool x, std::int32_t iter) {
  const std::int32_t type = x ? s.xlinked : s.autosomal;
  alleles_class::Allele_data buf;
  freq(s.q, type, 0, ped, buf);
  std::string out = "nall " + std::to_string(buf.nall) + " typed " + std::to_string(buf.ntyped);
  for (std::int32_t k = 1; k <= buf.nall; ++k) out += " " + std::to_string(buf.freqs[k]);
  out += "\n";
  rngs::set_rng_seeds(11, 22, 33);
  double p = 0.0;
  out += capture([&] { dohwe(name, s.q, type, iter, 20, 0, 10, ped, p, 1, 0); });
  double stat = 0.0;
  out += capture(
      [&] { dotdt({1, 0, iter, 20, 2}, tdt::Tdt_options{}, name, s.q, type, ped, stat, 0); });
  // The case-control lines, allelic and genotypic (the children are the
  // phenotyped members), and the table of the genotypes.
  assoc::Settings a;
  a.traitcol = 1;
  a.traittype = locus_types::affection;
  a.iter = iter;
  a.mincnt = 20;
  for (const std::int32_t mode : {assoc::allelic, assoc::genotypic}) {
    a.mode = mode;
    out += capture([&] { doassoc(a, {name, s.q, type, false}, ped, stat, 0); });
  }
  out += capture([&] { doassoc(a, {name, s.q, type, false}, ped, stat, 1); });
  assoc::Settings hom;
  hom.traitcol = basics::missing;
  hom.iter = iter;
  hom.mincnt = 20;
  double hp = 0.0;
  out += capture([&] { homoz::dohomoz(hom, {name, s.q, type, false}, ped, hp, 2); });
  return out;
}

TEST(ScanStores, EveryStoreGivesTheSameLines) {
  ped_class::Ped_data alleles = pedfix::build(trios());
  ped_class::Ped_data onebyte = in_snp_store(alleles, 1);
  ped_class::Ped_data packed = in_snp_store(alleles, 2);
  const Store glocus{1, 1, 2}, snp{-1, 33, 34};
  for (const bool x : {false, true}) {
    for (const std::int32_t iter : {0, 50}) {
      const std::string expected = scans(alleles, glocus, x, iter);
      EXPECT_NE(expected.find("HWE"), std::string::npos) << expected;
      EXPECT_NE(expected.find("TDT-Gtp"), std::string::npos) << expected;
      EXPECT_NE(expected.find("AssX2-Gtp"), std::string::npos) << expected;
      EXPECT_NE(expected.find("HOM"), std::string::npos) << expected;
      EXPECT_EQ(scans(onebyte, snp, x, iter), expected) << "one-byte, x " << x << " iter " << iter;
      EXPECT_EQ(scans(packed, snp, x, iter), expected) << "packed, x " << x << " iter " << iter;
    }
  }
}

TEST(ScanStores, ThreeAllelesInTheOneByteStore) {
  // A third allele: the one-byte store's two-value count gives way to the
  // general one, and the tables to their general form.
  std::vector<Family> f = trios();
  f.push_back(Family(2, {Member(0, 0, male, {{1, 3}}), Member(0, 0, female, {{2, 3}}),
                         Member(1, 2, female, {{3, 3}}, {2.0})}));
  ped_class::Ped_data alleles = pedfix::build(f);
  ped_class::Ped_data onebyte = in_snp_store(alleles, 1);
  const Store glocus{1, 1, 2}, snp{-1, 33, 34};
  const std::string expected = scans(alleles, glocus, false, 0);
  EXPECT_EQ(expected.substr(0, 7), "nall 3 ");
  EXPECT_EQ(scans(onebyte, snp, false, 0), expected);
}

TEST(ScanStores, InactivePedigreesSplitTheOneByteCount) {
  // Runs of active pedigrees between inactive ones are counted run by
  // run, and come to what the allele store gives.
  ped_class::Ped_data alleles = pedfix::build(trios());
  for (const std::int32_t k : {1, 4, 5, 9}) alleles.actset[static_cast<std::size_t>(k)] = 0;
  ped_class::Ped_data onebyte = in_snp_store(alleles, 1);
  ped_class::Ped_data every = pedfix::build(trios());
  const Store glocus{1, 1, 2}, snp{-1, 33, 34};
  for (const bool x : {false, true}) {
    const std::string expected = scans(alleles, glocus, x, 0);
    const std::string all = scans(every, glocus, x, 0);
    EXPECT_NE(expected.substr(0, expected.find('\n')), all.substr(0, all.find('\n'))) << x;
    EXPECT_EQ(scans(onebyte, snp, x, 0), expected) << "x " << x;
  }
}

}  // namespace
