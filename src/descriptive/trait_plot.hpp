// Scatter plots of traits (`plo`): one trait against another for the
// members of the active pedigrees, as an EPS file, optionally with the
// glyph of each point chosen by a third trait.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace trait_plot {

// The traits of one plot, by value column and name.
struct Plot_traits {
  int mode = 1;                        // 2 when the x trait is an affection trait
  std::int32_t col1 = 0;               // the x trait
  std::int32_t col2 = 0;               // the y trait
  std::int32_t col3 = basics::missing; // the symbol trait, missing for none
  std::string name1;
  std::string name2;
  std::string name3;
};

// The glyph code of a symbol value: its integer part when that is 1..10,
// else 10 (0, 11 and 2.9 give 10, 10 and 2).
std::int32_t symbol_code(double value);

}  // namespace trait_plot

// Plots col2 against col1 for every member of an active pedigree with both
// values (and the symbol value, with a symbol trait) into file, on a page
// of 599 x 500 points.  Without a symbol trait the points are circles (mode
// 2: the x values 1 and 2 of an affection trait spread a little, with
// dashed lines at 1 and 2); with one, the glyph of each point is its symbol
// value truncated when that gives 1..10, else 10 (an affection trait: open
// circles unaffected, discs affected).  The title names pedfile ("Kindrova
// plot" for inline data, pedfile "inline.ped").
// The untyped flags end as 0 for the plotted members and 1 for everyone
// else.  No member to plot: "NOTE:  No nonmissing data to plot." and no
// file is made or changed.
void doplot(std::string_view file, const trait_plot::Plot_traits& traits, std::string_view pedfile,
            ped_class::Ped_data& work);
