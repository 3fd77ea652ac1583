/*
 * Draws a scatter plot in two passes over the members. The first pass clears the untyped flag of
 * those with complete values and counts them; the second reads the flags back to fill the
 * coordinate arrays, which the count has sized. The flags in the shared dataset thus carry the
 * selection between the passes and stay set for the caller. The drawing itself is left to one of
 * two grapheps routines, chosen by whether a symbol trait is given.
 */
#include "descriptive/trait_plot.hpp"

#include <cmath>
#include <vector>

#include "foundations/grapheps.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

using trait_plot::Plot_traits;

namespace {

using basics::ix;

constexpr std::size_t title_length = 80;

std::string plot_title(std::string_view pedfile) {
  const std::string when = timelib::current_time();
  const std::string_view name = text::trim(pedfile);
  if (name == "inline.ped") return "Kindrova plot (" + when + ")";
  std::string t = "Data from " + std::string(name) + " (" + when + ")";
  // The cut takes the end of the text, so a long file name can cost the title its time and closing
  // bracket.
  if (t.size() > title_length) t.resize(title_length);
  return t;
}

}  // namespace

namespace trait_plot {

std::int32_t symbol_code(double value) {
  const double t = std::trunc(value);
  // The range is tested before the cast, so huge values and NaN also give 10; 10.9 gives 10, 0.5
  // gives 10.
  return t >= 1.0 && t <= 10.0 ? static_cast<std::int32_t>(t) : 10;
}

}  // namespace trait_plot

void doplot(std::string_view file, const Plot_traits& traits, std::string_view pedfile,
            ped_class::Ped_data& work) {
  const bool symbols = traits.col3 != basics::missing;
  work.untyped.assign(ix(work.nobs) + 1, 1);
  std::int32_t n = 0;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    // num holds running last indices: with num[k-1] = 4 and num[k] = 7 the members are 5 to 7.
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      if (ped_class::plocus_el(work, i, traits.col1) == basics::missing_real) continue;
      if (ped_class::plocus_el(work, i, traits.col2) == basics::missing_real) continue;
      if (symbols && ped_class::plocus_el(work, i, traits.col3) == basics::missing_real) continue;
      work.untyped[ix(i)] = 0;
      ++n;
    }
  }
  if (n == 0) {
    outstream::line("NOTE:  No nonmissing data to plot.");
    return;
  }
  std::vector<double> x(ix(n) + 1, 0.0), y(ix(n) + 1, 0.0);
  std::vector<std::int32_t> codes(symbols ? ix(n) + 1 : 0, 10);
  std::int32_t m = 0;
  // Inactive pedigrees need no test here, as their flags are still 1; m therefore ends equal to n.
  for (std::int32_t i = 1; i <= work.nobs; ++i) {
    if (work.untyped[ix(i)] != 0) continue;
    ++m;
    x[ix(m)] = ped_class::plocus_el(work, i, traits.col1);
    y[ix(m)] = ped_class::plocus_el(work, i, traits.col2);
    if (symbols) codes[ix(m)] = trait_plot::symbol_code(ped_class::plocus_el(work, i, traits.col3));
  }
  const std::string title = plot_title(pedfile);
  grapheps::draw_plot(file, false, [&](int unit) {
    if (symbols) {
      grapheps::Scatter_labels labels;
      labels.symname = traits.name3;
      labels.xname = traits.name1;
      labels.yname = traits.name2;
      labels.title = title;
      labels.scale = 1.2;
      grapheps::scatter_grapheps(unit, n, codes, x, y, labels);
    } else {
      grapheps::Xy_layout layout;
      layout.xlabel = traits.name1;
      layout.ylabel = traits.name2;
      layout.title = title;
      layout.glyph = "circle";
      layout.scale = 1.2;
      layout.style = traits.mode == 2 ? 2 : 1;
      grapheps::xy_grapheps(unit, n, x, y, layout);
    }
  });
}
