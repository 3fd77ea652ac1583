/*
 * Minimises an objective of n bounded variables without derivatives by Powell's BOBYQA trust
 * region method. bobyqa checks the arguments, adjusts the start and cuts one workspace into slices
 * for bobyqb, which runs the loop. There prelim samples the first points, trsbox and altmov
 * propose new ones, update revises the inverse matrix behind the quadratic model, and rescue
 * rebuilds that matrix after rounding damage. Function values come through calfun, which can raise
 * a stop flag. Arrays are 1-based, points and the bounds sl and su are relative to a moving origin
 * xbase, and the file-level state allows one run at a time.
 */
#include "numerics/bobyqa_optimizer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/timelib.hpp"

namespace bobyqa_optimizer {

// 1 selects mvnlik_objective, other values mftlik_objective. calfun reads it at each evaluation,
// so it must stay fixed during a run.
std::int32_t bobyqa_liktyp = 1;
// Written as bobyqb ends; when bobyqa refuses its arguments, the count of the previous run
// remains.
std::int32_t bobyqa_funeval = 0;
Objective mvnlik_objective;
Objective mftlik_objective;

namespace {

// The point handed to an objective: kept between evaluations so that an
// evaluation allocates nothing.
std::vector<double> calfun_point;
// Set by calfun when the run must stop (a value that is no number, or an
// interrupt); cleared as each run starts.
bool halted = false;

// Element (i, j) of a column-major matrix whose first element is p[1].
struct Cols {
  double* p;
  std::int64_t ld;
  // A const view still gives a writable element. With ld = 10, element (2, 3) is p[22].
  double& operator()(std::int64_t i, std::int64_t j) const { return p[i + (j - 1) * ld]; }
};
struct Ccols {
  const double* p;
  std::int64_t ld;
  double operator()(std::int64_t i, std::int64_t j) const { return p[i + (j - 1) * ld]; }
};

inline double sq(double v) { return v * v; }

using formatter::dw1p;
using formatter::iw;

void say(const std::string& text) {
  outstream::screen_line();
  outstream::screen_line(text);
}

// The variables, five to a line, each line starting with two blanks.
void xlines(std::int32_t n, const double* x) {
  std::string l;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (i > 1 && (i - 1) % 5 == 0) {
      outstream::screen_line(l);
      l.clear();
    }
    if (l.empty()) l = "  ";
    l += dw1p(x[i], 15, 6);
  }
  if (!l.empty()) outstream::screen_line(l);
}

void print_evaluation(std::int32_t nf, double f, std::int32_t n, const double* x) {
  say("    Function number" + iw(nf, 6) + "    F =" + dw1p(f, 18, 10) +
      "    The corresponding X is:");
  xlines(n, x);
}

void print_least(double f, std::int32_t n, const double* x) {
  outstream::screen_line("    Least value of F =" + dw1p(f, 23, 15) + formatter::nx(9) +
                         "The corresponding X is:");
  xlines(n, x);
}

void maxfun_text() { say("    Return from BOBYQA because CALFUN has been called MAXFUN times."); }

}  // namespace

// Evaluates the selected objective at x[1..n]. The shared buffer grows but is not shrunk, so after
// a run with more variables it holds stale values beyond n: an objective must go by n, not by the
// vector's size.
void calfun(std::int32_t n, const double* x, double& f) {
  std::vector<double>& p = calfun_point;
  if (p.size() < static_cast<std::size_t>(n + 1)) p.resize(static_cast<std::size_t>(n + 1), 0.0);
  for (std::int32_t i = 1; i <= n; ++i) p[static_cast<std::size_t>(i)] = x[i];
  const Objective& fn = bobyqa_liktyp == 1 ? mvnlik_objective : mftlik_objective;
  // An unset objective gives NaN, which stops the run like any other undefined value.
  f = fn ? fn(n, p) : std::numeric_limits<double>::quiet_NaN();
  // A value that is no number has no place in the quadratic model, and an
  // interrupt asks for the run to end: the run stops at the next
  // evaluation it would make, with the best point so far.
  if (std::isnan(f) || interrupt::irupt != 0) halted = true;
}

// Checks the arguments, prepares the start and hands over to bobyqb. x, xl and xu are used from
// slot 1 to n, so each needs n + 1 elements. x is overwritten with the result, but keeps its
// values when an argument is refused.
void bobyqa(std::int32_t n, std::int32_t npt, std::vector<double>& x, const std::vector<double>& xl,
            const std::vector<double>& xu, double rhobeg, double rhoend, std::int32_t iprint,
            std::int32_t maxfun, std::vector<double>& w) {
  const std::int32_t np = n + 1;
  // The upper limit is the number of coefficients of a full quadratic: for n = 2, npt may be 4 to
  // 6. The lower limit leaves zmat at least one column, which update uses without testing.
  if (npt < n + 2 || npt > ((n + 2) * np) / 2) {
    say("    Return from BOBYQA because NPT is not in the required interval");
    return;
  }
  halted = false;
  const std::int32_t ndim = npt + n;
  // Positions in w, each block starting where the one before ends. For n = 2 and npt = 5, xpt is
  // at 3, fval at 13, bmat at 30, zmat at 44 and the scratch at 71.
  const std::int64_t ixb = 1;
  const std::int64_t ixp = ixb + n;
  const std::int64_t ifv = ixp + static_cast<std::int64_t>(n) * npt;
  const std::int64_t ixo = ifv + npt;
  const std::int64_t igo = ixo + n;
  const std::int64_t ihq = igo + n;
  const std::int64_t ipq = ihq + (n * np) / 2;
  const std::int64_t ibmat = ipq + npt;
  const std::int64_t izmat = ibmat + static_cast<std::int64_t>(ndim) * n;
  const std::int64_t isl = izmat + static_cast<std::int64_t>(npt) * (npt - np);
  const std::int64_t isu = isl + n;
  const std::int64_t ixn = isu + n;
  const std::int64_t ixa = ixn + n;
  const std::int64_t id = ixa + n;
  const std::int64_t ivl = id + n;
  const std::int64_t iw0 = ivl + ndim;
  const std::int64_t need = static_cast<std::int64_t>(npt + 5) * (npt + n) + 3LL * n * (n + 5) / 2;
  // The resize may move the storage, so it must come before any pointer or reference into w is
  // taken.
  if (static_cast<std::int64_t>(w.size()) < need + 1) w.resize(static_cast<std::size_t>(need + 1), 0.0);
  // p(k)[1] is w(k).
  auto p = [&](std::int64_t k) { return w.data() + k - 1; };
  double* X = x.data();
  for (std::int32_t j = 1; j <= n; ++j) {
    const double temp = xu[static_cast<std::size_t>(j)] - xl[static_cast<std::size_t>(j)];
    // Each range must have room for two steps of rhobeg, because prelim may put two points besides
    // the start on a coordinate. This pass comes first so that a refusal leaves x unchanged.
    if (temp < rhobeg + rhobeg) {
      say("    Return from BOBYQA because one of the differences XU(I)-XL(I)");
      outstream::screen_line("       is less than 2*RHOBEG.");
      return;
    }
  }
  // Start points closer than rhobeg to a bound move onto it or rhobeg
  // inside it.
  for (std::int32_t j = 1; j <= n; ++j) {
    const double lo = xl[static_cast<std::size_t>(j)], hi = xu[static_cast<std::size_t>(j)];
    const double temp = hi - lo;
    double& sl = w[static_cast<std::size_t>(isl + j - 1)];
    double& su = w[static_cast<std::size_t>(isu + j - 1)];
    // The bounds become offsets from the start, where zero means exactly on the bound; prelim
    // tests for that with ==. For bounds 0 and 10 and rhobeg 1, a start of 0.4 moves to 1 with
    // offsets -1 and 9, and a start of -3 moves to 0 with offsets 0 and 10.
    sl = lo - X[j];
    su = hi - X[j];
    if (sl >= -rhobeg) {
      if (sl >= 0.0) {
        X[j] = lo;
        sl = 0.0;
        su = temp;
      } else {
        X[j] = lo + rhobeg;
        sl = -rhobeg;
        su = std::max(hi - X[j], rhobeg);
      }
    } else if (su <= rhobeg) {
      if (su <= 0.0) {
        X[j] = hi;
        sl = -temp;
        su = 0.0;
      } else {
        X[j] = hi - rhobeg;
        sl = std::min(lo - X[j], -rhobeg);
        su = rhobeg;
      }
    }
  }
  bobyqb(n, npt, X, xl.data(), xu.data(), rhobeg, rhoend, iprint, maxfun, p(ixb), p(ixp), p(ifv),
         p(ixo), p(igo), p(ihq), p(ipq), p(ibmat), p(izmat), ndim, p(isl), p(isu), p(ixn), p(ixa),
         p(id), p(ivl), p(iw0));
}

