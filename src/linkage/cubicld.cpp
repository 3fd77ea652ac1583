#include "linkage/cubicld.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "linkage/ld2.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

namespace cubicld {

namespace {

constexpr double rejected = -1e308;
constexpr double tiny = 1e-6;

// The pair classes in haplotype-pair order: (1,1), (1,2), (2,2), (1,3), ...
constexpr std::array<std::array<int, 2>, 11> pairs = {
    {{0, 0}, {1, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}};

// Where the ten pair counts start (the first one is at base + 1).
std::size_t pair_base(std::int32_t data_type) { return data_type == 3 ? 9 : 0; }

double count(std::span<const double> counts, std::size_t k) { return k < counts.size() ? counts[k] : 0.0; }

// The phase-known haplotype counts: each pair gives its two haplotypes.
Haplotypes known_counts(std::int32_t data_type, std::span<const double> counts) {
  Haplotypes k{};
  if (data_type == 1) return k;
  const std::size_t base = pair_base(data_type);
  for (std::size_t c = 1; c <= 10; ++c) {
    const double n = count(counts, base + c);
    k[static_cast<std::size_t>(pairs[c][0])] += n;
    k[static_cast<std::size_t>(pairs[c][1])] += n;
  }
  return k;
}

// The haplotype counts with the double heterozygotes left out: kAB + 2x1 +
// x2 + x4 and so on.
Haplotypes fixed_counts(std::span<const double> counts, const Haplotypes& known) {
  const auto x = [&](std::size_t k) { return count(counts, k); };
  return {0.0, known[1] + 2 * x(1) + x(2) + x(4), known[2] + x(2) + 2 * x(3) + x(6),
          known[3] + x(4) + 2 * x(7) + x(8), known[4] + x(6) + x(8) + 2 * x(9)};
}

}  // namespace

namespace {

// The expected counts of the observed classes for haplotype frequencies
// p[1..4] (nu unphased members, np phase-known pairs), and with with_loglik
// their log-likelihood: the negative sum of O ln(O / E) over the classes
// whose O and E both exceed 1e-6.
void score_of(std::int32_t data_type, std::int64_t nu, std::int64_t np, const Haplotypes& p,
              std::span<const double> counts, Score& score, bool with_loglik) {
  const double u = static_cast<double>(nu), w = static_cast<double>(np);
  auto& ex = score.expected;
  if (data_type != 2) {
    // Marker-1 genotype outer: AA, Aa, aa by BB, Bb, bb.
    ex[1] = u * p[1] * p[1];
    ex[2] = 2 * u * p[1] * p[2];
    ex[3] = u * p[2] * p[2];
    ex[4] = 2 * u * p[1] * p[3];
    ex[5] = 2 * u * (p[1] * p[4] + p[2] * p[3]);
    ex[6] = 2 * u * p[2] * p[4];
    ex[7] = u * p[3] * p[3];
    ex[8] = 2 * u * p[3] * p[4];
    ex[9] = u * p[4] * p[4];
  }
  if (data_type != 1) {
    for (std::size_t c = 1; c <= 10; ++c) {
      const auto h1 = static_cast<std::size_t>(pairs[c][0]), h2 = static_cast<std::size_t>(pairs[c][1]);
      ex[9 + c] = h1 == h2 ? w * p[h1] * p[h1] : 2 * w * p[h1] * p[h2];
    }
  }
  if (!with_loglik) return;
  double ll = 0.0;
  const auto add = [&](double o, double x) {
    if (o > tiny && x > tiny) ll -= o * std::log(o / x);
  };
  if (data_type != 2)
    for (std::size_t c = 1; c <= 9; ++c) add(count(counts, c), ex[c]);
  if (data_type != 1)
    for (std::size_t c = 1; c <= 10; ++c) add(count(counts, pair_base(data_type) + c), ex[9 + c]);
  score.loglik = ll;
}

// The log-likelihood of frequencies p1 less that of p0 over the same
// classes, the sum of O ln(E1 / E0): each expected count is a product of
// two frequencies (or, for the unphased double heterozygote, a sum of two
// such), so the ten logs of the frequencies and of those sums stand for
// the class by class logs of the two log-likelihoods.  False, lr unset,
// when a class observed has an expected count at or below tiny under
// either: the two log-likelihoods then leave different classes out.
//   O = (10, 30) of classes (1,1), (1,2) -> 10 (ln p1[1]^2 - ln p0[1]^2) +
//   30 (ln p1[1] p1[2] - ln p0[1] p0[2])
bool log_ratio(std::int32_t data_type, std::int64_t nu, std::int64_t np, const Haplotypes& p1,
               const Haplotypes& p0, std::span<const double> counts, double& lr) {
  const double u = static_cast<double>(nu), w = static_cast<double>(np);
  std::array<double, 5> l1{}, l0{};
  for (std::size_t h = 1; h <= 4; ++h) {
    l1[h] = std::log(p1[h]);
    l0[h] = std::log(p0[h]);
  }
  double sum = 0.0;
  // A class of haplotypes i and j observed o times among m members, its
  // expected counts as score_of gives them.
  const auto add = [&](double o, double m, std::size_t i, std::size_t j) {
    if (!(o > tiny)) return true;
    const double x1 = i == j ? m * p1[i] * p1[i] : 2 * m * p1[i] * p1[j];
    const double x0 = i == j ? m * p0[i] * p0[i] : 2 * m * p0[i] * p0[j];
    if (!(x1 > tiny) || !(x0 > tiny)) return false;
    sum += o * ((l1[i] + l1[j]) - (l0[i] + l0[j]));
    return true;
  };
  if (data_type != 2) {
    // The unphased classes in genotype order, the double heterozygote
    // (class 5) apart.
    constexpr std::array<std::array<std::size_t, 2>, 10> unphased = {
        {{0, 0}, {1, 1}, {1, 2}, {2, 2}, {1, 3}, {0, 0}, {2, 4}, {3, 3}, {3, 4}, {4, 4}}};
    for (std::size_t c = 1; c <= 9; ++c) {
      const double o = count(counts, c);
      if (c != 5) {
        if (!add(o, u, unphased[c][0], unphased[c][1])) return false;
      } else if (o > tiny) {
        const double x1 = 2 * u * (p1[1] * p1[4] + p1[2] * p1[3]), x0 = 2 * u * (p0[1] * p0[4] + p0[2] * p0[3]);
        if (!(x1 > tiny) || !(x0 > tiny)) return false;
        sum += o * (std::log(p1[1] * p1[4] + p1[2] * p1[3]) - std::log(p0[1] * p0[4] + p0[2] * p0[3]));
      }
    }
  }
  if (data_type != 1) {
    for (std::size_t c = 1; c <= 10; ++c)
      if (!add(count(counts, pair_base(data_type) + c), w, static_cast<std::size_t>(pairs[c][0]),
               static_cast<std::size_t>(pairs[c][1])))
        return false;
  }
  lr = sum;
  return true;
}

// r-squared and D' of the chosen haplotype counts, and the chi-square of
// D = 0.  On unphased genotypes alone it is n r2 (r2 T / 2), which keeps
// its size there: the phase of a double heterozygote is not seen, so an
// unphased member carries about one haplotype's information.  Once
// phase-known haplotypes take part, each of them counts whole and the mix
// has no such closed form: the test is then the likelihood ratio, the
// counts' likelihood against that of haplotype frequencies made of the
// allele frequencies (on phase-known pairs alone the G statistic of the
// 2 x 2 haplotype table).
void statistics(std::int32_t data_type, std::span<const double> counts, bool with_test, Estimate& est) {
  const Haplotypes& n = est.hap;
  if (!(est.t > 0.0)) return;
  const double pa = (n[1] + n[2]) / est.t, pb = (n[1] + n[3]) / est.t;
  const double d = n[1] / est.t - pa * pb;
  const double v = pa * pb * (1.0 - pa) * (1.0 - pb);
  est.r2 = v > 0.0 ? d * d / v : 0.0;
  if (d == 0.0 || !(v > 0.0)) est.dprime = 0.0;
  else if (d < 0.0) est.dprime = std::fabs(d) / std::min(pa * pb, (1.0 - pa) * (1.0 - pb));
  else est.dprime = std::fabs(d) / (std::min(pa, pb) - pa * pb);
  if (!with_test) return;
  if (data_type == 1) {
    est.chisq = est.r2 * est.t / 2.0;
    est.p = statfuns::chip(est.chisq, 1);
    return;
  }
  Haplotypes fitted{}, independent{0.0, pa * pb, pa * (1.0 - pb), (1.0 - pa) * pb, (1.0 - pa) * (1.0 - pb)};
  for (std::size_t h = 1; h <= 4; ++h) fitted[h] = n[h] / est.t;
  double lr = 0.0;
  if (!log_ratio(data_type, est.nu, est.np, fitted, independent, counts, lr)) {
    Score s1, s0;
    score_of(data_type, est.nu, est.np, fitted, counts, s1, true);
    score_of(data_type, est.nu, est.np, independent, counts, s0, true);
    lr = s1.loglik - s0.loglik;
  }
  est.chisq = v > 0.0 ? std::max(0.0, 2.0 * lr) : 0.0;
  est.p = statfuns::chip(est.chisq, 1);
}

}  // namespace

void cubiclik(std::int32_t data_type, std::int64_t nu, std::int64_t np, double e, std::span<const double> counts,
              const Haplotypes& known, Score& score, bool with_loglik) {
  score = Score{};
  if (e <= -tiny || e >= 1.00001) {
    score.loglik = rejected;
    return;
  }
  e = std::clamp(e, 0.0, 1.0);
  const double x5 = data_type == 2 ? 0.0 : count(counts, 5);
  if (data_type == 2) {
    score.hap = known;
  } else {
    score.hap = fixed_counts(counts, known);
    score.hap[1] += e * x5;
    score.hap[2] += (1.0 - e) * x5;
    score.hap[3] += (1.0 - e) * x5;
    score.hap[4] += e * x5;
  }
  const double t = static_cast<double>(nu + np);
  if (!(t > 0.0) || !with_loglik) return;
  Haplotypes p{};
  for (std::size_t h = 1; h <= 4; ++h) p[h] = score.hap[h] / (2.0 * t);
  score_of(data_type, nu, np, p, counts, score, with_loglik);
}

Estimate estimate(std::int32_t data_type, std::span<const double> counts, bool with_test) {
  Estimate est;
  const Haplotypes known = known_counts(data_type, counts);
  const double ksum = known[1] + known[2] + known[3] + known[4];
  if (data_type != 2) {
    double xs = 0.0;
    for (std::size_t c = 1; c <= 9; ++c) xs += count(counts, c);
    est.nu = static_cast<std::int64_t>(xs);
  }
  est.np = static_cast<std::int64_t>(ksum) / 2;
  est.n = est.nu + est.np;
  est.t = 2.0 * static_cast<double>(est.nu) + ksum;

  if (data_type == 2) {
    est.hap = known;
    statistics(data_type, counts, with_test, est);
    return est;
  }
  const Haplotypes f = fixed_counts(counts, known);
  const double x5 = count(counts, 5);
  // The haplotype counts of a coupling fraction e that the scoring takes,
  // as cubiclik gives them.
  const auto hap_at = [&](double e) {
    e = std::clamp(e, 0.0, 1.0);
    Haplotypes h = f;
    h[1] += e * x5;
    h[2] += (1.0 - e) * x5;
    h[3] += (1.0 - e) * x5;
    h[4] += e * x5;
    return h;
  };
  if (x5 == 0.0) {
    // Linear: every e gives the same counts.
    const double c1 = f[1] * f[4] + f[2] * f[3];
    if (c1 == 0.0) {
      est.hap = f;
      return est;
    }
    est.e = f[1] * f[4] / c1;
    est.hap = hap_at(est.e);
    statistics(data_type, counts, with_test, est);
    return est;
  }
  const double c3 = 2.0 * x5 * x5;
  const double c2 = x5 * (f[1] + f[4] - f[2] - f[3]) - 3.0 * x5 * x5;
  const double c1 = f[1] * f[4] + (f[2] + x5) * (f[3] + x5) - x5 * (f[1] + f[4]);
  const double c0 = -f[1] * f[4];
  const double a = c2 / c3, b = c1 / c3, c = c0 / c3;
  const double q = (a * a - 3.0 * b) / 9.0;
  const double r = (2.0 * a * a * a - 9.0 * a * b + 27.0 * c) / 54.0;
  const double q3 = q * q * q;
  // The candidate roots, in the order tried: the first is kept unless a
  // later one scores strictly higher.
  std::array<double, 3> roots{};
  std::size_t nroots = 0;
  if (q3 - r * r > 0.0) {
    const double t = std::acos(std::clamp(r / std::sqrt(q3), -1.0, 1.0));
    const double s = -2.0 * std::sqrt(q);
    const double pi = std::numbers::pi;
    roots = {s * std::cos(t / 3.0) - a / 3.0, s * std::cos((t + 2.0 * pi) / 3.0) - a / 3.0,
             s * std::cos((t - 2.0 * pi) / 3.0) - a / 3.0};
    nroots = 3;
  } else {
    double big = std::cbrt(std::sqrt(r * r - q3) + std::fabs(r));
    if (r > 0.0) big = -big;
    roots[nroots++] = big + (big != 0.0 ? q / big : 0.0) - a / 3.0;
    // With the discriminant 0 (to rounding) the cubic has a double root
    // besides, sign(R) sqrt(Q) - a/3, which that formula does not give; it
    // may be the one in [0, 1].
    if (q > 0.0 && q3 - r * r >= -1e-9 * std::max(q3, r * r)) roots[nroots++] = std::copysign(std::sqrt(q), r) - a / 3.0;
  }
  est.roots = static_cast<std::int32_t>(nroots);
  // A root the scoring rejects never wins, and any other beats a rejected
  // one: with one root left there is nothing to weigh.
  std::size_t left = 0, only = 0;
  for (std::size_t k = 0; k < nroots; ++k) {
    if (roots[k] <= -tiny || roots[k] >= 1.00001) continue;
    ++left;
    only = k;
  }
  if (left == 1) {
    est.e = roots[only];
    est.hap = hap_at(est.e);
    statistics(data_type, counts, with_test, est);
    return est;
  }
  Score best, score;
  cubiclik(data_type, est.nu, est.np, roots[0], counts, known, best, nroots > 1);
  est.e = roots[0];
  for (std::size_t k = 1; k < nroots; ++k) {
    cubiclik(data_type, est.nu, est.np, roots[k], counts, known, score);
    if (score.loglik > best.loglik) {
      best = score;
      est.e = roots[k];
    }
  }
  if (best.loglik == rejected) {
    // Rounding put every root found outside [0, 1]; the polynomial is not
    // positive at 0 and not negative at 1, so halving finds the one there.
    double lo = 0.0, hi = 1.0;
    for (int k = 0; k < 200 && hi - lo > 1e-15; ++k) {
      const double mid = 0.5 * (lo + hi);
      ((((c3 * mid) + c2) * mid + c1) * mid + c0 > 0.0 ? hi : lo) = mid;
    }
    est.e = 0.5 * (lo + hi);
    cubiclik(data_type, est.nu, est.np, est.e, counts, known, best, false);
  }
  score = best;
  est.hap = score.hap;
  statistics(data_type, counts, with_test, est);
  return est;
}

void summary_line(std::string& out, std::string_view name1, std::string_view name2, const Estimate& est) {
  const char t = outstream::tabsep;
  const std::size_t from = out.size();
  out.append(name1.substr(0, 14));
  out.append(from + 14 - out.size(), ' ');
  out += t;
  out.append(name2.substr(0, 14));
  out.append(from + 29 - out.size(), ' ');
  out += t;
  formatter::put_iw(out, est.n, 6);
  out += t;
  out += ' ';
  formatter::put_fw(out, est.dprime, 6, 3);
  out += t;
  formatter::put_fw(out, est.r2, 5, 3);
  out += t;
  formatter::put_fw(out, est.chisq, 6, 1);
  out += t;
  formatter::put_iw(out, 1, 3);
  out += t;
  put_pstring(out, est.p);
  out += t;
  out += "LD ";
  out += t;
  out += teststats::phist(est.p, 1.0);
}

void cubicld(std::string_view name1, std::string_view name2, std::int32_t data_type, std::span<const double> counts,
             std::int32_t selector, std::int32_t plevel, double& result) {
  const bool print = plevel >= -1 && plevel <= 0;
  const Estimate est = estimate(data_type, counts, print || selector == ld2::select_p);
  result = est.p;
  if (print) {
    std::string line;
    summary_line(line, name1, name2, est);
    outstream::line(line);
  }
  if (selector == ld2::select_r2) result = est.r2;
  else if (selector == ld2::select_dprime) result = est.dprime;
}

}  // namespace cubicld
