// The PLINK dosage merge: imputed doses of declared SNPs, called into hard
// genotypes, for the individuals of the dataset.
//
// File layout (text, plain or compressed):
//   SNP A1 A2 F1 P1 F1 P2 ...      header: pedigree and individual ID per sample
//   rs1 A G 1.95 0.03 ...          one dose (copies of A1, 0 to 2) per sample
// With threshold t a dose above 2 - t is called A1/A1, one strictly between
// 1 - t and 1 + t A1/A2, one below t A2/A2; any other dose, a missing or
// non-numeric one, and a call needing an allele written "0" stay uncalled.
// Calls are stored as the receiving store codes alleles: letters 10000 +
// the character code (the allele store and the one-byte SNP store), 1 and
// 2 for A1 and A2 in the packed SNP store.  A quantitative trait named in
// the file receives the raw doses; they count among the values stored, not
// in the call rate.  Nothing is declared; unmatched samples
// and names that are no locus are skipped.
#pragma once
#include <cstdint>

#include "dataset/ped_class.hpp"
#include "foundations/fileio.hpp"
#include "foundations/idhash_class.hpp"

// Reads the dosage file open on port (maxlen its longest line) into ped,
// matching on pedigree and individual ID through hashtab (rebuilt for that
// key when needed).  Returns 0, or nonzero when the ID hash could not be
// built.
[[nodiscard]] int rdplinkdose(fileio::Ioport& port, double threshold, int maxlen,
                              idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped,
                              std::int32_t plevel);
