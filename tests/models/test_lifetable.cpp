// Life tables: a hand-solved table, the records that cannot be used, and
// the two likelihood-ratio tests on data drawn under their null models.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/status.hpp"
#include "models/lifetable.hpp"
#include "numerics/statfuns.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::Member;

// The locus table the covariate is looked up in: locus 1 a quantitative
// trait at value column 4.
struct Loci {
  std::vector<std::string> loc{"", "grp"}, notes{"", ""};
  std::vector<std::int32_t> typ{0, locus_types::quantitative}, pos{0, 4};
  locus_data::Locus_view view() const { return {1, loc, typ, pos, notes}; }
};

// Records of start, end, event (2) or not, and covariate (columns 1-4).
ped_class::Ped_data records(const std::vector<std::vector<double>>& r) {
  std::vector<Family> fams;
  for (const auto& v : r) fams.emplace_back(1, std::vector<Member>{{0, 0, pedfix::male, {}, v}});
  return pedfix::build(fams, 1, 4);
}

std::string table_of(ped_class::Ped_data& ped, const lifetable::Lifetab_options& o) {
  const Loci l;
  int s = status::ok;
  const std::string out = capture([&] { s = lifetable::lifetab(o, l.view(), ped); });
  EXPECT_EQ(s, status::ok);
  return out;
}

TEST(Lifetab, HandSolvedTable) {
  // An event at 5 and a censoring at 15, strata of 10.
  ped_class::Ped_data ped = records({{0, 5, 2, 1}, {0, 15, 1, 1}});
  const std::string out = table_of(ped, {.startcol = 0, .endcol = 2, .censcol = 3, .wid1 = 10, .wid2 = 10, .mode = 3});
  EXPECT_NE(out.find("Start             0.0 --        0.0         1          10.0\n"
                     "Stop              5.0 --       15.0         2          10.0\n"
                     "Followed          5.0 --       15.0         2          10.0\n"),
            std::string::npos);
  EXPECT_NE(out.find("       0.0 -         0.0 -           2       1           15.  0.06666667  0.500\n"
                     "                    10.0 -           1       0            5.  0.00000000  0.500\n"),
            std::string::npos);
  EXPECT_NE(out.find("                                     2       1           20.  0.05000000  0.500\n"),
            std::string::npos);
  EXPECT_NE(out.find("Entered        Time Stratum    Riskset  Events   Person-time   Incidence   Surv\n"),
            std::string::npos);
}

TEST(Lifetab, ExactMultiplesAndUnusableRecords) {
  // A duration of exactly 10 is at risk in stratum 2 with no person-time
  // there and has its event there; a record ending before it starts is
  // left out with a note; a missing end leaves the record out silently.
  ped_class::Ped_data ped = records({{0, 10, 2, 1}, {0, 15, 1, 1}, {5, 2, 2, 1}, {0, basics::missing_real, 2, 1}});
  const std::string out = table_of(ped, {.startcol = 1, .endcol = 2, .censcol = 3, .wid1 = 10, .wid2 = 10, .mode = 3});
  EXPECT_NE(out.find("NOTE:  Observation of \"F3 1\" ends before it starts: skipped.\n"), std::string::npos);
  EXPECT_NE(out.find("       0.0 -         0.0 -           2       0           20.  0.00000000  1.000\n"
                     "                    10.0 -           2       1            5.  0.20000000  0.500\n"),
            std::string::npos);
  EXPECT_EQ(ped.untyped[3], 1);
  EXPECT_EQ(ped.untyped[4], 1);
  EXPECT_EQ(ped.untyped[1], 0);
  // Person-years in mode 1 and 2, widths in years scaled to days.
  ped_class::Ped_data days = records({{0, 400, 2, 1}, {0, 800, 1, 1}});
  const std::string y = table_of(days, {.startcol = 0, .endcol = 2, .censcol = 3, .mode = 2});
  EXPECT_NE(y.find("Stop            400.0 --      800.0         3         365.2\n"), std::string::npos);
  EXPECT_NE(y.find("  Person-years  "), std::string::npos);
}

