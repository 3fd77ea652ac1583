// Identity by descent of siblings in nuclear families, from their own
// genotypes and their parents': the expected proportion of marker alleles
// two siblings share IBD.  Full siblings of one couple get it by a fixed
// table when both parents are typed (shibd), and otherwise as the posterior
// expectation over every genotype the untyped parents could carry, weighted
// by Hardy-Weinberg frequencies and the Mendelian probability of each typed
// child (nucibd); a pair of half siblings gets it by counting transmissions
// (hibd).  Alleles that no family member carries are pooled into one class,
// so the enumeration never runs over more than five classes.
//
// A sibship is a maximal run of consecutive non-founders of one pedigree
// with the same father and the same mother; each_sibship finds the runs
// from the pedigree's last member down, and every sibling-pair analysis
// walks them that way.  Siblings not stored next to each other form
// separate sibships.
//
// Genotype table: rows of two allele positions of the marker's Allele_data
// (smaller first), -9999 for an untyped member; a row is addressed as
// (individual - base).  Untyped flags are addressed by the individual
// numbers themselves (nonzero: untyped).  IBD result: packed lower triangle
// over the children first..last, pair (i, j), j <= i, at i(i-1)/2 + j; the
// diagonal holds 1.  The caller sizes it, s(s+1)/2 + 1 entries for the
// largest sibship s (shipsiz).
#pragma once
#include <cstdint>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "numerics/genedrop.hpp"

namespace sibibd {

// count: distinct values among a, b, c, d that are not missing; missing:
// how many are missing.
void countall(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t& count,
              std::int32_t& missing);

// Expected IBD proportion of full siblings s1a/s1b and s2a/s2b whose father
// is fa1/fa2 and mother mo1/mo2.
double shibd(std::int32_t s1a, std::int32_t s1b, std::int32_t s2a, std::int32_t s2b, std::int32_t fa1,
             std::int32_t fa2, std::int32_t mo1, std::int32_t mo2);

// Expected IBD proportion of half siblings s1 and s2: o1 the other parent
// of s1, p the parent they share, o2 the other parent of s2.  0.25 when the
// pair shares an allele by state but the shared parent is untyped or tells
// nothing; 0 when the pair shares no allele.
double hibd(std::int32_t s1a, std::int32_t s1b, std::int32_t s2a, std::int32_t s2b, std::int32_t o1a,
            std::int32_t o1b, std::int32_t p1, std::int32_t p2, std::int32_t o2a, std::int32_t o2b);

// One family's genotypes and where to find them.
struct Family {
  std::int32_t base = 0;    // row of individual i is i - base
  std::int32_t father = 0;  // individual numbers
  std::int32_t mother = 0;
  std::int32_t first = 0;   // the children first..last
  std::int32_t last = 0;
};

// Fills ibd for the children of the family.  With either parent untyped
// the children are checked for Mendelian consistency; an inconsistent
// family prints "ERROR:  Mendelian inconsistency detected." and gets 0.5
// for every pair (false returned; the caller carries on with those values).
[[nodiscard]] bool nucibd(const Family& f, const genedrop::genotype_set& g,
                          const std::vector<std::uint8_t>& untyped,
                          const alleles_class::Allele_data& alleles, std::vector<double>& ibd);

// Position of pair (i, j) of a sibship's children in the packed triangle.
inline std::size_t pairpos(std::int32_t i, std::int32_t j) {
  return static_cast<std::size_t>(i) * static_cast<std::size_t>(i - 1) / 2 + static_cast<std::size_t>(j);
}

// The genotypes of pedigree k's members at a marker, as allele positions
// in order (g[i], missing when not observed), and their untyped flags (0
// observed, 1 not): what every sibling-pair scan reads before it walks the
// pedigree's sibships.
void load_pedigree(ped_class::Ped_data& work, std::int32_t k, const allele_frequencies::Named_column& column,
                   const alleles_class::Allele_data& alleles, genedrop::genotype_set& g);
// The same into tables of the caller's own, the dataset's untyped flags
// left alone: member i of pedigree k at row i - (individuals before the
// pedigree) of g and of untyped, so rows run 1..pedigree size (the tables
// are enlarged when shorter).  Pass base 0 and positions within the
// pedigree to nucibd with them.
void load_members(const ped_class::Ped_data& work, std::int32_t k, const allele_frequencies::Named_column& column,
                  const alleles_class::Allele_data& alleles, genedrop::genotype_set& g,
                  std::vector<std::uint8_t>& untyped);

// Calls visit(first, last) for each sibship of pedigree k (dataset
// individual numbers), from the pedigree's last member down.
template <class Visit>
void each_sibship(const ped_class::Ped_data& work, std::int32_t k, Visit&& visit) {
  const std::int32_t lo = work.num[static_cast<std::size_t>(k - 1)] + work.nfound[static_cast<std::size_t>(k)] + 1;
  std::int32_t i = work.num[static_cast<std::size_t>(k)];
  while (i >= lo) {
    const std::int32_t last = i;
    const std::int32_t fa = work.fa[static_cast<std::size_t>(i)];
    const std::int32_t mo = work.mo[static_cast<std::size_t>(i)];
    while (i - 1 >= lo && work.fa[static_cast<std::size_t>(i - 1)] == fa &&
           work.mo[static_cast<std::size_t>(i - 1)] == mo)
      --i;
    visit(i, last);
    --i;
  }
}

// Members of the largest sibship over the active pedigrees; 0 when there
// is none.
std::int32_t shipsiz(const ped_class::Ped_data& work);

}  // namespace sibibd
