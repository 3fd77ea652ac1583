#include "foundations/scanner.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/status.hpp"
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

namespace {

// The untrimmed length of word n of the line as nextword delivers it (before
// any cut), found again with a buffer as long as the line.  Asked only when
// a word filled its buffer, so a word that fits costs nothing more.
std::size_t whole_length(std::string_view line, int n, std::string_view opchars, char sep,
                         int mode) {
  const int lastpos = lastcol(line);
  std::string w(static_cast<std::size_t>(std::max(lastpos, 1)), ' ');
  int pos = 1, wordno = 0, status = 0;
  while (wordno < n) {
    nextword(pos, line, lastpos, opchars, wordno, w, status, sep, mode);
    if (status == -1) return 0;
  }
  return text::len_trim(w);
}

// Whether the word just stored in a buffer of its size was cut.
bool was_cut(const std::string& stored, std::string_view line, int n, std::string_view opchars,
             char sep, int mode) {
  if (!stored.empty() && stored.back() == ' ') return false;  // room was left
  return whole_length(line, n, opchars, sep, mode) > stored.size();
}

}  // namespace

int getword(std::string_view line, int n, std::string& word, char sep, int mode) {
  blank(word);
  if (n < 1) return status::ok;
  int pos = 1, wordno = 0, st = 0;
  const int lastpos = lastcol(line);
  while (wordno < n) {
    nextword(pos, line, lastpos, opchars_default, wordno, word, st, sep, mode);
    if (st == -1) return status::ok;  // word is blank
  }
  return was_cut(word, line, n, opchars_default, sep, mode) ? status::too_small : status::ok;
}
int getword(std::string_view line, int n, std::string& word) { return getword(line, n, word, ' ', 1); }
int getword(std::string_view line, int n, std::string& word, char sep) {
  return getword(line, n, word, sep, 6);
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

int longest_word(std::string_view line, char sep, int mode) {
  const int lastpos = lastcol(line);
  std::string word(static_cast<std::size_t>(std::max(lastpos, 1)), ' ');
  int pos = 1, wordno = 0, status = 0, longest = 0;
  for (;;) {
    nextword(pos, line, lastpos, opchars_default, wordno, word, status, sep, mode);
    if (status == -1) break;
    longest = std::max(longest, static_cast<int>(text::len_trim(word)));
  }
  return longest;
}
void args(std::string_view line, int& n, std::vector<std::string>& words, char sep) {
  args(line, n, words, sep, 6);
}

namespace {

// Character classes of split_views: a blank (space, TAB, CR) and a slash
// may separate words, a double quote opens or ends one.
constexpr std::uint8_t blank_class = 1, quote_class = 2, slash_class = 4;
constexpr std::array<std::uint8_t, 256> make_split_classes() {
  std::array<std::uint8_t, 256> t{};
  t[static_cast<unsigned char>(' ')] = blank_class;
  t[static_cast<unsigned char>('\t')] = blank_class;
  t[static_cast<unsigned char>('\r')] = blank_class;
  t[static_cast<unsigned char>('"')] = quote_class;
  t[static_cast<unsigned char>('/')] = slash_class;
  return t;
}
constexpr std::array<std::uint8_t, 256> split_classes = make_split_classes();

}  // namespace

namespace {

// The separator bytes of the 64 bytes at b as bits (bit k for b[k]).
inline std::uint64_t separator_bits(const char* b, bool slashes) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r');
  const __m128i slash = _mm_set1_epi8(slashes ? '/' : ' ');
  std::uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, space), _mm_cmpeq_epi8(x, tab)),
                                   _mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, slash)));
    bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(m))) << (16 * k);
  }
  return bits;
#else
  const std::uint8_t sep = blank_class | (slashes ? slash_class : 0);
  std::uint64_t bits = 0;
  for (int k = 0; k < 64; ++k)
    bits |= static_cast<std::uint64_t>((split_classes[static_cast<unsigned char>(b[k])] & sep) != 0) << k;
  return bits;
#endif
}

