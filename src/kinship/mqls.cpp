#include "kinship/mqls.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/status.hpp"
#include "foundations/timelib.hpp"
#include "kinship/kinship_io.hpp"
#include "kinship/packed_products.hpp"
#include "kinship/popgen_kinship.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/inverses.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/symmetric_matrix.hpp"
#include "numerics/teststats.hpp"
#include "pedigree/kinship.hpp"

namespace mqls {

using basics::ix;
using formatter::fw;
using formatter::iw;

bool reads_records(std::int32_t freqmode, std::int32_t iter, std::int32_t plevel) {
  return freqmode == allele_frequencies::freq_unweighted && plevel < 2 && (iter < 1 || plevel < 1);
}

void summary_head() {
  markerscan::head({.nparam = "Allels", .iters = 0, .emp = {}});
}

void format_summary(std::string_view name, std::int64_t typed, std::int32_t nall, double statistic, double p,
                    std::string_view label, bool informative, std::string_view p_text, std::string& out) {
  const markerscan::Columns c{.nparam = "Allels", .iters = 0, .sep = outstream::tabsep, .emp = {}};
  markerscan::Summary s{.name = name, .typed = typed, .nparam = nall, .statistic = statistic,
                        .asy = p, .tag = label};
  if (!informative) s.asy_text = p_text;
  markerscan::format_line(c, s, out, 6, informative ? std::string_view(teststats::phist(p, 1.0)) : " ");
}

void summary_line(std::string_view name, std::int64_t typed, std::int32_t nall, double statistic,
                  double p, std::string_view label, bool informative, std::string_view p_text) {
  std::string text;
  format_summary(name, typed, nall, statistic, p, label, informative, p_text, text);
  outstream::put(text);
}

std::string name_field(std::string_view name) {
  std::string s(name.substr(0, std::min<std::size_t>(name.size(), 20)));
  s.resize(20, ' ');
  return s;
}

void thincov(std::int32_t n, std::int32_t m, const std::vector<std::int32_t>& keep,
             std::vector<double>& a) {
  if (m == n) return;
  // Kept elements move forward in packed order; a kept element never lands
  // behind its old place, so one pass in place suffices (and no value of the
  // matrix is mistaken for a marker of a dropped one).
  std::int64_t to = 0, from = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= i; ++j) {
      ++from;
      if (keep[ix(i)] != 0 && keep[ix(j)] != 0) a[ix(++to)] = a[ix(from)];
    }
  }
}

void predmat(std::int32_t n, const std::vector<std::int32_t>& keep, const std::vector<double>& phi,
             const std::vector<double>& y, std::vector<double>& out) {
  // The dropped indices once, in order, each with its score.
  std::vector<std::pair<std::int32_t, double>> dropped;
  std::int32_t p = n + 1;
  for (std::int32_t l = 1; l <= n; ++l)
    if (keep[ix(l)] == 0) dropped.emplace_back(l, y[ix(--p)]);
  std::int32_t nk = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    if (keep[ix(j)] == 0) continue;
    double s = 0.0;
    for (const auto& [l, score] : dropped) s += phi[ix(kinship::kinpos(j, l))] * score;
    out[ix(++nk)] = s;
  }
}

void invert(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv) {
  double logdet = 0.0;
  // A pedigree's own matrix is no sub-matrix of the dataset-wide store: it
  // never enters the memo.  Quiet: a scan inverts thousands of them.
  if (kininv(a, n, ainv, logdet, -1, popgen_kinship::Memo::bypass) != status::ok) {
    // Not even a pseudo-inverse (its error printed): the block weighs nothing.
    std::fill(ainv.begin(), ainv.begin() + static_cast<std::ptrdiff_t>(kinship::kinsize(n) + 1), 0.0);
  }
}

void pedigree_block(std::int32_t k, const ped_class::Ped_data& work, const std::vector<std::int32_t>& use,
                    std::int32_t m, std::vector<double>& phi, std::vector<double>& phitt,
                    std::vector<double>& psi, std::int32_t plevel) {
  (void)plevel;
  const std::int32_t size = work.num[ix(k)] - work.num[ix(k - 1)];
  const auto elements = ix(kinship::kinsize(size) + 1);
  if (phi.size() < elements) phi.resize(elements);
  kinship::kinship(k, work, std::span<double>(phi));
  phitt.assign(phi.begin(), phi.begin() + static_cast<std::ptrdiff_t>(elements));
  thincov(size, m, use, phitt);
  const auto melements = ix(kinship::kinsize(m) + 1);
  if (psi.size() < melements) psi.resize(melements);
  invert(phitt, m, psi);
}

namespace {

// The phenotype class of a value: 2 affected, 1 unaffected, other unknown.
std::int32_t pheno_class(double value, const Mqls_options& o) {
  const double c = comp_ops::isaff(value, o.threshold, o.code);
  if (!(c > -3.0e9 && c < 3.0e9)) return 0;
  return static_cast<std::int32_t>(c);
}

constexpr std::size_t partial_sets = 8;

// The typed sets of a pedigree's kept blocks side by side (nt, and the
// typed bits of a pedigree of at most 64), so that looking one up reads a
// single cache line rather than every kept block; next is the slot the
// next new set takes, the oldest.
struct alignas(64) Kept_sets {
  std::int32_t count = 0, next = 0;
  std::int32_t nt[partial_sets] = {};
  std::uint64_t bits[partial_sets] = {};
};

// Module workspace: kept between markers so that a scan allocates only for
// its first markers.
struct Workspace {
  std::vector<std::int32_t> flags;  // [1..size] typed flags of the pedigree
  std::vector<double> y, pred, x;
  std::vector<double> phi, phitt;
  std::vector<std::int32_t> typed;  // dataset indices of the typed members
  std::vector<double> tcount, ccount, s1x, sxx, sax, swx;
  std::vector<std::int32_t> k1, k2;  // [1..nt] allele positions
  std::vector<std::uint8_t> codes;   // [1..nobs] genotype codes of a two-allele marker
  std::vector<double> doses;         // the doses of a pedigree, or of four side by side
  std::vector<double> quad_own;      // the forms of the flat layout's runs of four, four a run
  std::vector<double> abuf;
  genedrop::genotype_set drop;
  alleles_class::Allele_data dummy;
  allele_frequencies::Named_column column;
  // A few typed sets with someone missing, kept per pedigree for the scan
  // whose cache generation is partial_generation.
  std::vector<Kept_sets> kept;             // [k]
  std::vector<blocks::Block> partial;      // pedigree k's from (k - 1) partial_sets
  std::uint64_t partial_generation = 0;
  blocks::Block scratch;  // a block built off the calling thread
  bool failed = false;    // a block built off the calling thread had no inverse
  // The pedigrees missing someone at the marker (seen: marker stamp).
  std::vector<std::uint64_t> seen;
  std::uint64_t stamp = 0;
  std::vector<std::int32_t> other;
};
// The work room of the calling thread; each piece of markers worked out
// ahead has its own.
Workspace ws;
bool calling_thread(const Workspace& w) { return &w == &ws; }

// The per-pedigree blocks of the scan under way, rebuilt when a pedigree's
// typed set (or the scan) changes.
// The first allele's dosage of a genotype code.
constexpr double dose[4] = {0.0, 1.0, 0.5, 0.0};

std::vector<blocks::Block> full;
std::vector<std::int8_t> cls;
std::vector<double> score;
std::uint64_t cache_scan = 0;
std::uint64_t cache_generation = 0;  // one more each time the scan's cache is made
std::mutex cache_lock;               // the markers worked out ahead make it once
const ped_class::Ped_data* cache_work = nullptr;
Mqls_options cache_options;

bool same_options(const Mqls_options& a, const Mqls_options& b) {
  return a.trait == b.trait && a.code == b.code && a.threshold == b.threshold &&
         a.prevalence == b.prevalence;
}

void uninformative_note(std::string_view name) {
  outstream::line("NOTE:  Marker \"" + std::string(text::trim(name)) + "\" is uninformative.");
}


}  // namespace

