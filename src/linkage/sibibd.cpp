/*
 * Estimates the proportion of alleles that siblings share by descent at one marker. With both
 * parents typed, nucibd takes the value straight from shibd; otherwise it averages shibd over the
 * parental genotypes that could have produced the children, weighted by their probability. hibd
 * does the like for half siblings by listing transmissions. Results go to a triangle addressed by
 * pairpos, with siblings numbered from 1 in the family. The loaders prepare genotype rows and
 * untyped flags, with the two alleles of a row put in order, which shibd relies on.
 */
#include "linkage/sibibd.hpp"

#include <algorithm>
#include <array>

#include "dataset/allele_frequencies.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "numerics/genedrop_sim.hpp"

namespace sibibd {

namespace {

constexpr std::int32_t X = basics::missing;

// Compares genotypes without regard to order: 1/2 matches 2/1.
bool same_pair(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  return (a == c && b == d) || (a == d && b == c);
}

// Fills the triangle with the values expected of full siblings without marker data, so ibd is
// usable even though the caller gets false.
void mendel_error(std::int32_t n, std::vector<double>& ibd) {
  outstream::line("ERROR:  Mendelian inconsistency detected.");
  for (std::int32_t i = 1; i <= n; ++i)
    for (std::int32_t j = 1; j <= i; ++j) ibd[pairpos(i, j)] = i == j ? 1.0 : 0.5;
}

}  // namespace

// Counts the different alleles among four, setting missing ones aside: 1, 2, 2 and a missing one
// give count 2 and missing 1. A repeated allele is counted at its first place only.
void countall(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t& count,
              std::int32_t& missing) {
  const std::array<std::int32_t, 4> v{a, b, c, d};
  count = 0;
  missing = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == X) {
      ++missing;
      continue;
    }
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || v[j] == v[i];
    if (!seen) ++count;
  }
}

double shibd(std::int32_t s1a, std::int32_t s1b, std::int32_t s2a, std::int32_t s2b, std::int32_t fa1,
             std::int32_t fa2, std::int32_t mo1, std::int32_t mo2) {
  std::int32_t n = 0, nmiss = 0;
  countall(s1a, s1b, s2a, s2b, n, nmiss);
  if (n == 4) return 0.0;
  // Siblings with no allele alike cannot share one by descent, whatever the parents are.
  if (s1a != s2a && s1a != s2b && s1b != s2a && s1b != s2b) return 0.0;
  // This compares place by place, so both genotypes must have their alleles in the same order; 1/2
  // against 2/1 would not count as identical.
  const bool identical = s1a == s2a && s1b == s2b;
  const bool fhom = fa1 == fa2, mhom = mo1 == mo2;
  std::int32_t d = 0;
  countall(fa1, fa2, mo1, mo2, d, nmiss);
  std::int32_t e = X;
  if (d <= 2) {
    // Two homozygous parents tell nothing about which copy was passed on, so the expectation of
    // 0.5 remains.
    if (fhom && mhom) return 0.5;
    // Both parents are 1/2 here. Two 1/1 children received the same copy from each parent and
    // share everything; two 1/2 children share either both alleles or none, which averages 0.5.
    if (!fhom && !mhom) return (s1a == s1b && s1a == s2a && s1a == s2b) ? 1.0 : 0.5;
    // One parent is homozygous and adds 0.25 on average. The heterozygous one adds 0.5 if it
    // passed the same allele to both children, and identical genotypes show that it did: 0.75,
    // otherwise 0.25.
    return identical ? 0.75 : 0.25;
  }
  if (d == 3) {
    if (fhom || mhom) return identical ? 0.75 : 0.25;
    // Both parents are heterozygous with one allele in common, and e is that allele: parents 1/2
    // and 1/3 give e = 1.
    e = (fa1 == mo1 || fa1 == mo2) ? fa1 : fa2;
  }
  // From here on a child's genotype reveals which parent gave which allele, so identical children
  // share both.
  if (identical) return 1.0;
  if (s1a == s1b || s2a == s2b) return 0.5;
  // Two heterozygotes sharing one allele.
  const std::int32_t shared = (s1a == s2a || s1a == s2b) ? s1a : s1b;
  // With parents 1/2 and 1/3, children 1/2 and 1/3 are alike in allele 1, but one has it from the
  // second parent and the other from the first, so nothing is shared. Children 1/2 and 2/3 share
  // the first parent's 2, giving 0.5. With four different parental alleles e stays missing and 0.5
  // results.
  return shared == e ? 0.0 : 0.5;
}

