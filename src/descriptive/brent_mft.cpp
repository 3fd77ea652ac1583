/*
 * Defines the shared working variables once; the scalars start at zero, the vectors empty.
 */
#include "descriptive/brent_mft.hpp"

namespace brent_mft {

double obsp = 0.0;
double dev = 0.0;
std::int32_t obs_table_nr = 0;
std::int32_t obs_table_nc = 0;
std::vector<double> row_thresh;
std::vector<double> col_thresh;
std::vector<double> obs_table;
std::vector<double> obs_table_probs;

}  // namespace brent_mft
