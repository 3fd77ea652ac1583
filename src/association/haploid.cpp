/*
 * Tests traits against, or lists, the haplotypes of haploid markers. Both tests and the listing
 * start the same way: haploid_count flags who is typed and builds the sorted table, set_hval turns
 * each flagged member into a position in that table, and the fill-in spreads positions along the
 * maternal or paternal line. That order is fixed, because positions are only final once the table
 * is complete and the lookup reads the flags the count has set. The tests then book an observed
 * statistic and repeat it on haplotype indices that simhaploid redraws in place. Tables and
 * vectors live in one shared work object, so a later call overwrites what an earlier one left
 * there.
 */
#include "association/haploid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "association/anova.hpp"
#include "dataset/categorical_data.hpp"
#include "dataset/read_data.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/sorts.hpp"
#include "foundations/text.hpp"
#include "numerics/as164.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

namespace haploid {

namespace {

using basics::ix;
using basics::missing;
using basics::missing_real;
using contingency_table::Table_data;
using formatter::fw;
using formatter::iw;

// Work storage of the tests, kept between markers so that a scan allocates
// only when a marker needs more room than any before it.
struct Work {
  Table_data haps;                  // the haplotype table
  Table_data levels;                // the trait levels
  std::vector<double> values;       // [1..nord] one haplotype's alleles
  std::vector<contingency_table::Table_cell> tuple;
  std::vector<std::int32_t> hval;   // [1..nobs] haplotype index
  std::vector<std::int32_t> level;  // [1..nobs] trait level, missing for none
  std::vector<std::int32_t> counts; // haplotype-by-level counts and row totals
  std::vector<std::int32_t> nca;    // [1..nlev] column totals
  std::vector<std::int32_t> group;  // [1..nhap] members of each haplotype group
  // For haploid_freq: keys holds typed-founder counts, order the haplotype that goes with each
  // key, and number the rank given to each haplotype.
  std::vector<std::int32_t> keys, order, number;
  // For the least squares of haploid_aov; cov and vcov are triangles packed into one dimension,
  // row is one member's line of the design.
  std::vector<double> cov, vcov, row, beta, work;
  std::vector<double> one;          // [1] a trait value
  alleles_class::Allele_data cum;   // cumulative haplotype frequencies
  Diversity div;
};
// The functions below hold references into this object while they run, so only one test or listing
// may be using it at a time.
Work hw;

bool active(const ped_class::Ped_data& ped, std::int32_t k) { return ped.actset[ix(k)] >= 1; }
// ped.num holds the last member of each pedigree, so a pedigree starts one past the end of the one
// before. With num = 0, 5, 9 pedigree 2 covers members 6 to 9.
std::int32_t first_of(const ped_class::Ped_data& ped, std::int32_t k) { return ped.num[ix(k - 1)] + 1; }
std::int32_t last_of(const ped_class::Ped_data& ped, std::int32_t k) { return ped.num[ix(k)]; }

// The store modes share the parity of the plain ones: 1 and 3 are Y, 2 and 4 mitochondrial. The
// same odd-or-even test picks the line in fill_in and simhaploid.
std::string label_of(std::int32_t mode) { return mode % 2 == 1 ? "Y" : "Mit"; }
std::string tag_of(std::int32_t mode) { return mode == mito_mode ? "mit" : "yha"; }

std::string name_of(const locus_data::Locus_view& loci, std::int32_t k) {
  return std::string(text::trim(loci.loc[ix(k)]));
}

// "<label>-Markers: m1-m2-...".
void markers_line(const locus_data::Locus_view& loci, std::int32_t n,
                  const std::vector<std::int32_t>& list, std::int32_t mode) {
  std::string s = label_of(mode) + "-Markers: ";
  for (std::int32_t d = 1; d <= n; ++d) {
    if (d > 1) s += '-';
    s += name_of(loci, list[ix(d)]);
  }
  outstream::line(s);
}

// The allele of dimension d of the haplotype at sorted position j.
std::int32_t allele_of(const Table_data& table, std::int32_t j, std::int32_t d) {
  std::int32_t a = 0;
  // Cells are reached through table.order, whereas counts are read by sorted position directly;
  // mixing the two would pair a haplotype with the wrong alleles.
  table_cell_type::get_table_cell(table.cells[ix(table.order[ix(j)])][ix(d)], &a);
  return a;
}

// The alleles of haplotype j joined by "-": each in 3 characters,
// left-justified (padded), or trimmed.
std::string haplotype_text(const Table_data& table, std::int32_t j, bool padded) {
  std::string s;
  for (std::int32_t d = 1; d <= table.ndim; ++d) {
    if (d > 1) s += '-';
    const std::string a = wrall(allele_of(table, j, d), 3);
    s += padded ? text::pad(text::trim(a), 3) : std::string(text::trim(a));
  }
  return s;
}

// A share without its leading zero in w characters with d decimals; a
// share of 1, too wide for that form, loses one decimal.
std::string share(double x, int w, int d) {
  std::string s = fw(x, w, d);
  return s[0] == '*' ? fw(x, w, d - 1) : s;
}

// The cumulative frequencies of the haplotype table's counts (fills
// included), the last exactly 1, as a record gene dropping draws from.
void cumulative(const Table_data& table, alleles_class::Allele_data& cum) {
  const std::int32_t n = table.ncells;
  cum.nall = n;
  if (cum.cumfreqs.size() < ix(n + 1)) cum.cumfreqs.resize(ix(n + 1));
  // The floor of 1 keeps an empty table from dividing by zero.
  const double total = std::max(table.total, 1);
  std::int32_t run = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    // Summing as integers and dividing once per entry avoids piling up rounding. Counts 3, 1, 4
    // with total 8 give 0.375, 0.5 and 1.
    run += table.counts[ix(j)];
    cum.cumfreqs[ix(j)] = run / total;
  }
  // Rounding, or a total that differs from the sum, could leave the last entry off 1; pinning it
  // means a draw from 0 to 1 finds a haplotype within the table.
  if (n >= 1) cum.cumfreqs[ix(n)] = 1.0;
}

void fill_in(std::int32_t mode, Table_data& table, std::vector<std::int32_t>& hval,
             const ped_class::Ped_data& ped, std::int32_t plevel) {
  if (mode % 2 == 1) fillin_yha(table, hval, ped, plevel);
  else fillin_mit(table, hval, ped, plevel);
}

// The fill-in along one line: paternal (fathers and sons) or maternal.
void fillin(bool paternal, Table_data& table, std::vector<std::int32_t>& hval,
            const ped_class::Ped_data& ped, std::int32_t plevel) {
  const auto parent_of = [&](std::int32_t c) {
    // A daughter gets no parent on the paternal line, so she neither gives a haplotype to her
    // father nor takes one from him.
    if (paternal && ped.sex[ix(c)] != 1) return missing;
    const std::int32_t p = paternal ? ped.fa[ix(c)] : ped.mo[ix(c)];
    return p >= 1 ? p : missing;
  };
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active(ped, k)) continue;
    // Starts past the founders: each parent-child pair is visited from the child's side, and
    // founders are filled only as parents.
    const std::int32_t first = first_of(ped, k) + ped.nfound[ix(k)], last = last_of(ped, k);
    // One pass may not be enough. If the second of two siblings is typed, it fills the mother
    // after the first sibling was already passed, and the first takes the mother's haplotype on
    // the next pass. A fill only turns a missing index into a present one, so the loop must end.
    for (bool changed = true; changed;) {
      changed = false;
      for (std::int32_t c = first; c <= last; ++c) {
        const std::int32_t p = parent_of(c);
        if (p == missing) continue;
        std::int32_t& hc = hval[ix(c)];
        std::int32_t& hp = hval[ix(p)];
        if (hp == missing && hc != missing) {
          hp = hc;
        } else if (hc == missing && hp != missing) {
          hc = hp;
        } else {
          // Both present or both missing: nothing to pass on. A conflict between two present
          // haplotypes is left as it is, and neither side is overwritten.
          continue;
        }
        // After either assignment hc and hp are equal, so hc names the filled haplotype in both
        // directions. Fills reuse positions already in the table, so the number of haplotypes does
        // not grow and earlier indices stay valid.
        contingency_table::incr_table(hc, table, 1);
        changed = true;
      }
    }
    if (plevel < 1) continue;
    for (std::int32_t c = first; c <= last; ++c) {
      const std::int32_t p = parent_of(c);
      // Once the passes have settled, a parent with an index implies a child with one, so what
      // remains here is two present haplotypes that differ.
      if (p == missing || hval[ix(p)] == missing || hval[ix(p)] == hval[ix(c)]) continue;
      outstream::line(std::string(paternal ? "Father-son" : "Mother-offspring") +
                      " inconsistency due to " + std::string(text::trim(ped.pedigree[ix(k)])) + "--" +
                      std::string(text::trim(ped.id[ix(c)])));
    }
  }
}

