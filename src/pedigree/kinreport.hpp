// Kinship reports: the relationship matrices and relative pairs of the
// active pedigrees (`kin`, `kin pai|dom|roa|wri`), and the relatedness and
// inbreeding of the cases of a dichotomous trait with the kinship
// correction for case-control tests and a permutation test (`kin <tra>`).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "dataset/ped_class.hpp"

namespace kinreport {

// Forms of dokin.
inline constexpr int kin_matrix = 1;      // `kin`: each pedigree's matrix, lower triangle
inline constexpr int kin_pairs = 2;       // `kin pai`: one relative pair per line, R, K, class
inline constexpr int kin_bilineal = 4;    // `kin dom`: bilineal non-full-sib pairs only
inline constexpr int kin_roadtrips = 9;   // `kin roa`: numbered pairs, F and kinship coefficients
inline constexpr int kin_pairlist = 10;   // `kin wri`: "ped1 id1 ped2 id2 kin" pair list

// A work array for the packed relationship matrix of a pedigree of maxact
// members (maxact(maxact+1)/2 + 1 doubles, left uninitialised), or nullptr
// after the three-line refusal ("ERROR: The largest active pedigree in this
// dataset contains ...") when it is too large or cannot be had.
std::unique_ptr<double[]> kinship_workspace(std::int32_t maxact, std::size_t& size);

// Relatedness of the cases of a trait: traitname (20 characters) for the
// title, traitcol its value column; a case passes isaff(value, thr, code)
// == 2 (thr missing: no threshold, the value itself must be 2).  statval gets
// (1) mean relatedness, (2) mean inbreeding of the cases, (3) 0 (the
// interpreter passes statresults::statval); pval the permutation P-value of
// the relatedness (statresults::pval), set only when replicates >= 1;
// replicates is `set ite`, which an interrupt cuts short (the results are
// those of the replicates made, none: as with replicates 0); plevel the
// verbosity.  With all cases in
// different pedigrees (no case pairs) the mean relatedness is 0.  A trait
// column outside the value store is refused ("ERROR: Need to specify
// trait."); a work matrix that cannot be had is refused as by dokin.
void casekin(std::string_view traitname, std::int32_t traitcol, int code, double thr,
             const ped_class::Ped_data& work, std::array<double, 4>& statval, double& pval,
             std::int32_t replicates, std::int32_t plevel);

}  // namespace kinreport

// The report of form 1, 2, 4, 9 or 10 (constants above) over the active
// pedigrees.  A pending interrupt ends each pedigree's listing after the
// member at hand.
void dokin(int form, const ped_class::Ped_data& work);
