#include "linkage/hapassoc.hpp"

namespace hapassoc {

void hapassoc(std::int32_t, std::vector<std::int32_t>&, const locus_data::Locus_view&, ped_class::Ped_data&,
              double& pval, std::int32_t) {
  pval = 1.0;
}

}  // namespace hapassoc
