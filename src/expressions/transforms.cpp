/*
 * Rewrites one or more trait columns in place for the members of active pedigrees; inactive
 * pedigrees keep their values. Most routines walk the members through each_active and pass over
 * missing values. Where a new value depends on the whole group, as in quantnorm, stand and recast,
 * a first pass gathers what is needed from the original values and a later pass writes, so the two
 * must not be merged. snpenc differs in filling its column from the genotypes of a marker, and
 * permdata in moving missing values along with the rest.
 */
#include "expressions/transforms.hpp"
#include "foundations/basics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dataset/locus_types.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

namespace transforms {

namespace {

using basics::ix;

// Calls f(i) for every member of the active pedigrees, in dataset order.
template <typename F>
void each_active(const ped_class::Ped_data& w, F f) {
  for (std::int32_t p = 1; p <= w.nped; ++p) {
    // f has no way to stop the walk, so a caller that wants only the first hit must keep its own
    // flag, as snpenc does.
    if (w.actset[ix(p)] <= 0) continue;
    for (std::int32_t i = w.num[ix(p - 1)] + 1; i <= w.num[ix(p)]; ++i) f(i);
  }
}

// Standardises the values of the members; false when they had fewer than
// two values or no spread (their values then become basics::missing_real).
bool stand_group(ped_class::Ped_data& w, std::int32_t col, const std::vector<std::int32_t>& members) {
  double mean = 0.0, ss = 0.0;
  std::int32_t c = 0;
  for (const std::int32_t i : members) {
    const double x = ped_class::plocus_el(w, i, col);
    if (x == basics::missing_real) continue;
    const double d = x - mean;
    // Running update of mean and sum of squares, with c still the count before this value, so c
    // must be raised last. For 1 and 3: the first gives mean 1 and ss 0, the second d = 2, ss = 4
    // * 1 / 2 = 2 and mean 2. The sd is then sqrt(2 / 1), and the values become about -0.707 and
    // 0.707.
    ss += d * d * c / (c + 1.0);
    mean += d / (c + 1.0);
    ++c;
  }
  // A group without values has nothing to set to missing, so it is not reported as flat.
  if (c == 0) return true;
  const double sd = c >= 2 ? std::sqrt(ss / (c - 1)) : 0.0;
  for (const std::int32_t i : members) {
    double& x = ped_class::plocus_el(w, i, col);
    if (x != basics::missing_real) x = sd > 0.0 ? (x - mean) / sd : basics::missing_real;
  }
  return sd > 0.0;
}

}  // namespace

// Gives the chosen traits a common distribution in three steps: sort each trait's members by
// value, average the traits quantile by quantile into q, and read each member's new value from q
// by rank. list holds locus numbers from slot 1; loci that are not quantitative are left out.
void quantnorm(std::int32_t n, const std::vector<std::int32_t>& list, const std::vector<std::string>& loc,
               const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& loctyp,
               ped_class::Ped_data& work, int plevel) {
  std::vector<std::int32_t> traits;
  for (std::int32_t j = 1; j <= n; ++j)
    if (locus_types::isqtrait(loctyp[ix(list[ix(j)])])) traits.push_back(list[ix(j)]);
  if (plevel >= 2) {
    outstream::line();
    outstream::line("Traits for normalization:");
    for (const std::int32_t t : traits) outstream::line(text::pad(loc[ix(t)], 20));
  }
  outstream::line();
  outstream::line("Performing quantile normalization on " + formatter::iw(static_cast<std::int64_t>(traits.size()), 0) +
                  " traits.");
  if (traits.empty()) return;
  // Members with a value, sorted by value (ties in dataset order), per trait.
  std::vector<std::vector<std::int32_t>> sorted(traits.size());
  // Length of the longest trait, which sets the number of common quantiles.
  std::size_t m = 0;
  for (std::size_t t = 0; t < traits.size(); ++t) {
    const std::int32_t col = locpos[ix(traits[t])];
    each_active(work, [&](std::int32_t i) {
      if (ped_class::plocus_el(work, i, col) != basics::missing_real) sorted[t].push_back(i);
    });
    std::stable_sort(sorted[t].begin(), sorted[t].end(), [&](std::int32_t a, std::int32_t b) {
      return ped_class::plocus_el(work, a, col) < ped_class::plocus_el(work, b, col);
    });
    m = std::max(m, sorted[t].size());
  }
  if (m == 0) return;
  // A trait with fewer values than the longest is read as its own quantile
  // function, interpolated linearly between its sorted values, at the m
  // common quantiles (r - 1) / (m - 1), r = 1..m; each mean quantile is
  // the mean over the traits that have values.
  const auto dm = static_cast<double>(m);
  // Linear interpolation at position x (1 <= x <= count) of the 1-based
  // values at(1..count).
  const auto between = [](double x, std::size_t count, const auto& at) {
    // The small allowance lets a position that rounding left just under a whole number count as
    // that number; delta is then about zero and the value is returned as it is.
    const double fl = std::floor(x + 4.0 * std::numeric_limits<double>::epsilon());
    const auto k = std::clamp<std::size_t>(static_cast<std::size_t>(fl), 1, count);
    const double delta = x - fl;
    // Stopping at k == count keeps at(k + 1) inside the values. Otherwise x = 2.25 gives 0.75 of
    // the second value plus 0.25 of the third.
    if (k == count || delta <= 4.0 * std::numeric_limits<double>::epsilon()) return at(k);
    return (1.0 - delta) * at(k) + delta * at(k + 1);
  };
  std::vector<double> q(m + 1, 0.0);
  std::size_t with_values = 0;
  for (std::size_t t = 0; t < traits.size(); ++t) {
    const std::int32_t col = locpos[ix(traits[t])];
    const std::size_t nt = sorted[t].size();
    if (nt == 0) continue;
    ++with_values;
    const auto value = [&](std::size_t r) { return ped_class::plocus_el(work, sorted[t][r - 1], col); };
    for (std::size_t r = 1; r <= m; ++r) {
      // With nt = 3 and m = 5, r = 2 gives 1 + 2 * 1 / 4 = 1.5, halfway between the first two
      // values. Equal lengths use r itself, which also avoids 0 / 0 when m is 1; in the other
      // branch m is at least 2.
      const double x = nt == m ? static_cast<double>(r)
                               : 1.0 + static_cast<double>(nt - 1) * static_cast<double>(r - 1) / (dm - 1.0);
      q[r] += between(x, nt, value);
    }
  }
  // with_values is at least 1 here, since m == 0 has already returned.
  for (std::size_t r = 1; r <= m; ++r) q[r] /= static_cast<double>(with_values);
  if (plevel >= 1) {
    outstream::line("Quantile   Mean value");
    for (std::size_t r = 1; r <= m; ++r)
      outstream::line(formatter::fw(static_cast<double>(r) / dm, 8, 6) + " " + formatter::gw_readback(q[r], 12, 4));
  }
  // The new values: tied values share the mean of their ranks; rank r of n
  // sits at the common quantile (r - 1) / (n - 1), read from the mean
  // quantiles by linear interpolation (a trait's only value at the median).
  const auto mean_quantile = [&](std::size_t r) { return q[r]; };
  // Starts only when q is complete, because this pass overwrites the columns q was averaged from.
  for (std::size_t t = 0; t < traits.size(); ++t) {
    const std::int32_t col = locpos[ix(traits[t])];
    const std::size_t nt = sorted[t].size();
    std::size_t first = 1;
    while (first <= nt) {
      const double v = ped_class::plocus_el(work, sorted[t][first - 1], col);
      std::size_t last = first;
      while (last < nt && ped_class::plocus_el(work, sorted[t][last], col) == v) ++last;
      // Members tied at positions 2 and 3 share rank 2.5. With nt = m = 5 this gives x = 1 + 4 *
      // 1.5 / 4 = 2.5, the midpoint of q[2] and q[3].
      const double rank = 0.5 * static_cast<double>(first + last);
      const double x = nt == 1 ? 0.5 * (dm + 1.0)
                               : 1.0 + (dm - 1.0) * (rank - 1.0) / static_cast<double>(nt - 1);
      const double nv = between(x, m, mean_quantile);
      // Written after the end of the tie has been found; the next group begins at positions not
      // yet changed, so its comparisons still see original values.
      for (std::size_t r = first; r <= last; ++r) ped_class::plocus_el(work, sorted[t][r - 1], col) = nv;
      first = last + 1;
    }
  }
}

// Mode 2 standardises within each active pedigree; any other mode treats the active members as one
// group.
void stand(std::int32_t col, ped_class::Ped_data& work, int mode) {
  std::int32_t flat = 0;
  std::vector<std::int32_t> members;
  if (mode == 2) {
    for (std::int32_t p = 1; p <= work.nped; ++p) {
      if (work.actset[ix(p)] <= 0) continue;
      members.clear();
      for (std::int32_t i = work.num[ix(p - 1)] + 1; i <= work.num[ix(p)]; ++i) members.push_back(i);
      if (!stand_group(work, col, members)) ++flat;
    }
  } else {
    each_active(work, [&](std::int32_t i) { members.push_back(i); });
    if (!stand_group(work, col, members)) flat = 1;
  }
  if (flat > 0)
    outstream::line("NOTE:  " + formatter::iw(flat, 0) + (mode == 2 ? " families" : " groups") +
                    " with fewer than two values or no spread set to missing.");
}

// Mode 1 stores days counted from the epoch, mode 2 turns such counts back into dates, and any
// other mode gives decimal years.
void dateconv(std::string_view name, std::int32_t col, ped_class::Ped_data& work, int mode) {
  const double epoch = julian_epoch::epoch;
  const std::string when = "\"" + wrdate(epoch, 10, 1) + "\"";
  const std::string n(text::rtrim(name));
  outstream::line();
  if (mode == 1) outstream::line("Converting dates at \"" + n + "\" from Gregorian to Julian (epoch=" + when + ").");
  else if (mode == 2) outstream::line("Converting dates at \"" + n + "\" from Julian (epoch=" + when + ") to Gregorian.");
  else outstream::line("Converting dates at \"" + n + "\" to decimal years.");
  each_active(work, [&](std::int32_t i) {
    double& v = ped_class::plocus_el(work, i, col);
    // The missing code is itself a number, and without this test it would be converted like a
    // date.
    if (v == basics::missing_real) return;
    // The epoch comes off after the conversion here and goes back on before the one in mode 2, so
    // the two modes must use the same epoch to undo each other.
    if (mode == 1) v = timelib::tojulian(v) - epoch;
    else if (mode == 2) v = timelib::togreg(v + epoch);
    else v = timelib::getyear(v);
  });
}

// Swaps stay inside a pedigree, so each active pedigree keeps its own set of values, but missing
// ones can pass to another member. One random number is drawn per member, whether or not it has a
// value.
void permdata(std::int32_t col, ped_class::Ped_data& work) {
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] <= 0) continue;
    const std::int32_t base = work.num[ix(p - 1)];
    const std::int32_t n = work.num[ix(p)] - base;
    for (std::int32_t j = 1; j <= n; ++j) {
      const float u = rngs::random();
      // The min holds k to n when the product rounds up to n.
      const std::int32_t k = std::min(n, static_cast<std::int32_t>(u * static_cast<float>(n)) + 1);
      std::swap(ped_class::plocus_el(work, base + j, col), ped_class::plocus_el(work, base + k, col));
    }
  }
}

