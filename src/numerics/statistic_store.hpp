// Reading back the per-locus statistic store (locus_data::locstat, its
// description whichstat and its kind locstat_typ: 0 P-values, 1 continuous
// values, other kinds counts or codes).  The routines list the best results,
// tabulate their distribution, fill the store from the locus annotations and
// flag the loci whose value passes a threshold.  They keep no state; output
// goes to the output stream with columns separated by outstream::tabsep.
//
// locus_data::wloc is the work column: rankstat writes the ranking into it,
// selstat the 0/1 flags; each call overwrites what was there.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace statistic_store {

// n (out) = the number of loci whose statistic is not missing; on return
// wloc(1..n) holds those loci in ascending order of statistic and
// wloc(n+1..nloci) holds 0.  With no loci only n = 0 is set.
// Example: statistics 0.5, missing, 0.01 at loci 1..3 give n = 2 and
// wloc = 3, 1, 0.
void rankstat(std::int32_t& n);

// The position text of locus k (10 characters): its map position in the
// units in force, or "(k)" right-justified when it has none.
std::string position_text(std::int32_t k);

// One row of the listing of a statistic that is not a P-value: the name
// (18), chromosome (3, right-justified), position text, the value (g12.4)
// and the annotation.
std::string statistic_row(std::int32_t k);

// The listing of the nshow best results ("Test:" line, total and table);
// at plevel >= 1 every result.  Does nothing on an empty locus table.
void sumstat(std::int32_t nshow, std::int32_t plevel);

// The distribution of stored P-values: the decade table with the genomic
// inflation factor Lambda and Fisher's combined P, or bins of width 1 when
// the smallest positive value is 1 or more.
void tabstat();
// The distribution of the other kinds: the text histogram with the median
// and symmetry test (kind 1), the category table otherwise.
void histstat();

// Fills the store (kind 1) from the annotations of the undropped loci (the
// automatic variables left out): the value after "v=" (or "v:"), or for
// v = "1", "2", "3" the v-th word.
void get_stats(std::string_view v);

// wloc(i) = 1 for every locus whose statistic satisfies the comparison
// (code 15..22 with the threshold), 0 otherwise; missing never passes.  At
// plevel > 0 each flagged locus is reported with name and value.
void selstat(std::string_view name, double threshold, int c_op, std::int32_t plevel);

}  // namespace statistic_store
