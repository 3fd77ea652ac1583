// The map part of the locus descriptions other programs read, one layout a
// code: the recombination line of Linkage (0, 1) and Genehunter (2, 3) locus
// files, MENDEL maps (4, 14), the MENDEL variable (20) and SNP definition
// (21) files, Merlin (6), Loki (7) and SOLAR (9) maps, the Structure marker
// header (8), the listing of `sho|hea|tai map` (10), the MORGAN map line
// (11), the Haploview information file (12) and the PLINK map (13).
//   code 6, markers on "2" at 10, 20 and none:  " 2 a ... 10.000000",
//          ... 20.000000, ... 1020.000000 (1000 beyond the last written)
//   code 0, markers at 10 and 20 cM, Haldane:  " 0.0906" (line left open)
// Loci come from the locus table (locus_data); positions are used in the
// units they are held in, only the listing converts them for display.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/contingency_table.hpp"

namespace map_files {

struct Map_options {
  int unit = 0;        // the file; the listing (10) writes to the output stream
  int code = 0;        // the layout, as above
  int mapfun = 1;      // 1 Haldane, 2 Kosambi
  // The loci of codes 0-3 and 10, list[1..n]; the other codes read the
  // whole table in order.
  const std::vector<std::int32_t>* list = nullptr;
  std::int32_t n = 0;
};

void wrmap(const Map_options& options);

// The name usable as an identifier: "x" in front of a name beginning with a
// digit, then blank-padded or cut to width.
std::string addlet(std::string_view name, std::size_t width);

// A locus a Linkage-family locus file describes: an active diploid marker,
// an active quantitative trait or an affection trait.
bool linkage_locus(std::int32_t loctyp);

// Whether locus k is one the FImpute files carry, map and genotypes alike:
// a marker, neither trait nor dropped, with a map position (both writers
// also leave out a marker of more than two alleles).
bool fimpute_snp(std::int32_t k);

// The FImpute SNP map: "SNP Chr Pos" and a column a chip (a value of the
// trait `chip`, ascending), then a line an exported SNP (an active marker
// with a position and at most two alleles) giving on each chip its running
// number there, 0 when the chip does not carry it.  Chips 1 and 2 carrying
// A, C and B, C give the columns 1 0, 0 1, 2 2.  A categorical chip is
// named by its level number, or with labels by its label.  Prints the
// number of lines written on the output and returns it.
std::int32_t fimpmap(int unit, std::int32_t chip, bool labels, const ped_class::Ped_data& ped);

// flags[k] = 1 when some member of an active pedigree whose chip value (in
// column chip_column) is chip k of the table has an observed genotype in
// columns q, q+1; the scan ends once every chip is flagged.
void onchip(std::int32_t chip_column, std::int32_t q, const contingency_table::Table_data& chips,
            std::vector<std::uint8_t>& flags, const ped_class::Ped_data& ped);

}  // namespace map_files