// Half siblings: p1 and p2 belong to the common parent, o1 and o2 to the two others. Of the 16
// equally likely transmissions, those that yield both genotypes are counted in total, and those
// passing the same copy of the common parent in shared. Only one parent is in common, so the
// result is at most 0.5.
double hibd(std::int32_t s1a, std::int32_t s1b, std::int32_t s2a, std::int32_t s2b, std::int32_t o1a,
            std::int32_t o1b, std::int32_t p1, std::int32_t p2, std::int32_t o2a, std::int32_t o2b) {
  if (s1a != s2a && s1a != s2b && s1b != s2a && s1b != s2b) return 0.0;
  // A homozygous common parent passes the same copy with chance one half, and half of 0.5 is 0.25.
  if (p1 > 0 && p1 == p2) return 0.25;
  const std::array<std::int32_t, 2> o1{o1a, o1b}, p{p1, p2}, o2{o2a, o2b};
  std::int32_t total = 0, shared = 0;
  for (std::int32_t x : o1)
    for (std::size_t u = 0; u < 2; ++u) {
      if (!same_pair(s1a, s1b, x, p[u])) continue;
      for (std::size_t v = 0; v < 2; ++v)
        for (std::int32_t y : o2) {
          if (!same_pair(s2a, s2b, p[v], y)) continue;
          ++total;
          if (u == v) ++shared;
        }
    }
  // No transmission fits the genotypes, so the expectation for half siblings is returned instead
  // of dividing by zero.
  if (total == 0) return 0.25;
  return 0.5 * shared / total;
}

