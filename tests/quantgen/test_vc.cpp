// Variance-component and threshold models: the family store and its
// matrices on tiny pedigrees, the objectives against hand-derived values,
// the fixed-effect covariance, the minimisers through the bounded
// minimiser's objective slot, whole fits on unrelated and sibship data
// (against R's lme4 and mvtnorm when they are there), and the share of
// small P-values on data without the tested component.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/status.hpp"
#include "numerics/as164_class.hpp"
#include "numerics/as319.hpp"
#include "numerics/bobyqa_optimizer.hpp"
#include "numerics/mftcontrol.hpp"
#include "numerics/mftfuns.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/varmet_optimizer.hpp"
#include "pedigree/kinship.hpp"
#include "quantgen/brent_vcdata.hpp"
#include "quantgen/ibd_class.hpp"
#include "quantgen/likelihoods.hpp"
#include "quantgen/varcom.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

constexpr double miss = basics::missing_real;

// Locus table: quantitative "qt" (value column 1), affection "aff" (2),
// quantitative "cv" (3), marker "m" (allele columns 1-2).
struct Table {
  std::vector<std::string> loc{"", "qt", "aff", "cv", "m"};
  std::vector<std::int32_t> loctyp{0, locus_types::quantitative, locus_types::affection, locus_types::quantitative,
                                   locus_types::marker};
  std::vector<std::int32_t> locpos{0, 1, 2, 3, 1};
  std::vector<std::string> locnotes{"", "", "", "", ""};
  locus_data::Locus_view view() const { return {4, loc, loctyp, locpos, locnotes}; }
};
constexpr std::int32_t qt_ = 1, aff_ = 2, cv_ = 3, m_ = 4;

struct Result {
  int status = 0;
  std::int32_t nobs = 0, npar = 0;
  double m2ll = 0.0, pval = -1.0;
  std::string out;
};

Result fit(ped_class::Ped_data& ped, std::int32_t model, std::vector<std::int32_t> list, std::int32_t type = 1,
           std::int32_t plevel = 0, std::int32_t optimizer = 2, std::vector<std::int32_t> marks = {0}) {
  Table t;
  varcom::Vc_options o;
  o.marks = marks;
  o.type = type;
  o.plevel = plevel;
  o.optimizer = optimizer;
  list.insert(list.begin(), 0);
  Result r;
  alleles_class::Allele_data none;
  r.out = capture([&] {
    r.status = varcom::varcom(o, model, static_cast<std::int32_t>(list.size()) - 1, list, t.view(), none, ped,
                              {r.nobs, r.m2ll, r.npar, r.pval});
  });
  return r;
}

// The number after "<label>" on the first line that holds it.
double after(const std::string& out, const std::string& label) {
  const auto p = out.find(label);
  if (p == std::string::npos) return std::nan("");
  return std::strtod(out.c_str() + p + label.size(), nullptr);
}

// Unrelated one-member pedigrees with trait values v.
std::vector<Family> singles(const std::vector<double>& v) {
  std::vector<Family> f;
  for (double y : v) f.push_back(Family(1, {Member(0, 0, male, {}, {y, miss, miss})}));
  return f;
}

// A nuclear family: two founders without values and sibs with values v
// (trait qt), affection a (1/2) and covariate c when given.
Family sibship(const std::vector<double>& v, const std::vector<double>& a = {}, const std::vector<double>& c = {}) {
  std::vector<Member> m{Member(0, 0, male, {}, {miss, miss, miss}), Member(0, 0, female, {}, {miss, miss, miss})};
  for (std::size_t i = 0; i < v.size(); ++i)
    m.push_back(Member(1, 2, i % 2 ? female : male, {},
                       {v[i], i < a.size() ? a[i] : miss, i < c.size() ? c[i] : miss}));
  return Family(2, m);
}

// Fills the store with one family per pedigree, all members in the fit,
// mat1 the relationship matrix, the design the intercept alone.
void store(ped_class::Ped_data& ped, std::int32_t trait_col) {
  ibd_class::release();
  ibd_class::allocate(ped.maxsiz, 0);
  ibd_class::vc_nfix = 1;
  ibd_class::vc_invalg = 0;
  ibd_class::nfam = ped.nped;
  ibd_class::families.assign(static_cast<std::size_t>(ped.nped + 1), {});
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    const std::int32_t b = ped.num[k - 1], s = ped.num[k] - b;
    auto& f = ibd_class::families[static_cast<std::size_t>(k)];
    ibd_class::setup_ibd(k, s, 1, f);
    for (std::int32_t j = 1; j <= s; ++j) {
      f.trait[static_cast<std::size_t>(j)] = ped_class::plocus_el(ped, b + j, trait_col);
      f.design[static_cast<std::size_t>(j)] = 1.0;
      ped.untyped[static_cast<std::size_t>(b + j)] = 0;
    }
    kinship::kinship(k, ped, ibd_class::a);
    ibd_class::thinibd(k, ped, s, ibd_class::a, f.mat1);
  }
}

// ---------------------------------------------------------------------------
// The store and its matrices.
// ---------------------------------------------------------------------------

TEST(FamilyStore, FraternityOfSibsTwinsAndFounders) {
  // Founders 1, 2; full sibs 3, 4; 5 the MZ co-twin of 4.
  ped_class::Ped_data ped = pedfix::build({Family(2, {Member(0, 0, male), Member(0, 0, female), Member(1, 2, male),
                                                      Member(1, 2, female), Member(1, 2, female, {}, {}, 4)})});
  std::vector<double> a(16, 0.0), c(16, 0.0);
  kinship::kinship(1, ped, a);
  ibd_class::frater(1, ped, a, c);
  auto at = [&](int i, int j) { return c[static_cast<std::size_t>(kinship::kinpos(i, j))]; };
  for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(at(i, i), 1.0);
  EXPECT_DOUBLE_EQ(at(4, 3), 0.25);
  EXPECT_DOUBLE_EQ(at(5, 4), 1.0);
  // The founders' rows.
  for (int j = 2; j <= 5; ++j) EXPECT_DOUBLE_EQ(at(j, 1), 0.0);
  for (int j = 3; j <= 5; ++j) EXPECT_DOUBLE_EQ(at(j, 2), 0.0);
}

TEST(FamilyStore, ThinDropsOnlyTheLeftOutMember) {
  ped_class::Ped_data ped = pedfix::build({Family(1, {Member(), Member(), Member(), Member()})});
  // full(i, j) = 10 i + j, member 2 left out.
  std::vector<double> full(11, 0.0), out(7, -1.0);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= i; ++j) full[static_cast<std::size_t>(kinship::kinpos(i, j))] = 10 * i + j;
  for (int i = 1; i <= 4; ++i) ped.untyped[static_cast<std::size_t>(i)] = i == 2 ? 1 : 0;
  ibd_class::thinibd(1, ped, 3, full, out);
  EXPECT_EQ(out, (std::vector<double>{-1, 11, 31, 33, 41, 43, 44}));
  // All in the fit: a plain copy.
  for (int i = 1; i <= 4; ++i) ped.untyped[static_cast<std::size_t>(i)] = 0;
  std::vector<double> all(11, 0.0);
  ibd_class::thinibd(1, ped, 4, full, all);
  EXPECT_EQ(all, full);
}