namespace blocks {

double unaffected_score(double prevalence) {
  return prevalence == basics::missing_real ? 0.0 : -prevalence / (1.0 - prevalence);
}

std::int32_t phenotype(const ped_class::Ped_data& work, std::int32_t i, const Mqls_options& o) {
  return pheno_class(ped_class::plocus_el(work, i, o.trait), o);
}

void build(std::int32_t n, const std::vector<std::int32_t>& keep, const std::vector<double>& phi,
           std::vector<double>& phitt, const std::vector<double>& y, std::int32_t nt,
           const std::vector<double>& a, Block& b, const Block_inverse& inverse) {
  if (nt == n) {
    phitt.assign(phi.begin(), phi.begin() + static_cast<std::ptrdiff_t>(kinship::kinsize(n) + 1));
  } else {
    // The kept rows and columns, as thincov leaves them.
    phitt.resize(ix(kinship::kinsize(nt) + 1));
    std::int64_t to = 0, from = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      if (keep[ix(i)] == 0) {
        from += i;
        continue;
      }
      for (std::int32_t j = 1; j <= i; ++j)
        if (keep[ix(j)] != 0) phitt[ix(++to)] = phi[ix(from + j)];
      from += i;
    }
  }
  b.nt = nt;
  b.psi.resize(ix(kinship::kinsize(nt) + 1));
  b.a.assign(a.begin(), a.begin() + nt + 1);
  b.ones.assign(ix(nt + 1), 1.0);
  b.ones[0] = 0.0;
  std::vector<double> pred(ix(nt + 1), 0.0);
  b.psi1.assign(ix(nt + 1), 0.0);
  b.psia.assign(ix(nt + 1), 0.0);
  b.w.assign(ix(nt + 1), 0.0);
  inverse(phitt, nt, b.psi);
  predmat(n, keep, phi, y, pred);
  if (nt >= large_block) {
    // A large block's products on the threads, several vectors a pass:
    // Ψ1, ΨA and Ψ pred, then Φ_tt A, Φ_tt 1, Φ_tt W and Φ_tt Ψ1.
    const auto m = ix(nt);
    std::vector<double> x(3 * m), prod, room;
    for (std::size_t j = 0; j < m; ++j) x[j] = 1.0, x[m + j] = b.a[j + 1], x[2 * m + j] = pred[j + 1];
    packed_products::multiply(b.psi, nt, x, 3, prod, room);
    for (std::size_t j = 0; j < m; ++j) b.psi1[j + 1] = prod[j], b.psia[j + 1] = prod[m + j], b.w[j + 1] = prod[2 * m + j];
    x.resize(4 * m);
    for (std::size_t j = 0; j < m; ++j)
      x[j] = b.a[j + 1], x[m + j] = 1.0, x[2 * m + j] = b.w[j + 1] + y[j + 1], x[3 * m + j] = b.psi1[j + 1];
    packed_products::multiply(phitt, nt, x, 4, prod, room);
    b.saphia = b.s1phia = b.s1phi1 = b.swphiw = 0.0;
    b.spans = true;
    for (std::size_t j = 0; j < m; ++j) {
      b.saphia += b.a[j + 1] * prod[j];
      b.s1phia += prod[j];
      b.s1phi1 += prod[m + j];
      b.swphiw += x[2 * m + j] * prod[2 * m + j];
      b.spans = b.spans && std::fabs(prod[3 * m + j] - 1.0) <= 1e-6;
    }
  } else {
    symmetric_matrix::quadmult(1, nt, b.a, phitt, b.saphia);
    symmetric_matrix::quadmult(2, nt, b.a, phitt, b.s1phia);
    symmetric_matrix::sumsym(nt, phitt, b.s1phi1);
    // Ψ1 and ΨA once: every allele's 1'ΨX and A'ΨX are then dot products.
    symmetric_matrix::postmult(nt, b.ones, b.psi, b.psi1);
    symmetric_matrix::postmult(nt, b.a, b.psi, b.psia);
    symmetric_matrix::postmult(nt, pred, b.psi, b.w);
  }
  b.s11 = 0.0;
  b.s1a = 0.0;
  b.saa = 0.0;
  for (std::int32_t j = 1; j <= nt; ++j) {
    b.s11 += b.psi1[ix(j)];
    b.s1a += b.psia[ix(j)];
    b.saa += b.a[ix(j)] * b.psia[ix(j)];
  }
  std::int32_t t = 0;
  for (std::int32_t j = 1; j <= n; ++j)
    if (keep[ix(j)] != 0) {
      ++t;
      b.w[ix(t)] += y[ix(t)];
    }
  b.w[0] = 0.0;
  if (nt < large_block) symmetric_matrix::quadmult(1, nt, b.w, phitt, b.swphiw);
  b.sw = 0.0;
  for (std::int32_t j = 1; j <= nt; ++j) b.sw += b.w[ix(j)];
}

double quadratic(std::int32_t n, const std::vector<double>& x, const std::vector<double>& a) {
  if (n >= large_block) {
    // x'(Ax), Ax on the threads.
    const auto m = ix(n);
    std::vector<double> v(x.begin() + 1, x.begin() + 1 + static_cast<std::ptrdiff_t>(m)), ax, room;
    packed_products::multiply(a, n, v, 1, ax, room);
    double s = 0.0;
    for (std::size_t j = 0; j < m; ++j) s += v[j] * ax[j];
    return s;
  }
  // x'Ax from the packed triangle: the diagonal once, each off-diagonal
  // element twice.
  double s = 0.0;
  std::size_t e = 1;
  for (std::int32_t i = 1; i <= n; ++i) {
    const double xi = x[ix(i)];
    double row = 0.0;
    for (std::int32_t j = 1; j < i; ++j) row += a[e++] * x[ix(j)];
    s += xi * (2.0 * row + a[e++] * xi);
  }
  return s;
}

void allele_sums(const Block& b, const std::vector<double>& x, bool need_xx, Allele_sums& s) {
  s.s1x = 0.0;
  s.sax = 0.0;
  s.swx = 0.0;
  for (std::int32_t j = 1; j <= b.nt; ++j) {
    const double v = x[ix(j)];
    s.s1x += b.psi1[ix(j)] * v;
    s.sax += b.psia[ix(j)] * v;
    s.swx += b.w[ix(j)] * v;
  }
  s.sxx = 0.0;
  if (need_xx) s.sxx = quadratic(b.nt, x, b.psi);
}

Totals totals(std::int32_t nall) {
  Totals t;
  t.alleles.assign(ix(nall + 1), Allele_sums{});
  t.tcount.assign(ix(nall + 1), 0.0);
  t.ccount.assign(ix(nall + 1), 0.0);
  return t;
}

void add(const Block& b, Totals& t) {
  t.saphia += b.saphia;
  t.s1phia += b.s1phia;
  t.s1phi1 += b.s1phi1;
  t.s11 += b.s11;
  t.s1a += b.s1a;
  t.saa += b.saa;
  t.swphiw += b.swphiw;
  t.sw += b.sw;
}

void listing(const ped_class::Ped_data& work, const std::vector<std::int32_t>& typed, const Block& b,
             const std::vector<double>& y) {
  outstream::line(formatter::aw("ped", 12) + " " + formatter::aw("id", 12) + " " +
                  formatter::aw("ymqls", 7) + " " + formatter::aw("yreg", 7));
  for (std::int32_t j = 1; j <= b.nt; ++j) {
    const std::int32_t i = typed[ix(j)];
    std::string ped = work.pedigree[ix(work.pedno[ix(i)])].substr(0, 12);
    ped.resize(12, ' ');
    std::string id = work.id[ix(i)].substr(0, 12);
    id.resize(12, ' ');
    outstream::line(ped + " " + id + " " + fw(y[ix(j)], 7, 5) + " " + fw(b.w[ix(j)], 7, 5));
  }
}

