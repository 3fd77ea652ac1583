/*
 * Builds a new locus table and dataset from a text table with one line per SNP and one column per
 * individual. The file is read in passes: one declares a locus for each usable line, the next
 * takes the IDs from the header line and fills in the genotypes. The two passes must skip exactly
 * the same lines, because the k-th line kept is tied to the k-th SNP only by its count. The
 * dataset is assembled apart and replaces ped at the end.
 */
#include "foundations/basics.hpp"
#include "input/readhapmap.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "dataset/allele_tokens.hpp"
#include "dataset/footprint.hpp"
#include "input/reader_common.hpp"

using timelib::clock_ms;
using numwords::fval2;
using filesys::reclen;

namespace {

using basics::ix;

using formatter::iw;
using outstream::line;

// Descriptive columns before the first individual. Split fields count from 0, so the first
// individual is field 11 there, but word 12 in the header's words, which count from 1.
constexpr std::int32_t fixed_columns = 11;

// One allele character of a genotype field; anything but a letter or a
// digit is missing.
std::int32_t allele_of(char c) {
  const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  return ok ? allele_tokens::aval(std::string_view(&c, 1), 1) : ped_class::missing_value;
}

// Whether the fields of a SNP line (split into at least the fixed columns)
// stop before its descriptive columns end: such a line is no SNP.
bool short_line(const std::vector<std::string_view>& f) {
  // The last descriptive field is tested for being empty as well as for being there: a line of ten
  // words has nothing in field 10 and is short.
  return f.size() < ix(fixed_columns) || f[ix(fixed_columns - 1)].empty();
}

}  // namespace

