/*
 * Walks the pedigrees once, tallying affection, classified pairs of relatives and parental matings
 * into local counters, then prints three tables from them. Within a pedigree, a double loop over
 * members fills the sample and pair counts, and a second pass over runs of full sibs fills the
 * mating counts. Spouse pairs come from that second pass, because the pair loop does not match
 * founders with each other.
 */
#include "quantgen/segregation_ratios.hpp"
#include <array>
#include <string>
#include "descriptive/polychoric.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"

namespace segregation_ratios {

using basics::ix;
using formatter::fw;
using formatter::iw;

namespace {

// add counts whatever it is given, so callers drop missing values first. An empty tally has
// proportion 0.
struct Counts {
  std::int32_t aff = 0, tot = 0;
  void add(double v) {
    ++tot;
    if (v == 2.0) ++aff;
  }
  double prop() const { return tot > 0 ? static_cast<double>(aff) / tot : 0.0; }
};

// The values index aa, au and label alike, so their order is also the row order of the last table.
enum Pair { marital, gparent, halfsib, paroff, fullsib, mztwin, npair };

}  // namespace

void segrat(std::string_view name, std::int32_t column, const ped_class::Ped_data& ped) {
  const auto value = [&](std::int32_t i) { return ped_class::plocus_el(ped, i, column); };
  const auto observed = [](double v) { return v == 1.0 || v == 2.0; };
  std::array<Counts, 3> group{}, mating{};
  std::array<std::int32_t, 3> matings{};
  std::int32_t miss_all = 0, miss_fnd = 0;
  std::array<std::int32_t, npair> aa{}, au{};
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    // num holds running totals: with num[k-1] = 5 and num[k] = 9 the pedigree owns members 6 to 9,
    // founders first.
    const std::int32_t first = ped.num[ix(k - 1)] + 1, last = ped.num[ix(k)];
    const std::int32_t firstnf = first + ped.nfound[ix(k)];
    const auto nonfounder = [&](std::int32_t p) { return p >= firstnf && p <= last; };
    const auto parent_of = [&](std::int32_t p, std::int32_t g) { return ped.fa[ix(g)] == p || ped.mo[ix(g)] == p; };
    // nonfounder is tested first because f or m is about to serve as an index; a parent outside
    // this pedigree's non-founders is not looked up.
    const auto grandparent_of = [&](std::int32_t p, std::int32_t g) {
      const std::int32_t f = ped.fa[ix(g)], m = ped.mo[ix(g)];
      return (nonfounder(f) && parent_of(p, f)) || (nonfounder(m) && parent_of(p, m));
    };
    for (std::int32_t j = first; j <= last; ++j) {
      const double vj = value(j);
      const bool founder = j < firstnf;
      if (!observed(vj)) {
        ++miss_all;
        if (founder) ++miss_fnd;
        continue;
      }
      group[0].add(vj);
      group[founder ? 1 : 2].add(vj);
      // Each pair is met once: a founder against every non-founder, a non-founder against those
      // after it. Pairs with both unaffected do not enter the risk and are skipped below.
      for (std::int32_t g = founder ? firstnf : j + 1; g <= last; ++g) {
        const double vg = value(g);
        if (!observed(vg) || (vj == 1.0 && vg == 1.0)) continue;
        std::int32_t c = -1;
        // The first class that fits wins. A founder can only be a parent or grandparent here, and
        // its empty branch below keeps it out of the sib comparisons.
        if (parent_of(j, g) || (!founder && parent_of(g, j))) {
          c = paroff;
        } else if (grandparent_of(j, g)) {
          c = gparent;
        } else if (founder) {
        } else if (ped.fa[ix(g)] == ped.fa[ix(j)] && ped.mo[ix(g)] == ped.mo[ix(j)]) {
          // Either g points at j, or both carry the same code; two missing codes must not make a
          // twin pair.
          const std::int32_t tg = ped.imztwin[ix(g)];
          c = (tg == j || (tg == ped.imztwin[ix(j)] && tg != basics::missing)) ? mztwin : fullsib;
        } else if (ped.fa[ix(g)] == ped.fa[ix(j)] || ped.mo[ix(g)] == ped.mo[ix(j)]) {
          c = halfsib;
        } else if (grandparent_of(g, j)) {
          c = gparent;
        }
        if (c < 0) continue;
        if (vj == 2.0 && vg == 2.0) {
          ++aa[ix(c)];
        } else {
          ++au[ix(c)];
        }
      }
    }
    // Matings: runs of consecutive non-founders with the same parents.
    std::int32_t start = firstnf;
    // Sibs have to be adjacent: a couple whose children are split by others counts once for each
    // run.
    while (start <= last) {
      std::int32_t end = start;
      const std::int32_t f = ped.fa[ix(start)], m = ped.mo[ix(start)];
      while (end < last && ped.fa[ix(end + 1)] == f && ped.mo[ix(end + 1)] == m) ++end;
      if (f >= 1 && m >= 1 && value(f) != basics::missing_real && value(m) != basics::missing_real) {
        // The number of affected parents, 0 to 2, selects the column UxU, UxA or AxA.
        const auto type = ix(static_cast<std::int32_t>(value(f) == 2.0) + static_cast<std::int32_t>(value(m) == 2.0));
        ++matings[type];
        for (std::int32_t i = start; i <= end; ++i)
          if (value(i) != basics::missing_real) mating[type].add(value(i));
      }
      start = end + 1;
    }
  }
  aa[marital] = matings[2];
  au[marital] = matings[1];

