#include "dataset/read_data.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/recast_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/bit_matrix.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "scripting/scheme/scheme_lang.hpp"

namespace {

constexpr double missing = basics::missing_real;

using basics::ix;

// The phenotype of i in column q; missing when the column is not in the store.
inline double trait_value(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t q) {
  if (!ped.plocus_allocated || q < 1 || q > ped.plocus_cols) return missing;
  return ped_class::plocus_el(ped, i, q);
}

// Whether a store holds the locus at q at all (a locus declared while the
// data were read without it reads as not observed).
inline bool has_store(const ped_class::Ped_data& ped, std::int32_t q) {
  if (q > 0) return ped.glocus_allocated && q + 1 <= ped.glocus_cols;
  return ped.hassnps != 0;
}

inline bool is_observed(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t q) {
  return has_store(ped, q) && ped_class::observed(i, q, ped);
}

// Neither the trait bit nor the dropped bit: an active marker of any class.
inline bool active_marker(std::int32_t code) { return locus_types::isactivemarker(code); }

}  // namespace

namespace read_data {

void autovar(std::int32_t i, std::int32_t code, std::int32_t nloci,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
             const ped_class::Ped_data& ped, double& value) {
  value = missing;
  switch (code) {
    case auto_sex:
    case auto_female:
    case auto_male: {
      const std::int32_t s = ped.sex[ix(i)];
      if (s == basics::missing) return;
      value = code == auto_sex ? s : code == auto_female ? s - 1 : 2 - s;
      return;
    }
    case auto_isfou:
      value = ped.fa[ix(i)] == basics::missing ? 1.0 : 0.0;
      return;
    case auto_isnon:
      value = ped.fa[ix(i)] == basics::missing ? 0.0 : 1.0;
      return;
    case auto_num: {
      const std::int32_t p = ped.pedno[ix(i)];
      value = ped.num[ix(p)] - ped.num[ix(p - 1)];
      return;
    }
    case auto_nfoun:
      value = ped.nfound[ix(ped.pedno[ix(i)])];
      return;
    case auto_anymis:
      value = 0.0;
      for (std::int32_t k = 1; k <= nloci; ++k) {
        const std::int32_t t = loctyp[ix(k)];
        if (!locus_types::isactive(t)) continue;
        if (!locus_types::ismarker(t)) {
          if (t == 12) continue;
          if (trait_value(ped, i, locpos[ix(k)]) == missing) {
            value = 1.0;
            return;
          }
        } else if (!is_observed(ped, i, locpos[ix(k)])) {
          value = 1.0;
          return;
        }
      }
      return;
    case auto_anytyp:
    case auto_alltyp:
    case auto_numtyp:
    case auto_protyp: {
      std::int32_t n = 0, s = 0;
      for (std::int32_t k = 1; k <= nloci; ++k) {
        if (!active_marker(loctyp[ix(k)])) continue;
        ++n;
        if (is_observed(ped, i, locpos[ix(k)])) ++s;
      }
      if (code == auto_anytyp) {
        value = s > 0 ? 1.0 : 0.0;
      } else if (code == auto_alltyp) {
        value = s == n ? 1.0 : 0.0;
      } else if (code == auto_numtyp) {
        value = s;
      } else {
        value = n > 0 ? static_cast<double>(s) / n : std::numeric_limits<double>::quiet_NaN();
      }
      return;
    }
    case auto_famnum:
      value = ped.pedno[ix(i)];
      return;
    case auto_index:
      value = i;
      return;
    case auto_commar: {
      std::int32_t c = 0;
      marshare(i, nloci, loctyp, locpos, ped, c);
      value = c;
      return;
    }
    case auto_chosen:
      value = (ped.untyped.size() > ix(i) && ped.untyped[ix(i)] != 0) ? 0.0 : 1.0;
      return;
    default:
      return;
  }
}

namespace {

// Kept between calls: `commar` is asked for every individual in turn.
std::vector<std::int32_t> marshare_typed;

}  // namespace

void marshare(std::int32_t i, std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
              const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& ped,
              std::int32_t& count) {
  marshare_typed.clear();
  count = 0;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (!locus_types::isactdip(loctyp[ix(k)])) continue;
    const std::int32_t q = locpos[ix(k)];
    if (is_observed(ped, i, q)) marshare_typed.push_back(q);
  }
  if (marshare_typed.empty()) return;
  const std::int32_t p = ped.pedno[ix(i)];
  for (std::int32_t j = ped.num[ix(p - 1)] + 1; j <= ped.num[ix(p)]; ++j) {
    if (j == i) continue;
    std::int32_t c = 0;
    for (std::int32_t q : marshare_typed)
      if (ped_class::observed(j, q, ped)) ++c;
    if (c > count) count = c;
  }
}

