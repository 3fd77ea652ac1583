// Marker-based relatedness of one pair of individuals: the probabilities k0,
// k1 and k2 that the pair shares 0, 1 or 2 alleles identical by descent,
// estimated by EM from the pair's genotypes at unlinked autosomal markers
// and the sample allele frequencies.  The relationship coefficient is
// 0.5 k1 + k2.  Callers build the marker set once per command, then per
// pair fill the likelihood table and, when at least one marker is typed in
// both, run the EM.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace ibskin {

// Likelihood table: one row per slot of the marker set (row 0 unused), the
// probabilities of the pair's genotypes given IBD 0, 1 and 2 in [0], [1],
// [2]; a row of zeros where the marker is not typed in both.
using Ibs_table = std::vector<std::array<double, 3>>;

// The marker set: every active autosomal marker (either store) with more
// than one allele and at least one typed member, with its frequencies over
// the observed members of the active pedigrees.  n := the slots filled.
void load_allele_array(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
                       const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& work,
                       std::int32_t& n, alleles_class::Allele_array& set);

// Fills table (grown to set.n + 1 rows) for individuals i and j (dataset
// indices); nshared := markers at which both carry an observed genotype.
void ibskin_one(std::int32_t i, std::int32_t j, const std::vector<std::int32_t>& locpos,
                const alleles_class::Allele_array& set, const ped_class::Ped_data& work,
                std::int32_t& nshared, Ibs_table& table);

// EM over the n rows of table from 0.4, 0.3, 0.3 until the summed absolute
// change is at most 0.0001; the sums are divided by nshared.  plevel >= 3
// prints the trace "! Iter k0 k1 k2 loglik".  Call only with nshared >= 1.
void emibskin(std::int32_t n, std::int32_t nshared, const Ibs_table& table, double& k0, double& k1,
              double& k2, std::int32_t plevel);

}  // namespace ibskin