// Where a split stops: the caller's sink takes a word (begin and end
// offsets) and says whether it wants more.
struct View_sink {
  std::vector<std::string_view>* out = nullptr;  // words appended here, or
  std::string_view* room = nullptr;              // stored here (max of them);
  const char* line = nullptr;                    // neither: counted only
  std::size_t count = 0;  // words taken
  std::size_t max = 0;    // words wanted
  bool take(std::size_t b, std::size_t e) {
    if (out != nullptr) out->emplace_back(line + b, e - b);
    if (room != nullptr) room[count] = std::string_view(line + b, e - b);
    return ++count < max;
  }
};

// The words of line[pos, end) when the line has no double quote there and
// every separator (blanks, and slashes when slashes) is skipped: the runs
// of other bytes, found 64 bytes at a time.  line[pos] is no part of a word
// that began before it.  Stops after the word that fills the sink, with
// pos at its end; else pos := end.
void split_plain(const char* line, std::size_t& pos, std::size_t end, bool slashes, View_sink& sink) {
  bool in_word = false;
  std::size_t word = 0;  // where the open word began
  std::uint64_t carry = 0;  // 1 when the byte before the block is a word byte
  char tail[64];
  // The words go straight into the sink's room, or are gathered here and
  // appended a block at a time: one store a word, no bookkeeping of the
  // vector between them.  A block ends at most 33 words (32 begin in it).
  // (No lambda sees the counts: a word stored could then be taken to
  // change them, and they would live in memory.)
  std::string_view got[40];
  const bool counting = sink.out == nullptr && sink.room == nullptr;
  const bool gathering = sink.room == nullptr;
  std::string_view* const put = gathering ? got : sink.room;
  std::size_t count = sink.count, n = gathering ? 0 : count;
  const std::size_t max = sink.max;
  bool full = false;
  std::size_t b = pos;
  for (; b < end && !full; b += 64) {
    const char* block = line + b;
    if (end - b < 64) {
      // The last piece, blank-padded: a word ends at the line's end.
      std::memset(tail, ' ', sizeof tail);
      std::memcpy(tail, block, end - b);
      block = tail;
    }
    const std::uint64_t inword = ~separator_bits(block, slashes);
    std::uint64_t starts = inword & ~((inword << 1) | carry);
    std::uint64_t ends = ~inword & ((inword << 1) | carry);
    carry = inword >> 63;
    if (counting) {
      // Counting only: a word is its first byte.
      count += static_cast<std::size_t>(std::popcount(starts));
      continue;
    }
    if (in_word) {
      if (ends == 0) continue;
      const std::size_t e = b + static_cast<std::size_t>(std::countr_zero(ends));
      ends &= ends - 1;
      in_word = false;
      put[n++] = std::string_view(line + word, e - word);
      if (++count == max) {
        full = true;
        pos = e;
      }
    }
    while (starts != 0 && !full) {
      const std::size_t s = b + static_cast<std::size_t>(std::countr_zero(starts));
      starts &= starts - 1;
      if (ends == 0) {
        in_word = true;
        word = s;
        break;
      }
      const std::size_t e = b + static_cast<std::size_t>(std::countr_zero(ends));
      ends &= ends - 1;
      put[n++] = std::string_view(line + s, e - s);
      if (++count == max) {
        full = true;
        pos = e;
      }
    }
    if (gathering && n > 0) {
      sink.out->insert(sink.out->end(), got, got + n);
      n = 0;
    }
  }
  if (!full) {
    pos = end;
    if (in_word) {
      put[n++] = std::string_view(line + word, end - word);
      ++count;
      if (gathering) sink.out->insert(sink.out->end(), got, got + n);
    }
  }
  sink.count = count;
}

