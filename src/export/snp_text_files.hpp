// SNP genotypes as plain text for other programs: a transposed pedigree
// file (`wri snp`), SNP-major dosage tables (`wri row`, `wri roa`),
// individual-major dosage tables and the FImpute genotype file (`wri dos`,
// `wri fim`), genotype probabilities (`wri pro`) and peeled allele doses
// (`wri sna`).  Each writes on a unit the caller has opened; the members
// written are those of the export filter, in stored order.
//   `wri fim` of three SNPs, chip 2, genotypes 1/1, missing, 1/2  ->  "ID 2", blanks
//   to column 36, then "051" (the digits from column 37, where the FImpute
//   reader takes them)
#pragma once
#include <cstdint>
#include <string>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace snp_text_files {

// wrsnp_row modes and wrsnp_col modes.
inline constexpr int with_names = 1;   // header line and SNP names or IDs
inline constexpr int bare = 2;         // numbers alone (`noh`)
inline constexpr int roadtrips = 3;    // wrsnp_row: blank separator, "-9" missing, no names

struct Text_options {
  int unit = 0;
  int mode = with_names;
  std::int32_t filter_column = -9999;  // plocus columns or -9999
  std::int32_t key_column = -9999;     // wrsnp_col: the key (chip) variable; wrsnp4: the key
  std::int32_t dose_column = -9999;    // wrsnp4: the temporary DOSE variable
  std::string separator = " ";         // between fields (wrsnp_col may have none)
  std::string missing = "x  ";         // the missing-genotype text
  bool fimpute = false;                // wrsnp_col: the FImpute genotype file (located SNPs,
                                       // digits from column 37)
  std::int32_t plevel = 0;
};

void wrsnp2(const Text_options& o, alleles_class::Allele_data& buf, ped_class::Ped_data& ped);
void wrsnp_row(const Text_options& o, alleles_class::Allele_data& buf, ped_class::Ped_data& ped);
// Leaves the written loci in locus_data::locord[1..]; prints "Writing <n>
// loci (<= 2 alleles)." first.  The FImpute file holds the SNPs of its map
// file alone (map_files::fimpute_snp), with a NOTE of those without a
// position, and each row's digits start in column 37 (a NOTE counts rows
// whose ID and chip leave no room for that).  SNPs still held as the
// records of a fileset just read are written from the records.  Returns
// status::ok, the status of a failed write of the store's columns
// (reported by it), or status::interrupted at a ctrl-C ("ERROR: Writing of file
// "<file>" interrupted; nothing written."): the caller then drops the
// file, keeping any old one.
[[nodiscard]] int wrsnp_col(const Text_options& o, alleles_class::Allele_data& buf, ped_class::Ped_data& ped);
void wrsnp3(const Text_options& o, alleles_class::Allele_data& buf, ped_class::Ped_data& ped);
// Peels each SNP for its doses (into the DOSE column) and writes them.
void wrsnp4(const Text_options& o, alleles_class::Allele_data& buf, ped_class::Ped_data& ped);

}  // namespace snp_text_files
