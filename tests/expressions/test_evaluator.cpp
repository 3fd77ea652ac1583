// Expressions as the command-line splitter delivers them (words separated
// by blanks) and what they reduce to: the kind of each result word and both
// of its columns.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "expressions/evaluator.hpp"
#include "expressions/expression_entry.hpp"
#include "expressions/parser_data.hpp"
#include "foundations/basics.hpp"

namespace {

constexpr double M = basics::missing_real;

// The words of one line, numbered from 1, with their kinds, tags and values in parallel arrays.
// The status ok starts at -1, which is neither success (1) nor refusal (0), so a test can tell
// that classification has set it.
struct Tokens {
  std::vector<std::string> words{""};
  evaluator::Word_kinds wtyp = evaluator::Word_kinds(64, 0);
  evaluator::Word_tags wtag = evaluator::Word_tags(64, 0);
  evaluator::Word_values expr = evaluator::Word_values(64, {0.0, 0.0});
  int n = 0;
  int ok = -1;
};

Tokens classify(const std::string& line) {
  Tokens t;
  std::istringstream in(line);
  std::string w;
  while (in >> w) t.words.push_back(w);
  // The filler in slot 0 is not a word, so it is taken off the count.
  t.n = static_cast<int>(t.words.size()) - 1;
  // Room for the longest lines as well (the caller's arrays hold n + 1).
  if (t.words.size() + 1 > t.wtyp.size()) {
    t.wtyp.resize(t.words.size() + 1, 0);
    t.wtag.resize(t.words.size() + 1, 0);
    t.expr.resize(t.words.size() + 1, {0.0, 0.0});
  }
  expression_entry::typwords(1, t.n, t.words, t.wtyp, t.wtag, t.expr, t.ok);
  return t;
}

// One reduced word. In the table below, kind 2 is a plain number, held alike in both columns, 3 a
// genotype with one allele in each column, 4 a missing value, 5 a missing genotype and 6 the
// placeholder left by a domain error.
struct Result {
  int kind;
  double a, b;
};

// Every statement result of a calculator line, or nothing when it fails.
std::vector<Result> evaluate(const std::string& line) {
  Tokens t = classify(line);
  // A line refused in classification never reaches the parser. Both kinds of failure give an empty
  // list, so tests that expect a failure do not tell which of the two stages refused the line.
  if (t.ok != 1) return {};
  int res = 0;
  // The parser reduces the arrays in place and lowers n to the number of results, which then stand
  // in slots 1 to n. That is why the loop below runs over n and not over the original words.
  evaluator::parser(t.n, t.wtyp, t.wtag, t.expr, res);
  if (res != 0) return {};
  std::vector<Result> out;
  for (int i = 1; i <= t.n; ++i)
    out.push_back({t.wtyp[static_cast<std::size_t>(i)], t.expr[static_cast<std::size_t>(i)][0],
                   t.expr[static_cast<std::size_t>(i)][1]});
  return out;
}

// Both columns are spelled out even for plain numbers, so that a result which fills only the first
// column is noticed.
struct Case {
  const char* line;
  int kind;
  double a, b;
};

class OneResult : public testing::TestWithParam<Case> {};

TEST_P(OneResult, ReducesToOneWord) {
  const Case& c = GetParam();
  const auto r = evaluate(c.line);
  // This has to stop the test, because the checks below read r[0], which does not exist when the
  // line fails.
  ASSERT_EQ(r.size(), 1u) << c.line;
  EXPECT_EQ(r[0].kind, c.kind) << c.line;
  EXPECT_DOUBLE_EQ(r[0].a, c.a) << c.line;
  EXPECT_DOUBLE_EQ(r[0].b, c.b) << c.line;
}

// Powers group from the right, 2 ^ (3 ^ 2) = 2 ^ 9 = 512, and subtraction from the left, (2 - 3) -
// 4 = -5. A leading minus is applied after the power, so - 2 ^ 2 is -4. Only 1 counts as true in
// logic: 2 or 0 gives 0. A missing operand matters only if it could change the outcome, so x and 0
// is 0 but x and 1 is missing. A lone = between numbers yields its right side, whereas = =
// compares. Genotype literals are put in ascending order, 2/1 becoming 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Table, OneResult,
    testing::Values(
        // precedence and associativity
        Case{"2 ^ 3 ^ 2", 2, 512, 512}, Case{"2 - 3 - 4", 2, -5, -5},
        Case{"- 2 ^ 2", 2, -4, -4}, Case{"sqrt 4 ^ 2", 2, 4, 4},
        Case{"( 1 + 2 ) * 3", 2, 9, 9}, Case{"neg 3", 2, -3, -3}, Case{"2 * - 3", 2, -6, -6},
        Case{"2 + 3 * 4", 2, 14, 14}, Case{"7 mod 3", 2, 1, 1}, Case{"- 7 mod 3", 2, -1, -1},
        Case{"1 < 2 < 3", 2, 1, 1}, Case{"not 1 eq 2", 2, 1, 1},
        // joined comparisons
        Case{"2 < = 3", 2, 1, 1}, Case{"3 > = 4", 2, 0, 0}, Case{"2 = = 2", 2, 1, 1},
        Case{"2 ^ = 2", 2, 0, 0}, Case{"2 / = 3", 2, 1, 1},
        // missing values and three-valued logic
        Case{"1 / 0", 4, M, M}, Case{"1 / 0 + 1", 4, M, M}, Case{"x + 1", 4, M, M},
        Case{"x eq x", 2, 1, 1}, Case{"x ne x", 2, 0, 0}, Case{"x and 0", 2, 0, 0},
        Case{"x or 1", 2, 1, 1}, Case{"x and 1", 4, M, M}, Case{"2 or 0", 2, 0, 0},
        Case{"X", 4, M, M}, Case{"NA + 1", 4, M, M}, Case{"- 9999", 2, M, M},
        Case{"istyp x", 2, 0, 0}, Case{"untyp x", 2, 1, 1},
        // domain errors are placeholders that stay so
        Case{"sqrt - 1", 6, M, M}, Case{"sqrt - 1 + 1", 6, M, M}, Case{"log 0", 6, M, M},
        Case{"NUM", 6, M, M},
        // genotype literals
        Case{"2/1", 3, 1, 2}, Case{"A/B", 3, 10065, 10066}, Case{"/B/", 2, 10066, 10066},
        Case{"./.", 5, M, M}, Case{"1/2 eq 2", 2, 1, 1}, Case{"1/2 eq 3", 2, 0, 0},
        Case{"1/2 eq 2/1", 2, 1, 1}, Case{"1/2 ge 1/1", 2, 1, 1}, Case{"1/2 le 1/1", 2, 0, 0},
        Case{"alla 1/2", 2, 1, 1}, Case{"allb 1/2", 2, 2, 2}, Case{"ishet 1/2", 2, 1, 1},
        Case{"ishom 1/2", 2, 0, 0}, Case{"1/2 + 1", 3, 2, 3}, Case{"1/2 - 1", 3, 0, 1},
        Case{"istyp 1/2", 2, 1, 1}, Case{"x/x + 1", 5, M, M},
        // constants, words and functions
        Case{"3 = 4", 2, 4, 4}, Case{"Y", 2, 2, 2}, Case{"N", 2, 1, 1}, Case{"y", 2, 1, 1},
        Case{"n", 2, 0, 0}, Case{"pi", 2, 3.141592653589793, 3.141592653589793},
        Case{"eps", 2, 2.220446049250313e-16, 2.220446049250313e-16},
        Case{"round 2.5", 2, 3, 3}, Case{"round - 2.5", 2, -3, -3}, Case{"int - 2.7", 2, -2, -2},
        Case{"fact 5", 2, 120, 120},
        // if / then / else
        Case{"if 0 then 1 else 2", 2, 2, 2}, Case{"if 1 then 1 else 2", 2, 1, 1},
        Case{"if 0 then 1", 2, M, M}, Case{"if 0.9 then 1 else 2", 2, 2, 2},
        Case{"if - 9999 then 1 else 2", 2, 1, 1},
        Case{"if 1 then if 0 then 1 else 2 else 3", 2, 2, 2},
        Case{"if 0 then if 0 then 1 else 2 else 3", 2, 3, 3}));

