/*
 * Merges MaCH doses into the loaded dataset in stages whose order matters, working on the global
 * locus table and on the dataset's SNP store. New SNPs are first appended to the locus table while
 * only local column totals grow. The store is then widened, and the counts and the name hash
 * follow once that has worked. Doses come last, tied to SNPs by position alone: dose s of a line
 * belongs to locus nbefore + s. Each line is checked whole, its individual looked up through the
 * ID hash, and its doses called into allele pairs.
 */
#include "foundations/basics.hpp"
#include "input/readmach.hpp"

#include <algorithm>
#include <vector>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/matchid.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "dataset/footprint.hpp"
#include "input/genotype_calls.hpp"
#include "input/reader_common.hpp"

using timelib::clock_ms;
using numwords::is_strict_int;
using numwords::is_strict_real;
using filesys::reclen;

namespace {

using basics::ix;

using formatter::iw;
using outstream::line;
using genotype_calls::dose_call;
using genotype_calls::report_calls;
using reader_common::mach_name;

// The n-th field (1-based) of a line split at commas only; empty when absent.
std::string_view comma_field(std::string_view s, int n) {
  // Adjacent commas count as an empty field, unlike a split at blanks. For "a,b,c" and n = 3, p
  // moves 0, 2, 4 and the result is "c". The result is a view into s and lives no longer than its
  // text.
  std::size_t p = 0;
  for (int k = 1; k < n; ++k) {
    const std::size_t c = s.find(',', p);
    if (c == std::string_view::npos) return {};
    p = c + 1;
  }
  const std::size_t e = s.find(',', p);
  return s.substr(p, e == std::string_view::npos ? s.size() - p : e - p);
}

}  // namespace

std::string reader_common::mach_name(std::string_view field) {
  const std::string_view f = text::trim(field);
  const std::size_t colons = static_cast<std::size_t>(std::count(f.begin(), f.end(), ':'));
  std::string_view name = f;
  // The test is on the zero-based position of a lone colon: "12:345" (position 2) is kept whole,
  // "rs12:A" (position 4) becomes "rs12". The length cut comes afterwards, so a colon beyond the
  // cut still takes part in the choice.
  if (colons > 1 || (colons == 1 && f.find(':') >= 3)) name = f.substr(0, f.rfind(':'));
  return std::string(name.substr(0, std::min(name.size(), locus_data::name_length)));
}