// col must differ from markercol and markercol + 1: it is set to missing before the genotype is
// read, which would wipe out the allele.
void snpenc(std::int32_t markercol, std::int32_t col, int mode, ped_class::Ped_data& work) {
  std::int32_t ref = 0;
  bool found = false;
  each_active(work, [&](std::int32_t i) {
    if (found) return;
    std::int32_t a1 = 0, a2 = 0;
    ped_class::get_geno(i, markercol, markercol + 1, work, a1, a2);
    // The first allele of the first observed genotype becomes the reference, so the direction of
    // the coding depends on dataset order.
    if (a1 >= 1) { ref = a1; found = true; }
  });
  if (!found) {
    outstream::line("ERROR: No observed genotypes.");
    return;
  }
  const double het = mode == 1 ? 0.5 : mode == 2 ? 1.0 : 0.0;
  outstream::line(" " + formatter::iw(mode, 0) + " " + formatter::iw(ref, 0) + " 0.0 " + formatter::fw(het, 3, 1) + " 1.0");
  std::int32_t count = 0;
  each_active(work, [&](std::int32_t i) {
    double& v = ped_class::plocus_el(work, i, col);
    v = basics::missing_real;
    std::int32_t a1 = 0, a2 = 0;
    ped_class::get_geno(i, markercol, markercol + 1, work, a1, a2);
    if (a1 < 1) return;
    // With reference 1, genotype 1/1 shares two alleles and scores 0, 1/2 scores het, and 2/2
    // scores 1. A genotype such as 2/3, with two other alleles, also scores 1.
    const int shared = (a1 == ref) + (a2 == ref);
    v = shared == 2 ? 0.0 : shared == 0 ? 1.0 : het;
    ++count;
  });
  outstream::line("Coded dummy variable for " + formatter::iw(count, 0) + " genotypes.");
}

