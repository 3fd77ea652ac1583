// The sibling-pair linkage scans of a quantitative trait over every active
// autosomal marker: `he1` (squared differences), `he2` (cross-products),
// `sib` (sums and differences weighted by the sibling correlation) and
// `vis` (the two squared-statistic fits combined).  Each reads its trait
// and options, prints its title and column head, and leaves each marker's
// P-value in the per-locus statistic store.  `asp` tests allele sharing
// of affected sibling pairs at every such marker.  `lin` estimates the
// recombination fraction between markers from the IBD of sibling pairs,
// and `pen` runs the Penrose sibling-pair test on two loci; neither keeps
// anything in the store.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "checks/genotype_elimination.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/frequency_listings.hpp"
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
#include "foundations/timelib.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "dataset/locus_list.hpp"
#include "linkage/asp.hpp"
#include "linkage/intermarker.hpp"
#include "linkage/penrose.hpp"
#include "linkage/sibreg.hpp"
#include "numerics/markerscan.hpp"
#include "sampling/peeling2.hpp"
#include "scripting/iobuff.hpp"

namespace commands_linkage {

namespace {

using basics::ix;
using interpreter::missing;

// The SNP genotypes read and not yet stored go to their store first.
bool settled() {
  // The count is tested first, so settle runs only when genotypes are waiting. Each handler calls
  // this after its words are checked and before its first frequency count or test, since those
  // read pedigree_data::work; a false result ends the command at once.
  if (pedigree_data::work.pending.count > 0 && pending_snps::settle(pedigree_data::work) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return false;
  }
  return true;
}

// Mode 3 is the fall-through. Of the four names registered for do_sibreg only "sib" reaches it, so
// a further name bound to that handler would run as mode 3 unless it gets a branch here.
std::int32_t mode_of(const std::string& command) {
  if (command == "he1") return 1;
  if (command == "he2") return 2;
  if (command == "vis") return 4;
  return 3;
}

// One handler serves four command names, which differ only in o.mode. The words are read and
// checked first, then pending genotypes are stored, then the title and notes are printed, and last
// the markers are scanned; a refused option therefore ends the command before any heading appears.
int do_sibreg() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t trait = lookup_trait(2, locus_types::quantitative, locus_types::affection);
  if (trait == missing) {
    outstream::line("ERROR: need to specify trait.");
    return dispatch::ended;
  }
  sibreg::Options o;
  o.mode = mode_of(key(1));
  // trait is a locus number counted from 1, while the test needs the column where that locus keeps
  // its values. locpos maps one to the other, and ix turns the number into a vector index.
  o.traitcol = locpos[ix(trait)];
  o.iter = iter;
  o.mincnt = mincnt;
  o.plevel = plevel;
  std::int32_t weight = missing;
  // Options that carry a value take it with ++i inside the body, so the loop steps over name and
  // value together. In "he1 bmi var 4 mea 10", i is 3 at "var", takes "4" as word 4, and resumes
  // at "mea" as word 5.
  for (int i = 3; i <= narg; ++i) {
    const std::string w = word(i);
    if (w == "sim" || w == "simulate") {
      o.sim = true;
    } else if (key(i) == "var" || w == "sd") {
      // The S+D regression divides by the variance, so a variance of 0 or
      // below (or such an SD) would turn or void the test.
      const bool sd = w == "sd";
      // Written as !(v > 0.0), the test refuses zero, negatives and NaN alike. A missing value is
      // let through and leaves the variance unset.
      const double v = fval(word(++i));
      if (v != basics::missing_real && !(v > 0.0)) {
        outstream::line(sd ? "ERROR: The trait SD must be positive." : "ERROR: The trait variance must be positive.");
        return dispatch::ended;
      }
      // The variance is what is stored: "sd 3" and "var 9" both give 9. The missing marker is
      // copied unsquared, because later tests compare against that exact value.
      o.variance = v == basics::missing_real || !sd ? v : v * v;
    } else if (key(i) == "mea") {
      o.mean = fval(word(++i));
    } else if (key(i) != "cor") {
      // A word that is none of the option names is tried as the weighting trait, and only the
      // quantitative class is asked for. If several such traits are named the last one counts; a
      // word that finds none changes nothing.
      const std::int32_t k = lookup_trait(i, locus_types::quantitative, locus_types::quantitative);
      if (k != missing) {
        weight = k;
        o.weightcol = locpos[ix(k)];
      }
    } else {
      // The bounds themselves are refused, as r = 1 makes 1 - r zero and r = -1 does the same for
      // 1 + r. The negated comparison stops NaN as well.
      o.r = fval(word(++i));
      // The pairs' weights divide by 1 - r and 1 + r.
      if (!(o.r > -1.0 && o.r < 1.0)) {
        outstream::line("ERROR: The sibling correlation must lie strictly between -1 and 1.");
        return dispatch::ended;
      }
    }
  }
  if (!settled()) return dispatch::ended;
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
    // The note shows an SD although a variance is stored, so 9 prints as 3.0000. The guard keeps
    // the missing marker and negative values away from sqrt and prints "x" in their place, at the
    // same width.
    const std::string sd = o.variance == basics::missing_real || o.variance < 0.0
                               ? formatter::aw("x", 10)
                               : formatter::fw(std::sqrt(o.variance), 10, 4);
    outstream::line("NOTE:  Using trait mean (SD) provided: " + formatter::fw(o.mean, 10, 4) + " (" + sd + ")");
  }
  // The column head belongs to print levels below 1. The note after the scan uses the same
  // condition, so the two must change together.
  if (plevel < 1) {
    outstream::line();
    outstream::line("Marker               FSibs  HSibs  t-value    Asy P  Emp P  Iters");
    outstream::line("-------------------- ------ ------ ---------- ------ ------ ------");
  }
  // The workspace is declared outside the callback so that one object serves the whole scan
  // instead of being built again for each marker.
  sibreg::Work room;
  const std::string traitname(text::rtrim(loc[ix(trait)]));
  std::int32_t constant = 0;  // markers whose pairs' trait values do not vary
  markerscan::each_marker(text::rtrim(iobuff::lin), {.markers = markerscan::Marker_class::autosomal},
                          [&](std::int32_t m, double& stat) {
    // The marker's allele frequencies go into the shared allele_buffer, which sibpair is handed
    // next. The call must come first, or the test would work with the alleles of the previous
    // marker.
    freq(locpos[ix(m)], loctyp[ix(m)], freqmode, pedigree_data::work, alleles_class::allele_buffer);
    if (sibreg::sibpair(o, traitname, loc[ix(m)], locpos[ix(m)], map[ix(m)], pedigree_data::work,
                        alleles_class::allele_buffer, room, statresults::pval)
            .constant)
      ++constant;
    // statresults::pval is shared by successive markers, so its value is copied into this marker's
    // stat before the next callback reuses it.
    stat = statresults::pval;
  });
  // The table's lines of such markers show "-": said once, under it.
  if (constant > 0 && plevel < 1) {
    outstream::line();
    outstream::line("NOTE:  The trait does not vary among the pairs: there is no test.");
  }
  return dispatch::ended;
}

