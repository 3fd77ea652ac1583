// Familial correlations of a quantitative trait in the relative-pair
// classes, with a delete-d jackknife, the weighted least-squares
// heritability and the sibship variance test.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>
#include "dataset/ped_class.hpp"
#include "quantgen/relpair_classes.hpp"

namespace familial_correlations {

// Summary statistics of the trait in column `column` over All, Founders and
// Nonfounders; sets ped.untyped to the trait's missingness for members of
// active pedigrees and fills list (cleared first) with the observed ones.
void fammeans(std::int32_t column, ped_class::Ped_data& ped, std::vector<std::int32_t>& list, int plevel);

// One pair search over the unflagged members of active pedigrees; sums is
// cleared first and finished (standard deviations and correlations).
void famcovar(std::int32_t column, const ped_class::Ped_data& ped, std::vector<std::int32_t>& run,
              relpair_classes::Class_sums& sums);

// The jackknife of the class statistics: replicate(stats) fills stats[1..18]
// from one search with the drawn individuals flagged.  Leaves mean and jse
// (cleared first) and returns the replicates done; d is the deletion size.
template <class Replicate>
std::int32_t jackknife(const std::vector<std::int32_t>& list, std::int32_t d, std::int32_t iter, int plevel,
                       ped_class::Ped_data& ped, std::vector<double>& stats, std::vector<double>& mean,
                       std::vector<double>& jse, std::vector<std::int32_t>& drawn, Replicate&& replicate);
// Deletes, draws and undoes the flags of one replicate's individuals.
void draw_deletion(const std::vector<std::int32_t>& list, std::int32_t d, ped_class::Ped_data& ped,
                   std::vector<std::int32_t>& drawn);
void undo_deletion(const std::vector<std::int32_t>& drawn, ped_class::Ped_data& ped);
void print_draw(std::int32_t r);  // "Jackknife draw " and r
bool interrupt_pending();
// After a blank line: the deletion size and replicates of a jackknife that
// ran, or the note (its first line `why`) of one that did not.
void print_jackknife_summary(bool ran, std::int32_t d, std::int32_t done, std::string_view why);

// The whole analysis of one trait (name as in the locus table).
void famcor(std::string_view name, std::int32_t column, ped_class::Ped_data& ped, std::int32_t jdraw,
            std::int32_t iter, int plevel);

// Weighted least-squares fit of the class statistics r, entry counts count
// and jackknife standard errors jse (classes 1..6 read) to the additive
// and a second (dominance or common environment) component.
void wlscor(const std::vector<double>& r, const std::vector<std::int32_t>& count, const std::vector<double>& jse);

// Regression of log within-sibship variance on the sibship mean over the
// sibship runs (members with a value outside any set of MZ co-twins; a
// run counts with 2 or more such members and a positive variance).  Below
// 3 sibships only nsib is filled.  At plevel 2 or more each sibship is listed.
struct Fain_result {
  std::int32_t nsib = 0, df = 0;
  double intercept = 0.0, intercept_se = 0.0, slope = 0.0, slope_se = 0.0, t = 0.0, p = 1.0;
};
Fain_result fain_test(std::int32_t column, const ped_class::Ped_data& ped, int plevel);
// The same, printed.
void sibvar(std::int32_t column, const ped_class::Ped_data& ped, int plevel);

template <class Replicate>
std::int32_t jackknife(const std::vector<std::int32_t>& list, std::int32_t d, std::int32_t iter, int plevel,
                       ped_class::Ped_data& ped, std::vector<double>& stats, std::vector<double>& mean,
                       std::vector<double>& jse, std::vector<std::int32_t>& drawn, Replicate&& replicate) {
  const std::size_t nc = mean.size();
  std::fill(mean.begin(), mean.end(), 0.0);
  std::fill(jse.begin(), jse.end(), 0.0);
  std::int32_t done = 0;
  for (std::int32_t r = 1; r <= iter; ++r) {
    if (plevel >= 3) print_draw(r);
    draw_deletion(list, d, ped, drawn);
    replicate(stats);
    undo_deletion(drawn, ped);
    for (std::size_t c = 1; c < nc; ++c) {
      const double delta = stats[c] - mean[c];
      mean[c] += delta / r;
      jse[c] += delta * delta * (r - 1) / r;
    }
    done = r;
    if (interrupt_pending()) break;
  }
  const double n = static_cast<double>(list.size());
  for (std::size_t c = 1; c < nc; ++c)
    jse[c] = done > 0 ? std::sqrt(jse[c] * (n - d) / (static_cast<double>(d) * done)) : 0.0;
  return done;
}

}  // namespace familial_correlations