namespace {

// For each code of the .bed record r (1 + index), the byte on when the
// code writes an observed genotype into the store, 0 otherwise.
std::array<std::uint8_t, 4> observed_codes(const ped_class::Ped_data& ped, std::int32_t r, std::uint8_t on) {
  std::array<std::int8_t, 5> first{}, second{};
  pending_snps::code_bytes(ped, r, first, second);
  std::array<std::uint8_t, 4> byte{};
  for (std::size_t c = 0; c < 4; ++c) byte[c] = first[c] > 0 ? on : 0;
  return byte;
}

// The four bytes of a record byte's members, 1 where the member's code
// writes an observed genotype (byte k for the k-th), for the codes marked
// in mask (bit c for code c); made again only when the mask changes.
struct Record_spread {
  int mask = -1;
  std::array<std::uint32_t, 256> base{};
};

// bytes[j] |= on for each member j+1 typed at the SNP held as record r:
// where the samples are the members in turn, the four members of a record
// byte at once.
void add_record_typed(const ped_class::Ped_data& ped, std::int32_t r, std::uint8_t on, Record_spread& spread,
                      std::uint8_t* bytes) {
  const std::array<std::uint8_t, 4> byte = observed_codes(ped, r, 1);
  const ped_class::Pending_snps& p = ped.pending;
  const auto n = static_cast<std::size_t>(ped.nobs);
  std::size_t j = 0;
  if (p.in_order && std::endian::native == std::endian::little) {
    const int mask = byte[0] | byte[1] << 1 | byte[2] << 2 | byte[3] << 3;
    if (mask != spread.mask) {
      spread.mask = mask;
      for (unsigned v = 0; v < 256; ++v)
        spread.base[v] = std::uint32_t{byte[v & 3u]} | std::uint32_t{byte[(v >> 2) & 3u]} << 8 |
                         std::uint32_t{byte[(v >> 4) & 3u]} << 16 | std::uint32_t{byte[v >> 6]} << 24;
    }
    const unsigned char* const rec = p.records.get() + ix(r - 1) * p.reclen;
    const std::size_t whole = std::min(n, p.sample.size() - 1) / 4;
    for (std::size_t k = 0; k < whole; ++k) {
      std::uint32_t x;
      std::memcpy(&x, bytes + 4 * k, 4);
      x |= spread.base[rec[k]] * on;
      std::memcpy(bytes + 4 * k, &x, 4);
    }
    j = 4 * whole;
  }
  for (; j < n; ++j) {
    const unsigned c = pending_snps::member_code(ped, r, static_cast<std::int32_t>(j) + 1);
    if (c < 4 && byte[c] != 0) bytes[j] = static_cast<std::uint8_t>(bytes[j] | on);
  }
}

// count[j] += 1 for each member j+1 typed at the marker at q.
void add_typed(std::int32_t q, const ped_class::Ped_data& ped, std::int32_t* count) {
  if (const std::int32_t r = pending_snps::record_at(q, ped); r > 0) {
    const std::array<std::uint8_t, 4> byte = observed_codes(ped, r, 1);
    for (std::int32_t i = 1; i <= ped.nobs; ++i) {
      const unsigned c = pending_snps::member_code(ped, r, i);
      count[ix(i) - 1] += c < 4 ? byte[c] : 0;
    }
    return;
  }
  if (!has_store(ped, q)) return;
  const auto n = static_cast<std::size_t>(ped.nobs);
  const ped_class::Onebyte_columns cols = ped_class::onebyte_columns(q, ped);
  if (cols.first == nullptr) {
    for (std::int32_t i = 1; i <= ped.nobs; ++i) count[ix(i) - 1] += ped_class::observed(i, q, ped) ? 1 : 0;
    return;
  }
  const ped_class::Onebyte_columns next = ped_class::following_onebyte_columns(q, ped);
  for (std::size_t j0 = 0; j0 < n; j0 += 64) {
    ped_class::fetch_ahead(next, j0);
    const std::size_t j1 = std::min(n, j0 + 64);
    for (std::size_t j = j0; j < j1; ++j) count[j] += cols.first[j] > 0 ? 1 : 0;
  }
}

// bytes[j] gets bit b set when first[j] > 0 (member j+1 typed at a marker
// of a one-byte store), the first column of the marker read next (null at
// the last) fetched on the way.  Built for processors with and without
// 32-byte vectors, the one that fits chosen when the program starts.
__attribute__((target_clones("avx2", "default")))
void add_typed_bit(const std::int8_t* first, const std::int8_t* next, std::size_t n, unsigned b,
                   std::uint8_t* bytes) {
  const auto bit = static_cast<std::uint8_t>(1u << b);
  for (std::size_t j0 = 0; j0 < n; j0 += 64) {
    if (next != nullptr) __builtin_prefetch(next + j0);
    const std::size_t j1 = std::min(n, j0 + 64);
    for (std::size_t j = j0; j < j1; ++j)
      bytes[j] = static_cast<std::uint8_t>(bytes[j] | (first[j] > 0 ? bit : 0));
  }
}

// words[j] |= bytes[j] << shift.
__attribute__((target_clones("avx2", "default")))
void spread_bytes(const std::uint8_t* bytes, std::size_t n, unsigned shift, std::uint64_t* words) {
  for (std::size_t j = 0; j < n; ++j) words[j] |= static_cast<std::uint64_t>(bytes[j]) << shift;
}

// count[j] += the bits of mask set in words[j], for j < n; with the
// processor's bit count where it has one.
__attribute__((target_clones("popcnt", "default")))
void add_shared_bits(std::uint64_t mask, const std::uint64_t* words, std::size_t n, std::int64_t* count) {
  for (std::size_t j = 0; j < n; ++j) count[j] += std::popcount(mask & words[j]);
}

// shared[j] := the bits set in both member i's words and member from+j's
// (j < size), over the words of typing bits laid out word by word over n
// members, member i's taken only where mask is set.
__attribute__((target_clones("popcnt", "default")))
void count_shared_bits(const std::uint64_t* bits, const std::uint64_t* mask, std::size_t words,
                       std::size_t n, std::size_t i, std::size_t from, std::size_t size,
                       std::int64_t* shared) {
  for (std::size_t j = 0; j < size; ++j) shared[j] = 0;
  for (std::size_t w = 0; w < words; ++w) {
    const std::uint64_t* const row = bits + w * n;
    const std::uint64_t mine = row[i] & mask[w];
    if (mine == 0) continue;
    for (std::size_t j = 0; j < size; ++j) shared[j] += std::popcount(mine & row[from + j]);
  }
}

// The observed samples among the 32 of a record word x, as the low bits of
// their two bits, where code c writes an observed genotype when s[c] is all
// ones.
inline std::uint64_t observed_samples(std::uint64_t x, const std::array<std::uint64_t, 4>& s) {
  constexpr std::uint64_t low = 0x5555555555555555ull;
  const std::uint64_t lo = x & low, hi = (x >> 1) & low;
  const std::uint64_t nlo = ~x & low, nhi = ~(x >> 1) & low;
  return (s[0] & nhi & nlo) | (s[1] & nhi & lo) | (s[2] & hi & nlo) | (s[3] & hi & lo);
}

// The record word of samples 32 g + 1 .. 32 g + 32, bytes past the record
// read as zero.
inline std::uint64_t record_word(const unsigned char* rec, std::size_t reclen, std::size_t g) {
  std::uint64_t x = 0;
  if (8 * g + 8 <= reclen)
    std::memcpy(&x, rec + 8 * g, 8);
  else if (8 * g < reclen)
    std::memcpy(&x, rec + 8 * g, reclen - 8 * g);
  return x;
}

// block[j] bit m := member j+1 typed at the m-th of the SNPs held as the
// records rec[0..count) (count <= 64), whose samples are the members in
// turn.  A stretch of 1024 samples at a time: the observed samples of each
// record's stretch first (read straight down the record into room that
// stays in the nearest cache), then the words of 64 members at a time
// turned into the members' words by one bit transposition.  Members
// without a sample are not typed.
void records_block(const ped_class::Ped_data& ped, const std::array<std::int32_t, 64>& rec, std::size_t count,
                   std::uint64_t* block) {
  const ped_class::Pending_snps& p = ped.pending;
  const auto n = static_cast<std::size_t>(ped.nobs);
  const std::size_t samples = std::min(n, p.sample.size() - 1);
  std::array<const unsigned char*, 64> at{};
  std::array<std::array<std::uint64_t, 4>, 64> seen{};
  std::array<bool, 64> usual{};  // every code but 01 (missing) observed
  for (std::size_t m = 0; m < count; ++m) {
    at[m] = p.records.get() + ix(rec[m] - 1) * p.reclen;
    const std::array<std::uint8_t, 4> byte = observed_codes(ped, rec[m], 1);
    for (std::size_t c = 0; c < 4; ++c) seen[m][c] = byte[c] != 0 ? ~std::uint64_t{0} : 0;
    usual[m] = byte[0] != 0 && byte[1] == 0 && byte[2] != 0 && byte[3] != 0;
  }
  constexpr std::size_t stretch = 32;  // words of 32 samples
  std::array<std::array<std::uint64_t, stretch>, 64> observed;
  std::array<std::uint64_t, 64> a{};
  const std::size_t words = (samples + 31) / 32, whole = p.reclen / 8;
  for (std::size_t g0 = 0; g0 < words; g0 += stretch) {
    const std::size_t e = std::min(words, g0 + stretch);
    for (std::size_t m = 0; m < count; ++m) {
      std::uint64_t* const o = observed[m].data();
      std::size_t g = g0;
      if (usual[m]) {
        constexpr std::uint64_t low = 0x5555555555555555ull;
        for (; g < std::min(e, whole); ++g) {
          std::uint64_t x;
          std::memcpy(&x, at[m] + 8 * g, 8);
          o[g - g0] = low & ~(x & ~(x >> 1));
        }
      }
      for (; g < std::min(e, whole); ++g) {
        std::uint64_t x;
        std::memcpy(&x, at[m] + 8 * g, 8);
        o[g - g0] = observed_samples(x, seen[m]);
      }
      for (; g < e; ++g) o[g - g0] = observed_samples(record_word(at[m], p.reclen, g), seen[m]);
      for (; g < g0 + stretch; ++g) o[g - g0] = 0;
    }
    for (std::size_t g = g0; g < e; g += 2) {
      // Row m: marker m's observed members j0 + t at bit 2t, j0 + 32 + t at
      // bit 2t + 1; after the transposition word 2t is member j0 + t's.
      for (std::size_t m = 0; m < count; ++m) a[m] = observed[m][g - g0] | observed[m][g - g0 + 1] << 1;
      for (std::size_t m = count; m < 64; ++m) a[m] = 0;
      bit_matrix::transpose(a);
      const std::size_t j0 = 32 * g, to = std::min(samples, j0 + 64);
      for (std::size_t j = j0; j < to; ++j) block[j] = a[j < j0 + 32 ? 2 * (j - j0) : 2 * (j - j0 - 32) + 1];
    }
  }
  for (std::size_t j = samples; j < n; ++j) block[j] = 0;
}

// block[j] bit m := member j+1 typed at the active marker at q[m], for the
// count markers (count <= 64) of q: eight markers at a time gathered in
// bytes first.
void store_block(const ped_class::Ped_data& ped, const std::int32_t* q, std::size_t count,
                 std::vector<std::uint8_t>& bytes, Record_spread& spread, std::uint64_t* block) {
  const auto n = static_cast<std::size_t>(ped.nobs);
  std::fill(block, block + n, 0);
  for (std::size_t m0 = 0; m0 < count; m0 += 8) {
    std::fill(bytes.begin(), bytes.end(), 0);
    for (std::size_t m = m0; m < std::min(count, m0 + 8); ++m) {
      const auto b = static_cast<unsigned>(m - m0);
      if (const std::int32_t r = pending_snps::record_at(q[m], ped); r > 0) {
        add_record_typed(ped, r, static_cast<std::uint8_t>(1u << b), spread, bytes.data());
        continue;
      }
      if (!has_store(ped, q[m])) continue;
      const ped_class::Onebyte_columns cols = ped_class::onebyte_columns(q[m], ped);
      if (cols.first != nullptr) {
        add_typed_bit(cols.first, ped_class::following_onebyte_columns(q[m], ped).first, n, b, bytes.data());
        continue;
      }
      const ped_class::Packed_column packed = ped_class::packed_column(q[m], ped);
      if (packed.bytes != nullptr) {
        // The observed flag is bit 0 of the member's group.
        for (std::size_t j = 0; j < n; ++j)
          bytes[j] = static_cast<std::uint8_t>(bytes[j] | ((packed.bytes[j] >> packed.shift) & 1u) << b);
        continue;
      }
      for (std::size_t j = 0; j < n; ++j)
        if (ped_class::observed(static_cast<std::int32_t>(j) + 1, q[m], ped))
          bytes[j] = static_cast<std::uint8_t>(bytes[j] | 1u << b);
    }
    spread_bytes(bytes.data(), n, static_cast<unsigned>(m0), block);
  }
}

// The typed markers of every member (typed[j] += the bits of block[j]) and,
// within each pedigree, the diploid ones typed in both of each pair of
// members (pairs: for the pedigree of members from+1..from+s, the pair a >= b
// of its members at base + a (a + 1) / 2 + b, base the sum of s (s + 1) / 2
// over the pedigrees before it), from the block of 64 markers whose diploid
// ones dip marks.  With the processor's bit count where it has one.
__attribute__((target_clones("popcnt", "default")))
void add_block_counts(const ped_class::Ped_data& ped, const std::uint64_t* block, std::uint64_t dip,
                      std::int64_t* typed, std::int32_t* pairs) {
  const auto n = static_cast<std::size_t>(ped.nobs);
  for (std::size_t j = 0; j < n; ++j) typed[j] += std::popcount(block[j]);
  std::size_t base = 0;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    const auto from = static_cast<std::size_t>(ped.num[ix(p - 1)]);
    const std::size_t s = static_cast<std::size_t>(ped.num[ix(p)]) - from;
    const std::uint64_t* const member = block + from;
    for (std::size_t a = 0; a < s; ++a) {
      const std::uint64_t mine = member[a] & dip;
      std::int32_t* const row = pairs + base + a * (a + 1) / 2;
      for (std::size_t b = 0; b < a; ++b) row[b] += std::popcount(mine & member[b]);
      row[a] += std::popcount(mine);  // his own diploid markers typed
    }
    base += s * (s + 1) / 2;
  }
}

