#include "numerics/genedrop_bits.hpp"

#include <algorithm>
#include <cmath>

#include "foundations/basics.hpp"
#include "foundations/bit_matrix.hpp"

namespace genedrop_bits {

namespace {

using basics::ix;
using basics::missing;

// Records the passes of a drop as genedrop_sim's drop_passes makes them:
// over rows first..last until every row not skipped is drawn, a row waiting
// while a parent (or the co-twin it copies) is not there, and ending when a
// pass draws nobody.  drawn[row] says which rows are there to begin with,
// skip[row] which rows the passes leave (drawn and skip may be the same);
// links(c, f, m, t) gives a row's parents and co-twin (missing: none).
template <typename Links>
void record_passes(std::int32_t first, std::int32_t last, std::vector<std::uint8_t>& drawn,
                   std::vector<std::uint8_t>& skip, Links links, Plan& plan) {
  for (;;) {
    bool waiting = false, progress = false;
    for (std::int32_t c = first; c <= last; ++c) {
      if (skip[ix(c)] != 0) continue;
      std::int32_t f, m, t;
      links(c, f, m, t);
      if (f == missing || m == missing || drawn[ix(f)] == 0 || drawn[ix(m)] == 0 ||
          (t != missing && drawn[ix(t)] == 0)) {
        waiting = true;
        continue;
      }
      if (t != missing) {
        plan.steps.push_back({Step::copy, c, t, 0, plan.draws});
      } else {
        plan.steps.push_back({Step::child, c, f, m, plan.draws});
        plan.draws += 2;
      }
      drawn[ix(c)] = 1;
      skip[ix(c)] = 1;
      progress = true;
    }
    if (!waiting) return;
    if (!progress) {
      plan.complete = false;
      return;
    }
  }
}

}  // namespace

void clear(Plan& plan) {
  plan.steps.clear();
  plan.draws = 0;
  plan.complete = true;
}

void simped_plan(std::int32_t i, const ped_class::Ped_data& work, Plan& plan) {
  const std::int32_t base = work.num[ix(i - 1)];
  const std::int32_t size = work.num[ix(i)] - base;
  const std::int32_t nf = work.nfound[ix(i)];
  std::vector<std::uint8_t>& drawn = plan.drawn;
  drawn.assign(ix(size + 1), 0);
  for (std::int32_t k = 1; k <= nf && k <= size; ++k) {
    plan.steps.push_back({Step::founder, k, 0, 0, plan.draws});
    plan.draws += 2;
    drawn[ix(k)] = 1;
  }
  if (nf >= size) return;
  auto relative = [&](std::int32_t link) {
    return link == missing || link <= base || link > base + size ? missing : link - base;
  };
  record_passes(
      nf + 1, size, drawn, drawn,
      [&](std::int32_t c, std::int32_t& f, std::int32_t& m, std::int32_t& t) {
        f = relative(work.fa[ix(base + c)]);
        m = relative(work.mo[ix(base + c)]);
        t = relative(work.imztwin[ix(base + c)]);
      },
      plan);
}

void csimped_plan(std::int32_t i, const ped_class::Ped_data& work, const std::vector<std::uint8_t>& mask,
                  Plan& plan) {
  const std::int32_t base = work.num[ix(i - 1)];
  const std::int32_t last = work.num[ix(i)];
  const std::int32_t first = base + work.nfound[ix(i)] + 1;
  auto inside = [&](std::int32_t link) {
    return link == missing || link <= base || link > last ? missing : link;
  };
  // Rows indexed from the pedigree's first member; a row is there (drawn)
  // when it is kept and holds a genotype (the caller's rows of the untyped
  // are missing), and the passes skip every row not redrawn.
  std::vector<std::uint8_t>& drawn = plan.drawn;
  std::vector<std::uint8_t>& skip = plan.skip;
  drawn.assign(ix(last - base + 1), 0);
  skip.assign(ix(last - base + 1), 0);
  for (std::int32_t c = base + 1; c <= last; ++c) {
    const std::int32_t f = inside(work.fa[ix(c)]), m = inside(work.mo[ix(c)]);
    const bool redrawn = c >= first && f != missing && m != missing && mask[ix(f)] == 0 && mask[ix(m)] == 0;
    drawn[ix(c - base)] = static_cast<std::uint8_t>(!redrawn && mask[ix(c)] == 0);
    skip[ix(c - base)] = static_cast<std::uint8_t>(!redrawn);
  }
  auto local = [&](std::int32_t link) { return link == missing ? missing : link - base; };
  const std::size_t from = plan.steps.size();
  // The passes over rows relative to the pedigree, then the rows back in
  // the dataset layout.
  record_passes(
      first - base, last - base, drawn, skip,
      [&](std::int32_t c, std::int32_t& f, std::int32_t& m, std::int32_t& t) {
        f = local(inside(work.fa[ix(c + base)]));
        m = local(inside(work.mo[ix(c + base)]));
        t = local(inside(work.imztwin[ix(c + base)]));
      },
      plan);
  for (std::size_t s = from; s < plan.steps.size(); ++s) {
    Step& st = plan.steps[s];
    st.row += base;
    st.father += base;
    if (st.kind == Step::child) st.mother += base;
  }
}

void append(const Plan& part, Plan& plan) {
  const std::size_t from = plan.steps.size();
  plan.steps.insert(plan.steps.end(), part.steps.begin(), part.steps.end());
  for (std::size_t k = from; k < plan.steps.size(); ++k) plan.steps[k].draw += plan.draws;
  plan.draws += part.draws;
  plan.complete = plan.complete && part.complete;
}

void thresholds(const Plan& plan, float founder, std::int32_t at, std::vector<float>& above) {
  if (above.size() < ix(at + plan.draws)) above.resize(ix(at + plan.draws));
  for (const Step& s : plan.steps) {
    if (s.kind == Step::copy) continue;
    const float t = s.kind == Step::founder ? founder : 0.5f;
    above[ix(at + s.draw)] = t;
    above[ix(at + s.draw + 1)] = t;
  }
}

float founder_threshold(double f) {
  float t = static_cast<float>(f);
  if (static_cast<double>(t) > f) t = std::nextafter(t, -1.0f);
  return t;
}

void draw_batch(const rngs::Place& p, std::int32_t count, std::int32_t draws, const std::vector<float>& above,
                Batch& b) {
  set_thresholds(draws, above, b);
  draw_set_batch(p, count, draws, above, b);
}

void set_thresholds(std::int32_t draws, const std::vector<float>& above, Batch& b) {
  if (b.fixed.size() < rngs::fixed_size(draws)) b.fixed.resize(rngs::fixed_size(draws));
  rngs::fixed_thresholds(draws, above.data(), b.fixed.data());
}

void draw_set_batch(const rngs::Place& p, std::int32_t count, std::int32_t draws, const std::vector<float>& above,
                    Batch& b) {
  const std::size_t words = ix((draws + 63) / 64);
  if (b.rows.size() < 64 * words) b.rows.resize(64 * words);
  // Each pseudosample's place one step on from the one before: a step of
  // one pseudosample's draws, not a remainder of r of them.
  rngs::Place q = p;
  for (std::int32_t r = 0; r < 64; ++r) {
    Word* const row = b.rows.data() + ix(r) * words;
    if (r < count) {
      rngs::exceeding_after(q, draws, above.data(), b.fixed.data(), row);
      q = rngs::ahead(q, draws);
    } else {
      std::fill(row, row + words, Word{0});
    }
  }
  columns_of_rows(draws, b);
}

void columns_of_rows(std::int32_t draws, Batch& b) {
  const std::size_t words = ix((draws + 63) / 64);
  if (b.columns.size() < 64 * words) b.columns.resize(64 * words);
  std::array<Word, 64> a;
  for (std::size_t w = 0; w < words; ++w) {
    for (std::size_t r = 0; r < 64; ++r) a[r] = b.rows[r * words + w];
    bit_matrix::transpose(a);
    std::copy(a.begin(), a.end(), b.columns.begin() + static_cast<std::ptrdiff_t>(64 * w));
  }
}

void run(const Plan& plan, const Word* columns, std::int32_t at, std::vector<Pair>& g) {
  const Word* const col = columns + at;
  for (const Step& s : plan.steps) {
    Pair& out = g[ix(s.row)];
    if (s.kind == Step::founder) {
      const Word a = col[s.draw], b = col[s.draw + 1];
      out = {a & b, a | b};
    } else if (s.kind == Step::child) {
      const Pair f = g[ix(s.father)], m = g[ix(s.mother)];
      const Word uf = col[s.draw], um = col[s.draw + 1];
      const Word pa = (uf & f.low) | (~uf & f.high);
      const Word ma = (um & m.low) | (~um & m.high);
      out = {pa & ma, pa | ma};
    } else {
      out = g[ix(s.father)];
    }
  }
}

void counts(const Counter& c, std::array<std::int32_t, 64>& counts) {
  std::array<Word, 64> a{};
  std::copy(c.bit.begin(), c.bit.end(), a.begin());
  bit_matrix::transpose(a);
  for (std::size_t r = 0; r < 64; ++r) counts[r] = static_cast<std::int32_t>(a[r]);
}

void column_counts(const Word* w, std::size_t n, std::array<std::int32_t, 64>& counts) {
  // Carry-save adders (a full adder on each bit position) take the words
  // sixteen at a time into ones, twos, fours and eights; each sixteen that
  // carries out goes into a counter.
  auto csa = [](Word& high, Word& low, Word a, Word b, Word c) {
    const Word u = a ^ b;
    high = (a & b) | (u & c);
    low = u ^ c;
  };
  Word ones = 0, twos = 0, fours = 0, eights = 0;
  Counter sixteens;
  std::size_t i = 0;
  // Eight words into ones and twos, and the fours they carry out into
  // fours, giving the eights carried out of fours.
  auto eight = [&](const Word* x, Word& eights_out) {
    Word twos_a, twos_b, fours_a, fours_b;
    csa(twos_a, ones, ones, x[0], x[1]);
    csa(twos_b, ones, ones, x[2], x[3]);
    csa(fours_a, twos, twos, twos_a, twos_b);
    csa(twos_a, ones, ones, x[4], x[5]);
    csa(twos_b, ones, ones, x[6], x[7]);
    csa(fours_b, twos, twos, twos_a, twos_b);
    csa(eights_out, fours, fours, fours_a, fours_b);
  };
  for (; i + 16 <= n; i += 16) {
    Word eights_a, eights_b, sixteen;
    eight(w + i, eights_a);
    eight(w + i + 8, eights_b);
    csa(sixteen, eights, eights, eights_a, eights_b);
    add(sixteens, sixteen);
  }
  Counter rest;
  for (; i < n; ++i) add(rest, w[i]);
  std::array<std::int32_t, 64> big, small;
  genedrop_bits::counts(sixteens, big);
  genedrop_bits::counts(rest, small);
  for (std::size_t r = 0; r < 64; ++r) {
    const auto bit = [&](Word x) { return static_cast<std::int32_t>(x >> r & 1); };
    counts[r] = 16 * big[r] + 8 * bit(eights) + 4 * bit(fours) + 2 * bit(twos) + bit(ones) + small[r];
  }
}

}  // namespace genedrop_bits
