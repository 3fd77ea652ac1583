// Control, list and heap primitives: force, reverse, append, length, assq,
// closures, the collector and heap growth, the composed car/cdr accessors
// (801-828) and the duplicate and set indices (901-904).
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "scripting/scheme/scheme_lang.hpp"
#include "scripting/scheme/scheme_prim_util.hpp"

namespace scheme_lang {

void install_primitives() {
  install_arith_prims();
  install_pred_prims();
  install_string_prims();
  install_control_prims();
  install_system_prims();
  install_port_prims();
  install_list_prims();
  install_stats_prims();
  install_loci_prims();
  install_ped_prims();
  install_table_prims();
}

namespace {

void append_prim() {
  if (!is_pair(scm_args)) {
    s_return(nil);
    return;
  }
  int result = arg1();
  int rest = cdr(scm_args);
  int copy = nil;
  Keep kr(result), kc(copy);
  for (; is_pair(rest); rest = cdr(rest)) {  // rest stays reachable from scm_args
    int v = car(rest);
    if (result == nil) {
      result = v;
      continue;
    }
    if (list_length(result) < 0) {
      if (prim::is_circular(result))
        error0("Argument to append is not a list: circular");
      else
        error1("Argument to append is not a list: ", result);
      return;
    }
    // Copy into new cells in reverse, then turn the copy round onto v.
    copy = nil;
    for (int x = result; is_pair(x); x = cdr(x)) copy = cons(car(x), copy);
    int tail = v;
    while (copy != nil) {
      int next = cdr(copy);
      mem[static_cast<std::size_t>(copy)].cdr = tail;
      tail = copy;
      copy = next;
    }
    result = tail;
  }
  s_return(result);
}

void assq_prim() {
  int key = arg1();
  int x = arg2();
  int limit = prim::chain_length(x);
  for (int k = 0; k < limit; ++k, x = cdr(x)) {
    int e = car(x);
    if (!is_pair(e)) {
      error0("Unable to handle non-pair element");
      return;
    }
    if (car(e) == key) {
      s_return(e);
      return;
    }
  }
  s_return(f);
}

// 801-828: the letters between c and r, right to left, from the number.
void cxr(int op) {
  int first, steps;
  if (op <= 804) {
    first = 801;
    steps = 2;
  } else if (op <= 812) {
    first = 805;
    steps = 3;
  } else {
    first = 813;
    steps = 4;
  }
  int path = op - first;
  int x = arg1();
  for (int i = 0; i < steps; ++i) {
    if (!is_pair(x)) {
      error0("Expected pair!");
      return;
    }
    x = ((path >> i) & 1) ? cdr(x) : car(x);
  }
  s_return(x);
}

// Buckets of earlier elements by content, so that the eqv tests of the index
// primitives do not compare every pair of elements.
struct EqvIndex {
  std::unordered_multimap<std::uint64_t, int> buckets;  // hash -> position
  std::vector<int> cells;                                 // position -> cell

