/*
 * Matches the lines of an external map file with loci that locus_data already holds; no locus is
 * created here. readmap looks loci up by name and stores position, chromosome and note; renamer
 * looks them up by position and takes over the file's names; comparemap tries position first, then
 * name, and tabulates the agreement. maphead works out the file's layout first, unless renamer is
 * given its columns. The two position lookups use a temporary hash of chromosome:position keys
 * built from the current group and map, so they can find only loci whose positions were set
 * beforehand.
 */
#include "foundations/basics.hpp"
#include "loci/map_files.hpp"

#include <algorithm>
#include <cmath>

#include "dataset/genetic_maps.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/formatter.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "genomic/vcftools.hpp"
#include "loci/gtftools.hpp"
#include "loci/maphead.hpp"

using numwords::isreal;

namespace map_files {

namespace {

using basics::ix;

constexpr double missing = locus_data::missing_value;

// Words count from 1, and an index outside the vector gives an empty view, so a column that is
// absent (0) needs no test by the caller. The view points into words and must be used before the
// next scanner::args refills them.
std::string_view word_at(const std::vector<std::string>& words, int i) {
  if (i < 1 || ix(i) >= words.size()) return {};
  return text::trim(words[ix(i)]);
}

std::string_view head(std::string_view s, std::size_t n) { return s.substr(0, std::min(n, s.size())); }

// The locus of a name (cut to the name length), 0 when none.
std::int32_t find_locus(std::string_view name) {
  using namespace locus_data;
  // The file's name is cut to name_length before the lookup, so a longer name finds the locus that
  // has the same first name_length characters.
  return idhash_class::find_hashtab(text::rtrim(head(name, name_length)), loc, lochash);
}

void set_note(std::int32_t k, std::string_view note) { text::assign(locus_data::locnotes[ix(k)], note); }

// The note of locus k with text put in front ("<front><note>").
void prefix_note(std::int32_t k, std::string& scratch, std::string_view front) {
  // The new text is put together in scratch because the old note is both a source and the target;
  // assigning straight into it would overwrite characters still to be read.
  std::string& note = locus_data::locnotes[ix(k)];
  scratch.assign(front).append(text::rtrim(note));
  text::assign(note, scratch);
}

// The note of locus k with text put behind it.
void suffix_note(std::int32_t k, std::string& scratch, std::string_view back) {
  std::string& note = locus_data::locnotes[ix(k)];
  scratch.assign(text::rtrim(note)).append(back);
  text::assign(note, scratch);
}

// Returns a copy, not a view, so that callers can build a new note from it and assign that to the
// same locus.
std::string trimmed_note(std::int32_t k) { return std::string(text::rtrim(locus_data::locnotes[ix(k)])); }

// The chromosome code of a file's chromosome word: its first two characters
// after a leading "chr".
void set_group(std::int32_t k, std::string_view chromosome) {
  // Two characters are kept at most: "chr10" gives "10", and "chr1_random" gives "1_".
  text::assign(locus_data::group[ix(k)], head(strip_chr(text::trim(chromosome)), 2));
}

// A position word that reads as a number but lies beyond what a whole
// number of 64 bits holds (or is not finite) is no position in any unit: it
// is taken like a word that is not a number, before its note is written as
// a whole number.
bool usable_position(std::string_view word, double& value) {
  if (!isreal(word)) return false;
  value = fval(word);
  // 9.2e18 lies just below 2^63 (about 9.223e18), which keeps the casts to std::int64_t in
  // range_value and at the end of readmap defined. value is written even when the answer is false,
  // so callers must go by the result.
  return std::isfinite(value) && std::fabs(value) < 9.2e18;
}

void show_line(std::int32_t count, std::string_view line) {
  outstream::line(std::to_string(count) + ": " + std::string(text::rtrim(head(line, 72))));
}

// The position range line of `rea map`.
std::string range_value(double v, bool whole) {
  if (whole) return formatter::iw(static_cast<std::int64_t>(v), 0);
  return formatter::gw(v, 14, 6);
}

// What readmap carries from line to line.  Which loci were given a
// position is kept here rather than in the statistic store, so that the
// statistics of an earlier command survive the reading.
struct Map_reading {
  // Per locus: -1 not a target marker, 0 a target still without a
  // position, 1 given a position by this file.
  std::vector<std::int8_t> placed;
  // matched counts accepted lines, so a locus listed twice adds 2; targets_done counts a target
  // marker once. Only the latter can tell when the file has nothing more to give.
  std::int32_t matched = 0;
  std::int32_t targets = 0;
  std::int32_t targets_done = 0;
  // Starts above any real position so that the first accepted one replaces it. It means nothing
  // until matched is above 0, which readmap tests before it prints the range.
  double smallest = 1e99;
  double largest = 0.0;

