/*
 * Estimates haplotype frequencies from unphased genotypes at several markers by log-linear models,
 * and tests whether the frequencies differ between the levels of one trait. hapassoc counts the
 * members by trait level and multi-marker genotype, while the models are laid out over ordered
 * haplotype pairs; agl builds the design rows of those pairs, and hap2gen gives the genotype
 * category each pair falls into. Both walk the pairs in the same order (stratum outermost, first
 * haplotype fastest), and a change to one must be made in the other. The common-frequency model is
 * fitted first and the stratified one second, both through the shared coefficient and covariance
 * vectors of as164_class, so whatever is needed from the first fit is taken before the second.
 */
#include "linkage/hapassoc.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <string_view>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/categorical_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/formatter.hpp"
#include "foundations/timelib.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "models/loglin.hpp"
#include "numerics/as164_class.hpp"
#include "numerics/statfuns.hpp"

namespace hapassoc {

namespace {

using basics::ix;
using formatter::fw;
using formatter::iw;
using formatter::nx;

// The largest design matrix the analysis builds, in elements.
constexpr std::int64_t design_limit = std::int64_t{1} << 29;

// A text followed by blanks up to column v - 1, so that what follows starts
// in column v (a longer text is kept whole).
std::string tab_to(std::string s, std::int32_t v) {
  // With v = 10 a text of 3 characters is filled to 9, so the next one appended starts in column
  // 10.
  if (s.size() + 1 < static_cast<std::size_t>(v)) s.resize(ix(v - 1), ' ');
  return s;
}

// One test line: "<label><stat F13.2> (df=<df I4>, P=<pstring>)".
void test_line(std::string_view label, double stat, std::int32_t df, double p) {
  outstream::line(std::string(label) + fw(stat, 13, 2) + " (df=" + iw(df, 4) + ", P=" + pstring(p) + ")");
}

// The genotype index of allele indices i and j.
std::int32_t genotype_index(std::int32_t i, std::int32_t j) {
  // Packs unordered pairs into a triangle: 1/1 is 1, 1/2 is 2, 2/2 is 3, 1/3 is 4. Ordering the
  // two first gives 1/2 and 2/1 the same index, which is what merges the two phases of a genotype.
  const std::int32_t u = std::max(i, j), v = std::min(i, j);
  return u * (u - 1) / 2 + v;
}

}  // namespace

// Adds to the rows rather than setting them, so the columns it touches must be zero on entry. Each
// row stands for one ordered haplotype pair and gets 1 in the column of each haplotype, hence 2
// for a homozygous pair. With strata > 1 each stratum has h columns of its own; otherwise all rows
// share columns 1 to h.
void agl(std::int32_t nrows, std::int32_t ncols, std::vector<double>& design, std::int64_t first, std::int32_t h,
         std::int32_t strata) {
  const std::int64_t block = static_cast<std::int64_t>(h) * h;
  for (std::int64_t row = 1; row <= nrows; ++row) {
    const std::int64_t l = (row - 1) / block + 1;  // stratum of the row
    // With h = 3, row 6 has k = 5, so h1 = 3 and h2 = 2: columns 3 and 2 of that row are raised.
    const std::int64_t k = (row - 1) % block;      // (h2 - 1) H + (h1 - 1)
    const std::int64_t h1 = k % h + 1, h2 = k / h + 1;
    const std::int64_t base = strata > 1 ? (l - 1) * h : 0;
    // The matrix is stored by rows, ncols elements each, and first is the 1-based element where it
    // starts; the -1 lets the 1-based column numbers be added directly.
    const std::int64_t at = first + (row - 1) * ncols - 1;
    design[ix(at + base + h1)] += 1.0;
    design[ix(at + base + h2)] += 1.0;
  }
}

// Fills scatter[1..strata * h * h] with the genotype category of every ordered haplotype pair. The
// two haplotypes are taken apart into alleles marker by marker, and the allele pairs are packed
// into one number with the last marker varying fastest. The vector is only ever enlarged, so a
// longer one keeps its old tail.
void hap2gen(std::int32_t strata, std::int32_t m, const std::vector<std::int32_t>& n,
             std::vector<std::int32_t>& scatter) {
  std::int32_t h = 1, g = 1;
  for (std::int32_t k = 1; k <= m; ++k) {
    h *= n[ix(k)];
    g *= n[ix(k)] * (n[ix(k)] + 1) / 2;
  }
  const std::int64_t cells = static_cast<std::int64_t>(strata) * h * h;
  if (scatter.size() < ix(cells + 1)) scatter.resize(ix(cells + 1));
  // B_m: the product of n(n+1)/2 over the markers after m.
  std::vector<std::int32_t> b(ix(m + 1), 1);
  for (std::int32_t k = m - 1; k >= 1; --k) b[ix(k)] = b[ix(k + 1)] * n[ix(k + 1)] * (n[ix(k + 1)] + 1) / 2;
  std::int64_t c = 0;
  for (std::int32_t l = 1; l <= strata; ++l) {
    for (std::int32_t h2 = 1; h2 <= h; ++h2) {
      for (std::int32_t h1 = 1; h1 <= h; ++h1) {
        // With 2 and 3 alleles, b is (6, 1). Haplotypes h1 = 2 and h2 = 3 give alleles 2 and 1 at
        // marker 1 (index 2) and 1 and 2 at marker 2 (index 2), so the category is 1 + 6 + 1 = 8.
        std::int32_t cat = 1 + (l - 1) * g;
        std::int32_t r1 = h1 - 1, r2 = h2 - 1;  // marker 1 varies fastest
        for (std::int32_t k = 1; k <= m; ++k) {
          const std::int32_t a1 = r1 % n[ix(k)] + 1, a2 = r2 % n[ix(k)] + 1;
          r1 /= n[ix(k)];
          r2 /= n[ix(k)];
          cat += b[ix(k)] * (genotype_index(a1, a2) - 1);
        }
        scatter[ix(++c)] = cat;
      }
    }
  }
}

// Prints a symmetric matrix held as its packed lower triangle, where element (i, j), j <= i, is at
// i(i - 1)/2 + j.
void wrmat(std::int32_t n, const std::vector<double>& matrix) {
  for (std::int32_t i = 1; i <= n; ++i) {
    std::string s = formatter::free_int(i) + ": ";
    for (std::int32_t j = 1; j <= i; ++j) s += formatter::free_real(matrix[ix(i * (i - 1) / 2 + j)]);
    outstream::screen_line(s);
  }
}

// The list is 1-based and is reordered in place when it holds a trait, which the caller sees.
void hapassoc(std::int32_t n, std::vector<std::int32_t>& list, const locus_data::Locus_view& loci,
              ped_class::Ped_data& work, double& pval, std::int32_t plevel) {
  // Set before any check, so that a refusal, an empty table or an interrupted fit leaves P at 1.
  pval = 1.0;

  // Markers and traits only: an automatic variable has no genotypes to
  // read haplotypes from.
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t type = loci.loctyp[ix(list[ix(k)])];
    if (!locus_types::ismarker(type) && !locus_types::istrait(type)) {
      outstream::line("ERROR: " + text::quoted(loci.loc[ix(list[ix(k)])]) + " is neither a marker nor a trait.");
      return;
    }
  }

