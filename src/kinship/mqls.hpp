// Kinship-corrected allelic association with a binary trait: the MQLS test
// (case weights borrowing the phenotypes of ungenotyped relatives), the
// WQLS test (case weights from the inverse relationship matrix of the
// genotyped) and a corrected chi-square (case against all-typed allele
// frequency, its variance inflated for relationship), side by side for
// every allele of a marker.
//
// Typed set: members of active pedigrees observed at the marker (filled-in
// genotypes do not count) that are not a later member of an MZ twin set
// (imztwin missing).  The rest of a pedigree is its untyped part, which
// enters MQLS only through its phenotype scores.  Phenotype class: isaff of
// the trait value truncated to an integer, 2 affected, 1 unaffected, other
// unknown; score Y 1, -K/(1-K) (0 with the prevalence K unset) and 0.
//
// Relationship matrices are packed lower triangles (symmetric_matrix.hpp),
// on the relationship scale.  Per pedigree (domqls) each pedigree is a
// block with its own matrix from kinship::kinship; with the dataset-wide
// matrix (big_mqls) every member of the active pedigrees forms one block.
//
// For an unrelated sample with the prevalence unset the three tests agree:
// every variance factor is 1/N_A - 1/N and the Chi-square correction is 1.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace mqls {

// Whether the tests of a SNP still held as a .bed record (pending_snps)
// read the record itself at these settings: unweighted frequencies, no
// per-pedigree tests (verbosity 2) and no listing of BLUE frequencies
// (replicates at verbosity 1).  At other settings the SNP columns are to
// be written before the scan.
bool reads_records(std::int32_t freqmode, std::int32_t iter, std::int32_t plevel);

// The command's settings passed to each marker's test.
struct Mqls_options {
  std::int32_t mode = 1;          // 1: the MQLS P is the marker's; 2: the WQLS P
  std::int32_t trait = 0;         // the trait's storage column
  int code = 0;                   // comparison code (0 none: the trait carries 1 and 2)
  double threshold = basics::missing_real;
  double prevalence = basics::missing_real;  // K, missing: unaffected relatives score 0
  std::int32_t variance = 2;      // null variance: 1 Hardy-Weinberg, otherwise robust
  std::int32_t iter = 200;        // per-pedigree gene drops (verbosity 2 and above)
};

// One allele's results.
struct Allele_result {
  double p = 0.0;                           // BLUE frequency 1'ΨX / 1'Ψ1
  double pm = 0.0, sdm = 0.0, zm = 0.0;     // MQLS case frequency, SD, Z
  double pw = 0.0, sdw = 0.0, zw = 0.0;     // WQLS
  double pc = 0.0, pn = 0.0, sdc = 0.0, zc = 0.0;  // corrected: cases, all typed
};

// One pedigree's test of one allele (verbosity 2 and above).
struct Pedigree_result {
  std::int32_t pedigree = 0, allele = 0;
  double asy = 1.0, emp = 1.0;
};

// A marker's results.  informative 0 when the marker gave no test (one
// allele, nobody typed, no typed case or every typed member a case).
struct Result {
  bool informative = false;
  std::int64_t n = 0, na = 0, ncase = 0;  // typed, typed affected, affected kept
  double fc = 0.0, fm = 0.0, fw = 0.0;    // variance factors
  std::vector<Allele_result> alleles;     // [1..nall]
  double qm = 0.0, pm = 1.0, qw = 0.0, pw = 1.0;
  double x2c = 0.0, pc = 1.0;             // summed corrected chi-square (dataset-wide)
  std::vector<Pedigree_result> pedigrees;
};

// The summary line of the kinship-corrected tests at verbosity -1 and 0:
// marker name (20), typed (6), alleles (6), statistic F10.1, the P text, the
// label and the flag, separated by outstream::tabsep.  informative false
// prints p_text in place of the P and a blank in place of the flag.
void summary_line(std::string_view name, std::int64_t typed, std::int32_t nall, double statistic,
                  double p, std::string_view label, bool informative, std::string_view p_text);