// The room of the pair counts of add_block_counts: their number, or 0 when
// the pedigrees are too large for them.
std::size_t pair_room(const ped_class::Ped_data& ped) {
  const std::size_t most = std::max<std::size_t>(std::size_t{16} * static_cast<std::size_t>(std::max(ped.nobs, 0)),
                                                 std::size_t{1} << 20);
  std::size_t room = 0;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    const auto s = static_cast<std::size_t>(ped.num[ix(p)] - ped.num[ix(p - 1)]);
    room += s * (s + 1) / 2;
    if (room > most) return 0;
  }
  return room;
}

// The work of a part of count_typing's markers that a store's columns
// need (its counts and block are in rooms shared by the parts).
struct Typing_part {
  std::vector<std::uint8_t> bytes;
  Record_spread spread;
};

void typing_counts(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
                   const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& ped,
                   Typing_counts& typing) {
  std::vector<std::int32_t> active;  // the active markers' positions, in locus order
  active.reserve(ix(std::max(nloci, 0)));
  typing.dip.assign(ix(std::max(nloci, 0)) / 64 + 1, 0);
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (!active_marker(loctyp[ix(k)])) continue;
    const std::size_t bit = active.size();
    active.push_back(locpos[ix(k)]);
    if (locus_types::isactdip(loctyp[ix(k)])) typing.dip[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  typing.markers = static_cast<std::int32_t>(active.size());
  typing.typed.assign(ix(ped.nobs) + 1, 0);
  typing.ready = true;
  const auto n = static_cast<std::size_t>(ped.nobs);
  typing.words = (active.size() + 63) / 64;
  typing.dip.resize(typing.words, 0);
  typing.bits.clear();
  typing.shared.clear();
  // The pairs of members within each pedigree counted as the markers are
  // walked, 64 at a time, when their counts fit; otherwise every member's
  // typing bits are kept for `commar` to count from.
  const std::size_t room = pair_room(ped);
  if (room == 0 && !typing_bits_fit(ped.nobs, typing.markers)) {
    typing.words = 0;
    for (const std::int32_t q : active) add_typed(q, ped, typing.typed.data() + 1);
    return;
  }
  if (room == 0) typing.bits.assign(n * typing.words, 0);
  // The words of markers are shared among the processor's threads, a part
  // of at least 4 words a thread, each part counting into its own slices
  // of rooms had here for all parts at once (the counts added up after:
  // integers, the same in any order); a part clears its slices itself, on
  // its thread.
  const std::size_t parts =
      std::clamp<std::size_t>(typing.words / 4, 1, parallel::workers());
  const std::size_t members = room > 0 ? n : 0;  // a part's typed and block
  const std::unique_ptr<std::int32_t[]> part_pairs(new std::int32_t[parts * room]);
  const std::unique_ptr<std::int64_t[]> part_typed(new std::int64_t[parts * members]);
  const std::unique_ptr<std::uint64_t[]> part_block(new std::uint64_t[parts * members]);
  std::vector<Typing_part> part(parts);
  for (Typing_part& t : part) t.bytes.reserve(n);
  const ped_class::Pending_snps& p = ped.pending;
  const bool by_words = p.in_order && std::endian::native == std::endian::little;
  parallel::for_ranges(parts, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      Typing_part& t = part[k];
      std::int32_t* const pairs = part_pairs.get() + k * room;
      std::int64_t* const typed = part_typed.get() + k * members;
      std::uint64_t* const block = part_block.get() + k * members;
      std::fill(pairs, pairs + room, 0);
      std::fill(typed, typed + members, 0);
      std::fill(block, block + members, 0);
      t.bytes.assign(n, 0);
      std::array<std::int32_t, 64> rec{};
      for (std::size_t w = typing.words * k / parts; w < typing.words * (k + 1) / parts; ++w) {
        std::uint64_t* const out = room > 0 ? block : typing.bits.data() + w * n;
        const std::size_t m0 = 64 * w, count = std::min<std::size_t>(64, active.size() - m0);
        // A block of SNPs all held as .bed records is turned round by words.
        bool records = by_words;
        for (std::size_t m = 0; m < count && records; ++m) {
          rec[m] = pending_snps::record_at(active[m0 + m], ped);
          records = rec[m] > 0;
        }
        if (records)
          records_block(ped, rec, count, out);
        else
          store_block(ped, active.data() + m0, count, t.bytes, t.spread, out);
        if (room > 0) add_block_counts(ped, out, typing.dip[w], typed, pairs);
      }
    }
  });
  if (room == 0) {
    std::vector<std::int64_t> typed(n, 0);
    for (std::size_t w = 0; w < typing.words; ++w)
      add_shared_bits(~std::uint64_t{0}, typing.bits.data() + w * n, n, typed.data());
    for (std::size_t j = 0; j < n; ++j) typing.typed[j + 1] = static_cast<std::int32_t>(typed[j]);
    return;
  }
  // The parts' counts added up and `commar` from the pair counts (the most
  // that another member of the pedigree shares of the diploid markers a
  // member is typed at), a range of pedigrees to a piece.
  typing.shared.assign(n + 1, 0);
  std::vector<std::size_t> pair_base(ix(ped.nped) + 2, 0);  // of pedigree p's pairs at p
  for (std::int32_t ip = 1; ip <= ped.nped; ++ip) {
    const auto s = static_cast<std::size_t>(ped.num[ix(ip)] - ped.num[ix(ip - 1)]);
    pair_base[ix(ip) + 1] = pair_base[ix(ip)] + s * (s + 1) / 2;
  }
  parallel::for_ranges(ix(ped.nped), 512, [&](std::size_t first, std::size_t last) {
    std::vector<std::int32_t> pairs;
    for (std::size_t ip = first + 1; ip <= last; ++ip) {
      const auto from = static_cast<std::size_t>(ped.num[ip - 1]);
      const std::size_t s = static_cast<std::size_t>(ped.num[ip]) - from, base = pair_base[ip];
      for (std::size_t j = from; j < from + s; ++j) {
        std::int64_t t = 0;
        for (std::size_t k = 0; k < parts; ++k) t += part_typed[k * members + j];
        typing.typed[j + 1] = static_cast<std::int32_t>(t);
      }
      pairs.assign(s * (s + 1) / 2, 0);
      for (std::size_t k = 0; k < parts; ++k)
        for (std::size_t a = 0; a < pairs.size(); ++a) pairs[a] += part_pairs[k * room + base + a];
      auto pair = [&](std::size_t a, std::size_t b) {
        return pairs[a >= b ? a * (a + 1) / 2 + b : b * (b + 1) / 2 + a];
      };
      for (std::size_t a = 0; a < s; ++a) {
        std::int32_t most = 0;
        if (pair(a, a) > 0)
          for (std::size_t b = 0; b < s; ++b)
            if (b != a) most = std::max(most, pair(a, b));
        typing.shared[from + a + 1] = most;
      }
    }
  });
  for (auto j = static_cast<std::size_t>(std::max(ped.num[ix(ped.nped)], 0)); j < n; ++j) {
    std::int64_t t = 0;  // a member of no pedigree
    for (std::size_t k = 0; k < parts; ++k) t += part_typed[k * members + j];
    typing.typed[j + 1] = static_cast<std::int32_t>(t);
  }
}

