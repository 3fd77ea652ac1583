// Multipoint homozygosity (`mul`): per person over all autosomal markers,
// optionally saving F_roh into a trait, or the runs of homozygosity of the
// cases of a trait mapped against simulated haplotypes.
//   mul
//   mul save|sav <tra>
//   mul <tra> [<c_op> <thr>]
// and homozygosity by descent at one marker, from the pedigree genotype
// sampler, optionally stored into a trait:
//   hbd <mar> [<tra>]

#include <cstdint>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/genetic_maps.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "linkage/homozygosity.hpp"
#include "pedigree/kinship.hpp"
#include "sampling/hbd.hpp"

namespace commands_mul {

namespace {

using basics::ix;
using basics::missing;

// The words only settle which of two reports runs. If trait is still missing after parsing,
// globhom prints the per-person table; otherwise mulhom handles the cases of that trait. "mul
// save" with no third word leaves target missing too, so it gives the same table as "mul" alone
// and stores nothing.
int do_mul() {
  using namespace interpreter;
  using namespace locus_data;
  // At most one of target and trait gets set, because the save form and the trait form are
  // separate branches. Both hold locus indices, not column positions.
  std::int32_t target = missing;
  std::int32_t trait = missing;
  int code = 0;
  double threshold = basics::missing_real;
  const std::string second = narg >= 2 ? std::string(text::rtrim(words[ix(2)])) : std::string();
  // The whole word is compared, so a trait called "sav" or "save" cannot be chosen as the case
  // trait here.
  if (second == "sav" || second == "save") {
    if (narg >= 3)
      locus_list::gettrait(words[ix(3)], locus_types::quantitative, locus_types::quantitative, nloci, loc, lochash,
                           loctyp, target, plevel);
  } else if (narg >= 2) {
    // No message is needed on false, since the lookup has already reported the unreadable
    // threshold.
    if (!locus_list::getbin(2, narg, words, nloci, loc, lochash, loctyp, trait, code, threshold))
      return dispatch::ended;
  }
  // The per-person table reads SNPs still held as .bed records from the
  // records; everything else finds the store's columns written.
  if (pedigree_data::work.pending.count > 0 &&
      (trait != missing || !homozygosity::globhom_reads_records(pedigree_data::work)) &&
      pending_snps::settle(pedigree_data::work) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return dispatch::ended;
  }
  if (trait == missing) {
    const std::string dashes(52, '-');
    outstream::line();
    outstream::line(dashes);
    outstream::line("Overall marker homozygosity in all typed individuals");
    outstream::line(dashes);
    // The minimum run is divided by mapconstant for display only; globhom receives long_roh
    // undivided. With a mapconstant of 100, for instance, a long_roh of 250 would be shown as 2.5.
    outstream::line("Minimum run of homozygosity used: " + formatter::fw(long_roh / genetic_maps::mapconstant, 12, 6) +
                    " " + std::string(text::rtrim(genetic_maps::mapunitname[ix(genetic_maps::mapunits)])) + ".");
    homozygosity::Globhom_options o;
    o.minrun = long_roh;
    o.plevel = plevel;
    if (target != missing) {
      outstream::line("Writing F_roh to " + text::quoted(loc[ix(target)]));
      // The routine writes by column, so the locus index must go through locpos first. Without a
      // target the option keeps its default.
      o.target = locpos[ix(target)];
    }
    homozygosity::globhom(pedigree_data::work, o);
    return dispatch::ended;
  }
  const std::string dashes(55, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Runs of marker homozygosity in cases of trait " + text::quoted(loc[ix(trait)]));
  outstream::line(dashes);
  if (code >= 15 && code <= 22) comp_ops::defpro(code, threshold, true);
  homozygosity::Mulhom_options o;
  // As with the save target, this is the column from locpos, while the title above uses the locus
  // index to find the name.
  o.traitcol = locpos[ix(trait)];
  o.code = code;
  o.threshold = threshold;
  o.iter = iter;
  o.mincnt = mincnt;
  o.plevel = plevel;
  homozygosity::Mulhom_result result;
  homozygosity::mulhom(pedigree_data::work, o, result);
  return dispatch::ended;
}

// Both names are looked up before anything is printed. Pending SNPs are then settled, allele
// frequencies estimated from the stored genotypes, and the sampler run with those frequencies.
int do_hbd() {
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t marker = missing;
  std::int32_t trait = missing;
  if (narg >= 2)
    locus_list::gettrait(words[ix(2)], locus_types::marker, locus_types::marker, nloci, loc, lochash, loctyp, marker,
                         plevel);
  // The storage trait is optional: if the lookup finds none, the estimates are still made but no
  // column is passed on.
  if (narg >= 3)
    locus_list::gettrait(words[ix(3)], locus_types::quantitative, locus_types::quantitative, nloci, loc, lochash,
                         loctyp, trait, plevel);
  // The missing test has to come first, because loctyp must not be indexed with the missing value.
  // An iter below 1 also ends here, with the same message, so the sampler always gets at least one
  // iteration.
  if (marker == missing || !locus_types::isautosomal(loctyp[ix(marker)]) || iter < 1) {
    outstream::line("ERROR: Need to specify marker.");
    return dispatch::ended;
  }
  // Unlike mul, no form of this command works from the records, so any pending SNPs must be
  // settled before freq runs. With a count of zero, settle is not called.
  if (pedigree_data::work.pending.count > 0 && pending_snps::settle(pedigree_data::work) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return dispatch::ended;
  }
  const std::string dashes(55, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Estimated homozygosity-by-descent at locus " + text::quoted(loc[ix(marker)]));
  outstream::line(dashes);
  std::int32_t column = missing;
  if (trait != missing) {
    outstream::line("Writing HBD to " + text::quoted(loc[ix(trait)]));
    column = locpos[ix(trait)];
  }
  // This is a reference to the program's shared allele buffer, not a copy: freq overwrites what an
  // earlier command left there, and wrhbd then reads the same object.
  auto& alleles = alleles_class::allele_buffer;
  freq(locpos[ix(marker)], loctyp[ix(marker)], freqmode, pedigree_data::work, alleles);
  // ntyped is known only once freq has run, so this message appears beneath the title already
  // printed.
  if (alleles.ntyped < 1) {
    outstream::line("No genotyped individuals.");
    return dispatch::ended;
  }
  hbd::wrhbd(locpos[ix(marker)], column, iter, burnin, alleles, pedigree_data::work, kinship::kinship, plevel);
  return dispatch::ended;
}

}  // namespace

// Only mul gets a leave_records entry, which is why do_mul must itself decide whether pending
// records need settling.
void register_commands() {
  dispatch::add("mul", do_mul, true);
  dispatch::add("hbd", do_hbd, true);
  // mul reads the records for its per-person table and writes the columns
  // itself for anything else.
  dispatch::leave_records("mul", "", dispatch::always);
}

}  // namespace commands_mul
