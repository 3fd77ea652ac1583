// Allele frequencies of related individuals by generalised least squares:
// each genotyped individual's allele dosage weighted through the inverse
// relationship matrix of the individuals used, so that relatives do not
// count as independent (the best linear unbiased estimate).  The estimates
// replace the marker's frequencies in its allele record (frequencies,
// cumulative frequencies, standard errors, least and most frequent
// allele), where gene dropping and the centring of genotypes find them.
//
// Usable individuals: members of active pedigrees observed at the marker,
// and, given a trait column, whose isaff value (comparison code and
// threshold) truncated to an integer is 2.  Per pedigree (bluefreq) later
// members of MZ twin sets are left out; with the dataset-wide matrix
// (bigblue) they are used.
//
// For unrelated individuals the estimate is the plain allele frequency of
// the usable individuals, with standard error sqrt(p(1-p)/(2M)).
#pragma once
#include <cstdint>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace blue {

// Per pedigree: sums num[a] = sum of 1'ΨX_a and den = sum of 1'Ψ1 over the
// pedigrees, then save_bluefreqs.  trait missing: no subset.  Nothing
// happens when the record has no typed individual.
void bluefreq(std::int32_t q, std::int32_t trait, int code, double threshold,
              const ped_class::Ped_data& work, alleles_class::Allele_data& alleles, std::int32_t plevel);

// With the dataset-wide matrix: one block over the usable members of the
// active pedigrees (MZ co-twins too), flagged 1 in work.untyped (every other
// individual 0) and left so.  Requires a matrix of the dataset's order.
void bigblue(std::int32_t q, std::int32_t trait, int code, double threshold, ped_class::Ped_data& work,
             alleles_class::Allele_data& alleles, std::int32_t plevel);

// Stores p_a = num[a]/den[a] and se_a = sqrt(p_a(1-p_a)/2/den[a]) in the
// record (cumulative frequencies ending in exactly 1), and prints the table
// at verbosity 2 and above, or at 0 and 1 when a trait subset was given.
// No usable individual (den 0) leaves the record's frequencies as they were.
void save_bluefreqs(std::int32_t trait, alleles_class::Allele_data& alleles, std::int64_t m,
                    const std::vector<double>& num, const std::vector<double>& den, std::int32_t plevel);

}  // namespace blue
