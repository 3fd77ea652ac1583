// The data the one-dimensional objectives of the tetrachoric and polychoric
// searches read while `brent` runs: tetcor and polycor fill them
// immediately before their search, and nothing else may start a search
// until it returns.  The polychoric arrays exist only during one polycor
// call (empty otherwise).
//
// Layout: obs_table and obs_table_probs hold cell (i, j) at
// (i - 1) + (j - 1) r + 1 (column by column, slot 0 unused); row_thresh and
// col_thresh are 1-based.
#pragma once
#include <cstdint>
#include <vector>

namespace brent_mft {

extern double obsp;  // probability that both relatives are affected, K^2 lambda
extern double dev;   // the common liability threshold -ppnd(K)

extern std::int32_t obs_table_nr;           // rows r
extern std::int32_t obs_table_nc;           // columns c
extern std::vector<double> row_thresh;      // [1..r]: -99, then ppnd of the cumulative row shares
extern std::vector<double> col_thresh;      // [1..c]: the same for the columns
extern std::vector<double> obs_table;       // observed counts
extern std::vector<double> obs_table_probs; // observed proportions count / N

}  // namespace brent_mft