// The value of member i that the contingency test takes as its level: an
// affection status is 1 or 2, anything else missing.
double level_value(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t col, std::int32_t type) {
  const double v = ped_class::plocus_el(ped, i, col);
  if (v == missing_real) return v;
  if (type == locus_types::affection && v != 1.0 && v != 2.0) return missing_real;
  return v;
}

// The line of a marker set with one haplotype (single blanks): the typed
// count is the haplotype table's total, the members with the haplotype.
void monomorphic(std::string_view name, std::int32_t typed, const std::string& tag, int width,
                 std::int32_t plevel) {
  if (plevel < 1) {
    markerscan::line({}, {name, typed, 0, 0.0, 1.0, 1.0, 0, tag}, width, "   ");
  } else {
    outstream::line();
    outstream::line(" Monomorphic");
  }
}

// Zeroes a table for reuse, or sets it up when it has another shape.
void ready_table(std::int32_t ndim, std::int32_t capacity, Table_data& table) {
  // A table of the same dimension is only zeroed, and the requested capacity then plays no part;
  // it matters just when the table is set up anew.
  if (table.ndim == ndim && contingency_table::table_capacity(table) > 0) {
    contingency_table::zero_table(table);
  } else {
    contingency_table::setup_table(ndim, capacity, table);
  }
}

