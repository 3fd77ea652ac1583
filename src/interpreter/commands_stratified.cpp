// The stratified association commands, `str` (a common association across
// the strata of a stratifying variable) and `int` (its heterogeneity
// between them), over every autosomal marker or for one named exposure,
// and the sibling-pair test of `mgt <tra> [<mar>] [cov ...] sib`.  Each
// reads its trait and options, prints its title and column header, and a
// scan opens the per-locus statistic store with the command line and
// leaves each marker's P-value in its slot.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "association/sibpair.hpp"
#include "association/stratified.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/read_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "interpreter/commands_vc.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "numerics/markerscan.hpp"
#include "scripting/iobuff.hpp"

namespace commands_stratified {

namespace {

using basics::ix;
using basics::missing;
using basics::missing_real;

// The locus of word w: of the trait classes (traits only), or any locus;
// missing when there is no such word or locus.
std::int32_t lookup(int w, bool traits_only) {
  using namespace locus_data;
  if (w < 1 || w > interpreter::narg) return missing;
  std::int32_t k = missing;
  const std::int32_t cls = traits_only ? locus_types::trait : 0;
  locus_list::gettrait(interpreter::words[ix(w)], cls, cls, nloci, loc, lochash, loctyp, k,
                       interpreter::plevel);
  // Computed variables have no value column of their own.
  if (k != missing && traits_only && !locus_types::istrait(loctyp[ix(k)])) k = missing;
  return k;
}

// Writes the store columns of the SNP at q when it is still held as a .bed
// record; false after the error is reported.
bool write_snp(std::int32_t q) {
  ped_class::Ped_data& ped = pedigree_data::work;
  if (pending_snps::record_at(q, ped) == 0) return true;
  std::vector<std::uint8_t> codes;
  std::vector<std::int8_t> work;
  if (pending_snps::write_column(ped, q, codes, work) == status::ok) return true;
  outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
  return false;
}

// The scan at the verbosities of the summary lines and below, with the
// unweighted frequencies: the markers are counted and pooled ahead on
// several threads, a block at a time, and reported in locus order.  The
// untyped flags are those of the last marker tested, marked after the scan.
void ahead_scan(stratified::Whitehead_options& o, const markerscan::Scan_options& scan,
                ped_class::Ped_data& ped) {
  using namespace locus_data;
  stratified::Members members;
  stratified::prepare(o, ped, members);
  std::vector<stratified::Exposure_result> results(ix(std::min(nloci, markerscan::ahead_block)));
  // The work room of each piece, on cache lines of its own.
  struct alignas(64) Piece {
    stratified::Marker_room room;
  };
  std::vector<Piece> pieces(results.size() / markerscan::ahead_grain + 1);
  const ped_class::Ped_data& data = ped;
  markerscan::Ahead_lines out;
  std::string line;
  std::int32_t last = missing;
  markerscan::each_marker(
      text::rtrim(iobuff::lin), scan,
      [&](std::size_t from, std::size_t to, const std::int32_t* loci) {
        stratified::Marker_room& room = pieces[from / markerscan::ahead_grain].room;
        if (room.rec.alleles.empty()) alleles_class::setup_freq(10, room.rec);
        for (std::size_t k = from; k < to; ++k) {
          const std::int32_t m = loci[k];
          if (m == 0) continue;
          const std::int32_t record = pending_snps::record_at(locpos[ix(m)], data);
          if (record > 0) {
            stratified::count_record(members, locpos[ix(m)], loctyp[ix(m)], record, data, room, results[k]);
            continue;
          }
          freq(locpos[ix(m)], loctyp[ix(m)], allele_frequencies::freq_unweighted, data, room.rec);
          stratified::count_marker(members, locpos[ix(m)], room.rec, data, room, results[k]);
        }
      },
      [&](std::size_t slot, std::int32_t m, double& stat) {
        const stratified::Exposure_result& r = results[slot];
        stat = stratified::kept(r, o.mode);
        statresults::pval = stat;
        last = m;
        if (!r.tested || !markerscan::summary_level(interpreter::plevel)) return;
        line.clear();
        stratified::summary_text(loc[ix(m)], r, o.mode, line);
        out.add(line);
      });
  out.flush();
  if (last == missing) return;
  // The last marker's columns, for its flags.
  if (!write_snp(locpos[ix(last)])) return;
  stratified::Whitehead_work work;
  o.name = loc[ix(last)];
  o.exposure_col = locpos[ix(last)];
  o.exposure_type = loctyp[ix(last)];
  freq(o.exposure_col, o.exposure_type, allele_frequencies::freq_unweighted, ped, alleles_class::allele_buffer);
  double p = 1.0;
  stratified::whitehead(o, alleles_class::allele_buffer, ped, work, p, -2);
}

int stratified_test(std::int32_t mode) {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t trait = lookup(2, true);
  int pos = 3, code = 0;
  double threshold = missing_real;
  if (pos <= narg && comp_ops::iscomp(key(pos)) && !comp_ops::docomp(pos, words, code, threshold))
    return dispatch::ended;
  std::int32_t exposure = missing, stratum = missing;
  if (pos == narg) {
    stratum = lookup(pos, true);
  } else if (pos < narg) {
    exposure = lookup(pos, false);
    if (exposure == missing || locus_types::isspecial(loctyp[ix(exposure)])) {
      outstream::line("ERROR: Could not find the locus " + text::quoted(word(pos)) + " to test.");
      return dispatch::ended;
    }
    stratum = lookup(pos + 1, true);
  }
  if (trait == missing || stratum == missing) {
    outstream::line("ERROR: Need to specify trait and stratifying covariate.");
    return dispatch::ended;
  }
  if (loctyp[ix(trait)] != locus_types::affection && code == 0) {
    outstream::line("ERROR: Trait must be binary or dichotomized.");
    return dispatch::ended;
  }
  stratified::strhead(text::rtrim(loc[ix(trait)]), text::rtrim(loc[ix(stratum)]), code, threshold, plevel);
  const std::string labels = get_notes(loc[ix(stratum)], locnotes[ix(stratum)], 40);
  stratified::Whitehead_options o;
  o.traitcol = locpos[ix(trait)];
  o.code = code;
  o.threshold = threshold;
  o.stratum_name = loc[ix(stratum)];
  o.stratum_col = locpos[ix(stratum)];
  o.stratum_type = loctyp[ix(stratum)];
  o.stratum_labels = labels;
  o.mode = mode;
  stratified::Whitehead_work work;
  ped_class::Ped_data& ped = pedigree_data::work;
  auto test = [&](std::int32_t m, double& pval) {
    o.name = loc[ix(m)];
    o.exposure_col = locpos[ix(m)];
    o.exposure_type = loctyp[ix(m)];
    // A marker exposure takes its own frequencies, whatever its type.
    if (locus_types::ismarker(o.exposure_type))
      freq(o.exposure_col, o.exposure_type, freqmode, ped, alleles_class::allele_buffer);
    stratified::whitehead(o, alleles_class::allele_buffer, ped, work, pval, plevel);
  };
  // The SNPs still held as .bed records are read from them by the scan
  // of summary lines with unweighted frequencies; every other road reads
  // the columns.
  if (exposure != missing) {
    if (locus_types::ismarker(loctyp[ix(exposure)]) && !write_snp(locpos[ix(exposure)])) return dispatch::ended;
    test(exposure, statresults::pval);
    return dispatch::ended;
  }
  const markerscan::Scan_options scan{.markers = markerscan::Marker_class::autosomal, .best = 5, .plevel = plevel};
  if (plevel >= 1 || freqmode != allele_frequencies::freq_unweighted) {
    if (ped.pending.count > 0 && pending_snps::settle(ped) != status::ok) {
      outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
      return dispatch::ended;
    }
    markerscan::each_marker(text::rtrim(iobuff::lin), scan, [&](std::int32_t m, double& stat) {
      test(m, statresults::pval);
      stat = statresults::pval;
    });
    return dispatch::ended;
  }
  ahead_scan(o, scan, ped);
  return dispatch::ended;
}

int do_str() { return interpreter::values_bounded() ? stratified_test(1) : dispatch::ended; }
int do_int() { return interpreter::values_bounded() ? stratified_test(2) : dispatch::ended; }

// `mgt <tra> [<mar>] [cov ...] sib`: the sibling-pair test of an affection
// trait; every other form of `mgt` is the variance-component test.
int do_mgt() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  if (narg < 3 || key(narg) != "sib") return commands_vc::measured_genotype();
  const std::int32_t trait = lookup(2, true);
  if (trait == missing) {
    outstream::line("ERROR: Needed to specify a trait.");
    return dispatch::ended;
  }
  if (loctyp[ix(trait)] != locus_types::affection) return commands_vc::measured_genotype();
  std::int32_t marker = missing;
  if (narg >= 4 && key(3) != "cov") {
    marker = lookup(3, false);
    if (marker == missing || !locus_types::isautosomal(loctyp[ix(marker)])) {
      outstream::line("ERROR: Needed to specify a codominant autosomal marker.");
      return dispatch::ended;
    }
  }
  sibpair::sibhead(text::rtrim(loc[ix(trait)]), iter, plevel);
  const sibpair::Sib_options o{locpos[ix(trait)], iter, mincnt, ordstat, tdtindex == 3 ? 2 : 1};
  sibpair::Sib_work work;
  ped_class::Ped_data& ped = pedigree_data::work;
  auto test = [&](std::int32_t m) {
    freq(locpos[ix(m)], loctyp[ix(m)], freqmode, ped, alleles_class::allele_buffer);
    sibpair::sibass(o, loc[ix(m)], locpos[ix(m)], alleles_class::allele_buffer, ped, work, statresults::pval,
                    plevel);
  };
  if (marker != missing) {
    test(marker);
    return dispatch::ended;
  }
  markerscan::each_marker(text::rtrim(iobuff::lin), {.markers = markerscan::Marker_class::autosomal},
                          [&](std::int32_t m, double& stat) {
                            test(m);
                            stat = statresults::pval;
                          });
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("str", do_str, true);
  dispatch::add("int", do_int, true);
  dispatch::add("mgt", do_mgt, true);
  // The stratified scans read the records, and write the columns
  // themselves on the roads that read them.
  dispatch::leave_records("str", "", dispatch::always);
  dispatch::leave_records("int", "", dispatch::always);
}

}  // namespace commands_stratified
