// Typing counts by the levels of a stratifying trait (`typ <tra>`, and the
// coverage criterion of the locus filters at plevel -2).
//
// For every locus but the trait (automatic variables left out, dropped loci
// too unless plevel >= 2, when they are listed but never counted as typed):
// the number of members of the active pedigrees at each level of the trait
// who are typed at it (a marker's genotype observed, a trait's value
// present).  locstat[k] receives the number of levels with nobody typed
// ("missed categories"), locstat[trait] 0.  The list of loci examined goes
// to locord[1..nord].  Every member of an active pedigree has its untyped
// flag set: 1 with the trait missing, 0 with it present.  Prints the table
// at plevel >= -1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

namespace strattyp {

void strattyp(std::int32_t trait, std::int32_t nloci, const std::vector<std::string>& loc,
              const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
              const std::vector<std::string>& locnotes, std::vector<std::int32_t>& locord,
              std::int32_t& nord, ped_class::Ped_data& work, std::vector<double>& locstat,
              std::int32_t plevel);

}  // namespace strattyp
