// Single-locus peeling: pedigree likelihoods against sums over every
// genotype configuration and against values worked by hand, genotype
// probabilities and doses, the settling rule, the sweep limit, impossible
// pedigrees, interrupts, unknown alleles and the printed report.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/status.hpp"
#include "foundations/timelib.hpp"
#include "sampling/peeling.hpp"

namespace {

using pedbuilder::Genotype;
using pedbuilder::Member;
using pedbuilder::Pedigree;
using pedbuilder::X;

constexpr std::int32_t q = 1;  // the marker's allele columns 1, 2

ped_class::Ped_data dataset(const std::vector<Pedigree>& peds) {
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  return w;
}

// The likelihood of pedigree 1 of w summed over every genotype of its
// untyped members: founders at Hardy-Weinberg frequencies, children by
// counting the parents' allele choices.
double brute_likelihood(const ped_class::Ped_data& w, const std::vector<double>& p) {
  const auto nall = static_cast<std::int32_t>(p.size());
  // Unordered genotypes with the smaller allele first, nall * (nall + 1) / 2 of them. Three
  // alleles give 1/1, 1/2, 2/2, 1/3, 2/3 and 3/3 at indices 0 to 5.
  std::vector<std::array<std::int32_t, 2>> gts;
  for (std::int32_t j = 1; j <= nall; ++j)
    for (std::int32_t i = 1; i <= j; ++i) gts.push_back({i, j});
  // The members of pedigree 1 are rows 1 to num[1] of the dataset, so v, fa and mo can be used as
  // indices directly. That would not hold for a later pedigree.
  const std::int32_t size = w.num[1];
  // fixed holds a typed member's genotype index, or -1 for a member to be summed over; cur holds
  // the genotypes of the configuration being built.
  std::vector<std::int32_t> fixed(basics::ix(size) + 1, -1), cur(basics::ix(size) + 1, 0);
  for (std::int32_t v = 1; v <= size; ++v) {
    std::int32_t a1, a2;
    ped_class::get_geno(v, q, q + 1, w, a1, a2);
    if (a1 == X) continue;
    // The list keeps the smaller allele first, so the typed pair is put in that order before it is
    // looked up.
    for (std::size_t g = 0; g < gts.size(); ++g)
      if (gts[g][0] == std::min(a1, a2) && gts[g][1] == std::max(a1, a2)) fixed[basics::ix(v)] = static_cast<std::int32_t>(g);
  }
  double total = 0.0;
  // Gives member v each genotype open to it and goes on to v + 1. The work grows as the number of
  // genotypes to the power of the untyped members: the four generations below, with seven untyped,
  // take 3^7 = 2187 configurations.
  std::function<void(std::int32_t)> walk = [&](std::int32_t v) {
    if (v > size) {
      // The product is formed once all members have a genotype, so a parent may stand before or
      // after its child in the dataset.
      double pr = 1.0;
      for (std::int32_t k = 1; k <= size; ++k) {
        const auto& c = gts[basics::ix(cur[basics::ix(k)])];
        const std::int32_t f = w.fa[basics::ix(k)], m = w.mo[basics::ix(k)];
        if (f == X) {
          // A heterozygote can arise in two orders, hence the factor 2: at 0.3 and 0.7, 1/2 has
          // frequency 2 * 0.21 = 0.42.
          pr *= p[basics::ix(c[0] - 1)] * p[basics::ix(c[1] - 1)] * (c[0] == c[1] ? 1.0 : 2.0);
        } else {
          const auto& gf = gts[basics::ix(cur[basics::ix(f)])];
          const auto& gm = gts[basics::ix(cur[basics::ix(m)])];
          // A homozygous parent's two copies count separately, so there are always four choices.
          // From 1/1 and 1/2, two of the four give 1/1, a probability of 0.5.
          int ways = 0;
          for (std::int32_t x : gf)
            for (std::int32_t y : gm)
              if (std::min(x, y) == c[0] && std::max(x, y) == c[1]) ++ways;
          pr *= ways / 4.0;
        }
      }
      total += pr;
      return;
    }
    if (fixed[basics::ix(v)] >= 0) {
      cur[basics::ix(v)] = fixed[basics::ix(v)];
      walk(v + 1);
      return;
    }
    for (std::size_t g = 0; g < gts.size(); ++g) {
      cur[basics::ix(v)] = static_cast<std::int32_t>(g);
      walk(v + 1);
    }
  };
  walk(1);
  return total;
}

struct Peeled {
  int rc = 0;
  peeling::Pedigree_result r;
  std::string out;
};

// Peels a single pedigree through itpeel, which needs the marker's tables filled beforehand. The
// printed text and the status are kept beside the result so that a test can check all three.
Peeled peel_one(ped_class::Ped_data& w, const std::vector<double>& p, peeling::Options o = {},
                std::int32_t ped = 1) {
  const alleles_class::Allele_data buf = pedbuilder::alleles(p);
  peeling::Marker_tables t;
  peeling::filltrans(buf, t);
  peeling::Room room;
  Peeled res;
  res.out = kvtest::capture([&] { res.rc = peeling::itpeel(o, ped, w, q, buf, t, room, res.r); });
  return res;
}

struct Total {
  double total = 0.0;
  std::int32_t impossible = 0;
  std::string out;
};

// Peels all active pedigrees through dopeel. The tables are handed over unfilled, unlike in
// peel_one. Doses asked for in the options are written into w.
Total peel_all(ped_class::Ped_data& w, const std::vector<double>& p, peeling::Options o = {}) {
  const alleles_class::Allele_data buf = pedbuilder::alleles(p);
  peeling::Marker_tables t;
  peeling::Room room;
  Total res;
  res.out = kvtest::capture([&] { peeling::dopeel(o, q, buf, w, t, room, res.total, res.impossible); });
  return res;
}

// Matches a complete line, trailing blanks included; contains below accepts the text anywhere in
// the output.
bool has_line(const std::string& out, const std::string& line) {
  for (const std::string& l : pedbuilder::lines(out))
    if (l == line) return true;
  return false;
}

bool contains(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// A pedigree's line of the report: name, value and mark.
std::string row(const std::string& name, double v, const std::string& mark) {
  // With an empty mark the separating blank still ends the line, as comparisons of whole lines
  // require.
  return formatter::aw(name, 10) + formatter::gw(v, 16, 6) + " " + mark;
}

// ------------------------------------------------------------ likelihoods

struct Lik_case {
  std::string what;
  std::vector<Member> members;
  std::vector<double> p;
  double expected;  // the natural-log likelihood; NAN: the sum over configurations
};

// Where the value is easy to work out it is written down; NAN leaves it to brute_likelihood. An
// untyped founder has log likelihood 0, since 0.09 + 0.42 + 0.49 = 1.
const std::vector<Lik_case> lik_cases = {
    {"typed founder", {{"1", "", "", 1, {{1, 2}}}}, {0.3, 0.7}, std::log(0.42)},
    {"untyped founder", {{"1", "", "", 1}}, {0.3, 0.7}, 0.0},
    // Both parents must be 1/2: 0.42^2 times 1/4 * 1/2 * 1/4.
    {"nuclear family, parents untyped",
     {{"F", "", "", 1}, {"M", "", "", 2}, {"A", "F", "M", 1, {{1, 1}}}, {"B", "F", "M", 2, {{1, 2}}},
      {"C", "F", "M", 1, {{2, 2}}}},
     {0.3, 0.7},
     std::log(0.42 * 0.42 / 32.0)},
    {"nuclear family, sums", {{"F", "", "", 1}, {"M", "", "", 2}, {"A", "F", "M", 1, {{1, 2}}}, {"B", "F", "M", 2, {{1, 2}}}},
     {0.3, 0.7}, NAN},
    // A typed 1/2 father passes 1 half the time, the mother with p(1):
    // 0.42 * 0.5 * 0.3.
    {"typed father, untyped mother", {{"F", "", "", 1, {{1, 2}}}, {"M", "", "", 2}, {"C", "F", "M", 1, {{1, 1}}}},
     {0.3, 0.7}, std::log(0.42 * 0.15)},
    // Allele 1 goes down A -> C -> E -> G with probability 1/2 at each step,
    // married-in founders adding 0.3 each: 0.5, 0.4, 0.35, 0.325; I also
    // takes a 1 from H.
    {"four generations",
     {{"A", "", "", 1, {{1, 2}}}, {"B", "", "", 2}, {"D", "", "", 2}, {"F", "", "", 1}, {"H", "", "", 2},
      {"C", "A", "B", 1}, {"E", "C", "D", 2}, {"G", "F", "E", 1}, {"I", "G", "H", 2, {{1, 1}}}},
     {0.3, 0.7},
     std::log(0.42 * 0.325 * 0.3)},
    // Members linked to the others by no parent multiply in their own
    // likelihoods: 0.42, 0.09 and the family's 0.42 * 0.15.
    {"parts linked by no parent",
     {{"1", "", "", 1, {{1, 2}}}, {"2", "", "", 2, {{1, 1}}}, {"3", "", "", 1}, {"4", "", "", 2, {{1, 2}}},
      {"5", "3", "4", 1, {{1, 1}}}},
     {0.3, 0.7},
     std::log(0.42 * 0.09 * 0.063)},
    {"half siblings",
     {{"F", "", "", 1}, {"M1", "", "", 2, {{2, 3}}}, {"M2", "", "", 2}, {"A", "F", "M1", 1, {{1, 2}}},
      {"B", "F", "M1", 2}, {"C", "F", "M2", 1, {{1, 3}}}, {"D", "F", "M2", 1, {{3, 3}}}},
     {0.2, 0.5, 0.3}, NAN},
    {"three generations, three alleles",
     {{"GF", "", "", 1}, {"GM", "", "", 2, {{1, 3}}}, {"W", "", "", 2}, {"F", "GF", "GM", 1},
      {"S", "GF", "GM", 2, {{2, 3}}}, {"K1", "F", "W", 1, {{1, 1}}}, {"K2", "F", "W", 2, {{1, 2}}}},
     {0.25, 0.35, 0.4}, NAN},
};

TEST(Peeling, LikelihoodsMatchSumsOverGenotypesAndHandValues) {
  for (const Lik_case& c : lik_cases) {
    SCOPED_TRACE(c.what);
    ped_class::Ped_data w = dataset({{"P", c.members}});
    const double expected = std::isnan(c.expected) ? std::log(brute_likelihood(w, c.p)) : c.expected;
    // The hand values are themselves checked against the sum over configurations, so a slip in the
    // table shows up apart from an error in the peeling. The limit of nine members keeps that sum
    // short.
    if (!std::isnan(c.expected) && c.members.size() <= 9) {
      EXPECT_NEAR(std::log(brute_likelihood(w, c.p)), c.expected, 1e-12);
    }
    const Peeled r = peel_one(w, c.p);
    EXPECT_EQ(r.rc, status::ok);
    EXPECT_NEAR(r.r.lnl, expected, 1e-10);
    EXPECT_FALSE(r.r.impossible);
  }
}

TEST(Peeling, FoundersAndNuclearFamiliesSettleAtTheThirdSweep) {
  // The indices stand for the first three entries of lik_cases, so an entry inserted ahead of them
  // would change what is tested here.
  for (std::size_t k : {0u, 1u, 2u}) {
    SCOPED_TRACE(lik_cases[k].what);
    ped_class::Ped_data w = dataset({{"P", lik_cases[k].members}});
    const Peeled r = peel_one(w, lik_cases[k].p);
    EXPECT_EQ(r.rc, status::ok);
    EXPECT_EQ(r.r.sweeps, 3);
  }
  ped_class::Ped_data w = dataset({{"P", {{"1", "", "", 1, {{1, 2}}}}}});
  // ln 0.42, written out as a number to pin the natural logarithm without relying on the table's
  // own std::log.
  EXPECT_NEAR(peel_one(w, {0.3, 0.7}).r.lnl, -0.867501, 5e-7);
}

// Two branches below a common couple, each typed only four generations
// down: the likelihood at the last member stays at one branch's value for
// three sweeps while the other branch's data climbs up, and must not be
// taken as settled.  Down each branch allele 1 passes with probability
// t' = t/2 + 0.15 per generation from the child t of the couple (1, 1/2,
// 0 for 1/1, 1/2, 2/2), and the typed 1/1 takes a 1 from a founder too.
TEST(Peeling, DataClimbingADistantBranchIsWaitedFor) {
  const std::vector<double> p = {0.3, 0.7};
  // One branch runs C, E, F, G, H and the other K, M, O, R, Q, with a new untyped founder marrying
  // in at each generation. Just H and Q, at the far ends, are typed.
  ped_class::Ped_data w = dataset({{"P",
                                    {{"A", "", "", 1},
                                     {"B", "", "", 2},
                                     {"D", "", "", 2},
                                     {"L", "", "", 2},
                                     {"N", "", "", 2},
                                     {"P", "", "", 2},
                                     {"U", "", "", 2},
                                     {"W", "", "", 2},
                                     {"Y", "", "", 2},
                                     {"Z", "", "", 2},
                                     {"C", "A", "B", 1},
                                     {"K", "A", "B", 1},
                                     {"E", "C", "D", 1},
                                     {"M", "K", "L", 1},
                                     {"F", "E", "U", 1},
                                     {"O", "M", "N", 1},
                                     {"G", "F", "W", 1},
                                     {"R", "O", "P", 1},
                                     {"H", "G", "Y", 1, {{1, 1}}},
                                     {"Q", "R", "Z", 1, {{1, 1}}}}}});
  // Both arrays follow the order 1/1, 1/2, 2/2: the genotype frequencies at 0.3 and 0.7, and the
  // chance that a parent of that genotype passes on allele 1.
  const double gtp[3] = {0.09, 0.42, 0.49};
  const double pass[3] = {1.0, 0.5, 0.0};
  // Three generations lie between the couple's child and the last parent. For a 1/1 child, t goes
  // 1, 0.65, 0.475, 0.3875; times the 0.3 of the last founder, the typed 1/1 has probability
  // 0.11625.
  const auto down = [](double t) {
    for (int k = 0; k < 3; ++k) t = 0.5 * t + 0.15;
    return 0.3 * t;
  };
  // T(c | a, b) for the couple's two children.
  const auto trans = [](int c, int a, int b) {
    const int al[3][2] = {{1, 1}, {1, 2}, {2, 2}};
    int ways = 0;
    for (int x : al[a])
      for (int y : al[b])
        if (std::min(x, y) == al[c][0] && std::max(x, y) == al[c][1]) ++ways;
    return ways / 4.0;
  };
  // Once the genotypes of the two children are given, their branches are independent and multiply.
  // That leaves 81 terms, where brute_likelihood would walk through 3^18 configurations for the 18
  // untyped members.
  double lik = 0.0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
          lik += gtp[a] * gtp[b] * trans(c, a, b) * trans(k, a, b) * down(pass[c]) * down(pass[k]);
  const Peeled r = peel_one(w, p);
  EXPECT_EQ(r.rc, status::ok);
  EXPECT_NEAR(r.r.lnl, std::log(lik), 1e-10);
  // Stopping while the value merely stood still would give ln 0.09, the chance of a single 1/1
  // with nothing else known, since 0.3 * 0.3 = 0.09.
  EXPECT_GT(r.r.sweeps, 4);
  EXPECT_NEAR(r.r.first, std::log(0.09), 1e-10);  // one branch's data only
}

// ------------------------------------------- probabilities and doses

TEST(Peeling, UntypedChildOfTypedParentsHasMendelianProbabilities) {
  struct Case {
    Genotype fa, mo;
    std::string probs;
  };
  // The columns are 1/1, 1/2 and 2/2. With both parents typed and no further children the allele
  // frequencies cancel out, so 0.3 and 0.7 do not show in the child's line.
  const std::vector<Case> cases = {{{1, 2}, {1, 2}, "          P--C  0.2500 0.5000 0.2500"},
                                   {{1, 1}, {1, 2}, "          P--C  0.5000 0.5000 0.0000"},
                                   {{1, 1}, {2, 2}, "          P--C  0.0000 1.0000 0.0000"},
                                   {{1, 2}, {2, 2}, "          P--C  0.0000 0.5000 0.5000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probs);
    ped_class::Ped_data w = dataset({{"P", {{"F", "", "", 1, {c.fa}}, {"M", "", "", 2, {c.mo}}, {"C", "F", "M", 1}}}});
    peeling::Options o;
    o.mode = peeling::probabilities;
    const Peeled r = peel_one(w, {0.3, 0.7}, o);
    EXPECT_TRUE(has_line(r.out, c.probs)) << r.out;
    // The fathers in these cases are 1/1 or 1/2, and the choice here covers just those two. A case
    // with a 2/2 father would need a third text.
    EXPECT_TRUE(has_line(r.out, "          P--F  " + std::string(c.fa == Genotype{1, 1} ? "1.0000 0.0000 0.0000"
                                                                    : "0.0000 1.0000 0.0000")))
        << r.out;
  }
}

TEST(Peeling, DosesOfTypedAndUntypedMembers) {
  // Typed 1/1, 1/2, 2/2 hold 2, 1, 0 copies of allele 1; the untyped child
  // of two 1/2 parents holds one on average, and B, the untyped mother four
  // generations above a typed 1/1, is weighted by the chance that allele 1
  // passes down her line (0.4125, 0.35, 0.2875 for 1/1, 1/2, 2/2).
  ped_class::Ped_data w = dataset({{"P",
                                    {{"F", "", "", 1, {{1, 2}}},
                                     {"M", "", "", 2, {{1, 2}}},
                                     {"A", "F", "M", 1, {{1, 1}}},
                                     {"B", "F", "M", 2, {{2, 2}}},
                                     {"C", "F", "M", 1}}},
                                   {"Q",
                                    {{"A", "", "", 1, {{1, 2}}},
                                     {"B", "", "", 2},
                                     {"D", "", "", 2},
                                     {"F", "", "", 1},
                                     {"H", "", "", 2},
                                     {"C", "A", "B", 1},
                                     {"E", "C", "D", 2},
                                     {"G", "F", "E", 1},
                                     {"I", "G", "H", 2, {{1, 1}}}}}});
  // Doses are asked for by a trait column together with the probabilities mode; verbosity 1 makes
  // the listing show them as well.
  peeling::Options o;
  o.mode = peeling::probabilities;
  o.dose_col = 1;
  o.verbosity = 1;
  const Total t = peel_all(w, {0.3, 0.7}, o);
  const double expected[] = {1, 1, 2, 0, 1};
  // Dataset rows run on from one pedigree to the next: rows 1 to 5 are P's F, M, A, B and C, and Q
  // begins at row 6.
  for (std::int32_t i = 1; i <= 5; ++i) EXPECT_NEAR(ped_class::plocus_el(w, i, 1), expected[i - 1], 1e-12) << i;
  // Each weight is a genotype frequency times the chance of passing allele 1 down the line:
  // 0.037125, 0.147 and 0.140875, together 0.325. B's dose is (0.07425 + 0.147) / 0.325 = 0.6808,
  // the value listed below.
  const double b1 = 0.09 * 0.4125, b2 = 0.42 * 0.35, b3 = 0.49 * 0.2875;
  EXPECT_NEAR(ped_class::plocus_el(w, 7, 1), (2 * b1 + b2) / (b1 + b2 + b3), 1e-10);
  EXPECT_NEAR(ped_class::plocus_el(w, 6, 1), 1.0, 1e-12);  // Q's typed A
  EXPECT_TRUE(has_line(t.out, "          P--A  2.0000")) << t.out;
  EXPECT_TRUE(has_line(t.out, "          Q--B  0.6808")) << t.out;
  EXPECT_TRUE(has_line(t.out, "--------------  ----------------------------------------")) << t.out;
  // The total of mode 2 is that of the last sweeps.
  EXPECT_NEAR(t.total, std::log(0.42 * 0.42 * 0.0625) + std::log(0.42 * 0.325 * 0.3), 1e-10);
}

TEST(Peeling, ProbabilityLinesWrapAfterTwentyGenotypes) {
  ped_class::Ped_data w = dataset({{"LONGPEDIGREE", {{"MEMBER1", "", "", 1}}}});
  peeling::Options o;
  o.mode = peeling::probabilities;
  // Six alleles make 21 genotypes, one more than a line holds, so the last one, 6/6, goes to a
  // second line.
  const std::vector<double> p(6, 1.0 / 6);
  const Peeled r = peel_one(w, p, o);
  const std::vector<std::string> l = pedbuilder::lines(r.out);
  ASSERT_EQ(l.size(), 2u) << r.out;
  EXPECT_EQ(l[0].substr(0, 15), "LONGPEDIGREE-- ");  // cut to 14 characters
  // A name field of 14 characters and a blank, then 20 probabilities of seven characters each.
  EXPECT_EQ(l[0].size(), 15u + 20 * 7);
  EXPECT_EQ(l[1], std::string(15, ' ') + " 0.0278");  // 6/6: 1/36
}

// ------------------------------------------------ impossible pedigrees

TEST(Peeling, InconsistentPedigreeIsMarkedAndLeftOutOfTheTotal) {
  ped_class::Ped_data w = dataset({{"BAD", {{"F", "", "", 1, {{1, 1}}}, {"M", "", "", 2, {{1, 1}}}, {"C", "F", "M", 1, {{2, 2}}}}},
                                   {"OK", {{"1", "", "", 1, {{1, 2}}}}}});
  const Peeled one = peel_one(w, {0.3, 0.7});
  EXPECT_TRUE(one.r.impossible);
  // An impossible pedigree reports lnl 0, the same number as a pedigree with nobody typed. The
  // impossible flag is what tells them apart, so it has to be read before lnl is used.
  EXPECT_EQ(one.r.lnl, 0.0);
  const Total t = peel_all(w, {0.3, 0.7});
  // dopeel counts the impossible pedigree and goes on, so the total is that of the second pedigree
  // alone, ln 0.42.
  EXPECT_EQ(t.impossible, 1);
  EXPECT_NEAR(t.total, std::log(0.42), 1e-12);
  EXPECT_TRUE(has_line(t.out, "       BAD       -Infinity #")) << t.out;
  EXPECT_TRUE(has_line(t.out, "NOTE:  # denotes a pedigree of likelihood 0 (its genotypes are inconsistent), left out of the total."))
      << t.out;
  // An allele of frequency 0 makes a typed founder impossible too.
  ped_class::Ped_data z = dataset({{"Z", {{"1", "", "", 1, {{1, 1}}}}}});
  // The founder's 1/1 has frequency 0 * 0 = 0, so the likelihood is 0 although no parent and child
  // disagree.
  EXPECT_TRUE(peel_one(z, {0.0, 1.0}).r.impossible);
  // In mode 2 the pedigree gets its note.
  peeling::Options o;
  o.mode = peeling::probabilities;
  // This note comes from itpeel itself; the # mark and its explanation above belong to dopeel's
  // report.
  const Peeled r = peel_one(w, {0.3, 0.7}, o);
  EXPECT_TRUE(has_line(r.out, "NOTE:  Pedigree \"BAD\" has likelihood 0 (its genotypes are inconsistent).")) << r.out;
}

TEST(Peeling, UntypedPedigreeIsNotImpossible) {
  ped_class::Ped_data w = dataset({{"P", {{"F", "", "", 1}, {"M", "", "", 2}, {"C", "F", "M", 1}}}});
  const Peeled r = peel_one(w, {0.3, 0.7});
  // The likelihood is 1, so lnl is 0 here as a true value and the flag must stay down.
  EXPECT_FALSE(r.r.impossible);
  EXPECT_NEAR(r.r.lnl, 0.0, 1e-12);
}

// ----------------------------------------------- sweep limit and loops

// A brother and sister who have a child: a loop, over which the sweeps of
// the pedigree as it is (not cut) do not settle.
std::vector<Pedigree> sib_mating() {
  // The genotypes are possible: C and D each get a 1 from A and must pass a 2 to E, so both are
  // 1/2 and B carries a 2. The loop closes through E, whose parents share both of theirs.
  return {{"LOOP",
           {{"A", "", "", 1, {{1, 1}}},
            {"B", "", "", 2},
            {"C", "A", "B", 1},
            {"D", "A", "B", 2},
            {"E", "C", "D", 1, {{2, 2}}}}}};
}

TEST(Peeling, SweepLimitMarksTheUnsettledPedigree) {
  ped_class::Ped_data w = dataset(sib_mating());
  peeling::Options o;
  o.maxit = 3;
  // Cutting has to be switched off, since with it this pedigree is summed exactly and settles
  // whatever the limit.
  o.cut_loops = false;
  const Peeled r = peel_one(w, {0.3, 0.7}, o);
  EXPECT_EQ(r.rc, status::no_convergence);
  EXPECT_EQ(r.r.sweeps, 3);
  // When the sweeps do not settle, the first sweep's value is the one reported and added to the
  // total; the last sweep's is kept beside it in last.
  EXPECT_EQ(r.r.lnl, r.r.first);
  EXPECT_NE(r.r.last, r.r.first);
  const Total t = peel_all(w, {0.3, 0.7}, o);
  EXPECT_EQ(t.total, r.r.first);
  const std::vector<std::string> l = pedbuilder::lines(t.out);
  ASSERT_GE(l.size(), 9u) << t.out;
  // The report opens with a blank line, the header and a rule, so the pedigree's row is the fourth
  // line, marked by *, and the first sweep's value follows it.
  EXPECT_EQ(l[3].substr(0, 10), "      LOOP");
  EXPECT_EQ(l[3].substr(l[3].size() - 2), " *");
  EXPECT_EQ(l[4], "      LOOP" + formatter::gw(r.r.first, 16, 6) + " (After one iteration)");
  // Three sweeps are one too few for a back interpolated value.
  EXPECT_FALSE(contains(t.out, "Back interpolated"));
  EXPECT_TRUE(has_line(t.out, "NOTE:  * denotes a likelihood that did not converge in    3 iterations.")) << t.out;
  EXPECT_TRUE(has_line(t.out, "       If loops are present, this algorithm does not converge!")) << t.out;
}

// Pedigrees with loops, cut at members summed over: the exact likelihood
// (the sum over every genotype), settled, whatever the sweep limit.  Round
// a loop the uncut sweeps count the data of the members above it again at
// every pass: the first sweep's value is already off (here by the
// frequencies of the typed founders 5 and 6 counted twice).
const std::vector<Lik_case> loop_cases = {
    {"brother and sister", sib_mating()[0].members, {0.3, 0.7}, NAN},
    // First cousins 7 and 8 with two children; the loop runs through the
    // untyped 3, 4 and 7.
    {"first cousins",
     {{"1", "", "", 1}, {"2", "", "", 2}, {"5", "", "", 2, {{1, 2}}}, {"6", "", "", 1, {{2, 3}}},
      {"3", "1", "2", 1}, {"4", "1", "2", 2}, {"7", "3", "5", 1}, {"8", "6", "4", 2, {{2, 3}}},
      {"9", "7", "8", 1, {{3, 3}}}, {"10", "7", "8", 2, {{1, 2}}}},
     {0.3, 0.3, 0.4}, NAN},
    // Two loops: half sibs 4 and 5 (of father 1) have children, and 4's
    // son 9 by a second wife marries his half-sister 7; 1, 4, 5 and 9
    // untyped.
    {"two loops through a father of two wives",
     {{"1", "", "", 1}, {"2", "", "", 2, {{1, 2}}}, {"3", "", "", 2}, {"10", "", "", 2, {{2, 2}}},
      {"4", "1", "2", 1}, {"5", "1", "3", 2}, {"6", "4", "5", 1, {{1, 1}}}, {"7", "4", "5", 2},
      {"9", "4", "10", 1}, {"11", "9", "7", 1, {{2, 3}}}, {"12", "9", "7", 2, {{1, 3}}}},
     {0.5, 0.3, 0.2}, NAN},
};

TEST(Peeling, LoopsAreCutAndSummedToTheExactLikelihood) {
  for (const Lik_case& c : loop_cases) {
    SCOPED_TRACE(c.what);
    ped_class::Ped_data w = dataset({{"P", c.members}});
    // The sum is still feasible here: the largest case has six untyped members with six genotypes
    // each, 46656 configurations.
    const double exact = std::log(brute_likelihood(w, c.p));
    // A limit of 3 was too low for the uncut sweeps of the brother and sister; with cutting, the
    // limit does not change the result.
    for (const std::int32_t maxit : {3, 20}) {
      peeling::Options o;
      o.maxit = maxit;
      const Peeled r = peel_one(w, c.p, o);
      EXPECT_EQ(r.rc, status::ok);
      EXPECT_NEAR(r.r.lnl, exact, 1e-10);
      // first and lnl agree for a cut pedigree, as the value is a finished sum and not one of a
      // series of sweeps.
      EXPECT_EQ(r.r.first, r.r.lnl);
      const Total t = peel_all(w, c.p, o);
      EXPECT_NEAR(t.total, exact, 1e-10);
      EXPECT_FALSE(contains(t.out, "After one iteration")) << t.out;
      EXPECT_FALSE(contains(t.out, "did not converge")) << t.out;
    }
    peeling::Options uncut;
    // The same pedigrees without cutting show that they do put the cutting to the test: the sweeps
    // do not settle, and the first value is off by more than 0.1 in the logarithm.
    uncut.cut_loops = false;
    const Peeled r = peel_one(w, c.p, uncut);
    EXPECT_EQ(r.rc, status::no_convergence);
    EXPECT_GT(std::fabs(r.r.first - exact), 0.1);
  }
  // At verbosity 1 the members cut are named.
  ped_class::Ped_data w = dataset({{"P", loop_cases[2].members}});
  peeling::Options o;
  o.verbosity = 1;
  const Peeled r = peel_one(w, loop_cases[2].p, o);
  // Three alleles give six genotypes, and two members are cut, so 6 * 6 = 36 combinations are
  // summed.
  EXPECT_TRUE(has_line(r.out, "Loops cut at member(s) 1 4: the likelihood sums over 36 genotype combination(s)."))
      << r.out;
  // An interrupt stops the sum before its first sweep.
  interrupt::irupt = 1;
  const Peeled stopped = peel_one(w, loop_cases[2].p);
  // The flag is global, so it is lowered before the checks; left at 1 it would interrupt the tests
  // that run after this one.
  interrupt::irupt = 0;
  EXPECT_EQ(stopped.rc, status::interrupted);
  // No sweep was made, so lnl 0 stands for no result here. The status has to be checked before the
  // value is used.
  EXPECT_EQ(stopped.r.sweeps, 0);
  EXPECT_EQ(stopped.r.lnl, 0.0);
}

TEST(Peeling, BackInterpolationNeedsFourSweepsAndSteadyRatios) {
  ped_class::Ped_data w = dataset(sib_mating());
  peeling::Options o;
  o.maxit = 20;
  o.cut_loops = false;
  const alleles_class::Allele_data buf = pedbuilder::alleles({0.3, 0.7});
  peeling::Marker_tables t;
  peeling::filltrans(buf, t);
  // itpeel is called directly and not through peel_one because the test reads the sweep values
  // that remain in the room afterwards.
  peeling::Room room;
  peeling::Pedigree_result res;
  int rc = 0;
  const std::string out = kvtest::capture([&] { rc = peeling::itpeel(o, 1, w, q, buf, t, room, res); });
  ASSERT_EQ(rc, status::no_convergence);
  // The history is indexed by sweep from 1, so with a limit of 20 these are the last three values.
  const double h18 = room.history[18], h19 = room.history[19], h20 = room.history[20];
  // Interpolation rests on successive values changing by a steady ratio. This checks that the
  // example meets that condition, so that a missing line below would point to the report.
  ASSERT_LT(std::fabs(h20 / h19 - h19 / h18), 0.01);
  // From sweep 20 back to sweep 1 there are 19 steps, so the last value is divided by the latest
  // ratio 19 times.
  const double back = h20 / std::pow(h20 / h19, 19);
  EXPECT_TRUE(has_line(out, "      LOOP" + formatter::gw(back, 16, 6) + " (Back interpolated)")) << out;
}

TEST(Peeling, SweepLimitBelowOneCountsAsOne) {
  for (const std::int32_t maxit : {0, -5}) {
    ped_class::Ped_data w = dataset({{"P", {{"1", "", "", 1, {{1, 2}}}}}});
    peeling::Options o;
    o.maxit = maxit;
    const Peeled r = peel_one(w, {0.3, 0.7}, o);
    // One sweep leaves nothing to compare with, so even a lone typed founder counts as not
    // settled, although its value is already the right one.
    EXPECT_EQ(r.rc, status::no_convergence);
    EXPECT_EQ(r.r.sweeps, 1);
    EXPECT_NEAR(r.r.lnl, std::log(0.42), 1e-12);
    const Total t = peel_all(w, {0.3, 0.7}, o);
    // The note names the limit in force, 1, and not the 0 or -5 that was passed.
    EXPECT_TRUE(has_line(t.out, "NOTE:  * denotes a likelihood that did not converge in    1 iterations.")) << t.out;
  }
}

// ------------------------------------------------ interrupts and errors

TEST(Peeling, InterruptStopsEveryPedigreeBeforeItsFirstSweep) {
  ped_class::Ped_data w = dataset({{"A", {{"1", "", "", 1, {{1, 2}}}}}, {"B", {{"1", "", "", 1, {{1, 1}}}}}});
  // The flag is raised before the call, so both pedigrees are stopped with no sweep made, each
  // still gets its row, and the total stays 0.
  interrupt::irupt = 1;
  const Total t = peel_all(w, {0.3, 0.7});
  interrupt::irupt = 0;
  EXPECT_EQ(t.total, 0.0);
  EXPECT_TRUE(has_line(t.out, row("A", 0.0, "**"))) << t.out;
  EXPECT_TRUE(has_line(t.out, "         B     0.00000     (After one iteration)")) << t.out;
  EXPECT_TRUE(has_line(t.out, "NOTE:  ** denotes a user interrupted calculation.")) << t.out;
}

TEST(Peeling, UnknownAlleleAbandonsOnlyItsPedigree) {
  // Allele 3 has no frequency in a record of two alleles. The first pedigree is dropped without a
  // row in the report, and the second is still peeled and makes up the total.
  ped_class::Ped_data w = dataset({{"A", {{"1", "", "", 1, {{1, 3}}}}}, {"B", {{"1", "", "", 1, {{1, 2}}}}}});
  const Total t = peel_all(w, {0.3, 0.7});
  EXPECT_NEAR(t.total, std::log(0.42), 1e-12);
  EXPECT_TRUE(has_line(t.out, "ERROR: Unknown allele.  Aborting!")) << t.out;
  EXPECT_FALSE(contains(t.out, "         A ")) << t.out;
  EXPECT_TRUE(contains(t.out, "         B   -0.867501")) << t.out;
}

// ------------------------------------------------ tables and the report

TEST(Peeling, TransmissionTableAndCountedTransmissionAgree) {
  const alleles_class::Allele_data buf = pedbuilder::alleles({0.2, 0.3, 0.5});
  peeling::Marker_tables t;
  peeling::filltrans(buf, t);
  // Three alleles give six genotypes, and the table holds one entry for each child, father and
  // mother: 6 * 6 * 6 = 216.
  ASSERT_EQ(t.ngtp, 6);
  ASSERT_EQ(t.table.size(), 216u);
  peeling::Marker_tables counted = t;
  // With an empty table trans counts the parents' allele choices for each call, which is how
  // markers with many alleles are peeled. The copy keeps ngtp and the other fields, so just the
  // way of looking up differs.
  counted.table.clear();
  for (std::int32_t m = 1; m <= 6; ++m)
    for (std::int32_t f = 1; f <= 6; ++f) {
      double sum = 0.0;
      for (std::int32_t c = 1; c <= 6; ++c) {
        // Exact equality is right here: the values are multiples of a quarter, which a double
        // holds without rounding. The next line checks that exchanging the parents changes
        // nothing.
        EXPECT_EQ(peeling::trans(t, c, f, m), peeling::trans(counted, c, f, m));
        EXPECT_EQ(peeling::trans(t, c, f, m), peeling::trans(t, c, m, f));
        sum += peeling::trans(t, c, f, m);
      }
      // For any pair of parents the children's genotypes use up the whole probability.
      EXPECT_DOUBLE_EQ(sum, 1.0);
    }
  // 1/2 x 1/3: 1/1, 1/2, 1/3, 2/3 a quarter each.
  EXPECT_EQ(peeling::trans(t, 1, 2, 4), 0.25);
  // Genotype i/j with i at most j has number j * (j - 1) / 2 + i, so 1/2 is 2, 2/2 is 3, 1/3 is 4
  // and 2/3 is 5. A 2/2 child has probability 0 because the 1/3 parent carries no 2.
  EXPECT_EQ(peeling::trans(t, 5, 2, 4), 0.25);
  EXPECT_EQ(peeling::trans(t, 3, 2, 4), 0.0);
  EXPECT_NEAR(t.freqs[2], 2 * 0.2 * 0.3, 1e-15);
  EXPECT_NEAR(t.freqs[6], 0.25, 1e-15);
}

TEST(Peeling, ManyAllelesPeelWithoutATable) {
  // Alleles 2 to 15 take 1/32 each, 0.4375 together. With 0.3 for the first allele the last is
  // left 0.2625, so the frequencies add up to 1.
  std::vector<double> p(16, 1.0 / 32);
  p[0] = 0.3;
  p[15] = 1.0 - 0.3 - 14.0 / 32;
  ped_class::Ped_data w = dataset({{"P", {{"F", "", "", 1}, {"M", "", "", 2, {{1, 16}}}, {"A", "F", "M", 1, {{1, 2}}},
                                           {"B", "F", "M", 2, {{2, 16}}}}}});
  const alleles_class::Allele_data buf = pedbuilder::alleles(p);
  peeling::Marker_tables t;
  peeling::filltrans(buf, t);
  // 16 * 17 / 2 = 136 genotypes would need a table of 136^3, about 2.5 million entries; filltrans
  // leaves it empty and the transmissions are counted.
  EXPECT_EQ(t.ngtp, 136);
  EXPECT_TRUE(t.table.empty());
  const Peeled r = peel_one(w, p);
  EXPECT_EQ(r.rc, status::ok);
  // Only the father is untyped, so the sum has 136 terms. He must carry a 2, since both children
  // have one and their mother does not.
  EXPECT_NEAR(r.r.lnl, std::log(brute_likelihood(w, p)), 1e-10);
}

TEST(Peeling, ReportLayoutsByVerbosity) {
  ped_class::Ped_data w = dataset({{"P1", {{"1", "", "", 1, {{1, 2}}}}}, {"P2", {{"1", "", "", 1}}}});
  const Total t0 = peel_all(w, {0.3, 0.7});
  // At verbosity 0 each pedigree has one row. The untyped P2 adds 0, so the total equals P1's ln
  // 0.42.
  EXPECT_EQ(pedbuilder::lines(t0.out),
            (std::vector<std::string>{"", " Pedigree   LogLikelihood", "---------- --------------",
                                      row("P1", std::log(0.42), ""), row("P2", 0.0, ""),
                                      "     Total   -0.867501    "}));
  peeling::Options o;
  // A negative verbosity leaves out the table and keeps just the line with the total.
  o.verbosity = -1;
  const Total tq = peel_all(w, {0.3, 0.7}, o);
  EXPECT_EQ(pedbuilder::lines(tq.out),
            (std::vector<std::string>{"", "Total Log Likelihood       =    -0.867501    "}));
  o.verbosity = 1;
  const Total t1 = peel_all(w, {0.3, 0.7}, o);
  EXPECT_TRUE(has_line(t1.out, "Pedigree                   = \"P1\"")) << t1.out;
  EXPECT_TRUE(has_line(t1.out, "Number of members          =       1")) << t1.out;
  // Sweep 3 repeats the value of the one before it, a difference of 0 and a ratio of 1, which is
  // where a lone founder settles.
  EXPECT_TRUE(has_line(t1.out, "Pedigree P1 It    3 Lik    -0.867501     Diff      0.00000     Ratio   1.0000"))
      << t1.out;
  EXPECT_TRUE(has_line(t1.out, "Pedigree Log Likelihood    =    -0.867501     (via 1)")) << t1.out;
  // No active pedigree: the header and a total of 0.
  w.actset[1] = w.actset[2] = 0;
  // Both pedigrees were switched off through actset, which is numbered from 1 like the pedigrees
  // themselves.
  const Total none = peel_all(w, {0.3, 0.7});
  EXPECT_EQ(pedbuilder::lines(none.out),
            (std::vector<std::string>{"", " Pedigree   LogLikelihood", "---------- --------------",
                                      "     Total     0.00000    "}));
}

TEST(Peeling, VerboseTablesShowListedGenotypes) {
  ped_class::Ped_data w = dataset({{"P", {{"F", "", "", 1, {{1, 2}}}, {"M", "", "", 2}, {"C", "F", "M", 1, {{1, 1}}}}}});
  peeling::Options o;
  o.verbosity = 2;
  const Peeled r = peel_one(w, {0.3, 0.7}, o);
  // The dashes in the lines checked below stand for genotypes that a member's typing rules out: F
  // is typed 1/2, so just the middle column holds a number.
  EXPECT_TRUE(has_line(r.out, "Scaled anterior values")) << r.out;
  // A founder's anterior is its genotype frequency; the posterior of its
  // one genotype is scaled to 1.
  EXPECT_TRUE(contains(r.out, "         F    -     0.4200  -     scale=")) << r.out;
  EXPECT_TRUE(contains(r.out, "                 F,M   -     1.0000  -     scale=")) << r.out;
  // The untyped mother keeps all three genotypes, each with its frequency: 0.3 * 0.3, 2 * 0.3 *
  // 0.7 and 0.7 * 0.7.
  EXPECT_TRUE(contains(r.out, "         M   0.0900 0.4200 0.4900 scale=")) << r.out;
}

}  // namespace

namespace {

// At verbosity 3 the likelihood mode lists every member's probabilities
// before the pedigree's report.
TEST(Peeling, MostVerboseLikelihoodListsProbabilitiesToo) {
  ped_class::Ped_data w = dataset({{"P", {{"F", "", "", 1, {{1, 2}}}, {"M", "", "", 2, {{1, 2}}}, {"C", "F", "M", 1}}}});
  peeling::Options o;
  o.verbosity = 3;
  const Peeled r = peel_one(w, {0.3, 0.7}, o);
  EXPECT_EQ(r.rc, status::ok);
  const std::size_t probs = r.out.find("          P--C  0.2500 0.5000 0.2500");
  // The untyped child adds a factor of 1, so the likelihood is that of two 1/2 founders, 0.42 *
  // 0.42.
  const std::size_t report = r.out.find("Pedigree Log Likelihood    = " + formatter::gw(std::log(0.42 * 0.42), 16, 6));
  ASSERT_NE(probs, std::string::npos) << r.out;
  // Both positions must be found before they are compared: npos is the largest value of its type,
  // so a missing report would pass the order check.
  ASSERT_NE(report, std::string::npos) << r.out;
  EXPECT_LT(probs, report);
}

}  // namespace
