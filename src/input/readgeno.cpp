/*
 * Merges a list of single genotypes into the dataset already in memory. After the optional report
 * header and the skipped lines, one loop splits each line into words, looks up the individual and
 * then the locus through their hash tables, codes the two alleles and passes them to set_geno at
 * the column pair locpos gives. The individual found is kept from line to line, so the lookup runs
 * once for each run of lines with the same ID. In layout 3 the scores are summed per locus during
 * the loop and turned into means after it.
 */
#include "foundations/basics.hpp"
#include "input/readgeno.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/matchid.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "dataset/allele_tokens.hpp"
#include "input/reader_common.hpp"

using comp_ops::isaff;

namespace {

using basics::ix;

using formatter::iw;
using outstream::line;

constexpr std::size_t field_length = 20;
constexpr std::int32_t missing = ped_class::missing_value;

constexpr std::size_t buffer_length = 4096;
constexpr std::int64_t listed_bare = 10;  // lines without alleles named one by one
// Entry 0 is a filler, so that a layout number indexes its own text.
constexpr const char* orders[] = {"", "id locus all1 all2...", "locus id all1 all2...",
                                  "locus id qscore all1 all2..."};

// A marker type alone is not enough: its base kind must be nonzero too.
bool has_genotypes(std::int32_t type) { return locus_types::ismarker(type) && locus_types::basekind(type) != 0; }

}  // namespace

