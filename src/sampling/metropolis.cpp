#include "sampling/metropolis.hpp"

#include <algorithm>

#include "dataset/allele_frequencies.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/symmetric_matrix.hpp"
#include "sampling/label_drop.hpp"

namespace {

using allele_frequencies::parcon;
using basics::ix;
using basics::missing;
using Row = std::array<std::int32_t, 2>;

// Position of genotype a <= b among the packed genotype frequencies.
inline std::size_t gtp(const Row& g) { return ix(static_cast<std::int32_t>(symmetric_matrix::pos(g[1], g[0]))); }

inline Row ordered(std::int32_t a, std::int32_t b) { return a < b ? Row{a, b} : Row{b, a}; }

// Ways (0..4) in which member r's genotype in set comes from its parents'.
inline std::int32_t ways(std::int32_t r, const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
                         const sampler_state::genotype_set& set) {
  const Row& c = set[ix(r)];
  const Row& f = set[ix(fa[ix(r)])];
  const Row& m = set[ix(mo[ix(r)])];
  return parcon(c[0], c[1], f[0], f[1], m[0], m[1], 0);
}

// The nonfounders first..last among which every child of p (as father) or
// q (as mother) lies; first > last when there is none.
struct Range {
  std::int32_t first = 1, last = 0;
};

Range children(std::int32_t p, std::int32_t q, std::int32_t size, std::int32_t nfound,
               const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo) {
  Range r;
  for (std::int32_t k = nfound + 1; k <= size; ++k) {
    if (fa[ix(k)] != p && mo[ix(k)] != q) continue;
    if (r.last < r.first) r.first = k;
    r.last = k;
  }
  return r;
}

// The running sum over the candidates that gen writes into set, each with
// its prior weight times 0.25 ways for every member of the children's range
// (a candidate one of whose children it cannot have is skipped).  Stops at
// the first candidate at which the sum reaches target (one of positive
// weight when positive is set); when none does, target becomes the total
// and the last candidate not skipped (or, with none, the last one tried)
// stays in set.
template <typename Candidates>
void weigh(double& target, bool positive, const Range& range, std::int32_t p, std::int32_t q,
           const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo, sampler_state::genotype_set& set,
           Candidates candidates) {
  double sum = 0.0;
  Row keep_p{missing, missing}, keep_q{missing, missing};
  bool kept = false, done = false;
  candidates([&](double prior) {
    if (done) return true;
    double w = prior;
    for (std::int32_t r = range.first; r <= range.last; ++r) {
      const std::int32_t n = ways(r, fa, mo, set);
      if (n == 0 && (fa[ix(r)] == p || mo[ix(r)] == q)) return false;
      w *= 0.25 * n;
    }
    sum += w;
    keep_p = set[ix(p)];
    keep_q = set[ix(q)];
    kept = true;
    // A candidate of weight zero is never drawn while others weigh more.
    if (sum >= target && (w > 0.0 || !positive)) done = true;
    return done;
  });
  if (done) return;
  target = sum;
  if (kept) {
    set[ix(p)] = keep_p;
    set[ix(q)] = keep_q;
  }
}

// Candidate genotypes of a nonfounder: one allele of each parent, in the
// order (father 1, mother 1), (1, 2), (2, 1), (2, 2), each of weight 0.25.
template <typename Visit>
void onelik(std::int32_t p, std::int32_t f, std::int32_t m, sampler_state::genotype_set& set, Visit visit) {
  const Row pf = set[ix(f)], pm = set[ix(m)];
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t j = 0; j < 2; ++j) {
      set[ix(p)] = ordered(pf[i], pm[j]);
      if (visit(0.25)) return;
    }
}

// Every genotype in packed order, weighted by its frequency.
template <typename Visit>
void foulik(std::int32_t p, std::int32_t nall, const sampler_state::genotype_freqs& freqs,
            sampler_state::genotype_set& set, Visit visit) {
  std::size_t g = 0;
  for (std::int32_t j = 1; j <= nall; ++j)
    for (std::int32_t i = 1; i <= j; ++i) {
      set[ix(p)] = {i, j};
      if (visit(freqs[++g])) return;
    }
}

