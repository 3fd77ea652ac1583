// The survival and trend commands: `sur <tim> <cen> [<cov> ...]` (the
// log-rank test over covariate groups, or without covariates over the
// genotypes of every marker), `tre <tra> [<mar>] [per]` (the
// Jonckheere-Terpstra trend over genotypes), `lif` (life tables), `kap`
// (Kaplan-Meier and Nelson-Aalen estimates) and `set epo` (the epoch of
// day counts).

#include <cmath>
#include <cstdint>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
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
#include "models/lifetable.hpp"
#include "models/survival.hpp"
#include "models/trend.hpp"
#include "numerics/markerscan.hpp"
#include "scripting/iobuff.hpp"

namespace commands_survival {

namespace {

using basics::ix;
using interpreter::missing;

// Traits are looked up quietly but for the lookup's own note.
std::int32_t trait_at(int w, std::int32_t class1, std::int32_t class2) {
  return interpreter::lookup_trait(w, class1, class2, 0);
}

// k indexes loc directly, so callers rule out missing first; do_lif also skips the call when its
// start trait is the 0 that stands for none.
std::string name_of(std::int32_t k) { return text::quoted(locus_data::loc[ix(k)]); }

// The rule's length comes from the caller and is not measured from the title, so a long trait name
// runs past it.
void framed(std::size_t dashes, const std::string& title) {
  const std::string rule(dashes, '-');
  outstream::line();
  outstream::line(rule);
  outstream::line(title);
  outstream::line(rule);
}

// With only the two trait words every marker is tested through simlogrank; with more words the
// covariates are gathered into locord and a single logrank call compares their groups.
int do_sur() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t tim = trait_at(2, locus_types::quantitative, locus_types::quantitative);
  const std::int32_t cen = trait_at(3, locus_types::affection, locus_types::affection);
  if (tim == missing || cen == missing) {
    outstream::line();
    outstream::line("ERROR: quantitative trait or covariate misspecified.");
    return dispatch::ended;
  }
  // Data are tested for after the traits, so a misspecified trait is reported first even when
  // nothing has been read in.
  if (dispatch::no_data()) {
    outstream::line("ERROR: Dataset not yet read in.");
    return dispatch::ended;
  }
  framed(54, "Nonparametric survival analysis of trait " + name_of(tim));
  outstream::line(name_of(cen) + " is outcome (censoring) trait.");
  // Swaps the current slot between 1 and 2 (3 - 1 = 2, 3 - 2 = 1), so logrank below writes its
  // mlik and mpar beside those of the other slot instead of over them.
  statresults::whlik = 3 - statresults::whlik;
  if (narg <= 3) {
    if (markerscan::summary_level(plevel))
      markerscan::head({.nparam = "NAff  ", .iters = 6, .typed = "Nobs  "});
    const survival::Simlogrank_options o{.markercol = 0,
                                         .timecol = locpos[ix(tim)],
                                         .censcol = locpos[ix(cen)],
                                         .iter = iter,
                                         .mincnt = mincnt,
                                         .ordstat = ordstat,
                                         .plevel = plevel};
    markerscan::each_marker(text::rtrim(iobuff::lin), {.best = 5, .plevel = plevel},
                            [&](std::int32_t m, double& stat) {
                              // freq fills the shared allele buffer that simlogrank reads next, so
                              // it has to run again for each marker before the test.
                              freq(locpos[ix(m)], loctyp[ix(m)], freqmode, pedigree_data::work,
                                   alleles_class::allele_buffer);
                              survival::Simlogrank_options om = o;
                              om.markercol = locpos[ix(m)];
                              survival::simlogrank(om, loc[ix(m)], pedigree_data::work,
                                                   alleles_class::allele_buffer, statresults::pval);
                              // stat is the scan's own value for this marker, while
                              // statresults::pval is overwritten each time and ends up holding the
                              // last marker's P-value.
                              stat = statresults::pval;
                            });
    return dispatch::ended;
  }
  locus_list::loadnam(4, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord, locord, 0, 1);
  std::string line = "Covariates:";
  for (std::int32_t j = 1; j <= nord; ++j) line += " " + std::string(text::trim(loc[ix(locord[ix(j)])]));
  // The time and censoring traits go after the covariates, in that order, and entries count from
  // 1. With two covariates they take entries 3 and 4, so the vector needs five elements including
  // the unused element 0. nord itself stays the covariate count, and logrank is told nord + 2.
  if (locord.size() < ix(nord) + 3) locord.resize(ix(nord) + 3, 0);
  locord[ix(nord + 1)] = tim;
  locord[ix(nord + 2)] = cen;
  outstream::line(line);
  const std::int32_t slot = statresults::whlik;
  survival::logrank({.nwid = nwid, .ndec = ndec, .plevel = plevel}, nord + 2, locord, locus_data::view(),
                    pedigree_data::work, statresults::mlik[ix(slot)], statresults::mpar[ix(slot)],
                    statresults::pval);
  return dispatch::ended;
}

int do_tre() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t tra = trait_at(2, locus_types::quantitative, locus_types::quantitative);
  if (tra == missing) return dispatch::ended;
  if (dispatch::no_data()) {
    outstream::line("ERROR: Dataset not yet read in.");
    return dispatch::ended;
  }
  // A third word that names no marker, such as `per`, also gives missing and so selects the scan
  // over markers.
  const std::int32_t mar = narg >= 3 ? trait_at(3, locus_types::marker, locus_types::marker) : missing;
  const markerscan::Columns cols{.nparam = "Allels", .statistic = "J-T stat  ", .iters = 8,
                                 .typed = "Typed ", .asy = "Wald P", .emp = "Emp P "};
  trend::Trend_options o{.mode = 1,
                         .markercol = 0,
                         .traitcol = locpos[ix(tra)],
                         .iter = iter,
                         .mincnt = mincnt,
                         .ordstat = ordstat,
                         .plevel = plevel};
  // Changes o through the reference, so it must run before o reaches simtrend. The word to look at
  // depends on the form: 3 when no marker is named, 4 after a marker.
  auto permutation = [&](int w) {
    if (narg < w || key(w) != "per") return;
    o.mode = 2;
    outstream::line("NOTE: Permutation approach used.");
  };
  if (mar == missing) {
    framed(54, "Nonparametric association analysis of trait " + name_of(tra));
    permutation(3);
    if (markerscan::summary_level(plevel)) markerscan::head(cols);
    markerscan::each_marker(text::rtrim(iobuff::lin), [&](std::int32_t m, double& stat) {
      freq(locpos[ix(m)], loctyp[ix(m)], freqmode, pedigree_data::work, alleles_class::allele_buffer);
      o.markercol = locpos[ix(m)];
      trend::simtrend(o, loc[ix(m)], pedigree_data::work, alleles_class::allele_buffer, stat);
      statresults::pval = stat;
    });
    return dispatch::ended;
  }
  framed(54, "Nonparametric association analysis of trait " + name_of(tra) + " v. " + name_of(mar));
  freq(locpos[ix(mar)], loctyp[ix(mar)], freqmode, pedigree_data::work, alleles_class::allele_buffer);
  permutation(4);
  if (plevel == -1) markerscan::head(cols);
  o.markercol = locpos[ix(mar)];
  // A named marker is tested one level more verbosely than the command was given: at plevel -1
  // simtrend receives 0. That is also the one level at which this branch prints the column header.
  o.plevel = plevel + 1;
  trend::simtrend(o, loc[ix(mar)], pedigree_data::work, alleles_class::allele_buffer, statresults::pval);
  return dispatch::ended;
}

