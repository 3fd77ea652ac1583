// Pedigree kinship and inbreeding.  `kinship` fills the additive
// relationship matrix of one pedigree by the recursive tabular method, from
// the founders down; every analysis that needs pedigree relationships (the
// reports of this folder, the dataset-wide kinship matrix, the
// kinship-corrected tests, the variance-component models) calls it one
// pedigree at a time with an array of its own.
//
// Relationship matrix of a pedigree of m members: a packed lower triangle by
// rows with the diagonal, element (i, j), 1 <= j <= i <= m (pedigree-relative
// member numbers), at a[i(i-1)/2 + j]; a[0] is unused, so the array holds
// m(m+1)/2 + 1 doubles.  Values are on the relationship scale: twice the
// kinship coefficient off the diagonal, 1 + F on it.
//
// The routines rely on the storage order of every pedigree (founders are
// its first nfound members, every child comes after both its parents) and
// on MZ twin pointers as the twin checks leave them (every later twin points
// to the earliest of its set, which holds missing); they do not check it.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "dataset/ped_class.hpp"

namespace kinship {

// Position of element (i, j) of a packed relationship matrix, either order.
inline std::int64_t kinpos(std::int32_t i, std::int32_t j) {
  if (j > i) {
    const std::int32_t t = i;
    i = j;
    j = t;
  }
  return static_cast<std::int64_t>(i) * (i - 1) / 2 + j;
}

// Elements of the packed matrix of a pedigree of m members, m(m+1)/2,
// computed without overflow.
inline std::int64_t kinsize(std::int64_t m) { return m * (m + 1) / 2; }

// Largest packed matrix the program attempts (2^29 - 1 elements).
inline constexpr std::int64_t max_kinship_elements = 536870911;

// The relationship matrix of pedigree k into a (at least m(m+1)/2 + 1
// elements, sized by the caller from the largest pedigree; a smaller array
// is left untouched).  MZ co-twins share their whole row, so their mutual
// relationship is their common diagonal 1 + F (exactly 1 unless their
// parents are related).  Founders' twin links are ignored.
void kinship(std::int32_t k, const ped_class::Ped_data& work, std::span<double> a);

// The probability that members i and j (pedigree-relative) of pedigree k
// share both alleles IBD (Jacquard's delta7), from the matrix of `kinship`
// for the same pedigree: 1 for i = j or when i's co-twin pointer names j
// (callers pass the later member first); 0 when either is a founder;
// otherwise (A(pi,pj) A(qi,qj) + A(pi,qj) A(qi,pj)) / 4.
double delta7(std::int32_t i, std::int32_t j, std::int32_t k, const ped_class::Ped_data& work,
              std::span<const double> a);

// F of every member of pedigree k into f[1..] (f grows to maxact + 1 when
// smaller; f[1..maxact] are zeroed first, founders keep 0), read off the
// diagonal of the relationship matrix computed into the work array a.
void exact_inbreeding(std::int32_t k, const ped_class::Ped_data& work, std::span<double> a,
                      std::vector<double>& f);

// F of every non-founder of pedigree k estimated by dropping distinct founder
// alleles through the pedigree `replicates` times (at least 1): the share of
// replicates in which the member is homozygous.  f as for exact_inbreeding.
void drop_inbreeding(std::int32_t k, const ped_class::Ped_data& work, std::int32_t replicates,
                     std::vector<double>& f);

// Exact inbreeding when the matrix of the largest active pedigree (maxact)
// is at most max_kinship_elements and can be allocated (method := 1),
// otherwise gene dropping with `replicates` (method := 2).
void inbreeding(std::int32_t k, const ped_class::Ped_data& work, std::int32_t replicates,
                std::vector<double>& f, std::int32_t& method);

}  // namespace kinship

// The report of `kin inb`: every inbred non-founder of the active pedigrees
// with F (and, when gene dropping was needed, its 95% Monte Carlo interval)
// and the summary lines.  replicates is the Monte Carlo iteration setting
// (`set ite`); traitcol is the storage column of a quantitative trait that
// receives F (founders and non-founders of active pedigrees 0 or F, members
// of inactive pedigrees missing), or missing for none; plevel the verbosity
// (-1 summary only, -2 and below nothing but the title with a trait).  The
// dataset's untyped flags are cleared.
void doinbred(std::int32_t replicates, ped_class::Ped_data& work, std::int32_t traitcol,
              std::int32_t plevel);
