/*
 * Fits a Poisson log-linear model to the cross-classification of the variables in a formula and
 * prints the result. The words are parsed into a Formula_data, the data are tabulated, and each
 * effect's levels are taken from a margin of that table; only then can sumcols_form count the
 * design columns and column_maps give each one its levels. The table is completed with empty
 * combinations before the design is built, so that counts, offsets and design rows share one cell
 * order for loglin and for the printed fit. Indices run from 1; in the indicator vector, slot 0
 * holds the constant 1.
 */
#include "models/fitloglin.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/categorical_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "dataset/recast_data.hpp"
#include "dataset/value_tables.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "models/formula_class.hpp"
#include "models/loglin.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

namespace fitloglin {

namespace {

using basics::ix;
using contingency_table::Table_data;
using formatter::fw;
using formatter::iw;
using formula_class::Formula_data;
using formula_class::term_var;

constexpr std::int32_t margin_room = 20;
// The design is built whole in memory: a model beyond this many values
// (cells times columns) is refused instead of exhausting memory.
constexpr std::int64_t most_design_values = 25000000;
constexpr double ln2 = 0.6931471805599453;
const std::string rule75(75, '-');

std::string name_of(const locus_data::Locus_view& loci, std::int32_t locus) {
  return std::string(text::trim(loci.loc[ix(locus)]));
}

// Words equal to one of two option names.
bool is_word(const std::string& w, std::string_view a, std::string_view b) {
  const std::string_view t = text::trim(w);
  return t == a || t == b;
}

// Names the effects on one line and cuts a long list short: running adds up the names' lengths
// plus 4 for each separator, and past 72 the remaining names give way to "..." and the last one.
// The last name is not measured, as it is printed in any case.
void title(const Formula_data& form, const locus_data::Locus_view& loci) {
  std::string s = "Loglinear model of ";
  const std::string first = name_of(loci, form.Effects[1]);
  s += text::quoted(first);
  std::size_t running = first.size();
  for (std::int32_t e = 2; e <= form.Neff; ++e) {
    const std::string name = name_of(loci, form.Effects[ix(e)]);
    if (e < form.Neff) {
      running += name.size() + 4;
      if (running > 72) {
        s += " ... " + text::quoted(name_of(loci, form.Effects[ix(form.Neff)]));
        break;
      }
    }
    s += " * " + text::quoted(name);
  }
  outstream::line();
  outstream::line(rule75);
  outstream::line(s);
  outstream::line(rule75);
}

// Holds per effect what the design needs to turn a stored value into a level. Index 0 of the
// vectors is a placeholder, so genotypes.size() - 1 is the number of genotypes.
struct Effect_levels {
  std::vector<Table_data> margins;       // [e] the effect's values in sorted order
  std::vector<std::string> labels;       // [e] category labels of its locus
  std::int32_t allelic = 0;              // the allelic effect, 0 when none
  alleles_class::Allele_data alleles;    // its alleles
  std::vector<double> genotypes;         // [g] every genotype of those alleles
};

// Levels are ranks in sorted order, not cell positions: order turns the rank into a cell, whose
// single value sits in slot 1.
double margin_value(const Table_data& margin, std::int32_t level) {
  return margin.cells[ix(margin.order[ix(level)])][1].rvalue;
}

// Lists the margin's own levels with their counts. For the allelic effect these are the genotypes
// observed, while form.Nlev holds the number of alleles, so the two figures can differ.
void show_margin(const Formula_data& form, std::int32_t e, const Effect_levels& lv,
                 const locus_data::Locus_view& loci, const Fitloglin_options& opt) {
  const Table_data& m = lv.margins[ix(e)];
  const std::int32_t locus = form.Effects[ix(e)];
  outstream::line();
  outstream::line(name_of(loci, locus) + ": " + iw(m.ncells, 0) + " levels");
  for (std::int32_t j = 1; j <= m.ncells; ++j) {
    std::string s = text::pad("(" + iw(j, 0) + ")", 6);
    s += wrtrait(margin_value(m, j), loci.loctyp[ix(locus)], lv.labels[ix(e)], opt.nwid, opt.ndec, 10);
    s += ' ';
    s += iw(m.counts[ix(j)], 6);
    outstream::line(s);
  }
}

void show_model(const Formula_data& form, const locus_data::Locus_view& loci) {
  outstream::line();
  std::string s = "Model:";
  if (form.Intercept) s += " Intercept";
  for (std::int32_t t = 1; t <= form.Nterms; ++t) {
    s += "  ";
    for (std::int32_t m = 1; m <= form.Termdim[ix(t)]; ++m) {
      const std::int32_t e = term_var(form, t, m);
      if (m > 1) s += '*';
      s += name_of(loci, form.Effects[ix(e)]) + "(" + iw(form.Nlev[ix(e)], 0) + ")";
    }
    // Five terms go on a line; the second test keeps a formula of exactly five or ten terms from
    // ending in an empty continuation line.
    if (t % 5 == 0 && t < form.Nterms) {
      outstream::line(s);
      s = std::string(5, ' ');
    }
  }
  outstream::line(s);
}

// For design column c and variable m of its term: the level used, and
// the place of that level in the indicator vector (0, the constant 1,
// beyond the term's variables).
struct Column_maps {
  // Both vectors are flat, with width slots to a column from index 1: with width 2, variable 1 of
  // column 3 is at (3 - 1) * 2 + 1 = 5.
  std::int32_t width = 0;
  std::vector<std::int32_t> level, place;
  std::int32_t& lev(std::int32_t c, std::int32_t m) { return level[ix((c - 1) * width + m)]; }
  std::int32_t& pos(std::int32_t c, std::int32_t m) { return place[ix((c - 1) * width + m)]; }
};

// Enumerates the level combination behind each design column. It relies on Termlev, Sta and
// DesignCols from sumcols_form and must drop the same reference levels, or the columns no longer
// match their counts. Slots past a term's dimension stay 0, which picks the constant 1 in the
// indicator vector.
void column_maps(const Formula_data& form, Column_maps& maps) {
  maps.width = form.Maxlev;
  const auto n = ix(static_cast<std::int64_t>(form.DesignCols) * form.Maxlev + 1);
  maps.level.assign(n, 0);
  maps.place.assign(n, 0);
  std::int32_t c = form.Intercept ? 1 : 0;
  std::vector<std::int32_t> start, at;
  for (std::int32_t t = 1; t <= form.Nterms; ++t) {
    const std::int32_t dim = form.Termdim[ix(t)];
    start.assign(ix(dim + 1), 1);
    bool any_main = false;
    for (std::int32_t m = 1; m <= dim; ++m) {
      const std::int32_t e = term_var(form, t, m);
      const bool main = form.InFormula[ix(e)] == 1;
      any_main = any_main || main;
      // With an intercept, level 1 of an effect that has a term of its own is the reference and
      // gets no column, so counting starts at 2.
      start[ix(m)] = form.Intercept && main ? 2 : 1;
    }
    at = start;
    // The loop advances before it stores, so stepping back once makes the starting combination the
    // first column. Without a main effect there is no step back, and the all-ones combination is
    // skipped because the intercept stands for it: a*b alone with 2 and 3 levels gives (1,2),
    // (1,3), (2,1), (2,2), (2,3). With a and b in the formula as well, a*b gives just (2,2) and
    // (2,3). Without an intercept the odometer wraps round, so a with 2 levels gives level 2, then
    // level 1.
    if (any_main && form.Intercept && dim >= 1) at[ix(dim)] -= 1;
    for (std::int32_t col = 1; col <= form.Termlev[ix(t)]; ++col) {
      // Advance the odometer, the last variable fastest.
      for (std::int32_t m = dim; m >= 1; --m) {
        const std::int32_t e = term_var(form, t, m);
        if (++at[ix(m)] <= form.Nlev[ix(e)]) break;
        at[ix(m)] = start[ix(m)];
      }
      ++c;
      for (std::int32_t m = 1; m <= dim; ++m) {
        const std::int32_t e = term_var(form, t, m);
        maps.lev(c, m) = at[ix(m)];
        // Sta is the effect's first slot in the indicator vector: if a and b have 2 and 3 levels,
        // Sta is 1 and 3, and level 3 of b is at 3 + 3 - 1 = 5.
        maps.pos(c, m) = form.Sta[ix(e)] + at[ix(m)] - 1;
      }
    }
  }
}

// Needs the maps filled. The allelic effect shows the allele itself, other effects the level
// number as show_margin lists it. The label is cut to 22 characters to keep the printed columns in
// line.
std::string column_label(const Formula_data& form, std::int32_t c, std::int32_t t,
                         Column_maps& maps, const Effect_levels& lv, const locus_data::Locus_view& loci) {
  if (t == 0) return "Intercept";
  std::string s;
  for (std::int32_t m = 1; m <= form.Termdim[ix(t)]; ++m) {
    const std::int32_t e = term_var(form, t, m);
    if (m > 1) s += '*';
    const std::int32_t level = maps.lev(c, m);
    const std::string shown = e == lv.allelic
                                  ? std::string(text::trim(wrall(lv.alleles.alleles[ix(level)], 8)))
                                  : iw(level, 0);
    s += name_of(loci, form.Effects[ix(e)]) + "(" + shown + ")";
  }
  if (s.size() > 22) s.resize(22);
  return s;
}

}  // namespace

// Errors are printed, not returned: an early exit hands back res with its defaults. An exit added
// after maketab has to clean the table, and the margins once they are set up, as the present ones
// do.
Loglin_results fitloglin(std::int32_t first, std::int32_t& last, std::vector<std::string>& words,
                         const locus_data::Locus_view& loci, const idhash_class::Hash_table& lochash,
                         ped_class::Ped_data& work, const Fitloglin_options& opt) {
  Loglin_results res;
  const std::int32_t plevel = opt.plevel;

  // The options, read from the end.
  bool allelic = false;
  std::string weight_name;
  // Each match moves last to the left, and the loop stops at the first word that is no option: "a
  // + b wei w all" loses "all", then "wei w", and leaves "a + b". If a weight is given twice, the
  // leftmost one counts, since it is read last.
  for (;;) {
    if (last >= first && is_word(words[ix(last)], "all", "allelic")) {
      allelic = true;
      --last;
    } else if (last - 1 >= first && is_word(words[ix(last - 1)], "wei", "weight")) {
      weight_name = std::string(text::trim(words[ix(last)]));
      last -= 2;
    } else {
      break;
    }
  }
  std::int32_t weight = 0;
  if (!weight_name.empty()) {
    std::int32_t k = basics::missing;
    locus_list::gettrait(weight_name, locus_types::trait, 0, loci.nloci, loci.loc, lochash, loci.loctyp, k,
                         plevel);
    if (k != basics::missing && k >= 1) weight = k;
  }

  // Expansion rewrites the words in place and moves last, so create_form has to run after it and
  // with the new last.
  const int st = formula_class::expand_form(first, last, words);
  if (st != status::ok) {
    outstream::line("ERROR: Badly formed formula ifail=" + iw(formula_class::ifail(st), 0));
    return res;
  }
  Formula_data form;
  formula_class::create_form(first, last, words, loci.loc, lochash, form);
  if (form.Nterms == 0) {
    outstream::line("ERROR: No usable terms in formula.");
    return res;
  }
  if (plevel >= -1) title(form, loci);

  Table_data table;
  std::int32_t nleft = 0;
  read_data::maketab(false, weight, form.Neff, form.Effects, loci.nloci, loci.loc, loci.locpos, loci.loctyp,
                     work, nleft, table);
  // The total alone would not show a negative cell that larger positive ones outweigh, so each
  // count is looked at.
  bool negative = false;
  for (std::int32_t j = 1; j <= table.ncells; ++j) negative = negative || table.counts[ix(j)] < 0;
  if (table.ncells == 0 || table.total <= 0 || negative) {
    // Negative weights would make negative counts, which no Poisson model
    // holds.
    outstream::line(negative ? "ERROR: Negative sample weights in loglinear model."
                             : "ERROR: No eligible data for specified loglinear model.");
    contingency_table::clean_table(table);
    return res;
  }

  // The effects' levels.
  Effect_levels lv;
  lv.margins.resize(ix(form.Neff + 1));
  lv.labels.resize(ix(form.Neff + 1));
  for (std::int32_t e = 1; e <= form.Neff; ++e) {
    const std::int32_t locus = form.Effects[ix(e)];
    Table_data& m = lv.margins[ix(e)];
    contingency_table::setup_table(1, margin_room, m);
    // The list of table columns to keep starts at index 1; slot 0 is a filler.
    const std::vector<std::int32_t> dims{0, e};
    contingency_table::marginal_table(1, dims, table, m);
    lv.labels[ix(e)] = get_notes(loci.loc[ix(locus)], loci.locnotes[ix(locus)], categorical_data::labels_length);
    if (allelic && lv.allelic == 0 && locus_types::isactdip(loci.loctyp[ix(locus)])) {
      lv.allelic = e;
      alleles_class::setup_freq(10, lv.alleles);
      freq(loci.locpos[ix(locus)], loci.loctyp[ix(locus)], allele_frequencies::freq_unweighted, work, lv.alleles);
      // One indicator slot per allele, not per genotype: a marker with 3 alleles takes 3 slots
      // although it has 6 possible genotypes.
      form.Nlev[ix(e)] = lv.alleles.nall;
      const std::int32_t na = lv.alleles.nall;
      lv.genotypes.assign(1, 0.0);
      // b runs from a upwards, so each unordered pair comes once: 2 alleles make 1/1, 1/2 and 2/2.
      for (std::int32_t a = 1; a <= na; ++a)
        for (std::int32_t b = a; b <= na; ++b)
          lv.genotypes.push_back(recast_data::encgtp(lv.alleles.alleles[ix(a)], lv.alleles.alleles[ix(b)]));
    } else {
      form.Nlev[ix(e)] = m.ncells;
    }
    if (plevel >= 1) show_margin(form, e, lv, loci, opt);
  }
  if (plevel >= -1) show_model(form, loci);
  if (allelic) {
    if (lv.allelic == 0) outstream::line("NOTE: Allelic model requested, but no eligible marker locus.");
    else if (plevel >= -1)
      outstream::line("Allelic model (including HWE) fitted for " +
                      text::quoted(name_of(loci, form.Effects[ix(lv.allelic)])) + ".");
  }
  // Needs Nlev of each effect, so it can only follow the loop above. It sets the Sta, Termlev and
  // DesignCols that the size check, the maps and the design rows use.
  formula_class::sumcols_form(form);

  // The completed table's size: every combination of the effects' values
  // (for the allelic effect, of the genotypes of its alleles).
  std::vector<std::int32_t> values_of(ix(form.Neff + 1), 0);
  std::int64_t combinations = 1;
  for (std::int32_t e = 1; e <= form.Neff; ++e) {
    values_of[ix(e)] = e == lv.allelic ? static_cast<std::int32_t>(lv.genotypes.size()) - 1
                                       : lv.margins[ix(e)].ncells;
    // Held just above the limit at each step, so that the product cannot overflow while a capped
    // value still counts as too large. The cell count in the message below may then be this cap
    // rather than the full product.
    combinations = std::min<std::int64_t>(combinations * values_of[ix(e)], most_design_values + 1);
  }
  const std::int64_t cells_bound = std::max<std::int64_t>(combinations, table.ncells);
  if (cells_bound * std::max(form.DesignCols, 1) > most_design_values || form.DesignCols < 1) {
    if (form.DesignCols < 1) outstream::line("ERROR: No usable terms in formula.");
    else
      outstream::line("ERROR: Loglinear model too large: " + iw(cells_bound, 0) + " cells and " +
                      iw(form.DesignCols, 0) + " design columns.");
    contingency_table::clean_table(table);
    for (auto& m : lv.margins) contingency_table::clean_table(m);
    return res;
  }

  // Completion with empty cells, the last effect fastest.
  {
    std::vector<std::int32_t> at(ix(form.Neff + 1), 1);
    std::vector<double> tuple(ix(form.Neff + 1), 0.0);
    // A combination that no individual shows is a count of 0 that belongs in the likelihood and in
    // the degrees of freedom. Effects of 2 and 3 levels give 6 tuples: (1,1), (1,2), (1,3), (2,1),
    // (2,2), (2,3).
    for (std::int64_t r = 0; r < combinations; ++r) {
      for (std::int32_t e = 1; e <= form.Neff; ++e)
        tuple[ix(e)] = e == lv.allelic ? lv.genotypes[ix(at[ix(e)])] : margin_value(lv.margins[ix(e)], at[ix(e)]);
      contingency_table::insert_table(form.Neff, tuple, table, 0);
      for (std::int32_t e = form.Neff; e >= 1; --e) {
        if (++at[ix(e)] <= values_of[ix(e)]) break;
        at[ix(e)] = 1;
      }
    }
  }

  Column_maps maps;
  column_maps(form, maps);
  // The term of each design column (0 for the intercept).
  std::vector<std::int32_t> term_of(ix(form.DesignCols + 1), 0);
  {
    std::int32_t c = form.Intercept ? 1 : 0;
    for (std::int32_t t = 1; t <= form.Nterms; ++t)
      for (std::int32_t k = 1; k <= form.Termlev[ix(t)]; ++k) term_of[ix(++c)] = t;
  }

  // The cells' rows.
  const std::int32_t ncells = table.ncells;
  const std::int32_t cols = form.DesignCols;
  std::vector<double> counts(ix(ncells + 1), 0.0), offset(ix(ncells + 1), 0.0);
  std::vector<double> model(ix(static_cast<std::int64_t>(ncells) * cols + 1), 0.0);
  std::vector<double> ind(ix(form.Mainlen + 1), 0.0);
  std::vector<double> b, cov;
  // Rows follow table.order as it stands after the completion. The printing loops below walk the
  // same order, so row j is the same cell in counts, offset, model and output.
  for (std::int32_t j = 1; j <= ncells; ++j) {
    const auto& cell = table.cells[ix(table.order[ix(j)])];
    counts[ix(j)] = table.counts[ix(j)];
    // Cleared for each cell because the allelic effect adds to its slots instead of setting them.
    // Slot 0 must be 1 for the unused places left at 0 by column_maps.
    std::fill(ind.begin(), ind.end(), 0.0);
    ind[0] = 1.0;
    for (std::int32_t e = 1; e <= form.Neff; ++e) {
      const std::int32_t base = form.Sta[ix(e)] - 1;
      const double value = cell[ix(e)].rvalue;
      // The slots take allele counts: 2/2 puts 2 in the slot of allele 2, and 1/2 puts 1 in each.
      // A heterozygote arises in two ways, 2pq against p*p, hence the offset. For genotype counts
      // 30, 40, 30 the coefficient of allele 2 is 0, and the fit is exp(ln 25) = 25 for 1/1 and
      // exp(ln 25 + ln 2) = 50 for 1/2.
      if (e == lv.allelic) {
        std::int32_t a1 = 0, a2 = 0;
        recast_data::decgtp(value, a1, a2);
        const std::int32_t k1 = allele_frequencies::getnam(a1, lv.alleles);
        const std::int32_t k2 = allele_frequencies::getnam(a2, lv.alleles);
        if (k1 >= 1 && k1 <= lv.alleles.nall) ind[ix(base + k1)] += 1.0;
        if (k2 >= 1 && k2 <= lv.alleles.nall) ind[ix(base + k2)] += 1.0;
        if (a1 != a2) offset[ix(j)] += ln2;
      } else {
        const std::int32_t level = contingency_table::findlev(value, lv.margins[ix(e)]);
        // A value without a level in range leaves the effect's slots at 0, and with them the
        // columns that involve the effect.
        if (level >= 1 && level <= form.Nlev[ix(e)]) ind[ix(base + level)] = 1.0;
      }
    }
    // row points one element before the row's first value, so that row[c] with c from 1 lands on
    // model[(j - 1) * cols + c]; element 0 of model is unused.
    double* row = model.data() + ix(static_cast<std::int64_t>(j - 1) * cols);
    for (std::int32_t c = 1; c <= cols; ++c) {
      if (term_of[ix(c)] == 0) {
        row[c] = 1.0;
        continue;
      }
      double v = 1.0;
      // A column is the product of its variables' slots. With a and b of 2 and 3 levels, the
      // column a(2)*b(3) multiplies ind[2] by ind[5] and is 1 just where both levels hold; a
      // shorter term is filled up with ind[0], which is 1.
      for (std::int32_t m = 1; m <= form.Maxlev; ++m) v *= ind[ix(maps.pos(c, m))];
      row[c] = v;
    }
  }

  if (interrupt::irupt != 0) {
    // Interrupted before the fit: nothing to report.
    contingency_table::clean_table(table);
    for (auto& m : lv.margins) contingency_table::clean_table(m);
    return res;
  }
  double deviance = 0.0;
  loglin::loglin(ncells, cols, cols, counts, model, offset, b, cov, deviance);
  if (interrupt::irupt != 0) {
    // Interrupted during the fit: nothing to report.
    outstream::line("NOTE:  Fit abandoned at an interrupt.");
    contingency_table::clean_table(table);
    for (auto& m : lv.margins) contingency_table::clean_table(m);
    return res;
  }
  // ncells includes the empty cells added above: a + b with two levels each has 4 cells and 3
  // columns, which leaves 1.
  const std::int32_t df = ncells - cols;
  res.deviance = deviance;
  res.columns = cols;
  res.pval = statfuns::chip(deviance, df);

  if (plevel >= 0) {
    outstream::line();
    outstream::line("    Term                        Beta  Stand Error     Exp(Beta)     t-Value");
    outstream::line(rule75);
    for (std::int32_t c = 1; c <= cols; ++c) {
      const double beta = b[ix(c)];
      // cov holds one triangle of the symmetric matrix packed row by row, so the variances of
      // columns 1 to 4 sit at 1, 3, 6 and 10.
      const double var = cov[ix(c * (c + 1) / 2)];
      // A column without a positive variance shows 0 for its error and t, which avoids a division
      // by zero. t drops the sign of beta because the P-value doubles one tail.
      const double se = var > 0.0 ? std::sqrt(var) : 0.0;
      const double t = var > 0.0 ? std::fabs(beta) / se : 0.0;
      std::string s = "    " + text::pad(column_label(form, c, term_of[ix(c)], maps, lv, loci), 22);
      s += fw(beta, 10, 4) + "   " + fw(se, 10, 4) + "   " + fw(std::exp(beta), 11, 3) + " " + fw(t, 11, 3) +
           " " + teststats::phist(2.0 * statfuns::zp(t), 1.0);
      outstream::line(s);
    }
  }

  if (plevel >= 2) {
    outstream::line();
    std::string head, rule;
    for (std::int32_t e = 1; e <= form.Neff; ++e) {
      std::string name = name_of(loci, form.Effects[ix(e)]);
      name = text::pad(name, 10);
      valuetext::juststr('c', name, 10);
      head += name + " ";
      rule += std::string(11, '-');
    }
    outstream::line(head + "   Observed    Expected    Deviate");
    outstream::line(rule + " ---------- ----------- ----------");
    for (std::int32_t j = 1; j <= ncells; ++j) {
      const auto& cell = table.cells[ix(table.order[ix(j)])];
      std::string s;
      for (std::int32_t e = 1; e <= form.Neff; ++e) {
        const std::int32_t locus = form.Effects[ix(e)];
        s += wrtrait(cell[ix(e)].rvalue, loci.loctyp[ix(locus)], lv.labels[ix(e)], opt.nwid, opt.ndec, 10);
        s += ' ';
      }
      const double* row = model.data() + ix(static_cast<std::int64_t>(j - 1) * cols);
      // The expected count must include the offset used in the fit: without ln 2, a heterozygous
      // cell would show half its fitted value.
      double eta = offset[ix(j)];
      for (std::int32_t c = 1; c <= cols; ++c) eta += row[c] * b[ix(c)];
      const double fitted = std::exp(eta);
      s += iw(static_cast<std::int64_t>(counts[ix(j)]), 11) + " " + fw(fitted, 11, 1) + "  " +
           fw(teststats::ftdev(counts[ix(j)], fitted), 9, 2);
      outstream::line(s);
    }
  }

  if (plevel >= 3) {
    outstream::line();
    outstream::line("Cell  Offset   Design Matrix " + iw(ncells, 0) + " * " + iw(cols, 0));
    outstream::line("----  ------ -----------------------------------------------");
    for (std::int32_t j = 1; j <= ncells; ++j) {
      const double* row = model.data() + ix(static_cast<std::int64_t>(j - 1) * cols);
      std::string s = iw(j, 4) + " " + fw(offset[ix(j)], 7, 3);
      // At most 30 columns are printed, though the heading gives the full number. The cast loses
      // nothing, since the entries are whole numbers.
      for (std::int32_t c = 1; c <= std::min(cols, 30); ++c) s += " " + iw(static_cast<std::int64_t>(row[c]), 1);
      outstream::line(s);
    }
  }

  if (plevel >= -1) {
    // The share of observations that entered the table: 90 in and 10 left out give 90.0%. The
    // check after maketab has already turned away a total of 0, so the divisor is positive.
    const double shown = 100.0 * table.total / (static_cast<double>(table.total) + nleft);
    outstream::line();
    outstream::line(" No. of complete observations =" + iw(table.total, 6) + " (" + fw(shown, 5, 1) + "%)");
    outstream::line();
    outstream::line("                   Model LRTS =" + fw(deviance, 9, 2));
    outstream::line("           Degrees of freedom =" + iw(df, 6));
    outstream::line("              Nominal P-value =     " + pstring(res.pval));
  }
  contingency_table::clean_table(table);
  for (auto& m : lv.margins) contingency_table::clean_table(m);
  return res;
}

}  // namespace fitloglin
