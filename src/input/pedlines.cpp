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
// other than a blank; other, the bytes that make a line no plain one; nul,
// the NUL bytes.  Bytes past len count as blanks.  The 64 bytes from p are
// read where they lie before readable (the bits past len then dropped),
// else a blank-filled copy of the len bytes.
struct Block_bits {
  std::uint64_t word = 0, other = 0, nul = 0;
};
inline Block_bits block_bits(const char* p, std::size_t len, const char* readable) {
  Block_bits bits;
#if defined(__SSE2__)
  char blanked[64];
  if (len < 64 && (readable == nullptr || readable - p < 64)) {
    std::memset(blanked, ' ', sizeof blanked);
    std::memcpy(blanked, p, len);
    p = blanked;
  }
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r');
  const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('/'), zero = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const auto blanks = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, space)));
    const __m128i odd = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, cr)),
                                     _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, slash)));
    const int shift = 16 * k;
    bits.word |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(~blanks)) << shift;
    bits.other |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(odd))) << shift;
    bits.nul |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero))))
                << shift;
  }
  if (len < 64) {
    const std::uint64_t kept = (std::uint64_t{1} << len) - 1;
    bits.word &= kept;
    bits.other &= kept;
    bits.nul &= kept;
  }
#else
  (void)readable;
  for (std::size_t k = 0; k < len; ++k) {
    const auto c = static_cast<unsigned char>(p[k]);
    bits.word |= static_cast<std::uint64_t>(c != ' ') << k;
    bits.other |= static_cast<std::uint64_t>(unplain[c]) << k;
    bits.nul |= static_cast<std::uint64_t>(c == '\0') << k;
  }
#endif
  return bits;
}

// The plain split of line into emit(begin, end), at most max words; false
// as for plain_words.  nul: whether a NUL byte was seen (of a plain line:
// whether it holds one).  readable as for block_bits.
template <typename Emit>
bool plain_split(std::string_view line, std::size_t max, const char* readable, bool& nul, Emit&& emit) {
  const char* const p = line.data();
  const std::size_t n = line.size();
  std::size_t count = 0;
  nul = false;
  // 64 bytes at a time, as bits: the word bytes, and the bytes that make
  // the line no plain one.  A word begins or ends where the bits change.
  bool in_word = false;  // the byte before the block is a word byte
  std::size_t start = 0;
  for (std::size_t b = 0; b < n; b += 64) {
    const std::size_t len = std::min<std::size_t>(64, n - b);
    const Block_bits bits = block_bits(p + b, len, readable);
    if (bits.other != 0) return false;
    nul = nul || bits.nul != 0;
    // Past the line's end the bits are blanks: a word open there ends at n.
    std::uint64_t edges = bits.word ^ ((bits.word << 1) | (in_word ? 1u : 0u));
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

void split_one(std::string_view line, const char* readable, pedlines::Line_split& out) {
  out.nwords = 0;
  bool nul = false;
  // A plain line's trailing blanks hold no word: split whole, its words
  // are those of its trimmed length, and that ends with its last word.
  out.plain = line.size() <= std::numeric_limits<std::uint16_t>::max() &&
              plain_split(line, pedlines::max_words, readable, nul, [&](std::size_t b, std::size_t e) {
                out.begin[out.nwords] = static_cast<std::uint16_t>(b);
                out.end[out.nwords] = static_cast<std::uint16_t>(e);
                ++out.nwords;
              });
  if (out.plain) {
    out.lastpos = out.nwords == 0 ? 0 : out.end[out.nwords - 1];
    out.nul = nul;
    return;
  }
  out.nwords = 0;
  const std::size_t lastpos = text::len_trim(line);
  out.lastpos = static_cast<std::uint32_t>(std::min<std::size_t>(lastpos, std::numeric_limits<std::uint32_t>::max()));
  out.nul = reader_common::has_nul(line.substr(0, lastpos));
}

}  // namespace

namespace pedlines {

bool plain_words(std::string_view line, std::size_t max, std::vector<std::string_view>& out) {
  out.clear();
  bool nul = false;
  return plain_split(line, max, nullptr, nul,
                     [&](std::size_t b, std::size_t e) { out.emplace_back(line.data() + b, e - b); });
}

void split_line(std::string_view line, Line_split& out) { split_one(line, nullptr, out); }

void split_lines(std::string_view text, std::span<const std::string_view> lines, std::vector<Line_split>& out) {
  out.resize(lines.size());
  const char* const readable = text.data() + text.size();
  // Each piece writes the splits of its own lines only.
  parallel::for_ranges(lines.size(), 4096, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) split_one(lines[i], readable, out[i]);
  });
}

}  // namespace pedlines
