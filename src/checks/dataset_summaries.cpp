/*
 * Counts typed values per locus and prints summaries and listings from a loaded Ped_data. Members
 * are numbered from 1, pedigree k holding num[k-1] + 1 to num[k], and actset decides which
 * pedigrees are active. active_runs condenses the active ones into ranges, coutyp walks those
 * ranges for each locus with a reader suited to its store, and actped turns the counts into rows,
 * a frequency table, a mean and a histogram. make_idlist links records sharing an ID into chains,
 * which listids follows. Ped_data is read-only here except in listids, which writes a trait
 * column, and searchid, which sets the untyped flags.
 */
#include "checks/dataset_summaries.hpp"

#include <algorithm>
#include <numeric>

#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "numerics/histogram.hpp"
#include "foundations/basics.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/percent.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "dataset/footprint.hpp"

namespace dataset_summaries {

namespace {

using formatter::fw;
using formatter::iw;

using basics::ix;

// num is cumulative, so a size is the difference of two neighbours: sizes 4, 4, 3, 2 are held as
// 0, 4, 8, 11, 13, and pedigree 3 gives 11 - 8 = 3. k must be at least 1.
std::int32_t pedsize(const ped_class::Ped_data& ped, std::int32_t k) {
  return ped.num[ix(k)] - ped.num[ix(k - 1)];
}

bool active(const ped_class::Ped_data& ped, std::int32_t k) { return ped.actset[ix(k)] > 0; }

std::int32_t active_members(const ped_class::Ped_data& ped) {
  std::int32_t n = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (active(ped, k)) n += pedsize(ped, k);
  }
  return n;
}

// value as a percentage of total, 0 when there is nobody to count.
double percent(double value, double total) { return total > 0.0 ? 100.0 * value / total : 0.0; }

// The positive bytes among first[from..to), the observed members of a
// one-byte SNP column; next (the first column of the marker read next, or
// null) is fetched into the cache on the way, so that its bytes arrive while
// these are counted.  Counted in blocks of byte counters (240, a whole
// number of vectors that they hold), so that the walk runs on whole
// vectors; built for processors with and without 32-byte vectors, the one
// that fits chosen when the program starts.
__attribute__((target_clones("avx2", "default")))
std::int32_t count_observed_bytes(const std::int8_t* first, const std::int8_t* next, std::int32_t from,
                                  std::int32_t to) {
  std::int32_t n = 0;
  // A range of 0 to 500 is counted as 0..240, 240..480 and 480..500; an empty range gives 0.
  for (std::int32_t s = from; s < to; s += 240) {
    const std::int32_t e = std::min(to, s + 240);
    // One prefetch per 64 bytes. It is a hint that leaves the count unchanged, and a null next
    // skips the loop.
    for (std::int32_t j = s; next != nullptr && j < e; j += 64) __builtin_prefetch(next + j);
    // The byte counter restarts with each block and is added to n afterwards. A block adds at most
    // 240, below the 255 a byte can hold, so c cannot wrap.
    std::uint8_t c = 0;
    for (std::int32_t j = s; j < e; ++j) c = static_cast<std::uint8_t>(c + (first[j] > 0));
    n += c;
  }
  return n;
}

// The members of the runs (as active_runs gives them) whose code in the
// .bed record r (1 + index) writes an observed genotype (a positive first
// byte) into the one-byte store.
std::int32_t pending_observed(const ped_class::Ped_data& ped, std::int32_t rec,
                              const std::vector<std::int32_t>& runs) {
  // The five code totals start at zero and are shared by the calls for all runs. A run is passed
  // as a zero-based start and a length: {12, 13} becomes 11 and 2.
  std::array<std::int64_t, 5> codes{};
  for (std::size_t r = 0; r < runs.size(); r += 2)
    pending_snps::add_code_counts(ped, rec, runs[r] - 1, runs[r + 1] - runs[r] + 1, codes);
  std::array<std::int8_t, 5> first{}, second{};
  // Both byte tables are filled by the call, but the first byte alone decides whether a code
  // counts as observed.
  pending_snps::code_bytes(ped, rec, first, second);
  std::int64_t n = 0;
  for (std::size_t c = 0; c < 5; ++c)
    if (first[c] > 0) n += codes[c];
  return static_cast<std::int32_t>(n);
}

// The same for the groups of a packed SNP column at shift whose observed
// bit is set, among bytes[from..to).
__attribute__((target_clones("avx2", "default")))
std::int32_t count_observed_groups(const std::uint8_t* bytes, int shift, std::int32_t from, std::int32_t to) {
  std::int32_t n = 0;
  for (std::int32_t s = from; s < to; s += 240) {
    const std::int32_t e = std::min(to, s + 240);
    std::uint8_t c = 0;
    // The shift brings the group's observed bit down to bit 0 and the mask drops the other groups
    // sharing the byte. With shift 2, a byte of binary 00000100 adds 1.
    for (std::int32_t j = s; j < e; ++j) c = static_cast<std::uint8_t>(c + ((bytes[j] >> shift) & 1u));
    n += c;
  }
  return n;
}

}  // namespace

