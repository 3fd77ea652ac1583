/*
 * Lists the relatives of each index member whose pedigree and ID match the given patterns.
 * `relations` sorts the pedigree into numbered classes relative to the index, and `prrel` prints
 * the members of one class, with `appval` adding a trait value, genotype or estimated relationship
 * behind each ID. The class vector is filled once for blood relatives and then again for mates, so
 * the first lines must be printed before it is reset. `pairlink` finally shows the shortest
 * parent-child chain from the index to each member it can reach.
 */
#include "pedigree/relatives.hpp"

#include <new>
#include <string>

#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "kinship/ibskin.hpp"

namespace relatives {

namespace {

using basics::missing;

using basics::ix;

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

using ped_class::who;

// An ID as the chain listing shows it: [male], (female), other bare.
std::string bracketed(const ped_class::Ped_data& work, std::int32_t g) {
  std::string t(25, ' ');
  const std::int32_t s = work.sex[ix(g)];
  wrid('l', work.id[ix(g)], t, s == 1 ? 1 : s == 2 ? 2 : 0);
  return std::string(text::rtrim(t));
}

}  // namespace

// One step joins a parent and a child, in either direction. Anything else, a member paired with
// itself included, gets maxact + 1, which is longer than any real chain in an active pedigree and
// so means no link.
std::int32_t conlen(std::int32_t a, std::int32_t b, std::int32_t, const ped_class::Ped_data& work) {
  const auto ua = ix(a), ub = ix(b);
  if (work.fa[ua] == b || work.mo[ua] == b || work.fa[ub] == a || work.mo[ub] == a) return 1;
  return work.maxact + 1;
}

void appval(std::int32_t i, std::int32_t valpos, std::int32_t valkind, double estimate,
            const ped_class::Ped_data& work) {
  // The estimate belongs to no storage column, so this case has to come before the test that
  // returns when valpos is missing.
  if (valkind == relkind_kinship) {
    outstream::put(estimate == basics::missing_real ? std::string(" (x)") : " (" + formatter::fw(estimate, 4, 2) + ")");
    return;
  }
  if (valpos == missing) return;
  if (valkind == locus_types::affection) {
    const double v = ped_class::plocus_el(work, i, valpos);
    const char* c = v == 1.0 ? "U" : v == 2.0 ? "A" : v == basics::missing_real ? "x" : "?";
    outstream::put(std::string(" (") + c + ")");
    return;
  }
  if (locus_types::same_loctyp(valkind, 11) || locus_types::same_loctyp(valkind, 9)) {
    const double v = ped_class::plocus_el(work, i, valpos);
    outstream::put(v == basics::missing_real ? std::string(" (x)") : " (" + trimmed(formatter::gw(v, 11, 4)) + ")");
    return;
  }
  // Genotypes show both alleles, while the type 4 branch below prints the first allele alone. In
  // both, a first allele that is not positive prints as x/x.
  if (locus_types::isactdip(valkind)) {
    std::int32_t a1, a2;
    ped_class::get_geno(i, valpos, valpos + 1, work, a1, a2);
    outstream::put(a1 > 0 ? " (" + trimmed(wrgtp(a1, a2, '/', "", 1, 7)) + ")" : std::string(" (x/x)"));
    return;
  }
  if (locus_types::same_loctyp(valkind, 4)) {
    std::int32_t a1, a2;
    ped_class::get_geno(i, valpos, valpos + 1, work, a1, a2);
    outstream::put(a1 > 0 ? " (" + trimmed(wrall(a1, 8)) + ")" : std::string(" (x/x)"));
  }
}

// Prints the members whose class equals code, in storage order, and always ends the line, so an
// empty class still leaves its label and count on a line of their own.
void prrel(std::int32_t code, std::int32_t ped, const std::vector<double>& est, const ped_class::Ped_data& work,
           const std::vector<std::int32_t>& cls, std::int32_t namewidth, std::int32_t valpos,
           std::int32_t valkind) {
  const auto pp = ix(ped);
  const std::int32_t base = work.num[pp - 1];
  const std::int32_t n = work.num[pp] - base;
  const std::string name(text::rtrim(work.pedigree[pp]));
  std::int32_t width = 17;
  for (std::int32_t k = 1; k <= n; ++k) {
    if (cls[ix(k)] != code) continue;
    const auto g = ix(base + k);
    const auto len = static_cast<std::int32_t>(text::len_trim(work.id[g]));
    width += namewidth + len + 2;
    if (width > 72) {
      outstream::line();
      outstream::put(std::string(15, ' '));
      // Starts the count again as if after the label: the initial 17 plus this entry's namewidth +
      // len + 2.
      width = namewidth + len + 19;
    }
    outstream::put(" " + name + "-" + std::string(text::rtrim(work.id[g])));
    // A member beyond the end of est is shown with a missing estimate instead of being read out of
    // range.
    appval(base + k, valpos, valkind, ix(k) < est.size() ? est[ix(k)] : basics::missing_real, work);
  }
  outstream::line();
}

// Dijkstra's shortest path search in which every link has length 1. Among equal distances the
// lowest-numbered member is expanded first and a later tie does not replace a route, so a full sib
// is reached through whichever parent is stored first.
void pairlink(std::int32_t ped, std::int32_t i, const ped_class::Ped_data& work, std::int32_t) {
  const auto pp = ix(ped);
  const std::int32_t base = work.num[pp - 1];
  const std::int32_t n = work.num[pp] - base;
  // Adding a step to this value gives more than the value itself, so expanding an unreached member
  // cannot change a distance.
  const std::int32_t nolink = work.maxact + 1;
  std::vector<std::int32_t> dist, prev;
  std::vector<std::uint8_t> done;
  try {
    dist.assign(ix(n + 1), nolink);
    prev.assign(ix(n + 1), 0);
    done.assign(ix(n + 1), 0);
  } catch (const std::bad_alloc&) {
    outstream::line("ERROR: Was not able to allocate memory for Djikstra shortest path algorithm.");
    return;
  }
  const std::int32_t ip = i - base;
  // prev[k]: the member before k on its chain (0 for the index itself).
  for (std::int32_t k = 1; k <= n; ++k) dist[ix(k)] = conlen(i, base + k, ped, work);
  // The first links of the index are already in dist, so it is never expanded. Its own distance
  // may later drop to 2 by way of a relative, which is why the loops below skip ip explicitly.
  done[ix(ip)] = 1;
  // The index is done and the last member left has its final distance without being expanded,
  // which makes n - 2 rounds enough.
  for (std::int32_t step = 1; step <= n - 2; ++step) {
    std::int32_t best = 0;
    for (std::int32_t k = 1; k <= n; ++k)
      if (!done[ix(k)] && dist[ix(k)] < nolink + 1 && (best == 0 || dist[ix(k)] < dist[ix(best)])) best = k;
    if (best != 0) {
      done[ix(best)] = 1;
      for (std::int32_t d = 1; d <= n; ++d) {
        const std::int32_t via = dist[ix(best)] + conlen(base + best, base + d, ped, work);
        if (via < dist[ix(d)]) {
          dist[ix(d)] = via;
          prev[ix(d)] = best;
        }
      }
    }
    if (interrupt::irupt > 0) return;
  }
  outstream::line();
  const std::string head = bracketed(work, i);
  // Starts at 1 for the index, so falling short of n means that somebody has no chain to it.
  std::int32_t accounted = 1;
  std::vector<std::int32_t> chain;
  for (std::int32_t k = 1; k <= n; ++k) {
    if (k == ip || dist[ix(k)] > work.maxact) continue;
    ++accounted;
    chain.clear();
    // Following prev gives the chain from the far end back to the index, hence the reverse walk
    // when printing. The size test bounds the walk by the pedigree size.
    for (std::int32_t c = k; c != 0 && chain.size() <= ix(n); c = prev[ix(c)]) chain.push_back(c);
    std::string s = head;
    std::int32_t before = i;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const std::int32_t g = base + *it;
      // The arrow points from parent to child: index<-father->sib goes up to the father and down
      // again.
      const bool parent = work.fa[ix(before)] == g || work.mo[ix(before)] == g;
      s += parent ? "<-" : "->";
      s += bracketed(work, g);
      before = g;
    }
    outstream::line(s);
    if (interrupt::irupt > 0) return;
  }
  if (accounted < n) {
    outstream::line();
    outstream::line(std::string(text::rtrim(work.pedigree[pp])) + "--" + std::string(text::rtrim(work.id[ix(i)])) +
                    " is unconnected to:");
    outstream::line();
    int width = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
      if (k == ip || dist[ix(k)] <= work.maxact) continue;
      const std::string id(text::rtrim(work.id[ix(base + k)]));
      outstream::put(" " + id);
      width += static_cast<int>(id.size()) + 2;
      outstream::newlin(1, 78, width, static_cast<int>(id.size()) + 2);
    }
    outstream::line();
  }
}

