/*
 * Credits members of a pedigree with the probands descending from them and prints the leading
 * member and couple. ancest walks the active pedigrees, marks probands with 1 in a count array,
 * gets their inbreeding coefficients and then adds the counts upwards from children to parents.
 * The order matters: the coefficients are summed while a count of 1 still means a proband, before
 * the upward pass changes the array. Only the totals for the closing mean are carried from one
 * pedigree to the next.
 */
#include "pedigree/ancestors.hpp"

#include <string>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "pedigree/kinship.hpp"

using comp_ops::isaff;

namespace ancestors {

namespace {

using basics::ix;

// " (" percentage "%" of count among n, in single precision as the report
// has always shown it.
std::string percent(std::int32_t count, std::int32_t n) {
  // The bracket stays open for the caller to close; 3 of 8 gives 37.5. n must not be 0, which
  // ancest ensures by skipping pedigrees without probands.
  const float p = static_cast<float>(count) * 100.0f / static_cast<float>(n);
  return " (" + formatter::fw(p, 5, 1) + "%";
}

}  // namespace

void wrdesc(std::string_view pedname, std::string_view id, std::int32_t sex, std::int32_t count,
            std::int32_t nprobands) {
  std::string s = text::pad(pedname, 10);
  // Both branches add 23 characters for an ID padded to 10, so the count starts in the same column
  // under either heading.
  if (sex == 1)
    s += " " + text::pad(id, 10) + std::string(12, ' ');
  else
    s += std::string(12, ' ') + text::pad(id, 10) + " ";
  s += formatter::iw(count, 4) + percent(count, nprobands) + ")";
  outstream::line(s);
}

void ancest(std::string_view traitname, std::int32_t traitcol, int code, double thr,
            const ped_class::Ped_data& work, std::int32_t plevel) {
  if (traitcol < 1 || traitcol > work.plocus_cols) {
    outstream::line("ERROR: Need to specify trait.");
    return;
  }
  const std::string rule(50, '-');
  outstream::line();
  outstream::line(rule);
  outstream::line("Ancestors of probands with trait " + text::quoted(text::trim(traitname)));
  outstream::line(rule);
  if (thr != basics::missing_real) comp_ops::defpro(code, thr, true);
  outstream::line();
  outstream::line("Pedigree   Father     Mother     Number of Affected Descendents");
  outstream::line("---------- ---------- ---------- ------------------------------");

  std::int64_t total = 0;
  double fsum = 0.0;
  std::vector<std::int32_t> count;
  std::vector<double> f;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    const auto kk = ix(k);
    if (work.actset[kk] < 1) continue;
    // num holds running member totals: with num[k-1] = 5 and num[k] = 12, base is 5, m is 7 and
    // the members are 6 to 12.
    const std::int32_t base = work.num[kk - 1];
    const std::int32_t m = work.num[kk] - base;
    const std::int32_t nf = work.nfound[kk];
    if (m - nf <= 1) continue;
    count.assign(ix(m + 1), 0);
    std::int32_t n = 0;
    for (std::int32_t i = 1; i <= m; ++i)
      if (isaff(ped_class::plocus_el(work, base + i, traitcol), thr, code) == 2.0) {
        count[ix(i)] = 1;
        ++n;
      }
    if (n == 0) continue;
    total += n;
    std::int32_t method = 0;
    kinship::inbreeding(k, work, 200, f, method);
    for (std::int32_t i = 1; i <= m; ++i)
      if (count[ix(i)] == 1) fsum += f[ix(i)];
    // Children are stored after their parents, so each count is complete
    // before it is passed up.
    auto rel = [&](std::int32_t g) { return g - base; };
    // With founders 1 to 3, member 4 a child of 1 and 2, member 5 a child of 3 and 4, and probands
    // 4 and 5, the counts 0 0 0 1 1 become 2 2 1 2 1. A proband also counts towards itself.
    for (std::int32_t i = m; i > nf; --i) {
      const auto g = ix(base + i);
      count[ix(rel(work.fa[g]))] += count[ix(i)];
      count[ix(rel(work.mo[g]))] += count[ix(i)];
    }
    // The comparison is strict and non-founders go first, so on a tie a non-founder beats a
    // founder and a later member an earlier one: in the example above member 4 wins over 1 and 2.
    std::int32_t best = 0, bestcount = 0;
    for (std::int32_t i = m; i > nf; --i)
      if (count[ix(i)] > bestcount) best = i, bestcount = count[ix(i)];
    for (std::int32_t i = nf; i >= 1; --i)
      if (count[ix(i)] > bestcount) best = i, bestcount = count[ix(i)];
    // Couples are found through their children. Since bestsum starts at 0, cf and cm stay 0 when
    // no non-founder has a proband at or below it.
    std::int32_t cf = 0, cm = 0, bestsum = 0;
    for (std::int32_t i = m; i > nf; --i) {
      const auto g = ix(base + i);
      const std::int32_t p = rel(work.fa[g]), q = rel(work.mo[g]);
      if (count[ix(p)] + count[ix(q)] > bestsum) {
        bestsum = count[ix(p)] + count[ix(q)];
        cf = p, cm = q;
      }
    }
    const std::string& ped = work.pedigree[kk];
    const auto gb = ix(base + best);
    wrdesc(ped, work.id[gb], work.sex[gb], bestcount, n);
    const std::string blank(10, ' ');
    const std::int32_t nfa = cf > 0 ? count[ix(cf)] : 0, nmo = cm > 0 ? count[ix(cm)] : 0;
    outstream::line(text::pad(ped, 10) + " " + (cf > 0 ? text::pad(work.id[ix(base + cf)], 10) : blank) + " " +
                    (cm > 0 ? text::pad(work.id[ix(base + cm)], 10) : blank) + " " + formatter::iw(nfa, 4) +
                    percent(nfa, n) + "), " + formatter::iw(nmo, 4) + percent(nmo, n) + ")");
    if (plevel >= 2) {
      outstream::line();
      for (std::int32_t i = 1; i <= m; ++i)
        if (count[ix(i)] > 1) wrdesc(ped, work.id[ix(base + i)], work.sex[ix(base + i)], count[ix(i)], n);
      outstream::line();
    }
  }
  outstream::line();
  outstream::line("Mean inbreeding of cases    =  " + formatter::fw(total > 0 ? fsum / static_cast<double>(total) : 0.0, 8, 6) +
                  " (based on " + formatter::iw(total, 5) + " affected individuals)");
}

}  // namespace ancestors
