#include "loci/nucleotides.hpp"

#include "foundations/text.hpp"

namespace nucleotides {

void get_refalleles(std::string_view note, std::string& ref, std::string& alt) {
  ref.assign(ref.size(), ' ');
  alt.assign(alt.size(), ' ');
  const std::size_t open = note.find('['), slash = note.find('/'), close = note.find(']');
  if (open == std::string_view::npos || slash == std::string_view::npos ||
      close == std::string_view::npos || !(open < slash && slash < close))
    return;
  const std::string_view r = note.substr(open + 1, slash - open - 1);
  const std::string_view a = note.substr(slash + 1, close - slash - 1);
  const bool numbered = r.size() >= 2;
  text::assign(ref, numbered ? std::string_view("1") : text::trim(r));
  if (a.size() >= 2 && a[1] != ',') {
    text::assign(alt, numbered ? "2" : "1");
  } else {
    text::assign(alt, text::trim(a));
  }
}

}  // namespace nucleotides
