// The locus table, the statistic stores and command passing seen from
// Scheme (opcodes 501-522).  A locus reference is the n-th declared locus
// (slot n+16) or a name looked up in the locus-name hash; references that
// name no locus are skipped.
#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/text.hpp"
#include "numerics/statresults.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/scheme/scheme_lang.hpp"
#include "scripting/scheme/scheme_prim_util.hpp"

namespace scheme_lang {
namespace {

constexpr std::int32_t first_user_slot = 17;
constexpr std::string_view type_letters = "mxmhiyhtqacsd";

using basics::ix;

// The slot of a locus looked up by name (first 20 characters), 0 if none.
std::int32_t slot_of_name(std::string_view name) {
  std::string key(text::rtrim(name.substr(0, std::min(name.size(), locus_data::name_length))));
  if (locus_data::lochash.size == 0) return 0;
  std::int32_t k = idhash_class::find_hashtab(key, locus_data::loc, locus_data::lochash);
  return k >= 1 && k <= locus_data::nloci ? k : 0;
}

}  // namespace

std::int32_t prim::locus_slot(int ref) {
  std::int32_t k = 0;
  if (is_integer(ref)) {
    std::int64_t n = ivalue(ref);
    if (n < 1 || n > locus_data::nloci) return 0;
    k = static_cast<std::int32_t>(n) + first_user_slot - 1;
  } else if (is_string(ref)) {
    k = slot_of_name(chars_of(ref));
  }
  return k >= 1 && k <= locus_data::nloci ? k : 0;
}

namespace {

std::int32_t slot_of(int ref) { return prim::locus_slot(ref); }

std::string type_letter(std::int32_t code) {
  auto letter = [](std::int32_t c) -> std::string {
    if (c >= 1 && c <= static_cast<std::int32_t>(type_letters.size())) return std::string(1, type_letters[ix(c - 1)]);
    return c == 0 ? std::string() : std::string("?");
  };
  std::int32_t c = locus_types::kind(code);
  if (!locus_types::isactive(c)) return "d" + letter(locus_types::basekind(c));
  std::string s = letter(c);
  return s.empty() ? "?" : s;
}

int trimmed_string(std::string_view s) { return mk_string(text::rtrim(s)); }

// The value of one locus for a getter.
int getter_value(int op, std::int32_t k) {
  switch (op) {
    case 502:
    case 504: return trimmed_string(locus_data::loc[ix(k)]);
    case 506: return mk_string(type_letter(locus_data::loctyp[ix(k)]));
    case 508: return mk_number(k);
    case 509: {
      double v = locus_data::locstat[ix(k)];
      return v == locus_data::missing_value ? f : mk_real(v);
    }
    case 511: return trimmed_string(locus_data::locnotes[ix(k)]);
    case 513: {
      const auto& w = locus_data::wloc;
      if (w.size() < 2 || w[1] < 1) return f;
      for (std::size_t r = 1; r < w.size() && w[r] >= 1; ++r)
        if (w[r] == k) return mk_number(static_cast<std::int64_t>(r));
      return f;
    }
    case 514: return mk_real(locus_data::map[ix(k)]);
    case 516: return trimmed_string(locus_data::group[ix(k)]);
    default: return nil;
  }
}

// The getters over references: one value for one argument, else the list
// of the values of the references not skipped.  With no argument, every
// slot of the table.
void getter(int op) {
  int out = nil;
  Keep ko(out);
  if (scm_args == nil) {
    if (op == 508 || op == 511 || op == 513) return s_return(nil);
    for (std::int32_t k = locus_data::nloci; k >= 1; --k) out = cons(getter_value(op, k), out);
    return s_return(out);
  }
  if (cdr(scm_args) == nil) {
    std::int32_t k = slot_of(arg1());
    return s_return(k == 0 ? nil : getter_value(op, k));
  }
  for (int x = scm_args; is_pair(x); x = cdr(x)) {
    std::int32_t k = slot_of(car(x));
    if (k != 0) out = cons(getter_value(op, k), out);
  }
  s_return(reverse(out));
}

// The type selector of ls and nloci: 0 every locus, -1 not dropped.
std::int32_t selector_code(int a) {
  if (is_integer(a)) return static_cast<std::int32_t>(ivalue(a));
  std::string_view s;
  if (is_string(a)) s = chars_of(a);
  else if (is_symbol(a)) s = symname(a);
  else return 0;
  if (s.empty()) return 0;
  if (s.front() == 'A') return -1;
  std::int32_t c = locus_types::loccode(s.front());
  if (c == 16 && s.size() == 2) {
    std::int32_t d = locus_types::loccode(s[1]);
    if (d >= 1 && d <= 15) c += d;
  }
  return c;
}

bool selected(std::int32_t type, std::int32_t code) {
  if (code == 0) return true;
  if (code == -1) return locus_types::isactive(type);
  if (code == 16) return !locus_types::isactive(type);
  return locus_types::same_loctyp(type, code);
}

void list_loci(int op) {
  std::int32_t code = scm_args == nil ? 0 : selector_code(arg1());
  if (op == 503) {
    if (code == 0) return s_return(mk_number(locus_data::nloci));
    std::int64_t n = 0;
    for (std::int32_t k = 1; k <= locus_data::nloci; ++k) n += selected(locus_data::loctyp[ix(k)], code);
    return s_return(mk_number(n));
  }
  int out = nil;
  Keep ko(out);
  for (std::int32_t k = locus_data::nloci; k >= 1; --k)
    if (selected(locus_data::loctyp[ix(k)], code)) out = cons(trimmed_string(locus_data::loc[ix(k)]), out);
  s_return(out);
}

// The type change: markers stay markers, traits stay among q, a and c, and
// anything may become computed.  A marker held in the SNP store keeps that
// storage bit.
void set_type(std::int32_t k, int value) {
  std::string_view s = is_string(value) ? chars_of(value) : std::string_view();
  char letter = s.empty() ? ' ' : s.front();
  std::int32_t fresh = is_string(value) ? locus_types::loccode(letter) : 0;
  if (fresh == 0) return error0("Expected locus type: character in [mqcaxyih]!");
  std::int32_t& stored = locus_data::loctyp[ix(k)];
  // The code without the SNP-store flag; a dropped marker of the SNP store
  // also loses the dropped flag here (its flags stay in stored).
  std::int32_t old = locus_types::iscompressed(stored) && !locus_types::isactive(stored)
                         ? locus_types::basekind(stored)
                         : locus_types::kind(stored);
  bool traits = locus_types::istrait(old) && locus_types::istrait(fresh);
  if (traits || (locus_types::ismarker(old) && locus_types::ismarker(fresh))) {
    stored = stored - old + fresh;
    return s_return(mk_string(std::string(1, letter)));
  }
  if (locus_types::isspecial(fresh)) {
    stored = locus_types::computed;
    return s_return(mk_string("s"));
  }
  s_retbool(false);
}

void setter(int op) {
  if (scm_args == nil) return s_return(nil);
  std::int32_t k = slot_of(arg1());
  int value = arg2();
  switch (op) {
    case 505:
      if (!is_string(value)) return error0("Expected a locus name!");
      break;
    case 510:
    case 515:
      if (!is_number(value)) return error0("Expected a number!");
      break;
    case 512:
      if (!is_string(value)) return error0("Expected a string annotation !");
      break;
    case 517:
      if (!is_string(value)) return error0("Expected a string!");
      break;
    default: break;
  }
  if (k == 0) return s_return(nil);
  switch (op) {
    case 505:
      text::assign(locus_data::loc[ix(k)], chars_of(value));
      locus_data::lochash.uptodate = false;
      break;
    case 507: return set_type(k, value);
    case 510: locus_data::locstat[ix(k)] = rvalue(value); break;
    case 512: text::assign(locus_data::locnotes[ix(k)], chars_of(value)); break;
    case 515: locus_data::map[ix(k)] = rvalue(value); break;
    case 517: text::assign(locus_data::group[ix(k)], chars_of(value)); break;
    default: break;
  }
  s_retbool(true);
}

// Slot of a locpos reference: an integer is the slot itself; 0 when refused.
std::int32_t slot_of_position_ref(int ref) {
  std::int32_t k = 0;
  if (is_integer(ref)) {
    std::int64_t n = ivalue(ref);
    if (n >= 1 && n <= locus_data::nloci) k = static_cast<std::int32_t>(n);
  } else if (is_string(ref)) {
    k = slot_of_name(chars_of(ref));
  }
  return k;
}

// Whether position q lies within the columns the store of a locus of the
// given type holds: the SNP store (q <= 0), the allele columns (two per
// marker) or the value columns.
bool position_in_store(std::int32_t type, std::int32_t q) {
  const ped_class::Ped_data& p = pedigree_data::work;
  if (locus_types::iscompressed(type)) {
    if (q > 0) return false;
    std::int64_t bytes = p.numcol[1];
    if (p.hassnps == 2) return -static_cast<std::int64_t>(q) + 1 <= 2 * bytes;
    return 1 - static_cast<std::int64_t>(q) <= bytes && q % 2 != 0;
  }
  if (q < 1) return false;
  if (locus_types::ismarker(type)) return static_cast<std::int64_t>(q) + 1 <= p.glocus_cols;
  return q <= p.plocus_cols;
}

void locpos_prim(int op) {
  std::int32_t k = slot_of_position_ref(arg1());
  if (k == 0) return error0("Expected a locus index 1..nloci!");
  if (op == 520) return s_return(mk_number(locus_data::locpos[ix(k)]));
  int value = arg2();
  if (!is_number(value)) return error0("Expected a number!");
  std::int64_t q = prim::to_i64(rvalue(value));
  if (k < first_user_slot || q < INT32_MIN || q > INT32_MAX ||
      !position_in_store(locus_data::loctyp[ix(k)], static_cast<std::int32_t>(q)))
    return error0("Position outside the columns of the locus's store!");
  locus_data::locpos[ix(k)] = static_cast<std::int32_t>(q);
  s_return(mk_number(q));
}

void stat_result() {
  using namespace statresults;
  std::int32_t w = whlik == 2 ? 2 : 1;
  if (scm_args == nil) return s_return(mk_real(pval));
  int a = arg1();
  if (is_integer(a)) {
    std::int64_t i = ivalue(a);
    if (i >= 1 && i <= 3) return s_return(mk_real(statval[ix(static_cast<std::int32_t>(i))]));
    return s_retbool(false);
  }
  std::string_view s;
  if (is_string(a)) s = chars_of(a);
  else if (is_symbol(a)) s = symname(a);
  else return s_retbool(false);
  s = text::rtrim(s.substr(0, std::min<std::size_t>(s.size(), 20)));
  if (s == "lik") return s_return(mk_real(mlik[ix(w)]));
  if (s == "npar") return s_return(mk_number(mpar[ix(w)]));
  if (s == "pval") return s_return(mk_real(pval));
  if (s == "stat") return s_return(mk_real(statval[1]));
  if (s == "var") return s_return(mk_real(statval[2]));
  if (s == "lrt" || s == "df") {
    std::int32_t o = 3 - w;
    double d = mlik[ix(w)] - mlik[ix(o)];
    std::int64_t kk = static_cast<std::int64_t>(mpar[ix(o)]) - mpar[ix(w)];
    if (kk < 0) {
      d = -d;
      kk = -kk;
    }
    return s == "lrt" ? s_return(mk_real(d)) : s_return(mk_number(kk));
  }
  s_retbool(false);
}

void locstat_init() {
  int a = arg1();
  if (is_string(a)) {
    std::string title(text::rtrim(chars_of(a)));
    int b = arg2();
    locus_data::setup_stat(title, is_number(b) ? static_cast<std::int32_t>(ivalue(b)) : 0);
  } else {
    locus_data::setup_stat(" ");
  }
  s_retbool(true);
}

// Queues the texts, each followed by ";", in front of the pending commands;
// the command loop takes them before reading input again.  Text that would
// not fit the command buffer queues nothing.
void pass_command() {
  std::string queued;
  for (int x = scm_args; is_pair(x); x = cdr(x)) {
    int a = car(x);
    if (is_string(a)) queued.append(chars_of(a));
    else if (is_integer(a)) queued.append(std::to_string(ivalue(a)));
    else if (is_real(a)) queued.append(text::trim(formatter::gw_readback(rvalue(a), 20, 12)));
    else if (is_symbol(a)) queued.append(symname(a));
    queued.push_back(';');
  }
  std::string_view pending = text::rtrim(iobuff::commands);
  if (queued.size() + pending.size() > iobuff::line_length)
    return error0("pass-command text does not fit the command buffer!");
  queued.append(pending);
  text::assign(iobuff::commands, queued);
  if (iobuff::ilevel != 0) iobuff::ilevold = iobuff::ilevel;
  iobuff::ilevel = 0;
  s_return(un);
}

void loci(int op) {
  switch (op) {
    case 501: return pass_command();
    case 502:
    case 503: return list_loci(op);
    case 504:
    case 506:
    case 508:
    case 509:
    case 511:
    case 513:
    case 514:
    case 516: return getter(op);
    case 505:
    case 507:
    case 510:
    case 512:
    case 515:
    case 517: return setter(op);
    case 518: return stat_result();
    case 519: return locstat_init();
    case 520:
    case 521: return locpos_prim(op);
    case 522:
      if (locus_data::lochash.uptodate) return s_retbool(false);
      lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
      return s_retbool(true);
    default: return;
  }
}

}  // namespace

void install_loci_prims() {
  for (int op = 501; op <= 522; ++op) register_prim(op, prim::guarded<loci>);
}

}  // namespace scheme_lang
