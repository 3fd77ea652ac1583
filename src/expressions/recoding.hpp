// Rewriting the coding of one locus in place, over the members of active
// pedigrees:
//   recode       old values to new ones (N->N, or N->1 for the values past
//                the new list); for markers 1 2 -> 2 1 turns 1/1 into 2/2,
//                1/3 into 2/3 and keeps 1/2; a new value missing makes the
//                genotype missing; filled-in alleles keep their sign and are
//                not counted
//   combine      the lists of `com`: rare alleles (frequency <= threshold)
//                to one unused code below 1000, or with threshold 2 the
//                most frequent allele to 1 and all others to 2
//   renumb       alleles to 1..n by code order (mode 2) or frequency (3)
//   swapalleles  the two alleles of a SNP exchanged in homozygotes
//   refgeno      unobserved genotypes to the homozygote of the noted
//                reference allele (mode 1) or the most frequent one (2)
// buf is the locus's frequency record, filled just before the call.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace recoding {

void recode(std::string_view name, std::int32_t locpos, std::int32_t loctyp, std::int32_t m,
            std::vector<double> newvals, std::int32_t n, const std::vector<double>& oldvals,
            ped_class::Ped_data& work, int plevel);
void combine(double threshold, std::vector<double>& newvals, std::int32_t& count, std::vector<double>& oldvals,
             const alleles_class::Allele_data& buf);
void renumb(std::string_view name, std::int32_t locpos, int mode, const alleles_class::Allele_data& buf,
            ped_class::Ped_data& work);
void swapalleles(std::string_view name, std::int32_t locpos, const alleles_class::Allele_data& buf,
                 ped_class::Ped_data& work, int plevel);
void refgeno(int mode, std::string_view name, std::int32_t locpos, std::int32_t loctyp, std::string_view note,
             const alleles_class::Allele_data& buf, ped_class::Ped_data& work, int plevel);

}  // namespace recoding
