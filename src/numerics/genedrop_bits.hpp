// Gene dropping at a marker of two alleles for up to 64 pseudosamples at
// once, each pseudosample one bit of a 64-bit word.  The pseudosamples are
// those that simped and csimped make one after another: pseudosample r
// takes its draws where pseudosample r - 1 left the generator, in the
// order the sequential drop takes them, and the draws of all of them are
// read ahead from the generator's tabulated cycles (rngs::exceeding_after).
// So the genotypes, and every statistic counted from them, are those of
// the sequential drop, draw for draw.
//
// A drop is first written down as a plan: its steps in the order of their
// draws (a founder's two draws from the allele frequencies, a child's draw
// for its father's allele and then its mother's, a co-twin's copy without
// a draw).  The plan depends on the pedigrees and on which members are
// redrawn, not on the genotypes, so a test makes it once per scan or per
// marker and runs it for every batch of pseudosamples.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/rngs.hpp"

namespace genedrop_bits {

using Word = std::uint64_t;
inline constexpr Word all = ~Word{0};

// A genotype in 64 pseudosamples, bit r for pseudosample r: `low` set where
// the smaller allele is allele 2, `high` where the larger one is (high
// without low: the heterozygote).
struct Pair {
  Word low = 0, high = 0;
};

// The same genotype a <= b (allele positions 1 or 2) in every pseudosample.
inline Pair fixed(std::int32_t a, std::int32_t b) {
  return {a == 2 ? all : Word{0}, b == 2 ? all : Word{0}};
}

// One step of a drop, in the order of the draws.
struct Step {
  enum Kind : std::uint8_t { founder, child, copy };
  Kind kind = founder;
  std::int32_t row = 0;               // the row drawn
  std::int32_t father = 0, mother = 0;  // child: its parents' rows; copy: father is the co-twin's row
  std::int32_t draw = 0;              // its first draw, counted from 0 at the plan's first
};

struct Plan {
  std::vector<Step> steps;
  std::int32_t draws = 0;  // draws of one pseudosample
  bool complete = true;    // false: a member left undrawn (a link outside the pedigree)
  std::vector<std::uint8_t> drawn, skip;  // work of the plans' passes
};
// Empties the plan for another drop (keeping its storage).
void clear(Plan& plan);

// Appends simped's drop through pedigree i (pedigree layout: rows 1..size
// of the pedigree's members) to plan.
void simped_plan(std::int32_t i, const ped_class::Ped_data& work, Plan& plan);
// Appends csimped's drop through pedigree i with the flags mask (dataset
// layout) to plan, at an autosomal marker.
void csimped_plan(std::int32_t i, const ped_class::Ped_data& work, const std::vector<std::uint8_t>& mask,
                  Plan& plan);

// Appends the drop `part` (a plan of its own, its draws counted from 0) to
// plan, its draws following plan's: the same plan as writing part's drop
// into plan itself.  For a test that keeps a pedigree's plan between
// markers.
void append(const Plan& part, Plan& plan);

// The draw thresholds of a plan: a founder's draws above[d] = threshold (its
// allele is allele 2 where the deviate exceeds it), a child's 0.5 (the
// parent's first, smaller, allele where the deviate exceeds it).  above
// gets the plan's draws, from offset `at`.
void thresholds(const Plan& plan, float founder, std::int32_t at, std::vector<float>& above);
// The float threshold of founders at an allele-1 cumulative frequency f:
// the largest float not above f, so that a deviate u exceeds it exactly
// when u > f.
float founder_threshold(double f);

// Work storage of the batches, kept between them.
struct Batch {
  std::vector<Word> rows;     // one pseudosample's draw bits after another
  std::vector<Word> columns;  // columns[j]: bit r the draw j of pseudosample r
  std::vector<std::uint16_t> fixed;  // the thresholds' 16-bit form (rngs::fixed_thresholds)
};
// Draws count <= 64 pseudosamples of `draws` draws each from place p on:
// pseudosample r's draws are the deviates r * draws + 1 .. (r + 1) * draws
// after p, and bit r of b.columns[j] is set when its draw j exceeded
// above[j].
void draw_batch(const rngs::Place& p, std::int32_t count, std::int32_t draws, const std::vector<float>& above,
                Batch& b);
// The same in two steps, for a caller that draws many batches against the
// same thresholds: set_thresholds keeps their 16-bit form in b, and
// draw_set_batch draws against the thresholds b was last set to (above the
// same ones).
void set_thresholds(std::int32_t draws, const std::vector<float>& above, Batch& b);
void draw_set_batch(const rngs::Place& p, std::int32_t count, std::int32_t draws, const std::vector<float>& above,
                    Batch& b);
// The columns of the rows b.rows holds (64 rows of `draws` bits, each in
// (draws + 63) / 64 words): bit r of b.columns[j] is bit j of row r.  For
// a caller that writes the rows itself; draw_batch ends with it.
void columns_of_rows(std::int32_t draws, Batch& b);
// Runs the steps of plan on the drawn columns, from column `at` on (the
// plan's draw d is column at + d): g holds the parents' rows (fixed rows
// stay as the caller set them) and gets the drawn ones.
void run(const Plan& plan, const Word* columns, std::int32_t at, std::vector<Pair>& g);

// Counts in 64 pseudosamples at once: bit r of word k is bit k of the count
// of pseudosample r.
struct Counter {
  std::array<Word, 32> bit{};
};
// Adds one to the counts of the pseudosamples set in m.
inline void add(Counter& c, Word m) {
  for (std::size_t k = 0; m != 0 && k < c.bit.size(); ++k) {
    const Word carry = c.bit[k] & m;
    c.bit[k] ^= m;
    m = carry;
  }
}
// The 64 counts: counts[r] of pseudosample r.
void counts(const Counter& c, std::array<std::int32_t, 64>& counts);
// The counts of set bits of the n words w, bit position by bit position:
// counts[r] the words with bit r set.
void column_counts(const Word* w, std::size_t n, std::array<std::int32_t, 64>& counts);


}  // namespace genedrop_bits
