/*
 * Finds the markers whose major allele is nearly fixed and tallies who carries something else at
 * them. Two nested visitors do the walking, one over the rare markers and one over the members
 * observed at a marker, and both the case-control burden and the carrier indicator hang their
 * counting on them as callbacks. The burden counts are gathered in one structure first, then
 * printed and reduced to a table for the test. The indicator routine finishes its tally before it
 * overwrites the target marker in the dataset.
 */
#include "association/rare.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "numerics/ctables.hpp"
#include "numerics/markerscan.hpp"

namespace rare {

using basics::ix;
using formatter::aw;
using formatter::fw;
using formatter::iw;

// The allele count is tested first because maxall means nothing without alleles. At a threshold of
// 0.05 a major allele frequency of 0.97 passes and 0.90 does not; a marker with a single allele
// has frequency 1 and passes for any threshold above 0, though it has no carriers.
bool rare_marker(const alleles_class::Allele_data& rec, double threshold) {
  return rec.nall >= 1 && rec.freqs[ix(rec.maxall)] > 1.0 - threshold;
}

std::int32_t case_status(double value) {
  // The negated comparison also turns away NaN, and it bounds the value before the cast, which
  // would be undefined for numbers too large for the integer.
  if (value == basics::missing_real || !(std::fabs(value) < 3.0)) return 0;
  // The cast cuts towards zero: 2.7 becomes 2, while 0.5 and -0.5 both become 0.
  const auto s = static_cast<std::int32_t>(value);
  return s >= 0 && s <= 2 ? s : 0;
}

namespace {

// Indexed by the status code. The names are padded to equal width, which keeps the summed counts
// in line.
constexpr std::array<std::string_view, 3> casecon = {"Unknown", "Control", "Case   "};

// The frequencies of locus m (unweighted) into rec; true when it is rare.
bool rare_at(std::int32_t m, double threshold, const ped_class::Ped_data& ped,
             alleles_class::Allele_data& rec) {
  // Overwrites rec, so the major allele must be read before the next marker is examined.
  freq(locus_data::locpos[ix(m)], locus_data::loctyp[ix(m)], allele_frequencies::freq_unweighted, ped,
       rec);
  return rare_marker(rec, threshold);
}

// For every rare marker (active diploid, not `skip`) in locus order while no
// interrupt is pending: visit(m, major allele, genotype column).
template <class Visit>
void each_rare(double threshold, std::int32_t skip, const ped_class::Ped_data& ped, Visit&& visit) {
  alleles_class::Allele_data rec;
  alleles_class::setup_freq(10, rec);
  for (std::int32_t m = 1; m <= locus_data::nloci; ++m) {
    // The cheap tests come first, so frequencies are computed only for markers that can be
    // visited. A skip of 0 leaves nothing out, as loci are numbered from 1.
    if (m == skip || !markerscan::scanned(m) || !rare_at(m, threshold, ped, rec)) continue;
    visit(m, rec.alleles[ix(rec.maxall)], locus_data::locpos[ix(m)]);
  }
}

// For every member of the active pedigrees observed at the marker in
// column q: member(pedigree, member, allele codes).
template <class Member>
void each_observed(std::int32_t q, const ped_class::Ped_data& ped, Member&& member) {
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    // num holds the last member of each pedigree: with num[1] = 4 and num[2] = 9, pedigree 2 is
    // members 5 to 9.
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      if (!ped_class::observed(i, q, ped)) continue;
      std::int32_t a1, a2;
      ped_class::get_geno(i, q, q + 1, ped, a1, a2);
      member(k, i, a1, a2);
    }
  }
}

// carriers/observed as a share in percent: c (4 columns), n (4), the share.
std::string share(std::int32_t c, std::int32_t n) {
  // The divisor is at least 1, so a group with nobody observed shows 0.0%. For 3 carriers among
  // 120 the share is 2.5%.
  return iw(c, 4) + " " + iw(n, 4) + " " + fw(100.0 * c / std::max(n, 1), 6, 1) + "%";
}

}  // namespace

