#include "descriptive/strattyp.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/read_data.hpp"
#include "descriptive/tabulation.hpp"
#include "foundations/basics.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/percent.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

namespace {

using basics::ix;
using formatter::iw;

constexpr std::int32_t level_room = 30;
constexpr double missing = basics::missing_real;

bool interrupted() { return interrupt::irupt > 0; }

// Levels few enough to be counted by whole sweeps down a marker's column,
// one per level, rather than member by member.
constexpr std::int32_t swept_levels = 8;

// The members with level[j] == l typed in the column first (offset j of
// member j+1): one walk without branches in blocks of byte counters, so
// that it runs on whole vectors of members.  Built for processors with and
// without 32-byte vectors, the one that fits chosen when the program starts.
__attribute__((target_clones("avx2", "default")))
std::int32_t typed_at_level(const std::int8_t* first, const std::uint8_t* level, std::size_t n,
                            std::uint8_t l) {
  std::int32_t total = 0;
  for (std::size_t s = 0; s < n; s += 240) {
    const std::size_t e = std::min(n, s + 240);
    std::uint8_t c = 0;
    for (std::size_t j = s; j < e; ++j)
      c = static_cast<std::uint8_t>(c + (static_cast<std::uint8_t>(first[j] > 0) &
                                         static_cast<std::uint8_t>(level[j] == l)));
    total += c;
  }
  return total;
}

// The observed samples of a record word x, as the low bits of their two
// bits: those whose code c has seen[c] (s0..s3 all ones or zeros), or with
// usual every code but 01 (missing).
inline std::uint64_t observed_samples(std::uint64_t x, bool usual, std::uint64_t s0, std::uint64_t s1,
                                      std::uint64_t s2, std::uint64_t s3) {
  constexpr std::uint64_t low = 0x5555555555555555ull;
  if (usual) return low & ~(x & ~(x >> 1));
  const std::uint64_t lo = x & low, hi = (x >> 1) & low;
  const std::uint64_t nlo = ~x & low, nhi = ~(x >> 1) & low;
  return (s0 & nhi & nlo) | (s1 & nhi & lo) | (s2 & hi & nlo) | (s3 & hi & lo);
}

// typed_in_record for V levels, each word's observed samples counted at
// every level in turn, in registers.
template <std::int32_t V>
[[gnu::always_inline]] inline void typed_at_levels(const unsigned char* rec, std::size_t whole, std::uint64_t tail,
                                                   bool usual, const std::array<std::uint64_t, 4>& s,
                                                   const std::uint64_t* bits, std::size_t words,
                                                   std::int32_t* row) {
  std::int32_t n[V] = {};
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t x = tail;
    if (w < whole) std::memcpy(&x, rec + 8 * w, 8);
    const std::uint64_t o = observed_samples(x, usual, s[0], s[1], s[2], s[3]);
    for (std::int32_t l = 0; l < V; ++l) n[l] += std::popcount(o & bits[ix(l) * words + w]);
  }
  for (std::int32_t l = 0; l < V; ++l) row[ix(l) + 1] = n[l];
}

