/*
 * Reads association result files line by line and either combines the P-values on each line by
 * Fisher's method or gathers several studies into one table. The first path prints each line again
 * with its result as it goes. The second finds its columns from each file's header, looks markers
 * up in the locus table, turns effects towards the alternate allele and writes only after the last
 * file has been read. It needs the names, notes and hash table of locus_data to be filled
 * beforehand, and it overwrites locus_data::wloc.
 */
#include "export/meta_files.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "export/file_utilities.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "loci/nucleotides.hpp"
#include "numerics/statfuns.hpp"

namespace meta_files {

namespace {

using basics::ix;
using formatter::iw;

constexpr double missing = basics::missing_real;

std::string upper(std::string_view s) {
  std::string r(s);
  // The cast to unsigned char comes first because std::toupper is undefined for negative values,
  // which a plain char may hold.
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// The roles of a result file's columns, in the order they are reported.
enum Role { snp = 0, a1, a2, beta, odds, se, pval, roles };
// Indexed by Role, so both lists must keep the same order; the last enumerator, roles, doubles as
// the number of entries.
constexpr std::array<std::string_view, roles> role_names = {"SNP", "A1", "A2", "BETA", "OR", "SE", "P"};

int role_of(std::string_view w) {
  if (w == "SNP") return snp;
  if (w == "AL1" || w == "A1" || w == "REF") return a1;
  if (w == "AL2" || w == "A2" || w == "ALT") return a2;
  if (w == "BETA") return beta;
  if (w == "OR" || w == "ODDSR" || w == "ODDSRATIO") return odds;
  if (w == "SE" || w == "ASE" || w == "STDERR") return se;
  if (w == "P" || w == "PRB" || w == "PVAL") return pval;
  return -1;
}

// Word numbers start at 1, so 0 means the column was not found. One effect column and one of SE or
// P are enough, because tometasoft derives the effect from an odds ratio and the error from a
// P-value.
bool complete(const std::array<int, roles>& c) {
  return c[snp] > 0 && c[a1] > 0 && c[a2] > 0 && (c[beta] > 0 || c[odds] > 0) && (c[se] > 0 || c[pval] > 0);
}

std::string cut3(std::string_view w) { return text::pad(upper(text::rtrim(w)), 3); }

}  // namespace

bool reversed(std::string_view a1, std::string_view a2, std::string_view ref, std::string_view alt) {
  const std::string x1 = text::pad(a1, 3), x2 = text::pad(a2, 3), r = text::pad(ref, 3),
                    a = text::pad(alt, 3);
  if (x1 == a && x2 == r) return true;
  const std::string c1 = nucleotides::complement(x1), c2 = nucleotides::complement(x2);
  // With reference G and alternate A, a study's T, C complements to A, G and is turned. The last
  // test stops pairs that are their own complement: A, T against reference A and alternate T would
  // otherwise match after complementing although it already agrees.
  return c1 == a && c2 == r && x2 != c1;
}

double se_from_p(double b, double p) {
  // The negated comparison also catches a NaN P-value. For b = 0.392 and p = 0.05, z is about 1.96
  // and the result about 0.2.
  if (b == missing || p == missing || !(p >= 0.0) || p >= 1.0) return 0.0;
  const double z = statfuns::ppnd_upper(0.5 * p);
  return z > 0.0 ? std::fabs(b) / z : 0.0;
}

void fisherp(std::string_view file, std::int32_t col) {
  file_utilities::Text_reader reader(file);
  if (!reader.open()) {
    outstream::line(file_utilities::open_failure(file, reader.ios));
    return;
  }
  fileio::Ioport& port = reader.port;
  int ios = 0;
  std::string line(1024, ' ');
  std::vector<std::string> words(11, std::string(40, ' '));
  int n = 0;
  for (;;) {
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    scanner::args(line, n, words);
    std::int32_t taken = 0;
    double sum = 0.0;
    bool zero = false;
    for (int w = col; w <= n; ++w) {
      const std::string_view s = text::rtrim(words[static_cast<std::size_t>(w)]);
      // Marker names, labels and missing codes among the words are passed over, so they do not add
      // to the degrees of freedom.
      if (numwords::ismiss(s) || !numwords::is_strict_real(s)) continue;
      ++taken;
      double v = 0.0;
      int bad = 0;
      numwords::fval2(s, v, bad);
      // The logarithm does not exist here, so one such value sets the combined P to 0 whatever the
      // others are; it is still counted in taken.
      if (v <= 0.0) {
        zero = true;
      } else {
        sum += std::log(v);
      }
    }
    // For 0.01 and 0.04 the logs sum to about -7.82, giving chi-square 15.65 on 4 df and P about
    // 0.0035. A line without usable P-values gets 1.
    const double p = zero ? 0.0 : taken == 0 ? 1.0 : statfuns::chip(-2.0 * sum, 2 * taken);
    outstream::line(std::string(text::rtrim(line)) + " " + iw(taken, 0) + " " + pstring(p));
  }
}

void tometasoft(std::string_view line, std::int32_t plevel) {
  const std::int32_t nloci = locus_data::nloci;
  for (std::int32_t k = 1; k <= nloci; ++k) locus_data::wloc[ix(k)] = 0;
  const std::int64_t interval = plevel >= 2 ? 10000 : plevel == 1 ? 100000 : 1000000;
  const int nfiles = std::max(0, scanner::countargs(line) - 2);
  const auto cells = static_cast<std::size_t>(nloci + 1) * static_cast<std::size_t>(std::max(nfiles, 1));
  std::vector<double> b(cells, missing), s(cells, missing);
  // One row per locus and one column per file; row 0 stays unused because loci count from 1. With
  // 3 files, locus 2 in file 1 is cell 6.
  auto cell = [&](std::int32_t locus, int file) {
    return static_cast<std::size_t>(locus) * static_cast<std::size_t>(nfiles) + static_cast<std::size_t>(file - 1);
  };
  std::string name(4096, ' ');
  std::string record(4096, ' ');
  std::vector<std::string> head(21, std::string(40, ' '));
  std::vector<std::string> words;
  std::string ref(3, ' '), alt(3, ' ');
  for (int f = 1; f <= nfiles; ++f) {
    (void)scanner::getword(line, f + 2, name);
    const std::string file(text::rtrim(name));
    file_utilities::Text_reader reader(file);
    if (!reader.open()) {
      outstream::line(file_utilities::open_failure(file, reader.ios));
      // The skipped file keeps its column of missing values, so the later studies stay in their
      // places in the output.
      continue;
    }
    fileio::Ioport& port = reader.port;
    int ios = 0;
    // An empty file reads as a header without words.
    fileio::readline(port, record, ios);
    if (ios != 0) record.assign(record.size(), ' ');
    int nh = 0;
    scanner::args(record, nh, head);
    std::array<int, roles> column{};
    bool found = false;
    // The search ends at the first complete set, so the header order decides what is used. In "SNP
    // A1 A2 OR P SE" it stops at P, and the errors are then computed from the P-values.
    for (int w = 1; w <= nh && !found; ++w) {
      std::string& h = head[static_cast<std::size_t>(w)];
      h = text::pad(upper(h), h.size());
      const int r = role_of(text::rtrim(h));
      if (r >= 0) column[static_cast<std::size_t>(r)] = w;
      found = complete(column);
    }
    if (!found) {
      for (int r = 0; r < roles; ++r) {
        if (column[static_cast<std::size_t>(r)] != 0) continue;
        outstream::line("ERROR: Missing " + text::quoted(role_names[static_cast<std::size_t>(r)]) +
                        " column in " + file + ":");
        outstream::line("       " + std::string(text::rtrim(record)));
      }
      continue;
    }
    outstream::line();
    outstream::line("File: " + file);
    outstream::line("Variable   Column");
    for (int r = 0; r < roles; ++r) {
      const int c = column[static_cast<std::size_t>(r)];
      if (c == 0) continue;
      const std::string_view h = text::rtrim(head[static_cast<std::size_t>(c)]);
      outstream::line(text::pad(h.substr(0, std::min<std::size_t>(10, h.size())), 10) + " " + iw(c, 6));
    }
    const int last = *std::max_element(column.begin(), column.end());
    std::int64_t count = 0;
    for (;;) {
      fileio::readline(port, record, ios);
      if (ios != 0) break;
      ++count;
      int n = 0;
      words.assign(static_cast<std::size_t>(last) + 1, std::string(40, ' '));
      scanner::args(record, n, words);
      auto word = [&](int r) -> std::string_view {
        const int c = column[static_cast<std::size_t>(r)];
        return c > 0 && c <= n ? text::rtrim(words[static_cast<std::size_t>(c)]) : std::string_view();
      };
      const std::string_view marker = word(snp);
      // An absent name or one longer than 20 characters is treated like a marker that is not in
      // the table: the line counts towards progress but stores nothing.
      const std::int32_t k = marker.empty() || marker.size() > 20
                                 ? 0
                                 : idhash_class::find_hashtab(marker, locus_data::loc, locus_data::lochash);
      if (k > 0) {
        ++locus_data::wloc[ix(k)];
        nucleotides::get_refalleles(locus_data::locnotes[ix(k)], ref, alt);
        const std::string x1 = cut3(word(a1)), x2 = cut3(word(a2));
        double effect = missing;
        if (column[beta] > 0) {
          effect = fval(word(beta));
        } else {
          const double ratio = fval(word(odds));
          effect = ratio == missing || !(ratio > 0.0) ? missing : std::log(ratio);
        }
        // Changing the sign of a log odds ratio inverts the ratio: 0.693 for 2 becomes -0.693 for
        // 0.5. The error needs no change, since se_from_p uses the absolute effect.
        if (effect != missing && reversed(x1, x2, ref, alt)) effect = -effect;
        const double error = column[se] > 0 ? fval(word(se)) : se_from_p(effect, fval(word(pval)));
        // When a file names a marker twice, the later line replaces the earlier one, while wloc
        // counts both.
        b[cell(k, f)] = effect;
        s[cell(k, f)] = error;
      }
      if (plevel >= 0 && count % interval == 0) {
        const std::string_view t(record);
        outstream::line(file + " Line " + iw(count, 0) + " " + std::string(t.substr(0, 40)));
      }
    }
  }
  // Write the gathered studies, one line per locus that any file named.
  const int u = fileio::newlun();
  std::int64_t markers = 0, statistics = 0;
  if (units::open(u, std::string(metasoft_file), units::Status::whole) != 0) {
    outstream::line("ERROR: Could not write file " + text::quoted(metasoft_file) + ".");
    return;
  }
  std::string out;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (locus_data::wloc[ix(k)] < 1) continue;
    ++markers;
    out.assign(text::rtrim(locus_data::loc[ix(k)]));
    for (int f = 1; f <= nfiles; ++f) {
      const double be = b[cell(k, f)], sd = s[cell(k, f)];
      // Effect and error are given up together, so each study fills exactly two words. The 0 that
      // se_from_p returns for an unusable P-value ends here as NA.
      if (be == missing || !(sd > 0.0) || !std::isfinite(sd) || !std::isfinite(be)) {
        out += " NA NA";
        continue;
      }
      ++statistics;
      out += " " + formatter::gw_readback(be, 12, 4) + " " + formatter::gw_readback(sd, 12, 4);
    }
    units::write(u, out);
    units::write(u, "\n");
  }
  if (units::close(u) != 0) {
    outstream::line("ERROR: Could not write file " + text::quoted(metasoft_file) + ".");
    return;
  }
  outstream::line();
  outstream::line("Wrote data for " + iw(markers, 0) + " markers, " + iw(statistics, 0) + " statistics, to " +
                  std::string(metasoft_file));
}

}  // namespace meta_files
