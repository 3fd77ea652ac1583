/*
 * Packs the genotypes of a list of individuals into bit planes and counts the alleles that pairs
 * of them share. build reads the markers column by column, sorts them into two-allele and other
 * markers, and lays both out by individual; compare then needs just two rows of the finished
 * panel. row_block cuts the triangle of pairs into blocks for callers that work in portions.
 * Individuals are addressed by list position throughout the panel, not by dataset number.
 */
#include "kinship/ibs_panel.hpp"

#include <bit>

#include "foundations/basics.hpp"
#include "foundations/text.hpp"

namespace ibs_panel {

namespace {
using basics::ix;
}  // namespace

void build(const std::vector<std::int32_t>& members, std::int32_t n, const std::vector<std::int32_t>& cols,
           std::int32_t k, const ped_class::Ped_data& work, Panel& p) {
  p.n = n;
  // Room for the case that all k markers have two alleles at most; the surplus is closed up once d
  // is known.
  p.words = (ix(k) + 63) / 64;
  p.planes.assign(ix(n) * p.words * 2, 0);
  // Every genotype not observed until read: plane 1 set, plane 0 clear.
  for (std::size_t w = 1; w < p.planes.size(); w += 2) p.planes[w] = ~std::uint64_t{0};
  p.nobserved.assign(ix(n + 1), 0);
  p.nother = 0;
  // The markers of more than two alleles, column by column while reading;
  // turned round to rows at the end.
  std::vector<std::int32_t> col1, col2;
  std::vector<std::int32_t> g1(ix(n + 1)), g2(ix(n + 1));
  std::vector<std::uint8_t> seen(ix(n + 1));
  std::size_t d = 0;  // two-allele markers so far
  for (std::int32_t m = 1; m <= k; ++m) {
    const std::int32_t q = cols[ix(m)];
    ped_class::with_column_reader(q, work, [&](auto geno) {
      for (std::int32_t g = 1; g <= n; ++g) {
        std::int32_t a1 = 0, a2 = 0;
        seen[ix(g)] = geno(members[ix(g)], a1, a2) ? 1 : 0;
        g1[ix(g)] = a1;
        g2[ix(g)] = a2;
      }
    });
    // The first two distinct alleles met, in list order and not by size; 0 means none yet.
    // Genotypes 3/3 and 1/3 give lo = 3 and hi = 1. A third allele ends both loops.
    std::int32_t lo = 0, hi = 0;
    bool two = true;
    for (std::int32_t g = 1; g <= n && two; ++g) {
      if (seen[ix(g)] == 0) continue;
      for (const std::int32_t a : {g1[ix(g)], g2[ix(g)]}) {
        if (a == lo || a == hi) continue;
        if (lo == 0) {
          lo = a;
        } else if (hi == 0) {
          hi = a;
        } else {
          two = false;
          break;
        }
      }
    }
    // A marker with one allele, or with nobody observed, also lands here, with hi still 0.
    if (two) {
      // The marker with d = 70 goes to word 1, bit 6.
      const std::size_t w = d / 64;
      const std::uint64_t bit = std::uint64_t{1} << (d % 64);
      ++d;
      for (std::int32_t g = 1; g <= n; ++g) {
        if (seen[ix(g)] == 0) continue;
        ++p.nobserved[ix(g)];
        // Copies of hi carried, coded in planes (0, 1) as 0 -> (0, 0), 1 -> (1, 0), 2 -> (1, 1).
        // Each step changes one bit, which is what lets compare count unshared alleles by counting
        // differing bits.
        const int x = (g1[ix(g)] == hi && hi != 0) + (g2[ix(g)] == hi && hi != 0);
        std::uint64_t* plane = p.planes.data() + (ix(g - 1) * p.words + w) * 2;
        if (x >= 1) plane[0] |= bit;
        if (x < 2) plane[1] &= ~bit;
      }
      continue;
    }
    ++p.nother;
    for (std::int32_t g = 1; g <= n; ++g) {
      const bool obs = seen[ix(g)] != 0;
      if (obs) ++p.nobserved[ix(g)];
      col1.push_back(obs ? g1[ix(g)] : 0);
      col2.push_back(obs ? g2[ix(g)] : 0);
    }
  }
  // The old row length is still needed to find the source rows. With k = 130 and d = 60, rows
  // shrink from 3 words per plane to 1; ascending copies never overwrite a word not yet moved.
  const std::size_t had = p.words;
  p.words = (d + 63) / 64;
  if (p.words != had) {
    // Close up the rows to the words in use (never onto a later row).
    for (std::int32_t g = 1; g <= n; ++g)
      for (std::size_t w = 0; w < p.words; ++w)
        for (std::size_t c = 0; c < 2; ++c)
          p.planes[(ix(g - 1) * p.words + w) * 2 + c] = p.planes[(ix(g - 1) * had + w) * 2 + c];
    p.planes.resize(ix(n) * p.words * 2);
  }
  const auto no = ix(p.nother);
  p.other1.assign(ix(n) * no, 0);
  p.other2.assign(ix(n) * no, 0);
  // Turned from marker by marker to individual by individual, so that compare walks through
  // adjacent elements.
  for (std::size_t m = 0; m < no; ++m)
    for (std::int32_t g = 1; g <= n; ++g) {
      p.other1[ix(g - 1) * no + m] = col1[m * ix(n) + ix(g - 1)];
      p.other2[ix(g - 1) * no + m] = col2[m * ix(n) + ix(g - 1)];
    }
}

std::string pair_label(const ped_class::Ped_data& work, std::int32_t i) {
  return std::string(text::rtrim(work.pedigree[ix(work.pedno[ix(i)])])) + " " +
         std::string(text::rtrim(work.id[ix(i)])) + " ";
}

// Row g has n - g pairs. With n = 5, g0 = 1 and most = 7, rows 1 and 2 give 4 + 3 pairs, start is
// {0, 4, 7} and 3 is returned. The pairs == 0 test admits a first row larger than most, so a
// caller's loop keeps advancing.
std::int32_t row_block(std::int32_t g0, std::int32_t n, std::int64_t most, std::vector<std::int64_t>& start) {
  std::int32_t g1 = g0;
  std::int64_t pairs = 0;
  start.assign(1, 0);
  while (g1 < n && (pairs == 0 || pairs + (n - g1) <= most)) {
    pairs += n - g1;
    start.push_back(pairs);
    ++g1;
  }
  return g1;
}

// Built once per listed target, with the variant chosen for the processor at run time, so the
// popcounts can use hardware instructions where they exist.
__attribute__((target_clones("avx2", "popcnt", "default")))
Pair_counts compare(const Panel& p, std::int32_t g, std::int32_t h) {
  const std::uint64_t* x = p.planes.data() + ix(g - 1) * p.words * 2;
  const std::uint64_t* y = p.planes.data() + ix(h - 1) * p.words * 2;
  std::int64_t both = 0, diff = 0, same = 0;
  for (std::size_t w = 0; w < p.words; ++w, x += 2, y += 2) {
    // Bits of the markers observed in both; unused bits past the last marker drop out here too.
    const std::uint64_t m = (x[0] | ~x[1]) & (y[0] | ~y[1]);
    const std::uint64_t da = (x[0] ^ y[0]) & m, db = (x[1] ^ y[1]) & m;
    both += std::popcount(m);
    // Each differing bit is one allele not shared: 1/1 against 1/2 differs in one bit, 1/1 against
    // 2/2 in two. Hence shared is 2 * both - diff.
    diff += std::popcount(da) + std::popcount(db);
    same += std::popcount(m & ~(da | db));
  }
  Pair_counts c;
  c.nloci = static_cast<std::int32_t>(both);
  c.shared = static_cast<std::int32_t>(2 * both - diff);
  c.ibs2 = static_cast<std::int32_t>(same);
  const auto no = ix(p.nother);
  if (no == 0) return c;
  const std::int32_t* a1 = p.other1.data() + ix(g - 1) * no;
  const std::int32_t* a2 = p.other2.data() + ix(g - 1) * no;
  const std::int32_t* b1 = p.other1.data() + ix(h - 1) * no;
  const std::int32_t* b2 = p.other2.data() + ix(h - 1) * no;
  for (std::size_t m = 0; m < no; ++m) {
    // build stores both alleles as 0 when unobserved, so testing the first is enough.
    if (a1[m] == 0 || b1[m] == 0) continue;
    ++c.nloci;
    const std::int32_t t = ibs_count(a1[m], a2[m], b1[m], b2[m]);
    c.shared += t;
    if (t == 2) ++c.ibs2;
  }
  return c;
}

}  // namespace ibs_panel
