/*
 * Estimates by repeated label drops how often the two genes of a member descend from one founder
 * gene. wrhbd walks the pedigrees and picks one of three ways to drop: simibd in mode 1 when
 * nobody is typed, simibd in mode 2 when everybody is, and the Metropolis sampler otherwise. In
 * each case count_equal adds to the counts after a drop, and the counts over the drops made become
 * the estimates. The work vectors are sized once from maxsiz and shared by the pedigrees, so
 * counts is cleared and the genotypes are loaded anew for each one.
 */
#include "sampling/hbd.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/genedrop_sim.hpp"
#include "sampling/metropolis.hpp"
#include "sampling/sampler_state.hpp"

namespace hbd {

namespace {

using basics::ix;
using basics::missing;

void left_out(const ped_class::Ped_data& work, std::int32_t p, std::string_view why) {
  outstream::line("NOTE:  Pedigree " + std::string(text::rtrim(work.pedigree[ix(p)])) + " left out: " +
                  std::string(why));
}

}  // namespace

void count_equal(std::int32_t size, const std::vector<std::array<std::int32_t, 2>>& labels,
                 std::vector<std::int32_t>& counts) {
  for (std::int32_t k = 1; k <= size; ++k) {
    const auto& l = labels[ix(k)];
    // Two missing labels are equal as well, so the first test keeps an unlabelled member from
    // counting as homozygous by descent.
    if (l[0] != missing && l[0] == l[1]) ++counts[ix(k)];
  }
}

void wrhbd(std::int32_t marker, std::int32_t trait, std::int32_t iter, std::int32_t burnin,
           const alleles_class::Allele_data& alleles, ped_class::Ped_data& work, Relationship relationship,
           std::int32_t plevel) {
  const bool listing = trait == missing || plevel > 1;
  // At least one drop is asked for, since the estimates are divided by the drops made.
  if (iter < 1) iter = 1;
  if (listing) outstream::line("Pedigree   ID          HBD    F       Gtp");
  const std::int32_t maxsiz = work.maxsiz;
  sampler_state::genotype_set current;
  sampler_state::founder_label_set labels;
  sampler_state::chain_scratch scratch;
  sampler_state::setup_chain(maxsiz, current, labels, scratch);
  // The packed triangle is used from index 1, hence the extra entry: 3 members need 3 x 4 / 2 = 6
  // elements and get 7. The product is formed in 64 bits so that a large maxsiz does not overflow
  // it.
  std::vector<double> rel(ix(static_cast<std::int64_t>(maxsiz) * (maxsiz + 1) / 2 + 1));
  std::vector<std::int32_t> counts(ix(maxsiz + 1));
  sampler_state::genotype_freqs gfreqs(ix(alleles.ngtp + 1), 0.0);
  if (alleles.nall > 0) alleles_class::genot(alleles, gfreqs);
  sampler_state::untyped_matings matings;

  for (std::int32_t p = 1; p <= work.nped; ++p) {
    const std::int32_t base = work.num[ix(p - 1)];
    const std::int32_t size = work.num[ix(p)] - base;
    const std::int32_t nf = work.nfound[ix(p)];
    // Members of a pedigree that gets no estimate are set to missing, so that values already in
    // the trait column are not taken for estimates.
    auto clear_trait = [&] {
      if (trait == missing) return;
      for (std::int32_t k = 1; k <= size; ++k) ped_class::plocus_el(work, base + k, trait) = basics::missing_real;
    };
    if (work.actset[ix(p)] < 1) {
      clear_trait();
      continue;
    }
    if (interrupt::irupt > 0) break;
    std::fill(counts.begin(), counts.end(), 0);
    std::int32_t nuntyped = 0;
    sampler_state::loadset(marker, p, alleles, work, current, nuntyped);
    bool started = true;
    for (std::int32_t k = 1; k <= size; ++k) {
      if (work.untyped[ix(base + k)] == 0) continue;
      // Testing the first position from below and the second from above covers both as long as a
      // pair has its smaller position first. One member out of range is enough to keep the chain
      // from starting.
      if (current[ix(k)][0] < 1 || current[ix(k)][1] > alleles.nall) started = false;
    }
    const std::int32_t ntyped = size - nuntyped;
    relationship(p, work, rel);
    sampler_state::workpointers(p, work, scratch.fa, scratch.mo, scratch.twin);
    int st = status::ok;
    // The drops made; an interrupt ends the loops, and the estimates are
    // the shares among the drops made.
    std::int32_t drops = 0;
    const auto more = [&](std::int32_t it) { return it <= iter && st == status::ok && interrupt::irupt == 0; };
    if (ntyped == 0) {
      for (std::int32_t it = 1; more(it); ++it) {
        st = simibd(1, work.pedigree[ix(p)], size, nf, scratch.fa, scratch.mo, scratch.twin,
                                  current, labels);
        count_equal(size, labels, counts);
        drops = it;
      }
    } else if (!started) {
      left_out(work, p, "an untyped member has no starting genotype.");
      clear_trait();
      continue;
    } else if (nuntyped == 0) {
      // Every genotype known: only the labels are drawn.  Any untyped
      // member, founder or not, is sampled below.
      for (std::int32_t it = 1; more(it); ++it) {
        st = simibd(2, work.pedigree[ix(p)], size, nf, scratch.fa, scratch.mo, scratch.twin,
                                  current, labels);
        if (st == status::ok) count_equal(size, labels, counts);
        // Set even when the drop failed, so that a failure on the first drop reaches the note
        // below instead of the break for drops == 0.
        drops = it;
      }
    } else {
      sampler_state::tabmat(p, work, matings);
      if (plevel >= 3) {
        outstream::line();
        outstream::line("Metropolis simulation of pedigree " + text::pad(work.pedigree[ix(p)], 25));
        outstream::line("Untyped Individuals: " + formatter::iw(nuntyped, 4));
        outstream::line("Possible genotypes : " + formatter::iw(alleles.ngtp, 4));
        outstream::line("UnT x UnT matings  : " + formatter::iw(matings.npairs, 4));
        outstream::line("Burn-in (iters)    : " + formatter::iw(burnin, 4));
      }
      std::int32_t outcome = 0;
      // Burn-in steps move the chain held in current but add nothing to counts or drops, and they
      // run at print level 0.
      for (std::int32_t it = 1; it <= burnin && st == status::ok && interrupt::irupt == 0; ++it)
        st = metropolis::drop(it, p, work, matings, alleles, gfreqs, current, labels, scratch, outcome, 0);
      // Each step ends with a label drop conditional on its new genotypes.
      for (std::int32_t it = 1; more(it); ++it) {
        st = metropolis::drop(it, p, work, matings, alleles, gfreqs, current, labels, scratch, outcome, plevel);
        if (st == status::ok) count_equal(size, labels, counts);
        drops = it;
      }
      if (st == status::ok)
        for (std::int32_t k = 1; k <= size; ++k) {
          if (work.untyped[ix(base + k)] == 0) continue;
          // current holds positions in the allele list, which are turned into allele codes here;
          // the minus sign marks them as filled in. A position whose code is 104 is stored as
          // -104.
          ped_class::put_geno(base + k, marker, marker + 1, work, -alleles.alleles[ix(current[ix(k)][0])],
                              -alleles.alleles[ix(current[ix(k)][1])]);
        }
    }
    // Interrupted before its first drop, the pedigree has no estimate.
    if (st == status::interrupted || drops == 0) break;
    if (st != status::ok) {
      left_out(work, p, "its genotypes are inconsistent.");
      clear_trait();
      continue;
    }
    for (std::int32_t k = 1; k <= size; ++k) {
      const std::int32_t i = base + k;
      // The divisor is the number of drops made, not iter: 30 equal pairs in 120 drops give 0.25
      // even if 1000 drops were asked for.
      const double h = static_cast<double>(counts[ix(k)]) / drops;
      if (trait != missing) ped_class::plocus_el(work, i, trait) = h;
      if (!listing) continue;
      // Diagonal element k sits at k(k-1)/2 + k, so member 3 is read from element 6; a value of
      // 1.0625 there gives F = 0.0625.
      const double f = rel[ix(static_cast<std::int64_t>(k) * (k - 1) / 2 + k)] - 1.0;
      std::int32_t a1 = missing, a2 = missing;
      // An untyped member is listed with a missing genotype, even when a filled-in one has just
      // been stored for it.
      if (work.untyped[ix(i)] == 0) ped_class::get_geno(i, marker, marker + 1, work, a1, a2);
      outstream::line(text::pad(work.pedigree[ix(p)], 10) + " " + text::pad(work.id[ix(i)], 10) +
                      " " + formatter::fw(h, 6, 4) + " " + formatter::fw(f, 6, 4) + " " +
                      wrgtp(a1, a2, '/', "", 1, 7));
    }
  }
}

}  // namespace hbd
