#include "checks/tidydata.hpp"

#include <algorithm>

#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"

namespace tidydata {

namespace {
using basics::missing;
inline bool absent(std::int32_t a) { return a == missing || a == 0; }

// One marker over every individual: get(i, a1, a2) reads a genotype and
// put(i, a1, a2) stores one, in any form that keeps the alleles' order and
// their absence.
template <typename Get, typename Put>
void tidy_marker(const ped_class::Ped_data& work, bool xlinked, std::int32_t& tottyp, Get&& get,
                 Put&& put) {
  for (std::int32_t i = 1; i <= work.nobs; ++i) {
    std::int32_t a1 = 0, a2 = 0;
    get(i, a1, a2);
    if (xlinked && work.sex[static_cast<std::size_t>(i)] == 1 && !absent(a1)) {
      if (absent(a2)) {
        put(i, a1, a1);
      } else if (a2 < a1) {
        put(i, a2, a1);
      }
      ++tottyp;
    } else if (absent(a1) || absent(a2)) {
      if (a1 != missing || a2 != missing) put(i, missing, missing);
    } else {
      if (a2 < a1) put(i, a2, a1);
      ++tottyp;
    }
  }
}
}  // namespace

void tidydata(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
              const std::vector<std::int32_t>& locpos, ped_class::Ped_data& work,
              std::int32_t& tottyp) {
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t t = loctyp[static_cast<std::size_t>(k)];
    const std::int32_t q = locpos[static_cast<std::size_t>(k)];
    if (locus_types::isactdip(t)) {
      // Columns the dataset does not hold (a locus declared without room
      // made for it) are left alone.
      if (q > 0 ? q + 1 > work.glocus_cols
                : !matrix_class::matrix_active(work.slocus) ||
                      (work.hassnps == 2 ? (-q - 1) / 2 + 1 : 1 - q) > work.slocus.ncols)
        continue;
      const bool xlinked = locus_types::same_loctyp(t, 2);
      const ped_class::Writable_onebyte_columns cols = ped_class::writable_onebyte_columns(q, work);
      if (cols.first != nullptr) {
        // A one-byte store in memory is tidied in its own bytes: they keep
        // the alleles' order and their absence (0), so the rules read the
        // same on them.  Usually there is nothing to change, which one
        // walk without branches tells while it counts the typed.
        std::int8_t* const b1 = cols.first;
        std::int8_t* const b2 = cols.second;
        if (!xlinked) {
          const auto n = static_cast<std::size_t>(work.nobs);
          // The next marker's two columns, which follow these, are fetched
          // meanwhile: the walk down the store is otherwise bound by
          // waiting for memory.
          const ped_class::Onebyte_columns next = ped_class::following_onebyte_columns(q, work);
          std::int32_t typed = 0;
          std::uint8_t change = 0;
          constexpr std::size_t line = 64;
          for (std::size_t j0 = 0; j0 < n; j0 += line) {
            ped_class::fetch_ahead(next, j0);
            const std::size_t j1 = std::min(n, j0 + line);
            for (std::size_t j = j0; j < j1; ++j) {
              const std::int8_t x = b1[j], y = b2[j];
              const auto both = static_cast<std::uint8_t>((x != 0) & (y != 0));
              const auto one = static_cast<std::uint8_t>((x != 0) ^ (y != 0));
              typed += both;
              change = static_cast<std::uint8_t>(change | one | (both & static_cast<std::uint8_t>(y < x)));
            }
          }
          if (change == 0) {
            tottyp += typed;
            continue;
          }
        }
        const ped_class::Onebyte_reader get{ped_class::onebyte_columns(q, work)};
        tidy_marker(work, xlinked, tottyp, get, [&](std::int32_t i, std::int32_t a1, std::int32_t a2) {
          b1[i - 1] = static_cast<std::int8_t>(a1 == missing ? 0 : a1);
          b2[i - 1] = static_cast<std::int8_t>(a2 == missing ? 0 : a2);
        });
      } else {
        tidy_marker(work, xlinked, tottyp, ped_class::Store_reader{q, &work},
                    [&](std::int32_t i, std::int32_t a1, std::int32_t a2) {
                      ped_class::put_geno(i, q, q + 1, work, a1, a2);
                    });
      }
    } else if (t == locus_types::affection && q >= 1 && q <= work.plocus_cols) {
      for (std::int32_t i = 1; i <= work.nobs; ++i) {
        double& v = ped_class::plocus_el(work, i, q);
        if (v != 1.0 && v != 2.0) v = basics::missing_real;
      }
    }
  }
}

}  // namespace tidydata
