// Macro variables as Scheme globals (get_var, isafun, list_var), the value
// conversions, and the printer's field options.
#include <gtest/gtest.h>

#include "scheme_core_util.hpp"
#include "scripting/scheme/scheme_internal.hpp"

using namespace scheme_lang;
using core_test::quiet_run;
using core_test::value_of;

namespace {

struct Ref {
  std::string line;   // the text, "%" at `start`
  int start;          // 1-based position of "%"
  int end;            // last character of the reference
  std::string after;  // the text afterwards, trailing blanks cut
  // Where get_var leaves `start`: on the last inserted character when it succeeds, on the position
  // just before "%" when the status is negative.
  int new_start;
  int status;
};

// The line must contain a "%". The reference is taken to run up to the next blank, so a 0-based
// index of that blank is also the 1-based position of the last reference character. In "x %vx[2]
// y" the blank is at index 8, giving start 3 and end 8.
Ref expand(std::string line, std::size_t buflen = 200) {
  Ref r;
  r.line = line;
  std::size_t p = line.find('%');
  r.start = static_cast<int>(p) + 1;
  std::size_t e = line.find(' ', p);
  r.end = static_cast<int>(e == std::string::npos ? line.size() : e);
  std::string buf = text::pad(line, buflen);
  // 99 is not a status any case expects, so a call that failed to set it would show up in the
  // comparison.
  int st = 99;
  int start = r.start;
  get_var(buf, start, r.end, st);
  // The substitution happens inside a fixed-width, blank-padded buffer, so its size must not
  // change whatever the length of the value.
  EXPECT_EQ(buf.size(), buflen);
  r.after = std::string(text::rtrim(buf));
  r.new_start = start;
  r.status = st;
  return r;
}

class SchemeVars : public testing::Test {
 protected:
  // Runs before each test of the fixture, so a test may redefine these names without affecting the
  // next. `vkv` is a pair whose car is the marker string and whose cdr is the body; that shape is
  // what isafun and the listings treat as a macro.
  void SetUp() override {
    core_test::ensure_scheme();
    quiet_run(
        "(define vx '(10 20 30)) (define vs \"abc\") (define vb \"a b; c\") (define vi -12) (define vr 2.5) "
        "(define vt #t) (define vf #f) (define (vc) 1) (define vsmall 0.00001) (define vzero 0.0) "
        "(define vbig 123.456) (define va \"1\") (define vbb \"2\") (define vn '()) "
        "(define vkv (cons \"*kv-fun*\" \"echo one;echo two;\"))");
  }
};

}  // namespace

TEST_F(SchemeVars, MacroDefinitionGivesAStringVariable) {
  // What `mac mx = 5` places in the Scheme line buffer.
  EXPECT_EQ(quiet_run("(define mx \"5\")"), "");
  Ref r = expand("echo %mx");
  EXPECT_EQ(r.after, "echo 5");
  EXPECT_EQ(r.status, 1);
}

TEST_F(SchemeVars, References) {
  struct Want {
    const char* line;
    const char* after;
    int status;
  };
  // Status 1 goes with a string, 2 with a number, and 0 with booleans and with a closure or empty
  // list, which insert nothing. Negative codes remove the reference: -1 unbound, -3 empty name, -4
  // a pair that yields no element. Indexes count from 1, so [2] of (10 20 30) is 20 while [0] and
  // [4] fail; an index on a string is ignored. Names are case-sensitive. The closing "y" keeps the
  // right trim in expand from shortening the inserted value.
  const Want cases[] = {
      {"x %vx[2] y", "x 20 y", 2},
      {"x %vx y", "x  y", -4},
      {"x %vx[0] y", "x  y", -4},
      {"x %vx[4] y", "x  y", -4},
      {"x %vx[a] y", "x  y", -4},
      {"x %(vx[3]) y", "x 30 y", 2},
      {"x %vs[2] y", "x abc y", 1},
      {"x %(vs) y", "x abc y", 1},
      {"x %vb y", "x a b; c y", 1},
      {"x %vi y", "x -12 y", 2},
      {"x %vr y", "x 2.50000000000 y", 2},
      {"x %vsmall y", "x 0.100000000000E-04 y", 2},
      {"x %vzero y", "x 0.00000000000 y", 2},
      {"x %vbig y", "x 123.456000000 y", 2},
      {"x %vt y", "x 1 y", 0},
      {"x %vf y", "x 0 y", 0},
      {"x %vc y", "x  y", 0},
      {"x %vn y", "x  y", 0},
      {"x %vkv y", "x  y", -4},
      {"x %nosuchvar y", "x  y", -1},
      {"x %VS y", "x  y", -1},
      {"x %() y", "x  y", -3},
      {"x %[vs] y", "x  y", -1},
  };
  for (const Want& w : cases) {
    Ref r = expand(w.line);
    EXPECT_EQ(r.after, w.after) << w.line;
    EXPECT_EQ(r.status, w.status) << w.line;
    // The inserted length is the new line less the text around the reference. For "x %vx[2] y"
    // that is 6 - (10 - 6) = 2, so `start` moves from 3 to 3 + 2 - 1 = 4, the "0" of "20".
    if (w.status >= 0)
      EXPECT_EQ(r.new_start, r.start + static_cast<int>(r.after.size() - (r.line.size() - (r.end - r.start + 1)))
                                 - 1)
          << w.line;
    else
      EXPECT_EQ(r.new_start, r.start - 1) << w.line;
  }
}

