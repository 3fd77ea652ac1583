// Allele frequency records and the lookups on them: sorted insertion,
// growth, copies, Hardy-Weinberg genotype frequencies, allele positions and
// frequencies, packed-SNP nucleotide names, legal codes and the small
// numerical helpers of the allele code.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "foundations/basics.hpp"

using allele_frequencies::get_namedgeno;
using allele_frequencies::get_snpallele2;
using allele_frequencies::getnam;
using allele_frequencies::legall;
using allele_frequencies::parcon;
using allele_frequencies::parcon_any;
using allele_frequencies::precis;
using allele_frequencies::tab;
using allele_frequencies::thetaf;
using allele_frequencies::tobp;
using allele_frequencies::tobp8;
using allele_frequencies::uninf;

namespace {

using alleles_class::Allele_data;
using kvtest::capture;

// A filled record with the given alleles and frequencies.
Allele_data record(const std::vector<std::int32_t>& codes, const std::vector<double>& f) {
  // Entries start at index 1 and slot 0 stays unused, so codes[k] goes to alleles[k + 1]. The
  // codes are stored in the order given and not sorted, so callers list them ascending.
  Allele_data buf;
  alleles_class::setup_freq(static_cast<std::int32_t>(codes.size()), buf);
  double cum = 0.0;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    buf.alleles[k + 1] = codes[k];
    buf.freqs[k + 1] = f[k];
    cum += f[k];
    // cumfreqs holds the running sum: frequencies 0.2, 0.3, 0.5 give 0.2, 0.5, 1.0.
    buf.cumfreqs[k + 1] = cum;
  }
  buf.nall = static_cast<std::int32_t>(codes.size());
  // Unordered genotypes, homozygotes included: three alleles give 3 * 4 / 2 = 6.
  buf.ngtp = buf.nall * (buf.nall + 1) / 2;
  buf.minall = 1;
  buf.maxall = 1;
  // minall and maxall are positions, not allele codes. The strict comparisons leave ties with the
  // earliest entry, so {0.5, 0.5} gives 1 for both.
  for (std::int32_t k = 2; k <= buf.nall; ++k) {
    if (buf.freqs[k] > buf.freqs[buf.maxall]) buf.maxall = k;
    if (buf.freqs[k] < buf.freqs[buf.minall]) buf.minall = k;
  }
  return buf;
}

}  // namespace

// Room and content are separate: setup_freq(100) makes arrays of 101, slot 0 included, while nall
// stays 0. Genotype frequencies get no storage until they are calculated.
TEST(AlleleRecord, NewRecordIsEmptyAndSetupGivesRoom) {
  Allele_data buf;
  EXPECT_EQ(alleles_class::capacity(buf), 0);
  EXPECT_EQ(buf.nall, 0);
  alleles_class::setup_freq(100, buf);
  EXPECT_EQ(alleles_class::capacity(buf), 100);
  EXPECT_EQ(buf.freqs.size(), 101u);
  EXPECT_EQ(buf.cumfreqs.size(), 101u);
  EXPECT_TRUE(buf.gtpfreqs.empty());
  EXPECT_EQ(buf.nall, 0);
}

// A second setup_freq acts as a resize: capacity goes from 2 to 10 and the two alleles keep their
// positions and frequencies.
TEST(AlleleRecord, SetupOnAnAllocatedRecordKeepsItsAlleles) {
  Allele_data buf = record({3, 7}, {0.4, 0.6});
  alleles_class::setup_freq(10, buf);
  EXPECT_EQ(alleles_class::capacity(buf), 10);
  EXPECT_EQ(buf.nall, 2);
  EXPECT_EQ(buf.alleles[2], 7);
  EXPECT_DOUBLE_EQ(buf.freqs[1], 0.4);
  EXPECT_DOUBLE_EQ(buf.cumfreqs[2], 1.0);
}

