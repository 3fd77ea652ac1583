/*
 * Calls genotypes from a table of per-sample probabilities and writes them into the dataset. The
 * work has two stages: who is filled first, mapping each sample position to an individual (0 for
 * none), and then each marker line is read and its triples are stored through that map. The file
 * is read from the top twice, once to count the samples and once for the data, so the count must
 * precede the map and the map the calls.
 */
#include "foundations/basics.hpp"
#include "input/readprobs.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/matchid.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "dataset/allele_tokens.hpp"
#include "dataset/footprint.hpp"
#include "input/genotype_calls.hpp"
#include "input/reader_common.hpp"

using timelib::clock_ms;
using numwords::fval2;
using filesys::iscomment;

namespace {

using basics::ix;

using formatter::iw;
using outstream::line;
using genotype_calls::prob_call;

constexpr std::int32_t missing = ped_class::missing_value;
constexpr std::size_t field_length = 20;
constexpr int max_parse_reports = 4;

// A carriage return counts as a blank, so the last word of a line ending in CR LF carries no stray
// character.
bool sep(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next word of s from pos on (empty at the end); pos moves past it.
std::string_view next_word(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && sep(s[pos])) ++pos;
  const std::size_t b = pos;
  while (pos < s.size() && !sep(s[pos])) ++pos;
  return s.substr(b, pos - b);
}

std::int32_t count_words(std::string_view s) {
  std::size_t pos = 0;
  std::int32_t n = 0;
  while (!next_word(s, pos).empty()) ++n;
  return n;
}

void listed(std::string_view id, bool matched, std::int32_t plevel) {
  if (plevel >= 2) line(formatter::aw(id.substr(0, 25), 25) + " " + (matched ? "y" : "n"));
}

}  // namespace

