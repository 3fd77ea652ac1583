// The parent-child graph of one pedigree: connected parts, generation
// numbers, ancestry loops, the subpedigree report and the founder-first
// order of famsort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/generations.hpp"
#include "foundations/basics.hpp"
#include "foundations/text.hpp"

namespace {

using kvtest::capture;
constexpr std::int32_t X = basics::missing;

// A pedigree given as (father, mother) per member, 1-based.
struct Graph {
  std::int32_t n = 0;
  std::vector<std::int32_t> fa{0}, mo{0};
  std::vector<std::string> ids{""};
  std::int32_t add(std::int32_t f, std::int32_t m, const std::string& id = "") {
    fa.push_back(f);
    mo.push_back(m);
    ++n;
    ids.push_back(id.empty() ? std::to_string(n) : id);
    return n;
  }
};

TEST(Connect, PartsAreNumberedLargestFirst) {
  // One member: one part.
  Graph one;
  one.add(X, X);
  generations::Comptable comp;
  std::int32_t ncomp = 0, maxsize = 0;
  generations::connect(one.n, one.fa, one.mo, comp, ncomp, maxsize);
  EXPECT_EQ(ncomp, 1);
  EXPECT_EQ(comp[1][1], 1);
  EXPECT_EQ(comp[1][2], 1);

  // Member 1 alone; members 2-5 a family found later: it becomes part 1.
  Graph g;
  g.add(X, X);
  const std::int32_t f = g.add(X, X), m = g.add(X, X);
  g.add(f, m);
  g.add(f, m);
  generations::connect(g.n, g.fa, g.mo, comp, ncomp, maxsize);
  EXPECT_EQ(ncomp, 2);
  EXPECT_EQ(maxsize, 4);
  EXPECT_EQ(comp[1][1], 2);
  for (std::int32_t i = 2; i <= 5; ++i) EXPECT_EQ(comp[i][1], 1) << i;
  // Following column 2 visits every member of a part once.
  std::int32_t seen = 0, i = 2;
  do {
    ++seen;
    i = comp[i][2];
  } while (i != 2 && seen < 10);
  EXPECT_EQ(seen, 4);

  // Two parts of equal size: the one with the lower-numbered member is 1.
  Graph e;
  const std::int32_t a = e.add(X, X), b = e.add(X, X);
  const std::int32_t c = e.add(X, X), d = e.add(X, X);
  e.add(c, d);
  e.add(a, b);
  generations::connect(e.n, e.fa, e.mo, comp, ncomp, maxsize);
  EXPECT_EQ(ncomp, 2);
  EXPECT_EQ(comp[1][1], 1);
  EXPECT_EQ(comp[3][1], 2);
}

TEST(Gener, GenerationsFollowParentsAndMarriedInSpouses) {
  // Grandparents 1 x 2; their son 3 marries 4 (married in); children 5, 6.
  Graph g;
  const std::int32_t gf = g.add(X, X), gm = g.add(X, X);
  const std::int32_t son = g.add(gf, gm), wife = g.add(X, X);
  g.add(son, wife);
  g.add(son, wife);
  generations::Comptable comp;
  std::vector<std::int32_t> gen;
  std::int32_t ncomp = 0, maxsize = 0, depth = 0, err = -1;
  generations::connect(g.n, g.fa, g.mo, comp, ncomp, maxsize);
  generations::gener("fam", g.n, g.fa, g.mo, ncomp, comp, gen, depth, err, 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(depth, 3);
  const std::int32_t expect[] = {0, 1, 1, 2, 2, 3, 3};
  for (std::int32_t i = 1; i <= g.n; ++i) EXPECT_EQ(gen[i], expect[i]) << i;

  // Two unrelated founders: two parts, both generation 1, depth 1.
  Graph two;
  two.add(X, X);
  two.add(X, X);
  generations::connect(two.n, two.fa, two.mo, comp, ncomp, maxsize);
  generations::gener("two", two.n, two.fa, two.mo, ncomp, comp, gen, depth, err, 0);
  EXPECT_EQ(ncomp, 2);
  EXPECT_EQ(gen[1], 1);
  EXPECT_EQ(gen[2], 1);
  EXPECT_EQ(depth, 1);
}

TEST(Gener, OwnGrandfatherIsALoop) {
  // 1 x 2 have 3; 3 x 4 have 5; 1 is recorded as a child of 5 and 6.
  Graph g;
  const std::int32_t p1 = g.add(5, 6, "A");
  const std::int32_t p2 = g.add(X, X, "B");
  const std::int32_t p3 = g.add(p1, p2, "C");
  const std::int32_t p4 = g.add(X, X, "D");
  g.add(p3, p4, "E");
  g.add(X, X, "F");
  g.add(X, X, "G");  // not on the loop
  generations::Comptable comp;
  std::vector<std::int32_t> gen;
  std::int32_t ncomp = 0, maxsize = 0, depth = 0, err = 0;
  generations::connect(g.n, g.fa, g.mo, comp, ncomp, maxsize);
  const std::string out = capture([&] { generations::gener("loopy", g.n, g.fa, g.mo, ncomp, comp, gen, depth, err, 0); });
  EXPECT_EQ(err, 1);
  EXPECT_EQ(out, "\nERROR: Probable pathological loop (eg own grandfather) in pedigree loopy.\n");
  std::int32_t nerr = 0;
  const std::string table = capture([&] { generations::badloop("loopy", g.n, g.ids, g.fa, g.mo, nerr); });
  EXPECT_EQ(nerr, 1);
  EXPECT_EQ(table,
            "\nERROR: Pathological loop involving: \n\n"
            "Pedigree        ID             Father         Mother\n"
            "--------------- -------------- -------------- --------------\n"
            "          loopy A              E              F             \n"
            "          loopy C              A              B             \n"
            "          loopy E              C              D             \n\n");
  // Without a loop badloop prints nothing.
  Graph ok;
  ok.add(X, X);
  ok.add(X, X);
  ok.add(1, 2);
  nerr = 0;
  EXPECT_EQ(capture([&] { generations::badloop("ok", ok.n, ok.ids, ok.fa, ok.mo, nerr); }), "");
  EXPECT_EQ(nerr, 0);
}

// A family of `main` members (two founders and their children) and
// `n - main` unrelated founders.
Graph split(std::int32_t n, std::int32_t main) {
  Graph g;
  g.add(X, X);
  g.add(X, X);
  for (std::int32_t i = 3; i <= main; ++i) g.add(1, 2);
  for (std::int32_t i = main + 1; i <= n; ++i) g.add(X, X);
  return g;
}

TEST(Wrsubped, OutsidersAreListedOnlyWhenFew) {
  generations::Comptable comp;
  std::int32_t ncomp = 0, maxsize = 0;
  Graph g = split(100, 85);
  generations::connect(g.n, g.fa, g.mo, comp, ncomp, maxsize);
  std::string out = capture([&] { generations::wrsubped("big", g.n, g.ids, comp, ncomp, maxsize, 0); });
  EXPECT_EQ(out.find("\nNOTE:  Pedigree big contains     16 disjoint pedigrees.\n"
                     "       The largest subpedigree contains      85 members.\n\n"),
            0u)
      << out;
  EXPECT_NE(out.find("\nNOTE:  big-86 is not a member of the main pedigree.\n"), std::string::npos);
  int notes = 0;
  for (std::size_t p = out.find("is not a member"); p != std::string::npos; p = out.find("is not a member", p + 1)) ++notes;
  EXPECT_EQ(notes, 15);

  g = split(100, 79);
  generations::connect(g.n, g.fa, g.mo, comp, ncomp, maxsize);
  out = capture([&] { generations::wrsubped("big", g.n, g.ids, comp, ncomp, maxsize, 0); });
  EXPECT_EQ(out.find("is not a member"), std::string::npos);

  // Verbose: the main part's members.
  g = split(5, 4);
  generations::connect(g.n, g.fa, g.mo, comp, ncomp, maxsize);
  out = capture([&] { generations::wrsubped("s", g.n, g.ids, comp, ncomp, maxsize, 2); });
  EXPECT_NE(out.find("\nMembers of largest subpedigree (N=  4)\n\ns-1\ns-2\ns-3\ns-4\n\n"), std::string::npos) << out;
}

TEST(Famsort, FoundersByIdThenSibshipsByParents) {
  // Records in reading order (one ID-table entry each, in the same order):
  //   r1 "9" founder            r2 "10" founder           r3 "b" of 9 x 10
  //   r4 "a" of 9 x 10          r5 "2" founder            r6 "c" of 2 x 10
  //   r7 "z" of a x y           r8 "y" founder, married in  r9 "1" alone
  const std::vector<std::string> given = {"", "9", "10", "b", "a", "2", "c", "z", "y", "1"};
  std::vector<std::string> ids = given;
  for (auto& s : ids) s.resize(25, ' ');
  const std::int32_t n = 9, m = 9;
  std::vector<std::int32_t> key1 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<std::int32_t> fa = {0, X, X, 1, 1, X, 5, 4, X, X};
  const std::vector<std::int32_t> mo = {0, X, X, 2, 2, X, 2, 8, X, X};
  std::vector<std::int32_t> key2(n + 1, 0), ord(n + 1, 0);
  std::int32_t depth = 0, err = -1;
  const std::string out = capture([&] { generations::famsort("fs", n, 5, m, ids, key1, fa, mo, key2, ord, depth, err, 0); });
  EXPECT_EQ(err, 0);
  // "1" is a part of its own.
  EXPECT_NE(out.find("NOTE:  Pedigree fs contains      2 disjoint pedigrees."), std::string::npos);
  // The ID table in byte order, key1 following it.
  const char* sorted[] = {"1", "10", "2", "9", "a", "b", "c", "y", "z"};
  for (int e = 1; e <= m; ++e) EXPECT_EQ(ids[e].substr(0, ids[e].find(' ')), sorted[e - 1]);
  for (int r = 1; r <= n; ++r) EXPECT_EQ(ids[key1[r]].substr(0, given[r].size()), given[r]) << r;
  // Founders by ID (1, 10, 2, 9, y); generation 2 by father (2 before 9),
  // then own ID (a before b); then z in generation 3.
  const std::int32_t expect[] = {0, 9, 2, 5, 1, 8, 6, 4, 3, 7};
  for (int k = 1; k <= n; ++k) EXPECT_EQ(ord[k], expect[k]) << k;
  EXPECT_EQ(depth, 3);
}

// An ID table already in byte order is the sorted table as it stands; one
// out of order only at its end is still sorted.
TEST(Famsort, AnAscendingIdTableStaysAsItIs) {
  //   r1 "a" founder   r2 "b" founder   r3 "bb" of a x b   r4 the last entry, a founder
  for (const char* last : {"c", "0"}) {
    SCOPED_TRACE(last);
    const std::vector<std::string> given = {"", "a", "b", "bb", last};
    std::vector<std::string> ids = given;
    for (auto& s : ids) s.resize(25, ' ');
    const std::int32_t n = 4, m = 4;
    std::vector<std::int32_t> key1 = {0, 1, 2, 3, 4};
    const std::vector<std::int32_t> fa = {0, X, X, 1, X};
    const std::vector<std::int32_t> mo = {0, X, X, 2, X};
    std::vector<std::int32_t> key2(n + 1, 0), ord(n + 1, 0);
    std::int32_t depth = 0, err = -1;
    (void)capture([&] { generations::famsort("fs", n, 3, m, ids, key1, fa, mo, key2, ord, depth, err, -1); });
    EXPECT_EQ(err, 0);
    for (int e = 2; e <= m; ++e) EXPECT_LT(ids[e - 1], ids[e]) << e;
    for (int r = 1; r <= n; ++r) EXPECT_EQ(text::rtrim(ids[key1[r]]), given[r]) << r;
    // Founders by ID, then the child.
    const bool first = std::string(last) == "0";
    const std::vector<std::int32_t> expect = first ? std::vector<std::int32_t>{0, 4, 1, 2, 3}
                                                   : std::vector<std::int32_t>{0, 1, 2, 4, 3};
    for (int k = 1; k <= n; ++k) EXPECT_EQ(ord[k], expect[k]) << k;
    EXPECT_EQ(depth, 2);
  }
}

// A pedigree of founders and their children only, in one part, is given the
// order and depth of the full sweeps (which print level 2 always takes, as
// it reports each part), whatever the order of its records.
TEST(Famsort, FoundersAndChildrenSortAsTheSweepsDo) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> fa, mo;  // slot 0 unused
  };
  const std::vector<Case> cases = {
      {"one founder", {0, X}, {0, X}},
      {"a couple and two children", {0, X, X, 1, 1}, {0, X, X, 2, 2}},
      {"children before their parents", {0, 3, 3, X, X}, {0, 4, 4, X, X}},
      {"a founder with two partners", {0, X, X, X, 1, 3, 1}, {0, X, X, X, 2, 1, 2}},
      {"mixed order, parents given either way", {0, X, 5, X, 1, X, 5}, {0, X, 3, X, 3, X, 1}},
      // Shapes outside the short way, for comparison.
      {"two parts", {0, X, X, 1, X}, {0, X, X, 2, X}},
      {"three generations", {0, X, X, 1, X, 3}, {0, X, X, 2, X, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto n = static_cast<std::int32_t>(c.fa.size()) - 1;
    std::vector<std::int32_t> got_ord, got_key1;
    std::int32_t got_depth = 0;
    for (const std::int32_t plevel : {1, 2}) {
      std::vector<std::string> ids{""};
      for (std::int32_t i = 1; i <= n; ++i) ids.push_back(text::pad(std::to_string(10 * (n - i + 1)), 25));
      std::vector<std::int32_t> key1(n + 1, 0), key2(n + 1, 0), ord(n + 1, 0);
      for (std::int32_t i = 1; i <= n; ++i) key1[i] = i;
      std::int32_t depth = 0, err = -1;
      (void)capture([&] {
        generations::famsort("fs", n, 0, n, ids, key1, c.fa, c.mo, key2, ord, depth, err, plevel);
      });
      ASSERT_EQ(err, 0);
      if (plevel == 1) {
        got_ord = ord;
        got_key1 = key1;
        got_depth = depth;
      } else {
        EXPECT_EQ(got_ord, ord);
        EXPECT_EQ(got_key1, key1);
        EXPECT_EQ(got_depth, depth);
      }
    }
  }
}

}  // namespace
