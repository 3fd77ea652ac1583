/*
 * Compares the alleles noted or typed at the loci with an outside reference, and can rewrite notes
 * or genotypes to agree. The FASTA, map and flipper routines call setup_stat and then leave one
 * outcome code per locus in the shared array locstat, which they also read back to detect repeats
 * or to drive a second pass. Lines of reference files go through read_whole_line to
 * Reference_matcher::match, which needs its layout and hashes set up first. testflips_source
 * instead handles one locus per call, comparing genotype counts between trait strata in a
 * workspace kept by the caller.
 */
#include "loci/strand_tests.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/genetic_maps.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/formatter.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "genomic/fastatools.hpp"
#include "foundations/filehint.hpp"
#include "loci/gtftools.hpp"
#include "loci/maphead.hpp"
#include "loci/nucleotides.hpp"

using allele_frequencies::freq_unweighted;
using allele_frequencies::get_namedgeno;
using allele_frequencies::tobp8;

namespace strand_tests {

namespace {

using formatter::fw;
using formatter::iw;

using basics::ix;

constexpr double missing = basics::missing_real;
constexpr double log10e = 0.4342944819032518;

// Markers not dropped: neither the trait (8) nor the dropped (16) bit.
inline bool active_marker(std::int32_t t) { return locus_types::isactivemarker(t); }

// Indexed by the outcome code, so the order must follow the fasta_ constants. The labels are
// blank-padded to equal width to keep the printed columns aligned.
const char* const fasta_labels[5] = {"0=OK     ", "1=flipped", "2=swapped", "3=fli+swa",
                                     "4=no_seq "};

// A base or allele letter compared without regard to case: references
// soft-mask repeats in lower case, and a masked base is the same base.
char fold(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The reference base against the noted alleles, case folded.
std::int32_t fasta_code(char base_as_read, char ref_as_noted, char alt_as_noted) {
  // The order of the tests below decides the code. For notes A/G, base A gives 0, G gives 2, T
  // gives 1 and C gives 3. For notes A/T, base T gives swapped, not flipped, because the alternate
  // is tested before the complement.
  const char base = fold(base_as_read), ref = fold(ref_as_noted), alt = fold(alt_as_noted);
  // Insertion/deletion notes (I/D or D/I) have no base to compare, so they get the same code as an
  // unknown reference base.
  if (base == '.' || base == 'N' || (ref == 'I' && alt == 'D') || (ref == 'D' && alt == 'I'))
    return fasta_no_sequence;
  if (base == ref) return fasta_ok;
  if (base == alt) return fasta_swapped;
  const bool pair = (base == 'A' && ref == 'T') || (base == 'T' && ref == 'A') ||
                    (base == 'C' && ref == 'G') || (base == 'G' && ref == 'C');
  // Flipped and swapped is the remainder: the base is neither noted allele nor the complement of
  // the noted reference. The complement of the alternate is not itself tested.
  return pair ? fasta_flipped : fasta_flipped_swapped;
}

}  // namespace

// ---------------------------------------------------------------------------
// Notes against a FASTA reference
// ---------------------------------------------------------------------------

void testflips_fasta(std::int32_t mode, std::string_view file, std::int32_t plevel) {
  using namespace locus_data;
  fastatools::Fasta_data fa;
  // A file that cannot be opened ends the run before setup_stat, so the statistic already in
  // locstat is kept.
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
    // A locus without a map position is looked up at base 0 instead of converting the missing
    // marker to a coordinate.
    const std::int64_t bp = map[ix(i)] == missing ? 0 : tobp8(map[ix(i)]);
    fastatools::get_fastaref(chrom, bp, fa, base);
    base[0] = fold(base[0]);
    const std::int32_t code = fasta_code(base[0], ref[0], alt[0]);
    // With notes ./G and base G the code is swapped, though no noted reference was contradicted.
    // Such loci are counted apart for the summary, while locstat keeps code 2, so mode 2 still
    // turns the notes into G/. below.
    if (code == fasta_swapped && (ref[0] == '.' || ref[0] == '0' || ref[0] == ' ')) ++nomissref;
    locstat[ix(i)] = code;
    ++counts[ix(code)];
    if (plevel >= 2 || (plevel >= 1 && code != fasta_ok)) {
      outstream::line(text::pad(loc[ix(i)], 20) + " " + ref + "/" + alt + "     " + base + "      " +
                      fasta_labels[code] + " " + chrom + " " + iw(bp, 0));
    }
  }
  if (plevel >= 0) {
    // The move from swapped to OK touches the printed totals alone. It must precede the
    // proportions, which are worked out from the same counts.
    counts[fasta_swapped] -= nomissref;
    counts[fasta_ok] += nomissref;
    // At least 1, so that a table without active markers prints zeros instead of dividing by zero.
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
    // Loci coded OK or without sequence keep their notes. Note that this pass reads the codes from
    // locstat, so nothing may overwrite them between the two loops.
    if (code != fasta_flipped && code != fasta_swapped && code != fasta_flipped_swapped) continue;
    nucleotides::get_refalleles(locnotes[ix(i)], ref, alt);
    std::string r = ref, a = alt;
    // Codes 1 and 3 need the complement of both alleles; code 2 needs just the exchange, and its
    // letters keep the case they were noted in.
    if (code != fasta_swapped) {
      // The complement is of upper-case letters only.
      for (char& c : r) c = fold(c);
      for (char& c : a) c = fold(c);
      r = nucleotides::complement(r);
      a = nucleotides::complement(a);
    }
    // For notes A/G, base T (code 1) writes T/C. Base C (code 3) complements to T/C and then
    // exchanges, writing C/T, so the reference base comes first in both cases.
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
  // The counts belong to the workspace; this struct holds references and must not outlive it.
  // Indices start at 1: with ns = 2 a row has 3 cells, so at(3, 1) is cell 7 and the total of row
  // 2 is cell 6.
  std::int32_t ns;
  std::vector<std::int32_t>& cells;   // [(r - 1)(ns + 1) + c]
  std::vector<std::int32_t>& coltot;  // [1..ns]
  std::int32_t& at(std::int32_t r, std::int32_t c) { return cells[ix((r - 1) * (ns + 1) + c)]; }
};

// Exchanges the homozygote counts of stratum s (twice restores them).
void exchange(Swap_table& t, std::int32_t s) {
  // Taken before the swap, as the row totals need the old difference. Counts of 10 and 2 give d =
  // -8, so the total of row 1 falls by 8 and that of row 3 rises by 8. The column total stays
  // right because the stratum keeps the same people.
  const std::int32_t d = t.at(3, s) - t.at(1, s);
  std::swap(t.at(1, s), t.at(3, s));
  t.at(1, t.ns + 1) += d;
  t.at(3, t.ns + 1) -= d;
}

}  // namespace

// The level table is set up once and released with the workspace, so a caller testing many loci
// reuses it; testflips_source empties it at the start of its work.
Swap_workspace::Swap_workspace() { contingency_table::setup_table(1, 10, levels); }
Swap_workspace::~Swap_workspace() { contingency_table::clean_table(levels); }

// Looks for the one source stratum whose 1/1 and 2/2 counts, when exchanged, make the genotype
// table most homogeneous. result[1] gets the gain as a log10 score, result[2] the stratum (0 for
// none) and result[3] the lowest G. They stay missing unless the locus has two alleles and at
// least two strata. Returns nonzero when a genotype could not be stored.
int testflips_source(std::int32_t mode, double threshold, const Source_trait& source,
                     std::int32_t q, std::string_view name, const alleles_class::Allele_data& buf,
                     ped_class::Ped_data& ped, ctables::Chistat stat, std::array<double, 4>& result,
                     std::int32_t plevel, Swap_workspace& work) {
  result = {0.0, missing, missing, missing};
  if (buf.nall != 2) return 0;
  const std::string sep(1, outstream::tabsep);

  // Who is included, and the strata.
  contingency_table::Table_data& levels = work.levels;
  contingency_table::zero_table(levels);
  std::vector<double>& value = work.value;
  // ped.untyped serves as the inclusion flag from here on: 1 leaves a person out, 0 takes them in.
  // Its former contents are overwritten, and the counting and recoding loops below both rely on
  // it.
  for (std::int32_t i = 1; i <= ped.nobs; ++i) ped.untyped[ix(i)] = 1;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      const double v = ped_class::plocus_el(ped, i, source.col);
      // Both a source value and an observed genotype are required, so a value carried only by
      // untyped people forms no stratum.
      if (v == missing || !ped_class::observed(i, q, ped)) continue;
      ped.untyped[ix(i)] = 0;
      value[1] = v;
      contingency_table::insert_table(1, value, levels, 1);
    }
  }
  const std::int32_t ns = levels.ncells;
  auto level_value = [&](std::int32_t s) {
    // Strata are numbered by rank, and levels.order leads from the rank to the cell that holds the
    // value.
    return levels.cells[ix(levels.order[ix(s)])][1].rvalue;
  };
  auto result_line = [&](const char* diag, std::int32_t s, double g, double g0, double lod) {
    return text::pad(name, 20) + sep + wrgtp(buf.alleles[1], buf.alleles[2], '/', "", 1, 3) + sep +
           diag + sep + wrtrait(s >= 1 ? level_value(s) : missing, source.type, source.labels, 9, 0, 9) +
           sep + formatter::gw(g, 12, 6) + sep + formatter::gw(g0, 12, 6) + sep + fw(lod, 8, 1);
  };
  if (ns < 2) {
    if (plevel >= 1) outstream::line(text::pad(name, 20) + sep + "No_Info" + sep + "-" + sep);
    return 0;
  }

  // The highest index used is 3(ns + 1), the total of row 3, hence one more element for the unused
  // cell 0. With ns = 2 that makes 10 elements.
  work.cells.assign(ix(3 * (ns + 1) + 1), 0);
  work.coltot.assign(ix(ns + 1), 0);
  Swap_table t{ns, work.cells, work.coltot};
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    if (ped.untyped[ix(i)] != 0) continue;
    std::int32_t k1, k2;
    get_namedgeno(i, q, q + 1, ped, buf, k1, k2);
    if (k1 < 1 || k2 < 1) continue;
    if (k2 < k1) std::swap(k1, k2);
    // Triangular numbering, which needs k1 <= k2: 1/1 gives 1, 1/2 gives 2 and 2/2 gives 3.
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
  // With two strata, exchanging one gives the same table as exchanging the other, but with rows 1
  // and 3 reversed. G is equal for both, so a single trial is enough.
  const std::int32_t last = ns == 2 ? 1 : ns;
  std::int32_t best = 0;
  double gbest = g0, glast = g0;
  for (std::int32_t s = 1; s <= last; ++s) {
    // Each trial starts from the observed table: exchange, measure, then exchange again to restore
    // it before the next stratum.
    exchange(t, s);
    glast = g_of();
    exchange(t, s);
    // Strictly less, so a tie keeps the earlier stratum, and a trial that merely equals g0 leaves
    // best at 0.
    if (glast < gbest) {
      gbest = glast;
      best = s;
    }
  }
  // The fall in G is rescaled by log10(e): a fall of 10 gives a score of about 4.3.
  double lod = (g0 - gbest) * log10e;
  result[1] = lod;
  result[2] = best;
  result[3] = gbest;
  int rc = 0;
  if (best == 0) {
    // No exchange lowered G, so the score reported is that of the last trial, which is zero or
    // negative. result[3] still holds g0.
    lod = (g0 - glast) * log10e;
    result[1] = lod;
    if (plevel >= 1) outstream::line(result_line("No_Swap", last, glast, g0, lod));
  } else if (mode != 2) {
    if (lod >= threshold && plevel >= 0) outstream::line(result_line("Swap   ", best, gbest, g0, lod));
    else if (lod < threshold && plevel >= 1) outstream::line(result_line("No_Swap", last, glast, g0, lod));
  } else if (lod > threshold) {
    // Genotypes are altered in mode 2 alone, and only with a score strictly above threshold; a
    // score equal to it changes nothing.
    const std::int32_t a1 = buf.alleles[1], a2 = buf.alleles[2];
    std::int32_t changed = 0;
    for (std::int32_t i = 1; i <= ped.nobs && rc == 0; ++i) {
      if (ped.untyped[ix(i)] != 0) continue;
      if (contingency_table::findlev(ped_class::plocus_el(ped, i, source.col), levels) != best) continue;
      std::int32_t x, y;
      ped_class::get_geno(i, q, q + 1, ped, x, y);
      // Heterozygotes are passed over, since exchanging the two alleles gives the same genotype.
      if (x != y) continue;
      const std::int32_t m = std::abs(x) == a1 ? a2 : a1;
      // The sign of the stored allele is carried over: with alleles 10065 and 10071, a pair of
      // -10065 becomes a pair of -10071.
      const std::int32_t o = x < 0 ? -m : m;
      // A failed store ends the loop and its status is returned; people recoded before it stay
      // recoded.
      rc = ped_class::set_geno(i, q, q + 1, ped, o, o);
      if (rc == 0) ++changed;
    }
    if (plevel >= 0) outstream::line(result_line("Swapped", best, gbest, g0, lod) + " " + iw(changed, 0));
  } else if (plevel >= 1) {
    outstream::line(result_line("No_Swap", best, gbest, g0, lod) + " 0");
  }
  return rc;
}

