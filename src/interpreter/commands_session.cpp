// Clearing the data (`cle`, `cle dat`) and ending the run (`qui`, `sto`,
// `exi` and any word beginning "by"); inside an include file the end words
// close include files instead.

#include <string_view>

#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "kinship/kinship_io.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "scripting/iobuff.hpp"

namespace commands_session {

namespace {

int do_clear() {
  using namespace interpreter;
  idhash_class::cleanup_hash(pedigree_data::hashtab);
  idhash_class::cleanup_hash(locus_data::lochash);
  ped_class::cleanup_peds(pedigree_data::work);
  // The kinship matrix describes the dataset that goes.
  if (kinship_io::kinmat_allocated()) kinship_io::discard_kin(plevel);
  alleles_class::cleanup_alleles(alleles_class::allele_buffer);
  // The working record keeps its room at start, so that every later user
  // finds it ready.
  alleles_class::setup_freq(100, alleles_class::allele_buffer);
  coltyp.clear();
  red = 0;
  locus_data::nloci = 0;
  numloc = {0, 0, 0, 0, 0};
  locus_data::setup_auto();
  if (key2 != "dat") {
    session::data_reset();
    return dispatch::next;
  }
  return dispatch::ended;
}

bool is_end_word() {
  const std::string_view w = text::trim(interpreter::words[1]);
  const std::string& k = interpreter::key1;
  return k == "qui" || k == "sto" || k == "exi" || w.substr(0, 2) == "by";
}

int do_end() {
  using namespace interpreter;
  const bool exit_all = key1 == "exi";
  if (iobuff::ilevel <= 1) {
    finished = true;
    return dispatch::next;
  }
  outstream::flush();
  const int message = plevel >= -1 ? 2 : 0;
  if (exit_all) {
    while (iobuff::toplevel > 1) session::close_include(message);
    finished = true;
  } else {
    session::close_include(message);
  }
  return dispatch::next;
}

}  // namespace

void register_commands() {
  dispatch::add("cle", do_clear, false, dispatch::history);
  dispatch::add_test(is_end_word, do_end, false, dispatch::ending);
  dispatch::leave_records("cle", "", dispatch::always);
  dispatch::leave_records(is_end_word, dispatch::always);
}

}  // namespace commands_session
