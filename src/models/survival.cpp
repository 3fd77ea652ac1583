/*
 * Survival analysis over pedigree members: log-rank comparisons of groups, a gene-dropping test of
 * a marker against survival, and product-limit estimates with residuals. Both log-rank routines
 * reduce their data to counts by time and group, which survtab turns into numbers at risk and
 * calclogrank into observed minus expected events, their covariance and a chi-square. logrank
 * takes its groups from covariate values in a table of cells, while simlogrank takes them from
 * genotypes and repeats the two steps on each simulated drop. survtab must run before calclogrank,
 * since the latter reads its n, N and D. Times, groups and matrix rows are numbered from 1,
 * covariances are packed lower triangles, and a censoring value of 2 means an event. prodlim
 * stands apart and works from the members' values directly.
 */
#include "models/survival.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/read_data.hpp"
#include "dataset/value_tables.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "models/marker_sample.hpp"
#include "numerics/as164.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"

namespace survival {

namespace {

using basics::ix;
using basics::missing;
using formatter::fw;
using formatter::iw;

constexpr double missing_real = basics::missing_real;

// A name's first w characters centred in w.
std::string centred(std::string_view name, std::size_t w) {
  // An odd blank goes to the right: a name of 3 characters in a width of 10 gets 3 blanks before
  // it and 4 after.
  std::string_view s = text::trim(name);
  if (s.size() > w) s = s.substr(0, w);
  const std::size_t left = (w - s.size()) / 2;
  std::string r(left, ' ');
  r += s;
  r.append(w - r.size(), ' ');
  return r;
}

std::string trimmed_p(double p) { return std::string(text::trim(pstring(p))); }

// A cell keeps its value in one of two fields: types 1 and 4 use the integer one, the others the
// real one. Going through this function lets logrank compare and sort values of either kind as
// doubles.
double cell_value(const contingency_table::Table_cell& c) {
  return c.celltype == 1 || c.celltype == 4 ? static_cast<double>(c.ivalue) : c.rvalue;
}

// The survival table "Time  Obs N ..." of T times and G groups, each row
// the time, d and n of every group, then D and N.
void survival_rows(std::int32_t T, std::int32_t G, const std::vector<double>& times,
                   const std::vector<std::int32_t>& d, const std::vector<std::int32_t>& n,
                   const std::vector<std::int32_t>& D, const std::vector<std::int32_t>& N) {
  // Row 0 of times is a placeholder, so the rows start at 1. The counts of a group are reached
  // through at(t, g, T), the overall D and N by time alone.
  for (std::int32_t t = 1; t <= T; ++t) {
    std::string r = fw(times[ix(t)], 11, 4);
    for (std::int32_t g = 1; g <= G; ++g) r += iw(d[at(t, g, T)], 4) + " " + iw(n[at(t, g, T)], 5);
    r += " " + iw(D[ix(t)], 4) + " " + iw(N[ix(t)], 5);
    outstream::line(r);
  }
}

// Room of the scan, kept between markers so that a scan allocates only when
// a marker needs more than any before it.
struct Scan_room {
  marker_sample::Sample sample;
  marker_sample::Batches batches;
  // These three, and sorted below, run parallel to the sample: entry u of each belongs to used
  // member u. The update after a gene drop relies on that.
  std::vector<std::int32_t> timeix, group, cens;  // per used member
  std::vector<double> times;                  // the distinct times, ascending
  // d, c and n (events, censored, at risk) are indexed by time and group through at; N and D by
  // time; O and size by group. The vectors sized by survtab and calclogrank only grow, so they can
  // be longer than the current marker needs, and their size() says nothing about T or G.
  std::vector<std::int32_t> d, c, n, D, N, O, size;
  std::vector<double> ome, V;
  Quad_room quad;
  // Held in member order in spite of the name; simlogrank sorts a copy of it into times and then
  // looks each entry up there.
  std::vector<double> sorted;                 // the used members' times
  montecarlo::Mc_state mc;
};
// One room serves successive simlogrank calls, so two calls must not overlap. Nothing of an
// earlier marker's counts may be relied on after a call starts.
Scan_room scan_room;

// The table of observed and expected events of the genotype groups of a
// marker (no summary lines).
void result_rows(const Scan_room& r, const alleles_class::Allele_data& alleles,
                 bool with_name, std::string_view name) {
  outstream::line();
  std::string h = with_name ? centred(name, 10) : std::string(11, ' ');
  if (with_name) h += ' ';
  h += formatter::aw("N", 10) + formatter::aw("Obs", 10) + formatter::aw("Exp", 10) +
       formatter::aw("Var", 10) + formatter::aw("Z  ", 10);
  outstream::line(h);
  outstream::line("---------- " + std::string(50, '-'));
  for (std::int32_t hi = 1; hi <= alleles.nall; ++hi) {
    for (std::int32_t lo = 1; lo <= hi; ++lo) {
      // Genotypes are numbered 1/1, 1/2, 2/2, 1/3, 2/3, 3/3 and so on, the same numbering
      // simlogrank uses for its groups. For 2/3, k = 3 * 2 / 2 + 2 = 5, and its variance is the
      // fifth diagonal entry of the packed triangle, V[15].
      const std::int32_t k = hi * (hi - 1) / 2 + lo;
      const double v = r.V[ix(k * (k + 1) / 2)];
      // ome holds observed minus expected, so the expected count is recovered by subtracting it
      // from the observed one.
      const double e = r.O[ix(k)] - r.ome[ix(k)];
      const double z = v > 0.0 ? r.ome[ix(k)] / std::sqrt(v) : 0.0;
      outstream::line(wrgtp(alleles.alleles[ix(lo)], alleles.alleles[ix(hi)], '/', "", 1, 10) + " " +
                      iw(r.size[ix(k)], 10) + iw(r.O[ix(k)], 10) + fw(e, 10, 2) + fw(v, 10, 2) +
                      fw(z, 10, 2));
    }
  }
}

}  // namespace

// Fills the numbers at risk from the group sizes and the event and censoring counts. The output
// vectors are enlarged when too short and never shrunk; every entry in the range 1..T and 1..G is
// rewritten, so leftovers from a larger earlier table do no harm.
void survtab(std::int32_t T, std::int32_t G, const std::vector<std::int32_t>& size,
             const std::vector<std::int32_t>& d, const std::vector<std::int32_t>& c,
             std::vector<std::int32_t>& n, std::vector<std::int32_t>& N, std::vector<std::int32_t>& D) {
  if (n.size() < at(T, G, T) + 1) n.resize(at(T, G, T) + 1);
  if (N.size() < ix(T) + 1) N.resize(ix(T) + 1);
  if (D.size() < ix(T) + 1) D.resize(ix(T) + 1);
  for (std::int32_t t = 1; t <= T; ++t) N[ix(t)] = D[ix(t)] = 0;
  for (std::int32_t g = 1; g <= G; ++g) {
    std::int32_t risk = size[ix(g)];
    for (std::int32_t t = 1; t <= T; ++t) {
      const std::size_t e = at(t, g, T);
      // The number at risk is stored before this time's losses are taken off, so members censored
      // at a time still count as at risk at that time. A group of 5 with one event and one
      // censored at time 1 has n = 5 there and n = 3 at time 2.
      n[e] = risk;
      N[ix(t)] += risk;
      D[ix(t)] += d[e];
      risk -= d[e] + c[e];
    }
  }
}

// Computes q = x' V^- x by solving V b = x as a least squares regression, with the rows of V as
// the design and x as the response, then taking the product of b and x. This copes with a singular
// V, which the log-rank covariance is because its rows sum to zero. For V = (2, -2; -2, 2) and x =
// (3, -3), b can be (1.5, 0) and q = 4.5.
void iquadmult(std::int32_t k, const std::vector<double>& x, const std::vector<double>& V, double& q,
               Quad_room& work) {
  q = 0.0;
  if (k < 1) return;
  // The triangle of k + 1 columns, a row, the aliasing room and b.
  const std::int32_t np = k + 1;
  const std::int32_t ncov = np * (np + 1) / 2;
  auto grow = [](std::vector<double>& v, std::size_t n) {
    if (v.size() < n) v.resize(n);
  };
  grow(work.cov, ix(ncov) + 1);
  grow(work.row, ix(np) + 1);
  grow(work.room, ix(np) + 1);
  grow(work.b, ix(np) + 1);
  auto& cov = work.cov;
  auto& row = work.row;
  auto& room = work.room;
  auto& b = work.b;
  as164::inicov(np, ncov, cov);
  int ifault = 0;
  for (std::int32_t i = 1; i <= k; ++i) {
    for (std::int32_t j = 1; j <= k; ++j) {
      // Only the lower triangle is stored, so an element above the diagonal is read from its
      // mirror image.
      const std::int32_t hi = std::max(i, j), lo = std::min(i, j);
      row[ix(j)] = V[ix(hi * (hi - 1) / 2 + lo)];
    }
    row[ix(np)] = x[ix(i)];
    as164::givenc(cov, ncov, np, row, 1.0, ifault);
  }
  // Columns that depend on the others are dropped here, before the back-substitution would divide
  // by a pivot that is nearly zero.
  as164::alias(cov, ncov, np, 1e-15, room, ifault);
  as164::bsub(cov, ncov, np, b, k, ifault);
  for (std::int32_t j = 1; j <= k; ++j) q += b[ix(j)] * x[ix(j)];
}

// Builds each group's observed count, its observed minus expected events and their covariance,
// summed over times, then the chi-square and its degrees of freedom. n, N and D must come from
// survtab for the same T, G and d.
void calclogrank(std::int32_t T, std::int32_t G, const std::vector<std::int32_t>& D,
                 const std::vector<std::int32_t>& N, std::vector<std::int32_t>& O,
                 const std::vector<std::int32_t>& c, const std::vector<std::int32_t>& d,
                 const std::vector<std::int32_t>& n, std::vector<double>& ome, std::vector<double>& V,
                 Quad_room& work, double& chisq, std::int32_t& df) {
  (void)c;
  const std::int32_t nv = G * (G + 1) / 2;
  if (O.size() < ix(G) + 1) O.resize(ix(G) + 1);
  if (ome.size() < ix(G) + 1) ome.resize(ix(G) + 1);
  if (V.size() < ix(nv) + 1) V.resize(ix(nv) + 1);
  std::fill(V.begin(), V.begin() + nv + 1, 0.0);
  // Only the groups with members take part: a genotype nobody carries has
  // no events, no one at risk and a zero row of V.
  auto& act = work.act;
  act.clear();
  for (std::int32_t g = 1; g <= G; ++g) {
    O[ix(g)] = 0;
    ome[ix(g)] = 0.0;
    bool members = false;
    // The scan stops at the first time with someone at risk. As survtab puts the whole group at
    // risk at time 1, a group with members is recognised at once.
    for (std::int32_t t = 1; t <= T && !members; ++t) members = n[at(t, g, T)] > 0;
    if (members) act.push_back(g);
  }
  for (const std::int32_t g : act) {
    std::int32_t o = 0;
    double oe = 0.0;
    for (std::int32_t t = 1; t <= T; ++t) {
      const std::size_t e = at(t, g, T);
      o += d[e];
      // Under equal hazards a group expects its share of the deaths at each time. With 3 of 5 at
      // risk and 2 events, the expectation is 3 * 2 / 5 = 1.2, so a group with one event adds 1 -
      // 1.2 = -0.2.
      if (N[ix(t)] > 0) oe += d[e] - static_cast<double>(n[e]) * D[ix(t)] / N[ix(t)];
    }
    O[ix(g)] = o;
    ome[ix(g)] = oe;
  }
  for (std::int32_t t = 1; t <= T; ++t) {
    const double Nt = N[ix(t)], Dt = D[ix(t)];
    // A time without events adds no variance, and with a single member at risk the factor below
    // would divide by zero.
    if (Nt <= 1.0 || Dt <= 0.0) continue;
    // The common factor of the hypergeometric variance. For Nt = 5 and Dt = 2 it is 2 * 3 / (25 *
    // 4) = 0.06, so a group with 3 at risk gets 0.06 * 3 * 2 = 0.36 on the diagonal. It is zero
    // when everyone at risk fails.
    const double f = Dt * (Nt - Dt) / (Nt * Nt * (Nt - 1.0));
    if (f == 0.0) continue;
    for (std::size_t j = 0; j < act.size(); ++j) {
      const std::int32_t g = act[j];
      const double ng = n[at(t, g, T)];
      if (ng == 0.0) continue;
      const std::int32_t base = g * (g - 1) / 2;
      // act is in ascending order, so act[l] is below g and the index stays within row g of the
      // lower triangle.
      for (std::size_t l = 0; l < j; ++l) V[ix(base + act[l])] -= f * ng * n[at(t, act[l], T)];
      V[ix(base + g)] += f * ng * (Nt - ng);
    }
  }
  // The groups with positive variance: those the quadratic form is over (a
  // group of zero variance has a zero row and column and adds nothing).
  auto& pos = work.pos;
  pos.clear();
  for (const std::int32_t g : act)
    if (V[ix(g * (g + 1) / 2)] > 0.0) pos.push_back(g);
  const auto k = static_cast<std::int32_t>(pos.size());
  // Observed minus expected sums to zero over the groups, which costs one degree of freedom. Three
  // groups with positive variance give df = 2, however many empty genotypes G also counts.
  df = std::max(k - 1, 0);
  chisq = 0.0;
  // With fewer than two such groups there is nothing to compare: chisq and df stay 0, though O,
  // ome and V are already filled for the caller's table.
  if (k < 2) return;
  if (G == 2) {
    // With two groups the quadratic form reduces to one squared deviation over its variance. The
    // return above guarantees that both groups have positive variance, so V[1] can be a divisor.
    chisq = ome[1] * ome[1] / V[1];
  } else {
    // The chosen groups are renumbered 1..k and their part of V copied into a smaller triangle.
    // pos ascends, so h never exceeds g and the source index is valid.
    work.x.assign(ix(k) + 1, 0.0);
    work.v.assign(ix(k * (k + 1) / 2) + 1, 0.0);
    for (std::int32_t i = 1; i <= k; ++i) {
      const std::int32_t g = pos[ix(i - 1)];
      work.x[ix(i)] = ome[ix(g)];
      for (std::int32_t j = 1; j <= i; ++j) {
        const std::int32_t h = pos[ix(j - 1)];
        work.v[ix(i * (i - 1) / 2 + j)] = V[ix(g * (g - 1) / 2 + h)];
      }
    }
    iquadmult(k, work.x, work.v, chisq, work);
  }
  // Rounding in the solve can leave a tiny negative value where the form is zero.
  if (chisq < 0.0) chisq = 0.0;
}

// The list holds the grouping covariates first, then the time at n - 1 and the censoring variable
// at n. The data are tabulated into cells, and each distinct combination of covariate values
// becomes a group. The result is printed at any plevel, the table by time only from 2 up.
void logrank(const Logrank_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
             const locus_data::Locus_view& loci, ped_class::Ped_data& work, double& chisq,
             std::int32_t& df, double& pval) {
  chisq = 0.0;
  df = 0;
  pval = 1.0;
  const std::int32_t ncov = n - 2;
  contingency_table::Table_data table;
  std::int32_t nleft = 0;
  read_data::maketab(false, 0, n, list, loci.nloci, loci.loc, loci.locpos, loci.loctyp, work, nleft, table);
  // The groups: runs of equal covariate values among the sorted cells; the
  // times: the sorted distinct values of dimension n - 1.
  std::vector<double> times;
  std::vector<std::int32_t> first_cell;  // [g] sorted position of the group's first cell
  for (std::int32_t j = 1; j <= table.ncells; ++j) {
    const auto& cell = table.cells[ix(table.order[ix(j)])];
    times.push_back(cell_value(cell[ix(n - 1)]));
    // The first cell opens a group, and a later one does so when a covariate differs from the cell
    // before it. This needs equal combinations to be adjacent in the sorted order. Without
    // covariates all cells fall into one group, and the test ends with df 0.
    bool same = j > 1;
    if (same) {
      const auto& prev = table.cells[ix(table.order[ix(j - 1)])];
      for (std::int32_t k = 1; k <= ncov && same; ++k)
        same = cell_value(prev[ix(k)]) == cell_value(cell[ix(k)]);
    }
    if (!same) first_cell.push_back(j);
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  // The placeholder at position 0 makes times[1] the first distinct time; T leaves it out again.
  times.insert(times.begin(), 0.0);
  const auto G = static_cast<std::int32_t>(first_cell.size());
  const auto T = static_cast<std::int32_t>(times.size()) - 1;
  first_cell.insert(first_cell.begin(), 0);
  // The entry past the last group closes its range. With 7 cells and groups starting at cells 1
  // and 4, first_cell is 0, 1, 4, 8, and group 2 runs from 4 to 7.
  first_cell.push_back(table.ncells + 1);
  outstream::line();
  outstream::line("Number of groups         = " + iw(G, 0));
  outstream::line("Number of distinct times = " + iw(T, 0));

  std::vector<std::int32_t> d(at(T, std::max(G, 1), std::max(T, 1)) + 1, 0), c(d.size(), 0), nr, N, D, O;
  std::vector<std::int32_t> size(ix(G) + 1, 0);
  for (std::int32_t g = 1; g <= G; ++g) {
    for (std::int32_t j = first_cell[ix(g)]; j < first_cell[ix(g + 1)]; ++j) {
      const auto& cell = table.cells[ix(table.order[ix(j)])];
      const double tv = cell_value(cell[ix(n - 1)]);
      // The search skips the placeholder but the distance is taken from begin(), which gives the
      // 1-based index. The value is found exactly, since times was built from these same cells.
      const auto t = static_cast<std::int32_t>(std::lower_bound(times.begin() + 1, times.end(), tv) -
                                               times.begin());
      // counts goes by sorted position j, whereas the cell itself is reached through order[j].
      const std::int32_t count = table.counts[ix(j)];
      if (cell_value(cell[ix(n)]) == 2.0) d[at(t, g, T)] += count;
      else c[at(t, g, T)] += count;
      size[ix(g)] += count;
    }
  }
  survtab(T, G, size, d, c, nr, N, D);
  if (o.plevel >= 2) {
    outstream::line();
    std::string h = "   Time    ";
    // Counting from 0 gives one more pair of headings than there are groups, for the overall D and
    // N.
    for (std::int32_t g = 0; g <= G; ++g) h += " Obs     N";
    outstream::line(h);
    survival_rows(T, G, times, d, nr, D, N);
  }
  std::vector<double> ome, V;
  Quad_room room;
  if (G >= 1 && T >= 1) calclogrank(T, G, D, N, O, c, d, nr, ome, V, room, chisq, df);
  if (df == 0) outstream::line("NOTE:  Insufficient usable groups.");
  pval = statfuns::chip(chisq, df);

  outstream::line();
  outstream::line(std::string(ix(11 * n), ' ') + text::pad(loci.loc[ix(list[ix(n)])], 20));
  std::string h;
  for (std::int32_t k = 1; k <= ncov; ++k) {
    const std::string_view name = text::trim(loci.loc[ix(list[ix(k)])]);
    // The last covariate's heading may run to 16 characters by borrowing from the N column. Both
    // forms take 17 columns, which with the 4 of the N heading make 21, the width of a value, its
    // blank and the 10 of N in the rows below.
    if (k < ncov) h += centred(name, 10) + " ";
    else if (name.size() >= 10) h += text::pad(name.substr(0, std::min<std::size_t>(16, name.size())), 16) + " ";
    else h += centred(name, 10) + std::string(7, ' ');
  }
  h += formatter::aw("N", 4) + formatter::aw("Obs", 10) + formatter::aw("Exp", 10) + formatter::aw("Var", 10) +
       formatter::aw("Z", 10);
  outstream::line(h);
  std::string rule;
  for (std::int32_t k = 1; k <= ncov; ++k) rule += "---------- ";
  outstream::line(rule + std::string(50, '-'));
  std::vector<std::string> labels(ix(ncov) + 1);
  for (std::int32_t k = 1; k <= ncov; ++k) {
    const std::int32_t m = list[ix(k)];
    labels[ix(k)] = get_notes(loci.loc[ix(m)], loci.locnotes[ix(m)], loci.locnotes[ix(m)].size());
  }
  for (std::int32_t g = 1; g <= G; ++g) {
    // The cells of a group agree on the covariates, so its first cell supplies the values for the
    // row.
    const auto& cell = table.cells[ix(table.order[ix(first_cell[ix(g)])])];
    std::string r;
    for (std::int32_t k = 1; k <= ncov; ++k) {
      const std::int32_t m = list[ix(k)];
      r += wrtrait(cell_value(cell[ix(k)]), loci.loctyp[ix(m)], labels[ix(k)], o.nwid, o.ndec, 10) + " ";
    }
    const std::int32_t kk = g * (g + 1) / 2;
    const double v = df >= 0 && !V.empty() ? V[ix(kk)] : 0.0;
    const double oe = ome.empty() ? 0.0 : ome[ix(g)];
    const std::int32_t og = O.empty() ? 0 : O[ix(g)];
    const double z = v > 0.0 ? oe / std::sqrt(v) : 0.0;
    r += iw(size[ix(g)], 10) + iw(og, 10) + fw(og - oe, 10, 2) + fw(v, 10, 2) + fw(z, 10, 2);
    outstream::line(r);
  }
  outstream::line();
  outstream::line("Log-rank Chi-square=" + fw(chisq, 7, 2) + " df=" + iw(df, 3) + " (P=" + trimmed_p(pval) + ")");
  contingency_table::clean_table(table);
}

// Tests whether survival differs between the genotypes of one marker, with a P-value from gene
// dropping or, when iter is 0, from the chi-square distribution. A marker that can't be tested
// leaves pval at 1.
void simlogrank(const Simlogrank_options& o, std::string_view name, ped_class::Ped_data& work,
                const alleles_class::Allele_data& alleles, double& pval) {
  Scan_room& r = scan_room;
  pval = 1.0;
  const std::int32_t nall = alleles.nall;
  // There is a group for each possible genotype, not just the observed ones, because a drop can
  // give members to a genotype nobody in the sample carries. Three alleles make 6 groups.
  const std::int32_t G = nall * (nall + 1) / 2;
  const bool summary = markerscan::summary_level(o.plevel);
  const markerscan::Columns cols{.nparam = "NAff  ", .iters = 6, .sep = outstream::tabsep, .typed = "Nobs  "};

  // The used members, their times and genotype groups.
  r.group.clear();
  r.cens.clear();
  r.sorted.clear();
  std::int32_t events = 0;
  marker_sample::collect(
      r.sample, work, alleles, o.markercol,
      [&](std::int32_t i) {
        // Members without a time or a censoring value are kept out of the sample altogether, so
        // they count neither as at risk nor as observations.
        return ped_class::plocus_el(work, i, o.timecol) != missing_real &&
               ped_class::plocus_el(work, i, o.censcol) != missing_real;
      },
      [&](std::int32_t i, std::int32_t lo, std::int32_t hi) {
        const bool event = ped_class::plocus_el(work, i, o.censcol) == 2.0;
        r.group.push_back(hi * (hi - 1) / 2 + lo);
        r.cens.push_back(event ? 1 : 0);
        r.sorted.push_back(ped_class::plocus_el(work, i, o.timecol));
        if (event) ++events;
      });
  const auto used = static_cast<std::int32_t>(r.sample.size());
  r.times.assign(r.sorted.begin(), r.sorted.end());
  std::sort(r.times.begin(), r.times.end());
  r.times.erase(std::unique(r.times.begin(), r.times.end()), r.times.end());
  const auto T = static_cast<std::int32_t>(r.times.size());
  r.timeix.resize(r.sample.size());
  // The 1 is added because times has no placeholder yet; it is put in just after, and from then on
  // times[timeix[u]] is the member's time.
  for (std::size_t u = 0; u < r.sample.size(); ++u)
    r.timeix[u] = static_cast<std::int32_t>(std::lower_bound(r.times.begin(), r.times.end(), r.sorted[u]) -
                                            r.times.begin()) + 1;
  r.times.insert(r.times.begin(), 0.0);

  // Genotype groups with members.
  std::int32_t ngtp = 0;
  r.size.assign(ix(G) + 1, 0);
  for (const std::int32_t gr : r.group) ++r.size[ix(gr)];
  for (std::int32_t gr = 1; gr <= G; ++gr)
    if (r.size[ix(gr)] > 0) ++ngtp;
  if (o.plevel >= 1) {
    outstream::line();
    outstream::line("Number of genotypes      = " + iw(ngtp, 0));
    outstream::line("Number of distinct times = " + iw(T, 0));
    outstream::line("Number of observations   = " + iw(used, 0));
  }
  if (ngtp < 2 || T < 2) {
    if (summary) markerscan::untested(cols, name, 0, 0, 0.0, "Surv");
    return;
  }

  // The observed table and statistic.
  const std::size_t cells = at(T, G, T) + 1;
  // The counts must start from zero here, as the drops later adjust them member by member and
  // never rebuild them.
  r.d.assign(cells, 0);
  r.c.assign(cells, 0);
  for (std::size_t u = 0; u < r.sample.size(); ++u) {
    const std::size_t e = at(r.timeix[u], r.group[u], T);
    if (r.cens[u] != 0) ++r.d[e];
    else ++r.c[e];
  }
  survtab(T, G, r.size, r.d, r.c, r.n, r.N, r.D);
  double chisq = 0.0;
  std::int32_t df = 0;
  calclogrank(T, G, r.D, r.N, r.O, r.c, r.d, r.n, r.ome, r.V, r.quad, chisq, df);
  const double asy = statfuns::chip(chisq, df);
  if (o.plevel >= 2) {
    outstream::line();
    std::string h(11, ' ');
    for (std::int32_t hi = 1; hi <= nall; ++hi)
      for (std::int32_t lo = 1; lo <= hi; ++lo)
        h += wrgtp(alleles.alleles[ix(lo)], alleles.alleles[ix(hi)], '/', "", 1, 10);
    outstream::line(h + " Overall");
    std::string h2 = "   Time    ";
    for (std::int32_t g = 0; g <= G; ++g) h2 += " Obs     N";
    outstream::line(h2);
    std::string rule(11, '-');
    for (std::int32_t g = 0; g <= G; ++g) rule += " ---------";
    outstream::line(rule);
    survival_rows(T, G, r.times, r.d, r.n, r.D, r.N);
  }
  if (o.plevel >= 1) {
    // The observed table has to be printed before the drops, which overwrite O, ome, V and size in
    // the shared room.
    result_rows(r, alleles, true, name);
    outstream::line();
    outstream::line("          Log-rank Chi-square = " + fw(chisq, 9, 2));
    outstream::line("   Nominal degrees of freedom = " + iw(df, 6));
    outstream::line("              Nominal P-value = " + std::string(5, ' ') + trimmed_p(asy));
  }

  // Gene dropping: the survival data stay, the genotype groups are drawn
  // afresh through the pedigrees of the used members.
  auto& mc = r.mc;
  montecarlo::mcstart(o.ordstat, chisq, mc);
  if (o.iter > 0) {
    marker_sample::start_batches(r.sample, work, alleles, r.batches);
    while (montecarlo::mcmore(mc, o.iter, o.mincnt)) {
      const std::int32_t most = montecarlo::mcahead(mc, o.iter, o.mincnt, 64);
      marker_sample::next_drop(r.sample, r.batches, work, alleles, most, [&](std::size_t u, std::int32_t lo, std::int32_t hi) {
        const std::int32_t now = hi * (hi - 1) / 2 + lo;
        const std::int32_t was = r.group[u];
        // Only members whose genotype changed are moved between groups. The time index and event
        // status stay the same, so the totals N and D at each time are unchanged and only their
        // split over the groups differs.
        if (now == was) return;
        const std::size_t e_was = at(r.timeix[u], was, T), e_now = at(r.timeix[u], now, T);
        if (r.cens[u] != 0) {
          --r.d[e_was];
          ++r.d[e_now];
        } else {
          --r.c[e_was];
          ++r.c[e_now];
        }
        --r.size[ix(was)];
        ++r.size[ix(now)];
        // The new group is remembered because the next drop is applied as a change from this one,
        // not from the observed genotypes.
        r.group[u] = now;
      });
      survtab(T, G, r.size, r.d, r.c, r.n, r.N, r.D);
      double s = 0.0;
      std::int32_t sdf = 0;
      calclogrank(T, G, r.D, r.N, r.O, r.c, r.d, r.n, r.ome, r.V, r.quad, s, sdf);
      // Drops are compared with the observed data on the chi-square alone; their degrees of
      // freedom, which can vary with the genotypes drawn, aren't passed on.
      montecarlo::mcadd(mc, s);
      if (o.plevel >= 2)
        outstream::line("Pseudosample " + iw(mc.n, 8) + ": logrank statistic=" + fw(s, 6, 1));
      if (o.plevel >= 3) {
        result_rows(r, alleles, false, name);
        outstream::line();
      }
    }
  }
  const double emp = o.iter > 0 ? montecarlo::mcpval(mc) : asy;
  pval = emp;
  if (o.plevel >= 1) {
    outstream::line("      Equalled or exceeded by = " + iw(mc.a, 0) + "/" + iw(mc.n, 0) +
                    " simulated values (" + trimmed_p(emp) + ")");
    outstream::line(" Mean (Var) simulated chi-sqs =" + fw(mc.mean, 6, 1) + " (" +
                    fw(montecarlo::mcvar(mc), 6, 1) + ")");
    montecarlo::mctop(mc);
  } else if (summary) {
    markerscan::line(cols, {name, used, events, chisq, asy, emp, mc.n, "Surv"});
  }
}

// Prints the Nelson-Aalen and Kaplan-Meier estimates for the members of active pedigrees with both
// values observed, and on request writes deviance residuals to rescol. The residuals need a second
// pass, because a member's hazard is known only once all times have been counted.
void prodlim(const Prodlim_options& o, ped_class::Ped_data& work) {
  // The distinct times with their failures and totals.
  struct Time {
    double t;
    std::int32_t d, total;
    double H;
  };
  std::vector<Time> times;
  std::int32_t used = 0, failures = 0;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      const double t = ped_class::plocus_el(work, i, o.timecol);
      const double cv = ped_class::plocus_el(work, i, o.censcol);
      if (t == missing_real || cv == missing_real) continue;
      ++used;
      auto it = std::lower_bound(times.begin(), times.end(), t, [](const Time& a, double v) { return a.t < v; });
      // times is kept sorted and free of duplicates as it grows, so tied members share one entry
      // and no later sort is needed.
      if (it == times.end() || it->t != t) it = times.insert(it, Time{t, 0, 0, 0.0});
      ++it->total;
      if (cv == 2.0) {
        ++it->d;
        ++failures;
      }
    }
  }
  if (o.plevel >= 2) {
    outstream::line();
    outstream::line(" Rank  Age-at-onset  Failed     Obs");
    outstream::line(" ----------------------------------");
    for (std::size_t r = 0; r < times.size(); ++r)
      outstream::line(" " + iw(static_cast<std::int64_t>(r + 1), 4) + "  " + fw(times[r].t, 12, 4) +
                      iw(times[r].d, 8) + iw(times[r].total, 8));
  }
  outstream::line();
  outstream::line(" Age-at-onset   Failed  Riskset   H(t)   S(t)    ase");
  outstream::line(" ---------------------------------------------------");
  double H = 0.0, S = 1.0, G = 0.0;
  std::int32_t n = used;
  std::string last_row;
  for (Time& x : times) {
    if (x.d > 0) {
      const double dn = static_cast<double>(x.d) / n;
      H += dn;
      S *= 1.0 - dn;
      // The sum in Greenwood's variance formula. One failure among 5 gives H = 0.2, S = 0.8 and G
      // = 1 / (5 * 4) = 0.05, hence a standard error of 0.8 * sqrt(0.05) = 0.1789. When everyone
      // left fails, the max avoids a division by zero, and S = 0 makes the printed error 0.
      G += static_cast<double>(x.d) / (static_cast<double>(n) * std::max(n - x.d, 1));
      last_row = " " + fw(x.t, 12, 4) + " " + iw(x.d, 8) + " " + iw(n, 8);
      if (o.plevel >= 0)
        outstream::line(last_row + " " + fw(H, 6, 4) + " " + fw(S, 6, 4) + " " + fw(S * std::sqrt(G), 6, 4));
    }
    // Times with only censored members also store the hazard reached so far, since the residuals
    // look it up there. The risk set shrinks afterwards, so those censored at a time still count
    // in its denominator.
    x.H = H;
    n -= x.total;
  }
  // In quiet mode only the last failure time is shown. H, S and G change only at failures, so they
  // still match that row after later censored times.
  if (o.plevel < 0 && !last_row.empty())
    outstream::line(last_row + " " + fw(H, 6, 4) + " " + fw(S, 6, 4) + " " + fw(S * std::sqrt(G), 6, 4));
  outstream::line();
  outstream::line(" H(t) = Nelson-Aalen estimator of integrated hazard");
  outstream::line(" S(t) = Kaplan-Meier estimator of survivor function");
  outstream::line();
  outstream::line(iw(failures, 5) + " affecteds and " + iw(used - failures, 5) + " unaffecteds used");
  if (!o.residuals) return;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      const double t = ped_class::plocus_el(work, i, o.timecol);
      if (t == missing_real) continue;
      const double cv = ped_class::plocus_el(work, i, o.censcol);
      // A member left out of the estimates has no residual of its own.
      if (cv == missing_real) {
        ped_class::plocus_el(work, i, o.rescol) = missing_real;
        continue;
      }
      const auto it =
          std::lower_bound(times.begin(), times.end(), t, [](const Time& a, double v) { return a.t < v; });
      // The search can't miss: each member with both values observed entered its time in the first
      // pass.
      const double h = it->H;
      double res = 0.0;
      if (cv == 2.0) {
        // m is the martingale residual, the event (1) less the cumulative hazard, and the deviance
        // residual takes its sign. With h = 0.2, m = 0.8 and dev = -2 * (0.8 - 1.6094) = 1.6189,
        // so the residual is 1.2724.
        const double m = 1.0 - h;
        // H = 0 cannot go with a failure at this time (it raised H).
        const double dev = -2.0 * (m + std::log(h));
        res = (m < 0.0 ? -1.0 : 1.0) * std::sqrt(std::max(dev, 0.0));
      } else {
        // For a censored member the martingale residual is -h, which reduces the deviance to 2h
        // and makes the residual zero or negative: h = 0.2 gives -0.6325.
        res = -std::sqrt(2.0 * h);
      }
      ped_class::plocus_el(work, i, o.rescol) = res;
    }
  }
}

}  // namespace survival
