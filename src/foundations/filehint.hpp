// The format hint of a locus or map file, told from its name: the first
// three characters after the last full stop, compared case-sensitively.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace filehint {

// Hints: 5 a PLINK BIM file ("bim"), 4 VCF ("vcf"), 3 a GFF/GTF annotation
// ("gff", "gtf"), 0 anything else -- a name without a full stop, a name
// ending in one, and a compressed name (whose suffix is "gz") included.
inline constexpr std::int32_t hint_none = 0;
inline constexpr std::int32_t hint_gff = 3;
inline constexpr std::int32_t hint_vcf = 4;
inline constexpr std::int32_t hint_bim = 5;

void getfilehint(std::string_view name, std::int32_t& hint);
std::int32_t getfilehint(std::string_view name);

// The text after the last "." of the trimmed name, cut or blank-padded to
// length characters; blank when there is no "." or the name ends in one
// (".bim" gives "bim").
std::string extsuffix(std::string_view name, std::size_t length);

}  // namespace filehint