// The same line into out (replacing what it held), for a line made ahead.
void format_summary(std::string_view name, std::int64_t typed, std::int32_t nall, double statistic, double p,
                    std::string_view label, bool informative, std::string_view p_text, std::string& out);
// The head of those lines.
void summary_head();
// A marker name in its 20 characters (cut or padded), as the headings show it.
std::string name_field(std::string_view name);

// Reduces the packed n x n matrix a in place to the packed m x m matrix of
// the rows and columns whose keep flag (keep[1..n]) is nonzero, in order.
//   3 x 3 {_, 1, 2, 3, 4, 5, 6}, keep {_, 1, 0, 1} -> {_, 1, 4, 6}
void thincov(std::int32_t n, std::int32_t m, const std::vector<std::int32_t>& keep,
             std::vector<double>& a);
// For each kept j in increasing order, out[next] = the sum over the dropped
// l of Φ(j, l) y(p(l)), where p numbers the dropped indices from n
// downwards in order of appearance (the untyped part stored at the end of y,
// the first of them last): Φ_tu Y_u for the typed members.
void predmat(std::int32_t n, const std::vector<std::int32_t>& keep, const std::vector<double>& phi,
             const std::vector<double>& y, std::vector<double>& out);

// A pedigree's relationship matrix reduced to its members whose flag
// (use[1..size], pedigree-relative) is nonzero, in storage order, and its
// inverse: phi receives the whole matrix (kept for predmat), phitt the
// reduced one, psi the inverse (an ordinary inverse, a generalised one when
// that fails).  These are inverted afresh every time: they are no
// sub-matrices of the dataset-wide store, whose memo they must not touch.
void pedigree_block(std::int32_t k, const ped_class::Ped_data& work, const std::vector<std::int32_t>& use,
                    std::int32_t m, std::vector<double>& phi, std::vector<double>& phitt,
                    std::vector<double>& psi, std::int32_t plevel);

