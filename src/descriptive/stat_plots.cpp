#include "descriptive/stat_plots.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/chromosomes.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/grapheps.hpp"
#include "numerics/statistic_store.hpp"
#include "foundations/basics.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

namespace {

using basics::ix;
using basics::missing_real;

}  // namespace

namespace stat_plots {

double plotted_log10p(double p) { return p > 1e-20 ? -std::log10(p) : 20.0; }

void sumplot(std::string_view file) {
  using namespace locus_data;
  if (nloci == 0) return;
  bool mapped = false;
  std::int32_t n = 0;
  for (std::int32_t i = 1; i <= nloci; ++i) {
    if (map[ix(i)] != missing_real) mapped = true;
    if (locstat[ix(i)] != missing_real) ++n;
  }
  // The loci with a result in the order they are drawn: on a map, the
  // chromosomes end to end in chromosome order (codes of the same order
  // as they first come), each chromosome's loci in locus order and its
  // positions offset by the largest position of the chromosomes before it;
  // loci of one chromosome keep their positions as stored.
  std::vector<std::int32_t> drawn;
  drawn.reserve(ix(n));
  for (std::int32_t i = 1; i <= nloci; ++i)
    if (locstat[ix(i)] != missing_real) drawn.push_back(i);
  // Per drawn locus, the rank of its chromosome among the chromosomes met.
  std::vector<std::string> codes;
  std::vector<std::int32_t> chr(drawn.size(), 0);
  for (std::size_t k = 0; mapped && k < drawn.size(); ++k) {
    const std::string_view code = text::trim(group[ix(drawn[k])]);
    std::size_t c = 0;
    while (c < codes.size() && codes[c] != code) ++c;
    if (c == codes.size()) codes.emplace_back(code);
    chr[k] = static_cast<std::int32_t>(c);
  }
  std::vector<double> offset(codes.size(), 0.0);
  if (codes.size() > 1) {
    std::vector<std::size_t> order(codes.size());
    for (std::size_t c = 0; c < codes.size(); ++c) order[c] = c;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return chromosomes::chrnum(codes[a]) < chromosomes::chrnum(codes[b]);
    });
    std::vector<double> end(codes.size(), 0.0);
    for (std::size_t k = 0; k < drawn.size(); ++k) {
      const double pos = map[ix(drawn[k])];
      if (pos != missing_real) end[ix(chr[k])] = std::max(end[ix(chr[k])], pos);
    }
    std::vector<std::int32_t> rank(codes.size(), 0);
    double at = 0.0;
    for (std::size_t r = 0; r < order.size(); ++r) {
      rank[order[r]] = static_cast<std::int32_t>(r);
      offset[order[r]] = at;
      at += end[order[r]];
    }
    std::vector<std::size_t> by(drawn.size());
    for (std::size_t k = 0; k < by.size(); ++k) by[k] = k;
    std::stable_sort(by.begin(), by.end(),
                     [&](std::size_t a, std::size_t b) { return rank[ix(chr[a])] < rank[ix(chr[b])]; });
    std::vector<std::int32_t> loci(drawn.size()), chrs(drawn.size());
    for (std::size_t k = 0; k < by.size(); ++k) {
      loci[k] = drawn[by[k]];
      chrs[k] = chr[by[k]];
    }
    drawn.swap(loci);
    chr.swap(chrs);
  }
  std::vector<double> x(ix(n) + 1, 0.0), y(ix(n) + 1, 0.0);
  double last = 0.0;
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    const std::int32_t i = drawn[k];
    const std::size_t m = k + 1;
    if (mapped) {
      // A locus without a position sits at the point before it, or at the
      // start of its chromosome when it comes first there.
      if (k > 0 && chr[k] != chr[k - 1]) last = 0.0;
      const double o = offset[ix(chr[k])];
      if (map[ix(i)] != missing_real) last = map[ix(i)];
      x[m] = last + o;
    } else {
      x[m] = static_cast<double>(m);
    }
    y[m] = plotted_log10p(locstat[ix(i)]);
  }
  grapheps::Xy_layout layout;
  layout.xlabel = mapped ? "Map Position" : "Locus position";
  layout.ylabel = "-log10(P)";
  layout.title = "Summary of test results (" + timelib::current_time() + ")";
  layout.glyph = "mountain";
  layout.scale = 1.8;
  layout.style = 3;
  grapheps::draw_plot(file, false, [&](int unit) { grapheps::xy_grapheps(unit, n, x, y, layout); });
}

void qqplot(std::string_view file) {
  using namespace locus_data;
  if (nloci == 0) return;
  std::int32_t n = 0;
  statistic_store::rankstat(n);
  std::vector<double> x(ix(n) + 1, 0.0), y(ix(n) + 1, 0.0);
  for (std::int32_t i = 1; i <= n; ++i) {
    y[ix(i)] = plotted_log10p(locstat[ix(wloc[ix(i)])]);
    x[ix(i)] = std::log10(static_cast<double>(n)) - std::log10(static_cast<double>(i));
  }
  grapheps::Xy_layout layout;
  layout.xlabel = "Expected";
  layout.ylabel = "Observed -log10(P)";
  layout.title = "Quantile-Quantile plot of test results (" + timelib::current_time() + ")";
  layout.glyph = " ";
  layout.scale = 1.4;
  layout.style = 10;
  grapheps::draw_plot(file, false, [&](int unit) { grapheps::xy_grapheps(unit, n, x, y, layout); });
}

}  // namespace stat_plots
