// Tabulation of loci over the individuals of the active pedigrees: `tab`
// and `kru`.
//
// xtab builds the table of one or more loci (read_data::maketab) and prints
// its heading; wrtab chooses the layout of a table of two or more loci from
// its shape and the loci's types and runs its test; onetab condenses a table
// of one variable into one summary line; listab lists every cell with its
// count and share; kwtest compares the last variable across the groups of
// the others by the Kruskal-Wallis test.
//
// Tables are contingency_table::Table_data of real cells, one dimension per
// locus in the order named; cells are walked in sorted tuple order.  Trait
// values enter as stored, genotypes as first allele x 10000 + second (letter
// alleles lowered to 1000 + character code), and a missing value as basics::missing
// when missing values are shown.  Values print as wrtrait shows them, with
// the category labels of their locus and the widths nwid and ndec.
//
// The locus arrays are locus_data's, whole (slot 0 unused); varlist[1..nvar]
// holds locus indices.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/contingency_table.hpp"

namespace tabulation {

// Modes of xtab and wrtab.
inline constexpr std::int32_t xtab_table = 1;       // `tab`
inline constexpr std::int32_t xtab_kruskal = 2;     // `kru`
inline constexpr std::int32_t xtab_polychoric = 3;  // `tab polychoric`

// showmiss 0/1; weight a locus index or missing; pval is set to 1, or to the
// Kruskal-Wallis P when that test runs.  One variable prints the onetab line
// at plevel <= 0, the heading and listab above; two to four variables (or
// any number in mode 2) go to wrtab; five or more are listed.
void xtab(std::int32_t mode, std::int32_t showmiss, std::int32_t weight, std::int32_t nvar,
          const std::vector<std::int32_t>& varlist, std::int32_t nloci,
          const std::vector<std::string>& loc, const std::vector<std::int32_t>& locpos,
          const std::vector<std::int32_t>& loctyp, const std::vector<std::string>& locnotes,
          ped_class::Ped_data& work, std::int32_t iter, std::int32_t nwid, std::int32_t ndec,
          double& pval, std::int32_t plevel);

// The table of one variable, locus k, as xtab prints it: the heading (at
// plevel >= 1; name the locus's name), then the onetab line at plevel <= 0,
// otherwise "No complete observations." or the listing.
void one_variable_head(std::string_view name, std::int32_t plevel);
void one_variable_body(std::int32_t k, const std::vector<std::string>& loc,
                       const std::vector<std::int32_t>& loctyp,
                       const std::vector<std::string>& locnotes,
                       const contingency_table::Table_data& table, std::int32_t nmiss,
                       std::int32_t nwid, std::int32_t ndec, std::int32_t plevel);

// `tab` alone: xtab of each active locus in turn (every locus but the
// empty and dropped slots), as one scan.  A marker's table is counted from
// its column of the store in one walk, the automatic variables that count
// typed markers from whole walks of the store made once for all of them;
// a summary line is printed straight from the counts or the values, without
// a table, where it can be.  The printed tables, pval (1 once a locus is
// tabulated) and the untyped flags left (those of the last locus) are
// xtab's.  A pending interrupt skips the loci still to come.
void tab_every_locus(std::int32_t nloci, const std::vector<std::string>& loc,
                     const std::vector<std::int32_t>& locpos,
                     const std::vector<std::int32_t>& loctyp,
                     const std::vector<std::string>& locnotes, ped_class::Ped_data& work,
                     std::int32_t nwid, std::int32_t ndec, double& pval, std::int32_t plevel);

// A table of nvar >= 2 variables; nmiss individuals were not counted.  In
// order: two affection traits without shown missing values give the yes/no
// table with its odds ratio; mode 2, or a quantitative last variable across
// at most 7 groups, the Kruskal-Wallis test; 24 or more groups of a
// quantitative first variable, or more than 7 column levels, the listing;
// otherwise the r x c table with row shares (two-allele markers completed
// to three genotype columns with per-row Hardy-Weinberg tests; two columns
// with odds ratios against the first row) and its contingency test (the
// polychoric test in mode 3 with two variables).
void wrtab(std::int32_t mode, std::int32_t showmiss, std::int32_t nvar,
           const std::vector<std::int32_t>& varlist, const std::vector<std::string>& loc,
           const std::vector<std::int32_t>& loctyp, const std::vector<std::string>& locnotes,
           contingency_table::Table_data& table, std::int32_t nmiss, std::int32_t iter,
           std::int32_t nwid, std::int32_t ndec, double& pval);

// One line: name (its whole field), "x:" and nmiss, then for an affection
// trait the counts of yes and no; for at most 6 distinct values each value
// with its count; for more the total, the number of distinct values and
// their range.  labels: the category labels of the variable (get_notes).
//   onetab("a   ", 10, "", t, 5, 9, 4) with 30 yes and 70 no prints
//   "a    x:     5       y:    30       n:    70"
void onetab(std::string_view name, std::int32_t loctyp, std::string_view labels,
            const contingency_table::Table_data& table, std::int32_t nmiss, std::int32_t nwid,
            std::int32_t ndec);

// Every cell with its count and percentage, then the total and nmiss.
// Columns of 20 characters for one or two variables, of 10 for more.
void listab(std::int32_t nvar, const std::vector<std::int32_t>& varlist,
            const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::string>& locnotes, const contingency_table::Table_data& table,
            std::int32_t nmiss, std::int32_t nwid, std::int32_t ndec);

// The last variable of table compared across its groups (grouptable, the
// margin over the other variables; valuetable, the margin over the last):
// each group's mean, SD and count, and H corrected for ties with its
// chi-square P on groups - 1 df (stored in pval).  A cell's count acts as
// that many tied observations.  All values tied: H = 0, P = 1.
void kwtest(std::int32_t nvar, const std::vector<std::int32_t>& varlist,
            const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::string>& locnotes, const contingency_table::Table_data& grouptable,
            const contingency_table::Table_data& valuetable, const contingency_table::Table_data& table,
            std::int32_t nwid, std::int32_t ndec, double& pval);

// The text of a value of locus type loctyp in a field of length l, as the
// tables show it (wrtrait with the labels of the locus).
std::string level_text(double value, std::int32_t loctyp, std::string_view labels,
                       std::int32_t nwid, std::int32_t ndec, int l);
// The category labels of locus k (get_notes).
std::string locus_labels(const std::vector<std::string>& loc,
                         const std::vector<std::string>& locnotes, std::int32_t k);
// The same, or nothing for a locus whose values print without labels (of
// type loctyp, neither affection, categorical nor computed): what level_text
// needs of them.
std::string shown_labels(const std::vector<std::string>& loc, const std::vector<std::string>& locnotes,
                         std::int32_t loctyp, std::int32_t k);
// The value of dimension d of the j-th smallest tuple of a table.
double cell_value(const contingency_table::Table_data& table, std::int32_t j, std::int32_t d);

}  // namespace tabulation
