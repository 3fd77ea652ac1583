/*
 * Turns command words into a numbered selection of loci, answers single-locus lookups, and prints
 * listings of loci and chromosomes. The selection routines share one representation: numbers[k] is
 * the rank at which locus k was chosen, 0 when it was not, count is the highest rank, and list is
 * the inverse, from rank to locus. start_selection clears that state, add hands out ranks, and
 * build_list inverts them at the end. Names are resolved through the hash, which loadnam and
 * readnames rebuild when it is out of date; gettrait, getbin and isinuse take it as const and need
 * it current beforehand.
 */
#include "dataset/locus_list.hpp"

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "dataset/automatic_data.hpp"
#include "dataset/chromosomes.hpp"
#include "dataset/genetic_maps.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "dataset/recast_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/sorts.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/filehint.hpp"
#include "numerics/bonf.hpp"

using numwords::is_strict_int;
using numwords::isreal;

namespace locus_list {

// With the value 2 listloci prints data columns worked out from outpos; with any other value it
// prints the number by which the user refers to the locus.
std::int32_t locus_output_position = 1;

namespace {

// The "none" answer of gettrait, findml and findmk. The selection helpers find_name and
// single_locus answer 0 instead, so the two must not be mixed.
constexpr std::int32_t no_locus = basics::missing;
constexpr std::int32_t nauto = automatic_data::nauto;
constexpr std::size_t name_length = 20;

using basics::ix;

std::string_view word_at(const std::vector<std::string>& words, int i) {
  // Words count from 1 as loci do. An index outside the vector reads as an empty word, so callers
  // need no range test of their own.
  if (i < 1 || ix(i) >= words.size()) return {};
  return text::trim(words[ix(i)]);
}

// Gives the output arrays room for slots 0..nloci and clears the numbers.
void start_selection(std::int32_t nloci, std::vector<std::int32_t>& numbers, std::int32_t& count,
                     std::vector<std::int32_t>* list) {
  // One extra slot because slot 0 is unused. The arrays grow but do not shrink, and numbers is
  // cleared just over 0..nloci. list keeps its old contents, so its entries above count mean
  // nothing.
  const std::size_t need = ix(std::max(nloci, 0)) + 1;
  if (numbers.size() < need) numbers.resize(need, 0);
  std::fill(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(need), 0);
  if (list != nullptr && list->size() < need) list->resize(need, 0);
  count = 0;
}

// list[numbers[k]] = k for every selected locus.
void build_list(std::int32_t nloci, const std::vector<std::int32_t>& numbers,
                std::vector<std::int32_t>& list) {
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t n = numbers[ix(k)];
    if (n > 0) list[ix(n)] = k;
  }
}

// A locus chosen twice keeps its first rank. Selecting slots 20, 20 and 22 gives them ranks 1 and
// 2 and leaves count at 2, so ranks stay dense from 1 to count.
inline void add(std::int32_t k, std::vector<std::int32_t>& numbers, std::int32_t& count) {
  if (numbers[ix(k)] == 0) numbers[ix(k)] = ++count;
}

// Mode 1 lets active loci through and mode 2 inactive ones; any other mode lets everything
// through.
bool admits(std::int32_t mode, std::int32_t code) {
  if (mode == 1) return locus_types::isactive(code);
  if (mode == 2) return !locus_types::isactive(code);
  return true;
}

// The locus index of a name (its first 20 characters), 0 when absent.
std::int32_t find_name(std::string_view word, std::int32_t nloci,
                       const std::vector<std::string>& loc,
                       const idhash_class::Hash_table& lochash) {
  const std::string_view name = text::rtrim(word.substr(0, std::min(word.size(), name_length)));
  const std::int32_t k = idhash_class::find_hashtab(name, loc, lochash);
  // The hash may point to a slot beyond the nloci the caller asked about; such a hit counts as
  // absent.
  return (k >= 1 && k <= nloci) ? k : 0;
}

// The user's number of a locus (index - 16) when the word is a whole
// number: true and n set; false for any other word.
bool user_number(std::string_view word, std::int64_t& n) {
  if (!is_strict_int(word)) return false;
  const std::string s(text::trim(word));
  errno = 0;
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  // A number too large for 64 bits, in either direction, becomes the largest value, which both
  // callers then reject as out of range instead of wrapping round to a real locus.
  n = (errno == ERANGE) ? std::numeric_limits<std::int64_t>::max() : v;
  return true;
}

// A single locus by number or name: its index, 0 when not found.
std::int32_t single_locus(std::string_view word, std::int32_t nloci,
                          const std::vector<std::string>& loc,
                          const idhash_class::Hash_table& lochash) {
  std::int64_t n = 0;
  if (user_number(word, n)) {
    // Tested before nauto is added, since the sum could overflow for the saturated value of
    // user_number. The word "1" gives slot 17, while "0" passes the range test below and gives
    // slot 16, an automatic variable.
    if (n > std::numeric_limits<std::int32_t>::max() - nauto) return 0;
    const std::int64_t k = n + nauto;
    return (k >= 1 && k <= nloci) ? static_cast<std::int32_t>(k) : 0;
  }
  return find_name(word, nloci, loc, lochash);
}

void report(std::string_view what, std::string_view word) {
  outstream::line("ERROR: " + std::string(what) + text::quoted(word) + ".");
  outstream::line();
}

// A class selector "$<letter>[order]".
void class_selector(std::string_view w, std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
                    const std::vector<std::string>& group, const std::vector<double>& map,
                    const std::vector<double>& locstat, std::vector<std::int32_t>& numbers,
                    std::int32_t& count, std::int32_t mode) {
  // The caller must pass at least two characters, as loadnam does by testing the size before it
  // comes here.
  std::int32_t cls = locus_types::loccode(w[1]);
  // In mode 2 the same letter selects the dropped loci of the class, because the code compared
  // against then carries the dropped flag.
  if (mode == 2) cls += locus_types::dropped_flag;
  // A short selector reads blanks here and falls through to plain table order. The letter r is
  // accepted in the third or fourth place and is tested first, so it takes precedence over m or t;
  // these two count in the third place alone.
  const char o3 = w.size() > 2 ? w[2] : ' ';
  const char o4 = w.size() > 3 ? w[3] : ' ';
  auto member = [&](std::int32_t k) { return locus_types::same_loctyp(loctyp[ix(k)], cls); };
  if (o3 == 'r' || o4 == 'r') {
    for (std::int32_t k = nloci; k >= 1; --k)
      if (member(k)) add(k, numbers, count);
  } else if (o3 == 'm' || o3 == 't') {
    // Keys of the class members not yet selected, sorted; the ordering sort
    // leaves out keys of missing (no statistic).
    std::vector<double> keys(1, 0.0);
    // Runs parallel to keys: which[j] is the locus that keys[j] came from. Both start with a dummy
    // element so that they are addressed from 1, like the loci.
    std::vector<std::int32_t> which(1, 0);
    for (std::int32_t k = 1; k <= nloci; ++k) {
      // Loci that already have a rank are left out, so the sort orders newcomers only and earlier
      // ranks stay as they are.
      if (!member(k) || numbers[ix(k)] != 0) continue;
      double key;
      if (o3 == 'm') {
        // Chromosome first, position second: chromosome number 2 at map position 3.5 gives
        // 2003500000. The chromosome dominates as long as positions stay below 1000 map units,
        // since 1000 * 1e6 is already one chromosome step.
        key = static_cast<double>(chromosomes::chrnum(group[ix(k)])) * 1e9 + map[ix(k)] * 1e6;
      } else {
        key = locstat[ix(k)];
      }
      keys.push_back(key);
      which.push_back(k);
    }
    std::int32_t n = static_cast<std::int32_t>(keys.size()) - 1;
    std::vector<std::int32_t> order(ix(n) + 1, 0);
    // order starts as the identity and is read back after the sort as positions in keys, which is
    // why the last step goes through which to reach the locus.
    for (std::int32_t j = 1; j <= n; ++j) order[ix(j)] = j;
    sorts::srank(n, keys, order);
    for (std::int32_t j = 1; j <= n; ++j) add(which[ix(order[ix(j)])], numbers, count);
  } else {
    for (std::int32_t k = 1; k <= nloci; ++k)
      if (member(k)) add(k, numbers, count);
  }
}

}  // namespace

