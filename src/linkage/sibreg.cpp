/*
 * Estimates trait moments over the sibships, turns usable sibling pairs into weighted regression
 * rows, and tests the slope on IBD by a t value and optionally by simulation. sibpair drives it:
 * sibcor supplies mean, variance and correlations, weights turns the correlations into
 * coefficients, and rows pass through add_row into AS 164 triangles that fit solves. Trait parts
 * of the rows are kept in Work, so a replicate only recomputes IBD and feeds the same rows in the
 * same order. The order is fixed: a pedigree's genotypes and untyped flags are loaded before its
 * pairs are formed, and the observed fit is finished before replicates overwrite the genotype
 * table.
 */
#include "linkage/sibreg.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "linkage/sibibd.hpp"
#include "numerics/as164.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

namespace sibreg {

namespace {

using basics::ix;
// X stands for a missing allele or weight column, XR for a missing trait value, correlation or
// command value. Both are compared with ==, so a missing value must reach those tests unaltered by
// arithmetic.
constexpr std::int32_t X = basics::missing;
constexpr double XR = basics::missing_real;

// Fw.d of a value that may be missing: the missing token right-aligned.
// A correlation from a few pairs can pass -1 or 1 (its covariance and the
// variance have different denominators): `widen` writes such a value in
// full rather than as asterisks.
std::string fw_or_x(double v, int w, int d, bool widen = false) {
  if (v == XR) return formatter::aw("x", w);
  return widen ? formatter::fitted_real(v, w, d) : formatter::fw(v, w, d);
}

std::string trimmed_p(double p) { return std::string(text::rtrim(pstring(p))); }

// Relies on num being a running total of members and on founders being stored first in a pedigree.
// With num[k-1] = 10 and 2 founders the first non-founder is 13, the same lower bound that
// each_sibship uses.
std::int32_t first_nonfounder(const ped_class::Ped_data& work, std::int32_t k) {
  return work.num[ix(k - 1)] + work.nfound[ix(k)] + 1;
}

// 4-column AS 164 triangle: 10 packed places.
constexpr std::int32_t np = 4, ncov = 10, nvcov = 6;

// b1 is the full-sibling intercept and b3 the slope on IBD; the half-sibling offset, coefficient
// 2, is solved for but not kept. v11 and v33 stay 0 unless variances were asked for.
struct Fit {
  double b1 = 0.0, b3 = 0.0, v11 = 0.0, v33 = 0.0;
  int falias = 0, fbsub = 0, fvar = 0;
};

// Feeds one observation into the triangle. Positions count from 1: constant, half-sibling
// indicator, IBD regressor, then the dependent variable in the last column, which is why 4 columns
// pack into 4*5/2 = 10 places. The weight is a variance factor, so a larger one makes the pair
// count for less, and 0 turns the row into an exact constraint.
void add_row(std::vector<double>& cov, std::vector<double>& w, double x2, double x3, double y,
             double weight) {
  w.assign(ix(np + 1), 0.0);
  w[1] = 1.0;
  w[2] = x2;
  w[3] = x3;
  w[4] = y;
  int fault = 0;
  as164::givenc(cov, ncov, np, w, weight, fault);
}

// Solves a triangle that already holds its rows. alias runs before bsub because columns can be
// dependent: without half siblings column 2 is zero throughout, and with only half siblings it
// equals column 1. The triangle is handed over for modification, so it is set up anew by inicov
// before another set of rows goes in.
Fit fit(std::vector<double>& cov, Work& room, std::int32_t nobs, bool variances) {
  Fit f;
  room.scratch.assign(ix(np + 1), 0.0);
  room.beta.assign(ix(np + 1), 0.0);
  as164::alias(cov, ncov, np, 1e-15, room.scratch, f.falias);
  as164::bsub(cov, ncov, np, room.beta, np - 1, f.fbsub);
  f.b1 = room.beta[1];
  f.b3 = room.beta[3];
  if (variances) {
    room.vcov.assign(ix(nvcov + 1), 0.0);
    as164::var(cov, ncov, room.vcov, nvcov, np, nobs, 1, f.fvar);
    // The 3 coefficients give a packed triangle of 6 variances and covariances, with diagonal
    // entries at k(k+1)/2, that is 1, 3 and 6.
    f.v11 = room.vcov[1];
    f.v33 = room.vcov[6];
  }
  return f;
}

struct Pair_values {
  double y1, y2;
};

}  // namespace

std::string_view mode_label(std::int32_t mode) {
  switch (mode) {
    case 2: return "CP-based";
    case 3: return "Sham S+D";
    case 4: return "V&H S+D ";
    default: return "Standard";
  }
}

// For r = 0.5, q is 0.75 and the weights are a = 0.444, b = 4, c = 2.667 and g = 8.889. The
// defaults returned for a missing, non-positive or NaN r are what the formulas give at r = 0; the
// negated comparison is what catches NaN.
Weights weights(double r) {
  if (!(r > 0.0) || r == XR) return {};
  const double q = 1.0 - r * r;
  return {1.0 / ((1.0 + r) * (1.0 + r)), 1.0 / ((1.0 - r) * (1.0 - r)), 4.0 * r / q,
          4.0 * (1.0 + r * r) / (q * q)};
}

// Values 2 and 4 give a factor of 3. A value present for only one of the two is ignored and the
// pair gets 1, the same as an unweighted pair.
double regwt(std::int32_t weightcol, std::int32_t i, std::int32_t j, const ped_class::Ped_data& work) {
  if (weightcol == X) return 1.0;
  const double a = ped_class::plocus_el(work, i, weightcol);
  const double b = ped_class::plocus_el(work, j, weightcol);
  return (a != XR && b != XR) ? 0.5 * (a + b) : 1.0;
}

// Makes two passes, because the cross-products need the final mean. Moments use non-founders with
// a trait value whether or not they are genotyped, so they do not depend on the marker.
Moments sibcor(std::int32_t col, std::int32_t mode, const ped_class::Ped_data& work, std::int32_t plevel) {
  Moments m;
  std::int64_t n = 0;
  double ss = 0.0;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    for (std::int32_t i = first_nonfounder(work, k); i <= work.num[ix(k)]; ++i) {
      const double y = ped_class::plocus_el(work, i, col);
      if (y == XR) continue;
      ++n;
      // Running update of mean and sum of squares without storing the values. For 1, 2, 3 the mean
      // goes 1, 1.5, 2 and ss goes 0, 0.5, 2, giving a variance of 2/2 = 1.
      const double d = y - m.mean;
      m.mean += d / static_cast<double>(n);
      ss += d * d * static_cast<double>(n - 1) / static_cast<double>(n);
    }
  }
  m.variance = n < 2 ? ss : ss / static_cast<double>(n - 1);
  double cf = 0.0, ch = 0.0;
  std::int32_t nf = 0, nh = 0;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    const std::int32_t lo = first_nonfounder(work, k);
    sibibd::each_sibship(work, k, [&](std::int32_t first, std::int32_t last) {
      // Counts members with or without a trait value, since sibpair sizes the IBD triangle from it
      // and nucibd fills that triangle for the whole sibship.
      m.largest = std::max(m.largest, last - first + 1);
      for (std::int32_t i = first; i <= last; ++i) {
        const double yi = ped_class::plocus_el(work, i, col);
        if (yi == XR) continue;
        for (std::int32_t j = i + 1; j <= last; ++j) {
          const double yj = ped_class::plocus_el(work, j, col);
          if (yj == XR) continue;
          cf += (yi - m.mean) * (yj - m.mean);
          ++nf;
        }
      }
      // Looks only at non-founders stored before the sibship, so a pair of sibships is met once,
      // from the later one. One matching parent is enough to qualify.
      for (std::int32_t h = lo; h < first; ++h) {
        if (work.fa[ix(h)] != work.fa[ix(first)] && work.mo[ix(h)] != work.mo[ix(first)]) continue;
        const double yh = ped_class::plocus_el(work, h, col);
        if (yh == XR) continue;
        for (std::int32_t j = first; j <= last; ++j) {
          const double yj = ped_class::plocus_el(work, j, col);
          if (yj == XR) continue;
          ch += (yh - m.mean) * (yj - m.mean);
          ++nh;
        }
      }
    });
  }
  // A correlation needs a variance: with one value (or all equal) it is
  // missing, not a division by zero.
  const bool has_variance = m.variance > 0.0 && std::isfinite(m.variance);
  // The divisor is the number of pairs less one, held at 1 or more so that a single pair does not
  // divide by zero.
  const double covf = nf > 0 ? cf / std::max(nf - 1, 1) : 0.0;
  const double covh = nh > 0 ? ch / std::max(nh - 1, 1) : 0.0;
  m.r_full = nf == 0 ? 0.0 : (has_variance ? covf / m.variance : XR);
  m.r_half = nh == 0 ? 0.0 : (has_variance ? covh / m.variance : XR);
  m.nfull = nf;
  m.nhalf = nh;
  m.pairs = nf + nh;
  // Without half-sibling pairs r_half is 0, so it too is replaced by half the full-sibling value:
  // r_full = 0.4 gives 0.2. A missing r_full is passed on as missing, because halving the code
  // would make it look like a number.
  const bool replace = m.r_half == XR || m.r_half <= 0.0;
  const double working = m.r_full == XR ? XR : m.r_full / 2.0;
  if (plevel >= 1) {
    outstream::line("Trait mean (nonfo) = " + formatter::fw(m.mean, 10, 4) + " (SD=" +
                    formatter::fw(std::sqrt(m.variance), 10, 4) + ")");
    if (mode >= 2) {
      outstream::line("Sibling r          = " + fw_or_x(m.r_full, 5, 3, true) + " (" + formatter::iw(nf, 5) + " pairs)");
      outstream::line("Half-sib r         = " + fw_or_x(m.r_half, 5, 3, true) + " (" + formatter::iw(nh, 5) + " pairs)");
      if (replace) outstream::line("Working half-sib r = " + fw_or_x(working, 5, 3, true));
    }
  }
  // Done after printing, so that the report shows the estimated half-sibling value next to the
  // working one.
  if (replace) m.r_half = working;
  return m;
}

