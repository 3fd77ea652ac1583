// Predicates, numeric comparison and the mathematical functions (opcodes
// 58-78 and 110-127).
#include <cmath>
#include <cstdint>
#include <string>

#include "foundations/rngs.hpp"
#include "scripting/scheme/scheme_lang.hpp"
#include "scripting/scheme/scheme_prim_util.hpp"

namespace scheme_lang {
namespace {

// Comparison of every later argument with the first one (not with its
// neighbour), so (< 1 3 2) holds.
void compare(int op) {
  const char* msg = "Comparison argument is not a number: ";
  int first = arg1();
  if (!is_number(first)) {
    error1(msg, first);
    return;
  }
  bool exact = is_integer(first);
  for (int x = cdr(scm_args); is_pair(x); x = cdr(x)) {
    int a = car(x);
    if (!is_number(a)) {
      error1(msg, a);
      return;
    }
    int c;  // sign of later - first
    if (exact && is_integer(a)) {
      std::int64_t u = ivalue(a), v = ivalue(first);
      c = u < v ? -1 : (u > v ? 1 : 0);
    } else {
      double u = rvalue(a), v = rvalue(first);
      if (std::isnan(u) || std::isnan(v)) {
        s_retbool(false);
        return;
      }
      c = u < v ? -1 : (u > v ? 1 : 0);
    }
    bool ok = false;
    switch (op) {
      case 66: ok = c == 0; break;
      case 67: ok = c > 0; break;
      case 68: ok = c < 0; break;
      case 69: ok = c >= 0; break;
      case 70: ok = c <= 0; break;
      default: break;
    }
    if (!ok) {
      s_retbool(false);
      return;
    }
  }
  s_retbool(true);
}

// The sign tests: integers by their full value.
void sign_test(int op) {
  int a = arg1();
  if (!is_number(a)) {
    const char* name = op == 63 ? "zero?" : (op == 64 ? "positive?" : "negative?");
    error1(std::string("Argument to ") + name + " is not a number: ", a);
    return;
  }
  int c;
  if (is_integer(a)) {
    std::int64_t v = ivalue(a);
    c = v < 0 ? -1 : (v > 0 ? 1 : 0);
  } else {
    double v = rvalue(a);
    if (std::isnan(v)) {
      s_retbool(false);
      return;
    }
    c = v < 0 ? -1 : (v > 0 ? 1 : 0);
  }
  s_retbool(op == 63 ? c == 0 : (op == 64 ? c > 0 : c < 0));
}

// min and max: exact while every argument is an integer.
void extremum(bool want_min) {
  int first = arg1();
  if (!is_number(first)) {
    error0(want_min ? "Min needs at least one argument!" : "Max needs at least one argument!");
    return;
  }
  bool exact = is_integer(first);
  std::int64_t ie = exact ? ivalue(first) : 0;
  double re = exact ? 0.0 : rvalue(first);
  for (int x = cdr(scm_args); is_pair(x); x = cdr(x)) {
    int a = car(x);
    if (!is_number(a)) {
      error1(want_min ? "Argument to min is not a number: " : "Argument to max is not a number: ", a);
      return;
    }
    if (exact && is_integer(a)) {
      std::int64_t v = ivalue(a);
      if (want_min ? v < ie : v > ie) ie = v;
      continue;
    }
    if (exact) {
      re = static_cast<double>(ie);
      exact = false;
    }
    double v = rvalue(a);
    if (std::isnan(re) || (want_min ? v < re : v > re)) re = v;
  }
  s_return(exact ? mk_number(ie) : mk_real(re));
}

// Whole square root of a non-negative integer, or -1 when it has none.
std::int64_t exact_sqrt(std::int64_t v) {
  if (v < 0) return -1;
  auto r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
  // Correct the double estimate by a step or two either way.
  while (r > 0 && (r > 3037000499LL || r * r > v)) --r;
  while (r < 3037000499LL && (r + 1) * (r + 1) <= v) ++r;
  return r * r == v ? r : -1;
}

void math1(int op) {
  int a = arg1();
  static const char* const names[] = {"exp",  "log",  "sin",      "cos",   "tan", "asin",
                                      "acos", "atan", "sqrt",     "truncate", "round", "abs"};
  if (!is_number(a)) {
    error1(std::string("Argument to ") + names[op - 110] + " is not a number: ", a);
    return;
  }
  double x = rvalue(a);
  switch (op) {
    case 110: s_return(mk_real(std::exp(x))); return;
    case 111: s_return(mk_real(std::log(x))); return;
    case 112: s_return(mk_real(std::sin(x))); return;
    case 113: s_return(mk_real(std::cos(x))); return;
    case 114: s_return(mk_real(std::tan(x))); return;
    case 115: s_return(mk_real(std::asin(x))); return;
    case 116: s_return(mk_real(std::acos(x))); return;
    case 117: s_return(mk_real(std::atan(x))); return;
    case 118:
      if (is_integer(a)) {
        std::int64_t r = exact_sqrt(ivalue(a));
        if (r >= 0) {
          s_return(mk_number(r));
          return;
        }
      }
      s_return(mk_real(std::sqrt(x)));
      return;
    case 119: s_return(mk_real(std::trunc(x))); return;
    case 120: s_return(mk_real(std::round(x))); return;  // halves away from zero
    case 121:
      if (is_integer(a)) {
        std::int64_t v = ivalue(a);
        s_return(mk_number(v < 0 ? prim::wneg(v) : v));
      } else {
        s_return(mk_real(std::fabs(x)));
      }
      return;
    default: return;
  }
}

void expt() {
  int a = arg1(), b = arg2();
  if (!is_number(a) || !is_number(b)) {
    error1("Argument to expt is not a number: ", is_number(a) ? b : a);
    return;
  }
  if (is_integer(a) && is_integer(b) && ivalue(b) >= 0) {
    std::int64_t base = ivalue(a), p = ivalue(b), r = 1;
    while (p > 0) {
      if (p & 1) r = prim::wmul(r, base);
      base = prim::wmul(base, base);
      p >>= 1;
    }
    s_return(mk_number(r));
    return;
  }
  s_return(mk_real(std::pow(rvalue(a), rvalue(b))));
}

void inexact_to_exact() {
  int a = arg1();
  if (!is_number(a)) {
    error0("inexact->exact needs a numerical argument!");
    return;
  }
  if (is_integer(a)) {
    s_return(a);
    return;
  }
  double x = rvalue(a);
  if (!std::isfinite(x) || x != std::trunc(x)) {
    error0("inexact->exact needs an integral numerical argument!");
    return;
  }
  if (x >= 9223372036854775807.0 || x < -9223372036854775808.0) {
    error0("inexact->exact argument is beyond the integer range!");
    return;
  }
  s_return(mk_number(static_cast<std::int64_t>(x)));
}

void random_prim() {
  int a = arg1();
  float u = rngs::random();
  if (is_integer(a) && ivalue(a) > 0) {
    std::int64_t n = ivalue(a);
    // Single precision, as the generator's deviates are.
    auto j = static_cast<std::int64_t>(u * static_cast<float>(n)) + 1;
    s_return(mk_number(j < n ? j : n));
    return;
  }
  s_return(mk_real(static_cast<double>(u)));
}

void pred(int op) {
  int a = arg1();
  switch (op) {
    case 58: s_retbool(a == f); return;
    case 59: s_retbool(a == t || a == f); return;
    case 60: s_retbool(is_integer(a)); return;
    case 61: s_retbool(is_real(a)); return;
    case 62: s_retbool(a == nil); return;
    case 63:
    case 64:
    case 65: sign_test(op); return;
    case 66:
    case 67:
    case 68:
    case 69:
    case 70: compare(op); return;
    case 71: s_retbool(is_symbol(a)); return;
    case 72: s_retbool(is_number(a)); return;
    case 73: s_retbool(is_string(a)); return;
    case 74: s_retbool(is_proc(a) || is_closure(a) || is_continuation(a)); return;
    case 75: s_retbool(is_pair(a)); return;
    case 76: s_retbool(a == nil || (is_pair(a) && list_length(a) >= 0)); return;
    case 77: s_retbool(a == arg2()); return;
    case 78: s_retbool(eqv(a, arg2())); return;
    case 122: expt(); return;
    case 123: extremum(true); return;
    case 124: extremum(false); return;
    case 125: inexact_to_exact(); return;
    case 126:
      if (!is_integer(a)) {
        error0("exact->inexact needs an integer argument!");
        return;
      }
      s_return(mk_real(static_cast<double>(ivalue(a))));
      return;
    case 127: random_prim(); return;
    default:
      if (op >= 110 && op <= 121) math1(op);
      return;
  }
}

}  // namespace

void install_pred_prims() {
  for (int op = 58; op <= 78; ++op) register_prim(op, prim::guarded<pred>);
  for (int op = 110; op <= 127; ++op) register_prim(op, prim::guarded<pred>);
}

}  // namespace scheme_lang
