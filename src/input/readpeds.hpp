// The pedigree file reader: builds the dataset from a pedigree text file in
// the program's own format (0), the Linkage layouts before (1) and after (2)
// makeped, or the own format without a pedigree column (4).
//
// Columns of a data line (words split by the scanner in mode 3, so "12/14"
// reads as two allele words):
//   format 0, 1  pedigree 1, individual 2, father 3, mother 4, sex 5, loci from 6
//   format 2     pedigree 1, individual 2, father 3, mother 4, sex 8, loci from 10
//   format 4     individual 1, father 2, mother 3, sex 4, loci from 5 (one
//                pedigree named "ped")
// Without a sex column (hassex 0) the loci begin one column earlier.  A line
// has (first locus column - 1 + numloc[4]) fields.  Lines whose first word
// begins "!" or "#", blank lines, lines beginning "pedigree" and lines that
// hold only "end" are skipped.
//
// The file is read twice: a screening pass sizes a one-pedigree buffer, the
// second pass hands each pedigree to family assembly, which writes the kept
// ones to two scratch files (or, without SNP columns and when they are few
// enough, holds them in memory); the dataset is then allocated once at its
// final size (with room for two more markers and two more phenotypes) and
// filled from them.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/fileio.hpp"

namespace reader_common {
// The pedigree-change predicates: nextped is true when the pedigree word of
// a line (blank-padded comparison) differs from the current one; nonextped
// is always false (format 4).
bool nextped(std::string_view word, std::string_view current);
bool nonextped(std::string_view word, std::string_view current);
using Nextped = bool (*)(std::string_view word, std::string_view current);

// The storage type of each locus field of a data line, from the locus table
// (the automatic variables skipped): a trait gives one entry of its type
// code, any other locus two equal entries; entries ncols+1.. of coltyp
// beyond the loci stay 0.  coltyp grows to ncols + 1 slots.
void asstyp(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::int32_t>& locpos, std::int32_t ncols,
            std::vector<std::int32_t>& coltyp);
}  // namespace reader_common

// How a pedigree file is read.
//   skip          leading lines to pass over (`ski`)
//   format        0, 1, 2 or 4 (the interpreter's pedfmt)
//   unspecified   prefix of IDs made for missing parents (`set uns`, "ZZ")
//   twincol       phenotype column of the twin zygosity trait, below 1 none;
//   twincode, twinval  the comparison (isaff code and threshold) that makes
//                 a record an MZ twin
//   sexchek       infer and check sexes (`set che sex`)
//   hassex        the file has a sex column (`nos` clears it)
//   next          nextped, or nonextped for format 4
//   maxlen        the longest line of the file (reclen)
struct Readpeds_options {
  std::int32_t skip = 0;
  std::int32_t format = 0;
  std::string_view unspecified = "ZZ";
  std::int32_t twincol = 0;
  std::int32_t twincode = 0;
  double twinval = 0.0;
  std::int32_t sexchek = 0;
  std::int32_t hassex = 1;
  reader_common::Nextped next = nullptr;
  std::int32_t maxlen = 0;
};

// Reads the pedigree file open on port into ped.
//   wrk, wrk2     units for the two scratch files (free units, the
//                 interpreter's wrk and wrk2), left unopened when the
//                 pedigrees are held in memory
//   opts          how the file is read (above)
//   numloc        the declared loci's storage counts [1] SNP bytes, [2]
//                 allele columns, [3] phenotype columns, [4] locus fields
//   coltyp        from asstyp
//   longnam       out: length of the longest pedigree name (at least 1)
//   nwarn         out: lines with a wrong number of fields
// Returns 0 when the dataset was built (ped replaced), nonzero when nothing
// was built (an "ERROR: " message says why; ped keeps what it held).
[[nodiscard]] int readpeds(fileio::Ioport& port, int wrk, int wrk2, const Readpeds_options& opts,
                           const std::array<std::int32_t, 5>& numloc,
                           const std::vector<std::int32_t>& coltyp, ped_class::Ped_data& ped,
                           std::int32_t& longnam, std::int32_t& nwarn, std::int32_t plevel);
