/*
 * Replaces a marker or trait column, pedigree by pedigree, with values simulated down the
 * pedigree. Linked simulation goes through linked_labels, which loads the linked genotypes,
 * rewrites the untyped flags and draws founder labels; values are then given to labels and read
 * off through them, so members sharing a label share its value. Polygenic values instead pass from
 * parents to children, with spread taken from the relationship matrix. wrsimqtl holds a whole
 * simulated pedigree in work arrays and stores it only once it agrees with the known affection
 * values. Work tables are sized by the largest pedigree and reused, so each pedigree must fill its
 * entries before reading them.
 */
#include "sampling/simulate.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/statfuns.hpp"
#include "sampling/sampler_state.hpp"

namespace simulate {

namespace {

using basics::ix;
using basics::missing;
using formatter::fw;
using formatter::iw;

bool active(const ped_class::Ped_data& work, std::int32_t i) { return work.actset[ix(i)] > 0; }

// num holds running totals, so the difference of neighbouring entries is the pedigree's size;
// entry 0 must exist for pedigree 1.
std::int32_t size_of(const ped_class::Ped_data& work, std::int32_t i) {
  return work.num[ix(i)] - work.num[ix(i - 1)];
}

// The note for a pedigree that a label drop or a pattern could not serve.
void left_out_note(const ped_class::Ped_data& work, std::int32_t i, std::string_view why) {
  outstream::line("NOTE:  Pedigree " + std::string(text::rtrim(work.pedigree[ix(i)])) +
                  " left out: " + std::string(why) + ".");
}

// Whether every genotype a1/a2 with alleles 1..largest (negated too when
// filled) fits the store at q; an "ERROR: " line when not.
bool storable(std::int32_t q, std::int32_t largest, bool filled, const ped_class::Ped_data& work) {
  bool fits = true;
  // Columns at or below 0 are tested against the SNP store, where negated alleles need a test of
  // their own; for other columns the size alone decides.
  if (q <= 0) {
    fits = ped_class::snp_storable(work.hassnps, largest, largest) &&
           (!filled || ped_class::snp_storable(work.hassnps, -largest, -largest));
  } else {
    fits = largest <= 32767;
  }
  if (!fits)
    outstream::line("ERROR: The marker's store cannot hold " + iw(largest, 0) +
                    " alleles; nothing was simulated.");
  return fits;
}

// Founder labels of pedigree i consistent with the linked marker's
// genotypes; false, after the note, when the drop cannot match them.
bool linked_labels(std::int32_t i, std::int32_t linkcol, const alleles_class::Allele_data& linked,
                   ped_class::Ped_data& work, genedrop::genotype_set& set,
                   genedrop_sim::founder_label_set& labels, int& st) {
  std::int32_t nuntyped = 0;
  // Besides filling set, this resets work.untyped for the linked marker, which wrsim reads later
  // to decide which genotypes to negate.
  sampler_state::loadset(linkcol, i, linked, work, set, nuntyped);
  st = genedrop_sim::pedibd(2, i, work, set, labels);
  if (st == status::ok) return true;
  // An interrupt gets no note, because the pedigree was not at fault; callers tell the two
  // failures apart by st.
  if (st != status::interrupted)
    left_out_note(work, i, "its genotypes at the linked marker could not be matched");
  return false;
}

// A random order of 1..n in p[1..n] (one draw per position but the last).
void shuffle(std::int32_t n, std::vector<std::int32_t>& p) {
  // p needs n + 1 entries. Position l swaps with one drawn from l to n, so settled positions are
  // not touched again: from 1 2 3, drawing 3 and then 2 gives 3 2 1.
  for (std::int32_t l = 1; l <= n; ++l) p[ix(l)] = l;
  for (std::int32_t l = 1; l < n; ++l) std::swap(p[ix(l)], p[ix(rngs::irandom(l, n))]);
}

}  // namespace

std::int32_t largest_allele(std::int32_t mode, const alleles_class::Allele_data& alleles,
                            const ped_class::Ped_data& work) {
  // In mode 3 the alleles are the founder labels themselves, so an active pedigree with 4 founders
  // needs positions up to 8. With no active pedigree the result is 0.
  if (mode != 3) return alleles.nall;
  std::int32_t f = 0;
  for (std::int32_t i = 1; i <= work.nped; ++i)
    if (active(work, i)) f = std::max(f, work.nfound[ix(i)]);
  return 2 * f;
}

int wrsim(std::int32_t mode, std::int32_t col, std::int32_t linkcol,
          const alleles_class::Allele_data& alleles, const alleles_class::Allele_data& linked,
          ped_class::Ped_data& work, std::int32_t& left_out) {
  left_out = 0;
  // Without a linked marker there is no pattern to follow.
  if (linkcol == missing) mode = 1;
  // Must follow the fallback to mode 1, since both the largest allele and the need for negated
  // values depend on the final mode.
  if (!storable(col, largest_allele(mode, alleles, work), mode == 2, work)) return status::unstorable;
  const auto room = ix(std::max<std::int32_t>(work.maxsiz, 1) + 1);
  genedrop::genotype_set g(room), set(room);
  genedrop_sim::founder_label_set labels(room);
  // Indexed by founder label from 1; founder k owns labels 2k-1 and 2k, so twice the largest
  // pedigree size is enough.
  std::vector<std::int32_t> state(2 * room + 1, missing);
  for (std::int32_t i = 1; i <= work.nped; ++i) {
    // Tested between pedigrees, so an interrupt seen here leaves earlier pedigrees with their new
    // genotypes and later ones as they were.
    if (interrupt::irupt > 0) return status::interrupted;
    if (!active(work, i)) continue;
    const std::int32_t base = work.num[ix(i - 1)], n = size_of(work, i), nf = work.nfound[ix(i)];
    if (mode == 1) {
      simped(i, work, alleles, g);
      for (std::int32_t k = 1; k <= n; ++k)
        ped_class::put_geno(base + k, col, col + 1, work, g[ix(k)][0], g[ix(k)][1]);
      continue;
    }
    int st = status::ok;
    if (!linked_labels(i, linkcol, linked, work, set, labels, st)) {
      if (st == status::interrupted) return st;
      ++left_out;
      continue;
    }
    if (mode == 2) {
      // One draw per label, not per member, is what makes the new marker follow the inheritance
      // pattern of the linked one.
      for (std::int32_t l = 1; l <= 2 * nf; ++l) genedrop::found(alleles, state[ix(l)]);
    } else {
      shuffle(2 * nf, state);
    }
    for (std::int32_t k = 1; k <= n; ++k) {
      // A member with labels 3 and 6, where state[3] is 2 and state[6] is 1, gets 2 and 1, which
      // are then put in order as 1/2.
      std::int32_t a = state[ix(labels[ix(k)][0])], b = state[ix(labels[ix(k)][1])];
      // Ordering must come before the negation below: 1/2 is stored as -1/-2, and sorting the
      // negated values would reverse them.
      genedrop_sim::order(a, b);
      if (mode == 2 && work.untyped[ix(base + k)] != 0) {
        a = -a;
        b = -b;
      }
      ped_class::put_geno(base + k, col, col + 1, work, a, b);
    }
  }
  return status::ok;
}

int wrsimq(std::int32_t mode, std::int32_t col, std::int32_t type, double prevalence, double h2,
           std::int32_t linkcol, const alleles_class::Allele_data& locus,
           const alleles_class::Allele_data& linked, ped_class::Ped_data& work,
           const kinship_fn& kinship, std::int32_t& left_out) {
  left_out = 0;
  if (linkcol == missing) mode = 1;
  const bool affection = type == locus_types::affection;
  // The threshold is on the scale of a unit normal: a prevalence of 0.1 gives the 0.9 quantile,
  // about 1.28.
  const double t = affection && prevalence != basics::missing_real ? statfuns::ppnd(1.0 - prevalence) : 0.0;
  // Breeding values have unit variance, so the polygenic trait takes
  // sqrt(h2) of them and keeps unit variance with heritability h2; the
  // locus score (-1, 0, 1) has variance 1/2 at equal frequencies and takes
  // sqrt(2 h2).
  const double s = std::sqrt(1.0 - h2);
  const double w = mode == 1 ? std::sqrt(h2) : std::sqrt(2.0 * h2);
  const std::int32_t maxsiz = std::max<std::int32_t>(work.maxsiz, 1);
  const auto room = ix(maxsiz + 1);
  // Only mode 1 calls kinship and reads this matrix, so mode 2 keeps a single element. The extra
  // element is there because the packed triangle counts from 1.
  std::vector<double> a(mode == 1 ? ix(maxsiz) * ix(maxsiz + 1) / 2 + 1 : 1), g(room);
  std::vector<std::int32_t> fa, mo, twin;
  genedrop::genotype_set set(room);
  genedrop_sim::founder_label_set labels(room);
  std::vector<std::int32_t> state(2 * room + 1, missing);
  // Putting i = j = k in i(i-1)/2 + j gives k(k+1)/2, so member 3's diagonal is element 6. It is 1
  // plus the member's inbreeding coefficient.
  const auto diag = [&](std::int32_t k) { return a[ix(k) * ix(k + 1) / 2]; };
  for (std::int32_t i = 1; i <= work.nped; ++i) {
    if (interrupt::irupt > 0) return status::interrupted;
    if (!active(work, i)) continue;
    const std::int32_t base = work.num[ix(i - 1)], n = size_of(work, i), nf = work.nfound[ix(i)];
    if (mode == 1) {
      kinship(i, a);
      sampler_state::workpointers(i, work, fa, mo, twin);
      for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t f = fa[ix(k)], m = mo[ix(k)];
        // A nonfounder lacking either parent is drawn like a founder, from a unit normal.
        if (k <= nf || f == missing || m == missing) {
          g[ix(k)] = rngs::randn();
          continue;
        }
        // The parents' mean leaves out the segregation within each parent. For non-inbred parents
        // both diagonals are 1 and v is 0.5; for fully inbred ones they are 2 and v is 0. The
        // floor keeps rounding from passing a negative value to sqrt.
        const double v = std::max(0.0, 1.0 - (diag(f) + diag(m)) / 4.0);
        // Reads g of both parents, so these must already hold this pedigree's values when k is
        // reached.
        g[ix(k)] = (g[ix(f)] + g[ix(m)]) / 2.0 + rngs::randn() * std::sqrt(v);
      }
    } else {
      int st = status::ok;
      if (!linked_labels(i, linkcol, linked, work, set, labels, st)) {
        if (st == status::interrupted) return st;
        ++left_out;
        continue;
      }
      // The locus must have just the two alleles 1 and 2, so that the sum of two less 3 below is
      // -1, 0 or 1.
      for (std::int32_t l = 1; l <= 2 * nf; ++l) genedrop::found(locus, state[ix(l)]);
      for (std::int32_t k = 1; k <= n; ++k)
        g[ix(k)] = state[ix(labels[ix(k)][0])] + state[ix(labels[ix(k)][1])] - 3;
    }
    for (std::int32_t k = 1; k <= n; ++k) {
      // The residual is drawn anew for each member, so members with equal g still differ. The
      // result replaces whatever the column held, observed values included.
      const double y = w * g[ix(k)] + s * rngs::randn();
      ped_class::plocus_el(work, base + k, col) = affection ? (y >= t ? 2.0 : 1.0) : y;
    }
  }
  return status::ok;
}

