/*
 * A word that reads as a number is returned as that number without consulting the labels;
 * otherwise it is searched for as ="word".
 */
#include "input/whichcat.hpp"

#include <string>

#include "foundations/basics.hpp"
#include "foundations/numwords.hpp"
#include "foundations/text.hpp"

using numwords::fval2;

namespace whichcat {

double get_whichcat(std::string_view word, std::string_view labels) {
  const std::string w(text::trim(word));
  double value = basics::missing_real;
  if (w.empty()) return value;
  int ios = 0;
  fval2(w, value, ios);
  if (ios == 0) return value;
  const std::string key = "=\"" + w + "\"";
  for (std::size_t at = labels.find(key); at != std::string_view::npos; at = labels.find(key, at + 1)) {
    // From the match, b steps back to a blank or quote: for "past" in 1="never" 2="past" it stops
    // before the 2.
    std::size_t b = at;
    while (b > 0 && labels[b - 1] != ' ' && labels[b - 1] != '"') --b;
    if (b == at) continue;
    double code = basics::missing_real;
    fval2(labels.substr(b, at - b), code, ios);
    if (ios == 0) return code;
  }
  return basics::missing_real;
}

}  // namespace whichcat
