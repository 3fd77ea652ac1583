/*
 * Estimates how many independent tests a scan over autosomal markers amounts to. The markers are
 * taken in locus order; each one after the first is compared with its predecessors, nearest first,
 * and its largest correlation is turned into a share that is added to a running sum. The pairs are
 * analysed by twold on allele columns that were coded beforehand and are held in a ring of recent
 * markers. The final sum then converts the experiment-wide level into a level per test. An
 * interrupt ends the scan early, and the figures then cover the markers done so far.
 */
#include "linkage/moskvina.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "linkage/ld2.hpp"
#include "numerics/markerscan.hpp"

namespace moskvina {

namespace {

using basics::ix;

// Markers looked back at, at most.
constexpr std::int32_t lookback = 50;

void row(std::string_view name, double maxr, double neff) {
  outstream::line(text::pad(text::rtrim(name), 15) + " " + formatter::fw(maxr, 6, 4) + " " +
                  formatter::fw(neff, 9, 1));
}

}  // namespace

double share(double maxr, double alpha) {
  // The cut is taken in single precision: 0.999 as a float.
  if (static_cast<float>(maxr) >= 0.999f) return 0.0;
  // With alpha 0.05 the exponent is about 1.70, so maxr 0.5 gives sqrt(1 - 0.307), about 0.83, and
  // maxr 0 gives 1. Alpha must lie below 1 to keep the exponent positive.
  const double e = -1.31 * std::log10(alpha);
  return std::sqrt(1.0 - std::pow(maxr, e));
}

void moskld(std::int32_t maxhap, std::int32_t k, std::int32_t j, const locus_data::Locus_view& loci,
            const twold::Coded& current, const twold::Coded& earlier, const ped_class::Ped_data& work,
            twold::Work& room, double& r) {
  twold::Options o;
  o.mode = 1;
  o.maxhap = maxhap;
  o.iter = 0;
  o.selector = ld2::select_r2;
  o.plevel = -2;
  const twold::Marker m1{loci.locpos[ix(k)], loci.loc[ix(k)], loci.loctyp[ix(k)], &current.freqs};
  const twold::Marker m2{loci.locpos[ix(j)], loci.loc[ix(j)], loci.loctyp[ix(j)], &earlier.freqs};
  // Starting from 0 makes a pair for which twold sets no value come out as r = 0, that is, as
  // uncorrelated.
  double r2 = 0.0;
  twold::twold(o, m1, current.column, m2, earlier.column, work, room, r2);
  r = r2 > 0.0 ? std::sqrt(r2) : 0.0;
}

void moskvina(double window, double alpha, std::int32_t maxhap, const locus_data::Locus_view& loci,
              std::vector<std::int32_t>& locord, const std::vector<double>& map, const ped_class::Ped_data& work,
              std::array<double, 4>& statval, std::int32_t plevel) {
  std::int32_t n = 0;
  for (std::int32_t k = 1; k <= loci.nloci; ++k) {
    if (!locus_types::isautosomal(loci.loctyp[ix(k)])) continue;
    ++n;
    if (locord.size() <= ix(n)) locord.resize(ix(n) + 1, 0);
    locord[ix(n)] = k;
  }
  double neff = 0.0;
  // Without this exit, count(1) below would look up a first marker that does not exist.
  if (n == 0) {
    statval[1] = 0.0;
    outstream::line();
    outstream::line("No active markers!");
    return;
  }
  // The frequencies of the last markers, kept in a ring so that each
  // marker's are counted once.
  twold::Work room;
  const markerscan::Scan_guard scan;
  // The ring has 51 slots, for the current marker and the 50 before it, so no two markers in use
  // collide. Position 60 goes to slot 9, replacing position 9, while the furthest one still
  // needed, position 10, sits in slot 10.
  std::vector<twold::Coded> ring(ix(lookback + 1));
  const auto slot = [&](std::int32_t pos) -> twold::Coded& { return ring[ix(pos % (lookback + 1))]; };
  const auto count = [&](std::int32_t pos) {
    const std::int32_t k = locord[ix(pos)];
    twold::Coded& c = slot(pos);
    // The frequencies must be counted before the column is coded, because the coding reads them
    // through the pointer passed below.
    freq(loci.locpos[ix(k)], loci.loctyp[ix(k)], 0, work, c.freqs);
    c.locus = k;
    twold::code_column({loci.locpos[ix(k)], loci.loc[ix(k)], loci.loctyp[ix(k)], &c.freqs}, work, room, c.column);
  };
  count(1);
  neff = 1.0;
  std::int32_t processed = 1;
  if (plevel >= 2) {
    outstream::line();
    outstream::line("Marker          max r  Neff");
    outstream::line("--------------- ------ ----------");
    row(loci.loc[ix(locord[1])], 0.0, neff);
  }
  for (std::int32_t pos = 2; pos <= n && interrupt::irupt == 0; ++pos) {
    const std::int32_t k = locord[ix(pos)];
    count(pos);
    double maxr = 0.0;
    for (std::int32_t back = pos - 1; back >= std::max(1, pos - lookback); --back) {
      const std::int32_t j = locord[ix(back)];
      bool last = false;
      // Without a position on either side no distance applies.
      if (map[ix(j)] != basics::missing_real && map[ix(k)] != basics::missing_real) {
        const double d = map[ix(k)] - map[ix(j)];
        // The flag is looked at only after the pair has been analysed, so the marker that sets it
        // still counts towards maxr and the walk back stops there. A negative distance, where the
        // map position falls, ends it in the same way.
        last = d < 0.0 || d > window;
      }
      double r = 0.0;
      moskld(maxhap, k, j, loci, slot(pos), slot(back), work, room, r);
      maxr = std::max(maxr, r);
      // From 0.999 on the share is 0, so looking further back could not change it.
      if (last || maxr >= 0.999) break;
    }
    const double add = share(maxr, alpha);
    if (plevel >= 2) row(loci.loc[ix(k)], maxr, neff);
    neff += add;
    // Keeps the percentage below relative to the markers really scanned when an interrupt cuts the
    // loop short.
    processed = pos;
  }
  statval[1] = neff;
  outstream::line();
  outstream::line("Effective number of tests = " + formatter::fw(neff, 9, 1) + " (" +
                  formatter::fw(100.0 * neff / processed, 6, 1) + "%)");
  // This is 1 - (1 - alpha)^(1 / neff), written with log1p and expm1 to keep precision for small
  // levels. Alpha 0.05 with neff 10 gives about 0.00512. The first marker counts 1, so neff is at
  // least 1 here.
  const double critical = -std::expm1(std::log1p(-alpha) / neff);
  outstream::line("Equivalent critical alpha = " + std::string(text::trim(pstring(critical))) +
                  " (exp-wide P=" + std::string(text::trim(pstring(alpha))) + ")");
}

}  // namespace moskvina
