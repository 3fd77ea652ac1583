// Duplicate samples and hidden MZ twins: pairs of individuals whose marker
// genotypes agree almost everywhere.
//
// A pair comparison stops as soon as `limit` discordant markers are found,
// limit L = max(min(n, 10), int(error rate x n)) for n markers, so clearly
// different pairs cost about L typed markers.  Two genotypes are discordant
// when both are observed (first allele 1 or more) and their first or second
// alleles differ (so 1/2 against 2/1 is discordant).
//
// Settings passed in: the genotyping error rate `twin_mistyping` (default
// 0.005) and the minimum marker count `twin_minmarkers` (default 100), both
// of `set twi err [<thr> [N]]`.
//
// Marker positions are locpos values (genotype columns q, q+1 or SNP store
// positions); arrays are 1-based with slot 0 unused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

namespace duplicate_samples {

// Compares individuals i and j at positions[1..n]: compared counts the
// markers observed in both, discordant those that differ; accepted is false
// when the comparison stopped at `limit` discordances, else true.
void mztest(std::int32_t i, std::int32_t j, std::int32_t n, const std::vector<std::int32_t>& positions,
            const ped_class::Ped_data& work, std::int32_t limit, std::int32_t& discordant,
            std::int32_t& compared, bool& accepted);

// Adds 1 to locstat of loci[m] for every position m = 1..n at which i and j
// are both observed and differ.
void mzdiscord(std::int32_t i, std::int32_t j, std::int32_t n, const std::vector<std::int32_t>& loci,
               const std::vector<std::int32_t>& positions, const ped_class::Ped_data& work,
               std::vector<double>& locstat);

// The concordance search over the active autosomal and X-linked markers.
//   mode      2: all pairs of the dataset (duplicates, `tes dup`); 1: pairs
//             within each pedigree (MZ twins, `mzt fin`);
//   outtrait  locus index of a trait to receive the indicator, or missing:
//             mode 2 writes missing / 0 for the first member of a group of
//             duplicates / that member's dataset index for the later ones;
//             mode 1 writes 1 for both members of a pair, missing otherwise;
//   errrate, minmarkers  `twin_mistyping` and `twin_minmarkers`: individuals
//             observed at fewer than minmarkers markers are not tested; a
//             pair is accepted when discordant / compared <= errrate and
//             compared > minmarkers;
//   locstat   per-locus statistic: set to 0 for the search markers, then
//             the number of accepted pairs discordant at each.
// The untyped flags are left 0 for the eligible individuals, 1 for the
// rest.  A pending interrupt ends the search.
void mzfind(int mode, std::int32_t outtrait, double errrate, std::int32_t minmarkers,
            std::int32_t nloci, const std::vector<std::string>& loc,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
            std::vector<double>& locstat, ped_class::Ped_data& work, int plevel);

// Compares the records of the active pedigrees that share an individual ID
// (pedigree names ignored) over every active marker.  mode 2 also fills, for
// pairs not stopped by the limit and typed at minmarkers or more common
// markers, each record's missing genotypes from the other.  errrate is the
// command's number or `twin_mistyping`.  loc and plevel are not used.
void duptest(int mode, std::int32_t nloci, const std::vector<std::string>& loc,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
             ped_class::Ped_data& work, double errrate, std::int32_t minmarkers, int plevel);

// Lists the discordant genotypes of individuals i and j at the active
// autosomal markers (at plevel 0 or less the first 39 of them) with the
// locus notes, and the total.  A pending interrupt ends the locus loop.
void prdiscord(std::int32_t i, std::int32_t j, std::int32_t nloci, const std::vector<std::string>& loc,
               const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
               const std::vector<std::string>& locnotes, const ped_class::Ped_data& work,
               int plevel);

}  // namespace duplicate_samples
