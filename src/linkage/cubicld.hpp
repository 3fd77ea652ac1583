// The closed-form haplotype estimate of two diallelic markers: the share e
// of double heterozygotes in coupling phase solves one cubic, whose roots
// are found in closed form and scored by their likelihood; from the
// haplotype counts follow r-squared, D' and the 1-df likelihood-ratio
// chi-square of D = 0 (the estimate against independent alleles).
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cubicld {

// Haplotype counts and the like, numbered 1..4: AB, Ab, aB, ab (allele 1
// of each marker being A and B).
using Haplotypes = std::array<double, 5>;

// One candidate root scored: the expected counts of the nine genotype
// classes then the ten pair classes (1..19), the log-likelihood (-1e308
// for a rejected root) and the haplotype counts.
struct Score {
  std::array<double, 20> expected{};
  double loglik = 0.0;
  Haplotypes hap{};
};

// Scores the coupling fraction e of the double heterozygotes: the
// haplotype counts it gives and their log-likelihood over the genotype
// classes (data types 1 and 3) and the pair classes (types 2 and 3).  A
// root at or below -1e-6 or at or above 1.00001 is rejected; one just
// outside 0..1 is taken as 0 or 1.  known: the phase-known haplotype
// counts.
// Without with_loglik only the haplotype counts are set (the expectations
// and the log-likelihood left 0), for a caller with one candidate to weigh.
void cubiclik(std::int32_t data_type, std::int64_t nu, std::int64_t np, double e, std::span<const double> counts,
              const Haplotypes& known, Score& score, bool with_loglik = true);

// What the closed form found.
struct Estimate {
  std::int64_t nu = 0, np = 0, n = 0;
  double t = 0.0;          // gametes
  Haplotypes hap{};        // the chosen haplotype counts
  double e = 0.0;          // the chosen coupling fraction (unphased data)
  std::int32_t roots = 0;  // real roots tried: 0 (no cubic), 1, 2 (a double root) or 3
  double r2 = 0.0, dprime = 0.0, chisq = 0.0, p = 1.0;
};
// Without with_test the chi-square and its P are left 0 and 1 (r-squared
// and D' as ever), for a caller that keeps neither.
Estimate estimate(std::int32_t data_type, std::span<const double> counts, bool with_test = true);

// The summary line of an estimate, appended to out (without its end).
void summary_line(std::string& out, std::string_view name1, std::string_view name2, const Estimate& est);

// counts[1..]: the nine unphased genotype counts (data types 1 and 3, in
// two-locus genotype order) and/or the ten phase-known pair counts (types
// 2 and 3); single haplotypes are not used.  result: the chi-square's P,
// or r-squared / D' by selector (ld2::select_*).  Prints the summary line
// at plevel -1 or 0, nothing below -1.
void cubicld(std::string_view name1, std::string_view name2, std::int32_t data_type, std::span<const double> counts,
             std::int32_t selector, std::int32_t plevel, double& result);

}  // namespace cubicld
