// Arithmetic and pair primitives: exact integers until a real appears,
// always-real division, truncating quotient, remainder and modulo signs.
#include <gtest/gtest.h>

#include "scheme_prims_eval.hpp"

using prims_test::Case;
using prims_test::error_of;
using prims_test::value_of;

// Division gives a real even when it comes out even, so (/ 6 3) is 2.00000000000. More operands
// are taken from left to right: (quotient 100 3 2) is 33, then 16. The remainder takes the sign of
// the dividend and the modulo that of the divisor: for -7 and 2 they are -1 and 1. The last
// product is 2 to the 64th, which wraps to 0.
TEST(SchemePrimsArith, Values) {
  const Case cases[] = {
      {"(+ 1 2)", "3"},
      {"(+ 1 2.5)", "3.50000000000"},
      {"(+ 2.5 5000000000)", "5000000002.50"},
      {"(+)", "0"},
      {"(*)", "1"},
      {"(* 2 3 4)", "24"},
      {"(* 2 0.5)", "1.00000000000"},
      {"(- 5)", "-5"},
      {"(- 2.5)", "-2.50000000000"},
      {"(- 10 3 2)", "5"},
      {"(- 10 0.5)", "9.50000000000"},
      {"(/ 6 3)", "2.00000000000"},
      {"(/ 6 4)", "1.50000000000"},
      {"(/ 2)", "0.500000000000"},
      {"(/ 4294967296 2)", "2147483648.00"},
      {"(quotient 7 2)", "3"},
      {"(quotient -7 2)", "-3"},
      {"(quotient 7.9 2)", "3"},
      {"(quotient 100 3 2)", "16"},
      {"(remainder -7 2)", "-1"},
      {"(remainder 7 -2)", "1"},
      {"(remainder 7.5 2)", "1.50000000000"},
      {"(modulo -7 2)", "1"},
      {"(modulo 7 -2)", "-1"},
      {"(modulo 6 3)", "0"},
      // 64-bit integers wrap instead of overflowing.
      {"(+ 9223372036854775807 1)", "-9223372036854775808"},
      {"(* 4294967296 4294967296)", "0"},
      {"(car '(1 2))", "1"},
      {"(cdr '(1 2))", "(2)"},
      {"(cons 1 2)", "(1 . 2)"},
      {"(cons 1 '(2 3))", "(1 2 3)"},
      {"(let ((p (cons 1 2))) (set-car! p 3) p)", "(3 . 2)"},
      {"(let ((p (cons 1 2))) (set-cdr! p '(4)) p)", "(1 4)"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

// A quotient by 0.5 counts as division by zero, while remainder accepts a real such as 7.5 and
// modulo refuses even 7.0. The message names the operator and prints the operand after two blanks;
// for remainder the name is rem.
TEST(SchemePrimsArith, Errors) {
  const Case cases[] = {
      {"(/ 1 0)", "Divided by zero!"},
      {"(/ 1 0.0)", "Divided by zero!"},
      {"(quotient 1 0)", "Divided by zero!"},
      {"(quotient 1 0.5)", "Divided by zero!"},
      {"(remainder 1 0)", "Divided by zero!"},
      {"(modulo 7.0 2)", "Arguments must be integer!"},
      {"(modulo 7 0)", "Modulo x 0 not allowed!"},
      {"(car '())", "Unable to car for a non-cons cell!"},
      {"(car 1)", "Unable to car for a non-cons cell!"},
      {"(cdr \"a\")", "Unable to cdr for a non-cons cell!"},
      {"(set-car! 1 2)", "Unable to set-car! for a non-cons cell!"},
      {"(set-cdr! '() 2)", "Unable to set-cdr! for a non-cons cell!"},
      {"(+ 1 \"a\")", "Argument to + is not a number:  \"a\""},
      {"(- 'x)", "Argument to - is not a number:  x"},
      {"(* 2 '(1))", "Argument to * is not a number:  (1)"},
      {"(/ \"a\")", "Argument to / is not a number:  \"a\""},
      {"(quotient 'q 1)", "Argument to quotient is not a number:  q"},
      {"(remainder 5 'r)", "Argument to rem is not a number:  r"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.expr), c.expected) << c.expr;
}

// The error line of (car 1) comes after the position line with its caret.
TEST(SchemePrimsArith, CarErrorShowsPosition) {
  // The full output is needed here, since error_of gives the message alone, without the position
  // line or the blank before the line end.
  std::string out = prims_test::run_eva("(car 1)");
  EXPECT_NE(out.find("At: \"(car 1)^"), std::string::npos) << out;
  EXPECT_NE(out.find("Error: Unable to car for a non-cons cell! \n"), std::string::npos) << out;
}

// A list made circular with set-cdr! is walked and collected without looping.
TEST(SchemePrimsArith, CircularListSurvivesCollection) {
  // After set-cdr! the list runs 1 2 1 2 and so on. The cddr is the first pair again, its cdr the
  // second, and the car of that is 2. The (gc) in between prints its report into the same output,
  // so the text begins with the report and ends with the value.
  std::string out = value_of("(let ((l (list 1 2))) (set-cdr! (cdr l) l) (gc) (car (cdr (cddr l))))");
  EXPECT_EQ(out.rfind("GC recovered ", 0), 0u) << out;
  EXPECT_EQ(out.substr(out.size() - 2), "\n2") << out;
}
