// Tabulations of the loaded dataset for Scheme code (opcodes 618 and 619):
// the counts of the value combinations of some loci, and the allele
// frequencies of a marker overall or within the groups of other loci.
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/read_data.hpp"
#include "dataset/value_tables.hpp"
#include "foundations/basics.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/text.hpp"
#include "dataset/valuetext.hpp"
#include "scripting/scheme/scheme_lang.hpp"
#include "scripting/scheme/scheme_prim_util.hpp"

using allele_frequencies::freq_unweighted;
using allele_frequencies::get_snpallele2;

namespace scheme_lang {

namespace {
using basics::ix;

double cell_number(const contingency_table::Table_cell& c) {
  // celltype tells which of the two members holds the value.
  return c.celltype == table_cell_type::cell_real ? c.rvalue : static_cast<double>(c.ivalue);
}
}  // namespace

int table_label(int row, int nvar, const contingency_table::Table_data& table, int list) {
  // The caller's unfinished list is passed in only to be kept while mk_string makes a cell. It
  // plays no part in the label.
  Keep kl(list);
  std::string label;
  // row is a place in the sorted order, and table.order turns it into the place where the cells
  // are stored.
  const auto& cells = table.cells[ix(table.order[ix(row)])];
  for (int j = 1; j <= nvar; ++j) {
    // Column j is described by the locus in locord[j], so tabulate must have written its loci
    // there before this is called.
    const std::int32_t k = locus_data::locord[ix(j)];
    std::string notes = get_notes(locus_data::loc[ix(k)], locus_data::locnotes[ix(k)],
                                             locus_data::notes_length);
    std::string v(text::trim(wrtrait(cell_number(cells[ix(j)]), locus_data::loctyp[ix(k)], notes, 12, 4, 40)));
    if (j > 1) label.push_back(' ');
    label.append(v);
  }
  return mk_string(label);
}

namespace {

std::string allele_name(std::int32_t code) { return std::string(text::trim(wrall(code, 3))); }

void tabulate(int op) {
  // Element 0 is a filler, so that the loci stand at 1 to n like the other tables used here.
  std::vector<std::int32_t> list(1, 0);
  for (int x = scm_args; is_pair(x); x = cdr(x))
    if (is_string(car(x))) {
      // Arguments that are not strings, or for which no slot is found, are passed over silently.
      // Only when none is left is there an error.
      std::int32_t k = prim::locus_slot(car(x));
      if (k != 0) list.push_back(k);
    }
  const auto n = static_cast<std::int32_t>(list.size()) - 1;
  if (n < 1) return error0("No eligible loci!");
  // This overwrites the start of the program's shared locus order, and table_label reads it back
  // from there.
  for (std::int32_t j = 1; j <= n && ix(j) < locus_data::locord.size(); ++j) locus_data::locord[ix(j)] = list[ix(j)];
  // The last locus has a special part: for opcode 619 it is the marker, and those before it form
  // the groups.
  const std::int32_t last = list[ix(n)];
  const std::int32_t type = locus_data::loctyp[ix(last)];
  const bool marker = locus_types::ismarker(type) && last >= 17;
  ped_class::Ped_data& w = pedigree_data::work;
  alleles_class::Allele_data buf;
  if (marker) {
    freq(locus_data::locpos[ix(last)], type, freq_unweighted, w, buf);
    if (locus_types::iscompressed(type)) get_snpallele2(locus_data::locnotes[ix(last)], buf);
  }
  contingency_table::Table_data table;
  std::int32_t nleft = 0;
  int names = nil, labels = nil, values = nil, row = nil;
  // All four lists grow while further cells are being made, so each is kept from the start.
  Keep k1(names), k2(labels), k3(values), k4(row);
  if (op == 619) {
    if (!marker) return error0("Expected a marker locus!");
    // Counting down while consing leaves the alleles in ascending order, in step with the
    // frequencies below.
    for (std::int32_t a = buf.nall; a >= 1; --a) names = cons(mk_string(allele_name(buf.alleles[ix(a)])), names);
    // With a marker alone the result has two parts, names and frequencies. With groups it has
    // three: names, group labels and one row of frequencies per group.
    if (n == 1) {
      for (std::int32_t a = buf.nall; a >= 1; --a) values = cons(mk_real(buf.freqs[ix(a)]), values);
      return s_return(cons(names, cons(values, nil)));
    }
    read_data::strat_freq(n, list, locus_data::nloci, locus_data::loc, locus_data::locpos, locus_data::loctyp,
                          buf, w, nleft, table);
    const std::int32_t na = buf.nall;
    // Each group must fill a block of na cells, one per allele. If the cells do not divide evenly,
    // labels and values stay empty.
    if (na > 0 && table.ncells % na == 0) {
      for (std::int32_t g = table.ncells / na; g >= 1; --g) {
        // With 3 alleles, group 2 begins at cell 4 and ends at cell 6.
        const std::int32_t first = (g - 1) * na + 1;
        // Counts become shares of their group: 2, 3 and 5 give 0.2, 0.3 and 0.5. A group with a
        // total of 0 gets zeros, which avoids a division by zero.
        double total = 0.0;
        for (std::int32_t j = first; j < first + na; ++j) total += table.counts[ix(j)];
        row = nil;
        for (std::int32_t j = first + na - 1; j >= first; --j)
          row = cons(mk_real(total > 0.0 ? table.counts[ix(j)] / total : 0.0), row);
        values = cons(row, values);
        // The first cell of the block stands for the whole group, and n - 1 leaves the marker's
        // own value out of the label.
        labels = cons(table_label(first, n - 1, table, labels), labels);
      }
    }
    // The table is cleaned only now, because the labels are read from its cells.
    contingency_table::clean_table(table);
    return s_return(cons(names, cons(labels, cons(values, nil))));
  }
  read_data::maketab(false, 0, n, list, locus_data::nloci, locus_data::loc, locus_data::locpos, locus_data::loctyp,
                     w, nleft, table);
  // Both lists are built in one pass from the last cell, so the label and the count of a
  // combination share the same position.
  for (std::int32_t j = table.ncells; j >= 1; --j) {
    values = cons(mk_number(table.counts[ix(j)]), values);
    labels = cons(table_label(j, n, table, labels), labels);
  }
  contingency_table::clean_table(table);
  s_return(cons(labels, cons(values, nil)));
}

}  // namespace

void install_table_prims() {
  register_prim(618, prim::guarded<tabulate>);
  register_prim(619, prim::guarded<tabulate>);
}

}  // namespace scheme_lang
