#include "association/homoz.hpp"

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "association/popgen_vcdata.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

namespace homoz {

namespace {

using basics::ix;
using basics::missing;

// Work storage of dohomoz, kept between markers so that a scan allocates
// only when a marker needs more room than any before it, and never per
// replicate.
struct Homoz_work {
  alleles_class::Allele_data rec;
  allele_frequencies::Named_column column;
  // The counted members (observed, status 2) in dataset order, and the
  // active pedigrees that hold them: the replicates drop those pedigrees
  // only and count those members only.
  std::vector<std::int32_t> counted;
  std::vector<std::int32_t> peds;
  // With replicates: the members whose alleles the frequencies count (every
  // observed member of the active pedigrees; a male at an X-linked marker
  // one copy), the pedigrees that hold them, and a replicate's allele
  // counts.
  std::vector<std::int32_t> typed;
  std::vector<std::uint8_t> one_copy;
  std::vector<std::int32_t> typed_peds;
  std::vector<std::int64_t> copies;
  genedrop::genotype_set g;  // one pedigree's drop, pedigree layout
  montecarlo::Mc_state mc;
  std::string line;  // the summary line being built
  std::vector<std::uint8_t> codes;  // genotype codes of the column (named_codes)
  // The members of the active pedigrees (runs first, last) and whether
  // each counts at an autosomal and at an X-linked marker, for the scan
  // under way (markerscan::current_scan) with its trait settings: built on
  // the scan's first marker, and on every call outside a scan.
  std::vector<std::int32_t> active;
  std::vector<std::uint8_t> counts, counts_x;
  std::uint64_t members_scan = 0;
  std::int32_t members_traitcol = 0, members_code = 0;
  double members_threshold = 0.0;
};
Homoz_work hw;

// The member's status: 2 counted, missing excluded, anything else not a
// case.  Without a trait every member counts; with one, the integer part of
// the (dichotomised) value; at an X-linked marker only females count.
std::int32_t status_of(const assoc::Settings& s, const ped_class::Ped_data& ped, std::int32_t i,
                       bool xlinked) {
  if (xlinked && ped.sex[ix(i)] != 2) return missing;
  if (s.traitcol == missing) return 2;
  const double v = comp_ops::isaff(ped_class::plocus_el(ped, i, s.traitcol), s.threshold, s.code);
  if (v == basics::missing_real) return missing;
  // A value beyond the 32-bit range is not a case either.
  if (!(std::fabs(v) < 2147483647.0)) return 0;
  return static_cast<std::int32_t>(v);
}

// The columns of the table.
constexpr markerscan::Heading columns[] = {
    {"     N", 6}, {"   Obs", 6}, {"   Exp", 6}, {"   Fis", 6},
    {"    Z ", 6}, {"Asy P ", 6}, {"Emp P ", 6}, {"Iters", 8}};

// One marker's line of the table.
struct Line {
  std::string_view name;
  std::int32_t n;
  double ho, he, fis, z, asy, emp;
  std::int64_t iters;
};

// The line, fields separated by the `set tab` character, added to out.
void format_line(const Line& l, std::string& out) {
  using formatter::put_fw;
  using formatter::put_iw;
  const char sep = outstream::tabsep;
  const std::size_t n = l.name.size() < 20 ? l.name.size() : 20;
  out.append(l.name.substr(0, n));
  out.append(20 - n, ' ');
  out += sep;
  put_iw(out, l.n, 6);
  out += sep;
  put_fw(out, l.ho, 6, 4);
  out += sep;
  put_fw(out, l.he, 6, 4);
  out += sep;
  out += numwords::corstring(l.fis);
  out += sep;
  put_fw(out, l.z, 6, 1);
  out += sep;
  put_pstring(out, l.asy);
  out += sep;
  put_pstring(out, l.emp);
  out += sep;
  put_iw(out, l.iters, 8);
  out += sep;
  out += "HOM";
  out += sep;
  out += teststats::phist(l.emp, l.emp);
}

// The sums of the squared and cubed allele frequencies of a record.
void power_sums(const alleles_class::Allele_data& rec, double& s2, double& s3) {
  s2 = s3 = 0.0;
  for (std::int32_t a = 1; a <= rec.nall; ++a) {
    const double p = rec.freqs[ix(a)];
    s2 += p * p;
    s3 += p * p * p;
  }
}

// Ho, Fis, Z and its asymptotic P of n >= 1 counted members, h of them
// homozygous, at the record's frequencies (from `copies` allele copies).
void observed_stats(std::int32_t n, std::int32_t h, const alleles_class::Allele_data& rec, double copies,
                    double& ho, double& fis, double& z, double& asy) {
  double s2 = 0.0, s3 = 0.0;
  power_sums(rec, s2, s3);
  ho = static_cast<double>(h) / n;
  fis = s2 < 1.0 ? (ho - s2) / (1.0 - s2) : 1.0;
  z = homz(h, n, s2, s3, copies);
  asy = statfuns::chip(z * z, 1);
}

// Whether the frequencies leave anything to estimate: from one typed
// member alone they make a heterozygote's Fis -1 and a homozygote's
// marker monomorphic whatever the population.
bool estimable(const alleles_class::Allele_data& rec) { return rec.ntyped >= 2; }

// A marker with counted members in popgen_vcdata's sums.
void add_to_sums(double ho, double he) {
  popgen_vcdata::gen_nloci += 1;
  popgen_vcdata::gen_h0 += 1.0 - ho;
  popgen_vcdata::gen_hs += 1.0 - he;
}

// Expected homozygosity: the sum of the squared allele frequencies.
double expected_homozygosity(const alleles_class::Allele_data& rec) {
  double he = 0.0;
  for (std::int32_t a = 1; a <= rec.nall; ++a) he += rec.freqs[ix(a)] * rec.freqs[ix(a)];
  return he;
}

// Runs (first, last) of the members i of the active pedigrees for which
// keep(i) holds, into runs.
template <class Keep>
void member_runs(const ped_class::Ped_data& ped, Keep keep, std::vector<std::int32_t>& runs) {
  runs.clear();
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      if (!keep(i)) continue;
      if (!runs.empty() && runs.back() == i - 1) runs.back() = i;
      else runs.insert(runs.end(), {i, i});
    }
  }
}

