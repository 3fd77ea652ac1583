// Family assembly: one pedigree as the pedigree reader collected it, turned
// into a checked, complete pedigree in founder-first order and appended to
// the reader's two scratch files.
//
// The reader's pedigree buffer (a Ped_data set up for one pedigree) holds
// records 1..n in reading order: fa and mo hold ID-table entries (missing for
// a founder), sex 1, 2 or missing, and the allele, phenotype and SNP rows the
// data.  The buffer's id array is the pedigree's ID table: entries 1..m in
// order of first appearance, 25-character IDs, with
//   indx[1..m]  the entries in ascending ID order (kept by tabid);
//   key1[r]     the entry of record r's own ID;
//   ord[e]      the record carrying entry e;
//   key2[e]     how many records carry entry e (0: named only as a parent).
// IDs compare as 25-character blank-padded texts, byte by byte.
//
// Scratch records written per pedigree kept: on the pedigree unit the name
// (25), member count and founder count; on the member unit, per member in
// the sorted order, the ID (25), father and mother positions within the
// pedigree (from 1, missing for founders), sex, the allele row (numloc[2]
// int16) and the phenotype row (numloc[3] reals), followed by the SNP row
// (numloc[1] bytes) when there are SNP columns.
//
// Records without SNP bytes, few enough to be held in memory, may be kept
// in two byte buffers instead of the units (see Kept), laid out the same.
//
// Individuals are named "<pedigree>-<id>" (both trimmed) in every message.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"
#include "input/scratch_records.hpp"

