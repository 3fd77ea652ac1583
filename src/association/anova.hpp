// The association of a quantitative trait with one diploid marker: least
// squares on allele doses or genotype indicators, a likelihood-ratio test
// against the overall mean, and an empirical P-value by gene dropping with
// the trait values fixed; then the same allelic regression on the children
// whose parents are both typed, conditioned on the parental genotypes.
//
// The model has no intercept column: allele doses sum to 2 and genotype
// indicators to 1 for every member, so the overall mean lies in the model.
// Allelic model (mode 1, and every mode other than 2): one column per allele
// of the marker's frequency record; genotypic model (mode 2): one column per
// unordered genotype, allele positions j <= k in column k(k - 1)/2 + j.  A
// column no member carries is aliased: its coefficient, standard error,
// sequential sum of squares and degree of freedom are 0.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "association/assoc.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

// The analysis of variance of one marker (Settings: traitcol, mode 1 or 2,
// founders_only, iter, mincnt, ordstat, freqweight, fixfreq); stored (out):
// the marker's statistic-store value.
//
// Counted members: typed at the marker, with a trait value, in the active
// pedigrees (with founders_only the first nfound members of each).  At
// plevel >= 1 the table of coefficients and the fit, -1 and 0 one summary
// line tagged "ANOVA-HWE" (mode 2 "ANOVA-Gtp").  Gene dropping (simped, or
// xsimped at an X-linked marker; with s.ibd newstart at that marker, then
// cisimped along its inheritance pattern) runs when iter >= 1, at least two members
// are counted and the model has at least two columns; a pseudosample
// counts when its MSE is below the observed one (a tie by a coin), and the
// tail beyond every pseudosample is extrapolated on n ln(V/MSE), V =
// TSS/(n - 1).  Stored: the empirical P-value (1 when no replicate
// ran), the asymptotic one when iter is 0.
void doanova(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
             double& stored, std::int32_t plevel);
// The allelic regression conditioned on parental genotypes; stores nothing.
//
// Counted members: the non-founders with a trait value who, with their
// father and mother, are typed at the marker.  Gene dropping (csimped)
// redraws only the non-founders whose parents are both typed; its P-value
// is the plain share of pseudosamples whose MSE is below the observed one
// (within 1e-7 a tie, decided by a coin).  Summary tag "ANOVA-CPG"; with no
// member counted, the line "<name> 0 0 0.0 1.0000 1.0000 0 ANOVA-CPG ."
// with single blanks.
void cpganova(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
              std::int32_t plevel);

namespace anova {

// The likelihood-ratio statistic of a fit of n members against their mean:
// n (ln tss - ln rss); 0 when tss is 0 (nothing to explain); n ln tss for a
// perfect fit (rss 0 while tss > 0).
double lrstat(std::int32_t n, double tss, double rss);
// The degrees of freedom of the test of q model degrees of freedom against
// the mean: q - 1 when q >= 2, else 1.
std::int32_t testdf(std::int32_t q);

// The work room of the fits of one marker, kept between markers so that a
// scan allocates only when a marker needs more room than any before it.
struct Fit_room {
  alleles_class::Allele_data rec;
  allele_frequencies::Named_column column;
  std::vector<std::uint8_t> codes;     // one genotype code per member (named_codes)
  std::vector<double> cov, w, work, beta, vcov;
  std::vector<std::int32_t> count;     // per model column: allele copies or members
  // Per genotype class (allele positions lo <= hi at hi(hi - 1)/2 + lo):
  // members, their trait mean and sum of squared deviations from it.
  std::vector<std::int32_t> lo, hi, members_of;
  std::vector<double> mean_of, ss_of;
  std::vector<double> inverse;         // 1/c for c = 1..N
  // The counted members in order: trait values and genotype classes.
  std::vector<double> ys;
  std::vector<std::uint8_t> gs;
};

// The markers worked out together, and a room for each.
inline constexpr std::size_t ahead_lanes = 4;
struct Ahead_room {
  std::array<Fit_room, ahead_lanes> lanes;
};

// A marker's tests worked out ahead: done or not (then it is tested in
// order, by doanova and cpganova), the value doanova stores, and the
// summary lines at [line, line + length) of the text they were put in.
struct Ahead_result {
  bool done = false;
  double stored = 1.0;
  std::size_t line = 0, length = 0;
};

// Whether the markers of a scan may be worked out ahead: no gene dropping
// (iter 0) and nothing printed beyond the summary lines (plevel <= 0).
bool may_work_ahead(const assoc::Settings& s, std::int32_t plevel);
// The members the tests of every marker look at, whatever their
// genotypes, built once for a scan (ahead_plan, from the trait, founders
// only or not, and the active pedigrees): doanova's members with a trait
// value, in order, and cpganova's children with a trait value and both
// parents (child, father, mother), in order.
struct Ahead_plan {
  std::vector<std::int32_t> members;
  std::vector<double> values;
  std::vector<std::array<std::int32_t, 3>> children;
  std::vector<double> child_values;
};
void ahead_plan(const assoc::Settings& s, const ped_class::Ped_data& ped, Ahead_plan& plan);

// doanova, then (unless founders only) cpganova, of each of the markers
// (at most ahead_lanes, side by side) as they run under may_work_ahead, on
// the plan of the settings and the dataset:
// their summary lines (at plevel -1 and 0) appended to text marker after
// marker, the value doanova stores in results[k].stored.  A SNP still held
// as a .bed record is worked out from the record where assoc::reads_record
// says it can be.  Not done, nothing appended, for a marker of fixed
// frequencies, of more than two alleles or with a genotype its record does
// not name, whose column is in neither the one-byte nor the packed store,
// or held as a record that is not read so (its columns are to be written
// first).  Reads only its arguments
// and the dataset, and writes only room, results and text: markers are
// worked out so on several threads at once, one room each.
void work_ahead(const assoc::Settings& s, const Ahead_plan& plan, std::span<const assoc::Scan_marker> markers,
                const ped_class::Ped_data& ped, std::int32_t plevel, Ahead_room& room,
                std::span<Ahead_result> results, std::string& text);

}  // namespace anova
