// Association of traits with the haplotypes of haploid markers: the
// mitochondrial markers a mother passes whole to all her children, and the
// Y-chromosome markers a father passes whole to his sons.  For one marker
// or a list of markers of one kind, each individual's haplotype is the
// tuple of its alleles there; untyped relatives take the haplotype of their
// line (fill-in), and
//  - haploid_ass tests a categorical trait against the haplotypes by a
//    contingency chi-square (the routine of `set chi`), with haplotype
//    diversity per trait level, Gst between levels and a P-value by gene
//    dropping haplotypes through the real pedigrees;
//  - haploid_aov tests a quantitative trait by a one-way analysis of
//    variance on haplotype groups (Givens least squares), a likelihood-
//    ratio test and a gene-drop P-value on the mean square error;
//  - haploid_freq lists the haplotypes with their counts and founder
//    shares, and may write each individual's haplotype number into a
//    target locus.
//
// Haplotypes live in a table of one dimension per listed marker (the first
// allele of each marker's stored genotype, as a real cell), its cells in
// sorted tuple order; a haplotype is named everywhere by its sorted
// position 1..nhap.  The haplotype index of an individual (hval, dataset
// length, slot 0 unused) is that position, or the missing value.
//
// Modes: 1 Y chromosome (fill-in along fathers and sons), 2 mitochondrial
// (along mothers); haploid_freq also takes 3 (Y) and 4 (mitochondrial),
// which write the haplotype numbers into the last listed locus.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/contingency_table.hpp"
#include "numerics/ctables.hpp"

namespace haploid {

inline constexpr std::int32_t y_mode = 1;
inline constexpr std::int32_t mito_mode = 2;
inline constexpr std::int32_t y_store_mode = 3;
inline constexpr std::int32_t mito_store_mode = 4;

// The settings of one test.
struct Haploid_options {
  std::int32_t trait = 0;                       // locus index of the trait
  std::int32_t mode = mito_mode;                // y_mode or mito_mode
  ctables::Chistat statistic = ctables::gibbs;  // haploid_ass: pearson or gibbs
  std::int32_t iter = 0;                        // `set ite`: replicate limit, 0 none
  std::int32_t mincnt = 0;                      // `set min`
  std::int32_t plevel = 0;                      // verbosity
};

// Sets the untyped flag of every member of an active pedigree (0 when the
// genotype is observed at every listed marker, 1 otherwise) and counts the
// haplotype of each flag-0 member into table (set up here with one
// dimension per marker).  list[1..nord]: locus indices; locpos: storage
// columns.
void haploid_count(std::int32_t nord, const std::vector<std::int32_t>& list,
                   const std::vector<std::int32_t>& locpos, ped_class::Ped_data& ped,
                   contingency_table::Table_data& table);
// The haplotype index of every member of an active pedigree: its sorted
// position in table when its flag is 0, else missing (hval grows to the
// dataset's length).
void set_hval(std::int32_t nord, const std::vector<std::int32_t>& list,
              const std::vector<std::int32_t>& locpos, const contingency_table::Table_data& table,
              std::vector<std::int32_t>& hval, const ped_class::Ped_data& ped);
// Fill-in along the maternal line: passes over the non-founders of each
// active pedigree in dataset order until one changes nothing; a mother
// without a haplotype takes her child's, a child without one its mother's,
// each fill one more count of that haplotype in table.  At plevel >= 1 each
// child whose mother's haplotype differs from its own is reported.
void fillin_mit(contingency_table::Table_data& table, std::vector<std::int32_t>& hval,
                const ped_class::Ped_data& ped, std::int32_t plevel);
// The same along the paternal line, between fathers and sons only.
void fillin_yha(contingency_table::Table_data& table, std::vector<std::int32_t>& hval,
                const ped_class::Ped_data& ped, std::int32_t plevel);
// One gene-drop replicate of the haplotype indices of pedigree k, in place:
// every founder with an index draws one from the cumulative frequencies
// cumfreq (cumfreqs[1..nall], nall = nhap), then each non-founder with an
// index takes that of its mother (mode 2; mode 1: each male that of his
// father) when the parent has one.  Who carries an index never changes.
void simhaploid(std::int32_t mode, std::int32_t k, const ped_class::Ped_data& ped,
                const alleles_class::Allele_data& cumfreq, std::vector<std::int32_t>& hval);

// Diversity of a haplotype-by-level count table: counts(h, i) at
// (h - 1)(nlev + 1) + i, the row total in column nlev + 1, column totals
// nca[1..nlev], n the table's total.
struct Diversity {
  std::vector<double> level;  // [1..nlev] haplotype diversity within each level
  double total = 0.0;         // H_T over the whole table
  double gst = 0.0;           // 1 - mean level diversity / H_T (0 when H_T is 0)
};
void diversity(std::int32_t nhap, std::int32_t nlev, const std::vector<std::int32_t>& counts,
               const std::vector<std::int32_t>& nca, std::int32_t n, Diversity& d);

// The contingency test of a categorical trait (affection status 1/2, a
// categorical trait, or each distinct value of a quantitative one) against
// the haplotypes of markers list[1..nord].  pval (out): the gene-drop
// P-value, the asymptotic one when o.iter is 0.  The untyped flags end as 0
// for exactly the members in the table.  plevel >= 1 the table in full
// (2 adds each replicate), -1 and 0 one summary line.
void haploid_ass(const locus_data::Locus_view& loci, std::int32_t nord,
                 const std::vector<std::int32_t>& list, const Haploid_options& o,
                 ped_class::Ped_data& ped, double& pval);
// The analysis of variance of a quantitative trait on the haplotype groups;
// filled-in haplotypes count.  pval as for haploid_ass.  plevel >= 1 the
// table of group means, below 1 one summary line.
void haploid_aov(const locus_data::Locus_view& loci, std::int32_t nord,
                 const std::vector<std::int32_t>& list, const Haploid_options& o,
                 ped_class::Ped_data& ped, double& pval);
// The haplotypes of list[1..nord] (modes 1 and 2), or of list[1..nord-1]
// written as haplotype numbers into locus list[nord] (modes 3 and 4; number
// 1 the haplotype most frequent among typed founders, members without a
// haplotype missing).
void haploid_freq(const locus_data::Locus_view& loci, std::int32_t nord,
                  const std::vector<std::int32_t>& list, ped_class::Ped_data& ped,
                  std::int32_t plevel, std::int32_t mode);

}  // namespace haploid
