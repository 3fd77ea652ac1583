#include "sampling/peeling2.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "sampling/loop_breakers.hpp"
#include "sampling/sampler_state.hpp"

namespace peeling2 {

namespace {

using basics::ix;
using basics::missing;
using formatter::aw;
using formatter::fw;
using formatter::gw;
using formatter::iw;

constexpr double settle_tolerance = 0.0001;

// The most joint genotypes of the members at which a pedigree's loops are
// cut that are summed over; a pedigree that would need more is swept as it
// is, without settling.
constexpr std::int64_t most_combinations = 10000;

std::string trimmed(const std::string& s) { return std::string(text::trim(s)); }

// What a phased genotype passes on, as haplotype numbers (a - 1) s + b of
// a marker-1 allele a and a marker-2 allele b (1..r s): its own two
// haplotypes, the one from the father (pat) and the one from the mother
// (mat), each with probability (1 - theta) / 2, and the two recombinant
// ones, theta / 2 each.  A homozygote names a haplotype more than once and
// the probabilities add.  A child's own genotype is (pat, mat).
struct Haplotypes {
  std::int32_t pat = 0, mat = 0, rec1 = 0, rec2 = 0;
};

// The working store of one pedigree.  A member's values are kept for the
// genotypes of his list only: entry j (from 0) of member v's list is at
// off[v] + j; the posterior values of a mating (a, b) follow a's list.
//
// The sums over the genotypes of both parents of a sibship go through the
// haplotypes: a child's genotype probability given his parents' is the
// product t_f(h_f) t_m(h_m) of the chances that each parent passes on the
// haplotype the child holds from him, so a sum over one parent's list of
// values times t is a vector over the r s haplotypes, to which each
// genotype adds four entries.  With one child (the sibship of an anterior
// value without other sibs, a mating of one child for a posterior one) the
// double sum over the parents' lists splits into a single sum over each.
// With more, for each genotype of one parent every child's values become a
// vector over the haplotypes from the other parent, of which each genotype
// of the other parent reads four entries.  Nothing the size of the product
// of two lists is ever held.
struct Store {
  const Phase_table& t;
  std::int32_t size = 0;
  std::size_t nhap = 0;  // haplotypes 1..nhap
  std::vector<std::int32_t> fa, mo, twin;
  std::vector<std::vector<std::int32_t>> list;  // [1..size] the member's genotypes
  std::vector<std::size_t> off;                 // [1..size] the member's first entry
  std::vector<Haplotypes> haps;                 // per entry
  std::vector<std::array<std::int32_t, 2>> pairs;  // [1..npairs] ordered matings, sorted
  std::int32_t npairs = 0;
  std::vector<std::int32_t> first_pair, nmates, sib_first, sib_last;
  std::vector<std::size_t> poff;  // [1..npairs] the mating's first posterior value
  std::vector<double> antp, ascale, postp, pscale;
  std::vector<double> prods;  // per entry: a child's product of his posterior values
  std::vector<double> fresh, fresh_scale, weight;
  // Vectors over the haplotypes [0..nhap]: what one genotype passes on,
  // sums over a parent's list, and one per child (kid_haps).
  std::vector<double> passed, summed, other, kid_haps;
  std::vector<std::int32_t> kids;
  std::vector<std::int32_t> part, last_of_part;
  double hr = 0.0, hn = 0.5;

  Store(const Phase_table& tab, std::int32_t members)
      : t(tab), size(members), nhap(ix(std::max(tab.r, 0)) * ix(std::max(tab.s, 0))) {}

  std::int32_t nglist(std::int32_t v) const { return static_cast<std::int32_t>(list[ix(v)].size()); }
  std::int32_t glist(std::int32_t v, std::int32_t k) const { return list[ix(v)][ix(k - 1)]; }
  // Entry j (from 0) of member v's list.
  double& antp_at(std::int32_t v, std::int32_t j) { return antp[off[ix(v)] + ix(j)]; }
  double antpv(std::int32_t v, std::int32_t j) const { return antp[off[ix(v)] + ix(j)]; }
  double& postp_at(std::int32_t p, std::int32_t j) { return postp[poff[ix(p)] + ix(j)]; }
  double postpv(std::int32_t p, std::int32_t j) const { return postp[poff[ix(p)] + ix(j)]; }
  const Haplotypes& hap(std::int32_t v, std::int32_t j) const { return haps[off[ix(v)] + ix(j)]; }
  std::int32_t spouse(std::int32_t p) const { return pairs[ix(p)][1]; }