// Runs the main iteration. The model has gradient gopt at xopt, and its second derivative matrix
// is hq (upper triangle packed by columns) plus the sum of pq[k] x_k x_k' over the rows x_k of
// xpt. bmat and zmat represent the inverse of the interpolation equations, the leading npt by npt
// part being zmat times its transpose. delta is the trust region radius, and rho, its lower limit,
// shrinks from rhobeg to rhoend.
void bobyqb(std::int32_t n, std::int32_t npt, double* x, const double* xl, const double* xu,
            double rhobeg, double rhoend, std::int32_t iprint, std::int32_t maxfun, double* xbase,
            double* xpt_, double* fval, double* xopt, double* gopt, double* hq, double* pq,
            double* bmat_, double* zmat_, std::int32_t ndim, double* sl, double* su, double* xnew,
            double* xalt, double* d, double* vlag, double* w) {
  const Cols xpt{xpt_, npt}, bmat{bmat_, ndim}, zmat{zmat_, npt};
  constexpr double half = 0.5, one = 1.0, ten = 10.0, tenth = 0.1, two = 2.0, zero = 0.0;
  const std::int32_t np = n + 1;
  const std::int32_t nptm = npt - np;
  const std::int32_t nh = (n * np) / 2;
  // ntrits names the kind of step in progress: above 0 a trust region step, 0 an altmov step that
  // improves the placing of the points, -1 a trust region step too short to be worth a function
  // value. nresc is the evaluation count at the last rebuild of the matrices.
  std::int32_t nf = 0, kopt = 0, kbase = 0, nresc = 0, ntrits = 0, itest = 0, nfsav = 0;
  std::int32_t knew = 0, ih = 0, ksav = 0;
  double xoptsq = 0, fsave = 0, rho = 0, delta = 0, diffa = 0, diffb = 0, diffc = 0;
  double dsq = 0, dnorm = 0, crvmin = 0, distsq = 0, errbig = 0, frhosq = 0, bdtol = 0;
  double bdtest = 0, curv = 0, fracsq = 0, sumpq = 0, sum = 0, temp = 0, sumz = 0, sumw = 0;
  double adelt = 0, alpha = 0, cauchy = 0, suma = 0, sumb = 0, beta = 0, bsum = 0, dx = 0;
  double denom = 0, delsq = 0, scaden = 0, biglsq = 0, hdiag = 0, den = 0, f = 0, fopt = 0;
  double vquad = 0, diff = 0, ratio = 0, densav = 0, pqold = 0, gqsq = 0, gisq = 0, dist = 0;

  // The point to be deleted for a trust region step: the largest
  // denominator weighted by the distance from centre (point skip excluded).
  auto choose_knew = [&](const double* centre, std::int32_t skip) {
    delsq = delta * delta;
    scaden = zero;
    biglsq = zero;
    knew = 0;
    for (std::int32_t k = 1; k <= npt; ++k) {
      if (k == skip) continue;
      hdiag = zero;
      for (std::int32_t jj = 1; jj <= nptm; ++jj) hdiag += sq(zmat(k, jj));
      den = beta * hdiag + sq(vlag[k]);
      distsq = zero;
      for (std::int32_t j = 1; j <= n; ++j) distsq += sq(xpt(k, j) - centre[j]);
      // Points far from the centre are preferred for removal: at a distance of 2 delta the weight
      // is 4 * 4 = 16.
      temp = std::max(one, sq(distsq / delsq));
      if (temp * den > scaden) {
        scaden = temp * den;
        knew = k;
        denom = den;
      }
      biglsq = std::max(biglsq, temp * sq(vlag[k]));
    }
  };

  prelim(n, npt, x, xl, xu, rhobeg, iprint, maxfun, xbase, xpt_, fval, gopt, hq, pq, bmat_,
         zmat_, ndim, sl, su, nf, kopt);
  xoptsq = zero;
  for (std::int32_t i = 1; i <= n; ++i) {
    xopt[i] = xpt(kopt, i);
    xoptsq += sq(xopt[i]);
  }
  fsave = fval[1];
  f = fval[kopt];
  if (nf < npt) {
    if (iprint > 0) maxfun_text();
    goto L720;
  }
  kbase = 1;
  rho = rhobeg;
  delta = rho;
  nresc = nf;
  ntrits = 0;
  diffa = zero;
  diffb = zero;
  itest = 0;
  nfsav = nf;

L20:
  // gopt belongs to point kbase; adding the second derivative matrix times xopt carries it to the
  // best point. While nf equals npt the pq part is skipped, as prelim left pq at zero.
  if (kopt != kbase) {
    ih = 0;
    for (std::int32_t j = 1; j <= n; ++j) {
      for (std::int32_t i = 1; i <= j; ++i) {
        ++ih;
        if (i < j) gopt[j] += hq[ih] * xopt[i];
        gopt[i] += hq[ih] * xopt[j];
      }
    }
    if (nf > npt) {
      for (std::int32_t k = 1; k <= npt; ++k) {
        temp = zero;
        for (std::int32_t j = 1; j <= n; ++j) temp += xpt(k, j) * xopt[j];
        temp *= pq[k];
        for (std::int32_t i = 1; i <= n; ++i) gopt[i] += temp * xpt(k, i);
      }
    }
  }

L60:
  // w[1..n] comes back as the model's gradient at the end of the step, which the bound tests below
  // read; the next four slices of n are scratch.
  trsbox(n, npt, xpt_, xopt, gopt, hq, pq, sl, su, delta, xnew, d, w, w + np - 1, w + np + n - 1,
         w + np + 2 * n - 1, w + np + 3 * n - 1, dsq, crvmin);
  dnorm = std::min(delta, std::sqrt(dsq));
  if (dnorm < half * rho) {
    ntrits = -1;
    distsq = sq(ten * rho);
    // Until three values have come in since nfsav was set, the three stored errors are no guide,
    // so the distances of the points are checked first.
    if (nf <= nfsav + 2) goto L650;
    errbig = std::max({diffa, diffb, diffc});
    frhosq = 0.125 * rho * rho;
    // The limit is what the model changes over a step of rho / 2 at the least curvature met.
    // Larger recent errors mean that the points need attention before rho shrinks.
    if (crvmin > zero && errbig > frhosq * crvmin) goto L650;
    bdtol = errbig / rho;
    for (std::int32_t j = 1; j <= n; ++j) {
      bdtest = bdtol;
      // For a variable on a bound, w[j] or its negative is the rate at which the model rises on
      // moving back inside. If that rate, corrected for curvature over a distance rho, is below
      // the error level, the bound may be a wrong choice and the points are examined first.
      if (xnew[j] == sl[j]) bdtest = w[j];
      if (xnew[j] == su[j]) bdtest = -w[j];
      if (bdtest < bdtol) {
        curv = hq[(j + j * j) / 2];
        for (std::int32_t k = 1; k <= npt; ++k) curv += pq[k] * sq(xpt(k, j));
        bdtest += half * curv * rho;
        if (bdtest < bdtol) goto L650;
      }
    }
    goto L680;
  }
  ++ntrits;

L90:
  // True, for example, when xopt is 10 from xbase and the step is at most about 0.316. w and vlag
  // serve as scratch in this block, and L230 fills them again.
  if (dsq <= 1.0e-3 * xoptsq) {
    // Shift XBASE to XOPT against cancellation.
    fracsq = 0.25 * xoptsq;
    sumpq = zero;
    for (std::int32_t k = 1; k <= npt; ++k) {
      sumpq += pq[k];
      sum = -half * xoptsq;
      for (std::int32_t i = 1; i <= n; ++i) sum += xpt(k, i) * xopt[i];
      w[npt + k] = sum;
      temp = fracsq - half * sum;
      for (std::int32_t i = 1; i <= n; ++i) {
        w[i] = bmat(k, i);
        vlag[i] = sum * xpt(k, i) + temp * xopt[i];
        const std::int32_t ip = npt + i;
        // The triangle j <= i of the last n rows is enough here; it is mirrored once both parts of
        // the change are in.
        for (std::int32_t j = 1; j <= i; ++j) bmat(ip, j) = bmat(ip, j) + w[i] * vlag[j] + vlag[i] * w[j];
      }
    }
    for (std::int32_t jj = 1; jj <= nptm; ++jj) {
      sumz = zero;
      sumw = zero;
      for (std::int32_t k = 1; k <= npt; ++k) {
        sumz += zmat(k, jj);
        vlag[k] = w[npt + k] * zmat(k, jj);
        sumw += vlag[k];
      }
      for (std::int32_t j = 1; j <= n; ++j) {
        sum = (fracsq * sumz - half * sumw) * xopt[j];
        for (std::int32_t k = 1; k <= npt; ++k) sum += vlag[k] * xpt(k, j);
        w[j] = sum;
        for (std::int32_t k = 1; k <= npt; ++k) bmat(k, j) = bmat(k, j) + sum * zmat(k, jj);
      }
      for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t ip = i + npt;
        temp = w[i];
        for (std::int32_t j = 1; j <= i; ++j) bmat(ip, j) = bmat(ip, j) + temp * w[j];
      }
    }
    // The points move by xopt but the second derivatives must not change, so hq takes up what the
    // pq terms lose.
    ih = 0;
    for (std::int32_t j = 1; j <= n; ++j) {
      w[j] = -half * sumpq * xopt[j];
      for (std::int32_t k = 1; k <= npt; ++k) {
        w[j] += pq[k] * xpt(k, j);
        xpt(k, j) = xpt(k, j) - xopt[j];
      }
      for (std::int32_t i = 1; i <= j; ++i) {
        ++ih;
        hq[ih] += w[i] * xopt[j] + xopt[i] * w[j];
        bmat(npt + i, j) = bmat(npt + j, i);
      }
    }
    // Everything shifts by the same xopt, so xbase + xnew is still the same point, and a component
    // equal to its bound stays equal, as the == tests need.
    for (std::int32_t i = 1; i <= n; ++i) {
      xbase[i] += xopt[i];
      xnew[i] -= xopt[i];
      sl[i] -= xopt[i];
      su[i] -= xopt[i];
      xopt[i] = zero;
    }
    xoptsq = zero;
  }
  if (ntrits == 0) goto L210;
  goto L230;

