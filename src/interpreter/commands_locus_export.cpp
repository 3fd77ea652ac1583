// The locus and map files written for other programs; none needs a dataset
// (allele frequencies come from whatever genotypes are loaded):
//   wri map men|mer|lok|sol|pli [<fil> [new|fre|snp]]   map files
//   wri var [men] <fil>                                MENDEL variable file
//   wri loc <fmt> <fil> ...                            locus files: kvs, mer,
//     lin, gh, sup, mli, sag [par], hap, rel, men, lok, str, ecl, bea,
//     mor, pap, fim, pli|bim (queued as `write map plink <fil>`)
// and the map listing of `sho map`.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/frequency_listings.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/map_position_list.hpp"
#include "dataset/pedigree_data.hpp"
#include "export/linkage_pedigrees.hpp"
#include "export/map_files.hpp"
#include "export/pedigree_formats.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "input/kvsloci.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/macros.hpp"

namespace commands_locus_export {

namespace {

using basics::ix;
using formatter::fw;
using formatter::iw;
using formatter::fitted_int;
using interpreter::key;
using interpreter::missing;
using interpreter::narg;
using interpreter::word;

// Strips trailing blanks before padding, so the 20-column field depends on the name itself and not
// on how wide the table stores it.
std::string name20(std::int32_t k) { return text::pad(text::rtrim(locus_data::loc[ix(k)]), 20); }

// Opens the file of a writing command whole: an old file of the name stays
// as it was when the writing fails.  False after the cannot-open line.
bool open_file(const std::string& file) {
  // An empty name is refused before units::open is tried. A command given without a file word
  // therefore ends in the same error line as a file that cannot be opened.
  if (file.empty() || units::open(interpreter::ostr, file, units::Status::whole) != 0) {
    outstream::line("ERROR:  Cannot open " + text::quoted(file));
    return false;
  }
  // The name is recorded in the session only after the open has succeeded, so a failed command
  // leaves outfil as it was.
  text::assign(interpreter::outfil, file);
  return true;
}

// Level -1 still prints the message; only levels below it are silent.
void announce(std::string_view message, const std::string& file) {
  if (interpreter::plevel < -1) return;
  outstream::line();
  outstream::line(std::string(message) + file);
}

// Success is known only here, since the file is opened whole and a failed write shows up at the
// close. A path that has passed open_file has to reach this call before it returns.
void close_file(const std::string& file) {
  if (units::close(interpreter::ostr) != 0) outstream::line("ERROR: Could not write file " + text::quoted(file) + ".");
}

// File word w taken whole, or the default when the command has no word w.
// Empty after the error of a word too long to be a name.
std::string file_word(int w, std::string_view fallback) {
  // The default stands in only for an absent word. A word that is present but rejected gives an
  // empty name instead, and callers return on it without a message of their own, because raw_word
  // has already printed one.
  if (w > narg) return std::string(fallback);
  return std::string(text::trim(interpreter::raw_word(w)));
}

// The result points at the shared locord and takes nord as it is at this moment. Code that
// reorders the loci with lorder must do so before calling this, or the count and the list may
// disagree.
map_files::Map_options map_options(int code) {
  map_files::Map_options o;
  o.unit = interpreter::ostr;
  o.code = code;
  o.mapfun = interpreter::mapfun;
  o.list = &locus_data::locord;
  o.n = interpreter::nord;
  return o;
}

// Writes to the session's output unit, so it may be called only between a successful open_file and
// close_file.
void line(std::string_view text = {}) { outstream::line_unit(interpreter::ostr, text); }

// ---------------------------------------------------------------------------
// wri map, wri var
// ---------------------------------------------------------------------------

// The map files of `wri map`: format word, default file, message, layout.
struct Map_form {
  const char* word;
  const char* file;
  const char* message;
  // Layout number handed to wrmap. do_map also tests it for 4 to see that the MENDEL form was
  // chosen.
  int code;
};
// The words have three letters because they are compared with key(), which lets `plink` match
// \"pli\".
constexpr Map_form map_forms[] = {{"men", "mendel.map", "Writing MENDEL type map file: ", 4},
                                  {"mer", "merlin.map", "Writing MERLIN type map file: ", 6},
                                  {"lok", "loki.map", "Writing LOKI type parameter file: ", 7},
                                  {"sol", "solar.map", "Writing SOLAR type map file: ", 9},
                                  {"pli", "plink.map", "Writing PLINK type map file: ", 13}};

// With no format word the command is handed back as passed, without an error. An unknown format is
// reported and ends it. Nothing is opened until both the format and the file name are settled.
int do_map() {
  if (narg < 3) return dispatch::passed;
  const std::string k3 = key(3);
  const Map_form* f = nullptr;
  for (const Map_form& form : map_forms)
    if (k3 == form.word) f = &form;
  if (f == nullptr) {
    outstream::line("ERROR: Map file type not supported.");
    return dispatch::ended;
  }
  int code = f->code;
  // The layout option is read by position and so needs an explicit file name before it. `wri map
  // men f.map new` has five words and changes code 4 to 14, while `wri map men new` has four and
  // writes the plain layout to a file called new.
  if (code == 4 && narg >= 5) {
    if (key(5) == "fre" || key(5) == "new") code = 14;
    if (word(5) == "snp") code = 21;
  }
  const std::string file = file_word(4, f->file);
  if (file.empty()) return dispatch::ended;
  if (!open_file(file)) return dispatch::ended;
  announce(f->message, file);
  map_files::wrmap(map_options(code));
  close_file(file);
  return dispatch::ended;
}

int do_var() {
  if (narg < 3) return dispatch::passed;
  // Word 3 is either the format or the file name: `wri var men` writes mendel.var and `wri var
  // x.var` writes x.var. The empty default is never taken, because narg is at least 3 here.
  const std::string file = key(3) == "men" ? file_word(4, "mendel.var") : file_word(3, "");
  if (file.empty()) return dispatch::ended;
  if (!open_file(file)) return dispatch::ended;
  announce("Writing MENDEL type var file: ", file);
  map_files::wrmap(map_options(20));
  close_file(file);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// wri loc lin|gh|sup|mli: the Linkage family
// ---------------------------------------------------------------------------

struct Linkage_form {
  int code = 0;           // 0 plain, 1 dummy first, 2 Genehunter with dummy, 3 without
  // Sets the sex-linkage field of the header and adds a male penetrance line after the ordinary
  // one of the dummy locus and of each liability class.
  bool xlinked = false;
  bool superlink = false;
  bool mlink = false;
  // Step and end value for the last line of the file. They are neither read nor written for the
  // Superlink form.
  double step = 0.1, finish = 0.4;
};

// Reads the optional words after the file name in the fixed order dum, gh, no, xli, step, finish.
// The index w moves on only when a word is recognised, so options left out do not shift the
// meaning of later ones. `wri loc lin f dum xli 0.05` gives code 1, X-linked, step 0.05 and finish
// 0.45.
Linkage_form linkage_options() {
  Linkage_form f;
  const std::string w3 = word(3);
  f.superlink = key(3) == "sup";
  f.mlink = key(3) == "mli";
  int w = 5;
  if (key(w) == "dum") {
    f.code = 1;
    ++w;
  }
  if (w3.substr(0, 2) == "gh") {
    // When Genehunter is the format word, the dummy is left out unless asked for: code 0 becomes
    // 3, and code 1, set by `dum`, becomes 2.
    f.code = 3 - f.code;
  } else if (word(w).substr(0, 2) == "gh") {
    // As an option after the file name, gh has the opposite default: the dummy is included unless
    // a word starting with `no` follows. This assignment also replaces the code 1 of an earlier
    // `dum`.
    f.code = 2;
    ++w;
    if (word(w).substr(0, 2) == "no") {
      f.code = 3;
      ++w;
    }
  }
  if (key(w) == "xli") {
    f.xlinked = true;
    ++w;
  }
  if (!f.superlink) {
    const double a = w <= narg ? fval(word(w)) : missing;
    const double b = w + 1 <= narg ? fval(word(w + 1)) : missing;
    // An absent, zero or negative number falls back to the default. The default end value follows
    // the step, so a step of 0.1 ends at 0.4 and a step of 0.05 at 0.45.
    f.step = a > 0.0 ? a : 0.1;
    f.finish = b > 0.0 ? b : 0.5 - f.step;
  }
  return f;
}

// The affection trait and liability-class variable of `set lia`, found
// again by their names.
void liability_loci(std::int32_t& aff, std::int32_t& liab) {
  using namespace locus_data;
  // Both results start as missing, so a blank or unknown name leaves a value the caller can test.
  aff = liab = missing;
  if (text::len_trim(interpreter::afftrait) > 0)
    locus_list::gettrait(text::trim(interpreter::afftrait), locus_types::affection, locus_types::affection, nloci,
                         loc, lochash, loctyp, aff, -1);
  // The liability variable is looked up only once the trait has been found. A liab other than
  // missing therefore implies a valid aff, which linkage_file relies on.
  if (aff != missing && text::len_trim(interpreter::liabtrait) > 0)
    locus_list::gettrait(text::trim(interpreter::liabtrait), locus_types::quantitative, locus_types::categorical,
                         nloci, loc, lochash, loctyp, liab, -1);
}

// Runs from index 3 down to 1 to match the allele frequency line of an affection locus, which
// writes smlfreq[2] before smlfreq[1]. Reversing only one of the two would tie the penetrances to
// the wrong genotypes.
std::string penetrance_line() {
  const auto& pen = interpreter::smlpen;
  return fw(pen[3], 8, 6) + " " + fw(pen[2], 8, 6) + " " + fw(pen[1], 8, 6) + " ";
}

// Fixes the locus order first, then counts and writes the records in that order. Between the
// change of the liability variable's type and its restoration there must be no early return, or
// the locus table would stay altered for later commands.
void linkage_file(const std::string& file) {
  using namespace locus_data;
  const Linkage_form f = linkage_options();
  std::int32_t aff = missing, liab = missing;
  liability_loci(aff, liab);
  std::int32_t& nord = interpreter::nord;
  // Works on the session's own nord and locord, so the new order outlasts this command. It comes
  // before open_file and thus takes effect even when the file cannot be opened.
  locus_list::lorder(f.code, f.code == 1 || f.code == 2 ? 1 : 0, aff, liab, nloci, loctyp, nord, locord);
  if (!open_file(file)) return;
  announce("Writing LINKAGE type locus file: ", file);
  // The liability classes are part of the affection locus: the variable is
  // neither counted nor described while the file is written.
  const std::int32_t liab_type = liab != missing ? loctyp[ix(liab)] : 0;
  // The added flag makes the type differ from plain quantitative, so the equality test in the
  // record loop no longer matches this variable.
  if (liab != missing) loctyp[ix(liab)] = locus_types::quantitative + locus_types::dropped_flag;
  const bool dummy = f.code == 1 || f.code == 2;
  // n must equal the number of locus records that follow. With a dummy and three linkage loci it
  // is 4, and the order line below reads 1 2 3 4.
  std::int32_t n = dummy ? 1 : 0;
  for (std::int32_t j = 1; j <= nord; ++j)
    if (map_files::linkage_locus(loctyp[ix(locord[ix(j)])])) ++n;
  line(fitted_int(n, 5) + iw(0, 3) + iw(f.xlinked ? 1 : 0, 3) + iw(f.superlink ? 8 : 5, 3) + iw(0, 3));
  line("0 0.0 0.0 0");
  std::string order;
  for (std::int32_t j = 1; j <= n; ++j) order += fitted_int(j, 12);
  line(order);
  // The extra penetrance line for males, written only in X-linked files.
  const std::string male = "0.000000 0.000000 ";
  // The dummy has two equally common alleles, one liability class and the same penetrance of 0.5
  // for its three genotypes, so it carries no information on linkage. It must come first, since n
  // and the order line already count it as locus 1.
  if (dummy) {
    outstream::line("First locus is a dummy binary trait.");
    line("1     2 # Dummy #");
    line("0.500000 0.500000 ");
    line("    1");
    line("0.500000 0.500000 0.500000 ");
    if (f.xlinked) line(male);
  }
  // One shared buffer serves all the markers. Each pass fills it with freq and must write it out
  // before the next marker overwrites it.
  alleles_class::Allele_data& buf = alleles_class::allele_buffer;
  for (std::int32_t j = 1; j <= nord; ++j) {
    const std::int32_t k = locord[ix(j)];
    const std::int32_t t = loctyp[ix(k)];
    if (locus_types::isactdip(t)) {
      freq(locpos[ix(k)], t, interpreter::freqmode, pedigree_data::work, buf);
      frequency_listings::wrfreq(interpreter::ostr, loc[ix(k)], group[ix(k)], map[ix(k)], locnotes[ix(k)], buf,
                                 frequency_listings::wrfreq_linkage);
    } else if (t == locus_types::quantitative) {
      // A quantitative trait gets fixed placeholder parameters that are not estimated from the
      // data.
      line("0 " + iw(2, 5) + " # " + name20(k) + " #");
      line("0.100000 0.900000 ");
      line("1.000000");
      line("1.000000 1.000000 1.000000 ");
      line("1.000000");
      line("1.000000");
    } else if (t == locus_types::affection) {
      line("1 " + iw(2, 5) + " # " + name20(k) + " #");
      line(fw(interpreter::smlfreq[2], 8, 6) + " " + fw(interpreter::smlfreq[1], 8, 6));
      // Only the trait chosen by `set lia` gets several classes, and max keeps the count at one or
      // more when nliab is zero. The classes share the same penetrances: nliab of 3 writes three
      // identical lines, each followed by the male line in an X-linked file.
      const std::int32_t classes = k == aff && liab != missing ? std::max(1, interpreter::nliab) : 1;
      line(fitted_int(classes, 5));
      for (std::int32_t c = 1; c <= classes; ++c) {
        line(penetrance_line());
        if (f.xlinked) line(male);
      }
    }
  }
  line("0 0");
  if (f.mlink) {
    line();
    line("0.0");
  } else {
    // Runs while the liability variable is still flagged as dropped, so the map part sees the same
    // loci as the records above.
    map_files::wrmap(map_options(f.code));
    line();
  }
  // Puts back the saved type. From here on, only the closing lines are written, and they do not
  // consult the locus table.
  if (liab != missing) loctyp[ix(liab)] = liab_type;
  if (f.superlink) {
    line("1");
    // n loci have n - 1 intervals between neighbours; n includes the dummy when there is one.
    line("-n 1 1 " + fitted_int(n - 1, 3));
  } else {
    if (f.mlink) line();
    line("1 " + fw(f.step, 6, 4) + " " + fw(f.finish, 6, 4));
  }
  close_file(file);
}

// ---------------------------------------------------------------------------
// The other locus files
// ---------------------------------------------------------------------------

void merlin_file(const std::string& file) {
  using namespace locus_data;
  if (!open_file(file)) return;
  announce("Writing MERLIN locus file: ", file);
  // The twin indicator is written only when one has been set, and it goes ahead of the loci.
  if (text::len_trim(twintrait) > 0) line("Z " + text::pad(text::rtrim(twintrait), 20));
  // Follows the order of the locus table, not locord, so an earlier selection or reordering has no
  // effect here. Types that match none of the tests are left out.
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t t = loctyp[ix(k)];
    if (locus_types::isactdip(t)) {
      line("M " + name20(k));
    } else if (t == locus_types::quantitative || t == locus_types::categorical) {
      line("T " + name20(k));
    } else if (t == locus_types::affection) {
      line("A " + name20(k));
    }
  }
  close_file(file);
}

void script_file(const std::string& file) {
  using namespace locus_data;
  if (!open_file(file)) return;
  announce("Writing Kindrova type script: ", file);
  kvsloci(interpreter::ostr, nloci, loc, loctyp, outpos, group, map, locnotes);
  // With a pedigree file in word 5 the script also reads the pedigree and runs. Without it, the
  // script holds only the locus declarations.
  if (narg >= 5) {
    line("read pedigree " + text::pad(text::trim(interpreter::raw_word(5)), 40));
    line("run");
  }
  close_file(file);
}

// One record a marker, in a wrfreq style: style_x for X-linked markers (0:
// left out), only while no interrupt is pending when asked.
void marker_records(std::int32_t style, std::int32_t style_x, bool interruptible) {
  using namespace locus_data;
  alleles_class::Allele_data& buf = alleles_class::allele_buffer;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    // Stops at the first marker after an interrupt. The caller still closes the file, which then
    // holds the records written so far.
    if (interruptible && interrupt::irupt != 0) break;
    const std::int32_t t = loctyp[ix(k)];
    if (!locus_types::isactdip(t)) continue;
    const bool x = locus_types::isxlinked(t);
    if (x && style_x == 0) continue;
    // freq fills the shared buffer that wrfreq prints next, so the two calls belong together and
    // in this order.
    freq(locpos[ix(k)], t, interpreter::freqmode, pedigree_data::work, buf);
    frequency_listings::wrfreq(interpreter::ostr, loc[ix(k)], group[ix(k)], map[ix(k)], locnotes[ix(k)], buf,
                               x ? style_x : style);
  }
}

void records_file(const std::string& file, std::string_view message, std::int32_t style, std::int32_t style_x,
                  bool interruptible, bool to_screen) {
  if (!open_file(file)) return;
  // The level is tested here as well because the screen branch does not go through announce, which
  // has its own test.
  if (interpreter::plevel >= -1) {
    if (to_screen) {
      outstream::screen_line();
      outstream::screen_line(std::string(message) + file);
    } else {
      announce(message, file);
    }
  }
  marker_records(style, style_x, interruptible);
  close_file(file);
}

void sage_parameters(const std::string& file) {
  using namespace locus_data;
  if (!open_file(file)) return;
  if (interpreter::plevel >= -1) {
    outstream::line();
    outstream::line("Writing SAGE type parameter file: " + text::quoted(file) + ",");
    outstream::line("  suitable for a Kindrova generated CSV file.");
  }
  for (const char* l : {"#", "# Modern SAGE type parameter file", "# Written by Kindrova", "# Pedigree Block:",
                        "pedigree, character {", "  delimiters = \",\"", "  individual_missing_value = \"NA\"",
                        "  sex_code, male = \"m\", female = \"f\", missing = \"NA\"", "  pedigree_id = ped",
                        "  individual_id = id", "  parent_id = fa", "  parent_id = mo", "  sex_field = sex"})
    line(l);
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t t = loctyp[ix(k)];
    const std::string name(text::trim(loc[ix(k)]));
    const std::string na = ", missing=\"NA\"";
    // Haploid markers are tested before the interrupt check and leave the loop body at once. After
    // an interrupt they are still listed, while the other loci are skipped.
    if (locus_types::ishaploid(t) && locus_types::isactive(t)) {
      line("  marker, y_linked = " + name + na);
      continue;
    }
    // Skips instead of breaking, so the loop runs to its end; the closing brace of the pedigree
    // block and the marker block are written in either case.
    if (interrupt::irupt != 0) continue;
    if (t == locus_types::affection) {
      line("  trait = " + name + ", binary, missing=\"NA\", affected=\"y\", unaffected=\"n\"");
    } else if (t == locus_types::quantitative) {
      line("  trait = " + name + na);
    } else if (locus_types::isautosomal(t)) {
      line("  marker = " + name + na);
    } else if (locus_types::isxlinked(t)) {
      line("  marker, x_linked = " + name + na);
    }
  }
  for (const char* l : {"}", "# Marker Block:", "marker {", "  allele_delimiter=\"/\"", "  allele_missing=\"NA\"", "}"})
    line(l);
  close_file(file);
}