  // A repeated locus takes the later position. A locus that is not a target (-1) is also given its
  // position and marked 1, but leaves targets_done alone, so it cannot bring complete() forward.
  void accept(std::int32_t k, double position) {
    using namespace locus_data;
    map[ix(k)] = position;
    ++matched;
    if (placed[ix(k)] == 0) ++targets_done;
    placed[ix(k)] = 1;
    smallest = std::min(smallest, position);
    largest = std::max(largest, position);
  }
  // Every target marker has its position: the rest of the file can add
  // nothing but later duplicates.
  bool complete() const { return targets > 0 && targets_done >= targets; }
};

}  // namespace

// Builds the key that stands for a place on the map: "chr1" and " 752566" give "1:752566". It has
// to agree in form and length with the keys of lochash_class, because it is looked up among those
// of make_maphash and compared directly with mapkey.
std::string position_key(std::string_view chromosome, std::string_view coordinate) {
  std::string key(text::trim(strip_chr(text::trim(chromosome))));
  key += ':';
  key += text::trim(coordinate);
  return std::string(text::rtrim(head(key, lochash_class::mapkey_length)));
}

// ---------------------------------------------------------------------------
// readmap
// ---------------------------------------------------------------------------

void readmap(fileio::Ioport& port, std::int32_t default_units, std::int32_t hint,
             std::string& line, std::vector<std::string>& words, std::int32_t plevel) {
  using namespace locus_data;
  Map_reading r;
  // Slot 0 is unused, so that placed has the same index as the locus arrays.
  r.placed.assign(ix(std::max(nloci, 0)) + 1, -1);
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (!locus_types::isactivemarker(loctyp[ix(k)])) continue;
    r.placed[ix(k)] = 0;
    ++r.targets;
  }
  maphead::Map_layout m = maphead::maphead(port, default_units, hint, line, words, plevel);
  // Leaves before any position has been stored and without the summary lines.
  if (m.read_error) return;
  int ios = 0, n = 0;
  std::int32_t lines = 0;
  std::string scratch, front;  // note texts, reused from line to line
  scratch.reserve(2 * notes_length);
  front.reserve(2 * notes_length);
  // Refills line in place. Any nonzero ios ends the reading loops, whether or not it stands for
  // the end of the file.
  auto next = [&]() {
    fileio::readline(port, line, ios);
    return ios == 0;
  };