TEST(Parser, SideBySideBracketsAndColonsGiveOneResultEach) {
  const auto r = evaluate("( 1 ) ( 2 )");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].a, 1);
  EXPECT_EQ(r[1].a, 2);
  // Colons separate statements, and their results keep the order in which they were written.
  const auto s = evaluate("1 : 2 : 3");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].a, 1);
  EXPECT_EQ(s[1].a, 2);
  EXPECT_EQ(s[2].a, 3);
}

// These lines cover an open bracket, values without an operator, missing operands, keywords out of
// place and an empty statement. A missing condition after if is a failure too, and does not fall
// through to the else branch.
TEST(Parser, FailsOnBrokenLines) {
  for (const char* line : {"( 1", "1 2", "+", "1 +", "then 1", "if then 1", "begin 1",
                           "if x then 1 else 2", "1 : : 2"})
    EXPECT_TRUE(evaluate(line).empty()) << line;
}

// Twenty statements give twenty results. With a twenty-first the whole line fails, so a caller
// never gets the first twenty as if they were everything.
TEST(Parser, ALineOfMoreThanTwentyStatementsIsRefusedNotCut) {
  std::string twenty = "1", more = "1";
  for (int k = 2; k <= 20; ++k) twenty += " : " + std::to_string(k);
  for (int k = 2; k <= 21; ++k) more += " : " + std::to_string(k);
  EXPECT_EQ(evaluate(twenty).size(), 20u);
  EXPECT_TRUE(evaluate(more).empty());
}

