#include "association/popgen_vcdata.hpp"

namespace popgen_vcdata {

std::int32_t gen_nloci = 0;
double gen_h0 = 0.0;
double gen_hs = 0.0;
double gen_ht = 0.0;

void popgen_init() {
  gen_nloci = 0;
  gen_h0 = gen_hs = gen_ht = 0.0;
}

void popgen_homoz(int, std::int32_t) {}
void popgen_summary(int, std::int32_t) {}

}  // namespace popgen_vcdata