TEST(AlleleRecord, CleanupReturnsToEmpty) {
  Allele_data buf = record({1, 2}, {0.5, 0.5});
  buf.ntyped = 4;
  buf.ncopies = 8;
  buf.xlinked = 1;
  // Fills gtpfreqs first, so that finding it empty after the cleanup means something.
  alleles_class::calc_gtp_freqs(buf);
  alleles_class::cleanup_alleles(buf);
  EXPECT_EQ(alleles_class::capacity(buf), 0);
  EXPECT_TRUE(buf.gtpfreqs.empty());
  EXPECT_EQ(buf.nall + buf.ngtp + buf.ntyped + buf.nuntyped + buf.ncopies + buf.minall +
                buf.maxall + buf.xlinked + buf.packed,
            0);
}

// tab adds the weight to an allele already listed and inserts a new one at its sorted place. Here
// 5, 2, 9, 2 ends as 2, 5, 9 with weights 2, 1, 1.
TEST(AlleleRecord, TabInsertsInOrderAndAccumulates) {
  Allele_data buf;
  alleles_class::setup_freq(50, buf);
  for (std::int32_t a : {5, 2, 9, 2}) tab(a, buf, 1.0);
  ASSERT_EQ(buf.nall, 3);
  EXPECT_EQ(buf.alleles[1], 2);
  EXPECT_EQ(buf.alleles[2], 5);
  EXPECT_EQ(buf.alleles[3], 9);
  EXPECT_DOUBLE_EQ(buf.freqs[1], 2.0);
  EXPECT_DOUBLE_EQ(buf.freqs[2], 1.0);
  EXPECT_DOUBLE_EQ(buf.freqs[3], 1.0);
}

// A letter is coded as 10000 plus its ASCII value, so A is 10065 and a is 10097. Plain numeric
// order therefore puts letters after the numbers 1 to 999. No setup_freq comes first, so tab has
// to make its own room.
TEST(AlleleRecord, LetterAllelesSortAfterNumbersUpperBeforeLower) {
  Allele_data buf;
  for (std::int32_t a : {10097, 3, 10065, 999}) tab(a, buf, 1.0);  // a, 3, A, 999
  ASSERT_EQ(buf.nall, 4);
  EXPECT_EQ(buf.alleles[1], 3);
  EXPECT_EQ(buf.alleles[2], 999);
  EXPECT_EQ(buf.alleles[3], 10065);
  EXPECT_EQ(buf.alleles[4], 10097);
}

TEST(AlleleRecord, FiftyFirstAlleleGrowsCapacityByTen) {
  Allele_data buf;
  alleles_class::setup_freq(50, buf);
  // The fifty even codes fill the record exactly. Allele 2a carries weight a, so a frequency that
  // parted from its allele in the later shift would show.
  for (std::int32_t a = 1; a <= 50; ++a) tab(2 * a, buf, a);
  EXPECT_EQ(alleles_class::capacity(buf), 50);
  tab(1, buf, 0.5);  // goes in front: every earlier entry moves up
  EXPECT_EQ(alleles_class::capacity(buf), 60);
  ASSERT_EQ(buf.nall, 51);
  EXPECT_EQ(buf.alleles[1], 1);
  EXPECT_DOUBLE_EQ(buf.freqs[1], 0.5);
  for (std::int32_t a = 1; a <= 50; ++a) {
    EXPECT_EQ(buf.alleles[a + 1], 2 * a);
    EXPECT_DOUBLE_EQ(buf.freqs[a + 1], a);
  }
}

TEST(AlleleRecord, ExpandKeepsAllelesAndFrequencies) {
  Allele_data buf = record({4, 8}, {0.25, 0.75});
  buf.gtpfreqs = {0.0, 1.0};
  // The second argument is the number of places to add, not the new size: 2 + 5 = 7.
  alleles_class::expand_alleles(buf, 5);
  EXPECT_EQ(alleles_class::capacity(buf), 7);
  EXPECT_EQ(buf.alleles[2], 8);
  EXPECT_DOUBLE_EQ(buf.freqs[1], 0.25);
  EXPECT_EQ(buf.gtpfreqs.size(), 2u);  // untouched
}

