// Taking single commands off the pending command text.  Commands are
// separated by ";"; a ";" inside double quotes or directly after a backslash
// does not separate, and a text whose first non-blank character is "!" or
// "#" is a comment taken whole.  Backslashes and quotes stay in the command.
#pragma once
#include <string>
#include <string_view>

namespace command_split {

// Takes the first command off the pending text `commands` (blank-padded,
// rewritten in place) into `lin` (blank-padded; both keep their size()).
//  numcmd: 0 when no split happened (the pending text is now empty);
//          otherwise 1 + the number of ";" left in the pending text (every
//          ";", also quoted or escaped ones).
//  linlen: the length of the command taken (0 for an empty command).
//  more:   1 when a separator was found, else 0.
// When an interrupt is pending (interrupt::irupt >= 1) everything pending is
// discarded: `lin` and `commands` are blanked and more is 0.
void nextcmd(std::string& commands, int& numcmd, int& linlen, std::string& lin, int& more);
// The same for a pending text known to be blank from column extent (0-based)
// on: the command loop, which has just read the line, saves the walk over
// the padding.
void nextcmd(std::string& commands, std::size_t extent, int& numcmd, int& linlen,
             std::string& lin, int& more);

// The length of the text without trailing blanks and TABs.
int eow(std::string_view text);

// Every character with a code from 0 to 31 (TAB, CR, LF...) becomes a blank.
void sclean(std::string& text);

}  // namespace command_split
