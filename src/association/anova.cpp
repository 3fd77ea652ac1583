#include "association/anova.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/as164.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_bits.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"
#include "sampling/genotype_probs.hpp"

using allele_frequencies::Named_column;
using allele_frequencies::named_column;
using allele_frequencies::named_genotype;
using allele_frequencies::named_walk;
using formatter::fw;
using formatter::iw;

namespace anova {

double lrstat(std::int32_t n, double tss, double rss) {
  if (!(tss > 0.0)) return 0.0;
  if (!(rss > 0.0)) return n * std::log(tss);
  return n * (std::log(tss) - std::log(rss));
}

std::int32_t testdf(std::int32_t q) { return q >= 2 ? q - 1 : 1; }

}  // namespace anova

namespace {

using basics::ix;
using basics::missing;
using basics::missing_real;

constexpr double tol = 1e-15;

// A counted member: its genotype's row (pedigree-relative for doanova's
// drop, the dataset index for cpganova's) and its trait value.
struct Counted {
  std::int32_t row = 0;
  double y = 0.0;
};

// The counted members of one pedigree: members[first, end).
struct Ped_range {
  std::int32_t k = 0;
  std::size_t first = 0, end = 0;
};

// Work storage of both routines, kept between markers so that a scan
// allocates only when a marker needs more room than any before it.
struct Anova_work : anova::Fit_room {
  std::vector<Counted> members;
  std::vector<Ped_range> peds;
  genedrop::genotype_set g;
  genedrop_sim::Cisimped_room ibdroom;   // doanova's drops conditioned on IBD at a marker
  std::vector<std::uint8_t> untyped;     // cpganova: 1 genotype not observed
  montecarlo::Mc_state mc;
  // The drop of a marker of two alleles 64 pseudosamples at once: doanova's
  // plans through each active pedigree (plans[k], for the scan under way),
  // cpganova's one plan through its pedigrees, the draw thresholds, the
  // batch's bits and the genotypes in it, and the classes of each of its
  // pseudosamples.
  std::vector<genedrop_bits::Plan> plans;
  std::uint64_t plans_scan = 0;
  genedrop_bits::Plan plan;
  std::vector<float> above;
  genedrop_bits::Batch batch;
  std::vector<genedrop_bits::Pair> bits;
  std::array<std::array<std::int32_t, 4>, 64> batch_members{};
  std::array<std::array<double, 4>, 64> batch_mean{}, batch_ss{};
};
Anova_work aw;

// The model's shape: nrows columns, the response in np = nrows + 1, the
// triangle of ncov elements; ngtp genotype classes.
struct Shape {
  std::int32_t mode = 1, nrows = 0, np = 1, ncov = 1, ngtp = 0;
};

Shape shape_of(std::int32_t mode, std::int32_t nall) {
  Shape s;
  s.mode = mode == 2 ? 2 : 1;
  s.ngtp = nall * (nall + 1) / 2;
  s.nrows = s.mode == 2 ? s.ngtp : nall;
  s.np = s.nrows + 1;
  s.ncov = s.np * (s.np + 1) / 2;
  return s;
}

inline std::int32_t gcol(std::int32_t j, std::int32_t k) {
  const std::int32_t lo = std::min(j, k), hi = std::max(j, k);
  return hi * (hi - 1) / 2 + lo;
}

// The classes of a marker of nall alleles, emptied; 1/c ready for n
// members.
void start_classes(anova::Fit_room& room, const Shape& s, std::int32_t nall, std::int32_t n) {
  const std::size_t size = ix(s.ngtp + 1);
  room.lo.resize(size);
  room.hi.resize(size);
  for (std::int32_t h = 1; h <= nall; ++h)
    for (std::int32_t l = 1; l <= h; ++l) {
      room.lo[ix(gcol(l, h))] = l;
      room.hi[ix(gcol(l, h))] = h;
    }
  room.members_of.assign(size, 0);
  room.mean_of.assign(size, 0.0);
  room.ss_of.assign(size, 0.0);
  if (room.inverse.size() < ix(n + 1)) {
    const std::size_t from = std::max<std::size_t>(room.inverse.size(), 1);
    room.inverse.resize(ix(n + 1));
    for (std::size_t c = from; c < room.inverse.size(); ++c) room.inverse[c] = 1.0 / static_cast<double>(c);
  }
}

void clear_classes(anova::Fit_room& room, const Shape& s) {
  for (std::int32_t g = 1; g <= s.ngtp; ++g) {
    room.members_of[ix(g)] = 0;
    room.mean_of[ix(g)] = room.ss_of[ix(g)] = 0.0;
  }
}

// A member of genotype j/k with trait value y into its class (the
// one-pass update of mean and sum of squares).
inline void add_to_class(anova::Fit_room& room, std::int32_t j, std::int32_t k, double y) {
  const std::size_t g = ix(gcol(j, k));
  const std::int32_t c = ++room.members_of[g];
  const double d = y - room.mean_of[g];
  room.mean_of[g] += d * room.inverse[ix(c)];
  room.ss_of[g] += d * (y - room.mean_of[g]);
}

// The pseudosamples of one marker of two alleles dropped 64 at once (see
// genedrop_bits): a batch of `count` from place `start`, the next to be
// taken; each pseudosample's draws are those the drop one at a time takes,
// so every pseudosample is the same.
struct Bit_drop {
  bool on = false;
  rngs::Place start;
  std::int32_t count = 0, next = 0, draws = 0;
};

// The members of counted range [first, end) into the classes of the
// batch's pseudosamples, from their genotypes in the batch (bits rows),
// each pseudosample's classes updated in member order as add_to_class
// updates them.
void add_batch(std::size_t first, std::size_t end, std::int32_t count) {
  using genedrop_bits::Word;
  const Word valid = count >= 64 ? genedrop_bits::all : (Word{1} << count) - 1;
  for (std::size_t c = first; c < end; ++c) {
    const Counted& x = aw.members[c];
    const genedrop_bits::Pair& b = aw.bits[ix(x.row)];
    // Classes 1/1, 1/2 and 2/2 (1, 2, 3).
    const std::array<Word, 3> in = {~b.high & valid, b.high & ~b.low & valid, b.low & valid};
    for (std::size_t g = 1; g <= 3; ++g) {
      for (Word w = in[g - 1]; w != 0; w &= w - 1) {
        const auto r = static_cast<std::size_t>(std::countr_zero(w));
        const std::int32_t n = ++aw.batch_members[r][g];
        double& mean = aw.batch_mean[r][g];
        const double d = x.y - mean;
        mean += d * aw.inverse[ix(n)];
        aw.batch_ss[r][g] += d * (x.y - mean);
      }
    }
  }
}

void clear_batch(std::int32_t count) {
  for (std::size_t r = 0; r < ix(count); ++r) {
    aw.batch_members[r] = {};
    aw.batch_mean[r] = {};
    aw.batch_ss[r] = {};
  }
}

// Pseudosample r of the batch into the classes.
void take_from_batch(std::int32_t r) {
  for (std::size_t g = 1; g <= 3; ++g) {
    aw.members_of[g] = aw.batch_members[ix(r)][g];
    aw.mean_of[g] = aw.batch_mean[ix(r)][g];
    aw.ss_of[g] = aw.batch_ss[ix(r)][g];
  }
}

// The next pseudosample from the batch, a new batch drawn first when the
// last is used up (make(b) drops it); the seeds are moved to the place
// reached only before a coin is drawn and when the loop ends.
template <class Make>
void next_from_batch(Bit_drop& b, rngs::Place& at, const montecarlo::Mc_counts& mc, std::int32_t iter,
                     std::int32_t mincnt, Make make) {
  if (b.next == b.count) {
    b.start = at;
    b.next = 0;
    b.count = montecarlo::mcahead(mc, iter, mincnt, 64);
    genedrop_bits::draw_batch(b.start, b.count, b.draws, aw.above, aw.batch);
    clear_batch(b.count);
    make(b);
  }
  take_from_batch(b.next);
  ++b.next;
  at = rngs::ahead(b.start, static_cast<std::int64_t>(b.next) * b.draws);
}

// doanova's drops through the active pedigrees for the scan under way
// (built on its first marker simulated, and on every call outside a
// scan).
void scan_plans(const ped_class::Ped_data& ped) {
  if (markerscan::current_scan != 0 && aw.plans_scan == markerscan::current_scan &&
      aw.plans.size() == ix(ped.nped + 1))
    return;
  aw.plans_scan = markerscan::current_scan;
  aw.plans.resize(ix(ped.nped + 1));
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    genedrop_bits::clear(aw.plans[ix(k)]);
    if (ped.actset[ix(k)] >= 1) genedrop_bits::simped_plan(k, ped, aw.plans[ix(k)]);
  }
}

