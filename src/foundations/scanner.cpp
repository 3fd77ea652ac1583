#include "foundations/scanner.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/text.hpp"

using numwords::isreal;

namespace scanner {
namespace {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline void blank(std::string& s) { std::fill(s.begin(), s.end(), ' '); }

// Copies columns first..last of the line into the word, cut to its length.
inline void put_word(std::string& word, std::string_view line, int first, int last) {
  if (last < first) return;
  std::size_t n = static_cast<std::size_t>(last - first + 1);
  if (n > word.size()) n = word.size();
  std::copy_n(line.data() + (first - 1), n, word.begin());
}

// In mode 2 a sign stays inside a word that so far reads like the mantissa of
// a number followed by an exponent letter (1.5e-3, 2D+4), so numbers are not
// split into operators.
bool exponent_sign(std::string_view line, int start, int p) {
  if (p - start < 2) return false;
  char e = line[p - 2];
  if (e != 'd' && e != 'D' && e != 'e' && e != 'E') return false;
  for (int k = start; k <= p - 2; ++k) {
    char ch = line[k - 1];
    if (!((ch >= '0' && ch <= '9') || ch == '.')) return false;
  }
  return true;
}

// The tokenizer proper.  Returns the column where the delivered word begins
// (its opening quote for a quoted word), 0 when no word was delivered.
int scan(int& pos, std::string_view line, int lastpos, std::string_view opchars, int& wordno,
         std::string& word, int& status, char sepchar, int mode) {
  blank(word);
  status = -1;
  if (lastpos > static_cast<int>(line.size())) lastpos = static_cast<int>(line.size());
  if (pos < 1) pos = 1;
  if (pos > lastpos) return 0;

  const int slash_threshold = mode == 4 ? 1 : (mode == 5 ? 0 : 4);
  const bool slashes = mode >= 3 && mode <= 5;
  status = 0;
  char c = line[pos - 1];

  if (mode == 6 && c == sepchar) {
    if (pos == 1 && wordno == 0) {  // line begins with a separator: empty first field
      wordno = 1;
      return pos;
    }
    ++pos;  // one separator per field
    if (pos > lastpos) {  // line ends with a separator: empty last field
      ++wordno;
      return pos;
    }
    c = line[pos - 1];
  }

  // Skip to the start of a word.
  for (;;) {
    if (mode == 2 && opchars.find(c) != std::string_view::npos) {
      if (!word.empty()) word[0] = c;
      ++wordno;
      return pos++;
    }
    if (c == '"') {
      const int start = pos;
      int q = pos + 1;
      while (q <= lastpos && line[q - 1] == ' ') ++q;
      int e = q;
      while (e <= lastpos && line[e - 1] != '"') ++e;
      put_word(word, line, q, e - 1);
      pos = e <= lastpos ? e + 1 : lastpos + 2;
      ++wordno;
      return start;
    }
    const bool skip = is_space(c) || (slashes && wordno > slash_threshold && c == '/');
    if (!skip) break;
    if (++pos > lastpos) {
      status = -1;
      return 0;
    }
    c = line[pos - 1];
  }

  // A plain word.
  const int start = pos;
  int p = pos;
  if (mode == 6) {
    while (p <= lastpos && line[p - 1] != sepchar) ++p;
  } else {
    while (p <= lastpos) {
      const char ch = line[p - 1];
      if (is_space(ch) || ch == '"' || (slashes && ch == '/')) break;
      if (mode == 2 && opchars.find(ch) != std::string_view::npos &&
          !((ch == '+' || ch == '-') && exponent_sign(line, start, p)))
        break;
      ++p;
    }
  }
  put_word(word, line, start, p - 1);
  pos = p;
  ++wordno;
  return start;
}

int lastcol(std::string_view line) { return static_cast<int>(text::len_trim(line)); }

}  // namespace

void nextword(int& pos, std::string_view line, int lastpos, std::string_view opchars,
              int& wordno, std::string& word, int& status, char sepchar, int mode) {
  scan(pos, line, lastpos, opchars, wordno, word, status, sepchar, mode);
}

void getword(std::string_view line, int n, std::string& word, char sep, int mode) {
  blank(word);
  if (n < 1) return;
  int pos = 1, wordno = 0, status = 0;
  const int lastpos = lastcol(line);
  while (wordno < n) {
    nextword(pos, line, lastpos, opchars_default, wordno, word, status, sep, mode);
    if (status == -1) return;  // word is blank
  }
}
void getword(std::string_view line, int n, std::string& word) { getword(line, n, word, ' ', 1); }
void getword(std::string_view line, int n, std::string& word, char sep) {
  getword(line, n, word, sep, 6);
}

void args(std::string_view line, int& n, std::vector<std::string>& words, char sep, int mode) {
  const int size = words.empty() ? 0 : static_cast<int>(words.size()) - 1;
  for (int i = 1; i <= std::min(size, n); ++i) blank(words[static_cast<std::size_t>(i)]);
  int pos = 1, wordno = 0, status = 0;
  const int lastpos = lastcol(line);
  while (wordno < size) {
    nextword(pos, line, lastpos, opchars_default, wordno,
             words[static_cast<std::size_t>(wordno + 1)], status, sep, mode);
    if (status == -1) break;
  }
  n = wordno;
}
void args(std::string_view line, int& n, std::vector<std::string>& words) {
  args(line, n, words, ' ', 1);
}
void args(std::string_view line, int& n, std::vector<std::string>& words, char sep) {
  args(line, n, words, sep, 6);
}

void split_views(std::string_view line, int lastpos, int mode, std::vector<std::string_view>& out) {
  out.clear();
  if (lastpos > static_cast<int>(line.size())) lastpos = static_cast<int>(line.size());
  const int slash_threshold = mode == 4 ? 1 : (mode == 5 ? 0 : 4);
  const bool slashes = mode >= 3 && mode <= 5;
  const char* s = line.data() - 1;  // s[k] is column k
  int pos = 1;
  while (pos <= lastpos) {
    // The same steps as scan, for the modes without operators or separators.
    char c = s[pos];
    bool quoted = false;
    for (;;) {
      if (c == '"') {
        int q = pos + 1;
        while (q <= lastpos && s[q] == ' ') ++q;
        int e = q;
        while (e <= lastpos && s[e] != '"') ++e;
        out.emplace_back(s + q, static_cast<std::size_t>(std::max(e - q, 0)));
        pos = e <= lastpos ? e + 1 : lastpos + 2;
        quoted = true;
        break;
      }
      const bool skip = is_space(c) || (slashes && static_cast<int>(out.size()) > slash_threshold && c == '/');
      if (!skip) break;
      if (++pos > lastpos) return;
      c = s[pos];
    }
    if (quoted) continue;
    int p = pos;
    while (p <= lastpos) {
      const char ch = s[p];
      if (is_space(ch) || ch == '"' || (slashes && ch == '/')) break;
      ++p;
    }
    out.emplace_back(s + pos, static_cast<std::size_t>(p - pos));
    pos = p;
  }
}

int countargs(std::string_view line, char sep, int mode) {
  const int lastpos = lastcol(line);
  if (lastpos == 0) return 0;
  std::string none;  // words are counted, not kept
  int pos = sow(line), wordno = 0, status = 0;
  for (;;) {
    nextword(pos, line, lastpos, opchars_default, wordno, none, status, sep, mode);
    if (status == -1) return wordno;
  }
}
int countargs(std::string_view line) { return countargs(line, ' ', 1); }
int countargs(std::string_view line, char sep) { return countargs(line, sep, 6); }

int wordpos(std::string_view line, int n, bool back) {
  const int lastpos = lastcol(line);
  if (lastpos == 0) return 0;
  std::string none;
  int pos = 1, wordno = 0, status = 0, start = 1;
  for (int i = 1; i <= n; ++i) {
    const int s = scan(pos, line, lastpos, opchars_default, wordno, none, status, ' ', 1);
    if (status == -1) return pos;
    start = s;
  }
  if (back) return start - 1;
  return std::min(pos, lastpos + 1);  // an unclosed quote ends at the trimmed length
}

namespace {

// The key of wordfind, kept: the lookups run for every word of a command.
std::string wordfind_key;

}  // namespace

int wordfind(std::string_view word, std::string_view line, char sep, int mode, bool exact) {
  wordfind_key.assign(word.size(), ' ');
  const std::string_view key = text::rtrim(word);
  int pos = 1, wordno = 0, status = 0;
  const int lastpos = lastcol(line);
  for (;;) {
    nextword(pos, line, lastpos, opchars_default, wordno, wordfind_key, status, sep, mode);
    if (status == -1) return 0;
    if (exact ? text::rtrim(wordfind_key) == key : std::string_view(wordfind_key).substr(0, key.size()) == key)
      return wordno;
  }
}
int wordfind(std::string_view word, std::string_view line) { return wordfind(word, line, ' ', 1); }
int wordfind(std::string_view word, std::string_view line, char sep) {
  return wordfind(word, line, sep, 6);
}

namespace {
// Workspaces of getpairval and getlabel: the three words of the window that
// slides over the line, kept between calls so that a line costs no
// allocation (the commands call them for every member and locus).
std::string pairval_words[3];
std::string label_words[3];
}  // namespace

void getpairval(std::string_view key, std::string_view line, std::string_view opchars,
                std::string& value, bool forward) {
  blank(value);
  const std::string_view k = text::rtrim(key);
  // The words are held wide enough that a longer word never passes for the
  // key by being cut; the result is cut to value's length.
  const std::size_t width = std::max(value.size(), k.size() + 1);
  auto& ring = pairval_words;
  for (std::string& r : ring) r.assign(width, ' ');
  int pos = 1, wordno = 0, status = 0;
  const int lastpos = lastcol(line);
  for (int cur = 0;; cur = (cur + 1) % 3) {
    nextword(pos, line, lastpos, opchars, wordno, ring[cur], status, ' ', 2);
    if (status == -1) return;
    if (wordno < 3) continue;
    const std::string& eq = ring[(cur + 2) % 3];
    if (text::rtrim(eq) != "=") continue;
    const std::string& before = ring[(cur + 1) % 3];
    const std::string& after = ring[cur];
    if (forward ? text::rtrim(before) == k : text::rtrim(after) == k) {
      text::assign(value, forward ? after : before);
      return;
    }
  }
}

void getlabel(double value, std::string_view notes, std::string& label, bool with_value) {
  const int width = static_cast<int>(label.size());
  blank(label);
  if (width == 0) return;
  // The number first, right-adjusted in the label's width, then moved left.
  const bool integral = std::isfinite(value) && value == std::floor(value) &&
                        std::fabs(value) < 9.0e18;
  const std::string num = integral ? formatter::iw(static_cast<std::int64_t>(value), width)
                                   : formatter::fw(value, width, 0);
  text::assign(label, text::trim(num));
  if (text::len_trim(notes) == 0) return;

  // Held wide enough that no word of the notes is cut.
  const std::size_t wide = std::max(label.size(), text::len_trim(notes));
  auto& ring = label_words;
  for (std::string& r : ring) r.assign(wide, ' ');
  int pos = 1, wordno = 0, status = 0;
  const int lastpos = lastcol(notes);
  for (int cur = 0;; cur = (cur + 1) % 3) {
    nextword(pos, notes, lastpos, "=:;", wordno, ring[cur], status, ' ', 2);
    if (status == -1) return;
    if (wordno < 3 || text::rtrim(ring[(cur + 2) % 3]) != "=") continue;
    const std::string& code = ring[(cur + 1) % 3];
    if (!isreal(code) || fval(code) != value) continue;
    if (with_value) {
      std::string both(text::trim(code));
      both += '=';
      both += text::rtrim(ring[cur]);
      text::assign(label, both);
    } else {
      text::assign(label, ring[cur]);
    }
    return;
  }
}

int sow(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return static_cast<int>(i) + 1;
}

int countsep(char c, std::string_view text) {
  return static_cast<int>(std::count(text.begin(), text.end(), c));
}

}  // namespace scanner
