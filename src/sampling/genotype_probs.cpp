/*
 * Fills in missing genotypes at a marker and estimates each member's genotype probabilities by
 * Metropolis sampling, one pedigree at a time. Both entry points expand allele frequencies into
 * genotype frequencies, set up one set of chain buffers reused for successive pedigrees, load a
 * starting state, tabulate the untyped matings and then step the chain. One keeps just the final
 * state as a new starting point; the other averages over the states visited and prints the result
 * or stores it as an allele dose. Loading must come before tabulating, and tabulating before the
 * first step. A pedigree whose chain fails is reported and passed over, so the rest still run.
 */
#include "sampling/genotype_probs.hpp"

#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "sampling/marker_ibd.hpp"
#include "sampling/metropolis.hpp"
#include "sampling/sampler_state.hpp"

namespace genotype_probs {

namespace {

using basics::ix;
using basics::missing;

// Index of an unordered genotype in a lower triangle counted from 1; it needs r[0] <= r[1].
// Genotypes 1/1, 1/2, 2/2, 1/3 get 1, 2, 3, 4, and 2/3 gets 3 * 2 / 2 + 2 = 5.
inline std::int32_t gindex(const std::array<std::int32_t, 2>& r) { return r[1] * (r[1] - 1) / 2 + r[0]; }

void block(std::string_view pedname, std::string_view title, std::int32_t nuntyped, std::int32_t ngtp,
           std::int32_t matings, std::string_view last, std::int32_t steps) {
  outstream::line();
  outstream::line(std::string(title) + text::pad(pedname, 25));
  outstream::line("Untyped Individuals: " + formatter::iw(nuntyped, 4));
  outstream::line("Possible genotypes : " + formatter::iw(ngtp, 4));
  outstream::line("UnT x UnT matings  : " + formatter::iw(matings, 4));
  outstream::line(std::string(last) + formatter::iw(steps, 4));
}

// Relies on founders coming first within a pedigree. num holds cumulative member counts, so with
// num[1] = 5 and num[2] = 12 pedigree 2 is members 6 to 12, and its founders start at 6.
bool founder_untyped(std::int32_t ped, const ped_class::Ped_data& work) {
  const std::int32_t base = work.num[ix(ped - 1)];
  for (std::int32_t k = 1; k <= work.nfound[ix(ped)]; ++k)
    if (work.untyped[ix(base + k)] != 0) return true;
  return false;
}

}  // namespace

// Overwrites the marker in work with completed genotypes. A missing starting value ends the whole
// run with status::incomplete, and pedigrees handled before it keep what was stored; a failing
// chain costs only its own pedigree.
int newstart(std::int32_t marker, const alleles_class::Allele_data& alleles, ped_class::Ped_data& work,
             std::int32_t plevel) {
  sampler_state::genotype_freqs freqs(ix(alleles.ngtp + 1), 0.0);
  alleles_class::genot(alleles, freqs);
  sampler_state::genotype_set current;
  sampler_state::founder_label_set labels;
  sampler_state::chain_scratch scratch;
  sampler_state::setup_chain(work.maxsiz, current, labels, scratch);
  sampler_state::untyped_matings matings;
  for (std::int32_t ped = 1; ped <= work.nped; ++ped) {
    const std::int32_t size = work.num[ix(ped)] - work.num[ix(ped - 1)];
    if (work.actset[ix(ped)] <= 0 || size < 1) continue;
    std::int32_t nuntyped = 0;
    sampler_state::loadset(marker, ped, alleles, work, current, nuntyped);
    // With every founder typed no chain is run, and the state from loadset is stored as it stands.
    if (founder_untyped(ped, work)) {
      if (marker_ibd::start_missing(ped, work, current)) {
        outstream::line("ERROR: Some starting values for genotype imputation missing.");
        return status::incomplete;
      }
      sampler_state::tabmat(ped, work, matings);
      const std::int32_t steps = restart_steps(nuntyped);
      if (plevel >= 3)
        block(work.pedigree[ix(ped)], "Metropolis resimulation of pedigree ", nuntyped, alleles.ngtp,
              matings.npairs, "Iterations         : ", steps);
      int st = status::ok;
      std::int32_t outcome = 0;
      for (std::int32_t t = 1; t <= steps && st == status::ok; ++t)
        st = metropolis::drop(t, ped, work, matings, alleles, freqs, current, labels, scratch, outcome, plevel);
      if (st != status::ok) {
        marker_ibd::left_out(st, work.pedigree[ix(ped)]);
        // Skips the store below, so a half-run state never reaches work.
        continue;
      }
    }
    marker_ibd::store_filled_in(marker, ped, alleles, current, work);
  }
  return status::ok;
}

double dose(const double* prob, std::int32_t nall) {
  double d = nall >= 1 ? 2.0 * prob[1] : 0.0;
  for (std::int32_t j = 2; j <= nall; ++j) d += prob[j * (j - 1) / 2 + 1];
  return d;
}

// A dosecol other than missing receives the dose of each member of a pedigree that completes. An
// unknown allele ends the run at once, without the closing counts.
void mcgpe(std::int32_t marker, std::int32_t dosecol, std::int32_t iter, std::int32_t burnin,
           const alleles_class::Allele_data& alleles, ped_class::Ped_data& work, std::int32_t plevel) {
  if (dosecol == missing || plevel > 0) {
    outstream::line();
    outstream::line("Individual                 Gtp     Genotype Probabilities");
    outstream::line("------------------------- ------- ---------------------------");
  }
  const std::int32_t ngtp = alleles.ngtp, nall = alleles.nall;
  sampler_state::genotype_freqs freqs(ix(ngtp + 1), 0.0);
  alleles_class::genot(alleles, freqs);
  sampler_state::genotype_set current;
  sampler_state::founder_label_set labels;
  sampler_state::chain_scratch scratch;
  sampler_state::setup_chain(work.maxsiz, current, labels, scratch);
  sampler_state::untyped_matings matings;
  metropolis::proposal_tally accepted{}, made{};
  const std::size_t row = ix(ngtp + 1);
  // One row per member and one column per genotype, both counted from 1. With 3 genotypes a row is
  // 4 wide, so member 2 with genotype 3 is at 2 * 4 + 3 = 11.
  std::vector<double> prob(ix(work.maxsiz + 1) * row, 0.0);
  std::int32_t ntyped = 0, nuntyped_all = 0;
  std::string out, gtp;
  const double w = iter > 0 ? 1.0 / iter : 0.0;
  for (std::int32_t ped = 1; ped <= work.nped && interrupt::irupt == 0; ++ped) {
    if (work.actset[ix(ped)] <= 0) continue;
    const std::int32_t base = work.num[ix(ped - 1)];
    const std::int32_t size = work.num[ix(ped)] - base;
    if (size < 1) continue;
    // The table is shared by all pedigrees, so the rows about to be used must be cleared before
    // sums are added to them.
    std::fill(prob.begin(), prob.begin() + static_cast<std::ptrdiff_t>(ix(size + 1) * row), 0.0);
    for (std::int32_t k = 1; k <= size; ++k) {
      const std::int32_t g = base + k;
      if (!ped_class::observed(g, marker, work)) continue;
      std::int32_t a1, a2;
      ped_class::get_geno(g, marker, marker + 1, work, a1, a2);
      if (allele_lookup::find_allele(a1, alleles) < 1 || allele_lookup::find_allele(a2, alleles) < 1) {
        outstream::line();
        outstream::line("ERROR: Unknown allele.  Aborting!");
        return;
      }
    }
    std::int32_t nuntyped = 0;
    sampler_state::loadset(marker, ped, alleles, work, current, nuntyped);
    const std::int32_t typed = size - nuntyped;
    ntyped += typed;
    nuntyped_all += nuntyped;
    // A fully typed pedigree needs no sampling: each member has probability 1 on the loaded
    // genotype.
    if (nuntyped == 0) {
      for (std::int32_t k = 1; k <= size; ++k) prob[ix(k) * row + ix(gindex(current[ix(k)]))] = 1.0;
    } else if (typed == 0) {
      // With nobody typed there is nothing to condition on, so members get the population genotype
      // frequencies directly.
      for (std::int32_t k = 1; k <= size; ++k)
        for (std::int32_t i = 1; i <= ngtp; ++i) prob[ix(k) * row + ix(i)] = freqs[ix(i)];
    } else {
      int st = marker_ibd::start_missing(ped, work, current) ? status::incomplete : status::ok;
      if (st == status::ok) {
        sampler_state::tabmat(ped, work, matings);
        if (plevel >= 3)
          block(work.pedigree[ix(ped)], "Metropolis simulation of pedigree ", nuntyped, ngtp, matings.npairs,
                "Burn-in (iters)    : ", burnin);
      }
      std::int32_t outcome = 0;
      // Burn-in steps move the chain but enter neither the probabilities nor the proposal tally.
      for (std::int32_t t = 1; t <= burnin && st == status::ok && interrupt::irupt == 0; ++t)
        st = metropolis::drop(t, ped, work, matings, alleles, freqs, current, labels, scratch, outcome, 0);
      for (std::int32_t t = 1; t <= iter && st == status::ok; ++t) {
        st = metropolis::drop(t, ped, work, matings, alleles, freqs, current, labels, scratch, outcome, plevel);
        if (st != status::ok) break;
        metropolis::cntprop(outcome, accepted, made);
        // The current state is counted whatever the outcome of the proposal, since a Metropolis
        // chain that stays put must count that state again. Each visit adds 1/iter: 150 visits in
        // 200 iterations give 0.75.
        for (std::int32_t k = 1; k <= size; ++k) prob[ix(k) * row + ix(gindex(current[ix(k)]))] += w;
        if (interrupt::irupt != 0) break;
      }
      if (st != status::ok) {
        marker_ibd::left_out(st, work.pedigree[ix(ped)]);
        continue;
      }
      marker_ibd::store_filled_in(marker, ped, alleles, current, work);
    }
    for (std::int32_t k = 1; k <= size; ++k) {
      const std::int32_t g = base + k;
      const double* p = &prob[ix(k) * row];
      const bool seen = ped_class::observed(g, marker, work);
      // A positive plevel lists everyone. At plevel 0 only unobserved members are listed, and none
      // when doses are being stored; the dose is written either way.
      const bool list = plevel > 0 || (dosecol == missing && plevel == 0 && !seen);
      if (dosecol != missing) ped_class::plocus_el(work, g, dosecol) = dose(p, nall);
      if (!list) continue;
      out = formatter::aw(std::string(text::rtrim(work.pedigree[ix(ped)])) + "--" +
                              std::string(text::trim(work.id[ix(g)])),
                          25);
      out += ' ';
      marker_ibd::prgtp(g, marker, work, gtp, 7);
      out += gtp.substr(0, 7);
      if (dosecol != missing) {
        out += ' ';
        formatter::put_fw(out, dose(p, nall), 6, 4);
        outstream::line(out);
        continue;
      }
      for (std::int32_t i = 1; i <= ngtp; ++i) {
        // Breaks the line before the 16th, 31st and later values, so 21 genotypes take two lines,
        // the second without the member's name.
        if (i > 1 && (i - 1) % 15 == 0) {
          outstream::line(out);
          out.clear();
        }
        out += ' ';
        formatter::put_fw(out, p[i], 6, 4);
      }
      outstream::line(out);
    }
  }
  outstream::line();
  outstream::line("Number of observed genotypes  =" + formatter::iw(ntyped, 7));
  outstream::line("No. of unobserved ungenotypes =" + formatter::iw(nuntyped_all, 7));
  metropolis::wrprop(0, accepted, made);
}

}  // namespace genotype_probs
