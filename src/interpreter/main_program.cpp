/*
 * Takes a run from process entry to exit: start-up, a data reset, the command loop and the
 * clean-up, in that order. Start-up sizes the interpreter's word arrays and sets up the locus,
 * allele and Scheme stores before the banner and the settings, so the later phases find them in
 * place. The reset can queue two sources of commands as include files, one built from the command
 * line and one from kindrova.ini. The phases share their state through the interpreter namespace
 * and the argument list kept here.
 */
#include "interpreter/main_program.hpp"

#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/extras.hpp"
#include "foundations/filesys.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/outstream.hpp"
#include "foundations/pages.hpp"
#include "foundations/rngs.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "numerics/as164_class.hpp"
#include "scripting/command_log.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/scheme/scheme_lang.hpp"

using timelib::clock_ms;

namespace session {

std::vector<std::string> arguments;

namespace {

void allocate_words() {
  using namespace interpreter;
  try {
    // One element more than maxwords, so that every index from 0 to maxwords is valid in all four
    // parallel arrays.
    const auto n = static_cast<std::size_t>(maxwords) + 1;
    words.assign(n, std::string(word_length, ' '));
    wtyp.assign(n, 0);
    wtag.assign(n, 0);
    expr.assign(n, {0.0, 0.0});
  } catch (const std::bad_alloc&) {
    units::out_of_memory();
  }
}

void banner() {
  outstream::line("KINDROVA: Genetic analysis of family data");
  outstream::line("Version : " + std::string(text::rtrim(extras::version())));
  outstream::line("Author  : " + extras::maker());
  outstream::line("Job run : " + timelib::current_time() + " (" + extras::os_name() + ")");
  outstream::line();
  outstream::line("Type \"help\" for help, \"quit\" to quit, \"ctrl-C\" to interrupt.");
  outstream::line();
}

bool ends_with(std::string_view s, std::string_view tail) {
  // The length test has to come first: sizes are unsigned, so for a string shorter than the tail
  // the subtraction would wrap round and substr would throw. For "data.in" and ".in" the
  // comparison starts at position 4.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The first command-line argument becomes a scratch command file, read as
// an include file and deleted at its end.
void argument_commands() {
  using namespace interpreter;
  // On failure the argument is dropped: data_reset clears hascmds after this call whatever the
  // outcome, so it is not tried again.
  mktmpfil(ostr, locfil, wrkdir, ioerr);
  if (ioerr != 0) return;
  const std::string arg = arguments.empty() ? std::string() : arguments[0];
  const std::string second = arguments.size() >= 2 ? arguments[1] : std::string();
  text::assign(iobuff::lin, arg);
  const int nwords = scanner::countargs(iobuff::lin);
  // The option tests compare the whole argument, while the file-name tests also need countargs to
  // find a single word. A longer command that happens to end in ".bin" therefore reaches the last
  // branch and is written as typed.
  if (arg == "--help" || arg == "-h" || arg == "-?") {
    outstream::line_unit(ostr, "help");
  } else if (nwords == 1 && ends_with(arg, ".in")) {
    outstream::line_unit(ostr, "pwd");
    outstream::line_unit(ostr, "inc \"" + arg + "\"");
  } else if (nwords == 1 && (ends_with(arg, ".bin") || ends_with(arg, ".bin.gz"))) {
    outstream::line_unit(ostr, "pwd");
    outstream::line_unit(ostr, "read bin \"" + arg + "\"");
  } else if (arg == "--locus" || arg == "-l") {
    outstream::line_unit(ostr, "loc \"" + second + "\"");
  } else if (arg == "--include" || arg == "-i" || arg == "-f") {
    outstream::line_unit(ostr, "inc \"" + second + "\"");
  } else {
    outstream::line_unit(ostr, arg);
    // The echo is padded with blanks to 72 columns; a longer command is shown in full, not cut.
    std::string shown = arg;
    if (shown.size() < 72) shown.resize(72, ' ');
    outstream::line("-> " + shown);
  }
  // Closed before the name goes to newinclude, so that the commands are completely written when
  // they are read back.
  units::close(ostr);
  iobuff::newinclude("inc", 2, text::rtrim(locfil), ioerr);
}

// "kindrova.ini" from the current directory, HOME or PATH, pushed on top of
// the include stack so that it runs before the command-line commands.
void initialisation_file() {
  std::string name = text::pad("kindrova.ini", interpreter::path_length);
  int found = 0;
  findfile(name, found);
  if (found == 0) return;
  int status = 0;
  iobuff::newinclude("inc", 1, text::rtrim(name), status);
}

}  // namespace

void startup(int argc, char** argv) {
  using namespace interpreter;
  arguments.clear();
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

  allocate_words();
  locus_data::setup_loci(maxloci);
  alleles_class::setup_freq(100, alleles_class::allele_buffer);
  alleles_class::setup_freq(100, alleles_class::allele_buffer2);
  alleles_class::setup_freq(10, alleles_class::fixfreq_buffer);
  alleles_class::setup_freq(10, alleles_class::mcmc_buffer);
  scheme_lang::setup_mem(100);
  scheme_lang::init_globals();
  outstream::logstr = 0;
  outstream::outstr = units::screen;

  start_clock = clock_ms();
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  // Milliseconds since 1970 need more than 32 bits. The remainder lies in 0..2147483646, so the
  // cast cannot overflow.
  rngs::init_rng(static_cast<std::int32_t>(wall % 2147483647));

  banner();
  set_start_values(argc - 1);
  if (prompt != 0) command_log::openlog(lstr, text::rtrim(logfil), nhis);
  interrupt::install();
  sigstat = 0;
  outopen = 0;
  finished = false;
  dispatch::install_commands();
}

void data_reset() {
  using namespace interpreter;
  reset_values();
  locus_data::setup_auto();
  // Zeroing hascmds is what keeps a later reset from replaying the argument.
  if (hascmds >= 1) {
    argument_commands();
    hascmds = 0;
  }
  initialisation_file();
}

void end_program() {
  using namespace interpreter;
  locus_data::cleanup_loci();
  idhash_class::cleanup_hash(pedigree_data::hashtab);
  ped_class::cleanup_peds(pedigree_data::work);
  as164_class::clean_as164();
  alleles_class::cleanup_alleles(alleles_class::allele_buffer);
  scheme_lang::cleanup_mem();
  words.clear();
  wtyp.clear();
  wtag.clear();
  expr.clear();
  // The time is stamped after the stores are released, so it includes the clean-up, and the flush
  // follows so that this last output gets out too.
  stamp(start_clock);
  units::flush_all();
}

}  // namespace session

int main_program(int argc, char** argv) {
  // 30 MiB (30 x 1048576 = 31457280 bytes), requested before startup fills its arrays and tables.
  pages::prefer_large_heap(std::size_t{30} << 20);
  session::startup(argc, argv);
  session::data_reset();
  session::command_loop();
  session::end_program();
  return 0;
}