// Appends to a running selection: neither numbers nor count is cleared, and numbers must already
// reach slot nloci. Class mode 1 leaves out the computed variables although they may be active; a
// mode other than 1 or 2 takes every slot.
void actlist(std::int32_t classmode, std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
             std::int32_t& count, std::vector<std::int32_t>& numbers) {
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t code = loctyp[ix(k)];
    bool take;
    if (classmode == 1) take = locus_types::isactive(code) && code != locus_types::computed;
    else if (classmode == 2) take = !locus_types::isactive(code);
    else take = true;
    if (take) add(k, numbers, count);
  }
}

// Works through the words from left to right, and each adds to the same selection. An empty range
// of words selects by mode alone. A word that cannot be resolved is reported and passed over, so
// the caller gets the rest of the selection and no failure code.
void loadnam(int first, int last, const std::vector<std::string>& words, std::int32_t nloci,
             const std::vector<std::string>& loc, idhash_class::Hash_table& lochash,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::string>& group,
             const std::vector<double>& map, const std::vector<double>& locstat,
             std::vector<std::int32_t>& numbers, std::int32_t& count,
             std::vector<std::int32_t>& list, std::int32_t filter, std::int32_t mode) {
  start_selection(nloci, numbers, count, &list);
  if (last < first) {
    actlist(mode, nloci, loctyp, count, numbers);
  } else {
    // Rebuilt at this point because single names and the ends of spans are looked up in it; an
    // empty word range does not need it.
    if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);
    // The locus named by the word before the current one: > 0 a locus, 0
    // none (start, class selector, pattern), -1 a word that was not found.
    std::int32_t prev = 0;
    // The numbers the previous word (a single locus or a span) gave out
    // start at block; a span joins that block, and the block is numbered in
    // table order, so that "rs9 to rs1" lists the same as "rs1 to rs9".
    std::int32_t block = 1;
    for (int i = first; i <= last; ++i) {
      const std::string_view w = word_at(words, i);
      // Remembered so that block can be set to the first rank this word gives out, which a
      // following span needs.
      const std::int32_t before = count;
      // Only the first two characters are compared, so whatever follows $A or $D is ignored. Both
      // tests must come before the general "$" branch, which would otherwise take these words as
      // class letters.
      if (w.substr(0, 2) == "$A") {
        actlist(1, nloci, loctyp, count, numbers);
        prev = 0;
      } else if (w.substr(0, 2) == "$D") {
        actlist(2, nloci, loctyp, count, numbers);
        prev = 0;
      } else if (w.size() >= 2 && w[0] == '$') {
        class_selector(w, nloci, loctyp, group, map, locstat, numbers, count, mode);
        prev = 0;
      } else if (string_utilities::chfind(w, '*') > 0) {
        // Patterns are matched against all slots, automatic variables included, and mode is not
        // applied here as it is to spans and single names.
        for (std::int32_t k = 1; k <= nloci; ++k)
          if (string_utilities::strfind(w, loc[ix(k)], 1)) add(k, numbers, count);
        prev = 0;
      } else if (w == "to" || w == "--") {
        if (prev < 0) {
          // After a name that was not found the span means nothing; the
          // next word stands alone.
          prev = 0;
          continue;
        }
        // After a locus the span extends that locus's block; otherwise it opens a new block and
        // starts from slot 1. A span with no word after it runs to nloci.
        const std::int32_t start = prev > 0 ? block : count + 1;
        const std::int32_t lo = prev > 0 ? prev : 1;
        std::int32_t hi = nloci;
        if (i < last) {
          ++i;
          const std::string_view w2 = word_at(words, i);
          hi = single_locus(w2, nloci, loc, lochash);
          if (hi == 0) {
            report("Unable to find locus ", w2);
            // Marking the end as not found makes a directly following "to" meaningless as well, so
            // one bad name does not select a span from slot 1.
            prev = -1;
            continue;
          }
          if (hi <= nauto) {
            report("Span cannot involve ", w2);
            prev = -1;
            continue;
          }
        }
        const std::int32_t a = std::min(lo, hi), b = std::max(lo, hi);
        for (std::int32_t k = a; k <= b; ++k)
          if (admits(mode, loctyp[ix(k)])) add(k, numbers, count);
        // Renumbers the block in table order. Take slots 25 and 23 named as "25th to 23rd": slot
        // 25 has rank 1, then 23 and 24 get 2 and 3; the pass turns this into 1, 2, 3 for slots
        // 23, 24, 25. Ranks below start belong to earlier words and are not touched.
        if (start <= count) {
          std::int32_t next = start;
          for (std::int32_t k = 1; k <= nloci; ++k)
            if (numbers[ix(k)] >= start) numbers[ix(k)] = next++;
        }
        // The higher end and the same block carry over, so in a chain of two spans the second
        // continues from there and the whole chain is numbered as one block.
        prev = b;
        block = start;
        continue;
      } else {
        const std::int32_t k = single_locus(w, nloci, loc, lochash);
        if (k == 0) {
          report("Unable to find locus ", w);
          prev = -1;
          continue;
        }
        // An automatic variable named on its own is taken whatever the mode. A locus the mode
        // refuses gets no rank but still becomes prev, so it can serve as the start of a span.
        if (k <= nauto || admits(mode, loctyp[ix(k)])) add(k, numbers, count);
        prev = k;
      }
      block = before + 1;
    }
  }
  // The comparison below is on the exact code, so a dropped locus does not match the code of its
  // active form.
  if (filter != 0 && count > 0) {
    // Keep the loci of exactly that type, in selection order, renumbered.
    build_list(nloci, numbers, list);
    // The old count bounds the walk while count is built up again. If the second of three selected
    // loci has another type, ranks 1, 2, 3 become 1, 0, 2, and the build_list that follows
    // rewrites the first two entries of list.
    const std::int32_t old = count;
    count = 0;
    for (std::int32_t j = 1; j <= old; ++j) {
      const std::int32_t k = list[ix(j)];
      numbers[ix(k)] = loctyp[ix(k)] == filter ? ++count : 0;
    }
  }
  build_list(nloci, numbers, list);
}

