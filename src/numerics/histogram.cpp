/*
 * Tabulates the values of one trait, prints them as a text histogram and tests the shape of their
 * distribution. The entry routine fills, sorts and finally clears the table; in between, dohist,
 * filliben and symtest each read it through table_values, which relies on the sorting. Value and
 * count arrays are 1-based with slot 0 unused. The two tests also leave their results in the
 * shared statresults store, even when plevel suppresses their printing.
 */
#include "numerics/histogram.hpp"

#include <algorithm>
#include <cmath>

#include "dataset/read_data.hpp"
#include "foundations/grapheps.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/table_cell_type.hpp"
#include "foundations/text.hpp"
#include "numerics/statresults.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

namespace {

using contingency_table::Table_data;
using formatter::fw;
using formatter::gw;
using formatter::iw;

constexpr double missing = basics::missing_real;

using basics::ix;

// The values x[1..k] of dimension dim and their counts n[1..k], in
// ascending order.
void table_values(const Table_data& t, int dim, std::vector<double>& x, std::vector<std::int32_t>& n) {
  const std::int32_t k = t.ncells;
  x.assign(ix(k) + 1, 0.0);
  n.assign(ix(k) + 1, 0);
  // A dimension the table does not have yields arrays of the right length filled with zeros.
  if (dim < 1 || dim > t.ndim) return;
  for (std::int32_t j = 1; j <= k; ++j) {
    double v = 0.0;
    table_cell_type::get_table_cell(t.cells[ix(t.order[ix(j)])][ix(dim)], nullptr, &v);
    x[ix(j)] = v;
    n[ix(j)] = t.counts[ix(j)];
  }
}

// The r-th smallest observation (ranks over the counts); missing past the end.
double order_stat(std::int64_t r, const std::vector<double>& x, const std::vector<std::int32_t>& n) {
  // With values 4 and 7 counted 2 and 3 times, ranks 1 and 2 give 4, ranks 3 to 5 give 7, and rank
  // 6 gives missing.
  std::int64_t cum = 0;
  for (std::size_t j = 1; j < x.size(); ++j) {
    cum += n[j];
    if (cum >= r) return x[j];
  }
  return missing;
}

}  // namespace

void dohist(std::string_view label, int nbins, int dim, const Table_data& table, int width,
            int decimals, std::string_view epsfile) {
  const std::int32_t total = table.total;
  const std::int32_t k = table.ncells;
  outstream::line();
  outstream::line(" Intvl Midpt    Count   Histogram (Nobs=" + iw(total, 0) + ", Nvals=" + iw(k, 0) + ")");
  outstream::line(" " + std::string(57, '-'));
  // Must come before the bin width is computed, which reads the first and last values.
  if (total == 0 || k == 0) {
    outstream::line("None");
    return;
  }
  std::vector<double> x;
  std::vector<std::int32_t> n;
  table_values(table, dim, x, n);
  const int nb = std::max(nbins, 1);
  const double w = (x[ix(k)] - x[1]) / nb;
  // From 200 observations on, a star stands for total / 100 of them: with 250 observations a star
  // is worth 2, and a bin of 30 gets 15 stars. Bars are cut at 50 stars, while the printed count
  // stays exact.
  const std::int32_t per_star = total < 200 ? 1 : total / 100;
  const std::int32_t q1 = total / 4, q2 = total / 2, q3 = 3 * total / 4;
  const int mwidth = std::max(width, 13);
  // The bins as printed, for the bar graph.
  std::vector<double> mids(1, 0.0), counts(1, 0.0);
  mids.reserve(ix(nb) + 2);
  counts.reserve(ix(nb) + 2);
  std::int32_t j = 1, cum = 0;
  for (int bin = 1; j <= k; ++bin) {
    // Values 0 to 10 in four bins give w = 2.5 and bounds 2.5, 5, 7.5 and 10. A value equal to a
    // bound belongs to the lower bin.
    const double bound = x[1] + bin * w;
    std::int32_t cnt = 0, ndistinct = 0;
    double only = 0.0;
    // The last bin ends at the largest value, whatever the rounding of its
    // bound, so that the histogram has exactly nbins lines.
    while (j <= k && (x[ix(j)] <= bound || bin >= nb)) {
      cnt += n[ix(j)];
      only = x[ix(j)];
      ++ndistinct;
      ++j;
    }
    // A bin with one distinct value shows that value, not its centre: in the bin from 2.5 to 5, a
    // lone 4 is printed as 4, whereas 3 and 4 together give 3.75. An empty bin also gets its
    // centre.
    const double mid = ndistinct == 1 ? only : bound - w / 2.0;
    const std::int32_t before = cum, after = cum + cnt;
    char marker = '|';
    // The bin's observations run from before to after in cumulative count. With 100 observations
    // the limits are 25, 50 and 75: a bin going from 20 to 40 gets the bar, one from 40 to 60 the
    // plus, and one from 80 to 90 a blank.
    if (before <= q2 && q2 <= after)
      marker = '+';
    else if (after < q1 || before > q3)
      marker = ' ';
    outstream::line(fw(mid, mwidth, decimals) + iw(cnt, 8) + " " + marker + " " +
                    std::string(ix(std::min(cnt / per_star, 50)), '*'));
    mids.push_back(mid);
    counts.push_back(cnt);
    cum = after;
  }
  if (text::len_trim(epsfile) == 0) return;
  grapheps::Xy_layout bars;
  bars.xlabel = std::string(label);
  bars.ylabel = "Frequency";
  bars.title = " ";
  bars.glyph = "bargraph";
  bars.scale = 1.2;
  bars.style = 4;
  // Slot 0 of mids and counts is a placeholder and is not counted as a bar.
  const auto nbars = static_cast<std::int32_t>(mids.size()) - 1;
  // A file that cannot be opened leaves the text histogram alone, and says
  // so as `plo` does.
  grapheps::draw_plot(epsfile, false, [&](int unit) { grapheps::xy_grapheps(unit, nbars, mids, counts, bars); });
}

