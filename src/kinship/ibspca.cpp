/*
 * Turns pairwise allele sharing into a few scores per individual and stores them as quantitative
 * variables. ibspca gathers the active marker columns and the members of active pedigrees, keeps
 * those observed often enough, fills a packed sharing matrix block by block on several threads and
 * hands it to the eigen solver. For scaling, dcentre first centres the matrix of dissimilarities.
 * The array s changes meaning at the decomposition: the matrix before it, the eigenvalues after
 * it. The dataset is written at the very end, so an early return leaves the variables as they
 * were.
 */
#include "kinship/ibspca.hpp"

#include <algorithm>
#include <cmath>

#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "kinship/eigen.hpp"
#include "kinship/ibs_panel.hpp"
#include "pedigree/kinship.hpp"

namespace ibspca {

namespace {

using basics::ix;
using formatter::fw;
using formatter::iw;

// Slot of element (i, j) in a packed lower triangle whose slot 0 is unused; needs j <= i. Element
// (3, 2) is at 3 + 2 = 5. The 64-bit arguments keep i * (i - 1) from overflowing at large orders.
inline std::size_t pos(std::int64_t i, std::int64_t j) { return ix(i * (i - 1) / 2 + j); }

// Fields printed six to a line: the first line after `lead`, the others
// after `more`.
void six_to_a_line(const std::vector<std::string>& fields, const std::string& lead, const std::string& more) {
  // The break comes before fields 6, 12 and so on, so six fields fill one line with no empty line
  // after it, and seven give two lines. An empty list still prints lead.
  std::string text = lead;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (f > 0 && f % 6 == 0) {
      outstream::line(text);
      text = more;
    }
    text += fields[f];
  }
  outstream::line(text);
}

}  // namespace

void dcentre(std::int32_t n, std::int32_t /*m*/, std::vector<double>& a) {
  if (n < 1) return;
  std::vector<double> r(ix(n + 1), 0.0);
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t j = 1; j <= i; ++j) {
      const double v = a[pos(i, j)];
      r[ix(i)] += v;
      // A stored element stands for both (i, j) and (j, i), so it counts in two row sums; a
      // diagonal element counts once.
      if (j != i) r[ix(j)] += v;
    }
  double g = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    r[ix(i)] /= n;
    g += r[ix(i)];
  }
  g /= n;
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t j = 1; j <= i; ++j) a[pos(i, j)] += g - r[ix(i)] - r[ix(j)];
}