void haploview_file() {
  // Has a default name, unlike most other locus formats, which is why do_loc calls this before its
  // own handling of word 4.
  const std::string file = file_word(4, "haploview.info");
  if (file.empty()) return;
  if (!open_file(file)) return;
  announce("Writing Haploview info file: ", file);
  // Uses the current locus order as it stands, since lorder is not called here.
  map_files::wrmap(map_options(12));
  close_file(file);
}

// MENDEL locus, variable or SNP definition file.
void mendel_file(const std::string& file) {
  using namespace locus_data;
  const bool traits = key(5) == "tra";
  // The free layout may be asked for in word 5, or in word 6 after another option: `wri loc men f
  // tra new` sets both traits and fresh.
  const bool fresh = key(5) == "fre" || key(5) == "new" || key(6) == "fre" || key(6) == "new";
  if (!open_file(file)) return;
  announce("Writing MENDEL type locus file: ", file);
  // Lists only the names of the quantitative variables, padded to 8 columns. It returns before
  // lorder, so the session's locus order is untouched.
  if (key(5) == "var") {
    for (std::int32_t k = 1; k <= nloci; ++k)
      if (loctyp[ix(k)] == locus_types::quantitative) line(text::pad(text::rtrim(loc[ix(k)]), 8));
    close_file(file);
    return;
  }
  // The SNP form is written by wrmap from the current order, so it too must return before lorder
  // changes that order.
  if (word(5) == "snp") {
    map_files::wrmap(map_options(21));
    close_file(file);
    return;
  }
  std::int32_t& nord = interpreter::nord;
  // Replaces the session's locus order; the choice between 3 and 4 follows the `tra` option. The
  // loop below reads the updated nord through the reference.
  locus_list::lorder(traits ? 3 : 4, 0, missing, missing, nloci, loctyp, nord, locord);
  // Marker names are shortened to this width, 16 columns in the free layout and 8 in the fixed
  // one.
  const int width = fresh ? 16 : 8;
  alleles_class::Allele_data& buf = alleles_class::allele_buffer;
  const double p = interpreter::smlfreq[1];
  for (std::int32_t j = 1; j <= nord; ++j) {
    const std::int32_t k = locord[ix(j)];
    const std::int32_t t = loctyp[ix(k)];
    if (locus_types::isactdip(t)) {
      // An interrupt skips the remaining markers, whose frequencies take work, but the trait
      // definitions are still written.
      if (interrupt::irupt != 0) continue;
      (void)interpreter::fixed_or_counted_frequencies(k, buf, "");
      const std::string cut = numwords::shorten(k, nloci, loc, width);
      const bool x = locus_types::isxlinked(t);
      const std::int32_t style = fresh ? (x ? frequency_listings::wrfreq_mendel_free_x : frequency_listings::wrfreq_mendel_free)
                                       : (x ? frequency_listings::wrfreq_mendel_x : frequency_listings::wrfreq_mendel);
      frequency_listings::wrfreq(interpreter::ostr, cut, group[ix(k)], map[ix(k)], locnotes[ix(k)], buf, style);
    } else if (t == locus_types::quantitative || t == locus_types::categorical) {
      // VARIABLE is itself 8 characters long, so FACTOR is set in a field of 8 to keep both kinds
      // in the same columns.
      const std::string kind = t == locus_types::quantitative ? "VARIABLE" : formatter::aw("FACTOR", 8);
      line(fresh ? name20(k) + " " + kind : text::pad(text::rtrim(loc[ix(k)]), 8) + kind);
    } else if (t == locus_types::affection && !traits) {
      // Without `tra` an affection trait becomes a factor with two levels, whose labels follow on
      // the next two lines.
      line(text::pad(text::rtrim(loc[ix(k)]), 8) + (fresh ? " " : "") + formatter::aw("FACTOR", 8) + iw(2, 2) +
           iw(0, 2));
      line("AFFECTED  ");
      line("NORMAL    ");
    } else if (t == locus_types::affection) {
      // With `tra` the trait is written as an autosomal locus with two alleles and two phenotypes.
      // The map position is divided by 100 and negative values are raised to zero, so 25 is
      // written as 0.250 and -1 as 0.000.
      line(text::pad(text::rtrim(loc[ix(k)]), 8) + "AUTOSOME" + iw(2, 2) + iw(2, 2) + iw(1, 4) + " " +
           fw(std::max(0.0, 0.01 * map[ix(k)]), 8, 3));
      // The second frequency is computed as 1 - p, so the pair sums to one: p of 0.01 gives
      // 0.010000 and 0.990000.
      line("     001" + fw(p, 8, 6));
      line("     002" + fw(1.0 - p, 8, 6));
      // Both phenotypes list the same three genotypes, so neither phenotype rules out a genotype.
      for (const char* l : {"1        3", "001/001", "001/002", "002/002", "2        3", "001/001", "001/002",
                            "002/002"})
        line(l);
    }
  }
  close_file(file);
}

