#include "input/pedlines.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundations/parallel.hpp"
#include "foundations/reader_lines.hpp"
#include "foundations/text.hpp"

namespace {


// Bytes that may end or separate a word in the split of a data line
// other than a blank: TAB, CR, the double quote and the slash.
#if !defined(__SSE2__)
constexpr std::array<bool, 256> unplain = [] {
  std::array<bool, 256> t{};
  for (const unsigned char c : {'\t', '\r', '"', '/'}) t[c] = true;
  return t;
}();
#endif

// Bits of the len (at most 64) bytes at p, bit k for p[k]: word, the bytes
// other than a blank; other, the bytes that make a line no plain one.
// Bytes past len count as blanks.
inline void block_bits(const char* p, std::size_t len, std::uint64_t& word, std::uint64_t& other) {
  word = other = 0;
#if defined(__SSE2__)
  char blanked[64];
  if (len < 64) {
    std::memset(blanked, ' ', sizeof blanked);
    std::memcpy(blanked, p, len);
    p = blanked;
  }
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r');
  const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('/');
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const auto blanks = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, space)));
    const __m128i odd = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, cr)),
                                     _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, slash)));
    word |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(~blanks)) << (16 * k);
    other |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(odd))) << (16 * k);
  }
#else
  for (std::size_t k = 0; k < len; ++k) {
    const auto c = static_cast<unsigned char>(p[k]);
    word |= static_cast<std::uint64_t>(c != ' ') << k;
    other |= static_cast<std::uint64_t>(unplain[c]) << k;
  }
#endif
}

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
    block_bits(p + b, len, word, other);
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
