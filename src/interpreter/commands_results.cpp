// Commands over the last-results store and the command history: the
// likelihood-ratio test of the last two model fits (`lrt`), the listing and
// recall of logged commands (`las`, `las <n>`), and the hidden test command
// `zzz`.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "genomic/tabixtools.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "numerics/statresults.hpp"
#include "models/fitloglin.hpp"
#include "models/formula_class.hpp"
#include "numerics/statfuns.hpp"
#include "scripting/command_log.hpp"
#include "scripting/iobuff.hpp"

using numwords::is_strict_int;

namespace commands_results {

namespace {

using formatter::fw;
using formatter::iw;

constexpr int header_lines = 3;

using interpreter::word;


// ---------------------------------------------------------------------------
// The likelihood-ratio test
// ---------------------------------------------------------------------------

int do_lrt() {
  using namespace statresults;
  const auto latest = static_cast<std::size_t>(whlik);
  const auto earlier = static_cast<std::size_t>(3 - whlik);
  // The statistic is the -2 log-likelihood of the smaller model less that
  // of the larger one, whichever was fitted first.
  double lrts = 0.0;
  std::int32_t df = 0;
  if (mpar[earlier] >= mpar[latest]) {
    lrts = mlik[latest] - mlik[earlier];
    df = mpar[earlier] - mpar[latest];
  } else {
    lrts = mlik[earlier] - mlik[latest];
    df = mpar[latest] - mpar[earlier];
  }
  pval = statfuns::chip(lrts, df);
  if (interpreter::plevel >= -1) {
    outstream::line();
    outstream::line("Term         -2*LL NPar  P-value");
    outstream::line("------ ----------- ----  -------");
    outstream::line("Model0" + fw(mlik[earlier], 12, 4) + iw(mpar[earlier], 5));
    outstream::line("Model1" + fw(mlik[latest], 12, 4) + iw(mpar[latest], 5));
    outstream::line("LRTS  " + fw(lrts, 12, 4) + iw(df, 5) + "  " + pstring(pval));
  }
  return dispatch::ended;
}

// The log-linear model of a formula; its fit takes the other slot of the
// store, so that `lrt` compares it with the fit before.
int do_llm() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  statresults::whlik = 3 - statresults::whlik;
  const auto slot = static_cast<std::size_t>(statresults::whlik);
  statresults::mlik[slot] = 0.0;
  statresults::mpar[slot] = 0;
  statresults::pval = 1.0;
  // Brackets and operators become words of their own.
  scanner::args(iobuff::lin, narg, words, ' ', 2);
  if (!dispatch::expression_words_fit(iobuff::lin)) return dispatch::ended;
  std::int32_t last = narg;
  const fitloglin::Loglin_results r =
      fitloglin::fitloglin(2, last, words, locus_data::view(), locus_data::lochash, pedigree_data::work,
                           {nwid, ndec, plevel});
  statresults::mlik[slot] = r.deviance;
  statresults::mpar[slot] = r.columns;
  statresults::pval = r.pval;
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// The command history
// ---------------------------------------------------------------------------

bool log_open() { return outstream::logstr != 0 && units::is_open(outstream::logstr); }

// The next line of the log into buf (trailing blanks cut); false at its end.
bool next_log_line(std::string& buf, std::string& line) {
  std::size_t len = 0;
  if (units::read_record(outstream::logstr, buf.data(), buf.size(), true, &len) != 0) return false;
  line.assign(text::rtrim(std::string_view(buf.data(), len)));
  return true;
}

// Reads the log to its end and leaves it there for the next logged command.
void to_end_of_log(std::string& buf) {
  std::string line;
  while (next_log_line(buf, line)) {
  }
  std::FILE* fp = units::handle(outstream::logstr);
  if (fp != nullptr) std::fseek(fp, 0, SEEK_END);
}

void list_history() {
  using interpreter::nhis;
  if (!log_open()) {
    outstream::screen_line("Logfile not available.");
    return;
  }
  units::flush(outstream::logstr);
  if (units::rewind(outstream::logstr) != 0) {
    outstream::screen_line("Logfile not available.");
    return;
  }
  std::string buf(iobuff::line_length, ' ');
  std::string line;
  for (int h = 1; h <= header_lines; ++h) {
    if (!next_log_line(buf, line)) break;
    outstream::screen_line(line);
  }
  // At low verbosity only the latest 101 commands are listed.
  std::int32_t skip = 0;
  if (interpreter::plevel < 1 && nhis > 100) skip = nhis - 101;
  std::int32_t number = 0;
  while (next_log_line(buf, line)) {
    ++number;
    if (number <= skip) continue;
    outstream::screen_line(iw(number, 0) + ": " + line);
  }
  to_end_of_log(buf);
}

// Clears what is still pending; the loop then reads the next command.
int history_error(std::string_view message) {
  outstream::screen_line(message);
  iobuff::commands.assign(iobuff::line_length, ' ');
  interpreter::numcmd = 0;
  return dispatch::next;
}

int recall(std::int32_t n) {
  using interpreter::nhis;
  if (nhis <= 0 || !log_open()) return history_error("No commands in history!");
  std::int32_t k = n;
  if (n == 0 || n > nhis) {
    k = nhis;
  } else if (n < 0) {
    if (nhis + n < 0) return history_error("No commands that far back in history!");
    k = nhis + n + 1;
  }
  units::flush(outstream::logstr);
  if (units::rewind(outstream::logstr) != 0) return history_error("No commands in history!");
  std::string buf(iobuff::line_length, ' ');
  std::string line;
  std::string command;
  for (int h = 1; h <= header_lines; ++h) next_log_line(buf, line);
  for (std::int32_t j = 1; j <= k; ++j) {
    if (!next_log_line(buf, line)) break;
    if (j == k) command = line;
  }
  to_end_of_log(buf);
  // A log cut short by something outside the program holds no such line.
  if (command.empty()) return history_error("No commands in history!");
  outstream::screen_line(iw(k, 4) + ": " + command);
  // The recalled command counts as a new command of the history.
  command_log::logcmd(command, interpreter::prompt, interpreter::nhis);
  text::assign(iobuff::commands, command);
  session::begin_expansion();
  return dispatch::next;
}

int do_las() {
  if (interpreter::narg < 2) {
    list_history();
    return dispatch::ended;
  }
  const std::string w = word(2);
  // A recall is taken only from the keyboard.
  if (iobuff::ilevel != 1 || !is_strict_int(w)) return dispatch::ended;
  return recall(ival(w));
}

// ---------------------------------------------------------------------------
// The test command
// ---------------------------------------------------------------------------

// The tabix bin of a range, or of a marker's base-pair position.
int zzz_tbi() {
  using namespace interpreter;
  const std::string w3 = word(3);
  if (is_strict_int(w3)) {
    const std::int32_t beg = ival(w3);
    const std::int32_t end = narg >= 4 && is_strict_int(word(4)) ? ival(word(4)) : beg;
    outstream::screen_line(formatter::free_int(beg) + formatter::free_int(end) +
                           formatter::free_int(tabixtools::reg2bin(beg, end)));
    return dispatch::ended;
  }
  using namespace locus_data;
  std::int32_t k = 0;
  if (nloci > 0) locus_list::gettrait(w3, 1, 2, nloci, loc, lochash, loctyp, k, plevel);
  if (k < 1 || map[static_cast<std::size_t>(k)] == missing_value) {
    outstream::screen_line("Could not find marker " + text::quoted(w3));
    return dispatch::ended;
  }
  const double bp = std::round(map[static_cast<std::size_t>(k)] * 1.0e6);
  const auto pos = bp > 2147483647.0 ? std::int32_t{2147483647} : static_cast<std::int32_t>(bp);
  outstream::screen_line(std::string(text::rtrim(loc[static_cast<std::size_t>(k)])) + ": " +
                         iw(pos, 0) + formatter::free_int(tabixtools::reg2bin(pos, pos)));
  return dispatch::ended;
}

int do_zzz() {
  using namespace interpreter;
  if (narg < 2) {
    outstream::line("zzz tests formula expansion eg: zzz (a+b)^2");
    return dispatch::ended;
  }
  const std::string w2 = word(2);
  if (w2 == "tbi") return zzz_tbi();
  if (w2 != "pos") {
    std::int32_t last = narg;
    formula_class::test_form(2, last, words, locus_data::loc, locus_data::lochash);
    return dispatch::ended;
  }
  const std::int32_t n = ival(word(3));
  outstream::screen("string> ");
  units::flush_all();
  std::string buf(iobuff::line_length, ' ');
  std::size_t len = 0;
  if (units::read_record(units::keyboard, buf.data(), buf.size(), true, &len) != 0) len = 0;
  const std::string typed(text::rtrim(std::string_view(buf.data(), len)));
  outstream::line("123456789012345678901234567890");
  outstream::line(typed);
  outstream::line(formatter::free_int(scanner::wordpos(typed, n)) +
                  formatter::free_int(scanner::wordpos(typed, n, true)));
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("zzz", do_zzz);
  dispatch::add("llm", do_llm, true);
  dispatch::add("lrt", do_lrt, true);
  dispatch::add("las", do_las, false, dispatch::history);
}

}  // namespace commands_results
