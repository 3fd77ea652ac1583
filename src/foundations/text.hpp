// Fixed-length texts.  Many routines work on blank-padded buffers whose
// length without trailing blanks is the length that counts; these helpers
// keep that arithmetic in one place.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace text {

// Length without trailing blanks.  The buffers are mostly padding (a
// command line holds a few dozen characters in 20,000 columns), so the
// blank tail is skipped a block of 256 bytes, then 8 bytes, at a time.
inline std::size_t len_trim(std::string_view s) {
  constexpr std::uint64_t blanks = 0x2020202020202020ULL;
  const char* p = s.data();
  std::size_t n = s.size();
  while (n >= 256) {
    std::uint64_t diff = 0;
    for (std::size_t k = n - 256; k < n; k += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + k, 8);
      diff |= w ^ blanks;
    }
    if (diff != 0) break;
    n -= 256;
  }
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p + n - 8, 8);
    w ^= blanks;
    if (w != 0) {
      // The last non-blank byte of the word: its highest non-zero byte in
      // memory order.
      if constexpr (std::endian::native == std::endian::little)
        return n - 8 + static_cast<std::size_t>((63 - std::countl_zero(w)) / 8) + 1;
      break;
    }
    n -= 8;
  }
  while (n > 0 && p[n - 1] == ' ') --n;
  return n;
}
// Without trailing blanks.
inline std::string_view rtrim(std::string_view s) { return s.substr(0, len_trim(s)); }
// Without leading and trailing blanks.
inline std::string_view trim(std::string_view s) {
  std::size_t b = 0, n = len_trim(s);
  while (b < n && s[b] == ' ') ++b;
  return s.substr(b, n - b);
}
// A copy cut or blank-padded to exactly n characters.
inline std::string pad(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, n < s.size() ? n : s.size()));
  r.resize(n, ' ');
  return r;
}
// buf := pad(s, n) in buf's own room: no fresh allocation once it is as
// wide (s must not lie in buf).
inline void pad_into(std::string& buf, std::string_view s, std::size_t n) {
  const std::size_t k = n < s.size() ? n : s.size();
  buf.resize(n);
  if (k > 0) std::memmove(buf.data(), s.data(), k);  // an empty view may have no data
  std::memset(buf.data() + k, ' ', n - k);
}
// Stores s into a fixed-length buffer: cut or blank-padded to its length.
inline void assign(std::string& buf, std::string_view s) {
  std::size_t n = buf.size();
  buf.assign(s.substr(0, n < s.size() ? n : s.size()));
  buf.resize(n, ' ');
}
// "name" in double quotes, trailing blanks cut: the form of file and locus
// names in messages.
inline std::string quoted(std::string_view s) {
  std::string r(1, '"');
  r += rtrim(s);
  r += '"';
  return r;
}

}  // namespace text
