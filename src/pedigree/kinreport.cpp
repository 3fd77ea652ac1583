/*
 * Prints the relationships within the active pedigrees, and tests whether the cases of a trait are
 * more related or more inbred than random members of the same pedigrees. Both reports work in one
 * packed lower triangle sized for the largest active pedigree; it is refilled as the loop moves
 * on, so what is needed of a pedigree must be read or copied before the next one. Its elements are
 * relationships R, twice the kinship coefficient, with 1 + F on the diagonal. The permutation test
 * therefore runs after the pedigree loop on copies taken inside it. Members are numbered from 1
 * within their pedigree, and adding base gives the dataset number.
 */
#include "pedigree/kinreport.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/montecarlo.hpp"
#include "pedigree/kinship.hpp"

using comp_ops::isaff;

namespace {

using basics::missing;

using basics::ix;

// The member that non-founder i (pedigree-relative) of pedigree k names as
// its MZ co-twin, 0 for none (founders' links do not count).
std::int32_t cotwin(std::int32_t i, std::int32_t k, const ped_class::Ped_data& work) {
  // The range test at the end also drops links that leave the pedigree: with base 10 and num[kk]
  // 15, links 11 to 15 become 1 to 5 and others become 0.
  const auto kk = ix(k);
  if (i <= work.nfound[kk]) return 0;
  const std::int32_t base = work.num[kk - 1];
  const std::int32_t t = work.imztwin[ix(base + i)];
  return t == missing || t <= base || t > work.num[kk] ? 0 : t - base;
}

// Values of one row in lines of 50, the first after `lead`, the others after
// `cont` blanks.
void print_row(const std::string& lead, int cont, const std::vector<std::string>& items) {
  std::string s = lead;
  for (std::size_t v = 0; v < items.size(); ++v) {
    // The break comes before a value, not after it, so 50 values give one line with no blank line
    // behind it, and 120 give lines of 50, 50 and 20.
    if (v > 0 && v % 50 == 0) {
      outstream::line(s);
      s.assign(ix(cont), ' ');
    }
    s += items[v];
  }
  outstream::line(s);
}

}  // namespace

namespace kinreport {

// Positions in the packed matrix start at 1, hence the extra element: 4 members need 10 elements
// and 11 doubles. A negative maxact counts as 0 and still yields a one-element array.
std::unique_ptr<double[]> kinship_workspace(std::int32_t maxact, std::size_t& size) {
  const std::int64_t m = maxact > 0 ? maxact : 0;
  const std::int64_t n = kinship::kinsize(m);
  std::unique_ptr<double[]> a;
  // The nothrow form turns a failed allocation into a null pointer, so a matrix over the limit and
  // one that memory cannot hold end in the same refusal.
  if (n <= kinship::max_kinship_elements) a.reset(new (std::nothrow) double[ix(n + 1)]);
  if (!a) {
    outstream::line("ERROR: The largest active pedigree in this dataset contains " + formatter::iw(m, 6) +
                    " members.");
    outstream::line("       The kinship matrix would contain " + formatter::iw(n, 0) + " elements,");
    outstream::line("       and matrices are not yet represented sparsely!");
    size = 0;
    return a;
  }
  size = ix(n + 1);
  return a;
}

}  // namespace kinreport

