// The HapMap genotype table reader: a new dataset of unrelated samples from
// a table with one header line (11 column names, then the sample IDs) and
// one line per SNP:
//   rs123 A/G chr1 12345 <7 columns not used> AG GG NN ...
// Every SNP becomes a marker of the allele store (type 1, or 2 on chromosome
// "X"), named by field 1, with the chromosome text field 3 less its first
// three characters, the map position field 4 x 1e-6 and the note
// "12345 (chr 1) A/G".  Every sample becomes a founder in a pedigree of its
// own, named by its ID.  A genotype field is stored as written (GA stays
// G then A); "NN" and characters that are no allele are missing and not
// counted as nonmissing.
//
// The automatic variables keep slots 1..16 of the new locus table; SNP k is
// locus 16 + k, allele columns 2k and 2k+1 (column 1 holds no marker), with
// room for two more markers and two traits.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "dataset/ped_class.hpp"

// Replaces the dataset and the locus table by the table in file `name`;
// numloc gets the new storage counts, longnam grows to the longest sample
// ID, red is set on success.  Returns 0, or nonzero after an "ERROR: "
// message: the file could not be opened or has no header (nothing
// changed), or there was no memory for the dataset.
[[nodiscard]] int readhapmap(std::string_view name, std::array<std::int32_t, 5>& numloc,
                             ped_class::Ped_data& ped, std::int32_t& longnam, std::int32_t& red,
                             std::int32_t plevel);
