// Nucleotide alleles of SNPs.  A SNP's reference and alternate alleles
// travel in its locus note as a leading group "[<ref>/<alt>]"; whatever
// follows the "]" is free annotation.
#pragma once
#include <string>
#include <string_view>

namespace nucleotides {

// The pair of the note's first "[", first "/" and first "]" (in that order,
// else both blank).  ref and alt are fixed-width buffers (their size() is
// the width), blank-padded; longer texts are cut.  Multi-character alleles
// are numbered: a reference of two or more characters gives "1"; an
// alternate of two or more whose second character is not "," gives "2"
// after a numbered reference, else "1".
//   "[A/G] exon 3" -> A, G;  "[AT/GC]" -> 1, 2;  "[A/GC]" -> A, 1;
//   "[A/C,T]" (one-character buffers) -> A, C;  "1/2 [A/G]" -> blank, blank
void get_refalleles(std::string_view note, std::string& ref, std::string& alt);

}  // namespace nucleotides
