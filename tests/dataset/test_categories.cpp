// Categorical traits: level tables while reading, recoding, labels in the
// notes or in a Scheme global, and parsing a labels text back.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <string>
#include <vector>

#include "dataset/categorical_data.hpp"
#include "dataset/read_data.hpp"
#include "foundations/formatter.hpp"
#include "scripting/scheme/scheme_lang.hpp"
#include "foundations/basics.hpp"

namespace {

namespace ld = locus_data;
namespace cat = categorical_data;
using llfix::add_locus;

// Initialises the interpreter only while memsiz is 0, so the tests that need it share one
// interpreter within a process. What one test binds stays bound for those after it, hence the
// different locus names they use.
void ensure_scheme() {
  if (scheme_lang::memsiz == 0) scheme_lang::init_scheme();
}

// Reads the words of one categorical trait (value column 1) as a pedigree
// reader does, then relevels.  Returns the stored values.
struct Read {
  ped_class::Ped_data ped;
  int k = 0;
  std::string printed;
  std::vector<double> values;
};

// The words travel through the steps in a fixed order: setup_cats finds the categorical loci,
// enter_cat turns each word into a provisional number, relevel_cats replaces the numbers stored in
// the pedigree by final ones, and clean_cats empties the tables. The trait sits in value column 1
// and the filler locus q in column 2. The locus tables are global and reset here, so look at the
// notes of one Read before calling this again.
Read read_words(const std::vector<std::string>& words, const std::string& name = "cat",
                const std::string& notes = "") {
  Read r;
  llfix::reset_loci();
  add_locus("q", 9, "", basics::missing, "", 2);
  r.k = add_locus(name, 11, "", basics::missing, notes, 1);
  llfix::make_peds(r.ped, {static_cast<int>(words.size())}, 0, 2);
  cat::Cat_data cats;
  cat::setup_cats(cats);
  EXPECT_EQ(cats.ncat, 1);
  EXPECT_EQ(cats.catloc[1], r.k);
  const int c = cat::find_cat(cats, r.k);
  EXPECT_EQ(c, 1);
  std::vector<double> while_reading;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const double v = cat::enter_cat(cats, c, words[i]);
    // The provisional number has to be in the pedigree before relevel_cats runs, since that call
    // rewrites the stored values in place.
    ped_class::plocus_el(r.ped, static_cast<int>(i) + 1, 1) = v;
  }
  // Messages are captured rather than shown, so a test can require silence or an exact error text.
  r.printed = kvtest::capture([&] { cat::relevel_cats(cats, r.ped); });
  cat::clean_cats(cats);
  EXPECT_EQ(cats.ncat, 0);
  // The values belong to the pedigree, not to the level tables, so they can still be read after
  // clean_cats.
  for (std::size_t i = 0; i < words.size(); ++i)
    r.values.push_back(ped_class::plocus_el(r.ped, static_cast<int>(i) + 1, 1));
  return r;
}

// Trims the right end only: a leading blank is part of what the tests compare.
std::string notes_of(int k) { return std::string(text::rtrim(ld::locnotes[k])); }

}  // namespace

TEST(Categories, LevelsWhileReading) {
  llfix::reset_loci();
  const int k = add_locus("cat", 11, "", basics::missing, "", 1);
  add_locus("dropped_cat", 27);
  cat::Cat_data cats;
  cat::setup_cats(cats);
  ASSERT_EQ(cats.ncat, 1);  // a dropped categorical trait is not one
  EXPECT_EQ(cats.catloc[1], k);
  struct Case {
    const char* word;
    double value;
  };
  // The cases run in sequence on one table, so their order matters. Numbers follow first
  // appearance: b is 1 and a is 2, though a sorts first. Missing words use up no number, so c
  // still gets 3 after three of them, and blanks around a word do not make a new level.
  for (const Case& c : std::vector<Case>{{"b", 1}, {"a", 2}, {"b", 1}, {"", basics::missing}, {"x", basics::missing},
                                         {"NA", basics::missing}, {"c", 3}, {"  a ", 2}})
    EXPECT_DOUBLE_EQ(cat::enter_cat(cats, 1, c.word), c.value) << c.word;
  EXPECT_EQ(cats.levels[1].ncells, 3);
  cat::clean_cats(cats);
}

