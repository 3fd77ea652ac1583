// The pedigree record writer: individuals of the dataset as text lines in
// the program's own pedigree format -- pedigree, individual, father,
// mother, sex, then one field per locus in locus-table order (dropped loci
// and the automatic variables left out).  Screen listings (`wri`, `hea`,
// `tai`, `mor`, `pri`) and files (`wri ped`, `wri kvs`) alike.
//
// A file written with the default settings (blank column separator, "/"
// between alleles, missing token "x", sex letters "m" and "f", all five ID
// fields) reads back as the same dataset: every field is a token the
// pedigree reader takes, so values too wide for their column (alleles
// above 999, long numbers) widen the column instead of turning into
// asterisks, and an affection value other than 1 or 2 is written as the
// missing token.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"

namespace pedout {

// unit        output unit (outstream::outstr, the `wri` file unit, or 6)
// header      1: on the screen (unit 6) the stacked display heading first;
//             2: a line of column names first, on any unit
// mask        [1..5] print pedigree, individual, father, mother, sex (`set
//             pri`; nonzero shown)
// colsep      separator written before every field but the first
//             (outstream::tabsep)
// allsep      separator between the two alleles (`set gen`, "/")
// imp         imputation level (`set imp`); 2 writes filled-in genotypes
// nwid, ndec  width and decimals of trait values (`set nde`, 9 and 4)
// sexcode     letters for sex codes 1 and 2 ("mf")
// misval      missing token (`set mis`, "x"; 3 characters)
// nrc, start  0: every record; n > 0: the first n records of active
//             pedigrees after start individual slots; n < 0: the last -n
// selmode     1: the members of active pedigrees are chosen here (and
//             `untyped` set accordingly); otherwise the caller has set
//             `untyped` (false = write)
// show_cat    2: categorical values as their labels; else as numbers
// loci: the locus table
struct Pedout_options {
  std::int32_t header = 1;
  std::array<std::int32_t, 6> mask = {0, 1, 1, 1, 1, 1};
  char colsep = ' ';
  char allsep = '/';
  std::int32_t imp = 0;
  std::int32_t nwid = 9;
  std::int32_t ndec = 4;
  std::string_view sexcode = "mf";
  std::string_view misval = "x  ";
  std::int32_t nrc = 0;
  std::int32_t start = 0;
  std::int32_t selmode = 1;
  std::int32_t show_cat = 1;
};
void pedout(int unit, const Pedout_options& opts, const locus_data::Locus_view& loci,
            ped_class::Ped_data& ped);

// A trait value in a field of nwid columns by the writer's number rules
// (integers as integers, other values with ndec decimals, large values in
// general form); a value the field cannot hold is written in full instead.
// missing gives the missing-trait text passed in.
std::string trait_field(double v, std::int32_t nwid, std::int32_t ndec, std::string_view missing);

}  // namespace pedout