void search_chrom(int first, int last, const std::vector<std::string>& words, std::int32_t nloci,
                  const std::vector<std::string>& group, std::vector<std::int32_t>& numbers,
                  std::int32_t& count, std::vector<std::int32_t>& list) {
  start_selection(nloci, numbers, count, &list);
  // The outer loop runs over loci, so the result is in table order whatever the order of the
  // words.
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::string_view code = text::rtrim(group[ix(k)]);
    for (int i = first; i <= last; ++i) {
      const std::string_view w =
          (i >= 1 && ix(i) < words.size()) ? text::rtrim(words[ix(i)]) : std::string_view();
      // Trailing blanks alone are dropped, so the codes must agree in any leading blank. An empty
      // word equals a blank group, which selects loci without a chromosome code, the automatic
      // variables among them.
      if (w == code) {
        add(k, numbers, count);
        break;
      }
    }
  }
  build_list(nloci, numbers, list);
}

void search_annot(int first, int last, const std::vector<std::string>& words, std::int32_t nloci,
                  const std::vector<std::string>& locnotes, std::vector<std::int32_t>& numbers,
                  std::int32_t& count, std::vector<std::int32_t>& list) {
  constexpr std::size_t pattern_length = 256;
  start_selection(nloci, numbers, count, &list);
  // Here the words form the outer loop: all matches of the first word are numbered before those of
  // the second, and a locus matched by both keeps its earlier rank.
  for (int i = first; i <= last; ++i) {
    std::string pattern = "*" + std::string(word_at(words, i)) + "*";
    if (pattern.size() > pattern_length) pattern.resize(pattern_length);
    for (std::int32_t k = nauto + 1; k <= nloci; ++k)
      if (numbers[ix(k)] == 0 && string_utilities::strfind(pattern, locnotes[ix(k)], 1))
        add(k, numbers, count);
  }
  build_list(nloci, numbers, list);
}

