// Cross-tabulation: xtab builds and heads the table, wrtab lays it out.
#include <algorithm>
#include <cmath>
#include <string>

#include "dataset/locus_types.hpp"
#include "dataset/value_tables.hpp"
#include "dataset/valuetext.hpp"
#include "descriptive/hwe.hpp"
#include "descriptive/polychoric.hpp"
#include "descriptive/tabulation.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "numerics/ctables.hpp"

using valuetext::juststr;

namespace {

using basics::ix;
using contingency_table::Table_data;
using formatter::fw;
using formatter::iw;
using formatter::nx;

// The size handed to setup_table for both the row and the column margin.
constexpr std::int32_t margin_room = 100;
// The widest cross table; wider ones are listed.
constexpr std::int32_t max_columns = 7;
// Group counts of the Kruskal-Wallis and listing choices.
constexpr std::int32_t kruskal_groups = 7;
// From this many row levels on, wrtab lists a table whose first variable is quantitative instead
// of cross-tabulating it.
constexpr std::int32_t listing_rows = 24;
// Affection values as the table holds them, also used directly as indices into yes_no_table's n,
// whose slot 0 stays empty.
constexpr std::int32_t yes = 2;
constexpr std::int32_t no = 1;
// Shown in place of an odds ratio that is too large or not a number.
constexpr double largest_odds = 99999.0;

// The ten characters match the ten dashes that cross_table rules under each row variable.
std::string centred10(const std::string& name) {
  std::string s = text::pad(name, 10);
  juststr('c', s, 10);
  return s;
}

// Drops the padding of a fixed-width number, so that confidence limits sit tight inside their
// brackets.
std::string stripped(double v, int w, int d) { return std::string(text::trim(fw(v, w, d))); }

// "(" share ")", "(1.00)" when the share is exactly 1 (also "[...]").
std::string share(double part, double whole, char open, char close) {
  // The caller must pass a whole above 0; cross_table replaces an empty total by 1 first. An exact
  // 1 is written by hand because 1.000 needs five characters and the field has four.
  const double p = part / whole;
  return std::string(1, open) + (p == 1.0 ? std::string("1.00") : fw(p, 4, 3)) + close;
}

// The margins of a table over its leading dimensions and over its last.
void margins(const Table_data& table, std::int32_t nvar, Table_data& rows, Table_data& cols) {
  // Dimensions are numbered from 1 with slot 0 unused. With nvar 3, rows is taken over dimensions
  // 1 and 2 and cols over dimension 3, so a row level is a combination of the first two variables.
  std::vector<std::int32_t> dims(ix(nvar), 0);
  for (std::int32_t d = 1; d < nvar; ++d) dims[ix(d)] = d;
  contingency_table::setup_table(nvar - 1, margin_room, rows);
  contingency_table::marginal_table(nvar - 1, dims, table, rows);
  const std::vector<std::int32_t> last = {0, nvar};
  contingency_table::setup_table(1, margin_room, cols);
  contingency_table::marginal_table(1, last, table, cols);
}

// Copies the cells into a fixed 2 x 2 array, so that a category nobody falls in still prints as 0
// and Yes comes before No. It prints the share of Yes in each row, the odds ratio with its 95%
// limits and, in polychoric mode, hands the same counts to poltest.
void yes_no_table(std::int32_t mode, std::int32_t first, std::int32_t last,
                  const std::vector<std::string>& loc, const Table_data& table) {
  // n[row value][column value], values 1 (no) and 2 (yes).
  std::int32_t n[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (std::int32_t j = 1; j <= table.ncells; ++j) {
    // The values become array indices below, so a cell with any other value in either variable is
    // passed over before the cast.
    const double a = tabulation::cell_value(table, j, 1), b = tabulation::cell_value(table, j, 2);
    if ((a == yes || a == no) && (b == yes || b == no))
      n[static_cast<int>(a)][static_cast<int>(b)] += table.counts[ix(j)];
  }
  const std::string rule(38, '-');
  outstream::line();
  outstream::line(nx(19) + centred10(loc[ix(last)]));
  outstream::line(text::pad(loc[ix(first)], 10) + nx(8) + "Yes" + nx(5) + " No  Percent");
  outstream::line(rule);
  for (int a : {yes, no}) {
    // The percentage is the row's share of Yes in the column variable; an empty row divides by 1
    // and shows 0.0.
    const std::int32_t tot = n[a][yes] + n[a][no];
    outstream::line(nx(7) + (a == yes ? "Yes" : " No") + nx(5) + iw(n[a][yes], 6) + "  " +
                    iw(n[a][no], 6) + nx(4) + fw(100.0 * n[a][yes] / (tot < 1 ? 1 : tot), 5, 1));
  }
  outstream::line(rule);
  outstream::line(nx(7) + "Tot" + nx(5) + iw(n[yes][yes] + n[no][yes], 6) + "  " +
                  iw(n[yes][no] + n[no][no], 6));
  // Half a count is added to every cell, so that a zero cell leaves the ratio, its logarithm and
  // the reciprocals finite. Counts 10, 0, 5, 5 give 10.5 * 5.5 / (0.5 * 5.5) = 21.
  const double yy = n[yes][yes] + 0.5, yn = n[yes][no] + 0.5, ny = n[no][yes] + 0.5,
               nn = n[no][no] + 0.5;
  const double odds = yy * nn / (yn * ny);
  const double se = std::sqrt(1.0 / yy + 1.0 / yn + 1.0 / ny + 1.0 / nn);
  // The limits are symmetric on the log scale, not around the ratio itself: the counts 10, 0, 5, 5
  // have se about 1.57 and limits of about 0.97 and 454.
  const double lo = std::exp(std::log(odds) - 1.96 * se), hi = std::exp(std::log(odds) + 1.96 * se);
  outstream::line();
  outstream::line("    No. complete observations =" + iw(table.total, 6));
  outstream::line("                   Odds Ratio =" + fw(odds, 10, 3) + " (95%CI = " +
                  stripped(lo, 8, 3) + " -- " + stripped(hi, 8, 3) + ")");
  if (mode == tabulation::xtab_polychoric) {
    // The raw counts go in, without the added halves, row by row from slot 1 with Yes first.
    std::vector<std::int32_t> counts = {0, n[yes][yes], n[yes][no], n[no][yes], n[no][no]};
    polychoric::poltest(2, 2, counts);
  }
}

// A two-allele marker as the last variable: the column levels completed to
// the three genotypes of its alleles.  Returns whether it is one; geno[1..3]
// are then the genotype codes AA, AB, BB.
bool complete_two_alleles(std::int32_t nvar, Table_data& table, const Table_data& rows,
                          Table_data& cols, double geno[4]) {
  std::vector<std::int32_t> alleles;
  for (std::int32_t c = 1; c <= cols.ncells; ++c) {
    const double v = tabulation::cell_value(cols, c, 1);
    if (v == basics::missing_real) continue;  // a shown missing value holds no allele
    // A genotype code is the first allele times 10000 plus the second: 10002 splits into 1 and 2.
    const auto code = static_cast<std::int64_t>(v);
    for (const std::int64_t a : {code / 10000, code % 10000}) {
      const auto allele = static_cast<std::int32_t>(a);
      if (std::find(alleles.begin(), alleles.end(), allele) == alleles.end())
        alleles.push_back(allele);
    }
  }
  // This return comes before any insertion, so a marker with one allele or more than two leaves
  // both tables as they were.
  if (alleles.size() != 2) return false;
  // Sorting puts the smaller allele first in the heterozygote's code: alleles 1 and 2 give 10001,
  // 10002 and 20002.
  std::sort(alleles.begin(), alleles.end());
  const double a = alleles[0], b = alleles[1];
  geno[1] = a * 10000 + a;
  geno[2] = a * 10000 + b;
  geno[3] = b * 10000 + b;
  std::vector<double> tuple(ix(nvar) + 1, 0.0);
  for (int g = 1; g <= 3; ++g) {
    // The count inserted is 0: a genotype that nobody carries gains a column without adding an
    // observation.
    contingency_table::insert_table(1, {0.0, geno[g]}, cols, 0);
    for (std::int32_t r = 1; r <= rows.ncells; ++r) {
      // The genotype is paired with every existing row combination, so that the full table has a
      // cell wherever the completed margins cross.
      for (std::int32_t d = 1; d < nvar; ++d) tuple[ix(d)] = tabulation::cell_value(rows, r, d);
      tuple[ix(nvar)] = geno[g];
      contingency_table::insert_table(nvar, tuple, table, 0);
    }
  }
  return true;
}

// Prints counts with row shares, a column of tests or odds ratios where the last variable allows
// one, and a total line, then runs the test of association. It may add empty genotype levels to
// table and cols, so the caller's tables can come back larger.
void cross_table(std::int32_t mode, std::int32_t nvar, const std::vector<std::int32_t>& varlist,
                 const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
                 const std::vector<std::string>& locnotes, Table_data& table, Table_data& rows,
                 Table_data& cols, std::int32_t iter, std::int32_t nwid, std::int32_t ndec) {
  const std::int32_t last = varlist[ix(nvar)];
  outstream::line(nx((nvar - 1) * 10 + 15) + text::pad(loc[ix(last)], 20));
  double geno[4] = {0, 0, 0, 0};
  const bool two_allele = locus_types::isactdip(loctyp[ix(last)]) &&
                          complete_two_alleles(nvar, table, rows, cols, geno);
  // The sizes are read only now because complete_two_alleles may just have added columns.
  const std::int32_t nr = rows.ncells, nc = cols.ncells;
  std::vector<std::int32_t> counts;
  contingency_table::flat_table(rows, cols, table, counts);
  // The flat counts run row by row from slot 1, so cell (2, 1) of a table with three columns is at
  // slot 4.
  auto count = [&](std::int32_t r, std::int32_t c) { return counts[ix((r - 1) * nc + c)]; };
  std::vector<std::int32_t> coltot(ix(nc) + 1, 0), rowtot(ix(nr) + 1, 0);
  std::int64_t grand = 0;
  for (std::int32_t r = 1; r <= nr; ++r)
    for (std::int32_t c = 1; c <= nc; ++c) {
      rowtot[ix(r)] += count(r, c);
      coltot[ix(c)] += count(r, c);
      grand += count(r, c);
    }
  // The width of a count is the number of digits in the largest column total, at least 5. No cell
  // exceeds its column's total, so the cells fit too: 123456 gives 1 + 5 = 6. Empty columns are
  // skipped because log10(0) has no finite value.
  int h = 5;
  for (std::int32_t c = 1; c <= nc; ++c)
    if (coltot[ix(c)] > 0) h = std::max(h, 1 + static_cast<int>(std::log10(coltot[ix(c)])));
  // A two-allele marker gets allele frequencies and the exact test instead, so the two extra
  // blocks never appear together.
  const bool odds_column = nc == 2 && !two_allele;
  // Columns of the genotypes AA, AB, BB.
  std::int32_t gcol[4] = {0, 0, 0, 0};
  // The genotypes are found by their codes and not by position, as the margin can also hold a
  // level for missing values.
  if (two_allele)
    for (std::int32_t c = 1; c <= nc; ++c)
      for (int g = 1; g <= 3; ++g)
        if (tabulation::cell_value(cols, c, 1) == geno[g]) gcol[g] = c;
  double q = 0.0, w = 0.0;
  // The first row is the reference for every later one. q is its odds of column 1 against column
  // 2, and w its part of the variance of the log odds ratio, both with 0.5 added to the counts.
  if (odds_column) {
    q = (count(1, 1) + 0.5) / (count(1, 2) + 0.5);
    w = 1.0 / (count(1, 1) + 0.5) + 1.0 / (count(1, 2) + 0.5);
  }

  std::vector<std::string> labels(ix(nvar) + 1);
  std::string head, rule;
  for (std::int32_t d = 1; d <= nvar; ++d) labels[ix(d)] = tabulation::locus_labels(loc, locnotes, varlist[ix(d)]);
  for (std::int32_t d = 1; d < nvar; ++d) {
    head += centred10(loc[ix(varlist[ix(d)])]) + " ";
    rule += "---------- ";
  }
  head += "  Total ";
  rule += "------- ";
  for (std::int32_t c = 1; c <= nc; ++c) {
    std::string t = tabulation::level_text(tabulation::cell_value(cols, c, 1), loctyp[ix(last)], labels[ix(nvar)], nwid,
                               ndec, 10);
    // A heading takes 3 + (h + 5) characters, as wide as a cell below it: a blank, the count in h,
    // a blank and a share of six.
    head += "   " + formatter::aw(text::trim(t), h + 5);
  }
  if (two_allele) head += "  Allele Freq  Exact HWE-P";
  if (odds_column) head += "  Odds Ratio (95%CI)";
  const std::int32_t extra = (two_allele || odds_column) ? 2 : 0;
  const std::string dashes(static_cast<std::size_t>((nc + extra) * (h + 9)), '-');
  outstream::line(head);
  outstream::line(rule + dashes);

  for (std::int32_t r = 1; r <= nr; ++r) {
    std::string l;
    for (std::int32_t d = 1; d < nvar; ++d)
      l += tabulation::level_text(tabulation::cell_value(rows, r, d), loctyp[ix(varlist[ix(d)])], labels[ix(d)], nwid,
                      ndec, 10) +
           " ";
    // A row total of 0 becomes 1, which keeps share from dividing by 0.
    const double rt = rowtot[ix(r)] < 2 ? 1.0 : rowtot[ix(r)];
    l += iw(rowtot[ix(r)], 7) + " ";
    for (std::int32_t c = 1; c <= nc; ++c)
      l += " " + iw(count(r, c), h) + " " + share(count(r, c), rt, '(', ')');
    if (two_allele) {
      double p = 0.0, exact = 1.0;
      // hwe2 returns in p the frequency of the smaller allele in this row: genotype counts 5, 4, 1
      // give 14 / 20 = 0.7, printed before 1 - p.
      hwe::hwe2(count(r, gcol[1]), count(r, gcol[2]), count(r, gcol[3]), p, exact);
      l += "  " + fw(p, 6, 4) + "  " + fw(1.0 - p, 6, 4) + nx(4) + pstring(exact);
    } else if (odds_column && r == 1) {
      l += "  " + fw(1.0, 8, 2);
    } else if (odds_column) {
      const double a = count(r, 1) + 0.5, b = count(r, 2) + 0.5;
      // The odds of column 2 against column 1 here, relative to the first row. A first row of 10
      // and 5 and a second of 5 and 10 give (10.5 / 5.5) * (10.5 / 5.5), shown as 3.64.
      const double odds = b / a * q;
      const double se = std::sqrt(1.0 / a + w + 1.0 / b);
      const double lo = std::exp(std::log(odds) - 1.96 * se);
      const double hi = std::exp(std::log(odds) + 1.96 * se);
      // The test for not-a-number comes first because std::min would return such a value
      // unchanged.
      const double shown = std::isnan(odds) ? largest_odds : std::min(odds, largest_odds);
      l += "  " + fw(shown, 8, 2) + " (" + stripped(lo, 10, 2) + "--" + stripped(hi, 10, 2) + ")";
    }
    outstream::line(l);
  }
  outstream::line(nx((nvar - 1) * 11 + 8) + dashes);
  const double g = grand < 1 ? 1.0 : static_cast<double>(grand);
  // Both this line and the rule above start the columns at (nvar - 1) * 11 + 8: eleven characters
  // for each row variable, then the row total in 7 and a blank.
  std::string l = nx((nvar - 2) * 11) + "Total" + nx(14);
  for (std::int32_t c = 1; c <= nc; ++c)
    l += " " + iw(coltot[ix(c)], h) + " " + share(coltot[ix(c)], g, '[', ']');
  outstream::line(l);

  // poltest takes only a two-way table, so with more row variables the polychoric mode falls back
  // to rctest, where the rows are the combinations of levels.
  if (mode == tabulation::xtab_polychoric && nvar == 2) {
    polychoric::poltest(nr, nc, counts);
  } else {
    std::vector<double> expected;
    ctables::rctest(nr, nc, counts, expected, iter);
  }
}

}  // namespace

namespace tabulation {

// Picks the layout, the first fitting choice winning. Two affection traits without shown missing
// values take the 2 x 2 form whatever the mode. Of the layouts here only kwtest is given pval;
// after the others it keeps the value the caller set.
void wrtab(std::int32_t mode, std::int32_t showmiss, std::int32_t nvar,
           const std::vector<std::int32_t>& varlist, const std::vector<std::string>& loc,
           const std::vector<std::int32_t>& loctyp, const std::vector<std::string>& locnotes,
           Table_data& table, std::int32_t nmiss, std::int32_t iter, std::int32_t nwid,
           std::int32_t ndec, double& pval) {
  const std::int32_t first = varlist[1], last = varlist[ix(nvar)];
  if (nvar == 2 && showmiss == 0 && loctyp[ix(first)] == locus_types::affection &&
      loctyp[ix(last)] == locus_types::affection) {
    // Returns before the margins are built, so there is nothing to clean up on this path.
    yes_no_table(mode, first, last, loc, table);
    return;
  }
  Table_data rows, cols;
  margins(table, nvar, rows, cols);
  if (mode == xtab_kruskal ||
      (rows.ncells <= kruskal_groups && loctyp[ix(last)] == locus_types::quantitative)) {
    kwtest(nvar, varlist, loc, loctyp, locnotes, rows, cols, table, nwid, ndec, pval);
  } else if ((rows.ncells >= listing_rows && loctyp[ix(first)] == locus_types::quantitative) ||
             cols.ncells > max_columns) {
    listab(nvar, varlist, loc, loctyp, locnotes, table, nmiss, nwid, ndec);
  } else {
    cross_table(mode, nvar, varlist, loc, loctyp, locnotes, table, rows, cols, iter, nwid, ndec);
  }
  contingency_table::clean_table(rows);
  contingency_table::clean_table(cols);
}

// Prints nothing below level 1, where one_variable_body uses onetab's layout instead of the
// listing.
void one_variable_head(std::string_view name, std::int32_t plevel) {
  if (plevel < 1) return;
  const std::string rule(36, '-');
  outstream::line();
  outstream::line(rule);
  outstream::line("Tabulation of \"" + text::pad(name, 20) + "\"");
  outstream::line(rule);
}

// An empty table is reported here only from level 1 on; below that onetab receives it as it is.
void one_variable_body(std::int32_t k, const std::vector<std::string>& loc,
                       const std::vector<std::int32_t>& loctyp,
                       const std::vector<std::string>& locnotes, const Table_data& table,
                       std::int32_t nmiss, std::int32_t nwid, std::int32_t ndec,
                       std::int32_t plevel) {
  if (plevel <= 0) {
    onetab(loc[ix(k)], loctyp[ix(k)], shown_labels(loc, locnotes, loctyp[ix(k)], k), table, nmiss,
           nwid, ndec);
  } else if (table.total == 0) {
    outstream::line("No complete observations.");
  } else {
    const std::vector<std::int32_t> one = {0, k};
    listab(1, one, loc, loctyp, locnotes, table, nmiss, nwid, ndec);
  }
}

// Counts the observations into a table with maketab, prints the heading, then passes the table on:
// one variable to one_variable_body, two to four to wrtab, more to listab. The Kruskal-Wallis mode
// goes to wrtab for any number of variables from two up.
void xtab(std::int32_t mode, std::int32_t showmiss, std::int32_t weight, std::int32_t nvar,
          const std::vector<std::int32_t>& varlist, std::int32_t nloci,
          const std::vector<std::string>& loc, const std::vector<std::int32_t>& locpos,
          const std::vector<std::int32_t>& loctyp, const std::vector<std::string>& locnotes,
          ped_class::Ped_data& work, std::int32_t iter, std::int32_t nwid, std::int32_t ndec,
          double& pval, std::int32_t plevel) {
  // This value stands unless kwtest replaces it, so a caller reads 1 after a table without that
  // test or without observations.
  pval = 1.0;
  Table_data table;
  std::int32_t nmiss = 0;
  read_data::maketab(showmiss != 0, weight, nvar, varlist, nloci, loc, locpos, loctyp, work, nmiss,
                     table);
  const std::int32_t first = varlist[1], last = varlist[ix(nvar)];
  if (nvar == 1) {
    one_variable_head(loc[ix(first)], plevel);
  } else if (nvar >= 2) {
    const std::string rule(48, '-');
    outstream::line();
    outstream::line(rule);
    outstream::line("Cross-tabulation of " + text::quoted(text::trim(loc[ix(first)])) + " ... " +
                    text::quoted(text::trim(loc[ix(last)])));
    outstream::line(rule);
  }
  if (weight >= 1)
    outstream::line("Sample weight = " + text::quoted(text::trim(loc[ix(weight)])) + ".");
  if (nvar == 1) {
    one_variable_body(first, loc, loctyp, locnotes, table, nmiss, nwid, ndec, plevel);
  } else if (table.total == 0) {
    outstream::line("No complete observations.");
  } else if (nvar <= 4 || mode == xtab_kruskal) {
    wrtab(mode, showmiss, nvar, varlist, loc, loctyp, locnotes, table, nmiss, iter, nwid, ndec,
          pval);
  } else {
    listab(nvar, varlist, loc, loctyp, locnotes, table, nmiss, nwid, ndec);
  }
  // Every branch above reaches this line, so the table is cleaned once whichever layout was
  // printed.
  contingency_table::clean_table(table);
}

}  // namespace tabulation