void ibspca(int mode, std::int32_t nloci, const std::vector<std::string>& loc,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos, std::int32_t nord,
            const std::vector<std::int32_t>& locord, ped_class::Ped_data& work, int plevel) {
  const std::int32_t ncomp = nord;
  const std::string dashes(48, '-');
  outstream::line(dashes);
  outstream::line("IBS marker sharing: first " + iw(ncomp, 0) + " principal components");
  outstream::line(dashes);
  std::vector<std::int32_t> cols(1, 0);
  for (std::int32_t l = 1; l <= nloci; ++l)
    if (locus_types::isactivemarker(loctyp[ix(l)])) cols.push_back(locpos[ix(l)]);
  // Slot 0 of cols is a filler for 1-based use, hence the minus one; members and useful are built
  // the same way.
  const auto k = static_cast<std::int32_t>(cols.size()) - 1;
  if (k == 0) {
    outstream::line("No active markers!");
    return;
  }
  outstream::line();
  outstream::line("Pairwise mean identity-by-state sharing based on " + iw(k / 2, 0) + " to " + iw(k, 0) +
                  " markers.");
  std::vector<std::int32_t> members(1, 0);
  for (std::int32_t p = 1; p <= work.nped; ++p)
    if (work.actset[ix(p)] >= 1)
      for (std::int32_t i = work.num[ix(p - 1)] + 1; i <= work.num[ix(p)]; ++i) members.push_back(i);
  ibs_panel::Panel panel;
  ibs_panel::build(members, static_cast<std::int32_t>(members.size()) - 1, cols, k, work, panel);
  std::vector<std::int32_t> useful(1, 0);  // panel positions
  for (std::int32_t g = 1; g <= panel.n; ++g) {
    const std::int32_t o = panel.nobserved[ix(g)];
    // k / 2 rounds down: with 5 markers, 2 observed are enough. With a single marker it is 0, and
    // o >= 1 is what keeps out individuals without data.
    if (o >= 1 && o >= k / 2) useful.push_back(g);
  }
  const auto m = static_cast<std::int32_t>(useful.size()) - 1;
  if (m == 0) {
    outstream::line("No useful active individuals!");
    return;
  }
  outstream::line("There are " + iw(m, 0) + " potentially useful individuals.");
  outstream::line();
  // The decomposition holds two full M x M matrices: beyond the largest
  // matrix the program attempts it is refused, the variables untouched.
  if (static_cast<std::int64_t>(m) * m > kinship::max_kinship_elements) {
    outstream::line("ERROR: The sharing matrix of " + iw(m, 0) + " individuals is too large to decompose.");
    return;
  }

  // The sharing matrix: rows counted a block at a time on every thread,
  // the progress lines and the interrupt looked at row by row as they come.
  // Rows not reached after an interrupt keep zero sharing.
  const std::int64_t mm = m;
  std::vector<double> s(pos(mm, mm) + 1, 0.0);
  std::vector<std::int32_t> nocommon(ix(m + 1), 0);  // per row: pairs without a common marker
  // A tenth of the m(m+1)/2 packed elements. For m below 4 it is 0, and no progress lines are
  // printed.
  const std::int64_t interval = mm * (mm + 1) / 20;
  const std::int64_t started = timelib::clock_ms();
  std::int64_t without = 0;
  constexpr std::int64_t block_pairs = 1 << 20;
  bool stopped = false;
  for (std::int32_t i0 = 1; i0 <= m && !stopped;) {
    std::int32_t i1 = i0;
    // Row i adds i - 1 pairs. Rows join while the block stays within block_pairs, but one is taken
    // regardless while pairs is still 0, so a row longer than the limit cannot stall the loop. i1
    // ends one past the block.
    std::int64_t pairs = 0;
    while (i1 <= m && (pairs == 0 || pairs + i1 - 1 <= block_pairs)) pairs += i1++ - 1;
    // A worker writes row i of s and nocommon[i] for its own rows alone, so the threads need no
    // lock. Printing and the running total wait for the serial loop below.
    parallel::for_ranges(ix(i1 - i0), 1, [&](std::size_t first, std::size_t last) {
      for (std::size_t r = first; r < last; ++r) {
        const std::int32_t i = i0 + static_cast<std::int32_t>(r);
        std::int32_t missing_pairs = 0;
        for (std::int32_t j = 1; j < i; ++j) {
          const ibs_panel::Pair_counts c = ibs_panel::compare(panel, useful[ix(i)], useful[ix(j)]);
          // Two alleles per marker make 2 * nloci the upper bound: 6 shared over 4 markers is
          // 0.75. Without a common marker the element stays at its initial 0 instead of becoming 0
          // / 0.
          if (c.nloci > 0)
            s[pos(i, j)] = static_cast<double>(c.shared) / (2.0 * c.nloci);
          else
            ++missing_pairs;
        }
        nocommon[ix(i)] = missing_pairs;
      }
    });
    for (std::int32_t i = i0; i < i1; ++i) {
      if (interval > 0) {
        const std::int64_t from = pos(i, 1), to = pos(i, i - 1);
        // Starts at the first multiple of interval not below from: with interval 10 and from 22,
        // (22 + 9) / 10 * 10 = 30.
        for (std::int64_t q = (from + interval - 1) / interval * interval; q <= to && i > 1; q += interval)
          outstream::line(iw(q, 0) + "th pair completed (" + iw((timelib::clock_ms() - started) / 1000, 0) + "s)");
      }
      s[pos(i, i)] = 1.0;
      without += nocommon[ix(i)];
      if (interrupt::irupt > 0) {
        stopped = true;
        // The later rows of this block are already counted. Zeroing them makes the cut fall right
        // after row i, wherever the threads had got to.
        for (std::int32_t r = i + 1; r < i1; ++r)
          for (std::int32_t j = 1; j < r; ++j) s[pos(r, j)] = 0.0;
        break;
      }
    }
    i0 = i1;
  }
  for (std::int32_t i = 1; i <= m; ++i) s[pos(i, i)] = 1.0;
  if (without > 0)
    outstream::line("There are " + iw(without, 0) + " pairs of individuals who share no markers in common.");
  // Two steps of indexing: g is a row of the matrix, useful[g] a position in the panel, and
  // members at that position the dataset index.
  auto id = [&](std::int32_t g) { return text::pad(work.id[ix(members[ix(useful[ix(g)])])], 25); };
  for (std::int32_t i = 1; i <= std::min(m, 5); ++i) {
    std::string text = id(i);
    for (std::int32_t j = 1; j <= i; ++j) {
      text += ' ';
      formatter::put_fw(text, s[pos(i, j)], 5, 3);
    }
    outstream::line(text);
  }
  if (m >= 6) {
    std::string text = id(6);
    for (std::int32_t j = 1; j <= 6; ++j) {
      text += ' ';
      formatter::put_fw(text, s[pos(6, j)], 5, 3);
    }
    outstream::line(text + "...");
  }
  outstream::line();
  // Classical scaling with 1 - s in the place of squared distances. Two individuals sharing
  // nothing give 0, 1, 0; the row means and g are 0.5, centring gives -0.5, 0.5, -0.5, and the
  // factor turns that into 0.25, -0.25, 0.25. In the other mode the sharing matrix is decomposed
  // uncentred.
  if (mode == scaling) {
    for (std::size_t e = 1; e < s.size(); ++e) s[e] = 1.0 - s[e];
    dcentre(m, m, s);
    for (std::size_t e = 1; e < s.size(); ++e) s[e] *= -0.5;
  }
  outstream::line("Extracting principal components");
  std::vector<double> z(ix(mm * mm + 1), 0.0);
  // The call replaces s, so the corner of the sharing matrix has to be printed before it.
  // Afterwards s[1..m] is read as the eigenvalues in ascending order.
  if (eigen::eigen(1, m, s, z) != status::ok) {
    // Interrupted: no components, and the variables keep their values.
    outstream::line("NOTE:  Interrupted: no components written.");
    return;
  }
  // Component c is the c-th largest eigenvalue; none past the M-th.
  const std::int32_t have = std::min(ncomp, m);
  auto value = [&](std::int32_t c) { return s[ix(m - c + 1)]; };
  // The vectors lie one after another in z, m entries each, the largest eigenvalue's last. With m
  // = 5, entry 3 of component 2 is z[3 + 3 * 5] = z[18].
  auto entry = [&](std::int32_t g, std::int32_t c) { return z[ix(g) + ix(m - c) * ix(m)]; };
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Variances for the principal components");
    std::vector<std::string> fields;
    double total = 0.0;
    for (std::int32_t c = 1; c <= have; ++c) {
      fields.push_back(" " + formatter::gw(value(c), 10, 4));
      total += value(c);
    }
    six_to_a_line(fields, std::string(9, ' '), "");
    outstream::line("Proportion of total variance due to each component");
    fields.clear();
    for (std::int32_t c = 1; c <= have; ++c) fields.push_back("  " + fw(value(c) / total, 5, 3) + "    ");
    six_to_a_line(fields, std::string(9, ' '), std::string(9, ' '));
    outstream::line("Loadings of each variable on components");
    const std::int32_t shown = plevel >= 2 ? m : std::min(m, 10);
    for (std::int32_t g = 1; g <= shown; ++g) {
      const std::int32_t i = members[ix(useful[ix(g)])];
      const std::string name = std::string(text::rtrim(work.pedigree[ix(work.pedno[ix(i)])])) + " " +
                               std::string(text::rtrim(work.id[ix(i)]));
      fields.clear();
      for (std::int32_t c = 1; c <= have; ++c) fields.push_back(fw(entry(g, c), 7, 4) + "    ");
      six_to_a_line(fields, formatter::aw(name, 10), std::string(10, ' '));
    }
    if (shown < m) outstream::line("...");
    outstream::line();
  }
  // The scores per component: missing where the component does not exist
  // or, in scaling, where its eigenvalue is negative.
  std::vector<double> scale(ix(ncomp + 1), basics::missing_real);
  for (std::int32_t c = 1; c <= have; ++c) {
    if (mode != scaling)
      scale[ix(c)] = 1.0;
    else if (value(c) >= 0.0)
      scale[ix(c)] = std::sqrt(value(c));
  }
  std::string text = "Writing loadings on first " + iw(ncomp, 0) + " components to:";
  for (std::int32_t c = 1; c <= ncomp; ++c) text += " " + text::quoted(text::rtrim(loc[ix(locord[ix(c)])]));
  outstream::line(text + ".");
  for (std::int32_t c = 1; c <= ncomp; ++c) {
    const std::int32_t q = locpos[ix(locord[ix(c)])];
    if (q < 1 || q > work.plocus_cols) continue;
    // Clearing covers the members left out of the decomposition too, so they end missing rather
    // than with an old value. It must precede the scale test, which skips the scores of a
    // component that has none.
    for (std::size_t g = 1; g < members.size(); ++g) ped_class::plocus_el(work, members[g], q) = basics::missing_real;
    if (scale[ix(c)] == basics::missing_real) continue;
    for (std::int32_t g = 1; g <= m; ++g)
      ped_class::plocus_el(work, members[ix(useful[ix(g)])], q) = entry(g, c) * scale[ix(c)];
  }
}

}  // namespace ibspca
