// The bound-constrained optimizer on test problems with known minima, its
// refusals, the start-point adjustment, the evaluation limit and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/kvtest.hpp"
#include "numerics/bobyqa_optimizer.hpp"

namespace bo = bobyqa_optimizer;

namespace {

// The last + 1 pays for the unused slot 0 of 1-based indexing: n = 2 and npt = 5 give 70 + 21 + 1
// = 92 elements.
std::vector<double> work(int n, int npt) {
  return std::vector<double>((npt + 5) * (npt + n) + 3 * n * (n + 5) / 2 + 1, 0.0);
}

struct Counting {
  int calls = 0;
  std::vector<double> first;
};

// Runs with bobyqa_liktyp 1 and the objective in the first slot.
void run(const bo::Objective& fn, int n, int npt, std::vector<double>& x,
         const std::vector<double>& xl, const std::vector<double>& xu, double rhobeg,
         double rhoend, int iprint, int maxfun) {
  // The optimizer takes its objective from globals, not from an argument. The slot is emptied
  // after the call because the callers' lambdas capture locals by reference and must not outlive
  // them there.
  bo::bobyqa_liktyp = 1;
  bo::mvnlik_objective = fn;
  auto w = work(n, npt);
  bo::bobyqa(n, npt, x, xl, xu, rhobeg, rhoend, iprint, maxfun, w);
  bo::mvnlik_objective = nullptr;
}

double target(std::int32_t, const std::vector<double>& x) {
  return std::pow(x[1] - 3, 2) + std::pow(x[2] + 1, 2);
}

TEST(Bobyqa, NptOutsideItsInterval) {
  // With n = 2 the interval runs from n + 2 = 4 to (n + 1)(n + 2) / 2 = 6, so 3 and 7 lie just
  // outside either end.
  for (int npt : {3, 7}) {
    // A marker value: a refusal must leave the evaluation count as it found it.
    bo::bobyqa_funeval = 77;
    std::vector<double> x = {0, 1, 1};
    int calls = 0;
    const std::string out = kvtest::capture([&] {
      run([&](std::int32_t, const std::vector<double>&) { return ++calls, 0.0; }, 2, npt, x,
          {0, 0, 0}, {0, 2, 2}, 0.1, 1e-6, 0, 100);
    });
    EXPECT_EQ(out, "\n    Return from BOBYQA because NPT is not in the required interval\n");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(bo::bobyqa_funeval, 77);
  }
}

TEST(Bobyqa, BoundsCloserThanTwiceRhobeg) {
  std::vector<double> x = {0, 0.5, 0.5};
  int calls = 0;
  const std::string out = kvtest::capture([&] {
    // The second variable has a width of 0.15, under 2 * 0.1 = 0.2, while the first has 2. One
    // narrow pair is enough to refuse the whole run.
    run([&](std::int32_t, const std::vector<double>&) { return ++calls, 0.0; }, 2, 5, x,
        {0, 0, 0}, {0, 2, 0.15}, 0.1, 1e-6, 0, 100);
  });
  EXPECT_EQ(out,
            "\n    Return from BOBYQA because one of the differences XU(I)-XL(I)\n"
            "       is less than 2*RHOBEG.\n");
  EXPECT_EQ(calls, 0);
}

TEST(Bobyqa, MinimumOnTheBoundsAndStartMovedOntoThem) {
  // Start outside [0, 2]^2: x1 above, x2 below; the first evaluation is at
  // the nearer bounds (2, 0).
  Counting c;
  std::vector<double> x = {0, 5, -3};
  run(
      [&](std::int32_t n, const std::vector<double>& p) {
        // Copied on the first call only, since later calls pass other points.
        if (c.calls++ == 0) c.first = p;
        return target(n, p);
      },
      2, 5, x, {0, 0, 0}, {0, 2, 2}, 0.1, 1e-8, 0, 500);
  // Slot 0 is counted too, and the assertion guards the indexing that follows.
  ASSERT_EQ(c.first.size(), 3u);
  EXPECT_EQ(c.first[1], 2.0);
  EXPECT_EQ(c.first[2], 0.0);
  // The free minimum of target is (3, -1), outside the box in both variables, so the best allowed
  // point is the corner (2, 0).
  EXPECT_NEAR(x[1], 2.0, 1e-8);
  EXPECT_NEAR(x[2], 0.0, 1e-8);
  EXPECT_EQ(bo::bobyqa_funeval, c.calls);
}

TEST(Bobyqa, InteriorMinimaOfTestProblems) {
  struct Case {
    bo::Objective fn;
    std::vector<double> start, best;
    double tol;
  };
  const std::vector<Case> cases = {
      {[](std::int32_t, const std::vector<double>& x) {
         return 100 * std::pow(x[2] - x[1] * x[1], 2) + std::pow(1 - x[1], 2);
       },
       {0, -1.2, 1}, {0, 1, 1}, 1e-4},
      {[](std::int32_t, const std::vector<double>& x) {  // a shifted quadratic in four variables
         double s = 0;
         for (int i = 1; i <= 4; ++i) s += i * std::pow(x[i] - 0.1 * i, 2);
         // The cross term couples two variables without moving the minimum: with a and b the
         // offsets of x1 and x2, a^2 + ab + 2b^2 is positive unless both are zero.
         return s + (x[1] - 0.1) * (x[2] - 0.2);
       },
       {0, 1, 1, 1, 1}, {0, 0.1, 0.2, 0.3, 0.4}, 1e-6},
  };
  for (const Case& k : cases) {
    const int n = static_cast<int>(k.start.size()) - 1;
    // Bounds this wide never bind, so the search is in effect unconstrained.
    std::vector<double> x = k.start, xl(n + 1, -1e99), xu(n + 1, 1e99);
    run(k.fn, n, 2 * n + 1, x, xl, xu, 0.5, 1e-9, 0, 5000);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(x[i], k.best[i], k.tol) << i;
    // Staying under the limit shows that the run ended by converging to rhoend and not by running
    // out of evaluations.
    EXPECT_LT(bo::bobyqa_funeval, 5000);
  }
}

TEST(Bobyqa, MaxfunReached) {
  std::vector<double> x = {0, -1.2, 1};
  const std::string out = kvtest::capture([&] {
    // Twenty evaluations are too few to follow this curved valley to (1, 1) at rhoend 1e-9, so the
    // limit is what ends the run.
    run([](std::int32_t, const std::vector<double>& p) {
          return 100 * std::pow(p[2] - p[1] * p[1], 2) + std::pow(1 - p[1], 2);
        },
        2, 5, x, {0, -5, -5}, {0, 5, 5}, 0.5, 1e-9, 1, 20);
  });
  EXPECT_EQ(bo::bobyqa_funeval, 20);
  EXPECT_NE(out.find("\n    Return from BOBYQA because CALFUN has been called MAXFUN times.\n"),
            std::string::npos);
  EXPECT_NE(out.find("\n    At the return from BOBYQA     Number of function values =    20\n"),
            std::string::npos);
}

TEST(Bobyqa, EvaluationTrace) {
  std::vector<double> x = {0, 1, 1};
  // maxfun = 1 ends the run after the starting point, and iprint = 3 asks for a line per
  // evaluation. The start is 1 away from each bound, more than rhobeg = 0.5, so it is not shifted.
  const std::string out = kvtest::capture(
      [&] { run(target, 2, 5, x, {0, 0, 0}, {0, 2, 2}, 0.5, 0.1, 3, 1); });
  // One evaluation at (1, 1): F = 4 + 4 = 8.
  EXPECT_EQ(out.substr(0, out.find("    Return")),
            "\n    Function number     1    F =  8.0000000000D+00    The corresponding X is:\n"
            "     1.000000D+00   1.000000D+00\n\n");
}

TEST(Bobyqa, LiktypChoosesTheObjective) {
  int mvn = 0, mft = 0;
  // Both slots are filled with separate counters, so a call to the wrong one shows up in mvn.
  bo::mvnlik_objective = [&](std::int32_t n, const std::vector<double>& p) {
    return ++mvn, target(n, p);
  };
  bo::mftlik_objective = [&](std::int32_t n, const std::vector<double>& p) {
    return ++mft, target(n, p);
  };
  bo::bobyqa_liktyp = 2;
  std::vector<double> x = {0, 1, 1};
  auto w = work(2, 5);
  // Called directly because run would set bobyqa_liktyp back to 1.
  bo::bobyqa(2, 5, x, {0, 0, 0}, {0, 2, 2}, 0.1, 1e-4, 0, 200, w);
  EXPECT_EQ(mvn, 0);
  EXPECT_EQ(mft, bo::bobyqa_funeval);
  // The globals outlast this test, and both lambdas refer to its local counters.
  bo::bobyqa_liktyp = 1;
  bo::mvnlik_objective = nullptr;
  bo::mftlik_objective = nullptr;
}

}  // namespace
