// Gene dropping through whole pedigrees: the null-hypothesis pseudosamples
// behind the Monte Carlo P-values.  Founder alleles are drawn from the
// marker's cumulative frequencies and passed to children at random; MZ
// co-twins copy the first twin of their set; at an X-linked marker males
// carry one allele (stored in both slots) and sons receive theirs from
// their mother.
//
// Two genotype layouts (see genedrop.hpp for genotype_set):
//  - pedigree layout: row k is member k of the pedigree (dataset individual
//    num(i-1)+k); used by simped, xsimped, cisimped and the label drop;
//  - dataset layout: row j is dataset individual j; used by csimped so that
//    a caller can hold every pedigree at once.
// Rows hold allele positions (1..nall) of the marker's Allele_data, the
// smaller first; missing means not drawn.  The callers size the arrays (at
// least size+1, or nobs+1, rows); nothing here allocates except pedibd and
// cisimped, which need small per-call work arrays.
//
// Every draw comes from rngs::random in a fixed order, so fixed seeds
// reproduce every pseudosample.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "numerics/genedrop.hpp"

namespace genedrop_sim {

// Founder-allele labels, same shape as genotype_set: founder k of the
// pedigree carries labels 2k-1 and 2k, everybody else the labels inherited.
using founder_label_set = genedrop::genotype_set;

// The son's two slots both get one allele of his mother: her first when a
// uniform deviate exceeds 0.5, else her second (one draw).
void mumson(std::int32_t son, std::int32_t mother, genedrop::genotype_set& g);
// Exchanges a and b so that a <= b.
inline void order(std::int32_t& a, std::int32_t& b) {
  if (a > b) {
    const std::int32_t t = a;
    a = b;
    b = t;
  }
}

// X-linked drop through pedigree i: a male founder draws one allele (both
// slots), a female or unknown-sex founder two; a son carries one of his
// mother's alleles in both slots; a daughter gets genoff (her father's
// single allele fills both of his slots).
void xsimped(std::int32_t i, const ped_class::Ped_data& work,
             const alleles_class::Allele_data& alleles, genedrop::genotype_set& g);
// Conditional re-drop in pedigree i (dataset layout): every non-founder
// whose father and mother are both unmarked (mask 0) is drawn again from
// its parents' current rows (co-twins copy, with xlinked nonzero males get
// mumson); all other rows keep what the caller put there.  mask holds one
// flag per dataset individual (slot 0 unused): the transmission tests pass
// their untyped flags.
void csimped(std::int32_t i, const ped_class::Ped_data& work, const std::vector<std::uint8_t>& mask,
             genedrop::genotype_set& g, std::int32_t xlinked);

// Labels child c (pedigree-relative) from parents f and m consistently with
// the complete genotype set: the four transmission codes are tried in random
// order and the first that gives the child's genotype is used, column j of
// the labels carrying the allele of column j of the genotype.  A co-twin
// link t (not missing) copies the co-twin's labels.  status 0 on success; 1,
// after the inconsistency message, when no transmission fits.
// The transmission code to try at draw d = 1..4 of a random order of the four
// (codes[1..4] starting as 1, 2, 3, 4): position trunc((5 - d) u) + d
// (capped at 4) gives the code, and the code at position d moves there, so
// that every code is tried at most once.  One draw.
inline std::int32_t next_code(std::int32_t (&codes)[5], std::int32_t d) {
  std::int32_t k = static_cast<std::int32_t>(static_cast<float>(5 - d) * rngs::random()) + d;
  if (k > 4) k = 4;
  const std::int32_t code = codes[k];
  codes[k] = codes[d];
  return code;
}

void genof2(std::string_view pedname, std::int32_t c, std::int32_t f, std::int32_t m,
            std::int32_t t, const genedrop::genotype_set& set, genedrop_sim::founder_label_set& labels, int& status);
// simibd on pedigree i of the dataset with its workpointers links; its status.
[[nodiscard]] int pedibd(std::int32_t mode, std::int32_t i, const ped_class::Ped_data& work,
            const genedrop::genotype_set& set, genedrop_sim::founder_label_set& labels);
// Drop conditional on the inheritance pattern at a conditioning marker
// (storage column condcol, frequencies cond): that marker's genotypes of
// pedigree i are loaded (setting the members' untyped flags), founder
// labels are dropped conditionally on them, each founder label gets a new
// allele state from the tested marker's frequencies, and each member's row
// (pedigree layout) is the states of its two labels, smaller first.  A
// member left unlabelled gets missing, and the status is simibd's.
[[nodiscard]] int cisimped(std::int32_t i, std::int32_t condcol, const alleles_class::Allele_data& tested,
              const alleles_class::Allele_data& cond, ped_class::Ped_data& work, genedrop::genotype_set& g);

// The work arrays of cisimped, kept by a caller that drops pseudosample
// after pseudosample, so that the drops allocate only when a pedigree is
// larger than any before it.
struct Cisimped_room {
  genedrop::genotype_set set;
  founder_label_set labels;
  std::vector<std::int32_t> state, fa, mo, twin;
};
// cisimped with the caller's work arrays.
[[nodiscard]] int cisimped(std::int32_t i, std::int32_t condcol, const alleles_class::Allele_data& tested,
                           const alleles_class::Allele_data& cond, ped_class::Ped_data& work,
                           genedrop::genotype_set& g, Cisimped_room& room);

// The marker whose inheritance pattern the drops of an association test
// follow (`ibd <mar>`): its storage column (missing: the ordinary drops),
// its frequencies, and the dataset, whose filled-in genotypes at the marker
// and untyped flags the conditioned drops rewrite.  Each pseudosample first
// draws the untyped members' genotypes at the marker again
// (genotype_probs::newstart), then drops each pedigree with cisimped.
struct Ibd_marker {
  std::int32_t col = basics::missing;
  const alleles_class::Allele_data* freqs = nullptr;
  ped_class::Ped_data* work = nullptr;
};
inline bool conditioned(const Ibd_marker& m) { return m.col != basics::missing && m.freqs != nullptr && m.work != nullptr; }
// Whether the drops can follow m, tried once before a scan: the untyped
// members' genotypes drawn (newstart), then the labels of every active
// pedigree dropped once on the genotypes.  status::ok, or the first
// failure after its message: newstart's (an untyped member without
// starting genotype), or simibd's (genotypes that do not fit the
// pedigree).
[[nodiscard]] int ibd_usable(const Ibd_marker& m, std::int32_t plevel);

}  // namespace genedrop_sim

