// Arithmetic and pair primitives (opcodes 46-57).  Integers stay exact (and
// wrap on overflow) for as long as every argument is an integer; the first
// real turns the accumulation into double arithmetic.
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>

#include "foundations/outstream.hpp"
#include "foundations/units.hpp"
#include "scripting/scheme/scheme_lang.hpp"
#include "scripting/scheme/scheme_prim_util.hpp"

namespace scheme_lang {

namespace prim {

// Truncates towards zero and clamps where a plain cast would be undefined: NaN gives 0, an
// out-of-range value the nearer end of the range. ivalue instead gives 0 for a real once its
// magnitude reaches 9.2e18.
std::int64_t to_i64(double x) {
  if (std::isnan(x)) return 0;
  // As a double this literal rounds up to 2^63, so the test must be >=; with > the value 2^63
  // itself would reach the cast.
  if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

// Counts the distinct pairs along the cdr chain, 0 for a non-pair. It ends on circular lists too,
// so assq_prim can use it as a loop bound. For a, b, c with c leading back to b, the pointers meet
// at c, mu is 1, lam is 2 and the result is 3.
int chain_length(int c) {
  // Floyd: find whether the chain comes round; if so, count the pairs before
  // the cycle and the pairs of the cycle once each.
  int slow = c, fast = c;
  bool cycle = false;
  while (is_pair(fast) && is_pair(cdr(fast))) {
    slow = cdr(slow);
    fast = cdr(cdr(fast));
    if (slow == fast) {
      cycle = true;
      break;
    }
  }
  if (!cycle) {
    int n = 0;
    for (int x = c; is_pair(x); x = cdr(x)) ++n;
    return n;
  }
  int mu = 0;
  slow = c;
  // The meeting point lies a whole number of cycles from the head, so stepping both pointers
  // singly brings them together at the first pair of the cycle.
  while (slow != fast) {
    slow = cdr(slow);
    fast = cdr(fast);
    ++mu;
  }
  int lam = 1;
  for (int x = cdr(slow); x != slow; x = cdr(x)) ++lam;
  return mu + lam;
}

// After chain_length steps a finite chain, proper or dotted, stands on its non-pair end, while a
// circular one is still on a pair.
bool is_circular(int c) {
  int n = chain_length(c);
  int x = c;
  for (int i = 0; i < n; ++i) x = cdr(x);
  return is_pair(x);
}


}  // namespace prim

namespace {

using prim::wadd;
using prim::wmul;
using prim::wsub;

// + and *: fold over the arguments from 0 or 1.
void add_mul(bool add) {
  // With no arguments the loop is skipped and the integer 0 or 1 is returned.
  const char* msg = add ? "Argument to + is not a number: " : "Argument to * is not a number: ";
  bool exact = true;
  std::int64_t ia = add ? 0 : 1;
  double ra = 0.0;
  for (int x = scm_args; is_pair(x); x = cdr(x)) {
    int a = car(x);
    if (!is_number(a)) {
      error1(msg, a);
      return;
    }
    if (exact && is_integer(a)) {
      ia = add ? wadd(ia, ivalue(a)) : wmul(ia, ivalue(a));
      continue;
    }
    // The integer total moves to ra once, at the first real; later integers are added as doubles.
    // (+ 1 2 0.5) reaches ia = 3, then ra = 3.0, and returns 3.5.
    if (exact) {
      ra = static_cast<double>(ia);
      exact = false;
    }
    double v = rvalue(a);
    ra = add ? ra + v : ra * v;
  }
  s_return(exact ? mk_number(ia) : mk_real(ra));
}

void subtract() {
  const char* msg = "Argument to - is not a number: ";
  int first = arg1();
  if (!is_number(first)) {
    error1(msg, first);
    return;
  }
  int rest = cdr(scm_args);
  // A single argument is negated, keeping its integer or real kind.
  if (!is_pair(rest)) {
    if (is_integer(first))
      s_return(mk_number(prim::wneg(ivalue(first))));
    else
      s_return(mk_real(-rvalue(first)));
    return;
  }
  bool exact = is_integer(first);
  std::int64_t ia = exact ? ivalue(first) : 0;
  double ra = exact ? 0.0 : rvalue(first);
  for (int x = rest; is_pair(x); x = cdr(x)) {
    int a = car(x);
    if (!is_number(a)) {
      error1(msg, a);
      return;
    }
    if (exact && is_integer(a)) {
      ia = wsub(ia, ivalue(a));
      continue;
    }
    if (exact) {
      ra = static_cast<double>(ia);
      exact = false;
    }
    ra -= rvalue(a);
  }
  s_return(exact ? mk_number(ia) : mk_real(ra));
}

// Works in doubles throughout, so even two integers give a real: (/ 6 3) returns 2.0. One argument
// gives its reciprocal.
void divide() {
  const char* msg = "Argument to / is not a number: ";
  int first = arg1();
  if (!is_number(first)) {
    error1(msg, first);
    return;
  }
  double acc = rvalue(first);
  int rest = cdr(scm_args);
  if (!is_pair(rest)) {
    s_return(mk_real(1.0 / acc));
    return;
  }
  for (int x = rest; is_pair(x); x = cdr(x)) {
    int a = car(x);
    if (!is_number(a)) {
      error1(msg, a);
      return;
    }
    double d = rvalue(a);
    if (d == 0.0) {
      error0("Divided by zero!");
      return;
    }
    acc /= d;
  }
  s_return(mk_real(acc));
}

// Reals go through to_i64 rather than ivalue, so a huge one saturates instead of turning into 0.
std::int64_t truncated(int a) { return is_integer(a) ? ivalue(a) : prim::to_i64(rvalue(a)); }

void quotient() {
  const char* msg = "Argument to quotient is not a number: ";
  int first = arg1();
  if (!is_number(first)) {
    error1(msg, first);
    return;
  }
  std::int64_t acc = truncated(first);
  for (int x = cdr(scm_args); is_pair(x); x = cdr(x)) {
    int a = car(x);
    if (!is_number(a)) {
      error1(msg, a);
      return;
    }
    // The divisor is truncated before the zero test, so 0.5 counts as zero here, whereas remainder
    // accepts it.
    std::int64_t d = truncated(a);
    if (d == 0) {
      error0("Divided by zero!");
      return;
    }
    acc = prim::wdiv(acc, d);
  }
  s_return(mk_number(acc));
}

void remainder() {
  const char* msg = "Argument to rem is not a number: ";
  int first = arg1();
  if (!is_number(first)) {
    error1(msg, first);
    return;
  }
  bool exact = is_integer(first);
  std::int64_t ia = exact ? ivalue(first) : 0;
  double ra = exact ? 0.0 : rvalue(first);
  for (int x = cdr(scm_args); is_pair(x); x = cdr(x)) {
    int a = car(x);
    if (!is_number(a)) {
      error1(msg, a);
      return;
    }
    if (rvalue(a) == 0.0) {
      error0("Divided by zero!");
      return;
    }
    if (exact && is_integer(a)) {
      ia = prim::wrem(ia, ivalue(a));
      continue;
    }
    if (exact) {
      ra = static_cast<double>(ia);
      exact = false;
    }
    // Reached once any operand so far is real: (rem 7 2.5) sets ra to 7.0 and leaves 2.0, with the
    // sign of the dividend.
    ra = std::fmod(ra, rvalue(a));
  }
  s_return(exact ? mk_number(ia) : mk_real(ra));
}

void modulo() {
  int a = arg1(), b = arg2();
  if (!is_integer(a) || !is_integer(b)) {
    error0("Arguments must be integer!");
    return;
  }
  std::int64_t d = ivalue(b);
  if (d == 0) {
    error0("Modulo x 0 not allowed!");
    return;
  }
  std::int64_t r = prim::wrem(ivalue(a), d);
  // Shifts a nonzero remainder to the sign of the divisor: -7 and 3 give -1, then 2; 7 and -3 give
  // 1, then -2. The operands of wadd have opposite signs, so it cannot overflow.
  if (r != 0 && ((r < 0) != (d < 0))) r = wadd(r, d);
  s_return(mk_number(r));
}

void arith(int op) {
  switch (op) {
    case 46:
      add_mul(true);
      return;
    case 47:
      subtract();
      return;
    case 48:
      add_mul(false);
      return;
    case 49:
      divide();
      return;
    case 50:
      quotient();
      return;
    case 51:
      remainder();
      return;
    case 52:
      modulo();
      return;
    case 53:
      if (!is_pair(arg1())) {
        error0("Unable to car for a non-cons cell!");
        return;
      }
      s_return(car(arg1()));
      return;
    case 54:
      if (!is_pair(arg1())) {
        error0("Unable to cdr for a non-cons cell!");
        return;
      }
      s_return(cdr(arg1()));
      return;
    case 55: {
      // The evaluator's fresh argument list becomes the pair: nothing is
      // allocated.  Without arguments there is no list to reuse.
      if (!is_pair(scm_args)) {
        error0("cons needs two arguments!");
        return;
      }
      // Read before the cdr is overwritten, since arg2 reaches the value through that link. The
      // list (1 2) becomes the pair (1 . 2).
      int second = arg2();
      mem[static_cast<std::size_t>(scm_args)].cdr = second;
      s_return(scm_args);
      return;
    }
    case 56:
    case 57: {
      int p = arg1();
      if (!is_pair(p)) {
        error0(op == 56 ? "Unable to set-car! for a non-cons cell!"
                        : "Unable to set-cdr! for a non-cons cell!");
        return;
      }
      int v = arg2();
      if (op == 56)
        mem[static_cast<std::size_t>(p)].car = v;
      else
        mem[static_cast<std::size_t>(p)].cdr = v;
      // Both setters change the pair in place and return that same pair, not the undefined value.
      s_return(p);
      return;
    }
    // Ends no step, so an opcode added to the registered range needs its own case above.
    default:
      return;
  }
}

}  // namespace

void install_arith_prims() {
  // The range must match the cases of arith.
  for (int op = 46; op <= 57; ++op) register_prim(op, prim::guarded<arith>);
}

}  // namespace scheme_lang
