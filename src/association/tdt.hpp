// The transmission disequilibrium test: for one marker, which parental allele
// each parent of an affected child transmitted, and four tests of
// transmission disequilibrium from them:
//  - TDT-Best: allele by allele, each allele's transmitted against
//    untransmitted count by the exact sign test, the best allele's P-value
//    multiplied by the number of alleles less one;
//  - TDT-All: the global allelic test, McNemar terms summed over the
//    heterozygous parental allele pairs, with a permutation P-value;
//  - TDT-Ewens: the sum of the allele-wise statistics scaled by (k - 1)/k;
//  - TDT-Gtp: the genotypic transmission test, the transmitted genotypes
//    against the four genotypes each trio's parents could have given, with a
//    P-value by conditional gene dropping through the real pedigrees.
//
// Alleles inside these routines are allele positions 1..nall of the
// marker's Allele_data; the missing value marks undetermined or missing.  Genotypes are
// kept smaller allele first, as the dataset stores them, and the
// transmission rules rely on it.
//
// Count tables (allele-pair table and genotype table): rows 1..n of four
// columns [1..4]: allele a, allele b, and two counts.  Pair table: a < b,
// times a heterozygous a/b parent transmitted a, times it transmitted b.
// Genotype table: x <= y, the probands whose transmitted genotype is x/y
// (O), and how often x/y is among the four genotypes their parents could
// have transmitted (T; the expected O is T/4).  Rows stay sorted by a then
// b.  The callers size them at ngtp rows, which bounds every pair and every
// genotype of nall alleles.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace tdt {

using Tdt_table = std::vector<std::array<std::int32_t, 5>>;

// Transmitted and untransmitted alleles of a trio.  Inputs: the father's,
// mother's and child's genotypes (smaller allele first; a parent whose first
// allele is missing is untyped).  Outputs: maternal transmitted mt, paternal
// transmitted pt, maternal untransmitted mu, paternal untransmitted pu
// (missing unless determined).  mode 1 maternal only, 2 paternal only, 0 both
// with the fully ambiguous trio (parents and child the same heterozygote)
// split at random, any other value both with that trio left undetermined.
void trans(std::int32_t fa1, std::int32_t fa2, std::int32_t mo1, std::int32_t mo2,
           std::int32_t ch1, std::int32_t ch2, std::int32_t& mt, std::int32_t& pt,
           std::int32_t& mu, std::int32_t& pu, std::int32_t mode);
// The maternal rule for a son at an X-linked marker: the mother's allele
// found in the son is transmitted, her other allele untransmitted; pt and pu
// are always missing.
void xtrans(std::int32_t mo1, std::int32_t mo2, std::int32_t ch1, std::int32_t ch2,
            std::int32_t& mt, std::int32_t& pt, std::int32_t& mu, std::int32_t& pu);
// Whether an affected child with these parents is an informative proband:
// both parents typed, the pedigree's first proband or tdtset <= 2, at an
// X-linked marker (xflag) a heterozygous mother, and not both parents
// homozygous.
bool tdtuse(std::int32_t fa1, std::int32_t fa2, std::int32_t mo1, std::int32_t mo2,
            std::int32_t count, std::int32_t tdtset, std::int32_t xflag);
// Adds one (or weight) to count column `column` (3 or 4) of row (a, b),
// inserting the row at its sorted place with zero counts when it is new (n
// grows).  Unless mode is 2 the pair is ordered smaller first.
void insgen(std::int32_t a, std::int32_t b, std::int32_t& n, Tdt_table& table,
            std::int32_t column, std::int32_t mode, std::int32_t weight = 1);
// One parent's transmission t (untransmitted u) into the pair table: nothing
// for an undetermined allele or a homozygous parent.  weight: as many such
// parents at once.
void incpo(std::int32_t t, std::int32_t u, std::int32_t& n, Tdt_table& pairs,
           std::int32_t weight = 1);
// One trio (or weight alike) into the genotype table: nothing unless both
// untransmitted alleles are determined.
void incr(std::int32_t mt, std::int32_t pt, std::int32_t mu, std::int32_t pu, std::int32_t& n,
          Tdt_table& genos, std::int32_t weight = 1);
