#include "loci/strand_tests.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/valuetext.hpp"
#include "genomic/fastatools.hpp"
#include "loci/nucleotides.hpp"

namespace {

using formatter::fw;
using formatter::iw;

inline std::size_t ix(std::int32_t i) { return static_cast<std::size_t>(i); }

constexpr double missing = -9999.0;
constexpr double log10e = 0.4342944819032518;

// Markers not dropped: neither the trait (8) nor the dropped (16) bit.
inline bool active_marker(std::int32_t t) { return (t & 24) == 0; }

const char* const fasta_labels[5] = {"0=OK     ", "1=flipped", "2=swapped", "3=fli+swa",
                                     "4=no_seq "};

// The reference base against the noted alleles.
std::int32_t fasta_code(char base, char ref, char alt) {
  if (base == '.' || base == 'N' || (ref == 'I' && alt == 'D') || (ref == 'D' && alt == 'I'))
    return fasta_no_sequence;
  if (base == ref) return fasta_ok;
  if (base == alt) return fasta_swapped;
  const bool pair = (base == 'A' && ref == 'T') || (base == 'T' && ref == 'A') ||
                    (base == 'C' && ref == 'G') || (base == 'G' && ref == 'C');
  return pair ? fasta_flipped : fasta_flipped_swapped;
}

}  // namespace

// ---------------------------------------------------------------------------
// Notes against a FASTA reference
// ---------------------------------------------------------------------------

void testflips_fasta(std::int32_t mode, std::string_view file, std::int32_t plevel) {
  using namespace locus_data;
  fastatools::Fasta_data fa;
  if (fastatools::open_fasta(file, fa) != 0) return;
  const std::int32_t active = locus_list::cntmark(nloci, loctyp, 3);
  setup_stat("Annotation v FASTA file: 0=OK 1=flip 2=swap 3=fl+sw 4=NA", 2);
  outstream::line();
  outstream::line("FASTA file          = " + std::string(text::trim(file)));
  outstream::line("Number of sequences = " + iw(fa.n_seq, 0));
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Number of active markers = " + iw(active, 0));
    outstream::line("Locus          Alleles   Reference Diagnosis");
    outstream::line("-------------- --------- --------- ----------");
  }
  std::array<std::int32_t, 5> counts{};
  std::int32_t nomissref = 0;
  std::string ref(1, ' '), alt(1, ' '), base(1, ' ');
  for (std::int32_t i = 1; i <= nloci; ++i) {
    if (interrupt::irupt != 0) break;
    if (!active_marker(loctyp[ix(i)])) continue;
    nucleotides::get_refalleles(locnotes[ix(i)], ref, alt);
    const std::string chrom(text::trim(group[ix(i)]));
    const std::int64_t bp = map[ix(i)] == missing ? 0 : tobp8(map[ix(i)]);
    fastatools::get_fastaref(chrom, bp, fa, base);
    const std::int32_t code = fasta_code(base[0], ref[0], alt[0]);
    if (code == fasta_swapped && (ref[0] == '.' || ref[0] == '0' || ref[0] == ' ')) ++nomissref;
    locstat[ix(i)] = code;
    ++counts[ix(code)];
    if (plevel >= 2 || (plevel >= 1 && code != fasta_ok)) {
      outstream::line(text::pad(loc[ix(i)], 20) + " " + ref + "/" + alt + "     " + base + "      " +
                      fasta_labels[code] + " " + chrom + " " + iw(bp, 0));
    }
  }
  if (plevel >= 0) {
    counts[fasta_swapped] -= nomissref;
    counts[fasta_ok] += nomissref;
    const double denom = active > 0 ? active : 1;
    outstream::line();
    outstream::line("Annotation reference allele v. FASTA reference sequence:");
    outstream::line("Status       Count Proportion");
    for (std::int32_t c = 0; c <= fasta_no_sequence; ++c) {
      outstream::line(std::string(fasta_labels[c]) + iw(counts[ix(c)], 11) + "    " +
                      fw(counts[ix(c)] / denom, 6, 4));
    }
    if (nomissref >= 1) {
      outstream::line();
      outstream::line("NOTE:  Annotation reference allele was missing (\"0\",\".\") for " +
                      iw(nomissref, 0) + " markers");
      outstream::line("       where the alternate allele matched the FASTA reference.");
      outstream::line("       These are included in the \"OK\" total, but flagged as swapped.");
    }
  }
  fastatools::close_fasta(fa);
  if (mode != 2) return;
  for (std::int32_t i = 1; i <= nloci; ++i) {
    const double code = locstat[ix(i)];
    if (code != fasta_flipped && code != fasta_swapped && code != fasta_flipped_swapped) continue;
    nucleotides::get_refalleles(locnotes[ix(i)], ref, alt);
    std::string r = ref, a = alt;
    if (code != fasta_swapped) {
      r = nucleotides::complement(r);
      a = nucleotides::complement(a);
    }
    if (code == fasta_flipped) nucleotides::set_refalleles(r, a, locnotes[ix(i)]);
    else nucleotides::set_refalleles(a, r, locnotes[ix(i)]);
  }
}

