// Commands that describe markers one at a time: the Hardy-Weinberg tests
// (`hwe` over the markers of a list, `hwe <N>` on genotype counts typed at
// the keyboard) and the allele-frequency listings (`fre`, its synonym `des`).
// The peeling commands: the likelihood of a marker over the active pedigrees
// (`pee`) and its genotype probabilities and allele doses (`gpe`); allele
// frequencies by Monte Carlo EM over the founders (`mcf`).  The
// frequency and segregation commands that need routines the program does
// not have yet answer with a note.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checks/dataset_summaries.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/frequency_listings.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "descriptive/hwe.hpp"
#include "descriptive/mating.hpp"
#include "foundations/basics.hpp"
#include "foundations/numwords.hpp"
#include "quantgen/categorical_aggregation.hpp"
#include "quantgen/familial_correlations.hpp"
#include "quantgen/segregation_ratios.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "numerics/markerscan.hpp"
#include "sampling/genotype_probs.hpp"
#include "sampling/peeling.hpp"
#include "sampling/mcem_freq.hpp"
#include "scripting/iobuff.hpp"

using numwords::is_strict_int;

namespace commands_hwe_freq {

namespace {

using basics::ix;

using interpreter::word;

// The loci named from word `first` on into locus_data::locord(1..nord); all
// active loci when none is named.
void read_list(int first) {
  using namespace locus_data;
  locus_list::loadnam(first, interpreter::narg, interpreter::words, nloci, loc, lochash, loctyp,
                      group, map, locstat, wloc, interpreter::nord, locord, 0, 1);
}

// ---------------------------------------------------------------------------
// Hardy-Weinberg tests
// ---------------------------------------------------------------------------

int do_hwe() {
  using namespace interpreter;
  using namespace locus_data;
  // Typed-in counts: exactly one number of alleles.
  if (narg == 2 && is_strict_int(word(2))) {
    const std::int32_t n = ival(word(2));
    if (n >= 1) {
      hwe::hwep(n);
      return dispatch::ended;
    }
  }
  if (red == 0) {
    outstream::line("ERROR: Need number or dataset read in.");
    return dispatch::ended;
  }
  std::int32_t founders = 0;
  int first = 2;
  if (word(2).substr(0, 3) == "fou") {
    founders = 1;
    first = 3;
  }
  read_list(first);
  hwe::hwehead(founders, plevel);
  // A SNP still held as a .bed record is tested from its record where the
  // test would neither simulate nor print its table (hwe::pending_test);
  // any other marker has its columns written first.  The last marker of the
  // list is tested on its columns, so that the test's work state ends as
  // the scan leaves it.
  std::int32_t markers = 0, visit = 0;
  for (std::int32_t i = 1; i <= nord; ++i)
    if (markerscan::in_class(loctyp[ix(locord[ix(i)])], markerscan::Marker_class::active_diploid)) ++markers;
  bool stored = true;
  std::vector<std::uint8_t> codes;
  std::vector<std::int8_t> work;
  // The lines of markers worked out ahead, printed a few hundred at a
  // time, and before anything else is.
  markerscan::Ahead_lines lines;
  // ahead: the marker's table worked out before (its result and the text
  // holding its line), or not.
  const auto test = [&](std::int32_t k, double& stat, const hwe::Pending_result* ahead, const std::string* text) {
    const std::int32_t t = loctyp[ix(k)];
    if (!stored) return;
    const bool last = ++visit == markers;
    if (!last && ahead != nullptr && ahead->tested) {
      statresults::pval = hwe::pending_p(*ahead, plevel);
      lines.add(std::string_view(*text).substr(ahead->line, ahead->length));
      stat = statresults::pval;
      return;
    }
    lines.flush();
    if (last || ahead != nullptr ||
        !hwe::pending_test(loc[ix(k)], locpos[ix(k)], t, iter, founders, pedigree_data::work,
                           statresults::pval, plevel)) {
      if (pending_snps::write_column(pedigree_data::work, locpos[ix(k)], codes, work) != status::ok) {
        outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
        stored = false;
        return;
      }
      dohwe(loc[ix(k)], locpos[ix(k)], t, iter, mincnt, founders, ordstat, pedigree_data::work,
            statresults::pval, 1, plevel);
    }
    stat = statresults::pval;
    if (plevel >= 1) {
      freq(locpos[ix(k)], t, freqmode, pedigree_data::work, alleles_class::allele_buffer);
      if (!locus_types::isxlinked(t)) {
        domar(locpos[ix(k)], pedigree_data::work, alleles_class::allele_buffer, plevel);
      }
      mating::margen(locpos[ix(k)], pedigree_data::work, alleles_class::allele_buffer, iter);
    }
  };
  const std::string_view description = text::rtrim(iobuff::lin);
  hwe::Pending_plan plan;
  if (!hwe::pending_plan(iter, founders, pedigree_data::work, plevel, plan)) {
    markerscan::each_listed(description, nord, locord,
                            [&](std::int32_t k, double& stat) { test(k, stat, nullptr, nullptr); });
    return dispatch::ended;
  }
  // The SNPs held as records are counted and tested, and their lines built,
  // on several threads a block at a time, then printed and stored in
  // order.  Each piece of a block (of at least ahead_grain markers) builds
  // its lines in the text of the grain its first marker is in.
  std::vector<hwe::Pending_result> results(ix(std::min(nord, markerscan::ahead_block)));
  // The text and work room of each grain, on cache lines of their own (a
  // piece writes them marker after marker), kept for the whole scan: a
  // helper thread then frees nothing and allocates only the first time.
  struct alignas(64) Piece {
    std::string text;
    hwe::Pending_room room;
  };
  std::vector<Piece> pieces(results.size() / markerscan::ahead_grain + 1);
  std::vector<std::size_t> piece_of(results.size());  // the first slot of each slot's piece
  const ped_class::Ped_data& ped = pedigree_data::work;
  markerscan::each_listed(
      description, {}, nord, locord,
      [&](std::size_t from, std::size_t to, const std::int32_t* loci) {
        Piece& piece = pieces[from / markerscan::ahead_grain];
        std::string& text = piece.text;
        text.clear();
        for (std::size_t s = from; s < to; ++s) {
          results[s].tested = false;
          piece_of[s] = from;
          const std::int32_t k = loci[s];
          if (k != 0) {
            hwe::pending_table(plan, loc[ix(k)], locpos[ix(k)], loctyp[ix(k)], ped, piece.room, results[s], text);
          }
        }
      },
      [&](std::size_t slot, std::int32_t k, double& stat) {
        test(k, stat, &results[slot], &pieces[piece_of[slot] / markerscan::ahead_grain].text);
      });
  lines.flush();
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// Allele frequencies
// ---------------------------------------------------------------------------

void set_word(int i, std::string_view w) {
  text::assign(interpreter::words[ix(i)], w);
}

// `fre snp`: loci taken in the scans' blocks (markerscan::in_blocks), so
// that an interrupt stops the listing within a block's lines and the lines
// are printed as they come; the SNPs of a block still held as .bed records
// are counted ahead on the processor's threads.
int do_fre() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t style = frequency_listings::wrfreq_table;
  if (word(2) == "snp") {
    style = frequency_listings::wrfreq_summary;
    // Every autosomal, X-linked and haploid marker, one line each.
    set_word(1, "fre");
    set_word(2, "$m");
    set_word(3, "$x");
    set_word(4, "$h");
    for (int i = 5; i <= narg; ++i) set_word(i, "");
    narg = 4;
    setup_stat("Marker MAF", 1);
    outstream::line();
    outstream::line("Marker               NAll  Allele(s)    Freq   Het    Ntyped");
    outstream::line("-------------------- ---- -----------   ------ ------ ------");
  }
  // A last word "pol" or "polychoric" describes categorical traits by
  // polychoric instead of kappa correlations; it is no locus name.
  std::int32_t catmode = 1;
  if (style != frequency_listings::wrfreq_summary && narg >= 2 &&
      (word(narg) == "pol" || word(narg) == "polychoric")) {
    catmode = 2;
    set_word(narg, "");
    --narg;
  }
  read_list(2);
  // The members of the active pedigrees, found once: an autosomal SNP still
  // held as a .bed record is counted from its codes over them.
  const ped_class::Ped_data& ped = pedigree_data::work;
  std::vector<std::int32_t> runs;
  const bool from_codes = ped.pending.count > 0 && freqmode == allele_frequencies::freq_unweighted;
  if (from_codes) dataset_summaries::active_runs(ped, runs);
  const auto count_record = [&](std::int32_t rec, std::int32_t t, alleles_class::Allele_data& buf) {
    std::array<std::int64_t, 5> codes{};
    for (std::size_t r = 0; r < runs.size(); r += 2)
      pending_snps::add_code_counts(ped, rec, runs[r] - 1, runs[r + 1] - runs[r] + 1, codes);
    allele_frequencies::freq_from_codes(ped, rec, t, codes, buf);
  };
  const bool print = plevel >= -1;
  // The summary lines of such SNPs are counted and made a block at a time
  // on the processor's threads (record_summaries), then stored and printed
  // here in order, the interrupt polled between markers as before.
  const bool blocks = from_codes && style == frequency_listings::wrfreq_summary;
  const std::int32_t block = std::min(std::max(nord, 1), markerscan::ahead_block);
  std::vector<frequency_listings::Record_summary> summaries(blocks ? ix(block) : 0);
  std::vector<frequency_listings::Summary_room> rooms(blocks ? ix(block) / markerscan::ahead_grain + 1 : 0);
  // The record and type of the marker last counted in a block, when it is
  // the last counted at all: the allele buffer then gets its frequencies.
  std::int32_t last_rec = 0, last_type = 0;
  markerscan::in_blocks(
      nord, markerscan::ahead_block,
      [&](std::int32_t first, std::int32_t from, std::int32_t to) {
        if (!blocks) return;
        frequency_listings::record_summaries(
            ped, runs, std::span(locord).subspan(ix(from), ix(to - from)), loctyp, locpos, loc, locnotes, print,
            outstream::tabsep, rooms[ix(from - first) / markerscan::ahead_grain],
            std::span(summaries).subspan(ix(from - first), ix(to - from)));
      },
      [&](std::int32_t first, std::int32_t end) {
        std::string_view pending;  // lines counted in the block, still to be printed
        for (std::int32_t j = first; j < end && interrupt::irupt == 0; ++j) {
          const std::int32_t k = locord[ix(j)];
          const std::int32_t t = loctyp[ix(k)];
          if (blocks && summaries[ix(j - first)].rec > 0) {
            const frequency_listings::Record_summary& s = summaries[ix(j - first)];
            if (s.rarest) locstat[ix(k)] = s.minor;
            if (print) {
              if (pending.data() + pending.size() == s.line.data()) {
                pending = std::string_view(pending.data(), pending.size() + s.line.size());
              } else {
                outstream::put(pending);
                pending = s.line;
              }
            }
            last_rec = s.rec;
            last_type = t;
            continue;
          }
          outstream::put(pending);
          pending = {};
          if (locus_types::isactive(t) && locus_types::ismarker(t) && t != locus_types::empty_slot) {
            last_rec = 0;
            alleles_class::Allele_data& buf = alleles_class::allele_buffer;
            const std::int32_t rec = pending_snps::record_at(locpos[ix(k)], ped);
            if (rec > 0 && from_codes && !locus_types::same_loctyp(t, 2) && !locus_types::same_loctyp(t, 4)) {
              count_record(rec, t, buf);
            } else {
              freq(locpos[ix(k)], t, freqmode, ped, buf);
            }
            if (buf.minall >= 1 && buf.minall <= buf.nall) {
              locstat[ix(k)] = buf.freqs[ix(buf.minall)];
            }
            if (print) frequency_listings::wrfreq(wrk2, loc[ix(k)], group[ix(k)], map[ix(k)], locnotes[ix(k)], buf, style);
          } else if (t == locus_types::quantitative) {
            familial_correlations::famcor(loc[ix(k)], locpos[ix(k)], pedigree_data::work, jdraw, iter, plevel);
          } else if (t == locus_types::affection) {
            segregation_ratios::segrat(loc[ix(k)], locpos[ix(k)], pedigree_data::work);
          } else if (t == locus_types::categorical) {
            categorical_aggregation::catseg(catmode, locus_data::view(), k, pedigree_data::work, jdraw, iter, plevel);
          }
        }
        outstream::put(pending);
      });
  // The allele buffer ends with the last marker's record, as when every
  // marker is counted into it.
  if (last_rec > 0) count_record(last_rec, last_type, alleles_class::allele_buffer);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// Commands of the same group still waiting for their routines
// ---------------------------------------------------------------------------

// `mcf <mar1> [..<marN>]`: allele frequencies of each listed autosomal
// marker re-estimated by Monte Carlo EM from the founders.
int do_mcf() {
  using namespace locus_data;
  using interpreter::plevel;
  auto& ped = pedigree_data::work;
  if (ped.pending.count > 0 && pending_snps::settle(ped) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return dispatch::ended;
  }
  read_list(2);
  alleles_class::Allele_data& buf = alleles_class::allele_buffer;
  for (std::int32_t j = 1; j <= interpreter::nord && interrupt::irupt == 0; ++j) {
    const std::int32_t k = locord[ix(j)];
    const std::int32_t t = loctyp[ix(k)];
    if (!locus_types::isactive(t) || !locus_types::isautosomal(t)) continue;
    freq(locpos[ix(k)], t, interpreter::freqmode, ped, buf);
    mcem_freq::mcfreq(locpos[ix(k)], interpreter::iter, interpreter::emiter, ped, buf, plevel);
    frequency_listings::wrfreq(interpreter::wrk2, loc[ix(k)], group[ix(k)], map[ix(k)], locnotes[ix(k)], buf,
                               frequency_listings::wrfreq_table_mcem);
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// Peeling likelihoods and genotype probabilities
// ---------------------------------------------------------------------------

// The autosomal marker of word 2 (the lookup's note printed), or missing
// after the error.
std::int32_t peeled_marker() {
  const std::int32_t k = interpreter::lookup_trait(2, locus_types::marker, locus_types::marker);
  if (k == interpreter::missing) outstream::line("ERROR: Need to specify marker.");
  return k;
}

void frame(std::string_view title) {
  outstream::line();
  outstream::line(std::string(57, '-'));
  outstream::line(title);
  outstream::line(std::string(57, '-'));
}

const std::string prespecified = "NOTE:  Population allele frequencies are prespecified as:";

// Peels every active pedigree at marker k and keeps -2 ln L in a new slot
// of the last-results store, for `lrt`, with the allele frequencies
// estimated as its parameters (none when they were fixed).
void peel_marker(std::int32_t k, std::int32_t mode, std::int32_t dose_col, bool fixed,
                 const alleles_class::Allele_data& buf) {
  using namespace interpreter;
  peeling::Options o;
  o.mode = mode;
  o.dose_col = dose_col;
  o.maxit = emiter;
  o.verbosity = plevel;
  peeling::Marker_tables tables;
  peeling::Room room;
  double total = 0.0;
  std::int32_t impossible = 0;
  statresults::whlik = 3 - statresults::whlik;
  peeling::dopeel(o, locus_data::locpos[ix(k)], buf, pedigree_data::work, tables, room, total, impossible);
  statresults::mlik[ix(statresults::whlik)] = -2.0 * total;
  statresults::mpar[ix(statresults::whlik)] = fixed ? 0 : std::max(buf.nall - 1, 0);
}

// `gpe <mar> mcmc [<dose>]`: the sampler's genotype probabilities.  The
// dose trait is word 4 (when "mcmc" was named first, word 4 is itself
// looked up, as the dose comes after the method).
int gpe_mcmc(std::int32_t k) {
  using namespace interpreter;
  using namespace locus_data;
  set_word(1, "MCMC");
  std::int32_t dose = missing;
  if (narg >= 4) dose = lookup_trait(4, locus_types::quantitative, locus_types::quantitative);
  frame("MCMC Genotype Probability Estimates for " + text::quoted(text::rtrim(loc[ix(k)])));
  const bool fixed = fixed_or_counted_frequencies(k, alleles_class::mcmc_buffer, prespecified);
  if (fixed) {
    // A pedigree without starting genotypes ends the refresh with its
    // error; the estimates still run and leave such pedigrees out, each
    // with a note.
    const int refreshed = genotype_probs::newstart(locpos[ix(k)], alleles_class::mcmc_buffer, pedigree_data::work,
                                                   plevel);
    static_cast<void>(refreshed);
  }
  std::int32_t dose_col = missing;
  if (dose != missing) {
    outstream::line("NOTE:  Writing allele dose to " + text::quoted(text::rtrim(loc[ix(dose)])) + ".");
    outstream::line();
    dose_col = locpos[ix(dose)];
  }
  genotype_probs::mcgpe(locpos[ix(k)], dose_col, iter, burnin, alleles_class::mcmc_buffer, pedigree_data::work,
                        plevel);
  return dispatch::ended;
}

int do_gpe() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t k = peeled_marker();
  if (k == missing) return dispatch::ended;
  if (word(3).starts_with("mcm") || word(4).starts_with("mcm")) return gpe_mcmc(k);
  set_word(1, "ML");
  // The dose trait follows the marker, or the word "d" when no trait
  // bears that name.
  std::int32_t dose = missing;
  if (narg >= 4 && word(3) == "d") {
    dose = lookup_trait(3, locus_types::quantitative, locus_types::quantitative, -1);
    if (dose == missing) dose = lookup_trait(4, locus_types::quantitative, locus_types::quantitative);
  } else if (narg >= 3) {
    dose = lookup_trait(3, locus_types::quantitative, locus_types::quantitative);
  }
  frame("ML Genotype Probability Estimates for " + text::quoted(text::rtrim(loc[ix(k)])));
  const bool fixed = fixed_or_counted_frequencies(k, alleles_class::mcmc_buffer, prespecified);
  std::int32_t dose_col = missing;
  if (dose != missing) {
    outstream::line("NOTE:  Writing allele dose to " + text::quoted(text::rtrim(loc[ix(dose)])) + ".");
    outstream::line();
    dose_col = locpos[ix(dose)];
  }
  peel_marker(k, peeling::probabilities, dose_col, fixed, alleles_class::mcmc_buffer);
  return dispatch::ended;
}

int do_pee() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t k = peeled_marker();
  if (k == missing) return dispatch::ended;
  const std::int32_t mode = word(3) == "gpe" ? peeling::probabilities : peeling::likelihood;
  frame("Iterative peeling likelihood for " + text::quoted(text::rtrim(loc[ix(k)])));
  const bool fixed = fixed_or_counted_frequencies(k, alleles_class::allele_buffer, prespecified);
  peel_marker(k, mode, missing, fixed, alleles_class::allele_buffer);
  return dispatch::ended;
}

// The unweighted allele counts of `fre snp` are taken from the records
// themselves.
bool fre_reads_records() {
  return interpreter::key2 == "snp" && interpreter::freqmode == allele_frequencies::freq_unweighted;
}
// The genotype tables of `hwe` are counted from the records while at most
// its summary lines are printed and nothing is simulated (the founders'
// test never simulates).
bool hwe_reads_records() {
  return interpreter::plevel <= 0 && (interpreter::iter < 1 || interpreter::key2 == "fou");
}

}  // namespace

void register_commands() {
  dispatch::add("hwe", do_hwe);
  dispatch::add("fre", do_fre, true);
  dispatch::add("des", do_fre, true);
  dispatch::add("mcf", do_mcf, true);
  dispatch::add("gpe", do_gpe, true);
  dispatch::add("pee", do_pee, true);
  dispatch::leave_records("hwe", "", hwe_reads_records);
  dispatch::leave_records("fre", "", fre_reads_records);
}

}  // namespace commands_hwe_freq
