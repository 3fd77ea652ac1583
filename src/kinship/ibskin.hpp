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
#include <span>
#include <string>
#include <utility>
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

// The row of the likelihood table for the observed genotypes a/b and c/d
// of a pair, from the frequencies in fr.
void likelihood_row(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                    const alleles_class::Allele_data& fr, std::array<double, 3>& row);

// EM over the n rows of table from 0.4, 0.3, 0.3 until the summed absolute
// change is at most 0.0001; the sums are divided by nshared.  plevel >= 3
// prints the trace "! Iter k0 k1 k2 loglik".  Call only with nshared >= 1.
void emibskin(std::int32_t n, std::int32_t nshared, const Ibs_table& table, double& k0, double& k1,
              double& k2, std::int32_t plevel);

// Forms of ibskin: the individuals and pairs it estimates.
inline constexpr int founders = 1;     // `ibs kin fou`: founders of the active pedigrees, all pairs
inline constexpr int everyone = 2;     // `ibs kin`: every member of the active pedigrees, all pairs
inline constexpr int within = 3;       // `kin ibs`: pairs within each pedigree, beside the pedigree relationship
inline constexpr int trait_subset = 4; // `ibs kin <tra> [<c_op> <thr>]`: members whose dichotomised value is 2
inline constexpr int ranked = 5;       // `tes <ped> <id>`: everyone against one individual, ranked

// Marker-based estimates of k0, k1, k2 and 0.5 k1 + k2 for pairs, printed
// as a kinship pair list under "ped1 id1 ped2 id2 nloci k0 k1 k2 kin"
// (modes 1, 2, 4, 5) or beside the pedigree relationship (mode 3).
// selector: the trait's locus number in mode 4 (basics::missing: none), the
// named individual in mode 5.  A pair line:
//   "P1 A P1 B 812 0.24871 0.50210 0.24919 0.50024"
// Mode 3 prints every pair of a pedigree; one without a marker typed in
// both shows the estimate missing:
//   "F1         3              1                   x 0.5000          0"
void ibskin(int mode, std::int32_t selector, int op, double thr, std::int32_t nloci,
            const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& work, int plevel);

// One pair's estimates by the all-pairs forms' road.
struct Pair_estimate {
  std::int32_t nshared = 0;
  double k0 = 0.0, k1 = 0.0, k2 = 0.0;
};

// The estimates of the pairs (g, h) of positions in list[1..n] (dataset
// indices), as the all-pairs forms make them: with lanes, the pairs' EMs
// side by side four at a time; without, one pair after another.  Both ways
// give the same numbers to the last bit (the EM of a pair sums the same
// terms in the same order whichever pairs run beside it).
std::vector<Pair_estimate> pair_estimates(const std::vector<std::int32_t>& list, std::int32_t n,
                                          const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs,
                                          const std::vector<std::int32_t>& locpos,
                                          const alleles_class::Allele_array& set, const ped_class::Ped_data& work,
                                          bool lanes);

// The relationship matrix of pedigree k (members 1..s in storage order,
// packed as kinship::kinship, which fills it first) with every off-diagonal
// element for which some marker is typed in both replaced by the marker
// estimate 0.5 k1 + k2 over the whole locus table.  a holds at least
// s(s+1)/2 + 1 elements.  plevel >= 2 prints the mean, smallest and largest
// number of markers used per pair and the first rows.
void empkin(std::int32_t k, const ped_class::Ped_data& work, std::span<double> a, int plevel);

}  // namespace ibskin