void outcome(const Totals& t, const alleles_class::Allele_data& alleles, const Mqls_options& o, Result& r) {
  const std::int32_t nall = alleles.nall;
  const double n = static_cast<double>(r.n), na = static_cast<double>(r.na);
  r.fc = t.saphia / (na * na) - 2.0 * t.s1phia / (na * n) + t.s1phi1 / (n * n);
  r.fm = t.swphiw / (t.sw * t.sw) - 1.0 / t.s11;
  r.fw = t.saa / (t.s1a * t.s1a) - 1.0 / t.s11;
  r.alleles.assign(ix(nall + 1), Allele_result{});
  double zm_best = 0.0, zw_best = 0.0;
  r.x2c = 0.0;
  for (std::int32_t a = 1; a <= nall; ++a) {
    const Allele_sums& s = t.alleles[ix(a)];
    Allele_result& e = r.alleles[ix(a)];
    e.p = s.s1x / t.s11;
    const double var = o.variance == 1 ? e.p * (1.0 - e.p) / 2.0
                                       : (s.sxx - s.s1x * s.s1x / t.s11) / std::max(n - 1.0, 1.0);
    e.pm = s.swx / t.sw;
    e.sdm = std::sqrt(var * r.fm);
    e.zm = (e.pm - e.p) / e.sdm;
    e.pw = s.sax / t.s1a;
    e.sdw = std::sqrt(var * r.fw);
    e.zw = (e.pw - e.p) / e.sdw;
    e.pc = t.ccount[ix(a)] / (2.0 * na);
    e.pn = t.tcount[ix(a)] / (2.0 * n);
    e.sdc = std::sqrt(var * r.fc);
    e.zc = (e.pc - e.pn) / e.sdc;
    if (std::fabs(e.zm) > std::fabs(zm_best)) zm_best = e.zm;
    if (std::fabs(e.zw) > std::fabs(zw_best)) zw_best = e.zw;
    // Pearson's form: each allele's squared deviation weighed by 1 - p, so
    // that the sum over the alleles has nall - 1 degrees of freedom (on
    // two alleles it is the one z^2).
    if (std::isfinite(e.zc)) r.x2c += (1.0 - e.p) * e.zc * e.zc;
  }
  const double bonferroni = std::max(nall - 1, 1);
  r.qm = zm_best * zm_best;
  r.qw = zw_best * zw_best;
  // A P-value never exceeds 1, whatever the number of alleles.
  r.pm = std::min(1.0, statfuns::chip(r.qm, 1) * bonferroni);
  r.pw = std::min(1.0, statfuns::chip(r.qw, 1) * bonferroni);
  r.pc = statfuns::chip(r.x2c, std::max(nall - 1, 1));
  r.informative = true;
}

void finish(const Totals& t, const alleles_class::Allele_data& alleles, const Mqls_options& o,
            std::string_view name, bool dataset_wide, Result& r, std::int32_t plevel) {
  outcome(t, alleles, o, r);
  const std::int32_t nall = alleles.nall;
  const double n = static_cast<double>(r.n), na = static_cast<double>(r.na);
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Number of typed cases = " + iw(r.na, 0));
    if (dataset_wide) outstream::line("Total number of cases = " + iw(r.ncase, 0));
    outstream::line();
    outstream::line("Chi-square correction = " + fw(r.fc / ((n - na) / (na * n)), 7, 4));
    outstream::line();
    outstream::line("Allele  Case Freq  E(Freq)    SD     Z Value  P-value");
    outstream::line("------- ---------- -------   ------- -------- -------");
    for (std::int32_t a = 1; a <= nall; ++a) {
      const Allele_result& e = r.alleles[ix(a)];
      const std::string al = " " + wrall(alleles.alleles[ix(a)], 3);
      const auto pline = [&](double f, double sd, double z, const char* tag) {
        outstream::line(al + "  " + fw(f, 9, 4) + "  " + fw(e.p, 8, 4) + "  " + fw(sd, 8, 4) + "  " +
                        fw(z, 8, 2) + "  " + pstring(statfuns::chip(z * z, 1)) + "  " + tag);
      };
      pline(e.pm, e.sdm, e.zm, "MQLS");
      pline(e.pw, e.sdw, e.zw, "WQLS");
      outstream::line(al + "   " + "  " + fw(e.pc, 6, 4) + "  " + "  " + fw(e.pn, 6, 4) + "  " + "  " +
                      fw(e.sdc, 6, 4) + "  " + fw(e.zc, 8, 2) + "  " +
                      pstring(statfuns::chip(e.zc * e.zc, 1)) + "  corrX2");
    }
    outstream::line();
    outstream::line("MQLS statistic        = " + fw(r.qm, 8, 2) + " (P = " + pstring(r.pm) + ")");
    outstream::line("WQLS statistic        = " + fw(r.qw, 8, 2) + " (P = " + pstring(r.pw) + ")");
    if (dataset_wide)
      outstream::line("Corrected chi-square  = " + fw(r.x2c, 8, 2) + " (P = " + pstring(r.pc) + ")");
  } else if (markerscan::summary_level(plevel)) {
    const bool wqls = o.mode == 2;
    summary_line(name, r.n, nall, wqls ? r.qw : r.qm, wqls ? r.pw : r.pm, wqls ? "WQLS" : "MQLS", true,
                 {});
  }
}

void heading(std::string_view name, std::int32_t plevel) {
  if (plevel < 1) return;
  outstream::line();
  outstream::line("MQLS results for: " + name_field(name));
  outstream::line();
}

void second_case(std::string_view name, const Result& r, std::int32_t nall, const Mqls_options& o,
                 std::int32_t plevel) {
  if (plevel >= 1) {
    outstream::line("NOTE:  Marker \"" + std::string(text::trim(name)) + "\" is uninformative: " +
                    iw(r.na, 0) + " affecteds.");
  } else if (markerscan::summary_level(plevel)) {
    summary_line(name, r.n, nall, 0.0, 1.0, o.mode == 2 ? "WQLS" : "MQLS", false, "-     ");
  }
}

}  // namespace blocks

}  // namespace mqls

using namespace mqls;

namespace {

// One pedigree's own test of allele a by unconditional gene dropping
// (verbosity 2): the pedigree's BLUE frequency against its weighted case
// frequency.
void pedigree_test(std::int32_t k, std::int32_t a, const blocks::Block& b, const blocks::Allele_sums& s,
                   const std::vector<std::int32_t>& typed, const ped_class::Ped_data& work,
                   const alleles_class::Allele_data& alleles, std::int32_t iter, Result& r) {
  if (iter < 1 || b.s1a == 0.0 || b.s11 == 0.0) return;
  const double l = s.s1x / b.s11, rr = s.sax / b.s1a;
  const double v = (b.saa / (b.s1a * b.s1a) - 1.0 / b.s11) * l * (1.0 - l) / 2.0;
  if (!(v > 0.0)) return;
  const double q0 = (l - rr) * (l - rr) / v;
  const std::int32_t base = work.num[ix(k - 1)];
  const std::int32_t size = work.num[ix(k)] - base;
  if (ws.drop.size() < ix(size + 1)) ws.drop.resize(ix(size + 1));
  montecarlo::Mc_counts c;
  double mean = 0.0, ss = 0.0;
  for (std::int64_t rep = 1; rep <= iter && interrupt::irupt == 0; ++rep) {
    simped(k, work, alleles, ws.drop);
    double s1 = 0.0, sa = 0.0;
    for (std::int32_t j = 1; j <= b.nt; ++j) {
      const auto& g = ws.drop[ix(typed[ix(j)] - base)];
      const double xv = ((g[0] == a) + (g[1] == a)) / 2.0;
      s1 += b.psi1[ix(j)] * xv;
      sa += b.psia[ix(j)] * xv;
    }
    const double d = s1 / b.s11 - sa / b.s1a;
    const double rd = static_cast<double>(rep);
    ss += (rd - 1.0) * (d - mean) * (d - mean) / rd;
    mean += (d - mean) / rd;
    const double qv = d * d / v;
    montecarlo::mccount(c, qv > q0 || (qv == q0 && rngs::random() > 0.5));
  }
  const double emp = c.n > 0 ? static_cast<double>(c.a) / static_cast<double>(c.n) : 1.0;
  const double asy = statfuns::chip(q0, 1);
  r.pedigrees.push_back({k, a, asy, emp});
  std::string ped = work.pedigree[ix(k)].substr(0, 12);
  ped.resize(12, ' ');
  outstream::line(ped + " " + wrall(alleles.alleles[ix(a)], 3) + "  " + "  " + fw(l, 6, 4) +
                  "  " + fw(rr, 6, 4) + "  " + fw(std::sqrt(v), 6, 4) + "  " +
                  fw(std::sqrt(ss / static_cast<double>(iter)), 6, 4) + " " + pstring(asy) + " " +
                  pstring(emp) + " " + iw(iter, 7));
}

}  // namespace

