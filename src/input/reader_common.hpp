// Small pieces shared by the pedigree and case readers and the scratch store
// (with the line pieces that lower readers share too, foundations/reader_lines.hpp).
#pragma once
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/idhash_funs.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/allele_tokens.hpp"
#include "dataset/ped_class.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/reader_lines.hpp"
#include "foundations/scanner.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

namespace reader_common {

// Seconds since a clock_ms() count, with two decimals and no padding, for
// the "(0.02 s)" of the reading notes.
inline std::string seconds(std::int64_t start) {
  return std::string(
      text::trim(formatter::fw(static_cast<double>(timelib::clock_ms() - start) / 1000.0, 12, 2)));
}

// The sex field of a record: "m", "M", "1" male (1); "f", "F", "2" female
// (2); anything else missing.
inline std::int32_t sex_code(std::string_view w) {
  const std::string_view t = text::trim(w);
  if (t == "f" || t == "F" || t == "2") return 2;
  if (t == "m" || t == "M" || t == "1") return 1;
  return basics::missing;
}

// Views of a line's fields taken at a time: enough to keep a wide line's
// reading in the cache.
inline constexpr std::size_t field_batch = 1024;

// The locus fields of record r of a data line into ped's three stores, in
// the table's order (coltyp from asstyp; entry e for the e-th field).
// fields gives the locus fields in turn, whole (once it has none left, a
// field is blank); a field is read as its first `width` characters.
// Alleles go through aval (mode 1 to the allele store, mode 2 to the SNP
// store); a trait field's value is trait(field, t, kcat, e): t its type
// code, kcat the number of categorical fields up to and including it.
// Values beyond the declared columns are dropped; columns the line leaves
// out become missing (SNP columns 0 too when clear_snps: a buffer reused
// from record to record).  The SNP bytes go into snp_row (numloc[1] bytes,
// the caller's), not into ped's SNP store: the caller stores the row, whose
// first n bytes (n returned) are the line's (all numloc[1] with clear_snps).
// ready: the first locus fields, already split from fields (the split's
// last batch); more: whether the split may have words beyond them.
template <typename Trait>
std::size_t store_locus_fields(scanner::Word_batches& fields, std::span<const std::string_view> ready,
                               bool more_fields, std::int32_t nfields, std::size_t width,
                               const std::vector<std::int32_t>& coltyp,
                               const std::array<std::int32_t, 5>& numloc, ped_class::Ped_data& ped,
                               std::int32_t r, bool clear_snps, std::span<std::int8_t> snp_row,
                               Trait&& trait) {
  const std::int32_t nsnp = static_cast<std::int32_t>(
      std::min<std::size_t>(static_cast<std::size_t>(std::max(numloc[1], 0)), snp_row.size()));
  const std::int32_t ngen = numloc[2], nphen = numloc[3];
  // Locals, not members, in the loop: a byte store may alias anything, and
  // would otherwise make every member be fetched again.
  std::int8_t* const row = snp_row.data();
  const std::int32_t* const types = coltyp.data();
  const std::size_t ntypes = coltyp.size();
  const std::string_view* given = ready.data();
  std::size_t ngiven = ready.size(), taken = 0;  // views of the batch, and used
  bool more = more_fields;                       // the line may have fields left
  const auto field = [&]() {
    if (taken == ngiven && more) {
      const std::span<const std::string_view> batch = scanner::next_batch(fields, field_batch);
      given = batch.data();
      ngiven = batch.size();
      taken = 0;
      more = ngiven == field_batch;
    }
    return taken < ngiven ? given[taken++] : std::string_view();
  };
  std::int32_t np = 0, ng = 0, ns = 0, kcat = 0;
  for (std::int32_t e = 1; e <= nfields; ++e) {
    const std::size_t at = static_cast<std::size_t>(e);
    const std::int32_t t = at < ntypes ? types[at] : 0;
    std::string_view w = field();
    if (w.size() > width) w = w.substr(0, width);
    if (!locus_types::ismarker(t)) {
      if (t == locus_types::categorical) ++kcat;
      const double v = trait(w, t, kcat, e);
      if (++np <= nphen) ped_class::plocus_el(ped, r, np) = v;
    } else if (locus_types::gencode(t) == 1) {
      const std::int32_t a = allele_tokens::aval(w, 1);
      if (++ng <= ngen) ped_class::glocus_el(ped, r, ng) = static_cast<std::int16_t>(a);
    } else {
      const std::int32_t a = allele_tokens::aval(w, 2);
      if (++ns <= nsnp) row[ns - 1] = static_cast<std::int8_t>(a);
      // The SNP fields of a line come in long runs of one-character
      // alleles: their loop, over the batch at hand, does nothing else.
      const std::size_t last = std::min(static_cast<std::size_t>(nfields), ntypes - 1);
      const std::size_t room = static_cast<std::size_t>(nsnp);
      std::size_t next = at + 1, s = static_cast<std::size_t>(ns), k = taken;
      while (next <= last && s < room && k < ngiven && width >= 1 && given[k].size() == 1 &&
             locus_types::ismarker(types[next]) && locus_types::gencode(types[next]) != 1) {
        row[s++] = static_cast<std::int8_t>(allele_tokens::aval(given[k++], 2));
        ++next;
      }
      taken = k;
      ns = static_cast<std::int32_t>(s);
      e = static_cast<std::int32_t>(next - 1);
    }
  }
  for (std::int32_t q = ng + 1; q <= ngen; ++q) ped_class::glocus_el(ped, r, q) = basics::missing;
  for (std::int32_t q = np + 1; q <= nphen; ++q) ped_class::plocus_el(ped, r, q) = basics::missing_real;
  const std::int32_t stored = std::min(ns, nsnp);
  if (!clear_snps) return static_cast<std::size_t>(stored);
  std::fill(row + stored, row + nsnp, std::int8_t{0});
  return static_cast<std::size_t>(nsnp);
}

// The same, every locus field taken from fields.
template <typename Trait>
std::size_t store_locus_fields(scanner::Word_batches& fields, std::int32_t nfields,
                               std::size_t width, const std::vector<std::int32_t>& coltyp,
                               const std::array<std::int32_t, 5>& numloc, ped_class::Ped_data& ped,
                               std::int32_t r, bool clear_snps, std::span<std::int8_t> snp_row,
                               Trait&& trait) {
  return store_locus_fields(fields, {}, true, nfields, width, coltyp, numloc, ped, r, clear_snps, snp_row,
                            std::forward<Trait>(trait));
}

// A data line that cannot be a record (what it lacks is said) is reported,
// every one of them, and skipped.
inline void skipped_line(std::string_view what, std::int32_t lineno, std::string_view line) {
  outstream::line();
  outstream::line("ERROR: No " + std::string(what) + " in line " + formatter::iw(lineno, 0) +
                  "; the line is skipped:");
  outstream::line("       " + std::string(text::rtrim(line.substr(0, 72))));
  outstream::line();
}

// The first word of the next line of a text file (scanner mode `mode`,
// cut to the length of word), read in pieces of the line buffer so that any
// number of leading blanks is passed over; the rest of the line is skipped.
// The screening passes of the readers use it, which need only that word and
// must see it exactly as the second pass, reading whole lines, does.
//   bom     in: the line is the file's first (a UTF-8 byte-order mark is
//           then blanked); cleared
//   header  the line begins with "pedigree" (a column-name line)
//   nul     set when a piece looked at holds a NUL byte
//   ios     as readline's (0 a line, -1 the end, else an error)
//   memo    when given, the start of the last line whose word was found in
//           its first piece, up to the blank after the word, and that word:
//           a line that begins with the same bytes (the members of one
//           pedigree, say) has the same first word, not looked for again
//           (a start with a double quote is never remembered: a quoted
//           word may reach past the blank)
struct First_word_memo {
  std::string head, word;
  bool held = false;
};
// The first word of a line whose word lies whole in `line` (a piece, or a
// whole line held in memory), into word (cut to its length): the memo's
// word when the line begins with the memo's head, otherwise scanned (and
// remembered when memo is given).  head: the line up to the blank after
// the word, empty when no blank follows it.
inline void word_from_head(std::string_view line, std::string_view head, std::string& word, int mode,
                           First_word_memo* memo) {
  if (memo != nullptr && memo->held && !head.empty() && head == memo->head &&
      memo->word.size() == word.size()) {
    word = memo->word;
    return;
  }
  // Cut as the second pass cuts it (see above): a cut word is meant.
  (void)scanner::getword(line, 1, word, ' ', mode);
  if (memo == nullptr) return;
  memo->held = !head.empty() && head.find('"') == std::string_view::npos;
  if (memo->held) {
    memo->head.assign(head);
    memo->word = word;
  }
}
inline void first_word(fileio::Ioport& port, std::string& line, std::string& word, int mode,
                       bool& bom, bool& header, bool& nul, int& ios, First_word_memo* memo = nullptr) {
  const std::size_t keep = word.size();
  std::string text;
  header = false;
  for (bool start = true;; start = false) {
    fileio::readline(port, line, "no", ios);
    if (ios != 0 && ios != -2) return;
    if (bom) {
      if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.replace(0, 3, 3, ' ');
      bom = false;
    }
    if (has_nul(line)) nul = true;
    if (start) header = line.compare(0, 8, "pedigree") == 0;
    const bool more = ios == 0;
    if (start) {
      // The usual line: its first word lies whole in the first piece.
      const std::size_t b = line.find_first_not_of(' ');
      const std::size_t blank = b == std::string::npos ? b : line.find(' ', b);
      if (b != std::string::npos && (!more || blank != std::string::npos)) {
        const std::string_view head =
            blank == std::string::npos ? std::string_view() : std::string_view(line).substr(0, blank + 1);
        word_from_head(line, head, word, mode, memo);
        if (more) {
          fileio::readline(port, line, ios);
          if (ios != 0) return;
        }
        ios = 0;
        return;
      }
    }
    text += line;
    const std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) {
      text.clear();  // only blanks so far
    } else if (text.find(' ', b) != std::string::npos || text.size() - b > keep) {
      // The word is whole (or longer than any word is kept).
      if (more) {
        fileio::readline(port, line, ios);
        if (ios != 0) return;
      }
      break;
    }
    if (!more) break;
  }
  ios = 0;
  (void)scanner::getword(text, 1, word, ' ', mode);  // cut as above
}

