// Predicates, comparisons against the first argument, and the numeric
// functions with their integer and real results.
#include <gtest/gtest.h>

#include <string>

#include "scheme_prims_eval.hpp"

using prims_test::Case;
using prims_test::error_of;
using prims_test::value_of;

// Runs tables of Scheme expressions and compares the printed result or the error message exactly.
// The printed form also tells the type, since 4 is an integer and 4.00000000000 a real, so the
// numeric tables check the kind of result as well as its value. Random draws have no fixed text
// and are tested for type and range inside Scheme.
TEST(SchemePrimsPred, Predicates) {
  // The empty list is a list, but it is not a pair, not a boolean and not false. The list whose
  // tail points back to its start must make list? stop and answer #f. For strings eq? tests
  // identity and eqv? the contents, while eqv? keeps 1 and 1.0 apart.
  const Case cases[] = {
      {"(real? 1)", "#f"},
      {"(real? 1.0)", "#t"},
      {"(integer? 1.0)", "#f"},
      {"(integer? 1)", "#t"},
      {"(not '())", "#f"},
      {"(not #f)", "#t"},
      {"(boolean? '())", "#f"},
      {"(boolean? #t)", "#t"},
      {"(null? '())", "#t"},
      {"(null? '(1))", "#f"},
      {"(symbol? 'a)", "#t"},
      {"(symbol? \"a\")", "#f"},
      {"(number? 2.5)", "#t"},
      {"(string? \"a\")", "#t"},
      {"(procedure? car)", "#t"},
      {"(procedure? (lambda (x) x))", "#t"},
      {"(procedure? quasiquote)", "#t"},
      {"(procedure? 'car)", "#f"},
      {"(pair? '())", "#f"},
      {"(pair? '(1 . 2))", "#t"},
      {"(list? '())", "#t"},
      {"(list? '(1 2))", "#t"},
      {"(list? '(1 . 2))", "#f"},
      {"(let ((l (list 1 2))) (set-cdr! (cdr l) l) (list? l))", "#f"},
      {"(eq? 'a 'a)", "#t"},
      {"(eq? \"ab\" \"ab\")", "#f"},
      {"(eqv? \"ab\" \"ab\")", "#t"},
      {"(eqv? 1 1)", "#t"},
      {"(eqv? 1 1.0)", "#f"},
      {"(zero? 0)", "#t"},
      {"(zero? 0.0)", "#t"},
      {"(positive? -1)", "#f"},
      {"(negative? -1.5)", "#t"},
      {"(positive? 5000000000)", "#t"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

TEST(SchemePrimsPred, Comparisons) {
  // (< 1 3 2) holds because 1 is below both 3 and 2, whatever the order of those two.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so comparing the two integers as
  // reals would call them equal. A single argument gives #t.
  const Case cases[] = {
      // Each later argument is compared with the first one.
      {"(< 1 3 2)", "#t"},
      {"(< 1 3 0)", "#f"},
      {"(= 2 2 3)", "#f"},
      {"(= 2 2 2.0)", "#t"},
      {"(> 5 1 4)", "#t"},
      {"(<= 2 2 3)", "#t"},
      {"(>= 2 2 1)", "#t"},
      {"(>= 2 3)", "#f"},
      {"(> 5000000000 4294967296)", "#t"},
      {"(= 9007199254740993 9007199254740992)", "#f"},
      {"(< 1)", "#t"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
  // The message shows the offending argument in write form, so a string keeps its quotes.
  EXPECT_EQ(error_of("(< 1 \"a\")"), "Comparison argument is not a number:  \"a\"");
  EXPECT_EQ(error_of("(= 'x 1)"), "Comparison argument is not a number:  x");
}

TEST(SchemePrimsPred, NumericFunctions) {
  // sqrt of an integer stays an integer only for a perfect square, here up to 2147483647 squared.
  // One real argument makes the result of min or max real even when an integer wins, so (min 1
  // 2.5) prints 1.00000000000. round takes halves away from zero.
  const Case cases[] = {
      {"(sqrt 16)", "4"},
      {"(sqrt 2)", "1.41421356237"},
      {"(sqrt 16.0)", "4.00000000000"},
      {"(sqrt 4611686014132420609)", "2147483647"},
      {"(expt 2 10)", "1024"},
      {"(expt 2 -1)", "0.500000000000"},
      {"(expt 2.0 3)", "8.00000000000"},
      {"(expt 3 0)", "1"},
      {"(min 3 1 2)", "1"},
      {"(min 3 1.5)", "1.50000000000"},
      {"(min 1 2.5)", "1.00000000000"},
      {"(max 1 2.5)", "2.50000000000"},
      {"(max 3 7 5)", "7"},
      {"(truncate -2.7)", "-2.00000000000"},
      {"(truncate 2)", "2.00000000000"},
      {"(round 2.5)", "3.00000000000"},
      {"(round -2.5)", "-3.00000000000"},
      {"(round 2.4)", "2.00000000000"},
      {"(abs -5)", "5"},
      {"(abs -2.5)", "2.50000000000"},
      {"(exp 0)", "1.00000000000"},
      {"(log 1)", "0.00000000000"},
      {"(atan 1)", "0.785398163397"},
      {"(cos 0)", "1.00000000000"},
      {"(inexact->exact 2.0)", "2"},
      {"(inexact->exact 7)", "7"},
      {"(exact->inexact 2)", "2.00000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

TEST(SchemePrimsPred, NumericErrors) {
  // A first argument that is not a number gives min the same message as a missing one.
  const Case cases[] = {
      {"(inexact->exact 2.5)", "inexact->exact needs an integral numerical argument!"},
      {"(inexact->exact 'a)", "inexact->exact needs a numerical argument!"},
      {"(exact->inexact 2.5)", "exact->inexact needs an integer argument!"},
      {"(min \"a\" 1)", "Min needs at least one argument!"},
      {"(max)", "Max needs at least one argument!"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.expr), c.expected) << c.expr;
}

TEST(SchemePrimsPred, RandomStaysInRange) {
  // (random n) gives 1..n; without a positive integer, a real in [0, 1).
  std::string out = value_of(
      "(let loop ((i 0) (ok #t)) (if (= i 200) ok"
      " (let ((r (random 6))) (loop (+ i 1) (and ok (integer? r) (<= 1 r) (>= 6 r))))))");
  // The flag ok is carried through 200 draws, so a single bad one leaves #f.
  EXPECT_EQ(out, "#t");
  // let binds one draw, so both bounds are tested on the same number.
  EXPECT_EQ(value_of("(let ((u (random))) (and (real? u) (<= 0 u) (> 1 u)))"), "#t");
  EXPECT_EQ(value_of("(real? (random 0))"), "#t");
}