// Loki "prep" control file.
void loki_file(const std::string& file) {
  using namespace locus_data;
  // The control file names the loaded pedigree file unless word 5 gives another.
  const std::string ped = narg == 4 ? std::string(text::trim(interpreter::pedfil))
                                    : std::string(text::trim(interpreter::raw_word(5)));
  if (!open_file(file)) return;
  announce("Writing Loki prep type control file: ", file);
  line("/* Loki type control file for " + ped + " */");
  line("/* Written by Kindrova */");
  line("MISSING \"x\"");
  std::string l = "FILE [GS=\"/\"] \"" + ped + "\", fam, id, father, mother, sx";
  // Starts above the limit of 68 on purpose or not, the effect is that the long FILE line is
  // broken right after the first locus of the table. Later lines start again from the 6 blanks of
  // their indent.
  std::size_t count = 80;
  std::int32_t first_trait = missing;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t t = loctyp[ix(k)];
    // The same addlet call is repeated wherever a locus is named below. The names in the FILE,
    // MARKER LOCUS, LINK and MODEL lines must agree, so a change here has to be made in all of
    // them.
    const std::string name(text::trim(map_files::addlet(text::trim(loc[ix(k)]), 21)));
    if (locus_types::isautosomal(t)) {
      l += ", " + name + "_A, " + name + "_B";
      // The 8 covers two separators of two characters and the suffixes _A and _B. A name of 4
      // letters adds 16.
      count += 2 * name.size() + 8;
    } else if (locus_types::istrait(t)) {
      l += ", " + name;
      count += name.size() + 2;
      // Only the first trait in the table gets a model at the end of the file; later traits are
      // just named as data columns.
      if (first_trait == missing) first_trait = k;
    }
    if (count >= 68) {
      line(l);
      l = formatter::nx(6);
      count = 6;
    }
  }
  line(l);
  line("PEDIGREE fam, id, father, mother");
  line();
  line("SEX sx \"m\",\"f\"");
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (!locus_types::isautosomal(loctyp[ix(k)])) continue;
    const std::string name(text::trim(map_files::addlet(text::trim(loc[ix(k)]), 21)));
    // Joins the two allele columns declared in the FILE statement into one marker.
    line("MARKER LOCUS " + name + " [" + name + "_A, " + name + "_B]");
  }
  line();
  l = "LINK \"chrom A\"";
  count = 15;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (!locus_types::isautosomal(loctyp[ix(k)])) continue;
    const std::string name(text::trim(map_files::addlet(text::trim(loc[ix(k)]), 21)));
    l += ", " + name;
    count += name.size() + 3;
    if (count > 70) {
      line(l);
      l = formatter::nx(6);
      count = 6;
    }
  }
  line(l);
  // Without a trait the file ends after the LINK statement. An affection trait must first be
  // declared discrete, with \"y\" as the affected value, before the model line uses it.
  if (first_trait != missing) {
    const std::string name(text::trim(map_files::addlet(text::trim(loc[ix(first_trait)]), 21)));
    if (loctyp[ix(first_trait)] == locus_types::affection) {
      line("DISCRETE " + text::pad(name, 20));
      line("AFFECTED WHERE (" + name + "=\"y\")");
    }
    line("TRAIT LOCUS qtl");
    line("MODEL " + name + " = qtl");
  }
  close_file(file);
}

