/*
 * Keeps the table that links command words to handlers, and carries out the line held in the
 * interpreter's state. Register functions fill the table through the add functions, leave_records
 * marks entries already added, and install_commands sorts the result. run_command walks the sorted
 * table, writes held SNP records to their columns where the entry calls for it, and runs the
 * handler. A line that no handler carries out ends in expression_path, which splits it again with
 * operators as words and so overwrites the shared narg and words.
 */
#include "interpreter/dispatch.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "expressions/evaluator.hpp"
#include "expressions/expression_entry.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/preparser.hpp"

namespace dispatch {

namespace {

// One entry of the command table.
struct Command {
  std::string key1;  // three letters of word 1 (empty for a test entry)
  std::string key2;  // three letters of word 2 (empty: any word 2)
  Test test = nullptr;
  // Its return value steers run_command: passed continues the search, anything else ends it.
  Handler run = nullptr;
  Test records = nullptr;  // true: this form reads no genotype from the SNP store's columns
  bool needs_data = false;
  int stage = commands;
  int order = 0;  // position of addition, to keep the order within a stage
};

// Searched from front to back, so position decides which of two matching entries wins.
std::vector<Command> table;
bool installed = false;
// Cleared by push and restored by sort_table, so an entry added after installation is still put in
// its stage before the next command runs. An empty table counts as sorted.
bool sorted = true;

// Short words are padded with blanks to three characters: "ls" becomes "ls " and "variance"
// becomes "var". An empty word gives three blanks, which is not the empty string that means any
// word 2.
std::string key_of(std::string_view k) {
  std::string r(k.substr(0, 3));
  r.resize(3, ' ');
  return r;
}

void push(Command c) {
  // The size before the insertion is the new entry's position, so the first entry gets 0 and order
  // rises with each addition.
  c.order = static_cast<int>(table.size());
  table.push_back(std::move(c));
  sorted = false;
}

void sort_table() {
  if (sorted) return;
  std::stable_sort(table.begin(), table.end(), [](const Command& a, const Command& b) {
    return a.stage != b.stage ? a.stage < b.stage : a.order < b.order;
  });
  sorted = true;
}

bool takes(const Command& c) {
  // Checked before the entry's own test, which is therefore not called without data. With no
  // dataset, `var` matches nothing here and the line runs on towards the expression path.
  if (c.needs_data && interpreter::red == 0) return false;
  // The end words are tried only for a non-blank word 1.
  if (c.stage == ending && text::len_trim(interpreter::words[1]) == 0) return false;
  // An entry with a test is decided by it alone; its keys stay empty and are not compared.
  if (c.test != nullptr) return c.test();
  if (c.key1 != interpreter::key1) return false;
  return c.key2.empty() || c.key2 == interpreter::key2;
}

// Writes the SNP store's columns of any records still held.
void settle_records() {
  ped_class::Ped_data& work = pedigree_data::work;
  if (work.pending.count > 0 && pending_snps::settle(work) != status::ok)
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
}

}  // namespace

bool always() { return true; }

void leave_records(std::string_view key1, std::string_view key2, Test records) {
  const std::string k1 = key_of(key1), k2 = key2.empty() ? std::string() : key_of(key2);
  // The search runs backwards to reach the entry added last, which holds while the table is in
  // order of addition; after sort_table the last match is the one in the latest stage. If nothing
  // matches, the table is left unchanged.
  for (auto c = table.rbegin(); c != table.rend(); ++c) {
    if (c->test == nullptr && c->key1 == k1 && c->key2 == k2) {
      c->records = records;
      return;
    }
  }
}

void leave_records(Test entry_test, Test records) {
  for (auto c = table.rbegin(); c != table.rend(); ++c) {
    if (c->test == entry_test) {
      c->records = records;
      return;
    }
  }
}

void add(std::string_view key1, Handler run, bool needs_data, int stage) {
  Command c;
  c.key1 = key_of(key1);
  c.run = run;
  c.needs_data = needs_data;
  c.stage = stage;
  push(std::move(c));
}

void add_form(std::string_view key1, std::string_view key2, Handler run, bool needs_data,
              int stage) {
  Command c;
  c.key1 = key_of(key1);
  c.key2 = key_of(key2);
  c.run = run;
  c.needs_data = needs_data;
  c.stage = stage;
  push(std::move(c));
}

void add_test(Test test, Handler run, bool needs_data, int stage) {
  Command c;
  c.test = test;
  c.run = run;
  c.needs_data = needs_data;
  c.stage = stage;
  push(std::move(c));
}

// Forms with a word 2 count by their first key alone, and entries with a test are ignored. Neither
// the stage nor the need for data is considered, so "variance" is true through `var` even with no
// dataset.
bool is_command_word(std::string_view word) {
  const std::string k = key_of(word);
  return std::any_of(table.begin(), table.end(), [&](const Command& c) { return c.test == nullptr && c.key1 == k; });
}

void install_commands() {
  if (installed) return;
  installed = true;
  // The order of these calls matters within a stage: the genomic `fil` forms must be added before
  // the plain `fil` of commands_files, which would otherwise take their lines first.
  commands_io::register_commands();
  commands_directory::register_commands();
  commands_info::register_commands();
  commands_session::register_commands();
  commands_scheme::register_commands();
  commands_loci::register_commands();
  commands_read::register_commands();
  commands_run::register_commands();
  commands_listings::register_commands();
  commands_pedigree::register_commands();
  commands_analysis_settings::register_commands();
  commands_results::register_commands();
  commands_tdt::register_commands();
  commands_association::register_commands();
  commands_hwe_freq::register_commands();
  commands_settings_checks::register_commands();
  commands_tests::register_commands();
  commands_distribution::register_commands();
  commands_expressions::register_commands();
  commands_strand::register_commands();
  commands_locus_edit::register_commands();
  commands_locus_files::register_commands();
  commands_matrix::register_commands();
  commands_merge::register_commands();
  commands_binary::register_commands();
  commands_genomic::register_commands();
  commands_summaries::register_commands();
  commands_calculators::register_commands();
  commands_ranks::register_commands();
  commands_tables::register_commands();
  commands_plots::register_commands();
  commands_haploid::register_commands();
  commands_sch::register_commands();
  commands_stratified::register_commands();
  commands_regression::register_commands();
  commands_apm::register_commands();
  commands_mul::register_commands();
  commands_linkage::register_commands();
  commands_disequilibrium::register_commands();
  commands_sim::register_commands();
  commands_ibd::register_commands();
  commands_files::register_commands();
  commands_export::register_commands();
  commands_survival::register_commands();
  commands_kinship_tests::register_commands();
  commands_vc::register_commands();
  commands_family::register_commands();
  commands_locus_export::register_commands();
  sort_table();
}

void clear_commands() {
  table.clear();
  // Reset together with the table, or install_commands would return at once and leave it empty.
  installed = false;
  sorted = true;
}

int run_command() {
  sort_table();
  // The loop holds a reference into the table while the handler runs, so a handler must not add
  // entries or clear the table.
  for (const Command& c : table) {
    if (!takes(c)) continue;
    // The records test is called only once the entry has taken the line, and a null test means the
    // columns are written. This happens before the handler can decline, so an entry that passes
    // the line on may already have caused the write.
    if (c.records == nullptr || !c.records()) settle_records();
    const int outcome = c.run();
    if (outcome != passed) return outcome;
  }
  // Reached when no entry took the line or each one that did passed it on; expressions may read
  // genotypes, so the columns are written first.
  settle_records();
  return expression_path(interpreter::key1 == "let");
}

bool no_data() { return interpreter::red == 0; }

void not_available(std::string_view form) {
  outstream::line("NOTE:  \"" + std::string(form) +
                  "\" is not available in this version of the program.");
}

bool expression_words_fit(std::string_view line) {
  using formatter::iw;
  // An expression cut after the last word kept would be another expression.
  if (scanner::countargs(line, ' ', 2) > interpreter::narg) {
    outstream::line("ERROR: The expression has more than " + iw(interpreter::narg, 0) +
                    " words; \"set nwo\" before reading data allows more.");
    return false;
  }
  // A number or name cut to the word length would be another one.
  if (scanner::longest_word(line, ' ', 2) > static_cast<int>(interpreter::word_length)) {
    outstream::line("ERROR: A word of the expression is longer than " +
                    iw(static_cast<std::int64_t>(interpreter::word_length), 0) + " characters.");
    return false;
  }
  return true;
}

int expression_path(bool drop_first) {
  using namespace interpreter;
  const std::string& lin = iobuff::lin;
  // Operators are words of their own on this path.
  scanner::args(lin, narg, words, ' ', 2);
  // A line whose words were cut is reported like any other it cannot take.
  const bool fits = expression_words_fit(lin);
  // The fit was tested before this step because it compares the whole line with narg. For `let x =
  // 1` both counts are 4; after the drop narg is 3 and the line would be refused as cut.
  if (drop_first && narg >= 1) {
    // Words count from 1. With narg 4, "let", "x", "=", "1" rotates to "x", "=", "1", "let"; the
    // last slot is then blanked and narg becomes 3. A bare `let` leaves narg 0 and ends in the
    // error below.
    std::rotate(words.begin() + 1, words.begin() + 2, words.begin() + narg + 1);
    words[static_cast<std::size_t>(narg)].assign(word_length, ' ');
    --narg;
  }
  preparser::preparser(1, narg, words);
  // Stays 0 when words were cut or none are left, which leads to the error below. Otherwise 1
  // leads to a value printed at once, and 2 to evaluation over the pedigrees.
  int ok = 0;
  if (fits && narg >= 1) expression_entry::typwords(1, narg, words, wtyp, wtag, expr, ok);
  int ier = 1;
  if (ok != 0) {
    if (ok == 2) {
      // With loci named the line is only parsed here; the values come per
      // individual when the assignment is applied.
      evaluator::dryrun(1, narg, wtyp);
    }
    int nterm = narg;
    evaluator::parser(nterm, wtyp, wtag, expr, ier);
    if (ier == 0 && ok == 1) {
      expression_entry::wrans("=> ", nterm, expr, wtyp, wtag, lastval);
      return ended;
    }
    // A well-formed expression that names loci still falls through to the error when no dataset is
    // in memory, and there gets the note about reading data.
    if (ier == 0 && ok == 2 && red != 0) {
      if (plevel >= 0) {
        outstream::line("Operating on pedigree file");
        outstream::line();
      }
      if (chek != 0) {
        locus_data::setup_stat("Mendelian error rate due to \"" + std::string(text::trim(lin)) +
                                   "\"",
                               2);
      }
      expression_entry::evalped(narg, words, wtyp, wtag, expr, {chek, imp, maxtry, errdrop, plevel});
      return ended;
    }
  }
  // Every failure meets here, after any more specific message, and still returns ended, so
  // run_command never hands passed to its caller.
  outstream::line("ERROR: problematic input at line " + formatter::iw(nlin, 0) + ":");
  outstream::line("       " + std::string(text::rtrim(lin.substr(0, 72))));
  outstream::line();
  if (red == 0) {
    outstream::screen_line("NOTE:  data set has not yet been read in.");
    outstream::screen_line("       Most procedures require a preceding \"run\" statement.");
    outstream::screen_line();
  }
  return ended;
}

}  // namespace dispatch
