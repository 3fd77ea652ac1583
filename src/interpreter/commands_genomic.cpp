// The `fil` forms on genomic files: `fil vcf hash` (the program's own
// index of a VCF by variant name), `fil tbi` (show a tabix index, look up a
// position or marker in the indexed file) and `fil fas` (index, list or
// query a FASTA reference).  They read files named on the command line and
// change no dataset state; the one loaded tabix index stays between calls.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/basics.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "genomic/fastatools.hpp"
#include "genomic/tabixtools.hpp"
#include "genomic/vcfhash_class.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/file_words.hpp"

namespace commands_genomic {

namespace {

using basics::ix;

using interpreter::key;
using interpreter::word;

// The one VCF hash index of the run; `cle` leaves it.
vcfhash_class::Vcfhash_table vcfhash;

// Word n as a file name with a leading "~" expanded.
std::string file_word(int n) {
  std::string name = text::pad(word(n), interpreter::path_length);
  file_words::expandtilde(name);
  return std::string(text::trim(name));
}

// A marker name becomes "<chr>:<bp>" when the marker has both.
std::string position_query(const std::string& w) {
  using namespace locus_data;
  if (w.find(':') != std::string::npos || nloci < 1) return w;
  std::int32_t k = 0;
  locus_list::gettrait(w, 1, 1, nloci, loc, lochash, loctyp, k, -1);
  if (k < 1) return w;
  const std::string chr(text::trim(group[ix(k)]));
  if (chr.empty() || map[ix(k)] == missing_value) return w;
  std::string q = (chr + ":" + std::string(text::trim(frommega(map[ix(k)])))).substr(0, 40);
  outstream::line(text::pad(loc[ix(k)], 20) + " -> " + text::pad(q, 40));
  return q;
}

int do_fil_tbi() {
  using namespace interpreter;
  if (narg < 3) {
    tabixtools::show_tbi(tabixtools::tbi_index, plevel);
    return dispatch::ended;
  }
  const int istat = tabixtools::read_tbi(file_word(3), tabixtools::tbi_index);
  if (istat < 0) outstream::line("read_tbi problem istat=" + formatter::iw(istat, 0));
  if (narg < 4) {
    tabixtools::show_tbi(tabixtools::tbi_index, plevel);
    return dispatch::ended;
  }
  const std::string query = position_query(word(4));
  tabixtools::search_tbi(tabixtools::tbi_index, query, key(5) == "ann" ? 2 : 1);
  return dispatch::ended;
}

int do_fil_fas() {
  using namespace interpreter;
  std::string name;
  if (narg < 3) {
    name = text::pad("", path_length);
    fpicker(name, plevel);
    name = std::string(text::trim(name));
    if (name.empty()) return dispatch::ended;
  } else {
    name = file_word(3);
  }
  if (narg >= 4 && key(4) == "ind") {
    if (fastatools::index_fasta(name) != 0) return dispatch::ended;
  } else if (narg < 4) {
    fastatools::query_fasta(name, plevel);
  } else {
    std::int32_t n = 1;
    if (narg >= 5 && !read_ival(word(5), n)) return dispatch::ended;
    fastatools::query_fastaseq(name, word(4), n < 1 ? 1 : n);
  }
  return dispatch::ended;
}

using dispatch::not_available;

// The `fil vcf hash` forms on the one VCF hash index of the run.
int do_fil_vcf_hash() {
  using namespace interpreter;
  const std::string op = key(4);
  if (op == "mak") {
    vcfhash_class::make_vcfhash(word(5), vcfhash);
  } else if (op == "rea") {
    if (!vcfhash_class::read_vcfhash(word(5), vcfhash, plevel)) return dispatch::ended;
  } else if (op == "wri") {
    if (!vcfhash_class::write_vcfhash(word(5), vcfhash)) return dispatch::ended;
  } else if (op == "che") {
    vcfhash_class::check_vcfhash(vcfhash, plevel);
  } else if (op == "fin") {
    std::vector<std::string> names;
    for (int i = 5; i <= narg; ++i) names.push_back(word(i).substr(0, 40));
    vcfhash_class::search_vcfhash(names, vcfhash);
  } else if (op == "ann") {
    not_available("fil vcf hash annotate");
  } else {
    outstream::line("file vcf hash [make|check|find|read|write|annotate]");
  }
  return dispatch::ended;
}

int do_fil_vcf() {
  const std::string w3 = word(3);
  if (w3 == "has" || w3 == "hash") return do_fil_vcf_hash();
  not_available("fil vcf");
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add_form("fil", "tbi", do_fil_tbi);
  dispatch::add_form("fil", "fas", do_fil_fas);
  dispatch::add_form("fil", "vcf", do_fil_vcf);
}

}  // namespace commands_genomic