// The members of the scan under way (see Homoz_work).
void scan_members(const assoc::Settings& s, const ped_class::Ped_data& ped) {
  if (markerscan::current_scan != 0 && hw.members_scan == markerscan::current_scan &&
      hw.members_traitcol == s.traitcol && hw.members_code == s.code && hw.members_threshold == s.threshold)
    return;
  hw.members_scan = markerscan::current_scan;
  hw.members_traitcol = s.traitcol;
  hw.members_code = s.code;
  hw.members_threshold = s.threshold;
  member_runs(ped, [](std::int32_t) { return true; }, hw.active);
  hw.counts.assign(ix(ped.nobs) + 1, 0);
  hw.counts_x.assign(ix(ped.nobs) + 1, 0);
  for (std::size_t r = 0; r < hw.active.size(); r += 2)
    for (std::int32_t i = hw.active[r]; i <= hw.active[r + 1]; ++i) {
      hw.counts[ix(i)] = status_of(s, ped, i, false) == 2 ? 1 : 0;
      hw.counts_x[ix(i)] = status_of(s, ped, i, true) == 2 ? 1 : 0;
    }
}

// The counts of record r's codes over the members of the runs.
void count_codes(const ped_class::Ped_data& ped, std::int32_t r, const std::vector<std::int32_t>& runs,
                 std::array<std::int64_t, 5>& counts) {
  counts = {};
  for (std::size_t k = 0; k < runs.size(); k += 2)
    pending_snps::add_code_counts(ped, r, runs[k] - 1, runs[k + 1] - runs[k] + 1, counts);
}

}  // namespace

double homz(std::int64_t h, std::int64_t n, double s2, double s3, double copies) {
  if (n <= 0) return 0.0;
  const double nn = static_cast<double>(n);
  // The counted members' copies are among those the frequencies count.
  const double t = std::max(copies, 2.0 * nn);
  const double v = nn * (s2 * (1.0 - s2) - 4.0 * nn / t * (s3 - s2 * s2));
  // No spread (one allele, or frequencies at the edge of the range) is no
  // departure to measure.
  if (!(v > 1e-12 * nn)) return 0.0;
  return (static_cast<double>(h) - nn * s2) / std::sqrt(v);
}

void homhead() { markerscan::head_of(columns); }

