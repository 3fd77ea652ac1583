// The text-file utilities: word and line counts with their runs, copies
// and first lines of plain and compressed files, transposition in blocks,
// and the delimited-field view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "export/file_utilities.hpp"
#include "foundations/outstream.hpp"
#include "numerics/statresults.hpp"

namespace {

// Besides the returned listing, countfields leaves its results in statresults::statval, which the
// caller can read until the next count. Unit 6 is the output that capture collects.
std::string counted(const std::string& content, bool skip, int plevel) {
  kvtest::write_file("f.txt", content);
  outstream::outstr = 6;
  return kvtest::capture([&] { file_utilities::countfields("f.txt", skip, plevel); });
}

TEST(Countfields, RunsOfEqualWordCountsAndTheStore) {
  struct Case {
    std::string content;
    bool skip;
    std::vector<double> stored;  // most words, lines, runs
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"a b c\nd e f\ng h i j\nk l m\n", false, {4, 4, 3},
       {"Number of lines               = 4", "Maximum words per line        = 4",
        "Constant word count per line? = F", "Changes in word count/line    = 2",
        "Counts changed at lines       =  3 4", "L 3 Len 7 NFields 4: \"g h i j\""}},
      {"", false, {0, 0, 0}, {"Number of lines               = 0", "Constant word count per line? = F"}},
      {"x y\nx y\n", false, {2, 2, 1}, {"Constant word count per line? = T", "Length of longest word        = 1 chars"}},
      // Comment lines: counted and seen without skip, set aside with it.
      {"# a comment here\n1 2\n3 4\n", false, {4, 3, 2},
       {"Number of lines               = 3 (including 1 comment lines)"}},
      {"# a comment here\n1 2\n3 4\n", true, {2, 2, 1},
       {"Number of lines               = 2", "Constant word count per line? = T"}},
  };
  for (const Case& c : cases) {
    const std::string out = counted(c.content, c.skip, 0);
    // The stored values begin at index 1 of statval.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(statresults::statval[k + 1], c.stored[k]) << c.content;
    // The added newline ties the text to the end of its line, so "= 4" cannot match the start of a
    // longer number.
    for (const std::string& s : c.shown) EXPECT_NE(out.find(s + "\n"), std::string::npos) << s << "\n" << out;
  }
}

TEST(Countfields, ManyRunsListTheFirstTenAndTheQuietSummary) {
  std::string content;
  // Odd lines have one word and even lines two, so each of the 12 lines starts a run.
  for (int k = 1; k <= 12; ++k) content += (k % 2 ? "a\n" : "a b\n");
  const std::string out = counted(content, false, 0);
  EXPECT_NE(out.find("Counts changed at lines       =  2 3 4 5 6 7 8 9 10...\n"), std::string::npos) << out;
  // Verbosity 0 shows only the first nine run starts.
  EXPECT_NE(out.find("L 9 Len"), std::string::npos);
  EXPECT_EQ(out.find("L 10 Len"), std::string::npos);
  // At level -1 the one summary line is the whole output.
  EXPECT_EQ(counted("a b\nc\n", false, -1), "f.txt:  2 3 3 2 F\n");
}

TEST(Ftranspose, ShortLinesGetTheMissingTextAndLongWordsAreCut) {
  kvtest::write_file("t.txt", "a b c\nd e\n");
  outstream::outstr = 6;
  // Column k of the input becomes row k. The second line has no third word, so row 3 gets the
  // filler, whose trailing blanks are dropped. A blank follows every word, the last one included.
  EXPECT_EQ(kvtest::capture([] { file_utilities::ftranspose("t.txt", "x  ", 0); }), "a d \nb e \nc x \n");
  const std::string w(45, 'w');
  kvtest::write_file("u.txt", w + " 1\n2\n");
  // The 45 letters are cut to 40. Level 1 also puts an empty line and a heading before the rows.
  EXPECT_EQ(kvtest::capture([] { file_utilities::ftranspose("u.txt", "x  ", 1); }),
            "\n# transposed u.txt (2 cols,2 rows)\n" + w.substr(0, 40) + " 2 \n1 x \n");
}

