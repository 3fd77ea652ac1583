#include "dataset/allele_frequencies.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

using allele_frequencies::freq_founder_weighted;
using allele_frequencies::freq_imputed;
using allele_frequencies::freq_unweighted;
using allele_frequencies::tab;

using alleles_class::Allele_data;
using ped_class::Ped_data;

namespace {

using basics::missing;

using basics::ix;

using allele_lookup::find_allele;

// The allele's text in a field of width characters.
std::string allele_text(std::int32_t code, std::size_t width) {
  std::string t(width, ' ');
  wrall(code, t);
  return t;
}

// The diagnostic of a failed lookup: the allele looked for and every
// listed allele with its frequency, on standard output.
void report_lookup(std::string_view routine, std::string_view looked, std::int32_t code,
                   const Allele_data& buf) {
  outstream::screen_line(routine);
  std::string l(looked);
  l += " \"";
  l += text::trim(allele_text(code, 3));
  l += "\" in:";
  outstream::screen_line(l);
  for (std::int32_t k = 1; k <= buf.nall; ++k)
    outstream::screen_line(allele_text(buf.alleles[ix(k)], 3) + " " +
                           formatter::fw(buf.freqs[ix(k)], 6, 4));
}

inline bool nucleotide_letter(char c) {
  switch (c) {
    case 'A': case 'B': case 'C': case 'G': case 'T':
    case 'a': case 'b': case 'c': case 'g': case 't':
      return true;
    default:
      return false;
  }
}

// Copies of a few alleles counted in halves, entered into the record with
// tab when a new allele finds no free place and at the end.
struct Allele_tally {
  static constexpr int places = 8;
  std::int32_t codes[places] = {};
  std::int64_t halves[places] = {};
  int used = 0;

  void add(std::int32_t code, std::int64_t n, Allele_data& buf) {
    for (int i = 0; i < used; ++i) {
      if (codes[i] == code) {
        halves[i] += n;
        return;
      }
    }
    if (used == places) flush(buf);
    codes[used] = code;
    halves[used] = n;
    ++used;
  }
  void flush(Allele_data& buf) {
    for (int i = 0; i < used; ++i) tab(codes[i], buf, 0.5 * static_cast<double>(halves[i]));
    used = 0;
  }
};

// Copies of the byte values 1..127 of a one-byte SNP store counted in
// halves.  Only the values met are set (a marker has a few), so that a
// marker neither clears nor walks the whole table.
struct Byte_tally {
  std::array<std::int64_t, 128> halves;  // set where `met` has the bit
  std::array<std::uint64_t, 2> met{};

