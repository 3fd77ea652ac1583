/*
 * Reads a SNP map and then a genotype file holding one character per SNP, and fills, overwrites or
 * compares the genotypes of the loaded dataset. The map pass turns names into locus indices
 * through the name hash and keeps the data line number of each match, which later gives the SNP's
 * column in the genotype rows. The allele pair of each matched SNP is settled between the two
 * passes, so decoding a character needs no further lookup. Rows are tied to individuals through
 * the ID hash, which has to be ready before the genotype pass. Both passes share one port and one
 * line buffer.
 */
#include "foundations/basics.hpp"
#include "input/mergefim.hpp"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/recast_data.hpp"
#include "dataset/matchid.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/percent.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "dataset/valuetext.hpp"
#include "dataset/allele_tokens.hpp"
#include "dataset/footprint.hpp"
#include "input/reader_common.hpp"
#include "loci/nucleotides.hpp"

using timelib::clock_ms;
using allele_frequencies::freq_unweighted;
using numwords::fval2;
using filesys::reclen;

namespace {

using basics::ix;

using formatter::iw;
using outstream::line;
namespace fm = mergefim_modes;

constexpr std::int32_t missing = ped_class::missing_value;
constexpr std::size_t word_length = 40;
constexpr std::int32_t first_column = 36;  // SNP k's digit stands in column 36 + k
// Rows of the discordance table at print levels below 1; from level 1 on the whole list is
// printed.
constexpr std::int32_t listed_at_normal = 11;

// One map line matched to a declared marker. The vector of these stays in map order, so each
// genotype row is read from left to right.
struct Snp {
  std::int32_t locus = 0;
  std::int32_t line = 0;  // map line
  // The alleles that '0' and '2' stand for; both stay 0 until snp_alleles runs after the map pass.
  std::int32_t allele1 = 0, allele2 = 0;
  // Raised in compare mode only, and the sort key of the closing table.
  std::int64_t discordant = 0;
};

// The two allele codes of a matched SNP.
void snp_alleles(Snp& s, const ped_class::Ped_data& ped, alleles_class::Allele_data& buf) {
  using namespace locus_data;
  // A positive position is a column of the allele store, a negative one a column of the SNP store.
  const std::int32_t q = locpos[ix(s.locus)];
  // A digit names no allele, only how many of allele 2 it holds, and the
  // packed store holds each SNP as the places 1 and 2 of its note's two
  // alleles (the reference and the alternate of a "[ref/alt]" note): so the
  // digits map onto those places as they stand, with no note to consult,
  // unlike the readers of files that write allele words (`mer pro`, `mer dos`).
  if (q <= 0 && ped.hassnps == 2) {
    s.allele1 = 1;
    s.allele2 = 2;
    return;
  }
  std::string ref(3, ' '), alt(3, ' ');
  nucleotides::get_refalleles(locnotes[ix(s.locus)], ref, alt);
  // Both alleles are required; a note that yields just one falls through to the dataset's
  // frequencies.
  if (text::len_trim(ref) > 0 && text::len_trim(alt) > 0) {
    s.allele1 = allele_tokens::aval(text::trim(ref), 1);
    s.allele2 = allele_tokens::aval(text::trim(alt), 1);
    return;
  }
  freq(q, loctyp[ix(s.locus)], freq_unweighted, ped, buf);
  if (buf.nall < 1) {
    // Nothing to decode with: numbered alleles.
    s.allele1 = 1;
    s.allele2 = 2;
    return;
  }
  // With two alleles the second is the other one, also when the two are
  // equally frequent (the writer counts the digits on the first).
  s.allele1 = buf.alleles[ix(buf.maxall)];
  // A lone allele serves as both, so the digits 0 to 4 all decode to its homozygote. Of two
  // alleles, maxall 1 gives place 2 and maxall 2 gives place 1. With three or more, only the most
  // and the least frequent can come out of a digit.
  s.allele2 = buf.nall == 1   ? s.allele1
              : buf.nall == 2 ? buf.alleles[ix(buf.maxall == 1 ? 2 : 1)]
                              : buf.alleles[ix(buf.minall)];
}

// Whether a genotype column holds a character that is no code: 0 to 4 are
// genotypes, 5 the missing one, and a blank (or the carriage return of a
// DOS line) stands beyond the end of a short row.
bool outside_codes(char c) { return (c < '0' || c > '5') && c != ' ' && c != '\r'; }

// Takes the codes by value, so the caller's own pair keeps the dataset's order for the printed
// note.
std::pair<std::int32_t, std::int32_t> ordered(std::int32_t a, std::int32_t b) {
  ped_class::order_alleles(a, b);
  return {a, b};
}

}  // namespace