// STRUCTURE main parameter file for the data file of word 4.
void structure_file() {
  if (narg < 4) {
    outstream::line("ERROR: Need to specify file name.");
    return;
  }
  // The data file is only named in the output; it is neither opened nor checked here.
  const std::string data(text::trim(interpreter::raw_word(4)));
  const std::string file = narg == 4 ? std::string("mainparams") : file_word(5, "mainparams");
  if (data.empty() || file.empty()) return;  // too long: raw_word has said so
  if (!open_file(file)) return;
  announce("Writing STRUCTURE mainparams file to: ", file);
  // The markers of the data file's rows: the autosomal ones.
  std::int32_t markers = 0;
  for (std::int32_t k = 17; k <= locus_data::nloci; ++k)
    if (locus_types::isautosomal(locus_data::loctyp[ix(k)])) ++markers;
  for (const char* l : {"mainparam written by Kindrova.", "", "KEY PARAMETERS FOR THE PROGRAM structure.",
                        "YOU WILL NEED TO SET THESE IN ORDER TO RUN THE PROGRAM.",
                        "VARIOUS OPTIONS CAN BE ADJUSTED IN THE FILE extraparams.", "Data File", ""})
    line(l);
  // The field is as wide as the longer of 40 and the name, so a name of 55 characters is kept
  // whole.
  line("#define INFILE " + text::pad(data, std::max<std::size_t>(40, data.size())) + "// (str) input data file");
  line("#define OUTFILE results  // (str) results file");
  line("#define NUMINDS  " + fitted_int(pedigree_data::work.nobs, 5) + " // (int) no. individuals");
  line("#define NUMLOCI  " + fitted_int(markers, 4) + "  // (int) no. loci");
  // These settings are fixed and must suit the data file: label, population and phenotype columns,
  // one row per individual with both alleles, and -9 for a missing value.
  for (const char* l :
       {"#define LABEL 1", "#define POPDATA 1", "#define POPFLAG 0", "#define PHENOTYPE 1", "#define EXTRACOLS 0",
        "#define PHASEINFO 0", "#define MARKOVPHASE 1", "#define MISSING -9", "#define PLOIDY 2",
        "#define ONEROWPERIND 1", "#define MARKERNAMES 1", "#define MAPDISTANCES 1", "", "Program Parameters", "",
        "#define MAXPOPS 2 // (int) assumed no. of pops", "#define BURNIN 2000 // (int) length of burnin period",
        "#define NUMREPS 2000 // (int) no. MCMC reps", "", "Command line options:", "", "-m mainparams",
        "-e extraparams", "-s stratparams", "-K MAXPOPS", "-L NUMLOCI", "-N NUMINDS", "-i input file",
        "-o output file"})
    line(l);
  close_file(file);
}

