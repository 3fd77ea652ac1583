// A kinship-corrected score test of association between a marker and a
// trait of any kind (quantitative, binary, categorical).  Allele dosages,
// centred on the allele record's (BLUE) frequencies, are related to the
// trait through the inverse relationship matrix of the individuals used;
// the statistic is the multivariate score chi-square with
// (alleles - 1) x (trait columns) degrees of freedom.
//
// Usable: members of active pedigrees with a trait value and an observed
// genotype (MZ co-twins included; the generalised inverse copes with their
// singular matrix).  They carry flag 1 in work.untyped after the call.
// Trait columns: one, the value, for a quantitative trait (type 9); for any
// other type an indicator per level of its distinct values among the usable
// individuals, the largest level the reference.  Allele columns: alleles 1
// to nall - 1, G(i, a) = copies/2 - p_a.
//
// Unrelated individuals, a quantitative trait t and two alleles:
//   X² = [Σ t (x - p)]² / (Σ (t - t̄)² · p(1-p)/2), 1 degree of freedom.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace wqls {

// What corchi leaves besides its P-value.
struct Corchi_result {
  bool informative = false;
  std::int64_t n_plus = 0, n_minus = 0;
  std::int32_t df = 0;
  double x2 = 0.0;
};

// The trait levels of the usable individuals, ascending (non-quantitative
// traits), and the sizes m (allele columns) and k (trait columns).
struct Design {
  std::int32_t m = 0, k = 0;
  std::vector<double> levels;
};

// Fills T (rows by individuals, count rows, k columns, by columns) and G
// (m columns) for the individuals offset+1 .. offset+count whose untyped
// flag is 1, in order; rows holds their number.  T and G are resized.
void loadphenos(std::int32_t trait, std::int32_t trait_type, std::int32_t q, std::int32_t offset,
                std::int32_t count, const alleles_class::Allele_data& alleles, const ped_class::Ped_data& work,
                const Design& d, std::vector<double>& t, std::vector<double>& g, std::int32_t& rows);

// The block sums over n rows with inverse psi: s = 1'Ψ1, U = T'ΨG (k x m),
// v = 1'ΨT (k), V = T'ΨT (k x k).
void corchi_one(std::int32_t n, std::int32_t m, std::int32_t k, const std::vector<double>& t,
                const std::vector<double>& g, const std::vector<double>& psi, double& s, std::vector<double>& u,
                std::vector<double>& v, std::vector<double>& vv);

// The test of one marker: choice 1 per pedigree, 2 with the dataset-wide
// matrix (which must be there, of the dataset's order).  p becomes the
// P-value (1 for a marker that gives no test).
void corchi(std::int32_t choice, std::int32_t trait, std::int32_t trait_type, std::int32_t q,
            std::string_view name, ped_class::Ped_data& work, const alleles_class::Allele_data& alleles,
            double& p, std::int32_t plevel, Corchi_result* result = nullptr);

}  // namespace wqls
