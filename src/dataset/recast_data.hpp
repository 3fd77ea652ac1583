// Chromosome codes and genotype numbers.
//
// Chromosome codes are 2-character texts ("1".."22", "X", "Y", "XY", "MT",
// or whatever a file gave).  The sortable real code of a chromosome: an
// integer chromosome is its value, X 1e99, Y 2e99, XY 3e99, Mt 4e99, blank
// missing, any other text its first (up to) 8 bytes as the bits of the real.
//
// Genotype number: g = a1' * 10000 + a2', a' = a - 9000 for a letter allele
// (stored as 10000 + character code), a' = a otherwise.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace recast_data {

inline constexpr double chr_x = 1e99;
inline constexpr double chr_y = 2e99;
inline constexpr double chr_xy = 3e99;
inline constexpr double chr_mt = 4e99;

// A chromosome word without a leading "chr" ("chrX" -> "X", "chr12" ->
// "12"); a word that is "chr" alone, or lacks the prefix, is kept.
std::string_view strip_chr(std::string_view chromosome);
// code (a fixed-length buffer, 2 characters when empty) = text without a
// leading "chr", cut or padded; mode 2 renames "23".."26" to "X", "Y",
// "XY", "MT".  The one conversion of a file's chromosome word.
void chr_convert(std::int32_t mode, std::string_view text, std::string& code);
// The sortable real code of a chromosome text.
void encchr(std::string_view text, double& value);
double encchr(std::string_view text);
// The text of a sortable code into a fixed-length buffer (2 characters when
// empty), blanked first.
void decchr(double value, std::string& text);
std::string decchr(double value);

// Genotype numbers of two alleles, as int32 and as real.
std::int32_t iencgtp(std::int32_t a1, std::int32_t a2);
double encgtp(std::int32_t a1, std::int32_t a2);
// The two alleles of a genotype number.
void decgtp(double g, std::int32_t& a1, std::int32_t& a2);

}  // namespace recast_data
