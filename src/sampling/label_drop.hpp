// The whole-pedigree proposal of the genotype sampler: founder-allele labels
// are dropped through the pedigree in random order while the alleles behind
// them are fixed only as far as typed members demand, and the untyped
// members' genotypes are then rebuilt from the labels.
//
// founder_allele_states: entry l (1..2 nfound) is the allele position behind
// founder label l; a positive value is fixed, a negative -a not fixed yet
// (currently a).  It lives in the caller's integer work vector of 2 x maxsiz
// entries, whose entries 2 nfound + 1 .. nfound + size also hold the
// visiting list of the nonfounders while the labels are dropped.
//
// Indices are pedigree-relative (member k is dataset individual
// num(ped-1) + k); ids[k] and untyped[k] are member k's ID and untyped flag.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sampling/sampler_state.hpp"

namespace label_drop {

// Labels child c of f and m in the proposal: a co-twin link t (not missing)
// copies the co-twin's labels; otherwise the four transmission codes are
// tried in random order and the first whose labels the child can carry is
// used.  An untyped child takes (father's, mother's) label; a typed child
// needs labels whose states give its genotype (an unfixed state is fixed to
// the allele it must carry, column j of the labels carrying the allele of
// column j of the genotype).  False when no code fits.
[[nodiscard]] bool genof4(std::int32_t c, std::int32_t f, std::int32_t m, std::int32_t t,
                          const sampler_state::genotype_set& set, sampler_state::founder_label_set& labels,
                          std::span<const std::uint8_t> untyped, std::vector<std::int32_t>& states);

// Every untyped member's genotype becomes the alleles behind its two labels,
// the smaller first, its labels swapped with them so that each label stays
// with its allele.  Typed members keep their genotypes.
void fill2(std::int32_t size, sampler_state::genotype_set& set, sampler_state::founder_label_set& labels,
           std::span<const std::uint8_t> untyped, const std::vector<std::int32_t>& states);

// The "ibd" proposal: set is on entry a copy of the current genotypes and is
// rewritten for the untyped members.  Labels are dropped in random order by
// genof4, a fresh shuffle each pass; a member that cannot be labelled starts
// everything again, up to 2000 times.  When the restarts run out (reported at
// plevel >= 1, the members listed at plevel >= 2) the labels are dropped
// conditionally on the unchanged genotypes instead, so that the proposal
// equals the current state.  iteration is the sampler's step (messages only).
// status::ok, or simibd's status when that last drop fails.
[[nodiscard]] int fsimped(std::int32_t iteration, std::string_view pedname, std::int32_t size, std::int32_t nfound,
                          std::span<const std::string> ids, const std::vector<std::int32_t>& fa,
                          const std::vector<std::int32_t>& mo, const std::vector<std::int32_t>& twin,
                          sampler_state::genotype_set& set, sampler_state::founder_label_set& labels,
                          std::span<const std::uint8_t> untyped, std::vector<std::int32_t>& states,
                          std::int32_t plevel);

}  // namespace label_drop