  double postprod(std::int32_t v, std::int32_t j) const {
    double x = 1.0;
    const std::int32_t p0 = first_pair[ix(v)], p1 = p0 + nmates[ix(v)];
    for (std::int32_t p = p0; p < p1 && x != 0.0; ++p) x *= postpv(p, j);
    return x;
  }
  double postprodex(std::int32_t v, std::int32_t other_member, std::int32_t j) const {
    double x = 1.0;
    const std::int32_t p0 = first_pair[ix(v)], p1 = p0 + nmates[ix(v)];
    for (std::int32_t p = p0; p < p1 && x != 0.0; ++p)
      if (spouse(p) != other_member) x *= postpv(p, j);
    return x;
  }
  double postscale(std::int32_t v) const {
    double s = 0.0;
    const std::int32_t p0 = first_pair[ix(v)], p1 = p0 + nmates[ix(v)];
    for (std::int32_t p = p0; p < p1; ++p) s += pscale[ix(p)];
    return s;
  }
  double postscalex(std::int32_t v, std::int32_t other_member) const {
    double s = 0.0;
    const std::int32_t p0 = first_pair[ix(v)], p1 = p0 + nmates[ix(v)];
    for (std::int32_t p = p0; p < p1; ++p)
      if (spouse(p) != other_member) s += pscale[ix(p)];
    return s;
  }
  std::int32_t find_pair(std::int32_t a, std::int32_t b) const {
    const auto first = pairs.begin() + 1, last = first + npairs;
    const std::array<std::int32_t, 2> key{a, b};
    const auto it = std::lower_bound(first, last, key);
    return it != last && *it == key ? static_cast<std::int32_t>(it - pairs.begin()) : 0;
  }
  // The chance that a parent of genotype h passes on a haplotype, weighted
  // by x over the haplotypes.
  double carry(const Haplotypes& h, const double* x) const {
    return hn * (x[h.pat] + x[h.mat]) + hr * (x[h.rec1] + x[h.rec2]);
  }
  // Adds w times what a parent of genotype h passes on to x.
  void spread(const Haplotypes& h, double w, double* x) const {
    x[h.pat] += hn * w;
    x[h.mat] += hn * w;
    x[h.rec1] += hr * w;
    x[h.rec2] += hr * w;
  }
  void unspread(const Haplotypes& h, double* x) const { x[h.pat] = x[h.mat] = x[h.rec1] = x[h.rec2] = 0.0; }
  // The products of member v's posterior values, per entry of his list.
  void member_products(std::int32_t v) {
    for (std::int32_t j = 0, e = nglist(v); j < e; ++j) prods[off[ix(v)] + ix(j)] = postprod(v, j);
  }
  // Child c's products as a vector over the haplotypes he holds from one
  // parent, each weighted by the chance in pass (a vector over the
  // haplotypes) of the one he holds from the other parent; from_father: pass
  // is over his haplotypes from his father.
  void child_vector(std::int32_t c, const double* pass, bool from_father, double* out) const {
    std::fill(out, out + nhap + 1, 0.0);
    const std::size_t o = off[ix(c)];
    for (std::int32_t j = 0, e = nglist(c); j < e; ++j) {
      const double p = prods[o + ix(j)];
      if (p == 0.0) continue;
      const Haplotypes& h = haps[o + ix(j)];
      const double w = pass[from_father ? h.pat : h.mat];
      if (w != 0.0) out[from_father ? h.mat : h.pat] += w * p;
    }
  }
  double* kid_vector(std::size_t i) { return kid_haps.data() + i * (nhap + 1); }
  // The products over the children of kids of what a genotype h passes on,
  // read from their vectors.
  double kids_carry(const Haplotypes& h, double x) {
    for (std::size_t i = 0; i < kids.size() && x != 0.0; ++i) x *= carry(h, kid_vector(i));
    return x;
  }
  void anterior(std::int32_t v);
  void posteriors(std::int32_t v);
  double lik(std::int32_t w, bool& defined) const;
};

void Store::anterior(std::int32_t v) {
  const std::int32_t f0 = fa[ix(v)], m0 = mo[ix(v)];
  const std::int32_t fm = find_pair(f0, m0);
  const std::int32_t s0 = fm != 0 ? sib_first[ix(fm)] : 1, s1 = fm != 0 ? sib_last[ix(fm)] : 0;
  double sibscale = 0.0;
  kids.clear();
  for (std::int32_t l = s0; l <= s1; ++l) {
    if (l == v) continue;
    member_products(l);
    kids.push_back(l);
    sibscale += postscale(l);
  }
  const std::int32_t ef = nglist(f0), em = nglist(m0), ev = nglist(v);
  const std::size_t width = nhap + 1;
  // The mother's values, without her posterior through the father.
  weight.resize(ix(std::max(em, 1)));
  for (std::int32_t jm = 0; jm < em; ++jm) {
    const double am = antpv(m0, jm);
    weight[ix(jm)] = am > 0.0 ? am * postprodex(m0, f0, jm) : 0.0;
  }
  fresh.assign(ix(std::max(ev, 1)), 0.0);
  passed.assign(width, 0.0);
  summed.assign(width, 0.0);
  if (kids.empty()) {
    other.assign(width, 0.0);
    for (std::int32_t jf = 0; jf < ef; ++jf) {
      const double af = antpv(f0, jf);
      if (af <= 0.0) continue;
      const double xf = af * postprodex(f0, m0, jf);
      if (xf != 0.0) spread(hap(f0, jf), xf, passed.data());
    }
    for (std::int32_t jm = 0; jm < em; ++jm)
      if (weight[ix(jm)] != 0.0) spread(hap(m0, jm), weight[ix(jm)], other.data());
    for (std::int32_t j = 0; j < ev; ++j) {
      const Haplotypes& h = hap(v, j);
      fresh[ix(j)] = passed[ix(h.pat)] * other[ix(h.mat)];
    }
  } else {
    kid_haps.resize(kids.size() * width);
    for (std::int32_t jf = 0; jf < ef; ++jf) {
      if (interrupt::irupt > 0) return;
      const double af = antpv(f0, jf);
      if (af <= 0.0) continue;
      const double xf = af * postprodex(f0, m0, jf);
      if (xf == 0.0) continue;
      const Haplotypes& hf = hap(f0, jf);
      spread(hf, 1.0, passed.data());
      for (std::size_t i = 0; i < kids.size(); ++i) child_vector(kids[i], passed.data(), true, kid_vector(i));
      std::fill(summed.begin(), summed.end(), 0.0);
      bool any = false;
      for (std::int32_t jm = 0; jm < em; ++jm) {
        if (weight[ix(jm)] == 0.0) continue;
        const Haplotypes& hm = hap(m0, jm);
        const double x = kids_carry(hm, weight[ix(jm)]);
        if (x == 0.0) continue;
        spread(hm, x, summed.data());
        any = true;
      }
      if (any)
        for (std::int32_t j = 0; j < ev; ++j) {
          const Haplotypes& h = hap(v, j);
          const double pf = passed[ix(h.pat)];
          if (pf != 0.0) fresh[ix(j)] += xf * pf * summed[ix(h.mat)];
        }
      unspread(hf, passed.data());
    }
  }
  double total = 0.0;
  for (std::int32_t j = 0; j < ev; ++j) total += fresh[ix(j)];
  const double lna = total > 0.0 ? std::log(total) : 0.0;
  ascale[ix(v)] = ascale[ix(f0)] + ascale[ix(m0)] + lna + postscalex(f0, m0) + postscalex(m0, f0) + sibscale;
  for (std::int32_t j = 0; j < ev; ++j) antp_at(v, j) = total > 0.0 ? fresh[ix(j)] / total : fresh[ix(j)];
}

void Store::posteriors(std::int32_t v) {
  const std::int32_t p0 = first_pair[ix(v)], p1 = p0 + nmates[ix(v)];
  if (p0 >= p1) return;
  const std::int32_t ev = nglist(v);
  const std::size_t width = nhap + 1;
  fresh.assign(ix(p1 - p0) * ix(std::max(ev, 1)), 0.0);
  fresh_scale.assign(ix(p1 - p0), 0.0);
  passed.assign(width, 0.0);
  double total = 0.0;
  for (std::int32_t p = p0; p < p1; ++p) {
    const std::int32_t sp = spouse(p);
    const std::int32_t c0 = sib_first[ix(p)], c1 = sib_last[ix(p)];
    // The children's first haplotypes come from their father.
    const bool father = c0 <= c1 && fa[ix(c0)] == v;
    double childscale = 0.0;
    kids.clear();
    for (std::int32_t c = c0; c <= c1; ++c) {
      member_products(c);
      kids.push_back(c);
      childscale += postscale(c);
    }
    const std::int32_t es = nglist(sp);
    weight.resize(ix(std::max(es, 1)));
    for (std::int32_t js = 0; js < es; ++js) {
      const double as = antpv(sp, js);
      weight[ix(js)] = as > 0.0 ? as * postprodex(sp, v, js) : 0.0;
    }
    double* row = fresh.data() + ix(p - p0) * ix(ev);
    if (kids.size() == 1) {
      other.assign(width, 0.0);
      summed.assign(width, 0.0);
      for (std::int32_t js = 0; js < es; ++js)
        if (weight[ix(js)] != 0.0) spread(hap(sp, js), weight[ix(js)], other.data());
      child_vector(kids[0], other.data(), !father, summed.data());
      for (std::int32_t j = 0; j < ev; ++j) row[ix(j)] = carry(hap(v, j), summed.data());
    } else if (!kids.empty()) {
      kid_haps.resize(kids.size() * width);
      for (std::int32_t j = 0; j < ev; ++j) {
        if (interrupt::irupt > 0) return;
        const Haplotypes& hv = hap(v, j);
        spread(hv, 1.0, passed.data());
        for (std::size_t i = 0; i < kids.size(); ++i) child_vector(kids[i], passed.data(), father, kid_vector(i));
        unspread(hv, passed.data());
        double sum = 0.0;
        for (std::int32_t js = 0; js < es; ++js)
          if (weight[ix(js)] != 0.0) sum += kids_carry(hap(sp, js), weight[ix(js)]);
        row[ix(j)] = sum;
      }
    }
    for (std::int32_t j = 0; j < ev; ++j) total += row[ix(j)];
    fresh_scale[ix(p - p0)] = ascale[ix(sp)] + postscalex(sp, v) + childscale;
  }
  const double lnb = total > 0.0 ? std::log(total) : 0.0;
  for (std::int32_t p = p0; p < p1; ++p) {
    pscale[ix(p)] = fresh_scale[ix(p - p0)] + lnb;
    for (std::int32_t j = 0; j < ev; ++j) {
      const double x = fresh[ix(p - p0) * ix(ev) + ix(j)];
      postp_at(p, j) = total > 0.0 ? x / total : x;
    }
  }
}

double Store::lik(std::int32_t w, bool& defined) const {
  double sum = 0.0;
  for (std::int32_t j = 0, e = nglist(w); j < e; ++j) sum += antpv(w, j) * postprod(w, j);
  defined = sum > 0.0;
  if (!defined) return 0.0;
  return std::log(sum) + ascale[ix(w)] + postscale(w);
}

// A row of scaled values of the entries of member v's list, shown over all
// genotypes in their order: those of the list, the others a dash.
void put_row(std::string& out, const Store& st, std::int32_t v, const double* row) {
  std::vector<std::int32_t> at(ix(std::max(st.t.ngen, 0)) + 1, -1);
  const auto& l = st.list[ix(v)];
  for (std::size_t j = 0; j < l.size(); ++j) at[ix(l[j])] = static_cast<std::int32_t>(j);
  for (std::int32_t g = 1; g <= st.t.ngen; ++g) {
    if (at[ix(g)] >= 0) {
      out += ' ';
      out += fw(row[ix(at[ix(g)])], 6, 4);
    } else {
      out += "  -    ";
    }
  }
}

void print_tables(const Store& st, const ped_class::Ped_data& work, std::int32_t base) {
  outstream::line();
  outstream::line("Scaled anterior values");
  outstream::line();
  for (std::int32_t v = 1; v <= st.size; ++v) {
    std::string out = aw(text::trim(work.id[ix(base + v)]), 10) + "  ";
    put_row(out, st, v, st.antp.data() + st.off[ix(v)]);
    out += " scale=" + formatter::free_real(st.ascale[ix(v)]);
    outstream::line(out);
  }
  outstream::line();
  outstream::line("Scaled posterior values");
  outstream::line();
  for (std::int32_t p = 1; p <= st.npairs; ++p) {
    const std::int32_t a = st.pairs[ix(p)][0], b = st.pairs[ix(p)][1];
    std::string out = aw(trimmed(work.id[ix(base + a)]) + "," + trimmed(work.id[ix(base + b)]), 20) + " ";
    put_row(out, st, a, st.postp.data() + st.poff[ix(p)]);
    out += " scale=" + formatter::free_real(st.pscale[ix(p)]);
    outstream::line(out);
  }
  outstream::line();
}

std::string mark_of(std::int32_t status) { return status == 1 ? "*  " : status == 2 ? "** " : "   "; }

std::string genotype_text(const ped_class::Ped_data& work, std::int32_t i, std::int32_t q) {
  std::int32_t a1 = missing, a2 = missing;
  if (ped_class::observed(i, q, work)) ped_class::get_geno(i, q, q + 1, work, a1, a2);
  if (a1 == missing || a2 == missing) a1 = a2 = 0;
  return ::wrgtp(a1, a2, '/', "", 1, 7);
}

// A one-column allele position (above 9: a letter, then "*").
char position_char(std::int32_t a) {
  if (a >= 1 && a <= 9) return static_cast<char>('0' + a);
  if (a >= 10 && a <= 35) return static_cast<char>('A' + a - 10);
  return '*';
}

void member_tables(std::int32_t mode, const Store& st, const ped_class::Ped_data& work, std::int32_t base) {
  outstream::line();
  if (mode == phased) {
    outstream::line(" Individual     Phased genotype (proportion)");
    outstream::line("-------------- -----------------------------");
  } else {
    outstream::line(" Individual     Allelic dose");
    outstream::line("-------------- -------------");
  }
  std::vector<double> prob;
  for (std::int32_t v = 1; v <= st.size; ++v) {
    const std::int32_t e = st.nglist(v);
    prob.assign(ix(e) + 1, 0.0);
    double sum = 0.0;
    for (std::int32_t j = 1; j <= e; ++j) {
      prob[ix(j)] = st.antpv(v, j - 1) * st.postprod(v, j - 1);
      sum += prob[ix(j)];
    }
    if (sum > 0.0)
      for (std::int32_t j = 1; j <= e; ++j) prob[ix(j)] /= sum;
    std::string out = aw(ped_class::who(work, base + v, "--"), 14) + " ";
    if (mode == phased) {
      int on_line = 0, per_line = 4;
      for (std::int32_t j = 1; j <= e; ++j) {
        if (!(prob[ix(j)] > 0.0)) continue;
        if (on_line == per_line) {
          outstream::line(out);
          out.assign(15, ' ');
          on_line = 0;
          per_line = 5;
        }
        const auto& a = st.t.g[ix(st.glist(v, j))];
        out += ' ';
        out += position_char(a[0]);
        out += position_char(a[2]);
        out += '|';
        out += position_char(a[1]);
        out += position_char(a[3]);
        out += ' ';
        out += fw(prob[ix(j)], 6, 4);
        ++on_line;
      }
    } else {
      double d = 0.0;
      for (std::int32_t j = 1; j <= e; ++j) {
        if (!(prob[ix(j)] > 0.0)) continue;
        const auto& a = st.t.g[ix(st.glist(v, j))];
        d += prob[ix(j)] * ((a[0] == 1 ? 1 : 0) + (a[1] == 1 ? 1 : 0));
      }
      out += ' ';
      out += fw(0.5 * d, 6, 4);
    }
    outstream::line(out);
  }
}

}  // namespace

void fillphase(const alleles_class::Allele_data& buf1, const alleles_class::Allele_data& buf2, Phase_table& t) {
  t.r = std::max(buf1.nall, 0);
  t.s = std::max(buf2.nall, 0);
  t.ngen = t.r * t.s * t.r * t.s;
  t.g.assign(ix(t.ngen) + 1, {0, 0, 0, 0});
  t.freqs.assign(ix(t.ngen) + 1, 0.0);
  const std::int32_t s2 = t.s * t.s;
  for (std::int32_t a1 = 1; a1 <= t.r; ++a1)
    for (std::int32_t a2 = 1; a2 <= t.r; ++a2)
      for (std::int32_t b1 = 1; b1 <= t.s; ++b1)
        for (std::int32_t b2 = 1; b2 <= t.s; ++b2) {
          const auto g = ix(((a1 - 1) * t.r + (a2 - 1)) * s2 + (b1 - 1) * t.s + b2);
          t.g[g] = {a1, a2, b1, b2};
          t.freqs[g] = buf1.freqs[ix(a1)] * buf1.freqs[ix(a2)] * buf2.freqs[ix(b1)] * buf2.freqs[ix(b2)];
        }
}

double transmit(const std::array<std::int32_t, 4>& p, std::int32_t x, std::int32_t y, double half_rec,
                double half_nonrec) {
  double v = 0.0;
  if (p[0] == x && p[2] == y) v += half_nonrec;
  if (p[1] == x && p[3] == y) v += half_nonrec;
  if (p[0] == x && p[3] == y) v += half_rec;
  if (p[1] == x && p[2] == y) v += half_rec;
  return v;
}

double transprob(std::int32_t c, std::int32_t f, std::int32_t m, const Phase_table& t, double half_rec,
                 double half_nonrec) {
  const auto& cg = t.g[ix(c)];
  const double pf = transmit(t.g[ix(f)], cg[0], cg[2], half_rec, half_nonrec);
  if (pf == 0.0) return 0.0;
  return pf * transmit(t.g[ix(m)], cg[1], cg[3], half_rec, half_nonrec);
}

std::vector<double> theta_list(std::int32_t mode, double theta) {
  if (mode == grid) return {0.5, 0.0001, 0.01, 0.025, 0.05, 0.075, 0.1, 0.15, 0.2, 0.3, 0.4};
  if (mode == one_theta) return {0.5, theta};
  return {theta};
}

void itpeel2(std::int32_t mode, std::int32_t ped, ped_class::Ped_data& work, std::int32_t q1, std::int32_t q2,
             const alleles_class::Allele_data& buf1, const alleles_class::Allele_data& buf2, const Phase_table& t,
             const std::vector<double>& thetas, std::int32_t maxit, const Eliminator& eliminate, int verbosity,
             Pedigree_lods& out) {
  (void)buf1;
  (void)buf2;
  out = Pedigree_lods{};
  const auto ntheta = static_cast<std::int32_t>(std::min<std::size_t>(thetas.size(), most_thetas));
  maxit = std::max(maxit, 1);
  const std::int32_t base = work.num[ix(ped - 1)];
  const std::int32_t size = work.num[ix(ped)] - base;
  const std::int32_t nfound = work.nfound[ix(ped)];
  const std::string name = trimmed(work.pedigree[ix(ped)]);
  if (interrupt::irupt > 0) {
    for (std::int32_t k = 1; k <= ntheta; ++k) out.status[ix(k)] = 2;
    out.code = 2;
    return;
  }
  Store st(t, size);
  sampler_state::workpointers(ped, work, st.fa, st.mo, st.twin);

  // Matings, sibships and parts of the first `members` members: the
  // pedigree's, and once its loops are cut their copies.
  std::int32_t most_mates = 0, children = 0;
  const auto structure = [&](std::int32_t members) {
    st.npairs = 0;
    children = 0;
    st.pairs.assign(2 * ix(members) + 1, {0, 0});
    for (std::int32_t v = nfound + 1; v <= members; ++v) {
      const std::int32_t f = st.fa[ix(v)], m = st.mo[ix(v)];
      if (f == missing || m == missing) continue;
      ++children;
      st.pairs[ix(++st.npairs)] = {f, m};
      st.pairs[ix(++st.npairs)] = {m, f};
    }
    {
      const auto first = st.pairs.begin() + 1;
      std::sort(first, first + st.npairs);
      st.npairs = static_cast<std::int32_t>(std::unique(first, first + st.npairs) - first);
    }
    st.first_pair.assign(ix(members) + 1, 1);
    st.nmates.assign(ix(members) + 1, 0);
    st.sib_first.assign(ix(st.npairs) + 1, 1);
    st.sib_last.assign(ix(st.npairs) + 1, 0);
    most_mates = 0;
    for (std::int32_t p = st.npairs; p >= 1; --p) {
      const std::int32_t a = st.pairs[ix(p)][0];
      st.first_pair[ix(a)] = p;
      most_mates = std::max(most_mates, ++st.nmates[ix(a)]);
    }
    for (std::int32_t v = nfound + 1; v <= members;) {
      std::int32_t e = v;
      while (e + 1 <= members && st.fa[ix(e + 1)] == st.fa[ix(v)] && st.mo[ix(e + 1)] == st.mo[ix(v)]) ++e;
      for (const std::int32_t p :
           {st.find_pair(st.fa[ix(v)], st.mo[ix(v)]), st.find_pair(st.mo[ix(v)], st.fa[ix(v)])})
        if (p != 0) {
          st.sib_first[ix(p)] = v;
          st.sib_last[ix(p)] = e;
        }
      v = e + 1;
    }
    // Parts linked by no chain of parents are seen each through its last member.
    st.part.assign(ix(members) + 1, 0);
    for (std::int32_t v = 1; v <= members; ++v) st.part[ix(v)] = v;
    const auto root = [&](std::int32_t v) {
      while (st.part[ix(v)] != v) v = st.part[ix(v)] = st.part[ix(st.part[ix(v)])];
      return v;
    };
    for (std::int32_t v = nfound + 1; v <= members; ++v)
      for (const std::int32_t u : {st.fa[ix(v)], st.mo[ix(v)]})
        if (u != missing) {
          const std::int32_t a = root(u), b = root(v);
          st.part[ix(std::min(a, b))] = std::max(a, b);
        }
    st.last_of_part.clear();
    for (std::int32_t v = 1; v <= members; ++v)
      if (root(v) == v) st.last_of_part.push_back(v);
  };
  structure(size);
  // Matings and children less members and parts: the number of loops.
  const std::int32_t loops =
      st.npairs / 2 + children - size + static_cast<std::int32_t>(st.last_of_part.size());

  // Legal sets at each marker.
  Legal_sets set1, set2;
  set1.assign(ix(size) + 1, {});
  set2.assign(ix(size) + 1, {});
  if (!eliminate(1, ped, q1, set1) || !eliminate(2, ped, q2, set2)) {
    out.code = elimination_error;
    return;
  }

  // Genotype lists: both phases of every legal pair of single-marker genotypes.
  st.list.assign(ix(size) + 1, {});
  const std::int32_t r = t.r, s = t.s;
  const auto number = [&](std::int32_t a1, std::int32_t a2, std::int32_t b1, std::int32_t b2) {
    return ((a1 - 1) * r + (a2 - 1)) * s * s + (b1 - 1) * s + b2;
  };
  bool all_many1 = true, all_many2 = true;
  for (std::int32_t v = 1; v <= size; ++v) {
    if (set1[ix(v)].size() <= 1) all_many1 = false;
    if (set2[ix(v)].size() <= 1) all_many2 = false;
    auto& l = st.list[ix(v)];
    for (const auto& x : set1[ix(v)]) {
      if (x[0] < 1 || x[0] > r || x[1] < 1 || x[1] > r) continue;
      for (const auto& y : set2[ix(v)]) {
        if (y[0] < 1 || y[0] > s || y[1] < 1 || y[1] > s) continue;
        for (int o1 = 0; o1 < (x[0] != x[1] ? 2 : 1); ++o1) {
          const std::int32_t a1 = o1 == 0 ? x[0] : x[1], a2 = o1 == 0 ? x[1] : x[0];
          for (int o2 = 0; o2 < (y[0] != y[1] ? 2 : 1); ++o2) {
            const std::int32_t b1 = o2 == 0 ? y[0] : y[1], b2 = o2 == 0 ? y[1] : y[0];
            l.push_back(number(a1, a2, b1, b2));
          }
        }
      }
    }
  }
  if (verbosity >= 2) {
    outstream::line();
    outstream::line("Pedigree                   = \"" + name + "\"");
    outstream::line("Number of members          = " + iw(size, 7));
    outstream::line("Number of founders         = " + iw(nfound, 7));
    outstream::line("Number of nuclear families = " + iw(st.npairs / 2, 7));
    outstream::line("Largest number of mates    = " + iw(most_mates, 7));
    outstream::line();
    for (std::int32_t v = 1; v <= size; ++v) {
      const auto& l = st.list[ix(v)];
      std::string line = aw(ped_class::who(work, base + v, "--"), 15) + " " + genotype_text(work, base + v, q1) +
                         " " + genotype_text(work, base + v, q2) + " " + iw(static_cast<std::int64_t>(l.size()), 0);
      for (std::size_t k = 0; k < l.size() && k < 10; ++k) line += " " + iw(l[k], 0);
      if (l.size() >= 11) line += " ... " + iw(l[l.size() - 2], 0) + " " + iw(l.back(), 0);
      outstream::line(line);
    }
  }

  if (verbosity >= 3) outstream::line();
  if (all_many1 || all_many2) {
    out.code = uninformative;
    return;
  }
  // The entries of the lists of the first `members` members, what each
  // genotype passes on, and the tables.
  const auto haplotype = [s](std::int32_t a, std::int32_t b) { return (a - 1) * s + b; };
  const auto layout = [&](std::int32_t members) {
    st.off.assign(ix(members) + 2, 0);
    for (std::int32_t v = 1; v <= members; ++v) st.off[ix(v + 1)] = st.off[ix(v)] + st.list[ix(v)].size();
    st.haps.resize(st.off[ix(members + 1)]);
    for (std::int32_t v = 1; v <= members; ++v)
      for (std::int32_t j = 0, e = st.nglist(v); j < e; ++j) {
        const auto& a = t.g[ix(st.glist(v, j + 1))];
        st.haps[st.off[ix(v)] + ix(j)] = {haplotype(a[0], a[2]), haplotype(a[1], a[3]), haplotype(a[0], a[3]),
                                           haplotype(a[1], a[2])};
      }
    st.antp.assign(st.haps.size(), 0.0);
    st.prods.assign(st.haps.size(), 0.0);
    st.poff.assign(ix(st.npairs) + 2, 0);
    for (std::int32_t p = 1; p <= st.npairs; ++p)
      st.poff[ix(p + 1)] = st.poff[ix(p)] + st.list[ix(st.pairs[ix(p)][0])].size();
    st.postp.assign(st.poff[ix(st.npairs + 1)], 1.0);
  };
  // A cut pedigree has no loop and settles within two sweeps a member.
  const std::int32_t cut_limit = std::max(maxit, 2 * (2 * size + 1) + 3);
  std::vector<double> history(ix(cut_limit) + 1, 0.0);
  // The start values of the first `members` members.
  const auto start = [&](std::int32_t members) {
    for (std::int32_t v = 1; v <= members; ++v)
      for (std::int32_t j = 0, e = st.nglist(v); j < e; ++j) st.antp_at(v, j) = t.freqs[ix(st.glist(v, j + 1))];
    st.ascale.assign(ix(members) + 1, 0.0);
    std::fill(st.postp.begin(), st.postp.end(), 1.0);
    st.pscale.assign(ix(st.npairs) + 1, 0.0);
    std::fill(history.begin(), history.end(), 0.0);
  };
  // At most limit sweeps over the first `members` members: 0 settled, 1
  // not settled, 2 interrupted; k the sweeps completed, the trace when shown.
  std::int32_t k = 0;
  const auto sweeps = [&](std::int32_t members, bool shown, std::int32_t limit) {
    k = 0;
    while (true) {
      if (interrupt::irupt > 0) return 2;
      ++k;
      // A sweep over lists of thousands of genotypes takes a while: an
      // interrupt ends it where it is, as if it had not begun.
      for (std::int32_t v = 1; v <= members && interrupt::irupt == 0; ++v) {
        if (v > nfound && st.fa[ix(v)] != missing && st.mo[ix(v)] != missing) st.anterior(v);
        st.posteriors(v);
      }
      if (interrupt::irupt > 0) {
        --k;
        return 2;
      }
      double lnl = 0.0;
      for (const std::int32_t w : st.last_of_part) {
        bool defined = true;
        lnl += st.lik(w, defined);
        // An empty list or a sum of 0 leaves the likelihood undefined: 0.
        if (!defined) {
          lnl = 0.0;
          break;
        }
      }
      history[ix(k)] = lnl;
      const double before = history[ix(k - 1)];
      if (shown && verbosity >= 2)
        outstream::line("Pedigree " + name + " It " + iw(k, 4) + " Lik " + gw(lnl, 16, 6) + " Diff " +
                        gw(lnl - before, 16, 6) + " Ratio " + fw(before != 0.0 ? lnl / before : 0.0, 8, 4));
      if (shown && verbosity >= 3) print_tables(st, work, base);
      if (k >= 3 && std::fabs(lnl - before) <= settle_tolerance) return 0;
      if (k >= limit) return 1;
    }
  };

  // A pedigree with loops is cut (loop_breakers) for the likelihoods at
  // the fractions: each fraction's is the sum over the joint genotypes of
  // the members cut of the cut pedigree's, each swept from the start
  // values.  The genotype probabilities are those of the sweeps of the
  // pedigree as it is.
  std::vector<loop_breakers::Split> splits;
  std::vector<std::int32_t> cut, copy_of;
  std::vector<std::vector<std::int32_t>> cut_lists;
  std::int64_t combinations = 0;
  if ((mode == grid || mode == one_theta) && loops > 0) {
    std::vector<std::int64_t> cost(ix(size) + 1, 1);
    for (std::int32_t v = 1; v <= size; ++v) cost[ix(v)] = std::max<std::int64_t>(st.nglist(v), 1);
    loop_breakers::find(size, st.fa, st.mo, cost, splits);
    loop_breakers::members(splits, cut, copy_of);
    combinations = 1;
    for (const std::int32_t v : cut) combinations = std::min(combinations * cost[ix(v)], most_combinations + 1);
    if (splits.empty() || combinations > most_combinations) {
      splits.clear();
    } else {
      loop_breakers::apply(size, splits, st.fa, st.mo);
      structure(size + static_cast<std::int32_t>(splits.size()));
      st.list.resize(ix(size) + splits.size() + 1);
      for (const std::int32_t v : cut) cut_lists.push_back(st.list[ix(v)]);
      if (verbosity >= 2) {
        std::string ids;
        for (const std::int32_t v : cut) ids += " " + trimmed(work.id[ix(base + v)]);
        outstream::line("Loops cut at member(s)" + ids + ": the likelihood sums over " + iw(combinations, 0) +
                        " genotype combination(s).");
      }
    }
  }
  const auto members = size + static_cast<std::int32_t>(splits.size());
  const auto ncopies = static_cast<std::int32_t>(splits.size());
  std::vector<std::size_t> pick(cut.size(), 0);
  // The sum over the combinations at the fraction of the moment: the code
  // and the natural-log likelihood (0 when every combination is impossible).
  const auto summed = [&](double& lnl) {
    double top = -std::numeric_limits<double>::infinity(), sum = 0.0;
    std::fill(pick.begin(), pick.end(), 0);
    std::int32_t code = 0;
    while (true) {
      for (std::size_t i = 0; i < cut.size(); ++i) st.list[ix(cut[i])].assign(1, cut_lists[i][pick[i]]);
      for (std::int32_t j = 1; j <= ncopies; ++j) st.list[ix(size + j)] = st.list[ix(cut[ix(copy_of[ix(j)])])];
      layout(members);
      start(members);
      // A copy holds its member's genotype and weighs 1: the member's
      // frequency or anterior value counts once.
      for (std::int32_t j = 1; j <= ncopies; ++j) st.antp_at(size + j, 0) = 1.0;
      code = sweeps(members, false, cut_limit);
      if (code != 0) break;
      bool defined = true;
      for (const std::int32_t w : st.last_of_part) {
        (void)st.lik(w, defined);
        if (!defined) break;
      }
      if (defined) {
        const double l = history[ix(k)];
        if (l > top) {
          sum = sum * std::exp(top - l) + 1.0;
          top = l;
        } else {
          sum += std::exp(l - top);
        }
      }
      std::size_t i = 0;
      for (; i < cut.size(); ++i) {
        if (pick[i] + 1 < cut_lists[i].size()) {
          ++pick[i];
          break;
        }
        pick[i] = 0;
      }
      if (i == cut.size()) break;
    }
    lnl = code == 0 && sum > 0.0 ? top + std::log(sum) : 0.0;
    return code;
  };
  if (splits.empty()) layout(size);

  for (std::int32_t it = 1; it <= ntheta; ++it) {
    const double theta = thetas[ix(it - 1)];
    st.hr = theta / 2.0;
    st.hn = (1.0 - theta) / 2.0;
    std::int32_t code = 0;
    double first = 0.0, last = 0.0;
    if (!splits.empty()) {
      code = summed(last);
      first = last;
    } else {
      // Every fraction starts from the same values: in a pedigree with a
      // loop the sweeps need not settle, and a start left by the fraction
      // before would make the value reported for this one depend on the
      // fractions evaluated before it.
      start(size);
      code = sweeps(size, true, maxit);
      last = k >= 1 ? history[ix(k)] : 0.0;
      first = k >= 1 ? history[1] : 0.0;
    }
    out.lnl[ix(it)] = code != 0 ? first : last;
    out.status[ix(it)] = code;
    out.code = code;
    if (mode == phased || mode == dose) member_tables(mode, st, work, base);
    if (verbosity >= 2) {
      outstream::line();
      const std::string mark = code == 1 ? "*" : code == 2 ? "**" : "";
      const std::string last_id = size >= 1 ? trimmed(work.id[ix(base + size)]) : "";
      outstream::line(std::string(
          text::rtrim("Pedigree Log Likelihood    = " + gw(last, 16, 6) + " (via " + last_id + ") " + mark)));
      if (code != 0) outstream::line("First iteration LogLik     = " + gw(first, 16, 6));
      if (code == 1 && maxit >= 4 && splits.empty()) {
        const double h0 = history[ix(maxit - 2)], h1 = history[ix(maxit - 1)], h2 = history[ix(maxit)];
        if (h0 != 0.0 && h1 != 0.0 && std::fabs(h2 / h1 - h1 / h0) < 0.01)
          outstream::line("Back-interpolated LogLik   = " + gw(h2 / std::pow(h2 / h1, maxit - 1), 16, 6));
      }
    }
  }
}

void dopeel2(std::int32_t mode, std::int32_t q1, std::int32_t q2, double theta, std::int32_t maxit,
             const alleles_class::Allele_data& buf1, const alleles_class::Allele_data& buf2,
             ped_class::Ped_data& work, const Eliminator& eliminate, int verbosity) {
  Phase_table t;
  fillphase(buf1, buf2, t);
  const std::vector<double> thetas = theta_list(mode, theta);
  const auto ntheta = static_cast<std::int32_t>(thetas.size());
  std::vector<double> total(ix(ntheta) + 1, 0.0);
  std::vector<std::int32_t> running(ix(ntheta) + 1, 0);
  // A fraction at which some pedigree has likelihood 0 (a log-likelihood
  // of exactly 0 after its sweeps, where the first fraction's is not) has
  // a total likelihood of 0: its total is undefined, not the sum of the
  // other pedigrees.
  std::vector<std::uint8_t> excluded(ix(ntheta) + 1, 0);
  bool unsettled = false, interrupted = false;
  if (verbosity >= 1) {
    outstream::line();
    outstream::line(" Pedigree       LogLikelihood  LOD       Theta");
    outstream::line("-------------- -------------- ---------  -------");
  }
  Pedigree_lods res;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] < 1) continue;
    itpeel2(mode, p, work, q1, q2, buf1, buf2, t, thetas, maxit, eliminate, verbosity, res);
    for (std::int32_t k = 1; k <= ntheta; ++k) {
      total[ix(k)] += res.lnl[ix(k)];
      running[ix(k)] = std::max(running[ix(k)], res.status[ix(k)]);
      if (res.lnl[ix(k)] == 0.0 && res.lnl[1] != 0.0 && res.status[ix(k)] <= 1) excluded[ix(k)] = 1;
    }
    if (verbosity < 1) continue;
    const std::string name = aw(work.pedigree[ix(p)], 0).substr(0, 14);
    for (std::int32_t k = 1; k <= ntheta; ++k) {
      const std::int32_t st = res.status[ix(k)];
      if (st == 1) unsettled = true;
      if (st == 2) interrupted = true;
      if (verbosity != 1) continue;
      const double x = res.lnl[ix(k)];
      const double lod = x == 0.0 ? -99.9 : (x - res.lnl[1]) * lod_constant;
      const std::string mark = st == 1                            ? "*  "
                               : st == 2                          ? "** "
                               : res.code == uninformative        ? "(U)"
                               : res.code == elimination_error    ? "(E)"
                                                                  : "   ";
      std::string padded = name;
      padded.resize(14, ' ');
      outstream::line(padded + gw(x, 16, 6) + " " + fw(lod, 8, 3) + "   " + fw(thetas[ix(k - 1)], 6, 4) + " " + mark);
    }
  }
  if (ntheta > 1) {
    outstream::line();
    outstream::line(" LogLikelihood   LOD       Theta");
    outstream::line("--------------  ---------  -------");
    for (std::int32_t k = 1; k <= ntheta; ++k) {
      const double x = excluded[ix(k)] != 0 ? 0.0 : total[ix(k)];
      const double lod = x == 0.0 ? -99.0 : (x - total[1]) * lod_constant;
      outstream::line(gw(x, 16, 6) + " " + fw(lod, 8, 3) + "   " + fw(thetas[ix(k - 1)], 6, 4) + " " +
                      mark_of(running[ix(k)]));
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
  }
}

}  // namespace peeling2
