// Loci declared from other programs' locus files, appended to the locus
// table (locus_data) at slot nloci+1 on:
//  - PLINK .map/.bim files and column files (rdloci): SNPs in the SNP
//    store, with chromosome, Mbp position and a note such as
//    "12345 (chr 1) [G/A]";
//  - Merlin data files (rdmerloc): one "<code> <name>" line per locus;
//  - Linkage data files (rdlinloc): numbered-allele markers and traits in
//    the file's order, with the map order and a Haldane (or cM) map.
// numloc is the interpreter's four storage counters ([1] SNP-store byte
// columns, [2] allele columns, [3] phenotype columns, [4] output positions);
// every new locus takes the next free place of its class.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundations/fileio.hpp"

namespace locus_files {

using Storage_counts = std::array<std::int32_t, 5>;

inline constexpr int rdloci_new = 1;      // a new PLINK table (a "trait" locus first)
inline constexpr int rdloci_append = 2;   // PLINK file appended
inline constexpr int rdloci_columns = 3;  // columns named or numbered on the command

struct Rdloci_options {
  int mode = rdloci_new;
  int human = 1;      // recast_data::chr_convert mode: 2 renames 23..26 to X, Y, XY, MT
  int namecheck = 1;  // refuse names in use or reserved
  // Column mode: the command's words for name, chromosome, position,
  // allele 1 and allele 2 ([1..5]); all numbers, or header names.
  std::array<std::string, 6> columns;
};

// Declares one SNP per non-blank line of the file on port (positioned at
// its start).  count: the loci declared from the file's lines (the "trait"
// of a new table not among them).  Returns nonzero (after an "ERROR: " line, nothing declared)
// when the column mode lacks a name, chromosome or position column.
[[nodiscard]] int rdloci(fileio::Ioport& port, const Rdloci_options& options,
                         Storage_counts& numloc, std::int32_t& count);

// Merlin marker modes: +1 X-linked, +32 markers in the SNP store.
inline constexpr int merlin_xlinked = 1;
inline constexpr int merlin_snp = 32;

// Declares one locus per line whose code does not begin "E" (blank lines
// are passed over), continuing the storage counters.  A "Z" line makes its
// locus the twin indicator.  count: the loci declared.
void rdmerloc(fileio::Ioport& port, int mode, Storage_counts& numloc, std::int32_t& count,
              std::int32_t plevel);

// Replaces the user loci (slots 17 on) by the loci of a Linkage data file;
// the automatic variables stay in slots 1..16.  On return
// locus_data::locord[1..nord] holds the file's map order (locus indices)
// for ordvar.  Closes the port.  Returns nonzero after
// "ERROR: io error in Linkage locus file." (the loci read so far stay).
[[nodiscard]] int rdlinloc(fileio::Ioport& port, std::string& line,
                           std::vector<std::string>& words, std::int32_t& nord,
                           Storage_counts& numloc);

// Reads the next line into line and splits it (n words); with skip, lines
// without words are passed over.  False at the end of the file.
[[nodiscard]] bool getlin(fileio::Ioport& port, int& n, std::vector<std::string>& words,
                          std::string& line, bool skip);

}  // namespace locus_files