// ---------------------------------------------------------------------------
// Reference variant files
// ---------------------------------------------------------------------------

namespace {

constexpr std::int32_t layout_gtf = maphead::map_gtf;
constexpr std::int32_t layout_vcf = maphead::map_vcf;
constexpr std::int32_t layout_bim = maphead::map_bim;

// One whole line, however long (pieces of the buffer joined).  Returns the
// read status: 0 a line, -1 end of file, anything else a read error.
int read_whole_line(fileio::Ioport& port, std::string& piece, std::string& line) {
  line.clear();
  for (;;) {
    int ios = 0;
    fileio::readline(port, piece, "no", ios);
    if (ios == 0) {
      // Status 0 means the line continues beyond this piece, so the piece is joined untrimmed:
      // blanks at its end can belong to the text. Status -2 marks the last piece, where trailing
      // blanks are dropped.
      line += piece;
    } else if (ios == -2) {
      line += text::rtrim(piece);
      return 0;
    } else {
      return ios;
    }
  }
}

// The words of a line split at TABs only: at most 6, each cut to 40
// characters and trimmed; words[0] unused.
void tab_words(std::string_view line, std::array<std::string, 7>& words) {
  // Emptied first, so that a line with fewer than 6 words does not show those of the line before.
  for (std::string& w : words) w.clear();
  std::size_t start = 0;
  for (int k = 1; k <= 6; ++k) {
    const std::size_t e = line.find('\t', start);
    const std::string_view w = line.substr(start, e == std::string_view::npos ? std::string_view::npos : e - start);
    // An empty field keeps its place: a line with two TABs after 7 has an empty word 2, and later
    // words are not shifted into it.
    words[ix(k)] = std::string(text::trim(w.substr(0, 40)));
    if (e == std::string_view::npos) break;
    start = e + 1;
  }
}

// The layout of a reference variant file, guessed from its first lines
// (the port is rewound).  The word list holds one word more than a PLINK
// .bim line so that a longer line is not taken for one.
std::int32_t reference_layout(fileio::Ioport& port, std::string& piece, std::int32_t plevel) {
  std::vector<std::string> words(8, std::string(40, ' '));
  const maphead::Map_layout layout = maphead::maphead(port, maphead::units_cm, filehint::hint_none, piece, words, plevel);
  return layout.format;
}

// What a reference line says about one locus of the table.
struct Reference_line {
  // Callers must test locus before anything else. A line can be matched by name and still be
  // refused, leaving by_name set with locus 0.
  std::int32_t locus = 0;  // 0 when the line names no usable locus
  bool by_name = false;
  std::string chrom, name, ref, alt;
};

// The matcher of reference lines: the position hash of the map in force
// first, then the name hash.
struct Reference_matcher {
  // Set layout with setup() before calling match(). The keys are passed to each position lookup
  // together with poshash, so they must stay unchanged as long as that hash is in use.
  std::int32_t layout = 0;
  std::vector<std::string> keys;
  idhash_class::Hash_table poshash;
  std::array<std::string, 7> words;
  // ref40 and alt40 are copied from name40 when the object is built, so name40 has to remain the
  // first of the three.
  std::string name40 = std::string(40, ' '), ref40 = name40, alt40 = name40;