// ---------------------------------------------------------------------------
// Allele swaps by source stratum
// ---------------------------------------------------------------------------

namespace {

// The genotype-by-stratum counts: 3 rows (1/1, 1/2, 2/2) of ns + 1 cells,
// the last a row total, as the table statistics take them.
struct Swap_table {
  std::int32_t ns = 0;
  std::vector<std::int32_t> cells;   // [(r - 1)(ns + 1) + c]
  std::vector<std::int32_t> coltot;  // [1..ns]
  std::int32_t& at(std::int32_t r, std::int32_t c) { return cells[ix((r - 1) * (ns + 1) + c)]; }
};

// Exchanges the homozygote counts of stratum s (twice restores them).
void exchange(Swap_table& t, std::int32_t s) {
  const std::int32_t d = t.at(3, s) - t.at(1, s);
  std::swap(t.at(1, s), t.at(3, s));
  t.at(1, t.ns + 1) += d;
  t.at(3, t.ns + 1) -= d;
}

}  // namespace

int testflips_source(std::int32_t mode, double threshold, const Source_trait& source,
                     std::int32_t q, std::string_view name, const alleles_class::Allele_data& buf,
                     ped_class::Ped_data& ped, Chistat stat, std::array<double, 4>& result,
                     std::int32_t plevel) {
  result = {0.0, missing, missing, missing};
  if (buf.nall != 2) return 0;
  const std::string sep(1, outstream::tabsep);

  // Who is included, and the strata.
  contingency_table::Table_data levels;
  contingency_table::setup_table(1, 10, levels);
  std::vector<double> value(2, 0.0);
  for (std::int32_t i = 1; i <= ped.nobs; ++i) ped.untyped[ix(i)] = 1;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      const double v = ped_class::plocus_el(ped, i, source.col);
      if (v == missing || !ped_class::observed(i, q, ped)) continue;
      ped.untyped[ix(i)] = 0;
      value[1] = v;
      contingency_table::insert_table(1, value, levels, 1);
    }
  }
  const std::int32_t ns = levels.ncells;
  auto level_value = [&](std::int32_t s) {
    return levels.cells[ix(levels.order[ix(s)])][1].rvalue;
  };
  auto result_line = [&](const char* diag, std::int32_t s, double g, double g0, double lod) {
    return text::pad(name, 20) + sep + wrgtp(buf.alleles[1], buf.alleles[2], '/', "", 1, 3) + sep +
           diag + sep + wrtrait(s >= 1 ? level_value(s) : missing, source.type, source.labels, 9, 0, 9) +
           sep + formatter::gw(g, 12, 6) + sep + formatter::gw(g0, 12, 6) + sep + fw(lod, 8, 1);
  };
  if (ns < 2) {
    if (plevel >= 1) outstream::line(text::pad(name, 20) + sep + "No_Info" + sep + "-" + sep);
    contingency_table::clean_table(levels);
    return 0;
  }

  Swap_table t;
  t.ns = ns;
  t.cells.assign(ix(3 * (ns + 1) + 1), 0);
  t.coltot.assign(ix(ns + 1), 0);
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    if (ped.untyped[ix(i)] != 0) continue;
    std::int32_t k1, k2;
    get_namedgeno(i, q, q + 1, ped, buf, k1, k2);
    if (k1 < 1 || k2 < 1) continue;
    if (k2 < k1) std::swap(k1, k2);
    const std::int32_t row = k1 + k2 * (k2 - 1) / 2;
    const std::int32_t s = contingency_table::findlev(ped_class::plocus_el(ped, i, source.col), levels);
    ++t.at(row, s);
    ++t.at(row, ns + 1);
    ++t.coltot[ix(s)];
  }
  // G is never negative; rounding can leave a homogeneous table a hair
  // below 0.
  auto g_of = [&] { return std::max(0.0, stat(1, 3, ns, t.coltot, t.cells)); };
  const double g0 = g_of();
  const std::int32_t last = ns == 2 ? 1 : ns;
  std::int32_t best = 0;
  double gbest = g0, glast = g0;
  for (std::int32_t s = 1; s <= last; ++s) {
    exchange(t, s);
    glast = g_of();
    exchange(t, s);
    if (glast < gbest) {
      gbest = glast;
      best = s;
    }
  }
  double lod = (g0 - gbest) * log10e;
  result[1] = lod;
  result[2] = best;
  result[3] = gbest;
  int rc = 0;
  if (best == 0) {
    lod = (g0 - glast) * log10e;
    result[1] = lod;
    if (plevel >= 1) outstream::line(result_line("No_Swap", last, glast, g0, lod));
  } else if (mode != 2) {
    if (lod >= threshold && plevel >= 0) outstream::line(result_line("Swap   ", best, gbest, g0, lod));
    else if (lod < threshold && plevel >= 1) outstream::line(result_line("No_Swap", last, glast, g0, lod));
  } else if (lod > threshold) {
    const std::int32_t a1 = buf.alleles[1], a2 = buf.alleles[2];
    std::int32_t changed = 0;
    for (std::int32_t i = 1; i <= ped.nobs && rc == 0; ++i) {
      if (ped.untyped[ix(i)] != 0) continue;
      if (contingency_table::findlev(ped_class::plocus_el(ped, i, source.col), levels) != best) continue;
      std::int32_t x, y;
      ped_class::get_geno(i, q, q + 1, ped, x, y);
      if (x != y) continue;
      const std::int32_t m = std::abs(x) == a1 ? a2 : a1;
      const std::int32_t o = x < 0 ? -m : m;
      rc = ped_class::set_geno(i, q, q + 1, ped, o, o);
      if (rc == 0) ++changed;
    }
    if (plevel >= 0) outstream::line(result_line("Swapped", best, gbest, g0, lod) + " " + iw(changed, 0));
  } else if (plevel >= 1) {
    outstream::line(result_line("No_Swap", best, gbest, g0, lod) + " 0");
  }
  contingency_table::clean_table(levels);
  return rc;
}