// The replicate's counts: the members with a level by their haplotype now.
void recount(const ped_class::Ped_data& ped, std::int32_t nhap, std::int32_t nlev,
             const std::vector<std::int32_t>& hval, const std::vector<std::int32_t>& level,
             std::vector<std::int32_t>& counts) {
  // Each haplotype takes nlev + 1 slots, the last one its row total, and slot 0 of the vector is
  // unused. With two levels the width is 3: haplotype 2 has level 1 at slot 4, level 2 at slot 5
  // and its total at slot 6.
  const std::size_t width = ix(nlev + 1);
  std::fill(counts.begin(), counts.end(), 0);
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active(ped, k)) continue;
    for (std::int32_t i = first_of(ped, k); i <= last_of(ped, k); ++i) {
      const std::int32_t l = level[ix(i)], h = hval[ix(i)];
      // Levels are set only for members typed at the markers, so relatives whose haplotype was
      // filled in are not tabulated. They still matter in a replicate, since they pass haplotypes
      // on to members who are.
      if (l == missing || h == missing) continue;
      ++counts[ix(h - 1) * width + ix(l)];
    }
  }
  for (std::int32_t h = 1; h <= nhap; ++h) {
    std::int32_t t = 0;
    for (std::int32_t l = 1; l <= nlev; ++l) t += counts[ix(h - 1) * width + ix(l)];
    counts[ix(h - 1) * width + width] = t;
  }
}

// "Equalled or exceeded by" with the counts written as they are.
std::string exceeded(const montecarlo::Mc_counts& mc, double p) {
  return iw(mc.a, 0) + "/" + iw(mc.n, 0) + " simulated values (" + std::string(text::trim(pstring(p))) +
         ")";
}

// The common start of both tests: the markers' line, the haplotype table
// counted, each member's haplotype and the relatives filled in.  False,
// after the monomorphic line (tagged `test`, its replicates `width` wide),
// when the table holds a single haplotype; false after a note when it holds
// none at verbosity 1 and more.
bool haplotypes(const locus_data::Locus_view& loci, std::int32_t nord,
                const std::vector<std::int32_t>& list, const Haploid_options& o, std::string_view name,
                const std::string& test, int width, ped_class::Ped_data& ped) {
  if (o.plevel >= 1) {
    outstream::line();
    markers_line(loci, nord, list, o.mode);
  }
  Table_data& table = hw.haps;
  haploid_count(nord, list, loci.locpos, ped, table);
  // Tested before the fill-in, which cannot add a haplotype: one cell now means one cell
  // afterwards.
  if (table.ncells == 1) {
    monomorphic(name, table.total, test, width, o.plevel);
    return false;
  }
  // Nobody typed: no haplotype to tabulate, no diversity or test to show
  // (the summary line keeps its zeros and P-values of 1).
  if (table.ncells == 0 && o.plevel >= 1) {
    outstream::line();
    outstream::line("NOTE:  Nothing to estimate: nobody in the active pedigrees is typed at the");
    outstream::line("       markers.");
    return false;
  }
  // Must follow the complete count, since inserting a new tuple can shift the sorted positions of
  // the others, and must precede the fill-in, which resets nothing and only spreads what it finds.
  set_hval(nord, list, loci.locpos, table, hw.hval, ped);
  fill_in(o.mode, table, hw.hval, ped, o.plevel);
  return true;
}

}  // namespace

void haploid_count(std::int32_t nord, const std::vector<std::int32_t>& list,
                   const std::vector<std::int32_t>& locpos, ped_class::Ped_data& ped, Table_data& table) {
  ready_table(nord, 100, table);
  auto& v = hw.values;
  if (v.size() < ix(nord + 1)) v.resize(ix(nord + 1));
  // Slots added here start as untyped; the loop below then sets the flag of each member of an
  // active pedigree, while members of inactive pedigrees keep what they had.
  if (ped.untyped.size() < ix(ped.nobs + 1)) ped.untyped.resize(ix(ped.nobs + 1), 1);
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active(ped, k)) continue;
    for (std::int32_t i = first_of(ped, k); i <= last_of(ped, k); ++i) {
      ped.untyped[ix(i)] = 1;
      std::int32_t d = 1;
      for (; d <= nord; ++d) {
        const std::int32_t q = locpos[ix(list[ix(d)])];
        // One unobserved marker ends the tuple, and d then stays at or below nord, which the test
        // after the loop takes as incomplete. Partly typed members are therefore treated as
        // untyped and can get a haplotype only by fill-in.
        if (!ped_class::observed(i, q, ped)) break;
        std::int32_t a1, a2;
        ped_class::get_geno(i, q, q + 1, ped, a1, a2);
        // Only the first allele is kept; set_hval must build its tuple from the same allele or its
        // search would miss the cell counted here.
        v[ix(d)] = a1;
      }
      if (d <= nord || nord < 1) continue;
      ped.untyped[ix(i)] = 0;
      contingency_table::insert_table(nord, v, table, 1);
    }
  }
}