TEST(FamilyStore, LeastSquaresWithoutCovariatesIsThePooledMean) {
  ped_class::Ped_data ped = pedfix::build({sibship({1.0, 2.0, 6.0}), sibship({3.0})}, 0, 3);
  store(ped, 1);
  ibd_class::covreg();
  // Founders hold missing values: leave them out of the pooled mean by
  // giving the store only the sibs.
  double sum = 0.0;
  std::int32_t n = 0;
  for (std::int32_t k = 1; k <= ibd_class::nfam; ++k)
    for (std::int32_t j = 1; j <= ibd_class::families[static_cast<std::size_t>(k)].n; ++j) {
      sum += ibd_class::families[static_cast<std::size_t>(k)].trait[static_cast<std::size_t>(j)];
      ++n;
    }
  EXPECT_NEAR(as164_class::b[1], sum / n, 1e-9);
  ibd_class::release();
  EXPECT_FALSE(ibd_class::allocated());
}

// ---------------------------------------------------------------------------
// The objectives.
// ---------------------------------------------------------------------------

TEST(Objectives, IndefiniteCovarianceIsImpossible) {
  // A second matrix with a negative direction (eigenvalues 3 and -1): at a
  // large enough share the covariance has a negative direction too, and
  // the objective refuses it under either inversion rather than giving a
  // value a minimiser could drive without bound.
  ped_class::Ped_data ped = pedfix::build({sibship({1.0, 3.0})}, 0, 3);
  store(ped, 1);
  auto& f = ibd_class::families[1];
  ibd_class::setup_ibd(1, 2, 1, f);
  f.trait = {0.0, 1.0, 3.0};
  f.design = {0.0, 1.0, 1.0};
  f.mat2 = {0.0, 1.0, 2.0, 1.0};
  ibd_class::vc_typ = 2;
  for (std::int32_t inv : {0, 1}) {
    ibd_class::vc_invalg = inv;
    EXPECT_GE(likelihoods::mvnlik(4, {0.0, 2.0, 0.0, 1.0, 0.1}), 1e99) << "inversion " << inv;
    // A small share keeps it positive definite: a finite value.
    EXPECT_LT(likelihoods::mvnlik(4, {0.0, 2.0, 0.0, 0.01, 1.0}), 1e98) << "inversion " << inv;
  }
  ibd_class::vc_invalg = 0;
  ibd_class::release();
}

TEST(Objectives, OneUnrelatedMemberIsLogVariancePlusScaledSquare) {
  ped_class::Ped_data ped = pedfix::build(singles({2.5}), 0, 3);
  store(ped, 1);
  ibd_class::vc_typ = 0;
  for (double e : {0.7, -0.7}) {
    const std::vector<double> x{0.0, 1.25, e};
    const double ae = std::fabs(e);
    EXPECT_NEAR(likelihoods::mvnlik(2, x), std::log(ae) + (2.5 - 1.25) * (2.5 - 1.25) / ae, 1e-12);
  }
  // With the first component: V = b A + e; A = 1 for an unrelated member.
  ibd_class::vc_typ = 1;
  EXPECT_NEAR(likelihoods::mvnlik(3, {0.0, 1.25, -0.3, 0.7}), std::log(1.0) + 1.5625, 1e-12);
  ibd_class::release();
}

TEST(Objectives, SibPairMatchesTheBivariateNormalDensity) {
  ped_class::Ped_data ped = pedfix::build({sibship({1.0, -0.5})}, 0, 3);
  store(ped, 1);
  // Keep the sibs only: members 3 and 4.
  auto& f = ibd_class::families[1];
  ibd_class::setup_ibd(1, 2, 1, f);
  f.trait = {0.0, 1.0, -0.5};
  f.design = {0.0, 1.0, 1.0};
  f.mat1 = {0.0, 1.0, 0.5, 1.0};
  ibd_class::vc_typ = 1;
  const double b = 2.0, e = 1.0, mu = 0.2;
  const double v = b + e, cv = 0.5 * b, det = v * v - cv * cv;
  const double r1 = 1.0 - mu, r2 = -0.5 - mu;
  const double q = (v * r1 * r1 - 2 * cv * r1 * r2 + v * r2 * r2) / det;
  EXPECT_NEAR(likelihoods::mvnlik(3, {0.0, mu, b, e}), std::log(det) + q, 1e-12);
  // The generalised inverse gives the same for this positive definite V:
  // its determinant from the factor, not from the inverse's diagonal.
  ibd_class::vc_invalg = 1;
  EXPECT_NEAR(likelihoods::mvnlik(3, {0.0, mu, b, e}), std::log(det) + q, 1e-6);
  ibd_class::release();
}

TEST(Objectives, ThresholdWithoutComponentsIsTheSumOfTails) {
  // Two sibs, affected and unaffected, and a single affected person.
  ped_class::Ped_data ped = pedfix::build({sibship({miss, miss}, {2.0, 1.0}), Family(1, {Member(0, 0, male, {}, {miss, 2.0, miss})})}, 0, 3);
  store(ped, 2);
  for (auto& f : ibd_class::families)
    for (std::size_t j = 1; j < f.trait.size(); ++j) f.trait[j] = f.trait[j] == miss ? 0.0 : f.trait[j] - 1.0;
  const double t = 0.3;
  const double expect = -2.0 * (2 * std::log(statfuns::zp(t)) + 3 * std::log(1.0 - statfuns::zp(t)));
  // Founders count as unaffected (trait 0): members 1, 2, 4 unaffected, 3 and the single affected.
  for (int algo : {1, 2}) {
    mftcontrol::mftalgo = algo;
    ibd_class::vc_typ = 0;
    EXPECT_NEAR(likelihoods::mftlik(1, {0.0, t}), expect, 1e-6) << "algorithm " << algo;
  }
  mftcontrol::mftalgo = 1;
  ibd_class::release();
}

TEST(Objectives, GenzAndMendelElstonAgreeOnSingletons) {
  ped_class::Ped_data ped = pedfix::build(singles({miss, miss, miss}), 0, 3);
  store(ped, 2);
  std::vector<double> outcome{0, 1, 0, 1};
  for (int k = 1; k <= 3; ++k) ibd_class::families[static_cast<std::size_t>(k)].trait[1] = outcome[static_cast<std::size_t>(k)];
  ibd_class::vc_typ = 1;
  mftcontrol::mftalgo = 1;
  const double me = likelihoods::mftlik(2, {0.0, -0.4, 0.8});
  mftcontrol::mftalgo = 2;
  const double genz = likelihoods::mftlik(2, {0.0, -0.4, 0.8});
  mftcontrol::mftalgo = 1;
  EXPECT_NEAR(me, genz, 1e-9);
  ibd_class::release();
}

