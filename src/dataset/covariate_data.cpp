/*
 * Turns a list of loci into rows of a regression design matrix. varlevels comes first, since it
 * empties the Variable_data record, collects the levels of the categorical covariates and counts
 * the columns; xmeans then needs those levels and that count to fill the means and standard
 * deviations. fixeff reads the finished record to write one individual's row, with column means or
 * zeros where values are missing. The functions walk the list in the same order and step through
 * the categorical covariates with counters of their own, so these walks must stay in step. Arrays
 * are numbered from 1, with slot 0 unused.
 */
#include "dataset/covariate_data.hpp"

#include <algorithm>
#include <cmath>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

using allele_frequencies::getnam;

namespace covariate_data {

namespace {

constexpr double missing = basics::missing_real;
constexpr std::int32_t level_room = 20;

using basics::ix;

// False also for a pedigree number below 1 or past the end of actset, so varlevels and xmeans pass
// over such an individual.
bool active_member(const ped_class::Ped_data& ped, std::int32_t i) {
  const std::int32_t p = ped.pedno[ix(i)];
  return p >= 1 && ix(p) < ped.actset.size() && ped.actset[ix(p)] >= 1;
}

bool is_affection(std::int32_t code) { return locus_types::kind(code) == locus_types::affection; }
bool is_categorical(std::int32_t code) { return code == locus_types::categorical; }

// The value of a locus read as a variable (traits, automatic variables,
// genotype numbers), basics::missing when missing.
double value_of(std::int32_t i, std::int32_t k, std::int32_t nloci,
                const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
                const ped_class::Ped_data& ped) {
  double v = missing;
  // Automatic variables are computed, dropped or not.
  if (locus_types::kind(loctyp[ix(k)]) == locus_types::computed) {
    read_data::autovar(i, locpos[ix(k)], nloci, loctyp, locpos, ped, v);
    return v;
  }
  int status = 0;
  read_data::readoneval(i, locpos[ix(k)], loctyp[ix(k)], nloci, loctyp, locpos, ped, true, v,
                        status);
  return v;
}

// Mean of the two allele codes of an observed genotype; false when the
// genotype is not observed.
bool allele_mean(std::int32_t i, std::int32_t q, const ped_class::Ped_data& ped, double& x) {
  if (!ped_class::observed(i, q, ped)) return false;
  std::int32_t a1 = 0, a2 = 0;
  ped_class::get_geno(i, q, q + 1, ped, a1, a2);
  // Genotype 1/2 gives 1.5. The codes are made double before the sum, which could overflow a
  // 32-bit integer.
  x = (static_cast<double>(a1) + static_cast<double>(a2)) / 2.0;
  return true;
}

// Sorted position (1-based level) of a value in a one-dimension table of
// real cells, 0 when it is not there.
std::int32_t level_rank(const contingency_table::Table_data& t, double v) {
  // Binary search through order, which must list the cells by ascending value. With levels 2, 5
  // and 9 the value 5 is met at the first step and gives level 2. The exact comparison works
  // because the levels were entered from the same stored values.
  std::int32_t lo = 1, hi = t.ncells;
  while (lo <= hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const auto& c = t.cells[ix(t.order[ix(mid)])][1];
    const double x = c.celltype == table_cell_type::cell_real ? c.rvalue
                                                              : static_cast<double>(c.ivalue);
    if (x < v) lo = mid + 1;
    else if (x > v) hi = mid - 1;
    else return mid;
  }
  return 0;
}

// Indicator columns of a categorical covariate with L levels.
std::int32_t indicator_columns(const contingency_table::Table_data& t) {
  // Three levels need two columns; a table with no levels gives 0 instead of -1.
  return std::max(t.ncells - 1, 0);
}

double mean_at(const Variable_data& vars, std::int32_t col) {
  // A column without a mean reads as 0, so fixeff can run on a record for which xmeans was not
  // called.
  return (col >= 1 && ix(col) < vars.means.size()) ? vars.means[ix(col)] : 0.0;
}
double sd_at(const Variable_data& vars, std::int32_t col) {
  return (col >= 1 && ix(col) < vars.sds.size()) ? vars.sds[ix(col)] : 0.0;
}

// Rows and columns grow only when the place written lies beyond them, and new places are 0. An
// existing value is replaced, which lets a row be written again for another individual.
void put(std::vector<std::vector<double>>& design, std::int32_t r, std::int32_t c, double v) {
  if (design.size() <= ix(r)) design.resize(ix(r) + 1);
  auto& row = design[ix(r)];
  if (row.size() <= ix(c)) row.resize(ix(c) + 1, 0.0);
  row[ix(c)] = v;
}
// Adds to what the row already holds, so the column has to be set with put first; otherwise a
// reused row would carry over its old counts.
void add(std::vector<std::vector<double>>& design, std::int32_t r, std::int32_t c, double v) {
  if (design.size() <= ix(r)) design.resize(ix(r) + 1);
  auto& row = design[ix(r)];
  if (row.size() <= ix(c)) row.resize(ix(c) + 1, 0.0);
  row[ix(c)] += v;
}

}  // namespace

void clean_variables(Variable_data& vars) {
  for (auto& t : vars.levels) contingency_table::clean_table(t);
  // Swapping with an empty vector gives the storage back, which clear() need not do.
  std::vector<contingency_table::Table_data>().swap(vars.levels);
  std::vector<std::int32_t>().swap(vars.catcol);
  std::vector<double>().swap(vars.means);
  std::vector<double>().swap(vars.sds);
  vars.ncat = 0;
  vars.ncol = 0;
}

bool complete(bool skip_markers, std::int32_t i, std::int32_t n, const std::vector<std::int32_t>& list,
              const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& loctyp,
              const ped_class::Ped_data& ped) {
  for (std::int32_t w = 1; w <= n; ++w) {
    const std::int32_t k = list[ix(w)];
    const std::int32_t code = loctyp[ix(k)];
    const std::int32_t q = locpos[ix(k)];
    if (locus_types::kind(code) == locus_types::computed) {
      // Only the sex codings of the automatic variables can be missing.
      if (q >= read_data::auto_sex && q <= read_data::auto_male && ped.sex[ix(i)] == basics::missing)
        return false;
    } else if (!locus_types::ismarker(code)) {
      if (ped_class::plocus_el(ped, i, q) == missing) return false;
    } else if (!skip_markers && !ped_class::observed(i, q, ped)) {
      return false;
    }
  }
  return true;
}

void varlevels(int mode, std::int32_t marker, std::int32_t nall, std::int32_t n,
               const std::vector<std::int32_t>& list, const std::vector<std::string>& loc,
               const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
               const ped_class::Ped_data& ped, Variable_data& vars, int plevel) {
  clean_variables(vars);
  if (n < 2) return;
  std::int32_t ncat = 0;
  for (std::int32_t w = 1; w < n; ++w)
    if (is_categorical(loctyp[ix(list[ix(w)])])) ++ncat;
  // Each covariate that is not categorical counts as one column, the tested marker included,
  // however many columns fixeff gives it. Four covariates, one of them categorical with 3 levels,
  // give 3 here and 3 + 2 = 5 once the levels are known.
  vars.ncol = (n - 1) - ncat;
  vars.ncat = ncat;
  if (ncat > 0) {
    vars.catcol.assign(ix(ncat) + 1, 0);
    vars.levels.resize(ix(ncat) + 1);
    std::int32_t c = 0;
    for (std::int32_t w = 1; w < n; ++w) {
      const std::int32_t k = list[ix(w)];
      if (!is_categorical(loctyp[ix(k)])) continue;
      ++c;
      vars.catcol[ix(c)] = locpos[ix(k)];
      contingency_table::setup_table(1, level_room, vars.levels[ix(c)]);
    }
    std::vector<double> cell(2, 0.0);
    for (std::int32_t i = 1; i <= ped.nobs; ++i) {
      if (!active_member(ped, i)) continue;
      if (mode == 2 && !complete(false, i, n, list, locpos, loctyp, ped)) continue;
      for (std::int32_t c2 = 1; c2 <= ncat; ++c2) {
        const double v = ped_class::plocus_el(ped, i, vars.catcol[ix(c2)]);
        if (v == missing) continue;
        cell[1] = v;
        contingency_table::insert_table(1, cell, vars.levels[ix(c2)], 1);
      }
    }
    for (std::int32_t c2 = 1; c2 <= ncat; ++c2) vars.ncol += indicator_columns(vars.levels[ix(c2)]);
  }
  if (plevel < 1 || ncat == 0) return;
  outstream::line();
  outstream::line("    Variable          Levels");
  outstream::line("  " + std::string(26, '-'));
  std::int32_t c = 0;
  for (std::int32_t w = 1; w < n; ++w) {
    const std::int32_t k = list[ix(w)];
    const std::int32_t code = loctyp[ix(k)];
    std::int32_t nlev = 1;
    // c advances only at categorical covariates, in list order, which is the order in which levels
    // was filled.
    if (is_categorical(code)) nlev = vars.levels[ix(++c)].ncells;
    else if (is_affection(code)) nlev = 2;
    else if (k == marker) nlev = nall;
    const std::int32_t letter = std::min(locus_types::kind(code), locus_types::computed);
    outstream::line("  " + text::pad(loc[ix(k)], 20) + " " + locus_types::typloc[ix(letter)] + " " +
                    formatter::iw(nlev, 4));
  }
}

void xmeans(std::int32_t n, const std::vector<std::int32_t>& list, std::int32_t nloci,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
            const ped_class::Ped_data& ped, Variable_data& vars) {
  // One more column than the covariates need, for the trait in list[n].
  const std::int32_t ncols = vars.ncol + 1;
  vars.means.assign(ix(ncols) + 1, 0.0);
  vars.sds.assign(ix(ncols) + 1, 0.0);
  std::vector<std::int32_t> counts(ix(ncols) + 1, 0);
  auto observe = [&](std::int32_t col, double x) {
    if (col < 1 || col > ncols) return;
    std::int32_t& c = counts[ix(col)];
    double& m = vars.means[ix(col)];
    ++c;
    // Running update of the mean and the sum of squares, which needs no second pass. For the
    // values 2 then 4, the first gives mean 2 and sum 0; the second has d = 2, mean 3 and sum 2 *
    // 2 * 1 / 2 = 2, so the standard deviation ends as the root of 2.
    const double d = x - m;
    m += d / c;
    vars.sds[ix(col)] += d * d * (c - 1) / c;  // the sum of squares until the end
  };
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    if (!active_member(ped, i)) continue;
    // j moves on by the columns of a locus even when its value is missing, so that later loci keep
    // their column numbers.
    std::int32_t j = 0;
    std::int32_t c = 0;  // categorical covariates passed
    for (std::int32_t w = 1; w <= n; ++w) {
      const std::int32_t k = list[ix(w)];
      const std::int32_t code = loctyp[ix(k)];
      const std::int32_t q = locpos[ix(k)];
      if (locus_types::isactdip(code)) {
        ++j;
        double x = 0.0;
        if (allele_mean(i, q, ped, x)) observe(j, x);
      } else if (is_affection(code)) {
        ++j;
        const double v = ped_class::plocus_el(ped, i, q);
        if (v != missing) observe(j, v - 1.0);
      } else if (is_categorical(code) && w < n && c < vars.ncat) {
        const auto& t = vars.levels[ix(++c)];
        const std::int32_t m = indicator_columns(t);
        const double v = ped_class::plocus_el(ped, i, q);
        if (v != missing) {
          const std::int32_t r = level_rank(t, v);
          if (r == 0) {
            outstream::screen_line("ERROR: Category " + std::string(text::trim(formatter::free_real(v))) +
                                   " not found.");
          } else if (r >= 2) {
            for (std::int32_t l = 1; l <= m; ++l) observe(j + l, l == r - 1 ? 1.0 : 0.0);
          }
        }
        j += m;
      } else {
        ++j;
        const double v = value_of(i, k, nloci, loctyp, locpos, ped);
        if (v != missing) observe(j, v);
      }
    }
  }
  for (std::int32_t col = 1; col <= ncols; ++col) {
    const std::int32_t c = counts[ix(col)];
    // The sum of squares is divided by c - 1; a single value gives 0, and a column with no values
    // keeps mean 0 and deviation 0.
    if (c >= 1) vars.sds[ix(col)] = std::sqrt(vars.sds[ix(col)] / (c > 1 ? c - 1 : 1));
  }
}