// Every pair of genotypes, the mother's outer and the father's inner, both
// in packed order, weighted by the product of their frequencies.
template <typename Visit>
void nuclik(std::int32_t p, std::int32_t q, std::int32_t nall, const sampler_state::genotype_freqs& freqs,
            sampler_state::genotype_set& set, Visit visit) {
  std::size_t gq = 0;
  for (std::int32_t j = 1; j <= nall; ++j)
    for (std::int32_t i = 1; i <= j; ++i) {
      set[ix(q)] = {i, j};
      const double wq = freqs[++gq];
      std::size_t gp = 0;
      for (std::int32_t l = 1; l <= nall; ++l)
        for (std::int32_t k = 1; k <= l; ++k) {
          set[ix(p)] = {k, l};
          if (visit(wq * freqs[++gp])) return;
        }
    }
}

// Walks the couple's joint genotypes (as nuclik) and counts those that every
// child of p or q in the range allows; stops at the stop-th (0: never).
std::int32_t inuclik(std::int32_t p, std::int32_t q, std::int32_t nall, const Range& range, std::int32_t stop,
                     const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
                     sampler_state::genotype_set& set) {
  std::int32_t count = 0;
  for (std::int32_t j = 1; j <= nall; ++j)
    for (std::int32_t i = 1; i <= j; ++i) {
      set[ix(q)] = {i, j};
      for (std::int32_t l = 1; l <= nall; ++l)
        for (std::int32_t k = 1; k <= l; ++k) {
          set[ix(p)] = {k, l};
          bool fits = true;
          for (std::int32_t r = range.first; r <= range.last && fits; ++r)
            if (fa[ix(r)] == p || mo[ix(r)] == q) fits = ways(r, fa, mo, set) > 0;
          if (fits && ++count == stop) return count;
        }
    }
  return count;
}

std::string free_pair(const Row& r) { return formatter::free_int(r[0]) + formatter::free_int(r[1]); }

}  // namespace