namespace {

// The block of pedigree k's typed members at this marker, from the cache
// (the block of every member that can be typed, or the last other one) or
// built afresh; null when nobody is typed.
// mqls::invert without its messages, for a block built off the calling
// thread: false when not even a pseudo-inverse could be had.
bool quiet_invert(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv) {
  for (std::int64_t t = 1; t <= kinship::kinsize(n); ++t)
    if (!std::isfinite(a[ix(t)])) return false;
  double logdet = 0.0;
  int ifault = 0;
  inverses::syminv(a, n, ainv, logdet, ifault, popgen_kinship::pivot_tolerance);
  if (ifault == 0) return true;
  std::int32_t rank = 0;
  int ifail = 0;
  inverses::geninv(a, n, ainv, logdet, rank, ifail);
  return ifail == 0;
}

blocks::Block* typed_block(std::int32_t k, const ped_class::Ped_data& work, bool coded, Workspace& ws) {
  const std::int32_t base = work.num[ix(k - 1)];
  const std::int32_t size = work.num[ix(k)] - base;
  std::int32_t nt = 0, eligible = 0;
  std::uint64_t bits = 0;
  for (std::int32_t j = 1; j <= size; ++j) {
    const std::int32_t i = base + j;
    const bool first_twin = work.imztwin[ix(i)] == basics::missing;
    eligible += first_twin;
    const bool typed =
        first_twin && (coded ? ws.codes[ix(i)] != 0 : allele_frequencies::observed(ws.column, i, work));
    if (typed) {
      ws.typed[ix(++nt)] = i;
      if (j <= 64) bits |= std::uint64_t{1} << (j - 1);
    }
  }
  if (nt == 0) return nullptr;
  // Up to 64 members the typed set is its bits; a larger pedigree's is
  // compared member by member.
  const bool small = size <= 64;
  const auto matches = [&](const blocks::Block& b) {
    if (small) return b.nt == nt && b.typed_bits == bits;
    bool same = b.nt == nt;
    for (std::int32_t j = 1; same && j <= nt; ++j) same = b.members[ix(j)] == ws.typed[ix(j)];
    return same;
  };
  blocks::Block* found = nullptr;
  std::int32_t slot = -1;  // the kept slot being filled
  if (nt == eligible) {
    found = &full[ix(k)];
    if (matches(*found)) return found;
    // The scan's blocks are shared: only the calling thread builds them.
    if (!calling_thread(ws)) found = &ws.scratch;
  } else {
    // A few typed sets with someone missing are kept per pedigree, the
    // oldest making room.
    if (ws.partial_generation != cache_generation || ws.kept.size() != full.size()) {
      ws.kept.assign(full.size(), {});
      ws.partial.assign(full.size() * partial_sets, {});
      ws.partial_generation = cache_generation;
    }
    Kept_sets& kept = ws.kept[ix(k)];
    blocks::Block* const slots = ws.partial.data() + ix(k - 1) * partial_sets;
    for (std::int32_t s = 0; s < kept.count; ++s)
      if (kept.nt[s] == nt && (small ? kept.bits[s] == bits : matches(slots[s]))) return &slots[s];
    slot = kept.next;
    kept.next = (kept.next + 1) % static_cast<std::int32_t>(partial_sets);
    kept.count = std::max(kept.count, slot + 1);
    found = &slots[slot];
  }
  blocks::Block& b = *found;
  // Typed members first in storage order, the untyped part from the end
  // backwards.
  std::int32_t t1 = 0, nu = 0, nak = 0;
  for (std::int32_t j = 1; j <= size; ++j) {
    const std::int32_t i = base + j;
    if (t1 < nt && ws.typed[ix(t1 + 1)] == i) {
      ws.flags[ix(j)] = 1;
      ++t1;
      ws.y[ix(t1)] = score[ix(i)];
      ws.abuf[ix(t1)] = cls[ix(i)] == 2 ? 1.0 : 0.0;
      nak += cls[ix(i)] == 2;
    } else {
      ws.flags[ix(j)] = 0;
      ws.y[ix(size - nu)] = score[ix(i)];
      ++nu;
    }
  }
  const auto elements = ix(kinship::kinsize(size) + 1);
  if (ws.phi.size() < elements) ws.phi.resize(elements);
  kinship::kinship(k, work, std::span<double>(ws.phi));
  bool inverted = true;
  if (calling_thread(ws))
    blocks::build(size, ws.flags, ws.phi, ws.phitt, ws.y, nt, ws.abuf, b, mqls::invert);
  else
    blocks::build(size, ws.flags, ws.phi, ws.phitt, ws.y, nt, ws.abuf, b,
                  [&](const std::vector<double>& a, std::int32_t m, std::vector<double>& ainv) {
                    inverted = quiet_invert(a, m, ainv);
                  });
  b.members.assign(ws.typed.begin(), ws.typed.begin() + nt + 1);
  b.typed_bits = small ? bits : 0;
  b.na = nak;
  b.y.assign(ws.y.begin(), ws.y.begin() + nt + 1);
  if (!inverted) {
    // Never served again: the marker goes to the calling thread, which
    // reports the failure.
    ws.failed = true;
    b.nt = -1;
  }
  if (slot >= 0) {
    ws.kept[ix(k)].nt[slot] = b.nt;
    ws.kept[ix(k)].bits[slot] = b.typed_bits;
  }
  return &b;
}

void block_step(std::int32_t k, const blocks::Block& b, const ped_class::Ped_data& work,
                const alleles_class::Allele_data& alleles, const Mqls_options& o, bool coded, bool need_xx,
                std::int32_t plevel, blocks::Totals& t, Result& r, Workspace& ws);

// The second allele of a two-allele marker: 1 - X in every typed member.
void second_allele(blocks::Totals& t, const Result& r) {
  blocks::Allele_sums& t1 = t.alleles[1];
  blocks::Allele_sums& t2 = t.alleles[2];
  t2.s1x = t.s11 - t1.s1x;
  t2.sax = t.s1a - t1.sax;
  t2.swx = t.sw - t1.swx;
  t2.sxx = t.s11 - 2.0 * t1.s1x + t1.sxx;
  t.tcount[2] = 2.0 * static_cast<double>(r.n) - t.tcount[1];
  t.ccount[2] = 2.0 * static_cast<double>(r.na) - t.ccount[1];
}

// One pedigree's part of the marker: its block's sums, and its alleles'
// (only the first allele's for a coded marker, the second following at the
// end).
void pedigree_step(std::int32_t k, const ped_class::Ped_data& work, const alleles_class::Allele_data& alleles,
                   const Mqls_options& o, bool coded, bool need_xx, std::int32_t plevel, blocks::Totals& t,
                   Result& r, Workspace& ws) {
  const blocks::Block* bp = typed_block(k, work, coded, ws);
  if (bp == nullptr) return;
  block_step(k, *bp, work, alleles, o, coded, need_xx, plevel, t, r, ws);
}

// A block's part of the marker (k its pedigree, for the per-pedigree test).
void block_step(std::int32_t k, const blocks::Block& b, const ped_class::Ped_data& work,
                const alleles_class::Allele_data& alleles, const Mqls_options& o, bool coded, bool need_xx,
                std::int32_t plevel, blocks::Totals& t, Result& r, Workspace& ws) {
  const std::int32_t nt = b.nt;
  // Room for the block's typed (the dataset-wide block is larger than any
  // pedigree).
  for (auto* v : {&ws.k1, &ws.k2})
    if (v->size() < ix(nt + 1)) v->resize(ix(nt + 1));
  if (ws.x.size() < ix(nt + 1)) ws.x.resize(ix(nt + 1));
  blocks::add(b, t);
  r.na += b.na;
  r.n += nt;
  if (plevel >= 3) blocks::listing(work, b.members, b, b.y);
  const std::int32_t nall = alleles.nall;
  if (coded) {
    for (std::int32_t j = 1; j <= nt; ++j) ws.k1[ix(j)] = ws.k2[ix(j)] = 0;
  } else {
    for (std::int32_t j = 1; j <= nt; ++j) {
      std::int32_t k1 = 0, k2 = 0;
      allele_frequencies::get_namedgeno(ws.column, b.members[ix(j)], work, alleles, k1, k2);
      ws.k1[ix(j)] = k1;
      ws.k2[ix(j)] = k2;
    }
  }
  for (std::int32_t a = 1; a <= (coded ? 1 : nall); ++a) {
    blocks::Allele_sums s;
    double copies = 0.0, case_copies = 0.0;
    for (std::int32_t j = 1; j <= nt; ++j) {
      const double cp = coded ? 2.0 * dose[ws.codes[ix(b.members[ix(j)])]]
                              : static_cast<double>((ws.k1[ix(j)] == a) + (ws.k2[ix(j)] == a));
      ws.x[ix(j)] = cp / 2.0;
      copies += cp;
      case_copies += b.a[ix(j)] * cp;
    }
    blocks::allele_sums(b, ws.x, need_xx, s);
    t.tcount[ix(a)] += copies;
    t.ccount[ix(a)] += case_copies;
    blocks::Allele_sums& ta = t.alleles[ix(a)];
    ta.s1x += s.s1x;
    ta.sxx += s.sxx;
    ta.sax += s.sax;
    ta.swx += s.swx;
    if (plevel >= 2 && k > 0) pedigree_test(k, a, b, s, b.members, work, alleles, o.iter, r);
  }
}

// The scan's pedigrees with every member that can be typed typed, laid out
// flat over the dataset: each member's Ψ1, ΨA and W from its pedigree's
// full block, the blocks' inverses one after another, and the blocks'
// summed sums.  A marker's first-allele sums over these pedigrees are then
// a few passes down the genotype codes; a pedigree with a member missing
// at the marker is taken out again and done on its own.
typedef double v4d __attribute__((vector_size(32)));

struct Flat {
  bool ready = false;
  std::vector<double> psi1, psia, w, a, typable;  // [1..nobs]
  std::vector<double> psi;                        // the full blocks' inverses
  std::vector<std::int64_t> psi_at;               // [k] start of pedigree k's in psi
  std::vector<std::int32_t> pedigrees;            // active pedigrees with a full block
  std::vector<std::int32_t> sizes;                // the typed of each of those blocks
  // Runs of four of those pedigrees of one size (first: the place of the
  // run's first in pedigrees), their inverses interleaved from psi4[at]
  // (each element of the four in turn): their four forms are summed side
  // by side, each exactly as on its own.
  // Their members likewise: member i of the four in turn from
  // members4[member_at + 4 i].
  struct Quad {
    std::size_t first = 0, at = 0, member_at = 0;
    std::int32_t nt = 0;
  };
  std::vector<Quad> quads;
  std::vector<double> psi4;
  std::vector<std::int32_t> members4;
  std::vector<std::int32_t> members;              // the full blocks' members, block after block
  blocks::Totals sums;                            // scalar sums of the full blocks
  std::int64_t n = 0, na = 0;
};
Flat flat;

void prepare_flat(const ped_class::Ped_data& work) {
  flat = Flat{};
  const auto nobs = ix(work.nobs + 1);
  for (auto* v : {&flat.psi1, &flat.psia, &flat.w, &flat.a, &flat.typable}) v->assign(nobs, 0.0);
  flat.psi_at.assign(ix(work.nped + 1), -1);
  flat.psi.assign(1, 0.0);
  // Every member typed: the codes of a marker no one lacks.
  std::vector<std::uint8_t> keep = ws.codes;
  ws.codes.assign(nobs, 1);
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1 || work.num[ix(k)] == work.num[ix(k - 1)]) continue;
    const blocks::Block* b = typed_block(k, work, true, ws);
    if (b == nullptr) continue;
    flat.pedigrees.push_back(k);
    flat.sizes.push_back(b->nt);
    blocks::add(*b, flat.sums);
    flat.n += b->nt;
    flat.na += b->na;
    flat.psi_at[ix(k)] = static_cast<std::int64_t>(flat.psi.size());
    flat.psi.insert(flat.psi.end(), b->psi.begin() + 1, b->psi.begin() + 1 + kinship::kinsize(b->nt));
    flat.members.insert(flat.members.end(), b->members.begin() + 1, b->members.begin() + 1 + b->nt);
    for (std::int32_t j = 1; j <= b->nt; ++j) {
      const auto i = ix(b->members[ix(j)]);
      flat.psi1[i] = b->psi1[ix(j)];
      flat.psia[i] = b->psia[ix(j)];
      flat.w[i] = b->w[ix(j)];
      flat.a[i] = b->a[ix(j)];
      flat.typable[i] = 1.0;
    }
  }
  ws.codes = std::move(keep);
  const std::size_t np = flat.pedigrees.size();
  std::size_t from = 0;  // the first member of pedigree b in members
  for (std::size_t b = 0; b < np;) {
    const std::int32_t nt = flat.sizes[b];
    if (b + 4 > np || flat.sizes[b + 1] != nt || flat.sizes[b + 2] != nt || flat.sizes[b + 3] != nt) {
      from += ix(nt);
      ++b;
      continue;
    }
    flat.quads.push_back({b, flat.psi4.size(), flat.members4.size(), nt});
    for (std::int64_t e = 0; e < kinship::kinsize(nt); ++e)
      for (std::size_t l = 0; l < 4; ++l)
        flat.psi4.push_back(flat.psi[ix(flat.psi_at[ix(flat.pedigrees[b + l])] + e)]);
    for (std::size_t i = 0; i < ix(nt); ++i)
      for (std::size_t l = 0; l < 4; ++l) flat.members4.push_back(flat.members[from + l * ix(nt) + i]);
    from += 4 * ix(nt);
    b += 4;
  }
  flat.ready = true;
}