void coutyp(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& ped,
            std::int32_t& nact, std::vector<std::int32_t>& counts) {
  // The vector grows but is never shrunk. The fill below clears slots 0 to nloci, so slots beyond
  // nloci in a larger vector keep their old contents.
  if (counts.size() < ix(nloci) + 1) counts.resize(ix(nloci) + 1, 0);
  std::fill(counts.begin(), counts.begin() + nloci + 1, 0);
  // The members of the active pedigrees as runs of adjacent members, found
  // once for every locus.
  std::vector<std::int32_t> runs;
  active_runs(ped, runs);
  nact = 0;
  // Both ends of a run are included, hence the + 1: runs {1, 8, 12, 13} give 8 + 2 = 10 members.
  for (std::size_t r = 0; r < runs.size(); r += 2) nact += runs[r + 1] - runs[r] + 1;
  // One walk down each locus over the runs.
  auto count = [&](auto has_value) {
    // The general path, asking has_value about one 1-based member at a time. It serves traits and
    // those genotype stores that offer no direct byte pointer.
    std::int32_t n = 0;
    for (std::size_t r = 0; r < runs.size(); r += 2) {
      for (std::int32_t i = runs[r]; i <= runs[r + 1]; ++i) {
        if (has_value(i)) ++n;
      }
    }
    return n;
  };
  // Each continue below leaves the locus at the 0 set by the fill, as does a special locus, which
  // enters neither branch.
  for (std::int32_t j = 1; j <= nloci; ++j) {
    const std::int32_t t = loctyp[ix(j)];
    const std::int32_t q = locpos[ix(j)];
    if (locus_types::ismarker(t)) {
      // A slot without storage (an empty or deleted locus) has nothing to count.
      if (q == 0) continue;
      // A SNP still held as a .bed record is counted from its codes.
      if (const std::int32_t rec = pending_snps::record_at(q, ped); rec > 0) {
        counts[ix(j)] = pending_observed(ped, rec, runs);
        continue;
      }
      // A positive position stands for the two columns q and q + 1, so both must exist: with 10
      // columns, q = 9 is counted and q = 10 is passed over.
      if (q > 0 && (!ped.glocus_allocated || q + 1 > ped.glocus_cols)) continue;
      // Negative positions refer to the SNP stores, so there is nothing to read when the dataset
      // has none.
      if (q < 0 && ped.hassnps == 0) continue;
      // The SNP stores in memory are counted straight from their bytes.
      const ped_class::Onebyte_columns bytes = ped_class::onebyte_columns(q, ped);
      const ped_class::Packed_column packed = ped_class::packed_column(q, ped);
      if (bytes.first != nullptr) {
        // The following columns are wanted for prefetching alone; they do not affect the count of
        // this locus.
        const ped_class::Onebyte_columns next = ped_class::following_onebyte_columns(q, ped);
        // Runs are 1-based with both ends included, while the byte counters take a zero-based
        // half-open range. Lowering the start by one is enough: {12, 13} becomes [11, 13).
        std::int32_t n = 0;
        for (std::size_t r = 0; r < runs.size(); r += 2)
          n += count_observed_bytes(bytes.first, next.first, runs[r] - 1, runs[r + 1]);
        counts[ix(j)] = n;
      } else if (packed.bytes != nullptr) {
        std::int32_t n = 0;
        for (std::size_t r = 0; r < runs.size(); r += 2)
          n += count_observed_groups(packed.bytes, packed.shift, runs[r] - 1, runs[r + 1]);
        counts[ix(j)] = n;
      } else {
        // Neither direct view is available, so each member goes through observed(), which
        // understands the position itself.
        counts[ix(j)] = count([&](std::int32_t i) { return ped_class::observed(i, q, ped); });
      }
    } else if (!locus_types::isspecial(t)) {
      // A trait occupies a single plocus column, numbered from 1, so the test is on q alone and
      // not on q + 1 as for genotypes.
      if (q < 1 || !ped.plocus_allocated || q > ped.plocus_cols) continue;
      counts[ix(j)] =
          count([&](std::int32_t i) { return ped_class::plocus_el(ped, i, q) != ped_class::missing_value; });
    }
  }
}