// `commar` of every member from the typing bits: the most of the active
// diploid markers he is typed at that another member of his pedigree is
// typed at too, counted for each member against his whole pedigree at
// once.  False (values untouched) without the bits.
bool shared_markers_column(const ped_class::Ped_data& ped, const Typing_counts& typing,
                           std::vector<double>& values) {
  if (!typing.shared.empty()) {
    for (std::int32_t i = 1; i <= ped.nobs; ++i) values[ix(i)] = typing.shared[ix(i)];
    return true;
  }
  if (typing.words == 0 && typing.markers > 0) return false;
  const auto n = static_cast<std::size_t>(ped.nobs);
  std::vector<std::int64_t> shared;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    const auto from = static_cast<std::size_t>(ped.num[ix(p - 1)]);
    const std::size_t size = static_cast<std::size_t>(ped.num[ix(p)]) - from;
    shared.assign(size, 0);
    for (std::size_t i = from; i < from + size; ++i) {
      // shared[j - from]: the markers of i's that member j+1 is typed at.
      count_shared_bits(typing.bits.data(), typing.dip.data(), typing.words, n, i, from, size,
                        shared.data());
      std::int64_t most = 0;
      if (shared[i - from] > 0)
        for (std::size_t j = 0; j < size; ++j)
          if (j != i - from) most = std::max(most, shared[j]);
      values[i + 1] = static_cast<double>(most);
    }
  }
  return true;
}

}  // namespace

