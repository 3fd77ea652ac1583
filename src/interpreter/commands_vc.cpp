// The variance-component and threshold model commands:
//   var <tra> [ce|ae|ace|ade|ge|aqe (ibs|inline|<mar> [+ <mar> ...])] [cov <var> [+ <var> ...]] [lik]
//   mft <tra> (the same words)
//   qtl <tra> [ful] [cqe] [mft] [cov <locus list>]
//   mgt <tra> [cov <locus list>]   (the sibling-pair form is the family tests')
//   gri <aff> [ae|ce] [<lo> [<hi> [<n>]]]
// Option words are matched on their first three letters (`ce`, `ae` and
// `ge` exactly); a "+" repeats the option word before it with the next
// word.  A model word sets the model outright, so a `lik` before it is lost.
// Each fit first moves the last-results slot (statresults::whlik), so that
// `lrt` compares the last two fits; `mgt` keeps its base model in slot 1
// and each marker's model in slot 2.

#include <cstdint>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/read_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "interpreter/commands_vc.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/statfuns.hpp"
#include "quantgen/mftgrid.hpp"
#include "quantgen/sibqtl.hpp"
#include "quantgen/varcom.hpp"
#include "sampling/peeling.hpp"
#include "scripting/iobuff.hpp"

namespace commands_vc {

namespace {

using basics::ix;
using interpreter::missing;

constexpr std::int32_t lik_flag = 128;
constexpr std::size_t most_markers = 10;

void skipping(const std::string& what) { outstream::line("Skipping " + what); }

// The session's settings of a fit.
void settings(varcom::Vc_options& o) {
  using namespace interpreter;
  o.coding = marker_coding;
  o.plevel = plevel;
  o.burnin = burnin;
  o.iter = iter;
  o.invalg = invalg;
  o.optimizer = optimizer;
  o.tol = tolerance;
}

void append(std::int32_t k) {
  using namespace locus_data;
  using interpreter::nord;
  if (locord.size() <= ix(nord + 1)) locord.resize(ix(nord + 2), 0);
  locord[ix(++nord)] = k;
}

// The quantitative or affection trait of word 2, or missing after the
// error line.
std::int32_t model_trait() {
  using namespace interpreter;
  const std::int32_t trait = lookup_trait(2, locus_types::quantitative, locus_types::affection, plevel);
  if (trait == missing) outstream::line("ERROR: Need to specify trait.");
  return trait;
}

// `var` (type 1) and `mft` (type 2).
int fit_model(std::int32_t type) {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t trait = model_trait();
  if (trait == missing) return dispatch::ended;
  varcom::Vc_options o;
  o.type = type;
  std::int32_t model = 4;
  nord = 0;
  std::string current;
  for (int i = 3; i <= narg;) {
    const std::string w = word(i);
    if (w != "+") current = key(i);
    if (current == "ce" || current == "CE") {
      model = 1;
      ++i;
    } else if (current == "ae" || current == "AE") {
      model = 2;
      ++i;
    } else if (current == "ace" || current == "ACE") {
      model = 3;
      ++i;
    } else if (current == "ade" || current == "ADE") {
      model = 4;
      ++i;
    } else if (current == "ge" || current == "GE") {
      model = 9;
      ++i;
    } else if ((current == "aqe" || current == "AQE") && i < narg) {
      model = 5;
      const std::string next = word(i + 1);
      if (next == "ibs") {
        model = 6;
      } else if (next == "inline") {
        model = 8;
      } else {
        const std::int32_t m = lookup_trait(i + 1, locus_types::marker, locus_types::marker, -1);
        if (m == missing)
          skipping(text::quoted(next) + ": not an active marker.");
        else if (o.marks.size() <= most_markers)
          o.marks.push_back(m);
      }
      i += 2;
    } else if (current == "lik") {
      model += lik_flag;
      ++i;
    } else if (current == "cov" && i < narg) {
      const std::int32_t k = lookup_trait(i + 1, 0, 0, -1);
      if (k == missing)
        skipping(text::quoted(word(i + 1)) + ": not an active trait.");
      else
        append(k);
      i += 2;
    } else {
      skipping("unknown keyword " + text::quoted(w) + ".");
      ++i;
    }
  }
  if (type == 2 && locus_types::kind(loctyp[ix(trait)]) != locus_types::affection) {
    outstream::line("ERROR: The threshold model needs an affection trait.");
    return dispatch::ended;
  }
  append(trait);
  o.marker = locus_list::findml(nord, locord, loctyp);
  settings(o);
  statresults::whlik = 3 - statresults::whlik;
  if (o.marker != missing)
    freq(locpos[ix(o.marker)], loctyp[ix(o.marker)], freqmode, pedigree_data::work, alleles_class::allele_buffer);
  std::int32_t nobs = 0;
  const auto slot = ix(statresults::whlik);
  const int st = varcom::varcom(o, model, nord, locord, view(), alleles_class::allele_buffer, pedigree_data::work,
                                {nobs, statresults::mlik[slot], statresults::mpar[slot], statresults::pval});
  // Nothing was fitted: the slot before stays the latest.
  if (st != status::ok) statresults::whlik = 3 - statresults::whlik;
  return dispatch::ended;
}

// The covariates of a locus list from word `first` on into locord (nord
// of them).
void load_covariates(int first) {
  using namespace interpreter;
  using namespace locus_data;
  nord = 0;
  if (first > narg) return;
  locus_list::loadnam(first, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord, locord, 0,
                      0);
}

}  // namespace

// `mgt <tra> [cov <locus list>]`: each biallelic autosomal marker's expected
// allele dose (from single-locus peeling) as a fixed effect of an AE model,
// tested by the likelihood ratio against the model without it.  The base
// model stays in result slot 1, the last marker's in slot 2.
int measured_genotype() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t trait = lookup_trait(2, locus_types::quantitative, locus_types::affection, plevel);
  if (trait == missing) {
    outstream::line("ERROR: Needed to specify a trait.");
    return dispatch::ended;
  }
  nord = 0;
  if (narg >= 3 && key(3) == "cov") load_covariates(4);
  const std::string trait_name(text::rtrim(loc[ix(trait)]));
  outstream::line();
  outstream::line(std::string(48, '-'));
  outstream::line("Measured genotype analysis for trait " + text::quoted(trait_name));
  outstream::line(std::string(48, '-'));
  outstream::line();
  const std::string head = "Marker               Typed  Allels Chi-square Asy P ";
  const std::string dashes = "-------------------- ------ ------ ---------- ------";
  if (plevel == -1 || plevel == 0) {
    outstream::line(head);
    outstream::line(dashes);
  }
  varcom::Vc_options o;
  o.type = locus_types::kind(loctyp[ix(trait)]) == locus_types::affection ? 2 : 1;
  settings(o);
  o.plevel = plevel - 2;
  const std::int32_t ncov = nord;
  append(trait);
  statresults::whlik = 2;
  std::int32_t nobs = 0;
  std::int32_t model = lik_flag + 2;
  if (varcom::varcom(o, model, nord, locord, view(), alleles_class::allele_buffer, pedigree_data::work,
                     {nobs, statresults::mlik[1], statresults::mpar[1], statresults::pval}) != status::ok)
    return dispatch::ended;
  std::int32_t dose = 0;
  int rc = 0;
  addtmpvar("DOSE", pedigree_data::work, dose, rc);
  if (rc != 0 || dose < 1) {
    outstream::line("ERROR: Memory allocation problem.");
    return dispatch::ended;
  }
  // Covariates, then the dose, then the trait.
  locord[ix(ncov + 1)] = dose;
  append(trait);
  peeling::Options po;
  po.mode = peeling::probabilities;
  po.dose_col = locpos[ix(dose)];
  po.maxit = emiter;
  po.verbosity = plevel - 2;
  peeling::Marker_tables tables;
  peeling::Room room;
  markerscan::each_marker(text::rtrim(iobuff::lin), {.markers = markerscan::Marker_class::autosomal},
                          [&](std::int32_t m, double& stat) {
    alleles_class::Allele_data& buf = alleles_class::allele_buffer;
    freq(locpos[ix(m)], loctyp[ix(m)], freqmode, pedigree_data::work, buf);
    if (buf.nall != 2) return;
    // The last marker fitted keeps slot 2 for `lrt` when this one's fit fails.
    const double kept_lik = statresults::mlik[2];
    const std::int32_t kept_par = statresults::mpar[2];
    double total = 0.0;
    std::int32_t impossible = 0;
    peeling::dopeel(po, locpos[ix(m)], buf, pedigree_data::work, tables, room, total, impossible);
    statresults::mlik[2] = -2.0 * total;
    std::int32_t code = lik_flag + 2;
    nobs = 0;
    const int st = varcom::varcom(o, code, nord, locord, view(), buf, pedigree_data::work,
                                  {nobs, statresults::mlik[2], statresults::mpar[2], statresults::pval});
    // A fit that failed (its note printed) or was interrupted tests
    // nothing: the marker's slot stays missing, and an interrupted fit,
    // which ends the scan, has no line either.
    if (st != status::ok) {
      statresults::mlik[2] = kept_lik;
      statresults::mpar[2] = kept_par;
    }
    if (st == status::interrupted || interrupt::irupt != 0) return;
    if (plevel >= 1) {
      outstream::line(head);
      outstream::line(dashes);
    }
    const char t = outstream::tabsep;
    const std::string start =
        text::pad(loc[ix(m)], 20) + t + formatter::iw(nobs, 6) + t + formatter::iw(buf.nall, 6) + t;
    if (st != status::ok) {
      outstream::line(start + formatter::aw("-", 10) + t + formatter::aw("-", 6));
      return;
    }
    const double chisq = statresults::mlik[1] - statresults::mlik[2];
    const std::int32_t df = statresults::mpar[2] - statresults::mpar[1];
    statresults::pval = statfuns::chip(chisq, df);
    outstream::line(start + formatter::fw(chisq, 10, 1) + t + pstring(statresults::pval));
    stat = statresults::pval;
  });
  return dispatch::ended;
}

