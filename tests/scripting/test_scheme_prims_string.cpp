// String and character primitives.
#include <gtest/gtest.h>

#include "scheme_prims_eval.hpp"

using prims_test::Case;
using prims_test::error_of;
using prims_test::value_of;

// Checks the string and character primitives by printed value and by error message. Characters
// have no type of their own here: they are written, passed and returned as strings. Expressions
// that modify a string or check that it stays unchanged first build it with string-append and then
// return it, so the result shows what happened to the argument.
TEST(SchemePrimsString, Values) {
  // Positions count from 0 and the end of substring is exclusive, so 1 to 3 of "abcde" is "bc"; a
  // start equal to the length gives the empty string. make-string uses the first character of its
  // argument, or a blank without one. Codes wrap at 256: 321 - 256 = 65 gives "A". The empty
  // string has code 32, the blank.
  const Case cases[] = {
      {"(make-string 3 \"xy\")", "\"xxx\""},
      {"(make-string 2)", "\"  \""},
      {"(string-length \"abc\")", "3"},
      {"(string-length 'abc)", "0"},
      {"(string-ref \"abcde\" 4)", "\"e\""},
      {"(string-ref \"abcde\" 0)", "\"a\""},
      {"(let ((s (string-append \"abc\"))) (string-set! s 1 \"X\") s)", "\"aXc\""},
      {"(substring \"abcde\" 1 3)", "\"bc\""},
      {"(substring \"abcde\" 2)", "\"cde\""},
      {"(substring \"abcde\" 5)", "\"\""},
      {"(string-append)", "\"\""},
      {"(string-append \"a\" \"bc\" \"\" \"d\")", "\"abcd\""},
      {"(substring? \"cd\" \"abcde\")", "2"},
      {"(substring? \"x\" \"abcde\")", "#f"},
      {"(char->integer \"A\")", "65"},
      {"(char->integer \"\")", "32"},
      {"(integer->char 97)", "\"a\""},
      {"(integer->char 321)", "\"A\""},
      {"(symbol->string 'abc)", "\"abc\""},
      {"(string->symbol \"xyz\")", "xyz"},
      {"(eq? (string->symbol \"car\") 'car)", "#t"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

TEST(SchemePrimsString, Split) {
  // Without separators, runs of blanks and tabs count as one break and the ends are ignored. With
  // separators, each character of the second argument is one, and neighbours enclose an empty
  // field, so "a,,b" has three. An explicit blank still merges runs. An empty separator string
  // cuts between all characters.
  const Case cases[] = {
      {"(string-split \"ab   cd\")", "(\"ab\" \"cd\")"},
      {"(string-split \"  ab\tcd  \")", "(\"ab\" \"cd\")"},
      {"(string-split \"\")", "()"},
      {"(string-split \"a,,b\" \",\")", "(\"a\" \"\" \"b\")"},
      {"(string-split \",a,\" \",\")", "(\"\" \"a\" \"\")"},
      {"(string-split \"a;b,c\" \",;\")", "(\"a\" \"b\" \"c\")"},
      {"(string-split \"abc\" \"\")", "(\"a\" \"b\" \"c\")"},
      {"(string-split \"\" \"\")", "()"},
      // An explicit blank opens a field at the first character.
      {"(string-split \" a  b\" \" \")", "(\"\" \"a\" \"b\")"},
      {"(string-split \"a  b\" \" \")", "(\"a\" \"b\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

TEST(SchemePrimsString, Comparisons) {
  // Trailing blanks do not count, so "a" equals "a ". In (string>=? "b" "b" "c") the first pair
  // holds, but "b" against "c" fails. The strings of 250 characters differ in the last one only,
  // so a comparison that stopped early would call them equal.
  const Case cases[] = {
      {"(string=? \"a\" \"a\")", "#t"},
      {"(string=? \"a\" \"a \")", "#t"},
      {"(string=? \"a \" \"a\")", "#t"},
      {"(string=? \"a\" \"b\")", "#f"},
      {"(string<? \"ab\" \"b\")", "#t"},
      {"(string<? \"a\" \"b\" \"c\")", "#t"},
      // The third argument is compared with the first, not with "b".
      {"(string<? \"a\" \"b\" \"a\")", "#f"},
      {"(string>? \"b\" \"a\")", "#t"},
      {"(string<=? \"a\" \"a\" \"b\")", "#t"},
      {"(string>=? \"b\" \"b\" \"c\")", "#f"},
      {"(string=? \"a\")", "#t"},
      {"(char=? \"x\" \"x\")", "#t"},
      // Whole strings are compared, also beyond 200 characters.
      {"(string=? (make-string 250 \"a\") (string-append (make-string 249 \"a\") \"b\"))", "#f"},
      {"(string<? (make-string 250 \"a\") (string-append (make-string 249 \"a\") \"b\"))", "#t"},
      {"(string=? (make-string 250 \"a\") (make-string 250 \"a\"))", "#t"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

TEST(SchemePrimsString, CaseConversion) {
  // char-upcase converts its argument itself ...
  EXPECT_EQ(value_of("(let ((s (string-append \"abc\"))) (char-upcase s) s)"), "\"ABC\"");
  // The converted string is also the return value, and the digit passes through unchanged.
  EXPECT_EQ(value_of("(let ((s (string-append \"AbC1\"))) (char-downcase s))"), "\"abc1\"");
  // ... but the case-blind comparisons leave their arguments as they were.
  EXPECT_EQ(value_of("(let ((a (string-append \"x\")) (b (string-append \"X\"))) (list (char-ci=? a b) a b))"),
            "(#t \"x\" \"X\")");
  // Ignoring case, "a" comes before "B"; the second element shows that a is still in lower case.
  EXPECT_EQ(value_of("(let ((a (string-append \"a\"))) (list (char-ci<? a \"B\") a))"), "(#t \"a\")");
  EXPECT_EQ(error_of("(char-upcase 1)"), "Non-character argument:  1");
}

TEST(SchemePrimsString, NumberConversion) {
  // Text with an integral value becomes an integer however it is written: "1.0" gives 1 and
  // "2.5d1" gives 25, with d marking an exponent as e does. Blanks around the number are skipped,
  // a blank inside gives #f, and the empty string gives 0. Radix 16 takes either case: ff is 15 *
  // 16 + 15 = 255. In radix 8 the digit 9 gives #f. A radix has no effect on a real, so 2.5 with
  // radix 3 prints as usual.
  const Case cases[] = {
      {"(string->number \"1.0\")", "1"},
      {"(string->number \"1.5\")", "1.50000000000"},
      {"(string->number \"abc\")", "#f"},
      {"(string->number \"ff\" 16)", "255"},
      {"(string->number \"FF\" 16)", "255"},
      {"(string->number \"101\" 2)", "5"},
      {"(string->number \"19\" 8)", "#f"},
      {"(string->number \" 42 \")", "42"},
      {"(string->number \"-7\")", "-7"},
      {"(string->number \"\")", "0"},
      {"(string->number \"1e3\")", "1000"},
      {"(string->number \"2.5d1\")", "25"},
      {"(string->number \"1e-5\")", "0.100000000000E-04"},
      {"(string->number \"12x\")", "#f"},
      {"(string->number \"1 2\")", "#f"},
      {"(string->number \"5000000000\")", "5000000000"},
      {"(number->string 255 16)", "\"FF\""},
      {"(number->string 5 2)", "\"101\""},
      {"(number->string 8 8)", "\"10\""},
      {"(number->string -42)", "\"-42\""},
      {"(number->string 2.5)", "\"2.50000000000\""},
      {"(number->string 2.5 3)", "\"2.50000000000\""},
      {"(number->string 'a)", "#f"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

TEST(SchemePrimsString, Errors) {
  // These are the first values past each limit. "abcde" has positions 0 to 4, so string-ref
  // refuses 5, while substring accepts a start of 5 and refuses 6. An end before the start is out
  // of bounds too. An integer with radix 3 is an error, unlike the real in the table above.
  const Case cases[] = {
      {"(string-ref \"abcde\" 5)", "string-ref position out of bounds: 5"},
      {"(string-ref \"abcde\" -1)", "string-ref position out of bounds: -1"},
      {"(string-set! (string-append \"abc\") 3 \"x\")", "ERROR: string-set! out of bounds: 3"},
      {"(substring \"abcde\" 6)", "substring start out of bounds: 6"},
      {"(substring \"abcde\" 3 2)", "substring end out of bounds: 2"},
      {"(substring \"abcde\" 1 6)", "substring end out of bounds: 6"},
      {"(string=? 1 \"a\")", "Argument to string=? is not a string:  1"},
      {"(string<? \"a\" 'b)", "Argument to string=? is not a string:  b"},
      {"(substring? 1 \"a\")", "First argument to substring? is not a string:  1"},
      {"(substring? \"a\" 2)", "Second argument to substring? is not a string:  2"},
      {"(char->integer 65)", "Argument to char->int is not a string:  65"},
      {"(string->number 12)", "Argument to string->number is not a string:  12"},
      {"(number->string 5 3)", "Radix not 2,8,10,16!"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.expr), c.expected) << c.expr;
}
