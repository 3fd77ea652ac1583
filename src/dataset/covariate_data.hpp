// Covariates of the regression-type models.  A model is a list of n loci:
// list[1..n-1] the covariates, list[n] the modelled trait.  Each individual
// becomes one row of a design matrix:
//   tested marker      G columns: allele counts (allelic coding, nall - 1)
//                      or genotype indicators (genotypic, ngtp - 1)
//   any other marker   1 column: the mean of its two allele codes
//   affection trait    1 column: value - 1 (0 unaffected, 1 affected)
//   categorical trait  levels - 1 columns: indicators of the levels after
//                      the first (the reference) in sorted order
//   anything else      1 column: the value
// An intercept, when asked for, is column 1 and shifts the others by one.
// Missing values can be replaced by column means (xmeans), and the plain
// values centred and scaled.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/contingency_table.hpp"

namespace covariate_data {

struct Variable_data {
  std::int32_t ncat = 0;                               // categorical covariates
  std::vector<std::int32_t> catcol;                    // [1..ncat] their value columns
  std::vector<contingency_table::Table_data> levels;   // [1..ncat] values met
  std::int32_t ncol = 0;                               // design columns, no intercept
  std::vector<double> means;                           // [1..ncol+1]; ncol+1 the trait
  std::vector<double> sds;                             // [1..ncol+1]
};

// Frees the arrays and tables; every count becomes 0.
void clean_variables(Variable_data& vars);

// True when individual i has every value of list[1..n]: no missing trait,
// a known sex for the sex codings among the automatic variables, and every
// marker observed unless skip_markers is set.
bool complete(bool skip_markers, std::int32_t i, std::int32_t n, const std::vector<std::int32_t>& list,
              const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& loctyp,
              const ped_class::Ped_data& ped);

// Levels of the categorical covariates and the design-column count ncol,
// over the individuals of the active pedigrees: mode 2 only individuals
// complete over the whole list, any other mode every non-missing value.  At
// plevel 1 or more (with a categorical covariate) prints the levels table,
// where marker (with nall alleles) is the tested marker.  The record is
// emptied first.
void varlevels(int mode, std::int32_t marker, std::int32_t nall, std::int32_t n,
               const std::vector<std::int32_t>& list, const std::vector<std::string>& loc,
               const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
               const ped_class::Ped_data& ped, Variable_data& vars, int plevel);

// Means and standard deviations of the design columns (and of the trait, in
// column ncol+1) over the individuals of the active pedigrees.
void xmeans(std::int32_t n, const std::vector<std::int32_t>& list, std::int32_t nloci,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
            const ped_class::Ped_data& ped, Variable_data& vars);

// Writes row r of the design matrix design[r][c] (1-based; the row grows as
// needed) for individual i.  coding 1 allelic, any other genotypic, for the
// tested marker with frequencies freqs.  centring 2 writes plain values as
// (x - mean) / sd and missing ones as 0; otherwise missing values get the
// column mean.
void fixeff(std::int32_t i, std::int32_t r, bool intercept, std::int32_t marker, int coding,
            const alleles_class::Allele_data& freqs, std::int32_t n,
            const std::vector<std::int32_t>& list, std::int32_t nloci,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
            const Variable_data& vars, const ped_class::Ped_data& ped,
            std::vector<std::vector<double>>& design, int centring);

}  // namespace covariate_data
