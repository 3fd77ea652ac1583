/*
 * Defines the interpreter's shared settings, counters and text buffers, and the helpers that
 * commands use to read words, find loci and obtain allele frequencies. set_start_values loads
 * start-up values and reset_values restores the per-dataset ones; both also write variables of
 * other namespaces such as iobuff and locus_data. A command word travels from `words` through
 * word(), which trims it, into lookup_trait, which asks the locus list for an index;
 * lookup_valued_trait and values_bounded build on that result. `missing` stands for "no locus"
 * throughout, so an index must be tested against it before it reaches the locus arrays.
 */
#include "interpreter/interpreter_state.hpp"

#include <cmath>

#include "dataset/allele_frequencies.hpp"
#include "dataset/frequency_listings.hpp"
#include "dataset/genetic_maps.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/read_data.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "scripting/iobuff.hpp"

namespace interpreter {

namespace {
std::string blanks(std::size_t n) { return std::string(n, ' '); }
// Gives text of exactly n characters: resize fills a shorter string with blanks and would cut a
// longer one. With "ZZ" and 8 the result is ZZ followed by six blanks.
std::string padded(const char* s, std::size_t n) {
  std::string r(s);
  r.resize(n, ' ');
  return r;
}
}  // namespace

// Starts empty, which is harmless because narg starts at 0 and word() indexes only up to narg.
// Since slot 0 counts, a command of 3 words needs at least 4 entries here.
std::vector<std::string> words;
std::vector<std::int8_t> wtyp;
std::vector<std::int32_t> wtag;
std::vector<std::array<double, 2>> expr;
std::int32_t maxwords = 1000;
std::int32_t narg = 0;
std::int32_t linlen = 0;
std::int32_t numcmd = 0;
std::int32_t more = 0;
std::int32_t nlin = 0;
std::int32_t prompt = 1;
std::int32_t echo = 0;
std::int32_t nhis = 0;
std::int32_t lstr = 9;
std::string logfil = padded("kindrova.log", path_length);
std::int32_t hascmds = 0;
std::int32_t sigstat = 0;
double cmdtime = 0.0;
std::int32_t timing = 0;
std::int64_t start_clock = 0;
std::string key1 = "   ";
std::string key2 = "   ";
bool finished = false;

std::int32_t outopen = 0;
std::string stdfil = blanks(path_length);
std::int32_t silent = 0;
std::int32_t plevel = 0;
std::int32_t nwid = 9;
std::int32_t ndec = 4;
std::int32_t pstyle = 1;
std::array<std::int32_t, 6> primask = {0, 1, 1, 1, 1, 1};
std::string misval = "x  ";
char allsep = '/';
char fieldsep = ',';
std::string cmisval = "   ", gmisval = "   ";
std::int32_t show_cat = 1;
std::int32_t longnam = 20;
std::string sexcode = "mf";
std::int32_t nrc = 10;
std::int32_t recstart = 0;

std::int32_t red = 0;
std::string pedfil = blanks(path_length);
std::int32_t pedfmt = 0;
std::int32_t pedskip = 0;
std::int32_t hasid = 1;
std::int32_t hassex = 1;
std::int32_t inline_input = 0;
std::string outfil = blanks(path_length);
std::string plotfil = blanks(path_length);
std::array<std::int32_t, 5> numloc = {0, 0, 0, 0, 0};
std::int32_t ndec_m = 0;
std::int32_t ndec_t = 0;
std::int32_t newtyp = 0;
std::int32_t oldnam = 0;
std::int32_t skipduploc = 0;
std::int32_t namechek = 1;
std::int32_t chek = 1;
std::int32_t sexchek = 1;
std::int32_t errdrop = 0;
std::int32_t imp = 0;
std::int32_t maxtry = 5000;
std::int32_t freqmode = 0;
std::int32_t fbatimp = 1;
std::int32_t useimp = 0;
std::int32_t assoc_stat_typ = 2;
std::string unspecified = padded("ZZ", 8);
double twin_mistyping = 0.005;
std::int32_t twin_minmarkers = 100;
double sexcrit = 0.999;
double heterror = 0.001;
std::string afftrait = blanks(20);
std::string liabtrait = blanks(20);
std::string fixmarker = blanks(20);
double ridge_constant = 0.0;
std::int32_t dotfixedsep = 1;
double dotcrossings = 2.0;
double dotnodesep = 0.1;
double dotranksep = 0.5;
double dotboxsize = 0.8;
std::int32_t nproblems = 0;
std::int32_t ndiscard = 0;
std::int32_t nwarn = 0;
std::int32_t tottyp = 0;
std::int32_t imputd = 0;
std::vector<std::int32_t> coltyp;
double lastval = missing;
std::int32_t nord = 0;
std::int32_t gui = 0;
std::int32_t fixindex = missing;
std::int32_t afflocus = missing;
std::int32_t liablocus = missing;
std::int32_t nliab = 1;
std::int32_t marker_coding = 1;
std::int32_t tdtindex = 2;
std::int32_t ldmodel = 1;

std::int32_t iter = 200;
std::int32_t mincnt = 20;
std::int32_t burnin = 100;
std::int32_t emiter = 20;
std::int32_t jdraw = missing;
std::int32_t mapfun = 1;
double mappos = 0.0;
double long_roh = 1.5;
std::int32_t maxloci = 1000;
std::int32_t maxhap = 100;
std::int32_t sampler = 1;
std::int32_t nchains = 1;
std::int32_t ordstat = 10;
std::int32_t nsamples = 256;
std::int32_t optimizer = 2;
std::int32_t haplevel = 2;
std::int32_t nbatch = 44;
double prevalence = missing;
std::array<double, 3> smlfreq = {0.0, 0.05, 0.95};
std::array<double, 4> smlpen = {0.0, 0.5, 0.5, 0.05};
std::array<double, 4> tolerance = {0.0, 1e-6, 0.1, 0.001};
// The float literal is widened on purpose of type: the double holds 0.3 rounded to single
// precision, about 0.300000012, and so differs from a plain 0.3.
double tuning = static_cast<double>(0.3f);
std::array<std::string, 5> vcf_fields = {"", "AC", "AN", "AC_Het", "AC_Hom"};
std::int32_t invalg = 0;
double closedist = 0.1;
std::int32_t maxcluster = 10;

std::string datdir = blanks(path_length);
std::string wrkdir = blanks(path_length);
std::string locfil = blanks(path_length);
std::string wrkfil = blanks(path_length);
std::int32_t ostr = 7;
std::int32_t wrk = 1;
std::int32_t wrk2 = 2;
std::int32_t twrk = 7;
std::int32_t twrk2 = 8;
fileio::Ioport port;
std::int32_t ioerr = 0;
bool filexist = false;

// Repeats many of the initial values given at the definitions, so a changed default has to be
// changed in both places or this call overrides it. Settings not assigned here, such as maxloci,
// long_roh and misval, keep whatever value they already hold.
void set_start_values(int argc) {
  prompt = 1;
  allsep = '/';
  fieldsep = ',';
  cmisval = gmisval = "   ";
  datdir = blanks(path_length);
  mappos = 0.0;
  burnin = 100;
  echo = 0;
  julian_epoch::epoch = 2440588.0;
  emiter = 20;
  iobuff::ilevel = 1;
  iobuff::ilevold = 1;
  iobuff::toplevel = 1;
  imp = 0;
  iter = 200;
  jdraw = missing;
  hascmds = argc;
  mapfun = 1;
  genetic_maps::mapconstant = 1.0;
  genetic_maps::mapunits = 3;
  maxtry = 5000;
  mincnt = 20;
  ndec = 4;
  nwid = 9;
  nhis = 0;
  nlin = 0;
  primask = {0, 1, 1, 1, 1, 1};
  plevel = 0;
  pstyle = 1;
  outstream::tabsep = ' ';
  wrkdir = blanks(path_length);
  maxhap = 100;
  sampler = 1;
  nchains = 1;
  ordstat = 10;
  nsamples = 256;
  optimizer = 2;
  haplevel = 2;
  // Must follow the assignment of iter, from which it is derived: sqrt(10 * 200) is about 44.7,
  // and the cast truncates it to 44. This is computed once here, so a later change of iter does
  // not by itself alter nbatch.
  nbatch = static_cast<std::int32_t>(std::sqrt(10.0 * iter));
  prevalence = missing;
  smlfreq = {0.0, 0.05, 0.95};
  smlpen = {0.0, 0.5, 0.5, 0.05};
  tolerance = {0.0, 1e-6, 0.1, 0.001};
  tuning = static_cast<double>(0.3f);
  vcf_fields = {"", "AC", "AN", "AC_Het", "AC_Hom"};
  invalg = 0;
  closedist = 0.1;
  maxcluster = 10;
}

// Leaves analysis and display settings such as iter, plevel and nwid alone, so they survive a
// change of dataset.
void reset_values() {
  locus_data::twintrait.assign(locus_data::name_length, ' ');
  pedfil = blanks(path_length);
  outfil = blanks(path_length);
  plotfil = blanks(path_length);
  locus_data::sexmarker.assign(locus_data::name_length, ' ');
  // Blanking the pending command text goes together with setting numcmd to 0 below; the count and
  // the buffer must agree that nothing is waiting.
  iobuff::commands.assign(iobuff::line_length, ' ');
  nproblems = 0;
  ndiscard = 0;
  // The locus lookups receive this count along with the arrays, so zero marks the table as empty
  // although the arrays themselves are not cleared here.
  locus_data::nloci = 0;
  lastval = missing;
  ndec_m = 0;
  ndec_t = 0;
  numloc = {0, 0, 0, 0, 0};
  // The name in fixmarker stays behind, but fixed_or_counted_frequencies consults it only while
  // fixindex is not missing.
  fixindex = missing;
  locus_data::twinning = missing;
  locus_data::twintype = missing;
  afflocus = missing;
  liablocus = missing;
  nliab = 1;
  chek = 1;
  errdrop = 0;
  fbatimp = 1;
  freqmode = 0;
  marker_coding = 1;
  hasid = 1;
  hassex = 1;
  inline_input = 0;
  pedfmt = 0;
  numcmd = 0;
  nwarn = 0;
  red = 0;
  sexchek = 1;
  skipduploc = 0;
  pedskip = 0;
  cmdtime = 0.0;
  timing = 0;
  tdtindex = 2;
  useimp = 0;
  ldmodel = 1;
  assoc_stat_typ = 2;
  recstart = 0;
}

std::string raw_word(int n) {
  std::string w(path_length, ' ');
  if (scanner::getword(iobuff::lin, n, w) == status::too_small) {
    outstream::line("ERROR: Word " + std::to_string(n) + " of the command is longer than " +
                    std::to_string(path_length) + " characters.");
    // Clears the whole buffer, so that no part of the overlong word can be returned.
    w.assign(path_length, ' ');
  }
  return w;
}

// The range test comes before the access, so callers may ask for optional words without checking
// narg first.
std::string word(int i) {
  if (i < 1 || i > narg) return std::string();
  return std::string(text::trim(words[static_cast<std::size_t>(i)]));
}

// A shorter word comes back at its own length, without padding: "to" gives "to", and an absent
// word gives an empty string.
std::string key(int i) { return word(i).substr(0, 3); }

std::int32_t lookup_trait(int w, std::int32_t class1, std::int32_t class2, int level) {
  using namespace locus_data;
  // Preset so that a lookup that assigns nothing still reports missing.
  std::int32_t k = basics::missing;
  locus_list::gettrait(word(w), class1, class2, nloci, loc, lochash, loctyp, k, level);
  return k;
}

// Reads plevel at the time of the call, so the notes follow the current verbosity.
std::int32_t lookup_trait(int w, std::int32_t class1, std::int32_t class2) {
  return lookup_trait(w, class1, class2, plevel);
}

std::int32_t lookup_valued_trait(int w) {
  using namespace locus_data;
  const std::int32_t k = lookup_trait(w, locus_types::trait, locus_types::trait);
  // The test for missing must stay first, because it keeps the sentinel from being used as an
  // index into loctyp. The second test turns away loci that passed the class lookup but are not
  // traits by istrait.
  if (k == basics::missing || locus_types::istrait(loctyp[basics::ix(k)])) return k;
  if (plevel >= 0) {
    outstream::line();
    outstream::line("NOTE:  " + text::quoted(text::rtrim(loc[basics::ix(k)])) +
                    " is inappropriate locus type for requested procedure.");
  }
  return basics::missing;
}

// Walks the words from the second on and stops at the first failure. Lookups run at level -1,
// since many words are options rather than loci and should not draw notes.
bool values_bounded() {
  using namespace locus_data;
  // Missing counts as bounded, so a word that names no suitable locus does not stop the command.
  const auto bounded = [](std::int32_t k) {
    return k == missing ||
           read_data::bounded_values(k, nloci, loc, loctyp, locpos, pedigree_data::work) == status::ok;
  };
  const auto named = [](int i, std::int32_t cls) {
    // Numbers after word 2 are the commands' counts and thresholds.
    const std::string w = word(i);
    // A word of digits alone is still looked up in position 2, but from position 3 on it is
    // skipped; otherwise a count such as 200 could be taken for a locus.
    if (i > 2 && !w.empty() && w.find_first_not_of("0123456789") == std::string::npos) return missing;
    return lookup_trait(i, cls, cls, -1);
  };
  for (int i = 2; i <= narg; ++i) {
    // "to" is a range only with a word on each side and the left one not the command word itself;
    // anywhere else it is handled as an ordinary name.
    if (word(i) == "to" && i > 2 && i < narg) {
      const std::int32_t from = named(i - 1, 0), to = named(i + 1, 0);
      if (from == missing || to == missing) continue;
      // Endpoints may come in either order: loci 7 and 4 check 4, 5, 6 and 7. Inactive loci inside
      // the range are passed over.
      for (std::int32_t k = std::min(from, to); k <= std::max(from, to); ++k)
        if (locus_types::isactive(loctyp[basics::ix(k)]) && !bounded(k)) return false;
      continue;
    }
    // Only the word directly before the comparison is exempt; the loop goes on with the words
    // after it.
    if (i < narg && comp_ops::iscomp(key(i + 1))) continue;
    if (!bounded(named(i, locus_types::quantitative))) return false;
  }
  return true;
}

info::Info_settings info_settings() {
  // The values are matched by position, and many neighbours are plain integers, so a swapped pair
  // would compile unnoticed. Keep this order in step with Info_settings.
  return {burnin, imp, iter, mapfun, mincnt, plevel, marker_coding, haplevel, chek, errdrop,
          prompt, tdtindex, gui, locus_data::twintrait, locus_data::sexmarker, datdir, wrkdir};
}

bool fixed_or_counted_frequencies(std::int32_t k, alleles_class::Allele_data& buf, const std::string& note) {
  using namespace locus_data;
  // The stored index is refreshed before it is compared with k. If the name is no longer found,
  // fixindex becomes missing, and this and later calls count frequencies until a marker is fixed
  // again.
  if (fixindex != basics::missing) {
    std::int32_t f = basics::missing;
    locus_list::gettrait(text::rtrim(fixmarker), 0, 0, nloci, loc, lochash, loctyp, f, -1);
    fixindex = f;
  }
  if (fixindex != basics::missing && k == fixindex) {
    if (!note.empty()) {
      outstream::line();
      outstream::line(note);
      frequency_listings::wrfreq(outstream::outstr, loc[basics::ix(k)], group[basics::ix(k)], map[basics::ix(k)],
                                 locnotes[basics::ix(k)], alleles_class::fixfreq_buffer,
                                 frequency_listings::wrfreq_list);
    }
    // Copies out of the shared buffer into the caller's, whether or not the listing was printed.
    alleles_class::copyfreq(alleles_class::fixfreq_buffer, buf);
    return true;
  }
  // Reached for every marker other than the fixed one; the frequencies are computed from the work
  // data at this locus's position and type, with freqmode as the weighting.
  freq(locpos[basics::ix(k)], loctyp[basics::ix(k)], freqmode, pedigree_data::work, buf);
  return false;
}

}  // namespace interpreter
