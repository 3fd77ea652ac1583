#include "descriptive/stat_plots.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "descriptive/grapheps.hpp"
#include "descriptive/statistic_store.hpp"
#include "foundations/basics.hpp"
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
  std::vector<double> x(ix(n) + 1, 0.0), y(ix(n) + 1, 0.0);
  std::int32_t m = 0;
  double last = 0.0;
  for (std::int32_t i = 1; i <= nloci; ++i) {
    if (locstat[ix(i)] == missing_real) continue;
    ++m;
    if (mapped) {
      if (map[ix(i)] != missing_real) last = map[ix(i)];
      x[ix(m)] = last;
    } else {
      x[ix(m)] = m;
    }
    y[ix(m)] = plotted_log10p(locstat[ix(i)]);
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
