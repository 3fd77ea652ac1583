#include "quantgen/likelihoods.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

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

// The integrals of one evaluation, each filed under the canonical form of
// its problem: the members in an order that depends on the problem alone,
// so that two families alike up to the order of their members have one
// form.  Grown to the largest evaluation seen, never shrunk.
struct Shared_integrals {
  struct Entry {
    std::size_t offset = 0;  // of its form in forms
    std::uint64_t hash = 0;
    double p = 0.0, err = 0.0;
    int fault = 0;
  };
  std::vector<double> forms;  // the forms met, one after another
  std::vector<Entry> entries;
  std::vector<std::int32_t> table;  // open addressing: entry + 1, 0 empty
  // Work of the canonical order.
  std::vector<std::int32_t> colour, previous, order;
  std::vector<std::pair<double, std::int32_t>> others;  // [(i - 1)(n - 1) ..] member i's
  std::vector<double> form;
};
Shared_integrals shared;

// Larger families are integrated as they are: their forms would be long,
// and such families are seldom alike.
constexpr std::int32_t most_shared = 64;

// The correlation of members i != j of the problem in ibd_class::a.
double correlation(std::int32_t i, std::int32_t j) {
  if (i < j) std::swap(i, j);
  return ibd_class::a[ix(static_cast<std::int64_t>(i - 1) * (i - 2) / 2 + j)];
}

// Colours 0, 1, .. of members 1..n in the order of less, members that
// neither precedes sharing one; the number of colours.
template <typename Less>
std::int32_t rank_members(std::int32_t n, Less less) {
  std::vector<std::int32_t>& o = shared.order;
  for (std::int32_t i = 1; i <= n; ++i) o[ix(i)] = i;
  std::sort(o.begin() + 1, o.begin() + n + 1, less);
  std::int32_t colours = 0;
  for (std::int32_t r = 1; r <= n; ++r) {
    if (r > 1 && less(o[ix(r - 1)], o[ix(r)])) ++colours;
    shared.colour[ix(o[ix(r)])] = colours;
  }
  return colours + 1;
}

// The canonical form of the problem of n members in ibd_class::m, censor
// and a into shared.form: n, each member's outcome and threshold, then
// the correlations (strict lower triangle by rows), the members ordered by
// colour refinement -- first by outcome and threshold, then by colour and
// the sorted correlations with the others' colours, until no colour
// splits -- and within a colour by their places.  Members that only their
// places tell apart are alike in most families (two parents, sibs of one
// outcome), so that either order gives the same form.  False when a value
// is no number, which has no order.
bool canonical_form(std::int32_t n) {
  Shared_integrals& s = shared;
  const std::vector<double>& t = ibd_class::m;
  const std::vector<std::int32_t>& code = ibd_class::censor;
  const std::int64_t ncor = static_cast<std::int64_t>(n) * (n - 1) / 2;
  for (std::int32_t j = 1; j <= n; ++j)
    if (std::isnan(t[ix(j)])) return false;
  for (std::int64_t q = 1; q <= ncor; ++q)
    if (std::isnan(ibd_class::a[ix(q)])) return false;
  if (s.colour.size() < ix(n + 1)) {
    s.colour.resize(ix(n + 1), 0);
    s.previous.resize(ix(n + 1), 0);
    s.order.resize(ix(n + 1), 0);
  }
  const auto width = ix(n - 1);
  if (s.others.size() < ix(n) * width) s.others.resize(ix(n) * width);
  std::int32_t colours = rank_members(n, [&](std::int32_t i, std::int32_t j) {
    if (code[ix(i)] != code[ix(j)]) return code[ix(i)] < code[ix(j)];
    return t[ix(i)] < t[ix(j)];
  });
  for (std::int32_t round = 1; round < n && colours < n; ++round) {
    for (std::int32_t i = 1; i <= n; ++i) {
      auto* row = s.others.data() + ix(i - 1) * width;
      std::size_t w = 0;
      for (std::int32_t j = 1; j <= n; ++j)
        if (j != i) row[w++] = {correlation(i, j), s.colour[ix(j)]};
      std::sort(row, row + width);
    }
    std::vector<std::int32_t>& before = s.previous;
    std::copy(s.colour.begin(), s.colour.begin() + n + 1, before.begin());
    const std::int32_t split = rank_members(n, [&](std::int32_t i, std::int32_t j) {
      if (before[ix(i)] != before[ix(j)]) return before[ix(i)] < before[ix(j)];
      const auto* ri = s.others.data() + ix(i - 1) * width;
      const auto* rj = s.others.data() + ix(j - 1) * width;
      return std::lexicographical_compare(ri, ri + width, rj, rj + width);
    });
    if (split == colours) break;
    colours = split;
  }
  std::vector<std::int32_t>& o = s.order;
  for (std::int32_t i = 1; i <= n; ++i) o[ix(i)] = i;
  std::sort(o.begin() + 1, o.begin() + n + 1, [&](std::int32_t i, std::int32_t j) {
    return s.colour[ix(i)] != s.colour[ix(j)] ? s.colour[ix(i)] < s.colour[ix(j)] : i < j;
  });
  // (-0 and 0 are one value: + 0.0 makes every zero +0.)
  s.form.clear();
  s.form.push_back(n);
  for (std::int32_t r = 1; r <= n; ++r) {
    s.form.push_back(code[ix(o[ix(r)])]);
    s.form.push_back(t[ix(o[ix(r)])] + 0.0);
  }
  for (std::int32_t r = 2; r <= n; ++r)
    for (std::int32_t k = 1; k < r; ++k) s.form.push_back(correlation(o[ix(r)], o[ix(k)]) + 0.0);
  return true;
}

