// Separation of the outcomes of a logistic likelihood: hand cases of
// complete, quasi-complete and no separation, a design with an aliased
// column, and a random comparison with the rule of one covariate and an
// intercept (separated exactly when the cases' values and the controls'
// values do not interleave).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "numerics/separation.hpp"

namespace {

// The signed rows s (1, x...) of cases (y = 1) and controls (y = 0).
std::vector<double> signed_rows(const std::vector<std::vector<double>>& x, const std::vector<int>& y) {
  const std::size_t p = x.front().size() + 1;
  std::vector<double> a(1, 0.0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double s = y[i] == 1 ? 1.0 : -1.0;
    a.push_back(s);
    for (double v : x[i]) a.push_back(s * v);
  }
  (void)p;
  return a;
}

bool separated(const std::vector<std::vector<double>>& x, const std::vector<int>& y) {
  const std::vector<double> a = signed_rows(x, y);
  return separation::separated(static_cast<std::int32_t>(x.size()), static_cast<std::int32_t>(x.front().size() + 1),
                               a);
}

TEST(Separation, HandCases) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> x;
    std::vector<int> y;
    bool want;
  };
  const std::vector<Case> cases = {
      {"cases above every control", {{1}, {2}, {3}, {4}}, {0, 0, 1, 1}, true},
      {"cases below every control", {{1}, {2}, {3}, {4}}, {1, 1, 0, 0}, true},
      {"interleaved", {{1}, {2}, {3}, {4}}, {0, 1, 0, 1}, false},
      {"a tie at the boundary (quasi-complete)", {{1}, {2}, {2}, {3}}, {0, 0, 1, 1}, true},
      {"one value only, both outcomes", {{2}, {2}, {2}}, {0, 1, 1}, false},
      {"all cases", {{1}, {2}}, {1, 1}, true},
      // A marker's allele count: every carrier a case, some non-carriers
      // cases too: quasi-complete.
      {"carriers all cases", {{0}, {0}, {0}, {1}, {2}, {1}}, {0, 0, 1, 1, 1, 1}, true},
      {"carriers of both outcomes", {{0}, {0}, {0}, {1}, {2}, {1}}, {0, 0, 1, 1, 0, 1}, false},
      // Two covariates: separated by their sum only.
      {"separated by a combination", {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}}, {0, 0, 0, 1, 1, 1}, true},
      {"no combination separates", {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}}, {0, 1, 0, 1, 0, 1}, false},
      // An aliased copy of a column changes nothing.
      {"aliased copy, separated", {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {0, 0, 1, 1}, true},
      {"aliased copy, not separated", {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {0, 1, 0, 1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(separated(c.x, c.y), c.want) << c.what;
  EXPECT_FALSE(separation::separated(0, 2, {0.0}));
}

TEST(Separation, AgreesWithTheRuleOfOneCovariate) {
  std::mt19937 g(5);
  int seen_separated = 0, seen_not = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    const int n = 2 + static_cast<int>(g() % 9);
    std::vector<std::vector<double>> x;
    std::vector<int> y;
    for (int i = 0; i < n; ++i) {
      x.push_back({static_cast<double>(g() % 5)});
      y.push_back(static_cast<int>(g() % 2));
    }
    double cmin = 1e9, cmax = -1e9, umin = 1e9, umax = -1e9;
    bool cases = false, controls = false;
    for (int i = 0; i < n; ++i) {
      const double v = x[static_cast<std::size_t>(i)][0];
      if (y[static_cast<std::size_t>(i)] == 1) {
        cases = true;
        cmin = std::min(cmin, v);
        cmax = std::max(cmax, v);
      } else {
        controls = true;
        umin = std::min(umin, v);
        umax = std::max(umax, v);
      }
    }
    const bool one_value = std::min(cmin, umin) == std::max(cmax, umax);
    const bool want = !cases || !controls || (!one_value && (umax <= cmin || cmax <= umin));
    (want ? seen_separated : seen_not)++;
    ASSERT_EQ(separated(x, y), want) << "trial " << trial;
  }
  EXPECT_GT(seen_separated, 100);
  EXPECT_GT(seen_not, 100);
}

}  // namespace
