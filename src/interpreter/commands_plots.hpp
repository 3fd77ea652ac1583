// The plot commands' shared pieces and the plots of the statistic store,
// which the `sum` command reaches.
#pragma once

namespace commands_plots {

// The plot file of a plot command (`his`, `nor`, `plo`, `sum plo`):
// "kindrova.eps", or with n > 0 word n of the command line taken whole (up
// to 256 characters), into interpreter::outfil and interpreter::plotfil.
void set_plot_file(int n);

// `sum plo [<fil>]` and `sum plo qq|qua [<fil>]`, on the current command
// (interpreter::words, narg and iobuff::lin, word 1 `sum` and word 2
// `plo`): with word 3 exactly "qq", or beginning with "qua", the
// quantile-quantile plot, its file the last word when the line has 4 or
// more words; otherwise the -log10 P profile, its file the last word when
// the line has 3 or more words; "kindrova.eps" else.  Needs no dataset.
void sum_plot_command();

}  // namespace commands_plots
