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
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/rngs.hpp"
#include "numerics/genedrop_bits.hpp"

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

// The uniform deviates of one-at-a-time replicates read ahead from the
// generator's cycles a block at a time: the same deviates random() would
// return, in the same order; with a seed off its cycle (on false) each
// draw comes from random().  Nothing else may draw while they are read.
struct Deviates_ahead {
  static constexpr std::int32_t block = 2048;
  bool on = false;
  rngs::Place start{};  // the place buf follows
  std::int32_t at = 0, held = 0, next = 64;
  std::array<float, block> buf{};
};

// The replicates of one marker, made a batch at a time, each exactly the
// rctsim it stands for: the same deviates in the same order, the same
// counts, and g and the seeds left where those calls leave them.  A marker
// of two alleles (the code-1 sibships with both parents observed), with
// seeds on their cycles, makes up to 64 at once, each replicate one bit of
// a word: its deviates are compared with thresholds ahead of the seeds
// (genedrop_bits), a parent's allele with one, an exchange partner among n
// with n - 1 of them.  Any other marker makes them one at a time.
//   rcstart(sibs, codes, g, nall, r);
//   while (...) {
//     if (r.taken == r.made) rcmake(r, count);  // 1 <= count <= r.most
//     const std::vector<double>& c = rcnext(r);  // counts[1..nall], in order
//     if (tie) u = rccoin(r);  // the deviate after the replicates taken
//   }
//   rcend(r);  // g and the seeds as after the replicates taken
// Replicates made and not taken (a batch cut by a coin or by the end) are
// dropped: the next batch starts after the last one taken.
struct Replicates {
  std::span<const Sibship> sibs;
  Genotypes* g = nullptr;
  std::int32_t nall = 0;
  std::int32_t most = 1;             // the most made at once
  std::int32_t made = 0, taken = 0;  // of the batch under way
  std::vector<double> counts;        // [1..nall] of the replicate taken last
  // One at a time: the typed rows of trait code 2, whether each sibship has
  // every member of its span typed, the deviates.
  std::vector<std::int32_t> rows;
  std::vector<std::uint8_t> dense;
  Deviates_ahead ahead;
  // 64 at a time.  A replicate's deviates are compared with thresholds,
  // but for the exchanges whose partners are listed replicate by replicate:
  // those of a span with untyped members (a partner drawn again until it is
  // typed, so that the deviates they take vary) or wider than the
  // comparisons go.  With such a list the batch's deviates are read one
  // replicate after another (listing), and the exchange-only sibships have
  // their partners listed as well.
  bool bits = false, listing = false;
  rngs::Place place{};                   // the seeds after the replicates taken
  // Replicate l of the batch follows starts[l] (listing), or l replicates'
  // draws after starts[0].
  std::array<rngs::Place, 65> starts{};
  std::int32_t draws = 0;     // the compared deviates of one replicate
  std::int32_t listed = 0;    // the partners listed in one replicate
  std::int32_t affected = 0;  // typed members of trait code 2
  // A sibship's part: its span; its first compared deviate (code 1: two
  // for each typed member, father's allele first; then, unless listed, one
  // for each member's exchange partner); its first typed member's place in
  // the word arrays; its typed and its affected members (offsets in the
  // span at typed_at[typed_from..typed_to), affected_at[aff_from..aff_to));
  // the place of its first partner in a replicate's list (-1: compared);
  // where its parents' alleles are allele 2 (all bits or none).
  struct Part {
    std::int32_t first = 0, size = 0, draw = 0, at = 0;
    std::int32_t typed_from = 0, typed_to = 0, aff_from = 0, aff_to = 0, list = -1;
    bool regenerate = false;
    genedrop_bits::Word fa1 = 0, fa2 = 0, mo1 = 0, mo2 = 0;
  };
  std::vector<Part> parts;
  std::vector<std::int32_t> typed_at, affected_at;
  // The thresholds and drawn bits of each comparison: the first gives every
  // coin and an exchange partner's place 1 or more, comparison k (from 0)
  // the place k + 1 or more of the partners among more than k + 1.
  std::vector<std::vector<float>> above;
  std::vector<genedrop_bits::Batch> passes;
  std::vector<float> deviates;         // one replicate's, listing
  std::vector<std::int32_t> partners;  // replicate l's list at [l * listed ..]
  // Code 1: the typed members' alleles from the father and the mother, bit
  // l set where replicate l gives allele 2, in one of two buffers: the
  // batch's, and the one holding the last replicate taken (pending_lane)
  // while the batch is under way, whose rows the sibships exchanged in
  // words (drawn) get in g only at the end: no replicate reads them.  The
  // others (exchanged: the exchanges only, each replicate going on from the
  // rows of the one before, and the listed) are made in g as each
  // replicate is taken.
  std::array<std::vector<genedrop_bits::Word>, 2> fathers, mothers;
  std::int32_t buffer = 0, pending_buffer = 0, pending_lane = -1;
  std::vector<std::int32_t> drawn, exchanged;
  std::vector<genedrop_bits::Word> words;  // the affected members' allele words
  std::array<std::int32_t, 64> lanes{};    // each replicate's copies of allele 2 among them
};

// Plans the replicates of the sibships sibs of g (codes: the trait codes).
void rcstart(std::span<const Sibship> sibs, const std::vector<std::int32_t>& codes, Genotypes& g,
             std::int32_t nall, Replicates& r);
// Makes count replicates (1 <= count <= r.most) after those taken.
void rcmake(Replicates& r, std::int32_t count);
// The allele counts of the next replicate made, [1..nall].
const std::vector<double>& rcnext(Replicates& r);
// A uniform deviate drawn right after the replicates taken.
float rccoin(Replicates& r);
// g and the seeds as after the replicates taken.
void rcend(Replicates& r);

// The work room of rctdt, kept from marker to marker so that a scan
// allocates only when a marker needs more room than any before it.  The
// trait codes depend on the trait and the settings only: they are kept for
// the scan under way (markerscan::current_scan) and made again on every
// call outside a scan.
struct Rctdt_work {
  std::uint64_t scan = 0;
  const ped_class::Ped_data* dataset = nullptr;
  std::int32_t traitcol = 0, code = 0;
  double threshold = 0.0;
  std::vector<std::int32_t> codes;  // [1..nobs] 1, 2 or missing
  // The marker: its alleles, column, genotype codes and working genotypes.
  alleles_class::Allele_data rec;
  allele_frequencies::Named_column column;
  std::vector<std::uint8_t> gcodes;
  Genotypes g;
  // The walk over the sibships: the usable ones, the rows a reconstruction
  // wrote (fba), the allele copies [1..nall] of the affected and the
  // unaffected.
  std::vector<Sibship> sibs;
  std::vector<std::uint8_t> rebuilt;
  std::vector<std::int32_t> affected, unaffected;
  // Simulated, expected and observed counts, the covariances.
  std::vector<double> sim, e, c, a;
  Replicates reps;
};
// rctdt with the caller's work room (a scan that keeps one of its own).
void rctdt(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
           std::int32_t plevel, Rctdt_work& w);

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
