// Model formulas: bracket expansion, parsing into terms and the column
// counts of the design.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/lochash_class.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "models/formula_class.hpp"

namespace {

using formula_class::Formula_data;

// A word list as the interpreter keeps it: fixed 40-character words,
// slot 0 unused, room for `size` words.
std::vector<std::string> words_of(const std::string& formula, std::size_t size = 1000) {
  // One slot more than `size`, as slot 0 is never filled. The list's length is also the limit that
  // the expansion reports when it runs out of room.
  std::vector<std::string> w(size + 1, std::string(40, ' '));
  std::istringstream in(formula);
  std::string t;
  std::size_t k = 0;
  while (in >> t) text::assign(w[++k], t);
  return w;
}

// Must split the text just as words_of does, because its count serves as the index of the last
// word there.
std::int32_t count_words(const std::string& formula) {
  std::istringstream in(formula);
  std::string t;
  std::int32_t n = 0;
  while (in >> t) ++n;
  return n;
}

// Both ends are included and the padding is trimmed from each word; a last below first gives an
// empty string.
std::string joined(const std::vector<std::string>& w, std::int32_t first, std::int32_t last) {
  std::string s;
  for (std::int32_t k = first; k <= last; ++k) {
    if (k > first) s += ' ';
    s += std::string(text::trim(w[static_cast<std::size_t>(k)]));
  }
  return s;
}

struct Expanded {
  int status = 0;
  std::string words, out;
};

// The expansion rewrites w in place and moves last to the new end, so the words are joined only
// afterwards: "( a b ) ^ 2" goes in as 6 words and comes out as the 5 of "a b b * a".
Expanded expand(const std::string& formula, std::size_t size = 1000) {
  auto w = words_of(formula, size);
  std::int32_t last = count_words(formula);
  Expanded e;
  e.out = kvtest::capture([&] { e.status = formula_class::expand_form(1, last, w); });
  e.words = joined(w, 1, last);
  return e;
}

// The loci a, b, c, d, mk (indices 1..5).
struct Names {
  std::vector<std::string> loc;
  idhash_class::Hash_table hash;
  // The names are padded to 20 characters behind a blank slot 0, and the table is hashed only once
  // it is complete. The 5 must match the number of names.
  Names() {
    loc = {std::string(20, ' ')};
    for (const char* n : {"a", "b", "c", "d", "mk"}) loc.push_back(text::pad(n, 20));
    lochash_class::make_lochash(5, loc, hash);
  }
};

struct Parsed {
  Formula_data form;
  std::string out;
};

// Goes straight to create_form without expanding, so brackets reach the parser as plain words. The
// names are built on the first call and shared by later ones, while each call fills a form of its
// own.
Parsed parse(const std::string& formula) {
  static const Names names;
  auto w = words_of(formula);
  Parsed p;
  p.out = kvtest::capture(
      [&] { formula_class::create_form(1, count_words(formula), w, names.loc, names.hash, p.form); });
  return p;
}

// Copies elements 1 to n, leaving out the unused slot 0; v must hold at least n + 1 elements.
std::vector<std::int32_t> part(const std::vector<std::int32_t>& v, std::int32_t n) {
  return std::vector<std::int32_t>(v.begin() + 1, v.begin() + 1 + n);
}

}  // namespace

// A power adds products of distinct names up to that many factors, so 5 on three names gives no
// more than 3 does, and 0 gives the same as 1. A factor beside a bracket is spread over its
// members and stays on the side where it was written.
TEST(FormulaExpansion, TableOfExpansions) {
  struct Case {
    const char* formula;
    const char* expanded;
  } cases[] = {
      {"a + b + a * b", "a b a * b"},
      {"( a b ) ^ 2", "a b b * a"},
      {"( a b c ) ^ 2", "a b c c * b c * a b * a"},
      {"( a b c ) ^ 3", "a b c c * b c * a b * a c * b * a"},
      {"( a b c ) ^ 5", "a b c c * b c * a b * a c * b * a"},
      {"( a b ) ^ 1", "a b"},
      {"( a b ) ^ 0", "a b"},
      {"( a + b ) * c", "a * c b * c"},
      {"c * ( a b )", "c * a c * b"},
      {"d c * ( a b )", "d c * a c * b"},
      {"d ( a b ) * c", "d a * c b * c"},
      {"( ( a b ) )", "a b"},
      // A product of two brackets is left for the parse to refuse.
      {"( a b ) * ( c d )", "( a b ) * ( c d )"},
      {"* ( a b )", "* ( a b )"},
  };
  for (const Case& c : cases) {
    const Expanded e = expand(c.formula);
    EXPECT_EQ(e.status, status::ok) << c.formula;
    EXPECT_EQ(e.words, c.expanded) << c.formula;
  }
}

