// The command log: the command history that `las` lists and re-runs.  The
// file holds three header lines ("#", "# Kindrova logfile created: <time>",
// "#") and then one line per command logged since it was opened.
#pragma once
#include <string_view>

namespace command_log {

// Opens the log named `name` on `unit` (outstream::logstr := unit) from its
// beginning, so that its line k + 3 is always command k, and writes the
// header lines.  A unit already open is closed first, with a note.  When the
// file cannot be opened: an error message, and logstr := 0 (no log).
// count := 0 in every case.
void openlog(int unit, std::string_view name, int& count);

// The loop's logging rule for one command taken off the pending text: logged
// when it came from an input level (iobuff::ilevel not 0: the keyboard or a
// command file, never an expansion), the prompt is on, a log is open, and it
// is neither a comment ("!" or "#" first) nor a `las` command.  Logging adds 1
// to nhis and writes the trimmed command as one line (buffered: the log is
// flushed with every unit when input comes back to the keyboard, before a
// shell command and before `las` reads it).
// Returns true when the command was written.
bool logcmd(std::string_view command, int prompt, int& nhis);

}  // namespace command_log