  // At most one trait, moved to the end of the list.
  std::int32_t ntraits = 0, trait_at = 0;
  for (std::int32_t k = 1; k <= n; ++k) {
    if (locus_types::istrait(loci.loctyp[ix(list[ix(k)])])) {
      ++ntraits;
      trait_at = k;
    }
  }
  if (ntraits > 1) {
    outstream::line("ERROR: No more than 1 trait currently allowed.");
    return;
  }
  const std::int32_t m = n - ntraits;
  if (m < 1) {
    outstream::line("ERROR: Need at least one marker for haplotypes.");
    return;
  }
  std::int32_t trait = 0;
  if (ntraits == 1 && locus_types::isqtrait(loci.loctyp[ix(list[ix(trait_at)])])) {
    // Every distinct value would be a stratum of its own: as many strata
    // as members, and a fit that runs for minutes to no purpose.
    outstream::line("ERROR: Quantitative trait " + text::quoted(text::rtrim(loci.loc[ix(list[ix(trait_at)])])) +
                    " cannot stratify the haplotypes (one stratum a value);");
    outstream::line("       use an affection or categorical trait.");
    return;
  }
  if (ntraits == 1) {
    trait = list[ix(trait_at)];
    // Closes the gap rather than swapping, so the markers keep their relative order: (T, M1, M2)
    // becomes (M1, M2, T). The order matters because marker 1 leads the haplotype labels.
    for (std::int32_t k = trait_at; k < n; ++k) list[ix(k)] = list[ix(k + 1)];
    list[ix(n)] = trait;
  }

