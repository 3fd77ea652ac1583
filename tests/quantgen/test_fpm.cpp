// The finite polygenic model's pieces on tiny seeded pedigrees: the derived
// genotype effects, the member densities, the family and total
// likelihoods, the proposals' arithmetic, the bookkeeping that a rejected
// step must undo, and the summaries of the output.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/pedbuilder.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "numerics/genedrop_sim.hpp"
#include "quantgen/fpm_likelihood.hpp"
#include "quantgen/fpm_run.hpp"
#include "quantgen/fpm_steps.hpp"
#include "quantgen/mcmc_model.hpp"

namespace {

namespace mm = mcmc_model;
namespace fl = fpm_likelihood;
namespace fs = fpm_steps;
using basics::ix;
using basics::missing;
using pedbuilder::female;
using pedbuilder::male;

double& P(std::int32_t k) { return mm::par[ix(k)]; }
std::int32_t& S(std::int32_t k) { return mm::paract[ix(k)]; }

// The store as the model words leave it for `fpm y` (one QTL, additive
// effect, fixed pA) with the values given.
void default_model(double pA, double a, double mu, double VT) {
  mm::clear_slots();
  for (const std::int32_t k : {mm::a, mm::mu, mm::VT}) S(k) = mm::estimated;
  S(mm::pA) = mm::fixed;
  for (const std::int32_t k : {mm::AA, mm::AB, mm::BB, mm::VA, mm::VE, mm::sdE, mm::a2, mm::e2}) S(k) = mm::derived;
  for (std::int32_t k = 1; k <= mm::nslots; ++k) P(k) = 0.0;
  P(mm::pA) = pA;
  P(mm::a) = a;
  P(mm::mu) = mu;
  P(mm::VT) = VT;
  for (std::int32_t k = 1; k <= 30; ++k) {
    mm::blpar[ix(k)] = 1e-5;
    mm::bupar[ix(k)] = 1e99;
    mm::parscal[ix(k)] = 0.3;
  }
  mm::blpar[ix(mm::mu)] = -1e99;
  mm::blpar[ix(mm::d)] = -1.5;
  mm::bupar[ix(mm::d)] = 1.5;
  for (std::int32_t k = mm::a2; k <= mm::e2; ++k) mm::bupar[ix(k)] = 0.99999;
}

// A run over the pedigrees of w: every family with its trait values, QTL
// genotypes dropped from the model's pA and the proposal work area.
void make_run(ped_class::Ped_data& w, fs::Chain_run& r, std::int32_t nqtl, std::int32_t nchains = 1) {
  r.m.nqtl = nqtl;
  r.m.nchains = nchains;
  r.work = &w;
  fl::genfreq(P(mm::pA) > 0.0 ? P(mm::pA) : 0.5, r.qtl);
  fl::genfreq(0.5, r.drop);
  std::int32_t largest = 0;
  for (std::int32_t p = 1; p <= w.nped; ++p) largest = std::max(largest, w.num[ix(p)] - w.num[ix(p - 1)]);
  mm::setup_props(largest);
  r.fams.assign(ix(w.nped) + 1, mm::Mixed_data{});
  std::vector<double> kin;
  r.nobs = 0;
  for (std::int32_t p = 1; p <= w.nped; ++p) {
    mm::Mixed_data& fam = r.fams[ix(p)];
    mm::setup_mix(p, w, nchains, nqtl, 2, fam);
    for (std::int32_t i = 1; i <= fam.nmemb; ++i) {
      const double y = ped_class::plocus_el(w, fam.indiv[ix(i)], 1);
      fam.trait[ix(i)] = y;
      fam.cov(i, 2) = y != missing ? 1.0 : missing;
      if (y != missing) ++r.nobs;
    }
    fpm_run::segerr(p, w, fam, kin);
    for (std::int32_t c = 1; c <= nchains; ++c)
      for (std::int32_t q = 1; q <= nqtl; ++q) {
        simped(p, w, r.qtl, mm::set);
        fs::set2hap(c, q, fam, 1);
      }
  }
  r.saved.assign(2 * (r.fams.size() - 1) * ix(nchains), 0.0);
}

// The total log-likelihood of the run's state, each family's stored.
double scored(fs::Chain_run& r) {
  double total = 0.0;
  std::int32_t flag = fl::valid;
  fl::pedlik(r.m, r.qtl, r.fams, total, flag);
  return total;
}

// Founders F, M; children A, B; their child C of full sibs; C with founder
// G has D.
std::vector<pedbuilder::Pedigree> inbred_family() {
  return {{"I1",
           {{"F", "", "", male, {}, {1.0}},
            {"M", "", "", female, {}, {2.0}},
            {"G", "", "", female, {}, {0.5}},
            {"A", "F", "M", male, {}, {1.5}},
            {"B", "F", "M", female, {}, {2.5}},
            {"C", "A", "B", male, {}, {3.0}},
            {"D", "C", "G", female, {}, {2.0}}}}};
}

}  // namespace

