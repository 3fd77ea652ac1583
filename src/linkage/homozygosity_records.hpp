// One person's pass of `mul` over the autosomal markers in map order, taken
// from the SNP-major .bed records of a fileset just read
// (ped_class::Pending_snps) without writing the store's columns: the
// records are walked 64 markers by 32 people at a time, their two-bit codes
// turned into bits of typed and of homozygous genotypes, turned on their
// side into a word of 64 markers per person, and each person's runs of
// homozygosity followed a word at a time.  The sums of the expected
// homozygosities are taken marker by marker in map order, as the walk over
// the store's columns takes them, so that every total is the same to the
// last bit.
//   markers sorted by chromosome and position, every one a record  ->
//   totals[i] of each individual i, as the walk over the columns gives
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace homozygosity_records {

// One marker of the pass, in sorted order.
struct Sorted_marker {
  std::int32_t locus = 0;
  std::int32_t q = 0;                  // storage column
  double pos = basics::missing_real;   // map position
  double qexp = 0.0;                   // expected homozygosity
  double qhet = 0.0;  // qexp / (1 - qexp), what a heterozygote takes from F
  std::string code;      // chromosome code, blank when none
  std::int32_t chr = 0;  // the code's number among the distinct codes, 0 blank
};

// What one person's pass leaves, its last run closed: typed and homozygous
// markers, the sums of the expected homozygosity and of q/(1-q) over the
// heterozygous markers, the covered map (first and largest position of the
// last chromosome, the length of those passed), the longest run in markers
// and its map length, and the summed length of the runs longer than the
// minimum.
struct Person_totals {
  std::int32_t n = 0, nhom = 0;
  double expsum = 0.0, hetsum = 0.0;
  double first = 0.0, largest = 0.0, passed = 0.0;
  std::int32_t longest = 0;
  double longest_length = 0.0;
  double rohsum = 0.0;
};

// Whether every marker is a SNP whose genotypes are still a .bed record.
bool holds_every_marker(const std::vector<Sorted_marker>& sorted, const ped_class::Ped_data& ped);

// totals[1..nobs] of every individual over the markers sorted (each one a
// record), runs counted for F_roh when longer than minrun.
void person_totals(const std::vector<Sorted_marker>& sorted, double minrun, const ped_class::Ped_data& ped,
                   std::vector<Person_totals>& totals);

}  // namespace homozygosity_records
