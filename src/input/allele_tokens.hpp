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
#include <cstdint>
#include <string_view>

namespace allele_tokens {

// The code of one allele token (trailing blanks ignored).  A token that is
// no allele, or a number the store of that mode cannot hold (beyond 10000
// in magnitude for mode 1, where larger codes stand for letters; beyond 64
// in magnitude for the byte stores, where larger bytes stand for letters),
// prints "ERROR: Unable to interpret allele "<token>"." with its length and
// gives the mode's missing code.
std::int32_t aval(std::string_view token, std::int32_t mode);

}  // namespace allele_tokens
