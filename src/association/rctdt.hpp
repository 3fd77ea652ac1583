// The reconstruction-combined transmission test: sibships with an affected
// typed member, their untyped parents' genotypes reconstructed from the
// children as far as they determine them, affected offspring's allele counts
// against their expectation under Mendelian regeneration and exchange of
// genotypes within sibships.  `ass` runs it after the case-control test of
// each marker; it stores nothing.
//
// Inside these routines an allele is an allele position 1..nall of the
// marker's Allele_data and a genotype an ordered pair of them; the missing
// value marks an unknown allele.  A parental allele that was reconstructed
// from the children (not observed) is kept negated.  The working genotype
// table has one row per individual of the dataset (slot 0 unused): a typed
// member's row holds its two positions, smaller first, an untyped member's
// row the missing value twice.
//
// Also here: rclrts, the likelihood-ratio test of an r x c count table that
// other tests of the `ass` family use.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "association/assoc.hpp"
#include "dataset/ped_class.hpp"

namespace rctdt {

// The working genotype table: row i = individual i's two allele positions.
using Genotypes = std::vector<std::array<std::int32_t, 2>>;

// A sibship's parents: the father's two alleles, then the mother's
// (positions; negated when reconstructed; missing when unknown).
struct Parents {
  std::int32_t fa1 = 0, fa2 = 0, mo1 = 0, mo2 = 0;
};

// One usable sibship: its first and last typed member (dataset indices; the
// span between them holds the sibship's members and nothing else), its
// parents as parimp left them, and its use code: 1 regenerate and exchange,
// 2 exchange only (rctuse's code; rctdt keeps 1 only for parents observed at
// the marker).
struct Sibship {
  std::int32_t first = 0, last = 0;
  Parents par;
  std::int32_t use = 0;
};

// One marker (Settings: traitcol, code, threshold, iter, mincnt, fbatimp,
// freqweight).  Prints only.  With iter 0 (or less) nothing at all.
// plevel >= 2: the listing of the sibships used and the further tables;
// >= 3: a line per P-value replicate; >= 1: the table; 0 and -1: the
// summary line "RC-TDT   " (only when some affected offspring are counted
// and the marker has 2 alleles or more), the columns of the `ass` summary
// table.  A trait code other than 1 and 2 (an affection trait without a
// comparison holding another value) counts as missing.  The dataset is not
// changed: reconstructed parents (`set fba on`) are written into a copy.
//
// The replicates draw a sibship's offspring again (use code 1) only when
// both its parents are observed at the marker; every other usable sibship
// (a parent reconstructed, here or by fba for another sibship) has its
// genotypes exchanged only: drawing from a reconstructed parent, which the
// children allow but need not have had, would widen the statistic's spread
// under no association beyond what the replicates show.  The empirical
// P-value stops at mincnt exceedances (k/n), or after iter replicates with
// the observed sample counted in ((k + 1)/(n + 1)); with mincnt 0 or less
// no replicate is made and it is 1.
void rctdt(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
           std::int32_t plevel);

// Reconstructs the untyped parents of the sibship whose typed members span
// first..last of g from the children's genotypes, as far as they determine
// them: p (in-out) holds the parents' rows on entry (missing for an untyped
// parent); a reconstructed allele is stored negated, an undetermined one
// keeps what it held.  Returns the number of known parental alleles (0..4):
// 4 when both parents are typed; 2, nothing reconstructed, when every typed
// child has one genotype and a typed parent has it too.
//   children 1/2, 1/3, 2/3, parents untyped: father -1/-3, mother -2/-3, 4
//   children 1/2, 3/4:                      father -1/-3, mother -2/-4, 4
std::int32_t parimp(Parents& p, std::int32_t first, std::int32_t last, const Genotypes& g);

// How a sibship is used: 0 not at all, 1 its offspring regenerated from the
// parents and exchanged, 2 exchanged only.  p: the parents after parimp
// (alleles compared by absolute value; a parent is fully known when its
// first slot is); category: 1 no parent typed, 2 father only, 3 mother only,
// 4 both; npar: parimp's count; ntyped, naff: the typed and the affected
// typed members.  0 without an affected member, without a fully known
// heterozygous parent, or with fewer than three known parental alleles;
// else 1 when both parents are typed; else, when some typed member is not
// affected (a missing trait included), 2 for three known alleles and 1 for
// four; else (all affected) 0 for two typed members or fewer, 1 for four
// known alleles, and for three 1 only when the partial parent's known
// allele is neither of the other parent's.
std::int32_t rctuse(const Parents& p, std::int32_t category, std::int32_t npar,
                    std::int32_t ntyped, std::int32_t naff);

// Which of a parent's two alleles (a1, a2) it transmits: 2 when only the
// second is known, 1 when only the first is or neither, else 1 or 2 at
// random (one uniform).
std::int32_t ranall(std::int32_t a1, std::int32_t a2);

// The allele at place k (1 or 2) of a parent's pair, by its absolute value;
// a reconstructed (negated) allele there is marked shown (made positive)
// and remaining, the number still to be shown, goes down by one.
std::int32_t conoff(std::int32_t k, std::array<std::int32_t, 2>& pair, std::int32_t& remaining);

// One simulated replicate of sibship s in g (rows s.first..s.last):
// with use code 1 its typed members' genotypes are drawn from the parents
// again, a whole pass repeated until every reconstructed parental allele has
// been transmitted and every father-mother pair of equal reconstructed
// alleles received together; then (both codes) each typed member's row is
// exchanged with that of a typed member of the span drawn at random; every
// row of the span ends smaller allele first.
void rctperm(const Sibship& s, Genotypes& g);

// One replicate of all the sibships sibs, in order (rctperm), then
// counts[1..nall] (out) = the copies of each allele among the typed members
// of the sibships whose trait code (codes[i]) is 2.
void rctsim(std::span<const Sibship> sibs, const std::vector<std::int32_t>& codes, Genotypes& g,
            std::int32_t nall, std::vector<double>& counts);

// The asymptotic P-value of the summary line: the largest squared allele
// score maxz2 (1 df) over the `scored` alleles whose affected count varies
// in the replicates, Bonferroni-corrected for them (at most 1).  With two
// such alleles the scores are equal and opposite, one test; with more,
// correcting for one fewer than their number would exceed the level
// (about 0.065 at 0.05 for three alleles of equal frequency).
double rcasym(double maxz2, std::int32_t scored);

// Likelihood-ratio test of the nr x nc count table counts (1-based, row by
// row: cell (r, c) at (r - 1) nc + c): expected (out, grown when shorter)
// the row total times the column total over the grand total (0 for an empty
// table); df (out) = (nr - 1)(nc - 1); statistic (out) = 0 when df <= 0,
// else 2 sum O ln(O/E) over the cells with O > 0 and E > 1e-6 (upchi).
void rclrts(std::int32_t nr, std::int32_t nc, const std::vector<std::int32_t>& counts,
            std::vector<double>& expected, double& statistic, std::int32_t& df);

}  // namespace rctdt