void mergefim::fromfimp(char c, std::int32_t allele1, std::int32_t allele2, std::int32_t& a1,
              std::int32_t& a2) {
  switch (c) {
    case '0':
      a1 = a2 = allele1;
      return;
    case '2':
      a1 = a2 = allele2;
      return;
    case '1':
    case '3':
    case '4':
      a1 = allele1;
      a2 = allele2;
      // allele1 and allele2 follow the note or the frequencies, not the size of the codes. Compare
      // mode tests the pair member by member against a sorted dataset pair, so an unsorted
      // heterozygote would count as a discordance.
      ped_class::order_alleles(a1, a2);
      return;
    default:
      a1 = a2 = missing;
  }
}

int mergefim::mergefim(const Fim_options& o, std::string_view mapfile_in, std::string_view genfile_in,
             idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped, std::int32_t plevel) {
  using namespace locus_data;
  const std::int64_t start = clock_ms();
  const std::string mapfile(text::trim(mapfile_in)), genfile(text::trim(genfile_in));
  line();
  line(o.mode == fm::merge    ? "Merging in FImpute genotype data:"
       : o.mode == fm::update ? "Updating from FImpute genotype data:"
                              : "Comparing current genotypes to FImpute data:");
  line();
  // Tested before the map is read, because the map pass already writes positions and groups into
  // the locus table; a mistyped genotype file name leaves that table untouched.
  if (!reader_common::file_exists(genfile)) {
    line("ERROR: Could not find FImpute genotype output file " + text::quoted(genfile) + ".");
    return 1;
  }
  if (o.idmatch == 2) line("NOTE: Merging individual records based in id only.");
  if (reader_common::ensure_idhash(o.idmatch, ped, hashtab, plevel) != 0) return 1;

  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(mapfile, port, "r", ios);
  if (ios != 0) {
    line("ERROR: Could not open FImpute SNP information file " + text::quoted(mapfile) + ".");
    return 1;
  }
  // wloc counts how many map lines have named each locus in this call, so every slot starts at 0
  // and its earlier contents are lost.
  wloc.assign(ix(capacity()) + 1, 0);
  lochash_class::make_lochash(nloci, loc, lochash);
  std::string buf;
  int maxlen = 0;
  reclen(port, buf, maxlen, -1, false);
  // Sized from the longest record, and still two characters long when reclen reports 0.
  buf.assign(ix(std::max(maxlen, 1)) + 1, ' ');
  fileio::readline(port, buf, ios);
  std::vector<std::string_view> w;
  // The first three header words are the SNP columns and each further word is an array: six words
  // give 3. The number is only reported.
  const std::int32_t chips = ios == 0 ? scanner::countargs(buf) - 3 : -3;
  if (plevel >= 1) {
    line();
    line("Header: " + std::string(text::rtrim(std::string_view(buf).substr(0, 70))));
    line();
  }
  std::vector<Snp> snps;
  std::int32_t lines = 0;
  std::string code(2, ' ');
  while (ios == 0) {
    fileio::readline(port, buf, ios);
    if (ios != 0) break;
    // Counted before any test, so blank, unknown, dropped and repeated lines advance it too.
    // Leaving one out would shift the genotype column of every later SNP.
    ++lines;
    if (plevel >= 3) line(text::rtrim(std::string_view(buf).substr(0, 72)));
    reader_common::split_fields(buf, 3, word_length, w);
    const std::string_view name = w[0].substr(0, std::min(w[0].size(), name_length));
    const std::int32_t k = idhash_class::find_hashtab(name, loc, lochash);
    // Unknown and dropped loci pass without a note; they show only in the gap between the total
    // and the matched count.
    if (k <= 0 || !locus_types::isactive(loctyp[ix(k)])) continue;
    if (!locus_types::ismarker(loctyp[ix(k)]) || locus_types::basekind(loctyp[ix(k)]) == 0) {
      if (plevel >= 0) line("NOTE:  Skipping " + std::string(name) + ": the name is no marker locus.");
      continue;
    }
    // The first line naming a locus wins. A repeat still occupies its column in the genotype rows,
    // but that column is not read.
    if (++wloc[ix(k)] > 1) {
      line("NOTE:  Locus " + std::string(name) + " present more than once in " +
           text::quoted(mapfile) + ".");
      continue;
    }
    snps.push_back({k, lines, 0, 0, 0});
    // A position of 0 counts as not set, and any other is kept. Base pairs become megabases, so
    // 1200 is stored as 0.0012; a word that is no number stores the missing value.
    if (map[ix(k)] == 0.0) {
      double bp = 0.0;
      int bad = 0;
      fval2(w[2], bp, bad);
      map[ix(k)] = bad != 0 ? missing_value : bp * 1e-6;
    }
    // Likewise only a blank group is filled; one already given is not checked against the map.
    if (text::len_trim(group[ix(k)]) == 0) {
      recast_data::chr_convert(o.chrcoding, w[1], code);
      group[ix(k)] = text::pad(code, group_length);
    }
  }
  fileio::close_port(port, ios);
  line();
  line("FImpute SNP map file     = " + mapfile);
  line("Number of arrays/sources = " + iw(chips, 0));
  line("Total number of markers  = " + iw(lines, 0));
  line("Number matched           = " + iw(static_cast<std::int64_t>(snps.size()), 0));
  // With nothing matched the genotype file is not opened, and the call still counts as a success.
  if (snps.empty()) return 0;

  alleles_class::Allele_data fbuf;
  // Done before any genotype is written. The writes of merge and update can change the allele
  // frequencies, and a pair picked later could give the same digit another meaning from one row to
  // the next.
  for (Snp& s : snps) snp_alleles(s, ped, fbuf);
  if (plevel >= 1) {
    std::vector<std::int32_t> names;
    for (std::size_t j = 0; j < std::min<std::size_t>(10, snps.size()); ++j)
      names.push_back(snps[j].locus);
    reader_common::list_markers(names);
  }

  fileio::open_port(genfile, port, "r", ios);
  if (ios != 0) {
    line("ERROR: Could not open FImpute SNP genotype file " + text::quoted(genfile) + ".");
    return 1;
  }
  line("FImpute genotype file    = " + genfile);
  reclen(port, buf, maxlen, -1, false);
  buf.assign(ix(std::max(maxlen, 1)) + 1, ' ');
  fileio::readline(port, buf, ios);
  if (plevel >= 2) {
    line();
    line("Header: " + std::string(text::rtrim(std::string_view(buf).substr(0, 70))));
    line();
  }
  std::int32_t read = 0, unused = 0;
  // In merge and update, handled counts the set_geno calls that returned 0. In compare it counts
  // every matched SNP of every selected individual, missing ones included, and is the base of the
  // percentages.
  std::int64_t handled = 0, concordant = 0, discordant = 0, updateable = 0;
  std::int64_t outside = 0;  // characters that are no genotype code
  while (ios == 0) {
    fileio::readline(port, buf, ios);
    if (ios != 0) break;
    // Only the ID word is split off; the digits are taken from buf by position.
    reader_common::split_fields(buf, 1, word_length, w);
    if (w[0].empty()) continue;
    std::string pid, id(w[0]);
    if (o.idmatch == 1) {
      // Split at the first underscore, so "12_A_3" gives pedigree "12" and ID "A_3". Without an
      // underscore the whole word is the pedigree and the ID is empty.
      const std::size_t u = id.find('_');
      pid = id.substr(0, u);
      id = u == std::string::npos ? std::string() : id.substr(u + 1);
    }
    const std::int32_t i = matchid::matchid(o.idmatch, pid, id, ped, hashtab, plevel);
    if (i <= 0) continue;
    const std::string who = std::string(text::rtrim(ped.id[ix(i)]));
    // Matched individuals of an unselected pedigree are neither written nor compared, only counted
    // for the closing note.
    if (ped.actset[ix(ped.pedno[ix(i)])] < 1) {
      ++unused;
      if (plevel >= 3)
        line("Individual " + text::quoted(who) +
             " is present in the FImpute dataset but currently unselected.");
      continue;
    }
    ++read;
    if (plevel >= 2) line("Reading individual " + who);
    for (Snp& s : snps) {
      const std::size_t col = ix(first_column + s.line - 1);
      // A row that ends early reads as blanks, which decode to missing and are not counted as
      // outside codes.
      const char c = col < buf.size() ? buf[col] : ' ';
      if (outside_codes(c)) ++outside;
      std::int32_t a1 = missing, a2 = missing;
      fromfimp(c, s.allele1, s.allele2, a1, a2);
      const std::int32_t q = locpos[ix(s.locus)];
      if (o.mode == fm::merge) {
        // Merge fills gaps only; a genotype already observed wins over the file.
        if (ped_class::observed(i, q, ped)) continue;
        if (ped_class::set_geno(i, q, q + 1, ped, a1, a2) == 0) ++handled;
        continue;
      }
      if (o.mode == fm::update) {
        // No test of what the dataset holds: the decoded pair is passed on even when it is
        // missing.
        if (ped_class::set_geno(i, q, q + 1, ped, a1, a2) == 0) ++handled;
        continue;
      }
      std::int32_t d1 = missing, d2 = missing;
      // The pair stays missing unless the dataset holds a genotype, so missing on both sides
      // compares equal and counts as concordant.
      if (!ped_class::missing(i, q, ped)) ped_class::get_geno(i, q, q + 1, ped, d1, d2);
      ++handled;
      const auto [x1, x2] = ordered(d1, d2);
      // An observed genotype against a missing character enters none of the three counts, though
      // handled includes it, so the percentages need not add up to 100.
      if (x1 == a1 && x2 == a2) {
        ++concordant;
      } else if (a1 > 0) {
        // The file has a genotype and the dataset lacks one: what a merge would fill in.
        if (d1 <= 0 || d2 <= 0) {
          ++updateable;
        } else {
          ++discordant;
          ++s.discordant;
          if (plevel >= 2) {
            const std::int32_t p = ped.pedno[ix(i)];
            line("NOTE:  Genotype at " + text::quoted(text::rtrim(loc[ix(s.locus)])) + " for " +
                 std::string(text::rtrim(ped.pedigree[ix(p)])) + "--" + who + " FImpute=" +
                 wrgtp(a1, a2, '/', "", 1, 7) + " dataset=" + wrgtp(d1, d2, '/', "", 1, 7) +
                 " ; " + std::string(text::rtrim(locnotes[ix(s.locus)])));
          }
        }
      }
    }
    // Tested after a finished row, so an interrupt leaves no individual half done; the totals then
    // cover the rows read so far.
    if (interrupt::irupt > 0) break;
  }
  fileio::close_port(port, ios);
  line();
  line("Read in  " + iw(read, 0) + " individuals");
  line("         " + iw(handled, 0) + " nonmissing SNP genotypes (" + reader_common::seconds(start) +
       " s)");
  line(footprint::dataset_occupies(ped));
  line();
  if (outside > 0) {
    reader_common::report_outside(outside, "genotype codes other than 0 to 5", false);
    line();
  }
  if (o.mode == fm::compare) {
    line();
    line("Number of concordant genotypes = " + iw(concordant, 0) + " " + wrpercentl(concordant, handled));
    line("Number of discordant genotypes = " + iw(discordant, 0) + " " + wrpercentl(discordant, handled));
    line("Number of updateable genotypes = " + iw(updateable, 0) + " " + wrpercentl(updateable, handled));
    if (discordant > 0) {
      std::vector<std::size_t> order(snps.size());
      std::iota(order.begin(), order.end(), std::size_t{0});
      // Sorts indices rather than the records, and keeps SNPs with equal counts in map order.
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return snps[a].discordant > snps[b].discordant;
      });
      line();
      line("SNP                 Discordant genotypes");
      line("------------------- --------------------");
      const std::size_t shown =
          plevel >= 1 ? order.size() : std::min<std::size_t>(listed_at_normal, order.size());
      for (std::size_t j = 0; j < shown; ++j) {
        const Snp& s = snps[order[j]];
        line(text::pad(text::rtrim(loc[ix(s.locus)]), name_length) + iw(s.discordant, 8) + " " +
             locnotes[ix(s.locus)]);
      }
    }
  }
  if (unused > 0)
    line("NOTE: There were " + iw(unused, 0) + " matched but unused individuals in " +
         text::quoted(genfile) + ".");
  return 0;
}
