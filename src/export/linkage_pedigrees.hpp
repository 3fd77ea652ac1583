// The dataset as a pedigree file of the Linkage family: one line per
// member of the active pedigrees with pedigree, individual, father, mother
// and sex, then the chosen loci's phenotypes and genotypes.  Seven
// variants (codes): 1 the file before the numbering step (names), 2 after
// it (numbers, pointers to first offspring and next sibs, proband flag,
// trailer), 3 Genehunter, 4 ASPEX, 5 Haploview, 6 FBAT, 7 MERLIN.
//   code 1, founder:  "F1 11 0 0 1   1   2"   child: "F1 12 11 13 2   1   1"
#pragma once
#include <cstdint>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/formatter.hpp"
#include "foundations/basics.hpp"

namespace linkage_pedigrees {

enum Numbering : int { as_stored = 0, positions = 1, nucleotides = 2 };

struct Link_options {
  int unit = 0;
  int code = 1;                        // 1..7, as above
  std::int32_t imp = 0;                // imputation level: 2 writes every genotype held
  bool dummy = false;                  // a first trait " 2" for everybody
  std::int32_t liability = basics::missing;      // locus of the liability-class variable, or missing
  int numbering = positions;
  std::int32_t twin_column = basics::missing;    // plocus column of the twin indicator (code 7), or missing
  std::int32_t twin_coding = 1;        // 1 monozygotic sibships, 2 written as they are
  int nwid = 9, ndec = 4;              // trait values
  const std::vector<std::int32_t>* list = nullptr;  // loci, list[1..n]
  std::int32_t n = 0;
};

void wrlink(const Link_options& options, ped_class::Ped_data& ped);

// The token of a missing trait value: nwid blanks with "-" (Genehunter,
// MERLIN) or "0" at column nwid - ndec.
std::string missing_token(int code, int nwid, int ndec);

}  // namespace linkage_pedigrees
