// Simulation in the loaded pedigrees: a marker or a trait replaced by values
// dropped through the real pedigree structure.
//
// Markers (wrsim): mode 1 drops alleles from the record's frequencies
// without conditioning; modes 2 and 3 first draw founder-allele labels
// consistent with the genotypes of a linked marker, so that the new marker
// follows the same inheritance pattern (completely linked): mode 2 gives
// each label an allele drawn from the frequencies, mode 3 gives the
// 2 x founders labels distinct alleles in a random order (a perfectly
// informative marker).  Alleles are stored as their positions in the
// record (1..nall), smaller first; in mode 2 members not observed at the
// linked marker get theirs as filled in (negated).
//
// Traits (wrsimq): mode 1 polygenic, y = sqrt(h2) g + s z with unit-variance
// breeding values g dropped through the pedigree (Mendelian sampling
// variance from the relationship matrix), so that y has unit variance and
// heritability h2; mode 2 a two-allele locus on the linked marker's
// labels, y = sqrt(2 h2) (q1 + q2 - 3) + s z.  s = sqrt(1 - h2).  An
// affection trait is 2 where y reaches the threshold (the normal quantile
// of 1 - prevalence, or 0 without one), else 1.
//
// wrsimqtl draws two-allele QTL genotypes consistent with the observed
// affection status under a liability model (liability mu_g + sqrt(h2) b +
// sqrt(1 - h2) z, a unit normal around the genotype mean mu_g, affected
// above the threshold of the prevalence), by rejection of whole-pedigree
// simulations.
//
// The relationship matrices come from the caller (kinship_fn), which owns
// the pedigree structure routines.  Every draw comes from rngs in a fixed
// order, so a seed reproduces the result.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace simulate {

// Fills a (packed lower triangle, element (i, j), j <= i, at i(i-1)/2 + j,
// at least n(n+1)/2 + 1 elements) with the relationship matrix of pedigree k.
using kinship_fn = std::function<void(std::int32_t k, std::span<double> a)>;

// Restarts of one pedigree in wrsimqtl before its affection pattern is given up.
inline constexpr std::int64_t max_restarts = 1000000;

// The largest allele position wrsim would store (nall, or in mode 3 twice
// the largest number of founders of an active pedigree).
std::int32_t largest_allele(std::int32_t mode, const alleles_class::Allele_data& alleles,
                            const ped_class::Ped_data& work);

// Marker simulation in every active pedigree (see above).  Mode 2 or 3
// without a linked marker (linkcol missing) is simulated as mode 1.
// status::unstorable, after an "ERROR: " line and before any genotype is
// written, when the marker's store cannot hold the alleles to be drawn;
// status::interrupted when an interrupt stopped the pedigree loop.  A
// pedigree whose linked genotypes the label drop cannot match is left as
// it was, after a note; left_out counts them.
[[nodiscard]] int wrsim(std::int32_t mode, std::int32_t col, std::int32_t linkcol,
                        const alleles_class::Allele_data& alleles,
                        const alleles_class::Allele_data& linked, ped_class::Ped_data& work,
                        std::int32_t& left_out);

// Trait simulation in every active pedigree (see above).  locus holds the
// controlling locus's two alleles (mode 2); type is the trait's locus type;
// prevalence missing for none.  Statuses and left_out as for wrsim.
[[nodiscard]] int wrsimq(std::int32_t mode, std::int32_t col, std::int32_t type, double prevalence,
                         double h2, std::int32_t linkcol, const alleles_class::Allele_data& locus,
                         const alleles_class::Allele_data& linked, ped_class::Ped_data& work,
                         const kinship_fn& kinship, std::int32_t& left_out);

// The model of wrsimqtl and what it found.
struct Qtl_model {
  double pA = 0.05;                               // frequency of allele 1 (A)
  std::array<double, 3> pen{0.5, 0.5, 0.05};      // penetrances of AA, AB, BB
  double h2 = 0.5;                                // polygenic heritability of the liability
};
struct Qtl_counts {
  std::array<std::array<std::int64_t, 3>, 3> n{};  // [class][genotype]: unknown, 1, 2 by AA, AB, BB
  std::int64_t rejections = 0;
  std::int32_t left_out = 0;  // pedigrees whose pattern was not met (marker unchanged)
};

// QTL genotypes at the marker of storage column mcol conditional on the
// affection values at trait column tcol, printed as a report (plevel as
// the interpreter's).  A pedigree not matched within max_restarts, or with
// an affection value other than 1, 2 or missing, keeps its genotypes and is
// named in a note.  status::unstorable (before any write) when the marker's
// store cannot hold 1/2 genotypes, status::interrupted when an interrupt
// ended the work (what was stored stays).
[[nodiscard]] int wrsimqtl(std::int32_t tcol, std::int32_t mcol, const Qtl_model& model,
                           ped_class::Ped_data& work, const kinship_fn& kinship, int plevel,
                           Qtl_counts& counts);

}  // namespace simulate
