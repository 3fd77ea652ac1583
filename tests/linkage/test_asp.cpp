// Affected sibling-pair sharing: the expected IBS shares, the pairs
// counted, the P kept when there is no pair, and calibration on null data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/null_table.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/allele_frequencies.hpp"
#include "linkage/asp.hpp"

namespace {

using pedbuilder::Member;

alleles_class::Allele_data with_freqs(const std::vector<double>& f) {
  alleles_class::Allele_data a;
  a.nall = static_cast<std::int32_t>(f.size());
  a.freqs = {0.0};
  for (double x : f) a.freqs.push_back(x);
  return a;
}

TEST(Asp, ExpectedSharing) {
  struct E {
    std::vector<double> f;
    std::array<double, 3> full, half;  // [0], [1], [2]
  };
  const std::vector<E> cases = {
      {{0.5, 0.5}, {0.03125, 0.375, 0.59375}, {0.0625, 0.5, 0.4375}},
      {{1.0}, {0.0, 0.0, 1.0}, {0.0, 0.0, 1.0}},
  };
  for (const auto& c : cases) {
    const asp::Sharing s = asp::expected_sharing(with_freqs(c.f));
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(s.full[k], c.full[k], 1e-12) << k;
      EXPECT_NEAR(s.half[k], c.half[k], 1e-12) << k;
    }
  }
  EXPECT_NEAR(asp::expected_sharing(with_freqs({0.5, 0.5})).mean_full, 0.78125, 1e-12);
}

asp::Result run(ped_class::Ped_data& w, double& p, std::string* out = nullptr, std::int32_t plevel = 0) {
  alleles_class::Allele_data buf;
  freq(1, 1, 0, w, buf);
  sibreg::Work room;
  asp::Options o{1, 0, -9999.0, plevel};
  asp::Result r;
  const std::string text = kvtest::capture([&] { r = asp::doasp(o, "m", 1, buf, w, room, p); });
  if (out != nullptr) *out = text;
  return r;
}

// Affected full sibs of typed parents sharing half their alleles IBD on
// average: binomial P 1.  Half siblings through the father count only
// when both are affected and typed.
TEST(Asp, PairsCountedAndBinomialOfMeanIbd) {
  std::vector<pedbuilder::Pedigree> peds = {
      {"A",
       {Member{"F", "", "", 1, {{1, 2}}, {1}}, Member{"M", "", "", 2, {{1, 2}}, {1}},
        Member{"N", "", "", 2, {{1, 1}}, {1}}, Member{"h", "F", "N", 1, {{1, 1}}, {2}},
        Member{"u", "F", "N", 1, {{1, 2}}, {1}}, Member{"a", "F", "M", 1, {{1, 2}}, {2}},
        Member{"b", "F", "M", 2, {{1, 2}}, {2}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  double p = 0.0;
  const asp::Result r = run(w, p);
  EXPECT_EQ(r.nfull, 1);
  EXPECT_EQ(r.full[2], 1);
  EXPECT_DOUBLE_EQ(r.mean_ibd, 0.5);
  EXPECT_DOUBLE_EQ(p, 1.0);
  // h (affected) with a and b; u is unaffected.
  EXPECT_EQ(r.nhalf, 2);
  EXPECT_EQ(r.half[1], 2);
}

// No affected full-sibling pair: nothing printed in the summary, and the
// P kept is missing, not the previous marker's.
TEST(Asp, NoAffectedFullSibPairKeepsMissing) {
  std::vector<pedbuilder::Pedigree> peds = {
      {"A",
       {Member{"F", "", "", 1, {{1, 2}}}, Member{"M", "", "", 2, {{1, 2}}}, Member{"a", "F", "M", 1, {{1, 2}}, {2}},
        Member{"b", "F", "M", 2, {{1, 2}}, {1}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  double p = 0.0123;
  std::string out;
  (void)run(w, p, &out);
  EXPECT_EQ(p, -9999.0);
  EXPECT_EQ(out, "");
}

// Null data: nuclear families of typed parents and two affected children,
// no linkage: four equally frequent alleles, or a SNP whose allele 1 has
// frequency snp (the parents then typed or not as parents_typed says).
std::vector<double> null_pvalues(bool binomial, std::int32_t reps, double snp = 0.0, bool parents_typed = true) {
  std::vector<pedbuilder::Pedigree> peds;
  for (std::int32_t f = 1; f <= 100; ++f)
    peds.push_back({"N" + std::to_string(f),
                    {Member{"F", "", "", 1}, Member{"M", "", "", 2}, Member{"a", "F", "M", 1, {}, {2}},
                     Member{"b", "F", "M", 2, {}, {2}}}});
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  std::vector<double> out;
  for (std::int32_t rep = 1; rep <= reps; ++rep) {
    std::mt19937 g(104729u * static_cast<std::uint32_t>(rep) + (binomial ? 1u : 0u) + (snp > 0.0 ? 7u : 0u) +
                   (parents_typed ? 0u : 13u));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto allele = [&] {
      return snp > 0.0 ? (u(g) < snp ? 1 : 2) : 1 + static_cast<std::int32_t>(g() % 4);
    };
    for (std::int32_t k = 1; k <= w.nped; ++k) {
      const std::int32_t base = w.num[static_cast<std::size_t>(k - 1)];
      std::int32_t a[3][2];
      for (std::int32_t i = 1; i <= 2; ++i) {
        a[i][0] = allele();
        a[i][1] = allele();
        if (parents_typed)
          ped_class::put_geno(base + i, 1, 2, w, std::min(a[i][0], a[i][1]), std::max(a[i][0], a[i][1]));
      }
      for (std::int32_t i = base + 3; i <= base + 4; ++i) {
        const std::int32_t x = a[1][g() % 2], y = a[2][g() % 2];
        ped_class::put_geno(i, 1, 2, w, std::min(x, y), std::max(x, y));
      }
    }
    double p = 1.0;
    const asp::Result r = run(w, p);
    out.push_back(binomial ? r.p_binomial : r.p_full);
  }
  return out;
}

const nulltable::Row asp_chisq{"asp full-sib IBS chi-square", "sibships of two, parents typed", 0.035, 0.065,
                               [] { return null_pvalues(false, 2000); }};
// The test of the mean IBD counts the sharing the marker shows: where a
// parent is homozygous (at a SNP, often) or untyped, the estimates vary
// less than the IBD they estimate, and the test weighs them so.
const nulltable::Row asp_binomial{"asp mean full-sib IBD", "sibships of two, parents typed", 0.035, 0.065,
                                  [] { return null_pvalues(true, 2000); }};
const nulltable::Row asp_binomial_snp{"asp mean full-sib IBD", "SNP sib pairs, parents typed", 0.035, 0.065,
                                      [] { return null_pvalues(true, 2000, 0.3); }};
const nulltable::Row asp_binomial_snp_untyped{"asp mean full-sib IBD", "SNP sib pairs, no parent", 0.035,
                                              0.065, [] { return null_pvalues(true, 2000, 0.4, false); }};

}  // namespace