TEST(AlleleRecord, GenotypeFrequenciesInLowerTriangleOrder) {
  Allele_data buf = record({1, 2, 3}, {0.5, 0.3, 0.2});
  alleles_class::calc_gtp_freqs(buf);
  // The order is 1/1, 1/2, 2/2, 1/3, 2/3, 3/3. Homozygotes are p squared and heterozygotes 2pq, so
  // 1/2 is 2 * 0.5 * 0.3 = 0.3.
  const std::vector<double> want = {0.25, 0.3, 0.09, 0.2, 0.12, 0.04};
  ASSERT_EQ(buf.gtpfreqs.size(), 7u);
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(buf.gtpfreqs[k + 1], want[k], 1e-15);
  std::vector<double> values;
  alleles_class::genot(buf, values);
  // genot also leaves slot 0 unused. Its output vector may be longer than needed, so just a
  // minimum size is required.
  ASSERT_GE(values.size(), 7u);
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(values[k + 1], want[k], 1e-15);
}

TEST(AlleleRecord, NaiveStandardErrors) {
  Allele_data buf = record({1, 2}, {0.5, 0.5});
  buf.ntyped = 50;
  alleles_class::calc_naive_freq_ase(buf);
  ASSERT_EQ(buf.freqse.size(), 3u);
  EXPECT_NEAR(buf.freqse[1], 0.05, 1e-15);  // sqrt(0.5/50 * 0.25)
  // With nobody typed the standard error comes out infinite or NaN, not 0, so code that uses
  // freqse has to allow for that.
  buf.ntyped = 0;
  alleles_class::calc_naive_freq_ase(buf);
  EXPECT_FALSE(std::isfinite(buf.freqse[1]));
}

TEST(AlleleRecord, CopyIntoSmallerRecordFitsExactly) {
  const Allele_data src = record({1, 2, 5}, {0.2, 0.3, 0.5});
  Allele_data dst = record({7}, {1.0});
  dst.ntyped = 11;
  dst.nuntyped = 3;
  dst.ncopies = 22;
  // dst has room for one allele and must grow to three. The positions minall and maxall and the
  // genotype count come over with the frequencies.
  alleles_class::copyfreq(src, dst);
  EXPECT_EQ(alleles_class::capacity(dst), 3);
  EXPECT_EQ(dst.nall, 3);
  EXPECT_EQ(dst.ngtp, 6);
  EXPECT_EQ(dst.maxall, 3);
  EXPECT_EQ(dst.minall, 1);
  EXPECT_EQ(dst.alleles[3], 5);
  EXPECT_DOUBLE_EQ(dst.cumfreqs[3], 1.0);
  // The counts behind dst's own frequencies stay.
  EXPECT_EQ(dst.ntyped, 11);
  EXPECT_EQ(dst.nuntyped, 3);
  EXPECT_EQ(dst.ncopies, 22);
}

TEST(AlleleRecord, CopyIntoLargerRecordKeepsItsCapacity) {
  const Allele_data src = record({1, 2}, {0.5, 0.5});
  Allele_data dst;
  alleles_class::setup_freq(100, dst);
  // A stale count larger than the source's: copyfreq must replace it with 2, or old entries would
  // be read as alleles.
  dst.nall = 5;
  alleles_class::copyfreq(src, dst);
  EXPECT_EQ(alleles_class::capacity(dst), 100);
  EXPECT_EQ(dst.nall, 2);
  EXPECT_EQ(dst.alleles[2], 2);
}