  switch (m.format) {
    case maphead::map_columns:
      // complete() is tested first so that no further line is read once the targets are done. With
      // no target markers it stays false and the file is read to its end.
      while (!r.complete() && next()) {
        ++lines;
        if (plevel >= 2) show_line(lines, line);
        scanner::args(line, n, words);
        const std::int32_t k = find_locus(word_at(words, m.name));
        double position = 0.0;
        // Positions in this format keep the file's own units until the end of readmap, where they
        // may be written into the note as a whole number; hence the range check of usable_position
        // and not just isreal.
        if (k <= 0 || !usable_position(word_at(words, m.position), position)) continue;
        r.accept(k, position);
        if (m.chromosome > 0) {
          const std::string_view cw = strip_chr(word_at(words, m.chromosome));
          // The group code is cut to two characters, while the note keeps the whole chromosome
          // word.
          set_group(k, cw);
          front.assign(" (chr").append(cw).append(")");
          suffix_note(k, scratch, front);
        }
        // Applies when the file has a coordinate column besides the position used for the map. A
        // note "old" on chromosome 1 with coordinate 752566 becomes "752566 old (chr1)". The
        // number in front also tells the unit conversion below that a position is already written
        // there.
        if (m.coordinate > 0 && m.coordinate != m.position) {
          front.assign(word_at(words, m.coordinate)).append(" ");
          prefix_note(k, scratch, front);
        }
      }
      break;
    case maphead::map_mendel:
      // Each locus takes two lines, the name and then its position, so both are read even when the
      // name is unknown; skipping only the name line would put the pairs out of step.
      while (next()) {
        if (plevel >= 2) outstream::line(text::rtrim(head(line, 72)));
        scanner::args(line, n, words);
        const std::int32_t k = find_locus(word_at(words, m.name));
        if (!next()) {
          outstream::line("ERROR: io error in map file.");
          return;
        }
        scanner::args(line, n, words);
        double position = 0.0, first = 0.0, second = 0.0;
        // Two numbers on the line are averaged, 12.0 and 14.0 giving 13.0; otherwise the first
        // word alone is the position.
        if (n == 2 && usable_position(word_at(words, 1), first) && usable_position(word_at(words, 2), second)) {
          position = (first + second) / 2.0;
        } else if (usable_position(word_at(words, 1), first)) {
          position = first;
        }
        if (k > 0) r.accept(k, position);
      }
      break;
    case maphead::map_gtf: {
      if (vcftools::metavcf_vars(port, line, "", plevel) < 0) {
        outstream::line("ERROR: io error in map file.");
        return;
      }
      if (plevel >= 2) outstream::line("Reading variation data.");
      std::string name(256, ' '), ref(3, ' '), alt(3, ' ');
      std::int32_t cut = 0;  // lines whose attributes did not fit
      // The body runs before the first read because line may already hold a record when the header
      // pass returns.
      do {
        // Set back to 0 for each line, so a line that could not be read or has no name falls
        // through to the next read without touching the previous locus.
        std::int32_t k = 0;
        if (gtftools::get_varinfo(line, name, ref, alt) != status::ok) {
          ++cut;
        } else if (text::len_trim(name) > 0) {
          k = find_locus(name);
        }
        if (k > 0) {
          scanner::args(line, n, words, '\t');
          const std::string_view chr = word_at(words, 1), coord = word_at(words, 4);
          // Column 4 holds base pairs and is stored in megabases: 752566 becomes 0.752566. These
          // loci must therefore not go through the unit conversion at the end.
          r.accept(k, fval(coord) * 1e-6);
          set_group(k, chr);
          set_note(k, std::string(chr) + ":" + std::string(coord) + " [" +
                          std::string(text::rtrim(ref)) + "/" + std::string(text::rtrim(alt)) +
                          "]" + trimmed_note(k));
          if (plevel >= 2 && r.matched % 10000 == 1)
            outstream::line(formatter::iw(r.matched, 10) + ": " +
                            formatter::aw(text::rtrim(head(name, 15)), 15) + " " +
                            std::string(coord) + " " + std::string(text::rtrim(group[ix(k)])));
        }
        if (r.complete() || !next()) break;
        ++lines;
        if (plevel >= 2 && lines % 100000 == 1)
          outstream::line("Reading line " + std::to_string(lines) + " locus " +
                          text::quoted(text::rtrim(name)) + ": " + std::string(text::trim(line)));
      } while (true);
      if (cut > 0)
        outstream::line("NOTE:  Skipped " + std::to_string(cut) +
                        " lines whose attributes are too long to read.");
      break;
    }
    case maphead::map_vcf:
      if (vcftools::metavcf_vars(port, line, "", plevel) < 0) {
        outstream::line("ERROR: io error in map file.");
        return;
      }
      while (!r.complete() && next()) {
        scanner::args(line, n, words, '\t');
        const std::int32_t k = find_locus(word_at(words, 3));
        const std::string_view pw = word_at(words, 2);
        if (k <= 0 || !isreal(pw)) continue;
        // Column 2 is the position in base pairs, stored in megabases at once.
        r.accept(k, fval(pw) * 1e-6);
        set_group(k, word_at(words, 1));
        if (plevel >= 2)
          outstream::line(std::to_string(r.matched) + " " + std::string(word_at(words, 3)) + " " +
                          std::string(pw));
        // Replaces the whole note with the alleles and the INFO column, whereas the .bim branch
        // keeps the old note behind its alleles.
        set_note(k, "[" + std::string(word_at(words, 4)) + "/" + std::string(word_at(words, 5)) +
                        "] " + std::string(word_at(words, 8)));
      }
      break;
    case maphead::map_bim:
      while (!r.complete() && next()) {
        ++lines;
        if (plevel >= 2) show_line(lines, line);
        scanner::args(line, n, words);
        const std::int32_t k = find_locus(word_at(words, 2));
        // Word 4 is the base-pair coordinate; word 3, the genetic distance of a .bim line, is not
        // used.
        const std::string_view pw = word_at(words, 4);
        if (k <= 0 || !isreal(pw)) continue;
        r.accept(k, fval(pw) * 1e-6);
        set_group(k, word_at(words, 1));
        front.assign("[").append(word_at(words, 5)).append("/").append(word_at(words, 6)).append("] ");
        prefix_note(k, scratch, front);
      }
      break;
    default:
      break;
  }