// Both error returns after reading has begun, and the one for the ID hash, come before the first
// set_geno, so a nonzero result leaves the genotypes in ped alone. In layout 3 the per-locus
// statistic has already been reset by then.
int readgeno(const Geno_options& o, fileio::Ioport& port, idhash_class::Hash_table& hashtab,
             ped_class::Ped_data& ped, std::int32_t plevel) {
  using namespace locus_data;
  if (plevel >= 1) {
    line(std::string("Order of fields expected to be: ") + orders[std::clamp(o.layout, 1, 3)]);
    line("Skipping first " + iw(o.skip, 0) + " lines.");
    line();
  }
  std::string buf(buffer_length, ' ');
  int ios = 0;
  std::int64_t line_number = 0;  // of the file, header lines counted
  const bool report = o.layout == 3;
  std::vector<std::int64_t> accepted;
  if (report) {
    setup_stat("Mean Quality Score", 1);
    for (std::int32_t k = 1; k <= nloci; ++k)
      if (locus_types::isactivemarker(loctyp[ix(k)])) locstat[ix(k)] = 0.0;
    accepted.assign(ix(nloci) + 1, 0);
    if (o.scoretest >= 15) {
      outstream::put("Filtering genotypes on GC Score ");
      comp_ops::defpro(o.scoretest, o.threshold, false);
    }
    fileio::readline(port, buf, ios);
    ++line_number;
    if (ios == 0 && std::string_view(buf).substr(0, 8) == "[Header]") {
      for (;;) {
        fileio::readline(port, buf, ios);
        ++line_number;
        if (ios != 0) {
          line("ERROR:  EOF while reading header.");
          return 1;
        }
        if (plevel >= 1) line(text::rtrim(std::string_view(buf).substr(0, 72)));
        if (std::string_view(buf).substr(0, 6) == "[Data]") break;
      }
    } else {
      line("NOTE:  No header encountered in \"" +
           std::string(text::rtrim(std::string_view(buf).substr(0, 60))) + "\"");
      // The line just read may already be data or a line to skip, so the file is read again from
      // its start and the line count starts over.
      fileio::rewind_port(port, ios);
      line_number = 0;
    }
  }
  // Locus names are looked up through this hash, which is rebuilt only when the table has changed
  // since it was made.
  if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);
  if (reader_common::ensure_idhash(2, ped, hashtab, plevel) != 0) return 1;
  // These lines are counted from where the header left off: in layout 3 with a header, the first
  // one skipped is the line after "[Data]".
  for (std::int32_t k = 1; k <= o.skip; ++k) {
    fileio::readline(port, buf, ios);
    ++line_number;
    if (ios != 0) {
      line("ERROR:  EOF at " + iw(k, 0) + "th record.");
      return 1;
    }
  }

  const int idw = o.layout == 1 ? 1 : 2, locw = o.layout == 1 ? 2 : 1;
  // In layout 3 the score is word 3, which moves the alleles to words 4 and 5.
  const int a1w = o.layout == 3 ? 4 : 3;
  // Words are numbered from 1, so entry 0 is unused and five words can be held.
  std::vector<std::string> words(6, std::string(field_length, ' '));
  std::string previous;
  std::int32_t current = 0, individuals = 0, unmatched = 0;
  std::int64_t lines = 0, stored = 0, discarded = 0, bare = 0;  // bare: lines without alleles
  bool first = true;
  for (;;) {
    fileio::readline(port, buf, ios);
    if (ios != 0) break;
    ++line_number;
    ++lines;
    if (plevel >= 0 && lines % 1000000 == 0) line("Reading line " + iw(lines, 0));
    // Blanked for each line, so that a short line cannot show words of the line before it.
    for (std::string& w : words) w.assign(field_length, ' ');
    int n = 0;
    scanner::args(buf, n, words, ' ', 4);
    if (n == 0) continue;
    const std::string id(text::trim(words[ix(idw)]));
    // The flag forces a lookup on the first line even if its ID is empty, which would otherwise
    // equal the empty starting value of previous. The counters below count runs, so an ID that
    // comes back after another one is counted again.
    if (first || id != previous) {
      first = false;
      previous = id;
      current = matchid::matchid(2, "", id, ped, hashtab, 0);
      if (current <= 0) {
        ++unmatched;
        if (plevel >= 1) line("NOTE:  Could not match " + id + ".");
      } else {
        ++individuals;
        if (plevel >= 2) line("Merging genotypes for " + id);
      }
    }
    // An ID that was not found drops the whole run of its lines without another lookup.
    if (current <= 0) continue;
    const std::string_view lname = text::trim(words[ix(locw)]);
    const std::int32_t k = idhash_class::find_hashtab(lname, loc, lochash);
    if (k <= 0) {
      if (plevel >= 3) line("NOTE:  Could not match " + std::string(lname) + ".");
      continue;
    }
    if (!has_genotypes(loctyp[ix(k)])) {
      if (plevel >= 1) line("NOTE:  Skipping " + std::string(lname) + ": the name is no marker locus.");
      continue;
    }
    // A line that stops before its allele words gives no genotype: the one
    // held is kept rather than erased, and the line is named.
    if (n < a1w) {
      if (++bare <= listed_bare)
        line("ERROR: Line " + iw(line_number, 0) + " gives no alleles: the genotype held for " + text::quoted(id) +
             " at " + text::quoted(lname) + " is kept.");
      continue;
    }
    std::int32_t a1 = missing, a2 = missing;
    // Only layouts 1 and 2 get here with three words, as layout 3 needs at least four. The word is
    // taken character by character: "AG" gives A and G, "A" gives A twice, and "12" gives alleles
    // 1 and 2, not allele 12. A longer word leaves both alleles missing.
    if (n == 3) {
      const std::string_view g = text::trim(words[3]);
      if (g.size() == 1) {
        a1 = a2 = allele_tokens::aval(g, 1);
      } else if (g.size() == 2) {
        a1 = allele_tokens::aval(g.substr(0, 1), 1);
        a2 = allele_tokens::aval(g.substr(1, 1), 1);
      }
    } else {
      a1 = allele_tokens::aval(text::trim(words[ix(a1w)]), 1);
      a2 = allele_tokens::aval(text::trim(words[ix(a1w + 1)]), 1);
    }
    if (report) {
      const double score = fval(text::trim(words[3]));
      // A code below 15 means no filter. With a filter, isaff must return 2.0 for the score to
      // pass, and a missing score fails. A dropped line leaves the genotype held before as it was.
      if (o.scoretest >= 15 &&
          (score == basics::missing_real || isaff(score, o.threshold, o.scoretest) != 2.0)) {
        ++discarded;
        continue;
      }
      ++accepted[ix(k)];
      locstat[ix(k)] += score;
    }
    // A genotype is either complete or wholly missing, so one missing allele blanks the other.
    // Unlike a line without alleles, such a pair is still passed on to be stored.
    if (a1 == missing || a2 == missing) {
      a1 = a2 = missing;
    } else {
      ped_class::order_alleles(a1, a2);
    }
    // locpos is the column of the first allele, and the second lies in the next column.
    const std::int32_t q = locpos[ix(k)];
    if (ped_class::set_geno(current, q, q + 1, ped, a1, a2) == 0) ++stored;
  }
  if (report) {
    // Turns the sums into means: accepted scores of 0.5 and 0.7 give 1.2 / 2 = 0.6. The test
    // avoids a division by zero at loci with no accepted line.
    for (std::int32_t k = 1; k <= nloci; ++k)
      if (accepted[ix(k)] >= 1) locstat[ix(k)] /= static_cast<double>(accepted[ix(k)]);
  }
  line();
  line("Updated " + iw(stored, 0) + " genotypes for " + iw(individuals, 0) + " individuals.");
  if (discarded > 0) line("Discarded " + iw(discarded, 0) + " poor quality genotypes.");
  if (unmatched > 0) line("Failed to match " + iw(unmatched, 0) + " IDs.");
  if (bare > listed_bare)
    line("ERROR: " + iw(bare, 0) + " lines gave no alleles, the first " + iw(listed_bare, 0) +
         " listed above; the genotypes held were kept.");
  return 0;
}