TEST(FpmLikelihood, GenotypeEffectsAndVariancesFollowFromTheFreeParameters) {
  default_model(0.5, 1.0, 0.0, 2.0);
  P(mm::d) = 0.0;
  fl::Model m;
  alleles_class::Allele_data qtl;
  fl::qtlmod(m, qtl);
  EXPECT_DOUBLE_EQ(P(mm::AA), 1.0);
  EXPECT_DOUBLE_EQ(P(mm::AB), 0.0);
  EXPECT_DOUBLE_EQ(P(mm::BB), -1.0);
  EXPECT_DOUBLE_EQ(P(mm::VA), 0.5);
  EXPECT_DOUBLE_EQ(P(mm::a2), 0.25);
  EXPECT_DOUBLE_EQ(P(mm::e2), 0.75);
  EXPECT_DOUBLE_EQ(P(mm::VE), 1.5);
  // The allele record carries pA for the gene drop.
  default_model(0.2, 1.0, 0.0, 2.0);
  fl::qtlmod(m, qtl);
  ASSERT_EQ(qtl.nall, 2);
  EXPECT_DOUBLE_EQ(qtl.freqs[1], 0.2);
  // VA = 2pq (a + (q - p) d a)^2 with dominance.
  P(mm::d) = 0.5;
  fl::qtlmod(m, qtl);
  EXPECT_NEAR(P(mm::VA), 2 * 0.2 * 0.8 * std::pow(1.0 + 0.6 * 0.5, 2), 1e-12);
  EXPECT_NEAR(P(mm::VD), std::pow(2 * 0.2 * 0.8 * 0.5, 2), 1e-12);
}

TEST(FpmLikelihood, GenotypeIndexIgnoresAlleleOrder) {
  const struct {
    std::int32_t a1, a2, index;
  } cases[] = {{1, 1, 1}, {1, 2, 2}, {2, 1, 2}, {2, 2, 3}};
  for (const auto& c : cases) EXPECT_EQ(fl::genotype_index(c.a1, c.a2), c.index) << c.a1 << "/" << c.a2;
}

TEST(FpmLikelihood, MemberDensities) {
  mm::bad_density = false;
  const double pi = std::acos(-1.0);
  // Gaussian: the normal log-density.
  EXPECT_NEAR(fl::dens(1.0, 0.0, 2.0, 1.0, 1.0, fl::gaussian), -std::log(2.0 * std::sqrt(2.0 * pi)) - 1.0 / 8.0,
              1e-12);
  // Binomial: log p for 1, log (1 - p) for 0; an impossible outcome scores 0.
  EXPECT_NEAR(fl::dens(1.0, 0.25, 1.0, 1.0, 1.0, fl::binomial), std::log(0.25), 1e-12);
  EXPECT_NEAR(fl::dens(0.0, 0.25, 1.0, 1.0, 1.0, fl::binomial), std::log(0.75), 1e-12);
  EXPECT_EQ(fl::dens(1.0, 0.0, 1.0, 1.0, 1.0, fl::binomial), 0.0);
  // Poisson: y ln p - p - ln y!.
  EXPECT_NEAR(fl::dens(3.0, 2.0, 1.0, 1.0, 1.0, fl::poisson), 3.0 * std::log(2.0) - 2.0 - std::log(6.0), 1e-8);
  // Weibull with rate p and shape k: an event scores ln p + ln k + (k-1) ln y - p y^k,
  // a censored member only the survival term -p y^k.
  const double y = 2.0, p = 0.3, k = 1.5;
  EXPECT_NEAR(fl::dens(y, p, 1.0, k, 0.0, fl::weibull), -p * std::pow(y, k), 1e-12);
  EXPECT_NEAR(fl::dens(y, p, 1.0, k, 1.0, fl::weibull),
              std::log(p) + std::log(k) + (k - 1.0) * std::log(y) - p * std::pow(y, k), 1e-12);
  // A zero or negative mean allows only a zero count or a censored time.
  EXPECT_EQ(fl::dens(0.0, -0.5, 1.0, 1.0, 1.0, fl::poisson), 0.0);
  EXPECT_EQ(fl::dens(2.0, -0.5, 1.0, 1.0, 1.0, fl::poisson), mm::impossible);
  EXPECT_EQ(fl::dens(2.0, 0.0, 1.0, k, 0.0, fl::weibull), 0.0);
  EXPECT_EQ(fl::dens(2.0, -0.1, 1.0, k, 1.0, fl::weibull), mm::impossible);
  EXPECT_FALSE(mm::bad_density);
}