TEST_F(SchemeVars, ScanningResumesAfterTheInsertedValue) {
  std::string buf = text::pad("echo %va %vbb", 100);
  int st = 0, start = 6;
  get_var(buf, start, 8, st);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(start, 6);  // on the inserted "1"
  // The 1-based `start`, used as a 0-based index, names the character after the inserted value, so
  // a "%" inside a value would not be expanded again. Here the search starts at index 6 and finds
  // "%vbb" at index 7, position 8.
  std::size_t next = buf.find('%', static_cast<std::size_t>(start));
  ASSERT_NE(next, std::string::npos);
  start = static_cast<int>(next) + 1;
  get_var(buf, start, start + 3, st);
  EXPECT_EQ(text::rtrim(buf), "echo 1 2");
}

TEST_F(SchemeVars, NoRoomRemovesTheReference) {
  // "%vb" (3 characters) becomes 6: the line would fill the whole buffer.
  std::string line = "ab %vb";
  std::string buf = text::pad(line, 9);
  int st = 0, start = 4;
  get_var(buf, start, 6, st);
  EXPECT_EQ(st, -2);
  EXPECT_EQ(text::rtrim(buf), "ab");
  EXPECT_EQ(start, 3);
  // The result "ab a b; c" has 9 characters; one more column leaves a trailing blank, and the same
  // reference is accepted.
  buf = text::pad(line, 10);
  start = 4;
  get_var(buf, start, 6, st);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(text::rtrim(buf), "ab a b; c");
}

TEST_F(SchemeVars, MacroFunctions) {
  // Trailing blanks in the name are ignored. The result is the cell holding the body, or 0 when
  // the name is unbound or bound to something else.
  int body = isafun("vkv   ");
  ASSERT_NE(body, 0);
  EXPECT_EQ(chars_of(body), "echo one;echo two;");
  EXPECT_EQ(isafun("vs"), 0);
  EXPECT_EQ(isafun("vx"), 0);
  EXPECT_EQ(isafun("no-such-name"), 0);
  EXPECT_EQ(isafun(""), 0);
}

TEST_F(SchemeVars, GlobalStringsMadeFromData) {
  // The text is stored as it stands, so quotes and backslashes need no escaping, unlike text
  // passed through the Scheme reader. A second call replaces the value.
  define_global_string("labels_t1  ", "1=a \"b\"; 2=c\\d");
  Ref r = expand("x %labels_t1 y");
  EXPECT_EQ(r.after, "x 1=a \"b\"; 2=c\\d y");
  EXPECT_EQ(r.status, 1);
  define_global_string("labels_t1", "2=z");
  EXPECT_EQ(expand("x %labels_t1 y").after, "x 2=z y");
  EXPECT_EQ(value_of("labels_t1"), "\"2=z\"");
}

