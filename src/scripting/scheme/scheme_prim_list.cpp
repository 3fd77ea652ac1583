// List and sequence primitives (opcodes 701-715): indexing and selection,
// sequences, random positions, sorting, ranks and orders, descriptive
// statistics, quantiles, differences, ceiling and floor.  Positions in lists
// count from 0; orders and ranks count from 1.
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "foundations/sorts.hpp"
#include "foundations/timelib.hpp"
#include "scripting/scheme/scheme_lang.hpp"
#include "scripting/scheme/scheme_prim_util.hpp"

namespace scheme_lang {

// Conses x in front of list. The number is allocated while the list may be held by C++ variables
// alone, so Keep has to be in place before mk_real runs. Nothing else allocates between the new
// number and the cons that takes it.
int append_one_real(double x, int list) {
  Keep kl(list);
  int c = mk_real(x);
  return cons(c, list);
}

int append_one_number(std::int32_t n, int list) {
  Keep kl(list);
  int c = mk_number(n);
  return cons(c, list);
}

int append_one_string(std::string_view text, int list) {
  Keep kl(list);
  std::string copy(text);  // the text may live in the heap, which may move
  int c = mk_string(copy);
  return cons(c, list);
}

// Puts a[1..n] in front of list; slot 0 is not read, so a needs n + 1 entries. Walking down from n
// keeps the order: 4 7 9 is consed as 9, 7, 4. The list is passed by reference so that the
// caller's Keep covers each new head.
int append_iarray(const std::vector<std::int32_t>& a, int n, int& list) {
  for (int i = n; i >= 1; --i) list = append_one_number(a[static_cast<std::size_t>(i)], list);
  return list;
}

namespace {

// The list of reals values[1..n] (slot 0 unused).
int real_list(const std::vector<double>& values, int n) {
  int list = nil;
  Keep kl(list);
  for (int i = n; i >= 1; --i) list = append_one_real(values[static_cast<std::size_t>(i)], list);
  return list;
}

void list_tail_ref(int op) {
  int l = arg1(), k = arg2();
  if (!is_pair(l) || !is_number(k)) {
    error0("Expected list and numerical index!");
    return;
  }
  std::int64_t steps = ivalue(k);
  int x = l;
  for (std::int64_t i = 0; i < steps && is_pair(x); ++i) x = cdr(x);
  // Op 702 needs a pair to take the car of, while 701 accepts whatever tail is left unless it is
  // nil. In a proper list of 3 elements index 2 is the last that works for both, since a third
  // step reaches nil.
  if (x == nil || (op == 702 && !is_pair(x))) {
    error0("List too short!");
    return;
  }
  s_return(op == 701 ? x : car(x));
}

// A single number as index returns the bare element; a list of indices returns a list, even for
// one entry.
void list_select() {
  int l = arg1(), idx = arg2();
  if (!is_pair(l)) {
    if (l == nil && idx == nil) {
      s_return(nil);
      return;
    }
    error0("Expected list and one or more indices!");
    return;
  }
  // The elements by position; they stay reachable from the argument list.
  std::vector<int> cells;
  // The number of steps is fixed before the walk, so the loop does not depend on finding a closing
  // nil.
  int limit = prim::chain_length(l);
  int x = l;
  for (int k = 0; k < limit; ++k, x = cdr(x)) cells.push_back(car(x));
  auto element = [&](std::int64_t k, int& out) {
    if (k < 0 || k >= static_cast<std::int64_t>(cells.size())) return false;
    out = cells[static_cast<std::size_t>(k)];
    return true;
  };
  if (is_number(idx)) {
    std::int64_t k = ivalue(idx);
    int e = nil;
    if (!element(k < 0 ? -1 : k, e)) {
      error0("Index out of range!");
      return;
    }
    s_return(e);
    return;
  }
  if (idx == nil) {
    s_return(nil);
    return;
  }
  if (!is_pair(idx)) {
    error0("Expected list and one or more indices!");
    return;
  }
  // Entries that are not numbers are skipped, and one index out of range fails the whole call.
  // Repeats are allowed: indices 2 0 2 on the elements a b c give c a c.
  std::vector<int> picked;
  int nidx = prim::chain_length(idx);
  int walked = 0;
  for (int x = idx; walked < nidx; x = cdr(x), ++walked) {
    int p = car(x);
    if (!is_number(p)) continue;
    int e = nil;
    if (!element(ivalue(p), e)) {
      error0("Index out of range!");
      return;
    }
    picked.push_back(e);
  }
  int list = nil;
  Keep kl(list);
  // Consing from the last entry back makes the result follow the order of the indices.
  for (std::size_t i = picked.size(); i-- > 0;) list = cons(picked[i], list);
  s_return(list);
}

void make_list() {
  int n = arg1(), x = arg2();
  if (!is_number(n)) {
    error0("make-list needs a number of repeats for element!");
    return;
  }
  std::int64_t count = ivalue(n);
  // A count below 1 returns x itself, not a list.
  if (count < 1) {
    s_return(x);
    return;
  }
  // One cell per element is enough because all the pairs share the same x. Room is checked before
  // the first cons.
  if (!prim::room_for_list(count, 1, "make-list")) return;
  int list = nil;
  Keep kl(list);
  for (std::int64_t i = 0; i < count; ++i) {
    // A huge count is given up on an interrupt; the machine then stops.
    if (interrupt::irupt >= 1) {
      s_return(nil);
      return;
    }
    list = cons(x, list);  // x is held by scm_args
  }
  s_return(list);
}

// Returns numbers from 0..m-1. Inside, positions count from 1, and the 1 is taken off when a value
// is listed.
void sample_seq() {
  int am = arg1(), an = arg2();
  if (!is_number(am) || !is_number(an)) {
    error0("Expected two numbers (sample-seq <m> <n> ['replace]) !");
    return;
  }
  std::int64_t m = ivalue(am), n = ivalue(an);
  // The third argument is optional, so its presence is tested on the argument list before arg3 is
  // read. Passing #f also means without replacement.
  bool replace = is_pair(cdr(cdr(scm_args))) && !is_false(arg3());
  if (n < 1 || m < 1) {
    s_return(nil);
    return;
  }
  // Positions are held and returned as 32-bit numbers, so m is cut to a value below 2147483647.
  if (m > 2000000000) m = 2000000000;
  auto draw = [&]() {
    float u = rngs::random();
    // For m = 10, u = 0.37 gives 3 + 1 = 4. The float product can round up to m, which would make
    // j = m + 1; the next line brings that back to m.
    auto j = static_cast<std::int64_t>(u * static_cast<float>(m)) + 1;
    return j < m ? j : m;
  };
  // Each value is put in front of the list as it is drawn: the last value
  // comes first.
  // A pair and a number per value; without replacement the table of
  // exchanged positions takes about as much again.
  const std::int64_t values = replace || n < m ? n : m;
  if (!prim::room_for_list(values, replace ? 2 : 4, "sample-seq")) return;
  int list = nil;
  Keep kl(list);
  if (replace) {
    for (std::int64_t d = 0; d < n; ++d) {
      if (prim::interrupted()) return s_return(nil);
      list = append_one_number(static_cast<std::int32_t>(draw() - 1), list);
    }
  } else {
    // Never more draws than positions: the exchanges stay within 1..m.  A
    // position not yet exchanged holds its own number, so a large m needs
    // no array of m entries.
    std::int64_t k = n < m ? n : m;
    std::unordered_map<std::int64_t, std::int32_t> moved;
    auto at = [&](std::int64_t i) {
      auto it = moved.find(i);
      return it == moved.end() ? static_cast<std::int32_t>(i) : it->second;
    };
    for (std::int64_t d = 1; d <= k; ++d) {
      if (prim::interrupted()) return s_return(nil);
      std::int64_t j = draw();
      // Both entries are read before either is written, or the exchange would lose one of them.
      // With m = 5, n = 2 and draws 4 then 1, positions 1 and 2 end up holding 2 and 4, and the
      // result is (3 1).
      std::int32_t pd = at(d), pj = at(j);
      moved[d] = pj;
      moved[j] = pd;
    }
    // The exchanges only permute 1..m, so the first k positions hold k different numbers. They are
    // read after the last exchange because a later draw can still change an earlier position.
    for (std::int64_t d = 1; d <= k; ++d) {
      if (prim::interrupted()) return s_return(nil);
      list = append_one_number(at(d) - 1, list);
    }
  }
  s_return(list);
}

void which() {
  int l = arg1();
  if (l == nil) {
    s_return(nil);
    return;
  }
  if (!is_pair(l)) {
    error0("Expected a list!");
    return;
  }
  // Slot 0 is a filler because append_iarray starts at 1, while the stored positions count from 0.
  // For (#f 5 #f 7) the vector is 0, 1, 3 and the result is (1 3).
  std::vector<std::int32_t> pos(1);
  std::int32_t k = 0, limit = prim::chain_length(l);
  for (int x = l; k < limit; x = cdr(x), ++k)
    if (!is_false(car(x))) pos.push_back(k);
  int list = nil;
  Keep kl(list);
  append_iarray(pos, static_cast<int>(pos.size()) - 1, list);
  s_return(list);
}

void seq() {
  int n = nargs();
  if (n < 1 || n > 3) {
    error0("seq needs 1-3 numerical arguments!");
    return;
  }
  for (int x = scm_args; is_pair(x); x = cdr(x))
    if (!is_number(car(x))) {
      error0("seq needs 1-3 numerical arguments!");
      return;
    }
  // Arguments are cut to 32 bits but kept in 64-bit variables, so the differences and products
  // below cannot overflow.
  auto i32 = [](int c) { return static_cast<std::int64_t>(static_cast<std::int32_t>(ivalue(c))); };
  std::int64_t start = 1, end, step = 1;
  if (n == 1) {
    end = i32(arg1());
  } else {
    start = i32(arg1());
    end = i32(arg2());
    if (n == 3) {
      step = i32(arg3());
      if (step == 0) {
        error0("seq needs a step that is not 0!");
        return;
      }
      // When the step leads from start towards end, this moves end onto the last value reached.
      // From 1 to 10 by 4 the remainder is 1, end becomes 9 and the values are 1 5 9; from 10 to 1
      // by -4 the remainder is -1 and end becomes 2.
      end = end - (end - start) % step;
    }
  }
  // The values start, start + step, ... up to end, consed from the last.
  std::int64_t count = 0;
  if ((step > 0 && end >= start) || (step < 0 && start >= end)) count = (end - start) / step + 1;
  if (!prim::room_for_list(count, 2, "seq")) return;  // a pair and a number each
  int list = nil;
  Keep kl(list);
  for (std::int64_t i = count - 1; i >= 0; --i) {
    if (prim::interrupted()) return s_return(nil);
    list = append_one_number(static_cast<std::int32_t>(start + i * step), list);
  }
  s_return(list);
}

// Number of elements of a list for the numeric primitives (each pair once).
int count_elements(int l) { return prim::chain_length(l); }

void order_rank(int op) {
  int l = arg1();
  int n = count_elements(l);
  std::vector<double> v(static_cast<std::size_t>(n) + 1, basics::missing_real);
  int walked = n;
  get_rarray(l, walked, v, basics::missing_real);
  std::vector<std::int32_t> ord(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) ord[static_cast<std::size_t>(i)] = i;
  std::int32_t kept = n;
  if (n > 0) sorts::srank(kept, v, ord);
  std::vector<std::int32_t> out(static_cast<std::size_t>(n) + 1, 0);
  if (op == 708) {
    out = ord;
  } else {
    // Inverts the order: ord[k] is the position of the k-th value, so an order of 2 3 1 becomes
    // the ranks 3 1 2. Positions not found in the first kept entries keep the rank 0 set above.
    for (int k = 1; k <= kept; ++k) out[static_cast<std::size_t>(ord[static_cast<std::size_t>(k)])] = k;
  }
  int list = nil;
  Keep kl(list);
  append_iarray(out, n, list);
  s_return(list);
}

void sort_prim() {
  int l = arg1();
  int n = count_elements(l);
  // Alone, a non-number sorts as the missing value; with a comparison
  // procedure given (sort l <) the comparison is asked for, and `<` refuses
  // what is no number, as it does everywhere else.
  if (is_pair(cdr(scm_args))) {
    int x = l;
    for (int k = 0; k < n && is_pair(x); ++k, x = cdr(x)) {
      if (!is_number(car(x))) {
        error1("Comparison argument is not a number: ", car(x));
        return;
      }
    }
  }
  std::vector<double> v(static_cast<std::size_t>(n) + 1, basics::missing_real);
  int walked = n;
  get_rarray(l, walked, v, basics::missing_real);
  sorts::dsort(n, v);
  s_return(real_list(v, n));
}

// One pass of Welford's method in double precision.
void stats_prim() {
  int l = arg1();
  std::int64_t nobs = 0, nmiss = 0;
  double mean = 0.0, ss = 0.0, lo = 1.0e99, hi = -1.0e99;
  int steps = 0, limit = count_elements(l);
  for (int x = l; is_pair(x) && steps < limit; x = cdr(x), ++steps) {
    int e = car(x);
    double v = is_number(e) ? rvalue(e) : 0.0;
    // NaN counts as missing too, because a single one would turn the mean and the sum of squares
    // into NaN for good.
    if (!is_number(e) || std::isnan(v)) {
      ++nmiss;
      continue;
    }
    ++nobs;
    // The distance to the old mean must be taken before the mean moves, as ss needs both the old
    // and the new distance. For 2 4 6 the mean runs 2, 3, 4 and ss runs 0, 2, 8.
    double d = v - mean;
    mean += d / static_cast<double>(nobs);
    ss += d * (v - mean);
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  int list = nil;
  Keep kl(list);
  if (nobs == 0) {
    for (int i = 0; i < 4; ++i) list = cons(f, list);
  } else {
    list = append_one_real(hi, list);
    list = append_one_real(lo, list);
    list = append_one_real(ss / static_cast<double>(nobs), list);
    list = append_one_real(mean, list);
  }
  // The counts are consed last and therefore come first: nobs, nmiss, mean, variance, minimum,
  // maximum. The variance divides by nobs, so 2 4 6 has 8 / 3. With no observations the last four
  // are #f.
  list = append_one_number(static_cast<std::int32_t>(nmiss), list);
  list = append_one_number(static_cast<std::int32_t>(nobs), list);
  s_return(list);
}

void quantile_prim() {
  int l = arg1(), p = arg2();
  if (!is_pair(l)) {
    error0("Expected a list of numbers!");
    return;
  }
  int n = count_elements(l);
  std::vector<double> v(static_cast<std::size_t>(n) + 1, 0.0);
  int walked = n;
  get_rarray(l, walked, v, 0.0);
  // One sort serves all the quantiles requested below.
  sorts::dsort(n, v);
  if (is_number(p)) {
    double q = 0.0;
    int status = 0;
    get_quantile(rvalue(p), n, v, q, status);
    if (status != 0) {
      error0("Requested quantile outside of 0..1!");
      return;
    }
    s_return(mk_real(q));
    return;
  }
  // An empty list passes this test and gives an empty result, since the loop below then takes no
  // step.
  if (p != nil && !is_pair(p)) {
    error0("Expected a single quantile or list of quantiles!");
    return;
  }
  std::vector<double> qs(1);
  int steps = 0, limit = count_elements(p);
  for (int x = p; is_pair(x) && steps < limit; x = cdr(x), ++steps) {
    int e = car(x);
    if (!is_number(e)) {
      error1("Expected a quantile!", e);
      return;
    }
    double q = 0.0;
    int status = 0;
    get_quantile(rvalue(e), n, v, q, status);
    if (status != 0) {
      error1("Requested quantile outside of 0..1!", e);
      return;
    }
    qs.push_back(q);
  }
  s_return(real_list(qs, static_cast<int>(qs.size()) - 1));
}

void differences() {
  int l = arg1();
  // The numbers may also come as separate arguments; the argument list itself is then walked.
  if (l != nil && !is_pair(l)) l = scm_args;
  std::vector<double> d(1);
  bool have = false;
  double prev = 0.0;
  int steps = 0, limit = count_elements(l);
  for (int x = l; is_pair(x) && steps < limit; x = cdr(x), ++steps) {
    int e = car(x);
    // Skipping leaves prev as it was, so the next difference spans the gap: 3, a string, 8, 10
    // gives 5 2.
    if (!is_number(e)) continue;
    double v = rvalue(e);
    if (have) d.push_back(v - prev);
    prev = v;
    have = true;
  }
  s_return(real_list(d, static_cast<int>(d.size()) - 1));
}

void ceil_floor(int op) {
  int a = arg1();
  if (!is_number(a)) {
    s_return(f);
    return;
  }
  double x = op == 714 ? std::ceil(rvalue(a)) : std::floor(rvalue(a));
  // Beyond the integer range the whole real is kept.
  if (!std::isfinite(x) || std::fabs(x) >= 9223372036854775807.0) {
    s_return(mk_real(x));
    return;
  }
  // The cast is defined only because the branch above took out NaN, the infinities and magnitudes
  // from 2 to the power 63 up.
  s_return(mk_number(static_cast<std::int64_t>(x)));
}

void lists(int op) {
  switch (op) {
    case 701:
    case 702: list_tail_ref(op); return;
    case 703: list_select(); return;
    case 704: make_list(); return;
    case 705: sample_seq(); return;
    case 706: which(); return;
    case 707: seq(); return;
    case 708:
    case 710: order_rank(op); return;
    case 709: sort_prim(); return;
    case 711: stats_prim(); return;
    case 712: quantile_prim(); return;
    case 713: differences(); return;
    case 714:
    case 715: ceil_floor(op); return;
    default: return;
  }
}

}  // namespace

// The range matches the cases of lists. A new opcode needs both a wider loop and a case, since the
// default branch sets no result.
void install_list_prims() {
  for (int op = 701; op <= 715; ++op) register_prim(op, prim::guarded<lists>);
}

}  // namespace scheme_lang
