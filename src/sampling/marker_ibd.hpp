// Identity by descent at a marker from the genotype sampler: per pedigree,
// the mean over sampled founder-allele labellings of every pair's sharing
// score (markeribd), and the `ibd` listing over the active pedigrees of one
// marker or several combined (wribd).  Scores are on the relationship
// scale (1 for a member with itself unless it carries one label twice, 0.5
// for one gene shared); matrices are packed lower triangles by rows with
// the diagonal, pair (k, j), j <= k, at k(k-1)/2 + j, slot 0 unused.
//
// The pedigree relationship matrix that stands in where the marker says
// too little comes from the caller (the pedigree-structure layer sits
// above this one): a routine filling the packed matrix of pedigree ped.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace marker_ibd {

using relationship_fn = void (*)(std::int32_t ped, const ped_class::Ped_data& work, std::span<double> a);

// The note of a pedigree that a sampler analysis leaves out: status
// status::incomplete (an untyped member without a starting genotype) or
// status::inconsistent (genotypes no inheritance explains).
void left_out(std::int32_t status, std::string_view pedname);

// Every member of pedigree ped flagged untyped whose row of set (rows
// 1..size, allele positions) is a genotype of the marker gets it stored as
// filled in: the allele codes negated.  Other rows are not stored.
void store_filled_in(std::int32_t marker, std::int32_t ped, const alleles_class::Allele_data& alleles,
                     const std::vector<std::array<std::int32_t, 2>>& set, ped_class::Ped_data& work);

// True when some member of pedigree ped flagged untyped has no genotype in
// set (rows 1..size).
bool start_missing(std::int32_t ped, const ped_class::Ped_data& work,
                   const std::vector<std::array<std::int32_t, 2>>& set);

// Means and sums of squared deviations (about the running mean) of the
// sharing scores of pedigree ped at the marker in storage column marker,
// over iter samples after burnin discarded steps.  With fewer than two
// typed members mean is the relationship matrix and ssd 0.  Where every
// member is typed only the labels are redrawn; otherwise the sampler runs
// and every untyped member keeps its last sampled genotype as a filled-in
// one.  The untyped flags are as on entry.  mean and ssd hold at least
// size(size+1)/2 + 1 entries.  status::ok; status::incomplete when a
// sampled member has no starting genotype, status::inconsistent when the
// labels cannot follow the genotypes: the pedigree is then left as it was
// (mean and ssd zero).  An interrupt shortens the run.
[[nodiscard]] int markeribd(std::int32_t marker, std::int32_t iter, std::int32_t burnin,
                            const alleles_class::Allele_data& alleles, std::int32_t ped, ped_class::Ped_data& work,
                            std::span<double> mean, std::span<double> ssd, relationship_fn relationship,
                            std::int32_t plevel);

// The work matrices of wribd, sized by the caller for the largest active
// pedigree (a, c, csd) and, with several markers, for one row of pairs per
// marker (mibd, mibdsd, marker t at t * stride).
struct ibd_matrices {
  std::span<double> a, c, csd, mibd, mibdsd;
  std::int64_t stride = 0;
};

// Combines the estimates of markers 1..nmark (rows of mibd, mibdsd) at
// positions 1..cells-1 into c and csd: the first marker with dispersion 0
// at a pair gives it (dispersion 0); otherwise the mean weighted by the
// inverse dispersions, with dispersion -1.
void combine(std::int32_t nmark, std::size_t cells, ibd_matrices& m);

// The listing of `ibd`: markers are locus numbers (list[1..nmark]) whose
// types and storage columns are loctyp and locpos; mode 1 one matrix per
// pedigree beside the members' genotypes, mode 2 one line per pair with the
// pedigree relationship.  Frequencies are counted unweighted first.
void wribd(std::int32_t nmark, const std::vector<std::int32_t>& list, const std::vector<std::int32_t>& loctyp,
           const std::vector<std::int32_t>& locpos, ped_class::Ped_data& work, std::int32_t burnin,
           std::int32_t iter, std::int32_t mode, ibd_matrices m, relationship_fn relationship,
           std::int32_t plevel);

// The genotype of individual i at storage column marker in width
// characters: the alleles with "/" between them when observed, the text of
// a missing genotype otherwise (filled-in genotypes included).
void prgtp(std::int32_t i, std::int32_t marker, const ped_class::Ped_data& work, std::string& text, int width);

}  // namespace marker_ibd
