/*
 * Turns the words of a model formula into terms and counts the design columns they need.
 * expand_form first rewrites brackets and powers as plain products inside the caller's word list;
 * create_form then parses the flat words in two passes, one to check and size, one to fill a
 * Formula_data. The caller must set the level count of each effect in Nlev before sumcols_form,
 * which derives slot ranges and column counts from it. Word and array indices start at 1, with
 * slot 0 unused.
 */
#include "models/formula_class.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string_view>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/percent.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"

namespace formula_class {

namespace {

using basics::ix;

constexpr std::size_t name_length = 20;

std::string_view trimmed(const std::string& w) { return text::trim(w); }

bool is(const std::string& w, std::string_view op) { return trimmed(w) == op; }

// The locus a name word stands for (its first 20 characters), 0 when none.
std::int32_t locus_of(const std::string& word, const std::vector<std::string>& loc,
                      const idhash_class::Hash_table& lochash) {
  const std::string_view w = trimmed(word);
  // The cut can fall just after a blank, so the name is trimmed once more before the lookup.
  const std::string_view name = text::rtrim(w.substr(0, std::min(w.size(), name_length)));
  if (name.empty()) return 0;
  const std::int32_t k = idhash_class::find_hashtab(name, loc, lochash);
  return k >= 1 ? k : 0;
}

// The products of `order` distinct terms of t[0..n) in minimal-change
// order, each as its terms joined by "*", appended to out.
void products(const std::vector<std::string>& t, int order, std::vector<std::string>& out) {
  const int n = static_cast<int>(t.size());
  // p is the state twidl works from: the last `order` of slots 1 to n are numbered from 1, the
  // others are 0, and a marker stands at each end. For n = 3 and order 2 it starts as 4, 0, 1, 2,
  // -2, which agrees with the starting list 3, 2. order must lie between 1 and n.
  std::vector<int> p(static_cast<std::size_t>(n + 2), 0);
  p[0] = n + 1;
  for (int k = n - order + 1; k <= n; ++k) p[static_cast<std::size_t>(k)] = k - (n - order);
  p[static_cast<std::size_t>(n + 1)] = -2;
  // The combination in writing order: it starts as n, n-1, .., n-order+1
  // and each entering term takes the place of the one that leaves.
  std::vector<int> list;
  // For terms a, b, c and order 2 the first product written is c*b. create_form sorts the
  // variables within a term, so the reversed order does not reach the model.
  for (int k = n; k > n - order; --k) list.push_back(k);
  auto write = [&] {
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (k > 0) out.emplace_back("*");
      out.push_back(t[static_cast<std::size_t>(list[k] - 1)]);
    }
  };
  write();
  int x = 0, y = 0, z = 0, done = 0;
  for (;;) {
    percent::twidl(x, y, z, done, p);
    if (done == 1) break;
    std::replace(list.begin(), list.end(), y, x);
    write();
  }
}

bool bracket_or_power(const std::string& w) { return is(w, "^") || is(w, "(") || is(w, ")"); }

}  // namespace

// Gives the small numbers shown in the error messages; a status outside the formula codes passes
// through unchanged.
std::int32_t ifail(int status) {
  switch (status) {
    case status::ok: return 0;
    case status::formula_unmatched: return -1;
    case status::formula_operand: return -2;
    case status::formula_too_long: return -3;
    default: return status;
  }
}

// Finds an innermost pair: each "(" overwrites open, so at the first ")" open is its nearest
// partner. In "( a ( b c ) )" searched from 1 this gives open 3, close 6 and count 2. The caller
// reads the outcome from count and close: count 0 means no bracket, -1 a ")" without a partner,
// and a positive count with close still 0 a "(" that is never closed.
void find_brackets(std::int32_t start, std::int32_t last, const std::vector<std::string>& words,
                   std::int32_t& open, std::int32_t& close, std::int32_t& count) {
  open = 0;
  close = 0;
  count = 0;
  for (std::int32_t k = start; k <= last; ++k) {
    const std::string& w = words[ix(k)];
    if (is(w, "(")) {
      open = k;
      ++count;
    } else if (is(w, ")")) {
      if (count == 0) {
        outstream::line("ERROR: Unmatched R bracket!");
        count = -1;
        return;
      }
      close = k;
      return;
    }
  }
}