namespace {

// Reads the dose file open on port for the SNPs nbefore+1 .. nloci (maxlen
// the longest line); matched: individuals matched, called: genotypes called.
void rdmachdose(fileio::Ioport& port, double t, std::int32_t nbefore, int maxlen,
                idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped,
                std::int32_t& matched, std::int64_t& called, std::int32_t plevel) {
  using namespace locus_data;
  const std::int64_t start = clock_ms();
  matched = 0;
  called = 0;
  std::int64_t uncalled = 0, outside = 0;  // outside: doses beyond 0..2
  if (reader_common::ensure_idhash(1, ped, hashtab, plevel) != 0) return;
  // Indexed by individual number, which starts at 1, hence the extra element.
  std::vector<std::uint8_t> seen(ix(ped.nobs) + 1, 0);
  const std::int32_t nsnps = nloci - nbefore;
  // Six leading words plus the doses; with no new SNPs a line still needs its six words.
  const std::size_t want = ix(6 + nsnps);
  std::string buf(ix(std::max(maxlen, 1)) + 1, ' ');
  // These are views into buf, so they hold only until the next line is read.
  std::vector<std::string_view> f;
  std::vector<double> dose(ix(nsnps) + 1, 0.0);
  std::int32_t lineno = 0, duplicates = 0, unmatched = 0;
  int ios = 0;
  for (;;) {
    fileio::readline(port, buf, ios);
    if (ios != 0) break;
    ++lineno;
    if (text::len_trim(buf) == 0) continue;
    reader_common::split_fields(buf, want, buf.size(), f);
    // A filled last wanted field shows that the line is long enough. The doses are parsed into a
    // side array first, so a bad dose late in the line leaves no half-updated individual.
    bool ok = !f[want - 1].empty() && is_strict_int(f[4]) && is_strict_int(f[5]);
    for (std::int32_t s = 1; ok && s <= nsnps; ++s) {
      const std::string_view w = f[ix(5 + s)];
      ok = is_strict_real(w);
      // Doses are rounded to single precision before they are compared with the threshold, which
      // can decide a value lying right on it.
      if (ok) dose[ix(s)] = static_cast<float>(fval(w));
    }
    if (!ok) {
      line("ERROR: Line " + iw(lineno, 0) + " of the dose file does not hold two IDs, two words,");
      line("       two integers and " + iw(nsnps, 0) + " doses; skipped.");
      continue;
    }
    // IDs are cut to the width the dataset stores, or a longer one could not match.
    const std::string pid(f[0].substr(0, ped_class::name_length)),
        id(f[1].substr(0, ped_class::name_length));
    const std::int32_t i = matchid::matchid(1, pid, id, ped, hashtab, plevel - 2);
    if (i <= 0) {
      ++unmatched;
      // Below plevel 1 only the first five are named; the total is still reported at the end.
      if (plevel >= 1 || unmatched <= 5) line("NOTE:  Could not match " + pid + "--" + id + ".");
      continue;
    }
    const std::int32_t p = ped.pedno[ix(i)];
    // This comes before the seen test, so individuals of inactive pedigrees count neither as
    // matched nor as duplicates.
    if (ped.actset[ix(p)] < 1) {
      if (plevel >= 1)
        line("NOTE:  Pedigree of " + std::string(text::rtrim(ped.pedigree[ix(p)])) + "--" +
             std::string(text::rtrim(ped.id[ix(i)])) +
             " is not currently active.  Data not updated.");
      continue;
    }
    // A repeated individual counts once in matched, but its doses are still processed below. An
    // uncalled dose there leaves the genotype already stored.
    if (seen[ix(i)] != 0) {
      ++duplicates;
      if (plevel >= 1) line("NOTE:  Duplicate data for individual " + pid + "--" + id);
    } else {
      seen[ix(i)] = 1;
      ++matched;
    }
    for (std::int32_t s = 1; s <= nsnps; ++s) {
      const std::int32_t q = locpos[ix(nbefore + s)];
      if (genotype_calls::dose_outside(dose[ix(s)])) ++outside;
      const int c = dose_call(dose[ix(s)], t);
      if (c == 0) {
        ++uncalled;
        continue;
      }
      // Call 1 gives 1/1, call 2 gives 1/2 and call 3 gives 2/2; 0 was dealt with above.
      const std::int32_t a1 = c == 3 ? 2 : 1, a2 = c == 1 ? 1 : 2;
      if (ped_class::set_geno(i, q, q + 1, ped, a1, a2) == 0) ++called;
    }
    if (plevel >= 1 || (plevel == 0 && lineno % 100 == 1)) {
      line("Read in dosage data for " + iw(matched, 0) + "th individual: " + pid + "--" + id + ".");
    }
  }
  line();
  line("Reading doses took " + iw((clock_ms() - start) / 1000, 0) + " seconds.");
  report_calls(t, called, uncalled);
  if (duplicates > 0) line("Multiple updates for " + iw(duplicates, 0) + " IDs.");
  if (unmatched > 0) line("Failed to match " + iw(unmatched, 0) + " IDs.");
  reader_common::report_outside(outside, "doses outside 0 to 2", false);
  idhash_class::cleanup_hash(hashtab);
}

}  // namespace

