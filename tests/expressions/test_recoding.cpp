// Recoding a marker's alleles in place, the lists that merge rare alleles,
// and edits that are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/pedbuilder.hpp"
#include "common/kvtest.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "expressions/editing.hpp"
#include "expressions/recoding.hpp"
#include "foundations/basics.hpp"

namespace {

using checks_fixture::Member;
using checks_fixture::Pedigree;
using kvtest::capture;

Member one(const std::string& id, std::int32_t a1, std::int32_t a2) { return Member(id, "0", "0", 1, {{a1, a2}}); }

// Signs are passed on unchanged, so a caller can tell a filled-in genotype, with negative codes,
// from an observed one.
std::pair<std::int32_t, std::int32_t> genotype(const ped_class::Ped_data& w, std::int32_t i) {
  std::int32_t a1 = 0, a2 = 0;
  ped_class::get_geno(i, 1, 2, w, a1, a2);
  return {a1, a2};
}

TEST(Recode, SwappingTwoAllelesMovesEveryGenotypeHoldingThem) {
  auto w = checks_fixture::dataset({Pedigree("F", {one("1", 1, 1), one("2", 1, 2), one("3", 1, 3)})}, 1);
  const std::string out =
      capture([&] { recoding::recode("m", 1, 1, 2, {0, 2, 1}, 2, {0, 1, 2}, w, -1); });
  EXPECT_EQ(genotype(w, 1), std::make_pair(2, 2));
  EXPECT_EQ(genotype(w, 2), std::make_pair(1, 2));
  EXPECT_EQ(genotype(w, 3), std::make_pair(2, 3));
  // Genotypes are counted, not alleles: three genotypes change, though five alleles do.
  EXPECT_NE(out.find("Recoded 3 values."), std::string::npos) << out;
}

TEST(Recode, AFilledInGenotypeKeepsItsSignAndIsNotCounted) {
  auto w = checks_fixture::dataset({Pedigree("F", {one("1", -2, -2)})}, 1);
  const std::string out = capture([&] { recoding::recode("m", 1, 1, 1, {0, 5}, 1, {0, 2}, w, -1); });
  // The old code 2 is given without a sign and still finds -2. The result stays negative, so
  // recoding does not make a filled-in genotype look observed.
  EXPECT_EQ(genotype(w, 1), std::make_pair(-5, -5));
  EXPECT_NE(out.find("Recoded 0 values."), std::string::npos) << out;
}

TEST(Recode, ANewMissingValueEmptiesTheGenotype) {
  auto w = checks_fixture::dataset({Pedigree("F", {one("1", 1, 4), one("2", 4, 4), one("3", 1, 1)})}, 1);
  const std::string out = capture([&] { recoding::recode("m", 1, 1, 1, {0, basics::missing}, 1, {0, 4}, w, -1); });
  // In 1/4 only one allele is recoded to missing, but the whole genotype goes, as half a genotype
  // is not kept. That makes two emptied genotypes, with 1/1 untouched.
  EXPECT_EQ(genotype(w, 1).first, basics::missing);
  EXPECT_EQ(genotype(w, 2).first, basics::missing);
  EXPECT_EQ(genotype(w, 3), std::make_pair(1, 1));
  EXPECT_NE(out.find("Set 2 values to missing."), std::string::npos) << out;
}

// Builds a frequency table numbered from 1, with slot 0 as filler. The field maxall is the
// position of the commonest allele, not its code, and the strict comparison keeps the first of
// equals.
alleles_class::Allele_data alleles(const std::vector<std::int32_t>& codes, const std::vector<double>& freqs) {
  alleles_class::Allele_data b;
  b.nall = static_cast<std::int32_t>(codes.size());
  b.alleles.assign(codes.size() + 1, 0);
  b.freqs.assign(codes.size() + 1, 0.0);
  for (std::size_t a = 0; a < codes.size(); ++a) {
    b.alleles[a + 1] = codes[a];
    b.freqs[a + 1] = freqs[a];
    if (freqs[a] > b.freqs[static_cast<std::size_t>(b.maxall)]) b.maxall = static_cast<std::int32_t>(a + 1);
  }
  return b;
}

TEST(Combine, RareAllelesGoToTheLargestFreeCodeBelowAThousand) {
  std::vector<double> into, from;
  std::int32_t count = 0;
  // With 0.03 and 0.02 below the threshold of 0.1, alleles 3 and 4 are merged into 999.
  recoding::combine(0.1, into, count, from, alleles({1, 2, 3, 4}, {0.5, 0.45, 0.03, 0.02}));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(from[1], 3);
  EXPECT_EQ(from[2], 4);
  EXPECT_EQ(into[1], 999);
  // Here 999 is already an allele of the marker, so the merged code moves down to 998, even though
  // 999 is itself one of the rare alleles being merged. The lists of the first call are reused and
  // must be overwritten.
  recoding::combine(0.1, into, count, from, alleles({1, 2, 999}, {0.9, 0.05, 0.05}));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(into[1], 998);
}

TEST(Combine, ThresholdTwoCodesTheCommonestAlleleOneAndTheRestTwo) {
  std::vector<double> into, from;
  std::int32_t count = 0;
  // No frequency reaches 2, so this threshold selects a recoding into two classes. The commonest
  // allele, 5, heads the list and becomes 1; alleles 3 and 7 follow in their own order and become
  // 2.
  recoding::combine(2.0, into, count, from, alleles({3, 5, 7}, {0.2, 0.5, 0.3}));
  ASSERT_EQ(count, 3);
  EXPECT_EQ(from[1], 5);
  EXPECT_EQ(into[1], 1);
  EXPECT_EQ(from[2], 3);
  EXPECT_EQ(into[2], 2);
  EXPECT_EQ(from[3], 7);
  EXPECT_EQ(into[3], 2);
}

TEST(Edit, ADroppedLocusOrComputedVariableIsRefusedAndNothingCounted) {
  auto w = checks_fixture::dataset({Pedigree("F", {one("1", 1, 1)})}, 1);
  for (const std::int32_t type : {17, 12}) {
    // Starting from -1 shows that the 0 checked below really comes from edit.
    std::int32_t changed = -1;
    const std::string out = capture([&] { changed = editing::edit("F", "1", 1, "m", type, 2, 2, w, 0); });
    EXPECT_EQ(changed, 0);
    EXPECT_NE(out.find("ERROR: Cannot edit \"m\""), std::string::npos) << out;
    EXPECT_EQ(genotype(w, 1), std::make_pair(1, 1));
  }
}

}  // namespace

