/*
 * Simulates genotypes down a pedigree by giving founders random alleles and letting children
 * inherit from their parents. The plain, X-linked and conditional drops differ in how they number
 * rows and choose a draw, and hand those choices as lambdas to drop_passes, which repeats until
 * nobody waits or a pass gets nowhere. A second path works on labels: simibd tags the founder
 * alleles and passes the tags down, and cisimped turns the tags into alleles of another marker. On
 * both paths missing in the first slot of a row means undrawn, so rows must be cleared before a
 * drop and parents filled before their children.
 */
#include "numerics/genedrop_sim.hpp"

#include <string>

#include "dataset/allele_frequencies.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "sampling/genotype_probs.hpp"
#include "sampling/sampler_state.hpp"

using allele_frequencies::getnam;

namespace {

using basics::missing;

using basics::ix;

// The smaller value goes to slot 0, so 3 and 1 are stored as 1, 3; equal values fill both slots.
inline void store(std::array<std::int32_t, 2>& row, std::int32_t a, std::int32_t b) {
  row[0] = a < b ? a : b;
  row[1] = a < b ? b : a;
}

// Pedigree-relative index of a dataset link, missing when absent or outside
// the pedigree (which the reader never produces).
inline std::int32_t relative(std::int32_t link, std::int32_t base, std::int32_t size) {
  // With base 10 and size 5, link 13 becomes 3, while 10 (the last member of the pedigree before)
  // and 16 both become missing.
  return link == missing || link <= base || link > base + size ? missing : link - base;
}

// Passes over the non-founders first..last (row numbers of g) until every
// row that `todo` selects is drawn.  A member waits while a parent (or the
// co-twin it copies) is undrawn.  A pass that draws nobody while members
// still wait can never finish (a link outside the pedigree): the drop ends
// with those rows undrawn instead of looping for ever.
template <typename Links, typename Todo, typename Draw>
void drop_passes(std::int32_t first, std::int32_t last, genedrop::genotype_set& g, Links links, Todo todo,
                 Draw draw) {
  for (;;) {
    bool waiting = false, progress = false;
    // Rows filled earlier in a pass count at once for later members, so parents listed before
    // children need one pass. If member 3 is the child of member 4, the first pass draws 4 and the
    // second draws 3.
    for (std::int32_t c = first; c <= last; ++c) {
      if (!todo(c) || g[ix(c)][0] != missing) continue;
      std::int32_t f, m, t;
      links(c, f, m, t);
      // A co-twin must meet both conditions: its parents have to be drawn as well as the twin it
      // copies.
      if (f == missing || m == missing || g[ix(f)][0] == missing || g[ix(m)][0] == missing ||
          (t != missing && g[ix(t)][0] == missing)) {
        waiting = true;
        continue;
      }
      draw(c, f, m, t);
      progress = true;
    }
    if (!waiting || !progress) return;
  }
}

}  // namespace

namespace genedrop_sim {

void mumson(std::int32_t son, std::int32_t mother, genedrop::genotype_set& g) {
  const auto& m = g[ix(mother)];
  // One deviate decides, and the father's row is not read. Filling both slots with the result
  // keeps the single allele of a male in the two-slot layout.
  const std::int32_t a = rngs::random() > 0.5f ? m[0] : m[1];
  g[ix(son)][0] = a;
  g[ix(son)][1] = a;
}

}  // namespace genedrop_sim