TEST(FormulaExpansion, PrintsTheFormulaWithoutItsPlusSigns) {
  // The echo shows the formula before its expansion, with the plus signs already gone.
  EXPECT_EQ(expand("( a + b ) ^ 2").out, "( a b ) ^ 2\n");
}

TEST(FormulaExpansion, BadBracketsAndOperands) {
  struct Case {
    const char* formula;
    int status;
    // The older numeric code that ifail derives from the status: both kinds of unmatched bracket
    // share -1, and a missing operand gives -2.
    std::int32_t ifail;
    const char* message;
  } cases[] = {
      {"a )", status::formula_unmatched, -1, "ERROR: Unmatched R bracket!\n"},
      {"( a b", status::formula_unmatched, -1, "ERROR: Unmatched L bracket!\n"},
      {"( ) * c", status::formula_operand, -2, ""},
      {"( a b ) ^", status::formula_operand, -2, ""},
  };
  for (const Case& c : cases) {
    const Expanded e = expand(c.formula);
    EXPECT_EQ(e.status, c.status) << c.formula;
    EXPECT_EQ(formula_class::ifail(e.status), c.ifail) << c.formula;
    // Cuts off the echoed formula, the first line, to leave the message alone. An empty message
    // means that the status is the only sign of failure.
    EXPECT_EQ(e.out.substr(e.out.find('\n') + 1), c.message) << c.formula;
  }
}

TEST(FormulaExpansion, AnExpansionBeyondTheWordListIsRefused) {
  // ( a b c d ) ^ 4 expands to 2 + 4 + 6 x 3 + 4 x 5 + 7 = 51 words.
  const Expanded small = expand("( a b c d ) ^ 4", 40);
  // The 51 words needed do not fit in 40 but do fit in the 60 tried below, so the refusal comes
  // from the room given and not from the formula.
  EXPECT_EQ(small.status, status::formula_too_long);
  EXPECT_EQ(formula_class::ifail(small.status), -3);
  EXPECT_NE(small.out.find("ERROR: Expanded formula exceeds 40!"), std::string::npos);
  EXPECT_EQ(expand("( a b c d ) ^ 4", 60).status, status::ok);
}

