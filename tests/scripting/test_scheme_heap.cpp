// The Scheme heap and its collector: allocation and growth, interning, the
// roots, pointer-reversal marking of deep and circular data, and deep
// recursion that lives on the heap instead of the native stack.
#include <gtest/gtest.h>

#include <pthread.h>

#include <regex>

#include "scheme_core_util.hpp"

using namespace scheme_lang;
using core_test::eva;
using core_test::value_of;

namespace {

// The (gc) report line: recovered and total cells.
bool gc_report(const std::string& out, long& recovered, long& total) {
  std::smatch m;
  static const std::regex re("GC recovered ([0-9]+) of ([0-9]+) cells in [0-9]+ ms\\.\n");
  if (!std::regex_search(out, m, re)) return false;
  recovered = std::stol(m[1]);
  total = std::stol(m[2]);
  return true;
}

// Runs fn on a thread with a small native stack: a recursive evaluator would
// overflow it long before 100,000 levels.
void on_small_stack(void (*fn)()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t th;
  auto tramp = [](void* p) -> void* {
    reinterpret_cast<void (*)()>(p)();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&th, &attr, tramp, reinterpret_cast<void*>(fn)), 0);
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
}

std::string deep_result, deep_gc;

}  // namespace

TEST(SchemeHeap, FreshHeapHoldsOneFreeCellAndGrowsOnTheSecondAllocation) {
  cleanup_mem();
  setup_mem(100);
  EXPECT_EQ(memsiz, 100);
  EXPECT_EQ(nextfree, 5);
  EXPECT_EQ(cdr(5), nil);
  EXPECT_EQ(flag_of(nil), F_ATOM | F_MARK);
  int a = getcell(nil, nil);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(nextfree, nil);
  // The next allocation collects: everything but the fixed cells is free,
  // so the heap does not grow, and the list runs from the top down.
  int b = getcell(nil, nil);
  EXPECT_EQ(memsiz, 100);
  EXPECT_EQ(b, 100);
  // Free: nil and cells 5..100 (a was not kept), less b.
  EXPECT_EQ(fcells, 1 + 96 - 1);
  setup_mem(50);  // never shrinks
  EXPECT_EQ(memsiz, 100);
  cleanup_mem();
}

TEST(SchemeHeap, CollectionOnAFullHeapGrowsItBySegments) {
  cleanup_mem();
  setup_mem(100);
  int keep = nil;
  Keep k(keep);
  for (int i = 0; i < 80; ++i) keep = cons(mk_number(i), keep);
  EXPECT_EQ(memsiz, 100 + cell_segment);
  EXPECT_EQ(list_length(keep), 80);
  EXPECT_EQ(ivalue(car(keep)), 79);
  keep = nil;
  cleanup_mem();
}

TEST(SchemeHeap, InterningIgnoresTrailingBlanksAndFindsSpecialForms) {
  core_test::ensure_scheme();
  int a = mk_symbol("hp-name");
  EXPECT_EQ(mk_symbol("hp-name   "), a);
  EXPECT_EQ(symname(a), "hp-name");
  EXPECT_EQ(mk_symbol("lambda"), lambda);
  EXPECT_TRUE(is_syntax(mk_symbol("if")));
  EXPECT_EQ(mem[static_cast<std::size_t>(mk_symbol("if"))].kind, 16);
}

TEST(SchemeHeap, GrowingKeepsCellIndicesAndCharacters) {
  core_test::ensure_scheme();
  int s = mk_string("hello");
  Keep k(s);
  setup_mem(memsiz + 12345);
  EXPECT_EQ(chars_of(s), "hello");
  gc(nil, nil, 0);
  EXPECT_EQ(chars_of(s), "hello");
  EXPECT_TRUE(is_string(s));
}

TEST(SchemeHeap, ConsProtectsItsTwoFreshComponents) {
  core_test::ensure_scheme();
  int a = mk_number(11);
  int b;
  {
    Keep ka(a);
    b = mk_string("twenty-two");
  }
  // Empty the free list so that the cons itself collects.
  while (nextfree != nil) getcell(a, b);
  int c = cons(a, b);
  EXPECT_EQ(car(c), a);
  EXPECT_EQ(cdr(c), b);
  EXPECT_EQ(ivalue(a), 11);
  EXPECT_EQ(chars_of(b), "twenty-two");
}

