/*
 * Estimates a marker's allele frequencies from pedigree founders by alternating sampling and
 * counting. mcfreq first screens the pedigrees and loads their starting genotypes into one table
 * indexed by dataset individual. Each cycle then turns the current frequencies into genotype
 * frequencies, counts founder alleles (directly, or averaged over sampler steps where a founder is
 * untyped) and moves the frequencies towards the counted shares through step_factor and relaxed.
 * The work is done on a copy of the allele record, and the caller's record is written only after
 * at least one cycle has finished.
 */
#include "sampling/mcem_freq.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "sampling/metropolis.hpp"
#include "sampling/sampler_state.hpp"

namespace mcem_freq {

namespace {

using basics::ix;
using basics::missing;

// What the cycles know of one pedigree.
struct Pedigree_state {
  // Set by the screening pass and cleared for good when the sampler rejects the pedigree's
  // genotypes.
  bool used = false;
  // When true the founders are counted straight from the table and the sampler is not run.
  bool founders_typed = false;
};

void left_out(const ped_class::Ped_data& work, std::int32_t p, std::string_view why) {
  outstream::line("NOTE:  Pedigree " + std::string(text::rtrim(work.pedigree[ix(p)])) + " left out of MCEM: " +
                  std::string(why));
}

// The cycle's frequencies after the cycle number, twelve to a line.
void list_cycle(std::int32_t r, const alleles_class::Allele_data& a) {
  std::string l = formatter::iw(r, 4) + " ";
  for (std::int32_t k = 1; k <= a.nall; ++k) {
    // Breaks before the 13th, 25th, ... frequency; continuation lines carry no cycle number.
    if (k > 1 && (k - 1) % 12 == 0) {
      outstream::line(l);
      l.clear();
    }
    l += " " + formatter::fw(a.freqs[ix(k)], 5, 3);
  }
  outstream::line(l);
}

}  // namespace

double step_factor(std::int32_t r, std::int32_t ncycles, bool accelerated) {
  // With 10 cycles the factor is 2 at r = 1, 1.2 at r = 5 and 1 from r = 6. The last cycle always
  // lies past ncycles / 2, even when there is just one, so a full run ends on the plain counted
  // shares.
  if (!accelerated || r > ncycles / 2) return 1.0;
  return (r + 1.0) / r;
}

double relaxed(double p, double share, double h) {
  // A factor of 1 lands on the share itself. A larger one overshoots: p = 0.25, share = 0.05 and h
  // = 2 give -0.15, which becomes 0.01. After such a replacement the frequencies need not sum to 1
  // until a cycle with factor 1.
  const double q = p - h * (p - share);
  if (q < 0.0) return 0.01;
  if (q > 1.0) return 0.99;
  return q;
}

void mcfreq(std::int32_t marker, std::int32_t iter, std::int32_t emiter, ped_class::Ped_data& work,
            alleles_class::Allele_data& alleles, std::int32_t plevel) {
  const std::int32_t nall = alleles.nall;
  if (nall < 1) return;
  if (iter < 1) iter = 1;
  if (emiter < 1) emiter = 1;
  const std::int32_t nobs = work.nped > 0 ? work.num[ix(work.nped)] : 0;

  // The chains of all pedigrees, by dataset individual, so that each one
  // continues from cycle to cycle.
  std::vector<std::array<std::int32_t, 2>> table(ix(nobs + 1), {missing, missing});
  sampler_state::genotype_set current;
  sampler_state::founder_label_set labels;
  sampler_state::chain_scratch scratch;
  // Sized once for the largest pedigree, as the same chain tables serve all of them in turn.
  sampler_state::setup_chain(work.maxsiz, current, labels, scratch);
  std::vector<Pedigree_state> peds(ix(work.nped + 1));

  std::int32_t untyped_founders = 0, usable = 0, nfounders = 0, typed_founders = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    const std::int32_t base = work.num[ix(p - 1)];
    const std::int32_t size = work.num[ix(p)] - base;
    if (work.actset[ix(p)] < 1 || size < 1) continue;
    std::int32_t nuntyped = 0;
    sampler_state::loadset(marker, p, alleles, work, current, nuntyped);
    bool founders_typed = true, started = true;
    for (std::int32_t k = 1; k <= size; ++k) {
      table[ix(base + k)] = current[ix(k)];
      if (work.untyped[ix(base + k)] == 0) continue;
      // Founders come first in a pedigree, as members 1..nfound.
      if (k <= work.nfound[ix(p)]) {
        founders_typed = false;
        ++untyped_founders;
      }
      if (current[ix(k)][0] < 1) started = false;
    }
    // With nobody typed there is nothing to learn from, so the pedigree is skipped without a note.
    if (nuntyped == size) continue;
    if (!started) {
      left_out(work, p, "an untyped member has no starting genotype.");
      continue;
    }
    peds[ix(p)] = {true, founders_typed};
    ++usable;
    nfounders += work.nfound[ix(p)];
    for (std::int32_t k = 1; k <= work.nfound[ix(p)]; ++k)
      if (work.untyped[ix(base + k)] == 0) ++typed_founders;
  }
  if (usable == 0) {
    outstream::line("NOTE:  No pedigrees usable for MCEM!");
    return;
  }

