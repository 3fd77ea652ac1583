/*
 * Turns the locus table into the map and marker files other genetics programs read. wrmap picks a
 * writer by layout code; codes 0-3 and the listing follow the caller's list of loci, the others
 * walk the table in stored order. The writers differ in which locus types they admit and in how
 * they bridge a missing position, and many carry the previous position or chromosome along, so
 * locus order shapes the output. fimpmap stands apart: it also reads the pedigree data, first to
 * collect the chip values, then through onchip to see which chips carry a SNP.
 */
#include "export/map_files.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/categorical_data.hpp"
#include "dataset/genetic_maps.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "dataset/valuetext.hpp"
#include "export/linkage_pedigrees.hpp"
#include "export/plink_writer.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "loci/nucleotides.hpp"

namespace map_files {

namespace {

using basics::ix;
using formatter::fitted_int;
using formatter::fitted_real;

constexpr double missing = basics::missing_real;

bool located(double x) { return x != missing; }

// A name longer than 20 characters is cut, so names that differ further along come out the same.
std::string name20(std::int32_t k) { return text::pad(text::rtrim(locus_data::loc[ix(k)]), 20); }
std::string chrom2(std::int32_t k) { return text::pad(locus_data::group[ix(k)], 2); }

// A base-pair count from a position held in megabases.
std::int64_t rounded_bp(double x) { return std::llround(x * 1.0e6); }

// The characters the operator mode of the scanner splits off as words.
constexpr std::string_view operator_chars = "()*+-/<=>^:";

// The first word of the notes, split as operators split it, when it is a
// whole number.
bool notes_bp(std::string_view notes, std::int64_t& bp) {
  const std::string_view s = text::trim(notes);

  // The word ends at a blank, a tab or an operator character, so "1200:A" yields 1200, while "-5"
  // begins with an operator, yields an empty word and is refused.
  std::size_t end = 0;
  while (end < s.size() && s[end] != ' ' && s[end] != '\t' && operator_chars.find(s[end]) == std::string_view::npos) ++end;
  const std::string_view w = s.substr(0, end);
  // Eighteen digits fit a 64-bit integer, so the length limit keeps std::stoll from throwing on a
  // longer run. On refusal bp stays as the caller had it.
  if (w.empty() || w.size() > 18 || !numwords::is_strict_int(w)) return false;
  bp = std::stoll(std::string(w));
  return true;
}

// Codes 0-3: the interval line over the described loci, left open.
void interval_line(const Map_options& o) {
  // Codes 1 and 2 open with a zero for the first locus, which has no interval before it: three
  // described loci give three numbers here, but two under codes 0 and 3.
  std::string l = o.code == 1 || o.code == 2 ? "  .000" : "";
  const bool distances = o.code >= 2;
  bool first = true;
  double prev = missing;
  for (std::int32_t j = 1; j <= o.n; ++j) {
    const std::int32_t k = (*o.list)[ix(j)];
    // Skipped loci leave first and prev alone, so an interval joins neighbouring described loci
    // whatever stands between them in the list.
    if (!linkage_locus(locus_data::loctyp[ix(k)])) continue;
    const double x = locus_data::map[ix(k)];
    if (!first) {
      // The interval is unknown after an unlocated locus or where the position falls back, as from
      // 20 to 10. Distances then get 0.0 and recombination fractions .4999, just short of free
      // recombination.
      if (!located(prev) || x < prev) {
        l += distances ? " 0.0" : " .4999";
      } else if (distances) {
        // Loci at the same position are written 0.010 apart, so 0.0 remains the mark of an unknown
        // interval.
        l += ' ' + fitted_real(std::max(x - prev, 0.01), 6, 3);
      } else {
        l += ' ' + fitted_real(genetic_maps::invmap(x - prev, o.mapfun), 6, 4);
      }
    }
    first = false;
    prev = x;
  }
  outstream::put_unit(o.unit, l);
}

// Codes 4 and 14: MENDEL maps, a fraction line before each locus but the
// first.
void mendel_map(const Map_options& o) {
  const bool fresh = o.code == 14;
  bool first = true;
  double prev = missing;
  std::string last_chrom;
  for (std::int32_t k = 17; k <= locus_data::nloci; ++k) {
    if (!locus_types::isactive(locus_data::loctyp[ix(k)])) continue;
    const double x = locus_data::map[ix(k)];
    const std::string chrom(text::trim(locus_data::group[ix(k)]));
    if (!first) {
      // A blank group is no change of chromosome, and last_chrom keeps the last name seen across
      // such loci. The codes part when no name has been seen yet: with groups blank then "2", code
      // 4 counts a change and writes 0.5, code 14 goes by the distance.
      const bool changed = !chrom.empty() && chrom != last_chrom && (!fresh || !last_chrom.empty());
      const double r = !located(prev) || x < prev || changed ? 0.5 : genetic_maps::invmap(x - prev, o.mapfun);
      outstream::line_unit(o.unit, formatter::nx(8) + fitted_real(r, 8, 4) + (fresh ? " " : "") + fitted_real(r, 8, 4));
    }
    outstream::line_unit(o.unit, fresh ? name20(k) : numwords::shorten(k, locus_data::nloci, locus_data::loc, 8));
    if (!chrom.empty()) last_chrom = chrom;
    first = false;
    prev = x;
  }
}

// Code 21: the MENDEL SNP definition file.
void mendel_snps(const Map_options& o) {
  outstream::line_unit(o.unit, "    3.00  = FILE FORMAT VERSION NUMBER.");
  std::int64_t bp = 0;
  for (std::int32_t k = 17; k <= locus_data::nloci; ++k) {
    if (!locus_types::isactivemarker(locus_data::loctyp[ix(k)])) continue;
    const double x = locus_data::map[ix(k)];
    // Positions are truncated here, not rounded as in rounded_bp: 1.2345678 gives 1234567. An
    // unlocated marker takes the next base pair, 1234568.
    bp = located(x) ? static_cast<std::int64_t>(std::trunc(x * 1.0e6)) : bp + 1;
    outstream::line_unit(o.unit, name20(k) + "," + chrom2(k) + "," + formatter::iw(bp, 0));
  }
}

// Codes 6 and 9: Merlin and SOLAR maps; an unlocated marker 1000 units
// beyond the last written one.
void merlin_solar(const Map_options& o) {
  const bool solar = o.code == 9;
  if (solar) outstream::line_unit(o.unit, "1");
  std::string chrom = "1 ";
  double last = 0.0;
  for (std::int32_t k = 17; k <= locus_data::nloci; ++k) {
    if (!locus_types::isactdip(locus_data::loctyp[ix(k)])) continue;
    double x = locus_data::map[ix(k)];
    if (located(x)) {
      // A located marker with a blank group keeps the chromosome before it. The group of an
      // unlocated marker is not looked at, so that marker stays on the previous chromosome too.
      if (text::len_trim(locus_data::group[ix(k)]) > 0) chrom = chrom2(k);
    } else {
      x = last + 1000.0;
    }
    // Storing the substituted position spreads out a run of unlocated markers: 20, none, none
    // gives 20, 1020, 2020.
    last = x;
    outstream::line_unit(o.unit, solar ? name20(k) + fitted_real(x, 9, 3)
                                       : chrom + " " + name20(k) + " " + fitted_real(x, 12, 6));
  }
}

// Code 7: the Loki parameter file.
void loki(const Map_options& o) {
  for (const char* l : {"iterations 1000", "start output 50,1", "", "total map 3600.0"})
    outstream::line_unit(o.unit, l);
  for (std::int32_t k = 17; k <= locus_data::nloci; ++k) {
    // An unlocated marker is left out here rather than given a substitute position as in
    // merlin_solar.
    if (!locus_types::isautosomal(locus_data::loctyp[ix(k)]) || !located(locus_data::map[ix(k)])) continue;
    outstream::line_unit(o.unit, "position " + addlet(text::rtrim(locus_data::loc[ix(k)]), 20) +
                                     fitted_real(locus_data::map[ix(k)], 9, 3));
  }
}

// Code 8: the two header lines of a Structure data file, over the markers
// its rows hold: the autosomal ones (an X-linked marker is haploid in males).
void structure(const Map_options& o) {
  std::string names, gaps;
  bool first = true;
  double prev = missing;
  for (std::int32_t k = 17; k <= locus_data::nloci; ++k) {
    if (!locus_types::isautosomal(locus_data::loctyp[ix(k)])) continue;
    const double x = locus_data::map[ix(k)];
    names += ' ' + name20(k);
    // The value -1 marks a marker with no usable distance to the one before: the first, one after
    // an unlocated marker, or one whose position falls back. Positions 5, 8, 2 give -1, 3.00, -1.
    if (first || !located(prev) || x < prev) {
      gaps += " -1";
    } else {
      gaps += ' ' + fitted_real(x - prev, 7, 2);
    }
    first = false;
    prev = x;
  }
  outstream::line_unit(o.unit, names + " ");
  // Without markers the names line is still written, as a single blank, but the gaps line is
  // dropped.
  if (!first) outstream::line_unit(o.unit, gaps);
}

// Code 11: the MORGAN map line.
void morgan(const Map_options& o) {
  std::string l = "map markers position";
  // The numbers carry no names and unlocated markers leave no placeholder, so the n-th number
  // belongs to the n-th located autosomal marker.
  for (std::int32_t k = 17; k <= locus_data::nloci; ++k)
    if (locus_types::isautosomal(locus_data::loctyp[ix(k)]) && located(locus_data::map[ix(k)]))
      l += ' ' + fitted_real(locus_data::map[ix(k)], 9, 3);
  outstream::line_unit(o.unit, l);
}

// Code 12: the Haploview marker information file.
void haploview(const Map_options& o) {
  std::int64_t bp = 0;
  for (std::int32_t k = 17; k <= locus_data::nloci; ++k) {
    if (!locus_types::isactdip(locus_data::loctyp[ix(k)])) continue;
    std::int64_t b = 0;
    // The notes win over the map, even for a marker with no position. With neither, bp still holds
    // the last value written, or 0 at the start, and is repeated.
    if (notes_bp(locus_data::locnotes[ix(k)], b)) {
      bp = b;
    } else if (located(locus_data::map[ix(k)])) {
      bp = rounded_bp(locus_data::map[ix(k)]);
    }
    outstream::line_unit(o.unit, name20(k) + fitted_int(bp, 10));
  }
  outstream::line_unit(o.unit);
}

// Code 13: the PLINK map file.
void plink_map(const Map_options& o) {
  // These three carry over between markers. An unlocated one repeats the chromosome and position
  // and adds one to the base pair: after 1500000 come 1500001 and 1500002. Ahead of the first
  // located marker the count starts at 1 on chromosome 1, position 0.
  std::string chrom = "1";
  double pos = 0.0;
  std::int64_t bp = 0;
  for (std::int32_t k = 17; k <= locus_data::nloci; ++k) {
    const std::int32_t t = locus_data::loctyp[ix(k)];
    if (!locus_types::isactivemarker(t)) continue;
    const double x = locus_data::map[ix(k)];
    if (located(x)) {
      if (text::len_trim(locus_data::group[ix(k)]) > 0) chrom = std::string(text::trim(locus_data::group[ix(k)]));
      pos = x;
      std::int64_t b = 0;
      // The notes are consulted for a base-pair count just in this branch, so, unlike in
      // haploview, an unlocated marker does not use a count held there.
      bp = notes_bp(locus_data::locnotes[ix(k)], b) ? b : rounded_bp(x);
    } else {
      ++bp;
    }
    // Declared inside the loop so that alleles found for one marker cannot show up on the next.
    std::string ref = " ", alt = " ";
    nucleotides::get_refalleles(locus_data::locnotes[ix(k)], ref, alt);
    outstream::line_unit(o.unit, plink_writer::bim_chromosome(chrom, t) + " " + name20(k) + " " +
                                     fitted_real(pos, 14, 6) + " " + fitted_int(bp, 10) + " " +
                                     formatter::aw(text::trim(ref), 3) + " " + formatter::aw(text::trim(alt), 3));
  }
  outstream::line_unit(o.unit);
}

// Code 10: the map listing of the loci of the list.
void listing(const Map_options& o) {
  const std::int32_t units = genetic_maps::mapunits;
  const int decimals = units == 4 ? 3 : units == 5 ? 0 : 6;
  outstream::line();
  outstream::line("User specified marker map:");
  outstream::line();
  outstream::line(std::string("Marker                Pos (") +
                  std::string(genetic_maps::mapunitname[static_cast<std::size_t>(units >= 1 && units <= 5 ? units : 1)]) +
                  ")    Theta   Chrom");
  outstream::line("----------------    ------------   -----   -----");
  bool any = false;
  int direction = 0;
  double prev = missing;
  std::string prev_chrom;
  // A raised interrupt flag ends the listing between loci; the closing blank line is still
  // printed.
  for (std::int32_t j = 1; j <= o.n && interrupt::irupt == 0; ++j) {
    const std::int32_t k = (*o.list)[ix(j)];
    const std::int32_t t = locus_data::loctyp[ix(k)];
    if (!locus_types::isactive(t)) continue;
    const double x = locus_data::map[ix(k)];
    const std::string chrom = chrom2(k);
    const std::string notes(text::trim(locus_data::locnotes[ix(k)]));
    // An unlocated marker is shown with crosses, an unlocated trait not at all. Neither touches
    // prev, so the next located locus is measured from the last located one.
    if (!located(x)) {
      if (locus_types::ismarker(t))
        outstream::line(text::pad(text::rtrim(locus_data::loc[ix(k)]), 15) + formatter::nx(5) + "x" +
                        formatter::nx(10) + "x" + formatter::nx(8) + chrom + formatter::nx(3) + notes);
      continue;
    }
    double d = 0.0;
    if (any) {
      const double step = x - prev;
      const std::string now(text::trim(chrom));
      // The first non-zero step sets the direction, so a list may run down as well as up: 30, 20,
      // 10 gives two distances of 10. In 10, 20, 15 the last step goes against the direction and
      // counts as unlinked, as does a change between two named chromosomes.
      if (direction == 0 && step != 0.0) direction = step > 0.0 ? 1 : -1;
      const bool against = (direction > 0 && step < 0.0) || (direction < 0 && step > 0.0);
      const bool other = !now.empty() && !prev_chrom.empty() && now != prev_chrom;
      // At 1000 units the map function gives a fraction of practically 0.5. The absolute value
      // makes descending lists yield positive distances.
      d = against || other ? 1000.0 : std::fabs(step);
    }
    any = true;
    prev = x;
    prev_chrom = std::string(text::trim(chrom));
    std::string l = name20(k) + fitted_real(x / genetic_maps::mapconstant, 12, decimals);
    // A haploid locus gets a cross for its fraction, yet its position has already become prev and
    // serves the next locus.
    if (locus_types::ishaploid(t)) {
      l += formatter::nx(4) + "x" + formatter::nx(8);
    } else {
      l += fitted_real(genetic_maps::invmap(d, o.mapfun), 8, 3) + formatter::nx(5);
    }
    outstream::line(l + chrom + formatter::nx(3) + notes);
  }
  outstream::line();
}

// Code 20: the names of the quantitative traits, picked by exact type code; positions and the
// caller's list play no part.
void variables(const Map_options& o) {
  for (std::int32_t k = 17; k <= locus_data::nloci; ++k)
    if (locus_data::loctyp[ix(k)] == locus_types::quantitative)
      outstream::line_unit(o.unit, numwords::shorten(k, locus_data::nloci, locus_data::loc, 8));
}

// The members of the active pedigrees in stored order, i = 1..nobs.
template <class F>
void active_members(const ped_class::Ped_data& ped, F&& visit) {
  // The num array holds running totals, so pedigree p owns members num[p-1]+1 to num[p]: with
  // totals 0, 3, 5 the second pedigree is members 4 and 5.
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[ix(p)] <= 0) continue;
    for (std::int32_t i = ped.num[ix(p - 1)] + 1; i <= ped.num[ix(p)]; ++i) visit(i);
  }
}

}  // namespace

