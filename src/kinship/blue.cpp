/*
 * Estimates a marker's allele frequencies with weights taken from an inverse relationship matrix
 * and writes them into the allele record. bluefreq adds up one block per active pedigree, while
 * bigblue solves a single block for the whole dataset. Both reduce to a weighted sum per allele
 * and a total weight, which save_bluefreqs turns into frequencies, standard errors and a table.
 * The marker's column has to be loaded into the shared workspace before usable is called, since
 * usable reads it from there.
 */
#include "kinship/blue.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "kinship/mqls.hpp"
#include "numerics/symmetric_matrix.hpp"

namespace blue {

using basics::ix;
using formatter::fw;
using formatter::iw;

namespace {

// Work room kept between markers.
struct Workspace {
  // Flags of the individuals used, indexed by position within the pedigree in bluefreq but by
  // dataset number in bigblue.
  std::vector<std::int32_t> use;
  // Dataset number of the j-th used member of the current pedigree; bluefreq pairs it with weight
  // j.
  std::vector<std::int32_t> members;
  // psi receives the inverse block and psi1 its product with the vector ones, which is the weight
  // of each individual used.
  std::vector<double> phi, phitt, psi, ones, psi1;
  std::vector<double> num, den;
  allele_frequencies::Named_column column;
};
// Both estimators overwrite this one object, so two calls must not run at the same time.
Workspace ws;

// Whether individual i is used: observed at the marker (and, per pedigree,
// no later member of an MZ set), and in the trait's affected class when a
// trait column is given.
bool usable(const ped_class::Ped_data& work, std::int32_t i, std::int32_t trait, int code, double threshold,
            bool per_pedigree) {
  if (per_pedigree && work.imztwin[ix(i)] != basics::missing) return false;
  if (!allele_frequencies::observed(ws.column, i, work)) return false;
  if (trait == basics::missing) return true;
  const double c = comp_ops::isaff(ped_class::plocus_el(work, i, trait), threshold, code);
  // Values from 2 up to but not including 3 count: 2.5 is taken, 3 is not, and a NaN fails the
  // test.
  return c >= 2.0 && c < 3.0;
}

}  // namespace

void bluefreq(std::int32_t q, std::int32_t trait, int code, double threshold,
              const ped_class::Ped_data& work, alleles_class::Allele_data& alleles, std::int32_t plevel) {
  if (alleles.ntyped == 0) return;
  const std::int32_t nall = alleles.nall;
  ws.num.assign(ix(nall + 1), 0.0);
  ws.den.assign(ix(nall + 1), 0.0);
  // Sized once and not cleared between pedigrees: the member loop writes every position 1..size
  // before the block is built, and entries beyond size are left over from earlier ones.
  ws.use.resize(ix(work.maxact + 1));
  ws.members.resize(ix(work.maxact + 1));
  allele_frequencies::named_column(q, work, alleles, ws.column);
  std::int64_t m = 0;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    // num holds the last dataset number of each pedigree. With num = {0, 5, 9}, pedigree 2 has
    // base 5 and size 4, so its members are 6 to 9.
    const std::int32_t base = work.num[ix(k - 1)];
    const std::int32_t size = work.num[ix(k)] - base;
    std::int32_t n = 0;
    for (std::int32_t j = 1; j <= size; ++j) {
      const std::int32_t i = base + j;
      const bool use = usable(work, i, trait, code, threshold, true);
      ws.use[ix(j)] = use ? 1 : 0;
      if (use) ws.members[ix(++n)] = i;
    }
    if (plevel >= 2)
      outstream::line("Pedigree " + std::string(text::trim(work.pedigree[ix(k)])) + " " + iw(n, 0) +
                      " usable genotypes.");
    if (n == 0) continue;
    mqls::pedigree_block(k, work, ws.use, n, ws.phi, ws.phitt, ws.psi, plevel);
    ws.ones.assign(ix(n + 1), 1.0);
    ws.psi1.assign(ix(n + 1), 0.0);
    // The weights are the row sums of the inverse. Two full sibs without inbreeding have
    // relationship 0.5 and inverse rows (4/3, -2/3) and (-2/3, 4/3), so each weighs 2/3 and the
    // pair adds 4/3 to den instead of 2.
    symmetric_matrix::postmult(n, ws.ones, ws.psi, ws.psi1);
    double s11 = 0.0;
    for (std::int32_t j = 1; j <= n; ++j) s11 += ws.psi1[ix(j)];
    for (std::int32_t j = 1; j <= n; ++j) {
      std::int32_t k1 = 0, k2 = 0;
      allele_frequencies::get_namedgeno(ws.column, ws.members[ix(j)], work, alleles, k1, k2);
      // Each allele copy carries half its owner's weight. For two unrelated individuals 1/1 and
      // 1/2, both of weight 1, num becomes 1.5 and 0.5 with den 2, giving frequencies 0.75 and
      // 0.25.
      if (k1 >= 1 && k1 <= nall) ws.num[ix(k1)] += 0.5 * ws.psi1[ix(j)];
      if (k2 >= 1 && k2 <= nall) ws.num[ix(k2)] += 0.5 * ws.psi1[ix(j)];
    }
    for (std::int32_t a = 1; a <= nall; ++a) ws.den[ix(a)] += s11;
    m += n;
  }
  save_bluefreqs(trait, alleles, m, ws.num, ws.den, plevel);
}

