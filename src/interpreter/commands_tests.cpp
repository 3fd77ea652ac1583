// The data checks that can be run at any time after `run`: `tes` with its
// keywords (map, sex, haploid, age and date-of-birth checks, Mendelian
// checks of chosen markers, genotype elimination, duplicates) and with
// pedigree and individual IDs (genotype comparison of two individuals);
// `mzt`, the check, repair and search of monozygotic twins; and `imp sex`,
// sex codes from the markers and then from the pedigree roles.

#include <cstdint>
#include <string>
#include <string_view>

#include "checks/agecheck.hpp"
#include "checks/duplicate_samples.hpp"
#include "checks/genotype_elimination.hpp"
#include "checks/haploid_check.hpp"
#include "checks/mendel_check.hpp"
#include "checks/sexcheck.hpp"
#include "checks/twins.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/idhash_funs.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/matchid.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "interpreter/commands_strand.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "kinship/ibskin.hpp"
#include "kinship/kinship_io.hpp"
#include "loci/map_files.hpp"
#include "loci/map_tests.hpp"
#include "quantgen/famimp.hpp"
#include "scripting/iobuff.hpp"

using filesys::concat;

namespace commands_tests {

namespace {

using formatter::iw;
using interpreter::missing;

using basics::ix;

using interpreter::word;

using interpreter::key;

// The trait of a word: its locus index, or missing after the lookup's note.
std::int32_t lookup(const std::string& w, std::int32_t class1, std::int32_t class2, int plevel) {
  using namespace locus_data;
  std::int32_t k = missing;
  locus_list::gettrait(w, class1, class2, nloci, loc, lochash, loctyp, k, plevel);
  return k;
}

// A trait that can hold an indicator value per individual: a trait of the
// phenotype store (active or dropped), not a marker or an automatic
// variable.
bool indicator_trait(std::int32_t k) {
  using namespace locus_data;
  if (k < 1 || k > nloci) return false;
  const std::int32_t t = locus_types::basekind(loctyp[ix(k)]);
  return t >= locus_types::trait && t != locus_types::computed && locpos[ix(k)] >= 1 &&
         locpos[ix(k)] <= pedigree_data::work.plocus_cols;
}

// The dataset index of an individual named by pedigree and ID, or 0.  The
// ID hash is rebuilt on pedigree and ID when it is not filled or was built
// on another key.
std::int32_t find_individual(const std::string& ped, const std::string& id) {
  using pedigree_data::hashtab;
  using pedigree_data::work;
  if (!hashtab.uptodate || hashtab.keytype != 1) {
    if (hashids(1, work, hashtab, 80, interpreter::plevel) != 0) return 0;
  }
  return matchid::matchid(1, ped, id, work, hashtab, 0);
}

// ---------------------------------------------------------------------------
// tes map
// ---------------------------------------------------------------------------

// tes map <file>: the current map against an outside one.
void compare_with_map_file() {
  using namespace interpreter;
  std::string name = raw_word(3);
  if (text::len_trim(name) == 0) return;  // too long: said so
  concat(datdir, name);
  fileio::Ioport file;
  int ios = 0;
  fileio::open_port(text::rtrim(name), file, "r", ios);
  if (ios != 0) {
    outstream::line("ERROR: File " + text::quoted(name) + " not found.");
    return;
  }
  outstream::line();
  outstream::line("Comparing current map to " + text::quoted(name) + ".");
  locus_data::setup_stat("map comparison 1=name 2=pos 3=perfect 4=dups", 2);
  map_files::comparemap(file, plevel);
  fileio::close_port(file, ios);
}

void test_map() {
  using namespace interpreter;
  using namespace locus_data;
  const std::string w3 = word(3);
  int mode = 1;
  double threshold = 0.005;
  if (narg >= 3) {
    if (w3 != "mer" && w3 != "merge") {
      compare_with_map_file();
      return;
    }
    mode = 2;
    if (narg == 4) threshold = fval(word(4));
  }
  outstream::line();
  outstream::line("Testing current map");
  setup_stat("map position duplicates", 2);
  map_tests::testmap(mode, threshold, nloci, loc, loctyp, locpos, locnotes, group, map, locstat,
                     pedigree_data::work, plevel);
}

// ---------------------------------------------------------------------------
// tes age, tes dob
// ---------------------------------------------------------------------------

void test_age(bool dates) {
  using namespace interpreter;
  const std::int32_t k =
      lookup(word(3), locus_types::quantitative, locus_types::quantitative, 1);
  if (k == missing) {
    outstream::line(dates ? "ERROR: Need to specify quantitative trait for DOB."
                          : "ERROR: Need to specify quantitative trait for age.");
    return;
  }
  int mode = 1;
  double threshold = 0.0;
  if (!dates) {
    if (narg == 4) threshold = fval(word(4));
  } else {
    mode = 2;
    if (key(4) == "gre") {
      mode = 3;
      threshold = narg >= 5 ? fval(word(5)) : 4380.0;
    } else if (narg >= 4) {
      threshold = fval(word(4));
    }
  }
  agecheck::testage(mode, locus_data::loc[ix(k)], locus_data::locpos[ix(k)], threshold,
          pedigree_data::work, errdrop);
}

// ---------------------------------------------------------------------------
// tes loc, tes lan
// ---------------------------------------------------------------------------

// Selects words 3.. as a locus list into wloc (marks), nord and locord.
void load_list() {
  using namespace interpreter;
  using namespace locus_data;
  locus_list::loadnam(3, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord,
                      locord, 0, 1);
}

void test_loc() {
  using namespace interpreter;
  using namespace locus_data;
  setup_stat("Mendelian error rate: " + text::quoted(text::trim(iobuff::lin)), 2);
  if (narg >= 3) {
    load_list();
    // Only the listed markers are checked: every other locus is given the
    // deleted type in the working copy of the types.
    for (std::int32_t i = 1; i <= nloci; ++i) {
      wloc[ix(i)] = wloc[ix(i)] > 0 ? loctyp[ix(i)] : locus_types::deleted;
    }
    mendel_check::check(0, nloci, loc, wloc, locpos, locnotes, locstat, pedigree_data::work, errdrop, ndiscard,
          nproblems, plevel);
  } else {
    mendel_check::check(0, nloci, loc, loctyp, locpos, locnotes, locstat, pedigree_data::work, errdrop,
          ndiscard, nproblems, plevel);
  }
}

void test_lan() {
  using namespace interpreter;
  using namespace locus_data;
  outstream::line();
  outstream::line("Checking for Mendelian inconsistencies using Lange-Goradia approach:");
  nproblems = 0;
  imputd = 0;
  auto one = [](std::int32_t k, bool named) {
    // Elimination works on the allele columns of a diploid marker; any
    // other locus of a list has no genotype sets to prune.
    if (!locus_types::isactdip(loctyp[ix(k)])) return;
    if (named && plevel >= 0) outstream::line(formatter::aw(loc[ix(k)], 20));
    genotype_elimination::exclude_onelocus(3, locpos[ix(k)], loc[ix(k)], loctyp[ix(k)], pedigree_data::work, nproblems,
                     imputd, plevel);
  };
  if (narg >= 3) {
    load_list();
    for (std::int32_t n = 1; n <= nord; ++n) one(locord[ix(n)], true);
  } else {
    for (std::int32_t k = 1; k <= nloci; ++k) one(k, false);
  }
  outstream::line(" Mendelian inconsistencies = " + iw(nproblems, 0));
  outstream::line(" Imputed genotyped         = " + iw(imputd, 0));
}

// ---------------------------------------------------------------------------
// tes dup
// ---------------------------------------------------------------------------

void test_dup() {
  using namespace interpreter;
  using namespace locus_data;
  const std::string w3 = word(3);
  if (w3 == "id" || w3 == "ids") {
    int mode = 1;
    double rate = twin_mistyping;
    for (int w = 4; w <= narg; ++w) {
      if (key(w) == "mer") {
        mode = 2;
      } else {
        rate = fval(word(w));
      }
    }
    duplicate_samples::duptest(mode, nloci, loc, loctyp, locpos, pedigree_data::work, rate, twin_minmarkers, plevel);
    return;
  }
  setup_stat("Number of discordances", 2);
  std::int32_t k = missing;
  if (narg >= 3) k = lookup(w3, locus_types::quantitative, locus_types::categorical, 1);
  duplicate_samples::mzfind(2, k, twin_mistyping, twin_minmarkers, nloci, loc, loctyp, locpos, locstat,
         pedigree_data::work, plevel);
  if (narg >= 3 && k == missing) {
    outstream::line(
        "NOTE:  Needed to specify a quantitative trait       to save the duplication indicator.");
  }
}

// ---------------------------------------------------------------------------
// tes <ped1> <id1> <ped2> <id2>
// ---------------------------------------------------------------------------

void test_pair() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t i = find_individual(word(2), word(3));
  const std::int32_t j = i > 0 ? find_individual(word(4), word(5)) : 0;
  if (i <= 0 || j <= 0) {
    outstream::line("Expected ped1 id1 ped2 id2.");
    return;
  }
  duplicate_samples::prdiscord(i, j, nloci, loc, loctyp, locpos, locnotes, pedigree_data::work, plevel);
}

int do_tes() {
  using namespace interpreter;
  using namespace locus_data;
  const std::string k2 = key(2);
  const std::string w2 = word(2);
  // The map and strand-flip checks work without data; every other form
  // needs them and otherwise runs on down the chain.
  if (narg >= 2 && k2 == "map") {
    test_map();
    return dispatch::ended;
  }
  if (narg >= 2 && k2 == "fli") {
    commands_strand::test_flips();
    return dispatch::ended;
  }
  if (red == 0) return dispatch::passed;
  ped_class::Ped_data& work = pedigree_data::work;

  if (w2 == "sex" && narg == 2) {
    sexcheck::testsex(1, sexcrit, sexmarker, heterror, nloci, loc, lochash, loctyp, locpos, work,
            alleles_class::allele_buffer, nproblems, plevel);
  } else if (k2 == "hap" && narg >= 2) {
    haploid_check::testhap(key(3) == "mit" ? 2 : 1, nloci, loc, loctyp, locpos, work, nproblems, plevel);
  } else if (w2 == "age") {
    test_age(false);
  } else if (w2 == "dob") {
    test_age(true);
  } else if (k2 == "loc") {
    test_loc();
  } else if (k2 == "lan") {
    test_lan();
  } else if (k2 == "dup") {
    test_dup();
  } else if (k2 == "str") {
    commands_strand::test_strand();
  } else if (k2 == "zyg") {
    kinship_io::highkin(pedigree_data::work, interpreter::plevel);
  } else if (k2 == "fim") {
    return dispatch::passed;  // the FImpute comparison, with the other FImpute forms
  } else if (k2 == "vcf") {
    return dispatch::passed;  // with the other VCF commands
  } else if (narg == 3) {
    // The IBS relationship of one individual with every other.
    const std::int32_t i = find_individual(word(2), word(3));
    if (i <= 0) {
      outstream::line("ERROR: Could not find individual " + text::quoted(word(2)) + " " + text::quoted(word(3)) +
                      ".");
    } else {
      ibskin::ibskin(ibskin::ranked, i, 0, missing, nloci, loc, loctyp, locpos, work, plevel);
    }
  } else if (narg == 5) {
    test_pair();
  } else {
    outstream::line("ERROR: Need to specify keyword or pedigree plus individual ID.");
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// mzt
// ---------------------------------------------------------------------------

int do_mzt() {
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t k =
      narg >= 2 ? lookup(word(2), locus_types::trait, locus_types::trait, -1) : missing;
  int first = k != missing ? 3 : 2;
  int code = 0;
  double threshold = missing;
  int mode = 1;
  bool compared = false;
  for (int w = first; w <= narg;) {
    const std::string opt = word(w);
    if (comp_ops::iscomp(opt)) {
      if (!comp_ops::docomp(w, words, code, threshold)) return dispatch::ended;
      compared = true;
      continue;
    }
    const std::string k3 = opt.substr(0, 3);
    if (k3 == "dro" || k3 == "del") {
      mode = 2;
    } else if (k3 == "unl") {
      mode = 3;
    } else if (k3 == "cle") {
      mode = 4;
    } else if (k3 == "fin") {
      mode = 5;
    } else {
      outstream::line("Skipping unknown keyword " + text::quoted(opt) + ".");
    }
    ++w;
  }
  if (k == missing && text::len_trim(twintrait) != 0) {
    k = lookup(std::string(text::rtrim(twintrait)), 0, 0, 0);
  }
  ped_class::Ped_data& work = pedigree_data::work;
  if (mode == 5) {
    setup_stat("Number of discordances", 2);
    duplicate_samples::mzfind(1, indicator_trait(k) ? k : missing, twin_mistyping, twin_minmarkers, nloci, loc,
           loctyp, locpos, locstat, work, plevel);
    return dispatch::ended;
  }
  if (k == missing) {
    outstream::line("ERROR: need to specify zygosity indicator.");
    return dispatch::ended;
  }
  const std::int32_t t = locus_types::kind(loctyp[ix(k)]);
  if (!compared && (t == locus_types::quantitative || t == locus_types::quantitative + 16 ||
                    t == locus_types::categorical || t == locus_types::categorical + 16)) {
    code = twintype == 2 ? 21 : 16;
    threshold = 0.0;
  }
  const std::int32_t col = locpos[ix(k)];
  if (indicator_trait(k)) {
    twins::mzgtp(col, code, threshold, nloci, loc, loctyp, locpos, work, nproblems, plevel);
    if (mode >= 2 && mode <= 4) {
      twins::dropt2(col, code, threshold, mode, nloci, loc, loctyp, locpos, work, plevel);
    }
  } else {
    // A marker or an automatic variable holds no indicator values.
    outstream::line("ERROR: need to specify zygosity indicator.");
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// imp sex
// ---------------------------------------------------------------------------

int do_imp() {
  using namespace interpreter;
  using namespace locus_data;
  if (narg != 2) return dispatch::passed;
  if (word(2) != "sex") {
    // imp <tra>: familial imputation of a quantitative trait.
    const std::int32_t k = lookup_trait(2, locus_types::quantitative, locus_types::quantitative);
    if (k == missing) {
      outstream::line("ERROR: Need to specify quantitative trait for imputation.");
      return dispatch::ended;
    }
    const std::int32_t n = famimp::famimp(text::rtrim(loc[ix(k)]), locpos[ix(k)], pedigree_data::work, plevel);
    static_cast<void>(n);
    return dispatch::ended;
  }
  sexcheck::testsex(2, sexcrit, sexmarker, heterror, nloci, loc, lochash, loctyp, locpos,
          pedigree_data::work, alleles_class::allele_buffer, nproblems, plevel);
  sexcheck::imputesex(2, pedigree_data::work, plevel);
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("tes", do_tes);
  dispatch::add("mzt", do_mzt, true);
  dispatch::add("imp", do_imp, true);
}

}  // namespace commands_tests
