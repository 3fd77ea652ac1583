// The evaluator refills popped dump frames and turns collected argument
// lists round in place while no continuation can hold them.  These cases
// re-enter continuations that saved such frames and half-collected
// argument lists, with collections in between, and check that every
// re-entry still sees what was saved.
#include <gtest/gtest.h>

#include "scheme_core_util.hpp"

using namespace scheme_lang;
using core_test::value_of;

namespace {

// Garbage enough to start several collections on the start-up heap.
constexpr const char* kChurn =
    "(define (ru-churn n) (if (> n 0) (begin (make-list 200 n) (ru-churn (- n 1))) 'churned))";

}  // namespace

TEST(SchemeReuse, ContinuationReenteredInsideAnArgumentList) {
  value_of(kChurn);
  // Each re-entry delivers a new second argument to the same half-built
  // argument list of `list`; the first and third stay as they were.
  EXPECT_EQ(value_of("(let ((k #f) (n 0) (acc '()))"
                     "  (let ((v (list 1 (call/cc (lambda (c) (set! k c) 2)) (+ 1 2))))"
                     "    (set! acc (cons v acc))"
                     "    (set! n (+ n 1))"
                     "    (ru-churn 30)"
                     "    (if (< n 3) (k (* n 10)) acc)))"),
            "((1 20 3) (1 10 3) (1 2 3))");
}

TEST(SchemeReuse, ContinuationReenteredInsideDeepRecursion) {
  value_of(kChurn);
  value_of("(define ru-k #f)");
  value_of("(define (ru-deep n) (if (= n 0) (call/cc (lambda (c) (set! ru-k c) 0)) (+ 1 (ru-deep (- n 1)))))");
  // The frames of the pending additions are popped on the way out and must
  // still be there, unchanged, when the continuation brings control back.
  EXPECT_EQ(value_of("(let ((count 0) (acc '()))"
                     "  (let ((v (ru-deep 50)))"
                     "    (set! acc (cons v acc))"
                     "    (set! count (+ count 1))"
                     "    (ru-churn 30)"
                     "    (if (< count 3) (ru-k (* count 100)) acc)))"),
            "(250 150 50)");
}

TEST(SchemeReuse, ContinuationReenteredInsideLetBindings) {
  value_of(kChurn);
  EXPECT_EQ(value_of("(let ((k #f) (n 0) (acc '()))"
                     "  (let ((a 1) (b (call/cc (lambda (c) (set! k c) 2))) (d 4))"
                     "    (set! acc (cons (list a b d) acc))"
                     "    (set! n (+ n 1))"
                     "    (ru-churn 30)"
                     "    (if (< n 3) (k (+ b 10)) acc)))"),
            "((1 22 4) (1 12 4) (1 2 4))");
}

TEST(SchemeReuse, EvaluationAfterAContinuationIsGone) {
  value_of(kChurn);
  // A continuation that was made and dropped; after the collections that
  // follow, frames are reused again and results stay right.
  EXPECT_EQ(value_of("(+ 1 (call/cc (lambda (c) (c 41))))"), "42");
  EXPECT_EQ(value_of("(ru-churn 60)"), "churned");
  EXPECT_EQ(value_of("(define (ru-sum l) (if (null? l) 0 (+ (car l) (ru-sum (cdr l)))))"), "ru-sum");
  EXPECT_EQ(value_of("(ru-sum (list 1 2 3 4 5 6 7 8 9 10))"), "55");
  EXPECT_EQ(value_of("(let loop ((i 0) (acc '())) (if (< i 5) (loop (+ i 1) (cons i acc)) acc))"),
            "(4 3 2 1 0)");
}

TEST(SchemeReuse, ArgumentListKeptByTheCalleeStaysIntact) {
  value_of(kChurn);
  // A rest parameter and cons keep the argument list itself.
  EXPECT_EQ(value_of("(define (ru-rest . xs) xs)"), "ru-rest");
  EXPECT_EQ(value_of("(let ((a (ru-rest 1 2 3)) (b (cons 4 5)) (c (ru-rest 6 7)))"
                     "  (ru-churn 30) (list a b c (ru-rest)))"),
            "((1 2 3) (4 . 5) (6 7) ())");
}
