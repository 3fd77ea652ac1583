// Allele tokens of pedigree and genotype files.  Every reader of allele
// fields turns a field into an allele code here, so that "0", "x", letters
// and numbers mean the same in every file.  (Missing-value words of trait
// fields are told by ismiss, foundations/numwords.hpp.)
//
// Codes, by mode:
//   1  the two-byte allele store of ordinary markers: basics::missing, a
//      letter 10000 + its character code ("A" 10065), a number itself;
//   2  the one-byte-per-allele SNP store: missing 0, a letter its
//      character code, a number itself;
//   3+ A/B-coded SNP alleles: missing 0, "A"/"a" 1, "B"/"b" 2, any other
//      letter 0, a number itself.
// Blank, "-", "x", "X" and "." are missing; "0" is the allele 0.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "foundations/basics.hpp"

namespace allele_tokens {

// The largest numbered allele of the two-byte allele store (mode 1):
// larger codes stand for letters.
inline constexpr std::int32_t most_numbered = 10000;

// The code of a one-character token: "-", "x", "X", "." and any character
// that is no digit or letter (a blank among them) are missing.
constexpr std::int32_t single_code(char ch, std::int32_t mode) {
  const std::int32_t none = mode < 2 ? basics::missing : 0;
  if (ch == '-' || ch == 'x' || ch == 'X' || ch == '.') return none;
  if (ch >= '0' && ch <= '9') return ch - '0';
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
    if (mode >= 3) {
      if (ch == 'A' || ch == 'a') return 1;
      if (ch == 'B' || ch == 'b') return 2;
      return 0;
    }
    return mode == 1 ? 10000 + ch : ch;
  }
  return none;
}

// single_code for every byte, one row per store (modes 1, 2 and 3 up): the
// one-character token, by far the usual one, costs a table look-up.
using Single_codes = std::array<std::array<std::int32_t, 256>, 3>;
constexpr Single_codes make_single_codes() {
  Single_codes t{};
  for (std::int32_t m = 1; m <= 3; ++m)
    for (int c = 0; c < 256; ++c)
      t[static_cast<std::size_t>(m - 1)][static_cast<std::size_t>(c)] =
          single_code(static_cast<char>(c), m);
  return t;
}
inline constexpr Single_codes single_codes = make_single_codes();

// aval for the tokens that are not one character, or of a mode below 1.
std::int32_t aval_general(std::string_view token, std::int32_t mode);

// The code of one allele token (trailing blanks ignored).  A token that is
// no allele, or a number the store of that mode cannot hold (beyond 10000
// in magnitude for mode 1, where larger codes stand for letters; beyond 64
// in magnitude for the byte stores, where larger bytes stand for letters),
// prints "ERROR: Unable to interpret allele "<token>"." with its length and
// gives the mode's missing code.
//   aval("A", 1) == 10065    aval("12", 2) == 12    aval("x", 3) == 0
inline std::int32_t aval(std::string_view token, std::int32_t mode) {
  if (token.size() == 1 && mode >= 1)
    return single_codes[static_cast<std::size_t>(mode >= 3 ? 2 : mode - 1)]
                       [static_cast<unsigned char>(token[0])];
  return aval_general(token, mode);
}

// The two alleles a locus note names, empty when it names none: the pair
// "<a1>/<a2>" that ends the note of a SNP read from a PLINK fileset
// ("400 (chr 1) AT/A"), else the reference group "[<ref>/<alt>]".
struct Note_alleles {
  std::string_view first, second;
};
Note_alleles note_alleles(std::string_view note);

// The code of an allele token for a marker held in the store `kind` (0 the
// allele store, 1 the one-byte SNP store, 2 the packed SNP store), read as
// the file readers read it, whatever store the marker uses: a letter is
// 10000 + its character code, which the allele store and the one-byte
// store hold alike.  The marker's note maps what the store holds by
// position: in the packed store a letter or longer allele the note names is
// allele 1 or 2; elsewhere an allele of a note naming an indel ("AT/A") has
// the code the PLINK reader gave it, 10065 for the first and 10066 for the
// second.  Any other token is aval(token, 1).
//   marker_allele("G", 1, "[A/G]") == 10071   marker_allele("G", 2, "[A/G]") == 2
//   marker_allele("A", 1, "400 (chr 1) AT/A") == 10066
std::int32_t marker_allele(std::string_view token, std::int32_t kind, std::string_view note);

// The codes a and b of the two allele words of a genotype file line for a
// marker in the allele store or the one-byte SNP store, its note as above.
// Words that are one character or a number are aval(word, 1); when either
// is longer (an indel) each must be a missing token or an allele the note
// names, and the pair gets the PLINK reader's codes.  false, with a and b
// missing and nothing printed, when the words cannot be coded so.
bool allele_word_pair(std::string_view wa, std::string_view wb, std::string_view note, std::int32_t& a,
                      std::int32_t& b);

// The same for a marker in the packed SNP store, which holds only the
// alleles 1 and 2 of its note: a word the note names is its place there (1
// or 2), a missing token missing, a digit 0, 1 or 2 itself.  false, with a
// and b missing and nothing printed, when a word is none of these (the
// store could not hold a call naming it).
//   packed_allele_pair("G", "A", "200 (chr 1) A/G", a, b): a == 2, b == 1
//   packed_allele_pair("C", ".", "200 (chr 1) A/G", a, b) == false
bool packed_allele_pair(std::string_view wa, std::string_view wb, std::string_view note, std::int32_t& a,
                        std::int32_t& b);

}  // namespace allele_tokens