void active_runs(const ped_class::Ped_data& ped, std::vector<std::int32_t>& runs) {
  runs.clear();
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    const std::int32_t from = ped.num[ix(k - 1)] + 1, to = ped.num[ix(k)];
    // Pedigrees without members are passed over too, which keeps each stored pair at from <= to.
    if (!active(ped, k) || to < from) continue;
    // A pedigree starting right after the last run extends it. For sizes 4, 4, 3, 2 with the third
    // inactive, {1, 4} grows to {1, 8} because 4 + 1 = 5; the fourth starts at 12, not 9, and
    // opens {12, 13}.
    if (!runs.empty() && runs.back() + 1 == from) runs.back() = to;
    else runs.insert(runs.end(), {from, to});
  }
}

// Works in order: heading lines, one call of coutyp for all loci, a row per listed locus that also
// feeds the frequency table, then the statistics drawn from that table. In modes 2 to 4 locstat
// must already have nloci + 1 slots, as it is not resized here, while wloc is grown by coutyp. The
// early returns leave both untouched.
void actped(int mode, std::int32_t red, std::string_view pedfil, std::int32_t nloci,
            const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& outpos,
            const std::vector<std::string>& locnotes, std::vector<std::int32_t>& wloc,
            std::vector<double>& locstat, const ped_class::Ped_data& ped, int plevel) {
  using namespace outstream;
  if (mode == 1) {
    const std::int32_t nactive = locus_list::cntmark(nloci, loctyp, 0);
    line("Pedigree file           = \"" + std::string(text::trim(pedfil)) + "\"");
    line("Number of active loci   = " + iw(nactive, 0) + " of " + iw(nloci, 0));
  }
  // This return comes before the first use of ped, so without data the pedigree arrays are not
  // read.
  if (red == 0) {
    locus_list::cntclasses(nloci, loctyp);
    line();
    line("NOTE:  Dataset not yet read in.");
    return;
  }

  const std::int32_t nact_ind = active_members(ped);
  if (mode == 1) {
    line("Number of active peds   = " + iw(ped_class::active_pedigrees(ped), 0) + " of " + iw(ped.nped, 0));
    line("Number of active inds   = " + iw(nact_ind, 0) + " of " + iw(ped.nobs, 0));
    line("Largest active ped size = " + iw(ped.maxact, 0));
    line("Dataset occupies        = " + fw(footprint::dataset_uses(ped), 7, 1) + " MB");
    locus_list::cntclasses(nloci, loctyp);
    // At plevel 0, 99 loci still get the table and 100 do not; a negative plevel ends mode 1 here
    // whatever the number of loci.
    if (!(plevel >= 1 || (plevel == 0 && nloci <= 99))) return;
  } else {
    locus_list::cntclasses(nloci, loctyp);
  }

  const bool missing_counts = mode == 4;
  const std::string what = missing_counts ? "Missing " : "Typed   ";
  contingency_table::Table_data table;
  // The table has one key, the count printed for a locus, so a cell tells how many listed loci
  // share that count.
  contingency_table::setup_table(1, 100, table);
  line();
  line("Locus           Type          Position   " + what);
  line("--------------- ----  ----------------  ------------");

  std::int32_t nact = 0;
  // The counts must be complete before the loop, which reads wloc and uses nact both for the
  // missing counts and as the base of the percentages.
  coutyp(nloci, loctyp, locpos, ped, nact, wloc);
  std::vector<double> value(2, 0.0);
  if (nloci >= 1) {
    // The interrupt is tested before each locus. Rows already added stay in the table, so the mean
    // further down is taken over those alone.
    for (std::int32_t j = 1; j <= nloci && interrupt::irupt == 0; ++j) {
      const std::int32_t t = loctyp[ix(j)];
      char letter = ' ';
      bool trait = false;
      if (locus_types::ismarker(t)) {
        const bool dropped = !locus_types::isactive(t);
        if (dropped && mode >= 3) continue;
        // A dropped marker shows one common letter in place of the letter of its own kind.
        letter = dropped ? locus_types::typloc[12] : locus_types::typloc[ix(locus_types::basekind(t))];
      } else if (locus_types::istrait(t)) {
        letter = locus_types::typloc[ix(t)];
        trait = true;
      } else {
        continue;
      }
      const std::int32_t typed = wloc[ix(j)];
      // wloc keeps the typed count in every mode; the missing count is derived from it. With 10
      // active members and 7 typed, mode 4 shows 3.
      const std::int32_t v = missing_counts ? nact - typed : typed;
      if (mode >= 2) locstat[ix(j)] = v;
      value[1] = v;
      // The locus enters the table before the print level is checked, so a negative plevel hides
      // the rows but not their share in the mean.
      contingency_table::insert_table(1, value, table, 1);
      if (plevel >= 0) {
        std::string row = formatter::aw(loc[ix(j)], 15) + "  " + letter + "    " +
                          iw(outpos[ix(j)] + 5, 7);
        if (trait) {
          // Ten blanks match the width of a marker's second position, "--" plus 7 digits plus a
          // blank, which keeps the value column aligned.
          row += std::string(10, ' ');
        } else {
          row += "--" + iw(outpos[ix(j)] + 6, 7) + " ";
        }
        row += iw(v, 7) + " (" + fw(percent(v, nact), 5, 1) + "%)   " +
               std::string(text::trim(locnotes[ix(j)]));
        line(row);
      }
    }
  }

  contingency_table::sort_table(1, table);
  // Raised to at least 1 so that the divisions below are defined when no locus was listed; the
  // mean is then 0. Being a double, it also makes them floating-point divisions.
  const double total = std::max<std::int32_t>(table.total, 1);
  if (plevel > 1) {
    line();
    line("     " + what + " Number   Prop");
    line(" --------------------------");
    std::int32_t running = 0;
    for (std::int32_t j = 1; j <= table.ncells; ++j) {
      // After sorting, a cell is reached through order, while counts is read at the sorted rank j
      // itself. The two must not be indexed alike.
      const std::int32_t k = table.order[ix(j)];
      double v = 0.0;
      table_cell_type::get_table_cell(table.cells[ix(k)][1], nullptr, &v);
      // Prop is cumulative: cells holding 2, 3 and 5 loci print 0.200, 0.500 and 1.000.
      running += table.counts[ix(j)];
      line(iw(static_cast<std::int64_t>(v), 12) + iw(table.counts[ix(j)], 8) + "  " +
           fw(running / total, 5, 3));
    }
  }
  double sum = 0.0;
  for (std::int32_t j = 1; j <= table.ncells; ++j) {
    double v = 0.0;
    table_cell_type::get_table_cell(table.cells[ix(table.order[ix(j)])][1], nullptr, &v);
    // Each distinct value is weighted by its number of loci: 8 held by three loci and 10 held by
    // one give 34 / 4 = 8.5.
    sum += v * table.counts[ix(j)];
  }
  const double mean = sum / total;
  line();
  line((missing_counts ? "Mean number of missing values = " : "Mean number of usable values  = ") +
       fw(mean, 9, 1) + " (" + fw(percent(mean, nact), 5, 1) + "%)");
  dohist(what, std::min<std::int32_t>(table.ncells, 10), 1, table, 9, 1, "");
  // Must stay last, since the histogram still reads the table.
  contingency_table::clean_table(table);
}

