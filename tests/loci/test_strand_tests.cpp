// The allele-swap test by source stratum on small datasets: a mirrored
// source repaired, the threshold boundary, homogeneous strata, and the
// rate of false repairs when no source swapped anything.  The notes against
// a soft-masked FASTA reference.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "loci/strand_tests.hpp"
#include "numerics/ctables.hpp"
#include "foundations/basics.hpp"

namespace {

using alleles_class::Allele_data;
using kvtest::capture;
using ped_class::Ped_data;

constexpr std::int32_t A = 10065, G = 10071;

// Genotype counts (A/A, A/G, G/G) of one stratum.
struct Stratum {
  double value;
  int aa, ag, gg;
};

// Unrelated founders: the marker in columns 1-2, the source in column 1.
Ped_data dataset(const std::vector<Stratum>& strata) {
  int n = 0;
  for (const Stratum& s : strata) n += s.aa + s.ag + s.gg;
  Ped_data ped;
  llfix::make_peds(ped, {n}, 2, 1);
  int i = 0;
  for (const Stratum& s : strata) {
    const std::array<std::array<std::int32_t, 2>, 3> g = {{{A, A}, {A, G}, {G, G}}};
    const int counts[3] = {s.aa, s.ag, s.gg};
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < counts[c]; ++k) {
        ++i;
        EXPECT_EQ(ped_class::set_geno(i, 1, 2, ped, g[c][0], g[c][1]), 0);
        ped_class::plocus_el(ped, i, 1) = s.value;
      }
    }
  }
  return ped;
}

Allele_data frequencies(const Ped_data& ped) {
  Allele_data b;
  alleles_class::setup_freq(10, b);
  freq(1, 1, 0, ped, b);
  return b;
}

const strand_tests::Source_trait source{"src", 1, locus_types::categorical, ""};
strand_tests::Swap_workspace work;

// Genotype counts of the dataset per stratum value.
std::array<int, 3> counts(const Ped_data& ped, double value) {
  std::array<int, 3> c{};
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    if (ped_class::plocus_el(ped, i, 1) != value) continue;
    std::int32_t x, y;
    ped_class::get_geno(i, 1, 2, ped, x, y);
    ++c[x == A && y == A ? 0 : x == G && y == G ? 2 : 1];
  }
  return c;
}

TEST(SwapTest, MirroredSourceRepaired) {
  Ped_data ped = dataset({{1, 6, 3, 1}, {2, 1, 3, 6}});
  const Allele_data b = frequencies(ped);
  std::array<double, 4> r{};
  const std::string out = capture([&] {
    EXPECT_EQ(strand_tests::testflips_source(2, 2.0, source, 1, "m", b, ped, ctables::gibbs, r, 0, work), 0);
  });
  // G0 = 2 (2 x 6 ln(6/3.5) + 2 ln(1/3.5)); the exchange leaves equal strata.
  EXPECT_NEAR(r[1], 7.924864 * 0.4342944819, 1e-5);
  EXPECT_EQ(r[2], 1.0);
  EXPECT_NEAR(r[3], 0.0, 1e-12);
  EXPECT_NE(out.find("Swapped"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 3), " 7\n");
  EXPECT_EQ(counts(ped, 1), (std::array<int, 3>{1, 3, 6}));
  EXPECT_EQ(counts(ped, 2), (std::array<int, 3>{1, 3, 6}));
}

TEST(SwapTest, LodAtTheThreshold) {
  Ped_data ped = dataset({{1, 6, 3, 1}, {2, 1, 3, 6}});
  const Allele_data b = frequencies(ped);
  std::array<double, 4> r{};
  EXPECT_EQ(strand_tests::testflips_source(1, 0.0, source, 1, "m", b, ped, ctables::gibbs, r, -1, work), 0);
  const double lod = r[1];
  std::string out = capture([&] {
    EXPECT_EQ(strand_tests::testflips_source(1, lod, source, 1, "m", b, ped, ctables::gibbs, r, 0, work), 0);
  });
  EXPECT_NE(out.find(" Swap    "), std::string::npos);
  out = capture([&] {
    EXPECT_EQ(strand_tests::testflips_source(2, lod, source, 1, "m", b, ped, ctables::gibbs, r, 1, work), 0);
  });
  EXPECT_NE(out.find(" No_Swap "), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 3), " 0\n");
  EXPECT_EQ(counts(ped, 1), (std::array<int, 3>{6, 3, 1}));
}

