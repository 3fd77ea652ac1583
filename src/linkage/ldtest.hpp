// The test of disequilibrium on the table of phase-known haplotypes when a
// pair has too many possible haplotypes for the log-linear model: observed
// against expected from the margins, Hedrick's weighted D', the G
// statistic and a Monte Carlo P-value over tables with the same margins.
#pragma once
#include <cstdint>
#include <vector>

#include "linkage/ld2.hpp"

namespace ldtest {

// table[1..K1*K2]: haplotype counts row by row (marker-1 allele outer); the
// walk changes it.  iter: Monte Carlo iterations (10 x iter samples; 0 no
// walk, the result keeps its entry value for selector 0).  selector
// (ld2::select_*): 0 leaves the Monte Carlo P, 1 the table's r-squared
// (2 x 2; 0 otherwise), 2 the weighted D'.
void ldtest(const ld2::Pair& pair, std::vector<std::int32_t>& table, std::int32_t iter, std::int32_t selector,
            std::int32_t plevel, double& result);

// Overwrites v[1..] with the places (1-based) of its positive entries
// among v[1..n], in order; count their number.
void mkchoose(std::int32_t n, std::vector<std::int32_t>& v, std::int32_t& count);

}  // namespace ldtest
