/*
 * Fills wloc with the locus numbers in order, then has sorts::srank rank them by locstat; an empty
 * table gives n 0.
 */
#include "descriptive/statistic_store.hpp"

#include <algorithm>
#include <vector>

#include "dataset/locus_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/sorts.hpp"

using basics::ix;

void rankstat(std::int32_t& n) {
  using namespace locus_data;
  n = nloci;
  if (nloci < 1) {
    n = 0;
    return;
  }
  for (std::int32_t i = 1; i <= nloci; ++i) wloc[ix(i)] = i;
  sorts::srank(n, locstat, wloc);
}
