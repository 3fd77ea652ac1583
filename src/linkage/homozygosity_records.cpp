#include "linkage/homozygosity_records.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dataset/pending_snps.hpp"
#include "foundations/bit_matrix.hpp"
#include "foundations/parallel.hpp"

namespace homozygosity_records {

namespace {

using basics::ix;
using basics::missing_real;

constexpr std::uint64_t even_bits = 0x5555555555555555ULL;
constexpr std::int32_t people_per_block = 32;  // two bits each in a word of a record
constexpr std::int32_t no_slot = -1;

// The markers in slots, 64 to a word; each stretch of markers of one
// chromosome code starts a word, so that a word lies on one chromosome and
// the slots after a stretch's last marker hold none.
struct Layout {
  std::int32_t words = 0;
  std::vector<std::int32_t> record;         // [slot] record (1 + index), 0 none
  std::vector<double> pos;                  // [slot] position, 0 when unknown
  std::vector<double> qexp, qhet;           // [slot]
  std::vector<std::uint64_t> known;         // [word] slots with a position
  std::vector<std::uint8_t> stretch_start;  // [word] the first word of a stretch
  std::vector<std::int32_t> chr;            // [word] code number of its stretch, 0 blank
  // [word] fewest neighbouring slots of the word whose known positions
  // span more than the minimum run (64 when none do): a run between two
  // heterozygous markers of the word over fewer slots than that is too
  // short to count for F_roh.
  std::vector<std::int32_t> span_slots;
  std::vector<std::uint8_t> typed_codes, hom_codes;  // [record - 1] bit c for code c
};

Layout lay_out(const std::vector<Sorted_marker>& sorted, double minrun, const ped_class::Ped_data& ped) {
  Layout l;
  std::int32_t slots = 0;
  for (std::size_t j = 0; j < sorted.size(); ++j) {
    if (j == 0 || sorted[j].chr != sorted[j - 1].chr) slots = (slots + 63) / 64 * 64;
    ++slots;
  }
  l.words = (slots + 63) / 64;
  const auto nslots = static_cast<std::size_t>(l.words) * 64;
  l.record.assign(nslots, 0);
  l.pos.assign(nslots, 0.0);
  l.qexp.assign(nslots, 0.0);
  l.qhet.assign(nslots, 0.0);
  l.known.assign(ix(l.words), 0);
  l.stretch_start.assign(ix(l.words), 0);
  l.chr.assign(ix(l.words), 0);
  l.span_slots.assign(ix(l.words), 64);
  std::int32_t slot = 0;
  for (std::size_t j = 0; j < sorted.size(); ++j) {
    const Sorted_marker& s = sorted[j];
    const bool starts = j == 0 || s.chr != sorted[j - 1].chr;
    if (starts) slot = (slot + 63) / 64 * 64;
    const auto w = static_cast<std::size_t>(slot / 64);
    if (slot % 64 == 0) {
      l.chr[w] = s.chr;
      l.stretch_start[w] = starts ? 1 : 0;
    }
    const auto at = static_cast<std::size_t>(slot);
    l.record[at] = pending_snps::record_at(s.q, ped);
    if (s.pos != missing_real) {
      l.pos[at] = s.pos;
      l.known[w] |= std::uint64_t{1} << (slot % 64);
    }
    l.qexp[at] = s.qexp;
    l.qhet[at] = s.qhet;
    ++slot;
  }
  // Positions rise along a stretch, so the span of the known positions of
  // slots s..s+g-1 is that of the first and the last known among them.
  for (std::size_t w = 0; w < ix(l.words); ++w) {
    const std::uint64_t known = l.known[w];
    for (int s = 0; s < 64; ++s) {
      const std::uint64_t from = known >> s;
      if (from == 0) break;
      const int first = s + std::countr_zero(from);
      for (int k = first + 1; k < 64; ++k) {
        if (((known >> k) & 1) == 0) continue;
        if (l.pos[w * 64 + ix(k)] - l.pos[w * 64 + ix(first)] > minrun) {
          l.span_slots[w] = std::min(l.span_slots[w], k - s + 1);
          break;
        }
      }
      // A single known slot spans 0.
      if (0.0 > minrun) l.span_slots[w] = std::min(l.span_slots[w], first - s + 1);
    }
  }
  const ped_class::Pending_snps& p = ped.pending;
  l.typed_codes.assign(ix(p.count), 0);
  l.hom_codes.assign(ix(p.count), 0);
  for (std::int32_t r = 1; r <= p.count; ++r) {
    std::array<std::int8_t, 5> first{}, second{};
    pending_snps::code_bytes(ped, r, first, second);
    for (unsigned c = 0; c < 4; ++c) {
      // The store's walk: typed when the first byte is an allele,
      // homozygous when both bytes name the same one.
      if (first[c] <= 0) continue;
      l.typed_codes[ix(r - 1)] |= static_cast<std::uint8_t>(1u << c);
      if (std::abs(static_cast<int>(first[c])) == std::abs(static_cast<int>(second[c])))
        l.hom_codes[ix(r - 1)] |= static_cast<std::uint8_t>(1u << c);
    }
  }
  return l;
}

// The people of a word of 32 two-bit codes whose code is one of the set
// which (bit c for code c), as bit 2k for the k-th person.
[[gnu::always_inline]] inline std::uint64_t of_codes(std::uint64_t codes, unsigned which) {
  const std::uint64_t lo = codes & even_bits, hi = (codes >> 1) & even_bits;
  const auto all = [](unsigned bit) { return std::uint64_t{0} - bit; };
  return (even_bits & ~(lo | hi) & all(which & 1u)) | (lo & ~hi & all((which >> 1) & 1u)) |
         (hi & ~lo & all((which >> 2) & 1u)) | (lo & hi & all((which >> 3) & 1u));
}

// Typed (bit 2k) and homozygous (bit 2k+1) of the k-th person of 32 codes.
[[gnu::always_inline]] inline std::uint64_t typed_and_hom(std::uint64_t codes, unsigned typed, unsigned hom) {
  if (typed == 0b1101u && hom == 0b1001u) {
    // The usual palette: 01 untyped, 10 the heterozygote.
    const std::uint64_t lo = codes & even_bits, hi = (codes >> 1) & even_bits;
    return (even_bits & ~(lo & ~hi)) | ((even_bits & ~(lo ^ hi)) << 1);
  }
  return of_codes(codes, typed) | (of_codes(codes, hom & typed) << 1);
}

// The codes of the people of block b (individuals 32b+1 ...) in a record.
[[gnu::always_inline]] inline std::uint64_t block_codes(const ped_class::Pending_snps& p, const unsigned char* rec,
                                                       std::size_t b, std::int32_t nobs) {
  std::uint64_t x = 0;
  if (p.in_order) {
    const std::size_t at = b * 8;
    const std::size_t n = at >= p.reclen ? 0 : std::min<std::size_t>(8, p.reclen - at);
    if constexpr (std::endian::native == std::endian::little) {
      if (n == 8)
        std::memcpy(&x, rec + at, 8);
      else
        std::memcpy(&x, rec + at, n);
    } else {
      for (std::size_t k = 0; k < n; ++k) x |= static_cast<std::uint64_t>(rec[at + k]) << (8 * k);
    }
    return x;
  }
  for (std::int32_t k = 0; k < people_per_block; ++k) {
    const auto i = static_cast<std::int32_t>(b) * people_per_block + k + 1;
    if (i > nobs) break;
    const std::int32_t s = ix(i) < p.member.size() ? p.member[ix(i)] : 0;
    if (s == 0) continue;
    const unsigned code = (rec[ix(s - 1) / 4] >> (2 * ((s - 1) % 4))) & 3u;
    x |= static_cast<std::uint64_t>(code) << (2 * k);
  }
  return x;
}

// Lane masks of the typed and of the heterozygous of four people from a
// byte of typed/homozygous bit pairs.
struct Lanes {
  std::array<std::array<std::uint64_t, 4>, 256> typed{}, het{};
};
constexpr Lanes make_lanes() {
  Lanes l;
  for (unsigned v = 0; v < 256; ++v) {
    for (unsigned k = 0; k < 4; ++k) {
      const bool typed = ((v >> (2 * k)) & 1u) != 0, hom = ((v >> (2 * k + 1)) & 1u) != 0;
      l.typed[v][k] = typed ? ~std::uint64_t{0} : 0;
      l.het[v][k] = typed && !hom ? ~std::uint64_t{0} : 0;
    }
  }
  return l;
}
constexpr Lanes lanes = make_lanes();

using V4d = double __attribute__((vector_size(32)));
using V4u = std::uint64_t __attribute__((vector_size(32)));

// The expected-homozygosity sums e[0..31] and the heterozygotes' sums
// h[0..31] of 32 people over the 64 slots of a word (row[t]: their typed
// and homozygous bits at slot t), slot by slot as the column walk adds
// them; untyped people add nothing.
[[gnu::always_inline]] inline void add_expected(const std::uint64_t* row, const double* qexp, const double* qhet,
                                                double* e, double* h) {
  // Sixteen people at a time, their sums held in eight vectors.
  for (int half = 0; half < 2; ++half) {
    V4d e0, e1, e2, e3, h0, h1, h2, h3;
    std::memcpy(&e0, e + 16 * half, 32);
    std::memcpy(&e1, e + 16 * half + 4, 32);
    std::memcpy(&e2, e + 16 * half + 8, 32);
    std::memcpy(&e3, e + 16 * half + 12, 32);
    std::memcpy(&h0, h + 16 * half, 32);
    std::memcpy(&h1, h + 16 * half + 4, 32);
    std::memcpy(&h2, h + 16 * half + 8, 32);
    std::memcpy(&h3, h + 16 * half + 12, 32);
    for (int t = 0; t < 64; ++t) {
      const auto bits = static_cast<std::uint32_t>(row[t] >> (32 * half));
      if (bits == 0) continue;
      const V4d qd = {qexp[t], qexp[t], qexp[t], qexp[t]}, qhd = {qhet[t], qhet[t], qhet[t], qhet[t]};
      const V4u q = reinterpret_cast<V4u>(qd), qh = reinterpret_cast<V4u>(qhd);
      const auto add = [&](V4d& ev, V4d& hv, unsigned byte) {
        V4u typed, het;
        std::memcpy(&typed, lanes.typed[byte].data(), sizeof typed);
        std::memcpy(&het, lanes.het[byte].data(), sizeof het);
        ev += reinterpret_cast<V4d>(q & typed);
        hv += reinterpret_cast<V4d>(qh & het);
      };
      add(e0, h0, bits & 0xffu);
      add(e1, h1, (bits >> 8) & 0xffu);
      add(e2, h2, (bits >> 16) & 0xffu);
      add(e3, h3, bits >> 24);
    }
    std::memcpy(e + 16 * half, &e0, 32);
    std::memcpy(e + 16 * half + 4, &e1, 32);
    std::memcpy(e + 16 * half + 8, &e2, 32);
    std::memcpy(e + 16 * half + 12, &e3, 32);
    std::memcpy(h + 16 * half, &h0, 32);
    std::memcpy(h + 16 * half + 4, &h1, 32);
    std::memcpy(h + 16 * half + 8, &h2, 32);
    std::memcpy(h + 16 * half + 12, &h3, 32);
  }
}

// The stretches of at least t slots between two of the heterozygous
// markers het of a word (two or more): bit i set when slots i..i+t-1 lie
// between two of them and none is heterozygous; 0 when there is none.
[[gnu::always_inline]] inline std::uint64_t long_gaps(std::uint64_t het, std::int32_t t) {
  if (t > 62) return 0;
  const std::uint64_t low = het & (~het + 1);
  const std::uint64_t top = std::uint64_t{1} << (63 - std::countl_zero(het));
  std::uint64_t r = (top - 1) & ~(low | (low - 1)) & ~het;
  std::int32_t have = 1;
  while (have * 2 <= t) {
    r &= r >> have;
    have *= 2;
  }
  if (have < t) r &= r >> (t - have);
  return r;
}

// What the walk of one word reads of the layout, the same for every person.
struct Word {
  const double* pos = nullptr;  // [slot] of the whole layout
  double minrun = 0.0;
  std::uint64_t known = 0;
  std::int32_t chr = 0, span_slots = 64, base = 0;
  bool starts = false;
};

// One person's pass: the totals, the chromosome code it is on (0 blank), a
// change of chromosome waiting for its first typed marker, and the open
// run (its homozygous markers, its first and last slot with a position).
struct Walk {
  Person_totals t;
  std::int32_t code = 0;
  bool change = false;
  std::int32_t run = 0, start = no_slot, end = no_slot;

