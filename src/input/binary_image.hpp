// The binary dataset image: the locus table, the dataset with its genotype
// stores, the twin and sex-marker settings and the Scheme heap in one file
// of little-endian fixed-width fields, written in one fixed order.
//
// Layout (n loci, P pedigrees, N individuals; S, G, Q the declared SNP byte,
// allele and phenotype columns):
//   0       "Kindrova raw ped V2.3"                      21 bytes
//   21      n                                           int32
//   25      names (20 each), types, storage columns, output positions
//           (int32 each), notes (40 each)
//   25+72n  chromosome codes (2 each), map positions (real each)
//   25+82n  nped, nobs, numloc(1..4), numcol(1..4)      10 int32
//   65+82n  pedigree-ID and ID widths (25, 25)          2 int32
//   73+82n  nped, nact, maxsiz, maxact, nobs, numloc(1..4), numcol(1..4),
//           hassnps                                     14 int32
//   129+82n pedigree names (25 each); num(0..P), nfound, actset; pedno,
//           imztwin; IDs (25 each); fa, mo, sex
//   then    the SNP store record ("Matrix", 4 int32, N x S bytes) when
//           hassnps is not 0; glocus (N x G int16); plocus (N x Q reals);
//           "Other Variable States"; twinning, twintype, twintrait (20),
//           sexmarker (20); the Scheme heap image to the end.
// Images before the version 2.3 have no width block and IDs 20 and 14 wide.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "dataset/ped_class.hpp"

namespace binary_image {

// Writes the image of ped and the current locus table, settings and heap to
// file (a trailing ".gz", or compress 2, compresses it to "<file>.gz"; file
// then holds that name).  The file is written whole: a failed write prints
// "ERROR: ..." and leaves an earlier file of the name as it was.  A device
// is written directly and never removed; a compressed image, made through a
// temporary copy, is refused for one.
void writebin(int unit, std::int32_t compress, std::string& file, const ped_class::Ped_data& ped,
              int plevel);

// Reads an image (plain or gzip compressed).  option 1 plain, 2 `old`
// (the SNP store without its header), 3 `dat` (older type codes, the heap
// untouched).  Everything is read aside, and every count, index, link,
// type code and store header is checked against what it describes; the
// locus table, ped and the heap are replaced only when all of it was read
// and found whole.  A failure prints its messages and leaves them as they
// were.  data_read becomes 1 on success.
void readbin(int unit, const std::string& file, std::string& scratch, std::int32_t option,
             std::array<std::int32_t, 5>& numloc, ped_class::Ped_data& ped, std::int32_t& data_read,
             int plevel);

}  // namespace binary_image
