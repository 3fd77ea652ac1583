/*
 * Reads a case file in two passes over the same port. The first looks at the first word of each
 * line only, to count the records, the runs of one ID and the longest run; the second, after a
 * rewind, fills a dataset allocated at those sizes. Both passes must therefore agree on which
 * lines are records, and any difference in the counts ends in a read error. Everything is built in
 * `fresh`, which takes the place of the caller's dataset as the last step, so a failed read leaves
 * that dataset as it was.
 */
#include "input/readcases.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "dataset/categorical_data.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "dataset/allele_tokens.hpp"
#include "dataset/footprint.hpp"
#include "input/reader_common.hpp"

using timelib::clock_ms;
using numwords::fval2;

namespace {

using basics::missing;
constexpr std::size_t idlen = ped_class::name_length;
// Width of the ID and sex words and of a trait value. The second pass compares IDs after this cut,
// so neighbouring IDs that differ only past 20 characters fall into one pedigree.
constexpr std::size_t fieldlen = 20;
// Limit on the field count messages; nwarn goes on counting beyond it and also includes the
// skipped lines.
constexpr int max_reported = 25;

using basics::ix;

using reader_common::seconds;

using reader_common::sex_code;

// False only for a read failure. A file that ends within the skipped lines gives true, leaving the
// caller's own reading to find no records; lineno counts just the lines really read.
bool skipped_lines(fileio::Ioport& port, std::string& line, std::int32_t skip, std::int32_t& lineno) {
  int ios = 0;
  for (std::int32_t k = 0; k < skip; ++k) {
    fileio::readline(port, line, ios);
    if (ios == -1) return true;
    if (ios != 0) return false;
    ++lineno;
  }
  return true;
}

void read_error() { outstream::line("ERROR: Unable to read the case file."); }

void contiguous(std::string_view id) {
  outstream::line("NOTE:  Contiguous duplicate records for ID \"" + std::string(text::trim(id)) + "\"");
}

}  // namespace

