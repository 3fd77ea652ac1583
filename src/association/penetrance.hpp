// The single-locus genetic model a genotypic case-control table implies
// under a known population prevalence K: each genotype's penetrance and
// attributable risk, the population allele frequencies, each allele's
// average excess, the additive and dominance variances on the risk scale,
// the sibling recurrence risk ratio, the heritability of liability and the
// attributable risk of the risk allele.
//
// The association test drives it while it prints its genotype table:
//   penetrance::Model model;
//   penetrance::start(model, K, nall, affected_total, unaffected_total);
//   for each genotype row (i, j), i <= j, in row order:
//     text += ...its counts and deviate...;
//     penetrance::row(model, i, j, c2, c1, text);     // the row's last columns
//   penetrance::finish(model);                        // after the last row
//   at plevel >= 2, after the totals row: penetrance::alleles(model, rec);
//   after the two "No. trait(+)" lines: penetrance::block(model, rec);
// A Model may be reused from marker to marker.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"

namespace penetrance {

struct Model {
  double k = 0.0;             // the prevalence
  double d2 = 1.0, d1 = 1.0;  // affected and unaffected column totals (0 or 1 count as 1)
  std::int32_t nall = 0;
  std::vector<double> f, d;   // per genotype row [1..ngtp]: penetrance, f - K
  std::vector<double> p, alpha;  // per allele [1..nall]: population frequency, average excess
  double lowest = 1.0;        // lowest homozygote penetrance so far
  std::int32_t reference = 1; // its allele position
  double va = 0.0, vd = 0.0, lambda_s = 0.0, h = 0.0, ar = 0.0;
};

// Starts the model of a marker of nall alleles.
void start(Model& m, double k, std::int32_t nall, std::int32_t affected, std::int32_t unaffected);
// Genotype row (i, j), i <= j, with c2 affected and c1 unaffected members:
// appends its penetrance columns to text.
void row(Model& m, std::int32_t i, std::int32_t j, std::int32_t c2, std::int32_t c1, std::string& text);
// After the last genotype row: the average excesses, variances, recurrence
// risk ratio, heritability and attributable risk.
void finish(Model& m);
// The table of population frequencies and average excesses (printed).
void alleles(const Model& m, const alleles_class::Allele_data& rec);
// The model block (printed).  The attributable risk is labelled with the
// risk allele: at a marker of two alleles the allele other than the
// reference (the allele of the lowest homozygote penetrance), with more
// alleles "non-" and the reference, with one allele "-".  A value too wide
// for its 6 characters at 4 decimals keeps the decimals that fit (an
// attributable risk of (K - 1)/K = -9 shows as -9.000).
void block(const Model& m, const alleles_class::Allele_data& rec);

}  // namespace penetrance