// ---------------------------------------------------------------------------
// Genotypes to the strand of the noted reference
// ---------------------------------------------------------------------------

int flipper(std::int32_t mode, ped_class::Ped_data& ped, std::int32_t plevel) {
  using namespace locus_data;
  (void)mode;  // the notes are the only reference source here
  const std::int32_t active = locus_list::cntmark(nloci, loctyp, 3);
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Using reference alleles from annotation.");
    outstream::line();
    outstream::line("Number of active markers = " + iw(active, 0));
    outstream::line("Locus          Alleles   Reference  Action");
    outstream::line("-------------- --------- --------- ----------");
  }
  setup_stat("Allele consistency with reference: -1=bad 0=OK 1=flip 2=swap", 2);
  alleles_class::Allele_data internal, external;
  alleles_class::setup_freq(10, internal);
  std::string ref(1, ' '), alt(1, ' ');
  std::int32_t found = 0;
  for (std::int32_t i = 1; i <= nloci; ++i) {
    if (!active_marker(loctyp[ix(i)])) continue;
    nucleotides::get_refalleles(locnotes[ix(i)], ref, alt);
    nucleotides::load_refallele(ref, alt, 0.5, external);
    if (ref != " ") {
      ++found;
      freq(locpos[ix(i)], loctyp[ix(i)], freq_unweighted, ped, internal);
      std::int32_t status = 0;
      const int rc = nucleotides::refstrand(1, loc[ix(i)], locpos[ix(i)], ped, internal, external,
                                            status, plevel);
      if (rc != 0) return rc;
      locstat[ix(i)] = status;
    }
    if (interrupt::irupt != 0) break;
  }
  outstream::line();
  outstream::line("Found " + iw(found, 0) + " out of " + iw(active, 0) +
                  " loci with reference allele data.");
  return 0;
}