TEST(Ftranspose, RowsBeyondOneBlockComeInLaterPasses) {
  // 3 lines of 1,000,000 words: a block holds 699,050 rows, so two passes.
  std::string line;
  // Word k is the last digit of k, so a row taken from the wrong place shows up by its digit.
  for (int k = 1; k <= 1000000; ++k) line += (k == 1 ? "" : " ") + std::to_string(k % 10);
  // The third line has two words, so the filler stands in its column from row 3 on, through both
  // passes.
  kvtest::write_file("wide.txt", line + "\n" + line + "\n1 2\n");
  outstream::outstr = 6;
  const std::string out = kvtest::capture([] { file_utilities::ftranspose("wide.txt", "x  ", 0); });
  const auto rows = kvtest::lines_of(out);
  ASSERT_EQ(rows.size(), 1000000u);
  EXPECT_EQ(rows[0], "1 1 1 ");
  EXPECT_EQ(rows[1], "2 2 2 ");
  EXPECT_EQ(rows[2], "3 3 x ");
  // Index 699050 is row 699051, the first of the second pass. Its digit 1 shows that the pass goes
  // on exactly where the first one stopped.
  EXPECT_EQ(rows[699050], std::to_string(699051 % 10) + " " + std::to_string(699051 % 10) + " x ");
  EXPECT_EQ(rows[999999], "0 0 x ");
}

TEST(CatAndHead, CompressedCopiesReadAsThePlainFile) {
  std::string content;
  // The blanks at the line ends are there to be removed: cat and head drop them, as the sed in the
  // expected output does.
  for (int k = 1; k <= 30; ++k) content += "line " + std::to_string(k) + "   \n";
  content += std::string(40000, 'z') + "\n";  // longer than one piece
  kvtest::write_file("p.txt", content);
  std::vector<std::string> files = {"p.txt"};
  // A missing tool leaves its file out of the list, and the plain file is still tested.
  if (kvtest::have_tool("gzip")) {
    ASSERT_EQ(std::system("gzip -c p.txt > g.txt.gz"), 0);
    files.push_back("g.txt.gz");
  }
  if (kvtest::have_tool("bgzip")) {
    ASSERT_EQ(std::system("bgzip -c p.txt > b.txt.gz"), 0);
    files.push_back("b.txt.gz");
  }
  outstream::outstr = 6;
  for (const std::string& f : files) {
    // zcat -f passes an uncompressed file through unchanged, so one command serves all the files.
    const std::string expected = kvtest::command_output("zcat -f " + f + " | sed 's/ *$//'");
    EXPECT_EQ(kvtest::capture([&] { file_utilities::cat(f); }), expected) << f;
    const std::string first = kvtest::command_output("zcat -f " + f + " | head -3 | sed 's/ *$//'");
    EXPECT_EQ(kvtest::capture([&] { file_utilities::head(f, 3); }), first) << f;
  }
  EXPECT_EQ(kvtest::capture([] { file_utilities::head("p.txt", 0); }), "");
  // Just the start is compared, which leaves the error number open.
  EXPECT_EQ(kvtest::capture([] { file_utilities::head("missing.txt", 3); }).rfind("Cannot open \"missing.txt\" ioerr=", 0),
            0u);
}

TEST(Readcsv, FieldsEndOnlyAtTheSeparator) {
  // The blank in "c d" does not split the field, the one before b is dropped, and the two adjacent
  // commas give an empty third field, which makes four.
  kvtest::write_file("c.csv", "a, b,,c d\n1\n");
  outstream::outstr = 6;
  const std::string out = kvtest::capture([] { file_utilities::readcsv("c.csv", ','); });
  EXPECT_EQ(out,
            "Successfully opened file \"c.csv\".\n\nL1 a, b,,c d\nArgs 4\n1: \"a\"\n2: \"b\"\n3: \"\"\n4: \"c d\"\n"
            "\nL2 1\nArgs 1\n1: \"1\"\nClosed file \"c.csv\" with ioerr=0\n");
  EXPECT_EQ(kvtest::capture([] { file_utilities::readcsv("none.csv", ','); }),
            "ERROR: Could not open file \"none.csv\".\n");
}

}  // namespace
