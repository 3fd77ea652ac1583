// The `fil` forms on genomic files: `fil vcf` (query and summary of a VCF,
// `nlo` its record counts), `fil vcf hash` (the program's own index of a
// VCF by variant name), `fil tbi` (show a tabix index, look up a
// position or marker in the indexed file) and `fil fas` (index, list or
// query a FASTA reference).  They read files named on the command line and
// change no dataset state; the one loaded tabix index stays between calls.

#include <array>
#include <filesystem>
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
#include "genomic/vcftools.hpp"
#include "genomic/readvcf.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/comp_ops.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/file_words.hpp"

using filesys::concat;
using numwords::frommega;
using numwords::is_strict_int;
using numwords::read_ival;

namespace commands_genomic {

namespace {

using basics::ix;

using interpreter::key;
using interpreter::word;
using readvcf::Vcf_read_options;

// The one VCF hash index of the run; `cle` leaves it.
vcfhash_class::Vcfhash_table vcfhash;

// Word n as a file name with a leading "~" expanded.
std::string file_word(int n) {
  std::string name = text::pad(word(n), interpreter::path_length);
  file_words::expandtilde(name);
  return std::string(text::trim(name));
}

// Word n as a file name, or the file chooser's pick when the command
// stops before it (blank when none was picked).
std::string file_or_chooser(int n) {
  using namespace interpreter;
  if (narg >= n) return file_word(n);
  std::string name = text::pad("", path_length);
  fpicker(name, plevel);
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
  const std::string name = file_or_chooser(3);
  if (name.empty()) return dispatch::ended;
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
    std::vector<std::string> vars(1);
    for (int i = 5; i <= narg; ++i) vars.push_back(word(i));
    vcfhash_class::getvcfanno2(vars, vcfhash, plevel);
  } else {
    outstream::line("file vcf hash [make|check|find|read|write|annotate]");
  }
  return dispatch::ended;
}

// fil vcf nlo[ci] <f1> .. <fN>: the data lines of each file.
int do_fil_vcf_count() {
  using namespace interpreter;
  for (int i = 4; i <= narg; ++i) {
    const std::string name = file_word(i);
    // The counter is quiet about a file it cannot open: say so here.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) {
      outstream::line("ERROR: Could not open VCF file " + text::quoted(name) + ".");
      continue;
    }
    outstream::line(name + " = " + std::to_string(vcftools::count_vcflines(name)));
  }
  return dispatch::ended;
}

