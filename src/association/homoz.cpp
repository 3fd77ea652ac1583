#include "association/homoz.hpp"

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "association/popgen_vcdata.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

namespace homoz {

namespace {

using basics::ix;
using basics::missing;

// Work storage of dohomoz, kept between markers so that a scan allocates
// only when a marker needs more room than any before it, and never per
// replicate.
struct Homoz_work {
  alleles_class::Allele_data rec;
  allele_frequencies::Named_column column;
  // The counted members (observed, status 2) in dataset order, and the
  // active pedigrees that hold them: the replicates drop those pedigrees
  // only and count those members only.
  std::vector<std::int32_t> counted;
  std::vector<std::int32_t> peds;
  genedrop::genotype_set g;  // one pedigree's drop, pedigree layout
  montecarlo::Mc_state mc;
  std::string line;  // the summary line being built
};
Homoz_work hw;

// The member's status: 2 counted, missing excluded, anything else not a
// case.  Without a trait every member counts; with one, the integer part of
// the (dichotomised) value; at an X-linked marker only females count.
std::int32_t status_of(const assoc::Settings& s, const ped_class::Ped_data& ped, std::int32_t i,
                       bool xlinked) {
  if (xlinked && ped.sex[ix(i)] != 2) return missing;
  if (s.traitcol == missing) return 2;
  const double v = comp_ops::isaff(ped_class::plocus_el(ped, i, s.traitcol), s.threshold, s.code);
  if (v == basics::missing_real) return missing;
  // A value beyond the 32-bit range is not a case either.
  if (!(std::fabs(v) < 2147483647.0)) return 0;
  return static_cast<std::int32_t>(v);
}

// The columns of the table.
constexpr markerscan::Heading columns[] = {
    {"     N", 6}, {"   Obs", 6}, {"   Exp", 6}, {"   Fis", 6},
    {"    Z ", 6}, {"Asy P ", 6}, {"Emp P ", 6}, {"Iters", 8}};

// One marker's line of the table.
struct Line {
  std::string_view name;
  std::int32_t n;
  double ho, he, fis, z, asy, emp;
  std::int64_t iters;
};

// The line, fields separated by the `set tab` character, into out (cleared
// first).
void format_line(const Line& l, std::string& out) {
  out.clear();
  using formatter::put_fw;
  using formatter::put_iw;
  const char sep = outstream::tabsep;
  const std::size_t n = l.name.size() < 20 ? l.name.size() : 20;
  out.append(l.name.substr(0, n));
  out.append(20 - n, ' ');
  out += sep;
  put_iw(out, l.n, 6);
  out += sep;
  put_fw(out, l.ho, 6, 4);
  out += sep;
  put_fw(out, l.he, 6, 4);
  out += sep;
  out += numwords::corstring(l.fis);
  out += sep;
  put_fw(out, l.z, 6, 1);
  out += sep;
  put_pstring(out, l.asy);
  out += sep;
  put_pstring(out, l.emp);
  out += sep;
  put_iw(out, l.iters, 8);
  out += sep;
  out += "HOM";
  out += sep;
  out += teststats::phist(l.emp, l.emp);
}

}  // namespace

void homhead() { markerscan::head_of(columns); }

void dohomoz(const assoc::Settings& s, const assoc::Scan_marker& m, ped_class::Ped_data& ped,
             double& pval, std::int32_t plevel) {
  auto& rec = hw.rec;
  if (alleles_class::capacity(rec) < 10) alleles_class::setup_freq(10, rec);
  freq(m.col, m.type, s.freqweight, ped, rec);
  const std::int32_t nall = rec.nall;
  const bool xl = rec.xlinked != 0;
  double he = 0.0;
  for (std::int32_t a = 1; a <= nall; ++a) he += rec.freqs[ix(a)] * rec.freqs[ix(a)];
  double asy = 1.0;

  // Who is observed, who counts, and the homozygotes among them.
  allele_frequencies::named_column(m.col, ped, rec, hw.column);
  const allele_frequencies::Named_walk walk = allele_frequencies::named_walk(hw.column);
  hw.counted.clear();
  hw.peds.clear();
  std::int32_t n = 0, h = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    bool held = false;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      std::int32_t k1, k2;
      if (!allele_frequencies::named_genotype(walk, hw.column, i, ped, rec, k1, k2)) {
        ped.untyped[ix(i)] = 1;
        continue;
      }
      ped.untyped[ix(i)] = 0;
      if (status_of(s, ped, i, xl) != 2) continue;
      ++n;
      if (k1 == k2) ++h;
      hw.counted.push_back(i);
      held = true;
    }
    if (held) hw.peds.push_back(k);
  }

  double ho = 0.0, fis = 0.0, z = 0.0, emp = 1.0;
  auto& mc = hw.mc;
  montecarlo::mcstart(s.ordstat, 0.0, mc);
  if (n >= 1) {
    ho = static_cast<double>(h) / n;
    fis = he < 1.0 ? (ho - he) / (1.0 - he) : 1.0;
    popgen_vcdata::gen_nloci += 1;
    popgen_vcdata::gen_h0 += 1.0 - ho;
    popgen_vcdata::gen_hs += 1.0 - he;
    z = teststats::binz(h, n, he);
    asy = statfuns::chip(z * z, 1);
    mc.obs = z * z;

    // Gene dropping under Hardy-Weinberg through the pedigrees that hold
    // counted members, the homozygotes counted among the same members.
    if (s.iter >= 1 && nall >= 2) {
      if (hw.g.size() < ix(ped.maxsiz + 1)) hw.g.resize(ix(ped.maxsiz + 1));
      auto& g = hw.g;
      while (montecarlo::mcmore(mc, s.iter, s.mincnt)) {
        std::int32_t count = 0;
        std::size_t next = 0;
        for (const std::int32_t k : hw.peds) {
          if (xl) genedrop_sim::xsimped(k, ped, rec, g);
          else simped(k, ped, rec, g);
          const std::int32_t base = ped.num[ix(k - 1)], last = ped.num[ix(k)];
          for (; next < hw.counted.size() && hw.counted[next] <= last; ++next) {
            const auto& row = g[ix(hw.counted[next] - base)];
            if (row[0] == row[1]) ++count;
          }
        }
        const double zs = teststats::binz(count, n, he);
        montecarlo::mcadd(mc, zs * zs);
        if (plevel >= 2) {
          outstream::line();
          outstream::line("Pseudosample " + formatter::iw(mc.n, 8) + ": No. homoz=" +
                          formatter::iw(count, 5));
        }
      }
      emp = montecarlo::mcpval(mc);
    }
  }
  pval = emp;

  if (plevel >= 2) {
    montecarlo::mctop(mc);
    homhead();
  }
  if (plevel >= -1) {
    format_line({m.name, n, ho, he, fis, z, asy, emp, mc.n}, hw.line);
    outstream::line(hw.line);
  }
  if (s.iter == 0) pval = asy;
}

}  // namespace homoz