void count_typing(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
                  const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& ped,
                  Typing_counts& typing) {
  if (!typing.ready) typing_counts(nloci, loctyp, locpos, ped, typing);
}

bool typing_bits_fit(std::int32_t nobs, std::int32_t markers) {
  // Above this many bytes of typing bits the counts are taken without them,
  // and `commar` member by member, which needs no room.
  constexpr std::size_t most_typing_bits = std::size_t{64} << 20;
  const auto words = (static_cast<std::size_t>(std::max(markers, 0)) + 63) / 64;
  return static_cast<std::size_t>(std::max(nobs, 0)) * words <= most_typing_bits / sizeof(std::uint64_t);
}

bool column_autovar(std::int32_t code) {
  switch (code) {
    case auto_anymis:
    case auto_anytyp:
    case auto_alltyp:
    case auto_numtyp:
    case auto_protyp:
    case auto_commar: return true;
    default: return false;
  }
}

void autovar_column(std::int32_t code, std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
                    const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& ped,
                    Typing_counts& typing, std::vector<double>& values) {
  if (values.size() < ix(ped.nobs) + 1) values.resize(ix(ped.nobs) + 1);
  if (column_autovar(code)) count_typing(nloci, loctyp, locpos, ped, typing);
  if (code == auto_commar && shared_markers_column(ped, typing, values)) return;
  if (!column_autovar(code) || code == auto_commar) {
    for (std::int32_t i = 1; i <= ped.nobs; ++i) autovar(i, code, nloci, loctyp, locpos, ped, values[ix(i)]);
    return;
  }
  const std::int32_t n = typing.markers;
  // The phenotype columns of the active traits, which `anymis` reads too.
  std::vector<std::int32_t> traits;
  if (code == auto_anymis)
    for (std::int32_t k = 1; k <= nloci; ++k) {
      const std::int32_t t = loctyp[ix(k)];
      if (locus_types::isactive(t) && !locus_types::ismarker(t) && !locus_types::isspecial(t))
        traits.push_back(locpos[ix(k)]);
    }
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    const std::int32_t s = typing.typed[ix(i)];
    double& value = values[ix(i)];
    switch (code) {
      case auto_anymis: {
        // A missing trait value, or an active marker not typed.
        value = s < n ? 1.0 : 0.0;
        for (std::size_t t = 0; t < traits.size() && value == 0.0; ++t)
          if (trait_value(ped, i, traits[t]) == missing) value = 1.0;
        break;
      }
      case auto_anytyp: value = s > 0 ? 1.0 : 0.0; break;
      case auto_alltyp: value = s == n ? 1.0 : 0.0; break;
      case auto_numtyp: value = s; break;
      default:
        value = n > 0 ? static_cast<double>(s) / n : std::numeric_limits<double>::quiet_NaN();
        break;
    }
  }
}

