// The attribute column (the ninth TAB-separated field) of GTF and GVF lines:
// the marker name and the two alleles of a variant.
//
// Example: the attributes "ID=1;Dbxref=dbSNP:rs123;Reference_seq=A;
// Variant_seq=G" give the name rs123 and the alleles A and G.
#pragma once
#include <string>
#include <string_view>

namespace gtftools {

// name, ref and alt are fixed-length buffers: blank-filled first, then set
// from the attributes (a later attribute overwrites an earlier one), each
// allele cut to its buffer's length.  Returns status::ok, or
// status::too_small when the attribute column is longer than the reader's
// buffer or a marker name longer than name: the line is then not to be used.
[[nodiscard]] int get_varinfo(std::string_view line, std::string& name, std::string& ref, std::string& alt);

}  // namespace gtftools