TEST(AlleleRecord, AlleleArraySetupAndCleanup) {
  alleles_class::Allele_array arr;
  // Three records need four slots because counting starts at 1. Each record begins without room
  // and needs its own setup_freq before its arrays are indexed directly.
  alleles_class::setup_allele_array(3, arr);
  EXPECT_EQ(arr.n, 3);
  ASSERT_EQ(arr.records.size(), 4u);
  EXPECT_EQ(arr.loci.size(), 4u);
  EXPECT_EQ(alleles_class::capacity(arr.records[2]), 0);
  alleles_class::setup_freq(10, arr.records[2]);
  alleles_class::cleanup_allele_array(arr);
  EXPECT_EQ(arr.n, 0);
  EXPECT_TRUE(arr.records.empty());
  EXPECT_TRUE(arr.loci.empty());
}

TEST(AlleleLookup, GetnamCases) {
  // getnam turns an allele code into its position in the record. Position 2 (allele 3) is the most
  // frequent, so it is also maxall.
  const Allele_data buf = record({1, 3, 5}, {0.2, 0.5, 0.3});
  EXPECT_EQ(getnam(basics::missing, buf), basics::missing);
  EXPECT_EQ(getnam(3, buf), 2);
  EXPECT_EQ(getnam(-3, buf), 2);  // a filled-in allele that was also observed
  // A negative code marks a filled-in allele. When its absolute value is not in the record, the
  // most common allele stands in and nothing is printed.
  std::string out = capture([&] { EXPECT_EQ(getnam(-4, buf), 2); });  // maxall
  EXPECT_EQ(out, "");
  // An unknown positive code gives the missing value and prints the whole table.
  out = capture([&] { EXPECT_EQ(getnam(4, buf), basics::missing); });
  EXPECT_EQ(out,
            "In routine getnam\n"
            "Looked for \"4\" in:\n"
            "  1 0.2000\n"
            "  3 0.5000\n"
            "  5 0.3000\n");
}

TEST(AlleleLookup, GetfreqCases) {
  const Allele_data buf = record({1, 3, 10065}, {0.2, 0.5, 0.3});
  EXPECT_DOUBLE_EQ(getfreq(-3, buf), 0.5);
  EXPECT_DOUBLE_EQ(getfreq(10065, buf), 0.3);
  double f = -1.0;
  // Unlike getnam, an unknown allele yields 0 here, a usable number, so the printed message is
  // what tells it from a real frequency. Letter codes are printed as letters: 10084 is T, 10065 is
  // A.
  const std::string out = capture([&] { f = getfreq(10084, buf); });
  EXPECT_DOUBLE_EQ(f, 0.0);
  EXPECT_EQ(out,
            "Error in routine getfreq\n"
            "Looking for \"T\" in:\n"
            "  1 0.2000\n"
            "  3 0.5000\n"
            "  A 0.3000\n");
}

TEST(AlleleLookup, SnpAlleleNamesFromNotes) {
  struct Case {
    const char* label;
    std::int32_t a1, a2;
  };
  // Letters keep their case. If N stands for one allele, or the second is absent, the known letter
  // goes first and the second code is 2, so [N/G] gives G, 2. Without a slash, or without a letter
  // before it, the codes stay 1 and 2.
  const Case cases[] = {
      {"[A/G] rs12", 10065, 10071}, {"[N/G]", 10071, 2}, {"[c/t]", 10099, 10116},
      {"no slash here", 1, 2},      {"/G", 1, 2},       {"[A/N]", 10065, 2},
      {"[A/", 10065, 2},
  };
  for (const Case& c : cases) {
    Allele_data buf = record({1, 2}, {0.5, 0.5});
    get_snpallele2(c.label, buf);
    EXPECT_EQ(buf.alleles[1], c.a1) << c.label;
    EXPECT_EQ(buf.alleles[2], c.a2) << c.label;
    EXPECT_EQ(buf.nall, 2);
    EXPECT_DOUBLE_EQ(buf.freqs[1], 0.5);
  }
  Allele_data empty;  // an unallocated record gets room for the two codes
  // The codes follow the label, T before C, and so are not in the ascending order that tab keeps.
  get_snpallele2("[T/C]", empty);
  EXPECT_EQ(empty.alleles[1], 10084);
  EXPECT_EQ(empty.alleles[2], 10067);
}

