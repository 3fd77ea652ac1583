// Segregation in sibships.  davie estimates the segregation ratio of an
// affection trait by parental mating type (UxU, UxA, AxA, All), corrected
// for ascertainment through probands by the singles method: sibships of
// one proband lose that proband from both counts.  marseg tabulates, for
// every offspring typed with both parents at a marker, which allele came
// from each parent, by ordered parental mating type.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace family_segregation {

// Counts of one mating type: sibships, sibships of one and of two
// probands, children with a known value and affected children.
struct Sibship_counts {
  std::int32_t s = 0, j1 = 0, j2 = 0, t = 0, r = 0;
};
// Estimates of one mating type: 0 and 0 when T - J1 <= 0.
// Example: S 1, J1 0, J2 0, T 2, R 1: risk 0.5, SE sqrt(1/8) = 0.354.
void davrisk(const Sibship_counts& c, double& p, double& se);

// Adds the sibship of children start .. end - 1 with nprob probands.
void davstat(std::int32_t end, std::int32_t start, std::int32_t nprob, std::int32_t trait,
             const ped_class::Ped_data& ped, Sibship_counts& c);
// One sibship line of the listing.
void davwri(std::int32_t pedigree, std::int32_t father, std::int32_t mother, std::int32_t end, std::int32_t start,
            std::int32_t nprob, std::int32_t trait, const ped_class::Ped_data& ped);
// The whole analysis; types 1 UxU, 2 UxA, 3 AxA, 4 All.  A proband is an
// affected child whose proband value is 2.
std::array<Sibship_counts, 5> davie(std::string_view name, std::int32_t trait, std::string_view proband_name,
                                    std::int32_t proband, const ped_class::Ped_data& ped, std::int32_t plevel);

// Transmission table of one marker (q its storage column, buf its allele
// record).  mode 1 phases the offspring and tabulates; mode 2 lists the
// genotypes as typed.  Leaves the untyped flags describing the marker.
// Returns the count of trios whose transmissions cannot be worked out.
std::int32_t marseg(std::int32_t q, std::string_view name, std::int32_t mode, ped_class::Ped_data& ped,
                    const alleles_class::Allele_data& buf, std::int32_t plevel);

}  // namespace family_segregation
