/*
 * Codes the words of categorical loci as numbers and keeps labels that lead back to the words.
 * setup_cats builds one level table for each categorical locus. While data are read, enter_cat
 * returns a word's storage position as a provisional value. Once reading is done, relevel_cats
 * changes those positions into final codes and stores the labels in the locus notes or a Scheme
 * global. extract_cat goes the other way and parses a labels text into a table of codes and
 * labels.
 */
#include "dataset/categorical_data.hpp"

#include <algorithm>
#include <cmath>

#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/table_cell_type.hpp"
#include "foundations/text.hpp"
#include "scripting/scheme/scheme_lang.hpp"

using numwords::ismiss;

namespace categorical_data {

namespace {

constexpr std::int32_t level_room = 20;
constexpr double missing = basics::missing_real;
// The longest labels text kept in the locus notes.
constexpr std::size_t notes_labels = 39;

using basics::ix;

// A negative length counts as empty text.
std::string_view cell_text(const table_cell_type::Table_cell& c) {
  return std::string_view(c.svalue.data(), static_cast<std::size_t>(std::max(c.slen, 0)));
}

}  // namespace

void setup_cats(Cat_data& cats) {
  clean_cats(cats);
  const std::int32_t nloci = locus_data::nloci;
  // Slot 0 is a filler so that categories count from 1, which is why ncat is the size less one.
  cats.catloc.assign(1, 0);
  for (std::int32_t k = 1; k <= nloci; ++k)
    if (locus_data::loctyp[ix(k)] == locus_types::categorical) cats.catloc.push_back(k);
  cats.ncat = static_cast<std::int32_t>(cats.catloc.size()) - 1;
  cats.levels.resize(ix(cats.ncat) + 1);
  for (std::int32_t c = 1; c <= cats.ncat; ++c) {
    contingency_table::setup_table(1, level_room, cats.levels[ix(c)]);
    contingency_table::set_table_colname(1, locus_data::loc[ix(cats.catloc[ix(c)])],
                                         cats.levels[ix(c)]);
  }
}

// Returns 0 when locus k is not categorical, an index that enter_cat answers with missing.
std::int32_t find_cat(const Cat_data& cats, std::int32_t k) {
  for (std::int32_t c = 1; c <= cats.ncat; ++c)
    if (cats.catloc[ix(c)] == k) return c;
  return 0;
}

double enter_cat(Cat_data& cats, std::int32_t c, std::string_view word) {
  if (c < 1 || c > cats.ncat) return missing;
  const std::string_view w = text::trim(word);
  if (w.empty() || ismiss(w)) return missing;
  // Table columns count from 1, so tuple[0] is unused and the word goes into slot 1.
  std::vector<table_cell_type::Table_cell> tuple(2);
  table_cell_type::set_table_cell(tuple[1], std::nullopt, std::nullopt, w);
  std::int32_t index = 0;
  contingency_table::insert_table_cells(1, tuple, cats.levels[ix(c)], 1, &index);
  // The value is only a place in the table until reorder_cat has run. An index that stays 0 means
  // no row was obtained, and the value is missing.
  return index > 0 ? static_cast<double>(index) : missing;
}

// Replaces provisional positions by final codes, both in the data column and in the order of the
// table. If every word is an integer, the code is that integer; one other word makes all codes
// ranks in the table's order. Run it once per column, since a second run would take final codes
// for positions.
void reorder_cat(contingency_table::Table_data& table, std::int32_t col, ped_class::Ped_data& ped,
                 bool& numeric) {
  const std::int32_t n = table.ncells;
  numeric = true;
  for (std::int32_t k = 1; k <= n && numeric; ++k)
    numeric = table_cell_type::table_cell_string_int(table.cells[ix(k)][1]);
  // code[k]: the new value of the word at storage position k.
  std::vector<double> code(ix(n) + 1, missing);
  if (numeric) {
    for (std::int32_t k = 1; k <= n; ++k) {
      std::int32_t v = 0;
      table_cell_type::get_table_cell(table.cells[ix(k)][1], &v);
      // Words "10" and "5" at positions 1 and 2 turn the values 1 and 2 into 10 and 5.
      code[ix(k)] = v;
    }
  } else {
    // order[j] is the storage position of the word ranked j. If "b" was stored first and "a"
    // second, an ascending order is 2, 1, so position 2 gets code 1 and position 1 gets code 2.
    for (std::int32_t j = 1; j <= n; ++j) code[ix(table.order[ix(j)])] = j;
  }
  if (ped.plocus_allocated && col >= 1 && col <= ped.plocus_cols) {
    for (std::int32_t i = 1; i <= ped.nobs; ++i) {
      double& v = ped_class::plocus_el(ped, i, col);
      if (v == missing) continue;
      const double p = std::trunc(v);
      // A value that is no position of the table (a code the reader stored
      // itself) has no word to recode from and is kept.
      if (p >= 1.0 && p <= static_cast<double>(n)) v = code[static_cast<std::size_t>(p)];
    }
  }
  // Sorting waits until the data are recoded, because the values and code[] refer to the storage
  // positions used so far.
  contingency_table::sort_table(1, table);
}

// Writes the cell's text after the last non-blank of a fixed-width, blank-padded buffer. The gap
// is used only when text is already there. With 3 characters used, a gap of 1 and a 4-character
// word, 8 are needed; if they do not fit, the buffer is left alone and the result is false.
bool append_annotation(const table_cell_type::Table_cell& cell, std::string& textbuf, int gap) {
  const std::size_t used = text::len_trim(textbuf);
  const std::size_t blanks = (used > 0 && gap > 0) ? static_cast<std::size_t>(gap) : 0;
  const std::string_view s = cell_text(cell);
  if (used + blanks + s.size() > textbuf.size()) return false;
  textbuf.replace(used + blanks, s.size(), s);
  return true;
}

// Builds the labels text and returns 0, or blanks textbuf and returns 1 when it is too long. With
// keep_codes the word serves as its own code, as in 5="5"; otherwise the code is the rank, as in
// 1="a" 2="b", matching the codes of reorder_cat.
int annotate_cat(const contingency_table::Table_data& table, std::string& textbuf,
                 bool keep_codes) {
  if (textbuf.size() != labels_length) textbuf.resize(labels_length, ' ');
  std::string out;
  for (std::int32_t j = 1; j <= table.ncells; ++j) {
    const std::string_view word = cell_text(table.cells[ix(table.order[ix(j)])][1]);
    if (keep_codes) {
      if (!out.empty()) out += ' ';
      out += word;
    } else {
      out += ' ';
      out += text::trim(formatter::iw(j, 3));
    }
    out += "=\"";
    out += word;
    out += '"';
    // Stops early once the text is too long; the test after the loop then discards it whole.
    if (out.size() > labels_length) break;
  }
  if (out.size() > labels_length) {
    textbuf.assign(labels_length, ' ');
    return 1;
  }
  text::assign(textbuf, out);
  return 0;
}

void add_scheme_annotation(std::string_view name, std::string_view labels) {
  // Trailing blanks are dropped from the name, so a padded "diag  " gives the global labels_diag.
  const std::string global = "labels_" + std::string(text::rtrim(name));
  scheme_lang::define_global_string(global, text::rtrim(labels));
}

void relevel_cats(Cat_data& cats, ped_class::Ped_data& ped) {
  for (std::int32_t c = 1; c <= cats.ncat; ++c) {
    const std::int32_t k = cats.catloc[ix(c)];
    auto& table = cats.levels[ix(c)];
    bool numeric = false;
    reorder_cat(table, locus_data::locpos[ix(k)], ped, numeric);
    std::string labels =
        get_notes(locus_data::loc[ix(k)], locus_data::locnotes[ix(k)], labels_length);
    // Labels already present are kept only for integer words, whose codes are the words
    // themselves. For other words the codes have just been assigned as ranks, so the labels are
    // always written anew.
    if (!numeric || text::len_trim(labels) == 0) {
      if (annotate_cat(table, labels, numeric) != 0) {
        // Cutting would leave labels that name the wrong levels.
        outstream::line("ERROR: Category labels of " + text::quoted(locus_data::loc[ix(k)]) +
                        " need more than " + formatter::iw(labels_length, 0) +
                        " characters and are not stored.");
        continue;
      }
    }
    // A labels text that read back exactly is needed: the one place that
    // reads the global (get_notes) has a buffer of labels_length.
    if (text::len_trim(labels) <= notes_labels) {
      text::assign(locus_data::locnotes[ix(k)], labels);
    } else if (text::len_trim(labels) >= labels_length) {
      outstream::line("ERROR: Category labels of " + text::quoted(locus_data::loc[ix(k)]) +
                      " need more than " + formatter::iw(labels_length, 0) +
                      " characters and are not stored.");
    } else {
      add_scheme_annotation(locus_data::loc[ix(k)], labels);
    }
  }
}

void clean_cats(Cat_data& cats) {
  for (auto& t : cats.levels) contingency_table::clean_table(t);
  // Swapping with an empty vector releases the memory, which clear alone need not do.
  std::vector<contingency_table::Table_data>().swap(cats.levels);
  std::vector<std::int32_t>().swap(cats.catloc);
  cats.ncat = 0;
}

// Fills a two-column table with code and label from text such as 1="low" 2="high". The table is
// set up before the blank test, so blank labels give an empty table rather than leaving old rows.
void extract_cat(std::string_view labels, contingency_table::Table_data& table) {
  contingency_table::setup_table(2, level_room, table);
  const std::size_t used = text::len_trim(labels);
  if (used == 0) return;
  // Words held wide enough that none is cut.
  const std::size_t wide = std::max<std::size_t>(used, 1);
  // Holds the last three words in rotation: ring[cur] is the newest, (cur + 2) % 3 the one before
  // it and (cur + 1) % 3 the oldest.
  std::string ring[3];
  for (std::string& r : ring) r.assign(wide, ' ');
  std::vector<table_cell_type::Table_cell> tuple(3);
  int pos = 1, wordno = 0, status = 0;
  const int lastpos = static_cast<int>(used);
  for (int cur = 0;; cur = (cur + 1) % 3) {
    scanner::nextword(pos, labels, lastpos, "=:;", wordno, ring[cur], status, ' ', 2);
    if (status == -1) break;
    // A row is made only when the middle word is "=". After the words 1, = and low, cur is 2,
    // ring[1] is "=" and ring[0] is "1", which gives the row 1, low.
    if (wordno < 3 || text::rtrim(ring[(cur + 2) % 3]) != "=") continue;
    table_cell_type::set_table_cell(tuple[1], std::nullopt, std::nullopt,
                                    text::rtrim(ring[(cur + 1) % 3]));
    table_cell_type::set_table_cell(tuple[2], std::nullopt, std::nullopt, text::rtrim(ring[cur]));
    contingency_table::insert_table_cells(2, tuple, table, 1);
  }
}

}  // namespace categorical_data
