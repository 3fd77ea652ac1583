// VCF text: the meta-information block at the head of a VCF-like file
// ("##" lines, then the "#CHROM" column header).  Readers of VCF, GTF and
// GVF files pass over the block here and go on from the line that ended it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundations/fileio.hpp"

namespace vcftools {

// Reads lines until "#CHROM" or the first line not beginning "#", which is
// left in line (a fixed-length buffer) with the port open.  names: blank,
// or comma-separated INFO IDs wanted.  With no names the line
// "No. INFO vars  = <n> (...<last ID>)" is printed.  Echoes the
// "##ReferenceSeq=" and "##SampleSize=" values.  Returns 0, or with names
// the number of them not defined in the block; -1 (port closed) when the
// file ends inside the block.
[[nodiscard]] int metavcf_vars(fileio::Ioport& port, std::string& line, std::string_view names,
                               std::int32_t plevel);

}  // namespace vcftools
