// The variance-component and threshold model commands:
//   var <tra> [ce|ae|ace|ade|ge|aqe (ibs|inline|<mar> [+ <mar> ...])] [cov <var> [+ <var> ...]] [lik]
//   mft <tra> (the same words)
// Option words are matched on their first three letters (`ce`, `ae` and
// `ge` exactly); a "+" repeats the option word before it with the next
// word.  A model word sets the model outright, so a `lik` before it is lost.
// Each fit first moves the last-results slot (statresults::whlik), so that
// `lrt` compares the last two fits.

#include <cstdint>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/statresults.hpp"
#include "quantgen/varcom.hpp"

namespace commands_vc {

namespace {

using basics::ix;
using interpreter::missing;

constexpr std::int32_t lik_flag = 128;
constexpr std::size_t most_markers = 10;

void skipping(const std::string& what) { outstream::line("Skipping " + what); }

// `var` (type 1) and `mft` (type 2).
int fit_model(std::int32_t type) {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t trait = lookup_trait(2, locus_types::quantitative, locus_types::affection, plevel);
  if (trait == missing) {
    outstream::line("ERROR: Need to specify trait.");
    return dispatch::ended;
  }
  varcom::Vc_options o;
  o.type = type;
  std::int32_t model = 4;
  nord = 0;
  auto append = [&](std::int32_t k) {
    if (locord.size() <= ix(nord + 1)) locord.resize(ix(nord + 2), 0);
    locord[ix(++nord)] = k;
  };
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
  o.coding = marker_coding;
  o.plevel = plevel;
  o.burnin = burnin;
  o.iter = iter;
  o.invalg = invalg;
  o.optimizer = optimizer;
  o.tol = tolerance;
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

int do_var() { return fit_model(1); }
int do_mft() { return fit_model(2); }
int do_qtl() {
  dispatch::not_available("qtl");
  return dispatch::ended;
}
int do_gri() {
  dispatch::not_available("gri");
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
