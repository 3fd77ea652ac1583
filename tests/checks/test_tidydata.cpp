// Data tidying after reading: canonical genotypes of the active diploid
// markers, a male's single X allele, stray affection codes, and the count
// of typed genotypes.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "checks/tidydata.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace {

constexpr std::int32_t X = basics::missing;

// One individual per case; loci 1 autosomal marker (allele columns 1-2),
// 2 X-linked marker (3-4), 3 haploid marker (5-6), 4 affection
// (phenotype 1), 5 quantitative (phenotype 2), 6 dropped affection
// (phenotype 3), 7 SNP-store marker (SNP 1, one byte per allele).
struct Data {
  ped_class::Ped_data ped;
  std::vector<std::int32_t> loctyp = {0, 1, 2, 4, 10, 9, 26, 33};
  std::vector<std::int32_t> locpos = {0, 1, 3, 5, 1, 2, 3, -1};
  explicit Data(std::int32_t n) {
    const std::int32_t keep = ped_class::snpstorage;
    ped_class::snpstorage = 1;
    int status = 0;
    ped_class::setup_peds(1, n, {0, 2, 6, 3}, {0, 2, 6, 3}, ped, status, 0);
    ped_class::snpstorage = keep;
    EXPECT_EQ(status, 0);
    for (std::int32_t i = 1; i <= n; ++i) {
      for (std::int32_t q = 1; q <= 6; ++q) ped_class::glocus_el(ped, i, q) = X;
      for (std::int32_t q = 1; q <= 3; ++q) ped_class::plocus_el(ped, i, q) = X;
    }
  }
  std::array<std::int32_t, 2> at(std::int32_t i, std::int32_t q) const {
    std::int32_t a1 = 0, a2 = 0;
    ped_class::get_geno(i, q, q + 1, ped, a1, a2);
    return {a1, a2};
  }
};

TEST(Tidydata, GenotypesBecomeOrderedPairsOrWhollyMissing) {
  struct Case {
    std::int32_t sex, q, a1, a2, b1, b2;
    bool typed;
  };
  const Case cases[] = {
      {2, 1, 5, 0, X, X, false},          // a half-typed genotype is missing
      {1, 1, 5, X, X, X, false},          // also for a male at an autosomal marker
      {2, 3, 5, X, X, X, false},          // and for a female at an X marker
      {1, 3, 7, X, 7, 7, true},           // a male's single X allele
      {1, 3, X, 7, X, X, false},          // ... but not a missing first one
      {1, 3, 5, 3, 3, 5, true},           // a heterozygous male is only ordered
      {2, 1, 12, 3, 3, 12, true},         // 12 then 3
      {2, 1, 10098, 10097, 10097, 10098, true},  // b then a
      {2, 1, 10065, 4, 4, 10065, true},   // numbers before letters
      {2, 1, X, X, X, X, false},
      {2, 5, 2, 1, 2, 1, false},          // haploid markers are left alone
  };
  const std::int32_t n = static_cast<std::int32_t>(std::size(cases));
  Data d(n);
  for (std::int32_t i = 1; i <= n; ++i) {
    const Case& c = cases[i - 1];
    d.ped.sex[static_cast<std::size_t>(i)] = c.sex;
    EXPECT_EQ(ped_class::set_geno(i, c.q, c.q + 1, d.ped, c.a1, c.a2), 0);
  }
  std::int32_t tottyp = 10;  // added to, never reset
  tidydata::tidydata(7, d.loctyp, d.locpos, d.ped, tottyp);
  std::int32_t typed = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const Case& c = cases[i - 1];
    EXPECT_EQ(d.at(i, c.q), (std::array<std::int32_t, 2>{c.b1, c.b2})) << "case " << i;
    typed += c.typed ? 1 : 0;
  }
  EXPECT_EQ(tottyp, 10 + typed);
}

TEST(Tidydata, SnpStoreAndAffectionCodes) {
  Data d(4);
  EXPECT_EQ(ped_class::set_geno(1, -1, 0, d.ped, 2, 1), 0);
  EXPECT_EQ(ped_class::set_geno(2, -1, 0, d.ped, 1, 0), 0);
  const double aff[] = {0.0, 3.0, 1.5, 2.0};
  for (std::int32_t i = 1; i <= 4; ++i) {
    ped_class::plocus_el(d.ped, i, 1) = aff[i - 1];
    ped_class::plocus_el(d.ped, i, 2) = aff[i - 1];
    ped_class::plocus_el(d.ped, i, 3) = aff[i - 1];
  }
  ped_class::plocus_el(d.ped, 1, 1) = 1.0;
  std::int32_t tottyp = 0;
  tidydata::tidydata(7, d.loctyp, d.locpos, d.ped, tottyp);
  EXPECT_EQ(d.at(1, -1), (std::array<std::int32_t, 2>{1, 2}));
  EXPECT_EQ(d.at(2, -1), (std::array<std::int32_t, 2>{0, 0}));  // missing in the SNP store
  EXPECT_EQ(tottyp, 1);
  const double tidied[] = {1.0, X, X, 2.0};
  for (std::int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(ped_class::plocus_el(d.ped, i, 1), tidied[i - 1]) << i;
    EXPECT_EQ(ped_class::plocus_el(d.ped, i, 2), aff[i - 1]);  // quantitative: never changed
    EXPECT_EQ(ped_class::plocus_el(d.ped, i, 3), aff[i - 1]);  // dropped affection: not touched
  }
}

TEST(Tidydata, NoActiveMarkerLeavesTheCountAlone) {
  Data d(2);
  std::vector<std::int32_t> types = {0, 17, 9};
  std::vector<std::int32_t> pos = {0, 1, 2};
  ped_class::glocus_el(d.ped, 1, 1) = 5;
  ped_class::glocus_el(d.ped, 1, 2) = 0;
  std::int32_t tottyp = 3;
  tidydata::tidydata(2, types, pos, d.ped, tottyp);
  EXPECT_EQ(tottyp, 3);
  EXPECT_EQ(d.at(1, 1), (std::array<std::int32_t, 2>{5, 0}));
}

}  // namespace
