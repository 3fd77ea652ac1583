// Identity-by-state sharing without allele frequencies: the mean sharing
// of every pair of individuals listed as a kinship pair list (`wribs`), and
// the check of sibling pairs' proportion of identical genotypes against its
// expectation for full or half siblings (`ckibs`).  Both read the active
// diploid markers (autosomal and X-linked, either store) and print to the
// output; neither changes the dataset.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace ibs_sharing {

// `ibs [<tra> [<c_op> <thr>]]`: trait is a locus number or basics::missing
// (all members of the active pedigrees); with a trait the members whose
// value, dichotomised by op and thr (comp_ops::isaff), is 2.  Members
// observed at no marker are left out.  One line per pair under
// "ped1 id1 ped2 id2 shared nloci kin", kin = shared / (2 nloci) or "x"
// when the two share no typed marker:
//   "P1 A P1 B 7 4 0.8750"
void wribs(std::int32_t trait, int op, double thr, std::int32_t nloci, const std::vector<std::string>& loc,
           const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
           const ped_class::Ped_data& work, int plevel);

// Expected proportions of identical genotypes at a marker with
// s = sum p^2 and t = sum p^4 over its alleles.
inline double full_sib_ibs2(double s, double t) { return (2.0 * s * (s + 1.0) + 1.0 - t) / 4.0; }
inline double half_sib_ibs2(double s, double t) { return (s * (2.0 * s + 1.0) - t) / 2.0; }

// `cki`: every pair of non-founders of an active pedigree sharing a father
// or a mother, its observed and expected proportion of identical genotypes
// (an expected proportion of 1 for a recorded MZ pair), the Freeman-Tukey
// deviate sqrt(V) + sqrt(V + 1) - sqrt(4E + 1), and the grand mean and SD
// of the observed proportions.  buffer is scratch for the frequencies.
void ckibs(std::int32_t nloci, const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
           alleles_class::Allele_data& buffer, const ped_class::Ped_data& work);

}  // namespace ibs_sharing
