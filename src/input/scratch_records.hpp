// Binary scratch files of the dataset rebuilds and of the pedigree reader:
// sequential records of fixed-length texts, 32-bit and 16-bit integers,
// 64-bit reals and SNP bytes, in the machine's own byte order (a scratch
// file never outlives the call that wrote it).  Each record is gathered in
// a reused buffer and written in one transfer; writes and reads are
// checked, so that a full disk or a short file is seen by the caller
// instead of silently corrupting the dataset.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"

namespace scratch_records {

// Makes a new scratch file (a "kv-" name in the current directory) and
// opens it on unit for writing and reading back.  Returns 0, or nonzero
// after an "ERROR: " message.
[[nodiscard]] int open_scratch(int unit);
// Closes the unit and deletes its file.
void close_scratch(int unit);
// Flushes the unit and rewinds it for reading.  Returns 0, or nonzero when
// something written earlier did not reach the file.
[[nodiscard]] int rewind_scratch(int unit);

struct Recbuf {
  std::vector<char> b;
  std::size_t used = 0;  // bytes filled (writing) or taken (reading)
};

inline void rec_clear(Recbuf& r) { r.used = 0; }
inline void rec_bytes(Recbuf& r, const void* p, std::size_t n) {
  if (r.b.size() < r.used + n) r.b.resize(r.used + n + 256);
  if (n > 0) std::memcpy(r.b.data() + r.used, p, n);
  r.used += n;
}
inline void rec_text(Recbuf& r, std::string_view s, std::size_t len) {
  if (r.b.size() < r.used + len) r.b.resize(r.used + len + 256);
  const std::size_t k = s.size() < len ? s.size() : len;
  if (k > 0) std::memcpy(r.b.data() + r.used, s.data(), k);
  std::memset(r.b.data() + r.used + k, ' ', len - k);
  r.used += len;
}
inline void rec_i32(Recbuf& r, std::int32_t v) { rec_bytes(r, &v, sizeof v); }

// Writes the gathered record; false when the unit reports an error.
bool rec_write(int unit, const Recbuf& r);
// Reads n bytes into the buffer (used := 0 for the get routines below);
// false on a short or failed read.
bool rec_read(int unit, Recbuf& r, std::size_t n);

inline void rec_get(Recbuf& r, void* p, std::size_t n) {
  if (n > 0) std::memcpy(p, r.b.data() + r.used, n);
  r.used += n;
}
inline std::int32_t rec_get_i32(Recbuf& r) {
  std::int32_t v = 0;
  rec_get(r, &v, sizeof v);
  return v;
}
inline std::string rec_get_text(Recbuf& r, std::size_t len) {
  std::string s(r.b.data() + r.used, len);
  r.used += len;
  return s;
}

// The allele and phenotype row of individual i over the first ng allele
// and np phenotype columns.
void rec_rows(Recbuf& r, const ped_class::Ped_data& ped, std::int32_t i, std::int32_t ng,
              std::int32_t np);
void rec_get_rows(Recbuf& r, ped_class::Ped_data& ped, std::int32_t i, std::int32_t ng,
                  std::int32_t np);
// The first ns SNP byte columns of individual i as one record (nothing when
// ns is 0 or the store is inactive); false on a failed transfer.
bool snp_row_write(int unit, const ped_class::Ped_data& ped, std::int32_t i, std::int32_t ns);
// Such a record from the caller's bytes; false on a failed transfer.
bool snp_bytes_write(int unit, std::span<const std::int8_t> bytes);
// One such record into the first ns byte columns of individual i (the other
// columns become 0, missing), for consecutive individuals: the rows are
// kept in a block and stored a block at a time (a store held column by
// column is then written in runs down its columns).  Call it for each
// individual in turn, then snp_rows_end; false on a failed transfer.
struct Snp_rows {
  std::vector<std::int8_t> block;
  std::int32_t first = 0;  // individual of the first row held
  std::int32_t count = 0;  // rows held
};
bool snp_row_read(int unit, ped_class::Ped_data& ped, std::int32_t i, std::int32_t ns, Snp_rows& rows);
// Stores the rows still held; false on a failed store.
bool snp_rows_end(ped_class::Ped_data& ped, Snp_rows& rows);

}  // namespace scratch_records
