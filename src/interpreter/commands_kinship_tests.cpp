// The kinship-corrected association scans and BLUE allele frequencies:
// `mql <tra> [<c_op> <thr>] [kin <fil>|kin G] [rid <r>] [rob|hwe]
// [pre <p>] [wql]` (MQLS, or WQLS after the word `wql`), `wql` the same
// (the WQLS chi-square for a trait of any kind; with a comparison it runs
// as `mql ... wql`), and `blu <mar> [<tra> [<c_op> <thr>]] [kin ...]`.
// Relationship comes from each pedigree's own matrix unless `kin` names
// the dataset-wide one (a pair-list file, or G for the matrix held), which
// the command releases at its end unless `set kin on` keeps it.

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/frequency_listings.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/matrix_class.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "kinship/blue.hpp"
#include "kinship/kinship_io.hpp"
#include "kinship/mqls.hpp"
#include "kinship/wqls.hpp"
#include "numerics/markerscan.hpp"
#include "quantgen/blup.hpp"
#include "scripting/file_words.hpp"
#include "scripting/iobuff.hpp"

namespace commands_kinship_tests {

namespace {

using basics::ix;
using interpreter::missing;

// Where the relationship matrices come from.
enum class Source { pedigrees = 1, dataset = 2 };

int need_trait() {
  outstream::line("ERROR: Need to specify trait.");
  return dispatch::ended;
}

bool settle_snps() {
  if (pedigree_data::work.pending.count > 0 && pending_snps::settle(pedigree_data::work) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return false;
  }
  return true;
}

void ridge_note(double r) {
  outstream::line("Using ridge constant = " + formatter::fw(r, 7, 5) + ".");
}

// `kin <name>` (words w, w+1): the dataset-wide matrix, adopted ("G", and
// for blu "-") or read from a pair-list file with the ridge set so far.
// Failure prints its error and leaves each pedigree's own matrix.
Source kinship_source(int w, bool blu) {
  using namespace interpreter;
  std::string name = raw_word(w + 1);
  const std::string given(text::trim(name));
  if (given == "G" || (blu && given == "-")) {
    if (kinship_io::has_kinmat(pedigree_data::work)) {
      outstream::line("Using current kinship matrix.");
      return Source::dataset;
    }
    outstream::line(blu ? "ERROR:  No kinship matrix defined." : "ERROR:  Could not read kinship file!");
    return Source::pedigrees;
  }
  // The name keeps its full field through the expansion of "~", so that
  // the expanded path is not cut.
  file_words::expandtilde(name);
  name = std::string(text::trim(name));
  text::assign(wrkfil, name);
  outstream::line("Using kinship matrix from " + text::quoted(name) + ".");
  if (blu) {
    // A ridge may follow the file name: a number, or `rid` and a number.
    int r = w + 2;
    if (r <= narg && key(r) == "rid") ++r;
    if (r <= narg && numwords::is_strict_real(word(r))) {
      ridge_constant = fval(word(r));
      ridge_note(ridge_constant);
    }
  }
  if (kinship_io::readkin(name, ridge_constant, pedigree_data::hashtab, pedigree_data::work, plevel) ==
      status::ok)
    return Source::dataset;
  outstream::line("ERROR:  Could not read kinship file!");
  return Source::pedigrees;
}

// `mql` (wqls false) and `wql` (wqls true).
int scan(bool wqls) {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t trait = lookup_valued_trait(2);
  if (trait == missing) return need_trait();
  bool mqls_form = !wqls;
  mqls::Mqls_options o;
  o.mode = 1;
  o.trait = locpos[ix(trait)];
  o.variance = 2;
  o.iter = iter;
  o.prevalence = prevalence;
  ridge_constant = 0.0;
  const std::string label = wqls ? "WQLS" : "MQLS";
  const std::string dashes(50, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line(label + " association testing for trait " + text::quoted(loc[ix(trait)]));
  outstream::line(dashes);
  int w = 3;
  if (narg >= 3 && comp_ops::iscomp(words[3])) {
    if (!comp_ops::docomp(w, words, o.code, o.threshold)) return dispatch::ended;
    if (wqls) {
      // A dichotomised trait: the WQLS of the binary tests.
      mqls_form = true;
      o.mode = 2;
    }
  }
  Source source = Source::pedigrees;
  while (w <= narg) {
    const std::string k = key(w);
    if (k == "kin" && w < narg) {
      source = kinship_source(w, false);
      w += 2;
    } else if (k == "rid" && w < narg && numwords::isreal(word(w + 1)) && !word(w + 1).empty()) {
      ridge_constant = fval(word(w + 1));
      ridge_note(ridge_constant);
      w += 2;
    } else if (k == "rid") {
      ++w;
    } else if (k == "rob") {
      o.variance = 2;
      outstream::line("Using robust null variance estimator.");
      ++w;
    } else if (k == "hwe") {
      o.variance = 1;
      outstream::line("Using HWE null variance estimator.");
      ++w;
    } else if (k == "wql") {
      o.mode = 2;
      ++w;
    } else if (k == "pre" && w < narg && numwords::isreal(word(w + 1)) && !word(w + 1).empty()) {
      o.prevalence = fval(word(w + 1));
      w += 2;
    } else if (k == "pre") {
      ++w;
    } else {
      outstream::line("Unrecognized keyword: " + text::quoted(word(w)) + ".");
      ++w;
    }
  }
  // The unaffected score -K/(1-K) needs a prevalence inside (0, 1).
  if (mqls_form && o.prevalence != basics::missing_real && !(o.prevalence > 0.0 && o.prevalence < 1.0)) {
    outstream::line("ERROR: The trait model prevalence must lie between 0 and 1.");
    return dispatch::ended;
  }
  if (o.code != 0) comp_ops::defpro(o.code, o.threshold, true);
  if (mqls_form && o.prevalence != basics::missing_real)
    outstream::line("Trait model prevalence = " + formatter::fw(o.prevalence, 6, 4));
  // The binary tests read a SNP still held as a .bed record from the
  // record where they can; anything else reads the written columns.
  if (!(mqls_form && mqls::reads_records(freqmode, iter, plevel)) && !settle_snps()) return dispatch::ended;
  if (markerscan::summary_level(plevel)) mqls::summary_head();
  const std::int32_t trait_type = loctyp[ix(trait)];
  const bool big = source == Source::dataset;
  const ped_class::Ped_data& data = pedigree_data::work;
  // With frequencies over every typed member each typed allele is listed,
  // so that no look-up has a message to print.
  if (mqls_form && !big && freqmode == allele_frequencies::freq_unweighted &&
      (data.hassnps == 0 || matrix_class::shared_reads(data.slocus))) {
    // The per-pedigree tests: each marker's sums worked out on several
    // threads a block at a time, then tested and printed in marker order
    // (a marker that prints more than its tests is worked out in its turn).
    const std::string_view description = text::rtrim(iobuff::lin);
    std::vector<mqls::Ahead_marker> sums(ix(std::min(nloci, markerscan::ahead_block)));
    // A room for each thread at work, taken by a piece and given back at
    // its end, so that the blocks a room keeps serve the many markers of
    // every piece it takes (whichever room a marker meets, its results are
    // the same).
    std::vector<mqls::Ahead_room> rooms(parallel::workers());
    std::vector<std::size_t> free_rooms(rooms.size());
    for (std::size_t r = 0; r < rooms.size(); ++r) free_rooms[r] = r;
    std::mutex room_lock;
    markerscan::each_marker(
        description, {.markers = markerscan::Marker_class::autosomal},
        [&](std::size_t from, std::size_t to, const std::int32_t* loci) {
          std::size_t r = 0;
          {
            const std::lock_guard<std::mutex> hold(room_lock);
            r = free_rooms.back();
            free_rooms.pop_back();
          }
          for (std::size_t s = from; s < to; ++s) {
            sums[s].ready = false;
            const std::int32_t m = loci[s];
            if (m != 0)
              mqls::domqls_ahead(o, locpos[ix(m)], loc[ix(m)], loctyp[ix(m)], freqmode, data, plevel, rooms[r],
                                  sums[s]);
          }
          const std::lock_guard<std::mutex> hold(room_lock);
          free_rooms.push_back(r);
        },
        [&](std::size_t slot, std::int32_t m, double& stat) {
          alleles_class::Allele_data& buf = alleles_class::allele_buffer;
          if (!sums[slot].ready || (iter >= 1 && plevel >= 1))
            freq(locpos[ix(m)], loctyp[ix(m)], freqmode, pedigree_data::work, buf);
          if (iter >= 1 && plevel >= 1)
            blue::bluefreq(locpos[ix(m)], missing, 19, basics::missing_real, pedigree_data::work, buf, plevel);
          if (sums[slot].ready)
            domqls(o, loc[ix(m)], sums[slot], statresults::pval, plevel);
          else
            domqls(o, locpos[ix(m)], loc[ix(m)], pedigree_data::work, buf, statresults::pval, plevel);
          stat = statresults::pval;
        });
    // The rooms and the markers' sums hold many small blocks: handed back
    // on several threads at once rather than one after another on this one.
    parallel::for_ranges(rooms.size(), 1, [&](std::size_t from, std::size_t to) {
      for (std::size_t r = from; r < to; ++r) rooms[r].release();
    });
    parallel::for_ranges(sums.size(), markerscan::ahead_grain, [&](std::size_t from, std::size_t to) {
      for (std::size_t s = from; s < to; ++s) sums[s] = mqls::Ahead_marker{};
    });
    markerscan::note_interrupted();
    return dispatch::ended;
  }
  markerscan::each_marker(text::rtrim(iobuff::lin), {.markers = markerscan::Marker_class::autosomal},
                          [&](std::int32_t m, double& stat) {
    alleles_class::Allele_data& buf = alleles_class::allele_buffer;
    freq(locpos[ix(m)], loctyp[ix(m)], freqmode, pedigree_data::work, buf);
    if (!mqls_form) {
      if (big)
        blue::bigblue(locpos[ix(m)], o.trait, 19, basics::missing_real, pedigree_data::work, buf, plevel - 2);
      else
        blue::bluefreq(locpos[ix(m)], o.trait, 19, basics::missing_real, pedigree_data::work, buf, plevel - 2);
      wqls::corchi(static_cast<std::int32_t>(source), o.trait, trait_type, locpos[ix(m)], loc[ix(m)],
                   pedigree_data::work, buf, statresults::pval, plevel);
    } else if (big) {
      mqls::big_mqls(o, locpos[ix(m)], loc[ix(m)], pedigree_data::work, buf, statresults::pval, plevel);
    } else {
      if (iter >= 1 && plevel >= 1)
        blue::bluefreq(locpos[ix(m)], missing, 19, basics::missing_real, pedigree_data::work, buf, plevel);
      domqls(o, locpos[ix(m)], loc[ix(m)], pedigree_data::work, buf, statresults::pval, plevel);
    }
    stat = statresults::pval;
  });
  markerscan::note_interrupted();
  if (source == Source::dataset) kinship_io::free_kin(plevel);
  return dispatch::ended;
}

int do_mql() { return interpreter::values_bounded() ? scan(false) : dispatch::ended; }
int do_wql() { return interpreter::values_bounded() ? scan(true) : dispatch::ended; }

// `blu <tra> <h2> [<save>]`: BLUPs of a trait's additive genetic values at a
// given heritability (1 or above used as 0.99, 0 or less as 0.01: the
// model needs some environmental variance), saved into
// the quantitative trait <save> when one is named.
int predict_values(std::int32_t trait) {
  using namespace interpreter;
  using namespace locus_data;
  double h2 = basics::missing_real;
  std::int32_t save = missing;
  for (int w = 3; w <= narg; ++w) {
    if (numwords::is_strict_real(word(w))) {
      h2 = fval(word(w));
      if (h2 >= 1.0) h2 = 0.99;
      if (h2 <= 0.0) h2 = 0.01;
      continue;
    }
    const std::int32_t t = lookup_trait(w, locus_types::quantitative, locus_types::quantitative, -1);
    if (t == missing) {
      outstream::line("Skipping unknown keyword " + text::quoted(word(w)) + ".");
      continue;
    }
    save = t;
    outstream::line("Saving BLUPs to trait: " + std::string(text::rtrim(loc[ix(t)])));
  }
  if (h2 == basics::missing_real) {
    outstream::line("ERROR: Need to specify trait and heritability.");
    return dispatch::ended;
  }
  // A dataset without an observed value gets its note from doblup.
  if (blup::doblup(loc[ix(trait)], locpos[ix(trait)], h2, save == missing ? missing : locpos[ix(save)],
                   pedigree_data::work, plevel) != status::ok)
    return dispatch::ended;
  return dispatch::ended;
}

// `blu <mar> ...`: BLUE allele frequencies of a marker; `blu <tra> <h2>`:
// BLUPs of a trait.
int do_blu() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  ridge_constant = 0.0;
  const std::int32_t k = lookup_trait(2, 0, 0);
  if (k == missing) return need_trait();
  if (!markerscan::in_class(loctyp[ix(k)], markerscan::Marker_class::autosomal)) {
    const std::int32_t kind = locus_types::kind(loctyp[ix(k)]);
    if (kind != locus_types::quantitative && kind != locus_types::affection) return need_trait();
    return predict_values(k);
  }
  if (!settle_snps()) return dispatch::ended;
  std::int32_t subset = missing;
  int code = 19;
  double threshold = basics::missing_real;
  Source source = Source::pedigrees;
  int w = 3;
  while (w <= narg) {
    if (key(w) == "kin" && w < narg) {
      const std::string name = word(w + 1);
      source = kinship_source(w, true);
      w += 2;
      // A ridge may follow a file name.
      if (name != "G" && name != "-") {
        if (w <= narg && key(w) == "rid") ++w;
        if (w <= narg && numwords::is_strict_real(word(w))) ++w;
      }
      continue;
    }
    const std::int32_t t = lookup_valued_trait(w);
    ++w;
    if (t == missing) continue;
    subset = t;
    code = 19;
    threshold = basics::missing_real;
    if (w <= narg && comp_ops::iscomp(words[ix(w)])) {
      if (!comp_ops::docomp(w, words, code, threshold)) return dispatch::ended;
    }
    outstream::put("Subsetting on trait: " + std::string(text::rtrim(loc[ix(t)])));
    comp_ops::defpro(code, threshold, false);
  }
  alleles_class::Allele_data& buf = alleles_class::allele_buffer;
  freq(locpos[ix(k)], loctyp[ix(k)], freqmode, pedigree_data::work, buf);
  const std::int32_t subset_col = subset == missing ? missing : locpos[ix(subset)];
  if (source == Source::dataset) {
    blue::bigblue(locpos[ix(k)], subset_col, code, threshold, pedigree_data::work, buf, plevel);
    kinship_io::free_kin(plevel);
  } else {
    blue::bluefreq(locpos[ix(k)], subset_col, code, threshold, pedigree_data::work, buf, plevel);
  }
  if (subset == missing)
    frequency_listings::wrfreq(outstream::outstr, loc[ix(k)], group[ix(k)], map[ix(k)], locnotes[ix(k)], buf,
                               frequency_listings::wrfreq_table_blue);
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("mql", do_mql, true);
  dispatch::add("wql", do_wql, true);
  dispatch::add("blu", do_blu, true);
  // The kinship-corrected scans read the records where their tests can and
  // write the columns themselves otherwise.
  dispatch::leave_records("mql", "", dispatch::always);
  dispatch::leave_records("wql", "", dispatch::always);
}

}  // namespace commands_kinship_tests