std::uint64_t form_hash(const std::vector<double>& form) {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL;
  for (const double v : form) {
    h ^= std::bit_cast<std::uint64_t>(v);
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
  }
  return h;
}

// The slot of form (hash h) in the table: its entry's, or the empty one
// where it would go.
std::size_t find_slot(std::uint64_t h) {
  const Shared_integrals& s = shared;
  const std::size_t mask = s.table.size() - 1;
  const std::size_t len = s.form.size();
  for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
    const std::int32_t e = s.table[slot];
    if (e == 0) return slot;
    const Shared_integrals::Entry& en = s.entries[ix(e - 1)];
    if (en.hash == h && en.offset + len <= s.forms.size() && s.forms[en.offset] == s.form[0] &&
        std::memcmp(s.forms.data() + en.offset, s.form.data(), len * sizeof(double)) == 0)
      return slot;
  }
}

// A table of at least twice the entries, all of them refiled.
void grow_table(std::size_t entries) {
  Shared_integrals& s = shared;
  std::size_t size = 16;
  while (size < 2 * entries + 2) size *= 2;
  if (size <= s.table.size()) return;
  s.table.assign(size, 0);
  for (std::size_t e = 0; e < s.entries.size(); ++e) {
    const std::size_t mask = size - 1;
    std::size_t slot = s.entries[e].hash & mask;
    while (s.table[slot] != 0) slot = (slot + 1) & mask;
    s.table[slot] = static_cast<std::int32_t>(e + 1);
  }
}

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

void begin_evaluation(std::int32_t nfam) {
  Shared_integrals& s = shared;
  s.forms.clear();
  s.entries.clear();
  std::fill(s.table.begin(), s.table.end(), 0);
  grow_table(static_cast<std::size_t>(std::max(nfam, 0)));
}

int shared_probability(std::int32_t n, bool independent, double& p, double& err) {
  if (independent || mftcontrol::mftalgo != 2 || n < 2 || n > most_shared || !canonical_form(n))
    return family_probability(n, independent, p, err);
  Shared_integrals& s = shared;
  const std::uint64_t h = form_hash(s.form);
  if (s.table.empty()) grow_table(1);
  std::size_t slot = find_slot(h);
  if (s.table[slot] != 0) {
    const Shared_integrals::Entry& e = s.entries[ix(s.table[slot] - 1)];
    p = e.p;
    err = e.err;
    return e.fault;
  }
  const int fault = family_probability(n, false, p, err);
  // An integral that an interrupt cut short is no value to share.
  if (interrupt::irupt != 0) return fault;
  s.entries.push_back({s.forms.size(), h, p, err, fault});
  s.forms.insert(s.forms.end(), s.form.begin(), s.form.end());
  if (2 * s.entries.size() + 2 > s.table.size()) {
    grow_table(s.entries.size());
  } else {
    s.table[slot] = static_cast<std::int32_t>(s.entries.size());
  }
  return fault;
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
  begin_evaluation(ibd_class::nfam);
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
    const int fault = shared_probability(n, h == 0.0 && c == 0.0, p, err);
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