// Reduces a column to two codes, 0 and 1 for a quantitative type and 1 and 2 otherwise. The first
// two distinct values met are the ones kept; members with any further value are counted as
// equivocal and become missing.
void recast(std::int32_t newtype, std::int32_t col, ped_class::Ped_data& work, int plevel) {
  const bool quantitative = locus_types::isqtrait(newtype);
  const double lowcode = quantitative ? 0.0 : 1.0, highcode = quantitative ? 1.0 : 2.0;
  double first = basics::missing_real, second = basics::missing_real;
  std::int32_t equivocal = 0;
  each_active(work, [&](std::int32_t i) {
    const double v = ped_class::plocus_el(work, i, col);
    if (v == basics::missing_real) return;
    if (first == basics::missing_real) first = v;
    else if (second == basics::missing_real && v != first) second = v;
    else if (v != first && v != second) ++equivocal;
  });
  double low = first, high = second;
  // The larger value gets the high code whichever came first. For 7, 3, 7, 5 and a type that is
  // not quantitative, first is 7 and second 3; after the swap the column reads 2, 1, 2, missing.
  // With a single distinct value, high stays missing and that value takes the low code.
  if (second != basics::missing_real && second < first) std::swap(low, high);
  each_active(work, [&](std::int32_t i) {
    double& v = ped_class::plocus_el(work, i, col);
    if (v == basics::missing_real) return;
    v = v == high && high != basics::missing_real ? highcode : v == low ? lowcode : basics::missing_real;
  });
  if (equivocal > 0)
    outstream::line("NOTE: There were " + formatter::iw(equivocal, 0) + " equivocal phenotype values for transformation.");
  if (plevel >= 2) {
    // The codes are whole numbers, written in free format.
    outstream::line("Mapping [No]  " + formatter::gw_readback(low, 12, 4) + " ->" + formatter::free_real(lowcode));
    outstream::line("        [Yes] " + formatter::gw_readback(high, 12, 4) + " ->" + formatter::free_real(highcode));
  }
}

}  // namespace transforms
