// Chi-square statistics of two-way count tables and the r x c table test
// printed under the tables of `hwe`, `tab`, `chi`, `rar`, `mgt` and the
// Penrose test.  The association tests take `pearson` or `gibbs` (chosen by
// `set chi pea|gib`) as their statistic routine.
//
// Two layouts, both 1-based with slot 0 unused:
//  - statistic table (pearson, gibbs): rows of ncol + 1 counts, cell (r, c)
//    at (r - 1)(ncol + 1) + c, column ncol + 1 holding the row's total; the
//    column totals coltot(1..ncol) beside it;
//  - test table (rctest, simchi, upchi): nrow x ncol counts row by row, cell
//    (r, c) at (r - 1) ncol + c, with a real array of expected counts of the
//    same shape.
#pragma once
#include <cstdint>
#include <vector>

namespace ctables {

// The statistic routine an association test is given.
using Chistat = double (*)(std::int32_t i1, std::int32_t i2, std::int32_t ncol,
                           const std::vector<std::int32_t>& coltot,
                           const std::vector<std::int32_t>& table);

// Pearson X^2 = sum (O - E)^2/E over rows i1..i2 (0 for i2 < i1), E from the
// row total and the column total over the total of those rows.
double pearson(std::int32_t i1, std::int32_t i2, std::int32_t ncol,
               const std::vector<std::int32_t>& coltot, const std::vector<std::int32_t>& table);
// Likelihood-ratio G = 2 sum O ln(O/E) over the same cells (O > 0, E > 1e-5).
double gibbs(std::int32_t i1, std::int32_t i2, std::int32_t ncol,
             const std::vector<std::int32_t>& coltot, const std::vector<std::int32_t>& table);

// G = 2 sum O ln(O/E) over cells 1..ncell with O > 0 and E > 1e-6.
void upchi(std::int32_t ncell, const std::vector<std::int32_t>& observed,
           const std::vector<double>& expected, double& g);

// The r x c test block of a table: observations, likelihood-ratio
// chi-square with its asymptotic P, with iter >= 1 a Monte Carlo P from
// tables with the same margins, the linear-by-linear trend chi-square, and
// for a square table agreement and Cohen's kappa.  Fills expected (enlarged
// when shorter); after a Monte Carlo test the table holds the last sampled
// table (same margins).  Prints nothing for fewer than 2 rows or columns.
void rctest(std::int32_t nrow, std::int32_t ncol, std::vector<std::int32_t>& table,
            std::vector<double>& expected, std::int32_t iter);

// Monte Carlo P-value of G for tables with the observed margins: a
// Metropolis walk of 2 x 2 changes, `steps` proposals between samples,
// 10 iter samples; P = (samples with G >= gobs)/(10 iter + 1), 1 when
// iter < 1 or fewer than two rows or columns are non-empty.  rowtot and
// coltot are overwritten with the lists of non-empty rows and columns; the
// table is left at the last sampled table.  A pending interrupt skips the
// remaining samples (they stay in the divisor).
void simchi(std::int32_t nrow, std::vector<std::int32_t>& rowtot, std::int32_t ncol,
            std::vector<std::int32_t>& coltot, std::vector<std::int32_t>& table,
            const std::vector<double>& expected, double gobs, std::int64_t steps,
            std::int32_t iter, double& p);

// Overwrites v[1..count] with the places (1-based) of the positive entries
// among v[1..n], in order; count their number.  The walk of simchi lists
// the non-empty rows and columns of a table this way.
//   v {_, 3, 0, 2, 0}, n 4  ->  v {_, 1, 3, 2, 0}, count 2
void nonempty(std::int32_t n, std::vector<std::int32_t>& v, std::int32_t& count);

// Puts k randomly chosen entries of list(1..n) in its first k positions (one
// uniform for each).
void choose(std::int32_t k, std::int32_t n, std::vector<std::int32_t>& list);

}  // namespace ctables