void set_hval(std::int32_t nord, const std::vector<std::int32_t>& list,
              const std::vector<std::int32_t>& locpos, const Table_data& table,
              std::vector<std::int32_t>& hval, const ped_class::Ped_data& ped) {
  // Resets the whole vector, so members of inactive pedigrees and untyped members hold the missing
  // value and no index survives from an earlier marker.
  hval.assign(ix(ped.nobs + 1), missing);
  auto& tuple = hw.tuple;
  if (tuple.size() < ix(nord + 1)) tuple.resize(ix(nord + 1));
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active(ped, k)) continue;
    for (std::int32_t i = first_of(ped, k); i <= last_of(ped, k); ++i) {
      if (ped.untyped[ix(i)] != 0) continue;
      for (std::int32_t d = 1; d <= nord; ++d) {
        const std::int32_t q = locpos[ix(list[ix(d)])];
        std::int32_t a1, a2;
        ped_class::get_geno(i, q, q + 1, ped, a1, a2);
        table_cell_type::set_table_cell(tuple[ix(d)], std::nullopt, static_cast<double>(a1));
      }
      const std::int32_t j = contingency_table::search_table(tuple, table);
      // A search result below 1 means the tuple is not in the table; it becomes missing so that no
      // code indexes the counts with it.
      hval[ix(i)] = j >= 1 ? j : missing;
    }
  }
}

void fillin_mit(Table_data& table, std::vector<std::int32_t>& hval, const ped_class::Ped_data& ped,
                std::int32_t plevel) {
  fillin(false, table, hval, ped, plevel);
}

void fillin_yha(Table_data& table, std::vector<std::int32_t>& hval, const ped_class::Ped_data& ped,
                std::int32_t plevel) {
  fillin(true, table, hval, ped, plevel);
}

void simhaploid(std::int32_t mode, std::int32_t k, const ped_class::Ped_data& ped,
                const alleles_class::Allele_data& cumfreq, std::vector<std::int32_t>& hval) {
  const std::int32_t first = first_of(ped, k), last = last_of(ped, k);
  // One past the last founder. With first 6 and two founders this is 8: members 6 and 7 draw, and
  // transmission starts at 8.
  const std::int32_t founders_end = first + ped.nfound[ix(k)];
  for (std::int32_t i = first; i < founders_end && i <= last; ++i) {
    // Only who has an index carries over from the data; the value is replaced. That is why a
    // replicate can start from the indices the previous one left.
    if (hval[ix(i)] != missing) genedrop::found(cumfreq, hval[ix(i)]);
  }
  const bool paternal = mode % 2 == 1;
  for (std::int32_t i = founders_end; i <= last; ++i) {
    if (hval[ix(i)] == missing) continue;
    if (paternal && ped.sex[ix(i)] != 1) continue;
    const std::int32_t p = paternal ? ped.fa[ix(i)] : ped.mo[ix(i)];
    // A single pass suffices only if parents stand before their children in the dataset; a parent
    // further on would hand down its index from the previous replicate. After the fill-in a child
    // with an index and a known parent on the line has a parent with an index too, so in these
    // members the drawn value replaces the old one.
    if (p >= 1 && hval[ix(p)] != missing) hval[ix(i)] = hval[ix(p)];
  }
}

void diversity(std::int32_t nhap, std::int32_t nlev, const std::vector<std::int32_t>& counts,
               const std::vector<std::int32_t>& nca, std::int32_t n, Diversity& d) {
  const std::size_t width = ix(nlev + 1);
  d.level.assign(ix(nlev + 1), 0.0);
  const auto p = [&](std::int32_t h, std::int32_t i) {
    return counts[ix(h - 1) * width + ix(i)] / static_cast<double>(std::max(nca[ix(i)], 1));
  };
  double mean = 0.0;
  for (std::int32_t i = 1; i <= nlev; ++i) {
    double s = 0.0;
    for (std::int32_t h = 1; h <= nhap; ++h) s += p(h, i) * p(h, i);
    const double ni = std::max(nca[ix(i)], 1);
    // The factor n / (n - 1) corrects for the size of the level. Counts 3 and 1 give s = 0.5625 +
    // 0.0625 = 0.625, so the diversity is 0.375 * 4 / 3 = 0.5. A level with one member has s = 1
    // and gets 0.
    d.level[ix(i)] = (1.0 - s) * ni / std::max(nca[ix(i)] - 1, 1);
    mean += d.level[ix(i)];
  }
  double between = 0.0, homozygosity = 0.0;
  for (std::int32_t h = 1; h <= nhap; ++h) {
    // The share of haplotype h over all levels, taken from the row total in the last column; with
    // n = 0 it is 0 instead of a division by zero.
    const double q = n >= 1 ? counts[ix(h - 1) * width + width] / static_cast<double>(n) : 0.0;
    homozygosity += q * q;
    for (std::int32_t i = 1; i <= nlev; ++i) between += (p(h, i) - q) * (p(h, i) - q);
  }
  // Converting n before multiplying keeps the product out of 32-bit arithmetic, which would
  // overflow from n = 46342 on.
  const double pairs = static_cast<double>(n) * (n - 1);
  d.total = 1.0 + between / std::max(pairs, 1.0) - homozygosity;
  // With one haplotype in the table there is nothing to differentiate.
  d.gst = d.total > 0.0 && nlev >= 1 ? 1.0 - mean / nlev / d.total : 0.0;
}

