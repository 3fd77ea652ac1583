#include "input/readpeds.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <span>
#include <string>

#include "dataset/categorical_data.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "dataset/allele_tokens.hpp"
#include "input/famassembly.hpp"
#include "input/pedlines.hpp"
#include "dataset/footprint.hpp"
#include "dataset/matrix_class.hpp"
#include "input/reader_common.hpp"
#include "input/scratch_records.hpp"

using timelib::clock_ms;
using numwords::fval2;
using comp_ops::isaff;

namespace {

using basics::missing;
constexpr std::size_t idlen = ped_class::name_length;
constexpr std::size_t wordlen = 40;
constexpr int max_reported = 25;

using basics::ix;

using reader_common::seconds;
using reader_common::skipped_line;

std::string who(std::string_view pedname, std::string_view id) {
  std::string s(text::trim(pedname));
  s += '-';
  s += text::trim(id);
  return s;
}

// A parent field left blank (a short line) is unknown too, never the ID "".
bool is_unknown_parent(std::string_view w) {
  const std::string_view t = text::trim(w);
  return t.empty() || t == "0" || t == "X" || t == "-" || t == "." || t == "x";
}

using reader_common::sex_code;

bool skipped_lines(fileio::Ioport& port, std::string& line, std::int32_t skip) {
  int ios = 0;
  for (std::int32_t k = 0; k < skip; ++k) {
    fileio::readline(port, line, ios);
    if (ios == -1) return true;
    if (ios != 0) return false;
  }
  return true;
}

void read_error() { outstream::line("ERROR: Unable to read the pedigree file."); }

// A UTF-8 byte-order mark at the start of the file is no part of the first
// pedigree name.
void blank_bom(std::string& line) {
  if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.replace(0, 3, 3, ' ');
}

// Words are read one character wider than they may be, so that a field too
// long to be read whole is seen as such instead of being cut.
bool overlong(std::string_view w) { return w.size() > wordlen && w[wordlen] != ' '; }

// A column-name line, which begins with "pedigree".
bool names_columns(std::string_view line) {
  return line.size() >= 8 && std::memcmp(line.data(), "pedigree", 8) == 0;
}

scratch_records::Recbuf rec;

// A plain file of lines at most this wide and of at most this many bytes is
// read into memory once, and both passes walk its lines there; a wider or
// larger one is read a line at a time, each pass from the file.
constexpr std::int32_t held_width = 512;
constexpr std::uintmax_t held_bytes = std::uintmax_t{64} << 20;

// The lines after the skipped ones, each as the reader's line buffer of
// max(maxlen, 1) characters would hold it but without its blank fill, in
// text (a byte-order mark blanked as on the first line read), when the file
// is one to hold (above) and no line is longer than the buffer but for
// trailing blanks.  read_ios:
// the status of the read of the text (lines is then what came before the
// failure).  False (text and lines empty) when the file is to be read a
// line at a time; the port is then to be rewound.
bool hold_lines(fileio::Ioport& port, std::int32_t skip, std::int32_t maxlen, std::string& text,
                std::vector<std::string_view>& lines, int& read_ios) {
  text.clear();
  lines.clear();
  read_ios = 0;
  if (port.type != fileio::plain_port || maxlen > held_width) return false;
  std::error_code failed;
  const std::uintmax_t size = std::filesystem::file_size(std::string(text::rtrim(port.name)), failed);
  if (failed || size > held_bytes) return false;
  int ios = 0;
  fileio::rewind_port(port, ios);
  const std::size_t width = ix(std::max<std::int32_t>(maxlen, 1));
  std::string line(width, ' ');
  if (ios != 0 || !skipped_lines(port, line, skip)) return false;
  text.reserve(static_cast<std::size_t>(size) + 1);
  fileio::read_text(port, text, read_ios);
  if (skip == 0) blank_bom(text);
  lines.reserve(ix(static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n'))));
  std::size_t at = 0;
  std::string_view l;
  while (fileio::next_line(text, at, l)) {
    // The buffer holds a line's first `width` characters: trailing blanks
    // beyond them are dropped as they are from the buffer, more would be a
    // line longer than the file's longest.
    if (l.size() > width) {
      if (text::len_trim(l) > width) {
        text.clear();
        lines.clear();
        return false;
      }
      l = l.substr(0, width);
    }
    lines.push_back(l);
  }
  return true;
}

// Fills the dataset from the reader's scratch files.
bool assemble(famassembly::Kept& kept, std::int32_t npeds, std::int32_t nind,
              const std::array<std::int32_t, 5>& numloc, ped_class::Ped_data& ped) {
  if (!famassembly::kept_rewind(kept)) return false;
  ped.num[0] = 0;
  ped.maxsiz = 0;
  const bool held = kept.in_memory;  // names, IDs, parents and sexes are in ped already
  if (held && (kept.sizes.size() != ix(npeds) + 1 || kept.founders.size() != ix(npeds) + 1)) return false;
  for (std::int32_t i = 1; i <= npeds; ++i) {
    std::int32_t size = 0, nf = 0;
    if (held) {
      size = kept.sizes[ix(i)];
      nf = kept.founders[ix(i)];
    } else {
      if (!famassembly::kept_read(kept, false, rec, idlen + 8)) return false;
      // Into the name's own buffer, which the store made that wide.
      ped.pedigree[ix(i)].assign(rec.b.data() + rec.used, idlen);
      rec.used += idlen;
      size = scratch_records::rec_get_i32(rec);
      nf = scratch_records::rec_get_i32(rec);
    }
    if (size < 1 || nf < 0 || nf > size || ped.num[ix(i - 1)] + size > nind) return false;
    ped.num[ix(i)] = ped.num[ix(i - 1)] + size;
    ped.nfound[ix(i)] = nf;
    ped.actset[ix(i)] = 1;
    ped.maxsiz = std::max(ped.maxsiz, size);
  }
  if (ped.num[ix(npeds)] != nind) return false;
  ped.maxact = ped.maxsiz;
  const std::size_t rows = 2 * ix(numloc[2]) + 8 * ix(numloc[3]);
  const std::size_t len = (held ? 0 : idlen + 12) + rows;
  scratch_records::Snp_rows snps;
  for (std::int32_t j = 1; j <= nind; ++j) {
    if (held) {
      ped.imztwin[ix(j)] = missing;
      if (rows > 0) {
        if (!famassembly::kept_read(kept, true, rec, len)) return false;
        scratch_records::rec_get_rows(rec, ped, j, numloc[2], numloc[3]);
      }
      continue;
    }
    if (!famassembly::kept_read(kept, true, rec, len)) return false;
    ped.imztwin[ix(j)] = missing;
    // Into the ID's own buffer, which the store made that wide.
    ped.id[ix(j)].assign(rec.b.data() + rec.used, idlen);
    rec.used += idlen;
    ped.fa[ix(j)] = scratch_records::rec_get_i32(rec);
    ped.mo[ix(j)] = scratch_records::rec_get_i32(rec);
    ped.sex[ix(j)] = scratch_records::rec_get_i32(rec);
    scratch_records::rec_get_rows(rec, ped, j, numloc[2], numloc[3]);
    if (numloc[1] > 0 && !scratch_records::snp_row_read(kept.wrk2, ped, j, numloc[1], snps)) return false;
  }
  if (!scratch_records::snp_rows_end(ped, snps)) return false;
  for (std::int32_t i = 1; i <= npeds; ++i) {
    const std::int32_t o = ped.num[ix(i - 1)], size = ped.num[ix(i)] - o;
    for (std::int32_t j = o + 1; j <= ped.num[ix(i)]; ++j) {
      ped.pedno[ix(j)] = i;
      if (j <= o + ped.nfound[ix(i)]) continue;
      const std::int32_t f = ped.fa[ix(j)], m = ped.mo[ix(j)];
      if (f < 1 || f > size || m < 1 || m > size) return false;
      ped.fa[ix(j)] = f + o;
      ped.mo[ix(j)] = m + o;
    }
  }
  return true;
}

}  // namespace

bool reader_common::nextped(std::string_view word, std::string_view current) {
  // The usual case, the same padded text as the record before.
  if (word.size() == current.size() && std::memcmp(word.data(), current.data(), word.size()) == 0)
    return false;
  return text::rtrim(word) != text::rtrim(current);
}

bool reader_common::nonextped(std::string_view, std::string_view) { return false; }

void reader_common::asstyp(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::int32_t>& locpos, std::int32_t ncols,
            std::vector<std::int32_t>& coltyp) {
  (void)locpos;  // fields follow the table order, not the storage columns
  if (coltyp.size() < ix(ncols) + 1) coltyp.resize(ix(ncols) + 1);
  for (std::int32_t c = 1; c <= ncols; ++c) coltyp[ix(c)] = 0;
  std::int32_t c = 0;
  for (std::int32_t k = 1; k <= nloci && c < ncols; ++k) {
    const std::int32_t t = loctyp[ix(k)];
    if (t == 12) continue;
    coltyp[ix(++c)] = t;
    if (locus_types::ismarker(t) && c < ncols) coltyp[ix(++c)] = t;
  }
}

int readpeds(fileio::Ioport& port, int wrk, int wrk2, const Readpeds_options& opts,
             const std::array<std::int32_t, 5>& numloc, const std::vector<std::int32_t>& coltyp,
             ped_class::Ped_data& ped, std::int32_t& longnam, std::int32_t& nwarn,
             std::int32_t plevel) {
  const auto& [skip, format, unspecified, twincol, twincode, twinval, sexchek, hassex_in, next_in,
               maxlen] = opts;
  std::int32_t hassex = hassex_in;
  reader_common::Nextped next = next_in;
  const std::int64_t start = clock_ms();
  nwarn = 0;
  longnam = 1;
  if (next == nullptr) next = format == 4 ? reader_common::nonextped : reader_common::nextped;

  // Column positions of the format.
  std::int32_t icol = 2, fcol = 3, mcol = 4, scol = 5, first = 6;
  if (format == 2) {
    scol = 8;
    first = 10;
  } else if (format == 4) {
    icol = 1, fcol = 2, mcol = 3, scol = 4, first = 5;
  }
  if (hassex == 0) {
    scol = 0;
    --first;
  }
  const std::int32_t expected = first - 1 + numloc[4];
  const bool own = format == 0 || format == 4;
  const std::string startname = format == 4 ? text::pad("ped", wordlen) : std::string(wordlen, ' ');

  // The file held in memory, where it is one to hold.
  std::string text;
  std::vector<std::string_view> held;
  int held_ios = 0;
  const bool in_text = hold_lines(port, skip, maxlen, text, held, held_ios);
  // The held lines split at once, for both passes.  (Without room for the
  // splits each line is split as it is come to.)
  std::vector<pedlines::Line_split> splits;
  if (in_text) {
    try {
      pedlines::split_lines(text, held, splits);
    } catch (const std::bad_alloc&) {
      splits.clear();
    }
  }
  const bool have_splits = in_text && splits.size() == held.size();

  // Screening: pedigrees and the largest of them.
  int ios = 0;
  // The screening pass needs only the first word; a short buffer that still
  // reaches it past leading blanks keeps the pass cheap on wide files.
  std::string line(ix(std::clamp<std::int32_t>(maxlen, 40, 512)), ' '), word(wordlen, ' ');
  if (!in_text) {
    fileio::rewind_port(port, ios);
    if (ios != 0 || !skipped_lines(port, line, skip)) {
      read_error();
      return 1;
    }
  }
  std::string current = startname;
  std::int32_t screened = 0, total = 0, count = 0, largest = 0, lineno = skip;
  bool first_record = skip == 0, header = false, nul = false;
  reader_common::First_word_memo memo;
  std::size_t next_held = 0;
  // A line's first word, as the screening reads it, counted.
  const auto screen_word = [&](std::string_view w, bool column_names) {
    if (text::len_trim(w) == 0 || w[0] == '!' || w[0] == '#') return;
    if (column_names) return;
    if (next(w, current)) {
      total += count;
      ++screened;
      current = w;
      count = 1;
    } else {
      ++count;
    }
    largest = std::max(largest, count);
  };
  while (true) {
    if (in_text) {
      // A held line lies whole in the piece first_word would read of it:
      // its first word is found the same way.
      if (next_held == held.size()) {
        if (held_ios == 0) break;
        read_error();
        return 1;
      }
      const std::string_view l = held[next_held];
      const pedlines::Line_split* const sp = have_splits ? &splits[next_held] : nullptr;
      ++next_held;
      ++lineno;
      if (sp != nullptr ? sp->nul : reader_common::has_nul(l)) {
        reader_common::nul_error("pedigree file", lineno);
        return 1;
      }
      if (sp != nullptr && sp->plain) {
        // A plain line's first word, cut as first_word cuts it (the
        // pedigree-change test compares words without their blanks).
        if (sp->nwords > 0)
          screen_word(l.substr(sp->begin[0], std::min<std::size_t>(sp->end[0] - sp->begin[0], wordlen)),
                      names_columns(l));
        continue;
      }
      const std::size_t b = l.find_first_not_of(' ');
      if (b == std::string_view::npos) continue;  // a blank word
      const std::size_t blank = l.find(' ', b);
      reader_common::word_from_head(l, blank == std::string_view::npos ? std::string_view() : l.substr(0, blank + 1),
                                    word, 3, &memo);
      screen_word(word, names_columns(l));
      continue;
    }
    reader_common::first_word(port, line, word, 3, first_record, header, nul, ios, &memo);
    if (ios == -1) break;
    if (ios != 0) {
      read_error();
      return 1;
    }
    ++lineno;
    if (nul) {
      reader_common::nul_error("pedigree file", lineno);
      return 1;
    }
    screen_word(word, header);
  }
  total += count;
  outstream::line("Screened " + formatter::iw(screened, 0) + " pedigrees, " + formatter::iw(total, 0) +
                  " records (" + seconds(start) + " s).");
  if (total == 0) {
    outstream::line("ERROR: No pedigree records in the pedigree file.");
    return 1;
  }

  // The one-pedigree buffer and its work arrays.  SNP alleles are read
  // one byte each, so the dataset gets the one-byte store; the pedigree's
  // SNP bytes are kept a record to a row beside the buffer (they are read
  // and written a record at a time), in a scratch file where a byte matrix
  // of the buffer's size would be.
  const std::int32_t keepkind = ped_class::snpstorage;
  const std::int32_t cap = 3 * largest;
  const std::array<std::int32_t, 4> cols = {0, numloc[1], numloc[2], numloc[3]};
  const std::array<std::int32_t, 4> bufcols = {0, 0, numloc[2], numloc[3]};
  ped_class::Ped_data buffer;
  int status = 0;
  ped_class::setup_peds(1, cap, bufcols, bufcols, buffer, status, 0);
  const std::size_t nsnp = ix(std::max<std::int32_t>(numloc[1], 0));
  famassembly::Snp_bytes snps;
  if (status == 0) status = famassembly::snp_bytes_open(snps, cap, nsnp);
  if (status != 0) {
    outstream::line("ERROR: readpeds() could not allocate pedigree buffer!");
    return 1;
  }
  std::vector<std::int32_t> indx(ix(cap) + 1, 0), ord(ix(cap) + 1, 0), key1(ix(cap) + 1, 0),
      key2(ix(cap) + 1, 0);
  const std::int32_t digits = 1 + static_cast<std::int32_t>(std::floor(std::log10(static_cast<double>(cap))));
  const std::string prefix(text::trim(unspecified));
  // The pedigrees kept go to the scratch files, or are held in memory when
  // they have no SNP rows and would not be put in a file as a store of
  // their size (up to three members a record, with the parents made).
  famassembly::Kept kept;
  kept.wrk = wrk;
  kept.wrk2 = wrk2;
  {
    const std::int64_t member_bytes = static_cast<std::int64_t>(idlen + 12) +
                                      2 * static_cast<std::int64_t>(std::max(numloc[2], 0)) +
                                      8 * static_cast<std::int64_t>(std::max(numloc[3], 0));
    kept.in_memory = nsnp == 0 && !matrix_class::file_storage(3 * static_cast<std::int64_t>(total) * member_bytes);
    if (kept.in_memory) {
      // Room for a record a line, so that the buffers are not moved as
      // they fill (made records beyond it grow them).
      try {
        const std::size_t row_bytes = static_cast<std::size_t>(member_bytes) - (idlen + 12);
        kept.members.reserve(ix(total) * row_bytes);
        ped_class::Given_members& g = kept.given;
        g.pedigree.reserve(ix(screened) + 1);
        kept.sizes.reserve(ix(screened) + 1);
        kept.founders.reserve(ix(screened) + 1);
        g.id.reserve(ix(total) + 1);
        for (auto* v : {&g.fa, &g.mo, &g.sex}) v->reserve(ix(total) + 1);
        // Slot 0, as a new dataset has it.
        g.pedigree.assign(1, std::string(idlen, ' '));
        g.id.assign(1, std::string(idlen, ' '));
        for (auto* v : {&g.fa, &g.mo, &g.sex, &kept.sizes, &kept.founders}) v->assign(1, missing);
      } catch (const std::bad_alloc&) {
        kept.in_memory = false;
      }
    }
  }
  if (!kept.in_memory) {
    if (scratch_records::open_scratch(wrk) != 0) return 1;
    if (scratch_records::open_scratch(wrk2) != 0) {
      scratch_records::close_scratch(wrk);
      return 1;
    }
  }
  const auto close_kept = [&]() {
    if (kept.in_memory) return;
    scratch_records::close_scratch(wrk);
    scratch_records::close_scratch(wrk2);
  };
  const auto fail = [&]() {
    close_kept();
    return 1;
  };

  categorical_data::Cat_data cats;
  categorical_data::setup_cats(cats);

  // The records, one pedigree at a time.
  line.assign(ix(std::max<std::int32_t>(maxlen, 1)), ' ');
  // The leading fields and the locus fields are read in place, as views
  // into the line, the locus fields a batch at a time.  (The formats have
  // at least three leading fields, so lead is first - 1.)
  const std::int32_t lead = std::max<std::int32_t>(std::min(first - 1, expected), 1);
  // The words a line's split gives at once: the leading ones and a batch
  // of locus fields, so that a line of usual width is split in one go.
  const std::size_t nleading = ix(std::max(first - 1, lead));
  const std::size_t split_first = nleading + reader_common::field_batch;
  std::string field_text;  // a trait field, padded, kept from field to field
  std::vector<std::string_view> plain;
  scanner::Word_batches fields;
  if (!in_text) {
    fileio::rewind_port(port, ios);
    if (ios != 0 || !skipped_lines(port, line, skip)) {
      read_error();
      return fail();
    }
  }
  next_held = 0;
  current = startname;
  std::string pedname = text::pad(current, idlen);
  std::int32_t n = 0, nfound = 0, m = 0, created = 0, inped = 0;
  std::int32_t npeds = 0, nind = 0, depth = 0, nw = 0;
  const auto assemble_one = [&]() {
    return famassembly::processfam(sexchek, twincol, twincode, twinval, kept, npeds, pedname, n, nfound,
                      numloc, nind, buffer, snps, m, depth, ord, key1, key2, plevel) == 0;
  };
  std::string ind, fath, moth;
  // IDs cut to the ID width in this pedigree, with their full texts, so that
  // two that become one can be named.
  std::vector<std::pair<std::string, std::string>> cut_ids;
  first_record = skip == 0;
  lineno = skip;
  while (true) {
    // The line as the line buffer holds it (a held one without its blank fill).
    std::string_view lv;
    if (in_text) {
      ios = next_held < held.size() ? 0 : (held_ios != 0 ? held_ios : -1);
      if (ios == 0) lv = held[next_held++];
    } else {
      fileio::readline(port, line, ios);
      if (ios == 0 && first_record) blank_bom(line);
      lv = line;
    }
    first_record = false;
    if (ios == -1) break;
    if (ios != 0) {
      read_error();
      categorical_data::clean_cats(cats);
      return fail();
    }
    ++lineno;
    if (interrupt::irupt > 0) {
      outstream::line("ERROR: Reading of the pedigree file interrupted.");
      categorical_data::clean_cats(cats);
      return fail();
    }
    // The words are counted first, then read in place.
    const pedlines::Line_split* const sp = have_splits ? &splits[next_held - 1] : nullptr;
    const int lastpos = static_cast<int>(sp != nullptr ? sp->lastpos : text::len_trim(lv));
    if (sp != nullptr ? sp->nul : reader_common::has_nul(lv.substr(0, ix(lastpos)))) {
      reader_common::nul_error("pedigree file", lineno);
      categorical_data::clean_cats(cats);
      return fail();
    }
    // One split: the leading words and the first batch of locus fields,
    // then a count of the rest that leaves the split where it stopped.
    std::span<const std::string_view> split;
    if (sp != nullptr && sp->plain && sp->nwords < split_first) {
      // The held line's split, as plain_words below gives it.
      plain.clear();
      for (std::size_t w = 0; w < sp->nwords; ++w)
        plain.emplace_back(lv.data() + sp->begin[w], sp->end[w] - sp->begin[w]);
      split = plain;
    } else if (pedlines::plain_words(lv.substr(0, ix(lastpos)), split_first - 1, plain)) {
      split = plain;
    } else {
      scanner::start_batches(lv, lastpos, 3, fields);
      split = scanner::next_batch(fields, split_first);
    }
    const bool split_whole = split.size() < split_first;
    const std::span<const std::string_view> leading = split.first(std::min(split.size(), nleading));
    const std::span<const std::string_view> ready = split.subspan(leading.size());
    const int k = static_cast<int>(split.size()) + (split_whole ? 0 : scanner::count_rest(fields));
    nw = std::min<std::int32_t>(lead, k);
    // Leading word w as read (one character wider than a word may be), blank
    // beyond the line's words; a blank-padded copy would compare the same.
    const auto word_at = [&](std::int32_t w) {
      return w >= 1 && w <= nw ? leading[ix(w - 1)].substr(0, wordlen + 1) : std::string_view();
    };
    if (nw == 0) continue;
    const std::string_view word1 = word_at(1);
    if (!word1.empty() && (word1[0] == '!' || word1[0] == '#')) {
      if (plevel >= 2) outstream::line(text::rtrim(lv.substr(0, 79)));
      continue;
    }
    if (k == 1 && text::rtrim(word1) == "end") continue;
    if (names_columns(lv)) continue;
    // A first word left empty (an empty quoted word, say) names no pedigree
    // (no individual in format 4); the screening passed over the line too.
    if (text::len_trim(word1) == 0) {
      ++nwarn;
      skipped_line(format == 4 ? "individual ID" : "pedigree name", lineno, lv);
      continue;
    }
    const std::string_view idword = word_at(icol);
    const bool noid = text::len_trim(idword) == 0;
    if (noid) {
      ++nwarn;
    } else if (k != expected) {
      ++nwarn;
      if (nwarn <= max_reported) {
        outstream::line();
        outstream::line((k < expected ? "ERROR: Insufficient" : "NOTE:  Excessive") +
                        std::string(" number of data fields (") + formatter::iw(k, 0) + "; expected " +
                        formatter::iw(expected, 0) + ") in:");
        outstream::line("       " + std::string(text::rtrim(lv.substr(0, 72))));
        outstream::line();
      }
    }

    if (next(word1, current)) {
      if (n > 0 && !assemble_one()) {
        outstream::line("ERROR: Unable to write the scratch pedigree files.");
        categorical_data::clean_cats(cats);
        return fail();
      }
      for (std::int32_t e = 1; e <= m; ++e) key2[ix(e)] = 0;
      n = nfound = m = created = inped = 0;
      current = word1;
      text::pad_into(pedname, current, idlen);
      cut_ids.clear();
      if (text::len_trim(current) > idlen)
        outstream::line("NOTE:  Pedigree name " + text::quoted(text::rtrim(current)) + " cut to " +
                        text::quoted(text::rtrim(pedname)) + ".");
      longnam = std::max(longnam, static_cast<std::int32_t>(std::min(text::len_trim(current), idlen)));
    }
    if (++inped > largest) {
      // The file changed between the two passes.
      read_error();
      categorical_data::clean_cats(cats);
      return fail();
    }
    // A line without an individual ID (a short one) is no record.  Its
    // pedigree has begun, as it did for the screening pass.
    if (noid) {
      skipped_line("individual ID", lineno, lv);
      continue;
    }

    const std::int32_t r = ++n;
    text::pad_into(ind, idword, idlen);
    {
      const std::string_view full = text::rtrim(idword);
      const bool cut = full.size() > idlen;
      if (cut)
        outstream::line("NOTE:  ID " + text::quoted(full) + " of pedigree " +
                        text::quoted(text::rtrim(pedname)) + " cut to " +
                        text::quoted(text::rtrim(ind)) + ".");
      for (const auto& [c, f] : cut_ids)
        if (c == ind && f != full)
          outstream::line("NOTE:  IDs " + text::quoted(f) + " and " + text::quoted(full) +
                          " agree in their first " + formatter::iw(static_cast<std::int64_t>(idlen), 0) +
                          " characters.");
      if (cut) {
        const std::int32_t e0 = famassembly::findid(ind, m, indx, buffer.id);
        bool named = false;
        for (const auto& cf : cut_ids) named = named || cf.first == ind;
        if (e0 != 0 && key2[ix(e0)] >= 1 && !named)
          outstream::line("NOTE:  IDs " + text::quoted(text::rtrim(ind)) + " and " +
                          text::quoted(full) + " agree in their first " +
                          formatter::iw(static_cast<std::int64_t>(idlen), 0) + " characters.");
        cut_ids.emplace_back(ind, std::string(full));
      }
    }
    // Unknown parents (as their fields cut to the ID width read); the
    // others as IDs.
    const std::string_view faword = word_at(fcol), moword = word_at(mcol);
    bool fa_unknown = is_unknown_parent(faword.substr(0, std::min(faword.size(), idlen)));
    bool mo_unknown = is_unknown_parent(moword.substr(0, std::min(moword.size(), idlen)));
    if (!fa_unknown) text::pad_into(fath, faword, idlen);
    if (!mo_unknown) text::pad_into(moth, moword, idlen);
    buffer.sex[ix(r)] = scol >= 1 ? sex_code(word_at(scol)) : missing;
    buffer.imztwin[ix(r)] = missing;

    // The locus fields.
    reader_common::store_locus_fields(
        fields, ready, !split_whole, expected - first + 1, wordlen + 1,
        coltyp, numloc, buffer, r, true, famassembly::snp_bytes_fill(snps, r),
        [&](std::string_view view, std::int32_t t, std::int32_t kcat, std::int32_t e) {
          // A one-digit value (an affection or sex code, say) is its digit.
          if (own && t != locus_types::categorical && view.size() == 1 && view[0] >= '0' && view[0] <= '9')
            return static_cast<double>(view[0] - '0');
          text::pad_into(field_text, view, wordlen + 1);
          const std::string& w = field_text;
          const std::int32_t c = first + e - 1;
          double v = basics::missing_real;
          const std::string_view tw = text::trim(w);
          if (own) {
            if (tw == "MZ" || tw == "mz") {
              v = 1.0;
            } else if (tw == "DZ" || tw == "dz") {
              v = 0.0;
            } else if (t == locus_types::categorical) {
              v = categorical_data::enter_cat(cats, kcat, w);
            } else {
              int rc = 0;
              fval2(w, v, rc);
              if (overlong(w)) rc = 1;  // read whole, it might be another number
              if (rc != 0) {
                // An unreadable value is missing, never a number it is not.
                outstream::line("ERROR: Unable to read real number " + w);
                outstream::line("       at line " + formatter::iw(r, 0) + " col " + formatter::iw(c, 0) + ".");
                outstream::line();
                v = basics::missing_real;
              }
            }
          } else if (overlong(w)) {
            outstream::line("ERROR: Unable to read double precision number " + w);
            outstream::line();
          } else {
            v = fval(w);
            if (v == 0.0) v = basics::missing_real;
          }
          return v;
        });
    if (!famassembly::snp_bytes_put(snps, r)) {
      outstream::line("ERROR: Unable to write the scratch pedigree files.");
      categorical_data::clean_cats(cats);
      return fail();
    }

    // The record's own ID.
    std::int32_t e = 0;
    famassembly::tabid(ind, m, indx, buffer.id, key2, 1, e);
    key1[ix(r)] = e;
    ord[ix(e)] = r;

    const auto unknown = [](const std::string& w) { return text::rtrim(w) == "x"; };

    // An MZ twin takes the parents of the nearest earlier co-twin.
    if (twincol >= 1 && twincol <= numloc[3]) {
      const double v = ped_class::plocus_el(buffer, r, twincol);
      if (isaff(v, twinval, twincode) == 2.0) {
        std::int32_t co = 0;
        for (std::int32_t q = r - 1; q >= 1 && co == 0; --q)
          if (ped_class::plocus_el(buffer, q, twincol) == v) co = q;
        if (co != 0 && buffer.fa[ix(co)] != missing) {
          const std::string& coid = buffer.id[ix(key1[ix(co)])];
          if (fa_unknown) {
            fath = buffer.id[ix(buffer.fa[ix(co)])];
            fa_unknown = unknown(fath);
            if (plevel >= 0) {
              outstream::line("NOTE:  Father of MZ twin " + who(pedname, ind) + " unspecified.  Set to " +
                              std::string(text::trim(fath)));
              outstream::line("        to match putative cotwin " + who(pedname, coid) + ".");
            }
          }
          if (mo_unknown) {
            moth = buffer.id[ix(buffer.mo[ix(co)])];
            mo_unknown = unknown(moth);
            if (plevel >= 0) {
              outstream::line("NOTE:  Mother of MZ twin " + who(pedname, ind) + " unspecified.  Set to " +
                              std::string(text::trim(moth)));
              outstream::line("        to match putative cotwin " + who(pedname, coid) + ".");
            }
          }
        }
      }
    }

    // Parents; a missing one of a pair is made.
    const bool nof = fa_unknown, nom = mo_unknown;
    if (!nof && !nom) {
      famassembly::tabid(fath, m, indx, buffer.id, key2, 0, e);
      buffer.fa[ix(r)] = e;
      famassembly::tabid(moth, m, indx, buffer.id, key2, 0, e);
      buffer.mo[ix(r)] = e;
    } else if (nof && nom) {
      ++nfound;
      buffer.fa[ix(r)] = missing;
      buffer.mo[ix(r)] = missing;
    } else {
      famassembly::tabid(nof ? moth : fath, m, indx, buffer.id, key2, 0, e);
      (nof ? buffer.mo : buffer.fa)[ix(r)] = e;
      // A made ID never takes the ID of somebody in the pedigree.
      std::string made;
      do {
        ++created;
        std::string num = formatter::iw(created, 0);
        if (static_cast<std::int32_t>(num.size()) < digits)
          num.insert(0, ix(digits - static_cast<std::int32_t>(num.size())), '0');
        made = text::pad(prefix + num, idlen);
      } while (famassembly::findid(made, m, indx, buffer.id) != 0);
      famassembly::tabid(made, m, indx, buffer.id, key2, 0, e);
      (nof ? buffer.fa : buffer.mo)[ix(r)] = e;
      if (famassembly::mkdummy(n, nfound, missing, numloc, buffer, snps) != 0) {
        outstream::line("ERROR: Unable to write the scratch pedigree files.");
        categorical_data::clean_cats(cats);
        return fail();
      }
      ord[ix(e)] = n;
      key1[ix(n)] = e;
      key2[ix(e)] = 1;
      if (plevel >= 0) {
        outstream::line();
        outstream::line(std::string(nof ? "NOTE:  Father" : "NOTE:  Mother") + " of individual " +
                        who(pedname, ind) + " not specified.  Creating " + who(pedname, made));
        outstream::line();
      }
    }
  }
  // The last pedigree.
  if (n > 0 && !assemble_one()) {
    outstream::line("ERROR: Unable to write the scratch pedigree files.");
    categorical_data::clean_cats(cats);
    return fail();
  }
  ped_class::cleanup_peds(buffer);
  famassembly::snp_bytes_close(snps);
  // The held lines' room, for the dataset's stores.
  splits = {};
  held = {};
  text = {};

  // The dataset, with room for two more markers and two more phenotypes.
  ped_class::snpstorage = 1;
  ped_class::Ped_data fresh;
  const std::array<std::int32_t, 4> declared = {0, numloc[1], numloc[2] + 4, numloc[3] + 2};
  // The stores kept in memory become the dataset's own.
  if (kept.in_memory && (kept.given.pedigree.size() != ix(npeds) + 1 || kept.given.id.size() != ix(nind) + 1))
    status = 1;
  ped_class::Given_members none;
  if (status == 0)
    ped_class::setup_peds(npeds, nind, cols, declared, fresh, status, 0, kept.in_memory ? kept.given : none);
  ped_class::snpstorage = keepkind;
  if (status != 0) {
    outstream::line("ERROR: readpeds() could not allocate pedigree storage!");
    categorical_data::clean_cats(cats);
    return fail();
  }
  if (!assemble(kept, npeds, nind, numloc, fresh)) {
    outstream::line("ERROR: readpeds() could not read back its scratch pedigree files!");
    ped_class::cleanup_peds(fresh);
    categorical_data::clean_cats(cats);
    return fail();
  }
  close_kept();
  categorical_data::relevel_cats(cats, fresh);
  categorical_data::clean_cats(cats);
  ped_class::cleanup_peds(ped);
  ped = std::move(fresh);
  outstream::line("Read in  " + formatter::iw(npeds, 0) + " pedigrees, " + formatter::iw(nind, 0) +
                  " individuals (" + seconds(start) + " s).");
  outstream::line(footprint::dataset_occupies(ped));
  outstream::line();
  return 0;
}
