// The command-input buffers and the include stack.  Commands are read from
// up to four input levels: level 1 the keyboard, levels 2 to 4 command files
// opened on top of each other.  The command loop reads the innermost level;
// while an expansion's text is pending it reads no level at all (ilevel 0).
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace iobuff {

constexpr std::size_t line_length = 20000;  // length of the three text buffers
constexpr std::size_t name_length = 256;    // length of the include-file names
constexpr int max_levels = 4;

// The command being run; data readers and inline-data copying also use it
// as their line buffer.  Blank-padded, line_length characters.
extern std::string lin;
// Pending command text: read but not yet split off, with expansions queued
// in front.  Blank-padded, line_length characters.
extern std::string commands;
// Input of the Scheme reader in its buffer mode.  Blank-padded,
// line_length characters.
extern std::string scheme_lin;
// The prompt written before each keyboard line (3 characters, ">> "; `set
// pro <str>` changes it, the Scheme driver shows "%% " while it runs).
extern std::string prompt_string;

// Number of open input levels, the keyboard included (1 to 4).
extern int toplevel;
// The level read now (1 to 4), 0 while expanded text is pending.
extern int ilevel;
// The level to return to when the expanded text is used up.
extern int ilevold;
// Input unit of each level (index 1 to 4; slot 0 unused): 5, 4, 10, 12.
extern std::array<int, max_levels + 1> incstr;
// What to do with a level's file when it is closed (index 1 to 4):
// 1 keep, 2 keep and also close at the end of `run`, 3 or more delete.
extern std::array<int, max_levels + 1> incaction;
// File name of each file level (index 2 to 4), blank-padded to name_length.
extern std::array<std::string, max_levels + 1> infil;

// Pushes a command file as a new input level.  word is the command word
// ("inc" or "loc": a `loc` file is also closed at the end of `run`); mode 2
// marks a scratch command file, deleted when its level is closed.  The file
// must exist.  status 0 when the level was pushed; non-zero (with its
// message) when four levels are open already or the file cannot be opened,
// and then nothing changes.  While an expansion is pending (ilevel 0) the
// new file is read once the expanded text is used up.
void newinclude(std::string_view word, int mode, std::string_view name, int& status);

// Copies the lines that follow in the current command input (the unit of the
// input level being read) to unit, each trimmed, through the command buffer
// lin (longer lines piece by piece onto one output line), up to a line
// beginning ";;;;" (not copied) or the end of the input.  count grows by one
// per line copied.
void wrinline(int& count, int unit);

}  // namespace iobuff
