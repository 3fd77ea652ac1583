// The `wri` forms that write the dataset for other programs: `wri pli|bed
// [<pre> [<tra> [<filt>]]]`, the binary fileset; `wri vcf [<fil> [ped_id]
// [<filt>]]`, a VCF 4.1 file.  `do_wri` of the listings
// takes the program's own formats and passes these words on.

#include <cstdint>
#include <string>

#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "export/plink_writer.hpp"
#include "export/snp_filter.hpp"
#include "export/vcf_writer.hpp"
#include "export/snp_text_files.hpp"
#include "export/linkage_pedigrees.hpp"
#include "export/map_files.hpp"
#include "export/pedigree_formats.hpp"
#include "export/population_files.hpp"
#include "dataset/read_data.hpp"
#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/units.hpp"
#include "dataset/locus_list.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/file_words.hpp"

namespace commands_export {

namespace {

using basics::ix;
using interpreter::missing;
using interpreter::narg;
using interpreter::plevel;

// The plocus column of a trait found by name, or no column.
std::int32_t column_of(std::int32_t k) {
  // The traits are passed about as locus numbers, but the writers want storage columns. A trait
  // that was not given or not found becomes basics::missing, so callers can hand over an optional
  // trait without testing it first.
  return k == missing ? basics::missing : locus_data::locpos[ix(k)];
}

// Serves both `wri pli` and `wri bed`. Here "bed" must be the whole second word while "pli" is
// compared through key, and any other word is declined before anything is changed or printed.
int do_pli() {
  using namespace interpreter;
  if (word(2) != "bed" && key(2) != "pli") return dispatch::passed;
  std::string prefix = narg >= 3 ? raw_word(3) : text::pad("kv-plink", path_length);
  if (text::len_trim(prefix) == 0) return dispatch::ended;  // too long: raw_word has said so
  // The prefix is worked on in place before it is trimmed and stored, because the .bed, .bim and
  // .fam names are all made by appending to it.
  file_words::extprefix(prefix, ".bed");
  plink_writer::Bed_options o;
  o.prefix = std::string(text::trim(prefix));
  const std::int32_t trait = narg >= 4 ? interpreter::lookup_valued_trait(4) : missing;
  // The lookup is made with 0, 0 and so can return a locus that is no trait, which is why the type
  // is tested afterwards.
  std::int32_t filter = narg >= 5 ? lookup_trait(5, 0, 0) : missing;
  // An unsuitable filter is not fatal: it is cleared with a note and the export goes on
  // unfiltered. The reset has to come before column_of, or the writer would receive the column of
  // a locus that is no trait.
  if (filter != missing && !locus_types::istrait(locus_data::loctyp[ix(filter)])) {
    outstream::line("NOTE:  " + text::quoted(word(5)) + " is not a trait: every member is written.");
    filter = missing;
  }
  // Messages appear from print level -1 upwards; a level of -2 or lower silences them without
  // changing what is written.
  if (plevel >= -1) {
    outstream::line();
    std::string l = "Writing PLINK files: " + o.prefix + ".bed " + o.prefix + ".bim " + o.prefix + ".fam";
    if (trait != missing) l += " Trait is: " + text::quoted(locus_data::loc[ix(trait)]) + ".";
    outstream::line(l);
    if (filter != missing) outstream::line("Filtering on trait " + text::quoted(locus_data::loc[ix(filter)]) + ".");
  }
  // From here on the two traits are known by column only, so the messages that need their names
  // are printed first.
  o.trait_column = column_of(trait);
  o.filter_column = column_of(filter);
  // The session remembers the .bed name as its output file, padded to the fixed path width. It is
  // set before the writer runs and does not depend on its result.
  outfil = text::pad(o.prefix + ".bed", path_length);
  (void)plink_writer::wrbed(o, alleles_class::allele_buffer, pedigree_data::work);
  return dispatch::ended;
}

// Collects the options, rebuilds the shared locus list and hands both to the VCF writer. The
// second word must be exactly "vcf", otherwise the command is declined.
int do_vcf() {
  using namespace interpreter;
  if (word(2) != "vcf") return dispatch::passed;
  vcf_writer::Vcf_options o;
  // Without a third word the name comes from the pedigree file with .vcf added after any
  // extension: a pedfil of fam.ped gives fam.ped.vcf.
  o.file = narg >= 3 ? std::string(text::trim(raw_word(3))) : std::string(text::trim(pedfil)) + ".vcf";
  if (o.file.empty() || (narg >= 3 && text::len_trim(raw_word(3)) == 0)) return dispatch::ended;
  std::int32_t filter = missing;
  // The words from the fourth on may come in any order. Each one that is not the ped option is
  // looked up as the filter trait, so when several are given the last lookup decides.
  for (int w = 4; w <= narg; ++w) {
    if (key(w) == "ped") {
      o.ped_id = true;
    } else {
      filter = interpreter::lookup_valued_trait(w);
    }
  }
  if (plevel >= -1) {
    outstream::line();
    outstream::line(o.ped_id ? "Writing VCF file with ID string of form \"ped_id\":" + o.file
                             : "Writing VCF file: " + o.file);
    if (filter != missing) outstream::line("Filtering on trait " + text::quoted(locus_data::loc[ix(filter)]) + ".");
  }
  o.filter_column = column_of(filter);
  // lorder refills the shared list and its count, so it has to run before nord is copied into the
  // options below.
  locus_list::lorder(1, 0, missing, missing, locus_data::nloci, locus_data::loctyp, nord, locus_data::locord);
  // The list is passed by address while its length is copied. Rebuilding locord between here and
  // the write would leave the two out of step.
  o.loci = &locus_data::locord;
  o.nord = nord;
  o.plevel = plevel;
  outfil = text::pad(o.file, path_length);
  (void)vcf_writer::wrvcf(o, alleles_class::allele_buffer, pedigree_data::work);
  return dispatch::ended;
}

// `wri snp|row|roa|dos|fim|pro|sna [<fil> [options]]`: the SNP text files.
int do_snp_text() {
  using namespace interpreter;
  // The form is examined twice: here for the message and default name, and again after the file is
  // open to choose the writer. An unknown form leaves through passed before any file is touched.
  const std::string k2 = key(2);
  snp_text_files::Text_options o;
  std::string message;
  // This default name serves every form but sna, which replaces it below.
  std::string file = "snpmajor.dat";
  if (k2 == "snp") {
    message = "Writing SNP-major .tped genotype file: ";
  } else if (k2 == "pro") {
    message = "Writing SNP-major genotypic probability file: ";
  } else if (k2 == "dos") {
    message = "Writing ID-major genotypic probability file: ";
  } else if (k2 == "fim") {
    message = "Writing FImpute genotype file: ";
  } else if (k2 == "sna") {
    message = "Writing WOMBAT SNP-major allelic dosage file: ";
    file = "QTLAllelsR.dat";
  } else if (k2 == "row" || k2 == "roa") {
    // The two forms share this message and, later, the same writer; they part only in the mode
    // given to it.
    message = "Writing SNP-major allelic dosage file: ";
  } else {
    return dispatch::passed;
  }
  if (narg >= 3) {
    file = std::string(text::trim(raw_word(3)));
    if (file.empty()) return dispatch::ended;  // too long: raw_word has said so
  }
  std::int32_t filter = missing, key_var = missing;
  // Options follow the file name in any order. In `wri row out.dat key id noh` word 4 is "key",
  // word 5 is consumed as its trait, and the loop goes on at word 6 with "noh".
  for (int w = 4; w <= narg; ++w) {
    const std::string s = word(w);
    // The test w < narg makes sure a trait word follows. A "key" or "chip" standing last is
    // therefore not an option and is tried as a filter trait instead.
    if ((s == "key" || s == "chip") && w < narg) {
      // The increment inside the call uses up the trait word, so that the loop does not read it
      // again as a filter.
      key_var = lookup_trait(++w, locus_types::quantitative, locus_types::categorical);
    } else if (key(w) == "noh") {
      o.mode = snp_text_files::bare;
    } else {
      filter = interpreter::lookup_valued_trait(w);
    }
  }
  // The open comes before the announcement, so a file that cannot be opened gives the error line
  // alone.
  if (units::open(ostr, file, units::Status::whole) != 0) {
    outstream::line("ERROR:  Cannot open " + text::quoted(file));
    return dispatch::ended;
  }
  if (plevel >= -1) {
    outstream::line();
    outstream::line(message + file);
  }
  // The count is taken over the same column that the writer is given as its filter below.
  if (filter != missing)
    outstream::line("Data for " + formatter::iw(snp_filter::countp(column_of(filter), pedigree_data::work), 0) +
                    " individuals phenotyped at " + text::quoted(locus_data::loc[ix(filter)]) + ".");
  if (key_var != missing)
    outstream::line("First record is value at trait " + text::quoted(locus_data::loc[ix(key_var)]) + ".");
  // These are the settings common to all the forms. The branches below change some of them, so
  // this block must stay ahead of the choice of writer.
  o.unit = ostr;
  o.filter_column = column_of(filter);
  o.key_column = column_of(key_var);
  o.separator = std::string(1, outstream::tabsep);
  // The missing value is brought to a width of three here; the fim form replaces it with a single
  // character.
  o.missing = text::pad(misval, 3);
  o.plevel = plevel;
  outfil = text::pad(file, path_length);
  alleles_class::Allele_data& buf = alleles_class::allele_buffer;
  ped_class::Ped_data& ped = pedigree_data::work;
  if (k2 == "snp") {
    snp_text_files::wrsnp2(o, buf, ped);
  } else if (k2 == "row") {
    snp_text_files::wrsnp_row(o, buf, ped);
  } else if (k2 == "roa") {
    // This replaces whatever mode the option words chose, so "noh" has no effect on the roa form.
    o.mode = snp_text_files::roadtrips;
    snp_text_files::wrsnp_row(o, buf, ped);
  } else if (k2 == "dos" || k2 == "fim") {
    // The fim form goes through the same writer as dos, but with no separator between fields and
    // "5" as its missing value in place of the session's.
    if (k2 == "fim") {
      o.separator.clear();
      o.missing = "5";
      o.fimpute = true;
    }
    // The failing path closes the unit itself and returns at once, so the ordinary close at the
    // end is not reached for a unit already given up.
    if (snp_text_files::wrsnp_col(o, buf, ped) != status::ok) {
      (void)units::close(ostr, true);  // the old file is kept
      return dispatch::ended;
    }
  } else if (k2 == "pro") {
    snp_text_files::wrsnp3(o, buf, ped);
  } else {
    // Only sna can arrive here, since the first chain of tests has turned away every other word. A
    // new form added there needs its own branch above this one.
    std::int32_t dose = 0;
    int rc = 0;
    // The dosage writer needs a variable in the records to work with. One named DOSE is added to
    // the working dataset, and its locus number comes back in dose.
    addtmpvar("DOSE", ped, dose, rc);
    // Locus numbers start at 1, so a number below that counts as a failure even when the return
    // code is zero. The output is already open by now and is given up before the message.
    if (rc != 0 || dose < 1) {
      (void)units::close(ostr, true);
      outstream::line("ERROR: Could not make room for the DOSE variable.");
      return dispatch::ended;
    }
    // The column can be read only after the variable has been added, as its locus number is not
    // known before.
    o.dose_column = locus_data::locpos[ix(dose)];
    snp_text_files::wrsnp4(o, buf, ped);
  }
  // A write that failed earlier shows up at the close, so its result is tested and reported under
  // the name the user gave.
  if (units::close(ostr) != 0) outstream::line("ERROR: Could not write file " + text::quoted(file) + ".");
  return dispatch::ended;
}

// The frame shared by the writers of whole files: open for whole
// replacement (a failed write keeps the old file), the could-not-write line
// when the close finds a failed write.
bool open_output(int unit, const std::string& file) {
  // On false the error line has already been printed and the unit is not open, so the caller
  // should simply end the command without writing or closing.
  if (units::open(unit, file, units::Status::whole) != 0) {
    outstream::line("ERROR:  Cannot open " + text::quoted(file));
    return false;
  }
  return true;
}

// There is no result to test: a failed close prints its line and the command still ends in the
// normal way.
void close_output(int unit, const std::string& file) {
  if (units::close(unit) != 0) outstream::line("ERROR: Could not write file " + text::quoted(file) + ".");
}

// The announcement of a file being written, after an empty line.
void announce(const std::string& message, const std::string& file) {
  // The empty line is held back together with the message, so a quiet session gets no stray blank
  // lines.
  if (plevel < -1) return;
  outstream::line();
  outstream::line(message + file);
}

// The twin indicator of `set twi`, found again by name; its storage column
// is kept in locus_data::twinning.
pedigree_formats::Twins twin_indicator() {
  // Starts as missing and stays so when no indicator has been named or the name is no longer
  // found.
  std::int32_t twin = missing;
  if (text::len_trim(locus_data::twintrait) > 0)
    locus_list::gettrait(text::trim(locus_data::twintrait), 0, 0, locus_data::nloci, locus_data::loc,
                         locus_data::lochash, locus_data::loctyp, twin, -1);
  pedigree_formats::Twins t;
  t.column = twin == missing ? missing : locus_data::locpos[ix(twin)];
  // Only a twintype of exactly 2 selects the second coding; any other value falls back to 1.
  t.coding = locus_data::twintype == 2 ? 2 : 1;
  // Besides returning the pair this refreshes the shared column, also when it is missing, so that
  // no column from an earlier lookup is left behind.
  locus_data::twinning = t.column;
  return t;
}

// The affection trait and liability classes of `set lia`, found again by
// name (both missing unless both are found).
void liability_loci(std::int32_t& aff, std::int32_t& liab) {
  using namespace interpreter;
  // Both are cleared first, so the early return for an empty name leaves the caller with two
  // missing loci.
  aff = liab = missing;
  if (text::len_trim(afftrait) == 0 || text::len_trim(liabtrait) == 0) return;
  locus_list::gettrait(text::trim(afftrait), locus_types::affection, locus_types::affection, locus_data::nloci,
                       locus_data::loc, locus_data::lochash, locus_data::loctyp, aff, -1);
  locus_list::gettrait(text::trim(liabtrait), locus_types::quantitative, locus_types::categorical, locus_data::nloci,
                       locus_data::loc, locus_data::lochash, locus_data::loctyp, liab, -1);
  // Liability classes are of no use without the affection trait, so they are dropped with it. An
  // affection trait found alone is kept.
  if (aff == missing) liab = missing;
}

// `wri lin|pre|ppd|gh|asp|tcl|hap|fba|mer <fil> [dum] [num]`: the Linkage
// family of pedigree files.
int do_linkage() {
  using namespace interpreter;
  // The form becomes a code from 1 to 7, which then selects the locus order, the message and the
  // header line. "gh" has two letters and is therefore compared with the first two letters of the
  // word.
  const std::string w2 = word(2), k2 = key(2);
  linkage_pedigrees::Link_options o;
  if (k2 == "lin" || k2 == "pre") {
    o.code = 1;
  } else if (k2 == "ppd") {
    o.code = 2;
  } else if (w2.substr(0, 2) == "gh") {
    o.code = 3;
  } else if (k2 == "asp" || k2 == "tcl") {
    o.code = 4;
  } else if (k2 == "hap") {
    o.code = 5;
  } else if (k2 == "fba") {
    o.code = 6;
  } else if (k2 == "mer") {
    o.code = 7;
  } else {
    return dispatch::passed;
  }
  // A fourth word starting with "gh" overrides the form: `wri lin x.ped gh` is written with code 3
  // and a dummy trait, and `wri lin x.ped gh no` with code 3 and none.
  if (narg >= 4 && word(4).substr(0, 2) == "gh") {
    o.code = 3;
    o.dummy = !(narg >= 5 && word(5).substr(0, 2) == "no");
  }
  if (narg >= 4 && key(4) == "dum") o.dummy = true;
  // Haploview output is always numbered as nucleotides. The "num" option is tested only for the
  // other codes, and only as the last word.
  if (o.code == 5) {
    o.numbering = linkage_pedigrees::nucleotides;
  } else if (narg >= 4 && word(narg) == "num") {
    o.numbering = linkage_pedigrees::as_stored;
  }
  const std::string file(text::trim(raw_word(3)));
  // A blank name ends the command here, before any file is opened or shared state changed.
  if (file.empty()) return dispatch::ended;
  if (!open_output(ostr, file)) return dispatch::ended;
  outfil = text::pad(file, path_length);
  std::int32_t aff = missing, liab = missing;
  // The affection and liability loci must be known before the list is built, because lorder takes
  // both of them.
  liability_loci(aff, liab);
  // Indexed by the code, with entry 0 as filler since codes start at 1. For example asp (4) uses
  // order 2 like ppd, while mer (7) uses order 1 like lin. A new code needs an entry here and in
  // the message table below.
  static constexpr int modes[8] = {0, 1, 2, 3, 2, 3, 6, 1};
  locus_list::lorder(modes[o.code], o.dummy ? 1 : 0, aff, liab, locus_data::nloci, locus_data::loctyp, nord,
                     locus_data::locord);
  o.liability = liab;
  const pedigree_formats::Twins twins = twin_indicator();
  o.twin_column = twins.column;
  o.twin_coding = twins.coding;
  if (plevel >= -1) {
    static constexpr const char* what[8] = {"",
                                            "Writing pre-Makeped Linkage style pedigree file: ",
                                            "Writing post-Makeped Linkage style pedigree file: ",
                                            "Writing Genehunter style pedigree file: ",
                                            "Writing ASPEX type pedigree file: ",
                                            "Writing Haploview style pedigree file: ",
                                            "Writing FBAT type pedigree file: ",
                                            "Writing MERLIN style pedigree file: "};
    announce(what[o.code], file);
    // The twin column goes to the writer for every code, but only the MERLIN form mentions it.
    if (o.code == 7 && twins.column != missing)
      outstream::line("using " + text::quoted(locus_data::twintrait) + " as zygosity indicator.");
    if (o.dummy) outstream::line("Position 6 is a dummy binary trait.");
  }
  // These two forms begin with a line of locus names in list order, each followed by a space. Only
  // loci accepted by isactdip are named. It has to be written before wrlink adds the pedigree rows
  // to the same unit.
  if (o.code == 4 || o.code == 6) {
    std::string head;
    for (std::int32_t n = 1; n <= nord; ++n) {
      const std::int32_t k = locus_data::locord[ix(n)];
      if (locus_types::isactdip(locus_data::loctyp[ix(k)])) head += std::string(text::rtrim(locus_data::loc[ix(k)])) + " ";
    }
    outstream::line_unit(ostr, head);
  }
  o.unit = ostr;
  o.imp = imp;
  o.nwid = nwid;
  o.ndec = ndec;
  o.list = &locus_data::locord;
  o.n = nord;
  linkage_pedigrees::wrlink(o, pedigree_data::work);
  close_output(ostr, file);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// The pedigree, data and drawing files of other programs: `wri cri|fis|men|
// phe|pap|csv|sas|sol|mor|dot|arl|bea <fil> ...`.
// ---------------------------------------------------------------------------

// One file of the third word (taken whole) written by `write`: announced
// before or after the open as the form has it.  `write` gets the unit.
template <class Write>
int write_file(const std::string& message, bool announce_first, Write write) {
  using namespace interpreter;
  // The name is taken from the raw word. Everything the writer needs beyond the unit must be
  // captured by the callable, whose only argument is the unit.
  const std::string file(text::trim(raw_word(3)));
  if (file.empty()) return dispatch::ended;  // too long: raw_word has said so
  // When announced first, the message appears even if the open then fails; announced after, it
  // appears only for a file that is really open.
  if (announce_first) announce(message, file);
  if (!open_output(ostr, file)) return dispatch::ended;
  outfil = text::pad(file, path_length);
  if (!announce_first) announce(message, file);
  // The callable runs before this function returns, so it may hold references to the caller's
  // locals. The unit is closed here and must not be closed by the callable.
  write(ostr);
  close_output(ostr, file);
  return dispatch::ended;
}

// False when there are fewer than w words. Longer words match, so "newer" begins with "new", but
// "ne" does not.
bool word_begins(int w, std::string_view start) {
  return interpreter::narg >= w && interpreter::word(w).substr(0, start.size()) == start;
}

int do_cri() {
  return write_file("Writing CRI-MAP .gen file: ", false,
                    [](int unit) { pedigree_formats::wrcri(unit, locus_data::locord, pedigree_data::work); });
}

// The delimited file of the code with the session's separators and tokens.
void write_delimited(int unit, int code) {
  using namespace interpreter;
  // The separators and missing tokens are read from the session at the moment of writing, so a
  // command that wants its own must set them before write_file is called.
  pedigree_formats::Csv_options o;
  o.unit = unit;
  o.code = code;
  o.imp = imp;
  o.nwid = nwid;
  o.ndec = ndec;
  o.fieldsep = fieldsep;
  o.allsep = allsep;
  o.cmisval = cmisval;
  o.gmisval = gmisval;
  o.twins = twin_indicator();
  // The list has to be current when this runs; the callers build it with lorder just before they
  // open the file.
  o.loci = {&locus_data::locord, nord};
  pedigree_formats::wrcsv(o, pedigree_data::work);
}

// `wri csv|sas|sol` and the comma-separated `wri men <fil> new|csv`; the
// locus list is built first.
int write_csv(int code, const std::string& message) {
  using namespace interpreter;
  // Code 10, the comma-separated MENDEL form, takes locus order 4 and is announced before the
  // open; the other codes take order 1 and are announced after it.
  locus_list::lorder(code == 10 ? 4 : 1, 0, missing, missing, locus_data::nloci, locus_data::loctyp, nord,
                     locus_data::locord);
  return write_file(message, code == 10, [code](int unit) {
    write_delimited(unit, code);
  });
}

int do_csv_sas() {
  using namespace interpreter;
  const std::string k2 = key(2);
  // The defaults of the form are put back on each call and then overridden by the words given.
  // They are session variables, so the values chosen here remain set after the command.
  fieldsep = k2 == "sas" ? '|' : ',';
  cmisval = gmisval = k2 == "sas" ? ".  " : "   ";
  // A blank separator cannot be a command word: "bla" or "spa" names it.
  if (narg >= 4) fieldsep = key(4) == "bla" || key(4) == "spa" ? ' ' : raw_word(4)[0];
  // Tokens are cut and padded to exactly three characters: "NA" becomes "NA " and "miss" becomes
  // "mis".
  if (narg >= 5) cmisval = text::pad(raw_word(5).substr(0, 3), 3);
  if (narg >= 6) gmisval = text::pad(raw_word(6).substr(0, 3), 3);
  const int code = k2 == "sas" ? 11 : 1;
  // The settings are echoed only when the user gave a separator and print level is 1 or more.
  const bool settings = plevel >= 1 && narg >= 4;
  locus_list::lorder(1, 0, missing, missing, locus_data::nloci, locus_data::loctyp, nord, locus_data::locord);
  return write_file("Writing " + k2 + " data file: ", false, [code, settings](int unit) {
    // Printed inside the callable so that the settings follow the announcement, which is made once
    // the file is open.
    if (settings) {
      outstream::line(" Field separator  = \"" + std::string(1, fieldsep) + "\"");
      outstream::line(" Missing value    = \"" + cmisval + "\"");
      outstream::line(" Missing genotype = \"" + gmisval + "\"");
      outstream::line(" Allele separator = \"" + std::string(1, allsep) + "\"");
    }
    write_delimited(unit, code);
  });
}

int do_sol() {
  using namespace interpreter;
  fieldsep = ',';
  int code = 2;
  // The fourth and fifth words pick the code: phe gives 3 and phe nop 4, gen gives 5 and gen nop
  // 6. Anything else keeps 2, the pedigree file.
  if (key(4) == "phe") code = key(5) == "nop" ? 4 : 3;
  if (key(4) == "gen") code = key(5) == "nop" ? 6 : 5;
  // The order of the tests matters: 2 is taken out first, so that "at most 4" means only the
  // phenotype codes 3 and 4.
  return write_csv(code, code == 2   ? "Writing SOLAR pedigree file: "
                         : code <= 4 ? "Writing SOLAR phenotype file: "
                                     : "Writing SOLAR marker file: ");
}

int do_fis_men() {
  using namespace interpreter;
  const bool fisher = key(2) == "fis";
  const std::string message = fisher ? "Writing FISHER type pedigree file: " : "Writing MENDEL type pedigree file: ";
  // Only the MENDEL form has this comma-separated variant, and the word may stand fourth or fifth.
  // It is tested before "tra", so it wins when both are given.
  if (!fisher && (word_begins(4, "new") || word_begins(4, "csv") || word_begins(5, "new") || word_begins(5, "csv")))
    return write_csv(10, message);
  const bool tra = word_begins(4, "tra") || word_begins(5, "tra");
  std::int32_t aff = missing, liab = missing;
  // Without "tra" both loci stay missing, so the list is ordered without an affection or liability
  // trait.
  if (tra) liability_loci(aff, liab);
  locus_list::lorder(tra ? 3 : 4, 0, aff, liab, locus_data::nloci, locus_data::loctyp, nord, locus_data::locord);
  return write_file(message, true, [fisher, tra](int unit) {
    pedigree_formats::Fish_options o;
    o.unit = unit;
    // FISHER output always has code 1. There "tra" still changes the locus order above, but not
    // the code.
    o.code = fisher ? 1 : tra ? 3 : 2;
    o.ndec = ndec;
    o.twins = twin_indicator();
    o.loci = {&locus_data::locord, nord};
    o.plevel = plevel;
    pedigree_formats::wrfish(o, pedigree_data::work);
  });
}

int do_phe() {
  using namespace interpreter;
  // Variant 2 is chosen by "roa" as the fourth word; every other case is variant 1.
  const int variant = key(4) == "roa" ? 2 : 1;
  return write_file("Writing phenotype data file: ", false,
                    [variant](int unit) { pedigree_formats::wrphe(unit, variant, nwid, ndec, pedigree_data::work); });
}

// Writes two files with fixed names, so it manages its own units instead of going through
// write_file. Only the exact word "pap" is accepted.
int do_pap() {
  using namespace interpreter;
  if (word(2) != "pap") return dispatch::passed;
  if (!open_output(ostr, "trip.dat")) return dispatch::ended;
  // The session's output unit already holds trip.dat, so the second file needs a unit of its own.
  const int ostr2 = fileio::newlun();
  // The two files belong together: if the second cannot be opened, the first is given up as well
  // and nothing is written.
  if (!open_output(ostr2, "phen.dat")) {
    (void)units::close(ostr, true);
    return dispatch::ended;
  }
  // Both names are already in the message, so the file argument is empty.
  announce("Writing PAP type pedigree files: phen.dat and trip.dat", "");
  pedigree_formats::wrpap(ostr, ostr2, pedigree_data::work);
  close_output(ostr, "trip.dat");
  close_output(ostr2, "phen.dat");
  return dispatch::ended;
}

int do_mor() {
  using namespace interpreter;
  return write_file("Writing Morgan pedigree file: ", false, [](int unit) {
    pedigree_formats::Morgan_options o;
    o.unit = unit;
    o.nwid = nwid;
    o.ndec = ndec;
    // The allele frequency and the three penalties of the genotypes are read from index 1 upwards;
    // element 0 is not used here.
    o.pa = smlfreq[1];
    o.pen_aa = smlpen[1];
    o.pen_ab = smlpen[2];
    o.pen_bb = smlpen[3];
    pedigree_formats::wrmorg(o, pedigree_data::work);
  });
}

int do_dot() {
  using namespace interpreter;
  // The fill must be an affection trait, while the locus shown inside the symbols, looked up
  // below, may be of another type.
  const std::int32_t fill = narg >= 4 ? lookup_trait(4, locus_types::affection, locus_types::affection, -1) : missing;
  std::int32_t shown = missing;
  if (narg >= 5)
    locus_list::gettrait(word(5), 0, 0, locus_data::nloci, locus_data::loc, locus_data::lochash, locus_data::loctyp,
                         shown, -1);
  population_files::Dot_options o;
  // Pointers into the options, in the order of the command words: word 6 sets the affected colour
  // and word 9 the background.
  std::string* colours[4] = {&o.affected, &o.unaffected, &o.missing, &o.background};
  // The limit of 9 keeps the index within the four entries. Colour names are cut to eight
  // characters, and words left out keep the defaults.
  for (int w = 6; w <= 9 && w <= narg; ++w) *colours[w - 6] = std::string(text::trim(raw_word(w))).substr(0, 8);
  o.fill_column = column_of(fill);
  // Unlike the fill, which is passed as a column, this is passed as a locus number.
  o.value_locus = shown;
  o.nwid = nwid;
  o.ndec = ndec;
  o.allsep = allsep;
  o.fixed = dotfixedsep == 1;
  o.crossings = dotcrossings;
  o.nodesep = dotnodesep;
  o.ranksep = dotranksep;
  o.boxsize = dotboxsize;
  // The options are captured by reference because the unit is filled in only once the file is
  // open.
  return write_file("Writing pedigree drawing for dot: ", false, [&o, fill, shown](int unit) {
    if (plevel >= -1) {
      // The legend, its colons in one column.
      constexpr const char* what[3] = {"                        Affected: ", "                      Unaffected: ",
                                       "                         Missing: "};
      if (fill != missing) {
        outstream::line("        Filled symbols represent: " + word(4));
        // The legend stops at word 8, as its table has three entries; the background colour is not
        // listed. It is printed only when a fill trait was found.
        for (int w = 6; w <= 8 && w <= narg; ++w) outstream::line(what[w - 6] + word(w));
      }
      if (shown != missing) outstream::line("        Values within symbols:    " + word(5));
    }
    o.unit = unit;
    population_files::wrdot(o, pedigree_data::work);
  });
}

int do_arl() {
  using namespace interpreter;
  // Without a fourth word, or when the lookup fails, the writer is told that there is no
  // population column.
  const std::int32_t pop = narg >= 4 ? lookup_trait(4, locus_types::quantitative, locus_types::categorical, -1) : missing;
  return write_file("Writing Arlequin file: ", false,
                    [pop](int unit) { population_files::wrarl(unit, column_of(pop), pedigree_data::work); });
}

int do_bea() {
  using namespace interpreter;
  // The option is the last word. The test for four words keeps a file that is itself called "tri"
  // or "fou" from being read as an option.
  const int mode = narg >= 4 && key(narg) == "fou" ? 2 : narg >= 4 && key(narg) == "tri" ? 3 : 1;
  return write_file(mode == 3 ? "Writing Beagle trios file: " : "Writing Beagle data file: ", true,
                    [mode](int unit) { population_files::wrbeagle(unit, mode, pedigree_data::work); });
}

// `wri str <fil> [<tra>] [fou]`: the Structure data file, its two marker
// lines from the map writer, then a row a member.
int do_str() {
  using namespace interpreter;
  const int mode = narg >= 4 && key(narg) == "fou" ? 2 : 1;
  // Tells a trait from the option: `wri str f fou` has none, whereas `wri str f pop` and `wri str
  // f pop fou` both take word 4 as the trait.
  const bool trait_word = narg >= 5 || (narg == 4 && mode == 1);
  const std::int32_t trait = trait_word ? interpreter::lookup_valued_trait(4) : missing;
  const std::int32_t column = column_of(trait);
  return write_file("Writing Structure data file: ", true, [mode, column](int unit) {
    // Both writers use the same unit, so the order of the two calls is the order of the parts in
    // the file.
    map_files::Map_options o;
    o.unit = unit;
    o.code = 8;
    o.mapfun = mapfun;
    map_files::wrmap(o);
    population_files::wrprd(unit, mode, column, pedigree_data::work);
  });
}

// Where two forms share a handler, as fis with men and csv with sas, the handler reads the second
// word again to tell them apart.
void register_other_programs() {
  dispatch::add_form("wri", "cri", do_cri, true);
  dispatch::add_form("wri", "fis", do_fis_men, true);
  dispatch::add_form("wri", "men", do_fis_men, true);
  dispatch::add_form("wri", "phe", do_phe, true);
  dispatch::add_form("wri", "pap", do_pap, true);
  dispatch::add_form("wri", "csv", do_csv_sas, true);
  dispatch::add_form("wri", "sas", do_csv_sas, true);
  dispatch::add_form("wri", "sol", do_sol, true);
  dispatch::add_form("wri", "mor", do_mor, true);
  dispatch::add_form("wri", "dot", do_dot, true);
  dispatch::add_form("wri", "arl", do_arl, true);
  dispatch::add_form("wri", "bea", do_bea, true);
  dispatch::add_form("wri", "str", do_str, true);
}

}  // namespace

void register_commands() {
  // Each form listed needs a code in do_linkage; without one the handler declines the word.
  for (std::string_view form : {"lin", "pre", "ppd", "gh", "asp", "tcl", "hap", "fba", "mer"})
    dispatch::add_form("wri", form, do_linkage, true);
  // A form added here also needs a branch in both chains of do_snp_text, one for the message and
  // one for the writer.
  for (std::string_view form : {"snp", "row", "roa", "dos", "fim", "pro", "sna"})
    dispatch::add_form("wri", form, do_snp_text, true);
  dispatch::add_form("wri", "vcf", do_vcf, true);
  dispatch::add_form("wri", "pli", do_pli, true);
  dispatch::add_form("wri", "bed", do_pli, true);
  // The binary fileset, the VCF file and the dosage rows are written from
  // the records themselves.
  for (const char* k : {"vcf", "pli", "bed", "dos", "fim"}) dispatch::leave_records("wri", k, dispatch::always);
  register_other_programs();
}

}  // namespace commands_export
