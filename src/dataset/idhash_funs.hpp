// The ID hash of the dataset: individuals found by pedigree name and ID (key
// form 1: the name and the ID without trailing blanks, one blank between) or
// by ID alone (key form 2).  The hash and match functions here work on the
// fields of a Ped_data; the table (pedigree_data::hashtab) holds dataset
// indices 1..nobs and is built by hashids.
//
// A lookup by text builds the same key, hashes it with
// idhash_class::string_hash and walks the probe sequence, testing each
// slot's individual with domatch_string_ped_id (form 1) or domatch_string_id
// (form 2); an empty slot ends the walk.  With equal keys the earliest
// individual is found.
#pragma once
#include <cstdint>
#include <string_view>

#include "dataset/ped_class.hpp"
#include "foundations/idhash_class.hpp"

namespace idhash_funs {

// String hash of i's ID (trailing blanks cut) for a table of `size` slots.
std::int32_t dohash_id(std::int32_t i, const ped_class::Ped_data& ped, std::int32_t size);
// String hash of the key "pedigree-name ID" of i.
std::int32_t dohash_ped_id(std::int32_t i, const ped_class::Ped_data& ped, std::int32_t size);
// Individuals i and j have the same ID.
bool domatch_id(std::int32_t i, std::int32_t j, const ped_class::Ped_data& ped);
// The same pedigree name and the same ID.
bool domatch_ped_id(std::int32_t i, std::int32_t j, const ped_class::Ped_data& ped);
// The text equals i's ID (the shorter padded with blanks).
bool domatch_string_id(std::string_view idtext, std::int32_t i, const ped_class::Ped_data& ped);
// The texts equal i's ID and the name of i's pedigree.
bool domatch_string_ped_id(std::string_view pedtext, std::string_view idtext, std::int32_t i,
                           const ped_class::Ped_data& ped);

using Id_hash_function = std::int32_t (*)(std::int32_t, const ped_class::Ped_data&, std::int32_t);
using Id_match_function = bool (*)(std::int32_t, std::int32_t, const ped_class::Ped_data&);

}  // namespace idhash_funs

// Builds table over all individuals of ped with the functions of key form 1
// or 2 (any other form does nothing), filled to pct percent (the callers
// pass 80).  Duplicate keys are reported (verbosity 0 on; each one at 2) but
// kept: every individual gets a slot and a lookup finds the earliest.  The
// table is marked up to date.  Returns nonzero only when the table could not
// be set up (reported by the hash table).
int hashids(std::int32_t keyform, const ped_class::Ped_data& ped, idhash_class::Hash_table& table,
            std::int32_t pct, std::int32_t plevel);
int dohashids(std::int32_t keyform, const ped_class::Ped_data& ped,
              idhash_class::Hash_table& table, std::int32_t pct, idhash_funs::Id_hash_function hash,
              idhash_funs::Id_match_function match, std::int32_t plevel);