namespace histogram {

void histogram(std::int32_t trait, std::int32_t nloci, const std::vector<std::string>& loc,
               const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& loctyp,
               int nbins, const ped_class::Ped_data& work, int width, int decimals,
               std::string_view epsfile, int plevel) {
  Table_data table;
  contingency_table::setup_table(1, 100, table);
  std::vector<double> v(2, 0.0);
  const std::int32_t q = locpos[ix(trait)], typ = loctyp[ix(trait)];
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    // Pedigrees that are not active contribute nothing to the table.
    if (work.actset[ix(k)] < 1) continue;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      double value;
      int status;
      read_data::readoneval(i, q, typ, nloci, loctyp, locpos, work, true, value, status);
      // Missing values must be dropped here, or they would be tabulated as an ordinary value.
      if (value == missing) continue;
      v[1] = value;
      contingency_table::insert_table(1, v, table, 1);
    }
  }
  // Sorting has to follow the last insertion and precede the three readers, which take x[1] and
  // x[k] as the extremes.
  contingency_table::sort_table(1, table);
  // Capping the bins at the number of distinct values avoids many empty lines for a trait with few
  // values. With no values at all the cap is 0, and dohist prints None.
  if (plevel >= 0) dohist(loc[ix(trait)], std::min(nbins, table.ncells), 1, table, width, decimals, epsfile);
  filliben(table, plevel);
  symtest(table, plevel);
  contingency_table::clean_table(table);
}

