// The Scheme reader, printer and evaluator seen through `eva <text>`: what a
// typed expression prints.
#include <gtest/gtest.h>

#include "scheme_core_util.hpp"

using core_test::Case;
using core_test::error_of;
using core_test::eva;
using core_test::value_of;

// Reals print with twelve significant digits, which is why 6/4 gives 1.50000000000. A chained
// comparison needs each neighbouring pair in order, and here 1 < 3 < 2 still prints #t.
TEST(SchemeEval, FirstResults) {
  const Case cases[] = {
      {"(+ 1 2)", "3"},
      {"(/ 6 4)", "1.50000000000"},
      {"(< 1 3 2)", "#t"},
      {"(string->number \"1.0\")", "1"},
  };
  // A failed EXPECT does not stop the loop, so the remaining rows still run, and the streamed
  // expression tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

// A token is a number only when the whole of it parses as one: 5. and 1d3 are reals, while 1-2 and
// 1.2.3 become symbols. Characters print like one-character strings. Reals keep twelve significant
// digits, and small or large ones get an exponent: 1e-5 prints as 0.100000000000E-04.
TEST(SchemeEval, ReaderAtoms) {
  const Case cases[] = {
      {"-5", "-5"},
      {"+5", "5"},
      {"12", "12"},
      {"'+", "+"},
      {"'-", "-"},
      {"1e3", "1000.00000000"},
      {"1E3", "1000.00000000"},
      {"1d3", "1000.00000000"},
      {".5", "0.500000000000"},
      {"5.", "5.00000000000"},
      {"1e-5", "0.100000000000E-04"},
      {"-2.5", "-2.50000000000"},
      {"'1-2", "1-2"},
      {"'1.2.3", "1.2.3"},
      {"(integer? 12)", "#t"},
      {"(real? 5.)", "#t"},
      {"(symbol? '1-2)", "#t"},
      {"123456789012", "123456789012"},
      // Beyond the 64-bit range an integer literal reads as the nearest real.
      {"99999999999999999999", "0.100000000000E+21"},
      {"#t", "#t"},
      {"#f", "#f"},
      {"#\\a", "\"a\""},
      {"#\\space", "\" \""},
      {"(char->integer #\\newline)", "12"},
      {"(char->integer #\\return)", "13"},
      {"(char->integer #\\tab)", "9"},
      {"(string-length #\\ )", "1"},
      {"#\\(", "\"(\""},
      {"#x1F", "31"},
      {"#xff", "255"},
      {"#b101", "5"},
      {"#o17", "15"},
      {"#d12", "12"},
      {"\"a(b);#c\"", "\"a(b);#c\""},
      {"\"a\\\"b\"", "\"a\"b\""},
      {"(string-length \"a\\\\b\")", "3"},
      {"'Abc", "Abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

// The quote marks are shorthand for two-element lists, so (car ''a) is the symbol quote. The
// printer turns such a list back into its mark only when it has exactly one operand, and (quote a
// b) is therefore written out in full. A dot is pair syntax only when it stands alone: a.b stays a
// symbol and .5 a number.
TEST(SchemeEval, ReaderLists) {
  const Case cases[] = {
      {"'(1 . 2)", "(1 . 2)"},
      {"'(1 2 . 3)", "(1 2 . 3)"},
      {"'(1 . \"s\")", "(1 . \"s\")"},
      {"(cdr '(1 . 2))", "2"},
      {"'(1 2.5 \"abc\")", "(1 2.50000000000 \"abc\")"},
      {"(display '(1 2.5 \"abc\"))", "(1 2.50000000000 abc)"},
      {"''a", "'a"},
      {"'`(a ,b ,@c)", "`(a ,b ,@c)"},
      {"'(quote a b)", "(quote a b)"},
      {"(car ''a)", "quote"},
      {"(car '`a)", "quasiquote"},
      {"(car ',a)", "unquote"},
      {"(car ',@a)", "unquote-splicing"},
      {"'()", "()"},
      {"'(())", "(())"},
      {"'((1 2) (3 (4 5)))", "((1 2) (3 (4 5)))"},
      {"'(a.b c)", "(a.b c)"},
      {"'(1 .5)", "(1 0.500000000000)"},
      {"'(a . (b))", "(a b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

// A list circular through its cdrs prints each of its pairs once, then
// " ...)"; one circular through a car (each level holding a frame) stops
// opening lists 10000 deep and prints "..." there, so the print ends by
// itself with bounded memory, and the next print starts at depth 0.
TEST(SchemeEval, CircularListsPrintAsFiniteText) {
  // The expected brackets for a print that is cut off: 10000 lists are opened, and each of them is
  // still closed after the "...".
  const std::string open(10000, '('), close(10000, ')');
  std::string through_cdr_car;
  // In this row the second element of the list is the list itself, so every level prints "(1 "
  // before it goes one deeper.
  for (int k = 0; k < 10000; ++k) through_cdr_car += "(1 ";
  // The loop wraps the empty list k times, so two rounds give ((())). The capital N is a
  // placeholder that nested() replaces with the count; no other capital N may come before it in
  // the text.
  const std::string nest = "(let loop ((k 0) (l '())) (if (= k N) l (loop (+ k 1) (list l))))";
  auto nested = [&](int n) {
    std::string e = nest;
    e.replace(e.find('N'), 1, std::to_string(n));
    return e;
  };
  struct Row {
    std::string expr, expected;
  };
  // The print stops at any pair it has already written, not just at the head: in the third row the
  // last cdr leads back to the 2, giving (1 2 3 ...). Where display or write is used, the final 0
  // is the value of the let and follows the text directly. The rows for 10000 and 10001 levels sit
  // on either side of the limit: the innermost () opens no pair and still prints, while one more
  // pair becomes "...".
  const Row cases[] = {
      {"(let ((l (list 1 2))) (set-cdr! (cdr l) l) l)", "(1 2 ...)"},
      {"(let ((l (list 1))) (set-cdr! l l) l)", "(1 ...)"},
      {"(let ((l (list 1 2 3))) (set-cdr! (cddr l) (cdr l)) l)", "(1 2 3 ...)"},
      {"(let ((l (list \"a\" 2))) (set-cdr! (cdr l) l) (display l) 0)", "(a 2 ...)0"},
      {"(let ((l (list 1 2))) (set-cdr! (cdr l) l) (list 0 l 3))", "(0 (1 2 ...) 3)"},
      {"(let ((x (list 1))) (set-car! x x) x)", open + "..." + close},
      {"(let ((x (list 1))) (set-car! x x) (write x) 0)", open + "..." + close + "0"},
      {"(let ((x (list 1 2))) (set-car! (cdr x) x) x)", through_cdr_car + "..." + close},
      {nested(10000), open + "()" + close},
      {nested(10001), open + "..." + close},
      {"'((1 2) (3 (4 5)))", "((1 2) (3 (4 5)))"},
  };
  // The last row is a small ordinary list. It would come out wrong if the depth counted in the
  // cut-off prints before it were carried over.
  for (const Row& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

// Messages are compared exactly, including the first letter, which differs between the two dot
// errors. Sharp expressions are case-sensitive: #x1F reads as 31, but #X1F is refused. Too few
// arguments are an error, and so is a parameter list whose tail is not a symbol.
TEST(SchemeEval, ReaderAndSyntaxErrors) {
  const Case cases[] = {
      {"'(1 . 2 3)", "syntax error -- illegal dot expression"},
      {"'( . 2)", "Syntax error -- illegal dot expression"},
      {")", "syntax error -- illegal token"},
      {"#\\Space", "Undefined sharp expression"},
      {"#b102", "Undefined sharp expression"},
      {"#X1F", "Undefined sharp expression"},
      {"#q", "Undefined sharp expression"},
      {"if", "Unbound variable if"},
      {"(set! no-such-name 1)", "Unbound variable no-such-name"},
      {"((lambda (x y) x) 1)", "Too few arguments"},
      {"((lambda (x . 5) x) 1 2)", "Syntax error in closure"},
      {"(5 1)", "Illegal function"},
      {"(define 5 1)", "Variable is not symbol"},
      {"(cond)", "Syntax error in cond"},
      {"(cond (1 =>))", "Syntax error in cond"},
      {"(error \"bad value\" 3 \"x\")", "bad value 3 \"x\""},
      {"(error 5)", "Error -- first argument must be a string"},
      {"(define-macro m 5)", "define-macro -- value is not a closure: 5"},
      {"(pnorm 1)", "<no error>"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.expr), c.expected) << c.expr;
}

// The empty list is false for if and or, yet and does not stop at it; 0 counts as true. Extra
// arguments to a closure are ignored. The inits of let see the outer scope, so b takes the outer
// a, 1, where let* would see the new one. The steps of do all use the old values: s goes 0, 0, 1,
// 3, 6 as i goes from 0 to 4. The tail of cons-stream is delayed, so its division by zero never
// runs.
TEST(SchemeEval, SpecialForms) {
  const Case cases[] = {
      {"(define sf-x 5)", "sf-x"},
      {"(begin (define sf-y 2) (* sf-y 21))", "42"},
      {"((lambda (x) x) 1 2)", "1"},
      {"((lambda (x . r) r) 1 2 3)", "(2 3)"},
      {"((lambda r r))", "()"},
      {"(if '() 1 2)", "2"},
      {"(if #f 1)", "()"},
      {"(if 0 1 2)", "1"},
      {"(and '() 1)", "1"},
      {"(and 1 #f 2)", "#f"},
      {"(or '() 1)", "1"},
      {"(or #f '())", "()"},
      {"(or)", "#f"},
      {"(and)", "#t"},
      {"(cond (#f 1) ((+ 1 1) => (lambda (v) (* v 10))))", "20"},
      {"(cond ((list 1 2) => car))", "1"},
      {"(cond (#f 1))", "()"},
      {"(cond ((+ 2 3)))", "5"},
      {"(cond (#f 1) (else 2))", "2"},
      {"(case 3 ((3 4) 'hit) (else 'miss))", "hit"},
      {"(case 9 ((1 2) 'a))", "()"},
      {"(case 9 ((1 2) 'a) (else 'b))", "b"},
      {"(case \"s\" ((\"s\") 'str))", "str"},
      {"(let ((a 1) (b 2)) (+ a b))", "3"},
      {"(let ((a 1)) (let ((a 2) (b a)) b))", "1"},
      {"(let* ((a 1) (b (+ a 1))) (* a b))", "2"},
      {"(let* () 7)", "7"},
      {"(letrec ((ev (lambda (n) (if (= n 0) #t (od (- n 1))))) (od (lambda (n) (if (= n 0) #f (ev (- n 1)))))) (ev 10))",
       "#t"},
      {"(let loop ((i 0) (acc '())) (if (= i 3) acc (loop (+ i 1) (cons i acc))))", "(2 1 0)"},
      {"(do ((i 0 (+ i 1))) ((= i 3) i))", "3"},
      {"(do ((i 0 (+ i 1)) (s 0 (+ s i))) ((= i 4) s))", "6"},
      {"(let ((x 2) (y '(3 4))) `(1 ,x ,@y))", "(1 2 3 4)"},
      {"`(a (b ,(+ 1 2)) ,@'() c)", "(a (b 3) c)"},
      {"(call-with-current-continuation (lambda (k) (+ 1 (k 42))))", "42"},
      {"(+ 1 (call/cc (lambda (k) 10)))", "11"},
      {"(apply + 1 2 '(3 4))", "10"},
      {"(apply + '(1 2))", "3"},
      {"(apply list 1 '())", "(1)"},
      {"(eval '(* 6 7))", "42"},
      {"(eval (list 'quote 'q))", "q"},
      {"(force (delay (+ 1 2)))", "3"},
      {"(force 5)", "5"},
      {"(car (cons-stream 1 (/ 1 0)))", "1"},
      {"(force (cdr (cons-stream 1 (+ 1 1))))", "2"},
      {"((make-closure '(lambda (x) (* x 2))) 4)", "8"},
      {"((make-closure '((x) (+ x 1))) 4)", "5"},
      {"(begin (define-macro sf-swap (lambda (a b) (list 'list b a))) (sf-swap 1 2))", "(2 1)"},
      {"(begin)", "()"},
      {"else", "#t"},
      {"nil", "#f"},
      {"t", "#t"},
      {"(quote x)", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

// A string at the start of a lambda body serves as its description, and the printer shows it for
// closures and macros. The row that prints sf-doc relies on the row before it, because definitions
// last from one evaluation to the next.
TEST(SchemeEval, BuiltInNamesPrint) {
  const Case cases[] = {
      {"car", "#<PROCEDURE53>"},
      {"assq", "#<CLOSURE>"},
      {"run", "#<CLOSURE \"run a Kindrova command\">"},
      {"sample", "#<CLOSURE \"(sample <list> <n> ['replace])\">"},
      {"quasiquote", "#<MACRO>"},
      {"(define-macro sf-doc (lambda (x) \"expands\" x))", "sf-doc"},
      {"sf-doc", "#<MACRO \"expands\">"},
      {"(call/cc (lambda (k) k))", "#<CONTINUATION>"},
      {"(delay 1)", "#<CLOSURE>"},
      {"(newline)", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

// The value is not remembered: two forces of one promise run the body twice and print two stars,
// where standard Scheme would print one.
TEST(SchemeEval, PromiseBodyRunsEachTimeItIsForced) {
  EXPECT_EQ(value_of("(let ((p (delay (display \"*\")))) (force p) (force p) 'ok)"), "**ok");
}

// The order matters. The call has to run the inner define before the last check can show that it
// left nothing in the global environment.
TEST(SchemeEval, DefinitionInsideABodyStaysLocal) {
  EXPECT_EQ(value_of("(define (sf-g) (define sf-inner 5) sf-inner)"), "sf-g");
  EXPECT_EQ(value_of("(sf-g)"), "5");
  EXPECT_EQ(error_of("sf-inner"), "Unbound variable sf-inner");
}

// The variable holds a one-character string, which these comparisons accept as a character.
// Ignoring case must not write the folded letter back into the bound value, and the last check
// would then show "X".
TEST(SchemeEval, CharCiComparisonsLeaveTheirArgumentsAlone) {
  EXPECT_EQ(value_of("(define sf-a \"x\")"), "sf-a");
  EXPECT_EQ(value_of("(char-ci=? sf-a \"X\")"), "#t");
  EXPECT_EQ(value_of("(char-ci<? sf-a \"Y\")"), "#t");
  EXPECT_EQ(value_of("sf-a"), "\"x\"");
}

// Each expression has its own cycle. For "1 2" there are three: a line end and 1, a line end and
// 2, then the line end of the cycle that reads (quit).
TEST(SchemeEval, TopLevelPrintsEveryValueOnItsOwnLine) {
  // A line end starts each top-level cycle; the final (quit) leaves.
  EXPECT_EQ(eva("1 2"), "\n1\n2\n");
  // The value of a define is the symbol it binds, so the name is what gets printed.
  EXPECT_EQ(eva("(define sf-q 1)"), "\nsf-q\n");
}

// The caret marks how far the reader had come, not the call that failed. An expression is read
// whole before it is evaluated, so the caret stands after the outer bracket even when the inner
// car fails.
TEST(SchemeEval, ErrorShowsWhereTheReaderStood) {
  std::string out = eva("(car 1)");
  // The cycle's line end, then the error's own line end before the At: line.
  EXPECT_EQ(out, "\n\n   At: \"(car 1)^ (quit)\"\nError: Unable to car for a non-cons cell! \n");
  out = eva("(+ 1 (car '()))  (+ 2 3)");
  // The rest of the line is dropped with the error: 5 is never printed.
  EXPECT_NE(out.find("   At: \"(+ 1 (car '()))^  (+ 2 3) (quit)\"\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("\n5\n"), std::string::npos) << out;
}

// The command line is set directly here, with four blanks after the command word. The text starts
// after the first of them, and the reader skips the other three. The flush comes before the
// captured text is fetched, so that buffered output is part of it.
TEST(SchemeEval, EvaTextStartsOneCharacterAfterTheFirstBlank) {
  core_test::ensure_scheme();
  iobuff::lin = text::pad("eval    (+ 40 2)", iobuff::line_length);
  testing::internal::CaptureStdout();
  scheme_lang::repl_scheme(2, 0);
  units::flush_all();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n42\n");
}
