// Frequency listings and locus-file lines.  wrfreq prints the alleles and
// frequencies of one marker in the layout chosen by a style code: the
// frequency table of the descriptive commands, a one-line summary per
// marker, one-line allele lists inside analysis reports, and the per-locus
// lines of the locus files written for other genetics programs.
// show_spectrum counts the SNP markers of the dataset by their nucleotides.
#pragma once
#include <cstdint>
#include <string_view>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace frequency_listings {

// Layout codes of wrfreq.
inline constexpr std::int32_t wrfreq_table = 1;  // `fre`/`des` frequency table
inline constexpr std::int32_t wrfreq_table_mcem = 11;  // the same, "MCEM"
inline constexpr std::int32_t wrfreq_table_blue = 21;  // the same, "BLUE"
inline constexpr std::int32_t wrfreq_summary = 2;  // `fre snp` line
inline constexpr std::int32_t wrfreq_list = 15;  // allele=frequency items
inline constexpr std::int32_t wrfreq_continued = 22;  // items from the commonest, line left open
inline constexpr std::int32_t wrfreq_linkage = 8;
inline constexpr std::int32_t wrfreq_mendel = 7;
inline constexpr std::int32_t wrfreq_mendel_x = 10;
inline constexpr std::int32_t wrfreq_mendel_free = 16;
inline constexpr std::int32_t wrfreq_mendel_free_x = 19;
inline constexpr std::int32_t wrfreq_sage = 5;
inline constexpr std::int32_t wrfreq_pap = 9;
inline constexpr std::int32_t wrfreq_relpair = 12;
inline constexpr std::int32_t wrfreq_relpair_x = 13;
inline constexpr std::int32_t wrfreq_eclipse = 14;
inline constexpr std::int32_t wrfreq_beagle = 20;

// Prints the marker (name, chromosome code chr, map position pos or missing,
// notes) with the frequencies of buf in the given style.  The tables and the
// summary line go to the output stream, the other styles to unit.  The
// locus-file styles round buf's frequencies in place (8 to 4 decimals, 5 to
// 4, 7/10/12/13/14/16/19 to 6).  The nucleotides of a packed SNP are shown in
// place of alleles 1 and 2; the record's codes are left as they are.
void wrfreq(int unit, std::string_view name, std::string_view chr, double pos,
            std::string_view notes, alleles_class::Allele_data& buf, std::int32_t style);

// `sho spe`: the allelic spectrum of the dataset's SNP markers.
void show_spectrum(const ped_class::Ped_data& ped);

}  // namespace frequency_listings
