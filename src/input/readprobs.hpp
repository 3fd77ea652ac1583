// The genotype probability reader: per SNP line three probabilities
// (A/A, A/B, B/B) per sample, each genotype called as the strictly most
// probable one.
//
// Layouts: 1 a header "SNP A B id1 id1 id1 id2 id2 id2 ..." then lines
// "name A B p p p ..."; 2 (`imp`) five leading columns "id name pos A B"
// and no header; 3 three leading columns and no header.  Samples are tied
// to individuals by the header IDs ("<ped>-<id>", or the ID alone), by an
// ID file (line k: pedigree and ID of sample k), or by a key trait holding
// each individual's sample number.  Calls are coded for the receiving
// store (letters 10000 + code, 1 and 2 in the packed SNP store), the
// heterozygote smaller code first; a sample without a strict maximum is
// stored missing.  Names that are no declared marker are skipped.
#pragma once
#include <cstdint>
#include <string_view>

#include "dataset/ped_class.hpp"
#include "foundations/fileio.hpp"
#include "foundations/idhash_class.hpp"

struct Probs_options {
  std::int32_t layout = 1;
  std::int32_t key = -1;   // -1 pedigree and ID, -2 ID alone, > 0 the key trait's value column
  std::string_view idfile; // blank: none
};


// Reads the file open on port (maxlen its longest line).  Returns 0, or
// nonzero when the ID file could not be opened (nothing changed).
[[nodiscard]] int readprobs(const Probs_options& options, fileio::Ioport& port, int maxlen,
                            idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped,
                            std::int32_t plevel);