void haploid_ass(const locus_data::Locus_view& loci, std::int32_t nord,
                 const std::vector<std::int32_t>& list, const Haploid_options& o,
                 ped_class::Ped_data& ped, double& pval) {
  const std::string tag = tag_of(o.mode);
  // Reads the first listed marker, so nord must be at least 1. The summary line carries this one
  // name even for a set of several markers.
  const std::string_view name = loci.loc[ix(list[ix(1)])];
  const std::int32_t plevel = o.plevel;
  // Set before the early return, so a marker set with a single haplotype, or with nobody typed,
  // reports a P-value of 1.
  pval = 1.0;
  if (!haplotypes(loci, nord, list, o, name, "Ass-" + tag, 8, ped)) return;
  Table_data& table = hw.haps;
  const std::int32_t nhap = table.ncells;
  auto& hval = hw.hval;

  // The trait levels of the members with an observed haplotype.
  const std::int32_t col = loci.locpos[ix(o.trait)], type = loci.loctyp[ix(o.trait)];
  Table_data& levels = hw.levels;
  ready_table(1, 30, levels);
  auto& one = hw.one;
  one.assign(2, 0.0);
  std::int32_t nminus = 0, n = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active(ped, k)) continue;
    for (std::int32_t i = first_of(ped, k); i <= last_of(ped, k); ++i) {
      const double v = level_value(ped, i, col, type);
      if (v == missing_real || ped.untyped[ix(i)] != 0) {
        ++nminus;
        // Narrows the flag from typed to usable in the table, which the second pass below relies
        // on. The haplotype indices were assigned earlier, so a member dropped here for want of a
        // trait value still takes part in gene dropping.
        ped.untyped[ix(i)] = 1;
      } else {
        one[1] = v;
        contingency_table::insert_table(1, one, levels, 1);
      }
    }
  }
  const std::int32_t nlev = levels.ncells;
  const std::size_t width = ix(nlev + 1);
  auto& counts = hw.counts;
  counts.assign(ix(nhap) * width + 1, 0);
  auto& level = hw.level;
  level.assign(ix(ped.nobs + 1), missing);
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active(ped, k)) continue;
    for (std::int32_t i = first_of(ped, k); i <= last_of(ped, k); ++i) {
      if (ped.untyped[ix(i)] != 0) continue;
      ++n;
      // Needs a second pass: a level's position is settled only when the last distinct value has
      // been inserted above.
      level[ix(i)] = contingency_table::findlev(level_value(ped, i, col, type), levels);
    }
  }
  recount(ped, nhap, nlev, hval, level, counts);
  // Column totals are computed once and reused for the replicates. Gene dropping changes which
  // haplotype a member has but not whether there is one, so the number of members per level stays
  // the same.
  auto& nca = hw.nca;
  nca.assign(width, 0);
  std::int32_t rows = 0;
  for (std::int32_t h = 1; h <= nhap; ++h) {
    for (std::int32_t l = 1; l <= nlev; ++l) nca[ix(l)] += counts[ix(h - 1) * width + ix(l)];
    // A haplotype carried only by members without a trait value has an empty row and must not add
    // degrees of freedom. Five haplotypes, one of them empty, against three levels give (3 - 1) *
    // (4 - 1) = 6.
    if (counts[ix(h - 1) * width + width] > 0) ++rows;
  }
  const std::int32_t df = nlev >= 1 && rows >= 1 ? (nlev - 1) * (rows - 1) : 0;
  const double x2 = o.statistic(1, nhap, nlev, nca, counts);
  const double asy = statfuns::chip(x2, df);
  Diversity& div = hw.div;
  diversity(nhap, nlev, counts, nca, n, div);

  if (plevel >= 1) {
    const std::string labels = get_notes(loci.loc[ix(o.trait)], loci.locnotes[ix(o.trait)],
                                         categorical_data::labels_length);
    // Matches the width of a table row: 1 + 24 for the haplotype, 14 for each level (count and
    // share), 1 + 13 for the total. One level makes 53, three make 81.
    const std::string rule(ix(53 + 14 * std::max(nlev - 1, 0)), '-');
    std::string t = text::pad(" Haplotype", 30);
    for (std::int32_t l = 1; l <= nlev; ++l) {
      double v = 0.0;
      table_cell_type::get_table_cell(levels.cells[ix(levels.order[ix(l)])][1], nullptr, &v);
      t += "  " + wrtrait(v, type, labels, 9, 4, 12);
    }
    outstream::line();
    outstream::line(t + "    Total");
    outstream::line(rule);
    for (std::int32_t h = 1; h <= nhap; ++h) {
      t = " " + text::pad(haplotype_text(table, h, true), 24);
      for (std::int32_t l = 1; l <= nlev; ++l) {
        const std::int32_t c = counts[ix(h - 1) * width + ix(l)];
        t += "  " + iw(c, 5) + " (" + share(c / static_cast<double>(std::max(nca[ix(l)], 1)), 4, 3) + ")";
      }
      outstream::line(t + " " + iw(counts[ix(h - 1) * width + width], 13));
    }
    outstream::line(rule);
    t = "Allelic diversity" + std::string(14, ' ');
    for (std::int32_t l = 1; l <= nlev; ++l) t += " " + fw(div.level[ix(l)], 6, 4) + std::string(7, ' ');
    outstream::line(t + "  " + fw(div.total, 6, 4));
    outstream::line(rule);
    outstream::line();
    outstream::line("       No. trait(+) marker(-) =" + iw(nminus, 6));
    outstream::line("       No. trait(+) marker(+) =" + iw(n, 6));
    outstream::line("                          Gst =   " + fw(div.gst, 6, 4));
    outstream::line("       Contingency chi-square =" + fw(x2, 6, 1));
    outstream::line("   Nominal degrees of freedom =" + iw(df, 4));
    outstream::line("              Nominal P-value =   " + pstring(asy));
  }

  // Gene dropping haplotypes through the pedigrees.
  montecarlo::Mc_state st;
  montecarlo::mcstart(1, x2, st);
  double emp = 1.0;
  if (o.iter != 0 && nhap >= 2) {
    // Built once from the table, which the replicates leave alone; they write only to hval and
    // counts, so every replicate draws from the same frequencies.
    cumulative(table, hw.cum);
    while (montecarlo::mcmore(st, o.iter, o.mincnt)) {
      for (std::int32_t k = 1; k <= ped.nped; ++k)
        if (active(ped, k)) simhaploid(o.mode, k, ped, hw.cum, hval);
      // The level vector is not touched by the simulation, so the trait stays with its members
      // while haplotypes move. This keeps the trait's resemblance among relatives in the null
      // distribution.
      recount(ped, nhap, nlev, hval, level, counts);
      const double s = o.statistic(1, nhap, nlev, nca, counts);
      montecarlo::mcadd(st, s);
      if (plevel >= 2) {
        outstream::line();
        montecarlo::mcsample(st, s);
        for (std::int32_t h = 1; h <= nhap; ++h) {
          std::string t = iw(h, 8);
          for (std::size_t c = 1; c <= width; ++c) {
            // Breaks the printed row after ten columns: a new line begins before columns 11, 21
            // and so on.
            if (c > 1 && (c - 1) % 10 == 0) {
              outstream::line(t);
              t.clear();
            }
            t += "  " + iw(counts[ix(h - 1) * width + c], 5);
          }
          outstream::line(t);
        }
      }
    }
    // The share of replicates at least as extreme as the data: 12 of 400 gives 0.03. Without a
    // replicate it is 1.
    emp = st.n > 0 ? static_cast<double>(st.a) / static_cast<double>(st.n) : 1.0;
  }
  if (plevel >= 1) {
    outstream::line("      Equalled or exceeded by =" + exceeded(st, emp));
    outstream::line(" Mean (Var) simulated chi-sqs =" + fw(st.mean, 6, 1) + " (" +
                    fw(montecarlo::mcvar(st), 6, 1) + ")");
  } else if (markerscan::summary_level(plevel)) {
    markerscan::line({.sep = outstream::tabsep}, {name, n, nhap, x2, asy, emp, st.n, "AssX2-" + tag}, 8);
  }
  pval = o.iter == 0 ? asy : emp;
}

