// Commands on the strand and coding of SNP alleles: `fli` (complement
// listed markers, or bring them to the strand of a reference), `rec <mar>
// let|num|nuc` (letters, numbers, noted nucleotides), `swa <tra>` (repair
// allele swaps between the strata of a source trait), the other forms of
// `rec` (value mapping, renumbering, reference fill, trait class) and
// `swa <mar>` (exchange a SNP's two alleles), and the forms of
// `tes` that test the same: `tes fli fas|<tra>` and `tes str`.

#include "foundations/basics.hpp"
#include "interpreter/commands_strand.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/read_data.hpp"
#include "descriptive/hwe.hpp"
#include "expressions/transforms.hpp"
#include "expressions/recoding.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "genomic/readvcf.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "loci/nucleotides.hpp"
#include "loci/strand_tests.hpp"
#include "dataset/allele_tokens.hpp"
#include "scripting/file_words.hpp"
#include "numerics/ctables.hpp"
#include "numerics/markerscan.hpp"

using filesys::concat;

namespace commands_strand {

namespace {

using basics::ix;

using interpreter::key;
using interpreter::word;

// Markers that are neither traits nor dropped.
inline bool active_marker(std::int32_t t) { return locus_types::isactivemarker(t); }

// The active loci of words first..last into locord(1..nord).
void read_list(int first, int last) {
  using namespace locus_data;
  // The list lives in shared interpreter state: each call replaces nord and locord, so a command
  // has to finish with one list before it reads another. Entries count from 1, which is why the
  // loops below run from 1 to nord.
  locus_list::loadnam(first, last, interpreter::words, nloci, loc, lochash, loctyp, group, map,
                      locstat, wloc, interpreter::nord, locord, 0, 1);
}

// Opens the reference file named by word n behind the data directory:
// "Reading map file "<name>"." or the not-found error.
bool open_reference(int n, fileio::Ioport& port) {
  // The name is blank padded to path_length while the data directory is joined on, then trimmed
  // again before it reaches the file system, which would take trailing blanks as part of the name.
  std::string name = text::pad(word(n), interpreter::path_length);
  concat(interpreter::datdir, name);
  std::error_code ec;
  int ios = 0;
  // The overload with an error code does not throw: a path that cannot be examined gives false and
  // ends in the same "not found" message as a missing file or a directory.
  if (std::filesystem::is_regular_file(std::string(text::rtrim(name)), ec)) {
    fileio::open_port(text::rtrim(name), port, "r", ios);
    if (ios != 0) {
      outstream::line("ERROR: Unable to open " + text::quoted(text::rtrim(name)) + ".");
      return false;
    }
  } else {
    outstream::line("ERROR: File " + text::quoted(name) + " not found.");
    return false;
  }
  outstream::line("Reading map file " + text::quoted(name) + ".");
  return true;
}

void close_reference(fileio::Ioport& port) {
  // `fli map` without a file name gets here with a port that was never opened, so a port marked
  // closed is left alone.
  if (port.type == fileio::closed_port) return;
  int ios = 0;
  fileio::close_port(port, ios);
}

// The allele frequencies of locus k in the working buffer.
alleles_class::Allele_data& frequencies(std::int32_t k) {
  using namespace locus_data;
  // There is one working buffer for the whole program, and the reference returned points into it.
  // The next call overwrites it, so a caller must be done with one locus before asking for
  // another, and two loci cannot be compared through two references.
  alleles_class::Allele_data& buf = alleles_class::allele_buffer;
  freq(locpos[ix(k)], loctyp[ix(k)], interpreter::freqmode, pedigree_data::work, buf);
  return buf;
}

// The strand-mixture mode of the Hardy-Weinberg test (no replicates, all
// members), which repairs the marker when it can.
void strand_mode_hwe(std::int32_t k, std::int32_t plevel) {
  using namespace locus_data;
  // The p-value is left in statresults::pval, where test_strand picks it up straight afterwards;
  // do_fli has no use for it.
  dohwe(loc[ix(k)], locpos[ix(k)], loctyp[ix(k)], 0, interpreter::mincnt, 0, interpreter::ordstat,
        pedigree_data::work, statresults::pval, 2, plevel);
}

// ---------------------------------------------------------------------------
// fli
// ---------------------------------------------------------------------------

int do_fli() {
  using namespace interpreter;
  using namespace locus_data;
  // The whole second word is compared, so just `map` and `fasta` choose the reference forms.
  // Anything else is read as the start of a list of loci.
  const std::string w2 = word(2);
  if (w2 == "map") {
    fileio::Ioport port;
    if (narg >= 3 && !open_reference(3, port)) return dispatch::ended;
    // Without a dataset a map file can still be checked by itself, and `fli map` with neither data
    // nor file does nothing. With data loaded, flipper gets mode 2 when a file was named and mode
    // 1 when the port is unopened.
    if (red == 0) {
      if (narg >= 3) strand_tests::testflips_map(port, plevel);
    } else if (strand_tests::flipper(narg >= 3 ? 2 : 1, port, pedigree_data::work, plevel) != 0) {
      outstream::line("ERROR: Strand flipping stopped early.");
    }
    close_reference(port);
    return dispatch::ended;
  }
  if (w2 == "fasta") {
    // Mode 1 is what `tes fli fas` passes as well; mode 2 is chosen just when there are genotypes
    // loaded.
    strand_tests::testflips_fasta(red != 0 ? 2 : 1, word(3), plevel);
    return dispatch::ended;
  }
  if (red == 0) return dispatch::ended;  // no genotypes to complement
  read_list(2, narg);
  for (std::int32_t j = 1; j <= nord; ++j) {
    // An interrupt is noticed between markers, so a marker is never left half done by this loop,
    // and those already handled keep their new coding.
    if (interrupt::irupt != 0) break;
    const std::int32_t k = locord[ix(j)];
    if (!active_marker(loctyp[ix(k)])) continue;
    const std::int32_t nall = frequencies(k).nall;
    // With at most two alleles the marker can be complemented as a whole, A/G becoming T/C. A
    // marker with three alleles, or more than four, passes through both branches unchanged.
    if (nall < 3) {
      if (nucleotides::flip(loc[ix(k)], locpos[ix(k)], nucleotides::flip_atgc, pedigree_data::work,
                            plevel) != 0)
        break;
    } else if (nall == 4) {
      // Four alleles suggest that both strands are mixed, say A/G in some members and T/C in
      // others. Complementing everybody would turn the set A, C, G, T into itself and leave the
      // mixture, so the Hardy-Weinberg test is used to sort it out.
      strand_mode_hwe(k, plevel);
    }
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// rec <mar> let|num|nuc
// ---------------------------------------------------------------------------

// rec <tra1> .. <traN> aff|bin|cat: a new trait class for each listed
// trait, its values recoded to the codes of that class.
void recast_traits(bool to_categorical) {
  using namespace interpreter;
  using namespace locus_data;
  for (std::int32_t j = 1; j <= nord; ++j) {
    const std::int32_t k = locord[ix(j)];
    // A reference into loctyp: assigning to t below changes the class of the locus in the dataset
    // itself.
    std::int32_t& t = loctyp[ix(k)];
    bool recode = true;
    if (to_categorical) {
      if (t == locus_types::quantitative || t == locus_types::categorical) {
        // `cat` works as a toggle between these two classes: given twice on a quantitative trait,
        // it makes it categorical and then quantitative again. The stored values stay as they are,
        // hence no recoding.
        t = t == locus_types::quantitative ? locus_types::categorical : locus_types::quantitative;
        recode = false;
      } else if (t == locus_types::affection) {
        t = locus_types::categorical;
      } else {
        continue;
      }
    } else if (t == locus_types::quantitative || t == locus_types::categorical) {
      t = locus_types::affection;
    } else if (t == locus_types::affection) {
      // `aff` and `bin` toggle too: an affection trait becomes quantitative, while the branch
      // above turns quantitative and categorical traits into affection.
      t = locus_types::quantitative;
    } else {
      continue;
    }
    // By now t holds the new class, which is the one recast needs to choose the codes; calling it
    // before the assignments above would recode to the old class.
    if (recode) transforms::recast(t, locpos[ix(k)], pedigree_data::work, plevel);
    outstream::line("Recast " + text::quoted(loc[ix(k)]) + " as " + std::string(locus_types::typlloc[ix(locus_types::kind(t))]));
  }
}

// rec <loc> <old1> .. <oldN> to <new1> [.. <newM>]
void map_values(int to) {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t k = locord[1];
  const std::int32_t type = loctyp[ix(k)];
  // Old values are words 3 to to-1 and new ones run from to+1 to the last word. For `rec x 1 2 to
  // 3`, `to` is word 5, so n = 5 - 3 = 2 and m = 6 - 5 = 1: both old values become 3. With `to` as
  // word 3, n is 0 and the test below rejects the command whatever follows.
  const std::int32_t n = to - 3, m = narg - to;
  if (m < 1 || m > n) {
    outstream::line("ERROR: Need to specify correct number of values to recode:");
    outstream::line("       either an N->1 or N->N mapping.");
    return;
  }
  const bool trait = !locus_types::isactivemarker(type);
  // Element 0 is unused in both vectors, so the indices match the 1-based counts n and m.
  std::vector<double> from(ix(n) + 1, 0.0), into(ix(m) + 1, 0.0);
  // Old and new values must be read the same way: as numbers for a trait, as allele tokens for a
  // marker.
  for (std::int32_t j = 1; j <= n; ++j) from[ix(j)] = trait ? fval(word(2 + j)) : allele_tokens::aval(word(2 + j), 1);
  for (std::int32_t j = 1; j <= m; ++j) into[ix(j)] = trait ? fval(word(to + j)) : allele_tokens::aval(word(to + j), 1);
  recoding::recode(loc[ix(k)], locpos[ix(k)], type, m, into, n, from, pedigree_data::work, plevel);
}

// rec <mar> ref|maj [<tra>]: unobserved genotypes to a homozygote.
void fill_reference(int mode) {
  using namespace interpreter;
  using namespace locus_data;
  const bool from_vcf = word(4) == "vcf";
  fileio::Ioport port;
  std::string file;
  if (from_vcf) {
    std::string name = text::pad(word(5), path_length);
    file_words::expandtilde(name);
    file = std::string(text::trim(name));
    int ios = 0;
    // An empty name is not passed to open_port; the test below reports it with the same message as
    // a file that fails to open.
    if (!file.empty()) fileio::open_port(file, port, "r", ios);
    if (file.empty() || ios != 0) {
      // Nothing is filled in from elsewhere when the file named is unreadable.
      outstream::line();
      outstream::line("ERROR:  Problem opening VCF file " + text::quoted(file) + ".");
      outstream::line();
      return;
    }
  }
  // The word `vcf` and the file name take up words 4 and 5, which moves the optional filter trait
  // from word 4 to word 6.
  const int trait_word = from_vcf ? 6 : 4;
  std::int32_t t = missing;
  if (narg >= trait_word)
    locus_list::gettrait(word(trait_word), 0, 0, nloci, loc, lochash, loctyp, t, plevel);
  outstream::line();
  outstream::line("Recoding missing genotypes to reference allele homozygote.");
  if (from_vcf)
    outstream::line(std::string(mode == 1 ? "Reading reference allele from VCF file "
                                          : "Reading major allele from VCF file ") +
                    text::quoted(file));
  ped_class::Ped_data& work = pedigree_data::work;
  if (t != missing) outstream::line("Filtering on trait " + text::quoted(loc[ix(t)]) + ".");
  // Who must not be filled: members of inactive pedigrees, and those
  // missing the filter trait.
  work.untyped.assign(ix(work.nobs) + 1, 0);
  // num holds running totals, so pedigree p owns members num[p-1]+1 to num[p]. With num = 0, 5, 9,
  // the second pedigree has members 6 to 9. The flags must be complete before either path below
  // starts filling genotypes.
  for (std::int32_t p = 1; p <= work.nped; ++p)
    for (std::int32_t i = work.num[ix(p - 1)] + 1; i <= work.num[ix(p)]; ++i)
      work.untyped[ix(i)] = work.actset[ix(p)] < 1 ||
                            (t != missing && ped_class::plocus_el(work, i, locpos[ix(t)]) == locus_data::missing_value);
  if (from_vcf) {
    readvcf::refvcfgeno(mode, {vcf_fields[1], vcf_fields[2]}, port, work, plevel);
    int ios = 0;
    // The port is closed here just when it is still open after the call.
    if (port.type != fileio::closed_port) fileio::close_port(port, ios);
    return;
  }
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Locus                Changed New_Genotype");
  }
  for (std::int32_t j = 1; j <= nord; ++j) {
    const std::int32_t k = locord[ix(j)];
    if (!active_marker(loctyp[ix(k)])) continue;
    // The frequencies are counted before refgeno changes the locus, since the filled-in
    // homozygotes would otherwise count towards the choice of allele.
    recoding::refgeno(mode, loc[ix(k)], locpos[ix(k)], loctyp[ix(k)], locnotes[ix(k)], frequencies(k), work, plevel);
  }
}

int do_rec() {
  using namespace interpreter;
  using namespace locus_data;
  const std::string k3 = key(3);
  int to = 0;
  // The first `to` from word 3 onwards wins. It is looked for before the keywords are tested, so
  // with a single locus an old value spelled like a keyword, as in `rec x num to 1`, is still
  // taken as a value.
  for (int i = 3; i <= narg && to == 0; ++i)
    if (word(i) == "to") to = i;
  if (narg >= 2) read_list(2, 2);
  // If word 2 is absent, read_list has not run and nord still holds the count from an earlier
  // command, so narg has to be tested as well.
  if (narg < 2 || nord < 1) {
    outstream::line("ERROR: Need to specify appropriate locus to recode.");
    return dispatch::ended;
  }
  if (to != 0 && nord == 1) {
    map_values(to);
    return dispatch::ended;
  }
  if (k3 == "cat" || k3 == "aff" || k3 == "bin") {
    recast_traits(k3 == "cat");
    return dispatch::ended;
  }
  if (k3 == "ref" || k3 == "maj") {
    fill_reference(k3 == "ref" ? 1 : 2);
    return dispatch::ended;
  }
  ped_class::Ped_data& work = pedigree_data::work;
  if (k3 != "let" && k3 != "num" && k3 != "nuc") {
    // Any third word not recognised so far leads to renumbering: mode 3 for `fre`, mode 2 for the
    // rest.
    const int mode = k3 == "fre" ? 3 : 2;
    for (std::int32_t j = 1; j <= nord; ++j) {
      const std::int32_t k = locord[ix(j)];
      if (!active_marker(loctyp[ix(k)])) continue;
      recoding::renumb(loc[ix(k)], locpos[ix(k)], mode, frequencies(k), work);
    }
    return dispatch::ended;
  }
  outstream::line();
  if (k3 == "let") outstream::line("Recoding numbered alleles to nucleotide letter code (1234->ACGT).");
  else if (k3 == "num") outstream::line("Recoding nucleotide letter alleles to number code (ACGT->1234).");
  else outstream::line("Recoding numbered or A/B alleles to nucleotide letter code.");
  for (std::int32_t j = 1; j <= nord; ++j) {
    const std::int32_t k = locord[ix(j)];
    if (!active_marker(loctyp[ix(k)])) continue;
    int rc;
    if (k3 == "nuc") {
      rc = nucleotides::nuccode(locpos[ix(k)], loctyp[ix(k)], locnotes[ix(k)], frequencies(k), work);
    } else {
      // Mode 1 turns letters into numbers and mode 2 does the reverse: under `num` a T becomes 4,
      // under `let` a 4 becomes T. This mapping is fixed, so unlike `nuc` it needs neither the
      // frequencies nor the notes of the locus.
      rc = nucleotides::ntcode(k3 == "num" ? 1 : 2, locpos[ix(k)], work);
    }
    if (rc != 0) break;  // the store has reported what it refused
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// Allele swaps by source stratum (swa <tra>, tes fli <tra>)
// ---------------------------------------------------------------------------

strand_tests::Source_trait source_of(std::int32_t t) {
  using namespace locus_data;
  return strand_tests::Source_trait{loc[ix(t)], locpos[ix(t)], loctyp[ix(t)],
                      get_notes(loc[ix(t)], locnotes[ix(t)], notes_length)};
}

std::string swap_description(std::int32_t t) {
  return "Putative allele swaps by source " + text::quoted(locus_data::loc[ix(t)]);
}

// Heading and rule carry no line end or final column, so that do_swa can append its "Changes"
// column while test_swaps prints them as they stand. Widths in the two strings must be kept in
// step.
const char* const swap_head =
    "Marker               All Diagn   Level     Chi-sq[1]     Chi-sq[0]      lod";
const char* const swap_rule =
    "-------------------- --- ------- -------- ------------- --------------- -----";

int do_swa() {
  using namespace interpreter;
  using namespace locus_data;
  // What word 2 names decides the form of the command. If it is no trait in the range affection to
  // categorical, t stays missing, which is no error here but selects the listed markers.
  std::int32_t t = missing;
  locus_list::gettrait(word(2), locus_types::affection, locus_types::categorical, nloci, loc, lochash,
                       loctyp, t, -1);
  // The listed form exchanges the alleles of a SNP still held as a .bed
  // record in the record itself, its frequencies counted from the record
  // (unweighted); everything else reads the store's columns.
  if (pedigree_data::work.pending.count > 0 &&
      (t != missing || freqmode != allele_frequencies::freq_unweighted) &&
      pending_snps::settle(pedigree_data::work) != status::ok) {
    // No alleles have been exchanged at this point, so neither form starts work on columns that
    // could not be stored.
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return dispatch::ended;
  }
  if (t == missing) {
    // Listed markers: the two alleles of each SNP exchanged.
    read_list(2, narg);
    std::int32_t swapped = 0;
    for (std::int32_t j = 1; j <= nord; ++j) {
      const std::int32_t k = locord[ix(j)];
      if (!active_marker(loctyp[ix(k)])) continue;
      const alleles_class::Allele_data& buf = frequencies(k);
      // An exchange needs exactly two alleles: 1/1 becomes 2/2 and a 1/2 heterozygote stays one.
      // Other markers are passed over and not counted.
      if (buf.nall != 2) continue;
      recoding::swapalleles(loc[ix(k)], locpos[ix(k)], buf, pedigree_data::work, plevel);
      ++swapped;
    }
    outstream::line();
    outstream::line("Swapped alleles at " + formatter::iw(swapped, 0) + " loci.");
    return dispatch::ended;
  }
  // The threshold is 2.0 unless `lod <value>` follows the trait. Lod scores being base-10
  // logarithms, 2 stands for odds of 100 to 1.
  const double threshold = key(3) == "lod" && narg >= 4 ? fval(word(4)) : 2.0;
  setup_stat(swap_description(t), 2);
  const std::string dashes(58, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Repairing likely allele swaps within strata of " + text::quoted(loc[ix(t)]));
  outstream::line(dashes);
  outstream::line("Lod score triggering swap = " + formatter::fw(threshold, 6, 1));
  if (plevel >= 0) {
    outstream::line();
    outstream::line(std::string(swap_head) + "   Changes");
    outstream::line(std::string(swap_rule) + " -------");
  }
  const strand_tests::Source_trait source = source_of(t);
  // One workspace serves the whole scan instead of being built anew for each marker.
  strand_tests::Swap_workspace scratch;
  std::int32_t nmark = 0;
  // The words of this form name a trait and a threshold, not markers, so the loop covers all loci
  // and ignores locord.
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (interrupt::irupt != 0) break;
    if (!active_marker(loctyp[ix(k)])) continue;
    const alleles_class::Allele_data& buf = frequencies(k);
    if (buf.nall != 2) continue;
    // Mode 2 is the repairing form; test_swaps makes the same call with mode 1. The lod score
    // comes back in statval[1], which the next marker overwrites, so it is copied to locstat at
    // once.
    const int rc = strand_tests::testflips_source(2, threshold, source, locpos[ix(k)], loc[ix(k)], buf,
                                    pedigree_data::work, ctables::gibbs, statresults::statval, plevel, scratch);
    locstat[ix(k)] = statresults::statval[1];
    // The comparison is strict: with the default threshold, a lod of exactly 2.0 is not counted.
    if (statresults::statval[1] > threshold) ++nmark;
    if (rc != 0) break;  // the store has reported what it refused
  }
  outstream::line();
  outstream::line("Swapped alleles at " + formatter::iw(nmark, 0) + " loci.");
  return dispatch::ended;
}

void test_swaps() {
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t t = missing;
  locus_list::gettrait(word(3), 0, 0, nloci, loc, lochash, loctyp, t, 1);
  if (t == missing) {
    outstream::line("ERROR: Expected marker source indicator variable.");
    return;
  }
  // In `tes fli <tra> lod 3` the score is word 5. Without `lod` the scan records the best stratum
  // instead, and without word 5 the threshold is 0.
  const bool by_lod = word(4) == "lod";
  const double threshold = narg >= 5 ? fval(word(5)) : 0.0;
  outstream::line();
  outstream::line("Testing allele swaps by source " + text::quoted(loc[ix(t)]) + ".");
  if (plevel >= 0) {
    outstream::line();
    outstream::line(swap_head);
    outstream::line(swap_rule);
  }
  const strand_tests::Source_trait source = source_of(t);
  strand_tests::Swap_workspace scratch;
  // The lod score is a continuous value, the best stratum a code.
  const markerscan::Scan_options scan{.markers = markerscan::Marker_class::autosomal,
                                      .kind = by_lod ? 1 : 2};
  bool refused = false;  // a store refused a genotype: the markers after it are left alone
  markerscan::each_marker(swap_description(t), scan, [&](std::int32_t k, double& stat) {
    // Returning ends just this marker's turn, not the scan, so the flag makes each later call
    // leave before it touches frequencies or genotypes.
    if (refused) return;
    const alleles_class::Allele_data& buf = frequencies(k);
    const int rc = strand_tests::testflips_source(1, threshold, source, locpos[ix(k)], loc[ix(k)], buf,
                                    pedigree_data::work, ctables::gibbs, statresults::statval, plevel, scratch);
    // The element chosen has to agree with the kind set in the scan options: element 1 with kind
    // 1, element 2 with kind 2.
    stat = statresults::statval[by_lod ? 1 : 2];
    refused = rc != 0;
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// tes fli, tes str
// ---------------------------------------------------------------------------

void test_flips() {
  using namespace interpreter;
  const std::string k3 = key(3);
  if (k3 == "map") {
    fileio::Ioport port;
    if (narg < 4) {
      outstream::line("ERROR: Expected name of a map file.");
    } else if (open_reference(4, port)) {
      strand_tests::testflips_map(port, plevel);
      close_reference(port);
    }
    return;
  }
  if (k3 == "fas") {
    strand_tests::testflips_fasta(1, word(4), plevel);
    return;
  }
  // The map and fasta forms are dealt with above because they can run without a dataset; the
  // comparison between strata needs the genotypes.
  if (red == 0) {
    outstream::line("ERROR: Need to read in data first.");
    return;
  }
  test_swaps();
}

void test_strand() {
  using namespace interpreter;
  using namespace locus_data;
  read_list(3, narg);
  setup_stat("putative strand mixups", 2);
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Locus          Alleles   HWE P      Action");
    outstream::line("-------------- --------- --------- ----------");
  }
  for (std::int32_t j = 1; j <= nord; ++j) {
    if (interrupt::irupt != 0) break;
    const std::int32_t k = locord[ix(j)];
    if (!active_marker(loctyp[ix(k)])) continue;
    const std::int32_t nall = frequencies(k).nall;
    // Fewer than three alleles show no sign of mixed strands, and more than four cannot be
    // nucleotides. Three can arise when an allele is absent from one of the groups: A/G on one
    // strand plus members with just T on the other.
    if (nall != 3 && nall != 4) continue;
    // This is the call do_fli makes for four alleles, so the marker may be repaired here too. The
    // print level passed on is two lower than the command's own.
    strand_mode_hwe(k, plevel - 2);
    // The shared p-value must be saved before the next marker's test replaces it.
    locstat[ix(k)] = statresults::pval;
  }
}

// The two `tes` forms are not registered here, which is why they stand outside the unnamed
// namespace. Exempting `swa` from the writing of pending records is what lets do_swa meet a
// non-zero pending count; its own settle call depends on this and must stay paired with it.
void register_commands() {
  dispatch::add("fli", do_fli);
  dispatch::add("rec", do_rec, true);
  dispatch::add("swa", do_swa, true);
  // `swa` swaps the records' own alleles, or writes the columns itself.
  dispatch::leave_records("swa", "", dispatch::always);
}

}  // namespace commands_strand
