// The Mendelian consistency check of nuclear families.  `check` walks every
// marker of every pedigree: genotypes impossible for the carrier's sex at Y
// and X markers, children that their typed parents cannot produce, and
// sibships that no parental genotypes can explain.  Each problem is reported
// and either counted as a data problem (error dropping off) or removed with
// the whole family's genotypes (error dropping on).  The per-marker rate of
// pedigrees with errors goes into the per-locus statistic store, and two
// tables list the pedigrees and markers with errors.
//
// Arguments shared by the routines:
//   loc, loctyp, locpos, locnotes  the locus table arrays (slot 0 unused);
//                  loctyp may be a substitute array in which the loci to be
//                  skipped carry the dropped flag (16);
//   work           the dataset; genotypes may be set missing;
//   errdrop        the error-dropping level (`set err`): 0 off, above 0 on;
//   ndiscard       discarded-genotype count, grows by one per genotype that
//                  error dropping removes from a sibship;
//   nproblems      data-problem count, grows by one per problem counted
//                  (only with error dropping off, and for X/Y errors);
//   plevel         the print level: >= 0 family reports, -1 "Possible
//                  Mendelian error" lines instead, <= -2 no per-child notes.
// Individuals are dataset indices; messages name them as pedigree-ID.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"

namespace mendel_check {

// Error codes of a sibship.
inline constexpr int mendel_multigeneration = 10;  // passed by genotype elimination
inline constexpr int mendel_parent_child = 11;
inline constexpr int mendel_parent_child_again = 12;
inline constexpr int mendel_sibship = 13;
inline constexpr int mendel_too_many_alleles = 14;

// The parent-child trios of the dataset, pedigree by pedigree, made once
// for a walk over many markers (the family structure does not change from
// marker to marker).  Trio t is child[t] of father[t] and mother[t]
// (dataset indices, 0 for a parent not in the dataset); pedigree k's trios
// are first[k]..first[k+1]-1.
// two_generations[k]: every parent in pedigree k is one of its founders and
// no member has an MZ co-twin, so that its legal genotypes at a marker are
// settled by each child's fit to his parents alone.
struct Trios {
  std::vector<std::int32_t> child, father, mother;
  std::vector<std::int32_t> first;              // [1..nped+1]
  std::vector<std::uint8_t> two_generations;    // [1..nped]
  std::uint64_t misfits = 0;  // bit c*16+f*4+m: child code c misfits parent codes f, m
};
void make_trios(const ped_class::Ped_data& work, Trios& trios);

// At an autosomal marker held as ped_class::two_allele_codes gives them
// (code[i] for member i, over every member of pedigrees from..last), sets
// flag[k] for k in from..last to 1 when a typed child of pedigree k does not
// fit his typed parents: both typed, not a genotype they can give; one
// typed, no allele shared with him.  0 otherwise: then, with at most two
// alleles, some genotypes of the untyped parents explain every sibship, so
// that the check has nothing to report or change there, nor has genotype
// elimination in a two-generation pedigree.  Returns whether any flag is 1.
bool misfit_pedigrees(const Trios& trios, const std::uint8_t* code, std::int32_t from,
                      std::int32_t last, std::uint8_t* flag);

// The check.  mode 1 tests every pedigree, mode 0 only those whose activity
// level is positive.  locstat of every listed marker (any locus whose type
// has neither the trait bit 8 nor the dropped bit 16) receives
// (pedigrees with errors at it) / nped; the caller opens the store first.
// A pending interrupt ends the pedigree loop; rates and tables then cover
// the pedigrees done.
// plain, when given, gets slots 0..nloci: 1 for a marker that
// ped_class::two_allele_codes holds as exactly two alleles over every member
// and at which no child misfits his parents (misfit_pedigrees over every
// pedigree), which the check therefore left unchanged; 0 for every other
// locus, and for every locus when the dataset is too large to be screened
// in one block.  Genotype elimination run next can take it as read.
void check(int mode, std::int32_t nloci, const std::vector<std::string>& loc,
           const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
           const std::vector<std::string>& locnotes, std::vector<double>& locstat,
           ped_class::Ped_data& work, std::int32_t errdrop, std::int32_t& ndiscard,
           std::int32_t& nproblems, int plevel, std::vector<std::uint8_t>* plain = nullptr);

// Sibship test: inconsistent := 1 when no admissible genotype of the untyped
// parent(s) explains every typed child, else 0.  state: 0 neither parent
// typed, 1 father only, 2 mother only (3, both typed, is not tested here).
// Candidate genotypes are the unordered pairs of alleles[1..nall]; at an X
// marker (xlinked) the father is hemizygous.  Children are c1[1..nch],
// c2[1..nch] with hemi[1..nch] nonzero for a hemizygous child.
void nuchek(bool xlinked, int state, std::int32_t f1, std::int32_t f2, std::int32_t m1,
            std::int32_t m2, std::int32_t nch, const std::vector<std::int32_t>& c1,
            const std::vector<std::int32_t>& c2, const std::vector<std::int32_t>& hemi,
            std::int32_t nall, const std::vector<std::int32_t>& alleles, int& inconsistent);

// True when every typed child 1..nch can descend from parents f1/f2 and
// m1/m2 (parcon non-zero); stops at the first child that cannot.
bool shipcon(std::int32_t f1, std::int32_t f2, std::int32_t m1, std::int32_t m2, std::int32_t nch,
             const std::vector<std::int32_t>& c1, const std::vector<std::int32_t>& c2,
             const std::vector<std::int32_t>& hemi);

// True when x1/x2 and y1/y2 share an allele.
bool opcon(std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2);

// Reports one sibship: plevel >= 0 the family report (describe); otherwise a
// "Possible Mendelian error" line for the father, the mother and the index
// child, or every child first..last when there is no index child (0).
void famerr(std::string_view locus, std::int32_t q, bool xlinked, std::int32_t k,
            const ped_class::Ped_data& work, std::int32_t father, std::int32_t mother,
            std::int32_t index_child, std::int32_t first, std::int32_t last, int code, int plevel);

// "<ped>-<id> <locus> <genotype> Possible Mendelian error" for individual i
// when its first allele (columns q and r) is not missing.
void inderr(std::int32_t i, std::string_view locus, std::int32_t q, std::int32_t r,
            const ped_class::Ped_data& work);

// remove for the father, the mother and every individual first..last.
void remfam(std::int32_t father, std::int32_t mother, std::int32_t first, std::int32_t last,
            std::int32_t q, ped_class::Ped_data& work, std::int32_t& ndiscard);

// Sets individual i's genotype to missing when it is observed, counting it.
// Filled-in genotypes are left alone.
void remove(std::int32_t i, std::int32_t q, ped_class::Ped_data& work, std::int32_t& ndiscard);

// The family report of a sibship (parents father and mother, children
// first..last) with the message of the code; code 10 adds the
// grandparents' drawing.
void describe(std::string_view locus, std::int32_t q, bool xlinked, std::int32_t k,
              const ped_class::Ped_data& work, std::int32_t father, std::int32_t mother,
              std::int32_t first, std::int32_t last, int code);

}  // namespace mendel_check