void haploid_aov(const locus_data::Locus_view& loci, std::int32_t nord,
                 const std::vector<std::int32_t>& list, const Haploid_options& o,
                 ped_class::Ped_data& ped, double& pval) {
  const std::string tag = tag_of(o.mode);
  const std::string_view name = loci.loc[ix(list[ix(1)])];
  const std::int32_t plevel = o.plevel;
  pval = 1.0;
  if (!haplotypes(loci, nord, list, o, name, "ANOVA-" + tag, 6, ped)) return;
  Table_data& table = hw.haps;
  const std::int32_t nhap = table.ncells;
  auto& hval = hw.hval;

  // One indicator column per haplotype and the trait in column np.
  const std::int32_t col = loci.locpos[ix(o.trait)];
  // The packed upper triangle of np columns, diagonal included. Three haplotypes give np = 4 and
  // ncov = 10. There is no constant column, so the fitted coefficients are the group means
  // themselves.
  const std::int32_t np = nhap + 1, ncov = np * (np + 1) / 2;
  auto& cov = hw.cov;
  auto& w = hw.row;
  cov.resize(ix(ncov + 1));
  w.resize(ix(np + 1));
  hw.work.resize(ix(np + 1));
  hw.beta.assign(ix(nhap + 1), 0.0);
  hw.vcov.assign(ix(ncov + 1), 0.0);
  auto& group = hw.group;
  group.assign(ix(nhap + 1), 0);
  int fault = 0;
  // The members fitted with their haplotype now.
  const auto include_all = [&](bool observed, double& mean, double& sst) {
    std::int32_t n = 0;
    // Clears the triangle, so every call is a fresh fit and nothing of the previous replicate
    // remains.
    as164::inicov(np, ncov, cov);
    for (std::int32_t k = 1; k <= ped.nped; ++k) {
      if (!active(ped, k)) continue;
      for (std::int32_t i = first_of(ped, k); i <= last_of(ped, k); ++i) {
        const double y = ped_class::plocus_el(ped, i, col);
        const std::int32_t h = hval[ix(i)];
        // Membership is decided by the index and not by the untyped flag, so members with a
        // filled-in haplotype are fitted here, unlike in the contingency test.
        if (y == missing_real || h == missing) continue;
        ++n;
        // Group sizes and the total sum of squares describe the data and are gathered once.
        // Letting a replicate in would add its members to group again.
        if (observed) {
          ++group[ix(h)];
          teststats::moment(n, y, mean, sst);
        }
        // The previous member's indicator has to be cleared, or the row would claim two haplotypes
        // at once.
        std::fill(w.begin(), w.end(), 0.0);
        w[ix(h)] = 1.0;
        w[ix(np)] = y;
        as164::givenc(cov, ncov, np, w, 1.0, fault);
      }
    }
    return n;
  };
  std::int32_t nminus = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active(ped, k)) continue;
    // Runs after the fill-in, so it counts members with a trait value whom neither typing nor
    // relatives gave a haplotype.
    for (std::int32_t i = first_of(ped, k); i <= last_of(ped, k); ++i)
      if (ped_class::plocus_el(ped, i, col) != missing_real && hval[ix(i)] == missing) ++nminus;
  }
  double mean = 0.0, sst = 0.0;
  const std::int32_t n = include_all(true, mean, sst);
  // A residual below the rounding of the total is a perfect fit.
  const auto residual = [&](double sse) {
    // The threshold scales with the observed total sum of squares. The same rule serves the data
    // and the replicates, so two perfect fits compare as equal zeros and rounding noise does not
    // decide which is smaller.
    return sse <= std::numeric_limits<double>::epsilon() * sst ? 0.0 : sse;
  };
  constexpr double tol = 1e-15;
  // These steps depend on one another: alias deals with columns that carry no information, such as
  // a haplotype whose carriers all lack the trait, before bsub solves for the coefficients and var
  // and sscomp read the same triangle.
  as164::alias(cov, ncov, np, tol, hw.work, fault);
  as164::bsub(cov, ncov, np, hw.beta, nhap, fault);
  as164::var(cov, ncov, hw.vcov, ncov, np, n, 1, fault);
  double ssm = 0.0, mdf = 0.0;
  for (std::int32_t k = 1; k <= nhap; ++k) {
    double ss = 0.0, df = 0.0;
    as164::sscomp(cov, ncov, np, n, k, ss, df, fault);
    ssm += ss;
    mdf += df;
  }
  double sse = 0.0, rdf = 0.0;
  as164::sscomp(cov, ncov, np, n, 0, sse, rdf, fault);
  sse = residual(sse);
  const auto model_df = static_cast<std::int32_t>(mdf), residual_df = static_cast<std::int32_t>(rdf);
  const double lrt = anova::lrstat(n, sst, sse);
  const double asy = statfuns::chip(lrt, anova::testdf(model_df));
  // The floors of 1 avoid dividing by zero, for instance when every fitted member has a haplotype
  // of its own and no residual degrees of freedom are left.
  const double msm = ssm / std::max(model_df, 1), mse = sse / std::max(residual_df, 1);

  if (plevel >= 1) {
    const std::string rule(60, '-');
    outstream::line();
    outstream::line(" Haplotype                       Mean    Stand Error   Count");
    outstream::line(rule);
    for (std::int32_t h = 1; h <= nhap; ++h) {
      // Diagonal entries of the packed triangle sit at h(h + 1) / 2, that is at 1, 3, 6 for the
      // first three haplotypes. A value just below zero is raised to 0 ahead of the square root.
      const double v = hw.vcov[ix(h * (h + 1) / 2)];
      outstream::line(" " + text::pad(haplotype_text(table, h, true), 24) + fw(hw.beta[ix(h)], 12, 4) +
                      "   " + fw(std::sqrt(std::max(v, 0.0)), 12, 4) + " " + iw(group[ix(h)], 7));
    }
    outstream::line(rule);
    outstream::line(" Total" + std::string(19, ' ') + fw(mean, 12, 4) + "   " +
                    fw(std::sqrt(sst / std::max(n - 1, 1)), 12, 4) + " " + iw(n, 7));
    outstream::line();
    outstream::line(" No. trait(+) marker(-)  =" + iw(nminus, 7));
    outstream::line(" No. trait(+) marker(+)  =" + iw(n, 7));
    outstream::line(" Model Mean Square       =" + fw(msm, 12, 4) + " (df=" + iw(model_df, 4) + ")");
    outstream::line(" Mean Square Error       =" + fw(mse, 12, 4) + " (df=" + iw(residual_df, 4) + ")");
    outstream::line(" Likelihood ratio test   =" + fw(lrt, 12, 4));
    outstream::line(" Nominal P-value         =" + fw(asy, 12, 4));
  }

  // Gene dropping: a replicate exceeds when its MSE is smaller (the
  // statistic booked is -MSE).
  montecarlo::Mc_state st;
  montecarlo::mcstart(1, -mse, st);
  double emp = 1.0;
  if (o.iter >= 1 && n >= 2) {
    cumulative(table, hw.cum);
    while (montecarlo::mcmore(st, o.iter, o.mincnt)) {
      for (std::int32_t k = 1; k <= ped.nped; ++k)
        if (active(ped, k)) simhaploid(o.mode, k, ped, hw.cum, hval);
      double unused_mean = 0.0, unused_ss = 0.0;
      const std::int32_t m = include_all(false, unused_mean, unused_ss);
      // Repeated for each replicate, because a draw may lose a haplotype altogether and leave its
      // column empty. The residual degrees of freedom can change with it, so replicates are
      // compared by mean square and not by sum of squares.
      as164::alias(cov, ncov, np, tol, hw.work, fault);
      double rss = 0.0, df = 0.0;
      as164::sscomp(cov, ncov, np, m, 0, rss, df, fault);
      const double s = residual(rss) / std::max(df, 1.0);
      // Negated like the observed value: with an observed MSE of 2.5, a replicate of 2.1 is booked
      // as -2.1, which exceeds -2.5 and counts. The printed mean is negated back.
      montecarlo::mcadd(st, -s);
      if (plevel >= 2) {
        outstream::line();
        outstream::line("Pseudosample " + iw(st.n, 8) + ": MSE=" + fw(s, 12, 4));
      }
    }
    emp = st.n > 0 ? static_cast<double>(st.a) / static_cast<double>(st.n) : 1.0;
  }
  if (plevel >= 1) {
    outstream::line(" Equalled or exceeded by =" + exceeded(st, emp));
    outstream::line(" Mean (SD) simulated MSE =" + fw(-st.mean, 12, 4) + " (" +
                    fw(std::sqrt(montecarlo::mcvar(st)), 12, 4) + ")");
  } else {
    markerscan::line({}, {name, n, model_df, lrt, asy, emp, st.n, "ANOVA-" + tag}, 6);
  }
  pval = o.iter == 0 ? asy : emp;
}