// Makes one pass over the rare markers that fills the event counts, the rows and two per-member
// tallies, then a pass over the members that sorts them by those tallies.
void burden(std::int32_t trait, double threshold, const ped_class::Ped_data& ped, std::int32_t plevel,
            Burden& b) {
  const char sep = outstream::tabsep;
  const std::int32_t nobs = ped.nobs;
  const std::int32_t traitcol = locus_data::locpos[ix(trait)];
  // All results are cleared first, so the caller may hand in a structure that was used before.
  b.eligible = 0;
  b.carriers = {};
  b.others = {};
  b.people = {};
  contingency_table::clean_table(b.rows);
  contingency_table::setup_table(5, 50, b.rows);
  // Subscripted by member number from 1. seen counts the rare markers a member was observed at,
  // carried those where the member is a carrier.
  std::vector<std::int32_t> status(ix(nobs + 1), 0), seen(ix(nobs + 1), 0), carried(ix(nobs + 1), 0);
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i)
      status[ix(i)] = case_status(ped_class::plocus_el(ped, i, traitcol));
  }
  if (plevel >= 0) {
    outstream::line();
    std::string h = "Locus" + std::string(15, ' ');
    h += sep;
    h += "Individual" + std::string(15, ' ');
    h += sep;
    h += "Case" + std::string(7, ' ');
    h += sep;
    h += "Genotype";
    h += sep;
    h += "Notes";
    outstream::line(h);
  }

  std::vector<double> row(6, 0.0);
  std::string l;
  each_rare(threshold, 0, ped, [&](std::int32_t m, std::int32_t major, std::int32_t q) {
    ++b.eligible;
    std::array<std::int32_t, 3> mc{}, mo{};
    each_observed(q, ped, [&](std::int32_t k, std::int32_t i, std::int32_t a1, std::int32_t a2) {
      ++seen[ix(i)];
      const auto s = ix(status[ix(i)]);
      // Only a homozygote for the major allele is a non-carrier. A heterozygote and a rare
      // homozygote each add one event here, whatever the number of rare alleles.
      if (a1 == major && a2 == major) {
        ++b.others[s];
        ++mo[s];
        return;
      }
      ++b.carriers[s];
      ++mc[s];
      ++carried[ix(i)];
      // Placed after the counting, so verbosity changes the listing but not the results.
      if (plevel < 0) return;
      l = text::pad(locus_data::loc[ix(m)], 20);
      l += sep;
      l += aw(std::string(text::trim(ped.pedigree[ix(k)])) + "--" + std::string(text::trim(ped.id[ix(i)])), 25);
      l += sep;
      l += aw(casecon[s], 8);
      l += sep;
      l += wrgtp(a1, a2, '/', "", 1, 7);
      l += sep;
      l += text::trim(locus_data::locnotes[ix(m)]);
      outstream::line(l);
    });
    row[1] = m;
    row[2] = mc[1];
    row[3] = mo[1];
    row[4] = mc[2];
    row[5] = mo[2];
    // The locus index makes each row distinct, so no two markers fall into the same table entry.
    contingency_table::insert_table(5, row, b.rows, 1);
  });

  // Members never observed at a rare marker are left out, so column 0 means observed without
  // carrying. Someone carrying at 5 markers goes to column 3.
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i)
      if (seen[ix(i)] >= 1) ++b.people[ix(status[ix(i)])][ix(std::min(carried[ix(i)], 3))];
  }
}

// Members of unknown status are dropped. Entry 0 is unused: cases with one rare marker sit at
// entry 6, which is (2 - 1) * 4 + 2.
void burden_table(const Burden& b, std::vector<std::int32_t>& table) {
  table.assign(9, 0);
  for (std::int32_t c = 1; c <= 4; ++c) {
    table[ix(c)] = b.people[1][ix(c - 1)];
    table[ix(4 + c)] = b.people[2][ix(c - 1)];
  }
}

