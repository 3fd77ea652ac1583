// Printed overviews of the loaded dataset and its loci, and the listings of
// pedigree names, individual IDs and sexes.  Everything goes to the output
// stream (outstream::outstr).
//
// Arrays follow the locus table and the dataset: slot 0 unused.  "Members
// of active pedigrees" are the individuals of the pedigrees whose activity
// level (actset) is above 0.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"

namespace dataset_summaries {

// For every locus 1..nloci the number of members of active pedigrees with a
// value: markers (trait bit 8 clear, dropped or not) count the observed
// genotypes (filled-in ones are not observed), traits other than the
// automatic variables the values that are not missing, automatic variables 0.
// nact receives the number of members of active pedigrees.  counts grows to
// nloci + 1 slots when smaller.
void coutyp(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& ped,
            std::int32_t& nact, std::vector<std::int32_t>& counts);

// The members of the active pedigrees as runs of adjacent members: pairs
// [from, to] in runs (emptied first), in member order, pedigrees next to
// each other in one run.
//   pedigrees of 4, 4, 3 and 2 members, the third inactive -> {1, 8, 12, 13}
void active_runs(const ped_class::Ped_data& ped, std::vector<std::int32_t>& runs);

// The dataset summary and the per-locus tables.
//   mode 1  the summary (`sho`, `inf`): the pedigree file, the active loci,
//           and with data the pedigree and individual counts and the memory
//           used; the per-locus table follows at plevel >= 1, or at plevel 0
//           with at most 99 loci;
//   mode 2  the per-locus table of typed counts, every marker (dropped ones
//           with the letter "s") and the active traits (`sho loc`);
//   mode 3  the same for active loci only (`typ`);
//   mode 4  the missing counts of the active loci (`sho mis`).
// wloc receives the typed counts of every locus; modes 2 to 4 store each
// listed locus's value in locstat.  Without data (red 0) only the locus
// classes and "NOTE:  Dataset not yet read in." are printed.  The locus
// loop stops at an interrupt; the summary then covers the loci done.
void actped(int mode, std::int32_t red, std::string_view pedfil, std::int32_t nloci,
            const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& outpos,
            const std::vector<std::string>& locnotes, std::vector<std::int32_t>& wloc,
            std::vector<double>& locstat, const ped_class::Ped_data& ped, int plevel);

// The summary printed at the end of `run`, over all pedigrees and
// individuals, active or not: pedigrees, single-member pedigrees, sibships,
// subjects, genotyped subjects and genotypes (active diploid markers),
// largest pedigree and mean sizes.
void sumped(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& ped);

// Pedigree names.  mode 2 (`pri ped`): every active pedigree's name, one per
// line.  mode 1 (`sho ped <str> ...`): "Pedigrees:" and, on wrapped lines,
// every pedigree whose name matches one of words[3..narg] (every pedigree
// when narg < 3); inactive ones in parentheses.
void listpeds(int mode, const ped_class::Ped_data& ped, int narg,
              const std::vector<std::string>& words);

// The distinct IDs of the members of active pedigrees in ascending byte
// order (all 25 characters compared): reps[1..n] the dataset index of the
// first individual with each ID, counts[1..n] how many carry it, and
// chain[i] the next individual with the same ID as i (the last of a chain
// points to itself; 0 for members of inactive pedigrees).  Returns n.  The
// arrays grow to nobs + 1 slots.
std::int32_t make_idlist(const ped_class::Ped_data& ped, std::vector<std::int32_t>& reps,
                         std::vector<std::int32_t>& counts, std::vector<std::int32_t>& chain);

// `sho ids` (mode 1: every ID) and `sho ids dup` (mode 2: the IDs given more
// than once, with their pedigrees).  With a trait column (plocus column,
// missing for none) the trait is first set missing for the members of active
// pedigrees, then each individual gets its occurrence number among the
// records of its ID.  Ends with "Found <n> unique IDs in <m> records.".
void listids(ped_class::Ped_data& ped, int mode, std::int32_t traitcol, int plevel);

// `sho ids <str> ...`: every individual (active or not) whose ID matches one
// of words[first..last] (string_utilities::strfind patterns) is listed as
// "<pedigree>--<id>" and gets untyped 0; everybody else untyped 1.
void searchid(int first, int last, const std::vector<std::string>& words,
              ped_class::Ped_data& ped);

// `sho sex`: members of active pedigrees by sex code (1 male, 2 female,
// missing for unspecified) with proportions.
void sextable(const ped_class::Ped_data& ped);

}  // namespace dataset_summaries
