// Affected sibling-pair sharing at one marker: how many alleles affected
// full and half siblings share identical by state, against the sharing
// expected without linkage from the marker's allele frequencies
// (likelihood-ratio chi-square, 2 df), and for full siblings whether their
// mean IBD, estimated in nuclear families, differs from one half (the
// marker's P-value): two-sided, the pairs' excess of alleles shared IBD,
// 2 (IBD - 1/2) summed by sibship, against the square root of the sum of
// the sibships' squares, so that the test counts what the marker shows and
// not the sharing expected where it shows nothing.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "linkage/sibreg.hpp"

namespace asp {

// Expected shares of pairs sharing 2, 1 and 0 alleles by state, [2], [1],
// [0], and the expected mean share.
struct Sharing {
  std::array<double, 3> full{}, half{};
  double mean_full = 0.0, mean_half = 0.0;
};
Sharing expected_sharing(const alleles_class::Allele_data& alleles);

struct Options {
  std::int32_t traitcol = 0;
  int code = 0;                // comparison code of the affection rule, 0 none
  double threshold = -9999.0;
  std::int32_t plevel = 0;
};

struct Result {
  std::array<std::int32_t, 3> full{}, half{};  // pairs by IBS 0, 1, 2
  std::int32_t nfull = 0, nhalf = 0;
  double obs_full = 0.0, obs_half = 0.0;       // observed mean IBS share
  double g_full = 0.0, g_half = 0.0, p_full = 1.0, p_half = 1.0;
  double mean_ibd = -9999.0, p_binomial = -9999.0;  // mean full-sib IBD and its test
};

// One marker; p receives the P of the mean IBD, -9999 when there is no
// affected full-sibling pair (1 when no pair's IBD is told).  The untyped flags of the active pedigrees' members
// are left at the marker's status.
Result doasp(const Options& o, std::string_view marker, std::int32_t q,
             const alleles_class::Allele_data& alleles, ped_class::Ped_data& work, sibreg::Work& room,
             double& p);

}  // namespace asp