// A stratum width word; false after the reader's error.
bool width_word(int w, double& v) {
  if (!numwords::read_fval(interpreter::word(w), v)) return false;
  // The finite test is needed for NaN, which the comparison with zero lets through. Zero is
  // accepted because do_lif later replaces it with a default.
  if (v < 0.0 || !std::isfinite(v)) {
    outstream::line("ERROR: Stratum widths must be positive numbers.");
    return false;
  }
  return true;
}

int do_lif() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  // A literal 0 means there is no start trait. sta is then 0 and not missing, so it passes the
  // check below, and startcol becomes 0 without a look into locpos.
  const bool no_start = word(2) == "0";
  const std::int32_t sta = no_start ? 0 : trait_at(2, locus_types::quantitative, locus_types::quantitative);
  const std::int32_t end = trait_at(3, locus_types::quantitative, locus_types::quantitative);
  const std::int32_t cen = trait_at(4, locus_types::affection, locus_types::affection);
  if (sta == missing || end == missing || cen == missing || narg < 4) {
    outstream::line("ERROR: Need to specify start, end, and censoring traits.");
    return dispatch::ended;
  }
  framed(48, "Life table analysis for " + name_of(cen));
  if (!no_start) outstream::line(name_of(sta) + " is start of observation period.");
  outstream::line(name_of(end) + " is end of observation period.");
  lifetable::Lifetab_options o{.startcol = no_start ? 0 : locpos[ix(sta)],
                               .endcol = locpos[ix(end)],
                               .censcol = locpos[ix(cen)],
                               .plevel = plevel};
  // The optional words are taken off from the end, with last marking the final word not yet used.
  // In `lif 0 end cen 5 10 day cov sex` last starts at 9, drops to 7 after the covariate pair and
  // to 6 after `day`, which leaves words 5 and 6 as the widths 5 and 10.
  int last = narg;
  if (last >= 6 && word(last - 1) == "cov") {
    const std::int32_t k = trait_at(last, 0, 0);
    if (k != missing) {
      outstream::line(name_of(k) + " is covariate.");
      // cov holds the locus index, unlike the start, end and censoring fields, which hold data
      // columns from locpos.
      o.cov = k;
    }
    // The pair is dropped even when the covariate was not found, otherwise its words would be read
    // as widths.
    last -= 2;
  }
  // Widths are given in years, also when the values are days.
  if (last >= 5 && key(last) == "day") {
    o.mode = 2;
    outstream::line("Units are days, strata defined in years.");
    --last;
  } else if (last >= 5 && key(last) == "tim") {
    o.mode = 3;
    // These are only defaults for `tim`; width words still replace them below.
    o.wid1 = o.wid2 = 100.0;
    --last;
  } else {
    outstream::line("Strata defined in years.");
  }
  // One width word sets both widths; two set the entry and time widths.
  if (last == 5) {
    if (!width_word(5, o.wid1)) return dispatch::ended;
    o.wid2 = o.wid1;
  } else if (last >= 6) {
    if (!width_word(last - 1, o.wid1) || !width_word(last, o.wid2)) return dispatch::ended;
  }
  // The order matters, since the second width falls back on the first after that has its own
  // default. Widths `0` give 1 and 1, `5 0` gives 5 and 5, and `0 10` gives 1 and 10.
  if (o.wid1 == 0.0) o.wid1 = 1.0;
  if (o.wid2 == 0.0) o.wid2 = o.wid1;
  if (lifetable::lifetab(o, locus_data::view(), pedigree_data::work) != status::ok) return dispatch::ended;
  return dispatch::ended;
}

