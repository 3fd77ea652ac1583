// What every fuzz target shares: one interpreter set up once per process in
// a scratch folder of its own, with its output thrown away; files written
// there from the input; commands run through the interpreter's own dispatch,
// exactly as typed; and the data reset of `cle` between inputs.
//
// The reader targets never run fuzz input as commands: they build their
// command lines themselves and hand the input over only as the contents of
// files (or as the text a reader is given), so no input can reach the shell
// escape "$" or the file-writing commands.  The analysis target runs the
// input's lines only after its own filter (fuzz/targets/analysis.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv_fuzz {

// Sets up the interpreter on the first call (later calls only go back to the
// target's scratch folder): the folder is made below the folder named by
// KV_FUZZ_SCRATCH, else below the current one, named after the target and
// the process, and removed at the end of the process.  The program's
// output is thrown away unless KV_FUZZ_VERBOSE is set.
void setup(std::string_view target);

// Writes bytes to a file of the scratch folder.
void put_file(const std::string& name, std::string_view bytes);

// Runs one command line (no ";" splitting, no macro expansion) through the
// dispatch, and the end-of-command step after it.
void command(std::string_view line);

// Runs one command line through the command loop, as a line typed at the
// prompt would run: each command expanded and dispatched, and the commands
// an expansion or a command queues run after it.  The line is watched by
// the processor time the process uses (not the wall clock, which a busy
// machine stretches): after `interrupt_ms` of it the command still running
// gets a ctrl-C (SIGINT, to the program's own handler), and when it has not
// ended `stop_ms` later the run is reported as a hang on standard error
// and aborted, so that the fuzzer keeps the input.  Returns the
// milliseconds of processor time the line took.
struct Watch {
  int interrupt_ms = 1500;
  int stop_ms = 2500;
};
long run_line(std::string_view line, const Watch& watch);

// What `cle` does: the dataset, the locus table and every reset value back
// to their start; then every file of the scratch folder is removed.
void reset();

// Every file of the scratch folder removed.
void clear_files();

// The Scheme heap and globals made anew (they outlive `cle`).
void reset_scheme();

// The input cut into pieces: each piece but the last is a two-byte length
// (little-endian) followed by that many bytes (fewer when the input ends);
// the last piece is what is left.  Always `count` pieces, empty ones when the
// input runs out.
std::vector<std::string_view> pieces(const std::uint8_t* data, std::size_t size, std::size_t count);

// Declares loci from a piece of the input, one declaration a line:
//   <name> <type> [<word>...]   becomes `set loc <name> <type> <word>...`
//   dec <count><letter>         becomes `dec loc <count><letter>`
// Words may hold letters, digits and "_.:/[]-+" only (no character that
// separates, quotes or expands commands); other lines, lines naming a locus
// declared before, and lines beyond the 64th, are passed over.
void declare_loci(std::string_view text);

// The input as text.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace kv_fuzz
