/*
 * Holds the current and the last-set seeds as shared globals, which start out equal, and formats
 * either triple through three. Nothing here advances or sets them.
 */
#include "foundations/rndseed.hpp"

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"

namespace rndseed {

std::int32_t ix = 1;
std::int32_t iy = 2;
std::int32_t iz = 3;
std::int32_t initix = 1;
std::int32_t initiy = 2;
std::int32_t initiz = 3;

namespace {
std::string three(const char* label, std::int32_t a, std::int32_t b, std::int32_t c) {
  std::string s(label);
  for (std::int32_t v : {a, b, c}) {
    s += formatter::nx(1);
    s += formatter::iw(v, 5);
  }
  return s;
}
}  // namespace

std::string seeds_text() { return three("Seeds for RNG (AS183)=", ix, iy, iz); }

std::string initial_seeds_text() {
  // The label is padded to the 22 characters of the other one, so the numbers line up.
  return three("Initial RNG seeds    =", initix, initiy, initiz);
}

void print_seeds(int plevel) {
  if (plevel < 0) return;
  outstream::line(seeds_text());
  outstream::line();
}

}  // namespace rndseed