// Flags up to wanted loci of the target's type, walking away from it in the direction of step. The
// target itself is not flagged, and existing flags are kept, so calls with step -1 and +1 can add
// up in the same array.
void neighbours(std::int32_t target, std::int32_t step, std::int32_t wanted, std::int32_t last,
                const std::vector<std::int32_t>& loctyp, std::vector<std::int32_t>& flags) {
  if (step != 1 && step != -1) return;
  const std::int32_t end = step > 0 ? last : 1;
  // A target already at the end of the walk has no neighbours on that side.
  if (target < 1 || ix(target) >= loctyp.size() || target == end) return;
  if (flags.size() < ix(std::max(last, target)) + 1) flags.resize(ix(std::max(last, target)) + 1, 0);
  const std::int32_t cls = loctyp[ix(target)];
  std::int32_t n = 0;
  for (std::int32_t k = target + step; n < wanted && (step > 0 ? k <= end : k >= end); k += step) {
    if (ix(k) >= loctyp.size()) break;
    if (locus_types::same_loctyp(loctyp[ix(k)], cls)) {
      flags[ix(k)] = 1;
      ++n;
    }
  }
}

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------

void gettrait(std::string_view name, std::int32_t class1, std::int32_t class2, std::int32_t nloci,
              const std::vector<std::string>& loc, const idhash_class::Hash_table& lochash,
              const std::vector<std::int32_t>& loctyp, std::int32_t& k, int plevel) {
  // Set first, so each early return below leaves "none" behind; k receives a locus only after the
  // lookup, dropped and type tests have passed. With class1 of 0 any locus found is accepted,
  // dropped ones included. A negative plevel silences the notes.
  k = no_locus;
  const std::string_view word = text::rtrim(name.substr(0, std::min(name.size(), name_length)));
  if (text::trim(word).empty()) return;
  auto note = [plevel](const std::string& msg) {
    if (plevel < 0) return;
    outstream::line();
    outstream::line("NOTE:  " + msg);
  };
  std::int32_t found = 0;
  std::int64_t n = 0;
  if (user_number(word, n)) {
    // Numbers start at 1 here, so an automatic variable can be reached by name but not by number.
    // With nloci of 40 the word "24" is the last accepted and gives slot 40.
    if (n >= 1 && n <= static_cast<std::int64_t>(nloci) - nauto)
      found = static_cast<std::int32_t>(n) + nauto;
  } else {
    found = find_name(word, nloci, loc, lochash);
  }
  if (found == 0) {
    note("Unable to find requested variable " + text::quoted(word) + ".");
    return;
  }
  const std::int32_t code = loctyp[ix(found)];
  if (class1 != 0 && !locus_types::isactive(code)) {
    note(text::quoted(loc[ix(found)]) + " is currently dropped from analysis.");
    return;
  }
  if (class1 == 0 || locus_types::same_loctyp(code, class1) ||
      locus_types::same_loctyp(code, class2)) {
    k = found;
    return;
  }
  note(text::quoted(loc[ix(found)]) + " is inappropriate locus type for requested procedure.");
}

// Reads a trait and an optional comparison that splits it in two. False means that a comparison
// could not be read; a trait that was not found or does not qualify still returns true with k set
// to no_locus, so callers must test both.
bool getbin(int first, int last, const std::vector<std::string>& words, std::int32_t nloci,
            const std::vector<std::string>& loc, const idhash_class::Hash_table& lochash,
            const std::vector<std::int32_t>& loctyp, std::int32_t& k, int& opcode,
            double& threshold) {
  const std::string_view w = (first >= 1 && ix(first) < words.size()) ? std::string_view(words[ix(first)])
                                                                       : std::string_view();
  gettrait(w, locus_types::trait, 0, nloci, loc, lochash, loctyp, k, 0);
  opcode = 0;
  threshold = basics::missing_real;
  int i = first + 1;
  while (i <= last && ix(i) < words.size()) {
    const std::string& wi = words[ix(i)];
    if (comp_ops::iscomp(std::string_view(wi).substr(0, std::min<std::size_t>(3, wi.size())))) {
      const int before = i;
      if (!comp_ops::docomp(i, words, opcode, threshold)) return false;
      // Makes the loop advance even if docomp left i where it was.
      if (i <= before) i = before + 1;
    } else {
      ++i;
    }
  }
  // A quantitative trait serves as a binary one only with a threshold.
  if (k != no_locus && threshold == basics::missing_real && loctyp[ix(k)] == locus_types::quantitative)
    k = no_locus;
  return true;
}

