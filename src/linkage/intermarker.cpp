#include "linkage/intermarker.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "linkage/sibibd.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/teststats.hpp"

namespace intermarker {

namespace {

using basics::ix;
constexpr std::int32_t X = basics::missing;

// One marker's tables for the pedigree at hand and its IBD vector.
struct Marker_room {
  allele_frequencies::Named_column column;
  genedrop::genotype_set g;
  std::vector<std::uint8_t> untyped;
  std::vector<double> ibd;
};

}  // namespace

double rtheta(double x) { return x > 0.0 ? (1.0 - std::sqrt(x)) / 2.0 : 0.5; }

double correlation(double s11, double s21, double s22) {
  // One root of the product: sqrt(s) sqrt(s) may fall an ulp below s and
  // put r past 1 (Fisher's z of it out of its domain), while sqrt(s s) is
  // s.  The sums of IBD shares are far from overflow; other roundings past
  // 1 are held at 1.
  const double r = s21 / std::sqrt(s11 * s22);
  if (r > 1.0) return 1.0;
  if (r < -1.0) return -1.0;
  return r;
}

Result twopoi(const Options& o, const ped_class::Ped_data& work) {
  Result res;
  Marker_room m1, m2;
  allele_frequencies::named_column(o.column1, work, *o.alleles1, m1.column);
  allele_frequencies::named_column(o.column2, work, *o.alleles2, m2.column);
  const std::int32_t s = sibibd::shipsiz(work);
  m1.ibd.assign(sibibd::pairpos(s, s) + 1, 0.0);
  m2.ibd.assign(sibibd::pairpos(s, s) + 1, 0.0);
  std::vector<double> x(3, 0.0), mean(3, 0.0), sscp(4, 0.0);

  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    const std::int32_t base = work.num[ix(k - 1)];
    sibibd::load_members(work, k, m1.column, *o.alleles1, m1.g, m1.untyped);
    sibibd::load_members(work, k, m2.column, *o.alleles2, m2.g, m2.untyped);
    auto pos = [base](std::int32_t i) { return i > 0 ? i - base : X; };
    auto typed = [&](std::int32_t p) { return m1.untyped[ix(p)] == 0 && m2.untyped[ix(p)] == 0; };
    sibibd::each_sibship(work, k, [&](std::int32_t first, std::int32_t last) {
      const std::int32_t f = pos(first), n = last - first + 1;
      bool any = false;
      for (std::int32_t p = f; p < f + n && !any; ++p) any = typed(p);
      if (!any) return;
      ++res.sibships;
      const sibibd::Family fam{0, pos(work.fa[ix(first)]), pos(work.mo[ix(first)]), f, f + n - 1};
      // An inconsistent family is reported there and carries 0.5.
      (void)sibibd::nucibd(fam, m1.g, m1.untyped, *o.alleles1, m1.ibd);
      (void)sibibd::nucibd(fam, m2.g, m2.untyped, *o.alleles2, m2.ibd);
      for (std::int32_t i = 2; i <= n; ++i) {
        if (!typed(f + i - 1)) continue;
        for (std::int32_t j = 1; j < i; ++j) {
          if (!typed(f + j - 1)) continue;
          const std::size_t at = sibibd::pairpos(i, j);
          x[1] = m1.ibd[at];
          x[2] = m2.ibd[at];
          ++res.pairs;
          if (o.plevel >= 2)
            outstream::line(formatter::iw(res.pairs, 5) + " " + text::pad(work.pedigree[ix(k)], 25) + " " +
                            text::pad(work.id[ix(first + i - 1)], 25) + " " +
                            text::pad(work.id[ix(first + j - 1)], 25) + " " + formatter::fw(x[1], 6, 4) + " " +
                            formatter::fw(x[2], 6, 4));
          teststats::dssp(2, res.pairs, 1, x, mean, sscp);
        }
      }
    });
  }

  const std::string counts = text::pad(o.name1, 14) + " " + text::pad(o.name2, 14) + " " +
                             formatter::iw(res.sibships, 8) + " " + formatter::iw(res.pairs, 8);
  res.r = correlation(sscp[1], sscp[2], sscp[3]);
  if (std::isnan(res.r)) {
    // No two pairs whose IBD varies at both markers: no correlation, and
    // no recombination fraction to show.
    res.r = res.lower = res.upper = basics::missing_real;
    outstream::line(counts + "   " + formatter::aw("-", 5) + "   " + formatter::aw("-", 5));
    outstream::line(res.pairs == 0 ? "NOTE:  Nothing to estimate: no sibling pair is typed at both markers."
                                   : "NOTE:  Nothing to estimate: the pairs' IBD does not vary at both markers.");
    return res;
  }
  teststats::fishzci(res.r, res.pairs, res.lower, res.upper);
  res.theta = rtheta(res.r);
  res.theta_low = rtheta(res.upper);
  res.theta_high = rtheta(res.lower);
  outstream::line(counts + "   " + formatter::fw(res.r, 5, 3) + "   " + formatter::fw(res.theta, 5, 3) + " " +
                  formatter::fw(res.theta_low, 5, 3) + "--" + formatter::fw(res.theta_high, 5, 3));
  return res;
}

}  // namespace intermarker