TEST_F(SchemeVars, Listings) {
  auto listing = [](int mode, int verbosity) {
    testing::internal::CaptureStdout();
    list_var(mode, verbosity);
    units::flush_all();
    return testing::internal::GetCapturedStdout();
  };
  std::string m1 = listing(1, 0);
  EXPECT_NE(m1.find("vs = \"abc\"\n"), std::string::npos);
  EXPECT_NE(m1.find("vi = -12\n"), std::string::npos);
  EXPECT_NE(m1.find("vr = 2.50000000000\n"), std::string::npos);
  // Mode 1 covers strings and numbers; lists and booleans are left to other modes.
  EXPECT_EQ(m1.find("vx ="), std::string::npos);
  EXPECT_EQ(m1.find("vt ="), std::string::npos);
  // Newest symbol first.
  EXPECT_LT(m1.find("vbb = "), m1.find("vs = "));

  std::string m2 = listing(2, 0);
  EXPECT_NE(m2.find("vkv\n"), std::string::npos);
  EXPECT_EQ(m2.find("vs"), std::string::npos);
  m2 = listing(2, 1);
  // The body is split at each ";", and the one that ends it leaves an empty last piece, printed as
  // a line with a single blank.
  EXPECT_NE(m2.find("vkv:\n echo one\n echo two\n \n"), std::string::npos) << m2;

  std::string m3 = listing(3, 0);
  EXPECT_NE(m3.find("vkv = Kindrova macro \n"), std::string::npos);
  EXPECT_NE(m3.find("vx = list of length 3\n"), std::string::npos);
  EXPECT_NE(m3.find("quasiquote = macro\n"), std::string::npos);

  std::string m4 = listing(4, 0);
  EXPECT_NE(m4.find("vc = closure\n"), std::string::npos);
  EXPECT_NE(m4.find("run = closure\n"), std::string::npos);
  EXPECT_EQ(m4.find("vs = "), std::string::npos);
}

TEST(SchemeConversions, Quantiles) {
  // Data occupy slots 1 to 4; slot 0 is not used.
  std::vector<double> v = {0, 1, 2, 3, 4};
  struct Q {
    double p, q;
    int status;
  };
  // When n * p is whole, two neighbours are averaged: 4 * 0.5 = 2 gives (2 + 3) / 2 = 2.5.
  // Otherwise the position is rounded up: 4 * 0.3 = 1.2 gives the second value. The ends 0 and 1
  // give the smallest and largest value, and a p outside them sets q to 0 with status -1.
  const Q cases[] = {{0.5, 2.5, 0}, {0.25, 1.5, 0}, {0.3, 2, 0}, {0.1, 1, 0}, {1, 4, 0}, {0, 1, 0}, {1.2, 0, -1}, {-0.1, 0, -1}};
  for (const Q& c : cases) {
    double q = -1;
    int st = 9;
    get_quantile(c.p, 4, v, q, st);
    EXPECT_EQ(st, c.status) << c.p;
    EXPECT_DOUBLE_EQ(q, c.q) << c.p;
  }
}

TEST(SchemeConversions, RealAndIntegerArrays) {
  core_test::ensure_scheme();
  quiet_run("(define cv-l '(1 \"a\" 2.5))");
  int list = 0;
  for (int x = oblist; is_pair(x); x = cdr(x))
    if (symname(car(x)) == "cv-l") list = cdr(scheme_lang::detail::lookup(car(x), global_env));
  ASSERT_TRUE(is_pair(list));
  std::vector<double> v(6, 7.0);
  // On entry `n` is the number of slots to fill, on return the number of list elements taken. The
  // non-number "a" and the two slots past the end of the list get the default -1.5.
  int n = 5;
  get_rarray(list, n, v, -1.5);
  EXPECT_EQ(n, 3);
  const double want[] = {1.0, -1.5, 2.5, -1.5, -1.5};
  for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(v[static_cast<std::size_t>(i)], want[i - 1]) << i;

  std::vector<double> w(3, 7.0);
  // A count of zero writes nothing, so the old 7.0 stays.
  n = 0;
  get_rarray(list, n, w, -1.5);
  EXPECT_EQ(n, 0);
  EXPECT_DOUBLE_EQ(w[1], 7.0);

  n = 2;
  get_rarray(list, n, w);
  EXPECT_EQ(n, 2);
  EXPECT_DOUBLE_EQ(w[1], 1.0);

  // The empty vector is grown by the call; values start at slot 1 and the slot past the list's end
  // is 0.
  std::vector<std::int32_t> iv;
  quiet_run("(define cv-i '(4 5))");
  int il = 0;
  for (int x = oblist; is_pair(x); x = cdr(x))
    if (symname(car(x)) == "cv-i") il = cdr(scheme_lang::detail::lookup(car(x), global_env));
  get_iarray(il, 3, iv);
  ASSERT_GE(iv.size(), 4u);
  EXPECT_EQ(iv[1], 4);
  EXPECT_EQ(iv[2], 5);
  EXPECT_EQ(iv[3], 0);
}

