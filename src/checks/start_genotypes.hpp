// Starting genotypes.  Every untyped member of every active pedigree gets a
// filled-in (negated) genotype at every active diploid marker, drawn so that
// the whole pedigree is Mendelian-consistent with its typed members: founder
// genes are labelled, the labels are dropped down the pedigree with random
// choices and matched against the observed genotypes, and the labels still
// free at the end take alleles drawn from the allele frequencies.  The
// pedigree samplers and peeling routines start from this configuration.
//
// Labels: founder j carries the gene labels 2j-1 and 2j; at an X-linked
// marker a male founder carries one gene, the label 2j-1 for both copies, so
// that a filled-in male is always homozygous.  Non-founders receive one
// label from each parent (sons at an X marker their mother's label twice);
// the later member of an MZ set takes his co-twin's labels, so that MZ twins
// get the same genotype.  Label alleles are allele positions in the
// frequency record.
//
// Draws from rngs::random in a fixed order (markers, pedigrees, trials,
// members, combinations, free labels): a given seed reproduces the result.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/rngs.hpp"

namespace start_genotypes {

// Work arrays of one pedigree, members 1..n (slot 0 unused, room for the
// largest pedigree).
struct Start_arrays {
  std::vector<std::int32_t> fa, mo, twin;  // pedigree-relative pointers (workpointers)
  std::vector<std::int32_t> obs1, obs2;    // observed genotype as allele positions, missing untyped
  std::vector<std::int32_t> lab1, lab2;    // the member's two gene labels, missing while clear
  std::vector<std::int32_t> labelall;      // [1..2f] allele position of each label, missing free
  rngs::Run draws;                         // the draws, worked out a run at a time
  // [i]: the first four choices of a shuffle of genof3 that starts at
  // deviate i of the run that follows the seeds first_four_origin (when
  // known).
  std::array<std::uint32_t, rngs::Run::length + 1> first_four{};
  std::array<std::int32_t, 3> first_four_origin{};
  bool first_four_known = false;
};

// All active diploid markers (locus_types::isactdip) of all active
// pedigrees.  maxtry (`set sta`, at least 1 trial is made) bounds the trials
// per pedigree and marker; buf is the caller's allele record, refilled by
// freq for each marker; a pedigree without a consistent configuration is
// reported and adds 1 to nproblems, its untyped members keeping their
// previous genotypes.  A marker with no observed allele gives every genotype
// that is not observed -1/-1, one with a single allele a -a/-a (inactive
// pedigrees included).  plevel > 1 lists every failed trial.
void start(std::int32_t maxtry, std::int32_t nloci, const std::vector<std::string>& loc,
           const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
           ped_class::Ped_data& work, alleles_class::Allele_data& buf, std::int32_t& nproblems,
           int plevel);

// The allele positions of the byte values of a one-byte SNP column that
// have been looked up for one marker's record (0 not yet), kept across the
// pedigrees of that marker.  Only lookups without a report are kept.
struct Byte_positions {
  std::array<std::int32_t, 256> pos{};
};

// Loads the observed genotypes of dataset individuals first..last (column q)
// as allele positions into obs1/obs2[1..]; members not observed get
// missing/missing.  An observed allele the record does not list is reported on
// standard output.  memo, when given, holds the lookups of this marker made
// so far (cleared by the caller when the marker changes).
void dattoset(std::int32_t first, std::int32_t last, std::int32_t q, const ped_class::Ped_data& work,
              const alleles_class::Allele_data& buf, std::vector<std::int32_t>& obs1,
              std::vector<std::int32_t>& obs2, Byte_positions* memo = nullptr);

// One consistent labelling of a pedigree of n members, the first f founders,
// in at most maxtry trials.  sex[j] is member j's sex code.  failing is
// missing on success, else the member at whom the last trial failed.
void startone(std::int32_t maxtry, const alleles_class::Allele_data& buf, std::int32_t n,
              std::int32_t f, const std::int32_t* sex, Start_arrays& a, std::int32_t& failing,
              int plevel);

// Labels non-founder `member` from his parents: the eight choices of the
// father's label, the mother's label and the orientation are tried in random
// order until one agrees with the member's observed genotype, binding free
// labels to his alleles.  A hemizygous member takes his mother's label
// twice.  failing = missing on success, else member.
void genof3(std::int32_t member, std::int32_t father, std::int32_t mother, bool hemizygous,
            Start_arrays& a, std::int32_t& failing);

// Gives every label still free an allele (from an observed carrier, else a
// draw from the frequencies) and stores the genotypes of the members not
// observed (dataset individuals first..last, column q) as the codes of their
// labels' alleles, smaller first, negated.
void fillin(const alleles_class::Allele_data& buf, std::int32_t n, std::int32_t f, Start_arrays& a,
            std::int32_t first, std::int32_t last, std::int32_t q, ped_class::Ped_data& work);

}  // namespace start_genotypes
