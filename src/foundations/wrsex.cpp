/*
 * Turns a code into one letter through a helper both overloads share.
 */
#include "foundations/wrsex.hpp"

namespace {
char sex_letter(std::int32_t code) { return code == 1 ? 'm' : code == 2 ? 'f' : 'x'; }
}  // namespace

void wrsex(std::int32_t code, std::string& text) {
  if (text.empty()) return;
  // Keeps the length: code 2 turns "abc" into "f  ".
  text.assign(text.size(), ' ');
  text[0] = sex_letter(code);
}

std::string wrsex(std::int32_t code) { return std::string(1, sex_letter(code)); }
