// The embedded Scheme interpreter: one heap of fixed-size cells addressed by
// 1-based index, a mark-and-sweep collector, and one explicit-control machine
// (reader, evaluator and printer are numbered states run by repl_scheme; the
// control stack is the heap list `dump`, so nothing recurses natively).
//
// ---------------------------------------------------------------------------
// Calling convention of a primitive procedure
// ---------------------------------------------------------------------------
// A primitive is a function `void fn(int opcode)` registered for its opcode
// with register_prim().  The driver calls it when `oper` holds that opcode,
// which happens when the evaluator applies the procedure cell (state 8).
//
//  * Arguments: the evaluated arguments are the proper list in the register
//    `scm_args` (a fresh list made by the evaluator; it may be reused as the
//    result, as `cons` does).  arg1()/arg2()/arg3() and nargs() read it.
//  * Result: end the step with s_return(x) (or s_retbool(flag)); this pops the
//    caller's frame from `dump` and sets `oper` to the state to resume.
//  * Error: end the step with error0(message) or error1(message, irritant).
//    They print the "At:" position line and set `oper` to the error report;
//    just return afterwards.  Never throw.
//  * Continuing with another state: set registers and `oper` yourself, e.g.
//    write/display: print_flag = 1 or 0; outfp = unit; scm_args = value;
//    oper = 100 (the printer returns the undefined value to the caller);
//    force of a promise: code = promise; scm_args = nil; oper = 8 (apply).
//  * Exactly one of these must end every step: a handler that returns with
//    `oper` unchanged would run again.
//
// Allocation and the collector: any allocation (getcell and every mk_* or
// cons) may start a collection.  The roots are the fixed cells, oblist,
// global_env, the registers envir, value, scm_args, code, dump, the two
// cells passed to getcell/cons, and the cells protected with Keep.  A cell
// index held only in a local variable is NOT safe across an allocation:
//      int lst = nil;  Keep k(lst);           // lst is now a root
//      for (...) lst = cons(mk_number(i), lst);
// (cons protects its two arguments; mk_number's result is passed straight
// in.)  Keep objects must be destroyed in reverse order of creation (plain
// block scope does this).  The cell indices of objects never change, also when
// the heap grows; but a Mcell& taken from `mem` is invalidated by any
// allocation (the array may move) — re-index mem[c] after allocating.
//
// Registration: the primitive files define install_primitives() (declared
// below), which calls register_prim() for each opcode they carry out; the
// library calls it from init_globals, so it must exist for the program to
// link (define it first, even empty, then fill it).
//
// Quiet evaluations (mode 3, the prelude): printer states print nothing
// (except inside the error report); `newline` and the "# Opening" notes must
// test `quiet` themselves.
//
// Opcodes carried out here (scheme-core): 0 load, 1-45 the evaluator and
// special forms (with eval 43, apply 44, call/cc 45), 3 read, 83/84 the error
// report (the primitive `error` included), 89 quit, 93-101 reader and
// printer.  Every other registered name whose opcode has no handler answers
// "<name> not available".
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace scheme_lang {

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

// The characters a cell owns, one pointer wide: most cells hold none, and
// the collector's time goes into the memory it walks, so a cell is kept as
// small as its fields allow.  Copying copies the characters; the storage is
// freed with the owner or by clear().
class Chars {
 public:
  Chars() = default;
  Chars(const Chars& o) {
    if (o.b_) assign(o.data(), o.size());
  }
  Chars(Chars&& o) noexcept : b_(o.b_) { o.b_ = nullptr; }
  Chars& operator=(const Chars& o) {
    if (this != &o) assign(o.data(), o.size());
    return *this;
  }
  Chars& operator=(Chars&& o) noexcept {
    if (this != &o) {
      clear();
      b_ = o.b_;
      o.b_ = nullptr;
    }
    return *this;
  }
  ~Chars() {
    if (b_) clear();
  }

  std::size_t size() const { return b_ ? b_[0] : 0; }
  bool empty() const { return size() == 0; }
  const char* data() const { return b_ ? reinterpret_cast<const char*>(b_ + 2) : ""; }
  char* data() { return b_ ? reinterpret_cast<char*>(b_ + 2) : none(); }
  char& operator[](std::size_t i) { return data()[i]; }
  const char& operator[](std::size_t i) const { return data()[i]; }
  std::string_view view() const { return std::string_view(data(), size()); }
  std::string substr(std::size_t pos, std::size_t n = std::string::npos) const {
    return std::string(view().substr(pos, n));
  }

  // Replaces the characters by n characters from s (s may point into them).
  void assign(const char* s, std::size_t n);
  // n characters: the first ones kept, new ones '\0'.
  void resize(std::size_t n);
  // Adds n characters from s (s may point into them).
  void append(const char* s, std::size_t n);
  // No characters and no storage.
  void clear() noexcept;

 private:
  static char* none() {
    static char nothing[1] = {0};
    nothing[0] = 0;
    return nothing;
  }
  // Storage of n characters with room for cap: size, capacity, characters.
  static std::uint32_t* make(std::size_t n, std::size_t cap);
  std::uint32_t* b_ = nullptr;
};

// One heap cell.  The fields the collector reads (flag, car, cdr) come first.
struct Mcell {
  std::int32_t flag = 0;
  std::int32_t car = 0;
  std::int32_t cdr = 0;
  std::int32_t kind = 0;    // 1 integer / 2 real; syntax opcode; 1 on procs and ports; -1 cleared
  std::int64_t number = 0;  // int64 when kind 1, the bits of a double when kind 2
  std::int32_t len = 0;     // characters in `chars`
  Chars chars;              // owned characters (string text, port file name)
};

// Bits of Mcell::flag.
constexpr std::int32_t F_STRING = 1;
constexpr std::int32_t F_NUMBER = 2;
constexpr std::int32_t F_SYMBOL = 4;
constexpr std::int32_t F_SYNTAX = 8;
constexpr std::int32_t F_PROC = 16;
constexpr std::int32_t F_PAIR = 32;
constexpr std::int32_t F_CLOSURE = 64;
constexpr std::int32_t F_CONTINUATION = 128;
constexpr std::int32_t F_MACRO = 256;
constexpr std::int32_t F_PROMISE = 512;
constexpr std::int32_t F_PORT = 2048;
constexpr std::int32_t F_ATOM = 16384;
constexpr std::int32_t F_MARK = 32768;

// The heap: mem[1..memsiz]; mem[0] is unused.
extern std::vector<Mcell> mem;

// Fixed cells: the empty list, #t, #f, the undefined value (1, 2, 3, 4).
extern int nil, t, f, un;

// Registers and symbols (cell indices).
extern int oper;        // next state (an opcode, not a cell)
extern int value, scm_args, envir, code, dump;
extern int oblist, global_env;
extern int lambda, quote, qquote, unquote, unquotesp, feedto;
extern int tok;         // current token code of the reader
extern int print_flag;  // 1 write form, 0 display form

// Units and ports.
extern int infp;            // unit the reader reads from: 5, or loadstr while loading
extern int outfp;           // unit the printer writes to
extern int loadstr;         // 26, the unit of `load`
extern int portaddress[6];  // [1..5] = 21..25, the units ports may use
extern int nports;          // ports open (their units are portaddress[1..nports])

// Heap bookkeeping.
extern int memsiz, nextfree, fcells, cell_segment;

// Reader state.
extern std::string loadfil;      // 512 characters, the file being loaded
extern std::string rest_of_lin;  // the rest of the line that held `load`
extern int eol, currentline;     // trimmed length of scheme_lin, last position read

// Driver state.
extern int mlevel;  // mode of the evaluation in progress (1, 2 or 3)
extern bool quiet;  // the printer, newline and opening notes print nothing
extern int eval_verbosity;  // the verbosity the evaluation in progress was given

// ---------------------------------------------------------------------------
// Accessors and predicates
// ---------------------------------------------------------------------------

inline int car(int c) { return mem[static_cast<std::size_t>(c)].car; }
inline int cdr(int c) { return mem[static_cast<std::size_t>(c)].cdr; }
inline std::int32_t flag_of(int c) { return mem[static_cast<std::size_t>(c)].flag; }
inline bool has(int c, std::int32_t bit) { return (flag_of(c) & bit) != 0; }

inline bool is_pair(int c) { return has(c, F_PAIR); }
inline bool is_string(int c) { return has(c, F_STRING); }
inline bool is_number(int c) { return has(c, F_NUMBER); }
inline bool is_integer(int c) { return is_number(c) && mem[static_cast<std::size_t>(c)].kind == 1; }
inline bool is_real(int c) { return is_number(c) && mem[static_cast<std::size_t>(c)].kind == 2; }
inline bool is_symbol(int c) { return has(c, F_SYMBOL); }
inline bool is_syntax(int c) { return has(c, F_SYNTAX); }
inline bool is_proc(int c) { return has(c, F_PROC); }
inline bool is_closure(int c) { return has(c, F_CLOSURE); }  // macros and promises too
inline bool is_macro(int c) { return has(c, F_MACRO); }
inline bool is_promise(int c) { return has(c, F_PROMISE); }
inline bool is_continuation(int c) { return has(c, F_CONTINUATION); }
inline bool is_port(int c) { return has(c, F_PORT); }
// #f and the empty list are false for if, cond, or and case.
inline bool is_false(int c) { return c == f || c == nil; }

// The integer of an integer cell (a real is truncated; 0 when it is not
// finite or beyond the 64-bit range).
inline std::int64_t ivalue(int c) {
  const Mcell& m = mem[static_cast<std::size_t>(c)];
  if (m.kind == 2) {
    double x;
    std::memcpy(&x, &m.number, sizeof x);
    if (!std::isfinite(x) || std::fabs(x) >= 9.2e18) return 0;
    return static_cast<std::int64_t>(x);
  }
  return m.number;
}
// The value of a number cell as a double (an integer converted).
inline double rvalue(int c) {
  const Mcell& m = mem[static_cast<std::size_t>(c)];
  if (m.kind == 2) {
    double x;
    std::memcpy(&x, &m.number, sizeof x);
    return x;
  }
  return static_cast<double>(m.number);
}
// The characters of a string cell, or the name of a symbol.
std::string_view chars_of(int c);
std::string_view symname(int sym);

// Arguments of a primitive, from scm_args (nil when absent).
inline int arg1() { return car(scm_args); }
inline int arg2() { return car(cdr(scm_args)); }
inline int arg3() { return car(cdr(cdr(scm_args))); }
int nargs();  // number of pairs in scm_args

// Length of a proper list, -1 when it does not end in the empty list.
int list_length(int c);

// ---------------------------------------------------------------------------
// Heap and allocation
// ---------------------------------------------------------------------------

// Creates the heap with n cells, or grows it to n cells; never shrinks.
void setup_mem(int n);
// Whether n more cells can be had: the heap holds at most 2000000000 cells
// (their indices are 32-bit), and all of them must fit in the machine's
// memory.  A primitive told how long a list to build asks first, so that a
// count beyond the limit is refused at once rather than ending the program
// when the memory runs out.
[[nodiscard]] bool cells_available(std::int64_t n);
// Clears cells first..last of the heap (clamped).
void init_mem(std::vector<Mcell>& heap, int first, int last);
// Allocation when the free list is empty: collects (a and b as extra roots)
// and grows the heap when the collection leaves less than half of it free.
void refill_free_list(int a, int b);
// A fresh cell (car and cdr nil); a and b survive a collection started here.
inline int getcell(int a, int b) {
  if (nextfree == nil) refill_free_list(a, b);
  int c = nextfree;
  Mcell& m = mem[static_cast<std::size_t>(c)];
  nextfree = m.cdr;
  --fcells;
  m.car = nil;
  m.cdr = nil;
  return c;
}
// Constructors.  cons protects its two arguments.
inline int cons(int a, int b) {
  int c = getcell(a, b);
  Mcell& m = mem[static_cast<std::size_t>(c)];
  m.flag = F_PAIR;
  m.car = a;
  m.cdr = b;
  return c;
}
int mk_string(std::string_view text);
int mk_number(std::int64_t i);
int mk_real(double x);
int mk_symbol(std::string_view name);  // interned; trailing blanks ignored
void mk_syntax(int opcode, std::string_view name);
void mk_proc(int opcode, std::string_view name);
// Replaces the characters of a cell (flag untouched).
void set_string(int cell, std::string_view text);
// Characters start+1..min(len,end) of a cell, blank-padded to end-start.
std::string get_substr(int cell, int start, int end);
void copy_mem(const std::vector<Mcell>& from, std::vector<Mcell>& to);
void cleanup_bank(int first, int last);
void cleanup_mem();
void init_scheme();

// Locals protected by Keep guards: extra roots of the collector.
extern std::vector<int*> keep_roots;

// Protects a local cell variable (by reference) for the guard's lifetime.
struct Keep {
  explicit Keep(int& v) { keep_roots.push_back(&v); }
  ~Keep() { keep_roots.pop_back(); }
  Keep(const Keep&) = delete;
  Keep& operator=(const Keep&) = delete;
};

// ---------------------------------------------------------------------------
// Collector and heap image
// ---------------------------------------------------------------------------

void gc(int a, int b, int verbose);
void gc_mark(int root);
// Byte image of the heap on an open binary unit (the last section of the
// dataset image).  status 0 on success.
void save_scheme_image(int unit, int& status);
// Reads the section; a missing/other magic leaves the heap (status 0); a bad
// section prints "ERROR: ..." keeps the running heap and sets status nonzero.
void read_scheme_image(int unit, int& status);
// framed: the older record-structured layout (each group framed by its byte
// length as an int32 before and after it).
void read_scheme_image(int unit, int& status, bool framed);

// ---------------------------------------------------------------------------
// Machine
// ---------------------------------------------------------------------------

// Primitive handlers, called by opcode.
using Primfun = void (*)(int opcode);
void register_prim(int opcode, Primfun fn);
// Defined by the primitive files (scheme_prim_*.cpp): registers every handler
// they carry out.  Called by init_globals before the prelude runs.
void install_primitives();
// The registered name of a primitive or special-form opcode ("" if none).
std::string_view prim_name(int opcode);

void s_save(int opcode, int args, int c);
void s_return(int x);
void s_retbool(bool flag);
void error0(std::string_view message);
void error1(std::string_view message, int irritant);

bool eqv(int a, int b);
bool isbound(std::string_view name);
int reverse(int list);  // a new list
void opexe0(int op);
void opexe1(int op);
void opexe5(int op);

// Reader.
// Next character of the current input (false when input has ended).
bool inchar(char& c);
std::string readstr();  // the text of an atom, at most 10000 characters
int token();
// Decimal digits of text at 1-based pos (up to end); pos moves past them.
void getint(int& pos, int end, std::string_view text, int& value);

// Printer.
void printatom(int cell, int width, int precision, int group, char letter);
void padprint(std::string_view text, int width, int group, int n);
// A real in the general form with d significant digits, blanks removed
// (12 digits: 1.5 -> 1.50000000000, 1e-5 -> 0.100000000000E-04).
std::string real_text(double x, int d = 12);
// The text the printer writes for an atom with no options (display form).
std::string atom_text(int cell);

// Global environment and top level.
void init_globals();
// mode 1 interactive, 2 `eva <text>`, 3 quiet preset text in scheme_lin,
// 4 `eval resume`.
void repl_scheme(int mode, int verbosity);

// ---------------------------------------------------------------------------
// Macro variables and value conversions
// ---------------------------------------------------------------------------

int isafun(std::string_view name);
// Binds the global `name` (trailing blanks cut) to a new string holding text
// exactly as given, replacing a global binding of that name; evaluates
// nothing (category labels made from data).
void define_global_string(std::string_view name, std::string_view text);
// The text of the global `name` (trailing blanks cut), taken as a whole name
// whatever characters it holds: a string's characters or a number's printed
// form; empty when unbound, before the heap exists, or for other values.
std::string global_text(std::string_view name);
void get_var(std::string& text, int& start, int end, int& status);
void list_var(int mode, int verbosity);

std::string get_string(int cell);
void append_string(int cell, std::string_view text);
// values[1..n] (slot 0 unused; the vector holds at least n+1 entries); with
// a default, n becomes the count walked.
void get_rarray(int list, int& n, std::vector<double>& values);
void get_rarray(int list, int& n, std::vector<double>& values, double dflt);
void get_iarray(int list, int n, std::vector<std::int32_t>& ints);
void get_quantile(double p, int n, const std::vector<double>& values, double& q, int& status);

// Shared list constructors of the sequence primitives (defined with them).
int append_one_real(double x, int list);
int append_one_number(std::int32_t n, int list);
int append_one_string(std::string_view text, int list);
// a[1..n] become integer cells in front of list, in array order.
int append_iarray(const std::vector<std::int32_t>& a, int n, int& list);

}  // namespace scheme_lang