TEST(FpmLikelihood, TheThresholdModelScoresTheLiabilitysClass) {
  // Two affected (1) and two unaffected (0) members, no QTL and no random
  // effect: each liability is the residual alone (sd 1), mu the threshold.
  ped_class::Ped_data w;
  pedbuilder::build(w,
                    {{"T1",
                      {{"F", "", "", male, {}, {1.0}},
                       {"M", "", "", female, {}, {0.0}},
                       {"A", "F", "M", male, {}, {1.0}},
                       {"B", "F", "M", female, {}, {0.0}}}}},
                    pedbuilder::Layout{});
  default_model(0.5, 0.0, 0.5, 1.0);
  fs::Chain_run r;
  make_run(w, r, 0);
  r.m.lik = fl::binomial;
  r.m.link = fl::mft;
  // ln Q(0.5) for a member above the threshold, ln (1 - Q(0.5)) below.
  const double above = -1.1759117615936186, below = -0.36894641528865639;
  EXPECT_NEAR(scored(r), 2.0 * above + 2.0 * below, 1e-12);
  EXPECT_DOUBLE_EQ(P(mm::VE), 1.0);
  EXPECT_NEAR(fl::linfun(fl::mft, 0.0, 0.5), 0.3085375387259869, 1e-15);
  // A threshold far above every liability makes the affected all but
  // impossible, and that counts: ln Q(40) each, not the 0 of a certain mean.
  P(mm::mu) = 40.0;
  EXPECT_NEAR(scored(r), 2.0 * -804.60844201375379, 1e-9);
  mm::clean_props();
}

TEST(FpmLikelihood, ADensityThatIsNotANumberIsFlaggedAndImpossible) {
  mm::bad_density = false;
  const double r = fl::dens(std::nan(""), 0.0, 1.0, 1.0, 1.0, fl::gaussian);
  EXPECT_EQ(r, mm::impossible);
  EXPECT_TRUE(mm::bad_density);
  mm::bad_density = false;
}

TEST(FpmLikelihood, AnInvalidStateScoresImpossibleWithoutTouchingAFamily) {
  ped_class::Ped_data w;
  pedbuilder::build(w, inbred_family(), pedbuilder::Layout{});
  default_model(0.5, 0.5, 2.0, 1.0);
  fs::Chain_run r;
  make_run(w, r, 1);
  r.fams[1].famlik[1] = 12345.0;
  double total = 0.0;
  std::int32_t flag = fl::proportions;
  fl::pedlik(r.m, r.qtl, r.fams, total, flag);
  EXPECT_EQ(total, mm::impossible);
  EXPECT_EQ(r.fams[1].famlik[1], 12345.0);
  // A valid state sums the families' likelihoods, each the sum of its members.
  flag = fl::valid;
  fl::pedlik(r.m, r.qtl, r.fams, total, flag);
  EXPECT_NE(r.fams[1].famlik[1], 12345.0);
  EXPECT_DOUBLE_EQ(total, r.fams[1].famlik[1]);
  EXPECT_LT(total, 0.0);
  mm::clean_props();
}

TEST(FpmSteps, TriangularStepsWrapAroundTheUnitInterval) {
  const struct {
    double in, out;
  } cases[] = {{1.05, 0.05}, {-0.05, 0.95}, {0.4, 0.4}};
  for (const auto& c : cases) {
    double x = c.in;
    fs::triprop(0.0, x);
    EXPECT_NEAR(x, c.out, 1e-12) << c.in;
  }
  rngs::set_rng_seeds(11, 12, 13);
  for (int i = 0; i < 1000; ++i) {
    double x = 0.97;
    fs::triprop(0.3, x);
    ASSERT_GE(x, 0.0);
    ASSERT_LE(x, 1.0);
  }
}