// A family of five, two affected (a father and his daughter).  Far out in
// the parameters the Mendel-Elston approximation cannot integrate it (a
// conditional tail underflows after the affected members); the objective
// there is impossible and undefined, not the product of the members before
// the failure (which is 1, a log-likelihood of 0).  The fit then finds the
// maximum the Genz integrator finds too, at the sample prevalence.
TEST(Objectives, AFamilyTheApproximationCannotIntegrateHasNoProbability) {
  const Family one(2, {Member(0, 0, male, {}, {miss, 2.0, miss}), Member(0, 0, female, {}, {miss, 1.0, miss}),
                       Member(1, 2, female, {}, {miss, 2.0, miss}), Member(1, 2, female, {}, {miss, 1.0, miss}),
                       Member(1, 2, male, {}, {miss, 1.0, miss})});
  ped_class::Ped_data ped = pedfix::build({one}, 0, 3);
  store(ped, 2);
  auto& f = ibd_class::families[1];
  for (std::size_t j = 1; j < f.trait.size(); ++j) f.trait[j] -= 1.0;
  ibd_class::vc_typ = 1;
  mftcontrol::mftalgo = 1;
  as319::ler = 0;
  const double far = likelihoods::mftlik(2, {0.0, -76.79, -237.58});
  EXPECT_GE(far, 1e99);
  EXPECT_EQ(as319::ler, 1);
  EXPECT_EQ(likelihoods::failed_family, 1);
  ibd_class::release();
  double loglik[3] = {0, 0, 0};
  for (const int algo : {1, 2}) {
    mftcontrol::mftalgo = algo;
    ped_class::Ped_data p = pedfix::build({one}, 0, 3);
    const Result r = fit(p, 2, {aff_}, 2);
    ASSERT_EQ(r.status, status::ok) << r.out;
    EXPECT_NEAR(after(r.out, "Trait prevalence           = "), 0.4, 0.02) << r.out;
    loglik[algo] = after(r.out, "Model loglikelihood        = ");
  }
  mftcontrol::mftalgo = 1;
  // Five members with no familial share: 2 ln 0.4 + 3 ln 0.6 (the Genz
  // fit within its integration error).
  EXPECT_NEAR(loglik[1], 2 * std::log(0.4) + 3 * std::log(0.6), 2e-3);
  EXPECT_NEAR(loglik[2], 2 * std::log(0.4) + 3 * std::log(0.6), 0.02);
}

// A family beyond the Genz integrator (more than 500 members in the fit)
// has no threshold probability at any parameters: the fit is abandoned
// with a note naming it, before any minimisation, and nothing is reported.
TEST(Fits, AFamilyBeyondTheIntegratorIsRefused) {
  std::vector<Member> m;
  for (int i = 0; i < 501; ++i) m.push_back(Member(0, 0, i % 2 ? female : male, {}, {miss, i % 3 == 0 ? 2.0 : 1.0, miss}));
  ped_class::Ped_data ped = pedfix::build({Family(501, m)}, 0, 3);
  mftcontrol::mftalgo = 2;
  const Result r = fit(ped, 2, {aff_}, 2);
  mftcontrol::mftalgo = 1;
  EXPECT_EQ(r.status, status::singular);
  EXPECT_NE(r.out.find("NOTE:  The threshold likelihood of pedigree "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the Genz integrator takes at most 500."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Model loglikelihood"), std::string::npos) << r.out;
  EXPECT_DOUBLE_EQ(r.pval, 1.0);
  EXPECT_FALSE(ibd_class::allocated());
}

