/*
 * Writes text to numbered output units, ending in units::write. Helpers that take no unit read
 * outstr at the call, so changing it redirects what is printed next, while the screen pair
 * bypasses it. The listing helpers go through line and put and so follow outstr too.
 */
#include "foundations/outstream.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundations/units.hpp"

namespace outstream {

int outstr = 6;
int logstr = 0;
char tabsep = ' ';

void put_unit(int unit, std::string_view text) { units::write(unit, text); }

void line_unit(int unit, std::string_view text) {
  // A line of common length and its end in one write.
  char buf[512];
  // Strictly less, so that the newline still fits: 511 characters fill the buffer, 512 take the
  // two writes below.
  if (text.size() < sizeof buf) {
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (!text.empty()) std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\n';
    units::write(unit, std::string_view(buf, text.size() + 1));
    return;
  }
  units::write(unit, text);
  units::write(unit, "\n");
}

void put(std::string_view text) { put_unit(outstr, text); }
void line(std::string_view text) { line_unit(outstr, text); }
void screen(std::string_view text) { put_unit(units::screen, text); }
void screen_line(std::string_view text) { line_unit(units::screen, text); }
void flush() {
  units::flush(outstr);
  if (outstr != units::screen) units::flush(units::screen);
}

void newlin(int indent, int width, int& column, int reset) {
  if (column <= width) return;
  line();
  column = reset;
  if (indent > 1) put(std::string(static_cast<std::size_t>(indent - 1), ' '));
}

void colprint(int indent, int width, std::string_view text) {
  std::size_t n = text.find_last_not_of(' ');
  // Text of blanks alone gives n = 0 and prints nothing, not even an empty line.
  n = (n == std::string_view::npos) ? 0 : n + 1;
  int piece = width - indent + 2;
  if (piece < 1) piece = 1;
  std::size_t p = 0;
  bool first = true;
  while (p < n) {
    std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(piece), n - p);
    std::string out;
    if (!first && indent > 1) out.assign(static_cast<std::size_t>(indent - 1), ' ');
    out.append(text.substr(p, k));
    line(out);
    p += k;
    first = false;
  }
}

void hexdump(std::int64_t first, std::int64_t last, const unsigned char* bytes,
             std::int64_t base, std::int64_t length) {
  std::int64_t stop = std::min(last, length);
  int aw = 8;
  if (base + last > 0) {
    // One more than the base-16 logarithm, rounded: 2^32 gives 8 + 1 = 9 digits.
    int w = static_cast<int>(std::lround(std::log(static_cast<double>(base + last)) / std::log(16.0) + 1.0));
    if (w > aw) aw = w;
  }
  char buf[32];
  for (std::int64_t i = first - 1; i < stop; i += 16) {
    std::string s;
    std::snprintf(buf, sizeof buf, "%0*llX", aw, static_cast<unsigned long long>(base + i));
    s += buf;
    std::string chars;
    for (int j = 0; j < 16; ++j) {
      std::int64_t k = i + j;
      if (k < stop) {
        std::snprintf(buf, sizeof buf, " %02X", bytes[k]);
        s += buf;
        unsigned char c = bytes[k];
        chars.push_back(c >= 32 && c <= 127 ? static_cast<char>(c) : '.');
      } else {
        // Three blanks stand for each absent byte, so the character column lines up on a short
        // last line.
        s += "   ";
      }
    }
    s += " | ";
    s += chars;
    line(s);
  }
}

}  // namespace outstream