void simped(std::int32_t i, const ped_class::Ped_data& work,
            const alleles_class::Allele_data& alleles, genedrop::genotype_set& g) {
  // num holds running totals, so pedigree i owns dataset rows num[i-1]+1 to num[i], and base + k
  // is the dataset row of its member k.
  const std::int32_t base = work.num[ix(i - 1)];
  const std::int32_t size = work.num[ix(i)] - base;
  const std::int32_t nf = work.nfound[ix(i)];
  // The second bound keeps the loop inside the pedigree's rows should nfound exceed its size.
  for (std::int32_t k = 1; k <= nf && k <= size; ++k) {
    std::int32_t a, b;
    genedrop::found(alleles, a);
    genedrop::found(alleles, b);
    store(g[ix(k)], a, b);
  }
  if (nf >= size) return;
  // g may still hold the previous pseudosample, and drop_passes takes a filled first slot as
  // already drawn. Without this clearing old genotypes would survive.
  for (std::int32_t k = nf + 1; k <= size; ++k) g[ix(k)][0] = g[ix(k)][1] = missing;
  drop_passes(
      nf + 1, size, g,
      [&](std::int32_t c, std::int32_t& f, std::int32_t& m, std::int32_t& t) {
        f = relative(work.fa[ix(base + c)], base, size);
        m = relative(work.mo[ix(base + c)], base, size);
        t = relative(work.imztwin[ix(base + c)], base, size);
      },
      [](std::int32_t) { return true; },
      [&](std::int32_t c, std::int32_t f, std::int32_t m, std::int32_t t) {
        // The twin link is tested first because a separate genoff draw could give identical twins
        // different genotypes.
        if (t != missing) genedrop::gencopy(c, t, g);
        else genedrop::genoff(c, f, m, g);
      });
}

