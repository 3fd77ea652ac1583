/*
 * Loads one number per locus from a text file into the shared array locstat. readstats builds a
 * name hash and a position hash over the locus table, starts a new statistic through setup_stat,
 * then takes the port line by line: find the locus, pick the value word, store it. Lines that
 * match no locus or give no number are passed over, and the totals are printed at the end.
 */
#include "loci/stats_file.hpp"

#include <algorithm>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "loci/map_files.hpp"

using numwords::isreal;

namespace stats_file {

void readstats(fileio::Ioport& port, std::int32_t column, std::string& line,
               std::vector<std::string>& words, std::int32_t plevel) {
  using namespace locus_data;
  lochash_class::make_lochash(nloci, loc, lochash);
  std::vector<std::string> keys;
  idhash_class::Hash_table maphash;
  lochash_class::make_maphash(nloci, loctyp, group, map, keys, maphash);
  setup_stat("Read in statistics", 0);
  std::int32_t lines = 0, matched = 0, duplicates = 0;
  double largest = -1e99;
  int n = 0;
  for (;;) {
    int ios = 0;
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    ++lines;
    if (plevel >= 2)
      outstream::line(std::to_string(lines) + ": " +
                      std::string(text::rtrim(line.substr(0, std::min<std::size_t>(72, line.size())))));
    scanner::args(line, n, words);
    if (n == 0) continue;
    const std::string_view first = text::trim(words[1]);
    std::int32_t k = idhash_class::find_hashtab(
        text::rtrim(first.substr(0, std::min(first.size(), name_length))), loc, lochash);
    // A name match wins; the position hash is tried when the name fails. The chr prefix is
    // stripped first, so chr7:12345 and 7:12345 look up the same key.
    if (k <= 0) {
      const std::string_view p = map_files::strip_chr(first);
      k = idhash_class::find_hashtab(
          text::rtrim(p.substr(0, std::min(p.size(), lochash_class::mapkey_length))), keys,
          maphash);
    }
    if (k <= 0) continue;
    // Any column below 1 selects the last word. With column 4 and a line of 3 words, at exceeds n
    // and the line is skipped.
    const int at = column >= 1 ? column : n;
    const std::string_view value = at <= n ? text::trim(words[static_cast<std::size_t>(at)])
                                           : std::string_view{};
    if (at > n || !isreal(value)) continue;
    const double v = fval(value);
    const std::size_t s = static_cast<std::size_t>(k);
    // This test must come before the store below. A repeated locus counts as a duplicate, and its
    // later value replaces the earlier one.
    if (locstat[s] != missing_value) ++duplicates;
    // A missing value leaves the locus without a statistic, so it is not
    // counted as matched.
    else if (v != missing_value) ++matched;
    locstat[s] = v;
    largest = std::max(largest, v);
  }
  idhash_class::cleanup_hash(maphash);
  outstream::line();
  outstream::line("Matched up " + std::to_string(matched) + " loci with their statistics.");
  if (duplicates >= 1)
    outstream::line("NOTE:  " + std::to_string(duplicates) + " duplicate statistics.");
  if (largest > 1.0) {
    locstat_typ = 1;
    if (plevel >= 0) outstream::line("NOTE:  Do not look like P-values.");
  }
}

}  // namespace stats_file