L190:
  nfsav = nf;
  kbase = kopt;
  // The slices of w hold 2n reals for ptsaux, npt for ptsid and 2 npt + n for rescue's own
  // scratch, which together fill the 3 (npt + n) available.
  rescue(n, npt, xl, xu, iprint, maxfun, xbase, xpt_, fval, xopt, gopt, hq, pq, bmat_, zmat_,
         ndim, sl, su, nf, delta, kopt, vlag, w, w + n + np - 1, w + ndim + np - 1);
  xoptsq = zero;
  if (kopt != kbase) {
    for (std::int32_t i = 1; i <= n; ++i) {
      xopt[i] = xpt(kopt, i);
      xoptsq += sq(xopt[i]);
    }
  }
  if (nf < 0) {
    nf = maxfun;
    if (iprint > 0) maxfun_text();
    goto L720;
  }
  nresc = nf;
  // New function values changed the model, so gopt must be carried to the best point again.
  // Otherwise just the matrices were renewed, and the interrupted step is computed afresh.
  if (nfsav < nf) {
    nfsav = nf;
    goto L20;
  }
  if (ntrits > 0) goto L60;

L210:
  altmov(n, npt, xpt_, xopt, bmat_, zmat_, ndim, sl, su, kopt, knew, adelt, xnew, xalt, alpha,
         cauchy, w, w + np - 1, w + ndim);
  for (std::int32_t i = 1; i <= n; ++i) d[i] = xnew[i] - xopt[i];

// For the step d this finds vlag, whose first npt elements are the values of the Lagrange
// functions at the new point, and beta, the other ingredient of the denominator in update. Both
// must match the d in use, so a change to xalt comes back here.
L230:
  for (std::int32_t k = 1; k <= npt; ++k) {
    suma = zero;
    sumb = zero;
    sum = zero;
    for (std::int32_t j = 1; j <= n; ++j) {
      suma += xpt(k, j) * d[j];
      sumb += xpt(k, j) * xopt[j];
      sum += bmat(k, j) * d[j];
    }
    w[k] = suma * (half * suma + sumb);
    vlag[k] = sum;
    // Read again when the model's prediction is summed, so this part of w must survive until then.
    w[npt + k] = suma;
  }
  beta = zero;
  for (std::int32_t jj = 1; jj <= nptm; ++jj) {
    sum = zero;
    for (std::int32_t k = 1; k <= npt; ++k) sum += zmat(k, jj) * w[k];
    beta -= sum * sum;
    for (std::int32_t k = 1; k <= npt; ++k) vlag[k] += sum * zmat(k, jj);
  }
  dsq = zero;
  bsum = zero;
  dx = zero;
  for (std::int32_t j = 1; j <= n; ++j) {
    dsq += sq(d[j]);
    sum = zero;
    for (std::int32_t k = 1; k <= npt; ++k) sum += w[k] * bmat(k, j);
    bsum += sum * d[j];
    const std::int32_t jp = npt + j;
    for (std::int32_t i = 1; i <= n; ++i) sum += bmat(jp, i) * d[i];
    vlag[jp] = sum;
    bsum += sum * d[j];
    dx += d[j] * xopt[j];
  }
  beta = dx * dx + dsq * (xoptsq + dx + dx + half * dsq) + beta - bsum;
  // At d = 0 the Lagrange function of the best point is 1, while the sums above give 0, so the 1
  // is added here.
  vlag[kopt] += one;

  if (ntrits == 0) {
    denom = sq(vlag[knew]) + alpha * beta;
    // The Cauchy step replaces xnew when it promises a larger denominator; zeroing cauchy prevents
    // a second exchange.
    if (denom < cauchy && cauchy > zero) {
      for (std::int32_t i = 1; i <= n; ++i) {
        xnew[i] = xalt[i];
        d[i] = xnew[i] - xopt[i];
      }
      cauchy = zero;
      goto L230;
    }
    // In exact arithmetic alpha * beta is not negative, so a denominator this small shows rounding
    // damage. rescue is called if values were added since the last rebuild; without them it would
    // meet the same state, and the run ends.
    if (denom <= half * sq(vlag[knew])) {
      if (nf > nresc) goto L190;
      if (iprint > 0) say("     Return from BOBYQA because of much cancellation in a denominator.");
      goto L720;
    }
  } else {
    choose_knew(xopt, kopt);
    // knew is 0 when no candidate has a positive denominator; scaden is then 0 too, and this test
    // leaves before knew is used.
    if (scaden <= half * biglsq) {
      if (nf > nresc) goto L190;
      if (iprint > 0) say("     Return from BOBYQA because of much cancellation in a denominator.");
      goto L720;
    }
  }

L360:
  for (std::int32_t i = 1; i <= n; ++i) {
    // xbase + xnew can miss a bound by a rounding error, so x is clipped, and set to the bound
    // itself where xnew equals it.
    x[i] = std::min(std::max(xl[i], xbase[i] + xnew[i]), xu[i]);
    if (xnew[i] == sl[i]) x[i] = xl[i];
    if (xnew[i] == su[i]) x[i] = xu[i];
  }
  // A stop raised during the last evaluation of prelim or rescue is noticed here, before another
  // one is made.
  if (nf >= maxfun || halted) {
    if (iprint > 0 && !halted) maxfun_text();
    goto L720;
  }
  ++nf;
  calfun(n, x, f);
  if (iprint == 3) print_evaluation(nf, f, n, x);
  if (halted) goto L720;
  if (ntrits == -1) {
    // The run's last evaluation: the exit keeps this x if f is below the best value and returns to
    // xopt otherwise.
    fsave = f;
    goto L720;
  }

  fopt = fval[kopt];
  vquad = zero;
  ih = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    vquad += d[j] * gopt[j];
    for (std::int32_t i = 1; i <= j; ++i) {
      ++ih;
      temp = d[i] * d[j];
      // hq stores each off-diagonal element once though it counts twice, so the factor one half
      // applies to the diagonal alone.
      if (i == j) temp = half * temp;
      vquad += hq[ih] * temp;
    }
  }
  for (std::int32_t k = 1; k <= npt; ++k) vquad += half * pq[k] * sq(w[npt + k]);
  diff = f - fopt - vquad;
  diffc = diffb;
  diffb = diffa;
  diffa = std::fabs(diff);
  if (dnorm > rho) nfsav = nf;

  if (ntrits > 0) {
    // A trust region step is built to lower the model, so a prediction that is not negative means
    // rounding dominates.
    if (vquad >= zero) {
      if (iprint > 0) say("    Return from BOBYQA because a trust region step has failed to reduce Q.");
      goto L720;
    }
    ratio = (f - fopt) / vquad;
    // With delta = 1 and dnorm = 0.8, a ratio of 0.05 gives delta 0.5, a ratio of 0.5 gives 0.8
    // and a ratio of 0.9 gives 1.6.
    if (ratio <= tenth) {
      delta = std::min(half * delta, dnorm);
    } else if (ratio <= 0.7) {
      delta = std::max(half * delta, dnorm);
    } else {
      delta = std::max(half * delta, dnorm + dnorm);
    }
    if (delta <= 1.5 * rho) delta = rho;
    if (f < fopt) {
      // xnew is about to become the best point, so distances are measured from it and the old best
      // may be replaced too. The earlier choice returns if the new one fails the cancellation
      // test.
      ksav = knew;
      densav = denom;
      choose_knew(xnew, 0);
      if (scaden <= half * biglsq) {
        knew = ksav;
        denom = densav;
      }
    }
  }

  update(n, npt, bmat_, zmat_, ndim, vlag, beta, denom, knew, w);
  ih = 0;
  pqold = pq[knew];
  // The outgoing point's term moves into hq before its row of xpt is overwritten; otherwise the
  // second derivatives would change with the row.
  pq[knew] = zero;
  for (std::int32_t i = 1; i <= n; ++i) {
    temp = pqold * xpt(knew, i);
    for (std::int32_t j = 1; j <= i; ++j) {
      ++ih;
      hq[ih] += temp * xpt(knew, j);
    }
  }
  for (std::int32_t jj = 1; jj <= nptm; ++jj) {
    // Adding diff times the new point's Lagrange function makes the model agree with f there
    // without disturbing the other points. The revised zmat is needed, so update comes first.
    temp = diff * zmat(knew, jj);
    for (std::int32_t k = 1; k <= npt; ++k) pq[k] += temp * zmat(k, jj);
  }

  fval[knew] = f;
  for (std::int32_t i = 1; i <= n; ++i) {
    xpt(knew, i) = xnew[i];
    w[i] = bmat(knew, i);
  }
  for (std::int32_t k = 1; k <= npt; ++k) {
    suma = zero;
    for (std::int32_t jj = 1; jj <= nptm; ++jj) suma += zmat(knew, jj) * zmat(k, jj);
    sumb = zero;
    for (std::int32_t j = 1; j <= n; ++j) sumb += xpt(k, j) * xopt[j];
    temp = suma * sumb;
    for (std::int32_t i = 1; i <= n; ++i) w[i] += temp * xpt(k, i);
  }
  for (std::int32_t i = 1; i <= n; ++i) gopt[i] += diff * w[i];

  // The gradient follows the best point: the second derivative matrix times d is added, the hq
  // part first and then the pq part.
  if (f < fopt) {
    kopt = knew;
    xoptsq = zero;
    ih = 0;
    for (std::int32_t j = 1; j <= n; ++j) {
      xopt[j] = xnew[j];
      xoptsq += sq(xopt[j]);
      for (std::int32_t i = 1; i <= j; ++i) {
        ++ih;
        if (i < j) gopt[j] += hq[ih] * d[i];
        gopt[i] += hq[ih] * d[j];
      }
    }
    for (std::int32_t k = 1; k <= npt; ++k) {
      temp = zero;
      for (std::int32_t j = 1; j <= n; ++j) temp += xpt(k, j) * d[j];
      temp *= pq[k];
      for (std::int32_t i = 1; i <= n; ++i) gopt[i] += temp * xpt(k, i);
    }
  }

  if (ntrits > 0) {
    // The least Frobenius norm interpolant, and whether to switch to it.
    for (std::int32_t k = 1; k <= npt; ++k) {
      vlag[k] = fval[k] - fval[kopt];
      w[k] = zero;
    }
    for (std::int32_t j = 1; j <= nptm; ++j) {
      sum = zero;
      for (std::int32_t k = 1; k <= npt; ++k) sum += zmat(k, j) * vlag[k];
      for (std::int32_t k = 1; k <= npt; ++k) w[k] += sum * zmat(k, j);
    }
    for (std::int32_t k = 1; k <= npt; ++k) {
      sum = zero;
      for (std::int32_t j = 1; j <= n; ++j) sum += xpt(k, j) * xopt[j];
      w[k + npt] = w[k];
      w[k] = sum * w[k];
    }
    gqsq = zero;
    gisq = zero;
    for (std::int32_t i = 1; i <= n; ++i) {
      sum = zero;
      for (std::int32_t k = 1; k <= npt; ++k) sum += bmat(k, i) * vlag[k] + xpt(k, i) * w[k];
      // On a bound, a gradient component counts if descent along it leads back inside: negative at
      // sl, positive at su.
      if (xopt[i] == sl[i]) {
        gqsq += sq(std::min(zero, gopt[i]));
        gisq += sq(std::min(zero, sum));
      } else if (xopt[i] == su[i]) {
        gqsq += sq(std::max(zero, gopt[i]));
        gisq += sq(std::max(zero, sum));
      } else {
        gqsq += sq(gopt[i]);
        gisq += sum * sum;
      }
      vlag[npt + i] = sum;
    }
    ++itest;
    // The switch needs three trust region steps in succession whose squared gradient is at least
    // ten times that of the alternative.
    if (gqsq < ten * gisq) itest = 0;
    if (itest >= 3) {
      for (std::int32_t i = 1; i <= std::max(npt, nh); ++i) {
        if (i <= n) gopt[i] = vlag[npt + i];
        if (i <= npt) pq[i] = w[npt + i];
        if (i <= nh) hq[i] = zero;
        itest = 0;
      }
    }
  }

  if (ntrits == 0) goto L60;
  // vquad is negative here: with fopt = 10 and vquad = -2, a value up to 9.8 is enough progress
  // for another trust region step.
  if (f <= fopt + tenth * vquad) goto L60;
  distsq = std::max(sq(two * delta), sq(ten * rho));