TEST(FpmSteps, SliceSteppingOutBudgetsShareTenSteps) {
  const struct {
    std::int32_t j, left, right;
  } cases[] = {{0, 1, 9}, {4, 5, 5}, {9, 10, 0}};
  for (const auto& c : cases) {
    const auto [l, r] = fs::slice_budgets(c.j);
    EXPECT_EQ(l, c.left) << c.j;
    EXPECT_EQ(r, c.right) << c.j;
  }
}

TEST(FpmSteps, ParameterBoundsAndProportions) {
  default_model(0.5, 0.5, 1.0, 1.0);
  std::int32_t flag = -1;
  fs::parbounds(mm::VT, flag);
  EXPECT_EQ(flag, fl::valid);
  P(mm::VT) = 1e-6;
  fs::parbounds(mm::VT, flag);
  EXPECT_EQ(flag, fl::below);
  P(mm::VT) = 1.0;
  P(mm::d) = 2.0;
  fs::parbounds(mm::d, flag);
  EXPECT_EQ(flag, fl::above);
  P(mm::d) = 0.0;
  P(mm::h2) = 0.6;
  P(mm::a2) = 0.5;
  fs::parbounds(mm::h2, flag);
  EXPECT_EQ(flag, fl::proportions);
}

TEST(FpmFamilies, SamplingFactorsAndTwinLinks) {
  const double root_half = 0.7071067811865476;
  {
    // Founders only, two of them MZ twins: each founder keeps its own value.
    ped_class::Ped_data w;
    pedbuilder::build(w,
                      {{"T1",
                        {{"P", "", "", female, {}, {1.0}},
                         {"Q", "", "", female, {}, {1.2}, "P"},
                         {"R", "", "", male, {}, {0.3}}}}},
                      pedbuilder::Layout{});
    mm::Mixed_data fam;
    mm::setup_mix(1, w, 1, 1, 2, fam);
    std::vector<double> kin;
    fpm_run::segerr(1, w, fam, kin);
    for (std::int32_t i = 1; i <= fam.nmemb; ++i) {
      EXPECT_DOUBLE_EQ(fam.msf[ix(i)], root_half) << i;
      EXPECT_EQ(fam.twin[ix(i)], missing) << i;
    }
  }
  {
    // A child of an inbred parent (F = 1/4) has less Mendelian variance.
    ped_class::Ped_data w;
    pedbuilder::build(w, inbred_family(), pedbuilder::Layout{});
    mm::Mixed_data fam;
    mm::setup_mix(1, w, 1, 1, 2, fam);
    std::vector<double> kin;
    fpm_run::segerr(1, w, fam, kin);
    ASSERT_EQ(fam.nmemb, 7);
    EXPECT_DOUBLE_EQ(fam.msf[4], root_half);  // A
    EXPECT_DOUBLE_EQ(fam.msf[6], root_half);  // C: parents not inbred
    EXPECT_NEAR(fam.msf[7], std::sqrt(1.0 - (1.25 + 1.0) / 4.0), 1e-12);  // D
    EXPECT_EQ(fam.fa[7], 6);
    EXPECT_EQ(fam.mo[7], 3);
  }
}

TEST(FpmSteps, AGenotypeStepWithNothingToSampleChangesNothing) {
  ped_class::Ped_data w;
  pedbuilder::build(w, inbred_family(), pedbuilder::Layout{});
  default_model(0.5, 0.0, 2.0, 1.0);
  for (const std::int32_t k : {mm::pA, mm::a, mm::d, mm::AA, mm::AB, mm::BB, mm::VA, mm::a2}) S(k) = mm::absent;
  fs::Chain_run r;
  make_run(w, r, 0);
  double total = 0.0;
  std::int32_t flag = fl::valid;
  fl::pedlik(r.m, r.qtl, r.fams, total, flag);
  const mm::Mixed_data before = r.fams[1];
  rngs::set_rng_seeds(3, 4, 5);
  const double u_before = rngs::random();
  rngs::set_rng_seeds(3, 4, 5);
  fs::oneseg(1, r, 1, r.fams[1]);
  EXPECT_EQ(r.fams[1].bvals, before.bvals);
  EXPECT_EQ(r.fams[1].mvals, before.mvals);
  EXPECT_EQ(r.fams[1].famlik, before.famlik);
  EXPECT_EQ(r.fams[1].fammu, before.fammu);
  // Not a draw was used.
  EXPECT_EQ(rngs::random(), u_before);
  mm::clean_props();
}

