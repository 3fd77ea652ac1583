// Simulation in the loaded pedigrees: markers dropped unlinked or along a
// linked marker's inheritance pattern, polygenic and locus-driven traits,
// and QTL genotypes conditional on affection.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <cmath>
#include <set>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/status.hpp"
#include "foundations/timelib.hpp"
#include "dataset/locus_types.hpp"
#include "pedigree/kinship.hpp"
#include "sampling/simulate.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::Member;
using pedfix::X;
using pedbuilder::Genotype;

// Sets the whole state of the shared random generator. That state is global and each draw moves it
// on, so a test that wants repeatable results seeds just before it simulates.
void seed(int x, int y, int z) {
  rndseed::ix = x;
  rndseed::iy = y;
  rndseed::iz = z;
}

// The returned function holds w by reference, so the pedigree data must outlive it. The tests
// build it inside the call that also receives w.
const simulate::kinship_fn kin_of(const ped_class::Ped_data& w) {
  return [&w](std::int32_t k, std::span<double> a) { kinship::kinship(k, w, a); };
}

// A genotype fills two adjacent columns and q names the first, so marker 2 is read with q = 3 from
// columns 3 and 4. Filled-in alleles can come back negative, which callers must allow for.
Genotype geno(const ped_class::Ped_data& w, std::int32_t i, std::int32_t q) {
  Genotype g;
  ped_class::get_geno(i, q, q + 1, w, g.first, g.second);
  return g;
}

// Every non-founder's genotype at column q (observed or filled in) takes
// one allele of each parent's.
void mendelian_at(const ped_class::Ped_data& w, std::int32_t q) {
  // Members are numbered from 1 through all pedigrees. Only the father is tested for X before both
  // parents are read, so a member must have both parents or neither.
  for (std::int32_t i = 1; i <= w.nobs; ++i) {
    if (w.fa[basics::ix(i)] == X) continue;
    const Genotype c = geno(w, i, q), f = geno(w, w.fa[basics::ix(i)], q), m = geno(w, w.mo[basics::ix(i)], q);
    // The missing code has to be ruled out before the absolute values are taken, or it would be
    // compared as if it were an allele. A failed ASSERT leaves this helper only; the calling test
    // runs on.
    ASSERT_NE(c.first, X) << i;
    EXPECT_TRUE(samplerfix::mendelian({std::abs(c.first), std::abs(c.second)}, {std::abs(f.first), std::abs(f.second)},
                                      {std::abs(m.first), std::abs(m.second)}))
        << "member " << i;
  }
}

// n nuclear families: two founders and `kids` children; marker 1 (columns
// 1-2) fully informative in the founders (1/2 x 3/4), the children given
// by the pattern of their inheritance; marker 2 empty.
std::vector<Family> nuclear(int n, int kids, bool typed_linked = true) {
  // Children draw from four patterns at offset f + k, so family 0 starts with 1/3, 2/4 and family
  // 1 with 2/4, 1/4. The first allele is the father's and the second the mother's, and with four
  // children each pattern occurs once per family. Parents are given by position within the family,
  // 1 and 2, with 0 for a founder.
  std::vector<Family> fams;
  const std::vector<Genotype> kid_g = {{1, 3}, {2, 4}, {1, 4}, {2, 3}};
  for (int f = 0; f < n; ++f) {
    std::vector<Member> m;
    m.push_back(Member(0, 0, male, {typed_linked ? Genotype{1, 2} : Genotype{X, X}, {X, X}}, {0.0}));
    m.push_back(Member(0, 0, female, {{3, 4}, {X, X}}, {0.0}));
    for (int k = 0; k < kids; ++k) m.push_back(Member(1, 2, k % 2 ? female : male, {kid_g[(f + k) % 4], {X, X}}, {0.0}));
    fams.emplace_back(2, m);
  }
  return fams;
}

