// Hardy-Weinberg tests.  dohwe tests one diploid marker of the loaded
// pedigrees: the observed genotype table of the typed members (or of the
// founders only), the likelihood-ratio chi-square against the counts that the
// sample's allele frequencies predict, the exact test of a diallelic
// autosomal marker and an empirical P-value by gene dropping through the
// real pedigrees.  At an X-linked marker males count as single alleles.
// hwep is the same test on genotype counts typed at the keyboard.
//
// Genotype classes of a marker with nall alleles: ngtp = nall(nall+1)/2
// classes (i, j), i <= j allele positions, class (i, j) at j(j-1)/2 + i.
// The count array (hwe_counts) has 3 ngtp + 1 entries (slot 0 unused):
// 1..ngtp genotype counts, ngtp+1..ngtp+nall allele counts (every copy,
// male X alleles included), 2 ngtp+1..2 ngtp+nall male allele counts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "numerics/markerscan.hpp"

namespace hwe {

// Adds one typed individual with allele positions a1 <= a2: allele a1 + 1;
// a male (flag 1) at an X-linked marker adds to the male count of a1 and
// nothing else; anybody else adds allele a2 and the class (a1, a2).
void tabgen(std::int32_t a1, std::int32_t a2, std::int32_t male, std::int32_t ngtp,
            std::vector<std::int32_t>& counts);
// The likelihood-ratio chi-square G of the count array against
// Hardy-Weinberg proportions (nmales typed males at an X-linked marker, 0
// otherwise): 2 sum O ln(O/E) over the cells with O > 0 and E > 0.00001, the
// male allele cells included; 0 for nall <= 0.
double hwechi(std::int32_t nall, std::int32_t ngtp, const std::vector<std::int32_t>& counts,
              std::int32_t ntyped, std::int32_t nmales);
// The probability of nAB heterozygotes given the allele counts under
// Hardy-Weinberg equilibrium.
double dhwe2(std::int32_t nAA, std::int32_t nAB, std::int32_t nBB);
// The exact two-allele test: p the frequency of the first allele, P the sum
// of the probabilities of all heterozygote counts not more probable than the
// observed one, as a share of the sum over all counts (so exactly 1 for a
// table at the mode, and never above 1), with its relative accuracy kept
// down to the smallest double.
void hwe2(std::int32_t nAA, std::int32_t nAB, std::int32_t nBB, double& p, double& P);
// The room of hwe2 on a thread of its own, where several test at once:
// lf the table of ln k! (made by exact_table on the calling thread before
// the threads start, read only after), run the thread's own work room.
struct Exact_room {
  const std::vector<double>* lf = nullptr;
  std::vector<double> run;
};
// Makes lf hold ln k! for k = 0..2n, the table of the exact test of at
// most n genotypes (the values hwe2 itself takes).
void exact_table(std::int32_t n, std::vector<double>& lf);
// hwe2 in the room: the same p and P, from counts that are none negative
// and of at most the table's n genotypes; it writes nothing but the room.
void hwe2(std::int32_t nAA, std::int32_t nAB, std::int32_t nBB, double& p, double& P, Exact_room& room);
// Bounds lo <= P <= hi on the P that hwe2 gives the table, with room for
// its rounding (a relative 1e-9): from the weights of the heterozygote
// counts between the observed one and the first count on the mode's far
// side less probable than it, a few counts of each tail beyond and the
// tails' rest bounded by geometric series (the probabilities are
// log-concave in the count).  For a table near the mode that is a few
// counts where P itself weighs every count within e^40 of the observed
// one: a filter whose threshold lies outside the bounds is decided
// without P.  lo = 0 and hi = 1 when the walk would be long.
void hwe2_bounds(std::int32_t nAA, std::int32_t nAB, std::int32_t nBB, double& lo, double& hi);

// The allele groups of the last dohwe call: the alleles joined by observed
// heterozygotes (group of each allele position 1..nall, 0 none) and the
// number of groups, as the strand check needs them.
struct Hwe_groups {
  std::int32_t nall = 0;
  std::int32_t ngroups = 0;
  std::vector<std::int32_t> group;  // [1..nall]
};
extern Hwe_groups hwe_groups;

// The P-values of the last dohwe call: asymptotic, exact (-1 when there is
// none) and empirical, and whether a simulation ran.
struct Hwe_pvalues {
  double asy = 1.0;
  double exact = -1.0;
  double emp = 1.0;
  bool simulated = false;
};
extern Hwe_pvalues hwe_pvalues;
// The P-value that dohwe returns, and the `hwe` scan prints and stores, for
// these P-values in mode 1 (test) or 2 (strand check) at verbosity plevel:
// the empirical one when a simulation ran; otherwise the asymptotic one,
// except the exact one, when there is one, in the test's one-line summary
// (verbosity -1 and 0).  Never above 1.  A filter that runs dohwe silently
// takes the P of the scan at the verbosity set from here.
double scan_pvalue(const Hwe_pvalues& v, std::int32_t mode, std::int32_t plevel);

// The tests snp_table works out: every one; the chi-square and the exact
// test, the chi-square's P only for one allele (where there is no exact
// test); or, for a caller that runs the exact test itself when it needs it,
// the chi-square and its P only (for one allele, or at every allele count).
enum class Snp_tests { all, exact_chi_square, chi_square_for_one, chi_square };
// The tests of a SNP taken from its genotype counts (snp_table): the
// count array's alleles and classes, the genotypes counted, the
// likelihood-ratio chi-square, its asymptotic P-value and the exact one.
struct Snp_table {
  std::int32_t nall = 0, ngtp = 0, ntyped = 0;
  double g = 0.0, asy = 1.0, exact = -1.0;
  std::int32_t hom1 = 0, het = 0, hom2 = 0;  // the genotypes counted (two alleles)
};
// The test of the SNP at q of type t on the genotypes of the members in
// runs ([from, to] pairs), as dohwe finds it without a simulation, the
// genotypes counted from the SNP's kept .bed record (pending_snps) or its
// one-byte store columns in memory instead of member by member: rec gets
// the marker's allele frequencies, counts its count array.  runs_active:
// the runs are the members of the active pedigrees (those freq counts), so
// that a record's codes are counted once for both.  tests: what is worked
// out (what is not keeps the record's start values: exact -1, g 0, asy 1).
// False, with nothing decided, for a marker that dohwe alone reads right:
// in neither form, X-linked, without one or two alleles, or with a genotype
// other than the homozygotes and the heterozygote of its alleles (a
// half-typed or filled-in one).  With a room, the exact test runs in it
// (hwe2's threaded form) and, for a SNP held as a record, the call writes
// only rec, counts, out and the room: several may run at once.
[[nodiscard]] bool snp_table(std::int32_t q, std::int32_t t, const ped_class::Ped_data& ped,
                             const std::vector<std::int32_t>& runs, bool runs_active,
                             alleles_class::Allele_data& rec, std::vector<std::int32_t>& counts,
                             Snp_table& out, Snp_tests tests, Exact_room* room = nullptr);

// dohwe's test of one marker in mode 1 at plevel <= 0 without a simulation
// (iter < 1, or founders 1) for a SNP still held as a .bed record: its
// summary line printed (plevel -1 and 0) and P given as dohwe gives them,
// the genotypes counted from the record over the members dohwe counts, the
// store's columns left unwritten.  False, with nothing printed or decided,
// for any other marker or setting (dohwe then tests it on its written
// columns).
[[nodiscard]] bool pending_test(std::string_view name, std::int32_t col, std::int32_t loctyp,
                                std::int32_t iter, std::int32_t founders, ped_class::Ped_data& ped,
                                double& P, std::int32_t plevel);

// pending_test in two halves, the first on several threads at once: a
// scan's plan (made once on the calling thread: whether pending_test tests
// SNPs held as records at these settings, the members counted, the table
// of the exact test), the table of one marker (pending_table, writing only
// its room, its result and its text), then, in the scan's order on the
// calling thread, its P (pending_p) and the line built on the thread,
// which the caller prints.
//   Pending_plan plan;
//   if (pending_plan(iter, founders, ped, plevel, plan)) ... on the threads:
//     Pending_room room;  std::string text;  // the piece's own
//     pending_table(plan, name, col, loctyp, ped, room, r[slot], text);
//   ... then, in order: if (r[slot].tested) { P = pending_p(r[slot], plevel);
//     print the r[slot].length characters of text from r[slot].line; }
struct Pending_plan {
  std::vector<std::int32_t> counted;  // [from, to] runs of the members counted
  bool active = true;                 // the runs are the active pedigrees' members
  std::int32_t plevel = 0;
  markerscan::Columns columns;        // those of the summary lines
  std::vector<double> lf;             // ln k! (exact_table)
};
struct Pending_room {
  alleles_class::Allele_data rec;
  std::vector<std::int32_t> counts;
  Exact_room exact;
};
struct Pending_result {
  bool tested = false;  // false: the marker is for dohwe on its columns
  Snp_table tab;
  std::size_t line = 0, length = 0;  // its summary line in the text given (length 0: none)
};
// False (the plan not made) where pending_test would test no marker at
// these settings or the dataset holds no .bed record.
[[nodiscard]] bool pending_plan(std::int32_t iter, std::int32_t founders, const ped_class::Ped_data& ped,
                                std::int32_t plevel, Pending_plan& plan);
// The table of the SNP `name` at col of type loctyp into out, and its
// summary line (plevel -1 and 0) added to text.
void pending_table(const Pending_plan& plan, std::string_view name, std::int32_t col, std::int32_t loctyp,
                   const ped_class::Ped_data& ped, Pending_room& room, Pending_result& out, std::string& text);
// The P of a marker tested, as pending_test gives it.
[[nodiscard]] double pending_p(const Pending_result& r, std::int32_t plevel);
// Its P, and its summary line printed (plevel -1 and 0) for name.
void pending_report(std::string_view name, const Pending_result& r, double& P, std::int32_t plevel);

// The typed-in test: prompts for the N(N+1)/2 genotype counts of N alleles,
// reads them from the input unit (free format, over as many lines as
// needed; the keyboard, unit 5, by default), prints the count triangle with
// the allele frequencies, the likelihood-ratio test and, for N = 2, the
// exact test.
void hwep(std::int32_t n, int unit = 5);

// The head of the `hwe` marker scan: a blank line, the title between lines
// of 50 dashes, the founders-only note when founders is 1, and at plevel -1
// and 0 the column header of the summary lines.
void hwehead(std::int32_t founders, std::int32_t plevel);

}  // namespace hwe

// Tests one marker.  name: the marker's 20-character name; col, loctyp: its
// storage column and type code; iter, mincnt, ordstat: the Monte Carlo
// settings (`set ite`, `set min`, `set ord`); founders: 1 to count the
// founders only (no simulation then); ped: the dataset, whose untyped flags
// are set for the members of the active pedigrees (0 counted, 1 not);
// P (out): the empirical P-value when a simulation ran, otherwise the
// asymptotic one, or the exact one when the one-line summary is printed;
// mode 1 the test, 2 the strand check (no summary line); plevel: >= 1 the
// full table, -1 and 0 one summary line, <= -2 nothing.
void dohwe(std::string_view name, std::int32_t col, std::int32_t loctyp, std::int32_t iter,
           std::int32_t mincnt, std::int32_t founders, std::int32_t ordstat,
           ped_class::Ped_data& ped, double& P, std::int32_t mode, std::int32_t plevel);