TEST(FpmSteps, RejectedMetropolisStepsRestoreValueAndLikelihood) {
  ped_class::Ped_data w;
  pedbuilder::build(w, inbred_family(), pedbuilder::Layout{});
  default_model(0.5, 0.5, 2.0, 1.0);
  fs::Chain_run r;
  make_run(w, r, 1);
  r.vscale = 1.0;
  double L = 0.0;
  std::int32_t flag = fl::valid;
  fl::pedlik(r.m, r.qtl, r.fams, L, flag);
  rngs::set_rng_seeds(21, 22, 23);
  int rejected = 0, accepted = 0;
  for (int step = 0; step < 200; ++step) {
    for (const std::int32_t k : {mm::a, mm::mu, mm::VT}) {
      const double x0 = P(k);
      const double lik0 = r.fams[1].famlik[1];
      const std::int32_t rate0 = mm::proprate[ix(k)];
      double nl = 0.0;
      fs::mhprop(k, r, L, nl);
      if (mm::proprate[ix(k)] == rate0) {
        ++rejected;
        ASSERT_EQ(P(k), x0);
        ASSERT_EQ(nl, L);
        ASSERT_EQ(r.fams[1].famlik[1], lik0);
      } else {
        ++accepted;
      }
      // Whatever happened, the carried likelihood is that of the state.
      double fresh = 0.0;
      std::int32_t f2 = fl::valid;
      fl::pedlik(r.m, r.qtl, r.fams, fresh, f2);
      ASSERT_NEAR(fresh, nl, 1e-9 * std::fabs(nl) + 1e-12);
      L = nl;
    }
  }
  EXPECT_GT(rejected, 20);
  EXPECT_GT(accepted, 20);
  mm::clean_props();
}

TEST(FpmSteps, GenotypeStepsKeepTheStoredLikelihoodOfTheStoredGenotypes) {
  // After every genotype step, accepted or not, the family's stored
  // likelihood is that of its stored QTL genotypes and polygenic values;
  // MZ co-twins always carry the same values.
  ped_class::Ped_data w;
  pedbuilder::build(w,
                    {{"Z1",
                      {{"F", "", "", male, {}, {1.0}},
                       {"M", "", "", female, {}, {3.0}},
                       {"A", "F", "M", male, {}, {2.5}},
                       {"B", "F", "M", male, {}, {2.7}, "A"},
                       {"C", "F", "M", female, {}, {0.2}}}}},
                    pedbuilder::Layout{});
  default_model(0.3, 1.0, 2.0, 1.5);
  S(mm::h2) = mm::estimated;
  S(mm::VG) = S(mm::sdG) = mm::derived;
  P(mm::h2) = 0.3;
  fs::Chain_run r;
  make_run(w, r, 1, 2);
  ASSERT_EQ(r.fams[1].twin[4], 3);
  (void)scored(r);
  rngs::set_rng_seeds(5, 6, 7);
  bool changed = false;
  const auto first = r.fams[1].alleles;
  for (int step = 0; step < 300; ++step) {
    for (std::int32_t c = 1; c <= 2; ++c) {
      mm::Mixed_data& fam = r.fams[1];
      fs::oneseg(step, r, c, fam);
      const double stored = fam.famlik[ix(c)];
      fl::seglik(r.m, c, r.qtl, fam);
      ASSERT_NEAR(fam.famlik[ix(c)], stored, 1e-9 * std::fabs(stored) + 1e-12) << "step " << step;
      ASSERT_EQ(fam.bval(3, c), fam.bval(4, c)) << "step " << step;
      for (std::int32_t i = 1; i <= fam.nmemb; ++i)
        for (std::int32_t k = 1; k <= 2; ++k) {
          const std::int32_t a = fam.qtlall(i, c, 1, k);
          ASSERT_TRUE(a == 1 || a == 2);
        }
      ASSERT_EQ(fam.qtlall(3, c, 1, 1) + fam.qtlall(3, c, 1, 2), fam.qtlall(4, c, 1, 1) + fam.qtlall(4, c, 1, 2));
    }
  }
  changed = r.fams[1].alleles != first;
  EXPECT_TRUE(changed);
  mm::clean_props();
}

