/*
 * Fills the locus table, parallel arrays numbered from 1, from PLINK-like column files, Merlin
 * data files and Linkage locus files. Each reader claims a slot by raising nloci, has declare fill
 * it, and moves on the counts in numloc: [1] for SNP columns, [2] for other markers, [3] for
 * traits and [4] for output columns. SNP columns are held as negative numbers, which sets them
 * apart from the other storage. Map positions follow separately, and the unit in force is changed
 * only once positions have been found. A full table ends the reading in rdloci, whereas rdmerloc
 * and rdlinloc enlarge it.
 */
#include "foundations/basics.hpp"
#include "loci/locus_files.hpp"

#include <algorithm>
#include <cmath>

#include "dataset/genetic_maps.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/recast_data.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/reader_lines.hpp"

using numwords::is_strict_int;
using numwords::is_strict_real;
using numwords::isint;

namespace locus_files {

namespace {

using basics::ix;

constexpr double missing = locus_data::missing_value;
constexpr std::size_t line_length = 20000;

// Words count from 1. Column number 0, which stands for an absent column, and numbers past the
// vector give an empty word, so optional columns can be looked up without a test.
std::string_view word_at(const std::vector<std::string>& words, int i) {
  if (i < 1 || ix(i) >= words.size()) return {};
  return text::trim(words[ix(i)]);
}

std::string_view head(std::string_view s, std::size_t n) { return s.substr(0, std::min(n, s.size())); }

// Writes the description of a new locus at slot k (nloci already raised).
void declare(std::int32_t k, std::string_view name, std::int32_t type, std::int32_t column,
             std::int32_t output, std::string_view notes) {
  using namespace locus_data;
  // The stored name is cut to name_length, so tests for a name in use must be given the same cut.
  text::assign(loc[ix(k)], head(name, name_length));
  loctyp[ix(k)] = type;
  locpos[ix(k)] = column;
  outpos[ix(k)] = output;
  text::assign(locnotes[ix(k)], notes);
  group[ix(k)] = std::string(group_length, ' ');
  map[ix(k)] = missing;
  locstat[ix(k)] = missing;
}

// ---------------------------------------------------------------------------
// PLINK and column files
// ---------------------------------------------------------------------------

struct Plink_columns {
  // The defaults are the order of a PLINK .bim file. A column number of 0 means that the file has
  // no such column.
  int name = 2, chromosome = 1, position = 4, cm = 3, allele1 = 5, allele2 = 6;
  int width = 6;        // words kept per line
  bool header = false;  // the first line names the columns
};

// The columns of the column mode: numbers on the command, or names matched
// against the file's first line.
[[nodiscard]] int column_layout(fileio::Ioport& port, const Rdloci_options& o, std::string& line,
                                Plink_columns& c) {
  auto given = [&](int i) { return std::string_view(text::trim(o.columns[ix(i)])); };
  // Three whole numbers choose the numbered form. The two allele columns may be left out, and
  // number() then turns them into 0.
  if (isint(given(1)) && isint(given(2)) && isint(given(3))) {
    auto number = [&](int i) { return isint(given(i)) ? ival(given(i)) : 0; };
    c.name = number(1);
    c.chromosome = number(2);
    c.position = number(3);
    // No separate cM column can be given here, so the second pass of rdloci would reread this same
    // column, without scaling it to megabases.
    c.cm = c.position;
    c.allele1 = number(4);
    c.allele2 = number(5);
    c.width = std::min(9, std::max({c.name, c.chromosome, c.position, c.allele1, c.allele2}));
  } else {
    // Every column starts at 0, so a heading that is not found shows as missing below. With cm at
    // 0, rdloci makes no second pass for genetic positions.
    c = Plink_columns{0, 0, 0, 0, 0, 0, 0, true};
    int ios = 0;
    fileio::readline(port, line, ios);
    if (ios == 0) {
      int n = 0;
      std::vector<std::string> header(ix(scanner::countargs(line)) + 1, std::string(40, ' '));
      scanner::args(line, n, header);
      // The empty first entry lets target i go with given(i), both counted from 1.
      int* targets[6] = {nullptr, &c.name, &c.chromosome, &c.position, &c.allele1, &c.allele2};
      int matches = 0;
      for (int j = 1; j <= n && matches < 5; ++j) {
        const std::string h = text::pad(text::trim(header[ix(j)]), 40);
        for (int i = 1; i <= 5; ++i) {
          if (given(i).empty() || text::pad(given(i), 40) != h) continue;
          *targets[i] = j;
          ++matches;
          break;
        }
      }
    }
    c.width = std::max({c.name, c.chromosome, c.position, c.allele1, c.allele2});
  }
  // All three tests run before the return, so one call reports every missing column. Missing
  // allele columns are no error.
  if (c.name == 0) outstream::line("ERROR: locus name column not specified!");
  if (c.chromosome == 0) outstream::line("ERROR: chromosome column not specified!");
  if (c.position == 0) outstream::line("ERROR: map coordinate column not specified!");
  return c.name == 0 || c.chromosome == 0 || c.position == 0 ? 1 : 0;
}

// The loci now hold genetic positions (cM), or physical ones (Mbp): the
// units in force follow, so that the map is shown and labelled in the unit
// it is held in.
void cm_in_force() {
  if (genetic_maps::hold_genetic_positions()) outstream::line("NOTE:  Map positions are in centiMorgans.");
}
void mbp_in_force() {
  if (genetic_maps::hold_physical_positions()) outstream::line("NOTE:  Map positions are in megabase pairs.");
}

std::int32_t snp_type(std::string_view code) {
  if (code == "X" || code == "x") return 34;
  if (code == "Y" || code == "y") return 38;
  if (code == "MT" || code == "mt") return 37;
  return 33;
}

}  // namespace

// Without skip a blank line is returned as true with n = 0, which lets callers count lines by
// position. False means that no line could be read.
bool getlin(fileio::Ioport& port, int& n, std::vector<std::string>& words, std::string& line,
            bool skip) {
  for (;;) {
    int ios = 0;
    fileio::readline(port, line, ios);
    if (ios != 0) return false;
    scanner::args(line, n, words);
    if (n > 0 || !skip) return true;
  }
}

// The first pass declares one SNP per accepted line with its base-pair position; a second pass
// runs only if all those positions were 0. The return is 1 for an unusable column layout or a bad
// line, otherwise 0.
int rdloci(fileio::Ioport& port, const Rdloci_options& o, Storage_counts& numloc,
           std::int32_t& count) {
  using namespace locus_data;
  count = 0;
  // One character more than a line may hold, so that a longer line shows.
  std::string line(line_length + 1, ' ');
  // Kept so that a bad line can undo the whole reading, the "trait" of a new table and the reset
  // of numloc included.
  const std::int32_t nloci_before = nloci;
  const Storage_counts numloc_before = numloc;
  Plink_columns c;
  std::int32_t lineno = 0;
  if (o.mode == rdloci_columns) {
    if (column_layout(port, o, line, c) != 0) return 1;
    if (c.header) lineno = 1;
  }
  if (o.mode == rdloci_new) {
    numloc = {0, 0, 0, 0, 0};
    ++nloci;
    numloc[3] = 1;
    numloc[4] = 1;
    declare(nloci, "trait", locus_types::affection, 1, 1, "");
  }
  // Taken after the "trait" is declared, so that the count and the second pass cover the file's
  // loci alone.
  const std::int32_t first_new = nloci + 1;
  std::vector<std::string> words(ix(std::max(c.width, 1)) + 1, std::string(40, ' '));
  std::string code(group_length, ' ');
  std::string note;  // reused from line to line
  note.reserve(2 * notes_length);
  std::int32_t skipped = 0, positioned = 0, nonblank = 0;
  // The second pass needs these to keep lines and slots in step, since a skipped line has no slot.
  std::vector<std::int32_t> skipped_lines;  // ordinals among the non-blank lines
  int n = 0;
  while (true) {
    int ios = 0;
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    ++lineno;
    // A cut line would lose the words past the cut; a NUL byte is no text.
    const bool nul = reader_common::has_nul(line), cut = line.back() != ' ';
    if (nul || cut) {
      if (nul) {
        reader_common::nul_error("locus file", lineno);
      } else {
        outstream::line("ERROR: Line " + std::to_string(lineno) + " of the locus file is longer than " +
                        std::to_string(line_length) + " characters: it is not read.");
      }
      // Only the counts go back; the slots already written keep their contents but lie beyond
      // nloci.
      nloci = nloci_before;
      numloc = numloc_before;
      return 1;
    }
    scanner::args(line, n, words);
    if (n == 0) continue;
    // Counts skipped lines too but not a heading line, just as ordinal does in the second pass.
    ++nonblank;
    const std::string_view name = word_at(words, c.name);
    if (o.namecheck != 0 && locus_list::isinuse(o.namecheck, head(name, name_length), loc, lochash)) {
      ++skipped;
      skipped_lines.push_back(nonblank);
      if (skipped <= 9)
        outstream::line("Skipping illegal or duplicate locus name " + text::quoted(name) + ".");
      else if (skipped == 10)
        outstream::line("Skipping ...");
      continue;
    }
    // The remaining lines are left unread, and the loci declared so far are kept and counted as a
    // normal result.
    if (nloci >= capacity()) break;  // the caller sized the table; never write past it
    const std::int32_t k = ++nloci;
    const std::string_view chr = word_at(words, c.chromosome);
    const std::string_view pos = word_at(words, c.position);
    recast_data::chr_convert(o.human, chr, code);
    // The type must be taken before XY is rewritten as X: an XY locus is thus grouped under X but
    // keeps type 33, where the rewritten code would give 34.
    std::int32_t type = snp_type(text::rtrim(code));
    if (text::rtrim(code) == "XY") text::assign(code, "X");
    note.assign(pos).append(" (chr ").append(chr).append(")");
    const std::string_view a1 = word_at(words, c.allele1), a2 = word_at(words, c.allele2);
    // Position 12345 on chromosome 1 with alleles A and G gives the note "12345 (chr 1) [A/G]". If
    // the first allele is 0, the two are turned round, as in "[G/0]".
    if (c.allele1 > 0 && !a1.empty()) {
      if (a1 == "0") note.append(" [").append(a2).append("/0]");
      else note.append(" [").append(a1).append("/").append(a2).append("]");
    }
    declare(k, name, type, -(numloc[1] + 1), numloc[4] + 2, note);
    // A SNP takes two storage columns, so from an empty count successive loci start at -1, -3, -5.
    numloc[1] += 2;
    numloc[4] += 2;
    group[ix(k)] = code;
    const double value = fval(pos);
    // Base pairs become megabases, 1500000 giving 1.5. The missing value is passed on unscaled, or
    // later comparisons with it would fail.
    map[ix(k)] = value == missing ? missing : value * 1.0e-6;
    // One position other than 0 is enough to rule out the second pass.
    if (map[ix(k)] != 0.0) ++positioned;
  }
  if (positioned == 0 && c.cm > 0 && nloci >= first_new) {
    // No base-pair positions at all: the genetic positions (cM) instead.
    int ios = 0;
    // A failed rewind leaves ios nonzero, so the loop below does not run and the positions stay 0.
    fileio::rewind_port(port, ios);
    if (c.header) fileio::readline(port, line, ios);
    // k walks the slots while ordinal walks the non-blank lines. The skipped ordinals were stored
    // in rising order, so the single cursor next_skip is enough.
    std::int32_t k = first_new, ordinal = 0;
    std::size_t next_skip = 0;
    bool genetic = false;  // some locus has a genetic position other than 0
    while (ios == 0 && k <= nloci) {
      fileio::readline(port, line, ios);
      if (ios != 0) break;
      scanner::args(line, n, words);
      if (n == 0) continue;
      ++ordinal;
      if (next_skip < skipped_lines.size() && skipped_lines[next_skip] == ordinal) {
        ++next_skip;
        continue;
      }
      map[ix(k)] = fval(word_at(words, c.cm));
      // If every genetic position is 0 or missing, the map carries no distances and the unit in
      // force is left alone.
      if (map[ix(k)] != 0.0 && map[ix(k)] != missing) genetic = true;
      ++k;
    }
    if (genetic) cm_in_force();
  } else if (positioned > 0) {
    mbp_in_force();
  }
  if (skipped > 0) outstream::line("NOTE:  Skipped reading " + std::to_string(skipped) + " loci.");
  // The loci of the file's lines: neither the automatic variables nor the
  // "trait" of a new table are read from it.
  count = nloci - first_new + 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Merlin data files
// ---------------------------------------------------------------------------

namespace {

// The name of a "COUNT(" line: from the second comma-separated field, read
// whole (the field is given as much room as the line).  False, name kept,
// should the field still not fit.
bool count_name(std::string_view line, std::string& name) {
  std::string field(line.size() + 1, ' ');
  if (scanner::getword(line, 2, field, ',') != status::ok) return false;
  const std::string_view f = text::trim(field);
  // A single colon within the first three characters is taken as part of the name, any other last
  // colon as its end. So "rs1:A)" gives rs1 and "1:12345:A)" gives 1:12345, while "1:12345)" only
  // loses its last character and gives 1:12345.
  const std::size_t firstc = f.find(':');
  const std::size_t lastc = f.rfind(':');
  if (firstc != std::string_view::npos && (firstc != lastc || firstc >= 3)) {
    name = std::string(f.substr(0, lastc));
    return true;
  }
  name = std::string(f.substr(0, f.empty() ? 0 : f.size() - 1));
  return true;
}

}  // namespace

// Takes one locus from each non-blank line, by the first letters of its code word. New loci go
// behind those already in the table, and count tells how many were added.
void rdmerloc(fileio::Ioport& port, int mode, Storage_counts& numloc, std::int32_t& count,
              std::int32_t plevel) {
  using namespace locus_data;
  const std::int32_t start = nloci;
  std::string line(256, ' ');
  std::vector<std::string> words(3, std::string(40, ' '));
  int n = 0;
  while (true) {
    int ios = 0;
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    scanner::args(line, n, words);
    if (n == 0) continue;
    const std::string_view code = word_at(words, 1);
    // Such a line declares no locus, but reading goes on after it.
    if (code.starts_with("E")) continue;
    if (nloci >= capacity()) expand_loci(10, 0);
    const std::int32_t k = ++nloci;
    std::string name(word_at(words, 2));
    // Stays the type for any code not matched below, so an unknown code still gives a quantitative
    // locus.
    std::int32_t type = locus_types::quantitative;
    bool marker = false, snp = false;
    if (code.starts_with("M")) {
      type = mode + 1;
      marker = true;
    } else if (code.starts_with("A")) {
      type = locus_types::affection;
    } else if (code.starts_with("Z")) {
      type = locus_types::quantitative;
    } else if (code.starts_with("S2")) {
      type = mode + 17;
      marker = true;
    } else if (word_at(words, 2).starts_with("COUNT(")) {
      type = 33;
      marker = true;
      snp = true;
      (void)count_name(line, name);  // the field has the line's room
    }
    // From this mode on, every marker goes to the SNP storage, whatever code declared it.
    if (marker && mode >= merlin_snp) snp = true;
    std::int32_t pos = 0;
    if (snp) {
      pos = -(numloc[1] + 1);
      numloc[1] += 2;
    } else if (marker) {
      pos = numloc[2] + 1;
      numloc[2] += 2;
    } else {
      pos = numloc[3] + 1;
      numloc[3] += 1;
    }
    declare(k, name, type, pos, numloc[4] + 1, head(line, notes_length));
    // A marker takes two output columns and a trait one: a trait at 1 is followed by a marker at
    // 2, and the next locus starts at 4.
    numloc[4] += marker ? 2 : 1;
    if (code.starts_with("Z")) {
      // The twin indicator is remembered by slot number as well as by name; a later Z line
      // replaces an earlier one.
      twinning = k;
      twintype = 2;
      text::assign(twintrait, head(name, name_length));
      twin_from_file = true;
      outstream::line();
      outstream::line("NOTE:  The phenotype " + text::quoted(head(name, name_length)) +
                      " now indicates monozygotic (twin) sibships.");
      outstream::line();
    }
    if (plevel >= 1 && nloci % 1000 == 1) outstream::line("Reading locus " + std::to_string(nloci));
  }
  count = nloci - start;
}

// ---------------------------------------------------------------------------
// Linkage data files
// ---------------------------------------------------------------------------

namespace {

// Too few words on the line also give false, so callers need no test of their own.
bool all_int(const std::vector<std::string>& words, int n, int first, int last) {
  if (n < last) return false;
  for (int i = first; i <= last; ++i)
    if (!is_strict_int(word_at(words, i))) return false;
  return true;
}

// Does not look at how many words were read; skip_numbers checks that bound before each call.
bool all_real(const std::vector<std::string>& words, int from, int to) {
  for (int i = from; i <= to; ++i)
    if (!is_strict_real(word_at(words, i)) && !is_strict_int(word_at(words, i))) return false;
  return true;
}

// Walks the file line by line over the caller's buffers. Each read overwrites line, words and n,
// so anything needed later must be copied first.
struct Linkage_reader {
  fileio::Ioport& port;
  std::string& line;
  std::vector<std::string>& words;
  int n = 0;

  bool read(bool skip) { return getlin(port, n, words, line, skip); }
  bool skip_lines(int count) {
    for (int i = 0; i < count; ++i)
      if (!read(false)) return false;
    return true;
  }
  // Lines up to `count` numbers, a line's numbers being its leading
  // numeric words (a comment may follow them).
  bool skip_numbers(std::int64_t count) {
    // Lines are used up whole. For three numbers, "1.0 2.0" leaves one to find and "3.0 mean" ends
    // the search; a line with no leading number fails.
    while (count > 0) {
      if (!read(false)) return false;
      int k = 0;
      while (k < n && all_real(words, k + 1, k + 1)) ++k;
      if (k == 0) return false;
      count -= k;
    }
    return true;
  }
  // The rest of a quantitative locus after its type line: the allele
  // frequencies, the number of traits (a whole number, "1.000000" as the
  // program writes it), each trait's genotype means, the
  // variance-covariance matrix (its upper triangle) and the multiplier.
  // Counts beyond 1000 are no locus file's.
  bool skip_quantitative(std::int32_t nall) {
    if (!skip_lines(1) || !read(false) || !all_real(words, 1, 1)) return false;
    const double count = fval(word_at(words, 1));
    if (!(count >= 1.0 && count <= 1000.0) || count != std::floor(count) || nall < 1 || nall > 1000) return false;
    const auto traits = static_cast<std::int64_t>(count);
    // Two alleles make 3 genotypes, so two traits need 2 x 3 = 6 means and then 3 covariances
    // before the multiplier's line.
    const std::int64_t genotypes = static_cast<std::int64_t>(nall) * (nall + 1) / 2;
    return skip_numbers(traits * genotypes) && skip_numbers(traits * (traits + 1) / 2) && skip_lines(1);
  }
  // Closes the port, so a caller must return at once. Loci declared before the error stay in the
  // table.
  int fail() {
    outstream::line("ERROR: io error in Linkage locus file.");
    int ios = 0;
    fileio::close_port(port, ios);
    return 1;
  }
};

std::string numbered(std::string_view stem, std::int32_t count, int digits) {
  return std::string(stem) + formatter::iw(count, digits, digits);
}

}  // namespace

// Reads the heading and the locus order, then the locus descriptions, and last the distances along
// that order. The order comes before the loci exist, so it is stored as the slots they will take.
// The former loci are dropped once the order has been read.
int rdlinloc(fileio::Ioport& port, std::string& line, std::vector<std::string>& words,
             std::int32_t& nord, Storage_counts& numloc) {
  using namespace locus_data;
  // Locus v of the file is expected in slot v + 16, which holds only while setup_auto leaves nloci
  // at 16.
  constexpr std::int32_t nauto = 16;
  Linkage_reader r{port, line, words};
  nord = 0;
  if (!r.read(false) || !all_int(words, r.n, 1, 4)) return r.fail();
  const std::int32_t nfile = ival(word_at(words, 1));
  const bool sexlinked = ival(word_at(words, 3)) == 1;
  if (nfile < 0) return r.fail();
  // Growing must come before the order is stored, because it restarts locord and wloc. For 12 loci
  // the table is brought to 10 + 5 + 16 = 31 slots.
  if (capacity() < nfile + nauto) expand_loci(nfile / 5 * 5 + 5 + nauto - capacity(), 0);
  // These four values are checked for form only and are not used.
  if (!r.read(false) || r.n < 4 || !is_strict_int(word_at(words, 1)) || !all_real(words, 2, 3) ||
      !is_strict_int(word_at(words, 4)))
    return r.fail();
  if (!r.read(true)) return r.fail();
  std::int32_t given = r.n;
  if (given > nfile) {
    outstream::line("ERROR: " + std::to_string(given) + " map elements but only " +
                    std::to_string(nfile) + " loci!");
    given = nfile;  // entries beyond the file's loci name nothing
  }
  for (std::int32_t i = 1; i <= given; ++i) {
    const std::int32_t v = ival(word_at(words, i));
    // A number that names no locus of the file is left out of the order.
    if (v < 1 || v > nfile) continue;
    ++nord;
    // Both start alike. Later locord also receives the liability variables, while wloc keeps the
    // file's own loci, to which the distances at the end belong.
    locord[ix(nord)] = v + nauto;
    wloc[ix(nord)] = v + nauto;
  }
  const std::int32_t nord_file = nord;

  // Only the automatic variables stay.
  nloci = 0;
  setup_auto();
  // The name table must match the emptied locus table, or name_for would take names of dropped
  // loci as in use.
  idhash_class::cleanup_hash(lochash);
  lochash_class::make_lochash(nloci, loc, lochash);
  numloc = {0, 0, 0, 0, 0};
  std::int32_t nmarkers = 0, ntraits = 0;

  auto next_slot = [&]() {
    if (nloci >= capacity()) {
      // Growing restarts the working columns, which hold the order here.
      const std::vector<std::int32_t> order(locord), copy(wloc);
      expand_loci(10, 0);
      std::copy(order.begin(), order.end(), locord.begin());
      std::copy(copy.begin(), copy.end(), wloc.begin());
      lochash_class::make_lochash(nloci, loc, lochash);
    }
    return ++nloci;
  };
  auto trait_slot = [&](std::int32_t k) {
    locpos[ix(k)] = numloc[3] + 1;
    numloc[3] += 1;
    outpos[ix(k)] = numloc[4] + 1;
    numloc[4] += 1;
  };
  // A type line "3 2 # D1S80" has the name as its fourth word. If that is absent or in use, the
  // generated name is taken.
  auto name_for = [&](std::string_view generated) {
    const std::string_view w = word_at(words, 4);
    if (r.n >= 4 && !locus_list::isinuse(1, head(w, name_length), loc, lochash))
      return std::string(w);
    return std::string(generated);
  };

  for (std::int32_t i = 1; i <= nfile; ++i) {
    if (!r.read(true)) return r.fail();
    const std::int32_t code = ival(word_at(words, 1));
    const std::int32_t nall = r.n >= 2 && is_strict_int(word_at(words, 2)) ? ival(word_at(words, 2)) : 0;
    // Copied now because the reads that follow overwrite line.
    const std::string notes(head(line, notes_length));
    if (code == 3) {
      ++nmarkers;
      const std::int32_t k = next_slot();
      const std::string name = name_for(numbered("mar", nmarkers, 5));
      declare(k, name, sexlinked ? locus_types::xmarker : locus_types::marker, numloc[2] + 1,
              numloc[4] + 1, notes);
      numloc[2] += 2;
      numloc[4] += 2;
      // Entered at once, so that a later locus of the same name gets a generated one.
      lochash_class::insert_lochash(loc[ix(k)], k, loc, lochash);
      if (!r.skip_lines(1)) return r.fail();
    } else if (code == 0 || code == 4 || code == 1) {
      ++ntraits;
      const std::int32_t k = next_slot();
      const std::string name = name_for(numbered("trait", ntraits, 3));
      declare(k, name, code == 1 ? locus_types::affection : locus_types::quantitative, 0, 0, notes);
      trait_slot(k);
      lochash_class::insert_lochash(loc[ix(k)], k, loc, lochash);
      // Code 0 has its trait description passed over here; code 4 has nothing after its type line.
      if (code == 0 && !r.skip_quantitative(nall)) return r.fail();
      if (code != 1) continue;
      if (!r.skip_lines(1) || !r.read(false) || !is_strict_int(word_at(words, 1)))
        return r.fail();
      const std::int32_t classes = ival(word_at(words, 1));
      if (!r.skip_lines(std::max(classes, 0))) return r.fail();
      // With a single class there is nothing to tell apart, so no extra variable is made.
      if (classes <= 1) continue;
      // The liability class becomes a quantitative variable right after it.
      const std::int32_t l = next_slot();
      const std::string trait(text::rtrim(loc[ix(k)]));
      declare(l, trait.substr(0, std::min<std::size_t>(8, trait.size())) + "_l",
              locus_types::quantitative, 0, 0, "Liability class for " + loc[ix(k)]);
      trait_slot(l);
      lochash_class::insert_lochash(loc[ix(l)], l, loc, lochash);
      outstream::line();
      outstream::line("NOTE:  Liability class for " + text::quoted(trait) +
                      " added as quantitative variable.");
      std::int32_t at = 0;
      // The new variable takes slot l, so entries from l on move up by one and it is put right
      // after its trait. With k = 17 and l = 18, the order 18, 17 becomes 19, 17 and then 19, 17,
      // 18.
      for (std::int32_t j = 1; j <= nord; ++j) {
        if (locord[ix(j)] >= l) ++locord[ix(j)];
        if (locord[ix(j)] == k) at = j + 1;
      }
      for (std::int32_t j = 1; j <= nord_file; ++j)
        if (wloc[ix(j)] >= l) ++wloc[ix(j)];
      if (at > 0) {
        // Runs from the end, so that no entry is overwritten before it has been moved.
        for (std::int32_t j = nord; j >= at; --j) locord[ix(j + 1)] = locord[ix(j)];
        locord[ix(at)] = l;
        ++nord;
      }
    }
  }

  if (!r.read(false) || !all_int(words, r.n, 1, 2)) return r.fail();
  if (!r.read(true)) return r.fail();
  const int nvalues = r.n;
  // A mismatch is reported but does not stop the reading; the loop below ends at the shorter of
  // the two counts.
  if (nvalues != nord_file - 1) {
    outstream::line("ERROR: Number of recombination fractions does");
    outstream::line("       not match number of declared loci on map.");
  }
  bool cm = false;
  // A recombination fraction cannot exceed 0.5, so one larger value makes the whole line cM.
  for (int i = 1; i <= nvalues; ++i)
    if (fval(word_at(words, i)) > 0.5) cm = true;
  if (cm) outstream::line("NOTE:  Linkage locus file map distances inferred to be cM.");
  if (nord_file >= 1) map[ix(wloc[1])] = 0.0;
  double sum = 0.0;
  for (int i = 1; i <= nvalues && i < nord_file; ++i) {
    const double v = fval(word_at(words, i));
    // At 0.5 the logarithm below would be infinite, so the remaining loci keep the missing
    // position declare gave them.
    if (!cm && v >= 0.5) {
      outstream::line("NOTE:  A recombination fraction of 0.5 leaves the loci after it unmapped.");
      break;
    }
    // Haldane's map function in cM: a fraction of 0.1 gives -50 ln 0.8 = 11.16, so two such
    // intervals put three loci at 0, 11.16 and 22.31.
    sum += cm ? v : -50.0 * std::log(1.0 - 2.0 * v);
    map[ix(wloc[ix(i + 1)])] = sum;
  }
  if (sum > 0.0) cm_in_force();
  int ios = 0;
  fileio::close_port(port, ios);
  return 0;
}

}  // namespace locus_files
