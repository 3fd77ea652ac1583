// The family-based tests of marker-trait association run over every active
// diploid marker: the transmission disequilibrium tests (`tdt`: affection or
// dichotomised traits by transmitted alleles, quantitative traits by the
// QTDT), the sibship disequilibrium test (`sdt`) and the haplotype
// relative risk (`hrr`).  Each reads its trait and
// options, prints its title and column header, opens the per-locus
// statistic store with the command line and leaves each marker's P-value in
// its slot.

#include <cstdint>
#include <string>
#include <string_view>

#include "association/condlogit.hpp"
#include "association/hrr.hpp"
#include "association/qtdt.hpp"
#include "association/tdt.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "numerics/markerscan.hpp"
#include "scripting/iobuff.hpp"

namespace commands_tdt {

namespace {

using interpreter::missing;

using basics::ix;

std::string name_of(std::int32_t k) {
  return std::string(text::rtrim(locus_data::loc[ix(k)]));
}

int need_trait() {
  outstream::line("ERROR: Need to specify trait.");
  return dispatch::ended;
}

// The trait of word 2: any active trait.  Computed variables have no value
// column of their own, so they cannot serve as the trait of a scan.
std::int32_t find_trait() {
  using namespace locus_data;
  std::int32_t k = missing;
  locus_list::gettrait(interpreter::words[2], locus_types::trait, locus_types::trait, nloci, loc,
                       lochash, loctyp, k, interpreter::plevel);
  if (k != missing && !locus_types::istrait(loctyp[ix(k)])) {
    if (interpreter::plevel >= 0) {
      outstream::line();
      outstream::line("NOTE:  " + text::quoted(loc[ix(k)]) +
                      " is inappropriate locus type for requested procedure.");
    }
    k = missing;
  }
  return k;
}

int do_tdt() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t trait = find_trait();
  if (trait == missing) return need_trait();
  tdt::Tdt_options opts;
  if (!tdt::tdtopts(words, 3, narg, opts)) return dispatch::ended;
  // Transmitted alleles are counted for affection status, or for a trait
  // made binary by a comparison; otherwise the quantitative test runs.
  const bool binary = loctyp[ix(trait)] == locus_types::affection || opts.code != 0;
  const tdt::Scan_settings scan{locpos[ix(trait)], freqmode, iter, mincnt, tdtindex};
  // The quantitative test, and the forms of dotdt that do not read .bed
  // records, need the SNP columns written.
  if (pedigree_data::work.pending.count > 0 && (!binary || !tdt::reads_records(scan, plevel)) &&
      pending_snps::settle(pedigree_data::work) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return dispatch::ended;
  }
  tdt::tdthead(name_of(trait), binary, opts, plevel);
  markerscan::each_marker(text::rtrim(iobuff::lin), [&](std::int32_t m, double& stat) {
    if (binary) {
      dotdt(scan, opts, loc[ix(m)], locpos[ix(m)], loctyp[ix(m)], pedigree_data::work, stat,
            plevel);
    } else {
      qtdt::qtdt(scan, opts.parent_mode, loc[ix(m)], locpos[ix(m)], loctyp[ix(m)],
                 pedigree_data::work, stat, plevel);
    }
  });
  return dispatch::ended;
}

int do_hrr() {
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t trait = missing;
  int code = 0;
  double threshold = basics::missing_real;
  if (!locus_list::getbin(2, narg, words, nloci, loc, lochash, loctyp, trait, code, threshold))
    return dispatch::ended;
  if (trait == missing || !locus_types::istrait(loctyp[ix(trait)])) return need_trait();
  hrr::hrrhead(name_of(trait), code, threshold, plevel);
  const std::int32_t traitcol = locpos[ix(trait)];
  markerscan::each_marker(text::rtrim(iobuff::lin), [&](std::int32_t m, double& stat) {
    freq(locpos[ix(m)], loctyp[ix(m)], freqmode, pedigree_data::work,
         alleles_class::allele_buffer);
    dohrr(traitcol, loc[ix(m)], locpos[ix(m)], iter, mincnt, code, threshold, pedigree_data::work,
          alleles_class::allele_buffer, statresults::pval, plevel);
    stat = statresults::pval;
  });
  return dispatch::ended;
}

// The sibship disequilibrium test: the trait's conditional logistic
// regression on each marker's allele counts within sibships (or
// pedigrees, or the levels of a variable), marker by marker.
int do_sdt() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t trait =
      lookup_trait(2, locus_types::affection, locus_types::quantitative, plevel);
  if (trait == missing) return need_trait();
  const std::string dashes(48, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("SDT for trait " + text::quoted(loc[ix(trait)]) + " v. all markers");
  outstream::line(dashes);
  outstream::line();
  std::int32_t strat = condlogit::by_sibship;
  if (narg >= 3 && key(3) == "ped") {
    strat = condlogit::by_pedigree;
    outstream::line("NOTE:  Stratifying on pedigree, not sibship.");
  } else if (narg == 4 && key(3) == "str") {
    const std::int32_t k = lookup_trait(4, 0, 0, plevel);
    if (k != missing && locus_types::istrait(loctyp[ix(k)])) {
      outstream::line("NOTE:  Stratifying on " + text::quoted(loc[ix(k)]) + ".");
      strat = k;
    } else if (k != missing && plevel >= 0) {
      // Only a variable with values can form strata.
      outstream::line();
      outstream::line("NOTE:  " + text::quoted(loc[ix(k)]) +
                      " is inappropriate locus type for requested procedure.");
    }
  }
  if (plevel <= 0) condlogit::sdthead();
  nord = 2;
  if (locord.size() < 3) locord.resize(3, 0);
  locord[2] = trait;
  condlogit::Clr_options o{.mode = 2, .strat = strat, .plevel = plevel};
  markerscan::each_marker(text::rtrim(iobuff::lin), {.best = 5, .plevel = plevel},
                          [&](std::int32_t m, double& stat) {
    freq(locpos[ix(m)], loctyp[ix(m)], freqmode, pedigree_data::work, alleles_class::allele_buffer);
    locord[1] = m;
    o.marker = m;
    const std::size_t slot = ix(statresults::whlik);
    condlogit::clreg(o, 2, locord, view(), alleles_class::allele_buffer, pedigree_data::work,
                     {statresults::mlik[slot], statresults::mpar[slot], statresults::statval,
                      statresults::pval});
    stat = statresults::pval;
  });
  return dispatch::ended;
}

// The forms of tdt that read the records (the quantitative test writes the
// columns itself).
bool tdt_reads_records() {
  using namespace interpreter;
  return tdt::reads_records({0, freqmode, iter, mincnt, tdtindex}, plevel);
}

}  // namespace

void register_commands() {
  dispatch::add("tdt", do_tdt, true);
  dispatch::add("sdt", do_sdt, true);
  dispatch::add("hrr", do_hrr, true);
  dispatch::leave_records("tdt", "", tdt_reads_records);
}

}  // namespace commands_tdt
