// Genotype elimination (Lange-Goradia).  For one diploid marker every member
// of a pedigree gets the set of genotypes legal for him: his own genotype
// when typed, every pair of the pedigree's candidate alleles when untyped.
// The sets are pruned nuclear family by nuclear family until nothing
// changes.  An emptied set is a Mendelian inconsistency, possibly spanning
// generations; it is reported with the family drawing and the relatives'
// problem genotype sets.  Members left with one legal genotype may then be
// imputed, and at the highest imputation level every untyped member is given
// a genotype one at a time, each choice propagated before the next.
//
// The pooled allele 10043 (the letter "+") stands for every allele of the
// locus that no typed member of the pedigree carries; it appears in the sets
// and, at imputation level 3, negated in the dataset (frequency look-ups read
// an unlisted negative allele as the most frequent one).
//
// Arguments shared by the routines:
//   mode      imputation level (`set imp`): 0 eliminate only; 1 and 2 also
//             store uniquely determined genotypes as observed; 3 stores them
//             filled in and imputes every untyped member sequentially;
//   locus     the locus name (blank-padded or trimmed), q its storage column
//             (locpos; genotypes in columns q and q+1);
//   xlinked   an X-linked marker: untyped males (sex 1) carry homozygous
//             genotypes only, and sons are matched against the mother alone;
//   k         pedigree number; members are numbered 1..size within it;
//   nproblems data-problem count: grows by the number of sets emptied;
//   nimputed  grows by one per genotype imputed at modes 1..3;
//   plevel    print level: > 0 imputation notes, >= 2 the phenoset tables,
//             > 2 every iteration, <= -2 inconsistencies counted silently.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace genotype_elimination {

inline constexpr std::int32_t pooled_allele = 10043;

// Per member of the current pedigree (slot 0 unused, room for the largest
// pedigree): count[m] the number of legal genotypes; chain[m] for the first
// child m of a sibship the first child of the next sibship (size + 1 after
// the last), negated once the sibship can no longer change.
struct Member_table {
  std::vector<std::int32_t> count;
  std::vector<std::int32_t> chain;
};

// The legal genotype sets of the members of one pedigree.  Member m's
// entries e = 1..width are at ((m-1) * width + e - 1) * 2 (first allele) and
// + 1 (second).  Entries 1..count[m] are the legal genotypes: allele codes
// (kind 1) or allele positions in the record (kind 0).  A pruning writes an
// end mark (first allele 0) after the list as it stood before; the
// problem-phenoset report reads that older list.
struct Genotype_sets {
  std::int32_t width = 0;    // entries per member: largest set + 1
  std::int32_t members = 0;  // members with room
  int kind = 1;              // 1 allele codes, 0 allele positions
  std::vector<std::int32_t> g;
  std::vector<std::int32_t> poscode;  // kind 0: allele code of each position
  // Scratch keep flags of one Lange-Goradia step.
  std::vector<std::uint8_t> keepf, keepm, keepc;
  // Scratch of one pedigree: the candidate alleles (cand, with the record
  // position of each in candpos, 0 for none), the typed genotype of each
  // member (typed1/typed2, missing untyped), MZ set sources, seen alleles.
  std::vector<std::int32_t> cand, candpos, typed1, typed2, twinsrc;
  std::vector<std::uint8_t> seen;

  std::int32_t& a1(std::int32_t m, std::int32_t e) {
    return g[(static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(width) + static_cast<std::size_t>(e - 1)) * 2];
  }
  std::int32_t& a2(std::int32_t m, std::int32_t e) {
    return g[(static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(width) + static_cast<std::size_t>(e - 1)) * 2 + 1];
  }
  std::int32_t a1(std::int32_t m, std::int32_t e) const {
    return g[(static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(width) + static_cast<std::size_t>(e - 1)) * 2];
  }
  std::int32_t a2(std::int32_t m, std::int32_t e) const {
    return g[(static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(width) + static_cast<std::size_t>(e - 1)) * 2 + 1];
  }
};

// What becomes of a pedigree found inconsistent at a locus (allele-list
// kind 1).  By default its members all get the one filled-in state -c/-c.
// keep: its genotypes are left as they are, for a caller that stops on the
// problem and so must not have overwritten anything.  discarded: when given,
// grows by the number of observed genotypes that the filled-in state
// replaces, so a caller that goes on can report what was dropped.
struct Inconsistency_policy {
  bool keep = false;
  std::int32_t* discarded = nullptr;
};

// exclude_onelocus for every locus whose type passes locus_types::isactdip,
// in table order.  plain, when given, is what mendel_check::check just
// found of the unchanged dataset: at a locus it marks, every member's
// genotype is one of two alleles and no child misfits his parents, which
// is then taken as read.
void exclude(int mode, std::int32_t nloci, const std::vector<std::string>& loc,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
             ped_class::Ped_data& work, std::int32_t& nproblems, std::int32_t& nimputed, int plevel,
             const Inconsistency_policy& policy = {},
             const std::vector<std::uint8_t>* plain = nullptr);

