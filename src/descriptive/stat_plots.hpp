// Plots of the per-locus statistic store (locus_data::locstat), its values
// read as P-values whatever the kind of the store: the -log10 P profile
// along the genome and the quantile-quantile plot.  A P-value p plots at
// -log10(p) when p > 1e-20, else at 20.  Both do nothing when the locus
// table is empty; a file that cannot be opened gives
//   ERROR:  Unable to open "<file>".
// The store is only read (qqplot rewrites the work column wloc with the
// ranking of the stored values).
#pragma once
#include <string_view>

namespace stat_plots {

// The profile, a light grey area under -log10 P on a page of 900 x 500
// points: against the stored map positions when any locus has one, the
// chromosomes (locus_data::group) end to end in chromosome order
// (chromosomes::chrnum), each offset by the largest position among the
// plotted loci of the chromosomes before it and drawn in locus order (a
// locus without a position at the x of the point before it on its
// chromosome, the chromosome's start for the first); else against 1, 2, 3,
// ... in locus order.  The y axis runs from 0 to at
// least 4.  A store without values gives an empty plot.
void sumplot(std::string_view file);

// The quantile-quantile plot of the n stored values on a page of 699 x 500
// points: the i-th smallest P at x = log10(n) - log10(i) (its expected
// -log10 P), both axes one range, with the identity line.
void qqplot(std::string_view file);

// -log10 of a stored P-value as the plots draw it (20 at or below 1e-20).
double plotted_log10p(double p);

}  // namespace stat_plots
