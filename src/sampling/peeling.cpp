/*
 * Finds the log-likelihood of a pedigree at one marker, or its members' genotype probabilities, by
 * iterated message passing over nuclear families. dopeel fills the marker tables with filltrans,
 * sizes the shared room once, then runs itpeel on each active pedigree and adds up the results.
 * itpeel codes the observed genotypes, builds matings and sibships, sets start values and sweeps
 * over the members, refreshing anteriors (data reached through a member's parents) and posteriors
 * (data reached through a mating) until they settle. View reads the room and Peel writes the same
 * room, so a value stored in a sweep is used by the members that follow. In likelihood mode a
 * pedigree with loops may instead be cut and summed over the genotypes of the members cut.
 */
#include "sampling/peeling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "dataset/allele_frequencies.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "sampling/loop_breakers.hpp"
#include "sampling/sampler_state.hpp"

namespace peeling {

namespace {

using basics::ix;
using basics::missing;
using formatter::aw;
using formatter::fw;
using formatter::gw;
using formatter::iw;

// Two sweeps this close have settled, when the second one changed no
// anterior or posterior by more than message_tolerance (relative).  The
// likelihood alone can stand still for sweeps while the data of a distant
// branch is still climbing towards the common ancestors.
constexpr double settle_tolerance = 0.0001;
constexpr double message_tolerance = 1e-10;

// The most joint genotypes of the members at which a pedigree's loops are
// cut that are summed over; a pedigree that would need more is swept as it
// is, without settling.
constexpr std::int64_t most_combinations = 10000;

// Never shrinks, and keeps what the vector holds. The buffers can therefore be longer than the
// current pedigree needs, which is why the code below bounds its ranges by counts and not by
// end().
template <class T>
void grow(std::vector<T>& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
}

// The room read for one pedigree at one marker.
struct View {
  // References to the structures, not pointers into their vectors, so a view stays valid when
  // size_for enlarges the room in the middle of itpeel.
  const Marker_tables& t;
  const Room& r;
  std::int32_t size = 0;
  std::size_t n = 0;  // genotypes

  // Members, pairs and genotypes count from 1 but rows start at offset 0: with n = 3, genotype 1
  // of member 2 is element 3.
  double antp(std::int32_t v, std::int32_t g) const { return r.antp[ix(v - 1) * n + ix(g - 1)]; }
  double postp(std::int32_t p, std::int32_t g) const { return r.postp[ix(p - 1) * n + ix(g - 1)]; }
  // A member's genotype list: its observed genotype alone, or all.
  std::int32_t nglist(std::int32_t v) const { return r.obs[ix(v)] != 0 ? 1 : t.ngtp; }
  // Entries off a typed member's list are not refreshed by the sweeps and hold start values or
  // leftovers, so loops must go through nglist and glist rather than read a whole row.
  std::int32_t glist(std::int32_t v, std::int32_t k) const { return r.obs[ix(v)] != 0 ? r.obs[ix(v)] : k; }
  // Pairs are directed: (a, b) carries the posterior of a through its mating with b, and (b, a)
  // that of b, as two separate rows.
  std::int32_t spouse(std::int32_t p) const { return r.pairs[ix(p)][1]; }

  // Joins the data reached through all matings of v, given its genotype g. It relies on the pairs
  // of one member being consecutive; a member without matings gets the empty product 1.
  double postprod(std::int32_t v, std::int32_t g) const {
    double x = 1.0;
    const std::int32_t p0 = r.first_pair[ix(v)], p1 = p0 + r.nmates[ix(v)];
    for (std::int32_t p = p0; p < p1; ++p) {
      x *= postp(p, g);
      if (x == 0.0) return 0.0;
    }
    return x;
  }
  // Leaves out the mating with other, so that a message sent through that mating does not count
  // the data that came from it. With a single mating nothing remains and the product is 1; callers
  // pass an actual mate of v.
  double postprodex(std::int32_t v, std::int32_t other, std::int32_t g) const {
    double x = 1.0;
    if (r.nmates[ix(v)] < 2) return x;
    const std::int32_t p0 = r.first_pair[ix(v)], p1 = p0 + r.nmates[ix(v)];
    for (std::int32_t p = p0; p < p1; ++p) {
      if (spouse(p) == other) continue;
      x *= postp(p, g);
      if (x == 0.0) return 0.0;
    }
    return x;
  }
  // The logarithm of what was divided out of the factors of postprod. Both run over the same
  // pairs, so log(postprod) + postscale is the unscaled log value; postscalex matches postprodex
  // in the same way.
  double postscale(std::int32_t v) const {
    double s = 0.0;
    const std::int32_t p0 = r.first_pair[ix(v)], p1 = p0 + r.nmates[ix(v)];
    for (std::int32_t p = p0; p < p1; ++p) s += r.pscale[ix(p)];
    return s;
  }
  double postscalex(std::int32_t v, std::int32_t other) const {
    double s = 0.0;
    if (r.nmates[ix(v)] < 2) return s;
    const std::int32_t p0 = r.first_pair[ix(v)], p1 = p0 + r.nmates[ix(v)];
    for (std::int32_t p = p0; p < p1; ++p)
      if (spouse(p) != other) s += r.pscale[ix(p)];
    return s;
  }
  // The pair number of the mating (a, b), 0 when there is none.
  std::int32_t find_pair(std::int32_t a, std::int32_t b) const {
    // The binary search needs pairs 1 to npairs sorted, as structure() leaves them. Slot 0 holds
    // no pair, which frees 0 to mean "no such mating".
    const auto first = r.pairs.begin() + 1, last = first + r.npairs;
    const std::array<std::int32_t, 2> key{a, b};
    const auto it = std::lower_bound(first, last, key);
    return it != last && *it == key ? static_cast<std::int32_t>(it - r.pairs.begin()) : 0;
  }
  // The sum over member v's list of T(c, f, m) times its products (row k
  // of child_prod, filled by Peel::member_products).
  double children_sum(std::int32_t v, std::size_t k, std::int32_t f, std::int32_t m) const {
    // Row k must have been filled for this same v beforehand: the rows are reused from family to
    // family, and only the entries on v's list are current.
    const double* row = r.child_prod.data() + k * n;
    double s = 0.0;
    for (std::int32_t j = 1, e = nglist(v); j <= e; ++j) {
      const std::int32_t c = glist(v, j);
      const double tr = trans(t, c, f, m);
      if (tr > 0.0) s += tr * row[ix(c - 1)];
    }
    return s;
  }
};

// The same, with the room written by the sweeps.
struct Peel : View {
  // The same object as r, without const: whatever is written through w is seen at once by the
  // reading methods of View.
  Room& w;
  Peel(const Marker_tables& tables, Room& room, std::int32_t members)
      : View{tables, room, members, ix(tables.ngtp)}, w(room) {}

