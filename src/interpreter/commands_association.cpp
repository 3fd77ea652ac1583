// The association scans over every active diploid marker: `ass` (case-
// control, categorical and quantitative association, with the
// reconstruction-combined TDT after each marker), `fst` (F-statistics
// between populations), `hom` (marker homozygosity) and `rar` (rare-allele
// burden).  Each reads its trait and options, prints its title and column
// header, opens the per-locus statistic store with the command line and
// leaves each marker's result in its slot.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "association/anova.hpp"
#include "association/assoc.hpp"
#include "association/homoz.hpp"
#include "association/popgen_vcdata.hpp"
#include "association/rare.hpp"
#include "association/rctdt.hpp"
#include "association/vcfcontrols.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/valuetext.hpp"
#include "descriptive/tabulation.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "models/regression.hpp"
#include "numerics/markerscan.hpp"
#include "scripting/file_words.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/preparser.hpp"

namespace commands_association {

namespace {

using basics::ix;
using basics::missing;
using basics::missing_real;

const std::string dashes50(50, '-');

// The column heads of the tables of other layouts.
constexpr std::array<markerscan::Heading, 9> fst_columns = {{{"Typed ", 6},
    {"Allels", 6},
    {" Pops", 5},
    {"  Fis ", 6},
    {"  Fit ", 6},
    {"  Fst ", 6},
    {"Asy P ", 6},
    {"Emp P ", 6},
    {"Iters", 8}}};
constexpr std::array<markerscan::Heading, 8> frequency_columns = {{{"Typed ", 6},
    {"Allele", 6},
    {"Case  ", 6},
    {"Contrl", 6},
    {"Chi-square", 10},
    {"Asy P ", 6},
    {"Emp P ", 6},
    {"Iters", 8}}};
// The head of a quantitative trait's regression table.
constexpr std::array<markerscan::Heading, 7> beta_columns = {{{"Allele", 6},
    {"AF  ", 4},
    {"Typed ", 6},
    {" Beta     ", 10},
    {"  ASE     ", 10},
    {"  Z       ", 10},
    {"P-value ", 9}}};

std::string_view description() { return text::rtrim(iobuff::lin); }

// A scan's title: an empty line and the text between two lines of 50
// dashes.
void title(std::string_view text) {
  outstream::line();
  outstream::line(dashes50);
  outstream::line(text);
  outstream::line(dashes50);
}

// The trait of word 2: any active trait (the lookup's note printed when it
// is not one).
std::int32_t find_trait() {
  using namespace locus_data;
  std::int32_t k = missing;
  locus_list::gettrait(interpreter::words[2], locus_types::trait, locus_types::trait, nloci, loc,
                       lochash, loctyp, k, interpreter::plevel);
  if (k != missing && !locus_types::istrait(loctyp[ix(k)])) k = missing;
  return k;
}

assoc::Scan_marker marker_of(std::int32_t m) {
  using namespace locus_data;
  return {loc[ix(m)], locpos[ix(m)], loctyp[ix(m)], m == interpreter::fixindex};
}

// The settings every association test of a command starts from: the
// interpreter's Monte Carlo, frequency and statistic settings.
assoc::Settings base_settings() {
  using namespace interpreter;
  assoc::Settings s;
  s.statistic = assoc_stat_typ;
  s.iter = iter;
  s.mincnt = mincnt;
  s.ordstat = ordstat;
  s.freqweight = freqmode;
  s.prevalence = prevalence;
  s.fbatimp = fbatimp;
  s.fixfreq = &alleles_class::fixfreq_buffer;
  return s;
}

// The trait's part of the settings.
void set_trait(assoc::Settings& s, std::int32_t k) {
  using namespace locus_data;
  s.traitcol = locpos[ix(k)];
  s.traitname = loc[ix(k)];
  s.traittype = loctyp[ix(k)];
  s.traitnotes = locnotes[ix(k)];
}

// ---- the contingency scans (`ass` of a binary or categorical trait, `fst`) --

// Writes the store columns of every SNP still held as a .bed record, for a
// road that reads the columns; false after the error is reported.
bool settle_snps() {
  if (pedigree_data::work.pending.count == 0 || pending_snps::settle(pedigree_data::work) == status::ok)
    return true;
  outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
  return false;
}

// The contingency test of every marker: doassoc (with settings s), then
// after(marker, stat) for each, as a marker scan with options o.  A SNP
// still held as a .bed record is read from the record where doassoc can
// (assoc::reads_record) and gets its columns written just before its test
// otherwise (after reads a marker as doassoc does).  Markers that need
// no simulation and print nothing but their summary line are worked out
// ahead on several threads a block at a time (assoc::work_out), and
// reported in order on the calling thread, where their heterozygosities are
// added to the sums in marker order; the others are tested there.
template <class After>
void contingency_scan(const assoc::Settings& s, const markerscan::Scan_options& o, bool fixed_allowed,
                      After&& after) {
  using namespace locus_data;
  const std::int32_t plevel = interpreter::plevel;
  ped_class::Ped_data& ped = pedigree_data::work;
  std::vector<std::uint8_t> codes;
  std::vector<std::int8_t> work;
  bool stored = true;  // false once a column could not be written
  const auto marker = [&](std::int32_t m) {
    assoc::Scan_marker mk = marker_of(m);
    if (!fixed_allowed) mk.fixed = false;
    return mk;
  };
  // The marker tested on the calling thread.
  const auto test = [&](const assoc::Scan_marker& mk, double& stat) {
    if (!stored) return;
    if (pending_snps::record_at(mk.col, ped) > 0 && !assoc::reads_record(s, mk, ped) &&
        pending_snps::write_column(ped, mk.col, codes, work) != status::ok) {
      outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
      stored = false;
      return;
    }
    doassoc(s, mk, ped, stat, plevel);
    after(mk, stat);
  };
  if (s.iter > 0 || plevel > 0 || s.freqweight != allele_frequencies::freq_unweighted) {
    markerscan::each_marker(description(), o, [&](std::int32_t m, double& stat) { test(marker(m), stat); });
    return;
  }
  std::vector<assoc::Marker_result> results(ix(std::min(nloci, markerscan::ahead_block)));
  std::vector<std::uint8_t> ready(results.size(), 0);
  // The text and work room of each grain, on cache lines of their own,
  // kept for the whole scan.
  struct alignas(64) Piece {
    std::string text;
    assoc::Assoc_work room;
  };
  std::vector<Piece> pieces(results.size() / markerscan::ahead_grain + 1);
  std::vector<std::size_t> piece_of(results.size());
  const ped_class::Ped_data& data = ped;
  markerscan::each_marker(
      description(), o,
      [&](std::size_t from, std::size_t to, const std::int32_t* loci) {
        Piece& piece = pieces[from / markerscan::ahead_grain];
        piece.text.clear();
        for (std::size_t k = from; k < to; ++k) {
          ready[k] = 0;
          piece_of[k] = from;
          if (loci[k] == 0) continue;
          const assoc::Scan_marker mk = marker(loci[k]);
          if (!assoc::works_ahead(s, mk, plevel) ||
              (pending_snps::record_at(mk.col, data) > 0 && !assoc::reads_record(s, mk, data)))
            continue;
          assoc::work_out(s, mk, data, plevel, piece.room, results[k], piece.text);
          ready[k] = 1;
        }
      },
      [&](std::size_t slot, std::int32_t m, double& stat) {
        const assoc::Scan_marker mk = marker(m);
        if (ready[slot] == 0) {
          test(mk, stat);
          return;
        }
        if (!stored) return;
        assoc::report(results[slot], pieces[piece_of[slot] / markerscan::ahead_grain].text, stat);
        after(mk, stat);
      });
}

// ---- the homozygosity scan (`hom`, and `fst` without a population) -------

// The scan of every active diploid marker for homozygosity in the cases of
// the trait of locus index `trait` (missing: all typed individuals), cases
// defined by the comparison code and threshold.
void hom_scan(std::int32_t trait, std::int32_t code, double threshold) {
  using namespace locus_data;
  const std::int32_t plevel = interpreter::plevel;
  assoc::Settings s = base_settings();
  s.traitcol = missing;
  s.code = code;
  s.threshold = threshold;
  if (trait == missing) {
    title("Marker homozygosity in all typed individuals");
  } else {
    title("Marker homozygosity in cases of trait " + text::quoted(loc[ix(trait)]));
    if (code != 0) comp_ops::defpro(code, threshold, true);
    s.traitcol = locpos[ix(trait)];
  }
  popgen_vcdata::popgen_init();
  homoz::homhead();
  ped_class::Ped_data& ped = pedigree_data::work;
  // A SNP still held as a .bed record is tested from its record where
  // nothing is simulated or printed beside its line (homoz::record_marker,
  // on several threads a block at a time, the results taken in marker
  // order); any other marker has its columns written just before dohomoz
  // tests it.  The untyped flags end as the last marker tested leaves
  // them: one tested from its record sets them after the scan.
  bool stored = true;
  std::int32_t flagged = 0;  // the column of the last marker, when tested from its record
  std::vector<std::uint8_t> codes;
  std::vector<std::int8_t> work;
  markerscan::Ahead_lines lines;
  const auto test = [&](std::int32_t m, double& stat, const homoz::Record_result* ahead, const std::string* text) {
    if (!stored) return;
    if (ahead != nullptr && ahead->tested) {
      homoz::record_report(*ahead, stat);
      lines.add(std::string_view(*text).substr(ahead->line, ahead->length));
      flagged = locpos[ix(m)];
      return;
    }
    lines.flush();
    flagged = 0;
    if (pending_snps::write_column(ped, locpos[ix(m)], codes, work) != status::ok) {
      outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
      stored = false;
      return;
    }
    homoz::dohomoz(s, marker_of(m), ped, stat, plevel);
  };
  homoz::Record_plan plan;
  if (!homoz::record_plan(s, ped, plevel, plan)) {
    markerscan::each_marker(description(), [&](std::int32_t m, double& stat) { test(m, stat, nullptr, nullptr); });
  } else {
    std::vector<homoz::Record_result> results(ix(std::min(nloci, markerscan::ahead_block)));
    // The text and work room of each grain, on cache lines of their own,
    // kept for the whole scan; the first slot of each slot's piece.
    struct alignas(64) Piece {
      std::string text;
      homoz::Record_room room;
    };
    std::vector<Piece> pieces(results.size() / markerscan::ahead_grain + 1);
    std::vector<std::size_t> piece_of(results.size());
    markerscan::each_marker(
        description(), {},
        [&](std::size_t from, std::size_t to, const std::int32_t* loci) {
          Piece& piece = pieces[from / markerscan::ahead_grain];
          piece.text.clear();
          for (std::size_t slot = from; slot < to; ++slot) {
            results[slot].tested = false;
            piece_of[slot] = from;
            if (const std::int32_t m = loci[slot]; m != 0)
              homoz::record_marker(plan, marker_of(m), ped, piece.room, results[slot], piece.text);
          }
        },
        [&](std::size_t slot, std::int32_t m, double& stat) {
          test(m, stat, &results[slot], &pieces[piece_of[slot] / markerscan::ahead_grain].text);
        });
  }
  lines.flush();
  if (flagged != 0) homoz::record_flags(flagged, ped);
  popgen_vcdata::popgen_homoz(outstream::outstr, plevel);
}

int do_hom() {
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t trait = missing;
  int code = 0;
  double threshold = missing_real;
  if (!locus_list::getbin(2, narg, words, nloci, loc, lochash, loctyp, trait, code, threshold))
    return dispatch::ended;
  hom_scan(trait, code, threshold);
  return dispatch::ended;
}

// ---- rare-allele burden (`rar`) --------------------------------------------

int do_rar() {
  using namespace interpreter;
  using namespace locus_data;
  double threshold = 0.01;
  std::int32_t k = missing;
  // Any locus, dropped ones included: the type decides what is done.
  locus_list::gettrait(words[2], 0, 0, nloci, loc, lochash, loctyp, k, plevel);
  if (k == missing) {
    outstream::line("ERROR: Need to specify binary trait or a marker.");
    return dispatch::ended;
  }
  if (narg >= 3 && !numwords::read_fval(words[3], threshold)) return dispatch::ended;
  // A minor allele frequency is at most 0.5.
  if (!(threshold > 0.0 && threshold <= 0.5)) {
    outstream::line("ERROR: The rare-allele threshold must lie above 0 and at most 0.5.");
    return dispatch::ended;
  }
  const std::int32_t type = loctyp[ix(k)];
  if (type != locus_types::affection && type != locus_types::marker) return dispatch::ended;
  title((type == locus_types::affection ? " Counts of rare alleles versus "
                                        : " Rare allele carrier status as ") +
        text::quoted(loc[ix(k)]));
  outstream::line("Rare defined as MAF < " + formatter::fw(threshold, 8, 6));
  if (type == locus_types::affection)
    rare::rarecascon(k, threshold, pedigree_data::work, plevel);
  else
    rare::rarecarrier(k, threshold, pedigree_data::work, plevel);
  return dispatch::ended;
}

// ---- F-statistics between populations (`fst`) ------------------------------

int do_fst() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t pop = find_trait();
  if (pop == missing) {
    if (!settle_snps()) return dispatch::ended;
    hom_scan(missing, 0, missing_real);
    return dispatch::ended;
  }
  assoc::Settings s = base_settings();
  set_trait(s, pop);
  s.founders_only = narg >= 3 && words[3].substr(0, 3) == "fou";
  s.code = -1;
  s.mode = assoc::fstats;
  // Every observed member counts towards a population's frequencies,
  // whatever `set wei` says, and no marker's frequencies are the fixed
  // ones.
  s.freqweight = 0;
  const std::string last = word(narg);
  s.fselect = last == "fst" ? 1 : last == "fis" ? 2 : last == "fit" ? 3 : 0;
  popgen_vcdata::popgen_init();
  if (plevel >= -2) title("F-statistics for populations " + text::quoted(loc[ix(pop)]));
  if (plevel < 1) {
    outstream::line("Population membership indicator:");
    const std::vector<std::int32_t> list = {0, pop};
    double p = 1.0;
    tabulation::xtab(tabulation::xtab_table, 0, missing, 1, list, nloci, loc, locpos, loctyp, locnotes,
                     pedigree_data::work, iter, nwid, ndec, p, plevel);
      markerscan::head_of(fst_columns);
  }
  contingency_scan(s, {.kind = s.fselect}, false,
                   [](const assoc::Scan_marker&, double& stat) { statresults::pval = stat; });
  popgen_vcdata::popgen_summary(outstream::outstr, plevel);
  return dispatch::ended;
}

// ---- association (`ass`) ---------------------------------------------------

// The scan of a quantitative trait: each marker's analysis of variance,
// then (unless founders only) the one conditioned on parental genotypes.
// Without gene dropping and with at most the summary lines printed, the
// markers are worked out ahead on several threads a block at a time (a SNP
// still held as a .bed record from its record where work_ahead can), and
// their lines printed and their results stored in order.  Any other marker
// held as a record gets its columns written just before it is tested in
// order.
void quantitative_scan(const assoc::Settings& s, std::int32_t plevel) {
  const markerscan::Scan_options options{.best = 5, .plevel = plevel};
  ped_class::Ped_data& ped = pedigree_data::work;
  std::vector<std::uint8_t> codes;
  std::vector<std::int8_t> work;
  bool stored = true;  // false once a column could not be written
  const auto test = [&](std::int32_t m, double& stat) {
    if (!stored) return;
    const assoc::Scan_marker mk = marker_of(m);
    if (pending_snps::write_column(ped, mk.col, codes, work) != status::ok) {
      outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
      stored = false;
      return;
    }
    doanova(s, mk, ped, stat, plevel);
    if (!s.founders_only) cpganova(s, mk, ped, plevel);
  };
  if (!anova::may_work_ahead(s, plevel)) {
    markerscan::each_marker(description(), options, test);
    return;
  }
  anova::Ahead_plan plan;
  anova::ahead_plan(s, pedigree_data::work, plan);
  std::vector<anova::Ahead_result> results(ix(std::min(locus_data::nloci, markerscan::ahead_block)));
  // The text and work room of each grain, on cache lines of their own,
  // kept for the whole scan; a piece puts its lines in the text of the
  // grain its first marker is in.
  struct alignas(64) Piece {
    std::string text;
    anova::Ahead_room room;
  };
  std::vector<Piece> pieces(results.size() / markerscan::ahead_grain + 1);
  std::vector<std::size_t> piece_of(results.size());
  // The lines of markers worked out ahead, printed a few hundred at a time
  // and before anything else is.
  markerscan::Ahead_lines lines;
  markerscan::each_marker(
      description(), options,
      [&](std::size_t from, std::size_t to, const std::int32_t* loci) {
        Piece& piece = pieces[from / markerscan::ahead_grain];
        piece.text.clear();
        // The markers of the piece a few at a time, side by side.
        std::array<assoc::Scan_marker, anova::ahead_lanes> markers;
        std::array<anova::Ahead_result, anova::ahead_lanes> done;
        std::array<std::size_t, anova::ahead_lanes> slots{};
        std::size_t n = 0;
        const auto work = [&] {
          anova::work_ahead(s, plan, std::span(markers.data(), n), pedigree_data::work, plevel, piece.room,
                            std::span(done.data(), n), piece.text);
          for (std::size_t k = 0; k < n; ++k) results[slots[k]] = done[k];
          n = 0;
        };
        for (std::size_t slot = from; slot < to; ++slot) {
          results[slot].done = false;
          piece_of[slot] = from;
          if (loci[slot] == 0) continue;
          markers[n] = marker_of(loci[slot]);
          slots[n++] = slot;
          if (n == anova::ahead_lanes) work();
        }
        if (n > 0) work();
      },
      [&](std::size_t slot, std::int32_t m, double& stat) {
        const anova::Ahead_result& r = results[slot];
        if (!r.done) {
          lines.flush();
          test(m, stat);
          return;
        }
        if (!stored) return;
        lines.add(std::string_view(pieces[piece_of[slot] / markerscan::ahead_grain].text).substr(r.line, r.length));
        stat = r.stored;
      });
  lines.flush();
}

// The head of the odds-ratio table of the logistic scan, whose headings
// do not sit over their columns.
void odds_head() {
  outstream::line();
  outstream::line("Marker               Allele   OR       95% CI              P-value ");
  outstream::line("-------------------- ------ -------- -------------------- ----------");
}

// How the logistic scan makes its cases: the comparison (code 15..22 and
// threshold) that holds for a case; code 0 an affection status as it is,
// -1 a categorical analysis not yet given its comparison.
struct Response {
  int code = 0;
  double threshold = missing_real;
};

// A categorical analysis by logistic scans: the trait's observed values
// among the members of active pedigrees must be two, and the higher one is
// the case (code 20, ==), as the second level of a two-level covariate is
// its coded level.  Otherwise the error is printed and false returned.
bool two_categories(std::int32_t trait, Response& r) {
  using namespace locus_data;
  const ped_class::Ped_data& ped = pedigree_data::work;
  const std::int32_t q = locpos[ix(trait)];
  std::array<double, 3> seen{};
  std::int32_t k = 0;
  for (std::int32_t f = 1; f <= ped.nped && k <= 2; ++f) {
    if (ped.actset[ix(f)] < 1) continue;
    for (std::int32_t i = ped.num[ix(f - 1)] + 1; i <= ped.num[ix(f)] && k <= 2; ++i) {
      const double v = ped_class::plocus_el(ped, i, q);
      if (v == missing_real || std::find(seen.begin(), seen.begin() + k, v) != seen.begin() + k) continue;
      seen[ix(k++)] = v;
    }
  }
  if (k != 2) {
    outstream::line("ERROR: A logistic scan needs a trait of two categories: " + text::quoted(loc[ix(trait)]) +
                    (k > 2 ? " has more." : " has fewer."));
    return false;
  }
  r.code = 20;
  r.threshold = std::max(seen[0], seen[1]);
  return true;
}

// The logistic scan's line of marker m (frequencies a) from its fit's
// status st, coefficient statval[1], variance statval[3] and P-value,
// appended to text at the verbosities of the summary; a fit without an
// estimate (the outcomes separated, the SNP's column aliased, a runaway
// fit) says so, without an odds ratio or a P-value.  A marker of one
// allele has its note and no line, as in the linear scan.  Whether the
// fit gave an estimate.
bool logistic_line(std::int32_t m, const alleles_class::Allele_data& a, int st,
                   const std::array<double, 4>& statval, double pval, std::int32_t plevel, std::string& text) {
  using namespace locus_data;
  // A fit abandoned at a ctrl-C: the scan stops there, without its line.
  if (st == status::interrupted) return false;
  const std::string sep(1, outstream::tabsep);
  const char* why = st == status::separated ? "separated"
                    : st == status::singular ? "aliased"
                    : st == status::not_a_number || st == status::no_convergence ? "no fit"
                                                                                  : nullptr;
  if (why != nullptr) {
    if (markerscan::summary_level(plevel) && a.nall >= 2) {
      text += text::pad(loc[ix(m)], 20) + sep + "   " + std::string(3, ' ') + sep + formatter::aw("--", 8) + sep +
              formatter::aw("--", 8) + " -- " + formatter::aw("--", 8) + sep + formatter::aw(".", 10) + sep + why;
      text += '\n';
    }
    return false;
  }
  const double b = statval[1];
  const double sd = std::sqrt(std::max(statval[3], 0.0));
  const double bb = std::fabs(b);
  const std::int32_t allele = a.nall >= 1 ? a.alleles[ix(b >= 0.0 && a.nall >= 2 ? 2 : 1)] : 0;
  if (markerscan::summary_level(plevel) && a.nall >= 2) {
    text += text::pad(loc[ix(m)], 20) + sep + "   " + text::pad(text::trim(wrall(allele, 3)), 3) + sep +
            formatter::fw(std::exp(bb), 8, 3) + sep + formatter::fw(std::exp(bb - 1.96 * sd), 8, 3) + " -- " +
            formatter::fw(std::exp(bb + 1.96 * sd), 8, 3) + sep + formatter::gw_readback(pval, 10, 4) + sep +
            text::pad(locnotes[ix(m)], 22);
    text += '\n';
  }
  return true;
}

// The per-marker regressions (`ass <tra> [cov <c>].. snp`): for each active
// diploid marker the model of the trait on the covariates and the marker's
// allele counts, linear for a quantitative trait as it is (regress, one
// line per allele column), logistic for an affection status or a trait made
// two-valued by the comparison of r (binreg with its gene-dropping test,
// then the odds-ratio line).  The marker's P-value is its statistic.
// Fits that draw nothing and print nothing but the scan's lines are worked
// out ahead on several threads a block at a time (regression::snp_plan),
// and their lines printed and their results stored in marker order; any
// other marker is fitted in order on the calling thread.
void snp_scan(std::int32_t trait, const Response& r, std::int32_t plevel) {
  using namespace locus_data;
  using interpreter::nord;
  const bool linear = locus_types::isqtrait(loctyp[ix(trait)]) && r.code == 0;
  const std::int32_t ncov = nord;
  std::vector<std::int32_t>& list = locord;
  if (list.size() < ix(ncov) + 3) list.resize(ix(ncov) + 3, 0);
  const std::int32_t n = ncov + 2;
  list[ix(ncov + 2)] = trait;
  nord = n;
  ped_class::Ped_data& ped = pedigree_data::work;
  std::vector<std::uint8_t> codes;
  std::vector<std::int8_t> work;
  bool stored = true;
  const std::size_t slot = ix(statresults::whlik);
  const markerscan::Scan_options options{.best = 5, .plevel = plevel};
  regression::Regress_options lo{.mode = regression::scan_mode, .coding = 1, .plevel = std::max(plevel, 0)};
  regression::Glm_options go{.model = 2, .coding = interpreter::marker_coding, .sim = true,
                             .useimp = interpreter::useimp == 1, .code = r.code, .threshold = r.threshold,
                             .iter = interpreter::iter, .mincnt = interpreter::mincnt, .plevel = plevel - 2};
  std::string line;
  // The marker fitted on the calling thread.
  const auto test = [&](std::int32_t m, double& stat) {
    if (!stored) return;
    if (pending_snps::write_column(ped, locpos[ix(m)], codes, work) != status::ok) {
      outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
      stored = false;
      return;
    }
    list[ix(ncov + 1)] = m;
    alleles_class::Allele_data& a = alleles_class::allele_buffer;
    freq(locpos[ix(m)], loctyp[ix(m)], interpreter::freqmode, ped, a);
    if (linear) {
      lo.marker = m;
      // A marker nobody is complete for keeps the P of no fit.
      (void)regression::regress_scan(lo, n, list, view(), a, ped,
                                     {statresults::mlik[slot], statresults::mpar[slot], statresults::pval});
    } else {
      go.marker = m;
      double shape = 1.0;
      const int st = regression::binreg_scan(go, n, list, view(), a, ped, shape,
                                             {statresults::mlik[slot], statresults::mpar[slot],
                                              statresults::statval, statresults::pval});
      line.clear();
      const bool estimated = logistic_line(m, a, st, statresults::statval, statresults::pval, plevel, line);
      outstream::put(line);
      // The marker's statistic stays missing without an estimate.
      if (!estimated) {
        stat = basics::missing_real;
        return;
      }
    }
    stat = statresults::pval;
  };
  regression::Snp_plan plan;
  regression::snp_plan(linear, lo, go, n, list, view(), ped, plan);
  if (!plan.ahead) {
    markerscan::each_marker(description(), options, test);
    return;
  }
  struct Result {
    regression::Snp_fit fit;
    std::size_t line = 0, length = 0;
    bool estimated = false;
  };
  std::vector<Result> results(ix(std::min(nloci, markerscan::ahead_block)));
  // The text, fits' room and frequencies of each grain, on cache lines of
  // their own, kept for the whole scan; a piece puts its lines in the text
  // of the grain its first marker is in.
  struct alignas(64) Piece {
    std::string text;
    regression::Snp_room room;
    alleles_class::Allele_data alleles;
  };
  std::vector<Piece> pieces(results.size() / markerscan::ahead_grain + 1);
  std::vector<std::size_t> piece_of(results.size());
  markerscan::Ahead_lines lines;
  const ped_class::Ped_data& data = ped;
  std::int32_t last = 0;  // the last marker reported, when worked out ahead
  bool said = false;      // the error of a trait of one value printed
  // The listing of the best results follows the lines still kept.
  markerscan::each_marker(
      description(), {.plevel = plevel},
      [&](std::size_t from, std::size_t to, const std::int32_t* loci) {
        Piece& piece = pieces[from / markerscan::ahead_grain];
        piece.text.clear();
        alleles_class::Allele_data& a = piece.alleles;
        if (a.alleles.empty()) alleles_class::setup_freq(10, a);
        for (std::size_t k = from; k < to; ++k) {
          Result& res = results[k];
          res.fit.done = false;
          piece_of[k] = from;
          const std::int32_t m = loci[k];
          // After a ctrl-C the block's markers are left: the scan prints
          // none of them, and a fit with covariates takes a millisecond.
          if (m == 0 || interrupt::irupt != 0 || pending_snps::record_at(locpos[ix(m)], data) > 0) continue;
          freq(locpos[ix(m)], loctyp[ix(m)], interpreter::freqmode, data, a);
          res.line = piece.text.size();
          regression::snp_work_out(plan, m, view(), a, data, piece.room, res.fit, piece.text);
          if (!res.fit.done) {
            piece.text.resize(res.line);
            continue;
          }
          res.estimated = linear || logistic_line(m, a, res.fit.status, res.fit.statval, res.fit.pval, plevel,
                                                  piece.text);
          res.length = piece.text.size() - res.line;
        }
      },
      [&](std::size_t k, std::int32_t m, double& stat) {
        const Result& res = results[k];
        if (!res.fit.done) {
          lines.flush();
          last = 0;
          test(m, stat);
          said = said || plan.one_value;
          return;
        }
        if (!stored) return;
        if (plan.one_value && !said) {
          lines.flush();
          outstream::line();
          outstream::line(regression::snp_one_value_error());
          said = true;
        }
        lines.add(std::string_view(pieces[piece_of[k] / markerscan::ahead_grain].text).substr(res.line, res.length));
        const regression::Snp_fit& f = res.fit;
        statresults::mlik[slot] = f.lik;
        statresults::mpar[slot] = f.npar;
        statresults::pval = f.pval;
        if (!linear)
          for (std::size_t j = 1; j <= 3; ++j) statresults::statval[j] = f.statval[j];
        stat = res.estimated ? f.pval : basics::missing_real;
        last = m;
      });
  lines.flush();
  markerscan::note_interrupted();
  markerscan::close_scan(options);
  // The last marker's frequencies, fit and flags, as the plain loop leaves them.
  if (last != 0) {
    list[ix(ncov + 1)] = last;
    alleles_class::Allele_data& a = alleles_class::allele_buffer;
    freq(locpos[ix(last)], loctyp[ix(last)], interpreter::freqmode, ped, a);
    regression::snp_finish(plan, last, view(), a, ped);
  }
}

// The test against the allele counts of the VCF file named: the store
// opened, the file opened as a text port, the test, the port closed.
void vcf_scan(const assoc::Settings& s, std::int32_t trait, const std::string& file, std::int32_t plevel) {
  const markerscan::Scan_options options{.best = 5, .plevel = plevel};
  markerscan::open_scan(description(), options);
  fileio::Ioport port;
  int ios = 0;
  if (!file.empty()) fileio::open_port(file, port, "r", ios);
  if (file.empty() || ios != 0) {
    outstream::screen_line();
    outstream::screen_line("ERROR:  Problem opening VCF file " + text::quoted(file) + ".");
    outstream::screen_line();
    return;
  }
  vcfcontrols::Vcf_options o;
  o.trait = trait;
  o.code = s.code;
  o.threshold = s.threshold;
  o.founders_only = s.founders_only;
  const auto& f = interpreter::vcf_fields;
  o.names = {f[1], f[2], f[3], f[4]};
  vcfcontrols::vcfcascon(o, port, pedigree_data::work, plevel);
  if (port.type != fileio::closed_port) fileio::close_port(port, ios);
  markerscan::close_scan(options);
}

// The marker of `ibd <mar>` into the settings: its column written (a SNP
// still held as a .bed record), its frequencies, and the check that drops
// can follow it (every untyped member given a genotype, the genotypes
// fitting the pedigrees).  False after the error is reported.
bool ibd_marker(std::int32_t k, assoc::Settings& s) {
  using namespace locus_data;
  ped_class::Ped_data& ped = pedigree_data::work;
  if (!settle_snps()) return false;
  alleles_class::Allele_data& freqs = alleles_class::allele_buffer2;
  freq(locpos[ix(k)], loctyp[ix(k)], interpreter::freqmode, ped, freqs);
  s.ibd = {locpos[ix(k)], &freqs, &ped};
  if (freqs.nall < 1) {
    outstream::line("ERROR: Nobody is typed at the IBD marker " + text::quoted(loc[ix(k)]) + ".");
    return false;
  }
  if (s.iter == 0 || genedrop_sim::ibd_usable(s.ibd, interpreter::plevel) == status::ok) return true;
  outstream::line("ERROR: Gene dropping cannot follow the inheritance pattern at " + text::quoted(loc[ix(k)]) +
                  ".");
  return false;
}

int do_ass() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t trait = find_trait();
  assoc::Settings s = base_settings();
  bool vcf = false, snp = false;
  std::string vcffile;
  std::int32_t ibd = missing;
  nord = 0;
  // Category labels in the options (`ass <cat> == <label>`) become their
  // codes: the scan starts after word 2, the trait the operator follows.
  preparser::preparser(2, narg, words);
  int pos = 3;
  while (pos <= narg) {
    const std::string_view w = words[ix(pos)];
    if (comp_ops::iscomp(w)) {
      int code = 0;
      if (!comp_ops::docomp(pos, words, code, s.threshold)) return dispatch::ended;
      s.code = code;
      continue;
    }
    const std::string_view w3 = w.substr(0, 3);
    const bool another = pos < narg;
    // The analysis words gen, snp, fre, maf, ris and vcf each replace the
    // one before.
    if (w3 == "gen" || w3 == "snp" || w3 == "fre" || w3 == "maf" || w3 == "ris") vcf = snp = false;
    if (w3 == "cat") {
      s.code = -1;
    } else if (w3 == "gen") {
      s.mode = assoc::genotypic;
    } else if (w3 == "snp") {
      snp = true;
    } else if (w3 == "fre") {
      s.mode = assoc::frequencies;
    } else if (w3 == "maf") {
      s.mode = assoc::minor;
    } else if (w3 == "ris") {
      s.mode = assoc::risk;
    } else if (w3 == "fou") {
      s.founders_only = true;
    } else if (w3 == "ibd" && another) {
      ++pos;
      locus_list::gettrait(words[ix(pos)], locus_types::marker, locus_types::marker, nloci, loc, lochash,
                           loctyp, ibd, plevel);
      // A P-value said to be conditioned must be: without the marker the
      // command stops rather than drop unconditioned.
      if (ibd == missing) {
        outstream::line("ERROR: Need to specify IBD marker.");
        return dispatch::ended;
      }
    } else if (w3 == "cov" && another) {
      ++pos;
      std::int32_t k = missing;
      locus_list::gettrait(words[ix(pos)], 0, 0, nloci, loc, lochash, loctyp, k, plevel);
      if (k != missing) {
        locord.resize(std::max(locord.size(), ix(nord) + 2), 0);
        locord[ix(++nord)] = k;
      }
    } else if (w3 == "vcf" && another) {
      // The name whole from the command line, as a word would cut it.
      ++pos;
      vcf = true;
      s.mode = assoc::allelic;
      snp = false;
      std::string name = raw_word(pos);
      file_words::expandtilde(name);
      vcffile = std::string(text::trim(name));
    } else {
      outstream::line("Skipping unknown keyword " + text::quoted(w) + ".");
    }
    ++pos;
  }
  if (trait == missing) {
    outstream::line("ERROR: Need to specify trait locus.");
    return dispatch::ended;
  }
  set_trait(s, trait);
  const std::int32_t type = loctyp[ix(trait)];
  if (type == 11 && s.code == 0) s.code = -1;
  // The logistic scan of a categorical analysis models the second of the
  // trait's two values against the first; more or fewer have no such model.
  Response response{.code = s.code, .threshold = s.threshold};
  if (snp && s.code == -1 && !two_categories(trait, response)) return dispatch::ended;