TEST(FormulaParse, MainEffectsAndAnInteraction) {
  const Parsed p = parse("a + b + a * b");
  const Parsed q = parse("a b b * a");
  for (const Parsed* r : {&p, &q}) {
    const Formula_data& f = r->form;
    EXPECT_EQ(r->out, "");
    EXPECT_TRUE(f.Intercept);
    EXPECT_EQ(f.Nterms, 3);
    EXPECT_EQ(f.Neff, 2);
    // Maxlev is the largest Termdim, the number of names in the longest product, and not a number
    // of factor levels, which are still unknown after a parse.
    EXPECT_EQ(f.Maxlev, 2);
    EXPECT_EQ(part(f.Effects, 2), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(part(f.InFormula, 2), (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(part(f.Termdim, 3), (std::vector<std::int32_t>{1, 1, 2}));
    // The names within a product come back in index order, so b * a and a * b give the same term.
    EXPECT_EQ(formula_class::term_var(f, 3, 1), 1);
    EXPECT_EQ(formula_class::term_var(f, 3, 2), 2);
    // A main effect has no second name, and its spare place reads 0.
    EXPECT_EQ(formula_class::term_var(f, 1, 2), 0);
  }
  // The written order of a name that comes later is kept in Effects.
  EXPECT_EQ(part(q.form.Effects, 2), part(p.form.Effects, 2));
  EXPECT_EQ(part(parse("b a").form.Effects, 2), (std::vector<std::int32_t>{2, 1}));
}

TEST(FormulaParse, InterceptRepeatsAndSelfProducts) {
  // The words "- 1" switch the intercept off and add no term.
  const Parsed p = parse("a + b - 1");
  EXPECT_FALSE(p.form.Intercept);
  EXPECT_EQ(p.form.Nterms, 2);
  const Parsed q = parse("a * b");
  EXPECT_EQ(q.form.Nterms, 1);
  // Both names are effects, but neither stands as a term by itself, so InFormula is 0 for each.
  EXPECT_EQ(part(q.form.InFormula, 2), (std::vector<std::int32_t>{0, 0}));
  // Repeats are not merged: a, a * a and a are three terms over one effect.
  const Parsed r = parse("a a * a a");
  EXPECT_EQ(r.form.Neff, 1);
  EXPECT_EQ(r.form.Nterms, 3);
  EXPECT_EQ(formula_class::term_var(r.form, 2, 2), 1);
}

TEST(FormulaParse, EveryBadWordIsReported) {
  struct Case {
    const char* formula;
    const char* out;
  } cases[] = {
      {"a - b", "ERROR: In model formula \"-b\" not allowed.\n"},
      {"* a", "ERROR: In model formula \"*\" requires two arguments.\n"},
      {"a * * b", "ERROR: In model formula \"*\" requires two arguments.\n"},
      {"a *", "ERROR: In model formula \"*\" requires two arguments.\n"},
      {"a zz b yy", "ERROR: In model formula \"zz\" is not a locus.\n"
                    "ERROR: In model formula \"yy\" is not a locus.\n"},
      {"( a b ) * ( c d )", "ERROR: In model formula \"(\" is not a locus.\n"
                            "ERROR: In model formula \")\" is not a locus.\n"
                            "ERROR: In model formula \"(\" is not a locus.\n"
                            "ERROR: In model formula \")\" is not a locus.\n"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.formula);
    // One bad word empties the whole form, even when other words are good, so a caller can test
    // Nterms for failure.
    EXPECT_EQ(p.form.Nterms, 0) << c.formula;
    EXPECT_TRUE(p.form.Effects.empty()) << c.formula;
    EXPECT_EQ(p.out, c.out) << c.formula;
  }
}

TEST(FormulaColumns, LevelCountsGiveTheDesignColumns) {
  struct Case {
    const char* formula;
    // Here a has 3 levels and b has 2. With an intercept a main effect loses its reference level,
    // giving 2 and 1, and their product 2 x 1 = 2, so 1 + 2 + 1 + 2 = 6 columns. A lone a * b
    // takes the 3 x 2 = 6 combinations less one for the intercept.
    std::vector<std::int32_t> termlev;
    std::int32_t cols;
  } cases[] = {
      {"a b a * b", {2, 1, 2}, 6},
      {"a * b", {5}, 6},
      {"a b - 1", {3, 2}, 5},
      {"a * b - 1", {6}, 6},
      {"a a * b", {2, 4}, 7},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.formula);
    Formula_data& f = p.form;
    // The parse leaves the level counts at 0; they must be set before sumcols_form, which derives
    // the column counts from them.
    f.Nlev[1] = 3;  // a
    if (f.Neff >= 2) f.Nlev[2] = 2;  // b
    formula_class::sumcols_form(f);
    EXPECT_EQ(part(f.Termlev, f.Nterms), c.termlev) << c.formula;
    EXPECT_EQ(f.DesignCols, c.cols) << c.formula;
    // Mainlen is the sum of the levels, 3 + 2, and Maxrows their product, 3 x 2. Neither depends
    // on the terms, so all the cases share them.
    EXPECT_EQ(f.Mainlen, 5) << c.formula;
    EXPECT_EQ(f.Maxrows, 6) << c.formula;
    // Sta and Fin mark each effect's stretch of the main-effect levels: 1 to 3 for a, then 4 to 5
    // for b.
    EXPECT_EQ(part(f.Sta, 2), (std::vector<std::int32_t>{1, 4})) << c.formula;
    EXPECT_EQ(part(f.Fin, 2), (std::vector<std::int32_t>{3, 5})) << c.formula;
  }
}

TEST(FormulaTest, ShowsTheExpandedRecord) {
  static const Names names;
  auto w = words_of("( a b c ) ^ 2");
  // The 7 is the word count before expansion. Termlist reads downwards, one column a term: the
  // fourth, 2 over 3, is b * c. The level fields stay 0 because no data has supplied any counts.
  const std::string out = kvtest::capture([&] { formula_class::test_form(1, 7, w, names.loc, names.hash); });
  EXPECT_EQ(out,
            "( a b c ) ^ 2\n"
            "Intercept :  T\n"
            "Nterms    :  6\n"
            "Maxlev    :  2\n"
            "Neff      :  3\n"
            "Mainlen   :  0\n"
            "Maxrows   :  0\n"
            "DesignCols:  0\n"
            "Effects   :  1 2 3\n"
            "Nlev      :  0 0 0\n"
            "Sta       :  0 0 0\n"
            "Fin       :  0 0 0\n"
            "InFormula :  1 1 1\n"
            "Termlist  :  1 2 3 2 1 1\n"
            "             0 0 0 3 3 2\n"
            "Termdim   :  1 1 1 2 2 2\n"
            "Termlev   :  0 0 0 0 0 0\n");
}
