#include "checks/start_genotypes.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "checks/mendel_check.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "numerics/genedrop.hpp"
#include "sampling/sampler_state.hpp"

using allele_frequencies::freq_unweighted;
using allele_frequencies::getnam;

namespace start_genotypes {

namespace {

using alleles_class::Allele_data;
using ped_class::Ped_data;

using basics::missing;

using basics::ix;

template <typename T>
void grow(std::vector<T>& v, std::size_t n, T fill) {
  if (v.size() < n) v.resize(n, fill);
}

// Labels (p, m) for member j whose observed genotype is o1/o2, binding free
// labels to his alleles; flip chooses the orientation when both are free.
// False when the labels cannot carry the genotype.
bool bind_labels(std::int32_t j, std::int32_t p, std::int32_t m, bool flip, Start_arrays& a) {
  const std::int32_t o1 = a.obs1[ix(j)], o2 = a.obs2[ix(j)];
  if (p == m && o1 != missing && o1 != o2) return false;
  auto set = [&](std::int32_t l1, std::int32_t l2) {
    a.lab1[ix(j)] = l1;
    a.lab2[ix(j)] = l2;
    return true;
  };
  if (o1 == missing) return set(p, m);
  std::int32_t& A = a.labelall[ix(p)];
  std::int32_t& B = a.labelall[ix(m)];
  if (A == missing && B == missing) {
    if (!flip) {
      A = o1;
      B = o2;
    } else {
      A = o2;
      B = o1;
    }
    return set(p, m);
  }
  if (A == missing) {
    if (B == o1) {
      A = o2;
      return set(m, p);
    }
    if (B == o2) {
      A = o1;
      return set(p, m);
    }
    return false;
  }
  if (B == missing) {
    if (A == o1) {
      B = o2;
      return set(p, m);
    }
    if (A == o2) {
      B = o1;
      return set(m, p);
    }
    return false;
  }
  if (A == o1 && B == o2) return set(p, m);
  if (B == o1 && A == o2) return set(m, p);
  return false;
}

// Whether labels p and m can carry the observed genotype o1/o2, i.e. whether
// bind_labels would accept them (whichever the orientation).  Worked out
// without branches: which way each comparison goes is as good as random.
unsigned labels_fit(std::int32_t o1, std::int32_t o2, std::int32_t p, std::int32_t m,
                    const Start_arrays& a) {
  const std::int32_t A = a.labelall[ix(p)], B = a.labelall[ix(m)];
  const unsigned a_free = A == missing, b_free = B == missing;
  const unsigned a1 = A == o1, a2 = A == o2, b1 = B == o1, b2 = B == o2;
  const unsigned fits = (a_free & (b_free | b1 | b2)) | (b_free & (a1 | a2)) | (a1 & b2) | (b1 & a2);
  // One gene twice can only carry a homozygote.
  return static_cast<unsigned>(o1 == missing) | (fits & static_cast<unsigned>(p != m || o1 == o2));
}

// Which of the eight choices of genof3 (bit c for choice c: the father's
// label c >> 2, the mother's label (c >> 1) & 1, flipped when c is odd) can
// carry the member's observed genotype.  The orientation never decides it.
unsigned acceptable_choices(std::int32_t member, std::int32_t father, std::int32_t mother,
                            bool hemizygous, const Start_arrays& a) {
  const std::int32_t o1 = a.obs1[ix(member)], o2 = a.obs2[ix(member)];
  const std::int32_t paternal[2] = {a.lab1[ix(father)], a.lab2[ix(father)]};
  const std::int32_t maternal[2] = {a.lab1[ix(mother)], a.lab2[ix(mother)]};
  unsigned acceptable = 0;
  for (unsigned pair = 0; pair < 4; ++pair) {
    const std::int32_t m = maternal[pair & 1];
    const std::int32_t p = hemizygous ? m : paternal[pair >> 1];
    acceptable |= (3u * labels_fit(o1, o2, p, m, a)) << (2 * pair);
  }
  return acceptable;
}

// The draws of genof3: the choices 1..8 are shuffled, one draw per position,
// up to the first acceptable one; choice 8 reads as choice 0 (both first
// labels, not flipped).  Most members stop within the first four positions,
// and those are worked out without branches from the first four deviates;
// the later positions only when none of them is acceptable.

// The position the i-th draw of the shuffle swaps with, from its deviate v.
inline std::int32_t shuffle_position(std::int32_t i, float v) {
  const std::int32_t k = i + static_cast<std::int32_t>(static_cast<float>(9 - i) * v);
  return k < 8 ? k : 8;
}

// The choices c1..c4 at the first four positions of the shuffle drawn from
// u[0..3], as bits: c_j at bit c_j of byte j-1.  The draw at position t
// swaps it with position k_t >= t: the choice it finds there is the one the
// last earlier draw that swapped with k_t moved there, else k_t itself; the
// one it moves away, w_t, likewise for position t.  Worked out without
// branches, as the comparisons go either way often enough to make a branch
// cost, and so that a loop of them vectorises.
inline std::uint32_t first_four_choices(const float* u) {
  const std::int32_t k1 = shuffle_position(1, u[0]), k2 = shuffle_position(2, u[1]);
  const std::int32_t k3 = shuffle_position(3, u[2]), k4 = shuffle_position(4, u[3]);
  // when ? a : b, in a form the compiler keeps without branches.
  const auto pick = [](bool when, std::int32_t a, std::int32_t b) {
    return b ^ ((a ^ b) & -static_cast<std::int32_t>(when));
  };
  const std::int32_t w2 = pick(k1 == 2, 1, 2);
  const std::int32_t w3 = pick(k2 == 3, w2, pick(k1 == 3, 1, 3));
  const std::int32_t c1 = k1, c2 = pick(k2 == k1, 1, k2);
  const std::int32_t c3 = pick(k3 == k2, w2, pick(k3 == k1, 1, k3));
  const std::int32_t c4 = pick(k4 == k3, w3, pick(k4 == k2, w2, pick(k4 == k1, 1, k4)));
  // 2^c as the float of exponent c: a shift by a constant, where a shift by
  // c would not vectorise.
  const auto bit = [](std::int32_t c) {
    return static_cast<std::uint32_t>(std::bit_cast<float>(((c & 7) + 127) << 23));
  };
  return bit(c1) | bit(c2) << 8 | bit(c3) << 16 | bit(c4) << 24;
}

// The first of the first four positions of a shuffle (first_four_choices)
// whose choice is acceptable, as 8 (position - 1) + choice; 32 when none.
inline unsigned first_of_four(unsigned acceptable, std::uint32_t choices) {
  const std::uint32_t hits = choices & (acceptable * 0x01010101u);
  return hits == 0 ? 32u : static_cast<unsigned>(std::countr_zero(hits));
}

// The shuffle drawn from u[0..7] past its first four positions, none of
// them acceptable: the number of draws it takes (5..8), and in `choice` the
// first acceptable choice, -1 when there is none (after eight draws).
inline int later_choice(unsigned acceptable, const float* u, int& choice) {
  std::int32_t order[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::swap(order[1], order[shuffle_position(1, u[0])]);
  std::swap(order[2], order[shuffle_position(2, u[1])]);
  std::swap(order[3], order[shuffle_position(3, u[2])]);
  std::swap(order[4], order[shuffle_position(4, u[3])]);
  for (int i = 5; i <= 8; ++i) {
    std::swap(order[i], order[shuffle_position(i, u[i - 1])]);
    const unsigned c = static_cast<unsigned>(order[i]) & 7u;
    if (((acceptable >> c) & 1u) != 0) {
      choice = static_cast<int>(c);
      return i;
    }
  }
  choice = -1;
  return 8;
}

// first_four[i] for every deviate i of the run but the last three:
// first_four_choices of the shuffle drawn from deviates i..i+3 (a loop that
// vectorises).  Built for processors with and without 32-byte vectors, the
// one that fits chosen when the program starts.
__attribute__((target_clones("avx2", "default")))
void first_four_of_run(const rngs::Run& run, std::array<std::uint32_t, rngs::Run::length + 1>& first_four) {
  for (std::size_t i = 1; i + 3 <= static_cast<std::size_t>(rngs::Run::length); ++i)
    first_four[i] = first_four_choices(run.u.data() + i);
}

// The shuffles of children whose acceptable choices are acceptable[0..count-1]
// (none of them 0), in their order, when only the draws they take matter.
// Each run of deviates gets the first four choices of a shuffle starting at
// each of its deviates once, so that one shuffle after another only looks
// them up: the serial chain from one shuffle to the next is then short.
void take_shuffles(const std::uint8_t* acceptable, std::size_t count, Start_arrays& a) {
  rngs::Run& run = a.draws;
  std::size_t c = 0;
  while (c < count) {
    (void)rngs::peek(run, 8);
    const std::array<std::int32_t, 3> origin = {run.x[0], run.y[0], run.z[0]};
    if (!a.first_four_known || a.first_four_origin != origin) {
      first_four_of_run(run, a.first_four);
      a.first_four_origin = origin;
      a.first_four_known = true;
    }
    // The deviates taken are those before at + 1; the shuffles of this
    // run may start up to its last 8.
    const auto from = ix(run.at), last = ix(run.held - 8);
    const std::uint32_t* const ahead = a.first_four.data();
    std::size_t at = from;
    while (c < count && at <= last) {
      if (c + 1 < count && at + 4 <= last) {
        // Two children at once: the second's shuffle starts 1 to 4
        // deviates after the first's, and is looked up at all four while
        // the first is.
        const unsigned first = first_of_four(acceptable[c], ahead[at + 1]);
        const unsigned m = acceptable[c + 1];
        const unsigned then = first_of_four(m, ahead[at + 2]) | first_of_four(m, ahead[at + 3]) << 8 |
                              first_of_four(m, ahead[at + 4]) << 16 | first_of_four(m, ahead[at + 5]) << 24;
        if (first < 32) {
          const unsigned taken = (first >> 3) + 1;
          const unsigned second = (then >> (8 * (taken - 1))) & 0xffu;
          if (second < 32) {
            at += taken + (second >> 3) + 1;
            c += 2;
          } else {
            at += taken;
            ++c;
          }
          continue;
        }
      }
      const unsigned m = acceptable[c++];
      const unsigned first = first_of_four(m, ahead[at + 1]);
      if (first < 32) {
        at += (first >> 3) + 1;
        continue;
      }
      int choice = -1;
      at += static_cast<std::size_t>(later_choice(m, run.u.data() + at + 1, choice));
    }
    rngs::take(run, static_cast<std::int32_t>(at - from));
  }
}

// One shuffle of genof3: the choice, or -1 when none is acceptable.  The
// deviates are looked at first and only those used are taken; the first
// four choices are those worked out for the run when they are known.
inline int shuffle_choices(unsigned acceptable, Start_arrays& a) {
  rngs::Run& draws = a.draws;
  const float* u = rngs::peek(draws, 8);
  const std::array<std::int32_t, 3> origin = {draws.x[0], draws.y[0], draws.z[0]};
  const std::uint32_t four = a.first_four_known && a.first_four_origin == origin
                                 ? a.first_four[ix(draws.at + 1)]
                                 : first_four_choices(u);
  const unsigned first = first_of_four(acceptable, four);
  if (first < 32) {
    rngs::take(draws, static_cast<std::int32_t>(first >> 3) + 1);
    return static_cast<int>(first & 7u);
  }
  int choice = -1;
  rngs::take(draws, later_choice(acceptable, u, choice));
  return choice;
}

// The founder labels of startone's trials: founder j carries 2j-1 and 2j
// (2j-1 twice for a male at an X-linked marker), and the labels of observed
// founders are bound to their alleles.
void label_founders(std::int32_t f, bool xlinked, const std::int32_t* sex, Start_arrays& a) {
  for (std::int32_t j = 1; j <= f; ++j) {
    a.lab1[ix(j)] = 2 * j - 1;
    a.lab2[ix(j)] = xlinked && sex[j] == 1 ? 2 * j - 1 : 2 * j;
  }
  for (std::int32_t l = 1; l <= 2 * f; ++l) a.labelall[ix(l)] = missing;
  for (std::int32_t j = 1; j <= f; ++j) {
    if (a.obs1[ix(j)] == missing) continue;
    a.labelall[ix(a.lab1[ix(j)])] = a.obs1[ix(j)];
    if (a.lab2[ix(j)] != a.lab1[ix(j)]) a.labelall[ix(a.lab2[ix(j)])] = a.obs2[ix(j)];
  }
}

// The choices of genof3 (bit c for choice c, as in acceptable_choices) that
// give a child the observed genotype o1/o2 when every label is bound: the
// father's two labels carry the alleles pat[0] and pat[1], the mother's
// mat[0] and mat[1], and labels p and m fit when their alleles are o1 and o2
// in either order (which for one label twice means a homozygote).  A
// hemizygous child takes his mother's label twice.
constexpr unsigned bound_choices(const std::int32_t (&pat)[2], const std::int32_t (&mat)[2],
                                 bool hemizygous, std::int32_t o1, std::int32_t o2) {
  unsigned choices = 0;
  for (unsigned pair = 0; pair < 4; ++pair) {
    const std::int32_t m = mat[pair & 1];
    const std::int32_t p = hemizygous ? m : pat[pair >> 1];
    const unsigned fits = static_cast<unsigned>((p == o1) & (m == o2)) | static_cast<unsigned>((m == o1) & (p == o2));
    choices |= (3u * fits) << (2 * pair);
  }
  return choices;
}

// startone and fillin for a pedigree of founders and their children (no MZ
// co-twin to copy) whose members are all observed, when every child can
// take his genotype from his parents' labels.  Then the first trial
// succeeds, its choices bind no label (every founder label carries the
// founder's observed allele) and nothing is filled in: the trial's draws are
// all that is left of it, and only they are taken.  With every label bound,
// the acceptable choices of child j come straight from the observed
// genotypes: choices_of(j) (bound_choices).  They go to acceptable[j-f-1],
// and the caller takes their shuffles (take_shuffles) before any other draw.
// False when some child cannot be labelled: the full routines then report
// him.
template <typename Choices>
bool draws_of_bound_labels(std::int32_t n, std::int32_t f, Choices&& choices_of, std::uint8_t* acceptable) {
  unsigned none = 0;
  for (std::int32_t j = f + 1; j <= n; ++j) {
    const unsigned choices = choices_of(j);
    none |= static_cast<unsigned>(choices == 0);
    acceptable[j - f - 1] = static_cast<std::uint8_t>(choices);
  }
  return none == 0;
}

// draws_of_bound_labels from the observed genotypes in a.obs1/obs2 (any
// store, any number of alleles).  fa and mo are the pedigree's pointers
// (fa[j] for member j).
bool draws_of_observed(std::int32_t n, std::int32_t f, bool xlinked, const std::int32_t* sex,
                       const std::int32_t* fa, const std::int32_t* mo, const Start_arrays& a,
                       std::uint8_t* acceptable) {
  // The alleles of a founder's two labels: one gene twice for a male at an
  // X-linked marker.
  const auto alleles = [&](std::int32_t j, std::int32_t (&g)[2]) {
    g[0] = a.obs1[ix(j)];
    g[1] = xlinked && sex[j] == 1 ? g[0] : a.obs2[ix(j)];
  };
  return draws_of_bound_labels(
      n, f,
      [&](std::int32_t j) {
        std::int32_t pat[2], mat[2];
        alleles(fa[j], pat);
        alleles(mo[j], mat);
        return bound_choices(pat, mat, xlinked && sex[j] != 2, a.obs1[ix(j)], a.obs2[ix(j)]);
      },
      acceptable);
}

// A marker of two alleles in a one-byte store gives every observed member an
// ordered code of his genotype as allele positions: 1 for 1/1, 2 for 1/2, 3
// for 2/1 and 4 for 2/2 (the order matters: a founder's labels take his
// first allele, then his second).  A byte that is missing, filled in or not
// one of the marker's alleles gives the code 0.

// code[i - 1] for every member i from the bytes of the marker's columns,
// whose alleles at positions 1 and 2 are the bytes b1 and b2 (positive): a
// loop of compares and selects that vectorises.
void ordered_codes(const ped_class::Onebyte_columns& cols, std::int8_t b1, std::int8_t b2, std::size_t nobs,
                   std::uint8_t* code) {
  for (std::size_t i = 0; i < nobs; ++i) {
    const std::int8_t x = cols.first[i], y = cols.second[i];
    const std::uint8_t first = x == b1 ? 1 : x == b2 ? 3 : 0;
    const std::uint8_t second = y == b1 ? 0 : y == b2 ? 1 : 8;
    code[i] = static_cast<std::uint8_t>(first == 0 || second == 8 ? 0 : first + second);
  }
}

// bound_choices of every child code c of parents with codes pc and mc
// (founders), at [hemizygous child][pc][mc][c]; 0 where some code is 0.
using Code_choices = std::array<std::array<std::array<std::array<std::uint8_t, 5>, 5>, 5>, 2>;
constexpr Code_choices code_choices() {
  Code_choices t{};
  const auto first = [](std::int32_t c) { return (c + 1) / 2; };
  const auto second = [](std::int32_t c) { return (c - 1) % 2 + 1; };
  for (std::size_t h = 0; h < 2; ++h)
    for (std::int32_t pc = 1; pc <= 4; ++pc)
      for (std::int32_t mc = 1; mc <= 4; ++mc)
        for (std::int32_t c = 1; c <= 4; ++c) {
          const std::int32_t pat[2] = {first(pc), second(pc)}, mat[2] = {first(mc), second(mc)};
          t[h][ix(pc)][ix(mc)][ix(c)] = static_cast<std::uint8_t>(bound_choices(pat, mat, h != 0, first(c), second(c)));
        }
  return t;
}
constexpr Code_choices choices_by_code = code_choices();
// A founder's code as his labels carry it, [male at an X-linked marker][code]:
// such a male carries his first allele twice.
constexpr std::array<std::array<std::uint8_t, 5>, 2> label_code = {{{0, 1, 2, 3, 4}, {0, 1, 1, 4, 4}}};

// The acceptable choices of every trio at a marker of ordered codes code[i]
// (dataset member i), 0 for a trio with a code 0; the trios of 0, in their
// order, in none[0..], and their number returned.  sexes[t] of trio t: bit 0
// for a male father, bit 1 for a male mother, bit 2 for a child who is not
// female (hemizygous at an X-linked marker).
std::size_t trio_choices(const mendel_check::Trios& trios, const std::vector<std::uint8_t>& sexes, bool xlinked,
                         const std::uint8_t* code, std::uint8_t* acceptable, std::int32_t* none) {
  std::size_t nnone = 0;
  const auto keep = [&](std::size_t t, std::uint8_t choices) {
    acceptable[t] = choices;
    none[nnone] = static_cast<std::int32_t>(t);  // kept when it is 0, without a branch
    nnone += static_cast<std::size_t>(choices == 0);
  };
  if (!xlinked) {
    for (std::size_t t = 0; t < trios.child.size(); ++t)
      keep(t, choices_by_code[0][code[trios.father[t]]][code[trios.mother[t]]][code[trios.child[t]]]);
    return nnone;
  }
  for (std::size_t t = 0; t < trios.child.size(); ++t) {
    const unsigned s = sexes[t];
    keep(t, choices_by_code[s >> 2][label_code[s & 1][code[trios.father[t]]]]
                           [label_code[(s >> 1) & 1][code[trios.mother[t]]]][code[trios.child[t]]]);
  }
  return nnone;
}

}  // namespace

void genof3(std::int32_t member, std::int32_t father, std::int32_t mother, bool hemizygous,
            Start_arrays& a, std::int32_t& failing) {
  // Which choices can carry the genotype is known before the draws, so that
  // the draws only pick the first acceptable one in their random order.
  const int c = shuffle_choices(acceptable_choices(member, father, mother, hemizygous, a), a);
  if (c < 0) {
    failing = member;
    return;
  }
  const std::int32_t m = ((c >> 1) & 1) == 0 ? a.lab1[ix(mother)] : a.lab2[ix(mother)];
  const std::int32_t p = hemizygous ? m : (c >> 2) == 0 ? a.lab1[ix(father)] : a.lab2[ix(father)];
  failing = bind_labels(member, p, m, (c & 1) != 0, a) ? missing : member;
}

void startone(std::int32_t maxtry, const alleles_class::Allele_data& buf, std::int32_t n,
              std::int32_t f, const std::int32_t* sex, Start_arrays& a, std::int32_t& failing,
              int plevel) {
  const bool xlinked = buf.xlinked != 0;
  grow(a.labelall, ix(2 * f + 1), missing);
  failing = missing;
  const std::int32_t trials = maxtry < 1 ? 1 : maxtry;
  for (std::int32_t t = 1; t <= trials; ++t) {
    label_founders(f, xlinked, sex, a);
    for (std::int32_t j = f + 1; j <= n; ++j) a.lab1[ix(j)] = a.lab2[ix(j)] = missing;

    failing = missing;
    for (;;) {
      bool waiting = false, progress = false;
      std::int32_t first_waiting = missing;
      for (std::int32_t j = f + 1; j <= n && failing == missing; ++j) {
        if (a.lab1[ix(j)] != missing) continue;
        const std::int32_t fa = a.fa[ix(j)], mo = a.mo[ix(j)];
        if (fa < 1 || mo < 1) {  // no parents in the pedigree: cannot be labelled
          failing = j;
          break;
        }
        const std::int32_t tw = a.twin[ix(j)];
        const bool copy = tw != missing && tw >= 1 && tw < j;
        if (a.lab1[ix(fa)] == missing || a.lab1[ix(mo)] == missing ||
            (copy && a.lab1[ix(tw)] == missing)) {
          waiting = true;
          if (first_waiting == missing) first_waiting = j;
          continue;
        }
        progress = true;
        if (copy) {
          if (!bind_labels(j, a.lab1[ix(tw)], a.lab2[ix(tw)], false, a)) failing = j;
        } else {
          genof3(j, fa, mo, xlinked && sex[j] != 2, a, failing);
        }
      }
      if (failing == missing && waiting && !progress) failing = first_waiting;
      if (failing != missing || !waiting) break;
    }
    if (failing == missing) return;
    if (plevel > 1)
      outstream::line(formatter::free_text("Trial") + formatter::free_int(t) +
                      formatter::free_text("failed due to indiv") + formatter::free_int(failing));
  }
}

void dattoset(std::int32_t first, std::int32_t last, std::int32_t q, const ped_class::Ped_data& work,
              const alleles_class::Allele_data& buf, std::vector<std::int32_t>& obs1,
              std::vector<std::int32_t>& obs2, Byte_positions* memo) {
  const auto need = ix(last - first + 2);
  grow(obs1, need, missing);
  grow(obs2, need, missing);
  // A one-byte store in memory is read straight from its two columns.
  const ped_class::Onebyte_columns cols = ped_class::onebyte_columns(q, work);
  // The position of a byte's allele, through the memo when there is one.
  const auto byte_position = [&](std::int8_t b) {
    std::int32_t& known = memo->pos[static_cast<std::uint8_t>(b)];
    if (known != 0) return known;
    const std::int32_t a = ped_class::detail::onebyte_allele(b);
    const std::int32_t k = getnam(a, buf);
    if (k > 0 && (a < 0 || allele_lookup::find_allele(a, buf) > 0)) known = k;
    return k;
  };
  for (std::int32_t i = first; i <= last; ++i) {
    const auto j = ix(i - first + 1);
    std::int32_t k1 = missing, k2 = missing;
    bool seen = false;
    if (cols.first != nullptr) {
      const std::int8_t b1 = cols.first[i - 1];
      seen = b1 > 0;
      if (seen && memo != nullptr) {
        k1 = byte_position(b1);
        k2 = byte_position(cols.second[i - 1]);
      } else if (seen) {
        k1 = getnam(ped_class::detail::onebyte_allele(b1), buf);
        k2 = getnam(ped_class::detail::onebyte_allele(cols.second[i - 1]), buf);
      }
    } else if (ped_class::observed(i, q, work)) {
      seen = true;
      std::int32_t a1, a2;
      ped_class::get_geno(i, q, q + 1, work, a1, a2);
      k1 = getnam(a1, buf);
      k2 = getnam(a2, buf);
    }
    if (!seen) {
      obs1[j] = obs2[j] = missing;
      continue;
    }
    obs1[j] = k1;
    obs2[j] = k2;
    if (k1 == missing || k2 == missing) {
      outstream::screen_line(formatter::free_text(text::rtrim(work.pedigree[ix(work.pedno[ix(i)])])) +
                             formatter::free_text(text::rtrim(work.id[ix(i)])) +
                             formatter::free_int(k1) + formatter::free_int(k2));
      // An allele without a frequency cannot be dropped: the member counts
      // as untyped here (his observed genotype is never overwritten).
      obs1[j] = obs2[j] = missing;
    }
  }
}

void fillin(const alleles_class::Allele_data& buf, std::int32_t n, std::int32_t f, Start_arrays& a,
            std::int32_t first, std::int32_t last, std::int32_t q, ped_class::Ped_data& work) {
  (void)last;
  const std::int32_t nlab = 2 * f;
  // A free label carried by an observed member takes his allele.
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t l1 = a.lab1[ix(j)], l2 = a.lab2[ix(j)];
    if (l1 >= 1 && l1 <= nlab && a.labelall[ix(l1)] == missing && a.obs1[ix(j)] != missing) {
      a.labelall[ix(l1)] = a.obs1[ix(j)];
    }
    if (l2 >= 1 && l2 <= nlab && a.labelall[ix(l2)] == missing && a.obs2[ix(j)] != missing) {
      a.labelall[ix(l2)] = a.obs2[ix(j)];
    }
  }
  // Then the rest from the frequencies, in label order; the unused second
  // label of a hemizygous founder draws nothing.
  for (std::int32_t l = 1; l <= nlab; ++l) {
    if (a.labelall[ix(l)] != missing) continue;
    const std::int32_t j = (l + 1) / 2;
    if (l % 2 == 0 && a.lab2[ix(j)] != l) continue;
    std::int32_t k = 0;
    genedrop::found(buf, k, a.draws);
    a.labelall[ix(l)] = k;
  }
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t i = first + j - 1;
    if (a.obs1[ix(j)] != missing || ped_class::observed(i, q, work)) continue;
    const std::int32_t p1 = a.labelall[ix(a.lab1[ix(j)])], p2 = a.labelall[ix(a.lab2[ix(j)])];
    if (p1 < 1 || p2 < 1 || p1 > buf.nall || p2 > buf.nall) continue;
    std::int32_t c1 = buf.alleles[ix(p1)], c2 = buf.alleles[ix(p2)];
    if (c2 < c1) std::swap(c1, c2);
    ped_class::put_geno(i, q, q + 1, work, -c1, -c2);
  }
}

