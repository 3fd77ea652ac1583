// Breeding-value prediction: the inverse relationship matrix against the
// relationship matrix itself, closed-form BLUPs of small pedigrees, the
// command's table, and the solution of Henderson's equations against R.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "foundations/basics.hpp"
#include "foundations/status.hpp"
#include "numerics/as164_class.hpp"
#include "pedigree/kinship.hpp"
#include "quantgen/blup.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::Member;

constexpr double miss = basics::missing_real;
std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

// Three generations without inbreeding: founders 1, 2, 3; children 4, 5 of
// 1 x 2; 6, 7 of 5 x 3 (a spouse marrying in); 8 the MZ co-twin of 7.
Family three_generations(const std::vector<double>& y) {
  std::vector<Member> m{Member(0, 0, male), Member(0, 0, female), Member(0, 0, female), Member(1, 2, male),
                        Member(1, 2, male),   Member(5, 3, female), Member(5, 3, male),   Member(5, 3, male, {}, {}, 7)};
  for (std::size_t i = 0; i < m.size(); ++i) m[i].t = {i < y.size() ? y[i] : miss};
  Family f(3, m);
  return f;
}

struct Solved {
  std::vector<double> u;
  double mean = 0.0;
  std::int32_t nobs = 0;
  int status = 0;
};

Solved solve(const ped_class::Ped_data& ped, std::int32_t k, double h2) {
  const std::int32_t n = ped.num[uz(k)] - ped.num[uz(k - 1)];
  as164_class::cov.assign(uz((n + 2) * (n + 3) / 2 + 1), 0.0);
  std::vector<double> ainv(uz(kinship::kinsize(n) + 1), 0.0);
  Solved s;
  s.u.assign(uz(n + 3), 0.0);
  s.status = blup::blup((1.0 - h2) / h2, 1, k, ped, ainv, s.u, s.mean, s.nobs);
  as164_class::cov.clear();
  return s;
}

TEST(InverseRelationship, TimesTheRelationshipMatrixIsTheIdentity) {
  // A nuclear family and a three-generation pedigree.
  ped_class::Ped_data ped = pedfix::build(
      {Family(2, {Member(0, 0, male), Member(0, 0, female), Member(1, 2, male), Member(1, 2, female)}),
       three_generations({})},
      0, 1);
  for (std::int32_t k = 1; k <= 2; ++k) {
    const std::int32_t n = ped.num[uz(k)] - ped.num[uz(k - 1)];
    std::vector<double> a(uz(kinship::kinsize(n) + 1), 0.0), ainv(a.size(), -7.0);
    kinship::kinship(k, ped, a);
    blup::invkin(k, ped, ainv);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        double s = 0.0;
        for (int l = 1; l <= n; ++l) s += ainv[uz(kinship::kinpos(i, l))] * a[uz(kinship::kinpos(l, j))];
        // MZ co-twins are solved as full sibs: A's twin columns differ
        // from the sib columns A^-1 assumes, so leave them out.
        if (k == 2 && j >= 7) continue;
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << "pedigree " << k << " (" << i << ", " << j << ")";
      }
  }
}

TEST(Blup, ClosedFormsOfSmallPedigrees) {
  // Unrelated observed founders: u_i = h2 (y_i - mean), the mean the raw
  // average; a lone observed member: u = 0 and the mean its value.
  ped_class::Ped_data ped = pedfix::build(
      {Family(3, {Member(0, 0, male, {}, {1.0}), Member(0, 0, female, {}, {4.0}), Member(0, 0, male, {}, {7.0})}),
       Family(1, {Member(0, 0, male, {}, {2.5})}),
       // Observed parents, unobserved child: the child's BLUP is the
       // parents' average.
       Family(2, {Member(0, 0, male, {}, {3.0}), Member(0, 0, female, {}, {9.0}), Member(1, 2, male, {}, {miss})})},
      0, 1);
  for (double h2 : {0.01, 0.3, 0.99}) {
    const Solved a = solve(ped, 1, h2);
    EXPECT_EQ(a.status, status::ok);
    EXPECT_EQ(a.nobs, 3);
    EXPECT_NEAR(a.mean, 4.0, 1e-10);
    EXPECT_NEAR(a.u[1], h2 * -3.0, 1e-10);
    EXPECT_NEAR(a.u[2], 0.0, 1e-10);
    EXPECT_NEAR(a.u[3], h2 * 3.0, 1e-10);
    const Solved b = solve(ped, 2, h2);
    EXPECT_NEAR(b.u[1], 0.0, 1e-12);
    EXPECT_NEAR(b.mean, 2.5, 1e-12);
    const Solved c = solve(ped, 3, h2);
    EXPECT_EQ(c.nobs, 2);
    EXPECT_NEAR(c.u[1], h2 * -3.0, 1e-10);
    EXPECT_NEAR(c.u[3], 0.5 * (c.u[1] + c.u[2]), 1e-10);
  }
}