Result sibpair(const Options& o, std::string_view trait, std::string_view marker, std::int32_t q,
               double mappos, ped_class::Ped_data& work, const alleles_class::Allele_data& alleles,
               Work& room, double& p) {
  Result res;
  p = 1.0;
  const std::string name(text::rtrim(marker));
  const std::int32_t plevel = o.plevel;
  if (plevel >= 1) {
    const std::string dashes(47, '-');
    outstream::line();
    outstream::line(dashes);
    outstream::line(" H-E analysis for " + text::quoted(trait) + " v. " + text::quoted(marker));
    outstream::line(dashes);
    outstream::line();
  }
  Moments mm;
  double rf = 0.0, rh = 0.0;
  // A correlation given by the command replaces both estimates, the half-sibling one being half of
  // it. sibcor still has to run for the pair count and the largest sibship; mode 1 keeps it from
  // printing correlations that will not be used. A given mean or variance is taken only along with
  // a given correlation.
  if (o.r != XR) {
    mm = sibcor(o.traitcol, 1, work, plevel);
    rf = o.r;
    rh = o.r / 2.0;
    if (o.mean != XR) mm.mean = o.mean;
    if (o.variance != XR) mm.variance = o.variance;
  } else {
    mm = sibcor(o.traitcol, o.mode, work, plevel);
    rf = mm.r_full;
    rh = mm.r_half;
  }
  const std::string map_g = mappos == XR ? formatter::nx(10) : formatter::gw(mappos, 10, 3);
  // pairs counts trait values only, so a marker can pass this test and still yield no genotyped
  // pair; the nind checks further down cover that case. Returning here leaves p at 1 and usable
  // false.
  if (mm.pairs == 0 || alleles.nall < 2) {
    if (plevel >= 1) {
      outstream::line();
      outstream::line("No. full-sib pairs = " + formatter::iw(0, 5) + " (in " + formatter::iw(0, 5) + " sibships)");
      outstream::line("No. half-sib pairs = " + formatter::iw(0, 5));
      if (mm.pairs == 0) outstream::line("No usable pairs for sib-pair linkage analysis.");
      else outstream::line("Marker " + text::quoted(marker) + " is uninformative.");
    } else {
      std::string l = name.substr(0, std::min<std::size_t>(name.size(), 14));
      l.resize(14, ' ');
      l += " " + formatter::iw(0, 6) + " " + formatter::iw(0, 6) + " " + formatter::aw("-", 10);
      for (int i = 0; i < 3; ++i) l += " " + formatter::aw("-", 6);
      l += " H-E .   " + (mappos == XR ? formatter::nx(10) : formatter::fw(mappos, 10, 3));
      outstream::line(l);
    }
    return res;
  }
  res.usable = true;
  const Weights wf = weights(rf), wh = weights(rh);
  const double mean = mm.mean, var = mm.variance;

  // The tables are addressed from 1, hence the extra entry, and only ever grow, so a scan reuses
  // them from marker to marker. For a largest sibship of 4 the triangle needs pairpos(4, 4) + 1 =
  // 11 entries.
  if (room.g.size() < ix(work.nobs + 1)) room.g.resize(ix(work.nobs + 1));
  if (room.drop.size() < ix(work.maxsiz + 1)) room.drop.resize(ix(work.maxsiz + 1));
  const std::size_t nibd = sibibd::pairpos(mm.largest, mm.largest) + 1;
  if (room.ibd.size() < nibd) room.ibd.resize(nibd);
  if (work.untyped.size() < ix(work.nobs + 1)) work.untyped.resize(ix(work.nobs + 1), 1);
  // Rows and records belong to one marker, because genotyping decides which pairs exist. Leftovers
  // would be refitted in every replicate.
  room.records.clear();
  room.rows.clear();
  room.cov.assign(ix(ncov + 1), 0.0);
  room.cov2.assign(ix(ncov + 1), 0.0);
  as164::inicov(np, ncov, room.cov);
  as164::inicov(np, ncov, room.cov2);
  allele_frequencies::named_column(q, work, alleles, room.column);

  const std::int32_t col = o.traitcol;
  auto y_of = [&](std::int32_t i) { return ped_class::plocus_el(work, i, col); };
  // Reads the untyped flags, so it holds only once load_pedigree has run for the pedigree
  // concerned.
  auto usable = [&](std::int32_t i) { return work.untyped[ix(i)] == 0 && y_of(i) != XR; };
  // The range of the pairs' trait values.
  double ylo = std::numeric_limits<double>::infinity(), yhi = -ylo;
  // The row of a pair: its dependent variables and variance factor.
  auto make_row = [&](std::int32_t a, std::int32_t b, std::int32_t i, std::int32_t j, bool half) {
    // a and b are dataset numbers used to look up values, while i and j are merely stored in the
    // row. Widening the trait range here ties the later constant-trait check to pairs actually
    // fitted, not to the whole dataset.
    const Weights& wt = half ? wh : wf;
    const double y1 = y_of(a), y2 = y_of(b);
    ylo = std::min({ylo, y1, y2});
    yhi = std::max({yhi, y1, y2});
    const double d = y1 - y2, s = y1 + y2 - 2.0 * mean;
    Row r{i, j, half, regwt(o.weightcol, a, b, work), 0.0, s * s};
    switch (o.mode) {
      case 2: r.y = (y1 - mean) * (y2 - mean); break;
      // With r = 0.5, variance 4, mean 0 and values 3 and 1, S^2 is 16 and D^2 is 4, so y =
      // (16*0.444 - 4*4)/4 + 2.667 = 0.444.
      case 3: r.y = (s * s * wt.a - d * d * wt.b) / var + wt.c; break;
      // Modes 1 and 4 share D^2 here; mode 4 takes its second dependent variable from s2.
      default: r.y = d * d; break;
    }
    return r;
  };
  // Enters a row with the given IBD estimate, for the observed data and for replicates alike. The
  // indicator lets half siblings have their own intercept. In mode 3 the regressor is centred on
  // the expected sharing: a full pair with pi = 0.75 and g = 8.889 gets 0.25*8.889 = 2.222. The
  // second fit of mode 4 uses pi as it is.
  auto regress = [&](const Row& r, double pi) {
    const double x2 = r.half ? 1.0 : 0.0;
    const double x3 = o.mode == 3 ? (pi - (r.half ? 0.25 : 0.5)) * (r.half ? wh.g : wf.g) : pi;
    add_row(room.cov, room.w, x2, x3, r.y, r.w);
    if (o.mode == 4) add_row(room.cov2, room.w, x2, pi, r.s2, r.w);
  };
  // A parent number of 0 or less has no row in the table, so it is treated as an untyped parent.
  auto parent_geno = [&](std::int32_t par) {
    return par > 0 ? room.g[ix(par)] : std::array<std::int32_t, 2>{X, X};
  };
  // IBD of half siblings l and m, the shared parent found from the fathers.
  auto half_ibd = [&](std::int32_t l, std::int32_t m) {
    // The mother is taken as shared whenever the fathers differ, without a check, so callers must
    // pass only pairs with a parent in common. If both parents match, the father is used.
    const bool by_father = work.fa[ix(l)] == work.fa[ix(m)];
    const std::int32_t shared = by_father ? work.fa[ix(m)] : work.mo[ix(m)];
    const std::int32_t ol = by_father ? work.mo[ix(l)] : work.fa[ix(l)];
    const std::int32_t om = by_father ? work.mo[ix(m)] : work.fa[ix(m)];
    const auto& gl = room.g[ix(l)];
    const auto& gm = room.g[ix(m)];
    const auto go1 = parent_geno(ol), gp = parent_geno(shared), go2 = parent_geno(om);
    return sibibd::hibd(gl[0], gl[1], gm[0], gm[1], go1[0], go1[1], gp[0], gp[1], go2[0], go2[1]);
  };

  // These sums cover full-sibling pairs only and feed the mean IBD and the two score statistics;
  // half siblings enter just the regression.
  double sum_pv = 0.0, sum_v2 = 0.0, sum_dp = 0.0, sum_d4 = 0.0, sum_pq = 0.0, sum_p = 0.0;
  std::int32_t nind_full = 0;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    sibibd::load_pedigree(work, k, room.column, alleles, room.g);
    const std::int32_t lo = first_nonfounder(work, k);
    sibibd::each_sibship(work, k, [&](std::int32_t first, std::int32_t last) {
      // Counted before any member is checked, so sibships that yield no pair are included in the
      // printed number.
      ++res.sibships;
      std::int32_t ku = 0;
      for (std::int32_t i = first; i <= last; ++i) ku += usable(i) ? 1 : 0;
      if (ku >= 2) {
        // Pairs within a sibship are not independent: 4 usable members form 6 pairs but add only 3
        // towards the degrees of freedom.
        res.nind += ku - 1;
        nind_full += ku - 1;
        // Stores the position of the first row, not a pointer, because rows may be reallocated as
        // it grows. The row count is filled in after the pair loops.
        Record rec{false, first, last, room.rows.size(), 0};
        // An inconsistent family is reported there and carries 0.5.
        (void)sibibd::nucibd({0, work.fa[ix(first)], work.mo[ix(first)], first, last}, room.g, work.untyped,
                             alleles, room.ibd);
        // The later sibling comes first, as the packed triangle expects, and places count from 1
        // within the sibship. With first = 13, the pair 15 and 13 has places 3 and 1 and reads
        // entry 3*2/2 + 1 = 4. The entries must be read before the next nucibd call overwrites
        // them.
        for (std::int32_t j = first + 1; j <= last; ++j) {
          if (!usable(j)) continue;
          for (std::int32_t l = first; l < j; ++l) {
            if (!usable(l)) continue;
            const Row r = make_row(j, l, j - first + 1, l - first + 1, false);
            const double pi = room.ibd[sibibd::pairpos(r.i, r.j)];
            regress(r, pi);
            room.rows.push_back(r);
            ++res.nfull;
            const double y1 = y_of(j), y2 = y_of(l);
            const double d = y1 - y2, s = y1 + y2 - 2.0 * mean;
            // The weighted trait contrast of mode 3 without its constant, computed in whatever
            // mode is running, so the score test does not depend on the mode.
            const double v = (s * s * wf.a - d * d * wf.b) / var;
            sum_pv += (pi - 0.5) * v;
            sum_v2 += v * v;
            sum_dp += d * d * (0.5 - pi);
            sum_d4 += d * d * d * d;
            sum_pq += pi * (1.0 - pi);
            sum_p += pi;
            if (plevel >= 2)
              outstream::line(formatter::free_text(text::rtrim(work.pedigree[ix(k)])) +
                              formatter::free_text(text::rtrim(work.id[ix(j)])) +
                              formatter::free_text(text::rtrim(work.id[ix(l)])) + formatter::free_real(y1) +
                              formatter::free_real(y2) + formatter::free_real(pi) + formatter::free_real(0.0));
          }
        }
        rec.rows = room.rows.size() - rec.row;
        room.records.push_back(rec);
      }
      if (ku >= 1) {
        for (std::int32_t l = lo; l < first; ++l) {
          if (work.mo[ix(l)] != work.mo[ix(first)] && work.fa[ix(l)] != work.fa[ix(first)]) continue;
          if (!usable(l)) continue;
          // One usable earlier half sibling adds 1 however many members of this sibship it is
          // paired with: 3 partners make 3 rows but still 1 here.
          res.nind += 1;
          for (std::int32_t m = first; m <= last; ++m) {
            if (!usable(m)) continue;
            const Row r = make_row(l, m, l, m, true);
            const double pi = half_ibd(l, m);
            // The record goes in before its row, so rows.size() is the index that row is about to
            // get. Unlike a full sibship, first and last hold the two individuals' dataset
            // numbers.
            room.records.push_back({true, l, m, room.rows.size(), 1});
            room.rows.push_back(r);
            regress(r, pi);
            ++res.nhalf;
            if (plevel >= 2)
              outstream::line(formatter::free_text(text::rtrim(work.pedigree[ix(k)])) +
                              formatter::free_text(text::rtrim(work.id[ix(l)])) +
                              formatter::free_text(text::rtrim(work.id[ix(m)])) + formatter::free_real(y_of(l)) +
                              formatter::free_real(y_of(m)) + formatter::free_real(pi) + formatter::free_real(1.0));
          }
        }
      }
    });
  }
  // A row of constant 1 and dependent variable 0 with variance factor 0 forces the full-sibling
  // intercept to be exactly 0. The half-sibling offset stays free.
  if (o.mode == 3) add_row(room.cov, room.w, 0.0, 0.0, 0.0, 0.0);

  // One trait value in every pair: the squared differences are all 0, the
  // sums and cross-products carry no information, and a t of 0 (P 0.5)
  // would read as a test that found nothing.
  if (res.nind >= 1 && !(yhi > ylo)) {
    res.constant = true;
    p = basics::missing_real;
    if (plevel >= 1) {
      outstream::line();
      outstream::line("No. full-sib pairs = " + formatter::iw(res.nfull, 5) + " (in " +
                      formatter::iw(res.sibships, 5) + " sibships)");
      outstream::line("No. half-sib pairs = " + formatter::iw(res.nhalf, 5));
      outstream::line("NOTE:  The trait does not vary among the pairs: there is no test.");
    } else {
      std::string l = formatter::aw(name, 0);
      l.resize(std::max<std::size_t>(l.size(), 20), ' ');
      l += " " + formatter::iw(res.nfull, 6) + " " + formatter::iw(res.nhalf, 6) + " " + formatter::aw("-", 10);
      for (int i = 0; i < 2; ++i) l += " " + formatter::aw("-", 6);
      l += " " + formatter::iw(0, 6) + " H-E .   " + map_g;
      outstream::line(l);
    }
    return res;
  }

  const std::int32_t nobs = res.nfull + res.nhalf;
  double wmix = 0.0;  // mode 4: the share of the D^2 fit
  int fa = 0, fb = 0, fv = 0;
  // One degree of freedom goes to the slope and, except in mode 3 where the intercept is fixed,
  // one to the intercept: nind = 10 leaves 9 in mode 3 and 8 otherwise.
  res.df = o.mode == 3 ? res.nind - 1 : res.nind - 2;
  if (res.nind >= 1) {
    // Nothing to average without full-sibling pairs: the mean stays missing.
    if (res.nfull > 0) res.mean_ibd = sum_p / res.nfull;
    Fit f = fit(room.cov, room, nobs, true);
    res.intercept = f.b1;
    res.se_intercept = std::sqrt(std::max(f.v11, 0.0));
    res.slope = f.b3;
    res.se_slope = std::sqrt(std::max(f.v33, 0.0));
    fa = f.falias;
    fb = f.fbsub;
    fv = f.fvar;
    if (o.mode == 4) {
      const double vd = f.v33, bd = f.b3;
      const Fit g = fit(room.cov2, room, nobs, true);
      // Inverse-variance weighting of the two slopes. Variances of 1 for D^2 and 3 for S^2 give
      // wmix = 0.75; slopes of -2 and 2 then combine to (0.25*2 + 0.75*2)/2 = 1. The D^2 slope is
      // subtracted because linkage drives it negative and the S^2 slope positive.
      wmix = (1.0 / vd) / (1.0 / vd + 1.0 / g.v33);
      res.slope = ((1.0 - wmix) * g.b3 - wmix * bd) / 2.0;
      // wmix*vd equals 1/(1/vd + 1/g.v33), the variance of the weighted mean; in the example it is
      // 0.75 and the standard error 0.433.
      res.se_slope = std::sqrt(wmix * vd) / 2.0;
      fa = g.falias;
      fb = g.fbsub;
      fv = g.fvar;
    }
    res.t = res.se_slope > 0.0 ? res.slope / res.se_slope : 0.0;
    // Only codes of 1 or more are reported, and the analysis carries on with the values obtained.
    if (fa >= 1 || fb >= 1 || fv >= 1) {
      outstream::line();
      outstream::line("ERROR: Problem in regression (AS164) subroutines.");
      outstream::line("       Aliasing Ifail=" + formatter::iw(fa, 3));
      outstream::line("       Backsub  Ifail=" + formatter::iw(fb, 3));
      outstream::line("       Variance Ifail=" + formatter::iw(fv, 3));
    }
    // Without degrees of freedom there is no test: P is 1.
    if (res.df >= 1) {
      int fault = 0;
      const double lower = statfuns::probst(res.t, res.df, fault);
      // Linkage lowers the slope only in mode 1; the sign change in mode 4 puts it with the
      // upper-tail modes.
      res.asy = o.mode == 1 ? lower : 1.0 - lower;
      res.asy = std::clamp(res.asy, 0.0, 1.0);
    }
    if (nind_full != 0) {
      // Equals the mean of (pi - 0.5)^2, since that square is 0.25 - pi(1 - pi). For pi of 0, 0.5
      // and 1 it is 0.25 - 0.25/3 = 0.167. If every pair sits at 0.5 it is 0 and both statistics
      // stay 0. A nonzero nind_full guarantees at least one full pair, so the division is defined.
      const double s0 = 0.25 - sum_pq / res.nfull;
      const double d1 = s0 * sum_v2, d2 = s0 * sum_d4;
      if (d1 > 0.0) res.score = sum_pv / std::sqrt(d1);
      if (d2 > 0.0) res.robust = sum_dp / std::sqrt(d2);
    }
  }

  // Replicates: the same pairs refitted on genotypes dropped through the
  // pedigrees with the real pattern of missing genotypes.
  montecarlo::Mc_counts c;
  double sim_mean = 0.0, sim_ss = 0.0;
  // If simulation was asked for but there are no degrees of freedom, the loop is skipped and the
  // empirical P stays 1.
  if (o.sim && o.iter > 0 && res.df >= 1) {
    while (montecarlo::mcmore(c, o.iter, o.mincnt)) {
      for (std::int32_t k = 1; k <= work.nped; ++k) {
        if (work.actset[ix(k)] < 1) continue;
        simped(k, work, alleles, room.drop);
        // drop numbers members from 1 within the pedigree, so base converts a dataset number to
        // its row there. Copying into room.g replaces the observed genotypes, while the untyped
        // flags keep the observed pattern.
        const std::int32_t base = work.num[ix(k - 1)];
        for (std::int32_t i = base + 1; i <= work.num[ix(k)]; ++i)
          room.g[ix(i)] = work.untyped[ix(i)] != 0 ? std::array<std::int32_t, 2>{X, X} : room.drop[ix(i - base)];
      }
      // The triangles still hold the previous fit and must be emptied, or replicates would
      // accumulate.
      as164::inicov(np, ncov, room.cov);
      as164::inicov(np, ncov, room.cov2);
      for (const Record& rec : room.records) {
        // For a half-sibling record first and last are the pair itself. A full sibship needs one
        // nucibd call for its whole run of rows.
        if (rec.half) {
          regress(room.rows[rec.row], half_ibd(rec.first, rec.last));
          continue;
        }
        (void)sibibd::nucibd({0, work.fa[ix(rec.first)], work.mo[ix(rec.first)], rec.first, rec.last}, room.g,
                             work.untyped, alleles, room.ibd);
        for (std::size_t r = rec.row; r < rec.row + rec.rows; ++r)
          regress(room.rows[r], room.ibd[sibibd::pairpos(room.rows[r].i, room.rows[r].j)]);
      }
      if (o.mode == 3) add_row(room.cov, room.w, 0.0, 0.0, 0.0, 0.0);
      // Replicates are compared by slope, not by t, so the variances are not computed.
      const Fit f = fit(room.cov, room, nobs, false);
      double bstar = f.b3;
      if (o.mode == 4) {
        const Fit g = fit(room.cov2, room, nobs, false);
        // Uses the mixing share of the observed fit, so that observed and simulated slopes are the
        // same combination.
        bstar = ((1.0 - wmix) * g.b3 - wmix * f.b3) / 2.0;
      }
      // mccount comes further down, so c.n does not yet include this replicate. The update is the
      // same running one as in sibcor.
      const double n = static_cast<double>(c.n + 1);
      const double d = bstar - sim_mean;
      sim_mean += d / n;
      sim_ss += d * d * (n - 1.0) / n;
      // Follows the direction of the t test. An exact tie is decided by a random draw, which keeps
      // ties from falling on one side; a number is drawn only when there is a tie.
      bool exceeded = o.mode == 1 ? bstar < res.slope : bstar > res.slope;
      if (bstar == res.slope) exceeded = rngs::random() > 0.5;
      montecarlo::mccount(c, exceeded);
      if (plevel >= 2)
        outstream::line("Pseudosample " + formatter::iw(c.n, 8) + ": Beta=" + formatter::gw(bstar, 12, 4) +
                        " Ifail=" + formatter::iw(f.falias, 3) + formatter::iw(f.fbsub, 3));
    }
    res.exceeded = c.a;
    res.replicates = c.n;
    res.emp = c.n > 0 ? static_cast<double>(c.a) / static_cast<double>(c.n) : 1.0;
    res.sim_mean = sim_mean;
    res.sim_sd = std::sqrt(sim_ss / static_cast<double>(std::max<std::int64_t>(c.n - 1, 1)));
  }
  // p holds the empirical value while the report is printed, because the line with the simulation
  // counts shows it.
  p = res.emp;

  if (plevel >= 1) {
    outstream::line();
    outstream::line("No. full-sib pairs = " + formatter::iw(res.nfull, 5) + " (in " + formatter::iw(res.sibships, 5) +
                    " sibships)");
    outstream::line("No. half-sib pairs = " + formatter::iw(res.nhalf, 5));
    outstream::line("Mean full-sib ibd  = " + fw_or_x(res.mean_ibd, 5, 3));
    outstream::line("Intercept (f-s)    = " + formatter::gw(res.intercept, 10, 4) + " (ase=" +
                    formatter::gw(res.se_intercept, 10, 4) + ")");
    outstream::line("Slope              = " + formatter::gw(res.slope, 10, 4) + " (ase=" +
                    formatter::gw(res.se_slope, 10, 4) + ")");
    outstream::line("t value            = " + formatter::gw(res.t, 10, 4) + " (df=" + formatter::iw(res.df, 4) +
                    ", P=" + trimmed_p(res.asy) + ")");
    outstream::line();
    outstream::line("Equalled or exceeded by =" + formatter::iw(res.exceeded, 0) + "/" +
                    formatter::iw(res.replicates, 0) + " simulated values (" + trimmed_p(p) + ")");
    outstream::line("Mean (SD) simulated Beta=" + formatter::gw(res.sim_mean, 12, 4) + " (" +
                    formatter::gw(res.sim_sd, 12, 4) + ")");
    outstream::line();
    outstream::line("Score test (f-s)   = " + formatter::gw(res.score, 10, 4) + " (P=" +
                    trimmed_p(statfuns::zp(res.score)) + ")");
    outstream::line("Robust Disc Pair t = " + formatter::gw(res.robust, 10, 4) + " (P=" +
                    trimmed_p(statfuns::zp(res.robust)) + ")");
  } else {
    std::string l = formatter::aw(name, 0);
    // Pads short names to 20 characters but does not cut longer ones, which push the later columns
    // to the right.
    l.resize(std::max<std::size_t>(l.size(), 20), ' ');
    l += " " + formatter::iw(res.nfull, 6) + " " + formatter::iw(res.nhalf, 6) + " " + formatter::gw(res.t, 10, 1) +
         " " + pstring(res.asy) + " " + pstring(res.emp) + " " + formatter::iw(res.replicates, 6) + " H-E " +
         teststats::phist(res.asy, res.emp) + " " + map_g;
    outstream::line(l);
  }
  // Has to follow the printing. Without simulation the caller gets the P of the t test instead of
  // the empirical default of 1.
  if (!o.sim || o.iter == 0) p = res.asy;
  return res;
}

}  // namespace sibreg
