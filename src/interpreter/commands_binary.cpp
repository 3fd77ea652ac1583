// `wri bin <fil> [com]` and `rea bin [<fil>] [old|dat]`: the whole state
// saved to, and loaded at once from, one binary image.
#include <filesystem>
#include <string>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "input/binary_image.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/scheme/scheme_lang.hpp"

using filesys::concat;

namespace commands_binary {
namespace {

constexpr std::size_t path_length = 256;

int write_image() {
  using interpreter::narg;
  if (narg != 3 && narg != 4) {
    outstream::line("ERROR: Pedigree file type not supported.");
    return dispatch::ended;
  }
  std::string file(path_length, ' ');
  text::assign(file, interpreter::word(3));
  const std::int32_t compress = narg == 4 && interpreter::key(4) == "com" ? 2 : 1;
  binary_image::writebin(fileio::newlun(), compress, file, pedigree_data::work, interpreter::plevel);
  return dispatch::ended;
}

// A macro function from an image whose name is a command word runs in
// place of that command: each one is named.
void note_command_macros() {
  using namespace scheme_lang;
  if (memsiz == 0) return;
  for (int b = car(global_env); is_pair(b); b = cdr(b)) {
    const int binding = car(b);
    if (!is_pair(binding) || !is_symbol(car(binding))) continue;
    const int v = cdr(binding);
    if (!is_pair(v) || !is_string(car(v)) || chars_of(car(v)) != "*kv-fun*") continue;
    const std::string name(symname(car(binding)));
    if (dispatch::is_command_word(name))
      outstream::line("NOTE:  The image defines the macro function " + text::quoted(name) +
                      ", which takes the place of a command.");
  }
}

int read_image() {
  using namespace interpreter;
  std::string file(path_length, ' ');
  std::string scratch(path_length, ' ');
  std::int32_t option = 1;
  int fileword = 3;
  if (narg >= 3) {
    const std::string w3 = word(3);
    if (w3 == "old" || w3.rfind("dat", 0) == 0) fileword = 0;
  }
  if (fileword == 3 && narg >= 3) {
    text::assign(file, word(3));
    concat(datdir, file);
    std::error_code ec;
    if (!std::filesystem::exists(std::string(text::rtrim(file)), ec)) text::assign(file, word(3));
  } else {
    fpicker(file, plevel);
    if (text::len_trim(file) == 0) return dispatch::ended;  // nothing chosen
  }
  const std::string last = narg >= 4 ? word(4) : (fileword == 0 ? word(3) : std::string());
  if (last == "old") option = 2;
  else if (last.rfind("dat", 0) == 0) option = 3;
  std::int32_t data_read = 0;
  binary_image::readbin(fileio::newlun(), file, scratch, option, numloc, pedigree_data::work, data_read, plevel);
  // An image that was refused changed nothing, the locus order included.
  if (data_read != 1) return dispatch::ended;
  // The locus list and the name hash follow the new table; the ID hash is
  // rebuilt at its next use.
  nord = locus_data::nloci;
  if (locus_data::locord.size() < static_cast<std::size_t>(locus_data::nloci) + 1)
    locus_data::locord.resize(static_cast<std::size_t>(locus_data::nloci) + 1, 0);
  for (std::int32_t i = 1; i <= locus_data::nloci; ++i) locus_data::locord[static_cast<std::size_t>(i)] = i;
  lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
  pedigree_data::hashtab.uptodate = false;
  red = 1;
  if (option != 3) note_command_macros();
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add_form("wri", "bin", write_image, true);
  dispatch::add_form("rea", "bin", read_image);
}

}  // namespace commands_binary
