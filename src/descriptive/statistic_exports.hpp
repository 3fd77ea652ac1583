// The per-locus statistic store taken outside the program's own listings:
// Fisher's combination of the stored P-values of a list of loci, the store
// as a table file, the -log10 P-values of one chromosome as a genome-browser
// wiggle track, and the z-score file of a summary-statistics imputation
// program.  The store is only read.
#pragma once
#include <cstdint>
#include <string_view>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace statistic_exports {

// Fisher's combined P of the stored P-values of locord(1..nord), from the
// first to the last listed locus that has one: pval = chip(-2 sum ln p, 2k),
// 0 when a P of 0 or below is among them, 1 when none has a value (pval is
// left alone on an empty locus table).  At plevel >= 1 the values are
// listed first; the closing line names the first and last locus, k and P.
void combine_stats(std::int32_t nord, double& pval, std::int32_t plevel);

// The table file of the store on the open unit: one line per undropped user
// locus with a statistic (name, chromosome, position, value).
void dumpstats(int unit);

// The wiggle track of chromosome chr (the word, trailing blanks ignored)
// on the output stream: base-pair position and -log10 P (50 from 1e-50 on).
void sumucsc(std::string_view chr);

// The input file of the summary-statistics imputation program on the open
// unit: every undropped diallelic marker of chromosome chr with a position
// and a stored P, with z = ppnd(1 - P) and the frequency of its first
// allele over the active pedigrees of work (alleles is the work record).
void todistmix(int unit, std::string_view chr, const ped_class::Ped_data& work,
               alleles_class::Allele_data& alleles);

}  // namespace statistic_exports
