// Scatter plots of traits: which members are plotted (and marked), the
// glyph codes of a symbol trait, the title, and the plot that is not made.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/read_data.hpp"
#include "descriptive/trait_plot.hpp"
#include "common/pedbuilder.hpp"

namespace {

using pedfix::Family;
using pedfix::Member;
using pedfix::X;

// Three traits (x, y, symbol) in value columns 1 to 3; the second family
// is inactive.
ped_class::Ped_data dataset() {
  // Members are numbered 1 to 5 across the families in this order. Member 2 has X, the missing
  // value, for y, and member 4 is in the inactive family, so a plot of x against y can hold just
  // 1, 3 and 5.
  return pedfix::build({Family(2, {Member(0, 0, pedfix::male, {}, {1, 2, 0}),
                                   Member(0, 0, pedfix::female, {}, {2, X, 1}),
                                   Member(1, 2, pedfix::male, {}, {3, 4, 11})}),
                        Family(1, {Member(0, 0, pedfix::male, {}, {5, 6, 2.9})}, -1),
                        Family(1, {Member(0, 0, pedfix::female, {}, {4, 5, 2.9})})},
                       0, 3);
}

// The names are padded with blanks, while the titles expected below show them trimmed. Without
// symbols, col3 keeps its default and the points share one glyph.
trait_plot::Plot_traits traits(bool symbols) {
  trait_plot::Plot_traits t;
  t.col1 = 1;
  t.col2 = 2;
  t.name1 = "x                   ";
  t.name2 = "y                   ";
  if (symbols) {
    t.col3 = 3;
    t.name3 = "s                   ";
  }
  return t;
}

std::vector<std::string> lines_of(const std::string& file) {
  return kvtest::lines_of(kvtest::read_file(file));
}

// The rows following the line name up to "] def".
std::vector<std::string> rows_after(const std::vector<std::string>& l, const std::string& name) {
  // A name that is absent gives the same empty result as a block without rows, so a test that
  // expects rows has to compare them.
  std::vector<std::string> r;
  for (std::size_t k = 0; k < l.size(); ++k) {
    if (l[k] != name) continue;
    // The step of 2 passes the name itself and the line that follows it. The inner loop moves the
    // outer k, which is harmless because the break ends the search at the first match.
    for (k += 2; k < l.size() && l[k] != "] def"; ++k) r.push_back(l[k]);
    break;
  }
  return r;
}

std::string title_line(const std::vector<std::string>& l) {
  // The size test comes first because s.size() - 9 is unsigned and would wrap on a short line.
  for (const std::string& s : l)
    if (s.size() > 10 && s.compare(s.size() - 9, 9, "title-top") == 0 && s[0] == '(') return s;
  return {};
}

}  // namespace

TEST(TraitPlot, SymbolCodes) {
  struct Case {
    double v;
    std::int32_t code;
  };
  // Values from 1 to 10 lose their fraction, so 2.9 gives 2. Whatever lies outside, such as 0.5,
  // 11 or -3, gives 10. NAN and 1e30 need that range test before the conversion, since casting
  // them to an integer is undefined.
  for (const Case c : {Case{0, 10}, Case{11, 10}, Case{2.9, 2}, Case{1, 1}, Case{10, 10},
                       Case{10.5, 10}, Case{-3, 10}, Case{0.5, 10}, Case{NAN, 10}, Case{1e30, 10}}) {
    EXPECT_EQ(trait_plot::symbol_code(c.v), c.code) << c.v;
  }
}

TEST(TraitPlot, PlotsCompleteMembersOfActivePedigreesAndMarksThem) {
  ped_class::Ped_data ped = dataset();
  const std::string out = kvtest::capture([&] { doplot("t.eps", traits(false), "f.ped", ped); });
  EXPECT_EQ(out, "");
  const auto l = lines_of("t.eps");
  EXPECT_EQ(rows_after(l, "/Data"),
            (std::vector<std::string>{"[ 1 2 ]", "[ 3 4 ]", "[ 4 5 ]"}));
  EXPECT_NE(std::find(l.begin(), l.end(), "[ Data 0 1 ] circle plot-column"), l.end());
  const std::string t = title_line(l);
  // The title is checked at its two ends, leaving the text inside the inner parentheses free.
  EXPECT_EQ(t.rfind("(Data from f.ped (", 0), 0u) << t;
  EXPECT_NE(t.find(")) (y versus x) title-top"), std::string::npos) << t;
  // untyped: 0 for the plotted members, 1 for the others, so that `chosen`
  // is 1 exactly for the plotted ones.
  const std::vector<int> marks{0, 1, 0, 1, 0};
  // untyped is indexed by member number from 1 and marks from 0, hence the i - 1.
  for (std::int32_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(ped.untyped[static_cast<std::size_t>(i)], marks[static_cast<std::size_t>(i - 1)]) << i;
    // Starting from X shows that autovar really sets the value.
    double chosen = X;
    read_data::autovar(i, read_data::auto_chosen, 0, {0}, {0}, ped, chosen);
    EXPECT_EQ(chosen, 1 - marks[static_cast<std::size_t>(i - 1)]) << i;
  }
}

