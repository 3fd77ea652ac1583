#include "numerics/varmet_optimizer.hpp"

#include <cmath>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/timelib.hpp"
#include "numerics/as319.hpp"

namespace varmet_optimizer {

namespace {

using basics::ix;

// One evaluation: ler is cleared first so that only this call can set it.
// A value that is no number is undefined too: it compares with nothing,
// and a search that followed it would never end.
double evaluate(const Objective& fn, std::int32_t n, const std::vector<double>& b) {
  as319::ler = 0;
  const double f = fn(n, b);
  if (std::isnan(f)) as319::ler = 1;
  return f;
}

// ifn in 4 columns, the value in 12 with 6 significant digits, then the
// parameters from column 17, 10 to a line.
void trace(std::int32_t n, double f, const std::vector<double>& b) {
  std::string l = formatter::iw(as319::ifn, 4) + formatter::gw(f, 12, 6);
  for (std::int32_t i = 1; i <= n; ++i) {
    if (i > 1 && (i - 1) % 10 == 0) {
      outstream::line(l);
      l = formatter::nx(16);
    }
    l += ' ' + formatter::fw(b[ix(i)], 12, 6);
  }
  outstream::line(l);
}

}  // namespace

void grad(const Objective& fn, std::int32_t n, std::vector<double>& b, double f0,
          std::vector<double>& g, [[maybe_unused]] std::vector<double>& work, double step,
          int& ifault) {
  // The forward differences restore b(i) in place, so work is not needed.
  const double h0 = std::sqrt(step);
  std::int32_t undefined = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    // Each difference is a whole evaluation, which on a large family can
    // take a good part of a second: an interrupt ends the gradient (the
    // caller then stops at its next evaluation).
    if (interrupt::irupt != 0) break;
    const double keep = b[ix(i)];
    const double h = h0 * (std::fabs(keep) + h0);
    b[ix(i)] = keep + h;
    double f = evaluate(fn, n, b);
    b[ix(i)] = keep;
    if (as319::ler != 0) {
      ++undefined;
      f = f0 + h;
    }
    g[ix(i)] = (f - f0) / h;
  }
  as319::ler = 0;
  if (undefined > 0 && undefined > n - 2) ifault = 2;
}

void varmet(const Objective& fn, std::int32_t n, std::vector<double>& b, double& fmin,
            double step, double acctol, std::int32_t& maxfn, int& ifault, std::int32_t iprint) {
  as319::ifn = 0;
  as319::ig = 0;
  as319::ler = 0;
  ifault = 0;
  if (maxfn == 0) maxfn = 1000;
  const auto un = ix(n);
  std::vector<double> bh(un * un + 1, 0.0), x(un + 1, 0.0), c(un + 1, 0.0), g(un + 1, 0.0),
      t(un + 1, 0.0), work(2 * un + 1, 0.0);
  auto B = [&](std::size_t i, std::size_t j) -> double& { return bh[i + (j - 1) * un]; };

  fmin = evaluate(fn, n, b);
  if (as319::ler != 0) {
    ifault = 1;
    return;
  }
  if (interrupt::irupt >= 1) {
    ifault = 5;
    return;
  }
  as319::ifn = 1;
  if (iprint >= 2) trace(n, fmin, b);
  // The gradient at b, counted; false when the run ends (fault 2 or 4).
  auto gradient = [&]() {
    grad(fn, n, b, fmin, g, work, step, ifault);
    if (ifault == 2) return false;
    if (interrupt::irupt >= 1) {
      ifault = 5;
      return false;
    }
    ++as319::ig;
    as319::ifn += n;
    if (as319::ifn > maxfn) ifault = 4;
    return ifault == 0;
  };
  if (!gradient()) return;
  for (;;) {
    // Reset: the approximate inverse Hessian becomes the identity.
    for (std::size_t i = 1; i <= un; ++i)
      for (std::size_t j = 1; j <= un; ++j) B(i, j) = i == j ? 1.0 : 0.0;
    const std::int32_t ilast = as319::ig;
    bool reset = false;
    while (!reset) {
      x = b;
      c = g;
      double gp = 0.0;
      for (std::size_t i = 1; i <= un; ++i) {
        double s = 0.0;
        for (std::size_t j = 1; j <= un; ++j) s -= B(i, j) * g[j];
        t[i] = s;
        gp -= s * g[i];
      }
      bool accepted = false;
      double u = 1.0, f = 0.0;
      // A direction that is no number (a gradient of infinite values)
      // leads nowhere: no progress along it.
      bool finite = true;
      for (std::size_t i = 1; i <= un; ++i) finite = finite && std::isfinite(t[i]);
      if (gp > 0.0 && finite) {
        std::int32_t undefined = 0;
        for (;;) {
          bool moved = false;
          for (std::size_t i = 1; i <= un; ++i) {
            b[i] = x[i] + u * t[i];
            if (b[i] != x[i]) moved = true;
          }
          if (!moved) break;
          f = evaluate(fn, n, b);
          ++as319::ifn;
          if (iprint >= 2) trace(n, f, b);
          if (as319::ifn > maxfn) {
            ifault = 4;
            return;
          }
          if (interrupt::irupt >= 1) {
            ifault = 5;
            return;
          }
          if (as319::ler != 0) {
            if (++undefined >= 21) {
              ifault = 3;
              return;
            }
            u *= 0.2;
            continue;
          }
          if (f < fmin - u * gp * acctol) {
            accepted = true;
            break;
          }
          u *= 0.2;
        }
      }
      if (!accepted) {
        // No progress along the direction: a minimum when no gradient was
        // taken since the last reset, otherwise start again from steepest
        // descent.
        if (as319::ig == ilast) {
          b = x;
          ifault = 0;
          return;
        }
        b = x;
        reset = true;
        continue;
      }
      fmin = f;
      if (!gradient()) return;
      double d1 = 0.0;
      for (std::size_t i = 1; i <= un; ++i) {
        t[i] *= u;          // the step s
        c[i] = g[i] - c[i];  // y
        d1 += t[i] * c[i];
      }
      if (d1 <= 0.0) {
        reset = true;
        continue;
      }
      double d2 = 0.0;
      for (std::size_t i = 1; i <= un; ++i) {
        double s = 0.0;
        for (std::size_t j = 1; j <= un; ++j) s += B(i, j) * c[j];
        x[i] = s;  // w = B y
        d2 += s * c[i];
      }
      d2 = 1.0 + d2 / d1;
      for (std::size_t i = 1; i <= un; ++i)
        for (std::size_t j = 1; j <= un; ++j)
          B(i, j) -= (t[i] * x[j] + x[i] * t[j] - d2 * t[i] * t[j]) / d1;
    }
  }
}

void vmerr(int ifault, std::int32_t maxfn) {
  const char* text = nullptr;
  switch (ifault) {
    case 1:
      text = "ERROR: Likelihood undefined at initial value.";
      break;
    case 2:
      text = "ERROR: Gradient undefined in too many dims.";
      break;
    case 3:
      text = "ERROR: Unable to find minimum.";
      break;
    case 5:
      text = "ERROR: Terminated by user prematurely.";
      break;
    case 4:
      break;
    default:
      return;
  }
  outstream::line();
  if (ifault == 4) {
    outstream::line("ERROR: Exceeded " + formatter::iw(maxfn, 4) + " evaluations.");
  } else {
    outstream::line(text);
  }
  outstream::line();
}

}  // namespace varmet_optimizer