  double& antp_at(std::int32_t v, std::int32_t g) { return w.antp[ix(v - 1) * n + ix(g - 1)]; }
  double& postp_at(std::int32_t p, std::int32_t g) { return w.postp[ix(p - 1) * n + ix(g - 1)]; }
  // Whether the sweep has changed any anterior, posterior or scale.
  bool changed = false;
  void store(double& slot, double value) {
    // Two zeros compare as unchanged. For a value of 0.5 the threshold is 5e-11, so rounding noise
    // does not keep the sweeps going.
    if (std::fabs(value - slot) > message_tolerance * std::max(std::fabs(value), std::fabs(slot))) changed = true;
    slot = value;
  }
  void store_scale(double& slot, double value) {
    // Scales are logarithms and may lie near 0, where a purely relative test would react to
    // rounding; below magnitude 1 the tolerance is therefore absolute.
    if (std::fabs(value - slot) > message_tolerance * std::max(1.0, std::fabs(value))) changed = true;
    slot = value;
  }
  // postprod of member v over its genotype list into row k of child_prod.
  void member_products(std::int32_t v, std::size_t k) {
    double* row = w.child_prod.data() + k * n;
    for (std::int32_t j = 1, e = nglist(v); j <= e; ++j) {
      const std::int32_t g = glist(v, j);
      row[ix(g - 1)] = postprod(v, g);
    }
  }

