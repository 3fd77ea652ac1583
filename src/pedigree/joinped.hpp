// Sorting and joining pedigrees (`joi <ped1> [... <pedN>]`): the members of
// all chosen pedigrees become one pedigree in which every ID that occurs
// more than once is one person; it is sorted founders first, tested for
// Mendelian consistency and the dataset is rebuilt with it in front.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

namespace joinped {

// Sorts the members of pedigree k of ped founders first, every child after
// its parents (the reader's family sorter, which also reports disjoint
// parts at plevel >= 0 and ancestry loops).  err := 0 on success; nonzero
// when the sorter refused the pedigree, which then stays as it was.
void pedsort(std::int32_t k, ped_class::Ped_data& ped, std::int32_t& err, std::int32_t plevel);

// Selection modes of joinped.
inline constexpr int join_matching = 1;     // the active pedigrees matching a pattern
inline constexpr int join_nonmatching = 2;  // the active pedigrees matching none

// Joins the chosen active pedigrees.  words[first..nwords] are pedigree
// name patterns (string_utilities::strfind, case-sensitive).  The locus
// table arrays are those of locus_data; chek is the checking setting (the
// caller opens the per-locus statistic store first when it is on), errdrop
// the error-dropping setting.  Conflicting parents, sexes or values, an
// ancestry loop, or (checking on) a Mendelian inconsistency in the joined
// pedigree leave the dataset unchanged after "Pedigree file not changed.".
// On success the joined pedigree (named after the first chosen one,
// active) is pedigree 1, the others follow in their order; filled-in
// genotypes of the joined members are cleared.  Returns a status of
// restructure.hpp (0 rebuilt, 1 unchanged, 2 data lost).  The caller draws
// starting genotypes again when the imputation level is 0.
[[nodiscard]] int joinped(int unit_a, int unit_b, int mode, int first, int nwords, const std::vector<std::string>& words,
            std::int32_t nloci, const std::vector<std::string>& loc, const std::vector<std::int32_t>& locpos,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::string>& locnotes,
            std::vector<double>& locstat, ped_class::Ped_data& work, bool chek, std::int32_t errdrop,
            std::int32_t plevel);

}  // namespace joinped
