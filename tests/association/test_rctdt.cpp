// The reconstruction-combined TDT on small sibship datasets: the
// reconstruction of untyped parents, which sibships are used, the
// replicates of one sibship, the r x c likelihood-ratio test, and the
// printed results (summary line, tables, sibship listing).
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "association/rctdt.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "numerics/statfuns.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;
using pedfix::X;
using rctdt::Genotypes;
using rctdt::Parents;

const std::string name = "m1                  ";
constexpr double aff = 2.0, unaff = 1.0;

// A working genotype table of the given rows 1..n.
Genotypes table(const std::vector<std::array<std::int32_t, 2>>& rows) {
  Genotypes g(1, {X, X});
  g.insert(g.end(), rows.begin(), rows.end());
  return g;
}

struct Kid {
  Genotype g;
  double t;
};

// A nuclear family: the two founders, then their children.
Family nuclear(Genotype fa, Genotype mo, const std::vector<Kid>& kids) {
  std::vector<Member> m = {Member(0, 0, male, {fa}), Member(0, 0, female, {mo})};
  for (std::size_t k = 0; k < kids.size(); ++k)
    m.push_back(Member(1, 2, k % 2 == 0 ? male : female, {kids[k].g}, {kids[k].t}));
  return Family(2, m);
}

struct Options {
  std::int32_t iter = 200, mincnt = 20, fba = 1;
  double threshold = basics::missing_real;
  std::int32_t code = 0;
};

std::string run(const ped_class::Ped_data& ped, std::int32_t plevel, Options r = {}) {
  assoc::Settings s;
  s.traitcol = 1;
  s.code = r.code;
  s.threshold = r.threshold;
  s.iter = r.iter;
  s.mincnt = r.mincnt;
  s.fbatimp = r.fba;
  return capture([&] { rctdt::rctdt(s, {name, 1, 1, false}, ped, plevel); });
}

using pedbuilder::lines;

bool contains(const std::string& out, const std::string& line) {
  const auto ls = lines(out);
  return std::find(ls.begin(), ls.end(), line) != ls.end();
}

// The words of a summary line after the 20-character name.
std::vector<std::string> fields(const std::string& line) {
  std::istringstream w(line.substr(20));
  std::vector<std::string> f;
  for (std::string x; w >> x;) f.push_back(x);
  return f;
}

// ---------------------------------------------------------------------------
// Reconstruction.

struct Parimp_case {
  const char* what;
  Parents in;
  std::vector<std::array<std::int32_t, 2>> kids;
  Parents out;
  std::int32_t npar;
};

TEST(Rctdt, ParimpReconstructsWhatTheChildrenShow) {
  const std::vector<Parimp_case> cases = {
      {"1/2 1/3 2/3, parents untyped", {X, X, X, X}, {{1, 2}, {1, 3}, {2, 3}}, {-1, -3, -2, -3}, 4},
      {"1/2 3/4, parents untyped", {X, X, X, X}, {{1, 2}, {3, 4}}, {-1, -3, -2, -4}, 4},
      // The first heterozygous member is the reference, whatever comes first.
      {"2/2 1/2 1/3 2/3", {X, X, X, X}, {{2, 2}, {1, 2}, {1, 3}, {2, 3}}, {-1, -3, -2, -3}, 4},
      // The neither-class pair turned so that Q goes with B (X = 3 shown
      // with B): father 1/4, mother 2/3.
      {"1/2 1/3 3/4", {X, X, X, X}, {{1, 2}, {1, 3}, {3, 4}}, {-1, -4, -2, -3}, 4},
      // ... and so that P goes with A when a B carrier shows Y = P.
      {"1/2 2/3 3/4", {X, X, X, X}, {{1, 2}, {2, 3}, {3, 4}}, {-1, -3, -2, -4}, 4},
      {"1/2 2/4 3/4", {X, X, X, X}, {{1, 2}, {2, 4}, {3, 4}}, {-1, -4, -2, -3}, 4},
      // Homozygous children only: both parents carry the reference allele.
      {"1/1 2/2", {X, X, X, X}, {{1, 1}, {2, 2}}, {-1, -2, -1, -2}, 4},
      // One child: one allele of each parent.
      {"1/2 alone", {X, X, X, X}, {{1, 2}}, {X, -1, X, -2}, 2},
      {"untyped children skipped", {X, X, X, X}, {{X, X}, {1, 2}, {X, X}, {3, 4}}, {-1, -3, -2, -4}, 4},
      // All children 1/2 with the mother typed 1/2: nothing to tell.
      {"1/2 1/2, mother 1/2", {X, X, 1, 2}, {{1, 2}, {1, 2}}, {X, X, 1, 2}, 2},
      {"1/2 1/2, father 1/2", {1, 2, X, X}, {{1, 2}, {1, 2}}, {1, 2, X, X}, 2},
      // Mother typed as the A parent: the father is the B parent.
      {"1/2 2/3, mother 1/3", {X, X, 1, 3}, {{1, 2}, {2, 3}}, {X, -2, 1, 3}, 3},
      // Mother carrying B of a partial B candidate: the father is A's.
      {"1/2 2/3, mother 2/4", {X, X, 2, 4}, {{1, 2}, {2, 3}}, {-1, -3, 2, 4}, 4},
      // Mother equal to the B candidate.
      {"1/2 1/5, mother 2/5", {X, X, 2, 5}, {{1, 2}, {1, 5}}, {X, -1, 2, 5}, 3},
      // Father equal to the B candidate: the mother is A's.
      {"1/2 1/4, father 2/4", {2, 4, X, X}, {{1, 2}, {1, 4}}, {2, 4, X, -1}, 3},
      // Father carrying A of a partial A candidate: the mother is B's.
      {"1/2 1/4, father 1/3", {1, 3, X, X}, {{1, 2}, {1, 4}}, {1, 3, -2, -4}, 4},
      // Both typed: nothing changes.
      {"both typed", {1, 1, 2, 2}, {{1, 2}, {1, 2}}, {1, 1, 2, 2}, 4},
  };
  for (const auto& c : cases) {
    const Genotypes g = table(c.kids);
    Parents p = c.in;
    const std::int32_t npar = rctdt::parimp(p, 1, static_cast<std::int32_t>(c.kids.size()), g);
    EXPECT_EQ(npar, c.npar) << c.what;
    EXPECT_EQ((std::array<std::int32_t, 4>{p.fa1, p.fa2, p.mo1, p.mo2}),
              (std::array<std::int32_t, 4>{c.out.fa1, c.out.fa2, c.out.mo1, c.out.mo2}))
        << c.what;
  }
}