L650:
  // Looks for the point farthest from xopt, beyond the threshold that was put in distsq before
  // arriving here. One that is found is moved by altmov; if there is none, rho may be due to
  // shrink.
  knew = 0;
  for (std::int32_t k = 1; k <= npt; ++k) {
    sum = zero;
    for (std::int32_t j = 1; j <= n; ++j) sum += sq(xpt(k, j) - xopt[j]);
    if (sum > distsq) {
      knew = k;
      distsq = sum;
    }
  }
  if (knew > 0) {
    dist = std::sqrt(distsq);
    if (ntrits == -1) {
      delta = std::min(tenth * delta, half * dist);
      if (delta <= 1.5 * rho) delta = rho;
    }
    ntrits = 0;
    // dist = 20, delta = 1 and rho = 0.1 give adelt = 1. dsq is set because the shift test at L90
    // needs a step length before altmov has run.
    adelt = std::max(std::min(tenth * dist, delta), rho);
    dsq = adelt * adelt;
    goto L90;
  }
  if (ntrits == -1) goto L680;
  // ratio belongs to the trust region step just made, since other steps have left by the jumps
  // above. A decrease, or a radius or step above rho, earns another try at this rho.
  if (ratio > zero) goto L60;
  if (std::max(delta, dnorm) > rho) goto L60;

L680:
  if (rho > rhoend) {
    delta = half * rho;
    // From rho = 1 with rhoend = 0.0001, rho goes to 0.1 and 0.01 by tenths, to 0.001 by the
    // geometric mean (ratio 100) and then to 0.0001 (ratio 10).
    ratio = rho / rhoend;
    if (ratio <= 16.0) {
      rho = rhoend;
    } else if (ratio <= 250.0) {
      rho = std::sqrt(ratio) * rhoend;
    } else {
      rho = tenth * rho;
    }
    delta = std::max(delta, rho);
    if (iprint >= 2) {
      if (iprint >= 3) outstream::screen_line(formatter::nx(5));
      say("    New RHO =" + dw1p(rho, 11, 4) + formatter::nx(5) + "Number of function values =" +
          iw(nf, 6));
      for (std::int32_t i = 1; i <= n; ++i) xnew[i] = xbase[i] + xopt[i];
      print_least(fval[kopt], n, xnew);
    }
    ntrits = 0;
    nfsav = nf;
    goto L60;
  }
  // No smaller rho will follow, so a short step that was held back is evaluated now.
  if (ntrits == -1) goto L360;

L720:
  // x still holds the last point tried. It stays if a final short step beat the best value;
  // otherwise x is rebuilt from xopt.
  if (fval[kopt] <= fsave) {
    for (std::int32_t i = 1; i <= n; ++i) {
      x[i] = std::min(std::max(xl[i], xbase[i] + xopt[i]), xu[i]);
      if (xopt[i] == sl[i]) x[i] = xl[i];
      if (xopt[i] == su[i]) x[i] = xu[i];
    }
    f = fval[kopt];
  }
  if (iprint >= 1) {
    say("    At the return from BOBYQA" + formatter::nx(5) + "Number of function values =" +
        iw(nf, 6));
    print_least(f, n, x);
  }
  bobyqa_funeval = nf;
}

// Chooses and evaluates the first points, filling gopt, hq, bmat and zmat as it goes. Point 1 is
// the start, the next n step rhobeg along one coordinate each, another n make a second step on the
// same coordinates, and further ones combine two coordinates. x is overwritten with each point
// tried. nf below npt on return means that it ended early.
void prelim(std::int32_t n, std::int32_t npt, double* x, const double* xl, const double* xu,
            double rhobeg, std::int32_t iprint, std::int32_t maxfun, double* xbase, double* xpt_,
            double* fval, double* gopt, double* hq, double* pq, double* bmat_, double* zmat_,
            std::int32_t ndim, const double* sl, const double* su, std::int32_t& nf,
            std::int32_t& kopt) {
  const Cols xpt{xpt_, npt}, bmat{bmat_, ndim}, zmat{zmat_, npt};
  constexpr double half = 0.5, one = 1.0, two = 2.0, zero = 0.0;
  const double rhosq = rhobeg * rhobeg;
  const double recip = one / rhosq;
  const std::int32_t np = n + 1;
  for (std::int32_t j = 1; j <= n; ++j) {
    xbase[j] = x[j];
    for (std::int32_t k = 1; k <= npt; ++k) xpt(k, j) = zero;
    for (std::int32_t i = 1; i <= ndim; ++i) bmat(i, j) = zero;
  }
  for (std::int32_t ih = 1; ih <= (n * np) / 2; ++ih) hq[ih] = zero;
  for (std::int32_t k = 1; k <= npt; ++k) {
    pq[k] = zero;
    for (std::int32_t j = 1; j <= npt - np; ++j) zmat(k, j) = zero;
  }
  nf = 0;
  double stepa = 0, stepb = 0, fbeg = 0, f = 0;
  std::int32_t ipt = 0, jpt = 0;
  do {
    const std::int32_t nfm = nf;
    // For n = 3, point 6 has nfm = 5 and nfx = 2: the second step on coordinate 2, whose first
    // step is point 3.
    const std::int32_t nfx = nf - n;
    ++nf;
    if (nfm <= 2 * n) {
      if (nfm >= 1 && nfm <= n) {
        stepa = rhobeg;
        if (su[nfm] == zero) stepa = -stepa;
        xpt(nf, nfm) = stepa;
      } else if (nfm > n) {
        stepa = xpt(nf - n, nfx);
        stepb = -rhobeg;
        // With the start on a bound both steps go to the same side, to rhobeg and 2 rhobeg,
        // because the other side is outside.
        if (sl[nfx] == zero) stepb = std::min(two * rhobeg, su[nfx]);
        if (su[nfx] == zero) stepb = std::max(-two * rhobeg, sl[nfx]);
        xpt(nf, nfx) = stepb;
      }
    } else {
      // Pairs of different coordinates. For n = 3, point 8 pairs 2 with 1; point 10 first gets ipt
      // = 4, which wraps round to the pair 3 and 1.
      std::int32_t itemp = (nfm - np) / n;
      jpt = nfm - itemp * n - n;
      ipt = jpt + itemp;
      if (ipt > n) {
        itemp = jpt;
        jpt = ipt - n;
        ipt = itemp;
      }
      xpt(nf, ipt) = xpt(ipt + 1, ipt);
      xpt(nf, jpt) = xpt(jpt + 1, jpt);
    }
    for (std::int32_t j = 1; j <= n; ++j) {
      x[j] = std::min(std::max(xl[j], xbase[j] + xpt(nf, j)), xu[j]);
      if (xpt(nf, j) == sl[j]) x[j] = xl[j];
      if (xpt(nf, j) == su[j]) x[j] = xu[j];
    }
    calfun(n, x, f);
    if (iprint == 3) print_evaluation(nf, f, n, x);
    fval[nf] = f;
    if (nf == 1) {
      fbeg = f;
      kopt = 1;
    } else if (f < fval[kopt]) {
      kopt = nf;
    }
    if (nf <= 2 * n + 1) {
      if (nf >= 2 && nf <= n + 1) {
        gopt[nfm] = (f - fbeg) / stepa;
        if (npt < nf + n) {
          bmat(1, nfm) = -one / stepa;
          bmat(nf, nfm) = one / stepa;
          bmat(npt + nfm, nfm) = -half * rhosq;
        }
      } else if (nf >= n + 2) {
        const std::int32_t ih = (nfx * (nfx + 1)) / 2;
        const double temp = (f - fbeg) / stepb;
        const double diff = stepb - stepa;
        // With fbeg = 0, steps 1 and -1 and values 3 and 1: temp = -1, the second derivative is 2
        // (-1 - 3) / -2 = 4 and the slope (-3 + 1) / -2 = 1.
        hq[ih] = two * (temp - gopt[nfx]) / diff;
        gopt[nfx] = (gopt[nfx] * stepb - temp * stepa) / diff;
        // The lower of two opposite steps takes the first-step position, from which the pairs are
        // built. The matrix entries below read xpt, so they must follow this exchange.
        if (stepa * stepb < zero && f < fval[nf - n]) {
          fval[nf] = fval[nf - n];
          fval[nf - n] = f;
          if (kopt == nf) kopt = nf - n;
          xpt(nf - n, nfx) = stepb;
          xpt(nf, nfx) = stepa;
        }
        bmat(1, nfx) = -(stepa + stepb) / (stepa * stepb);
        bmat(nf, nfx) = -half / xpt(nf - n, nfx);
        bmat(nf - n, nfx) = -bmat(1, nfx) - bmat(nf, nfx);
        zmat(1, nfx) = std::sqrt(two) / (stepa * stepb);
        zmat(nf, nfx) = std::sqrt(half) / rhosq;
        zmat(nf - n, nfx) = -zmat(1, nfx) - zmat(nf, nfx);
      }
    } else {
      zmat(1, nfx) = recip;
      zmat(nf, nfx) = recip;
      zmat(ipt + 1, nfx) = -recip;
      zmat(jpt + 1, nfx) = -recip;
      const double temp = xpt(nf, ipt) * xpt(nf, jpt);
      hq[ipt + (jpt * (jpt - 1)) / 2] = (fbeg - fval[ipt + 1] - fval[jpt + 1] + f) / temp;
    }
  } while (nf < npt && nf < maxfun && !halted);
}