void dohomoz(const assoc::Settings& s, const assoc::Scan_marker& m, ped_class::Ped_data& ped,
             double& pval, std::int32_t plevel) {
  auto& rec = hw.rec;
  if (alleles_class::capacity(rec) < 10) alleles_class::setup_freq(10, rec);
  freq(m.col, m.type, s.freqweight, ped, rec);
  const std::int32_t nall = rec.nall;
  const bool xl = rec.xlinked != 0;
  const double he = expected_homozygosity(rec);
  double asy = 1.0;

  // Who is observed, who counts, and the homozygotes among them.
  allele_frequencies::named_column(m.col, ped, rec, hw.column);
  const allele_frequencies::Named_walk walk = allele_frequencies::named_walk(hw.column);
  hw.counted.clear();
  hw.peds.clear();
  hw.typed.clear();
  hw.one_copy.clear();
  hw.typed_peds.clear();
  std::int32_t n = 0, h = 0;
  // Without replicates to drop, a SNP column read as one code per member
  // (0 not observed, odd a homozygote) is counted without branches.
  const bool by_code =
      (s.iter < 1 || nall < 2) && allele_frequencies::named_codes(hw.column, ped, rec, hw.codes);
  if (by_code) {
    scan_members(s, ped);
    const std::uint8_t* const code = hw.codes.data();
    const std::uint8_t* const counts = (xl ? hw.counts_x : hw.counts).data();
    std::uint8_t* const untyped = ped.untyped.data();
    for (std::size_t r = 0; r < hw.active.size(); r += 2)
      for (std::int32_t i = hw.active[r]; i <= hw.active[r + 1]; ++i) {
        const std::uint8_t c = code[ix(i)];
        const std::int32_t w = counts[ix(i)];
        untyped[ix(i)] = c == 0 ? 1 : 0;
        n += w & static_cast<std::int32_t>(c != 0);
        h += w & static_cast<std::int32_t>(c & 1u);
      }
  }
  for (std::int32_t k = 1; k <= ped.nped && !by_code; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    bool held = false, seen = false;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      std::int32_t k1, k2;
      if (!allele_frequencies::named_genotype(walk, hw.column, i, ped, rec, k1, k2)) {
        ped.untyped[ix(i)] = 1;
        continue;
      }
      ped.untyped[ix(i)] = 0;
      hw.typed.push_back(i);
      hw.one_copy.push_back(xl && ped.sex[ix(i)] == 1 ? 1 : 0);
      seen = true;
      if (status_of(s, ped, i, xl) != 2) continue;
      ++n;
      if (k1 == k2) ++h;
      hw.counted.push_back(i);
      held = true;
    }
    if (held) hw.peds.push_back(k);
    if (seen) hw.typed_peds.push_back(k);
  }

  double ho = 0.0, fis = 0.0, z = 0.0, emp = 1.0;
  auto& mc = hw.mc;
  montecarlo::mcstart(s.ordstat, 0.0, mc);
  const double copies = rec.ncopies;
  if (n >= 1 && !estimable(rec)) ho = static_cast<double>(h) / n;
  if (n >= 1 && estimable(rec)) {
    observed_stats(n, h, rec, copies, ho, fis, z, asy);
    add_to_sums(ho, he);
    mc.obs = z * z;

    // Gene dropping under Hardy-Weinberg through the pedigrees of the typed
    // members: each pseudosample's homozygotes are counted among the same
    // members, and its expected homozygosity and the variance of Z come
    // from its own allele frequencies among the typed members, as the
    // observed ones come from theirs.
    if (s.iter >= 1 && nall >= 2) {
      if (hw.g.size() < ix(ped.maxsiz + 1)) hw.g.resize(ix(ped.maxsiz + 1));
      auto& g = hw.g;
      hw.copies.assign(ix(nall + 1), 0);
      std::int64_t* const tally = hw.copies.data();
      while (montecarlo::mcmore(mc, s.iter, s.mincnt)) {
        std::int32_t count = 0;
        std::size_t next = 0, seen = 0;
        std::fill(hw.copies.begin(), hw.copies.end(), 0);
        for (const std::int32_t k : hw.typed_peds) {
          if (xl) genedrop_sim::xsimped(k, ped, rec, g);
          else simped(k, ped, rec, g);
          const std::int32_t base = ped.num[ix(k - 1)], last = ped.num[ix(k)];
          for (; seen < hw.typed.size() && hw.typed[seen] <= last; ++seen) {
            const auto& row = g[ix(hw.typed[seen] - base)];
            ++tally[ix(row[0])];
            if (hw.one_copy[seen] == 0) ++tally[ix(row[1])];
          }
          for (; next < hw.counted.size() && hw.counted[next] <= last; ++next) {
            const auto& row = g[ix(hw.counted[next] - base)];
            if (row[0] == row[1]) ++count;
          }
        }
        double s2 = 0.0, s3 = 0.0, total = 0.0;
        for (std::int32_t a = 1; a <= nall; ++a) total += static_cast<double>(tally[a]);
        for (std::int32_t a = 1; a <= nall; ++a) {
          const double p = static_cast<double>(tally[a]) / total;
          s2 += p * p;
          s3 += p * p * p;
        }
        const double zs = homz(count, n, s2, s3, total);
        montecarlo::mcadd(mc, zs * zs);
        if (plevel >= 2) {
          outstream::line();
          outstream::line("Pseudosample " + formatter::iw(mc.n, 8) + ": No. homoz=" +
                          formatter::iw(count, 5));
        }
      }
      emp = montecarlo::mcpval(mc);
    }
  }
  pval = emp;

  if (plevel >= 2) {
    montecarlo::mctop(mc);
    homhead();
  }
  if (plevel >= -1) {
    hw.line.clear();
    format_line({m.name, n, ho, he, fis, z, asy, emp, mc.n}, hw.line);
    outstream::line(hw.line);
  }
  if (s.iter == 0) pval = asy;
}

