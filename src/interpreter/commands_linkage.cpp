// The sibling-pair linkage scans of a quantitative trait over every active
// autosomal marker: `he1` (squared differences), `he2` (cross-products),
// `sib` (sums and differences weighted by the sibling correlation) and
// `vis` (the two squared-statistic fits combined).  Each reads its trait
// and options, prints its title and column head, and leaves each marker's
// P-value in the per-locus statistic store.  `asp` tests allele sharing
// of affected sibling pairs at every such marker.

#include <cmath>
#include <cstdint>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/statresults.hpp"
#include "dataset/locus_list.hpp"
#include "linkage/asp.hpp"
#include "linkage/sibreg.hpp"
#include "numerics/markerscan.hpp"
#include "scripting/iobuff.hpp"

namespace commands_linkage {

namespace {

using basics::ix;
using interpreter::missing;

std::int32_t mode_of(const std::string& command) {
  if (command == "he1") return 1;
  if (command == "he2") return 2;
  if (command == "vis") return 4;
  return 3;
}

int do_sibreg() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t trait = lookup_trait(2, locus_types::quantitative, locus_types::affection);
  if (trait == missing) {
    outstream::line("ERROR: need to specify trait.");
    return dispatch::ended;
  }
  sibreg::Options o;
  o.mode = mode_of(key(1));
  o.traitcol = locpos[ix(trait)];
  o.iter = iter;
  o.mincnt = mincnt;
  o.plevel = plevel;
  std::int32_t weight = missing;
  for (int i = 3; i <= narg; ++i) {
    const std::string w = word(i);
    if (w == "sim" || w == "simulate") {
      o.sim = true;
    } else if (key(i) == "var") {
      o.variance = fval(word(++i));
    } else if (w == "sd") {
      const double s = fval(word(++i));
      o.variance = s == basics::missing_real ? s : s * s;
    } else if (key(i) == "mea") {
      o.mean = fval(word(++i));
    } else if (key(i) != "cor") {
      const std::int32_t k = lookup_trait(i, locus_types::quantitative, locus_types::quantitative);
      if (k != missing) {
        weight = k;
        o.weightcol = locpos[ix(k)];
      }
    } else {
      o.r = fval(word(++i));
    }
  }
  if (pedigree_data::work.pending.count > 0 && pending_snps::settle(pedigree_data::work) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return dispatch::ended;
  }
  const std::string dashes(57, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line(std::string(sibreg::mode_label(o.mode)) + " H-E for trait " + text::quoted(loc[ix(trait)]) +
                  " v. all markers");
  outstream::line(dashes);
  if (weight != missing) {
    outstream::line("NOTE:  Each pair contribution weighted by mean of " + text::quoted(loc[ix(weight)]));
    outstream::line("       for each member. Weight is taken as proportional to");
    outstream::line("       the variance for that contribution (WLS).");
  }
  if (o.r != basics::missing_real)
    outstream::line("NOTE:  Using trait sibling correlation provided: " + formatter::fw(o.r, 5, 3));
  if (o.mean != basics::missing_real) {
    const std::string sd = o.variance == basics::missing_real || o.variance < 0.0
                               ? formatter::aw("x", 10)
                               : formatter::fw(std::sqrt(o.variance), 10, 4);
    outstream::line("NOTE:  Using trait mean (SD) provided: " + formatter::fw(o.mean, 10, 4) + " (" + sd + ")");
  }
  if (plevel < 1) {
    outstream::line();
    outstream::line("Marker               FSibs  HSibs  t-value    Asy P  Emp P  Iters");
    outstream::line("-------------------- ------ ------ ---------- ------ ------ ------");
  }
  sibreg::Work room;
  const std::string traitname(text::rtrim(loc[ix(trait)]));
  markerscan::each_marker(text::rtrim(iobuff::lin), {.markers = markerscan::Marker_class::autosomal},
                          [&](std::int32_t m, double& stat) {
    freq(locpos[ix(m)], loctyp[ix(m)], freqmode, pedigree_data::work, alleles_class::allele_buffer);
    (void)sibreg::sibpair(o, traitname, loc[ix(m)], locpos[ix(m)], map[ix(m)], pedigree_data::work,
                          alleles_class::allele_buffer, room, statresults::pval);
    stat = statresults::pval;
  });
  return dispatch::ended;
}

int do_asp() {
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t trait = missing;
  asp::Options o;
  if (!locus_list::getbin(2, narg, words, nloci, loc, lochash, loctyp, trait, o.code, o.threshold))
    return dispatch::ended;
  if (trait == missing || !locus_types::istrait(loctyp[ix(trait)])) {
    outstream::line("ERROR: Need to specify trait.");
    return dispatch::ended;
  }
  if (pedigree_data::work.pending.count > 0 && pending_snps::settle(pedigree_data::work) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return dispatch::ended;
  }
  o.traitcol = locpos[ix(trait)];
  o.plevel = plevel;
  const std::string dashes(48, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("IBS ASP for " + text::quoted(loc[ix(trait)]) + " v. all marker loci");
  outstream::line(dashes);
  outstream::line();
  if (o.threshold != basics::missing_real) comp_ops::defpro(o.code, o.threshold, true);
  if (plevel < 1) {
    outstream::line("Marker               NPairs mIBS   ExpIBS Asy P  mIBD   Asy P");
    outstream::line("-------------------- ------ ------ ------ ------ ------ ------");
  }
  sibreg::Work room;
  markerscan::each_marker(text::rtrim(iobuff::lin), {.markers = markerscan::Marker_class::autosomal},
                          [&](std::int32_t m, double& stat) {
    freq(locpos[ix(m)], loctyp[ix(m)], freqmode, pedigree_data::work, alleles_class::allele_buffer);
    (void)asp::doasp(o, loc[ix(m)], locpos[ix(m)], alleles_class::allele_buffer, pedigree_data::work, room,
                     statresults::pval);
    stat = statresults::pval;
  });
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("asp", do_asp, true);
  dispatch::add("sib", do_sibreg, true);
  dispatch::add("he1", do_sibreg, true);
  dispatch::add("he2", do_sibreg, true);
  dispatch::add("vis", do_sibreg, true);
}

}  // namespace commands_linkage