// The carrier listing is printed inside burden, so that call has to come before the headings
// written here.
void rarecascon(std::int32_t trait, double threshold, const ped_class::Ped_data& ped,
                std::int32_t plevel) {
  const char sep = outstream::tabsep;
  Burden b;
  burden(trait, threshold, ped, plevel, b);
  const auto& rows = b.rows;
  const auto& people = b.people;
  std::string l;

  outstream::line();
  l = aw("Locus", 20);
  l += sep;
  l += aw("Case carriers", 17);
  l += sep;
  l += aw("Control carriers", 17);
  l += sep;
  l += "Notes";
  outstream::line(l);
  l = std::string(20, '-');
  l += sep;
  l += std::string(17, '-');
  l += sep;
  l += std::string(17, '-');
  l += sep;
  l += std::string(8, '-');
  outstream::line(l);
  for (std::int32_t j = 1; j <= rows.ncells; ++j) {
    // The rows are read through the table's order index, not by storage position. Their values
    // were stored as doubles and are turned back into integers.
    const auto& cell = rows.cells[ix(rows.order[ix(j)])];
    std::array<std::int32_t, 6> v{};
    for (std::int32_t d = 1; d <= 5; ++d) v[ix(d)] = static_cast<std::int32_t>(cell[ix(d)].rvalue);
    l = text::pad(locus_data::loc[ix(v[1])], 20);
    l += sep;
    // Cases are printed first although the row stores controls first, hence entries 4 and 5 before
    // 2 and 3.
    l += share(v[4], v[4] + v[5]);
    l += sep;
    l += share(v[2], v[2] + v[3]);
    l += sep;
    l += text::trim(locus_data::locnotes[ix(v[1])]);
    outstream::line(l);
  }

  outstream::line();
  outstream::line("Number of eligible loci = " + iw(b.eligible, 0));
  outstream::line();
  outstream::line(std::string(9, ' ') + "Rare variants carried by indivdual");
  outstream::line(aw("Case", 8) + aw("0", 7) + aw("1", 7) + aw("2", 7) + aw("3+", 7) + " Percentage(Any)");
  outstream::line(aw("-------", 8) + aw("------", 7) + aw("------", 7) + aw("------", 7) + aw("------", 7) +
                  " ----------");
  for (const std::int32_t s : {2, 1, 0}) {
    const auto& p = people[ix(s)];
    l = aw(casecon[ix(s)], 8);
    std::int32_t total = 0;
    for (const std::int32_t c : p) {
      l += " " + iw(c, 6);
      total += c;
    }
    // The complement of the non-carriers: with 90 of 120 members in column 0 the result is 25%. An
    // empty group gives 0.
    const double any = total > 0 ? 100.0 - 100.0 * p[0] / total : 0.0;
    l += "   " + fw(any, 5, 1) + "%";
    outstream::line(l);
  }

  // Controls against cases by the rare markers carried.
  std::vector<std::int32_t> table;
  // Same nine-entry layout as the table it goes with.
  std::vector<double> expected(9, 0.0);
  burden_table(b, table);
  ctables::rctest(2, 4, table, expected, 100);

  outstream::line();
  outstream::line("Summed rare allele counts:");
  outstream::line("Case         Rare (Prop)       Total");
  for (const std::int32_t s : {2, 1}) {
    // The totals are observations, not people: a member observed at 10 rare markers adds 10 to n.
    const std::int32_t c = b.carriers[ix(s)], n = b.carriers[ix(s)] + b.others[ix(s)];
    outstream::line(std::string(casecon[ix(s)]) + " " + iw(c, 8) + " (" +
                    fw(static_cast<double>(c) / std::max(n, 1), 8, 6) + ") " + iw(n, 8));
  }
}

// Works in two stages: rare alleles are summed per member over the other markers, then the sums
// are written to the target as genotypes.
void rarecarrier(std::int32_t marker, double threshold, ped_class::Ped_data& ped, std::int32_t plevel) {
  (void)plevel;
  const std::int32_t nobs = ped.nobs;
  std::vector<std::int32_t> seen(ix(nobs + 1), 0), alleles(ix(nobs + 1), 0);
  std::int32_t eligible = 0;
  // The target is skipped, so its own genotypes do not enter the indicator that replaces them.
  each_rare(threshold, marker, ped, [&](std::int32_t, std::int32_t major, std::int32_t q) {
    ++eligible;
    each_observed(q, ped, [&](std::int32_t, std::int32_t i, std::int32_t a1, std::int32_t a2) {
      ++seen[ix(i)];
      // Alleles are counted here, not carrier events: a heterozygote with one major allele adds 1,
      // and two non-major alleles add 2 even when they differ.
      alleles[ix(i)] += (a1 != major ? 1 : 0) + (a2 != major ? 1 : 0);
    });
  });

  // The target marker becomes the indicator: 1/1 no rare allele, 1/2 one,
  // 2/2 two or more; missing for a member observed at no rare marker.
  const std::int32_t q = locus_data::locpos[ix(marker)];
  std::array<std::int32_t, 3> classes{};
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      // Missing stays in place for a member without any observation, who is also not counted in
      // classes.
      std::int32_t a1 = basics::missing, a2 = basics::missing;
      if (seen[ix(i)] >= 1) {
        // Sums above 2 are capped: a member with 3 rare alleles gets c = 2 and the genotype 2/2,
        // one with a single rare allele gets 1/2.
        const std::int32_t c = std::min(alleles[ix(i)], 2);
        a1 = c == 2 ? 2 : 1;
        a2 = c == 0 ? 1 : 2;
        ++classes[ix(c)];
      }
      // A store that cannot hold the genotype has said so; the rest of the
      // marker is left as it is.
      if (ped_class::set_geno(i, q, q + 1, ped, a1, a2) != 0) return;
    }
  }
  // Reached only when every genotype was stored, so the counts describe a fully rewritten marker.
  outstream::line();
  outstream::line("Number of eligible loci = " + iw(eligible, 0));
  outstream::line();
  outstream::line("Number wild type        = " + iw(classes[0], 0));
  outstream::line("Number heterozygotes    = " + iw(classes[1], 0));
  outstream::line("Number putative homoz   = " + iw(classes[2], 0));
}

}  // namespace rare
