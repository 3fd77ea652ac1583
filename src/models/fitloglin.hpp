// Log-linear models of contingency tables: the individuals of the dataset
// cross-classified by the variables of a model formula (formula_class),
// the table completed with empty cells, a dummy-coded design built from
// the formula's terms and the Poisson model of the counts fitted by
// loglin::loglin.  Printed: the model, the coefficients, at higher
// verbosity the fitted cells and the design, and the likelihood-ratio
// statistic against the saturated model with its degrees of freedom (the
// cells less the design columns) and P-value.
//
// Options at the end of the words, in any order: "all" (or "allelic")
// codes the first active diploid marker of the formula by its allele
// counts, with ln 2 added to the offset of a heterozygous genotype, so
// that its main effect is the Hardy-Weinberg model of its genotypes; the
// table is then completed over every genotype of the marker's alleles.
// "wei <trait>" (or "weight") counts each individual by its weight,
// truncated to an integer; one without a weight is left out and counted
// among those left out.
//
//   a, b of two levels counted 10, 20, 30, 40:  llm a + b  ->  LRTS 0.80,
//   1 df, P 0.3698;  llm a + b + a*b  ->  0 df, P 1.
//   mk with genotypes 1/1, 1/2, 2/2 counted 30, 40, 30:  llm mk all  ->
//   LRTS 4.03, 1 df, P 0.0448.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/idhash_class.hpp"

namespace fitloglin {

struct Fitloglin_options {
  std::int32_t nwid = 10;  // width and decimals of printed level values
  std::int32_t ndec = 4;
  std::int32_t plevel = 0;
};

// The fit's results for the last-results store: the deviance and the
// number of design columns (0 and 0 when no fit is made) and the P-value
// of the deviance (1 when no fit is made).
struct Loglin_results {
  double deviance = 0.0;
  std::int32_t columns = 0;
  double pval = 1.0;
};

// The model of words[first..last] (the formula and its options; last is
// moved left past the options and the formula is expanded in place).
// Individuals are read from work, whose untyped flags mark those left out.
Loglin_results fitloglin(std::int32_t first, std::int32_t& last, std::vector<std::string>& words,
                         const locus_data::Locus_view& loci, const idhash_class::Hash_table& lochash,
                         ped_class::Ped_data& work, const Fitloglin_options& options);

}  // namespace fitloglin
