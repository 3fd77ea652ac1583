/*
 * Measures the active pedigrees, prints them as table rows or drawings, and closes with totals.
 * dogen gets component numbers from connect and passes them to gener, which supplies generation
 * numbers and depth; both tables are indexed by position within the pedigree and feed wrgen and
 * the optional trait column. wrgen is called once per component and selects its members by
 * filtering the whole pedigree, so it relies on tables made for that same pedigree.
 */
#include "pedigree/genreport.hpp"

#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "sampling/sampler_state.hpp"

namespace {
using basics::missing;
using basics::ix;
}  // namespace

namespace genreport {

void wrgen(std::int32_t ped, const ped_class::Ped_data& work, std::int32_t c, const generations::Comptable& comp,
           std::int32_t ngen, const std::vector<std::int32_t>& gen) {
  const auto pp = ix(ped);
  const std::int32_t base = work.num[pp - 1];
  const std::int32_t n = work.num[pp] - base;
  const std::int32_t nf = work.nfound[pp];
  auto idof = [&](std::int32_t g) { return std::string(text::rtrim(work.id[ix(g)])); };
  for (std::int32_t g = 1; g <= ngen; ++g) {
    std::string s = " " + formatter::iw(g, 3) + ": ";
    // column is the running width used for wrapping, and sibcol the width of the parents' text,
    // which places continuation lines. The last parents are reset for each generation, so a
    // sibship is never continued from the line of an earlier one.
    std::int32_t column = 0, sibcol = 0, lastf = missing, lastm = missing;
    bool shown = false;
    for (std::int32_t j = 1; j <= n; ++j) {
      if (gen[ix(j)] != g || comp[ix(j)][1] != c) continue;
      const std::int32_t d = base + j;
      const std::string id = idof(d);
      const auto len = static_cast<std::int32_t>(id.size());
      if (j <= nf) {
        column += len + 3;
        if (column > 78) {
          outstream::line(s);
          s.assign(6, ' ');
          // Six blanks for the indent, the ID, and three characters for the blank and the
          // brackets.
          column = len + 9;
        }
        s += " (" + id + ")";
        continue;
      }
      const std::int32_t f = work.fa[ix(d)], m = work.mo[ix(d)];
      // Siblings share a line only while they follow one another in member order; a change of
      // either parent starts a new one. The pending text is printed first, be it the founders, the
      // bare generation label or the previous sibship.
      if (!shown || f != lastf || m != lastm) {
        const std::string fid = idof(f), mid = idof(m);
        outstream::line(s);
        s = "       {" + fid + " x " + mid + "}";
        // The fixed characters of the couple text number 12: seven blanks, two braces and " x ".
        // Parents with IDs of 3 characters each give 18.
        column = sibcol = static_cast<std::int32_t>(fid.size() + mid.size()) + 12;
        lastf = f, lastm = m;
        shown = true;
      }
      column += len + 2;
      if (column > 78) {
        // The plus sign lands under the closing brace: for sibcol 18 the line gets 12 + 5 blanks
        // and then "+" as character 18.
        column = sibcol + len + 2;
        outstream::line(s);
        s.assign(12, ' ');
        if (sibcol > 13) s += std::string(ix(sibcol - 13), ' ');
        s += "+";
      }
      s += "--" + id;
    }
    // Prints what is still pending; a generation in which component c has no members shows just
    // its label.
    outstream::line(s);
  }
}

}  // namespace genreport

