// One step of the Markov chain Monte Carlo sampler of the untyped members'
// genotypes in one pedigree at one marker.  A step makes, with probability
// 3/60, one Metropolis proposal that moves many genotypes at once (kind 1
// "ibd": redrop the whole inheritance; 2 "mut": change the alleles behind
// one to four founder labels; 3 "swi": switch the two allele lineages of a
// heterozygous child through its untyped ancestors) and accepts or rejects
// it; kind 4 "loc" makes none.  Then, always, five Gibbs sweeps redraw each
// untyped member alone, and each untyped founder couple jointly, from the
// exact conditional distribution given their relatives; last, founder-allele
// labels are dropped conditionally on the new genotypes so that callers can
// score identity by descent.
//
// Every draw comes from rngs::random in a fixed order: one seed gives one
// chain.  Indices are pedigree-relative (member k is dataset individual
// num(ped-1) + k).  Only rows of members flagged untyped change; the flags
// must stay as they are while a chain runs.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "sampling/sampler_state.hpp"

namespace metropolis {

// Labels of the four kinds of step.
inline constexpr const char* proplab[5] = {"", "ibd", "mut", "swi", "loc"};

// Proposals made or accepted, per kind (slot 0 unused).
using proposal_tally = std::array<std::int32_t, 5>;

// The kind of step a uniform deviate u picks: trunc(60 u) + 1, every value
// above 4 becoming 4.
inline std::int32_t kind_of(float u) {
  const auto k = static_cast<std::int32_t>(60.0f * u) + 1;
  return k > 4 ? 4 : k;
}

// One step.  work: the dataset with the pedigree's untyped flags set;
// matings its untyped founder matings (tabmat); freqs the marker's genotype
// frequencies; current the chain's state, complete for every member (in/out);
// labels the founder-allele labels of the new state (out); scratch sized by
// setup_chain.  outcome: the kind made, negated when its proposal was
// rejected.  Prints every proposal at plevel >= 3 and the sampled genotypes
// at plevel >= 2.  The status of the last label drop: status::ok, or the
// failure of a state that no inheritance explains (labels left missing).
// No step is taken (outcome 0, nothing changed) with status::too_small when
// the tables hold fewer rows than the pedigree has members, and with
// status::incomplete when a member's genotype is missing or not one of the
// marker's alleles.
[[nodiscard]] int drop(std::int32_t iteration, std::int32_t ped, const ped_class::Ped_data& work,
                       const sampler_state::untyped_matings& matings, const alleles_class::Allele_data& alleles,
                       const sampler_state::genotype_freqs& freqs, sampler_state::genotype_set& current,
                       sampler_state::founder_label_set& labels, sampler_state::chain_scratch& scratch,
                       std::int32_t& outcome, std::int32_t plevel);

// The Metropolis ratio of a proposal, capped at 1: for every untyped
// founder the ratio of its proposed and current genotype frequencies, for
// every nonfounder that of the ways its proposed and current genotypes come
// from its parents'.  A nonfounder that the current state cannot explain
// but the proposal can (a zero denominator) makes it 1.
double acceptance(std::int32_t size, std::int32_t nfound, const std::vector<std::int32_t>& fa,
                  const std::vector<std::int32_t>& mo, std::span<const std::uint8_t> untyped,
                  const sampler_state::genotype_freqs& freqs, const sampler_state::genotype_set& current,
                  const sampler_state::genotype_set& proposal);

// Gibbs redraw in set of member p alone (q == p) or of the untyped founder
// couple p (father), q (mother), from the genotypes' conditional
// distribution given the parents' genotypes (a nonfounder) or the
// frequencies (a founder) and the children's genotypes.  Where the data
// around them are inconsistent (all weights zero) the first candidate their
// children allow stays, or the last one tried when none is allowed.
void simnuc(std::int32_t p, std::int32_t q, std::int32_t size, std::int32_t nfound, const std::vector<std::int32_t>& fa,
            const std::vector<std::int32_t>& mo, const alleles_class::Allele_data& alleles,
            const sampler_state::genotype_freqs& freqs, sampler_state::genotype_set& set);

// Uniform redraw of the founder couple p, q among their joint genotypes that
// every child of theirs allows; a couple that no joint genotype fits keeps
// its genotypes.
void simpar(std::int32_t p, std::int32_t q, const alleles_class::Allele_data& alleles, std::int32_t size,
            std::int32_t nfound, const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
            sampler_state::genotype_set& set);

// The "mut" proposal: one to four founder labels get new alleles in every
// member that carries them, drawn again until no typed member changes.
void mutate(const alleles_class::Allele_data& alleles, std::int32_t size, std::int32_t nfound,
            const sampler_state::genotype_set& current, const sampler_state::founder_label_set& labels,
            sampler_state::genotype_set& proposal, std::span<const std::uint8_t> untyped);

// The "swi" proposal: for a heterozygous nonfounder with untyped parents,
// the allele lineages behind its two alleles are exchanged in its untyped
// ancestors, as far as their labels follow them; at most size attempts,
// after which the proposal is a copy of the current state.
void switch_lineages(std::int32_t size, std::int32_t nfound, const sampler_state::genotype_set& current,
                     const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
                     const sampler_state::founder_label_set& labels, sampler_state::genotype_set& proposal,
                     std::span<const std::uint8_t> untyped);

// Adds the step's outcome to the tallies: one proposal made of kind
// |outcome|, and one accepted when the outcome is positive.
inline void cntprop(std::int32_t outcome, proposal_tally& accepted, proposal_tally& made) {
  const std::int32_t k = outcome < 0 ? -outcome : outcome;
  if (k < 1 || k > 4) return;
  ++made[static_cast<std::size_t>(k)];
  if (outcome > 0) ++accepted[static_cast<std::size_t>(k)];
}

// One line of tallies: "MCMC proposals:" after an empty line when k < 1,
// else "DROP " and k; then per kind its label, the number made and the
// fraction accepted.
void wrprop(std::int32_t k, const proposal_tally& accepted, const proposal_tally& made);

}  // namespace metropolis
