// List and sequence primitives: positions from 0, orders and ranks from 1.
#include <gtest/gtest.h>

#include "scheme_prims_eval.hpp"

using prims_test::Case;
using prims_test::error_of;
using prims_test::value_of;

// list-ref takes a negative index as the first element, but list-select refuses one, as the Errors
// test shows. A single index to list-select returns the bare element and a list of indices returns
// a list, with non-numbers such as x skipped. make-list with 0 repeats returns the element itself,
// not an empty list. which treats () as false along with #f, so (#f 1 () 2) gives positions 1 and
// 3.
TEST(SchemePrimsList, Selection) {
  const Case cases[] = {
      {"(list-ref '(a b c) 0)", "a"},
      {"(list-ref '(a b c) 2)", "c"},
      {"(list-ref '(a b c) -1)", "a"},
      {"(list-tail '(a b c) 1)", "(b c)"},
      {"(list-tail '(a b c) 0)", "(a b c)"},
      {"(list-tail '(a b . c) 2)", "c"},
      {"(list-select '(a b c) '(2 0 0))", "(c a a)"},
      {"(list-select '(a b c) 1)", "b"},
      {"(list-select '(a b c) 0)", "a"},
      {"(list-select '(a b c) '(x 1))", "(b)"},
      {"(list-select '(a b c) '())", "()"},
      {"(list-select '() '())", "()"},
      {"(make-list 3 'x)", "(x x x)"},
      {"(make-list 0 'x)", "x"},
      {"(which '(#f 1 () 2))", "(1 3)"},
      {"(which '())", "()"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

// One argument counts from 1 up to it, so (seq 0) is empty. The end value appears only when a step
// lands on it: 1 to 8 by 3 stops at 7, while 1 to 10 reaches 10. The step is never turned round to
// suit the ends, so (seq 3 1) and (seq 1 9 -1) are empty.
TEST(SchemePrimsList, Sequences) {
  const Case cases[] = {
      {"(seq 5)", "(1 2 3 4 5)"},
      {"(seq 1 9 3)", "(1 4 7)"},
      {"(seq 1 8 3)", "(1 4 7)"},
      {"(seq 1 10 3)", "(1 4 7 10)"},
      {"(seq 5 1 -2)", "(5 3 1)"},
      {"(seq 6 1 -2)", "(6 4 2)"},
      {"(seq 3 1)", "()"},
      {"(seq 1 9 -1)", "()"},
      {"(seq -2 2)", "(-2 -1 0 1 2)"},
      {"(seq 0)", "()"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

// order lists the positions of the elements from smallest to largest, and rank gives each element
// its place, so for (3 1 2) they are (2 3 1) and (3 1 2). A non-number becomes -9999 in sort and
// comes first there. In order and rank it counts as 0 instead: (3 x 1) orders as (3 1 0), with the
// 0 at the end, and ranks as (2 0 1).
TEST(SchemePrimsList, SortOrderRank) {
  const Case cases[] = {
      {"(sort '(3 1 2))", "(1.00000000000 2.00000000000 3.00000000000)"},
      {"(sort '(2 x 1))", "(-9999.00000000 1.00000000000 2.00000000000)"},
      {"(sort '())", "()"},
      {"(order '(3 1 2))", "(2 3 1)"},
      {"(rank '(3 1 2))", "(3 1 2)"},
      {"(order '(3 x 1))", "(3 1 0)"},
      {"(rank '(3 x 1))", "(2 0 1)"},
      {"(order '(2.5 -1 10))", "(2 1 3)"},
      {"(order '())", "()"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

// stats returns the count of numbers, the count of other elements, mean, variance, minimum and
// maximum. The variance divides by n: for 1 2 3 it is (1 + 0 + 1) / 3 = 0.667. A quantile is taken
// from the sorted values at n times p: 4 * 0.5 = 2 is whole, so the 2nd and 3rd are averaged to
// 2.5, while 4 * 0.3 = 1.2 goes up to the 2nd value. differences drops non-numbers first, so (1 x
// 4) gives 4 - 1 = 3.
TEST(SchemePrimsList, StatsQuantilesDifferences) {
  const Case cases[] = {
      {"(stats '(1 2 3 x))", "(3 1 2.00000000000 0.666666666667 1.00000000000 3.00000000000)"},
      {"(stats '())", "(0 0 #f #f #f #f)"},
      {"(stats '(a \"b\"))", "(0 2 #f #f #f #f)"},
      // Large values with a small spread: the running sums are kept in double
      // precision (single precision would lose the spread entirely).
      {"(stats '(100000001 100000002 100000003))",
       "(3 0 100000002.000 0.666666666667 100000001.000 100000003.000)"},
      {"(quantile '(1 2 3 4) 0.5)", "2.50000000000"},
      {"(quantile '(4 3 2 1) 0.25)", "1.50000000000"},
      {"(quantile '(1 2 3 4) 0.3)", "2.00000000000"},
      {"(quantile '(1 2 3 4) 0.1)", "1.00000000000"},
      {"(quantile '(1 2 3 4) 1)", "4.00000000000"},
      {"(quantile '(1 2 3 4) '(0.25 1))", "(1.50000000000 4.00000000000)"},
      {"(differences '(1 4 9))", "(3.00000000000 5.00000000000)"},
      {"(differences 1 4 9)", "(3.00000000000 5.00000000000)"},
      {"(differences '(1 x 4))", "(3.00000000000)"},
      {"(differences '(1))", "()"},
      {"(ceiling 2.1)", "3"},
      {"(ceiling 2)", "2"},
      {"(floor -2.1)", "-3"},
      {"(floor 2.9)", "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
}

TEST(SchemePrimsList, Errors) {
  // Index 3 is already too far for a list of three, and list-tail refuses it too instead of
  // returning the empty tail. A bad quantile given alone has a plain message, but inside a list
  // the offending element is appended so that it can be found.
  const Case cases[] = {
      {"(list-ref '(a b c) 3)", "List too short!"},
      {"(list-tail '(a b c) 3)", "List too short!"},
      {"(list-ref 5 1)", "Expected list and numerical index!"},
      {"(list-tail '(a) 'x)", "Expected list and numerical index!"},
      {"(list-select '(a b c) '(5))", "Index out of range!"},
      {"(list-select '(a b c) 3)", "Index out of range!"},
      {"(list-select '(a b c) -1)", "Index out of range!"},
      {"(list-select 5 1)", "Expected list and one or more indices!"},
      {"(list-select '(a) \"x\")", "Expected list and one or more indices!"},
      {"(make-list 'x 1)", "make-list needs a number of repeats for element!"},
      {"(sample-seq 5)", "Expected two numbers (sample-seq <m> <n> ['replace]) !"},
      {"(which 5)", "Expected a list!"},
      {"(seq)", "seq needs 1-3 numerical arguments!"},
      {"(seq 1 2 3 4)", "seq needs 1-3 numerical arguments!"},
      {"(seq 'a)", "seq needs 1-3 numerical arguments!"},
      {"(quantile 5 0.5)", "Expected a list of numbers!"},
      {"(quantile '(1 2) 1.5)", "Requested quantile outside of 0..1!"},
      {"(quantile '(1 2) \"a\")", "Expected a single quantile or list of quantiles!"},
      {"(quantile '(1 2) '(0.5 x))", "Expected a quantile! x"},
      {"(quantile '(1 2) '(0.5 2))", "Requested quantile outside of 0..1! 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.expr), c.expected) << c.expr;
}

TEST(SchemePrimsList, SampleSeq) {
  // Without replacement: a permutation of the positions 0..m-1.
  EXPECT_EQ(value_of("(sort (sample-seq 5 5))"),
            "(0.00000000000 1.00000000000 2.00000000000 3.00000000000 4.00000000000)");
  // More draws than positions give every position once, nothing beyond.
  EXPECT_EQ(value_of("(sort (sample-seq 3 10))"), "(0.00000000000 1.00000000000 2.00000000000)");
  // The draws are random, so only the length at the start of the text is fixed; the minimum and
  // maximum after it differ between runs.
  EXPECT_EQ(value_of("(let ((s (sample-seq 5 3 'replace))) (list (length s) (apply min s) (apply max s)))")
                .substr(0, 3),
            "(3 ");
  // With replacement there may be more draws than positions, here 60 from 5, and each must still
  // lie in 0..4.
  EXPECT_EQ(value_of("(let ((s (sample-seq 5 60 'replace))) (and (<= 0 (apply min s)) (>= 4 (apply max s))))"),
            "#t");
  // Zero draws are valid and give the empty list.
  EXPECT_EQ(value_of("(sample-seq 5 0)"), "()");
  // A huge number of positions needs no array of that size.
  EXPECT_EQ(value_of("(length (sample-seq 1000000000 3))"), "3");
}

TEST(SchemePrimsList, LongListsRunInOnePass) {
  // 200,000 elements: selection and ordering scale with the list length.
  EXPECT_EQ(value_of("(let ((l (seq 200000))) (length (list-select l (seq 0 199999))))"), "200000");
  // Reversing 1..200000 puts the smallest value last, so the first entry of the order is position
  // 200000.
  EXPECT_EQ(value_of("(let ((l (seq 200000))) (car (order (reverse l))))"), "200000");
  EXPECT_EQ(value_of("(car (stats (seq 200000)))"), "200000");
}