bool isinuse(int check, std::string_view name, const std::vector<std::string>& loc,
             const idhash_class::Hash_table& lochash) {
  // Words of the expression language, which a locus name would make ambiguous. The comparison is
  // exact, so "NUM" is reserved in capitals only.
  static constexpr std::string_view operator_words[] = {
      "(",     ")",     "if",    "then",  "else",  "*",     "/",    "+",     "-",     "^",
      "=",     "not",   "and",   "or",    "<",     ">",     "ge",   "le",    "ne",    "eq",
      "neg",   "pos",   "abs",   "sqrt",  "log",   "exp",   "sin",  "cos",   "tan",   "asin",
      "acos",  "atan",  "inht",  "int",   "round", "istyp", "untyp", "ishet", "ishom", "alla",
      "allb",  "rand",  "rnorm", "pi",    "y",     "n",     "x",    "NUM",   "julian", "greg",
      "log10", "begin", "end",   ":",     "eps",   "pnorm", "qnorm", "fact",  "mod"};
  static_assert(std::size(operator_words) == 59);
  // A check of 0 switches the whole test off, and every name then counts as free.
  if (check == 0) return false;
  const std::string_view t = text::rtrim(name);
  for (std::string_view op : operator_words)
    if (t == op) return true;
  // A name is checked at every declaration: the first character sorts out
  // nearly every automatic variable before its name is measured.
  for (std::int32_t a = 1; a <= nauto; ++a) {
    const std::string_view env = automatic_data::env[ix(a)];
    if (!t.empty() && !env.empty() && env[0] != t[0]) continue;
    if (t == text::rtrim(env)) return true;
  }
  // A name that reads as a number could not be told from a constant in an expression.
  if (isreal(t)) return true;
  // Stored names have 20 characters, so a longer name clashes with a locus that agrees in the
  // first 20. The tests above compare the full name.
  const std::string_view key = text::rtrim(t.substr(0, std::min(t.size(), name_length)));
  return idhash_class::find_hashtab(key, loc, lochash) > 0;
}

std::int32_t findml(std::int32_t n, const std::vector<std::int32_t>& list,
                    const std::vector<std::int32_t>& loctyp) {
  // Follows the order of list, not of the table, and passes over entries that point outside
  // loctyp.
  for (std::int32_t j = 1; j <= n && ix(j) < list.size(); ++j) {
    const std::int32_t k = list[ix(j)];
    if (k < 1 || ix(k) >= loctyp.size()) continue;
    if ((loctyp[ix(k)] & (locus_types::trait | locus_types::dropped_flag)) == 0) return k;
  }
  return no_locus;
}

std::int32_t findmk(std::int32_t start, std::int32_t end, const std::vector<std::int32_t>& loctyp) {
  if (start < 1) start = 1;
  for (std::int32_t k = start; k <= end && ix(k) < loctyp.size(); ++k)
    if (locus_types::isactdip(loctyp[ix(k)])) return k;
  return no_locus;
}

// Steps through marker pairs: the caller repeats the call with the same mode, first and second
// until finished is true, at which point the pair is not to be used. With markers at 17, 18 and
// 19, mode 3 gives 17-18 and 18-19, and mode 4 gives 17-18, 17-19 and 18-19. Mode 2 holds first
// fixed and moves second over the other markers.
void ldlist(int& mode, std::int32_t& first, std::int32_t& second, std::int32_t last,
            const std::vector<std::int32_t>& loctyp, bool& finished) {
  if (finished) return;
  // Passes "none" on unchanged; without the test the missing value would be used as an index to
  // search from.
  auto after = [&](std::int32_t m) { return m == no_locus ? no_locus : findmk(m + 1, last, loctyp); };
  switch (mode) {
    case 1:
      // Accepts the caller's own pair once. Mode 10 falls to the default case on the next call and
      // ends the walk.
      mode = 10;
      break;
    case 2:
      // No second marker yet means start of the walk: from 0 the search begins at slot 1.
      if (second == no_locus) second = 0;
      second = after(second);
      // A marker is not paired with itself, so first is stepped over.
      if (second != no_locus && second == first) second = after(first);
      if (second == no_locus) finished = true;
      break;
    case 3:
    case 4:
      first = findmk(1, last, loctyp);
      second = after(first);
      if (first == no_locus || second == no_locus) {
        second = no_locus;
        finished = true;
      }
      // Modes 3 and 4 just set up the first pair; from the next call on, 5 moves to the adjacent
      // pair and 6 to the next of all pairs. The caller must therefore keep the changed mode.
      mode = mode == 3 ? 5 : 6;
      break;
    case 5:
      first = second;
      second = after(second);
      if (second == no_locus) finished = true;
      break;
    case 6:
      second = after(second);
      // The partners of first are used up, so first moves on one marker and second restarts right
      // after it, which gives each pair once.
      if (second == no_locus) {
        first = after(first);
        second = after(first);
      }
      if (first == no_locus || second == no_locus) finished = true;
      break;
    default:
      finished = true;
      break;
  }
}

void cntmark(std::int32_t nloci, const std::vector<std::int32_t>& loctyp, std::int32_t& count,
             int mode) {
  count = 0;
  // Starts after the automatic variables. Mode 1 counts what isactdip accepts, mode 3 codes with
  // neither the trait nor the dropped bit, and other modes all active loci, traits included.
  for (std::int32_t k = nauto + 1; k <= nloci && ix(k) < loctyp.size(); ++k) {
    const std::int32_t code = loctyp[ix(k)];
    bool take;
    if (mode == 1) take = locus_types::isactdip(code);
    else if (mode == 3) take = (code & (locus_types::trait | locus_types::dropped_flag)) == 0;
    else take = locus_types::isactive(code);
    if (take) ++count;
  }
}

