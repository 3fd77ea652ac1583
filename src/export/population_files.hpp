// Pedigree drawings and the marker files of population-genetic programs.
//   wrdot     one dot-language digraph per active pedigree: a node per
//             member (box male, circle female, diamond unknown), a small
//             diamond per mating joined to both parents and each child
//             (a double line from parents whose first child is inbred)
//   wrarl     a genotype project file, one sample per population value:
//             "fam1-12 1 1 2" then "          3 4" (two lines a member)
//   wrbeagle  one line per marker, two columns per member ("M m1 ... 1 2")
//   wrprd     one line per member with both alleles of each marker
//   get_snpallele1  the letters around the last "/" of the notes [A/G]
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/ped_class.hpp"

namespace population_files {

struct Dot_options {
  int unit = 0;
  std::int32_t fill_column = -9999;   // value column of the fill trait, or -9999
  std::int32_t value_locus = -9999;   // locus shown inside the symbols, or -9999
  int nwid = 9, ndec = 4;
  char allsep = '/';
  bool fixed = true;                  // fixed spacing and symbol size
  double crossings = 2.0, nodesep = 0.1, ranksep = 0.5, boxsize = 0.8;
  std::string affected = "grey", unaffected = "white", missing = "white", background = "white";
};
// Pedigree names are written with "." as "_" (dot identifiers); the
// dataset's names are not changed.
void wrdot(const Dot_options& o, ped_class::Ped_data& ped);

// Prints the numbers of samples and records on the output first.
void wrarl(int unit, std::int32_t pop_column, ped_class::Ped_data& ped);

// mode 1 all members, 2 founders, 3 parent-offspring trios.
void wrbeagle(int unit, int mode, ped_class::Ped_data& ped);

// mode 1 all members, 2 founders; trait_column gives the second number.
void wrprd(int unit, int mode, std::int32_t trait_column, ped_class::Ped_data& ped);

// The two allele characters of a SNP from its notes, "12" when none.
std::string get_snpallele1(std::string_view notes);

}  // namespace population_files