namespace genedrop_sim {

void xsimped(std::int32_t i, const ped_class::Ped_data& work,
             const alleles_class::Allele_data& alleles, genedrop::genotype_set& g) {
  const std::int32_t base = work.num[ix(i - 1)];
  const std::int32_t size = work.num[ix(i)] - base;
  const std::int32_t nf = work.nfound[ix(i)];
  for (std::int32_t k = 1; k <= nf && k <= size; ++k) {
    std::int32_t a, b;
    genedrop::found(alleles, a);
    // A male founder uses one deviate source call fewer than other founders: found runs once and
    // its allele is reused, which makes store fill both slots with it.
    if (work.sex[ix(base + k)] == 1) b = a;
    else genedrop::found(alleles, b);
    store(g[ix(k)], a, b);
  }
  if (nf >= size) return;
  for (std::int32_t k = nf + 1; k <= size; ++k) g[ix(k)][0] = g[ix(k)][1] = missing;
  drop_passes(
      nf + 1, size, g,
      [&](std::int32_t c, std::int32_t& f, std::int32_t& m, std::int32_t& t) {
        f = relative(work.fa[ix(base + c)], base, size);
        m = relative(work.mo[ix(base + c)], base, size);
        t = relative(work.imztwin[ix(base + c)], base, size);
      },
      [](std::int32_t) { return true; },
      [&](std::int32_t c, std::int32_t f, std::int32_t m, std::int32_t t) {
        // The copy comes before the sex test, so a male co-twin repeats his twin and does not draw
        // again from the mother. Although mumson ignores the father, drop_passes still holds a son
        // back until the father's row is filled.
        if (t != missing) genedrop::gencopy(c, t, g);
        else if (work.sex[ix(base + c)] == 1) mumson(c, m, g);
        else genedrop::genoff(c, f, m, g);
      });
}

void csimped(std::int32_t i, const ped_class::Ped_data& work, const std::vector<std::uint8_t>& mask,
             genedrop::genotype_set& g, std::int32_t xlinked) {
  // Here base, first and last are dataset rows, and g, mask and the links are all indexed by them
  // without subtracting base.
  const std::int32_t base = work.num[ix(i - 1)];
  const std::int32_t last = work.num[ix(i)];
  const std::int32_t first = base + work.nfound[ix(i)] + 1;
  // Same test as relative, but a link that passes keeps its dataset number.
  auto inside = [&](std::int32_t link) {
    return link == missing || link <= base || link > last ? missing : link;
  };
  // The answer depends on links and mask alone, not on g, so the clearing loop and drop_passes
  // select the same members. The member's own mask flag plays no part.
  auto redrawn = [&](std::int32_t c) {
    const std::int32_t f = inside(work.fa[ix(c)]), m = inside(work.mo[ix(c)]);
    return f != missing && m != missing && mask[ix(f)] == 0 && mask[ix(m)] == 0;
  };
  // Clearing all selected rows before any draw matters when a redrawn member is also a parent:
  // otherwise a child could inherit from the parent's old row. Rows that are not selected stay
  // filled and serve as fixed parents.
  for (std::int32_t c = first; c <= last; ++c)
    if (redrawn(c)) g[ix(c)][0] = g[ix(c)][1] = missing;
  drop_passes(
      first, last, g,
      [&](std::int32_t c, std::int32_t& f, std::int32_t& m, std::int32_t& t) {
        f = inside(work.fa[ix(c)]);
        m = inside(work.mo[ix(c)]);
        t = inside(work.imztwin[ix(c)]);
      },
      redrawn,
      [&](std::int32_t c, std::int32_t f, std::int32_t m, std::int32_t t) {
        if (t != missing) genedrop::gencopy(c, t, g);
        else if (xlinked != 0 && work.sex[ix(c)] == 1) mumson(c, m, g);
        else genedrop::genoff(c, f, m, g);
      });
}

void genof2(std::string_view pedname, std::int32_t c, std::int32_t f, std::int32_t m,
            std::int32_t t, const genedrop::genotype_set& set, genedrop_sim::founder_label_set& labels, int& status) {
  status = 0;
  if (t != missing) {
    labels[ix(c)] = labels[ix(t)];
    return;
  }
  const std::int32_t g1 = set[ix(c)][0], g2 = set[ix(c)][1];
  // The four transmission codes in random order: bit 0 picks the father's
  // column (set: 2), bit 1 the mother's.
  std::int32_t codes[5] = {0, 1, 2, 3, 4};
  // Take father 1/2, mother 2/3 and child 1/2: only code 4 fits, passing 1 from the father and 2
  // from the mother. When several codes fit, the random order decides between them.
  for (std::int32_t d = 1; d <= 4; ++d) {
    const std::int32_t code = genedrop_sim::next_code(codes, d);
    // Code 4 has neither bit set and so picks the first column of both parents; code 3 picks the
    // second column of both.
    const std::size_t cf = (code & 1) ? 1 : 0, cm = (code & 2) ? 1 : 0;
    const std::int32_t pf = set[ix(f)][cf], pm = set[ix(m)][cm];
    if (pf == g1 && pm == g2) {
      // The same column index reads the parent's allele and the parent's label, which works only
      // while column j of labels belongs to column j of set. Both branches preserve that for the
      // child's own children.
      labels[ix(c)][0] = labels[ix(f)][cf];
      labels[ix(c)][1] = labels[ix(m)][cm];
      return;
    }
    // The child's first allele can come from the mother: with father 2/3, mother 1/1 and child
    // 1/2, the mother's label goes to column 0 and the father's to column 1.
    if (pm == g1 && pf == g2) {
      labels[ix(c)][0] = labels[ix(m)][cm];
      labels[ix(c)][1] = labels[ix(f)][cf];
      return;
    }
  }
  outstream::line("ERROR: Probable mendelian inconsistency encountered");
  outstream::line("       performing ibd simulation.  Stopping prematurely.");
  outstream::line();
  std::string l = "In pedigree ";
  l += text::rtrim(pedname);
  l += ", index individual #" + formatter::iw(c, 0) + " has genotype: " + formatter::iw(g1, 0) +
       "/" + formatter::iw(g2, 0) + " Parental genotypes: " + formatter::iw(set[ix(f)][0], 0) +
       "/" + formatter::iw(set[ix(f)][1], 0) + " & " + formatter::iw(set[ix(m)][0], 0) + "/" +
       formatter::iw(set[ix(m)][1], 0);
  outstream::line(l);
  status = 1;
}

}  // namespace genedrop_sim

