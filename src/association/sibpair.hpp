// Sibling-pair genotype association: every pair of typed full siblings with
// known affection status, classified by the two genotypes and by whether
// both, one or neither is affected; MZ co-twins (one genotype) apart, by
// genotype and concordance.  The two likelihood-ratio contingency
// chi-squares and their degrees of freedom add up to one asymptotic test.
//
// The pair tables are sparse (G^2 rows of three concordance classes), where
// the chi-square approximation overstates significance, and in a sibship of
// three or more the pairs share members, so that they are not independent;
// with `set ite` > 0 the P-value kept is a Monte Carlo one.  Each replicate
// deals the statuses out anew and tabulates the same sibling pairs with them
// (replicate_table), each pair's row and class as its members' new statuses
// make them; the MZ pairs, one a twinship, have their concordance classes
// shuffled among them.  The
// combined chi-square of the replicate is set against the observed one,
// under the program's one stop rule (iter, mincnt).
//
// Genotype index of allele positions a <= b: b(b - 1)/2 + a, 1..G with G
// the genotypes of the allele record.  Concordance class: status1 +
// status2 - 1 (1 both unaffected, 2 discordant, 3 both affected).
// Sibling-pair table: G^2 rows x 3 classes, row g_hi + G (g_lo - 1), g_hi
// the genotype of the sibling with the higher status (with equal status,
// of the one that comes first); MZ table: G rows x 3, the first twin's
// genotype.  Tables are row by row, cell (r, c) at (r - 1) 3 + c.
#pragma once
#include <array>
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

// One sibship's members that take part in pairs (typed, with a status):
// places first .. first + count - 1 of the member arrays, in dataset order.
struct Sibship {
  std::int32_t first = 0;
  std::int32_t count = 0;
  bool twins = false;  // some of them are MZ co-twins
};

// The tables and results of one marker.
struct Sib_tables {
  std::int32_t g = 0;                  // genotypes G
  std::int32_t pairs = 0;              // sibling pairs P
  std::int32_t twins = 0;              // MZ pairs T
  std::vector<std::int32_t> sib;       // [1..3 G^2]
  std::vector<std::int32_t> mz;        // [1..3 G]
  // The pairs one by one: of the sibling pairs [1..P] their two members'
  // places in the member arrays, of the MZ pairs [1..T] table row and class.
  std::vector<std::int32_t> pair_first, pair_second, mz_rows, mz_classes;
  // The members of the sibships of two or more such members [1..]: their
  // genotype index, status (1 or 2) and MZ set (the place of the set's first
  // such member, 0 for a member without co-twin among them).
  std::vector<std::int32_t> member_genotype, member_status, member_twin;
  std::vector<Sibship> sibships;
};

// Fills the tables of the marker in column q (its alleles in `alleles`)
// from the sibships of the active pedigrees of ped.
void count_pairs(const Sib_options& o, std::int32_t q, const alleles_class::Allele_data& alleles,
                 const ped_class::Ped_data& ped, Sib_tables& t);

// The pairs of t's sibships: in each sibship every pair of its members in
// dataset order (mode 2: its first pair only), co-twins to the MZ lists with
// their row and class, the others to the sibling-pair lists.
void make_pairs(std::int32_t mode, Sib_tables& t);
// The sibling-pair table [1..3 G^2] of t's sibling pairs with the members'
// statuses status[1..] (see the top for rows and classes).
void sibling_table(const Sib_tables& t, const std::vector<std::int32_t>& status, std::vector<std::int32_t>& table);

// The plan and work room of a marker's replicates, kept between them.
struct Sib_shuffle {
  bool planned = false;  // the plan below is the marker's
  // Sibships of two members without co-twins: their classes [1..], their
  // two cells (less 1: the class is added) with the first or the second
  // member of higher status, and which members are theirs.
  std::vector<std::int32_t> two_class;
  std::vector<std::array<std::int32_t, 2>> two_cells;
  std::vector<std::uint8_t> in_two;
  std::vector<std::vector<std::int32_t>> by_size;  // [k >= 3]: first member places of the sibships of k
  std::vector<std::int32_t> singles;  // of each sibship with co-twins its other members, then 0
  std::vector<std::int32_t> other_pairs;  // the sibling pairs not of sibships of two
  std::int32_t draws = 0;               // deviates a replicate takes
  std::vector<float> u;                 // a replicate's deviates
  std::vector<std::int32_t> order, values, status, lanes;
};
// The sibling-pair table of one replicate, exchangeable with the observed
// one under no association when sibships of one size are alike: the status
// vectors of the sibships of each size without co-twins dealt out at random
// among them, then the statuses of each sibship permuted among its members
// (in a sibship with co-twins among those without), and the pairs tabulated
// with the new statuses (a sibship of two: its class moved, the affected
// member of a discordant pair either one).  Set w.planned false before the
// first replicate of a marker.
void replicate_table(const Sib_tables& t, Sib_shuffle& w, std::vector<std::int32_t>& table);

// Work kept by a scan between markers.
struct Sib_work {
  Sib_tables tables;
  std::vector<double> expected;
  std::vector<std::int32_t> table, shuffled;
  Sib_shuffle shuffle;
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