TEST(FpmSteps, ARejectedQtlStepRestoresTheGenotypes) {
  // Without random effects every genotype step proposes QTL genotypes: a
  // rejected one leaves the family's genotypes and likelihood as they were,
  // an accepted one stores the likelihood of the genotypes it keeps.
  ped_class::Ped_data w;
  pedbuilder::build(w, inbred_family(), pedbuilder::Layout{});
  default_model(0.4, 1.5, 2.0, 1.0);
  fs::Chain_run r;
  make_run(w, r, 1);
  (void)scored(r);
  mm::Mixed_data& fam = r.fams[1];
  rngs::set_rng_seeds(31, 32, 33);
  int rejected = 0, accepted = 0;
  for (int step = 0; step < 400; ++step) {
    const auto alleles = fam.alleles;
    const double lik = fam.famlik[1];
    const std::int32_t rate = mm::grate;
    fs::oneseg(step, r, 1, fam);
    if (mm::grate == rate) {
      ++rejected;
      ASSERT_EQ(fam.alleles, alleles) << step;
      ASSERT_EQ(fam.famlik[1], lik) << step;
    } else {
      ++accepted;
      const double stored = fam.famlik[1];
      fl::seglik(r.m, 1, r.qtl, fam);
      ASSERT_NEAR(fam.famlik[1], stored, 1e-9 * std::fabs(stored)) << step;
    }
  }
  EXPECT_GT(rejected, 20);
  EXPECT_GT(accepted, 20);
  mm::clean_props();
}

TEST(FpmSteps, MzCoTwinsShareEveryProposedPolygenicValue) {
  // A and B are MZ twins; D is B's child.  Whichever members a polygenic
  // proposal moves, the co-twins get one value, and every member whose
  // density changes (its own value or a parent's moved) is on the change
  // list, once.
  ped_class::Ped_data w;
  pedbuilder::build(w,
                    {{"Z2",
                      {{"F", "", "", male, {}, {1.0}},
                       {"M", "", "", female, {}, {3.0}},
                       {"G", "", "", female, {}, {2.0}},
                       {"A", "F", "M", male, {}, {2.5}},
                       {"B", "F", "M", male, {}, {2.7}, "A"},
                       {"C", "F", "M", female, {}, {0.2}},
                       {"D", "B", "G", female, {}, {1.1}}}}},
                    pedbuilder::Layout{});
  default_model(0.3, 1.0, 2.0, 1.5);
  fs::Chain_run r;
  make_run(w, r, 1);
  mm::Mixed_data& fam = r.fams[1];
  const std::int32_t n = fam.nmemb;
  ASSERT_EQ(fam.twin[5], 4);
  ASSERT_EQ(fam.fa[7], 5);
  for (std::int32_t i = 1; i <= n; ++i) fam.bval(i, 1) = 0.1 * i;
  fam.bval(5, 1) = fam.bval(4, 1);
  rngs::set_rng_seeds(11, 12, 13);
  int twins_moved = 0;
  for (int step = 0; step < 2000; ++step) {
    fs::simpol(0.5, 1, fam);
    std::vector<int> listed(ix(n) + 1, 0);
    for (std::int32_t j = 1; j <= mm::nchanges; ++j) ASSERT_EQ(listed[ix(mm::changes[ix(j)])]++, 0) << step;
    ASSERT_EQ(mm::newbval[4], mm::newbval[5]) << step;
    const auto moved = [&](std::int32_t i) { return mm::newbval[ix(i)] != fam.bval(i, 1); };
    for (std::int32_t i = 1; i <= n; ++i) {
      const bool parent_moved = i > fam.nfound && (moved(fam.fa[ix(i)]) || moved(fam.mo[ix(i)]));
      if (moved(i) || parent_moved) {
        ASSERT_EQ(listed[ix(i)], 1) << "step " << step << " member " << i;
      }
    }
    if (moved(4)) ++twins_moved;
  }
  EXPECT_GT(twins_moved, 100);
  mm::clean_props();
}