// Makes one pass over the pedigrees, one over the members for sibships, and one per marker that
// adds to a tally per member. The genotype totals are then read off those tallies.
void sumped(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& ped) {
  using namespace outstream;
  std::int32_t singles = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (pedsize(ped, k) == 1) ++singles;
  }
  std::int32_t sibships = 0;
  std::int32_t lastfa = ped_class::missing_value, lastmo = ped_class::missing_value;
  bool have_pair = false;
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    const std::int32_t f = ped.fa[ix(i)];
    // A member without a father is not counted and leaves the remembered pair as it is, so it does
    // not split a sibship.
    if (f == ped_class::missing_value) continue;
    const std::int32_t m = ped.mo[ix(i)];
    // A sibship is counted whenever the parent pair changes, which relies on full sibs standing
    // together: pairs (1,2), (1,2), (3,4) give 2, but (1,2), (3,4), (1,2) give 3.
    if (!have_pair || f != lastfa || m != lastmo) {
      ++sibships;
      lastfa = f;
      lastmo = m;
      have_pair = true;
    }
  }
  // Marker by marker, so that each store column is read in one sweep.
  std::vector<std::int32_t> typed(ix(ped.nobs) + 1, 0);
  // Needs 64 bits, being a sum over members and markers: 10,000 subjects typed at 500,000 markers
  // make 5,000,000,000, beyond a 32-bit integer.
  std::int64_t genotypes = 0;
  for (std::int32_t j = 1; j <= nloci; ++j) {
    if (!locus_types::isactdip(loctyp[ix(j)])) continue;
    const std::int32_t q = locpos[ix(j)];
    const ped_class::Onebyte_columns cols = ped_class::onebyte_columns(q, ped);
    if (cols.first != nullptr) {
      // The next marker's first column, two columns on, is fetched
      // meanwhile: the walk down the store is otherwise bound by waiting
      // for memory.
      const auto n = static_cast<std::size_t>(ped.nobs);
      const std::int8_t* const next = ped_class::following_onebyte_columns(q, ped).first;
      // Store columns are zero-based and typed is 1-based; moving the pointer by one lets both use
      // the same index in the loop.
      std::int32_t* const count = typed.data() + 1;
      // This name hides outstream::line inside the block, so nothing can be printed from here
      // under that name.
      constexpr std::size_t line = 64;
      for (std::size_t j0 = 0; j0 < n; j0 += line) {
        if (next != nullptr) __builtin_prefetch(next + j0);
        const std::size_t j1 = std::min(n, j0 + line);
        // The inner j is a zero-based member and hides the locus number j of the outer loop.
        // Adding 0 or 1 avoids a branch per member.
        for (std::size_t j = j0; j < j1; ++j) count[j] += cols.first[j] > 0 ? 1 : 0;
      }
      continue;
    }
    for (std::int32_t i = 1; i <= ped.nobs; ++i) {
      if (ped_class::observed(i, q, ped)) ++typed[ix(i)];
    }
  }
  std::int32_t genotyped = 0;
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    genotypes += typed[ix(i)];
    // A subject counts as genotyped from its first observed genotype on.
    if (typed[ix(i)] > 0) ++genotyped;
  }
  line();
  line("Total number of pedigrees  = " + iw(ped.nped, 10));
  line("Number with only 1 member  = " + iw(singles, 10));
  line("Total number of sibships   = " + iw(sibships, 10));
  line("Total number of subjects   = " + iw(ped.nobs, 10));
  line("Total subjects genotyped   = " + iw(genotyped, 10) + " " +
       std::string(text::rtrim(wrpercent(genotyped, ped.nobs))));
  line("Total number of genotypes  = " + iw(genotypes, 10));
  line("Size of largest pedigree   = " + iw(ped.maxsiz, 10));
  if (ped.maxact != ped.maxsiz) line("Size of largest active ped = " + iw(ped.maxact, 10));
  line();
  line("Mean size of pedigrees     = " +
       fw(static_cast<double>(ped.nobs) / std::max<std::int32_t>(ped.nped, 1), 12, 1));
  // The second condition keeps the divisor above zero when all pedigrees are single. With 100
  // subjects in 10 pedigrees, 4 of them single, the mean is 96 / 6 = 16.0.
  if (singles > 0 && singles < ped.nped) {
    line("Mean size where >1 members = " +
         fw(static_cast<double>(ped.nobs - singles) / (ped.nped - singles), 12, 1));
  }
}