  const auto active = [&](std::int32_t ped) { return work.actset[ix(ped)] >= 1; };
  const auto each_member = [&](auto&& f) {
    for (std::int32_t p = 1; p <= work.nped; ++p) {
      if (!active(p)) continue;
      for (std::int32_t i = work.num[ix(p - 1)] + 1; i <= work.num[ix(p)]; ++i) f(i);
    }
  };
  // Usable only when there is a trait; trait is 0 otherwise.
  const auto trait_value = [&](std::int32_t i) {
    return ped_class::plocus_el(work, i, loci.locpos[ix(trait)]);
  };

  // The strata: the distinct trait values, ascending.
  std::int32_t nstrata = 1;
  contingency_table::Table_data levels;
  if (trait != 0) {
    contingency_table::setup_table(1, 20, levels);
    std::vector<double> v(2, 0.0);
    each_member([&](std::int32_t i) {
      v[1] = trait_value(i);
      if (v[1] != basics::missing_real) contingency_table::insert_table(1, v, levels, 1);
    });
    // Sorting must come before the members are counted: the position findlev returns is used as
    // the stratum number, and the table's columns read the level values back by that same number.
    contingency_table::sort_table(1, levels);
    nstrata = levels.ncells;
    outstream::line("Trait:   " + std::string(text::rtrim(loci.loc[ix(trait)])) + "(" + iw(nstrata, 0) + ")");
  }
  // A trait missing in every active member has no levels. One stratum is kept so that the sizes
  // stay positive, and the run then ends at the empty-table report.
  const std::int32_t nl = std::max(nstrata, 1);

  // The markers' alleles, and the width of a haplotype label.
  std::vector<alleles_class::Allele_data> alleles(ix(m + 1));
  std::vector<std::int32_t> nall(ix(m + 1), 0);
  std::string names = "Markers:";
  std::int32_t width = 10, label_width = 0;
  for (std::int32_t k = 1; k <= m; ++k) {
    const std::int32_t locus = list[ix(k)];
    freq(loci.locpos[ix(locus)], loci.loctyp[ix(locus)], allele_frequencies::freq_unweighted, work, alleles[ix(k)]);
    const alleles_class::Allele_data& a = alleles[ix(k)];
    nall[ix(k)] = a.nall;
    const std::string name(text::rtrim(loci.loc[ix(locus)]));
    const std::string count = iw(a.nall, 0);
    width += static_cast<std::int32_t>(name.size() + count.size()) + 3;
    if (width > 72) {
      outstream::line(names);
      names = nx(8);
      width = 10;
    }
    names += " " + name + "(" + count + ")";
    const std::int32_t largest = a.nall >= 1 ? a.alleles[ix(a.nall)] : 0;
    // Digits of the largest code plus a separating blank; codes above 10000 are allowed two
    // columns in all.
    label_width += largest > 10000 ? 2 : static_cast<std::int32_t>(iw(std::max(largest, 1), 0).size()) + 1;
  }
  outstream::line(names);
  const std::int32_t v = std::max(label_width, 9);