TEST(SwapTest, EqualStrataAndTooFewStrata) {
  Ped_data ped = dataset({{1, 4, 4, 2}, {2, 4, 4, 2}, {3, 4, 4, 2}});
  const Allele_data b = frequencies(ped);
  std::array<double, 4> r{};
  const std::string out = capture([&] {
    EXPECT_EQ(strand_tests::testflips_source(2, 2.0, source, 1, "m", b, ped, ctables::gibbs, r, 1, work), 0);
  });
  EXPECT_NE(out.find(" No_Swap "), std::string::npos);
  EXPECT_LE(r[1], 0.0);
  EXPECT_EQ(r[2], 0.0);

  Ped_data one = dataset({{1, 4, 4, 2}});
  const Allele_data b1 = frequencies(one);
  const std::string o1 = capture([&] {
    EXPECT_EQ(strand_tests::testflips_source(1, 0.0, source, 1, "m", b1, one, ctables::gibbs, r, 1, work), 0);
  });
  EXPECT_EQ(o1, "m                    No_Info - \n");
  EXPECT_EQ(r[1], basics::missing_real);

  Ped_data mono = dataset({{1, 5, 0, 0}, {2, 5, 0, 0}});
  const Allele_data bm = frequencies(mono);
  EXPECT_EQ(strand_tests::testflips_source(1, 0.0, source, 1, "m", bm, mono, ctables::gibbs, r, 1, work), 0);
  EXPECT_EQ(r[2], basics::missing_real);
}

// With no source coding anything the other way, a swap by the default
// threshold should be rare: the exchange of homozygotes must beat the
// sampling differences between the strata by a lod of 2.
TEST(SwapTest, NullSimulationRarelyRepairs) {
  std::mt19937 rng(20261227);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int replicates = 400;
  int swapped = 0;
  for (int rep = 0; rep < replicates; ++rep) {
    std::vector<Stratum> strata;
    for (int s = 1; s <= 2; ++s) {
      Stratum st{static_cast<double>(s), 0, 0, 0};
      for (int k = 0; k < 100; ++k) {
        const int alleles = (u(rng) < 0.3) + (u(rng) < 0.3);
        (alleles == 2 ? st.aa : alleles == 1 ? st.ag : st.gg)++;
      }
      strata.push_back(st);
    }
    Ped_data ped = dataset(strata);
    const Allele_data b = frequencies(ped);
    std::array<double, 4> r{};
    EXPECT_EQ(strand_tests::testflips_source(1, 2.0, source, 1, "m", b, ped, ctables::gibbs, r, -1, work), 0);
    if (r[1] > 2.0) ++swapped;
  }
  EXPECT_LE(static_cast<double>(swapped) / replicates, 0.05);
}

// ---------------------------------------------------------------------------
// Notes against a FASTA reference whose repeats are soft-masked (lower case)
// ---------------------------------------------------------------------------

TEST(FastaTest, MaskedBasesCompareAsTheirLetters) {
  namespace ld = locus_data;
  // Positions 1..10 of sequence 1: A C G T a c g t N n.
  kvtest::write_file("strand_masked.fa", ">1\nACGTacgtNn\n");
  kvtest::write_file("strand_masked.fa.fai", "1\t10\t3\t10\t11\n");
  struct Case {
    int bp;
    const char* note;
    std::int32_t code;
    const char* repaired;  // the note after the repair
  };
  const std::vector<Case> cases = {
      {6, "[C/T]", strand_tests::fasta_ok, "[C/T]"},         // c: a correct note
      {6, "[T/C]", strand_tests::fasta_swapped, "[C/T]"},    // c: the alleles swapped
      {6, "[G/A]", strand_tests::fasta_flipped, "[C/T]"},    // c: the other strand
      {6, "[A/G]", strand_tests::fasta_flipped_swapped, "[C/T]"},
      {5, "[A/G]", strand_tests::fasta_ok, "[A/G]"},         // a
      {2, "[c/t]", strand_tests::fasta_ok, "[c/t]"},         // a lower-case note
      {7, "[c/t]", strand_tests::fasta_flipped, "[G/A]"},    // g: complemented as letters
      {9, "[A/G]", strand_tests::fasta_no_sequence, "[A/G]"},  // N
      {10, "[A/G]", strand_tests::fasta_no_sequence, "[A/G]"}, // n
  };
  llfix::reset_loci(40);
  const int first = ld::nloci + 1;
  for (const Case& c : cases) llfix::add_locus("s" + std::to_string(c.bp), 1, "1", c.bp * 1e-6, c.note);
  llfix::build_hash();
  const std::string out = capture([] { strand_tests::testflips_fasta(2, "strand_masked.fa", 0); });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto k = static_cast<std::size_t>(first) + i;
    EXPECT_EQ(ld::locstat[k], cases[i].code) << i;
    EXPECT_EQ(text::rtrim(ld::locnotes[k]), cases[i].repaired) << i;
  }
  EXPECT_NE(out.find("0=OK               3    0.3333"), std::string::npos) << out;
  EXPECT_NE(out.find("4=no_seq           2    0.2222"), std::string::npos) << out;
}

}  // namespace
