// Listings of chosen records (those whose `untyped` flag is clear) in the
// print styles of `set pri`: 1 the program's pedigree format (pedout), 2
// one line of name=value pairs per individual, 3 the same without missing
// values, 4 up to six individuals side by side, one locus per line.
//
//   wrind  (style 2)  ped=F1 id=3 fa=1 mo=2 sex=f t=3 a=y m=1/1
//          (style 3 leaves out the pairs of missing values)
//   wrvert            Pedigree:       F1              F1
//                     Person:          3               4
//                     ---------- ------------------------------
//                     t                 3.0000           x
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

namespace record_listings {

struct Print_settings {
  std::array<std::int32_t, 6> mask{0, 1, 1, 1, 1, 1};  // [1..5] pedigree, ID, father, mother, sex
  std::int32_t nwid = 9;
  std::int32_t ndec = 4;
  std::string sexcode = "mf";
  std::string misval = "x";
  char allsep = '/';
  std::int32_t show_cat = 1;
  std::int32_t pstyle = 1;
};

// One individual as a line of pairs; style 2 writes missing values as the
// missing token, other styles leave their pairs out.
void wrind(std::int32_t i, std::int32_t nloci, const std::vector<std::string>& loc,
           const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
           const ped_class::Ped_data& work, const std::array<std::int32_t, 6>& mask,
           std::int32_t nwid, std::int32_t ndec, const std::string& misval, char allsep,
           std::int32_t style);

// The chosen individuals side by side (the first six; a note says when more
// are chosen), with the locus notes when at most three are shown.
void wrvert(std::int32_t nloci, const std::vector<std::string>& loc,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
            const std::vector<std::string>& locnotes, const ped_class::Ped_data& work,
            std::int32_t nwid, std::int32_t ndec, char allsep);

// The chosen records in the style of the settings.
void list_chosen(ped_class::Ped_data& work, const Print_settings& print);

// Chooses the members of the active pedigrees named by the patterns
// words(first..lastped) (a pedigree is taken by its first matching
// pattern) and, when idfirst <= last, among them the members whose ID
// matches one of words(idfirst..last) (each match counts); lists them and
// ends with "Printed <n> records.".
void showdata(int first, int lastped, int idfirst, int last, const std::vector<std::string>& words,
              ped_class::Ped_data& work, const Print_settings& print);

}  // namespace record_listings
