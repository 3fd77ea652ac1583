/*
 * Counts individuals into contingency tables with one cell per combination of values. Both
 * builders set up the table, read records with readval, count in nleft those whose status is not
 * zero, and insert the others. maketab also records in ped which individuals were used, while
 * strat_freq enters alleles and afterwards adds zero cells from the marginal table of the strata.
 * Arrays are 1-based, and an interrupt ends the record loop early, leaving a partial table.
 */
#include "dataset/value_tables.hpp"

#include <cmath>

#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/timelib.hpp"

namespace read_data {

namespace {

constexpr std::int32_t table_room = 100;
constexpr std::int32_t margin_room = 20;
constexpr double missing = basics::missing_real;

using basics::ix;

bool interrupted() { return interrupt::irupt > 0; }

}  // namespace

void maketab(bool allow_missing, std::int32_t weight, std::int32_t n,
             const std::vector<std::int32_t>& list, std::int32_t nloci,
             const std::vector<std::string>& loc, const std::vector<std::int32_t>& locpos,
             const std::vector<std::int32_t>& loctyp, ped_class::Ped_data& ped,
             std::int32_t& nleft, contingency_table::Table_data& table) {
  contingency_table::setup_table(n, table_room, table);
  for (std::int32_t k = 1; k <= n; ++k)
    contingency_table::set_table_colname(k, loc[ix(list[ix(k)])], table);
  nleft = 0;
  // Individuals are numbered from 1, so the array needs nobs + 1 slots; a longer one is left as it
  // is.
  if (ped.untyped.size() < ix(ped.nobs) + 1) ped.untyped.resize(ix(ped.nobs) + 1, 0);
  // Because the marks are set beforehand, records not reached after an interrupt keep the mark 1,
  // though they are not added to nleft.
  for (std::int32_t i = 1; i <= ped.nobs; ++i) ped.untyped[ix(i)] = 1;
  std::vector<double> values(ix(n) + 1, missing);
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    int status = 0;
    readval(allow_missing, i, n, list, nloci, locpos, loctyp, ped, values, status);
    std::int32_t count = 1;
    // The weight is read only when the values are usable. Its range is checked before the cast,
    // since converting a real beyond int32 is undefined. A weight of 2.7 counts 2; one of 0.4
    // counts 0, yet its record is still inserted and marked as used.
    if (status == 0 && weight >= 1) {
      double w = missing;
      int wstatus = 0;
      readoneval(i, locpos[ix(weight)], loctyp[ix(weight)], nloci, loctyp, locpos, ped, false, w,
                 wstatus);
      // A record without a weight has nothing to add.
      if (wstatus != 0 || !std::isfinite(w) || std::fabs(w) >= 2147483648.0) status = 1;
      else count = static_cast<std::int32_t>(std::trunc(w));
    }
    if (status != 0) {
      ++nleft;
    } else {
      contingency_table::insert_table(n, values, table, count);
      ped.untyped[ix(i)] = 0;
    }
    if (interrupted()) break;
  }
}

void strat_freq(std::int32_t n, const std::vector<std::int32_t>& list, std::int32_t nloci,
                const std::vector<std::string>& /*loc*/, const std::vector<std::int32_t>& locpos,
                const std::vector<std::int32_t>& loctyp, const alleles_class::Allele_data& alleles,
                const ped_class::Ped_data& ped, std::int32_t& nleft,
                contingency_table::Table_data& table) {
  contingency_table::setup_table(n, table_room, table);
  nleft = 0;
  // The table is already set up and nleft is zero, so without a stratum variable the caller gets
  // an empty table.
  if (n < 2) return;
  const bool xlinked = locus_types::same_loctyp(loctyp[ix(list[ix(n)])], locus_types::xmarker);
  std::vector<double> values(ix(n) + 1, missing);
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    int status = 0;
    readval(false, i, n, list, nloci, locpos, loctyp, ped, values, status);
    if (status != 0) {
      ++nleft;
    } else {
      // The genotype number is split before its slot is overwritten. A/C is 10651067, so a1 = 1065
      // and a2 = 1067, entered as 10651065 and 10671067.
      const auto x = static_cast<std::int64_t>(values[ix(n)]);
      const std::int64_t a1 = x / 10000, a2 = x % 10000;
      values[ix(n)] = static_cast<double>(a1 * 10001);
      contingency_table::insert_table(n, values, table, 1);
      // Where only one allele counts, it is the first one of the genotype; other usable records
      // add two to the table.
      if (!(xlinked && ped.sex[ix(i)] == 1)) {
        values[ix(n)] = static_cast<double>(a2 * 10001);
        contingency_table::insert_table(n, values, table, 1);
      }
    }
    if (interrupted()) break;
  }
  // Every allele in every stratum met, empty cells included.
  contingency_table::Table_data strata;
  contingency_table::setup_table(n - 1, margin_room, strata);
  // Keeping dimensions 1..n-1 sums out the allele and leaves one cell per distinct stratum.
  std::vector<std::int32_t> dims(ix(n), 0);
  for (std::int32_t d = 1; d < n; ++d) dims[ix(d)] = d;
  contingency_table::marginal_table(n - 1, dims, table, strata);
  for (std::int32_t j = 1; j <= strata.ncells; ++j) {
    // The strata sit in a table of their own, so the insertions into table do not disturb this
    // loop.
    const auto& cell = strata.cells[ix(strata.order[ix(j)])];
    for (std::int32_t d = 1; d < n; ++d) values[ix(d)] = cell[ix(d)].rvalue;
    for (std::int32_t a = 1; a <= alleles.nall; ++a) {
      std::int64_t code = alleles.alleles[ix(a)];
      // The same shift as in the genotype number, so that the key equals the one entered above;
      // otherwise a letter allele would get a second, empty cell.
      if (code > 10000) code -= 9000;
      values[ix(n)] = static_cast<double>(code * 10001);
      // A count of 0 creates a lacking cell and adds nothing to an existing one.
      contingency_table::insert_table(n, values, table, 0);
    }
  }
  contingency_table::clean_table(strata);
}

}  // namespace read_data