void fixeff(std::int32_t i, std::int32_t r, bool intercept, std::int32_t marker, int coding,
            const alleles_class::Allele_data& freqs, std::int32_t n,
            const std::vector<std::int32_t>& list, std::int32_t nloci,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
            const Variable_data& vars, const ped_class::Ped_data& ped,
            std::vector<std::vector<double>>& design, int centring) {
  // Means are numbered as xmeans numbers the columns, where the tested
  // marker takes one column: mc follows that numbering, so that covariates
  // after a marker coded in several columns find their own means.
  std::int32_t mc = 0;
  // e is the last column filled so far. With an intercept and a tested marker of 3 alleles in
  // allelic coding, the marker fills columns 2 and 3; e is then 3 and mc is 1, so the next
  // covariate goes to column 4 and uses mean 2.
  std::int32_t e = 0;
  if (intercept) {
    put(design, r, 1, 1.0);
    e = 1;
  }
  std::int32_t c = 0;
  for (std::int32_t w = 1; w < n; ++w) {
    const std::int32_t k = list[ix(w)];
    const std::int32_t code = loctyp[ix(k)];
    const std::int32_t q = locpos[ix(k)];
    if (k == marker) {
      const std::int32_t nall = freqs.nall;
      // The first allele or genotype is the reference and has no column: 3 alleles give 2 allelic
      // or 6 - 1 = 5 genotypic columns.
      const std::int32_t G = coding == 1 ? nall - 1 : nall * (nall + 1) / 2 - 1;
      if (ped_class::observed(i, q, ped)) {
        // The columns are set to 0 first because the alleles are then added one at a time: a
        // homozygote for the second allele adds 1 twice and gets 2.
        for (std::int32_t g = 1; g <= G; ++g) put(design, r, e + g, 0.0);
        std::int32_t a1 = 0, a2 = 0;
        ped_class::get_geno(i, q, q + 1, ped, a1, a2);
        // 0-based positions in the sorted allele list.
        const std::int32_t p1 = getnam(a1, freqs) - 1;
        const std::int32_t p2 = getnam(a2, freqs) - 1;
        if (coding == 1) {
          if (p1 >= 1) add(design, r, e + p1, 1.0);
          if (!locus_types::ishaploid(code) && p2 >= 1) add(design, r, e + p2, 1.0);
        } else if (p1 >= 0 && p2 >= 0) {
          const std::int32_t lo = std::min(p1, p2), hi = std::max(p1, p2);
          // Genotypes are numbered in a triangle from 0, the homozygote of the first allele:
          // alleles 2/3 have lo 1 and hi 2, so g = 1 + 2 * 3 / 2 = 4. Taking min and max first
          // gives 3/2 the same number.
          const std::int32_t g = lo + hi * (hi + 1) / 2;
          if (g >= 1) add(design, r, e + g, 1.0);
        }
      } else if (coding == 1) {
        // An untyped individual gets the expected count of two draws: an allele of frequency 0.3
        // puts 0.6 in its column. The index j + 1 skips the reference allele.
        for (std::int32_t j = 1; j <= nall - 1; ++j)
          put(design, r, e + j, 2.0 * freqs.freqs[ix(j + 1)]);
      } else {
        // Hardy-Weinberg frequencies in the order 1/2, 2/2, 1/3, 2/3, 3/3, ...
        for (std::int32_t hi = 0; hi < nall; ++hi)
          for (std::int32_t lo = 0; lo <= hi; ++lo) {
            const std::int32_t g = lo + hi * (hi + 1) / 2;
            if (g < 1) continue;
            const double pl = freqs.freqs[ix(lo + 1)], ph = freqs.freqs[ix(hi + 1)];
            put(design, r, e + g, lo == hi ? pl * pl : 2.0 * pl * ph);
          }
      }
      // With no alleles G is -1, and max keeps e from moving back onto the previous column.
      e += std::max(G, 0);
      ++mc;
    } else if (locus_types::ismarker(code)) {
      ++e;
      ++mc;
      double x = 0.0;
      put(design, r, e, allele_mean(i, q, ped, x) ? x : mean_at(vars, mc));
    } else if (is_affection(code)) {
      ++e;
      ++mc;
      const double v = ped_class::plocus_el(ped, i, q);
      put(design, r, e, v != missing ? v - 1.0 : mean_at(vars, mc));
    } else if (is_categorical(code) && c < vars.ncat) {
      const auto& t = vars.levels[ix(++c)];
      const std::int32_t m = indicator_columns(t);
      const double v = ped_class::plocus_el(ped, i, q);
      if (v != missing) {
        for (std::int32_t l = 1; l <= m; ++l) put(design, r, e + l, 0.0);
        const std::int32_t rank = level_rank(t, v);
        // Level 3 sets the second indicator; level 1, the reference, leaves them at 0.
        if (rank >= 2) add(design, r, e + rank - 1, 1.0);
      } else {
        for (std::int32_t l = 1; l <= m; ++l) put(design, r, e + l, mean_at(vars, mc + l));
      }
      e += m;
      mc += m;
    } else {
      ++e;
      ++mc;
      const double v = value_of(i, k, nloci, loctyp, locpos, ped);
      const double m = mean_at(vars, mc);
      double x;
      // centring matters only to the columns of this branch. A value 7 with mean 5 and deviation 2
      // is written as 1, and a missing one as 0, which is the mean on that scale.
      if (centring == 2) {
        // A column of one value has no spread: it is centred only.
        const double sd = sd_at(vars, mc);
        x = v == missing ? 0.0 : (sd > 0.0 ? (v - m) / sd : v - m);
      } else {
        x = v == missing ? m : v;
      }
      put(design, r, e, x);
    }
  }
}

}  // namespace covariate_data
