/*
 * Builds a new set of genotypes for the untyped members by passing founder labels down the
 * pedigree. fsimped numbers the founder labels, then makes shuffled passes in which genof4 labels
 * each nonfounder whose parents are labelled and fixes founder alleles in states as typed children
 * require them. Once everybody is labelled, fill2 reads the untyped genotypes off the labels and
 * states. A child that fits no transmission undoes the whole attempt, and when the attempts run
 * out simibd labels the genotypes as they stand.
 */
#include "sampling/label_drop.hpp"

#include <cstdlib>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "numerics/genedrop_sim.hpp"

namespace {

using basics::ix;
using basics::missing;

// Allele positions and labels as " %3d" fields.
std::string fields(const std::array<std::int32_t, 2>& g, const std::array<std::int32_t, 2>& l) {
  return " " + formatter::iw(g[0], 3) + " " + formatter::iw(g[1], 3) + " {" + " " + formatter::iw(l[0], 3) + " " +
         formatter::iw(l[1], 3) + "} ";
}

// A parent's ID in 10 columns (blank when the link is absent).
std::string parent_id(std::span<const std::string> ids, std::int32_t p) {
  return p == missing ? std::string(10, ' ') : formatter::aw(ids[ix(p)], 10);
}

}  // namespace

namespace label_drop {

bool genof4(std::int32_t c, std::int32_t f, std::int32_t m, std::int32_t t, const sampler_state::genotype_set& set,
            sampler_state::founder_label_set& labels, std::span<const std::uint8_t> untyped,
            std::vector<std::int32_t>& states) {
  auto& lab = labels[ix(c)];
  if (t != missing) {
    lab = labels[ix(t)];
    return true;
  }
  const std::int32_t g1 = set[ix(c)][0], g2 = set[ix(c)][1];
  std::int32_t codes[5] = {0, 1, 2, 3, 4};
  for (std::int32_t d = 1; d <= 4; ++d) {
    // Bit 1 of the code picks the father's second label and bit 2 the mother's. Code 1 gives
    // father's second and mother's first, 3 gives both second, and 4, with neither bit set, gives
    // both first.
    const std::int32_t code = genedrop_sim::next_code(codes, d);
    const std::int32_t pat = labels[ix(f)][(code & 1) ? 1 : 0];
    const std::int32_t mat = labels[ix(m)][(code & 2) ? 1 : 0];
    // An untyped child can carry whatever it is handed, so the first code drawn is used and no
    // state is fixed.
    if (untyped[ix(c)] != 0) {
      lab = {pat, mat};
      return true;
    }
    std::int32_t& x = states[ix(pat)];
    std::int32_t& y = states[ix(mat)];
    if (pat == mat) {
      // One gene copy reached the child through both parents (inbreeding):
      // it carries one allele, so only a homozygote fits.
      if (g1 != g2 || (x > 0 && x != g1)) continue;
      x = g1;
      lab = {pat, pat};
      return true;
    }
    if (x < 0 && y < 0) {
      // With both alleles still open, a coin decides which label carries g1: a draw of 0.3 gives 1
      // and 0.7 gives 2. The cap keeps a draw that rounds up to 1 within range.
      std::int32_t o = static_cast<std::int32_t>(2.0f * rngs::random()) + 1;
      if (o > 2) o = 2;
      if (o == 1) {
        lab = {pat, mat};
        x = g1;
        y = g2;
      } else {
        lab = {mat, pat};
        x = g2;
        y = g1;
      }
      return true;
    }
    // Only the mother's allele is fixed. It must be one of the child's two, and the father's label
    // is then fixed to the other: for genotype 1/3 and y = 3, x becomes 1.
    if (x < 0) {
      if (y == g1) {
        lab = {mat, pat};
        x = g2;
        return true;
      }
      if (y == g2) {
        lab = {pat, mat};
        x = g1;
        return true;
      }
      continue;
    }
    if (y < 0) {
      if (x == g2) {
        lab = {mat, pat};
        y = g1;
        return true;
      }
      if (x == g1) {
        lab = {pat, mat};
        y = g2;
        return true;
      }
      continue;
    }
    // Both alleles are fixed, so they must match the genotype in one order or the other; nothing
    // is left to draw.
    if (x == g1 && y == g2) {
      lab = {pat, mat};
      return true;
    }
    if (y == g1 && x == g2) {
      lab = {mat, pat};
      return true;
    }
  }
  // A code that does not fit is passed over before anything is written, so states are unchanged
  // when all four fail.
  return false;
}

void fill2(std::int32_t size, sampler_state::genotype_set& set, sampler_state::founder_label_set& labels,
           std::span<const std::uint8_t> untyped, const std::vector<std::int32_t>& states) {
  for (std::int32_t k = 1; k <= size; ++k) {
    if (untyped[ix(k)] == 0) continue;
    auto& lab = labels[ix(k)];
    // A state not fixed is still negative, and its size is the allele it currently has. Labels {5,
    // 2} with states 4 and -1 give genotype 1/4 and labels {2, 5}.
    std::int32_t a = std::abs(states[ix(lab[0])]), b = std::abs(states[ix(lab[1])]);
    if (b < a) {
      std::swap(a, b);
      std::swap(lab[0], lab[1]);
    }
    set[ix(k)] = {a, b};
  }
}

int fsimped(std::int32_t iteration, std::string_view pedname, std::int32_t size, std::int32_t nfound,
            std::span<const std::string> ids, const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
            const std::vector<std::int32_t>& twin, sampler_state::genotype_set& set,
            sampler_state::founder_label_set& labels, std::span<const std::uint8_t> untyped,
            std::vector<std::int32_t>& states, std::int32_t plevel) {
  for (std::int32_t k = 1; k <= nfound; ++k) {
    // Founder 3, for example, owns labels 5 and 6. A typed founder's states are positive from here
    // on and genof4 never alters a fixed state, so they need no reset on a restart.
    labels[ix(k)] = {2 * k - 1, 2 * k};
    states[ix(2 * k - 1)] = set[ix(k)][0];
    states[ix(2 * k)] = set[ix(k)][1];
  }
  // The visiting list sits in the work vector after the states.
  const std::int32_t nvisit = size - nfound;
  // With 10 members and 4 founders the list takes entries 9 to 14. Founder labels end at 8, so
  // writing states cannot disturb it.
  std::int32_t* visit = states.data() + 2 * nfound;  // visit[1..nvisit]
  for (std::int32_t j = 1; j <= nvisit; ++j) visit[j] = nfound + j;
  // One first attempt and 2000 restarts, as each failed attempt takes one off.
  std::int32_t budget = 2001;
  std::int32_t failed = missing;
  while (budget > 0) {
    for (std::int32_t k = 1; k <= nfound; ++k) {
      if (untyped[ix(k)] == 0) continue;
      // Alleles fixed by the failed attempt are opened again. The values come from set, which
      // stays unchanged until fill2 runs.
      states[ix(2 * k - 1)] = -set[ix(k)][0];
      states[ix(2 * k)] = -set[ix(k)][1];
    }
    for (std::int32_t k = nfound + 1; k <= size; ++k) labels[ix(k)] = {missing, missing};
    failed = missing;
    for (;;) {
      rngs::permut(nvisit, visit);
      bool waiting = false, progress = false;
      for (std::int32_t j = 1; j <= nvisit && failed == missing; ++j) {
        const std::int32_t c = visit[j];
        if (labels[ix(c)][0] != missing) continue;
        const std::int32_t f = fa[ix(c)], m = mo[ix(c)];
        // A child can be labelled only after both parents. Those met too early in the shuffled
        // order wait for another pass.
        if (f == missing || m == missing || labels[ix(f)][0] == missing || labels[ix(m)][0] == missing) {
          waiting = true;
          continue;
        }
        if (genof4(c, f, m, twin[ix(c)], set, labels, untyped, states)) progress = true;
        else failed = c;
      }
      if (failed != missing || !waiting) break;
      // Members that wait on a link that can never be followed: no restart
      // would label them, so the proposal is given up at once.
      if (!progress) {
        failed = visit[1];
        // The decrement below brings this to 0 and so ends the outer loop.
        budget = 1;
        break;
      }
    }
    if (failed == missing) {
      fill2(size, set, labels, untyped, states);
      return status::ok;
    }
    --budget;
  }
  if (plevel >= 1) {
    outstream::line();
    outstream::line("NOTE:  In iteration " + formatter::iw(iteration, 4) + " of the Metropolis algorithm,");
    outstream::line("       simulation of ibd had to restart due to individual " +
                    formatter::aw(text::rtrim(ids[ix(failed)]), 8) + " in pedigree " + text::pad(pedname, 25));
    outstream::line();
  }
  if (plevel >= 2) {
    for (std::int32_t k = 1; k <= size; ++k) {
      const char flag = untyped[ix(k)] != 0 ? 'T' : 'F';
      std::string l = formatter::aw(ids[ix(k)], 10);
      if (k <= nfound) l += "       x       x";
      else l += parent_id(ids, fa[ix(k)]) + parent_id(ids, mo[ix(k)]);
      outstream::line(l + fields(set[ix(k)], labels[ix(k)]) + flag);
    }
  }
  // No attempt reached fill2, so set still holds the genotypes passed in, and only the labels are
  // drawn anew.
  return simibd(2, pedname, size, nfound, fa, mo, twin, set, labels);
}

}  // namespace label_drop