// Visits members in the order active_members does, but can stop early: left counts the chips still
// unflagged and ends both loops at 0. A chip already flagged is passed over, so it lowers the
// count once.
void onchip(std::int32_t chip_column, std::int32_t q, const contingency_table::Table_data& chips,
            std::vector<std::uint8_t>& flags, const ped_class::Ped_data& ped) {
  const std::int32_t nchips = chips.ncells;
  // Clearing here lets fimpmap reuse one vector from SNP to SNP. Index 0 is unused, as chips count
  // from 1.
  flags.assign(ix(nchips) + 1, 0);
  std::int32_t left = nchips;
  for (std::int32_t p = 1; p <= ped.nped && left > 0; ++p) {
    if (ped.actset[ix(p)] <= 0) continue;
    for (std::int32_t i = ped.num[ix(p - 1)] + 1; i <= ped.num[ix(p)] && left > 0; ++i) {
      const double v = ped_class::plocus_el(ped, i, chip_column);
      if (v == missing || !ped_class::observed(i, q, ped)) continue;
      const std::int32_t c = contingency_table::findlev(v, chips);
      if (c < 1 || c > nchips || flags[ix(c)] != 0) continue;
      flags[ix(c)] = 1;
      --left;
    }
  }
}

bool fimpute_snp(std::int32_t k) {
  const std::int32_t t = locus_data::loctyp[ix(k)];
  return t != locus_types::empty_slot && locus_types::isactivemarker(t) && located(locus_data::map[ix(k)]);
}

