// The Scheme heap: cells, registers, allocation with growth, the
// mark-and-sweep collector (pointer-reversal marking) and value conversions.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "foundations/outstream.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "scripting/scheme/scheme_internal.hpp"

using timelib::clock_ms;

namespace scheme_lang {

std::vector<Mcell> mem;

int nil = 1, t = 2, f = 3, un = 4;

int oper = 1;
int value = 1, scm_args = 1, envir = 1, code = 1, dump = 1;
int oblist = 1, global_env = 1;
int lambda = 1, quote = 1, qquote = 1, unquote = 1, unquotesp = 1, feedto = 1;
int tok = 1;
int print_flag = 1;

int infp = 5;
int outfp = 6;
int loadstr = 26;
int portaddress[6] = {0, 21, 22, 23, 24, 25};
int nports = 0;

int memsiz = 0, nextfree = 0, fcells = 0, cell_segment = 5000;

std::string loadfil(512, ' ');
std::string rest_of_lin;
int eol = 0, currentline = 0;

std::vector<int*> keep_roots;

namespace {

using units::out_of_memory;

inline Mcell& cell(int c) { return mem[static_cast<std::size_t>(c)]; }

}  // namespace

// ---------------------------------------------------------------------------
// Character storage of a cell
// ---------------------------------------------------------------------------

std::uint32_t* Chars::make(std::size_t n, std::size_t cap) {
  if (cap > 0xFFFFFFF0u) throw std::length_error("cell text too long");
  auto* b = static_cast<std::uint32_t*>(::operator new(2 * sizeof(std::uint32_t) + cap));
  b[0] = static_cast<std::uint32_t>(n);
  b[1] = static_cast<std::uint32_t>(cap);
  return b;
}

void Chars::clear() noexcept {
  ::operator delete(b_);
  b_ = nullptr;
}

void Chars::assign(const char* s, std::size_t n) {
  if (n == 0) return clear();
  if (b_ && n <= b_[1]) {
    std::memmove(data(), s, n);
    b_[0] = static_cast<std::uint32_t>(n);
    return;
  }
  std::uint32_t* nb = make(n, n);
  std::memcpy(nb + 2, s, n);
  clear();
  b_ = nb;
}

void Chars::resize(std::size_t n) {
  std::size_t old = size();
  if (n == old) return;
  if (n == 0) return clear();
  if (b_ && n <= b_[1]) {
    if (n > old) std::memset(data() + old, 0, n - old);
    b_[0] = static_cast<std::uint32_t>(n);
    return;
  }
  std::uint32_t* nb = make(n, n);
  char* d = reinterpret_cast<char*>(nb + 2);
  if (old > 0) std::memcpy(d, data(), old);
  std::memset(d + old, 0, n - old);
  clear();
  b_ = nb;
}

void Chars::append(const char* s, std::size_t n) {
  if (n == 0) return;
  std::size_t old = size();
  if (b_ && old + n <= b_[1]) {
    std::memmove(data() + old, s, n);
    b_[0] = static_cast<std::uint32_t>(old + n);
    return;
  }
  // Room to spare, so that a string grown piece by piece is not copied anew
  // for every piece.
  std::size_t cap = old + n < 2 * old ? 2 * old : old + n;
  std::uint32_t* nb = make(old + n, cap);
  char* d = reinterpret_cast<char*>(nb + 2);
  if (old > 0) std::memcpy(d, data(), old);
  std::memcpy(d + old, s, n);
  clear();
  b_ = nb;
}

// ---------------------------------------------------------------------------
// Accessors
// ---------------------------------------------------------------------------

std::string_view chars_of(int c) {
  const Mcell& m = cell(c);
  std::size_t n = m.len > 0 ? static_cast<std::size_t>(m.len) : 0;
  if (n > m.chars.size()) n = m.chars.size();
  return std::string_view(m.chars.data(), n);
}

std::string_view symname(int sym) { return chars_of(car(sym)); }

int nargs() {
  int n = 0;
  for (int x = scm_args; is_pair(x); x = cdr(x)) ++n;
  return n;
}

int list_length(int c) {
  // Floyd's cycle check: a circular list is not a proper list.
  int n = 0;
  int slow = c;
  int x = c;
  while (is_pair(x)) {
    x = cdr(x);
    ++n;
    if ((n & 1) == 0) {
      slow = cdr(slow);
      if (slow == x && is_pair(x)) return -1;
    }
  }
  return x == nil ? n : -1;
}

// ---------------------------------------------------------------------------
// Heap
// ---------------------------------------------------------------------------

void init_mem(std::vector<Mcell>& heap, int first, int last) {
  int top = static_cast<int>(heap.size()) - 1;
  if (first < 1) first = 1;
  if (last > top) last = top;
  for (int i = first; i <= last; ++i) {
    Mcell& m = heap[static_cast<std::size_t>(i)];
    m.flag = 0;
    m.number = 0;
    m.len = 0;
    m.chars.clear();
    m.kind = -1;
    m.car = nil;
    m.cdr = nil;
  }
}

namespace {

// A cell as init_mem leaves it.
Mcell cleared_cell() {
  Mcell m;
  m.kind = -1;
  m.car = nil;
  m.cdr = nil;
  return m;
}

// mem[0..want-1], the cells added made cleared in the same pass (the
// storage doubles when it must grow, so a heap grown step by step is copied
// a bounded number of times).
void resize_cells(std::size_t want) {
  try {
    mem.resize(want, cleared_cell());
  } catch (...) {
    out_of_memory();
  }
}

}  // namespace

void setup_mem(int n) {
  if (n < 5) n = 5;
  if (memsiz == 0 || mem.empty()) {
    std::vector<Mcell>().swap(mem);
    resize_cells(static_cast<std::size_t>(n) + 1);
    mem[0] = Mcell{};  // unused
    memsiz = n;
    for (int c : {nil, t, f, un}) cell(c).flag = F_ATOM | F_MARK;
    nextfree = 5;
    fcells = n - 5;
    return;
  }
  if (memsiz >= n) return;
  // The new cells come cleared, as init_mem would leave them.
  resize_cells(static_cast<std::size_t>(n) + 1);
  if (nextfree == nil) {
    nextfree = memsiz + 1;
    fcells = n - memsiz;
  }
  memsiz = n;
}

bool cells_available(std::int64_t n) {
  constexpr std::int64_t most_cells = 2000000000;
  const std::int64_t live = static_cast<std::int64_t>(memsiz) - fcells;
  if (n < 0 || n > most_cells - live) return false;
  // Where the machine's size is not known the heap's own limit holds alone.
  return units::fits_in_memory(static_cast<double>(live + n) * static_cast<double>(sizeof(Mcell)));
}

void refill_free_list(int a, int b) {
  gc(a, b, 0);
  if (fcells >= memsiz / 2 && nextfree != nil) return;
  // Grow by the segment, or by as much as needed to leave half of the heap
  // free when the live data outgrow the segment: with a fixed step a growing
  // live set would be marked again every few thousand cells.
  std::int64_t live = static_cast<std::int64_t>(memsiz) - fcells;
  std::int64_t step = cell_segment > 0 ? cell_segment : 1000;
  if (live - fcells > step) step = live - fcells;
  std::int64_t target = static_cast<std::int64_t>(memsiz) + step;
  if (target > 2000000000) target = 2000000000;
  if (target <= memsiz) out_of_memory();
  int old = memsiz;
  int head = nextfree;
  int counted = fcells;
  setup_mem(static_cast<int>(target));
  // The new cells are clear and unreachable: thread them exactly as a second
  // sweep would (highest index first, in front of the cells the collection
  // just freed) without marking everything again.
  nextfree = head;
  for (int i = old + 1; i <= memsiz; ++i) {
    mem[static_cast<std::size_t>(i)].cdr = nextfree;
    nextfree = i;
  }
  fcells = counted + (memsiz - old);
}

void set_string(int c, std::string_view text) {
  Mcell& m = cell(c);
  try {
    m.chars.assign(text.data(), text.size());
  } catch (...) {
    out_of_memory();
  }
  m.len = static_cast<std::int32_t>(text.size());
}

int mk_string(std::string_view text) {
  int c = getcell(nil, nil);
  cell(c).flag = F_ATOM | F_STRING;
  set_string(c, text);
  return c;
}

int mk_number(std::int64_t i) {
  int c = getcell(nil, nil);
  Mcell& m = cell(c);
  m.flag = F_ATOM | F_NUMBER;
  m.kind = 1;
  m.number = i;
  return c;
}

int mk_real(double x) {
  int c = getcell(nil, nil);
  Mcell& m = cell(c);
  m.flag = F_ATOM | F_NUMBER;
  m.kind = 2;
  std::memcpy(&m.number, &x, sizeof x);
  return c;
}

namespace {

// Index of the oblist by name: the first symbol of each name, as a walk of
// the oblist from its head would find it.  Names of symbols never change
// and symbols are never reclaimed (the oblist is a root), so the index only
// grows with the oblist; it is rebuilt when the oblist is not the one it
// describes (a replaced heap).
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
std::unordered_map<std::string, int, NameHash, std::equal_to<>> symbol_index;
int indexed_oblist = 0;  // the oblist head the index describes; 0 none

void sync_symbols() {
  if (indexed_oblist == oblist && indexed_oblist != 0) return;
  symbol_index.clear();
  for (int x = oblist; is_pair(x); x = cdr(x)) symbol_index.emplace(std::string(symname(car(x))), car(x));
  indexed_oblist = oblist;
}

// sym has just been consed onto the front of the oblist under key.
void note_symbol(std::string_view key, int sym) {
  if (indexed_oblist != 0 && indexed_oblist == cdr(oblist)) {
    symbol_index.insert_or_assign(std::string(key), sym);
    indexed_oblist = oblist;
  } else {
    indexed_oblist = 0;
  }
}

}  // namespace

namespace detail {

void forget_symbols() {
  symbol_index.clear();
  indexed_oblist = 0;
}

int find_symbol(std::string_view key) {
  if (memsiz == 0) return 0;
  sync_symbols();
  auto it = symbol_index.find(key);
  return it == symbol_index.end() ? 0 : it->second;
}

}  // namespace detail

int mk_symbol(std::string_view name) {
  std::size_t n = name.size();
  while (n > 0 && name[n - 1] == ' ') --n;
  std::string_view key = name.substr(0, n);
  if (int sym = detail::find_symbol(key)) return sym;
  // The name is kept without its trailing blanks, so that it is found again
  // by any spelling that differs only in them.
  int s = mk_string(key);
  int sym = getcell(s, nil);
  Mcell& m = cell(sym);
  m.flag = F_SYMBOL;
  m.car = s;
  m.cdr = nil;
  oblist = cons(sym, oblist);
  note_symbol(symname(sym), sym);
  return sym;
}

void mk_syntax(int opcode, std::string_view name) {
  int s = mk_string(name);
  int sym = getcell(s, nil);
  Mcell& m = cell(sym);
  m.flag = F_SYNTAX | F_SYMBOL;
  m.car = s;
  m.cdr = nil;
  m.kind = opcode;
  oblist = cons(sym, oblist);
  note_symbol(symname(sym), sym);
}

void mk_proc(int opcode, std::string_view name) {
  int sym = mk_symbol(name);
  Keep ks(sym);
  int p = getcell(nil, nil);
  Mcell& m = cell(p);
  m.flag = F_ATOM | F_PROC;
  m.number = opcode;
  m.kind = 1;
  int binding = cons(sym, p);
  int frame = cons(binding, car(global_env));
  cell(global_env).car = frame;
  detail::note_global(sym, binding);
}

std::string get_substr(int c, int start, int end) {
  std::string out;
  if (end > start) out.assign(static_cast<std::size_t>(end - start), ' ');
  std::string_view s = chars_of(c);
  int len = static_cast<int>(s.size());
  int stop = len < end ? len : end;
  if (len == 0 || start < 0 || start >= stop) return out;
  for (int i = start; i < stop; ++i) out[static_cast<std::size_t>(i - start)] = s[static_cast<std::size_t>(i)];
  return out;
}

void copy_mem(const std::vector<Mcell>& from, std::vector<Mcell>& to) {
  if (to.size() < from.size()) return;
  for (std::size_t i = 0; i < from.size(); ++i) to[i] = from[i];
}

void cleanup_bank(int first, int last) {
  int top = static_cast<int>(mem.size()) - 1;
  if (first < 1) first = 1;
  if (last > top) last = top;
  for (int i = first; i <= last; ++i) {
    Mcell& m = cell(i);
    m.chars.clear();
    m.len = 0;
    m.flag = 0;
    m.number = 0;
    m.kind = -1;
    m.car = nil;
    m.cdr = nil;
  }
}

void cleanup_mem() {
  detail::forget_globals();
  detail::forget_symbols();
  // Whatever heap comes next (a new one, or an image) starts without reusable
  // frames, and may hold continuations until a collection has looked.
  detail::frame_pool = nil;
  detail::continuations_possible = true;
  cleanup_bank(1, memsiz);
  std::vector<Mcell>().swap(mem);
  memsiz = 0;
  nextfree = 0;
  fcells = 0;
  // The registers pointed into the freed heap.
  for (int* r : {&value, &scm_args, &envir, &code, &dump, &oblist, &global_env, &lambda, &quote,
                 &qquote, &unquote, &unquotesp, &feedto})
    *r = nil;
}

void init_scheme() {
  setup_mem(100);
  init_globals();
}

// ---------------------------------------------------------------------------
// Collector
// ---------------------------------------------------------------------------

void gc_mark(int root) {
  // Deutsch-Schorr-Waite: the path back to the root is kept in the reversed
  // car/cdr links; the atom bit of a non-atom says "car side entered".
  if (root < 1 || root > memsiz) return;
  Mcell* h = mem.data();
  const int nl = nil;
  int tt = nl;
  int p = root;
  int q;
mark:
  h[p].flag |= F_MARK;
  if (h[p].flag & F_ATOM) goto up;
  // The cdr side is walked once the car side is done: start fetching it now
  // so that the two misses overlap.
  __builtin_prefetch(&h[h[p].cdr]);
  q = h[p].car;
  if (q != nl && !(h[q].flag & F_MARK)) {
    h[p].flag |= F_ATOM;
    h[p].car = tt;
    tt = p;
    p = q;
    goto mark;
  }
cdr_side:
  q = h[p].cdr;
  if (q != nl && !(h[q].flag & F_MARK)) {
    h[p].cdr = tt;
    tt = p;
    p = q;
    goto mark;
  }
up:
  if (tt == nl) return;
  q = tt;
  if (h[q].flag & F_ATOM) {
    h[q].flag &= ~F_ATOM;
    tt = h[q].car;
    h[q].car = p;
    p = q;
    goto cdr_side;
  }
  tt = h[q].cdr;
  h[q].cdr = p;
  p = q;
  goto up;
}

void gc(int a, int b, int verbose) {
  std::int64_t start = clock_ms();
  detail::frame_pool = nil;
  for (int r : {nil, t, f, un}) gc_mark(r);
  gc_mark(oblist);
  gc_mark(global_env);
  gc_mark(envir);
  gc_mark(value);
  gc_mark(scm_args);
  gc_mark(code);
  gc_mark(dump);
  gc_mark(a);
  gc_mark(b);
  for (int* r : keep_roots) gc_mark(*r);

  fcells = 0;
  nextfree = nil;
  cell(nil).flag &= ~F_MARK;
  Mcell* h = mem.data();
  bool continuations = false;
  for (int i = 1; i <= memsiz; ++i) {
    Mcell& m = h[i];
    if (m.flag & F_MARK) {
      m.flag &= ~F_MARK;
      if (m.flag & F_CONTINUATION) continuations = true;
      continue;
    }
    if (m.len != 0 || !m.chars.empty()) m.chars.clear();
    m.len = 0;
    m.flag = 0;
    m.number = 0;
    m.kind = -1;
    m.car = nil;
    ++fcells;
    m.cdr = nextfree;
    nextfree = i;
  }
  detail::continuations_possible = continuations;
  if (verbose >= 1) {
    std::int64_t ms = clock_ms() - start;
    outstream::line("GC recovered " + std::to_string(fcells) + " of " + std::to_string(memsiz) +
                    " cells in " + std::to_string(ms) + " ms.");
  }
}

// ---------------------------------------------------------------------------
// Value conversions
// ---------------------------------------------------------------------------

std::string get_string(int c) { return std::string(chars_of(c)); }

void append_string(int c, std::string_view text) {
  Mcell& m = cell(c);
  try {
    if (m.len <= 0) {
      m.chars.assign(text.data(), text.size());
    } else {
      m.chars.resize(static_cast<std::size_t>(m.len));
      m.chars.append(text.data(), text.size());
    }
  } catch (...) {
    out_of_memory();
  }
  m.len = static_cast<std::int32_t>(m.chars.size());
}

void get_rarray(int list, int& n, std::vector<double>& values) {
  if (n < 1) return;
  if (values.size() < static_cast<std::size_t>(n) + 1) values.resize(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) values[static_cast<std::size_t>(i)] = 0.0;
  int x = list;
  for (int i = 1; i <= n && is_pair(x); ++i, x = cdr(x)) {
    int e = car(x);
    values[static_cast<std::size_t>(i)] = is_number(e) ? rvalue(e) : 0.0;
  }
}

void get_rarray(int list, int& n, std::vector<double>& values, double dflt) {
  if (n < 1) {
    n = 0;
    return;
  }
  if (values.size() < static_cast<std::size_t>(n) + 1) values.resize(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) values[static_cast<std::size_t>(i)] = dflt;
  if (!is_pair(list)) {
    n = 0;
    return;
  }
  int walked = 0;
  int x = list;
  while (walked < n && is_pair(x)) {
    ++walked;
    int e = car(x);
    if (is_number(e)) {
      double v = rvalue(e);
      values[static_cast<std::size_t>(walked)] = std::isnan(v) ? dflt : v;
    }
    x = cdr(x);
  }
  n = walked;
}

void get_iarray(int list, int n, std::vector<std::int32_t>& ints) {
  if (n < 1) return;
  if (ints.size() < static_cast<std::size_t>(n) + 1) ints.resize(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) ints[static_cast<std::size_t>(i)] = 0;
  int x = list;
  for (int i = 1; i <= n && is_pair(x); ++i, x = cdr(x)) {
    int e = car(x);
    ints[static_cast<std::size_t>(i)] = is_number(e) ? static_cast<std::int32_t>(ivalue(e)) : 0;
  }
}

void get_quantile(double p, int n, const std::vector<double>& values, double& q, int& status) {
  if (p < 0.0 || p > 1.0 || n < 1 || values.size() < static_cast<std::size_t>(n) + 1) {
    status = -1;
    q = 0.0;
    return;
  }
  status = 0;
  double b = p * n;
  auto at = [&](long k) {
    if (k < 1) k = 1;
    if (k > n) k = n;
    return values[static_cast<std::size_t>(k)];
  };
  if (p == 1.0) {
    q = at(n);
  } else if (b < 1.0) {
    q = at(1);
  } else {
    long lo = static_cast<long>(std::floor(b));
    long hi = static_cast<long>(std::ceil(b));
    q = (at(lo + 1) + at(hi)) / 2.0;
  }
}

}  // namespace scheme_lang
