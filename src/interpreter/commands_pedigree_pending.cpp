// Commands of the restructuring group whose working routines are not part
// of the program yet: the IBS check of sibling pairs (`cki`).  It answers with a note instead of
// falling through to the expression path, so that the user learns that the
// command exists but cannot run.  When a command gains its routine, its
// entry here goes.

#include <string>
#include <string_view>

#include "foundations/outstream.hpp"
#include "interpreter/dispatch.hpp"

namespace commands_pedigree_pending {

namespace {

using dispatch::not_available;

int do_cki() {
  not_available("cki");
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("cki", do_cki, true);
}

}  // namespace commands_pedigree_pending