// Returns false after an inconsistency, with ibd then holding the fallback values. An empty
// sibship returns true and leaves ibd untouched. Genotype rows are read at the individual less
// f.base, but the untyped flags at the individual number itself.
bool nucibd(const Family& f, const genedrop::genotype_set& g, const std::vector<std::uint8_t>& untyped,
            const alleles_class::Allele_data& alleles, std::vector<double>& ibd) {
  const std::int32_t n = f.last - f.first + 1;
  if (n <= 0) return true;
  auto row = [&](std::int32_t ind) -> const std::array<std::int32_t, 2>& {
    return g[static_cast<std::size_t>(ind - f.base)];
  };
  // A parent who is not in the dataset counts as untyped.
  constexpr std::array<std::int32_t, 2> none{X, X};
  const bool ftyped = f.father > 0 && untyped[static_cast<std::size_t>(f.father)] == 0;
  const bool mtyped = f.mother > 0 && untyped[static_cast<std::size_t>(f.mother)] == 0;
  const auto& fg = f.father > 0 ? row(f.father) : none;
  const auto& mg = f.mother > 0 ? row(f.mother) : none;

  if (ftyped && mtyped) {
    for (std::int32_t i = 1; i <= n; ++i) {
      ibd[pairpos(i, i)] = 1.0;
      const auto& ci = row(f.first + i - 1);
      for (std::int32_t j = 1; j < i; ++j) {
        const auto& cj = row(f.first + j - 1);
        ibd[pairpos(i, j)] = shibd(ci[0], ci[1], cj[0], cj[1], fg[0], fg[1], mg[0], mg[1]);
      }
    }
    return true;
  }

  // The alleles seen in the family (at most four), then the pooled class 0.
  std::array<std::int32_t, 6> code{};
  // Both arrays have entry 0 unused, up to four alleles in 1 to 4, and the pooled class right
  // after the last allele, at 5 at most.
  std::array<double, 6> freq{};
  std::int32_t k = 0;
  bool inconsistent = false;
  auto add = [&](std::int32_t a) {
    for (std::int32_t i = 1; i <= k; ++i)
      if (code[static_cast<std::size_t>(i)] == a) return;
    // Two parents carry four alleles at most, so a fifth one in the family cannot be explained.
    if (k == 4) {
      inconsistent = true;
      return;
    }
    code[static_cast<std::size_t>(++k)] = a;
  };
  if (ftyped) {
    add(fg[0]);
    add(fg[1]);
  } else if (mtyped) {
    add(mg[0]);
    add(mg[1]);
  }
  for (std::int32_t c = f.first; c <= f.last && !inconsistent; ++c) {
    if (untyped[static_cast<std::size_t>(c)] != 0) continue;
    add(row(c)[0]);
    add(row(c)[1]);
  }
  if (inconsistent) {
    mendel_error(n, ibd);
    return false;
  }
  double rest = 1.0;
  for (std::int32_t i = 1; i <= k; ++i) {
    freq[static_cast<std::size_t>(i)] = alleles.freqs[static_cast<std::size_t>(code[static_cast<std::size_t>(i)])];
    rest -= freq[static_cast<std::size_t>(i)];
  }
  const std::int32_t ncls = k + 1;
  code[static_cast<std::size_t>(ncls)] = 0;
  // The pooled class takes the frequency of the alleles not seen: 0.2 and 0.5 leave 0.3. Rounding
  // could push the remainder slightly below zero, hence the limit.
  freq[static_cast<std::size_t>(ncls)] = std::max(rest, 0.0);

  for (std::int32_t i = 1; i <= n; ++i)
    for (std::int32_t j = 1; j <= i; ++j) ibd[pairpos(i, j)] = i == j ? 1.0 : 0.0;
  double total = 0.0;

  // A typed parent keeps its genotype (its frequency, a common factor of
  // every term, is left out); an untyped one runs over the class pairs.
  struct Choice {
    std::int32_t a, b;
    double w;
  };
  auto choices = [&](bool typed, const std::array<std::int32_t, 2>& own, auto&& each) {
    if (typed) {
      each(Choice{own[0], own[1], 1.0});
      return;
    }
    for (std::int32_t a = 1; a <= ncls; ++a)
      for (std::int32_t b = a; b <= ncls; ++b) {
        // Starting b at a visits an unordered pair once, so heterozygotes count double. With
        // frequencies 0.2, 0.5 and 0.3 the six weights add up to 1.
        const double w = freq[static_cast<std::size_t>(a)] * freq[static_cast<std::size_t>(b)] * (a == b ? 1.0 : 2.0);
        each(Choice{code[static_cast<std::size_t>(a)], code[static_cast<std::size_t>(b)], w});
      }
  };
  // With neither parent typed and four alleles seen, there are 15 genotypes for each parent and
  // 225 combinations. A return inside the inner function drops just the current combination.
  choices(ftyped, fg, [&](const Choice& fc) {
    choices(mtyped, mg, [&](const Choice& mc) {
      double w = fc.w * mc.w;
      if (w <= 0.0) return;
      for (std::int32_t c = f.first; c <= f.last; ++c) {
        if (untyped[static_cast<std::size_t>(c)] != 0) continue;
        const auto& cg = row(c);
        const std::int32_t ways = allele_frequencies::parcon(cg[0], cg[1], fc.a, fc.b, mc.a, mc.b, 0);
        if (ways == 0) return;
        // The factor 0.25 turns the ways into a probability out of four transmissions: parents 1/2
        // and 1/2 give a 1/2 child in two ways, so 0.5. One child that cannot arise rules the
        // combination out before anything is added.
        w *= ways * 0.25;
      }
      total += w;
      for (std::int32_t i = 2; i <= n; ++i) {
        const auto& ci = row(f.first + i - 1);
        for (std::int32_t j = 1; j < i; ++j) {
          const auto& cj = row(f.first + j - 1);
          ibd[pairpos(i, j)] += w * shibd(ci[0], ci[1], cj[0], cj[1], fc.a, fc.b, mc.a, mc.b);
        }
      }
    });
  });
  // No parental combination explains the children; leaving here also avoids a division by zero
  // below.
  if (total == 0.0) {
    mendel_error(n, ibd);
    return false;
  }
  // Dividing by the total weight turns the sums into means over the possible parents; the limit
  // trims rounding above 1. The diagonal is skipped, as it already holds 1.
  for (std::int32_t i = 2; i <= n; ++i)
    for (std::int32_t j = 1; j < i; ++j) ibd[pairpos(i, j)] = std::min(ibd[pairpos(i, j)] / total, 1.0);
  return true;
}