  static std::uint64_t hash(int c) {
    if (is_string(c)) return std::hash<std::string_view>{}(chars_of(c)) * 3 + 1;
    if (is_number(c)) return static_cast<std::uint64_t>(mem[static_cast<std::size_t>(c)].number) * 3 + 2;
    return static_cast<std::uint64_t>(c) * 3;
  }
  // Position of the first stored element eqv to c, or -1.
  int find(int c) const {
    int best = -1;
    auto range = buckets.equal_range(hash(c));
    for (auto it = range.first; it != range.second; ++it) {
      int pos = it->second;
      if ((best < 0 || pos < best) && eqv(cells[static_cast<std::size_t>(pos)], c)) best = pos;
    }
    return best;
  }
  void add(int c) {
    int pos = static_cast<int>(cells.size());
    cells.push_back(c);
    buckets.emplace(hash(c), pos);
  }
};

// The elements of a proper list (none for anything else).
std::vector<int> elements(int list) {
  std::vector<int> v;
  if (list_length(list) < 0) return v;
  for (int x = list; is_pair(x); x = cdr(x)) v.push_back(car(x));
  return v;
}

// A list of #t/#f or numbers built from the back, the entries coded as
// -2 #f, -1 #t, k >= 0 the integer k.
void return_entries(const std::vector<std::int64_t>& e) {
  int list = nil;
  Keep kl(list);
  for (std::size_t i = e.size(); i-- > 0;) {
    std::int64_t v = e[i];
    int cell = v == -2 ? f : (v == -1 ? t : mk_number(v));
    list = cons(cell, list);
  }
  s_return(list);
}

void index_prims(int op) {
  // The elements stay reachable from scm_args while new cells are made.
  std::vector<int> x = elements(arg1());
  std::vector<std::int64_t> out(x.size());
  if (op == 901 || op == 902) {
    EqvIndex seen;
    for (std::size_t i = 0; i < x.size(); ++i) {
      int j = seen.find(x[i]);
      if (op == 901)
        out[i] = j < 0 ? -2 : j;
      else
        out[i] = j < 0 ? -1 : -2;
      if (j < 0) seen.add(x[i]);
    }
  } else {
    std::vector<int> y = elements(arg2());
    EqvIndex in_y;
    for (int c : y) in_y.add(c);
    std::vector<bool> paired(y.size(), false);
    for (std::size_t i = 0; i < x.size(); ++i) {
      int j = in_y.find(x[i]);
      bool got = false;
      if (j >= 0 && !paired[static_cast<std::size_t>(j)]) {
        paired[static_cast<std::size_t>(j)] = true;
        got = true;
      }
      if (op == 904) got = !got;
      out[i] = got ? -1 : -2;
    }
  }
  return_entries(out);
}

void control(int op) {
  int a = arg1();
  switch (op) {
    case 79:
      if (is_promise(a)) {
        code = a;
        scm_args = nil;
        oper = 8;
        return;
      }
      s_return(a);
      return;
    case 85:
      if (a != nil && list_length(a) < 0) {
        error0("argument of reverse must be a list");
        return;
      }
      s_return(reverse(a));
      return;
    case 86: append_prim(); return;
    case 90:
      gc(nil, nil, 1);
      s_retbool(true);
      return;
    case 91:
      if (!is_pair(scm_args)) {
        gc(nil, nil, 1);
      } else if (is_number(a)) {
        std::int64_t n = ivalue(a);
        if (n > 2000000000) {
          error1("memory-allocate -- argument out of range: ", a);
          return;
        }
        setup_mem(static_cast<int>(n));
      } else {
        error0("memory-allocate -- argument must be a number!");
        return;
      }
      s_retbool(true);
      return;
    case 92:
      if (is_pair(scm_args)) {
        if (!is_number(a)) {
          error0("new segment -- argument must be a number!");
          return;
        }
        // A step below one cell would leave a full heap unable to grow.
        std::int64_t n = ivalue(a);
        if (n < 1 || n > 2000000000) {
          error1("new segment -- argument out of range: ", a);
          return;
        }
        cell_segment = static_cast<int>(n);
      }
      outstream::line("Allocation of new memory in increments of " + formatter::iw(cell_segment, 0) +
                      " cells");
      s_return(mk_number(cell_segment));
      return;
    case 102: {
      int n = list_length(a);
      if (n < 0) {
        if (prim::is_circular(a))
          error0("Not a list: circular");
        else
          error1("Not a list:", a);
        return;
      }
      s_return(mk_number(n));
      return;
    }
    case 103: assq_prim(); return;
    case 107:
      if (is_closure(a)) {
        s_return(cons(lambda, car(a)));
        return;
      }
      s_return(f);
      return;
    case 108: s_retbool(is_closure(a)); return;
    case 109: s_retbool(is_macro(a)); return;
    default:
      if (op >= 801 && op <= 828) {
        cxr(op);
      } else if (op >= 901 && op <= 904) {
        index_prims(op);
      }
      return;
  }
}

}  // namespace

void install_control_prims() {
  for (int op : {79, 85, 86, 90, 91, 92, 102, 103, 107, 108, 109}) register_prim(op, prim::guarded<control>);
  for (int op = 801; op <= 828; ++op) register_prim(op, prim::guarded<control>);
  for (int op = 901; op <= 904; ++op) register_prim(op, prim::guarded<control>);
}

}  // namespace scheme_lang
