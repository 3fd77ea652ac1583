// What elimination does to a pedigree it finds inconsistent, as the caller
// asks: the default filled-in state, keeping the genotypes for a caller that
// is going to stop, and counting the observed genotypes the filled-in state
// replaces for a caller that goes on.
#include <gtest/gtest.h>

#include "common/pedbuilder.hpp"
#include "common/kvtest.hpp"

#include "checks/genotype_elimination.hpp"

// The routines under test, by their plain names.
using namespace genotype_elimination;

namespace {

using namespace checks_fixture;

// Grandparents 1/1 x 1/1, their untyped son 4 married to 3 (2/2), and a
// grandson 2/2: no nuclear family shows it, elimination does (two sets
// emptied: the son's and his wife's).
std::vector<Pedigree> grandparent_conflict() {
  return {{"P", {{"1", "0", "0", male, {{1, 1}}}, {"2", "0", "0", female, {{1, 1}}},
                 {"3", "0", "0", female, {{2, 2}}}, {"4", "1", "2", male, {}},
                 {"5", "4", "3", male, {{2, 2}}}}}};
}

struct Policy_case {
  const char* name;
  bool keep;
  bool count;
  std::vector<Genotype> after;  // members 1..5 after the call
  std::int32_t discarded;
};

}  // namespace

TEST(ExcludePolicy, InconsistentPedigreeIsFilledInKeptOrCounted) {
  const Genotype filled(-1, -1);
  const std::vector<Policy_case> cases = {
      {"default", false, false, {filled, filled, filled, filled, filled}, 0},
      {"keep", true, true, {{1, 1}, {1, 1}, {2, 2}, {X, X}, {2, 2}}, 0},
      {"count", false, true, {filled, filled, filled, filled, filled}, 4},
  };
  for (const Policy_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = dataset(grandparent_conflict(), 1);
    Loci l = loci({{"m", 1}});
    std::int32_t np = 0, ni = 0, nd = 0;
    Inconsistency_policy policy;
    policy.keep = c.keep;
    if (c.count) policy.discarded = &nd;
    kvtest::capture([&] { exclude(0, l.nloci, l.loc, l.loctyp, l.locpos, w, np, ni, -2, policy); });
    EXPECT_EQ(np, 2);
    EXPECT_EQ(ni, 0);
    EXPECT_EQ(nd, c.discarded);
    for (std::int32_t i = 1; i <= 5; ++i) EXPECT_EQ(geno(w, i), c.after[static_cast<std::size_t>(i - 1)]) << i;
  }
}
