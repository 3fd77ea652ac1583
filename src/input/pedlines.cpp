#include "input/pedlines.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "foundations/parallel.hpp"
#include "foundations/reader_lines.hpp"
#include "foundations/text.hpp"

namespace {

// Bytes that may end or separate a word in the split of a data line
// other than a blank: TAB, CR, the double quote and the slash.
constexpr std::array<bool, 256> unplain = [] {
  std::array<bool, 256> t{};
  for (const unsigned char c : {'\t', '\r', '"', '/'}) t[c] = true;
  return t;
}();

// The plain split of line into emit(begin, end), at most max words; false
// as for plain_words.
template <typename Emit>
bool plain_split(std::string_view line, std::size_t max, Emit&& emit) {
  const char* const p = line.data();
  const std::size_t n = line.size();
  std::size_t count = 0;
  // 64 bytes at a time, as bits: the word bytes, and the bytes that make
  // the line no plain one.  A word begins or ends where the bits change.
  bool in_word = false;  // the byte before the block is a word byte
  std::size_t start = 0;
  for (std::size_t b = 0; b < n; b += 64) {
    const std::size_t len = std::min<std::size_t>(64, n - b);
    std::uint64_t word = 0, other = 0;
    for (std::size_t k = 0; k < len; ++k) {
      const auto c = static_cast<unsigned char>(p[b + k]);
      word |= static_cast<std::uint64_t>(c != ' ') << k;
      other |= static_cast<std::uint64_t>(unplain[c]) << k;
    }
    if (other != 0) return false;
    // Past the line's end the bits are blanks: a word open there ends at n.
    std::uint64_t edges = word ^ ((word << 1) | (in_word ? 1u : 0u));
    while (edges != 0) {
      const std::size_t at = b + static_cast<std::size_t>(std::countr_zero(edges));
      edges &= edges - 1;
      if (!in_word) {
        start = at;
      } else {
        if (count == max) return false;
        ++count;
        emit(start, at);
      }
      in_word = !in_word;
    }
  }
  if (in_word) {
    if (count == max) return false;
    emit(start, n);
  }
  return true;
}

}  // namespace

namespace pedlines {

bool plain_words(std::string_view line, std::size_t max, std::vector<std::string_view>& out) {
  out.clear();
  return plain_split(line, max, [&](std::size_t b, std::size_t e) { out.emplace_back(line.data() + b, e - b); });
}

void split_line(std::string_view line, Line_split& out) {
  const std::size_t lastpos = text::len_trim(line);
  const std::string_view used = line.substr(0, lastpos);
  out.lastpos = static_cast<std::uint32_t>(std::min<std::size_t>(lastpos, std::numeric_limits<std::uint32_t>::max()));
  out.nul = reader_common::has_nul(used);
  out.nwords = 0;
  out.plain = lastpos <= std::numeric_limits<std::uint16_t>::max() &&
              plain_split(used, max_words, [&](std::size_t b, std::size_t e) {
                out.begin[out.nwords] = static_cast<std::uint16_t>(b);
                out.end[out.nwords] = static_cast<std::uint16_t>(e);
                ++out.nwords;
              });
}

void split_lines(std::span<const std::string_view> lines, std::vector<Line_split>& out) {
  out.resize(lines.size());
  // Each piece writes the splits of its own lines only.
  parallel::for_ranges(lines.size(), 4096, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) split_line(lines[i], out[i]);
  });
}

}  // namespace pedlines
