// The case-control association test of one diploid marker against an
// affection, dichotomised or categorical trait (or, for F-statistics, a
// population variable): allele or genotype counts by trait category, a
// contingency chi-square with its asymptotic P-value and an empirical
// P-value by gene dropping through the real pedigrees.
//
// The records here are shared by every association test of the `ass`
// family (the analysis of variance, the reconstruction-combined TDT, the
// homozygosity test): the settings one command gives every marker, and the
// marker itself.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "association/penetrance.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_bits.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/montecarlo.hpp"

namespace assoc {

// The analysis modes of `ass` and `fst`.
enum Mode : std::int32_t {
  allelic = 1,     // allele counts (default)
  genotypic = 2,   // genotype counts (`gen`)
  fstats = 11,     // F-statistics between populations (`fst`)
  frequencies = 12,  // allele frequencies in cases and controls (`fre`)
  minor = 13,      // the minor allele's frequencies (`maf`)
  risk = 14,       // the risk allele's frequencies (`ris`)
};

// What one association command gives every marker it tests.
struct Settings {
  // The trait (or population variable): value column, name, type code and
  // notes (category labels).
  std::int32_t traitcol = 0;
  std::string_view traitname;
  std::int32_t traittype = 0;
  std::string_view traitnotes;
  std::int32_t mode = allelic;
  // Comparison operator code (15..22) and threshold that dichotomise the
  // trait; 0 none, -1 every distinct value a category (`cat`).
  std::int32_t code = 0;
  double threshold = basics::missing_real;
  bool founders_only = false;    // count the first nfound members of each pedigree only
  std::int32_t statistic = 2;    // contingency statistic: 1 Pearson, 2 Gibbs (`set chi`)
  std::int32_t iter = 0;         // `set ite`
  std::int32_t mincnt = 0;       // `set min`
  std::int32_t ordstat = 10;     // `set ord`
  std::int32_t freqweight = 0;   // `set wei`, the weighting freq takes
  double prevalence = basics::missing_real;  // `set pre`, missing when unset
  std::int32_t fselect = 0;      // F selector of `fst` (1 Fst, 2 Fis, 3 Fit), 0 for `ass`
  std::int32_t fbatimp = 1;      // `set fba`: write reconstructed parents (RC-TDT)
  // The frequencies fixed by `set fre`, used for a marker whose `fixed` is
  // set.
  const alleles_class::Allele_data* fixfreq = nullptr;
  // The marker whose inheritance pattern the gene dropping follows (`ibd
  // <mar>`); none for the ordinary drops.
  genedrop_sim::Ibd_marker ibd{};
};

// One marker of the scan: its 20-character name, genotype storage column and
// type code, and whether its frequencies are the ones fixed by `set fre`.
struct Scan_marker {
  std::string_view name;
  std::int32_t col = 0;
  std::int32_t type = 0;
  bool fixed = false;
};

// Wright's F-statistics of one marker (see hetstats).
struct Fstats {
  double ho = 0.0, hs = 0.0, ht = 0.0;    // observed, within- and between-population diversity
  double fis = 0.0, fit = 0.0, fst = 0.0;
  bool added = false;  // the marker entered the sums of popgen_vcdata
};

// The heterozygosities of one marker from its allele-by-population table,
// and the F-statistics made from them.  table: the count table in the
// layout of the contingency statistics (ctables): rows 1..nrows the
// alleles, cell (a, j) at (a - 1)(nlev + 1) + j for population j = 1..nlev,
// the row total after them; nca[1..nlev] the allele copies of each
// population; hom[1..nlev] its homozygous individuals.  A population
// without allele copies (nobody typed) takes no part; of the others,
// population j of n_j = nca[j]/2 individuals (1 when nca[j] < 4) has
//   Ho_j = 1 - hom[j]/n_j,
//   Hs_j = (1 - sum_a c(a,j)^2/(4 n_j^2) - Ho_j/(2 n_j)) n_j/(n_j - 1)  (factor 1 for n_j = 1);
// Ho and Hs are their means over the populations, Ht the mean over pairs
// j < l of 1 - sum_a c(a,j) c(a,l)/(4 n_j n_l); Fis = (Hs - Ho)/Hs,
// Fit = (Ht - Ho)/Ht, Fst = (Ht - Hs)/Ht, each 0 when its divisor is 0.
// With nrows >= 2 and two populations or more Ho, Hs and Ht are added to
// popgen_vcdata::gen_h0, gen_hs, gen_ht and gen_nloci grows by 1 (added
// true); otherwise f is all zeros and the sums are untouched.  The caller
// asks it only of allele tables of markers that are not X-linked.
void hetstats(std::int32_t nrows, std::int32_t nlev, const std::vector<std::int32_t>& table,
              const std::vector<std::int32_t>& nca, const std::vector<std::int32_t>& hom, Fstats& f);
// The same without touching the sums: f as hetstats gives it (added true
// when hetstats would add it).
void heterozygosities(std::int32_t nrows, std::int32_t nlev, const std::vector<std::int32_t>& table,
                      const std::vector<std::int32_t>& nca, const std::vector<std::int32_t>& hom,
                      Fstats& f);
// Adds f to the sums of popgen_vcdata as hetstats does, when f.added.
void add_heterozygosities(const Fstats& f);

// A member the test may count at every marker of a scan: trait value not
// missing, in an active pedigree (a founder, when founders only).
struct Candidate {
  std::int32_t i = 0;      // dataset index
  std::int32_t ped = 0;    // its pedigree
  std::int32_t row = 0;    // its place in the pedigree (the gene drop's row)
  std::int32_t level = 0;  // categorical analysis: rank of its value among all candidates' values
  std::int32_t cat = 0;    // binary analysis: its category (1 control, 2 case)
  bool male = false;
  // Its counts in the kind table of a marker of two alleles: 8 x (level or
  // category) + 4 for a male, to which the genotype code is added.
  std::int32_t slot = 0;
  // Where its code is in a pending .bed record: the byte << 4 | the shift
  // of the code in it, or 8 when no sample names the member.
  std::uint32_t place = 8;
};

// A member counted at the marker: typed, with its category and allele
// positions.
struct Counted {
  std::int32_t ped = 0, row = 0, cat = 0, k1 = 0, k2 = 0;
  bool male = false;
};

// The work room of doassoc, kept from marker to marker so that a scan
// allocates only when a marker needs more room than any before it.  The
// candidates depend on the trait and the settings only: they are kept for
// the scan under way (markerscan::current_scan) and made again on every
// call outside a scan.
struct Assoc_work {
  alleles_class::Allele_data rec;                 // the marker's frequencies
  allele_frequencies::Named_column column;
  // The candidates and what they were chosen by.
  std::uint64_t scan = 0;
  const ped_class::Ped_data* dataset = nullptr;
  std::int32_t traitcol = 0, traittype = 0, code = 0;
  double threshold = 0.0;
  bool founders_only = false;
  std::vector<Candidate> candidates;
  std::vector<double> values;          // categorical: the candidates' distinct values, ascending
  std::vector<std::int32_t> peds;      // the active pedigrees
  // The marker's counts: the count table in the layout of the contingency
  // statistics (ctables: cell (r, c) at (r - 1)(nlev + 1) + c, the row
  // total in column nlev + 1), the rows' codes (allele codes, genotype row
  // numbers) beside it; column totals, hemizygous males and homozygotes
  // by category; the present levels of a categorical trait.
  std::vector<Counted> counted;
  std::vector<std::int32_t> table, rowcode, nca, males, hom, levelmap;
  // A marker of at most two alleles in a SNP store: its genotype codes
  // (allele_frequencies::named_codes) and the candidates counted by kind.
  std::vector<std::uint8_t> codes;
  std::vector<std::int32_t> kinds;
  // The candidates' places in a pending .bed record by group (slot / 4):
  // group g's bits in words g * mask_words .. (two bits a sample, the low
  // one set), how many of the group no sample names and how many a sample
  // names; no groups when the records are not read by mask.
  std::vector<std::uint64_t> masks;
  std::vector<std::int32_t> unsampled, sampled;
  // The candidates' dataset indices by group (slot / 4), group g's at
  // by_group[group_start[g] .. group_start[g + 1]).
  std::vector<std::int32_t> by_group;
  std::vector<std::size_t> group_start;
  std::size_t mask_words = 0, mask_groups = 0;
  std::vector<double> levels;          // [1..nlev] the categories' values
  genedrop::genotype_set g;            // one pedigree's dropped genotypes
  genedrop_sim::Cisimped_room ibdroom;  // the drops conditioned on IBD at a marker
  // The drop of an autosomal marker of two alleles 64 pseudosamples at
  // once: the drops through each active pedigree (plans[k], made for the
  // scan and dataset under way), the draw thresholds, the batch's bits and
  // the genotypes in it; the counted members' genotype words gathered by
  // category (category c's at words[start[c] ..] and, the second word of
  // each, at words[members + start[c] ..]), each counted member's place
  // there (filled, worked out with next_at) and the batch's counts (two a
  // category for each pseudosample).
  std::vector<genedrop_bits::Plan> plans;
  std::uint64_t plans_scan = 0;
  const ped_class::Ped_data* plans_dataset = nullptr;
  // The plans' draws one pedigree after another (complete: every plan
  // complete), their thresholds, and the runs [from, to) of founders' draws
  // among them, whose thresholds follow the marker's frequencies.
  std::int32_t draws = 0;
  bool complete = true;
  std::vector<float> above;
  std::vector<std::pair<std::int32_t, std::int32_t>> founder_runs;
  genedrop_bits::Batch batch;
  std::vector<genedrop_bits::Pair> bits;
  std::vector<genedrop_bits::Word> words;
  std::vector<std::size_t> start, filled, next_at;
  std::vector<std::array<std::int32_t, 64>> batch_counts;
  montecarlo::Mc_state mc;
  penetrance::Model model;
  std::string text;                    // the line being built
};

// Whether doassoc reads marker m from its pending .bed record
// (pending_snps::record_at) rather than from its store columns: unweighted
// frequencies that are not the fixed ones.  A marker held as a record that
// it does not read this way needs its columns written first.
bool reads_record(const Settings& s, const Scan_marker& m, const ped_class::Ped_data& ped);

// A marker's test worked out ahead (on a helper thread) and reported later
// in marker order, for a scan that prints at most the summary lines and
// does not simulate: what doassoc stores, the heterozygosities it adds to
// the sums of popgen_vcdata, and its summary line in the piece's text.
struct Marker_result {
  double stored = 1.0;
  Fstats f;
  std::size_t line = 0, length = 0;
};
// Whether doassoc of marker m at plevel may be worked out ahead: no gene
// dropping (iter 0), nothing printed but the summary line (plevel <= 0),
// and unweighted frequencies that are not the fixed ones (so that no allele
// lookup reports).
bool works_ahead(const Settings& s, const Scan_marker& m, std::int32_t plevel);
// doassoc of such a marker with its own work room, writing nothing but r
// and text (its summary line, with its end, added to text): it may run on
// a helper thread while the dataset stays as it is.
void work_out(const Settings& s, const Scan_marker& m, const ped_class::Ped_data& ped, std::int32_t plevel,
              Assoc_work& w, Marker_result& r, std::string& text);
// The rest of doassoc after work_out, on the calling thread in marker
// order: the heterozygosities added, the summary line (in text) printed,
// the value stored.
void report(const Marker_result& r, std::string_view text, double& stored);

}  // namespace assoc

