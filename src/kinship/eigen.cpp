/*
 * Solves a packed symmetric matrix by unpacking it into a full square stored by columns, passing
 * that to the EISPACK routine rs and copying the eigenvalues over the start of the input.
 */
#include "kinship/eigen.hpp"

#include "foundations/status.hpp"
#include "numerics/eispack.hpp"

namespace eigen {

int eigen(std::int32_t matz, std::int32_t n, std::vector<double>& a, std::vector<double>& z) {
  if (n < 1) return status::ok;
  const auto un = static_cast<std::size_t>(n);
  std::vector<double> full(un * un + 1, 0.0);
  std::int64_t k = 0;
  for (std::size_t i = 1; i <= un; ++i) {
    for (std::size_t j = 1; j <= i; ++j) {
      const double v = a[static_cast<std::size_t>(++k)];
      // With un = 2, element (2, 1) fills slots 2 and 3.
      full[i + (j - 1) * un] = v;
      full[j + (i - 1) * un] = v;
    }
  }
  std::vector<double> w(un + 1, 0.0), fv1, fv2;
  std::int32_t ierr = 0;
  eispack::rs(n, n, full, w, matz, z, fv1, fv2, ierr);
  if (ierr < 0) return status::interrupted;
  for (std::size_t i = 1; i <= un; ++i) a[i] = w[i];
  return status::ok;
}

}  // namespace eigen