// Rewrites one innermost bracket per round until none is found or an error ends the loop. The "+"
// words can be left out because create_form begins a new term at a name that does not follow "*".
// The caller's words and last are changed even when the status is not ok.
int expand_form(std::int32_t first, std::int32_t& last, std::vector<std::string>& words) {
  // Slot 0 holds no word, hence the 1 taken off; what remains is the room the expanded formula may
  // fill.
  const auto size = static_cast<std::int32_t>(words.size()) - 1;
  // The range, without its "+" words, worked on as a list of its own and
  // written back at the end.
  std::vector<std::string> f{std::string()};
  for (std::int32_t k = first; k <= last; ++k)
    if (!is(words[ix(k)], "+")) f.emplace_back(trimmed(words[ix(k)]));
  {
    std::string shown;
    for (std::size_t k = 1; k < f.size(); ++k) {
      if (k > 1) shown += ' ';
      shown += f[k];
    }
    outstream::line(shown);
  }
  auto write_back = [&] {
    const std::int32_t old_last = last;
    // f[0] is a filler, so five words written from first = 2 end at 2 + 6 - 2 = 6.
    last = first + static_cast<std::int32_t>(f.size()) - 2;
    // The words are fixed-length buffers (the scanner fills them in their
    // own room): written and blanked in place.
    for (std::size_t k = 1; k < f.size(); ++k) {
      std::string& w = words[ix(first + static_cast<std::int32_t>(k) - 1)];
      text::pad_into(w, f[k], std::max(w.size(), f[k].size()));
    }
    // A formula that became shorter leaves old words behind its new end, which are blanked.
    for (std::int32_t k = last + 1; k <= old_last; ++k) text::assign(words[ix(k)], "");
  };

  // The search begins here. It moves past a bracket that has to stand, which would otherwise be
  // found again in each round, and goes back to 1 after a rewrite because the positions have
  // shifted.
  std::int32_t start = 1;
  int result = status::ok;
  for (;;) {
    const auto n_words = static_cast<std::int32_t>(f.size()) - 1;
    std::int32_t open = 0, close = 0, count = 0;
    find_brackets(start, n_words, f, open, close, count);
    if (count == 0) break;
    if (count < 0) {
      result = status::formula_unmatched;
      break;
    }
    if (close == 0) {
      // A "(" that no ")" closes.
      outstream::line("ERROR: Unmatched L bracket!");
      result = status::formula_unmatched;
      break;
    }
    const std::string after = close < n_words ? f[ix(close + 1)] : std::string();
    const std::string before = open > 1 ? f[ix(open - 1)] : std::string();
    // With operators on both sides, "^" is handled before "*", and a "*" on the right before one
    // on the left.
    const bool power = after == "^", right = after == "*", left = before == "*";
    std::vector<std::string> inside(f.begin() + open + 1, f.begin() + close);
    // A bracket with no operator beside it only groups, and is dropped. The closing word is erased
    // first, so that open still points at its own word.
    if (!power && !right && !left) {
      f.erase(f.begin() + close);
      f.erase(f.begin() + open);
      start = 1;
      continue;
    }
    if (inside.empty()) {
      result = status::formula_operand;
      break;
    }
    // The result goes back in brackets and is looked at again: ( a b ) ^ 2 becomes ( a b b * a ),
    // and if no operator adjoins it the next round drops the brackets.
    std::vector<std::string> made{"("};
    std::int32_t from = open, to = close;  // the words the expansion replaces
    if (power) {
      if (close + 1 >= n_words) {
        result = status::formula_operand;
        break;
      }
      const std::int32_t k = ival(f[ix(close + 2)]);
      const int n = static_cast<int>(inside.size());
      // A power of 0 or less counts as 1, and one above the number of words inside is cut to that
      // number, so ( a b ) ^ 5 does the same as ( a b ) ^ 2. This keeps order within the range
      // products needs.
      const int order = k > 0 ? std::min(k, n) : 1;
      made.insert(made.end(), inside.begin(), inside.end());
      // The single words are already in made, so products start at order 2: ( a b c ) ^ 3 adds 3
      // pairs and 1 triple.
      for (int m = 2; m <= order; ++m) products(inside, m, made);
      to = close + 2;
    } else if (right) {
      // ( t1 .. tn ) * X; with no X, or X itself a bracket or a power, the
      // bracket stands (and is refused by the parse).
      if (close + 1 >= n_words || bracket_or_power(f[ix(close + 2)])) {
        start = close + 1;
        continue;
      }
      const std::string x = f[ix(close + 2)];
      // ( a b ) * c becomes ( a * c b * c ), which create_form reads as two terms.
      for (const auto& t : inside) made.insert(made.end(), {t, "*", x});
      to = close + 2;
    } else {
      // X * ( t1 .. tn ), X a word of the formula.
      if (open - 1 <= 1 || bracket_or_power(f[ix(open - 2)])) {
        start = close + 1;
        continue;
      }
      const std::string x = f[ix(open - 2)];
      for (const auto& t : inside) made.insert(made.end(), {x, "*", t});
      from = open - 2;
    }
    made.emplace_back(")");
    // ( a b ) * c has 6 words, all replaced by 8. The first - 1 words ahead of the formula take up
    // room too. The test comes before f is changed, so write_back stays inside the caller's list.
    const std::int64_t grown = static_cast<std::int64_t>(n_words) - (to - from + 1) +
                               static_cast<std::int64_t>(made.size());
    if (first - 1 + grown > size) {
      outstream::line("ERROR: Expanded formula exceeds " + formatter::iw(size, 0) + "!");
      result = status::formula_too_long;
      break;
    }
    f.erase(f.begin() + from, f.begin() + to + 1);
    f.insert(f.begin() + from, made.begin(), made.end());
    start = 1;
  }
  write_back();
  return result;
}

