#include "quantgen/mftgrid.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/as164.hpp"
#include "numerics/as164_class.hpp"
#include "numerics/brent.hpp"
#include "numerics/mftcontrol.hpp"
#include "numerics/statfuns.hpp"
#include "pedigree/kinship.hpp"
#include "quantgen/ibd_class.hpp"
#include "quantgen/likelihoods.hpp"

namespace mftgrid {

namespace {

using basics::ix;

constexpr double top = 0.99999;  // the largest proportion on a grid
constexpr const char* label[3] = {"", "h2", "c2"};

std::string g14(double v) { return formatter::gw(v, 14, 6); }

// The integration of one pedigree at one grid point failed: its note.
void failure_note(std::string_view name, int fault) {
  const std::string ped(text::trim(name));
  if (mftcontrol::mftalgo == 1) {
    if (fault < 0)
      outstream::line("NOTE:  Pedigree " + ped + " too large to integrate.");
    else
      outstream::line("NOTE:  Mendel-Elston approximation failed for pedigree " + ped + ".");
  } else if (fault == 2) {
    outstream::line("NOTE:  Pedigree " + ped + " too large to integrate.");
  } else {
    outstream::line("NOTE:  Exceeded maximum number of evaluations for pedigree " + ped + ".");
    outstream::line("       Consider increasing \"iter\".");
  }
}

}  // namespace

Grid_plan plan(double lo, double hi, double n) {
  Grid_plan g;
  g.lo = lo;
  if (!(n > 0.0) || !(hi >= lo)) return g;
  if (n >= 1.0 && n > hi - lo) {
    const double steps = std::floor(n);
    g.count = steps + 1.0;
    g.step = (hi - lo) / steps;
  } else {
    g.step = n;
    // A range that is a whole number of steps keeps its last point
    // although its quotient rounds a little below the whole number.
    g.count = std::floor((hi - lo) / n + 1e-9) + 1.0;
  }
  if (!(g.count <= static_cast<double>(most_points))) return g;
  g.npts = static_cast<std::int64_t>(g.count);
  g.last = std::min(hi, top);
  return g;
}

int check_plan(const Grid_plan& g) {
  if (g.npts >= 1) return status::ok;
  if (g.count > static_cast<double>(most_points)) {
    outstream::line("ERROR: A grid of more than " + formatter::iw(most_points, 0) + " points is refused.");
    return status::too_large;
  }
  outstream::line("ERROR: The grid needs a count or step above 0 and an upper bound not below the lower.");
  return status::grid_bad_step;
}

std::vector<double> grid(double lo, double hi, double n) {
  const Grid_plan g = plan(lo, hi, n);
  std::vector<double> x{0.0};
  for (std::int64_t k = 1; k <= g.npts; ++k) x.push_back(g.at(k));
  return x;
}

double brent_inter(double x) {
  const std::int32_t ncoef = as164_class::as164_nterms - 1;
  double v = 0.0;
  for (std::int32_t j = ncoef; j >= 1; --j) v = v * x + as164_class::b[ix(j)];
  return -v;
}

void poly_begin(std::int32_t degree) {
  const std::int32_t np = degree + 2;
  const std::int32_t ncov = np * (np + 1) / 2;
  as164_class::clean_as164();
  as164_class::r.assign(ix(ncov + 1), 0.0);
  as164_class::b.assign(ix(np + 1), 0.0);
  as164_class::as164_nterms = np;
  as164::inicov(np, ncov, as164_class::r);
}

void poly_add(double x, double y, double w) {
  const std::int32_t np = as164_class::as164_nterms;
  const std::int32_t ncov = np * (np + 1) / 2;
  std::vector<double> row(ix(np + 1), 0.0);
  double p = 1.0;
  for (std::int32_t j = 1; j < np; ++j) {
    row[ix(j)] = p;
    p *= x;
  }
  row[ix(np)] = y;
  int fault = 0;
  as164::givenc(as164_class::r, ncov, np, row, w, fault);
}

void poly_max(double& xmax, double& ymax) {
  const std::int32_t np = as164_class::as164_nterms;
  const std::int32_t ncov = np * (np + 1) / 2;
  std::vector<double> work(ix(np + 1), 0.0);
  int fault = 0;
  as164::alias(as164_class::r, ncov, np, 1e-15, work, fault);
  as164::bsub(as164_class::r, ncov, np, as164_class::b, np - 1, fault);
  xmax = brent::brent(0.0, 1.0, [](double& v) { return brent_inter(v); }, 0.001);
  ymax = -brent_inter(xmax);
}

void polyinter(std::int32_t degree, std::int32_t npts, const std::vector<double>& y, const std::vector<double>& x,
               const std::vector<double>& w, double& xmax, double& ymax, std::int32_t plevel) {
  xmax = x[1];
  ymax = y[1];
  if (npts <= 1 || degree <= 1) return;
  poly_begin(degree);
  for (std::int32_t k = 1; k <= npts; ++k) poly_add(x[ix(k)], y[ix(k)], w[ix(k)]);
  poly_max(xmax, ymax);
  if (plevel <= 1) return;
  outstream::line();
  outstream::line("Regression Coefficients:");
  std::string l;
  for (std::int32_t j = 1; j <= degree + 1; ++j) {
    l += g14(as164_class::b[ix(j)]);
    if (j % 6 == 0 || j == degree + 1) {
      outstream::line(l);
      l.clear();
    }
  }
  outstream::line();
  outstream::line();
  outstream::line("X              Y              Predicted      Inverse Weight");
  outstream::line("-------------- -------------- -------------- --------------");
  for (std::int32_t k = 1; k <= npts; ++k)
    outstream::line(g14(x[ix(k)]) + g14(y[ix(k)]) + g14(-brent_inter(x[ix(k)])) + g14(1.0 / w[ix(k)]));
  outstream::line();
  outstream::line(g14(xmax) + g14(ymax));
}

namespace {

// The observed members of one pedigree: their outcomes and, for the AE
// form, their relationships (strict lower triangle by rows, as the
// integrators take correlations).
struct Integration_set {
  std::int32_t ped = 0;
  std::int32_t size = 0;  // all members
  std::int32_t n = 0;     // observed members
  std::vector<std::int32_t> outcome;  // [1..n]
  std::vector<double> rel;            // [1..n(n-1)/2], AE only
};

struct Point {
  double ll = 0.0, lo = 0.0, hi = 0.0;
  bool failed = false;
};

// The log-likelihood of every pedigree at proportion x and threshold t,
// with its bounds from the integration errors.  False when an interrupt
// stopped it.
bool evaluate(const std::vector<Integration_set>& sets, double x, double t, std::int32_t model,
              const ped_class::Ped_data& ped, std::int32_t plevel, Point& pt) {
  pt = {};
  likelihoods::begin_evaluation(static_cast<std::int32_t>(sets.size()));
  for (const Integration_set& s : sets) {
    if (interrupt::irupt != 0) return false;
    const std::int32_t n = s.n;
    std::int64_t q = 0;
    for (std::int32_t i = 2; i <= n; ++i)
      for (std::int32_t j = 1; j < i; ++j) {
        ++q;
        ibd_class::a[ix(q)] = model == 1 ? x * s.rel[ix(q)] : x;
      }
    for (std::int32_t j = 1; j <= n; ++j) {
      ibd_class::m[ix(j)] = t;
      ibd_class::censor[ix(j)] = s.outcome[ix(j)];
    }
    double p = 0.0, err = 0.0;
    const int fault = likelihoods::shared_probability(n, x == 0.0, p, err);
    if (interrupt::irupt != 0) return false;
    if (fault != 0) {
      failure_note(ped.pedigree[ix(s.ped)], fault);
      pt.failed = true;
    }
    if (p > 0.0) {
      pt.ll += std::log(p);
      const double pl = mftcontrol::mftalgo == 1 ? p : p - err;
      const double ph = mftcontrol::mftalgo == 1 ? p : p + err;
      if (pl > 0.0) pt.lo += std::log(pl);
      if (ph > 0.0) pt.hi += std::log(ph);
    } else {
      // No probability at all: the point has no likelihood.
      pt.failed = true;
    }
    if (plevel >= 2)
      outstream::screen_line(text::pad(ped.pedigree[ix(s.ped)], 14) + " " + formatter::iw(s.size, 5) + " " +
                             formatter::fw(x, 5, 3) + " " + g14(p) + " " + g14(err) + " " + formatter::iw(fault, 1));
  }
  return true;
}

}  // namespace

int domft(const Grid_options& o, ped_class::Ped_data& ped, Grid_results r) {
  r.lik = 0.0;
  r.best = 0.0;
  r.npar = 1;
  const Grid_plan g = plan(o.lo, o.hi, o.n);
  if (const int st = check_plan(g); st != status::ok) return st;
  if (ped.untyped.size() < ix(ped.nobs + 1)) ped.untyped.resize(ix(ped.nobs + 1), 1);
  for (std::int32_t i = 1; i <= ped.nobs; ++i) ped.untyped[ix(i)] = 1;
  std::int32_t nobs = 0, naff = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      const double v = ped_class::plocus_el(ped, i, o.traitcol);
      if (v == basics::missing_real) continue;
      ++nobs;
      if (v == 2.0) ++naff;
      ped.untyped[ix(i)] = 0;
    }
  }
  if (nobs < 2 || naff == 0 || naff == nobs) {
    outstream::line();
    outstream::line("No eligible cases!");
    return status::grid_no_cases;
  }
  const double f = o.prevalence == basics::missing_real ? static_cast<double>(naff) / nobs : o.prevalence;
  const double t = statfuns::ppnd(1.0 - f);
  outstream::line("Prevalence = " + formatter::fw(f, 6, 4));
  // The members of each pedigree that enter, with their relationships for
  // the AE form, found once for the whole grid.
  std::vector<Integration_set> sets;
  std::int32_t largest = 0;
  std::vector<std::int32_t> member;
  std::vector<double> full;
  for (std::int32_t k = 1; k <= ped.nped && interrupt::irupt == 0; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t base = ped.num[ix(k - 1)];
    const std::int32_t size = ped.num[ix(k)] - base;
    Integration_set s;
    s.ped = k;
    s.size = size;
    member.assign(1, 0);
    s.outcome.assign(1, 0);
    for (std::int32_t i = 1; i <= size; ++i) {
      if (ped.untyped[ix(base + i)] != 0) continue;
      member.push_back(i);
      s.outcome.push_back(ped_class::plocus_el(ped, base + i, o.traitcol) == 2.0 ? 1 : 0);
    }
    s.n = static_cast<std::int32_t>(member.size()) - 1;
    if (s.n == 0) continue;
    if (o.model == 1) {
      full.assign(ix(kinship::kinsize(size) + 1), 0.0);
      kinship::kinship(k, ped, full);
      s.rel.assign(1, 0.0);
      for (std::int32_t i = 2; i <= s.n; ++i)
        for (std::int32_t j = 1; j < i; ++j) s.rel.push_back(full[ix(kinship::kinpos(member[ix(i)], member[ix(j)]))]);
    }
    largest = std::max(largest, s.n);
    sets.push_back(std::move(s));
  }
  full = {};
  if (interrupt::irupt != 0) {
    outstream::line("NOTE:  Grid abandoned at an interrupt.");
    return status::interrupted;
  }
  if (o.plevel >= 2) {
    outstream::line();
    outstream::line(std::string("Pedigree        Size    ") + label[o.model] + "   lik            error        ift");
    outstream::line("-------------- ----- ----- --------------- ------------- ---");
  }
  if (o.plevel >= 0) {
    outstream::line();
    outstream::line(std::string("   ") + label[o.model] + "     logLik            99% Interval");
  }
  ibd_class::allocate(std::max(largest, 1), 0);
  // The points one after another: the best of those whose every
  // integration held, and the quartic through them, rotated in point by
  // point (the points themselves are kept only for the listing of the
  // fit at print level 2).
  const std::int32_t degree = 4;
  poly_begin(degree);
  std::vector<double> xs{0.0}, ys{0.0}, ws{0.0};
  std::int64_t used = 0;
  double first_x = 0.0, first_y = 0.0;
  bool interrupted = false;
  for (std::int64_t k = 1; k <= g.npts; ++k) {
    const double x = g.at(k);
    Point pt;
    if (!evaluate(sets, x, t, o.model, ped, o.plevel, pt)) {
      interrupted = true;
      break;
    }
    if (pt.failed) continue;
    if (used == 0 || pt.ll > r.lik) {
      r.lik = pt.ll;
      r.best = x;
    }
    if (o.plevel >= 0) outstream::line(formatter::fw(x, 5, 3) + g14(pt.ll) + g14(pt.lo) + g14(pt.hi));
    // A point whose bounds are narrow counts more; an exact one (width 0)
    // is weighted as though its width were 1e-6.
    const double w = mftcontrol::mftalgo == 1 ? 1.0 : 1.0 / (std::fabs(pt.hi - pt.lo) + 1e-6);
    if (++used == 1) {
      first_x = x;
      first_y = pt.ll;
    }
    poly_add(x, pt.ll, w);
    if (o.plevel >= 2) {
      xs.push_back(x);
      ys.push_back(pt.ll);
      ws.push_back(w);
    }
  }
  if (interrupted) {
    ibd_class::release();
    r.lik = 0.0;
    r.best = 0.0;
    outstream::line("NOTE:  Grid abandoned at an interrupt.");
    return status::interrupted;
  }
  if (used < 1) {
    ibd_class::release();
    r.lik = 0.0;
    return status::ok;
  }
  double xmax = first_x, ymax = first_y;
  if (used >= 2) {
    if (o.plevel >= 2) {
      polyinter(degree, static_cast<std::int32_t>(used), ys, xs, ws, xmax, ymax, o.plevel);
    } else {
      poly_max(xmax, ymax);
    }
  }
  // The polynomial only proposes: its maximum is taken when the model's
  // likelihood there is at least the best grid value, and then with that
  // likelihood (a quartic dragged by a steep end of the grid can promise
  // far more than any proportion gives).
  const double at = std::clamp(xmax, 0.0, top);
  Point refined;
  if (used >= 2 && !evaluate(sets, at, t, o.model, ped, o.plevel, refined)) interrupted = true;
  ibd_class::release();
  if (interrupted) {
    r.lik = 0.0;
    r.best = 0.0;
    outstream::line("NOTE:  Grid abandoned at an interrupt.");
    return status::interrupted;
  }
  if (used >= 2 && !refined.failed && refined.ll >= r.lik) {
    r.lik = refined.ll;
    r.best = at;
  }
  if (o.plevel >= 0) {
    outstream::line();
    outstream::line(formatter::fw(r.best, 5, 3) + g14(r.lik));
  }
  return status::ok;
}

}  // namespace mftgrid