// The words of the split from where it stands until the sink is full or
// the line ends: the same steps as scan, for the modes without operators
// or separators, with the character tests a table look-up each.
void split_on(Word_batches& w, View_sink& sink) {
  const std::string_view line = w.line;
  const std::size_t lastpos = line.size();
  const int mode = w.mode;
  const std::size_t slash_threshold = mode == 4 ? 1 : (mode == 5 ? 0 : 4);
  const bool slashes = mode >= 3 && mode <= 5;
  const std::uint8_t ends = blank_class | quote_class | (slashes ? slash_class : 0);
  const std::uint8_t skip_late = blank_class | (slashes ? slash_class : 0);
  const auto cls = [](char c) { return split_classes[static_cast<unsigned char>(c)]; };
  const char* const base = line.data();
  const char* p = base + w.next;
  const char* const end = base + lastpos;
  const auto stop = [&](const char* at) {
    w.next = static_cast<std::size_t>(at - base);
    w.words += sink.count;
  };
  if (sink.max == 0) return stop(p);
  while (p < end) {
    const bool late = w.words + sink.count > slash_threshold;
    if (late && (!w.looked || w.quote < static_cast<std::size_t>(p - base))) {
      w.looked = true;
      const void* q = std::memchr(p, '"', static_cast<std::size_t>(end - p));
      w.quote = q == nullptr ? lastpos : static_cast<std::size_t>(static_cast<const char*>(q) - base);
    }
    if (late && w.quote == lastpos) {
      // From here on every separator is skipped and nothing is quoted.
      std::size_t pos = static_cast<std::size_t>(p - base);
      split_plain(base, pos, lastpos, slashes, sink);
      return stop(base + pos);
    }
    const std::uint8_t skip = late ? skip_late : blank_class;
    while (cls(*p) & skip)
      if (++p == end) return stop(p);
    if (*p == '"') {
      const char* q = p + 1;
      while (q < end && *q == ' ') ++q;
      const char* e = q;
      while (e < end && *e != '"') ++e;
      const bool more = sink.take(static_cast<std::size_t>(q - base), static_cast<std::size_t>(e - base));
      if (e >= end) return stop(end);
      p = e + 1;
      if (!more) return stop(p);
      continue;
    }
    const char* const start = p;
    while (p < end && !(cls(*p) & ends)) ++p;
    if (!sink.take(static_cast<std::size_t>(start - base), static_cast<std::size_t>(p - base))) return stop(p);
  }
  stop(end);
}

}  // namespace

void start_batches(std::string_view line, int lastpos, int mode, Word_batches& w) {
  if (lastpos > static_cast<int>(line.size())) lastpos = static_cast<int>(line.size());
  w.line = line.substr(0, static_cast<std::size_t>(std::max(lastpos, 0)));
  w.mode = mode;
  w.next = 0;
  w.words = 0;
  w.looked = false;
  w.quote = 0;
  // The batch keeps its size from line to line: next_batch hands out only
  // the words it wrote, and a wide batch is not cleared for every line.
}

std::span<const std::string_view> next_batch(Word_batches& w, std::size_t max) {
  if (w.batch.size() < max) w.batch.resize(max);
  View_sink sink{nullptr, w.batch.data(), w.line.data(), 0, max};
  split_on(w, sink);
  return std::span<const std::string_view>(w.batch.data(), sink.count);
}

void split_views(std::string_view line, int lastpos, int mode, std::vector<std::string_view>& out) {
  out.clear();
  Word_batches w;
  start_batches(line, lastpos, mode, w);
  View_sink sink{&out, nullptr, w.line.data(), 0, SIZE_MAX};
  split_on(w, sink);
}

int count_views(std::string_view line, int lastpos, int mode) {
  Word_batches w;
  start_batches(line, lastpos, mode, w);
  View_sink sink{nullptr, nullptr, w.line.data(), 0, SIZE_MAX};
  split_on(w, sink);
  return static_cast<int>(w.words);
}

int count_rest(const Word_batches& w) {
  Word_batches c;
  c.line = w.line;
  c.mode = w.mode;
  c.next = w.next;
  c.words = w.words;
  c.looked = w.looked;
  c.quote = w.quote;
  View_sink sink{nullptr, nullptr, c.line.data(), 0, SIZE_MAX};
  split_on(c, sink);
  return static_cast<int>(c.words - w.words);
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

int getpairval(std::string_view key, std::string_view line, std::string_view opchars,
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
    if (status == -1) return status::ok;
    if (wordno < 3) continue;
    const std::string& eq = ring[(cur + 2) % 3];
    if (text::rtrim(eq) != "=") continue;
    const std::string& before = ring[(cur + 1) % 3];
    const std::string& after = ring[cur];
    if (forward ? text::rtrim(before) == k : text::rtrim(after) == k) {
      const std::string& found = forward ? after : before;
      text::assign(value, found);
      const bool full = text::len_trim(found) >= value.size();
      const int n = forward ? wordno : wordno - 2;
      return full && whole_length(line, n, opchars, ' ', 2) > value.size() ? status::too_small
                                                                          : status::ok;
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
