// The last-results store: the P-value and statistics of the last test and
// the -2 log-likelihoods and parameter counts of the last two model fits.
// Analyses write it, `lrt`, `mac <nam> <- lik|pva` and Scheme read it;
// nothing clears it, not even `cle`.
#pragma once
#include <array>
#include <cstdint>

namespace statresults {

extern double pval;                       // P-value of the last test that set one
extern std::array<double, 4> statval;     // statistics of the last test (1..3)
extern std::array<double, 3> mlik;        // -2 log-likelihood of the last two fits (1..2)
extern std::array<std::int32_t, 3> mpar;  // parameters of the same two fits (1..2)
// Slot (1 or 2) of mlik and mpar holding the latest fit; a new fit first
// sets whlik = 3 - whlik, so that the fit before stays in the other slot.
extern std::int32_t whlik;

}  // namespace statresults
