/*
 * Walks the words of a command once from left to right and overwrites a category label that
 * follows a comparison with its code, so that the expression parser sees a number. An operator
 * only counts when the word before it resolves to a categorical locus in the shared locus_data
 * tables. The label is then looked up in that locus's notes, and a label without a code stays as
 * typed.
 */
#include "scripting/preparser.hpp"

#include <cstdint>
#include <string_view>

#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/read_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"

using numwords::isint;

namespace {

constexpr std::int32_t categorical = 11;
constexpr std::size_t notes_room = 20000;

// An index outside 1..size-1 gives an empty view, so the caller can look ahead past the last word
// without a check.
std::string_view word_at(const std::vector<std::string>& words, int k) {
  if (k < 1 || k >= static_cast<int>(words.size())) return {};
  return text::trim(words[static_cast<std::size_t>(k)]);
}

}  // namespace

namespace preparser {

void preparser(int start, int narg, std::vector<std::string>& words) {
  if (narg >= static_cast<int>(words.size())) narg = static_cast<int>(words.size()) - 1;
  int a = start + 1;
  if (a < 2) a = 2;  // the operator needs a word before it
  while (a < narg) {
    const std::string_view op = word_at(words, a);
    // The operator as words of its own ("=", "= =", "^ =") or, on a line
    // split at blanks only, whole ("==", "^=").
    if (op != "^" && op != "=" && op != "==" && op != "^=") {
      ++a;
      continue;
    }
    std::int32_t k = basics::missing;
    locus_list::gettrait(words[static_cast<std::size_t>(a - 1)], categorical, 0, locus_data::nloci,
                         locus_data::loc, locus_data::lochash, locus_data::loctyp, k, -1);
    if (k < 1 || locus_data::loctyp[static_cast<std::size_t>(k)] != categorical) {
      ++a;
      continue;
    }
    int li = a + 1;
    // With "=" at word 4 and "=" at word 5 the label is word 6; with "==" whole at word 4 it is
    // word 5.
    if (op.size() == 1 && word_at(words, li) == "=") {
      li = a + 2;
      if (li > narg) break;
    }
    const std::string label(word_at(words, li));
    const std::string notes =
        get_notes(text::trim(locus_data::loc[static_cast<std::size_t>(k)]),
                  locus_data::locnotes[static_cast<std::size_t>(k)], notes_room);
    std::string code(40, ' ');
    // A code longer than a word would be another number once cut: no code.
    if (scanner::getpairval(label, notes, "=:;", code, false) != status::ok) code.assign(40, ' ');
    const std::string_view c = text::trim(code);
    if (!c.empty()) {
      // An integer label skips the locus check and is replaced whenever the notes give it a code.
      if (!isint(label) && locus_list::isinuse(1, label, locus_data::loc, locus_data::lochash)) {
        std::string shown;
        for (int j = a - 1; j <= li; ++j) shown += word_at(words, j);
        outstream::line("ERROR: Ambiguous syntax in \"" + shown + "\"");
        outstream::line("       \"" + label + "\" is either locus or category of \"" +
                        std::string(word_at(words, a - 1)) + "\".");
        outstream::line("       Interpreted as locus.");
      } else {
        std::string& w = words[static_cast<std::size_t>(li)];
        text::assign(w, c);
      }
    }
    // Resumes behind the label: after a label at word 6 the next operator can be word 7, with the
    // label as its left side.
    a = li + 1;
  }
}

}  // namespace preparser
