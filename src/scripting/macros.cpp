/*
 * Turns three kinds of shorthand into plain command text: "%name" variables, "{...}" iteration
 * lists, and calls of functions whose stored text takes numbered arguments. The result goes in
 * front of the pending commands, so it is taken off before anything already waiting, and a result
 * that does not fit leaves the pending text as it was. For a function call, macfun fetches the
 * text, macsub fills in the arguments and queue_expansion queues it. Buffers keep their size, and
 * scan positions are 1-based, which is why substr calls subtract 1.
 */
#include "scripting/macros.hpp"

#include <algorithm>

#include "dataset/locus_types.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "scripting/scheme/scheme_lang.hpp"

using numwords::isint;
using numwords::read_ival;

namespace {

// 1-based character access; a blank beyond the text.
inline char at(std::string_view s, int p) {
  return p >= 1 && p <= static_cast<int>(s.size()) ? s[static_cast<std::size_t>(p - 1)] : ' ';
}

// Characters that end a macro-variable name.
bool ends_name(char c) {
  // A name stops before these: in "%x.dat" the name is "x", while "%a_b" is read as one name.
  switch (c) {
    case ' ': case '\\': case '^': case '"': case '%': case '(': case ')':
    case '*': case '+': case '-': case '.': case '/':
      return true;
    default:
      return false;
  }
}

// An end of a brace range: an integer word.  The missing-value and yes/no
// tokens, which the integer reader would take as codes, are no range ends.
bool range_end(std::string_view w) {
  const std::string_view t = text::trim(w);
  if (t.size() == 1 && std::string_view("xX.yYnN").find(t[0]) != std::string_view::npos) return false;
  return isint(t);
}

// Replaces the text to a buffer of the same length as before (cut or
// blank-padded).
void store(std::string& buf, const std::string& value) {
  const std::size_t n = buf.size();
  buf = value;
  buf.resize(n, ' ');
}

}  // namespace

namespace macros {

// These are the characters that the splitter or the expanders in this file act on, so text holding
// one may not come back from the queue as the single, literal word it was.
bool breaks_queue(std::string_view word) { return word.find_first_of(";%{}\"") != std::string_view::npos; }

bool queue_expansion(std::string_view text, std::string& commands) {
  const std::size_t tl = text::len_trim(text);
  const std::size_t pl = text::len_trim(commands);
  // A text that ends in a backslash (a value such as C:\dir\) would protect
  // the separator put after it (the splitter lets every backslash protect
  // the next character, one after a backslash too): a blank between them
  // keeps it a separator.
  const std::size_t gap = tl > 0 && text[tl - 1] == '\\' ? 1 : 0;
  // The check comes before the first write, so a refusal leaves commands untouched. A 3-character
  // text in front of 5 pending ones needs 9 columns, one being the ";".
  if (tl + gap + 1 + pl > commands.size()) return false;
  // Shift the pending text right and put the expansion in front.
  const std::size_t shift = tl + gap + 1;
  // The text moves right within the same buffer, so it must be copied from its end; a forward copy
  // could overwrite columns not yet moved.
  std::copy_backward(commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(pl),
                     commands.begin() + static_cast<std::ptrdiff_t>(pl + shift));
  std::copy_n(text.begin(), tl, commands.begin());
  if (gap != 0) commands[tl] = ' ';
  commands[tl + gap] = ';';
  return true;
}

// Expects pos to be at an opening bracket, which is why the depth starts at 1. In "f(a(b)c)" with
// pos 2 the depth goes to 2 at column 4, back to 1 at column 6, and column 8 is returned. Without
// a partner, status is -1 and the trimmed length is returned.
int findbracket(char open, char close, std::string_view text, int pos, int& status) {
  const int n = static_cast<int>(text::len_trim(text));
  int depth = 1;
  for (int i = pos + 1; i <= n; ++i) {
    const char c = at(text, i);
    if (c == close) {
      if (--depth == 0) {
        status = 0;
        return i;
      }
    } else if (c == open) {
      ++depth;
    }
  }
  status = -1;
  return n;
}

void macvar(std::string& lin, std::string& commands, int plevel) {
  int n = static_cast<int>(text::len_trim(lin));
  int i = 1;
  while (i <= n) {
    if (at(lin, i) != '%' || (i > 1 && at(lin, i - 1) == '\\')) {
      ++i;
      continue;
    }
    const int p = i;
    if (p == n) {
      outstream::line("ERROR: Macro variable name not given.");
      // Blanking the lone "%" keeps it out of the text that is queued below.
      lin[static_cast<std::size_t>(p - 1)] = ' ';
      break;
    }
    // e ends up on the last character of the reference: for "%abc+1" at column 1 it is 4. A "%("
    // reference extends to its matching bracket instead, so blanks and operators may occur inside
    // it.
    int e = p;
    if (at(lin, p + 1) == '(') {
      int st = 0;
      e = findbracket('(', ')', lin, p + 1, st);
      if (st != 0) {
        outstream::line("ERROR: Unmatched bracket in macro variable reference: " +
                        lin.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(n - p + 1)));
        e = n;
      }
    } else {
      while (e < n && !ends_name(at(lin, e + 1))) ++e;
    }
    if (plevel >= 2) {
      outstream::line("Evaluating macro variable %" +
                      lin.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(e - p)));
    }
    int pos = p, status = 0;
    scheme_lang::get_var(lin, pos, e, status);
    switch (status) {
      case -2:
        outstream::line("ERROR: Command buffer exhausted.");
        break;
      case -4:
        outstream::line("ERROR: Index for list variable out of range.");
        break;
      case -1:
        outstream::line("ERROR: Macro variable not found.");
        outstream::line("       For more information, rerun after \"set plevel verbose\"");
        break;
      default:
        break;
    }
    // The lookup works on lin itself and can change its length, so the end is measured again.
    // Scanning resumes after pos, which the lookup receives by reference.
    n = static_cast<int>(text::len_trim(lin));
    i = pos + 1;
  }

  if (!queue_expansion(lin, commands)) {
    // Refused whole: the command is dropped, the commands pending behind it
    // are kept and nothing runs half-expanded.
    outstream::line(" ERROR: macro expansion lead to an overlong command string.");
  }
}

