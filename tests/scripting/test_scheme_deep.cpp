// Deep nesting in Scheme: reading, printing and evaluating ten thousand
// nested brackets costs heap cells, never native stack, so it gives a value
// (or a Scheme error) in every build, the sanitizer's included.
#include <gtest/gtest.h>

#include <string>

#include "scheme_core_util.hpp"

using core_test::eva;
using core_test::value_of;
using core_test::write_file;

namespace {

constexpr int kDepth = 10000;

// Text broken into lines of 80 characters, as a file would hold it (a line
// of the reader holds at most 20000 characters).
std::string in_lines(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 80) out += s.substr(i, 80) + "\n";
  return out;
}

std::string nested_list(int depth) {
  return std::string(static_cast<std::size_t>(depth), '(') + "1" +
         std::string(static_cast<std::size_t>(depth), ')');
}

std::string nested_sum(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "(+ 1 ";
  return s + "0" + std::string(static_cast<std::size_t>(depth), ')');
}

}  // namespace

TEST(SchemeDeep, LoadReadsPrintsAndEvaluatesTenThousandLevels) {
  write_file("sd-deep.scm",
             in_lines("(define sd-d '" + nested_list(kDepth) + ")") +
                 "(define (sd-depth x k) (if (pair? x) (sd-depth (car x) (+ k 1)) k))\n"
                 "(display (sd-depth sd-d 0))\n" +
                 in_lines("(define sd-e '" + nested_sum(kDepth) + ")") +
                 "(display (eval sd-e))\n"
                 "(write sd-d)\n");
  std::string out = eva("(load \"sd-deep.scm\")");
  EXPECT_EQ(out.find("Error"), std::string::npos) << out.substr(0, 400);
  // The depth walked back from the list read, then the value of the sum.
  EXPECT_NE(out.find("\n10000\n"), std::string::npos) << out.substr(0, 400);
  std::size_t twice = out.find("\n10000\n");
  ASSERT_NE(twice, std::string::npos);
  EXPECT_NE(out.find("10000", twice + 6), std::string::npos);
  // The printer writes the whole list back: every bracket, the atom inside.
  EXPECT_NE(out.find(nested_list(kDepth)), std::string::npos);
  EXPECT_NE(out.find("Closing \"sd-deep.scm\"."), std::string::npos);
  EXPECT_EQ(scheme_lang::infp, 5);
  // The machine is usable afterwards.
  EXPECT_EQ(value_of("(+ 1 2)"), "3");
}

TEST(SchemeDeep, ATypedLineOfNestedBracketsReadsWhole) {
  // "eva " and 2 * 9990 + 2 more characters fill a command line.
  const int depth = 9990;
  EXPECT_EQ(value_of("'" + nested_list(depth)), nested_list(depth));
  // Evaluated, the innermost application names no function.
  EXPECT_EQ(core_test::error_of(nested_list(depth)), "Illegal function");
  EXPECT_EQ(value_of("(+ 1 2)"), "3");
}

TEST(SchemeDeep, EvalOfADeeplyNestedQuotedList) {
  const int depth = 2400;
  std::string list = "(list ";
  std::string s;
  for (int i = 0; i < depth; ++i) s += list;
  s += "1" + std::string(static_cast<std::size_t>(depth), ')');
  EXPECT_EQ(value_of("(eval '" + s + ")"), nested_list(depth));
  EXPECT_EQ(value_of("(eval '" + nested_sum(3000) + ")"), "3000");
}
