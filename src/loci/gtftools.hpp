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
// value cut to its buffer's length.
void get_varinfo(std::string_view line, std::string& name, std::string& ref, std::string& alt);

}  // namespace gtftools
