// Parent-child plausibility of ages and dates of birth.  A parent must be
// older than the child by more than a threshold; every pair that is not is
// listed, and with error dropping on the parent's value is set missing, so a
// parent in conflict with one child is not compared with later children.
//
// Modes:
//   1  the trait holds ages: difference = parent - child;
//   2  the trait holds dates of birth as plain numbers (decimal years, day
//      numbers): difference = child - parent;
//   3  the trait holds Gregorian dates yyyymmdd: difference = Julian day of
//      the child's date - Julian day of the parent's date.
// A pair is inconsistent when the difference is at most the threshold.
//
// Arguments shared by the routines:
//   mode       1, 2 or 3 as above;
//   q          the trait's value column (its locpos);
//   threshold  the largest difference still reported (`tes age`/`tes dob`
//              pass the command's number, else 0; with "gre" 4380 days);
//   work       the dataset; only plocus entries of column q change;
//   errdrop    the error-dropping level (`set err`): 1 or more drops the
//              parent's value of an inconsistent pair.
#pragma once
#include <cstdint>
#include <string_view>

#include "dataset/ped_class.hpp"

namespace agecheck {

// The whole check: title, threshold and dropping notes, table head, then
// for every active pedigree each non-founder with a value, against its
// father and then its mother.  name is the trait's name (trimmed in the
// title).
void testage(int mode, std::string_view name, std::int32_t q, double threshold,
             ped_class::Ped_data& work, std::int32_t errdrop);

// One child against one parent (parent 1 the father, 2 the mother) of
// pedigree k: writes the table row when the pair is inconsistent and then,
// with errdrop >= 1, sets the parent's value missing.  Nothing happens when
// the parent is absent or its value is missing.
void testpage(int mode, std::int32_t q, std::int32_t k, std::int32_t child, int parent,
              double threshold, ped_class::Ped_data& work, std::int32_t errdrop);

}  // namespace agecheck