TEST(TraitPlot, SymbolTraitChoosesTheGlyphs) {
  ped_class::Ped_data ped = dataset();
  doplot("s.eps", traits(true), "inline.ped", ped);
  const auto l = lines_of("s.eps");
  // 0 and 11 give the point, 2.9 the disc.
  EXPECT_EQ(rows_after(l, "/Data10"), (std::vector<std::string>{"[ 1 2 ]", "[ 3 4 ]"}));
  EXPECT_EQ(rows_after(l, "/Data2"), (std::vector<std::string>{"[ 4 5 ]"}));
  // rows_after compares whole lines, so "/Data10" does not pass for "/Data1" here.
  EXPECT_TRUE(rows_after(l, "/Data1").empty());
  // With "inline.ped" as the pedigree file, the title does not open with "Data from" and the file
  // name.
  EXPECT_EQ(title_line(l).rfind("(Kindrova plot (", 0), 0u) << title_line(l);
  EXPECT_NE(title_line(l).find("\\(symbol type represents \"s\"\\) ) title-top"), std::string::npos);
}

TEST(TraitPlot, AffectionXSpreadsItsTwoColumns) {
  ped_class::Ped_data ped = pedfix::build(
      {Family(1, {Member(0, 0, pedfix::male, {}, {1, 3})}), Family(1, {Member(0, 0, pedfix::male, {}, {2, 5})}),
       Family(1, {Member(0, 0, pedfix::male, {}, {2, 4})})},
      0, 2);
  trait_plot::Plot_traits t = traits(false);
  t.mode = 2;
  doplot("a.eps", t, "f.ped", ped);
  const auto l = lines_of("a.eps");
  const auto rows = rows_after(l, "/Data");
  ASSERT_EQ(rows.size(), 3u);
  // The x values before spreading, in member order. A plotted x may differ from its own by less
  // than 0.05, which keeps the columns 1 and 2 apart.
  const std::vector<double> x0{1, 2, 2};
  for (std::size_t k = 0; k < 3; ++k) {
    // Dropping the leading "[" lets the stream read the x value as a number.
    std::istringstream in(rows[k].substr(1));
    double x = 0;
    in >> x;
    EXPECT_LT(std::fabs(x - x0[k]), 0.05) << rows[k];
  }
  bool found = false;
  for (const std::string& s : l) found = found || s.rfind("whole-page [  0 3 ] [", 0) == 0;
  EXPECT_TRUE(found);
  EXPECT_FALSE(rows_after(l, "/vlines").empty());
}

TEST(TraitPlot, LongPedigreeFileNameIsCutInTheTitle) {
  ped_class::Ped_data ped = dataset();
  doplot("l.eps", traits(false), std::string(100, 'p'), ped);
  const std::string t = title_line(lines_of("l.eps"));
  // The name is cut from 100 to 70 characters, and the parenthesised part that follows a short
  // name is absent.
  EXPECT_EQ(t, "(Data from " + std::string(70, 'p') + ") (y versus x) title-top");
}

TEST(TraitPlot, NoCompleteObservationMakesNoFile) {
  ped_class::Ped_data ped = pedfix::build({Family(1, {Member(0, 0, pedfix::male, {}, {1, X})})}, 0, 2);
  // The old content must survive, so doplot has to find out that there is nothing to plot before
  // it opens the file for writing.
  kvtest::write_file("keep.eps", "old");
  const std::string out = kvtest::capture([&] { doplot("keep.eps", traits(false), "f.ped", ped); });
  EXPECT_EQ(out, "NOTE:  No nonmissing data to plot.\n");
  EXPECT_EQ(kvtest::read_file("keep.eps"), "old");
  // The member is marked as not plotted even though no plot is made.
  EXPECT_EQ(ped.untyped[1], 1);
}

TEST(TraitPlot, UnopenableFileIsReported) {
  ped_class::Ped_data ped = dataset();
  const std::string out = kvtest::capture([&] { doplot("no/dir/x.eps", traits(false), "f.ped", ped); });
  EXPECT_EQ(out, "ERROR:  Unable to open \"no/dir/x.eps\".\n");
}
