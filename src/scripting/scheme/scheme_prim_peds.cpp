// The loaded dataset seen from Scheme (opcodes 601-617, 620-623): counts,
// pedigrees, individuals and their values, and the setters.  An individual
// is an index or an ID (found through the ID hash, rebuilt in the keying the
// look-up needs); the setters also take a list (pedigree ID, individual ID).
// A pedigree is an index or a name.  Listings without arguments cover the
// individuals of the active pedigrees, in dataset order.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundations/wrsex.hpp"
#include "dataset/idhash_funs.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/read_data.hpp"
#include "dataset/matchid.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "dataset/valuetext.hpp"
#include "dataset/allele_tokens.hpp"
#include "scripting/scheme/scheme_lang.hpp"
#include "scripting/scheme/scheme_prim_util.hpp"

namespace scheme_lang {
namespace {

// Slots below this one are not treated as stored markers, and their computed values are read
// through autovar instead of from a column.
constexpr std::int32_t first_user_slot = 17;

// One dataset is shared by the accessors and the setters, so a change made by a setter shows in
// the next call that reads.
ped_class::Ped_data& ds() { return pedigree_data::work; }
using basics::ix;

// Individual of an ID, through the hash keyed on the ID alone (mode 2) or on
// pedigree and ID (mode 1).
std::int32_t lookup(int mode, std::string_view pedid, std::string_view id) {
  // The table holds one keying at a time. Switching between plain IDs and (pedigree ID, individual
  // ID) lists rebuilds it at each switch, which costs time in a long loop.
  idhash_class::Hash_table& h = pedigree_data::hashtab;
  if (ds().nobs < 1) return 0;
  if (!h.uptodate || h.keytype != mode || h.size == 0) {
    // A failed build is reported as 0, which callers cannot tell from an unknown ID.
    if (hashids(mode, ds(), h, 80, 0) != 0) return 0;
  }
  std::int32_t i = matchid::matchid(mode, pedid, id, ds(), h, 0);
  return i >= 1 && i <= ds().nobs ? i : 0;
}

// Individual of a reference, 0 when invalid; a two-string list only where
// pairs are allowed (bad_pair set when the list is not two strings).
std::int32_t individual(int ref, bool pairs, bool& bad_pair) {
  if (is_integer(ref)) {
    std::int64_t i = ivalue(ref);
    return i >= 1 && i <= ds().nobs ? static_cast<std::int32_t>(i) : 0;
  }
  // A plain string is searched on the ID alone, so the pedigree passed along is blank.
  if (is_string(ref)) return lookup(2, " ", chars_of(ref));
  if (pairs && is_pair(ref)) {
    int a = car(ref), b = car(cdr(ref));
    if (!is_string(a) || !is_string(b)) {
      bad_pair = true;
      return 0;
    }
    return lookup(1, chars_of(a), chars_of(b));
  }
  return 0;
}
// Form for the accessors: a list is no valid reference here and gives 0.
std::int32_t individual(int ref) {
  bool bad = false;
  return individual(ref, false, bad);
}

// Pedigree of a reference, 0 when invalid.
std::int32_t pedigree(int ref) {
  if (is_integer(ref)) {
    std::int64_t p = ivalue(ref);
    return p >= 1 && p <= ds().nped ? static_cast<std::int32_t>(p) : 0;
  }
  if (!is_string(ref)) return 0;
  std::string_view s = chars_of(ref);
  // The name is cut to 40 characters and trailing blanks are ignored on both sides. The search is
  // linear, and of two pedigrees with the same name the first is found.
  std::string_view want = text::rtrim(s.substr(0, std::min<std::size_t>(s.size(), 40)));
  for (std::int32_t p = 1; p <= ds().nped; ++p)
    if (text::rtrim(ds().pedigree[ix(p)]) == want) return p;
  return 0;
}

bool active(std::int32_t p) { return ds().actset[ix(p)] >= 1; }
int name_of(std::int32_t p) { return mk_string(text::rtrim(ds().pedigree[ix(p)])); }
// Turns the negative codes of parent and twin fields into 0, so Scheme sees either an index or 0.
std::int32_t or_zero(std::int32_t v) { return v < 0 ? 0 : v; }

std::int32_t locus(int ref) { return prim::locus_slot(ref); }

// The value of locus k for individual i; `listing` gives #f for a basics::missing_real
// trait and truncates computed values.
int data_value(std::int32_t k, std::int32_t i, bool listing) {
  const std::int32_t type = locus_data::loctyp[ix(k)];
  const std::int32_t q = locus_data::locpos[ix(k)];
  if (locus_types::ismarker(type) && k >= first_user_slot) {
    std::int32_t a1 = 0, a2 = 0;
    // Both allele columns q and q + 1 must exist. With 10 columns, q = 9 is the last that passes.
    // A q of 0 or below belongs to the SNP store and is not bounded here.
    if (q > 0 && q + 1 > ds().glocus_cols) return f;
    ped_class::get_geno(i, q, q + 1, ds(), a1, a2);
    return mk_string(text::trim(wrgtp(a1, a2, '/', "", 1, 20)));
  }
  // The base kind leaves out the dropped flag, so a dropped trait can still be read, although
  // set_data will not store to it.
  const std::int32_t cls = locus_types::basekind(type);
  if (cls == 12 && k < first_user_slot) {
    double v = basics::missing_real;
    read_data::autovar(i, q, locus_data::nloci, locus_data::loctyp, locus_data::locpos, ds(), v);
    return listing ? mk_number(prim::to_i64(v)) : mk_real(v);
  }
  if (q < 1 || q > ds().plocus_cols) return f;
  double v = ped_class::plocus_el(ds(), i, q);
  if (listing && v == basics::missing_real) return f;
  // Kinds 9 and 12 stay reals and the others become integers: a "y" that set_data stored as 2.0
  // reads back as 2.
  if (cls == 9 || cls == 12) return mk_real(v);
  return mk_number(prim::to_i64(v));
}

// One value of an individual-indexed accessor.
int individual_value(int op, std::int32_t i, std::int32_t k, bool listing) {
  const ped_class::Ped_data& w = ds();
  switch (op) {
    case 609:
    case 612: return mk_number(i);
    case 610: return mk_number(w.pedno[ix(i)]);
    case 611: return mk_string(text::rtrim(w.id[ix(i)]));
    case 613: return mk_number(or_zero(w.fa[ix(i)]));
    case 614: return mk_number(or_zero(w.mo[ix(i)]));
    case 615: return mk_string(wrsex(w.sex[ix(i)]));
    case 616: return mk_number(or_zero(w.imztwin[ix(i)]));
    case 617: return data_value(k, i, listing);
    default: return nil;
  }
}

// At higher verbosity, which individual (and locus) an argument picked.
void trace_individual(int op, int taken, std::int32_t i, std::int32_t k) {
  std::string row = formatter::free_text("## ") + formatter::free_int(taken) + formatter::free_int(i) +
                    formatter::free_text(text::pad(ds().id[ix(i)], 25));
  if (op == 617)
    row += formatter::free_int(k) + formatter::free_text(text::pad(locus_data::loc[ix(k)], 20));
  outstream::line(row);
}

// The value for every individual of the active pedigrees, in order.
int alldata(int op, std::int32_t k, int& count) {
  int out = nil;
  Keep ko(out);
  count = 0;
  for (std::int32_t p = 1; p <= ds().nped; ++p) {
    if (!active(p)) continue;
    // num[p] is the index of the last individual of pedigree p, so a pedigree starts one after
    // num[p - 1]. With num = 0, 3, 5, pedigree 2 covers individuals 4 and 5.
    for (std::int32_t i = ds().num[ix(p - 1)] + 1; i <= ds().num[ix(p)]; ++i) {
      out = cons(individual_value(op, i, k, true), out);
      ++count;
    }
  }
  return reverse(out);
}

void individuals(int op) {
  std::int32_t k = 0;
  int args = scm_args;
  if (op == 617) {
    k = locus(arg1());
    if (k == 0) return error0("Expected locus name or index!");
    args = cdr(scm_args);
  }
  // These two return a bare value instead of a list when there is just one: for a single
  // reference, or when the listing covers one individual.
  const bool single_form = op == 615 || op == 617;
  if (args == nil) {
    int count = 0;
    int all = alldata(op, k, count);
    if (single_form && count == 1) return s_return(car(all));
    return s_return(all);
  }
  const bool indices_only = op == 610 || op == 613 || op == 614 || op == 616;
  const bool names_too = op == 615 || op == 617 || op == 611 || op == 612;
  int out = nil;
  Keep ko(out);
  int values = 0;
  int last = nil;
  Keep kl(last);
  int taken = 0;
  for (int x = args; is_pair(x); x = cdr(x)) {
    int ref = car(x);
    ++taken;
    // Ops that take indices only skip strings. For 611 and 612 an argument of the wrong type still
    // yields #f, so their results stay in step with the arguments; the other ops drop it. A
    // reference of the right type that finds nobody gives #f in all of them.
    bool kind_ok = is_integer(ref) || (!indices_only && is_string(ref));
    if (!kind_ok && !(op == 611 || op == 612)) continue;
    std::int32_t i = kind_ok ? individual(ref) : 0;
    // An individual in an inactive pedigree counts as not found for this op, while 611 still gives
    // its ID.
    if (op == 612 && i != 0 && !active(ds().pedno[ix(i)])) i = 0;
    if (single_form && i != 0 && eval_verbosity >= 1) trace_individual(op, taken, i, k);
    last = i == 0 ? f : individual_value(op, i, k, false);
    out = cons(last, out);
    ++values;
  }
  (void)names_too;
  // If the only reference was skipped, values is 0 and the answer is nil, not #f.
  if (single_form && cdr(args) == nil) return s_return(values == 1 ? last : nil);
  s_return(reverse(out));
}

void pedigree_lists(int op) {
  int out = nil;
  Keep ko(out);
  if (scm_args == nil) {
    // Going from the last pedigree down to the first gives the list in dataset order without a
    // reverse.
    for (std::int32_t p = ds().nped; p >= 1; --p) {
      if (op == 604 && !active(p)) continue;
      if (op == 609) continue;
      int v = op == 608 ? mk_number(ds().num[ix(p)] - ds().num[ix(p - 1)]) : name_of(p);
      out = cons(v, out);
    }
    if (op == 609) {
      int count = 0;
      return s_return(alldata(609, 0, count));
    }
    return s_return(out);
  }
  for (int x = scm_args; is_pair(x); x = cdr(x)) {
    int ref = car(x);
    if (op == 604 || op == 607) {
      if (is_string(ref)) {
        out = cons(ref, out);
      } else if (is_integer(ref)) {
        std::int32_t p = pedigree(ref);
        // Op 607 names any pedigree in range, 604 only an active one; otherwise the entry is #f.
        out = cons(p != 0 && (op == 607 || active(p)) ? name_of(p) : f, out);
      }
      continue;
    }
    std::int32_t p = pedigree(ref);
    if (op == 608) {
      // Size is the difference of two cumulative counts, and an unknown pedigree gives #f, which
      // keeps one entry per argument.
      out = cons(p == 0 ? f : mk_number(ds().num[ix(p)] - ds().num[ix(p - 1)]), out);
      continue;
    }
    // The individuals of all the pedigrees go into one flat list. An unknown pedigree adds
    // nothing, and an inactive one is included, unlike in the listing without arguments.
    if (p != 0)
      for (std::int32_t i = ds().num[ix(p - 1)] + 1; i <= ds().num[ix(p)]; ++i) out = cons(mk_number(i), out);
  }
  s_return(reverse(out));
}

void set_active(int level_cell) {
  std::int32_t p = pedigree(arg1());
  if (p == 0 || !is_number(level_cell)) return error0("Expected pedigree index and activity level!");
  ped_class::Ped_data& w = ds();
  auto level = static_cast<std::int32_t>(ivalue(level_cell));
  w.actset[ix(p)] = level;
  // maxact is raised to the size of a pedigree made active and is not lowered when one is switched
  // off. With maxact 10, activating a pedigree of 14 makes it 14, and it stays 14 afterwards.
  if (level >= 1) {
    std::int32_t size = w.num[ix(p)] - w.num[ix(p - 1)];
    if (w.maxact < size) w.maxact = size;
  }
  s_retbool(true);
}

// Stores a value of locus k for individual i.
void set_data(std::int32_t i, std::int32_t k, int value) {
  ped_class::Ped_data& w = ds();
  const std::int32_t type = locus_data::loctyp[ix(k)];
  const std::int32_t q = locus_data::locpos[ix(k)];
  const bool str = is_string(value);
  std::string_view s = str ? chars_of(value) : std::string_view();
  if (locus_types::ismarker(type) && k >= first_user_slot) {
    // A slash is tried first, then a colon. The colon form is stored with negated alleles: alleles
    // coded 1 and 2 become -1 and -2.
    std::size_t sep = str ? s.find('/') : std::string_view::npos;
    bool filled = false;
    if (str && sep == std::string_view::npos) {
      sep = s.find(':');
      filled = sep != std::string_view::npos;
    }
    if (sep == std::string_view::npos) return error0("Expected a genotype!");
    // Alleles are coded as the file readers code them, for the store that
    // holds the marker.
    const std::int32_t store = q <= 0 ? w.hassnps : 0;
    const std::string_view note = locus_data::locnotes[ix(k)];
    std::int32_t a1 = allele_tokens::marker_allele(s.substr(0, sep), store, note);
    std::int32_t a2 = allele_tokens::marker_allele(s.substr(sep + 1), store, note);
    if (filled) {
      a1 = -a1;
      a2 = -a2;
    }
    // Ordering has to follow the negation, because changing the signs reverses the order of two
    // alleles.
    ped_class::order_alleles(a1, a2);
    if (q > 0 && q + 1 > w.glocus_cols) return s_retbool(false);
    // A refusal by the store comes back as #f, not as an error.
    if (ped_class::set_geno(i, q, q + 1, w, a1, a2) != 0) return s_retbool(false);
    return s_retbool(true);
  }
  const std::int32_t cls = locus_types::kind(type);
  if (cls == 12) return error0("Cannot set computed variables!");
  const bool stored_here = q >= 1 && q <= w.plocus_cols;
  if (locus_types::same_loctyp(type, 9) || locus_types::same_loctyp(type, 11)) {
    if (is_number(value)) {
      if (!stored_here) return s_retbool(false);
      ped_class::plocus_el(w, i, q) = rvalue(value);
      return s_retbool(true);
    }
    // The missing value is stored but the answer is #f, so #f from this branch does not mean that
    // nothing changed.
    if (str && text::rtrim(s) == "x") {
      if (stored_here) ped_class::plocus_el(w, i, q) = basics::missing_real;
      return s_retbool(false);
    }
    return error0("Expected a number!");
  }
  if (locus_types::same_loctyp(type, 10)) {
    std::string_view v = str ? text::rtrim(s) : std::string_view("?");
    // 0.0 stands for an unknown letter and is never stored: "y" gives 2, "n" gives 1, "x" the
    // missing value, and a value that is no string falls through to the error.
    double x = v == "y" ? 2.0 : v == "n" ? 1.0 : v == "x" ? basics::missing_real : 0.0;
    if (x == 0.0) return error0("Expected [ynx]!");
    if (!stored_here) return s_retbool(false);
    ped_class::plocus_el(w, i, q) = x;
    return s_retbool(true);
  }
  // Another trait kind, or a dropped trait: nothing is stored.
  s_retbool(false);
}

void setter(int op) {
  bool bad_pair = false;
  int second = arg2();
  // Ops 606 and 621 address a pedigree, so they must leave before the first argument is looked up
  // as an individual.
  if (op == 606) return set_active(second);
  if (op == 621) {
    if (!is_string(second)) return error0("Expected replacement pedigree ID string!");
    std::int32_t p = pedigree(arg1());
    if (p == 0) return error0("Expected pedigree ID or index!");
    text::assign(ds().pedigree[ix(p)], chars_of(second));
    // Look-ups keyed on the pedigree name must not use the old name.
    pedigree_data::hashtab.uptodate = false;
    return s_retbool(true);
  }
  std::int32_t i = individual(arg1(), true, bad_pair);
  // Tested before i == 0, because a malformed pair also returns 0 and would otherwise get the
  // general message.
  if (bad_pair) return error0("Expected pedigree and individual ID strings!");
  if (i == 0) return error0("Expected individual ID or index!");
  ped_class::Ped_data& w = ds();
  switch (op) {
    case 620:
      if (!is_string(second)) return error0("Expected replacement ID string!");
      text::assign(w.id[ix(i)], chars_of(second));
      // Both keyings contain the individual ID, so a new ID makes either table stale; the next
      // look-up rebuilds it.
      pedigree_data::hashtab.uptodate = false;
      return s_retbool(true);
    case 622: {
      if (!is_string(second)) return error0("Expected replacement sex string!");
      std::string_view s = chars_of(second);
      // Only the first character counts, so "male", "m" and "1" all store 1. An empty string
      // becomes a blank and ends in the error.
      char c = s.empty() ? ' ' : s.front();
      if (c == 'm' || c == '1') {
        w.sex[ix(i)] = 1;
        return s_retbool(true);
      }
      if (c == 'f' || c == '2') {
        w.sex[ix(i)] = 2;
        return s_retbool(true);
      }
      if (c == 'x') {
        w.sex[ix(i)] = ped_class::missing_value;
        return s_retbool(false);
      }
      return error0("Expected [mfx]!");
    }
    case 623: {
      std::int32_t k = locus(second);
      if (k == 0) return error0("Expected locus name or index!");
      return set_data(i, k, arg3());
    }
    default: return;
  }
}

void peds(int op) {
  const ped_class::Ped_data& w = ds();
  switch (op) {
    case 601: return s_return(mk_number(w.nobs));
    case 602: return s_return(mk_number(w.nped));
    case 603: return s_return(mk_number(ped_class::active_pedigrees(w)));
    case 605: {
      int out = nil;
      Keep ko(out);
      // Consed from the last pedigree back, so the levels come out in pedigree order, inactive
      // ones included.
      for (std::int32_t p = w.nped; p >= 1; --p) out = cons(mk_number(w.actset[ix(p)]), out);
      return s_return(out);
    }
    case 604:
    case 607:
    case 608: return pedigree_lists(op);
    case 609:
      if (scm_args == nil) {
        int count = 0;
        return s_return(alldata(609, 0, count));
      }
      return pedigree_lists(op);
    case 606:
    case 620:
    case 621:
    case 622:
    case 623: return setter(op);
    // Ops 610 to 617 arrive here; individuals tells them apart itself.
    default: return individuals(op);
  }
}

}  // namespace

// Two ranges, because 618 and 619 have no case in peds and would fall into its default branch.
void install_ped_prims() {
  for (int op = 601; op <= 617; ++op) register_prim(op, prim::guarded<peds>);
  for (int op = 620; op <= 623; ++op) register_prim(op, prim::guarded<peds>);
}

}  // namespace scheme_lang
