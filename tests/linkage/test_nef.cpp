// The effective number of marker tests: a marker's share from its largest
// r, the summary of one marker, the marker list left behind, and the scan
// of perfect duplicates.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/locus_data.hpp"
#include "linkage/moskvina.hpp"

namespace {

using pedbuilder::Member;

// The expected share is sqrt(1 - r^(1.31 x -log10(alpha))), cut to 0 from r = 0.999 on. Just below
// the cut, at 0.9989, it is still about 0.043, far more than the tolerance, so the step itself is
// tested.
TEST(Nef, ShareOfAMarker) {
  struct Case {
    double maxr, alpha, share;
  };
  const std::vector<Case> cases = {
      {0.0, 0.05, 1.0},
      // 1.31 x log10(20) = 1.7043: sqrt(1 - 0.5^1.7043).
      {0.5, 0.05, 0.83255},
      {0.5, 0.01, std::sqrt(1.0 - std::pow(0.5, 2.62))},
      {0.9989, 0.05, std::sqrt(1.0 - std::pow(0.9989, 1.31 * std::log10(20.0)))},
      {0.999, 0.05, 0.0},
      // Single precision: 0.99899999 rounds to the float of 0.999.
      {0.99899999, 0.05, 0.0},
      {1.0, 0.05, 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(moskvina::share(c.maxr, c.alpha), c.share, 5e-5) << c.maxr;
}

// Unrelated founders typed at the markers of columns 1, 3, 5 ...
struct Scan {
  ped_class::Ped_data w;
  std::array<double, 4> statval{};
  // Everybody goes into one pedigree P, with sexes 1 and 2 in turn. Each person needs a genotype
  // for every marker column pair, whatever the type of locus that points to it.
  Scan(const std::vector<std::vector<pedbuilder::Genotype>>& people, std::int32_t markers) {
    std::vector<Member> m;
    for (std::size_t i = 0; i < people.size(); ++i)
      m.push_back({"I" + std::to_string(i + 1), "", "", 1 + static_cast<std::int32_t>(i % 2), people[i]});
    pedbuilder::Layout l;
    l.allele_cols = 2 * markers;
    pedbuilder::build(w, {{"P", m}}, l);
  }
  // The loci are read from the shared locus_data when this is called, so they must be added first.
  // A run overwrites locord and statval, which the tests then inspect.
  std::string run(double alpha, std::int32_t plevel = 0, double window = 1.0) {
    return kvtest::capture([&] {
      moskvina::moskvina(window, alpha, 100, locus_data::view(), locus_data::locord, locus_data::map, w, statval,
                         plevel);
    });
  }
};

// Of four loci only m1, of type 1, is counted; types 10, 2 and 17 are passed over. With no other
// marker to correlate with, its largest r is 0, its share 1, and alpha stays 0.05 / 1.
TEST(Nef, OneMarkerIsOneTest) {
  llfix::reset_loci(40);
  llfix::add_locus("t", 10);
  const int m = llfix::add_locus("m1", 1, "", basics::missing_real, "", 1);
  llfix::add_locus("x", 2, "", basics::missing_real, "", 3);
  llfix::add_locus("d", 17, "", basics::missing_real, "", 5);
  Scan s({{{1, 2}, {1, 2}, {1, 2}}, {{1, 1}, {2, 2}, {1, 1}}}, 3);
  EXPECT_EQ(s.run(0.05),
            "\n"
            "Effective number of tests =       1.0 ( 100.0%)\n"
            "Equivalent critical alpha = 0.0500 (exp-wide P=0.0500)\n");
  EXPECT_EQ(s.statval[1], 1.0);
  // The list holds the index of the locus, not its allele column.
  EXPECT_EQ(locus_data::locord[1], m);
  // A second run on the same data gives the same summary, now preceded by the table of markers.
  EXPECT_EQ(s.run(0.05, 2),
            "\n"
            "Marker          max r  Neff\n"
            "--------------- ------ ----------\n"
            "m1              0.0000       1.0\n"
            "\n"
            "Effective number of tests =       1.0 ( 100.0%)\n"
            "Equivalent critical alpha = 0.0500 (exp-wide P=0.0500)\n");
  // The loci are global, so they are cleared for the tests that follow.
  llfix::reset_loci();
}

TEST(Nef, NoMarkers) {
  llfix::reset_loci(40);
  llfix::add_locus("t", 10);
  Scan s({}, 1);
  // A leftover value, to show that a run without markers sets the result to 0 and does not just
  // return early.
  s.statval[1] = 7.0;
  EXPECT_EQ(s.run(0.05), "\nNo active markers!\n");
  EXPECT_EQ(s.statval[1], 0.0);
  llfix::reset_loci();
}

TEST(Nef, ListHoldsEveryActiveAutosomalMarker) {
  llfix::reset_loci(40);
  std::vector<int> want;
  for (int k = 1; k <= 6; ++k) {
    // m3 and m5 get types 2 and 17, so the wanted list is the indices of m1, m2, m4 and m6.
    const int code = k == 3 ? 2 : (k == 5 ? 17 : 1);
    const int at = llfix::add_locus("m" + std::to_string(k), code, "", basics::missing_real, "", 2 * k - 1);
    if (code == 1) want.push_back(at);
  }
  // One person, heterozygous throughout, will do: the test looks at the list and ignores the
  // printed estimate.
  Scan s({{{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}}}, 6);
  (void)s.run(0.05);
  EXPECT_EQ(llfix::selected(static_cast<std::int32_t>(want.size()), locus_data::locord), want);
  llfix::reset_loci();
}

}  // namespace
