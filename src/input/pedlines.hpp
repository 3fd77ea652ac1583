// The split of a pedigree file's data lines held in memory, made for all of
// them before the reader walks them (on the processor's threads): per line
// its trimmed length, whether it holds a NUL byte, and the words of a plain
// line, found as the reader finds them (see plain_words).  The reader then
// takes each line's words from here instead of splitting the line itself.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pedlines {

// The words a split keeps for a line; a line with more is left to the reader.
inline constexpr std::size_t max_words = 8;

struct Line_split {
  std::uint32_t lastpos = 0;  // the length without trailing blanks
  bool nul = false;           // a NUL byte within it
  bool plain = false;         // words 0..nwords-1 are the line's whole split
  std::uint8_t nwords = 0;
  std::array<std::uint16_t, max_words> begin{}, end{};  // offsets in the line
};

// The words of a line (all of it: the caller passes it without trailing
// blanks) that holds no TAB, CR, double quote or slash and at most max
// words: the runs of other bytes between blanks, which is what the reader's
// split of a data line gives for such a line.  False for any other line
// (out is then left unspecified).
//   "F1  2 0 0 1"        -> "F1" "2" "0" "0" "1"
//   "F1 2\t0", "F1 \"a\"" -> false
bool plain_words(std::string_view line, std::size_t max, std::vector<std::string_view>& out);

// The split of one line (with its trailing blanks or without).  plain is
// false for a line plain_words refuses with max_words, or too long for the
// offsets.
void split_line(std::string_view line, Line_split& out);

// split_line for every line into out (sized to lines), a range of lines to a
// thread.  The lines lie in text, whose bytes past a line (up to its end)
// the split may read without taking them for the line's.
void split_lines(std::string_view text, std::span<const std::string_view> lines,
                 std::vector<Line_split>& out);

}  // namespace pedlines