TEST(Categories, WordsBecomeRanksWithLabels) {
  // While reading, b, a and c are numbered 1, 2 and 3; releveling sorts the words to a, b, c, so
  // the stored values become 2, 1, 3.
  const Read r = read_words({"b", "a", "c"});
  EXPECT_EQ(r.values, (std::vector<double>{2, 1, 3}));
  EXPECT_EQ(notes_of(r.k), " 1=\"a\" 2=\"b\" 3=\"c\"");
  EXPECT_EQ(ld::locnotes[r.k].substr(0, 1), " ");
  EXPECT_EQ(r.printed, "");
}

TEST(Categories, NumericWordsKeepTheirNumbers) {
  // The missing word x gets no label and does not stop the other words from counting as numeric.
  Read r = read_words({"3", "1", "2", "x"});
  EXPECT_EQ(r.values, (std::vector<double>{3, 1, 2, basics::missing}));
  EXPECT_EQ(notes_of(r.k), "1=\"1\" 2=\"2\" 3=\"3\"");

  r = read_words({"1", "1.5"});  // a point makes the words not numeric
  // The word 1.5 is stored as its rank, 2, and only the label keeps its text.
  EXPECT_EQ(r.values, (std::vector<double>{1, 2}));
  EXPECT_EQ(notes_of(r.k), " 1=\"1\" 2=\"1.5\"");

  r = read_words({"2", "1"}, "cat", "1=never 2=always");  // labels already given
  EXPECT_EQ(r.values, (std::vector<double>{2, 1}));
  EXPECT_EQ(notes_of(r.k), "1=never 2=always");

  r = read_words({"b", "a"}, "cat", "old notes");  // words always rebuild
  EXPECT_EQ(notes_of(r.k), " 1=\"a\" 2=\"b\"");
}

TEST(Categories, LongLabelsGoToTheSchemeGlobal) {
  ensure_scheme();
  // These labels take 48 characters, against 18 for the three one-letter levels that went into the
  // notes above. Too long for the notes, they go to the Scheme global, and the notes stay as
  // given.
  const Read r = read_words({"never", "former", "current", "occasional"}, "smoke", "Smoking");
  const std::string labels = " 1=\"current\" 2=\"former\" 3=\"never\" 4=\"occasional\"";
  EXPECT_EQ(r.values, (std::vector<double>{3, 2, 1, 4}));
  EXPECT_EQ(notes_of(r.k), "Smoking");  // the notes keep their content
  // get_notes takes both the locus name and its notes: it returns the labels held in the global
  // when there are some, and otherwise the notes text.
  const std::string fetched(text::rtrim(get_notes(ld::loc[r.k], ld::locnotes[r.k], 200)));
  EXPECT_EQ(fetched, labels);
  EXPECT_EQ(r.printed, "");
}

TEST(Categories, LabelsFromDataAreNeverEvaluated) {
  ensure_scheme();
  // A label ending in a backslash and a label that spells Scheme code.
  Read r = read_words({"a\\", "\")(define(pwned)1)(display\"", "plainword_long_enough"}, "evil");
  const std::string notes(text::rtrim(get_notes(ld::loc[r.k], ld::locnotes[r.k], 400)));
  // The quotes and the backslash come back exactly as read, with no escape characters added to the
  // labels.
  EXPECT_EQ(notes, " 1=\"\")(define(pwned)1)(display\"\" 2=\"a\\\" 3=\"plainword_long_enough\"");
  EXPECT_FALSE(scheme_lang::isbound("pwned"));
  EXPECT_EQ(r.printed, "");

  // A locus name that spells Scheme code only names the global.
  r = read_words({"first_long_level", "second_long_level"}, "q\")(define(zz)2)(\"");
  EXPECT_FALSE(scheme_lang::isbound("zz"));
  // The global is called labels_ followed by the locus name, character for character, even where
  // the name holds quotes and parentheses.
  EXPECT_TRUE(scheme_lang::isbound("labels_q\")(define(zz)2)(\""));
  EXPECT_EQ(r.printed, "");
}

