/*
 * Builds a permutation of the locus slots, automatic variables first, then listed loci, then the
 * rest, and rewrites the parallel arrays of the locus table through it. wloc marks what the list
 * has placed, which is how the unlisted loci are found.
 */
#include "foundations/basics.hpp"
#include "input/ordvar.hpp"

#include <string>

#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"

namespace {

using basics::ix;

constexpr std::int32_t nauto = 16;

}  // namespace

namespace ordvar {

void ordvar(std::int32_t nord, const std::vector<std::int32_t>& order) {
  using namespace locus_data;
  const std::int32_t n = nloci;
  if (n <= nauto) return;
  std::vector<std::int32_t> sequence;
  sequence.reserve(ix(n));
  for (std::int32_t k = 1; k <= n; ++k) wloc[ix(k)] = k <= nauto ? k : 0;
  for (std::int32_t k = 1; k <= nauto; ++k) sequence.push_back(k);
  for (std::int32_t j = 1; j <= nord && ix(j) < order.size(); ++j) {
    const std::int32_t k = order[ix(j)];
    if (k < 1 || k > n) continue;
    if (k > nauto && wloc[ix(k)] != 0) continue;
    // This is the place in the list, not the new slot: the list 21 21 18 gives slot 18 the value
    // 3, though its locus moves to slot 18.
    wloc[ix(k)] = j;
    if (k > nauto) sequence.push_back(k);
  }
  std::vector<bool> unlisted(ix(n) + 1, false);
  for (std::int32_t k = nauto + 1; k <= n; ++k) {
    if (wloc[ix(k)] != 0) continue;
    sequence.push_back(k);
    unlisted[ix(k)] = true;
  }
  // Rewrite the table from copies of the moved fields.
  const std::vector<std::string> oloc(loc), onotes(locnotes), ogroup(group);
  const std::vector<std::int32_t> otyp(loctyp), opos(locpos), oout(outpos);
  const std::vector<double> omap(map), ostat(locstat);
  for (std::int32_t s = 1; s <= n; ++s) {
    const std::int32_t k = sequence[ix(s - 1)];
    loc[ix(s)] = oloc[ix(k)];
    std::int32_t type = otyp[ix(k)];
    // The isactive test keeps the flag from being added twice, which would corrupt the type.
    if (unlisted[ix(k)] && locus_types::gencode(type) == 1 && locus_types::isactive(type))
      type += locus_types::dropped_flag;
    loctyp[ix(s)] = type;
    // The column position travels with the locus, so no genotype or trait data has to move.
    locpos[ix(s)] = opos[ix(k)];
    outpos[ix(s)] = oout[ix(k)];
    group[ix(s)] = ogroup[ix(k)];
    map[ix(s)] = omap[ix(k)];
    locstat[ix(s)] = ostat[ix(k)];
    locnotes[ix(s)] = onotes[ix(k)];
  }
}

}  // namespace ordvar
