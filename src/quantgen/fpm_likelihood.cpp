/*
 * Scores the sampled state of the polygenic model against the trait data. qtlmod first turns the
 * free parameters into genotype values, variances and standard deviations in the shared store;
 * everything after it reads those, so it must run again whenever a free parameter changes. For one
 * member, fpmpred builds the linear predictor, linfun applies the link, dens or liability_density
 * scores the trait, and prior terms for genotype and random effects are added. seglik sums this
 * over a family, pedlik over all families and chains, and idxlik over the changed members alone.
 */
#include "quantgen/fpm_likelihood.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "numerics/statfuns.hpp"

namespace fpm_likelihood {

using basics::ix;
using basics::missing;
using mcmc_model::par;
using mcmc_model::paract;
namespace mm = mcmc_model;

namespace {
double& P(std::int32_t k) { return par[ix(k)]; }
// Keeps every standard deviation above zero, since they are used as divisors even when the
// variance is zero or negative.
double sd_or_tiny(double v) { return v > 0.0 ? std::sqrt(v) : 1e-9; }
double ln_norm(double x, double mean, double sd) { return statfuns::dnorm(x, mean, sd); }
}  // namespace

double ln(double x) { return x <= 0.0 ? 0.0 : std::log(x); }

double alogit(double x) { return std::exp(x) / (1.0 + std::exp(x)); }

// Tests the extreme case in which all QTLs carry the same genotype; any mixture of genotypes lies
// between these extremes. With mu 0.5, 2 QTLs and an AA value of 0.3 the mean is 1.1, so the flag
// becomes above. A passing check leaves the flag as it was.
void chkbin(std::int32_t nqtl, std::int32_t& flag) {
  for (std::int32_t g = mm::AA; g <= mm::BB; ++g) {
    const double x = P(mm::mu) + nqtl * P(g);
    if (x < 0.0) {
      flag = below;
      return;
    }
    if (x > 1.0) {
      flag = above;
      return;
    }
  }
}

void genfreq(double p, alleles_class::Allele_data& al) {
  al.nall = 2;
  al.ngtp = 3;
  al.alleles.assign(3, 0);
  al.alleles[1] = 1;
  al.alleles[2] = 2;
  al.freqs.assign(3, 0.0);
  al.freqs[1] = p;
  al.freqs[2] = 1.0 - p;
  al.cumfreqs.assign(3, 0.0);
  al.cumfreqs[1] = p;
  al.cumfreqs[2] = 1.0;
  al.gtpfreqs.assign(4, 0.0);
  // These are logarithms, in the order of genotype_index. The AB entry has no factor 2, so it is
  // the prior of one allele order: for p = 0.25 the entries stand for 0.0625, 0.1875 and 0.5625,
  // and counting AB twice makes them sum to 1.
  al.gtpfreqs[1] = 2.0 * ln(p);
  al.gtpfreqs[2] = ln(p) + ln(1.0 - p);
  al.gtpfreqs[3] = 2.0 * ln(1.0 - p);
}

double linfun(std::int32_t link, double x, double thr) {
  switch (link) {
    case identity: return x;
    case logit: return alogit(x);
    case probit: return statfuns::zp(x);
    // The liability x plus a normal residual of sd sdE reaches the
    // threshold thr.
    case mft: return statfuns::zp((thr - x) / P(mm::sdE));
    case log: return std::exp(x);
    default: return x;
  }
}

// The shape is kept as a logarithm in the slot just after the covariate coefficients, so it is
// positive whatever value is sampled.
double shape_of(const Model& m) { return m.lik == weibull ? std::exp(P(mm::first_cov + m.ncov)) : 1.0; }

void qtlmod(const Model& m, alleles_class::Allele_data& alleles) {
  const std::int32_t nq = m.nqtl;
  if (nq > 0) {
    const double p = P(mm::pA), q = 1.0 - p, a = P(mm::a), dd = P(mm::d);
    genfreq(p, alleles);
    // Centres the three genotype values so that their mean, weighted by p^2, 2pq and q^2, is zero
    // and mu stays the overall mean. The dominance dd is a fraction of a. With p = 0.5, a = 1 and
    // dd = 0 the values are 1, 0 and -1.
    const double x = a - p * a * dd;
    P(mm::AA) = 2.0 * q * x;
    P(mm::AB) = 2.0 * q * x - a + a * dd;
    P(mm::BB) = 2.0 * q * x - 2.0 * a;
    // Average effect of an allele substitution. In the example above it is 1, so VA is 0.5 per QTL
    // and VD is 0.
    const double alpha = a + (q - p) * a * dd;
    P(mm::VA) = 2.0 * nq * p * q * alpha * alpha;
    P(mm::VD) = 4.0 * nq * (p * q) * (p * q) * (a * dd) * (a * dd);
  }
  double S = P(mm::VG) + P(mm::VC) + P(mm::VS);
  if (nq > 0) S += P(mm::VA) + P(mm::VD);
  const std::int32_t first = nq > 0 ? mm::VA : mm::VG;
  // Relies on the variances lying in consecutive slots, with each one's proportion ten slots
  // further on. Without QTLs the additive and dominance slots are left untouched.
  for (std::int32_t v = first; v <= mm::VS; ++v) {
    const std::int32_t pr = v + 10;  // a2 .. s2
    const std::int32_t st = paract[ix(pr)];
    // When the proportion is the free parameter the variance follows from it, as 0.4 of a total of
    // 10 gives 4. When it is derived, the proportion is worked out from the variance instead.
    if (st == mm::estimated || st == mm::fixed) {
      P(v) = P(pr) * P(mm::VT);
    } else if (st == mm::derived) {
      // The total is S plus a residual variance fixed by the link: under probit a lone VG of 1
      // gives 1 / 2. Under the threshold link the variances are already proportions, as VE is set
      // to e2 below.
      if (m.lik == binomial) {
        if (m.link == logit) P(pr) = P(v) / (S + 3.2898681337);
        else if (m.link == probit) P(pr) = P(v) / (S + 1.0);
        else if (m.link == mft) P(pr) = P(v);
      } else if (m.lik == weibull) {
        P(pr) = P(v) / (S + 1.6449340668);
      } else {
        P(pr) = P(v) / P(mm::VT);
      }
    }
  }
  // Taken after the loop, which may have just changed the variances.
  P(mm::sdG) = sd_or_tiny(P(mm::VG));
  P(mm::sdC) = sd_or_tiny(P(mm::VC));
  P(mm::sdS) = sd_or_tiny(P(mm::VS));
  P(mm::e2) = 1.0 - P(mm::a2) - P(mm::d2) - P(mm::h2) - P(mm::c2) - P(mm::s2);
  switch (m.lik) {
    case gaussian: P(mm::VE) = P(mm::e2) * P(mm::VT); break;
    case binomial:
      // The threshold link is kept away from linfun here, because linfun would divide by sdE,
      // which is not updated until the end of this function.
      if (m.link == mft) {
        P(mm::VE) = P(mm::e2);
      } else {
        const double pm = linfun(m.link, P(mm::mu), P(mm::mu));
        P(mm::VE) = pm * (1.0 - pm);
      }
      break;
    case poisson:
    case weibull: P(mm::VE) = m.link == log ? std::exp(P(mm::mu)) : P(mm::mu); break;
    default: break;
  }
  P(mm::sdE) = sd_or_tiny(P(mm::VE));
}

double dens(double y, double p, double sd, double shape, double cens, std::int32_t lik) {
  double r = 0.0;
  switch (lik) {
    case gaussian: r = ln_norm(y, p, sd); break;
    case binomial: {
      const double pr = (1.0 - y) * (1.0 - p) + y * p;
      r = pr <= 0.0 ? 0.0 : std::log(pr);
      break;
    }
    // A mean of (almost) zero or below, as an identity link can give, only
    // allows a zero count or a censored time: anything else is impossible,
    // never the certain 0 that would draw the chain to negative means.
    case poisson:
      if (y < 0.0) r = 0.0;
      else if (p <= 2e-200) r = y == 0.0 ? 0.0 : mm::impossible;
      else r = statfuns::dpois(y, p);
      break;
    case weibull:
      if (y < 0.0) {
        r = 0.0;
      } else if (p <= 2e-200) {
        r = cens > 0.0 ? mm::impossible : 0.0;
      } else {
        // Log hazard, counted only when cens is 1, minus the cumulative hazard. For y = 2, p = 0.5
        // and shape 1, an event scores ln 0.5 - 1 = -1.693 and a censored time -1. A zero time
        // takes 0 for its logarithm, since 0 times minus infinity would not be a number at shape
        // 1.
        r = cens * (std::log(p) + std::log(shape) + (shape - 1.0) * (y > 0.0 ? std::log(y) : 0.0)) -
            p * std::pow(y, shape);
      }
      break;
    default: r = 0.0;
  }
  if (std::isnan(r)) {
    outstream::line(" dens=" + formatter::free_real(r) + formatter::free_real(y) + formatter::free_real(p) +
                    " model=" + formatter::free_int(lik));
    outstream::line(" shap=" + formatter::free_real(shape) + " cens=" + formatter::free_real(cens));
    mm::bad_density = true;
    return mm::impossible;
  }
  return r;
}

void fpmpred(std::int32_t mode, std::int32_t i, std::int32_t c, const Model& m, const mm::Mixed_data& fam,
             double& pred, double& fixed) {
  // Under the threshold link mu is the threshold itself; adding it here as well would cancel it
  // out of the comparison.
  fixed = m.link == mft ? 0.0 : P(mm::mu);
  for (std::int32_t k = 1; k <= m.ncov; ++k) fixed += P(24 + k) * fam.cov(i, k);
  // The column after the covariates is an offset, added with coefficient 1.
  fixed += fam.cov(i, m.ncov + 1);
  if (mode == current) {
    pred = fixed + fam.fammu[ix(c)] + fam.bval(i, c) + fam.mval(i, c);
  } else {
    pred = fixed + mm::newfmu + mm::newbval[ix(i)] + mm::newmval[ix(i)];
  }
  // Genotypes are read from the chain in both modes, unlike the random effects. Alleles 1 and 2 in
  // either order give index 2, hence slot 5.
  for (std::int32_t q = 1; q <= m.nqtl; ++q)
    pred += P(3 + genotype_index(fam.qtlall(i, c, q, 1), fam.qtlall(i, c, q, 2)));
}

namespace {

// The threshold model's log-probability of the observed class y (1 above
// the threshold mu, 0 below) for the liability eta plus a normal residual
// of sd sdE, kept in the log so that a class the liability makes all but
// impossible counts against the parameters however far they go.
double liability_density(double y, double eta) {
  // A liability equal to the threshold gives z = 0, so both classes score ln 0.5.
  const double z = (P(mm::mu) - eta) / P(mm::sdE);
  return y * statfuns::log_zp(z) + (1.0 - y) * statfuns::log_zp(-z);
}

// The shared part of a member's contribution; founder selects the prior
// terms of a founder.
Member_terms one_member(std::int32_t mode, std::int32_t i, std::int32_t c, std::int32_t* lastmother, const Model& m,
                        double shape, const alleles_class::Allele_data& alleles, const mm::Mixed_data& fam) {
  Member_terms t;
  const bool founder = lastmother == nullptr;
  double eta = 0.0, fixed = 0.0;
  fpmpred(mode, i, c, m, fam, eta, fixed);
  if (founder) {
    for (std::int32_t q = 1; q <= m.nqtl; ++q)
      t.mgtp += alleles.gtpfreqs[ix(genotype_index(fam.qtlall(i, c, q, 1), fam.qtlall(i, c, q, 2)))];
  }
  const double p = linfun(m.link, eta, P(mm::mu));
  t.pred = p;
  if (m.lik == binomial && (p < 0.0 || p > 1.0)) {
    // Assigned rather than added, because idxlik compares with this exact value.
    t.mlik = mm::impossible;
    return t;
  }
  const double bv = mode == current ? fam.bval(i, c) : mm::newbval[ix(i)];
  const double mv = mode == current ? fam.mval(i, c) : mm::newmval[ix(i)];
  if (fam.trait[ix(i)] != missing) {
    t.mlik += m.lik == binomial && m.link == mft ? liability_density(fam.trait[ix(i)], eta)
                                                 : dens(fam.trait[ix(i)], p, P(mm::sdE), shape, fam.cov(i, m.ncov + 2), m.lik);
    if (P(mm::VS) > 0.0) {
      if (founder) {
        t.mgtp += ln_norm(mv, 0.0, P(mm::sdS));
      } else if (fam.mo[ix(i)] != *lastmother) {
        // Children of one mother share this effect, so its prior counts once per run of siblings:
        // mothers 3, 3, 5 give two terms. Siblings must therefore be visited next to each other.
        t.mgtp += ln_norm(mv, 0.0, P(mm::sdS));
        *lastmother = fam.mo[ix(i)];
      }
    }
  }
  if (P(mm::VG) > 0.0) {
    if (founder) {
      t.mgtp += ln_norm(bv, 0.0, P(mm::sdG));
    } else if (fam.twin[ix(i)] == missing) {
      const std::int32_t f = fam.fa[ix(i)], mo = fam.mo[ix(i)];
      // A child's effect is centred on its parents' average, so 2 and 1 give 1.5. In proposed mode
      // the buffer must hold the parents' effects too, even if only the child changes.
      const double fb = mode == current ? fam.bval(f, c) : mm::newbval[ix(f)];
      const double mb = mode == current ? fam.bval(mo, c) : mm::newbval[ix(mo)];
      t.mgtp += ln_norm(bv, (fb + mb) / 2.0, fam.msf[ix(i)] * P(mm::sdG));
    }
  }
  return t;
}

}  // namespace

Member_terms seglf(std::int32_t mode, std::int32_t i, std::int32_t c, const Model& m, double shape,
                   const alleles_class::Allele_data& alleles, const mm::Mixed_data& fam) {
  return one_member(mode, i, c, nullptr, m, shape, alleles, fam);
}

Member_terms seglnf(std::int32_t mode, std::int32_t i, std::int32_t c, std::int32_t& lastmother, const Model& m,
                    double shape, const alleles_class::Allele_data& alleles, const mm::Mixed_data& fam) {
  return one_member(mode, i, c, &lastmother, m, shape, alleles, fam);
}

Member_terms member(std::int32_t mode, std::int32_t i, std::int32_t c, std::int32_t& lastmother, const Model& m,
                    double shape, const alleles_class::Allele_data& alleles, const mm::Mixed_data& fam) {
  return i <= fam.nfound ? seglf(mode, i, c, m, shape, alleles, fam)
                         : seglnf(mode, i, c, lastmother, m, shape, alleles, fam);
}

void seglik(const Model& m, std::int32_t c, const alleles_class::Allele_data& alleles, mm::Mixed_data& fam) {
  const double shape = shape_of(m);
  double lik = 0.0, gtp = 0.0;
  // Starts afresh for each family and chain, or the first sibship could be taken for one already
  // counted.
  std::int32_t lastmother = missing;
  for (std::int32_t i = 1; i <= fam.nmemb; ++i) {
    const Member_terms t = member(current, i, c, lastmother, m, shape, alleles, fam);
    lik += t.mlik;
    gtp += t.mgtp;
  }
  if (P(mm::VC) > 0.0) gtp += ln_norm(fam.fammu[ix(c)], 0.0, P(mm::sdC));
  fam.gtplik[ix(c)] = gtp;
  fam.famlik[ix(c)] = lik + gtp;
}

void pedlik(const Model& m, alleles_class::Allele_data& alleles, std::vector<mm::Mixed_data>& fams, double& totlik,
            std::int32_t& flag) {
  totlik = 0.0;
  qtlmod(m, alleles);
  if (m.lik == binomial && m.link == identity && flag == valid) chkbin(m.nqtl, flag);
  // The derived parameters have been recomputed by now, but the stored family likelihoods keep
  // their former values.
  if (flag != valid) {
    totlik = mm::impossible;
    return;
  }
  for (std::size_t f = 1; f < fams.size(); ++f) {
    for (std::int32_t c = 1; c <= m.nchains; ++c) {
      seglik(m, c, alleles, fams[f]);
      totlik += fams[f].famlik[ix(c)];
    }
  }
}

void idxlik(const Model& m, double shape, std::int32_t c, const alleles_class::Allele_data& alleles,
            const mm::Mixed_data& fam, double& slik, double& sgtp) {
  slik = 0.0;
  sgtp = 0.0;
  std::int32_t lastmother = missing;
  for (std::int32_t j = 1; j <= mm::nchanges; ++j) {
    const std::int32_t i = mm::changes[ix(j)];
    const Member_terms t = member(current, i, c, lastmother, m, shape, alleles, fam);
    // Leaves sgtp as a partial sum, so slik has to be tested before sgtp is used.
    if (t.mlik == mm::impossible) {
      slik = mm::impossible;
      return;
    }
    sgtp += t.mgtp;
    slik += t.mlik;
  }
  if (P(mm::VC) > 0.0) sgtp += ln_norm(fam.fammu[ix(c)], 0.0, P(mm::sdC));
  // As with famlik in seglik, the result includes the prior terms; sgtp repeats them separately.
  slik += sgtp;
}

void empval(const Model& m, const std::vector<mm::Mixed_data>& fams, std::int32_t nobs, std::array<double, 7>& means,
            std::array<double, 7>& emp) {
  means.fill(0.0);
  emp.fill(0.0);
  const double shape = shape_of(m);
  double E = 0.0, F = 0.0, ssres = 0.0, ssfix = 0.0;
  Running g, cc, s;
  for (std::size_t f = 1; f < fams.size(); ++f) {
    const mm::Mixed_data& fam = fams[f];
    if (m.nqtl > 0) {
      for (std::int32_t c = 1; c <= m.nchains; ++c)
        for (std::int32_t i = 1; i <= fam.nfound; ++i) E += fam.qtlall(i, c, 1, 1) + fam.qtlall(i, c, 1, 2);
      F += fam.nfound;
    }
    if (P(mm::VG) > 0.0)
      for (std::int32_t i = 1; i <= fam.nmemb; ++i)
        for (std::int32_t c = 1; c <= m.nchains; ++c) g.add(fam.bval(i, c));
    if (P(mm::VC) > 0.0)
      for (std::int32_t c = 1; c <= m.nchains; ++c) cc.add(fam.fammu[ix(c)]);
    if (P(mm::VS) > 0.0) {
      for (std::int32_t c = 1; c <= m.nchains; ++c) {
        std::int32_t remembered = missing;
        for (std::int32_t i = fam.nfound + 1; i <= fam.nmemb; ++i) {
          // Takes one value per run of siblings, matching the way the prior counts them.
          if (fam.mo[ix(i)] != remembered && fam.mval(i, c) != missing) {
            s.add(fam.mval(i, c));
            remembered = fam.mo[ix(i)];
          }
        }
      }
    }
    for (std::int32_t c = 1; c <= m.nchains; ++c) {
      for (std::int32_t i = 1; i <= fam.nmemb; ++i) {
        const double y = fam.trait[ix(i)];
        if (y == missing) continue;
        double eta = 0.0, fixed = 0.0;
        fpmpred(current, i, c, m, fam, eta, fixed);
        // The predictor acts on the hazard, so it is negated and divided by the shape to reach the
        // time scale: 2 with shape 2 becomes -1, a time of exp(-1) under the log link.
        if (m.lik == weibull) {
          eta = -eta / shape;
          fixed = -fixed / shape;
        }
        const double r = y - linfun(m.link, eta, P(mm::mu));
        const double rf = y - linfun(m.link, fixed, P(mm::mu));
        ssres += r * r;
        ssfix += rf * rf;
      }
    }
  }
  const double cN = m.nchains;
  // Frequency of allele A at the first QTL among founders, recovered from the sum of allele codes
  // 1 and 2. Two founders in one chain with alleles 1, 1, 1, 2 have sum 5, giving (8 - 5) / 4 =
  // 0.75. A zero sum means nothing was counted, and the guard avoids 0 / 0.
  emp[1] = E == 0.0 ? 0.0 : (4.0 * F * cN - E) / (2.0 * F * cN);
  emp[2] = g.var();
  emp[3] = cc.var();
  emp[4] = s.var();
  emp[5] = ssres / (cN * std::max<std::int32_t>(nobs, 1));
  // Share of the squared error around the fixed part that remains once QTL and random effects are
  // included.
  emp[6] = ssfix > 0.0 ? ssres / ssfix : 0.0;
  means[2] = g.mean;
  means[3] = cc.mean;
  means[4] = s.mean;
}

}  // namespace fpm_likelihood