// Signals failure by Nterms = 0, which callers must test before they read the vectors. Pass one
// stores no terms, so a bad word is found before anything is sized by it.
void create_form(std::int32_t first, std::int32_t last, const std::vector<std::string>& words,
                 const std::vector<std::string>& loc, const idhash_class::Hash_table& lochash,
                 Formula_data& form) {
  form.Intercept = true;
  form.Nterms = 0;
  form.Maxlev = 1;
  form.Neff = 0;
  form.Mainlen = 0;
  form.Maxrows = 0;
  form.DesignCols = 0;

  // Pass one: every bad word reported, the sizes found.
  enum State { separator = 0, star = 1, name = 2 };
  State state = separator;
  bool bad = false;
  std::int32_t terms = 0, vars = 0;
  std::vector<std::int32_t> effects;
  for (std::int32_t k = first; k <= last; ++k) {
    const std::string& w = words[ix(k)];
    if (is(w, "*")) {
      if (state == name) {
        // A "*" after a name promises one more variable, so the longest term is known before any
        // is stored: a b * c gives 2 terms and a Maxlev of 2.
        ++vars;
        form.Maxlev = std::max(form.Maxlev, vars);
        state = star;
      } else {
        outstream::line("ERROR: In model formula \"*\" requires two arguments.");
        bad = true;
        state = separator;
      }
    } else if (is(w, "+")) {
      state = separator;
    } else if (is(w, "-")) {
      state = separator;
      if (k < last) {
        if (is(words[ix(k + 1)], "1")) {
          // Steps over the "1", which would otherwise be looked up as a locus name.
          ++k;
        } else {
          outstream::line("ERROR: In model formula \"-" + std::string(trimmed(words[ix(k + 1)])) +
                          "\" not allowed.");
          bad = true;
        }
      }
    } else {
      const std::int32_t locus = locus_of(w, loc, lochash);
      if (locus == 0) {
        outstream::line("ERROR: In model formula \"" + std::string(trimmed(w)) + "\" is not a locus.");
        bad = true;
        // Read on as if it were a name, so that the operators around it
        // are not reported as well.
        state = name;
        continue;
      }
      // Effects are numbered by first appearance, and a locus used in several terms keeps one
      // number.
      if (std::find(effects.begin(), effects.end(), locus) == effects.end()) effects.push_back(locus);
      if (state != star) {
        ++terms;
        vars = 1;
      }
      state = name;
    }
  }
  // A "*" at the end has no second argument.
  if (state == star) {
    outstream::line("ERROR: In model formula \"*\" requires two arguments.");
    bad = true;
  }
  if (bad || terms == 0) {
    form.Nterms = 0;
    return;
  }

  form.Nterms = terms;
  form.Neff = static_cast<std::int32_t>(effects.size());
  const auto ne = ix(form.Neff + 1), nt = ix(terms + 1);
  form.Effects.assign(ne, 0);
  for (std::int32_t e = 1; e <= form.Neff; ++e) form.Effects[ix(e)] = effects[ix(e - 1)];
  form.Nlev.assign(ne, 0);
  form.InFormula.assign(ne, 0);
  form.Sta.assign(ne, 0);
  form.Fin.assign(ne, 0);
  // One row of Maxlev slots per term; a shorter term leaves its last slots at 0.
  form.Termlist.assign(ix(terms * form.Maxlev + 1), 0);
  form.Termdim.assign(nt, 0);
  form.Termlev.assign(nt, 0);

  // Pass two: the terms filled.
  state = separator;
  std::int32_t t = 0;
  for (std::int32_t k = first; k <= last; ++k) {
    const std::string& w = words[ix(k)];
    if (is(w, "*")) {
      state = star;
    } else if (is(w, "+")) {
      state = separator;
    } else if (is(w, "-")) {
      state = separator;
      if (k < last && is(words[ix(k + 1)], "1")) {
        form.Intercept = false;
        ++k;
      }
    } else {
      const std::int32_t locus = locus_of(w, loc, lochash);
      // Pass one put each locus into effects, so the search succeeds and gives a number from 1 to
      // Neff.
      const auto e = static_cast<std::int32_t>(std::find(effects.begin(), effects.end(), locus) - effects.begin()) + 1;
      if (state != star) ++t;
      const std::int32_t m = ++form.Termdim[ix(t)];
      form.Termlist[ix((t - 1) * form.Maxlev + m)] = e;
      state = name;
    }
  }
  for (t = 1; t <= form.Nterms; ++t) {
    // Marks the effects that have a term of their own, which decides where a reference level is
    // dropped. It waits until the terms are filled, so a*b + a is treated like a + a*b.
    if (form.Termdim[ix(t)] == 1) form.InFormula[ix(term_var(form, t, 1))] = 1;
    auto* begin = form.Termlist.data() + ix((t - 1) * form.Maxlev + 1);
    // Ascending effect numbers make b * a and a * b the same list.
    std::sort(begin, begin + form.Termdim[ix(t)]);
  }
}

