/*
 * Splits input records into words and converts each whole word to a number. Both next overloads
 * draw on word, which refills rec while nothing but separators is left, so blank records are
 * skipped.
 */
#include "foundations/free_reader.hpp"

#include <charconv>
#include <cmath>

#include "foundations/units.hpp"

namespace {

inline bool separator(char c) { return c == ' ' || c == '\t' || c == ','; }

template <typename T>
bool parse(std::string_view w, T& v) {
  // from_chars takes no leading plus, so one is dropped here: "+5" gives 5, while "+" and "++5"
  // fail.
  if (!w.empty() && w.front() == '+') w.remove_prefix(1);
  if (w.empty() || w.front() == '+') return false;
  const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
  return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

}  // namespace

namespace free_reader {

bool Free_reader::word(std::string_view& w) {
  for (;;) {
    while (pos < rec.size() && separator(rec[pos])) ++pos;
    if (pos < rec.size()) break;
    rec.assign(20000, ' ');
    std::size_t len = 0;
    if (units::read_record(unit, rec.data(), rec.size(), true, &len) != 0) return false;
    rec.resize(len);
    pos = 0;
  }
  std::size_t end = pos;
  while (end < rec.size() && !separator(rec[end])) ++end;
  // The view points into rec, so it holds only until a later call of word refills that buffer.
  w = std::string_view(rec).substr(pos, end - pos);
  pos = end;
  return true;
}

bool Free_reader::next(std::int64_t& v) {
  std::string_view w;
  return word(w) && parse(w, v);
}

bool Free_reader::next(double& v) {
  std::string_view w;
  return word(w) && parse(w, v) && std::isfinite(v);
}

}  // namespace free_reader