  outstream::line();
  outstream::line("Matched up " + std::to_string(r.matched) + " loci with their map positions ");
  if (plevel >= 1 && r.matched > 0) {
    // If both ends of the range are whole numbers, they are printed as integers and not in general
    // format.
    const bool whole = r.smallest == std::floor(r.smallest) && r.largest == std::floor(r.largest);
    outstream::line("Map range " + range_value(r.smallest, whole) + " to " +
                    range_value(r.largest, whole));
  }
  // The other formats stored megabases line by line; scaling them again would divide their
  // positions by another million.
  if (m.format != maphead::map_columns && m.format != maphead::map_mendel) return;
  std::int32_t units = m.units;
  // A largest position of, say, 240000000 cannot be centimorgans, so the declared unit is
  // overruled. One such value switches all positions read from this file.
  if (r.largest > 1000000.0 && units == maphead::units_cm) {
    units = maphead::units_bp;
    if (plevel >= 1) outstream::line("NOTE:  Guessed map units to be bp.");
  }
  if (units == maphead::units_cm) return;
  // Base pairs and kilobases become megabases; Morgans become centimorgans,
  // the scale every other map reader stores.
  const double factor = units == maphead::units_kbp ? 0.001 : (units == 2 ? 100.0 : 1e-6);
  for (std::int32_t k = 1; k <= nloci; ++k) {
    // Only loci placed by this file are scaled. The rest already hold their final units from
    // earlier commands.
    if (r.placed[ix(k)] != 1 || map[ix(k)] == missing) continue;
    std::string first(40, ' ');
    // A first word too long to hold is no position already written there.
    const bool cut = scanner::getword(locnotes[ix(k)], 1, first) != status::ok;
    // Must come before the scaling, since the note keeps the file's own number: for 752566 bp the
    // note "old" becomes "752566 old" and the map value 0.752566. A note that already begins with
    // a number is left alone.
    if (cut || !isreal(text::rtrim(first)) || text::len_trim(first) == 0)
      set_note(k, formatter::iw(static_cast<std::int64_t>(map[ix(k)]), 0) + " " + trimmed_note(k));
    map[ix(k)] *= factor;
  }
}

// ---------------------------------------------------------------------------
// renamer
// ---------------------------------------------------------------------------

namespace {

constexpr int renamer_words = 10;  // words kept per line
constexpr int compare_words = 5;

// Passes over the "#" lines of VCF, GTF and GVF files; false at the end of
// the file (the port is then closed).
bool skip_meta(fileio::Ioport& port, std::string& line, std::int32_t format,
               std::int32_t plevel, bool& pending) {
  // pending tells the caller that line already holds a record, which must be handled before
  // another line is read or it would be lost.
  pending = false;
  if (format != maphead::map_gtf && format != maphead::map_vcf) return true;
  if (vcftools::metavcf_vars(port, line, "", plevel) < 0) return false;
  // A header-less file leaves its first record in the buffer.
  pending = !std::string_view(line).starts_with("#");
  return true;
}

}  // namespace

