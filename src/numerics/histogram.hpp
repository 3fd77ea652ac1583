// The distribution of one quantitative variable: a text histogram with the
// median and the interquartile range marked, Filliben's probability-plot
// correlation as a test of normality with a Poisson dispersion statistic,
// and the median, quartiles and a quantile symmetry test.
//
// Every routine works on a one-dimensional frequency table (Table_data) of
// the distinct values and their counts, sorted ascending
// (contingency_table::sort_table): N is the total count, k the number of
// distinct values.
//
// Results left in the last-results store: filliben sets statval(1) = r,
// statval(2) = the dispersion Z and pval = the P-value of r; symtest sets
// statval(3) = the symmetry statistic J.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/contingency_table.hpp"

namespace histogram {

// `his` and `nor`: the frequency table of locus `trait` over the members of
// the active pedigrees (missing values left out); at plevel >= 0 its
// histogram in min(nbins, k) bins, then filliben and symtest at plevel.
void histogram(std::int32_t trait, std::int32_t nloci, const std::vector<std::string>& loc,
               const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& loctyp,
               int nbins, const ped_class::Ped_data& work, int width, int decimals,
               std::string_view epsfile, int plevel);

// Filliben's correlation of the sorted values with their normal scores and
// its P-value, and the dispersion statistic Z = sqrt((N-1)/2) (R - 1) with
// R the sample variance of the values over their mean (the index of
// dispersion) and its upper normal P-value; printed at plevel >= 0.  An
// empty table does nothing.
void filliben(const contingency_table::Table_data& table, int plevel);

// The 2, 25, 50, 75 and 98 % quantiles, the interquartile range and the
// symmetry statistic J with its P-value; the quantile positions are printed
// at plevel >= 2, the median and symmetry lines at plevel >= -1.  An empty
// table does nothing.
void symtest(const contingency_table::Table_data& table, int plevel);

}  // namespace histogram

// Prints the histogram of dimension dim (1 for every caller) of the table
// in nbins equal-width bins (a count below 1 is taken as 1).  The bin
// midpoints are written in max(width, 13) columns with the given decimals.
// label is the variable's name; epsfile names a file for a bar graph of the
// bins (blank for none): the EPS bar graph of the bins as printed, x the
// midpoints and y the counts, labelled with the variable's name and
// "Frequency".  A plot file that cannot be opened is passed over silently.
void dohist(std::string_view label, int nbins, int dim, const contingency_table::Table_data& table,
            int width, int decimals, std::string_view epsfile);
