// The Scheme reader and printer: every datum of the input read and written
// back, nothing evaluated (the input is read by `read` inside a loop that
// only writes what it is given), through `eva` as one command line (control
// characters become blanks, as the command loop makes them).  The heap and
// globals are made anew after each input: they outlive `cle`.
#include <string>

#include "../harness.hpp"
#include "../targets.hpp"
#include "scripting/command_split.hpp"
#include "scripting/iobuff.hpp"

namespace kv_fuzz {

int scheme(const std::uint8_t* data, std::size_t size) {
  setup("scheme");
  std::string text =
      "eva (let loop ((d (read))) (write d) (newline) (display d) (newline) (loop (read))) " +
      std::string(as_text(data, size));
  if (text.size() > iobuff::line_length - 100) return 0;
  command_split::sclean(text);
  kv_fuzz::command(text);
  reset_scheme();
  return 0;
}

}  // namespace kv_fuzz