  void add(std::int8_t value, std::int64_t n) {
    const auto v = static_cast<unsigned>(static_cast<std::uint8_t>(value)) & 127u;
    std::uint64_t& word = met[v >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (v & 63u);
    if ((word & bit) == 0) {
      word |= bit;
      halves[v] = 0;
    }
    halves[v] += n;
  }
  void clear() { met = {}; }
  // f(value, halves) for every value met, in increasing order.
  template <class F>
  void each(F&& f) const {
    for (unsigned w = 0; w < 2; ++w)
      for (std::uint64_t bits = met[w]; bits != 0; bits &= bits - 1) {
        const unsigned v = 64 * w + static_cast<unsigned>(__builtin_ctzll(bits));
        f(static_cast<std::int8_t>(v), halves[v]);
      }
  }
};

// The first two values among the positive bytes x[j], j in [j0, n), of the
// members whose first byte is positive: j0 moves to the first such member
// (n when there is none); b is a again, and two false, when one value occurs.
// The second value can lie far down the column (a rare homozygote's
// allele in the first column): it is looked for in blocks of 64 members
// tested without branches, then in the block that holds it.  Inlined into
// count_two_values, so that the blocks run on its vectors.
[[gnu::always_inline]] inline void first_two_values(const std::int8_t* first,
                                                    const std::int8_t* x, std::int32_t n,
                                                    std::int32_t& j0, std::int8_t& a,
                                                    std::int8_t& b, bool& two) {
  while (j0 < n && !(first[j0] > 0 && x[j0] > 0)) ++j0;
  a = b = j0 < n ? x[j0] : 0;
  std::int32_t j1 = j0 + 1;
  for (; j1 < n; j1 += 64) {
    const std::int32_t e = std::min(n, j1 + 64);
    std::uint8_t met = 0;
    for (std::int32_t j = j1; j < e; ++j)
      met |= static_cast<std::uint8_t>((first[j] > 0) & (x[j] > 0) & (x[j] != a));
    if (met != 0) break;
  }
  while (j1 < n && !(first[j1] > 0 && x[j1] > 0 && x[j1] != a)) ++j1;
  two = j1 < n;
  if (two) b = x[j1];
}

// Counts the positive bytes of both columns of a one-byte SNP, first[j]
// and second[j] for j in [0, n), of the members whose first byte is
// positive (typed): when each column holds at most two values, their counts
// into halves (two halves a copy) and true; false, with halves partly
// counted, when one holds more.  typed (out) is the number of typed members.
// The columns `next` (the same members of the marker read next, or null)
// are fetched into the cache on the way: the walk is bound by memory, and
// the next marker's bytes then arrive while this one's are counted.
// The two values of each column are the first two met; one walk without
// branches counts them and the typed members in blocks of byte counters, so
// that it runs on whole vectors of members.
// Built twice, for processors with and without 32-byte vectors, the one
// that fits chosen when the program starts.
__attribute__((target_clones("avx2", "default")))
bool count_two_values(const std::int8_t* first, const std::int8_t* second, std::int32_t n,
                      ped_class::Onebyte_columns next, Byte_tally& halves, std::int32_t& typed) {
  typed = 0;
  std::int32_t j0 = 0, j2 = 0;
  std::int8_t a1, b1, a2, b2;
  bool two1, two2;
  first_two_values(first, first, n, j0, a1, b1, two1);
  if (j0 == n) return true;
  j2 = j0;
  first_two_values(first, second, n, j2, a2, b2, two2);
  std::int32_t na1 = 0, nb1 = 0, na2 = 0, nb2 = 0, all1 = 0, all2 = 0;
  // Blocks of 240, a whole number of vectors that the byte counters hold.
  for (std::int32_t s = j0; s < n; s += 240) {
    const std::int32_t e = std::min(n, s + 240);
    for (std::int32_t j = s; next.first != nullptr && j < e; j += 64)
      ped_class::fetch_ahead(next, static_cast<std::size_t>(j));
    std::uint8_t ca1 = 0, cb1 = 0, ca2 = 0, cb2 = 0, ct1 = 0, ct2 = 0;
    for (std::int32_t j = s; j < e; ++j) {
      const std::int8_t x = first[j], y = second[j];
      const auto t1 = static_cast<std::uint8_t>(x > 0);
      const auto t2 = static_cast<std::uint8_t>(t1 & static_cast<std::uint8_t>(y > 0));
      ca1 = static_cast<std::uint8_t>(ca1 + (t1 & static_cast<std::uint8_t>(x == a1)));
      cb1 = static_cast<std::uint8_t>(cb1 + (t1 & static_cast<std::uint8_t>(x == b1)));
      ca2 = static_cast<std::uint8_t>(ca2 + (t2 & static_cast<std::uint8_t>(y == a2)));
      cb2 = static_cast<std::uint8_t>(cb2 + (t2 & static_cast<std::uint8_t>(y == b2)));
      ct1 = static_cast<std::uint8_t>(ct1 + t1);
      ct2 = static_cast<std::uint8_t>(ct2 + t2);
    }
    na1 += ca1;
    nb1 += cb1;
    na2 += ca2;
    nb2 += cb2;
    all1 += ct1;
    all2 += ct2;
  }
  typed = all1;
  // Column by column: the first value, then the second when the column
  // holds two and nothing else.
  halves.add(a1, 2 * static_cast<std::int64_t>(na1));
  if (two1) {
    if (na1 + nb1 != all1) return false;
    halves.add(b1, 2 * static_cast<std::int64_t>(nb1));
  }
  if (j2 == n) return true;
  halves.add(a2, 2 * static_cast<std::int64_t>(na2));
  if (two2) {
    if (na2 + nb2 != all2) return false;
    halves.add(b2, 2 * static_cast<std::int64_t>(nb2));
  }
  return true;
}

// The number of inactive pedigrees among actset[1..nped], in a walk
// without branches (built for both kinds of vectors, as count_two_values).
__attribute__((target_clones("avx2", "default")))
std::int32_t inactive_pedigrees(const std::int32_t* actset, std::int32_t nped) {
  std::int32_t inactive = 0;
  for (std::int32_t k = 1; k <= nped; ++k) inactive += actset[k] < 1 ? 1 : 0;
  return inactive;
}

// The typed, untyped and copy counts and the byte halves that the walks
// over the one-byte columns give for the bytes that record rec's palette
// writes, from the counts of its codes over the diploid and the haploid
// members counted (a member no sample names has zero bytes).
void tally_codes(const Ped_data& ped, std::int32_t rec, const std::array<std::int64_t, 5>& diploid,
                 const std::array<std::int64_t, 5>& haploids, Byte_tally& halves, std::int32_t& typed,
                 std::int32_t& untyped, std::int32_t& copies) {
  std::array<std::int8_t, 5> b1{}, b2{};
  pending_snps::code_bytes(ped, rec, b1, b2);
  for (std::size_t c = 0; c < 5; ++c) {
    for (const auto& [weight, counts] : {std::pair{2, &diploid}, std::pair{1, &haploids}}) {
      const std::int64_t n = (*counts)[c];
      if (n == 0) continue;
      if (b1[c] <= 0) {
        untyped += static_cast<std::int32_t>(n);
        continue;
      }
      typed += static_cast<std::int32_t>(n);
      copies += static_cast<std::int32_t>(weight * n);
      halves.add(b1[c], weight * n);
      if (b2[c] > 0) halves.add(b2[c], weight * n);
    }
  }
}

// The counts of the codes of a SNP over the active pedigrees' members,
// diploid and haploid apart: runs(from, n) adds those of the members
// from+1..from+n to diploid (a run of active pedigrees at once when no
// member is haploid), code_of(j) gives member j's code otherwise.
template <class Haploid, class Counts, class Runs, class Code>
void count_active(const Ped_data& ped, bool some_haploid, const Haploid& haploid, Counts& diploid,
                  Counts& haploids, Runs&& runs, Code&& code_of) {
  // Usually every pedigree is active: one run.
  const bool all_active = !some_haploid && inactive_pedigrees(ped.actset.data(), ped.nped) == 0;
  for (std::int32_t k = 1; k <= ped.nped;) {
    if (ped.actset[ix(k)] < 1) {
      ++k;
      continue;
    }
    if (!some_haploid) {
      std::int32_t end = all_active ? ped.nped : k;
      while (end + 1 <= ped.nped && ped.actset[ix(end + 1)] >= 1) ++end;
      const std::int32_t from = ped.num[ix(k - 1)];
      runs(from, ped.num[ix(end)] - from);
      k = end + 1;
      continue;
    }
    for (std::int32_t j = ped.num[ix(k - 1)] + 1; j <= ped.num[ix(k)]; ++j)
      ++(haploid(j) ? haploids : diploid)[code_of(j)];
    ++k;
  }
}

// The unweighted counts of a SNP in a coded store: from the counts of its
// entries over the active pedigrees' members, each entry's bytes entered as
// the walk over the one-byte columns enters a member's.
template <class Haploid>
void count_coded(const Ped_data& ped, const ped_class::Coded_column& col, bool some_haploid,
                 const Haploid& haploid, Byte_tally& halves, std::int32_t& typed, std::int32_t& untyped,
                 std::int32_t& copies) {
  std::array<std::int64_t, 16> diploid{}, haploids{};
  count_active(
      ped, some_haploid, haploid, diploid, haploids,
      [&](std::int32_t from, std::int32_t n) { pending_snps::add_column_counts(col, from, n, diploid); },
      [&](std::int32_t j) { return col.code(j); });
  const matrix_class::Code_table& t = *col.table;
  for (unsigned e = 0; e < 16; ++e) {
    for (const auto& [weight, counts] : {std::pair{2, &diploid}, std::pair{1, &haploids}}) {
      const std::int64_t n = (*counts)[e];
      if (n == 0) continue;
      if (t.first[e] <= 0) {
        untyped += static_cast<std::int32_t>(n);
        continue;
      }
      typed += static_cast<std::int32_t>(n);
      copies += static_cast<std::int32_t>(weight * n);
      halves.add(t.first[e], weight * n);
      if (t.second[e] > 0) halves.add(t.second[e], weight * n);
    }
  }
}

// The unweighted counts of a SNP whose one-byte columns are still a .bed
// record (pending_snps::record_at gives rec): from the counts of its codes
// over the active pedigrees' members (tally_codes).
template <class Haploid>
void count_pending(const Ped_data& ped, std::int32_t rec, bool some_haploid, const Haploid& haploid,
                   Byte_tally& halves, std::int32_t& typed, std::int32_t& untyped, std::int32_t& copies) {
  std::array<std::int64_t, 5> diploid{}, haploids{};
  count_active(
      ped, some_haploid, haploid, diploid, haploids,
      [&](std::int32_t from, std::int32_t n) { pending_snps::add_code_counts(ped, rec, from, n, diploid); },
      [&](std::int32_t j) { return pending_snps::member_code(ped, rec, j); });
  tally_codes(ped, rec, diploid, haploids, halves, typed, untyped, copies);
}

// The start of freq: the record's kind and room.
void begin_freq(std::int32_t loctyp, const Ped_data& ped, Allele_data& buf) {
  const bool snpstore = locus_types::iscompressed(loctyp);
  buf.xlinked = locus_types::same_loctyp(loctyp, 2) ? 1 : 0;
  buf.packed = snpstore && ped.hassnps == 2 ? 1 : 0;
  if (buf.alleles.empty()) alleles_class::setup_freq(snpstore ? 2 : 50, buf);
}

// The byte halves counted entered into the record.
void enter_halves(const Byte_tally& halves, Allele_data& buf) {
  halves.each([&](std::int8_t v, std::int64_t h) {
    if (h > 0) tab(ped_class::detail::onebyte_allele(v), buf, 0.5 * static_cast<double>(h));
  });
}

// The end of freq: the counts into the record, the frequencies scaled by
// the total of weighting wt, the commonest and rarest allele and the
// cumulative frequencies.
void finish_freq(std::int32_t wt, std::int32_t typed, std::int32_t untyped, std::int32_t copies,
                 std::int32_t founders, std::int32_t founder_alleles, Allele_data& buf) {
  buf.ngtp = buf.nall * (buf.nall + 1) / 2;
  buf.ntyped = typed;
  buf.nuntyped = untyped;
  buf.ncopies = copies;

  double total;
  if (wt == freq_founder_weighted) total = founders;
  else if (wt == freq_imputed) total = founder_alleles;
  else total = copies > 1 ? copies : 1;
  const double s = total > 0 ? 1.0 / total : 1.0;
  for (std::int32_t k = 1; k <= buf.nall; ++k) buf.freqs[ix(k)] *= s;

  buf.minall = buf.maxall = buf.nall > 0 ? 1 : 0;
  for (std::int32_t k = 2; k <= buf.nall; ++k) {
    if (buf.freqs[ix(k)] > buf.freqs[ix(buf.maxall)]) buf.maxall = k;
    if (buf.freqs[ix(k)] < buf.freqs[ix(buf.minall)]) buf.minall = k;
  }
  if (buf.nall > 0) {
    buf.cumfreqs[1] = buf.freqs[1];
    for (std::int32_t k = 2; k < buf.nall; ++k)
      buf.cumfreqs[ix(k)] = buf.cumfreqs[ix(k - 1)] + buf.freqs[ix(k)];
    buf.cumfreqs[ix(buf.nall)] = 1.0;
  }
}

}  // namespace

void freq(std::int32_t q, std::int32_t loctyp, std::int32_t weighting, const Ped_data& ped,
          Allele_data& buf) {
  const bool xlinked = locus_types::same_loctyp(loctyp, 2);
  const bool haploid_class = locus_types::same_loctyp(loctyp, 4);
  begin_freq(loctyp, ped, buf);
  const std::int32_t r = q + 1;

  // Haploid members count one allele copy: every member at a haploid-class
  // marker, males at an X-linked one.
  auto haploid = [&](std::int32_t j) {
    return haploid_class || (xlinked && ped.sex[ix(j)] == 1);
  };

  std::int32_t wt = weighting;
  std::int32_t typed = 0, untyped = 0, copies = 0, founders = 0, founder_alleles = 0;
  for (;;) {
    buf.nall = 0;
    typed = untyped = copies = founders = founder_alleles = 0;
    bool fallback = false;
    if (wt == freq_unweighted) {
      // Every copy weighs 1 or 1/2, so the sums are exact: each allele's
      // copies are counted in halves and entered once, in one walk over
      // the members.
      // In the one-byte store the bytes themselves are counted.
      Allele_tally tally;
      const ped_class::Onebyte_columns bytes = ped_class::onebyte_columns(q, ped);
      const ped_class::Onebyte_columns next = ped_class::following_onebyte_columns(q, ped);
      Byte_tally byte_halves;
      // In the packed store the genotype groups are counted.
      const ped_class::Packed_column packed = ped_class::packed_column(q, ped);
      std::array<std::int64_t, 8> group_halves{};
      const bool some_haploid = haploid_class || xlinked;
      // A diploid marker in the one-byte store: the members of each run of
      // active pedigrees at once, as long as each byte column holds at most
      // two alleles (the founder count is not needed unweighted).
      bool counted = false;
      if (const std::int32_t rec = pending_snps::record_at(q, ped); rec > 0) {
        counted = true;
        count_pending(ped, rec, some_haploid, haploid, byte_halves, typed, untyped, copies);
      } else if (const ped_class::Coded_column coded = ped_class::coded_column(q, ped); coded.bytes != nullptr) {
        counted = true;
        count_coded(ped, coded, some_haploid, haploid, byte_halves, typed, untyped, copies);
      }
      if (!counted && bytes.first != nullptr && !some_haploid) {
        counted = true;
        // Usually every pedigree is active: one run, found in a walk
        // without branches.
        const bool all_active = inactive_pedigrees(ped.actset.data(), ped.nped) == 0;
        for (std::int32_t k = 1; k <= ped.nped && counted;) {
          if (ped.actset[ix(k)] < 1) {
            ++k;
            continue;
          }
          std::int32_t end = all_active ? ped.nped : k;
          while (end + 1 <= ped.nped && ped.actset[ix(end + 1)] >= 1) ++end;
          const std::int32_t from = ped.num[ix(k - 1)], n = ped.num[ix(end)] - from;
          k = end + 1;
          if (n <= 0) continue;
          const std::int8_t* b1 = bytes.first + from;
          const std::int8_t* b2 = bytes.second + from;
          ped_class::Onebyte_columns ahead;
          if (next.first != nullptr) ahead = {next.first + from, next.second + from};
          std::int32_t t = 0;
          if (!count_two_values(b1, b2, n, ahead, byte_halves, t)) {
            counted = false;
            break;
          }
          typed += t;
          untyped += n - t;
          copies += 2 * t;
        }
        if (!counted) {
          typed = untyped = copies = 0;
          byte_halves.clear();
        }
      }
      for (std::int32_t k = 1; k <= ped.nped && !counted; ++k) {
        if (ped.actset[ix(k)] < 1) continue;
        const std::int32_t first = ped.num[ix(k - 1)] + 1;
        const std::int32_t last = ped.num[ix(k)];
        if (last < first) continue;
        std::int32_t c = 0;
        for (std::int32_t j = first; j <= last; ++j) {
          const std::int32_t halves = some_haploid && haploid(j) ? 1 : 2;
          if (packed.bytes != nullptr) {
            const unsigned g = packed.group(j);
            if ((g & 1u) == 0) {
              ++untyped;
              continue;
            }
            ++typed;
            c += halves;
            group_halves[g] += halves;
            continue;
          }
          if (bytes.first != nullptr) {
            const std::int8_t b1 = bytes.first[ix(j - 1)];
            if (b1 <= 0) {
              ++untyped;
              continue;
            }
            ++typed;
            c += halves;
            const std::int8_t b2 = bytes.second[ix(j - 1)];
            byte_halves.add(b1, halves);
            if (b2 > 0) byte_halves.add(b2, halves);
            continue;
          }
          if (!ped_class::observed(j, q, ped)) {
            ++untyped;
            continue;
          }
          ++typed;
          c += halves;
          std::int32_t a1, a2;
          ped_class::get_geno(j, q, r, ped, a1, a2);
          if (a1 > 0) tally.add(a1, halves, buf);
          if (a2 > 0) tally.add(a2, halves, buf);
        }
        if (c == 0) continue;
        copies += c;
        founders += ped.nfound[ix(k)];
      }
      enter_halves(byte_halves, buf);
      for (unsigned g = 1; g < 8; g += 2) {
        const std::int64_t h = group_halves[g];
        if (h == 0) continue;
        const std::int32_t a1 = ped_class::detail::packed_a1[g];
        const std::int32_t a2 = ped_class::detail::packed_a2[g];
        if (a1 > 0) tally.add(a1, h, buf);
        if (a2 > 0) tally.add(a2, h, buf);
      }
      tally.flush(buf);
      break;
    }
    for (std::int32_t k = 1; k <= ped.nped && !fallback; ++k) {
      if (ped.actset[ix(k)] < 1) continue;
      const std::int32_t first = ped.num[ix(k - 1)] + 1;
      const std::int32_t last = ped.num[ix(k)];
      if (last < first) continue;
      std::int32_t c = 0;
      for (std::int32_t j = first; j <= last; ++j) {
        if (ped_class::observed(j, q, ped)) {
          ++typed;
          c += haploid(j) ? 1 : 2;
        } else {
          ++untyped;
        }
      }
      if (c == 0) continue;
      copies += c;
      const std::int32_t nf = ped.nfound[ix(k)];
      founders += nf;
      if (wt != freq_imputed) {
        const double w = wt == freq_founder_weighted ? static_cast<double>(nf) / c : 1.0;
        for (std::int32_t j = first; j <= last; ++j) {
          if (!ped_class::observed(j, q, ped)) continue;
          std::int32_t a1, a2;
          ped_class::get_geno(j, q, r, ped, a1, a2);
          const double add = haploid(j) ? 0.5 * w : w;
          // Only alleles reach the record: a half-typed genotype's missing
          // partner is no allele code.
          if (a1 > 0) tab(a1, buf, add);
          if (a2 > 0) tab(a2, buf, add);
        }
      } else {
        const std::int32_t lastf = first + nf - 1 < last ? first + nf - 1 : last;
        for (std::int32_t j = first; j <= lastf; ++j) {
          std::int32_t a1, a2;
          ped_class::get_geno(j, q, r, ped, a1, a2);
          if (a1 == missing || haploid(j) || a2 == missing) {
            fallback = true;
            break;
          }
          if (a1 != 0) {
            ++founder_alleles;
            tab(std::abs(a1), buf, 1.0);
          }
          if (a2 != 0) {
            ++founder_alleles;
            tab(std::abs(a2), buf, 1.0);
          }
        }
      }
    }
    if (!fallback) break;
    wt = freq_unweighted;  // for this marker only
  }

  finish_freq(wt, typed, untyped, copies, founders, founder_alleles, buf);
}

void allele_frequencies::freq_from_codes(const Ped_data& ped, std::int32_t rec, std::int32_t loctyp,
                                         const std::array<std::int64_t, 5>& codes, Allele_data& buf) {
  begin_freq(loctyp, ped, buf);
  buf.nall = 0;
  std::int32_t typed = 0, untyped = 0, copies = 0;
  Byte_tally halves;
  tally_codes(ped, rec, codes, {}, halves, typed, untyped, copies);
  enter_halves(halves, buf);
  finish_freq(freq_unweighted, typed, untyped, copies, 0, 0, buf);
}

void allele_frequencies::named_column(std::int32_t q, const Ped_data& ped, const Allele_data& buf, Named_column& c) {
  c.q = q;
  c.packed = ped_class::packed_column(q, ped);
  c.bytes = ped_class::onebyte_columns(q, ped);
  c.coded = ped_class::coded_column(q, ped);
  if (c.packed.bytes != nullptr) {
    // getnam without its diagnostic: an unlisted allele stays 0 and is
    // looked up (and reported) member by member.
    auto position = [&](std::int32_t a) {
      if (a == missing) return missing;
      const std::int32_t k = find_allele(a < 0 ? -a : a, buf);
      if (k > 0) return k;
      return a < 0 ? buf.maxall : 0;
    };
    for (unsigned g = 0; g < 8; ++g) {
      c.group1[g] = position(ped_class::detail::packed_a1[g]);
      c.group2[g] = position(ped_class::detail::packed_a2[g]);
    }
  } else if (c.bytes.first != nullptr || c.coded.bytes != nullptr) {
    // The bytes of the listed alleles, observed (positive) and filled in
    // (negative); every other byte is looked up member by member.
    for (std::int32_t k = 0; k < c.nset; ++k) c.byte[c.set[static_cast<std::size_t>(k)]] = 0;
    c.nset = 0;
    for (std::int32_t k = 1; k <= buf.nall; ++k) {
      const std::int32_t a = buf.alleles[ix(k)];
      const std::int32_t b = ped_class::onebyte_byte(a);
      if (b == 0) continue;
      const auto plus = static_cast<std::uint8_t>(static_cast<std::int8_t>(b));
      const auto minus = static_cast<std::uint8_t>(static_cast<std::int8_t>(-b));
      c.byte[plus] = k;
      c.byte[minus] = k;
      c.set[static_cast<std::size_t>(c.nset++)] = plus;
      c.set[static_cast<std::size_t>(c.nset++)] = minus;
    }
    if (c.coded.bytes != nullptr) {
      const matrix_class::Code_table& t = *c.coded.table;
      for (unsigned e = 0; e < 16; ++e) {
        c.entry1[e] = c.byte[static_cast<std::uint8_t>(t.first[e])];
        c.entry2[e] = c.byte[static_cast<std::uint8_t>(t.second[e])];
      }
    }
  }
}

// Built for both kinds of vectors, as count_two_values.
__attribute__((target_clones("avx2", "default")))
bool allele_frequencies::named_codes(const Named_column& c, const Ped_data& ped, const Allele_data& buf,
                 std::vector<std::uint8_t>& codes) {
  if (buf.nall < 1 || buf.nall > 2) return false;
  const std::int32_t n = ped.nobs;
  if (codes.size() < ix(n + 1)) codes.resize(ix(n + 1));
  std::uint8_t* const out = codes.data() + 1;
  if (c.packed.bytes != nullptr) {
    // A code per genotype group; 255 a group looked up member by member.
    std::array<std::uint8_t, 8> code{};
    for (unsigned g = 1; g < 8; g += 2) {
      const std::int32_t k1 = c.group1[g], k2 = c.group2[g];
      if (k1 == 0 || k2 == 0) code[g] = 255;
      else if (k1 >= 1 && k2 >= 1) code[g] = static_cast<std::uint8_t>(k1 + k2 - 1);
    }
    const std::uint8_t* const bytes = c.packed.bytes;
    const int shift = c.packed.shift;
    std::uint8_t slow = 0;
    for (std::int32_t j = 0; j < n; ++j) {
      const std::uint8_t k = code[(bytes[j] >> shift) & 7u];
      slow |= static_cast<std::uint8_t>(k == 255);
      out[j] = k;
    }
    return slow == 0;
  }
  if (c.bytes.first == nullptr && c.coded.bytes == nullptr) return false;
  // The bytes of the two alleles (observed, and negated filled in); a
  // filled-in byte of no listed allele is the commonest allele, as getnam
  // has it.  Any other byte is looked up member by member.
  const std::int32_t b1 = ped_class::onebyte_byte(buf.alleles[1]);
  const std::int32_t b2 = buf.nall == 2 ? ped_class::onebyte_byte(buf.alleles[2]) : b1;
  if (b1 == 0 || b2 == 0 || buf.maxall < 1 || buf.maxall > 2) return false;
  const auto a = static_cast<std::int8_t>(b1), na = static_cast<std::int8_t>(-b1);
  const auto b = static_cast<std::int8_t>(b2), nb = static_cast<std::int8_t>(-b2);
  const auto common = static_cast<std::uint8_t>(buf.maxall);
  // The code of a member's two bytes, and whether they need the lookup.
  const auto code_of = [&](std::int8_t x, std::int8_t y, std::uint8_t& slow) {
    const auto observed = static_cast<std::uint8_t>(x > 0);
    const auto x1 = static_cast<std::uint8_t>(x == a), x2 = static_cast<std::uint8_t>(x == b);
    const auto y1 = static_cast<std::uint8_t>((y == a) | (y == na));
    const auto y2 = static_cast<std::uint8_t>((y == b) | (y == nb));
    const auto filled = static_cast<std::uint8_t>(y < 0);
    const auto known = static_cast<std::uint8_t>((x1 | x2) & (y1 | y2 | filled));
    const std::uint8_t p1 = x1 ? 1 : 2;
    const std::uint8_t p2 = y1 ? 1 : (y2 ? 2 : common);
    slow = static_cast<std::uint8_t>(observed & (known ^ 1u));
    return (observed & known) != 0 ? static_cast<std::uint8_t>(p1 + p2 - 1) : std::uint8_t{0};
  };
  std::uint8_t slow = 0;
  if (c.coded.bytes != nullptr) {
    // Each entry's code once, then the members' entries.
    const matrix_class::Code_table& t = *c.coded.table;
    std::array<std::uint8_t, 16> code{}, entry_slow{};
    for (unsigned e = 0; e < t.used; ++e) code[e] = code_of(t.first[e], t.second[e], entry_slow[e]);
    const ped_class::Coded_column col = c.coded;
    for (std::int32_t j = 0; j < n; ++j) {
      const unsigned e = col.code(j + 1);
      slow |= entry_slow[e];
      out[j] = code[e];
    }
    return slow == 0;
  }
  const std::int8_t* const first = c.bytes.first;
  const std::int8_t* const second = c.bytes.second;
  for (std::int32_t j = 0; j < n; ++j) {
    std::uint8_t s = 0;
    out[j] = code_of(first[j], second[j], s);
    slow |= s;
  }
  return slow == 0;
}

void allele_frequencies::record_codes(const Named_column& c, const Ped_data& ped, std::int32_t r,
                                      std::array<std::uint8_t, 5>& code) {
  std::array<std::int8_t, 5> first{}, second{};
  pending_snps::code_bytes(ped, r, first, second);
  code = {};
  for (std::size_t k = 0; k < 4; ++k) {
    if (first[k] <= 0) continue;
    const std::int32_t k1 = c.byte[static_cast<std::uint8_t>(first[k])];
    const std::int32_t k2 = c.byte[static_cast<std::uint8_t>(second[k])];
    if (k1 >= 1 && k1 <= 2 && k2 >= 1 && k2 <= 2) code[k] = static_cast<std::uint8_t>(k1 + k2 - 1);
  }
}

void allele_frequencies::record_named_codes(const Named_column& c, const Ped_data& ped, std::int32_t r,
                                            std::vector<std::uint8_t>& codes) {
  const ped_class::Pending_snps& p = ped.pending;
  const std::size_t nobs = ix(std::max(ped.nobs, 0));
  std::array<std::uint8_t, 5> five{};
  record_codes(c, ped, r, five);
  if (codes.size() < nobs + 1) codes.resize(nobs + 1);
  std::uint8_t* const out = codes.data();
  out[0] = 0;
  const unsigned char* const record = p.records.get() + ix(r - 1) * p.reclen;
  const std::size_t samples = p.sample.size() - 1;
  if (p.in_order && samples <= nobs && std::endian::native == std::endian::little) {
    // Samples 1..samples are the members in turn: each whole byte of the
    // record gives its four members' codes at once, from a table of the
    // 256 bytes made for this record's meanings.
    std::array<std::uint16_t, 16> pair{};
    for (unsigned v = 0; v < 16; ++v) pair[v] = static_cast<std::uint16_t>(five[v & 3u] | five[v >> 2] << 8);
    std::array<std::uint32_t, 256> quad{};
    for (unsigned v = 0; v < 256; ++v) quad[v] = pair[v & 15u] | static_cast<std::uint32_t>(pair[v >> 4]) << 16;
    const std::size_t whole = samples / 4;
    for (std::size_t b = 0; b < whole; ++b) std::memcpy(out + 1 + 4 * b, &quad[record[b]], 4);
    for (std::size_t j = 4 * whole; j < samples; ++j) out[j + 1] = five[(record[j / 4] >> (2 * (j % 4))) & 3u];
    std::fill(out + 1 + samples, out + 1 + nobs, five[4]);
    return;
  }
  // The two-bit codes first (4 where no sample names the member), then
  // what each stands for, in place.
  std::fill_n(out + 1, nobs, std::uint8_t{4});
  (void)pending_snps::decode_record(std::span(record, p.reclen), p.sample, p.in_order, std::span(out + 1, nobs));
  for (std::size_t i = 1; i <= nobs; ++i) out[i] = five[out[i]];
}

void allele_frequencies::tab(std::int32_t allele, Allele_data& buf, double weight) {
  std::int32_t lo = 1, hi = buf.nall;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t a = buf.alleles[ix(mid)];
    if (a == allele) {
      buf.freqs[ix(mid)] += weight;
      return;
    }
    if (a < allele) lo = mid + 1;
    else hi = mid - 1;
  }
  if (buf.nall >= alleles_class::capacity(buf)) alleles_class::expand_alleles(buf, 10);
  for (std::int32_t k = buf.nall; k >= lo; --k) {
    buf.alleles[ix(k + 1)] = buf.alleles[ix(k)];
    buf.freqs[ix(k + 1)] = buf.freqs[ix(k)];
  }
  buf.alleles[ix(lo)] = allele;
  buf.freqs[ix(lo)] = weight;
  ++buf.nall;
}

