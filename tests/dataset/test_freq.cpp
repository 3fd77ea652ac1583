// Allele frequency estimation over small pedigree fixtures (the three
// weightings, X-linked and haploid markers, the packed SNP store, inactive
// pedigrees), the frequency listings and locus-file lines, and the allelic
// spectrum.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/frequency_listings.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/basics.hpp"

using allele_frequencies::tab;

namespace {

using alleles_class::Allele_data;
using kvtest::capture;
using ped_class::Ped_data;

// Stands both for an untyped allele and for an unrecorded parent: the fixtures write it into
// genotypes as well as into fa, mo and imztwin.
constexpr std::int32_t X = basics::missing;
// The sex codes change a result only at X-linked markers, where a male gives one copy and a female
// two; at autosomal and haploid codes both sexes count alike.
constexpr std::int32_t male = 1;
constexpr std::int32_t female = 2;

using Genotype = std::pair<std::int32_t, std::int32_t>;
// The list may be shorter than the number of markers in the dataset; dataset() stores the markers
// beyond its end as missing.
struct Person {
  std::int32_t sex;
  std::vector<Genotype> g;  // one genotype per marker
};
// nfound is stated by hand and not derived from the members, so it must agree with their order:
// the first nfound entries are the founders. actset is 1 for an active pedigree and -1 for an
// inactive one, and members may be empty.
struct Family {
  std::int32_t nfound;
  std::int32_t actset;
  std::vector<Person> members;  // founders first
};

// A dataset whose markers live in the allele store, marker m in columns
// 2m-1 and 2m.
Ped_data dataset(const std::vector<Family>& fams, std::int32_t nmarkers = 1) {
  Ped_data ped;
  // The member total over all families has to be known before setup_peds, which is given the size
  // of the whole dataset.
  std::int32_t nobs = 0;
  for (const Family& f : fams) nobs += static_cast<std::int32_t>(f.members.size());
  // The third entry is the number of allele columns, two per marker, so two markers ask for 4.
  const std::array<std::int32_t, 4> cols{0, 0, 2 * nmarkers, 1};
  // Starting from 1 makes the check below prove that setup_peds itself reported success by writing
  // 0.
  int status = 1;
  ped_class::setup_peds(static_cast<std::int32_t>(fams.size()), nobs, cols, cols, ped, status, 0);
  EXPECT_EQ(status, 0);
  // Runs on across families without being reset, because members of all pedigrees share one
  // 1-based numbering.
  std::int32_t i = 0;
  for (std::size_t k = 1; k <= fams.size(); ++k) {
    const Family& f = fams[k - 1];
    ped.pedigree[k] = std::string(25, ' ');
    ped.nfound[k] = f.nfound;
    ped.actset[k] = f.actset;
    for (const Person& p : f.members) {
      ++i;
      ped.pedno[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(k);
      ped.sex[static_cast<std::size_t>(i)] = p.sex;
      // No member gets parents, not even those meant as children. What sets founders apart in
      // these fixtures is nfound and the order of members alone.
      ped.fa[static_cast<std::size_t>(i)] = X;
      ped.mo[static_cast<std::size_t>(i)] = X;
      ped.imztwin[static_cast<std::size_t>(i)] = X;
      for (std::int32_t m = 1; m <= nmarkers; ++m) {
        const Genotype g = static_cast<std::size_t>(m) <= p.g.size()
                               ? p.g[static_cast<std::size_t>(m - 1)]
                               : Genotype{X, X};
        // Marker 2 goes to columns 3 and 4, which is why the tests below ask freq for position 3
        // when they mean the second marker.
        EXPECT_EQ(ped_class::set_geno(i, 2 * m - 1, 2 * m, ped, g.first, g.second), 0);
      }
    }
    // Holds the index of the pedigree's last member, not its size. An empty family repeats the
    // value before it: families of 2, 0 and 2 members give 2, 2 and 4.
    ped.num[k] = i;
  }
  return ped;
}

// Builds a frequency record by hand, so that the listings can be tested without genotypes. codes
// and f must have the same length. The frequencies are not rescaled here, which lets a test pass a
// pair such as 0.6 and 0.6 that does not sum to one.
Allele_data record(const std::vector<std::int32_t>& codes, const std::vector<double>& f,
                   std::int32_t ncopies = 0, std::int32_t ntyped = 0, std::int32_t nuntyped = 0) {
  Allele_data buf;
  for (std::size_t k = 0; k < codes.size(); ++k) tab(codes[k], buf, f[k]);
  // Number of unordered genotypes, homozygotes included: 2 alleles give 3, and 12 alleles give 78.
  buf.ngtp = buf.nall * (buf.nall + 1) / 2;
  // Both are positions in the allele list, not allele codes; 0 marks a record without alleles.
  buf.minall = buf.maxall = buf.nall > 0 ? 1 : 0;
  // The strict comparisons keep the first position on a tie. With 0.2, 0.5, 0.3 the result is
  // maxall 2 and minall 1.
  for (std::int32_t k = 2; k <= buf.nall; ++k) {
    if (buf.freqs[k] > buf.freqs[buf.maxall]) buf.maxall = k;
    if (buf.freqs[k] < buf.freqs[buf.minall]) buf.minall = k;
  }
  buf.ncopies = ncopies;
  buf.ntyped = ntyped;
  buf.nuntyped = nuntyped;
  return buf;
}

// Returns what wrfreq prints for one record in the given style. The record is taken by non-const
// reference because a listing may alter it: style 8 rounds the frequencies in place, and a test
// below relies on seeing that.
std::string wr(Allele_data& buf, std::int32_t style, std::string_view name = "M1",
               std::string_view chr = "  ", double pos = basics::missing_real, std::string_view notes = "") {
  return capture([&] { frequency_listings::wrfreq(6, name, chr, pos, notes, buf, style); });
}

}  // namespace

// ---------------------------------------------------------------- freq

TEST(Freq, FourHeterozygotesGiveHalfAndHalfFromEightCopies) {
  const Ped_data ped = dataset({{2, 1, {{female, {{1, 2}}}, {male, {{1, 2}}},
                                        {female, {{1, 2}}}, {male, {{1, 2}}}}}});
  Allele_data buf;
  // The arguments are the marker's position, its locus type code, the weighting and the dataset. A
  // positive position is the first of the marker's two allele columns; a negative one names a
  // packed SNP.
  freq(1, 1, 0, ped, buf);
  ASSERT_EQ(buf.nall, 2);
  EXPECT_EQ(buf.alleles[1], 1);
  EXPECT_EQ(buf.alleles[2], 2);
  EXPECT_DOUBLE_EQ(buf.freqs[1], 0.5);
  EXPECT_DOUBLE_EQ(buf.freqs[2], 0.5);
  EXPECT_DOUBLE_EQ(buf.cumfreqs[1], 0.5);
  EXPECT_DOUBLE_EQ(buf.cumfreqs[2], 1.0);
  EXPECT_EQ(buf.ntyped, 4);
  EXPECT_EQ(buf.nuntyped, 0);
  EXPECT_EQ(buf.ncopies, 8);
  // Two alleles allow the genotypes 1/1, 1/2 and 2/2, although only 1/2 occurs here.
  EXPECT_EQ(buf.ngtp, 3);
  EXPECT_EQ(buf.xlinked, 0);
  EXPECT_EQ(buf.packed, 0);
  EXPECT_EQ(alleles_class::capacity(buf), 50);  // a fresh record gets room for 50
}

TEST(Freq, XLinkedMaleCountsOneCopy) {
  // The male's 1/1 counts as a single copy of allele 1 and the female adds one copy of each
  // allele, so allele 1 has 2 of 3 copies.
  const Ped_data ped = dataset({{2, 1, {{male, {{1, 1}}}, {female, {{1, 2}}}}}});
  Allele_data buf;
  freq(1, 2, 0, ped, buf);
  ASSERT_EQ(buf.nall, 2);
  EXPECT_NEAR(buf.freqs[1], 2.0 / 3.0, 1e-15);
  EXPECT_NEAR(buf.freqs[2], 1.0 / 3.0, 1e-15);
  EXPECT_EQ(buf.ncopies, 3);
  EXPECT_EQ(buf.ntyped, 2);
  EXPECT_EQ(buf.xlinked, 1);
  // The same genotypes at an autosomal marker: four copies of 1, one of 2.
  freq(1, 1, 0, ped, buf);
  // Now the male gives two copies of allele 1 and the female one, so 3 of 4 copies make 0.75.
  // Since the same record is used again, this also shows that the xlinked mark is cleared.
  EXPECT_EQ(buf.ncopies, 4);
  EXPECT_DOUBLE_EQ(buf.freqs[1], 0.75);
  EXPECT_EQ(buf.xlinked, 0);
}

TEST(Freq, HaploidMarkerCountsOneCopyPerMember) {
  // The homozygous female counts once, like the two males: one copy of allele 1 against two of
  // allele 2, where two copies each would have made ncopies 6.
  const Ped_data ped =
      dataset({{3, 1, {{female, {{1, 1}}}, {male, {{2, 2}}}, {male, {{2, 2}}}}}});
  Allele_data buf;
  for (std::int32_t code : {4, 5, 6}) {
    freq(1, code, 0, ped, buf);
    EXPECT_EQ(buf.ncopies, 3) << code;
    EXPECT_NEAR(buf.freqs[1], 1.0 / 3.0, 1e-15) << code;
    EXPECT_NEAR(buf.freqs[2], 2.0 / 3.0, 1e-15) << code;
  }
}

// Weighting 0 counts every copy alike. Weighting 1 gives each pedigree a total weight equal to its
// founder count, shared among its observed alleles. In the second case allele 1 has 4 of 8 copies,
// hence 0.5, but pedigree A still weighs 2 against 1 for B, hence 2/3. The first case gives 2/3
// either way, so only the second tells the weightings apart.
TEST(Freq, FounderWeightingSpreadsEachPedigreesFounderCount) {
  struct Case {
    const char* what;
    std::vector<Family> fams;
    // Expected frequency of allele 1 under weighting 0 and weighting 1.
    double p1_w0, p1_w1;
  };
  const std::vector<Case> cases = {
      // Pedigree A: 2 founders, 4 copies of allele 1; B: 1 founder, 2 copies of 2.
      {"two pedigrees, founders untyped",
       {{2, 1, {{male, {{X, X}}}, {female, {{X, X}}}, {male, {{1, 1}}}, {female, {{1, 1}}}}},
        {1, 1, {{male, {{2, 2}}}}}},
       2.0 / 3.0, 2.0 / 3.0},
      // B now has 4 copies of allele 2 behind its single founder.
      {"unequal copies per founder",
       {{2, 1, {{male, {{X, X}}}, {female, {{X, X}}}, {male, {{1, 1}}}, {female, {{1, 1}}}}},
        {1, 1, {{male, {{2, 2}}}, {female, {{2, 2}}}}}},
       0.5, 2.0 / 3.0},
  };
  for (const Case& c : cases) {
    const Ped_data ped = dataset(c.fams);
    Allele_data buf;
    freq(1, 1, 0, ped, buf);
    EXPECT_NEAR(buf.freqs[1], c.p1_w0, 1e-15) << c.what;
    freq(1, 1, 1, ped, buf);
    ASSERT_EQ(buf.nall, 2) << c.what;
    EXPECT_NEAR(buf.freqs[1], c.p1_w1, 1e-15) << c.what;
    EXPECT_NEAR(buf.freqs[2], 1.0 - c.p1_w1, 1e-15) << c.what;
    EXPECT_DOUBLE_EQ(buf.cumfreqs[2], 1.0);
  }
}

// Under weighting 2 the frequencies come from the founders' alleles, while ntyped, nuntyped and
// ncopies still describe every member. One founder without alleles is enough to send that marker,
// and no other, back to weighting 0.
TEST(Freq, ImputedWeightingCountsFoundersOnlyAndFallsBackPerMarker) {
  // Marker 1: a founder is untyped, so weighting 2 becomes 0 for it.
  // Marker 2: both founders typed; only their four alleles count.
  const Ped_data ped = dataset({{2, 1,
                                 {{male, {{X, X}, {1, 1}}},
                                  {female, {{1, 1}, {1, 2}}},
                                  {male, {{2, 2}, {2, 2}}}}}},
                               2);
  Allele_data buf;
  freq(1, 1, 2, ped, buf);
  ASSERT_EQ(buf.nall, 2);
  EXPECT_DOUBLE_EQ(buf.freqs[1], 0.5);  // as weighting 0: 2 of 4 copies
  EXPECT_EQ(buf.ncopies, 4);
  EXPECT_EQ(buf.ntyped, 2);
  EXPECT_EQ(buf.nuntyped, 1);
  freq(3, 1, 2, ped, buf);
  ASSERT_EQ(buf.nall, 2);
  EXPECT_DOUBLE_EQ(buf.freqs[1], 0.75);  // founder alleles 1, 1, 1, 2
  EXPECT_DOUBLE_EQ(buf.freqs[2], 0.25);
  EXPECT_EQ(buf.ncopies, 6);  // copies are counted over every typed member
  // Over all three members the copies are 1, 1, 1, 2, 2, 2, so weighting 0 differs from the 0.75
  // that the founders alone give.
  freq(3, 1, 0, ped, buf);
  EXPECT_DOUBLE_EQ(buf.freqs[1], 0.5);
}

TEST(Freq, ImputedWeightingCountsFilledInFounderAlleles) {
  const Ped_data ped = dataset(
      {{2, 1, {{male, {{-1, -2}}}, {female, {{1, 1}}}, {male, {{1, 1}}}}}});
  // A negative code is a filled-in allele, read by its absolute value under weighting 2. The
  // founders' alleles are therefore 1, 2, 1, 1, which makes 0.75 and 0.25.
  Allele_data buf;
  freq(1, 1, 2, ped, buf);
  ASSERT_EQ(buf.nall, 2);
  EXPECT_DOUBLE_EQ(buf.freqs[1], 0.75);
  EXPECT_DOUBLE_EQ(buf.freqs[2], 0.25);
  EXPECT_EQ(buf.ntyped, 2);  // the filled-in founder is not typed
  EXPECT_EQ(buf.nuntyped, 1);
  EXPECT_EQ(buf.ncopies, 4);
  // Weighting 0 reads observed genotypes only.
  freq(1, 1, 0, ped, buf);
  // Allele 2 occurs only as a filled-in code, so it vanishes from the list here instead of staying
  // with frequency 0.
  ASSERT_EQ(buf.nall, 1);
  EXPECT_DOUBLE_EQ(buf.freqs[1], 1.0);
}

TEST(Freq, ImputedWeightingFallsBackForAHaploidFounder) {
  // X-linked: the male founder is haploid.
  const Ped_data ped =
      dataset({{2, 1, {{male, {{1, 1}}}, {female, {{2, 2}}}, {female, {{1, 2}}}}}});
  // Both founders are typed, so a missing genotype cannot be the cause of the fallback. The
  // founders alone would give allele 1 a share of 1/3 by copies or 1/2 by alleles; 0.4 can only
  // come from counting all three members.
  Allele_data buf;
  freq(1, 2, 2, ped, buf);
  // Weighting 0: male one copy of 1, females 2+2: allele 1 2/5, allele 2 3/5.
  EXPECT_NEAR(buf.freqs[1], 0.4, 1e-15);
  EXPECT_NEAR(buf.freqs[2], 0.6, 1e-15);
  EXPECT_EQ(buf.ncopies, 5);
}

// The inactive pedigree is the only carrier of allele 3, so a list of just alleles 1 and 2 shows
// that its genotypes were skipped. The empty pedigree stands between the other two to check that
// the member ranges stay right across it.
TEST(Freq, InactiveAndEmptyPedigreesContributeNothing) {
  const Ped_data ped = dataset({{1, 1, {{male, {{1, 2}}}, {female, {{X, X}}}}},
                                {0, 1, {}},
                                {2, -1, {{male, {{3, 3}}}, {female, {{X, X}}}}}});
  Allele_data buf;
  freq(1, 1, 0, ped, buf);
  ASSERT_EQ(buf.nall, 2);
  EXPECT_EQ(buf.alleles[2], 2);
  EXPECT_EQ(buf.ntyped, 1);
  EXPECT_EQ(buf.nuntyped, 1);  // not the inactive pedigree's untyped member
  EXPECT_EQ(buf.ncopies, 2);
}

TEST(Freq, SoleAllele) {
  const Ped_data ped = dataset({{2, 1, {{male, {{7, 7}}}, {female, {{7, 7}}}}}});
  Allele_data buf;
  freq(1, 1, 0, ped, buf);
  ASSERT_EQ(buf.nall, 1);
  EXPECT_DOUBLE_EQ(buf.freqs[1], 1.0);
  EXPECT_DOUBLE_EQ(buf.cumfreqs[1], 1.0);
  // With one allele the same position is both the rarest and the commonest.
  EXPECT_EQ(buf.minall, 1);
  EXPECT_EQ(buf.maxall, 1);
  EXPECT_EQ(buf.ngtp, 1);
}

TEST(Freq, MinorAndMajorAllelePositionsFirstOnTies) {
  const Ped_data ped = dataset({{3, 1, {{male, {{1, 3}}}, {female, {{3, 5}}}, {male, {{5, 9}}}}}});
  Allele_data buf;
  freq(1, 1, 0, ped, buf);
  ASSERT_EQ(buf.nall, 4);  // 1: 1/6, 3: 2/6, 5: 2/6, 9: 1/6
  // Alleles 3 and 5 tie at 2 copies of 6, and alleles 1 and 9 tie at 1 copy. The lower position
  // wins both times, so the answers are 2 and 1; the position 2 refers to allele code 3.
  EXPECT_EQ(buf.maxall, 2);
  EXPECT_EQ(buf.minall, 1);
  EXPECT_NEAR(buf.cumfreqs[3], 5.0 / 6.0, 1e-15);
  EXPECT_DOUBLE_EQ(buf.cumfreqs[4], 1.0);
}

TEST(Freq, NoTypedIndividualGivesNoAlleles) {
  // The second member has only filled-in alleles, which weighting 0 treats as untyped; hence
  // nuntyped is 2.
  const Ped_data ped = dataset({{2, 1, {{male, {{X, X}}}, {female, {{-1, -1}}}}}});
  Allele_data buf;
  freq(1, 1, 0, ped, buf);
  EXPECT_EQ(buf.nall, 0);
  EXPECT_EQ(buf.ngtp, 0);
  EXPECT_EQ(buf.ntyped, 0);
  EXPECT_EQ(buf.nuntyped, 2);
  EXPECT_EQ(buf.ncopies, 0);
}

// The first call leaves four alleles in the record. The second marker has one, so anything left
// over from the first would show up in nall or in the frequency.
TEST(Freq, RecordIsRefilledFromScratch) {
  const Ped_data ped = dataset({{2, 1, {{male, {{3, 4}, {1, 1}}}, {female, {{5, 6}, {1, 1}}}}}}, 2);
  Allele_data buf;
  freq(1, 1, 0, ped, buf);
  EXPECT_EQ(buf.nall, 4);
  freq(3, 1, 0, ped, buf);
  ASSERT_EQ(buf.nall, 1);
  EXPECT_EQ(buf.alleles[1], 1);
  EXPECT_DOUBLE_EQ(buf.freqs[1], 1.0);
}

TEST(Freq, PackedSnpStore) {
  Ped_data ped;
  // snpstorage is a global setting that setup_peds reads. It is put back straight after that call
  // and before the first ASSERT, because a failing ASSERT leaves the test at once and would carry
  // the changed setting into later tests.
  const std::int32_t saved = ped_class::snpstorage;
  ped_class::snpstorage = 2;
  int status = 1;
  ped_class::setup_peds(1, 3, {0, 1, 0, 1}, {0, 1, 0, 1}, ped, status, 0);
  ped_class::snpstorage = saved;
  ASSERT_EQ(status, 0);
  // Confirms that the packed store is in use; otherwise the negative positions below would not be
  // testing it.
  ASSERT_EQ(ped.hassnps, 2);
  ped.num[1] = 3;
  ped.nfound[1] = 2;
  ped.actset[1] = 1;
  // Only member 1 is male, which matters for the X-linked count further down.
  for (std::size_t i = 1; i <= 3; ++i) ped.sex[i] = i == 1 ? male : female;
  // SNP 1: 1/2, 2/2, missing.  SNP 2 (same byte): 1/1 for everyone.
  EXPECT_EQ(ped_class::set_geno(1, -1, 0, ped, 1, 2), 0);
  // SNP n is addressed as position -n, and the second column argument is passed as 0.
  EXPECT_EQ(ped_class::set_geno(2, -1, 0, ped, 2, 2), 0);
  EXPECT_EQ(ped_class::set_geno(3, -1, 0, ped, X, X), 0);
  // SNP 2 is written after SNP 1 into the same byte. The counts for SNP 1 below therefore also
  // check that this write leaves its neighbour's genotypes alone, the missing one of member 3
  // included.
  for (std::int32_t i = 1; i <= 3; ++i) EXPECT_EQ(ped_class::set_geno(i, -2, 0, ped, 1, 1), 0);
  Allele_data buf;
  freq(-1, 33, 0, ped, buf);
  EXPECT_EQ(alleles_class::capacity(buf), 2);  // a fresh SNP record gets room for 2
  ASSERT_EQ(buf.nall, 2);
  // Members 1 and 2 hold 1, 2, 2, 2, so allele 1 has one copy of four.
  EXPECT_DOUBLE_EQ(buf.freqs[1], 0.25);
  EXPECT_DOUBLE_EQ(buf.freqs[2], 0.75);
  EXPECT_EQ(buf.ntyped, 2);
  EXPECT_EQ(buf.nuntyped, 1);
  EXPECT_EQ(buf.packed, 1);
  EXPECT_EQ(buf.minall, 1);
  EXPECT_EQ(buf.maxall, 2);
  // X-linked SNP-store marker: the male (1/2) counts one copy, half to
  // each of his alleles; the female 2/2 two copies.
  freq(-1, 34, 0, ped, buf);
  EXPECT_EQ(buf.xlinked, 1);
  EXPECT_EQ(buf.ncopies, 3);
  // Allele 1 gets 0.5 of 3 copies, which is 1/6; allele 2 gets 0.5 + 2 = 2.5 of 3, which is 5/6.
  EXPECT_NEAR(buf.freqs[1], 1.0 / 6.0, 1e-15);
  EXPECT_NEAR(buf.freqs[2], 5.0 / 6.0, 1e-15);
  freq(-2, 33, 0, ped, buf);
  ASSERT_EQ(buf.nall, 1);
  EXPECT_EQ(buf.ntyped, 3);
  ped_class::cleanup_peds(ped);
}

// ---------------------------------------------------------------- wrfreq

TEST(Wrfreq, FrequencyTableWithHuAndPic) {
  // The count column is frequency times ncopies: 0.75 of 8 is 6. The histogram has 20 stars for a
  // frequency of 1, so 15 and 5 here. Hu is (1 - 0.5625 - 0.0625) scaled by 8/7, which is 0.4286.
  // The typed share is 4 of 4 + 1 persons.
  Allele_data buf = record({1, 2}, {0.75, 0.25}, 8, 4, 1);
  EXPECT_EQ(wr(buf, 1, "D1S123"),
            "\n"
            "------------------------------------------------\n"
            "Allele frequencies for locus \"D1S123\"\n"
            "------------------------------------------------\n"
            "   Allele  Frequency   Count  Histogram\n"
            "       1     0.7500        6  ***************\n"
            "       2     0.2500        2  *****\n"
            "\n"
            "Number of alleles    =    2\n"
            "Heterozygosity (Hu)  =    0.4286\n"
            "Poly. Inf. Content   =    0.3047\n"
            "4 Neff mu (SSMM)     =    0.26097970\n"
            "Number persons typed =      4 ( 80.0%)\n");
}

TEST(Wrfreq, McemAndBlueTables) {
  // Style 11 takes the number of founders as half of ncopies, so 8 copies mean 4 founders, all
  // typed, and the untyped count of 1 plays no part. Style 21 reports persons as style 1 does, 4
  // of 5.
  Allele_data buf = record({1, 2}, {0.75, 0.25}, 8, 4, 1);
  const std::string mcem = wr(buf, 11);
  EXPECT_NE(mcem.find("\nMCEM allele frequencies for locus \"M1\"\n"), std::string::npos);
  EXPECT_NE(mcem.find("\n4 Neff mu (SSMM)     =    0.26097970\n"
                      "Number of founders   =      4 (100.0% typed)\n"),
            std::string::npos);
  // The share of the founders typed: 78 of 155 (310 copies) is 50.3%.
  Allele_data some = record({1, 2}, {0.75, 0.25}, 310, 78, 0);
  EXPECT_NE(wr(some, 11).find("Number of founders   =    155 ( 50.3% typed)\n"), std::string::npos);
  const std::string blue = wr(buf, 21);
  EXPECT_NE(blue.find("\nBLUE allele frequencies for locus \"M1\"\n"), std::string::npos);
  EXPECT_NE(blue.find("Number persons typed =      4 ( 80.0%)\n"), std::string::npos);
}

TEST(Wrfreq, TableWithoutAllelesAndSmallBars) {
  Allele_data none;
  EXPECT_EQ(wr(none, 1),
            "\n"
            "------------------------------------------------\n"
            "Allele frequencies for locus \"M1\"\n"
            "------------------------------------------------\n"
            "   Allele  Frequency   Count  Histogram\n"
            "\n"
            "      No nonmissing genotypes\n");
  // A frequency of 0.01 would come to 0.2 of a star but still gets one, so that a rare allele
  // stays visible; 0.99 comes to 19.8 and is drawn as 20.
  Allele_data buf = record({1, 2}, {0.99, 0.01}, 100, 50, 0);
  const std::string out = wr(buf, 1);
  EXPECT_NE(out.find("       2     0.0100        1  *\n"), std::string::npos);
  EXPECT_NE(out.find("       1     0.9900       99  ********************\n"), std::string::npos);
}

TEST(Wrfreq, TableGoesToTheOutputStreamWhateverTheUnit) {
  Allele_data buf = record({1}, {1.0}, 2, 1, 0);
  // Unit 7 is passed in place of the usual 6, and the table must still arrive in the captured
  // output.
  const std::string out = capture([&] { frequency_listings::wrfreq(7, "M1", "  ", 0.0, "", buf, 1); });
  EXPECT_NE(out.find("Number of alleles    =    1\n"), std::string::npos);
  EXPECT_NE(out.find("Heterozygosity (Hu)  =    0.0000\n"
                     "Poly. Inf. Content   =    0.0000\n"),
            std::string::npos);
}

// Style 2 prints one line per marker. With two alleles it names the rarer one first, the commoner
// in parentheses, and gives the rarer one's frequency; with more it shows the range of codes and
// no frequency. For 0.7 and 0.3 over 20 copies the heterozygosity is 0.42 * 20/19 = 0.4421. A pair
// of frequencies both above one half prints nothing.
TEST(Wrfreq, SummaryLines) {
  struct Case {
    const char* what;
    Allele_data buf;
    const char* notes;
    const char* want;
  };
  Allele_data packed = record({1, 2}, {0.7, 0.3}, 20, 10, 0);
  packed.packed = 1;
  std::vector<Case> cases = {
      {"untyped", record({}, {}, 0, 0, 3), "chr1",
       "rs1                     -  -              -      -         0 chr1\n"},
      {"one allele", record({7}, {1.0}, 10, 5, 0), "",
       "rs1                     1     7         1.0000  -          5 \n"},
      {"packed A/G", packed, "[A/G] x",
       "rs1                     2     G (A)     0.3000 0.4421     10 [A/G] x\n"},
      {"three alleles", record({1, 3, 12}, {0.5, 0.3, 0.2}, 20, 10, 0), "",
       "rs1                     3     1..  12    -     0.6526     10 \n"},
      {"frequencies above one half", record({1, 2}, {0.6, 0.6}, 20, 10, 0), "", ""},
  };
  for (Case& c : cases) {
    const std::string out = wr(c.buf, 2, "rs1", "  ", basics::missing_real, c.notes);
    EXPECT_EQ(out, c.want) << c.what;
    if (!out.empty()) {
      const std::string n = std::string(c.notes) + "\n";
      // Whatever the case, the part before the notes is 61 columns wide, which keeps the columns
      // aligned down a listing.
      EXPECT_EQ(out.size() - n.size(), 61u) << c.what;
    }
  }
}

TEST(Wrfreq, SummaryWithTabSeparator) {
  // The separator is global, so both lines are captured first and the blank is restored before
  // anything is compared; later tests expect it.
  outstream::tabsep = '\t';
  Allele_data untyped = record({}, {}, 0, 0, 3);
  Allele_data one = record({7}, {1.0}, 10, 5, 0);
  const std::string a = wr(untyped, 2, "rs1");
  const std::string b = wr(one, 2, "rs1");
  outstream::tabsep = ' ';
  EXPECT_EQ(a, "rs1                 \t   -\t -             \t-     \t-     \t   0\t\n");
  EXPECT_EQ(b, "rs1                 \t   1\t    7        \t1.0000\t -    \t     5\t\n");
}

// summary_text gives the line wrfreq prints, after what the text held,
// with the separator asked for; nothing where no line is printed.
TEST(Wrfreq, SummaryTextIsThePrintedLine) {
  // Blanks at both ends and a length well past a normal line make any difference in trimming or
  // cutting of notes between the two functions show up.
  const std::string long_notes = "  " + std::string(150, 'n') + " (chr 1) A/G  ";
  Allele_data packed = record({1, 2}, {0.7, 0.3}, 20, 10, 0);
  packed.packed = 1;
  struct Case {
    const char* what;
    Allele_data buf;
    const char* name;
    const char* notes;
  };
  std::vector<Case> cases = {
      {"untyped", record({}, {}, 0, 0, 3), "rs1", "  chr1  "},
      {"one allele", record({7}, {1.0}, 10, 5, 0), "a_name_longer_than_twenty", ""},
      {"packed A/G", packed, "rs2", "[A/G] x"},
      {"nucleotides", record({10065, 10071}, {0.25, 0.75}, 8, 4, 1), "rs3", "note"},
      {"large codes", record({12345, 999}, {0.5, 0.5}, 4, 2, 0), "rs4", ""},
      {"filled in", record({-3, 2}, {0.4, 0.6}, 10, 5, 0), "rs5", ""},
      {"three alleles", record({1, 3, 12}, {0.5, 0.3, 0.2}, 20, 10, 0), "rs6", ""},
      {"frequencies above one half", record({1, 2}, {0.6, 0.6}, 20, 10, 0), "rs7", ""},
      {"long notes", record({1, 2}, {0.3, 0.7}, 20, 10, 0), "rs8", long_notes.c_str()},
      {"untyped, long notes", record({}, {}, 0, 0, 3), "rs9", long_notes.c_str()},
  };
  // wrfreq takes the separator from the global, summary_text from its argument; both must be set
  // to the same value for the lines to agree.
  for (const char sep : {' ', '\t'}) {
    outstream::tabsep = sep;
    for (Case& c : cases) {
      const std::string printed = wr(c.buf, 2, c.name, "  ", basics::missing_real, c.notes);
      // Text already present must survive, so the result is compared with this prefix in front.
      // For the case that prints no line the prefix must come back alone.
      std::string text = "before\n";
      frequency_listings::summary_text(text, c.name, c.notes, c.buf, sep);
      EXPECT_EQ(text, "before\n" + printed) << c.what;
    }
    outstream::tabsep = ' ';
  }
}

TEST(Wrfreq, OneLineListWrapsAfterEightyColumns) {
  std::vector<std::int32_t> codes;
  std::vector<double> f;
  for (std::int32_t a = 10; a <= 21; ++a) {
    codes.push_back(a);
    f.push_back(1.0 / 12.0);
  }
  // Seven blanks and seven entries reach column 76, so the eighth is still written and takes the
  // line to 86. The break comes only after the entry that passes column 80, leaving four alleles
  // for the next line.
  Allele_data buf = record(codes, f);
  EXPECT_EQ(wr(buf, 15),
            "       10=0.0833 11=0.0833 12=0.0833 13=0.0833 14=0.0833 15=0.0833 16=0.0833"
            " 17=0.0833\n"
            "       18=0.0833 19=0.0833 20=0.0833 21=0.0833\n");
  // Code 10065 prints as A: 10000 plus the character code 65. A frequency too small for four
  // decimals switches to an exponent, padded to the same width, while 0.99999 rounds to 1.0000.
  Allele_data tiny = record({1, 10065}, {0.99999, 0.00001});
  EXPECT_EQ(wr(tiny, 15), "       1=1.0000 A=1e-5  \n");
}

TEST(Wrfreq, ContinuationListStartsAtTheCommonestAllele) {
  Allele_data buf = record({1, 2, 3}, {0.2, 0.5, 0.3});
  ASSERT_EQ(buf.maxall, 2);
  // The output has neither the indent of style 15 nor a newline at its end, so it can go on an
  // existing line.
  EXPECT_EQ(wr(buf, 22), " 2=0.5000 3=0.3000 1=0.2000");
}

TEST(Wrfreq, PackedNucleotidesAreShownButTheRecordKeepsItsCodes) {
  // The notes supply the letters for a packed marker: code 1 becomes C and code 2 becomes T. The
  // lookup at the end uses code 2 again, which would fail if the letters had been written into the
  // record.
  Allele_data buf = record({1, 2}, {0.25, 0.75});
  buf.packed = 1;
  EXPECT_EQ(wr(buf, 15, "rs9", "  ", basics::missing_real, "[C/T]"), "       C=0.2500 T=0.7500\n");
  EXPECT_EQ(buf.alleles[1], 1);
  EXPECT_EQ(buf.alleles[2], 2);
  EXPECT_DOUBLE_EQ(getfreq(2, buf), 0.75);
}

TEST(Wrfreq, LinkageLocusLines) {
  // Rounded to four decimals the three values are 0.3333 each and sum to 0.9999. The missing
  // 0.0001 is added to the first allele, so the printed frequencies sum to one.
  Allele_data buf = record({1, 2, 3}, {0.33333, 0.33333, 0.33334});
  EXPECT_EQ(wr(buf, 8),
            "3     3 # M1                   #\n"
            " 0.3334 0.3333 0.3333\n");
  EXPECT_NEAR(buf.freqs[1], 0.3334, 1e-12);  // rounded in place
  // A marker without alleles still gets a usable entry: two alleles at 0.5 each.
  Allele_data none;
  EXPECT_EQ(wr(none, 8),
            "3     2  # M1                   #\n"
            "    0.5    0.5\n");
}

TEST(Wrfreq, MendelLocusLines) {
  // The name is cut to eight characters, the position is divided by 100 (150 becomes 1.500) and
  // frequencies are rounded to six decimals.
  Allele_data buf = record({1, 2}, {0.1234567, 0.8765433});
  EXPECT_EQ(wr(buf, 7, "D2S1234567", "  ", 150.0),
            "D2S12345AUTOSOME 2 0  1     1.500\n"
            "       10.123457\n"
            "       20.876543\n");
  // Style 10 is the X-linked form of style 7. No position is given, and the missing value prints
  // as 0.000.
  Allele_data x = record({10065}, {1.0});
  EXPECT_EQ(wr(x, 10, "DXS1"),
            "DXS1    X-LINKED 1 0  1     0.000\n"
            "       A1.000000\n");
  Allele_data f = record({1, 12}, {0.5, 0.5});
  EXPECT_EQ(wr(f, 16),
            " M1                   AUTOSOME 2\n"
            "   1 0.500000\n"
            "  12 0.500000\n");
  // The first 33 characters are the header line with its newline, the part where style 19 differs
  // from style 16 in this check.
  EXPECT_EQ(wr(f, 19).substr(0, 33), " M1                   X-LINKED 2\n");
}

TEST(Wrfreq, SageLocusLines) {
  // Codes are padded with zeros to four digits. The second block lists each unordered genotype
  // once, so two alleles make three lines.
  Allele_data buf = record({1, 12}, {0.25, 0.75});
  EXPECT_EQ(wr(buf, 5),
            "M1                  \n"
            " 0001 = 0.2500\n"
            " 0012 = 0.7500\n"
            " ;\n"
            " 0001/0001 = {0001/0001}\n"
            " 0001/0012 = {0001/0012}\n"
            " 0012/0012 = {0012/0012}\n"
            " ;\n");
}

TEST(Wrfreq, PapPopulationLines) {
  // Six alleles are the smallest number that shows the wrap, as a line holds five frequencies. The
  // exponent is written with D.
  Allele_data buf = record({1, 2, 3, 4, 5, 6}, {0.1, 0.2, 0.3, 0.1, 0.2, 0.1});
  EXPECT_EQ(wr(buf, 9),
            "   2 F F # M1                  \n"
            "  6  0.1000000D+00  0.2000000D+00  0.3000000D+00  0.1000000D+00  0.2000000D+00\n"
            "  0.1000000D+00\n");
  Allele_data none;
  EXPECT_EQ(wr(none, 9), "   0 F F # M1                  \n");
}

// The thousands of a position can carry the chromosome: 7012.5 is chromosome 7 at 12.5, printed as
// 0.125 after division by 100. A chromosome given outright leaves the position whole, 70.125.
// Otherwise the notes are searched, where "chr" counts only at the start of a word, then the
// marker name, and 1 is the last resort. The X-linked style writes 23 even when the notes say
// chr3.
TEST(Wrfreq, RelpairChromosomeAndPosition) {
  struct Case {
    const char* what;
    std::int32_t style;
    const char* name;
    const char* chr;
    double pos;
    const char* notes;
    const char* first;
  };
  const Case cases[] = {
      {"position carries the chromosome", 12, "M1", "  ", 7012.5, "",
       "M1       AUTOSOME   2   7    0.125"},
      {"chromosome from the notes", 12, "M1", "  ", 150.0, "chr3:150",
       "M1       AUTOSOME   2  3     1.500"},
      {"given chromosome", 12, "M1", "12", 7012.5, "", "M1       AUTOSOME   2  12   70.125"},
      {"after an opening parenthesis", 12, "M1", "  ", 150.0, "near (chr12:1234)",
       "M1       AUTOSOME   2  12    1.500"},
      {"Chromosome: X", 12, "M1", "  ", 150.0, "Chromosome: X", "M1       AUTOSOME   2  X     1.500"},
      {"not a word start, then the name", 12, "D21S11", "  ", 150.0, "achr5",
       "D21S11   AUTOSOME   2  21    1.500"},
      {"nothing found", 12, "rs5", "  ", basics::missing_real, "", "rs5      AUTOSOME   2  1     0.000"},
      {"long name", 12, "rs123456789", "  ", 150.0, "", "rs123456789 AUTOSOME   2  1     1.500"},
      {"X-linked", 13, "M1", "  ", 150.0, "chr3", "M1       X-LINKED   2  23    1.500"},
  };
  for (const Case& c : cases) {
    Allele_data buf = record({1, 2}, {0.5, 0.5});
    const std::string out = wr(buf, c.style, c.name, c.chr, c.pos, c.notes);
    EXPECT_EQ(out, std::string(c.first) + "\n       1 0.500000\n       2 0.500000\n") << c.what;
  }
}

TEST(Wrfreq, EclipseLine) {
  // The chromosome argument "5 " has no effect in this style: the number comes from the position,
  // then the notes, and is 1 if neither gives one. Unlike the style above, the position is printed
  // undivided, with its thousands kept.
  Allele_data buf = record({1, 2}, {0.5, 0.5});
  EXPECT_EQ(wr(buf, 14, "M1", "5 ", 7012.5), "  7 7012.500   2     1 0.5000     2 0.5000\n");
  EXPECT_EQ(wr(buf, 14, "M1", "5 ", 150.0, "chr3:150"),
            " 3   150.000   2     1 0.5000     2 0.5000\n");
  EXPECT_EQ(wr(buf, 14, "M1", "5 ", 150.0), " 1   150.000   2     1 0.5000     2 0.5000\n");
  // A blank-separated line: an unplaced marker and a position too wide for
  // the fields (chromosome 123 at 123456.7) are written in full.
  EXPECT_EQ(wr(buf, 14, "M1", "5 ", basics::missing_real), " 1  -9999.000   2     1 0.5000     2 0.5000\n");
  EXPECT_EQ(wr(buf, 14, "M1", "5 ", 123456.7), " 123 123456.700   2     1 0.5000     2 0.5000\n");
}

TEST(Wrfreq, BeagleLine) {
  Allele_data buf = record({10065, 10071}, {0.5, 0.5});
  // The position is multiplied by a million and printed as a whole number, so 1.5 becomes 1500000;
  // a missing position prints as 0.
  EXPECT_EQ(wr(buf, 20, "rs7", "  ", 1.5), "rs7                  1500000    A    G\n");
  EXPECT_EQ(wr(buf, 20, "rs7"), "rs7                  0    A    G\n");
}

// ---------------------------------------------------------------- spectrum

TEST(Spectrum, CountsNucleotidePairsAndMonomorphicMarkers) {
  namespace ld = locus_data;
  // The locus table is global and may still hold loci from another test, so it is emptied and set
  // up afresh before use.
  ld::cleanup_loci();
  ld::setup_loci(100);
  ld::nloci = 0;
  ld::setup_auto();
  // Allele-store markers m1 (a/c), m2 (A only), m3 (1/2), m4 (dropped A/C),
  // a trait, and packed SNPs [G/A] and [A/G].
  Ped_data ped;
  const std::int32_t saved = ped_class::snpstorage;
  ped_class::snpstorage = 2;
  int status = 1;
  ped_class::setup_peds(1, 2, {0, 1, 8, 1}, {0, 1, 8, 1}, ped, status, 0);
  ped_class::snpstorage = saved;
  ASSERT_EQ(status, 0);
  ped.num[1] = 2;
  ped.nfound[1] = 2;
  ped.actset[1] = 1;
  ped.sex[1] = male;
  ped.sex[2] = female;
  // Indexed by marker, then by member. Marker m1 uses lower-case letters (97 is a, 99 is c) and
  // must be counted under AC like upper-case ones.
  const Genotype g[4][2] = {{{10097, 10099}, {10099, 10099}},
                            {{10065, 10065}, {10065, 10065}},
                            {{1, 2}, {2, 2}},
                            {{10065, 10067}, {10065, 10065}}};
  // m starts at 0 here, so the columns are 2m+1 and 2m+2, matching the positions 1, 3, 5 and 7 in
  // the locus list below.
  for (std::int32_t m = 0; m < 4; ++m)
    for (std::int32_t i = 1; i <= 2; ++i)
      EXPECT_EQ(ped_class::set_geno(i, 2 * m + 1, 2 * m + 2, ped, g[m][i - 1].first, g[m][i - 1].second), 0);
  struct L {
    std::int32_t type, pos;
    const char* notes;
  };
  // Type 17 is the dropped marker: were it counted, AC would show 2. Type 9 is the trait, whose
  // position 1 must not be mistaken for marker m1.
  const L loci[] = {{1, 1, ""},       {1, 3, ""},       {1, 5, ""},
                    {17, 7, ""},      {9, 1, ""},       {33, -1, "[G/A]"},
                    {33, -2, "[A/G]"}};
  for (const L& l : loci) {
    // Incremented before the writes because the locus arrays are filled from index 1.
    ++ld::nloci;
    ld::loctyp[static_cast<std::size_t>(ld::nloci)] = l.type;
    ld::locpos[static_cast<std::size_t>(ld::nloci)] = l.pos;
    ld::locnotes[static_cast<std::size_t>(ld::nloci)] = text::pad(l.notes, 40);
  }
  // Single letters and pairs have separate totals: A is 1 of 1 marker with a single allele, while
  // AC and AG are each 1 of 2 pairs. The numeric marker m3 has no letters and appears in neither.
  EXPECT_EQ(capture([&] { frequency_listings::show_spectrum(ped); }),
            "\n"
            "SNP allelic spectrum:\n"
            "\n"
            "Alleles   Count\n"
            "------- -------\n"
            "    A         1 (100.0%)\n"
            "    C         0 (0%)    \n"
            "    G         0 (0%)    \n"
            "    T         0 (0%)    \n"
            "   AC         1 (50.0%) \n"
            "   AG         1 (50.0%) \n"
            "   AT         0 (0%)    \n"
            "   CG         0 (0%)    \n"
            "   CT         0 (0%)    \n"
            "   GT         0 (0%)    \n");
  ped_class::cleanup_peds(ped);
}

TEST(Spectrum, NoSuitableLoci) {
  namespace ld = locus_data;
  ld::cleanup_loci();
  ld::setup_loci(100);
  ld::nloci = 0;
  ld::setup_auto();
  // The dataset is passed without going through setup_peds; with no loci in the table the message
  // has to appear without any genotype being needed.
  Ped_data ped;
  EXPECT_EQ(capture([&] { frequency_listings::show_spectrum(ped); }),
            "\nSNP allelic spectrum:\n\nNo suitable loci!\n");
}