int readmach(std::string_view locusfile_in, std::string_view dosefile_in, double t,
             idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped,
             std::array<std::int32_t, 5>& numloc, std::int32_t plevel) {
  using namespace locus_data;
  const std::int64_t start = clock_ms();
  const std::string locusfile(text::trim(locusfile_in)), dosefile(text::trim(dosefile_in));
  // A packed dataset without SNP columns passes, and the store is then rebuilt below because
  // hassnps is not 1.
  if (ped.hassnps == 2 && ped.numloc[1] > 0) {
    line("ERROR: The dataset holds packed SNP genotypes; MaCH doses need the one-byte SNP store.");
    return 1;
  }
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(locusfile, port, "r", ios);
  if (ios != 0) {
    line("ERROR: Could not open .dat file " + text::quoted(locusfile) + ".");
    return 1;
  }
  setupmer(port, plevel);
  std::string buf;
  int maxlen = 0;
  reclen(port, buf, maxlen, -1, false);
  buf.assign(ix(std::max(maxlen, 1)) + 1, ' ');
  const std::int32_t nbefore = nloci;
  const std::array<std::int32_t, 5> numloc_before = numloc;
  // Running totals are kept apart from numloc, so a failed allocation has no counts to undo in
  // ped.
  std::int32_t columns = numloc[1], total = numloc[4], every = 1000;
  std::vector<std::string_view> w;
  for (;;) {
    fileio::readline(port, buf, ios);
    if (ios != 0) break;
    reader_common::split_fields(buf, 2, buf.size(), w);
    if (w[1].substr(0, 6) != "COUNT(") continue;
    // Room is made before nloci advances, because the table vectors are indexed by the new number
    // at once.
    if (nloci >= capacity()) expand_loci(100, plevel);
    const std::int32_t k = ++nloci;
    const std::string name = mach_name(comma_field(text::rtrim(buf), 3));
    loc[ix(k)] = text::pad(name, name_length);
    loctyp[ix(k)] = 33;
    // Each SNP takes two columns, and the negated number of the first is stored. With columns = 10
    // and total = 30, locpos is -11, outpos is 32, and the next SNP starts from 12 and 32.
    locpos[ix(k)] = -(columns + 1);
    columns += 2;
    total += 2;
    outpos[ix(k)] = total;
    locnotes[ix(k)] = text::pad(std::string_view(buf).substr(0, notes_length), notes_length);
    group[ix(k)] = std::string(group_length, ' ');
    map[ix(k)] = missing_value;
    // Progress thins out as the table grows: from a small table, messages come at loci 1001, 1501,
    // 2251 and so on.
    if (plevel > 0 && nloci % every == 1) {
      line("Declaring locus " + iw(nloci, 0) + ": " + name);
      every = every * 3 / 2;
    }
  }
  fileio::close_port(port, ios);
  const std::int32_t fresh = nloci - nbefore;
  if (plevel > 0)
    line("Allocating storage for " + iw(fresh, 0) + " markers * " + iw(ped.nobs, 0) + " individuals = " +
         iw(static_cast<std::int64_t>(fresh) * ped.nobs, 0) + " genotypes.");

  // The store grows first; the counts follow only when it did.
  const std::int32_t keepkind = ped_class::snpstorage;
  // snpstorage is global and selects the kind of store made, so it is set just for this call and
  // put back whether or not the call succeeds.
  ped_class::snpstorage = 1;
  int status = 0;
  // Spare columns may already cover the new SNPs, in which case nothing is reallocated; the max
  // keeps a wider store from shrinking.
  if (columns > ped.numcol[1] || !matrix_class::matrix_active(ped.slocus) || ped.hassnps != 1)
    ped_class::expand_sgeno(std::max(columns, ped.numcol[1]), ped, status);
  ped_class::snpstorage = keepkind;
  if (status != 0) {
    line("ERROR: Could not allocate memory.");
    // Resetting nloci drops the new declarations, and the hash is rebuilt to cover just the
    // earlier names.
    nloci = nbefore;
    numloc = numloc_before;
    lochash_class::make_lochash(nloci, loc, lochash);
    return 1;
  }
  // The caller's counts and the dataset's own must stay equal, so both are set together.
  numloc[1] = columns;
  numloc[4] = total;
  ped.numloc[1] = columns;
  ped.numloc[4] = total;
  lochash_class::make_lochash(nloci, loc, lochash);

  fileio::open_port(dosefile, port, "r", ios);
  if (ios != 0) {
    line("ERROR: Could not open .ped file " + text::quoted(dosefile) + ".");
    return 1;
  }
  line();
  line("MaCH locus file          = " + locusfile);
  line("MaCH pedigree file       = " + dosefile);
  reclen(port, buf, maxlen, -1, false);
  std::int32_t matched = 0;
  std::int64_t called = 0;
  rdmachdose(port, t, nbefore, maxlen, hashtab, ped, matched, called, plevel);
  fileio::close_port(port, ios);
  line("Read in  " + iw(matched, 0) + " individuals genotyped at " + iw(fresh, 0) + " loci");
  line("         " + iw(called, 0) + " nonmissing SNP genotypes (" + reader_common::seconds(start) +
       " s)");
  line(footprint::dataset_occupies(ped));
  line();
  return 0;
}