// The first allele's sums over members 1..nobs of the flat layout from
// their genotype codes, four running sums of each kind.  On x86-64 built
// twice, for the wide vector units where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void flat_sums(std::int32_t nobs, const std::uint8_t* codes, double& s1x, double& sax, double& swx,
               double& copies, double& case_copies) {
  const double* psi1 = flat.psi1.data();
  const double* psia = flat.psia.data();
  const double* wv = flat.w.data();
  const double* av = flat.a.data();
  const double* typable = flat.typable.data();
  v4d a1 = {}, aa = {}, aw = {}, ac = {}, acc = {};
  std::int32_t i = 1;
  for (; i + 3 <= nobs; i += 4) {
    v4d v, x1, xa, xw, xc, xt;
    for (int l = 0; l < 4; ++l) v[l] = dose[codes[i + l]];
    __builtin_memcpy(&x1, psi1 + i, sizeof x1);
    __builtin_memcpy(&xa, psia + i, sizeof xa);
    __builtin_memcpy(&xw, wv + i, sizeof xw);
    __builtin_memcpy(&xc, av + i, sizeof xc);
    __builtin_memcpy(&xt, typable + i, sizeof xt);
    v *= xt;
    a1 += x1 * v;
    aa += xa * v;
    aw += xw * v;
    ac += v;
    acc += xc * v;
  }
  const auto total = [](const v4d& x) { return (x[0] + x[1]) + (x[2] + x[3]); };
  s1x = total(a1), sax = total(aa), swx = total(aw), copies = total(ac), case_copies = total(acc);
  for (; i <= nobs; ++i) {
    const double v = dose[codes[i]] * typable[i];
    s1x += psi1[i] * v;
    sax += psia[i] * v;
    swx += wv[i] * v;
    copies += v;
    case_copies += av[i] * v;
  }
}

// The forms x'Ψx of the flat layout's runs of four pedigrees of one size
// side by side (one lane each), with the operations of the form of one
// pedigree on its own: codes the marker's genotype codes, lanes room for
// 4 nt doses of the largest run, own room for four forms a run.  All runs
// in one call: their forms are small, and one call a run cost about as
// much as the forms.  As flat_sums, built twice on x86-64.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void quad_forms(const std::uint8_t* codes, double* lanes, double* own) {
  for (const Flat::Quad& g : flat.quads) {
    const auto n = static_cast<std::size_t>(g.nt);
    const double* psi = flat.psi4.data() + g.at;
    const std::int32_t* member = flat.members4.data() + g.member_at;
    for (std::size_t e = 0; e < 4 * n; ++e) lanes[e] = dose[codes[member[e]]];
    v4d sum = {};
    for (std::size_t i = 0; i < n; ++i) {
      v4d xi, a, xj;
      __builtin_memcpy(&xi, lanes + 4 * i, sizeof xi);
      v4d row = {};
      for (std::size_t j = 0; j < i; ++j) {
        __builtin_memcpy(&a, psi, sizeof a);
        __builtin_memcpy(&xj, lanes + 4 * j, sizeof xj);
        psi += 4;
        row += a * xj;
      }
      __builtin_memcpy(&a, psi, sizeof a);
      psi += 4;
      sum += xi * (2.0 * row + a * xi);
    }
    __builtin_memcpy(own, &sum, sizeof sum);
    own += 4;
  }
}

