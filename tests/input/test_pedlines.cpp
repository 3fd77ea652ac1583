// The split of a pedigree file's held lines: for every odd line the split
// made ahead (on threads, for many lines) is what the reader's own split of
// that line gives, line by line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundations/reader_lines.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "input/pedlines.hpp"

namespace {

using pedlines::Line_split;

std::vector<std::string> odd_lines() {
  std::vector<std::string> lines = {
      "",
      "     ",
      "F1 1 0 0 1 1",
      "  F1   1  0 0 1 1   ",
      "F1\t1 0 0 1 1",
      "F1 \"a b\" 0 0 1 1",
      "F1 1 0 0 12/14",
      "F1 1 0 0 1 1\r",
      "a b c d e f g h",
      "a b c d e f g h i",
      std::string("F1 1\0 0 1", 9),
      "! a comment",
      "# another",
      "pedigree id fa mo sex",
      "x",
      " x",
      "x ",
      "F1 1 0 0 \"\"",
      "F1 1 - . X",
  };
  // Words that reach across the 64-byte blocks of the split, or end on one.
  lines.push_back(std::string(63, 'a') + " b c");
  lines.push_back(std::string(64, 'a') + " b c");
  lines.push_back(std::string(62, ' ') + "ab cd");
  lines.push_back(std::string(63, ' ') + "a");
  lines.push_back(std::string(64, ' ') + "a b");
  lines.push_back("F1 " + std::string(70, 'z') + " 0 0 " + std::string(130, 'y'));
  lines.push_back(std::string(127, 'q') + "/" + "r");
  return lines;
}

// What the reader finds in the line without the split made ahead.
void expect_as_reader(const std::string& line, const Line_split& got) {
  SCOPED_TRACE(line);
  const std::string_view used = text::rtrim(line);
  EXPECT_EQ(got.lastpos, used.size());
  EXPECT_EQ(got.nul, reader_common::has_nul(used));
  std::vector<std::string_view> words;
  const bool plain = pedlines::plain_words(used, pedlines::max_words, words);
  ASSERT_EQ(got.plain, plain);
  if (!plain) return;
  ASSERT_EQ(got.nwords, words.size());
  for (std::size_t w = 0; w < words.size(); ++w)
    EXPECT_EQ(std::string_view(line).substr(got.begin[w], got.end[w] - got.begin[w]), words[w]);
  // A plain line's words are those of the reader's general split.
  std::vector<std::string_view> general;
  scanner::split_views(line, static_cast<int>(used.size()), 3, general);
  EXPECT_EQ(general, words);
}

TEST(Pedlines, OddLinesAsTheReaderSplitsThem) {
  for (const std::string& line : odd_lines()) {
    Line_split got;
    got.nwords = 5;  // left from another line
    pedlines::split_line(line, got);
    expect_as_reader(line, got);
  }
}

TEST(Pedlines, WhichLinesArePlain) {
  struct Case {
    std::string line;
    bool plain;
    int words;
  };
  const std::vector<Case> cases = {
      {"", true, 0},          {"   ", true, 0},           {"F1 1 0 0 1 1", true, 6},
      {"F1\t1", false, 0},    {"F1 \"a\"", false, 0},     {"12/14", false, 0},
      {"a\r", false, 0},      {"a b c d e f g h", true, 8}, {"a b c d e f g h i", false, 0},
      {"F1 1 0 0 1 1  ", true, 6}, {std::string("F1 \0 1", 6), true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Line_split got;
    pedlines::split_line(c.line, got);
    EXPECT_EQ(got.plain, c.plain);
    if (c.plain) {
      EXPECT_EQ(got.nwords, c.words);
    }
  }
}

TEST(Pedlines, ManyLinesSplitAsOneByOne) {
  // Enough lines for several ranges, each line its own.
  const std::vector<std::string> odd = odd_lines();
  std::vector<std::string> lines;
  for (int k = 0; k < 30000; ++k) {
    std::string l = odd[static_cast<std::size_t>(k) % odd.size()];
    if (k % 3 == 0) l += " " + std::to_string(k);
    lines.push_back(std::move(l));
  }
  // Held as the reader holds them: one text, a line feed after each line.
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  std::vector<std::string_view> views;
  for (std::size_t at = 0, i = 0; i < lines.size(); ++i) {
    views.emplace_back(text.data() + at, lines[i].size());
    at += lines[i].size() + 1;
  }
  std::vector<Line_split> out(3);  // resized to the lines
  pedlines::split_lines(text, views, out);
  ASSERT_EQ(out.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Line_split one;
    pedlines::split_line(lines[i], one);
    ASSERT_EQ(out[i].plain, one.plain) << i;
    ASSERT_EQ(out[i].nwords, one.nwords) << i;
    ASSERT_EQ(out[i].lastpos, one.lastpos) << i;
    for (std::size_t w = 0; w < one.nwords; ++w) {
      ASSERT_EQ(out[i].begin[w], one.begin[w]) << i;
      ASSERT_EQ(out[i].end[w], one.end[w]) << i;
    }
    if (i < odd.size() || i % 97 == 0) expect_as_reader(lines[i], out[i]);
  }
  pedlines::split_lines({}, {}, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