TEST(Lifetab, NoUsableRecordAndTooManyStrata) {
  ped_class::Ped_data none = records({{0, basics::missing_real, 2, 1}});
  EXPECT_EQ(table_of(none, {.startcol = 0, .endcol = 2, .censcol = 3, .mode = 3}), " No usable observations.\n");
  ped_class::Ped_data wide = records({{0, 1e9, 2, 1}, {0, 1, 2, 1}});
  const Loci l;
  int s = status::ok;
  const std::string out = capture([&] {
    s = lifetable::lifetab({.startcol = 0, .endcol = 2, .censcol = 3, .wid1 = 1, .wid2 = 1, .mode = 3}, l.view(), wide);
  });
  EXPECT_EQ(s, status::too_large);
  EXPECT_NE(out.find("ERROR: Too many strata"), std::string::npos);
  // A count past 1e99 is written so that it reads as one number.
  ped_class::Ped_data vast = records({{0, 1e300, 2, 1}, {0, 1, 2, 1}});
  const std::string big = capture([&] {
    s = lifetable::lifetab({.startcol = 0, .endcol = 2, .censcol = 3, .wid1 = 1, .wid2 = 1, .mode = 3}, l.view(), vast);
  });
  EXPECT_EQ(s, status::too_large);
  EXPECT_NE(big.find("ERROR: Too many strata (0.100E+301 cells): choose wider strata."), std::string::npos) << big;
}

// The two tests' statistics from the printed lines.
std::vector<double> lrts(const std::string& out) {
  std::vector<double> v;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const auto k = line.find("LRTS =");
    const auto c = line.find("covariate =");
    if (k != std::string::npos) v.push_back(std::stod(line.substr(k + 6)));
    else if (c != std::string::npos) v.push_back(std::stod(line.substr(c + 11)));
  }
  return v;
}

TEST(Lifetab, NullCalibrationOfBothTests) {
  // Constant hazards that multiply across entry periods and follow-up
  // strata (the main-effects model holds), and no covariate effect: each
  // LRTS P below 0.05 about 5% of the time.
  std::mt19937 gen(31);
  std::exponential_distribution<double> e(0.12);
  std::uniform_real_distribution<double> entry(0.0, 20.0);
  std::bernoulli_distribution group(0.5);
  const int sims = 1500;
  int small_main = 0, small_cov = 0;
  for (int s = 0; s < sims; ++s) {
    std::vector<std::vector<double>> r;
    for (int i = 0; i < 800; ++i) {
      const double st = entry(gen);
      const double t = e(gen);
      // Administrative censoring just before 12 units after entry, so
      // that follow-up makes three strata of 4.
      const bool ev = t < 11.9;
      r.push_back({st, st + std::min(t, 11.9), ev ? 2.0 : 1.0, group(gen) ? 1.0 : 2.0});
    }
    ped_class::Ped_data ped = records(r);
    const Loci l;
    int st = status::ok;
    const std::string out = capture([&] {
      st = lifetable::lifetab({.startcol = 1, .endcol = 2, .censcol = 3, .cov = 1, .wid1 = 10, .wid2 = 4, .mode = 3},
                              l.view(), ped);
    });
    ASSERT_EQ(st, status::ok);
    const std::vector<double> v = lrts(out);
    ASSERT_EQ(v.size(), 2u);
    // Cells 2 x 2 x 3 = 12, parameters 2 + 2 + 3 - 2 = 5: 7 df; the
    // covariate 1 df.
    small_main += statfuns::chip(v[0], 7) < 0.05;
    small_cov += statfuns::chip(v[1], 1) < 0.05;
  }
  EXPECT_GE(small_main / static_cast<double>(sims), 0.035);
  EXPECT_LE(small_main / static_cast<double>(sims), 0.065);
  EXPECT_GE(small_cov / static_cast<double>(sims), 0.035);
  EXPECT_LE(small_cov / static_cast<double>(sims), 0.065);
}

}  // namespace
