/*
 * Compares or changes trait values and genotypes of individuals already in the dataset, using a
 * text table with a header line. The header fixes the key columns and gives each named variable
 * its field numbers; each later row is matched to an individual through hashtab, and its fields
 * are applied variable by variable. The mode decides the effect: compare reports differences
 * without storing the file's values, update fills only missing ones, and otherwise held values are
 * overwritten. Labels of categorical traits pass through get_whichcat, which can add a category to
 * the shared locus notes.
 */
#include "foundations/basics.hpp"
#include "input/replacedata.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dataset/categorical_data.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "dataset/matchid.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/table_cell_type.hpp"
#include "foundations/text.hpp"
#include "dataset/valuetext.hpp"
#include "dataset/allele_tokens.hpp"
#include "input/reader_common.hpp"

using numwords::fval2;
using replacedata::get_whichcat;
using filesys::iscomment;
using numwords::isint;
using numwords::isreal;

namespace {

using basics::ix;

using formatter::iw;
using outstream::line;
namespace rm = replace_modes;

constexpr std::int32_t missing = ped_class::missing_value;
constexpr std::size_t field_length = 20;
constexpr int max_field_reports = 25;

// One header variable to be applied. The column is a field number counted from 1, and a marker
// also owns the field after it. The count may be lowered again, as when set_geno does not store a
// genotype.
struct Variable {
  std::int32_t locus = 0;
  std::int32_t column = 0;  // first field
  std::int64_t count = 0;
};

// Columns passed over as a single field without a note. The match is exact, so "Sex" is not among
// them.
bool ignored_name(std::string_view w) {
  return w == "sex" || w == "father" || w == "fa" || w == "mother" || w == "mo";
}

// A trait value word: missing words give missing; an unreadable word is reported
// and missing.
double trait_value(const std::string& w, std::int32_t type, std::int32_t k) {
  // Only a word that is not a number is looked up as a label; a numeric word falls through and is
  // read as the code itself.
  if (type == locus_types::categorical && !isreal(w)) return get_whichcat(w, k);
  double v = missing;
  int bad = 0;
  fval2(w, v, bad);
  if (bad != 0) {
    line("ERROR: Unable to read double precision number " + w);
    return missing;
  }
  return v;
}

// Puts a genotype in one standard form, so that 3/1 and 1/3 compare equal. One missing allele
// makes the whole pair missing, which lets callers test the first allele alone.
std::pair<std::int32_t, std::int32_t> ordered(std::int32_t a, std::int32_t b) {
  if (a == missing || b == missing) return {missing, missing};
  ped_class::order_alleles(a, b);
  return {a, b};
}

}  // namespace

// Turns a category word into its numeric code: an integer word is its own code, a known label
// gives the code recorded for the locus, and a new label receives the next code and is recorded.
// The call can therefore change the notes of locus k.
double replacedata::get_whichcat(std::string_view word_in, std::int32_t k) {
  using namespace locus_data;
  const std::string word(text::trim(word_in));
  if (isint(word)) return fval(word);
  const std::string labels(text::rtrim(
      get_notes(loc[ix(k)], locnotes[ix(k)], categorical_data::labels_length)));
  std::string code(labels.size() + field_length, ' ');
  // As wide as the labels, code holds any code whole; one cut would name
  // another category, so it counts as none.
  if (scanner::getpairval(word, labels, "=:;", code, false) != status::ok) code.assign(code.size(), ' ');
  if (text::len_trim(code) > 0) return fval(text::trim(code));

  contingency_table::Table_data table;
  categorical_data::extract_cat(labels, table);
  // The new code is one above the highest in use, so codes 1 and 4 give 5 and the gap is not
  // filled. Starting from 0 makes the first code of an empty scheme 1.
  double top = 0.0;
  for (std::int32_t c = 1; c <= table.ncells; ++c) {
    std::string s(field_length * 2, ' ');
    table_cell_type::get_table_cell(table.cells[ix(c)][1], nullptr, nullptr, &s);
    double v = 0.0;
    int bad = 0;
    fval2(s, v, bad);
    if (bad == 0 && v != missing) top = std::max(top, v);
  }
  contingency_table::clean_table(table);
  const double value = top + 1.0;
  // With the word green and code 5 this appends 5="green" to the labels. Recording it lets a later
  // row with the same word find 5 again instead of taking another number.
  const std::string grown = labels + " " + formatter::free_real(value).substr(1) + "=\"" + word + "\"";
  // The note has a fixed width, so a label list that outgrows it is kept as an annotation under
  // the locus name instead of being cut.
  if (grown.size() <= notes_length) {
    locnotes[ix(k)] = text::pad(grown, notes_length);
  } else {
    categorical_data::add_scheme_annotation(text::rtrim(loc[ix(k)]), grown);
  }
  return value;
}

