// What every fuzz target shares: one interpreter set up once per process in
// a scratch folder of its own, with its output thrown away; files written
// there from the input; commands run through the interpreter's own dispatch,
// exactly as typed; and the data reset of `cle` between inputs.
//
// Fuzz input is never run as commands: a target builds its command lines
// itself and hands the input over only as the contents of files (or as the
// text a reader is given), so no input can reach the shell escape "$" or
// the file-writing commands.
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