void renamer(fileio::Ioport& port, Renamer_columns columns, std::int32_t plevel) {
  using namespace locus_data;
  std::string line(512, ' ');
  std::vector<std::string> words(renamer_words + 1, std::string(40, ' '));
  std::int32_t format = maphead::map_columns;
  // Columns given by the caller count only when all three are at least 1. maphead is then not
  // called and format stays map_columns, so no header lines are passed over.
  if (columns.chromosome >= 1 && columns.coordinate >= 1 && columns.name >= 1) {
    if (plevel >= 1)
      outstream::line("NOTE:  Specified locus name, chrom, bp at columns " +
                      std::to_string(columns.name) + " " + std::to_string(columns.chromosome) +
                      " " + std::to_string(columns.coordinate) + ".");
  } else {
    const maphead::Map_layout m = maphead::maphead(port, genetic_maps::mapunits, 0, line, words, plevel);
    format = m.format;
    // A refused layout is turned into column 0, so that the test below handles it like a file
    // without these columns.
    columns.chromosome = format == maphead::map_refused ? 0 : m.chromosome;
    columns.coordinate = format == maphead::map_refused ? 0 : m.coordinate;
    columns.name = m.name;
  }
  if (columns.chromosome == 0 || columns.coordinate == 0) {
    outstream::line("Only supports files that specify chromosome and base pair position.");
    return;
  }
  // Checked before the key table is built: word_at gives an empty word for a column beyond those
  // kept, and the lookups would then fail without a message.
  if (std::max({columns.chromosome, columns.coordinate, columns.name}) > renamer_words) {
    outstream::line("ERROR: Column numbers above " + std::to_string(renamer_words) +
                    " are not supported.");
    return;
  }
  const bool slashes = format == maphead::map_gtf || format == maphead::map_vcf;
  bool pending = false;
  if (!skip_meta(port, line, format, plevel, pending)) return;
  const std::int32_t target = locus_list::cntmark(nloci, loctyp, 1);
  std::vector<std::string> keys;
  idhash_class::Hash_table maphash;
  // The keys come from chromosome and position, not from names, so they stay valid while the loop
  // below renames loci.
  lochash_class::make_maphash(nloci, loctyp, group, map, keys, maphash);
  std::int32_t mappable = 0, renamed = 0;
  int n = 0;
  for (;;) {
    if (!pending) {
      int ios = 0;
      fileio::readline(port, line, ios);
      if (ios != 0) break;
    }
    pending = false;
    if (slashes) scanner::args(line, n, words, ' ', 5);
    else scanner::args(line, n, words);
    const std::string key = position_key(word_at(words, columns.chromosome),
                                         word_at(words, columns.coordinate));
    const std::int32_t k = idhash_class::find_hashtab(key, keys, maphash);
    if (k > 0) {
      ++mappable;
      const std::string_view name = word_at(words, columns.name);
      // A copy, because loc is overwritten below while the old name is still needed for the note
      // and the message.
      const std::string old(text::rtrim(loc[ix(k)]));
      // "." is the VCF mark for a record without an identifier and must not become a name. The
      // file's name is cut and padded to name_length before the comparison because loc is held at
      // that width; unpadded, a short name would always look different.
      if (locus_types::isactive(loctyp[ix(k)]) && name != "." &&
          text::pad(head(name, name_length), name_length) != loc[ix(k)]) {
        ++renamed;
        if (plevel >= 2)
          outstream::line("Renaming " + old + " to " + std::string(name) + " at position " + key);
        set_note(k, trimmed_note(k) + " (ORIG " + old + ")");
        text::assign(loc[ix(k)], head(name, name_length));
      }
    }
    if (mappable == target) break;
  }
  idhash_class::cleanup_hash(maphash);
  outstream::line("Renamed " + std::to_string(renamed) + " of " + std::to_string(mappable) +
                  " mappable loci.");
}

// ---------------------------------------------------------------------------
// comparemap
// ---------------------------------------------------------------------------