// Tests one marker (see the top of this header); stored (out) is the value
// the marker's statistic-store slot gets.
void doassoc(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
             double& stored, std::int32_t plevel);
// The same with the caller's work room (a scan that keeps one of its own).
//
// Counting: the members of the active pedigrees (the founders only, when
// asked), typed at the marker and with a trait value, by category: in
// binary analysis category 1 (unaffected, control) and 2 (affected, case)
// of the value under the comparison (code 15..22), or of the value itself
// (an affection trait); a value that gives no category 1 or 2 counts as
// missing.  In categorical analysis (a quantitative or categorical trait
// without comparison, code 0 or -1) the categories are the distinct values
// of the counted members, ascending.  Allelic modes count each member's two
// alleles, a male's one allele at an X-linked marker (hemizygous, he carries
// one copy); mode 2 its genotype, at an X-linked marker a male in a row of
// hemizygotes of his allele (outside the statistic).
//
// The contingency statistic of settings.statistic, its asymptotic P-value,
// and a gene-drop empirical P-value (montecarlo) unless founders only, iter
// 0, fewer than two categories or the first two empty (with settings.ibd,
// each pseudosample first redraws the untyped members' genotypes at that
// marker, newstart, and drops along its inheritance pattern, cisimped; the
// caller checks first that it can, genedrop_sim::ibd_usable); the heterozygosities
// (hetstats) in every allelic mode.  plevel >= 1 prints the table (2 adds
// the pseudosamples' tables and the top simulated values), -1 and 0 one
// summary line ("AssX2-HWE", "AssX2-Gtp"; mode 11 "Fstat"; modes 12-14 of
// a binary analysis the displayed allele's frequencies).  Stored: Fst with
// F selector 1; otherwise the asymptotic P when iter is 0, else the
// empirical P (without gene dropping 1, or 0 for F selectors 2 and 3); a
// marker without alleles stores 1 (0 with an F selector).
void doassoc(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
             double& stored, std::int32_t plevel, assoc::Assoc_work& work);
