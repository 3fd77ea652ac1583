/*
 * Turns allele words into integer codes, either alone or with the help of a locus note that names
 * two alleles. note_alleles splits the note, note_position matches a word against the pair by
 * exact text, and the coders built on them answer with a position, an indel code or the plain aval
 * code. No state is kept between calls. The pair coders start from missing outputs, so a refusal
 * leaves no half-coded genotype.
 */
#include "dataset/allele_tokens.hpp"

#include <cstdlib>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

using numwords::is_strict_int;

namespace {

using basics::missing;

std::int32_t missing_code(std::int32_t mode) { return mode < 2 ? missing : 0; }

// Prints the message and hands back the missing code, so a caller can report and return in one
// statement.
std::int32_t refuse(std::string_view t, std::int32_t mode) {
  outstream::line("ERROR: Unable to interpret allele \"" + std::string(t) + "\".");
  outstream::line("      len=" + formatter::iw(static_cast<std::int64_t>(t.size()), 0));
  return missing_code(mode);
}

}  // namespace

namespace allele_tokens {

std::int32_t aval_general(std::string_view token, std::int32_t mode) {
  const std::string_view t = text::trim(token);
  if (t.empty()) return missing_code(mode);
  // Blanks are gone by now, so "A " in mode 1 arrives here and gives 10065, just as "A" does
  // through the table.
  if (t.size() == 1) return single_code(t[0], mode);
  if (!is_strict_int(t)) return refuse(t, mode);
  // At most 10 significant digits fit the 64-bit sum below without overflow
  // worries; anything longer is far beyond every store anyway.
  std::size_t b = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  while (b + 1 < t.size() && t[b] == '0') ++b;
  // Leading zeros do not count: "0000000000012" leaves two digits and is read as 12.
  if (t.size() - b > 10) return refuse(t, mode);
  std::int64_t v = std::strtoll(std::string(t).c_str(), nullptr, 10);
  // Comes before the range test, so a number that spells the missing code is missing without an
  // error message.
  if (v == missing) return missing_code(mode);
  const std::int64_t limit = mode < 2 ? most_numbered : 64;
  if (v > limit || v < -limit) return refuse(t, mode);
  return static_cast<std::int32_t>(v);
}

// The returned views point into note, whose text must outlive them.
Note_alleles note_alleles(std::string_view note) {
  const std::string_view t = text::trim(note);
  const std::size_t blank = t.find_last_of(' ');
  const std::string_view last = blank == std::string_view::npos ? t : t.substr(blank + 1);
  const std::size_t sl = last.find('/');
  // Both sides of the slash must be non-empty. "AT/A" passes, while the brackets of "[A/G]" send
  // it to the search below.
  if (sl != std::string_view::npos && sl > 0 && sl + 1 < last.size() &&
      last.find_first_of("/[]", sl + 1) == std::string_view::npos &&
      last.find_first_of("[]") == std::string_view::npos)
    return {last.substr(0, sl), last.substr(sl + 1)};
  const std::size_t lb = t.find('[');
  if (lb == std::string_view::npos) return {};
  const std::size_t s2 = t.find('/', lb), rb = t.find(']', lb);
  if (s2 == std::string_view::npos || rb == std::string_view::npos || s2 > rb) return {};
  const std::string_view r = text::trim(t.substr(lb + 1, s2 - lb - 1));
  const std::string_view a = text::trim(t.substr(s2 + 1, rb - s2 - 1));
  if (r.empty() || a.empty()) return {};
  return {r, a};
}

namespace {

// Whether a is a longer word than one allele character or number.
bool longer(std::string_view w) { return w.size() > 1 && !is_strict_int(w); }

// 1 or 2 for the note's first or second allele, 0 for neither.
int note_position(std::string_view w, const Note_alleles& n) {
  if (w.empty()) return 0;
  if (w == n.first) return 1;
  if (w == n.second) return 2;
  return 0;
}

// The codes the PLINK reader gives the two alleles of an indel.
constexpr std::int32_t indel_first = 10065, indel_second = 10066;

}  // namespace

std::int32_t marker_allele(std::string_view token, std::int32_t kind, std::string_view note) {
  const std::string_view t = text::trim(token);
  // A longer word is left to the last return, because aval would print an error for "AT" even
  // where the note names it.
  const std::int32_t code = t.size() == 1 ? aval(t, 1) : 0;
  const bool letter = t.size() == 1 && code > 10000;
  if (longer(t) || letter) {
    const Note_alleles n = note_alleles(note);
    const int at = note_position(t, n);
    if (at != 0 && kind == 2) return at;
    // Under the note "AT/A" the word "A" becomes 10066, not its letter code 10065, which stands
    // for "AT" here.
    if (at != 0 && (longer(n.first) || longer(n.second))) return at == 1 ? indel_first : indel_second;
  }
  return t.size() == 1 ? code : aval(t, 1);
}

bool allele_word_pair(std::string_view wa, std::string_view wb, std::string_view note, std::int32_t& a,
                      std::int32_t& b) {
  a = b = missing;
  if (!longer(wa) && !longer(wb)) {
    a = aval(wa, 1);
    b = aval(wb, 1);
    return true;
  }
  const Note_alleles n = note_alleles(note);
  if (!longer(n.first) && !longer(n.second)) return false;
  std::int32_t code[2] = {missing, missing};
  const std::string_view w[2] = {wa, wb};
  for (int j = 0; j < 2; ++j) {
    // A missing token keeps its slot missing and needs no match in the note. With "AT/A", the
    // words "AT" and "." give 10065 and missing.
    if (w[j].size() == 1 && single_code(w[j][0], 1) == missing) continue;
    const int at = note_position(w[j], n);
    if (at == 0) return false;
    code[j] = at == 1 ? indel_first : indel_second;
  }
  a = code[0];
  b = code[1];
  return true;
}

bool packed_allele_pair(std::string_view wa, std::string_view wb, std::string_view note, std::int32_t& a,
                        std::int32_t& b) {
  a = b = missing;
  const Note_alleles n = note_alleles(note);
  std::int32_t code[2] = {missing, missing};
  const std::string_view w[2] = {text::trim(wa), text::trim(wb)};
  for (int j = 0; j < 2; ++j) {
    if (w[j].empty()) continue;
    if (w[j].size() == 1) {
      const char c = w[j][0];
      if (single_code(c, 1) == missing) continue;
      // Digits 0 to 2 are taken before the note is looked at. A "3" goes on to the note and is
      // refused unless named there.
      if (c >= '0' && c <= '2') {
        code[j] = c - '0';
        continue;
      }
    }
    const int at = note_position(w[j], n);
    if (at == 0) return false;
    code[j] = at;
  }
  a = code[0];
  b = code[1];
  return true;
}

}  // namespace allele_tokens