void dogen(ped_class::Ped_data& work, std::int32_t traitcol, int mode, std::int32_t plevel) {
  using formatter::fw;
  using formatter::iw;
  // missing means that no trait is to be filled, so it has to pass before the range test.
  if (traitcol != missing && (traitcol < 1 || traitcol > work.plocus_cols)) {
    outstream::line("ERROR: Need to specify quantitative trait.");
    return;
  }
  if (plevel < 1) {
    outstream::line();
    outstream::line("Pedigree          Size Fndrs  Gens Disjoint");
    outstream::line("-------------- ------- ----- ----- --------");
  }
  std::vector<std::int32_t> fa, mo, tw, gen;
  generations::Comptable comp;
  std::int64_t npeds = 0, nsingle = 0, nonegen = 0, sumsize = 0, sumdepth = 0;
  std::int32_t maxsize = 0, maxdepth = 0;
  std::string maxsize_name, maxdepth_name;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    const auto kk = ix(k);
    if (work.actset[kk] < 1) continue;
    const std::int32_t base = work.num[kk - 1];
    const std::int32_t m = work.num[kk] - base;
    const std::int32_t nf = work.nfound[kk];
    const std::string& name = work.pedigree[kk];
    std::int32_t ncomp = 1, largest = m, depth = 1, err = 0;
    // Pedigrees of at most one member bypass connect and gener, so the tables are filled by hand:
    // component 1, generation 1. An empty pedigree also counts as depth 1 but not as a single
    // member.
    if (m <= 1) {
      comp.assign(2, {0, 1, 1});
      gen.assign(2, 1);
      if (m == 1) ++nsingle;
    } else {
      sampler_state::workpointers(k, work, fa, mo, tw);
      generations::connect(m, fa, mo, comp, ncomp, largest);
      generations::gener(name, m, fa, mo, ncomp, comp, gen, depth, err, 0);
    }
    if (plevel >= 1) {
      outstream::line();
      outstream::line("Pedigree " + text::pad(name, 14) + " No=" + iw(m, 5) + " No founders=" + iw(nf, 5) +
                      " No generations=" + iw(depth, 2));
      outstream::line();
      if (ncomp >= 2) {
        outstream::line("   Disjoint sub-pedigree " + std::string(text::rtrim(name)) + "-001 (largest, N=" +
                        iw(largest, 4) + ")");
        outstream::line();
      }
      if (m >= 1) genreport::wrgen(k, work, 1, comp, depth, gen);
      for (std::int32_t c = 2; c <= ncomp; ++c) {
        outstream::line();
        outstream::line("   Disjoint sub-pedigree " + std::string(text::rtrim(name)) + "-" + iw(c, 3, 3));
        outstream::line();
        genreport::wrgen(k, work, c, comp, depth, gen);
      }
    } else {
      std::string row = text::pad(name, 14) + iw(m, 8) + " " + iw(nf, 5) + " " + iw(depth, 5);
      if (ncomp >= 2) row += "   y," + iw(ncomp, 4);
      outstream::line(row);
    }
    ++npeds;
    if (depth == 1) ++nonegen;
    sumsize += m;
    sumdepth += depth;
    // Strict comparison, so of several pedigrees of equal size the first is named; the same holds
    // for depth below.
    if (m > maxsize) {
      maxsize = m;
      maxsize_name = name;
    }
    if (depth > maxdepth) {
      maxdepth = depth;
      maxdepth_name = name;
    }
    // In reverse mode the deepest generation becomes 1: with depth 4, generation 1 is stored as 4
    // and generation 4 as 1. The depth is that of the pedigree, not of the member's component.
    if (traitcol != missing)
      for (std::int32_t j = 1; j <= m; ++j)
        ped_class::plocus_el(work, base + j, traitcol) =
            mode == genreport::gen_reverse ? depth - gen[ix(j)] + 1 : gen[ix(j)];
  }
  auto mean = [](std::int64_t a, std::int64_t b) { return b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0.0; };
  outstream::line();
  outstream::line("Total number of pedigrees  = " + iw(npeds, 10));
  outstream::line("Number with only 1 member  = " + iw(nsingle, 10));
  outstream::line("Largest pedigree size      = " + iw(maxsize, 10) + " (Pedigree " +
                  std::string(text::trim(maxsize_name)) + ")");
  outstream::line("Deepest pedigree (genrtns) = " + iw(maxdepth, 0) + " (Pedigree " +
                  std::string(text::trim(maxdepth_name)) + ")");
  outstream::line();
  outstream::line("Mean size of pedigrees     = " + fw(mean(sumsize, npeds), 10, 1));
  outstream::line("Mean pedigree depth        = " + fw(mean(sumdepth, npeds), 10, 1));
  // A pedigree deeper than one generation must exist, which keeps both divisors above 0. Left-out
  // pedigrees contribute 1 to sum and number alike, so one subtraction serves both: sizes 1, 1, 7
  // and 9 give (18 - 2) / (4 - 2) = 8.
  if (nonegen < npeds) {
    outstream::line("Mean size where >1 members = " + fw(mean(sumsize - nsingle, npeds - nsingle), 10, 1));
    outstream::line("Mean depth where >1 members= " + fw(mean(sumdepth - nonegen, npeds - nonegen), 10, 1));
  }
}

