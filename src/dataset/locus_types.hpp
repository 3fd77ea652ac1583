// Locus type codes and the predicates that test them.
//
// A locus type code is a small bit field:
//   bits 0-1 (1, 2)  kind within a class: autosomal / X-linked, ... (3: third kind)
//   bit 2    (4)     haploid class (with bit 3 clear)
//   bit 3    (8)     trait class: traits and computed variables
//   bit 4    (16)    dropped: kept in the table but left out of analyses
//   bit 5    (32)    genotypes held in the SNP store instead of allele columns
// Every test of a code anywhere in the program goes through these
// predicates; they sit in the innermost loops, so they are inline.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace locus_types {

// The codes in use (neither dropped nor in the SNP store).
inline constexpr std::int32_t empty_slot = 0;
inline constexpr std::int32_t marker = 1;
inline constexpr std::int32_t xmarker = 2;
inline constexpr std::int32_t diploid = 3;
inline constexpr std::int32_t haploid = 4;
inline constexpr std::int32_t mitochond = 5;
inline constexpr std::int32_t ymarker = 6;
inline constexpr std::int32_t trait = 8;
inline constexpr std::int32_t quantitative = 9;
inline constexpr std::int32_t affection = 10;
inline constexpr std::int32_t categorical = 11;
inline constexpr std::int32_t computed = 12;
inline constexpr std::int32_t deleted = 16;
// Flags added to a code.
inline constexpr std::int32_t dropped_flag = 16;
inline constexpr std::int32_t snpstore_flag = 32;

// Letters and words of the codes, entries 1..13 (slot 0 unused): entries 1
// to 12 belong to codes 1 to 12, entry 13 to the deleted code.  Callers
// index them with the code modulo 32.  The words are 12 characters,
// blank-padded.
inline constexpr std::size_t typlloc_length = 12;
inline constexpr std::array<char, 14> typloc = {' ', 'm', 'x', 'm', 'h', 'i', 'y', 'h',
                                                't', 'q', 'a', 'c', 's', 'd'};
inline constexpr std::array<std::string_view, 14> typlloc = {
    "            ", "marker      ", "xmarker     ", "diploid     ", "haploid     ",
    "mitochond   ", "ymarker     ", "haploid     ", "trait       ", "quantitative",
    "affection   ", "categorical ", "computed    ", "deleted     "};

// Not dropped.
inline bool isactive(std::int32_t code) { return (code & 16) == 0; }
// Not of the trait class (also true for 0 and 16).
inline bool ismarker(std::int32_t code) { return (code & 8) == 0; }
// An active quantitative, affection or categorical trait (not 8, 12 or dropped).
inline bool istrait(std::int32_t code) { return code >= 9 && code <= 11; }
inline bool isqtrait(std::int32_t code) { return code == 9; }
inline bool iscattrait(std::int32_t code) { return code == 11; }
// A computed variable (the automatic variables).
inline bool isspecial(std::int32_t code) { return code == 12; }
// The code without the SNP-store flag (a dropped locus keeps its flag 16).
inline std::int32_t kind(std::int32_t code) { return code % 32; }
// The code without the dropped and SNP-store flags.
inline std::int32_t basekind(std::int32_t code) { return code % 16; }
// Autosomal, X-linked, Y-linked and mitochondrial markers, in either store
// (never dropped ones: a dropped code has bit 4 set).
inline bool isautosomal(std::int32_t code) { return code % 32 == marker; }
inline bool isxlinked(std::int32_t code) { return code % 32 == xmarker; }
inline bool isylinked(std::int32_t code) { return code % 32 == ymarker; }
inline bool ismitochond(std::int32_t code) { return code % 32 == mitochond; }
// A marker that is not dropped (the empty slot included).
inline bool isactivemarker(std::int32_t code) { return (code & 24) == 0; }
// Haploid class, whatever the dropped and SNP-store bits.
inline bool ishaploid(std::int32_t code) { return (code & 12) == 4; }
// Genotypes in the SNP store (exactly 32 is not such a code).
inline bool iscompressed(std::int32_t code) { return code > 32; }
// 1 allele-column storage (0..31), 2 SNP store (32..63).
inline std::int32_t gencode(std::int32_t code) { return code / 32 + 1; }

// The locus-class filter of the locus-list selectors and the analyses.
// Classes with bit 0 or 1 set compare code and class modulo 32 (so dropped
// loci never match them); 4 is the active haploid group, 8 every active trait
// or computed variable, 16 every dropped locus, 24 every dropped trait; any
// other class compares modulo 32.
inline bool same_loctyp(std::int32_t code, std::int32_t cls) {
  if ((cls & 3) == 0) {
    switch (cls) {
      case 4: return (code & 12) == 4 && (code & 16) == 0;
      case 8: return (code & 8) != 0 && (code & 16) == 0;
      case 16: return (code & 16) != 0;
      case 24: return (code & 24) == 24;
      default: break;
    }
  }
  return code % 32 == cls % 32;
}

// A usable diploid marker: active autosomal or X-linked, in either store.
inline bool isactdip(std::int32_t code) {
  const std::int32_t r = code % 32;
  return r == 1 || r == 2;
}

// Markers (cls 0) or traits (cls 8) that are active (wantactive nonzero) or
// dropped (wantactive 0): the keep/drop/restore-by-property filter.
inline bool iseligiblemarker(std::int32_t code, std::int32_t cls, std::int32_t wantactive) {
  if ((code & 8) != cls) return false;
  return wantactive != 0 ? isactive(code) : !isactive(code);
}

// The code of a type letter (case-sensitive); 0 for anything else.
inline std::int32_t loccode(char letter) {
  switch (letter) {
    case 'm': return 1;
    case 'x': return 2;
    case 'h': return 4;
    case 'i': return 5;
    case 'y': return 6;
    case 't': return 8;
    case 'q': return 9;
    case 'a': return 10;
    case 'c': return 11;
    case 's': return 12;
    case 'd': return 16;
    default: return 0;
  }
}
// The first character of the text; 0 for an empty text.
inline std::int32_t loccode(std::string_view letter) {
  return letter.empty() ? 0 : loccode(letter.front());
}

}  // namespace locus_types
