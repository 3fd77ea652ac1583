/*
 * Changes the genotypes or trait values of one locus in place, for the members of the active
 * pedigrees. combine leaves the dataset alone and builds, from the allele table, the lists of old
 * and new values that recode takes. A negative allele code marks a genotype that was not observed,
 * so alleles are compared by magnitude and the sign is put back on the new codes. swapalleles
 * depends on how the column is stored (pending record, packed, one-byte or otherwise) and picks
 * the matching way to change it.
 */
#include "expressions/recoding.hpp"
#include "foundations/basics.hpp"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "dataset/valuetext.hpp"
#include "dataset/allele_tokens.hpp"
#include "loci/nucleotides.hpp"

using allele_frequencies::get_namedgeno;

namespace recoding {

namespace {

using basics::ix;

// Calls f with the number of each member of the active pedigrees. Members count from 1 and num[p]
// is the last member of pedigree p: with num = 0, 3, 5 pedigree 2 holds members 4 and 5. A return
// inside f ends the work for that member, not the walk.
template <typename F>
void each_active(const ped_class::Ped_data& w, F f) {
  for (std::int32_t p = 1; p <= w.nped; ++p) {
    if (w.actset[ix(p)] <= 0) continue;
    for (std::int32_t i = w.num[ix(p - 1)] + 1; i <= w.num[ix(p)]; ++i) f(i);
  }
}

// f(from, to) for each run of adjacent members of the active pedigrees,
// members from+1..to (offsets into a column), the runs as long as they go.
template <typename F>
void each_active_run(const ped_class::Ped_data& w, F f) {
  // Usually every pedigree is active: one run, found in a walk without
  // branches.
  std::int32_t inactive = 0;
  for (std::int32_t p = 1; p <= w.nped; ++p) inactive += w.actset[ix(p)] <= 0 ? 1 : 0;
  if (inactive == 0) {
    if (w.nped >= 1) f(0, w.num[ix(w.nped)]);
    return;
  }
  for (std::int32_t p = 1; p <= w.nped; ++p) {
    if (w.actset[ix(p)] <= 0) continue;
    // The run grows over adjacent active pedigrees and p then jumps to its last one. With num = 0,
    // 3, 5, 9 and pedigree 2 inactive, f gets (0, 3) and (5, 9).
    std::int32_t last = p;
    while (last + 1 <= w.nped && w.actset[ix(last + 1)] > 0) ++last;
    f(w.num[ix(p - 1)], w.num[ix(last)]);
    p = last;
  }
}

// Whether no pedigree is inactive: a count without branches, once per
// marker of a swap over every marker.
__attribute__((target_clones("avx2", "default")))
bool every_pedigree_active(const ped_class::Ped_data& w) {
  const std::int32_t* actset = w.actset.data();
  std::int32_t inactive = 0;
  for (std::int32_t p = 1; p <= w.nped; ++p) inactive += actset[p] <= 0 ? 1 : 0;
  return inactive == 0;
}

// The homozygotes of allele bytes a and b (positive) among the members
// from..to-1 of a one-byte SNP column exchanged, both bytes of a genotype
// taking the other allele with the first byte's sign; every other genotype
// stays.  One walk without branches, built for processors with and without
// 32-byte vectors, the one that fits chosen when the program starts.
__attribute__((target_clones("avx2", "default")))
void swap_homozygote_bytes(std::int8_t* __restrict first, std::int8_t* __restrict second, std::int32_t from,
                           std::int32_t to, std::uint8_t a, std::uint8_t b) {
  for (std::int32_t j = from; j < to; ++j) {
    const auto x = static_cast<std::uint8_t>(first[j]), y = static_cast<std::uint8_t>(second[j]);
    // Sign masks (all ones for a negative byte) and magnitudes, as unsigned
    // bytes so that -128 stays apart from the alleles; the choices are
    // masks, which the vectors take without branches.
    const auto sx = static_cast<std::uint8_t>(static_cast<std::int8_t>(x) >> 7);
    const auto sy = static_cast<std::uint8_t>(static_cast<std::int8_t>(y) >> 7);
    // (x ^ s) - s negates a byte whose mask is all ones: -1 is 255, and (255 ^ 255) - 255 is 1
    // modulo 256. The same formula puts the sign back on the new allele below.
    const auto mx = static_cast<std::uint8_t>((x ^ sx) - sx), my = static_cast<std::uint8_t>((y ^ sy) - sy);
    const auto homozygote = static_cast<std::uint8_t>(mx == my);
    // Negating 0 or 1 gives a mask of no bits or all bits. A genotype that is no homozygote of a
    // or b ends with change = 0, and both its bytes come through as they were.
    const auto is_a = static_cast<std::uint8_t>(-(homozygote & static_cast<std::uint8_t>(mx == a)));
    const auto is_b = static_cast<std::uint8_t>(-(homozygote & static_cast<std::uint8_t>(mx == b)));
    const auto other = static_cast<std::uint8_t>((is_a & b) | (is_b & a));
    // With a = 1 and b = 2 the bytes -1/-1 give other = 2 and swapped = 254, which is -2.
    const auto swapped = static_cast<std::uint8_t>((other ^ sx) - sx);
    const auto change = static_cast<std::uint8_t>(is_a | is_b);
    first[j] = static_cast<std::int8_t>((x & ~change) | (swapped & change));
    second[j] = static_cast<std::int8_t>((y & ~change) | (swapped & change));
  }
}

// The byte of a positive allele in the one-byte SNP store, 0 when it has none.
std::uint8_t one_byte(std::int32_t a) { return static_cast<std::uint8_t>(ped_class::onebyte_byte(a)); }

std::string member_name(const ped_class::Ped_data& w, std::int32_t i) {
  return std::string(text::rtrim(w.pedigree[ix(w.pedno[ix(i)])])) + "--" + std::string(text::rtrim(w.id[ix(i)]));
}

std::string value_list(const std::vector<double>& v, std::int32_t n, bool marker) {
  std::string s;
  for (std::int32_t k = 1; k <= n; ++k) {
    // Trait values go on to a new line before the 11th, the 21st and so on; alleles stay on one
    // line.
    if (!marker && k > 1 && (k - 1) % 10 == 0) s += "\n      ";
    s += marker ? " " + wrall(static_cast<std::int32_t>(v[ix(k)]), 3) : " " + formatter::fw(v[ix(k)], 6, 1);
  }
  return s;
}

}  // namespace

void recode(std::string_view name, std::int32_t locpos, std::int32_t loctyp, std::int32_t m,
            std::vector<double> newvals, std::int32_t n, const std::vector<double>& oldvals,
            ped_class::Ped_data& work, int plevel) {
  const bool marker = locus_types::ismarker(loctyp);
  if (plevel >= 0) {
    outstream::line();
    outstream::line("Recoding locus " + std::string(text::rtrim(name)));
    outstream::line("From: " + value_list(oldvals, n, marker));
    outstream::line("To  : " + value_list(newvals, m, marker));
    outstream::line();
  }
  // A shorter list of new values is filled up with its last one: three old values and the single
  // new value 4 give 4, 4, 4. New values past n are printed above but not used. newvals is a copy,
  // so the caller's list keeps its length.
  newvals.resize(ix(std::max(n, m)) + 1, 0.0);
  for (std::int32_t k = m + 1; k <= n; ++k) newvals[ix(k)] = newvals[ix(m)];
  std::int32_t changed = 0, tomissing = 0;
  if (marker) {
    each_active(work, [&](std::int32_t i) {
      std::int32_t a1 = 0, a2 = 0;
      ped_class::get_geno(i, locpos, locpos + 1, work, a1, a2);
      std::int32_t b1 = a1, b2 = a2;
      bool store = false, counted = false;
      if (a1 == basics::missing) {
        // A missing genotype changes only if missing is itself an old value with a positive new
        // one; it then becomes a homozygote of that allele.
        for (std::int32_t k = 1; k <= n; ++k) {
          if (oldvals[ix(k)] != basics::missing || newvals[ix(k)] <= 0) continue;
          b1 = b2 = static_cast<std::int32_t>(newvals[ix(k)]);
          store = counted = true;
          break;
        }
      } else {
        int matches = 0, tally = 0;
        // Old values are matched with the genotype as read, not with the new codes, so recoding 1,
        // 2 to 2, 1 is a true exchange: 1/2 gets b1 = 2, then b2 = 1, and is put back in allele
        // order. A homozygote reaches two matches in one step.
        for (std::int32_t k = 1; k <= n && matches < 2; ++k) {
          const auto old = static_cast<std::int32_t>(oldvals[ix(k)]);
          const bool m1 = old == std::abs(a1), m2 = old == std::abs(a2);
          if (!m1 && !m2) continue;
          const auto nv = static_cast<std::int32_t>(newvals[ix(k)]);
          // One allele recoded to missing makes the whole genotype missing. matches returns to 0
          // so that the ordering and counting below are passed over.
          if (nv == basics::missing) {
            b1 = b2 = basics::missing;
            store = counted = true;
            ++tomissing;
            matches = 0;
            break;
          }
          // The new code takes the sign of the allele it replaces. tally counts positive results,
          // so a genotype with two negative codes is stored without adding to the number of
          // recoded values.
          if (m1) { b1 = a1 < 0 ? -nv : nv; ++matches; if (b1 > 0) ++tally; }
          if (m2) { b2 = a2 < 0 ? -nv : nv; ++matches; if (b2 > 0) ++tally; }
        }
        if (matches > 0) {
          ped_class::order_alleles(b1, b2);
          store = true;
          counted = counted || tally > 0;
        }
      }
      if (!store) return;
      if (plevel >= 2 && counted)
        outstream::line(member_name(work, i) + " " + wrgtp(a1, a2, '/', "", 1, 9) + " -> " + wrgtp(b1, b2, '/', "", 1, 9));
      (void)ped_class::set_geno(i, locpos, locpos + 1, work, b1, b2);
      if (counted) ++changed;
    });
  } else if (locus_types::kind(loctyp) != locus_types::computed) {
    each_active(work, [&](std::int32_t i) {
      double& v = ped_class::plocus_el(work, i, locpos);
      for (std::int32_t k = 1; k <= n; ++k) {
        // The comparison is exact and the first match ends the search, so a new value is not
        // recoded again: with 1, 2 to 2, 3 a value of 1 becomes 2, not 3.
        if (v != oldvals[ix(k)]) continue;
        if (plevel >= 2)
          outstream::line(member_name(work, i) + " " + wrtrait(v, loctyp, "", 9, 4, 9) + " -> " +
                          wrtrait(newvals[ix(k)], loctyp, "", 9, 4, 9));
        v = newvals[ix(k)];
        ++changed;
        if (v == basics::missing) ++tomissing;
        break;
      }
    });
  }
  // Printed at any plevel, unlike the heading; a computed locus reports 0 because neither branch
  // touches it.
  outstream::line("Recoded " + formatter::iw(changed, 0) + " values.");
  if (tomissing > 0) outstream::line("Set " + formatter::iw(tomissing, 0) + " values to missing.");
}

// Lists the alleles to pool in oldvals[1..count]. A threshold of exactly 2 selects a recoding to
// two alleles instead: alleles 1, 2, 3 with maxall = 2 give old 2, 1, 3 and new 1, 2, 2. Otherwise
// newvals[1] alone gets a code and the rest stay 0, so recode needs m = 1 to repeat it for all the
// pooled alleles.
void combine(double threshold, std::vector<double>& newvals, std::int32_t& count, std::vector<double>& oldvals,
             const alleles_class::Allele_data& buf) {
  oldvals.assign(ix(buf.nall) + 2, 0.0);
  newvals.assign(ix(buf.nall) + 2, 0.0);
  count = 0;
  if (threshold == 2.0) {
    oldvals[1] = buf.alleles[ix(buf.maxall)];
    newvals[1] = 1;
    count = 1;
    for (std::int32_t a = 1; a <= buf.nall; ++a) {
      if (a == buf.maxall) continue;
      ++count;
      oldvals[ix(count)] = buf.alleles[ix(a)];
      newvals[ix(count)] = 2;
    }
    return;
  }
  for (std::int32_t a = 1; a <= buf.nall; ++a)
    if (buf.freqs[ix(a)] <= threshold) oldvals[ix(++count)] = buf.alleles[ix(a)];
  // The pooled allele takes the highest code up to 999 that is not in the table, the alleles being
  // pooled included: with 999 and 998 in use it is 997.
  std::int32_t code = 999;
  const auto in_use = [&](std::int32_t c) {
    for (std::int32_t a = 1; a <= buf.nall; ++a)
      if (buf.alleles[ix(a)] == c) return true;
    return false;
  };
  while (code > 1 && in_use(code)) --code;
  newvals[1] = code;
}

void renumb(std::string_view name, std::int32_t locpos, int mode, const alleles_class::Allele_data& buf,
            ped_class::Ped_data& work) {
  outstream::line();
  outstream::line("Renumbering alleles at " + text::quoted(name) + " to 1.." + formatter::iw(buf.nall, 3) + ".");
  // rank turns a table position into the new code. It starts as the identity, which is the result
  // for modes other than 3.
  std::vector<std::int32_t> rank(ix(buf.nall) + 1, 0);
  std::iota(rank.begin(), rank.end(), 0);
  if (mode == 3) {
    outstream::line("Ordering by sample allele frequency.");
    std::vector<std::int32_t> order(ix(buf.nall));
    std::iota(order.begin(), order.end(), 1);
    // Frequencies are compared in whole thousandths, so 0.1234 and 0.1238 tie and the stable sort
    // leaves them in table order. The rarest comes first: 0.5, 0.2, 0.3 get the new codes 3, 1, 2.
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
      return static_cast<std::int32_t>(buf.freqs[ix(a)] * 1000) < static_cast<std::int32_t>(buf.freqs[ix(b)] * 1000);
    });
    for (std::size_t r = 0; r < order.size(); ++r) rank[ix(order[r])] = static_cast<std::int32_t>(r + 1);
  }
  each_active(work, [&](std::int32_t i) {
    if (ped_class::missing(i, locpos, work)) return;
    std::int32_t k1 = 0, k2 = 0;
    get_namedgeno(i, locpos, locpos + 1, work, buf, k1, k2);
    k1 = rank[ix(k1)];
    k2 = rank[ix(k2)];
    // Ranking can reverse the pair, so the smaller code is put first while both are still
    // unsigned; the sign of an unobserved genotype goes on afterwards.
    if (k1 > k2) std::swap(k1, k2);
    if (!ped_class::observed(i, locpos, work)) { k1 = -k1; k2 = -k2; }
    (void)ped_class::set_geno(i, locpos, locpos + 1, work, k1, k2);
  });
}