// Gives the size of the largest sibship in the active pedigrees, or 0 if there is none.
std::int32_t shipsiz(const ped_class::Ped_data& work) {
  std::int32_t size = 0;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[static_cast<std::size_t>(k)] < 1) continue;
    each_sibship(work, k, [&](std::int32_t first, std::int32_t last) { size = std::max(size, last - first + 1); });
  }
  return size;
}

namespace {

// Rows and flags of pedigree k's members at (individual - base).
void load_rows(const ped_class::Ped_data& work, std::int32_t k, const allele_frequencies::Named_column& column,
               const alleles_class::Allele_data& alleles, std::int32_t base, genedrop::genotype_set& g,
               std::vector<std::uint8_t>& untyped) {
  // work.num holds running totals of members: with 0, 4, 9 pedigree 2 covers individuals 5 to 9.
  for (std::int32_t i = work.num[basics::ix(k - 1)] + 1; i <= work.num[basics::ix(k)]; ++i) {
    std::int32_t a1 = basics::missing, a2 = basics::missing;
    const std::size_t row = basics::ix(i - base);
    if (allele_frequencies::observed(column, i, work)) {
      allele_frequencies::get_namedgeno(column, i, work, alleles, a1, a2);
      // Ordering the alleles makes equal genotypes equal place by place, as the test for identical
      // siblings in shibd requires.
      genedrop_sim::order(a1, a2);
      untyped[row] = 0;
    } else {
      untyped[row] = 1;
    }
    g[row] = {a1, a2};
  }
}

}  // namespace

// Rows and flags lie at the individual numbers themselves. Nothing is resized here, so g and
// work.untyped must already reach the pedigree's last member.
void load_pedigree(ped_class::Ped_data& work, std::int32_t k, const allele_frequencies::Named_column& column,
                   const alleles_class::Allele_data& alleles, genedrop::genotype_set& g) {
  load_rows(work, k, column, alleles, 0, g, work.untyped);
}

// Rows and flags start again at 1 in each pedigree: if it begins with individual 5, that member
// gets row 1. The vectors grow when needed but never shrink, so entries past the pedigree's size
// may be left from an earlier call.
void load_members(const ped_class::Ped_data& work, std::int32_t k, const allele_frequencies::Named_column& column,
                  const alleles_class::Allele_data& alleles, genedrop::genotype_set& g,
                  std::vector<std::uint8_t>& untyped) {
  const std::int32_t size = work.num[basics::ix(k)] - work.num[basics::ix(k - 1)];
  if (g.size() < basics::ix(size + 1)) g.resize(basics::ix(size + 1));
  if (untyped.size() < basics::ix(size + 1)) untyped.resize(basics::ix(size + 1), 1);
  load_rows(work, k, column, alleles, work.num[basics::ix(k - 1)], g, untyped);
}

}  // namespace sibibd
