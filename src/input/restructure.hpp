// Shared steps of the commands that rebuild the dataset (`joi`, `sub`,
// `pru`, `nuc`, `cas`): every pedigree of the new dataset is written in
// order to the scratch pedigree store (pedigree records to unit A, member
// records with their SNP rows to unit B) and the whole dataset is read back.
// Untouched pedigrees are copied with wrkout; new pedigrees are written here
// in exactly the same layout.
//
// Status of the rebuilding commands: 0 the dataset was replaced; 1 nothing
// changed (refused, or a scratch file failed: reported); 2 the rebuild
// failed after the old dataset had to be freed (reported): no data are
// loaded and the caller must mark the data as not read.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"

namespace restructure {

inline constexpr int rebuilt = 0;
inline constexpr int unchanged = 1;
inline constexpr int lost = 2;

struct Store {
  int unit_a = 0;
  int unit_b = 0;
  std::int32_t npeds = 0;  // pedigrees written
  std::int32_t nind = 0;   // members written
  bool failed = false;     // a write failed (reported once)
  // Per pedigree written: its name, the name of the pedigree it came from,
  // and whether the name was made for it (so may collide with another).
  std::vector<std::string> names, origins;
  std::vector<std::uint8_t> made;
};

// Opens both units as new scratch files; false (reported, nothing left open)
// when one cannot be had.
bool open(Store& s, int unit_a, int unit_b);
// Copies pedigree k of ped unchanged (wrkout).
void copy(Store& s, std::int32_t k, const ped_class::Ped_data& ped);
// Starts a new pedigree of `size` members and `nfound` founders; returns the
// members written before it (add a member's position within the pedigree
// to get its position in the new dataset).
std::int32_t begin(Store& s, std::string_view name, std::string_view origin, bool made,
                   std::int32_t activity, std::int32_t size, std::int32_t nfound);
// One member record: individual g of ped with the given new-dataset links
// (missing for none) and sex, then its rows.
void member(Store& s, const ped_class::Ped_data& ped, std::int32_t g, std::int32_t twin, std::int32_t fa,
            std::int32_t mo, std::int32_t sex);
// Reads the store back into ped (pedin with ped's column counts) and closes
// and deletes both units.  Returns rebuilt, unchanged or lost.
[[nodiscard]] int reload(Store& s, ped_class::Ped_data& ped);
// Closes and deletes both units without reading them.
void discard(Store& s);
// "NOTE:  " for every made name that equals the name of another pedigree
// of the new dataset, naming the pedigrees both came from.
void report_collisions(const Store& s);

// A record of npeds pedigrees and nobs members with like's column counts in
// use and allocated and like's SNP storage kind (a work copy of pedigrees);
// false when it cannot be had (reported by the record's setup).
bool make_like(ped_class::Ped_data& rec, std::int32_t npeds, std::int32_t nobs, const ped_class::Ped_data& like);
// Member t of dst takes pedigree number, ID, sex and every value row of
// member g of src (links are left to the caller).
void copy_member(const ped_class::Ped_data& src, std::int32_t g, ped_class::Ped_data& dst, std::int32_t t);

}  // namespace restructure