TEST(SchemeHeap, UnreachableCellsAreCleared) {
  core_test::ensure_scheme();
  int s = mk_string("garbage");
  gc(nil, nil, 0);
  EXPECT_EQ(flag_of(s), 0);
  EXPECT_EQ(mem[static_cast<std::size_t>(s)].kind, -1);
  EXPECT_TRUE(mem[static_cast<std::size_t>(s)].chars.empty());
}

TEST(SchemeHeap, MillionElementListIsMarkedWithoutNativeStack) {
  core_test::ensure_scheme();
  static int list;
  list = nil;
  Keep k(list);
  for (int i = 1; i <= 1000000; ++i) list = cons(mk_number(i), list);
  // Nest as deep as long: a car chain of 100,000 pairs.
  static int nest;
  nest = nil;
  Keep kn(nest);
  for (int i = 0; i < 100000; ++i) nest = cons(nest, nil);
  on_small_stack([] { gc(nil, nil, 0); });
  EXPECT_EQ(list_length(list), 1000000);
  EXPECT_EQ(ivalue(car(list)), 1000000);
  int d = 0;
  for (int x = nest; is_pair(x); x = car(x)) ++d;
  EXPECT_EQ(d, 100000);
  list = nil;
  nest = nil;
}

TEST(SchemeHeap, CircularListIsMarkedAndKept) {
  EXPECT_EQ(value_of("(begin (define hp-c (list 1 2)) (set-cdr! (cdr hp-c) hp-c) 'made)"), "made");
  std::string out = eva("(gc)");
  long rec = 0, tot = 0;
  EXPECT_TRUE(gc_report(out, rec, tot)) << out;
  EXPECT_EQ(value_of("(list (car hp-c) (cadr hp-c) (car (cddr hp-c)))"), "(1 2 1)");
}

TEST(SchemeHeap, GcReportCountsTheNilCellAndReturnsTrue) {
  core_test::ensure_scheme();
  std::string out = eva("(gc)");
  long rec = 0, tot = 0;
  ASSERT_TRUE(gc_report(out, rec, tot)) << out;
  EXPECT_EQ(tot, memsiz);
  EXPECT_GE(rec, 1);
  EXPECT_LE(rec, tot);
  EXPECT_NE(out.find("#t"), std::string::npos);
  // The free list ends with nil, linked to itself.
  EXPECT_EQ(cdr(nil), nil);
}

TEST(SchemeHeap, ClosureReachableOnlyFromTheGlobalsKeepsItsStrings) {
  EXPECT_EQ(value_of("(define (hp-doc) \"kept text\" (string-append \"a\" \"b\"))"), "hp-doc");
  eva("(gc)");
  eva("(gc)");
  EXPECT_EQ(value_of("hp-doc"), "#<CLOSURE \"kept text\">");
  EXPECT_EQ(value_of("(hp-doc)"), "\"ab\"");
}

TEST(SchemeHeap, DeepRecursionLivesOnTheHeap) {
  core_test::ensure_scheme();
  value_of("(define (hp-build n) (if (= n 0) '() (cons n (hp-build (- n 1)))))");
  value_of("(define (hp-sum l) (if (null? l) 0 (+ (car l) (hp-sum (cdr l)))))");
  on_small_stack([] {
    deep_result = value_of("(hp-sum (hp-build 100000))");
    deep_gc = eva("(gc)");
  });
  EXPECT_EQ(deep_result, "5000050000");
  long rec = 0, tot = 0;
  ASSERT_TRUE(gc_report(deep_gc, rec, tot)) << deep_gc;
  // The frames of the recursion are garbage now.
  EXPECT_GT(rec, tot / 2);
}

TEST(SchemeHeap, TailCallsRunInConstantSpace) {
  core_test::ensure_scheme();
  value_of("(define (hp-count n) (if (= n 0) 'done (hp-count (- n 1))))");
  eva("(gc)");
  int before = memsiz;
  EXPECT_EQ(value_of("(hp-count 200000)"), "done");
  EXPECT_EQ(value_of("(let loop ((i 0)) (if (< i 100000) (loop (+ i 1)) i))"), "100000");
  EXPECT_LE(memsiz, before + 2 * cell_segment);
}
