// The Kruskal-Wallis test over a frequency table.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "dataset/valuetext.hpp"
#include "descriptive/tabulation.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

using valuetext::juststr;

namespace {

using basics::ix;

// Compares just the first ngv columns, so rows of table that differ only in the tested variable
// fall in one group. With ngv = 0 nothing is compared and every row matches.
bool same_group(const contingency_table::Table_data& table, std::int32_t j,
                const contingency_table::Table_data& groups, std::int32_t g, std::int32_t ngv) {
  for (std::int32_t d = 1; d <= ngv; ++d)
    if (tabulation::cell_value(table, j, d) != tabulation::cell_value(groups, g, d)) return false;
  return true;
}

}  // namespace

namespace tabulation {

// The last variable of varlist is the one ranked; the ngv before it define the groups. Both
// grouptable and table must list the groups in the same order, and valuetable must hold the ranked
// values in ascending order.
void kwtest(std::int32_t nvar, const std::vector<std::int32_t>& varlist,
            const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::string>& locnotes, const contingency_table::Table_data& grouptable,
            const contingency_table::Table_data& valuetable, const contingency_table::Table_data& table,
            std::int32_t nwid, std::int32_t ndec, double& pval) {
  using formatter::fw;
  using formatter::iw;
  const std::int32_t ngv = nvar - 1;
  outstream::line();
  outstream::line(formatter::nx(nvar * 11) + text::pad(loc[ix(varlist[ix(nvar)])], 20));
  std::string head, rule;
  std::vector<std::string> labels(ix(nvar) + 1);
  for (std::int32_t d = 1; d <= ngv; ++d) {
    const std::int32_t k = varlist[ix(d)];
    labels[ix(d)] = locus_labels(loc, locnotes, k);
    std::string name = text::pad(loc[ix(k)], 10);
    juststr('c', name, 10);
    head += name + " ";
    rule += "---------- ";
  }
  // These headings fill 38 places after the group columns, as the mean, SD and count of each row
  // do, so the widths must change together.
  outstream::line(head + formatter::nx(6) + "Mean" + formatter::nx(14) + "SD" + formatter::nx(7) +
                  "Count");
  outstream::line(rule + std::string(39, '-'));

  // Mid-ranks of the distinct values, in value order, for a binary search
  // in place of a walk of the value table per cell.
  std::vector<std::pair<double, double>> ranks(ix(valuetable.ncells));
  double before = 0.0, ties = 0.0;
  for (std::int32_t v = 1; v <= valuetable.ncells; ++v) {
    const double t = valuetable.counts[ix(v)];
    // The t members tied at a value share the mean of ranks before+1..before+t. Counts 2 and 3
    // give mid-ranks 1.5 and 2 + 4/2 = 4, and ties 6 + 24 = 30.
    ranks[ix(v - 1)] = {cell_value(valuetable, v, 1), before + (t + 1.0) / 2.0};
    before += t;
    ties += t * t * t - t;
  }
  auto midrank = [&](double x) {
    auto it = std::lower_bound(ranks.begin(), ranks.end(), x,
                               [](const std::pair<double, double>& a, double b) { return a.first < b; });
    // A value absent from the value table gets half the total count.
    return it != ranks.end() && it->first == x ? it->second : before / 2.0;
  };

  double s = 0.0;
  std::int32_t j = 1;
  std::vector<double> x(2, 0.0), mean(2, 0.0), ss(2, 0.0);
  for (std::int32_t g = 1; g <= grouptable.ncells; ++g) {
    std::int32_t n = 0;
    double r = 0.0;
    mean[1] = ss[1] = 0.0;
    // One merging pass: j is not reset between groups, so a row matching no group would stop it
    // there and leave the later groups empty.
    while (j <= table.ncells && same_group(table, j, grouptable, g, ngv)) {
      const std::int32_t c = table.counts[ix(j)];
      const double value = cell_value(table, j, nvar);
      if (c > 0) {
        // n must include c before dssp is called, which is given the new group size.
        n += c;
        r += c * midrank(value);
        x[1] = value;
        teststats::dssp(1, n, c, x, mean, ss);
      }
      ++j;
    }
    // An empty group would divide by zero here.
    if (n > 0) s += r * r / n;
    std::string l;
    for (std::int32_t d = 1; d <= ngv; ++d)
      l += level_text(cell_value(grouptable, g, d), loctyp[ix(varlist[ix(d)])], labels[ix(d)],
                      nwid, ndec, 10) +
           " ";
    const double sd = std::sqrt(ss[1] / (n < 2 ? 1.0 : n - 1.0));
    outstream::line(l + "   " + fw(mean[1], 12, 4) + "   " + fw(sd, 12, 4) + " " + iw(n, 7));
  }

  const double total = table.total;
  // Tie correction: 5 observations with ties = 30 give 1 - 30/120 = 0.75. The cube is taken in
  // double, as it would overflow 32 bits.
  const double d = 1.0 - ties / (total * total * total - total);
  double h = 0.0;
  // H stays 0 when all values are tied (d = 0) or total is below 2 (d is not a number, so the
  // comparison fails). Untied groups {1,2} and {3,4} have s = 9/2 + 49/2 = 29 and H = 17.4 - 15 =
  // 2.4.
  if (d > 0.0) h = (12.0 * s / (total * (total + 1.0)) - 3.0 * (total + 1.0)) / d;
  const std::int32_t df = grouptable.ncells - 1;
  pval = statfuns::chip(h, df);
  outstream::line();
  outstream::line("No. usable observations = " + iw(table.total, 0));
  outstream::line("Kruskal-Wallis H        = " + formatter::gw(h, 9, 2) + " df=" + iw(df, 3) +
                  " (P=" + std::string(text::trim(pstring(pval))) + ")");
}

}  // namespace tabulation
