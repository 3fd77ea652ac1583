// Making locus drops final with a dataset: a dropped trait's phenotype
// column is closed up; a SNP dropped from the one-byte store loses its two
// byte columns, while a packed SNP store keeps every SNP, dropped or not.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "common/kvtest.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/text.hpp"
#include "input/packer.hpp"
#include "pedigree/restructure.hpp"

namespace {

using basics::ix;

constexpr std::int32_t nobs = 3;

// Automatic variables, then traits q1 (phenotype 1, dropped) and q2
// (phenotype 2), then SNPs rs1, rs2 (dropped) and rs3 in the given store.
ped_class::Ped_data dataset(std::int32_t store) {
  namespace ld = locus_data;
  if (!ld::allocated()) ld::setup_loci(100);
  ld::nloci = 0;
  ld::setup_auto();
  const auto add = [](const std::string& name, std::int32_t type, std::int32_t pos) {
    const auto k = ix(++ld::nloci);
    ld::loc[k] = text::pad(name, ld::name_length);
    ld::loctyp[k] = type;
    ld::locpos[k] = pos;
  };
  const std::int32_t snp = locus_types::marker + locus_types::snpstore_flag;
  const std::int32_t dropped = locus_types::dropped_flag;
  add("q1", locus_types::quantitative + dropped, 1);
  add("q2", locus_types::quantitative, 2);
  // Packed: q = -k; one-byte: q = -(2k-1).
  for (std::int32_t k = 1; k <= 3; ++k) add("rs" + std::to_string(k), snp + (k == 2 ? dropped : 0), store == 2 ? -k : 1 - 2 * k);
  const std::int32_t saved = ped_class::snpstorage;
  ped_class::snpstorage = store;
  ped_class::Ped_data w;
  const std::array<std::int32_t, 4> cols{0, store == 2 ? 2 : 6, 0, 2};
  int status = 1;
  ped_class::setup_peds(1, nobs, cols, cols, w, status, 0);
  ped_class::snpstorage = saved;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(w.hassnps, store);
  w.num[1] = nobs;
  w.nfound[1] = nobs;
  w.actset[1] = 1;
  w.nact = 1;
  for (std::int32_t i = 1; i <= nobs; ++i) {
    ped_class::plocus_el(w, i, 1) = 10.0 + i;
    ped_class::plocus_el(w, i, 2) = 20.0 + i;
    // rs1 1/1, rs2 1/2, rs3 2/2 for everyone.
    for (std::int32_t k = 1; k <= 3; ++k) {
      const std::int32_t q = ld::locpos[ix(18 + k)];
      EXPECT_EQ(ped_class::set_geno(i, q, q + 1, w, k == 3 ? 2 : 1, k == 1 ? 1 : 2), 0);
    }
  }
  return w;
}

std::pair<std::int32_t, std::int32_t> genotype(const ped_class::Ped_data& w, std::int32_t i, std::int32_t k) {
  const std::int32_t q = locus_data::locpos[ix(k)];
  std::int32_t a1 = 0, a2 = 0;
  ped_class::get_geno(i, q, q + 1, w, a1, a2);
  return {a1, a2};
}

std::string name(std::int32_t k) { return std::string(text::rtrim(locus_data::loc[ix(k)])); }

TEST(Packer, TheOneByteStoreLosesTheDroppedSnpsColumns) {
  auto w = dataset(1);
  std::array<std::int32_t, 5> numloc = w.numloc;
  int status = 0;
  const std::string out = kvtest::capture([&] { status = packer::packer(2, 0, 0, numloc, w, 0); });
  EXPECT_EQ(status, restructure::rebuilt);
  EXPECT_EQ(out, "Permanently deleted 2 loci.\n\n");
  ASSERT_EQ(locus_data::nloci, 19);
  EXPECT_EQ(name(17), "q2");
  EXPECT_EQ(locus_data::locpos[17], 1);
  EXPECT_EQ(name(18), "rs1");
  EXPECT_EQ(locus_data::locpos[18], -1);
  EXPECT_EQ(name(19), "rs3");
  EXPECT_EQ(locus_data::locpos[19], -3);
  EXPECT_EQ(numloc[1], 4);
  EXPECT_EQ(numloc[3], 1);
  EXPECT_EQ(w.numloc, numloc);
  for (std::int32_t i = 1; i <= nobs; ++i) {
    EXPECT_EQ(ped_class::plocus_el(w, i, 1), 20.0 + i);
    EXPECT_EQ(genotype(w, i, 18), std::make_pair(1, 1));
    EXPECT_EQ(genotype(w, i, 19), std::make_pair(2, 2));
  }
  ped_class::cleanup_peds(w);
}

TEST(Packer, APackedStoreKeepsItsDroppedSnps) {
  auto w = dataset(2);
  std::array<std::int32_t, 5> numloc = w.numloc;
  int status = 0;
  const std::string out = kvtest::capture([&] { status = packer::packer(2, 0, 0, numloc, w, 0); });
  EXPECT_EQ(status, restructure::rebuilt);
  EXPECT_EQ(out, "Permanently deleted 1 loci.\n\n");
  ASSERT_EQ(locus_data::nloci, 20);
  EXPECT_EQ(name(17), "q2");
  EXPECT_EQ(locus_data::locpos[17], 1);
  for (std::int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(name(17 + k), "rs" + std::to_string(k));
    EXPECT_EQ(locus_data::locpos[ix(17 + k)], -k);
  }
  EXPECT_FALSE(locus_types::isactive(locus_data::loctyp[19]));
  EXPECT_EQ(numloc[1], 2);
  EXPECT_EQ(numloc[3], 1);
  for (std::int32_t i = 1; i <= nobs; ++i) {
    EXPECT_EQ(ped_class::plocus_el(w, i, 1), 20.0 + i);
    EXPECT_EQ(genotype(w, i, 18), std::make_pair(1, 1));
    EXPECT_EQ(genotype(w, i, 19), std::make_pair(1, 2));
    EXPECT_EQ(genotype(w, i, 20), std::make_pair(2, 2));
  }
  ped_class::cleanup_peds(w);
}

}  // namespace
