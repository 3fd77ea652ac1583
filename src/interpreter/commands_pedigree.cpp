// Pedigree structure commands: the structure summary (`gen`), kinship and
// inbreeding (`kin` in its forms), common ancestors of probands (`anc`),
// marriage and inbreeding loops (`loo`), the relatives of one person (`rel`),
// and the commands that rebuild the dataset (`uni`, `nuc`, `cas`, `sub`,
// `pru`, `joi`).  The work is done by
// the routines of the pedigree folder; the handlers read the words, look up
// the traits, print the titles and keep the interpreter's state in step
// with the rebuilt dataset.

#include <cstdint>
#include <string>
#include <string_view>

#include "checks/dataset_summaries.hpp"
#include "checks/start_genotypes.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "kinship/kinship_io.hpp"
#include "pedigree/ancestors.hpp"
#include "pedigree/disjoin.hpp"
#include "pedigree/genreport.hpp"
#include "pedigree/joinped.hpp"
#include "pedigree/kinreport.hpp"
#include "pedigree/kinship.hpp"
#include "pedigree/loops.hpp"
#include "pedigree/prunep.hpp"
#include "pedigree/relatives.hpp"
#include "pedigree/reshape.hpp"
#include "input/restructure.hpp"
#include "kinship/ibs_sharing.hpp"
#include "kinship/ibskin.hpp"
#include "kinship/momentibs.hpp"
#include "scripting/command_log.hpp"
#include "scripting/iobuff.hpp"

using numwords::isint;

