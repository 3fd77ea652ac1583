// Frequency tables of variable values over the individuals of the active
// pedigrees: maketab counts the combinations of values of a list of loci
// (`tab`, histograms, log-rank tests, log-linear models); strat_freq counts
// the alleles of one marker within strata formed by other variables, with a
// cell (possibly empty) for every allele in every stratum.  Values are read
// as variables (read_data), so a cell is a tuple of reals: trait values,
// automatic variables or genotype numbers.  Both builders set up the table;
// the caller owns and frees it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/contingency_table.hpp"

namespace read_data {

// The table of the values of loci list[1..n] (dimension k named after locus
// list[k]).  With missing values allowed a missing value is tabulated as
// missing; otherwise such a record is left out.  weight >= 1 names a weight
// locus whose value, truncated toward zero, is the record's count (a record
// with a missing weight is left out).  nleft counts the records left out.
// Every individual is marked not chosen first; the tabulated ones are then
// marked chosen.
void maketab(bool allow_missing, std::int32_t weight, std::int32_t n,
             const std::vector<std::int32_t>& list, std::int32_t nloci,
             const std::vector<std::string>& loc, const std::vector<std::int32_t>& locpos,
             const std::vector<std::int32_t>& loctyp, ped_class::Ped_data& ped,
             std::int32_t& nleft, contingency_table::Table_data& table);

// Allele counts of the marker list[n] within the strata of list[1..n-1]
// (n at least 2).  Alleles are entered as a * 10001, the genotype number of
// a/a (letter alleles lowered by 9000); a male at an X-linked marker counts
// one allele.  Every allele of the marker's frequency record gets a cell in
// every stratum met.
void strat_freq(std::int32_t n, const std::vector<std::int32_t>& list, std::int32_t nloci,
                const std::vector<std::string>& loc, const std::vector<std::int32_t>& locpos,
                const std::vector<std::int32_t>& loctyp, const alleles_class::Allele_data& alleles,
                const ped_class::Ped_data& ped, std::int32_t& nleft,
                contingency_table::Table_data& table);

}  // namespace read_data
