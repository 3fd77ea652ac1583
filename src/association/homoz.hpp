// The homozygosity test of one marker: observed against Hardy-Weinberg
// expected homozygosity in all typed individuals or the cases of a trait,
// Fis, a binomial z with its asymptotic P-value and a gene-drop P-value.
#pragma once
#include <cstdint>

#include "association/assoc.hpp"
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
// and 1 - He to popgen_vcdata's sums.  Z = binz(homozygotes, N, He) (positive
// for an excess of homozygotes), P by chi-square on 1 df; with iter >= 1 and
// two alleles or more, gene dropping through the pedigrees that hold counted
// members gives the empirical P of Z^2 (stopped by montecarlo::mcmore, also
// by an interrupt).  At verbosity 2 and more each replicate's line, the top
// simulated values and the table's head again; at -1 and more the line
//   name(20) N(6) Ho He(6.4) Fis(corstring) Z(6.1) Asy P Emp P Iters(8) HOM flag
// fields separated by outstream::tabsep.  pval: the empirical P, with iter 0
// the asymptotic P (the line shows 1.0000 and 0 replicates).
//   10 x 1/1 and 10 x 2/2, set ite 0: Z = 10/sqrt(19/4)
//   "m1                       20 1.0000 0.5000 1.0000    4.6 4e-6   1.0000        0 HOM .  "
void dohomoz(const assoc::Settings& s, const assoc::Scan_marker& m, ped_class::Ped_data& ped,
             double& pval, std::int32_t plevel);

// The table's head: an empty line,
//   "Marker                    N    Obs    Exp    Fis     Z  Asy P  Emp P  Iters"
//   "-------------------- ------ ------ ------ ------ ------ ------ ------ --------"
// (printed by the command before its loop, and by dohomoz at verbosity 2).
void homhead();

}  // namespace homoz