  void setup(std::int32_t format) {
    using namespace locus_data;
    layout = format;
    // The name hash is shared through locus_data and rebuilt only when marked stale. The position
    // hash belongs to this matcher and is always built from the current map.
    if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);
    lochash_class::make_maphash(nloci, loctyp, group, map, keys, poshash);
  }
  // Releases the matcher's own position hash; the shared name hash is left for other users.
  ~Reference_matcher() { idhash_class::cleanup_hash(poshash); }

  // Steps through the line's words; leaves out lines whose reference
  // allele is not one base and loci that are dropped.
  Reference_line match(std::string_view line) {
    using namespace locus_data;
    Reference_line r;
    tab_words(line, words);
    const bool bim = layout == layout_bim, gtf = layout == layout_gtf;
    std::string chrom = words[1];
    // The prefix is recognised in lower case only. A line with chr7 and 12345 then gives the key
    // 7:12345.
    if (chrom.substr(0, 3) == "chr") chrom.erase(0, 3);
    // The base-pair coordinate is word 4 in .bim and GTF lines but word 2 in VCF lines.
    const std::string& coord = bim || gtf ? words[4] : words[2];
    if (gtf) {
      // Variant annotations carry the name and the alleles among the
      // attributes.
      // A line whose attributes do not fit is matched to no locus.
      if (gtftools::get_varinfo(line, name40, ref40, alt40) != status::ok) return r;
      r.name = text::trim(name40);
      r.ref = text::trim(ref40);
      r.alt = text::trim(alt40);
    } else {
      // A .bim line has its name in word 2 and alleles in words 5 and 6, of which word 5 is taken
      // as the reference. A VCF line has name, reference and alternate in words 3, 4 and 5.
      r.name = bim ? words[2] : words[3];
      r.ref = bim ? words[5] : words[4];
      r.alt = bim ? words[6] : words[5];
    }
    r.chrom = chrom;
    const std::string key = text::pad(std::string(text::trim(chrom)) + ":" + coord, lochash_class::mapkey_length);
    std::int32_t k = poshash.size > 0 ? idhash_class::find_hashtab(text::rtrim(key), keys, poshash) : 0;
    if (k < 1) {
      // The name is the fallback when the position is unknown to the map. by_name lets the callers
      // report how many matches rest on it.
      k = lochash.size > 0 ? idhash_class::find_hashtab(text::rtrim(text::pad(r.name, 20)), loc, lochash) : 0;
      if (k < 1) return r;
      r.by_name = true;
    }
    // Only a single upper-case base passes, so indels and multi-base references are refused here.
    // Callers can then use r.ref[0] without a length check.
    if (r.ref != "A" && r.ref != "C" && r.ref != "G" && r.ref != "T") return r;
    if (!locus_types::isactive(loctyp[ix(k)])) return r;
    r.locus = k;
    return r;
  }
};