// Autosomal drop through pedigree i (pedigree layout): each founder in order
// gets two `found` draws (smaller first); every non-founder is then drawn
// from its parents (genoff) or copies its MZ co-twin (gencopy), in passes
// over the members until all are drawn (one pass when parents precede
// children).
void simped(std::int32_t i, const ped_class::Ped_data& work,
            const alleles_class::Allele_data& alleles, genedrop::genotype_set& g);

// Drops founder-allele labels through one pedigree of size members, the
// first nfound founders.  fa, mo, twin: pedigree-relative links from
// workpointers.  mode 1 unconditional (genoff/gencopy on labels); mode 2
// conditional on the complete genotype set (genof2), restarting up to ten
// attempts on an inconsistency and then reporting "Failed in simibd after
// <n> restarts!" and leaving the member (and its descendants) unlabelled;
// any other mode only sets the founders' labels and clears the rest.
// status::ok when every member is labelled (always in the other modes);
// status::inconsistent when a member stays unlabelled (an inconsistency
// given up on, or a link that cannot be followed), status::interrupted
// when a pending interrupt ended the passes first.
[[nodiscard]] int simibd(std::int32_t mode, std::string_view pedname, std::int32_t size, std::int32_t nfound,
            const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
            const std::vector<std::int32_t>& twin, const genedrop::genotype_set& set,
            genedrop_sim::founder_label_set& labels);