// Exchanges the alleles at table positions 1 and 2, which buf must hold. Homozygotes alone need a
// write, since 1/2 with its alleles exchanged is the same genotype. count is the number of members
// covered, not of genotypes changed.
void swapalleles(std::string_view name, std::int32_t locpos, const alleles_class::Allele_data& buf,
                 ped_class::Ped_data& work, int plevel) {
  const std::int32_t a = buf.alleles[1], b = buf.alleles[2];
  std::int32_t count = 0;
  std::int32_t record = pending_snps::record_at(locpos, work);
  if (record > 0 && !every_pedigree_active(work)) {
    // The swap is for the active members only: the columns are written.
    if (pending_snps::settle(work) != status::ok) return;
    record = 0;
  }
  // Looked up after the pending record is dealt with, because settle may just have written this
  // column.
  const ped_class::Packed_column packed = ped_class::packed_column(locpos, work);
  if (record > 0) {
    // A SNP still held as a .bed record: its palette's homozygotes are
    // exchanged, every member's genotype with them.
    pending_snps::swap_alleles(work, record, a, b);
    count = work.nped >= 1 ? work.num[ix(work.nped)] : 0;
  } else if (packed.bytes != nullptr && a + b == 3) {
    // The packed store's two codes exchanged in place: a homozygote's
    // group (observed or filled in) has bit 1 set, and bit 2 tells 1/1 from
    // 2/2; heterozygotes and missing genotypes stay.
    each_active(work, [&](std::int32_t i) {
      ++count;
      std::int8_t& byte = work.slocus.b[packed.first + ix(i - 1)];
      const auto u = static_cast<unsigned>(static_cast<std::uint8_t>(byte));
      // Bit 1 of the member's group, moved up one place, flips bit 2. With shift 0, group 2
      // becomes 6 and 6 becomes 2, while group 1 has bit 1 clear and stays; the other bits of the
      // byte are untouched.
      byte = static_cast<std::int8_t>(u ^ ((((u >> packed.shift) & 2u) << 1) << packed.shift));
    });
  } else if (const ped_class::Writable_onebyte_columns bytes = ped_class::writable_onebyte_columns(locpos, work);
             bytes.first != nullptr && one_byte(a) != 0 && one_byte(b) != 0) {
    // The one-byte store's bytes exchanged in place, run by run.
    each_active_run(work, [&](std::int32_t from, std::int32_t to) {
      count += to - from;
      swap_homozygote_bytes(bytes.first, bytes.second, from, to, one_byte(a), one_byte(b));
    });
  } else {
    // The general way, through get_geno and set_geno, also serves alleles that have no one-byte
    // code.
    each_active(work, [&](std::int32_t i) {
      ++count;
      std::int32_t a1 = 0, a2 = 0;
      ped_class::get_geno(i, locpos, locpos + 1, work, a1, a2);
      if (a1 == basics::missing || std::abs(a1) != std::abs(a2)) return;
      // A homozygote of a third allele gets 0 here and is left alone.
      const std::int32_t to = std::abs(a1) == a ? b : std::abs(a1) == b ? a : 0;
      if (to == 0) return;
      const std::int32_t v = a1 < 0 ? -to : to;
      (void)ped_class::set_geno(i, locpos, locpos + 1, work, v, v);
    });
  }
  if (plevel >= 0) {
    outstream::line();
    outstream::line("Swapped alleles " + std::string(text::trim(wrall(a, 3))) + " and " +
                    std::string(text::trim(wrall(b, 3))) + " at " + text::quoted(name) + " for " +
                    formatter::iw(count, 0) + " of a possible " + formatter::iw(work.nobs, 0) + " individuals.");
  }
}

