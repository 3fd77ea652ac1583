/*
 * Tests a two-status trait against an exposure (genotypes of a two-allele marker, or a variable
 * taken by rank) within strata, then combines the strata under fixed and random effects. prepare
 * lists the usable members and gives each a cell, 2 x stratum + status with both counted from 0,
 * so a stratum's controls come just before its cases. The counting functions fill a row of
 * exposure levels for each cell, score turns a stratum's two rows into an estimate with its
 * information, and pool combines them. prepare must come before any counting, and the strata
 * vectors leave place 0 unused.
 */
#include "association/stratified.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cmath>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/statfuns.hpp"

namespace stratified {

namespace {

using basics::ix;
using basics::missing_real;
using formatter::fw;
using formatter::iw;

// A P-value with 4 decimals in 6 characters when at least 0.0001, else in
// 9 characters with 4 significant digits.
std::string ptext(double p) {
  // Below the limit fixed decimals would lose the value: 0.00004 would print as 0.0000.
  return p >= 0.0001 ? fw(p, 6, 4) : formatter::gw_readback(p, 9, 4);
}

// A bound of the odds ratio's interval: 2 decimals, no leading blanks.
std::string bound_text(double x) { return std::string(text::trim(fw(x, 24, 2))); }

// The case status of a member: 1 control, 2 case, 0 not usable.
std::int32_t status_of(double value, const Whitehead_options& o) {
  if (value == missing_real) return 0;
  const double v = comp_ops::isaff(value, o.threshold, o.code);
  // The missing marker is sifted out while the value is still a double, before the conversion to
  // an integer status.
  if (v == missing_real) return 0;
  const auto s = static_cast<std::int32_t>(v);
  return s == 1 || s == 2 ? s : 0;
}

// Position of v in the sorted distinct values (1-based).
std::int32_t position(const std::vector<double>& values, double v) {
  // v must be one of the values: in 1, 2, 5 the value 5 gives 3, but an absent 4 would also give 3
  // and be counted as a 5.
  return static_cast<std::int32_t>(std::lower_bound(values.begin(), values.end(), v) - values.begin()) + 1;
}

// The sort has to come first, since std::unique drops equal values only where they are neighbours.
void sort_unique(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

const markerscan::Columns columns{"Strata", "Chi-square", 0, ' ', "Typed ", "Asy P ", {}};

}  // namespace

// Scores one stratum from its counts at levels 1..e; place 0 of both rows is never read, so
// members not observed do not enter n. Each control adds the cases at lower levels less those at
// higher levels, so z and theta are positive when cases lean to the low levels. Controls 1, 3 and
// cases 3, 1 at two levels give num = 1(0 - 1) + 3(3 - 0) = 8, z = 8/9 = 0.89, x = 13 + 21 = 34, v
// = 34/90 + 0.079 = 0.457 and theta = 1.95.
void score(std::span<const std::int32_t> controls, std::span<const std::int32_t> cases,
           std::int32_t e, Stratum& s) {
  std::int64_t ncase = 0, nctrl = 0;
  for (std::int32_t l = 1; l <= e; ++l) {
    ncase += cases[ix(l)];
    nctrl += controls[ix(l)];
  }
  const double n = static_cast<double>(ncase + nctrl);
  double num = 0.0, x = 0.0;
  double below_cases = 0.0, below_ctrls = 0.0;
  for (std::int32_t l = 1; l <= e; ++l) {
    // Held as doubles, so that the triple products of counts below cannot overflow an integer.
    const double c = controls[ix(l)], d = cases[ix(l)];
    const double r = below_cases, a = static_cast<double>(ncase) - below_cases - d;
    const double cb = below_ctrls, b = static_cast<double>(nctrl) - below_ctrls - c;
    num += c * (r - a);
    x += c * (static_cast<double>(ncase) - d) + (n - c - d) * c * d + 2.0 * c * r * a + 2.0 * d * cb * b;
    // Raised only after the level's terms are added: r and cb must hold strictly lower levels, as
    // cases and controls at the same level are ties.
    below_cases += d;
    below_ctrls += c;
  }
  s.n = static_cast<std::int32_t>(ncase + nctrl);
  s.ncase = static_cast<std::int32_t>(ncase);
  s.nctrl = static_cast<std::int32_t>(nctrl);
  // The added 1 also keeps an empty stratum from dividing by zero; it ends with z and v both 0.
  s.z = num / (n + 1.0);
  s.v = x / ((n + 1.0) * (n + 2.0)) + s.z * s.z / (n + 2.0);
  // A stratum without both statuses, or with every member at one level,
  // carries no information.
  if (!(s.v > 0.0) || ncase == 0 || nctrl == 0) s.v = 0.0;
  s.theta = s.v > 0.0 ? s.z / s.v : 0.0;
  // z is cleared along with v, so that a stratum without information leaves no stray score behind.
  if (s.v == 0.0) s.z = 0.0;
  s.het = 0.0;
}

Pooled pool(std::span<Stratum> strata) {
  Pooled p;
  const auto e = static_cast<std::int32_t>(strata.size()) - 1;
  p.strata = e;
  for (std::int32_t s = 1; s <= e; ++s) {
    const Stratum& t = strata[ix(s)];
    if (t.v <= 0.0) continue;
    ++p.informative;
    // theta was made as z / v, so this product is the stratum's z again.
    p.sum_z += t.theta * t.v;
    p.sum_v += t.v;
    p.sum_v2 += t.v * t.v;
  }
  p.df_het = std::max(p.informative - 1, 0);
  // Without information the divisions below would be by zero; the results not yet set keep the
  // values Pooled starts with.
  if (!(p.sum_v > 0.0)) {
    for (std::int32_t s = 1; s <= e; ++s) strata[ix(s)].het = 0.0;
    return p;
  }
  p.chi_fe = p.sum_z * p.sum_z / p.sum_v;
  p.theta_fe = p.sum_z / p.sum_v;
  for (std::int32_t s = 1; s <= e; ++s) {
    Stratum& t = strata[ix(s)];
    t.het = t.v > 0.0 ? (t.theta - p.theta_fe) * (t.theta - p.theta_fe) * t.v : 0.0;
    p.q += t.het;
  }
  // The between-strata variance is taken by moments from the excess of q and held at 0 when there
  // is none. Two strata with v = 1 and theta 0 and 2 have theta_fe = 1, q = 2, denom = 2 - 2/2 = 1
  // and excess = 1, so tau2 = 1. Each weight then falls from 1 to 1/2, and the association
  // chi-square from 2 (fixed) to 1 (random).
  const double denom = p.sum_v - p.sum_v2 / p.sum_v;
  const double excess = p.q - static_cast<double>(std::max(e - 1, 1));
  p.tau2 = denom > 0.0 && excess > 0.0 ? excess / denom : 0.0;
  double sum_w = 0.0, sum_wt = 0.0;
  for (std::int32_t s = 1; s <= e; ++s) {
    const Stratum& t = strata[ix(s)];
    if (t.v <= 0.0) continue;
    // With tau2 = 0 the weight is just v, and the random effects chi-square agrees with the fixed
    // one up to rounding.
    const double w = 1.0 / (p.tau2 + 1.0 / t.v);
    sum_w += w;
    sum_wt += w * t.theta;
  }
  if (sum_w > 0.0) p.chi_re = sum_wt * sum_wt / sum_w;
  if (p.tau2 > 0.0 && sum_w > 0.0) {
    p.theta_re = sum_wt / sum_w;
    p.var_re = 1.0 / sum_w;
  } else {
    p.theta_re = p.theta_fe;
    p.var_re = 1.0 / p.sum_v;
  }
  p.p_fe = statfuns::chip(p.chi_fe, 1);
  p.p_re = p.chi_re > 0.0 ? statfuns::chip(p.chi_re, 1) : p.p_fe;
  p.p_het = statfuns::chip(p.q, p.df_het);
  return p;
}

// Builds what stays the same from marker to marker: the usable members, their cells, the sorted
// stratum values and, when SNP records are pending, a bit mask for each cell. A member needs both
// a status of 1 or 2 and a stratum value. The result holds only while the trait, the stratum
// column, the active pedigrees and the pending records stay as they are.
void prepare(const Whitehead_options& o, const ped_class::Ped_data& ped, Members& m) {
  m.scan = markerscan::current_scan;
  m.who.clear();
  m.cell.clear();
  m.strata.clear();
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      const double sv = ped_class::plocus_el(ped, i, o.stratum_col);
      const std::int32_t st = status_of(ped_class::plocus_el(ped, i, o.traitcol), o);
      if (st == 0 || sv == missing_real) continue;
      m.who.push_back(i);
      // Only the status part of the cell for now; the stratum part has to wait until all stratum
      // values are known and sorted.
      m.cell.push_back(st - 1);
      m.strata.push_back(sv);
    }
  }
  // Copied before the sort, since m.strata is still in member order here and each member's own
  // value is needed to place it.
  std::vector<double> values = m.strata;
  sort_unique(m.strata);
  // With stratum values 3 and 7, a case in stratum 7 gets 1 + 2(2 - 1) = cell 3.
  for (std::size_t k = 0; k < m.who.size(); ++k) m.cell[k] += 2 * (position(m.strata, values[k]) - 1);
  m.active.clear();
  m.masks.clear();
  m.unsampled.assign(2 * m.strata.size(), 0);
  const ped_class::Pending_snps& pending = ped.pending;
  if (pending.count == 0) return;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t first = ped.num[ix(k - 1)], n = ped.num[ix(k)] - first;
    // Pedigrees that follow each other without a gap are joined into one run: (0, 5) and then (5,
    // 3) become (0, 8), which saves calls for each record.
    if (!m.active.empty() && m.active.back().first + m.active.back().second == first) m.active.back().second += n;
    else m.active.emplace_back(first, n);
  }
  m.words = (pending.reclen + 7) / 8;
  m.masks.assign(m.words * m.unsampled.size(), 0);
  for (std::size_t k = 0; k < m.who.size(); ++k) {
    const std::int32_t j = pending.member[ix(m.who[k])];
    // A member without a place in the records has no bit to mask, so it is only counted, and
    // count_record adds it to its cell afterwards.
    if (j == 0) {
      ++m.unsampled[ix(m.cell[k])];
      continue;
    }
    // Two bits to a member, and the mask sets only the lower one: place j = 34 gives bit 66, which
    // is bit 2 of word 1. count_record relies on this when it takes the number of set bits as the
    // number of members.
    const auto bit = 2 * ix(j - 1);
    m.masks[ix(m.cell[k]) * m.words + bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

namespace {

// The strata with members typed at the marker from room.counts (four
// levels to a cell: 0 not observed, 1/1, 1/2, 2/2), scored and pooled.
void finish(const Members& m, Marker_room& room, Exposure_result& r) {
  // The row stride is fixed at four, so a stratum takes eight counts, controls first. Strata with
  // nobody observed at the marker are dropped, so those reported may be fewer than in m.strata.
  const auto& counts = room.counts;
  auto& strata = room.strata;
  // Cuts off the previous marker's strata but keeps the unused place 0 that pool expects.
  strata.resize(1);
  for (std::size_t s = 0; s < m.strata.size(); ++s) {
    const std::span<const std::int32_t> ctrl(counts.data() + 8 * s, 4), cas(counts.data() + 8 * s + 4, 4);
    if (ctrl[1] + ctrl[2] + ctrl[3] + cas[1] + cas[2] + cas[3] == 0) continue;
    Stratum t;
    score(ctrl, cas, 3, t);
    t.value = m.strata[s];
    // Frequency of allele 1: genotype counts 10, 20, 10 give (20 + 20) / 80 = 0.5.
    t.case_freq = (2.0 * cas[1] + cas[2]) / (2.0 * t.ncase);
    t.ctrl_freq = (2.0 * ctrl[1] + ctrl[2]) / (2.0 * t.nctrl);
    r.used += t.n;
    strata.push_back(t);
  }
  r.pooled = pool(strata);
}

}  // namespace

// Counts a marker straight from its packed record, 64 bits at a time, instead of member by member.
// Allele frequencies come first, from the code counts over the active runs, because they decide
// whether the marker has two alleles and which level each code stands for. Any other number of
// alleles leaves r.tested as a fresh result has it. The masks must have been built by prepare from
// the same pending records.
void count_record(const Members& m, std::int32_t q, std::int32_t loctyp, std::int32_t record,
                  const ped_class::Ped_data& ped, Marker_room& room, Exposure_result& r) {
  r = Exposure_result{};
  r.levels = 3;
  std::array<std::int64_t, 5> codes{};
  for (const auto& [from, n] : m.active) pending_snps::add_code_counts(ped, record, from, n, codes);
  allele_frequencies::freq_from_codes(ped, record, loctyp, codes, room.rec);
  if (room.rec.nall != 2) return;
  r.tested = true;
  allele_frequencies::named_column(q, ped, room.rec, room.column);
  std::array<std::uint8_t, 5> level{};
  allele_frequencies::record_codes(room.column, ped, record, level);
  // Each cell's codes counted from the record's words under its mask: a
  // code's low bit and high bit at the cell's members' places.
  const ped_class::Pending_snps& p = ped.pending;
  const unsigned char* const bytes = p.records.get() + ix(record - 1) * p.reclen;
  const std::size_t ncell = m.unsampled.size();
  auto& counts = room.counts;
  counts.assign(4 * ncell, 0);
  std::vector<std::int64_t>& tally = room.tally;
  tally.assign(4 * ncell, 0);
  constexpr std::uint64_t low = 0x5555555555555555u;
  for (std::size_t w = 0; w < m.words; ++w) {
    std::uint64_t x = 0;
    // The last word may be shorter than 8 bytes; the copy stops at the record's end and the rest
    // of x stays 0.
    std::memcpy(&x, bytes + 8 * w, std::min<std::size_t>(8, p.reclen - 8 * w));
    // Brings each member's high bit down to the place of its low bit, so that one mask serves
    // both. For codes 1 and 3 (bits 1101) under mask 0101, lo is 0101 and hi is 0100, giving n1 =
    // 1, n3 = 1 and none left for code 0.
    const std::uint64_t lo = x & low, hi = (x >> 1) & low;
    for (std::size_t c = 0; c < ncell; ++c) {
      const std::uint64_t mask = m.masks[c * m.words + w];
      if (mask == 0) continue;
      std::int64_t* const t = tally.data() + 4 * c;
      const auto n1 = std::popcount(lo & ~hi & mask), n2 = std::popcount(hi & ~lo & mask),
                 n3 = std::popcount(lo & hi & mask);
      t[0] += std::popcount(mask) - n1 - n2 - n3;
      t[1] += n1;
      t[2] += n2;
      t[3] += n3;
    }
  }
  for (std::size_t c = 0; c < ncell; ++c) {
    // Added rather than assigned, since level may send more than one code to the same level, and
    // the members outside the records join through level[4].
    for (std::size_t k = 0; k < 4; ++k) counts[4 * c + level[k]] += static_cast<std::int32_t>(tally[4 * c + k]);
    counts[4 * c + level[4]] += m.unsampled[c];
  }
  finish(m, room, r);
}

// Counts a marker member by member, through a ready array of codes where named_codes supplies one
// and otherwise genotype by genotype. It leaves the column in room.column, which whitehead reads
// afterwards to find who was observed.
void count_marker(const Members& m, std::int32_t q, const alleles_class::Allele_data& alleles,
                  const ped_class::Ped_data& ped, Marker_room& room, Exposure_result& r) {
  r = Exposure_result{};
  r.levels = 3;
  if (alleles.nall != 2) return;
  r.tested = true;
  const auto ncell = 2 * m.strata.size();
  // Four levels to a cell: 0 not observed, then 1/1, 1/2, 2/2.
  auto& counts = room.counts;
  counts.assign(4 * ncell, 0);
  allele_frequencies::named_column(q, ped, alleles, room.column);
  const std::size_t n = m.who.size();
  if (allele_frequencies::named_codes(room.column, ped, alleles, room.codes)) {
    const std::uint8_t* codes = room.codes.data();
    // The codes serve directly as levels and are indexed by the member's number in the dataset,
    // not by its place k in the list.
    for (std::size_t k = 0; k < n; ++k) ++counts[4 * ix(m.cell[k]) + codes[m.who[k]]];
  } else {
    const auto walk = allele_frequencies::named_walk(room.column);
    for (std::size_t k = 0; k < n; ++k) {
      std::int32_t k1 = 0, k2 = 0, level = 0;
      if (allele_frequencies::named_genotype(walk, room.column, m.who[k], ped, alleles, k1, k2) && k1 >= 1 &&
          k2 >= 1 && k1 <= 2 && k2 <= 2)
        level = k1 + k2 - 1;
      ++counts[4 * ix(m.cell[k]) + ix(level)];
    }
  }
  finish(m, room, r);
}

// Mode 2 reports the homogeneity chi-square, other modes the fixed effects association. With
// nobody used or fewer than two levels the line carries a statistic of 0 and a P-value of 1.
void summary_text(std::string_view name, const Exposure_result& r, std::int32_t mode, std::string& out) {
  markerscan::Columns c = columns;
  c.sep = outstream::tabsep;
  const Pooled& p = r.pooled;
  if (r.used == 0 || r.levels < 2)
    markerscan::format_line(c, {name, r.used, p.strata, 0.0, 1.0, 1.0, 0, "WhiX2"}, out, 6, "   ");
  else if (mode == 2)
    markerscan::format_line(c, {name, r.used, p.strata, p.q, p.p_het, 1.0, 0, "HetX2"}, out);
  else
    markerscan::format_line(c, {name, r.used, p.strata, p.chi_fe, p.p_fe, 1.0, 0, "WhiX2"}, out);
}

namespace {

// The strata and pooled results of a variable exposure, level 1 its
// largest value; the untyped flags marked as whitehead leaves them.
void count_variable(const Whitehead_options& o, ped_class::Ped_data& ped, Whitehead_work& w,
                    Exposure_result& r) {
  r = Exposure_result{};
  r.tested = true;
  const Members& m = w.members;
  auto& values = w.exposure_values;
  values.clear();
  for (const std::int32_t i : m.who) {
    const double x = ped_class::plocus_el(ped, i, o.exposure_col);
    if (x != missing_real) values.push_back(x);
  }
  sort_unique(values);
  const auto e = static_cast<std::int32_t>(values.size());
  r.levels = e;
  // One place more than the levels, so that level numbers from 1 index the row directly and place
  // 0 stays empty.
  const auto stride = ix(e + 1);
  auto& counts = w.room.counts;
  counts.assign(2 * m.strata.size() * stride, 0);
  for (std::size_t k = 0; k < m.who.size(); ++k) {
    const double x = ped_class::plocus_el(ped, m.who[k], o.exposure_col);
    if (x == missing_real) continue;
    ped.untyped[ix(m.who[k])] = 0;
    // Turns the ascending rank around: of values 0, 1, 2 the value 2 gets level 3 - 3 + 1 = 1. A
    // positive theta thus means larger values among cases, and only the order of the values
    // matters, not their spacing.
    ++counts[ix(m.cell[k]) * stride + ix(e - position(values, x) + 1)];
  }
  auto& strata = w.room.strata;
  strata.resize(1);
  for (std::size_t s = 0; s < m.strata.size(); ++s) {
    const std::span<const std::int32_t> ctrl(counts.data() + 2 * s * stride, stride),
        cas(counts.data() + (2 * s + 1) * stride, stride);
    Stratum t;
    score(ctrl, cas, e, t);
    if (t.n == 0) continue;
    t.value = m.strata[s];
    r.used += t.n;
    strata.push_back(t);
  }
  r.pooled = pool(strata);
}

}  // namespace

// Runs the whole test for one exposure, sets pval and prints according to plevel. A marker without
// exactly two alleles returns at once with pval 1, no output and the untyped flags untouched.
// Otherwise the flags of the active pedigrees are rewritten on each call, so that 0 marks the
// members used.
void whitehead(const Whitehead_options& o, const alleles_class::Allele_data& alleles,
               ped_class::Ped_data& ped, Whitehead_work& work, double& pval, std::int32_t plevel) {
  const bool marker = locus_types::ismarker(o.exposure_type);
  pval = 1.0;
  if (marker && alleles.nall != 2) return;
  Members& m = work.members;
  // Within a numbered scan the member plan is built once and reused; a plan stamped 0 is rebuilt
  // on every call.
  if (m.scan == 0 || m.scan != markerscan::current_scan) prepare(o, ped, m);
  // Every member of an active pedigree is marked unused, then the members
  // used are unmarked.
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) ped.untyped[ix(i)] = 1;
  }
  Exposure_result r;
  if (marker) {
    count_marker(m, o.exposure_col, alleles, ped, work.room, r);
    // Has to follow count_marker, which sets room.column for this marker.
    for (const std::int32_t i : m.who)
      if (allele_frequencies::observed(work.room.column, i, ped)) ped.untyped[ix(i)] = 0;
  } else {
    count_variable(o, ped, work, r);
  }
  const auto& strata = work.room.strata;
  const auto nstrata = static_cast<std::int32_t>(strata.size()) - 1;
  const std::int32_t e = r.levels;
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Results for: " + std::string(text::trim(o.name)) + " (nlevels=" + iw(e, 0) + ")");
    outstream::line();
  }
  if (r.used == 0 || e < 2) {
    if (plevel >= 1) outstream::line("No useful observations.");
  }
  pval = kept(r, o.mode);
  if (plevel >= 1 && r.used > 0 && e >= 2) {
    const Pooled& p = r.pooled;
    outstream::line(std::string("Stratum       N    theta    ASE     Het") + (marker ? "   Case  Control" : ""));
    outstream::line("---------  ------ ------- ------- -------");
    for (std::int32_t s = 1; s <= nstrata; ++s) {
      const Stratum& t = strata[ix(s)];
      // A stratum without information (all cases, all controls or all at
      // one level) has no estimate: its columns show a dash.
      const std::string none = "      -";
      std::string row = wrtrait(t.value, o.stratum_type, o.stratum_labels, 9, 4, 9) + iw(t.n, 8) + " " +
                        (t.v > 0.0 ? fw(t.theta, 7, 2) + " " + fw(1.0 / std::sqrt(t.v), 7, 2) + " " + fw(t.het, 7, 2)
                                   : none + " " + none + " " + none);
      if (marker) row += " " + pstring(t.case_freq) + " " + pstring(t.ctrl_freq);
      outstream::line(row);
    }
    outstream::line();
    outstream::line("       Number of observations =" + iw(r.used, 7));
    outstream::line("             Number of strata =" + iw(nstrata, 7));
    if (p.informative == 0) {
      outstream::line("NOTE:  Nothing to estimate: no stratum holds cases and controls at two");
      outstream::line("       exposure levels or more.");
      return;
    }
    outstream::line("       Homogeneity chi-square =" + fw(p.q, 7, 2));
    outstream::line("           Degrees of freedom =" + iw(p.df_het, 7));
    outstream::line("           Asymptotic P-value =" + fw(p.p_het, 6, 4));
    outstream::line();
    outstream::line("    FE model Assoc chi-square =" + fw(p.chi_fe, 7, 2));
    outstream::line("      Random effects Variance =" + fw(p.tau2, 7, 2));
    outstream::line("    RE model Assoc chi-square =" + fw(p.chi_re, 7, 2));
    outstream::line("           Degrees of freedom =" + iw(1, 7));
    outstream::line("        FE Asymptotic P-value =" + ptext(p.p_fe));
    outstream::line("        RE Asymptotic P-value =" + ptext(p.p_re));
    // The 95% limits are set on the log scale and then exponentiated, so they are not symmetric
    // about the odds ratio: theta 1 with variance 0.25 gives 2.72 (1.02 -- 7.24).
    const double half_width = 1.96 * std::sqrt(p.var_re);
    outstream::line("         RE Pooled Odds Ratio =" + fw(std::exp(p.theta_re), 8, 2) + " (" +
                    bound_text(std::exp(p.theta_re - half_width)) + " -- " +
                    bound_text(std::exp(p.theta_re + half_width)) + ")");
  } else if (markerscan::summary_level(plevel)) {
    work.line.clear();
    summary_text(o.name, r, o.mode, work.line);
    outstream::put(work.line);
  }
}

void strhead(std::string_view trait, std::string_view stratum, std::int32_t code, double threshold,
             std::int32_t plevel) {
  const std::string dashes(62, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Association test for trait " + text::quoted(trait) + " stratified on " +
                  text::quoted(stratum));
  outstream::line(dashes);
  if (code != 0) comp_ops::defpro(code, threshold, true);
  if (markerscan::summary_level(plevel)) markerscan::head(columns);
}

}  // namespace stratified
