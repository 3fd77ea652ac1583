// Allelic association of a trait with SNP markers in which a reference
// population, summarised by the allele counts in the INFO column of a VCF
// file, is one more control group.  No individual genotypes are read from
// the file: each record is matched to a marker of the dataset by name (a
// record without an ID by "chr<CHROM>:<POS>") or else by chromosome and
// base-pair position, its alleles are brought onto the dataset's strand and
// checked against the dataset's alleles, and a likelihood-ratio test
// compares the allele counts of the dataset's trait groups (for a binary
// trait the unaffected and the affected members) with those of the
// reference population.  Each concordant marker's P-value goes into the
// per-locus statistic store.
//
// Alleles fall into two classes: class 1 the reference population's most
// frequent allele (the major allele), class 2 every other allele, pooled.
// Genotypes into three: 1 two major alleles, 2 one, 3 none.  Tables are
// stored row by row, group g's class c at (g - 1) x classes + c, the
// reference population the last group.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "loci/nucleotides.hpp"

namespace vcfcontrols {

// What `ass <tra> ... vcf <fil>` asks of the test.
struct Vcf_options {
  std::int32_t trait = basics::missing;     // locus index of the trait
  // 0 none, 15..22 a comparison operator dichotomising the trait with the
  // threshold, -1 a group for every value (`cat`, and categorical traits).
  std::int32_t code = 0;
  double threshold = basics::missing_real;
  bool founders_only = false;               // `fou`: only the founders count
  nucleotides::Vcf_count_names names{"AC", "AN", "AC_Het", "AC_Hom"};  // `set vcf`
};

// The test over the whole file open on port (read from its first line to
// the end, or until every active marker has been matched once or an
// interrupt is pending).  ped's untyped flags end 0 for the members counted
// (members of active pedigrees, founders only with founders_only, whose
// trait value gives them a group) and 1 for everybody else.  Prints the
// file's head, then at plevel 0 a summary line per concordant record, at 1
// and more a table per record, and the counts matched and discordant.
void vcfcascon(const Vcf_options& o, fileio::Ioport& port, ped_class::Ped_data& ped,
               std::int32_t plevel);

// The reference population's column from a record of allele number an,
// major allele frequency fmax and heterozygote count het (negative: none):
// the major copies S = an x fmax rounded to the nearest integer (the
// product lies a hair below the record's own count more often than not),
// the others an - S; with het the genotype classes (S - het)/2, het and
// (an - S - het)/2, truncated.  A heterozygote count that leaves a class
// negative is no count at all.
//   population_counts(5000, 1 - 905 / 5000.0, -1): major 4095, other 905
struct Population_counts {
  std::int32_t major = 0, other = 0;
  bool genotypes = false;                   // the three classes are known
  std::int32_t hom_major = 0, het = 0, hom_other = 0;
};
Population_counts population_counts(std::int32_t an, double fmax, std::int32_t het);

// The likelihood-ratio test of the groups x 2 allele table counts (row by
// row, slot 0 unused): G, its degrees of freedom groups - 1 and P, at most
// 1.  expected is work room (grown when shorter).
void allele_test(std::int32_t groups, const std::vector<std::int32_t>& counts,
                 std::vector<double>& expected, double& g, std::int32_t& df, double& p);

}  // namespace vcfcontrols