  // Sizes, the design matrix tested before anything large is made.
  std::int64_t h64 = 1, g64 = 1;
  for (std::int32_t k = 1; k <= m; ++k) {
    h64 *= nall[ix(k)];
    g64 *= static_cast<std::int64_t>(nall[ix(k)]) * (nall[ix(k)] + 1) / 2;
    if (h64 > design_limit) h64 = design_limit;  // already too large; keeps the products in range
    if (g64 > design_limit) g64 = design_limit;
  }
  const std::int64_t cells64 = static_cast<std::int64_t>(nl) * h64 * h64;
  const std::int64_t cols64 = h64 * nl;
  // A marker without alleles makes the haplotype count 0. No matrix is made then and no member is
  // counted, so the empty-table report follows.
  const bool any_untyped = h64 == 0;
  const auto refuse = [&] {
    outstream::line("ERROR: Unable to allocate " + iw(cells64, 0) + " x " + iw(cols64, 0) + " model matrix.");
  };
  // The matrix has strata² x h³ elements. In a single stratum nine diallelic markers (512
  // haplotypes, 134,217,728 elements) pass, and ten (1024 haplotypes) are refused.
  if (!any_untyped && (h64 >= design_limit || cells64 >= design_limit || cols64 >= design_limit ||
                       cells64 * cols64 >= design_limit)) {
    refuse();
    return;
  }
  std::vector<double> design;
  if (!any_untyped) {
    try {
      design.assign(ix(cells64 * cols64 + 1), 0.0);
    } catch (const std::bad_alloc&) {
      refuse();
      return;
    }
  }
  // These fit in 32 bits because of the size test above. g needs no test of its own: n(n + 1)/2 is
  // at most n² for each marker, so g is at most h².
  const auto h = static_cast<std::int32_t>(h64), g = static_cast<std::int32_t>(g64);
  const auto ncells = static_cast<std::int32_t>(cells64), ldx = static_cast<std::int32_t>(cols64);
  const std::int32_t nobs = nl * g;

  // The observed table.
  std::vector<double> observed(ix(nobs + 1), 0.0);
  std::vector<std::int32_t> bm(ix(m + 1), 1);
  // The same place values as in hap2gen. They must agree, or the observed counts would be set
  // against the wrong haplotype pairs.
  for (std::int32_t k = m - 1; k >= 1; --k) bm[ix(k)] = bm[ix(k + 1)] * nall[ix(k + 1)] * (nall[ix(k + 1)] + 1) / 2;
  std::int32_t total = 0;
  if (!any_untyped) {
    each_member([&](std::int32_t i) {
      std::int32_t l = 1;
      if (trait != 0) {
        const double t = trait_value(i);
        if (t == basics::missing_real) return;
        l = contingency_table::findlev(t, levels);
      }
      for (std::int32_t k = 1; k <= m; ++k) {
        if (!ped_class::observed(i, loci.locpos[ix(list[ix(k)])], work)) return;
      }
      std::int32_t cell = 1 + (l - 1) * g;
      for (std::int32_t k = 1; k <= m; ++k) {
        const std::int32_t q = loci.locpos[ix(list[ix(k)])];
        std::int32_t k1 = 0, k2 = 0;
        allele_frequencies::get_namedgeno(i, q, q + 1, work, alleles[ix(k)], k1, k2);
        // A member counts only when complete: a missing trait value, an unobserved marker or an
        // allele without an index leaves it out before the total is raised.
        if (k1 < 1 || k2 < 1) return;
        cell += bm[ix(k)] * (genotype_index(k1, k2) - 1);
      }
      observed[ix(cell)] += 1.0;
      ++total;
    });
  }
  if (total == 0) {
    outstream::line();
    outstream::line("            Number of loci =" + iw(m, 10));
    outstream::line(" No. genotyped individuals =" + iw(0, 10));
    return;
  }

  // Strata sizes and the unique genotypes.
  std::vector<double> nstr(ix(nl + 1), 0.0);
  std::int32_t unique = 0;
  for (std::int32_t l = 1; l <= nl; ++l) {
    for (std::int32_t c = 1; c <= g; ++c) {
      const double o = observed[ix((l - 1) * g + c)];
      nstr[ix(l)] += std::nearbyint(o);
      // Counted within each stratum, so a genotype seen in two strata counts twice.
      if (o > 0.0) ++unique;
    }
  }