// Frequencies are judged on founders alone, since a child's alleles are copies of its parents' and
// add no independent draws. Children are checked for Mendelian inheritance instead.
TEST(Simulate, UnlinkedMarkerIsMendelianAndFollowsItsFrequencies) {
  auto w = pedfix::build(nuclear(400, 3), 2, 1);
  const auto freqs = allelefix::record({0.2, 0.3, 0.5});
  seed(11, 12, 13);
  // Starts at -1 so that the 0 expected below can only have been written by wrsim.
  std::int32_t left = -1;
  ASSERT_EQ(simulate::wrsim(1, 3, X, freqs, freqs, w, left), status::ok);
  EXPECT_EQ(left, 0);
  std::vector<double> count(4, 0.0);
  double founders = 0;
  for (std::int32_t i = 1; i <= w.nobs; ++i) {
    const Genotype g = geno(w, i, 3);
    // The smaller allele is stored first, so g.first <= g.second holds for founders and children
    // alike.
    ASSERT_TRUE(g.first >= 1 && g.first <= g.second && g.second <= 3) << i;
    ASSERT_TRUE(ped_class::observed(i, 3, w)) << "stored as observed";
    if (w.fa[basics::ix(i)] != X) {
      const Genotype f = geno(w, w.fa[basics::ix(i)], 3), m = geno(w, w.mo[basics::ix(i)], 3);
      EXPECT_TRUE(samplerfix::mendelian({g.first, g.second}, {f.first, f.second}, {m.first, m.second})) << i;
      continue;
    }
    ++count[basics::ix(g.first)];
    ++count[basics::ix(g.second)];
    // Counts alleles, not people: 800 founders give 1600.
    founders += 2;
  }
  for (int a = 1; a <= 3; ++a) {
    const double p = freqs.freqs[basics::ix(a)];
    // The band is four standard errors of a proportion. For p = 0.2 and 1600 alleles, sqrt(0.16 /
    // 1600) is 0.01, so 0.16 to 0.24 passes.
    EXPECT_NEAR(count[basics::ix(a)] / founders, p, 4.0 * std::sqrt(p * (1 - p) / founders)) << a;
  }
}