// (b - c)^2/(b + c); 0 when b + c < 1.
double clcmcn(double b, double c);
// Sum of (t1 - t2)^2/(t1 + t2) over the pair rows with t1 + t2 > cut.
double clctdt(std::int32_t n, const Tdt_table& pairs, std::int32_t cut);
// 2 sum O ln(4 O/T) over the genotype rows with O > cut and T > cut.
double clcchi(std::int32_t n, const Tdt_table& genos, std::int32_t cut);
// Permutation P-value p of the global allelic statistic `observed`: each
// replicate flips m transmissions chosen at random (the table is changed in
// place, not restored) and recomputes clctdt.  reps: the replicate limit in,
// the replicates counted out.  Stops at mincnt exceedances, or at the limit
// (then the observed table counts as one more replicate and exceedance when
// fewer than mincnt were seen); an interrupt stops it as the limit does.
void shuffle(std::int32_t n, Tdt_table& pairs, std::int32_t m, std::int32_t cut, double observed,
             std::int64_t& reps, std::int32_t mincnt, double& p);


// The options of `tdt <tra> [<c_op> <thr>] [pat|mat] [cut <n>]`.
struct Tdt_options {
  int code = 0;                // comparison operator, 0 none
  double threshold = basics::missing_real;  // its threshold
  std::int32_t parent_mode = 3;
  std::int32_t cut = 0;
};

// The settings a transmission scan passes to every marker: the trait's
// value column and the interpreter's `set wei` weighting of allele
// frequencies (freqweight), `set ite` (iter), `set min` (mincnt) and
// `set tdt` (tdtset).
struct Scan_settings {
  std::int32_t traitcol = 0;
  std::int32_t freqweight = 0;
  std::int32_t iter = 0;
  std::int32_t mincnt = 0;
  std::int32_t tdtset = 2;
};

// Whether dotdt at these settings and verbosity reads a SNP whose column is
// still a .bed record (ped_class::Pending_snps) from the record itself:
// without gene dropping or the proband listing, every index case, the
// unweighted frequencies.  At any other form the columns must be written
// first.
bool reads_records(const Scan_settings& scan, std::int32_t plevel);

}  // namespace tdt

// Tests one marker against an affection status.  scan: the trait's value
// column and the settings (tdtset 3: one index case per pedigree); opts:
// parent_mode 1 `mat`, 2 `pat`, 3 both; cut: rows and alleles with this many
// transmissions or fewer are left out; code, threshold: a comparison
// operator (15..22) and its threshold that dichotomise the trait, or 0 and
// the missing value (the trait's own value 2 is then affected); name: the
// marker's 20-character name; markercol, loctyp: its storage column and type
// code; ped: the dataset; stat (in-out): the marker's statistic-store
// slot, which gets the gene-drop P-value of TDT-Gtp (with iter 0 the
// asymptotic P-value of TDT-All); plevel: >= 1 the full report (2 adds the
// probands and the replicates), -1 and 0 four summary lines, <= -2 nothing.
// With both parents in use, a trio whose parents and child are the same
// heterozygote a/b counts one transmission of a and one of b, and the child
// a/b against the parental genotypes a/a, a/b, a/b, b/b, in the data and in
// every replicate.
void dotdt(const tdt::Scan_settings& scan, const tdt::Tdt_options& opts, std::string_view name,
           std::int32_t markercol, std::int32_t loctyp, const ped_class::Ped_data& ped, double& stat,
           std::int32_t plevel);

namespace tdt {

// Reads the option words words[first..narg] (a 1-based word list): a
// comparison operator with its threshold, "cut" and the integer after it,
// "mat", "pat" (first three letters); any other word prints
// Skipping unknown keyword "<word>". and is ignored.  False when a
// threshold is unreadable (its error printed): the command does not run.
[[nodiscard]] bool tdtopts(const std::vector<std::string>& words, int first, int narg, Tdt_options& opts);
// The head of the scan: the title for the trait, the note of `mat` or `pat`,
// the proband definition when a threshold was given, and at plevel -1 and 0
// the column header: "Chi-square" when chisq (an affection trait or a
// comparison given: dotdt runs), else "F test" (qtdt runs).
void tdthead(std::string_view trait, bool chisq, const Tdt_options& opts, std::int32_t plevel);

}  // namespace tdt