std::int32_t allele_lookup::unlisted(std::int32_t allele, const Allele_data& buf) {
  if (allele < 0) return buf.maxall;
  report_lookup("In routine getnam", "Looked for", allele, buf);
  return missing;
}

double getfreq(std::int32_t allele, const Allele_data& buf) {
  const std::int32_t k = find_allele(std::abs(allele), buf);
  if (k > 0) return buf.freqs[ix(k)];
  report_lookup("Error in routine getfreq", "Looking for", allele, buf);
  return 0.0;
}

void allele_frequencies::snp_allele_codes(std::string_view label, std::int32_t& c1, std::int32_t& c2) {
  c1 = 1;
  c2 = 2;
  const std::size_t slash = label.find('/');
  if (slash == std::string_view::npos || slash == 0) return;
  std::int32_t* next = &c1;
  const char before = label[slash - 1];
  if (nucleotide_letter(before)) {
    c1 = 10000 + static_cast<unsigned char>(before);
    next = &c2;
  }
  if (slash + 1 < label.size()) {
    const char after = label[slash + 1];
    if (nucleotide_letter(after)) *next = 10000 + static_cast<unsigned char>(after);
  }
}

void allele_frequencies::get_snpallele2(std::string_view label, Allele_data& buf) {
  if (alleles_class::capacity(buf) < 2) alleles_class::setup_freq(2, buf);
  snp_allele_codes(label, buf.alleles[1], buf.alleles[2]);
}

