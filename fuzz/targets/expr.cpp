// The expression language: words and tokens, the pre-parser, the evaluator
// and assignments, on a tiny dataset read for each input.  The input is one
// expression; the first byte chooses how it is run (on its own as on the
// command line, or as the condition of `cou`, `sel` or `pri`).
#include <string>

#include "../harness.hpp"
#include "../targets.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/iobuff.hpp"

namespace kv_fuzz {

namespace {

constexpr const char* tiny_pedigree =
    "f1 1 0 0 m 22.5 1 A/C 1/2\n"
    "f1 2 0 0 f 19.0 2 C/C 2/2\n"
    "f1 3 1 2 m 24.1 2 A/C 1/2\n"
    "f1 4 1 2 f  x   1 0/0 1/2\n"
    "f2 5 0 0 f 30.2 0 A/A 3/1\n";

}  // namespace

int expr(const std::uint8_t* data, std::size_t size) {
  setup("expr");
  if (size < 1) return 0;
  const std::uint8_t how = data[0];
  std::string text(as_text(data + 1, size - 1));
  // One command line: the expression stops at its first line end.
  text = text.substr(0, text.find_first_of("\n\r"));
  if (text.size() > 2000) return 0;
  command("set loc bmi q");
  command("set loc aff a");
  command("set loc rs1 snp");
  command("set loc m1 m");
  put_file("p.txt", tiny_pedigree);
  command("rea ped p.txt");
  command("run");
  static constexpr const char* heads[] = {"", "cou ", "sel ", "pri "};
  const std::string head = heads[how % 4];
  if (head.empty()) {
    using namespace interpreter;
    text::assign(iobuff::lin, text);
    linlen = static_cast<std::int32_t>(text.size());
    (void)dispatch::expression_path(false);
  } else {
    command(head + text);
  }
  reset();
  return 0;
}

}  // namespace kv_fuzz