// An existing file that is no directory.
inline bool file_exists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Builds the ID hash for key kind 1 or 2 unless it is filled for that kind.
// Nonzero when it could not be built (reported).
inline int ensure_idhash(std::int32_t kind, const ped_class::Ped_data& ped,
                         idhash_class::Hash_table& hashtab, std::int32_t plevel) {
  if (hashtab.uptodate && hashtab.keytype == kind && hashtab.size > 0) return 0;
  return hashids(kind, ped, hashtab, 80, plevel);
}

// A blank line, "Markers:" and the names of the first ten of the given
// loci, each after one blank, wrapped at 78 columns with an indent of 9.
inline void list_markers(const std::vector<std::int32_t>& loci) {
  outstream::line();
  outstream::put("Markers:");
  int column = 9;
  const std::size_t shown = std::min<std::size_t>(10, loci.size());
  for (std::size_t j = 0; j < shown; ++j) {
    const std::string_view nm =
        text::rtrim(locus_data::loc[static_cast<std::size_t>(loci[j])]);
    column += static_cast<int>(nm.size()) + 1;
    outstream::newlin(9, 78, column, 9 + static_cast<int>(nm.size()) + 1);
    outstream::put(" " + std::string(nm));
  }
  outstream::line();
}

// The one report of the lines of a genotype file whose allele words could
// not be coded (allele_tokens::allele_word_pair), when there were any.
inline void report_uncoded(std::int32_t lines) {
  if (lines <= 0) return;
  outstream::line();
  outstream::line("NOTE:  Skipped " + formatter::iw(lines, 0) +
                  " lines whose alleles are longer than one character and not those of the marker's note.");
}

// The one report of the lines of a genotype file whose allele words a
// marker in the packed SNP store cannot hold (allele_tokens::packed_allele_pair).
inline void report_unheld(std::int32_t lines) {
  if (lines <= 0) return;
  outstream::line();
  outstream::line("NOTE:  Skipped " + formatter::iw(lines, 0) +
                  " lines with alleles that the marker's note does not name.");
}

// The one report of the values a genotype reader read as missing because
// they lie outside their range ("doses outside 0 to 2"), after a blank line
// unless the summary already ends with one.
inline void report_outside(std::int64_t count, std::string_view what, bool blank_first = true) {
  if (count <= 0) return;
  if (blank_first) outstream::line();
  outstream::line("NOTE:  Read " + formatter::iw(count, 0) + " " + std::string(what) + " as missing.");
}

}  // namespace reader_common