namespace {

int do_var() { return interpreter::values_bounded() ? fit_model(1) : dispatch::ended; }
int do_mft() { return interpreter::values_bounded() ? fit_model(2) : dispatch::ended; }
// `qtl <tra> [ful] [cqe] [mft] [cov <locus list>]`: linkage by variance
// components, marker by marker on sibships, or with `ful` on whole
// pedigrees over windows of nearby markers (model A+Q, C+Q with `cqe`).
int do_qtl() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t trait = model_trait();
  if (trait == missing) return dispatch::ended;
  const std::string trait_name(text::rtrim(loc[ix(trait)]));
  const std::string dashes(57, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("VC linkage analysis for trait " + text::quoted(trait_name) + " v. all markers");
  outstream::line(dashes);
  std::int32_t mode = 1;
  varcom::Vc_options o;
  nord = 0;
  for (int i = 3; i <= narg; ++i) {
    const std::string k = key(i);
    if (k == "ful") {
      mode = 5;
    } else if (k == "cqe") {
      mode = 7;
    } else if (k == "mft") {
      o.type = 2;
    } else if (k == "cov" && i < narg) {
      load_covariates(i + 1);
      o.marker = locus_list::findml(nord, locord, loctyp);
      break;
    } else {
      skipping("unknown keyword " + text::quoted(word(i)) + ".");
    }
  }
  append(trait);
  if (plevel < 1 && nord >= 2) {
    std::string l = " Fixed: " + trait_name + " ~ mu";
    for (std::int32_t c = 1; c < nord; ++c) {
      l += " + " + std::string(text::rtrim(loc[ix(locord[ix(c)])]));
      if (locord[ix(c)] == o.marker) l += "(M)";
    }
    outstream::line(l);
  }
  ped_class::Ped_data& ped = pedigree_data::work;
  alleles_class::Allele_data& buf = alleles_class::allele_buffer;
  const std::string_view description = text::rtrim(iobuff::lin);
  if (mode == 1) {
    const markerscan::Columns sibs{.nparam = "HSibs ", .statistic = "lod score ", .iters = 6, .typed = "FSibs "};
    if (markerscan::summary_level(plevel)) markerscan::head(sibs);
    sibqtl::Sib_room room;
    markerscan::each_marker(description, {.markers = markerscan::Marker_class::autosomal},
                            [&](std::int32_t m, double& stat) {
      freq(locpos[ix(m)], loctyp[ix(m)], freqmode, ped, buf);
      const sibqtl::Sib_options so{.trait = loc[ix(trait)], .traitcol = locpos[ix(trait)], .marker = loc[ix(m)],
                                   .markercol = locpos[ix(m)], .invalg = invalg, .tol = tolerance[1],
                                   .plevel = plevel};
      sibqtl::sibqtl(so, buf, ped, room, statresults::pval);
      stat = statresults::pval;
    });
    return dispatch::ended;
  }
  if (plevel < 1) {
    const markerscan::Columns fams{.nparam = "NPheno", .statistic = "lod score ", .iters = 6, .typed = "NFams "};
    markerscan::head(fams);
  }
  if (o.marker != missing) freq(locpos[ix(o.marker)], loctyp[ix(o.marker)], freqmode, ped, buf);
  settings(o);
  const markerscan::Scan_options scan{.markers = markerscan::Marker_class::autosomal};
  markerscan::open_scan(description, scan);
  {
    const markerscan::Scan_guard guard;
    const sibqtl::Map_view mv{nloci, loc, loctyp, group, map};
    std::vector<std::int32_t> marks;
    std::int32_t core = 1;
    while (core <= nloci && interrupt::irupt == 0) {
      std::int32_t nmark = 0;
      sibqtl::nearloc(core, closedist, maxcluster, mv, nmark, marks, plevel);
      if (nmark < 1) continue;
      o.marks.assign(marks.begin(), marks.begin() + nmark + 1);
      std::int32_t model = mode;
      std::int32_t nobs = 0;
      statresults::whlik = 3 - statresults::whlik;
      const auto slot = ix(statresults::whlik);
      const int st = varcom::varcom(o, model, nord, locord, view(), buf, ped,
                                    {nobs, statresults::mlik[slot], statresults::mpar[slot], statresults::pval});
      if (st != status::ok) statresults::whlik = 3 - statresults::whlik;
      // The window's P belongs to its first marker, whatever loci lie
      // between the window's markers; a window whose fit failed (its note
      // printed) or was interrupted tested nothing, and keeps no P.
      double& stat = locstat[ix(marks[1])];
      stat = st == status::ok ? statresults::pval : basics::missing_real;
      markerscan::bound_pvalue(stat, scan.kind);
    }
  }
  markerscan::close_scan(scan);
  return dispatch::ended;
}
// `gri <aff> [ae|ce] [<lo> [<hi> [<n>]]]`: the threshold-model likelihood
// over a grid of the heritability (ae) or common-environment share (ce).
int do_gri() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t trait = lookup_trait(2, locus_types::affection, locus_types::affection, plevel);
  if (trait == missing) {
    outstream::line("ERROR: Need to specify binary trait.");
    return dispatch::ended;
  }
  mftgrid::Grid_options o;
  o.traitcol = locpos[ix(trait)];
  o.prevalence = prevalence;
  o.plevel = plevel;
  int numbers = 0;
  for (int i = 3; i <= narg; ++i) {
    const std::string w = word(i);
    if (w == "ce" || w == "CE") {
      o.model = 2;
    } else if (w == "ae" || w == "AE") {
      o.model = 1;
    } else if (numwords::is_strict_real(w)) {
      const double v = fval(w);
      ++numbers;
      if (numbers == 1) o.lo = v > 0.0 ? v : 0.0;
      if (numbers == 2) o.hi = v < 1.0 ? v : 1.0;
      if (numbers == 3) o.n = v;
    } else {
      skipping("unknown keyword " + text::quoted(w) + ".");
    }
  }
  // Refused before the heading: no point, or more than can be counted.
  if (mftgrid::check_plan(mftgrid::plan(o.lo, o.hi, o.n)) != status::ok) return dispatch::ended;
  statresults::whlik = 3 - statresults::whlik;
  outstream::line();
  outstream::line(std::string(54, '-'));
  outstream::line("Multifactorial threshold model for trait " + text::quoted(loc[ix(trait)]));
  outstream::line(std::string(54, '-'));
  const auto slot = ix(statresults::whlik);
  // No eligible cases or an interrupt: the note is printed and the
  // results are 0, 1, 0.
  if (mftgrid::domft(o, pedigree_data::work, {statresults::mlik[slot], statresults::mpar[slot],
                                              statresults::statval[1]}) != status::ok)
    return dispatch::ended;
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("var", do_var, true);
  dispatch::add("mft", do_mft, true);
  dispatch::add("qtl", do_qtl, true);
  dispatch::add("gri", do_gri, true);
}

}  // namespace commands_vc
