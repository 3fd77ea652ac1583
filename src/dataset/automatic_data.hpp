// The 16 automatic variables of the expression language: their names and
// descriptions.  They occupy locus slots 1..16 (type 12, locpos = number);
// their values for an individual are computed by the variable-value
// routines.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace automatic_data {

inline constexpr std::int32_t nauto = 16;
inline constexpr std::size_t env_length = 6;

// Names 1..16 (slot 0 unused), 6 characters blank-padded.
inline constexpr std::array<std::string_view, nauto + 1> env = {
    "      ", "sex   ", "female", "male  ", "isfou ", "isnon ", "num   ",
    "nfoun ", "anymis", "anytyp", "alltyp", "numtyp", "famnum", "index ",
    "commar", "protyp", "chosen"};

// Descriptions 1..16 (slot 0 unused), written into the locus notes.
inline constexpr std::array<std::string_view, nauto + 1> envnotes = {
    "",
    "1=Male 2=Female",
    "Female sex 1=Female 0=Male",
    "Male sex 1=Male 0=Female",
    "Pedigree founder 1=Founder 0=Nonfounder",
    "Pedigree nonfounder 1=Nonfound 0=Found",
    "Pedigree size",
    "Number of founders",
    "Any missing data? 0=Complete 1=Missing",
    "Any observed genotypes? 0=None 1=Some",
    "Fully genotyped? 0=Incomplete 1=Fully",
    "Nonmissing count",
    "Pedigree index",
    "Individual index",
    "Max nonmissing markers shared",
    "Genotype call rate",
    "Chosen for last operation"};

}  // namespace automatic_data