// The fit of the members in the classes.  Members of one genotype share
// their model row, so the class enters as one row at its mean with their
// number as weight, and the sum of squares within the classes as a row of
// the response alone: the least-squares fit of the members one by one,
// with a rotation per class instead of per member.
void fit_classes(anova::Fit_room& room, const Shape& s) {
  as164::inicov(s.np, s.ncov, room.cov);
  if (room.w.size() < ix(s.np + 1)) room.w.resize(ix(s.np + 1));
  auto& w = room.w;
  int fault = 0;
  double within = 0.0;
  for (std::int32_t g = 1; g <= s.ngtp; ++g) {
    const std::int32_t c = room.members_of[ix(g)];
    if (c == 0) continue;
    within += room.ss_of[ix(g)];
    for (std::int32_t k = 1; k <= s.np; ++k) w[ix(k)] = 0.0;
    if (s.mode == 2) {
      w[ix(g)] = 1.0;
    } else {
      w[ix(room.lo[ix(g)])] += 1.0;
      w[ix(room.hi[ix(g)])] += 1.0;
    }
    w[ix(s.np)] = room.mean_of[ix(g)];
    as164::givenc(room.cov, s.ncov, s.np, w, room.inverse[ix(c)], fault);
  }
  if (within > 0.0) {
    for (std::int32_t k = 1; k < s.np; ++k) w[ix(k)] = 0.0;
    w[ix(s.np)] = std::sqrt(within);
    as164::givenc(room.cov, s.ncov, s.np, w, 1.0, fault);
  }
}

// A residual sum of squares below the rounding of the total is a perfect
// fit: R^2 would round to 1.
double residual(double rss, double tss) {
  return rss <= std::numeric_limits<double>::epsilon() * tss ? 0.0 : rss;
}

// The mean squared error of the fit in the triangle (aliased first), for a
// pseudosample.
double replicate_mse(anova::Fit_room& room, const Shape& s, std::int32_t n, double tss) {
  int fault = 0;
  as164::alias(room.cov, s.ncov, s.np, tol, room.work, fault);
  double rss = 0.0, rdf = 0.0;
  as164::sscomp(room.cov, s.ncov, s.np, n, 0, rss, rdf, fault);
  return residual(rss, tss) / std::max(rdf, 1.0);
}