// The members at each level typed at a SNP held as a .bed record rec of
// reclen bytes, where seen[c] tells whether code c writes an observed
// genotype: bits[(l - 1) words + w] marks, by the low bit of a sample's two
// bits in the w-th eight record bytes, the samples whose member is counted
// at level l.  Whole words of 32 samples at a time, the observed samples of
// a word worked out once for every level.
__attribute__((target_clones("popcnt", "default")))
void typed_in_record(const unsigned char* rec, std::size_t reclen, const std::array<bool, 4>& seen,
                     const std::uint64_t* bits, std::size_t words, std::int32_t v, std::int32_t* row) {
  auto all = [](bool b) { return b ? ~std::uint64_t{0} : std::uint64_t{0}; };
  const std::array<std::uint64_t, 4> s{all(seen[0]), all(seen[1]), all(seen[2]), all(seen[3])};
  const bool usual = seen[0] && !seen[1] && seen[2] && seen[3];
  const std::size_t whole = reclen / 8;
  std::uint64_t tail = 0;
  if (whole < words) std::memcpy(&tail, rec + 8 * whole, reclen - 8 * whole);
  switch (v) {
    case 1: typed_at_levels<1>(rec, whole, tail, usual, s, bits, words, row); return;
    case 2: typed_at_levels<2>(rec, whole, tail, usual, s, bits, words, row); return;
    case 3: typed_at_levels<3>(rec, whole, tail, usual, s, bits, words, row); return;
    case 4: typed_at_levels<4>(rec, whole, tail, usual, s, bits, words, row); return;
    default: break;
  }
  // More levels: the observed samples of a stretch of words first.
  constexpr std::size_t stretch = 64;
  std::uint64_t observed[stretch];
  for (std::int32_t l = 1; l <= v; ++l) row[ix(l)] = 0;
  for (std::size_t w0 = 0; w0 < words; w0 += stretch) {
    const std::size_t c = std::min(stretch, words - w0);
    for (std::size_t k = 0; k < c; ++k) {
      std::uint64_t x = tail;
      if (w0 + k < whole) std::memcpy(&x, rec + 8 * (w0 + k), 8);
      observed[k] = observed_samples(x, usual, s[0], s[1], s[2], s[3]);
    }
    for (std::int32_t l = 1; l <= v; ++l) {
      const std::uint64_t* const b = bits + ix(l - 1) * words + w0;
      std::int32_t n = 0;
      for (std::size_t k = 0; k < c; ++k) n += std::popcount(observed[k] & b[k]);
      row[ix(l)] += n;
    }
  }
}

}  // namespace