// Prints the title of the form, then fills the matrix of each active pedigree and lists it either
// as a triangle or pair by pair. R is read from the matrix; K comes from delta7 unless the pair is
// a member with itself, an MZ pair or includes a founder.
void dokin(int form, const ped_class::Ped_data& work) {
  using formatter::fw;
  using formatter::iw;
  std::size_t size = 0;
  auto store = kinreport::kinship_workspace(work.maxact, size);
  if (!store) return;
  const std::span<double> a(store.get(), size);
  const std::string rule(50, '-');
  const std::string head = "Pedigree   Person-1       Person-2            R      K";
  if (form == kinreport::kin_bilineal) {
    outstream::line();
    outstream::line(rule);
    outstream::line("Bilineally-related non-full-sibling relative pairs");
    outstream::line(rule);
    outstream::line(head);
  } else if (form == kinreport::kin_pairlist) {
    outstream::line("ped1 id1 ped2 id2 kin");
  } else if (form == kinreport::kin_matrix || form == kinreport::kin_pairs) {
    outstream::line();
    outstream::line(rule);
    outstream::line("Coefficient of relationship for all relative pairs");
    outstream::line(rule);
    if (form == kinreport::kin_pairs) {
      outstream::line("NOTE:  Writing one relative pair per record");
      outstream::line();
      outstream::line(head);
      outstream::line();
    }
  }
  std::int64_t bilineal = 0;
  // Numbers the active pedigrees consecutively for the kin_roadtrips form, so with pedigree 2
  // inactive, pedigree 3 is written as 2.
  std::int32_t running = 0;
  std::vector<std::string> items;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    const auto kk = ix(k);
    if (work.actset[kk] < 1) continue;
    ++running;
    const std::int32_t base = work.num[kk - 1];
    const std::int32_t m = work.num[kk] - base;
    const std::int32_t nf = work.nfound[kk];
    kinship::kinship(k, work, a);
    const std::string& ped = work.pedigree[kk];
    // The matrix form needs neither K nor a class, so it ends with continue and skips the pair
    // loop below.
    if (form == kinreport::kin_matrix) {
      outstream::line();
      outstream::line("Pedigree " + text::pad(ped, 25));
      for (std::int32_t i = 1; i <= m; ++i) {
        items.clear();
        for (std::int32_t j = 1; j <= i; ++j) items.push_back(fw(a[ix(kinship::kinpos(i, j))], 5, 2));
        print_row(text::pad(work.id[ix(base + i)], 8) + " ", 6, items);
      }
      continue;
    }
    for (std::int32_t i = 1; i <= m; ++i) {
      const auto gi = ix(base + i);
      const std::int32_t twin = cotwin(i, k, work);
      // Running j up to i gives each unordered pair once and includes the member with itself,
      // which is how the diagonal reaches the pair forms.
      for (std::int32_t j = 1; j <= i; ++j) {
        const auto gj = ix(base + j);
        const double r = a[ix(kinship::kinpos(i, j))];
        double kf = 0.0;
        std::string cls = "  ";
        if (j == i) {
          kf = 1.0;
        } else if (j == twin) {
          kf = 1.0;
          // This test stands before the delta7 branch so that co-twins, who share both parents,
          // are not classed as full sibs.
          cls = "MZ";
        } else if (i > nf && j > nf) {
          // K is positive only when the parents of the two are related, or shared, on both sides.
          // For double first cousins whose fathers are brothers and mothers are sisters, all else
          // unrelated, it is 0.5 * 0.5 / 4 = 0.0625.
          kf = kinship::delta7(i, j, k, work, a);
          if (kf > 0.0) {
            // Parents are compared by dataset number, so full sibs are separated from other pairs
            // with K above 0; only the latter enter the bilineal total.
            if (work.fa[gi] == work.fa[gj] && work.mo[gi] == work.mo[gj]) {
              cls = "FS";
            } else {
              cls = "Bi";
              ++bilineal;
            }
          }
        }
        const std::string pairline = text::pad(ped, 10) + " " + text::pad(work.id[gi], 14) + " " +
                                     text::pad(work.id[gj], 14) + " " + fw(r, 6, 4) + " " + fw(kf, 6, 4) +
                                     " " + cls;
        switch (form) {
          case kinreport::kin_pairs:
            outstream::line(pairline);
            break;
          case kinreport::kin_bilineal:
            if (cls == "Bi") outstream::line(pairline);
            break;
          case kinreport::kin_roadtrips:
            // This form writes dataset-wide member numbers and rescales R: the diagonal 1 + F
            // becomes F, and other pairs get the kinship coefficient, so R 0.5 of full sibs is
            // written as 0.2500.
            outstream::line(iw(running, 0) + " " + iw(static_cast<std::int64_t>(gi), 0) + " " +
                            iw(static_cast<std::int64_t>(gj), 0) + " " + fw(j == i ? r - 1.0 : r / 2.0, 6, 4));
            break;
          case kinreport::kin_pairlist:
            outstream::line(std::string(text::rtrim(ped)) + " " + std::string(text::rtrim(work.id[gi])) + " " +
                            std::string(text::rtrim(ped)) + " " + std::string(text::rtrim(work.id[gj])) + " " +
                            fw(r, 6, 4));
            break;
          default:
            break;
        }
      }
      if (interrupt::irupt > 0) break;
    }
  }
  if ((form == kinreport::kin_pairs || form == kinreport::kin_bilineal) && bilineal >= 1) {
    outstream::line();
    outstream::line("Bilineal non-sibling pairs  = " + iw(bilineal, 0));
  }
}