  void extend(std::uint64_t hom, std::uint64_t placed, std::int32_t base) {
    run += std::popcount(hom);
    if (placed == 0) return;
    if (start == no_slot) start = base + std::countr_zero(placed);
    end = base + 63 - std::countl_zero(placed);
  }
  void close(const double* pos, double minrun) {
    const double length = start != no_slot ? pos[end] - pos[start] : 0.0;
    if (run > t.longest) {
      t.longest = run;
      t.longest_length = length;
    }
    // (Without a branch: on a sparse map about every other run counts.  A
    // run that does not adds 0, which leaves the sum as it is.)
    t.rohsum += start != no_slot && length > minrun ? length : 0.0;
    run = 0;
    start = end = no_slot;
  }

  // A word of the person's typed and homozygous bits.
  void step(const Word& w, std::uint64_t typed, std::uint64_t hom) {
    if (w.starts) change = w.chr != 0 && w.chr != code;
    if (typed == 0) return;
    hom &= typed;
    t.n += std::popcount(typed);
    t.nhom += std::popcount(hom);
    const std::int32_t base = w.base;
    if (change) {
      const int f = std::countr_zero(typed);
      t.passed += t.largest - t.first;
      t.largest = ((w.known >> f) & 1) != 0 ? w.pos[base + f] : 0.0;
      t.first = t.largest;
      code = w.chr;
      close(w.pos, w.minrun);
      change = false;
    }
    // Off the chromosome it is on (a blank code after a coded one), a
    // marker neither places a run nor stretches the map.
    const std::uint64_t placed = w.chr == code ? w.known : 0;
    if (const std::uint64_t typed_placed = typed & placed; typed_placed != 0)
      t.largest = std::max(t.largest, w.pos[base + 63 - std::countl_zero(typed_placed)]);
    const std::uint64_t het = typed & ~hom, hp = hom & placed;
    if (het == 0) {
      extend(hom, hp, base);
      return;
    }
    const std::uint64_t low = het & (~het + 1);
    extend(hom & (low - 1), hp & (low - 1), base);
    close(w.pos, w.minrun);
    std::uint64_t last = low;
    if ((het ^ low) != 0) {
      last = std::uint64_t{1} << (63 - std::countl_zero(het));
      // Runs between heterozygous markers of the word matter only when
      // longer than the longest yet or long enough on the map.
      // Closing a shorter one would change nothing (the longest only
      // grows as the word is walked).
      for (std::uint64_t gaps = long_gaps(het, std::min(t.longest + 1, w.span_slots)); gaps != 0;) {
        const int i = std::countr_zero(gaps);
        // The heterozygous markers on either side of the gap at slot i.
        const std::uint64_t below = het & ((std::uint64_t{1} << i) - 1);
        const std::uint64_t from = std::uint64_t{1} << (63 - std::countl_zero(below));
        const std::uint64_t to = std::uint64_t{1} << (i + std::countr_zero(het >> i));
        const std::uint64_t between = (to - 1) & ~(from | (from - 1));
        extend(hom & between, hp & between, base);
        close(w.pos, w.minrun);
        gaps &= ~(to - 1);
      }
    }
    const std::uint64_t above = ~(last | (last - 1));
    extend(hom & above, hp & above, base);
  }
};

// The walks of the people of blocks b0..b1-1 over every word of the
// markers, their expected sums beside.  A few words of records at a time
// for every block, so that they are read from the cache for the blocks
// after the first.
__attribute__((target_clones("avx2", "popcnt", "default")))
void walk_blocks(const Layout& l, const ped_class::Pending_snps& p, double minrun, std::int32_t nobs,
                 const std::vector<std::uint64_t>& named, std::size_t b0, std::size_t b1, std::vector<Walk>& walks,
                 std::vector<double>& expsum, std::vector<double>& hetsum) {
  constexpr std::size_t chunk = 4;
  std::array<std::uint64_t, 64> row{};
  const bool prefetch = p.in_order && p.reclen > 0;
  const std::size_t from = prefetch ? std::min(b0 * 8, p.reclen - 1) : 0;
  const std::size_t to = prefetch ? std::min(b1 * 8, p.reclen) - 1 : 0;
  for (std::size_t w0 = 0; w0 < ix(l.words); w0 += chunk) {
    const std::size_t w1 = std::min(w0 + chunk, ix(l.words));
    for (std::size_t b = b0; b < b1; ++b) {
      for (std::size_t w = w0; w < w1; ++w) {
        // The bytes of these blocks in the words of the next chunk are
        // asked for while the first block walks this one.
        if (b == b0 && prefetch && w + chunk < ix(l.words)) {
          for (std::size_t t = (w + chunk) * 64; t < (w + chunk + 1) * 64; ++t) {
            if (l.record[t] == 0) continue;
            const unsigned char* rec = p.records.get() + ix(l.record[t] - 1) * p.reclen;
            __builtin_prefetch(rec + from);
            if (to / 64 != from / 64) __builtin_prefetch(rec + to);
          }
        }
        for (std::size_t t = 0; t < 64; ++t) {
          const std::int32_t r = l.record[w * 64 + t];
          if (r == 0) {
            row[t] = 0;
            continue;
          }
          const unsigned char* rec = p.records.get() + ix(r - 1) * p.reclen;
          row[t] = typed_and_hom(block_codes(p, rec, b, nobs), l.typed_codes[ix(r - 1)], l.hom_codes[ix(r - 1)]) &
                   named[b];
        }
        const std::size_t first = b * people_per_block;
        add_expected(row.data(), l.qexp.data() + w * 64, l.qhet.data() + w * 64, expsum.data() + first,
                     hetsum.data() + first);
        bit_matrix::transpose(row);
        const Word word{l.pos.data(), minrun, l.known[w], l.chr[w], l.span_slots[w], static_cast<std::int32_t>(w) * 64,
                        l.stretch_start[w] != 0};
        for (std::size_t k = 0; k < people_per_block; ++k) walks[first + k].step(word, row[2 * k], row[2 * k + 1]);
      }
    }
  }
}

}  // namespace

bool holds_every_marker(const std::vector<Sorted_marker>& sorted, const ped_class::Ped_data& ped) {
  if (ped.pending.count == 0 || sorted.empty()) return false;
  return std::all_of(sorted.begin(), sorted.end(),
                     [&](const Sorted_marker& s) { return pending_snps::record_at(s.q, ped) > 0; });
}

void person_totals(const std::vector<Sorted_marker>& sorted, double minrun, const ped_class::Ped_data& ped,
                   std::vector<Person_totals>& totals) {
  const Layout l = lay_out(sorted, minrun, ped);
  const ped_class::Pending_snps& p = ped.pending;
  const std::int32_t nobs = ped.nobs;
  const auto blocks = static_cast<std::size_t>((nobs + people_per_block - 1) / people_per_block);
  const std::size_t people = blocks * people_per_block;
  // The people a sample names (both bits of each).
  std::vector<std::uint64_t> named(blocks, 0);
  for (std::int32_t i = 1; i <= nobs && ix(i) < p.member.size(); ++i)
    if (p.member[ix(i)] != 0) named[ix(i - 1) / people_per_block] |= std::uint64_t{3} << (2 * ((i - 1) % 32));
  std::vector<Walk> walks(people);
  std::vector<double> expsum(people, 0.0), hetsum(people, 0.0);
  parallel::for_ranges(blocks, 4, [&](std::size_t b0, std::size_t b1) {
    walk_blocks(l, p, minrun, nobs, named, b0, b1, walks, expsum, hetsum);
  });
  totals.assign(ix(nobs) + 1, Person_totals{});
  for (std::int32_t i = 1; i <= nobs; ++i) {
    Walk& walk = walks[ix(i - 1)];
    walk.close(l.pos.data(), minrun);
    totals[ix(i)] = walk.t;
    totals[ix(i)].expsum = expsum[ix(i - 1)];
    totals[ix(i)].hetsum = hetsum[ix(i - 1)];
  }
}

}  // namespace homozygosity_records