void flat_marker(const ped_class::Ped_data& work, bool need_xx, blocks::Totals& t, Result& r, Workspace& ws) {
  if (ws.seen.size() != ix(work.nped + 1)) ws.seen.assign(ix(work.nped + 1), 0);
  ++ws.stamp;
  ws.other.clear();
  const std::uint8_t* codes = ws.codes.data();
  const std::int32_t nobs = work.nobs;
  const double* typable = flat.typable.data();
  // The sums over every member that can be typed (a missing one adds 0);
  // then the pedigrees that miss someone at this marker (their full-block
  // weights are taken out below).
  double s1x = 0.0, sax = 0.0, swx = 0.0, copies = 0.0, case_copies = 0.0;
  flat_sums(nobs, codes, s1x, sax, swx, copies, case_copies);
  for (std::int32_t j = 1; j <= nobs; ++j) {
    // Eight codes at a time: most words hold no 0.
    if (j + 8 <= nobs + 1) {
      std::uint64_t word = 0;
      __builtin_memcpy(&word, codes + j, sizeof word);
      if (((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) == 0) {
        j += 7;
        continue;
      }
    }
    if (codes[j] == 0 && typable[j] != 0.0) [[unlikely]] {
      const std::int32_t k = work.pedno[ix(j)];
      if (ws.seen[ix(k)] != ws.stamp) {
        ws.seen[ix(k)] = ws.stamp;
        ws.other.push_back(k);
      }
    }
  }
  t.saphia += flat.sums.saphia;
  t.s1phia += flat.sums.s1phia;
  t.s1phi1 += flat.sums.s1phi1;
  t.s11 += flat.sums.s11;
  t.s1a += flat.sums.s1a;
  t.saa += flat.sums.saa;
  t.swphiw += flat.sums.swphiw;
  t.sw += flat.sums.sw;
  r.n += flat.n;
  r.na += flat.na;
  for (const std::int32_t k : ws.other) {
    if (flat.psi_at[ix(k)] < 0) continue;
    const blocks::Block& b = full[ix(k)];
    t.saphia -= b.saphia;
    t.s1phia -= b.s1phia;
    t.s1phi1 -= b.s1phi1;
    t.s11 -= b.s11;
    t.s1a -= b.s1a;
    t.saa -= b.saa;
    t.swphiw -= b.swphiw;
    t.sw -= b.sw;
    r.n -= b.nt;
    r.na -= b.na;
    for (std::int32_t j = 1; j <= b.nt; ++j) {
      const auto i = ix(b.members[ix(j)]);
      const double v = dose[codes[i]];
      s1x -= flat.psi1[i] * v;
      sax -= flat.psia[i] * v;
      swx -= flat.w[i] * v;
      copies -= v;
      case_copies -= flat.a[i] * v;
    }
  }
  double sxx = 0.0;
  if (need_xx) {
    // The full blocks' inverses and members lie one after another, in
    // the order of flat.pedigrees.
    const double* psi = flat.psi.data() + 1;
    const std::int32_t* member = flat.members.data();
    if (ws.doses.size() < ix(4 * work.maxact)) ws.doses.resize(ix(4 * work.maxact));
    if (ws.quad_own.size() < 4 * flat.quads.size()) ws.quad_own.resize(4 * flat.quads.size());
    quad_forms(codes, ws.doses.data(), ws.quad_own.data());
    std::size_t next_quad = 0;
    for (std::size_t b = 0; b < flat.pedigrees.size(); ++b) {
      const std::int32_t nt = flat.sizes[b];
      if (next_quad < flat.quads.size() && flat.quads[next_quad].first == b) {
        const double* own = ws.quad_own.data() + 4 * next_quad++;
        for (std::size_t l = 0; l < 4; ++l)
          if (ws.seen[ix(flat.pedigrees[b + l])] != ws.stamp) sxx += own[l];
        psi += 4 * kinship::kinsize(nt);
        member += 4 * nt;
        b += 3;
        continue;
      }
      if (ws.seen[ix(flat.pedigrees[b])] == ws.stamp) {
        psi += kinship::kinsize(nt);
        member += nt;
        continue;
      }
      // The pedigree's doses first: its form then reads them in turn
      // rather than looking each up again in every row.
      double* const x = ws.doses.data();
      for (std::int32_t i = 0; i < nt; ++i) x[i] = dose[codes[member[i]]];
      // Each pedigree's form summed on its own, so that the pedigrees'
      // sums need not wait for one another.
      double own = 0.0;
      for (std::int32_t i = 0; i < nt; ++i) {
        const double xi = x[i];
        double row = 0.0;
        for (std::int32_t j = 0; j < i; ++j) row += *psi++ * x[j];
        own += xi * (2.0 * row + *psi++ * xi);
      }
      sxx += own;
      member += nt;
    }
  }
  blocks::Allele_sums& t1 = t.alleles[1];
  t1.s1x += s1x;
  t1.sax += sax;
  t1.swx += swx;
  t1.sxx += sxx;
  t.tcount[1] += 2.0 * copies;
  t.ccount[1] += 2.0 * case_copies;
}

}  // namespace

namespace {

// The codes of a marker of two alleles whose column w.column is named for
// (named_codes): from its .bed record while the SNP is still one, else from
// the written columns; false when they are not to be had as codes.
bool genotype_codes(std::int32_t q, const ped_class::Ped_data& work, const alleles_class::Allele_data& alleles,
                    Workspace& w) {
  const std::int32_t record = pending_snps::record_at(q, work);
  if (record == 0) return allele_frequencies::named_codes(w.column, work, alleles, w.codes);
  allele_frequencies::record_named_codes(w.column, work, record, w.codes);
  return true;
}

// Room for the blocks of pedigrees of up to maxact members.
void size_room(Workspace& w, std::int64_t maxact) {
  for (auto* v : {&w.x, &w.y, &w.abuf}) v->resize(ix(maxact + 1));
  for (auto* v : {&w.k1, &w.k2, &w.flags, &w.typed}) v->resize(ix(maxact + 1));
}

// What the scan keeps, made at its first marker: each member's class and
// score, and per pedigree the block of all its members that can be typed
// (with flat_layout, their flat layout too).
void scan_cache(const Mqls_options& o, const ped_class::Ped_data& work, bool flat_layout) {
  const std::lock_guard<std::mutex> hold(cache_lock);
  if (markerscan::current_scan == 0 || cache_scan != markerscan::current_scan || cache_work != &work ||
      !same_options(cache_options, o) || full.size() != ix(work.nped + 1) ||
      score.size() != ix(work.nobs + 1)) {
    full.assign(ix(work.nped + 1), blocks::Block{});
    const double u = blocks::unaffected_score(o.prevalence);
    cls.assign(ix(work.nobs + 1), 0);
    score.assign(ix(work.nobs + 1), 0.0);
    for (std::int32_t i = 1; i <= work.nobs; ++i) {
      const std::int32_t c = blocks::phenotype(work, i, o);
      cls[ix(i)] = static_cast<std::int8_t>(c == 2 ? 2 : (c == 1 ? 1 : 0));
      score[ix(i)] = c == 2 ? 1.0 : (c == 1 ? u : 0.0);
    }
    flat.ready = false;
    cache_scan = markerscan::current_scan;
    cache_work = &work;
    cache_options = o;
    ++cache_generation;
  }
  if (flat_layout && !flat.ready) {
    size_room(ws, work.maxact);
    prepare_flat(work);
  }
}

// The sums of a marker with at least one typed member and two or more
// alleles into t and r (counts), in room w; false when the marker is not
// one of two alleles given as codes (then every allele was summed).  The
// scan's cache is made here, at its first marker.
bool marker_sums(const Mqls_options& o, std::int32_t q, const ped_class::Ped_data& work,
                 const alleles_class::Allele_data& alleles, std::int32_t plevel, Workspace& w,
                 blocks::Totals& t, Result& r) {
  allele_frequencies::named_column(q, work, alleles, w.column);
  // A two-allele marker whose genotypes come as codes (1 = 1/1, 2 = 1/2,
  // 3 = 2/2, 0 none): the second allele's sums follow from the first's.
  // (At verbosity 2 every allele has its own per-pedigree test.)
  // A SNP still held as a .bed record gives its codes from the record.
  const bool coded = alleles.nall == 2 && plevel < 2 && genotype_codes(q, work, alleles, w);
  const bool need_xx = o.variance != 1 || plevel >= 2;
  size_room(w, work.maxact);
  scan_cache(o, work, coded);
  if (coded) {
    flat_marker(work, need_xx, t, r, w);
    for (const std::int32_t k : w.other)
      pedigree_step(k, work, alleles, o, coded, need_xx, plevel, t, r, w);
    second_allele(t, r);
  } else {
    for (std::int32_t k = 1; k <= work.nped; ++k)
      if (work.actset[ix(k)] >= 1) pedigree_step(k, work, alleles, o, coded, need_xx, plevel, t, r, w);
  }
  return coded;
}

// Whether the marker's whole pedigree matrix fits (the largest active
// pedigree's packed matrix); an error otherwise.
bool fits(const ped_class::Ped_data& work, bool report) {
  const std::int64_t maxact = work.maxact;
  if (maxact * (maxact + 1) < (std::int64_t{1} << 30)) return true;
  if (report)
    outstream::line("ERROR: Unable to allocate memory for " + iw(maxact * (maxact + 1) / 2, 0) +
                    " correlations.");
  return false;
}

// The marker's tests from its sums, printed.
void report(const blocks::Totals& t, const alleles_class::Allele_data& alleles, const Mqls_options& o,
            std::string_view name, double& p, std::int32_t plevel, Result& r) {
  if (r.na == 0 || r.na == r.n) {
    blocks::second_case(name, r, alleles.nall, o, plevel);
    return;
  }
  blocks::finish(t, alleles, o, name, false, r, plevel);
  p = o.mode == 2 ? r.pw : r.pm;
}

}  // namespace

