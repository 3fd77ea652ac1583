// The marker genotypes of the dataset as a VCF 4.1 file: seven header
// lines, the column line with one sample per written member, and one
// record per marker with an observed allele.  The most frequent allele is
// the reference (0), the others 1, 2 ... in ascending order, unless the
// locus note names the pair the other way round; numbered alleles are
// named A, AA, AAA ... by their position, letters by themselves.
//   alleles 12, 14, 16, 14 the commonest  ->  REF AA, ALT A,AAA; 12/16 -> 1/2
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace vcf_writer {

struct Vcf_options {
  std::string file;                    // the file name, whole
  bool ped_id = false;                 // sample names "<pedigree>_<id>"
  std::int32_t filter_column = basics::missing;  // plocus column of the filter trait, or missing
  const std::vector<std::int32_t>* loci = nullptr;  // the locus order, loci[1..nord]
  std::int32_t nord = 0;
  std::int32_t plevel = 0;
};

// Prints "ERROR: Could not write VCF file "<file>"." when the file cannot
// be written (an old file of that name is kept); a NOTE naming "ped_id"
// when a sample name (an ID alone) repeats; at the end "Wrote <n>
// individuals" and the count of observed genotypes.  With a filter, AC, AN
// and AF count the samples written (as their GT fields show them), else
// every typed member of the active pedigrees.  A ctrl-C stops the writing
// with "ERROR: Writing of VCF file "<file>" interrupted; nothing written."
// (an old file kept).  Returns status::ok, status::io or
// status::interrupted.
[[nodiscard]] int wrvcf(const Vcf_options& options, alleles_class::Allele_data& buf, ped_class::Ped_data& ped);

// The name of the allele at position k of the record: "x" for the missing
// value, "-" for 0, a letter as itself, a numbered allele as k letters A.
std::string wrall2(std::int32_t k, const alleles_class::Allele_data& buf);

}  // namespace vcf_writer
