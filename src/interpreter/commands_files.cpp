// Commands on any file named on the command line, with or without a
// dataset: `dir` lists the directory; `fil del|ren|que` delete, rename and
// query files; `fil fie|wc`, `tra`, `inv`, `cat`, `hea`, `hex`, `pri`,
// `met`, `Met` count, transpose, invert, copy, show, dump, print and search
// text files and combine result files.  Registered after the genomic file
// forms (`fil vcf|tbi|fas`), so that its catch-all comes last.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "export/column_printer.hpp"
#include "export/file_utilities.hpp"
#include "export/matrix_file.hpp"
#include "export/meta_files.hpp"
#include "foundations/filesys.hpp"
#include "foundations/fileio.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/file_words.hpp"
#include "scripting/iobuff.hpp"

namespace commands_files {

namespace {

using interpreter::key;
using interpreter::narg;
using interpreter::plevel;
using interpreter::word;

// Word n of the command line whole, as typed (blank when it is too long:
// raw_word has said so).
std::string name_word(int n) { return std::string(text::trim(interpreter::raw_word(n))); }

// The same with a leading "~" put for the home directory.
std::string home_word(int n) {
  std::string name = interpreter::raw_word(n);
  file_words::expandtilde(name);
  return std::string(text::trim(name));
}

int do_dir() {
  // The listing runs through the system's command processor: running it
  // is what the command is for.
  const std::string& lin = iobuff::lin;
  const std::string rest = lin.size() > 3 ? std::string(text::rtrim(std::string_view(lin).substr(3))) : "";
  filesys::shell("$ dir" + rest, -1);
  return dispatch::ended;
}

int do_del() {
  for (int w = 3; w <= narg; ++w) {
    const std::string f = name_word(w);
    if (!f.empty()) delfile(f, plevel);
  }
  return dispatch::ended;
}

int do_ren() {
  const std::string from = name_word(3), to = name_word(4);
  if (from.empty() || to.empty() || std::rename(from.c_str(), to.c_str()) != 0) {
    outstream::line("Unable to rename file " + text::quoted(from) + ".");
  } else if (plevel >= 0) {
    outstream::line("Renamed file " + text::quoted(from) + " to " + text::quoted(to) + ".");
  }
  return dispatch::ended;
}

int do_que() {
  for (int w = 3; w <= narg; ++w) {
    const std::string f = name_word(w);
    struct stat st {};
    if (f.empty() || ::stat(f.c_str(), &st) != 0) {
      outstream::line("Unable to access file " + text::quoted(f) + ".");
      continue;
    }
    const std::string size = std::to_string(static_cast<std::int64_t>(st.st_size));
    const int kind = S_ISREG(st.st_mode) && st.st_size >= 3 ? fileio::isgzipped(f) : 0;
    const char* what = kind == 1 ? "Gzipped file " : kind == 2 ? "BGZF File " : "File ";
    outstream::line(what + text::quoted(f) + " exists (size=" + size + ").");
  }
  return dispatch::ended;
}

int do_fie() {
  const bool skip = word(3) == "skip";
  for (int w = skip ? 4 : 3; w <= narg; ++w) file_utilities::countfields(name_word(w), skip, plevel);
  return dispatch::ended;
}

int do_tra() {
  for (int w = 3; w <= narg; ++w) file_utilities::ftranspose(name_word(w), interpreter::misval, plevel);
  return dispatch::ended;
}

int do_inv() {
  matrix_file::Inverse_options o;
  interpreter::ridge_constant = 0.0;
  for (int w = 4; w <= narg; ++w) {
    const std::string s = word(w);
    if (s == "upp") {
      o.upper = true;
    } else if (s == "gen") {
      o.generalised = true;
    } else if (numwords::is_strict_real(s)) {
      interpreter::ridge_constant = fval(s);
    }
  }
  o.ridge = interpreter::ridge_constant;
  o.invalg = interpreter::invalg;
  o.plevel = plevel;
  matrix_file::wrinverse(name_word(3), o);
  return dispatch::ended;
}

int do_cat() {
  for (int w = 3; w <= narg; ++w) file_utilities::cat(home_word(w));
  outstream::line();
  return dispatch::ended;
}

int do_hea() {
  std::int32_t count = 10;
  int last = narg;
  if (narg >= 4 && numwords::is_strict_int(word(narg))) {
    count = ival(word(narg));
    last = narg - 1;
  }
  for (int w = 3; w <= last; ++w) {
    if (last > 3) {
      outstream::line();
      outstream::line(text::quoted(name_word(w)) + ":");
      outstream::line();
    }
    file_utilities::head(home_word(w), count);
  }
  return dispatch::ended;
}

// An integer word of a byte position, cut to 64 bits.
std::int64_t position_of(std::string_view s) {
  double v = 0.0;
  int bad = 0;
  numwords::fval2(s, v, bad);
  if (bad != 0 || v != v) return 0;
  return static_cast<std::int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

int do_hex() {
  const std::string f = name_word(3);
  std::int64_t start = 1, end = 96;
  if (narg == 4) {
    end = std::max<std::int64_t>(1, position_of(word(4)));
  } else if (narg == 5) {
    start = std::max<std::int64_t>(1, position_of(word(4)));
    const std::string e = word(5);
    end = !e.empty() && e[0] == '+' ? start + position_of(std::string_view(e).substr(1)) : position_of(e);
    end = std::max(end, start + 1);
  }
  // Opened for reading only: a name no file bears is passed over and never
  // made into an empty file.
  std::FILE* in = f.empty() ? nullptr : std::fopen(f.c_str(), "rb");
  if (in == nullptr) return dispatch::ended;
  constexpr std::int64_t piece = 4096;  // a multiple of 16: every line of the dump stays whole
  std::vector<unsigned char> buf(static_cast<std::size_t>(piece));
  if (::fseeko(in, static_cast<off_t>(start - 1), SEEK_SET) == 0) {
    for (std::int64_t at = start; at <= end; at += piece) {
      const std::int64_t want = std::min(piece, end - at + 1);
      const auto got = static_cast<std::int64_t>(std::fread(buf.data(), 1, static_cast<std::size_t>(want), in));
      if (got > 0) outstream::hexdump(1, got, buf.data(), at, got);
      if (got < want) break;
    }
  }
  std::fclose(in);
  return dispatch::ended;
}

int do_pri() {
  // The line again with every word slot the session allows.
  std::vector<std::string> words(static_cast<std::size_t>(interpreter::maxwords) + 1, std::string(40, ' '));
  int n = 0;
  scanner::args(iobuff::lin, n, words);
  column_printer::Printer_call call;
  call.words = &words;
  call.narg = n;
  call.line = iobuff::lin;
  call.plevel = plevel;
  call.maxwords = interpreter::maxwords;
  column_printer::fprinter(call);
  return dispatch::ended;
}

int do_met() {
  const std::int32_t col = narg >= 4 ? std::max<std::int32_t>(1, ival(word(4))) : 1;
  meta_files::fisherp(home_word(3), col);
  return dispatch::ended;
}

int do_Met() {
  meta_files::tometasoft(iobuff::lin, plevel);
  return dispatch::ended;
}

// Every other `fil` word; `wc` must be the whole word.
int do_fil_other() {
  if (word(2) == "wc") return do_fie();
  outstream::line("File operation not supported");
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("dir", do_dir);
  dispatch::add_form("fil", "del", do_del);
  dispatch::add_form("fil", "ren", do_ren);
  dispatch::add_form("fil", "que", do_que);
  dispatch::add_form("fil", "fie", do_fie);
  dispatch::add_form("fil", "tra", do_tra);
  dispatch::add_form("fil", "inv", do_inv);
  dispatch::add_form("fil", "cat", do_cat);
  dispatch::add_form("fil", "hea", do_hea);
  dispatch::add_form("fil", "hex", do_hex);
  dispatch::add_form("fil", "pri", do_pri);
  dispatch::add_form("fil", "met", do_met);
  dispatch::add_form("fil", "Met", do_Met);
  dispatch::add("fil", do_fil_other);
}

}  // namespace commands_files
