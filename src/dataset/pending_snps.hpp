// The SNP-major .bed records of a one-byte SNP store whose columns are
// written later (ped_class::Pending_snps): a fileset is read into the
// records at the speed of the file, the store's pages are touched only
// when an analysis that walks the store needs them, and the allele counts
// are taken from the two-bit codes themselves.
//
// A reader begins the form on a freshly allocated one-byte store in
// memory, reads each record into next_record and keeps it with the SNP's
// position and palette; settle writes every kept record into its columns
// (with set_geno_column, as a reader that writes at once would) and ends
// the form.  Individuals that no sample names keep the store's zero
// (missing).
//   begin(ped, 1, {0, 1, 2}, true, 1); record = next_record(ped);
//   record[0] = 0b1000; keep(ped, -1, {10065/10065, missing, 10065/10071,
//   10071/10071})  ->  settle gives member 1 A/A, member 2 A/G
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dataset/ped_class.hpp"

namespace pending_snps {

// The four 2-bit codes of a record as one code per individual: codes[i-1]
// for the individual i of each sample (sample[j] for the j-th sample, 0
// none: skipped, codes left as they are).  in_order: the samples are the
// individuals 1..samples in turn, so whole bytes are spread at once.
// Returns the calls (codes other than 01) of the samples that name an
// individual, as record_calls does.
std::int64_t decode_record(std::span<const unsigned char> record, std::span<const std::int32_t> sample,
                           bool in_order, std::span<std::uint8_t> codes);
// The calls of the samples that name an individual, without decoding.
std::int64_t record_calls(std::span<const unsigned char> record, std::span<const std::int32_t> sample,
                          bool in_order);

// Starts the form on ped (any form held before is dropped): records of
// reclen bytes whose samples are sample[1..] (as for decode_record), room
// reserved for expected records.  Returns 0, or status::nomem (nothing
// held) when the room cannot be had.
[[nodiscard]] int begin(ped_class::Ped_data& ped, std::size_t reclen, std::span<const std::int32_t> sample,
                        bool in_order, std::int32_t expected);
// The same on room already allocated (room bytes, to be freed with
// std::free), whose first records may already hold what next_record is to
// take in turn (they are then taken without being read again).  Returns 0,
// or status::nomem (nothing held, the room freed) when room is null.
[[nodiscard]] int begin(ped_class::Ped_data& ped, std::size_t reclen, std::span<const std::int32_t> sample,
                        bool in_order, std::unique_ptr<unsigned char[], ped_class::Free_room> records,
                        std::size_t room);
// Where the next record is to be read (reclen bytes), valid until the next
// call that changes the form; past the room reserved it grows (a failure
// to grow throws std::bad_alloc, the form unchanged).
unsigned char* next_record(ped_class::Ped_data& ped);
// Keeps the record just read for the SNP at q (q <= 0), whose code c stands
// for the genotype allele1[c]/allele2[c]; the palette must be one that the
// one-byte store holds (ped_class::snp_storable).
void keep(ped_class::Ped_data& ped, std::int32_t q, const std::array<std::int32_t, 4>& allele1,
          const std::array<std::int32_t, 4>& allele2);
// Writes every kept record into its store columns and ends the form.
// Returns 0, or the status of the write that failed (reported by it).
[[nodiscard]] int settle(ped_class::Ped_data& ped);

// Writes the store columns of the SNP at q from its kept record, which
// stays kept (settle writes the same bytes again); codes and work are the
// caller's room.  Returns 0 (nothing written when no record is kept), or
// the status of the write that failed (reported by it).
[[nodiscard]] int write_column(ped_class::Ped_data& ped, std::int32_t q, std::vector<std::uint8_t>& codes,
                               std::vector<std::int8_t>& work);

// Whether a record is kept for every SNP of the store's first `used` byte
// columns (two a SNP): the columns then hold nothing that settle does not
// write again, save the zeros of the individuals no sample names.
bool holds_every_snp(const ped_class::Ped_data& ped, std::int32_t used);
// Gives the kept records the places of their SNPs after the store's SNP
// columns are renumbered, as packing the loci renumbers them: the SNP of
// new columns 2m-1, 2m (from[2m-1], from[2m], slot 0 unused) was the one of
// the old columns from[2m-1], from[2m].  Records that no new column takes
// are dropped (their room handed back), the others keep their order.
// Only while every SNP of the `used` old columns is a record (as
// holds_every_snp) and no old SNP is taken twice; then the store's first
// `used` columns are cleared as well (their pages handed back: what settle
// writes is all they are to hold), and true.  False, nothing changed,
// otherwise (the store's columns are then to be written and moved).
//   from {0, 3, 4}, records of the SNPs at -1 and -3  ->  one record, for
//   the SNP at -1, the one that was at -3
bool renumber(ped_class::Ped_data& ped, std::int32_t used, std::span<const std::int32_t> from);
// Exchanges the alleles a and b (positive) in the homozygotes of record r
// (1 + index), as exchanging the store's bytes does: a homozygote of a or b
// (whatever the signs) becomes one of the other allele, both with the
// first allele's sign; every other genotype stays.
//   palette {10065/10065, missing, 10065/10071, 10071/10071}, a 10065,
//   b 10071  ->  {10071/10071, missing, 10065/10071, 10065/10065}
void swap_alleles(ped_class::Ped_data& ped, std::int32_t r, std::int32_t a, std::int32_t b);

// The record (1 + its index) kept for the SNP at q, 0 when none is.
inline std::int32_t record_at(std::int32_t q, const ped_class::Ped_data& ped) {
  const ped_class::Pending_snps& p = ped.pending;
  if (p.count == 0 || q > 0) return 0;
  const auto k = static_cast<std::size_t>((1 - q) / 2);
  return k < p.record_of.size() ? p.record_of[k] : 0;
}

// Counts of the codes of record r (1 + index, as record_at gives) over the
// individuals from+1..from+n: counts[c] for the codes 0..3, counts[4] for
// the individuals that no sample names.
void add_code_counts(const ped_class::Ped_data& ped, std::int32_t r, std::int32_t from, std::int32_t n,
                     std::array<std::int64_t, 5>& counts);
// Counts of the codes of a coded SNP column (ped_class::coded_column) over
// the members from+1..from+n: counts[e] for entry e, added.
void add_column_counts(const ped_class::Coded_column& col, std::int32_t from, std::int32_t n,
                       std::array<std::int64_t, 16>& counts);
// The store bytes that record r (1 + index) writes for each code: first[c]
// and second[c] for the codes 0..3, zero for 4 (no sample names him).
//   palette {10065/10065, missing, 10065/10071, 10071/10071} -> first
//   {65, 0, 65, 71, 0}, second {65, 0, 71, 71, 0}
void code_bytes(const ped_class::Ped_data& ped, std::int32_t r, std::array<std::int8_t, 5>& first,
                std::array<std::int8_t, 5>& second);
// Where member i's code is in a record, for code_at: its byte << 4 and its
// shift, or 8 when no sample names him.
inline std::uint32_t code_place(const ped_class::Ped_data& ped, std::int32_t i) {
  const std::int32_t j = ped.pending.member[static_cast<std::size_t>(i)];
  return j == 0 ? 8u : static_cast<std::uint32_t>(j - 1) / 4 << 4 | static_cast<std::uint32_t>(2 * ((j - 1) % 4));
}
// The code at place p of a record (code_place): 0..3, or 4..7 for no sample.
inline unsigned code_at(const unsigned char* record, std::uint32_t p) {
  return ((record[p >> 4] >> (p & 7u)) & 3u) | ((p >> 1) & 4u);
}
// The code of individual i in record r (4 when no sample names him).
inline unsigned member_code(const ped_class::Ped_data& ped, std::int32_t r, std::int32_t i) {
  const ped_class::Pending_snps& p = ped.pending;
  const std::int32_t j = p.member[static_cast<std::size_t>(i)];
  if (j == 0) return 4;
  const unsigned char b = p.records[static_cast<std::size_t>(r - 1) * p.reclen + static_cast<std::size_t>(j - 1) / 4];
  return (b >> (2 * ((j - 1) % 4))) & 3u;
}

}  // namespace pending_snps