// Lays the effects' levels end to end and counts the columns of each term. With 2 levels for a and
// 3 for b, Sta is 1 and 3, Fin 2 and 5, and Mainlen 5. With an intercept, a + b + a*b takes 1 + 1
// + 2 + 2 = 6 columns, as many as there are cells; a*b alone takes 1 + 5, again 6.
void sumcols_form(Formula_data& form) {
  std::int64_t total = 0, rows = 1;
  for (std::int32_t e = 1; e <= form.Neff; ++e) {
    const std::int32_t nl = form.Nlev[ix(e)];
    form.Sta[ix(e)] = static_cast<std::int32_t>(total + 1);
    form.Fin[ix(e)] = static_cast<std::int32_t>(total + nl);
    total += nl;
    // The product is held to the int32 range: the caller refuses a table
    // that large before it builds it.
    rows = std::min<std::int64_t>(rows * std::max(nl, 0), std::numeric_limits<std::int32_t>::max());
  }
  form.Mainlen = static_cast<std::int32_t>(total);
  form.Maxrows = static_cast<std::int32_t>(rows);
  const std::int32_t icpt = form.Intercept ? 1 : 0;
  std::int64_t cols = icpt;
  for (std::int32_t t = 1; t <= form.Nterms; ++t) {
    std::int64_t lev = 1;
    if (form.Termdim[ix(t)] < 1) {
      lev = 1 - icpt;
    } else {
      bool main_seen = false;
      for (std::int32_t m = 1; m <= form.Termdim[ix(t)]; ++m) {
        const std::int32_t e = term_var(form, t, m);
        const std::int32_t nl = form.Nlev[ix(e)];
        if (nl <= 0) continue;
        if (form.InFormula[ix(e)] == 1) {
          // With an intercept, a main effect gives up its reference level. Without one, the first
          // main effect of the term keeps all its levels and later ones give up one.
          lev *= (main_seen || form.Intercept) ? nl - 1 : nl;
          main_seen = true;
        } else {
          lev *= nl;
        }
        // Cut back at each step, so that the next multiplication still fits in 64 bits.
        lev = std::min<std::int64_t>(lev, std::numeric_limits<std::int32_t>::max());
      }
      // When no variable of the term is a main effect, just the one combination that the intercept
      // covers is taken away: 2 * 3 - 1 = 5.
      if (!main_seen) lev -= icpt;
    }
    form.Termlev[ix(t)] = static_cast<std::int32_t>(lev);
    cols = std::min<std::int64_t>(cols + lev, std::numeric_limits<std::int32_t>::max());
  }
  form.DesignCols = static_cast<std::int32_t>(cols);
}

