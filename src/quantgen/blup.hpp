// Best linear unbiased prediction of additive genetic values under
// y = mu_f + u + e, u ~ N(0, A s2a) within pedigree f, at a variance ratio
// lambda = (1 - h2) / h2 fixed by the heritability.  Each pedigree is
// solved on its own from Henderson's mixed model equations
//   (Z'Z + lambda A^-1) u + Z'1 mu = Z'y,   1'Z u + nobs mu = sum y,
// rows included into the shared least-squares triangle and solved by back
// substitution, with A^-1 built directly from the parents (no inbreeding).
//
//   blup::doblup("y", ycol, 0.5, basics::missing, pedigree_data::work, 0);
// prints, for a lone observed member with value 3: BLUP 0.0000, FamMean
// 3.0000, residual 0.0000.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"

namespace blup {

// ainv(1..n(n+1)/2) = the packed inverse relationship matrix of the n
// members of pedigree k (element (r, c), c <= r, at r(r-1)/2 + c):
// Mendelian sampling variance 1 for founders and 1/2 for non-founders, MZ
// twins as full sibs.
void invkin(std::int32_t k, const ped_class::Ped_data& work, std::span<double> ainv);

// Solves pedigree k at ratio lambda for the trait in column traitcol:
// sol(1..n) = the BLUPs, mean = the pedigree's fixed mean; nobs = its
// observed members.  ainv is work space of the pedigree's packed size;
// the triangle used is as164_class::cov, allocated by the caller for at
// least n + 2 columns.  status::ok, or the back substitution's fault code
// (a singular system; the values are left as they stand).
[[nodiscard]] int blup(double lambda, std::int32_t traitcol, std::int32_t k, const ped_class::Ped_data& work,
                       std::span<double> ainv, std::vector<double>& sol, double& mean, std::int32_t& nobs);

// The command: heading, table (plevel >= 0 or no save column), summary;
// with savecol (a phenotype column, basics::missing for none) every
// member of every solved pedigree gets its BLUP there.
// status::blup_no_observed (a note printed, nothing saved) when no member of
// an active pedigree has a value.
[[nodiscard]] int doblup(std::string_view trait, std::int32_t traitcol, double h2, std::int32_t savecol,
                         ped_class::Ped_data& work, std::int32_t plevel);

}  // namespace blup