bool record_plan(const assoc::Settings& s, const ped_class::Ped_data& ped, std::int32_t plevel,
                 Record_plan& plan) {
  if (s.iter >= 1 || plevel >= 2 || s.freqweight != allele_frequencies::freq_unweighted ||
      ped.pending.count == 0)
    return false;
  member_runs(ped, [](std::int32_t) { return true; }, plan.active);
  member_runs(ped, [&](std::int32_t i) { return status_of(s, ped, i, false) == 2; }, plan.counted);
  member_runs(ped, [&](std::int32_t i) { return status_of(s, ped, i, true) == 2; }, plan.females);
  plan.same = plan.counted == plan.active;
  plan.iter = s.iter;
  plan.plevel = plevel;
  return true;
}

void record_marker(const Record_plan& plan, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
                   Record_room& room, Record_result& out, std::string& text) {
  out.tested = false;
  out.length = 0;
  const std::int32_t r = pending_snps::record_at(m.col, ped);
  if (r == 0 || locus_types::same_loctyp(m.type, 4)) return;
  const bool xl = locus_types::same_loctyp(m.type, 2);
  auto& rec = room.rec;
  if (alleles_class::capacity(rec) < 10) alleles_class::setup_freq(10, rec);
  // The frequencies of every member of the active pedigrees; an autosomal
  // SNP's from the counts of its codes over them.
  std::array<std::int64_t, 5> active{}, counted{};
  count_codes(ped, r, plan.active, active);
  if (xl) freq(m.col, m.type, allele_frequencies::freq_unweighted, ped, rec);
  else allele_frequencies::freq_from_codes(ped, r, m.type, active, rec);
  const double he = expected_homozygosity(rec);
  // Each code as the genotype the written column would give: observed
  // when its first byte is an allele, homozygous when its two alleles are
  // the same.  An observed code that is no genotype of the marker's (at
  // most two) listed alleles, carried by some member, is left to dohomoz.
  allele_frequencies::named_column(m.col, ped, rec, room.column);
  std::array<std::uint8_t, 5> code{};
  allele_frequencies::record_codes(room.column, ped, r, code);
  std::array<std::int8_t, 5> first{}, second{};
  pending_snps::code_bytes(ped, r, first, second);
  for (std::size_t c = 0; c < 5; ++c)
    if (first[c] > 0 && code[c] == 0 && active[c] > 0) return;
  if (xl) count_codes(ped, r, plan.females, counted);
  else if (plan.same) counted = active;
  else count_codes(ped, r, plan.counted, counted);
  std::int64_t n = 0, h = 0;
  for (std::size_t c = 0; c < 5; ++c) {
    if (first[c] <= 0) continue;
    n += counted[c];
    if (code[c] == 1 || code[c] == 3) h += counted[c];
  }
  double ho = 0.0, fis = 0.0, z = 0.0, asy = 1.0;
  const bool summed = n >= 1 && estimable(rec);
  if (n >= 1 && !summed) ho = static_cast<double>(h) / static_cast<double>(n);
  if (summed)
    observed_stats(static_cast<std::int32_t>(n), static_cast<std::int32_t>(h), rec, rec.ncopies, ho, fis, z, asy);
  out = {true, static_cast<std::int32_t>(n), ho, he, plan.iter == 0 ? asy : 1.0, text.size(), 0, summed};
  if (plan.plevel >= -1) {
    format_line({m.name, out.n, ho, he, fis, z, asy, 1.0, 0}, text);
    text += '\n';
    out.length = text.size() - out.line;
  }
}

void record_report(const Record_result& r, double& pval) {
  if (r.summed) add_to_sums(r.ho, r.he);
  pval = r.pval;
}

void record_flags(std::int32_t col, ped_class::Ped_data& ped) {
  const std::int32_t r = pending_snps::record_at(col, ped);
  if (r == 0) return;
  std::array<std::int8_t, 5> first{}, second{};
  pending_snps::code_bytes(ped, r, first, second);
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i)
      ped.untyped[ix(i)] = first[pending_snps::member_code(ped, r, i)] > 0 ? 0 : 1;
  }
}

}  // namespace homoz