namespace commands_pedigree {

namespace {

using formatter::iw;
using interpreter::missing;

using basics::ix;

const std::string rule48(48, '-');

using interpreter::word;

using interpreter::key;

// The locus named by a word, of class c1 or c2 (0: any locus), with the
// lookup's notes at message level `level`; missing when there is none.
std::int32_t find_locus(const std::string& name, std::int32_t c1, std::int32_t c2, int level) {
  using namespace locus_data;
  std::int32_t k = missing;
  locus_list::gettrait(name, c1, c2, nloci, loc, lochash, loctyp, k, level);
  return k;
}

// A trait with an optional comparison from word `first` on.
struct Trait {
  std::int32_t k = missing;
  int code = 0;
  double threshold = missing;
  bool readable = true;  // false: an unreadable threshold, error printed
};

Trait find_binary(int first) {
  using namespace locus_data;
  Trait t;
  t.readable = locus_list::getbin(first, interpreter::narg, interpreter::words, nloci, loc,
                                  lochash, loctyp, t.k, t.code, t.threshold);
  return t;
}

std::string name_of(std::int32_t k) { return std::string(text::rtrim(locus_data::loc[ix(k)])); }

// True when locus k keeps its values in the phenotype store: a trait that
// is not one of the automatic variables (those are computed per individual
// and have no column the pedigree routines could read).
bool has_value_column(std::int32_t k) {
  using namespace locus_data;
  const std::int32_t t = locus_types::basekind(loctyp[ix(k)]);
  return !locus_types::ismarker(t) && t != locus_types::computed && locpos[ix(k)] >= 1;
}

// After a rebuild the ID hash describes the old dataset; a rebuild that
// had to give up after freeing the old dataset leaves no data.
void after_rebuild(int status) {
  pedigree_data::hashtab.uptodate = false;
  if (status == restructure::lost) interpreter::red = 0;
  // The kinship matrix describes the individuals as they were.
  if (status != restructure::unchanged && kinship_io::kinmat_allocated())
    kinship_io::discard_kin(interpreter::plevel);
}

// ---------------------------------------------------------------------------
// gen [<trait> [rev]]
// ---------------------------------------------------------------------------
int do_gen() {
  using namespace interpreter;
  const std::int32_t k = narg >= 2 ? find_locus(word(2), 9, 9, plevel) : missing;
  outstream::line();
  outstream::line(rule48);
  outstream::line("Summary of structure of pedigrees");
  outstream::line(rule48);
  std::int32_t col = missing;
  int mode = genreport::gen_forward;
  if (k != missing) {
    outstream::line("NOTE:  Writing generation number to " + text::quoted(name_of(k)));
    outstream::line();
    if (key(3) == "rev") mode = genreport::gen_reverse;
    col = locus_data::locpos[ix(k)];
  }
  dogen(pedigree_data::work, col, mode, plevel);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// kin, kin pai|dom|roa|wri, kin inb [mc] [<coe>], kin ibs, kin <tra> [c_op thr]
// ---------------------------------------------------------------------------
void kin_inbreeding() {
  using namespace interpreter;
  const std::string w3 = word(3);
  const int at = (w3 == "mc" || w3.substr(0, 3) == "mon") ? 4 : 3;
  std::int32_t col = missing;
  const std::string name = word(at);
  if (!name.empty()) {
    const std::int32_t k = find_locus(name, 9, 9, plevel);
    if (k != missing) {
      outstream::line("Writing inbreeding coefficient to " + text::quoted(name_of(k)));
      col = locus_data::locpos[ix(k)];
    }
  }
  doinbred(iter, pedigree_data::work, col, plevel);
}

int do_kin() {
  using namespace interpreter;
  const std::string k2 = narg >= 2 ? key(2) : std::string();
  if (k2.empty()) {
    dokin(kinreport::kin_matrix, pedigree_data::work);
  } else if (k2 == "pai") {
    dokin(kinreport::kin_pairs, pedigree_data::work);
  } else if (k2 == "inb") {
    kin_inbreeding();
  } else if (k2 == "dom") {
    dokin(kinreport::kin_bilineal, pedigree_data::work);
  } else if (k2 == "ibs") {
    using namespace locus_data;
    ibskin::ibskin(ibskin::within, missing, 0, missing, nloci, loc, loctyp, locpos, pedigree_data::work, plevel);
  } else if (k2 == "roa") {
    dokin(kinreport::kin_roadtrips, pedigree_data::work);
  } else if (k2 == "wri") {
    dokin(kinreport::kin_pairlist, pedigree_data::work);
  } else {
    const Trait t = find_binary(2);
    if (!t.readable) return dispatch::ended;
    if (t.k == missing || !has_value_column(t.k)) {
      outstream::line("ERROR: Did not recognize trait " + text::quoted(word(2)) + ".");
      return dispatch::ended;
    }
    kinreport::casekin(locus_data::loc[ix(t.k)], locus_data::locpos[ix(t.k)], t.code, t.threshold,
            pedigree_data::work, statresults::statval, statresults::pval, iter, plevel);
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// ibs [<tra> [c_op thr]], ibs kin|mom [fou | <tra> [c_op thr]]
// ---------------------------------------------------------------------------
int do_ibs() {
  using namespace interpreter;
  using namespace locus_data;
  const std::string k2 = narg >= 2 ? key(2) : std::string();
  if (k2 == "kin" || k2 == "mom") {
    int mode = ibskin::everyone;
    Trait t;
    if (narg >= 3 && key(3) == "fou") {
      mode = ibskin::founders;
    } else if (narg >= 3) {
      t = find_binary(3);
      if (!t.readable) return dispatch::ended;
      if (t.k != missing && has_value_column(t.k)) mode = ibskin::trait_subset;
    }
    if (k2 == "mom") {
      const std::int32_t mmode = mode == ibskin::founders       ? momentibs_founders
                                 : mode == ibskin::trait_subset ? momentibs_trait
                                                                : momentibs_members;
      // Too few individuals or markers has been reported; nothing to list.
      (void)momentibs({.mode = mmode,
                       .trait = mmode == momentibs_trait ? t.k : missing,
                       .op = t.code,
                       .threshold = t.threshold},
                      view(), pedigree_data::work, plevel);
      return dispatch::ended;
    }
    ibskin::ibskin(mode, mode == ibskin::trait_subset ? t.k : missing, t.code, t.threshold, nloci, loc, loctyp,
                   locpos, pedigree_data::work, plevel);
    return dispatch::ended;
  }
  Trait t;
  if (narg >= 2) {
    t = find_binary(2);
    if (!t.readable) return dispatch::ended;
    if (t.k != missing && !has_value_column(t.k)) t.k = missing;
  }
  ibs_sharing::wribs(t.k, t.code, t.threshold, nloci, loc, loctyp, locpos, pedigree_data::work, plevel);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// cki
// ---------------------------------------------------------------------------
int do_cki() {
  using namespace locus_data;
  ibs_sharing::ckibs(nloci, loctyp, locpos, alleles_class::allele_buffer, pedigree_data::work);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// anc <tra> [c_op thr]
// ---------------------------------------------------------------------------
int do_anc() {
  const Trait t = find_binary(2);
  if (!t.readable) return dispatch::ended;
  if (t.k == missing || !has_value_column(t.k)) {
    outstream::line("ERROR: Need to specify trait.");
    return dispatch::ended;
  }
  ancestors::ancest(locus_data::loc[ix(t.k)], locus_data::locpos[ix(t.k)], t.code, t.threshold,
         pedigree_data::work, interpreter::plevel);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// rel <ped> <id> [kin|kinship|<var>]
// ---------------------------------------------------------------------------
int do_rel() {
  using namespace interpreter;
  const std::string ped = word(2).substr(0, 25);
  const std::string id = word(3).substr(0, 25);
  outstream::line();
  outstream::line(rule48);
  outstream::line("Relatives of index " + ped + "--" + id);
  outstream::line(rule48);
  std::int32_t mode = missing, col = missing;
  const std::string shown = word(4);
  if (shown == "kin" || shown == "kinship") {
    mode = relatives::relkind_kinship;
    outstream::line("NOTE:  Showing empirical kinship.");
    outstream::line();
  } else if (!shown.empty()) {
    const std::int32_t k = find_locus(shown, 0, 0, plevel);
    if (k != missing) {
      outstream::line("NOTE:  Showing " + text::quoted(name_of(k)) + ".");
      outstream::line();
      mode = locus_data::loctyp[ix(k)];
      col = locus_data::locpos[ix(k)];
    }
  }
  relatives::relations(ped, id, pedigree_data::work, col, mode, plevel);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// loo [<var>]
// ---------------------------------------------------------------------------
int do_loo() {
  using namespace interpreter;
  const std::int32_t k = narg >= 2 ? find_locus(word(2), 9, 10, plevel) : missing;
  outstream::line();
  outstream::line(rule48);
  outstream::line("Inbreeding or marital loops in pedigrees");
  outstream::line(rule48);
  std::int32_t col = missing;
  if (k != missing) {
    outstream::line("Writing loop indicator to " + text::quoted(name_of(k)));
    col = locus_data::locpos[ix(k)];
  }
  loops::findloop(col, pedigree_data::work, plevel);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// uni [seq]
// ---------------------------------------------------------------------------
int do_uni() {
  using namespace interpreter;
  const int mode = key(2) == "seq" ? reshape::uniq_sequential : reshape::uniq_by_pedigree;
  if (plevel >= 0) {
    outstream::line("Renaming each pedigree and individual to unique numerical ID.");
    outstream::line("Inactive pedigrees are not renumbered!");
    outstream::line();
    if (mode == reshape::uniq_sequential) outstream::line("Individual IDs are sequential.");
  }
  reshape::uniqid(mode, pedigree_data::work, plevel);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// nuc [<maxsibs>] [gra]
// ---------------------------------------------------------------------------
int do_nuc() {
  using namespace interpreter;
  ped_class::Ped_data& work = pedigree_data::work;
  std::int32_t maxsib = missing;
  int mode = reshape::nuclear_parents;
  for (int i = 2; i <= narg; ++i) {
    if (key(i) == "gra") {
      mode = reshape::nuclear_grandparents;
    } else {
      // A size that cannot be read would truncate every sibship to none:
      // the reader's error ends the command before anything is rebuilt.
      const bool readable = isint(word(i));
      maxsib = ival(word(i));
      if (!readable) return dispatch::ended;
    }
  }
  outstream::line();
  outstream::line("Dividing " + iw(ped_class::active_pedigrees(work), 0) + " pedigrees into nuclear families.");
  outstream::line("Individuals are duplicated as necessary.");
  if (maxsib >= 1) {
    outstream::line("Sibships with more than " + iw(maxsib, 3) + " members are truncated.");
  }
  if (maxsib < 0 || maxsib >= work.maxsiz - 1) maxsib = work.maxsiz - 2;
  after_rebuild(reshape::nuclear(wrk, wrk2, mode, maxsib, work));
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// cas <tra> [all] [new]
// ---------------------------------------------------------------------------
int do_cas() {
  using namespace interpreter;
  const std::int32_t k = narg >= 2 ? find_locus(word(2), 0, 0, 1) : missing;
  // Cases are chosen on a stored trait value; markers and the automatic
  // variables have none.
  if (k == missing || !has_value_column(k)) {
    outstream::line("ERROR: Need to specify caseness trait.");
    return dispatch::ended;
  }
  const std::string w3 = word(3);
  const int mode = w3 == "all" ? reshape::cases_all : reshape::cases_unrelated;
  const int naming = (w3 == "new" || word(4) == "new") ? reshape::cases_new_name : reshape::cases_keep_name;
  outstream::line();
  outstream::line("Extracting unrelated cases from pedigrees.");
  outstream::line("Subjects must be nonmissing for " + text::quoted(name_of(k)) + ".");
  outstream::line();
  after_rebuild(reshape::wricas(mode, naming, wrk, twrk, locus_data::locpos[ix(k)], pedigree_data::work));
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// sub
// ---------------------------------------------------------------------------
int do_sub() {
  using namespace interpreter;
  after_rebuild(disjoin::disjoin(wrk, wrk2, pedigree_data::work, plevel));
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// pru <tra> [c_op thr]
// ---------------------------------------------------------------------------
int do_pru() {
  using namespace interpreter;
  const Trait t = find_binary(2);
  if (!t.readable) return dispatch::ended;
  if (t.k == missing || !has_value_column(t.k)) {
    outstream::line("ERROR: Need to specify trait to prune on.");
    return dispatch::ended;
  }
  after_rebuild(prunep::prunep(wrk, twrk, locus_data::loc[ix(t.k)], locus_data::locpos[ix(t.k)], t.code,
                       t.threshold, pedigree_data::work, plevel));
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// joi [<ped1> ... <pedN>]
// ---------------------------------------------------------------------------

// `joi` alone: the duplicated IDs, then one line of pedigree names from the
// keyboard, split into the command words.  False at the end of input.
bool ask_pedigrees(int& first) {
  using namespace interpreter;
  dataset_summaries::listids(pedigree_data::work, 2, missing, 2);
  outstream::screen("choice> ");
  units::flush_all();
  std::string reply(iobuff::line_length, ' ');
  std::size_t len = 0;
  const int status = units::read_record(units::keyboard, reply.data(), reply.size(), true, &len);
  if (status != 0) {
    outstream::screen_line();
    outstream::line("ERROR: No pedigrees given to join.");
    return false;
  }
  reply.resize(len);
  if (iobuff::ilevel == 1 && outstream::logstr != 0) {
    command_log::logcmd("join " + std::string(text::trim(reply)), prompt, nhis);
  }
  scanner::args(reply, narg, words, ' ', 1);
  first = 1;
  return true;
}

int do_joi() {
  using namespace interpreter;
  using namespace locus_data;
  int first = 2;
  if (narg < 2 && !ask_pedigrees(first)) return dispatch::ended;
  if (chek != 0) setup_stat("Mendelian error rate due to pedigree join", 2);
  const int status = joinped::joinped(wrk, wrk2, joinped::join_matching, first, narg, words, nloci, loc, locpos,
                             loctyp, locnotes, locstat, pedigree_data::work, chek != 0, errdrop,
                             plevel);
  after_rebuild(status);
  // A join that changed nothing keeps the starting genotypes it found.
  if (status == restructure::rebuilt && imp == 0) {
    start_genotypes::start(maxtry, nloci, loc, loctyp, locpos, pedigree_data::work, alleles_class::allele_buffer,
          nproblems, -2);
  }
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("gen", do_gen, true);
  dispatch::add("kin", do_kin, true);
  dispatch::add("anc", do_anc, true);
  dispatch::add("loo", do_loo, true);
  dispatch::add("rel", do_rel, true);
  dispatch::add("uni", do_uni, true);
  dispatch::add("nuc", do_nuc, true);
  dispatch::add("cas", do_cas, true);
  dispatch::add("sub", do_sub, true);
  dispatch::add("pru", do_pru, true);
  dispatch::add("joi", do_joi, true);
  dispatch::add("ibs", do_ibs, true);
  dispatch::add("cki", do_cki, true);
  // The all-pairs estimates of `ibs kin` take their SNPs from the records.
  dispatch::leave_records("ibs", "", [] { return interpreter::key2 == "kin"; });
}

}  // namespace commands_pedigree