void start(std::int32_t maxtry, std::int32_t nloci, const std::vector<std::string>& loc,
           const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
           ped_class::Ped_data& work, alleles_class::Allele_data& buf, std::int32_t& nproblems,
           int plevel) {
  // Without a marker to draw for (a pedigree read before its genotypes,
  // say) there is nothing to set up.
  bool markers = false;
  for (std::int32_t l = 1; l <= nloci && !markers; ++l) markers = locus_types::isactdip(loctyp[ix(l)]);
  if (!markers) return;
  Start_arrays a;
  const auto room = ix(std::max<std::int32_t>(work.maxsiz, 1) + 1);
  for (auto* v : {&a.fa, &a.mo, &a.twin, &a.obs1, &a.obs2, &a.lab1, &a.lab2}) v->assign(room, missing);
  a.labelall.assign(2 * room, missing);

  Byte_positions memo;
  // The pedigree pointers do not depend on the marker: made once.
  std::vector<std::int32_t> allfa(ix(work.nobs) + 1, missing), allmo(allfa), alltwin(allfa);
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    const std::int32_t base = work.num[ix(k - 1)];
    const std::int32_t n = work.num[ix(k)] - base;
    if (n < 1) continue;
    sampler_state::workpointers(k, work, a.fa, a.mo, a.twin);
    std::copy_n(a.fa.begin() + 1, n, allfa.begin() + base + 1);
    std::copy_n(a.mo.begin() + 1, n, allmo.begin() + base + 1);
    std::copy_n(a.twin.begin() + 1, n, alltwin.begin() + base + 1);
  }
  // The trios, with whether a pedigree is founders and their children only
  // (no MZ twin), the sexes of each trio of such a pedigree, and whether its
  // every founder is a parent in them.
  mendel_check::Trios trios;
  mendel_check::make_trios(work, trios);
  const std::vector<std::uint8_t>& two_generations = trios.two_generations;
  std::vector<std::uint8_t> sexes(trios.child.size(), 0);
  std::vector<char> all_in_trios(ix(work.nped) + 1, 0), parent(room, 0);
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (two_generations[ix(k)] == 0) continue;
    const std::int32_t base = work.num[ix(k - 1)];
    const std::int32_t f = work.nfound[ix(k)];
    std::fill_n(parent.begin() + 1, f, 0);
    const auto male = [&](std::int32_t i) { return work.sex[ix(i)] == 1 ? 1u : 0u; };
    for (auto t = ix(trios.first[ix(k)]); t < ix(trios.first[ix(k) + 1]); ++t) {
      const std::int32_t fa = trios.father[t], mo = trios.mother[t];
      sexes[t] = static_cast<std::uint8_t>(male(fa) | male(mo) << 1 | (work.sex[ix(trios.child[t])] != 2 ? 4u : 0u));
      parent[ix(fa - base)] = parent[ix(mo - base)] = 1;
    }
    all_in_trios[ix(k)] = std::count(parent.begin() + 1, parent.begin() + 1 + f, 1) == f ? 1 : 0;
  }
  // The ordered codes of a two-allele marker in a one-byte store (member i
  // at [i], slot 0 unused), and the acceptable choices of the trios (trio t
  // at [t]).  The shuffles of a stretch of pedigrees whose children are all
  // labelled so are taken together.
  std::vector<std::uint8_t> member_code(ix(work.nobs) + 1, 0);
  std::vector<std::uint8_t> acceptable(trios.child.size(), 0);
  std::vector<std::int32_t> no_choice(trios.child.size() + 1, 0);  // the trios of none
  // The pedigree of each trio, and the pedigrees whose shape sets them apart
  // from the coded ones: inactive, empty, not of two generations, or with a
  // founder who is no parent in them.
  std::vector<std::int32_t> trio_pedigree(trios.child.size(), 0), apart;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    std::fill(trio_pedigree.begin() + trios.first[ix(k)], trio_pedigree.begin() + trios.first[ix(k) + 1], k);
    if (work.actset[ix(k)] <= 0 || work.num[ix(k)] <= work.num[ix(k - 1)] || two_generations[ix(k)] == 0 ||
        all_in_trios[ix(k)] == 0)
      apart.push_back(k);
  }

  for (std::int32_t l = 1; l <= nloci; ++l) {
    const std::int32_t type = loctyp[ix(l)];
    if (!locus_types::isactdip(type)) continue;
    const std::int32_t q = locpos[ix(l)];
    freq(q, type, freq_unweighted, work, buf);
    memo.pos.fill(0);
    if (buf.nall <= 1) {
      const std::int32_t c = buf.nall == 0 ? 1 : buf.alleles[1];
      for (std::int32_t i = 1; i <= work.nobs; ++i)
        if (!ped_class::observed(i, q, work)) ped_class::put_geno(i, q, q + 1, work, -c, -c);
      continue;
    }
    // A marker of two alleles in a one-byte store in memory is read as
    // ordered codes straight from its bytes.
    const ped_class::Onebyte_columns cols = ped_class::onebyte_columns(q, work);
    std::array<std::int8_t, 2> allele_byte{};  // of positions 1 and 2, 0 none
    for (std::int32_t p = 1; p <= 2 && cols.first != nullptr && buf.nall == 2; ++p) {
      const std::int32_t allele = buf.alleles[ix(p)];
      std::int8_t b = 0, unused = 0;
      if (allele > 0 && ped_class::onebyte_storable(allele)) ped_class::encode_geno1(allele, allele, b, unused);
      if (b > 0 && ped_class::detail::onebyte_allele(b) == allele) allele_byte[ix(p - 1)] = b;
    }
    const bool by_codes = allele_byte[0] != 0 && allele_byte[1] != 0;
    const bool xlinked = buf.xlinked != 0;
    std::size_t nno_choice = 0;
    if (by_codes) {
      ordered_codes(cols, allele_byte[0], allele_byte[1], ix(work.nobs), member_code.data() + 1);
      nno_choice = trio_choices(trios, sexes, xlinked, member_code.data(), acceptable.data(), no_choice.data());
    }
    // The trios [taken, ...) wait for their shuffles.
    std::size_t taken = 0;
    const auto take_waiting = [&](std::size_t upto) {
      take_shuffles(acceptable.data() + taken, upto - taken, a);
      taken = upto;
    };
    // Pedigree k: its trios wait with the others when every child can be
    // labelled from the codes or the observed genotypes; otherwise the
    // waiting shuffles are taken and the pedigree goes the full way.
    const auto pedigree = [&](std::int32_t k) {
      const auto t0 = ix(trios.first[ix(k)]), t1 = ix(trios.first[ix(k) + 1]);
      const std::int32_t base = work.num[ix(k - 1)];
      const std::int32_t n = work.num[ix(k)] - base;
      const std::int32_t f = work.nfound[ix(k)];
      if (work.actset[ix(k)] <= 0 || n < 1) {
        take_waiting(t0);
        taken = t1;
        return;
      }
      if (by_codes && two_generations[ix(k)] != 0) {
        unsigned coded = 1;
        for (std::size_t t = t0; t < t1; ++t) coded &= static_cast<unsigned>(acceptable[t] != 0);
        for (std::int32_t j = 1; j <= n && all_in_trios[ix(k)] == 0; ++j)
          coded &= static_cast<unsigned>(member_code[ix(base + j)] != 0);
        if (coded != 0) return;
      }
      grow(a.lab1, ix(n + 1), missing);
      grow(a.lab2, ix(n + 1), missing);
      dattoset(base + 1, base + n, q, work, buf, a.obs1, a.obs2, &memo);
      if (two_generations[ix(k)] != 0) {
        bool observed = true;
        for (std::int32_t j = 1; j <= n; ++j) observed &= a.obs1[ix(j)] != missing;
        if (observed && draws_of_observed(n, f, xlinked, work.sex.data() + base, allfa.data() + base,
                                          allmo.data() + base, a, acceptable.data() + t0))
          return;
      }
      take_waiting(t0);
      taken = t1;
      std::copy_n(allfa.begin() + base + 1, n, a.fa.begin() + 1);
      std::copy_n(allmo.begin() + base + 1, n, a.mo.begin() + 1);
      std::copy_n(alltwin.begin() + base + 1, n, a.twin.begin() + 1);
      std::int32_t failing = missing;
      startone(maxtry, buf, n, f, work.sex.data() + base, a, failing, plevel);
      if (failing == missing) {
        fillin(buf, n, f, a, base + 1, base + n, q, work);
        return;
      }
      ++nproblems;
      outstream::line("ERROR: Unable to generate starting genotypes at locus " +
                      std::string(text::trim(loc[ix(l)])) + " for pedigree " +
                      std::string(text::trim(work.pedigree[ix(k)])));
      outstream::line("       due to parent(s) of individual " +
                      std::string(text::trim(work.id[ix(base + failing)])) + ".");
      outstream::line("       This is either due to a Mendelian inconsistency, ");
      outstream::line("       or because the pedigree is very large,");
      outstream::line("       in which case it may disappear if the job is rerun.");
      outstream::line();
    };
    if (!by_codes) {
      for (std::int32_t k = 1; k <= work.nped; ++k) pedigree(k);
    } else {
      // Only the pedigrees set apart by their shape and those with a trio
      // of no acceptable choice need a look of their own, in their order.
      std::size_t next_trio = 0, e = 0, z = 0;
      const std::int32_t none = work.nped + 1;
      for (;;) {
        while (z < nno_choice && ix(no_choice[z]) < next_trio) ++z;
        const std::int32_t kz = z < nno_choice ? trio_pedigree[ix(no_choice[z])] : none;
        const std::int32_t ke = e < apart.size() ? apart[e] : none;
        const std::int32_t k = std::min(kz, ke);
        if (k == none) break;
        if (k == ke) ++e;
        next_trio = std::max(next_trio, ix(trios.first[ix(k) + 1]));
        pedigree(k);
      }
    }
    take_waiting(acceptable.size());
  }
}

}  // namespace start_genotypes