  const bool sampling = untyped_founders > 0;
  // With all founders typed the counts do not depend on the frequencies, so repeating the cycle
  // would change nothing.
  const std::int32_t ncycles = sampling ? emiter : 1;
  alleles_class::Allele_data now = alleles;
  // The start is uniform, whatever frequencies the caller's record holds.
  for (std::int32_t k = 1; k <= nall; ++k) now.freqs[ix(k)] = 1.0 / nall;
  sampler_state::genotype_freqs gfreqs(ix(now.ngtp + 1), 0.0);
  std::vector<double> counts(ix(nall + 1)), own(ix(nall + 1));
  sampler_state::untyped_matings matings;
  std::int32_t done = 0;
  bool stop = false;

  for (std::int32_t r = 1; r <= ncycles && !stop; ++r) {
    if (interrupt::irupt > 0) break;
    std::fill(counts.begin(), counts.end(), 0.0);
    metropolis::proposal_tally accepted{}, made{};
    // Refreshed once per cycle, so all pedigrees in it are sampled under the same frequencies.
    alleles_class::genot(now, gfreqs);
    for (std::int32_t p = 1; p <= work.nped && !stop; ++p) {
      if (!peds[ix(p)].used) continue;
      const std::int32_t base = work.num[ix(p - 1)];
      const std::int32_t size = work.num[ix(p)] - base;
      const std::int32_t nf = work.nfound[ix(p)];
      if (peds[ix(p)].founders_typed) {
        for (std::int32_t k = 1; k <= nf; ++k) {
          counts[ix(table[ix(base + k)][0])] += 1.0;
          counts[ix(table[ix(base + k)][1])] += 1.0;
        }
        continue;
      }
      // The untyped flags are the sampler's: set them for this pedigree.
      for (std::int32_t k = 1; k <= size; ++k) {
        current[ix(k)] = table[ix(base + k)];
        work.untyped[ix(base + k)] = ped_class::observed(base + k, marker, work) ? 0 : 1;
      }
      sampler_state::tabmat(p, work, matings);
      if (plevel >= 2) {
        outstream::line();
        outstream::line("Metropolis simulation of pedigree " + text::pad(work.pedigree[ix(p)], 25));
      }
      // Kept apart from counts until the pedigree has finished, so a failure midway adds nothing
      // to the cycle.
      std::fill(own.begin(), own.end(), 0.0);
      int st = status::ok;
      for (std::int32_t it = 1; it <= iter; ++it) {
        // An interrupt abandons the cycle: the frequencies stay those of
        // the last cycle completed.
        if (interrupt::irupt > 0) {
          st = status::interrupted;
          break;
        }
        std::int32_t outcome = 0;
        st = metropolis::drop(it, p, work, matings, now, gfreqs, current, labels, scratch, outcome, plevel);
        if (st != status::ok) break;
        metropolis::cntprop(outcome, accepted, made);
        for (std::int32_t k = 1; k <= nf; ++k) {
          // Over iter steps a founder adds 2 in all, the same as a typed founder counted directly.
          // An allele carried once in 30 of 100 samples adds 0.3.
          own[ix(current[ix(k)][0])] += 1.0 / iter;
          own[ix(current[ix(k)][1])] += 1.0 / iter;
        }
      }
      if (st == status::interrupted) {
        stop = true;
        break;
      }
      if (st != status::ok) {
        left_out(work, p, "its genotypes are inconsistent.");
        peds[ix(p)].used = false;
        // The founders leave the totals along with their counts; otherwise the shares would be
        // divided by too many gene copies.
        nfounders -= nf;
        for (std::int32_t k = 1; k <= nf; ++k)
          if (work.untyped[ix(base + k)] == 0) --typed_founders;
        continue;
      }
      // The next cycle resumes from this state, which is why no burn-in is run.
      for (std::int32_t k = 1; k <= size; ++k) table[ix(base + k)] = current[ix(k)];
      for (std::int32_t a = 1; a <= nall; ++a) counts[ix(a)] += own[ix(a)];
    }
    // An abandoned cycle must not update the frequencies, and with no founders left the share
    // below would divide by 0.
    if (stop || nfounders < 1) break;
    const double h = step_factor(r, ncycles, sampling);
    for (std::int32_t a = 1; a <= nall; ++a)
      now.freqs[ix(a)] = relaxed(now.freqs[ix(a)], counts[ix(a)] / (2.0 * nfounders), h);
    done = r;
    if (plevel >= 1) {
      metropolis::wrprop(r, accepted, made);
      list_cycle(r, now);
    }
  }
  if (plevel >= 1) outstream::line();
  if (done == 0) {
    if (nfounders < 1)
      outstream::line("NOTE:  No pedigrees usable for MCEM!");
    else if (stop)
      outstream::line("NOTE:  Interrupted before the first MCEM cycle ended: frequencies not estimated.");
    return;
  }

  double cum = 0.0;
  alleles.maxall = alleles.minall = 1;
  for (std::int32_t a = 1; a <= nall; ++a) {
    const double f = now.freqs[ix(a)];
    alleles.freqs[ix(a)] = f;
    cum += f;
    // The last entry is set to exactly 1, whatever rounding or replaced frequencies did to the
    // sum.
    alleles.cumfreqs[ix(a)] = a == nall ? 1.0 : cum;
    // Both comparisons read values already rewritten in this loop, since maxall and minall never
    // run ahead of a. Being strict, they keep the first allele on ties.
    if (f > alleles.freqs[ix(alleles.maxall)]) alleles.maxall = a;
    if (f < alleles.freqs[ix(alleles.minall)]) alleles.minall = a;
  }
  // Two gene copies per founder used, sampled founders included.
  alleles.ncopies = 2 * nfounders;
  alleles.ntyped = typed_founders;
}

}  // namespace mcem_freq
