// Pieces of the Scheme machine shared by its own source files only.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "scripting/scheme/scheme_lang.hpp"

namespace scheme_lang {
namespace detail {

// The driver leaves before the next step (end of input, an empty dump, a
// report that ends a one-shot evaluation, a bad opcode).
extern bool machine_stop;
// Standard input has ended while the reader needed a character.
extern bool input_ended;
// True while the error report prints its irritants (printed even when quiet).
extern bool in_error_report;

// The binding (symbol . value) of sym in the environment env, 0 when none.
int lookup(int sym, int env);
// Binds sym to val in the first frame of env, replacing a binding that frame
// already has.
void define_in(int env, int sym, int val);
// Adds (sym . val) to the front of the first frame of env.
void add_binding(int env, int sym, int val);
// The index of the global frame that speeds up lookup: forgotten when the
// heap is replaced, told of bindings added to the global frame directly.
void forget_globals();
void note_global(int sym, int binding);
// The first symbol of that name (no trailing blanks) on the oblist, 0 when
// there is none; the index behind it is forgotten with the heap.
int find_symbol(std::string_view key);
void forget_symbols();
// A closure cell of (parameters . body) c and environment e.
int mk_closure(int c, int e);

// Frames popped from the dump, chained through the cdr of their last pair,
// for s_save to fill again instead of allocating five cells.  A popped frame
// is garbage unless a continuation still holds it, so frames are only put
// here while no continuation can exist.  The pool is not a root: the
// collector empties it and reclaims its cells like any other garbage.
extern int frame_pool;
// A continuation may be alive: set when one is made (and when a heap is
// replaced), recomputed by every collection.  While it is set, popped frames
// and argument lists under construction may be shared with a saved dump.
extern bool continuations_possible;

// Reader steps: state 0 (load), state 3 (read a token, then datum).
void do_load();
void read_start();
void discard_line();
// Printer steps 100 and 101.
void print_step(int op);
// The lists the printer has open; set to 0 by whatever starts a print.
extern int print_depth;
// Error report, states 83 and 84.
void error_report(int op);

// The text of the current input line: 1-based positions 1..eol.
std::string& line();

// Length of s without its trailing blanks, as text::len_trim, but eight
// characters a step: the line buffers are 20000 characters, mostly blank,
// and every evaluation measures them.
inline std::size_t trimmed_length(std::string_view s) {
  std::size_t n = s.size();
  constexpr std::uint64_t blanks = 0x2020202020202020ull;
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + n - 8, sizeof w);
    if (w != blanks) break;
    n -= 8;
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

}  // namespace detail
}  // namespace scheme_lang
