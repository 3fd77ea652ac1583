// The dataset as a binary fileset of three files: "<prefix>.bim" (one line
// per SNP: chromosome, name, map position, base pair, allele 1, allele 2),
// "<prefix>.fam" (pedigree, ID, father, mother, sex, phenotype) and the
// SNP-major "<prefix>.bed" (magic 6C 1B 01, then per SNP ceil(n/4) bytes, two
// bits a member from the low bits up: 00 allele-1 homozygote, 01 missing,
// 10 heterozygote, 11 allele-2 homozygote).  The fileset reader reads the
// same layout back.  The three files are written whole or not at all:
// they take their names only once all three are written, so that a failed
// or interrupted write leaves an old fileset of the name as it was.
//   5 members, SNP 1/1 1/2 2/2 missing 1/1  ->  bytes 0b01'11'10'00, 0b00000000
#pragma once
#include <cstdint>
#include <string>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace plink_writer {

struct Bed_options {
  std::string prefix;                   // the files' common name, ".bed" already cut
  std::int32_t trait_column = basics::missing;    // plocus column of the phenotype, or missing (all 2)
  std::int32_t filter_column = basics::missing;   // plocus column of the filter variable, or missing
};

// Exported SNPs: every marker locus (neither trait nor dropped) with at most
// two alleles among the members of the active pedigrees; their locus
// numbers are left in locus_data::locord[1..].  Prints the could-not-write
// line of the file that failed and stops there, "ERROR: Writing of PLINK
// files interrupted; nothing written." at a ctrl-C; at the end "Wrote <n>
// individuals" and the count of nonmissing genotypes written.  Returns
// status::ok, status::io or status::interrupted.
[[nodiscard]] int wrbed(const Bed_options& options, alleles_class::Allele_data& buf, ped_class::Ped_data& ped);

// The chromosome field of a .bim line: "1 " for a blank code, "XY" for an
// autosomal marker on "X", else the code in 2 characters.
std::string bim_chromosome(std::string_view group, std::int32_t loctyp);

}  // namespace plink_writer
