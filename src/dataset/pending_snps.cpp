#include "dataset/pending_snps.hpp"

#include <algorithm>
#include <bit>
#include <new>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dataset/matrix_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/pages.hpp"

namespace pending_snps {

namespace {

using basics::ix;

// The four 2-bit codes of a byte, the first sample's in the low bits.
constexpr std::array<std::array<std::uint8_t, 4>, 256> byte_codes = [] {
  std::array<std::array<std::uint8_t, 4>, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned s = 0; s < 4; ++s) t[b][s] = static_cast<std::uint8_t>((b >> (2 * s)) & 3u);
  return t;
}();

// The missing codes (01) among the 2-bit codes of x, added up in the word
// itself (the processor's bit count is not assumed).
inline std::int64_t missing_codes(std::uint64_t x) {
  std::uint64_t m = x & ~(x >> 1) & 0x5555555555555555ull;
  m = (m & 0x3333333333333333ull) + ((m >> 2) & 0x3333333333333333ull);
  m = (m + (m >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<std::int64_t>((m * 0x0101010101010101ull) >> 56);
}

// The calls of samples j0+1.. (0-based j0) that name an individual.
std::int64_t sample_calls(std::span<const unsigned char> record, std::span<const std::int32_t> sample,
                          std::size_t j0) {
  std::int64_t calls = 0;
  for (std::size_t j = j0; j + 1 < sample.size(); ++j) {
    if (sample[j + 1] <= 0) continue;
    calls += byte_codes[record[j / 4]][j % 4] != 1 ? 1 : 0;
  }
  return calls;
}

// The 32 codes of samples j..j+31 (j a multiple of 4) in a word, the first
// in the low bits; bytes past the record read as zero.
inline std::uint64_t code_word(const unsigned char* rec, std::size_t reclen, std::size_t j) {
  const std::size_t at = j / 4;
  std::uint64_t w = 0;
  if (at + 8 <= reclen) {
    std::memcpy(&w, rec + at, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
  }
  for (std::size_t b = 0; at + b < reclen && b < 8; ++b) w |= static_cast<std::uint64_t>(rec[at + b]) << (8 * b);
  return w;
}

// Four words, for the codes of 128 samples at a time.
using Code_block = std::uint64_t __attribute__((vector_size(32)));

// The sum of the eight bytes of x (each at most 252).
inline std::int64_t byte_sum(std::uint64_t x) {
  x = (x & 0x00ff00ff00ff00ffull) + ((x >> 8) & 0x00ff00ff00ff00ffull);
  return static_cast<std::int64_t>((x * 0x0001000100010001ull) >> 48);
}

// The codes 1, 2 and 3 among the samples of the whole blocks of 128 from
// sample j (a multiple of 4) that end by e, added to n1..n3 (with
// missing_only, code 1 alone: n2 and n3 stay as they are); j moves past
// them.  Each code's marks (one bit in each 2-bit field) are added up in
// the blocks' bytes themselves, on vectors, and the bytes summed every 63
// blocks (a byte then holds at most 252).  Inlined into its callers, so
// that the blocks run on their vectors.
template <bool missing_only>
[[gnu::always_inline]] inline void count_blocks(const unsigned char* rec, std::size_t& j, std::size_t e, std::int64_t& n1,
                         std::int64_t& n2, std::int64_t& n3) {
  constexpr std::uint64_t l = 0x5555555555555555ull, p = 0x3333333333333333ull, b = 0x0f0f0f0f0f0f0f0full;
  const Code_block lows = {l, l, l, l}, pairs = {p, p, p, p}, nibbles = {b, b, b, b};
  while (j + 128 <= e) {
    Code_block a1 = {}, a2 = {}, a3 = {};
    for (int k = 0; k < 63 && j + 128 <= e; ++k, j += 128) {
      Code_block w;
      std::memcpy(&w, rec + j / 4, sizeof w);
      if constexpr (std::endian::native == std::endian::big)
        for (int i = 0; i < 4; ++i) w[i] = __builtin_bswap64(w[i]);
      const Code_block lo = w & lows, hi = (w >> 1) & lows;
      Code_block x1 = lo & ~hi;
      x1 = (x1 + (x1 >> 2)) & pairs;
      a1 += (x1 + (x1 >> 4)) & nibbles;
      if constexpr (!missing_only) {
        Code_block x2 = hi & ~lo, x3 = lo & hi;
        x2 = (x2 + (x2 >> 2)) & pairs;
        x3 = (x3 + (x3 >> 2)) & pairs;
        a2 += (x2 + (x2 >> 4)) & nibbles;
        a3 += (x3 + (x3 >> 4)) & nibbles;
      }
    }
    for (int i = 0; i < 4; ++i) {
      n1 += byte_sum(a1[i]);
      if constexpr (!missing_only) {
        n2 += byte_sum(a2[i]);
        n3 += byte_sum(a3[i]);
      }
    }
  }
}

// The calls of the whole bytes of an in-order record: 128 samples a block
// (count_blocks), then eight bytes at a time by the processor's bit count
// where it has one.
__attribute__((target_clones("avx2", "popcnt", "default")))
std::int64_t whole_byte_calls(const unsigned char* in, std::size_t whole) {
  std::int64_t missing = 0, unused2 = 0, unused3 = 0;
  std::size_t j = 0;  // samples counted
  count_blocks<true>(in, j, 4 * whole, missing, unused2, unused3);
  std::size_t k = j / 4;
  for (; k + 8 <= whole; k += 8) {
    std::uint64_t x;
    std::memcpy(&x, in + k, 8);
    missing += std::popcount(x & ~(x >> 1) & 0x5555555555555555ull);
  }
  for (; k < whole; ++k) missing += missing_codes(in[k]);
  return static_cast<std::int64_t>(4 * whole) - missing;
}

// add_code_counts of samples s..e-1 (0-based) of an in-order record, 128
// samples a block (count_blocks), then 32 a word: codes 1, 2 and 3 by bit
// counts of the word's low and high bits, code 0 the rest.
__attribute__((target_clones("avx2", "popcnt", "default")))
void count_range(const unsigned char* rec, std::size_t reclen, std::size_t s, std::size_t e,
                 std::array<std::int64_t, 5>& counts) {
  constexpr std::uint64_t lows = 0x5555555555555555ull;
  std::int64_t n1 = 0, n2 = 0, n3 = 0;
  const auto add = [&](std::uint64_t w, std::uint64_t mask) {
    const std::uint64_t lo = w & mask, hi = (w >> 1) & mask;
    n1 += std::popcount(lo & ~hi);
    n2 += std::popcount(hi & ~lo);
    n3 += std::popcount(lo & hi);
  };
  std::size_t j = s & ~std::size_t{31};
  if (j < s) {
    std::uint64_t mask = lows & (~std::uint64_t{0} << (2 * (s - j)));
    if (e < j + 32) mask &= ~(~std::uint64_t{0} << (2 * (e - j)));
    add(code_word(rec, reclen, j), mask);
    j += 32;
  }
  // Whole blocks and words lie within the record (e does not pass the
  // samples).
  count_blocks<false>(rec, j, e, n1, n2, n3);
  for (; j + 32 <= e; j += 32) {
    std::uint64_t w;
    std::memcpy(&w, rec + j / 4, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    add(w, lows);
  }
  if (j < e) add(code_word(rec, reclen, j), lows & ~(~std::uint64_t{0} << (2 * (e - j))));
  counts[1] += n1;
  counts[2] += n2;
  counts[3] += n3;
  counts[0] += static_cast<std::int64_t>(e - s) - n1 - n2 - n3;
}

// Settles the records into a coded store (matrix_class::storage_coded): a
// SNP's code c stands for its palette's genotype c, the individuals that no
// sample names for the missing genotype, and SNPs without a record keep
// their columns' bytes.  When the samples are the individuals in order and
// every SNP is a record in the store's order, the records themselves are
// the codes.  False, nothing changed, when the store cannot be held coded.
bool settle_coded(ped_class::Ped_data& ped, ped_class::Pending_snps& p) {
  matrix_class::Matrix_i1& m = ped.slocus;
  if (!matrix_class::coded_stores || ped.hassnps != 1 || m.storage_type != matrix_class::storage_memory ||
      m.nrows != ped.nobs || m.nrows <= 0)
    return false;
  const std::int32_t npairs = (m.ncols + 1) / 2;
  const auto rows = static_cast<std::size_t>(m.nrows);
  // The record of each pair (1 + index, 0 none).
  std::vector<std::int32_t> record(ix(npairs) + 1, 0);
  for (std::int32_t r = 0; r < p.count; ++r) {
    const std::int32_t q = p.column[ix(r)];
    if (q > 0 || (1 - q) % 2 != 0 || 1 - q > m.ncols) return false;
    record[ix((1 - q) / 2)] = r + 1;
  }
  bool unnamed = false;
  for (std::size_t i = 1; i <= rows && !unnamed; ++i) unnamed = p.member[i] == 0;
  std::vector<matrix_class::Code_table> tables(ix(npairs));
  // The entry of the missing genotype of each record's pair, for the
  // individuals no sample names.
  std::vector<std::uint8_t> blank(ix(npairs), 0);
  bool wide = false;
  for (std::int32_t k = 1; k <= npairs; ++k) {
    matrix_class::Code_table& t = tables[ix(k - 1)];
    const std::int32_t r = record[ix(k)];
    if (r == 0) {
      if (!matrix_class::matrix_pair_table(m, k, t)) return false;
    } else {
      for (unsigned c = 0; c < 4; ++c)
        ped_class::encode_geno1(p.allele1[ix(r - 1)][c], p.allele2[ix(r - 1)][c], t.first[c], t.second[c]);
      t.used = 4;
      if (unnamed) {
        unsigned e = 0;
        while (e < 4 && (t.first[e] != 0 || t.second[e] != 0)) ++e;
        if (e == 4) t.used = 5;  // 0/0 beside the palette
        blank[ix(k - 1)] = static_cast<std::uint8_t>(e);
      }
    }
    wide = wide || t.used > 4;
  }
  const std::int32_t bits = wide ? 4 : 2;
  const std::size_t stride = (rows * static_cast<std::size_t>(bits) + 7) / 8;
  const auto samples = static_cast<std::int32_t>(p.sample.size()) - 1;
  bool in_place = !wide && p.in_order && samples == ped.nobs && p.reclen == stride;
  for (std::int32_t k = 1; k <= npairs && in_place; ++k)
    in_place = record[ix(k)] == k || (record[ix(k)] == 0 && k > p.count && tables[ix(k - 1)].used == 1);
  if (in_place && ix(npairs) * stride > p.room) {
    // Room for the spare pairs after the records (a large block grows in
    // place, its pages remapped rather than copied).
    void* grown = std::realloc(p.records.get(), ix(npairs) * stride);
    if (grown != nullptr) {
      (void)p.records.release();
      p.records.reset(static_cast<unsigned char*>(grown));
      p.room = ix(npairs) * stride;
    }
    in_place = grown != nullptr;
  }
  matrix_class::Byte_block codes;
  if (in_place) {
    // The records are the codes; pairs past them (spare columns) are zero.
    const std::size_t held = ix(p.count) * stride;
    pages::clear(p.records.get() + held, ix(npairs) * stride - held);
    codes.adopt(p.records.release(), ix(npairs) * stride);
    matrix_class::matrix_adopt_codes(m, std::move(codes), stride, bits, std::move(tables));
    return true;
  }
  try {
    codes.assign(ix(npairs) * stride, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  auto* const out = reinterpret_cast<std::uint8_t*>(codes.data());
  const auto put = [&](std::int32_t k, std::size_t i, unsigned e) {
    const std::size_t bit = (i - 1) * static_cast<std::size_t>(bits);
    out[ix(k - 1) * stride + (bit >> 3)] |= static_cast<std::uint8_t>(e << (bit & 7u));
  };
  std::size_t released = 0;  // bytes of records handed back
  for (std::int32_t k = 1; k <= npairs; ++k) {
    const std::int32_t r = record[ix(k)];
    if (r == 0) {
      const matrix_class::Code_table& t = tables[ix(k - 1)];
      const std::int8_t* first = m.b.data() + ix(2 * k - 2) * rows;
      const std::int8_t* second = 2 * k <= m.ncols ? first + rows : nullptr;
      for (std::size_t i = 1; i <= rows; ++i) {
        const std::int8_t x = first[i - 1], y = second != nullptr ? second[i - 1] : std::int8_t{0};
        unsigned e = 0;
        while (t.first[e] != x || t.second[e] != y) ++e;  // the table holds every row
        put(k, i, e);
      }
      continue;
    }
    const unsigned char* rec = p.records.get() + ix(r - 1) * p.reclen;
    for (std::size_t i = 1; i <= rows; ++i) {
      const std::int32_t j = p.member[i];
      put(k, i, j == 0 ? blank[ix(k - 1)] : (rec[ix(j - 1) / 4] >> (2 * ((j - 1) % 4))) & 3u);
    }
    const std::size_t done = ix(r) * p.reclen;
    if (done >= released + (std::size_t{1} << 22) && r == k) {
      pages::release(p.records.get() + released, done - released);
      released = done - done % 4096;
    }
  }
  matrix_class::matrix_adopt_codes(m, std::move(codes), stride, bits, std::move(tables));
  return true;
}

// Before a column is written from its record into a store in memory whose
// every SNP is still a record: the store holds nothing but zeros and the
// columns written so far, so it becomes a coded store of the same bytes,
// and the columns written one by one fill codes rather than two bytes a
// genotype.  The records stay kept, as ever.
void code_before_writing(ped_class::Ped_data& ped) {
  const matrix_class::Matrix_i1& m = ped.slocus;
  const std::int32_t used = ped.numloc[1];
  if (!matrix_class::coded_stores || ped.hassnps != 1 || m.storage_type != matrix_class::storage_memory ||
      m.nrows != ped.nobs || used <= 0 || 2 * static_cast<std::int64_t>(ped.pending.count) < used ||
      !holds_every_snp(ped, used))
    return;
  (void)matrix_class::matrix_code(ped.slocus);  // else the store stays in memory
}

}  // namespace

std::int64_t record_calls(std::span<const unsigned char> record, std::span<const std::int32_t> sample,
                          bool in_order) {
  if (!in_order) return sample_calls(record, sample, 0);
  const std::size_t whole = (sample.size() - 1) / 4;
  return whole_byte_calls(record.data(), whole) + sample_calls(record, sample, 4 * whole);
}

std::int64_t decode_record(std::span<const unsigned char> record, std::span<const std::int32_t> sample,
                           bool in_order, std::span<std::uint8_t> codes) {
  const auto nsamples = sample.size() - 1;
  std::size_t j = 0;  // samples decoded
  if (in_order) {
    // Whole bytes two at a time, their eight codes spread in one 64-bit
    // word (byte k of the word the k-th code).
    const std::size_t whole = nsamples / 4;
    const unsigned char* in = record.data();
    std::uint8_t* out = codes.data();
    std::size_t b = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (; b + 2 <= whole; b += 2) {
        std::uint64_t x = static_cast<std::uint64_t>(in[b]) | static_cast<std::uint64_t>(in[b + 1]) << 32;
        x = (x | x << 6 | x << 12 | x << 18) & 0x0303030303030303ull;
        std::memcpy(out + 4 * b, &x, 8);
      }
    }
    for (; b < whole; ++b) {
      const unsigned v = in[b];
      for (unsigned s = 0; s < 4; ++s) out[4 * b + s] = static_cast<std::uint8_t>((v >> (2 * s)) & 3u);
    }
    j = 4 * whole;
  }
  for (std::size_t t = j; t < nsamples; ++t) {
    const std::int32_t i = sample[t + 1];
    if (i > 0) codes[ix(i - 1)] = byte_codes[record[t / 4]][t % 4];
  }
  return record_calls(record, sample, in_order);
}

int begin(ped_class::Ped_data& ped, std::size_t reclen, std::span<const std::int32_t> sample, bool in_order,
          std::int32_t expected) {
  const auto n = static_cast<std::size_t>(std::max(expected, 0));
  std::unique_ptr<unsigned char[], ped_class::Free_room> records(pages::allocate_large(n * reclen));
  return begin(ped, reclen, sample, in_order, std::move(records), std::max<std::size_t>(n * reclen, 1));
}

int begin(ped_class::Ped_data& ped, std::size_t reclen, std::span<const std::int32_t> sample, bool in_order,
          std::unique_ptr<unsigned char[], ped_class::Free_room> records, std::size_t room) {
  ped_class::Pending_snps& p = ped.pending;
  p = ped_class::Pending_snps{};
  if (!records) return status::nomem;
  p.reclen = reclen;
  p.sample.assign(sample.begin(), sample.end());
  p.member.assign(ix(std::max(ped.nobs, 0)) + 1, 0);
  for (std::size_t j = 1; j < p.sample.size(); ++j) {
    const std::int32_t i = p.sample[j];
    if (i > 0 && i <= ped.nobs) p.member[ix(i)] = static_cast<std::int32_t>(j);
  }
  p.in_order = in_order;
  const std::size_t n = reclen > 0 ? room / reclen : 0;
  p.records = std::move(records);
  p.room = std::max<std::size_t>(room, 1);
  p.column.reserve(n);
  p.allele1.reserve(n);
  p.allele2.reserve(n);
  // Their pages in one request each rather than a fault per page as the
  // records are kept.
  pages::populate(p.column.data(), n * sizeof p.column[0]);
  pages::populate(p.allele1.data(), n * sizeof p.allele1[0]);
  pages::populate(p.allele2.data(), n * sizeof p.allele2[0]);
  // A slot for every SNP the store has columns for, so that keeping a
  // record allocates nothing.
  p.record_of.assign(ix(std::max(ped.numcol[1], 0)) / 2 + 2, 0);
  return status::ok;
}

unsigned char* next_record(ped_class::Ped_data& ped) {
  ped_class::Pending_snps& p = ped.pending;
  const std::size_t at = ix(p.count) * p.reclen;
  if (p.room < at + p.reclen) {
    const std::size_t room = std::max(2 * p.room, at + p.reclen);
    std::unique_ptr<unsigned char[], ped_class::Free_room> grown(pages::allocate_large(room));
    if (!grown) throw std::bad_alloc();
    std::memcpy(grown.get(), p.records.get(), at);
    p.records = std::move(grown);
    p.room = room;
  }
  return p.records.get() + at;
}

void keep(ped_class::Ped_data& ped, std::int32_t q, const std::array<std::int32_t, 4>& allele1,
          const std::array<std::int32_t, 4>& allele2) {
  ped_class::Pending_snps& p = ped.pending;
  next_record(ped);  // the record's bytes exist
  p.column.push_back(q);
  p.allele1.push_back(allele1);
  p.allele2.push_back(allele2);
  ++p.count;
  const auto k = static_cast<std::size_t>((1 - q) / 2);
  if (p.record_of.size() <= k) p.record_of.resize(std::max(k + 1, 2 * p.record_of.size()), 0);
  p.record_of[k] = p.count;
}

int settle(ped_class::Ped_data& ped) {
  ped_class::Pending_snps p = std::move(ped.pending);
  ped.pending = ped_class::Pending_snps{};
  if (p.count == 0) return status::ok;
  if (settle_coded(ped, p)) return status::ok;
  std::vector<std::uint8_t> codes(ix(std::max(ped.nobs, 0)), ped_class::keep_genotype);
  std::vector<std::int8_t> work;
  // The store's pages are asked for a block at a time ahead of the
  // columns written, and the records' pages handed back behind them.
  const bool in_memory = ped.slocus.storage_type == matrix_class::storage_memory;
  const auto rows = static_cast<std::size_t>(std::max(ped.slocus.nrows, 0));
  constexpr std::size_t block = std::size_t{1} << 22;
  std::size_t populated = 0;
  std::size_t released = 0;  // bytes of records handed back
  for (std::int32_t r = 0; r < p.count; ++r) {
    const std::size_t done = ix(r) * p.reclen;
    if (done - released >= (std::size_t{1} << 22)) {
      pages::release(p.records.get() + released, done - released);
      released = done - done % 4096;
    }
    const std::int32_t q = p.column[ix(r)];
    const std::size_t needed = std::min(static_cast<std::size_t>(1 - q) * rows, ped.slocus.b.size());
    while (in_memory && populated < needed) {
      const std::size_t n = std::min(block, ped.slocus.b.size() - populated);
      pages::populate(ped.slocus.b.data() + populated, n);
      populated += n;
    }
    const std::span<const unsigned char> record(p.records.get() + ix(r) * p.reclen, p.reclen);
    (void)decode_record(record, p.sample, p.in_order, codes);
    ped_class::Geno_palette palette;
    palette.a1 = p.allele1[ix(r)];
    palette.a2 = p.allele2[ix(r)];
    const int rc = ped_class::set_geno_column(q, 1 - q, codes, palette, ped, work);
    if (rc != status::ok) return rc;
  }
  return status::ok;
}

int write_column(ped_class::Ped_data& ped, std::int32_t q, std::vector<std::uint8_t>& codes,
                 std::vector<std::int8_t>& work) {
  const std::int32_t r = record_at(q, ped);
  if (r == 0) return status::ok;
  code_before_writing(ped);
  const ped_class::Pending_snps& p = ped.pending;
  codes.assign(ix(std::max(ped.nobs, 0)), ped_class::keep_genotype);
  const std::span<const unsigned char> record(p.records.get() + ix(r - 1) * p.reclen, p.reclen);
  (void)decode_record(record, p.sample, p.in_order, codes);
  ped_class::Geno_palette palette;
  palette.a1 = p.allele1[ix(r - 1)];
  palette.a2 = p.allele2[ix(r - 1)];
  return ped_class::set_geno_column(q, 1 - q, codes, palette, ped, work);
}

bool holds_every_snp(const ped_class::Ped_data& ped, std::int32_t used) {
  if (used % 2 != 0) return false;
  for (std::int32_t c = 1; c + 1 <= used; c += 2)
    if (record_at(-c, ped) == 0) return false;
  return true;
}

bool renumber(ped_class::Ped_data& ped, std::int32_t used, std::span<const std::int32_t> from) {
  ped_class::Pending_snps& p = ped.pending;
  matrix_class::Matrix_i1& store = ped.slocus;
  const bool coded = store.storage_type == matrix_class::storage_coded;
  if (p.count == 0 || (store.storage_type != matrix_class::storage_memory && !coded) ||
      !holds_every_snp(ped, used))
    return false;
  const std::size_t kept = from.empty() ? 0 : from.size() - 1;
  if (kept % 2 != 0) return false;
  for (std::int32_t r = 0; r < p.count; ++r)
    if (1 - p.column[ix(r)] > used) return false;  // a record past the columns in use
  // The new place (q) of each record, 0 for one no new column takes.
  std::vector<std::int32_t> to(ix(p.count), 0);
  for (std::size_t c = 1; c + 1 <= kept; c += 2) {
    const std::int32_t old = from[c];
    if (old < 1 || old % 2 != 1 || from[c + 1] != old + 1 || old + 1 > used) return false;
    const std::int32_t r = record_at(-old, ped);
    if (r == 0 || to[ix(r - 1)] != 0) return false;
    to[ix(r - 1)] = -static_cast<std::int32_t>(c);
  }
  std::fill(p.record_of.begin(), p.record_of.end(), 0);
  std::int32_t n = 0;
  for (std::int32_t r = 0; r < p.count; ++r) {
    const std::int32_t q = to[ix(r)];
    if (q == 0) continue;
    if (n != r) {
      std::memmove(p.records.get() + ix(n) * p.reclen, p.records.get() + ix(r) * p.reclen, p.reclen);
      p.allele1[ix(n)] = p.allele1[ix(r)];
      p.allele2[ix(n)] = p.allele2[ix(r)];
    }
    p.column[ix(n)] = q;
    ++n;
    p.record_of[ix((1 - q) / 2)] = n;
  }
  p.count = n;
  p.column.resize(ix(n));
  p.allele1.resize(ix(n));
  p.allele2.resize(ix(n));
  const std::size_t held = ix(n) * p.reclen;
  pages::release(p.records.get() + held, p.room - held);
  // What the columns hold: zeros, or what a write of a record (which
  // settle writes again) put there for the individuals the samples name.
  if (coded) {
    (void)matrix_class::matrix_zero(store);  // a coded store's codes and tables, reset (it cannot fail)
    return true;
  }
  const std::size_t bytes = std::min(ix(std::max(used, 0)) * ix(std::max(store.nrows, 0)), store.b.size());
  pages::clear(store.b.data(), bytes);
  return true;
}

void swap_alleles(ped_class::Ped_data& ped, std::int32_t r, std::int32_t a, std::int32_t b) {
  ped_class::Pending_snps& p = ped.pending;
  std::array<std::int32_t, 4>& first = p.allele1[ix(r - 1)];
  std::array<std::int32_t, 4>& second = p.allele2[ix(r - 1)];
  for (std::size_t c = 0; c < 4; ++c) {
    const std::int32_t a1 = first[c], a2 = second[c];
    if (a1 == basics::missing || a2 == basics::missing) continue;
    const std::int64_t m1 = a1 < 0 ? -std::int64_t{a1} : a1, m2 = a2 < 0 ? -std::int64_t{a2} : a2;
    if (m1 != m2) continue;
    const std::int32_t other = m1 == a ? b : m1 == b ? a : 0;
    if (other == 0) continue;
    first[c] = second[c] = a1 < 0 ? -other : other;
  }
}

void code_bytes(const ped_class::Ped_data& ped, std::int32_t r, std::array<std::int8_t, 5>& first,
                std::array<std::int8_t, 5>& second) {
  const ped_class::Pending_snps& p = ped.pending;
  first = {};
  second = {};
  for (std::size_t c = 0; c < 4; ++c)
    ped_class::encode_geno1(p.allele1[ix(r - 1)][c], p.allele2[ix(r - 1)][c], first[c], second[c]);
}

void add_column_counts(const ped_class::Coded_column& col, std::int32_t from, std::int32_t n,
                       std::array<std::int64_t, 16>& counts) {
  if (n <= 0) return;
  if (col.bits == 2) {
    // The codes lie as a record's do.
    std::array<std::int64_t, 5> four{};
    const auto s = ix(from), e = ix(from + n);
    count_range(col.bytes, (e * 2 + 7) / 8, s, e, four);
    for (std::size_t c = 0; c < 4; ++c) counts[c] += four[c];
    return;
  }
  for (std::int32_t i = from + 1; i <= from + n; ++i) ++counts[col.code(i)];
}

void add_code_counts(const ped_class::Ped_data& ped, std::int32_t r, std::int32_t from, std::int32_t n,
                     std::array<std::int64_t, 5>& counts) {
  const ped_class::Pending_snps& p = ped.pending;
  if (n <= 0) return;
  const unsigned char* rec = p.records.get() + ix(r - 1) * p.reclen;
  const auto samples = static_cast<std::int32_t>(p.sample.size()) - 1;
  if (p.in_order) {
    // Individuals past the samples have none.
    const std::int32_t e = std::min(from + n, samples);
    if (e > from) count_range(rec, p.reclen, ix(from), ix(e), counts);
    counts[4] += from + n - std::max(e, from);
    return;
  }
  for (std::int32_t i = from + 1; i <= from + n; ++i) ++counts[member_code(ped, r, i)];
}

}  // namespace pending_snps

void ped_class::Free_room::operator()(unsigned char* p) const noexcept { std::free(p); }
