// The first pass over a freshly read dataset: every genotype of the active
// autosomal and X-linked markers is put into one form (wholly missing, or
// both alleles with the smaller code first; a male's single X allele made
// homozygous), and affection values other than 1 and 2 become missing, so
// that the checks that follow never meet a half-typed genotype, an
// unordered pair or a stray affection code.
#pragma once
#include <cstdint>
#include <vector>

#include "dataset/ped_class.hpp"

namespace tidydata {

// Loci 1..nloci of the locus table (type codes loctyp, storage columns
// locpos) over every individual of work; tottyp grows by the number of
// typed genotypes (it is never reset here).
void tidydata(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
              const std::vector<std::int32_t>& locpos, ped_class::Ped_data& work,
              std::int32_t& tottyp);

}  // namespace tidydata
