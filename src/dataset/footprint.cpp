/*
 * Adds up the sizes of the dataset's arrays in double arithmetic and words the total for printing.
 */
#include "dataset/footprint.hpp"

#include "foundations/formatter.hpp"
#include "foundations/text.hpp"

namespace footprint {

double dataset_uses(const ped_class::Ped_data& ped) {
  // Copied to double first, so that the products below cannot overflow 32-bit integers.
  const double nobs = ped.nobs, nped = ped.nped;
  double bytes = 0.0;
  if (ped.glocus_allocated) bytes += 2.0 * nobs * ped.glocus_cols;
  if (ped.plocus_allocated) bytes += 8.0 * nobs * ped.plocus_cols;
  bytes += 41.0 * nobs;
  // An SNP store that is not active adds nothing, even when hassnps is set.
  if (ped.hassnps != 0 && matrix_class::matrix_active(ped.slocus))
    bytes += static_cast<double>(ped.slocus.nelements) * ped.slocus.kind;
  bytes += 25.0 * nped + 12.0 * (nped + 1.0);
  return bytes * 1.0e-6;
}

std::string dataset_occupies(const ped_class::Ped_data& ped) {
  return "Dataset occupies " + std::string(text::trim(formatter::fw(dataset_uses(ped), 20, 3))) +
         " MB.";
}

}  // namespace footprint
