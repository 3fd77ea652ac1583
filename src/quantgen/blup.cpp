/*
 * Solves each active pedigree that has observed values on its own, then prints or stores the
 * results. doblup sizes the shared triangle as164_class::cov and the arrays ainv and sol once,
 * from maxact, and calls blup for one pedigree after another; blup fills ainv through invkin and
 * feeds the equations row by row into the triangle. cov has to be allocated before blup runs, and
 * doblup empties it after the last pedigree. Vectors are indexed from 1, with element 0 left
 * unused.
 */
#include "quantgen/blup.hpp"

#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "numerics/as164.hpp"
#include "numerics/as164_class.hpp"
#include "pedigree/kinship.hpp"

namespace blup {

namespace {

using basics::ix;
using kinship::kinpos;

bool observed(double v) { return v != basics::missing_real; }

}  // namespace

// Adds up one contribution per member, so no matrix is inverted. For founders 1 and 2 with child 3
// the diagonal becomes 1.5, 1.5 and 2, the element between the parents 0.5, and those between
// child and parents -1.
void invkin(std::int32_t k, const ped_class::Ped_data& work, std::span<double> ainv) {
  const std::int32_t base = work.num[ix(k - 1)];
  const std::int32_t n = work.num[ix(k)] - base;
  const std::int64_t size = kinship::kinsize(n);
  // ainv is reused from pedigree to pedigree and the loop below only adds to it, so old values
  // must go first.
  for (std::int64_t p = 1; p <= size; ++p) ainv[ix(p)] = 0.0;
  const std::int32_t nf = work.nfound[ix(k)];
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t g = base + i;
    // A member with either parent unknown is treated as a founder, even when the other parent is
    // known.
    if (i <= nf || work.fa[ix(g)] == basics::missing || work.mo[ix(g)] == basics::missing) {
      ainv[ix(kinpos(i, i))] += 1.0;
      continue;
    }
    // A non-founder's row of L = I - P carries -1/2 at each parent; its
    // weight 2 (the inverse of the Mendelian sampling variance 1/2) spreads
    // over the outer product of that row.
    const std::int32_t f = work.fa[ix(g)] - base;
    const std::int32_t m = work.mo[ix(g)] - base;
    ainv[ix(kinpos(i, i))] += 2.0;
    ainv[ix(kinpos(i, f))] -= 1.0;
    ainv[ix(kinpos(i, m))] -= 1.0;
    ainv[ix(kinpos(f, f))] += 0.5;
    ainv[ix(kinpos(m, m))] += 0.5;
    ainv[ix(kinpos(f, m))] += 0.5;
  }
}

// The system is square, so the least-squares solution is the exact one when it is not singular.
// Two unrelated founders with values 1 and 3 at lambda = 1 give 2u1 + mu = 1, 2u2 + mu = 3 and u1
// + u2 + 2mu = 4, hence mu = 2, u1 = -0.5 and u2 = 0.5.
int blup(double lambda, std::int32_t traitcol, std::int32_t k, const ped_class::Ped_data& work,
         std::span<double> ainv, std::vector<double>& sol, double& mean, std::int32_t& nobs) {
  const std::int32_t base = work.num[ix(k - 1)];
  const std::int32_t n = work.num[ix(k)] - base;
  const std::int32_t np = n + 2;
  const std::int32_t ncov = np * (np + 1) / 2;
  std::vector<double>& tri = as164_class::cov;
  as164::inicov(np, ncov, tri);
  invkin(k, work, ainv);
  nobs = 0;
  double sum = 0.0;
  std::vector<double> row(ix(np + 1), 0.0);
  int fault = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const double y = ped_class::plocus_el(work, base + i, traitcol);
    for (std::int32_t j = 1; j <= n; ++j) row[ix(j)] = lambda * ainv[ix(kinpos(i, j))];
    row[ix(n + 1)] = 0.0;
    row[ix(n + 2)] = 0.0;
    // A member without a value keeps only its lambda A^-1 terms and a right-hand side of 0, so its
    // prediction comes through its relatives alone.
    if (observed(y)) {
      row[ix(i)] += 1.0;
      row[ix(n + 1)] = 1.0;
      row[ix(n + 2)] = y;
      ++nobs;
      sum += y;
    }
    as164::givenc(tri, ncov, np, row, 1.0, fault);
  }
  // The last equation belongs to the mean. Without an observed member it would be all zeros and
  // leave the mean undetermined, which is why doblup passes over such pedigrees.
  for (std::int32_t j = 1; j <= n; ++j)
    row[ix(j)] = observed(ped_class::plocus_el(work, base + j, traitcol)) ? 1.0 : 0.0;
  row[ix(n + 1)] = nobs;
  row[ix(n + 2)] = sum;
  as164::givenc(tri, ncov, np, row, 1.0, fault);
  as164::bsub(tri, ncov, np, sol, n + 1, fault);
  mean = sol[ix(n + 1)];
  return fault == 0 ? status::ok : fault;
}

