// The classical twin analysis.  Sibling pairs are full siblings stored next
// to each other (each non-founder with every later member of the run that
// shares both parents).  A pair is twins when both members carry the same
// non-missing zygosity value, MZ when that value passes the comparison
// (comp_ops::isaff gives 2), DZ otherwise.  Pairs that are not twins are
// ordinary siblings, except under the MZ-indicator coding (a comparison code
// above 0), where every non-MZ pair counts as DZ.
//
// twincon tabulates an affection trait by zygosity group and sex
// (concordant unaffected, discordant, concordant affected), with the
// prevalence, the probandwise concordance and likelihood-ratio tests of
// equal pairwise concordance; twincor summarises a quantitative trait by the
// intraclass correlation of each group, compares groups by z tests and ends
// with the Falconer estimates.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/ped_class.hpp"

namespace twin_analysis {

// How zygosity is read: the zygosity trait's storage column, the comparison
// code (15 to 22, 0 none) and its threshold (-9999 none).
struct Twin_options {
  std::int32_t zygosity = 0;
  std::int32_t comparison = 0;
  double threshold = -9999.0;
};

// Zygosity classes of a pair.
inline constexpr int mz = 1, dz = 2, sib = 3;

// The class of the pair (i, w) of full siblings.
int pair_class(const ped_class::Ped_data& ped, const Twin_options& o, std::int32_t i, std::int32_t w);
// True under the MZ-indicator coding: every non-MZ pair is DZ.
inline bool indicator_coding(const Twin_options& o) { return o.comparison > 0; }

// Calls f(pedigree, i, w) for every pair of full siblings stored next to
// each other in the active pedigrees, i before w.
template <class F>
void each_sibpair(const ped_class::Ped_data& ped, F&& f) {
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[static_cast<std::size_t>(p)] <= 0) continue;
    const std::int32_t first = ped.num[static_cast<std::size_t>(p - 1)] + ped.nfound[static_cast<std::size_t>(p)] + 1;
    const std::int32_t last = ped.num[static_cast<std::size_t>(p)];
    for (std::int32_t i = first; i <= last; ++i) {
      const auto fa = ped.fa[static_cast<std::size_t>(i)], mo = ped.mo[static_cast<std::size_t>(i)];
      for (std::int32_t w = i + 1; w <= last; ++w) {
        if (ped.fa[static_cast<std::size_t>(w)] != fa || ped.mo[static_cast<std::size_t>(w)] != mo) break;
        f(p, i, w);
      }
    }
  }
}

// Group label g (1..12) padded to 14 characters: "MZ twins", "DZ twins",
// "Sibs (non-MZ)", "MZ Female", "MZ Male", "DZ Female", "DZ Male",
// "DZ Female-Male", "Sibs (nontwin)", "Sisters", "Brothers",
// "Sister-Brother".
std::string zygclass(int g);

// Concordance analysis of an affection trait (values 1 and 2).
void twincon(std::string_view name, std::int32_t trait, const Twin_options& o, const ped_class::Ped_data& ped,
             std::int32_t plevel);
// One group's estimates from its counts (concordant unaffected u,
// discordant d, concordant affected c): pairs n, prevalence, probandwise
// concordance and its 95% interval (the Wilson interval of the pairwise
// concordance mapped by 2x/(1 + x)).  Empty groups give zeros.
struct Concordance {
  std::int32_t n = 0;
  double prevalence = 0.0, concordance = 0.0, lower = 0.0, upper = 0.0;
};
Concordance concest(std::int32_t u, std::int32_t d, std::int32_t c);
// Likelihood-ratio G of the 2 x 2 table (a, b / c, d); 0 for empty tables.
double conchi(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);

// Correlation analysis of a quantitative trait.
void twincor(std::string_view name, std::int32_t trait, const Twin_options& o, const ped_class::Ped_data& ped,
             std::int32_t plevel);
// Signed z statistic for the equality of correlations r1, r2 from k1, k2
// pairs.  Example: equal correlations give 0; r1 0.8 over 100 pairs against
// r2 0.5 over 100 gives about 3.63.
double cortest(double r1, double r2, std::int32_t k1, std::int32_t k2);
double sech(double x);
double inht(double x);
// MZ predicate of the zygosity codings: type 1 value > 0; type 2 an odd
// integer part (3.7 yes, -3 and -9999 no); other types false.
bool isatwin(std::int32_t type, double value);

}  // namespace twin_analysis