// Minimises the model approximately within delta of xopt and inside the bounds. Conjugate gradient
// steps run from L20; once the trust region boundary is reached, L100 to L190 improve the step by
// rotations along it. L210, shared by both phases, multiplies s by the second derivative matrix.
// Besides d and xnew, the caller gets the gradient at the new point in gnew.
void trsbox(std::int32_t n, std::int32_t npt, const double* xpt_, const double* xopt,
            const double* gopt, const double* hq, const double* pq, const double* sl,
            const double* su, double delta, double* xnew, double* d, double* gnew, double* xbdi,
            double* s, double* hs, double* hred, double& dsq, double& crvmin) {
  const Ccols xpt{xpt_, npt};
  constexpr double half = 0.5, one = 1.0, onemin = -1.0, zero = 0.0;
  std::int32_t iterc = 0, nact = 0, itermax = 0, iact = 0, itcsav = 0, ih = 0, iu = 0, isav = 0;
  double delsq = 0, qred = 0, beta = 0, stepsq = 0, gredsq = 0, resid = 0, ds = 0;
  double shs = 0, temp = 0, blen = 0, stplen = 0, xsum = 0, sdec = 0, ggsav = 0, dredsq = 0;
  double dredg = 0, sredg = 0, angbd = 0, tempa = 0, tempb = 0, ssq = 0, xsav = 0;
  double dhs = 0, dhd = 0, redmax = 0, redsav = 0, angt = 0, sth = 0, rednew = 0, rdprev = 0;
  double rdnext = 0, cth = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    xbdi[i] = zero;
    // xbdi marks a variable fixed at its lower (-1) or upper (1) bound. One that starts on a bound
    // is fixed unless descent leads it inside.
    if (xopt[i] <= sl[i]) {
      if (gopt[i] >= zero) xbdi[i] = onemin;
    } else if (xopt[i] >= su[i]) {
      if (gopt[i] <= zero) xbdi[i] = one;
    }
    if (xbdi[i] != zero) ++nact;
    d[i] = zero;
    gnew[i] = gopt[i];
  }
  delsq = delta * delta;
  qred = zero;
  // -1 until a step shows positive curvature, then the least curvature met, and 0 once the
  // boundary is reached; the jumps at the end of L210 rely on this.
  crvmin = onemin;

L20:
  // beta = 0 restarts from steepest descent, as the old conjugate directions do not apply after a
  // variable has been fixed.
  beta = zero;
L30:
  stepsq = zero;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (xbdi[i] != zero) {
      s[i] = zero;
    } else if (beta == zero) {
      s[i] = -gnew[i];
    } else {
      s[i] = beta * s[i] - gnew[i];
    }
    stepsq += sq(s[i]);
  }
  if (stepsq == zero) goto L190;
  if (beta == zero) {
    gredsq = stepsq;
    itermax = iterc + n - nact;
  }
  // gredsq * delsq is the square of the most the slope could still gain; at one hundredth of the
  // reduction so far or less, the step is accepted.
  if (gredsq * delsq <= 1.0e-4 * qred * qred) goto L190;
  goto L210;

L50:
  resid = delsq;
  ds = zero;
  shs = zero;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (xbdi[i] == zero) {
      resid -= sq(d[i]);
      ds += s[i] * d[i];
      shs += s[i] * hs[i];
    }
  }
  if (resid <= zero) goto L90;
  temp = std::sqrt(stepsq * resid + ds * ds);
  // blen, the distance along s to the boundary, is a root of a quadratic; the two forms avoid
  // subtracting nearly equal numbers.
  if (ds < zero) {
    blen = (temp - ds) / stepsq;
  } else {
    blen = resid / (temp + ds);
  }
  stplen = blen;
  if (shs > zero) stplen = std::min(blen, gredsq / shs);
  iact = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (s[i] != zero) {
      xsum = xopt[i] + d[i];
      if (s[i] > zero) {
        temp = (su[i] - xsum) / s[i];
      } else {
        temp = (sl[i] - xsum) / s[i];
      }
      if (temp < stplen) {
        stplen = temp;
        iact = i;
      }
    }
  }
  sdec = zero;
  if (stplen > zero) {
    ++iterc;
    temp = shs / stepsq;
    if (iact == 0 && temp > zero) {
      crvmin = std::min(crvmin, temp);
      if (crvmin == onemin) crvmin = temp;
    }
    ggsav = gredsq;
    gredsq = zero;
    for (std::int32_t i = 1; i <= n; ++i) {
      gnew[i] += stplen * hs[i];
      if (xbdi[i] == zero) gredsq += sq(gnew[i]);
      d[i] += stplen * s[i];
    }
    sdec = std::max(stplen * (ggsav - half * stplen * shs), zero);
    qred += sdec;
  }
  if (iact > 0) {
    ++nact;
    xbdi[iact] = one;
    if (s[iact] < zero) xbdi[iact] = onemin;
    // The fixed component has used up part of the radius; the rest is left to the free variables.
    delsq -= sq(d[iact]);
    if (delsq <= zero) goto L90;
    goto L20;
  }
  if (stplen < blen) {
    if (iterc == itermax) goto L190;
    if (sdec <= 0.01 * qred) goto L190;
    beta = gredsq / ggsav;
    goto L30;
  }
L90:
  crvmin = zero;

L100:
  // A rotation needs a plane, so at least two variables must be free.
  if (nact >= n - 1) goto L190;
  dredsq = zero;
  dredg = zero;
  gredsq = zero;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (xbdi[i] == zero) {
      dredsq += sq(d[i]);
      dredg += d[i] * gnew[i];
      gredsq += sq(gnew[i]);
      s[i] = d[i];
    } else {
      s[i] = zero;
    }
  }
  // Lets the end of L210 recognise the first product of this phase, taken with s = d, and save it
  // in hred.
  itcsav = iterc;
  goto L210;

L120:
  ++iterc;
  temp = gredsq * dredsq - dredg * dredg;
  if (temp <= 1.0e-4 * qred * qred) goto L190;
  temp = std::sqrt(temp);
  for (std::int32_t i = 1; i <= n; ++i) {
    if (xbdi[i] == zero) {
      // s is at right angles to the free part of d, has the same length and points downhill, so
      // turning d towards it stays on the boundary.
      s[i] = (dredg * d[i] - dredsq * gnew[i]) / temp;
    } else {
      s[i] = zero;
    }
  }
  sredg = -temp;
  // The limit on the tangent of half the angle, where 1 is a quarter turn. Each free variable may
  // lower it to keep the arc inside its bounds.
  angbd = one;
  iact = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (xbdi[i] == zero) {
      tempa = xopt[i] + d[i] - sl[i];
      tempb = su[i] - xopt[i] - d[i];
      if (tempa <= zero) {
        ++nact;
        xbdi[i] = onemin;
        goto L100;
      } else if (tempb <= zero) {
        ++nact;
        xbdi[i] = one;
        goto L100;
      }
      ssq = sq(d[i]) + sq(s[i]);
      temp = ssq - sq(xopt[i] - sl[i]);
      if (temp > zero) {
        temp = std::sqrt(temp) - s[i];
        if (angbd * temp > tempa) {
          angbd = tempa / temp;
          iact = i;
          xsav = onemin;
        }
      }
      temp = ssq - sq(su[i] - xopt[i]);
      if (temp > zero) {
        temp = std::sqrt(temp) + s[i];
        if (angbd * temp > tempb) {
          angbd = tempb / temp;
          iact = i;
          xsav = one;
        }
      }
    }
  }
  goto L210;

