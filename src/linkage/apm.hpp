// The affected pedigree member test: in each pedigree, how much the affected
// members share alleles identical by state with each other (and, for
// contrast, with the unaffected members), against the same measure when the
// marker is dropped through the pedigree regardless of the trait; the
// pedigrees' standardised statistics are then combined over the dataset.
//
// Statistics of one pedigree, numbered 1..5 (slot 0 unused):
//   1 S_aa, affected pairs; 2 S_au, affected-unaffected pairs;
//   3 S_uu, unaffected pairs; 4 the group contrast G; 5 the affected
//   contrast 2 S_aa/(a(a-1)) - S_au/(a u).
// The identity-by-state form scores each under three weightings by allele
// frequency, columns 1..3: f(p) = 1, 1/sqrt(p), 1/p.  The identity-by-descent
// form scores founder-allele labels: statistics 1..4 from the pairs' shared
// labels, 5 the all-affected sharing score.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_sim.hpp"

namespace apm {

// Member list: entries 1..n (n = its size - 1, the largest pedigree size) of
// pedigree-relative member positions; the a affected members in entries
// 1..a, the u unaffected in the last u entries n-u+1..n.
using Member_list = std::vector<std::int32_t>;

// Identity-by-state result: [statistic 1..5][weighting 1..3].
using Ibs_stats = std::array<std::array<double, 4>, 6>;

// 1.0 when the two integers are equal, else 0.0.
inline double delta(std::int32_t x, std::int32_t y) { return x == y ? 1.0 : 0.0; }

// The identity-by-state statistics of the listed members with genotypes g
// (rows by pedigree position, allele positions of `alleles`, smaller
// first).  A pair i before j scores m1 = [x1=y1]+[x1=y2] and
// m2 = [x2=y1]+[x2=y2], weighted by the frequencies of i's alleles; the
// pair sums are scaled by 0.25.  Every cell is set.
void clcibs(std::int32_t a, std::int32_t u, const Member_list& list,
            const alleles_class::Allele_data& alleles, const genedrop::genotype_set& g,
            Ibs_stats& r);

// Identity-by-descent result: [statistic 1..5].
using Ibd_stats = std::array<double, 6>;

// The identity-by-descent statistics of the listed members with founder-
// allele labels l (rows by pedigree position): a pair scores the share of
// its four label pairs that are equal, half of each (sampler_state::share);
// S_aa, S_au, S_uu are plain sums and G follows the case rule of clcibs.
// Statistic 5 is left 0 (simil gives it).  Every value is set.
void clcibd(std::int32_t a, std::int32_t u, const Member_list& list,
            const genedrop_sim::founder_label_set& l, Ibd_stats& r);

// The all-affected sharing score of the a affected members (entries 1..a
// of the list) from their founder-allele labels (f founders: labels
// 1..2f): the mean over patterns, each choosing one label of every member,
// of the product over labels of (count)! less 1.  Up to 9 members every one
// of the 2^a patterns is taken; from 10 on, 1024 patterns drawn at random
// (one deviate per member and pattern).  counts: work room of at least 2f+1
// entries.
double simil(std::int32_t f, std::int32_t a, const Member_list& list,
             const genedrop_sim::founder_label_set& labels, std::vector<std::int32_t>& counts);

// The weight of a pedigree's statistic j (1..5) with a affected and u
// unaffected members and null variance s: sqrt(a-1) (statistics 1, 5),
// sqrt(a+u-1) (2), sqrt(u-1) (3), sqrt((m-1)(m-2)/2) with m = a+u (4), each
// over sqrt(s), and 0 where the count is too small or j is another number.
double makewt(std::int32_t j, std::int32_t a, std::int32_t u, double s);

// What a pedigree's weighted deviation w (obs - mean) of statistic j, the
// weight (makewt) and the centre taken from its n null replicates x[1..n]
// (moments mean and ss), is worth under the null: the mean and variance
// of the same quantity for each replicate taken against the other n - 1.
// A replicate stands where a null observation would.  With few
// replicates of a skewed null the weight and the centre both follow the
// replicates' chance shortfalls (fewer of its large values: a low centre,
// a small variance, a large weight), so the standardised deviations run
// large; by state the overall statistic takes each pedigree's deviation
// less this mean, over the square root of the summed variances.
// (0, 0) below three replicates.
//   j 4, a 2, u 2 (weight sqrt(3 / s)), x = 1, 2, 3, 4  ->  mean 0,
//   variance (24 + 8/7) / 3.
struct Calibration {
  double mean = 0.0, var = 0.0;
};
Calibration weighted_null(std::int32_t j, std::int32_t a, std::int32_t u, const double* x, std::int32_t n,
                          double mean, double ss);

// What one run of the test is told.
struct Apm_options {
  std::int32_t traitcol = 0;   // the trait's value column
  std::int32_t iter = 200;     // null replicates per pedigree (`set ite`)
  std::int32_t code = 0;       // comparison code (0: none)
  double threshold = basics::missing_real;  // its threshold (missing: none)
  std::int32_t mode = 1;       // 1 identity by state, 2 identity by descent
  std::int32_t burnin = 100;   // sampler steps discarded (`set bur`), mode 2
};

// The title of the `apm` scan for the trait: the dashes and title lines,
// in mode 2 the note that labels are scored, the proband definition when a
// threshold was given, and at plevel 0 and below the column header.
void apmhead(std::string_view trait, std::int32_t code, double threshold, std::int32_t plevel,
             std::int32_t mode = 1);

}  // namespace apm

// Tests one marker by identity by state (o.mode 1) or by descent (2).
// name: the marker's 20-character name; markercol: its storage column;
// alleles: its frequencies (freq); ped: the dataset, whose untyped flags
// end true for the members of the active pedigrees without an observed
// genotype; pval (out): the asymptotic P-value of the group contrast (mode
// 1 under the weighting 1/sqrt(p)), not written when the marker has fewer
// than two alleles; plevel: 2 and more the pedigrees' tables, 1 the overall
// table, 0 and below two summary lines.  Mode 2 scores labels dropped
// conditionally on a completely typed pedigree's genotypes, or sampled with
// its untyped members' genotypes (burnin steps, then iter scored ones, the
// last state written back as filled-in genotypes); a pedigree whose
// untyped member has no starting genotype, or whose genotypes no
// inheritance explains, is left out with a note.
void doapm(const apm::Apm_options& o, std::string_view name, std::int32_t markercol,
           ped_class::Ped_data& ped, const alleles_class::Allele_data& alleles, double& pval,
           std::int32_t plevel);
