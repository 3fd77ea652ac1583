/*
 * Walks the locus table once to collect the placed markers, sorts them by chromosome and position,
 * and ranks in locstat those that fall on the same key. The order verdict is taken from the table
 * as it stands, during the walk and before the sort; the sort serves the search for duplicates.
 * The sorted arrays then feed the summary, the listing of shared positions and, in mode 2, the
 * calls to mergeloci.
 */
#include "loci/map_tests.hpp"

#include <array>
#include <cstdint>

#include "dataset/chromosomes.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/maprange_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/sorts.hpp"
#include "foundations/text.hpp"
#include "loci/mergeloci.hpp"

namespace map_tests {

using basics::ix;
using locus_list::map_field;

void testmap(int mode, double threshold, std::int32_t nloci, std::vector<std::string>& loc,
             std::vector<std::int32_t>& loctyp, std::vector<std::int32_t>& locpos,
             std::vector<std::string>& locnotes, std::vector<std::string>& group,
             std::vector<double>& map, std::vector<double>& locstat, ped_class::Ped_data& ped,
             int plevel) {
  enum Verdict { map_order, ambiguous, unordered };
  std::int32_t unplaced = 0;
  // Skips to the first placed marker and counts the unplaced ones on the way. One such leading
  // marker is enough to make the verdict Unordered below, while unplaced markers met later add to
  // the count and leave the verdict alone.
  std::int32_t k = locus_list::findmk(1, nloci, loctyp);
  while (k != basics::missing && map[ix(k)] == basics::missing_real) {
    ++unplaced;
    k = locus_list::findmk(k + 1, nloci, loctyp);
  }
  Verdict verdict = unordered;
  // Entry 0 of both arrays is a dummy, so that sorted positions run from 1 to placed, in step with
  // the 1-based locus numbers.
  std::vector<std::int64_t> keys(1, 0);
  std::vector<std::int32_t> which(1, 0);
  if (k != basics::missing) {
    verdict = unplaced == 0 ? map_order : unordered;
    std::int32_t prev = 0;
    for (std::int32_t i = k; i <= nloci; ++i) {
      const std::int32_t code = loctyp[ix(i)];
      if ((code & (locus_types::trait | locus_types::dropped_flag)) != 0) continue;
      if (map[ix(i)] == basics::missing_real) {
        ++unplaced;
        continue;
      }
      // The chromosome number is scaled by 1e9 so that one integer sort orders by chromosome
      // first: chromosome 7 starts at 7000000000. Positions that range_point turns into the same
      // number share a key even if the stored doubles differ.
      const std::int64_t key =
          static_cast<std::int64_t>(chromosomes::chrnum(group[ix(i)])) * 1000000000LL +
          maprange_class::range_point(map[ix(i)]);
      keys.push_back(key);
      which.push_back(i);
      // Only neighbours with the same chromosome word are compared. A fall from 12.5 to 10.0 on
      // chromosome 7 gives Unordered, the same fall with blank chromosomes Ambiguous. Unordered is
      // final, but Ambiguous can still become Unordered.
      if (verdict != unordered && prev != 0 && group[ix(i)] == group[ix(prev)] &&
          map[ix(i)] < map[ix(prev)])
        verdict = text::trim(group[ix(i)]).empty() ? ambiguous : unordered;
      prev = i;
    }
  }
  const std::int32_t placed = static_cast<std::int32_t>(keys.size()) - 1;
  std::int32_t duplicates = 0, zeros = 0;
  if (placed >= 1) {
    if (placed >= 2) sorts::long_isort(1, placed, keys, which, 2);
    if (locstat.size() < ix(nloci) + 1) locstat.resize(ix(nloci) + 1, basics::missing_real);
    locstat[ix(which[1])] = 0.0;
    for (std::int32_t j = 2; j <= placed; ++j) {
      const std::int32_t cur = which[ix(j)], before = which[ix(j - 1)];
      if (keys[ix(j)] == keys[ix(j - 1)]) {
        ++duplicates;
        if (map[ix(cur)] == 0.0) ++zeros;
        // Three markers on one key get 1, 2 and 3: the first is raised from 0 once the second is
        // met, and each later one takes its neighbour's rank plus one.
        if (locstat[ix(before)] == 0.0) locstat[ix(before)] = 1.0;
        locstat[ix(cur)] = locstat[ix(before)] + 1.0;
      } else {
        locstat[ix(cur)] = 0.0;
      }
    }
  }
  static constexpr const char* verdicts[] = {"Map Order", "Ambiguous (not all chromosomes specified)",
                                             "Unordered"};
  outstream::line();
  outstream::line("Number of markers placed on map = " + formatter::iw(placed, 0));
  outstream::line("Number of unplaced markers      = " + formatter::iw(unplaced, 0));
  outstream::line(std::string("Marker order                    = ") + verdicts[verdict]);
  outstream::line("Duplicated map positions        = " + formatter::iw(duplicates, 0));
  if (zeros != 0) outstream::line("Duplicates where position zero  = " + formatter::iw(zeros, 0));
  if (duplicates == 0) return;

  // Groups of equal keys: sorted positions g..h.
  std::vector<std::array<std::int32_t, 2>> groups;
  // Sorted keys 3, 5, 5, 8 give the single group {2, 3}; a key that stands alone gives none.
  for (std::int32_t j = 1; j <= placed;) {
    std::int32_t h = j;
    while (h < placed && keys[ix(h + 1)] == keys[ix(j)]) ++h;
    if (h > j) groups.push_back({j, h});
    j = h + 1;
  }
  if (plevel >= -1) {
    outstream::line();
    outstream::line("Chr     Position  Count");
    outstream::line("--- ------------ ------");
    for (const auto& g : groups) {
      const std::int32_t lead = which[ix(g[0])];
      std::string row = " " + text::pad(group[ix(lead)], 2) + " " + map_field(map[ix(lead)]) +
                        formatter::iw(g[1] - g[0] + 1, 7);
      for (std::int32_t j = g[0]; j <= g[1]; ++j)
        row += " " + std::string(text::rtrim(loc[ix(which[ix(j)])]));
      row += " : " + std::string(text::rtrim(locnotes[ix(lead)]));
      outstream::line(row);
    }
    outstream::line();
  }
  if (mode == 2) {
    // The donors of a group go one after another into the same first member, so each call meets
    // the target as the earlier calls left it.
    for (const auto& g : groups)
      for (std::int32_t j = g[0] + 1; j <= g[1]; ++j)
        mergeloci::mergeloci(which[ix(g[0])], which[ix(j)], threshold, nloci, loc, loctyp, locpos, locnotes,
                  group, map, ped, plevel);
  }
}

}  // namespace map_tests
