// The variable-metric and Brent minimisers on textbook test problems, with
// their limits, faults and messages.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/kvtest.hpp"
#include "foundations/timelib.hpp"
#include "numerics/as319.hpp"
#include "numerics/brent.hpp"
#include "numerics/varmet_optimizer.hpp"

namespace vm = varmet_optimizer;

namespace {

// Parameters are 1-based here, so slot 0 of x is unused. The value is 0 at (1, 1); the start
// (-1.2, 1) gives 100 * 0.44^2 + 2.2^2 = 24.2.
double rosenbrock(std::int32_t, const std::vector<double>& x) {
  return 100 * std::pow(x[2] - x[1] * x[1], 2) + std::pow(1 - x[1], 2);
}

TEST(Varmet, MinimisesTestProblems) {
  struct Case {
    vm::Objective fn;
    std::vector<double> start, best;
    // A negative tol marks the case whose answer is computed in the loop; its best stays empty and
    // must not be indexed.
    double tol;
  };
  const std::vector<Case> cases = {
      // The forward-difference gradient limits the accuracy in the flat valley.
      {rosenbrock, {0, -1.2, 1}, {0, 1, 1}, 1e-2},
      {[](std::int32_t, const std::vector<double>& x) {
         return std::pow(x[1] - 3, 2) + 10 * std::pow(x[2] + 1, 2) + x[1] * x[2];
       },
       {0, 0, 0}, {}, -1},
      {[](std::int32_t, const std::vector<double>& x) {  // Powell's singular-free quartic bowl
         // The fourth power is very flat near x1 = 1: an error of 0.03 raises the value by only
         // about 8e-7, hence the wide 3e-2 tolerance.
         return std::pow(x[1] - 1, 4) + std::pow(x[2] + 2, 2) + std::pow(x[3], 2);
       },
       {0, 0, 0, 1}, {0, 1, -2, 0}, 3e-2},
  };
  for (const Case& c : cases) {
    std::vector<double> b = c.start;
    double fmin = 0;
    std::int32_t maxfn = 5000;
    int ifault = -1;
    // The dimension is size() - 1 because of the unused slot 0. The vector b carries the start in
    // and the minimiser out, so each case works on its own copy.
    vm::varmet(c.fn, static_cast<std::int32_t>(b.size()) - 1, b, fmin, 1e-10, 1e-4, maxfn,
               ifault, 0);
    EXPECT_EQ(ifault, 0);
    if (c.tol < 0) {
      // Stationary point of the quadratic: 2(x1 - 3) + x2 = 0, 20(x2 + 1) + x1 = 0.
      const double x2 = -23 / 19.5, x1 = 3 - x2 / 2;
      // Putting x1 = 3 - x2/2 into the second equation gives 19.5 x2 = -23, so x2 is about -1.1795
      // and x1 about 3.5897.
      EXPECT_NEAR(b[1], x1, 1e-4);
      EXPECT_NEAR(b[2], x2, 1e-4);
      continue;
    }
    for (std::size_t i = 1; i < b.size(); ++i) EXPECT_NEAR(b[i], c.best[i], c.tol) << i;
    EXPECT_GT(as319::ifn, as319::ig);
  }
}

TEST(Varmet, MaxfnZeroMeansThousand) {
  std::vector<double> b = {0, 2};
  double fmin = 0;
  std::int32_t maxfn = 0;
  int ifault = -1;
  vm::varmet([](std::int32_t, const std::vector<double>& x) { return x[1] * x[1]; }, 1, b, fmin,
             1e-10, 1e-4, maxfn, ifault, 0);
  EXPECT_EQ(maxfn, 1000);
  EXPECT_EQ(ifault, 0);
  EXPECT_NEAR(b[1], 0.0, 1e-4);
}

TEST(Varmet, OverrunAndItsMessage) {
  std::vector<double> b = {0, -1.2, 1};
  double fmin = 0;
  std::int32_t maxfn = 10;
  int ifault = -1;
  vm::varmet(rosenbrock, 2, b, fmin, 1e-10, 1e-4, maxfn, ifault, 0);
  EXPECT_EQ(ifault, 4);
  // The limit is no hard cap: the evaluation count has already passed 10 when the run stops.
  EXPECT_GT(as319::ifn, 10);
  EXPECT_EQ(kvtest::capture([] { vm::vmerr(4, 1000); }),
            "\nERROR: Exceeded 1000 evaluations.\n\n");
}

TEST(Varmet, FaultTexts) {
  struct Case {
    int code;
    const char* out;
  };
  for (const Case& c : std::vector<Case>{
           {1, "\nERROR: Likelihood undefined at initial value.\n\n"},
           {2, "\nERROR: Gradient undefined in too many dims.\n\n"},
           {3, "\nERROR: Unable to find minimum.\n\n"},
           {5, "\nERROR: Terminated by user prematurely.\n\n"},
           {0, ""},
           {6, ""}}) {
    // Codes 0 and 6 print nothing; the limit of 10 appears in none of these texts.
    EXPECT_EQ(kvtest::capture([&] { vm::vmerr(c.code, 10); }), c.out) << c.code;
  }
}

TEST(Varmet, InterruptAndUndefinedObjective) {
  std::vector<double> b = {0, -1.2, 1};
  double fmin = 0;
  std::int32_t maxfn = 1000;
  int ifault = -1;
  interrupt::irupt = 1;
  vm::varmet(rosenbrock, 2, b, fmin, 1e-10, 1e-4, maxfn, ifault, 0);
  // The flag is global, so it is cleared straight after the call; left set, it would also stop the
  // fits that follow.
  interrupt::irupt = 0;
  EXPECT_EQ(ifault, 5);
  b = {0, 1};
  vm::varmet(
      [](std::int32_t, const std::vector<double>&) {
        // An undefined value is signalled through this shared flag, not through the return value.
        as319::ler = 1;
        return 0.0;
      },
      1, b, fmin, 1e-10, 1e-4, maxfn, ifault, 0);
  EXPECT_EQ(ifault, 1);
  // Defined only at the start point: every gradient direction is undefined.
  b = {0, 1, 1, 1};
  vm::varmet(
      [](std::int32_t, const std::vector<double>& x) {
        // Nothing in the test clears the flag the previous objective left at 1. Fault 2 instead of
        // 1 therefore relies on varmet resetting it.
        if (x[1] != 1 || x[2] != 1 || x[3] != 1) as319::ler = 1;
        return 0.0;
      },
      3, b, fmin, 1e-10, 1e-4, maxfn, ifault, 0);
  EXPECT_EQ(ifault, 2);
}

TEST(Varmet, TraceLines) {
  std::vector<double> b = {0, 2};
  double fmin = 0;
  std::int32_t maxfn = 1000;
  int ifault = -1;
  const std::string out = kvtest::capture([&] {
    // The last argument, 0 in the other tests, is 2 here and turns the trace on.
    vm::varmet([](std::int32_t, const std::vector<double>& x) { return x[1] * x[1]; }, 1, b, fmin,
               1e-10, 1e-4, maxfn, ifault, 2);
  });
  // The first evaluation: ifn 1, f = 4 in G12.6, the parameter 2 in F12.6.
  EXPECT_EQ(out.substr(0, out.find('\n')), "   1 4.00000         2.000000");
}

TEST(Brent, MinimumOfParabola) {
  const double x = brent::brent(0, 1, [](double& t) { return (t - 0.3) * (t - 0.3); }, 1e-12);
  // With the spacing used in the next test, the error near 0.3 is at most about 2 * 1.05e-8 * 0.3
  // = 6.3e-9, whatever the smaller tol asks.
  EXPECT_NEAR(x, 0.3, 1e-8);
}

TEST(Brent, IncreasingFunctionEndsAtTheLowerEnd) {
  const double tol = 0.001;
  const double x = brent::brent(0.5, 2, [](double& t) { return std::exp(t); }, tol);
  // The search closes in on the end from inside and stops within twice its step tolerance, here
  // about 2 * 0.001 / 3 = 6.7e-4.
  EXPECT_LE(x - 0.5, 2 * (std::sqrt(std::ldexp(1.0, -53)) * std::fabs(x) + tol / 3));
  EXPECT_GE(x, 0.5);
}

TEST(Brent, NonSmoothAndShiftedMinima) {
  struct Case {
    double a, b, want;
    std::function<double(double&)> f;
  };
  const std::vector<Case> cases = {
      {-1, 1, -0.25, [](double& t) { return std::fabs(t + 0.25); }},
      {0, 4, std::sqrt(2.0), [](double& t) { return std::pow(t * t - 2, 2); }},
      {0, 3.5, M_PI, [](double& t) { return std::cos(t); }},
  };
  // The largest abscissa, pi, sets the bound: 2 * 1.05e-8 * 3.14 is about 6.6e-8, just under 1e-7.
  for (const auto& c : cases) EXPECT_NEAR(brent::brent(c.a, c.b, c.f, 1e-10), c.want, 1e-7);
}

}  // namespace
