// Sibling-pair genotype association: every pair of typed full siblings with
// known affection status, classified by the two genotypes and by whether
// both, one or neither is affected; MZ co-twins (one genotype) apart, by
// genotype and concordance.  The two likelihood-ratio contingency
// chi-squares and their degrees of freedom add up to one asymptotic test.
//
// The pair tables are sparse (G^2 rows of three concordance classes), where
// the chi-square approximation overstates significance; with `set ite` > 0
// the P-value kept is a Monte Carlo one: each replicate redraws both tables
// with their margins fixed (the concordance classes of the pairs shuffled
// among the pairs) and the combined chi-square of the replicate is set
// against the observed one, under the program's one stop rule (iter,
// mincnt).
//
// Genotype index of allele positions a <= b: b(b - 1)/2 + a, 1..G with G
// the genotypes of the allele record.  Concordance class: status1 +
// status2 - 1 (1 both unaffected, 2 discordant, 3 both affected).
// Sibling-pair table: G^2 rows x 3 classes, row g_hi + G (g_lo - 1), g_hi
// the genotype of the sibling with the higher status (with equal status,
// of the one that comes first); MZ table: G rows x 3, the first twin's
// genotype.  Tables are row by row, cell (r, c) at (r - 1) 3 + c.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "numerics/montecarlo.hpp"

namespace sibpair {

// The command's settings.
struct Sib_options {
  std::int32_t traitcol = 0;  // value column of the affection trait
  std::int32_t iter = 0;      // `set ite`: Monte Carlo replicates (0 none)
  std::int32_t mincnt = 20;   // `set min`
  std::int32_t ordstat = 10;  // `set ord`
  std::int32_t mode = 1;      // 1 every pair of a sibship, 2 its first pair only
};

// The tables and results of one marker.
struct Sib_tables {
  std::int32_t g = 0;                  // genotypes G
  std::int32_t pairs = 0;              // sibling pairs P
  std::int32_t twins = 0;              // MZ pairs T
  std::vector<std::int32_t> sib;       // [1..3 G^2]
  std::vector<std::int32_t> mz;        // [1..3 G]
  // The pairs one by one: table row and class of each (the Monte Carlo
  // replicates shuffle the classes).
  std::vector<std::int32_t> sib_rows, sib_classes, mz_rows, mz_classes;
};

// Fills the tables of the marker in column q (its alleles in `alleles`)
// from the sibships of the active pedigrees of ped.
void count_pairs(const Sib_options& o, std::int32_t q, const alleles_class::Allele_data& alleles,
                 const ped_class::Ped_data& ped, Sib_tables& t);

// Work kept by a scan between markers.
struct Sib_work {
  Sib_tables tables;
  std::vector<double> expected;
  std::vector<std::int32_t> table, shuffled;
  montecarlo::Mc_state mc;
};

// Tests one marker.  name, column: the marker's 20-character name and
// storage column; alleles: its frequencies (freq); ped: the dataset; pval
// (out): with o.iter > 0 and pairs to test the Monte Carlo P-value, else the
// asymptotic one (1 without pairs); plevel: >= 1 the tables, their r x c
// tests and the combined test, -1 and 0 the summary line.
void sibass(const Sib_options& o, std::string_view name, std::int32_t column,
            const alleles_class::Allele_data& alleles, const ped_class::Ped_data& ped, Sib_work& work,
            double& pval, std::int32_t plevel);

// The head of `mgt <tra> ... sib`: the title for the trait between lines of
// 48 dashes and an empty line, at plevel -1 and 0 the column header (with
// the empirical P and its replicates when iter > 0).
void sibhead(std::string_view trait, std::int32_t iter, std::int32_t plevel);

}  // namespace sibpair
