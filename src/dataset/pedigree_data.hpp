// The loaded dataset and its ID hash.  The interpreter passes `work` to
// nearly every routine; `hashtab` indexes its individuals by pedigree and ID
// (key form 1) or by ID alone (key form 2) and is filled by the ID-hash
// routines, which also mark it out of date when IDs or positions change.
#pragma once
#include "dataset/ped_class.hpp"
#include "foundations/idhash_class.hpp"

namespace pedigree_data {

extern ped_class::Ped_data work;
extern idhash_class::Hash_table hashtab;

}  // namespace pedigree_data
