// MZ twin sets declared by a twin indicator trait.  Monozygotic twins must
// carry identical genotypes and the same sex; these routines find the sets,
// check them, and repair or thin the data.
//
// A member is MZ-marked when isaff(value, threshold, code) gives 2 for its
// value in the indicator column (code 16 / threshold 0: value > 0; code 21:
// odd; a code below 15: the value itself must be 2).  An MZ set is a run of
// MZ-marked non-founders of one pedigree with the same recorded father and
// mother and exactly equal indicator values; founders never belong to a set.
// imztwin links every later member of a set to the set's first member.
//
// Arguments shared by the routines:
//   col, code, threshold  the indicator's value column (its locpos) and the
//                         comparison that marks a member as MZ;
//   nloci, loc, loctyp, locpos  the locus table arrays (slot 0 unused);
//   work                  the dataset;
//   plevel                the print level.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"

namespace twins {

// Appends the trimmed word to a fixed-length list after one blank following
// its last non-blank character, when the whole still fits the list's length;
// otherwise (and for a blank word) the list is left as it is.
void append(std::string_view word, std::string& list);

// Lists (plevel >= 2) and counts the MZ sets of the active pedigrees by size
// and reports MZ-marked founders.  The untyped flags are left set (1) for the
// members of every set found and cleared for everybody else.
void countmz(std::int32_t col, int code, double threshold, ped_class::Ped_data& work, int plevel);

// Compares the genotypes (active autosomal and X-linked markers) and sexes
// of every MZ pair and links later members to their set's first member
// through imztwin.  nproblems grows by one for each opposite-sex pair and
// each discordant genotype.  plevel <= -2 is the form used by `run`.
// A pending interrupt ends the pedigree loop; the summary covers the
// pedigrees done.
void mzgtp(std::int32_t col, int code, double threshold, std::int32_t nloci,
           const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
           const std::vector<std::int32_t>& locpos, ped_class::Ped_data& work,
           std::int32_t& nproblems, int plevel);

// Reconciles every MZ pair: a genotype missing in one twin is copied from
// the other, discordant genotypes become unobserved (negated) in both, a
// missing sex is taken from the co-twin.  mode 2 also drops all but one
// member of each set (the member with more observed trait values is kept),
// mode 3 always drops the later members and moves their offspring to the
// kept member, mode 4 only reconciles.  A non-MZ-marked sibling between two
// marked ones separates them into two sets here.
void dropt2(std::int32_t col, int code, double threshold, int mode, std::int32_t nloci,
            const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::int32_t>& locpos, ped_class::Ped_data& work, int plevel);

}  // namespace twins
