/*
 * Reads the per-locus statistics in locus_data and writes them out in four forms, passing over
 * loci whose value is missing. combine_stats reduces a list of loci to one P-value and reports it,
 * while the others write one line per accepted locus, to a given unit or to the output stream.
 * todistmix also recounts allele frequencies from the pedigree data for each marker it considers.
 */
#include "descriptive/statistic_exports.hpp"

#include <cmath>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/genetic_maps.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "numerics/statistic_store.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/statfuns.hpp"

using basics::ix;
using formatter::fw;
using formatter::gw;
using formatter::iw;

namespace {

constexpr double missing = basics::missing_real;

std::string sep() { return std::string(1, outstream::tabsep); }

std::string trimmed_name(std::int32_t k) { return std::string(text::rtrim(locus_data::loc[ix(k)])); }

// The map position in the units in force in 12 columns.
std::string position12(double x) {
  using namespace genetic_maps;
  const int decimals = mapunits == 4 ? 3 : mapunits == 5 ? 0 : 6;
  return fw(x / mapconstant, 12, decimals);
}

bool on_chromosome(std::int32_t k, std::string_view chr) {
  return text::rtrim(locus_data::group[ix(k)]) == text::rtrim(chr);
}

}  // namespace

namespace statistic_exports {

void combine_stats(std::int32_t nord, double& pval, std::int32_t plevel) {
  using namespace locus_data;
  if (nloci == 0) return;
  // Set before the early returns, so an empty list or one without values yields 1.
  pval = 1.0;
  if (nord < 1) return;
  std::int32_t h = 0;
  std::int32_t t = 0;
  // Finds the first and last list positions holding a value, which bound both later loops and
  // supply the two names in the closing line.
  for (std::int32_t j = 1; j <= nord; ++j) {
    if (locstat[ix(locord[ix(j)])] == missing) continue;
    if (h == 0) h = j;
    t = j;
  }
  if (h == 0) return;
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Locus              Chr Position   Statistic");
    outstream::line("------------------ --- ---------- -----------");
    for (std::int32_t j = h; j <= t; ++j) {
      if (locstat[ix(locord[ix(j)])] != missing) outstream::line(statistic_store::statistic_row(locord[ix(j)]));
    }
  }
  std::int32_t k = 0;
  double s = 0.0;
  bool zero = false;
  // An interrupt ends the sum early; k counts just the values reached, so the degrees of freedom
  // still match s.
  for (std::int32_t j = h; j <= t && interrupt::irupt == 0; ++j) {
    const double p = locstat[ix(locord[ix(j)])];
    if (p == missing) continue;
    ++k;
    // The logarithm of 0 is not finite, so such a value sets a flag instead of entering the sum.
    // It still counts in k, and the combined P becomes 0.
    if (p <= 0.0) {
      zero = true;
    } else {
      s += std::log(p);
    }
  }
  // Two values of 0.05 give -2s = 11.98 on 4 degrees of freedom, a combined P of about 0.017.
  pval = zero ? 0.0 : statfuns::chip(-2.0 * s, 2 * k);
  outstream::line();
  outstream::line(trimmed_name(locord[ix(h)]) + " -- " + trimmed_name(locord[ix(t)]) + " " + iw(k, 0) + " " +
                  pstring(pval));
}

void dumpstats(int unit) {
  using namespace locus_data;
  constexpr std::int32_t nauto = 16;
  outstream::line_unit(unit, formatter::aw("Locus", 20) + sep() + "Chr" + sep() + formatter::aw("Position", 12) +
                                 sep() + "Stat");
  // The first nauto entries of the locus table are skipped, so output starts at entry 17.
  for (std::int32_t k = nauto + 1; k <= nloci; ++k) {
    if (!locus_types::isactive(loctyp[ix(k)]) || locstat[ix(k)] == missing) continue;
    // A blank chromosome or missing position is written as NA, so each line keeps its four fields.
    const std::string chr = text::len_trim(group[ix(k)]) == 0 ? std::string("NA ") : group[ix(k)] + " ";
    const std::string pos = map[ix(k)] == missing ? "NA" + std::string(10, ' ') : position12(map[ix(k)]);
    outstream::line_unit(unit, loc[ix(k)] + sep() + chr + sep() + pos + sep() + formatter::gw_readback(locstat[ix(k)], 14, 8));
  }
}

void sumucsc(std::string_view chr) {
  using namespace locus_data;
  outstream::line(
      "track type=wiggle_0 name=\"pvalues\" description=\"-log10 P-value\" visibility=full gridDefault=on");
  outstream::line("variableStep chrom=chr" + std::string(text::trim(chr)));
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const double p = locstat[ix(k)];
    if (map[ix(k)] == missing || p == missing || !on_chromosome(k, chr)) continue;
    // The cap also covers 0 and negative values, which have no finite logarithm.
    const double y = p <= 1e-50 ? 50.0 : -std::log10(p);
    // The stored position is scaled by a million and rounded to a whole number: 1.5 becomes
    // 1500000.
    outstream::line(iw(std::lround(map[ix(k)] * 1e6), 0) + " " + fw(y, 9, 4));
  }
}

void todistmix(int unit, std::string_view chr, const ped_class::Ped_data& work,
               alleles_class::Allele_data& alleles) {
  using namespace locus_data;
  outstream::line_unit(unit, "rs chr ps a1 a2 z af1");
  const std::string chrom(text::rtrim(chr));
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t code = loctyp[ix(k)];
    const double p = locstat[ix(k)];
    if (!locus_types::isactdip(code) || !locus_types::isactive(code) || !on_chromosome(k, chr) ||
        map[ix(k)] == missing || p == missing) {
      continue;
    }
    // The work record is set up once, when it arrives empty, and then reused for each later
    // marker.
    if (alleles.alleles.empty()) alleles_class::setup_freq(10, alleles);
    freq(locpos[ix(k)], code, 0, work, alleles);
    // Being typed as diallelic is not enough: a marker is left out unless exactly two alleles were
    // counted in the data, since the line needs both.
    if (alleles.nall != 2) continue;
    // The alleles are held in ascending order of their codes.
    const double z = statfuns::ppnd_upper(p);
    // z comes from P alone: 0.5 gives 0 and 0.025 about 1.96. The last field is the frequency of
    // the allele printed as a1.
    outstream::line_unit(unit, loc[ix(k)] + " " + chrom + " " + position12(map[ix(k)]) + " " +
                                   wrall(alleles.alleles[1], 3) + " " + wrall(alleles.alleles[2], 3) + " " +
                                   gw(z, 14, 8) + " " + fw(alleles.freqs[1], 6, 4));
  }
}

}  // namespace statistic_exports
