// The MaCH dosage merge: a locus file declares new SNPs of the one-byte SNP
// store, a pedigree-style dose file gives each individual one dose per new
// SNP, called into genotypes 1/1, 1/2 or 2/2 as in the PLINK dosage merge.
//
// Locus file: a line whose second word begins "COUNT(" declares a SNP named
// by its third comma-separated field, cut to 20 characters: the whole field
// when it holds no ":" or one ":" among its first three characters,
// otherwise the text before its last ":" (rs123:A:G -> rs123:A, rs123:A ->
// rs123, 1:2345 -> 1:2345, 1:2345:A:G -> 1:2345:A).
// Dose file: per line pedigree ID, individual ID, two more words, two
// integers, then one dose per new SNP in locus-file order.  A line that does
// not fit that layout is reported with its number and skipped.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/ped_class.hpp"
#include "foundations/fileio.hpp"
#include "foundations/idhash_class.hpp"

namespace reader_common {
// The locus name of a locus-file field (rules above).
std::string mach_name(std::string_view field);
}  // namespace reader_common

// Declares the SNPs of locusfile, grows the SNP store and reads dosefile.
// numloc is the interpreter's declared storage counts ([1] and [4] grow by
// 2 per SNP, as ped's counts).  Refused before anything changes when the
// dataset holds packed SNP genotypes.  Returns 0, or nonzero after an
// "ERROR: " message (the SNPs stay declared when only the dose file failed).
[[nodiscard]] int readmach(std::string_view locusfile, std::string_view dosefile, double threshold,
                           idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped,
                           std::array<std::int32_t, 5>& numloc, std::int32_t plevel);