// Returns 1, before any value is changed, when the header cannot be read or recognised or
// ensure_idhash fails. Unmatched IDs and rows with a wrong number of fields do not make the run
// fail.
int replacedata::replacedata(fileio::Ioport& port, std::int32_t mode, const std::vector<std::int32_t>& selected,
                idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped, int maxlen,
                std::int32_t plevel) {
  using namespace locus_data;
  std::string buf(ix(std::max(maxlen, 1)) + 1, ' ');
  int ios = 0;
  fileio::rewind_port(port, ios);
  std::int32_t lineno = 0;
  for (;;) {
    fileio::readline(port, buf, ios);
    if (ios != 0) {
      line("ERROR: Unable to read file header.");
      return 1;
    }
    // Comment lines are counted as well, so the line numbers in later messages are those of the
    // file.
    ++lineno;
    if (!iscomment(buf)) break;
  }
  const std::string header(text::rtrim(buf));
  std::vector<std::string_view> h;
  reader_common::split_fields(header, ix(scanner::countargs(header)) + 1, header.size(), h);
  while (!h.empty() && h.back().empty()) h.pop_back();
  // The kind doubles as the mode given to ensure_idhash and matchid: 1 for pedigree and ID, 2 for
  // the ID alone. Only the first three letters of the first word are tested for kind 1, so
  // "pedigree id" is accepted too.
  std::int32_t kind = 0;
  if (h.size() >= 3 && h[0].substr(0, 3) == "ped" && h[1] == "id") kind = 1;
  else if (h.size() >= 2 && h[0] == "id") kind = 2;
  const std::string shown(std::string_view(header).substr(0, 72));
  if (kind == 0) {
    line("ERROR: file header should be \"ped id var1...\" or \"id var1...\" in:");
    line("       " + shown);
    return 1;
  }
  const std::int32_t keys = kind == 1 ? 2 : 1;
  if (plevel >= 1) {
    line("File contains " + iw(static_cast<std::int64_t>(h.size()) - keys, 0) + " variables:");
    line("       " + shown);
    line();
  }

  if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);
  std::vector<Variable> vars;
  // Holds the last field assigned so far. For "ped id trait marker sex" it starts at 2, the trait
  // takes field 3, the marker 4 and 5, and sex 6, so 6 fields are expected in each row.
  std::int32_t column = keys;
  for (std::size_t w = ix(keys); w < h.size(); ++w) {
    const std::string name(h[w].substr(0, std::min(h[w].size(), name_length)));
    const std::int32_t k = idhash_class::find_hashtab(name, loc, lochash);
    if (k > 0 && !locus_types::isspecial(locus_types::kind(loctyp[ix(k)]))) {
      const bool marker = locus_types::ismarker(loctyp[ix(k)]);
      // An unselected variable is left out of vars, but its fields are still counted below;
      // otherwise the variables after it would read the wrong columns.
      if (ix(k) < selected.size() && selected[ix(k)] != 0) vars.push_back({k, column + 1, 0});
      column += marker ? 2 : 1;
      continue;
    }
    if (!ignored_name(h[w])) {
      line();
      line("NOTE:  Undeclared locus " + text::quoted(h[w]) + " in update file.");
      line("       This is assumed to occupy only one field!");
    }
    column += 1;
  }
  const std::int32_t expected = column;
  line();
  line("Update file contains " + iw(static_cast<std::int64_t>(vars.size()), 0) +
       " useable variables.");
  if (plevel >= 2) {
    for (std::size_t v = 0; v < vars.size(); ++v)
      line(iw(static_cast<std::int64_t>(v) + 1, 0) + ") " +
           std::string(text::rtrim(loc[ix(vars[v].locus)])) + " at column " +
           iw(vars[v].column, 0) + ".");
  }
  if (reader_common::ensure_idhash(kind, ped, hashtab, plevel) != 0) return 1;

  // Borrowed here as a flag for each individual: it starts at 1, a matched row clears it, and a
  // difference found while reporting sets it again.
  ped.untyped.assign(ix(ped.nobs) + 1, 1);
  std::vector<std::uint8_t> counted(ix(ped.nobs) + 1, 0);  // among the changed individuals
  std::int64_t total = 0;
  std::int32_t matched = 0, duplicates = 0, unmatched = 0, changed = 0, reports = 0;
  std::string unmatched_list;
  std::vector<std::string> all(ix(std::max<std::int32_t>(expected, 1)) * 2 + 2,
                               std::string(field_length, ' '));
  for (;;) {
    fileio::readline(port, buf, ios);
    if (ios != 0) break;
    ++lineno;
    if (iscomment(buf) || text::len_trim(buf) == 0) continue;
    const int nf = scanner::countargs(buf, ' ', 4);
    // Only the message is limited to the first 25 such rows. The row itself is still applied, with
    // fields past its end read as empty and extra ones ignored.
    if (nf != expected && reports < max_field_reports) {
      ++reports;
      line();
      line(std::string(nf < expected ? "ERROR: Insufficient" : "NOTE:  Excessive") +
           " number of data fields (" + iw(nf, 0) + "; expected " + iw(expected, 0) + ") in:");
      line("       Line " + iw(lineno, 0) + " \"" +
           std::string(text::rtrim(std::string_view(buf).substr(0, 72))) + "\"");
      line();
    }
    // Fields are numbered from 1, so nf words need nf + 1 slots. Blanking them all afterwards
    // keeps words of a longer earlier row out of this one.
    if (all.size() < ix(nf) + 1) all.resize(ix(nf) + 1, std::string(field_length, ' '));
    for (std::string& s : all) s.assign(field_length, ' ');
    int n = 0;
    scanner::args(buf, n, all, ' ', 4);
    const auto field = [&](std::int32_t c) -> std::string {
      return c >= 1 && c <= n ? std::string(text::trim(all[ix(c)])) : std::string();
    };
    const std::string pid = field(1), id = kind == 1 ? field(2) : field(1);
    const std::string key = kind == 1 ? pid + "--" + id : id;
    const std::int32_t i = matchid::matchid(kind, kind == 1 ? pid : std::string(), id, ped, hashtab, 0);
    if (i <= 0) {
      ++unmatched;
      // The length is tested before a key is added, so the list may end somewhat past 58
      // characters. IDs left out of it are still counted.
      if (unmatched_list.size() < 58) unmatched_list += " " + key;
      if (plevel >= 1) line("NOTE:  Could not match " + key + ".");
      continue;
    }
    const std::int32_t p = ped.pedno[ix(i)];
    const std::string who = std::string(text::rtrim(ped.pedigree[ix(p)])) + "--" +
                            std::string(text::rtrim(ped.id[ix(i)]));
    // Rows of inactive pedigrees are passed over before the matched and duplicate counts, so they
    // appear in neither.
    if (ped.actset[ix(p)] < 1) {
      if (plevel >= 1)
        line("NOTE:  Pedigree of " + who + " is not currently active.  Data not updated.");
      continue;
    }
    if (ped.untyped[ix(i)] != 0) {
      ++matched;
    } else {
      ++duplicates;
      if (plevel >= 1) line("NOTE:  Duplicate data for " + key);
    }
    ped.untyped[ix(i)] = 0;
    // Comparing needs the held value, so compare mode takes the reporting path at any print level.
    // The other path stores traits without looking at what they replace.
    const bool verbose = mode == rm::compare || plevel >= 2;
    const char* verb = mode == rm::compare ? "Discordant " : "Overwriting";
    for (Variable& v : vars) {
      const std::int32_t k = v.locus, type = loctyp[ix(k)], q = locpos[ix(k)];
      if (!locus_types::isactive(type)) continue;
      if (!locus_types::ismarker(type)) {
        // A reference into the dataset, so assigning to cur below changes the stored value.
        double& cur = ped_class::plocus_el(ped, i, q);
        if (mode == rm::update && cur != missing) continue;
        const std::string w = field(v.column);
        const double value = trait_value(w, type, k);
        // A missing value fills nothing and is not counted in update mode. In merge mode it goes
        // on and replaces the held value.
        if (mode == rm::update && value == missing) continue;
        ++v.count;
        ++total;
        if (!verbose) {
          cur = value;
          continue;
        }
        if (value != cur) {
          ped.untyped[ix(i)] = 1;
          line(std::string(verb) + " trait value at " + text::quoted(text::rtrim(loc[ix(k)])) +
               " for " + who + " to " + w + " from" + formatter::free_real(cur));
          if (mode != rm::compare) cur = value;
        } else {
          // An equal trait value is no change, so the count made in advance is taken back.
          --v.count;
          --total;
        }
        continue;
      }
      if (mode == rm::update && ped_class::observed(i, q, ped)) continue;
      const auto [a1, a2] =
          ordered(allele_tokens::aval(field(v.column), 1), allele_tokens::aval(field(v.column + 1), 1));
      if (mode == rm::update && a1 == missing) continue;
      ++v.count;
      ++total;
      if (verbose) {
        // These stay missing when nothing is observed, so an untyped individual differs from any
        // typed genotype in the file.
        std::int32_t c1 = missing, c2 = missing;
        if (ped_class::observed(i, q, ped)) ped_class::get_geno(i, q, q + 1, ped, c1, c2);
        const auto [o1, o2] = ordered(c1, c2);
        if (o1 != a1 || o2 != a2) {
          ped.untyped[ix(i)] = 1;
          outstream::screen_line(std::string(verb) + " genotype at " +
                                 text::quoted(text::rtrim(loc[ix(k)])) + " for " + who + " to " +
                                 wrgtp(a1, a2, '/', "", 1, 7) + " from " +
                                 wrgtp(o1, o2, '/', "", 1, 7));
        } else if (mode == rm::compare) {
          --v.count;
          --total;
        }
      }
      // Compare mode stops short of the store. When set_geno returns nonzero, the genotype is
      // taken out of both counts again.
      if (mode != rm::compare && ped_class::set_geno(i, q, q + 1, ped, a1, a2) != 0) {
        --v.count;
        --total;
      }
    }
    // An individual on several rows counts once among the changed.
    if (ped.untyped[ix(i)] != 0 && counted[ix(i)] == 0) {
      counted[ix(i)] = 1;
      ++changed;
    }
  }

  line();
  if (mode == rm::merge) {
    line("Updated " + iw(total, 0) + " values for " + iw(matched, 0) + " individuals.");
  } else if (mode == rm::update) {
    line("Merged in " + iw(total, 0) + " values for " + iw(matched, 0) + " individuals.");
  } else {
    // The changed count is shown only for compare mode, which always takes the path that flags
    // differences.
    line("Detected " + iw(total, 0) + " discordant values for " + iw(changed, 0) + " individuals.");
  }
  if (plevel >= 1) {
    line("Locus                Updates");
    line("-------------------- -------");
    for (const Variable& v : vars)
      line(text::pad(text::rtrim(loc[ix(v.locus)]), name_length) + iw(v.count, 8));
    line();
  }
  if (duplicates > 0) line("Multiple updates for " + iw(duplicates, 0) + " IDs.");
  if (unmatched > 0) line("Failed to match " + iw(unmatched, 0) + " IDs: " + unmatched_list);
  // Only a completed run cleans up the ID table; the early returns above do not reach this call.
  idhash_class::cleanup_hash(hashtab);
  return 0;
}
