// Checks on the parents of the pedigrees that follow a detailed
// Hardy-Weinberg test: the identity-by-state sharing of mates against the
// sharing expected for two unrelated individuals (assortative mating or
// stratification raise it), and the table of mating types (father's genotype
// by mother's genotype) with its test of independence; and the proportion of
// typed individuals homozygous at a marker.
//
// A mating is the father and mother of a non-founder of an active pedigree,
// both with an observed genotype.  Non-founders are visited in pedigree
// order and a couple counts once for each run of consecutive non-founders
// that have it as parents.
#pragma once
#include <cstdint>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace mating {

// The mating-type table of a marker with 2 to 4 alleles (one row per
// paternal genotype, or per paternal allele at an X-linked marker; one
// column per maternal genotype) and its r x c test, with iter Monte Carlo
// samples; other markers print nothing.
void margen(std::int32_t col, const ped_class::Ped_data& ped,
            const alleles_class::Allele_data& alleles, std::int32_t iter);
// p = homozygous typed individuals / typed individuals over the active
// pedigrees; missing when nobody is typed.
void counthom(std::int32_t col, const ped_class::Ped_data& ped, double& p);

}  // namespace mating

// Observed against expected sharing of mates at the marker in storage
// column col; alleles holds the marker's frequencies.  Not for X-linked
// markers; markers with fewer than 2 alleles print nothing.  plevel >= 2
// adds the table of sharing proportions.
void domar(std::int32_t col, const ped_class::Ped_data& ped,
           const alleles_class::Allele_data& alleles, std::int32_t plevel);