  title("Allelic association testing for trait " + text::quoted(loc[ix(trait)]));
  const auto note = [](std::string_view text) {
    outstream::line(text);
    outstream::line();
  };
  if (s.founders_only) note("NOTE:  Analysis restricted to founders only.");
  if (s.code >= 1) {
    comp_ops::defpro(s.code, s.threshold, true);
    outstream::line();
  }
  if (s.code == -1) note("NOTE:  Categorical trait analysis performed.");
  if (s.mode == assoc::genotypic) note("NOTE:  Genotypic rather than allelic association test.");
  if (snp)
    note(locus_types::isqtrait(type) && s.code == 0 ? "NOTE:  Showing allelic betas for diallelic markers."
                                                    : "NOTE:  Showing allelic odds ratios for diallelic markers.");
  if (plevel < 1 && s.code != -1) {
    if (s.mode == assoc::frequencies) note("NOTE:  Showing allele frequencies in cases and controls.");
    if (s.mode == assoc::minor) note("NOTE:  Showing minor allele frequencies in cases and controls.");
    if (s.mode == assoc::risk) note("NOTE:  Showing risk allele frequencies in cases and controls.");
  }
  // The regressions and the test against a VCF file drop no genotypes
  // through the pedigrees: the conditioning is only the gene-drop tests'.
  const bool conditioned = ibd != missing && !snp && !vcf;
  if (conditioned) note("NOTE:  Gene dropping is conditional on IBD at " + text::quoted(loc[ix(ibd)]) + ".");
  if (nord > 0) {
    std::string text = "NOTE:  Covariates are:";
    for (std::int32_t i = 1; i <= nord; ++i) text += " " + text::quoted(loc[ix(locord[ix(i)])]);
    note(text + ".");
  }
  const bool contingency = !locus_types::isqtrait(type) || s.code != 0;
  if (markerscan::summary_level(plevel)) {
    // The test against a VCF file has a head of its own; a quantitative
    // trait's head follows the trait's type.
    if (snp && s.code != -1) {
      if (locus_types::isqtrait(type)) markerscan::head_of(beta_columns);
      else odds_head();
    } else if (vcf && s.code != -1) {
      if (locus_types::isqtrait(type)) markerscan::head_of(beta_columns);
    } else if (s.mode == assoc::allelic || s.code == -1) {
      markerscan::head({.nparam = "Allels", .statistic = "Chi-square", .iters = 8});
    } else if (s.mode == assoc::genotypic) {
      markerscan::head({.nparam = "Gtps  ", .statistic = "Chi-square", .iters = 8});
    } else {
          markerscan::head_of(frequency_columns);
    }
  }
  if (conditioned && !ibd_marker(ibd, s)) return dispatch::ended;
  if (snp) {
    if (settle_snps()) snp_scan(trait, response, plevel);
    return dispatch::ended;
  }
  if (!contingency) {
    quantitative_scan(s, plevel);
    return dispatch::ended;
  }
  if (vcf) {
    if (settle_snps()) vcf_scan(s, trait, vcffile, plevel);
    return dispatch::ended;
  }
  // The transmission test runs beside the case-control test of an
  // affection status or a dichotomised trait, reading a marker as that
  // test reads it.
  const bool with_rctdt = (type == locus_types::affection || s.code >= 1) && s.mode < 12 && plevel >= -1;
  contingency_scan(s, {.best = 5, .plevel = plevel}, true,
                   [&](const assoc::Scan_marker& mk, double&) {
                     if (with_rctdt && !locus_types::isxlinked(mk.type))
                       rctdt::rctdt(s, mk, pedigree_data::work, plevel);
                   });
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("ass", do_ass, true);
  dispatch::add("fst", do_fst, true);
  dispatch::add("hom", do_hom, true);
  dispatch::add("rar", do_rar, true);
  // The contingency scans read the records or write a marker's columns
  // just before they need them; the other forms write every column first.
  // hom tests a SNP from its record where it can and writes the columns of
  // any other marker just before it tests it.
  for (const char* k : {"ass", "fst", "hom"}) dispatch::leave_records(k, "", dispatch::always);
}

}  // namespace commands_association