TEST(SchemeConversions, StringsAppendAndCopy) {
  core_test::ensure_scheme();
  int s = mk_string("");
  Keep k(s);
  append_string(s, "ab");
  append_string(s, "cd");
  EXPECT_EQ(get_string(s), "abcd");
  EXPECT_EQ(mem[static_cast<std::size_t>(s)].len, 4);
  EXPECT_EQ(get_substr(s, 1, 3), "bc");
  // The range is 0-based with an exclusive end, and the result has end - start characters, padded
  // with blanks: 2 to 7 gives "cd" and three blanks. A start past the string gives blanks alone.
  EXPECT_EQ(get_substr(s, 2, 7), "cd   ");
  EXPECT_EQ(get_substr(s, 5, 7), "  ");
}

TEST(SchemePrinter, FieldsAndGrouping) {
  core_test::ensure_scheme();
  auto printed = [](int cell, int width, int precision, int group, char letter) {
    outfp = 6;
    print_flag = 0;
    testing::internal::CaptureStdout();
    printatom(cell, width, precision, group, letter);
    units::flush_all();
    return testing::internal::GetCapturedStdout();
  };
  int big = mk_number(1234567);
  Keep kb(big);
  EXPECT_EQ(printed(big, 0, -1, 3, ' '), "1,234,567");
  int six = mk_number(123456);
  Keep ks(six);
  // A negative width aligns right and a positive one left; the grouping commas count towards the
  // width, so "123,456" gets two blanks to reach 9.
  EXPECT_EQ(printed(six, -9, -1, 3, ' '), "  123,456");
  EXPECT_EQ(printed(six, 8, -1, 0, ' '), "123456  ");
  EXPECT_EQ(printed(six, 0, -1, 0, 'x'), "1E240");
  EXPECT_EQ(printed(six, 0, 2, 0, 'f'), "123456.00");
  int neg = mk_number(-5);
  Keep kn(neg);
  // The sign is printed before the binary digits of the magnitude, not as a two's complement
  // pattern.
  EXPECT_EQ(printed(neg, 0, -1, 0, 'b'), "-101");
  int r = mk_real(3.14159);
  Keep kr(r);
  EXPECT_EQ(printed(r, 0, -1, 0, ' '), "3.14159000000");
  EXPECT_EQ(printed(r, 0, 2, 0, 'f'), "3.14");
  EXPECT_EQ(printed(r, 0, 0, 0, 'f'), "3.");
  // With 'g' the precision counts significant digits, with 'f' decimals, so 3 here and 2 above
  // both print 3.14.
  EXPECT_EQ(printed(r, 0, 3, 0, 'g'), "3.14");
  EXPECT_EQ(printed(r, -8, 2, 0, 'f'), "    3.14");
  int str = mk_string("abc");
  Keep kt(str);
  EXPECT_EQ(printed(str, 5, -1, 0, ' '), "abc  ");
  // With the flag set, strings are written with their quotes, which fill the width of 5 and leave
  // no padding.
  print_flag = 1;
  outfp = 6;
  testing::internal::CaptureStdout();
  printatom(str, 5, -1, 0, ' ');
  units::flush_all();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\"abc\"");
  EXPECT_EQ(real_text(1.5), "1.50000000000");
  EXPECT_EQ(real_text(0.5), "0.500000000000");
  // Reals carry 12 significant digits. Values too large or too small for plain notation get a
  // mantissa below 1, so 1e12 becomes 0.1E+13.
  EXPECT_EQ(real_text(1e12), "0.100000000000E+13");
  EXPECT_EQ(real_text(-0.05), "-0.500000000000E-01");
}

// A plain TEST, because the fixture's SetUp evaluates definitions and would create the heap. The
// lookups must also come before value_of for the same reason.
TEST(SchemeVarsNoHeap, NothingIsBoundBeforeTheHeapExists) {
  cleanup_mem();
  EXPECT_EQ(isafun("anything"), 0);
  std::string buf = text::pad("echo %x", 50);
  int start = 6, st = 0;
  get_var(buf, start, 7, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(text::rtrim(buf), "echo");
  // Evaluating sets the heap up first.
  EXPECT_EQ(value_of("(+ 2 2)"), "4");
  EXPECT_GT(memsiz, 0);
}
