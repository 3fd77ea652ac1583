// Merging the genotypes of two markers into one: `tes map mer` calls it for
// every later member of a group of markers at the same map position, with
// the group's first member as keep.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

namespace mergeloci {

// Merges marker other (the donor) into marker keep (the target) when their
// discordance stays at or below threshold (a fraction): every target
// genotype that is not observed takes the donor's, read on the opposite
// strand when the two SNPs' alleles are complementary (A/G against C/T,
// A/C against G/T).  Pairs sharing no allele are skipped as a possible
// strand mixup.  Only observed donor genotypes are copied.  The donor's
// notes become "*Merged* <target> <n> genos".
void mergeloci(std::int32_t keep, std::int32_t other, double threshold, std::int32_t nloci,
               std::vector<std::string>& loc, std::vector<std::int32_t>& loctyp,
               std::vector<std::int32_t>& locpos, std::vector<std::string>& locnotes,
               std::vector<std::string>& group, std::vector<double>& map,
               ped_class::Ped_data& ped, int plevel);

}  // namespace mergeloci