void listpeds(int mode, const ped_class::Ped_data& ped, int narg,
              const std::vector<std::string>& words) {
  using namespace outstream;
  if (mode == 2) {
    for (std::int32_t k = 1; k <= ped.nped; ++k) {
      if (active(ped, k)) line(text::rtrim(ped.pedigree[ix(k)]));
    }
    return;
  }
  line();
  line("Pedigrees:");
  int column = 1;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    const std::string_view name = text::rtrim(ped.pedigree[ix(k)]);
    bool wanted = narg < 3;
    // Stops at the first matching pattern, so a name matching several is still printed once. words
    // needs narg + 1 slots.
    for (int w = 3; w <= narg && !wanted; ++w) {
      wanted = string_utilities::strfind(words[ix(w)], name, 1);
    }
    if (!wanted) continue;
    const int len = static_cast<int>(name.size());
    const bool on = active(ped, k);
    // Adds the full printed width: the name and a blank, or two more for the parentheses. This
    // comes before the name is written, so that newlin can judge whether it still fits.
    column += len + (on ? 1 : 3);
    newlin(1, 78, column, len + 2);
    if (on) {
      put(std::string(name) + " ");
    } else {
      put("(" + std::string(name) + ") ");
    }
  }
  line();
}

std::int32_t make_idlist(const ped_class::Ped_data& ped, std::vector<std::int32_t>& reps,
                         std::vector<std::int32_t>& counts, std::vector<std::int32_t>& chain) {
  const std::size_t room = ix(ped.nobs) + 1;
  // Zeroing the whole arrays is what leaves chain at 0 for members of inactive pedigrees, which
  // the walk below never visits.
  reps.assign(room, 0);
  counts.assign(room, 0);
  chain.assign(room, 0);
  // A stable sort of the active members by ID gives the distinct IDs in
  // ascending order with each ID's records in dataset order.
  std::vector<std::int32_t> members;
  members.reserve(ix(ped.nobs));
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active(ped, k)) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) members.push_back(i);
  }
  std::vector<std::string> keys(room);
  // The padded keys are built once, indexed by member, rather than at each comparison of the sort.
  for (const std::int32_t i : members) keys[ix(i)] = text::pad(ped.id[ix(i)], ped_class::name_length);
  // members is in ascending dataset order and the sort is stable, so equal IDs keep that order and
  // the first of a group becomes its representative.
  std::stable_sort(members.begin(), members.end(),
                   [&keys](std::int32_t a, std::int32_t b) { return keys[ix(a)] < keys[ix(b)]; });
  std::int32_t n = 0;
  std::int32_t tail = 0;
  for (std::size_t j = 0; j < members.size(); ++j) {
    const std::int32_t i = members[j];
    // A new ID begins wherever the key differs from that of the previous record. The test of n
    // comes first because tail is still 0 for the first record and names no member.
    if (n == 0 || keys[ix(i)] != keys[ix(tail)]) {
      ++n;
      reps[ix(n)] = i;
      counts[ix(n)] = 1;
    } else {
      ++counts[ix(n)];
      chain[ix(tail)] = i;
    }
    // Each record first points to itself and is relinked if another of the same ID follows.
    // Records 2, 5 and 9 end as chain[2] = 5, chain[5] = 9, chain[9] = 9.
    chain[ix(i)] = i;
    tail = i;
  }
  return n;
}

