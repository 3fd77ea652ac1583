#include "quantgen/likelihoods.hpp"

#include <cmath>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/timelib.hpp"
#include "numerics/as319.hpp"
#include "numerics/bobyqa_optimizer.hpp"
#include "numerics/inverses.hpp"
#include "numerics/mftcontrol.hpp"
#include "numerics/mftfuns.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/symmetric_matrix.hpp"
#include "quantgen/ibd_class.hpp"

namespace likelihoods {

using basics::ix;

std::int32_t mftlik_plevel = 0;
std::int32_t mftlik_nerrors = 0;
std::int32_t failed_family = 0;
std::array<double, 3> mftlik_interval{};

namespace {

// Signs of the Mendel-Elston integrand, grown to the largest family seen.
std::vector<std::int32_t> signs;

constexpr double impossible = 1e99;

// The value of an evaluation that a pending interrupt cut short: undefined.
double abandoned() {
  as319::ler = 1;
  return impossible;
}

// V = b mat1 + d mat2 + e I of family f into ibd_class::a.
void covariance(const ibd_class::Ibd_data& f, double b, double d, double e) {
  std::vector<double>& a = ibd_class::a;
  for (std::int32_t p = 1; p <= f.npacked; ++p) a[ix(p)] = b * f.mat1[ix(p)] + d * f.mat2[ix(p)];
  for (std::int32_t i = 1; i <= f.n; ++i) a[ix(symmetric_matrix::pos(i, i))] += e;
}

// The mean of each member into ibd_class::m.
void means(const ibd_class::Ibd_data& f, const std::vector<double>& x) {
  const std::int32_t nf = ibd_class::vc_nfix;
  for (std::int32_t j = 1; j <= f.n; ++j) {
    double mu = x[1];
    for (std::int32_t c = 2; c <= nf; ++c) mu += x[ix(c)] * f.x(j, c);
    ibd_class::m[ix(j)] = mu;
  }
}

void inversion_note(const ibd_class::Ibd_data& f, int fault, bool screen) {
  std::string l = " Problem inverting matrix:";
  for (std::int32_t p = 1; p <= f.npacked && p <= 5; ++p) l += formatter::free_real(ibd_class::a[ix(p)]);
  l += " ...  IFAULT=" + formatter::free_int(fault);
  if (screen)
    outstream::screen_line(l);
  else
    outstream::line(l);
}

// Inverts ibd_class::a (order n) into ibd_class::c as the setting asks;
// the fault code (0 success).
int invert(std::int32_t n, double& logdet) {
  int fault = 0;
  if (ibd_class::vc_invalg == 0) {
    inverses::syminv(ibd_class::a, n, ibd_class::c, logdet, fault);
  } else {
    std::int32_t rank = 0;
    inverses::geninv(ibd_class::a, n, ibd_class::c, logdet, rank, fault);
  }
  return fault;
}

// ln det V + r' V^-1 r for V in ibd_class::a and r = y - mu, by the
// Cholesky factor in ibd_class::c: false when V is not positive definite
// (fault 2 when it is not even semi-definite).
bool cholesky_term(const ibd_class::Ibd_data& f, double& term, int& fault) {
  std::int32_t nullty = 0;
  fault = 0;
  symmetric_matrix::chol(ibd_class::a, f.n, f.npacked, ibd_class::c, nullty, fault);
  if (fault != 0 || nullty != 0) return false;
  const std::vector<double>& l = ibd_class::c;
  std::vector<double>& z = ibd_class::m;  // the residuals, then L^-1 of them
  double logdet = 0.0, quad = 0.0;
  for (std::int32_t i = 1; i <= f.n; ++i) {
    const std::int64_t row = symmetric_matrix::pos(i, 0);
    double s = f.trait[ix(i)] - z[ix(i)];
    for (std::int32_t k = 1; k < i; ++k) s -= l[ix(row + k)] * z[ix(k)];
    const double lii = l[ix(row + i)];
    z[ix(i)] = s / lii;
    logdet += 2.0 * std::log(lii);
    quad += z[ix(i)] * z[ix(i)];
  }
  term = logdet + quad;
  return true;
}

// The log of the product of the positive pivots of the Cholesky factor of
// ibd_class::a (into ibd_class::csd, free while the objectives run): the
// log-determinant of a positive definite V and the log pseudo-determinant
// of a singular one, where the generalised inverse's diagonal would give
// neither.
double pseudo_logdet(const ibd_class::Ibd_data& f, int& fault) {
  std::int32_t nullty = 0;
  fault = 0;
  symmetric_matrix::chol(ibd_class::a, f.n, f.npacked, ibd_class::csd, nullty, fault);
  double logdet = 0.0;
  for (std::int32_t i = 1; i <= f.n; ++i) {
    const double lii = ibd_class::csd[ix(symmetric_matrix::pos(i, i))];
    if (lii > 0.0) logdet += 2.0 * std::log(lii);
  }
  return logdet;
}

}  // namespace

double mvnlik(std::int32_t npar, const std::vector<double>& x) {
  as319::ler = 0;
  failed_family = 0;
  const std::int32_t nf = ibd_class::vc_nfix;
  const double b = ibd_class::vc_typ >= 1 ? std::fabs(x[ix(nf + 1)]) : 0.0;
  const double d = ibd_class::vc_typ == 2 ? std::fabs(x[ix(nf + 2)]) : 0.0;
  const double e = std::fabs(x[ix(npar)]);
  double total = 0.0;
  for (std::int32_t k = 1; k <= ibd_class::nfam; ++k) {
    // One large family takes a good part of a second: at an interrupt the
    // value is left undefined, and the minimiser stops.
    if (interrupt::irupt != 0) return abandoned();
    const ibd_class::Ibd_data& f = ibd_class::families[ix(k)];
    covariance(f, b, d, e);
    means(f, x);
    double term = 0.0;
    // The exact inverse is only needed for its determinant and quadratic
    // form, which the Cholesky factor gives without allocating; a matrix
    // that is not positive definite goes the general way.
    int chol_fault = 0;
    if (ibd_class::vc_invalg == 0 && cholesky_term(f, term, chol_fault)) {
      total += term;
      continue;
    }
    if (interrupt::irupt != 0) return abandoned();
    // A matrix with a negative direction is no covariance matrix: its
    // quadratic form can be negative, and a minimiser would follow it
    // without bound (a marker-IBD matrix combined over several markers
    // need not be semi-definite).
    if (chol_fault == 2) {
      as319::ler = 1;
      total = impossible;
      if (failed_family == 0) failed_family = k;
      continue;
    }
    covariance(f, b, d, e);
    means(f, x);
    double logdet = 0.0;
    const int fault = invert(f.n, logdet);
    if (interrupt::irupt != 0) return abandoned();
    if (fault != 0) {
      inversion_note(f, fault, false);
      total = impossible;
      if (failed_family == 0) failed_family = k;
      continue;
    }
    if (ibd_class::vc_invalg != 0) {
      logdet = pseudo_logdet(f, chol_fault);
      if (chol_fault == 2) {
        as319::ler = 1;
        total = impossible;
        if (failed_family == 0) failed_family = k;
        continue;
      }
    }
    double q = 0.0;
    symmetric_matrix::quadform(f.n, f.trait, ibd_class::m, ibd_class::c, q);
    total += logdet + q;
  }
  return total;
}

int family_probability(std::int32_t n, bool independent, double& p, double& err) {
  p = 0.0;
  err = 0.0;
  if (independent) {
    // Independent liabilities: the probability is the product of the
    // members' tails, exactly, whichever integrator is chosen.
    p = 1.0;
    for (std::int32_t j = 1; j <= n; ++j) {
      const double tail = statfuns::zp(ibd_class::m[ix(j)]);
      p *= ibd_class::censor[ix(j)] >= 1 ? tail : statfuns::zp(-ibd_class::m[ix(j)]);
    }
    return 0;
  }
  if (mftcontrol::mftalgo == 1) {
    if (signs.size() < ix(n + 1)) signs.resize(ix(n + 1), 0);
    for (std::int32_t j = 1; j <= n; ++j) signs[ix(j)] = ibd_class::censor[ix(j)] - 1;
    int fault = 0;
    statfuns::mecdf(n, ibd_class::m, signs, ibd_class::a, p, fault);
    return fault;
  }
  std::int32_t inform = 0;
  mftfuns::mvndst(n, ibd_class::m, ibd_class::m, ibd_class::censor, ibd_class::a, n * mftcontrol::mfteval,
                  mftcontrol::abseps, mftcontrol::releps, err, p, inform);
  return inform;
}

double mftlik(std::int32_t npar, const std::vector<double>& x) {
  (void)npar;
  mftlik_nerrors = 0;
  failed_family = 0;
  mftlik_interval = {};
  const std::int32_t nf = ibd_class::vc_nfix;
  auto prop = [](double v) { return std::fabs(v) / (std::fabs(v) + 1.0); };
  const double h = ibd_class::vc_typ >= 1 ? prop(x[ix(nf + 1)]) : 0.0;
  const double c = ibd_class::vc_typ == 2 ? prop(x[ix(nf + 2)]) : 0.0;
  as319::ler = 0;
  // Shares of the liability variance above 1 leave no residual: the
  // correlation matrices are then no correlation matrices, and the
  // integrators' values mean nothing.
  if (h + c >= 1.0) {
    as319::ler = 1;
    return impossible;
  }
  double sum = 0.0, lo = 0.0, hi = 0.0;
  for (std::int32_t k = 1; k <= ibd_class::nfam; ++k) {
    if (interrupt::irupt != 0) return abandoned();
    const ibd_class::Ibd_data& f = ibd_class::families[ix(k)];
    const std::int32_t n = f.n;
    if (n >= 2) {
      std::int64_t q = 0;
      for (std::int32_t r = 2; r <= n; ++r)
        for (std::int32_t j = 1; j < r; ++j) {
          const std::int64_t p = symmetric_matrix::pos(r, j);
          ibd_class::a[ix(++q)] = h * f.mat1[ix(p)] + c * f.mat2[ix(p)];
        }
    }
    means(f, x);
    for (std::int32_t j = 1; j <= n; ++j) ibd_class::censor[ix(j)] = static_cast<std::int32_t>(f.trait[ix(j)]);
    double p = 0.0, err = 0.0;
    const int fault = family_probability(n, h == 0.0 && c == 0.0, p, err);
    if (interrupt::irupt != 0) return abandoned();
    if (fault != 0 && mftcontrol::mftalgo == 1) {
      // The approximation stops at the first member whose conditional
      // tail underflows and leaves the product of the members before it,
      // which can be near 1 when the family's probability is near 0: no
      // probability of the family at all, so the point is not one a
      // minimiser may take.
      as319::ler = 1;
      ++mftlik_nerrors;
      if (mftlik_plevel >= 1) {
        outstream::line("NOTE:  mecdf failed in " + formatter::iw(k, 0) + "th pedigree.");
        std::string l = "       likelihood=" + formatter::gw_readback(p, 12, 6) + " pars=";
        for (std::int32_t i = 1; i <= nf + 1 && i <= npar; ++i) l += formatter::free_real(x[ix(i)]);
        outstream::line(l);
      }
    } else if (fault == 1) {
      ++mftlik_nerrors;
      if (mftlik_plevel >= 1) {
        outstream::line("NOTE:  Exceeded " + formatter::iw(n * mftcontrol::mfteval, 0) + " evaluations in " +
                        formatter::iw(k, 0) + "th pedigree.");
        outstream::line("       likelihood=" + formatter::gw_readback(p, 12, 6) + " absolute error=" +
                        formatter::gw_readback(err, 12, 6));
      }
    }
    if (fault != 0 && mftcontrol::mftalgo == 1) p = 0.0;
    if (p == 0.0) {
      sum = impossible;
      if (failed_family == 0) failed_family = k;
    } else if (p > 0.0) {
      sum -= std::log(p);
      if (p - err > 0.0) lo -= std::log(p - err);
      if (p + err > 0.0) hi -= std::log(p + err);
    }
  }
  mftlik_interval[1] = 2.0 * lo;
  mftlik_interval[2] = 2.0 * hi;
  const double result = 2.0 * sum;
  if (mftlik_plevel >= 2) {
    std::string l = "MFT Likelihood and parameter estimates = " + formatter::free_real(result) + "; ";
    for (std::int32_t i = 1; i <= nf + 1 && i <= npar; ++i) l += formatter::free_real(x[ix(i)]);
    outstream::line(l);
  }
  return result;
}

void vcov(double s1, double s2, double se, std::vector<double>& vcv) {
  const std::int32_t nf = ibd_class::vc_nfix;
  const std::int32_t nn = nf * (nf + 1) / 2;
  std::vector<double> info(ix(nn + 1), 0.0), z(ix(nn + 1), 0.0);
  if (vcv.size() < ix(nn + 1)) vcv.resize(ix(nn + 1), 0.0);
  std::int32_t used = 0;
  for (std::int32_t k = 1; k <= ibd_class::nfam; ++k) {
    const ibd_class::Ibd_data& f = ibd_class::families[ix(k)];
    covariance(f, s1, s2, se);
    double logdet = 0.0;
    const int fault = invert(f.n, logdet);
    if (fault != 0) {
      inversion_note(f, fault, true);
      continue;
    }
    symmetric_matrix::quadxxm(f.n, nf, f.design, ibd_class::c, z);
    for (std::int32_t p = 1; p <= nn; ++p) info[ix(p)] += z[ix(p)];
    ++used;
  }
  if (used == 0) {
    for (std::int32_t p = 1; p <= nn; ++p) vcv[ix(p)] = info[ix(p)];
    return;
  }
  double logdet = 0.0;
  int fault = 0;
  inverses::syminv(info, nf, vcv, logdet, fault);
  if (logdet == 0.0) {
    symmetric_matrix::addridge(nf, info, 1.01);
    inverses::syminv(info, nf, vcv, logdet, fault);
  }
}

void install_objectives() {
  bobyqa_optimizer::mvnlik_objective = mvnlik;
  bobyqa_optimizer::mftlik_objective = mftlik;
}

}  // namespace likelihoods