// The same line gives two results when the arrays have 64 entries. Cut to 7, they hold slot 0 and
// the six words and nothing more, and the parser must report failure through res instead of
// writing past the end.
TEST(Parser, ABracketPairThatWouldOutgrowTheListIsRefused) {
  Tokens t = classify("( 1 ) ( 2 )");
  t.wtyp.resize(7);
  t.wtag.resize(7);
  t.expr.resize(7);  // room for the six words, not for a seventh
  int res = 0;
  evaluator::parser(t.n, t.wtyp, t.wtag, t.expr, res);
  EXPECT_EQ(res, 1);
}

// "(" depth times, the inner text, ")" depth times, as the splitter gives them.
std::string nested(int depth, const std::string& inner) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "( ";
  s += inner;
  for (int i = 0; i < depth; ++i) s += " )";
  return s;
}

TEST(Parser, DeepBracketsGiveAValueOrAFailureNeverACrash) {
  // Ordinary nesting reduces as it always did.
  for (int depth : {1, 10, 40}) {
    // The brackets must not alter the value: at every depth, (1 + 2) * 3 = 9.
    const auto r = evaluate(nested(depth, "1 + 2") + " * 3");
    ASSERT_EQ(r.size(), 1u) << depth;
    EXPECT_EQ(r[0].a, 9) << depth;
  }
  // The reduction is a loop over the word list with a bounded number of
  // visits: a line as long as a command line holds (10000 words at most)
  // comes back refused, whatever its depth.
  for (int depth : {1000, 4999}) {
    // At depth 4999 this line has 2 * 4999 + 1 = 9999 words, just below the limit named above.
    EXPECT_TRUE(evaluate(nested(depth, "1")).empty()) << depth;
    EXPECT_TRUE(evaluate("x = " + nested(depth, "1")).empty()) << depth;
    EXPECT_TRUE(evaluate(nested(depth, "1 eq 1")).empty()) << depth;
    EXPECT_TRUE(evaluate("if " + nested(depth, "1") + " then 2 else 3").empty()) << depth;
  }
  // Unbalanced deep brackets are refused too.
  EXPECT_TRUE(evaluate(nested(4999, "1").substr(0, 2 * 4999 + 1)).empty());
  // Each opening bracket takes two characters with its blank, so cutting at 2 * 4999 separates the
  // openers from the rest. The line before keeps all openers and the 1; this one keeps the 1 and
  // all closers.
  EXPECT_TRUE(evaluate(nested(4999, "1").substr(2 * 4999)).empty());
}