// The pseudosamples' statistic: a better fit (a smaller MSE) is larger,
// and the statistic is n ln(V/MSE), V the mean square about the mean
// (TSS/(n - 1)), rather than 1/MSE.  Both order the pseudosamples alike,
// so the exceedances and ties are those of the MSE; but the tail that the
// largest values extrapolate (montecarlo::evdtailp) is then that of a
// likelihood ratio, near chi-square, where the tail of 1/MSE, a narrow
// spread far from 0, gives Pareto exponents in the hundreds and P-values
// far too small.  A perfect fit keeps a finite value.
struct Mse_scale {
  double v = 1.0;
  std::int32_t n = 1;
  Mse_scale(std::int32_t members, double tss)
      : v(tss > 0.0 ? tss / std::max(members - 1, 1) : 1.0), n(std::max(members, 1)) {}
  double statistic(double mse) const {
    return n * std::log(v / std::max(mse, std::numeric_limits<double>::min()));
  }
  double mse(double statistic) const { return v * std::exp(-statistic / n); }
};

struct Fit {
  double s = 0.0, rss = 0.0, lr = 0.0, p = 1.0, msm = 0.0, mse = 0.0;
  std::int32_t q = 0, r = 0, d = 1;
  bool have_var = false;
};

// The observed fit: coefficients into beta, their covariance into vcov
// (with_var: only the tables print the standard errors), the sums of
// squares and the test.
Fit observed_fit(anova::Fit_room& room, const Shape& s, std::int32_t n, double tss, bool with_var) {
  Fit f;
  room.beta.assign(ix(s.nrows + 1), 0.0);
  const std::int32_t nvcov = s.nrows * (s.nrows + 1) / 2;
  if (n >= 1 && s.nrows >= 1) {
    int fault = 0;
    as164::alias(room.cov, s.ncov, s.np, tol, room.work, fault);
    as164::bsub(room.cov, s.ncov, s.np, room.beta, s.nrows, fault);
    if (with_var) {
      as164::var(room.cov, s.ncov, room.vcov, nvcov, s.np, n, 1, fault);
      f.have_var = fault == 0;
    }
    for (std::int32_t k = 1; k <= s.nrows; ++k) {
      double ss = 0.0, df = 0.0;
      as164::sscomp(room.cov, s.ncov, s.np, n, k, ss, df, fault);
      f.s += ss;
      f.q += static_cast<std::int32_t>(df);
    }
    double rss = 0.0, rdf = 0.0;
    as164::sscomp(room.cov, s.ncov, s.np, n, 0, rss, rdf, fault);
    f.rss = residual(rss, tss);
    f.r = static_cast<std::int32_t>(rdf);
  }
  f.lr = anova::lrstat(n, tss, f.rss);
  f.d = anova::testdf(f.q);
  f.p = statfuns::chip(f.lr, f.d);
  f.msm = f.s / std::max(f.q, 1);
  f.mse = f.rss / std::max(f.r, 1);
  return f;
}

inline double stderr_of(const Fit& f, std::int32_t k) {
  if (!f.have_var) return 0.0;
  const double v = aw.vcov[ix(k * (k + 1) / 2)];
  return v > 0.0 ? std::sqrt(v) : 0.0;
}

std::string title(std::string_view name) {
  return "  ------ QTL Association with \"" + text::pad(name.substr(0, std::min<std::size_t>(10, name.size())), 10) +
         "\"";
}

// The allele rows of the allelic model.
void allele_rows(const Fit& f) {
  for (std::int32_t j = 1; j <= aw.rec.nall; ++j)
    outstream::line("     " + wrall(aw.rec.alleles[ix(j)], 3) + "     " + fw(aw.beta[ix(j)], 12, 4) + "   " +
                    fw(stderr_of(f, j), 12, 4) + " " + iw(aw.count[ix(j)], 7));
}

// The lines from the total to the likelihood ratio.
void fit_lines(const Fit& f, std::int32_t n, std::int32_t nminus, double mean, double tss,
               std::int32_t total) {
  const std::string dashes(46, '-');
  outstream::line("  " + dashes);
  const double sd = std::sqrt(tss / (n >= 2 ? n - 1 : 1));
  outstream::line("  Total      " + fw(mean, 12, 4) + "   " + fw(sd, 12, 4) + " " + iw(total, 7));
  outstream::line();
  outstream::line(" No. trait(+) marker(-)  =" + iw(nminus, 7));
  outstream::line(" No. trait(+) marker(+)  =" + iw(n, 7));
  outstream::line(" Model Mean Square       =" + fw(f.msm, 12, 4) + " (df=" + iw(f.q, 4) + ")");
  outstream::line(" Mean Square Error       =" + fw(f.mse, 12, 4) + " (df=" + iw(f.r, 4) + ")");
}

// The detailed form for fewer than two counted members: the counts and a
// note, no fit (one value, or none, has no variation to take apart).
void nothing_to_fit(std::int32_t n, std::int32_t nminus) {
  outstream::line();
  outstream::line(" No. trait(+) marker(-)  =" + iw(nminus, 7));
  outstream::line(" No. trait(+) marker(+)  =" + iw(n, 7));
  outstream::line("NOTE:  Nothing to estimate: fewer than two members are typed and have a");
  outstream::line("       trait value.");
}

// The report of the replicates (also when none ran).
void replicate_lines(std::int64_t a, std::int64_t n, double emp, double mean, double var) {
  outstream::line(" Equalled or exceeded by =" + iw(a, 0) + "/" + iw(n, 0) + " simulated values (" +
                  std::string(text::trim(pstring(emp))) + ")");
  outstream::line(" Mean (SD) simulated MSE =" + fw(mean, 12, 4) + " (" + fw(std::sqrt(var), 12, 4) + ")");
}

void pseudosample_line(std::int64_t n, double mse) {
  outstream::line();
  outstream::line("Pseudosample " + iw(n, 8) + ": MSE=" + fw(mse, 12, 4));
}

// The frequency record of the marker: the fixed frequencies of `set fre`
// for its marker, else freq.
void fill_record(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
                 bool may_fix) {
  auto& rec = aw.rec;
  if (rec.alleles.empty()) alleles_class::setup_freq(10, rec);
  if (may_fix && m.fixed && s.fixfreq != nullptr) alleles_class::copyfreq(*s.fixfreq, rec);
  else freq(m.col, m.type, s.freqweight, ped, rec);
}

