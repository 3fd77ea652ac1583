// `fil pri`: options, patterns, blocks, counted lines, columns and ranges,
// delimited input and output, record formats and their failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "export/column_printer.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"

namespace {

std::string printed(const std::string& command, int plevel = 0) {
  std::vector<std::string> words(1001, std::string(40, ' '));
  int n = 0;
  scanner::args(command, n, words);
  column_printer::Printer_call call;
  call.words = &words;
  call.narg = n;
  call.line = command;
  call.plevel = plevel;
  outstream::outstr = 6;
  return kvtest::capture([&] { column_printer::fprinter(call); });
}

TEST(Fprinter, CasesOfOptionsPatternsAndColumns) {
  kvtest::write_file("f.txt", "a  b c   \nx 1 2\nbegin y\nmid x\nend z\n\nlast begin\n");
  struct Case {
    std::string command;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"fil pri f.txt", "a  b c\nx 1 2\nbegin y\nmid x\nend z\n\nlast begin\n"},
      {"fil pri (csv) f.txt", "a,b,c\nx,1,2\nbegin,y\nmid,x\nend,z\n\nlast,begin\n"},
      {"fil pri NR S S f.txt", "1 begin y\n2 mid x\n3 end z\n4 \n5 last begin\n"},
      {"fil pri (tab) NR 2 1 f.txt", "1 \tb\ta\n2 \t1\tx\n3 \ty\tbegin\n4 \tx\tmid\n5 \tz\tend\n6 \t\t\n7 \tbegin\tlast\n"},
      {"fil pri (csv) 2 1 f.txt", " b,a\n 1,x\n y,begin\n x,mid\n z,end\n ,\n begin,last\n"},
      {"fil pri 5 - 3 f.txt", " \n \n \n \n \n \n \n"},
      {"fil pri S S S S S S 3 1 1 f.txt", "  last last\n"},
      {"fil pri S S S S - 2 f.txt", " end z\n  \n last begin\n"},
      // A match and the line after it; the following line is not tested.
      {"fil pri /x/ f.txt", "x 1 2\nmid x\n"},
      {"fil pri /x/ + f.txt", "begin y\nend z\n"},
      // Blocks from start to end, both included; a start inside a block is
      // not looked at; a block without its end runs to the end of the file.
      {"fil pri /begin/ /end/ f.txt", "begin y\nmid x\nend z\nlast begin\n"},
      {"fil pri 2p /x/ f.txt", "x 1 2\nbegin y\nmid x\nend z\n"},
      {"fil pri /x/ 2p f.txt", "x 1 2\nbegin y\nmid x\nend z\n"},
      {"fil pri /a/ /z/ 1p f.txt", "end z\n"},
      {"fil pri 3p f.txt", ""},
      {"fil pri / x f.txt", "x 1 2\nmid x\n"},
      {"fil pri /b*n/ NR f.txt", "3 begin y\n7 last begin\n"},
      {"fil pri (i0,':',1x,a) NR S S S S S S f.txt", "1: last begin\n"},
      {"fil pri (a3) S S S S S S f.txt", "las\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.command), c.expected) << c.command;
}

TEST(Fprinter, DelimitedInputAndHeaders) {
  kvtest::write_file("c.csv", "h1,h2,h3\na,b,c\n,e,\n");
  EXPECT_EQ(printed("fil pri csv (tab) S c.csv"), "a\tb\tc\n\te\t\n");
  EXPECT_EQ(printed("fil pri csv S 3 2 c.csv"), " c b\n  e\n");
  EXPECT_EQ(printed("fil pri csv NR (csv) c.csv"), "1,h1,h2,h3\n2,a,b,c\n3,,e,\n");
}

TEST(Fprinter, FileNamesThatLookLikeOptions) {
  for (const std::string name : {"(odd)", "stop", "2"}) {
    kvtest::write_file(name, "only line\n");
    EXPECT_EQ(printed("fil pri " + name), "only line\n") << name;
  }
  const std::string absolute = std::filesystem::current_path().string() + "/2";
  EXPECT_EQ(printed("fil pri " + absolute), "only line\n");
  EXPECT_EQ(printed("fil pri nothere.txt"), "Cannot open \"nothere.txt\".\n");
}

TEST(Fprinter, VerboseHeadingsAndFormatFailures) {
  kvtest::write_file("f.txt", "a b\nc d\n");
  EXPECT_EQ(printed("fil pri /a/ + 3p f.txt", 2),
            "File: \"f.txt\".\n\nPrint format \"(a)\".\nSearching for \"*a*\" -- \"*a*\".\n"
            "And skipping 1 lines if found.\nPrinting 3 lines.\nc d\n");
  EXPECT_EQ(printed("fil pri (i5) f.txt"), "ERROR: Could not write \"a b\"\n       using format \"(i5)\".\n");
  EXPECT_EQ(printed("fil pri (a f.txt"), "ERROR: Could not write \"a b\"\n       using format \"(a\".\n");
}

TEST(Format, BuiltFormatsAndRepeats) {
  using column_printer::Format_item;
  std::string out;
  std::vector<Format_item> items = {{true, 7, {}}, {false, 0, "b"}, {false, 0, "a"}};
  ASSERT_TRUE(column_printer::apply_format("(i0,2(1x,a))", items, out));
  EXPECT_EQ(out, "7 b a");
  ASSERT_TRUE(column_printer::apply_format("(i4,2 (1x,a2))", items, out));
  EXPECT_EQ(out, "   7  b  a");
  ASSERT_TRUE(column_printer::apply_format("(i0/a,'|',a)", items, out));
  EXPECT_EQ(out, "7\nb|a");
  // More items than the format holds: a new line, the format again.
  const std::vector<Format_item> texts = {{false, 0, "b"}, {false, 0, "a"}};
  ASSERT_TRUE(column_printer::apply_format("(a)", texts, out));
  EXPECT_EQ(out, "b\na");
  EXPECT_FALSE(column_printer::apply_format("(i0,1x,a)", items, out));  // the line number's I meets "a"
  EXPECT_FALSE(column_printer::apply_format("(a,a,a)", items, out));  // an A given an integer
  EXPECT_FALSE(column_printer::apply_format("(1x)", items, out));     // nothing to write the items with
  EXPECT_FALSE(column_printer::apply_format("(f8.2)", items, out));
}

}  // namespace
