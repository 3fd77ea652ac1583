// Finding an individual of the loaded dataset by pedigree name and ID, or by
// ID alone, through the ID hash, and showing what a hash table holds.
//
// The key of a lookup is the one `hashids` stores: kind 1 the pedigree name
// and the ID without trailing blanks and one blank between ("F12 301"),
// kind 2 the ID alone.  The lookup walks the key's probe sequence and
// compares each slot's individual with the texts, so with equal keys in the
// dataset the earliest individual is found.
//
// Contract: `matchid` neither checks that the table is up to date nor that
// it was built on the key of the mode asked for.  A caller making a series
// of lookups first rebuilds the table when it is stale or of the other kind
//   if (!hashtab.uptodate || hashtab.keytype != 1) status = hashids(1, work, hashtab, 80, plevel);
// and then passes the same mode; a table of the other kind follows another
// probe sequence and finds individuals only by chance.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>
#include <string>

#include "dataset/ped_class.hpp"
#include "foundations/idhash_class.hpp"

namespace matchid {

// The 1-based index of the individual, 0 when absent or when the table was
// never set up.  mode 1 keys on pedid and id, any other mode on id alone
// (pedid is then ignored; callers pass a blank).  Only the texts without
// trailing blanks count; an ID text longer than the stored IDs never
// matches.  The activity of pedigrees plays no part.
//
// With report >= 2 the outcome is printed, e.g. for individual 7, "F1" "101"
// found on the second slot visited:
//   (empty line)
//   Record 7 F1--101 found after 2 comparisons.
// and for a key whose first slot is empty:
//   ERROR:  Could not match F1 99! Performed 1 comparisons.
// (in ID mode the blank pedigree word leaves two blanks after "match").
[[nodiscard]] std::int32_t matchid(int mode, std::string_view pedid, std::string_view id,
                                   const ped_class::Ped_data& work,
                                   const idhash_class::Hash_table& hashtab, int report);

// Prints whether the table is up to date ("Hash table is up to date," or
// "Hash table is not up to date!"), "Hash table has <size> slots." and an
// empty line, then one line per occupied slot among the first 100 (all of
// them at plevel >= 1): the slot and its index in seven columns each, then
// by the table's key form: 1 "<pedigree>--<ID>", 2 the ID, 3 the locus name
// loc(e).  Tables of any other form list nothing.
void hashprint(const idhash_class::Hash_table& hashtab, const ped_class::Ped_data& work,
               const std::vector<std::string>& loc, int plevel);

}  // namespace matchid
