/*
 * Defines the shared state of the sampler and the routines that reset or size it. The slot arrays
 * have fixed length and are reset in place, while the proposal vectors have no elements until
 * setup_props sizes them for a largest family. setup_mix works on a record passed in by the caller
 * and translates dataset indices into positions within the family, so it needs neither of the
 * other two to have run.
 */
#include "quantgen/mcmc_model.hpp"

#include "foundations/basics.hpp"

namespace mcmc_model {

namespace {
std::array<std::string, nslots + 1> fixed_names() {
  std::array<std::string, nslots + 1> n{};
  const char* names[] = {"pA",  "a",   "d",   "AA",  "AB",  "BB", "mu", "VT", "VA", "VD", "VG", "VC",
                         "VS",  "VE",  "sdG", "sdC", "sdS", "sdE", "a2", "d2", "h2", "c2", "s2", "e2"};
  // Shifted by one to keep slot 0 unused: names[0], "pA", goes to slot 1 and names[23], "e2", to
  // slot 24.
  for (std::size_t k = 0; k < 24; ++k) n[k + 1] = names[k];
  return n;
}
}  // namespace

std::array<double, nslots + 1> par{};
std::array<std::string, nslots + 1> parnam = fixed_names();
std::array<std::int32_t, nslots + 1> paract{};
std::array<double, nslots + 1> parscal{};
std::array<double, nslots + 1> blpar{}, bupar{};
std::array<std::int32_t, nslots + 1> proptyp{};
std::array<std::int32_t, nslots + 1> proprate{};
std::array<std::int32_t, nslots + 1> terms{};
std::int32_t nterms = 0;
std::array<double, nslots + 1> epar{}, sdpar{};
std::array<double, nslots + 1> batchse{};
std::vector<double> batch;
std::int32_t batch_columns = 0;
const std::array<std::string, 3> algid = {"", "S", "M"};
std::int32_t gprop = 0, grate = 0;
bool bad_density = false;

std::vector<std::int32_t> changes;
std::int32_t nchanges = 0;
std::vector<std::int32_t> sim;
std::vector<std::array<std::int32_t, 2>> set;
std::vector<double> newbval, newmval;
double newfmu = 0.0;
std::vector<std::int32_t> twins;

// Bounds, tallies and the terms list keep their values here.
void clear_slots() {
  for (std::int32_t k = 1; k <= nslots; ++k) {
    paract[basics::ix(k)] = absent;
    par[basics::ix(k)] = basics::missing;
    parscal[basics::ix(k)] = 0.0;
    // The first 24 names are filled in only once, at program start, so they must survive a reset.
    if (k > 24) parnam[basics::ix(k)].clear();
  }
}

void setup_mix(std::int32_t ped, const ped_class::Ped_data& work, std::int32_t nchains, std::int32_t nqtl,
               std::int32_t ncols, Mixed_data& f) {
  using basics::ix;
  using basics::missing;
  // Members of pedigree ped follow directly on those of ped - 1: with num 10 and then 14, base is
  // 10 and the four members are dataset indices 11..14.
  const std::int32_t base = work.num[ix(ped - 1)];
  f = Mixed_data{};
  f.ped = ped;
  f.nmemb = work.num[ix(ped)] - base;
  f.nfound = work.nfound[ix(ped)];
  f.nchains = nchains;
  f.nqtl = nqtl;
  f.ncols = ncols;
  const std::size_t n1 = ix(f.nmemb + 1);
  const std::size_t c1 = ix(nchains + 1);
  f.famlik.assign(c1, impossible);
  f.gtplik.assign(c1, impossible);
  f.fammu.assign(c1, 0.0);
  f.indiv.assign(n1, 0);
  f.fa.assign(n1, missing);
  f.mo.assign(n1, missing);
  f.twin.assign(n1, missing);
  f.trait.assign(n1, missing);
  f.msf.assign(n1, 0.0);
  f.blup.assign(n1, 0.0);
  f.covs.assign(n1 * ix(ncols + 1), 0.0);
  f.bvals.assign(n1 * c1, 0.0);
  f.mvals.assign(n1 * c1, 0.0);
  // The last factor is 3 because the two alleles are numbered 1 and 2; the sizes must match the
  // strides in at4.
  f.alleles.assign(n1 * c1 * ix(nqtl + 1) * 3, 0);
  for (std::int32_t m = 1; m <= f.nmemb; ++m) {
    const std::int32_t i = base + m;
    f.indiv[ix(m)] = i;
    // Relies on founders coming first; their parents and co-twin stay missing.
    if (m <= f.nfound) continue;
    if (work.fa[ix(i)] != missing) f.fa[ix(m)] = work.fa[ix(i)] - base;
    if (work.mo[ix(i)] != missing) f.mo[ix(m)] = work.mo[ix(i)] - base;
    const std::int32_t t = work.imztwin[ix(i)];
    // A twin index pointing at the member itself counts as no co-twin.
    if (t != missing && t != i) f.twin[ix(m)] = t - base;
  }
}

void setup_props(std::int32_t n) {
  const std::size_t n1 = basics::ix(n + 1);
  changes.assign(n1, 0);
  sim.assign(n1, 0);
  set.assign(n1, {0, 0});
  newbval.assign(n1, 0.0);
  newmval.assign(n1, 0.0);
  // Unlike the vectors above, this one starts at size 0 with room reserved, so it cannot be
  // indexed until filled.
  twins.clear();
  twins.reserve(n1);
  nchanges = 0;
}

void clean_props() {
  changes.clear();
  sim.clear();
  set.clear();
  newbval.clear();
  newmval.clear();
  twins = {};
  // Reset with the list, as a count left over would index into an empty vector.
  nchanges = 0;
}

}  // namespace mcmc_model