TEST(Typwords, ClassifiesByPriorityAndReportsUnknownWords) {
  Tokens t = classify("sex x X . NA Y 1/2 ( 12");
  EXPECT_EQ(t.ok, 1);
  // Slot 0 is filler, so the first real entry is the 1 for sex. Lower-case x is of kind 0, like
  // the bracket, and is told apart by its tag, while X, the dot and NA are missing values (4)
  // straight away.
  const std::vector<int> kinds{0, 1, 0, 4, 4, 4, 2, 3, 0, 2};
  for (int i = 1; i <= t.n; ++i) EXPECT_EQ(t.wtyp[static_cast<std::size_t>(i)], kinds[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(t.wtag[1], 1);
  EXPECT_EQ(t.wtag[2], parser_data::miss);
  EXPECT_EQ(t.wtag[8], parser_data::lparen);
  // An unknown word is named in the message and the status drops to 0, which keeps the line from
  // being evaluated.
  std::string out = kvtest::capture([&] { t = classify("1 + foo + 2"); });
  EXPECT_EQ(out, "ERROR: token \"foo\" not recognised.\n");
  EXPECT_EQ(t.ok, 0);
  // A genotype with only one allele missing is not a valid literal, and the line is refused as a
  // whole.
  out = kvtest::capture([&] { t = classify("1/."); });
  EXPECT_EQ(t.ok, 0);
}

TEST(Typwords, GenotypeLiterals) {
  EXPECT_TRUE(expression_entry::isgeno("x/x"));
  EXPECT_TRUE(expression_entry::isgeno("1/2"));
  EXPECT_TRUE(expression_entry::isgeno("/A/"));
  EXPECT_FALSE(expression_entry::isgeno("1/."));
  EXPECT_FALSE(expression_entry::isgeno("12"));
  EXPECT_FALSE(expression_entry::isgeno(""));
  double a = 0, b = 0;
  std::int8_t k = 0;
  // The alleles are ordered as numbers: 12/3 gives 3 and 12, although as text 12 would come first.
  expression_entry::getgeno("12/3", a, b, k);
  EXPECT_EQ(k, 3);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 12);
}

TEST(KindPredicates, FollowTheKindArithmetic) {
  using namespace expression_kinds;
  EXPECT_TRUE(isvec(13));
  EXPECT_TRUE(ismis(12));
  // The sign counts: -3 and -4 have the size of the genotype and missing kinds but must not be
  // taken for them.
  EXPECT_FALSE(isvec(-3));
  EXPECT_FALSE(ismis(-4));
  EXPECT_TRUE(isvar(10));
  EXPECT_FALSE(isvar(6));
  EXPECT_TRUE(isdata(6));
  EXPECT_FALSE(isdata(1));
}

TEST(Findlist, PositionOrMissing) {
  int p = 0;
  // The value 5 stands in slots 2 and 3, and the first position is returned.
  expression_entry::findlist(5, 3, {0, 4, 5, 5}, p);
  EXPECT_EQ(p, 2);
  expression_entry::findlist(9, 3, {0, 4, 5, 5}, p);
  EXPECT_EQ(p, basics::missing);
  // The length argument decides how far the search goes: with 0 the 4 in slot 1 is not found.
  expression_entry::findlist(4, 0, {0, 4}, p);
  EXPECT_EQ(p, basics::missing);
  // Trailing blanks are ignored, so male finds the padded entry in slot 3, but the comparison is
  // of whole names and female in slot 2 is passed over.
  EXPECT_EQ(expression_entry::isinenv("male", 16, {"", "sex   ", "female", "male  "}), 3);
}

TEST(Wrans, OneLinePerResult) {
  Tokens t = classify("1 : x : 1/2 : x/x : 2.5");
  int res = 0;
  evaluator::parser(t.n, t.wtyp, t.wtag, t.expr, res);
  ASSERT_EQ(res, 0);
  double last = 0;
  EXPECT_EQ(kvtest::capture([&] { expression_entry::wrans("=> ", t.n, t.expr, t.wtyp, t.wtag, last); }),
            "=> 1\n=> MISS\n=>    1/2   \n=>    x/x\n=> 2.5\n");
  // Besides printing, wrans hands back the value of the final result, here 2.5.
  EXPECT_EQ(last, 2.5);
}

}  // namespace
