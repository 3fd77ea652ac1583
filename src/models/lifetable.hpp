// Cohort life tables: individuals grouped by the period in which they
// entered (entry strata of width W1) with their follow-up split into
// successive strata of time since entry (width W2); per stratum the number
// at risk, the events, the person-time, the incidence and the actuarial
// survival, by level of an optional covariate.  Poisson log-linear models
// of the stratum event counts with log person-time as offset then test the
// main-effects model (covariate + entry + time stratum) against the
// saturated one and, with two or more covariate levels, the covariate.
//
// Units: mode 1 values are days and widths years (dates printed as
// dates), mode 2 values days and widths years (printed as numbers), mode 3
// values and widths in one unit; f = 365.25 in modes 1 and 2, 1 in mode 3;
// W1 = f wid1, W2 = f wid2.
//
// An individual whose duration is an exact multiple k W2 is at risk in time
// stratum k + 1 with no person-time there (and has its event there).
//   lifetab mode 3, widths 10 and 10, an event at 5 and a censoring at 15
//   (starts 0): stratum 1 at risk 2, 1 event, person-time 15, incidence
//   0.06666667, S 0.500; stratum 2 at risk 1, no event, person-time 5.
#pragma once
#include <cstdint>

#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/status.hpp"

namespace lifetable {

struct Lifetab_options {
  std::int32_t startcol = 0;       // value column of the start, 0: every start is 0
  std::int32_t endcol = 0;         // value column of the end
  std::int32_t censcol = 0;        // value column of the event indicator (2 an event)
  std::int32_t cov = 0;            // the covariate's locus (0 none)
  double wid1 = 1.0, wid2 = 1.0;   // the widths of entry and time strata
  std::int32_t mode = 1;
  std::int32_t plevel = 0;
};

// The life table and its two tests over the members of the active
// pedigrees.  A member is used when its end (and start, when named) and its
// covariate (a trait value, or an observed genotype) are known; members not
// used get their untyped flag set, the others cleared.  A member whose end
// precedes its start is left out with a NOTE naming it.  status::ok, or
// status::too_large, after an error and before any table, when the strata
// would make more than max_cells cells, a width is not finite in days, or
// (values as dates) a date lies beyond the calendar's days.
inline constexpr double max_cells = 1e7;
[[nodiscard]] int lifetab(const Lifetab_options& o, const locus_data::Locus_view& loci, ped_class::Ped_data& work);

}  // namespace lifetable
