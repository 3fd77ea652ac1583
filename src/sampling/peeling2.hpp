// Two-point likelihoods of pedigrees by iterative peeling over phase-known
// two-locus genotypes, and lod scores against free recombination.
//
// A haplotype is a pair (marker-1 allele, marker-2 allele) of allele
// positions; a phase-known genotype is the ordered pair (haplotype from the
// father, haplotype from the mother).  With r alleles at marker 1 and s at
// marker 2 there are ngen = (r s)^2 of them, genotype (a1, a2, b1, b2)
// numbered ((a1-1) r + (a2-1)) s^2 + (b1-1) s + b2 from 1.  Each member
// peels over an explicit list of the genotypes its legal single-marker sets
// (from genotype elimination, done by the caller) allow, in both phases.
// The sums over a sibship's parents go through the haplotypes each parent
// passes on (the two factors of transprob), so no table the size of the
// product of two members' lists is held; memory grows with the lists.
// For the likelihoods at the fractions (modes 1 and 2) a pedigree with
// marriage or inbreeding loops is cut (loop_breakers) and summed over the
// genotypes of the members cut, so that its values are exact.
//
//   Phase_table t;  fillphase(alleles1, alleles2, t);   // once per pair
//   itpeel2(...) per pedigree, or dopeel2 for all of them.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace peeling2 {

inline constexpr std::int32_t grid = 1;        // mode: the fixed grid of recombination fractions
inline constexpr std::int32_t one_theta = 2;   // mode: 0.5 and one given fraction
inline constexpr std::int32_t phased = 3;      // mode: phased genotype probabilities
inline constexpr std::int32_t dose = 4;        // mode: proportions of allele 1 at marker 1
inline constexpr std::int32_t most_thetas = 11;

// Pedigree codes besides the statuses 0 (settled), 1 (not settled) and
// 2 (interrupted).
inline constexpr std::int32_t uninformative = 3;
inline constexpr std::int32_t elimination_error = 4;

inline constexpr double lod_constant = 0.4342944819032518;  // log10(e)

struct Phase_table {
  std::int32_t r = 0, s = 0, ngen = 0;
  std::vector<std::array<std::int32_t, 4>> g;  // [1..ngen] a1, a2, b1, b2
  std::vector<double> freqs;                   // [1..ngen]
};

// The phase table and the genotype frequencies p1(a1) p1(a2) p2(b1) p2(b2).
void fillphase(const alleles_class::Allele_data& buf1, const alleles_class::Allele_data& buf2, Phase_table& t);

// The probability that a parent of the allele positions p (a1, a2, b1, b2)
// gives the haplotype (x, y): (1-theta)/2 per parental haplotype, theta/2
// per recombinant one, matches added.
double transmit(const std::array<std::int32_t, 4>& p, std::int32_t x, std::int32_t y, double half_rec,
                double half_nonrec);
// The probability that father f and mother m have child c.
double transprob(std::int32_t c, std::int32_t f, std::int32_t m, const Phase_table& t, double half_rec,
                 double half_nonrec);

// The legal unordered genotypes of every member of a pedigree at one marker,
// as pairs of allele positions: sets[v] for member v = 1..size.
using Legal_sets = std::vector<std::vector<std::array<std::int32_t, 2>>>;
// Fills the sets of pedigree ped at marker 1 or 2 (storage column q);
// false when the pedigree's genotypes are inconsistent there.  It must not
// change the dataset.
using Eliminator = std::function<bool(int marker, std::int32_t ped, std::int32_t q, Legal_sets& sets)>;

struct Pedigree_lods {
  std::array<double, most_thetas + 1> lnl{};        // [1..ntheta]
  std::array<std::int32_t, most_thetas + 1> status{};  // [1..ntheta]
  std::int32_t code = 0;
};

// One pedigree at every theta of thetas (at most most_thetas), the markers
// in storage columns q1 and q2.  Prints as the verbosity asks and, in modes
// 3 and 4, the members' tables.
void itpeel2(std::int32_t mode, std::int32_t ped, ped_class::Ped_data& work, std::int32_t q1, std::int32_t q2,
             const alleles_class::Allele_data& buf1, const alleles_class::Allele_data& buf2, const Phase_table& t,
             const std::vector<double>& thetas, std::int32_t maxit, const Eliminator& eliminate, int verbosity,
             Pedigree_lods& out);

// The thetas of a mode (the given theta for modes 2 to 4).
std::vector<double> theta_list(std::int32_t mode, double theta);

// Every active pedigree: the per-pedigree lines and the summary of lods.
void dopeel2(std::int32_t mode, std::int32_t q1, std::int32_t q2, double theta, std::int32_t maxit,
             const alleles_class::Allele_data& buf1, const alleles_class::Allele_data& buf2,
             ped_class::Ped_data& work, const Eliminator& eliminate, int verbosity);

}  // namespace peeling2