TEST(Blup, CommandTableSavesAndRefusesEmptyData) {
  // Trait in column 1, the save column 2.
  ped_class::Ped_data ped = pedfix::build(
      {Family(1, {Member(0, 0, male, {}, {2.5, miss})}),
       Family(2, {Member(0, 0, male, {}, {3.0, miss}), Member(0, 0, female, {}, {9.0, miss}),
                  Member(1, 2, male, {}, {miss, miss})}),
       Family(1, {Member(0, 0, male, {}, {8.0, miss})}, 0)},
      0, 2);
  int st = -1;
  const std::string out = kvtest::capture([&] { st = blup::doblup("y", 1, 0.5, 2, ped, 0); });
  EXPECT_EQ(st, status::ok);
  const std::string expected =
      "\n"
      "--------------------------------------------\n"
      "BLUPs for \"y\" with H2 = 50.0%\n"
      "--------------------------------------------\n"
      "Pedigree     Individual Observed    BLUP    FamMean   Residual\n"
      "------------ ---------- --------- --------- --------- ---------\n"
      "F1           1             2.5000    0.0000    2.5000    0.0000\n"
      "F2           1             3.0000   -1.5000    6.0000   -1.5000\n"
      "F2           2             9.0000    1.5000    6.0000    1.5000\n"
      "F2           3              x        0.0000    6.0000    0.0000\n"
      "\n"
      // (1 x 2.5 + 2 x 6) / 3 and (0 + 2.25 + 2.25) / 3.
      "Overall intercept       =      4.8333\n"
      "Mean Square Error (VE)  =      1.5000\n";
  EXPECT_EQ(out, expected);
  EXPECT_NEAR(ped_class::plocus_el(ped, 2, 2), -1.5, 1e-12);
  EXPECT_NEAR(ped_class::plocus_el(ped, 4, 2), 0.0, 1e-12);
  // The inactive pedigree keeps its value.
  EXPECT_EQ(ped_class::plocus_el(ped, 5, 2), miss);
  // Saving at print level -1: heading and summary only.
  const std::string quiet = kvtest::capture([&] { st = blup::doblup("y", 1, 0.5, 2, ped, -1); });
  EXPECT_EQ(quiet.find("Pedigree"), std::string::npos);
  EXPECT_NE(quiet.find("Overall intercept"), std::string::npos);
  // Nothing observed in the active pedigrees: a note, no NaN summary,
  // nothing saved.
  ped_class::Ped_data empty = pedfix::build({Family(1, {Member(0, 0, male, {}, {miss, 5.0})})}, 0, 2);
  const std::string none = kvtest::capture([&] { st = blup::doblup("y", 1, 0.5, 2, empty, 0); });
  EXPECT_EQ(st, status::blup_no_observed);
  EXPECT_NE(none.find("NOTE:  "), std::string::npos);
  EXPECT_EQ(none.find("NaN"), std::string::npos);
  EXPECT_DOUBLE_EQ(ped_class::plocus_el(empty, 1, 2), 5.0);
}

TEST(Blup, HendersonEquationsAgreeWithR) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript not available";
  const std::vector<double> y{1.2, miss, 3.1, 0.4, 2.2, miss, 1.9, 2.6};
  ped_class::Ped_data ped = pedfix::build({three_generations(y)}, 0, 1);
  const double h2 = 0.35;
  const Solved s = solve(ped, 1, h2);
  // R: A by the tabular method, then the mixed model equations in full.
  std::ostringstream r;
  r << "fa <- c(0,0,0,1,1,5,5,5); mo <- c(0,0,0,2,2,3,3,3); n <- 8\n"
       "A <- diag(n)\n"
       "for (i in 1:n) { if (fa[i] > 0) { for (j in 1:(i-1)) { A[i,j] <- A[j,i] <- (A[j,fa[i]] + A[j,mo[i]])/2 }; "
       "A[i,i] <- 1 + A[fa[i],mo[i]]/2 } }\n"
       "A[8,7] <- A[7,8] <- 1; A[8,8] <- 1\n"
       "y <- c(1.2,NA,3.1,0.4,2.2,NA,1.9,2.6); o <- !is.na(y)\n"
       // MZ twins enter the inverse as full sibs.
       "A2 <- A; A2[8,7] <- A2[7,8] <- A[7,6]\n"
       "Z <- diag(n)[o,]; X <- matrix(1, sum(o), 1); lam <- (1 - "
    << h2
    << ")/"
    << h2
    << "\n"
       "C <- rbind(cbind(t(Z) %*% Z + lam * solve(A2), t(Z) %*% X), cbind(t(X) %*% Z, t(X) %*% X))\n"
       "s <- solve(C, c(t(Z) %*% y[o], sum(y[o])))\n"
       "cat(sprintf('%.15g', s), sep='\\n')\n";
  const std::vector<double> want = rpeer::run(r.str());
  ASSERT_EQ(want.size(), 9u);
  for (int i = 1; i <= 8; ++i) EXPECT_NEAR(s.u[uz(i)], want[uz(i - 1)], 1e-9) << "member " << i;
  EXPECT_NEAR(s.mean, want[8], 1e-9);
}

}  // namespace