int do_fil_vcf() {
  using namespace interpreter;
  const std::string w3 = word(3);
  if (w3 == "has" || w3 == "hash") return do_fil_vcf_hash();
  if (w3 == "nlo" || w3 == "nloci") return do_fil_vcf_count();
  const std::string name = file_or_chooser(3);
  if (name.empty()) return dispatch::ended;
  int first = 4;
  std::int32_t skip = 0;
  if (word(4) == "ann" || word(4) == "annovar") {
    skip = vcftools::annotated_skip;
    first = 5;
  }
  std::vector<std::string> rest;
  for (int i = first; i <= narg; ++i) rest.push_back(word(i));
  std::array<std::int32_t, 5> unchanged = numloc;
  (void)vcftools::queryvcf(name, vcftools::query_job, rest, unchanged, skip, plevel);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// rea|mer|tes|has vcf: samples and genotypes
// ---------------------------------------------------------------------------

void run_readvcf(const Vcf_read_options& o) {
  using namespace interpreter;
  readvcf::readvcf(o, numloc, pedigree_data::hashtab, pedigree_data::work, red, plevel);
  // Individuals may have been replaced: the ID hash is rebuilt by its next user.
  if (o.mode == vcf_modes::read || o.mode == vcf_modes::read_ped_id)
    pedigree_data::hashtab.uptodate = false;
}

// rea vcf <f1> [.. <fN>] [ped|ped_id] [<buflen>]
int do_rea_vcf() {
  using namespace interpreter;
  int last = narg;
  Vcf_read_options o;
  if (last >= 4 && is_strict_int(word(last))) {
    o.buflen = ival(word(last));
    --last;
  }
  o.mode = vcf_modes::read;
  if (last >= 4 && (word(last) == "ped" || word(last) == "ped_id")) {
    o.mode = vcf_modes::read_ped_id;
    --last;
  }
  if (last < 3) {
    outstream::line("ERROR: Need to specify VCF file name.");
    return dispatch::ended;
  }
  if (last > 3) {
    std::vector<std::string> files;
    for (int i = 3; i <= last; ++i) files.push_back(file_word(i));
    readmultvcf(files, plevel);
    return dispatch::ended;
  }
  o.file = file_word(3);
  run_readvcf(o);
  return dispatch::ended;
}

// The options of `mer vcf` and `tes vcf` from word 4 on.
bool genotype_options(bool merging, Vcf_read_options& o, bool& ped_form) {
  using namespace interpreter;
  ped_form = false;
  for (int i = 4; i <= narg; ++i) {
    const std::string w = word(i);
    if (w.starts_with("ped")) {
      ped_form = true;
    } else if (w.starts_with("ref")) {
      o.reference = true;
    } else if (w.starts_with("qua")) {
      if (i + 1 > narg) break;
      o.quality = word(++i).substr(0, 20);
      if (i + 1 <= narg && comp_ops::iscomp(word(i + 1))) {
        std::vector<std::string> ws(1);
        for (int j = 1; j <= narg; ++j) ws.push_back(word(j));
        int at = i + 1;
        if (!comp_ops::docomp(at, ws, o.comparison, o.threshold)) return false;
        i = at - 1;
      }
    } else if (merging && !is_strict_int(w)) {
      outstream::line("Unrecognized keyword: " + text::quoted(w) + ".");
    } else {
      o.buflen = ival(w);
    }
  }
  return true;
}

// mer|upd|tes vcf <fil> [ped] [ref] [qua <var> [<op> <threshold>]] [<buflen>]
int genotype_command(bool merging) {
  Vcf_read_options o;
  bool ped_form = false;
  if (!genotype_options(merging, o, ped_form)) return dispatch::ended;
  if (merging) o.mode = ped_form ? vcf_modes::merge_ped_id : vcf_modes::merge;
  else o.mode = ped_form ? vcf_modes::compare_ped_id : vcf_modes::compare;
  o.file = file_word(3);
  run_readvcf(o);
  return dispatch::ended;
}

int do_mer_vcf() { return genotype_command(true); }
int do_tes_vcf() { return genotype_command(false); }

// has vcf <fil> [ped] [<buflen>]: which samples match individuals.  The
// pedigree-and-ID form runs the same identity check on "<ped>_<id>" names.
int do_has_vcf() {
  using namespace interpreter;
  Vcf_read_options o;
  o.mode = vcf_modes::identity;
  bool ped_form = narg >= 4 && word(4).starts_with("ped");
  if (narg == 5) o.buflen = ival(word(5));
  o.file = file_word(3);
  if (ped_form) o.mode = vcf_modes::identity_ped_id;
  run_readvcf(o);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// rea ann, sho ann: INFO values
// ---------------------------------------------------------------------------

// The file of word 3 behind the data directory (the chooser when absent)
// and the variable words from word 4 on (slot 0 unused).
bool annotation_words(std::string& file, std::vector<std::string>& vars) {
  using namespace interpreter;
  file = text::pad("", path_length);
  if (narg < 3) {
    fpicker(file, plevel);
  } else {
    file = text::pad(word(3), path_length);
    file_words::expandtilde(file);
    concat(datdir, file);
  }
  file = std::string(text::trim(file));
  vars.assign(1, std::string());
  for (int i = 4; i <= narg; ++i) vars.push_back(word(i));
  return !file.empty();
}

// rea ann <fil> [<v1>[:<idx>] .. <vN>[:<idx>]] [<sep>] [dum|dump]
int do_rea_ann() {
  std::string file;
  std::vector<std::string> vars;
  if (!annotation_words(file, vars)) return dispatch::ended;
  std::int32_t job = 1;
  if (vars.size() > 1 && (vars.back() == "dum" || vars.back() == "dump")) {
    job = 3;
    vars.pop_back();
  }
  vcftools::getvcfanno(job, file, vars, interpreter::plevel);
  return dispatch::ended;
}

// sho ann <vcf> [<v1> .. <vN>]
int do_sho_ann() {
  std::string file;
  std::vector<std::string> vars;
  if (!annotation_words(file, vars)) return dispatch::ended;
  vcftools::tabulate_info(file, vars, interpreter::plevel);
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add_form("fil", "tbi", do_fil_tbi);
  dispatch::add_form("fil", "fas", do_fil_fas);
  dispatch::add_form("fil", "vcf", do_fil_vcf);
  dispatch::add_form("rea", "vcf", do_rea_vcf);
  dispatch::add_form("rea", "ann", do_rea_ann);
  dispatch::add_form("sho", "ann", do_sho_ann);
  dispatch::add_form("mer", "vcf", do_mer_vcf, true);
  // A VCF file updates the dataset exactly as it merges into it.
  dispatch::add_form("upd", "vcf", do_mer_vcf, true);
  dispatch::add_form("tes", "vcf", do_tes_vcf, true);
  dispatch::add_form("has", "vcf", do_has_vcf, true);
  dispatch::leave_records("sho", "ann", dispatch::always);
}

}  // namespace commands_genomic
