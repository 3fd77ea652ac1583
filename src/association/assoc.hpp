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
#include <cstdint>
#include <string_view>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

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
};

// One marker of the scan: its 20-character name, genotype storage column and
// type code, and whether its frequencies are the ones fixed by `set fre`.
struct Scan_marker {
  std::string_view name;
  std::int32_t col = 0;
  std::int32_t type = 0;
  bool fixed = false;
};

}  // namespace assoc

// Tests one marker (see the top of this header); stored (out) is the value
// the marker's statistic-store slot gets.
void doassoc(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
             double& stored, std::int32_t plevel);
