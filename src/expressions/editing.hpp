// Changing the data of named individuals directly, without an expression:
// `edit` sets one locus (or, with locpos missing, every value) of the
// members picked by a pedigree pattern and an ID pattern ("all": every
// member), and `copydata` copies the data of one individual onto another.
//
// Example: edit("F1", "3", 1, "mar", 1, 2.0, 1.0, work, 0) stores 1/2 at
// the marker in allele columns 1-2 of F1 member 3 and prints
//   Changing F1--3 at locus "mar" from     x/x to     1/2
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/idhash_class.hpp"

namespace editing {

// locpos missing deletes every value of each matching member; otherwise the
// locus of that column, name and type gets val1 (and val2, the second
// allele of a diploid marker).  A dropped locus or computed variable is
// refused with a note and nothing counted.  Returns the records changed.
std::int32_t edit(std::string_view pedpat, std::string_view perpat, std::int32_t locpos,
                  std::string_view locname, std::int32_t loctyp, double val1, double val2,
                  ped_class::Ped_data& work, int plevel);

// mode 1 replaces the target's values by the source's observed ones, mode
// 2 only fills the target's missing ones.  Rebuilds the ID hash when it is
// stale or keyed on IDs alone.
void copydata(int mode, std::string_view ped1, std::string_view id1, std::string_view ped2,
              std::string_view id2, std::int32_t nloci, const std::vector<std::string>& loc,
              const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
              ped_class::Ped_data& work, idhash_class::Hash_table& hashtab, int plevel);

}  // namespace editing
