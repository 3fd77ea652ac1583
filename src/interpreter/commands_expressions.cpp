// The commands that evaluate a condition per member or look individuals up:
// `cou` and `pri` (counting and printing records where a condition holds,
// `pri ped <ped>... [id <id>...]`), `del ... whe` (deleting values where a
// condition holds), `sel` and `uns` (pedigree selection and its undoing)
// and `has` (the ID hash: build, show, delete, look up, match an ID file).

#include <cstdint>
#include <string>
#include <string_view>

#include "checks/record_listings.hpp"
#include "dataset/idhash_funs.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/pedigree_data.hpp"
#include "expressions/editing.hpp"
#include "expressions/conditions.hpp"
#include "dataset/matchid.hpp"
#include "expressions/selection.hpp"
#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/basics.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/file_words.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/preparser.hpp"

namespace commands_expressions {

namespace {

using interpreter::key;
using interpreter::word;

using basics::ix;

// The words of a line again, operators as words of their own; false (after
// the message) when a word would not fit.
[[nodiscard]] bool split_expression(std::string_view line) {
  // The split refills narg and words, so word positions found before this call no longer hold.
  // Callers look for "whe" only after it has returned true.
  scanner::args(line, interpreter::narg, interpreter::words, ' ', 2);
  return dispatch::expression_words_fit(line);
}

// Classifies the condition in words first..narg after replacing category
// labels.
bool condition_words(int first, conditions::Condition& cond) {
  using namespace interpreter;
  // A line that ends before its condition is refused here: `sel whe` has narg 2 while its
  // condition would begin at word 3.
  if (first > narg) return false;
  // Labels have to be replaced first, because the classification below works on the same words.
  preparser::preparser(first, narg, words);
  // Besides cond, the shared wtyp, wtag and expr go in here, and the callers hand the same three
  // on with cond to docount, seldel or doselect. Nothing may parse another condition in between.
  return conditions::classify_condition(first, narg, words, wtyp, wtag, expr, cond);
}

record_listings::Print_settings print_settings() {
  using namespace interpreter;
  record_listings::Print_settings p;
  p.mask = primask;
  p.nwid = nwid;
  p.ndec = ndec;
  p.sexcode = sexcode;
  p.misval = misval;
  p.allsep = allsep;
  p.show_cat = show_cat;
  p.pstyle = pstyle;
  return p;
}

// A file name given as word n of the raw line, "~" expanded.
std::string file_word(int n) {
  std::string name = interpreter::raw_word(n);
  file_words::expandtilde(name);
  // The trimmed name is copied into a string of its own, since the local it comes from ends with
  // this function.
  return std::string(text::rtrim(name));
}

// ---------------------------------------------------------------------------
// cou, pri
// ---------------------------------------------------------------------------

int count_or_print(int mode) {
  using namespace interpreter;
  using namespace locus_data;
  std::string line(iobuff::lin);
  const std::string cmd = key(1);
  if (narg == 2) {
    std::int32_t k = missing;
    locus_list::gettrait(word(2), 1, 2, nloci, loc, lochash, loctyp, k, -1);
    // A lone trait name becomes a condition on that trait: `pri bmi` turns into `pri istyp bmi`,
    // whose condition starts at word 2. A word that names no trait leaves the line as typed, to be
    // parsed as an expression.
    if (k != missing) line = cmd + " istyp " + std::string(text::rtrim(loc[ix(k)]));
  } else if (narg == 1) {
    // With nothing after the command, a constant stands in for the condition; an empty one would
    // be refused by condition_words.
    line = cmd + " 1";
  }
  if (!split_expression(line)) return dispatch::ended;
  // Both tests have to follow the split, as the line may have been rewritten above and narg now
  // counts the new words.
  const int first = narg >= 2 && key(2) == "whe" ? 3 : 2;
  conditions::Condition cond;
  if (!condition_words(first, cond)) {
    outstream::line();
    outstream::line("ERROR: could not parse condition.");
    return dispatch::ended;
  }
  docount(mode, cond, words, pedigree_data::work, wtyp, wtag, expr, print_settings(), plevel);
  return dispatch::ended;
}

int do_cou() { return count_or_print(1); }

int do_pri() {
  using namespace interpreter;
  // This form is handled before count_or_print can split the line again, so names and IDs holding
  // operator characters stay whole.
  if (narg >= 3 && key(2) == "ped") {
    // The last word "id" splits pedigree names from individual IDs.
    int idword = narg + 1;
    // Later matches overwrite earlier ones. In `pri ped A B id 7` idword is 5, giving pedigrees 3
    // to 4 and IDs 6 to 6. Without "id" it stays at narg + 1, so the pedigrees run to the last
    // word and the ID range is empty.
    for (int k = 3; k <= narg; ++k)
      if (word(k) == "id") idword = k;
    record_listings::showdata(3, idword - 1, idword + 1, narg, words, pedigree_data::work, print_settings());
    return dispatch::ended;
  }
  return count_or_print(2);
}

// ---------------------------------------------------------------------------
// del [<loc>...] whe <expr>
// ---------------------------------------------------------------------------

int do_del() {
  using namespace interpreter;
  using namespace locus_data;
  if (!split_expression(iobuff::lin)) return dispatch::ended;
  int wh = 0;
  // The scan stops at the first match, so a later "whe" belongs to the expression. `del x y whe z
  // > 1` gives wh = 4: loci in words 2 to 3, condition from word 5.
  for (int k = 2; k <= narg && wh == 0; ++k)
    if (word(k) == "whe" || word(k) == "where") wh = k;
  if (wh == 0 && narg == 3 && red != 0) {
    editing::edit(word(2), word(3), missing, word(1), missing, 0.0, 0.0, pedigree_data::work, plevel);
    return dispatch::ended;
  }
  conditions::Condition cond;
  // The order of these tests matters: with wh still 0, condition_words would start at word 1, the
  // command itself.
  if (wh == 0 || red == 0 || !condition_words(wh + 1, cond)) {
    outstream::line("ERROR: Target to be deleted could not be parsed.");
    return dispatch::ended;
  }
  // The locus list is shared between commands, so its count is reset before this command's loci
  // are loaded.
  nord = 0;
  locus_list::loadnam(2, wh - 1, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc,
                      nord, locord, 0, 1);
  conditions::seldel(nord, locord, cond, words, pedigree_data::work, wtyp, wtag, expr, plevel);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// sel, uns
// ---------------------------------------------------------------------------

int select_by_name() {
  using namespace interpreter;
  // Odd modes select and even ones are their negation: 1 and 2 for pedigrees, 3 and 4 for IDs.
  // "not" moves between the two of a pair, so `sel id not in 7` ends with mode 4 and first 5.
  int mode = word(2) == "id" ? 3 : 1;
  int first = 3;
  // Only words 3 and 4 can be modifiers; from word 5 on, "not" and "in" are taken as names.
  for (int k = 3; k <= 4 && k <= narg; ++k) {
    if (word(k) == "not") {
      ++first;
      mode += (mode % 2 == 1) ? 1 : -1;
    } else if (word(k) == "in") {
      ++first;
    }
  }
  if (narg >= 4 && (word(narg - 1) == "fil" || word(narg - 1) == "file")) {
    const std::string name = file_word(narg);
    fileio::Ioport port;
    int ios = 0;
    fileio::open_port(name, port, "r", ios);
    if (ios != 0) {
      outstream::screen_line();
      outstream::screen_line("ERROR:  Problem opening pedigree ID file " + text::quoted(name) + ".");
      outstream::screen_line();
      return dispatch::ended;
    }
    selection::selped_fil(mode, port, pedigree_data::hashtab, pedigree_data::work, plevel);
    fileio::close_port(port, ios);
    return dispatch::ended;
  }
  selection::selped(mode, first, narg, words, pedigree_data::work, plevel);
  return dispatch::ended;
}

int do_sel() {
  using namespace interpreter;
  // Selection by name comes before the split, which would break up names containing operator
  // characters.
  if (narg >= 2 && (key(2) == "ped" || word(2) == "id")) return select_by_name();
  if (!split_expression(iobuff::lin)) return dispatch::ended;
  int mode = 3, first = 2;
  std::int32_t count = 1;
  if (narg >= 4 && (key(2) == "con" || key(2) == "exa") && key(4) == "whe") {
    count = ival(word(3));
    // A count of 0 takes the exact mode even after "con", so `sel con 0 whe` and `sel exa 0 whe`
    // act alike. `sel con 2 whe x > 1` gives mode 4, count 2 and a condition from word 5.
    mode = (count == 0 || key(2) == "exa") ? 5 : 4;
    first = 5;
  } else if (narg >= 2 && key(2) == "whe") {
    first = 3;
  }
  conditions::Condition cond;
  if (!condition_words(first, cond)) {
    outstream::line();
    outstream::line("ERROR: could not parse logical expression.");
    outstream::line("       Perhaps \"select pedigree <nam>\" is needed.");
    return dispatch::ended;
  }
  std::int32_t individuals = 0;
  doselect(mode, count, cond, words, pedigree_data::work, wtyp, wtag, expr, individuals, plevel);
  return dispatch::ended;
}

int do_uns() {
  using namespace interpreter;
  selection::unsel(pedigree_data::work, narg >= 2 ? ival(word(2)) : 0, plevel);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// has
// ---------------------------------------------------------------------------

// The ID hash keyed on the kind asked for, rebuilt when stale or of the
// other kind.
bool id_hash(int kind) {
  using pedigree_data::hashtab;
  // One table serves both kinds of key, so being up to date is not enough: a table built for kind
  // 1 cannot answer a lookup of kind 2.
  if (hashtab.uptodate && hashtab.keytype == kind) return true;
  // hashids returns 0 on success; on false the callers skip their lookup.
  return hashids(kind, pedigree_data::work, hashtab, 80, interpreter::plevel) == 0;
}

int match_file() {
  using namespace interpreter;
  const std::string name = file_word(narg == 2 ? 2 : 3);
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(name, port, "r", ios);
  if (ios != 0) {
    outstream::line();
    outstream::line("ERROR:  Problem opening ID file " + text::quoted(name) + ".");
    outstream::line();
    return dispatch::ended;
  }
  int pedcol = 0, idcol = 0;
  // Two numbers are the pedigree and ID columns, a single one is the ID column: `has fil f 1 2`
  // gives 1 and 2, `has fil f 2` gives 0 and 2. Columns not given stay 0.
  if (narg >= 5) {
    pedcol = ival(word(4));
    idcol = ival(word(5));
  } else if (narg == 4) {
    idcol = ival(word(4));
  }
  std::string line(20000, ' ');
  selection::findids(port, line, pedcol, idcol, pedigree_data::hashtab, pedigree_data::work, plevel);
  fileio::close_port(port, ios);
  return dispatch::ended;
}

// The order of the branches decides what a word means. Keywords are tested before the two-word
// case, so a file called "sho" can be matched only as `has fil sho`.
int do_has() {
  using namespace interpreter;
  using pedigree_data::hashtab;
  using pedigree_data::work;
  const std::string k2 = key(2), w2 = word(2);
  if (narg == 1) {
    (void)hashids(1, work, hashtab, 80, 1);
  } else if (k2 == "sho") {
    if (key(3) == "loc")
      matchid::hashprint(locus_data::lochash, work, locus_data::loc, plevel);
    else
      matchid::hashprint(hashtab, work, locus_data::loc, plevel);
  } else if (k2 == "del") {
    if (plevel >= 1) outstream::line("Hash table deleted.");
    idhash_class::cleanup_hash(hashtab);
  } else if (w2 == "loc" || w2 == "locus") {
    using namespace locus_data;
    // The locus hash is rebuilt when stale or empty, so that the lookup below sees the current
    // loci.
    if (!lochash.uptodate || lochash.size <= 0) {
      if (narg == 2 || plevel >= 1) outstream::line("Locus hash table updated.");
      lochash_class::make_lochash(nloci, loc, lochash);
    }
    if (narg >= 3) {
      const std::int32_t k = idhash_class::find_hashtab(word(3), loc, lochash);
      if (k <= 0)
        outstream::line("No match.");
      else
        outstream::line("(" + formatter::iw(k, 0) + ") " + text::pad(loc[ix(k)], 20));
    }
  } else if (k2 == "siz") {
    (void)hashids(1, work, hashtab, narg >= 3 ? ival(word(3)) : 80, 1);
  } else if (w2 == "id") {
    // An ID alone needs the table of kind 2, whereas the closing branch looks up pedigree and ID
    // together with kind 1. The first argument of matchid must agree with the kind the table was
    // built for.
    if (narg == 3 && id_hash(2)) (void)matchid::matchid(2, " ", word(3), work, hashtab, 2);
  } else if (narg == 2 || k2 == "fil") {
    return match_file();
  } else if (k2 == "vcf") {
    return dispatch::passed;  // with the other VCF commands
  } else if (id_hash(1)) {
    (void)matchid::matchid(1, w2, word(3), work, hashtab, 2);
  }
  return dispatch::ended;
}

}  // namespace

// The handlers are local to this file, so a command can be reached only through its entry here.
void register_commands() {
  dispatch::add("cou", do_cou, true);
  dispatch::add("pri", do_pri, true);
  dispatch::add("del", do_del);
  dispatch::add("sel", do_sel, true);
  dispatch::add("uns", do_uns, true);
  dispatch::add("has", do_has);
  // Choosing pedigrees by name, or individuals by ID, reads no genotype.
  dispatch::leave_records("sel", "", [] { return interpreter::key2 == "ped" || interpreter::word(2) == "id"; });
}

}  // namespace commands_expressions