// ---------------------------------------------------------------------------
// Usefulness.

struct Use_case {
  const char* what;
  Parents p;
  std::int32_t category, npar, ntyped, naff, use;
};

TEST(Rctdt, RctuseTellsWhichSibshipsAreUsed) {
  const std::vector<Use_case> cases = {
      {"two affected sibs, parents untyped", {-1, -3, -2, -4}, 1, 4, 2, 2, 0},
      {"three affected sibs, parents untyped", {-1, -3, -2, -3}, 1, 4, 3, 3, 1},
      {"both typed and homozygous", {1, 1, 2, 2}, 4, 4, 3, 1, 0},
      {"both typed, one heterozygous", {1, 1, 1, 2}, 4, 4, 1, 1, 1},
      {"both typed, father heterozygous", {1, 2, 1, 1}, 4, 4, 2, 2, 1},
      {"no affected member", {1, 2, 3, 4}, 4, 4, 2, 0, 0},
      {"affected + unaffected, three alleles known", {X, -3, 1, 2}, 3, 3, 2, 1, 2},
      {"affected + unaffected, four alleles known", {-1, -3, -2, -4}, 1, 4, 2, 1, 1},
      {"a typed member without trait counts as not affected", {X, -3, 1, 2}, 3, 3, 2, 1, 2},
      {"two alleles known", {X, X, 1, 2}, 3, 2, 2, 1, 0},
      {"father homozygous, mother partial", {1, 1, X, -2}, 2, 3, 3, 1, 0},
      {"father partial, mother homozygous", {X, -2, 1, 1}, 3, 3, 3, 1, 0},
      {"all affected, partial allele new", {X, -3, 1, 2}, 3, 3, 3, 3, 1},
      {"all affected, partial allele shared", {X, -1, 1, 2}, 3, 3, 3, 3, 0},
      {"all affected, two of them, three alleles", {X, -3, 1, 2}, 3, 3, 2, 2, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rctdt::rctuse(c.p, c.category, c.npar, c.ntyped, c.naff), c.use) << c.what;
}

// ---------------------------------------------------------------------------
// Replicates.

TEST(Rctdt, RanallTakesTheKnownAlleleOrEitherAtRandom) {
  EXPECT_EQ(rctdt::ranall(X, 2), 2);
  EXPECT_EQ(rctdt::ranall(X, X), 1);
  EXPECT_EQ(rctdt::ranall(1, X), 1);
  rngs::set_rng_seeds(11, 22, 33);
  int seconds = 0;
  constexpr int n = 4000;
  for (int k = 0; k < n; ++k) {
    const std::int32_t a = rctdt::ranall(-1, 3);
    ASSERT_TRUE(a == 1 || a == 2);
    seconds += a == 2 ? 1 : 0;
  }
  EXPECT_NEAR(seconds, n / 2, 4 * std::sqrt(n / 4.0));
}

TEST(Rctdt, ConoffMarksAReconstructedAlleleShownOnce) {
  std::array<std::int32_t, 2> pair{-3, 2};
  std::int32_t remaining = 2;
  EXPECT_EQ(rctdt::conoff(1, pair, remaining), 3);
  EXPECT_EQ(pair, (std::array<std::int32_t, 2>{3, 2}));
  EXPECT_EQ(remaining, 1);
  EXPECT_EQ(rctdt::conoff(1, pair, remaining), 3);
  EXPECT_EQ(rctdt::conoff(2, pair, remaining), 2);
  EXPECT_EQ(remaining, 1);
  std::array<std::int32_t, 2> unknown{X, -4};
  EXPECT_EQ(rctdt::conoff(1, unknown, remaining), X);
  EXPECT_EQ(unknown[0], X);
  EXPECT_EQ(remaining, 1);
}

TEST(Rctdt, RctpermExchangesOnlyWithCodeTwo) {
  // Typed members 2, 3 and 5 of the span 2..5 (4 untyped).
  const Genotypes start = table({{9, 9}, {1, 3}, {2, 2}, {X, X}, {1, 1}});
  rctdt::Sibship s{2, 5, {X, -3, 1, 2}, 2};
  rngs::set_rng_seeds(5, 6, 7);
  std::array<int, 3> at_two{};
  Genotypes g = start;
  for (int r = 0; r < 3000; ++r) {
    rctdt::rctperm(s, g);
    EXPECT_EQ(g[1], start[1]);  // outside the span
    EXPECT_EQ(g[4], start[4]);  // untyped
    std::vector<std::array<std::int32_t, 2>> rows = {g[2], g[3], g[5]};
    std::sort(rows.begin(), rows.end());
    ASSERT_EQ(rows, (std::vector<std::array<std::int32_t, 2>>{{1, 1}, {1, 3}, {2, 2}}));
    at_two[g[2] == start[2] ? 0 : (g[2] == start[3] ? 1 : 2)]++;
  }
  // Every genotype reaches member 2 about as often.
  for (const int n : at_two) EXPECT_NEAR(n, 1000, 150);
}

TEST(Rctdt, RctpermRegeneratesUntilTheReconstructionIsShown) {
  // Parents reconstructed as 1/3 and 2/3: every replicate's three children
  // come from them, show 1 and 3 from the father, 2 and 3 from the mother,
  // and the pair of the two reconstructed 3s together (a 3/3 child).
  rctdt::Sibship s{1, 3, {-1, -3, -2, -3}, 1};
  Genotypes g = table({{1, 2}, {1, 3}, {2, 3}});
  rngs::set_rng_seeds(101, 202, 303);
  for (int r = 0; r < 500; ++r) {
    rctdt::rctperm(s, g);
    bool f1 = false, m2 = false, hom3 = false;
    for (int i = 1; i <= 3; ++i) {
      const auto& row = g[static_cast<std::size_t>(i)];
      ASSERT_LE(row[0], row[1]);
      ASSERT_GT(allele_frequencies::parcon(row[0], row[1], 1, 3, 2, 3, 0), 0);
      f1 = f1 || row[0] == 1;
      m2 = m2 || row[0] == 2 || row[1] == 2;
      hom3 = hom3 || (row[0] == 3 && row[1] == 3);
    }
    EXPECT_TRUE(f1 && m2 && hom3) << r;
  }
  // Typed parents: the children are drawn from them with no condition.
  rctdt::Sibship t{1, 2, {1, 2, 1, 1}, 1};
  Genotypes h = table({{1, 2}, {1, 1}});
  int het = 0;
  for (int r = 0; r < 2000; ++r) {
    rctdt::rctperm(t, h);
    for (int i = 1; i <= 2; ++i) {
      const auto& row = h[static_cast<std::size_t>(i)];
      ASSERT_EQ(row[0], 1);
      het += row[1] == 2 ? 1 : 0;
    }
  }
  EXPECT_NEAR(het, 2000, 150);
}

TEST(Rctdt, RctsimCountsTheAffectedMembersAlleles) {
  // Two code-2 sibships of one genotype each: the counts are fixed.
  const Genotypes start = table({{1, 3}, {1, 3}, {2, 2}, {2, 2}, {2, 2}});
  const std::vector<std::int32_t> codes = {X, 2, 1, 2, X, 2};
  std::vector<rctdt::Sibship> sibs = {{1, 2, {X, -3, 1, 2}, 2}, {3, 5, {X, -2, 1, 2}, 2}};
  Genotypes g = start;
  std::vector<double> counts(4, -1.0);
  rctdt::rctsim(sibs, codes, g, 3, counts);
  EXPECT_EQ(counts, (std::vector<double>{-1.0, 1.0, 4.0, 1.0}));
  EXPECT_EQ(g, start);
}

// The replicates as they were first written, one draw at a time from
// random(): rctperm and rctsim must give the same rows, counts and seeds.
namespace reference {

bool typed(const std::array<std::int32_t, 2>& row) { return row[0] >= 1; }
bool known(std::int32_t a) { return a != X; }
bool reconstructed(std::int32_t a) { return a < 0 && a != X; }

std::int32_t ranall(std::int32_t a1, std::int32_t a2) {
  if (!known(a1) && known(a2)) return 2;
  if (!known(a1) || !known(a2)) return 1;
  const std::int32_t k = 1 + static_cast<std::int32_t>(2.0f * rngs::random());
  return k > 2 ? 2 : k;
}

void rctperm(const rctdt::Sibship& s, Genotypes& g) {
  auto at = [](std::int32_t i) { return static_cast<std::size_t>(i); };
  if (s.use == 1) {
    const Parents& p = s.par;
    const std::array<std::int32_t, 2> fa{p.fa1, p.fa2}, mo{p.mo1, p.mo2};
    std::array<std::array<bool, 2>, 2> pair{};
    std::int32_t need = 0;
    for (std::size_t i = 0; i < 2; ++i) {
      if (reconstructed(fa[i])) ++need;
      if (reconstructed(mo[i])) ++need;
      for (std::size_t j = 0; j < 2; ++j) {
        pair[i][j] = reconstructed(fa[i]) && reconstructed(mo[j]) && fa[i] == mo[j];
        if (pair[i][j]) ++need;
      }
    }
    for (;;) {
      std::array<std::int32_t, 2> f = fa, m = mo;
      std::array<std::array<bool, 2>, 2> shown{};
      std::int32_t remaining = need;
      for (std::int32_t i = s.first; i <= s.last; ++i) {
        auto& row = g[at(i)];
        if (!typed(row)) continue;
        const std::int32_t kf = ranall(f[0], f[1]);
        const std::int32_t a = rctdt::conoff(kf, f, remaining);
        const std::int32_t km = ranall(m[0], m[1]);
        const std::int32_t b = rctdt::conoff(km, m, remaining);
        row = {a, b};
        auto& seen = shown[at(kf - 1)][at(km - 1)];
        if (pair[at(kf - 1)][at(km - 1)] && !seen) {
          seen = true;
          --remaining;
        }
      }
      if (remaining <= 0) break;
    }
  }
  const std::int32_t n = s.last - s.first + 1;
  for (std::int32_t i = s.first; i <= s.last; ++i) {
    if (!typed(g[at(i)])) continue;
    std::int32_t r;
    do {
      r = s.first + static_cast<std::int32_t>(static_cast<float>(n) * rngs::random());
      if (r > s.last) r = s.last;
    } while (!typed(g[at(r)]));
    std::swap(g[at(i)], g[at(r)]);
  }
  for (std::int32_t i = s.first; i <= s.last; ++i) {
    auto& row = g[at(i)];
    if (row[0] > row[1]) std::swap(row[0], row[1]);
  }
}

void rctsim(const std::vector<rctdt::Sibship>& sibs, const std::vector<std::int32_t>& codes,
            Genotypes& g, std::int32_t nall, std::vector<double>& counts) {
  for (const auto& s : sibs) reference::rctperm(s, g);
  std::fill(counts.begin() + 1, counts.begin() + 1 + nall, 0.0);
  for (const auto& s : sibs)
    for (std::int32_t i = s.first; i <= s.last; ++i) {
      const auto& row = g[static_cast<std::size_t>(i)];
      if (!typed(row) || codes[static_cast<std::size_t>(i)] != 2) continue;
      counts[static_cast<std::size_t>(row[0])] += 1.0;
      counts[static_cast<std::size_t>(row[1])] += 1.0;
    }
}

}  // namespace reference

// Sibships of every kind the replicates meet: spans with and without
// untyped members, parents observed, partly or wholly reconstructed or
// unknown (code 1), and exchange only (code 2), over 2 to 4 alleles.
struct Sim_case {
  std::vector<rctdt::Sibship> sibs;
  Genotypes g;
  std::vector<std::int32_t> codes;
  std::int32_t nall = 2;
};

Sim_case random_case(std::int32_t nall, std::uint32_t& state) {
  auto next = [&state](std::int32_t n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::int32_t>((state >> 8) % static_cast<std::uint32_t>(n));
  };
  Sim_case c;
  c.nall = nall;
  c.g.assign(1, {X, X});
  c.codes.assign(1, X);
  auto allele = [&] { return 1 + next(nall); };
  const std::int32_t nsib = 1 + next(12);
  for (std::int32_t k = 0; k < nsib; ++k) {
    const std::int32_t kind = next(7);
    // Reconstructed parents need children enough to show them.
    const std::int32_t size = kind >= 4 ? 4 + next(3) : 1 + next(6);
    const auto first = static_cast<std::int32_t>(c.g.size());
    for (std::int32_t i = 0; i < size; ++i) {
      // An untyped member now and then, never first or last of the span.
      const bool untyped = i > 0 && i + 1 < size && next(4) == 0 && kind < 4;
      const std::int32_t a = allele(), b = allele();
      c.g.push_back(untyped ? std::array<std::int32_t, 2>{X, X}
                            : std::array<std::int32_t, 2>{std::min(a, b), std::max(a, b)});
      const std::int32_t t = next(3);
      c.codes.push_back(t == 0 ? X : t);
    }
    const auto last = static_cast<std::int32_t>(c.g.size()) - 1;
    Parents p{allele(), allele(), allele(), allele()};
    std::int32_t use = 1;
    switch (kind) {
      case 0: use = 2; p.fa1 = X; p.fa2 = -p.fa2; break;  // exchange only
      case 1: break;                                      // both observed
      case 2: p.fa1 = X; p.fa2 = X; break;                // father unknown
      case 3: p.mo2 = X; break;                           // mother's second unknown
      case 4: p.fa1 = -p.fa1; break;                      // one reconstructed allele
      case 5: p.mo1 = -p.mo1; p.mo2 = -p.mo2; break;      // mother reconstructed
      default: p = {-1, -nall, -nall, -2}; break;         // a pair to show together
    }
    c.sibs.push_back({first, last, p, use});
  }
  return c;
}

TEST(Rctdt, RctpermAndRctsimDrawAsTheReplicatesFirstWritten) {
  std::uint32_t state = 12345;
  for (std::int32_t nall = 2; nall <= 4; ++nall) {
    for (int trial = 0; trial < 60; ++trial) {
      const Sim_case c = random_case(nall, state);
      // Seeds on their cycles (deviates read ahead), and one set out of
      // range (each draw from random() until the first brings it in).
      const std::int32_t s1 = trial % 5 == 0 ? 40000 : 11 + trial;
      Genotypes fast = c.g, slow = c.g;
      std::vector<double> fc(static_cast<std::size_t>(nall + 1), -1.0), sc(static_cast<std::size_t>(nall + 1), -1.0);
      for (int r = 0; r < 5; ++r) {
        rngs::set_rng_seeds(s1 + r, 22, 33);
        rctdt::rctsim(c.sibs, c.codes, fast, nall, fc);
        const float fnext = rngs::random();
        rngs::set_rng_seeds(s1 + r, 22, 33);
        reference::rctsim(c.sibs, c.codes, slow, nall, sc);
        const float snext = rngs::random();
        ASSERT_EQ(fast, slow) << nall << ' ' << trial << ' ' << r;
        ASSERT_EQ(fc, sc) << nall << ' ' << trial << ' ' << r;
        ASSERT_EQ(fnext, snext) << nall << ' ' << trial << ' ' << r;
      }
      // One sibship at a time.
      rngs::set_rng_seeds(s1, 44, 55);
      for (const auto& s : c.sibs) rctdt::rctperm(s, fast);
      const float fnext = rngs::random();
      rngs::set_rng_seeds(s1, 44, 55);
      for (const auto& s : c.sibs) reference::rctperm(s, slow);
      ASSERT_EQ(fast, slow) << nall << ' ' << trial;
      ASSERT_EQ(fnext, rngs::random()) << nall << ' ' << trial;
    }
  }
}

// The sibships of a marker of two alleles: spans of 1 to `widest`
// members, some with untyped members between the first and the last
// typed, offspring drawn again from observed parents (code 1) or exchanged
// only (code 2); trait codes 1, 2 and missing.
Sim_case diallelic_case(std::uint32_t& state, std::int32_t widest, bool gaps) {
  auto next = [&state](std::int32_t n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::int32_t>((state >> 8) % static_cast<std::uint32_t>(n));
  };
  Sim_case c;
  c.g.assign(1, {X, X});
  c.codes.assign(1, X);
  const std::int32_t nsib = 1 + next(15);
  for (std::int32_t k = 0; k < nsib; ++k) {
    const std::int32_t size = 1 + next(widest);
    const auto first = static_cast<std::int32_t>(c.g.size());
    for (std::int32_t i = 0; i < size; ++i) {
      const bool untyped = gaps && i > 0 && i + 1 < size && next(3) == 0;
      const std::int32_t a = 1 + next(2), b = 1 + next(2);
      c.g.push_back(untyped ? std::array<std::int32_t, 2>{X, X}
                            : std::array<std::int32_t, 2>{std::min(a, b), std::max(a, b)});
      const std::int32_t t = next(4);
      c.codes.push_back(t == 0 ? X : t == 1 ? 1 : 2);
    }
    const auto last = static_cast<std::int32_t>(c.g.size()) - 1;
    const Parents p{1 + next(2), 1 + next(2), 1 + next(2), 1 + next(2)};
    c.sibs.push_back({first, last, next(3) == 0 ? Parents{X, -p.fa2, p.mo1, p.mo2} : p, next(3) == 0 ? 2 : 1});
    if (c.sibs.back().par.fa1 == X) c.sibs.back().use = 2;
  }
  return c;
}

TEST(Rctdt, BatchesOfReplicatesAreTheReplicatesOneAtATime) {
  // Replicates made up to 64 at a time, in batches cut by a coin now and
  // then, against rctsim one replicate after another with the coins drawn
  // from random() between them: the same counts, coins, rows and seeds.
  std::uint32_t state = 4242;
  struct Road {
    const char* what;
    std::int32_t nall, widest;
    bool gaps, on_cycle, bits, listing;
  };
  const Road roads[] = {
      {"two alleles, spans typed throughout", 2, 6, false, true, true, false},
      {"two alleles, spans of up to 16 members", 2, 16, false, true, true, false},
      {"two alleles, spans with untyped members", 2, 8, true, true, true, true},
      {"two alleles, spans wider than 16", 2, 24, false, true, true, true},
      {"two alleles, seeds off their cycles", 2, 6, true, false, false, false},
      {"three alleles", 3, 6, true, true, false, false},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    for (int trial = 0; trial < 40; ++trial) {
      Sim_case c = diallelic_case(state, road.widest, road.gaps);
      if (road.nall == 3)
        for (auto& row : c.g)
          if (row[0] == 2) row = {2, 3};
      // Spans wider than 16 from one of them on.
      bool wide = false;
      for (const auto& s : c.sibs) wide = wide || s.last - s.first + 1 > 16;
      bool gapped = false;
      for (const auto& s : c.sibs)
        for (std::int32_t i = s.first; i <= s.last; ++i) gapped = gapped || c.g[static_cast<std::size_t>(i)][0] == X;
      const std::int32_t s1 = road.on_cycle ? 101 + trial : 40000;
      const int nrep = 150;
      std::vector<int> coin(nrep);
      for (int& k : coin) k = (state = state * 1664525u + 1013904223u) >> 8 & 7;
      // One at a time.
      Genotypes slow = c.g;
      std::vector<std::vector<double>> want(nrep, std::vector<double>(static_cast<std::size_t>(road.nall + 1), -1.0));
      std::vector<float> coins(nrep, -1.0f);
      rngs::set_rng_seeds(s1, 22, 33);
      for (int k = 0; k < nrep; ++k) {
        reference::rctsim(c.sibs, c.codes, slow, road.nall, want[static_cast<std::size_t>(k)]);
        if (coin[static_cast<std::size_t>(k)] == 0) coins[static_cast<std::size_t>(k)] = rngs::random();
      }
      const float after = rngs::random();
      // In batches.
      Genotypes fast = c.g;
      rctdt::Replicates r;
      rngs::set_rng_seeds(s1, 22, 33);
      rctdt::rcstart(c.sibs, c.codes, fast, road.nall, r);
      ASSERT_EQ(r.bits, road.bits) << trial;
      if (r.bits) {
        EXPECT_EQ(r.listing, gapped || wide) << trial;
      }
      EXPECT_EQ(r.most, road.bits ? 64 : 1);
      for (int k = 0; k < nrep; ++k) {
        if (r.taken == r.made) rctdt::rcmake(r, 1 + (k * 37 + trial) % r.most);
        const std::vector<double>& got = rctdt::rcnext(r);
        ASSERT_EQ(std::vector<double>(got.begin() + 1, got.begin() + 1 + road.nall),
                  std::vector<double>(want[static_cast<std::size_t>(k)].begin() + 1,
                                      want[static_cast<std::size_t>(k)].end()))
            << trial << ' ' << k;
        if (coin[static_cast<std::size_t>(k)] == 0) {
          ASSERT_EQ(rctdt::rccoin(r), coins[static_cast<std::size_t>(k)]) << trial << ' ' << k;
        }
      }
      rctdt::rcend(r);
      ASSERT_EQ(fast, slow) << trial;
      ASSERT_EQ(rngs::random(), after) << trial;
    }
  }
}

TEST(Rctdt, RcasymCorrectsTheBestScoreForTheScoredAlleles) {
  // Two scored alleles: one test.
  EXPECT_NEAR(rctdt::rcasym(3.841458820694124, 2), 0.05, 1e-9);
  EXPECT_NEAR(rctdt::rcasym(3.841458820694124, 3), 0.15, 1e-9);
  EXPECT_NEAR(rctdt::rcasym(3.841458820694124, 4), 0.20, 1e-9);
  EXPECT_NEAR(rctdt::rcasym(40.0, 3), 3 * statfuns::chip(40.0, 1), 1e-22);
  EXPECT_EQ(rctdt::rcasym(1.0, 4), 1.0);
  EXPECT_EQ(rctdt::rcasym(0.0, 0), 1.0);
  // Far tails keep their digits.
  EXPECT_GT(rctdt::rcasym(1400.0, 3), 0.0);
  EXPECT_NEAR(rctdt::rcasym(1400.0, 3) / statfuns::chip(1400.0, 1), 3.0, 1e-12);
}

// ---------------------------------------------------------------------------
// The r x c likelihood-ratio test.

TEST(Rctdt, RclrtsIsTheLikelihoodRatioTestOfTheTable) {
  // Rows 60, 60; columns 30, 40, 50 of 120: E = 15 20 25 in both rows.
  const std::vector<std::int32_t> t = {0, 10, 20, 30, 20, 20, 20};
  std::vector<double> e;
  double g = -1.0;
  std::int32_t df = -1;
  rctdt::rclrts(2, 3, t, e, g, df);
  ASSERT_GE(e.size(), 7u);
  const std::vector<double> want = {15, 20, 25, 15, 20, 25};
  for (std::size_t k = 1; k <= 6; ++k) EXPECT_DOUBLE_EQ(e[k], want[k - 1]) << k;
  EXPECT_EQ(df, 2);
  const double hand = 2.0 * (10 * std::log(10.0 / 15) + 30 * std::log(30.0 / 25) +
                             20 * std::log(20.0 / 15) + 20 * std::log(20.0 / 25));
  EXPECT_NEAR(g, hand, 1e-12);
  EXPECT_NEAR(g, 5.4115321, 1e-6);
  // One row: no degrees of freedom, no statistic, the expectations still.
  rctdt::rclrts(1, 3, {0, 1, 2, 3}, e, g, df);
  EXPECT_EQ(df, 0);
  EXPECT_EQ(g, 0.0);
  EXPECT_DOUBLE_EQ(e[2], 2.0);
  // An empty table: expectations 0, statistic 0.
  rctdt::rclrts(2, 2, {0, 0, 0, 0, 0}, e, g, df);
  EXPECT_EQ(df, 1);
  EXPECT_EQ(g, 0.0);
  EXPECT_EQ(e[1], 0.0);
  EXPECT_EQ(e[4], 0.0);
  // A zero cell adds nothing.
  rctdt::rclrts(2, 2, {0, 5, 0, 0, 5}, e, g, df);
  EXPECT_NEAR(g, 2.0 * (5 * std::log(5 / 2.5) * 2), 1e-12);
}

// ---------------------------------------------------------------------------
// The printed results.

// Ten sibships of an untyped father, a mother typed 1/2 and two children
// 1/3, one affected, one not: code 2, every replicate alike (the genotypes
// are only exchanged), so every replicate ties the observed statistic.
std::vector<Family> ties(Genotype kids = {1, 3}) {
  std::vector<Family> f;
  for (int k = 0; k < 10; ++k) f.push_back(nuclear({X, X}, {1, 2}, {{kids, aff}, {kids, unaff}}));
  return f;
}

// Twenty sibships of a father 1/2 and a mother 1/1, both typed: the
// affected child 1/2, the unaffected 1/1.
std::vector<Family> associated() {
  std::vector<Family> f;
  for (int k = 0; k < 20; ++k) f.push_back(nuclear({1, 2}, {1, 1}, {{{1, 2}, aff}, {{1, 1}, unaff}}));
  return f;
}

TEST(Rctdt, IterZeroPrintsNothing) {
  const auto ped = pedfix::build(associated());
  for (const std::int32_t plevel : {-1, 0, 1, 2, 3}) {
    Options r;
    r.iter = 0;
    EXPECT_EQ(run(ped, plevel, r), "") << plevel;
  }
}

TEST(Rctdt, FewerThanMincntExceedancesCountTheObservedSample) {
  const auto ped = pedfix::build(associated());
  rngs::set_rng_seeds(1, 2, 3);
  Options r;
  r.iter = 50;
  const std::string out = run(ped, 0, r);
  const auto ls = lines(out);
  ASSERT_EQ(ls.size(), 1u) << out;
  EXPECT_EQ(ls[0].substr(0, 20), name);
  const auto f = fields(ls[0]);
  ASSERT_EQ(f.size(), 8u) << out;
  EXPECT_EQ(f[0], "20");  // affected typed offspring
  EXPECT_EQ(f[1], "2");   // alleles
  // E about 10 copies of allele 2 with variance about 5 over 50 replicates:
  // Z^2 near 20.
  EXPECT_NEAR(std::stod(f[2]), 20.0, 8.0);
  EXPECT_EQ(f[4], "0.0196");  // 1/51
  EXPECT_EQ(f[5], "51");
  EXPECT_EQ(f[6], "RC-TDT");
  EXPECT_EQ(f[7], "***");
  // The table shows the same count.
  rngs::set_rng_seeds(1, 2, 3);
  const std::string table = run(ped, 1, r);
  EXPECT_TRUE(contains(table, "      Equalled or exceeded by = 1/51 simulated values (0.0196)")) << table;
  EXPECT_TRUE(contains(table, "                    marker(-) =     0"));
  EXPECT_TRUE(contains(table, "       No. trait(+) marker(+) =    40"));
  EXPECT_TRUE(contains(table, "          No. useful sibships =    20"));
  EXPECT_TRUE(contains(table, "           Degrees of freedom =   1"));
}

TEST(Rctdt, MincntExceedancesStopTheReplicates) {
  // Every replicate ties: half of them exceed, so 20 exceedances come
  // after about 40 replicates, and P = 20/n.
  const auto ped = pedfix::build(ties());
  rngs::set_rng_seeds(7, 8, 9);
  Options r;
  r.iter = 1000;
  const auto f = fields(lines(run(ped, 0, r)).at(0));
  ASSERT_EQ(f.size(), 8u);
  const int n = std::stoi(f[5]);
  EXPECT_GT(n, 20);
  EXPECT_LT(n, 80);
  EXPECT_NEAR(std::stod(f[4]), 20.0 / n, 5e-5);
}

TEST(Rctdt, NoMinimumOfExceedancesMakesNoReplicate) {
  const auto ped = pedfix::build(associated());
  Options r;
  r.iter = 50;
  r.mincnt = 0;
  const auto f = fields(lines(run(ped, 0, r)).at(0));
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(f[4], "1.0000");
  EXPECT_EQ(f[5], "0");
  EXPECT_TRUE(contains(run(ped, 1, r), "      Equalled or exceeded by = 0/0 simulated values (1.0000)"));
}

TEST(Rctdt, ATieCountsOneHalf) {
  const auto ped = pedfix::build(ties());
  rngs::set_rng_seeds(17, 18, 19);
  Options r;
  r.iter = 4000;
  r.mincnt = 100000;
  const auto f = fields(lines(run(ped, 0, r)).at(0));
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(f[5], "4001");
  // (k + 1)/4001 with k ~ Binomial(4000, 1/2): sd 0.0079.
  EXPECT_NEAR(std::stod(f[4]), 0.5, 0.04);
  EXPECT_EQ(f[2], "0.0");  // E = A, no variance: no score
  EXPECT_EQ(f[3], "1.0000");
}

TEST(Rctdt, TheTableOfAlleleCounts) {
  const auto ped = pedfix::build(ties());
  rngs::set_rng_seeds(7, 8, 9);
  const std::string out = run(ped, 1);
  const std::string rule = " -----------------------------------------------------------------------";
  // Allele positions 1..3 (the mothers' 2 is listed, not counted).
  const std::string want =
      "\n"
      " ------------ Combined transmission test for \"        m1\" --------------\n"
      "   Allele   Affected   Unaffected   Total   E(Aff)    V(Aff)     Z    P\n" +
      rule + "\n" +
      "     1       10 (.50)     10 (.50)     20   10.00    0.00    0.00 1.0000\n"
      "     2        0 (.00)      0 (.00)      0    0.00    0.00    0.00 1.0000\n"
      "     3       10 (.50)     10 (.50)     20   10.00    0.00    0.00 1.0000\n" +
      rule + "\n" +
      "   Total     20           20           40\n"
      "\n"
      "                    marker(-) =     0\n"
      "       No. trait(+) marker(+) =    20\n"
      "          No. useful sibships =    10\n"
      " Global association statistic =   0.0\n"
      "           Degrees of freedom =   1\n";
  ASSERT_EQ(out.substr(0, want.size()), want) << out;
  const auto ls = lines(out);
  ASSERT_EQ(ls.size(), 17u) << out;
  EXPECT_EQ(ls[15].substr(0, 32), "      Equalled or exceeded by = ");
  EXPECT_EQ(ls[16], " Mean (Var) simulated chi-sqs =   0.0 (   0.0)");
}

TEST(Rctdt, AShareOfOneShowsAsOnePointZero) {
  // Children 1/1 of a mother 1/2: allele 1 is all of the copies.
  const auto ped = pedfix::build(ties({1, 1}));
  const std::string out = run(ped, 1);
  EXPECT_TRUE(contains(out, "     1       20 (1.0)     20 (1.0)     40   20.00    0.00    0.00 1.0000")) << out;
  EXPECT_TRUE(contains(out, "     2        0 (.00)      0 (.00)      0    0.00    0.00    0.00 1.0000")) << out;
}

TEST(Rctdt, TheFurtherTablesAtPlevelTwo) {
  const auto ped = pedfix::build(ties());
  rngs::set_rng_seeds(7, 8, 9);
  const std::string out = run(ped, 2);
  const std::string want =
      "\n"
      "  Allele     Tr   E(Tr)  Cov(Tr)\n"
      " ------- ------ ------- --------------------------------------\n"
      "     1       10   10.00    0.00\n"
      "     2        0    0.00    0.00    0.00\n"
      "     3       10   10.00    0.00    0.00    0.00\n"
      "\n"
      "  Parents genotyped   No. Fams  Useable  Aff Off\n"
      " ------------------   --------  -------  -------\n"
      "  None                       0        0        0\n"
      "  Father only                0        0        0\n"
      "  Mother only               10       10       10\n"
      "  Both parents               0        0        0\n";
  ASSERT_GE(out.size(), want.size());
  EXPECT_EQ(out.substr(out.size() - want.size()), want) << out;
  // The listing: the father unknown but for allele 3.
  EXPECT_EQ(lines(out)[1], "--------- Sibships used for RC-TDT --------------------");
  EXPECT_EQ(lines(out)[2], "Pedigree       Father           Mother        Aff Tot");
  EXPECT_EQ(lines(out)[3], "F1                    1 (x/3)        2 (1/2)   1   2    1/3   [3]");
}

TEST(Rctdt, TheCovarianceRowsWrapAtTenNumbers) {
  // Eleven alleles: fathers i/i+1 (i = 1..10) and mothers 1/1, the affected
  // child 1/i, the unaffected 1/i+1.  Allele 9's row holds E and 9
  // covariances (one line), allele 10's 11 numbers (10, then 1), allele
  // 11's 12 (10, then 2).
  std::vector<Family> f;
  for (int i = 1; i <= 10; ++i)
    f.push_back(nuclear({i, i + 1}, {1, 1}, {{{1, i}, aff}, {{1, i + 1}, unaff}}));
  const auto ped = pedfix::build(f);
  const auto l = lines(run(ped, 2));
  std::size_t at = 0;
  while (at < l.size() && l[at] != "  Allele     Tr   E(Tr)  Cov(Tr)") ++at;
  ASSERT_LT(at + 16, l.size());
  const std::size_t row9 = at + 10;  // the rule, then alleles 1..8
  EXPECT_EQ(l[row9].substr(0, 15), "     9        1");
  EXPECT_EQ(l[row9].size(), 15u + 10 * 8);
  EXPECT_EQ(l[row9 + 1].substr(0, 15), "    10        1");
  EXPECT_EQ(l[row9 + 1].size(), 15u + 10 * 8);
  EXPECT_EQ(l[row9 + 2].size(), 8u);
  EXPECT_EQ(l[row9 + 3].substr(0, 15), "    11        0");
  EXPECT_EQ(l[row9 + 3].size(), 15u + 10 * 8);
  EXPECT_EQ(l[row9 + 4].size(), 16u);
  EXPECT_EQ(l[row9 + 5], "");
}

TEST(Rctdt, NoUsefulSibshipGivesTheShortTableOrNothing) {
  // Two affected sibs of untyped parents only.
  std::vector<Family> f = {nuclear({X, X}, {X, X}, {{{1, 2}, aff}, {{3, 4}, aff}}),
                           nuclear({X, X}, {X, X}, {{{1, 1}, unaff}, {{1, 2}, X}})};
  const auto ped = pedfix::build(f);
  EXPECT_EQ(run(ped, 0), "");
  EXPECT_EQ(run(ped, 1),
            "\n"
            " -------- Combined transmission test for \"        m1\" --------\n"
            "                    marker(-) =     1\n"
            "       No. trait(+) marker(+) =     0\n"
            "          No. useful sibships =     0\n");
}

TEST(Rctdt, ATraitCodeOutsideOneAndTwoCountsAsMissing) {
  // The unaffected children hold 3: not counted, but under marker(-); the
  // sibships (both parents typed) are still used.
  std::vector<Family> f;
  for (int k = 0; k < 4; ++k) f.push_back(nuclear({1, 2}, {1, 1}, {{{1, 2}, aff}, {{1, 1}, 3.0}}));
  const auto ped = pedfix::build(f);
  const std::string out = run(ped, 1);
  EXPECT_TRUE(contains(out, "                    marker(-) =     4")) << out;
  EXPECT_TRUE(contains(out, "       No. trait(+) marker(+) =     4")) << out;
  EXPECT_TRUE(contains(out, "          No. useful sibships =     4")) << out;
  EXPECT_NE(out.find("\n     1        4 (.50)      0 (.00)      4 "), std::string::npos) << out;
  EXPECT_NE(out.find("\n     2        4 (.50)      0 (.00)      4 "), std::string::npos) << out;
}

TEST(Rctdt, AComparisonDichotomisesTheTrait) {
  // Values 10 and 20, affected when above 15 (code 15 + the operator).
  std::vector<Family> f;
  for (int k = 0; k < 20; ++k) f.push_back(nuclear({1, 2}, {1, 1}, {{{1, 2}, 20.0}, {{1, 1}, 10.0}}));
  const auto ped = pedfix::build(f);
  Options r;
  r.iter = 50;
  r.threshold = 15.0;
  r.code = 17;  // ">"
  rngs::set_rng_seeds(1, 2, 3);
  const auto with = fields(lines(run(ped, 0, r)).at(0));
  ASSERT_EQ(with.size(), 8u);
  EXPECT_EQ(with[0], "20");
  EXPECT_EQ(with[4], "0.0196");
}

TEST(Rctdt, TheSummaryLineTakesTheTabSeparator) {
  const auto ped = pedfix::build(associated());
  const char keep = outstream::tabsep;
  outstream::tabsep = '\t';
  Options r;
  r.iter = 50;
  const std::string out = run(ped, 0, r);
  outstream::tabsep = keep;
  ASSERT_EQ(std::count(out.begin(), out.end(), '\t'), 8) << out;
  EXPECT_EQ(out.substr(0, 21), name + "\t");
  EXPECT_NE(out.find("\t      51\tRC-TDT   \t***\n"), std::string::npos) << out;
}

// A father with two wives: the children of the second (stored last) show
// him as 1/3, and with fba on he is typed for the first wife's children.
std::vector<Family> two_matings() {
  return {Family(3, {Member(0, 0, male), Member(0, 0, female), Member(0, 0, female),
                     Member(1, 3, male, {{1, 2}}, {aff}), Member(1, 3, female, {{1, 4}}, {unaff}),
                     Member(1, 2, male, {{1, 2}}, {aff}), Member(1, 2, female, {{1, 3}}, {unaff}),
                     Member(1, 2, male, {{2, 3}}, {aff})})};
}

TEST(Rctdt, ReconstructedParentsAreTypedForLaterSibships) {
  const auto ped = pedfix::build(two_matings());
  rngs::set_rng_seeds(3, 4, 5);
  const std::string on = run(ped, 2);
  const auto l = lines(on);
  ASSERT_GE(l.size(), 5u) << on;
  // Sibships from the last stored to the first.
  EXPECT_EQ(l[3], "F1                    1 (1/3)        2 (2/3)   2   3    1/2     2/3   [4]") << on;
  EXPECT_EQ(l[4], "F1                    1 (1/3)        3 (2/4)   1   2    1/2   [4]") << on;
  EXPECT_TRUE(contains(on, "  None                       1        1        2")) << on;
  EXPECT_TRUE(contains(on, "  Father only                1        1        1")) << on;
  Options off;
  off.fba = 0;
  const std::string without = run(ped, 2, off);
  const auto m = lines(without);
  ASSERT_GE(m.size(), 5u) << without;
  EXPECT_EQ(m[3], l[3]);
  EXPECT_EQ(m[4], "F1                    1 (x/1)        3 (2/4)   1   2    1/2   [3]") << without;
  EXPECT_TRUE(contains(without, "  None                       2        2        3")) << without;
  EXPECT_TRUE(contains(without, "  Father only                0        0        0")) << without;
  // The dataset itself is not changed.
  std::int32_t a1, a2;
  ped_class::get_geno(1, 1, 2, ped, a1, a2);
  EXPECT_EQ(a1, X);
}

// The allele counts of each replicate line (after the statistic).
std::vector<std::vector<int>> replicate_counts(const std::string& out) {
  std::vector<std::vector<int>> r;
  for (const auto& l : lines(out)) {
    if (l.rfind("Pseudosample ", 0) != 0) continue;
    std::istringstream w(l.substr(l.find('=') + 1));
    double t;
    w >> t;
    std::vector<int> c;
    for (int x; w >> x;) c.push_back(x);
    r.push_back(c);
  }
  return r;
}

// A father untyped (P) with two wives typed 1/1 and 1/4.  The children of
// the first, stored last, both unaffected (1/2, 1/3), rebuild him as 2/3;
// those of the second, an affected 1/2 and an unaffected 3/4, then have
// both parents typed.  father: P's genotype, when observed.
std::vector<Family> rebuilt_father(Genotype father) {
  return {Family(3, {Member(0, 0, male, {father}), Member(0, 0, female, {{1, 1}}),
                     Member(0, 0, female, {{1, 4}}), Member(1, 3, male, {{1, 2}}, {aff}),
                     Member(1, 3, female, {{3, 4}}, {unaff}), Member(1, 2, male, {{1, 2}}, {unaff}),
                     Member(1, 2, female, {{1, 3}}, {unaff})})};
}

TEST(Rctdt, OffspringAreDrawnAgainOnlyFromObservedParents) {
  // A reconstructed father (written back by fba): the two children's
  // genotypes are only exchanged, so the affected one is 1/2 or 3/4.
  Options r;
  r.iter = 40;
  r.mincnt = 1000;
  rngs::set_rng_seeds(21, 22, 23);
  const auto rebuilt = replicate_counts(run(pedfix::build(rebuilt_father({X, X})), 3, r));
  ASSERT_EQ(rebuilt.size(), 40u);
  for (const auto& c : rebuilt)
    EXPECT_TRUE(c == (std::vector<int>{1, 1, 0, 0}) || c == (std::vector<int>{0, 0, 1, 1}));
  // The same father observed 2/3: the children are drawn from 2/3 x 1/4,
  // and 1/3 or 2/4 turn up.
  rngs::set_rng_seeds(21, 22, 23);
  const auto observed = replicate_counts(run(pedfix::build(rebuilt_father({2, 3})), 3, r));
  ASSERT_EQ(observed.size(), 40u);
  int drawn = 0;
  for (const auto& c : observed) {
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0] + c[1] + c[2] + c[3], 2);
    drawn += c == (std::vector<int>{1, 0, 1, 0}) || c == (std::vector<int>{0, 1, 0, 1}) ? 1 : 0;
  }
  EXPECT_GT(drawn, 5);
}

TEST(Rctdt, ReplicateLinesAtPlevelThree) {
  const auto ped = pedfix::build(ties());
  rngs::set_rng_seeds(7, 8, 9);
  Options r;
  r.iter = 30;
  const std::string out = run(ped, 3, r);
  // Each P-value replicate: the statistic 0 and the affected counts 10 0 10.
  EXPECT_NE(out.find("\n\nPseudosample        1: RC-TDT=   0.0  10   0  10\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Pseudosample        0"), std::string::npos);
}

}  // namespace
