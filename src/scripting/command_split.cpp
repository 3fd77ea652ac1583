/*
 * Uses one fixed-size buffer as a queue of commands. Each nextcmd call cuts the leading command
 * off, slides the remainder to column 0 and blanks the columns it vacated, so repeated calls walk
 * through the text in order. Lengths are not stored but found by trimming trailing blanks. The
 * interrupt flag is looked at last, so it overrides whatever was just split.
 */
#include "scripting/command_split.hpp"

#include <algorithm>

#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

namespace command_split {

void nextcmd(std::string& commands, int& numcmd, int& linlen, std::string& lin, int& more) {
  nextcmd(commands, commands.size(), numcmd, linlen, lin, more);
}

void nextcmd(std::string& commands, std::size_t extent, int& numcmd, int& linlen,
             std::string& lin, int& more) {
  more = 0;
  numcmd = 0;
  std::fill(lin.begin(), lin.end(), ' ');

  const int n = static_cast<int>(
      text::len_trim(std::string_view(commands).substr(0, std::min(extent, commands.size()))));
  linlen = n;
  if (n == 0) return;

  int first = 0;  // 0-based column of the first non-blank character
  while (first < n && commands[static_cast<std::size_t>(first)] == ' ') ++first;
  const char c0 = commands[static_cast<std::size_t>(first)];

  int sep = -1;  // 0-based column of the separating ";"
  // A comment skips the scan, so a ";" in it stays part of it.
  if (c0 != '!' && c0 != '#') {
    bool quoted = false, escaped = false;
    for (int i = first; i < n; ++i) {
      const char c = commands[static_cast<std::size_t>(i)];
      if (!escaped) {
        if (c == '"') {
          quoted = !quoted;
        } else if (c == ';' && !quoted) {
          sep = i;
          break;
        }
      }
      // The preceding character alone decides: in `a\\;b` the second backslash still protects the
      // ";" and nothing is split.
      escaped = (c == '\\');
    }
  }

  const std::size_t room = lin.size();
  if (sep >= 0) {
    more = 1;
    const std::size_t clen = static_cast<std::size_t>(sep);
    std::copy_n(commands.begin(), std::min(clen, room), lin.begin());
    // The rest moves to the front; only the columns that held text need
    // blanking behind it.
    const std::size_t rest = static_cast<std::size_t>(n - sep - 1);
    // The ranges overlap, but a forward copy is right because the text moves left.
    std::copy(commands.begin() + sep + 1, commands.begin() + n, commands.begin());
    std::fill(commands.begin() + static_cast<std::ptrdiff_t>(rest), commands.begin() + n, ' ');
    // For "a;b;c" the split is at column 1, "b;c" remains with one ";", and numcmd becomes 2.
    numcmd = 1 + static_cast<int>(std::count(commands.begin(),
                                             commands.begin() + static_cast<std::ptrdiff_t>(rest), ';'));
    linlen = sep;
  } else {
    std::copy_n(commands.begin(), std::min(static_cast<std::size_t>(n), room), lin.begin());
    std::fill(commands.begin(), commands.begin() + n, ' ');
  }

  if (interrupt::irupt >= 1) {
    // An interrupt arrived while the text was being read: nothing of it runs.
    more = 0;
    std::fill(commands.begin(), commands.end(), ' ');
    std::fill(lin.begin(), lin.end(), ' ');
  }
}

int eow(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  return static_cast<int>(n);
}

void sclean(std::string& text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
}

}  // namespace command_split
