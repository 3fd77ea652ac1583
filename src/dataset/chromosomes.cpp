/*
 * Turns a written chromosome code into a number for ordering and, separately, copies the
 * chromosome found at a given position of a longer text into a fixed-length buffer, with no state
 * kept between calls.
 */
#include "dataset/chromosomes.hpp"

#include <cctype>

#include "foundations/numwords.hpp"
#include "foundations/text.hpp"

using numwords::is_strict_int;

namespace chromosomes {

std::int32_t chrnum(std::string_view textin) {
  const std::string_view t = text::rtrim(textin);
  if (t.empty() || t == "." || t == "NA") return 0;
  if (t == "X") return 123;
  if (t == "Y") return 124;
  if (t == "XY") return 125;
  if (t == "M" || t == "MT") return 126;
  // The number in the first two characters, blanks ignored.
  std::string digits;
  for (std::size_t i = 0; i < 2 && i < t.size(); ++i)
    if (t[i] != ' ') digits += t[i];
  // 7q gives 0, since its second character is not a digit, while 123 gives 12.
  if (!is_strict_int(digits)) return 0;
  return static_cast<std::int32_t>(std::stoi(digits));
}

void thischr(std::string_view textin, std::int32_t last, std::int32_t pos, std::string& chr) {
  if (chr.empty()) chr.assign(2, ' ');
  const std::string saved = chr;
  chr.assign(chr.size(), ' ');
  const auto len = static_cast<std::int32_t>(textin.size());
  if (pos >= 1 && pos <= len) {
    const char c = textin[static_cast<std::size_t>(pos - 1)];
    if (c == 'X' || c == 'x') {
      text::assign(chr, "X");
    } else if (c == 'Y' || c == 'y') {
      text::assign(chr, "Y");
    } else if (pos <= last && std::isdigit(static_cast<unsigned char>(c))) {
      const std::int32_t end = last < len ? last : len;
      std::int32_t e = pos;
      // e is both the 1-based position of the last digit so far and the 0-based index of the next
      // character: in chr12:500 with pos 4 it stops at 5, so run is 2.
      while (e < end && std::isdigit(static_cast<unsigned char>(textin[static_cast<std::size_t>(e)])))
        ++e;
      // Digits at positions pos..e.
      const std::int32_t run = e - pos + 1;
      if (run <= 2) text::assign(chr, textin.substr(static_cast<std::size_t>(pos - 1),
                                                     static_cast<std::size_t>(run)));
    }
  }
  // A run of three or more digits has written nothing, so chr is still blank and gets its old
  // value back.
  if (text::len_trim(chr) == 0) chr = saved;
}

}  // namespace chromosomes
