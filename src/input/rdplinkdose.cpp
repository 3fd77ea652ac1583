/*
 * Merges a dosage file into an existing dataset in one pass over the file. The header's ID pairs
 * are first resolved to dataset rows in `who`; each later line is then looked up as a locus and
 * its doses are sent through that table, sample by sample. An active diploid locus gets hard
 * genotypes by way of dose_call and set_geno, a quantitative trait the numbers themselves. A line
 * that cannot be used is passed over, so only a failed ID hash makes the result nonzero.
 */
#include "foundations/basics.hpp"
#include "input/rdplinkdose.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "dataset/allele_tokens.hpp"
#include "dataset/footprint.hpp"
#include "input/genotype_calls.hpp"
#include "dataset/matchid.hpp"
#include "input/reader_common.hpp"

using timelib::clock_ms;
using numwords::fval2;

namespace {

using basics::ix;

using formatter::fw;
using formatter::iw;
using outstream::line;
using genotype_calls::dose_call;
using genotype_calls::report_calls;

// Cut applied to the header's IDs and, on data lines, to the locus name and the allele words; the
// dose fields are split at full length.
constexpr std::size_t field_length = 20;

// A dose field as a number; missing when it is none.
double dose_of(std::string_view w) {
  double d = 0.0;
  // 0.0 is a real dose (no copy of A1), so a failed conversion is told by this flag and not by the
  // value.
  int bad = 0;
  fval2(w, d, bad);
  return bad != 0 ? ped_class::missing_value : d;
}

}  // namespace