  void anterior(std::int32_t v);
  void posteriors(std::int32_t v);
};

// Sums over the parents' genotype pairs the product of their anteriors, their posteriors through
// other mates, the siblings' terms and the transmission to v. The part that does not depend on v's
// genotype is computed once into pair_weight and reused for each genotype of v. Both parents must
// be present, which the sweep checks before calling.
void Peel::anterior(std::int32_t v) {
  const std::int32_t fa = r.fa[ix(v)], mo = r.mo[ix(v)];
  const std::int32_t fm = find_pair(fa, mo);
  // Without such a mating the range is 1 to 0, which the loops below take as no siblings.
  const std::int32_t s0 = fm != 0 ? r.sib_first[ix(fm)] : 1, s1 = fm != 0 ? r.sib_last[ix(fm)] : 0;
  // The siblings' products, one row each.
  std::size_t nsib = 0;
  double sibscale = 0.0;
  for (std::int32_t l = s0; l <= s1; ++l) {
    if (l == v) continue;
    member_products(l, nsib++);
    sibscale += postscale(l);
  }
  // The weight of each parental genotype pair, children's genotype aside.
  double* pw = w.pair_weight.data();
  // Parental pairs skipped by the continue statements below must read as 0, not as the weight left
  // by the previous member.
  std::fill(pw, pw + n * n, 0.0);
  for (std::int32_t jf = 1, ef = nglist(fa); jf <= ef; ++jf) {
    const std::int32_t f = glist(fa, jf);
    const double af = antp(fa, f);
    if (af <= 0.0) continue;
    const double xf = af * postprodex(fa, mo, f);
    if (xf == 0.0) continue;
    for (std::int32_t jm = 1, em = nglist(mo); jm <= em; ++jm) {
      const std::int32_t m = glist(mo, jm);
      const double am = antp(mo, m);
      if (am <= 0.0) continue;
      double x = xf * am * postprodex(mo, fa, m);
      // k counts the siblings in the order in which their rows were filled above, skipping v in
      // both loops; the two must stay in step or a sibling gets another one's row.
      std::size_t k = 0;
      for (std::int32_t l = s0; l <= s1 && x != 0.0; ++l) {
        if (l == v) continue;
        x *= children_sum(l, k++, f, m);
      }
      pw[ix(f - 1) * n + ix(m - 1)] = x;
    }
  }
  // The values wait in fresh because none can be scaled before the total is known.
  double total = 0.0;
  double* fresh = w.fresh.data();
  for (std::int32_t j = 1, e = nglist(v); j <= e; ++j) {
    const std::int32_t c = glist(v, j);
    double a = 0.0;
    for (std::int32_t jf = 1, ef = nglist(fa); jf <= ef; ++jf) {
      const std::int32_t f = glist(fa, jf);
      for (std::int32_t jm = 1, em = nglist(mo); jm <= em; ++jm) {
        const std::int32_t m = glist(mo, jm);
        const double x = pw[ix(f - 1) * n + ix(m - 1)];
        if (x == 0.0) continue;
        const double tr = trans(t, c, f, m);
        if (tr > 0.0) a += x * tr;
      }
    }
    fresh[ix(c - 1)] = a;
    total += a;
  }
  // Scaling makes the listed values sum to 1 and moves the logarithm of the total into the scale:
  // raw values 0.02 and 0.06 become 0.25 and 0.75, with log(0.08) added. This keeps large
  // pedigrees from underflowing. A total of 0 is stored as zeros, without taking its logarithm.
  const double lna = total > 0.0 ? std::log(total) : 0.0;
  // One term for each scaled factor used above: both parents' anteriors, their posteriors through
  // other mates, and the siblings' posteriors. A factor added to the product needs its scale added
  // here.
  store_scale(w.ascale[ix(v)],
              r.ascale[ix(fa)] + r.ascale[ix(mo)] + lna + postscalex(fa, mo) + postscalex(mo, fa) + sibscale);
  for (std::int32_t j = 1, e = nglist(v); j <= e; ++j) {
    const std::int32_t c = glist(v, j);
    store(antp_at(v, c), total > 0.0 ? fresh[ix(c - 1)] / total : fresh[ix(c - 1)]);
  }
}

// For each mating of v, sums over the spouse's genotypes the spouse's anterior, its posteriors
// through other mates and the product of the children's terms. The matings of v share one total,
// so all rows are collected in fresh before any is stored.
void Peel::posteriors(std::int32_t v) {
  const std::int32_t p0 = r.first_pair[ix(v)], p1 = p0 + r.nmates[ix(v)];
  if (p0 >= p1) return;
  double total = 0.0;
  for (std::int32_t p = p0; p < p1; ++p) {
    const std::int32_t sp = spouse(p);
    const std::int32_t c0 = r.sib_first[ix(p)], c1 = r.sib_last[ix(p)];
    double childscale = 0.0;
    for (std::int32_t c = c0; c <= c1; ++c) {
      // Row c - c0 belongs to child c; the products do not depend on v's or the spouse's genotype,
      // so they are computed once per mating.
      member_products(c, ix(c - c0));
      childscale += postscale(c);
    }
    for (std::int32_t j = 1, e = nglist(v); j <= e; ++j) {
      const std::int32_t g = glist(v, j);
      double sum = 0.0;
      for (std::int32_t js = 1, es = nglist(sp); js <= es; ++js) {
        const std::int32_t s = glist(sp, js);
        const double as = antp(sp, s);
        if (as <= 0.0) continue;
        double x = postprodex(sp, v, s);
        for (std::int32_t c = c0; c <= c1 && x != 0.0; ++c) x *= children_sum(c, ix(c - c0), g, s);
        sum += as * x;
      }
      w.fresh[ix(p - p0) * n + ix(g - 1)] = sum;
      total += sum;
    }
    w.fresh_scale[ix(p - p0)] = r.ascale[ix(sp)] + postscalex(sp, v) + childscale;
  }
  // The common divisor is added back to the scale of each mating, so a product over several
  // matings still recovers its unscaled value. Any positive divisor would do; the shared total
  // merely keeps the numbers in range.
  const double lnb = total > 0.0 ? std::log(total) : 0.0;
  for (std::int32_t p = p0; p < p1; ++p) {
    store_scale(w.pscale[ix(p)], w.fresh_scale[ix(p - p0)] + lnb);
    for (std::int32_t j = 1, e = nglist(v); j <= e; ++j) {
      const std::int32_t g = glist(v, j);
      const double x = w.fresh[ix(p - p0) * n + ix(g - 1)];
      store(postp_at(p, g), total > 0.0 ? x / total : x);
    }
  }
}

// The log-likelihood of the part containing w: the anterior carries the data above the member, the
// posteriors the data below, and their product is summed over its genotypes. An impossible part
// also returns 0, so the flag has to be checked before the value is used.
double lik(const View& pl, std::int32_t w, bool& impossible) {
  impossible = false;
  // Without data the likelihood is 1 exactly, not a sum of frequencies
  // rounded near it.
  if (pl.r.typed == 0) return 0.0;
  double sum = 0.0;
  for (std::int32_t j = 1, e = pl.nglist(w); j <= e; ++j) {
    const std::int32_t g = pl.glist(w, j);
    sum += pl.antp(w, g) * pl.postprod(w, g);
  }
  // A marker without alleles tells nothing: likelihood 1.
  impossible = pl.t.ngtp > 0 && !(sum > 0.0);
  if (!(sum > 0.0)) return 0.0;
  return std::log(sum) + pl.r.ascale[ix(w)] + pl.postscale(w);
}

std::string trimmed(const std::string& s) { return std::string(text::trim(s)); }

// A row of scaled values: the genotypes of the member's list shown, the
// others as a dash.
void put_row(std::string& out, const View& pl, std::int32_t v, const double* row) {
  for (std::int32_t g = 1; g <= pl.t.ngtp; ++g) {
    const bool listed = pl.r.obs[ix(v)] == 0 || pl.r.obs[ix(v)] == g;
    if (listed) {
      out += ' ';
      out += fw(row[ix(g - 1)], 6, 4);
    } else {
      // Seven characters, the width of a blank and a 6.4 number, so that the columns stay aligned.
      out += "  -    ";
    }
  }
}

void print_tables(const View& pl, const ped_class::Ped_data& work, std::int32_t base) {
  outstream::line();
  outstream::line("Scaled anterior values");
  outstream::line();
  for (std::int32_t v = 1; v <= pl.size; ++v) {
    std::string out = aw(text::trim(work.id[ix(base + v)]), 10) + "  ";
    put_row(out, pl, v, pl.r.antp.data() + ix(v - 1) * pl.n);
    out += " scale=" + formatter::free_real(pl.r.ascale[ix(v)]);
    outstream::line(out);
  }
  outstream::line();
  outstream::line("Scaled posterior values");
  outstream::line();
  for (std::int32_t p = 1; p <= pl.r.npairs; ++p) {
    const std::int32_t a = pl.r.pairs[ix(p)][0], b = pl.r.pairs[ix(p)][1];
    std::string out =
        aw(trimmed(work.id[ix(base + a)]) + "," + trimmed(work.id[ix(base + b)]), 20) + " ";
    put_row(out, pl, a, pl.r.postp.data() + ix(p - 1) * pl.n);
    out += " scale=" + formatter::free_real(pl.r.pscale[ix(p)]);
    outstream::line(out);
  }
  outstream::line();
}

// The genotype probabilities of every member, and the doses of allele 1.
void probabilities_of(const Options& o, Peel& pl, ped_class::Ped_data& work, std::int32_t base,
                      const alleles_class::Allele_data& buf) {
  const std::int32_t ngtp = pl.t.ngtp;
  // Borrows the first row of child_prod, which the sweeps refill before each use. postprod reads
  // only postp, so nothing it needs is overwritten here.
  double* prob = pl.w.child_prod.data();  // the member's probabilities
  for (std::int32_t v = 1; v <= pl.size; ++v) {
    const std::int32_t ob = pl.r.obs[ix(v)];
    bool summed = true;
    if (ob != 0) {
      for (std::int32_t g = 1; g <= ngtp; ++g) prob[ix(g - 1)] = g == ob ? 1.0 : 0.0;
    } else {
      double sum = 0.0;
      for (std::int32_t g = 1; g <= ngtp; ++g) {
        // The scales can be left out: they are the same for all genotypes of a member and cancel
        // in the division by the sum.
        prob[ix(g - 1)] = pl.antp(v, g) * pl.postprod(v, g);
        sum += prob[ix(g - 1)];
      }
      summed = sum > 0.0;
      if (summed)
        for (std::int32_t g = 1; g <= ngtp; ++g) prob[ix(g - 1)] /= sum;
    }
    const std::string label = aw(ped_class::who(work, base + v, "--"), 14);
    if (o.dose_col != missing) {
      double dose = 0.0;
      if (!summed) {
        // With no usable probabilities the dose falls back on the expected number of copies under
        // the allele frequency, 0.6 for a frequency of 0.3.
        dose = buf.nall >= 1 ? 2.0 * buf.freqs[1] : 0.0;
      } else if (ngtp >= 1) {
        dose = 2.0 * prob[0];
        // Genotype 1 is 1/1 and counts twice; 1/j sits at zero-based index j(j-1)/2. With three
        // alleles the dose is 2 prob[0] + prob[1] + prob[3].
        for (std::int32_t j = 2; j <= pl.t.nall; ++j) dose += prob[ix(j * (j - 1) / 2)];
      }
      ped_class::plocus_el(work, base + v, o.dose_col) = dose;
      if (o.verbosity >= 1) outstream::line(label + "  " + fw(dose, 6, 4));
    } else {
      std::string out = label + " ";
      for (std::int32_t g = 1; g <= ngtp; ++g) {
        // Wraps after 20 genotypes; the 15 blanks match the 14-character label and the blank after
        // it.
        if (g > 1 && (g - 1) % 20 == 0) {
          outstream::line(out);
          out.assign(15, ' ');
        }
        out += ' ';
        out += fw(prob[ix(g - 1)], 6, 4);
      }
      outstream::line(out);
    }
  }
}

}  // namespace

// Numbers the unordered genotypes i <= j as j(j-1)/2 + i, giving 1/1, 1/2, 2/2, 1/3 and so on.
// Observed genotypes, doses and the transmission table all depend on this order, so it must change
// everywhere or nowhere.
void filltrans(const alleles_class::Allele_data& buf, Marker_tables& t) {
  const std::int32_t nall = std::max(buf.nall, 0);
  t.nall = nall;
  t.ngtp = nall * (nall + 1) / 2;
  const auto n = ix(t.ngtp);
  grow(t.freqs, n + 1);
  grow(t.a1, n + 1);
  grow(t.a2, n + 1);
  if (t.ngtp > 0) {
    std::vector<double>& f = t.freqs;
    for (std::int32_t j = 1; j <= nall; ++j)
      for (std::int32_t i = 1; i <= j; ++i) {
        const auto g = ix(j * (j - 1) / 2 + i);
        t.a1[g] = i;
        t.a2[g] = j;
        const double pi = buf.freqs[ix(i)], pj = buf.freqs[ix(j)];
        // Hardy-Weinberg proportions: allele frequencies 0.3 and 0.7 give 0.09, 0.42 and 0.49.
        f[g] = i == j ? pi * pi : 2.0 * pi * pj;
      }
  }
  // The table holds ngtp cubed values: ten alleles make 55 genotypes and 166375 entries. Beyond
  // the limit it is left empty, and that emptiness also clears the table of an earlier marker.
  if (t.ngtp > largest_table_ngtp) {
    t.table.clear();
    return;
  }
  t.table.assign(n * n * n, 0.0);
  for (std::int32_t m = 1; m <= t.ngtp; ++m)
    for (std::int32_t f = 1; f <= t.ngtp; ++f) {
      double* row = t.table.data() + (ix(m - 1) * n + ix(f - 1)) * n;
      // Takes each of the four allele combinations with weight 1/4, a homozygote contributing its
      // allele twice. Parents 1/1 and 1/2 thus give 0.5 to 1/1 and 0.5 to 1/2, and each row sums
      // to 1.
      for (const std::int32_t p : {t.a1[ix(f)], t.a2[ix(f)]})
        for (const std::int32_t q : {t.a1[ix(m)], t.a2[ix(m)]}) {
          const std::int32_t lo = std::min(p, q), hi = std::max(p, q);
          row[ix(hi * (hi - 1) / 2 + lo - 1)] += 0.25;
        }
    }
}

// May be called again with more members while the room is in use, as cut_loops does: contents
// survive, and member rows keep their place as long as ngtp is unchanged.
void size_for(std::int32_t size, std::int32_t ngtp, std::int32_t maxit, Room& room) {
  const auto s = ix(std::max(size, 1)), n = ix(std::max(ngtp, 1));
  // Each child enters its parents' mating in both directions before duplicates are removed, hence
  // two slots a member plus the unused slot 0.
  const std::size_t pairs = 2 * s + 1;
  grow(room.fa, s + 1);
  grow(room.mo, s + 1);
  grow(room.twin, s + 1);
  grow(room.obs, s + 1);
  grow(room.pairs, pairs);
  grow(room.first_pair, s + 1);
  grow(room.nmates, s + 1);
  grow(room.sib_first, pairs);
  grow(room.sib_last, pairs);
  grow(room.antp, s * n);
  grow(room.ascale, s + 1);
  grow(room.postp, pairs * n);
  grow(room.pscale, pairs);
  // Slot 0 stands for the time before the first sweep, so that the first difference has something
  // to subtract.
  grow(room.history, ix(std::max(maxit, 1)) + 1);
  grow(room.pair_weight, n * n);
  grow(room.child_prod, s * n);
  grow(room.fresh, s * n);
  grow(room.part, s + 1);
  grow(room.last_of_part, s + 1);
  grow(room.fresh_scale, s);
}

// Reads the messages as they stand in the room, so it is meaningful only after sweeps with the
// same marker tables. The size passed is 0 because lik does not use it.
double itlik(std::int32_t w, const Marker_tables& t, const Room& room, bool& impossible) {
  return lik(View{t, room, 0, ix(t.ngtp)}, w, impossible);
}

int itpeel(const Options& o, std::int32_t ped, ped_class::Ped_data& work, std::int32_t q,
           const alleles_class::Allele_data& buf, const Marker_tables& t, Room& room, Pedigree_result& result) {
  // num holds cumulative counts: the pedigree's members are base + 1 to num[ped], and the room
  // numbers them from 1.
  const std::int32_t base = work.num[ix(ped - 1)];
  const std::int32_t size = work.num[ix(ped)] - base;
  const std::int32_t nfound = work.nfound[ix(ped)];
  const std::int32_t maxit = std::max(o.maxit, 1);
  const std::string name = trimmed(work.pedigree[ix(ped)]);
  size_for(size, t.ngtp, maxit, room);
  Room& r = room;
  Peel pl(t, r, size);

  // Observed genotypes; a typed allele that the marker does not list ends
  // the pedigree before anything else is printed for it.
  r.typed = 0;
  for (std::int32_t v = 1; v <= size; ++v) {
    const std::int32_t i = base + v;
    r.obs[ix(v)] = 0;
    if (!ped_class::observed(i, q, work)) continue;
    std::int32_t a1, a2;
    ped_class::get_geno(i, q, q + 1, work, a1, a2);
    // One missing allele is enough to treat the member as untyped.
    if (a1 == missing || a2 == missing) continue;
    const std::int32_t k1 = allele_frequencies::getnam(a1, buf), k2 = allele_frequencies::getnam(a2, buf);
    if (k1 == missing || k2 == missing || k1 < 1 || k2 < 1 || k1 > t.nall || k2 > t.nall) {
      outstream::line();
      outstream::line("ERROR: Unknown allele.  Aborting!");
      return status::unknown_allele;
    }
    const std::int32_t lo = std::min(k1, k2), hi = std::max(k1, k2);
    // The numbering of filltrans: alleles 3 and 1 give lo = 1, hi = 3 and genotype 4.
    r.obs[ix(v)] = hi * (hi - 1) / 2 + lo;
    ++r.typed;
  }

  // Parents, matings, sibships and parts of the first `members` members of
  // the room: the pedigree's, and once its loops are cut their copies.
  std::int32_t most_mates = 0, children = 0;
  // Everything here is derived from fa and mo, so it has to run again whenever those change: after
  // the loops are cut and after the cut is undone.
  const auto structure = [&](std::int32_t members) {
    r.npairs = 0;
    children = 0;
    for (std::int32_t v = nfound + 1; v <= members; ++v) {
      const std::int32_t fa = r.fa[ix(v)], mo = r.mo[ix(v)];
      if (fa == missing || mo == missing) continue;
      ++children;
      r.pairs[ix(++r.npairs)] = {fa, mo};
      r.pairs[ix(++r.npairs)] = {mo, fa};
    }
    {
      const auto first = r.pairs.begin() + 1;
      // Sorting brings the matings of each member together, as first_pair and nmates require, and
      // orders them for find_pair. Full siblings entered the same mating repeatedly; unique keeps
      // one.
      std::sort(first, first + r.npairs);
      r.npairs = static_cast<std::int32_t>(std::unique(first, first + r.npairs) - first);
    }
    most_mates = 0;
    for (std::int32_t v = 1; v <= members; ++v) {
      r.nmates[ix(v)] = 0;
      r.first_pair[ix(v)] = 1;
    }
    // Runs downwards so that the last assignment to first_pair is the lowest pair number of the
    // member. Sibling ranges start out empty, as 1 to 0.
    for (std::int32_t p = r.npairs; p >= 1; --p) {
      const std::int32_t a = r.pairs[ix(p)][0];
      r.first_pair[ix(a)] = p;
      most_mates = std::max(most_mates, ++r.nmates[ix(a)]);
      r.sib_first[ix(p)] = 1;
      r.sib_last[ix(p)] = 0;
    }
    // A sibship is one run of consecutive members with the same parents, and both directions of
    // the mating get its range. Full siblings must be adjacent: a second run would replace the
    // range of the first.
    for (std::int32_t v = nfound + 1; v <= members;) {
      std::int32_t e = v;
      while (e + 1 <= members && r.fa[ix(e + 1)] == r.fa[ix(v)] && r.mo[ix(e + 1)] == r.mo[ix(v)]) ++e;
      for (const std::int32_t p : {pl.find_pair(r.fa[ix(v)], r.mo[ix(v)]), pl.find_pair(r.mo[ix(v)], r.fa[ix(v)])})
        if (p != 0) {
          r.sib_first[ix(p)] = v;
          r.sib_last[ix(p)] = e;
        }
      v = e + 1;
    }
    // Members linked by no chain of parents (which the reader keeps in one
    // pedigree) peel apart: the pedigree's likelihood is the product over
    // these parts, each seen through its last member.
    for (std::int32_t v = 1; v <= members; ++v) r.part[ix(v)] = v;
    // Finds the representative of a part, shortening the chain on the way.
    const auto root = [&](std::int32_t v) {
      while (r.part[ix(v)] != v) v = r.part[ix(v)] = r.part[ix(r.part[ix(v)])];
      return v;
    };
    for (std::int32_t v = nfound + 1; v <= members; ++v)
      for (const std::int32_t u : {r.fa[ix(v)], r.mo[ix(v)]})
        if (u != missing) {
          const std::int32_t a = root(u), b = root(v);
          // Links the smaller number to the larger, so the representative of a part is its last
          // member. For founders 1 and 2 with child 3, both founders end up pointing to 3, and
          // last_of_part holds just 3.
          r.part[ix(std::min(a, b))] = std::max(a, b);
        }
    r.nlast = 0;
    for (std::int32_t v = 1; v <= members; ++v)
      if (root(v) == v) r.last_of_part[ix(++r.nlast)] = v;
  };
  sampler_state::workpointers(ped, work, r.fa, r.mo, r.twin);
  structure(size);
  // Matings and children less members and parts: the number of loops.
  const std::int32_t loops = r.npairs / 2 + children - size + r.nlast;

  // Start values.
  const auto start = [&](std::int32_t members) {
    // Founders keep these genotype frequencies as their anterior, since the sweeps compute
    // anteriors only for members with parents; the others are overwritten in the first sweep.
    // Posteriors of 1 with scale 0 mean that no data has arrived yet.
    for (std::int32_t v = 1; v <= members; ++v) {
      std::copy(t.freqs.begin() + 1, t.freqs.begin() + 1 + t.ngtp,
                r.antp.begin() + static_cast<std::ptrdiff_t>(ix(v - 1) * pl.n));
      r.ascale[ix(v)] = 0.0;
    }
    std::fill(r.postp.begin(), r.postp.begin() + static_cast<std::ptrdiff_t>(ix(r.npairs) * pl.n), 1.0);
    std::fill(r.pscale.begin(), r.pscale.begin() + r.npairs + 1, 0.0);
    std::fill(r.history.begin(), r.history.begin() + maxit + 1, 0.0);
  };

  if (o.verbosity >= 1) {
    outstream::line();
    outstream::line("Pedigree                   = \"" + name + "\"");
    outstream::line("Number of members          = " + iw(size, 7));
    outstream::line("Number of founders         = " + iw(nfound, 7));
    outstream::line("Number of nuclear families = " + iw(r.npairs / 2, 7));
    outstream::line("Largest number of mates    = " + iw(most_mates, 7));
    outstream::line();
  }

  // The sweeps over the first `members` members; the trace when shown.
  std::int32_t k = 0;
  bool impossible = false;
  // Leaves its sweep count in k and its verdict in impossible; both are read by the callers after
  // it returns.
  const auto sweeps = [&](std::int32_t members, bool shown, std::int32_t limit) {
    k = 0;
    while (true) {
      // Tested before k is advanced, so on an interruption k counts finished sweeps and history[k]
      // is valid, if only as the 0 of slot 0.
      if (interrupt::irupt > 0) return status::interrupted;
      ++k;
      pl.changed = false;
      for (std::int32_t v = 1; v <= members; ++v) {
        if (v > nfound && r.fa[ix(v)] != missing && r.mo[ix(v)] != missing) pl.anterior(v);
        pl.posteriors(v);
      }
      double lnl = 0.0;
      impossible = false;
      // The parts are independent, so their logarithms add; one impossible part makes the whole
      // pedigree impossible.
      for (std::int32_t j = 1; j <= r.nlast && !impossible; ++j) lnl += lik(pl, r.last_of_part[ix(j)], impossible);
      if (impossible) lnl = 0.0;
      r.history[ix(k)] = lnl;
      const double before = r.history[ix(k - 1)];
      if (shown && o.verbosity >= 1) {
        outstream::line("Pedigree " + name + " It " + iw(k, 4) + " Lik " + gw(lnl, 16, 6) + " Diff " +
                        gw(lnl - before, 16, 6) + " Ratio " + fw(before != 0.0 ? lnl / before : 0.0, 8, 4));
      }
      if (shown && o.verbosity >= 2) print_tables(pl, work, base);
      // The minimum of three keeps early agreement, such as a first value of 0 against slot 0,
      // from passing as settled. A limit below 3 therefore cannot end in status::ok.
      if (k >= 3 && std::fabs(lnl - before) <= settle_tolerance && !pl.changed) return status::ok;
      if (k >= limit) return status::no_convergence;
    }
  };

  // The pedigree cut at its loops: the sum over the joint genotypes of the
  // members cut of the likelihoods of the cut pedigree, each swept from the
  // start values.  status::no_convergence when there would be more than
  // most_combinations of them or a cut pedigree does not settle.
  std::int64_t combinations = 0;
  const auto cut_loops = [&]() -> int {
    auto& cost = r.cost;
    cost.assign(ix(size) + 1, 1);
    // Cutting a member costs the number of genotypes to sum over: 1 when it is typed, otherwise
    // all of them.
    for (std::int32_t v = 1; v <= size; ++v) cost[ix(v)] = r.obs[ix(v)] != 0 ? 1 : std::max(t.ngtp, 1);
    loop_breakers::find(size, r.fa, r.mo, cost, r.splits);
    loop_breakers::members(r.splits, r.cut, r.copy_of);
    combinations = 1;
    // Capping after each factor prevents overflow: three untyped members with 45 genotypes would
    // give 91125 and stop at 10001, which is still recognised as too many.
    for (const std::int32_t v : r.cut) combinations = std::min(combinations * cost[ix(v)], most_combinations + 1);
    if (r.splits.empty() || combinations > most_combinations) return status::no_convergence;
    const auto ncopies = static_cast<std::int32_t>(r.splits.size());
    const std::int32_t members = size + ncopies;
    // A cut pedigree has no loop and settles within two sweeps a member.
    const std::int32_t limit = std::max(maxit, 2 * members + 3);
    // The copies need room behind the pedigree's own members, and the higher limit a longer
    // history, before apply and structure write there.
    size_for(members, t.ngtp, limit, room);
    loop_breakers::apply(size, r.splits, r.fa, r.mo);
    structure(members);
    const std::size_t ncut = r.cut.size();
    r.cut_obs.resize(ncut);
    r.pick.assign(ncut, 1);
    for (std::size_t i = 0; i < ncut; ++i) r.cut_obs[i] = r.obs[ix(r.cut[i])];
    // The running total is exp(top) times sum, where top is the largest log-likelihood so far.
    // Values of -1000 and -1001 give sum = 1.368 and a result near -999.69, although exp(-1000)
    // itself underflows to 0.
    double top = -std::numeric_limits<double>::infinity(), sum = 0.0;
    int st = status::ok;
    std::int32_t most = 0;
    while (true) {
      // Fixing a cut member's genotype makes it observed for this round; a typed one keeps its
      // own.
      for (std::size_t i = 0; i < ncut; ++i) r.obs[ix(r.cut[i])] = r.cut_obs[i] != 0 ? r.cut_obs[i] : r.pick[i];
      start(members);
      // A copy holds its member's genotype and weighs 1: the member's
      // frequency or anterior value counts once.
      for (std::int32_t j = 1; j <= ncopies; ++j) {
        // The copy gets the genotype chosen for its member in this round, so this must follow both
        // the loop that sets it and start(), which fills the copy's row with frequencies.
        const std::int32_t c = size + j, g = r.obs[ix(r.cut[ix(r.copy_of[ix(j)])])];
        r.obs[ix(c)] = g;
        double* row = r.antp.data() + ix(c - 1) * pl.n;
        std::fill(row, row + pl.n, 0.0);
        row[ix(g - 1)] = 1.0;
      }
      st = sweeps(members, false, limit);
      most = std::max(most, k);
      if (st != status::ok) break;
      if (!impossible) {
        const double l = r.history[ix(k)];
        if (l > top) {
          // A new maximum rescales the earlier sum to the new top. The first time, top is minus
          // infinity and sum 0, which leaves exactly 1.
          sum = sum * std::exp(top - l) + 1.0;
          top = l;
        } else {
          sum += std::exp(l - top);
        }
      }
      // Counts through the combinations like an odometer, the first member fastest: two untyped
      // members with 3 genotypes run (1,1), (2,1), (3,1), (1,2) up to (3,3). A typed member
      // carries straight on, and a carry past the last one ends the sum.
      std::size_t i = 0;
      for (; i < ncut; ++i) {
        if (r.cut_obs[i] == 0 && r.pick[i] < t.ngtp) {
          ++r.pick[i];
          break;
        }
        r.pick[i] = 1;
      }
      if (i == ncut) break;
    }
    // Undoes the fixing of genotypes on each way out of the loop, because the sweeps of the uncut
    // pedigree may follow and need the true observations.
    for (std::size_t i = 0; i < ncut; ++i) r.obs[ix(r.cut[i])] = r.cut_obs[i];
    for (std::int32_t j = 1; j <= ncopies; ++j) r.obs[ix(size + j)] = 0;
    result.sweeps = st == status::ok ? most : 0;
    result.impossible = st == status::ok && !(sum > 0.0);
    result.lnl = result.first = result.last = st == status::ok && sum > 0.0 ? top + std::log(sum) : 0.0;
    return st;
  };

  int rc = status::ok;
  bool cut = false;
  if (o.mode == likelihood && o.cut_loops && loops > 0 && r.typed > 0) {
    rc = cut_loops();
    // An interruption also counts as cut, so that it is reported instead of starting the uncut
    // sweeps.
    cut = rc != status::no_convergence;
    if (rc == status::no_convergence) {
      // Cut too finely to sum, or a cut pedigree that did not settle: the
      // sweeps of the pedigree as it is.
      sampler_state::workpointers(ped, work, r.fa, r.mo, r.twin);
      // The cut has altered the parents, so matings, sibships and parts must be rebuilt from the
      // restored ones.
      structure(size);
      rc = status::ok;
    } else if (rc == status::ok && o.verbosity >= 1) {
      std::string ids;
      for (const std::int32_t v : r.cut) ids += " " + trimmed(work.id[ix(base + v)]);
      outstream::line("Loops cut at member(s)" + ids + ": the likelihood sums over " + iw(combinations, 0) +
                      " genotype combination(s).");
    }
  }
  if (!cut) {
    start(size);
    rc = sweeps(size, true, maxit);
    result.sweeps = k;
    result.first = k >= 1 ? r.history[1] : 0.0;
    result.last = r.history[ix(k)];
    result.impossible = k >= 1 && impossible && rc != status::interrupted;
    // When the sweeps did not settle, the likelihood handed to the caller is that of the first
    // sweep, not the last; the report shows both.
    result.lnl = o.mode == likelihood && rc != status::ok ? result.first : result.last;
  }

  // Left out after a cut, when the room holds the messages of a single genotype combination and
  // not of the pedigree.
  if (!cut && (o.mode == probabilities || o.verbosity >= 3)) probabilities_of(o, pl, work, base, buf);
  if (o.mode == probabilities) {
    if (result.impossible && o.verbosity >= 0)
      outstream::line("NOTE:  Pedigree " + text::quoted(name) + " has likelihood 0 (its genotypes are inconsistent).");
    return rc;
  }

  // The report of the likelihood.
  const std::string mark = rc == status::no_convergence ? "*" : rc == status::interrupted ? "**"
                           : result.impossible                ? "#"
                                                              : "";
  // Only the printed value becomes minus infinity; the result keeps a finite number so that totals
  // stay usable.
  const double shown = result.impossible ? -std::numeric_limits<double>::infinity() : result.last;
  bool interpolated = false;
  double back = 0.0;
  // If successive log-likelihoods grow by a nearly constant ratio, that growth is divided out back
  // to the first sweep. With maxit = 4 and values -110, -121 and -133.1 for sweeps 2 to 4, the
  // ratio is 1.1 and the result -133.1 / 1.1^3 = -100.
  if (rc == status::no_convergence && maxit >= 4) {
    const double h0 = r.history[ix(maxit - 2)], h1 = r.history[ix(maxit - 1)], h2 = r.history[ix(maxit)];
    if (h0 != 0.0 && h1 != 0.0) {
      const double r1 = h2 / h1, r0 = h1 / h0;
      if (std::fabs(r1 - r0) < 0.01) {
        interpolated = true;
        back = h2 / std::pow(r1, maxit - 1);
      }
    }
  }
  if (o.verbosity == 0) {
    const std::string label = aw(name, 10);
    outstream::line(label + gw(shown, 16, 6) + " " + mark);
    if (rc != status::ok) outstream::line(label + gw(result.first, 16, 6) + " (After one iteration)");
    if (interpolated) outstream::line(label + gw(back, 16, 6) + " (Back interpolated)");
  } else if (o.verbosity >= 1) {
    outstream::line();
    const std::string last_id = size >= 1 ? trimmed(work.id[ix(base + size)]) : "";
    outstream::line(std::string(text::rtrim("Pedigree Log Likelihood    = " + gw(shown, 16, 6) + " (via " + last_id +
                                            ") " + mark)));
    if (rc != status::ok) outstream::line("First iteration LogLik     = " + gw(result.first, 16, 6));
    if (interpolated) outstream::line("Back-interpolated LogLik   = " + gw(back, 16, 6));
  }
  return rc;
}

void dopeel(const Options& o, std::int32_t q, const alleles_class::Allele_data& buf, ped_class::Ped_data& work,
            Marker_tables& t, Room& room, double& total, std::int32_t& impossible) {
  filltrans(buf, t);
  const std::int32_t maxit = std::max(o.maxit, 1);
  // Sizing for the largest active pedigree avoids growing the room from one pedigree to the next;
  // copies made by a cut may still enlarge it.
  std::int32_t largest = 1;
  for (std::int32_t p = 1; p <= work.nped; ++p)
    if (work.actset[ix(p)] >= 1) largest = std::max(largest, work.num[ix(p)] - work.num[ix(p - 1)]);
  size_for(largest, t.ngtp, maxit, room);
  if (o.mode == likelihood && o.verbosity == 0) {
    outstream::line();
    outstream::line(" Pedigree   LogLikelihood");
    outstream::line("---------- --------------");
  } else if (o.mode == probabilities && o.verbosity >= 1) {
    outstream::line();
    outstream::line("         ID      GPEs");
    outstream::line("--------------  ----------------------------------------");
  }
  total = 0.0;
  impossible = 0;
  bool unsettled = false, interrupted = false;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] < 1) continue;
    Pedigree_result res;
    const int rc = itpeel(o, p, work, q, buf, t, room, res);
    // Such a pedigree returned before its result was filled in, so it enters neither the total nor
    // the count of impossible ones.
    if (rc == status::unknown_allele) continue;
    if (rc == status::no_convergence) unsettled = true;
    if (rc == status::interrupted) interrupted = true;
    if (res.impossible) ++impossible;
    total += res.lnl;
  }
  // In probabilities mode total and impossible are still set for the caller, just not printed.
  if (o.mode != likelihood) return;
  if (o.verbosity == 0) {
    outstream::line("     Total" + gw(total, 16, 6));
  } else {
    outstream::line();
    outstream::line("Total Log Likelihood       = " + gw(total, 16, 6));
  }
  if (unsettled) {
    outstream::line();
    outstream::line("NOTE:  * denotes a likelihood that did not converge in " + iw(maxit, 4) + " iterations.");
    outstream::line("       If loops are present, this algorithm does not converge!");
  }
  if (interrupted) {
    outstream::line();
    outstream::line("NOTE:  ** denotes a user interrupted calculation.");
  }
  if (impossible > 0) {
    outstream::line();
    outstream::line("NOTE:  # denotes a pedigree of likelihood 0 (its genotypes are inconsistent), left out of the total.");
  }
}

}  // namespace peeling