// The members a test counts: n typed with a trait value, nminus untyped
// with one; the mean and the sum of squares about it of the n values.
struct Tally {
  std::int32_t n = 0, nminus = 0;
  double mean = 0.0, tss = 0.0;
};

// doanova's members into the classes and the model columns' counts, kept
// (keep->members, keep->peds) for gene dropping when keep is given.
// genotype(i, j, l): whether member i has a whole genotype, of positions
// j and l (asked of every member in turn).
template <class Genotype>
Tally count_members(const assoc::Settings& s, const Shape& sh, const ped_class::Ped_data& ped,
                    anova::Fit_room& room, Genotype genotype, Anova_work* keep) {
  Tally t;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t base = ped.num[ix(k - 1)];
    const std::int32_t last = s.founders_only ? base + ped.nfound[ix(k)] : ped.num[ix(k)];
    const std::size_t first = keep != nullptr ? keep->members.size() : 0;
    for (std::int32_t i = base + 1; i <= last; ++i) {
      const double y = ped_class::plocus_el(ped, i, s.traitcol);
      std::int32_t j = 0, l = 0;
      const bool typed = genotype(i, j, l);
      if (y == missing_real) continue;
      if (!typed) {
        ++t.nminus;
        continue;
      }
      ++t.n;
      if (sh.mode == 2) {
        ++room.count[ix(gcol(j, l))];
      } else {
        ++room.count[ix(j)];
        ++room.count[ix(l)];
      }
      add_to_class(room, j, l, y);
      teststats::moment(t.n, y, t.mean, t.tss);
      if (keep != nullptr) keep->members.push_back({i - base, y});
    }
    if (keep != nullptr && keep->members.size() > first) keep->peds.push_back({k, first, keep->members.size()});
  }
  return t;
}

// cpganova's members (children typed with both parents) into the classes
// and the allele counts, kept for gene dropping when keep is given.
// prepare(i): whether member i has a whole genotype, asked of every member
// of the active pedigrees in turn before any child of its pedigree is
// counted; typed(i) the same answer again, genotype(i, j, l) as for
// count_members.
template <class Prepare, class Typed, class Genotype>
Tally count_children(const assoc::Settings& s, const ped_class::Ped_data& ped, anova::Fit_room& room,
                     Prepare prepare, Typed typed, Genotype genotype, Anova_work* keep) {
  Tally t;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t base = ped.num[ix(k - 1)], last = ped.num[ix(k)];
    for (std::int32_t i = base + 1; i <= last; ++i)
      if (!prepare(i) && ped_class::plocus_el(ped, i, s.traitcol) != missing_real) ++t.nminus;
    const std::size_t first = keep != nullptr ? keep->members.size() : 0;
    for (std::int32_t i = base + ped.nfound[ix(k)] + 1; i <= last; ++i) {
      const double y = ped_class::plocus_el(ped, i, s.traitcol);
      const std::int32_t fa = ped.fa[ix(i)], mo = ped.mo[ix(i)];
      if (y == missing_real || !typed(i) || fa < 1 || mo < 1 || !typed(fa) || !typed(mo)) continue;
      ++t.n;
      std::int32_t j = 0, l = 0;
      genotype(i, j, l);
      ++room.count[ix(j)];
      ++room.count[ix(l)];
      add_to_class(room, j, l, y);
      teststats::moment(t.n, y, t.mean, t.tss);
      if (keep != nullptr) keep->members.push_back({i, y});
    }
    if (keep != nullptr && keep->members.size() > first) keep->peds.push_back({k, first, keep->members.size()});
  }
  return t;
}

// A summary line printed, or appended to *text when text is given.
void summary_line(const markerscan::Columns& c, const markerscan::Summary& sm, std::string* text,
                  std::string_view flag = {}) {
  if (text != nullptr) markerscan::format_line(c, sm, *text, 8, flag);
  else markerscan::line(c, sm, 8, flag);
}

void anova_line(std::string_view name, const Tally& t, const Fit& f, double emp, std::int64_t iters,
                std::string_view tag, std::string* text) {
  summary_line({"NParam", "Chi-square", 8, outstream::tabsep}, {name, t.n, f.q, f.lr, f.p, emp, iters, tag},
               text);
}

// cpganova's line with no member counted, single blanks between the fields.
void no_children_line(std::string_view name, std::string* text) {
  summary_line({"NParam", "Chi-square", 8, ' '}, {name, 0, 0, 0.0, 1.0, 1.0, 0, "ANOVA-CPG"}, text, ".");
}

}  // namespace