std::int32_t cntmark(std::int32_t nloci, const std::vector<std::int32_t>& loctyp, int mode) {
  std::int32_t n = 0;
  cntmark(nloci, loctyp, n, mode);
  return n;
}

void cntclasses(std::int32_t nloci, const std::vector<std::int32_t>& loctyp) {
  using locus_types::same_loctyp;
  std::int32_t mar = 0, xma = 0, hap = 0, qua = 0, aff = 0, dro = 0;
  for (std::int32_t k = 1; k <= nloci && ix(k) < loctyp.size(); ++k) {
    const std::int32_t code = loctyp[ix(k)];
    // The first matching test takes the locus, so none is counted twice. Both trait codes 9 and 11
    // go under "qua", and an active locus that matches no test, such as a computed one, is not
    // counted.
    if (same_loctyp(code, 1)) ++mar;
    else if (same_loctyp(code, 2)) ++xma;
    else if (same_loctyp(code, 9) || same_loctyp(code, 11)) ++qua;
    else if (same_loctyp(code, 10)) ++aff;
    else if (locus_types::ishaploid(code)) ++(locus_types::isactive(code) ? hap : dro);
    else if (!locus_types::isactive(code)) ++dro;
  }
  std::string s = "mar: " + formatter::iw(mar, 0);
  if (xma != 0) s += "  xma: " + formatter::iw(xma, 0);
  if (hap != 0) s += "  hap: " + formatter::iw(hap, 0);
  s += "  qua: " + formatter::iw(qua, 0);
  s += "  aff: " + formatter::iw(aff, 0);
  if (dro != 0) s += "  dro: " + formatter::iw(dro, 0);
  outstream::line();
  outstream::line(s);
}

// ---------------------------------------------------------------------------
// Listings
// ---------------------------------------------------------------------------

void listloci(std::int32_t count, const std::vector<std::int32_t>& list, std::int32_t /*nloci*/,
              const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
              const std::vector<std::int32_t>& outpos, const std::vector<std::string>& locnotes,
              int mode, bool prompt, int plevel) {
  std::int32_t n = std::max(count, 0);
  if (prompt && plevel <= 0) n = std::min(n, prompt_list_limit);
  // list has an unused slot 0, so its last index is one below its size; for an empty vector n
  // becomes -1 and the loops do not run.
  n = std::min<std::int32_t>(n, static_cast<std::int32_t>(list.size()) - 1);

  if (mode == 2) {
    // Names one after another on lines of about 78 columns.
    int w = 0;
    bool written = false;
    std::int32_t ntraits = 0, nmarkers = 0;
    for (std::int32_t j = 1; j <= n; ++j) {
      const std::int32_t k = list[ix(j)];
      const std::int32_t code = loctyp[ix(k)];
      const std::string name(text::rtrim(loc[ix(k)]));
      const int len = static_cast<int>(name.size());
      std::string item;
      // The dropped test comes first, so a dropped trait or marker appears in parentheses and
      // stays out of both totals. w grows by the exact width of the item, for example the length
      // plus 3 for two parentheses and a blank.
      if (!locus_types::isactive(code)) {
        item = "(" + name + ") ";
        w += len + 3;
      } else if (code == locus_types::computed) {
        if (plevel < 1) continue;
        item = "{" + name + "} ";
        w += len + 3;
      } else if (!locus_types::ismarker(code)) {
        item = name + "* ";
        w += len + 2;
        ++ntraits;
      } else {
        item = name + " ";
        w += len + 1;
        ++nmarkers;
      }
      outstream::newlin(1, 78, w, len + 2);
      outstream::put(item);
      written = true;
    }
    if (written) outstream::line();
    if (plevel >= -1)
      outstream::line(formatter::iw(ntraits, 0) + " active traits; " + formatter::iw(nmarkers, 0) +
                      " active markers.");
    return;
  }

  // The barest form: one name per line with neither heading nor totals.
  if (plevel < -1) {
    for (std::int32_t j = 1; j <= n; ++j) outstream::line(text::rtrim(loc[ix(list[ix(j)])]));
    return;
  }

  std::size_t width = 12;
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::size_t len = text::len_trim(loc[ix(list[ix(j)])]);
    width = std::max(width, std::min(len, name_length));
    // Names have at most 20 characters, so the column cannot get wider and the scan can stop.
    if (len >= name_length) break;
  }

  outstream::line();
  outstream::line(text::pad("Locus", width) + " Type Position");
  outstream::line(std::string(width, '-') + " ---- ----------------");
  std::int32_t nmarkers = 0;
  const bool columns = locus_output_position == 2;
  for (std::int32_t j = 1; j <= n; ++j) {
    // An interrupt ends the rows, but the totals are still printed and then cover the rows reached
    // so far.
    if (interrupt::irupt > 0) break;
    const std::int32_t k = list[ix(j)];
    const std::int32_t code = loctyp[ix(k)];
    const std::int32_t r = locus_types::kind(code);
    // All kinds from 13 upwards share one letter.
    const char letter = locus_types::typloc[ix(r >= 13 ? 13 : r)];
    const std::int32_t op = ix(k) < outpos.size() ? outpos[ix(k)] : 0;
    std::string row = text::pad(loc[ix(k)], width);
    if (locus_types::ismarker(code)) {
      ++nmarkers;
      row += "  ";
      row += letter;
      row += locus_types::iscompressed(code) ? 's' : ' ';
      if (columns) {
        // A marker fills two columns and a trait one: with outpos 1 a marker shows as 6--7, and
        // with outpos 3 a trait shows as 8.
        row += "  " + formatter::iw(op + 5, 7) + "--" + formatter::iw(op + 6, 7) + "   ";
      } else {
        // The number that single_locus accepts: slot 17 is shown as 1, and typing 1 leads back to
        // slot 17.
        row += "    " + formatter::iw(k - nauto, 12) + "     ";
      }
      row += text::rtrim(locnotes[ix(k)]);
    } else if (code == locus_types::computed) {
      if (plevel < 1) continue;
      row += "  ";
      row += letter;
      row += std::string(22, ' ');
      row += text::rtrim(locnotes[ix(k)]);
    } else {
      row += "  ";
      row += letter;
      if (columns) {
        row += "   " + formatter::iw(op + 5, 7) + std::string(12, ' ');
      } else {
        row += "     " + formatter::iw(k - nauto, 12) + "     ";
      }
      row += text::rtrim(get_notes(loc[ix(k)], locnotes[ix(k)], 16384));
    }
    outstream::line(row);
  }
  outstream::line();
  outstream::line("Number of marker loci= " + formatter::iw(nmarkers, 7));
  // The correction uses the number of markers listed above, not the number in the whole table, so
  // a shortened listing gives other thresholds.
  outstream::line("Bonferroni corr. 5%  =    " + formatter::fw(bonf::bonf(nmarkers, 0.05), 8, 6));
  outstream::line("Bonferroni corr. 1%  =    " + formatter::fw(bonf::bonf(nmarkers, 0.01), 8, 6));
  outstream::line("Bonferroni corr. 0.1%=    " + formatter::fw(bonf::bonf(nmarkers, 0.001), 8, 6));
  outstream::line();
}