void listids(ped_class::Ped_data& ped, int mode, std::int32_t traitcol, int plevel) {
  using namespace outstream;
  std::vector<std::int32_t> reps, counts, chain;
  const std::int32_t nact = active_members(ped);
  const bool with_trait = traitcol != ped_class::missing_value && traitcol >= 1 &&
                          ped.plocus_allocated && traitcol <= ped.plocus_cols;
  if (with_trait) {
    for (std::int32_t k = 1; k <= ped.nped; ++k) {
      if (!active(ped, k)) continue;
      for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
        ped_class::plocus_el(ped, i, traitcol) = ped_class::missing_value;
      }
    }
  }
  const std::int32_t n = make_idlist(ped, reps, counts, chain);
  // Starts at 2, the length of the heading "ID", so the column is never narrower than its title.
  int width = 2;
  for (std::int32_t j = 1; j <= n; ++j) {
    width = std::max(width, static_cast<int>(text::len_trim(ped.id[ix(reps[ix(j)])])));
  }
  if (with_trait) {
    for (std::int32_t j = 1; j <= n; ++j) {
      std::int32_t i = reps[ix(j)];
      for (std::int32_t occ = 1;; ++occ) {
        ped_class::plocus_el(ped, i, traitcol) = occ;
        // The self-link marks the end of a chain and is tested after numbering, so the last record
        // gets its number too: chain 2, 5, 9 receives 1, 2, 3.
        if (chain[ix(i)] == i) break;
        i = chain[ix(i)];
      }
    }
  }
  // The table is left out for 20 or more IDs in mode 1 at plevel 0 or below; the closing count is
  // printed in any case.
  if (n <= 19 || plevel >= 1 || mode == 2) {
    line();
    line(text::pad("ID", static_cast<std::size_t>(width)) + "  Count   Pedigrees");
    line(std::string(static_cast<std::size_t>(width), '-') + " ------  --------------------");
    const auto uw = static_cast<std::size_t>(width);
    for (std::int32_t j = 1; j <= n; ++j) {
      // mode doubles as the smallest count listed: 1 lets every ID through, 2 those with at least
      // two records.
      if (counts[ix(j)] < mode) continue;
      std::string row = text::pad(text::rtrim(ped.id[ix(reps[ix(j)])]), uw) + " " +
                        iw(counts[ix(j)], 6);
      int column = width + 9;
      int lines = 1;
      std::int32_t lastped = 0;
      std::int32_t i = reps[ix(j)];
      for (;;) {
        bool stop = false;
        if (column > 72) {
          if (lines < 3) {
            line(row);
            // The blanks cover the ID column, a space and the 6-wide count, so continued names
            // line up under the first ones.
            row.assign(uw + 7, ' ');
            column = width + 9;
            ++lines;
          } else {
            // On a full third line one more name is added and the row ends. Later pedigrees are
            // not named, though Count still includes them.
            stop = true;
          }
        }
        lastped = ped.pedno[ix(i)];
        const std::string_view name = text::rtrim(ped.pedigree[ix(lastped)]);
        row += "  ";
        row += name;
        column += 2 + static_cast<int>(name.size());
        if (stop || chain[ix(i)] == i) break;
        i = chain[ix(i)];
      }
      // The size shown is that of the last pedigree named in the row.
      if (plevel > 1 && lastped >= 1) row += " [ " + iw(pedsize(ped, lastped), 0) + " ]";
      line(row);
    }
  }
  line();
  line("Found " + iw(n, 0) + " unique IDs in " + iw(nact, 0) + " records.");
}

