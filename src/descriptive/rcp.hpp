// The contingency-table calculator of `chi <nr> <nc>` (mode 1) and
// `pol <nr> <nc>` (mode 2): an r x c table of counts typed by the user,
// independent of any dataset.  The counts are words 4 .. narg of the
// command when there are exactly r x c of them (truncated toward zero);
// otherwise, after an error line when some were given, each row is asked
// for on the screen ("row   1: ") and read in free format from the
// keyboard unit.  The table is printed with its row shares; then `rctest`
// (mode 1, with iter Monte Carlo samples) or `poltest` (mode 2) tests it.
// A negative count ends the command after the table.  Stores no P-value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundations/units.hpp"

namespace rcp {

void rcp(std::int32_t mode, std::int32_t r, std::int32_t c, std::int32_t narg,
         const std::vector<std::string>& words, std::int32_t iter, int unit = units::keyboard);

}  // namespace rcp
