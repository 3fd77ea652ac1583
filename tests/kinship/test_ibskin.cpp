// Marker-based relatedness of a pair: the marker set, the per-marker
// likelihoods given 0, 1 and 2 alleles shared IBD, and the EM estimate.
#include <gtest/gtest.h>

#include <string>

#include "common/kvtest.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/text.hpp"
#include "kinship/ibskin.hpp"
#include "foundations/basics.hpp"

namespace {

// Four unrelated founders in one pedigree, allele columns for `markers`
// markers, all genotypes missing.
void dataset(ped_class::Ped_data& work, int markers) {
  // Each marker takes two allele columns, hence 2 * markers: five markers need ten columns.
  const std::array<std::int32_t, 4> cols = {0, 0, 2 * markers, 1};
  int status = 0;
  ped_class::setup_peds(1, 4, cols, cols, work, status, 0);
  ASSERT_EQ(status, 0);
  work.num[1] = 4;
  work.nfound[1] = 4;
  work.actset[1] = 1;
  work.maxsiz = work.maxact = 4;
  for (int i = 1; i <= 4; ++i) {
    work.pedno[static_cast<std::size_t>(i)] = 1;
    text::assign(work.id[static_cast<std::size_t>(i)], "I" + std::to_string(i));
    // Every column starts as missing, so a marker that a test leaves unfilled counts as untyped
    // for all four people.
    for (int q = 1; q <= 2 * markers; ++q) ped_class::glocus_el(work, i, q) = basics::missing;
  }
}

// The locus table is shared by all tests, so it is cleared and rebuilt here. Markers are appended
// after whatever setup_auto puts in the table, so a marker's locus index differs from its number
// in `types`.
void loci(const std::vector<int>& types) {
  locus_data::cleanup_loci();
  locus_data::setup_loci(100);
  locus_data::nloci = 0;
  locus_data::setup_auto();
  for (std::size_t m = 0; m < types.size(); ++m) {
    const auto k = static_cast<std::size_t>(++locus_data::nloci);
    text::assign(locus_data::loc[k], "m" + std::to_string(m + 1));
    locus_data::loctyp[k] = types[m];
    // The first of the marker's two columns, matching what geno writes: the third marker (m = 2)
    // starts at column 5 and also uses column 6.
    locus_data::locpos[k] = static_cast<int>(2 * m + 1);
  }
}

void geno(ped_class::Ped_data& work, int i, int marker, int a, int b) {
  ped_class::glocus_el(work, i, 2 * marker - 1) = static_cast<std::int16_t>(a);
  ped_class::glocus_el(work, i, 2 * marker) = static_cast<std::int16_t>(b);
}

// One marker of five qualifies. The others fail for one reason each, so a filter that stops
// working shows up as a larger n.
TEST(Ibskin, MarkerSetTakesPolymorphicAutosomalMarkers) {
  ped_class::Ped_data work;
  dataset(work, 5);
  loci({1, 2, 1, 1 + 16, 1});
  for (int i = 1; i <= 4; ++i) {
    geno(work, i, 1, 1, 1 + i % 2);  // autosomal, two alleles
    geno(work, i, 2, 1, 2);          // X-linked
    geno(work, i, 3, 3, 3);          // one allele only
    geno(work, i, 4, 1, 2);          // dropped
  }
  // Marker 5 is typed by nobody.
  std::int32_t n = -1;
  alleles_class::Allele_array set;
  ibskin::load_allele_array(locus_data::nloci, locus_data::loctyp, locus_data::locpos, work, n, set);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(set.n, 1);
  // The set holds the index in the locus table, not the marker number: the first marker comes
  // right after the entries setup_auto made, at 17.
  EXPECT_EQ(set.loci[1], 17);
}

// Expected rows are the joint probabilities of the two genotypes given 0, 1 and 2 alleles IBD,
// with allele frequencies counted from the four people themselves.
TEST(Ibskin, LikelihoodRows) {
  ped_class::Ped_data work;
  dataset(work, 1);
  loci({1});
  // Allele 1: 5 copies of 8, allele 2: 3 of 8.
  geno(work, 1, 1, 1, 1);
  geno(work, 2, 1, 1, 1);
  geno(work, 3, 1, 1, 2);
  geno(work, 4, 1, 2, 2);
  const double p = 5.0 / 8, r = 3.0 / 8;
  std::int32_t n = 0, shared = 0;
  alleles_class::Allele_array set;
  ibskin::load_allele_array(locus_data::nloci, locus_data::loctyp, locus_data::locpos, work, n, set);
  ASSERT_EQ(n, 1);
  ibskin::Ibs_table t;
  struct Case {
    int i, j;
    std::array<double, 3> want;
  };
  // With p = 0.625 and r = 0.375, a/a with a/a gives about 0.153, 0.244 and 0.391. Sharing an
  // allele IBD is impossible for a/a with c/c, so its last two entries are 0; a/a with a/x cannot
  // share both, so only its last entry is 0.
  const Case cases[] = {
      {1, 2, {p * p * p * p, p * p * p, p * p}},              // a/a with a/a
      {1, 4, {p * p * r * r, 0, 0}},                          // a/a with c/c
      {1, 3, {2 * p * p * p * r, p * p * r, 0}},              // a/a with a/x
      {3, 1, {2 * p * p * p * r, p * p * r, 0}},              // either order
      {4, 3, {2 * r * r * r * p, r * r * p, 0}},
      {3, 3, {4 * p * p * r * r, p * r * (p + r), 2 * p * r}}  // a/b with a/b
  };
  for (const auto& c : cases) {
    // The same `shared` and `t` go through all six calls and the count stays 1, so ibskin_one sets
    // both afresh and does not add to them.
    ibskin::ibskin_one(c.i, c.j, locus_data::locpos, set, work, shared, t);
    EXPECT_EQ(shared, 1);
    for (int s = 0; s < 3; ++s) EXPECT_NEAR(t[1][static_cast<std::size_t>(s)], c.want[static_cast<std::size_t>(s)], 1e-12) << c.i << c.j << s;
  }
  // The row still holds the values of the last case, so the zero sum below also shows that an
  // untyped marker clears its row.
  geno(work, 2, 1, basics::missing, basics::missing);
  ibskin::ibskin_one(1, 2, locus_data::locpos, set, work, shared, t);
  EXPECT_EQ(shared, 0);
  EXPECT_EQ(t[1][0] + t[1][1] + t[1][2], 0.0);
  geno(work, 2, 1, -1, -1);  // filled in, not observed
  ibskin::ibskin_one(1, 2, locus_data::locpos, set, work, shared, t);
  EXPECT_EQ(shared, 0);
}

// A person compared with himself shares both alleles at every marker, so the estimate must move
// close to k2 = 1.
TEST(Ibskin, SelfComparisonAndTrace) {
  ped_class::Ped_data work;
  dataset(work, 6);
  loci({1, 1, 1, 1, 1, 1});
  for (int m = 1; m <= 6; ++m)
    for (int i = 1; i <= 4; ++i) geno(work, i, m, 1 + (i + m) % 3, 1 + (i * m) % 4);
  std::int32_t n = 0, shared = 0;
  alleles_class::Allele_array set;
  ibskin::load_allele_array(locus_data::nloci, locus_data::loctyp, locus_data::locpos, work, n, set);
  ibskin::Ibs_table t;
  ibskin::ibskin_one(2, 2, locus_data::locpos, set, work, shared, t);
  ASSERT_EQ(shared, 6);
  double k0, k1, k2;
  const std::string out = kvtest::capture([&] { ibskin::emibskin(n, shared, t, k0, k1, k2, 3); });
  EXPECT_GT(k2, 0.9);
  // This is the expected proportion of alleles shared IBD: 1 for oneself, and 0.5 for a pair with
  // k1 = 1.
  EXPECT_NEAR(0.5 * k1 + k2, 1.0, 0.05);
  EXPECT_NEAR(k0 + k1 + k2, 1.0, 1e-9);
  EXPECT_EQ(out.substr(0, 23), "! Iter k0 k1 k2 loglik\n");
  // The header line is 23 characters with its newline. The iteration number follows the
  // exclamation mark, right-aligned in five places.
  EXPECT_EQ(out.substr(23, 6), "!    1");
  EXPECT_EQ(kvtest::capture([&] { ibskin::emibskin(n, shared, t, k0, k1, k2, 2); }), "");
}

TEST(Ibskin, UnlistedAlleleGivesZeroRowButCounts) {
  ped_class::Ped_data work;
  dataset(work, 2);
  loci({1, 1});
  for (int i = 1; i <= 4; ++i) {
    geno(work, i, 1, 1, 2);
    geno(work, i, 2, 1, 1 + i % 2);
  }
  std::int32_t n = 0, shared = 0;
  alleles_class::Allele_array set;
  ibskin::load_allele_array(locus_data::nloci, locus_data::loctyp, locus_data::locpos, work, n, set);
  ASSERT_EQ(n, 2);
  // This must come after load_allele_array: had allele 7 been present then, it would have been
  // counted and given a frequency.
  geno(work, 1, 1, 7, 7);  // not in the frequency list
  ibskin::Ibs_table t;
  double k0, k1, k2;
  kvtest::capture([&] {
    ibskin::ibskin_one(1, 2, locus_data::locpos, set, work, shared, t);
    ibskin::emibskin(n, shared, t, k0, k1, k2, 0);
  });
  EXPECT_EQ(shared, 2);
  EXPECT_EQ(t[1][0] + t[1][1] + t[1][2], 0.0);
  // Marker 1 adds nothing to any of the three sums, yet the division is by both markers, so the
  // total is about 1/2 instead of 1. The bound 0.75 lies between the two.
  EXPECT_LT(k0 + k1 + k2, 0.75);  // the zero row still divides
}

}  // namespace
