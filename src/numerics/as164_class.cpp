#include "numerics/as164_class.hpp"

namespace as164_class {

std::vector<double> r;
std::vector<double> b;
std::vector<double> cov;
std::int32_t as164_nterms = 0;

void clean_as164() {
  as164_nterms = 0;
  // Swapping with an empty vector gives the memory back, not only the size.
  if (!b.empty() || b.capacity() > 0) std::vector<double>().swap(b);
  if (!cov.empty() || cov.capacity() > 0) std::vector<double>().swap(cov);
  if (!r.empty() || r.capacity() > 0) std::vector<double>().swap(r);
}

}  // namespace as164_class