int do_kap() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t tim = trait_at(2, locus_types::quantitative, locus_types::quantitative);
  const std::int32_t cen = trait_at(3, locus_types::affection, locus_types::affection);
  if (tim == missing || cen == missing) {
    outstream::line("ERROR: Need to specify age trait and censoring trait.");
    return dispatch::ended;
  }
  framed(48, "Kaplan-Meier survivor function for " + name_of(tim));
  outstream::line(name_of(cen) + " is outcome (censoring) trait.");
  survival::Prodlim_options o{.timecol = locpos[ix(tim)], .censcol = locpos[ix(cen)], .plevel = plevel};
  // Tests for a prefix, so any fourth word beginning with `re` asks for residuals.
  if (narg >= 4 && word(4).rfind("re", 0) == 0) {
    // Residuals go into the time trait itself unless word 5 names another quantitative trait; a
    // failed lookup there also falls back on the time trait.
    std::int32_t target = tim;
    if (narg >= 5) {
      const std::int32_t k = trait_at(5, locus_types::quantitative, locus_types::quantitative);
      if (k != missing) target = k;
    }
    o.residuals = true;
    o.rescol = locpos[ix(target)];
    outstream::line();
    outstream::line("Replacing value of " + name_of(target) + " with nonparametric residual.");
  }
  survival::prodlim(o, pedigree_data::work);
  return dispatch::ended;
}

// Without a third word the epoch is only reported. A word that is not one of the keywords is read
// as a calendar date and converted to a Julian day number.
int set_epo() {
  using namespace interpreter;
  if (narg >= 3) {
    const std::string k = key(3);
    if (k == "iso") {
      julian_epoch::epoch = 2440588.0;
    } else if (k == "jul") {
      julian_epoch::epoch = 0.0;
    } else if (k == "mjd") {
      julian_epoch::epoch = 2400000.0;
    } else if (k == "j20") {
      julian_epoch::epoch = 2451545.0;
    } else {
      double date = 0.0;
      // An unreadable date ends the command here, with the epoch unchanged and no note printed.
      if (!numwords::read_fval(word(3), date)) return dispatch::ended;
      julian_epoch::epoch = timelib::tojulian(date);
    }
  }
  // The epoch's calendar date as yyyymmdd in nine digits.
  const double g = timelib::togreg(julian_epoch::epoch);
  // The sign is dropped so that the date prints as plain digits, and the cast cuts off any
  // fraction of a day.
  const auto ymd = static_cast<std::int64_t>(g < 0 ? -g : g);
  outstream::line();
  outstream::line("NOTE:  Julian date epoch " + formatter::iw(static_cast<std::int64_t>(julian_epoch::epoch), 9) +
                  " (" + formatter::iw(ymd, 10, 9) + ").");
  outstream::line();
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  // sur and tre are added without the flag and call no_data() themselves, while lif and kap pass
  // true and make no such test of their own.
  dispatch::add("sur", do_sur);
  dispatch::add("tre", do_tre);
  dispatch::add("lif", do_lif, true);
  dispatch::add("kap", do_kap, true);
  dispatch::add_form("set", "epo", set_epo);
  // Setting the epoch touches no genotypes, so SNPs still held as .bed records can stay that way.
  dispatch::leave_records("set", "epo", dispatch::always);
}

}  // namespace commands_survival