// The block engine of both forms: a block is one pedigree (per pedigree)
// or every member of the active pedigrees (dataset-wide).  What depends on
// the block's typed set alone (Ψ, the case weights W, the block's sums) is
// kept in a Block and rebuilt only when the typed set changes; each marker
// then adds its alleles' sums.
namespace blocks {

struct Block {
  std::int32_t nt = 0, na = 0;          // typed, typed affected
  std::vector<std::int32_t> members;    // [1..nt] dataset indices of the typed
  // A pedigree's block: bit j-1 set for each typed member j of a pedigree
  // of at most 64 (0 otherwise): the typed set at a glance.
  std::uint64_t typed_bits = 0;
  std::vector<double> psi;              // Φ_tt⁻¹, packed
  std::vector<double> a, ones, w;       // [1..nt] case indicator, 1, W
  std::vector<double> psi1, psia;       // Ψ1, ΨA
  double saphia = 0.0, s1phia = 0.0, s1phi1 = 0.0;  // A'ΦA, 1'ΦA, 1'Φ1 (Φ_tt)
  double s11 = 0.0, s1a = 0.0, saa = 0.0;           // 1'Ψ1, 1'ΨA, A'ΨA
  double swphiw = 0.0, sw = 0.0;                    // W'Φ_tt W, 1'W
  // A large block's Φ_tt Ψ1 is the ones, to 1e-6 (spans_ones), found while
  // it was built.
  bool spans = false;
  std::vector<double> y;                // [1..nt] scores of the typed
};

// One allele's sums over a block: 1'ΨX, X'ΨX, A'ΨX, W'X.
struct Allele_sums {
  double s1x = 0.0, sxx = 0.0, sax = 0.0, swx = 0.0;
};

// The marker's totals over its blocks.
struct Totals {
  double saphia = 0.0, s1phia = 0.0, s1phi1 = 0.0, s11 = 0.0, s1a = 0.0, saa = 0.0;
  double swphiw = 0.0, sw = 0.0;
  std::vector<Allele_sums> alleles;      // [1..nall]
  std::vector<double> tcount, ccount;    // [1..nall] copies among typed, typed affected
};

using Block_inverse = std::function<void(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv)>;

// The unaffected score -K/(1-K), 0 with K missing.
double unaffected_score(double prevalence);
// The phenotype class of individual i (2 affected, 1 unaffected, other).
std::int32_t phenotype(const ped_class::Ped_data& work, std::int32_t i, const Mqls_options& o);
// The order from which build works a block's sums on several threads.
inline constexpr std::int32_t large_block = 256;
// Builds block b from the packed n x n matrix phi of the block's kept
// members, their typed flags keep[1..n], the scores y (typed first, the
// untyped part from the end backwards) and the case indicator a[1..nt] of
// the typed; phitt is work room (it receives Φ_tt).
void build(std::int32_t n, const std::vector<std::int32_t>& keep, const std::vector<double>& phi,
           std::vector<double>& phitt, const std::vector<double>& y, std::int32_t nt,
           const std::vector<double>& a, Block& b, const Block_inverse& inverse);
// x'Ax of the packed n x n matrix a.
double quadratic(std::int32_t n, const std::vector<double>& x, const std::vector<double>& a);
// One allele's sums over block b from its dosages x[1..nt] (X'ΨX only when
// need_xx, for the robust variance and the listings).
void allele_sums(const Block& b, const std::vector<double>& x, bool need_xx, Allele_sums& s);
// Zero totals for a marker of nall alleles.
Totals totals(std::int32_t nall);
// Adds the block's sums to the totals.
void add(const Block& b, Totals& t);
// The verbosity-3 listing of the typed members' scores and weights.
void listing(const ped_class::Ped_data& work, const std::vector<std::int32_t>& typed, const Block& b,
             const std::vector<double>& y);
// The marker's tests from its totals (r.n, r.na set), printing nothing.
void outcome(const Totals& t, const alleles_class::Allele_data& alleles, const Mqls_options& o, Result& r);
// The marker's tests from its totals (r.n, r.na, r.ncase set), printed per
// the verbosity; dataset_wide adds the case total and the summed corrected
// chi-square.
void finish(const Totals& t, const alleles_class::Allele_data& alleles, const Mqls_options& o,
            std::string_view name, bool dataset_wide, Result& r, std::int32_t plevel);
// "MQLS results for: " and the name, at verbosity 1 and above.
void heading(std::string_view name, std::int32_t plevel);
// The output of a marker without a typed case, or with only typed cases.
void second_case(std::string_view name, const Result& r, std::int32_t nall, const Mqls_options& o,
                 std::int32_t plevel);

}  // namespace blocks

// Inverse of a packed matrix that is not a sub-matrix of the dataset-wide
// store (a pedigree's own): the ordinary one, the Moore-Penrose one when
// that fails, never remembered.
void invert(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv);

// Whether the packed n x n matrix phi maps psi1 (its inverse times the
// vector of ones) back to the ones, to 1e-6: always so for a true inverse;
// for a pseudo-inverse only when the ones lie in the span of phi.
bool spans_ones(std::int32_t n, const std::vector<double>& phi, const std::vector<double>& psi1);
// Whether n individuals are more than the rank of the dataset-wide matrix
// can reach (popgen_kinship::kinmat_rank_limit): their sub-matrix is then
// singular, whatever its values.
bool beyond_rank(std::int32_t n);
// Reports that the matrix of the set last extracted from the dataset-wide
// store (n individuals) is singular, with the ridge as the remedy:
//   ERROR: Singular kinship matrix of 60 typed individuals: no test.  A genomic
//          matrix is singular over all the individuals it is made from, and of rank
//          below its number of markers; "set kin rid <r>" adds a ridge r to its diagonal.
// once per scan and set.
void singular_kinship(std::int32_t n);
// Notes, once a scan, that the WQLS of n individuals is flattened when the
// dataset-wide matrix is a genomic one of rank below n - 1 (of fewer
// markers than individuals; the ones are never in its span) made
// invertible by a ridge (popgen_kinship::kinmat_ridged_rank): the inverse,
// the weights,
// is then huge along the directions in which the markers the matrix was
// made from do not vary, so the trait's weighted variance grows with the
// ridge's share and the scores do not.
void ridged_rank_note(std::int64_t n);