void comparemap(fileio::Ioport& port, std::int32_t plevel) {
  using namespace locus_data;
  std::string line(512, ' ');
  std::vector<std::string> words(compare_words + 1, std::string(40, ' '));
  const maphead::Map_layout m = maphead::maphead(port, maphead::units_cm, 0, line, words, plevel);
  const std::int32_t chr = m.format == maphead::map_refused ? 0 : m.chromosome;
  const std::int32_t coord = m.format == maphead::map_refused ? 0 : m.coordinate;
  if (chr == 0 || coord == 0) {
    outstream::line("Only supports files that specify chromosome and base pair position.");
    return;
  }
  if (std::max({chr, coord, m.name}) > compare_words) {
    outstream::line("ERROR: Column numbers above " + std::to_string(compare_words) +
                    " are not supported.");
    return;
  }
  bool pending = false;
  if (!skip_meta(port, line, m.format, plevel, pending)) return;
  const std::string sep(1, outstream::tabsep);
  if (plevel >= 1) {
    outstream::line();
    outstream::line(text::pad("Status", 20) + sep + "Locus" + sep + "Position" + sep +
                    "ExternalName" + sep + "ExternalPosition");
  }
  std::int32_t markers = 0;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (!locus_types::ismarker(loctyp[ix(k)])) continue;
    // locstat serves as the match state of each marker: 0 none yet, 1 by name, 2 by position only,
    // 3 by both, 4 more than one external line. Unlike readmap, this overwrites the statistics of
    // an earlier command.
    locstat[ix(k)] = 0.0;
    ++markers;
  }
  std::vector<std::string> keys;
  idhash_class::Hash_table maphash;
  lochash_class::make_maphash(nloci, loctyp, group, map, keys, maphash);
  std::int32_t external = 0, intersecting = 0, on_name = 0, on_position = 0, discordant_position = 0,
               discordant_name = 0, multiple = 0;
  int n = 0;
  // Prints one row in the column order of the heading above. With k 0 there is no locus, and its
  // name and position are shown as "NA".
  auto status_line = [&](std::string_view status, std::int32_t k, std::string_view name,
                         std::string_view key) {
    const std::string lname = k > 0 ? std::string(text::rtrim(loc[ix(k)])) : "NA";
    const std::string lkey = k > 0 ? std::string(text::rtrim(lochash_class::mapkey(group[ix(k)], map[ix(k)])))
                                   : "NA";
    outstream::line(text::pad(status, 20) + sep + lname + sep + lkey + sep + std::string(name) +
                    sep + std::string(key));
  };
  // An interrupt ends only the reading; the table is still released and the totals so far are
  // printed.
  while (interrupt::irupt == 0) {
    if (!pending) {
      int ios = 0;
      fileio::readline(port, line, ios);
      if (ios != 0) break;
    }
    pending = false;
    ++external;
    scanner::args(line, n, words, '\t');
    const std::string key = position_key(word_at(words, chr), word_at(words, coord));
    const std::string_view name = word_at(words, m.name);
    std::int32_t k = idhash_class::find_hashtab(key, keys, maphash);
    if (k > 0) {
      // An earlier line already matched this locus. It is marked 4 and counted in multiple only,
      // so intersecting keeps counting loci and not lines.
      if (locstat[ix(k)] > 0) {
        ++multiple;
        locstat[ix(k)] = 4;
        status_line("Duplicate_match", k, name, key);
      } else {
        ++intersecting;
        ++on_position;
        // A position match gives 2, and an equal name adds 1, making 3 for a complete match.
        locstat[ix(k)] += 2;
        if (text::pad(head(name, name_length), name_length) != loc[ix(k)]) {
          ++discordant_name;
          if (plevel >= 1) status_line("Discordant_name", k, name, key);
        } else {
          ++on_name;
          locstat[ix(k)] += 1;
          if (plevel >= 2) status_line("Complete_match", k, name, key);
        }
      }
    } else if ((k = find_locus(name)) > 0) {
      if (locstat[ix(k)] > 0) {
        ++multiple;
        locstat[ix(k)] = 4;
        status_line("Duplicate_match", k, name, key);
      } else {
        ++intersecting;
        ++on_name;
        locstat[ix(k)] += 1;
        if (text::rtrim(lochash_class::mapkey(group[ix(k)], map[ix(k)])) == key) {
          ++on_position;
        } else {
          ++discordant_position;
          if (plevel >= 1) status_line("Discordant_position", k, name, key);
        }
      }
    } else if (plevel >= 2) {
      status_line("Unmatched_marker", 0, name, key);
    }
    if (intersecting == markers) break;
  }
  idhash_class::cleanup_hash(maphash);
  // Avoids a division by zero when there are no markers or no external lines; "   NA" has the same
  // width of 5 as a ratio such as 0.450.
  auto ratio = [](std::int32_t a, std::int32_t b) {
    return b > 0 ? formatter::fw(static_cast<double>(a) / b, 5, 3) : std::string("   NA");
  };
  outstream::line();
  outstream::line("Number of markers Kindrova map  = " + std::to_string(markers));
  outstream::line("Number of markers external map  = " + std::to_string(external));
  outstream::line("Total number intersecting       = " + std::to_string(intersecting) + " (" +
                  ratio(intersecting, markers) + ", " + ratio(intersecting, external) + ")");
  outstream::line("Intersecting on marker name     = " + std::to_string(on_name) +
                  " (discordant position=" + std::to_string(discordant_position) + ")");
  outstream::line("Intersecting on map position    = " + std::to_string(on_position) +
                  " (discordant name=" + std::to_string(discordant_name) + ")");
  outstream::line("Number where multiple matches   = " + std::to_string(multiple));
  // Holds because intersecting rises only at a locus's first match, leaving the markers that no
  // external line reached.
  outstream::line("Number unique to Kindrova map   = " + std::to_string(markers - intersecting));
}

}  // namespace map_files
