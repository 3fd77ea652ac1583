// One variable looked at pedigree by pedigree (`tab ped <tra>`).
//
// tarone: for an affection trait in phenotype column col, the affected
// count and proportion of every active pedigree (at plevel >= 0), then the
// totals and, when the overall proportion p lies strictly between 0 and 1,
// three tests of clustering of affection within pedigrees: the variance
// (heterogeneity) chi-square on J - 1 df, Tarone's score test for
// extra-binomial variation (1 df) and the one-way analysis-of-variance
// intraclass correlation of the 0/1 trait.  Pedigrees without an observed
// member are listed but do not count.  A statistic that is not a number
// (every counted pedigree with one observed member) prints as "-".
//
// pedtab: any other locus k: the one-line summary of its values (onetab)
// for each active pedigree, labelled by the pedigree name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

namespace pedtables {

void tarone(std::int32_t col, const ped_class::Ped_data& work, std::int32_t plevel);

// The tests of tarone from the affected counts y[0..J-1] and observed
// counts n[0..J-1] (each at least 1) of J pedigrees, for an overall
// proportion strictly between 0 and 1.  Statistics that are not numbers
// are NaN, with P-values of 1.
struct Tarone_result {
  double x2 = 0.0;  // variance chi-square on J - 1 df
  double px2 = 1.0;
  double t = 0.0;   // Tarone's score statistic on 1 df
  double pt = 1.0;
  double icc = 0.0; // analysis-of-variance intraclass correlation
};
Tarone_result tarone_test(const std::vector<double>& y, const std::vector<double>& n);

void pedtab(std::int32_t trait, std::int32_t nloci, const std::vector<std::string>& loc,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
            const std::vector<std::string>& locnotes, const ped_class::Ped_data& work,
            std::int32_t nwid, std::int32_t ndec);

}  // namespace pedtables
