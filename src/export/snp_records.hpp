// What the genotype writers share about SNPs still held as the records of a
// fileset just read (ped_class::Pending_snps): their allele frequencies from
// the records' code counts, so that a writer reads the records themselves
// instead of having the store's columns written first.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace snp_records {

// The runs first, last (pairs in turn) of the members of active pedigrees.
std::vector<std::int32_t> active_runs(const ped_class::Ped_data& ped);

// Whether a record's counts give a locus of type t its alleles as the
// frequency routine would: not for X-linked or haploid loci.
bool counted_from_codes(std::int32_t t);

// Writes the store's columns out when a marker among loci[from..] of the
// locus table still held as a record is of a kind its counts do not serve.
// Returns status::ok or the failing write's status (reported by it).
[[nodiscard]] int settle_uncounted(ped_class::Ped_data& ped, const std::vector<std::int32_t>& loci,
                                   std::size_t from);

// The unweighted frequencies of the marker at q of type t into buf: from
// its record (codes: the record's code counts over the runs) when one is
// held, else by the frequency routine (codes left 0).  Returns the record
// (1 + index), 0 when none.
std::int32_t marker_freq(const ped_class::Ped_data& ped, std::int32_t q, std::int32_t t,
                         const std::vector<std::int32_t>& runs, alleles_class::Allele_data& buf,
                         std::array<std::int64_t, 5>& codes);

}  // namespace snp_records
