#include "foundations/string_utilities.hpp"

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

namespace string_utilities {
namespace {

enum class Kind { star, any, set, start_of_word, end_of_word, literal };

// One pattern item starting at index i (0-based) of the trimmed pattern.
struct Item {
  Kind kind;
  char ch;                  // literal
  std::string_view members;  // set; a "[" without "]" has no usable members
  bool closed;              // set: the "]" was found
  std::size_t next;         // index of the following item
};

Item item_at(std::string_view p, std::size_t i) {
  Item it{Kind::literal, p[i], {}, true, i + 1};
  switch (p[i]) {
    case '*':
      it.kind = Kind::star;
      break;
    case '.':
      it.kind = Kind::any;
      break;
    case '[': {
      it.kind = Kind::set;
      std::size_t j = p.find(']', i + 1);
      if (j == std::string_view::npos) {
        it.closed = false;  // matches nothing
        it.next = p.size();
      } else {
        it.members = p.substr(i + 1, j - i - 1);
        it.next = j + 1;
      }
      break;
    }
    case '\\':
      if (i + 1 < p.size()) {
        char n = p[i + 1];
        it.kind = n == '<' ? Kind::start_of_word : (n == '>' ? Kind::end_of_word : Kind::literal);
        it.ch = n;
        it.next = i + 2;
      }
      break;
    default:
      break;
  }
  return it;
}

inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline bool same(char a, char b, bool nocase) { return nocase ? upper(a) == upper(b) : a == b; }

// Does the item match at column k of the (trimmed) text?  Word-boundary items
// look at the column without taking it; the others need k within the text.
bool matches(const Item& item, std::string_view t, int k, bool after_star, bool nocase) {
  if (item.kind == Kind::start_of_word) return on_sow(t, k);
  if (item.kind == Kind::end_of_word) return on_eow(t, k);
  if (k < 1 || k > static_cast<int>(t.size())) return false;
  const char c = t[static_cast<std::size_t>(k - 1)];
  switch (item.kind) {
    case Kind::any:
      return after_star ? c == '.' : true;
    case Kind::set:
      if (!item.closed) return false;
      for (char m : item.members)
        if (same(m, c, nocase)) return true;
      return false;
    default:
      return same(item.ch, c, nocase);
  }
}

}  // namespace

// One pass over pattern and text with the most recent "*" as the only point
// to resume from after a failure.  An item that fails still uses up its text
// column, so the retry starts at the column after the failure.
bool strfind(std::string_view pattern, std::string_view text, int option) {
  const std::string_view p = text::rtrim(pattern);
  const std::string_view t = text::rtrim(text);
  const int tlen = static_cast<int>(t.size());
  const bool nocase = option == 2;
  if (tlen == 0) return p == "*";
  if (p.empty()) return false;

  std::size_t ip = 0;
  std::size_t resume = std::string_view::npos;  // item after the last "*"
  bool search = false;
  int it = 1;
  for (;;) {
    if (ip >= p.size()) return it > tlen;
    const Item item = item_at(p, ip);
    if (item.kind == Kind::star) {
      resume = item.next;
      search = true;
      ip = item.next;
      if (ip >= p.size()) return true;
      continue;
    }
    const bool boundary = item.kind == Kind::start_of_word || item.kind == Kind::end_of_word;
    if (search) {
      // An end of word may still be found just past the text.
      const int limit = boundary ? tlen + 1 : tlen;
      while (!matches(item, t, it, true, nocase))
        if (++it > limit) return false;
      search = false;
      if (!boundary) ++it;
      ip = item.next;
      continue;
    }
    if (matches(item, t, it, false, nocase)) {
      if (!boundary) ++it;
      ip = item.next;
      continue;
    }
    if (resume != std::string_view::npos && it < tlen) {
      ++it;
      ip = resume;
      continue;
    }
    return false;
  }
}

void escape(std::string& text, char c) {
  const std::size_t size = text.size();
  std::size_t len = text::len_trim(text);
  for (std::size_t i = len; i >= 1; --i) {
    if (text[i - 1] != c) continue;
    if (len >= size) {
      std::string msg = "ERROR: Ran out of room while escaping <";
      msg += c;
      msg += ">.";
      outstream::screen_line(msg);
      outstream::screen_line("       Buffer length is " +
                             formatter::iw(static_cast<std::int64_t>(size), 5) + " characters.");
      return;
    }
    for (std::size_t j = len; j >= i; --j) text[j] = text[j - 1];
    text[i - 1] = '\\';
    ++len;
  }
}

int chfind(std::string_view text, char c) {
  const std::size_t len = text::len_trim(text);
  for (std::size_t i = 1; i <= len; ++i)
    if (text[i - 1] == c && (i == 1 || text[i - 2] != '\\')) return static_cast<int>(i);
  return 0;
}

void toupper(std::string& text) {
  const std::size_t len = text::len_trim(text);
  for (std::size_t i = 0; i < len; ++i) text[i] = upper(text[i]);
}

bool alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= '_' && c <= 'z');
}

bool on_sow(std::string_view text, int k) {
  if (k < 1 || k > static_cast<int>(text.size())) return false;
  const std::size_t i = static_cast<std::size_t>(k - 1);
  return alnum(text[i]) && (k == 1 || !alnum(text[i - 1]));
}

bool on_eow(std::string_view text, int k) {
  if (k <= 1) return false;
  if (k > static_cast<int>(text.size())) return true;
  const std::size_t i = static_cast<std::size_t>(k - 1);
  return !alnum(text[i]) && alnum(text[i - 1]);
}

namespace {
constexpr std::string_view escaped_chars = "\\;%{}";
}  // namespace

std::string script_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (escaped_chars.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string script_unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() &&
        escaped_chars.find(text[i + 1]) != std::string_view::npos) {
      ++i;
    }
    out += text[i];
  }
  return out;
}

}  // namespace string_utilities