// The sub-matrix of the dataset-wide matrix over the individuals flagged in
// keep[1..nobs] (n of them) into sub, and its inverse, which the memo of
// inverses may serve (keyed by exactly this set).  False when not even a
// pseudo-inverse could be had (its error printed), when an interrupt
// stopped the inversion, or when the matrix is singular in a way no
// pseudo-inverse mends (beyond_rank or spans_ones; singular_kinship
// reports it).
// Requires a matrix of the dataset's order (kinship_io::has_kinmat).
bool dataset_inverse(const std::vector<std::int32_t>& keep, std::int32_t n, std::vector<double>& sub,
                     std::vector<double>& inverse, std::int32_t plevel);

// The three tests with one block over every member of the active
// pedigrees, its matrix from the dataset-wide store (which must be there,
// of the dataset's order).  Typed set and output as domqls, with the total
// number of cases and the corrected chi-square summed over the alleles
// (weighed by 1 - p, Pearson's form); no per-pedigree tests.  work.untyped
// is left holding the typed flags (1) of the marker.
void big_mqls(const Mqls_options& o, std::int32_t q, std::string_view name, ped_class::Ped_data& work,
              const alleles_class::Allele_data& alleles, double& p, std::int32_t plevel,
              Result* result = nullptr);

// A marker's sums worked out ahead of its test, off the calling thread
// (markerscan's each_marker with an ahead part): ready false when the
// marker prints something of its own (nobody typed, one allele, the
// per-pedigree tests of verbosity 2 and above, a pedigree too large), and
// the test then works it out itself.
struct Ahead_marker {
  bool ready = false;
  alleles_class::Allele_data alleles;  // the marker's frequencies (freq)
  blocks::Totals totals;
  Result counts;                       // n and na; when tested, every result
  // tested: the tests themselves were worked out (at most the summary
  // line to print), line that line (empty when none is printed).
  bool tested = false;
  std::string line;
};

// The work room of one piece of markers worked out ahead, kept for the scan.
struct Ahead_work;
struct Ahead_room {
  Ahead_room();
  ~Ahead_room();
  Ahead_room(Ahead_room&&) noexcept;
  Ahead_room& operator=(Ahead_room&&) noexcept;
  // Hands back all the room holds (it is not to be used again): a scan's
  // rooms released on several threads at once.
  void release();
  std::unique_ptr<Ahead_work> work;
};

// Works out marker q (named name, locus type loctyp, frequencies in
// weighting freqmode) for domqls ahead, on any thread: reads the dataset,
// writes only room and out.  The genotypes must be in memory (no store on
// file).
void domqls_ahead(const Mqls_options& o, std::int32_t q, std::string_view name, std::int32_t loctyp,
                  std::int32_t freqmode, const ped_class::Ped_data& work, std::int32_t plevel, Ahead_room& room,
                  Ahead_marker& out);

}  // namespace mqls

// The marker's tests from what domqls_ahead worked out (ahead.ready), printed
// as domqls prints them.
void domqls(const mqls::Mqls_options& o, std::string_view name, const mqls::Ahead_marker& ahead, double& p,
            std::int32_t plevel);

// The marker's three tests with each pedigree's own relationship matrix
// (q the marker's first allele column or SNP store position, name its
// name).  Prints per the verbosity; p becomes the marker's P-value, or
// basics::missing_real when it gave none.  result (when given) receives
// every number computed.
void domqls(const mqls::Mqls_options& o, std::int32_t q, std::string_view name,
            ped_class::Ped_data& work, const alleles_class::Allele_data& alleles, double& p,
            std::int32_t plevel, mqls::Result* result = nullptr);