void readoneval(std::int32_t i, std::int32_t q, std::int32_t typ, std::int32_t nloci,
                const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
                const ped_class::Ped_data& ped, bool allow_missing, double& value, int& status) {
  value = missing;
  status = 0;
  if (!locus_types::ismarker(typ)) {
    double v;
    if (locus_types::isspecial(typ)) {
      autovar(i, q, nloci, loctyp, locpos, ped, v);
    } else {
      v = trait_value(ped, i, q);
    }
    if (v == missing) {
      if (!allow_missing) status = 1;
      return;
    }
    value = v;
    return;
  }
  if (is_observed(ped, i, q)) {
    std::int32_t a1, a2;
    ped_class::get_geno(i, q, q + 1, ped, a1, a2);
    value = recast_data::encgtp(a1, a2);
  } else if (!allow_missing) {
    status = 1;
  }
}

void readval(bool allow_missing, std::int32_t i, std::int32_t n,
             const std::vector<std::int32_t>& list, std::int32_t nloci,
             const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& loctyp,
             const ped_class::Ped_data& ped, std::vector<double>& values, int& status) {
  status = 1;
  if (ped.actset[ix(ped.pedno[ix(i)])] < 1) return;
  status = 0;
  for (std::int32_t w = 1; w <= n; ++w) {
    const std::int32_t k = list[ix(w)];
    double v;
    readoneval(i, locpos[ix(k)], loctyp[ix(k)], nloci, loctyp, locpos, ped, allow_missing, v,
               status);
    if (status != 0) return;
    values[ix(w)] = v;
  }
}

