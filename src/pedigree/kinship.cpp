/*
 * Computes relationships and inbreeding coefficients within a pedigree and reports the inbred
 * members. The exact way fills a packed lower triangle from the founders down and reads F off its
 * diagonal; when that triangle is too large or cannot be allocated, founder alleles are dropped
 * through the pedigree at random and F is the share of replicates in which a member receives two
 * copies of one allele. Both ways need founders first and parents before their children. Vectors
 * and matrices are indexed from 1 by pedigree-relative number.
 */
#include "pedigree/kinship.hpp"

#include <memory>
#include <new>

#include "numerics/propci.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "numerics/genedrop.hpp"
#include "sampling/sampler_state.hpp"

namespace {

using basics::missing;

using basics::ix;

// Pedigree-relative number of a dataset link of member i, or 0 when the link
// is absent or does not point to an earlier member of the pedigree.
inline std::int32_t earlier(std::int32_t link, std::int32_t base, std::int32_t i) {
  // With base 10 and i 4, links 11 to 13 become 1 to 3, while 14, the member itself, and anything
  // beyond become 0. Rows still to be filled are thus never read.
  return link == missing || link <= base || link >= base + i ? 0 : link - base;
}

}  // namespace

namespace kinship {

// Builds the triangle row by row: the relationship of i with an earlier j is the average of those
// of i's parents with j. The parents precede i, so all elements needed lie in finished rows.
void kinship(std::int32_t k, const ped_class::Ped_data& work, std::span<double> a) {
  const auto kk = static_cast<std::size_t>(k);
  const std::int32_t base = work.num[kk - 1];
  const std::int32_t m = work.num[kk] - base;
  const std::int32_t nf = work.nfound[kk];
  // An empty pedigree or too short a span returns with the matrix untouched.
  if (m < 1 || a.size() < ix(kinsize(m) + 1)) return;
  // The co-twin a non-founder points to (founders' links do not count).
  auto twin_of = [&](std::int32_t j) -> std::int32_t {
    if (j <= nf) return 0;
    return earlier(work.imztwin[ix(base + j)], base, j);
  };
  const std::int32_t fend = nf < m ? nf : m;
  for (std::int32_t i = 1; i <= fend; ++i) {
    // Offset of row i, such that row + j is the position of (i, j) for j up to i.
    const std::int64_t row = kinpos(i, 1) - 1;
    for (std::int32_t j = 1; j < i; ++j) a[ix(row + j)] = 0.0;
    a[ix(row + i)] = 1.0;
  }
  for (std::int32_t i = fend + 1; i <= m; ++i) {
    const auto g = ix(base + i);
    const std::int32_t p = earlier(work.fa[g], base, i);
    const std::int32_t q = earlier(work.mo[g], base, i);
    const std::int32_t t = twin_of(i);
    const std::int64_t row = kinpos(i, 1) - 1;
    for (std::int32_t j = 1; j < i; ++j) {
      // Covers i with the twin it points to, and two members pointing to the same twin, as in
      // triplets. The average over the parents would give them 0.5 like ordinary full sibs.
      if (t != 0 && (j == t || twin_of(j) == t)) {
        // One genome: the co-twins' relationship is their shared diagonal.
        a[ix(row + j)] = a[ix(kinpos(t, t))];
        continue;
      }
      // An absent parent contributes 0, as if unrelated to everybody. Full sibs of unrelated
      // parents get (0.5 + 0.5) / 2 = 0.5, half sibs (0.5 + 0) / 2 = 0.25.
      const double ap = p != 0 ? a[ix(kinpos(p, j))] : 0.0;
      const double aq = q != 0 ? a[ix(kinpos(q, j))] : 0.0;
      a[ix(row + j)] = (ap + aq) / 2.0;
    }
    // F is half the relationship of the parents: for a child of full sibs 1 + 0.5 / 2 = 1.25. With
    // a parent absent F is taken as 0.
    a[ix(row + i)] = 1.0 + (p != 0 && q != 0 ? a[ix(kinpos(p, q))] / 2.0 : 0.0);
  }
}

// Chance that two members share both alleles by descent, from the relationships of their parents
// taken in both pairings. The matrix must be the one kinship filled for this same pedigree k, and
// both non-founders need both parents within the pedigree.
double delta7(std::int32_t i, std::int32_t j, std::int32_t k, const ped_class::Ped_data& work,
              std::span<const double> a) {
  if (i == j) return 1.0;
  const auto kk = static_cast<std::size_t>(k);
  const std::int32_t base = work.num[kk - 1];
  const std::int32_t nf = work.nfound[kk];
  const auto gi = ix(base + i);
  const auto gj = ix(base + j);
  // Only the link of i is examined, so callers pass the later member as i.
  if (i > nf && work.imztwin[gi] != missing && work.imztwin[gi] - base == j) return 1.0;
  if ((i < j ? i : j) <= nf) return 0.0;
  const std::int32_t pi = work.fa[gi] - base, qi = work.mo[gi] - base;
  const std::int32_t pj = work.fa[gj] - base, qj = work.mo[gj] - base;
  auto at = [&](std::int32_t x, std::int32_t y) { return a[ix(kinpos(x, y))]; };
  // Each product is four times the chance for its pairing, because R is twice the kinship
  // coefficient. Full sibs of unrelated parents give (1 * 1 + 0 * 0) / 4 = 0.25.
  return (at(pi, pj) * at(qi, qj) + at(pi, qj) * at(qi, pj)) / 4.0;
}

void exact_inbreeding(std::int32_t k, const ped_class::Ped_data& work, std::span<double> a,
                      std::vector<double>& f) {
  const auto kk = static_cast<std::size_t>(k);
  const std::int32_t m = work.num[kk] - work.num[kk - 1];
  const std::int32_t nf = work.nfound[kk];
  const std::int32_t top = work.maxact > m ? work.maxact : m;
  if (f.size() < ix(top + 1)) f.resize(ix(top + 1));
  // Cleared up to the largest active pedigree, not just m, so that values of a larger pedigree
  // handled earlier do not linger. Founders keep this 0.
  for (std::int32_t i = 1; i <= top; ++i) f[ix(i)] = 0.0;
  if (m < 1 || a.size() < ix(kinsize(m) + 1)) return;
  kinship(k, work, a);
  for (std::int32_t i = nf + 1; i <= m; ++i) f[ix(i)] = a[ix(kinpos(i, i))] - 1.0;
}

// Estimates F by simulation, needing memory in proportion to the members and not to their pairs.
// The precision depends on the number of replicates; with fewer than one, F stays 0 for all.
void drop_inbreeding(std::int32_t k, const ped_class::Ped_data& work, std::int32_t replicates,
                     std::vector<double>& f) {
  const auto kk = static_cast<std::size_t>(k);
  const std::int32_t m = work.num[kk] - work.num[kk - 1];
  const std::int32_t nf = work.nfound[kk] < m ? work.nfound[kk] : m;
  const std::int32_t top = work.maxact > m ? work.maxact : m;
  if (f.size() < ix(top + 1)) f.resize(ix(top + 1));
  for (std::int32_t i = 1; i <= top; ++i) f[ix(i)] = 0.0;
  if (m < 1 || nf >= m || replicates < 1) return;

  std::vector<std::int32_t> fa, mo, tw;
  sampler_state::workpointers(k, work, fa, mo, tw);
  genedrop::genotype_set g(ix(m + 1), std::array<std::int32_t, 2>{missing, missing});
  // Each founder allele gets a label of its own, 1 and 2 for the first founder, 5 and 6 for the
  // third, so equal labels in a descendant mean identity by descent.
  for (std::int32_t i = 1; i <= nf; ++i) g[ix(i)] = {2 * i - 1, 2 * i};
  std::vector<std::int32_t> count(ix(m + 1), 0);
  auto filled = [&](std::int32_t x) { return x >= 1 && x <= m && g[ix(x)][0] != missing; };

  for (std::int32_t r = 1; r <= replicates; ++r) {
    // Founders keep their labels through all replicates; the others must be blank, since missing
    // is what marks a member as still to be filled.
    for (std::int32_t i = nf + 1; i <= m; ++i) g[ix(i)] = {missing, missing};
    // With founders first and twins pointing to an earlier member one sweep
    // fills everybody; the bound only stops links that can never be filled.
    bool incomplete = true;
    for (std::int32_t sweep = 0; incomplete && sweep <= m; ++sweep) {
      incomplete = false;
      for (std::int32_t i = nf + 1; i <= m; ++i) {
        if (g[ix(i)][0] != missing) continue;
        const std::int32_t p = fa[ix(i)], q = mo[ix(i)], t = tw[ix(i)];
        if (!filled(p) || !filled(q)) {
          incomplete = true;
          continue;
        }
        // A twin copies the genotype of its co-twin; drawing its own would make the two differ
        // within a replicate.
        if (t != missing && t != i) {
          if (filled(t))
            genedrop::gencopy(i, t, g);
          else
            incomplete = true;
          continue;
        }
        genedrop::genoff(i, p, q, g);
      }
    }
    // Members left unfilled hold missing twice, which would pass as homozygous without the first
    // test.
    for (std::int32_t i = nf + 1; i <= m; ++i)
      if (g[ix(i)][0] != missing && g[ix(i)][0] == g[ix(i)][1]) ++count[ix(i)];
  }
  for (std::int32_t i = nf + 1; i <= m; ++i)
    f[ix(i)] = static_cast<double>(count[ix(i)]) / static_cast<double>(replicates);
}

void inbreeding(std::int32_t k, const ped_class::Ped_data& work, std::int32_t replicates,
                std::vector<double>& f, std::int32_t& method) {
  const auto kk = static_cast<std::size_t>(k);
  const std::int32_t m = work.num[kk] - work.num[kk - 1];
  // The size goes by the largest active pedigree, so one that exceeds the limit sends the small
  // pedigrees to the simulation as well.
  const std::int64_t big = work.maxact > m ? work.maxact : m;
  const std::int64_t n = kinsize(big);
  if (n <= max_kinship_elements) {
    // Left uninitialised: kinship writes every element it reads.
    std::unique_ptr<double[]> a(new (std::nothrow) double[ix(n + 1)]);
    if (a) {
      exact_inbreeding(k, work, std::span<double>(a.get(), ix(n + 1)), f);
      // The method tells the caller whether f is exact (1) or an estimate with sampling error (2).
      method = 1;
      return;
    }
  }
  drop_inbreeding(k, work, replicates, f);
  method = 2;
}

}  // namespace kinship