// Map positions in the units in force, as the strand tables print them.
std::string position_text(double x) {
  // x is divided by mapconstant to give the units in force. Three decimals are printed for unit 4,
  // none for unit 5 and six otherwise.
  const std::int32_t u = genetic_maps::mapunits;
  return fw(x / genetic_maps::mapconstant, 12, u == 4 ? 3 : u == 5 ? 0 : 6);
}

// The most recent names first, cut to 40 characters.
void prepend_name(std::string& list, std::string_view name) {
  list = std::string(text::trim(name)) + " " + list;
  // Cutting the end drops the oldest names first, and may leave the last one shown incomplete.
  if (list.size() > 40) list.resize(40);
}

// Both callers ask this before setup_stat, so an unsupported file leaves the existing statistic
// alone.
bool usable_layout(std::int32_t format) {
  if (format != layout_gtf && format != layout_vcf && format != layout_bim) {
    outstream::line("Currently only supports .bim, GTF and VCF files.");
    return false;
  }
  return true;
}

}  // namespace

void testflips_map(fileio::Ioport& port, std::int32_t plevel) {
  using namespace locus_data;
  std::string piece(512, ' '), line;
  Reference_matcher m;
  m.layout = reference_layout(port, piece, plevel);
  if (!usable_layout(m.layout)) return;
  const std::int32_t active = locus_list::cntmark(nloci, loctyp, 3);
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Number of active markers = " + iw(active, 0));
    outstream::line("Locus          Alleles   Reference  Diagnosis     Map Position   Notes");
    outstream::line("-------------- --------- ---------  ------------  -------------  -------");
  }
  setup_stat("Allele consistency with reference: 0=OK 1=swap 2=incon", 2);
  m.setup(m.layout);
  std::int32_t matched = 0, nbyname = 0, discordant = 0, dups = 0;
  std::string names;
  std::string nr(1, ' '), na(1, ' ');
  // End of file, a read error and an interrupt all end the loop alike, and the summary then covers
  // the lines read so far.
  while (interrupt::irupt == 0 && read_whole_line(port, piece, line) == 0) {
    const Reference_line r = m.match(line);
    if (r.locus == 0) continue;
    const std::int32_t k = r.locus;
    const double prior = locstat[ix(k)];
    // Read before any verdict is stored, as it separates the first line for a locus from its
    // repeats. matched therefore counts loci and not lines.
    const bool unset = prior == missing;
    if (unset) ++matched;
    if (r.by_name) {
      ++nbyname;
      prepend_name(names, loc[ix(k)]);
    }
    const char R = r.ref[0];
    char a1 = ' ', a2 = ' ';
    // Up to two alternates are compared; the blanks set above remain where the file gives fewer.
    nucleotides::extract_alt_alleles(r.alt, a1, a2);
    nucleotides::get_refalleles(locnotes[ix(k)], nr, na);
    std::string label;
    bool discord = true;
    // For a file line with reference A and alternate G, notes G/A are a swap, A/G agree and A/T
    // are inconsistent. Complements are not considered here.
    if ((nr[0] == a1 || nr[0] == a2) && na[0] == R) {
      if (unset) {
        ++discordant;
        locstat[ix(k)] = 1;
      }
      label = "Swap";
    } else if (nr[0] == R && (na[0] == a1 || na[0] == a2)) {
      // A later agreeing line overrules an earlier 1 or 2, so that discordance is taken back from
      // the count. This test relies on the missing marker not being above 0. Once 0 is stored,
      // later disagreeing lines cannot change it.
      if (prior > 0) --discordant;
      locstat[ix(k)] = 0;
      label = "Con";
      discord = false;
    } else {
      if (unset) {
        ++discordant;
        locstat[ix(k)] = 2;
      }
      label = "Incon";
    }
    // Counts disagreeing lines for loci that already have a verdict. They are listed as DUP but
    // add nothing to discordant.
    if (discord && !unset) {
      ++dups;
      label += " DUP";
    }
    if (plevel >= 2 || (plevel >= 1 && discord)) {
      outstream::line(text::pad(loc[ix(k)], 14) + "   " + nr + "/" + na + "       " + R + "/" + a1 +
                      "       " + text::pad(label, 10) + "   " + group[ix(k)] +
                      position_text(map[ix(k)]) + " " + text::pad(locnotes[ix(k)], 40));
    }
    // Reading stops once all active markers are matched, so repeats further down the file are
    // neither seen nor counted.
    if (matched == active) break;
  }
  outstream::line("Matched " + iw(matched, 0) + " out of " + iw(active, 0) +
                  " loci to reference allele data.");
  if (nbyname > 0)
    outstream::line("Matched " + iw(nbyname, 0) + " by locus name and not position (" +
                    std::string(text::rtrim(names)) + ").");
  // The proportion is taken over matched loci, with 1 in place of 0 when nothing matched.
  outstream::line("Discordance between annotation and reference map at " + iw(discordant, 0) +
                  " positions (" + pstring(static_cast<double>(discordant) / (matched > 0 ? matched : 1)) +
                  ").");
  if (dups > 0)
    outstream::line("Excludes discordances at each of " + iw(dups, 0) + " duplicates on reference map.");
}

