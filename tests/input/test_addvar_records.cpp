// Room for a new locus while a fileset's SNPs are still held as .bed
// records: the rebuild through the scratch pedigree store keeps their
// genotypes, the dataset read back holding them in its columns as writing
// the records gives them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/ped_class.hpp"
#include "dataset/pending_snps.hpp"
#include "input/addvar.hpp"

namespace {

using pedbuilder::X;

constexpr int wrk = 1, wrk2 = 2;
constexpr std::int32_t nsnps = 5;

std::array<std::int32_t, 2> genotype(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t q) {
  std::int32_t a1 = 0, a2 = 0;
  ped_class::get_geno(i, q, q + 1, ped, a1, a2);
  return {a1, a2};
}

// Two families (a trio, two founders), one trait column, and five SNPs
// held as records: member j's code at SNP k is (3k + j) mod 4, the second
// allele C or G by the SNP's parity.
ped_class::Ped_data held_as_records() {
  const std::vector<pedbuilder::Pedigree> peds = {
      {"F1", {{"A", "", "", 1, {}, {1.5}}, {"B", "", "", 2, {}, {2.5}}, {"C", "A", "B", 1, {}, {basics::missing_real}}}},
      {"F2", {{"D", "", "", 2, {}, {4.0}}, {"E", "", "", 1, {}, {-1.0}}}}};
  ped_class::Ped_data ped = pedbuilder::build_snps(peds, nsnps, 1);
  pedbuilder::keep_records(
      ped, nsnps, [](std::int32_t k, std::int32_t j) { return (3 * k + j) % 4; },
      [](std::int32_t k) {
        const std::int32_t b = k % 2 == 0 ? 10071 : 10067;
        return std::pair{std::array<std::int32_t, 4>{10065, X, 10065, b}, std::array<std::int32_t, 4>{10065, X, b, b}};
      });
  return ped;
}

}  // namespace

TEST(AddvarRecords, RebuildOnDiskKeepsTheGenotypesOfSnpsHeldAsRecords) {
  ped_class::Ped_data written = held_as_records();
  ASSERT_EQ(pending_snps::settle(written), 0);
  ped_class::Ped_data ped = held_as_records();
  ASSERT_EQ(ped.pending.count, nsnps);
  for (const std::int32_t cls : {addvar::phenotype_class, addvar::snp_class}) {
    std::array<std::int32_t, 5> numloc = ped.numloc;
    const std::int32_t more = cls == addvar::snp_class ? 2 : 1;
    numloc[cls] += more;
    numloc[4] += more;
    std::array<std::int32_t, 5> alloc = numloc;
    alloc[cls] += 2 * more;
    alloc[4] += 2 * more;
    int status = -1;
    const std::string out =
        kvtest::capture([&] { status = addvar::addvar_on_disk(wrk, wrk2, cls, numloc, alloc, ped, 0); });
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(ped.pending.count, 0);
    ASSERT_EQ(ped.nobs, 5);
    for (std::int32_t i = 1; i <= ped.nobs; ++i) {
      for (std::int32_t k = 1; k <= nsnps; ++k) {
        const std::int32_t q = -(2 * k - 1);
        EXPECT_EQ(genotype(ped, i, q), genotype(written, i, q)) << cls << " " << i << " " << k;
      }
      EXPECT_EQ(ped_class::plocus_el(ped, i, 1), ped_class::plocus_el(written, i, 1)) << i;
    }
  }
  // At SNP 1 members 1 to 4 have the codes 0 (the first homozygote), 1
  // (missing), 2 (the heterozygote) and 3; the new trait and the new SNP
  // read missing.
  EXPECT_EQ(genotype(ped, 1, -1), (std::array<std::int32_t, 2>{10065, 10065}));
  EXPECT_EQ(genotype(ped, 2, -1), (std::array<std::int32_t, 2>{0, 0}));
  EXPECT_EQ(genotype(ped, 3, -1), (std::array<std::int32_t, 2>{10065, 10067}));
  EXPECT_EQ(genotype(ped, 4, -1), (std::array<std::int32_t, 2>{10067, 10067}));
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    EXPECT_EQ(ped_class::plocus_el(ped, i, 2), basics::missing_real) << i;
    EXPECT_EQ(genotype(ped, i, -(2 * nsnps + 1)), (std::array<std::int32_t, 2>{0, 0})) << i;
  }
  EXPECT_EQ(ped.numloc[3], 2);
  EXPECT_EQ(ped.numloc[1], 2 * nsnps + 2);
}
