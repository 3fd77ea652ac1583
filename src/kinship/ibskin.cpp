#include "kinship/ibskin.hpp"

#include <cmath>
#include <utility>

#include "foundations/basics.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"

using allele_frequencies::freq_unweighted;

namespace {
using basics::ix;
}  // namespace

namespace ibskin {

void load_allele_array(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
                       const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& work,
                       std::int32_t& n, alleles_class::Allele_array& set) {
  std::int32_t count = 0;
  for (std::int32_t l = 1; l <= nloci; ++l)
    if (locus_types::same_loctyp(loctyp[ix(l)], 1)) ++count;
  alleles_class::setup_allele_array(count, set);
  n = 0;
  alleles_class::Allele_data scratch;
  for (std::int32_t l = 1; l <= nloci && n < count; ++l) {
    if (!locus_types::same_loctyp(loctyp[ix(l)], 1)) continue;
    freq(locpos[ix(l)], loctyp[ix(l)], freq_unweighted, work, scratch);
    if (scratch.nall <= 1 || scratch.ntyped < 1) continue;
    ++n;
    set.loci[ix(n)] = l;
    set.records[ix(n)] = scratch;
  }
  set.n = n;
}

void ibskin_one(std::int32_t i, std::int32_t j, const std::vector<std::int32_t>& locpos,
                const alleles_class::Allele_array& set, const ped_class::Ped_data& work,
                std::int32_t& nshared, Ibs_table& table) {
  if (table.size() < ix(set.n + 1)) table.resize(ix(set.n + 1));
  nshared = 0;
  for (std::int32_t s = 1; s <= set.n; ++s) {
    auto& row = table[ix(s)];
    row = {0.0, 0.0, 0.0};
    const std::int32_t q = locpos[ix(set.loci[ix(s)])];
    std::int32_t a, b, c, d;
    ped_class::get_geno(i, q, q + 1, work, a, b);
    ped_class::get_geno(j, q, q + 1, work, c, d);
    if (a < 1 || c < 1) continue;
    ++nshared;
    const auto& fr = set.records[ix(s)];
    // Put a homozygote first, so that the mixed cases need one form each.
    if (a != b && c == d) {
      std::swap(a, c);
      std::swap(b, d);
    }
    const double pa = getfreq(a, fr);
    if (a == b && c == d) {
      if (a == c) {
        row = {pa * pa * pa * pa, pa * pa * pa, pa * pa};
      } else {
        const double pc = getfreq(c, fr);
        row = {pa * pa * pc * pc, 0.0, 0.0};
      }
      continue;
    }
    if (a == b) {  // a/a with a heterozygote c/d
      const double pc = getfreq(c, fr), pd = getfreq(d, fr);
      if (c == a || d == a) {
        const double px = c == a ? pd : pc;
        row = {2.0 * pa * pa * pa * px, pa * pa * px, 0.0};
      } else {
        row = {2.0 * pa * pa * pc * pd, 0.0, 0.0};
      }
      continue;
    }
    const double pb = getfreq(b, fr), pc = getfreq(c, fr), pd = getfreq(d, fr);
    if ((a == c && b == d) || (a == d && b == c)) {
      row = {4.0 * pa * pa * pb * pb, pa * pb * (pa + pb), 2.0 * pa * pb};
      continue;
    }
    // One allele s shared at most (the genotypes differ).
    double ps = 0.0, px = 0.0, py = 0.0;
    bool shared = true;
    if (a == c) {
      ps = pa, px = pb, py = pd;
    } else if (a == d) {
      ps = pa, px = pb, py = pc;
    } else if (b == c) {
      ps = pb, px = pa, py = pd;
    } else if (b == d) {
      ps = pb, px = pa, py = pc;
    } else {
      shared = false;
    }
    if (shared)
      row = {4.0 * ps * ps * px * py, ps * px * py, 0.0};
    else
      row = {4.0 * pa * pb * pc * pd, 0.0, 0.0};
  }
}

void emibskin(std::int32_t n, std::int32_t nshared, const Ibs_table& table, double& k0, double& k1,
              double& k2, std::int32_t plevel) {
  using formatter::fw;
  k0 = 0.4, k1 = 0.3, k2 = 0.3;
  if (plevel >= 3) outstream::line("! Iter k0 k1 k2 loglik");
  const double div = static_cast<double>(nshared);
  for (std::int32_t it = 1;; ++it) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, loglik = 0.0;
    for (std::int32_t r = 1; r <= n && ix(r) < table.size(); ++r) {
      const auto& row = table[ix(r)];
      const double t0 = k0 * row[0], t1 = k1 * row[1], t2 = k2 * row[2];
      const double t = t0 + t1 + t2;
      if (t == 0.0) continue;
      loglik += std::log(t);
      s0 += t0 / t, s1 += t1 / t, s2 += t2 / t;
    }
    const double n0 = s0 / div, n1 = s1 / div, n2 = s2 / div;
    const double change = std::fabs(k0 - n0) + std::fabs(k1 - n1) + std::fabs(k2 - n2);
    k0 = n0, k1 = n1, k2 = n2;
    if (plevel >= 3)
      outstream::line("! " + formatter::iw(it, 4) + " " + fw(k0, 12, 5) + " " + fw(k1, 12, 5) + " " +
                      fw(k2, 12, 5) + " " + fw(loglik, 12, 5));
    if (!(change > 0.0001)) break;
  }
}

}  // namespace ibskin
