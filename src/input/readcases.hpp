// The case file reader: a file of unrelated individuals, one record per
// line and no parent columns.  The dataset it builds has one pedigree per
// run of contiguous records with the same ID (every record its own
// pedigree without an ID column), named by the ID, every member a founder;
// the k-th record of a run (k >= 2) is known as "<ID>.<k>".
//
// Columns: ID (unless hasid is 0), sex (when hassex is set), then the locus
// fields; fields are 20 characters, and "/" also ends a field, so allele
// pairs may be written "12/14".
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/fileio.hpp"

// Reads the case file open on port into ped.  hasid and hassex: the file
// has an ID column (`noi` clears it) and a sex column (`sex` sets it); skip,
// numloc, coltyp, maxlen as for readpeds; locnotes (the locus notes) is not
// read.  longnam := the length of the longest ID (at least 1); nwarn := the
// lines with a wrong field count.  Returns 0 when the dataset was built,
// nonzero when nothing was built (an "ERROR: " message says why; ped keeps
// what it held).
[[nodiscard]] int readcases(fileio::Ioport& port, std::int32_t hasid, std::int32_t hassex, std::int32_t skip,
              const std::array<std::int32_t, 5>& numloc, const std::vector<std::int32_t>& coltyp,
              const std::vector<std::string>& locnotes, ped_class::Ped_data& ped,
              std::int32_t& longnam, std::int32_t maxlen, std::int32_t& nwarn, std::int32_t plevel);