void domqls(const Mqls_options& o, std::int32_t q, std::string_view name, ped_class::Ped_data& work,
            const alleles_class::Allele_data& alleles, double& p, std::int32_t plevel, Result* result) {
  Result own;
  Result& r = result != nullptr ? *result : own;
  r = Result{};
  p = basics::missing_real;
  const std::int32_t nall = alleles.nall;
  const char* label = o.mode == 2 ? "WQLS" : "MQLS";
  if (alleles.ntyped == 0 || nall < 2) {
    if (plevel >= 1) uninformative_note(name);
    else if (markerscan::summary_level(plevel))
      summary_line(name, 0, nall, 0.0, 1.0, label, false, "-     ");
    return;
  }
  if (!fits(work, true)) return;
  blocks::heading(name, plevel);
  if (plevel >= 2 && o.iter >= 1) {
    outstream::line("Pedigree    Allele  Freq    E(Freq)  ASE    Emp SE  Asy P  Emp P   Iters");
    outstream::line("----------  ------  ------  ------- ------  ------ ------ ------ -------");
  }
  blocks::Totals t = blocks::totals(nall);
  (void)marker_sums(o, q, work, alleles, plevel, ws, t, r);
  report(t, alleles, o, name, p, plevel, r);
}

namespace mqls {

struct Ahead_work {
  Workspace w;
};

Ahead_room::Ahead_room() : work(std::make_unique<Ahead_work>()) {}
Ahead_room::~Ahead_room() = default;
Ahead_room::Ahead_room(Ahead_room&&) noexcept = default;
Ahead_room& Ahead_room::operator=(Ahead_room&&) noexcept = default;
void Ahead_room::release() { work.reset(); }

void domqls_ahead(const Mqls_options& o, std::int32_t q, std::string_view name, std::int32_t loctyp,
                  std::int32_t freqmode, const ped_class::Ped_data& work, std::int32_t plevel, Ahead_room& room,
                  Ahead_marker& out) {
  out.ready = false;
  alleles_class::Allele_data& fr = out.alleles;
  if (fr.alleles.empty()) alleles_class::setup_freq(10, fr);
  freq(q, loctyp, freqmode, work, fr);
  // Not a marker that prints something of its own (none typed, one
  // allele, the per-pedigree tests of verbosity 2, a pedigree too large).
  if (fr.ntyped == 0 || fr.nall < 2 || plevel >= 2 || !fits(work, false)) return;
  blocks::Totals& t = out.totals;
  const auto slots = ix(fr.nall + 1);
  t.saphia = t.s1phia = t.s1phi1 = t.s11 = t.s1a = t.saa = t.swphiw = t.sw = 0.0;
  t.alleles.assign(slots, blocks::Allele_sums{});
  t.tcount.assign(slots, 0.0);
  t.ccount.assign(slots, 0.0);
  Result& r = out.counts;
  r.n = r.na = r.ncase = 0;
  Workspace& w = room.work->w;
  w.failed = false;
  (void)marker_sums(o, q, work, fr, plevel, w, t, r);
  out.ready = !w.failed;
  // Up to the summary lines the tests and their line are had here too.
  out.tested = out.ready && plevel <= 0 && r.na != 0 && r.na != r.n;
  out.line.clear();
  if (!out.tested) return;
  blocks::outcome(t, fr, o, r);
  if (!markerscan::summary_level(plevel)) return;
  const bool wqls = o.mode == 2;
  format_summary(name, r.n, fr.nall, wqls ? r.qw : r.qm, wqls ? r.pw : r.pm, wqls ? "WQLS" : "MQLS", true, {},
                 out.line);
}

}  // namespace mqls

void domqls(const Mqls_options& o, std::string_view name, const Ahead_marker& ahead, double& p,
            std::int32_t plevel) {
  if (ahead.tested) {
    outstream::put(ahead.line);
    p = o.mode == 2 ? ahead.counts.pw : ahead.counts.pm;
    return;
  }
  Result r;
  r.n = ahead.counts.n;
  r.na = ahead.counts.na;
  p = basics::missing_real;
  blocks::heading(name, plevel);
  report(ahead.totals, ahead.alleles, o, name, p, plevel, r);
}

// ---- the dataset-wide matrix -----------------------------------------------

namespace {

// The one block of the dataset-wide form, kept while its typed set stays.
blocks::Block big_block;
std::uint64_t big_scan = 0;
const ped_class::Ped_data* big_work = nullptr;
Mqls_options big_options;
std::vector<std::int32_t> big_typed;  // [1..nt] this marker's typed, dataset indices
std::vector<std::int32_t> big_mask, big_kept, big_typed_mask;
std::vector<double> big_phi, big_phitt, big_y, big_a;
// The active set big_phi was extracted for in this scan (emptied with the
// block).
std::vector<std::int32_t> big_phi_mask;
// The typed set of the block kept has a singular matrix: no test.
bool big_refused = false;

// The scan and the set of the last singular matrix reported, so that a
// scan reports each such set once, not at every marker.
std::uint64_t refused_scan = 0;
std::int32_t refused_hash = 0, refused_size = -1;
std::vector<std::int32_t> refused_excluded;
// The scan whose note of a ridged genomic matrix has been printed.
std::uint64_t ridge_noted_scan = 0;

}  // namespace

