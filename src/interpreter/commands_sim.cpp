// `sim`: one declared locus of the loaded dataset replaced by simulated
// values dropped through the real pedigrees.  `sim <mar> [<linked>]
// [<Nall>|<frq>...]` simulates a marker, unlinked or completely linked to a
// marker (with new frequencies, or perfectly informative); `sim <tra> [<h2>]
// [<mar>]` a polygenic trait or one driven by a two-allele locus on a
// marker's inheritance pattern; `sim qtl <tra> <mar> [<h2>]` QTL genotypes
// at a marker consistent with the affection status.  `sim ped <nped>
// <ngen> <minoff> <maxoff>` writes random pedigrees to a scratch file that
// the next `run` reads (and deletes).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "checks/start_genotypes.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/frequency_listings.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "export/simulated_pedigrees.hpp"
#include "foundations/basics.hpp"
#include "foundations/filesys.hpp"
#include "foundations/units.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/pages.hpp"
#include "foundations/status.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "loci/rdfreq.hpp"
#include "pedigree/kinship.hpp"
#include "sampling/simulate.hpp"

namespace commands_sim {

namespace {

using basics::ix;
using interpreter::missing;

// The command loop writes the SNP store's pending columns before every
// command; any still pending could not be written (reported there), and
// nothing is simulated into such a store.
bool settled() { return pedigree_data::work.pending.count == 0; }

const simulate::kinship_fn pedigree_kinship = [](std::int32_t k, std::span<double> a) {
  kinship::kinship(k, pedigree_data::work, a);
};

// A word that reads as a real number (and nothing else).
bool is_number(int w) {
  const std::string s = interpreter::word(w);
  return !s.empty() && numwords::is_strict_real(s);
}

double number(int w) {
  double v = 0.0;
  if (!numwords::read_fval(interpreter::word(w), v)) return 0.0;
  return v;
}

// The linked marker's untyped members get filled-in genotypes consistent
// with their pedigree's typed members, and its frequencies go to
// allele_buffer2.
void prepare_linked(std::int32_t m) {
  using namespace locus_data;
  const std::vector<std::string> one_loc{"", loc[ix(m)]};
  const std::vector<std::int32_t> one_typ{0, loctyp[ix(m)]}, one_pos{0, locpos[ix(m)]};
  std::int32_t problems = 0;
  start_genotypes::start(std::max<std::int32_t>(interpreter::maxtry, 1), 1, one_loc, one_typ, one_pos,
                         pedigree_data::work, alleles_class::allele_buffer2, problems,
                         interpreter::plevel - 2);
  freq(locpos[ix(m)], loctyp[ix(m)], interpreter::freqmode, pedigree_data::work,
       alleles_class::allele_buffer2);
}

// The controlling locus of a linked trait: two alleles with the `set sml`
// frequencies.
void sml_locus(alleles_class::Allele_data& buf) {
  alleles_class::setup_freq(2, buf);
  buf.nall = 2;
  buf.ngtp = 3;
  buf.alleles[1] = 1;
  buf.alleles[2] = 2;
  buf.freqs[1] = interpreter::smlfreq[1];
  buf.freqs[2] = 1.0 - interpreter::smlfreq[1];
  buf.cumfreqs[1] = interpreter::smlfreq[1];
  buf.cumfreqs[2] = 1.0;
  buf.xlinked = 0;
  buf.packed = 0;
}

void table_of(std::int32_t k, alleles_class::Allele_data& buf) {
  using namespace locus_data;
  // The allele=frequency items: the counts of a full table mean nothing
  // for frequencies typed in.
  frequency_listings::wrfreq(outstream::outstr, loc[ix(k)], group[ix(k)], map[ix(k)], locnotes[ix(k)], buf,
                             frequency_listings::wrfreq_list);
}

void report_left_out(std::int32_t n) {
  if (n > 0)
    outstream::line("NOTE:  " + formatter::iw(n, 0) + " pedigree(s) kept their values.");
}

int sim_qtl() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t t = lookup_trait(3, locus_types::affection, locus_types::affection);
  const std::int32_t m = lookup_trait(4, locus_types::marker, locus_types::marker);
  if (t == missing || m == missing) {
    outstream::line("ERROR: Expected binary trait, marker [, h2]");
    return dispatch::ended;
  }
  if (!settled()) return dispatch::ended;
  simulate::Qtl_model model;
  model.pA = smlfreq[1];
  model.pen = {smlpen[1], smlpen[2], smlpen[3]};
  model.h2 = narg >= 5 ? number(5) : 0.5;
  simulate::Qtl_counts counts;
  (void)simulate::wrsimqtl(locpos[ix(t)], locpos[ix(m)], model, pedigree_data::work, pedigree_kinship,
                           plevel, counts);
  return dispatch::ended;
}

// Whether the dataset `run` reads from the pedigrees asked for fits in the
// memory this program may hold (and its member numbers in 32 bits), after
// an ERROR when not.  A member takes about 300 bytes and 8 a data field.
bool fits_in_memory(const simulated_pedigrees::Simped_options& o) {
  const double members = o.pedigrees * simulated_pedigrees::expected_members(o);
  const double memory = pages::holdable_bytes();
  double most = std::numeric_limits<std::int32_t>::max();
  if (memory > 0.0) most = std::min(most, std::floor(memory / (300.0 + 8.0 * o.fields)));
  if (members <= most) return true;
  outstream::line("ERROR: " + formatter::iw(o.pedigrees, 0) + " such pedigrees would hold about " +
                  formatter::iw(static_cast<std::int64_t>(members), 0) + " members; at most about " +
                  formatter::iw(static_cast<std::int64_t>(most), 0) + " can be held.");
  return false;
}

int sim_ped() {
  using namespace interpreter;
  simulated_pedigrees::Simped_options o;
  const std::int32_t n = narg >= 3 ? ival(word(3)) : 0;
  const std::int32_t depth = narg >= 4 ? ival(word(4)) : 0;
  const std::int32_t most = narg >= 6 ? ival(word(6)) : 0;
  o.pedigrees = n >= 1 ? n : 100;
  o.depth = depth >= 1 ? depth : 2;
  o.min_sibship = narg >= 5 ? ival(word(5)) : 0;
  o.max_sibship = most >= 1 ? most : 2;
  o.fields = numloc[4];
  if (!fits_in_memory(o)) return dispatch::ended;
  if (plevel >= 0) {
    outstream::line();
    outstream::line("Simulating " + formatter::iw(o.pedigrees, 0) + " pedigrees of depth " +
                    formatter::iw(o.depth, 0) + " generations with sibship size " +
                    formatter::iw(o.min_sibship, 0) + " to " + formatter::iw(o.max_sibship, 0) + ".");
  }
  int ios = 0;
  mktmpfil(ostr, pedfil, wrkdir, ios);
  if (ios != 0) {
    outstream::line("ERROR: Unable to create new pedigree file!");
    pedfil.assign(path_length, ' ');
    return dispatch::ended;
  }
  if (simulated_pedigrees::simdata(ostr, o) == status::interrupted) {
    (void)units::close(ostr, true);
    delfile(pedfil, -1);
    pedfil.assign(path_length, ' ');
    outstream::line("ERROR: Simulation of pedigrees interrupted; no pedigree file kept.");
    return dispatch::ended;
  }
  if (units::close(ostr) != 0) {
    outstream::line("ERROR: Could not write file " + text::quoted(pedfil) + ".");
    delfile(pedfil, -1);
    pedfil.assign(path_length, ' ');
    return dispatch::ended;
  }
  inline_input = 1;
  return dispatch::ended;
}

int do_sim() {
  using namespace interpreter;
  using namespace locus_data;
  if (key(2) == "ped") return sim_ped();
  if (red == 0) return dispatch::ended;
  if (key(2) == "qtl" && narg >= 4) return sim_qtl();
  const std::int32_t k = lookup_trait(2, 0, 0);
  if (k == missing) {
    outstream::line("ERROR: Need to specify locus to simulate.");
    return dispatch::ended;
  }
  if (!settled()) return dispatch::ended;
  const std::int32_t type = loctyp[ix(k)];
  const bool trait = locus_types::istrait(type);
  const std::string name = std::string(text::trim(word(2)));
  std::int32_t mode = 2;
  double h2 = 0.5;
  int next = 3;
  if (trait) {
    if (narg >= 3 && is_number(3)) {
      h2 = std::clamp(number(3), 0.0, 1.0);
      next = 4;
    }
    mode = 1;
    if (plevel >= 0) {
      std::string l = "Simulating " + text::quoted(name) + " as a trait of heritability " + formatter::fw(h2, 5, 3);
      if (type == locus_types::affection && prevalence != basics::missing_real)
        l += ", prevalence " + formatter::fw(prevalence, 5, 3);
      outstream::line();
      outstream::line(l + ".");
    }
  }
  std::int32_t linked = missing;
  if (next <= narg && !is_number(next)) {
    linked = lookup_trait(next, locus_types::marker, locus_types::marker);
    ++next;
  }
  alleles_class::Allele_data& buf = alleles_class::allele_buffer;
  if (linked != missing) {
    prepare_linked(linked);
    const std::string lname = std::string(text::rtrim(loc[ix(linked)]));
    if (trait) {
      mode = 2;
      sml_locus(buf);
      outstream::line("QTL is completely linked to " + text::quoted(lname) + ".");
    } else if (next <= narg) {
      if (rdfreq::rdfreq(rdfreq::rdfreq_numbers, next, narg, words, buf) != 0) return dispatch::ended;
      outstream::line("Simulating " + text::quoted(name) + " as a " + formatter::iw(buf.nall, 0) +
                      "-allele marker linked to " + text::quoted(text::trim(word(3))) + ".");
    } else {
      mode = 3;
      outstream::line("Simulating " + text::quoted(name) + " as a perfectly informative marker linked to " +
                      text::quoted(lname) + ".");
    }
  } else if (locus_types::isactdip(type)) {
    // An X-linked marker too is its own reference: simulated unlinked.
    mode = 1;
    if (k == fixindex) {
      if (plevel >= 1) {
        outstream::line("NOTE:  Population allele frequencies are prespecified as:");
        table_of(k, alleles_class::fixfreq_buffer);
      }
      alleles_class::copyfreq(alleles_class::fixfreq_buffer, buf);
    } else {
      if (rdfreq::rdfreq(rdfreq::rdfreq_numbers, next, narg, words, buf) != 0) return dispatch::ended;
      if (plevel >= 1) {
        outstream::line("NOTE:  Population allele frequencies specified as:");
        table_of(k, buf);
      }
    }
    if (plevel >= 0)
      outstream::line("Simulating " + text::quoted(name) + " as a " + formatter::iw(buf.nall, 0) +
                      "-allele marker.");
  }
  std::int32_t left_out = 0;
  if (locus_types::isactdip(type)) {
    (void)simulate::wrsim(mode, locpos[ix(k)], linked == missing ? missing : locpos[ix(linked)], buf,
                          alleles_class::allele_buffer2, pedigree_data::work, left_out);
  } else if (trait) {
    (void)simulate::wrsimq(mode, locpos[ix(k)], type, prevalence, h2,
                           linked == missing ? missing : locpos[ix(linked)], buf,
                           alleles_class::allele_buffer2, pedigree_data::work, pedigree_kinship, left_out);
  }
  report_left_out(left_out);
  return dispatch::ended;
}

}  // namespace

void register_commands() { dispatch::add("sim", do_sim); }

}  // namespace commands_sim
