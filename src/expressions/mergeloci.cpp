/*
 * Answers a merge request with one note on the output and changes neither the loci nor the
 * pedigree data.
 */
#include "expressions/mergeloci.hpp"

#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

void mergeloci(std::int32_t keep, std::int32_t other, double /*threshold*/, std::int32_t nloci,
               std::vector<std::string>& loc, std::vector<std::int32_t>& /*loctyp*/,
               std::vector<std::int32_t>& /*locpos*/, std::vector<std::string>& /*locnotes*/,
               std::vector<std::string>& /*group*/, std::vector<double>& /*map*/,
               ped_class::Ped_data& /*ped*/, int /*plevel*/) {
  std::string msg = "NOTE:  Merging of loci is not available yet";
  // The names are added once both positions are known to lie in 1..nloci and inside loc; otherwise
  // the note goes out without them.
  if (keep >= 1 && keep <= nloci && other >= 1 && other <= nloci &&
      static_cast<std::size_t>(keep) < loc.size() && static_cast<std::size_t>(other) < loc.size()) {
    msg += ": " + text::quoted(loc[static_cast<std::size_t>(other)]) + " not merged into " +
           text::quoted(loc[static_cast<std::size_t>(keep)]);
  }
  outstream::line(msg + ".");
}
