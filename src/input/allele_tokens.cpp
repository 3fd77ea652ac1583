/*
 * Turns the text of one allele field into its numeric code for the given mode. Blank and
 * one-character tokens are settled first; longer ones must be whole numbers within the mode's
 * range, or they are reported and become missing.
 */
#include "input/allele_tokens.hpp"

#include <cstdlib>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

using numwords::is_strict_int;

namespace {

using basics::missing;

std::int32_t missing_code(std::int32_t mode) { return mode < 2 ? missing : 0; }

std::int32_t refuse(std::string_view t, std::int32_t mode) {
  outstream::line("ERROR: Unable to interpret allele \"" + std::string(t) + "\".");
  outstream::line("      len=" + formatter::iw(static_cast<std::int64_t>(t.size()), 0));
  return missing_code(mode);
}

}  // namespace

namespace allele_tokens {

std::int32_t aval_general(std::string_view token, std::int32_t mode) {
  const std::string_view t = text::trim(token);
  if (t.empty()) return missing_code(mode);
  if (t.size() == 1) return single_code(t[0], mode);
  if (!is_strict_int(t)) return refuse(t, mode);
  // At most 10 significant digits fit the 64-bit sum below without overflow
  // worries; anything longer is far beyond every store anyway.
  std::size_t b = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  while (b + 1 < t.size() && t[b] == '0') ++b;
  // Leading zeros are not counted, so "+00000000064" has two significant digits and passes.
  if (t.size() - b > 10) return refuse(t, mode);
  std::int64_t v = std::strtoll(std::string(t).c_str(), nullptr, 10);
  // A number equal to the missing sentinel becomes the mode's own missing code, before the range
  // test could report it.
  if (v == missing) return missing_code(mode);
  const std::int64_t limit = mode < 2 ? 10000 : 64;
  // The limits themselves are accepted: in mode 1, 10000 passes and 10001 is refused.
  if (v > limit || v < -limit) return refuse(t, mode);
  return static_cast<std::int32_t>(v);
}

}  // namespace allele_tokens
