/*
 * Gives the header's two extern objects their single, program-wide definition.
 */
#include "dataset/pedigree_data.hpp"

namespace pedigree_data {

ped_class::Ped_data work;
idhash_class::Hash_table hashtab;

}  // namespace pedigree_data