bool allele_frequencies::legall(double x) {
  if (!(std::fabs(x) < 2.0e9)) return false;
  const auto v = static_cast<std::int64_t>(x);
  if (v == missing) return true;
  const std::int64_t m = v < 0 ? -v : v;
  return (m >= 1 && m <= 999) || (m >= 10065 && m <= 10090) || (m >= 10097 && m <= 10122);
}

void allele_frequencies::precis(std::int32_t n, std::vector<double>& p, std::int32_t ndec) {
  if (n < 1) return;
  double sum = 0.0;
  std::int32_t big = 1;
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::string t = formatter::fw(p[ix(i)], ndec + 2, ndec);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // A field that cannot hold the value (asterisks) leaves it as it was.
    if (end != t.c_str()) p[ix(i)] = v;
    sum += p[ix(i)];
    if (p[ix(i)] > p[ix(big)]) big = i;
  }
  p[ix(big)] += 1.0 - sum;
}

double allele_frequencies::thetaf(double h, std::int32_t n) {
  const double c = (1.0 / ((1.0 - h) * (1.0 - h)) - 1.0) / 2.0;
  const double dn = n;
  double f, e;
  if (c <= 10.0) {
    f = 0.15984004;
    e = 3.4882 / dn + 1.1313 + 28.2878 / (dn * dn);
  } else {
    f = 0.06599761;
    e = 3.3232 / dn + 1.1675 + 63.698 / (dn * dn);
  }
  return (f + std::sqrt(f * (f + 4.0 * c * e))) / (2.0 * e * e) + c / e;
}

double allele_frequencies::uninf(std::int32_t n, const std::vector<double>& p) {
  double s = 0.0;
  for (std::int32_t a = 1; a < n; ++a) {
    const double pa2 = p[ix(a)] * p[ix(a)];
    for (std::int32_t b = a + 1; b <= n; ++b) s += 2.0 * pa2 * p[ix(b)] * p[ix(b)];
  }
  return s;
}

std::int64_t allele_frequencies::tobp8(double x) {
  const double v = x * 1.0e6;
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return std::llround(v);
}

std::int32_t allele_frequencies::tobp(double x) {
  const std::int64_t v = tobp8(x);
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}