void doanova(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
             double& stored, std::int32_t plevel) {
  fill_record(s, m, ped, true);
  const auto& rec = aw.rec;
  const Shape sh = shape_of(s.mode, rec.nall);
  const std::string_view tag = sh.mode == 2 ? "ANOVA-Gtp" : "ANOVA-HWE";
  start_classes(aw, sh, rec.nall, ped.nobs);
  aw.count.assign(ix(sh.nrows + 1), 0);
  aw.members.clear();
  aw.peds.clear();
  named_column(m.col, ped, rec, aw.column);
  const auto walk = named_walk(aw.column);
  const Tally t = count_members(
      s, sh, ped, aw,
      [&](std::int32_t i, std::int32_t& j, std::int32_t& l) {
        return named_genotype(walk, aw.column, i, ped, rec, j, l) && j >= 1 && l >= 1;
      },
      &aw);
  const std::int32_t n = t.n, nminus = t.nminus;
  const double mean = t.mean, tss = t.tss;

  fit_classes(aw, sh);
  const Fit f = observed_fit(aw, sh, n, tss, plevel >= 1);

  if (plevel >= 1) {
    outstream::line();
    outstream::line(title(m.name) + " -----");
    outstream::line(sh.mode == 2 ? "  Genotype   Gtypic Mean     Stand Error   Count"
                                 : "    Allele   Allelic Mean    Stand Error   Count");
    outstream::line("  " + std::string(46, '-'));
    if (n < 2) {
      nothing_to_fit(n, nminus);
      stored = s.iter == 0 ? f.p : 1.0;
      return;
    }
    double g = 0.0;
    if (sh.mode == 2) {
      for (std::int32_t hi = 1; hi <= rec.nall; ++hi) {
        for (std::int32_t lo = 1; lo <= hi; ++lo) {
          const std::int32_t c = gcol(lo, hi);
          const double b = aw.beta[ix(c)];
          outstream::line(" " + wrgtp(rec.alleles[ix(lo)], rec.alleles[ix(hi)], '/', "", 1, 7) + "     " +
                          fw(b, 12, 4) + "   " + fw(stderr_of(f, c), 12, 4) + " " + iw(aw.count[ix(c)], 7));
          g += aw.count[ix(c)] * (b - mean) * (b - mean);
        }
      }
      g /= std::max(n, 1);
    } else {
      allele_rows(f);
    }
    fit_lines(f, n, nminus, mean, tss, sh.mode == 2 ? n : 2 * n);
    if (sh.mode == 2) outstream::line(" Genetic Variance        =" + fw(g, 12, 4));
    outstream::line(" Likelihood ratio test   =" + fw(f.lr, 12, 4));
    outstream::line(" Nominal P-value         =" + formatter::gw_readback(f.p, 12, 4));
  }

  // Gene dropping through the pedigrees of the counted members, their trait
  // values fixed.
  auto& mc = aw.mc;
  const Mse_scale scale(n, tss);
  montecarlo::mcstart(s.ordstat, scale.statistic(f.mse), mc);
  double emp = 1.0, msemean = 0.0, msess = 0.0;
  const bool simulate = s.iter >= 1 && n >= 2 && sh.nrows >= 2;
  if (simulate) {
    if (aw.g.size() < ix(ped.maxsiz + 1)) aw.g.resize(ix(ped.maxsiz + 1));
    auto& g = aw.g;
    const bool xl = rec.xlinked != 0;
    // An autosomal marker of two alleles drops 64 pseudosamples at once;
    // the others, and seeds off the generator's cycles, one at a time.
    rngs::Place at;
    Bit_drop bits;
    // Drops that follow the inheritance pattern at a marker go one at a time.
    const bool conditioned = genedrop_sim::conditioned(s.ibd);
    bits.on = !conditioned && rec.nall == 2 && !xl && rngs::here(at);
    if (bits.on) {
      scan_plans(ped);
      if (aw.bits.size() < ix(ped.maxsiz + 1)) aw.bits.resize(ix(ped.maxsiz + 1));
      const float founder = genedrop_bits::founder_threshold(rec.cumfreqs[1]);
      for (const Ped_range& p : aw.peds) {
        const genedrop_bits::Plan& plan = aw.plans[ix(p.k)];
        bits.on = bits.on && plan.complete;
        genedrop_bits::thresholds(plan, founder, bits.draws, aw.above);
        bits.draws += plan.draws;
      }
    }
    auto make = [&](const Bit_drop& b) {
      std::int32_t draw = 0;
      for (const Ped_range& p : aw.peds) {
        const genedrop_bits::Plan& plan = aw.plans[ix(p.k)];
        genedrop_bits::run(plan, aw.batch.columns.data(), draw, aw.bits);
        draw += plan.draws;
        add_batch(p.first, p.end, b.count);
      }
    };
    while (montecarlo::mcmore(mc, s.iter, s.mincnt)) {
      if (bits.on) {
        next_from_batch(bits, at, mc, s.iter, s.mincnt, make);
      } else {
        clear_classes(aw, sh);
        // Conditioned on IBD at a marker: its untyped members' genotypes
        // are drawn again first, then the alleles are dropped along the
        // inheritance pattern sampled at it.
        int st = conditioned ? genotype_probs::newstart(s.ibd.col, *s.ibd.freqs, *s.ibd.work, plevel) : status::ok;
        for (const Ped_range& p : aw.peds) {
          if (st != status::ok) break;
          if (conditioned) st = genedrop_sim::cisimped(p.k, s.ibd.col, rec, *s.ibd.freqs, *s.ibd.work, g, aw.ibdroom);
          else if (xl) genedrop_sim::xsimped(p.k, ped, rec, g);
          else simped(p.k, ped, rec, g);
          for (std::size_t c = p.first; c < p.end; ++c) {
            const Counted& x = aw.members[c];
            if (g[ix(x.row)][0] >= 1 && g[ix(x.row)][1] >= 1) add_to_class(aw, g[ix(x.row)][0], g[ix(x.row)][1], x.y);
          }
        }
        // A drop cut short is not booked: an interrupt ends the loop as
        // mcmore ends it; any other failure ends the pseudosamples here.
        if (st != status::ok) {
          if (interrupt::irupt >= 1) continue;
          break;
        }
      }
      fit_classes(aw, sh);
      const double mse = replicate_mse(aw, sh, n, tss);
      // mcadd draws the coin of a tie: the seeds are moved there first, and
      // as the coin moves them off the batch's next start, the batch's
      // later pseudosamples are dropped again from after it.
      const double stat = scale.statistic(mse);
      const bool coin = bits.on && montecarlo::mcdraws(mc, stat);
      if (coin) rngs::go_to(at);
      montecarlo::mcadd(mc, stat);
      if (coin) {
        at = rngs::ahead(at, 1);
        bits.next = bits.count;
      }
      teststats::moment(static_cast<std::int32_t>(mc.n), mse, msemean, msess);
      if (plevel >= 2) pseudosample_line(mc.n, mse);
    }
    if (bits.on) rngs::go_to(at);
    emp = montecarlo::mcpval(mc);
  }
  stored = s.iter == 0 ? f.p : emp;

  if (plevel >= 1) {
    const double var = msess / static_cast<double>(std::max<std::int64_t>(mc.n - 1, 1));
    replicate_lines(mc.a, mc.n, emp, msemean, var);
    if (plevel >= 2) {
      outstream::line();
      outstream::line(" Smallest simulated RSS:");
      std::string l;
      const std::int32_t top = mc.ordstat + 2;
      for (std::int32_t k = 2; k <= top; ++k) {
        l += " " + fw(mc.n > 0 ? scale.mse(mc.top[ix(k)]) : 1.0, 12, 4);
        if ((k - 1) % 5 == 0 || k == top) {
          outstream::line(l);
          l.clear();
        }
      }
    }
  } else if (markerscan::summary_level(plevel)) {
    anova_line(m.name, t, f, emp, mc.n, tag, nullptr);
  }
}

