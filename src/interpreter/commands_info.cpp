// Information about the program and its run: the command reference (`hel`
// and "?"), the build and settings report `inf` and the elapsed time `tim`.

#include <string>
#include <string_view>

#include "checks/dataset_summaries.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/help.hpp"
#include "scripting/info.hpp"
#include "scripting/iobuff.hpp"

namespace commands_info {

namespace {

// Accepts a first word that merely begins with "?", so "?tdt" matches without a blank. The empty
// check must come before w[0] is read.
bool is_help() {
  if (interpreter::key1 == "hel") return true;
  const std::string_view w = text::trim(interpreter::words[1]);
  return !w.empty() && w[0] == '?';
}

// Works out a topic and a mode for help::help. The topic is the rest of a lone "?" word, otherwise
// the second word, so "?tdt" and "? tdt" both ask for "tdt".
int do_help() {
  using namespace interpreter;
  std::string topic(word_length, ' ');
  const std::string_view w1 = text::trim(words[1]);
  if (!w1.empty() && w1[0] == '?' && narg == 1) {
    // "?tdt" searches for "tdt"; "?" alone for a blank word.
    text::assign(topic, w1.substr(1));
  } else {
    text::assign(topic, words[2]);
  }
  // Mode 7 stands unless a case below replaces it: `hel` alone gives 6, and a topic starting with
  // a listed section prefix gives that section's mode. The match is case-sensitive and applies to
  // both forms, so "hel Data" and "?Data" give 4, while "hel data" stays at 7.
  int mode = 7;
  if (w1.substr(0, 3) == "hel" && narg == 1) {
    mode = 6;
  } else {
    const std::string_view t = std::string_view(topic).substr(0, 3);
    if (t == "All") mode = 1;
    else if (t == "Glo") mode = 2;
    else if (t == "Ope") mode = 3;
    else if (t == "Dat") mode = 4;
    else if (t == "Ana") mode = 5;
    else if (t == "Exa") mode = 10;
  }
  help::help(mode, topic, iobuff::lin, twrk2);
  return dispatch::ended;
}

int do_info() {
  using namespace interpreter;
  info::info(iobuff::lin, info_settings());
  dataset_summaries::actped(1, red, pedfil, locus_data::nloci, locus_data::loc, locus_data::loctyp,
         locus_data::locpos, locus_data::outpos, locus_data::locnotes, locus_data::wloc,
         locus_data::locstat, pedigree_data::work, -1);
  return dispatch::ended;
}

int do_time() {
  stamp(interpreter::start_clock);
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  // Help is registered through a test because the "?" form carries its topic in the same word,
  // which a fixed key could not match.
  dispatch::add_test(is_help, do_help);
  dispatch::add("inf", do_info);
  dispatch::add("tim", do_time);
}

}  // namespace commands_info