TEST(FpmOutput, BatchMeansStandardErrorsUseGroupsLongEnoughForTheChainsMemory) {
  const auto series = [](std::initializer_list<double> v) { return std::vector<double>(v); };
  std::vector<double> drift, alternating, blocks, pairs;
  for (int j = 1; j <= 40; ++j) drift.push_back(j);
  for (int j = 0; j < 20; ++j) alternating.push_back(j % 2);
  // 100 batches alternating in runs of 5, then 3 batches left over.
  for (int j = 0; j < 100; ++j) blocks.push_back((j / 5) % 2 == 0 ? 1.0 : 0.0);
  std::vector<double> leftover = blocks;
  for (int j = 0; j < 3; ++j) leftover.push_back(100.0);
  const struct {
    const char* what;
    std::vector<double> x;
    double se;
  } cases[] = {
      // A drift: groups of 2 (20 means, lag-1 correlation 565.25 / 665) and
      // of 4 (10 means, 57.75 / 82.5) still follow one another; groups of 8
      // (means 4.5, 12.5, ..., 36.5, correlation 256 / 640 = 0.4) are 5.
      {"drift", drift, std::sqrt(640.0 / 20.0) * std::sqrt(1.4 / 0.6)},
      // Up to 20 batches one by one; neighbours anticorrelated add nothing.
      {"alternating", alternating, std::sqrt(5.0 / (20.0 * 19.0))},
      // 100 batches: 20 groups of 5 whose means alternate 1, 0, ...
      {"blocks", blocks, std::sqrt(5.0 / (20.0 * 19.0))},
      // 103 batches: still 20 groups of 5, the last three left out.
      {"left over", leftover, std::sqrt(5.0 / (20.0 * 19.0))},
      // Runs of three: 12 single batches correlate (1.25 / 3 above
      // 1 / sqrt(12)); 6 pairs 0, .5, 1, 0, .5, 1 are the error's groups.
      {"runs", series({0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1}), std::sqrt(1.0 / (6.0 * 5.0))},
      {"constant", std::vector<double>(30, 7.0), 0.0},
      {"one batch", series({3.0}), 0.0},
      {"none", {}, 0.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(fpm_run::batch_means_se(c.x), c.se, 1e-12) << c.what;
  // dobatch fills each slot's error from its batch means.
  mm::batch_columns = 41;
  mm::batch.assign(ix(3) * ix(mm::batch_columns + 1), 0.0);
  for (std::int32_t j = 1; j <= 40; ++j) {
    mm::batch_el(1, j) = j;
    mm::batch_el(2, j) = 7.0;
  }
  fpm_run::dobatch(40, 2);
  EXPECT_NEAR(mm::batchse[1], std::sqrt(32.0 * 1.4 / 0.6), 1e-12);
  EXPECT_EQ(mm::batchse[2], 0.0);
  mm::batch.clear();
}

TEST(FpmOutput, ErrorsOfCorrelatedBatchMeansMatchTheirSpreadOverRuns) {
  // Batch means following a first-order autoregression: the squared
  // errors average to the variance of the mean over many runs.
  rngs::set_rng_seeds(41, 42, 43);
  for (const double rho : {0.0, 0.5}) {
    double se2 = 0.0, m2 = 0.0;
    const int runs = 2000, n = 43;
    std::vector<double> x(n);
    for (int r = 0; r < runs; ++r) {
      double v = rngs::randn() / std::sqrt(1.0 - rho * rho), mean = 0.0;
      for (int j = 0; j < n; ++j) {
        v = rho * v + rngs::randn();
        x[static_cast<std::size_t>(j)] = v;
        mean += v / n;
      }
      const double se = fpm_run::batch_means_se(x);
      se2 += se * se / runs;
      m2 += mean * mean / runs;
    }
    EXPECT_GT(se2 / m2, 0.8) << rho;
    EXPECT_LT(se2 / m2, 1.3) << rho;
  }
}

TEST(FpmOutput, HalvesOfARunAreComparedAboutTheirOwnLines) {
  const auto z = [](std::vector<double> x) { return fpm_run::halves_z(x); };
  EXPECT_EQ(z({0, 0, 0, 0, 1, 1, 1, 1}), mm::unbounded);
  // A straight drift has no noise about its halves' lines.
  std::vector<double> line;
  for (int j = 1; j <= 16; ++j) line.push_back(j);
  EXPECT_EQ(z(line), mm::unbounded);
  // Fewer than 8 batch means: no comparison.
  EXPECT_EQ(z({0, 0, 0, 1, 1, 1, 1}), 0.0);
  // Equal halves.
  std::vector<double> alternating;
  for (int j = 0; j < 16; ++j) alternating.push_back(j % 2);
  EXPECT_EQ(z(alternating), 0.0);
  EXPECT_EQ(z(std::vector<double>(20, 2.5)), 0.0);
  // Seeded runs: a settled chain (independent or moderately correlated
  // batch means) seldom passes 3; one drifting by a tenth of its noise
  // per batch always does.
  rngs::set_rng_seeds(51, 52, 53);
  const int runs = 2000, n = 43;
  for (const double rho : {0.0, 0.3}) {
    int over = 0;
    std::vector<double> x(n);
    for (int r = 0; r < runs; ++r) {
      double v = rngs::randn() / std::sqrt(1.0 - rho * rho);
      for (int j = 0; j < n; ++j) x[static_cast<std::size_t>(j)] = v = rho * v + rngs::randn();
      over += fpm_run::halves_z(x) > 3.0;
    }
    EXPECT_LT(over, runs * (rho == 0.0 ? 0.02 : 0.04)) << rho;
  }
  int over = 0;
  std::vector<double> x(n);
  for (int r = 0; r < 500; ++r) {
    for (int j = 0; j < n; ++j) x[static_cast<std::size_t>(j)] = 0.1 * j + rngs::randn();
    over += fpm_run::halves_z(x) > 3.0;
  }
  EXPECT_GT(over, 490);
}

TEST(FpmOutput, ModeOfAUnimodalSample) {
  std::vector<double> none(1, 0.0);
  EXPECT_EQ(fpm_run::unidens(0, none, 0), 0.0);
  std::vector<double> one = {0.0, 4.25};
  EXPECT_EQ(fpm_run::unidens(1, one, 0), 4.25);
  // A skewed sample: the mode lies well below the mean.
  rngs::set_rng_seeds(31, 32, 33);
  const std::int32_t n = 300;
  std::vector<double> x(ix(n) + 1, 0.0);
  double mean = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const double z = rngs::randn();
    x[ix(i)] = std::exp(0.8 * z);  // log-normal: mode exp(-0.64) = 0.53, mean 1.38
    mean += x[ix(i)] / n;
  }
  const double mode = fpm_run::unidens(n, x, 0);
  EXPECT_GT(mode, 0.2);
  EXPECT_LT(mode, 0.9);
  EXPECT_GT(mean, 1.1);
  // The values come back sorted.
  for (std::int32_t i = 2; i <= n; ++i) ASSERT_LE(x[ix(i - 1)], x[ix(i)]);
  // A symmetric sample: the mode is near the centre.
  for (std::int32_t i = 1; i <= n; ++i) x[ix(i)] = 5.0 + rngs::randn();
  EXPECT_NEAR(fpm_run::unidens(n, x, 0), 5.0, 0.5);
}

TEST(FpmSteps, AMaternalProposalInAFamilyWithoutObservedMembersChangesNothing) {
  ped_class::Ped_data w;
  pedbuilder::build(w,
                    {{"U1",
                      {{"F", "", "", male, {}, {}},
                       {"M", "", "", female, {}, {}},
                       {"A", "F", "M", male, {}, {}}}}},
                    pedbuilder::Layout{});
  default_model(0.5, 0.5, 2.0, 1.0);
  fs::Chain_run r;
  make_run(w, r, 1);
  ASSERT_EQ(r.nobs, 0);
  for (std::int32_t i = 1; i <= 3; ++i) mm::newmval[ix(i)] = 0.25 * i;
  mm::nchanges = 3;
  rngs::set_rng_seeds(8, 9, 10);
  const double u = rngs::random();
  rngs::set_rng_seeds(8, 9, 10);
  fs::simmat(0.5, 1, r.fams[1]);
  EXPECT_EQ(mm::nchanges, 0);
  for (std::int32_t i = 1; i <= 3; ++i) EXPECT_EQ(mm::newmval[ix(i)], 0.25 * i);
  EXPECT_EQ(rngs::random(), u);
  mm::clean_props();
}
