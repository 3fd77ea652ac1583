// The commands that meet the embedded Scheme interpreter: `eva` evaluates
// Scheme text, `mac` defines macro variables (Scheme global strings) and
// macro functions (Scheme globals holding a command text).

#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/scanner.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "numerics/statresults.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/scheme/scheme_lang.hpp"

namespace commands_scheme {

namespace {

std::string word(int i) { return std::string(text::trim(interpreter::words[static_cast<std::size_t>(i)])); }

// Hands a definition to Scheme, quietly.
void define(const std::string& code) {
  text::assign(iobuff::scheme_lin, code);
  scheme_lang::repl_scheme(3, 0);
}

// Double quotes of the text get a backslash, so that the text can stand
// inside a Scheme string.  A backslash left at the end would escape the
// closing quote and leave the string open: it is doubled, so that it stays
// a backslash.
std::string escaped(std::string_view value) {
  std::string buf(iobuff::line_length, ' ');
  text::assign(buf, value);
  string_utilities::escape(buf, '"');
  std::string s(text::rtrim(buf));
  std::size_t n = 0;
  while (n < s.size() && s[s.size() - 1 - n] == '\\') ++n;
  if (n % 2 == 1) s.push_back('\\');
  return s;
}

// The definition text fits the Scheme buffer; otherwise it is refused with
// the buffer message.
bool fits(const std::string& code) {
  if (code.size() <= iobuff::line_length) return true;
  outstream::line("ERROR: Macro buffer only 20000 characters.");
  return false;
}

void define_variable(std::string_view name, std::string_view value) {
  const std::string code =
      "(define " + std::string(name) + " \"" + escaped(value) + "\")";
  if (fits(code)) define(code);
}

// The text of `mac <nam> = <value>` as a Scheme string literal that reads
// back as the value typed: every backslash and double quote gets a
// backslash, so that a path such as C:\dir\ is kept whole.
std::string literal(std::string_view value) {
  std::string s;
  s.reserve(value.size() + 16);
  for (const char c : value) {
    if (c == '\\' || c == '"') s += '\\';
    s += c;
  }
  return s;
}

// The marker named by a word (a user number or a name), active autosomal or
// X-linked; missing when there is none such.
std::int32_t find_marker(std::string_view w) {
  std::int32_t k = interpreter::missing;
  locus_list::gettrait(w, 1, 2, locus_data::nloci, locus_data::loc, locus_data::lochash,
                       locus_data::loctyp, k, -1);
  return k;
}

// `fre` and `all`: the marker's allele frequencies or allele names, each
// after a blank.
std::string allele_list(std::string_view marker, bool names) {
  const std::int32_t k = find_marker(marker);
  if (k == interpreter::missing) return std::string();
  const auto s = static_cast<std::size_t>(k);
  alleles_class::Allele_data& buf = alleles_class::allele_buffer;
  freq(locus_data::locpos[s], locus_data::loctyp[s], interpreter::freqmode, pedigree_data::work,
       buf);
  std::string value;
  for (std::int32_t a = 1; a <= buf.nall; ++a) {
    const auto j = static_cast<std::size_t>(a);
    value += ' ';
    if (names) {
      value += text::trim(wrall(buf.alleles[j], 12));
    } else {
      value += text::trim(formatter::fw(buf.freqs[j], 6, 4));
    }
  }
  return value;
}

std::string current_directory() {
  std::vector<char> buf(4096);
  if (::getcwd(buf.data(), buf.size()) == nullptr) return std::string();
  std::string out;
  for (const char* p = buf.data(); *p != '\0'; ++p) {
    if (*p == '\\') {
      out += "\\\\\\\\";
    } else {
      out += *p;
    }
  }
  return out;
}

// `mac <nam> <- <key> [<marker>]`: the value of a setting or a last result.
std::string state_value(const std::string& key, const std::string& marker) {
  using namespace interpreter;
  const std::string k3 = text::pad(key, 3);
  if (key == "ls") {
    std::string value;
    for (std::int32_t i = 1; i <= locus_data::nloci; ++i) {
      const auto s = static_cast<std::size_t>(i);
      if (locus_types::gencode(locus_data::loctyp[s]) == 1 && locus_types::isactive(locus_data::loctyp[s])) {
        value += ' ';
        value += text::rtrim(locus_data::loc[s]);
      }
    }
    return value;
  }
  if (k3 == "ple") return formatter::iw(plevel, 0);
  if (k3 == "pri") {
    std::string value;
    for (std::size_t i = 1; i <= 5; ++i) value += primask[i] != 0 ? '1' : '0';
    return value;
  }
  if (k3 == "imp") return formatter::iw(imp, 0);
  if (k3 == "ite") return formatter::iw(iter, 0);
  if (k3 == "bur") return formatter::iw(burnin, 0);
  if (k3 == "min") return formatter::iw(mincnt, 0);
  if (k3 == "che") return chek != 0 ? "on" : "off";
  if (k3 == "epo") return formatter::fw(julian_epoch::epoch, 10, 0);
  if (k3 == "see") {
    return formatter::iw(rndseed::ix, 0) + " " + formatter::iw(rndseed::iy, 0) + " " +
           formatter::iw(rndseed::iz, 0);
  }
  if (k3 == "twi") return std::string(text::rtrim(locus_data::twintrait));
  if (k3 == "sex") return std::string(text::rtrim(locus_data::sexmarker));
  if (k3 == "pwd") return current_directory();
  if (k3 == "fre") return allele_list(marker, false);
  if (k3 == "all") return allele_list(marker, true);
  if (k3 == "lik") {
    const auto w = static_cast<std::size_t>(statresults::whlik);
    return formatter::gw_readback(statresults::mlik[w], 14, 6) + " " +
           formatter::iw(statresults::mpar[w], 0);
  }
  if (k3 == "pva") return formatter::gw_readback(statresults::pval, 14, 6);
  if (k3 == "las") return formatter::gw_readback(lastval, 14, 6);
  outstream::line("ERROR: State of " + text::quoted(key) + " not savable.");
  return std::string();
}

// A name that a macro function may not take: a number, an automatic
// variable, an operator word or a declared locus.
bool name_in_use(std::string_view name) {
  return locus_list::isinuse(interpreter::namechek, name, locus_data::loc, locus_data::lochash);
}

// `mac <nam>` followed by its body lines: at the keyboard after the prompt
// "<nam>> ", otherwise from the command file being read.
int define_function(const std::string& name) {
  using namespace interpreter;
  if (scheme_lang::isafun(name) == 0 && name_in_use(name)) {
    outstream::line("ERROR: " + text::quoted(name) + " in use or reserved.");
    return dispatch::next;
  }
  const int level = iobuff::ilevel == 0 ? iobuff::ilevold : iobuff::ilevel;
  std::string line(iobuff::line_length, ' ');
  std::vector<std::string> lw(static_cast<std::size_t>(maxwords) + 1, std::string(word_length, ' '));
  int nw = 0;
  std::string body;
  for (;;) {
    if (level == 1) {
      outstream::put(name + "> ");
      units::flush_all();
    }
    if (session::read_level_line(level, line) != 0) break;
    ++nlin;
    const std::size_t n = text::len_trim(line);
    if (n == 0 || std::string_view(line).substr(0, 4) == ";;;;") break;
    scanner::args(line, nw, lw, ' ', 2);
    const std::string_view first = text::trim(lw[1]);
    if (first.substr(0, 3) == "mac" && text::trim(lw[3]) != "=" && text::trim(lw[3]) != "<") {
      outstream::line("ERROR: Attempting to nest macro function definitions.");
      break;
    }
    if (!first.empty() && (first[0] == '!' || first[0] == '#')) continue;
    std::string piece;
    if (nw >= 1 && text::trim(lw[static_cast<std::size_t>(nw)]) == "\\") {
      const std::size_t bs = std::string_view(line).substr(0, n).rfind('\\');
      piece = line.substr(0, bs) + " ";
    } else {
      piece = std::string(text::rtrim(line)) + ";";
    }
    if (body.size() + piece.size() > iobuff::line_length) {
      outstream::line("ERROR: Macro buffer only 20000 characters.");
      break;
    }
    body += piece;
  }
  const std::size_t last = body.rfind(';');
  if (last != std::string::npos) body[last] = ' ';
  const std::string code =
      "(define " + name + " (cons \"*kv-fun*\" \"" + escaped(body) + "\"))";
  if (fits(code)) define(code);
  return dispatch::ended;
}

int do_mac() {
  using namespace interpreter;
  scanner::args(iobuff::lin, narg, words, ' ', 2);
  const std::string name = word(2);
  if (name.empty()) {
    outstream::line("ERROR: Macro name not given.");
    return dispatch::ended;
  }
  const std::string w3 = word(3);
  if (w3 == "=") {
    const std::string& lin = iobuff::lin;
    const std::size_t eq = lin.find('=');
    const std::string_view value = text::trim(std::string_view(lin).substr(eq + 1));
    const std::string code = "(define " + name + " \"" + literal(value) + "\")";
    if (fits(code)) define(code);
    return dispatch::ended;
  }
  if (w3 == "<") {
    const int at = word(4) == "-" ? 5 : 4;
    const std::string value = state_value(word(at), word(at + 1));
    define_variable(name, text::rtrim(value));
    return dispatch::ended;
  }
  return define_function(name);
}

int do_eva() {
  using namespace interpreter;
  scanner::args(iobuff::lin, narg, words, ' ', 2);
  int mode = 1;
  if (word(2) == "resume") {
    mode = 4;
  } else if (narg >= 2) {
    mode = 2;
  }
  scheme_lang::repl_scheme(mode, plevel);
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("eva", do_eva, false, dispatch::scheme);
  dispatch::add("mac", do_mac, false, dispatch::scheme);
}

}  // namespace commands_scheme
