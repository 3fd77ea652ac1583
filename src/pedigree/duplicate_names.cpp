/*
 * Finds pedigree names that occur more than once by bringing equal names together and measuring
 * the runs. duplicates first tries a cheap proof that the names differ and stops there if it
 * succeeds. Otherwise it sorts padded copies of the names, with the pedigree numbers carried
 * along, and passes each run of two or more to showdups. The pedigree numbers lead showdups back
 * to the members whose IDs it compares.
 */
#include "pedigree/duplicate_names.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/sorts.hpp"
#include "foundations/text.hpp"

namespace duplicate_names {

namespace {
using basics::ix;

// Whether the pedigree names are known to differ from one another without
// the sorted copy: names all of the stored width (the reader's), in a
// strictly ascending byte order or else none equal to another once
// ordered by their numbers.
bool all_distinct(const ped_class::Ped_data& ped) {
  // memcmp below reads this many bytes from both names, so a name of another size ends the test
  // first. A false result then means only that the slower path has to decide.
  constexpr std::size_t width = ped_class::name_length;
  const std::int32_t nped = ped.nped;
  for (std::int32_t p = 1; p <= nped; ++p)
    if (ped.pedigree[ix(p)].size() != width) return false;
  const auto before = [&](std::int32_t a, std::int32_t b) {
    return std::memcmp(ped.pedigree[ix(a)].data(), ped.pedigree[ix(b)].data(), width) < 0;
  };
  bool ascending = true;
  // Strictly ascending neighbours prove that the names differ without a sort.
  for (std::int32_t p = 2; p <= nped && ascending; ++p) ascending = before(p - 1, p);
  if (ascending) return true;
  std::vector<std::int32_t> order(ix(nped));
  for (std::int32_t p = 1; p <= nped; ++p) order[ix(p - 1)] = p;
  std::sort(order.begin(), order.end(), before);
  // Equal names are neighbours after the sort, so a pair that is not strictly ascending is a
  // duplicate.
  for (std::size_t k = 1; k < order.size(); ++k)
    if (!before(order[k - 1], order[k])) return false;
  return true;
}
}  // namespace

void duplicates(const ped_class::Ped_data& ped, std::int32_t plevel) {
  const std::int32_t nped = ped.nped;
  if (nped < 2) return;
  // Nothing to report, the usual case.
  if (all_distinct(ped)) return;
  std::vector<std::string> names(ix(nped) + 1);
  std::vector<std::int32_t> pednums(ix(nped) + 1, 0);
  for (std::int32_t p = 1; p <= nped; ++p) {
    names[ix(p)] = text::pad(ped.pedigree[ix(p)], ped_class::name_length);
    pednums[ix(p)] = p;
  }
  sorts::csort(nped, names, pednums);
  std::int32_t first = 1;
  // The extra step to nped + 1 closes the last run; the bound is tested before names is read. For
  // A B B B C the run starting at 2 ends at p = 5, which gives showdups first = 2 and k = 3.
  for (std::int32_t p = 2; p <= nped + 1; ++p) {
    if (p <= nped && names[ix(p)] == names[ix(first)]) continue;
    if (p - first >= 2) showdups(first, p - first, names, pednums, ped, plevel);
    first = p;
  }
}

void showdups(std::int32_t first, std::int32_t k, const std::vector<std::string>& names,
              const std::vector<std::int32_t>& pednums, const ped_class::Ped_data& ped,
              std::int32_t plevel) {
  const std::string name(text::rtrim(names[ix(first)]));
  outstream::line("NOTE:  Pedigree name \"" + name + "\" has been used for " + formatter::iw(k, 0) +
                  " separate pedigrees in the dataset.");
  if (plevel < 1) return;
  // Copies are compared in pairs, so an ID present once in each of three copies is printed three
  // times. The work grows with the product of the two pedigree sizes.
  for (std::int32_t a = first; a < first + k; ++a) {
    const std::int32_t pa = pednums[ix(a)];
    for (std::int32_t b = a + 1; b < first + k; ++b) {
      const std::int32_t pb = pednums[ix(b)];
      for (std::int32_t i = ped.num[ix(pa - 1)] + 1; i <= ped.num[ix(pa)]; ++i) {
        for (std::int32_t j = ped.num[ix(pb - 1)] + 1; j <= ped.num[ix(pb)]; ++j) {
          if (text::pad(ped.id[ix(i)], ped_class::name_length) !=
              text::pad(ped.id[ix(j)], ped_class::name_length))
            continue;
          outstream::line(" " + name + "--" + std::string(text::trim(ped.id[ix(i)])) +
                          " is duplicated in copies Ped #" + formatter::iw(pa, 12) + " and Ped #" +
                          formatter::iw(pb, 12));
        }
      }
    }
  }
}

}  // namespace duplicate_names
