#include "interpreter/main_program.hpp"

#include "foundations/extras.hpp"
#include "foundations/outstream.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"

namespace {

void banner() {
  outstream::line("KINDROVA: Genetic analysis of family data");
  outstream::line("Version : " + extras::version());
  outstream::line("Author  : " + extras::maker());
  outstream::line("Job run : " + timelib::current_time() + " (" + extras::os_name() + ")");
  outstream::line();
  outstream::line("Type \"help\" for help, \"quit\" to quit, \"ctrl-C\" to interrupt.");
  outstream::line();
}

}  // namespace

int main_program(int argc, char** argv) {
  (void)argc;
  (void)argv;
  banner();
  units::flush_all();
  return 0;
}