void cpganova(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
              std::int32_t plevel) {
  fill_record(s, m, ped, false);
  const auto& rec = aw.rec;
  const Shape sh = shape_of(1, rec.nall);
  start_classes(aw, sh, rec.nall, ped.nobs);
  aw.count.assign(ix(sh.nrows + 1), 0);
  aw.members.clear();
  aw.peds.clear();
  const std::size_t nobs1 = ix(ped.nobs + 1);
  if (aw.g.size() < nobs1) aw.g.resize(nobs1);
  auto& g = aw.g;
  auto& untyped = aw.untyped;
  untyped.assign(nobs1, 1);
  named_column(m.col, ped, rec, aw.column);
  const auto walk = named_walk(aw.column);

  const Tally t = count_children(
      s, ped, aw,
      [&](std::int32_t i) {
        auto& row = g[ix(i)];
        row[0] = row[1] = missing;
        std::int32_t j = 0, l = 0;
        if (!named_genotype(walk, aw.column, i, ped, rec, j, l) || j < 1 || l < 1) return false;
        genedrop_sim::order(j, l);
        row[0] = j;
        row[1] = l;
        untyped[ix(i)] = 0;
        return true;
      },
      [&](std::int32_t i) { return untyped[ix(i)] == 0; },
      [&](std::int32_t i, std::int32_t& j, std::int32_t& l) {
        j = g[ix(i)][0];
        l = g[ix(i)][1];
      },
      &aw);
  const std::int32_t n = t.n, nminus = t.nminus;
  const double mean = t.mean, tss = t.tss;

  const std::string head = title(m.name) + "-------";
  const std::string conditioned = "  ------ Conditioned on Parental Genotype -------";
  if (n == 0 || (n == 1 && plevel >= 1)) {
    if (plevel >= 1) {
      outstream::line();
      outstream::line(head);
      outstream::line(conditioned);
      outstream::line("  " + std::string(47, '-'));
      if (n == 1) {
        nothing_to_fit(n, nminus);
        return;
      }
      outstream::line();
      outstream::line(" No. trait(+) marker(-)  =" + iw(nminus, 7));
      outstream::line(" No. trait(+) marker(+)  =" + iw(0, 7));
    } else if (markerscan::summary_level(plevel)) {
      no_children_line(m.name, nullptr);
    }
    return;
  }

  fit_classes(aw, sh);
  const Fit f = observed_fit(aw, sh, n, tss, plevel >= 1);
  if (plevel >= 1) {
    outstream::line();
    outstream::line(head);
    outstream::line(conditioned);
    outstream::line("    Allele   Allelic Mean    Stand Error   Count");
    outstream::line("  " + std::string(47, '-'));
    allele_rows(f);
    fit_lines(f, n, nminus, mean, tss, 2 * n);
    outstream::line(" Likelihood ratio test   =" + fw(f.lr, 12, 4));
    outstream::line(" Nominal P-value         =" + fw(f.p, 12, 4));
  }

  // Only the children of typed parents are redrawn, from their parents'
  // genotypes: the test is conditioned on the parental genotypes.
  montecarlo::Mc_counts mc;
  double emp = 1.0, msemean = 0.0, msess = 0.0;
  if (n >= 2 && rec.nall >= 2 && s.iter >= 1) {
    const std::int32_t xl = rec.xlinked != 0 ? 1 : 0;
    // An autosomal marker of two alleles drops 64 pseudosamples at once,
    // the typed members' genotypes fixed in every one.
    rngs::Place at;
    Bit_drop bits;
    bits.on = rec.nall == 2 && xl == 0 && rngs::here(at);
    if (bits.on) {
      genedrop_bits::clear(aw.plan);
      if (aw.bits.size() < nobs1) aw.bits.resize(nobs1);
      for (const Ped_range& p : aw.peds) {
        for (std::int32_t i = ped.num[ix(p.k - 1)] + 1; i <= ped.num[ix(p.k)]; ++i)
          aw.bits[ix(i)] = untyped[ix(i)] == 0 ? genedrop_bits::fixed(g[ix(i)][0], g[ix(i)][1])
                                                : genedrop_bits::Pair{};
        genedrop_bits::csimped_plan(p.k, ped, untyped, aw.plan);
      }
      bits.on = aw.plan.complete;
      genedrop_bits::thresholds(aw.plan, 0.5f, 0, aw.above);
      bits.draws = aw.plan.draws;
    }
    auto make = [&](const Bit_drop& b) {
      genedrop_bits::run(aw.plan, aw.batch.columns.data(), 0, aw.bits);
      add_batch(0, aw.members.size(), b.count);
    };
    while (montecarlo::mcmore(mc, s.iter, s.mincnt)) {
      if (bits.on) {
        next_from_batch(bits, at, mc, s.iter, s.mincnt, make);
      } else {
        clear_classes(aw, sh);
        for (const Ped_range& p : aw.peds) {
          genedrop_sim::csimped(p.k, ped, untyped, g, xl);
          for (std::size_t c = p.first; c < p.end; ++c) {
            const Counted& x = aw.members[c];
            add_to_class(aw, g[ix(x.row)][0], g[ix(x.row)][1], x.y);
          }
        }
      }
      fit_classes(aw, sh);
      const double mse = replicate_mse(aw, sh, n, tss);
      teststats::moment(static_cast<std::int32_t>(mc.n + 1), mse, msemean, msess);
      bool exceeded = mse < f.mse;
      if (std::fabs(mse - f.mse) < 1e-7) {
        if (bits.on) rngs::go_to(at);
        exceeded = rngs::random() > 0.5f;
        if (bits.on) {
          at = rngs::ahead(at, 1);
          bits.next = bits.count;
        }
      }
      montecarlo::mccount(mc, exceeded);
      if (plevel >= 2) pseudosample_line(mc.n, mse);
    }
    if (bits.on) rngs::go_to(at);
    emp = static_cast<double>(mc.a) / static_cast<double>(mc.n);
  }

  if (plevel >= 1) {
    const double var = msess / static_cast<double>(std::max<std::int64_t>(mc.n - 1, 1));
    replicate_lines(mc.a, mc.n, emp, msemean, var);
  } else if (markerscan::summary_level(plevel)) {
    anova_line(m.name, t, f, emp, mc.n, "ANOVA-CPG", nullptr);
  }
}

