/*
 * Turns a word list of positions, spans and chromosome names into range cells, and numbers the
 * loci that fall inside them. loadpos walks the words once, holding at most one position back
 * until the next word shows whether it is a point or the start of a span. The finished cells go
 * through make_mapranges, and each admitted locus is then tested with in_mapranges. getchr stands
 * apart from this: it finds a chromosome code in the notes or the name of a locus.
 */
#include "dataset/map_position_list.hpp"

#include <algorithm>
#include <cctype>

#include "dataset/chromosomes.hpp"
#include "dataset/genetic_maps.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/maprange_class.hpp"
#include "dataset/recast_data.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/numwords.hpp"
#include "foundations/text.hpp"

using numwords::fval2;

namespace map_position_list {

namespace {

constexpr std::size_t code_length = 2;

// What the last span word means for the next position: open_end joins it to the position that is
// waiting, no_start says that none was waiting. In "5 7 -- 9" the arrival of 7 records 5 as a
// point, and the arrival of 9 records 7..9.
enum class Span { none, open_end, no_start };

// An index below 1 or past the end gives an empty string, so the caller may look one word ahead
// without a check of its own. Element 0 is not read, as the words count from 1.
std::string word_at(const std::vector<std::string>& words, int i) {
  if (i < 1 || static_cast<std::size_t>(i) >= words.size()) return {};
  return std::string(text::trim(words[static_cast<std::size_t>(i)]));
}

// Enters the range lo..hi (map units in force) of chromosome chr.
void record(contingency_table::Table_data& table, std::vector<double>& cell,
            const std::string& chr, double a, double b) {
  cell[1] = recast_data::encchr(chr);
  // The ends are put in order first, so "9 -- 5" gives the same range as "5 -- 9". The factor
  // brings them to the units of the map positions they are compared with later.
  cell[2] = std::min(a, b) * genetic_maps::mapconstant;
  cell[3] = std::max(a, b) * genetic_maps::mapconstant;
  contingency_table::insert_table(3, cell, table, 1);
}

}  // namespace

void loadpos(int first, int last, const std::vector<std::string>& words, std::int32_t nloci,
             const std::vector<std::string>& /*loc*/, idhash_class::Hash_table& /*lochash*/,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::string>& group,
             const std::vector<double>& map, const std::vector<double>& /*locstat*/,
             std::vector<std::int32_t>& numbers, std::int32_t& count,
             std::vector<std::int32_t>& list, std::int32_t mode) {
  const std::size_t need = static_cast<std::size_t>(std::max(nloci, 0)) + 1;
  if (numbers.size() < need) numbers.resize(need, 0);
  if (list.size() < need) list.resize(need, 0);
  // The reset matters beyond the selected loci: the loop that builds list takes every number above
  // 0 as a selection. Entries of list past count are not cleared and may be left from an earlier
  // call.
  std::fill(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(need), 0);
  count = 0;

  contingency_table::Table_data table;
  contingency_table::setup_table(3, 100, table);
  std::vector<double> cell(4, 0.0);

  std::string current(code_length, ' ');  // chromosome in force
  bool open = false;                      // a position waits to start a range
  double open_value = 0.0;
  std::string open_chr(code_length, ' ');
  Span span = Span::none;

  for (int i = first; i <= last; ++i) {
    const std::string w = word_at(words, i);
    if (w.compare(0, 3, "chr") == 0 && w.size() >= 3) {
      if (w.size() == 3) {
        // A lone "chr" takes the following word as its code and steps over it; as the last word it
        // changes nothing.
        if (i < last) {
          current = text::pad(word_at(words, i + 1), code_length);
          ++i;
        }
      } else if (w.size() == 4) {
        current = text::pad(w.substr(3, 1), code_length);
      } else {
        current = text::pad(w.substr(3, 2), code_length);
      }
      continue;
    }
    if (w == "to" || w == "--") {
      span = open ? Span::open_end : Span::no_start;
      continue;
    }
    // A position, with its own chromosome before a colon.
    std::string chr = current;
    std::string number = w;
    const std::size_t colon = w.find(':');
    if (colon != std::string::npos) {
      // At most two characters before the colon count as the code, padded so that it compares
      // equal with codes from the "chr" words. The code then stays in force for later positions
      // without one.
      chr = text::pad(w.substr(0, std::min<std::size_t>(colon, code_length)), code_length);
      number = w.substr(colon + 1);
    }
    double value = 0.0;
    int ios = 0;
    fval2(number, value, ios);

    if (!open) {
      // After a span word with nothing before it the position also stands
      // as a point of its own.
      if (span == Span::no_start) record(table, cell, current, value, value);
      open = true;
      open_value = value;
      open_chr = chr;
    } else if (open_chr == chr) {
      if (span == Span::open_end) {
        record(table, cell, current, open_value, value);
        // A completed span leaves nothing waiting, so in "5 -- 7 -- 9" the second span word has no
        // start and 9 is entered as a point.
        open = false;
      } else {
        record(table, cell, current, open_value, open_value);
        open_value = value;
      }
    } else {
      // A span cannot cross chromosomes: it runs to the end of the first.
      record(table, cell, current, open_value,
             span == Span::open_end ? open_end_position : open_value);
      open_value = value;
      open_chr = chr;
    }
    span = Span::none;
    current = chr;
  }
  if (open)
    record(table, cell, current, open_value,
           span == Span::open_end ? open_end_position : open_value);

  if (table.ncells > 0) {
    maprange_class::Maprange_table ranges;
    maprange_class::make_mapranges(table, ranges);
    // The walk is in locus order, so the numbers rise with the index. If loci 20 and 25 are the
    // ones selected, numbers[20] is 1, numbers[25] is 2, and list becomes 20, 25.
    for (std::int32_t k = 17; k <= nloci; ++k) {
      const std::int32_t code = loctyp[static_cast<std::size_t>(k)];
      const bool admitted = mode == 1 ? locus_types::isactive(code) : !locus_types::isactive(code);
      if (!admitted) continue;
      if (maprange_class::in_mapranges(group[static_cast<std::size_t>(k)],
                                       map[static_cast<std::size_t>(k)], ranges))
        numbers[static_cast<std::size_t>(k)] = ++count;
    }
    for (std::int32_t k = 1; k <= nloci; ++k) {
      const std::int32_t n = numbers[static_cast<std::size_t>(k)];
      if (n > 0) list[static_cast<std::size_t>(n)] = k;
    }
    maprange_class::clean_mapranges(ranges);
  }
  contingency_table::clean_table(table);
}

namespace {

constexpr std::size_t code_length_default = 2;

// The word "chr" (case ignored) at 0-based p of the text, standing at its
// start or after a blank or "(".
bool chr_word_at(std::string_view t, std::size_t p) {
  if (p + 3 > t.size()) return false;
  if (p > 0 && t[p - 1] != ' ' && t[p - 1] != '(') return false;
  return std::tolower(static_cast<unsigned char>(t[p])) == 'c' &&
         std::tolower(static_cast<unsigned char>(t[p + 1])) == 'h' &&
         std::tolower(static_cast<unsigned char>(t[p + 2])) == 'r';
}

}  // namespace

void getchr(std::string_view name, std::string_view notes, std::string& code) {
  if (code.empty()) code.assign(code_length_default, ' ');
  // The caller's value is kept aside because code is blanked for the search; it comes back only if
  // neither notes nor name give a code.
  const std::string entry = code;
  code.assign(code.size(), ' ');
  const std::string_view t = text::rtrim(notes);
  const auto last = static_cast<std::int32_t>(t.size());
  constexpr std::string_view word = "chromosome";
  for (std::size_t p = 0; p < t.size(); ++p) {
    if (!chr_word_at(t, p)) continue;
    std::size_t q = p + 3;
    std::size_t j = 3;
    // Steps over as much of "chromosome" as is written, so "chr", "chrom" and the full word all
    // end at the code. For "(chr 5)" the word starts at 1, q moves from 4 over the blank to 5, and
    // thischr gets the 1-based position 6.
    while (j < word.size() && q < t.size() &&
           std::tolower(static_cast<unsigned char>(t[q])) == word[j]) {
      ++q;
      ++j;
    }
    while (q < t.size() && (t[q] == ':' || t[q] == ' ')) ++q;
    std::string found(code.size(), ' ');
    chromosomes::thischr(t, last, static_cast<std::int32_t>(q) + 1, found);
    if (text::len_trim(found) > 0) code = found;
  }
  const std::string_view n = text::rtrim(name);
  if (text::len_trim(code) == 0 && !n.empty() && (n[0] == 'D' || n[0] == 'd'))
    chromosomes::thischr(n, static_cast<std::int32_t>(n.size()), 2, code);
  if (text::len_trim(code) == 0) code = entry;
}

}  // namespace map_position_list
