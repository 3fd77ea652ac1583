// Looking at the data without changing them: record windows (`hea`, `tai`,
// `mor`), locus listings (`hea|tai loc`, `lis`, `ls`, `whi`), the `sho`
// family and `typ`, the pedigree names of `pri ped`, and the program's own
// pedigree file and command script (`wri`, `wri <fil>`, `wri ped|gas`,
// `wri kvs`).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "checks/dataset_summaries.hpp"
#include "checks/pedout.hpp"
#include "checks/twins.hpp"
#include "dataset/frequency_listings.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/map_position_list.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/read_data.hpp"
#include "dataset/ped_class.hpp"
#include "dataset/pedigree_data.hpp"
#include "descriptive/strattyp.hpp"
#include "export/map_files.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "input/kvsloci.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "kinship/kinship_io.hpp"
#include "pedigree/genreport.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/macros.hpp"
#include "scripting/scheme/scheme_lang.hpp"

using numwords::is_strict_int;

namespace commands_listings {

namespace {

using formatter::iw;
using interpreter::missing;

using basics::ix;

using interpreter::word;

using interpreter::key;

// The locus list of words first..narg (every locus of the classes the mode
// admits when there are none) into nord and locord.
void read_list(int first, std::int32_t mode) {
  using namespace locus_data;
  locus_list::loadnam(first, interpreter::narg, interpreter::words, nloci, loc, lochash, loctyp,
                      group, map, locstat, wloc, interpreter::nord, locord, 0, mode);
}

void list_table(int mode) {
  using namespace locus_data;
  locus_list::listloci(interpreter::nord, locord, nloci, loc, loctyp, outpos, locnotes, mode,
                       interpreter::prompt != 0, interpreter::plevel);
}

// The record writer's options from the print settings.
pedout::Pedout_options record_options(std::int32_t header, std::int32_t count, std::int32_t start) {
  using namespace interpreter;
  return {header, primask, outstream::tabsep, allsep, imp, nwid, ndec, sexcode, misval, count,
          start, 1, show_cat};
}

// The record printer on standard output with the print settings.
void print_records(std::int32_t count, std::int32_t start) {
  using namespace interpreter;
  using namespace locus_data;
  pedout::pedout(units::screen, record_options(1, count, start), locus_data::view(), pedigree_data::work);
}

// ---------------------------------------------------------------------------
// hea, tai, mor
// ---------------------------------------------------------------------------

// `hea|tai loc|map [<loci>] [<n>]`: the first or last n loci of the list,
// as the locus table or as the map listing.
int locus_window(bool tail, bool map) {
  using namespace interpreter;
  nrc = 10;
  if (narg >= 3 && is_strict_int(word(narg))) {
    nrc = std::max<std::int32_t>(1, ival(word(narg)));
    --narg;
  }
  if (narg < 3) {
    text::assign(words[3], "$A");
    narg = 3;
  }
  read_list(3, 1);
  std::vector<std::int32_t>& locord = locus_data::locord;
  if (tail) {
    const std::int32_t j0 = std::max<std::int32_t>(1, nord - nrc + 1);
    for (std::int32_t j = j0; j <= nord; ++j) locord[ix(j - j0 + 1)] = locord[ix(j)];
    nord = nord - j0 + 1;
  }
  nord = std::min(nord, nrc);
  if (map) {
    map_files::Map_options o;
    o.unit = outstream::outstr;
    o.code = 10;
    o.mapfun = mapfun;
    o.list = &locord;
    o.n = nord;
    map_files::wrmap(o);
  } else {
    list_table(1);
  }
  return dispatch::ended;
}

// The Scheme text that lists the values of a variable, the pedigree names
// or the IDs of the first or last records.  The ID listings take the same
// records as the value listings (1 to 10, or nobs-10 to nobs), so that the
// IDs of `hea|tai id` stand beside the values of `hea|tai <var>`; the
// pedigree listings take ten pedigrees.  Numbers past either end of the
// dataset list as #f.
std::string listing_code(bool tail, const std::string& w2) {
  const std::string records = tail ? "(seq (- (nobs) 10) (nobs))" : "(seq 1 10)";
  if (w2 == "ped") return tail ? "(apply pedigrees (seq (- (npeds) 9) (npeds)))" : "(apply pedigrees (seq 1 10))";
  if (w2 == "id" || w2 == "ids") return "(apply individual-name " + records + ")";
  return "(map (lambda (x) (data \"" + w2 + "\" x)) " + records + ")";
}

// `hea|tai <var>|ped|id|ids`: the listing runs as a Scheme command put in
// front of the commands still pending, so that it runs next.  A word that
// would end the Scheme string or split the queued command is refused.
void queue_listing(bool tail, const std::string& w2) {
  if (macros::breaks_queue(w2) || w2.find('\\') != std::string::npos) {
    outstream::line("ERROR: The variable name " + text::quoted(w2) + " holds a character that cannot be listed.");
    return;
  }
  if (!macros::queue_expansion("eval " + listing_code(tail, w2), iobuff::commands)) {
    outstream::line("ERROR: The listing of " + text::quoted(w2) + " does not fit in the command buffer.");
    return;
  }
  session::begin_expansion();
}

int head_tail(bool tail) {
  using namespace interpreter;
  const std::string k2 = key(2);
  if (k2 == "kin") {
    std::int32_t rows = 5;
    if (narg >= 3 && numwords::is_strict_int(word(narg))) rows = std::max(1, ival(word(narg)));
    kinship_io::showkin(rows, pedigree_data::work, 0);
    return dispatch::ended;
  }
  if (k2 == "loc" || k2 == "map") return locus_window(tail, k2 == "map");
  if (red == 0) {
    outstream::line("ERROR: No pedigree data in memory to view.");
    return dispatch::ended;
  }
  const std::string w2 = word(2);
  if (narg < 2 || is_strict_int(w2)) {
    recstart = 0;
    nrc = 10;
    if (narg == 2) {
      nrc = std::max<std::int32_t>(1, ival(w2));
    } else if (narg == 3) {
      recstart = std::max<std::int32_t>(0, ival(w2));
      nrc = std::max<std::int32_t>(1, ival(word(3)));
    }
    if (tail) nrc = -nrc;
    if (locus_list::cntmark(locus_data::nloci, locus_data::loctyp, 1) >= 1000) {
      outstream::line("ERROR: Too many columns of data to view.");
      return dispatch::ended;
    }
    print_records(nrc, recstart);
    return dispatch::ended;
  }
  queue_listing(tail, w2);
  return dispatch::ended;
}

int do_head() { return head_tail(false); }
int do_tail() { return head_tail(true); }

// One reply of the pager: its first character, 'q' at the end of input.
char pager_key() {
  std::string reply(3, ' ');
  std::size_t len = 0;
  const int status = units::read_record(units::keyboard, reply.data(), reply.size(), true, &len);
  if (status != 0) return 'q';
  return len == 0 ? ' ' : reply[0];
}

int do_more() {
  using namespace interpreter;
  if (red == 0) return dispatch::ended;
  const std::int32_t nobs = pedigree_data::work.nobs;
  nrc = 20;
  if (narg == 2) nrc = std::max<std::int32_t>(1, ival(word(2)));
  recstart = 0;
  char k = ' ';
  while (k != 'q' && recstart < nobs) {
    print_records(nrc, recstart);
    outstream::put_unit(units::screen, "records " + iw(recstart + 1, 0) + "-" +
                                           iw(std::min(nobs, recstart + nrc), 0) + ":");
    units::flush_all();
    k = pager_key();
    while (k == 'h' || k == '?') {
      outstream::put_unit(units::screen, "[bdnpqu]:");
      units::flush_all();
      k = pager_key();
    }
    if (k == 'b' || k == 'p') {
      recstart = std::max<std::int32_t>(0, recstart - nrc);
    } else if (k == 'u') {
      recstart = std::max<std::int32_t>(0, recstart - nrc / 2);
    } else if (k == 'd') {
      recstart += nrc / 2;
    } else if (k != 'q') {
      recstart += nrc;
    }
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// lis, ls, whi
// ---------------------------------------------------------------------------

void where_list(int mode_first_word) {
  using namespace interpreter;
  using namespace locus_data;
  const std::string w3 = word(3);
  if ((w3 == "pos" || w3 == "position") && narg >= 4) {
    map_position_list::loadpos(4, narg, words, nloci, loc, lochash, loctyp, group, map, locstat,
                               wloc, nord, locord, 1);
  } else if (w3.substr(0, 3) == "chr" && narg >= 4) {
    if (plevel >= 2) {
      std::string text = "Searching for loci on chromosome";
      for (int w = 4; w <= narg; ++w) text += " " + word(w);
      outstream::line();
      outstream::line(text);
    }
    locus_list::search_chrom(4, narg, words, nloci, group, wloc, nord, locord);
  } else {
    locus_list::search_annot(mode_first_word, narg, words, nloci, locnotes, wloc, nord, locord);
  }
}

int list_loci(int mode) {
  using namespace interpreter;
  const std::string w2 = word(2);
  if (w2 == "whe" || w2 == "where") {
    where_list(3);
  } else {
    read_list(2, 3);
  }
  if (mode == 1) {
    list_table(1);
  } else {
    for (std::int32_t j = 1; j <= nord; ++j) {
      const std::int32_t k = locus_data::locord[ix(j)];
      outstream::line("[" + iw(k - 16, 0) + "] " +
                      std::string(text::rtrim(locus_data::loc[ix(k)])));
    }
  }
  return dispatch::ended;
}

int do_lis() { return list_loci(1); }
int do_whi() { return list_loci(2); }

bool is_ls() { return text::trim(interpreter::words[1]) == "ls"; }

int do_ls() {
  read_list(2, 3);
  list_table(2);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// sho, typ
// ---------------------------------------------------------------------------

void summary(int mode, int plevel) {
  using namespace locus_data;
  dataset_summaries::actped(mode, interpreter::red, interpreter::pedfil, nloci, loc, loctyp, locpos, outpos, locnotes,
         wloc, locstat, pedigree_data::work, plevel);
}

// The twin indicator's storage column and comparison, or false without one.
bool twin_indicator(std::int32_t& col, int& code) {
  using namespace locus_data;
  if (twinning == missing || text::len_trim(twintrait) == 0) return false;
  std::int32_t k = missing;
  locus_list::gettrait(text::rtrim(twintrait), 0, 0, nloci, loc, lochash, loctyp, k, -1);
  if (k == missing) return false;
  col = locpos[ix(k)];
  code = twintype == 2 ? 21 : 16;
  return true;
}

int show_ids() {
  using namespace interpreter;
  ped_class::Ped_data& work = pedigree_data::work;
  if (narg == 2) {
    dataset_summaries::listids(work, 1, missing, plevel);
  } else if (key(3) == "dup") {
    std::int32_t col = missing;
    if (narg >= 4) {
      using namespace locus_data;
      std::int32_t k = missing;
      locus_list::gettrait(word(4), 9, 11, nloci, loc, lochash, loctyp, k, plevel);
      if (k != missing) col = locpos[ix(k)];
    }
    dataset_summaries::listids(work, 2, col, plevel);
  } else {
    dataset_summaries::searchid(3, narg, words, work);
  }
  return dispatch::ended;
}

int do_sho() {
  using namespace interpreter;
  using namespace locus_data;
  ped_class::Ped_data& work = pedigree_data::work;
  const std::string w2 = word(2);
  const std::string k2 = w2.substr(0, 3);
  // The annotation listing is with the other VCF commands, the map listing
  // with the map writer.
  if (k2 == "ann" || k2 == "map") return dispatch::passed;
  if (k2 == "kin") {
    kinship_io::showkin(5, work, plevel + 1);
    return dispatch::ended;
  }
  if (k2 == "chr") {
    locus_list::listchroms(nloci, loc, loctyp, map, group);
  } else if (k2 == "sex") {
    dataset_summaries::sextable(work);
  } else if (k2 == "ped") {
    if (narg == 2) {
      dogen(work, missing, genreport::gen_forward, plevel);
    } else {
      dataset_summaries::listpeds(1, work, narg, words);
    }
  } else if (w2.substr(0, 2) == "id") {
    return show_ids();
  } else if (w2.substr(0, 2) == "mz") {
    std::int32_t col = missing;
    int code = 16;
    if (!twin_indicator(col, code)) {
      outstream::line("ERROR: No zygosity indicator has been specified.");
    } else {
      twins::countmz(col, code, 0.0, work, plevel + 1);
    }
  } else if (k2 == "pat") {
    const char* path = std::getenv("PATH");
    outstream::line(path != nullptr ? path : "");
  } else if (k2 == "mac") {
    outstream::line("Variables:");
    scheme_lang::list_var(1, plevel);
    outstream::line();
    outstream::line("Functions:");
    scheme_lang::list_var(2, plevel);
  } else if (k2 == "mem") {
    lochash_class::show_lochash(nloci, lochash);
    show_locus_allocation(narg >= 3 ? ival(word(3)) : 0, narg >= 4 ? ival(word(4)) : 0);
    ped_class::show_ped_allocation(work);
  } else if (k2 == "snp") {
    ped_class::show_snp(ival(word(3)), ival(word(4)), work);
  } else if (k2 == "spe") {
    frequency_listings::show_spectrum(work);
  } else if (k2 == "loc") {
    summary(2, plevel);
  } else if (k2 == "mis") {
    setup_stat(text::trim(iobuff::lin), 1);
    summary(4, plevel);
  } else {
    if (text::len_trim(twintrait) != 0) {
      outstream::line();
      outstream::line("MZ twin indicator       = " + text::quoted(text::rtrim(twintrait)));
    }
    if (text::len_trim(sexmarker) != 0) {
      outstream::line();
      outstream::line("Genetic sex marker      = " + text::quoted(text::rtrim(sexmarker)));
    }
    summary(1, plevel);
  }
  return dispatch::ended;
}

int do_typ() {
  using namespace interpreter;
  if (narg >= 2) {
    // The typing counts by the levels of a trait.
    using namespace locus_data;
    std::int32_t t = missing;
    locus_list::gettrait(word(2), locus_types::trait, 0, nloci, loc, lochash, loctyp, t, -1);
    if (t == missing) {
      outstream::screen_line("ERROR: Need to specify appropriate trait.");
      return dispatch::ended;
    }
    // SNPs still held as .bed records are counted from them, unless the
    // trait's own values are read from genotypes (a marker, or an automatic
    // variable that counts typed markers).
    const bool reads_genotypes = locus_types::ismarker(loctyp[ix(t)]) ||
                                 (locus_types::isspecial(loctyp[ix(t)]) && read_data::column_autovar(locpos[ix(t)]));
    if (pedigree_data::work.pending.count > 0 && reads_genotypes &&
        pending_snps::settle(pedigree_data::work) != status::ok) {
      outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
      return dispatch::ended;
    }
    setup_stat(text::trim(iobuff::lin), 1);
    strattyp::strattyp(t, nloci, loc, loctyp, locpos, locnotes, locord, nord, pedigree_data::work, locstat,
             plevel);
    return dispatch::ended;
  }
  locus_data::setup_stat(text::trim(iobuff::lin), 1);
  summary(plevel < 2 ? 3 : 2, plevel);
  return dispatch::ended;
}

int do_pri_ped() {
  if (interpreter::narg != 2) return dispatch::passed;
  dataset_summaries::listpeds(2, pedigree_data::work, interpreter::narg, interpreter::words);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// wri
// ---------------------------------------------------------------------------

// Format words of the `wri` forms written by other command groups.
bool other_format(const std::string& w) {
  static constexpr std::string_view three[] = {
      "men", "fis", "cri", "dot", "pre", "lin", "mer", "asp", "hap", "fba",
      "tcl", "ppd", "phe", "sas", "csv", "sol", "mor", "snp", "roa", "row", "fim",
      "sna", "pro", "dos", "arl", "str", "bea", "pli"};
  const std::string k = w.substr(0, 3);
  for (std::string_view t : three) {
    if (k == t) return true;
  }
  return w.substr(0, 2) == "gh" || w == "bed" || w == "vcf" || w == "pap";
}

void write_records(int unit, int header) {
  using namespace interpreter;
  using namespace locus_data;
  pedout::pedout(unit, record_options(header, 0, 0), locus_data::view(), pedigree_data::work);
}

// The own pedigree file, or with script the command script that rebuilds
// the dataset.
int write_own(int name_word, bool script) {
  using namespace interpreter;
  using namespace locus_data;
  // The file name taken whole from the line (a command word is shorter).
  const std::string whole = raw_word(name_word);
  const std::string name(text::rtrim(whole));
  text::assign(outfil, name);
  const std::string opt = key(name_word + 1);
  const bool merge = script && opt == "mer";
  const int header = (opt == "hea" || merge) ? 2 : 1;
  if (plevel >= -1) {
    outstream::line();
    outstream::line((script ? "Writing Kindrova script with inline data: "
                            : "Writing GAS type pedigree file: ") +
                    name);
  }
  // Written whole or not at all: the file read in may be the one replaced.
  if (units::open(ostr, name, units::Status::whole) != 0) {
    outstream::line("ERROR:  Cannot open " + text::quoted(name));
    return dispatch::ended;
  }
  if (script) {
    kvsloci(ostr, nloci, loc, loctyp, outpos, group, map, locnotes);
    if (text::len_trim(twintrait) != 0 && twintype != missing) {
      // The twin links of the dataset come from its zygosity trait.
      outstream::line_unit(ostr, "set twins " + std::string(text::rtrim(twintrait)) +
                                     (twintype == 2 ? " mer" : ""));
    }
    if (merge) {
      outstream::line_unit(ostr, "merge inline");
    } else if (header == 2) {
      // The line of column names is passed over when the script is run.
      outstream::line_unit(ostr, "read pedigree inline skip 1");
    } else {
      outstream::line_unit(ostr, "read pedigree inline");
    }
  }
  write_records(ostr, header);
  if (script) {
    outstream::line_unit(ostr, ";;;;");
    if (!merge) outstream::line_unit(ostr, "run");
  }
  if (units::close(ostr) != 0) outstream::line("ERROR: Could not write file " + text::quoted(name) + ".");
  return dispatch::ended;
}

// `wri kin <fil> [<tra>]` and `wri grm <prefix> [<tra>]`: the dataset-wide
// kinship matrix as a square file or a GRM trio.
int write_kinship(bool grm) {
  using namespace interpreter;
  if (red == 0) {
    outstream::line("ERROR:  Need pedigree data to be present.");
    return dispatch::ended;
  }
  if (narg < 3) {
    outstream::line("ERROR:  Need to specify file name prefix.");
    return dispatch::ended;
  }
  text::assign(outfil, raw_word(3));
  std::int32_t trait = missing;
  if (narg >= 4 && !word(4).empty())
    locus_list::gettrait(words[4], locus_types::trait, locus_types::trait, locus_data::nloci,
                         locus_data::loc, locus_data::lochash, locus_data::loctyp, trait, plevel);
  if (plevel >= -1) {
    outstream::line();
    outstream::line((grm ? "Writing GRM files with prefix: " : "Writing kinship matrix to ") +
                    std::string(text::trim(outfil)));
    if (trait != missing)
      outstream::line("Filtering on trait " + text::quoted(locus_data::loc[ix(trait)]) + ".");
  }
  const std::int32_t column = trait != missing ? locus_data::locpos[ix(trait)] : missing;
  // The writers report their own failures.
  if (grm)
    (void)kinship_io::writegrm(outfil, column, pedigree_data::work, plevel);
  else
    (void)kinship_io::writekin(outfil, column, pedigree_data::work, plevel);
  return dispatch::ended;
}

// Whether `wri` in this form is another entry's (this one passes it on).
bool wri_passes_on() {
  using namespace interpreter;
  const std::string w2 = word(2);
  const std::string k2 = w2.substr(0, 3);
  if (k2 == "kin" || k2 == "grm") return false;
  if (k2 == "loc") return true;
  if ((k2 == "map" || k2 == "var") && narg >= 3) return true;
  if (red == 0) return true;
  if (narg == 1) return false;
  // The image takes a file name and at most the word `com`: a longer
  // `wri bin` line is no form of the command.
  if (k2 == "bin" && (narg == 3 || narg == 4)) return true;
  if (narg == 2) {
    // The genotype files have default names.
    if (k2 == "pap" || k2 == "pli" || w2 == "bed" || w2 == "vcf") return true;
    for (const char* form : {"snp", "row", "roa", "dos", "fim", "pro", "sna"})
      if (k2 == form) return true;
    return false;
  }
  return k2 != "kvs" && k2 != "ped" && k2 != "gas" && other_format(w2);
}

int do_wri() {
  using namespace interpreter;
  const std::string w2 = word(2);
  const std::string k2 = w2.substr(0, 3);
  if (k2 == "kin" || k2 == "grm") return write_kinship(k2 == "grm");
  if (wri_passes_on()) return dispatch::passed;
  if (narg == 1) {
    if (plevel >= -1) {
      outstream::line("# Writing " + iw(pedigree_data::work.nped, 0) + " pedigrees:");
    }
    write_records(outstream::outstr, 1);
    return dispatch::ended;
  }
  if (narg == 2) {
    // A format word alone names no file: writing a file called "ped" is
    // not what was meant ("ped.txt" is a file name).
    if (w2 == "ped" || w2 == "gas" || w2 == "kvs" || w2 == "bin") {
      outstream::line("ERROR: No file name given.");
      return dispatch::ended;
    }
    return write_own(2, false);
  }
  if (k2 == "kvs") return write_own(3, true);
  if (k2 == "ped" || k2 == "gas") return write_own(3, false);
  outstream::line("ERROR: Pedigree file type not supported.");
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("hea", do_head);
  dispatch::add("tai", do_tail);
  dispatch::add("mor", do_more);
  dispatch::add("lis", do_lis);
  dispatch::add("whi", do_whi);
  dispatch::add_test(is_ls, do_ls);
  dispatch::add("sho", do_sho);
  dispatch::add("typ", do_typ);
  dispatch::add_form("pri", "ped", do_pri_ped, true);
  dispatch::add("wri", do_wri);
  // Locus listings read the locus table alone; the typing counts of `typ
  // <trait>` are taken from the records (it writes the columns itself when
  // the trait's values read genotypes); the listing passes the other
  // listings' forms on.
  dispatch::leave_records("lis", "", dispatch::always);
  dispatch::leave_records("whi", "", dispatch::always);
  dispatch::leave_records(is_ls, dispatch::always);
  dispatch::leave_records("typ", "", [] { return interpreter::narg >= 2; });
  dispatch::leave_records("sho", "", [] {
    const std::string k2 = interpreter::word(2).substr(0, 3);
    return k2 == "ann" || k2 == "map" || k2 == "chr" || k2 == "pat" || k2 == "mac";
  });
  dispatch::leave_records("wri", "", wri_passes_on);
}

}  // namespace commands_listings
