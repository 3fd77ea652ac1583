// Command splitting and the command-word scanner: the input, a line at a
// time, as the pending command text; every command taken off it is split
// into words in each of the scanner's modes.  Nothing is run.
#include <string>
#include <vector>

#include "../harness.hpp"
#include "../targets.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/command_split.hpp"
#include "scripting/iobuff.hpp"

namespace kv_fuzz {

int command(const std::uint8_t* data, std::size_t size) {
  std::string_view all = as_text(data, size);
  std::string pending(iobuff::line_length, ' ');
  std::string lin(iobuff::line_length, ' ');
  std::vector<std::string> words(1001, std::string(interpreter::word_length, ' '));
  std::string word(interpreter::word_length, ' ');
  while (!all.empty()) {
    const std::size_t end = std::min(all.find('\n'), all.size());
    text::assign(pending, all.substr(0, end));
    all.remove_prefix(std::min(end + 1, all.size()));
    command_split::sclean(pending);
    int numcmd = 1, linlen = 0, more = 0;
    for (int guard = 0; numcmd != 0 && guard < 20000; ++guard) {
      command_split::nextcmd(pending, numcmd, linlen, lin, more);
      const std::string_view cmd = text::rtrim(lin);
      int n = 0;
      scanner::args(cmd, n, words);
      (void)scanner::countargs(cmd);
      for (const int mode : {1, 2, 3, 4, 5, 6}) {
        scanner::args(cmd, n, words, ' ', mode);
        (void)scanner::countargs(cmd, ',', mode);
      }
      scanner::args(cmd, n, words, ',');
      (void)scanner::getword(cmd, 2, word);
      (void)command_split::eow(cmd);
    }
  }
  return 0;
}

}  // namespace kv_fuzz