  std::string title(name.substr(0, 10));
  title.resize(10, ' ');
  outstream::line();
  outstream::line(std::string(48, '-'));
  outstream::line("Segregation ratios for trait \"" + title + "\"");
  outstream::line(std::string(48, '-'));
  outstream::line();
  const auto afftot = [](const std::array<Counts, 3>& c) {
    std::string s = "   Aff/Tot ";
    for (const Counts& x : c) s += " " + iw(x.aff, 5) + "/" + iw(x.tot, 5);
    return s;
  };
  const auto prop = [](const std::array<Counts, 3>& c) {
    std::string s = "   Prop Aff";
    for (const Counts& x : c) s += "       " + fw(x.prop(), 5, 3);
    return s;
  };
  outstream::line("Total sample   All         Fndrs       Nonfndrs");
  outstream::line(std::string(47, '-'));
  outstream::line(afftot(group));
  outstream::line(prop(group));
  std::string miss = "   Missing ";
  for (const std::int32_t v : {miss_all, miss_fnd, miss_all - miss_fnd}) miss += "       " + iw(v, 5);
  outstream::line(miss);
  outstream::line();
  outstream::line("Mating Type     UxU         UxA         AxA");
  outstream::line(std::string(47, '-'));
  std::string mat = "   Matings ";
  for (const std::int32_t v : matings) mat += iw(v, 12);
  outstream::line(mat);
  outstream::line(afftot(mating));
  outstream::line(prop(mating));
  outstream::line();
  outstream::line("Relative pair   RecRisk     Aff-Aff     Aff-UnA  Tetrachoric r");
  outstream::line("-----------------------------------------------  -------------");
  static constexpr std::array<std::string_view, npair> label = {"Marital ", "Gparent ", "Halfsib ",
                                                                "Par-Off ", "Fullsib ", "MZ twin "};
  const double prevalence = group[0].prop();
  for (std::size_t c = 0; c < npair; ++c) {
    double risk = 0.0, r = 0.0;
    if (aa[c] + au[c] >= 1) {
      // A doubly affected pair counts twice, once from each member: 3 such pairs and 4 discordant
      // ones give 6 / 10 = 0.6. With prevalence 0.2, tetcor then receives the ratio 3.
      risk = 2.0 * aa[c] / (2.0 * aa[c] + au[c]);
      // With no affected member at all there is no prevalence to compare with.
      if (prevalence > 0.0) r = polychoric::tetcor(prevalence, risk / prevalence);
    }
    outstream::line("   " + std::string(label[c]) + "       " + fw(risk, 5, 3) + "       " + iw(aa[c], 5) +
                    "       " + iw(au[c], 5) + "       " + fw(r, 6, 3));
  }
}

}  // namespace segregation_ratios
