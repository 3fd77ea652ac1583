// The tests of haploid markers: `mit` (mitochondrial) and `yha` (Y
// chromosome) test a trait against the haplotypes of each marker of the
// kind in turn, or of a list of them jointly, and `mit hap` / `yha hap`
// list the haplotypes; `hap mit|yha` writes haplotype numbers into a
// target locus, and `hap <m1> <m2> <hap> [<thr>]` the phased haplotypes of
// two diallelic markers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "association/haploid.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "linkage/compld.hpp"
#include "numerics/ctables.hpp"
#include "numerics/markerscan.hpp"
#include "scripting/iobuff.hpp"

namespace commands_haploid {

namespace {

using basics::ix;
using basics::missing;

// What the command word says: the routines' mode, the class of its
// markers and the words of the title and messages.
struct Kind {
  std::int32_t mode;
  markerscan::Marker_class markers;
  const char* label;
  const char* markers_word;
};
constexpr Kind mito{haploid::mito_mode, markerscan::Marker_class::mitochondrial,
                    "Mito", "mitochondrial"};
constexpr Kind ylinked{haploid::y_mode, markerscan::Marker_class::ylinked, "Y",
                       "Y-chromosome"};

std::string_view word(int k) {
  if (k < 1 || k > interpreter::narg || ix(k) >= interpreter::words.size()) return {};
  return text::rtrim(interpreter::words[ix(k)]);
}

// The locus list of words first..last into nord and locord, kept to the
// loci for which keep(type code) holds, in their order.
template <class Keep>
void read_list(const std::vector<std::string>& words, int first, int last, Keep keep) {
  using namespace locus_data;
  std::int32_t& nord = interpreter::nord;
  locus_list::loadnam(first, last, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord,
                      locord, 0, 1);
  std::int32_t n = 0;
  for (std::int32_t j = 1; j <= nord; ++j) {
    const std::int32_t k = locord[ix(j)];
    const bool kept = keep(loctyp[ix(k)]);
    if (kept) locord[ix(++n)] = k;
    wloc[ix(k)] = kept ? n : 0;
  }
  nord = n;
}

// The markers of the command's kind, in either genotype store.
auto of_kind(const Kind& kind) {
  return [&kind](std::int32_t code) { return markerscan::in_class(code, kind.markers); };
}

// `mit|yha hap [<mar1> ...]`: every marker of the kind when none is named.
int haplotype_listing(const Kind& kind) {
  std::vector<std::string> words = interpreter::words;
  int last = interpreter::narg;
  if (last <= 2) {
    if (words.size() < 4) words.resize(4, std::string(40, ' '));
    text::assign(words[3], "$h");
    last = 3;
  }
  read_list(words, 3, last, of_kind(kind));
  if (interpreter::nord < 1) {
    outstream::line(std::string("ERROR: No ") + kind.markers_word + " markers to list.");
    return dispatch::ended;
  }
  haploid::haploid_freq(locus_data::view(), interpreter::nord, locus_data::locord, pedigree_data::work,
                        interpreter::plevel, kind.mode);
  return dispatch::ended;
}

int run(const Kind& kind) {
  using namespace interpreter;
  using namespace locus_data;
  if (word(2) == "hap") return haplotype_listing(kind);
  std::int32_t trait = missing;
  locus_list::gettrait(words[2], locus_types::trait, locus_types::trait, nloci, loc, lochash, loctyp,
                       trait, plevel);
  if (trait != missing && !locus_types::istrait(loctyp[ix(trait)])) trait = missing;
  if (trait == missing) {
    outstream::line("ERROR: Need to specify trait locus.");
    return dispatch::ended;
  }
  const std::string dashes(54, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Association of trait " + text::quoted(loc[ix(trait)]) + " with " + kind.label +
                  " haplotypes");
  outstream::line(dashes);
  if (plevel < 1) markerscan::head({.nparam = "Haplos"});

  const bool cat = word(3) == "cat";
  // A quantitative trait is tested by the analysis of variance unless
  // `cat` makes each of its values a category.
  const bool aov = locus_types::isqtrait(loctyp[ix(trait)]) && !cat;
  haploid::Haploid_options o;
  o.trait = trait;
  o.mode = kind.mode;
  o.statistic = assoc_stat_typ == 1 ? ctables::pearson : ctables::gibbs;
  o.iter = iter;
  o.mincnt = mincnt;
  o.plevel = plevel;
  ped_class::Ped_data& ped = pedigree_data::work;
  const auto test = [&](double& pval) {
    if (aov) {
      haploid::haploid_aov(view(), nord, locord, o, ped, statresults::pval);
      pval = statresults::pval;
    } else {
      haploid::haploid_ass(view(), nord, locord, o, ped, pval);
    }
  };
  if (narg == 2 || (narg == 3 && cat)) {
    markerscan::each_marker(text::rtrim(iobuff::lin), {.markers = kind.markers, .best = 5, .plevel = plevel},
                            [&](std::int32_t m, double& stat) {
                              nord = 1;
                              locord[1] = m;
                              test(stat);
                            });
    return dispatch::ended;
  }
  read_list(words, cat ? 4 : 3, narg, of_kind(kind));
  if (nord < 1) {
    outstream::line(std::string("ERROR: No ") + kind.markers_word + " markers in the list.");
    return dispatch::ended;
  }
  test(statresults::pval);
  return dispatch::ended;
}

int do_mit() { return run(mito); }
int do_yha() { return run(ylinked); }

// `hap <mar1> <mar2> <hap> [<thr>]`: the phased haplotypes of two
// diallelic markers as the genotypes of the third.
int phased_pair() {
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t k[3] = {missing, missing, missing};
  for (int w = 0; w < 3; ++w) {
    if (narg >= w + 2)
      locus_list::gettrait(word(w + 2), locus_types::marker, locus_types::marker, nloci, loc, lochash, loctyp, k[w],
                           -1);
  }
  if (k[0] == missing || k[1] == missing || k[2] == missing) {
    outstream::line("ERROR: Need 2 SNPS and a target marker to store haplotypes.");
    return dispatch::ended;
  }
  std::int32_t threshold = 0;
  if (narg >= 5 && !numwords::read_ival(word(5), threshold)) {
    outstream::line("ERROR: The threshold must be an integer.");
    return dispatch::ended;
  }
  ped_class::Ped_data& ped = pedigree_data::work;
  // Every observed allele counts, so that the first allele is the smallest
  // code anyone carries whatever `set wei` says.
  const std::int32_t weighting = allele_frequencies::freq_unweighted;
  freq(locpos[ix(k[0])], loctyp[ix(k[0])], weighting, ped, alleles_class::allele_buffer);
  freq(locpos[ix(k[1])], loctyp[ix(k[1])], weighting, ped, alleles_class::allele_buffer2);
  // Refusals and failed writes are reported where they happen.
  (void)compld::compld(locpos[ix(k[0])], locpos[ix(k[1])], locpos[ix(k[2])], threshold, alleles_class::allele_buffer,
                       alleles_class::allele_buffer2, ped);
  return dispatch::ended;
}

// `hap mit|yha <loc1> ... <locN> <hap>`: the haplotypes of the haploid
// markers written as numbers into the last locus.
int do_hap() {
  using namespace interpreter;
  const std::string_view w2 = word(2);
  const bool y = w2.substr(0, 3) == "yha", m = w2.substr(0, 3) == "mit";
  if (!y && !m) return phased_pair();
  const std::string error = "ERROR: Need at least 2 haploid markers and a target marker to store haplotypes.";
  if (narg < 5) {
    outstream::line(error);
    return dispatch::ended;
  }
  // Haploid loci of every kind (haploid, mitochondrial, Y), the target too.
  read_list(words, 3, narg, [](std::int32_t code) { return locus_types::same_loctyp(code, locus_types::haploid); });
  if (nord < 2) {
    outstream::line(error);
    return dispatch::ended;
  }
  haploid::haploid_freq(locus_data::view(), nord, locus_data::locord, pedigree_data::work, plevel,
                        y ? haploid::y_store_mode : haploid::mito_store_mode);
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("mit", do_mit, true);
  dispatch::add("yha", do_yha, true);
  dispatch::add("hap", do_hap, true);
}

}  // namespace commands_haploid