L150:
  shs = zero;
  dhs = zero;
  dhd = zero;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (xbdi[i] == zero) {
      shs += s[i] * hs[i];
      dhs += d[i] * hs[i];
      dhd += d[i] * hred[i];
    }
  }
  redmax = zero;
  isav = 0;
  redsav = zero;
  // The number of trial angles: 3 for a tiny arc, 20 for a quarter turn.
  iu = static_cast<std::int32_t>(17.0 * angbd + 3.1);
  for (std::int32_t i = 1; i <= iu; ++i) {
    angt = angbd * static_cast<double>(i) / static_cast<double>(iu);
    sth = (angt + angt) / (one + angt * angt);
    temp = shs + angt * (angt * dhd - dhs - dhs);
    rednew = sth * (angt * dredg - sredg - half * sth * temp);
    if (rednew > redmax) {
      redmax = rednew;
      isav = i;
      rdprev = redsav;
    } else if (i == isav + 1) {
      rdnext = rednew;
    }
    redsav = rednew;
  }
  if (isav == 0) goto L190;
  if (isav < iu) {
    // A parabola through the best trial and its two neighbours refines the angle.
    temp = (rdnext - rdprev) / (redmax + redmax - rdprev - rdnext);
    angt = angbd * (static_cast<double>(isav) + half * temp) / static_cast<double>(iu);
  }
  cth = (one - angt * angt) / (one + angt * angt);
  sth = (angt + angt) / (one + angt * angt);
  temp = shs + angt * (angt * dhd - dhs - dhs);
  sdec = sth * (angt * dredg - sredg - half * sth * temp);
  if (sdec <= zero) goto L190;
  dredg = zero;
  gredsq = zero;
  for (std::int32_t i = 1; i <= n; ++i) {
    gnew[i] += (cth - one) * hred[i] + sth * hs[i];
    if (xbdi[i] == zero) {
      d[i] = cth * d[i] + sth * s[i];
      dredg += d[i] * gnew[i];
      gredsq += sq(gnew[i]);
    }
    hred[i] = cth * hred[i] + sth * hs[i];
  }
  qred += sdec;
  // The best angle was the limit set by a bound, so that variable is now fixed and the phase
  // starts again.
  if (iact > 0 && isav == iu) {
    ++nact;
    xbdi[iact] = xsav;
    goto L100;
  }
  if (sdec > 0.01 * qred) goto L120;

L190:
  dsq = zero;
  for (std::int32_t i = 1; i <= n; ++i) {
    xnew[i] = std::max(std::min(xopt[i] + d[i], su[i]), sl[i]);
    // Fixed variables get the bound exactly, because bobyqb compares xnew with sl and su by ==.
    if (xbdi[i] == onemin) xnew[i] = sl[i];
    if (xbdi[i] == one) xnew[i] = su[i];
    d[i] = xnew[i] - xopt[i];
    dsq += sq(d[i]);
  }
  return;

L210:
  // HS = the second derivative matrix of the model times S.
  ih = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    hs[j] = zero;
    for (std::int32_t i = 1; i <= j; ++i) {
      ++ih;
      if (i < j) hs[j] += hq[ih] * s[i];
      hs[i] += hq[ih] * s[j];
    }
  }
  for (std::int32_t k = 1; k <= npt; ++k) {
    if (pq[k] != zero) {
      temp = zero;
      for (std::int32_t j = 1; j <= n; ++j) temp += xpt(k, j) * s[j];
      temp *= pq[k];
      for (std::int32_t i = 1; i <= n; ++i) hs[i] += temp * xpt(k, i);
    }
  }
  if (crvmin != zero) goto L50;
  if (iterc > itcsav) goto L150;
  for (std::int32_t i = 1; i <= n; ++i) hred[i] = hs[i];
  goto L120;
}

// Finds a new place for point knew that keeps the interpolation equations well conditioned, so it
// seeks a large Lagrange function value, not a low objective. adelt limits the distance from xopt.
// xnew is the best step along the lines through xopt and the other points; xalt is the better of
// two bounded Cauchy steps, with cauchy its squared Lagrange value.
void altmov(std::int32_t n, std::int32_t npt, const double* xpt_, const double* xopt,
            const double* bmat_, const double* zmat_, std::int32_t ndim, const double* sl,
            const double* su, std::int32_t kopt, std::int32_t knew, double adelt, double* xnew,
            double* xalt, double& alpha, double& cauchy, double* glag, double* hcol, double* w) {
  const Ccols xpt{xpt_, npt}, bmat{bmat_, ndim}, zmat{zmat_, npt};
  constexpr double half = 0.5, one = 1.0, zero = 0.0;
  const double konst = one + std::sqrt(2.0);
  double ha = 0, presav = 0, dderiv = 0, distsq = 0, subd = 0, slbd = 0, sumin = 0, temp = 0;
  double diff = 0, step = 0, vlag = 0, tempd = 0, tempa = 0, tempb = 0, predsq = 0, stpsav = 0;
  double bigstp = 0, wfixsq = 0, ggfree = 0, wsqsav = 0, gw = 0, curv = 0, scale = 0, csave = 0;
  std::int32_t ilbd = 0, iubd = 0, isbd = 0, ksav = 0, ibdsav = 0, iflag = 0;
  for (std::int32_t k = 1; k <= npt; ++k) hcol[k] = zero;
  // hcol holds the coefficients of knew's Lagrange function in the same form as pq, and glag
  // becomes its gradient at xopt.
  for (std::int32_t j = 1; j <= npt - n - 1; ++j) {
    temp = zmat(knew, j);
    for (std::int32_t k = 1; k <= npt; ++k) hcol[k] += temp * zmat(k, j);
  }
  alpha = hcol[knew];
  ha = half * alpha;
  for (std::int32_t i = 1; i <= n; ++i) glag[i] = bmat(knew, i);
  for (std::int32_t k = 1; k <= npt; ++k) {
    temp = zero;
    for (std::int32_t j = 1; j <= n; ++j) temp += xpt(k, j) * xopt[j];
    temp *= hcol[k];
    for (std::int32_t i = 1; i <= n; ++i) glag[i] += temp * xpt(k, i);
  }
  // A large denominator along the lines through XOPT and the other points.
  presav = zero;
  for (std::int32_t k = 1; k <= npt; ++k) {
    if (k == kopt) continue;
    dderiv = zero;
    distsq = zero;
    for (std::int32_t i = 1; i <= n; ++i) {
      temp = xpt(k, i) - xopt[i];
      dderiv += glag[i] * temp;
      distsq += temp * temp;
    }
    subd = adelt / std::sqrt(distsq);
    slbd = -subd;
    ilbd = 0;
    iubd = 0;
    // Step 1 is point k itself, so rounding at a bound must not bring subd below it when adelt
    // reaches that far.
    sumin = std::min(one, subd);
    for (std::int32_t i = 1; i <= n; ++i) {
      temp = xpt(k, i) - xopt[i];
      if (temp > zero) {
        if (slbd * temp < sl[i] - xopt[i]) {
          slbd = (sl[i] - xopt[i]) / temp;
          ilbd = -i;
        }
        if (subd * temp > su[i] - xopt[i]) {
          subd = std::max(sumin, (su[i] - xopt[i]) / temp);
          iubd = i;
        }
      } else if (temp < zero) {
        if (slbd * temp > su[i] - xopt[i]) {
          slbd = (su[i] - xopt[i]) / temp;
          ilbd = i;
        }
        if (subd * temp < sl[i] - xopt[i]) {
          subd = std::max(sumin, (sl[i] - xopt[i]) / temp);
          iubd = -i;
        }
      }
    }
    if (k == knew) {
      // Here the Lagrange function is 0 at xopt and 1 at step 1. Both ends of the range are tried,
      // and the turning point if it lies between: dderiv = 3 puts it at step 0.75 with value
      // 1.125.
      diff = dderiv - one;
      step = slbd;
      vlag = slbd * (dderiv - slbd * diff);
      isbd = ilbd;
      temp = subd * (dderiv - subd * diff);
      if (std::fabs(temp) > std::fabs(vlag)) {
        step = subd;
        vlag = temp;
        isbd = iubd;
      }
      tempd = half * dderiv;
      tempa = tempd - diff * slbd;
      tempb = tempd - diff * subd;
      if (tempa * tempb < zero) {
        temp = tempd * tempd / diff;
        if (std::fabs(temp) > std::fabs(vlag)) {
          step = tempd / diff;
          vlag = temp;
          isbd = 0;
        }
      }
    } else {
      step = slbd;
      // On a line through another point the function is zero at steps 0 and 1, hence a multiple of
      // step * (1 - step), whose peak is 0.25 at one half.
      vlag = slbd * (one - slbd);
      isbd = ilbd;
      temp = subd * (one - subd);
      if (std::fabs(temp) > std::fabs(vlag)) {
        step = subd;
        vlag = temp;
        isbd = iubd;
      }
      if (subd > half && std::fabs(vlag) < 0.25) {
        step = half;
        vlag = 0.25;
        isbd = 0;
      }
      vlag *= dderiv;
    }
    temp = step * (one - step) * distsq;
    predsq = vlag * vlag * (vlag * vlag + ha * temp * temp);
    if (predsq > presav) {
      presav = predsq;
      ksav = k;
      stpsav = step;
      ibdsav = isbd;
    }
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    temp = xopt[i] + stpsav * (xpt(ksav, i) - xopt[i]);
    xnew[i] = std::max(sl[i], std::min(su[i], temp));
  }
  if (ibdsav < 0) xnew[-ibdsav] = sl[-ibdsav];
  if (ibdsav > 0) xnew[ibdsav] = su[ibdsav];
  // The constrained Cauchy step, with GLAG and then with -GLAG.
  bigstp = adelt + adelt;
  iflag = 0;
L100:
  wfixsq = zero;
  ggfree = zero;
  for (std::int32_t i = 1; i <= n; ++i) {
    w[i] = zero;
    tempa = std::min(xopt[i] - sl[i], glag[i]);
    tempb = std::max(xopt[i] - su[i], glag[i]);
    // bigstp marks a variable still free to move; being twice adelt, it cannot be mistaken for a
    // real component.
    if (tempa > zero || tempb < zero) {
      w[i] = bigstp;
      ggfree += sq(glag[i]);
    }
  }
  if (ggfree == zero) {
    cauchy = zero;
    return;
  }
  do {
    // Variables that would cross a bound are fixed there and the others share the remaining
    // length, until a pass fixes none.
    temp = adelt * adelt - wfixsq;
    if (temp <= zero) break;
    wsqsav = wfixsq;
    step = std::sqrt(temp / ggfree);
    ggfree = zero;
    for (std::int32_t i = 1; i <= n; ++i) {
      if (w[i] == bigstp) {
        temp = xopt[i] - step * glag[i];
        if (temp <= sl[i]) {
          w[i] = sl[i] - xopt[i];
          wfixsq += sq(w[i]);
        } else if (temp >= su[i]) {
          w[i] = su[i] - xopt[i];
          wfixsq += sq(w[i]);
        } else {
          ggfree += sq(glag[i]);
        }
      }
    }
  } while (wfixsq > wsqsav && ggfree > zero);
  gw = zero;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (w[i] == bigstp) {
      w[i] = -step * glag[i];
      xalt[i] = std::max(sl[i], std::min(su[i], xopt[i] + w[i]));
    } else if (w[i] == zero) {
      xalt[i] = xopt[i];
    } else if (glag[i] > zero) {
      xalt[i] = sl[i];
    } else {
      xalt[i] = su[i];
    }
    gw += glag[i] * w[i];
  }
  curv = zero;
  for (std::int32_t k = 1; k <= npt; ++k) {
    temp = zero;
    for (std::int32_t j = 1; j <= n; ++j) temp += xpt(k, j) * w[j];
    curv += hcol[k] * temp * temp;
  }
  if (iflag == 1) curv = -curv;
  // In this range the full step overshoots the turning point, and stopping there gives the larger
  // absolute value. Beyond 1 + sqrt(2) times -gw the full step is better again.
  if (curv > -gw && curv < -konst * gw) {
    scale = -gw / curv;
    for (std::int32_t i = 1; i <= n; ++i) {
      temp = xopt[i] + scale * w[i];
      xalt[i] = std::max(sl[i], std::min(su[i], temp));
    }
    cauchy = sq(half * gw * scale);
  } else {
    cauchy = sq(gw + half * curv);
  }
  // A large negative Lagrange value serves as well as a positive one, so the search is repeated
  // with -glag and the better result kept.
  if (iflag == 0) {
    for (std::int32_t i = 1; i <= n; ++i) {
      glag[i] = -glag[i];
      w[n + i] = xalt[i];
    }
    csave = cauchy;
    iflag = 1;
    goto L100;
  }
  if (csave > cauchy) {
    for (std::int32_t i = 1; i <= n; ++i) xalt[i] = w[n + i];
    cauchy = csave;
  }
}