// The chip table must be complete and sorted before the header is written, because the header
// columns, flags and carried share its index c. After that the loci are walked once, with a scan
// of the members for each SNP kept.
std::int32_t fimpmap(int unit, std::int32_t chip, bool labels, const ped_class::Ped_data& ped) {
  using namespace locus_data;
  const std::int32_t column = locpos[ix(chip)];
  contingency_table::Table_data chips;
  contingency_table::setup_table(1, 10, chips);
  std::vector<double> value(2, 0.0);
  active_members(ped, [&](std::int32_t i) {
    value[1] = ped_class::plocus_el(ped, i, column);
    if (value[1] != missing) contingency_table::insert_table(1, value, chips, 1);
  });
  // Storage index j then holds the j-th smallest chip value.
  contingency_table::sort_table(1, chips);
  // When no active member has a chip value nchips is 0, and the SNP lines are still written,
  // without chip columns.
  const std::int32_t nchips = chips.ncells;
  const bool labelled = labels && loctyp[ix(chip)] == locus_types::categorical;
  const std::string notes = labelled ? get_notes(text::rtrim(loc[ix(chip)]), locnotes[ix(chip)],
                                                 categorical_data::labels_length)
                                     : std::string();
  std::string head = "SNP Chr Pos", label(256, ' ');
  for (std::int32_t c = 1; c <= nchips; ++c) {
    const double v = chips.cells[ix(c)][1].rvalue;
    if (labelled) {
      scanner::getlabel(v, notes, label, false);
      head += ' ' + std::string(text::trim(label));
    } else {
      head += ' ' + std::string(text::trim(wrtrait(v, loctyp[ix(chip)], "", 9, 0, 9)));
    }
  }
  outstream::line_unit(unit, head);
  std::vector<std::int32_t> carried(ix(nchips) + 1, 0);
  std::vector<std::uint8_t> flags;
  alleles_class::Allele_data rec;
  std::int32_t written = 0;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t t = loctyp[ix(k)];
    if (!fimpute_snp(k)) continue;
    freq(locpos[ix(k)], t, allele_frequencies::freq_unweighted, ped, rec);
    // This test comes before the counters move, so the running numbers match the lines written. A
    // SNP with a single allele passes.
    if (rec.nall > 2) continue;
    onchip(column, locpos[ix(k)], chips, flags, ped);
    std::string l = name20(k) + formatter::nx(11) + chrom2(k) + ' ' + fitted_int(rounded_bp(map[ix(k)]), 12);
    for (std::int32_t c = 1; c <= nchips; ++c) {
      if (flags[ix(c)] != 0) ++carried[ix(c)];
      l += ' ' + (flags[ix(c)] != 0 ? formatter::iw(carried[ix(c)], 0) : std::string("0"));
    }
    outstream::line_unit(unit, l);
    ++written;
  }
  outstream::line("Declared " + formatter::iw(written, 0) + " loci (<= 2 alleles).");
  return written;
}

bool linkage_locus(std::int32_t t) {
  return locus_types::isactdip(t) || t == locus_types::quantitative || t == locus_types::affection;
}

std::string addlet(std::string_view name, std::size_t width) {
  // The added letter takes up a column: at width 4, "1234" becomes "x123". An empty name gives
  // blanks.
  std::string s = !name.empty() && name[0] >= '0' && name[0] <= '9' ? "x" + std::string(name) : std::string(name);
  return text::pad(s, width);
}

void wrmap(const Map_options& o) {
  switch (o.code) {
    case 0:
    case 1:
    case 2:
    case 3:
      interval_line(o);
      break;
    case 4:
    case 14:
      mendel_map(o);
      break;
    case 6:
    case 9:
      merlin_solar(o);
      break;
    case 7:
      loki(o);
      break;
    case 8:
      structure(o);
      break;
    case 10:
      listing(o);
      break;
    case 11:
      morgan(o);
      break;
    case 12:
      haploview(o);
      break;
    case 13:
      plink_map(o);
      break;
    case 20:
      variables(o);
      break;
    case 21:
      mendel_snps(o);
      break;
    default:
      // Unlisted codes, 5 among them, write nothing and give no message.
      break;
  }
}

}  // namespace map_files