// Returns 1, with no genotype changed, when the ID file cannot be opened or ensure_idhash fails. A
// run that matches nobody, or that a short line stops, returns 0.
int readprobs(const Probs_options& o, fileio::Ioport& port, int maxlen,
              idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped, std::int32_t plevel) {
  using namespace locus_data;
  const std::int64_t start = clock_ms();
  const std::int32_t lead = o.layout == 1 ? 3 : (o.layout == 2 ? 5 : 3);
  std::string buf(ix(std::max(maxlen, 1)) + 1, ' ');
  int ios = 0;
  // The sample count from the first line that is no comment.
  std::int32_t nsamples = 0;
  for (;;) {
    fileio::readline(port, buf, ios);
    if (ios != 0) break;
    if (iscomment(buf)) continue;
    // Each sample takes three words after the leading ones: a layout 1 line of 9 words gives (9 -
    // 3) / 3 = 2 samples. The max holds a line shorter than the leading columns at 0.
    nsamples = std::max(0, (count_words(text::rtrim(buf)) - lead) / 3);
    break;
  }
  fileio::rewind_port(port, ios);
  // Layout 1 reads past its header again, so that the data loop starts on the line after it; the
  // other layouts stay at the top of the file.
  if (o.layout == 1) {
    do {
      fileio::readline(port, buf, ios);
    } while (ios == 0 && iscomment(buf));
  }
  const std::string header(text::rtrim(buf));

  std::vector<std::int32_t> who(ix(nsamples) + 1, 0);
  std::int32_t matched = 0, errors = 0;
  if (plevel >= 2) {
    line();
    line("Genotyping ID              Matched");
  }
  const std::string idfile(text::trim(o.idfile));
  // A key trait takes precedence over an ID file, and an ID file over the header IDs. With none of
  // these in layout 2 or 3 no branch runs, matched stays 0 and nothing is stored.
  if (o.key < 1 && !idfile.empty()) {
    fileio::Ioport ids;
    fileio::open_port(idfile, ids, "r", ios);
    if (ios != 0) {
      line("ERROR: Could not open file containing IDs " + text::quoted(idfile) + ".");
      return 1;
    }
    const std::int32_t mode = o.key == -2 ? 2 : 1;
    if (reader_common::ensure_idhash(mode, ped, hashtab, plevel) != 0) return 1;
    std::string l(1024, ' ');
    std::vector<std::string_view> w;
    // k counts each line read, comments and blanks included, because a line's place is its sample
    // number. Lines past nsamples are read and ignored.
    for (std::int32_t k = 1;; ++k) {
      fileio::readline(ids, l, ios);
      if (ios != 0) break;
      if (k > nsamples) continue;
      reader_common::split_fields(l, 2, ped_class::name_length, w);
      // The ID is taken from the second field in both modes, so the file keeps its pedigree column
      // even when matching is on the ID alone.
      const std::int32_t i = matchid::matchid(mode, mode == 1 ? w[0] : std::string_view{}, w[1], ped,
                                     hashtab, 0);
      listed(std::string(w[0]) + "--" + std::string(w[1]), i > 0, plevel);
      if (i > 0) {
        who[ix(k)] = i;
        ++matched;
      } else {
        ++errors;
      }
    }
    fileio::close_port(ids, ios);
  } else if (o.key < 1 && o.layout == 1) {
    const std::int32_t mode = o.key == -2 ? 2 : 1;
    if (reader_common::ensure_idhash(mode, ped, hashtab, plevel) != 0) return 1;
    line(mode == 2 ? "Merging on individual IDs."
                   : "Merging on combined pedigree+individual IDs (format ppp-iiii).");
    std::size_t pos = 0;
    // Step over the column titles so that pos stands at the first sample's label. Each label
    // appears three times, so the loop below takes one and passes over two.
    for (std::int32_t s = 1; s <= lead; ++s) next_word(header, pos);
    for (std::int32_t k = 1; k <= nsamples; ++k) {
      const std::string_view id = next_word(header, pos);
      next_word(header, pos);
      next_word(header, pos);
      std::int32_t i = 0;
      if (mode == 2) {
        i = matchid::matchid(2, "", id.substr(0, std::min(id.size(), ped_class::name_length)), ped,
                    hashtab, 0);
      } else {
        const std::size_t dash = id.find('-');
        // Exactly one dash with text on both sides is accepted: "12-7" splits into pedigree 12 and
        // individual 7, while "a-b-7", "-7" and "12-" count as errors.
        if (dash == std::string_view::npos || id.find('-', dash + 1) != std::string_view::npos ||
            dash == 0 || dash + 1 == id.size()) {
          if (++errors <= max_parse_reports) {
            line();
            line("ERROR: Could not parse header string \"" + std::string(id) +
                 "\" into pedigree and individual IDs.");
          }
          listed(id, false, plevel);
          continue;
        }
        i = matchid::matchid(1, id.substr(0, dash), id.substr(dash + 1), ped, hashtab, 0);
      }
      listed(id, i > 0, plevel);
      if (i > 0) {
        who[ix(k)] = i;
        ++matched;
      }
    }
  } else if (o.key >= 1) {
    for (std::int32_t i = 1; i <= ped.nobs; ++i) {
      const double v = ped_class::plocus_el(ped, i, o.key);
      if (v == missing) continue;
      const double k = std::trunc(v);
      // The range is tested on the double, before the cast, so a huge value cannot overflow the
      // integer. A key of 3.7 has been cut to sample 3. When two individuals hold the same number,
      // the later one takes the slot.
      if (k >= 1 && k <= nsamples) {
        who[ix(static_cast<std::int32_t>(k))] = i;
        ++matched;
      } else {
        ++errors;
      }
    }
  }
  line();
  line("Number of individuals genotyped = " + iw(nsamples, 0));
  line("Number matching current dataset = " + iw(matched, 0));
  if (errors > 0) {
    line();
    line("NOTE:  There were " + iw(errors, 0) + " erroneous merge IDs or keys!");
    line();
  }
  if (matched == 0) return 0;
  if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);

  std::int32_t loci = 0, uncoded = 0, unheld = 0, lineno = o.layout == 1 ? 1 : 0;
  std::int64_t calls = 0, outside = 0;
  const std::int32_t namew = o.layout == 2 ? 2 : 1;
  for (;;) {
    fileio::readline(port, buf, ios);
    if (ios != 0) break;
    ++lineno;
    const std::string_view l = text::rtrim(buf);
    if (iscomment(l) || l.empty()) continue;
    std::size_t pos = 0;
    std::string_view name, wa, wb;
    for (std::int32_t c = 1; c <= lead; ++c) {
      const std::string_view w = next_word(l, pos);
      if (c == namew) name = w;
      // The alleles are the last two leading words in each layout: words 2 and 3 of three, or 4
      // and 5 of five.
      if (c == lead - 1) wa = w;
      if (c == lead) wb = w;
    }
    const std::int32_t k =
        idhash_class::find_hashtab(name.substr(0, std::min(name.size(), field_length)), loc, lochash);
    if (k <= 0) continue;
    const std::int32_t type = loctyp[ix(k)];
    if (!locus_types::ismarker(type) || locus_types::basekind(type) == 0) {
      if (plevel >= 0) line("NOTE:  Skipping " + std::string(name) + ": the name is no marker locus.");
      continue;
    }
    const std::int32_t q = locpos[ix(k)];
    const bool packed = q <= 0 && ped.hassnps == 2;
    // The packed store holds the note's alleles as 1 and 2, whatever order
    // the file gives them in.
    std::int32_t a = 1, b = 2;
    const std::string_view ca = wa.substr(0, std::min(wa.size(), field_length)),
                           cb = wb.substr(0, std::min(wb.size(), field_length));
    // A pair that cannot be coded drops the whole line before any sample is touched, so genotypes
    // already held at this marker stay.
    if (packed ? !allele_tokens::packed_allele_pair(ca, cb, locnotes[ix(k)], a, b)
               : !allele_tokens::allele_word_pair(ca, cb, locnotes[ix(k)], a, b)) {
      ++(packed ? unheld : uncoded);
      continue;
    }
    ++loci;
    if (plevel >= 2)
      line("Reading genotype probabilities for " + std::string(text::rtrim(loc[ix(k)])) + " (" +
           std::string(wa.substr(0, 6)) + "/" + std::string(wb.substr(0, 6)) + ")");
    bool complete = true;
    for (std::int32_t s = 1; s <= nsamples; ++s) {
      double p[3] = {0.0, 0.0, 0.0};
      // The three words are consumed even for a sample tied to nobody, which keeps pos in step
      // with s. An unreadable word becomes missing, whereas an absent one ends the line.
      for (double& x : p) {
        const std::string_view w = next_word(l, pos);
        if (w.empty()) complete = false;
        int bad = 0;
        fval2(w, x, bad);
        if (bad != 0) x = missing;
      }
      if (!complete) break;
      const std::int32_t i = who[ix(s)];
      if (i <= 0) continue;
      if (genotype_calls::probs_outside(p[0], p[1], p[2])) ++outside;
      // c is 1 for A/A, 2 for A/B, 3 for B/B and 0 for no call. Probabilities 0.1, 0.2 and 0.7
      // give 3, so both alleles become b.
      const int c = prob_call(p[0], p[1], p[2]);
      // Only the alleles the call names must be known: a monomorphic SNP
      // may leave the other one out (".").
      std::int32_t a1 = c == 3 ? b : a, a2 = c == 1 ? a : b;
      if (c != 0 && a1 > 0 && a2 > 0) {
        ped_class::order_alleles(a1, a2);
        ++calls;
      } else {
        a1 = a2 = missing;
      }
      // The missing pair is written too, so a sample without a call does not keep an earlier
      // genotype. A call counted above is taken back when set_geno returns nonzero; a missing pair
      // was never counted.
      if (ped_class::set_geno(i, q, q + 1, ped, a1, a2) != 0 && a1 != missing) --calls;
    }
    // A short line ends the whole reading, but the samples ahead of the gap and the earlier
    // markers are already stored.
    if (!complete) {
      line("ERROR: Line " + iw(lineno, 0) + " ends before the probabilities of all " +
           iw(nsamples, 0) + " samples; reading stopped.");
      break;
    }
  }
  reader_common::report_uncoded(uncoded);
  reader_common::report_unheld(unheld);
  reader_common::report_outside(outside, "genotypes with a probability outside 0 to 1");
  line();
  line("Read in  " + iw(matched, 0) + " individuals genotyped at " + iw(loci, 0) + " loci");
  line("         " + iw(calls, 0) + " nonmissing SNP genotypes (" + reader_common::seconds(start) +
       " s)");
  line(footprint::dataset_occupies(ped));
  line();
  return 0;
}