// ---------------------------------------------------------------------------
// Names from a file, chromosome table, export order
// ---------------------------------------------------------------------------

namespace {

using basics::ix;

// Decimals of map positions in the units in force (a 12-column field).
int map_decimals() {
  const std::string f = genetic_maps::mapformat(genetic_maps::mapunits, "12");
  const std::size_t dot = f.find('.');
  // The single digit after the point in the format text is the number of decimals; without a point
  // 6 is used.
  return dot == std::string::npos ? 6 : f[dot + 1] - '0';
}

std::string_view unit_name() {
  const std::int32_t u = genetic_maps::mapunits;
  // A unit code outside 1..5 takes the name in entry 0.
  return genetic_maps::mapunitname[ix(u >= 1 && u <= 5 ? u : 0)];
}

}  // namespace

std::string map_field(double x) { return formatter::fw(x, 12, map_decimals()); }

// Sets flags[k] to 1 for each locus named in the file and clears the others up to nloci. Names not
// in the table are skipped without a message, and a name that occurs twice has no further effect.
// Reading starts at the port's present position, and the port is not rewound afterwards.
void readnames(fileio::Ioport& port, std::int32_t nloci, const std::vector<std::string>& loc,
               idhash_class::Hash_table& lochash, std::vector<std::int32_t>& flags) {
  const std::int32_t hint = filehint::getfilehint(port.name);
  // The names stand in the third column of a VCF file, the second of a BIM file and the first of
  // anything else.
  const int column = hint == filehint::hint_vcf ? 3 : hint == filehint::hint_bim ? 2 : 1;
  const std::size_t need = ix(std::max(nloci, 0)) + 1;
  if (flags.size() < need) flags.resize(need, 0);
  std::fill(flags.begin(), flags.begin() + static_cast<std::ptrdiff_t>(need), 0);
  if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);
  std::string line(256, ' ');
  std::string word(20, ' ');
  int ios = 0;
  for (;;) {
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    // A word longer than a locus name is no locus (cut, it might be one).
    if (scanner::getword(line, column, word) != status::ok) continue;
    const std::string_view name = text::rtrim(word);
    if (name.empty()) continue;
    const std::int32_t k = idhash_class::find_hashtab(name, loc, lochash);
    if (k >= 1 && k <= nloci) flags[ix(k)] = 1;
  }
}

