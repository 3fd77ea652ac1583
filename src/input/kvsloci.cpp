#include "input/kvsloci.hpp"

#include "dataset/categorical_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"

namespace {

// Room for one command line of a script.
constexpr std::size_t line_room = 20000;

using basics::ix;

// The position field: "." without a map position; the chromosome code, ":"
// and the trimmed number with one; else the number in 12 columns.  A number
// too large for 12 columns is written whole rather than as asterisks.
std::string position_text(double pos, std::string_view chr) {
  if (pos == basics::missing_real) return ".";
  std::string number = formatter::fw(pos, 12, 6);
  if (number[0] == '*') number = std::string(text::trim(formatter::fw(pos, 40, 6)));
  if (text::len_trim(chr) == 0) return number;
  std::string t = std::string(text::trim(chr)) + ":" + std::string(text::trim(number));
  if (t.size() > 16 && text::trim(number).size() <= 12) t.resize(16);
  return t;
}

}  // namespace

void kvsloci(int unit, std::int32_t nloci, const std::vector<std::string>& loc,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& /*outpos*/,
             const std::vector<std::string>& group, const std::vector<double>& map,
             const std::vector<std::string>& locnotes) {
  for (std::int32_t i = 1; i <= nloci; ++i) {
    const std::int32_t t = loctyp[ix(i)];
    if ((t & locus_types::dropped_flag) != 0) continue;
    const std::int32_t c = locus_types::kind(t);
    std::string notes;
    if (!locus_types::ismarker(c)) {
      if (c != locus_types::quantitative && c != locus_types::affection &&
          c != locus_types::categorical)
        continue;
      notes = get_notes(loc[ix(i)], locnotes[ix(i)], categorical_data::labels_length);
    } else {
      if (c == locus_types::empty_slot) continue;
      notes = locnotes[ix(i)];
    }
    std::string line = "set locus " + text::pad(loc[ix(i)], 20) + " " +
                       std::string(locus_types::typlloc[ix(c)]) + " " +
                       position_text(map[ix(i)], group[ix(i)]) + " ";
    std::string note = string_utilities::script_escape(text::trim(notes));
    if (line.size() + note.size() > line_room) {
      outstream::line("ERROR: Notes of locus " + text::quoted(text::rtrim(loc[ix(i)])) +
                      " too long for one command line; they are cut.");
      std::size_t keep = line_room - line.size();
      // Never cut between a backslash and the character it protects.
      std::size_t backslashes = 0;
      while (backslashes < keep && note[keep - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 1) --keep;
      note.resize(keep);
    }
    outstream::line_unit(unit, line + note);
  }
}