int simibd(std::int32_t mode, std::string_view pedname, std::int32_t size, std::int32_t nfound,
            const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
            const std::vector<std::int32_t>& twin, const genedrop::genotype_set& set,
            genedrop_sim::founder_label_set& labels) {
  std::int32_t attempts = 0;
  std::vector<std::uint8_t> given_up;  // members left unlabelled (rare: made on demand)
// Each attempt rewrites the labels of every member, so nothing from a failed attempt remains. The
// random stream is not rewound and the next attempt uses new deviates.
restart:
  ++attempts;
  for (std::int32_t k = 1; k <= size; ++k) {
    if (k <= nfound) {
      // Founder 1 gets labels 1 and 2, founder 3 gets 5 and 6, so nfound founders use exactly 1 to
      // 2 * nfound. cisimped relies on this range to index its allele states.
      labels[ix(k)][0] = 2 * k - 1;
      labels[ix(k)][1] = 2 * k;
    } else {
      labels[ix(k)][0] = labels[ix(k)][1] = missing;
    }
  }
  if (mode != 1 && mode != 2) return status::ok;
  for (;;) {
    bool waiting = false, progress = false;
    for (std::int32_t c = nfound + 1; c <= size; ++c) {
      // given_up stays empty until a member is abandoned, so its size has to be tested before it
      // is indexed.
      if (labels[ix(c)][0] != missing || (!given_up.empty() && given_up[ix(c)] != 0)) continue;
      const std::int32_t f = fa[ix(c)], m = mo[ix(c)], t = twin[ix(c)];
      if (f == missing || m == missing || labels[ix(f)][0] == missing ||
          labels[ix(m)][0] == missing) {
        waiting = true;
        continue;
      }
      if (mode == 1) {
        if (t != missing) genedrop::gencopy(c, t, labels);
        else genedrop::genoff(c, f, m, labels);
        progress = true;
        continue;
      }
      int st = 0;
      genedrop_sim::genof2(pedname, c, f, m, t, set, labels, st);
      if (st == 0) {
        progress = true;
        continue;
      }
      // Failures in attempts 1 to 9 start over; in the tenth the member is abandoned and the
      // passes go on. No restart can follow, since attempts stays at 10, and further failures are
      // abandoned in the same way.
      if (attempts < 10) goto restart;
      outstream::line("Failed in simibd after " + formatter::iw(attempts, 0) + " restarts!");
      // The member stays unlabelled; so do its descendants.
      if (given_up.empty()) given_up.assign(ix(size + 1), 0);
      given_up[ix(c)] = 1;
      waiting = true;
    }
    // A pass that labels nobody while members wait (an inconsistency
    // given up on, or a broken link) cannot be finished by repeating it.
    if (!waiting) return given_up.empty() ? status::ok : status::inconsistent;
    // Reached only with members still waiting, so a pending interrupt does not discard a finished
    // labelling, but it does take precedence over the inconsistent status.
    if (interrupt::irupt > 0) return status::interrupted;
    if (!progress) return status::inconsistent;
  }
}

