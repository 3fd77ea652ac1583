// Output, ports on the units reserved for Scheme, and format.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "foundations/outstream.hpp"
#include "foundations/units.hpp"
#include "scheme_prims_eval.hpp"

using prims_test::Case;
using prims_test::error_of;
using prims_test::run_eva;
using prims_test::value_of;

namespace {

// Evaluates Scheme expressions that print, open files or format text, and compares the captured
// output or the error message with an exact string. File tests write through Scheme ports and read
// the bytes back with slurp, or lay down a file from C++ and let Scheme read it. Port slots are
// shared by the whole process through scheme_lang::nports, so the tests check that count after
// opening and closing, and the one on limits first empties it.
std::string slurp(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Closes whatever ports a test left open.
void close_all_ports() {
  // Slots run from 1 to nports, so the unit is closed before the count drops. With nports at 2
  // this closes portaddress[2], then portaddress[1]; dropping the count first would skip the top
  // unit.
  while (scheme_lang::nports > 0) {
    units::close(scheme_lang::portaddress[scheme_lang::nports]);
    --scheme_lang::nports;
  }
}

}  // namespace

TEST(SchemePrimsPorts, WriteAndDisplay) {
  // write keeps the quotes and display drops them. 1.5 prints with twelve significant digits as
  // 1.50000000000, and the 7 that follows is the value of begin, joined on without a blank.
  EXPECT_EQ(value_of("(begin (write \"a\") (display \"b\") (write 'c) (display 1.5) 7)"),
            "\"a\"bc1.500000000007");
  // run_eva keeps the line breaks around the output, which the value_of checks do not show.
  EXPECT_EQ(run_eva("(newline)"), "\n\n\n");
  EXPECT_EQ(value_of("(current-output-port)"), "6");
  EXPECT_EQ(value_of("(current-input-port)"), "5");
}

TEST(SchemePrimsPorts, QuietEvaluationPrintsNothing) {
  prims_test::ensure_scheme();
  iobuff::scheme_lin = text::pad("(newline) (display \"x\") (write 1)", iobuff::line_length);
  testing::internal::CaptureStdout();
  scheme_lang::repl_scheme(3, 0);
  // Text still sitting in a unit's buffer would miss the capture, and the empty result would then
  // prove nothing.
  units::flush_all();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(SchemePrimsPorts, OutputFileRoundTrip) {
  std::string out = value_of(
      "(let ((p (open-output-file \"port-out.txt\")))"
      " (display \"first line\" p) (newline p) (write \"q\" p) (newline p) (close-output-port p))");
  EXPECT_EQ(out, "# Opening \"port-out.txt\"\n#t");
  // The bytes on disk show the two forms: display writes the bare text, write adds quotes, and
  // each newline call ends a line.
  EXPECT_EQ(slurp("port-out.txt"), "first line\n\"q\"\n");
  EXPECT_EQ(scheme_lang::nports, 0);

  // The list relies on its arguments being evaluated from left to right: two lines, then #f from
  // read-line at the end of the file, then #t from the close.
  EXPECT_EQ(value_of("(let ((p (open-input-file \"port-out.txt\")))"
                     " (list (read-line p) (read-line p) (read-line p) (close-input-port p)))"),
            // write form puts no escapes into the string it shows
            "# Opening \"port-out.txt\"\n(\"first line\" \"\"q\"\" #f #t)");
}

TEST(SchemePrimsPorts, OutputFileIsTruncated) {
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // Scheme opens the file. It is longer than the new text, so anything left of it would show after
  // "x".
  std::ofstream("trunc.txt") << "a long line that was there before\nand another one\n";
  value_of("(let ((p (open-output-file \"trunc.txt\"))) (display \"x\" p) (newline p) (close-output-port p))");
  EXPECT_EQ(slurp("trunc.txt"), "x\n");
}

TEST(SchemePrimsPorts, OpeningErrorsAndLimits) {
  // The limit below is counted from zero; a port left open by an earlier test would make an open
  // fail before the sixth.
  close_all_ports();
  EXPECT_EQ(error_of("(open-input-file \"no-such-input.txt\")"), "Cannot open \"no-such-input.txt\"!");
  // A failed open must not use up a slot, for input here and for output below.
  EXPECT_EQ(scheme_lang::nports, 0);
  EXPECT_EQ(error_of("(open-output-file \"no-such-dir/x.txt\")"), "ERROR:  Cannot open \"no-such-dir/x.txt\"!");
  EXPECT_EQ(scheme_lang::nports, 0);

  // Five ports at once; the sixth is refused; closing one frees a unit.
  value_of("(define ports (map (lambda (n) (open-output-file (string-append \"p\" n \".txt\")))"
           " '(\"1\" \"2\" \"3\" \"4\" \"5\")))");
  EXPECT_EQ(scheme_lang::nports, 5);
  EXPECT_EQ(error_of("(open-output-file \"p6.txt\")"), "Too many open files!");
  EXPECT_EQ(scheme_lang::nports, 5);
  EXPECT_EQ(value_of("(close-output-port (cadr ports))"), "#t");
  EXPECT_EQ(scheme_lang::nports, 4);
  // The list still holds the closed port, and both closing it again and writing to it are refused.
  EXPECT_EQ(error_of("(close-output-port (cadr ports))"), "Closed port!");
  EXPECT_EQ(error_of("(display 1 (cadr ports))"), "Closed port!");
  std::string p6 = value_of("(define p6 (open-output-file \"p6.txt\"))");
  EXPECT_EQ(scheme_lang::nports, 5);
  // Writing through each port reaches its own file.
  value_of("(begin (display \"one\" (car ports)) (display \"six\" p6) (display \"five\" (list-ref ports 4)))");
  // Five ports are closed out of the order they were opened in: p6 and then the first, third,
  // fourth and fifth of the list. The second was closed above.
  value_of("(begin (close-output-port p6) (for-each close-output-port (list (car ports) (caddr ports)"
           " (cadddr ports) (list-ref ports 4))))");
  EXPECT_EQ(scheme_lang::nports, 0);
  EXPECT_EQ(slurp("p1.txt"), "one");
  EXPECT_EQ(slurp("p6.txt"), "six");
  EXPECT_EQ(slurp("p5.txt"), "five");
  // A plain 5 is not taken as a port, although current-input-port prints as 5.
  EXPECT_EQ(error_of("(close-input-port 5)"), "Not a port!");
  EXPECT_EQ(error_of("(read-line 5)"), "Not a port!");
}

TEST(SchemePrimsPorts, ReadCharAndPeekChar) {
  std::ofstream("chars.txt") << "ab\ncd\n";
  // let* fixes the order of the reads. Peeking gives "a" without consuming it, so the next read
  // gives "a" again, then "b". The line end reads as one blank, "c" opens the second line,
  // read-line returns the remaining "d", and the last read meets the end and gives #f.
  EXPECT_EQ(value_of("(let ((p (open-input-file \"chars.txt\")))"
                     " (let* ((a (peek-char p)) (b (read-char p)) (c (read-char p)) (d (read-char p))"
                     " (e (read-char p)) (g (read-line p)) (h (read-char p)))"
                     " (close-input-port p) (list a b c d e g h)))"),
            "# Opening \"chars.txt\"\n(\"a\" \"a\" \"b\" \" \" \"c\" \"d\" #f)");
}

// Without a port, read-line and read-char read the keyboard unit.
TEST(SchemePrimsPorts, KeyboardReads) {
  std::ofstream("keys.txt") << "typed line  \nxy\n";
  units::attach(units::keyboard, std::fopen("keys.txt", "rb"), "keys.txt", true);
  // read-line drops the trailing blanks. After "x", peek-char shows "y" and leaves it for the next
  // read; then come the line end as a blank and #f at the end.
  std::string out = value_of("(list (read-line) (read-char) (peek-char) (read-char) (read-char) (read-line))");
  // Standard input goes back on the keyboard unit, or later reads without a port would still use
  // keys.txt.
  units::attach(units::keyboard, stdin, "", false);
  EXPECT_EQ(out, "(\"typed line\" \"x\" \"y\" \"y\" \" \" #f)");
}

TEST(SchemePrimsPorts, ReadLineOfLongLines) {
  std::string longline(700, 'x');
  // The mark at position 299, the 300th character, shows that a long line keeps its characters in
  // place. The three trailing blanks written after it are not counted, so the length is 700 and
  // not 703.
  longline[299] = 'y';
  std::ofstream("long.txt") << longline << "   \nend\n";
  EXPECT_EQ(value_of("(let ((p (open-input-file \"long.txt\"))) (let ((l (read-line p)))"
                     " (close-input-port p) (list (string-length l) (string-ref l 299))))"),
            "# Opening \"long.txt\"\n(700 \"y\")");
}

TEST(SchemePrimsPorts, Format) {
  // A width pads numbers on the left and ~a on the right, unless @ turns that round. Commas count
  // towards the width: 123,456 has seven characters, so ~9:d adds two blanks. A string in
  // parentheses is an edit list instead, where (a5) pads on the left.
  const Case cases[] = {
      {"(format #t \"~a=~5d~%\" \"n\" 42)", "n=   42"},
      {"(format #f \"x~~y\")", "x~y"},
      {"(format #t \"~q\")", "~"},
      {"(format \"abc\")", "abc"},
      {"(format \"~s and ~a\" \"q\" \"r\")", "\"q\" and r"},
      {"(format \"[~5a]\" \"ab\")", "[ab   ]"},
      {"(format \"[~5@a]\" \"ab\")", "[   ab]"},
      {"(format \"~3~|~_|~2_|\")", "~~~| |  |"},
      {"(format \"~a\")", "()"},
      {"(format \"~:d\" 1234567)", "1,234,567"},
      {"(format \"~9:d\" 123456)", "  123,456"},
      {"(format \"~x\" 255)", "FF"},
      {"(format \"~b\" 5)", "101"},
      {"(format \"(i5)\" 42)", "   42"},
      {"(format \"(f8.3)\" 2.5)", "   2.500"},
      {"(format \"(a)\" \"hi\")", "hi"},
      {"(format \"(a5)\" \"hi\")", "   hi"},
      {"(format \"(b8)\" 5)", "     101"},
      {"(format \"(i5)\" \"hi\")", "hi"},
      {"(format \"(i3,1x,'cm')\" 7)", "  7 cm"},
      {"(format \"(1x,i3)\" 7)", "7"},
      {"(format \"end~\")", "end~"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;

  // The raw output shows that the first argument is already printed when the surplus 2 raises the
  // error checked next.
  std::string out = run_eva("(format #t \"~a\" 1 2)");
  EXPECT_NE(out.find("\n1"), std::string::npos) << out;
  EXPECT_EQ(error_of("(format #t \"~a\" 1 2)"), "Too few ~ in format string \"~a\"");
  EXPECT_EQ(error_of("(format 1)"), "Expected [<target>] <fmt string> args...!");
  EXPECT_EQ(error_of("(format \"(i5)\" 1 2)"), "A format edit list takes a single argument!");
  EXPECT_EQ(error_of("(format \"(i5,q)\" 1)"), "Bad edit list in format string \"(i5,q)\"");
}

TEST(SchemePrimsPorts, FormatToAPort) {
  value_of("(let ((p (open-output-file \"fmt.txt\"))) (format p \"~a-~d~%\" \"k\" 3) (close-output-port p))");
  EXPECT_EQ(slurp("fmt.txt"), "k-3\n");
}