int do_asp() {
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t trait = missing;
  asp::Options o;
  // getbin reads the words from 2 on and fills the trait along with an optional comparison code
  // and threshold. When it fails, the command ends with no message from here.
  if (!locus_list::getbin(2, narg, words, nloci, loc, lochash, loctyp, trait, o.code, o.threshold))
    return dispatch::ended;
  // The missing test must stand first: it keeps ix(trait) from indexing loctyp with a number that
  // is no locus.
  if (trait == missing || !locus_types::istrait(loctyp[ix(trait)])) {
    outstream::line("ERROR: Need to specify trait.");
    return dispatch::ended;
  }
  if (!settled()) return dispatch::ended;
  o.traitcol = locpos[ix(trait)];
  o.plevel = plevel;
  const std::string dashes(48, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("IBS ASP for " + text::quoted(loc[ix(trait)]) + " v. all marker loci");
  outstream::line(dashes);
  outstream::line();
  // A threshold still equal to the missing value means that none was given, and then no definition
  // of affection is set up here.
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

// The number of markers found picks the pairs to run: with no first marker, neighbouring autosomal
// markers; with only a first, that marker against the other autosomal ones; with both, just that
// pair.
int do_lin() {
  using namespace interpreter;
  using namespace locus_data;
  const std::string dashes(51, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Inter-marker sib pair linkage analysis");
  outstream::line(dashes);
  outstream::line();
  outstream::line("Marker 1       Marker 2       Sibships Sib-pairs  r(IBD) Recomb");
  outstream::line("-------------- -------------- -------- --------  ------ -------");
  // A word that names no marker counts as not given.
  const std::int32_t first = lookup_trait(2, locus_types::marker, locus_types::marker);
  const std::int32_t second = lookup_trait(3, locus_types::marker, locus_types::marker);
  if (!settled()) return dispatch::ended;
  constexpr auto autosomal = markerscan::Marker_class::autosomal;
  // Both markers' frequencies are needed at the same time, hence two buffers: one buffer would
  // leave the second marker's alleles in place of the first's. The options hold pointers to these
  // shared buffers, so nothing may refill them until twopoi returns.
  auto run = [&](std::int32_t a, std::int32_t b) {
    if (interrupt::irupt != 0) return;
    freq(locpos[ix(a)], loctyp[ix(a)], freqmode, pedigree_data::work, alleles_class::allele_buffer);
    freq(locpos[ix(b)], loctyp[ix(b)], freqmode, pedigree_data::work, alleles_class::allele_buffer2);
    intermarker::Options o;
    o.column1 = locpos[ix(a)];
    o.column2 = locpos[ix(b)];
    o.name1 = loc[ix(a)];
    o.name2 = loc[ix(b)];
    o.alleles1 = &alleles_class::allele_buffer;
    o.alleles2 = &alleles_class::allele_buffer2;
    o.plevel = plevel;
    (void)intermarker::twopoi(o, pedigree_data::work);
  };
  if (first == missing) {
    std::int32_t before = missing;
    for (std::int32_t m = 1; m <= nloci && interrupt::irupt == 0; ++m) {
      // A skipped locus leaves before unchanged, so pairs bridge it. With autosomal markers at 3,
      // 5 and 6 and a trait at 4, the pairs run are 3-5 and 5-6. Neighbours are taken in locus
      // table order.
      if (!markerscan::in_class(loctyp[ix(m)], autosomal)) continue;
      if (before != missing) run(before, m);
      before = m;
    }
  } else if (second == missing) {
    for (std::int32_t m = 1; m <= nloci && interrupt::irupt == 0; ++m)
      if (m != first && markerscan::in_class(loctyp[ix(m)], autosomal)) run(first, m);
  } else {
    // The autosomal test applies to partners found by scanning; a pair named in full goes to run
    // without it.
    run(first, second);
  }
  return dispatch::ended;
}

int do_pen() {
  using namespace interpreter;
  using namespace locus_data;
  // No locus class is named in these lookups, unlike the marker lookups of do_lin. Each locus's
  // type code is passed on in the options beside its name and column.
  const std::int32_t a = lookup_trait(2, 0, 0);
  const std::int32_t b = lookup_trait(3, 0, 0);
  if (a == missing || b == missing) {
    outstream::line("ERROR: Need to specify two loci.");
    return dispatch::ended;
  }
  if (!settled()) return dispatch::ended;
  const std::string dashes(63, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Penrose Sib Pair Linkage Analysis for " + text::quoted(loc[ix(a)]) + " v. " +
                  text::quoted(loc[ix(b)]));
  outstream::line(dashes);
  outstream::line();
  penrose::Options o;
  o.locus1 = {loc[ix(a)], locpos[ix(a)], loctyp[ix(a)]};
  o.locus2 = {loc[ix(b)], locpos[ix(b)], loctyp[ix(b)]};
  o.iter = iter;
  o.plevel = plevel;
  (void)penrose::dopenrose(o, pedigree_data::work);
  return dispatch::ended;
}

// A marker's frequencies for `lod`: fixed with `set fre` (listed) or counted.
void lod_frequencies(std::int32_t k, alleles_class::Allele_data& buf) {
  const std::string note = "NOTE:  Population allele frequencies for " +
                           text::quoted(text::trim(locus_data::loc[basics::ix(k)])) + " are prespecified as:";
  static_cast<void>(interpreter::fixed_or_counted_frequencies(k, buf, note));
}

// Runs a two-point lod score analysis on the markers in words 2 and 3, with an optional fourth
// word choosing the mode. Frequencies are put in two buffers, and dopeel2 then gets them with a
// callback that supplies the legal genotypes.
int do_lod() {
  using namespace interpreter;
  using namespace locus_data;
  const std::string dashes(36, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Two-point lod score linkage analysis");
  outstream::line(dashes);
  outstream::line();
  const std::int32_t a = lookup_trait(2, locus_types::marker, locus_types::marker);
  const std::int32_t b = lookup_trait(3, locus_types::marker, locus_types::marker);
  if (a == missing || b == missing) return dispatch::ended;
  if (!settled()) return dispatch::ended;
  std::int32_t mode = peeling2::grid;
  double theta = 0.0;
  // Only a line of exactly four words changes the mode; otherwise the grid stays.
  if (narg == 4) {
    if (key(4) == "gpe") {
      mode = peeling2::phased;
    } else if (key(4) == "dos") {
      mode = peeling2::dose;
    } else {
      mode = peeling2::one_theta;
      // Any other fourth word is read as a recombination fraction and held to 0 through 0.5, where
      // 0.5 means free recombination: 0.7 becomes 0.5 and -0.1 becomes 0.
      theta = std::clamp(fval(word(4)), 0.0, 0.5);
    }
  }
  alleles_class::Allele_data& buf1 = alleles_class::allele_buffer;
  alleles_class::Allele_data& buf2 = alleles_class::allele_buffer2;
  // Both buffers must be filled before the next line prints their allele counts and before the
  // peeling uses them.
  lod_frequencies(a, buf1);
  lod_frequencies(b, buf2);
  outstream::line(text::quoted(text::trim(loc[ix(a)])) + " (" + formatter::iw(buf1.nall, 0) + " alleles) v. " +
                  text::quoted(text::trim(loc[ix(b)])) + " (" + formatter::iw(buf2.nall, 0) + " alleles).");
  // Elimination by allele positions reads the dataset and writes nothing
  // back: an inconsistent pedigree keeps its observed genotypes.
  genotype_elimination::Member_table members;
  // members and sets are captured by reference and reused from call to call, so they must outlive
  // the dopeel2 call below.
  genotype_elimination::Genotype_sets sets;
  const std::string label1 = text::pad("loc1", 21), label2 = text::pad("loc2", 21);
  const peeling2::Eliminator eliminate = [&](int marker, std::int32_t ped, std::int32_t q,
                                             peeling2::Legal_sets& legal) {
    // Marker 1 selects the first label and buffer, and any other number the second. Elimination
    // reports two print levels lower than the command, so plevel 2 reaches it as 0.
    return genotype_elimination::legal_positions(marker == 1 ? label1 : label2, q, ped, pedigree_data::work,
                                                 marker == 1 ? buf1 : buf2, members, sets, plevel - 2, legal);
  };
  peeling2::dopeel2(mode, locpos[ix(a)], locpos[ix(b)], theta, emiter, buf1, buf2, pedigree_data::work, eliminate,
                    plevel);
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  // Four names lead to do_sibreg, which tells them apart by the command word itself, through
  // mode_of.
  dispatch::add("asp", do_asp, true);
  dispatch::add("sib", do_sibreg, true);
  dispatch::add("he1", do_sibreg, true);
  dispatch::add("he2", do_sibreg, true);
  dispatch::add("vis", do_sibreg, true);
  dispatch::add("lin", do_lin, true);
  dispatch::add("pen", do_pen, true);
  dispatch::add("lod", do_lod, true);
}

}  // namespace commands_linkage
