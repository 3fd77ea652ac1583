#include "association/penetrance.hpp"

namespace penetrance {

void start(Model& m, double k, std::int32_t nall, std::int32_t, std::int32_t) {
  m.k = k;
  m.nall = nall;
}
void row(Model&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::string&) {}
void finish(Model&) {}
void alleles(const Model&, const alleles_class::Allele_data&) {}
void block(const Model&, const alleles_class::Allele_data&) {}

}  // namespace penetrance