bool anova::may_work_ahead(const assoc::Settings& s, std::int32_t plevel) { return s.iter == 0 && plevel <= 0; }

void anova::ahead_plan(const assoc::Settings& s, const ped_class::Ped_data& ped, Ahead_plan& plan) {
  plan.members.clear();
  plan.values.clear();
  plan.children.clear();
  plan.child_values.clear();
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t base = ped.num[ix(k - 1)], last = ped.num[ix(k)];
    const std::int32_t counted = s.founders_only ? base + ped.nfound[ix(k)] : last;
    for (std::int32_t i = base + 1; i <= counted; ++i) {
      const double y = ped_class::plocus_el(ped, i, s.traitcol);
      if (y == missing_real) continue;
      plan.members.push_back(i);
      plan.values.push_back(y);
    }
    for (std::int32_t i = base + ped.nfound[ix(k)] + 1; i <= last; ++i) {
      const double y = ped_class::plocus_el(ped, i, s.traitcol);
      const std::int32_t fa = ped.fa[ix(i)], mo = ped.mo[ix(i)];
      if (y == missing_real || fa < 1 || mo < 1) continue;
      plan.children.push_back({i, fa, mo});
      plan.child_values.push_back(y);
    }
  }
}

namespace {

// Two markers' values side by side, in a vector of the processor's own
// width.
using Pair = double __attribute__((vector_size(16)));
using Pair_mask = std::int64_t __attribute__((vector_size(16)));

// The chains of the counted members of several markers at once, each
// marker's sequence (room.ys, room.gs) taken in its order: one marker's
// updates wait on each other (each mean on the one before), so those of
// different markers are interleaved to run side by side, the moments of
// two markers in one vector.  Every marker's classes and moments are those
// that taking its members one by one gives (add_to_class, and
// teststats::moment: d = y - mean, mean += d / k, ss += (k - 1) d d / k,
// the same operations in the same order).
void run_chains(std::span<anova::Fit_room* const> rooms, std::span<Tally> tallies) {
  constexpr std::size_t pairs = anova::ahead_lanes / 2;
  static_assert(anova::ahead_lanes % 2 == 0);
  const std::size_t nl = rooms.size();
  if (nl == 0) return;
  std::int32_t most = 0;
  for (const Tally& t : tallies) most = std::max(most, t.n);
  // A lane without a marker reads the first lane's values, never taken.
  std::array<const double*, anova::ahead_lanes> ys{};
  std::array<double, anova::ahead_lanes> length{};
  for (std::size_t lane = 0; lane < anova::ahead_lanes; ++lane) {
    ys[lane] = rooms[lane < nl ? lane : 0]->ys.data();
    length[lane] = lane < nl ? tallies[lane].n : 0;
  }
  std::array<Pair, pairs> mean{}, ss{}, n{};
  for (std::size_t p = 0; p < pairs; ++p) n[p] = Pair{length[2 * p], length[2 * p + 1]};
  for (std::int32_t k = 1; k <= most; ++k) {
    for (std::size_t lane = 0; lane < nl; ++lane) {
      if (k > tallies[lane].n) continue;
      anova::Fit_room& room = *rooms[lane];
      const double y = room.ys[ix(k - 1)];
      const std::size_t g = room.gs[ix(k - 1)];
      const std::int32_t c = ++room.members_of[g];
      const double d = y - room.mean_of[g];
      room.mean_of[g] += d * room.inverse[ix(c)];
      room.ss_of[g] += d * (y - room.mean_of[g]);
    }
    const double kd = k;
    for (std::size_t p = 0; p < pairs; ++p) {
      const Pair x{ys[2 * p][k - 1], ys[2 * p + 1][k - 1]};
      const Pair_mask on = Pair{kd, kd} <= n[p];
      const Pair d = x - mean[p];
      const Pair next_mean = mean[p] + d / kd;
      const Pair next_ss = ss[p] + (kd - 1.0) * d * d / kd;
      mean[p] = on ? next_mean : mean[p];
      ss[p] = on ? next_ss : ss[p];
    }
  }
  for (std::size_t lane = 0; lane < nl; ++lane) {
    tallies[lane].mean = mean[lane / 2][lane % 2];
    tallies[lane].tss = ss[lane / 2][lane % 2];
  }
}

// The sequence of counted members, for n listed members whose genotype
// code is code(k) (0 none, else the genotype's class: 1 1/1, 2 1/2, 3
// 2/2), of trait values values[k]; the number counted.
template <class Code>
std::int32_t sequence(anova::Fit_room& room, std::size_t n, const double* values, Code code) {
  double* const ys = room.ys.data();
  std::uint8_t* const gs = room.gs.data();
  std::size_t taken = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t c = code(k);
    ys[taken] = values[k];
    gs[taken] = c;
    taken += c != 0 ? 1 : 0;
  }
  return static_cast<std::int32_t>(taken);
}

}  // namespace

