/*
 * Turns uniform deviates into genotypes: founder alleles by inverting a cumulative distribution,
 * children by picking one allele from each parent's row. Parents' rows must be filled before
 * genoff reads them, and a source row before gencopy.
 */
#include "numerics/genedrop.hpp"

#include "foundations/rngs.hpp"

namespace genedrop {

namespace {
// The first position whose cumulative frequency reaches u.
std::int32_t position(const alleles_class::Allele_data& alleles, double u) {
  const std::int32_t n = alleles.nall;
  // With cumulative frequencies 0.2, 0.7, 1.0 a deviate of 0.5 gives 2.
  for (std::int32_t k = 1; k <= n; ++k)
    if (u <= alleles.cumfreqs[static_cast<std::size_t>(k)]) return k;
  return n;
}
}  // namespace

void found(const alleles_class::Allele_data& alleles, std::int32_t& k) {
  k = position(alleles, rngs::random());
}

void found(const alleles_class::Allele_data& alleles, std::int32_t& k, rngs::Run& draws) {
  k = position(alleles, rngs::random(draws));
}

void genoff(std::int32_t child, std::int32_t father, std::int32_t mother, genotype_set& g) {
  const auto& f = g[static_cast<std::size_t>(father)];
  const auto& m = g[static_cast<std::size_t>(mother)];
  // Separate statements fix the order of the draws, on which a reproducible sequence depends.
  const std::int32_t a = rngs::random() > 0.5f ? f[0] : f[1];
  const std::int32_t b = rngs::random() > 0.5f ? m[0] : m[1];
  auto& c = g[static_cast<std::size_t>(child)];
  c[0] = a < b ? a : b;
  c[1] = a < b ? b : a;
}

void gencopy(std::int32_t i, std::int32_t j, genotype_set& g) {
  g[static_cast<std::size_t>(i)] = g[static_cast<std::size_t>(j)];
}

}  // namespace genedrop
