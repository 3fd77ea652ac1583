// The simulated dataset of the benchmarks over a packed SNP store: nuclear
// families of two parents, an affected and an unaffected child (trait 1 is
// 2 for the affected child, 1 otherwise), with SNP genotypes drawn with
// Mendelian inheritance from a frequency uniform on [qlow, qlow + qspan)
// and set missing at the rate missing(s) of SNP s.
#pragma once
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dataset/matrix_class.hpp"
#include "dataset/ped_class.hpp"

namespace packed_families {

struct Simulation {
  std::int32_t nfam = 500;
  std::int32_t nsnps = 20000;
  double qlow = 0.05, qspan = 0.45;
  double (*missing)(std::int32_t s) = [](std::int32_t) { return 0.03; };
};

inline void make(const Simulation& sim, ped_class::Ped_data& p) {
  ped_class::snpstorage = 2;
  matrix_class::mthresh = 0;
  int status = 0;
  const std::array<std::int32_t, 4> cols{0, (sim.nsnps + 1) / 2, 0, 1};
  ped_class::setup_peds(sim.nfam, 4 * sim.nfam, cols, cols, p, status, 0);
  if (status != 0 || p.hassnps != 2) std::abort();
  std::uint64_t x = 88172645463325252ull;
  auto uniform = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0);
  };
  for (std::int32_t k = 1; k <= sim.nfam; ++k) {
    const std::int32_t b = 4 * (k - 1);
    p.pedigree[static_cast<std::size_t>(k)] = "F" + std::to_string(k);
    p.pedigree[static_cast<std::size_t>(k)].resize(ped_class::name_length, ' ');
    p.num[static_cast<std::size_t>(k)] = b + 4;
    p.nfound[static_cast<std::size_t>(k)] = 2;
    p.actset[static_cast<std::size_t>(k)] = 1;
    for (std::int32_t j = 1; j <= 4; ++j) {
      const auto i = static_cast<std::size_t>(b + j);
      p.pedno[i] = k;
      p.id[i] = std::to_string(j);
      p.id[i].resize(ped_class::name_length, ' ');
      p.sex[i] = j == 2 ? 2 : 1;
      p.imztwin[i] = -9999;
      p.fa[i] = j > 2 ? b + 1 : -9999;
      p.mo[i] = j > 2 ? b + 2 : -9999;
      ped_class::plocus_el(p, b + j, 1) = j == 3 ? 2.0 : 1.0;
    }
  }
  p.maxsiz = p.maxact = 4;
  for (std::int32_t s = 1; s <= sim.nsnps; ++s) {
    const double q = sim.qlow + sim.qspan * uniform();
    const double miss = sim.missing(s);
    for (std::int32_t k = 1; k <= sim.nfam; ++k) {
      const std::int32_t b = 4 * (k - 1);
      std::int32_t g[5][2];
      for (int j = 1; j <= 2; ++j)
        for (int a = 0; a < 2; ++a) g[j][a] = uniform() < q ? 2 : 1;
      for (int j = 3; j <= 4; ++j) {
        g[j][0] = g[1][uniform() < 0.5 ? 0 : 1];
        g[j][1] = g[2][uniform() < 0.5 ? 0 : 1];
      }
      for (int j = 1; j <= 4; ++j) {
        std::int32_t a1 = g[j][0] < g[j][1] ? g[j][0] : g[j][1];
        std::int32_t a2 = g[j][0] < g[j][1] ? g[j][1] : g[j][0];
        if (uniform() < miss) a1 = a2 = -9999;
        if (ped_class::set_geno(b + j, -s, 1 - s, p, a1, a2) != 0) std::abort();
      }
    }
  }
}

}  // namespace packed_families
