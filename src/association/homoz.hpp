// The homozygosity test of one marker: observed against Hardy-Weinberg
// expected homozygosity in all typed individuals or the cases of a trait,
// Fis, a binomial z with its asymptotic P-value and a gene-drop P-value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "association/assoc.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace homoz {

// Settings: traitcol (basics::missing for all typed individuals), code,
// threshold, freqweight, iter, mincnt, ordstat.  The members' untyped flags
// end marking who is not observed at the marker; pval (out): the marker's
// statistic-store value.
//
// Counted: the observed members of the active pedigrees whose status is 2
// (every one without a trait; with one, the integer part of the value as the
// comparison code and threshold make it, missing values left out); at an
// X-linked marker females only.  A marker with a counted member adds 1 - Ho
// and 1 - He to popgen_vcdata's sums, unless its frequencies come from one
// typed member only: then nothing is estimated (Fis and Z 0, P-values 1, no
// replicates, nothing added), as with no counted member.  Z = homz(homozygotes, N, the
// frequencies' sums of squares and cubes, their allele copies) (positive for
// an excess of homozygotes), P by chi-square on 1 df; with iter >= 1 and two
// alleles or more, gene dropping through the pedigrees of the typed members
// gives the empirical P of Z^2, each pseudosample's Z at its own allele
// frequencies among the typed members (stopped by montecarlo::mcmore, also
// by an interrupt).  At verbosity 2 and more each replicate's line, the top
// simulated values and the table's head again; at -1 and more the line
//   name(20) N(6) Ho He(6.4) Fis(corstring) Z(6.1) Asy P Emp P Iters(8) HOM flag
// fields separated by outstream::tabsep.  pval: the empirical P, with iter 0
// the asymptotic P (the line shows 1.0000 and 0 replicates).
//   10 x 1/1 and 10 x 2/2, set ite 0: Z = 10/sqrt(5), P = 7.7e-6
//   "m1                       20 1.0000 0.5000 1.0000    4.5 8e-6   1.0000        0 HOM .  "
void dohomoz(const assoc::Settings& s, const assoc::Scan_marker& m, ped_class::Ped_data& ped,
             double& pval, std::int32_t plevel);

// The z of h homozygotes among n members at allele frequencies whose squares
// sum to s2 (the expected homozygosity) and whose cubes sum to s3, the
// frequencies counted from `copies` allele copies among which the n
// members' are.  Under Hardy-Weinberg, h - n s2 has the variance
//   n (s2 (1 - s2) - (4 n / copies) (s3 - s2^2)),
// the binomial variance of h less what the frequencies, estimated from the
// same copies, take up: with copies = 2n it is n (s2 - 2 s3 + s2^2), for two
// alleles n (1 - He)^2.  0 when that variance vanishes (one allele).
//   homz(20, 20, 0.5, 0.25, 40) = 10/sqrt(5); homz(10, 100, 0.82, 0.73, 200) = -72/sqrt(3.24)
double homz(std::int64_t h, std::int64_t n, double s2, double s3, double copies);

// The table's head: an empty line,
//   "Marker                    N    Obs    Exp    Fis     Z  Asy P  Emp P  Iters"
//   "-------------------- ------ ------ ------ ------ ------ ------ ------ --------"
// (printed by the command before its loop, and by dohomoz at verbosity 2).
void homhead();

// The test of a SNP still held as a .bed record (pending_snps), worked out
// from the counts of the record's codes where nothing is simulated and at
// most the summary line is printed: the same line, statistic-store value,
// popgen_vcdata sums and untyped flags as dohomoz gives on the marker's
// written columns.  The work of a marker reads only the dataset and its own
// room, so that a scan may do it on several threads (record_marker) and
// take the results in marker order on the calling thread (record_report,
// then record_flags for the last marker the scan tested).
//
// The plan of a scan: the members counted at an autosomal and at an
// X-linked marker (the status-2 members of the active pedigrees, females
// only at an X-linked one) and every member of the active pedigrees, as
// runs (first, last); false, no plan, with iter >= 1 (a simulation), at
// verbosity 2 and more, with weighted frequencies, or with no records.
struct Record_plan {
  std::vector<std::int32_t> active, counted, females;
  bool same = false;  // counted == active: one count serves both
  std::int32_t iter = 0;
  std::int32_t plevel = 0;
};
bool record_plan(const assoc::Settings& s, const ped_class::Ped_data& ped, std::int32_t plevel,
                 Record_plan& plan);
// A work room of one thread, kept between markers.
struct Record_room {
  alleles_class::Allele_data rec;
  allele_frequencies::Named_column column;
};
// One marker's result: tested false when the marker is no record, or when
// some member's genotype needs the lookup member by member (the marker is
// then tested by dohomoz on its written columns); its summary line (with
// its end) in text[line, line + length).
struct Record_result {
  bool tested = false;
  std::int32_t n = 0;
  double ho = 0.0, he = 0.0, pval = 1.0;
  std::size_t line = 0, length = 0;
  bool summed = false;  // the marker enters popgen_vcdata's sums
};
// The marker m's result from its record, its line (at verbosity -1 and
// more) added to text.
void record_marker(const Record_plan& plan, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
                   Record_room& room, Record_result& out, std::string& text);
// The result taken in marker order: its terms added to popgen_vcdata's
// sums; pval the statistic-store value.
void record_report(const Record_result& r, double& pval);
// The untyped flags of the active pedigrees' members as dohomoz leaves
// them after the SNP of column col (held as a record): 0 observed, 1 not.
void record_flags(std::int32_t col, ped_class::Ped_data& ped);

}  // namespace homoz
