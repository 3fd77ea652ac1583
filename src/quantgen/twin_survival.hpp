// Twin survival analysis: how alike twins are in the age at which an
// outcome occurs, the age of a member without the outcome counting as
// censored.  Per zygosity class (MZ, DZ, ordinary siblings) a Kendall-type
// concordance over all couples of pairs gives tau and the normalised taun,
// each turned into an odds ratio (1 + tau)/(1 - tau); bootstrap resampling
// of the pairs gives their standard errors, and the MZ:DZ ratio of the
// normalised odds ratios is tested by permuting the zygosity labels of the
// pairs under the Monte Carlo stop rule of montecarlo::mcmore.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"
#include "quantgen/twin_analysis.hpp"

namespace twin_survival {

// The pairs of one run, by pair number 1..n (slot 0 unused): the ages and
// event flags of twin 1 (stored first) and twin 2.
struct Twin_pairs {
  std::vector<double> a1, a2;
  std::vector<std::uint8_t> e1, e2;
};

struct Concordance {
  std::int64_t c = 0, d = 0;
  double tau = 0.0, taun = 0.0;
};

// Concordance of the pairs list[start + 1 .. end].  A block of fewer than
// two pairs has no couples: C = D = 0 and both taus 0.
// Example: pairs (50 y, 60 y) and (70 y, 75 y) give C 1, D 0, tau 1, taun 1.
Concordance twinkencon(std::int32_t start, std::int32_t end, const std::vector<std::int32_t>& list,
                       const Twin_pairs& pairs);
// (1 + tau)/(1 - tau), the denominator taken as 0.001 from tau 0.999 up.
double odds_ratio(double tau);

struct Ken_options {
  std::int64_t iter = 200;    // bootstrap and permutation replicates
  std::int32_t mincnt = 20;   // exceedances that end the permutation test
  std::int32_t ordstat = 10;  // simulated ratios kept for the tail rule
};

// What a run found: per class (1 MZ, 2 DZ, 3 siblings) the pairs, the
// observed concordance and the bootstrap standard errors; the permutation
// test's ratio, counts and P (tested false when it did not run).
struct Ken_result {
  std::int32_t pairs[4] = {0, 0, 0, 0};
  Concordance obs[4];
  double bse_tau[4] = {0, 0, 0, 0}, bse_taun[4] = {0, 0, 0, 0};
  std::int64_t boots = 0;
  bool tested = false;
  double rn = 0.0, p = 1.0;
  std::int64_t exceed = 0, reps = 0;
};

Ken_result twinken(std::string_view age_name, std::int32_t age, std::string_view outcome_name, std::int32_t outcome,
             const twin_analysis::Twin_options& zyg, const ped_class::Ped_data& ped, const Ken_options& o,
             std::int32_t plevel);

}  // namespace twin_survival
