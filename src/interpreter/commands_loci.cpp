// Declaring loci (`set loc`, `dec loc`) and the first group of `set`
// keywords: print and output settings, frequency weighting, directories and
// the log, twins, ID widths and the word capacity, and the map.  A `set`
// keyword that none of these takes runs on down the chain to the other
// settings groups.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/categorical_data.hpp"
#include "dataset/genetic_maps.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/map_position_list.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/idstring_widths.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "input/addvar.hpp"
#include "input/kvsloci.hpp"
#include "input/scratch_store.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "scripting/command_log.hpp"
#include "scripting/file_words.hpp"
#include "scripting/iobuff.hpp"

using numwords::is_strict_real;
using numwords::isreal;
using numwords::locfmt;
using scratch_store::pedin_empty;
using numwords::read_fval;
using numwords::read_ival;

namespace commands_loci {

namespace {

using formatter::iw;
using interpreter::missing;

using basics::ix;

using interpreter::word;

using interpreter::key;

void note(std::string_view text) {
  outstream::line();
  outstream::line(text);
  outstream::line();
}

bool verbose() { return interpreter::plevel >= 0; }

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The raw line from word k on, left-adjusted and without trailing blanks.
std::string rest_of_line(int k) {
  const std::string_view lin = text::rtrim(iobuff::lin);
  std::size_t start = 0;
  if (k > 1) start = static_cast<std::size_t>(scanner::wordpos(lin, k - 1));
  if (start >= lin.size()) return std::string();
  return std::string(text::trim(std::string_view(lin).substr(start)));
}

// A file or directory name of the raw line (up to 256 characters, case kept).
std::string line_word(int n) {
  return interpreter::raw_word(n);
}

// ---------------------------------------------------------------------------
// Locus declaration
// ---------------------------------------------------------------------------

// The last pass whose command left the statistic store, locord and wloc at
// the start values a growth of the table gives them (0: none known).  A
// declaration without data does not write there, so in a run of them only
// the first growth has to reset those columns.
std::uint64_t columns_fresh_pass = 0;

bool columns_fresh() {
  const std::uint64_t pass = session::pass_number();
  return columns_fresh_pass != 0 && (columns_fresh_pass == pass || columns_fresh_pass + 1 == pass);
}

// The end of a declaration: with data read, room was made in the dataset
// (which may use the work columns); without, the columns stay as they were.
void declaration_done() {
  if (interpreter::red != 0) {
    columns_fresh_pass = 0;
  } else if (columns_fresh()) {
    columns_fresh_pass = session::pass_number();
  }
}

// A new slot at the end of the locus table, grown by 1000 when full.  The
// growth empties the name hash.  While names are checked the hash holds
// every name and the loci keep their numbers, so the table from before is
// put back; otherwise it is rebuilt from every name.
void new_slot() {
  using namespace locus_data;
  ++nloci;
  if (nloci > capacity()) {
    idhash_class::Hash_table kept = std::move(lochash);
    expand_loci(1000, interpreter::plevel,
                columns_fresh() ? Work_columns::at_start : Work_columns::unknown);
    columns_fresh_pass = session::pass_number();
    if (interpreter::namechek != 0 && kept.uptodate) {
      lochash = std::move(kept);
    } else {
      lochash_class::make_lochash(nloci - 1, loc, lochash);
    }
  }
}

bool name_taken(std::string_view name) {
  return locus_list::isinuse(interpreter::namechek, name, locus_data::loc, locus_data::lochash);
}

// Storage of a new locus of type code t: the next columns of its class.
void place(std::int32_t k, std::int32_t t, bool marker_second_field) {
  using interpreter::numloc;
  ++numloc[4];
  locus_data::outpos[ix(k)] = numloc[4];
  if (locus_types::ismarker(t)) {
    if (marker_second_field) ++numloc[4];
    if (locus_types::iscompressed(t)) {
      locus_data::locpos[ix(k)] = -(numloc[1] + 1);
      numloc[1] += 2;
    } else {
      locus_data::locpos[ix(k)] = numloc[2] + 1;
      numloc[2] += 2;
    }
    ++interpreter::ndec_m;
  } else {
    locus_data::locpos[ix(k)] = numloc[3] + 1;
    numloc[3] += 1;
    ++interpreter::ndec_t;
  }
}

std::int32_t storage_class(std::int32_t t) {
  if (!locus_types::ismarker(t)) return addvar::phenotype_class;
  return locus_types::iscompressed(t) ? addvar::snp_class : addvar::allele_class;
}

// The type code of a `set loc` type word; 0 when it is none.
std::int32_t type_code(const std::string& w) {
  if (w == "m") return 1;
  if (w == "x") return 2;
  if (w == "h") return 4;
  if (w == "i") return 5;
  if (w == "y") return 6;
  if (w == "q") return 9;
  if (w == "a") return 10;
  if (w == "c") return 11;
  const std::string k = w.substr(0, 3);
  if (k == "mar" || k == "nam") return 1;
  if (k == "xma") return 2;
  if (k == "hap") return 4;
  if (k == "mit") return 5;
  if (k == "yma") return 6;
  if (k == "snp") return 33;
  if (k == "xsn") return 34;
  if (k == "qua") return 9;
  if (k == "aff") return 10;
  if (k == "cat") return 11;
  return 0;
}

// A name in use becomes free: a number gets "x" in front; otherwise "_"
// and a character from "2" on are written after it (at its end when it is
// too long).  Returns false when even "Z" leaves it in use.
bool free_name(const std::string& name, std::string& result) {
  std::string base = name;
  if (isreal(name)) {
    base = ("x" + name).substr(0, locus_data::name_length);
    if (!name_taken(base)) {
      result = base;
      return true;
    }
  }
  const std::size_t len = text::len_trim(base);
  const std::size_t p = std::min<std::size_t>(len + 2, locus_data::name_length);
  std::string trial = text::pad(base, locus_data::name_length);
  trial[p - 2] = '_';
  for (char c = '2';; ++c) {
    if (c == ';' + 1) c = 'A';
    trial[p - 1] = c;
    if (!name_taken(text::rtrim(trial))) {
      result = std::string(text::rtrim(trial));
      return true;
    }
    if (c == 'Z') return false;
  }
}

// Makes room for a locus declared after the data were read.  A dataset that
// cannot take it keeps its old columns, and the declaration is withdrawn.
bool make_room(std::int32_t cls, std::int32_t first_new,
               const std::array<std::int32_t, 5>& numloc_before, std::int32_t ndec_m_before,
               std::int32_t ndec_t_before) {
  using namespace interpreter;
  columns_fresh_pass = 0;  // the dataset's own routines may use the work columns
  const int status = addvar::addvar(wrk, twrk, cls, numloc, pedigree_data::work, plevel);
  if (status == 0) return true;
  if (status == pedin_empty) {
    // Nothing of the dataset is left; the declaration stays for a new run.
    red = 0;
    return false;
  }
  outstream::line("ERROR: No room for the new variable; it is not declared.");
  locus_data::nloci = first_new - 1;
  numloc = numloc_before;
  ndec_m = ndec_m_before;
  ndec_t = ndec_t_before;
  lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
  return false;
}

int set_loc() {
  using namespace interpreter;
  using namespace locus_data;
  std::string name = word(3).substr(0, name_length);
  if (name.empty()) {
    outstream::line("ERROR: Need to specify locus name.");
    return dispatch::ended;
  }
  const bool in_use = name_taken(name);
  if (in_use && skipduploc != 0) {
    if (plevel >= 1) {
      outstream::line("NOTE: Skipping duplicate declaration of locus " + text::quoted(name));
    }
    return dispatch::next;
  }
  const auto numloc_before = numloc;
  const std::int32_t ndec_m_before = ndec_m, ndec_t_before = ndec_t;
  new_slot();
  const std::int32_t k = nloci;
  const std::string tword = word(4);
  std::int32_t t = type_code(tword);
  if (t == 0) {
    outstream::line("ERROR: Do not recognise locus type " + text::quoted(tword));
    outstream::line("       Treating as quantitative trait.");
    t = 9;
  }
  place(k, t, true);
  if (in_use) {
    std::string changed;
    if (!free_name(name, changed)) {
      units::fatal("ERROR: Locus " + text::quoted(name) + " is already declared!  Aborting!");
    }
    outstream::line("WARNING: Locus is already declared or a reserved word.");
    outstream::line("       Changed name to " + text::quoted(changed));
    outstream::line();
    name = changed;
  }
  text::assign(loc[ix(k)], name);
  if (namechek != 0) lochash_class::insert_lochash(name, k, loc, lochash);
  loctyp[ix(k)] = t;
  group[ix(k)].assign(group_length, ' ');
  map[ix(k)] = missing;
  locnotes[ix(k)].assign(notes_length, ' ');

  if (narg < 5) {
    map_position_list::getchr(name, "", group[ix(k)]);
  } else {
    const std::string w5 = word(5);
    int notes_from = 5;
    bool chr_given = false;
    const std::size_t colon = w5.find(':');
    if (w5 == ".") {
      // The position field of a written script: no position.
      notes_from = 6;
    } else if (is_strict_real(w5)) {
      map[ix(k)] = fval(w5) * genetic_maps::mapconstant;
      notes_from = 6;
    } else if (colon != std::string::npos && is_strict_real(w5.substr(colon + 1))) {
      map[ix(k)] = fval(w5.substr(colon + 1)) * genetic_maps::mapconstant;
      group[ix(k)] = text::pad(w5.substr(0, std::min<std::size_t>(colon, group_length)),
                               group_length);
      notes_from = 6;
      chr_given = true;
    }
    const std::string notes = string_utilities::script_unescape(rest_of_line(notes_from));
    text::assign(locnotes[ix(k)], notes);
    // A chromosome given with the position is the user's word; a name or a
    // note only stands in for one that is missing.
    if (!chr_given) map_position_list::getchr(name, locnotes[ix(k)], group[ix(k)]);
    if (t == locus_types::categorical && notes.size() >= notes_length) {
      categorical_data::add_scheme_annotation(name, notes);
    }
  }

  if (red != 0) {
    if (plevel >= 0) {
      outstream::line();
      outstream::line("Creating new variable " + text::quoted(name));
    }
    make_room(storage_class(t), k, numloc_before, ndec_m_before, ndec_t_before);
  }
  declaration_done();
  return dispatch::ended;
}

int dec_loc() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t before = nloci;
  // Every count is read before any locus is declared: a bad one refuses all,
  // and so do counts that together could never be held (the limit `set mem`
  // applies), before the table grows towards them.
  std::int64_t total = 0;
  for (int w = 3; w <= narg; ++w) {
    int count = 0, t = 0;
    if (!locfmt(word(w), count, t)) return dispatch::ended;
    if (count >= 1) total += count;
  }
  if (!loci_fit(static_cast<std::int64_t>(nloci) + total,
                static_cast<std::int64_t>(pedigree_data::work.numcol[4]) + 2 * total)) {
    outstream::line("ERROR: Cannot allocate space for " + iw(total, 0) + " more loci.");
    return dispatch::ended;
  }
  for (int w = 3; w <= narg; ++w) {
    int count = 0, t = 0;
    (void)locfmt(word(w), count, t);
    const auto numloc_before = numloc;
    const std::int32_t ndec_m_before = ndec_m, ndec_t_before = ndec_t;
    const std::int32_t first_new = nloci + 1;
    for (int j = 1; j <= count; ++j) {
      new_slot();
      const std::int32_t k = nloci;
      // Markers take two fields of a pedigree record, as with `set loc`.
      place(k, t, true);
      std::string name = locus_types::ismarker(t) ? "mar" + iw(ndec_m, 0) : "trait" + iw(ndec_t, 0);
      name = name.substr(0, name_length);
      if (name_taken(name)) {
        while (name_taken(name)) {
          if (name.size() < name_length) {
            name += '_';
          } else if (name[name_length - 1] != '_') {
            name[name_length - 1] = '_';
          } else {
            break;
          }
        }
        outstream::line("WARNING: Locus is already declared or a reserved word.");
        outstream::line("       Changed name to " + text::quoted(name) + ".");
        outstream::line();
      }
      text::assign(loc[ix(k)], name);
      if (namechek != 0) lochash_class::insert_lochash(name, k, loc, lochash);
      loctyp[ix(k)] = t;
      group[ix(k)].assign(group_length, ' ');
      map[ix(k)] = missing;
      locnotes[ix(k)].assign(notes_length, ' ');
    }
    if (red != 0 && count >= 1) {
      make_room(storage_class(t), first_new, numloc_before, ndec_m_before, ndec_t_before);
    }
  }
  const std::int32_t made = nloci - before;
  outstream::line((red != 0 ? "Created " : "Declared ") + iw(made, 5) + " new variables.");
  declaration_done();
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// Print and output settings
// ---------------------------------------------------------------------------

int set_nde() {
  using namespace interpreter;
  // An unreadable number is refused (after its message): the setting stays.
  std::int32_t w = nwid, d = ndec;
  if (narg == 3) {
    if (!read_ival(word(3), d)) return dispatch::ended;
  } else if (narg >= 4) {
    if (!read_ival(word(3), w) || !read_ival(word(4), d)) return dispatch::ended;
  }
  nwid = w;
  ndec = d;
  if (nwid < 1) nwid = 9;
  if (nwid > 20) nwid = 20;
  if (ndec > nwid) ndec = nwid;
  if (ndec < 0) ndec = 0;
  if (verbose()) {
    note("NOTE:  Number of decimal digits w.d w=" + iw(nwid, 2) + " d=" + iw(ndec, 2));
  }
  return dispatch::ended;
}

int set_out() {
  using namespace interpreter;
  if (narg >= 3) {
    const std::string w = word(3);
    if (w.substr(0, 3) == "ver") {
      plevel = 2;
    } else if (w == "on") {
      plevel = 1;
    } else if (w.substr(0, 3) == "off") {
      plevel = 0;
    } else {
      plevel = ival(w);
    }
    echo = plevel >= 1 ? 1 : 0;
  }
  if (narg < 4) note("NOTE:  Print level" + iw(plevel, 2));
  return dispatch::ended;
}

void show_print_style() {
  using namespace interpreter;
  static constexpr std::string_view styles[] = {
      "", "NOTE:  Print data as rectangular matrix", "NOTE:  Print data as name=value pairs",
      "NOTE:  Print data as nonmissing name=value pairs", "NOTE:  Print individual data vertically"};
  static constexpr std::string_view fields[] = {"", "ped", "id", "fa", "mo", "sex"};
  std::string text(styles[pstyle >= 1 && pstyle <= 4 ? pstyle : 1]);
  bool any = false;
  for (std::size_t j = 1; j <= 5; ++j) {
    if (primask[j] == 0) continue;
    text += " " + std::string(fields[j]) + ",";
    any = true;
  }
  if (any) text += " data";
  note(text + ".");
}

int set_pri() {
  using namespace interpreter;
  if (narg >= 3) {
    const std::string w = word(3);
    const std::string k = w.substr(0, 3);
    if (k == "pai") {
      pstyle = 2;
    } else if (k == "obs") {
      pstyle = 3;
    } else if (k == "ver") {
      pstyle = 4;
    } else {
      pstyle = 1;
      for (std::size_t j = 1; j <= 5; ++j) {
        primask[j] = (j <= w.size() && w[j - 1] == '0') ? 0 : 1;
      }
    }
  }
  if (verbose()) show_print_style();
  return dispatch::ended;
}

int set_mis() {
  using namespace interpreter;
  misval = text::pad(word(3).substr(0, 3), 3);
  if (verbose()) note("NOTE:  Missing value token set to " + text::quoted(text::rtrim(misval)));
  return dispatch::ended;
}

char first_char(int i) {
  const std::string w = word(i);
  return w.empty() ? ' ' : w[0];
}

int set_gen() {
  interpreter::allsep = first_char(3);
  if (verbose()) {
    note("NOTE:  Allele separator for writing genotypes set to \"" +
         std::string(1, interpreter::allsep) + "\"");
  }
  return dispatch::ended;
}

int set_tab() {
  outstream::tabsep = first_char(3);
  if (verbose()) {
    note("NOTE:  Table column separator set to \"" + std::string(1, outstream::tabsep) + "\"");
  }
  return dispatch::ended;
}

int set_lis() {
  locus_list::locus_output_position = 3 - locus_list::locus_output_position;
  return dispatch::ended;
}

int set_cat() {
  using namespace interpreter;
  show_cat = (key(3) == "lab" || word(3) == "2") ? 2 : 1;
  if (verbose()) {
    note(show_cat == 2 ? "NOTE:  Values of categorical variables printed as labels."
                       : "NOTE:  Values of categorical variables printed as levels.");
  }
  return dispatch::ended;
}

int set_gui() {
  note("NOTE:  GUI not available.");
  return dispatch::ended;
}

int set_wei() {
  using namespace interpreter;
  const std::string k = key(3);
  freqmode = k == "fou" ? 1 : (k == "imp" ? 2 : 0);
  if (verbose()) {
    outstream::line();
    if (freqmode == 1) {
      outstream::line("NOTE:  Using pedigree gene frequencies");
      outstream::line("       weighted by number of founders in pedigree");
    } else if (freqmode == 2) {
      outstream::line("NOTE:  Using count of imputed alleles in founders of pedigree");
    } else {
      outstream::line("NOTE:  Using unweighted sample gene frequencies");
    }
    outstream::line();
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// Directories and the log
// ---------------------------------------------------------------------------

int set_wor() {
  using namespace interpreter;
  if (narg >= 3) wrkdir = text::pad(text::rtrim(line_word(3)), path_length);
  if (verbose()) {
    note("NOTE:  Directory for temporary files now " + text::quoted(text::rtrim(wrkdir)));
  }
  return dispatch::ended;
}

// The directory of word 3, or the directory of a file chosen interactively.
std::string directory_word() {
  using namespace interpreter;
  if (narg >= 3) return std::string(text::rtrim(line_word(3)));
  std::string name(path_length, ' ');
  fpicker(name, plevel);
  file_words::extpath(name);
  return std::string(text::rtrim(name));
}

int set_dat() {
  using namespace interpreter;
  const std::string dir = directory_word();
  if (dir.empty()) return dispatch::ended;  // nothing chosen: the chooser has said so
  if (is_directory(dir)) {
    datdir = text::pad(dir, path_length);
  } else {
    outstream::line();
    outstream::line("ERROR: Directory " + text::quoted(dir) + " not found.");
  }
  if (verbose()) {
    note("NOTE:  Directory for pedigree files now " + text::quoted(text::rtrim(datdir)));
  }
  return dispatch::ended;
}

int set_pwd() {
  const std::string dir = directory_word();
  if (dir.empty()) return dispatch::ended;
  if (is_directory(dir) && ::chdir(dir.c_str()) == 0) {
    outstream::line("Current directory set to " + text::quoted(dir));
  } else {
    outstream::line();
    outstream::line("ERROR: Directory " + text::quoted(dir) + " not found.");
  }
  return dispatch::ended;
}

int set_log() {
  using namespace interpreter;
  if (narg >= 3) logfil = text::pad(text::rtrim(line_word(3)), path_length);
  command_log::openlog(lstr, text::rtrim(logfil), nhis);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// Twins, ID widths and the word capacity
// ---------------------------------------------------------------------------

int set_twi() {
  using namespace interpreter;
  using namespace locus_data;
  if (narg < 3) return dispatch::ended;
  const std::string w3 = word(3);
  bool named = false;
  if (w3 != "err") twin_from_file = false;
  if (w3 == "off") {
    twinning = missing;
    twintype = missing;
    twintrait.assign(name_length, ' ');
  } else if (w3 == "err") {
    if (narg >= 4) twin_mistyping = fval(word(4));
    if (narg >= 5) twin_minmarkers = ival(word(5));
    outstream::line();
    outstream::line("Monozygotic twin or duplicate mistyping rate = " +
                    formatter::gw(twin_mistyping, 9, 4));
    outstream::line("Minimum number of markers to be used         = " + iw(twin_minmarkers, 0));
    outstream::line();
  } else {
    twintrait = text::pad(w3.substr(0, std::min(w3.size(), name_length)), name_length);
    twinning = 0;
    twintype = key(4) == "mer" ? 2 : 1;
    named = true;
  }
  if (verbose()) {
    const std::string trait(text::rtrim(twintrait));
    if (trait.empty()) {
      note("Twin indicator variable is not currently defined.");
    } else if (twintype == 2) {
      outstream::line();
      outstream::line("NOTE:  The phenotype " + text::quoted(trait) +
                      " indicates monozygotic and");
      outstream::line("       dizygotic (twin) sibships.");
    } else {
      note("NOTE:  The phenotype " + text::quoted(trait) +
           " indicates monozygotic (twin) sibships.");
    }
  }
  if (named && red != 0) {
    std::int32_t k = missing;
    locus_list::gettrait(text::rtrim(twintrait), 0, 0, nloci, loc, lochash, loctyp, k, plevel);
    twinning = k;
    // The MZ twin check runs next, before anything already pending.
    const std::string pending(text::rtrim(iobuff::commands));
    text::assign(iobuff::commands, "mzt;" + pending);
    session::begin_expansion();
  }
  return dispatch::ended;
}

int set_idw() {
  using namespace interpreter;
  if (red != 0) return dispatch::passed;
  std::int32_t ped = 0, id = 0;
  if (narg >= 3 && !read_ival(word(3), ped)) return dispatch::ended;
  if (narg >= 4 && !read_ival(word(4), id)) return dispatch::ended;
  if (ped >= 1) idstring_widths::ped_width_adj = ped;
  if (id >= 1) idstring_widths::id_width_adj = id;
  note("NOTE:  Pedigree ID string maximum length " + iw(idstring_widths::ped_width_adj, 0) +
       "; individual ID " + iw(idstring_widths::id_width_adj, 0));
  return dispatch::ended;
}

int set_nwo() {
  using namespace interpreter;
  if (red != 0) return dispatch::passed;
  std::int32_t n = 0;
  if (narg >= 3 && !read_ival(word(3), n)) return dispatch::ended;
  // A line of the command buffer holds at most one word per two characters,
  // so a larger capacity could never be used; and the store never shrinks
  // below the words of the command in hand, which are still being read.
  constexpr auto most = static_cast<std::int32_t>(iobuff::line_length / 2);
  if (n > most) {
    outstream::line("ERROR: Maximum number of words per line cannot exceed " + iw(most, 0) + ".");
    outstream::line();
    return dispatch::ended;
  }
  if (n >= 1) {
    n = std::max(n, narg);
    const auto size = ix(n) + 1;
    std::vector<std::string> w(size, std::string(word_length, ' '));
    for (std::int32_t k = 1; k <= narg; ++k) w[ix(k)] = words[ix(k)];
    words.swap(w);
    wtyp.assign(size, 0);
    wtag.assign(size, 0);
    expr.assign(size, {0.0, 0.0});
    maxwords = n;
  }
  note("NOTE:  Maximum number of words or terms per line " + iw(maxwords, 7));
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// The map
// ---------------------------------------------------------------------------

int set_map() {
  using namespace interpreter;
  using namespace locus_data;
  const std::string k3 = key(3);
  if (k3 == "fun") {
    mapfun = key(4) == "kos" ? 2 : 1;
    if (verbose()) {
      note("NOTE:  Using " + std::string(mapfun == 2 ? "Kosambi" : "Haldane") +
           " mapping function.");
    }
    return dispatch::ended;
  }
  if (k3 == "uni") {
    static constexpr std::string_view unit_words[] = {"", "centiMorgans.", "Morgans.",
                                                      "megabase pairs.", "kilobase pairs.",
                                                      "base pairs."};
    const std::string u = word(4);
    if (u == "cM") genetic_maps::set_units(1);
    else if (u == "M") genetic_maps::set_units(2);
    else if (u == "Mb" || u == "Mbp") genetic_maps::set_units(3);
    else if (u == "kb" || u == "kbp") genetic_maps::set_units(4);
    else if (u == "bp") genetic_maps::set_units(5);
    if (verbose()) {
      note("NOTE:  Map positions are in " +
           std::string(unit_words[ix(genetic_maps::mapunits)]));
    }
    return dispatch::ended;
  }
  if (k3 == "pos") {
    const std::string w4 = word(4);
    std::int32_t k = missing;
    locus_list::gettrait(w4, 0, 0, nloci, loc, lochash, loctyp, k, plevel);
    if (k == missing) {
      note("ERROR: Locus " + text::quoted(w4) + " not on map.");
      return dispatch::ended;
    }
    const std::string w5 = word(5);
    const std::size_t colon = w5.find(':');
    if (colon == std::string::npos) {
      map[ix(k)] = fval(w5) * genetic_maps::mapconstant;
    } else if (is_strict_real(w5.substr(colon + 1))) {
      map[ix(k)] = fval(w5.substr(colon + 1)) * genetic_maps::mapconstant;
      group[ix(k)] = text::pad(w5.substr(0, std::min<std::size_t>(colon, group_length)),
                               group_length);
    } else {
      note("ERROR: Could not parse map position " + text::quoted(w5));
    }
    return dispatch::ended;
  }
  // Positions of the active diploid markers in table order, as typed.
  int w = 3;
  for (std::int32_t j = 1; j <= nloci; ++j) {
    if (!locus_types::isactdip(loctyp[ix(j)])) continue;
    if (w > narg) {
      outstream::line("NOTE:  Ran out of user specified map positions.");
      outstream::line();
      break;
    }
    mappos = fval(word(w));
    map[ix(j)] = mappos;
    ++w;
  }
  return dispatch::ended;
}

int set_dis() {
  using namespace interpreter;
  using namespace locus_data;
  int w = 3;
  bool first = true;
  for (std::int32_t j = 1; j <= nloci; ++j) {
    if (!locus_types::isactdip(loctyp[ix(j)])) continue;
    if (first) {
      mappos = 0.0;
      first = false;
    } else if (w <= narg) {
      mappos += fval(word(w));
      ++w;
    } else {
      outstream::line("NOTE:  Ran out of user specified map distances.");
      outstream::line();
      mappos += 100.0;
    }
    map[ix(j)] = mappos;
  }
  return dispatch::ended;
}

int set_chr() {
  using namespace interpreter;
  using namespace locus_data;
  if (narg < 3) {
    outstream::line("ERROR:  Need to specify at least one chromosome.");
    outstream::line();
    return dispatch::ended;
  }
  int w = 3;
  for (std::int32_t j = 1; j <= nloci; ++j) {
    if (!locus_types::isactdip(loctyp[ix(j)])) continue;
    const std::string c = word(w);
    group[ix(j)] = text::pad(c.substr(0, std::min(c.size(), group_length)), group_length);
    if (w < narg) ++w;
  }
  return dispatch::ended;
}

int set_roh() {
  using namespace interpreter;
  if (narg >= 3) {
    double length = 0.0;
    if (!read_fval(word(3), length)) return dispatch::ended;  // the setting stays
    if (!(length >= 0.0)) {
      outstream::line("ERROR: The shortest run of homozygosity must be 0 or more.");
      return dispatch::ended;
    }
    long_roh = length * genetic_maps::mapconstant;
  }
  outstream::line("NOTE:  Shortest significant run of homozygosity = " +
                  formatter::fw(long_roh / genetic_maps::mapconstant, 12, 6) + " " +
                  std::string(text::rtrim(genetic_maps::mapunitname[ix(genetic_maps::mapunits)])) +
                  ".");
  outstream::line();
  return dispatch::ended;
}

// Declaring a trait gives it a phenotype column only (a dataset rebuilt for
// the room writes the records' columns first).
bool set_loc_reads_records() {
  const std::string type = interpreter::word(4);
  const std::string k = interpreter::key(4);
  return type == "q" || type == "a" || type == "c" || k == "qua" || k == "aff" || k == "cat";
}

}  // namespace

void register_commands() {
  dispatch::add_form("set", "loc", set_loc);
  dispatch::add_form("set", "nde", set_nde);
  dispatch::add_form("set", "dig", set_nde);
  dispatch::add_form("set", "out", set_out);
  dispatch::add_form("set", "ple", set_out);
  dispatch::add_form("set", "pri", set_pri);
  dispatch::add_form("set", "mis", set_mis);
  dispatch::add_form("set", "gen", set_gen);
  dispatch::add_form("set", "tab", set_tab);
  dispatch::add_form("set", "lis", set_lis);
  dispatch::add_form("set", "cat", set_cat);
  dispatch::add_form("set", "gui", set_gui);
  dispatch::add_form("set", "wei", set_wei);
  dispatch::add_form("set", "wor", set_wor);
  dispatch::add_form("set", "dat", set_dat);
  dispatch::add_form("set", "dir", set_dat);
  dispatch::add_form("set", "pwd", set_pwd);
  dispatch::add_form("set", "log", set_log);
  dispatch::add_form("set", "twi", set_twi);
  dispatch::add_form("set", "idw", set_idw);
  dispatch::add_form("set", "nwo", set_nwo);
  dispatch::add_form("set", "map", set_map);
  dispatch::add_form("set", "dis", set_dis);
  dispatch::add_form("set", "chr", set_chr);
  dispatch::add_form("set", "roh", set_roh);
  dispatch::add_form("dec", "loc", dec_loc);
  // The settings read no genotype (the twin and map settings read the
  // dataset).
  dispatch::leave_records("set", "loc", set_loc_reads_records);
  for (const char* k : {"nde", "dig", "out", "ple", "pri", "mis", "gen", "tab", "lis", "cat", "gui", "wei", "wor",
                        "dat", "dir", "pwd", "log", "idw", "nwo", "dis", "chr", "roh"})
    dispatch::leave_records("set", k, dispatch::always);
}

}  // namespace commands_loci
