/*
 * Turns chromosome names into sortable reals and back, and packs two alleles into one genotype
 * number and unpacks them. Encoders and decoders must mirror each other: encchr pairs with decchr
 * through the chr_* constants, and iencgtp and encgtp share gtp_part, whose shift of 9000 decgtp
 * undoes. The functions that fill a string keep the length of the caller's buffer and first give
 * an empty one two blanks. No state is kept between calls.
 */
#include "dataset/recast_data.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/text.hpp"

using numwords::is_strict_int;

namespace recast_data {

namespace {

constexpr std::size_t default_code_length = 2;

void ensure_length(std::string& buf) {
  if (buf.empty()) buf.assign(default_code_length, ' ');
}

}  // namespace

// The match is case-sensitive, so "Chr5" stays whole. The result is a view into the argument and
// lives no longer than its characters.
std::string_view strip_chr(std::string_view chromosome) {
  return chromosome.size() > 3 && chromosome.starts_with("chr") ? chromosome.substr(3) : chromosome;
}

void chr_convert(std::int32_t mode, std::string_view textin, std::string& code) {
  ensure_length(code);
  std::string_view t = strip_chr(text::rtrim(textin));
  if (mode == 2) {
    if (t == "23") t = "X";
    else if (t == "24") t = "Y";
    else if (t == "25") t = "XY";
    else if (t == "26") t = "MT";
  }
  text::assign(code, t);
}

void encchr(std::string_view textin, double& value) {
  const std::string_view t = text::rtrim(textin);
  if (t == "X") { value = chr_x; return; }
  if (t == "Y") { value = chr_y; return; }
  if (t == "XY") { value = chr_xy; return; }
  if (t == "Mt") { value = chr_mt; return; }
  // Without this test a blank name could end up as the bits of eight blanks.
  if (t.empty()) { value = basics::missing_real; return; }
  if (is_strict_int(t)) {
    // strtoll needs a terminated string, which a view does not promise.
    const std::string s(t);
    // strtoll reports overflow through errno and does not reset it, so it is cleared first. Digits
    // too many for 64 bits fail the check below and are encoded as text instead.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno == 0 && end != nullptr && *end == '\0') {
      value = static_cast<double>(v);
      return;
    }
  }
  // Any other name: its first (up to) 8 bytes are the bytes of the real,
  // the rest blanks.
  char bytes[sizeof(double)];
  // The blank fill gives equal short names equal bits and lets decchr return them padded.
  std::memset(bytes, ' ', sizeof bytes);
  std::memcpy(bytes, t.data(), t.size() < sizeof bytes ? t.size() : sizeof bytes);
  std::memcpy(&value, bytes, sizeof value);
}

double encchr(std::string_view textin) {
  double v = 0.0;
  encchr(textin, v);
  return v;
}

void decchr(double value, std::string& textout) {
  ensure_length(textout);
  const std::size_t n = textout.size();
  textout.assign(n, ' ');
  // The chr_* codes are whole numbers too, so they must be tested before the whole-number branch,
  // which would print asterisks for them.
  if (value == chr_x) { text::assign(textout, "X"); return; }
  if (value == chr_y) { text::assign(textout, "Y"); return; }
  if (value == chr_xy) { text::assign(textout, "XY"); return; }
  if (value == chr_mt) { text::assign(textout, "Mt"); return; }
  if (value == basics::missing_real) { text::assign(textout, "Un"); return; }
  if (std::isfinite(value) && value == std::trunc(value)) {
    // Written in 2 columns, left-justified; asterisks when it needs more.
    std::string w = std::fabs(value) < 100.0
                        ? formatter::iw(static_cast<std::int64_t>(value), 2)
                        : formatter::stars(2);
    text::assign(textout, text::trim(w));
    return;
  }
  char bytes[sizeof(double)];
  std::memcpy(bytes, &value, sizeof bytes);
  // Only as many bytes as the buffer holds come back: in two columns a name "HLA" that reaches
  // this copy returns as "HL".
  const std::size_t m = n < sizeof bytes ? n : sizeof bytes;
  for (std::size_t i = 0; i < m; ++i) textout[i] = bytes[i];
}

std::string decchr(double value) {
  std::string t(default_code_length, ' ');
  decchr(value, t);
  return t;
}

namespace {
// A letter allele (10000 + character code) counts as 1001..1255.
inline std::int64_t gtp_part(std::int32_t a) { return a > 10000 ? a - 9000 : a; }
}  // namespace

// The sum is formed in 64 bits before narrowing. Alleles 1 and 2 give 10002; A and C, stored as
// 10065 and 10067, give 1065 * 10000 + 1067 = 10651067.
std::int32_t iencgtp(std::int32_t a1, std::int32_t a2) {
  return static_cast<std::int32_t>(gtp_part(a1) * 10000 + gtp_part(a2));
}

double encgtp(std::int32_t a1, std::int32_t a2) {
  return static_cast<double>(gtp_part(a1) * 10000 + gtp_part(a2));
}

void decgtp(double g, std::int32_t& a1, std::int32_t& a2) {
  // Values that no pair of stored alleles gives (not finite, or beyond the
  // int32 range) decode as a missing genotype instead of overflowing.
  if (!std::isfinite(g) || std::fabs(g) >= 2147483648.0) {
    a1 = basics::missing;
    a2 = basics::missing;
    return;
  }
  const auto n = static_cast<std::int64_t>(g);
  // Division and remainder both truncate toward zero, so -10002 decodes as -1 and -2, each keeping
  // the sign.
  std::int64_t x = n / 10000;
  // A first part of 1001 or more is a letter allele, the same test as for r below. For 10651067, x
  // = 1065 becomes 10065 and r = 1067 becomes 10067.
  if (n > 10009999) x += 9000;
  std::int64_t r = n % 10000;
  if (r >= 1001) r += 9000;
  a1 = static_cast<std::int32_t>(x);
  a2 = static_cast<std::int32_t>(r);
}

}  // namespace recast_data
