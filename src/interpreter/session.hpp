// The three phases of a run: start-up, the command loop and the end, with
// the data reset between start-up and the loop (run again by `cle`), and the
// input-level steps that commands share with the loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace session {

// The command-line arguments (without the program name); only the first
// (and, for two forms, the second) is ever used.
extern std::vector<std::string> arguments;

// Start-up: the word arrays, the locus table, the allele buffers, the Scheme
// heap, the output unit, the random seeds, the banner, the settings, the
// log, the interrupt handler and the command table.
void startup(int argc, char** argv);

// The data reset: every value marked reset returns to its start value, the
// locus table holds only the 16 automatic variables; on the first pass the
// first command-line argument becomes a scratch command file; then
// "kindrova.ini" is looked for and pushed as an include file.
void data_reset();

// The command loop: runs until a command or the end of the keyboard input
// ends the run.
void command_loop();
// One pass of the loop: takes one command and carries it out.
void one_pass();
// The number of the pass in progress, counted from 1 at the start of the
// program.  Every command runs within a pass of its own, so a command can
// tell whether another one ran since it last looked.
std::uint64_t pass_number();

// The end of the run: frees what start-up and the commands made and prints
// the elapsed time.
void end_program();

// Marks an expansion as pending: input level 0 (the level read before is
// remembered), one command to take from the pending text.
void begin_expansion();

// Reads the next record of input level `level` (1 the keyboard, 2 to 4 an
// include file) into buf, which keeps its length (the record is cut to it,
// the rest blank).  Returns 0, -1 at the end of the input, >0 an error.
int read_level_line(int level, std::string& buf);

// Closes the innermost include level: scratch command files are deleted,
// others kept.  message: 0 none, 1 "Closing include file" between blank
// lines on the screen, 2 the same on the output unit.
void close_include(int message);

// The end-of-command step: the timing line when timing is on, and a flush of
// the output.
void end_of_command();

}  // namespace session