// The data are rebuilt and the generator reseeded in each round, because a drop both fills columns
// 3-4 and moves the generator on. Without either step the second run would not start from the same
// state.
TEST(Simulate, OneSeedReproducesTheDrop) {
  const auto freqs = allelefix::record({0.5, 0.5});
  std::vector<std::vector<Genotype>> runs;
  for (int r = 0; r < 2; ++r) {
    auto w = pedfix::build(nuclear(20, 2), 2, 1);
    seed(3, 4, 5);
    std::int32_t left = 0;
    ASSERT_EQ(simulate::wrsim(3, 3, 1, freqs, allelefix::record({0.25, 0.25, 0.25, 0.25}), w, left), status::ok);
    std::vector<Genotype> g;
    for (std::int32_t i = 1; i <= w.nobs; ++i) g.push_back(geno(w, i, 3));
    runs.push_back(g);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// Mode 3: every founder allele distinct (2f of them), children follow the
// linked marker: same inheritance, same genotype; different, different.
TEST(Simulate, PerfectlyInformativeMarkerFollowsTheLinkedOne) {
  auto w = pedfix::build(nuclear(30, 4), 2, 1);
  const auto linked = allelefix::record({0.25, 0.25, 0.25, 0.25});
  seed(7, 8, 9);
  std::int32_t left = -1;
  // The two frequencies passed here do not limit the marker: in mode 3 the number of alleles comes
  // from the founders, four for a couple.
  ASSERT_EQ(simulate::wrsim(3, 3, 1, allelefix::record({0.5, 0.5}), linked, w, left), status::ok);
  EXPECT_EQ(left, 0);
  mendelian_at(w, 3);
  for (std::int32_t p = 1; p <= w.nped; ++p) {
    std::set<std::int32_t> alleles;
    // num[p - 1] is the number of the last member before pedigree p, so base + 1 and base + 2 are
    // the parents and base + 3 to base + 6 the children.
    const std::int32_t base = w.num[basics::ix(p - 1)];
    for (std::int32_t k = 1; k <= 2; ++k) {
      const Genotype g = geno(w, base + k, 3);
      alleles.insert(g.first);
      alleles.insert(g.second);
    }
    EXPECT_EQ(alleles.size(), 4u) << "2f distinct alleles in pedigree " << p;
    // Both sides are equalities, so the check works in both directions. The four children of a
    // family carry four different patterns at marker 1, so any two of them must differ at marker 2
    // as well, while a == b holds trivially.
    for (std::int32_t a = 3; a <= 6; ++a)
      for (std::int32_t b = 3; b <= 6; ++b)
        EXPECT_EQ(geno(w, base + a, 1) == geno(w, base + b, 1), geno(w, base + a, 3) == geno(w, base + b, 3))
            << p << " " << a << " " << b;
  }
}

// Mode 2: alleles from the frequencies on the linked labels; members not
// observed at the linked marker get filled-in genotypes.
TEST(Simulate, LinkedMarkerKeepsTheMissingnessAsFilledIn) {
  auto fams = nuclear(200, 3);
  // Negative alleles mark a genotype as filled in: it still tells the inheritance but does not
  // count as observed. Index 2 is the third member, hence the k != 3 below.
  for (auto& f : fams) f.m[2].g[0] = {-f.m[2].g[0].first, -f.m[2].g[0].second};  // first child filled in
  auto w = pedfix::build(fams, 2, 1);
  const auto freqs = allelefix::record({0.7, 0.3});
  seed(21, 22, 23);
  std::int32_t left = -1;
  ASSERT_EQ(simulate::wrsim(2, 3, 1, freqs, allelefix::record({0.25, 0.25, 0.25, 0.25}), w, left), status::ok);
  EXPECT_EQ(left, 0);
  double ones = 0, founders = 0;
  for (std::int32_t p = 1; p <= w.nped; ++p) {
    const std::int32_t base = w.num[basics::ix(p - 1)];
    for (std::int32_t k = 1; k <= 5; ++k) {
      // Observed and missing are not opposites. The third member must be neither: it has a
      // genotype at marker 2, but one marked as filled in, like its genotype at marker 1.
      EXPECT_EQ(ped_class::observed(base + k, 3, w), k != 3) << p << " " << k;
      EXPECT_FALSE(ped_class::missing(base + k, 3, w));
    }
    for (std::int32_t k = 1; k <= 2; ++k) {
      const Genotype g = geno(w, base + k, 3);
      ones += (g.first == 1) + (g.second == 1);
      founders += 2;
    }
  }
  // 0.21 is 0.7 * 0.3. With 800 founder alleles the band is 4 * sqrt(0.21 / 800), about 0.065 on
  // either side of 0.7.
  EXPECT_NEAR(ones / founders, 0.7, 4.0 * std::sqrt(0.21 / founders));
}

// Leaving a pedigree out is no failure of the call: the status stays ok, and the caller learns of
// it through left and the printed note.
TEST(Simulate, InconsistentLinkedPedigreeIsLeftOut) {
  auto fams = nuclear(3, 2);
  fams[1].m[2].g[0] = {5, 5};  // no allele 5 in the parents
  auto w = pedfix::build(fams, 2, 1);
  // Five frequencies give allele 5 a place among the linked marker's alleles, so what is wrong
  // with the 5/5 child is its inheritance from 1/2 x 3/4 parents.
  const auto linked = allelefix::record({0.2, 0.2, 0.2, 0.2, 0.2});
  seed(1, 2, 3);
  std::int32_t left = 0;
  std::string out = kvtest::capture([&] {
    EXPECT_EQ(simulate::wrsim(3, 3, 1, allelefix::record({0.5, 0.5}), linked, w, left), status::ok);
  });
  EXPECT_EQ(left, 1);
  EXPECT_NE(out.find("NOTE:  Pedigree F2 left out"), std::string::npos) << out;
  // Comparing the two truth values tests both sides at once: no member of F2 got a genotype, and
  // no member of the other pedigrees was passed over.
  for (std::int32_t i = 1; i <= w.nobs; ++i) EXPECT_EQ(ped_class::missing(i, 3, w), w.pedno[basics::ix(i)] == 2) << i;
}

// Mode 2 asks for a linked marker but X names none. There is then no missingness to copy, so every
// member must come out observed, unlike in the linked drop.
TEST(Simulate, NoLinkedMarkerMeansUnlinked) {
  auto w = pedfix::build(nuclear(5, 2), 2, 1);
  std::int32_t left = 0;
  seed(1, 2, 3);
  ASSERT_EQ(simulate::wrsim(2, 3, X, allelefix::record({0.5, 0.5}), allelefix::record({0.5, 0.5}), w, left),
            status::ok);
  for (std::int32_t i = 1; i <= w.nobs; ++i) EXPECT_TRUE(ped_class::observed(i, 3, w)) << i;
  mendelian_at(w, 3);
}

// A packed SNP store holds alleles 1 and 2 only: three alleles, or a
// perfectly informative marker (4 founder alleles), are refused before a
// genotype is written.
TEST(Simulate, PackedStoreRefusesMoreThanTwoAlleles) {
  std::vector<pedbuilder::Pedigree> peds = {
      {"F1", {{"1", "", "", 1, {{1, 2}}}, {"2", "", "", 2, {{3, 4}}}, {"3", "1", "2", 1, {{1, 3}}}}}};
  pedbuilder::Layout layout;
  layout.snpbytes = 1;
  layout.marker_cols = {1};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout);
  ASSERT_EQ(w.hassnps, 2);
  const auto linked = allelefix::record({0.25, 0.25, 0.25, 0.25});
  struct Case { std::int32_t mode; int nall; int expect; };
  // The cases share one w, so their order matters: the refused ones come first and must each leave
  // column -1 missing, and the accepted one, which fills it, comes last. Mode 3 is refused even
  // with two frequencies, because the two founders alone need four distinct alleles.
  for (const Case c : {Case{1, 3, status::unstorable}, Case{3, 2, status::unstorable}, Case{2, 3, status::unstorable},
                       Case{1, 2, status::ok}}) {
    std::vector<double> f(static_cast<std::size_t>(c.nall), 1.0 / c.nall);
    std::int32_t left = 0;
    std::string out = kvtest::capture([&] {
      EXPECT_EQ(simulate::wrsim(c.mode, -1, 1, allelefix::record(f), linked, w, left), c.expect) << c.mode;
    });
    for (std::int32_t i = 1; i <= w.nobs; ++i)
      EXPECT_EQ(ped_class::missing(i, -1, w), c.expect != status::ok) << c.mode << " " << i;
    if (c.expect != status::ok) {
      // rfind with start position 0 can match only at the beginning, so this requires the output
      // to open with the error.
      EXPECT_EQ(out.rfind("ERROR: ", 0), 0u) << out;
    }
  }
}

TEST(Simulate, InterruptStopsThePedigreeLoop) {
  auto w = pedfix::build(nuclear(5, 2), 2, 1);
  std::int32_t left = 0;
  // The flag is global and is cleared straight after the call, before any check, so that later
  // tests are not interrupted too. As it is up before the loop begins, not even the first pedigree
  // may be written.
  interrupt::irupt = 1;
  const int st = simulate::wrsim(1, 3, X, allelefix::record({0.5, 0.5}), allelefix::record({0.5, 0.5}), w, left);
  interrupt::irupt = 0;
  EXPECT_EQ(st, status::interrupted);
  for (std::int32_t i = 1; i <= w.nobs; ++i) EXPECT_TRUE(ped_class::missing(i, 3, w));
}

// Trait values of column 1 of the dataset, by member.
double value(const ped_class::Ped_data& w, std::int32_t i) { return ped_class::plocus_el(w, i, 1); }

// Pearson correlation from running sums. For (1,2), (2,4), (3,6) the numerator is 28 - 6 * 12 / 3
// = 4 and the root is sqrt(2 * 8) = 4, giving 1. Both variables must vary: a constant one, or an
// empty list, divides 0 by 0 and gives NaN.
double correlation(const std::vector<std::pair<double, double>>& xy) {
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  const double n = static_cast<double>(xy.size());
  for (auto [x, y] : xy) {
    sx += x; sy += y; sxx += x * x; syy += y * y; sxy += x * y;
  }
  return (sxy - sx * sy / n) / std::sqrt((sxx - sx * sx / n) * (syy - sy * sy / n));
}

// Polygenic trait: unit variance, sib and parent-offspring correlations h2/2.
TEST(Simulate, PolygenicTraitHasSibCorrelationHalfTheHeritability) {
  for (const double h2 : {0.0, 0.4, 0.8}) {
    auto w = pedfix::build(nuclear(3000, 2), 2, 1);
    seed(31, 32, 33);
    std::int32_t left = 0;
    ASSERT_EQ(simulate::wrsimq(1, 1, locus_types::quantitative, basics::missing_real, h2, X,
                               allelefix::record({0.5, 0.5}), allelefix::record({0.5, 0.5}), w, kin_of(w), left),
              status::ok);
    // Each family adds one pair to each list, so the pairs within a list are independent and 1 /
    // sqrt(3000) is a fair standard error. The band of four comes to about 0.073.
    std::vector<std::pair<double, double>> sibs, po, spouses;
    double ss = 0;
    for (std::int32_t p = 1; p <= w.nped; ++p) {
      const std::int32_t b = w.num[basics::ix(p - 1)];
      sibs.push_back({value(w, b + 3), value(w, b + 4)});
      po.push_back({value(w, b + 1), value(w, b + 3)});
      spouses.push_back({value(w, b + 1), value(w, b + 2)});
      // Squares are summed without subtracting a mean, so the check below fails on a shifted mean
      // as well as on a wrong variance.
      for (int k = 1; k <= 4; ++k) ss += value(w, b + k) * value(w, b + k);
    }
    const double tol = 4.0 / std::sqrt(3000.0);
    EXPECT_NEAR(correlation(sibs), h2 / 2, tol) << h2;
    EXPECT_NEAR(correlation(po), h2 / 2, tol) << h2;
    EXPECT_NEAR(correlation(spouses), 0.0, tol) << h2;
    EXPECT_NEAR(ss / (4 * 3000.0), 1.0, 0.05) << "unit variance at h2 " << h2;
  }
}

// Affection: cut at the quantile of the prevalence, or at 0 without one.
TEST(Simulate, AffectionTraitFollowsThePrevalence) {
  // A missing prevalence moves the cut to 0, the middle of a symmetric trait, so half the members
  // are expected to be affected.
  for (const double k : {0.1, basics::missing_real}) {
    auto w = pedfix::build(nuclear(2000, 2), 2, 1);
    seed(41, 42, 43);
    std::int32_t left = 0;
    ASSERT_EQ(simulate::wrsimq(1, 1, locus_types::affection, k, 0.5, X, allelefix::record({0.5, 0.5}),
                               allelefix::record({0.5, 0.5}), w, kin_of(w), left),
              status::ok);
    double aff = 0;
    for (std::int32_t i = 1; i <= w.nobs; ++i) {
      // Affection is coded 1 for unaffected and 2 for affected; the sum below counts the 2s.
      ASSERT_TRUE(value(w, i) == 1.0 || value(w, i) == 2.0) << i;
      aff += value(w, i) == 2.0;
    }
    const double want = k == basics::missing_real ? 0.5 : k;
    // The final factor 2 allows for relatives being correlated at h2 = 0.5, which makes 8000
    // members tell less than 8000 independent draws. For k = 0.1 the band is about 0.027.
    EXPECT_NEAR(aff / w.nobs, want, 4.0 * std::sqrt(want * (1 - want) / w.nobs) * 2) << k;
  }
}

// Mode 2: the trait is a locus score on the linked labels: with h2 = 1 and
// a perfectly informative linked marker, children of the same inheritance
// get the same value, in {-sqrt 2, 0, sqrt 2}.
TEST(Simulate, LinkedTraitFollowsTheLinkedLabels) {
  auto w = pedfix::build(nuclear(50, 4), 2, 1);
  seed(51, 52, 53);
  std::int32_t left = 0;
  ASSERT_EQ(simulate::wrsimq(2, 1, locus_types::quantitative, basics::missing_real, 1.0, 1,
                             allelefix::record({0.5, 0.5}), allelefix::record({0.25, 0.25, 0.25, 0.25}), w,
                             kin_of(w), left),
            status::ok);
  // With both allele frequencies 0.5, the count of one allele has mean 1 and variance 0.5, so
  // counts 0, 1 and 2 standardise to -sqrt 2, 0 and sqrt 2. At h2 = 1 no residual is added, which
  // is why the tolerance only needs to cover rounding.
  const double r2 = std::sqrt(2.0);
  for (std::int32_t p = 1; p <= w.nped; ++p) {
    const std::int32_t b = w.num[basics::ix(p - 1)];
    for (std::int32_t a = 1; a <= 6; ++a) {
      const double v = value(w, b + a);
      EXPECT_TRUE(std::abs(v + r2) < 1e-12 || std::abs(v) < 1e-12 || std::abs(v - r2) < 1e-12) << v;
      for (std::int32_t c = 3; c <= 6; ++c)
        if (a >= 3 && geno(w, b + a, 1) == geno(w, b + c, 1)) {
          EXPECT_DOUBLE_EQ(v, value(w, b + c));
        }
    }
  }
}

// wrsimqtl: with equal penetrances the genotypes follow pA in every row; an
// affected row is richer in A when A raises the risk.
TEST(Simulate, QtlGenotypesFollowPaWithEqualPenetrances) {
  std::vector<Family> fams;
  // The remainders of f mix the statuses so that every row of the counts is well filled: 827
  // affected, 1173 unaffected and 1200 unknown among 3200 members. Each daughter is unknown, and
  // so is the mother in even families.
  for (int f = 0; f < 800; ++f) {
    std::vector<Member> m;
    const double a1 = f % 3 == 0 ? 2.0 : 1.0;
    m.push_back(Member(0, 0, male, {{X, X}, {X, X}}, {a1}));
    m.push_back(Member(0, 0, female, {{X, X}, {X, X}}, {f % 2 ? 2.0 : X}));
    m.push_back(Member(1, 2, male, {{X, X}, {X, X}}, {f % 5 ? 1.0 : 2.0}));
    m.push_back(Member(1, 2, female, {{X, X}, {X, X}}, {X}));
    fams.emplace_back(2, m);
  }
  struct Case { std::array<double, 3> pen; bool richer; };
  for (const Case c : {Case{{0.3, 0.3, 0.3}, false}, Case{{0.8, 0.8, 0.05}, true}}) {
    // Rebuilt for each case, since the previous call has filled columns 3-4.
    auto w = pedfix::build(fams, 2, 1);
    seed(61, 62, 63);
    simulate::Qtl_model model;
    model.pA = 0.3;
    model.pen = c.pen;
    simulate::Qtl_counts counts;
    std::string out = kvtest::capture([&] {
      EXPECT_EQ(simulate::wrsimqtl(1, 3, model, w, kin_of(w), 0, counts), status::ok);
    });
    EXPECT_EQ(counts.left_out, 0);
    // Row 0 holds members of unknown status, row 1 the unaffected and row 2 the affected. Within a
    // row the columns go from two copies of A down to none, hence 2 * n[0] + n[1] copies.
    for (std::size_t r = 0; r < 3; ++r) {
      const auto& n = counts.n[r];
      const double total = static_cast<double>(n[0] + n[1] + n[2]);
      ASSERT_GT(total, 100) << r;
      const double fa = (2.0 * n[0] + n[1]) / (2 * total);
      if (!c.richer) {
        // The variance is divided by members rather than by their 2 * total alleles and the band
        // widened by 1.5, which leaves room for relatives sharing alleles. For 827 affected it is
        // about 0.096.
        EXPECT_NEAR(fa, 0.3, 4.0 * std::sqrt(0.21 / total) * 1.5) << "row " << r << "\n" << out;
      }
    }
    if (c.richer) {
      const auto& a = counts.n[2];
      const double fa = (2.0 * a[0] + a[1]) / (2.0 * static_cast<double>(a[0] + a[1] + a[2]));
      // For an affected person taken alone, the genotype weights are 0.09 * 0.8, 0.42 * 0.8 and
      // 0.49 * 0.05, which put the frequency of A near 0.55. The bound of 0.4 lies well between
      // that and the 0.3 of the population.
      EXPECT_GT(fa, 0.4) << out;
    }
    for (std::int32_t i = 1; i <= w.nobs; ++i) {
      const Genotype g = geno(w, i, 3);
      EXPECT_TRUE(ped_class::observed(i, 3, w));
      EXPECT_TRUE(g.first >= 1 && g.first <= g.second && g.second <= 2) << i;
    }
    mendelian_at(w, 3);
  }
}

TEST(Simulate, QtlReportLinesAndUnmatchedPatterns) {
  // F1 has no affection value; F2 a value of 3; F3 an affected member that
  // penetrances of 0 can never produce.
  std::vector<Family> fams = {
      Family(2, {Member(0, 0, male, {{X, X}, {X, X}}, {X}), Member(0, 0, female, {{X, X}, {X, X}}, {X}),
                 Member(1, 2, male, {{X, X}, {X, X}}, {X})}),
      Family(1, {Member(0, 0, male, {{X, X}, {X, X}}, {3.0})}),
      Family(1, {Member(0, 0, male, {{X, X}, {X, X}}, {2.0})})};
  auto w = pedfix::build(fams, 2, 1);
  seed(1, 2, 3);
  simulate::Qtl_model model;
  model.pA = 0.5;
  model.pen = {0.0, 0.0, 0.0};
  simulate::Qtl_counts counts;
  const std::string out = kvtest::capture([&] {
    EXPECT_EQ(simulate::wrsimqtl(1, 3, model, w, kin_of(w), 2, counts), status::ok);
  });
  // F2 is dropped for its status 3, which is neither 1 nor 2, and F3 because no draw can match it.
  EXPECT_EQ(counts.left_out, 2);
  // All the rejections come from F3, which is retried up to the limit. F1 has no status to match,
  // so its first draw stands, and F2 is never sampled.
  EXPECT_EQ(counts.rejections, simulate::max_restarts);
  EXPECT_EQ(counts.n[0][0] + counts.n[0][1] + counts.n[0][2], 3);
  const auto l = kvtest::lines_of(out);
  auto has = [&](const std::string& s) { return out.find(s) != std::string::npos; };
  EXPECT_TRUE(has("Trait prevalence       = 0.0000\n")) << out;
  EXPECT_TRUE(has("QTL penetrances        = 0.0000 0.0000 0.0000\n")) << out;
  EXPECT_TRUE(has("Pedigree     Size  Npheno  Samples\n------------ ------ ------ ----------\n")) << out;
  EXPECT_TRUE(has("F1                3      0  0\n")) << out;
  EXPECT_TRUE(has("NOTE:  Pedigree F2 left out")) << out;
  EXPECT_TRUE(has("NOTE:  Pedigree F3 left out")) << out;
  EXPECT_TRUE(has("Unknown          " )) << out;
  EXPECT_TRUE(has("Affected         0      0      0        0 0.0000\n")) << out;
  EXPECT_TRUE(has("Total rejection samples= 1000000\n")) << out;
  // Members 4 and 5 are the only members of F2 and F3, after the three of F1.
  for (std::int32_t i = 4; i <= 5; ++i) EXPECT_TRUE(ped_class::missing(i, 3, w)) << "left out keeps " << i;
  for (std::int32_t i = 1; i <= 3; ++i) EXPECT_TRUE(ped_class::observed(i, 3, w)) << i;
}

}  // namespace