void save_bluefreqs(std::int32_t trait, alleles_class::Allele_data& alleles, std::int64_t m,
                    const std::vector<double>& num, const std::vector<double>& den, std::int32_t plevel) {
  const std::int32_t nall = alleles.nall;
  // den[1] speaks for all alleles because both callers give every allele the same total. The
  // isfinite test also catches a NaN, which the comparison with zero would let through.
  if (nall < 1 || !(den[1] != 0.0) || !std::isfinite(den[1])) {
    // Nobody usable: 0/0 is no frequency, so the counted ones stay.
    if (plevel >= 0)
      outstream::line("NOTE:  No usable genotypes for BLUE allele frequencies; counted frequencies kept.");
    return;
  }
  alleles.freqse.assign(ix(nall + 1), 0.0);
  double most = 0.0, least = 1.0;
  for (std::int32_t a = 1; a <= nall; ++a) {
    const double p = num[ix(a)] / den[ix(a)];
    alleles.freqs[ix(a)] = p;
    alleles.freqse[ix(a)] = std::sqrt(p * (1.0 - p) / 2.0 / den[ix(a)]);
    // The strict comparisons keep the lower-numbered allele when two frequencies tie.
    if (p > most) {
      most = p;
      alleles.maxall = a;
    }
    if (p < least) {
      least = p;
      alleles.minall = a;
    }
  }
  alleles.cumfreqs[1] = alleles.freqs[1];
  for (std::int32_t a = 2; a <= nall; ++a) alleles.cumfreqs[ix(a)] = alleles.cumfreqs[ix(a - 1)] + alleles.freqs[ix(a)];
  // Rounding in the running sum could otherwise leave the last entry slightly off 1.
  alleles.cumfreqs[ix(nall)] = 1.0;
  const bool subset = trait != basics::missing;
  if (!(plevel >= 2 || (subset && (plevel == 0 || plevel == 1)))) return;
  outstream::line();
  outstream::line("Observed genotypes = " + iw(m, 0));
  outstream::line();
  outstream::line("All     Neff      Tot   Freq   ASE");
  outstream::line("--- -------- -------- ------ ------");
  for (std::int32_t a = 1; a <= nall; ++a)
    outstream::line(wrall(alleles.alleles[ix(a)], 3) + " " + fw(num[ix(a)], 8, 2) + " " + fw(den[ix(a)], 8, 2) +
                    " " + fw(alleles.freqs[ix(a)], 6, 4) + " " + fw(alleles.freqse[ix(a)], 6, 4));
  outstream::line();
}

void bigblue(std::int32_t q, std::int32_t trait, int code, double threshold, ped_class::Ped_data& work,
             alleles_class::Allele_data& alleles, std::int32_t plevel) {
  if (alleles.ntyped == 0) return;
  const std::int32_t nall = alleles.nall;
  const auto nobs = ix(work.nobs + 1);
  if (work.untyped.size() < nobs) work.untyped.assign(nobs, 0);
  std::fill(work.untyped.begin(), work.untyped.end(), 0);
  allele_frequencies::named_column(q, work, alleles, ws.column);
  ws.use.assign(nobs, 0);
  std::int64_t m = 0;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      if (!usable(work, i, trait, code, threshold, false)) continue;
      work.untyped[ix(i)] = 1;
      ws.use[ix(i)] = 1;
      ++m;
    }
  }
  // Counts the elements of a triangle with its diagonal and keeps them below 2^29 = 536870912. The
  // largest m that passes is 32767 (536854528 elements); 32768 gives 536887296 and stops here with
  // the frequencies unchanged.
  if (m * (m + 1) / 2 >= (std::int64_t{1} << 29)) {
    outstream::line("ERROR: Unable to allocate memory for " + iw(m * (m + 1) / 2, 0) + " correlations.");
    return;
  }
  const auto n = static_cast<std::int32_t>(m);
  // With nobody usable the matrix is skipped and den stays 0, so save_bluefreqs keeps the counted
  // frequencies. When the inverse is not obtained, the record is left alone as well.
  if (n > 0 && !mqls::dataset_inverse(ws.use, n, ws.phi, ws.psi, plevel)) return;
  ws.num.assign(ix(nall + 1), 0.0);
  ws.den.assign(ix(nall + 1), 0.0);
  ws.ones.assign(ix(n + 1), 1.0);
  ws.psi1.assign(ix(n + 1), 0.0);
  if (n > 0) symmetric_matrix::postmult(n, ws.ones, ws.psi, ws.psi1);
  double s11 = 0.0;
  for (std::int32_t j = 1; j <= n; ++j) s11 += ws.psi1[ix(j)];
  // j steps through the weights while i steps through the dataset, so the two match only as long
  // as the matrix takes its flagged individuals in dataset order.
  std::int32_t j = 0;
  for (std::int32_t i = 1; i <= work.nobs; ++i) {
    if (work.untyped[ix(i)] != 1) continue;
    ++j;
    std::int32_t k1 = 0, k2 = 0;
    allele_frequencies::get_namedgeno(ws.column, i, work, alleles, k1, k2);
    if (k1 >= 1 && k1 <= nall) ws.num[ix(k1)] += 0.5 * ws.psi1[ix(j)];
    if (k2 >= 1 && k2 <= nall) ws.num[ix(k2)] += 0.5 * ws.psi1[ix(j)];
  }
  // One block covers everybody, so the total is assigned here, where bluefreq has to accumulate it
  // over pedigrees.
  for (std::int32_t a = 1; a <= nall; ++a) ws.den[ix(a)] = s11;
  save_bluefreqs(trait, alleles, m, ws.num, ws.den, plevel);
}

}  // namespace blue