// Trait values so large that their squares overflow make the likelihood
// no number: the fit ends with a note at once instead of searching for
// ever, and reports nothing.
TEST(Fits, ALikelihoodThatIsNoNumberEndsTheFit) {
  for (const std::int32_t optimizer : {2, 3}) {
    ped_class::Ped_data ped = pedfix::build({sibship({-0.26, 1e308, 1.13}), sibship({0.4, -0.3, 0.9})}, 0, 3);
    const Result r = fit(ped, 2, {qt_}, 1, 0, optimizer);
    EXPECT_EQ(r.status, status::not_a_number) << r.out;
    EXPECT_NE(r.out.find("NOTE:  The likelihood is not a number: the fit is abandoned."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Model loglikelihood"), std::string::npos) << r.out;
    EXPECT_FALSE(ibd_class::allocated());
  }
}

TEST(Objectives, FixedEffectCovarianceOfUnrelatedMembers) {
  // Three unrelated members with a covariate: vcov at s1 = s2 = 0 is
  // se (X'X)^-1.
  ped_class::Ped_data ped = pedfix::build(singles({1.0, 2.0, 4.0}), 0, 3);
  store(ped, 1);
  ibd_class::vc_nfix = 2;
  const std::vector<double> z{0.0, 1.0, 2.0, 5.0};
  for (int k = 1; k <= 3; ++k) {
    auto& f = ibd_class::families[static_cast<std::size_t>(k)];
    ibd_class::setup_ibd(k, 1, 2, f);
    f.design = {0.0, 1.0, z[static_cast<std::size_t>(k)]};
    f.mat1 = {0.0, 1.0};
  }
  std::vector<double> vcv;
  const double se = 2.0;
  likelihoods::vcov(0.0, 0.0, se, vcv);
  // X'X = ((3, 8), (8, 30)), det 26.
  EXPECT_NEAR(vcv[1], se * 30.0 / 26.0, 1e-12);
  EXPECT_NEAR(vcv[2], se * -8.0 / 26.0, 1e-12);
  EXPECT_NEAR(vcv[3], se * 3.0 / 26.0, 1e-12);
  ibd_class::release();
}

TEST(Objectives, GenzProbabilitiesAgreeWithR) {
  if (!rpeer::have_r("mvtnorm")) GTEST_SKIP() << "R with mvtnorm not installed";
  // Three relatives: correlations h A with A of two sibs and a parent.
  const std::vector<double> r{0.0, 0.25, 0.25, 0.25};
  const std::vector<double> t{0.0, 0.5, -0.2, 1.0};
  const std::vector<std::int32_t> code{0, 1, 0, 1};
  double err = 0.0, p = 0.0;
  std::int32_t inform = 0;
  mftfuns::mvndst(3, t, t, code, r, 3 * 2000, 5e-5, 0.0, err, p, inform);
  EXPECT_EQ(inform, 0);
  const auto v = rpeer::run(
      "library(mvtnorm); s <- matrix(c(1,.25,.25,.25,1,.25,.25,.25,1),3);"
      "cat(pmvnorm(lower=c(.5,-Inf,1), upper=c(Inf,-.2,Inf), sigma=s, abseps=1e-7)[1], '\\n')");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NEAR(p, v[0], std::max(err, 1e-6) + 1e-6);
}

// Genz integrals shared between the families of one evaluation: a problem
// alike up to the order of its members takes the first one's value, error
// and code to the last bit; a different problem is integrated afresh, even
// when its members cannot be told apart by their own outcomes, thresholds
// and sorted correlations (six members in a ring and two triangles of
// three); a new evaluation integrates again.
TEST(Objectives, FamiliesAlikeUpToTheirOrderShareOneGenzIntegral) {
  struct Problem {
    std::vector<double> t;          // [1..n] thresholds
    std::vector<std::int32_t> out;  // [1..n] outcomes
    std::vector<std::vector<double>> r;
  };
  // A ring 1-2-3-4-5-6 and the triangles 1-2-3, 4-5-6, every edge 0.3.
  auto linked = [](const std::vector<std::pair<int, int>>& edges) {
    std::vector<std::vector<double>> r(7, std::vector<double>(7, 0.0));
    for (const auto& [i, j] : edges) r[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                                          r[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = 0.3;
    return r;
  };
  const Problem ring{{0, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4},
                     {0, 1, 1, 1, 1, 1, 1},
                     linked({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}})};
  const Problem triangles{ring.t, ring.out, linked({{1, 2}, {2, 3}, {3, 1}, {4, 5}, {5, 6}, {6, 4}})};
  // A nuclear family of five with an affected father and child, the
  // mother's threshold apart.
  std::vector<std::vector<double>> nuclear(6, std::vector<double>(6, 0.0));
  for (std::size_t i = 1; i <= 5; ++i)
    for (std::size_t j = 1; j <= 5; ++j)
      if (i != j && (i > 2 || j > 2)) nuclear[i][j] = 0.2;
  const Problem family{{0, 0.5, 0.1, 0.5, 0.5, 0.5}, {0, 1, 0, 1, 0, 0}, nuclear};
  // A problem in the members' order perm (member i of the new order is
  // perm[i] of p).
  auto permuted = [](const Problem& p, const std::vector<std::size_t>& perm) {
    Problem q = p;
    for (std::size_t i = 1; i < perm.size(); ++i) {
      q.t[i] = p.t[perm[i]];
      q.out[i] = p.out[perm[i]];
      for (std::size_t j = 1; j < perm.size(); ++j) q.r[i][j] = p.r[perm[i]][perm[j]];
    }
    return q;
  };
  struct Value {
    double p = 0.0, err = 0.0;
    int fault = -1;
  };
  auto integrate = [](const Problem& pr) {
    const auto n = static_cast<std::int32_t>(pr.t.size()) - 1;
    std::int64_t q = 0;
    for (std::size_t r = 2; r <= static_cast<std::size_t>(n); ++r)
      for (std::size_t k = 1; k < r; ++k) ibd_class::a[static_cast<std::size_t>(++q)] = pr.r[r][k];
    for (std::size_t j = 1; j <= static_cast<std::size_t>(n); ++j) {
      ibd_class::m[j] = pr.t[j];
      ibd_class::censor[j] = pr.out[j];
    }
    Value v;
    v.fault = likelihoods::shared_probability(n, false, v.p, v.err);
    return v;
  };
  auto same = [](const Value& x, const Value& y) { return x.p == y.p && x.err == y.err && x.fault == y.fault; };
  ibd_class::allocate(6, 0);
  mftcontrol::mftalgo = 2;
  likelihoods::begin_evaluation(6);
  const Value f1 = integrate(family);
  // The members in another order are alike; the parents' thresholds
  // swapped, their outcomes kept, are not.
  const Value f2 = integrate(permuted(family, {0, 2, 1, 5, 3, 4}));
  Problem other = family;
  std::swap(other.t[1], other.t[2]);
  const Value swapped = integrate(other);
  const Value r1 = integrate(ring);
  const Value r2 = integrate(permuted(ring, {0, 4, 5, 6, 1, 2, 3}));
  const Value t1 = integrate(triangles);
  EXPECT_TRUE(same(f1, f2)) << f1.p << " " << f2.p;
  EXPECT_FALSE(same(f1, swapped));
  EXPECT_TRUE(same(r1, r2)) << r1.p << " " << r2.p;
  EXPECT_FALSE(same(r1, t1));
  // Each value is the problem's probability within its error: two
  // triangles are independent, the square of one triangle's probability.
  for (const auto& [v, pr] : {std::pair{f1, family}, std::pair{r1, ring}, std::pair{t1, triangles}}) {
    EXPECT_EQ(v.fault, 0);
    const auto n = static_cast<std::int32_t>(pr.t.size()) - 1;
    std::vector<double> cor(1, 0.0);
    for (std::size_t r = 2; r <= static_cast<std::size_t>(n); ++r)
      for (std::size_t k = 1; k < r; ++k) cor.push_back(pr.r[r][k]);
    double err = 0.0, p = 0.0;
    std::int32_t inform = 0;
    mftfuns::mvndst(n, pr.t, pr.t, pr.out, cor, n * 20000, 1e-7, 0.0, err, p, inform);
    EXPECT_NEAR(v.p, p, v.err + err + 1e-7);
  }
  {
    const Problem one{{0, 0.4, 0.4, 0.4}, {0, 1, 1, 1}, linked({{1, 2}, {2, 3}, {3, 1}})};
    double err = 0.0, p = 0.0;
    std::int32_t inform = 0;
    std::vector<double> cor{0.0, 0.3, 0.3, 0.3};
    mftfuns::mvndst(3, one.t, one.t, one.out, cor, 3 * 20000, 1e-8, 0.0, err, p, inform);
    EXPECT_NEAR(t1.p, p * p, t1.err + 1e-6);
  }
  // A new evaluation draws its integrals anew.
  likelihoods::begin_evaluation(6);
  const Value again = integrate(family);
  EXPECT_FALSE(same(f1, again));
  EXPECT_NEAR(f1.p, again.p, f1.err + again.err);
  mftcontrol::mftalgo = 1;
  ibd_class::release();
}

TEST(Profile, EndsWhereTheObjectiveRisesBy384) {
  std::mt19937 g(4);
  std::normal_distribution<double> d;
  std::vector<Family> fams;
  for (int k = 0; k < 60; ++k) {
    const double f = d(g);
    fams.push_back(sibship({f + d(g), f + d(g), f + d(g)}));
  }
  ped_class::Ped_data ped = pedfix::build(fams, 0, 3);
  store(ped, 1);
  // Keep the sibs: members 3..5 of each pedigree, all ones for C.
  for (std::int32_t k = 1; k <= ibd_class::nfam; ++k) {
    auto& f = ibd_class::families[static_cast<std::size_t>(k)];
    const std::int32_t b = ped.num[k - 1];
    ibd_class::setup_ibd(k, 3, 1, f);
    for (std::int32_t j = 1; j <= 3; ++j) {
      f.trait[static_cast<std::size_t>(j)] = ped_class::plocus_el(ped, b + 2 + j, 1);
      f.design[static_cast<std::size_t>(j)] = 1.0;
    }
    std::fill(f.mat1.begin() + 1, f.mat1.end(), 1.0);
  }
  ibd_class::vc_typ = 1;
  std::vector<double> x{0.0, 0.0, 0.5, 0.5};
  double fmin = 0.0;
  std::int32_t maxfn = 5000;
  int ifail = 0;
  varmet_optimizer::varmet(likelihoods::mvnlik, 3, x, fmin, 1e-10, 1e-8, maxfn, ifail, 0);
  for (int i = 2; i <= 3; ++i) x[static_cast<std::size_t>(i)] = std::fabs(x[static_cast<std::size_t>(i)]);
  fmin = likelihoods::mvnlik(3, x);
  double lo = 0.0, hi = 0.0;
  brent_vcdata::vcprofile(1, 2, 1, 3, x, fmin, lo, hi);
  ASSERT_GT(lo, 0.0);
  EXPECT_LT(lo, x[2]);
  EXPECT_GT(hi, x[2]);
  const double total = x[2] + x[3];
  for (double v : {lo, hi}) {
    std::vector<double> y{0.0, x[1], v, total - v};
    EXPECT_NEAR(likelihoods::mvnlik(3, y), fmin + 3.84, 0.05) << v;
  }
  // Not a one-component model: no interval.
  brent_vcdata::vcprofile(1, 2, 1, 4, {0.0, x[1], x[2], 0.1, x[3]}, fmin, lo, hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 0.0);
  ibd_class::release();
}

// ---------------------------------------------------------------------------
// Whole fits.
// ---------------------------------------------------------------------------

std::vector<double> normals(std::mt19937& g, int n, double sd = 1.0, double mean = 0.0) {
  std::normal_distribution<double> d(mean, sd);
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(d(g));
  return v;
}

TEST(Fits, UnrelatedAdditiveModelGivesNoFamilialVariance) {
  std::mt19937 g(11);
  ped_class::Ped_data ped = pedfix::build(singles(normals(g, 60, 2.0, 5.0)), 0, 3);
  const Result r = fit(ped, 2, {qt_});
  ASSERT_EQ(r.status, status::ok) << r.out;
  EXPECT_EQ(r.nobs, 60);
  EXPECT_DOUBLE_EQ(r.pval, 0.5);
  EXPECT_EQ(r.npar, 3);
  EXPECT_NEAR(after(r.out, "Additive genetic variance  = "), 0.0, 1e-9) << r.out;
  // The familial test compares with the maximum-likelihood variance: 0
  // here, not n ln(n/(n-1)).
  EXPECT_NEAR(after(r.out, "Chi-square testing VG=0    = "), 0.0, 0.01) << r.out;
  EXPECT_NE(r.out.find("(df=1, P="), std::string::npos);
}

// A covariate given twice is aliased by its first copy: the copy is left
// out with a note, and the fit is that of the covariate once, rather than
// an arbitrary split of its effect between the two.
TEST(Fits, AnAliasedCovariateIsLeftOutWithANote) {
  std::mt19937 g(3);
  std::normal_distribution<double> d;
  std::vector<Family> fams;
  for (int k = 0; k < 20; ++k) {
    std::vector<double> v, c;
    for (int i = 0; i < 3; ++i) {
      c.push_back(10.0 + d(g));
      v.push_back(0.5 * c.back() + d(g));
    }
    fams.push_back(sibship(v, {}, c));
  }
  ped_class::Ped_data ped = pedfix::build(fams, 0, 3);
  for (const std::int32_t optimizer : {2, 3}) {
    SCOPED_TRACE(optimizer);
    const Result once = fit(ped, 2, {cv_, qt_}, 1, 0, optimizer);
    const Result twice = fit(ped, 2, {cv_, cv_, qt_}, 1, 0, optimizer);
    ASSERT_EQ(twice.status, status::ok) << twice.out;
    EXPECT_NE(twice.out.find("NOTE:  cv is aliased by the variables before it and is left out of the model.\n"),
              std::string::npos)
        << twice.out;
    EXPECT_EQ(once.out.find("aliased"), std::string::npos) << once.out;
    const auto first = twice.out.find("Beta cv ");
    ASSERT_NE(first, std::string::npos) << twice.out;
    EXPECT_EQ(twice.out.find("Beta cv ", first + 1), std::string::npos) << twice.out;
    EXPECT_NEAR(twice.m2ll, once.m2ll, 1e-6);
    EXPECT_EQ(twice.npar, once.npar);
    EXPECT_NEAR(after(twice.out, "Beta cv                    = "), after(once.out, "Beta cv                    = "), 1e-6);
  }
}

TEST(Fits, NoCompleteMemberIsAnErrorAndLeavesTheResults) {
  ped_class::Ped_data ped = pedfix::build(singles({miss, miss}), 0, 3);
  const Result f = fit(ped, 2, {qt_});
  EXPECT_EQ(f.status, status::vc_no_family);
  EXPECT_DOUBLE_EQ(f.pval, 1.0);
  EXPECT_DOUBLE_EQ(f.m2ll, 0.0);
  EXPECT_NE(f.out.find("ERROR: "), std::string::npos);
  EXPECT_FALSE(ibd_class::allocated());
  // A trait of one value (or one member) has no maximum to report.
  for (const std::vector<double>& v : {std::vector<double>{4.0, 4.0, 4.0}, std::vector<double>{4.0}}) {
    ped_class::Ped_data same = pedfix::build(singles(v), 0, 3);
    const Result c = fit(same, 4, {qt_});
    EXPECT_EQ(c.status, status::vc_no_variation);
    EXPECT_DOUBLE_EQ(c.pval, 1.0);
    EXPECT_FALSE(ibd_class::allocated());
  }
}

// Sibships of sizes 2..4 with a family effect: y = mu + f + e.
std::vector<Family> clustered(std::mt19937& g, int nfam, double vf, double ve, double mu = 10.0) {
  std::vector<Family> fams;
  std::uniform_int_distribution<int> size(2, 4);
  for (int k = 0; k < nfam; ++k) {
    const double f = normals(g, 1, std::sqrt(vf))[0];
    std::vector<double> v = normals(g, size(g), std::sqrt(ve), mu + f);
    fams.push_back(sibship(v));
  }
  return fams;
}

// A component estimated at 0 is noted as lying on its boundary; components
// inside their range are not.
TEST(Fits, AComponentAtItsBoundaryIsNoted) {
  std::mt19937 g(11);
  ped_class::Ped_data unrelated = pedfix::build(singles(normals(g, 60, 2.0, 5.0)), 0, 3);
  const Result r = fit(unrelated, 2, {qt_});
  ASSERT_EQ(r.status, status::ok) << r.out;
  EXPECT_NE(r.out.find("NOTE:  Additive genetic variance lies on the boundary (0) of its range:\n"
                       "       its interval and tests are those of a boundary estimate.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("NOTE:  Environmental variance lies"), std::string::npos) << r.out;
  std::mt19937 h(8);
  ped_class::Ped_data sibs = pedfix::build(clustered(h, 30, 1.0, 1.0), 0, 3);
  const Result inside = fit(sibs, 1, {qt_});
  ASSERT_EQ(inside.status, status::ok) << inside.out;
  EXPECT_EQ(inside.out.find("boundary"), std::string::npos) << inside.out;
}

TEST(Fits, CommonEnvironmentAndAdditiveOnSibships) {
  std::mt19937 g(3);
  ped_class::Ped_data ped = pedfix::build(clustered(g, 80, 1.0, 2.0), 0, 3);
  const Result ce = fit(ped, 1, {qt_});
  ASSERT_EQ(ce.status, status::ok);
  const double vc = after(ce.out, "Familial variance          = ");
  const double ve = after(ce.out, "Environmental variance     = ");
  EXPECT_GT(vc, 0.3);
  // Between full sibs A is 1/2: the additive model's family covariance
  // VA/2 is the common-environment variance, with the same likelihood.
  const Result ae = fit(ped, 2, {qt_});
  const double va = after(ae.out, "Additive genetic variance  = ");
  EXPECT_NEAR(va / 2.0, vc, 2e-3 * (1 + vc));
  EXPECT_NEAR(ae.m2ll, ce.m2ll, 1e-4);
  // The familial test has one df and no profile at two components.
  EXPECT_NE(ce.out.find("95% Profile likelihood CI  = "), std::string::npos);
  EXPECT_EQ(ce.npar, 3);
  if (!rpeer::have_r("lme4")) GTEST_SKIP() << "R with lme4 not installed";
  std::string y = "y <- c(", fam = "fam <- c(";
  int n = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k)
    for (std::int32_t i = ped.num[k - 1] + 1; i <= ped.num[k]; ++i) {
      const double v = ped_class::plocus_el(ped, i, 1);
      if (v == miss) continue;
      y += (n ? "," : "") + std::to_string(v);
      fam += (n ? "," : "") + std::to_string(k);
      ++n;
    }
  const auto rv = rpeer::run("suppressMessages(library(lme4));" + y + ");" + fam +
                             ");m <- lmer(y ~ 1 + (1|fam), REML=FALSE);v <- as.data.frame(VarCorr(m))$vcov;"
                             "cat(v[1], v[2], -2*as.numeric(logLik(m)), sep='\\n')");
  ASSERT_EQ(rv.size(), 3u);
  EXPECT_NEAR(vc, rv[0], 2e-3 * (1 + rv[0]));
  EXPECT_NEAR(ve, rv[1], 2e-3 * (1 + rv[1]));
  EXPECT_NEAR(ce.m2ll + n * std::log(2 * M_PI), rv[2], 1e-3);
}

// Nuclear families (two parents and their children) with additive
// variance va, a family environment vc shared by all members, and
// residual 1.
std::vector<Family> nuclear(std::mt19937& g, int nfam, double va, double vc, int kids = 3) {
  std::normal_distribution<double> d;
  std::vector<Family> fams;
  for (int k = 0; k < nfam; ++k) {
    const double a1 = d(g) * std::sqrt(va), a2 = d(g) * std::sqrt(va), c = d(g) * std::sqrt(vc);
    std::vector<Member> m{Member(0, 0, male, {}, {a1 + c + d(g), miss, miss}),
                          Member(0, 0, female, {}, {a2 + c + d(g), miss, miss})};
    for (int i = 0; i < kids; ++i)
      m.push_back(Member(1, 2, i % 2 ? female : male, {},
                         {(a1 + a2) / 2 + d(g) * std::sqrt(va / 2) + c + d(g), miss, miss}));
    fams.push_back(Family(2, m));
  }
  return fams;
}

// The same families with affection instead: a liability of heritability
// h2 above its 70% point.
std::vector<Family> affected(std::mt19937& g, int nfam, double h2, int kids) {
  std::normal_distribution<double> d;
  const double t = 0.5244, h = std::sqrt(h2), e = std::sqrt(1.0 - h2);
  auto aff = [&](double l) { return l > t ? 2.0 : 1.0; };
  std::vector<Family> fams;
  for (int k = 0; k < nfam; ++k) {
    const double a1 = d(g), a2 = d(g);
    std::vector<Member> m{Member(0, 0, male, {}, {miss, aff(h * a1 + e * d(g)), miss}),
                          Member(0, 0, female, {}, {miss, aff(h * a2 + e * d(g)), miss})};
    for (int c = 0; c < kids; ++c)
      m.push_back(Member(1, 2, male, {}, {miss, aff(h * ((a1 + a2) / 2 + std::sqrt(0.5) * d(g)) + e * d(g)), miss}));
    fams.push_back(Family(2, m));
  }
  return fams;
}

TEST(Fits, ReportsOfTheTwoComponentModels) {
  std::mt19937 g(21);
  // No dominance: the A model is reported with its interval, the halved
  // P of VD and the familial test on one df.
  ped_class::Ped_data ped = pedfix::build(nuclear(g, 150, 1.0, 0.0), 0, 3);
  const Result ade = fit(ped, 4, {qt_});
  const double vd = after(ade.out, "Chi-square testing VD=0    = ");
  ASSERT_LE(vd, 3.84) << ade.out;
  EXPECT_NEAR(ade.pval, 0.5 * statfuns::chip(vd, 1), 0.01);
  EXPECT_NE(ade.out.find("95% Profile likelihood CI  = "), std::string::npos);
  EXPECT_EQ(ade.out.find("Dominance genetic variance = "), std::string::npos);
  EXPECT_NE(ade.out.find("(df=1, P="), std::string::npos);
  EXPECT_EQ(ade.npar, 3);
  // A strong family environment: three components, no interval, df 2.
  ped_class::Ped_data strong = pedfix::build(nuclear(g, 150, 0.5, 1.5), 0, 3);
  const Result ace = fit(strong, 3, {qt_});
  EXPECT_GT(after(ace.out, "Chi-square testing VC=0    = "), 3.84) << ace.out;
  EXPECT_NE(ace.out.find("Familial env variance      = "), std::string::npos);
  EXPECT_EQ(ace.out.find("95% Profile likelihood CI  = "), std::string::npos);
  EXPECT_NE(ace.out.find("(df=2, P="), std::string::npos);
  EXPECT_EQ(ace.npar, 4);
  EXPECT_LT(ace.pval, 0.025);
}

TEST(Fits, MarkerLinkedComponent) {
  // A biallelic marker whose allele 2 adds 1.5 to the trait.
  std::mt19937 g(9);
  std::normal_distribution<double> d;
  std::bernoulli_distribution half(0.5);
  std::vector<Family> fams;
  for (int k = 0; k < 60; ++k) {
    const pedbuilder::Genotype f{half(g) ? 1 : 2, 2}, m{1, half(g) ? 1 : 2};
    auto value = [&](const pedbuilder::Genotype& x) { return 1.5 * ((x.first == 2) + (x.second == 2)) + d(g); };
    std::vector<Member> mem{Member(0, 0, male, {f}, {value(f), miss, miss}),
                            Member(0, 0, female, {m}, {value(m), miss, miss})};
    for (int i = 0; i < 3; ++i) {
      const int a = half(g) ? f.first : f.second, b = half(g) ? m.first : m.second;
      const pedbuilder::Genotype c{std::min(a, b), std::max(a, b)};
      mem.push_back(Member(1, 2, male, {c}, {value(c), miss, miss}));
    }
    fams.push_back(Family(2, mem));
  }
  ped_class::Ped_data ped = pedfix::build(fams, 1, 3);
  const Result r = fit(ped, 5, {qt_}, 1, 1, 2, {0, m_});
  ASSERT_EQ(r.status, status::ok) << r.out;
  EXPECT_NE(r.out.find("Random: A+Q{m}"), std::string::npos) << r.out;
  EXPECT_GT(after(r.out, "QTL genetic variance       = "), 0.2) << r.out;
  EXPECT_GT(after(r.out, "Chi-square testing VQ=0    = "), 3.84);
  EXPECT_EQ(r.npar, 4);
  // The marker-IBD model without a marker fits nothing.
  const Result none = fit(ped, 5, {qt_});
  EXPECT_EQ(none.status, status::vc_no_marker);
  EXPECT_DOUBLE_EQ(none.pval, 1.0);
}

TEST(Fits, BoundedMinimiserReachesTheVariableMetricMinimum) {
  std::mt19937 g(8);
  ped_class::Ped_data ped = pedfix::build(clustered(g, 30, 1.0, 1.0), 0, 3);
  const Result vm = fit(ped, 1, {qt_}, 1, 0, 2);
  const Result bq = fit(ped, 1, {qt_}, 1, 0, 3);
  ASSERT_EQ(bq.status, status::ok);
  // BOBYQA works on the standardised trait; the components and -2 ln L
  // come back on the scale of the data.
  EXPECT_NEAR(bq.m2ll, vm.m2ll, 1e-3);
  EXPECT_NEAR(after(bq.out, "Familial variance          = "), after(vm.out, "Familial variance          = "), 5e-3);
  EXPECT_NEAR(after(bq.out, "Trait mean / intercept     = "), after(vm.out, "Trait mean / intercept     = "), 5e-3);
}

// The intercept's standard error is that of the intercept printed (at a
// covariate value of 0) under either minimiser: BOBYQA fits the
// standardised design, whose own intercept is the mean at the covariate's
// mean.  Unrelated members: the maximum-likelihood residual variance times
// sum x^2 / (n Sxx), the least-squares formula.
TEST(Fits, InterceptStandardErrorOnTheDataScaleUnderEitherMinimiser) {
  std::mt19937 g(21);
  std::normal_distribution<double> d;
  std::vector<Family> fams;
  std::vector<double> xs, ys;
  for (int i = 0; i < 60; ++i) {
    const double x = 30.0 + 40.0 * (i % 20) / 19.0;
    const double y = 20.0 + 0.3 * x + 2.0 * d(g);
    xs.push_back(x);
    ys.push_back(y);
    fams.push_back(Family(1, {Member(0, 0, male, {}, {y, miss, x})}));
  }
  ped_class::Ped_data ped = pedfix::build(fams, 0, 3);
  const double n = 60.0;
  double mx = 0.0, my = 0.0;
  for (int i = 0; i < 60; ++i) {
    mx += xs[i] / n;
    my += ys[i] / n;
  }
  double sxx = 0.0, sxy = 0.0, sx2 = 0.0;
  for (int i = 0; i < 60; ++i) {
    sxx += (xs[i] - mx) * (xs[i] - mx);
    sxy += (xs[i] - mx) * (ys[i] - my);
    sx2 += xs[i] * xs[i];
  }
  const double b = sxy / sxx, a = my - b * mx;
  double sse = 0.0;
  for (int i = 0; i < 60; ++i) sse += std::pow(ys[i] - a - b * xs[i], 2);
  const double se_a = std::sqrt(sse / n * sx2 / (n * sxx)), se_b = std::sqrt(sse / n / sxx);
  for (const std::int32_t optimizer : {2, 3}) {
    const Result r = fit(ped, 2, {cv_, qt_}, 1, 0, optimizer);
    ASSERT_EQ(r.status, status::ok) << r.out;
    SCOPED_TRACE(optimizer);
    EXPECT_NEAR(after(r.out, "Trait mean / intercept     = "), a, 1e-3 * std::fabs(a)) << r.out;
    const auto at = r.out.find("Trait mean / intercept");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(after(r.out.substr(at), "(ase="), se_a, 2e-3 * se_a) << r.out;
    EXPECT_NEAR(after(r.out, "Beta cv                    = "), b, 1e-3 * std::fabs(b)) << r.out;
    const auto bt = r.out.find("Beta cv");
    ASSERT_NE(bt, std::string::npos);
    EXPECT_NEAR(after(r.out.substr(bt), "(ase="), se_b, 2e-3 * se_b) << r.out;
  }
}

TEST(Fits, CovariateEffectAndLikOnlyModel) {
  std::mt19937 g(5);
  std::vector<Family> fams;
  std::normal_distribution<double> d;
  for (int k = 0; k < 50; ++k) {
    const double f = d(g);
    std::vector<double> v, c;
    for (int i = 0; i < 3; ++i) {
      c.push_back(d(g));
      v.push_back(2.0 + 1.5 * c.back() + f + d(g));
    }
    fams.push_back(sibship(v, {}, c));
  }
  ped_class::Ped_data ped = pedfix::build(fams, 0, 3);
  const Result r = fit(ped, 1, {cv_, qt_});
  EXPECT_NEAR(after(r.out, "Beta cv                    = "), 1.5, 0.3) << r.out;
  EXPECT_EQ(r.npar, 4);
  // Code 131: the ACE model alone, no tests, no heading at print level 0.
  const Result l = fit(ped, 131, {qt_});
  EXPECT_EQ(l.out.find("Variance components analysis"), std::string::npos);
  EXPECT_EQ(l.out.find("Chi-square"), std::string::npos);
  EXPECT_NE(l.out.find("Familial env variance      = "), std::string::npos);
  EXPECT_EQ(l.npar, 4);
  EXPECT_DOUBLE_EQ(l.pval, 0.5);
}

TEST(Fits, ThresholdModelOfUnrelatedGivesThePrevalence) {
  std::vector<Family> fams;
  for (int i = 0; i < 40; ++i) fams.push_back(Family(1, {Member(0, 0, male, {}, {miss, i % 4 == 0 ? 2.0 : 1.0, miss})}));
  ped_class::Ped_data ped = pedfix::build(fams, 0, 3);
  const Result r = fit(ped, 2, {aff_}, 2);
  ASSERT_EQ(r.status, status::ok);
  EXPECT_NEAR(after(r.out, "Trait prevalence           = "), 0.25, 1e-3) << r.out;
  EXPECT_NEAR(after(r.out, "Additive genetic variance  = "), 0.0, 1e-9);
  EXPECT_EQ(r.npar, 2);
  // -2 ln L of 10 affected and 30 unaffected at p = 1/4.
  EXPECT_NEAR(r.m2ll, -2.0 * (10 * std::log(0.25) + 30 * std::log(0.75)), 1e-3);
}

// A covariate that splits the affected sibs from the unaffected (at a
// value both share, too) leaves the threshold model without a maximum: the
// fit gives the separation note, no estimate and no results.  One
// unaffected sib above an affected one is enough for a fit.
TEST(Fits, ThresholdModelOfSeparatedOutcomesGivesNoEstimate) {
  struct Case {
    const char* name;
    double shared;   // the covariate of the last family's unaffected first sib
    bool separated;
  };
  for (const Case& k : {Case{"complete", 0.3, true}, Case{"at a shared value", 1.0, true},
                        Case{"overlapping", 1.6, false}}) {
    SCOPED_TRACE(k.name);
    std::vector<Family> fams;
    for (int f = 0; f < 10; ++f) {
      // Affected sibs at 1.0 and above, unaffected at 1.0 and below.
      const double up = 1.0 + 0.1 * f, down = 0.9 - 0.05 * f;
      const bool last = f == 9;
      fams.push_back(sibship({miss, miss, miss}, {last ? 1.0 : 2.0, 1.0, 2.0},
                             {last ? k.shared : up + 0.5, down, f == 0 ? 1.0 : up}));
    }
    ped_class::Ped_data ped = pedfix::build(fams, 0, 3);
    const Result r = fit(ped, 2, {cv_, aff_}, 2);
    EXPECT_FALSE(ibd_class::allocated());
    if (k.separated) {
      EXPECT_EQ(r.status, status::separated) << r.out;
      EXPECT_NE(r.out.find("Number of observations     =      30\n\n"
                           "NOTE:  The outcomes are separated (a combination of the variables predicts them\n"
                           "       perfectly): the likelihood has no maximum, and no estimate is given.\n"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(r.out.find("Beta cv"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("loglikelihood"), std::string::npos) << r.out;
      EXPECT_DOUBLE_EQ(r.m2ll, 0.0);
      EXPECT_EQ(r.npar, 0);
      EXPECT_DOUBLE_EQ(r.pval, 1.0);
    } else {
      ASSERT_EQ(r.status, status::ok) << r.out;
      EXPECT_EQ(r.out.find("separated"), std::string::npos) << r.out;
      EXPECT_TRUE(std::isfinite(after(r.out, "Beta cv                    = "))) << r.out;
      EXPECT_GT(r.m2ll, 0.0);
    }
  }
}

TEST(Fits, ThresholdProfileBracketsTheHeritability) {
  std::mt19937 g(31);
  const std::vector<Family> fams = affected(g, 150, 0.6, 3);
  ped_class::Ped_data ped = pedfix::build(fams, 0, 3);
  const Result r = fit(ped, 2, {aff_}, 2);
  ASSERT_EQ(r.status, status::ok);
  const double h2 = after(r.out, "Additive genetic variance  = ");
  const auto p = r.out.find("95% Profile likelihood CI  = ");
  ASSERT_NE(p, std::string::npos) << r.out;
  char* end = nullptr;
  const double lo = std::strtod(r.out.c_str() + p + 29, &end);
  const double hi = std::strtod(end + 4, nullptr);
  EXPECT_GT(h2, 0.3) << r.out;
  EXPECT_LT(lo, h2);
  EXPECT_GT(hi, h2);
  EXPECT_GE(lo, 0.0);
  EXPECT_LE(hi, 1.0);
  EXPECT_EQ(r.npar, 2);
}

TEST(Fits, EmpiricalKinshipWithoutMarkersIsThePedigreeRelationship) {
  // No marker in the locus table: the empirical matrix keeps the pedigree
  // relationships, so G fits as A does.
  std::mt19937 g(13);
  ped_class::Ped_data ped = pedfix::build(nuclear(g, 40, 1.0, 0.0), 0, 3);
  const Result a = fit(ped, 2, {qt_});
  const Result ge = fit(ped, 9, {qt_});
  ASSERT_EQ(ge.status, status::ok);
  EXPECT_NEAR(ge.m2ll, a.m2ll, 1e-6);
  EXPECT_EQ(ge.npar, a.npar);
  EXPECT_NE(ge.out.find("Variance components analysis"), std::string::npos);
}

TEST(Fits, ModelNames) {
  const std::vector<std::string> names{"C  ", "A  ", "A+C", "A+D", "A+Q", "A+Q", "C+Q", "A+Q", "G  "};
  for (std::int32_t m = 1; m <= 9; ++m) EXPECT_EQ(varcom::ranmod(m), names[static_cast<std::size_t>(m - 1)]);
}

// ---------------------------------------------------------------------------
// Calibration: data without the tested component.
// ---------------------------------------------------------------------------

TEST(Calibration, HalvedPOfTheSecondComponentAndTheFamilialTest) {
  // ACE on nuclear families generated with A and E only: the halved P of
  // VC = 0.  Families generated with E only: the familial test.
  std::mt19937 g(2024);
  const int reps = 1200;
  int below_c = 0, below_f = 0;
  for (int rep = 0; rep < reps; ++rep) {
    const std::vector<Family> fams = nuclear(g, 40, 1.0, 0.0, 2), nulls = nuclear(g, 40, 0.0, 0.0, 2);
    ped_class::Ped_data ped = pedfix::build(fams, 0, 3);
    const Result r = fit(ped, 3, {qt_}, 1, -2);
    if (r.pval < 0.05) ++below_c;
    ped_class::Ped_data p0 = pedfix::build(nulls, 0, 3);
    const Result f = fit(p0, 2, {qt_}, 1, 0);
    const double chi = after(f.out, "Chi-square testing VG=0    = ");
    if (statfuns::chip(chi, 1) < 0.05) ++below_f;
  }
  const double fc = static_cast<double>(below_c) / reps, ff = static_cast<double>(below_f) / reps;
  EXPECT_GE(fc, 0.035);
  EXPECT_LE(fc, 0.065);
  EXPECT_LE(ff, 0.065);
}

TEST(Calibration, HalvedPOfTheThresholdModel) {
  // Liabilities of nuclear families with an additive part only, affected
  // above the 70% point: the halved P of the common-environment share.
  // With binary outcomes the boundary test is somewhat conservative in
  // small samples (about 0.032 at 60 families); 200 families bring it near
  // its asymptotic level.
  std::mt19937 g(77);
  const int reps = 400;
  int below = 0;
  for (int rep = 0; rep < reps; ++rep) {
    const std::vector<Family> fams = affected(g, 200, 0.5, 2);
    ped_class::Ped_data ped = pedfix::build(fams, 0, 3);
    const Result r = fit(ped, 3, {aff_}, 2, -2);
    if (r.pval < 0.05) ++below;
  }
  const double f = static_cast<double>(below) / reps;
  EXPECT_GE(f, 0.035);
  EXPECT_LE(f, 0.065);
}

TEST(Calibration, MeasuredGenotypeLikelihoodRatio) {
  // The measured-genotype test: an allele dose without effect as a fixed
  // effect of the AE model fitted alone (code 130), against the model
  // without it; nuclear families with an additive part.
  std::mt19937 g(4242);
  std::uniform_int_distribution<int> dose(0, 2);
  const int reps = 800;
  int below = 0;
  for (int rep = 0; rep < reps; ++rep) {
    std::vector<Family> fams = nuclear(g, 40, 1.0, 0.0, 2);
    for (Family& f : fams)
      for (Member& m : f.m) m.t[2] = dose(g);
    ped_class::Ped_data ped = pedfix::build(fams, 0, 3);
    const Result base = fit(ped, 130, {qt_}, 1, -2);
    const Result with = fit(ped, 130, {cv_, qt_}, 1, -2);
    ASSERT_EQ(with.npar - base.npar, 1);
    if (statfuns::chip(base.m2ll - with.m2ll, 1) < 0.05) ++below;
  }
  const double f = static_cast<double>(below) / reps;
  EXPECT_GE(f, 0.035);
  EXPECT_LE(f, 0.065);
}

TEST(Calibration, HalvedPOfTheMarkerLinkedComponentAtAnUnlinkedMarker) {
  // The multipoint linkage fit (A+Q) of nuclear families with an additive
  // part, at a marker inherited independently of the trait.
  std::mt19937 g(9090);
  std::uniform_int_distribution<int> allele(1, 3);
  const int reps = 1000;
  int below = 0;
  for (int rep = 0; rep < reps; ++rep) {
    std::vector<Family> fams = nuclear(g, 40, 1.0, 0.0, 3);
    for (Family& f : fams) {
      const pedfix::Genotype fa{allele(g), allele(g)}, mo{allele(g), allele(g)};
      f.m[0].g = {fa};
      f.m[1].g = {mo};
      for (std::size_t i = 2; i < f.m.size(); ++i) {
        const int a = (g() & 1) ? fa.first : fa.second, b = (g() & 1) ? mo.first : mo.second;
        f.m[i].g = {{std::min(a, b), std::max(a, b)}};
      }
      for (Member& m : f.m) m.g[0] = {std::min(m.g[0].first, m.g[0].second), std::max(m.g[0].first, m.g[0].second)};
    }
    ped_class::Ped_data ped = pedfix::build(fams, 1, 3);
    const Result r = fit(ped, 5, {qt_}, 1, -2, 2, {0, m_});
    ASSERT_EQ(r.status, status::ok);
    if (r.pval < 0.05) ++below;
  }
  const double f = static_cast<double>(below) / reps;
  EXPECT_GE(f, 0.035);
  EXPECT_LE(f, 0.065);
}

}  // namespace