// Runs through the active pedigrees, prints members with F above 0 and gathers the totals. With a
// trait column given, F is also stored there; a missing traitcol means report only.
void doinbred(std::int32_t replicates, ped_class::Ped_data& work, std::int32_t traitcol,
              std::int32_t plevel) {
  using formatter::fw;
  using formatter::iw;
  if (traitcol != missing && (traitcol < 1 || traitcol > work.plocus_cols)) {
    outstream::line("ERROR: Need to specify quantitative trait.");
    return;
  }
  std::vector<double> f(ix((work.maxact > 0 ? work.maxact : 0) + 1), 0.0);
  for (std::int32_t i = 1; i <= work.nobs && ix(i) < work.untyped.size(); ++i) work.untyped[ix(i)] = 0;
  const bool trait = traitcol != missing;
  // The whole column is blanked first, inactive pedigrees included. Members of active pedigrees
  // are then set to 0 and non-founders to their F, so afterwards a missing value marks an inactive
  // pedigree.
  if (trait)
    for (std::int32_t i = 1; i <= work.nobs; ++i) ped_class::plocus_el(work, i, traitcol) = basics::missing_real;
  if (trait || plevel >= 0) {
    const std::string rule(50, '-');
    outstream::line();
    outstream::line(rule);
    outstream::line("Individuals with non-zero inbreeding coefficient");
    outstream::line(rule);
    outstream::line("Coefficients estimated using " + iw(replicates, 6) + " MC iterations.");
  }
  if (plevel >= 0) {
    outstream::line();
    outstream::line("Pedigree   Person         Father         Mother         F       MC 95%CI");
    outstream::line("---------- -------------- -------------- -------------- ------  -------------");
  }
  std::int64_t nonfounders = 0, inbred = 0, over16 = 0;
  double sum = 0.0, fmax = 0.0;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    const auto kk = ix(k);
    if (work.actset[kk] < 1) continue;
    std::int32_t method = 1;
    kinship::inbreeding(k, work, replicates, f, method);
    const std::int32_t base = work.num[kk - 1];
    const std::int32_t m = work.num[kk] - base;
    const std::int32_t nf = work.nfound[kk];
    if (m > nf) nonfounders += m - nf;
    if (trait)
      for (std::int32_t i = 1; i <= m; ++i) ped_class::plocus_el(work, base + i, traitcol) = 0.0;
    for (std::int32_t i = nf + 1; i <= m; ++i) {
      const double fi = f[ix(i)];
      const auto g = ix(base + i);
      if (fi > 0.0) {
        ++inbred;
        if (fi > fmax) fmax = fi;
        sum += fi;
        if (fi >= 0.0625) ++over16;
        if (plevel >= 0) {
          std::string row = text::pad(work.pedigree[kk], 10) + " " + text::pad(work.id[g], 14) + " " +
                            text::pad(work.id[ix(work.fa[g])], 14) + " " +
                            text::pad(work.id[ix(work.mo[g])], 14) + " " + fw(fi, 6, 4);
          // An interval makes sense only for simulated values; exact ones carry no sampling error.
          if (method == 2) {
            double p = 0.0, lo = 0.0, hi = 0.0;
            // Recovers the count behind the estimate. Adding 0.5 rounds to the nearest integer, so
            // 37 of 1000 does not become 36 if the product falls just below 37.
            const auto x = static_cast<std::int32_t>(fi * replicates + 0.5);
            propci::propci(x, replicates, 95.0, p, lo, hi);
            row += "  " + fw(lo, 6, 4) + "-" + fw(hi, 6, 4);
          }
          outstream::line(row);
        }
      }
      if (trait) ped_class::plocus_el(work, base + i, traitcol) = fi;
    }
  }
  if (plevel >= -1) {
    // Averages over all non-founders, while the mean further down takes only the inbred: one
    // member with F 0.25 among ten non-founders gives 0.025 here and 0.25 there.
    const double mean = nonfounders > 0 ? sum / static_cast<double>(nonfounders) : 0.0;
    outstream::line();
    outstream::line("Mean inbreeding coefficient  = " + fw(mean, 8, 6) + " (based on " + iw(nonfounders, 0) +
                    " nonfounder individuals)");
    outstream::line("Number of inbred individuals = " + iw(inbred, 0));
    if (inbred >= 1) {
      outstream::line("Number with F >= 1/16        = " + iw(over16, 0));
      outstream::line("Mean F in inbred individuals = " + fw(sum / static_cast<double>(inbred), 8, 6) +
                      " (max F=" + fw(fmax, 8, 6) + ")");
    }
  }
}

