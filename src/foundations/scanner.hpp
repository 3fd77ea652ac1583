// The one tokenizer of the program.  Command lines, data files, expressions
// and locus notes are all split into words by `nextword`; the routines around
// it answer the usual questions about a line (the n-th word, all words, how
// many, where a word sits, key=value pairs, labels of codes).
//
// Words go into the caller's fixed-length texts: a std::string whose size()
// is the text's length, blank-padded.  A longer word is cut to that length.
// Columns and word numbers count from 1.
//
// Modes of `nextword` (blanks, TABs and CR separate in modes 1 to 5, a double
// quote groups a word in every mode; a comma never separates):
//   1  plain words;
//   2  the caller's operator characters are one-character words (a sign in a
//      number's exponent, as in 1.5e-3, stays in the number);
//   3  "/" also ends a word; a leading "/" is skipped after word 4
//      (the allele pairs "12/14" of pedigree lines);
//   4  as 3, skipped after word 1;
//   5  as 3, always skipped;
//   6  fields end only at the separator character; empty fields are words.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scanner {

// The operator characters that the wrappers of this module pass in mode 2.
inline constexpr std::string_view opchars_default = "()*+-/<=>^:";

// Writes the next word at or after column pos (up to column lastpos) into
// word, adds 1 to wordno per word delivered (empty words included) and sets
// status 0; with no word left, status -1 and word blank.  sepchar is used in
// mode 6 only.
void nextword(int& pos, std::string_view line, int lastpos, std::string_view opchars,
              int& wordno, std::string& word, int& status, char sepchar, int mode);

// The n-th word of the line, blank when there are fewer.  Without sep: mode 1;
// with sep only: mode 6 with that separator; with both: the given mode.
// Returns status::ok, or status::too_small when the word is longer than
// word (an empty word buffer included): word then holds what fits, and a
// caller that would take the cut word for another must refuse it.
[[nodiscard]] int getword(std::string_view line, int n, std::string& word);
[[nodiscard]] int getword(std::string_view line, int n, std::string& word, char sep);
[[nodiscard]] int getword(std::string_view line, int n, std::string& word, char sep, int mode);
int getword(std::string_view line, int n, std::string& word, int) = delete;  // pass sep, then mode

// Splits the line into words(1..), an array with slot 0 unused whose elements
// keep their own lengths.  On entry n is the previous count: words 1 to n are
// blanked first so that no word of the last line lingers.  At most
// words.size()-1 words are stored; n := the number stored.
void args(std::string_view line, int& n, std::vector<std::string>& words);
void args(std::string_view line, int& n, std::vector<std::string>& words, char sep);
void args(std::string_view line, int& n, std::vector<std::string>& words, char sep, int mode);
void args(std::string_view line, int& n, std::vector<std::string>& words, int) = delete;

// Every word of columns 1..lastpos of the line in mode 1, 3, 4 or 5, in one
// pass and without copying: the words that repeated nextword calls from
// column 1 deliver, as views into the line, not cut to any length (a quoted
// word without its quotes and leading blanks).  out.size() is then the
// countargs of the line.  For readers of wide data lines; out keeps its
// capacity from line to line.
//   "12/14 x"  (mode 3)  ->  "12" "14" "x"
void split_views(std::string_view line, int lastpos, int mode, std::vector<std::string_view>& out);

// The same words a batch at a time, for lines so wide that all their views
// would not stay in the cache: start_batches, then next_batch until it
// gives no word.  The batches live in batch, kept from line to line.
//   "12/14 x" (mode 3), batches of 2  ->  "12" "14", then "x", then none
struct Word_batches {
  std::string_view line;     // columns 1..lastpos
  int mode = 1;
  std::size_t next = 0;      // offset where the split goes on
  std::size_t words = 0;     // words given so far
  bool looked = false;       // quote is known
  std::size_t quote = 0;     // offset of the next double quote, line.size() none
  std::vector<std::string_view> batch;
};
void start_batches(std::string_view line, int lastpos, int mode, Word_batches& w);
// Up to max (at least 1) next words, held in w.batch until the next call.
std::span<const std::string_view> next_batch(Word_batches& w, std::size_t max);
// The number of words split_views gives, counted without being kept.
int count_views(std::string_view line, int lastpos, int mode);
// The number of words next_batch would still give, counted without moving
// the split: a reader that took the leading words of a line learns how
// many it has in all without splitting the line twice.
//   "a b 12/14" (mode 3), after a batch of 2  ->  2
int count_rest(const Word_batches& w);

// The length of the longest word that args would store from the line
// (before any cut to its elements' length); 0 for a blank line.  Lets a
// caller refuse a line whose words would not fit rather than use them cut.
int longest_word(std::string_view line, char sep, int mode);

// The number of words from the first non-blank column to the trimmed length.
int countargs(std::string_view line);
int countargs(std::string_view line, char sep);
int countargs(std::string_view line, char sep, int mode);
int countargs(std::string_view line, int) = delete;

// Mode 1: the column just after the n-th word (trimmed length + 1 for the last
// word), or with back the column just before its first character; where the
// scan stopped when there are fewer words; 0 for a blank line.
int wordpos(std::string_view line, int n, bool back = false);

// The number of the first word of the line equal to word (both as texts of
// word's length), or with exact false the first word beginning with the
// trimmed word; 0 when none.  sep and mode as for getword.
int wordfind(std::string_view word, std::string_view line);
int wordfind(std::string_view word, std::string_view line, char sep);
int wordfind(std::string_view word, std::string_view line, char sep, int mode, bool exact = true);

// Mode 2 scan with the given operator characters ("=:;" by every caller):
// forward, the word after the first "=" whose preceding word is key; with
// forward false, the word before the first "=" whose following word is key.
// value is blank when no pair matches.  Returns status::ok, or
// status::too_small when the value found is longer than value (cut to it).
[[nodiscard]] int getpairval(std::string_view key, std::string_view line, std::string_view opchars,
                std::string& value, bool forward = true);

// The display text of a numeric code through a locus's notes, which may hold
// code=label pairs separated by blanks, ";" or ":".  Without a matching pair
// the value itself, left-adjusted (2.6 shows as "3.").  With with_value the
// label shows as code=label.
void getlabel(double value, std::string_view notes, std::string& label, bool with_value = false);

// The column of the first character that is neither blank nor TAB; length + 1
// when there is none.
int sow(std::string_view text);

// The number of occurrences of c in the whole text.
int countsep(char c, std::string_view text);

}  // namespace scanner
