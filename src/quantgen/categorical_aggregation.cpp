/*
 * Cross-tabulates a categorical trait between the members of relative pairs and measures their
 * agreement for each class of relationship. catseg turns the trait's values into levels 1 to nlev,
 * calls famcatass once for the full data, and may have the jackknife call it again on reduced data
 * to get standard errors. famcatass refills the Class_tables it is given, so the full results and
 * the replicates are kept in separate ones. Printing starts only after both are done.
 */
#include "quantgen/categorical_aggregation.hpp"
#include <algorithm>
#include <string>
#include "dataset/categorical_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "dataset/valuetext.hpp"
#include "descriptive/polychoric.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "quantgen/familial_correlations.hpp"
#include "quantgen/relpair_classes.hpp"
#include "quantgen/relpair_search.hpp"

namespace categorical_aggregation {

using basics::ix;
using formatter::aw;
using formatter::fw;
using formatter::iw;
namespace rc = relpair_classes;

namespace {

// Cuts or pads to exactly w characters, so that a long label cannot push the table's columns out
// of line.
std::string left(std::string_view s, std::size_t w) {
  std::string t(s.substr(0, std::min(w, s.size())));
  t.resize(w, ' ');
  return t;
}

}  // namespace

// Reads cells by rows from element 0. The table 4 1 / 1 4 has n = 10, observed agreement 0.8 and
// chance agreement (5 x 5 + 5 x 5) / 100 = 0.5, so kappa is 0.3 / 0.5 = 0.6.
double kappa(std::int32_t nlev, const std::int32_t* cells) {
  double n = 0.0, diag = 0.0, chance = 0.0;
  for (std::int32_t a = 0; a < nlev; ++a) {
    double row = 0.0, col = 0.0;
    for (std::int32_t b = 0; b < nlev; ++b) {
      row += cells[a * nlev + b];
      col += cells[b * nlev + a];
    }
    n += row;
    diag += cells[a * nlev + a];
    chance += row * col;
  }
  // An empty table would otherwise divide by zero below.
  if (n < 1.0) return 0.0;
  const double po = diag / n, pe = chance / (n * n);
  // With every entry in one level the agreement expected by chance is
  // complete and kappa is undefined: no agreement beyond chance is shown.
  if (pe >= 1.0) return 0.0;
  return (po - pe) / (1.0 - pe);
}

void famcatass(std::int32_t mode, const std::vector<std::int32_t>& level, const ped_class::Ped_data& ped,
               std::vector<std::int32_t>& run, Class_tables& t) {
  std::fill(t.table.begin(), t.table.end(), 0);
  std::fill(t.count.begin(), t.count.end(), 0);
  std::fill(t.stat.begin(), t.stat.end(), 0.0);
  relpair_search::each_pair(ped, false, run, [&](std::int32_t c, std::int32_t a, std::int32_t b) {
    // The nephew or niece heads the rows of the avuncular table.
    if (c == rc::avuncular) std::swap(a, b);
    // Members without a value have level 0 while the table's levels start at 1, so each_pair has
    // to pass only pairs in which both have a value.
    ++t.cell(c, level[ix(a)], level[ix(b)]);
    ++t.count[ix(c)];
  });
  // With no levels the table has no elements, and the pointer to a first cell below could not be
  // formed.
  if (t.nlev == 0) return;
  const std::int32_t nl = t.nlev;
  // One buffer serves every class, since all nl x nl elements are overwritten before each use.
  std::vector<std::int32_t> colmajor(ix(nl * nl + 1), 0);
  for (std::int32_t c = 1; c <= rc::nclass; ++c) {
    const std::int32_t* cells = &t.cell(c, 1, 1);
    if (mode == kappa_mode) {
      t.stat[ix(c)] = kappa(nl, cells);
    } else {
      // The counts are stored by rows, but polycor gets them by columns starting at element 1.
      // With nl = 3 the cell a = 2, b = 3 moves from cells[5] to colmajor[8].
      for (std::int32_t a = 1; a <= nl; ++a)
        for (std::int32_t b = 1; b <= nl; ++b) colmajor[ix((a - 1) + (b - 1) * nl + 1)] = cells[(a - 1) * nl + b - 1];
      double rho = 0.0, assoc = 0.0, fit = 0.0;
      // A class without pairs keeps rho at 0.
      if (t.count[ix(c)] > 0) polychoric::polycor(nl, nl, colmajor, rho, assoc, fit);
      t.stat[ix(c)] = rho;
    }
  }
}

void catseg(std::int32_t mode, const locus_data::Locus_view& loci, std::int32_t locus, ped_class::Ped_data& ped,
            std::int32_t jdraw, std::int32_t iter, int plevel) {
  const std::int32_t column = loci.locpos[ix(locus)];
  const std::string name = std::string(text::trim(loci.loc[ix(locus)]));
  // The flags are cleared for the whole dataset and then set for members of active pedigrees that
  // lack a value; members of inactive pedigrees stay at 0.
  std::fill(ped.untyped.begin(), ped.untyped.end(), 0);
  std::vector<std::int32_t> list;
  std::vector<double> values;
  list.reserve(ix(ped.nobs));
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      const double v = ped_class::plocus_el(ped, i, column);
      if (v == basics::missing_real) {
        ped.untyped[ix(i)] = 1;
      } else {
        list.push_back(i);
        values.push_back(v);
      }
    }
  }
  // The levels are the distinct values in ascending order: 3, 1, 3, 7 give levels 1, 3, 7, and the
  // four members get 2, 1, 2, 3.
  std::vector<double> levels(values);
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  const auto nlev = static_cast<std::int32_t>(levels.size());
  std::vector<std::int32_t> level(ix(ped.nobs + 1), 0), levcount(ix(nlev + 1), 0);
  for (std::size_t j = 0; j < list.size(); ++j) {
    // Each value is itself in levels, so lower_bound lands exactly on it; adding 1 leaves 0 to
    // mean no value.
    const auto l = static_cast<std::int32_t>(std::lower_bound(levels.begin(), levels.end(), values[j]) - levels.begin()) + 1;
    level[ix(list[j])] = l;
    ++levcount[ix(l)];
  }
  Class_tables full, rep;
  for (Class_tables* t : {&full, &rep}) {
    t->nlev = nlev;
    t->table.assign(ix(rc::nclass * nlev * nlev), 0);
    t->count.assign(ix(rc::nclass + 1), 0);
    t->stat.assign(ix(rc::nclass + 1), 0.0);
  }
  std::vector<std::int32_t> run, drawn;
  famcatass(mode, level, ped, run, full);
  const auto n = static_cast<std::int32_t>(list.size());
  // Deleting observations needs at least two of them; jack_useful then decides from the pair
  // counts, iter and plevel.
  const bool jack = n >= 2 && rc::jack_useful(full.count, iter, plevel);
  const std::int32_t d = jack ? rc::deletion_size(jdraw, n) : 0;
  // jse and stats start as copies of the zeros in jmean, so zeros are printed when no jackknife is
  // run.
  std::vector<double> jmean(ix(rc::nclass + 1), 0.0), jse(jmean), stats(jmean);
  std::int32_t done = 0;
  if (jack) {
    done = familial_correlations::jackknife(list, d, iter, plevel, ped, stats, jmean, jse, drawn,
                                            [&](std::vector<double>& st) {
                                              // Each replicate is counted into rep, which leaves
                                              // full as it was for the tables and the summary.
                                              famcatass(mode, level, ped, run, rep);
                                              st = rep.stat;
                                            });
  }

  const bool detailed = plevel >= 1;
  const std::size_t dashes = detailed ? 59 : 56;
  outstream::line();
  outstream::line(std::string(dashes, '-'));
  outstream::line((detailed ? "Relative pair crosstabulations for trait " : "Summary statistics for trait ") +
                  text::quoted(name));
  outstream::line(std::string(dashes, '-'));
  outstream::line();
  const std::string notes =
      get_notes(loci.loc[ix(locus)], loci.locnotes[ix(locus)], categorical_data::labels_length);
  std::vector<std::string> label(ix(nlev + 1));
  for (std::int32_t l = 1; l <= nlev; ++l)
    label[ix(l)] = std::string(text::trim(wrtrait(levels[ix(l - 1)], locus_types::categorical, notes, 14, 0, 14)));
  std::string head(14, ' '), cnt = aw("Count", 14), prop = aw("Proportion", 14);
  // Without any values nlev is 0 and the loop is skipped, so the division by n is never reached
  // with n = 0.
  for (std::int32_t l = 1; l <= nlev; ++l) {
    head += aw(label[ix(l)], 14);
    cnt += iw(levcount[ix(l)], 14);
    prop += "        " + fw(static_cast<double>(levcount[ix(l)]) / n, 6, 4);
  }
  outstream::line(head);
  outstream::line(cnt);
  outstream::line(prop);
  outstream::line();
  // In an exchangeable class each pair is counted in both orders, so the number of pairs is half
  // the count.
  const auto pairs = [&](std::int32_t c) {
    return rc::exchangeable[ix(c)] ? full.count[ix(c)] / 2 : full.count[ix(c)];
  };
  if (detailed) {
    for (std::int32_t c = 1; c <= rc::nclass; ++c) {
      if (full.count[ix(c)] == 0) continue;
      outstream::line(std::string(rc::relclass[ix(c)]) + " (" + iw(pairs(c), 0) +
                      (mode == kappa_mode ? " pairs) Cohen's Kappa=" : " pairs) polychoric r  =") +
                      formatter::fitted_real(full.stat[ix(c)], 5, 3) + " (JSE=" +
                      formatter::fitted_real(jse[ix(c)], 5, 3) + ")");
      outstream::line(head);
      for (std::int32_t a = 1; a <= nlev; ++a) {
        std::string row = left(label[ix(a)], 14);
        for (std::int32_t b = 1; b <= nlev; ++b) {
          // Starts a new output line after every ten columns, indented by the width of the label.
          if (b > 1 && (b - 1) % 10 == 0) {
            outstream::line(row);
            row = std::string(14, ' ');
          }
          const std::int32_t v = full.cell(c, a, b);
          // Halving undoes the double count: two relatives in different levels show as 0.5 in each
          // of the two mirrored cells, two in the same level as 1.0 on the diagonal. Hence the
          // decimal place.
          row += rc::exchangeable[ix(c)] ? fw(v / 2.0, 14, 1) : iw(v, 14);
        }
        outstream::line(row);
      }
      outstream::line();
    }
  } else {
    if (mode == kappa_mode) {
      outstream::line("--- Familial kappa correlations (pairwise) ----");
      outstream::line("Rel 1   Rel 2    Kappa  N Pairs  Jack K     JSE");
    } else {
      outstream::line("- Familial polychoric correlations (pairwise) -");
      outstream::line("Rel 1   Rel 2    r      N Pairs  Jack r     JSE");
    }
    outstream::line(std::string(47, '-'));
    std::int64_t total = 0;
    for (std::int32_t c = 1; c <= rc::nclass; ++c) {
      if (full.count[ix(c)] == 0) continue;
      // Adds numbers of pairs, not raw counts, so that the total agrees with the column above it.
      total += pairs(c);
      outstream::line(std::string(rc::relclass[ix(c)]) + " " + fw(full.stat[ix(c)], 7, 4) + "  " + iw(pairs(c), 7) +
                      " " + fw(jmean[ix(c)], 7, 4) + " " + fw(jse[ix(c)], 7, 4));
    }
    outstream::line(std::string(26, ' ') + "------");
    outstream::line(std::string(26, ' ') + iw(total, 0));
    familial_correlations::print_jackknife_summary(
        jack, d, done, "NOTE: Jackknife SEs not calculated since large number of pairs.");
  }
  // Only correlations go on to this step, not kappas. It takes the raw counts, in which
  // exchangeable pairs are still doubled, and the jackknife errors.
  if (mode == polychoric_mode) familial_correlations::wlscor(full.stat, full.count, jse);
}

}  // namespace categorical_aggregation