// Revises the inverse matrix for the replacement of point knew without solving the equations
// again. vlag, beta and denom must belong to the new point and to this knew, and denom must be
// positive because its root is taken. vlag[knew] is changed on return.
void update(std::int32_t n, std::int32_t npt, double* bmat_, double* zmat_, std::int32_t ndim,
            double* vlag, double beta, double denom, std::int32_t knew, double* w) {
  const Cols bmat{bmat_, ndim}, zmat{zmat_, npt};
  constexpr double one = 1.0, zero = 0.0;
  const std::int32_t nptm = npt - n - 1;
  double ztest = zero;
  for (std::int32_t k = 1; k <= npt; ++k)
    for (std::int32_t j = 1; j <= nptm; ++j) ztest = std::max(ztest, std::fabs(zmat(k, j)));
  ztest *= 1.0e-20;
  // Rotations that put zeros in the KNEW-th row of ZMAT.
  for (std::int32_t j = 2; j <= nptm; ++j) {
    if (std::fabs(zmat(knew, j)) > ztest) {
      // Each rotation leaves zmat times its transpose unchanged while gathering row knew into
      // column 1, so the revision below alters that column alone.
      double temp = std::sqrt(sq(zmat(knew, 1)) + sq(zmat(knew, j)));
      const double tempa = zmat(knew, 1) / temp;
      const double tempb = zmat(knew, j) / temp;
      for (std::int32_t i = 1; i <= npt; ++i) {
        temp = tempa * zmat(i, 1) + tempb * zmat(i, j);
        zmat(i, j) = tempa * zmat(i, j) - tempb * zmat(i, 1);
        zmat(i, 1) = temp;
      }
    }
    zmat(knew, j) = zero;
  }
  for (std::int32_t i = 1; i <= npt; ++i) w[i] = zmat(knew, 1) * zmat(i, 1);
  const double alpha = w[knew];
  const double tau = vlag[knew];
  vlag[knew] -= one;
  const double temp = std::sqrt(denom);
  const double tempb = zmat(knew, 1) / temp;
  const double tempa = tau / temp;
  for (std::int32_t i = 1; i <= npt; ++i) zmat(i, 1) = tempa * zmat(i, 1) - tempb * vlag[i];
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t jp = npt + j;
    w[jp] = bmat(knew, j);
    const double ta = (alpha * vlag[jp] - tau * w[jp]) / denom;
    const double tb = (-beta * w[jp] - tau * vlag[jp]) / denom;
    for (std::int32_t i = 1; i <= jp; ++i) {
      bmat(i, j) = bmat(i, j) + ta * vlag[i] + tb * w[i];
      // The last n rows form a symmetric block, so each new element is copied across its diagonal.
      if (i > npt) bmat(jp, i - npt) = bmat(i, j);
    }
  }
}

// Rebuilds bmat and zmat after a loss of accuracy. It starts from artificial points around xopt
// whose matrices have a closed form, then puts the original points back one at a time while the
// denominators allow. Artificial positions that remain enter xpt and cost a function value each;
// if none remain, nf is unchanged. nf = -1 on return means that some could not be evaluated.
void rescue(std::int32_t n, std::int32_t npt, const double* xl, const double* xu,
            std::int32_t iprint, std::int32_t maxfun, double* xbase, double* xpt_, double* fval,
            double* xopt, double* gopt, double* hq, double* pq, double* bmat_, double* zmat_,
            std::int32_t ndim, double* sl, double* su, std::int32_t& nf, double delta,
            std::int32_t& kopt, double* vlag, double* ptsaux_, double* ptsid, double* w) {
  const Cols xpt{xpt_, npt}, bmat{bmat_, ndim}, zmat{zmat_, npt}, ptsaux{ptsaux_, 2};
  constexpr double half = 0.5, one = 1.0, zero = 0.0;
  const std::int32_t np = n + 1;
  const double sfrac = half / static_cast<double>(np);
  const std::int32_t nptm = npt - np;
  double sumpq = 0, winc = 0, distsq = 0, temp = 0, fbase = 0, dsqmin = 0, sum = 0, beta = 0;
  double bsum = 0, denom = 0, vlmxsq = 0, hdiag = 0, den = 0, xp = 0, xq = 0, vquad = 0, f = 0;
  double diff = 0;
  std::int32_t ih = 0, nrem = 0, kold = 0, knew = 0, ip = 0, iq = 0, iw = 0, ihp = 0, ihq = 0;

  // Shift the points so that XOPT is the origin; ZMAT to zero; the squared
  // distances from XOPT at the end of W.
  sumpq = zero;
  winc = zero;
  for (std::int32_t k = 1; k <= npt; ++k) {
    distsq = zero;
    for (std::int32_t j = 1; j <= n; ++j) {
      xpt(k, j) = xpt(k, j) - xopt[j];
      distsq += sq(xpt(k, j));
    }
    sumpq += pq[k];
    w[ndim + k] = distsq;
    winc = std::max(winc, distsq);
    for (std::int32_t j = 1; j <= nptm; ++j) zmat(k, j) = zero;
  }
  ih = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    w[j] = half * sumpq * xopt[j];
    for (std::int32_t k = 1; k <= npt; ++k) w[j] += pq[k] * xpt(k, j);
    for (std::int32_t i = 1; i <= j; ++i) {
      ++ih;
      hq[ih] += w[i] * xopt[j] + w[j] * xopt[i];
    }
  }
  for (std::int32_t j = 1; j <= n; ++j) {
    xbase[j] += xopt[j];
    sl[j] -= xopt[j];
    su[j] -= xopt[j];
    xopt[j] = zero;
    // Two steps per coordinate, the longer one first. If the second would be under half the first,
    // it becomes half the first on the same side: delta = 1, su = 1 and sl = -0.2 give 1 and 0.5.
    ptsaux(1, j) = std::min(delta, su[j]);
    ptsaux(2, j) = std::max(-delta, sl[j]);
    if (ptsaux(1, j) + ptsaux(2, j) < zero) std::swap(ptsaux(1, j), ptsaux(2, j));
    if (std::fabs(ptsaux(2, j)) < half * std::fabs(ptsaux(1, j))) ptsaux(2, j) = half * ptsaux(1, j);
    for (std::int32_t i = 1; i <= ndim; ++i) bmat(i, j) = zero;
  }
  fbase = fval[kopt];
  // The artificial points along the coordinate directions from XOPT.
  ptsid[1] = sfrac;
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t jp = j + 1;
    const std::int32_t jpn = jp + n;
    // ptsid codes an artificial point as ip + iq / (n + 1) + sfrac, sfrac guarding the truncation.
    // For n = 3, point 3 is 2.125 (ip = 2, iq = 0) and point 6 is 0.625 (ip = 0, iq = 2). Zero
    // means that an original point is in place.
    ptsid[jp] = static_cast<double>(j) + sfrac;
    if (jpn <= npt) {
      ptsid[jpn] = static_cast<double>(j) / static_cast<double>(np) + sfrac;
      temp = one / (ptsaux(1, j) - ptsaux(2, j));
      bmat(jp, j) = -temp + one / ptsaux(1, j);
      bmat(jpn, j) = temp + one / ptsaux(2, j);
      bmat(1, j) = -bmat(jp, j) - bmat(jpn, j);
      zmat(1, j) = std::sqrt(2.0) / std::fabs(ptsaux(1, j) * ptsaux(2, j));
      zmat(jp, j) = zmat(1, j) * ptsaux(2, j) * temp;
      zmat(jpn, j) = -zmat(1, j) * ptsaux(1, j) * temp;
    } else {
      bmat(1, j) = -one / ptsaux(1, j);
      bmat(jp, j) = one / ptsaux(1, j);
      bmat(j + npt, j) = -half * sq(ptsaux(1, j));
    }
  }
  if (npt >= n + np) {
    for (std::int32_t k = 2 * np; k <= npt; ++k) {
      iw = static_cast<std::int32_t>((static_cast<double>(k - np) - half) / static_cast<double>(n));
      ip = k - np - iw * n;
      iq = ip + iw;
      if (iq > n) iq -= n;
      ptsid[k] = static_cast<double>(ip) + static_cast<double>(iq) / static_cast<double>(np) + sfrac;
      temp = one / (ptsaux(1, ip) * ptsaux(1, iq));
      zmat(1, k - np) = temp;
      zmat(ip + 1, k - np) = -temp;
      zmat(iq + 1, k - np) = -temp;
      zmat(k, k - np) = temp;
    }
  }
  nrem = npt;
  kold = 1;
  // The best point comes first: it is the origin of the artificial set, so no update is needed for
  // it.
  knew = kopt;

