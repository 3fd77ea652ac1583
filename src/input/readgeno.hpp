// The genotype list reader: one genotype per line, into the loaded dataset.
//
// Layouts (words split at blanks, tabs and "/"):
//   1  id locus a1 a2            (default)
//   2  locus id a1 a2            (`loc`)
//   3  locus id score a1 a2      (`ill`: an Illumina final report, its
//                                 "[Header]" .. "[Data]" block dropped)
// A line of three words holds the genotype as one word: "A" a homozygote,
// "AG" two alleles.  Individuals are matched on the ID alone, once per run
// of lines with the same ID; loci by name among the declared markers (a
// trait or automatic variable named in the file is skipped with a note).
// Genotypes are stored smaller allele first and replace what was held; a
// line without its alleles keeps what is held and gets an ERROR naming its
// line number (the first ten, then their count).  In
// layout 3 a quality filter may drop calls, and the per-locus statistic
// store gets the mean accepted score ("Mean Quality Score").
#pragma once
#include <cstdint>

#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/idhash_class.hpp"

struct Geno_options {
  std::int32_t layout = 1;
  std::int32_t scoretest = 0;  // comparison code 15..22 of the quality filter, 0 none
  double threshold = basics::missing_real;
  std::int32_t skip = 1;       // lines dropped before the genotypes
};

// Reads the list open on port.  Returns 0, or nonzero when the file ended
// inside the report header or the skipped lines (reported; nothing stored).
[[nodiscard]] int readgeno(const Geno_options& options, fileio::Ioport& port,
                           idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped,
                           std::int32_t plevel);