TEST(Categories, ManyLevelsShowAsterisks) {
  ensure_scheme();
  std::vector<std::string> words;
  // Zero padding makes the sorted order of the words equal their numeric order, so word i gets
  // level i.
  for (int i = 1; i <= 1000; ++i) words.push_back("w" + formatter::iw(i, 4, 4));
  const Read r = read_words(words, "many");
  EXPECT_DOUBLE_EQ(r.values[999], 1000.0);
  const std::string labels = get_notes(ld::loc[r.k], ld::locnotes[r.k], 16384);
  // The level number has three places in the labels text, so level 1000 prints as asterisks, while
  // the stored value above is still 1000. The whole text is about 11,900 characters, within the
  // limit of 16384.
  EXPECT_NE(labels.find(" 999=\"w0999\" ***=\"w1000\""), std::string::npos);
}

TEST(Categories, LabelsTooLongAreRefusedNotCut) {
  ensure_scheme();
  std::vector<std::string> words;
  // Each entry takes 16 to 18 characters, so 2000 of them come to about 35,900, well over the
  // limit of 16384.
  for (int i = 1; i <= 2000; ++i) words.push_back("level_" + formatter::iw(i, 5, 5));
  const Read r = read_words(words, "huge", "kept");
  EXPECT_EQ(r.printed,
            "ERROR: Category labels of \"huge\" need more than 16384 characters and are not "
            "stored.\n");
  EXPECT_EQ(notes_of(r.k), "kept");
  // Nothing was stored in a global for this locus, not even a shortened list, so get_notes falls
  // back on the notes.
  const std::string fetched(text::rtrim(get_notes(ld::loc[r.k], ld::locnotes[r.k], 100)));
  EXPECT_EQ(fetched, "kept");
  EXPECT_DOUBLE_EQ(r.values[1999], 2000.0);  // the values are still recoded
}

TEST(Categories, AppendAnnotation) {
  table_cell_type::Table_cell cell;
  table_cell_type::set_table_cell(cell, std::nullopt, std::nullopt, "abc");
  std::string t(8, ' ');
  EXPECT_TRUE(cat::append_annotation(cell, t, 1));  // no gap on a blank text
  EXPECT_EQ(t, "abc     ");
  // The text keeps its fixed length of 8: three characters, a gap of one and three more fill 7 of
  // them.
  EXPECT_TRUE(cat::append_annotation(cell, t, 1));
  EXPECT_EQ(t, "abc abc ");
  // Seven characters are taken, so another three would need at least 10 of the 8.
  EXPECT_FALSE(cat::append_annotation(cell, t));  // would not fit: unchanged
  EXPECT_EQ(t, "abc abc ");
}

TEST(Categories, ExtractPairs) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> pairs;  // sorted
  };
  const std::vector<Case> cases = {
      {"1=\"a\" 2=\"b\"", {{"1", "a"}, {"2", "b"}}},
      {"Smoking status: 1=never 2=former", {{"1", "never"}, {"2", "former"}}},
      {" 1=\"two words\" 3=\"c\"", {{"1", "two words"}, {"3", "c"}}},
      {"", {}},
      {"no pairs here", {}},
  };
  for (const auto& c : cases) {
    contingency_table::Table_data t;
    cat::extract_cat(c.text, t);
    // The table has its two dimensions, level and label, even when the text holds no pair.
    EXPECT_EQ(t.ndim, 2);
    std::vector<std::pair<std::string, std::string>> got;
    for (int j = 1; j <= t.ncells; ++j) {
      // t.order lists the cells in sorted sequence, counted from 1; row[1] is then the level and
      // row[2] its label without the quotes.
      const auto& row = t.cells[t.order[j]];
      got.emplace_back(row[1].svalue, row[2].svalue);
    }
    EXPECT_EQ(got, c.pairs) << c.text;
    contingency_table::clean_table(t);
  }
  contingency_table::Table_data t;
  cat::extract_cat("1=a 1=a 2=b", t);
  ASSERT_EQ(t.ncells, 2);
  EXPECT_EQ(t.counts[1], 2);  // equal pairs share a cell
  contingency_table::clean_table(t);
}