namespace {

// Stops at the shorter of n and the vector, so a form whose vectors were not filled prints without
// reading past their end.
std::string list_of(const std::vector<std::int32_t>& v, std::int32_t n) {
  std::string s;
  for (std::int32_t k = 1; k <= n && ix(k) < v.size(); ++k) s += formatter::free_int(v[ix(k)]);
  return s;
}

}  // namespace

void show_form(const Formula_data& form) {
  using formatter::free_int;
  outstream::line(std::string("Intercept : ") + (form.Intercept ? " T" : " F"));
  outstream::line("Nterms    : " + free_int(form.Nterms));
  outstream::line("Maxlev    : " + free_int(form.Maxlev));
  outstream::line("Neff      : " + free_int(form.Neff));
  outstream::line("Mainlen   : " + free_int(form.Mainlen));
  outstream::line("Maxrows   : " + free_int(form.Maxrows));
  outstream::line("DesignCols: " + free_int(form.DesignCols));
  outstream::line("Effects   : " + list_of(form.Effects, form.Neff));
  outstream::line("Nlev      : " + list_of(form.Nlev, form.Neff));
  outstream::line("Sta       : " + list_of(form.Sta, form.Neff));
  outstream::line("Fin       : " + list_of(form.Fin, form.Neff));
  outstream::line("InFormula : " + list_of(form.InFormula, form.Neff));
  // Printed across: one line per place within a term and one column per term, with 0 where a term
  // has no variable at that place.
  for (std::int32_t m = 1; m <= form.Maxlev; ++m) {
    std::string s = m == 1 ? "Termlist  : " : std::string(12, ' ');
    for (std::int32_t t = 1; t <= form.Nterms; ++t) s += formatter::free_int(term_var(form, t, m));
    outstream::line(s);
  }
  outstream::line("Termdim   : " + list_of(form.Termdim, form.Nterms));
  outstream::line("Termlev   : " + list_of(form.Termlev, form.Nterms));
}

void cleanup_form(Formula_data& form) { form = Formula_data{}; }

// Shows how a formula is parsed without using any data. sumcols_form is not called, so the level,
// slot and column figures print as 0. Parsing goes on after a failed expansion, with the words as
// they were left, so errors from both stages can appear.
void test_form(std::int32_t first, std::int32_t last, std::vector<std::string>& words,
               const std::vector<std::string>& loc, const idhash_class::Hash_table& lochash) {
  const int st = expand_form(first, last, words);
  if (st != status::ok) outstream::line("ERROR: Badly formed formula ifail=" + formatter::iw(ifail(st), 0));
  Formula_data form;
  create_form(first, last, words, loc, lochash, form);
  if (form.Nterms != 0) show_form(form);
  else outstream::line("ERROR: No usable terms in formula.");
  cleanup_form(form);
}

}  // namespace formula_class
