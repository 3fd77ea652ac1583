#include "sampling/sampler_state.hpp"
#include "foundations/basics.hpp"

namespace {

using basics::missing;

// A link outside the pedigree (which the reader never makes) counts as absent.
inline std::int32_t relative(std::int32_t g, std::int32_t base, std::int32_t size) {
  return g == missing || g <= base || g > base + size ? missing : g - base;
}

}  // namespace

namespace sampler_state {

void workpointers(std::int32_t ped, const ped_class::Ped_data& work, std::vector<std::int32_t>& fa,
                  std::vector<std::int32_t>& mo, std::vector<std::int32_t>& twin) {
  const auto p = static_cast<std::size_t>(ped);
  const std::int32_t base = work.num[p - 1];
  const std::int32_t size = work.num[p] - base;
  const std::int32_t nf = work.nfound[p];
  const auto need = static_cast<std::size_t>(size > 0 ? size + 1 : 1);
  if (fa.size() < need) fa.resize(need);
  if (mo.size() < need) mo.resize(need);
  if (twin.size() < need) twin.resize(need);
  for (std::int32_t k = 1; k <= size; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    if (k <= nf) {
      fa[kk] = mo[kk] = twin[kk] = missing;
      continue;
    }
    const auto g = static_cast<std::size_t>(base + k);
    fa[kk] = relative(work.fa[g], base, size);
    mo[kk] = relative(work.mo[g], base, size);
    twin[kk] = relative(work.imztwin[g], base, size);
  }
}

}  // namespace sampler_state