// MORGAN parameter file: the head, the map line and the marker block.
void morgan_file(const std::string& file) {
  if (!open_file(file)) return;
  announce("Writing Morgan parameter file: ", file);
  line("# Morgan type parameter file for data from " + text::quoted(text::trim(interpreter::pedfil)));
  line("# Written by Kindrova");
  if (narg >= 5) {
    line();
    line("input pedigree file " + text::quoted(text::trim(interpreter::raw_word(5))));
    line();
  }
  // wrmap and wrmorg both write to the unit opened above, so the order of the two calls is the
  // order of the parts in the file.
  map_files::wrmap(map_options(11));
  pedigree_formats::Morgan_options o;
  o.unit = interpreter::ostr;
  o.mode = 2;
  pedigree_formats::wrmorg(o, pedigree_data::work);
  close_file(file);
}

// PAP header and population files.
struct Pap_column {
  std::string name;
  std::int32_t type = 0;  // 1 binary or sex, 2 quantitative, 3 autosomal, 4 X-linked marker
  // Position of a marker's record in the population file; 0 for the other columns.
  std::int32_t index = 0;
};

// Writes two files at once: population records go out during the locus loop, while the header
// columns are collected and written afterwards, because their number comes first in the header.
void pap_files() {
  using namespace locus_data;
  // Counts the Gender column too, which leaves room for 38 loci.
  constexpr std::size_t most = 39;
  const std::string header = "header.dat", population = "popln.dat";
  if (!open_file(header)) return;
  const int pop = fileio::newlun();
  if (units::open(pop, population, units::Status::whole) != 0) {
    // The header unit is already open at this point, so this exit has to close it as well.
    outstream::line("ERROR:  Cannot open " + text::quoted(population));
    (void)units::close(interpreter::ostr, true);
    return;
  }
  if (interpreter::plevel >= -1) {
    outstream::line();
    outstream::line("Writing PAP locus files: header.dat and popln.dat");
  }
  std::vector<Pap_column> columns{{"Gender", 1, 0}};
  bool too_many = false;
  const auto add = [&](std::int32_t k, std::int32_t type, std::int32_t index) {
    if (columns.size() < most) {
      columns.push_back({std::string(text::rtrim(loc[ix(k)])), type, index});
    } else {
      // Only notes the overflow. The loop goes on, so the population file still receives its
      // records, but the header lines are replaced by an error.
      too_many = true;
    }
  };
  std::int32_t count = 0;
  alleles_class::Allele_data& buf = alleles_class::allele_buffer;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t t = loctyp[ix(k)];
    if (locus_types::isactdip(t)) {
      // The number counts affection loci as well as markers, because both write a record to the
      // population file. For an affection trait followed by a marker, the marker gets index 2.
      add(k, locus_types::isxlinked(t) ? 4 : 3, ++count);
      (void)interpreter::fixed_or_counted_frequencies(
          k, buf, interpreter::plevel >= 0 ? "NOTE:  Population allele frequencies are prespecified as:" : "");
      frequency_listings::wrfreq(pop, loc[ix(k)], group[ix(k)], map[ix(k)], locnotes[ix(k)], buf,
                                 frequency_listings::wrfreq_pap);
    } else if (t == locus_types::quantitative) {
      add(k, 2, 0);
    } else if (t == locus_types::affection) {
      add(k, 1, 0);
      ++count;
      outstream::line_unit(pop, "   1     # " + name20(k));
      outstream::line_unit(pop, iw(0, 4) + iw(100, 4) + fw(0.05, 8, 6) + fw(0.05, 8, 6));
    }
  }
  outstream::line_unit(pop);
  if (units::close(pop) != 0) outstream::line("ERROR: Could not write file " + text::quoted(population) + ".");
  if (too_many) {
    outstream::line("ERROR: PAP phen.dat may have no more than 39 columns");
  } else {
    const std::int32_t n = static_cast<std::int32_t>(columns.size());
    std::string l = iw(n, 4) + iw(n, 4);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // The two counts take 8 columns, as much as one name, so the first line holds 9 names and
      // later ones 10. The breaks come before columns 9, 19 and 29 counted from zero, and 39
      // columns fill four lines exactly.
      if (c == 9 || (c > 9 && (c - 9) % 10 == 0)) {
        line(l);
        l.clear();
      }
      l += text::pad(columns[c].name, 8);
    }
    line(l);
    // Eight blanks stand where the counts were, and type and index take 4 columns each. With the
    // same breaks as above, each pair lines up under its name.
    l = formatter::nx(8);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c == 9 || (c > 9 && (c - 9) % 10 == 0)) {
        line(l);
        l.clear();
      }
      l += fitted_int(columns[c].type, 4) + fitted_int(columns[c].index, 4);
    }
    line(l);
  }
  close_file(header);
}

