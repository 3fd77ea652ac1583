/*
 * Values are sorted through an index, tied runs are given a shared rank or normal score, and the
 * results are written back to the phenotype column. dorank decodes the mode and sizes one set of
 * work arrays, then calls rank_block once for the whole sample or once per active pedigree.
 */
#include "descriptive/ranks.hpp"

#include <algorithm>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/sorts.hpp"
#include "numerics/statfuns.hpp"

namespace {

using basics::ix;

constexpr double missing = basics::missing_real;

// The work arrays of one ranking, kept for the whole call: the members
// ranked together, their source values and the order of those values.
struct Rank_work {
  std::vector<std::int32_t> members;  // [1..n]
  std::vector<double> values;         // [1..n]
  std::vector<std::int32_t> order;    // [1..n]
  std::vector<double> result;         // [1..n]
};

// Ranks (or scores) the members first..last of active pedigrees together.
void rank_block(std::int32_t first, std::int32_t last, std::int32_t target, std::int32_t source,
                bool blom, ped_class::Ped_data& work, Rank_work& w) {
  std::int32_t n = 0;
  for (std::int32_t i = first; i <= last; ++i) {
    // Skipped people never enter members, so their target values stay untouched.
    if (work.actset[ix(work.pedno[ix(i)])] <= 0) continue;
    ++n;
    w.members[ix(n)] = i;
    // All source values are copied before any result is written, which is what lets target equal
    // source.
    w.values[ix(n)] = ped_class::plocus_el(work, i, source);
    w.order[ix(n)] = n;
  }
  // srank lowers n to the non-missing count, but the write-back still has to reach people with
  // missing values.
  const std::int32_t members = n;
  sorts::srank(n, w.values, w.order);
  // n is now the number of non-missing values, in ascending order.
  for (std::int32_t k = 1; k <= members; ++k) w.result[ix(k)] = missing;
  std::int32_t start = 1;
  while (start <= n) {
    std::int32_t end = start;
    const double v = w.values[ix(w.order[ix(start)])];
    while (end < n && w.values[ix(w.order[ix(end + 1)])] == v) ++end;
    // A run of ties at places 3 and 4 gets 3.5.
    const double r = 0.5 * (start + end);
    // The offsets keep the argument strictly between 0 and 1: rank 1 of 4 gives 0.625 / 4.25 =
    // 0.147, a score of about -1.05.
    const double score = blom ? statfuns::ppnd((r - 0.375) / (n + 0.25)) : r;
    for (std::int32_t k = start; k <= end; ++k) w.result[ix(w.order[ix(k)])] = score;
    start = end + 1;
  }
  for (std::int32_t k = 1; k <= members; ++k)
    ped_class::plocus_el(work, w.members[ix(k)], target) = w.result[ix(k)];
}

}  // namespace

void dorank(std::int32_t target, std::int32_t source, std::int32_t mode, ped_class::Ped_data& work) {
  if (mode < rank_mode::ranks || mode > rank_mode::blom_in_pedigrees) return;
  // This test relies on both Blom modes being numbered above the plain rank modes.
  const bool blom = mode >= rank_mode::blom;
  const bool within = mode == rank_mode::ranks_in_pedigrees || mode == rank_mode::blom_in_pedigrees;
  std::int32_t room = work.nobs;
  if (within) {
    room = 0;
    // The arrays are reused across pedigrees, so they must hold the largest one.
    for (std::int32_t p = 1; p <= work.nped; ++p) room = std::max(room, work.num[ix(p)] - work.num[ix(p - 1)]);
  }
  Rank_work w;
  w.members.assign(ix(room) + 1, 0);
  w.values.assign(ix(room) + 1, 0.0);
  w.order.assign(ix(room) + 1, 0);
  w.result.assign(ix(room) + 1, missing);
  if (!within) {
    rank_block(1, work.nobs, target, source, blom, work, w);
    return;
  }
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] <= 0) continue;
    rank_block(work.num[ix(p - 1)] + 1, work.num[ix(p)], target, source, blom, work, w);
  }
}