void refgeno(int mode, std::string_view name, std::int32_t locpos, std::int32_t loctyp, std::string_view note,
             const alleles_class::Allele_data& buf, ped_class::Ped_data& work, int plevel) {
  std::string ref(8, ' '), alt(8, ' ');
  nucleotides::get_refalleles(note, ref, alt);
  // The allele at maxall is the default; mode 1 replaces it when the locus note yields a reference
  // allele that is not blank.
  std::int32_t allele = buf.nall >= 1 ? buf.alleles[ix(buf.maxall)] : basics::missing;
  if (mode == 1 && !text::trim(ref).empty())
    allele = allele_tokens::marker_allele(ref, locus_types::iscompressed(loctyp) ? work.hassnps : 0, note);
  if (allele == basics::missing || allele == 0) return;  // nothing known to fill with
  std::int32_t count = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] < 1) continue;
    for (std::int32_t i = work.num[ix(p - 1)] + 1; i <= work.num[ix(p)]; ++i) {
      // Observed genotypes and members flagged in untyped keep what they have.
      if (ped_class::observed(i, locpos, work) || work.untyped[ix(i)] != 0) continue;
      // A failed store ends the whole fill without the report, and genotypes filled before it
      // remain. Inside an each_active callback this return would skip just one member, so the
      // loops are written out.
      if (ped_class::set_geno(i, locpos, locpos + 1, work, allele, allele) != 0) return;
      ++count;
    }
  }
  if (plevel > 0)
    outstream::line(text::pad(name, 20) + formatter::iw(count, 8) + " " + wrgtp(allele, allele, '/', "", 1, 7));
}

}  // namespace recoding