void relations(std::string_view pedpattern, std::string_view idpattern, const ped_class::Ped_data& work,
               std::int32_t valpos, std::int32_t valkind, std::int32_t plevel) {
  const auto namewidth = static_cast<std::int32_t>(text::len_trim(pedpattern));
  alleles_class::Allele_array set;
  bool loaded = false;
  std::int32_t nmark = 0;
  ibskin::Ibs_table table;
  std::vector<double> est;
  std::vector<std::int32_t> cls;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    const auto pp = ix(p);
    if (work.actset[pp] < 1) continue;
    if (!string_utilities::strfind(pedpattern, work.pedigree[pp], 1)) continue;
    const std::int32_t base = work.num[pp - 1];
    const std::int32_t n = work.num[pp] - base;
    const std::int32_t nf = work.nfound[pp];
    for (std::int32_t ip = 1; ip <= n; ++ip) {
      const std::int32_t i = base + ip;
      if (!string_utilities::strfind(idpattern, work.id[ix(i)], 1)) continue;

      est.assign(ix(n + 1), basics::missing_real);
      if (valkind == relkind_kinship) {
        // The allele array covers the whole dataset, so it is loaded once, at the first matching
        // index member, and only when estimates are wanted.
        if (!loaded) {
          ibskin::load_allele_array(locus_data::nloci, locus_data::loctyp, locus_data::locpos, work, nmark, set);
          loaded = true;
        }
        for (std::int32_t k = 1; k <= n; ++k) {
          std::int32_t shared = 0;
          ibskin::ibskin_one(i, base + k, locus_data::locpos, set, work, shared, table);
          // With no shared marker there is nothing to estimate from, and est keeps its missing
          // value, printed as (x).
          if (shared >= 1) {
            double k0, k1, k2;
            ibskin::emibskin(set.n, shared, table, k0, k1, k2, plevel);
            // Expected share of alleles identical by descent, twice the kinship coefficient. Full
            // sibs with k1 = 0.5 and k2 = 0.25 give 0.5.
            est[ix(k)] = 0.5 * k1 + k2;
          }
        }
      }

      // Classes: 1 index, -1 full sib, -2 and -3 half sib through father or mother, 2 offspring, 3
      // later descendant, 0 none of these. Collateral relatives are negative so that the test cf >
      // 0 || cm > 0 below does not take a nephew for a descendant.
      cls.assign(ix(n + 1), 0);
      cls[ix(ip)] = 1;
      std::int32_t nsib = 0, npat = 0, nmat = 0;
      const auto gi = ix(i);
      if (ip > nf) {
        for (std::int32_t j = nf + 1; j <= n; ++j) {
          if (j == ip) continue;
          const auto gj = ix(base + j);
          const bool samef = work.fa[gj] == work.fa[gi], samem = work.mo[gj] == work.mo[gi];
          if (samef && samem) {
            cls[ix(j)] = -1;
            ++nsib;
          } else if (samef) {
            cls[ix(j)] = -2;
            ++npat;
          } else if (samem) {
            cls[ix(j)] = -3;
            ++nmat;
          }
        }
      }
      std::int32_t noff = 0, ndesc = 0;
      // One pass in storage order is enough, because a parent has its class before any of its
      // children is looked at.
      for (std::int32_t j = nf + 1; j <= n; ++j) {
        const auto gj = ix(base + j);
        const std::int32_t cf = cls[ix(work.fa[gj] - base)], cm = cls[ix(work.mo[gj] - base)];
        if (cf > 0 || cm > 0) {
          // Counts offspring as well, whereas the Descendants line lists only class 3. Two
          // children and three grandchildren print a count of 5 followed by three IDs.
          ++ndesc;
          cls[ix(j)] = (cf > cm ? cf : cm) == 1 ? 2 : 3;
          if (work.fa[gj] == i || work.mo[gj] == i) ++noff;
        }
      }

      outstream::line("Class         N   IDs");
      outstream::line();
      outstream::put("Index" + std::string(11, ' ') + who(work, i));
      appval(i, valpos, valkind, est[ix(ip)], work);
      outstream::line();
      if (work.fa[gi] != missing) {
        const std::int32_t f = work.fa[gi], m = work.mo[gi];
        outstream::put("Parents" + std::string(9, ' ') + who(work, f));
        appval(f, valpos, valkind, est[ix(f - base)], work);
        outstream::put(" " + who(work, m));
        appval(m, valpos, valkind, est[ix(m - base)], work);
        outstream::line();
      }
      auto classline = [&](const std::string& label, std::int32_t count, std::int32_t code) {
        outstream::put(label + formatter::iw(count, 3));
        prrel(code, p, est, work, cls, namewidth, valpos, valkind);
      };
      classline("Siblings    ", nsib, -1);
      if (npat > 0) classline("Pat halfsibs", npat, -2);
      if (nmat > 0) classline("Mat halfsibs", nmat, -3);
      classline("Offspring   ", noff, 2);
      classline("Descendants ", ndesc, 3);
      // The vector now takes a second meaning: 1 for the index and 2 for anyone who has a child
      // with it. A mate is flagged and not counted here, so several children with the same mate
      // still give one.
      cls.assign(ix(n + 1), 0);
      cls[ix(ip)] = 1;
      for (std::int32_t j = nf + 1; j <= n; ++j) {
        const auto gj = ix(base + j);
        const std::int32_t f = work.fa[gj] - base, m = work.mo[gj] - base;
        if (cls[ix(f)] == 1)
          cls[ix(m)] = 2;
        else if (cls[ix(m)] == 1)
          cls[ix(f)] = 2;
      }
      std::int32_t nmates = 0;
      for (std::int32_t j = 1; j <= n; ++j)
        if (cls[ix(j)] == 2) ++nmates;
      classline("Mates       ", nmates, 2);

      // Chains are printed for any size when plevel is positive, for at most 11 members when it is
      // 0, and not at all when it is negative.
      if (plevel > 0 || (plevel == 0 && n <= 11)) pairlink(p, i, work, plevel);
    }
  }
  alleles_class::cleanup_allele_array(set);
}

}  // namespace relatives
