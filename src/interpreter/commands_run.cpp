// `run`: reads the declared pedigree file into the dataset, reports
// duplicated pedigree names, tidies the data, runs the sex, twin and
// Mendelian checks when checking is on, stops the program on data problems
// unless error dropping is on, eliminates impossible genotypes and draws
// starting genotypes, and prints the pedigree summary.

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "checks/dataset_summaries.hpp"
#include "checks/genotype_elimination.hpp"
#include "checks/mendel_check.hpp"
#include "checks/sexcheck.hpp"
#include "checks/start_genotypes.hpp"
#include "checks/tidydata.hpp"
#include "checks/twins.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/percent.hpp"
#include "foundations/text.hpp"
#include "input/readcases.hpp"
#include "input/readpeds.hpp"
#include "kinship/kinship_io.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "pedigree/duplicate_names.hpp"
#include "scripting/info.hpp"
#include "scripting/iobuff.hpp"

using filesys::reclen;

namespace commands_run {

namespace {

using formatter::iw;
using interpreter::missing;

using basics::ix;

bool file_exists(std::string_view name) {
  struct stat st {};
  const std::string n(text::rtrim(name));
  return !n.empty() && ::stat(n.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The twin zygosity trait, when one is named and declared: its storage
// column and the comparison that marks MZ pairs (value > 0, or an odd value
// for a trait coding MZ and DZ pairs).
bool twin_trait(std::int32_t& col, int& code, double& threshold) {
  using namespace locus_data;
  col = missing;
  code = 16;
  threshold = 0.0;
  if (text::len_trim(twintrait) == 0) return false;
  std::int32_t k = missing;
  locus_list::gettrait(text::rtrim(twintrait), 0, 0, nloci, loc, lochash, loctyp, k, -1);
  if (k == missing) return false;
  col = locpos[ix(k)];
  if (twintype == 2) code = 21;
  return true;
}

// The data-problem count and what comes of it: with error dropping the
// discarded genotypes are reported and the run goes on; without, a single
// problem ends the program.  True when the run must stop.
bool data_problems_stop() {
  using namespace interpreter;
  outstream::line("Number of data problems    = " + iw(nproblems, 0));
  if (errdrop >= 1) {
    outstream::line("Number discarded genotypes = " + iw(ndiscard, 0) + " " +
                    std::string(text::rtrim(wrpercent(ndiscard, tottyp))));
    return false;
  }
  if (nproblems < 1) return false;
  outstream::line();
  outstream::line("NOTE:  Too many errors. Stopping prematurely.");
  outstream::line("       Check your data!  If you wished to continue regardless,");
  outstream::line("       you need to start your commands with \"set error_drop on\".");
  finished = true;
  return true;
}

// The level being read now (the one an expansion returns to).
int input_level() { return iobuff::ilevel != 0 ? iobuff::ilevel : iobuff::ilevold; }

int do_run() {
  using namespace interpreter;
  using namespace locus_data;
  if (red != 0) {
    outstream::line("NOTE:  Skipping \"run\" statement as data already read in!");
    return dispatch::next;
  }
  // A matrix of an earlier dataset does not describe the one read now.
  if (kinship_io::kinmat_allocated()) kinship_io::discard_kin(plevel);
  if (plevel >= 1) {
    info::info(iobuff::lin, info_settings());
  }
  outstream::line("Pedigree file     = " + std::string(text::rtrim(pedfil)));
  outstream::line("Number of loci    = " + iw(nloci - 16, 0));

  lochash_class::make_lochash(nloci, loc, lochash);
  nord = nloci;
  if (locord.size() < ix(nloci) + 1) locord.resize(ix(nloci) + 1, 0);
  for (std::int32_t i = 1; i <= nloci; ++i) locord[ix(i)] = i;
  if (plevel >= 1) {
    locus_list::listloci(nord, locord, nloci, loc, loctyp, outpos, locnotes, 1, prompt != 0,
                         plevel);
  }

  if (!file_exists(pedfil)) {
    outstream::line();
    outstream::line("ERROR: Need to declare a pedigree file.");
    outstream::line();
    return dispatch::ended;
  }

  red = 1;
  nproblems = 0;
  reader_common::asstyp(nloci, loctyp, locpos, numloc[4], coltyp);

  fileio::Ioport& in = port;
  int ios = 0;
  fileio::open_port(text::rtrim(pedfil), in, "r", ios);
  if (ios != 0) {
    outstream::line("ERROR:  Cannot open file " + text::quoted(text::rtrim(pedfil)));
    red = 0;
    coltyp.clear();
    return dispatch::next;
  }
  std::string buffer(iobuff::line_length, ' ');
  int maxreclen = 0;
  reclen(in, buffer, maxreclen, -1, false, ios);
  if (ios != 0) {
    // A file that cannot be read to its end (a compressed file cut short,
    // say) is no dataset: the port has said why, once.
    int cls = 0;
    fileio::close_port(in, cls);
    if (inline_input != 0) {
      delfile(text::rtrim(pedfil), plevel - 2);
      inline_input = 0;
    }
    red = 0;
    coltyp.clear();
    return dispatch::ended;
  }
  if (plevel >= -3) {
    outstream::line("Max record length is " + iw(maxreclen, 0) + " characters");
  }

  int status = 0;
  if (pedfmt == 3) {
    status = readcases(in, hasid, hassex, pedskip, numloc, coltyp, locnotes, pedigree_data::work,
                       longnam, maxreclen, nwarn, plevel);
  } else {
    std::int32_t col = missing;
    int code = 16;
    double threshold = 0.0;
    if (twin_trait(col, code, threshold)) {
      outstream::line("Monozygotic twin pair error checking.");
      outstream::line();
      twinning = col;
    }
    const Readpeds_options opts{pedskip, pedfmt, unspecified, col, code, threshold, sexchek,
                                hassex, pedfmt == 4 ? reader_common::nonextped : reader_common::nextped, maxreclen};
    status = readpeds(in, wrk, wrk2, opts, numloc, coltyp, pedigree_data::work, longnam, nwarn,
                      plevel);
  }
  fileio::close_port(in, ios);
  if (inline_input != 0) {
    delfile(text::rtrim(pedfil), plevel - 2);
    inline_input = 0;
  }
  coltyp.clear();
  // A new dataset: the individual-ID hash describes the old one.
  pedigree_data::hashtab.uptodate = false;
  if (status != 0) {
    // Nothing was built; the readers have said why.
    red = 0;
    return dispatch::ended;
  }

  duplicate_names::duplicates(pedigree_data::work, plevel);
  tottyp = 0;
  tidydata::tidydata(nloci, loctyp, locpos, pedigree_data::work, tottyp);

  // The markers that the Mendelian check finds plain need no second look
  // from genotype elimination.
  std::vector<std::uint8_t> plain;
  if (chek != 0) {
    sexcheck::testsex(1, sexcrit, sexmarker, heterror, nloci, loc, lochash, loctyp, locpos,
            pedigree_data::work, alleles_class::allele_buffer, nproblems, plevel);
    if (text::len_trim(twintrait) != 0) {
      std::int32_t col = missing;
      int code = 16;
      double threshold = 0.0;
      if (!twin_trait(col, code, threshold)) {
        outstream::line("ERROR:  Specified zygosity indicator " +
                        text::quoted(text::rtrim(twintrait)) + " not a declared locus!");
      } else {
        outstream::line("Monozygotic twin pair error checking.");
        outstream::line();
        twinning = col;
        twins::mzgtp(col, code, threshold, nloci, loc, loctyp, locpos, pedigree_data::work, nproblems,
              -2);
        if (errdrop >= 1) {
          twins::dropt2(col, code, threshold, 4, nloci, loc, loctyp, locpos, pedigree_data::work,
                 plevel);
        }
      }
    }
    outstream::line("Nuclear family error checking.");
    outstream::line();
    setup_stat("Mendelian error rate", 2);
    mendel_check::check(1, nloci, loc, loctyp, locpos, locnotes, locstat, pedigree_data::work, errdrop,
          ndiscard, nproblems, plevel, &plain);
    outstream::line("Nuclear family error checking completed.");
    outstream::line();
  }

  if (nwarn >= 1) {
    outstream::line();
    outstream::line("Number of warnings         = " + iw(nwarn, 0));
  }
  if (data_problems_stop()) return dispatch::next;

  if (imp >= 0) {
    // Inconsistencies that span generations, which the nuclear-family check
    // cannot see, are data problems too and meet the same rule.  Without
    // error dropping the run is going to stop, so the inconsistent
    // pedigrees keep their genotypes; with it, their genotypes at the locus
    // are replaced by one filled-in state and the observed ones so lost
    // count as discarded.
    const std::int32_t before = nproblems;
    genotype_elimination::Inconsistency_policy policy;
    policy.keep = errdrop < 1;
    policy.discarded = &ndiscard;
    genotype_elimination::exclude(imp, nloci, loc, loctyp, locpos, pedigree_data::work, nproblems, imputd, plevel,
            policy, &plain);
    if (nproblems > before && data_problems_stop()) return dispatch::next;
    if (imp <= 2) {
      start_genotypes::start(maxtry, nloci, loc, loctyp, locpos, pedigree_data::work,
            alleles_class::allele_buffer, nproblems, plevel);
    }
    outstream::line("Starting values for missing genotypes generated.");
    outstream::line();
  }

  // A file opened by `loc` is read up to and including its `run`.
  const int level = input_level();
  if (level >= 2 && level == iobuff::toplevel &&
      iobuff::incaction[static_cast<std::size_t>(level)] == 2) {
    outstream::line();
    outstream::line("Closing include file " +
                    text::quoted(text::rtrim(iobuff::infil[static_cast<std::size_t>(level)])) + ".");
    outstream::line();
    session::close_include(0);
  }

  longnam = std::min(longnam + 3, 10);
  dataset_summaries::sumped(nloci, loctyp, locpos, pedigree_data::work);
  return dispatch::ended;
}

}  // namespace

void register_commands() { dispatch::add("run", do_run); }

}  // namespace commands_run