int readhapmap(std::string_view name_in, std::array<std::int32_t, 5>& numloc,
               ped_class::Ped_data& ped, std::int32_t& longnam, std::int32_t& red,
               std::int32_t plevel) {
  using namespace locus_data;
  const std::int64_t start = clock_ms();
  const std::string name(text::trim(name_in));
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(name, port, "r", ios);
  if (ios != 0) {
    line("ERROR: Could not open HapMap style genotype file " + text::quoted(name) + ".");
    return 1;
  }
  std::string buf;
  int maxlen = 0;
  reclen(port, buf, maxlen, -1, false);
  // One buffer serves all the passes, sized from the record length found and never empty.
  buf.assign(ix(std::max(maxlen, 1)), ' ');
  fileio::readline(port, buf, ios);
  if (ios != 0) {
    line("ERROR: Cannot read header of " + text::quoted(name) + ".");
    fileio::close_port(port, ios);
    return 1;
  }
  fileio::rewind_port(port, ios);

  // A new locus table: the automatic variables, then one marker per SNP.
  std::int32_t lines = 0, needed = 0;
  // The locus table is cleared only now, after the header line has proved readable, so the earlier
  // error returns leave it untouched.
  nloci = 0;
  setup_plink(port, lines, needed, 2);
  // Room is made before any locus is declared, since the loop below writes at ++nloci without
  // checking the capacity.
  if (capacity() < lines + 16 + 1) expand_loci(lines + 16 + 1 - capacity(), plevel);
  setup_auto();
  numloc = {0, 0, 0, 0, 0};

  fileio::readline(port, buf, ios);
  if (plevel > 1) line("Header: " + std::string(text::rtrim(std::string_view(buf).substr(0, 72))));
  // A header of 14 words means 3 individuals; one with no more than the fixed columns gives 0.
  const std::int32_t nsamples = std::max(0, scanner::countargs(buf, ' ', 4) - fixed_columns);

  std::vector<std::string_view> f;
  std::int32_t nsnps = 0, lineno = 1;
  for (;;) {
    fileio::readline(port, buf, ios);
    if (ios != 0) break;
    ++lineno;
    // Only the descriptive fields are split here; the genotypes wait for the second pass.
    reader_common::split_fields(buf, fixed_columns, buf.size(), f);
    if (f[0].empty()) continue;
    if (short_line(f)) {
      line("ERROR: Line " + iw(lineno, 0) + " of " + text::quoted(name) + " holds fewer than the " +
           iw(fixed_columns, 0) + " columns that describe a SNP; no locus declared from it.");
      continue;
    }
    const std::int32_t k = ++nloci;
    ++nsnps;
    loc[ix(k)] = text::pad(f[0], name_length);
    // Drops the three-character prefix: "chr7" becomes "7" and "chrX" becomes "X". A field of
    // three characters or fewer gives an empty name.
    const std::string_view chr = f[2].size() > 3 ? f[2].substr(3) : std::string_view{};
    loctyp[ix(k)] = chr == "X" ? 2 : 1;
    group[ix(k)] = text::pad(chr.substr(0, std::min<std::size_t>(2, chr.size())), group_length);
    double bp = 0.0;
    int bad = 0;
    fval2(f[3], bp, bad);
    // Base pairs are stored as megabases, so 1500000 becomes 1.5; a position that is no number
    // becomes missing.
    map[ix(k)] = bad != 0 ? missing_value : bp * 1e-6;
    // Counted in SNPs and not in loci, since k also covers the automatic variables declared first.
    // The SNPs get columns 2, 4, 6 and so on, each with its second allele in the column after.
    locpos[ix(k)] = 2 * nsnps;
    outpos[ix(k)] = 2 * nsnps;
    locnotes[ix(k)] = text::pad(std::string(f[3]) + " (chr " + std::string(chr) + ") " +
                                    std::string(f[1]),
                                notes_length);
  }
  // The last column in use: three SNPs fill columns 2 to 7, and 2 * 3 + 1 = 7.
  numloc[2] = 2 * nsnps + 1;
  numloc[4] = numloc[2];

  line("Pedigree file         = " + name);
  line("Number of loci        = " + iw(nsnps, 0));
  line("Number of individuals = " + iw(nsamples, 0));
  line("Number of genotypes   = " +
       iw(static_cast<std::int64_t>(nsnps) * static_cast<std::int64_t>(nsamples), 0));

  // Built apart from ped, so that a failed allocation leaves the old dataset in place.
  ped_class::Ped_data fresh;
  int status = 0;
  const std::array<std::int32_t, 4> need = {0, 0, numloc[2], 0};
  const std::array<std::int32_t, 4> room = {0, 0, numloc[2] + 4, 2};
  ped_class::setup_peds(nsamples, nsamples, need, room, fresh, status, 0);
  if (status != 0) {
    line("ERROR:  Could not allocate enough memory!");
    fileio::close_port(port, ios);
    return 1;
  }
  // Everything starts as missing, which lets the genotype pass simply pass over any field it
  // cannot use.
  std::fill(fresh.glocus.begin(), fresh.glocus.end(), static_cast<std::int16_t>(ped_class::missing_value));
  std::fill(fresh.plocus.begin(), fresh.plocus.end(), basics::missing_real);

  fileio::rewind_port(port, ios);
  fileio::readline(port, buf, ios);
  {
    std::vector<std::string> words(ix(nsamples + fixed_columns) + 1,
                                   std::string(ped_class::name_length, ' '));
    int n = 0;
    scanner::args(buf, n, words, ' ', 4);
    fresh.num[0] = 0;
    // Every individual becomes a pedigree of one, named by its own ID. With one member each, the
    // running count num[j] is j, starting from num[0] = 0.
    for (std::int32_t j = 1; j <= nsamples; ++j) {
      const std::string& id = words[ix(fixed_columns + j)];
      fresh.pedigree[ix(j)] = id;
      fresh.id[ix(j)] = id;
      fresh.num[ix(j)] = j;
      fresh.nfound[ix(j)] = 1;
      fresh.actset[ix(j)] = 1;
      fresh.pedno[ix(j)] = j;
      longnam = std::max(longnam, static_cast<std::int32_t>(text::len_trim(id)));
      if (plevel > 1) line("Pedigree " + std::string(text::rtrim(id)) + " of size 1");
    }
    fresh.maxsiz = fresh.maxact = nsamples > 0 ? 1 : 0;
  }
  fresh.numloc = {0, 0, numloc[2], 0, numloc[4]};

  std::int64_t nonmissing = 0;
  std::vector<std::string_view> g;
  std::int32_t k = 0;
  for (;;) {
    fileio::readline(port, buf, ios);
    // An interrupt ends the reading but not the function: the SNPs not reached stay missing and
    // the dataset is still installed.
    if (ios != 0 || interrupt::irupt > 0) break;
    reader_common::split_fields(buf, ix(fixed_columns + nsamples), buf.size(), g);
    // The same lines are passed over as in the locus pass; a different test here would shift every
    // later genotype to the wrong SNP.
    if (g[0].empty() || short_line(g)) continue;
    ++k;
    const std::int32_t q = 2 * k;
    for (std::int32_t j = 1; j <= nsamples; ++j) {
      const std::string_view w = g[ix(fixed_columns + j - 1)];
      // "NN" needs its own test, because N is a letter and allele_of would pass it on as an
      // allele.
      if (w.empty() || w == "NN") continue;
      std::int32_t a1 = allele_of(w[0]);
      // A field of one character has no second allele, so it ends up missing.
      std::int32_t a2 = w.size() > 1 ? allele_of(w[1]) : ped_class::missing_value;
      // A field with a character that is no allele stays wholly missing.
      if (a1 == ped_class::missing_value || a2 == ped_class::missing_value) continue;
      ped_class::order_alleles(a1, a2);
      // Columns q and q + 1 match the locpos given to this SNP in the first pass.
      ped_class::glocus_el(fresh, j, q) = static_cast<std::int16_t>(a1);
      ped_class::glocus_el(fresh, j, q + 1) = static_cast<std::int16_t>(a2);
      ++nonmissing;
    }
  }
  fileio::close_port(port, ios);
  ped_class::cleanup_peds(ped);
  ped = std::move(fresh);
  // The names in loc are new, so the hash over them has to be rebuilt before any lookup by name.
  lochash_class::make_lochash(nloci, loc, lochash);

  line("Read in  " + iw(nsamples, 0) + " pedigrees, " + iw(nsamples, 0) + " individuals");
  line("         " + iw(nonmissing, 0) + " nonmissing SNP genotypes (" +
       reader_common::seconds(start) + " s)");
  line(footprint::dataset_occupies(ped));
  line();
  // Set only here, so an error return leaves the caller's value as it was.
  red = 1;
  return 0;
}
