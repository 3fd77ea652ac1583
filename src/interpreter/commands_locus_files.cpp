// Loci, map positions and statistics from other programs' files: `rea loc`
// (PLINK, column, Merlin and Linkage locus files), `rea map`, `rea sta` and
// `ren map`.  The readers live with the locus files; here the file is
// named, opened and closed, the name hash rebuilt and, when data are
// loaded, room made for the new loci.

#include <sys/stat.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/genetic_maps.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "input/addvar.hpp"
#include "input/ordvar.hpp"
#include "input/scratch_store.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "foundations/filehint.hpp"
#include "loci/locus_files.hpp"
#include "loci/map_files.hpp"
#include "loci/stats_file.hpp"
#include "genomic/vcftools.hpp"
#include "scripting/iobuff.hpp"

using filesys::concat;
using scratch_store::pedin_empty;

namespace commands_locus_files {

namespace {

using interpreter::word;

// Width of the blank line buffer that a Buffers object hands to the Linkage, map and statistics
// readers.
constexpr std::size_t line_length = 20000;
constexpr std::size_t words_kept = 1000;

// True for an existing path that is not a directory. Names arrive padded with blanks to
// path_length, so the padding is cut before stat sees them; an all-blank name is false without a
// stat call.
bool file_exists(std::string_view name) {
  struct stat st {};
  const std::string n(text::rtrim(name));
  return !n.empty() && ::stat(n.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The file of word n of the raw line behind the data directory; the file
// chooser when the command stops before it.
std::string file_word(int n) {
  using namespace interpreter;
  std::string name(path_length, ' ');
  // Words count from 1 with the command itself as word 1. In "rea loc pli" narg is 3, so asking
  // for word 4 brings up the chooser. Its result can stay blank, which is why callers test
  // len_trim before opening anything.
  if (narg < n) {
    fpicker(name, plevel);
  } else {
    name = raw_word(n);
    concat(datdir, name);
  }
  return name;
}

// Scratch buffers of the file readers (the command's own stay untouched).
struct Buffers {
  std::string line = std::string(line_length, ' ');
  // One entry more than words_kept, so indices 1 to words_kept are valid as well as 0. Each entry
  // starts as 40 blanks.
  std::vector<std::string> words = std::vector<std::string>(words_kept + 1, std::string(40, ' '));
};

// Opens a locus file; "ERROR: Unable to open "<f>"." when that fails.
bool open_locus_file(const std::string& name, fileio::Ioport& port) {
  int ios = 0;
  fileio::open_port(text::rtrim(name), port, "r", ios);
  if (ios == 0) return true;
  outstream::line("ERROR: Unable to open " + text::quoted(name) + ".");
  return false;
}

// Opens a map or statistics file; "ERROR: File "<f>" not found." when
// that fails.
bool open_map_file(const std::string& name, fileio::Ioport& port) {
  int ios = 0;
  fileio::open_port(text::rtrim(name), port, "r", ios);
  if (ios == 0) return true;
  outstream::line("ERROR: File " + text::quoted(name) + " not found.");
  return false;
}

void close(fileio::Ioport& port) {
  int ios = 0;
  // A port that is already closed is left alone. The close status is dropped, so a failure here is
  // silent.
  if (port.type != fileio::closed_port) fileio::close_port(port, ios);
}

// Lookups by name go through lochash, which is built over the first nloci entries of loc. Run this
// after any change to nloci or to a name in loc, otherwise the hash describes an older table.
void rebuild_names() {
  using namespace locus_data;
  lochash_class::make_lochash(nloci, loc, lochash);
}

void read_in_names(std::int32_t count, const std::string& name) {
  outstream::line();
  outstream::line("Read in names of " + std::to_string(count) + " loci from " + text::quoted(name) +
                  ".");
}

// Room in the loaded dataset for the loci just declared, class by class.
// A dataset that cannot take them loses the new loci again.
void make_room(std::int32_t first_new, const locus_files::Storage_counts& before) {
  using namespace interpreter;
  // red is 0 while no dataset is loaded; the declarations then stand by themselves and there are
  // no records to widen.
  if (red == 0) return;
  for (std::int32_t cls : {addvar::snp_class, addvar::allele_class, addvar::phenotype_class}) {
    // Only classes whose count moved are widened. With 10 SNP loci before and 15 now, and the
    // other two counts unchanged, addvar runs once, for snp_class.
    if (numloc[static_cast<std::size_t>(cls)] == before[static_cast<std::size_t>(cls)]) continue;
    const int status = addvar::addvar(wrk, twrk, cls, numloc, pedigree_data::work, plevel);
    if (status == 0) continue;
    // This status ends the loaded state instead of undoing the declarations: red is cleared and
    // the new loci stay declared, with no message from here.
    if (status == pedin_empty) {
      red = 0;
      return;
    }
    outstream::line("ERROR: No room for the new loci in the dataset; they are not declared.");
    // Undo by cutting the table back: with first_new 101, nloci returns to 100. The class counts
    // go back to the saved ones, and the hash is rebuilt so the dropped names are no longer found.
    locus_data::nloci = first_new - 1;
    numloc = before;
    rebuild_names();
    return;
  }
}

// Guard for the readers that start the locus table afresh. It prints the reason itself, so a
// caller only has to return on true, and must ask before changing any locus.
bool refuse_with_data() {
  if (interpreter::red == 0) return false;
  outstream::line("ERROR: This replaces the loci of the loaded dataset; use \"cle dat\" first.");
  return true;
}

// ---------------------------------------------------------------------------
// rea loc
// ---------------------------------------------------------------------------

void read_plink(const std::string& name, bool columns) {
  using namespace interpreter;
  using namespace locus_data;
  locus_files::Rdloci_options o;
  bool append = columns;
  // Options may come in any order after the file name, which is word 4. In the column form these
  // words are column names, so neither option is looked for here.
  for (int w = 5; w <= narg; ++w) {
    if (!columns && word(w) == "app") append = true;
    if (!columns && word(w) == "hum") o.human = 2;
  }
  if (columns) {
    // Words 5, 6 and 7 are the three required column names, hence at least seven words.
    if (narg < 7) {
      outstream::line("ERROR: Need to specify names of columns holding");
      outstream::line("       locus name, chromosome, coordinate.");
      return;
    }
    if (word(narg) == "hum") o.human = 2;
    // Column names fill o.columns from index 1, up to five of them, and a closing "hum" is left
    // out. For "rea loc fil f SNP CHR POS hum" narg is 8, last is 7, and entries 1 to 3 are set.
    const int last = std::min(narg - (o.human == 2 ? 1 : 0), 9);
    for (int w = 5; w <= last; ++w) o.columns[static_cast<std::size_t>(w - 4)] = word(w);
    outstream::line("Locus name   : " + text::quoted(word(5)));
    outstream::line("Chromosome   : " + text::quoted(word(6)));
    outstream::line("Map position : " + text::quoted(word(7)));
    if (narg >= 9) {
      outstream::line("Ref allele   : " + text::quoted(word(8)));
      outstream::line("Alt allele   : " + text::quoted(word(9)));
    }
    o.mode = locus_files::rdloci_columns;
  } else {
    o.mode = append ? locus_files::rdloci_append : locus_files::rdloci_new;
    // Only the replacing mode is refused while data are loaded; appending and the column form go
    // on, and make_room widens the dataset afterwards.
    if (!append && refuse_with_data()) return;
  }
  o.namecheck = namechek;
  fileio::Ioport port;
  if (!open_locus_file(name, port)) return;
  // Clearing waits until the file is open, so a name that cannot be opened leaves the present loci
  // as they were.
  if (o.mode == locus_files::rdloci_new) {
    nloci = 0;
    setup_auto();
    rebuild_names();
  }
  std::int32_t lines = 0, needed = 0;
  // Kept to tell later whether the allocation grew, be it in setup_plink or in expand_loci.
  const std::int32_t had = capacity();
  setup_plink(port, lines, needed, o.mode);
  // needed is a total, not an increment: with a capacity of 1000 and 1500 needed, 500 entries are
  // added.
  if (needed > capacity()) expand_loci(needed - capacity(), 0);
  if (capacity() > had && plevel >= 1)
    outstream::line("Increasing allocation to " + std::to_string(capacity()) +
                    " loci to accomodate " + std::to_string(lines) + " new markers.");
  rebuild_names();
  // Both marks are taken after the setup and just before rdloci, so a rollback in make_room
  // removes what rdloci declared and nothing earlier. With 40 loci in the table first_new is 41.
  const std::int32_t first_new = nloci + 1;
  const locus_files::Storage_counts before = numloc;
  std::int32_t count = 0;
  const int status = locus_files::rdloci(port, o, numloc, count);
  close(port);
  rebuild_names();
  read_in_names(count, name);
  // A failed read still reports its count and has its hash rebuilt, but the dataset is not widened
  // for it.
  if (status == 0) make_room(first_new, before);
}

// rea loc vcf <fil> [ann] [<sta> [<end>]] [hum]: a SNP locus per record
// of the interval.
void read_vcf_loci(const std::string& name) {
  using namespace interpreter;
  int first = 5;
  std::int32_t skip = 0;
  // "ann" moves the remaining arguments one word on. "rea loc vcf f ann 1000 2000" passes
  // annotated_skip and the rest {"1000", "2000"}; without "ann" the rest starts at word 5 and skip
  // stays 0.
  if (word(5) == "ann") {
    skip = vcftools::annotated_skip;
    first = 6;
  }
  std::vector<std::string> rest;
  for (int w = first; w <= narg; ++w) rest.push_back(word(w));
  const std::int32_t first_new = locus_data::nloci + 1;
  const locus_files::Storage_counts before = numloc;
  // Room is made only for a positive result; zero or a negative one leaves the dataset alone.
  if (vcftools::queryvcf(name, vcftools::declare_job, rest, numloc, skip, plevel) > 0)
    make_room(first_new, before);
}

void read_merlin(const std::string& name) {
  using namespace interpreter;
  // The two options combine: with both words given, mode is the sum of the two constants.
  int mode = 0;
  for (int w = 5; w <= narg; ++w) {
    if (word(w) == "xli") mode += locus_files::merlin_xlinked;
    if (word(w) == "snp") mode += locus_files::merlin_snp;
  }
  fileio::Ioport port;
  if (!open_locus_file(name, port)) return;
  // Runs on the open port before rdmerloc, and before first_new and the counts are noted, so those
  // marks describe the table as rdmerloc finds it.
  locus_data::setupmer(port, plevel);
  const std::int32_t first_new = locus_data::nloci + 1;
  const locus_files::Storage_counts before = numloc;
  std::int32_t count = 0;
  locus_files::rdmerloc(port, mode, numloc, count, plevel);
  close(port);
  rebuild_names();
  read_in_names(count, name);
  make_room(first_new, before);
}

void read_linkage(const std::string& name) {
  using namespace interpreter;
  // Asked before the file is opened, so a refusal changes nothing. It also means red is 0 from
  // here on, which is why no make_room call follows.
  if (refuse_with_data()) return;
  fileio::Ioport port;
  if (!open_locus_file(name, port)) return;
  Buffers b;
  std::int32_t order = 0;
  const int status = locus_files::rdlinloc(port, b.line, b.words, order, numloc);
  close(port);
  read_in_names(locus_data::nloci, name);
  // The locus order read from the file is taken over only after a successful read; otherwise nord
  // keeps its value. The hash is rebuilt in both cases.
  if (status == 0) {
    nord = order;
    ordvar::ordvar(order, locus_data::locord);
  }
  rebuild_names();
}

int read_loci() {
  using namespace interpreter;
  const std::string name = file_word(4);
  if (text::len_trim(name) == 0) return dispatch::ended;  // the chooser has said so
  // Tested before the type word, so a missing file is reported first even when the type is not
  // supported either.
  if (!file_exists(name)) {
    outstream::line("ERROR:  file " + std::string(text::rtrim(name)) + " not found.");
    return dispatch::ended;
  }
  const std::string w3 = word(3);
  if (w3 == "lin") read_linkage(name);
  else if (w3 == "mer") read_merlin(name);
  else if (w3 == "pli") read_plink(name, false);
  else if (w3 == "fil" || w3 == "file") read_plink(name, true);
  else if (w3 == "vcf") read_vcf_loci(name);
  else outstream::line("ERROR:  locus file type not supported");
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// rea map, rea sta
// ---------------------------------------------------------------------------

int read_map() {
  using namespace interpreter;
  // A local copy: "kbp" or "bp" after the file name changes the units for this read only, and
  // mapunits itself is not assigned here.
  std::int32_t units = genetic_maps::mapunits;
  std::int32_t hint = filehint::hint_none;
  int at = 3;
  if (narg >= 3 && word(3) == "vcf") {
    const std::string name = file_word(4);
    if (text::len_trim(name) == 0) return dispatch::ended;
    fileio::Ioport port;
    if (!open_map_file(name, port)) return dispatch::ended;
    // The empty first entry makes the vector count like the command line: all[i] is word(i).
    std::vector<std::string> all(1);
    for (int i = 1; i <= narg; ++i) all.push_back(word(i));
    (void)vcftools::read_vcfmap(port, all, plevel);
    close(port);
    return dispatch::ended;
  }
  // The type word pushes the file name from word 3 to word 4, so the units words are not looked
  // for in this form.
  if (narg >= 3 && word(3) == "bim") {
    hint = filehint::hint_bim;
    at = 4;
  } else if (word(4) == "kbp") {
    units = 4;
  } else if (word(4) == "bp") {
    units = 5;
  }
  const std::string name = file_word(at);
  if (text::len_trim(name) == 0) return dispatch::ended;
  fileio::Ioport port;
  if (!open_map_file(name, port)) return dispatch::ended;
  outstream::line("Reading map file " + text::quoted(name) + ".");
  // Brings the hash in line with the locus table before the map is read.
  rebuild_names();
  Buffers b;
  map_files::readmap(port, units, hint, b.line, b.words, plevel);
  close(port);
  return dispatch::ended;
}

int read_stats() {
  using namespace interpreter;
  if (narg >= 4 && word(3) == "vcf") {
    const std::string name(text::trim(file_word(4)));
    // An empty entry 0 again, so the first variable, word 5 of the command, lands at index 1.
    std::vector<std::string> vars(1);
    for (int i = 5; i <= narg; ++i) vars.push_back(word(i));
    vcftools::getvcfanno(2, name, vars, plevel);
    return dispatch::ended;
  }
  const std::string name = file_word(3);
  if (text::len_trim(name) == 0) return dispatch::ended;
  fileio::Ioport port;
  if (!open_map_file(name, port)) return dispatch::ended;
  // Without a fourth word the column is 0, which stands for the last column. "rea sta f 4" reads
  // column 4; any value below 1 is passed to the reader as 0.
  const std::int32_t column = narg >= 4 ? ival(word(4)) : 0;
  if (column < 1) {
    outstream::line("Reading statistic from last column of file " + text::quoted(name) +
                    " for each matching locus.");
  } else {
    outstream::line("Reading statistic from " + std::to_string(column) + "th column of file " +
                    text::quoted(name) + " for each matching locus.");
  }
  Buffers b;
  stats_file::readstats(port, column < 1 ? 0 : column, b.line, b.words, plevel);
  close(port);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// ren map
// ---------------------------------------------------------------------------

// The other forms of `ren` are the locus edits' own, which pass this one on.
int rename_map() {
  using namespace interpreter;
  map_files::Renamer_columns columns;
  int at = 3;
  if (word(3) == "bim") {
    // The order is chromosome, position, name: a PLINK .bim line holds them in fields 1, 4 and 2,
    // and a VCF record in fields 1, 2 and 3.
    columns = {1, 4, 2};
    at = 4;
  } else if (word(3) == "vcf") {
    columns = {1, 2, 3};
    at = 4;
  } else if (narg == 6) {
    // Own columns need all three numbers, as in "ren map f 1 4 2", which makes six words. With any
    // other count the defaults of Renamer_columns stay.
    columns = {ival(word(4)), ival(word(5)), ival(word(6))};
  }
  const std::string name = file_word(at);
  if (text::len_trim(name) == 0) return dispatch::ended;
  fileio::Ioport port;
  if (!open_map_file(name, port)) return dispatch::ended;
  outstream::line("Reading map file " + text::quoted(name) + ".");
  map_files::renamer(port, columns, plevel);
  close(port);
  // Renaming changes the keys the hash was built from, so it has to be rebuilt before the next
  // lookup by name.
  rebuild_names();
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add_form("rea", "loc", read_loci);
  dispatch::add_form("rea", "map", read_map);
  dispatch::add_form("rea", "sta", read_stats);
  dispatch::add_form("ren", "map", rename_map);
  // Applies to "ren map" alone; the three "rea" forms get no such entry.
  dispatch::leave_records("ren", "map", dispatch::always);
}

}  // namespace commands_locus_files