namespace kinreport {

// One pass over the active pedigrees finds the cases, sums their R and F and, if replicates are
// wanted, saves a pool for each pedigree with a case. The totals give the observed means and the
// correction; the replicates then redraw the cases within every pool and compare the means.
void casekin(std::string_view traitname, std::int32_t traitcol, int code, double thr,
             const ped_class::Ped_data& work, std::array<double, 4>& statval, double& pval,
             std::int32_t replicates, std::int32_t plevel) {
  using formatter::fw;
  using formatter::iw;
  if (traitcol < 1 || traitcol > work.plocus_cols) {
    outstream::line("ERROR: Need to specify trait.");
    return;
  }
  const std::string rule(52, '-');
  outstream::line();
  outstream::line(rule);
  outstream::line("Relationships of probands with trait " + text::quoted(text::trim(traitname)));
  outstream::line(rule);
  if (thr != basics::missing_real) comp_ops::defpro(code, thr, true);
  if (plevel == 0) {
    outstream::line("Pedigree      Aff Sporad Inbred  mean R  mean F");
    outstream::line("---------- ------ ------ ------  ------  ------");
  }
  // Cleared before the returns that follow, so a refused workspace or a trait without cases leaves
  // zeros here and not the values of an earlier run.
  statval[1] = statval[2] = statval[3] = 0.0;
  std::size_t size = 0;
  auto store = kinship_workspace(work.maxact, size);
  if (!store) return;
  const std::span<double> a(store.get(), size);
  auto at = [&](std::int32_t x, std::int32_t y) { return a[ix(kinship::kinpos(x, y))]; };

  const std::int32_t nrep = replicates > 0 ? replicates : 0;
  // The permutation pool of each pedigree with a case: its members with a
  // value (kept shuffled from one replicate to the next) and their
  // relationships, so that the replicates can run after the pedigrees.
  struct Pool {
    // Size of the set drawn from this pool in each replicate: the first so many entries of order.
    std::int32_t cases = 0;
    std::vector<std::int32_t> order;  // [1..n] pool positions
    std::vector<double> rel;          // packed over the pool positions
  };
  std::vector<Pool> pools;
  std::vector<std::int32_t> cases, pool;
  std::int64_t total_cases = 0, total_pairs = 0;
  double total_r = 0.0, total_f = 0.0;
  std::vector<std::string> items;

  for (std::int32_t k = 1; k <= work.nped; ++k) {
    const auto kk = ix(k);
    if (work.actset[kk] < 1) continue;
    const std::int32_t base = work.num[kk - 1];
    const std::int32_t m = work.num[kk] - base;
    // Element 0 is a filler that makes both lists count from 1, which is why their sizes are
    // reduced by 1 further on.
    cases.assign(1, 0);
    pool.assign(1, 0);
    for (std::int32_t i = 1; i <= m; ++i) {
      const double v = ped_class::plocus_el(work, base + i, traitcol);
      if (isaff(v, thr, code) == 2.0) cases.push_back(i);
      // Everybody with a value enters the pool, affected or not; members without one can never be
      // drawn as a case in a replicate.
      if (v != basics::missing_real) pool.push_back(i);
    }
    const auto nc = static_cast<std::int32_t>(cases.size()) - 1;
    // A pedigree without cases adds nothing to the sums and gets no pool, so it takes no part in
    // the permutations either.
    if (nc < 1) continue;
    total_cases += nc;
    // The product is formed in 64 bits because it outgrows 32 bits from about 46,000 cases on.
    // Five cases make 10 pairs, a single case makes none.
    const std::int64_t npairs = static_cast<std::int64_t>(nc) * (nc - 1) / 2;
    total_pairs += npairs;
    kinship::kinship(k, work, a);
    const std::string& ped = work.pedigree[kk];

    if (plevel >= 1) {
      std::size_t width = 2;
      for (std::int32_t c = 1; c <= nc; ++c) {
        const std::size_t l = text::len_trim(work.id[ix(base + cases[ix(c)])]);
        if (l > width) width = l;
      }
      outstream::line();
      outstream::line("Pedigree " + std::string(text::rtrim(ped)) + " (" + iw(nc, 0) + " affected members)");
      // Two triangles over the same cases: R from the matrix, then K from delta7. The case list is
      // ascending, so ic is never before id, the order in which delta7 finds a twin link.
      for (int part = 0; part < 2; ++part) {
        outstream::line(part == 0 ? "R" : "K");
        for (std::int32_t c = 1; c <= nc; ++c) {
          const std::int32_t ic = cases[ix(c)];
          items.clear();
          for (std::int32_t d = 1; d <= c; ++d) {
            const std::int32_t id = cases[ix(d)];
            const double v = part == 0 ? at(ic, id) : kinship::delta7(ic, id, k, work, a);
            items.push_back(" " + fw(v, 5, 3));
          }
          print_row(text::pad(work.id[ix(base + ic)], width), 5, items);
        }
      }
    }

    double rsum = 0.0, fsum = 0.0;
    std::int32_t sporadic = 0, inbred = 0;
    for (std::int32_t c = 1; c <= nc; ++c) {
      const std::int32_t ic = cases[ix(c)];
      const std::string& id = work.id[ix(base + ic)];
      const double diag = at(ic, ic);
      // The diagonal holds 1 + F, so the excess over 1 is the inbreeding coefficient of the case.
      fsum += diag - 1.0;
      if (diag > 1.0) {
        ++inbred;
        if (plevel >= 1) outstream::line("Proband " + text::pad(id, 25) + " is inbred.");
      }
      for (std::int32_t d = 1; d < c; ++d) rsum += at(ic, cases[ix(d)]);
      bool alone = true;
      // Cases on both sides of c have to be looked at here, unlike in the sum above, which takes
      // each pair once. An only case in its pedigree has nobody to compare with and counts as
      // sporadic.
      for (std::int32_t d = 1; d <= nc && alone; ++d)
        if (d != c && at(ic, cases[ix(d)]) != 0.0) alone = false;
      if (alone) {
        ++sporadic;
        if (plevel >= 1) outstream::line("Proband " + text::pad(id, 25) + " is a sporadic case.");
      }
    }
    const double mean_r = nc >= 2 ? rsum / static_cast<double>(npairs) : 0.0;
    const double mean_f = fsum / nc;
    // Sums are carried on, not pedigree means, so the overall mean weights each pair equally: one
    // pair with R 0.5 and three pairs summing to 0.75 give 1.25 / 4 = 0.3125.
    total_r += rsum;
    total_f += fsum;
    if (plevel == 0)
      outstream::line(text::pad(ped, 10) + iw(nc, 7) + iw(sporadic, 7) + iw(inbred, 7) + "  " + fw(mean_r, 6, 4) +
                      "  " + fw(mean_f, 6, 4));

    if (nrep < 1) continue;
    const auto npool = static_cast<std::int32_t>(pool.size()) - 1;
    Pool& q = pools.emplace_back();
    q.cases = nc;
    q.order.resize(ix(npool + 1));
    q.rel.resize(ix(kinship::kinsize(npool) + 1));
    for (std::int32_t x = 1; x <= npool; ++x) {
      q.order[ix(x)] = x;
      // Copies the relationships under pool numbers, since the matrix is overwritten by the next
      // pedigree with a case. The lower triangle is enough because kinpos is used with the two
      // numbers in either order.
      for (std::int32_t y = 1; y <= x; ++y) q.rel[ix(kinship::kinpos(x, y))] = at(pool[ix(x)], pool[ix(y)]);
    }
  }

  if (total_cases == 0) {
    outstream::line("No cases meeting criteria for affection.");
    return;
  }
  const double tc = static_cast<double>(total_cases);
  const double tp = static_cast<double>(total_pairs);
  const double mean_r = total_pairs > 0 ? total_r / tp : 0.0;
  const double mean_f = total_f / tc;
  statval[1] = mean_r;
  statval[2] = mean_f;
  // Mean over the lower triangle of all cases including the diagonal, which has tc(tc+1)/2
  // elements; the diagonal sums to tc + total_f, and pairs from different pedigrees add 0. Two
  // non-inbred full sibs give 2 * (2 + 0 + 0.5) / 6 = 0.8333.
  const double er = 2.0 * (tc + total_f + total_r) / (tc * (tc + 1.0));
  outstream::line();
  outstream::line("Mean relatedness of cases     =  " + fw(mean_r, 8, 6) + " (based on " + iw(total_pairs, 0) +
                  " affected relative pairs)");
  outstream::line("Mean inbreeding of cases      =  " + fw(mean_f, 8, 6) + " (based on " + iw(total_cases, 0) +
                  " affected individuals)");
  outstream::line("Kinship correction 1/[1-E(r)] =  " + fw(1.0 / (1.0 - er), 8, 6) + " (for " +
                  iw(total_cases, 0) + " affected individuals)");
  if (nrep < 1) return;

  // Each replicate takes, in every pedigree, a random set of as many typed
  // members as it has cases.  An interrupt ends the replicates: the results
  // are those of the replicates made.  The two tests share every replicate,
  // so none stops early; the one Monte Carlo rule counts the observed sample
  // as one more sample and exceedance of each, so that no P-value is 0.
  constexpr std::int32_t no_early_stop = std::numeric_limits<std::int32_t>::max();
  montecarlo::Mc_counts cf, cr;
  std::int32_t done = 0;
  double mf = 0.0, ssf = 0.0, mr = 0.0, ssr = 0.0;
  std::vector<std::array<double, 2>> listed;  // each replicate's means, for the listing
  while (montecarlo::mcmore(cr, nrep, no_early_stop)) {
    const auto r = static_cast<std::int32_t>(cr.n + 1);
    double simf = 0.0, simr = 0.0;
    for (Pool& q : pools) {
      // After the shuffle the first q.cases entries are a random subset without repeats. Starting
      // from the order left by the last replicate does no harm, as a shuffled order is shuffled
      // again.
      rngs::permut(static_cast<std::int32_t>(q.order.size()) - 1, q.order);
      for (std::int32_t c = 1; c <= q.cases; ++c) {
        const std::int32_t ic = q.order[ix(c)];
        simf += q.rel[ix(kinship::kinpos(ic, ic))] - 1.0;
        for (std::int32_t d = 1; d < c; ++d) {
          const std::int32_t id = q.order[ix(d)];
          simr += q.rel[ix(kinship::kinpos(ic, id))];
        }
      }
    }
    // The observed divisors apply unchanged, because every pedigree supplies as many drawn members
    // as it has cases and therefore as many pairs.
    const double sf = simf / tc;
    const double sr = total_pairs > 0 ? simr / tp : 0.0;
    // The inbreeding's tie deviate is drawn before the relatedness's.
    montecarlo::mccount(cf, sf > mean_f || (sf == mean_f && rngs::random() > 0.5f));
    // A tie counts as an exceedance about half the time, and a deviate is drawn only on a tie.
    // Without any case pairs both means are 0, every replicate ties and P comes out near 0.5.
    montecarlo::mccount(cr, sr > mean_r || (sr == mean_r && rngs::random() > 0.5f));
    // Running mean and sum of squares, updated without keeping the values; d must be taken before
    // the mean moves. For 0.2 then 0.4 the mean goes from 0.2 to 0.3 and the sum from 0 to 0.04 *
    // 0.5 = 0.02, an SD of 0.1414.
    const double w = static_cast<double>(r - 1) / r;
    double d = sf - mf;
    mf += d / r;
    ssf += d * d * w;
    d = sr - mr;
    mr += d / r;
    ssr += d * d * w;
    if (plevel >= 2) listed.push_back({sr, sf});
    // Kept apart from cr.n, which also counts the observed sample once the counts are closed.
    done = r;
  }
  // With no replicate made there is nothing to report, and pval keeps the value the caller had in
  // it.
  if (done < 1) return;
  (void)montecarlo::mcmore(cf, cf.n, no_early_stop);  // closes the inbreeding count as cr's
  // A single replicate has a sum of squares of 0; the divisor 1 then gives SD 0 where done - 1
  // would divide by zero.
  const double df = done > 1 ? done - 1 : 1;
  // Both counts include the observed sample by now: 49 exceedances in 999 replicates give 50 /
  // 1000 = 0.05.
  const double pf = static_cast<double>(cf.a) / static_cast<double>(cf.n);
  const double pr = static_cast<double>(cr.a) / static_cast<double>(cr.n);
  pval = pr;
  outstream::line();
  outstream::line("Kinship in " + iw(done, 0) + " permuted datasets:");
  outstream::line();
  outstream::line("Expected relatedness of cases =  " + fw(mr, 8, 6) + " (SD=" + fw(std::sqrt(ssr / df), 8, 6) +
                  ", Permutation P=" + std::string(text::trim(pstring(pr))) + ")");
  outstream::line("Expected inbreeding of cases  =  " + fw(mf, 8, 6) + " (SD=" + fw(std::sqrt(ssf / df), 8, 6) +
                  ", Permutation P=" + std::string(text::trim(pstring(pf))) + ")");
  if (plevel >= 2) {
    outstream::line();
    outstream::line();
    outstream::line("Pseudosample R F");
    for (std::int32_t r = 1; r <= done; ++r)
      outstream::line(formatter::free_int(r) + formatter::free_real(listed[ix(r - 1)][0]) +
                      formatter::free_real(listed[ix(r - 1)][1]));
  }
}

}  // namespace kinreport
