/*
 * Summarises pairs of sibs by zygosity and sex: twincon for a 1/2 affection trait, twincor for a
 * measured one. Both visit pairs through each_sibpair, class them with pair_class, add them to
 * numbered groups, then print a row per group and tests between groups. Group numbers differ from
 * the label numbers given to zygclass. Under indicator coding a pair that is not MZ falls in the
 * DZ group, so the labels change and the separate sib row and test drop out.
 */
#include "quantgen/twin_analysis.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "numerics/ctables.hpp"
#include "numerics/propci.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"
#include "quantgen/relpair_classes.hpp"

namespace twin_analysis {

namespace {

using basics::missing_real;
using formatter::aw;
using formatter::fw;
using formatter::iw;
using formatter::nx;

double value(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t col) {
  return ped_class::plocus_el(ped, i, col);
}

std::string frame(std::string_view name) {
  return "Classical twin analysis of " + text::quoted(name);
}

void heading(std::string_view name) {
  outstream::line();
  outstream::line(std::string(60, '-'));
  outstream::line(frame(name));
  outstream::line(std::string(60, '-'));
}

std::string pair_prefix(const ped_class::Ped_data& ped, std::int32_t p, std::int32_t i, std::int32_t w) {
  return text::pad(ped.pedigree[static_cast<std::size_t>(p)], 11) + " " +
         text::pad(ped.id[static_cast<std::size_t>(i)], 25) + " " + text::pad(ped.id[static_cast<std::size_t>(w)], 25) +
         nx(3);
}

const char* class_text(int c) { return c == mz ? "MZ " : c == dz ? "DZ " : "Sib"; }

// Indexed by label number from 1. Labels 3, 10, 11 and 12 replace 2, 6, 7 and 8 when the DZ groups
// hold all non-MZ sibs.
constexpr std::array<std::string_view, 13> group_labels = {
    "",        "MZ twins",       "DZ twins",       "Sibs (non-MZ)", "MZ Female", "MZ Male",       "DZ Female",
    "DZ Male", "DZ Female-Male", "Sibs (nontwin)", "Sisters",       "Brothers",  "Sister-Brother"};

// ln sech(x) without overflow for large |x|.
double log_sech(double x) {
  // Written as ln 2 - a - ln(1 + exp(-2a)), where the only exponential shrinks: x = 1000 gives
  // about -999.31.
  const double a = std::fabs(x);
  return -a + std::log(2.0) - std::log1p(std::exp(-2.0 * a));
}

std::string test_line(std::string_view hyp, int width, int gap, double stat, double p) {
  return aw(hyp, width) + nx(gap) + fw(stat, gap == 0 ? 12 : 9, 2) + nx(4) + ::pstring(p) + " " +
         teststats::phist(p, p);
}

}  // namespace

// Only a pair with equal, observed codes can be MZ, and then the threshold test on the shared code
// decides. Unequal or missing codes mean DZ under indicator coding, otherwise plain sibs.
int pair_class(const ped_class::Ped_data& ped, const Twin_options& o, std::int32_t i, std::int32_t w) {
  const double zi = value(ped, i, o.zygosity), zw = value(ped, w, o.zygosity);
  if (zi != missing_real && zi == zw) return comp_ops::isaff(zi, o.threshold, o.comparison) == 2.0 ? mz : dz;
  return indicator_coding(o) ? dz : sib;
}

std::string zygclass(int g) {
  std::string s(g >= 1 && g <= 12 ? group_labels[static_cast<std::size_t>(g)] : "");
  s.resize(14, ' ');
  return s;
}

// u, d and c count pairs with no, one and two affected. With 80, 12 and 8, prevalence is 28 / 200
// = 0.14 and the concordance per affected member 16 / 28 = 0.571. Without an affected member the
// concordance and its limits keep their defaults.
Concordance concest(std::int32_t u, std::int32_t d, std::int32_t c) {
  Concordance e;
  e.n = u + d + c;
  if (e.n == 0) return e;
  e.prevalence = (d + 2.0 * c) / (2.0 * e.n);
  if (d + 2 * c >= 1) {
    e.concordance = 2.0 * c / (2.0 * c + d);
    double p = 0.0, lo = 0.0, up = 0.0;
    // The interval is found for the pairwise proportion c / (c + d), then mapped by 2p / (1 + p)
    // to the per-member scale: 8 / 20 = 0.4 becomes 0.8 / 1.4 = 0.571.
    propci::propci(c, c + d, 95.0, p, lo, up);
    e.lower = 2.0 * lo / (1.0 + lo);
    e.upper = 2.0 * up / (1.0 + up);
  }
  return e;
}

// Compares a 2 x 2 table with rows a, b and c, d to the counts its margins predict: 8, 12, 4, 16
// has expected 6, 14, 6, 14. Entry 0 of both vectors is unused, and an empty table gives 0.
double conchi(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  const double tot = static_cast<double>(a) + b + c + d;
  if (tot <= 0.0) return 0.0;
  const std::vector<std::int32_t> o = {0, a, b, c, d};
  const double r1 = a + b, r2 = c + d, c1 = a + c, c2 = b + d;
  const std::vector<double> e = {0.0, r1 * c1 / tot, r1 * c2 / tot, r2 * c1 / tot, r2 * c2 / tot};
  double g = 0.0;
  ctables::upchi(4, o, e, g);
  return g;
}

void twincon(std::string_view name, std::int32_t trait, const Twin_options& o, const ped_class::Ped_data& ped,
             std::int32_t plevel) {
  // cnt[g][k]: group g (1..7), category k (1 unaffected pair, 2 discordant,
  // 3 affected pair); opp[male][female] for DZ pairs of opposite sexes.
  std::array<std::array<std::int32_t, 4>, 8> cnt{};
  std::array<std::array<std::int32_t, 3>, 3> opp{};
  heading(name);
  if (plevel >= 2) outstream::line("Pedigree    Person1        Person2         Zyg  Traits");
  const bool ind = indicator_coding(o);
  each_sibpair(ped, [&](std::int32_t p, std::int32_t i, std::int32_t w) {
    const int cls = pair_class(ped, o, i, w);
    const double yi = value(ped, i, trait), yw = value(ped, w, trait);
    if (yi == missing_real || yw == missing_real) return;
    // Other values must go before k and the opp indices are built from these two. The sum less 1
    // is the category: 1 + 2 gives 2, discordant.
    if ((yi != 1.0 && yi != 2.0) || (yw != 1.0 && yw != 2.0)) return;
    const int k = static_cast<int>(yi + yw) - 1;
    const auto si = ped.sex[static_cast<std::size_t>(i)], sw = ped.sex[static_cast<std::size_t>(w)];
    if (cls == mz) {
      ++cnt[1][k];
      if (si == 1) ++cnt[4][k];
      if (si == 2) ++cnt[3][k];
    } else if (cls == dz) {
      ++cnt[2][k];
      // In opp the male's value is the first index, whichever member comes first in the pair. A
      // pair with a sex code other than 1 or 2 stays only in the DZ total.
      if (si == 1 && sw == 1) ++cnt[6][k];
      else if (si == 2 && sw == 2) ++cnt[5][k];
      else if (si == 1 && sw == 2) ++opp[static_cast<std::size_t>(yi)][static_cast<std::size_t>(yw)];
      else if (si == 2 && sw == 1) ++opp[static_cast<std::size_t>(yw)][static_cast<std::size_t>(yi)];
    } else {
      ++cnt[7][k];
    }
    if (plevel >= 2) {
      outstream::line(pair_prefix(ped, p, i, w) + class_text(cls) + (cls == sib ? " " : "  ") + " " +
                      (yi == 2.0 ? "y" : "n") + " " + (yw == 2.0 ? "y" : "n"));
    }
  });
  outstream::line();
  outstream::line("Zygosity Group  N Pairs  Prevalence   Con  Dis    Recurrence Risk (95%CI)");
  outstream::line("--------------  ------- ------------ ----------  ------------------------");
  auto row = [&](int g, int label) {
    const auto& c = cnt[static_cast<std::size_t>(g)];
    const Concordance e = concest(c[1], c[2], c[3]);
    outstream::line(zygclass(label) + iw(e.n, 8) + fw(e.prevalence, 13, 4) + " " + iw(c[3], 5) + " " +
                    iw(c[2], 5) + nx(3) + fw(e.concordance, 5, 3) + " (" + fw(e.lower, 5, 3) + " -- " +
                    fw(e.upper, 5, 3) + ")");
  };
  row(1, 1);
  row(2, ind ? 3 : 2);
  if (cnt[7][1] + cnt[7][2] + cnt[7][3] > 0) row(7, 9);
  outstream::line();
  row(3, 4);
  row(4, 5);
  row(5, ind ? 10 : 6);
  row(6, ind ? 11 : 7);
  const std::int32_t tot = opp[1][1] + opp[1][2] + opp[2][1] + opp[2][2];
  const double t = tot == 0 ? 1.0 : tot;
  // The first row conditions on an affected female, the second on an affected male. Of 100 pairs,
  // with 3 both affected, 5 only the female and 9 only the male, the rows show 0.08 and 3 / 8 =
  // 0.375, then 0.12 and 3 / 12 = 0.25.
  auto opposite = [&](std::string lead, std::int32_t cond, std::int32_t dis) {
    double p = 0.0, lo = 0.0, up = 0.0;
    if (cond > 0) propci::propci(opp[2][2], cond, 95.0, p, lo, up);
    outstream::line(lead + fw(cond / t, 13, 4) + " " + iw(opp[2][2], 5) + " " + iw(dis, 5) + nx(3) +
                    fw(p, 5, 3) + " (" + fw(lo, 5, 3) + " -- " + fw(up, 5, 3) + ")");
  };
  opposite(zygclass(ind ? 12 : 8) + iw(tot, 8), opp[1][2] + opp[2][2], opp[1][2]);
  opposite(nx(22), opp[2][1] + opp[2][2], opp[2][1]);
  outstream::line();
  outstream::line("Hypothesis         LRTS         P-value");
  outstream::line("----------------- -----------   -------");
  auto test = [&](std::string_view hyp, int g1, int g2) {
    const auto &a = cnt[static_cast<std::size_t>(g1)], &b = cnt[static_cast<std::size_t>(g2)];
    // Pairs with no affected member are left out, so the test compares recurrence, not prevalence.
    const double g = conchi(a[3], a[2], b[3], b[2]);
    outstream::line(test_line(hyp, 17, 0, g, statfuns::chip(g, 1)));
  };
  test("Pc(MZF) = Pc(MZM)", 3, 4);
  test("Pc(DZF) = Pc(DZM)", 5, 6);
  if (!ind && cnt[7][2] + cnt[7][3] > 0) test("Pc(DZ) = Pc(Sib) ", 2, 7);
  test("Pc(MZ) = Pc(DZ)  ", 1, 2);
}

double sech(double x) { return 2.0 / (std::exp(x) + std::exp(-x)); }

// Fisher's z, finite only for |x| < 1: 0.5 gives 0.549.
double inht(double x) { return 0.5 * std::log((1.0 + x) / (1.0 - x)); }

// Type 1 accepts a positive value. Type 2 needs an odd whole part, so 3.7 passes and 4 does not.
// Other types give false.
bool isatwin(std::int32_t type, double v) {
  if (type == 1) return v > 0.0;
  if (type == 2) {
    if (v == missing_real) return false;
    const double t = std::trunc(v);
    return std::fmod(t, 2.0) == 1.0;
  }
  return false;
}

// The result is signed, positive when r1 is the larger. Correlations 0.6 and 0.3 from 50 pairs
// each differ by 0.384 on the z scale and give about 1.91.
double cortest(double r1, double r2, std::int32_t k1, std::int32_t k2) {
  const double big_k = static_cast<double>(k1) + k2;
  if (big_k <= 0.0) return 0.0;
  // A correlation of exactly +-1 has no finite z; held just inside so that
  // two such correlations compare as equal instead of as not a number.
  constexpr double edge = 1.0 - 1e-12;
  r1 = std::fmax(-edge, std::fmin(edge, r1));
  r2 = std::fmax(-edge, std::fmin(edge, r2));
  const double e = inht(r1) - inht(r2);
  // Each argument is a group's distance from the weighted mean of the two z values, hence the
  // other group's count in it. If one group is empty both terms vanish and the result is about 0.
  const double s = std::fabs(2.0 * (k1 * log_sech(e * k2 / big_k) + k2 * log_sech(e * k1 / big_k)));
  const double z = std::sqrt(s);
  return e < 0.0 ? -z : z;
}

void twincor(std::string_view name, std::int32_t trait, const Twin_options& o, const ped_class::Ped_data& ped,
             std::int32_t plevel) {
  // Groups 1..8: MZ, DZ, MZ females, MZ males, DZ females, DZ males,
  // opposite-sex DZ (female first), other sibs.
  relpair_classes::Class_sums cl(8);
  heading(name);
  if (plevel >= 2) outstream::line("Pedigree    Person1    Person2     Zyg  Trait1    Trait2");
  const bool ind = indicator_coding(o);
  each_sibpair(ped, [&](std::int32_t p, std::int32_t i, std::int32_t w) {
    const int cls = pair_class(ped, o, i, w);
    const double x = value(ped, i, trait), y = value(ped, w, trait);
    if (x == missing_real || y == missing_real) return;
    const auto si = ped.sex[static_cast<std::size_t>(i)], sw = ped.sex[static_cast<std::size_t>(w)];
    // Entering a pair in both orders makes the correlation independent of who comes first. It also
    // makes the two means equal, so the rows print only the first.
    auto twice = [&](int c) {
      relpair_classes::corr(c, x, y, cl);
      relpair_classes::corr(c, y, x, cl);
    };
    if (cls == mz) {
      twice(1);
      if (si == 1) twice(4);
      if (si == 2) twice(3);
    } else if (cls == dz) {
      twice(2);
      // An opposite-sex pair is entered once, female first, so mean1 and ss1 describe the females
      // and mean2 and ss2 the males.
      if (si == 1 && sw == 1) twice(6);
      else if (si == 2 && sw == 2) twice(5);
      else if (si == 2 && sw == 1) relpair_classes::corr(7, x, y, cl);
      else if (si == 1 && sw == 2) relpair_classes::corr(7, y, x, cl);
    } else {
      twice(8);
    }
    if (plevel >= 2) {
      outstream::line(pair_prefix(ped, p, i, w) + class_text(cls) + (cls == sib ? " " : "  ") + " " + fw(x, 9, 4) +
                      " " + fw(y, 9, 4));
    }
  });
  // Has to come after the last pair is added and before the rows and tests read cl.
  relpair_classes::corrstd(cl);  // ss1, ss2 now hold standard deviations, cross the correlation
  auto at = [](int c) { return static_cast<std::size_t>(c); };
  // Undoes the double entry: 40 entries are 20 pairs, except in group 7. Intervals and tests need
  // pairs, since entries would overstate the precision.
  auto pairs = [&](int c) { return c == 7 ? cl.count[7] : cl.count[at(c)] / 2; };
  outstream::line();
  outstream::line("Zygosity Group  N Pairs        Mean    Std Dev     Correlation (95%CI)");
  outstream::line("--------------  ------- ------------  ---------  -------------------------");
  auto interval = [&](int c) {
    double lo = 0.0, up = 0.0;
    teststats::fishzci(cl.cross[at(c)], pairs(c), lo, up);
    // A single pair bounds its correlation no further than -1 to 1.
    if (std::isnan(lo)) lo = -1.0;
    if (std::isnan(up)) up = 1.0;
    return " (" + fw(lo, 6, 3) + " -- " + fw(up, 6, 3) + ")";
  };
  auto row = [&](int c, int label) {
    outstream::line(zygclass(label) + iw(pairs(c), 8) + fw(cl.mean1[at(c)], 13, 4) + " " + fw(cl.ss1[at(c)], 10, 4) +
                    fw(cl.cross[at(c)], 9, 3) + interval(c));
  };
  row(1, 1);
  row(2, ind ? 3 : 2);
  if (pairs(8) >= 1) row(8, 9);
  outstream::line();
  row(3, 4);
  row(4, 5);
  row(5, ind ? 10 : 6);
  row(6, ind ? 11 : 7);
  outstream::line(zygclass(ind ? 12 : 8) + iw(cl.count[7], 8) + fw(cl.mean1[7], 13, 4) + ", " + fw(cl.ss1[7], 9, 4) +
                  "," + fw(cl.cross[7], 8, 3) + interval(7));
  outstream::line(nx(22) + fw(cl.mean2[7], 13, 4) + " " + fw(cl.ss2[7], 10, 4));
  outstream::line();
  outstream::line();
  outstream::line("Hypothesis      Z-statistic   P-value");
  outstream::line("--------------- -----------   -------");
  // The intraclass correlation of a single pair is -1 whatever its values
  // (or 0 for two equal ones): a test with such a group says nothing and
  // is left out.
  const auto testable = [&](int a, int b) { return pairs(a) != 1 && pairs(b) != 1; };
  auto two_sided = [&](std::string_view hyp, int a, int b) {
    // The row is dropped without a message. A group with no pairs does get through, and cortest
    // then gives about 0.
    if (!testable(a, b)) return;
    const double z = std::fabs(cortest(cl.cross[at(a)], cl.cross[at(b)],
                                       pairs(a), pairs(b)));
    // No direction is assumed, so the tail beyond |z| is doubled, with 1 as the cap.
    outstream::line(aw(hyp, 15) + nx(3) + fw(z, 9, 2) + nx(4) + ::pstring(std::fmin(1.0, 2.0 * statfuns::zp(z))) +
                    " " + teststats::phist(std::fmin(1.0, 2.0 * statfuns::zp(z)), 1.0));
  };
  two_sided("r(MZF) = r(MZM)", 3, 4);
  two_sided("r(DZF) = r(DZM)", 5, 6);
  if (pairs(8) >= 1 && !ind) two_sided("r(DZ) = r(Sib) ", 2, 8);
  const double rmz = cl.cross[1], rdz = cl.cross[2];
  if (testable(1, 2)) {
    // One-sided: the sign is kept, so only an MZ correlation above the DZ one gives a small
    // p-value.
    const double z = cortest(rmz, rdz, pairs(1), pairs(2));
    const double pz = statfuns::zp(z);
    outstream::line(aw("r(MZ) = r(DZ)  ", 15) + nx(3) + fw(z, 9, 2) + nx(4) + ::pstring(pz) + " " +
                    teststats::phist(pz, 1.0));
  }
  outstream::line();
  outstream::line("Falconer style estimates of heritability");
  outstream::line();
  // An estimate of -1 or below widens its field rather than fill it with
  // asterisks.
  if (rmz <= 2.0 * rdz) {
    // Here the MZ correlation is at most twice the DZ one, and shared environment takes the rest:
    // 0.70 and 0.45 give h2 = 0.50 and c2 = 0.20, which add up to the MZ correlation.
    outstream::line("Heritability h2= " + formatter::fitted_real(2.0 * (rmz - rdz), 5, 3));
    outstream::line("Domesticity  c2= " + formatter::fitted_real(2.0 * rdz - rmz, 5, 3));
  } else {
    // Beyond twice the DZ correlation the excess goes to dominance: 0.70 and 0.30 give h2 = 0.50
    // and d2 = 0.20. At exactly twice, both branches would give h2 equal to the MZ correlation and
    // 0 for the other part.
    outstream::line("Heritability h2= " + formatter::fitted_real(4.0 * rdz - rmz, 5, 3));
    outstream::line("Dominance    d2= " + formatter::fitted_real(2.0 * (rmz - 2.0 * rdz), 5, 3));
  }
}

}  // namespace twin_analysis