void macloop(std::string_view lin, std::int32_t nloci, const std::vector<std::string>& loc,
             const std::vector<std::int32_t>& loctyp, std::string& commands, int plevel) {
  const int n = static_cast<int>(text::len_trim(lin));

  // The first brace pair that holds no other brace.
  int ob = 0, cb = 0;
  // A later "{" replaces an earlier one, so the innermost pair is taken first. "a{b{1 2}c}" gives
  // "a{b1c}" and "a{b2c}", with the outer braces kept in the generated commands. A backslash hides
  // the character after it, so "\{" opens nothing.
  for (int i = 1; i <= n; ++i) {
    const char c = at(lin, i);
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      ob = i;
    } else if (c == '}' && ob > 0) {
      cb = i;
      break;
    }
  }

  // An empty pair "{}" is handled like a missing one: there is nothing to iterate over. The usage
  // text appears instead of the error when the line is a two-word help command.
  if (cb == 0 || cb == ob + 1) {
    if (scanner::countargs(lin, ' ', 1) == 2 && text::trim(lin).substr(0, 3) == "hel") {
      outstream::line("Matching braces enclose a list for macro style iteration eg ");
      outstream::line("\"{1 2}+2\" => \"3; 4\"; \"{1 : 3}\" => \"1;2;3\"; \"a{1 2}\" => \"a1;a2\"");
    } else {
      outstream::line("ERROR: Unbalanced braces in list to be iterated");
      if (ob > 0 && cb == 0) {
        outstream::line("       \"{\" at " + formatter::iw(ob, 4) + "; no matching \"}\".");
      }
    }
  } else {
    // For "x{1 2}y", ob is 2 and cb is 6, giving the prefix "x", the inner text "1 2" and the
    // suffix "y". All three are views into lin, which must stay unchanged until the commands are
    // built.
    const std::string_view prefix = lin.substr(0, static_cast<std::size_t>(ob - 1));
    const std::string_view suffix =
        lin.substr(static_cast<std::size_t>(cb), static_cast<std::size_t>(n - cb));
    const std::string_view inner =
        lin.substr(static_cast<std::size_t>(ob), static_cast<std::size_t>(cb - ob - 1));

    int nw = scanner::countargs(inner, ' ', 1);
    // Slot 0 is a spare, so words[1] is the first word.
    std::vector<std::string> words(static_cast<std::size_t>(nw) + 1, std::string(256, ' '));
    int got = 0;
    scanner::args(inner, got, words, ' ', 1);
    nw = got;

    // The generated commands may use at most this much room together; once
    // the items exceed it the expansion is refused anyway, so no more items
    // are collected (a range can be very long).
    const std::size_t pending = text::len_trim(commands);
    const std::size_t room = commands.size();
    // The extra 1 is the ";" after each generated command. With "x" and "y" around the item, fixed
    // is 3 and the item "1" costs 4 columns, the length of "x1y;".
    const std::size_t fixed = prefix.size() + suffix.size() + 1;
    std::size_t total = pending;
    bool overflow = false;

    std::vector<std::string> items;
    bool names = false;  // items are locus names or range values
    // Returns false once the running total passes the buffer size, which tells each collecting
    // loop below to stop.
    auto add = [&](std::string_view item) {
      std::string_view t = text::trim(item);
      total += fixed + t.size();
      if (total > room) {
        overflow = true;
        return false;
      }
      items.emplace_back(t);
      return true;
    };

    // A single word such as "$m" asks for loci by the type letter after the "$". When loccode
    // gives 0 for the letter, the word is not a class and becomes an ordinary one-item list.
    const std::int32_t cls =
        nw == 1 && words[1][0] == '$' ? locus_types::loccode(words[1][1]) : 0;
    if (nw == 1 && words[1][0] == '$' && cls != 0) {
      names = true;
      for (std::int32_t k = 1; k <= nloci; ++k) {
        // Stops at the shorter of the two tables, even if nloci claims more loci.
        if (k >= static_cast<std::int32_t>(loctyp.size()) || k >= static_cast<std::int32_t>(loc.size())) break;
        if (locus_types::same_loctyp(loctyp[static_cast<std::size_t>(k)], cls)) {
          if (!add(loc[static_cast<std::size_t>(k)])) break;
        }
      }
    } else if (nw == 3 && text::rtrim(words[2]) == ":") {
      names = true;
      std::int32_t ia = 0, ib = 0;
      // An end out of range has printed its error: the line runs nothing.
      if (range_end(words[1]) && range_end(words[3]) && read_ival(words[1], ia) &&
          read_ival(words[3], ib)) {
        const std::int64_t a = ia;
        const std::int64_t b = ib;
        // Ranges run either way and include both ends: "{3 : 1}" gives 3, 2, 1, and equal ends
        // give one item.
        const std::int64_t step = a <= b ? 1 : -1;
        for (std::int64_t v = a;; v += step) {
          // Written in full, whatever the number of digits.
          if (!add(std::to_string(v))) break;
          if (v == b) break;
        }
      }
    } else {
      for (int k = 1; k <= nw; ++k) {
        if (!add(words[static_cast<std::size_t>(k)])) break;
      }
    }

    if (plevel >= 2) {
      outstream::line(names ? "word length 20" : "word length 256");
      for (std::size_t k = 0; k < items.size(); ++k) {
        outstream::line(formatter::free_int(static_cast<std::int64_t>(k + 1)) +
                        "th iterator value: " + text::quoted(items[k]));
      }
    }

    if (overflow) {
      // Refused whole: the pending commands are kept.
      outstream::line("ERROR: Command buffer exhausted");
    } else if (!items.empty()) {
      // With "run" pending, "x{1 2}y" gives "x1y;x2y;run". The pending text is appended before
      // store overwrites commands, and the total kept above ensures that nothing is cut. A list
      // without items skips this and leaves the queue alone.
      std::string out;
      out.reserve(total);
      for (const std::string& item : items) {
        out.append(prefix);
        out.append(item);
        out.append(suffix);
        out.push_back(';');
      }
      out.append(commands, 0, pending);
      store(commands, out);
    }
  }

  if (plevel >= 1) {
    outstream::line("-> " + text::quoted(commands));
  }
}

