// Frequency listings and locus-file lines.  wrfreq prints the alleles and
// frequencies of one marker in the layout chosen by a style code: the
// frequency table of the descriptive commands, a one-line summary per
// marker, one-line allele lists inside analysis reports, and the per-locus
// lines of the locus files written for other genetics programs.
// show_spectrum counts the SNP markers of the dataset by their nucleotides.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The `fre snp` line of wrfreq (wrfreq_summary) appended to out, its end
// included, with sep between the columns (outstream::tabsep where it is
// printed); nothing for frequencies that give no line.  Only its arguments
// are used, so that lines can be made apart and printed in order.
void summary_text(std::string& out, std::string_view name, std::string_view notes,
                  const alleles_class::Allele_data& buf, char sep);

// What record_summaries gives for a locus: rec is the .bed record counted
// (0 for a locus it leaves alone); with `rarest`, minor is the frequency of
// the rarest allele (freqs(minall) of the record freq fills); line is the
// summary line (empty without one), at [from, to) of its piece's text.
struct Record_summary {
  std::int32_t rec = 0;
  bool rarest = false;
  double minor = 0.0;
  std::size_t from = 0, to = 0;
  std::string_view line;
};
// The room of record_summaries for one piece of loci: the piece's lines
// and the record it counts into, kept by the caller from block to block.
struct Summary_room {
  std::string text;
  alleles_class::Allele_data buf;
};
// For each locus order[m] (of the locus tables given) that is an active
// autosomal SNP (neither X-linked nor haploid) still held as a .bed record
// (pending_snps::record_at), into out[m]: the frequencies of its codes
// counted over the members runs (pairs of a first and a last member, in
// turn), as freq_from_codes gives them, and with lines its summary line
// (summary_text with sep).  The lines are views of room.text, valid until
// the next call with the same room.  Nothing is printed nor stored
// elsewhere and only the arguments are read, so that the pieces of a scan
// may be worked out on several threads, each with a room of its own.
void record_summaries(const ped_class::Ped_data& ped, std::span<const std::int32_t> runs,
                      std::span<const std::int32_t> order, const std::vector<std::int32_t>& loctyp,
                      const std::vector<std::int32_t>& locpos, const std::vector<std::string>& loc,
                      const std::vector<std::string>& locnotes, bool lines, char sep, Summary_room& room,
                      std::span<Record_summary> out);

// `sho spe`: the allelic spectrum of the dataset's SNP markers.
void show_spectrum(const ped_class::Ped_data& ped);

}  // namespace frequency_listings