// ---------------------------------------------------------------------------
// Genotypes to the strand of the reference
// ---------------------------------------------------------------------------

int flipper(std::int32_t mode, fileio::Ioport& port, ped_class::Ped_data& ped, std::int32_t plevel) {
  using namespace locus_data;
  std::string piece(512, ' '), line;
  Reference_matcher m;
  // The port is read in mode 2 only; other modes take the reference alleles from the locus notes.
  if (mode == 2) {
    m.layout = reference_layout(port, piece, plevel);
    if (!usable_layout(m.layout)) return 0;
  }
  const std::int32_t active = locus_list::cntmark(nloci, loctyp, 3);
  if (plevel >= 1) {
    outstream::line();
    outstream::line(mode == 2 ? "Using reference alleles from map file."
                              : "Using reference alleles from annotation.");
    outstream::line();
    outstream::line("Number of active markers = " + iw(active, 0));
    outstream::line("Locus          Alleles   Reference  Action");
    outstream::line("-------------- --------- --------- ----------");
  }
  setup_stat("Allele consistency with reference: -1=bad 0=OK 1=flip 2=swap", 2);
  alleles_class::Allele_data internal, external;
  // internal receives frequencies counted from the genotypes, while external is filled by
  // load_refallele for each reference pair.
  alleles_class::setup_freq(10, internal);
  std::string ref(1, ' '), alt(1, ' ');
  // Aligns locus k with the reference pair r/a at alternate frequency f;
  // undecided tells whether a palindromic SNP was left for want of a
  // frequency that tells its strands apart.
  auto align = [&](std::int32_t k, std::string_view r, std::string_view a, double f,
                   std::int32_t& status, bool& undecided) {
    nucleotides::load_refallele(r, a, f, external);
    freq(locpos[ix(k)], loctyp[ix(k)], freq_unweighted, ped, internal);
    // Decided from the frequencies as they stand before refstrand runs, since that call is given
    // the pedigree data to work on.
    undecided = nucleotides::strand_undecidable(internal, external);
    return nucleotides::refstrand(1, loc[ix(k)], locpos[ix(k)], ped, internal, external, status,
                                  plevel);
  };
  // The palindromic SNPs left unaltered, in the summary's style.
  auto undecided_note = [](std::int32_t n) {
    if (n > 0)
      outstream::line("NOTE:  " + iw(n, 0) +
                      " palindromic (A/T, C/G) loci left unaltered: no reference allele frequency.");
  };

  if (mode != 2) {
    std::int32_t found = 0, undecided = 0;
    for (std::int32_t i = 1; i <= nloci; ++i) {
      if (!active_marker(loctyp[ix(i)])) continue;
      nucleotides::get_refalleles(locnotes[ix(i)], ref, alt);
      // A blank reference means that the notes give no allele pair; the locus is skipped and its
      // statistic stays unset.
      if (ref != " ") {
        ++found;
        std::int32_t status = 0;
        bool left = false;
        // Notes carry no allele frequency, so 0.5 is passed. For an A/T SNP at 0.5 the opposite
        // strand reads T/A, also at 0.5, and the strands cannot be told apart.
        const int rc = align(i, ref, alt, 0.5, status, left);
        // An error stops the whole run at this locus, without a summary; loci handled earlier keep
        // their new state.
        if (rc != 0) return rc;
        locstat[ix(i)] = status;
        if (left) ++undecided;
      }
      if (interrupt::irupt != 0) break;
    }
    outstream::line();
    outstream::line("Found " + iw(found, 0) + " out of " + iw(active, 0) +
                    " loci with reference allele data.");
    undecided_note(undecided);
    return 0;
  }

  m.setup(m.layout);
  std::int32_t matched = 0, nbyname = 0, dups = 0;
  std::string names;
  // Per locus: left undecided by the line whose outcome its statistic holds.
  std::vector<char> left_by(ix(std::max(nloci, 0)) + 1, 0);
  while (interrupt::irupt == 0 && read_whole_line(port, piece, line) == 0) {
    const Reference_line r = m.match(line);
    if (r.locus == 0) continue;
    const std::int32_t k = r.locus;
    // Tested before the outcome is stored below. Here dups counts every further line for a locus
    // that has a statistic, whether it agrees or not.
    if (locstat[ix(k)] == missing) ++matched;
    else ++dups;
    if (r.by_name) {
      ++nbyname;
      prepend_name(names, loc[ix(k)]);
    }
    // Only the first alternate is used: G,T gives G. An empty alternate becomes a blank.
    const std::string R(1, r.ref[0]), A(1, r.alt.empty() ? ' ' : r.alt[0]);
    // Stays at 0.5, the uninformative value, unless a VCF line supplies AF.
    double f = 0.5;
    if (m.layout == layout_vcf) {
      std::string v(line.size() + 1, ' ');
      // As wide as the line, v holds any value whole; were it cut, the
      // frequency stays unknown rather than read from part of it.
      if (scanner::getpairval("AF", line, "=:;", v) != status::ok) v.assign(v.size(), ' ');
      if (!text::trim(v).empty()) {
        f = fval(text::trim(v));
        if (plevel >= 2) outstream::line("Reference alt allele frequency = " + text::quoted(text::trim(v)));
      }
    }
    std::int32_t status = 0;
    bool left = false;
    // Repeated lines are aligned too, each against the genotypes as the earlier lines left them.
    const int rc = align(k, R, A, f, status, left);
    if (rc != 0) return rc;
    // The notes take over the reference pair of the line, so after duplicates they hold the pair
    // of the last line processed.
    nucleotides::set_refalleles(R, A, locnotes[ix(k)]);
    // Below 0 covers both an unset locus, as the missing marker has to be negative for this to
    // work, and one coded -1. A duplicate can thus replace a bad outcome, but not a 0, 1 or 2.
    if (locstat[ix(k)] < 0) {
      locstat[ix(k)] = status;
      // Updated together with the statistic, so the flag and the code describe the same line. A
      // locus with several lines is then counted once in the closing note.
      left_by[ix(k)] = left ? 1 : 0;
    }
    // As soon as every active marker has been matched the rest of the file is ignored, including
    // any duplicate that could replace a -1.
    if (matched == active) break;
  }
  outstream::line("Matched " + iw(matched, 0) + " out of " + iw(active, 0) +
                  " loci to reference allele data.");
  if (nbyname > 0)
    outstream::line("Matched " + iw(nbyname, 0) + " by locus name and not position (" +
                    std::string(text::rtrim(names)) + ")");
  if (dups > 0) outstream::line("NOTE:  " + iw(dups, 0) + " duplicates on reference map.");
  undecided_note(static_cast<std::int32_t>(std::count(left_by.begin(), left_by.end(), 1)));
  return 0;
}

}  // namespace strand_tests