namespace mqls {

bool spans_ones(std::int32_t n, const std::vector<double>& phi, const std::vector<double>& psi1) {
  std::vector<double> back(ix(n + 1), 0.0);
  if (n >= blocks::large_block) {
    std::vector<double> v(psi1.begin() + 1, psi1.begin() + 1 + n), room;
    packed_products::multiply(phi, n, v, 1, back, room);
    back.insert(back.begin(), 0.0);
  } else {
    symmetric_matrix::postmult(n, psi1, phi, back);
  }
  for (std::int32_t j = 1; j <= n; ++j)
    if (!(std::fabs(back[ix(j)] - 1.0) <= 1e-6)) return false;
  return true;
}

bool beyond_rank(std::int32_t n) {
  return popgen_kinship::kinmat_rank_limit >= 0 && n > popgen_kinship::kinmat_rank_limit;
}

void singular_kinship(std::int32_t n) {
  const bool again = refused_scan == markerscan::current_scan && markerscan::current_scan != 0 &&
                     refused_hash == popgen_kinship::subset_hash && refused_size == popgen_kinship::subset_size &&
                     refused_excluded == popgen_kinship::subset_excluded;
  if (again) return;
  refused_scan = markerscan::current_scan;
  refused_hash = popgen_kinship::subset_hash;
  refused_size = popgen_kinship::subset_size;
  refused_excluded = popgen_kinship::subset_excluded;
  outstream::line("ERROR: Singular kinship matrix of " + iw(n, 0) + " typed individuals: no test.  A genomic");
  outstream::line("       matrix is singular over all the individuals it is made from, and of rank");
  outstream::line("       below its number of markers; \"set kin rid <r>\" adds a ridge r to its diagonal.");
}

void ridged_rank_note(std::int64_t n) {
  const std::int64_t r = popgen_kinship::kinmat_ridged_rank;
  if (r < 0 || r >= n - 1) return;
  if (ridge_noted_scan == markerscan::current_scan && markerscan::current_scan != 0) return;
  ridge_noted_scan = markerscan::current_scan;
  outstream::line("NOTE:  The kinship matrix is a genomic one of rank at most " + iw(r, 0) +
                  " made invertible by a ridge,");
  outstream::line("       below the " + iw(n, 0) + " individuals tested: WQLS weights them by its inverse, which the");
  outstream::line("       ridge dominates, and its P-values are then too large.  Use more markers than");
  outstream::line("       individuals for the matrix, or MQLS.");
}

bool dataset_inverse(const std::vector<std::int32_t>& keep, std::int32_t n, std::vector<double>& sub,
                     std::vector<double>& inverse, std::int32_t plevel) {
  kinship_io::get_kinship(static_cast<std::int32_t>(popgen_kinship::kinmat_nobs), n, keep, sub);
  if (beyond_rank(n)) {
    singular_kinship(n);
    return false;
  }
  inverse.resize(ix(kinship::kinsize(n) + 1));
  double logdet = 0.0;
  if (kininv(sub, n, inverse, logdet, plevel, popgen_kinship::Memo::use) != status::ok) return false;
  std::vector<double> ones(ix(n + 1), 1.0), psi1(ix(n + 1), 0.0);
  ones[0] = 0.0;
  symmetric_matrix::postmult(n, ones, inverse, psi1);
  if (spans_ones(n, sub, psi1)) return true;
  singular_kinship(n);
  return false;
}

void big_mqls(const Mqls_options& o, std::int32_t q, std::string_view name, ped_class::Ped_data& work,
              const alleles_class::Allele_data& alleles, double& p, std::int32_t plevel, Result* result) {
  Result own;
  Result& r = result != nullptr ? *result : own;
  r = Result{};
  p = basics::missing_real;
  const std::int32_t nall = alleles.nall;
  if (nall < 2) {
    blocks::second_case(name, r, nall, o, plevel);
    return;
  }
  const auto nobs = ix(work.nobs + 1);
  big_mask.assign(nobs, 0);
  if (work.untyped.size() < nobs) work.untyped.assign(nobs, 0);
  std::fill(work.untyped.begin(), work.untyped.end(), 0);
  allele_frequencies::named_column(q, work, alleles, ws.column);
  const bool coded = nall == 2 && genotype_codes(q, work, alleles, ws);
  std::int64_t n = 0;
  big_typed.assign(1, 0);
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      big_mask[ix(i)] = 1;
      ++n;
      const std::int32_t c = blocks::phenotype(work, i, o);
      if (c == 2) ++r.ncase;
      const bool typed = work.imztwin[ix(i)] == basics::missing &&
                         (coded ? ws.codes[ix(i)] != 0 : allele_frequencies::observed(ws.column, i, work));
      if (!typed) continue;
      work.untyped[ix(i)] = 1;
      big_typed.push_back(i);
      ++r.n;
      if (c == 2) ++r.na;
    }
  }
  if (r.na == 0 || r.na == r.n) {
    blocks::second_case(name, r, nall, o, plevel);
    return;
  }
  blocks::heading(name, plevel);
  if (n * (n + 1) >= (std::int64_t{1} << 30) || n >= (std::int64_t{1} << 29)) {
    outstream::line("ERROR: Unable to allocate memory for " + iw(n * (n + 1) / 2, 0) + " correlations.");
    return;
  }
  const auto nt = static_cast<std::int32_t>(r.n);
  if (big_scan != markerscan::current_scan || markerscan::current_scan == 0 || big_work != &work ||
      !same_options(big_options, o)) {
    big_block = blocks::Block{};
    big_refused = false;
    big_phi_mask.clear();
    big_scan = markerscan::current_scan;
    big_work = &work;
    big_options = o;
  }
  bool same = big_block.nt == nt;
  for (std::int32_t j = 1; same && j <= nt; ++j) same = big_block.members[ix(j)] == big_typed[ix(j)];
  if (!same) {
    // Kept positions 1..n in storage order; typed first, the rest of the
    // kept set from the end backwards.
    const double u = blocks::unaffected_score(o.prevalence);
    big_kept.assign(ix(n + 1), 0);
    big_y.assign(ix(n + 1), 0.0);
    big_a.assign(ix(nt + 1), 0.0);
    std::int32_t j = 0, t1 = 0, nu = 0;
    for (std::int32_t i = 1; i <= work.nobs; ++i) {
      if (big_mask[ix(i)] == 0) continue;
      ++j;
      const std::int32_t c = blocks::phenotype(work, i, o);
      const double score = c == 2 ? 1.0 : (c == 1 ? u : 0.0);
      if (work.untyped[ix(i)] == 1) {
        big_kept[ix(j)] = 1;
        ++t1;
        big_y[ix(t1)] = score;
        big_a[ix(t1)] = c == 2 ? 1.0 : 0.0;
      } else {
        big_y[ix(n - nu)] = score;
        ++nu;
      }
    }
    // The active set, and so its matrix, is that of the scan's last
    // extraction unless the scan or the set changed.
    if (markerscan::current_scan == 0 || big_phi_mask != big_mask) {
      kinship_io::get_kinship(work.nobs, static_cast<std::int32_t>(n), big_mask, big_phi);
      big_phi_mask = big_mask;
    }
    // The memo is keyed by the typed set itself: only an inverse of these
    // very individuals is ever read back for them.
    big_typed_mask.assign(nobs, 0);
    for (std::int32_t i = 1; i <= work.nobs; ++i) big_typed_mask[ix(i)] = work.untyped[ix(i)];
    kinship_io::name_subset(work.nobs, nt, big_typed_mask);
    if (beyond_rank(nt)) {
      // Singular for certain: not worth a pseudo-inverse.
      big_block = blocks::Block{};
      big_block.nt = nt;
      big_block.members = big_typed;
      big_refused = true;
    } else {
      bool inverted = true;
      blocks::build(static_cast<std::int32_t>(n), big_kept, big_phi, big_phitt, big_y, nt, big_a, big_block,
                    [&](const std::vector<double>& a, std::int32_t m, std::vector<double>& ainv) {
                      double logdet = 0.0;
                      inverted = kininv(a, m, ainv, logdet, plevel, popgen_kinship::Memo::use) == status::ok;
                    });
      big_block.members = big_typed;
      big_block.na = static_cast<std::int32_t>(r.na);
      big_block.y.assign(big_y.begin(), big_y.begin() + nt + 1);
      if (!inverted) {
        big_block = blocks::Block{};
        return;
      }
      // A pseudo-inverse serves only a matrix whose span holds the vector
      // of ones (typed duplicates, say); otherwise every weight and
      // P-value from it would be noise.
      big_refused = nt >= blocks::large_block ? !big_block.spans : !spans_ones(nt, big_phitt, big_block.psi1);
    }
  }
  if (big_refused) {
    singular_kinship(nt);
    if (plevel >= 1)
      outstream::line("NOTE:  Marker " + text::quoted(text::trim(name)) + " not tested.");
    else if (markerscan::summary_level(plevel))
      summary_line(name, r.n, nall, 0.0, 1.0, o.mode == 2 ? "WQLS" : "MQLS", false, "-     ");
    return;
  }
  if (o.mode == 2) ridged_rank_note(nt);
  blocks::Totals t = blocks::totals(nall);
  Result counts = r;
  block_step(0, big_block, work, alleles, o, coded, o.variance != 1, plevel, t, r, ws);
  r.n = counts.n;
  r.na = counts.na;
  if (coded) second_allele(t, r);
  blocks::finish(t, alleles, o, name, true, r, plevel);
  p = o.mode == 2 ? r.pw : r.pm;
}

}  // namespace mqls