void searchid(int first, int last, const std::vector<std::string>& words,
              ped_class::Ped_data& ped) {
  if (ped.nobs < 1) return;
  if (ped.untyped.size() < ix(ped.nobs) + 1) ped.untyped.resize(ix(ped.nobs) + 1);
  // Everyone is flagged 1 first, so flags from an earlier search do not survive; matches are then
  // set to 0. An empty word range leaves all at 1.
  std::fill(ped.untyped.begin(), ped.untyped.end(), static_cast<std::uint8_t>(1));
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    for (int w = first; w <= last; ++w) {
      if (!string_utilities::strfind(words[ix(w)], ped.id[ix(i)], 1)) continue;
      ped.untyped[ix(i)] = 0;
      outstream::line(std::string(text::rtrim(ped.pedigree[ix(ped.pedno[ix(i)])])) + "--" +
                      std::string(text::rtrim(ped.id[ix(i)])));
      // One matching pattern is enough; going on would list the individual again.
      break;
    }
  }
}

void sextable(const ped_class::Ped_data& ped) {
  using namespace outstream;
  std::int32_t males = 0, females = 0, unspec = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active(ped, k)) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      const std::int32_t s = ped.sex[ix(i)];
      // Codes other than these three are counted nowhere, so the printed counts can add up to less
      // than the number of active members.
      if (s == 1) ++males;
      else if (s == 2) ++females;
      else if (s == ped_class::missing_value) ++unspec;
    }
  }
  // Two bases are used: the sexes are shares of those with known sex, Unspec a share of all three
  // counts. 3 males, 1 female and 4 unspecified print 0.750, 0.250 and (0.500). Small sums become
  // 1.0 so that an empty dataset does not divide by zero.
  const double known = males + females < 2 ? 1.0 : males + females;
  const double all = males + females + unspec <= 1 ? 1.0 : males + females + unspec;
  line();
  line("Sex      Count   Prop");
  line("------ -------  -----");
  line("Male  " + iw(males, 8) + "  " + fw(males / known, 5, 3));
  line("Female" + iw(females, 8) + "  " + fw(females / known, 5, 3));
  line("Unspec" + iw(unspec, 8) + " (" + fw(unspec / all, 5, 3) + ")");
}

}  // namespace dataset_summaries
