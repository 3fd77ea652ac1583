// Relative-pair classes of the familial analyses and the one-pass class
// sums that their correlations are built from.
//
// Classes are numbered 1..18 (slot 0 unused).  A pair of an exchangeable
// class is entered twice, once in each order, so both members share one mean
// and one standard deviation and the correlation is the double-entry
// intraclass correlation; any other class is entered once with a fixed
// first member.  Classes 7-10 subdivide 4, 11-13 subdivide 5, 14-15 subdivide
// 6: a pair of those is counted in its general and in its sex class.
//
// Class_sums is a set of Welford accumulators for any number of classes:
//   Class_sums s(2);  corr(1, 1.0, 2.0, s);  corr(1, 3.0, 4.0, s);
//   corrstd(s);       // s.ss1[1] == s.ss2[1] == sqrt(2), s.cross[1] == 1
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>
#include "dataset/ped_class.hpp"

namespace relpair_classes {

inline constexpr std::int32_t nclass = 18;
inline constexpr std::int32_t husband_wife = 1, gparent_gchild = 2, halfsib = 3, parent_off = 4,
                              fullsib = 5, mz_twins = 6, father_son = 7, father_dau = 8,
                              mother_son = 9, mother_dau = 10, brothers = 11, sisters = 12,
                              brother_sister = 13, mz_males = 14, mz_females = 15,
                              full_cousins = 16, double_cousins = 17, avuncular = 18;

// Labels, blank-padded to 14 characters ([0] empty).
extern const std::array<std::string_view, nclass + 1> relclass;
// 1 for the double-entered classes ([0] 0).
extern const std::array<std::int32_t, nclass + 1> exchangeable;

// Whether the jackknife over the class entry counts count[1..18] is run:
// never with iter < 1 or at most 2 entries in classes 1-6, 16-18; always
// below 100,000 such entries; above that only when plevel > 0.
bool jack_useful(const std::vector<std::int32_t>& count, std::int32_t iter, int plevel);

// Deletion size of the delete-d jackknife over n observed individuals with
// the `set jac` setting jdraw (basics::missing: adaptive).  Never n or more
// (a replicate must keep someone): at most n - 1 and at least 1.
std::int32_t deletion_size(std::int32_t jdraw, std::int32_t n);

// Running sums of the classes 1..n: entry counts, member means, centred
// sums of squares and cross-products.  corrstd turns ss1/ss2 into standard
// deviations and cross into the correlation.
struct Class_sums {
  explicit Class_sums(std::int32_t n = nclass);
  void clear();
  std::int32_t n = 0;
  std::vector<std::int32_t> count;
  std::vector<double> mean1, mean2, ss1, ss2, cross;
};

// Adds one entry (x for member 1, y for member 2) to class c.
void corr(std::int32_t c, double x, double y, Class_sums& s);
// Standard deviations (divisor count - 1, or 1 below 2 entries) and the
// correlation (0 unless both standard deviations are positive), in place.
void corrstd(Class_sums& s);

// Whether dataset members i and j are MZ co-twins: j's co-twin is i, or
// both name the same co-twin.
bool ismzpair(std::int32_t i, std::int32_t j, const ped_class::Ped_data& ped);

}  // namespace relpair_classes
