// The strand and swap tests over all loci: SNP notes against a FASTA
// reference (testflips_fasta), allele swaps between the strata of a source
// trait (testflips_source), and the genotypes brought to the strand of the
// noted reference alleles (flipper).  Each leaves one code per locus in
// the statistic store; loci not examined keep missing.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/fileio.hpp"
#include "numerics/ctables.hpp"

namespace strand_tests {

// Diagnosis codes of testflips_fasta.
inline constexpr std::int32_t fasta_ok = 0;
inline constexpr std::int32_t fasta_flipped = 1;
inline constexpr std::int32_t fasta_swapped = 2;
inline constexpr std::int32_t fasta_flipped_swapped = 3;
inline constexpr std::int32_t fasta_no_sequence = 4;

// Compares the "[ref/alt]" note of every marker not dropped with the base
// of the FASTA reference at its chromosome and position.  Mode 2 then
// rewrites the notes of flipped and swapped SNPs to agree with the
// reference; genotypes are never touched.  A file that cannot be opened
// ends the call with the opener's message.
void testflips_fasta(std::int32_t mode, std::string_view file, std::int32_t plevel);

// The source trait of the swap test.
struct Source_trait {
  std::string name;    // 20 characters
  std::int32_t col;    // storage column of its values
  std::int32_t type;   // type code
  std::string labels;  // category labels (notes)
};

// Scratch space of the swap test, kept by the caller across markers: the
// strata found and the genotype-by-stratum counts.
struct Swap_workspace {
  contingency_table::Table_data levels;
  std::vector<std::int32_t> cells;
  std::vector<std::int32_t> coltot;
  std::vector<double> value = std::vector<double>(2, 0.0);
  Swap_workspace();
  ~Swap_workspace();
  Swap_workspace(const Swap_workspace&) = delete;
  Swap_workspace& operator=(const Swap_workspace&) = delete;
};

// Tests one diallelic marker (alleles in buf, as freq left them) for a
// stratum of the source trait whose homozygotes, exchanged, make the
// genotype table across strata markedly more homogeneous (likelihood-ratio
// statistic stat).  result[1] the lod score, [2] the best stratum (0 none),
// [3] the statistic after that exchange; all missing without two alleles and
// two strata.  Mode 2 also exchanges the homozygotes of the best stratum
// when the lod exceeds threshold.  The untyped flags of ped keep the
// inclusion marks (0 included).  Returns 0, or the status of a store that
// refused a genotype.
[[nodiscard]] int testflips_source(std::int32_t mode, double threshold, const Source_trait& source,
                                   std::int32_t q, std::string_view name,
                                   const alleles_class::Allele_data& buf, ped_class::Ped_data& ped,
                                   ctables::Chistat stat, std::array<double, 4>& result,
                                   std::int32_t plevel, Swap_workspace& work);

// Compares the noted "[ref/alt]" alleles of each SNP with those of a
// reference variant file (PLINK .bim or VCF; port open at its first line),
// matched by position and else by name: 0 consistent, 1 swapped, 2
// inconsistent in the statistic store, and a summary of the matches.
// Nothing in the dataset or the notes changes.
void testflips_map(fileio::Ioport& port, std::int32_t plevel);

// Brings the SNP genotypes onto the strand of a reference: the strand
// aligner decides, from letters or, for a palindromic SNP, from
// frequencies, and complements the stored genotypes.  Mode 1 takes the
// reference alleles from the notes (the reference side at frequency 0.5);
// mode 2 from the reference file open on port (a VCF "AF" giving the
// alternate frequency), whose alleles are then written into the notes.
// The aligner's status goes into the statistic store.  Returns 0 or a
// store's status.
[[nodiscard]] int flipper(std::int32_t mode, fileio::Ioport& port, ped_class::Ped_data& ped,
                          std::int32_t plevel);

}  // namespace strand_tests
