/*
 * Supplies the class tables, the jackknife settings and the one-pass sums behind relative-pair
 * correlations. Entries go through corr one at a time, then corrstd converts the sums in place, so
 * it runs once after the last entry and clear must come before the set is used again.
 */
#include "quantgen/relpair_classes.hpp"
#include <algorithm>
#include <cmath>
#include "foundations/basics.hpp"

namespace relpair_classes {

const std::array<std::string_view, nclass + 1> relclass = {
    "",               "Husband Wife  ", "Gparent Gchild", "Halfsib Hsib  ", "Parent  Off   ",
    "Fullsib Fsib  ", "MZ Twins      ", "Father  Son   ", "Father  Dau   ", "Mother  Son   ",
    "Mother  Dau   ", "Brothers      ", "Sisters       ", "Brother-Sister", "MZ Males      ",
    "MZ Females    ", "Full Cousins  ", "Double Cousins", "Avuncular     "};

const std::array<std::int32_t, nclass + 1> exchangeable = {0, 0, 0, 1, 0, 1, 1, 0, 0, 0,
                                                           0, 1, 1, 0, 1, 1, 1, 1, 0};

bool jack_useful(const std::vector<std::int32_t>& count, std::int32_t iter, int plevel) {
  if (iter < 1) return false;
  std::int64_t total = 0;
  // Classes 7-15 are left out because their pairs are already counted in 4, 5 or 6.
  for (const std::int32_t c : {1, 2, 3, 4, 5, 6, 16, 17, 18}) {
    if (static_cast<std::size_t>(c) < count.size()) total += count[static_cast<std::size_t>(c)];
  }
  if (total <= 2) return false;
  if (total < 100000) return true;
  return plevel > 0;
}

std::int32_t deletion_size(std::int32_t jdraw, std::int32_t n) {
  std::int32_t d = 1;
  if (jdraw == basics::missing) {
    // Adaptive size is a tenth of n, capped at 10: n = 57 gives 5, n = 250 gives 10.
    d = n > 99 ? 10 : (n >= 10 ? n / 10 : 1);
  } else {
    d = std::clamp(jdraw, 1, 100);
  }
  // The cap by n comes last so it also binds a requested size: jdraw 20 with n = 8 gives 7.
  return std::max(1, std::min(d, n - 1));
}

Class_sums::Class_sums(std::int32_t classes) : n(classes) {
  const auto size = static_cast<std::size_t>(classes + 1);
  count.assign(size, 0);
  mean1.assign(size, 0.0);
  mean2.assign(size, 0.0);
  ss1.assign(size, 0.0);
  ss2.assign(size, 0.0);
  cross.assign(size, 0.0);
}

void Class_sums::clear() {
  std::fill(count.begin(), count.end(), 0);
  for (std::vector<double>* v : {&mean1, &mean2, &ss1, &ss2, &cross}) std::fill(v->begin(), v->end(), 0.0);
}

void corr(std::int32_t c, double x, double y, Class_sums& s) {
  const auto i = static_cast<std::size_t>(c);
  const std::int32_t k = ++s.count[i];
  // Both deviations are taken from the means before this entry, so they must precede the mean
  // updates.
  const double dx = x - s.mean1[i];
  const double dy = y - s.mean2[i];
  s.mean1[i] += dx / k;
  s.mean2[i] += dy / k;
  // Corrects for using the old means; a first entry adds 0. Entries 1 then 3 give dx = 2, w = 0.5
  // and ss1 = 2.
  const double w = static_cast<double>(k - 1) / k;
  s.ss1[i] += dx * dx * w;
  s.ss2[i] += dy * dy * w;
  s.cross[i] += dx * dy * w;
}

void corrstd(Class_sums& s) {
  for (std::size_t i = 1; i <= static_cast<std::size_t>(s.n); ++i) {
    const double m = s.count[i] < 2 ? 1.0 : static_cast<double>(s.count[i] - 1);
    const double sd1 = std::sqrt(s.ss1[i] / m);
    const double sd2 = std::sqrt(s.ss2[i] / m);
    s.ss1[i] = sd1;
    s.ss2[i] = sd2;
    s.cross[i] = (sd1 > 0.0 && sd2 > 0.0) ? s.cross[i] / m / sd1 / sd2 : 0.0;
  }
}

bool ismzpair(std::int32_t i, std::int32_t j, const ped_class::Ped_data& ped) {
  const std::int32_t ti = ped.imztwin[static_cast<std::size_t>(i)];
  const std::int32_t tj = ped.imztwin[static_cast<std::size_t>(j)];
  // Two members without a co-twin both hold the missing code, which must not count as a match.
  return tj == i || ti == j || (ti == tj && tj != basics::missing);
}

}  // namespace relpair_classes
