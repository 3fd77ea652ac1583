// Phenotype and genotype tables keyed by individual, brought into the
// loaded dataset: merged (values overwritten), updated (only missing values
// filled, observed genotypes kept) or compared (discordances reported,
// nothing changed).
//
// The header, the first line that is no comment, names the key and the
// columns:
//   ped id bmi D1S1         key pedigree and ID ("ped..." then "id")
//   id bmi                  key ID alone
// A declared marker takes two fields (its alleles, "12/14" allowed), a
// declared trait one; "sex", "father", "fa", "mother" and "mo" take one
// field and are ignored; any other name takes one field and is noted as
// undeclared.  The usable variables are the declared ones (never the
// automatic variables) selected for the command; dropped loci are never
// changed.  A categorical trait's label that is no code gets one through
// get_whichcat.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/fileio.hpp"
#include "foundations/idhash_class.hpp"

namespace replace_modes {
inline constexpr std::int32_t merge = 1;
inline constexpr std::int32_t update = 2;
inline constexpr std::int32_t compare = 3;
}  // namespace replace_modes

namespace replacedata {
// Reads the table open on port (maxlen its longest line).  selected[k]
// nonzero marks locus k as one to touch (the interpreter passes wloc).
// The ID hash is rebuilt for the header's key and emptied at the end.
// Returns 0, or nonzero when the header was unusable (nothing changed).
[[nodiscard]] int replacedata(fileio::Ioport& port, std::int32_t mode,
                              const std::vector<std::int32_t>& selected,
                              idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped,
                              int maxlen, std::int32_t plevel);

// The level of categorical trait k for a value word: a number (or a missing
// or yes/no word) as itself; a label through the labels of the locus (the
// Scheme global labels_<name>, else the note), "code=label" pairs.  A new
// label gets the largest code plus 1 (1 when there are none), appended to
// the labels as ` <code>="<label>"`: in the note when it fits its 40
// characters, else as the Scheme annotation.
//   note "1=low 2=mid": "mid" -> 2, "high" -> 3 (note "1=low 2=mid 3="high"")
double get_whichcat(std::string_view word, std::int32_t k);
}  // namespace replacedata
