/*
 * Tests whether one marker's alleles go with a trait while allowing for relatedness among the
 * people used. corchi flags the usable members, derives the design from their trait values, and
 * has loadphenos build the trait and dosage rows for those flags. corchi_one then reduces the rows
 * to four weighted sums, taken once for the whole dataset or added up over pedigrees. The
 * chi-square combines these sums with two inverted covariances, one for alleles and one for the
 * trait. Flags and design must be settled before loadphenos runs, since it reads both.
 */
#include "kinship/wqls.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "kinship/mqls.hpp"
#include "numerics/inverses.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/symmetric_matrix.hpp"
#include "pedigree/kinship.hpp"

namespace wqls {

using basics::ix;
using formatter::fw;
using formatter::iw;

namespace {

// Buffers kept between calls so their capacity is reused from marker to marker. Calls share this
// one instance, so they must not overlap; corchi sizes or resets the totals before adding to them.
struct Workspace {
  std::vector<std::int32_t> use;
  std::vector<double> phi, phitt, psi, t, g;
  // u, v and vv hold the totals the test reads; bu, bv and bvv hold one pedigree's share before it
  // is added.
  std::vector<double> u, v, vv, bu, bv, bvv;
  allele_frequencies::Named_column column;
};
Workspace ws;

// Element (i, j) of a column-major matrix of r rows, 1-based.
inline std::size_t at(std::int32_t i, std::int32_t j, std::int32_t r) {
  // Slot 0 stays unused, which is why the vectors are one longer than their element count. With r
  // = 3, element (2, 2) lands at 2 + 1 * 3 = 5.
  return ix(i) + ix(j - 1) * ix(r);
}

}  // namespace

// Works in two passes: the first counts the flagged rows, because that count is the column stride
// and must be known before anything is stored; the second fills one row per flagged individual.
void loadphenos(std::int32_t trait, std::int32_t trait_type, std::int32_t q, std::int32_t offset,
                std::int32_t count, const alleles_class::Allele_data& alleles, const ped_class::Ped_data& work,
                const Design& d, std::vector<double>& t, std::vector<double>& g, std::int32_t& rows) {
  rows = 0;
  for (std::int32_t i = offset + 1; i <= offset + count; ++i) rows += work.untyped[ix(i)] == 1 ? 1 : 0;
  t.assign(ix(rows) * ix(std::max(d.k, 1)) + 1, 0.0);
  g.assign(ix(rows) * ix(std::max(d.m, 1)) + 1, 0.0);
  allele_frequencies::named_column(q, work, alleles, ws.column);
  std::int32_t r = 0;
  for (std::int32_t i = offset + 1; i <= offset + count; ++i) {
    if (work.untyped[ix(i)] != 1) continue;
    ++r;
    const double value = ped_class::plocus_el(work, i, trait);
    if (trait_type == locus_types::quantitative) {
      t[at(r, 1, rows)] = value;
    } else {
      // Turns a value into its 1-based rank among the sorted levels. With levels 1, 2, 3 and k =
      // 2, value 2 sets column 2, while value 3 gets rank 3, beyond k, and sets nothing.
      const auto level = std::lower_bound(d.levels.begin(), d.levels.end(), value) - d.levels.begin() + 1;
      // The largest level is the reference: its row stays zero.
      if (level >= 1 && level <= d.k) t[at(r, static_cast<std::int32_t>(level), rows)] = 1.0;
    }
    std::int32_t k1 = 0, k2 = 0;
    allele_frequencies::get_namedgeno(ws.column, i, work, alleles, k1, k2);
    // Each allele copy adds a half, so a homozygote reaches 1. The last allele has no column and
    // is skipped here. With frequency 0.3, the centred entries are -0.3, 0.2 and 0.7 for zero, one
    // and two copies.
    if (k1 >= 1 && k1 <= d.m) g[at(r, k1, rows)] += 0.5;
    if (k2 >= 1 && k2 <= d.m) g[at(r, k2, rows)] += 0.5;
    for (std::int32_t a = 1; a <= d.m; ++a) g[at(r, a, rows)] -= alleles.freqs[ix(a)];
  }
}

// All four sums are additive over unrelated blocks, which lets corchi call this per pedigree and
// add the outputs.
void corchi_one(std::int32_t n, std::int32_t m, std::int32_t k, const std::vector<double>& t,
                const std::vector<double>& g, const std::vector<double>& psi, double& s, std::vector<double>& u,
                std::vector<double>& v, std::vector<double>& vv) {
  symmetric_matrix::sumsym(n, psi, s);
  symmetric_matrix::quadxym(n, k, m, t, psi, g, u);
  symmetric_matrix::quadxy1(n, k, psi, t, v);
  symmetric_matrix::quadxym(n, k, k, t, psi, t, vv);
}

void corchi(std::int32_t choice, std::int32_t trait, std::int32_t trait_type, std::int32_t q,
            std::string_view name, ped_class::Ped_data& work, const alleles_class::Allele_data& alleles,
            double& p, std::int32_t plevel, Corchi_result* result) {
  Corchi_result own;
  Corchi_result& r = result != nullptr ? *result : own;
  // Clears counts left from an earlier marker. With p set to 1 just after, every early return
  // already reports no test.
  r = Corchi_result{};
  p = 1.0;
  if (plevel >= 1) {
    outstream::line();
    outstream::line("WQLS chi-square results for: " + mqls::name_field(name));
    outstream::line();
  }
  const std::int32_t nall = alleles.nall;
  Design d;
  // An individual's dosages over all alleles sum to 1, so a column for the last one would make the
  // allele covariance singular.
  d.m = nall - 1;
  if (work.untyped.size() < ix(work.nobs + 1)) work.untyped.assign(ix(work.nobs + 1), 0);
  // Flags from the previous marker must go, as members skipped below are never written and would
  // otherwise still count as usable.
  std::fill(work.untyped.begin(), work.untyped.end(), 0);
  allele_frequencies::named_column(q, work, alleles, ws.column);
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      const double value = ped_class::plocus_el(work, i, trait);
      // Members without a trait value enter neither count; n_minus is only for those with a trait
      // but no observed genotype.
      if (value == basics::missing_real) continue;
      if (!allele_frequencies::observed(ws.column, i, work)) {
        ++r.n_minus;
        continue;
      }
      work.untyped[ix(i)] = 1;
      ++r.n_plus;
      if (trait_type != locus_types::quantitative) {
        // Inserting at the lower bound keeps the levels sorted and distinct, which the binary
        // search in loadphenos relies on.
        const auto it = std::lower_bound(d.levels.begin(), d.levels.end(), value);
        if (it == d.levels.end() || *it != value) d.levels.insert(it, value);
      }
    }
  }
  // A single level gives k = 0 and no levels gives -1; both are caught by the k < 1 test below. A
  // constant quantitative trait still has k = 1 and is left to the trait covariance check.
  d.k = trait_type == locus_types::quantitative ? 1 : static_cast<std::int32_t>(d.levels.size()) - 1;
  const auto uninformative = [&]() {
    if (markerscan::summary_level(plevel)) {
      mqls::summary_line(name, r.n_plus, nall, 0.0, 1.0, "WQLS", false, "1.0000");
    } else if (plevel >= 1) {
      if (alleles.ntyped > 0 && nall >= 2)
        outstream::line("NOTE:  Trait is uninformative for marker \"" + std::string(text::trim(name)) + "\".");
      else
        outstream::line("NOTE:  Marker \"" + std::string(text::trim(name)) + "\" is uninformative.");
    }
  };
  if (alleles.ntyped == 0 || d.m <= 0 || d.k < 1 || r.n_plus == 0) {
    uninformative();
    return;
  }
  const std::int64_t mm = d.m;
  if (std::int64_t{nall} * (nall - 1) >= (std::int64_t{1} << 30)) {
    outstream::line("ERROR: Unable to allocate memory for " + iw(std::int64_t{nall} * (nall - 1) / 2, 0) +
                    " allele correlations.");
    return;
  }
  // The null covariance of one individual's dosages under Hardy-Weinberg
  // proportions.
  std::vector<double> sg(ix(mm * (mm + 1) / 2 + 1), 0.0), sginv(sg.size(), 0.0);
  for (std::int32_t a = 1; a <= d.m; ++a)
    for (std::int32_t b = 1; b <= a; ++b) {
      const double pa = alleles.freqs[ix(a)], pb = alleles.freqs[ix(b)];
      // A dosage is the mean of two independent copies, hence the division by 2. Frequencies 0.3
      // and 0.2 give a variance of 0.3 * 0.7 / 2 = 0.105 and a covariance of -0.03.
      sg[ix(symmetric_matrix::pos(a, b))] = a == b ? pa * (1.0 - pa) / 2.0 : -pa * pb / 2.0;
    }
  double logdet = 0.0;
  int fault = 0;
  inverses::syminv(sg, d.m, sginv, logdet, fault);
  if (fault != 0) {
    // An allele of frequency 0 (or a monomorphic record): no covariance to
    // test against.
    uninformative();
    return;
  }
  const auto km = ix(d.k) * ix(d.m) + 1, kk = ix(d.k) * ix(d.k) + 1;
  ws.u.assign(km, 0.0);
  ws.v.assign(ix(d.k + 1), 0.0);
  ws.vv.assign(kk, 0.0);
  double s = 0.0;
  if (choice == 2) {
    ws.use.assign(ix(work.nobs + 1), 0);
    for (std::int32_t i = 1; i <= work.nobs; ++i) ws.use[ix(i)] = work.untyped[ix(i)];
    // Bounds the packed triangle: 32767 individuals pass and 32768 do not, so the narrowing of
    // n_plus below cannot overflow.
    if (r.n_plus * (r.n_plus + 1) / 2 >= (std::int64_t{1} << 29)) {
      outstream::line("ERROR: Unable to allocate memory for " + iw(r.n_plus * (r.n_plus + 1) / 2, 0) +
                      " correlations.");
      return;
    }
    if (!mqls::dataset_inverse(ws.use, static_cast<std::int32_t>(r.n_plus), ws.phi, ws.psi, plevel)) {
      // No usable inverse (reported): the marker's line shows no test.
      if (markerscan::summary_level(plevel))
        mqls::summary_line(name, r.n_plus, nall, 0.0, 1.0, "WQLS", false, "-     ");
      return;
    }
    mqls::ridged_rank_note(r.n_plus);
    std::int32_t rows = 0;
    loadphenos(trait, trait_type, q, 0, work.nobs, alleles, work, d, ws.t, ws.g, rows);
    corchi_one(rows, d.m, d.k, ws.t, ws.g, ws.psi, s, ws.u, ws.v, ws.vv);
  } else {
    const std::int64_t maxact = work.maxact;
    if (maxact * (maxact + 1) >= (std::int64_t{1} << 30)) {
      outstream::line("ERROR: Unable to allocate memory for " + iw(maxact * (maxact + 1) / 2, 0) +
                      " correlations.");
      return;
    }
    // Holds flags by position within a pedigree, so no active pedigree may have more than maxact
    // members.
    ws.use.resize(ix(maxact + 1));
    for (std::int32_t k = 1; k <= work.nped; ++k) {
      if (work.actset[ix(k)] < 1) continue;
      const std::int32_t base = work.num[ix(k - 1)], size = work.num[ix(k)] - base;
      std::int32_t n = 0;
      for (std::int32_t j = 1; j <= size; ++j) {
        ws.use[ix(j)] = work.untyped[ix(base + j)];
        n += ws.use[ix(j)];
      }
      // A pedigree without usable members adds nothing to the sums, so no matrix is built for it.
      if (n == 0) continue;
      mqls::pedigree_block(k, work, ws.use, n, ws.phi, ws.phitt, ws.psi, plevel);
      std::int32_t rows = 0;
      // Reads the same flags that gave n, so rows equals n and matches the order of the block's
      // matrix.
      loadphenos(trait, trait_type, q, base, size, alleles, work, d, ws.t, ws.g, rows);
      double bs = 0.0;
      corchi_one(rows, d.m, d.k, ws.t, ws.g, ws.psi, bs, ws.bu, ws.bv, ws.bvv);
      s += bs;
      for (std::size_t e = 1; e < km; ++e) ws.u[e] += ws.bu[e];
      for (std::int32_t e = 1; e <= d.k; ++e) ws.v[ix(e)] += ws.bv[ix(e)];
      for (std::size_t e = 1; e < kk; ++e) ws.vv[e] += ws.bvv[e];
    }
  }
  // The trait's kinship-weighted covariance about its least-squares mean.
  const std::int64_t k2 = d.k;
  std::vector<double> st(ix(k2 * (k2 + 1) / 2 + 1), 0.0), stinv(st.size(), 0.0);
  // Subtracting v v' / s removes the weighted mean. For unrelated people with trait values 1, 2,
  // 3: V = 14, v = 6, s = 3, leaving 14 - 12 = 2, the sum of squares about the mean.
  for (std::int32_t i = 1; i <= d.k; ++i)
    for (std::int32_t j = 1; j <= i; ++j)
      st[ix(symmetric_matrix::pos(i, j))] = ws.vv[at(i, j, d.k)] - ws.v[ix(i)] * ws.v[ix(j)] / s;
  fault = 0;
  // With s zero or not finite the entries of st are meaningless, so inversion is skipped and the
  // next test ends the marker.
  if (s != 0.0 && std::isfinite(s)) inverses::syminv(st, d.k, stinv, logdet, fault);
  if (s == 0.0 || !std::isfinite(s) || fault != 0) {
    // A trait without variation among the usable individuals.
    uninformative();
    return;
  }
  // U(:, h)' S_T⁻¹ U(:, i).
  const auto form = [&](std::int32_t h, std::int32_t i) {
    // Only the lower triangle of stinv is stored, so the larger index goes first.
    double sum = 0.0;
    for (std::int32_t a = 1; a <= d.k; ++a)
      for (std::int32_t b = 1; b <= d.k; ++b)
        sum += ws.u[at(a, h, d.k)] * stinv[ix(symmetric_matrix::pos(std::max(a, b), std::min(a, b)))] *
               ws.u[at(b, i, d.k)];
    return sum;
  };
  // Off-diagonal terms count twice because only i <= h is visited. With two alleles at frequency
  // 0.5, trait values 1, 2, 3 and centred dosages -0.5, 0, 0.5: U = 1, the trait covariance is 2
  // and the allele inverse is 1 / 0.125 = 8, so X2 = 8 * 1 / 2 = 4.
  double x2 = 0.0;
  for (std::int32_t h = 1; h <= d.m; ++h)
    for (std::int32_t i = 1; i <= h; ++i)
      x2 += (i == h ? 1.0 : 2.0) * sginv[ix(symmetric_matrix::pos(h, i))] * form(h, i);
  r.df = d.m * d.k;
  r.x2 = x2;
  // Set only here, so a caller can tell a real test from an early return, which also leaves p at
  // 1.
  r.informative = true;
  p = statfuns::chip(x2, r.df);
  if (markerscan::summary_level(plevel)) {
    mqls::summary_line(name, r.n_plus, nall, x2, p, "WQLS", true, {});
    return;
  }
  if (plevel < 1) return;
  outstream::line();
  outstream::line("Allele Trait      Score     X2      Covariances");
  outstream::line("------ -----     -------- -------- --------------");
  for (std::int32_t h = 1; h <= d.m; ++h) {
    // The allele's X2 is its diagonal term of the overall sum. With one allele column it equals
    // the total; with more, the total also holds the cross terms.
    const double gh = sginv[ix(symmetric_matrix::pos(h, h))];
    const double x2h = gh * form(h, h);
    for (std::int32_t i = 1; i <= d.k; ++i) {
      std::string line = formatter::aw(wrall(alleles.alleles[ix(h)], 3), 6) + " " + iw(i, 5) + "   " +
                         fw(ws.u[at(i, h, d.k)], 10, 4) + " " + fw(x2h, 8, 4);
      for (std::int32_t j = 1; j <= i; ++j) {
        // Wraps after ten values: the eleventh starts a new line without the allele and score
        // columns.
        if (j > 1 && (j - 1) % 10 == 0) {
          outstream::line(line);
          line.clear();
        }
        line += " " + fw(stinv[ix(symmetric_matrix::pos(i, j))] * gh, 7, 3);
      }
      outstream::line(line);
    }
  }
  outstream::line();
  outstream::line("       No. trait(+) marker(+) =" + iw(r.n_plus, 7));
  outstream::line("       No. trait(+) marker(-) =" + iw(r.n_minus, 7));
  outstream::line("         Corrected Chi-square = " + fw(x2, 9, 2));
  outstream::line("           Degrees of freedom = " + iw(r.df, 6));
  outstream::line("              Nominal P-value = " + std::string(5, ' ') + std::string(text::trim(pstring(p))));
}

}  // namespace wqls
