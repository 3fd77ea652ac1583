// Fixed-length texts.  Many routines work on blank-padded buffers whose
// length without trailing blanks is the length that counts; these helpers
// keep that arithmetic in one place.
#pragma once
#include <string>
#include <string_view>

namespace text {

// Length without trailing blanks.
inline std::size_t len_trim(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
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