void listchroms(std::int32_t nloci, const std::vector<std::string>& loc,
                const std::vector<std::int32_t>& loctyp, const std::vector<double>& map,
                const std::vector<std::string>& group) {
  struct Row {
    double code = 0.0;
    std::int32_t count = 0;
    bool placed = false;
    double low = 0.0, high = 0.0;
    std::int32_t lowmk = 0, highmk = 0;  // markers at the extremes
    std::int32_t m1 = 0, m2 = 0;         // first and second marker in table order
  };
  std::vector<Row> rows;  // ascending by code
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t code = loctyp[ix(k)];
    if ((code & (locus_types::trait | locus_types::dropped_flag)) != 0) continue;
    const double c = recast_data::encchr(group[ix(k)]);
    auto it = std::lower_bound(rows.begin(), rows.end(), c,
                               [](const Row& r, double v) { return r.code < v; });
    // Inserting at the lower bound keeps rows ascending and free of duplicate codes, which the
    // binary search relies on. The iterator is taken anew from insert because the vector may have
    // moved.
    if (it == rows.end() || it->code != c) {
      Row r;
      r.code = c;
      it = rows.insert(it, r);
    }
    Row& r = *it;
    ++r.count;
    if (r.m1 == 0) r.m1 = k;
    else if (r.m2 == 0) r.m2 = k;
    const double x = map[ix(k)];
    // A marker without a position is counted, and may become m1 or m2, but does not affect the
    // extremes.
    if (x == basics::missing_real) continue;
    if (!r.placed) {
      r.placed = true;
      // The first position is both lowest and highest. With positions 0, 0 and 5 at slots 17, 18
      // and 19 the row ends with lowmk 18 and highmk 19.
      r.low = r.high = x;
      r.lowmk = r.highmk = k;
      continue;
    }
    // Ties go to the later marker.
    if (x <= r.low) {
      r.low = x;
      r.lowmk = k;
    }
    if (x >= r.high) {
      r.high = x;
      r.highmk = k;
    }
  }
  const double scale = genetic_maps::mapconstant;
  outstream::line(std::string(21, ' ') + "Position (" + std::string(text::rtrim(unit_name())) + ")");
  outstream::line("Chrom     Count    Start       Finish");
  outstream::line("----- --------- ------------ ------------");
  double total = 0.0;
  for (const Row& r : rows) {
    std::string code = recast_data::decchr(r.code);
    const bool unplaced = text::trim(code).empty() || text::rtrim(code) == "Un";
    if (unplaced) code = "Un";
    std::int32_t a = r.lowmk, b = r.highmk;
    double low = r.low, high = r.high;
    // No marker of this chromosome has a position: zeros are printed, with the first two markers
    // in table order as names. m2 is 0 when there is one marker, hence the test of b below.
    if (!r.placed) {
      low = high = 0.0;
      a = r.m1;
      b = r.m2;
    }
    std::string row = "   " + text::pad(code, 2) + formatter::iw(r.count, 9) + " " +
                      map_field(low / scale) + map_field(high / scale) + "  " +
                      std::string(text::rtrim(loc[ix(a)]));
    if (b != 0 && b != a) row += " -- " + std::string(text::rtrim(loc[ix(b)]));
    outstream::line(row);
    // Markers without a chromosome form no map, so their span stays out of the total; a chromosome
    // without positions adds 0.
    if (!unplaced) total += (high - low) / scale;
  }
  outstream::line();
  outstream::line("Total map length        =" + map_field(total) + " " +
                  text::pad(unit_name(), 3));
}

void lorder(int mode, int flag, std::int32_t target, std::int32_t partner, std::int32_t nloci,
            const std::vector<std::int32_t>& loctyp, std::int32_t& n,
            std::vector<std::int32_t>& list) {
  const std::size_t need = ix(std::max(nloci, 0)) + 1;
  if (list.size() < need) list.resize(need, 0);
  n = 0;
  // These modes keep the plain table order and take every slot, automatic and dropped ones
  // included.
  if (mode < 2 || mode == 5 || mode == 7) {
    for (std::int32_t k = 1; k <= nloci; ++k) list[ix(++n)] = k;
    return;
  }
  std::vector<char> placed(need, 0);
  // Ignores indices outside the table and loci already placed, so later passes may offer a locus
  // again, and n cannot exceed nloci, the room made in list.
  auto place = [&](std::int32_t k) {
    if (k < 1 || k > nloci || placed[ix(k)]) return;
    placed[ix(k)] = 1;
    list[ix(++n)] = k;
  };
  // Affection traits come first. Mode 2 places all of them; mode 3, and mode 6 with flag 0, stop
  // after the first one, and any others are then left out. The exact comparison of codes keeps
  // dropped traits away.
  if (mode == 2 || mode == 3 || (mode == 6 && flag == 0)) {
    for (std::int32_t k = 1; k <= nloci; ++k) {
      if (loctyp[ix(k)] != locus_types::affection || placed[ix(k)]) continue;
      place(k);
      // The liability class goes right after its affection trait.
      if (k == target && partner != basics::missing) place(partner);
      if (mode != 2) break;
    }
  }
  for (std::int32_t k = 1; k <= nloci; ++k)
    if (locus_types::isactdip(loctyp[ix(k)])) place(k);
  // Mode 4 puts the affection traits after the markers instead of before them.
  if (mode == 4)
    for (std::int32_t k = 1; k <= nloci; ++k)
      if (loctyp[ix(k)] == locus_types::affection) place(k);
  // Mode 6 ends with the markers and takes no further traits.
  if (mode == 6) return;
  // The remaining traits follow by type, categorical before quantitative. A partner already placed
  // beside its affection trait is not repeated, because place knows it.
  for (std::int32_t k = 1; k <= nloci; ++k)
    if (locus_types::same_loctyp(loctyp[ix(k)], locus_types::categorical)) place(k);
  for (std::int32_t k = 1; k <= nloci; ++k)
    if (locus_types::same_loctyp(loctyp[ix(k)], locus_types::quantitative)) place(k);
}

}  // namespace locus_list