// FImpute SNP map of the chip variable of word 5 (word 6 after `chip`).
void fimpute_map(const std::string& file) {
  // `wri loc fim f chip v` has six words and takes the variable from word 6; `wri loc fim f v`
  // takes it from word 5.
  const int w = narg == 6 && key(5) == "chi" ? 6 : 5;
  const std::int32_t chip =
      w <= narg ? interpreter::lookup_valued_trait(w) : missing;
  // Checked before the file is opened, so a wrong variable name does not touch an existing file.
  if (chip == missing) {
    outstream::line("ERROR:  Need to specify a chip identifier variable.");
    return;
  }
  if (!open_file(file)) return;
  if (interpreter::plevel >= -1) {
    outstream::screen_line();
    outstream::screen_line("Writing FImpute type locus file: " + file);
  }
  (void)map_files::fimpmap(interpreter::ostr, chip, interpreter::show_cat == 2, pedigree_data::work);
  close_file(file);
}

// `wri loc pli|bim <fil>`: the PLINK map, by running `write map plink <fil>`
// before the commands still pending.
void queue_plink_map() {
  if (narg < 4) {
    outstream::line("ERROR: Need to specify file name.");
    return;
  }
  const std::string file(text::trim(interpreter::raw_word(4)));
  if (file.empty()) return;  // too long: raw_word has said so
  // The name goes back through the command parser as text. A blank in it would split it, so that
  // `my map` would arrive as two words and the file would be called my.
  if (macros::breaks_queue(file) || file.find_first_of(" \t") != std::string::npos) {
    outstream::line("ERROR: The file name " + text::quoted(file) + " holds a character that separates or expands commands.");
    return;
  }
  if (!macros::queue_expansion("write map plink " + file, iobuff::commands)) {
    outstream::line("ERROR: The command writing " + text::quoted(file) + " does not fit in the command buffer.");
    return;
  }
  // Called only after the command has been queued. The file itself is written later, when do_map
  // handles the queued command with code 13.
  session::begin_expansion();
}