L80:
  // Exchange PTSID(KOLD) with PTSID(KNEW).
  for (std::int32_t j = 1; j <= n; ++j) std::swap(bmat(kold, j), bmat(knew, j));
  for (std::int32_t j = 1; j <= nptm; ++j) std::swap(zmat(kold, j), zmat(knew, j));
  ptsid[kold] = ptsid[knew];
  ptsid[knew] = zero;
  w[ndim + knew] = zero;
  --nrem;
  if (knew != kopt) {
    std::swap(vlag[kold], vlag[knew]);
    update(n, npt, bmat_, zmat_, ndim, vlag, beta, denom, knew, w);
    if (nrem == 0) return;
    for (std::int32_t k = 1; k <= npt; ++k) w[ndim + k] = std::fabs(w[ndim + k]);
  }

L120:
  dsqmin = zero;
  for (std::int32_t k = 1; k <= npt; ++k) {
    if (w[ndim + k] > zero && (dsqmin == zero || w[ndim + k] < dsqmin)) {
      knew = k;
      dsqmin = w[ndim + k];
    }
  }
  if (dsqmin == zero) goto L260;
  for (std::int32_t j = 1; j <= n; ++j) w[npt + j] = xpt(knew, j);
  for (std::int32_t k = 1; k <= npt; ++k) {
    sum = zero;
    if (k == kopt) {
    } else if (ptsid[k] == zero) {
      for (std::int32_t j = 1; j <= n; ++j) sum += w[npt + j] * xpt(k, j);
    } else {
      // An artificial point has at most two non-zero coordinates, so one or two terms suffice; ip
      // = 0 selects the second step on coordinate iq.
      ip = static_cast<std::int32_t>(ptsid[k]);
      if (ip > 0) sum = w[npt + ip] * ptsaux(1, ip);
      iq = static_cast<std::int32_t>(static_cast<double>(np) * ptsid[k] - static_cast<double>(ip * np));
      if (iq > 0) {
        iw = ip == 0 ? 2 : 1;
        sum += w[npt + iq] * ptsaux(iw, iq);
      }
    }
    w[k] = half * sum * sum;
  }
  for (std::int32_t k = 1; k <= npt; ++k) {
    sum = zero;
    for (std::int32_t j = 1; j <= n; ++j) sum += bmat(k, j) * w[npt + j];
    vlag[k] = sum;
  }
  beta = zero;
  for (std::int32_t j = 1; j <= nptm; ++j) {
    sum = zero;
    for (std::int32_t k = 1; k <= npt; ++k) sum += zmat(k, j) * w[k];
    beta -= sum * sum;
    for (std::int32_t k = 1; k <= npt; ++k) vlag[k] += sum * zmat(k, j);
  }
  bsum = zero;
  distsq = zero;
  for (std::int32_t j = 1; j <= n; ++j) {
    sum = zero;
    for (std::int32_t k = 1; k <= npt; ++k) sum += bmat(k, j) * w[k];
    const std::int32_t jp = j + npt;
    bsum += sum * w[jp];
    for (std::int32_t i = npt + 1; i <= ndim; ++i) sum += bmat(i, j) * w[i];
    bsum += sum * w[jp];
    vlag[jp] = sum;
    distsq += sq(xpt(knew, j));
  }
  beta = half * distsq * distsq + beta - bsum;
  vlag[kopt] += one;
  denom = zero;
  vlmxsq = zero;
  for (std::int32_t k = 1; k <= npt; ++k) {
    // The positions still artificial are the candidates to give way, and the largest denominator
    // wins.
    if (ptsid[k] != zero) {
      hdiag = zero;
      for (std::int32_t j = 1; j <= nptm; ++j) hdiag += sq(zmat(k, j));
      den = beta * hdiag + sq(vlag[k]);
      if (den > denom) {
        kold = k;
        denom = den;
      }
    }
    vlmxsq = std::max(vlmxsq, sq(vlag[k]));
  }
  if (denom <= 1.0e-2 * vlmxsq) {
    // The negative mark puts this point off until another one succeeds; adding winc then places it
    // behind those not yet tried.
    w[ndim + knew] = -w[ndim + knew] - winc;
    goto L120;
  }
  goto L80;

L260:
  // The new positions are chosen: bring them into XPT one by one, with a
  // function value each, and update the model.
  for (std::int32_t kpt = 1; kpt <= npt; ++kpt) {
    if (ptsid[kpt] == zero) continue;
    if (nf >= maxfun || halted) {
      nf = -1;
      return;
    }
    ih = 0;
    for (std::int32_t j = 1; j <= n; ++j) {
      // The displaced point's pq term moves into hq before its row of xpt is rewritten.
      w[j] = xpt(kpt, j);
      xpt(kpt, j) = zero;
      temp = pq[kpt] * w[j];
      for (std::int32_t i = 1; i <= j; ++i) {
        ++ih;
        hq[ih] += temp * w[i];
      }
    }
    pq[kpt] = zero;
    ip = static_cast<std::int32_t>(ptsid[kpt]);
    iq = static_cast<std::int32_t>(static_cast<double>(np) * ptsid[kpt] - static_cast<double>(ip * np));
    if (ip > 0) {
      xp = ptsaux(1, ip);
      xpt(kpt, ip) = xp;
    }
    if (iq > 0) {
      xq = ptsaux(1, iq);
      if (ip == 0) xq = ptsaux(2, iq);
      xpt(kpt, iq) = xq;
    }
    // Builds the model's value at the new position, starting from the best value at the time of
    // the call.
    vquad = fbase;
    if (ip > 0) {
      ihp = (ip + ip * ip) / 2;
      vquad += xp * (gopt[ip] + half * xp * hq[ihp]);
    }
    if (iq > 0) {
      ihq = (iq + iq * iq) / 2;
      vquad += xq * (gopt[iq] + half * xq * hq[ihq]);
      if (ip > 0) {
        // Counts back from the later diagonal element: (1, 3) is at 6 - 2 = 4.
        iw = std::max(ihp, ihq) - std::abs(ip - iq);
        vquad += xp * xq * hq[iw];
      }
    }
    for (std::int32_t k = 1; k <= npt; ++k) {
      temp = zero;
      if (ip > 0) temp += xp * xpt(k, ip);
      if (iq > 0) temp += xq * xpt(k, iq);
      vquad += half * pq[k] * temp * temp;
    }
    for (std::int32_t i = 1; i <= n; ++i) {
      w[i] = std::min(std::max(xl[i], xbase[i] + xpt(kpt, i)), xu[i]);
      if (xpt(kpt, i) == sl[i]) w[i] = xl[i];
      if (xpt(kpt, i) == su[i]) w[i] = xu[i];
    }
    ++nf;
    calfun(n, w, f);
    if (iprint == 3) print_evaluation(nf, f, n, w);
    fval[kpt] = f;
    if (f < fval[kopt]) kopt = kpt;
    diff = f - vquad;
    // gopt remains the gradient at the old best point even if kopt has changed; bobyqb carries it
    // over afterwards.
    for (std::int32_t i = 1; i <= n; ++i) gopt[i] += diff * bmat(kpt, i);
    for (std::int32_t k = 1; k <= npt; ++k) {
      sum = zero;
      for (std::int32_t j = 1; j <= nptm; ++j) sum += zmat(k, j) * zmat(kpt, j);
      temp = diff * sum;
      // For a position still marked artificial, xpt may hold the old point, so its share goes into
      // hq by way of ptsaux instead of pq.
      if (ptsid[k] == zero) {
        pq[k] += temp;
      } else {
        ip = static_cast<std::int32_t>(ptsid[k]);
        iq = static_cast<std::int32_t>(static_cast<double>(np) * ptsid[k] - static_cast<double>(ip * np));
        ihq = (iq * iq + iq) / 2;
        if (ip == 0) {
          hq[ihq] += temp * sq(ptsaux(2, iq));
        } else {
          ihp = (ip * ip + ip) / 2;
          hq[ihp] += temp * sq(ptsaux(1, ip));
          if (iq > 0) {
            hq[ihq] += temp * sq(ptsaux(1, iq));
            iw = std::max(ihp, ihq) - std::abs(iq - ip);
            hq[iw] += temp * ptsaux(1, ip) * ptsaux(1, iq);
          }
        }
      }
    }
    ptsid[kpt] = zero;
  }
}

}  // namespace bobyqa_optimizer
