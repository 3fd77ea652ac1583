// The evaluator: frame discipline on the heap-held dump, the error entry
// points, and states 0-45 (top-level cycle, eval, apply, special forms,
// eval/apply/call/cc as procedures).
#include <vector>

#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/scheme/scheme_internal.hpp"

namespace scheme_lang {

namespace detail {

namespace {

// Index of the global frame: the binding of each symbol, by the symbol's
// cell index (0: not indexed).  The frame holds one binding per symbol
// (define replaces), bindings are never removed while the heap lives, and
// cells never move, so an entry stays valid until the heap or the global
// environment is replaced.  Symbols live on the oblist and are never
// reclaimed, so no entry is left behind by the collector either.
std::vector<int> global_index;
int indexed_env = 0;

}  // namespace

int frame_pool = 1;
bool continuations_possible = true;

void forget_globals() {
  global_index.clear();
  indexed_env = 0;
}

void note_global(int sym, int binding) {
  if (indexed_env != global_env) {
    global_index.clear();
    indexed_env = global_env;
  }
  if (sym < 1) return;
  std::size_t k = static_cast<std::size_t>(sym);
  if (k >= global_index.size()) {
    std::size_t n = static_cast<std::size_t>(memsiz) + 1;
    if (n <= k) n = k + 1;
    global_index.resize(n, 0);
  }
  global_index[k] = binding;
}

int lookup(int sym, int env) {
  for (int fr = env; is_pair(fr); fr = cdr(fr)) {
    if (fr == global_env && indexed_env == global_env) {
      std::size_t k = static_cast<std::size_t>(sym);
      if (k < global_index.size() && global_index[k] != 0) return global_index[k];
    }
    for (int b = car(fr); is_pair(b); b = cdr(b)) {
      if (car(car(b)) == sym) {
        if (fr == global_env) note_global(sym, car(b));
        return car(b);
      }
    }
  }
  return 0;
}

void add_binding(int env, int sym, int val) {
  int b = cons(sym, val);
  int frame = cons(b, car(env));
  mem[static_cast<std::size_t>(env)].car = frame;
  if (env == global_env) note_global(sym, b);
}

void define_in(int env, int sym, int val) {
  for (int b = car(env); is_pair(b); b = cdr(b)) {
    if (car(car(b)) == sym) {
      mem[static_cast<std::size_t>(car(b))].cdr = val;
      return;
    }
  }
  add_binding(env, sym, val);
}

int mk_closure(int c, int e) {
  int x = getcell(c, e);
  Mcell& m = mem[static_cast<std::size_t>(x)];
  m.flag = F_CLOSURE;
  m.car = c;
  m.cdr = e;
  return x;
}

}  // namespace detail

using namespace detail;

namespace {

inline void set_flag(int c, std::int32_t fl) { mem[static_cast<std::size_t>(c)].flag = fl; }

// A new empty frame in front of env.
int new_frame(int env) { return cons(nil, env); }

}  // namespace

// ---------------------------------------------------------------------------
// Frames and errors
// ---------------------------------------------------------------------------

namespace {

// A frame made of five new cells.
[[gnu::noinline]] void s_save_new(int opcode, int args, int c) {
  Keep ka(args), kc(c);
  dump = cons(c, dump);
  dump = cons(envir, dump);
  dump = cons(args, dump);
  int n = mk_number(opcode);
  dump = cons(n, dump);
}

}  // namespace

void s_save(int opcode, int args, int c) {
  if (frame_pool != nil) {
    // A popped frame: the same five cells, filled as a new one would be.
    int fr = frame_pool;
    int p2 = cdr(fr);
    int p3 = cdr(p2);
    int p4 = cdr(p3);
    frame_pool = cdr(p4);
    mem[static_cast<std::size_t>(car(fr))].number = opcode;
    mem[static_cast<std::size_t>(p2)].car = args;
    mem[static_cast<std::size_t>(p3)].car = envir;
    mem[static_cast<std::size_t>(p4)].car = c;
    mem[static_cast<std::size_t>(p4)].cdr = dump;
    dump = fr;
    return;
  }
  s_save_new(opcode, args, c);
}

void s_return(int x) {
  value = x;
  // A malformed or empty dump (only a damaged heap could give one) ends the
  // evaluation instead of running an arbitrary state.
  int fr = dump;
  if (!is_pair(fr) || !is_integer(car(fr))) {
    dump = nil;
    machine_stop = true;
    return;
  }
  oper = static_cast<int>(ivalue(car(fr)));
  int p2 = cdr(fr);
  scm_args = car(p2);
  int p3 = cdr(p2);
  envir = car(p3);
  int p4 = cdr(p3);
  code = car(p4);
  dump = cdr(p4);
  // Nothing else refers to the popped frame unless a continuation saved it.
  if (!continuations_possible && is_pair(p2) && is_pair(p3) && is_pair(p4)) {
    mem[static_cast<std::size_t>(p4)].cdr = frame_pool;
    frame_pool = fr;
  }
}

void s_retbool(bool flag) { s_return(flag ? t : f); }

namespace {

void where() {
  // The input line with a caret where the reader stands.
  std::string& b = line();
  std::size_t used = trimmed_length(b);
  std::size_t pos = currentline > 0 ? static_cast<std::size_t>(currentline) : 0;
  if (pos > b.size()) pos = b.size();
  std::string s = "   At: \"";
  s.append(b, 0, pos < used ? pos : used);
  if (pos > used) s.append(pos - used, ' ');
  s.push_back('^');
  if (pos < used) s.append(b, pos, used - pos);
  s.push_back('"');
  outstream::screen_line();
  outstream::screen_line(s);
}

}  // namespace

void error0(std::string_view message) {
  int s = mk_string(message);
  scm_args = cons(s, nil);
  oper = 83;
  where();
}

void error1(std::string_view message, int irritant) {
  Keep ki(irritant);
  int s = mk_string(message);
  Keep ks(s);
  int x = cons(irritant, nil);
  scm_args = cons(s, x);
  oper = 83;
  where();
}

// ---------------------------------------------------------------------------
// Helpers of the Scheme library
// ---------------------------------------------------------------------------

bool eqv(int a, int b) {
  if (a == b) return true;
  if (is_string(a) && is_string(b)) return chars_of(a) == chars_of(b);
  if (is_number(a) && is_number(b))
    return mem[static_cast<std::size_t>(a)].number == mem[static_cast<std::size_t>(b)].number;
  return false;
}

bool isbound(std::string_view name) {
  if (memsiz == 0) return false;
  int sym = find_symbol(text::rtrim(name));
  return sym != 0 && lookup(sym, envir) != 0;
}

int reverse(int list) {
  int r = nil;
  int x = list;
  Keep kr(r), kx(x);
  for (; is_pair(x); x = cdr(x)) r = cons(car(x), r);
  return r;
}

namespace {

// The values collected by states 7, 21 and 27 (newest first) in the order
// they were collected.  The list is fresh and, while no continuation can
// hold a frame that saved part of it, referred to by scm_args alone, so it
// is turned round in place; otherwise a re-entered continuation would find
// its saved part changed, and a reversed copy is made.
int collected_in_order(int list) {
  if (continuations_possible) return reverse(list);
  int r = nil;
  int x = list;
  while (is_pair(x)) {
    int next = cdr(x);
    mem[static_cast<std::size_t>(x)].cdr = r;
    r = x;
    x = next;
  }
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// States 0-25
// ---------------------------------------------------------------------------

namespace {

// States 0-25 that are not among the few every evaluation step goes through.
[[gnu::noinline]] void opexe0_rest(int op) {
  switch (op) {
    case 0:
      return do_load();
    case 1:
      if (mlevel != 3) outstream::line();
      dump = nil;
      envir = global_env;
      s_save(4, nil, nil);
      s_save(2, nil, nil);
      if (mlevel == 1 && infp == 5) {
        outstream::screen(iobuff::prompt_string);
        outstream::flush();
      }
      oper = 3;
      return;
    case 3:
      return read_start();
    case 4:
      outfp = outstream::outstr;
      print_flag = 1;
      scm_args = value;
      s_save(1, nil, nil);
      print_depth = 0;
      oper = 100;
      return;
    case 8:
      if (is_proc(code)) {
        oper = static_cast<int>(mem[static_cast<std::size_t>(code)].number);
        return;
      }
      if (is_closure(code)) {
        int lam = car(code);
        envir = new_frame(cdr(code));
        int params = car(lam);
        int args = scm_args;
        for (; is_pair(params); params = cdr(params), args = cdr(args)) {
          if (!is_pair(args)) return error0("Too few arguments");
          add_binding(envir, car(params), car(args));
        }
        if (params != nil) {
          if (!is_symbol(params)) return error0("Syntax error in closure");
          add_binding(envir, params, args);
        }
        code = cdr(lam);
        scm_args = nil;
        oper = 15;
        return;
      }
      if (is_continuation(code)) {
        dump = cdr(code);
        return s_return(is_pair(scm_args) ? car(scm_args) : nil);
      }
      return error0("Illegal function");
    case 10:
      return s_return(mk_closure(code, envir));
    case 11: {
      if (!is_proc(code)) {
        // Reached as a special form: its operands are evaluated like a
        // procedure's, then this state runs again with them in scm_args.
        int p = getcell(nil, nil);
        Mcell& m = mem[static_cast<std::size_t>(p)];
        m.flag = F_ATOM | F_PROC;
        m.number = 11;
        m.kind = 1;
        value = p;
        scm_args = nil;
        oper = 7;
        return;
      }
      int x = arg1();
      if (is_pair(x) && car(x) == lambda) x = cdr(x);
      if (!is_pair(x)) return error1("make-closure -- argument is not a lambda expression:", arg1());
      int env = is_pair(cdr(scm_args)) ? arg2() : envir;
      return s_return(mk_closure(x, env));
    }
    case 13: {
      int name, x;
      if (is_pair(car(code))) {
        name = car(car(code));
        x = cons(cdr(car(code)), cdr(code));
        x = cons(lambda, x);
      } else {
        name = car(code);
        x = car(cdr(code));
      }
      if (!is_symbol(name)) return error0("Variable is not symbol");
      Keep kx(x);
      s_save(14, nil, name);
      code = x;
      oper = 5;
      return;
    }
    case 14:
      define_in(envir, code, value);
      return s_return(code);
    case 18:
      s_save(19, nil, car(code));
      code = car(cdr(code));
      oper = 5;
      return;
    case 19: {
      int b = lookup(code, envir);
      if (!b) return error1("Unbound variable", code);
      mem[static_cast<std::size_t>(b)].cdr = value;
      return s_return(value);
    }
    case 20:
      scm_args = nil;
      value = code;
      code = is_symbol(car(code)) ? car(cdr(code)) : car(code);
      oper = 21;
      return;
    case 21:
    case 27:
      scm_args = cons(value, scm_args);
      if (is_pair(code)) {
        s_save(op, scm_args, cdr(code));
        code = car(cdr(car(code)));
        scm_args = nil;
        oper = 5;
        return;
      }
      scm_args = collected_in_order(scm_args);
      code = car(scm_args);
      scm_args = cdr(scm_args);
      oper = op == 21 ? 22 : 28;
      return;
    case 22: {
      envir = new_frame(envir);
      bool named = is_symbol(car(code));
      int vals = scm_args;
      for (int b = named ? car(cdr(code)) : car(code); is_pair(b); b = cdr(b), vals = cdr(vals))
        add_binding(envir, car(car(b)), car(vals));
      if (named) {
        int names = nil;
        Keep kn(names);
        for (int b = car(cdr(code)); is_pair(b); b = cdr(b)) names = cons(car(car(b)), names);
        names = reverse(names);
        int lam = cons(names, cdr(cdr(code)));
        int clo = mk_closure(lam, envir);
        add_binding(envir, car(code), clo);
        code = cdr(cdr(code));
      } else {
        code = cdr(code);
      }
      scm_args = nil;
      oper = 15;
      return;
    }
    case 23:
      if (!is_pair(car(code))) {
        envir = new_frame(envir);
        code = cdr(code);
        oper = 15;
        return;
      }
      s_save(24, cdr(code), car(code));
      code = car(cdr(car(car(code))));
      oper = 5;
      return;
    case 24:
      envir = new_frame(envir);
      oper = 25;
      return;
    case 25:
      add_binding(envir, car(car(code)), value);
      code = cdr(code);
      if (is_pair(code)) {
        s_save(25, scm_args, code);
        code = car(cdr(car(code)));
        scm_args = nil;
        oper = 5;
        return;
      }
      code = scm_args;
      scm_args = nil;
      oper = 15;
      return;
    default:
      return;
  }
}

}  // namespace

// The states of eval, apply and the forms every program is made of run here
// without the set-up cost of the full switch; the others in opexe0_rest.
void opexe0(int op) {
  switch (op) {
    case 2:
      code = value;
      oper = 5;
      return;
    case 5:
      if (is_symbol(code)) {
        int b = lookup(code, envir);
        if (b) return s_return(cdr(b));
        return error1("Unbound variable", code);
      }
      if (is_pair(code)) {
        int head = car(code);
        if (is_syntax(head)) {
          code = cdr(code);
          oper = mem[static_cast<std::size_t>(head)].kind;
          return;
        }
        s_save(6, nil, code);
        code = head;
        oper = 5;
        return;
      }
      return s_return(code);
    case 6:
      if (is_macro(value)) {
        s_save(9, nil, nil);
        scm_args = cdr(code);
        code = value;
        oper = 8;
        return;
      }
      code = cdr(code);
      oper = 7;
      return;
    case 7:
      scm_args = cons(value, scm_args);
      if (is_pair(code)) {
        s_save(7, scm_args, cdr(code));
        code = car(code);
        scm_args = nil;
        oper = 5;
        return;
      }
      scm_args = collected_in_order(scm_args);
      code = car(scm_args);
      scm_args = cdr(scm_args);
      oper = 8;
      return;
    case 9:
      code = value;
      oper = 5;
      return;
    case 12:
      return s_return(car(code));
    case 15:
      if (!is_pair(code)) return s_return(code);
      if (is_pair(cdr(code))) s_save(15, nil, cdr(code));
      code = car(code);
      oper = 5;
      return;
    case 16:
      s_save(17, nil, cdr(code));
      code = car(code);
      oper = 5;
      return;
    case 17:
      code = !is_false(value) ? car(code) : car(cdr(code));
      oper = 5;
      return;
    default:
      return opexe0_rest(op);
  }
}

// ---------------------------------------------------------------------------
// States 26-45
// ---------------------------------------------------------------------------

void opexe1(int op) {
  switch (op) {
    case 26:
      envir = new_frame(envir);
      scm_args = nil;
      value = code;
      code = car(code);
      oper = 27;
      return;
    case 27:
      return opexe0(27);
    case 28: {
      int vals = scm_args;
      for (int b = car(code); is_pair(b); b = cdr(b), vals = cdr(vals)) add_binding(envir, car(car(b)), car(vals));
      code = cdr(code);
      scm_args = nil;
      oper = 15;
      return;
    }
    case 29:
      if (!is_pair(code)) return error0("Syntax error in cond");
      s_save(30, nil, code);
      code = car(car(code));
      oper = 5;
      return;
    case 30:
      if (!is_false(value)) {
        code = cdr(car(code));
        if (!is_pair(code)) return s_return(value);
        if (car(code) == feedto) {
          if (!is_pair(cdr(code))) return error0("Syntax error in cond");
          int x = cons(value, nil);
          x = cons(quote, x);
          x = cons(x, nil);
          code = cons(car(cdr(code)), x);
          oper = 5;
          return;
        }
        oper = 15;
        return;
      }
      code = cdr(code);
      if (!is_pair(code)) return s_return(nil);
      s_save(30, nil, code);
      code = car(car(code));
      oper = 5;
      return;
    case 31: {
      int x = cons(nil, code);
      int p = mk_closure(x, envir);
      set_flag(p, F_CLOSURE | F_PROMISE);
      return s_return(p);
    }
    case 32:
      if (!is_pair(code)) return s_return(t);
      s_save(33, nil, cdr(code));
      code = car(code);
      oper = 5;
      return;
    case 33:
      if (value == f || !is_pair(code)) return s_return(value);
      s_save(33, nil, cdr(code));
      code = car(code);
      oper = 5;
      return;
    case 34:
      if (!is_pair(code)) return s_return(f);
      s_save(35, nil, cdr(code));
      code = car(code);
      oper = 5;
      return;
    case 35:
      if (!is_false(value) || !is_pair(code)) return s_return(value);
      s_save(35, nil, cdr(code));
      code = car(code);
      oper = 5;
      return;
    case 36:
      s_save(37, nil, cdr(code));
      code = car(code);
      oper = 5;
      return;
    case 37: {
      int x = cons(nil, code);
      int p = mk_closure(x, envir);
      set_flag(p, F_CLOSURE | F_PROMISE);
      return s_return(cons(value, p));
    }
    case 38:
      if (!is_symbol(car(code))) return error0("Variable is not symbol");
      s_save(39, nil, car(code));
      code = car(cdr(code));
      oper = 5;
      return;
    case 39:
      // Only a closure becomes a macro: marking another value (a number, or
      // one of the fixed cells #t, #f, ()) would change it everywhere.
      if (!is_closure(value)) return error1("define-macro -- value is not a closure:", value);
      set_flag(value, flag_of(value) | F_MACRO);
      define_in(envir, code, value);
      return s_return(code);
    case 40:
      s_save(41, nil, cdr(code));
      code = car(code);
      oper = 5;
      return;
    case 41:
      for (int x = code; is_pair(x); x = cdr(x)) {
        int clause = car(x);
        int head = car(clause);
        if (!is_pair(head)) {
          s_save(42, nil, cdr(clause));
          code = head;
          oper = 5;
          return;
        }
        for (int d = head; is_pair(d); d = cdr(d)) {
          if (eqv(car(d), value)) {
            code = cdr(clause);
            oper = 15;
            return;
          }
        }
      }
      return s_return(nil);
    case 42:
      if (!is_false(value)) {
        oper = 15;
        return;
      }
      return s_return(nil);
    case 43:
      code = arg1();
      scm_args = nil;
      oper = 5;
      return;
    case 44: {
      code = arg1();
      int rest = cdr(scm_args);
      if (!is_pair(rest) || !is_pair(cdr(rest))) {
        scm_args = car(rest);
      } else {
        int p = rest;
        while (is_pair(cdr(cdr(p)))) p = cdr(p);
        mem[static_cast<std::size_t>(p)].cdr = car(cdr(p));
        scm_args = rest;
      }
      oper = 8;
      return;
    }
    case 45: {
      code = arg1();
      int k = getcell(nil, nil);
      continuations_possible = true;
      Mcell& m = mem[static_cast<std::size_t>(k)];
      m.flag = F_CONTINUATION;
      m.car = nil;
      m.cdr = dump;
      scm_args = cons(k, nil);
      oper = 8;
      return;
    }
    default:
      return;
  }
}

}  // namespace scheme_lang