int bounded_values(std::int32_t k, std::int32_t nloci, const std::vector<std::string>& loc,
                   const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
                   const ped_class::Ped_data& ped) {
  if (k < 1 || k > nloci || ix(k) >= loctyp.size() || !locus_types::isqtrait(loctyp[ix(k)])) return status::ok;
  const std::int32_t q = locpos[ix(k)];
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    if (ped.actset[ix(ped.pedno[ix(i)])] < 1) continue;
    const double v = trait_value(ped, i, q);
    if (v == missing || std::fabs(v) <= largest_value) continue;  // (a NaN fails the test)
    outstream::line("ERROR: Trait " + text::quoted(text::rtrim(loc[ix(k)])) + " has a value of magnitude above" +
                    formatter::free_real(largest_value) + " (" + std::string(text::trim(formatter::free_real(v))) +
                    " of " + std::string(text::rtrim(ped.pedigree[ix(ped.pedno[ix(i)])])) + " " +
                    std::string(text::rtrim(ped.id[ix(i)])) + "):");
    outstream::line("       sums of its values would not stay finite, so nothing is computed.");
    return status::unbounded;
  }
  return status::ok;
}

}  // namespace read_data

void addtmpvar(std::string_view name, ped_class::Ped_data& ped, std::int32_t& k, int& status) {
  status = 0;
  k = 0;
  if (locus_data::nloci >= locus_data::capacity()) locus_data::expand_loci(10, 0);
  if (ped.numloc[3] >= ped.numcol[3]) {
    ped_class::expand_pheno(ped.numloc[3] + 1, ped, status);
    if (status != 0) return;
  }
  k = locus_data::nloci + 1;
  locus_data::loc[ix(k)] = text::pad(name, locus_data::name_length);
  locus_data::loctyp[ix(k)] = locus_types::quantitative;
  locus_data::locpos[ix(k)] = ped.numloc[3] + 1;
}

std::string get_notes(std::string_view locname, std::string_view notes, std::size_t length) {
  // The labels are looked up as one whole name, so locus names holding
  // brackets or parentheses find theirs too.
  const std::string labels = scheme_lang::global_text("labels_" + std::string(text::rtrim(locname)));
  if (text::len_trim(labels) == 0) return text::pad(notes, length);
  return text::pad(labels, length);
}
