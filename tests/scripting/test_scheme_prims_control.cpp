// Control and list primitives: force, reverse, append, length, the closure
// tests, the composed accessors, the duplicate and set indices, and heap
// control.
#include <gtest/gtest.h>

#include <string>

#include "scheme_prims_eval.hpp"

using prims_test::Case;
using prims_test::error_of;
using prims_test::value_of;

// The index primitives answer with one entry per element. duplicated gives #f for a first
// occurrence and otherwise the position, from 0, of the earlier equal element, so (a b a c b)
// yields (#f #f 0 #f 1). Strings match by content, but 1.0 is not a duplicate of 1.
// setdiff-indices is the exact complement of intersect-indices, so it flags the second a of (a a
// b), whereas setdiff itself also drops repeats.
TEST(SchemePrimsControl, Lists) {
  const Case cases[] = {
      {"(reverse '(1 2 3))", "(3 2 1)"},
      {"(reverse '())", "()"},
      {"(append)", "()"},
      {"(append '(1) '() '(2 3))", "(1 2 3)"},
      {"(append '() '(1))", "(1)"},
      {"(append '(1 2) 3)", "(1 2 . 3)"},
      {"(append '(1) '(2) '(3 4))", "(1 2 3 4)"},
      // The last argument is shared, the others are copied.
      {"(let ((c (list 2 3))) (eq? (cdr (append '(1) c)) c))", "#t"},
      {"(let ((a (list 1))) (append a '(2)) a)", "(1)"},
      {"(length '(1 2 3))", "3"},
      {"(length '())", "0"},
      {"(caar '((1) 2))", "1"},
      {"(cadr '(1 2 3))", "2"},
      {"(cdar '((1 5) 2))", "(5)"},
      {"(cddr '(1 2 3))", "(3)"},
      {"(caddr '(1 2 3))", "3"},
      {"(caadr '(1 (2 3)))", "2"},
      {"(cdddr '(1 2 3 4))", "(4)"},
      {"(cadddr '(1 2 3 4))", "4"},
      {"(cddddr '(1 2 3 4 5))", "(5)"},
      {"(caaaar '((((7)))))", "7"},
      {"(cdaddr '(1 2 (3 4)))", "(4)"},
      {"(duplicated '(a b a c b))", "(#f #f 0 #f 1)"},
      {"(duplicated '(\"x\" 1 \"x\" 1.0 1))", "(#f #f 0 #f 1)"},
      {"(duplicated '())", "()"},
      {"(unique-indices '(a b a))", "(#t #t #f)"},
      {"(intersect-indices '(a a b) '(a c))", "(#t #f #f)"},
      {"(setdiff-indices '(a a b) '(a c))", "(#f #t #t)"},
      // Only the first occurrence in x of a value of y is paired.
      {"(intersect-indices '(a a) '(a a))", "(#t #f)"},
      {"(unique '(1 2 1 3 2))", "(1 2 3)"},
      {"(intersect '(1 2 3) '(2 3 4))", "(2 3)"},
      {"(setdiff '(1 2 3 1) '(2))", "(1 3)"},
      {"(union '(1 2) '(2 3))", "(1 2 3)"},
  };
  // The expression is streamed into the message because the rows share one assertion, and the text
  // shows which row failed.
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

// A macro such as quasiquote answers #t to both tests, while a built-in such as car is no closure
// and has no code to return. force hands back a value that is not a promise unchanged. cons-stream
// delays its second argument, so the cdr must be forced before (2 . 3) can be taken apart.
TEST(SchemePrimsControl, Closures) {
  const Case cases[] = {
      {"(closure? '())", "#f"},
      {"(macro? '())", "#f"},
      {"(closure? (lambda () 1))", "#t"},
      {"(closure? car)", "#f"},
      {"(macro? quasiquote)", "#t"},
      {"(closure? quasiquote)", "#t"},
      {"(get-closure-code (lambda (x) (+ x 1)))", "(lambda (x) (+ x 1))"},
      {"(get-closure-code car)", "#f"},
      {"(force (delay (+ 1 2)))", "3"},
      {"(force 5)", "5"},
      {"(cdr (force (cdr (cons-stream 1 (cons 2 3)))))", "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

TEST(SchemePrimsControl, CircularListsEndTheWalks) {
  // The let is left open on purpose: each case brings the parenthesis that closes it. (cddr l) is
  // the last pair, so pointing its cdr at l makes the ring 1 2 3 1 and so on. The walks must stop
  // after one lap, which is why which reports three positions and stats counts 3.
  const char* circ = "(let ((l (list 1 2 3))) (set-cdr! (cddr l) l) ";
  const Case cases[] = {
      {"(which l))", "(0 1 2)"},
      {"(car (stats l)))", "3"},
      {"(duplicated l))", "()"},
      {"(sort l))", "(1.00000000000 2.00000000000 3.00000000000)"},
      {"(list-select l 2))", "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(std::string(circ) + c.expr), c.expected) << c.expr;
}

TEST(SchemePrimsControl, PromisesAreForcedEveryTime) {
  // Display output comes before the printed result in the returned text. Two x's therefore show
  // that the promise body ran twice, with no value kept from the first force.
  EXPECT_EQ(value_of("(let ((p (delay (display \"x\")))) (force p) (force p) 1)"), "xx1");
}

TEST(SchemePrimsControl, Errors) {
  // reverse has one fixed message, whereas length and append add the offending value, and the two
  // spaces before a value are part of the text in some of them. Dotted lists are refused like
  // atoms. In the two-element rings (cdr l) is the last pair.
  const Case cases[] = {
      {"(reverse 5)", "argument of reverse must be a list"},
      {"(reverse '(1 . 2))", "argument of reverse must be a list"},
      {"(length '(1 . 2))", "Not a list: (1 . 2)"},
      {"(length 5)", "Not a list: 5"},
      {"(cadr '(1))", "Expected pair!"},
      {"(caddr '(1 2))", "Expected pair!"},
      {"(append 5 '(1))", "Argument to append is not a list:  5"},
      {"(memory-allocate 'a)", "memory-allocate -- argument must be a number!"},
      {"(new-segment \"a\")", "new segment -- argument must be a number!"},
      {"(new-segment 0)", "new segment -- argument out of range:  0"},
      // A circular list is refused without printing it (that would not end).
      {"(let ((l (list 1 2))) (set-cdr! (cdr l) l) (length l))", "Not a list: circular"},
      {"(let ((l (list 1 2))) (set-cdr! (cdr l) l) (append l '(3)))", "Argument to append is not a list: circular"},
      {"(let ((l (list 1 2))) (set-cdr! (cdr l) l) (reverse l))", "argument of reverse must be a list"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.expr), c.expected) << c.expr;
}

TEST(SchemePrimsControl, HeapControl) {
  // The amount recovered and the time vary from run to run, so only the fixed start and end of the
  // report are compared. The #t after the newline is the primitive's own result.
  std::string out = value_of("(gc)");
  EXPECT_EQ(out.rfind("GC recovered ", 0), 0u) << out;
  EXPECT_NE(out.find(" ms.\n#t"), std::string::npos) << out;

  // With an argument the increment is set, reported and returned; without one the next call
  // reports the current increment and leaves it alone.
  EXPECT_EQ(value_of("(new-segment 1000)"), "Allocation of new memory in increments of 1000 cells\n1000");
  EXPECT_EQ(value_of("(new-segment)"), "Allocation of new memory in increments of 1000 cells\n1000");
  EXPECT_EQ(scheme_lang::cell_segment, 1000);
  // The increment is global to the interpreter, so it is moved off the small value used above
  // before the test goes on.
  value_of("(new-segment 5000)");

  // The heap size depends on what ran earlier, so it is read here instead of being written as a
  // constant.
  int before = scheme_lang::memsiz;
  EXPECT_EQ(value_of("(memory-allocate 10)"), "#t");  // never shrinks
  EXPECT_EQ(scheme_lang::memsiz, before);
  // The argument is the wanted total, not an amount to add. The total is met exactly: 1000 more
  // cells are gained although the increment is now 5000.
  EXPECT_EQ(value_of("(memory-allocate " + std::to_string(before + 1000) + ")"), "#t");
  EXPECT_EQ(scheme_lang::memsiz, before + 1000);
}
