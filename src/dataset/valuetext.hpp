// The text forms of values: alleles, genotypes, trait values and person IDs
// are written the same way in every listing, table and file.  Each routine
// fills a caller's fixed-length field (a blank-padded std::string) and
// prints nothing.
//
// Tokens: "x" missing, "-" allele 0, a letter allele (10000 + its
// character code) as that character, a numeric allele as its digits, a
// filled-in allele (negative) by its absolute value; "n" / "y" for the
// affection statuses 1 and 2; ":" in place of the allele separator marks a
// filled-in genotype; a value too long for its field keeps the field's first
// characters and ends in "*".
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/ped_class.hpp"

namespace valuetext {
// Justifies text(1:width) in place: 'c' centre (an odd surplus blank goes to
// the right), 'l' left, anything else right.  A blank field is left alone;
// characters beyond width are not touched.
void juststr(char how, std::string& text, int width);
}  // namespace valuetext

// One allele token, right-justified in the whole text.
void wrall(std::int32_t allele, std::string& text);
std::string wrall(std::int32_t allele, int length);

// One genotype in a field of n characters (7 nearly everywhere): the first
// allele right-justified ending at column n/2, the second left-justified from
// column n/2 + 2, the separator between them when the style is odd; from
// style 2 on a filled-in genotype shows ":" there instead.  With labels
// (code=label pairs) numeric alleles show their labels, cut to 3 characters.
// The text is blanked first and grown to n characters when shorter.
void wrgtp(std::int32_t a1, std::int32_t a2, std::string& text, char sep,
           std::string_view labels, std::int32_t style, int n);
std::string wrgtp(std::int32_t a1, std::int32_t a2, char sep, std::string_view labels,
                  std::int32_t style, int n);

// The value of a locus of type loctype (genotype number, trait, category,
// automatic variable) in a field of length L, formatted for width W with D
// decimals (the decimal point of a fixed form at column W - D).  The text is
// blanked first and grown to L characters when shorter.
void wrtrait(double value, std::string& text, std::int32_t loctype, std::string_view labels,
             int w, int d, int l);
std::string wrtrait(double value, std::int32_t loctype, std::string_view labels, int w, int d,
                    int l);

// A person ID in the whole text: bracket code 1 "[ID]", 2 "(ID)", otherwise
// the ID alone; an ID longer than the text's length - 2 keeps its last
// length - 2 characters.  Justified by how (see juststr).
void wrid(char how, std::string_view id, std::string& text, std::int32_t code);

namespace valuetext {
// Over the active pedigrees of ped: widths[1] the longest pedigree name,
// widths[2] the longest ID, widths[3] / widths[4] the longest ID of a father
// / mother of a non-founder (trailing blanks not counted, each at least 1);
// formats[k] = "a" followed by widths[k] (such as "a12"), the field
// specifications of the first four columns of the pedigree writers.  Slot 0
// unused.
void idwidths(const ped_class::Ped_data& ped, std::array<std::int32_t, 5>& widths,
              std::array<std::string, 5>& formats);
}  // namespace valuetext
