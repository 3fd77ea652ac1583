#include "quantgen/mftgrid.hpp"

#include <cmath>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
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

std::vector<double> grid(double lo, double hi, double n) {
  std::vector<double> x{0.0};
  if (!(n > 0.0) || hi < lo) return x;
  std::int32_t npts = 0;
  double step = 0.0;
  if (n >= 1.0 && n > hi - lo) {
    const auto steps = static_cast<std::int32_t>(n);
    npts = steps + 1;
    step = (hi - lo) / steps;
  } else {
    step = n;
    // A range that is a whole number of steps keeps its last point
    // although its quotient rounds a little below the whole number.
    npts = static_cast<std::int32_t>((hi - lo) / n + 1e-9) + 1;
  }
  for (std::int32_t k = 1; k <= npts; ++k) x.push_back(lo + (k - 1) * step);
  x[ix(npts)] = std::min(hi, top);
  return x;
}

double brent_inter(double x) {
  const std::int32_t ncoef = as164_class::as164_nterms - 1;
  double v = 0.0;
  for (std::int32_t j = ncoef; j >= 1; --j) v = v * x + as164_class::b[ix(j)];
  return -v;
}

void polyinter(std::int32_t degree, std::int32_t npts, const std::vector<double>& y, const std::vector<double>& x,
               const std::vector<double>& w, double& xmax, double& ymax, std::int32_t plevel) {
  xmax = x[1];
  ymax = y[1];
  if (npts <= 1 || degree <= 1) return;
  const std::int32_t np = degree + 2;
  const std::int32_t ncov = np * (np + 1) / 2;
  as164_class::clean_as164();
  as164_class::r.assign(ix(ncov + 1), 0.0);
  as164_class::b.assign(ix(np + 1), 0.0);
  as164_class::as164_nterms = np;
  as164::inicov(np, ncov, as164_class::r);
  std::vector<double> row(ix(np + 1), 0.0);
  int fault = 0;
  for (std::int32_t k = 1; k <= npts; ++k) {
    double p = 1.0;
    for (std::int32_t j = 1; j <= degree + 1; ++j) {
      row[ix(j)] = p;
      p *= x[ix(k)];
    }
    row[ix(np)] = y[ix(k)];
    as164::givenc(as164_class::r, ncov, np, row, w[ix(k)], fault);
  }
  std::vector<double> work(ix(np + 1), 0.0);
  as164::alias(as164_class::r, ncov, np, 1e-15, work, fault);
  as164::bsub(as164_class::r, ncov, np, as164_class::b, np - 1, fault);
  xmax = brent::brent(0.0, 1.0, [](double& v) { return brent_inter(v); }, 0.001);
  ymax = -brent_inter(xmax);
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

int domft(const Grid_options& o, ped_class::Ped_data& ped, Grid_results r) {
  r.lik = 0.0;
  r.best = 0.0;
  r.npar = 1;
  const std::vector<double> x = grid(o.lo, o.hi, o.n);
  const auto npts = static_cast<std::int32_t>(x.size()) - 1;
  if (npts < 1) {
    outstream::line("ERROR: The grid needs a count or step above 0 and an upper bound not below the lower.");
    return status::grid_bad_step;
  }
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
  if (o.plevel >= 2) {
    outstream::line();
    outstream::line(std::string("Pedigree        Size    ") + label[o.model] + "   lik            error        ift");
    outstream::line("-------------- ----- ----- --------------- ------------- ---");
  }
  ibd_class::allocate(ped.maxsiz, 0);
  // The pedigree's matrix in c (ones for the CE form), the correlations of
  // its observed members in a.
  std::vector<double> ll(ix(npts + 1), 0.0), lo(ll), hi(ll);
  std::vector<bool> failed(ix(npts + 1), false);
  std::vector<std::int32_t> set(ix(ped.maxsiz + 1), 0);
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t base = ped.num[ix(k - 1)];
    const std::int32_t size = ped.num[ix(k)] - base;
    std::int32_t n = 0;
    for (std::int32_t i = 1; i <= size; ++i) {
      if (ped.untyped[ix(base + i)] != 0) continue;
      set[ix(++n)] = i;
      ibd_class::m[ix(n)] = t;
      ibd_class::censor[ix(n)] = ped_class::plocus_el(ped, base + i, o.traitcol) == 2.0 ? 1 : 0;
    }
    if (n == 0) continue;
    const std::int64_t packed = kinship::kinsize(size);
    if (o.model == 1)
      kinship::kinship(k, ped, ibd_class::c);
    else
      for (std::int64_t p = 1; p <= packed; ++p) ibd_class::c[ix(p)] = 1.0;
    for (std::int32_t g = 1; g <= npts; ++g) {
      std::int64_t q = 0;
      for (std::int32_t i = 2; i <= n; ++i)
        for (std::int32_t j = 1; j < i; ++j)
          ibd_class::a[ix(++q)] = x[ix(g)] * ibd_class::c[ix(kinship::kinpos(set[ix(i)], set[ix(j)]))];
      double p = 0.0, err = 0.0;
      const int fault = likelihoods::family_probability(n, x[ix(g)] == 0.0, p, err);
      if (fault != 0) {
        failure_note(ped.pedigree[ix(k)], fault);
        failed[ix(g)] = true;
      }
      if (p > 0.0) {
        ll[ix(g)] += std::log(p);
        const double pl = mftcontrol::mftalgo == 1 ? p : p - err;
        const double ph = mftcontrol::mftalgo == 1 ? p : p + err;
        if (pl > 0.0) lo[ix(g)] += std::log(pl);
        if (ph > 0.0) hi[ix(g)] += std::log(ph);
      }
      if (o.plevel >= 2)
        outstream::screen_line(text::pad(ped.pedigree[ix(k)], 14) + " " + formatter::iw(size, 5) + " " +
                               formatter::fw(x[ix(g)], 5, 3) + " " + g14(p) + " " + g14(err) + " " +
                               formatter::iw(fault, 1));
    }
  }
  ibd_class::release();
  // The points whose every integration held.
  std::vector<double> xs{0.0}, ys{0.0}, ws{0.0};
  bool first = true;
  if (o.plevel >= 0) {
    outstream::line();
    outstream::line(std::string("   ") + label[o.model] + "     logLik            99% Interval");
  }
  for (std::int32_t g = 1; g <= npts; ++g) {
    if (failed[ix(g)]) continue;
    if (first || ll[ix(g)] > r.lik) {
      r.lik = ll[ix(g)];
      r.best = x[ix(g)];
      first = false;
    }
    if (o.plevel >= 0)
      outstream::line(formatter::fw(x[ix(g)], 5, 3) + g14(ll[ix(g)]) + g14(lo[ix(g)]) + g14(hi[ix(g)]));
    xs.push_back(x[ix(g)]);
    ys.push_back(ll[ix(g)]);
    // A point whose bounds are narrow counts more; an exact one (width 0)
    // is weighted as though its width were 1e-6.
    ws.push_back(mftcontrol::mftalgo == 1 ? 1.0 : 1.0 / (std::fabs(hi[ix(g)] - lo[ix(g)]) + 1e-6));
  }
  const auto nused = static_cast<std::int32_t>(xs.size()) - 1;
  if (nused < 1) return status::ok;
  double xmax = 0.0, ymax = 0.0;
  polyinter(4, nused, ys, xs, ws, xmax, ymax, o.plevel);
  if (xmax >= 0.0 && xmax <= 1.0 && ymax != 0.0 && ymax > r.lik) {
    r.lik = ymax;
    r.best = xmax;
  }
  if (o.plevel >= 0) {
    outstream::line();
    outstream::line(formatter::fw(xmax, 5, 3) + g14(ymax));
  }
  return status::ok;
}

}  // namespace mftgrid