void filliben(const Table_data& table, int plevel) {
  const std::int32_t total = table.total;
  const std::int32_t k = table.ncells;
  if (total <= 0 || k == 0) return;
  std::vector<double> x;
  std::vector<std::int32_t> n;
  table_values(table, 1, x, n);
  const double nn = total;
  // Pairs (normal score, value) weighted by the counts; sums of products
  // packed as (zz, zy, yy).
  std::vector<double> pair(3, 0.0), mean(3, 0.0), ss(4, 0.0);
  std::int32_t weight = 0;
  auto add = [&](double m, std::int32_t j) {
    // weight is raised before the call, so dssp receives the running total including this row's
    // count while it updates mean and ss.
    weight += n[ix(j)];
    pair[1] = statfuns::ppnd(m);
    pair[2] = x[ix(j)];
    teststats::dssp(2, weight, n[ix(j)], pair, mean, ss);
  };
  // The extreme plotting positions mirror each other: for 10 observations they are about 0.067
  // here and 0.933 for the largest value.
  add(1.0 - std::pow(0.5, 1.0 / nn), 1);
  for (std::int32_t j = 2; j <= k - 1; ++j) add((j - 0.3175) / (nn + 0.365), j);
  add(std::pow(0.5, 1.0 / nn), k);
  // ss[1] and ss[3] are the sums of squares of scores and values and ss[2] their cross product, so
  // this is an ordinary correlation.
  const double r = ss[2] / (std::sqrt(ss[1]) * std::sqrt(ss[3]));
  const double lnn = std::log(nn);
  // A poorer fit lowers r, which raises log(1 - r) and zr and so gives a smaller upper-tail
  // P-value. The terms in lnn adjust for the sample size.
  const double zr = (std::log(1.0 - r) + 1.99196 + 1.0402 * (lnn - std::log(lnn))) /
                    (0.31239 + 0.788392 / lnn);
  const double p = statfuns::zp(zr);

  // Index of dispersion: the sample variance of the values over their mean.
  double sum = 0.0;
  for (std::int32_t j = 1; j <= k; ++j) sum += n[ix(j)] * x[ix(j)];
  const double ybar = sum / nn;
  double dev = 0.0;
  for (std::int32_t j = 1; j <= k; ++j) dev += n[ix(j)] * (x[ix(j)] - ybar) * (x[ix(j)] - ybar);
  // For the values 1, 2 and 3 seen once each, ybar is 2, the variance 1 and the ratio 0.5, so z is
  // -0.5. Values spread less than their mean suggests give a negative z.
  const double ratio = (dev / (nn - 1.0)) / ybar;
  const double z = std::sqrt((nn - 1.0) / 2.0) * (ratio - 1.0);
  const double pz = statfuns::zp(z);

  statresults::statval[1] = r;
  statresults::statval[2] = z;
  // pval takes the P-value of the correlation; pz is only printed.
  statresults::pval = p;
  if (plevel >= 0) {
    outstream::line();
    outstream::line("Filliben correlation = " + fw(r, 13, 4) + " (P=" + fw(p, 5, 3) + ")");
    outstream::line();
    outstream::line("Poissonness test Z   = " + gw(z, 13, 4) + " (P=" + fw(pz, 5, 3) + ")");
  }
}

void symtest(const Table_data& table, int plevel) {
  const std::int32_t total = table.total;
  if (total <= 0 || table.ncells == 0) return;
  std::vector<double> x;
  std::vector<std::int32_t> n;
  table_values(table, 1, x, n);
  static const double probs[5] = {0.02, 0.25, 0.5, 0.75, 0.98};
  double qv[5], hv[5], xl[5], xu[5];
  for (int s = 0; s < 5; ++s) {
    // h is a fractional rank between 1 and total. For 11 observations the 0.25 quantile has h =
    // 3.5, lo = 3 and up = 4, and lies halfway between the third and fourth values. A whole h such
    // as 3 gives lo = 3, because std::round takes 2.5 away from zero, and the value at that rank
    // is used unchanged.
    const double h = probs[s] * (total - 1) + 1.0;
    const double lo = std::round(h - 0.5), up = std::round(h + 0.5);
    hv[s] = h;
    xl[s] = order_stat(static_cast<std::int64_t>(lo), x, n);
    xu[s] = order_stat(static_cast<std::int64_t>(up), x, n);
    qv[s] = xl[s] + (h - lo) * (xu[s] - xl[s]);
  }
  const double median = qv[2];
  const double iqr = qv[3] - qv[1];
  // Compares the middle of the outer quantiles with the median: quantiles 0, 2, 3, 5 and 12 give
  // (6 - 3) / 3 = 1. A long upper tail makes j positive. The guard avoids dividing by zero when
  // the middle half of the data is one value.
  const double j = iqr > 0.0 ? ((qv[0] + qv[4]) / 2.0 - median) / iqr : 0.0;
  // The sign is dropped here so that skew in either direction counts alike; the stored statistic
  // keeps it.
  const double p = statfuns::zp(0.735 * std::sqrt(total - 1.0) * std::fabs(j));
  statresults::statval[3] = j;
  if (plevel >= 2) {
    outstream::line();
    for (int s = 0; s < 5; ++s)
      outstream::line(fw(probs[s], 5, 3) + " " + gw(hv[s], 13, 4) + " " + gw(xl[s], 13, 4) + " " +
                      gw(xu[s], 13, 4));
    outstream::line();
  }
  // At plevel -1 these two lines still appear, although the histogram and the filliben output are
  // already silent.
  if (plevel >= -1) {
    outstream::line("Median (IQR)         = " + fw(median, 13, 4) + " (" + fw(qv[1], 13, 4) + " -- " +
                    fw(qv[3], 13, 4) + ")");
    outstream::line("Symmetry test J(.02) = " + fw(j, 13, 4) + " (P=" + fw(p, 5, 3) + ")");
  }
}

}  // namespace histogram