namespace strattyp {

void strattyp(std::int32_t trait, std::int32_t nloci, const std::vector<std::string>& loc,
              const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
              const std::vector<std::string>& locnotes, std::vector<std::int32_t>& locord,
              std::int32_t& nord, ped_class::Ped_data& work, std::vector<double>& locstat,
              std::int32_t plevel) {
  // The trait's value of member i (automatic variables are computed).
  auto trait_value = [&](std::int32_t i) {
    double t = missing;
    int status = 0;
    read_data::readoneval(i, locpos[ix(trait)], loctyp[ix(trait)], nloci, loctyp, locpos, work,
                          true, t, status);
    return t;
  };
  // The levels of the trait, and the untyped flags.
  contingency_table::Table_data levels;
  contingency_table::setup_table(1, level_room, levels);
  if (work.untyped.size() < ix(work.nobs) + 1) work.untyped.resize(ix(work.nobs) + 1, 0);
  std::vector<double> value(2, missing);
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      value[1] = trait_value(i);
      work.untyped[ix(i)] = value[1] == missing ? 1 : 0;
      if (value[1] != missing) contingency_table::insert_table(1, value, levels, 1);
    }
  }
  locstat[ix(trait)] = 0.0;
  nord = 0;
  if (locord.size() < ix(nloci) + 1) locord.resize(ix(nloci) + 1, 0);
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (k == trait || locus_types::isspecial(loctyp[ix(k)])) continue;
    if (!locus_types::isactive(loctyp[ix(k)]) && plevel < 2) continue;
    locord[ix(++nord)] = k;
  }
  const std::int32_t v = levels.ncells;
  // The members counted, grouped by the level of their trait value and in
  // store order within a level (offset i-1 of member i): a level's count at
  // a locus is then a sum in one register, with no store waiting on the
  // last.  The loci are walked one at a time down their columns.
  std::vector<std::int32_t> member_level(ix(work.nobs) + 1, 0);
  std::vector<std::int32_t> first_of(ix(v) + 2, 0);  // level l: from first_of[l] to first_of[l+1]
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      const double t = trait_value(i);
      if (t == missing) continue;
      member_level[ix(i)] = contingency_table::findlev(t, levels);
      ++first_of[ix(member_level[ix(i)]) + 1];
    }
  }
  for (std::int32_t l = 1; l <= v + 1; ++l) first_of[ix(l)] += first_of[ix(l - 1)];
  std::vector<std::int32_t> members(ix(first_of[ix(v) + 1]));
  {
    std::vector<std::int32_t> at(first_of.begin(), first_of.end());
    for (std::int32_t i = 1; i <= work.nobs; ++i)
      if (member_level[ix(i)] >= 1) members[ix(at[ix(member_level[ix(i)])]++)] = i - 1;
  }
  const auto nobs = static_cast<std::size_t>(work.nobs);
  // With few levels, the level of each member as a byte (0: not counted).
  std::vector<std::uint8_t> level_byte(v <= swept_levels ? nobs : 0, 0);
  for (std::size_t j = 0; j < level_byte.size(); ++j)
    level_byte[j] = static_cast<std::uint8_t>(member_level[j + 1]);
  // The counts of a row from the first store bytes of a marker's column
  // (offset j of member j+1; observed where above zero).
  auto count_first_bytes = [&](const std::int8_t* first, std::int32_t* row) {
    if (v <= swept_levels) {
      for (std::int32_t l = 1; l <= v; ++l)
        row[ix(l)] = typed_at_level(first, level_byte.data(), nobs, static_cast<std::uint8_t>(l));
      return;
    }
    for (std::int32_t l = 1; l <= v; ++l) {
      std::int32_t n = 0;
      for (std::int32_t e = first_of[ix(l)]; e < first_of[ix(l) + 1]; ++e) n += first[members[ix(e)]] > 0 ? 1 : 0;
      row[ix(l)] = n;
    }
  };
  // SNPs still held as .bed records are counted from the records: the
  // counted members at each level as bits in record order, each member
  // from the sample whose code the store would take (the last naming him).
  const ped_class::Pending_snps& pending = work.pending;
  const std::size_t words = (pending.reclen + 7) / 8;
  std::vector<std::uint64_t> level_bits;
  if (pending.count > 0) {
    level_bits.assign(ix(v) * words, 0);
    for (std::size_t j = 1; j < pending.sample.size(); ++j) {
      const std::int32_t i = pending.sample[j];
      if (i < 1 || i > work.nobs || ix(pending.member[ix(i)]) != j || member_level[ix(i)] < 1) continue;
      level_bits[ix(member_level[ix(i)] - 1) * words + (j - 1) / 32] |= std::uint64_t{1} << (2 * ((j - 1) % 32));
    }
  }
  // typed[(m - 1) v + l]: members at level l typed at the m-th listed locus.
  std::vector<std::int32_t> typed(ix(nord) * ix(v) + 1, 0);
  for (std::int32_t m = 1; m <= nord && !interrupted(); ++m) {
    const std::int32_t q = locpos[ix(locord[ix(m)])];
    const std::int32_t type = loctyp[ix(locord[ix(m)])];
    if (!locus_types::isactive(type)) continue;
    std::int32_t* const row = typed.data() + ix((m - 1) * v);
    if (const std::int32_t rec = locus_types::ismarker(type) ? pending_snps::record_at(q, work) : 0; rec > 0) {
      std::array<std::int8_t, 5> first{}, second{};
      pending_snps::code_bytes(work, rec, first, second);
      const std::array<bool, 4> seen{first[0] > 0, first[1] > 0, first[2] > 0, first[3] > 0};
      typed_in_record(pending.records.get() + ix(rec - 1) * pending.reclen, pending.reclen, seen,
                      level_bits.data(), words, v, row);
      continue;
    }
    const ped_class::Onebyte_columns cols =
        locus_types::ismarker(type) ? ped_class::onebyte_columns(q, work) : ped_class::Onebyte_columns{};
    if (cols.first != nullptr) {
      // The next marker's columns are fetched first: the walk is bound by
      // memory.
      const ped_class::Onebyte_columns next = ped_class::following_onebyte_columns(q, work);
      for (std::size_t j = 0; next.first != nullptr && j < nobs; j += 64) ped_class::fetch_ahead(next, j);
      count_first_bytes(cols.first, row);
      continue;
    }
    const ped_class::Packed_column packed =
        locus_types::ismarker(type) ? ped_class::packed_column(q, work) : ped_class::Packed_column{};
    if (packed.bytes != nullptr) {
      // The observed flag is bit 0 of the member's group.
      for (std::int32_t l = 1; l <= v; ++l) {
        std::int32_t n = 0;
        for (std::int32_t e = first_of[ix(l)]; e < first_of[ix(l) + 1]; ++e)
          n += static_cast<std::int32_t>((packed.bytes[members[ix(e)]] >> packed.shift) & 1u);
        row[ix(l)] = n;
      }
      continue;
    }
    for (std::int32_t l = 1; l <= v; ++l) {
      std::int32_t n = 0;
      for (std::int32_t e = first_of[ix(l)]; e < first_of[ix(l) + 1]; ++e) {
        const std::int32_t i = members[ix(e)] + 1;
        n += (locus_types::ismarker(type) ? ped_class::observed(i, q, work)
                                          : ped_class::plocus_el(work, i, q) != missing)
                 ? 1
                 : 0;
      }
      row[ix(l)] = n;
    }
  }
  auto missed = [&](std::int32_t m) {
    std::int32_t n = 0;
    for (std::int32_t l = 1; l <= v; ++l) n += typed[ix((m - 1) * v + l)] == 0 ? 1 : 0;
    return n;
  };
  if (plevel < -1) {
    for (std::int32_t m = 1; m <= nord; ++m) locstat[ix(locord[ix(m)])] = missed(m);
    contingency_table::clean_table(levels);
    return;
  }

  const std::int32_t w = 14 * std::max(0, v - 2);
  const std::int32_t ttype = loctyp[ix(trait)];
  const std::string labels = tabulation::locus_labels(loc, locnotes, trait);
  auto level = [&](std::int32_t l) {
    return tabulation::level_text(tabulation::cell_value(levels, l, 1), ttype, labels, 9, 4, 14);
  };
  const std::string rule(ix(47 + w), '-');
  outstream::line();
  outstream::line("--- Number typed v. \"" + text::pad(loc[ix(trait)], 10) + "\" " +
                  std::string(ix(8 + 6 + w), '-'));
  std::string head = "Locus" + formatter::nx(12);
  for (std::int32_t l = 1; l <= v; ++l) head += level(l);
  outstream::line(head);
  outstream::line(rule);
  // The percentage texts of a level, made once for each count met: at
  // level l the count n has its text at shares[at_level[l] + n] (empty
  // until made).
  std::vector<std::size_t> at_level(ix(v) + 2, 0);
  for (std::int32_t l = 1; l <= v; ++l)
    at_level[ix(l) + 1] = at_level[ix(l)] + ix(std::max(levels.counts[ix(l)], 0)) + 1;
  std::vector<std::string> shares(at_level[ix(v) + 1]);
  std::string l;  // the line of a locus, its room kept from line to line
  for (std::int32_t m = 1; m <= nord; ++m) {
    const std::int32_t q = locord[ix(m)];
    const std::string_view name = loc[ix(q)];
    l.assign(name.substr(0, std::min<std::size_t>(14, name.size())));
    l.resize(14, ' ');
    for (std::int32_t j = 1; j <= v; ++j) {
      const std::int32_t n = typed[ix((m - 1) * v + j)];
      formatter::put_iw(l, n, 5);
      l += ' ';
      const bool kept = n >= 0 && n <= levels.counts[ix(j)];
      if (kept && !shares[at_level[ix(j)] + ix(n)].empty()) {
        l += shares[at_level[ix(j)] + ix(n)];
        continue;
      }
      std::string share = text::pad(wrpercent(n, levels.counts[ix(j)]), 8);
      l += share;
      if (kept) shares[at_level[ix(j)] + ix(n)] = std::move(share);
    }
    if (v <= 4) {
      const std::size_t room = ix(66 - 14 * v);
      l += ' ';
      l += text::trim(std::string_view(locnotes[ix(q)]).substr(0, std::min(room, locnotes[ix(q)].size())));
    }
    l += '\n';
    outstream::put(l);  // the line and its end in one write
    locstat[ix(q)] = missed(m);
    if (interrupted()) break;
  }
  outstream::line(rule);
  std::string tot = text::pad(loc[ix(trait)], 14);
  for (std::int32_t l = 1; l < v; ++l) tot += iw(levels.counts[ix(l)], 5) + formatter::nx(9);
  if (v >= 1) tot += iw(levels.counts[ix(v)], 5) + iw(levels.total, 14);
  outstream::line(tot);
  std::string foot = formatter::nx(17);
  for (std::int32_t l = 1; l <= v; ++l) foot += level(l);
  outstream::line(foot);
  std::string mean = "Mean typed    ";
  const double div = nord < 2 ? 1.0 : nord;
  for (std::int32_t l = 1; l <= v; ++l) {
    double sum = 0.0;
    for (std::int32_t m = 1; m <= nord; ++m) sum += typed[ix((m - 1) * v + l)];
    mean += formatter::fw(sum / div, 7, 1) + formatter::nx(7);
  }
  outstream::line(mean);
  contingency_table::clean_table(levels);
}

}  // namespace strattyp
