// The third group of `set` keywords: command echo and the prompt, the data
// checks made at `run`, error dropping, the sex marker, sex letters and the
// thresholds of the sex test, the prefix of generated parent IDs, the
// liability classes of Linkage-format files, the imputation level,
// prespecified allele frequencies, the VCF INFO field names, the
// dataset-wide kinship matrix, the layout of pedigree drawings, duplicate
// locus declarations, memory for more loci and the file-storage threshold of
// genotype matrices.  A keyword that none of these takes runs on down the
// chain.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/frequency_listings.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/matrix_class.hpp"
#include "dataset/ped_class.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "kinship/kinship_io.hpp"
#include "kinship/momentibs.hpp"
#include "loci/rdfreq.hpp"
#include "scripting/command_log.hpp"
#include "scripting/iobuff.hpp"

using numwords::locfmt;
using numwords::read_ival;

namespace commands_settings_checks {

namespace {

using formatter::iw;
using interpreter::missing;

using basics::ix;

using interpreter::word;

using interpreter::key;

// A note with an empty line before and after it.
void framed(std::string_view text) {
  outstream::line();
  outstream::line(text);
  outstream::line();
}

// Cuts the word to name_length and pads it to that same width, so that a name stored by `set sex
// mar` or `set lia` is kept at a fixed width. The messages strip the padding again with rtrim.
std::string name_field(const std::string& w) {
  return text::pad(std::string_view(w).substr(0, std::min(w.size(), locus_data::name_length)),
                   locus_data::name_length);
}

// ---------------------------------------------------------------------------
// Echo, prompt, checks and error dropping
// ---------------------------------------------------------------------------

int set_ech() {
  // Only the exact word "off" turns the echo off; anything else turns it on.
  interpreter::echo = word(3) == "off" ? 0 : 1;
  return dispatch::ended;
}

// The prompt is switched on before the words are looked at, so the form without a word, which
// opens the command log, and the form that gives a prompt text both leave it on. Only "off" undoes
// it. A prompt text is cut to its first three characters.
int set_pro() {
  using namespace interpreter;
  prompt = 1;
  if (narg < 3) {
    command_log::openlog(lstr, text::rtrim(logfil), nhis);
  } else if (word(3) == "off") {
    prompt = 0;
  } else {
    iobuff::prompt_string = words[3].substr(0, 3);
  }
  return dispatch::ended;
}

// Three separate switches share this keyword. "sex" must match as a whole word and "nam" by its
// first three letters, and both take their on or off from word 4; otherwise word 3 itself switches
// chek, without a message. In each case anything but "off" means on.
int set_che() {
  using namespace interpreter;
  if (word(3) == "sex") {
    sexchek = word(4) == "off" ? 0 : 1;
    outstream::line(sexchek != 0 ? "Sex checking/imputation on" : "Sex checking/imputation off");
  } else if (key(3) == "nam") {
    namechek = word(4) == "off" ? 0 : 1;
    outstream::line(namechek != 0 ? "Duplicate locus name checking on"
                                  : "Duplicate locus name checking off");
  } else {
    chek = word(3) == "off" ? 0 : 1;
  }
  return dispatch::ended;
}

// The words are shorthands for levels: "off" is 0 and "on" is 2, not 1. Level 1, or any other, has
// to be typed as a number.
int set_err() {
  using namespace interpreter;
  const std::string w = word(3);
  if (w == "off") {
    errdrop = 0;
  } else if (w == "on") {
    errdrop = 2;
  } else {
    errdrop = ival(w);
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// Sex marker, sex letters and the thresholds of the sex test
// ---------------------------------------------------------------------------

int set_sex() {
  using namespace interpreter;
  const std::string k = key(3);
  if (k == "mar") {
    if (narg >= 4) locus_data::sexmarker = name_field(word(4));
    framed("NOTE:  The marker " + text::quoted(text::rtrim(locus_data::sexmarker)) +
           " indicates sex.");
  } else if (k == "cod") {
    // Both letters must be there, since a change of one alone could leave the two sexes with the
    // same code; front() also needs a word that is not empty. Just the first character of each
    // word counts: `set sex cod male female` stores m and f. With fewer words the codes stay and
    // are only reported.
    if (narg >= 5 && !word(4).empty() && !word(5).empty()) {
      sexcode[0] = word(4).front();
      sexcode[1] = word(5).front();
    }
    framed("NOTE:  Sexes written as male=" + text::quoted(sexcode.substr(0, 1)) +
           " female=" + text::quoted(sexcode.substr(1, 1)) + ".");
  } else {
    // Without a subkeyword, words 3 and 4 are the two probabilities. A value above 1 is cut to 1,
    // and one that is not above 0 (NaN included, as it fails the comparison) leaves the setting
    // alone. `set sex 1.5 0` thus sets sexcrit to 1.0 and keeps heterror.
    if (narg >= 3) {
      const double thr = fval(word(3));
      if (thr > 0.0) sexcrit = thr > 1.0 ? 1.0 : thr;
    }
    if (narg >= 4) {
      const double err = fval(word(4));
      if (err > 0.0) heterror = err > 1.0 ? 1.0 : err;
    }
    outstream::line();
    outstream::line("NOTE:  Threshold prob for marker diagnosis of sex " +
                    formatter::fw(sexcrit, 6, 4));
    outstream::line("       Expected X homozygote->heterozygote miscall rate " +
                    formatter::fw(heterror, 6, 4));
    outstream::line();
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// Prefix of generated parent IDs, liability classes
// ---------------------------------------------------------------------------

int set_uns() {
  using namespace interpreter;
  if (narg >= 3) {
    // The prefix is locked while red is not 0. The clear command puts red back to 0, after which a
    // new prefix is accepted. The note below shows the prefix in force, whether or not it was
    // changed.
    if (red != 0) {
      outstream::line();
      outstream::line("Can change prefix only before a dataset is read in.");
    } else {
      const std::string w = word(3);
      // Cut and padded to exactly 8 characters, so a longer prefix loses its tail.
      unspecified = text::pad(std::string_view(w).substr(0, std::min<std::size_t>(w.size(), 8)), 8);
    }
  }
  framed("NOTE:  Dummy IDs for missing parents are prefixed " +
         text::quoted(text::rtrim(unspecified)) + ".");
  return dispatch::ended;
}

int set_lia() {
  using namespace interpreter;
  using namespace locus_data;
  // The affection trait and the liability class only make sense as a pair, so a line that does not
  // name both clears the definition and returns to one class.
  if (narg < 4) {
    afflocus = missing;
    liablocus = missing;
    afftrait.assign(name_length, ' ');
    liabtrait.assign(name_length, ' ');
    nliab = 1;
  } else {
    // The lookups go to local variables first, so that the shared indices change as a pair: if
    // either name fails, both indices become missing and the count returns to 1. The names are
    // stored only when both are found. The report below therefore goes by the indices and not by
    // the names.
    std::int32_t a = missing;
    std::int32_t b = missing;
    locus_list::gettrait(word(3), locus_types::affection, locus_types::affection, nloci, loc,
                         lochash, loctyp, a, 0);
    locus_list::gettrait(word(4), locus_types::quantitative, locus_types::quantitative, nloci,
                         loc, lochash, loctyp, b, 0);
    nliab = ival(word(5));
    if (a == missing || b == missing) {
      afflocus = missing;
      liablocus = missing;
      nliab = 1;
      outstream::line("ERROR: Could not find affection trait or liability class.");
    } else {
      afflocus = a;
      liablocus = b;
      afftrait = name_field(word(3));
      liabtrait = name_field(word(4));
    }
    // There is at least one class: a count of 0 or less is raised to 1.
    if (nliab < 1) nliab = 1;
  }
  outstream::line();
  outstream::line("For Linkage format pedigree files,");
  if (afflocus == missing || liablocus == missing) {
    outstream::line("  No liability class trait defined.");
  } else {
    outstream::line("  Affection trait variable = " + text::quoted(text::rtrim(afftrait)));
    outstream::line("  Liability class variable = " + text::quoted(text::rtrim(liabtrait)));
    outstream::line("  No. of liability classes =" + iw(nliab, 5));
  }
  outstream::line();
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// Imputation level
// ---------------------------------------------------------------------------

int set_imp() {
  using namespace interpreter;
  const std::string w = word(3);
  const std::string k = w.substr(0, 3);
  // The words map to levels: off 0, on 1, ful 2, lan or seq 3, nil -1. Any other word has to be a
  // number, and that number is taken without a range check; the default case of the switch below
  // reports levels that have no text of their own.
  if (w == "off") {
    imp = 0;
  } else if (w == "on") {
    imp = 1;
  } else if (k == "ful") {
    imp = 2;
  } else if (k == "lan" || k == "seq") {
    imp = 3;
  } else if (k == "nil") {
    imp = -1;
  } else {
    // Read into a copy, so that imp is assigned only after the word has been read as a number.
    std::int32_t level = imp;
    if (!read_ival(w, level)) return dispatch::ended;  // the setting stays
    imp = level;
  }
  // Levels from 1 up force the data checks on, overriding an earlier `set che off`. The link runs
  // one way: `set imp lan` gives imp 3 and chek 1, and a later `set imp off` gives imp 0 but
  // leaves chek at 1.
  if (imp >= 1) chek = 1;
  switch (imp) {
    case 0: outstream::line("NOTE:  Imputation off; start genotypes gene-dropped."); break;
    case 1:
      outstream::line("NOTE:  Unequivocal genotypes imputed; start genotypes gene-dropped.");
      break;
    case 2: outstream::line("NOTE:  Imputed start genotypes now printable/saveable."); break;
    case 3:
      outstream::line("NOTE:  Start genotypes to be sequentially imputed by Lange-Goradia.");
      break;
    case -1: outstream::line("NOTE:  No start genotypes to be generated."); break;
    default: outstream::line("NOTE:  Imputation level set to " + iw(imp, 3) + "."); break;
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// Prespecified allele frequencies
// ---------------------------------------------------------------------------

// The frequencies typed after the marker name go into the fixed buffer;
// unnamed ones apply to the observed alleles in their sorted order.  False
// (the old fixed frequencies kept) when the list is refused.
bool set_typed_frequencies(std::int32_t k) {
  using namespace interpreter;
  using namespace locus_data;
  // Both records are shared buffers. The count of the observed alleles overwrites whatever
  // allele_buffer held, so a caller must not rely on its earlier contents after this call.
  alleles_class::Allele_data& observed = alleles_class::allele_buffer;
  alleles_class::Allele_data& fixed = alleles_class::fixfreq_buffer;
  freq(locpos[ix(k)], loctyp[ix(k)], freqmode, pedigree_data::work, observed);
  if (rdfreq::rdfreq(rdfreq::rdfreq_named, 4, narg, words, fixed) != 0) return false;
  // A different number of alleles is only noted, not refused; the code below deals with both a
  // shorter and a longer list.
  if (observed.nall != fixed.nall) {
    outstream::line();
    outstream::line("NOTE:  The marker " + text::quoted(loc[ix(k)]) + " has " +
                    formatter::iw(observed.nall, 0) + " observed alleles but");
    outstream::line("       " + formatter::iw(fixed.nall, 0) +
                    " were specified in the \"set freq\" command.");
  }
  // A code of 0 in the first place marks a list typed without allele names. A list with names
  // keeps its codes as read and skips all of the matching below.
  if (fixed.nall >= 1 && fixed.alleles[1] == 0) {
    const std::int32_t n = std::min(observed.nall, fixed.nall);
    for (std::int32_t i = 1; i <= n; ++i) fixed.alleles[ix(i)] = observed.alleles[ix(i)];
    // Frequencies beyond the observed alleles go to the smallest allele
    // numbers not yet listed, in ascending order, so that no allele has two;
    // the allele added to close the sum keeps its unnamed code 0 ("-") at
    // the end.
    const std::int32_t last = fixed.alleles[ix(fixed.nall)] == 0 && fixed.nall > n
                                  ? fixed.nall - 1 : fixed.nall;
    // next is not reset between rounds, so each new code is larger than the one before and only
    // the first n codes need to be searched for a clash. With observed alleles 2 and 5 and last =
    // 4, the third frequency gets 1 (free), and the fourth skips 2 (used) and gets 3. The codes
    // are then 2, 5, 1, 3, which the sort below turns into 1, 2, 3, 5.
    std::int32_t next = 0;
    for (std::int32_t i = n + 1; i <= last; ++i) {
      bool used = true;
      while (used) {
        ++next;
        used = false;
        for (std::int32_t j = 1; j <= n; ++j) used = used || fixed.alleles[ix(j)] == next;
      }
      fixed.alleles[ix(i)] = next;
    }
    // When no code was made up, the codes are just the observed ones in their own order, and there
    // is nothing to sort or recompute.
    if (last > n) {
      // The record lists its codes in ascending order: each frequency moves
      // with its code, and the cumulative frequencies and the commonest and
      // rarest positions follow.
      std::vector<std::pair<std::int32_t, double>> pairs;
      // Only the first `last` entries are sorted. An added allele with code 0 would otherwise move
      // to the front.
      for (std::int32_t i = 1; i <= last; ++i)
        pairs.emplace_back(fixed.alleles[ix(i)], fixed.freqs[ix(i)]);
      std::sort(pairs.begin(), pairs.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      double c = 0.0;
      for (std::int32_t i = 1; i <= last; ++i) {
        // The record counts its alleles from 1, the vector of pairs from 0.
        fixed.alleles[ix(i)] = pairs[ix(i - 1)].first;
        fixed.freqs[ix(i)] = pairs[ix(i - 1)].second;
        c += fixed.freqs[ix(i)];
        fixed.cumfreqs[ix(i)] = c;
      }
      // The loop stops at last, which may be one short of nall, so the final cumulative frequency
      // is set here. Writing 1.0 outright also keeps rounding in the running sum from leaving the
      // total a little off 1.
      fixed.cumfreqs[ix(fixed.nall)] = 1.0;
      // The sort has moved the frequencies, so positions found earlier no longer hold. The search
      // runs to nall and so takes in an added closing allele. The comparisons are strict, so on a
      // tie the lower position stays.
      fixed.minall = fixed.maxall = 1;
      for (std::int32_t i = 2; i <= fixed.nall; ++i) {
        if (fixed.freqs[ix(i)] > fixed.freqs[ix(fixed.maxall)]) fixed.maxall = i;
        if (fixed.freqs[ix(i)] < fixed.freqs[ix(fixed.minall)]) fixed.minall = i;
      }
    }
  }
  return true;
}

int set_fre() {
  using namespace interpreter;
  using namespace locus_data;
  // There are three forms: no marker only reports the current setting, a marker alone cancels it,
  // and a marker with "obs" or a list of frequencies sets it.
  if (narg >= 3) {
    std::int32_t k = missing;
    locus_list::gettrait(word(3), locus_types::marker, locus_types::xmarker, nloci, loc, lochash,
                         loctyp, k, 0);
    if (k == missing) {
      outstream::line("ERROR: Need to specify marker: " + text::quoted(word(3)) +
                      " is not an eligible marker name.");
      return dispatch::ended;
    }
    if (narg >= 4) {
      if (key(4) == "obs") {
        // The observed frequencies are counted straight into the fixed buffer, where they stay as
        // a snapshot: the report below prints this buffer and does not count again.
        freq(locpos[ix(k)], loctyp[ix(k)], freqmode, pedigree_data::work,
             alleles_class::fixfreq_buffer);
      } else if (!set_typed_frequencies(k)) {
        return dispatch::ended;
      }
      // The index and the name are set only after the frequencies are in place, so a refused list
      // leaves the previous marker in force.
      fixindex = k;
      fixmarker = loc[ix(k)];
    } else {
      // The word only has to name an eligible marker; it is not compared with fixindex. The old
      // name is copied before it is blanked, since the message names the marker whose frequencies
      // are dropped. It is empty if none was set.
      const std::string old = fixindex != missing ? std::string(text::rtrim(fixmarker)) : "";
      fixindex = missing;
      outstream::line("Marker allele frequencies for " + text::quoted(old) +
                      " no longer prespecified.");
      fixmarker.assign(name_length, ' ');
    }
  }
  // The index is kept apart from the locus table and can outlast it: clearing the data sets nloci
  // to 0. The range test keeps such a leftover index from being used on group, map and locnotes.
  if (fixindex != missing && fixindex >= 1 && fixindex <= nloci) {
    const std::size_t f = ix(fixindex);
    outstream::line();
    outstream::line("NOTE:  The marker " + text::quoted(text::rtrim(fixmarker)) +
                    " has prespecified allele frequencies:");
    frequency_listings::wrfreq(outstream::outstr, fixmarker, group[f], map[f], locnotes[f],
           alleles_class::fixfreq_buffer, frequency_listings::wrfreq_list);
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// VCF INFO fields, kinship matrix, pedigree drawings, duplicate loci
// ---------------------------------------------------------------------------

int set_vcf() {
  using namespace interpreter;
  if (narg >= 4) {
    // Words 3 to 6 fill slots 1 to 4, in the order in which the note below lists them.
    for (int i = 1; i <= 4; ++i) vcf_fields[ix(i)] = word(i + 2);
  }
  auto name = [](int i) { return std::string(text::rtrim(interpreter::vcf_fields[ix(i)])); };
  outstream::line();
  outstream::line("NOTE:  When reading external population allele frequencies from a VCF file");
  outstream::line("       alternate allele count =\"" + name(1) + "\",");
  outstream::line("       total allele count     =\"" + name(2) + "\",");
  outstream::line("       heterozygote count     =\"" + name(3) + "\" and");
  outstream::line("       homozygote count       =\"" + name(4) + "\".");
  return dispatch::ended;
}

// The letters A, C and G must stand alone, in either case, while "rid" matches by its first three
// letters. The results of the builders are dropped on purpose, and the command ends in the same
// way whether a matrix was made or not. An unknown word only lists the operations.
int set_kin() {
  using namespace interpreter;
  const std::string w = word(3);
  ped_class::Ped_data& work = pedigree_data::work;
  // The builders and the store report their own failures.
  if (w == "C" || w == "c") {
    (void)kinship_io::setup_bigc(work, plevel);
  } else if (w == "A" || w == "a") {
    (void)kinship_io::setup_biga(work, plevel);
  } else if (w == "G" || w == "g") {
    // The SNP genotypes read and not yet stored go to their store first.
    if (work.pending.count > 0 && pending_snps::settle(work) != status::ok) {
      // The store has to be complete before momentibs works on the dataset, so a failure here ends
      // the command before the matrix is begun.
      outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
      return dispatch::ended;
    }
    (void)momentibs({.mode = momentibs_store}, locus_data::view(), work, plevel);
  } else if (w.substr(0, 3) == "rid") {
    // Starting from the missing value lets one test below catch both a line without a constant and
    // a word that reads as missing. ridge_constant is not touched until a usable number is there.
    double r = basics::missing_real;
    if (narg >= 4 && !numwords::read_fval(word(4), r)) return dispatch::ended;  // reported
    if (r == basics::missing_real) {
      outstream::line("ERROR: Need a ridge constant after \"set kin rid\".");
      return dispatch::ended;
    }
    ridge_constant = r;
    kinship_io::kinridge(ridge_constant, plevel);
  } else if (w == "on") {
    kinship_io::protect_kin(1);
    outstream::line("Kinship matrix persists after utilization.");
  } else if (w == "off") {
    // The protection set by "on" is taken off first, and the matrix is freed after that.
    kinship_io::protect_kin(0);
    kinship_io::free_kin(plevel);
    outstream::line("Kinship matrix storage freed.");
  } else {
    outstream::line("Kinship matrix operations: A, C, G, ridge, on, off.");
  }
  return dispatch::ended;
}

int set_dot() {
  using namespace interpreter;
  // Only the exact word "dot" is handled here; any other word that reaches this handler is passed
  // on for a later one to take.
  if (word(2) != "dot") return dispatch::passed;
  if (narg >= 3) {
    if (key(3) == "fix") {
      dotfixedsep = 1;
      dotcrossings = fval(word(4));
      dotnodesep = fval(word(5));
      dotranksep = fval(word(6));
      dotboxsize = fval(word(7));
      // Zero is a valid value for the line crossings, so only a negative or absent one falls back
      // to 2.0; the three sizes must be above 0. `set dot fix 0 0 1 1` thus keeps 0 crossings,
      // replaces the node separation by 0.1 and takes 1 for the other two.
      if (narg < 4 || dotcrossings < 0.0) dotcrossings = 2.0;
      if (dotnodesep <= 0.0) dotnodesep = 0.1;
      if (dotranksep <= 0.0) dotranksep = 0.5;
      if (dotboxsize <= 0.0) dotboxsize = 0.8;
    } else {
      dotfixedsep = 0;
    }
  }
  // The settings above are made at every print level; a negative plevel only silences this report.
  if (plevel >= 0) {
    outstream::line();
    outstream::line("For Graphviz (dot) pedigree drawings:");
    if (dotfixedsep != 0) {
      outstream::line("  line crossings  " + formatter::fw(dotcrossings, 3, 1));
      outstream::line("  node separation " + formatter::fw(dotnodesep, 3, 1));
      outstream::line("  rank separation " + formatter::fw(dotranksep, 3, 1));
      outstream::line("  symbol size     " + formatter::fw(dotboxsize, 3, 1));
    } else {
      outstream::line("  symbol sizes and placements automatic.");
    }
    outstream::line();
  }
  return dispatch::ended;
}

// "on" and "ski" skip duplicates, "off" and "ver" declare them under a changed name. Any other
// word, or none, changes nothing and only reports the current choice.
int set_app() {
  using namespace interpreter;
  const std::string w = word(3);
  const std::string k = w.substr(0, 3);
  if (k == "ski" || w == "on") {
    skipduploc = 1;
  } else if (k == "ver" || w == "off") {
    skipduploc = 0;
  }
  outstream::line(skipduploc != 0
                      ? "Duplicate locus declarations are skipped."
                      : "Duplicate loci are declared under a modified version of name.");
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// Storage: memory for more loci, file storage of genotype matrices
// ---------------------------------------------------------------------------

int set_mem() {
  using namespace interpreter;
  using namespace locus_data;
  if (narg < 3) {
    outstream::line("Specify space to allocate eg 100m=100 markers.");
    return dispatch::ended;
  }
  ped_class::Ped_data& work = pedigree_data::work;
  // The table must hold every locus asked for on the line together, so the
  // counts of the words add up.
  std::int64_t wanted = nloci;
  // Each word is carried out before the next is read, so when a later word is refused the room
  // made for the earlier ones stays. With nloci at 10, `set mem 100m 50m` takes wanted to 110 and
  // then to 160. The sum is 64-bit, so that the fit test sees the true total and not an overflowed
  // one.
  for (int w = 3; w <= narg; ++w) {
    int n = 0;
    int type = 0;
    if (!locfmt(word(w), n, type)) return dispatch::ended;
    // A count below 1 asks for nothing; skipping it also keeps wanted from shrinking.
    if (n < 1) continue;
    // Column counts are 32-bit: a request beyond them cannot be met.
    if (!locus_data::loci_fit(wanted + n, static_cast<std::int64_t>(work.numcol[4]) + 2LL * n)) {
      outstream::line("ERROR: Cannot allocate space for " + iw(n, 0) + " more loci.");
      return dispatch::ended;
    }
    wanted += n;
    if (wanted > capacity()) {
      // The table grows only by what is lacking: with a capacity of 120 and wanted at 160, by 40
      // loci. Loci already within the capacity need no growth, though their data columns are still
      // added below.
      expand_loci(static_cast<std::int32_t>(wanted - capacity()), plevel);
      // The growth empties the name hash.
      lochash_class::make_lochash(nloci, loc, lochash);
    }
    int status = 0;
    // A trait takes one column and a marker two, one for each allele: 100 traits ask for 100 more
    // columns, 100 markers for 200. numcol[3] counts the trait columns, numcol[1] those of
    // compressed markers and numcol[2] those of the other markers.
    if ((type & locus_types::trait) != 0) {
      outstream::line("Increasing memory allocation to allow " + iw(n, 0) + " traits.");
      ped_class::expand_pheno(work.numcol[3] + n, work, status);
    } else {
      outstream::line("Increasing memory allocation to allow " + iw(n, 0) + " markers.");
      if (locus_types::iscompressed(type)) {
        ped_class::expand_sgeno(work.numcol[1] + 2 * n, work, status);
      } else {
        ped_class::expand_geno(work.numcol[2] + 2 * n, work, status);
      }
    }
  }
  return dispatch::ended;
}

// A threshold of 0 has a meaning of its own: genotypes stay in memory. "def" sets it, and without
// a word the current threshold is only reported.
int set_vir() {
  using namespace interpreter;
  if (narg >= 3) {
    if (key(3) == "def") {
      matrix_class::mthresh = 0;
    } else {
      const double v = fval(word(3));
      constexpr double big = 9.0e18;
      // Converting a NaN or a double outside the 64-bit range to an integer is undefined in C++,
      // so NaN becomes 0 and the rest is held within plus or minus 9.0e18, just inside the limit
      // of about 9.22e18, before the cast. The cast drops fractions: 0.5 becomes 0 and so selects
      // memory.
      matrix_class::mthresh =
          std::isnan(v) ? 0 : static_cast<std::int64_t>(v > big ? big : (v < -big ? -big : v));
    }
  }
  if (matrix_class::mthresh == 0) {
    outstream::line("Always store genotype data in memory.");
  } else {
    outstream::line("Switch to file storage for genotype data when " +
                    iw(matrix_class::mthresh, 0) + " genotypes.");
  }
  return dispatch::ended;
}

}  // namespace

// A new keyword needs its handler added here. It belongs in the list at the end as well only if it
// neither reads genotypes nor rebuilds the dataset, which is why "fre", "kin" and "mem" are absent
// from that list.
void register_commands() {
  dispatch::add_form("set", "ech", set_ech);
  dispatch::add_form("set", "pro", set_pro);
  dispatch::add_form("set", "che", set_che);
  dispatch::add_form("set", "err", set_err);
  dispatch::add_form("set", "sex", set_sex);
  dispatch::add_form("set", "uns", set_uns);
  dispatch::add_form("set", "lia", set_lia);
  dispatch::add_form("set", "imp", set_imp);
  dispatch::add_form("set", "fre", set_fre);
  dispatch::add_form("set", "vcf", set_vcf);
  dispatch::add_form("set", "kin", set_kin);
  dispatch::add_form("set", "dot", set_dot);
  dispatch::add_form("set", "app", set_app);
  dispatch::add_form("set", "mem", set_mem);
  dispatch::add_form("set", "vir", set_vir);
  // The settings read no genotype (the frequency, kinship and memory
  // settings read or rebuild the dataset).
  for (const char* k : {"ech", "pro", "che", "err", "sex", "uns", "lia", "imp", "vcf", "dot", "app", "vir"})
    dispatch::leave_records("set", k, dispatch::always);
}

}  // namespace commands_settings_checks
