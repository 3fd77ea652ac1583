// Helpers shared by the primitive procedures (scheme_prim_*.cpp): the
// installers of each group, wrapping 64-bit arithmetic and small list walks.
#pragma once
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "foundations/contingency_table.hpp"
#include "scripting/scheme/scheme_lang.hpp"

namespace scheme_lang {

// Each group registers the handlers of its opcodes.
void install_arith_prims();    // 46-57
void install_pred_prims();     // 58-78, 110-127
void install_string_prims();   // 128-148
void install_control_prims();  // 79, 85, 86, 90-92, 102, 103, 107-109, 801-828, 901-904
void install_system_prims();   // 149, 157-168
void install_port_prims();     // 80-82, 150-156, 169-170
void install_list_prims();     // 701-715
void install_stats_prims();    // 401-410
void install_loci_prims();     // 501-522
void install_ped_prims();      // 601-617, 620-623
void install_table_prims();    // 618, 619

// The label of the row-th cell (sort order) of a table over the loci
// locus_data::locord(1..nvar): each value as written for its locus, joined
// by single blanks.  list stays reachable while the string is made.
int table_label(int row, int nvar, const contingency_table::Table_data& table, int list);

namespace prim {

// Integer arithmetic that wraps on overflow instead of being undefined.
inline std::int64_t wadd(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t wsub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t wmul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
inline std::int64_t wneg(std::int64_t a) { return wsub(0, a); }
// Truncating division and remainder; the one overflowing case (the most
// negative value by -1) wraps.
inline std::int64_t wdiv(std::int64_t a, std::int64_t b) { return b == -1 ? wneg(a) : a / b; }
inline std::int64_t wrem(std::int64_t a, std::int64_t b) { return b == -1 ? 0 : a % b; }

// x truncated toward zero to a 64-bit integer, saturating at the ends of the
// range; not-a-number gives 0.
std::int64_t to_i64(double x);

// Number of pairs walked before a non-pair or before coming round again
// (a circular chain counts each of its pairs once).
int chain_length(int c);

// A chain of pairs that comes round to itself (printing it never ends, so
// it is never shown as an irritant).
bool is_circular(int c);

// The locus table slot of a locus reference: integer n the n-th declared
// locus (slot n+16), a string a name found through the locus-name hash; 0
// when it names no locus.
std::int32_t locus_slot(int ref);

// Before a primitive builds a list of n elements of cells_each cells: true
// when the heap can hold them, else the error "<who> -- a list of <n>
// elements exceeds the memory limit" is raised and false returned.
inline bool room_for_list(std::int64_t n, int cells_each, std::string_view who) {
  if (n <= 0 || (n <= std::int64_t{2000000000} && cells_available(n * cells_each))) return true;
  error0(std::string(who) + " -- a list of " + std::to_string(n) +
         " elements exceeds the memory limit");
  return false;
}

// Long loops of the primitives ask between steps: true once ctrl-C has
// been pressed (the machine then stops the evaluation).
inline bool interrupted() { return interrupt::irupt >= 1; }

// Ends the program when memory runs out: "Allocation would exceed memory
// limit".
using units::out_of_memory;

// The handler F as registered: a failed allocation inside it (a string or a
// work array too large for the memory) ends the program with the message
// above instead of an unhandled exception.
template <void (*F)(int)>
void guarded(int op) {
  try {
    F(op);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  } catch (const std::length_error&) {
    out_of_memory();
  }
}

}  // namespace prim
}  // namespace scheme_lang