  // Model A: common haplotype frequencies (and stratum sizes).
  as164_class::clean_as164();
  // References to the shared vectors, not copies: the second fit overwrites the first one's
  // coefficients, and clean_as164 clears what they refer to.
  std::vector<double>& b = as164_class::b;
  std::vector<double>& cov = as164_class::cov;
  std::vector<double> offset(ix(ncells + 1), std::log(static_cast<double>(total)));
  std::vector<std::int32_t> scatter(ix(ncells + 1), 0);
  std::vector<double> fitcat(ix(nobs + 1), 0.0), prevcat(ix(nobs + 1), 0.0), expect(ix(ncells + 1), 0.0);
  // The rows are as long as the stratified model needs (h x strata). This model uses only the
  // first h + nl - 1 columns of each, which never exceeds that length, and so ldx is passed as the
  // row length beside the smaller column count.
  agl(ncells, ldx, design, 1, h, 1);
  if (nl >= 2) loglin::gl(ncells, ldx, design, h + 1, nl, h * h, true);
  hap2gen(nl, m, nall, scatter);
  double dev_a = 0.0;
  loglin::emllm(nobs, ncells, ldx, h + nl - 1, observed, scatter, design, fitcat, prevcat, expect, offset, b, cov,
                dev_a, plevel);
  // An interrupted fit gives no estimates (its coefficients may not even
  // be there): nothing is reported from it.
  const auto abandoned = [&] {
    if (interrupt::irupt == 0) return false;
    outstream::line("NOTE:  Fit abandoned at an interrupt.");
    as164_class::clean_as164();
    return true;
  };
  if (abandoned()) return;

  // Haplotypes expected less than once.
  std::int32_t rare = 0;
  // Taken here because the coefficients are still those of the common model. With 50 individuals a
  // coefficient of -4.2 gives 50 x 0.015 = 0.75, which is rare; -3.9 gives 1.01, which is not.
  for (std::int32_t k = 1; k <= h; ++k) {
    if (total * std::exp(b[ix(k)]) < 1.0) ++rare;
  }

  // Haplotype labels: the allele codes of markers 1..M, marker 1 first.
  const auto label = [&](std::int32_t hap) {
    std::string s;
    std::int32_t r = hap - 1;
    for (std::int32_t k = 1; k <= m; ++k) {
      // Takes the number apart as hap2gen does: with 2 and 3 alleles, haplotype 4 has the second
      // allele at both markers.
      const std::int32_t a = r % nall[ix(k)] + 1;
      r /= nall[ix(k)];
      if (k > 1) s += ' ';
      s += text::trim(wrall(alleles[ix(k)].alleles[ix(a)], 12));
    }
    return s;
  };