namespace {

using basics::ix;

TEST(Swapalleles, APackedStoreExchangesHomozygotesAndLeavesTheNeighbourInTheByte) {
  ped_class::Ped_data w;
  // The storage mode is a global setting needed only while the data are set up. It is restored
  // before the first ASSERT, so that a failure there cannot leave packed storage switched on for
  // later tests.
  const std::int32_t saved = ped_class::snpstorage;
  ped_class::snpstorage = 2;
  int status = 1;
  ped_class::setup_peds(1, 5, {0, 1, 0, 1}, {0, 1, 0, 1}, w, status, 0);
  ped_class::snpstorage = saved;
  ASSERT_EQ(status, 0);
  ASSERT_EQ(w.hassnps, 2);
  // No pedigree file is read, so the member counts and the active level are filled in by hand.
  w.num[1] = 5;
  w.nfound[1] = 5;
  w.actset[1] = 1;
  const std::int32_t m = basics::missing;
  // SNP 1: 1/1, 2/2, 1/2, missing, a filled-in 1/1; SNP 2 shares the bytes.
  const std::vector<std::pair<std::int32_t, std::int32_t>> before{{1, 1}, {2, 2}, {1, 2}, {m, m}, {-1, -1}};
  // Exchanging the codes turns 1/2 into the same genotype, and missing stays missing. The
  // filled-in 1/1 is swapped as well but keeps its sign.
  const std::vector<std::pair<std::int32_t, std::int32_t>> after{{2, 2}, {1, 1}, {1, 2}, {m, m}, {-2, -2}};
  for (std::int32_t i = 1; i <= 5; ++i) {
    // Packed markers are addressed by falling column numbers, -1 and 0 for the first and -2 and -1
    // for the second. The second marker is 1/2 for everyone, so a swap that spills over within a
    // byte shows up.
    EXPECT_EQ(ped_class::set_geno(i, -1, 0, w, before[ix(i - 1)].first, before[ix(i - 1)].second), 0);
    EXPECT_EQ(ped_class::set_geno(i, -2, -1, w, 1, 2), 0);
  }
  alleles_class::Allele_data buf;
  freq(-1, 33, 0, w, buf);
  // The swap takes its two alleles from this table, so the test stops here if the count did not
  // find both.
  ASSERT_EQ(buf.nall, 2);
  const std::string out = capture([&] { recoding::swapalleles("rs1", -1, buf, w, 0); });
  // All five persons are counted, including the heterozygote and the missing genotype, which look
  // the same afterwards.
  EXPECT_EQ(out, "\nSwapped alleles 1 and 2 at \"rs1\" for 5 of a possible 5 individuals.\n");
  for (std::int32_t i = 1; i <= 5; ++i) {
    std::int32_t a1 = 0, a2 = 0;
    ped_class::get_geno(i, -1, 0, w, a1, a2);
    EXPECT_EQ(std::make_pair(a1, a2), after[ix(i - 1)]) << i;
    // Only the first three genotypes were observed before, and the swap must not change that.
    EXPECT_TRUE(ped_class::observed(i, -1, w) == (i <= 3)) << i;
    ped_class::get_geno(i, -2, -1, w, a1, a2);
    EXPECT_EQ(std::make_pair(a1, a2), std::make_pair(1, 2)) << i;
  }
  ped_class::cleanup_peds(w);
}

}  // namespace