int readcases(fileio::Ioport& port, std::int32_t hasid, std::int32_t hassex, std::int32_t skip,
              const std::array<std::int32_t, 5>& numloc, const std::vector<std::int32_t>& coltyp,
              const std::vector<std::string>& locnotes, ped_class::Ped_data& ped,
              std::int32_t& longnam, std::int32_t maxlen, std::int32_t& nwarn, std::int32_t plevel) {
  (void)locnotes;
  const std::int64_t start = clock_ms();
  nwarn = 0;
  longnam = 1;
  // Column numbers count from 1, with 0 for an absent column. With ID and sex and numloc[4] = 5,
  // idcol is 1, scol 2, first 3 and expected 7; with neither, first is 1 and expected 5.
  const std::int32_t idcol = hasid != 0 ? 1 : 0;
  const std::int32_t scol = hassex != 0 ? idcol + 1 : 0;
  const std::int32_t first = idcol + (hassex != 0 ? 1 : 0) + 1;
  const std::int32_t expected = first - 1 + numloc[4];
  // The same mode goes to the screening and to the word splitting of the second pass, which keeps
  // their first words alike.
  const int mode = hasid != 0 ? 4 : 5;

  // 2. Screening: runs of one ID and the largest of them.
  int ios = 0;
  std::int32_t lineno = 0;
  // The screening pass needs only the first word; a short buffer that still
  // reaches it past leading blanks keeps the pass cheap on wide files.
  std::string line(ix(std::clamp<std::int32_t>(maxlen, 20, 512)), ' '), word(fieldlen, ' ');
  fileio::rewind_port(port, ios);
  if (ios != 0 || !skipped_lines(port, line, skip, lineno)) {
    read_error();
    return 1;
  }
  std::string current(fieldlen, ' ');
  // screened_lines starts from the skipped lines, so that an error names the line's place in the
  // file.
  std::int32_t runs = 0, records = 0, run = 0, largest = 0, screened_lines = lineno;
  bool bom = false, header = false, nul = false;
  while (true) {
    // The first word wherever it begins: the second pass, reading whole
    // lines, must meet the records counted here.
    reader_common::first_word(port, line, word, mode, bom, header, nul, ios);
    if (ios == -1) break;
    if (ios != 0) {
      read_error();
      return 1;
    }
    ++screened_lines;
    if (nul) {
      reader_common::nul_error("case file", screened_lines);
      return 1;
    }
    // The second pass repeats these tests; a change to one has to be made in both, or n and
    // records part ways.
    if (text::len_trim(word) == 0 || word[0] == '!' || word[0] == '#') continue;
    ++records;
    // Only neighbouring records are joined: the IDs A A B A make 3 runs, 4 records and a largest
    // run of 2, the last A opening a pedigree of its own. Without IDs each record is a run of 1.
    if (hasid != 0 && runs > 0 && word == current) {
      ++run;
    } else {
      if (run >= 2) contiguous(current);
      ++runs;
      run = 1;
      current = word;
    }
    largest = std::max(largest, run);
  }
  // The loop reports a run when the next one begins, so the file's last run is left to report
  // here.
  if (run >= 2) contiguous(current);
  outstream::line("Screened " + formatter::iw(runs, 0) + " IDs, " + formatter::iw(records, 0) +
                  " records (" + seconds(start) + " s).");
  if (records == 0) {
    outstream::line("ERROR: No records in the case file.");
    return 1;
  }

  // 3. The dataset at its final size; SNP alleles are read one byte each.
  const std::int32_t keepkind = ped_class::snpstorage;
  ped_class::snpstorage = 1;
  const std::array<std::int32_t, 4> cols = {0, numloc[1], numloc[2], numloc[3]};
  ped_class::Ped_data fresh;
  int status = 0;
  ped_class::setup_peds(runs, records, cols, cols, fresh, status, 0);
  // snpstorage is a shared setting, put back before the status is looked at so that the failure
  // return restores it too.
  ped_class::snpstorage = keepkind;
  if (status != 0) {
    outstream::line("ERROR: readcases() could not allocate pedigree storage!");
    return 1;
  }
  fresh.maxsiz = fresh.maxact = largest;
  // num[p] is the last row of pedigree p, and its members are rows num[p-1] + 1 to num[p]; the 0
  // here starts the first one at row 1. The IDs A A B give num = 0, 2, 3.
  fresh.num[0] = 0;

  categorical_data::Cat_data cats;
  categorical_data::setup_cats(cats);
  // From here on each failure leaves through this, which releases the category tables and the
  // half-filled dataset.
  const auto fail = [&]() {
    categorical_data::clean_cats(cats);
    ped_class::cleanup_peds(fresh);
    return 1;
  };

  // 4. The records.
  line.assign(ix(std::max<std::int32_t>(maxlen, 1)), ' ');
  // Used from index 1, to match idcol and scol; element 0 stays blank.
  std::vector<std::string> words(ix(std::max<std::int32_t>(first, 1)), std::string(fieldlen, ' '));
  std::vector<std::string_view> views;
  scanner::Word_batches fields, peek;
  std::vector<std::int8_t> snp_row(ix(std::max<std::int32_t>(numloc[1], 0)));  // a record's SNP bytes
  fileio::rewind_port(port, ios);
  lineno = 0;
  if (ios != 0 || !skipped_lines(port, line, skip, lineno)) {
    read_error();
    return fail();
  }
  current.assign(fieldlen, ' ');
  std::int32_t p = 0, n = 0, pos = 0, nw = 0;
  while (true) {
    fileio::readline(port, line, ios);
    if (ios == -1) break;
    if (ios != 0) {
      read_error();
      return fail();
    }
    if (interrupt::irupt > 0) {
      outstream::line("ERROR: Reading of the case file interrupted.");
      return fail();
    }
    ++lineno;
    const int lastpos = static_cast<int>(text::len_trim(line));
    if (reader_common::has_nul(std::string_view(line).substr(0, ix(lastpos)))) {
      reader_common::nul_error("case file", lineno);
      return fail();
    }
    const int k = scanner::count_views(line, lastpos, mode);
    scanner::start_batches(line, lastpos, mode, fields);
    views.clear();
    // Taking the leading words moves `fields` on to the first locus field, where
    // store_locus_fields picks up below.
    if (first > 1) {
      const auto leading = scanner::next_batch(fields, ix(first - 1));
      views.assign(leading.begin(), leading.end());
    }
    // The words before the locus fields, each cut to the field length.
    const std::int32_t lead = std::min<std::int32_t>(first - 1, k);
    for (std::int32_t w = 1; w < first; ++w) {
      std::string& dst = words[ix(w)];
      // Blanked for each line, so that a short line does not inherit the ID or sex of the line
      // before.
      std::fill(dst.begin(), dst.end(), ' ');
      if (w <= lead) {
        const std::string_view v = views[ix(w - 1)];
        std::copy_n(v.data(), std::min(v.size(), dst.size()), dst.begin());
      }
    }
    nw = k;
    if (nw == 0) continue;
    std::string_view word1;
    if (views.empty()) {
      // No leading fields: the first word is the first locus field.
      scanner::start_batches(line, lastpos, mode, peek);
      // A batch of its own, since drawing the word from `fields` would lose the first locus field.
      word1 = scanner::next_batch(peek, 1)[0];
    } else {
      word1 = views[0];
    }
    const char c1 = word1.empty() ? ' ' : word1[0];
    if (c1 == '!' || c1 == '#') {
      if (plevel >= 2) outstream::line(text::rtrim(std::string_view(line).substr(0, 79)));
      continue;
    }
    // A first word left empty (an empty quoted word, say) was passed over
    // by the screening too: with IDs the line has none.
    if (text::len_trim(word1) == 0) {
      ++nwarn;
      reader_common::skipped_line(idcol != 0 ? "ID" : "first field", lineno, line);
      continue;
    }
    if (++n > records) {
      // The file changed between the two passes.
      read_error();
      return fail();
    }
    // A wrong number of fields is only a warning: the record has been counted in n and is stored
    // all the same.
    if (k != expected) {
      ++nwarn;
      if (nwarn <= max_reported) {
        outstream::line();
        outstream::line((k < expected ? "NOTE:  Insufficient" : "NOTE:  Excessive") +
                        std::string(" number of data fields (") + formatter::iw(k, 0) + "; expected " +
                        formatter::iw(expected, 0) + ") in:");
        outstream::line("       Line " + formatter::iw(lineno, 0) + " \"" +
                        std::string(text::rtrim(std::string_view(line).substr(0, 72))) + "\"");
        outstream::line();
      }
    }

    // Without an ID column the record number serves as the ID, so the third record becomes
    // pedigree "3".
    const std::string id = idcol != 0 ? words[1] : text::pad(formatter::iw(n, 0), fieldlen);
    std::string member;
    if (idcol == 0 || p == 0 || id != current) {
      // Guards the pedigree arrays, which hold the screened number of runs, as the test on n
      // guards the rows.
      if (++p > runs) {
        read_error();
        return fail();
      }
      current = id;
      pos = 1;
      fresh.pedigree[ix(p)] = text::pad(id, idlen);
      fresh.actset[ix(p)] = 1;
      longnam = std::max(longnam, static_cast<std::int32_t>(text::len_trim(id)));
      member = text::pad(id, idlen);
    } else {
      ++pos;
      // The first member carries the bare ID and later ones a suffix: three records of A become A,
      // A.2 and A.3.
      member = text::pad(std::string(text::rtrim(id)) + "." + formatter::iw(pos, 0), idlen);
    }
    fresh.num[ix(p)] = n;
    fresh.nfound[ix(p)] = pos;
    fresh.id[ix(n)] = member;
    fresh.pedno[ix(n)] = p;
    fresh.imztwin[ix(n)] = missing;
    fresh.fa[ix(n)] = missing;
    fresh.mo[ix(n)] = missing;
    fresh.sex[ix(n)] = scol >= 1 ? sex_code(words[ix(scol)]) : missing;

    // SNP bytes are gathered in snp_row and written as one row afterwards; the callback turns a
    // trait field into its stored number, a category level or a plain value.
    const std::size_t snps = reader_common::store_locus_fields(
        fields, expected - first + 1, fieldlen,
        coltyp, numloc, fresh, n, false, snp_row,
        [&](std::string_view view, std::int32_t t, std::int32_t kcat, std::int32_t) {
          const std::string w = text::pad(view, fieldlen);
          double v = basics::missing_real;
          if (t == locus_types::categorical) {
            v = categorical_data::enter_cat(cats, kcat, w);
          } else {
            int rc = 0;
            fval2(w, v, rc);
            if (rc != 0) {
              // The reader's message, and a missing value rather than 0.
              outstream::line("ERROR: Unable to read double precision number " + w);
              outstream::line();
              v = basics::missing_real;
            }
          }
          return v;
        });
    if (snps > 0) {
      int ios = 0;
      matrix_class::matrix_set_row_head(std::span<const std::int8_t>(snp_row.data(), snps), n, fresh.slocus, ios);
      // A file store that lost a write has lost the dataset.
      if (ios == status::io) units::fatal({});
    }
  }
  // The loop stops counts that are too high; this catches a second pass that met fewer records or
  // runs than the arrays were sized for.
  if (n != records || p != runs) {
    read_error();
    return fail();
  }

  // 5. Levels renumbered; the dataset replaced.
  categorical_data::relevel_cats(cats, fresh);
  categorical_data::clean_cats(cats);
  ped_class::cleanup_peds(ped);
  ped = std::move(fresh);
  outstream::line("Read in  " + formatter::iw(p, 0) + " pedigrees, " + formatter::iw(n, 0) +
                  " individuals (" + seconds(start) + " s).");
  outstream::line(footprint::dataset_occupies(ped));
  outstream::line();
  return 0;
}
