// Other programs' genotype and phenotype files: `rea pli|bed` builds a
// dataset from a PLINK binary fileset and `rea hap` from a HapMap table;
// `mer`, `upd` and `tes fim` bring PLINK filesets, doses, MaCH files,
// genotype lists, probabilities, FImpute output and tables keyed by
// individual into the dataset in memory.

#include <array>
#include <string>
#include <string_view>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/numwords.hpp"
#include "foundations/scanner.hpp"
#include "foundations/units.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "input/mergebed.hpp"
#include "input/rdplinkdose.hpp"
#include "input/mergefim.hpp"
#include "input/readgeno.hpp"
#include "input/readhapmap.hpp"
#include "input/readprobs.hpp"
#include "input/readmach.hpp"
#include "input/replacedata.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "scripting/file_words.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/macros.hpp"

using filesys::concat;
using numwords::is_strict_real;
using filesys::reclen;

namespace commands_merge {

namespace {

using interpreter::key;
using interpreter::word;

// File word i of the raw line (case and punctuation kept), "~" expanded.
std::string file_word(int i) {
  std::string name = interpreter::raw_word(i);
  file_words::expandtilde(name);
  return std::string(text::trim(name));
}

void problem_opening(const std::string& name) {
  outstream::screen_line();
  outstream::screen_line("ERROR:  Problem opening " + text::quoted(name) + ".");
  outstream::screen_line();
}

// Opens an input file of a merge; false after the message when it cannot.
bool open_input(const std::string& name, fileio::Ioport& port) {
  int ios = 0;
  fileio::open_port(name, port, "r", ios);
  if (ios != 0) problem_opening(name);
  return ios == 0;
}

// Opens the file, measures its longest line and hands both to the reader;
// the reader reports its own outcome.
template <typename Reader>
void read_measured(const std::string& name, Reader reader) {
  fileio::Ioport port;
  if (!open_input(name, port)) return;
  std::string buf;
  int maxlen = 0;
  reclen(port, buf, maxlen, -1, false);
  const int status = reader(port, maxlen);
  (void)status;  // reported by the reader
  int ios = 0;
  fileio::close_port(port, ios);
}

// A call threshold word: a real number from 0 to 1, else 0.5.
double threshold_of(const std::string& w) {
  if (w.empty() || !is_strict_real(w)) return 0.5;
  const double t = fval(w);
  return t >= 0.0 && t <= 1.0 ? t : 0.5;
}

// rea pli|bed <pre> [com] [hum]: the fileset is read by the commands it
// queues: its .fam as a pedigree file with an affection trait, then the
// genotypes in join (or compact) mode.
int read_plink() {
  using namespace interpreter;
  std::string name(path_length, ' ');
  if (narg >= 3) text::assign(name, word(3));
  if (narg == 2) {
    // Nothing chosen: the chooser has said so, and nothing is read.
    fpicker(name, plevel);
    if (text::len_trim(name) == 0) return dispatch::ended;
  }
  if (text::len_trim(name) == 0) {
    outstream::line("No file name given");
    return dispatch::ended;
  }
  file_words::extprefix(name, ".bed");
  if (narg >= 3) concat(datdir, name);
  const std::string prefix(text::trim(name));
  if (prefix.empty()) {
    outstream::line("No file name given");
    return dispatch::ended;
  }
  if (macros::breaks_queue(prefix)) {
    outstream::line("ERROR: The file name " + text::quoted(prefix) +
                    " holds a character that separates or expands commands.");
    return dispatch::ended;
  }
  std::string w4 = word(4), w5 = word(5);
  for (std::string* w : {&w4, &w5}) {
    if (macros::breaks_queue(*w)) {
      outstream::line("ERROR: The option " + text::quoted(*w) +
                      " holds a character that separates or expands commands.");
      return dispatch::ended;
    }
  }
  if (narg <= 3) {
    w4 = "join";
  } else if (narg == 4 && key(4) == "hum") {
    w5 = "join";
  }
  std::string queued = "clear data; set loc trait aff; read ped " + prefix + ".fam; run; merge bed " +
                       prefix + " " + w4;
  if (!w5.empty()) queued += " " + w5;
  if (!macros::queue_expansion(queued, iobuff::commands)) {
    outstream::line("ERROR: The commands reading " + text::quoted(prefix) +
                    " do not fit in the command buffer.");
    return dispatch::ended;
  }
  session::begin_expansion();
  return dispatch::ended;
}

// rea hap [<fil>]: a new dataset from a HapMap genotype table.
int read_hapmap() {
  using namespace interpreter;
  if (narg == 2) {
    // The pedigree file named before stays when nothing is chosen.
    std::string picked(path_length, ' ');
    fpicker(picked, plevel);
    if (text::len_trim(picked) == 0) return dispatch::ended;
    pedfil = picked;
  } else {
    text::assign(pedfil, word(3));
    concat(datdir, pedfil);
  }
  if (text::len_trim(pedfil) == 0) return dispatch::ended;
  const int status = readhapmap(pedfil, numloc, pedigree_data::work, longnam, red, plevel);
  if (status == 0) {
    pedigree_data::hashtab.uptodate = false;
    nord = locus_data::nloci;
    if (locus_data::locord.size() < static_cast<std::size_t>(nord) + 1)
      locus_data::locord.resize(static_cast<std::size_t>(nord) + 1, 0);
    for (std::int32_t i = 1; i <= nord; ++i) locus_data::locord[static_cast<std::size_t>(i)] = i;
  }
  lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
  return dispatch::ended;
}

// mer bed|pli|plink <pre> [joi|com] [hum] [id]
int merge_plink() {
  using namespace interpreter;
  const std::string w2 = word(2);
  if (w2 != "bed" && w2 != "pli" && w2 != "plink") return dispatch::passed;
  std::string name(path_length, ' ');
  text::assign(name, word(3));
  file_words::extprefix(name, ".bed");
  mergebed::Bed_options o;
  o.defer = true;
  for (int w = 4; w <= narg; ++w) {
    const std::string k = key(w);
    if (k == "joi") o.mode = mergebed_modes::join;
    else if (k == "com") o.mode = mergebed_modes::compact;
    else if (k == "hum") o.chrcoding = 2;
    else if (word(w) == "id") o.idmatch = 2;
  }
  // Every outcome has been reported and the dataset stays usable; a
  // finished read leaves the name hash built over the table.
  if (mergebed::mergebed(o, name, pedigree_data::hashtab, pedigree_data::work, numloc, plevel) != 0)
    lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
  return dispatch::ended;
}

// mer dos|dose|dosage <fil> [<thr>]
int merge_dosage() {
  using namespace interpreter;
  const std::string w2 = word(2);
  if (w2 != "dos" && w2 != "dose" && w2 != "dosage") return dispatch::passed;
  const std::string name = file_word(3);
  const double t = threshold_of(word(4));
  read_measured(name, [&](fileio::Ioport& port, int maxlen) {
    return rdplinkdose(port, t, maxlen, pedigree_data::hashtab, pedigree_data::work, plevel);
  });
  return dispatch::ended;
}

// mer mac <datfil> [<pedfil>] [<thr>], or mer mac <prefix> [<thr>]
int merge_mach() {
  using namespace interpreter;
  int last = narg;
  double t = 0.5;
  if (last >= 4 && is_strict_real(word(last))) {
    t = threshold_of(word(last));
    --last;
  }
  std::string locusfile = file_word(3), dosefile;
  if (last == 3) {
    dosefile = locusfile + ".ped";
    locusfile += ".dat";
  } else {
    dosefile = file_word(4);
  }
  const int status = readmach(locusfile, dosefile, t, pedigree_data::hashtab, pedigree_data::work,
                              numloc, plevel);
  (void)status;  // reported by the reader
  lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
  return dispatch::ended;
}

// mer|upd gen|geno|genotypes [<fil>] [loc|ill] [qua <c_op> <thr>] [ski <n>]
int merge_genotypes() {
  using namespace interpreter;
  const std::string w2 = word(2);
  if (w2 != "gen" && w2 != "geno" && w2 != "genotypes") return dispatch::passed;
  std::string name;
  if (narg == 2) {
    std::string picked(path_length, ' ');
    fpicker(picked, plevel);
    name = std::string(text::trim(picked));
    if (name.empty()) return dispatch::ended;
  } else {
    name = file_word(3);
  }
  Geno_options o;
  for (int w = 4; w <= narg;) {
    const std::string k = key(w);
    if (k == "loc") {
      o.layout = 2;
      ++w;
    } else if (k == "ill") {
      o.layout = 3;
      o.scoretest = 16;
      o.threshold = 0.6;
      ++w;
    } else if (k == "qua" && w < narg) {
      int pos = w + 1;
      int code = 0;
      double thr = 0.0;
      if (!comp_ops::docomp(pos, words, code, thr)) return dispatch::ended;
      o.scoretest = code;
      o.threshold = thr;
      w = pos;
    } else if (k == "ski" && w < narg) {
      o.skip = ival(word(w + 1));
      w += 2;
    } else {
      ++w;
    }
  }
  fileio::Ioport port;
  int ios = 0;
  if (!open_input(name, port)) return dispatch::ended;
  outstream::line("Merging genotypes from " + text::quoted(name) + ".");
  const int status = readgeno(o, port, pedigree_data::hashtab, pedigree_data::work, plevel);
  (void)status;  // reported by the reader
  fileio::close_port(port, ios);
  return dispatch::ended;
}

// mer|upd|tes fim <locfil> <genfil> [hum] [ped_id]
int fimpute() {
  using namespace interpreter;
  if (word(2) != "fim") return dispatch::passed;
  mergefim::Fim_options o;
  o.mode = key(1) == "tes"   ? mergefim_modes::compare
           : key(1) == "upd" ? mergefim_modes::update
                             : mergefim_modes::merge;
  for (int w = 5; w <= narg; ++w) {
    if (key(w) == "hum") o.chrcoding = 2;
    else if (word(w) == "ped_id") o.idmatch = 1;
  }
  std::string mapfile = file_word(3), genfile = file_word(4);
  if (o.mode == mergefim_modes::compare) {
    // Taken as written.
    mapfile = std::string(text::trim(raw_word(3)));
    genfile = std::string(text::trim(raw_word(4)));
  }
  const int status = mergefim::mergefim(o, mapfile, genfile, pedigree_data::hashtab, pedigree_data::work, plevel);
  (void)status;  // reported by the reader
  return dispatch::ended;
}

// mer|upd pro|probs|probabilities <fil> [mac|imp] [id] [pedid] [key <tra>] [fil <idfil>]
int merge_probabilities() {
  using namespace interpreter;
  using namespace locus_data;
  const std::string w2 = word(2);
  if (w2 != "pro" && w2 != "probs" && w2 != "probabilities") return dispatch::passed;
  const std::string name = file_word(3);
  Probs_options o;
  std::string idfile;
  for (int w = 4; w <= narg; ++w) {
    const std::string k = key(w), whole = word(w);
    if (k == "mac" || k == "imp") {
      ++o.layout;
    } else if (whole == "id") {
      o.key = -2;
    } else if (whole == "pedid") {
      o.key = -1;
    } else if (k == "fil") {
      if (w == narg) {
        outstream::screen_line();
        outstream::screen_line("ERROR: Expected a file name.");
        outstream::screen_line();
      } else {
        idfile = file_word(++w);
      }
    } else if (whole == "key") {
      if (w == narg) {
        outstream::screen_line();
        outstream::screen_line("ERROR: Expected a trait containing merge key.");
        outstream::screen_line();
        continue;
      }
      const std::string tra = word(++w);
      std::int32_t t = basics::missing;
      locus_list::gettrait(tra, locus_types::quantitative, locus_types::categorical, nloci, loc,
                           lochash, loctyp, t, -1);
      if (t > 0 && locpos[static_cast<std::size_t>(t)] >= 1) {
        o.key = locpos[static_cast<std::size_t>(t)];
      } else {
        // The key stays as it was.
        outstream::screen_line();
        outstream::screen_line("ERROR: " + text::quoted(tra) + " is not a suitable merge key.");
        outstream::screen_line();
      }
    }
  }
  o.idfile = idfile;
  read_measured(name, [&](fileio::Ioport& port, int maxlen) {
    return readprobs(o, port, maxlen, pedigree_data::hashtab, pedigree_data::work, plevel);
  });
  return dispatch::ended;
}

// mer|upd [<loc1> .. <locN>] <fil>|inline [com]: a table keyed by individual.
int merge_table() {
  using namespace interpreter;
  using namespace locus_data;
  if (key(2) == "vcf") return dispatch::passed;  // the VCF merge, `upd vcf` as `mer vcf`
  std::int32_t mode = key(1) == "upd" ? replace_modes::update : replace_modes::merge;
  int last = narg;
  if (last >= 3 && key(last) == "com") {
    mode = replace_modes::compare;
    --last;
  }
  std::int32_t count = 0;
  if (wloc.size() < static_cast<std::size_t>(nloci) + 1) wloc.resize(static_cast<std::size_t>(nloci) + 1, 0);
  if (last >= 3) {
    locus_list::loadnam(2, last - 1, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc,
                        count, locord, 0, 1);
  } else if (last == 2) {
    for (std::int32_t k = 1; k <= nloci; ++k) wloc[static_cast<std::size_t>(k)] = k;
    count = nloci;
  }
  if (last < 2 || count == 0) {
    outstream::line("ERROR: Need to specify update file +/- active loci to be updated.");
    return dispatch::ended;
  }
  std::string name = file_word(last);
  bool scratch = false;
  if (name == "inline" || name == "inl") {
    std::string tmp(path_length, ' ');
    int ios = 0;
    mktmpfil(ostr, tmp, wrkdir, ios);
    if (ios != 0) {
      outstream::screen_line();
      outstream::screen_line("ERROR: Could not create temporary data file!");
      outstream::screen_line();
      return dispatch::ended;
    }
    iobuff::wrinline(nlin, ostr);
    units::close(ostr);
    name = std::string(text::trim(tmp));
    scratch = true;
  }
  fileio::Ioport port;
  int ios = 0;
  if (open_input(name, port)) {
    std::string buf;
    int maxlen = 0;
    reclen(port, buf, maxlen, -1, false);
    const int status = replacedata::replacedata(port, mode, wloc, pedigree_data::hashtab, pedigree_data::work,
                                   maxlen, plevel);
    (void)status;  // reported by the reader
    fileio::close_port(port, ios);
  }
  if (scratch) delfile(name, plevel - 2);
  return dispatch::ended;
}

// A table keyed by individual that writes traits only: every locus named
// by its own name, none of them a marker.
bool table_reads_records() {
  using namespace interpreter;
  if (narg < 3 || key(narg) == "com") return false;
  for (const std::string_view form : {"vcf", "bed", "pli", "dos", "mac", "gen", "fim", "pro", "loc"})
    if (key2 == form) return false;
  // (The name hash is built as the merge would build it.)
  if (!locus_data::lochash.uptodate)
    lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
  if (locus_data::lochash.duplicates) return false;
  for (int k = 2; k < narg; ++k) {
    const std::string name(text::rtrim(word(k)));
    if (name.empty() || name[0] == '$' || name == "to" || name == "--" || name.find('*') != std::string::npos ||
        name.find_first_not_of("0123456789") == std::string::npos)
      return false;
    const std::int32_t m =
        idhash_class::find_hashtab(name.substr(0, std::min(name.size(), locus_data::name_length)),
                                   locus_data::loc, locus_data::lochash);
    if (m <= 0 || locus_types::ismarker(locus_data::loctyp[basics::ix(m)])) return false;
  }
  return true;
}

}  // namespace

void register_commands() {
  dispatch::add_form("rea", "pli", read_plink);
  dispatch::add_form("rea", "bed", read_plink);
  dispatch::add_form("rea", "hap", read_hapmap);
  dispatch::add_form("mer", "bed", merge_plink, true);
  dispatch::add_form("mer", "pli", merge_plink, true);
  dispatch::add_form("mer", "dos", merge_dosage, true);
  dispatch::add_form("upd", "bed", merge_plink, true);
  dispatch::add_form("upd", "pli", merge_plink, true);
  dispatch::add_form("upd", "dos", merge_dosage, true);
  dispatch::add_form("mer", "mac", merge_mach, true);
  dispatch::add_form("upd", "mac", merge_mach, true);
  dispatch::add_form("mer", "gen", merge_genotypes, true);
  dispatch::add_form("upd", "gen", merge_genotypes, true);
  dispatch::add_form("mer", "fim", fimpute, true);
  dispatch::add_form("upd", "fim", fimpute, true);
  dispatch::add_form("tes", "fim", fimpute, true);
  dispatch::add_form("mer", "pro", merge_probabilities, true);
  dispatch::add_form("upd", "pro", merge_probabilities, true);
  dispatch::add("mer", merge_table, true);
  dispatch::add("upd", merge_table, true);
  dispatch::leave_records("mer", "", table_reads_records);
  // Reading a fileset queues the commands that clear the dataset and read
  // the new one: the old one's records are dropped unwritten.
  dispatch::leave_records("rea", "pli", dispatch::always);
  dispatch::leave_records("rea", "bed", dispatch::always);
}

}  // namespace commands_merge