namespace famassembly {

// Looks id up in ids[1..m] through indx.  Found: entry := its number and
// count[entry] += inc.  Otherwise it becomes entry m+1 (m grows) with
// count inc, placed into indx at its sorted position.
void tabid(std::string_view id, std::int32_t& m, std::vector<std::int32_t>& indx,
           std::vector<std::string>& ids, std::vector<std::int32_t>& count, std::int32_t inc,
           std::int32_t& entry);
// The entry of id in ids[1..m], 0 when it is not there.
std::int32_t findid(std::string_view id, std::int32_t m, const std::vector<std::int32_t>& indx,
                    const std::vector<std::string>& ids);

// The SNP bytes of the records of a pedigree being read, `width`
// (numloc[1]) a record, kept record by record in the order they are read
// and written instead of in the buffer's SNP store.  Where a byte matrix of
// that many rows would be held in a file (the `set vir` threshold), the rows
// go to a scratch file of rows, record r's at (r-1)*width, and only the row
// at hand is in memory; otherwise all are, at the same offsets.  A row is
// always written whole before it is read, so the rows start unfilled.
struct Snp_bytes {
  std::size_t width = 0;
  std::int32_t records = 0;                // room
  std::unique_ptr<std::int8_t[]> rows;     // in memory
  int unit = 0;                            // in a file: its scratch unit
  std::vector<std::int8_t> row;            // in a file: the row at hand
  Snp_bytes() = default;
  Snp_bytes(const Snp_bytes&) = delete;
  Snp_bytes& operator=(const Snp_bytes&) = delete;
  ~Snp_bytes();
};
// Room for `records` rows of `width` bytes, in memory or in a scratch file
// as above.  Returns 0, or nonzero when neither could be had (reported for
// a file; the caller reports memory).
[[nodiscard]] int snp_bytes_open(Snp_bytes& s, std::int32_t records, std::size_t width);
// Frees the rows (and deletes a scratch file); the destructor does too.
void snp_bytes_close(Snp_bytes& s);
// True when the rows are in a scratch file.
inline bool snp_bytes_in_file(const Snp_bytes& s) { return s.unit != 0; }
// The bytes to fill for record r (1..records): its row in memory, the row
// at hand in a file; snp_bytes_put then stores them.
std::span<std::int8_t> snp_bytes_fill(Snp_bytes& s, std::int32_t r);
// Stores record r's row just filled; false when the scratch file lost it.
[[nodiscard]] bool snp_bytes_put(Snp_bytes& s, std::int32_t r);
// Record r's row; empty when the scratch file could not give it back.
std::span<const std::int8_t> snp_bytes_get(Snp_bytes& s, std::int32_t r);

// Where processfam puts the pedigrees it keeps: the pedigree and member
// records on the two scratch units, or, in memory, back to back in two byte
// buffers, which spares the files' writes and their reading back.  The
// records are the same either way; SNP rows go to the units only.
struct Kept {
  int wrk = 0, wrk2 = 0;                  // the units (in_memory false)
  bool in_memory = false;
  std::vector<char> peds, members;        // in memory: the records written
  std::size_t peds_at = 0, members_at = 0;  // in memory: how far read back
  // In memory, processfam keeps the pedigrees and members in the forms the
  // dataset takes over (slot 0 of each made by the caller): the names and
  // the IDs, parents (positions in the pedigree) and sexes in given, the
  // sizes and founder counts here; the member records hold only the allele
  // and phenotype rows.
  ped_class::Given_members given;
  std::vector<std::int32_t> sizes, founders;
};
// Appends rec's bytes to the pedigree records (members false) or the
// member records; false when they could not be stored.
[[nodiscard]] bool kept_write(Kept& k, bool members, const scratch_records::Recbuf& rec);
// Back to the first record of both; false when a unit cannot be rewound.
[[nodiscard]] bool kept_rewind(Kept& k);
// The next n bytes of the pedigree or member records into rec (taken from
// its start); false when there are fewer.
[[nodiscard]] bool kept_read(Kept& k, bool members, scratch_records::Recbuf& rec, std::size_t n);

// Appends a founder record: n and nfound grow by 1; the record has no
// parents, the given sex and missing data (its SNP bytes in snps 0).
// Returns 0, or nonzero when its SNP bytes could not be stored.
[[nodiscard]] int mkdummy(std::int32_t& n, std::int32_t& nfound, std::int32_t sex,
                          const std::array<std::int32_t, 5>& numloc, ped_class::Ped_data& buffer,
                          Snp_bytes& snps);

// Sex inference and checks (sex checking on): every record of unknown sex
// gets one (from its MZ co-twins, from its partners, by how often it is
// father or mother, or at random), and every pair of parents must be male x
// female; father and mother given the wrong way round are swapped.  The
// twin arguments say which records are MZ twins: phenotype column twincol
// (none when below 1) compared by isaff with code twincode and threshold
// twinval.  err := 1 on an inconsistency (reported).
void addsexes(std::int32_t twincol, std::int32_t twincode, double twinval,
              std::string_view pedname, std::int32_t n, ped_class::Ped_data& buffer,
              const std::vector<std::int32_t>& key1, const std::vector<std::int32_t>& ord,
              std::int32_t& err, std::int32_t plevel);

// Checks, completes, sorts and writes one pedigree (records 1..n of the
// buffer and of snps, nfound of them founders, m ID-table entries).  A
// pedigree with an error is reported and dropped; one kept is counted
// (npeds + 1, nind + n) and written to kept (pedigrees and members; SNP
// rows only on units, never in memory).  n, nfound grow by the founder records made for IDs named only
// as parents; depth receives the generation depth.  Returns 0, or nonzero
// when a scratch write failed.
[[nodiscard]] int processfam(std::int32_t sexchek, std::int32_t twincol, std::int32_t twincode, double twinval,
               Kept& kept, std::int32_t& npeds, std::string_view pedname, std::int32_t& n,
               std::int32_t& nfound, const std::array<std::int32_t, 5>& numloc,
               std::int32_t& nind, ped_class::Ped_data& buffer, Snp_bytes& snps, std::int32_t& m,
               std::int32_t& depth, std::vector<std::int32_t>& ord, std::vector<std::int32_t>& key1,
               std::vector<std::int32_t>& key2, std::int32_t plevel);

}  // namespace famassembly