int wrsimqtl(std::int32_t tcol, std::int32_t mcol, const Qtl_model& model, ped_class::Ped_data& work,
             const kinship_fn& kinship, int plevel, Qtl_counts& counts) {
  counts = {};
  const auto start = std::chrono::steady_clock::now();
  const double pA = model.pA, qA = 1.0 - pA, h2 = model.h2;
  const auto& pen = model.pen;
  // Prevalence as the penetrances weighted by Hardy-Weinberg frequencies. The default model gives
  // 0.0025 x 0.5 + 0.095 x 0.5 + 0.9025 x 0.05 = 0.0939.
  const double K = pA * pA * pen[0] + 2.0 * pA * qA * pen[1] + qA * qA * pen[2];
  const double T = statfuns::ppnd(1.0 - K);
  std::array<double, 3> mu{};
  // Places each mean so that the chance of exceeding T equals the penetrance. A penetrance of 0.5
  // has quantile 0 and puts the mean at T itself; 0.05 puts it about 1.64 below T.
  for (std::size_t g = 0; g < 3; ++g) mu[g] = T - statfuns::ppnd(1.0 - pen[g]);
  // The polygenic and environmental parts together are a unit normal
  // deviate around the genotype mean, so that genotype g is affected with
  // probability pen_g.
  const double w = std::sqrt(std::max(0.0, h2)), s = std::sqrt(std::max(0.0, 1.0 - h2));
  outstream::line("Trait prevalence       = " + fw(K, 6, 4));
  outstream::line("QTL allele frequency   = " + fw(pA, 6, 4));
  outstream::line("QTL penetrances        = " + fw(pen[0], 6, 4) + " " + fw(pen[1], 6, 4) + " " +
                  fw(pen[2], 6, 4));
  outstream::line("Trait MFT heritability = " + fw(h2, 6, 4));
  if (plevel >= 1) {
    outstream::line("Prevalence threshold   = " + fw(T, 6, 2));
    outstream::line("Genotype deviations    = " + fw(mu[0], 6, 2) + " " + fw(mu[1], 6, 2) + " " +
                    fw(mu[2], 6, 2));
    outstream::line("Genotype frequencies   = " + fw(pA * pA, 6, 4) + " " + fw(2.0 * pA * qA, 6, 4) +
                    " " + fw(qA * qA, 6, 4));
    const double lh2 = pA * pA * mu[0] * mu[0] + 2.0 * pA * qA * mu[1] * mu[1] + qA * qA * mu[2] * mu[2];
    outstream::line("Locus-specific h2      = " + fw(lh2, 6, 4));
  }
  if (plevel >= 2) {
    outstream::line();
    outstream::line("Pedigree     Size  Npheno  Samples");
    outstream::line("------------ ------ ------ ----------");
  }
  if (!storable(mcol, 2, false, work)) return status::unstorable;

  const std::int32_t maxsiz = std::max<std::int32_t>(work.maxsiz, 1);
  const auto room = ix(maxsiz + 1);
  std::vector<double> a(ix(maxsiz) * ix(maxsiz + 1) / 2 + 1), b(room);
  std::vector<std::int32_t> fa, mo, twin, known(room, missing);
  std::vector<std::uint8_t> filled(room, 0);
  genedrop::genotype_set g(room);
  const auto diag = [&](std::int32_t k) { return a[ix(k) * ix(k + 1) / 2]; };
  // The simulated status of member k from its genotype and polygenic value;
  // false when it differs from a known one.
  const auto matches = [&](std::int32_t k) {
    // Alleles are 1 or 2, so their sum less 2 maps 1/1, 1/2 and 2/2 to 0, 1 and 2, the order of
    // pen and mu.
    const std::size_t gi = ix(g[ix(k)][0] + g[ix(k)][1] - 2);
    const double liab = mu[gi] + w * b[ix(k)] + s * rngs::randn();
    const std::int32_t aff = liab > T ? 2 : 1;
    // An unknown status accepts either outcome, so such a member cannot cause a rejection.
    return known[ix(k)] == missing || known[ix(k)] == aff;
  };
  // Interrupts are recorded here instead of returned at once, so that the closing table is still
  // printed.
  int result = status::ok;
  for (std::int32_t i = 1; i <= work.nped && result == status::ok; ++i) {
    if (!active(work, i)) continue;
    const std::int32_t base = work.num[ix(i - 1)], n = size_of(work, i), nf = work.nfound[ix(i)];
    std::int32_t npheno = 0;
    bool possible = true;
    for (std::int32_t k = 1; k <= n; ++k) {
      const double v = ped_class::plocus_el(work, base + k, tcol);
      known[ix(k)] = v == basics::missing_real ? missing : static_cast<std::int32_t>(v);
      if (known[ix(k)] == missing) continue;
      ++npheno;
      // Tests v itself because the conversion above truncates: 1.5 would otherwise pass as 1.
      if (v != 1.0 && v != 2.0) possible = false;
    }
    if (!possible) {
      left_out_note(work, i, "an affection value other than 1 or 2 cannot be matched");
      ++counts.left_out;
      continue;
    }
    kinship(i, a);
    sampler_state::workpointers(i, work, fa, mo, twin);
    std::int64_t rejected = 0;
    bool done = false;
    // Each pass simulates the pedigree afresh from its founders. Keeping only passes that match
    // all known statuses is what makes the accepted genotypes conditional on them.
    while (!done) {
      if (interrupt::irupt > 0) {
        result = status::interrupted;
        break;
      }
      if (rejected >= max_restarts) break;
      bool ok = true;
      // Stops at the first mismatch, as one wrong status already rejects the whole pass.
      for (std::int32_t k = 1; k <= nf && ok; ++k) {
        std::int32_t x = 0, y = 0;
        x = rngs::random() <= pA ? 1 : 2;
        y = rngs::random() <= pA ? 1 : 2;
        genedrop_sim::order(x, y);
        g[ix(k)] = {x, y};
        b[ix(k)] = rngs::randn();
        ok = matches(k);
      }
      std::fill(filled.begin(), filled.end(), 0);
      std::fill_n(filled.begin() + 1, nf, 1);
      // Starts true when there are nonfounders, to force a first sweep. Members need not come
      // after their parents: if member 5 has father 6, the first sweep skips 5 and fills 6, and
      // the second fills 5.
      bool skipped = ok && nf < n;
      while (ok && skipped) {
        skipped = false;
        bool progress = false;
        for (std::int32_t k = nf + 1; k <= n && ok; ++k) {
          if (filled[ix(k)] != 0) continue;
          const std::int32_t f = fa[ix(k)], m = mo[ix(k)], t = twin[ix(k)];
          // A co-twin waits for the twin it copies.
          if (t != missing && t != k) {
            if (filled[ix(t)] == 0) {
              skipped = true;
              continue;
            }
            // The twins share genotype and polygenic value, but matches draws a separate
            // environmental part for each, so their statuses can differ.
            g[ix(k)] = g[ix(t)];
            b[ix(k)] = b[ix(t)];
          } else {
            if (f == missing || m == missing || filled[ix(f)] == 0 || filled[ix(m)] == 0) {
              skipped = true;
              continue;
            }
            genedrop::genoff(k, f, m, g);
            const double v = std::max(0.0, 1.0 - (diag(f) + diag(m)) / 4.0);
            b[ix(k)] = (b[ix(f)] + b[ix(m)]) / 2.0 + rngs::randn() * std::sqrt(v);
          }
          filled[ix(k)] = 1;
          progress = true;
          ok = matches(k);
        }
        // Links that never fill (a co-twin chain, a missing parent) end
        // the pedigree rather than the sweeps.
        if (ok && skipped && !progress) {
          // A redraw cannot mend a link, so the count is set to its limit, which ends the outer
          // loop at its next test.
          rejected = max_restarts;
          ok = false;
        }
      }
      if (ok) {
        done = true;
      } else if (rejected < max_restarts) {
        ++rejected;
      }
    }
    counts.rejections += rejected;
    // Leaves before the store below, so the pedigree being simulated at an interrupt keeps its old
    // genotypes.
    if (result != status::ok) break;
    if (!done) {
      left_out_note(work, i, "its affection pattern was not met in " + iw(max_restarts, 0) + " restarts");
      ++counts.left_out;
      continue;
    }
    for (std::int32_t k = 1; k <= n; ++k) {
      // Known statuses 1 and 2 serve directly as row numbers, leaving row 0 for unknown.
      const std::size_t cls = known[ix(k)] == missing ? 0 : ix(known[ix(k)]);
      ++counts.n[cls][ix(g[ix(k)][0] + g[ix(k)][1] - 2)];
      // The first write to the dataset for this pedigree, reached only after an accepted pass.
      ped_class::put_geno(base + k, mcol, mcol + 1, work, g[ix(k)][0], g[ix(k)][1]);
    }
    if (plevel >= 2)
      outstream::line(text::pad(work.pedigree[ix(i)], 12) + " " + iw(n, 6) + " " +
                      iw(npheno, 6) + "  " + iw(rejected, 0));
  }
  outstream::line();
  outstream::line("Affection     1/1   1/2    2/2    Total    Freq");
  outstream::line("----------  ------ ------ ------ -------- ------");
  const std::array<std::string, 3> label{"Unknown    ", "Unaffected ", "Affected   "};
  for (std::size_t c = 0; c < 3; ++c) {
    const auto& r = counts.n[c];
    const std::int64_t total = r[0] + r[1] + r[2];
    // Frequency of allele 1: counts 3, 4 and 3 give 10 / 20 = 0.5. An empty class divides by 2
    // instead of 0 and prints 0.
    const double f = static_cast<double>(2 * r[0] + r[1]) / (2.0 * static_cast<double>(total == 0 ? 1 : total));
    outstream::line(label[c] + iw(r[0], 7) + iw(r[1], 7) + iw(r[2], 7) + iw(total, 9) + " " + fw(f, 6, 4));
  }
  outstream::line();
  outstream::line("Total rejection samples= " + iw(counts.rejections, 0));
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outstream::line("Elapsed time           = " + std::string(text::trim(fw(secs, 12, 2))) + " s");
  return result;
}

}  // namespace simulate