  double dev_b = 0.0;
  if (nl == 1) {
    // The haplotype frequencies with 95% limits.
    outstream::line();
    outstream::line(tab_to("Haplotype", v) + nx(3) + "Prop" + nx(5) + "95%CL");
    outstream::line(std::string(ix(v), '-') + nx(2) + std::string(6, '-') + nx(3) + std::string(14, '-'));
    // A covariance that could not be formed (the fit's note says so; a few
    // individuals, such as one, leave it unidentified) is all 0: its limits
    // would be the estimate itself, so none are shown.
    bool limits = false;
    for (std::int32_t k = 1; k <= h && !limits; ++k) limits = cov[ix(k * (k + 1) / 2)] > 0.0;
    for (std::int32_t k = 1; k <= h; ++k) {
      const double bk = b[ix(k)];
      // With four or more markers the list can be long, so frequencies of about 0.0015 (e^-6.5)
      // and below are left out.
      if (m >= 4 && bk <= -6.5) continue;
      std::string row = tab_to(label(k), v) + nx(3) + fw(std::exp(bk), 6, 4);
      if (limits) {
        // Diagonal element k of the packed covariance is the variance of the log frequency. The
        // limits are formed on the log scale and so are not symmetric: -1.2 with a standard error
        // of 0.1 gives 0.3012 with limits 0.2476 and 0.3664.
        const double s = std::sqrt(std::max(cov[ix(k * (k + 1) / 2)], 0.0));
        const double lo = std::max(0.0, std::exp(bk - 1.96 * s)), hi = std::min(1.0, std::exp(bk + 1.96 * s));
        row += nx(3) + fw(lo, 6, 4) + "--" + fw(hi, 6, 4);
      }
      outstream::line(row);
    }
  } else {
    // Model B: haplotype frequencies of each stratum's own.
    std::fill(design.begin(), design.end(), 0.0);
    agl(ncells, ldx, design, 1, h, nl);
    for (std::int32_t l = 1; l <= nl; ++l) {
      // Each stratum is scaled by its own size, so that its coefficients read as log frequencies
      // within that stratum. A trait level whose members all lack complete genotypes has size 0,
      // and the log is avoided there.
      const double off = nstr[ix(l)] >= 1.0 ? std::log(nstr[ix(l)]) : 0.0;
      for (std::int32_t c = (l - 1) * h * h + 1; c <= l * h * h; ++c) offset[ix(c)] = off;
    }
    loglin::emllm(nobs, ncells, ldx, nl * h, observed, scatter, design, fitcat, prevcat, expect, offset, b, cov,
                  dev_b, plevel);
    if (abandoned()) return;

    const std::string labels =
        get_notes(loci.loc[ix(trait)], loci.locnotes[ix(trait)], categorical_data::labels_length);
    const std::int32_t type = loci.loctyp[ix(trait)];
    std::string head = tab_to("Haplotype", v);
    std::string rule(ix(v - 1), '-');
    for (std::int32_t l = 1; l <= nl; ++l) {
      const double value = levels.cells[ix(l)][1].rvalue;
      head += nx(3) + text::pad(text::trim(wrtrait(value, type, labels, 9, 4, 9)), 9);
      rule += nx(3) + std::string(9, '-');
    }
    head += nx(3) + "Overall";
    rule += nx(3) + std::string(9, '-');
    outstream::line();
    outstream::line(head);
    outstream::line(rule);
    for (std::int32_t k = 1; k <= h; ++k) {
      // Below four markers every haplotype is shown; from four on, one that passes the cut-off in
      // at least one stratum.
      bool shown = m < 4;
      for (std::int32_t l = 1; l <= nl && !shown; ++l) shown = b[ix((l - 1) * h + k)] > -6.5;
      if (!shown) continue;
      std::string s = tab_to(label(k), v);
      double overall = 0.0;
      for (std::int32_t l = 1; l <= nl; ++l) {
        const double f = std::exp(b[ix((l - 1) * h + k)]);
        s += nx(3) + fw(f, 6, 4) + nx(3);
        // Weighted by stratum size: 0.2 among 30 and 0.4 among 10 gives 0.15 + 0.10 = 0.25.
        overall += f * nstr[ix(l)] / total;
      }
      s += nx(3) + fw(overall, 6, 4);
      outstream::line(s);
    }
    outstream::line();
    std::string counts = formatter::aw(text::rtrim(loci.loc[ix(trait)]), 8);
    for (std::int32_t l = 1; l <= nl; ++l) {
      if (l > 1 && (l - 1) % 10 == 0) {
        outstream::line(counts);
        counts = nx(8);
      }
      counts += iw(static_cast<std::int64_t>(nstr[ix(l)]), 9) + nx(3);
    }
    outstream::line(counts);
  }

  // The counts.
  outstream::line();
  outstream::line("            Number of loci =" + iw(m, 10));
  outstream::line(" No. genotyped individuals =" + iw(total, 10));
  outstream::line(" No. obs. unique genotypes =" + iw(unique, 10));

  // The tests.
  if (nl == 1) {
    // Genotype classes less haplotypes, with the rare haplotypes treated as not estimated: two
    // diallelic markers give 9 - 4 = 5, or 6 with one rare haplotype.
    const std::int32_t df = g - h + rare;
    pval = statfuns::chip(dev_a, df);
    test_line("    LD Model LR Chi-square =", dev_a, df, pval);
  } else {
    const std::int32_t df_b = nl * g - nl * h + nl * rare;
    test_line("  Stratified LD Chi-square =", dev_b, df_b, statfuns::chip(dev_b, df_b));
    // The parameters the stratified model has beyond the common one: two strata and four
    // haplotypes give 3, or 2 when one haplotype is rare.
    const std::int32_t df = (nl - 1) * (h - 1 - rare);
    // The common model is the stratified one with equal frequencies, and both are fitted to the
    // same table, so the difference of their deviances tests that equality. This P-value, not the
    // stratified LD one, is what the caller gets.
    const double assoc = dev_a - dev_b;
    pval = statfuns::chip(assoc, df);
    test_line("    Association Chi-square =", assoc, df, pval);
    if (rare > 0) {
      outstream::line();
      outstream::line("NOTE:  Degrees of freedom calculation for association test assumes only ");
      outstream::line(nx(7) + iw(h - rare, 4) + " haplotypes to be present in the population.");
    }
  }

  // The workspace is not kept.
  as164_class::clean_as164();
}

}  // namespace hapassoc