namespace genedrop_sim {

int pedibd(std::int32_t mode, std::int32_t i, const ped_class::Ped_data& work,
            const genedrop::genotype_set& set, genedrop_sim::founder_label_set& labels) {
  std::vector<std::int32_t> fa, mo, twin;
  sampler_state::workpointers(i, work, fa, mo, twin);
  const std::int32_t size = work.num[ix(i)] - work.num[ix(i - 1)];
  return simibd(mode, work.pedigree[ix(i)], size, work.nfound[ix(i)], fa, mo, twin, set, labels);
}

int cisimped(std::int32_t i, std::int32_t condcol, const alleles_class::Allele_data& tested,
              const alleles_class::Allele_data& cond, ped_class::Ped_data& work, genedrop::genotype_set& g) {
  // The work arrays live for this one call; repeated drops should use the overload that takes a
  // room.
  Cisimped_room room;
  return cisimped(i, condcol, tested, cond, work, g, room);
}

namespace {

// The conditioning marker's genotypes of pedigree i loaded, and founder
// labels dropped on them (room.set, room.labels); simibd's status.
int conditioned_labels(std::int32_t i, std::int32_t condcol, const alleles_class::Allele_data& cond,
                       ped_class::Ped_data& work, Cisimped_room& room) {
  const std::int32_t size = work.num[ix(i)] - work.num[ix(i - 1)];
  const auto rows = ix(size + 1);
  // The arrays grow but never shrink, so after a large pedigree they hold stale rows beyond size.
  // Use size, not the vector length, as the bound.
  if (room.set.size() < rows) room.set.resize(rows);
  if (room.labels.size() < rows) room.labels.resize(rows);
  std::int32_t nuntyped = 0;
  sampler_state::loadset(condcol, i, cond, work, room.set, nuntyped);
  sampler_state::workpointers(i, work, room.fa, room.mo, room.twin);
  return simibd(2, work.pedigree[ix(i)], size, work.nfound[ix(i)], room.fa, room.mo, room.twin, room.set,
                room.labels);
}

}  // namespace

int cisimped(std::int32_t i, std::int32_t condcol, const alleles_class::Allele_data& tested,
             const alleles_class::Allele_data& cond, ped_class::Ped_data& work, genedrop::genotype_set& g,
             Cisimped_room& room) {
  const std::int32_t size = work.num[ix(i)] - work.num[ix(i - 1)];
  const std::int32_t nf = work.nfound[ix(i)];
  // Members the labels cannot reach (inconsistent conditioning genotypes)
  // get missing below; the status tells the caller.
  const int st = conditioned_labels(i, condcol, cond, work, room);
  std::vector<std::int32_t>& state = room.state;
  state.assign(ix(2 * nf + 1), missing);
  // Each label gets its allele once, before any member is handled, so relatives who share a label
  // share the allele. The number of found calls is 2 * nf even when some members are unlabelled.
  for (std::int32_t l = 1; l <= 2 * nf; ++l) genedrop::found(tested, state[ix(l)]);
  const founder_label_set& labels = room.labels;
  for (std::int32_t k = 1; k <= size; ++k) {
    const std::int32_t l1 = labels[ix(k)][0], l2 = labels[ix(k)][1];
    // Checked before the labels are used as indexes into state, because an unlabelled member has
    // no allele to look up.
    if (l1 < 1 || l2 < 1 || l1 > 2 * nf || l2 > 2 * nf) {
      g[ix(k)][0] = g[ix(k)][1] = missing;
      continue;
    }
    // With states 3, 1, 2, 1 for labels 1 to 4, a member labelled 4 and 1 gets alleles 1 and 3,
    // stored as 1, 3.
    store(g[ix(k)], state[ix(l1)], state[ix(l2)]);
  }
  return st;
}

int ibd_usable(const Ibd_marker& m, std::int32_t plevel) {
  if (!conditioned(m)) return status::ok;
  ped_class::Ped_data& work = *m.work;
  // The genotypes have to be drawn before the loop, since conditioned_labels loads them from work.
  if (const int st = genotype_probs::newstart(m.col, *m.freqs, work, plevel); st != status::ok) return st;
  Cisimped_room room;
  for (std::int32_t i = 1; i <= work.nped; ++i) {
    if (work.actset[ix(i)] < 1) continue;
    // Only the status is wanted here; the labels in room are overwritten by the next pedigree. The
    // trial still uses up random deviates.
    if (const int st = conditioned_labels(i, m.col, *m.freqs, work, room); st != status::ok) return st;
  }
  return status::ok;
}

}  // namespace genedrop_sim