TEST(AlleleLookup, NamedGenotypePositions) {
  ped_class::Ped_data ped;
  // Starts at 1 so that the check for 0 shows that setup_peds really set it.
  int status = 1;
  ped_class::setup_peds(1, 1, {0, 0, 2, 0}, {0, 0, 2, 0}, ped, status, 0);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ped_class::set_geno(1, 1, 2, ped, 5, -9), 0);
  const Allele_data buf = record({2, 5, 9}, {0.2, 0.3, 0.5});
  // Genotype 5/-9 becomes positions 2 and 3: the filled-in -9 is looked up as 9, the third allele.
  std::int32_t k1 = 0, k2 = 0;
  get_namedgeno(1, 1, 2, ped, buf, k1, k2);
  EXPECT_EQ(k1, 2);
  EXPECT_EQ(k2, 3);
  ped_class::cleanup_peds(ped);
}

TEST(AlleleLookup, LegalAlleleCodes) {
  // Legal are the missing value, 1 to 999, negative filled-in codes and the letters A-Z (10065 to
  // 10090) and a-z (10097 to 10122). A fraction such as 3.7 is accepted too.
  for (double x : {basics::missing_real, 1.0, 999.0, -25.0, 10065.0, 10090.0, 10097.0, 10122.0, 3.7})
    EXPECT_TRUE(legall(x)) << x;
  // The values just outside each range must fail. 1e300 and NaN do not fit an integer, so they
  // have to be turned down before any conversion, which would be undefined.
  for (double x : {0.0, 1000.0, 10000.0, 10091.0, 10096.0, 10123.0, -9998.0, 1e300,
                   std::nan("")})
    EXPECT_FALSE(legall(x)) << x;
}