// One locus over all pedigrees with at least one non-founder.  Frequencies
// come from the observed members of the active pedigrees.  No observed
// allele: every genotype that is not observed becomes -1/-1; one allele a:
// -a/-a.  Observed genotypes (of inactive pedigrees) are never overwritten.
void exclude_onelocus(int mode, std::int32_t q, std::string_view locus, std::int32_t loctype,
                      ped_class::Ped_data& work, std::int32_t& nproblems, std::int32_t& nimputed,
                      int plevel, const Inconsistency_policy& policy = {});

// One pedigree.  kind 1 builds the candidate alleles from those carried by
// the pedigree's observed members (with the pooled allele when two or more
// alleles of the record are unseen) and stores codes in the sets; kind 0
// uses every allele of the record and stores positions.  On return
// members.count and the sets hold the pruned legal genotypes; nproblems has
// grown when the pedigree is inconsistent.  With kind 1 an inconsistent
// pedigree's members all get -c/-c (c the smallest allele of the record)
// unless the policy says keep; kind 0 leaves the dataset alone.  The storage
// grows as needed.
void exclude_oneped(int mode, int kind, std::string_view locus, std::int32_t q, bool xlinked,
                    std::int32_t k, ped_class::Ped_data& work, const alleles_class::Allele_data& buf,
                    Member_table& members, Genotype_sets& sets, std::int32_t& nproblems,
                    std::int32_t& nimputed, int plevel, const Inconsistency_policy& policy = {});

// The legal genotypes of every member of pedigree k at one marker (column
// q) as pairs of allele positions of buf, the smaller first: legal[m] for
// m = 1..size, legal resized to hold them.  Elimination by positions reads
// the dataset and writes nothing back, an inconsistent pedigree keeping its
// observed genotypes; false when the pedigree is inconsistent there.
//   Member_table t; Genotype_sets s; Position_sets legal;
//   if (legal_positions("m1", q, k, work, buf, t, s, plevel, legal)) ... legal[m]
using Position_sets = std::vector<std::vector<std::array<std::int32_t, 2>>>;
[[nodiscard]] bool legal_positions(std::string_view locus, std::int32_t q, std::int32_t k,
                                   ped_class::Ped_data& work, const alleles_class::Allele_data& buf,
                                   Member_table& members, Genotype_sets& sets, int plevel, Position_sets& legal);

// The elimination loop over the sibships of pedigree k; stops at the first
// inconsistency, which it reports (plevel >= -1) and counts.
void exc(std::string_view locus, bool xlinked, std::int32_t q, std::int32_t k,
         ped_class::Ped_data& work, Member_table& members, Genotype_sets& sets,
         std::int32_t& nproblems, int plevel);

// One Lange-Goradia step on the nuclear family father x mother with children
// first..last (member numbers within pedigree k).  changed is set when a set shrank;
// nempty counts the sets left empty.
void landg(bool xlinked, std::int32_t father, std::int32_t mother, std::int32_t first,
           std::int32_t last, std::int32_t k, const ped_class::Ped_data& work,
           Member_table& members, Genotype_sets& sets, bool& changed, std::int32_t& nempty);

// Keeps the genotypes of member m whose flag keep[e] is set, moving them to
// the front in their order, writes the end mark after the old list of count
// entries and returns the new count.
std::int32_t prune(std::int32_t m, std::int32_t count, Genotype_sets& sets,
                   const std::vector<std::uint8_t>& keep);
// Exchanges entries e1 and e2 of member m.
void swapg(std::int32_t m, std::int32_t e1, std::int32_t e2, Genotype_sets& sets);

// The phenoset table of pedigree k.
void wrset(std::string_view locus, std::int32_t k, const ped_class::Ped_data& work,
           const Member_table& members, const Genotype_sets& sets);
// The problem-phenoset report of the sibship father x mother, children
// first..last (members of pedigree k).
// father, mother, first and last are dataset indices.  At an X marker
// (xlinked) a son's alleles are not looked for in his father's genotypes.
void famset(std::int32_t q, std::int32_t k, const ped_class::Ped_data& work, std::int32_t father,
            std::int32_t mother, std::int32_t first, std::int32_t last, std::string_view locus,
            const Member_table& members, const Genotype_sets& sets, bool xlinked = false);
// One line of that report for member m; base = num(k-1).
void indset(std::int32_t m, std::int32_t q, std::int32_t base, const ped_class::Ped_data& work,
            const Member_table& members, const Genotype_sets& sets);
// Length of member m's list up to the end mark (the list before its last
// pruning); 0 when there is no end mark.
void cntbad(std::int32_t m, std::int32_t& count, const Genotype_sets& sets);
// True when allele equals either allele of one of member m's first count
// genotypes.
bool allinset(std::int32_t m, std::int32_t allele, std::int32_t count, const Genotype_sets& sets);
// "Parent <ped>-<parent> does not carry the "<allele>" allele found in child
// <ped>-<child>." (" cannot carry the " when the parent is not observed).
void wroddall(std::string_view ped, std::string_view parent_id, std::string_view child_id,
              std::int32_t allele, bool parent_observed);

}  // namespace genotype_elimination
