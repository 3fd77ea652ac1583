// The hidden matrix calculator `cho <n>`: the Cholesky factor of a
// symmetric matrix typed in after the command, read from the input level
// the command came from.

#include "interpreter/commands_matrix.hpp"

#include <cstdint>

#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/inverses.hpp"
#include "scripting/iobuff.hpp"

using numwords::isint;

namespace commands_matrix {

int input_unit() {
  int level = iobuff::ilevel > 0 ? iobuff::ilevel : iobuff::ilevold;
  if (level < 1 || level > iobuff::max_levels) level = 1;
  return iobuff::incstr[static_cast<std::size_t>(level)];
}

namespace {

int do_cho() {
  using namespace interpreter;
  if (narg != 2 || !isint(word(2))) {
    outstream::line("ERROR: Expected the order of the matrix as a whole number: cho <n>.");
    return dispatch::ended;
  }
  dochol(ival(word(2)), input_unit());
  return dispatch::ended;
}

}  // namespace

void register_commands() { dispatch::add("cho", do_cho); }

}  // namespace commands_matrix