void anova::work_ahead(const assoc::Settings& s, const Ahead_plan& plan, std::span<const assoc::Scan_marker> markers,
                       const ped_class::Ped_data& ped, std::int32_t plevel, Ahead_room& room,
                       std::span<Ahead_result> results, std::string& text) {
  const std::size_t nm = std::min({markers.size(), results.size(), room.lanes.size()});
  std::array<Fit_room*, ahead_lanes> lanes{};
  std::array<std::size_t, ahead_lanes> which{};  // the marker of each lane
  std::array<Tally, ahead_lanes> tallies{}, children{};
  std::array<Fit, ahead_lanes> fits{}, child_fits{};
  std::size_t nl = 0;
  // Each marker's frequencies and codes; the fixed frequencies are not the
  // ones the conditioned test counts with, and a marker of more alleles,
  // or of an allele its record does not name (reported member by member),
  // is tested in order.
  for (std::size_t k = 0; k < nm; ++k) {
    results[k].done = false;
    const assoc::Scan_marker& m = markers[k];
    if (m.fixed && s.fixfreq != nullptr) continue;
    const std::int32_t record = pending_snps::record_at(m.col, ped);
    if (record > 0 && !assoc::reads_record(s, m, ped)) continue;
    Fit_room& r = room.lanes[nl];
    auto& rec = r.rec;
    if (rec.alleles.empty()) alleles_class::setup_freq(10, rec);
    freq(m.col, m.type, s.freqweight, ped, rec);
    if (rec.nall > 2) continue;
    named_column(m.col, ped, rec, r.column);
    if (record > 0) {
      allele_frequencies::record_named_codes(r.column, ped, record, r.codes);
    } else if (!allele_frequencies::named_codes(r.column, ped, rec, r.codes)) {
      continue;
    }
    const std::size_t most = std::max(plan.members.size(), plan.children.size()) + 1;
    if (r.ys.size() < most) {
      r.ys.resize(most);
      r.gs.resize(most);
    }
    lanes[nl] = &r;
    which[nl++] = k;
  }
  const std::span<Fit_room* const> active(lanes.data(), nl);
  // doanova's members, then cpganova's.  The counts of the model columns
  // are left out: only the tables print them.
  const auto listed = static_cast<std::int32_t>(plan.members.size());
  for (std::size_t lane = 0; lane < nl; ++lane) {
    Fit_room& r = *lanes[lane];
    const std::uint8_t* const codes = r.codes.data();
    const std::int32_t* const who = plan.members.data();
    start_classes(r, shape_of(s.mode, r.rec.nall), r.rec.nall, ped.nobs);
    tallies[lane].n = sequence(r, plan.members.size(), plan.values.data(), [&](std::size_t k) { return codes[who[k]]; });
    tallies[lane].nminus = listed - tallies[lane].n;
  }
  run_chains(active, std::span(tallies.data(), nl));
  for (std::size_t lane = 0; lane < nl; ++lane) {
    Fit_room& r = *lanes[lane];
    const Shape sh = shape_of(s.mode, r.rec.nall);
    fit_classes(r, sh);
    fits[lane] = observed_fit(r, sh, tallies[lane].n, tallies[lane].tss, false);
  }
  if (!s.founders_only) {
    for (std::size_t lane = 0; lane < nl; ++lane) {
      Fit_room& r = *lanes[lane];
      const std::uint8_t* const codes = r.codes.data();
      const std::array<std::int32_t, 3>* const trio = plan.children.data();
      start_classes(r, shape_of(1, r.rec.nall), r.rec.nall, ped.nobs);
      children[lane].n = sequence(r, plan.children.size(), plan.child_values.data(), [&](std::size_t k) {
        const std::uint8_t c = codes[trio[k][0]];
        return (codes[trio[k][1]] != 0 && codes[trio[k][2]] != 0) ? c : std::uint8_t{0};
      });
    }
    run_chains(active, std::span(children.data(), nl));
    for (std::size_t lane = 0; lane < nl; ++lane) {
      if (children[lane].n == 0) continue;
      Fit_room& r = *lanes[lane];
      const Shape sh = shape_of(1, r.rec.nall);
      fit_classes(r, sh);
      child_fits[lane] = observed_fit(r, sh, children[lane].n, children[lane].tss, false);
    }
  }
  const bool print = markerscan::summary_level(plevel);
  std::string* const out = print ? &text : nullptr;
  for (std::size_t lane = 0; lane < nl; ++lane) {
    const assoc::Scan_marker& m = markers[which[lane]];
    Ahead_result& r = results[which[lane]];
    r.line = text.size();
    r.stored = fits[lane].p;
    if (print) {
      anova_line(m.name, tallies[lane], fits[lane], 1.0, 0, s.mode == 2 ? "ANOVA-Gtp" : "ANOVA-HWE", out);
      if (!s.founders_only) {
        if (children[lane].n == 0) no_children_line(m.name, out);
        else anova_line(m.name, children[lane], child_fits[lane], 1.0, 0, "ANOVA-CPG", out);
      }
    }
    r.length = text.size() - r.line;
    r.done = true;
  }
}
