// The dataset as the pedigree and data files of other programs.  Each
// writer walks the members of the active pedigrees in stored order, reads
// the locus table (locus_data) and writes through an open output unit; none
// changes the dataset.
//   wrcri   the numbered genotype file of a linkage-map builder:
//           "2 1", marker names, "", then per pedigree its name, size and
//           "13 11 12 0   1   2" (numbers are places in the whole dataset)
//   wrfish  fixed-width records with format lines (codes 1 FISHER, 2 and 3
//           MENDEL): "C1       F1       M1       M   1/  2  "
//   wrphe   trait values beside pedigree and ID, or beside numbers
//   wrpap   parent-offspring triples and coded phenotype records
//   wrcsv   delimited records (codes 1 CSV, 2-6 SOLAR, 10 MENDEL, 11 SAS)
//   wrmorg  mode 1 a pedigree file with input directives, mode 2 the
//           marker block of a parameter file
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace pedigree_formats {

// A locus list passed to a writer: list[1..n] of locus indices.
struct Locus_list {
  const std::vector<std::int32_t>* list = nullptr;
  std::int32_t n = 0;
};

// The twin indicator of `set twi`: its value column (missing: none) and coding
// (1 positive values, 2 odd integer parts).
struct Twins {
  std::int32_t column = basics::missing;
  std::int32_t coding = 1;
};

// True when a member's indicator value v makes it a monozygotic twin.
bool qualifies(double v, const Twins& t);

// work_list[1..] is left holding the indices of the markers written.
void wrcri(int unit, std::vector<std::int32_t>& work_list, ped_class::Ped_data& ped);

struct Fish_options {
  int unit = 0;
  int code = 1;            // 1 FISHER, 2 MENDEL, 3 MENDEL with 1/2 affection
  int ndec = 4;
  Twins twins;
  Locus_list loci;
  int plevel = 0;
};
void wrfish(const Fish_options& o, ped_class::Ped_data& ped);

// variant 1: pedigree name and ID with a header; 2: numbers, no header.
void wrphe(int unit, int variant, int nwid, int ndec, ped_class::Ped_data& ped);

// The step of the numeric IDs for pedigrees of at most maxsiz members.
std::int64_t pap_step(std::int32_t maxsiz);
void wrpap(int trip_unit, int phen_unit, ped_class::Ped_data& ped);

struct Csv_options {
  int unit = 0;
  int code = 1;                // 1, 2..6, 10, 11
  std::int32_t imp = 0;        // imputation level: 2 writes every genotype held
  int nwid = 9, ndec = 4;
  char fieldsep = ',';
  char allsep = '/';
  std::string cmisval = "   ", gmisval = "   ";  // blank: the code's own tokens
  Twins twins;
  Locus_list loci;
};
void wrcsv(const Csv_options& o, ped_class::Ped_data& ped);

struct Morgan_options {
  int unit = 0;
  int mode = 1;                // 1 pedigree file, 2 marker block
  int nwid = 9, ndec = 4;
  double pa = 0.05;            // single-major-locus model of `set sml`
  double pen_aa = 0.5, pen_ab = 0.5, pen_bb = 0.05;
};
void wrmorg(const Morgan_options& o, ped_class::Ped_data& ped);

}  // namespace pedigree_formats