int rdplinkdose(fileio::Ioport& port, double t, int maxlen, idhash_class::Hash_table& hashtab,
                ped_class::Ped_data& ped, std::int32_t plevel) {
  using namespace locus_data;
  const std::int64_t start = clock_ms();
  // Key 1 here and in the matchid call below must agree: both mean pedigree plus individual ID.
  if (reader_common::ensure_idhash(1, ped, hashtab, plevel) != 0) return 1;
  std::string buf(ix(std::max(maxlen, 1)) + 1, ' ');
  int ios = 0;
  fileio::readline(port, buf, ios);
  std::vector<std::string_view> f;
  reader_common::split_fields(buf, buf.size(), field_length, f);
  while (!f.empty() && f.back().empty()) f.pop_back();
  // Three label fields, then two per sample: the 7 fields SNP A1 A2 F1 P1 F1 P2 give (7 - 3) / 2 =
  // 2, and an unpaired last field is dropped by the division. An unread header gives 0 samples and
  // so the early return below.
  const std::int32_t nsamples =
      ios == 0 ? std::max<std::int32_t>(0, (static_cast<std::int32_t>(f.size()) - 3) / 2) : 0;

  std::vector<std::int32_t> who(ix(nsamples) + 1, 0);
  std::int32_t matched = 0;
  if (plevel >= 2) {
    line();
    line("Genotyping ID              Matched");
  }
  for (std::int32_t j = 1; j <= nsamples; ++j) {
    const std::string_view p = f[ix(3 + 2 * (j - 1))], id = f[ix(4 + 2 * (j - 1))];
    who[ix(j)] = matchid::matchid(1, p, id, ped, hashtab, 0);
    if (who[ix(j)] > 0) ++matched;
    if (plevel >= 2) {
      line(formatter::aw(std::string(text::trim(p)) + "--" + std::string(text::trim(id)), 25) + " " +
           (who[ix(j)] > 0 ? "y" : "n"));
    }
  }
  line();
  line("Number of individuals genotyped = " + iw(nsamples, 0));
  line("Number matching current dataset = " + iw(matched, 0));
  // No sample has a row to write to, so the doses are left unread; this still counts as success.
  if (matched == 0) return 0;
  if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);

  std::int64_t called = 0, uncalled = 0, values = 0;  // genotype calls; trait values
  std::int64_t outside = 0;                             // doses beyond 0..2
  std::int32_t loci = 0, uncoded = 0, unheld = 0, lineno = 1;
  const std::size_t want = ix(3 + nsamples);
  for (;;) {
    fileio::readline(port, buf, ios);
    if (ios != 0 || text::len_trim(buf) == 0) break;
    ++lineno;
    reader_common::split_fields(buf, want, buf.size(), f);
    const std::int32_t k = idhash_class::find_hashtab(f[0].substr(0, field_length), loc, lochash);
    if (k <= 0) continue;
    // The last wanted field is empty when the line runs short. Testing it before any store means
    // such a line writes nothing, rather than the doses of its first samples.
    if (f[want - 1].empty()) {
      line("ERROR: Line " + iw(lineno, 0) + " holds fewer than " + iw(nsamples, 0) +
           " doses; skipped.");
      continue;
    }
    const std::int32_t type = loctyp[ix(k)];
    const std::int32_t q = locpos[ix(k)];
    const bool packed = q <= 0 && ped.hassnps == 2;
    // The packed store holds the note's alleles as 1 and 2, whatever order
    // the file gives them in.
    std::int32_t a1 = 1, a2 = 2;
    const std::string_view w1 = f[1].substr(0, field_length), w2 = f[2].substr(0, field_length);
    // A locus that is no marker skips the allele lookup and keeps 1 and 2, which the trait branch
    // does not use.
    if (locus_types::ismarker(type) &&
        (packed ? !allele_tokens::packed_allele_pair(w1, w2, locnotes[ix(k)], a1, a2)
                : !allele_tokens::allele_word_pair(w1, w2, locnotes[ix(k)], a1, a2))) {
      ++(packed ? unheld : uncoded);
      continue;
    }
    ++loci;
    if (plevel >= 2) {
      line("Reading genotype probabilities for " + std::string(text::rtrim(loc[ix(k)])) + " (" +
           std::string(f[1].substr(0, 6)) + "/" + std::string(f[2].substr(0, 6)) + ")");
    }
    if (locus_types::isactdip(type) && locus_types::isactive(type)) {
      for (std::int32_t j = 1; j <= nsamples; ++j) {
        const std::int32_t i = who[ix(j)];
        if (i <= 0) continue;
        const double d = dose_of(f[ix(2 + j)]);
        if (genotype_calls::dose_outside(d)) ++outside;
        const int c = dose_call(d, t);
        // c of 1, 2 or 3 stands for A1/A1, A1/A2 or A2/A2: with t = 0.1 a dose of 1.95 exceeds 1.9
        // and gives a1 a1, 1.05 gives a1 a2, 0.03 gives a2 a2. An allele coded 0 or below spoils
        // only the calls that need it.
        std::int32_t x = c == 3 ? a2 : a1, y = c == 1 ? a1 : a2;
        if (c == 0 || x <= 0 || y <= 0) {
          ++uncalled;
          continue;
        }
        ped_class::order_alleles(x, y);
        if (ped_class::set_geno(i, q, q + 1, ped, x, y) == 0) {
          ++called;
        } else {
          ++uncalled;
        }
      }
    } else if (type == locus_types::quantitative) {
      for (std::int32_t j = 1; j <= nsamples; ++j) {
        const std::int32_t i = who[ix(j)];
        if (i <= 0) continue;
        const double d = dose_of(f[ix(2 + j)]);
        // Written even when d is missing, so an unreadable dose replaces a trait value already
        // there; a genotype left without a call above is not written.
        ped_class::plocus_el(ped, i, q) = d;
        if (d != ped_class::missing_value) ++values;
      }
    }
  }
  reader_common::report_uncoded(uncoded);
  reader_common::report_unheld(unheld);
  reader_common::report_outside(outside, "doses outside 0 to 2");
  line();
  line("Reading doses took " + iw((clock_ms() - start) / 1000, 0) + " seconds.");
  report_calls(t, called, uncalled);
  line("Read in  " + iw(matched, 0) + " individuals genotyped at " + iw(loci, 0) + " loci");
  line("         " + iw(called + values, 0) + " nonmissing SNP genotypes (" + reader_common::seconds(start) +
       " s)");
  line(footprint::dataset_occupies(ped));
  line();
  return 0;
}
