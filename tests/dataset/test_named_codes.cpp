// The genotype codes of a SNP column, read in one walk, are those that
// named_genotype gives member by member; a column with a byte that needs the
// lookup member by member is left to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace {

using allele_frequencies::named_codes;
using allele_frequencies::named_genotype;
using allele_frequencies::named_walk;
using allele_frequencies::Named_column;
using allele_frequencies::Named_walk;

// A one-byte column of alleles 1 and 2 (2 the commonest), as named_column
// leaves it: bytes 1 and 2 observed, -1 and -2 filled in.
struct Column {
  std::vector<std::int8_t> first, second;
  ped_class::Ped_data ped;
  alleles_class::Allele_data buf;
  Named_column c;

  Column(std::vector<std::int8_t> a, std::vector<std::int8_t> b)
      : first(std::move(a)), second(std::move(b)) {
    ped.nobs = static_cast<std::int32_t>(first.size());
    alleles_class::setup_freq(2, buf);
    buf.nall = 2;
    buf.alleles[1] = 1;
    buf.alleles[2] = 2;
    buf.maxall = 2;
    c.bytes = {first.data(), second.data()};
    c.byte.fill(0);
    c.byte[1] = c.byte[static_cast<std::uint8_t>(std::int8_t{-1})] = 1;
    c.byte[2] = c.byte[static_cast<std::uint8_t>(std::int8_t{-2})] = 2;
  }
};

}  // namespace

TEST(NamedCodes, OneByteColumnReadsAsNamedGenotype) {
  // 1/1, 1/2, 2/1, 2/2, filled-in partners, untyped members, and a filled-in
  // partner of no listed allele (the commonest allele, 2).
  Column col({1, 1, 2, 2, 1, 2, 0, -1, -2, 1}, {1, 2, 1, 2, -1, -2, 0, -1, -2, -3});
  std::vector<std::uint8_t> codes;
  ASSERT_TRUE(named_codes(col.c, col.ped, col.buf, codes));
  const std::vector<std::uint8_t> want = {1, 2, 2, 3, 1, 3, 0, 0, 0, 2};
  for (std::size_t i = 1; i <= want.size(); ++i) EXPECT_EQ(codes[i], want[i - 1]) << i;
  // Member by member, where the table answers.
  const Named_walk walk = named_walk(col.c);
  for (std::int32_t i = 1; i <= 9; ++i) {
    std::int32_t k1 = 0, k2 = 0;
    const bool typed = named_genotype(walk, col.c, i, col.ped, col.buf, k1, k2) && k1 >= 1 && k2 >= 1;
    EXPECT_EQ(codes[static_cast<std::size_t>(i)], typed ? k1 + k2 - 1 : 0) << i;
  }
}

TEST(NamedCodes, BytesOfNoListedAlleleAreLeftToTheLookup) {
  std::vector<std::uint8_t> codes;
  // A half-typed member (observed first byte, no second) and an observed
  // third allele.
  Column half({1, 2, 1}, {1, 0, 2});
  EXPECT_FALSE(named_codes(half.c, half.ped, half.buf, codes));
  Column third({1, 3, 1}, {1, 3, 2});
  EXPECT_FALSE(named_codes(third.c, third.ped, third.buf, codes));
  // More than two alleles, or a column in no SNP store.
  Column three({1}, {2});
  three.buf.nall = 3;
  EXPECT_FALSE(named_codes(three.c, three.ped, three.buf, codes));
  Column none({1}, {2});
  none.c.bytes = {};
  EXPECT_FALSE(named_codes(none.c, none.ped, none.buf, codes));
}
