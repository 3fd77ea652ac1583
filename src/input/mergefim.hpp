// FImpute genotype output against the loaded dataset: missing genotypes
// filled in (merge), genotypes overwritten (update) or the two compared
// (compare: concordant, discordant and updateable counts and the SNPs with
// the most discordances).
//
// Map file: a header, then per SNP its name, chromosome and base-pair
// position (further chip columns not read); data line k is the k-th SNP.
// Genotype file: a header, then per individual a row whose first word is
// the ID ("<ped>_<id>" when matching on pedigree and ID) and whose digit
// for SNP k stands in column 36 + k.  Digits: 0 allele 1 twice, 2 allele 2
// twice, 1, 3 and 4 the heterozygote, anything else missing.  The alleles
// are the note's "[ref/alt]" pair, else the most and the least frequent
// allele of the dataset; SNPs of the packed store take 1 and 2.  Only
// declared, undropped marker loci are read; rows are read whole.
#pragma once
#include <cstdint>
#include <string_view>

#include "dataset/ped_class.hpp"
#include "foundations/idhash_class.hpp"

namespace mergefim_modes {
inline constexpr std::int32_t merge = 1;
inline constexpr std::int32_t update = 2;
inline constexpr std::int32_t compare = 3;
}  // namespace mergefim_modes

namespace mergefim {
struct Fim_options {
  std::int32_t mode = mergefim_modes::merge;
  std::int32_t chrcoding = 1;  // 2 human numbering
  std::int32_t idmatch = 2;    // 2 ID alone, 1 pedigree and ID ("ped_id")
};

// One genotype digit as alleles, the smaller code first:
//   fromfimp('1', 10071, 10065, a1, a2) -> 10065, 10071;  fromfimp('5', ...) -> missing, missing
void fromfimp(char digit, std::int32_t allele1, std::int32_t allele2, std::int32_t& a1,
              std::int32_t& a2);

// Returns 0, or nonzero after an "ERROR: " message (a file missing or not
// opened; nothing changed, but for the map updates of matched loci when
// only the genotype file failed).
[[nodiscard]] int mergefim(const Fim_options& options, std::string_view mapfile,
                           std::string_view genfile, idhash_class::Hash_table& hashtab,
                           ped_class::Ped_data& ped, std::int32_t plevel);
}  // namespace mergefim