void haploid_freq(const locus_data::Locus_view& loci, std::int32_t nord,
                  const std::vector<std::int32_t>& list, ped_class::Ped_data& ped,
                  std::int32_t plevel, std::int32_t mode) {
  const bool store = mode == y_store_mode || mode == mito_store_mode;
  // In the store modes the last listed locus is the target and not a marker, so a list of one
  // locus leaves nothing to tabulate and the function returns.
  const std::int32_t nm = store ? nord - 1 : nord;
  if (nm < 1) return;
  markers_line(loci, nm, list, mode);
  const std::int32_t target = store ? list[ix(nord)] : 0;
  if (store) outstream::line("Writing haplotypes to locus " + text::quoted(loci.loc[ix(target)]) + ".");
  Table_data& table = hw.haps;
  haploid_count(nm, list, loci.locpos, ped, table);
  auto& hval = hw.hval;
  set_hval(nm, list, loci.locpos, table, hval, ped);
  fill_in(mode, table, hval, ped, plevel);

  // Founder counts of each haplotype.
  const std::int32_t nhap = table.ncells;
  auto& keys = hw.keys;
  auto& order = hw.order;
  keys.assign(ix(nhap + 1), 0);
  order.assign(ix(nhap + 1), 0);
  for (std::int32_t h = 1; h <= nhap; ++h) order[ix(h)] = h;
  std::int32_t founders = 0, typed = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active(ped, k)) continue;
    const std::int32_t first = first_of(ped, k);
    for (std::int32_t i = first; i < first + ped.nfound[ix(k)]; ++i) {
      ++founders;
      // Founders whose haplotype was only filled in are left out, so the shares rest on founders
      // typed at all markers.
      if (ped.untyped[ix(i)] != 0 || hval[ix(i)] == missing) continue;
      ++typed;
      ++keys[ix(hval[ix(i)])];
    }
  }
  // Sorts the founder counts in ascending order and carries order along. From here on keys is
  // indexed by rank position, no longer by haplotype.
  if (nhap >= 2) sorts::isort(1, nhap, keys, order, 2);
  // Haplotype numbers: 1 the most frequent among typed founders.
  auto& number = hw.number;
  number.assign(ix(nhap + 1), 0);
  outstream::line();
  outstream::line(" Hap  Count (Founder Prop)   Haplotype");
  const std::string rule = "----- --------------------  -----------------------";
  outstream::line(rule);
  for (std::int32_t r = 1; r <= nhap; ++r) {
    // Reads the ascending sort backwards to put the largest first. Founder counts 2, 7, 4 sort to
    // 2, 4, 7 with order 1, 3, 2, so haplotype 2 gets number 1, haplotype 3 number 2 and haplotype
    // 1 number 3.
    const std::int32_t j = nhap - r + 1, h = order[ix(j)];
    number[ix(h)] = r;
    // The two figures have different bases: the count comes from the table and includes
    // non-founders and fills, the share is of typed founders only. A haplotype seen only in
    // non-founders shows a count with a share of 0.
    outstream::line(iw(r, 4) + " " + iw(table.counts[ix(h)], 10) + " (" +
                    share(keys[ix(j)] / static_cast<double>(std::max(typed, 1)), 5, 4) + ")     " +
                    haplotype_text(table, h, false));
  }
  outstream::line(rule);
  outstream::line();
  outstream::line(" Number of observed haplotypes = " + iw(table.total, 10));
  outstream::line(" Number of founder haplotypes  = " + iw(typed, 10) + " (out of possible " +
                  iw(founders, 0) + ")");
  if (!store) return;
  const std::int32_t q = loci.locpos[ix(target)];
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active(ped, k)) continue;
    for (std::int32_t i = first_of(ped, k); i <= last_of(ped, k); ++i) {
      const std::int32_t h = hval[ix(i)];
      const std::int32_t a = h == missing ? missing : number[ix(h)];
      // The number goes into both alleles, so the target reads as homozygous. Members without a
      // haplotype are written as missing too, which clears whatever the target locus held for
      // them.
      ped_class::put_geno(i, q, q + 1, ped, a, a);
      if (plevel >= 2 && a != missing) {
        outstream::line("Setting " + std::string(text::trim(ped.pedigree[ix(k)])) + "--" +
                        std::string(text::trim(ped.id[ix(i)])) + " to " + iw(a, 0));
      }
    }
  }
}

}  // namespace haploid