int doblup(std::string_view trait, std::int32_t traitcol, double h2, std::int32_t savecol,
           ped_class::Ped_data& work, std::int32_t plevel) {
  const std::string dashes(44, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("BLUPs for " + text::quoted(text::rtrim(trait)) + " with H2 =" + formatter::fw(100.0 * h2, 5, 1) +
                  "%");
  outstream::line(dashes);
  bool any = false;
  for (std::int32_t k = 1; k <= work.nped && !any; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i)
      if (observed(ped_class::plocus_el(work, i, traitcol))) any = true;
  }
  // Past this point at least one pedigree is solved, so total is above 0 when the summary divides
  // by it.
  if (!any) {
    outstream::line();
    outstream::line("NOTE:  No member of an active pedigree has a value of the trait.");
    return status::blup_no_observed;
  }
  const bool table = plevel >= 0 || savecol == basics::missing;
  if (table) {
    outstream::line("Pedigree     Individual Observed    BLUP    FamMean   Residual");
    outstream::line("------------ ---------- --------- --------- --------- ---------");
  }
  as164_class::cov.clear();
  const std::int32_t most = work.maxact;
  // A pedigree of n members needs n + 2 columns: the effects, the mean and the right-hand side.
  // With most = 3 that is 5 x 6 / 2 = 15 elements, plus the unused one.
  as164_class::cov.assign(ix((most + 2) * (most + 3) / 2 + 1), 0.0);
  std::vector<double> ainv(ix(kinship::kinsize(most) + 1), 0.0);
  std::vector<double> sol(ix(most + 3), 0.0);
  // h2 must be above 0. A heritability of 0.5 gives 1 and 0.2 gives 4; a larger ratio pulls the
  // predictions closer to 0.
  const double lambda = (1.0 - h2) / h2;
  double grand = 0.0, sse = 0.0;
  std::int64_t total = 0;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    const std::int32_t base = work.num[ix(k - 1)];
    const std::int32_t n = work.num[ix(k)] - base;
    bool some = false;
    for (std::int32_t i = 1; i <= n && !some; ++i) some = observed(ped_class::plocus_el(work, base + i, traitcol));
    if (!some) continue;
    double mean = 0.0;
    std::int32_t nobs = 0;
    if (blup(lambda, traitcol, k, work, ainv, sol, mean, nobs) != status::ok) outstream::screen_line("ERROR in bsub()");
    // Weights each mean by its observations: means 2 and 5 from 3 and 1 members give 11 / 4 = 2.75
    // overall.
    grand += nobs * mean;
    total += nobs;
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::int32_t g = base + i;
      const double y = ped_class::plocus_el(work, g, traitcol);
      const double u = sol[ix(i)];
      // Stays 0 for a member without a value, which is printed but adds nothing to sse.
      double resid = 0.0;
      if (observed(y)) {
        resid = y - mean - u;
        sse += resid * resid;
      }
      if (plevel >= 0) {
        std::string l = text::pad(work.pedigree[ix(k)], 12) + " " + text::pad(work.id[ix(g)], 10) + " ";
        l += observed(y) ? formatter::fw(y, 9, 4) : "    x    ";
        l += " " + formatter::fw(u, 9, 4) + " " + formatter::fw(mean, 9, 4) + " " + formatter::fw(resid, 9, 4);
        outstream::line(l);
      }
      // Stored only after the member's y has been read and the pedigree solved.
      if (savecol != basics::missing) ped_class::plocus_el(work, g, savecol) = u;
    }
  }
  outstream::line();
  outstream::line("Overall intercept       =" + formatter::fw(grand / static_cast<double>(total), 12, 4));
  outstream::line("Mean Square Error (VE)  =" + formatter::fw(sse / static_cast<double>(total), 12, 4));
  as164_class::cov.clear();
  return status::ok;
}

}  // namespace blup
