// Relatives of one person (`rel <ped> <id> [kin|<locus>]`): siblings,
// half-siblings, offspring, further descendants and mates in a table of
// classes, optionally with one value per listed person, and the shortest
// chains of parent-child links from that person to every other member of
// the pedigree.  Nothing in the dataset changes.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"

namespace relatives {

// Value kind of the marker-based relationship estimate with the index.
inline constexpr std::int32_t relkind_kinship = 1000;

// One report for every member of an active pedigree whose name matches
// pedpattern and whose ID matches idpattern (string_utilities::strfind,
// case-sensitive, over the whole name and ID).  valkind 1000 shows the
// empirical relationship with the index (from the active autosomal markers
// of the locus table), any other kind is a locus type code with valpos its
// storage column, missing for no value.  Chains are listed at plevel > 0, or at 0
// for pedigrees of at most 11 members.
void relations(std::string_view pedpattern, std::string_view idpattern, const ped_class::Ped_data& work,
               std::int32_t valpos, std::int32_t valkind, std::int32_t plevel);

// Appends to the current line every member of pedigree ped whose class
// (cls, pedigree-relative) equals code, as " ped-id" and its value, then
// ends the line.  namewidth (the pedigree word as typed) only sets the
// wrapping.  est holds the estimates of kind 1000 (pedigree-relative).
void prrel(std::int32_t code, std::int32_t ped, const std::vector<double>& est, const ped_class::Ped_data& work,
           const std::vector<std::int32_t>& cls, std::int32_t namewidth, std::int32_t valpos, std::int32_t valkind);

// Appends person i's value (dataset index) to the current line: " (...)" or
// nothing, by value kind; estimate is i's value for kind 1000.
void appval(std::int32_t i, std::int32_t valpos, std::int32_t valkind, double estimate,
            const ped_class::Ped_data& work);

// The shortest chain of parent-child links from person i (dataset index) to
// every other member of pedigree ped, and the members not linked to i.
void pairlink(std::int32_t ped, std::int32_t i, const ped_class::Ped_data& work, std::int32_t plevel);

// 1 when a and b (dataset indices) are parent and child either way, else
// maxact + 1.  ped is not used.
std::int32_t conlen(std::int32_t a, std::int32_t b, std::int32_t ped, const ped_class::Ped_data& work);

}  // namespace relatives