int do_loc() {
  const std::string w3 = word(3), k3 = key(3);
  // Hands this form back as passed, before the format check could report it as unsupported.
  if (w3 == "dis" || w3 == "DIS") return dispatch::passed;
  // This format and the next two treat word 4 in their own way, so they are dealt with before the
  // common file name is read.
  if (k3 == "pli" || k3 == "bim") {
    queue_plink_map();
    return dispatch::ended;
  }
  if (k3 == "hap") {
    haploview_file();
    return dispatch::ended;
  }
  if (k3 == "str") {
    structure_file();
    return dispatch::ended;
  }
  // Must agree with the chain of tests below. A format added only there is refused here, and one
  // added only here would end without writing or saying anything.
  const bool known = k3 == "kvs" || k3 == "mer" || k3 == "lin" || w3.substr(0, 2) == "gh" || k3 == "sup" ||
                     k3 == "mli" || k3 == "sag" || k3 == "mor" || k3 == "lok" || w3 == "pap" || k3 == "rel" ||
                     k3 == "men" || k3 == "ecl" || k3 == "bea" || k3 == "fim";
  if (!known || narg < 3) {
    outstream::line("ERROR: Locus file type not supported.");
    return dispatch::ended;
  }
  if (w3 == "pap") {
    pap_files();
    return dispatch::ended;
  }
  // Without word 4 the name stays empty, and open_file reports it for the formats that reach it.
  const std::string file = narg >= 4 ? std::string(text::trim(interpreter::raw_word(4))) : std::string();
  if (narg >= 4 && file.empty()) return dispatch::ended;  // too long: raw_word has said so
  if (k3 == "kvs") {
    script_file(file);
  } else if (k3 == "mer") {
    merlin_file(file);
  } else if (k3 == "lin" || w3.substr(0, 2) == "gh" || k3 == "sup" || k3 == "mli") {
    linkage_file(file);
  } else if (k3 == "sag") {
    if (key(5) == "par") {
      sage_parameters(file);
    } else {
      records_file(file, "Writing SAGE type locus file: ", frequency_listings::wrfreq_sage,
                   frequency_listings::wrfreq_sage, true, false);
    }
  } else if (k3 == "rel") {
    records_file(file, "Writing RELPAIR type locus file: ", frequency_listings::wrfreq_relpair,
                 frequency_listings::wrfreq_relpair_x, true, false);
  } else if (k3 == "ecl") {
    // The zero leaves X-linked markers out, and these records are written to the end even when an
    // interrupt is pending.
    records_file(file, "Writing Eclipse type locus file: ", frequency_listings::wrfreq_eclipse, 0, false, true);
  } else if (k3 == "bea") {
    records_file(file, "Writing Beagle type marker file: ", frequency_listings::wrfreq_beagle, 0, false, true);
  } else if (k3 == "men") {
    mendel_file(file);
  } else if (k3 == "lok") {
    loki_file(file);
  } else if (k3 == "mor") {
    morgan_file(file);
  } else if (k3 == "fim") {
    // This format is refused without pedigree data, whereas the other formats in this chain make
    // no such test.
    if (interpreter::red == 0) {
      outstream::line("ERROR:  Need pedigree data to be present.");
    } else {
      fimpute_map(file);
    }
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// sho map
// ---------------------------------------------------------------------------

void map_listing() {
  map_files::Map_options o = map_options(10);
  // Sends the listing to the normal output in place of the file unit, so nothing needs to be
  // opened or closed.
  o.unit = outstream::outstr;
  map_files::wrmap(o);
}

// Each of the three ways of choosing loci updates the session's nord and locord, and the listing
// then prints that selection. It stays in force, so a later `wri map` starts from it.
int do_sho_map() {
  using namespace interpreter;
  using namespace locus_data;
  const std::string w3 = word(3);
  // The keyword needs at least one argument. `sho map pos` alone falls through to loadnam, which
  // reads pos as a locus name.
  if ((w3 == "pos" || w3 == "position") && narg >= 4) {
    map_position_list::loadpos(4, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord, locord,
                               1);
  } else if ((w3 == "whe" || w3 == "where") && narg >= 4) {
    const std::string w4 = word(4);
    if (w4 == "chr" || w4 == "chrom" || w4 == "chromosome") {
      // Starts at word 5 because word 4 is the chromosome keyword; the annotation search starts at
      // word 4 itself.
      locus_list::search_chrom(5, narg, words, nloci, group, wloc, nord, locord);
    } else {
      locus_list::search_annot(4, narg, words, nloci, locnotes, wloc, nord, locord);
    }
  } else {
    locus_list::loadnam(3, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord, locord, 0, 3);
  }
  map_listing();
  return dispatch::ended;
}


}  // namespace

void register_commands() {
  dispatch::add_form("wri", "map", do_map);
  dispatch::add_form("wri", "var", do_var);
  dispatch::add_form("wri", "loc", do_loc);
  dispatch::add_form("sho", "map", do_sho_map);
  // The map files and listings, and the PLINK locus file (a map file),
  // are written from the locus table alone; the other locus files count
  // allele frequencies.
  dispatch::leave_records("wri", "map", dispatch::always);
  dispatch::leave_records("wri", "var", dispatch::always);
  dispatch::leave_records("sho", "map", dispatch::always);
  // Given as a function because the format is known only when a command is being handled, not when
  // the forms are registered.
  dispatch::leave_records("wri", "loc", [] { return interpreter::key(3) == "pli" || interpreter::key(3) == "bim"; });
}

}  // namespace commands_locus_export