namespace metropolis {

void simnuc(std::int32_t p, std::int32_t q, std::int32_t size, std::int32_t nfound, const std::vector<std::int32_t>& fa,
            const std::vector<std::int32_t>& mo, const alleles_class::Allele_data& alleles,
            const sampler_state::genotype_freqs& freqs, sampler_state::genotype_set& set) {
  const Range range = children(p, q, size, nfound, fa, mo);
  const std::int32_t nall = alleles.nall;
  auto pass = [&](double& target, bool positive) {
    weigh(target, positive, range, p, q, fa, mo, set, [&](auto visit) {
      if (p != q) nuclik(p, q, nall, freqs, set, visit);
      else if (p > nfound) onelik(p, fa[ix(p)], mo[ix(p)], set, visit);
      else foulik(p, nall, freqs, set, visit);
    });
  };
  double total = 1.0;
  pass(total, true);
  double target = static_cast<double>(rngs::random()) * total;
  pass(target, total > 0.0);
}

void simpar(std::int32_t p, std::int32_t q, const alleles_class::Allele_data& alleles, std::int32_t size,
            std::int32_t nfound, const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
            sampler_state::genotype_set& set) {
  const Range range = children(p, q, size, nfound, fa, mo);
  const Row keep_p = set[ix(p)], keep_q = set[ix(q)];
  const std::int32_t count = inuclik(p, q, alleles.nall, range, 0, fa, mo, set);
  std::int32_t pick = static_cast<std::int32_t>(rngs::random() * static_cast<float>(count)) + 1;
  if (pick > count) pick = count;
  if (count < 1) {
    set[ix(p)] = keep_p;
    set[ix(q)] = keep_q;
    return;
  }
  (void)inuclik(p, q, alleles.nall, range, pick, fa, mo, set);
}

void mutate(const alleles_class::Allele_data& alleles, std::int32_t size, std::int32_t nfound,
            const sampler_state::genotype_set& current, const sampler_state::founder_label_set& labels,
            sampler_state::genotype_set& proposal, std::span<const std::uint8_t> untyped) {
  const std::int32_t nlab = 2 * nfound, nall = alleles.nall;
  // A pedigree whose every label lies behind typed members may take many
  // tries; past this many the proposal is the current state.
  constexpr std::int32_t tries = 100000;
  for (std::int32_t t = 1; t <= tries; ++t) {
    std::int32_t m = static_cast<std::int32_t>(4.0f * rngs::random()) + 1;
    if (m > 4) m = 4;
    std::int32_t lab[4], all[4];
    for (std::int32_t c = 0; c < m; ++c) {
      lab[c] = std::min(static_cast<std::int32_t>(rngs::random() * static_cast<float>(nlab)) + 1, nlab);
      all[c] = std::min(static_cast<std::int32_t>(rngs::random() * static_cast<float>(nall)) + 1, nall);
    }
    bool built = true;
    for (std::int32_t k = 1; k <= size && built; ++k) {
      Row g = current[ix(k)];
      for (std::int32_t c = 0; c < m; ++c) {
        if (labels[ix(k)][0] == lab[c]) g[0] = all[c];
        if (labels[ix(k)][1] == lab[c]) g[1] = all[c];
      }
      g = ordered(g[0], g[1]);
      if (untyped[ix(k)] == 0 && g != current[ix(k)]) built = false;
      else proposal[ix(k)] = g;
    }
    if (built) return;
  }
  std::copy(current.begin() + 1, current.begin() + 1 + size, proposal.begin() + 1);
}

namespace {

// The parent's marks from the child's, where their labels show which gene
// copy of the parent the child carries; a column-1 mark still unset gets
// the default.
void cpibd(std::int32_t parent, std::int32_t child, const sampler_state::founder_label_set& labels,
           sampler_state::genotype_set& marks, std::int32_t fallback) {
  const Row& lp = labels[ix(parent)];
  const Row& lc = labels[ix(child)];
  Row& mp = marks[ix(parent)];
  const Row& mc = marks[ix(child)];
  if (lp[0] == lc[0]) mp[0] = mc[0];
  if (lp[0] == lc[1]) mp[0] = mc[1];
  if (lc[0] == lp[1]) mp[1] = mc[0];
  if (lp[1] == lc[1]) mp[1] = mc[1];
  if (mp[0] == missing) mp[0] = fallback;
}

}  // namespace

void switch_lineages(std::int32_t size, std::int32_t nfound, const sampler_state::genotype_set& current,
                     const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
                     const sampler_state::founder_label_set& labels, sampler_state::genotype_set& proposal,
                     std::span<const std::uint8_t> untyped) {
  auto& marks = proposal;
  for (std::int32_t attempt = 1; attempt <= size; ++attempt) {
    std::int32_t pp = nfound + 1 + static_cast<std::int32_t>(rngs::random() * static_cast<float>(size - nfound));
    if (pp > size) pp = size;
    if (pp <= nfound) continue;  // no nonfounder to switch
    const Row gp = current[ix(pp)];
    const std::int32_t f = fa[ix(pp)], m = mo[ix(pp)];
    if (gp[0] == gp[1] || f == missing || m == missing || untyped[ix(f)] == 0 || untyped[ix(m)] == 0) continue;
    for (std::int32_t k = 1; k <= size; ++k) marks[ix(k)] = {missing, missing};
    // Mark 1 stands for pp's second allele, mark 2 for its first.
    marks[ix(pp)] = {1, 2};
    for (bool changed = true; changed;) {
      changed = false;
      for (std::int32_t l = nfound + 1; l <= size; ++l) {
        if (marks[ix(l)][0] == missing) continue;
        for (const std::int32_t parent : {fa[ix(l)], mo[ix(l)]}) {
          if (parent == missing || untyped[ix(parent)] == 0 || marks[ix(parent)][0] != missing) continue;
          cpibd(parent, l, labels, marks, 0);
          changed = true;
        }
      }
    }
    bool reached = false;
    for (std::int32_t k = 1; k <= nfound && !reached; ++k) reached = marks[ix(k)][0] > 0 || marks[ix(k)][1] > 0;
    if (nfound < 1 || !reached) continue;
    bool fits = true;
    for (std::int32_t k = 1; k <= size && fits; ++k) {
      Row g = current[ix(k)];
      for (std::size_t c = 0; c < 2; ++c) {
        const std::int32_t mk = marks[ix(k)][c];
        if (mk == 1) g[c] = gp[1];
        else if (mk == 2) g[c] = gp[0];
      }
      marks[ix(k)] = ordered(g[0], g[1]);
      if (k > nfound) fits = ways(k, fa, mo, marks) > 0;
    }
    if (fits) return;
  }
  std::copy(current.begin() + 1, current.begin() + 1 + size, proposal.begin() + 1);
}

double acceptance(std::int32_t size, std::int32_t nfound, const std::vector<std::int32_t>& fa,
                  const std::vector<std::int32_t>& mo, std::span<const std::uint8_t> untyped,
                  const sampler_state::genotype_freqs& freqs, const sampler_state::genotype_set& current,
                  const sampler_state::genotype_set& proposal) {
  double r = 1.0;
  bool zero_denominator = false;
  for (std::int32_t k = 1; k <= nfound; ++k) {
    if (untyped[ix(k)] == 0) continue;
    const double b = freqs[gtp(current[ix(k)])];
    if (b <= 0.0) zero_denominator = true;
    else r *= freqs[gtp(proposal[ix(k)])] / b;
  }
  for (std::int32_t k = nfound + 1; k <= size; ++k) {
    const std::int32_t a = ways(k, fa, mo, proposal), b = ways(k, fa, mo, current);
    if (a == b) continue;
    if (b == 0) zero_denominator = true;
    else r *= static_cast<double>(a) / static_cast<double>(b);
  }
  return r >= 1.0 || zero_denominator ? 1.0 : r;
}

int drop(std::int32_t iteration, std::int32_t ped, const ped_class::Ped_data& work,
         const sampler_state::untyped_matings& matings, const alleles_class::Allele_data& alleles,
         const sampler_state::genotype_freqs& freqs, sampler_state::genotype_set& current,
         sampler_state::founder_label_set& labels, sampler_state::chain_scratch& scratch, std::int32_t& outcome,
         std::int32_t plevel) {
  const std::int32_t base = work.num[ix(ped - 1)];
  const std::int32_t size = work.num[ix(ped)] - base;
  const std::int32_t nfound = work.nfound[ix(ped)];
  const std::string& pedname = work.pedigree[ix(ped)];
  const std::span<const std::string> ids(work.id.data() + base, ix(size + 1));
  const std::span<const std::uint8_t> untyped(work.untyped.data() + base, ix(size + 1));
  outcome = 0;
  // Tables sized for a smaller pedigree, or an untyped member without a
  // starting genotype (which would index the frequencies with a missing
  // allele): no step is taken.
  if (current.size() < ix(size + 1) || labels.size() < ix(size + 1) || scratch.proposal.size() < ix(size + 1) ||
      scratch.workvec.size() < ix(2 * size + 1))
    return status::too_small;
  for (std::int32_t k = 1; k <= size; ++k)
    if (current[ix(k)][0] < 1 || current[ix(k)][1] > alleles.nall) return status::incomplete;
  auto& fa = scratch.fa;
  auto& mo = scratch.mo;
  auto& twin = scratch.twin;
  auto& proposal = scratch.proposal;
  auto& workvec = scratch.workvec;
  sampler_state::workpointers(ped, work, fa, mo, twin);

  const std::int32_t kind = kind_of(rngs::random());
  outcome = kind;
  if (kind < 4) {
    // A drop that leaves members unlabelled (a current state no inheritance
    // explains) still yields a proposal: the ratio below judges it, and the
    // drop at the end of the step reports such a state to the caller.
    if (kind == 1) {
      std::copy(current.begin() + 1, current.begin() + 1 + size, proposal.begin() + 1);
      const int st = label_drop::fsimped(iteration, pedname, size, nfound, ids, fa, mo, twin, proposal, labels,
                                         untyped, workvec, plevel);
      static_cast<void>(st);
    } else {
      const int st = simibd(2, pedname, size, nfound, fa, mo, twin, current, labels);
      static_cast<void>(st);
      if (kind == 2) mutate(alleles, size, nfound, current, labels, proposal, untyped);
      else switch_lineages(size, nfound, current, fa, mo, labels, proposal, untyped);
    }
    for (std::int32_t k = 1; k <= matings.npairs; ++k)
      simpar(matings.pairs[ix(k)][0] - base, matings.pairs[ix(k)][1] - base, alleles, size, nfound, fa, mo,
             current);
    if (plevel >= 3) {
      for (std::int32_t k = 1; k <= size; ++k)
        outstream::line(formatter::free_int(iteration) + " " + text::pad(ids[ix(k)], 25) +
                        free_pair(current[ix(k)]) + " -> " + free_pair(proposal[ix(k)]) + " {" +
                        free_pair(labels[ix(k)]) + " }");
    }
    const double r = acceptance(size, nfound, fa, mo, untyped, freqs, current, proposal);
    const bool accept = static_cast<double>(rngs::random()) < r;
    if (accept) {
      for (std::int32_t k = 1; k <= size; ++k)
        if (untyped[ix(k)] != 0) current[ix(k)] = proposal[ix(k)];
    } else {
      outcome = -kind;
    }
    if (plevel >= 3)
      outstream::line("Proposal type " + formatter::iw(kind, 1) + (accept ? " accepted " : " rejected ") +
                      formatter::fw(r, 12, 4));
  }

  // Gibbs sweeps: the couples (as maxsiz + their place in the list) and the
  // untyped members, in one shuffled order for all five sweeps.
  const std::int32_t maxsiz = work.maxsiz;
  std::int32_t n = 0;
  for (std::int32_t k = 1; k <= matings.npairs; ++k) workvec[ix(++n)] = maxsiz + k;
  for (std::int32_t k = 1; k <= size; ++k)
    if (untyped[ix(k)] != 0) workvec[ix(++n)] = k;
  rngs::permut(n, workvec);
  for (std::int32_t sweep = 1; sweep <= 5; ++sweep)
    for (std::int32_t e = 1; e <= n; ++e) {
      const std::int32_t j = workvec[ix(e)];
      if (j > maxsiz) {
        const auto& pair = matings.pairs[ix(j - maxsiz)];
        simnuc(pair[0] - base, pair[1] - base, size, nfound, fa, mo, alleles, freqs, current);
      } else {
        simnuc(j, j, size, nfound, fa, mo, alleles, freqs, current);
      }
    }

  const int st = simibd(2, pedname, size, nfound, fa, mo, twin, current, labels);
  if (plevel >= 2) {
    outstream::line("Simulated missing genotypes for iteration " + formatter::iw(iteration, 6));
    const std::string who = std::string(text::rtrim(pedname)) + "--";
    for (std::int32_t k = 1; k <= size; ++k) {
      if (untyped[ix(k)] == 0) continue;
      outstream::line(formatter::iw(iteration, 5) + " " + who + std::string(text::rtrim(ids[ix(k)])) + " " +
                      formatter::iw(current[ix(k)][0], 3) + " " + formatter::iw(current[ix(k)][1], 3));
    }
  }
  return st;
}

void wrprop(std::int32_t k, const proposal_tally& accepted, const proposal_tally& made) {
  std::string l;
  if (k < 1) {
    outstream::line();
    l = "MCMC proposals:";
  } else {
    l = "DROP " + formatter::iw(k, 4);
  }
  for (std::size_t t = 1; t <= 4; ++t) {
    const double rate = static_cast<double>(accepted[t]) / static_cast<double>(std::max(1, made[t]));
    l += std::string(" ") + proplab[t] + formatter::iw(made[t], 7) + " " + formatter::fw(rate, 5, 3);
  }
  outstream::line(l);
}

}  // namespace metropolis