// words[1] is the function's name and narg counts it, so "%1" stands for words[2]. The body is
// edited in place, and its size is the limit for all substitutions.
void macsub(int narg, const std::vector<std::string>& words, std::string& body, int plevel) {
  const int room = static_cast<int>(body.size());
  std::string procid(5, ' ');
  // Drawn once per call, so each "%%" replaced in this body gets the same five characters and
  // names built from it agree with each other.
  rngs::uniqnam(5, procid);

  auto word = [&](int k) -> std::string_view {
    if (k < 1 || k >= static_cast<int>(words.size())) return {};
    return text::trim(words[static_cast<std::size_t>(k)]);
  };

  if (plevel >= 2) {
    outstream::line("Macro procid=" + procid);
    for (int k = 1; k <= narg; ++k) {
      outstream::line("arg" + formatter::iw(k, 3, 3) + "=\"" + std::string(word(k)) + "\"");
    }
  }

  int n = static_cast<int>(text::len_trim(body));
  int i = 1;
  while (i <= n) {
    const char c = at(body, i);
    if (c == '\\') {
      // Steps over the backslash and the character it protects; both stay in the body.
      i += 2;
      continue;
    }
    if (c != '%' || i == n) {
      ++i;
      continue;
    }
    const int p = i;
    if (at(body, p + 1) == '%') {
      // Near the end of the buffer the "%%" is left as it stands, since replacing it lengthens the
      // text by three characters.
      if (n > room - 8) {
        i = p + 2;
        continue;
      }
      std::string out = body.substr(0, static_cast<std::size_t>(p - 1));
      out += procid;
      out.append(body, static_cast<std::size_t>(p + 1), static_cast<std::size_t>(n - p - 1));
      store(body, out);
      n = static_cast<int>(text::len_trim(body));
      // Resumes behind the inserted characters: "t%%.dat" has p = 2, so scanning goes on at column
      // 7, the ".".
      i = p + 5;
      continue;
    }
    int j = p + 1;
    const bool plus = at(body, j) == '+';
    if (plus) ++j;
    // A "%" without a number is left in place, because "%name" is the form macvar expands.
    if (!(at(body, j) >= '0' && at(body, j) <= '9')) {
      ++i;
      continue;
    }
    int e = j;
    while (e < n && at(body, e + 1) >= '0' && at(body, e + 1) <= '9') ++e;
    long num = 0;
    for (int k = j; k <= e; ++k) {
      num = num * 10 + (at(body, k) - '0');
      if (num > 1000000) num = 1000000;  // far beyond any word count
    }
    const std::string ref = body.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(e - p + 1));
    const std::string before = body.substr(0, static_cast<std::size_t>(p - 1));
    const std::string after = body.substr(static_cast<std::size_t>(e), static_cast<std::size_t>(n - e));

    // Because narg includes the name, a call with one argument has narg 2: "%1" is filled, while
    // "%2" and "%+2" are removed with a note. Scanning continues at p, where the text after the
    // reference now begins.
    if (num >= 1 && num >= narg) {
      if (plevel >= 0) outstream::line("NOTE:   No value for " + ref + " supplied.");
      store(body, before + after);
      n = static_cast<int>(text::len_trim(body));
      i = p;
      continue;
    }

    if (num >= 1 && !plus) {
      const std::string value(word(static_cast<int>(num) + 1));
      // The sum does not credit the space the reference frees, so it errs on the side of refusing.
      // On overflow the whole body is blanked, so no partly substituted text is left to queue.
      if (n + static_cast<int>(value.size()) + static_cast<int>(ref.size()) + 1 > room) {
        outstream::line("ERROR: Substitution of \"" + value + "\" for " + ref + " causes an overflow.");
        std::fill(body.begin(), body.end(), ' ');
        return;
      }
      store(body, before + value + after);
      n = static_cast<int>(text::len_trim(body));
      // Go on after the inserted argument: it is not scanned again.
      i = p + static_cast<int>(value.size());
      continue;
    }

    // All arguments from the first asked for.
    const int first = num == 0 ? 1 : static_cast<int>(num);
    // "%0" starts at the first argument and "%+2" at the second. joined is what gets inserted;
    // shown differs by a blank after each argument and serves the error message.
    std::string joined, shown;
    for (int k = first; k + 1 <= narg; ++k) {
      const std::string_view a = word(k + 1);
      if (k > first) joined.push_back(' ');
      joined.append(a);
      shown.append(a);
      shown.push_back(' ');
    }
    if (n + static_cast<int>(joined.size()) + static_cast<int>(ref.size()) + 1 > room) {
      outstream::line("ERROR: Substitution of \"" + shown + "\" for " + ref + " causes an overflow.");
      std::fill(body.begin(), body.end(), ' ');
      return;
    }
    // Blanks before the reference collapse to one: "echo   %0" with arguments a and b becomes
    // "echo a b". resume is then 4 + 1 + 1 + 3 = 9, just past the insertion, so arguments are not
    // scanned for references themselves.
    std::string out(text::rtrim(before));
    const int resume = static_cast<int>(out.size()) + 1 + (joined.empty() ? 0 : 1 + static_cast<int>(joined.size()));
    if (!joined.empty()) {
      out.push_back(' ');
      out += joined;
    }
    out += after;
    store(body, out);
    n = static_cast<int>(text::len_trim(body));
    i = resume;
  }
}

bool macfun(int narg, const std::vector<std::string>& words, std::string& lin,
            std::string& commands, int plevel) {
  if (words.size() < 2) return false;
  const int cell = scheme_lang::isafun(text::trim(words[1]));
  // False tells the caller that the word names no function, and lin and commands are still
  // unchanged at this point.
  if (cell == 0) return false;
  // From here lin holds the function's text instead of the command typed; the arguments survive
  // because they are read from words.
  text::assign(lin, scheme_lang::get_string(cell));
  macsub(narg, words, lin, plevel);
  if (!queue_expansion(lin, commands)) {
    outstream::line("ERROR: macro expansion lead to an overlong command string.");
  }
  // True means the word was recognised as a function, even when its expansion was refused for
  // length.
  return true;
}

}  // namespace macros
