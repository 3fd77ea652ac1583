// Result files of association analyses, one line per marker: Fisher's
// combination of the P-values on each line (`fil met`), and the gathering
// of several studies' effects and standard errors, aligned to the
// reference allele of each locus's note, into "kv-metasoft.dat", the
// input of a meta-analysis program (`fil Met`).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace meta_files {

// Each line, then the number of P-values from word col on and their
// combined P (chi-square of -2 sum ln p on 2n df; 0 when a value <= 0).
//   "rs1 0.5 0.01 0.04 x", col 3  ->  "rs1 0.5 0.01 0.04 x 2 0.0035"
void fisherp(std::string_view file, std::int32_t col);

// The command line `fil Met <file> ...` (files from word 3 on).  Leaves
// locus_data::wloc holding the number of data lines that named each locus.
void tometasoft(std::string_view line, std::int32_t plevel);

// The output file of tometasoft.
inline constexpr std::string_view metasoft_file = "kv-metasoft.dat";

// Whether a study's effect read against alleles a1, a2 (3 characters,
// upper case) points the other way from the locus's alternate allele:
// a1, a2 are the alternate and the reference, or their strand complements
// are (an A/T or C/G pair is never turned by complementing).
bool reversed(std::string_view a1, std::string_view a2, std::string_view ref, std::string_view alt);

// A standard error from an effect and its two-sided P-value: |b| / z at
// 1 - p/2; 0 (no usable error) for p outside [0, 1), missing, or b missing.
double se_from_p(double b, double p);

}  // namespace meta_files