TEST(AlleleHelpers, ParconCountsMendelianChoices) {
  struct Case {
    std::int32_t c1, c2, f1, f2, m1, m2, x, want;
  };
  // Of the four ways to take one allele from each parent, parcon counts those that give the
  // child's genotype. 1/2 from 1/2 x 3/4 scores 0, since both alleles would come from one parent.
  // In the X-linked rows (x = 1) the first parent's 9/9 is ignored and each matching allele of the
  // second counts 2.
  const Case cases[] = {
      {1, 1, 1, 2, 1, 2, 0, 1}, {1, 2, 1, 2, 1, 2, 0, 2}, {2, 1, 1, 2, 1, 2, 0, 2},
      {1, 1, 1, 1, 1, 1, 0, 4}, {1, 3, 1, 2, 3, 4, 0, 1}, {1, 2, 1, 2, 3, 4, 0, 0},
      {3, 3, 1, 2, 3, 4, 0, 0}, {1, 0, 9, 9, 1, 2, 1, 2}, {3, 0, 9, 9, 1, 2, 1, 0},
      {1, 0, 9, 9, 1, 1, 1, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parcon(c.c1, c.c2, c.f1, c.f2, c.m1, c.m2, c.x), c.want)
        << c.c1 << "/" << c.c2 << " from " << c.f1 << "/" << c.f2 << " x " << c.m1 << "/" << c.m2;
}

// The branch-free test agrees with parcon on every genotype triple of
// three alleles, autosomal and X-linked.
TEST(AlleleHelpers, ParconAnyIsParconAboveZero) {
  for (int x = 0; x <= 1; ++x)
    for (int code = 0; code < 729; ++code) {
      // The base-3 digits of code, lowest first, become six alleles from 1 to 3, and 3^6 = 729
      // covers every combination. Code 5 has digits 2, 1, 0, 0, 0, 0 and gives 3, 2, 1, 1, 1, 1.
      int v[6], c = code;
      for (int& a : v) {
        a = c % 3 + 1;
        c /= 3;
      }
      EXPECT_EQ(parcon_any(v[0], v[1], v[2], v[3], v[4], v[5], x),
                parcon(v[0], v[1], v[2], v[3], v[4], v[5], x) > 0)
          << code << " x=" << x;
    }
}

TEST(AlleleHelpers, PrecisRoundsAndKeepsTheSum) {
  std::vector<double> p = {0.0, 0.33333, 0.33333, 0.33334};
  // Each value rounds to 0.3333, which sums to 0.9999. The missing 0.0001 goes to the first of the
  // now equal values, although the third was largest before rounding.
  precis(3, p, 4);
  EXPECT_NEAR(p[1], 0.3334, 1e-12);
  EXPECT_NEAR(p[2], 0.3333, 1e-12);
  EXPECT_NEAR(p[3], 0.3333, 1e-12);
  std::vector<double> q = {0.0, 0.12344, 0.87656};
  precis(2, q, 4);
  EXPECT_NEAR(q[1], 0.1234, 1e-12);
  EXPECT_NEAR(q[2], 0.8766, 1e-12);
  EXPECT_NEAR(q[1] + q[2], 1.0, 1e-15);
  std::vector<double> r = {0.0, 0.1234567, 0.8765433};
  precis(2, r, 6);
  EXPECT_NEAR(r[1], 0.123457, 1e-12);
  EXPECT_NEAR(r[2], 0.876543, 1e-12);
  std::vector<double> s = {0.0, 0.4, 0.6};
  precis(2, s, 0);  // "0." and "1.", the remainder to the larger
  EXPECT_NEAR(s[1], 0.0, 1e-15);
  EXPECT_NEAR(s[2], 1.0, 1e-15);
}

TEST(AlleleHelpers, ThetafStepwiseMutationEstimate) {
  // c = ((1-h)^-2 - 1)/2; below 10 and above 10 use different constants.
  EXPECT_NEAR(thetaf(0.375, 4), 0.26097970, 1e-8);   // c = 0.78
  // (1 - 0.5)^-2 is 4, so c = (4 - 1) / 2 = 1.5. The last case alone lies above 10 and tests the
  // other constants.
  EXPECT_NEAR(thetaf(0.5, 100), 1.73340786, 1e-8);   // c = 1.5
  EXPECT_NEAR(thetaf(0.97, 50), 445.01806592, 1e-6);  // c = 555
}

TEST(AlleleHelpers, UninfSumsOverAllelePairs) {
  const std::vector<double> p = {0.0, 0.75, 0.25};
  // One pair: 2 * 0.75^2 * 0.25^2 = 2 * 0.5625 * 0.0625 = 0.0703125.
  EXPECT_DOUBLE_EQ(uninf(2, p), 0.0703125);
  const std::vector<double> q = {0.0, 0.5, 0.3, 0.2};
  // 2 (.25*.09 + .25*.04 + .09*.04)
  EXPECT_NEAR(uninf(3, q), 2.0 * (0.0225 + 0.01 + 0.0036), 1e-15);
  // A single allele forms no pair, so the sum is empty; the second frequency in p lies beyond the
  // count and is not used.
  EXPECT_DOUBLE_EQ(uninf(1, p), 0.0);
}

TEST(AlleleHelpers, MegabasesToBasePairs) {
  EXPECT_EQ(tobp(1.5), 1500000);
  EXPECT_EQ(tobp(-2.25), -2250000);
  EXPECT_EQ(tobp8(154.9313), 154931300);
  // 3000 Mb is 3,000,000,000 base pairs, above the 32-bit limit of 2,147,483,647, so such
  // positions need tobp8.
  EXPECT_EQ(tobp8(3000.0), 3000000000LL);
  // Beyond the 32-bit range (the missing position included) it saturates.
  EXPECT_EQ(tobp(3000.0), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, which would give the literal
  // a wider type.
  EXPECT_EQ(tobp(basics::missing_real), -2147483647 - 1);
  // NaN has no side to saturate to and becomes 0, which cannot be told from a true position 0.
  EXPECT_EQ(tobp8(std::nan("")), 0);
}
