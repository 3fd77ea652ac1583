// The association scans over every active diploid marker: `ass` (case-
// control, categorical and quantitative association, with the
// reconstruction-combined TDT after each marker), `fst` (F-statistics
// between populations), `hom` (marker homozygosity) and `rar` (rare-allele
// burden).  Each reads its trait and options, prints its title and column
// header, opens the per-locus statistic store with the command line and
// leaves each marker's result in its slot.

#include <cstdint>
#include <string>
#include <string_view>

#include "association/anova.hpp"
#include "association/assoc.hpp"
#include "association/homoz.hpp"
#include "association/popgen_vcdata.hpp"
#include "association/rare.hpp"
#include "association/rctdt.hpp"
#include "foundations/basics.hpp"
#include "interpreter/dispatch.hpp"

namespace commands_association {

namespace {

// ---- the homozygosity scan (`hom`, and `fst` without a population) -------

// The scan of every active diploid marker for homozygosity in the cases of
// the trait of locus index `trait` (basics::missing: all typed
// individuals), cases defined by the comparison code and threshold.
void hom_scan(std::int32_t trait, std::int32_t code, double threshold) {
  (void)trait;
  (void)code;
  (void)threshold;
  dispatch::not_available("hom");
}

int do_hom() {
  hom_scan(basics::missing, 0, basics::missing_real);
  return dispatch::ended;
}

// ---- rare-allele burden (`rar`) --------------------------------------------

int do_rar() {
  dispatch::not_available("rar");
  return dispatch::ended;
}

// ---- F-statistics between populations (`fst`) ------------------------------

int do_fst() {
  dispatch::not_available("fst");
  return dispatch::ended;
}

// ---- association (`ass`) ---------------------------------------------------

int do_ass() {
  dispatch::not_available("ass");
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("ass", do_ass, true);
  dispatch::add("fst", do_fst, true);
  dispatch::add("hom", do_hom, true);
  dispatch::add("rar", do_rar, true);
}

}  // namespace commands_association
