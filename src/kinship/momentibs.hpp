// Moment estimates of relationship from SNP genotypes: centred
// cross-products of allele counts at the diallelic autosomal markers, summed
// over markers and divided by twice the summed p(1 - p).  On the
// relationship scale (about 1 on the diagonal, 0.5 for first-degree
// relatives).
#pragma once
#include <cstdint>

#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"

// The individuals, by mode:
inline constexpr std::int32_t momentibs_founders = 1;  // founders of active pedigrees (listed)
inline constexpr std::int32_t momentibs_members = 2;   // members of active pedigrees (listed)
inline constexpr std::int32_t momentibs_store = 3;     // members of active pedigrees (stored)
inline constexpr std::int32_t momentibs_trait = 4;     // members whose dichotomised trait is 2

struct Momentibs_options {
  std::int32_t mode = momentibs_store;
  std::int32_t trait = -9999;  // locus index of mode 4, or -9999
  std::int32_t op = 0;         // comparison code of mode 4 (comp_ops)
  double threshold = 0.0;      // threshold of mode 4
};

// Modes 1, 2, 4 print the pair list "ped1 id1 ped2 id2 kin"; mode 3 replaces
// the store's matrix (order = all individuals; those outside the choice keep
// 1 on the diagonal and 0 elsewhere).  Returns status::ok,
// status::kin_too_few (fewer than two individuals), status::kin_no_markers
// (no diallelic marker with a typed individual: ERROR, nothing built),
// status::kin_alloc, or status::interrupted when an interrupt stopped the
// sums ("NOTE:  Interrupted: no kinship estimates made."; the store and the
// listing untouched).
[[nodiscard]] int momentibs(const Momentibs_options& opt, const locus_data::Locus_view& loci,
                            const ped_class::Ped_data& ped, int plevel);
