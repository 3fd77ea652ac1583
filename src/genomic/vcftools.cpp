/*
 * Reads VCF text, plain or compressed, and turns its records into printed listings, new loci,
 * locus notes, statistics, tables or map positions. Work runs in two stages: the header is read
 * first and its last line stays in the caller's buffer, then records are taken from the line after
 * it. A query counts the records it selects and, for a declaration, hands its counts and held
 * lines to the routine that adds loci. Where a tabix index loads and the request allows it, the
 * port is moved by a seek instead of a full scan. Routines that change loci share the global locus
 * arrays and their name hash, which must be kept in step; declaring loci and reading map positions
 * undo their changes on a read error.
 */
#include "genomic/vcftools.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <cmath>
#include <system_error>
#include <vector>

#include "dataset/genetic_maps.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/bgzf.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/percent.hpp"
#include "foundations/contingency_table.hpp"
#include "numerics/histogram.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/zlib_streams.hpp"
#include "genomic/tabixtools.hpp"
#include "foundations/reader_lines.hpp"

using numwords::is_strict_int;
using numwords::is_strict_real;
using numwords::isint;

namespace vcftools {

using basics::ix;

// The result is a view into chrom and lives no longer than that text. The prefix is matched in
// lower case and removed once: "chr7" gives "7", while "Chr7" stays as it is.
std::string_view drop_chr(std::string_view chrom) {
  return chrom.starts_with("chr") ? chrom.substr(3) : chrom;
}

// Parts are numbered from 1, so "a|b|c" with k = 2 gives "b". Too few parts give an empty view,
// which callers cannot tell from a part that is present but empty; k below 2 gives the first part.
std::string_view nth_part(std::string_view s, char sep, std::int32_t k) {
  std::size_t p = 0;
  for (std::int32_t i = 1; i < k; ++i) {
    const std::size_t e = s.find(sep, p);
    if (e == std::string_view::npos) return {};
    p = e + 1;
  }
  const std::string_view rest = s.substr(std::min(p, s.size()));
  return rest.substr(0, std::min(rest.find(sep), rest.size()));
}

// Drops the read status, so a caller of this form sees a read error and the end of the file alike,
// as false.
bool read_record(fileio::Ioport& port, std::string& piece, std::string& whole) {
  int ios = 0;
  return read_record(port, piece, whole, ios);
}

namespace {

// The length of a compressed line as the pieces of a buffer of cap
// characters would give it: the blanks that end the line are dropped as far
// back as its last piece begins.
std::size_t piece_length(std::string_view l, std::size_t cap) {
  cap = std::max<std::size_t>(cap, 1);
  // Start of the last piece when the line is cut into pieces of cap characters: with cap 4, 8
  // characters give 7 / 4 * 4 = 4 and 9 characters give 8. Blanks before that point belong to full
  // pieces and are kept.
  const std::size_t last = l.empty() ? 0 : (l.size() - 1) / cap * cap;
  std::size_t n = l.size();
  while (n > last && l[n - 1] == ' ') --n;
  return n;
}

}  // namespace

// Gathers one line of any length into whole. The size of piece sets how much of a plain file is
// read at a time, and also how far back trailing blanks are dropped on a compressed one, so both
// kinds of port give the same text. On false, ios tells the end of the file (-1) from an error.
bool read_record(fileio::Ioport& port, std::string& piece, std::string& whole, int& ios) {
  whole.clear();
  // A compressed line is gathered straight from the decompression buffer.
  if (port.type == fileio::bgzf_port || port.type == fileio::gzip_port) {
    const bool got = port.type == fileio::bgzf_port ? bgzf::bgzf_read_whole(port, whole, ios)
                                                    : zlib_streams::fgz_read_whole(port, whole, ios);
    if (!got) return false;
    // Shrinks the line to what the piecewise loop below would have built, since that loop trims
    // its last piece and no other.
    whole.resize(piece_length(whole, piece.size()));
    return true;
  }
  for (;;) {
    ios = 0;
    fileio::readline(port, piece, "no", ios);
    if (ios == 0) {
      // Status 0 means the piece was filled and the line goes on. It is appended untrimmed because
      // blanks at its end may lie in the middle of the line.
      whole.append(piece);
      continue;
    }
    if (ios == -2) {
      ios = 0;
      // Status -2 marks the end of the line, so the blanks left in the unfilled part of the piece
      // are trimmed here. The status is set to 0 because callers treat any other value as a
      // failure.
      whole.append(text::rtrim(piece));
      return true;
    }
    // The end of the file inside a line ends that line.
    if (ios == -1 && !whole.empty()) {
      ios = 0;
      return true;
    }
    return false;
  }
}

// Saves the copy that read_record makes when the complete line already lies in the decompression
// buffer. In that case line points there and whole keeps its old text, so a caller must use line,
// and must copy it before the port is read again if it is needed longer.
bool read_record_view(fileio::Ioport& port, std::string& piece, std::string& whole,
                      std::string_view& line, int& ios) {
  if (port.type == fileio::bgzf_port || port.type == fileio::gzip_port) {
    std::string_view l;
    if (zlib_streams::line_in_buffer(port, l)) {
      ios = 0;
      line = l.substr(0, piece_length(l, piece.size()));
      return true;
    }
  }
  const bool got = read_record(port, piece, whole, ios);
  // Set on failure too, so the view then shows whatever part of a line whole holds.
  line = whole;
  return got;
}

namespace {

// Sequence and position of the record in hand.
void take_position(Vcf_cursor& c, std::string_view l) {
  const std::size_t t1 = l.find('\t');
  c.seq.assign(l.substr(0, std::min(t1, l.size())));
  // The position stays -1 when the line has no TAB or its second field is not a strict integer.
  // Such a record can neither match nor pass a position of zero or more, so a forward search reads
  // over it.
  c.pos = -1;
  if (t1 != std::string_view::npos) {
    const std::string_view rest = l.substr(t1 + 1);
    const std::string_view w = rest.substr(0, std::min(rest.find('\t'), rest.size()));
    if (is_strict_int(w)) c.pos = ival(w);
  }
  // A newly read record has not been handed to a caller yet, which lets seek_position return it
  // without another read.
  c.used = false;
}

}  // namespace

// For callers that want the record in rec itself rather than a view that the next read may
// invalidate.
int seek_position(Vcf_cursor& c, fileio::Ioport& port, std::string& piece, std::string& rec,
                  std::string_view seq, std::int32_t p) {
  std::string_view record;
  const int st = seek_position(c, port, piece, rec, record, seq, p);
  // Equal data pointers mean the text is already in rec, and the copy is skipped.
  if (record.data() != rec.data()) rec.assign(record);
  return st;
}

// Finds the record of seq at position p, under the name as given or with "chr" in front. The
// result is 0 for a record at p, 1 for the first one beyond it, -2 when reading on met no such
// record, -3 for a read error, or another negative status of the index seek. Asking in rising
// order of position lets most of the work be done by reading on.
int seek_position(Vcf_cursor& c, fileio::Ioport& port, std::string& piece, std::string& rec,
                  std::string_view& record, std::string_view seq, std::int32_t p) {
  // The record left by the last call is still in rec and may be the answer. Callers therefore pass
  // the same cursor, port and rec from call to call and leave rec unchanged in between.
  record = rec;
  const std::string chr_seq = "chr" + std::string(seq);
  const bool same_seq = c.seq == seq || c.seq == chr_seq;
  // Reading on meets what a seek would: the records from where the seek
  // starts up to the port lie before p in a sorted file.  So the port reads
  // on when p is near, and when the seek would start at or before the port
  // (the next marker is usually in the block in hand or the one after it).
  const auto reads_on = [&] {
    // The port moves forward from the record in hand, so a position behind it, another sequence or
    // a lost place calls for a seek.
    if (!c.positioned || !same_seq || p < c.pos) return false;
    // With the record in hand at 40000, a request for 50000 is 10000 away and reads on without
    // asking the index.
    if (p - c.pos <= 16384) return true;
    std::int64_t from = tabixtools::seek_offset(tabixtools::tbi_index, seq, p);
    if (from < 0) from = tabixtools::seek_offset(tabixtools::tbi_index, chr_seq, p);
    const std::int64_t here = bgzf::bgzf_tell(port);
    // A negative offset from either call means the place is unknown, and the caller below then
    // seeks.
    return from >= 0 && here >= 0 && from <= here;
  };
  int st = -2;
  if (reads_on()) {
    // A record is given out once. When two requests name the same position, the second reads on
    // and gets the next record there, or status 1 if the following record lies beyond it.
    if (!c.used && c.pos == p) {
      st = 0;
    } else {
      // Cleared until a record has been read, so that a search that runs into the end of the file
      // makes the next call seek instead of trusting an old position.
      c.positioned = false;
      int ios = 0;
      while (read_record_view(port, piece, rec, record, ios)) {
        take_position(c, record);
        c.positioned = true;
        // Leaves the status at -2 but keeps the foreign record and its sequence in the cursor. A
        // following request on that sequence can then start from it without a seek.
        if (c.seq != seq && c.seq != chr_seq) break;
        if (c.pos >= p) {
          st = c.pos == p ? 0 : 1;
          break;
        }
      }
      // The record in hand when the reading stopped, kept for the next
      // call (which may take it) or the caller.
      if (st != 0 && record.data() != rec.data()) {
        rec.assign(record);
        record = rec;
      }
      // Status -1 is the plain end of the file and keeps -2; any other status overrides the
      // result, so an error is not taken for a missing record.
      if (ios != 0 && ios != -1) st = -3;
    }
  } else {
    st = tabixtools::moveto_tbi(tabixtools::tbi_index, seq, p, port, c.seek_line, &rec);
    if (st == -1) st = tabixtools::moveto_tbi(tabixtools::tbi_index, chr_seq, p, port, c.seek_line, &rec);
    // After a failed seek the place of the port is not relied on, and the next call seeks again.
    c.positioned = st >= 0;
    record = rec;
    if (c.positioned) take_position(c, rec);
  }
  if (st == 0) c.used = true;
  return st;
}

// Splits at single TABs, so empty fields keep their place. The views point into line. The result
// is filled up to want with empty fields, which lets callers index below want without a check; the
// largest size_t means no limit and no filling.
void tab_fields(std::string_view line, std::size_t want, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t p = 0;
  // The test includes p equal to the size, so "a<TAB>" gives "a" and an empty last field, and an
  // empty line gives one empty field.
  while (out.size() < want && p <= line.size()) {
    const std::size_t e = std::min(line.find('\t', p), line.size());
    out.push_back(line.substr(p, e - p));
    p = e + 1;
  }
  if (want != std::numeric_limits<std::size_t>::max())
    while (out.size() < want) out.emplace_back();
}

namespace {

// Wanted names and header IDs are both padded to this width before they are compared, and it is
// also the width of an echoed header line.
constexpr std::size_t id_length = 80;

std::string first80(std::string_view line) {
  return std::string(text::rtrim(line.substr(0, std::min(line.size(), id_length))));
}

// The ID of an "##INFO=" line: between the first "<ID=" and the first comma.
std::string info_id(std::string_view line) {
  const std::size_t open = line.find("<ID=");
  const std::size_t comma = line.find(',');
  // Without a comma after the ID the length would be negative and wrap round, so such a line gives
  // a blank ID of full width. "##INFO=<ID=DP,Number=1" gives "DP" and 78 blanks.
  if (open == std::string_view::npos || comma == std::string_view::npos || comma < open + 4)
    return std::string(id_length, ' ');
  return text::pad(line.substr(open + 4, comma - open - 4), id_length);
}

}  // namespace

// Reads the meta-information up to the column header or the first line without "#", and leaves
// that line in the caller's buffer. With no names it prints a total and returns 0; with names it
// returns how many were not met. A failed read returns -1 with the port already closed, so the
// caller must not close it again.
int metavcf_vars(fileio::Ioport& port, std::string& line, std::string_view names,
                 std::int32_t plevel) {
  // Slot 0 is unused, so a size of one means that no names are wanted.
  std::vector<std::string> wanted(1);
  if (text::len_trim(names) > 0) {
    const int n = scanner::countargs(names, ',');
    wanted.assign(static_cast<std::size_t>(n) + 1, std::string(id_length, ' '));
    int got = 0;
    scanner::args(names, got, wanted, ',');
  }
  const int nwanted = static_cast<int>(wanted.size()) - 1;
  int ninfo = 0, found = 0;
  std::string last_id(id_length, ' ');
  // A header already in hand (a file without meta-information, opened
  // with openvcf) ends the block before anything is read: reading on would
  // take the first record for the header.
  bool in_hand = std::string_view(line).starts_with("#CHROM");
  for (;;) {
    int ios = 0;
    if (!in_hand) fileio::readline(port, line, ios);
    // Only the first pass may use the line in hand; later passes read.
    in_hand = false;
    if (ios != 0) {
      fileio::close_port(port, ios);
      return -1;
    }
    const std::string_view l(line);
    if (l.starts_with("#CHROM") || !l.starts_with("#")) {
      if (nwanted == 0) {
        outstream::line("No. INFO vars  = " + std::to_string(ninfo) + " (..." +
                        std::string(text::rtrim(last_id)) + ")");
        return 0;
      }
      // Matching header lines are counted, not distinct names, so an ID defined twice could take
      // the difference below zero.
      return std::max(0, nwanted - found);
    }
    if (l.starts_with("##INFO=")) {
      ++ninfo;
      last_id = info_id(l);
      bool match = false;
      for (int i = 1; i <= nwanted; ++i)
        if (text::pad(wanted[static_cast<std::size_t>(i)], id_length) == last_id) match = true;
      // Level 1 shows the wanted definitions, while level 2 and above show the other
      // meta-information lines too.
      if (match) {
        ++found;
        if (plevel > 0) outstream::line(first80(l));
      } else if (plevel > 1) {
        outstream::line(first80(l));
      }
    } else if (plevel > 1) {
      // This echo comes first, so above level 1 the two lines named below appear as they stand and
      // not in their short form.
      outstream::line(first80(l));
    } else if (l.starts_with("##ReferenceSeq=")) {
      outstream::line("Reference Seq = " + std::string(text::trim(l.substr(15))));
    } else if (l.starts_with("##SampleSize=")) {
      outstream::line("Sample Size   = " + std::string(text::trim(l.substr(13))));
    }
  }
}


// ---------------------------------------------------------------------------
// Opening and counting
// ---------------------------------------------------------------------------

void read_error(std::string_view file, int ios) {
  // Prints and changes nothing. Its message says that nothing of the file is used, so a caller
  // that has already changed loci has to put them back.
  outstream::line("ERROR: Could not read VCF file " + text::quoted(text::trim(file)) + " (read status " +
                  std::to_string(ios) + "); nothing of it is used.");
}

// Shows at most 60 characters of the line found in place of the header, since a record with many
// genotypes can be very long.
void no_header(std::string_view file, std::string_view first) {
  outstream::line("ERROR: VCF file " + text::quoted(text::trim(file)) +
                  " has no \"#CHROM\" column header line before:");
  outstream::line("       \"" + std::string(text::rtrim(first.substr(0, std::min<std::size_t>(60, first.size())))) +
                  " ...\"");
}

// Leaves the first line of the file in line, where metavcf_vars looks for a header already in
// hand. Returns -1 after a message when opening or reading fails. An unexpected first line prints
// a note and still counts as success.
int openvcf(std::string_view file, fileio::Ioport& port, std::string& line) {
  const std::string name(text::trim(file));
  int ios = 0;
  fileio::open_port(name, port, "r", ios);
  if (ios != 0) {
    outstream::line("ERROR: Could not open VCF file " + text::quoted(name) + ".");
    return -1;
  }
  fileio::readline(port, line, ios);
  if (ios != 0) {
    outstream::line("ERROR: Could not read VCF file " + text::quoted(name) + ".");
    int cs = 0;
    fileio::close_port(port, cs);
    return -1;
  }
  const std::string_view l(line);
  if (!l.starts_with("##fileformat") && !l.starts_with("##SnpEffVersion")) {
    outstream::line("NOTE:  Expected meta-information headed by \"##fileformat=...\" in:");
    outstream::line("        \"" + text::pad(l.substr(0, std::min<std::size_t>(60, l.size())), 60) +
                    "...\"");
  }
  return 0;
}

// Lines beginning with "#" are passed over until the first other line; from there on each line
// counts, whatever it begins with. A file that cannot be opened gives 0, and any read status but 0
// ends the count.
std::int32_t count_vcflines(std::string_view file) {
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(text::trim(file), port, "r", ios);
  if (ios != 0) return 0;
  // One character is enough, because nothing but the first character of a line is looked at.
  std::string line(1, ' ');
  std::int32_t count = 0;
  bool data = false;
  for (;;) {
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    if (!data && line[0] == '#') continue;
    data = true;
    ++count;
  }
  fileio::close_port(port, ios);
  return count;
}

// Called once for each selected record in file order, since the order check compares with the
// record before.
void increment_vcfcounts(std::int32_t pos, std::string_view ref, std::string_view alt,
                         std::string_view filter, std::string_view info, bool newchrom,
                         Vcf_counts& c) {
  ++c.nrec;
  // Must come before lastpos is updated below. Equal positions are still sorted, and a drop in
  // position at the start of a new chromosome is not held against the file.
  if (pos < c.lastpos && !newchrom) c.sorted = 0;
  c.lowpos = std::min(c.lowpos, pos);
  c.highpos = std::max(c.highpos, pos);
  c.lastpos = pos;
  if (text::trim(ref).size() != text::trim(alt).size()) ++c.nindel;
  if (text::rtrim(filter) == "PASS") ++c.npass;
  if (info.find("SVTYPE") != std::string_view::npos) ++c.nsv;
}

// Grades a word as a map position: 2 for a usual chromosome name, 1 for another sequence name, 0
// for neither. "chr7:1500" gives 2, "GL000:1500" gives 1, and "7:1500:2" and "7:" give 0.
std::int32_t ismappos(std::string_view word) {
  const std::string_view w = text::trim(word);
  const std::size_t colon = w.find(':');
  if (colon == std::string_view::npos || w.find(':', colon + 1) != std::string_view::npos) return 0;
  if (!isint(w.substr(colon + 1)) || text::len_trim(w.substr(colon + 1)) == 0) return 0;
  const std::string_view chr = drop_chr(w.substr(0, colon));
  if (chr == "MT" || chr == "X" || chr == "Y" || chr == "XY" || (!chr.empty() && isint(chr)))
    return 2;
  return 1;
}

// ---------------------------------------------------------------------------
// Query, summary and declaration
// ---------------------------------------------------------------------------

namespace {

// Chromosome names in the order of the summary: shorter names first, names
// of one length character by character (1 ... 9, X, Y, 10 ... 22, MT).
struct Chromosome_order {
  bool operator()(const std::string& a, const std::string& b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  }
};

// The ID a record is shown and matched under.
std::string display_id(std::string_view id, std::string_view chrom, std::string_view pos) {
  // A "." takes the name from its place, with "chr" put in front just when it is missing: "7" and
  // "chr7" at 1500 both give "chr7:1500". Other IDs pass unchanged.
  if (id != ".") return std::string(id);
  std::string r = chrom.starts_with("chr") ? "" : "chr";
  r += chrom;
  r += ':';
  r += pos;
  return r;
}

std::string cut(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, std::min(s.size(), n)));
}

// Upper end of an interval when none is given. It is 2 to the power 30 and fits the 32-bit
// positions used here.
constexpr std::int32_t whole_range = 1073741824;
// Size in bytes that an indexed file must exceed before it is treated as large; a file of exactly
// this size is still scanned.
constexpr std::int64_t large_file = 10000000;

}  // namespace

// Words are counted from 0 here, unlike the lists with an unused slot 0 elsewhere. Three or more
// words form a list of names, while one or two may give an interval. The result is the number of
// loci declared, so a pure query and each early failure return 0.
std::int32_t queryvcf(std::string_view file, std::int32_t job, std::vector<std::string> words,
                      std::array<std::int32_t, 5>& numloc, std::int32_t skip, std::int32_t plevel) {
  using outstream::line;
  const std::string name(text::trim(file));
  std::int32_t human = 0;
  if (!words.empty() && (words.back() == "hum" || words.back() == "human")) {
    // Passed on to rdvcf, where the value 2 turns on the number codes for the sex chromosomes and
    // the mitochondrion.
    human = 2;
    words.pop_back();
  }
  // Record names are cut to the same 20 characters before the comparison, so a longer ID still
  // matches by its beginning.
  for (auto& w : words) w = cut(w, 20);
  std::string chrom;
  std::int32_t start = 0, end = whole_range;
  bool chrom_given = false, interval_given = false, list_mode = false;
  if (words.size() > 2) {
    list_mode = true;
  } else if (!words.empty()) {
    const std::string w1 = words[0], w2 = words.size() > 1 ? words[1] : std::string();
    // "7:1000 7:2000" and "7:1000 2000" both select chromosome 7 from 1000 to 2000; "7:1000" alone
    // runs to whole_range. The chromosome of the second word is not looked at.
    if (ismappos(w1) > 0) {
      const std::size_t c = w1.find(':');
      chrom = w1.substr(0, c);
      start = ival(w1.substr(c + 1));
      if (ismappos(w2) > 0) end = ival(w2.substr(w2.find(':') + 1));
      else if (!w2.empty() && isint(w2)) end = ival(w2);
      chrom_given = true;
      // Two bare numbers such as "1000 2000" select that range on any chromosome, because chrom
      // stays empty.
      interval_given = true;
    } else if (isint(w1) && (w2.empty() || isint(w2))) {
      start = ival(w1);
      if (!w2.empty()) end = ival(w2);
      interval_given = true;
    } else {
      // Whatever is not an interval is taken as one or two locus names.
      list_mode = true;
    }
  }
  if (plevel > 0) {
    line();
    if (list_mode) {
      line("Selecting loci in list:");
      for (const auto& w : words) line("  " + w);
    } else {
      line("Selecting loci in map interval " + chrom + (chrom_given ? ":" : " ") +
           std::to_string(start) + " -- " + std::to_string(end) + " bp.");
    }
    line();
  }

  std::error_code ec;
  // The error_code forms do not throw. A missing file gives a size of -1, hence not large, and
  // openvcf below reports it.
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(name, ec));
  const bool indexed = std::filesystem::is_regular_file(name + ".tbi", ec);
  fileio::Ioport port;
  std::string buf(record_length, ' ');
  if (openvcf(name, port, buf) != 0) return 0;
  // With no names asked for, the only other result is -1, and the port is then closed already.
  if (metavcf_vars(port, buf, "", plevel) != 0) return 0;
  int ios = 0;
  // Without the column header the first record would be taken for it.
  if (skip == 0 && !std::string_view(buf).starts_with("#CHROM")) {
    no_header(name, buf);
    fileio::close_port(port, ios);
    return 0;
  }
  std::int32_t subjects = 0;
  {
    std::vector<std::string_view> h;
    tab_fields(buf, std::numeric_limits<std::size_t>::max(), h);
    // Eight fixed columns follow the skipped ones, then FORMAT, then one column per subject. A
    // header of 12 columns with skip 0 gives 12 - 8 = 4, less one for FORMAT, so 3 subjects.
    subjects = static_cast<std::int32_t>(h.size()) - skip - 8;
    if (subjects > 0 &&
        (skip != 0 || (h.size() > static_cast<std::size_t>(skip) + 8 &&
                       h[static_cast<std::size_t>(skip) + 8] == "FORMAT")))
      --subjects;
    // A header shorter than the fixed columns would otherwise give a negative number.
    subjects = std::max(subjects, 0);
  }
  auto summary_head = [&] {
    line();
    line("VCF file           = " + name);
    line("File size          = " + std::to_string(size) + " bytes");
    line("Number of subjects = " + std::to_string(subjects) + " (with genotype data)");
  };
  const bool large = indexed && size > large_file;
  // A query of a large indexed file shows its index instead of scanning it.
  // A declaration has to read the records it declares: those of a named
  // chromosome through the index, from the start of the interval to its
  // end; any other selection by a scan of the whole file.
  if (large && job != declare_job) {
    fileio::close_port(port, ios);
    summary_head();
    if (tabixtools::read_tbi(name + ".tbi", tabixtools::tbi_index) == 0)
      tabixtools::show_tbi(tabixtools::tbi_index, plevel);
    return 0;
  }
  bool through_index = false, in_hand = false;
  // A large file gets here for a declaration alone, as a query of one has returned above.
  if (large && chrom_given && !list_mode && tabixtools::load_tbi(name, tabixtools::tbi_index)) {
    through_index = true;
    int st = tabixtools::moveto_tbi(tabixtools::tbi_index, chrom, start, port, buf);
    if (st == -1) st = tabixtools::moveto_tbi(tabixtools::tbi_index, "chr" + chrom, start, port, buf);
    if (st == -3) {
      read_error(name, st);
      fileio::close_port(port, ios);
      return 0;
    }
    // Status 0 or 1 means that a record was found and lies in buf. Any other status leaves nothing
    // to scan, and the summary then reports no markers.
    in_hand = st >= 0;
  }

  // An interval prints its rows in full from level 1, a whole file from level 2. Below that, the
  // first 19 rows stand for the rest.
  const bool rows_all = !list_mode && ((interval_given && plevel > 0) || (!interval_given && plevel > 1));
  if (plevel >= 0) {
    line();
    line("Locus           Position (bp)");
    line("--------------- ----------------");
  }
  std::map<std::string, int, Chromosome_order> chromosomes;
  Vcf_counts counts;
  std::int32_t records = 0;
  std::string previous;
  std::vector<std::string_view> f;
  const std::size_t nf = static_cast<std::size_t>(skip) + 8;
  std::string first_chrom;  // the sequence the index stood the port on
  std::int32_t lineno = 0;  // records read
  // Through the index the first record is in hand, or there is none.
  bool pending = in_hand;
  const bool scan = !through_index || in_hand;
  // A declaration of every record reads the lines this scan reads: they
  // are held (their leading words, up to a limit) rather than read again.
  Held_records held;
  held.words = nf;
  // The lines held must be the ones a rereading from the first record would meet. That needs a
  // full scan without a chromosome, starting with the column header in hand; otherwise the first
  // record could already be used up.
  held.whole = job == declare_job && !list_mode && !chrom_given && !through_index &&
               std::string_view(buf).starts_with("#CHROM");
  // 64 MiB of text. A file beyond that is not held, and rdvcf reads it a second time.
  constexpr std::size_t held_limit = std::size_t{64} << 20;
  std::string piece(buf.size(), ' '), whole;
  while (scan) {
    if (interrupt::irupt != 0) {
      // After an interrupt the held lines stop short of the end of the file, so they must not
      // stand in for it.
      held.whole = false;
      break;
    }
    // The line as the fixed-length buffer would hold it (cut to its
    // length), without its trailing blanks; read whole, so that a short
    // line costs no blanking of the buffer's rest.
    std::string_view l;
    if (pending) {
      pending = false;
      l = text::rtrim(buf);
    } else {
      // A read error is not the end of the file: counting and declaring
      // from the part read would pass for the whole file.
      std::string_view record;
      if (!read_record_view(port, piece, whole, record, ios)) {
        if (ios == -1) break;
        read_error(name, ios);
        fileio::close_port(port, ios);
        return 0;
      }
      l = text::rtrim(record.substr(0, std::min(record.size(), buf.size())));
    }
    // Done before any test skips the line, so that the held lines match the lines of the file one
    // for one, blank ones included.
    held.hold(l, held_limit);
    ++lineno;
    if (l.empty()) continue;
    tab_fields(l, nf, f);
    const std::size_t s = static_cast<std::size_t>(skip);
    // Safe indexing rests on tab_fields having filled f up to nf. The sixth fixed column is not
    // used.
    std::string_view chr = f[s], posw = f[s + 1], id = f[s + 2], ref = f[s + 3], alt = f[s + 4],
                     filter = f[s + 6], info = f[s + 7];
    // Fields are TAB-separated: a record of other separators (blanks, say)
    // has no position here, and the declaration would find none of them.
    if (!is_strict_int(posw)) {
      outstream::line("ERROR: Record " + std::to_string(lineno) + " of VCF file " + text::quoted(name) +
                      " has no position in its TAB-separated POS field:");
      outstream::line("       \"" + std::string(text::rtrim(cut(l, 60))) + " ...\"");
      fileio::close_port(port, ios);
      return 0;
    }
    const std::int32_t pos = ival(posw);
    if (through_index) {
      // Sorted records: the interval ends at its end or with its sequence.
      if (records == 0) first_chrom = chr;
      if (chr != first_chrom || pos > end) break;
    }
    ++records;
    bool counted = false;
    std::string shown;
    if (list_mode) {
      chr = drop_chr(chr);
      shown = display_id(id, chr, posw);
      // Records without an ID can be asked for by place, as "chr7:1500".
      const std::string key = cut(shown, 20);
      counted = std::find(words.begin(), words.end(), key) != words.end();
    } else {
      counted = (!chrom_given || cut(chr, 20) == chrom) && start <= pos && pos <= end;
      shown = display_id(id, chr, posw);
    }
    const std::string chr2 = cut(chr, 2);
    // Only two characters of the previous chromosome are kept, so a longer
    // name (chr1) is a new chromosome at every record.
    const bool newchrom = std::string_view(chr) != previous;
    if (!list_mode) previous = chr2;
    if (!counted) continue;
    // In list mode this moves at selected records alone, since those are what the order check
    // compares.
    if (list_mode) previous = chr2;
    ++chromosomes[std::string(chr)];
    increment_vcfcounts(pos, ref, alt, filter, cut(info, 20), newchrom, counts);
    const std::string place = formatter::aw(cut(std::string(chr) + ":" + std::string(posw), 12), 12);
    if (list_mode) {
      if (plevel >= -1)
        line(text::pad(cut(shown, 15), 15) + " " + place + " [" + std::string(ref) + "/" +
             std::string(alt) + "] " + std::string(info) + " " + std::string(filter));
      // The scan can end early once as many records have matched as there are words.
      if (counts.nrec >= static_cast<std::int32_t>(words.size())) break;
    } else if (rows_all || (plevel >= 0 && counts.nrec <= 19)) {
      line(text::pad(cut(shown, 15), 15) + " " + place + " " + std::string(ref) + " " +
           std::string(alt) + " " + cut(info, 128) + " " + std::string(filter));
    }
  }
  if (!list_mode && !rows_all && plevel >= 0 && counts.nrec > 19) line("...");

  summary_head();
  // Read through the index, the records of the file outside the interval
  // were never seen, so there is no total to give.
  line("Number of markers  = " + std::to_string(counts.nrec) +
       (interval_given && !through_index ? " (out of total " + std::to_string(records) + ")"
                                         : std::string()));
  if (counts.nrec > 0) {
    line("Number passing QC  = " + std::to_string(counts.npass) + " (" +
         formatter::fw(static_cast<double>(counts.npass) / counts.nrec, 5, 3) + ")");
    line("Number indels      = " + std::to_string(counts.nindel));
    line("Number SVs         = " + std::to_string(counts.nsv));
    // Widened before the product, which passes 32 bits easily: 3000000 records of 2500 subjects
    // make 7500000000.
    line("Total genotypes    = " +
         std::to_string(static_cast<std::int64_t>(counts.nrec) * subjects));
    std::string out = "Chromosomes        =";
    int on_line = 0;
    for (const auto& [c, n] : chromosomes) {
      // Eleven names to a line; the 20 blanks set the next line under the first name.
      if (on_line == 11) {
        line(out);
        out = std::string(20, ' ');
        on_line = 0;
      }
      out += " " + c;
      ++on_line;
    }
    line(out);
    line("Map range (bp)     = " + std::to_string(counts.lowpos) + " -- " +
         std::to_string(counts.highpos));
    if (counts.sorted == 0) line("NOTE:  Loci are not sorted by position!");
  }
  std::int32_t declared = 0;
  if (job == declare_job) {
    line();
    if (list_mode) {
      line("ERROR: No loci declared. This command subsets by map range only!");
      line("       One can read in all loci then later retain those required.");
    } else {
      line("Declaring " + std::to_string(counts.nrec) + " loci.");
      if (counts.nrec > 0)
        declared = rdvcf(port, name, human, counts.nrec, chrom, counts.lowpos, counts.highpos,
                         numloc, skip, &held);
    }
  }
  if (port.type != fileio::closed_port) fileio::close_port(port, ios);
  return declared;
}

namespace {

// Stands port on the first record to read: through the tabix index of file
// at the first record of chrom at or after start when chrom is given and
// the index loads (the sequence tried as written, then with "chr"), else
// the first line after the "#" lines of the rewound file.  The record is
// left in buf: 1, or 0 when there is none, or the status of a failed seek
// or read.  through_index tells which way.
int first_record(fileio::Ioport& port, std::string_view file, std::string_view chrom,
                 std::int32_t start, std::string& buf, bool& through_index) {
  through_index = false;
  // The index is looked up before chrom is tested, so the lookup takes place for a whole-file read
  // too.
  if (tabixtools::load_tbi(file, tabixtools::tbi_index) && !chrom.empty()) {
    through_index = true;
    int st = tabixtools::moveto_tbi(tabixtools::tbi_index, chrom, start, port, buf);
    if (st == -1)
      st = tabixtools::moveto_tbi(tabixtools::tbi_index, "chr" + std::string(chrom), start, port, buf);
    // A seek without a result is "no record" (0); -3 is passed on so the caller can report an
    // error.
    return st == -3 ? st : st >= 0 ? 1 : 0;
  }
  int ios = 0;
  // The caller may have read to any point, so the search for the first record begins again at the
  // top.
  fileio::rewind_port(port, ios);
  for (;;) {
    fileio::readline(port, buf, ios);
    if (ios == -1) return 0;
    if (ios != 0) return ios;
    if (buf[0] != '#') return 1;
  }
}

// Locus type and stored chromosome of a record's CHROM (without "chr").
void locus_kind(std::string_view chr, std::int32_t human, std::int32_t& type, std::string& code) {
  using namespace locus_types;
  // With human at 2, "23" is stored as "X" and gets the X type. "25" becomes "XY", which none of
  // the tests below match, so it keeps the ordinary marker type. The renaming must come first,
  // because the type is chosen from the renamed code.
  code = std::string(chr);
  type = snpstore_flag + marker;
  if (human == 2) {
    if (chr == "23") code = "X";
    else if (chr == "24") code = "Y";
    else if (chr == "25") code = "XY";
    else if (chr == "26") code = "MT";
  }
  if (code == "X" || code == "x") type = snpstore_flag + xmarker;
  else if (code == "Y" || code == "y") type = snpstore_flag + ymarker;
  else if (code == "MT" || code == "mt" || code == "Mt") {
    type = snpstore_flag + mitochond;
    code = "MT";
  }
}

}  // namespace

// Builds a note such as "[A/G] q10 DP=12": alleles cut to 10 characters, the filter unless it is
// "." or "PASS", then 40 characters of INFO. The sum is cut to the notes width.
std::string record_note(std::string_view ref, std::string_view alt, std::string_view filter,
                        std::string_view info) {
  std::string note = "[" + std::string(text::trim(cut(ref, 10))) + "/" +
                     std::string(text::trim(cut(alt, 10))) + "]";
  if (filter != "." && filter != "PASS") note += " " + std::string(filter);
  note += " " + cut(info, 40);
  return cut(note, locus_data::notes_length);
}

// Keeps just the text up to the end of the last word needed, which spares the genotypes. With
// words at 2, "7<TAB>1500<TAB>rs1" is kept as "7<TAB>1500", 6 characters.
void Held_records::hold(std::string_view l, std::size_t limit) {
  if (!whole) return;
  // The end of the words-th word, as reader_common::split_fields finds it.
  const auto sep = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::size_t p = 0, n = 0, last = 0;
  while (n < words) {
    while (p < l.size() && sep(l[p])) ++p;
    if (p >= l.size()) break;
    while (p < l.size() && !sep(l[p])) ++p;
    last = p;
    ++n;
  }
  if (text.size() + last > limit) {
    // Part of a file is of no use for a replay, so everything is given up at once and later calls
    // return at the first test. Clearing alone would normally keep the memory reserved, hence the
    // shrinking.
    whole = false;
    text.clear();
    text.shrink_to_fit();
    ends.clear();
    ends.shrink_to_fit();
    return;
  }
  text.append(l.substr(0, last));
  // The end offset is stored for blank lines as well, so the number of ends is the number of lines
  // held.
  ends.push_back(text.size());
}

// Adds a locus for each record in the range whose name is not yet in use, and returns how many
// were added. Records come from held when it covers the file, else from the port, which stays open
// for the caller to close. On a read error the count of loci and numloc go back to their old
// values and the result is 0.
std::int32_t rdvcf(fileio::Ioport& port, std::string_view file, std::int32_t human,
                   std::int32_t count, std::string_view chrom, std::int32_t lowpos,
                   std::int32_t highpos, std::array<std::int32_t, 5>& numloc, std::int32_t skip,
                   const Held_records* held) {
  using namespace locus_data;
  const std::int32_t want = nloci + count + 1;
  // Rounds up to the next multiple of 5 above want: a want of 1003 gives 1005, so a capacity of
  // 500 grows by 505.
  if (capacity() < want) expand_loci(((want / 5) + 1) * 5 - capacity(), 0);
  // Made afresh, since the test for names in use depends on it.
  lochash_class::make_lochash(nloci, loc, lochash);
  std::string buf(record_length, ' ');
  const std::string seq(drop_chr(text::trim(chrom)));
  bool through_index = false;
  int ios = 0;
  const std::int32_t nloci_before = nloci;
  const std::array<std::int32_t, 5> numloc_before = numloc;
  // A read error leaves the loci as they were.
  const auto fail = [&](int status) {
    read_error(file, status);
    // Lowering nloci is what drops the new loci. The hash has their names by then and must be
    // built again from the loci that remain.
    nloci = nloci_before;
    numloc = numloc_before;
    lochash_class::make_lochash(nloci, loc, lochash);
    return 0;
  };
  // Held lines replace the file only when no chromosome limits the reading.
  const bool replay = held != nullptr && held->whole && seq.empty();
  std::size_t next_held = 0;
  int first = 0;
  if (replay) {
    // The index is looked for as a rereading would (its note is printed).
    (void)tabixtools::load_tbi(file, tabixtools::tbi_index);
    first = held->ends.empty() ? 0 : 1;
  } else {
    first = first_record(port, file, seq, lowpos, buf, through_index);
  }
  if (first < 0) return fail(first);
  bool pending = first == 1;
  if (!pending && through_index) {
    lochash_class::make_lochash(nloci, loc, lochash);
    return 0;
  }
  std::int32_t declared = 0;
  std::vector<std::string_view> f;
  const std::size_t s = static_cast<std::size_t>(skip);
  while (pending) {
    reader_common::split_fields(replay ? held->line(next_held) : std::string_view(buf), s + 8, 40, f);
    std::int32_t pos = -1;
    // A position that is not a strict integer stays at -1, below any lowpos of zero or more, and
    // the record is passed over.
    if (is_strict_int(f[s + 1])) pos = ival(f[s + 1]);
    const std::string_view chr = drop_chr(f[s]);
    // Records found through an index are sorted, so nothing wanted follows. A plain scan makes no
    // such assumption and reads to the end.
    if (through_index && pos > highpos) break;
    if ((seq.empty() || chr == seq) && lowpos <= pos && pos <= highpos) {
      std::string id = display_id(f[s + 2], chr, f[s + 1]);
      // A name that is a bare number gets a letter in front: "1234" becomes "m1234". This comes
      // before the cut, so the result still fits 20 characters.
      if (is_strict_int(id)) id = "m" + id;
      id = cut(id, 20);
      // The first record of a name wins. Later ones are skipped, and so are IDs that differ only
      // after 20 characters.
      if (!locus_list::isinuse(1, id, loc, lochash)) {
        if (nloci + 1 >= capacity()) {
          // Grows by a quarter of the expected count, but by 5 at least; the hash is rebuilt after
          // the arrays have been enlarged.
          expand_loci(std::max<std::int32_t>(5, count / 4), 0);
          lochash_class::make_lochash(nloci, loc, lochash);
        }
        const std::int32_t k = ++nloci;
        std::int32_t type = 0;
        std::string code;
        locus_kind(chr, human, type, code);
        loc[ix(k)] = text::pad(id, 20);
        loctyp[ix(k)] = type;
        // Each locus takes two places: with numloc[1] at 10 it gets -11 and the counter moves to
        // 12. The output position below advances by two in the same way.
        locpos[ix(k)] = -(numloc[1] + 1);
        numloc[1] += 2;
        outpos[ix(k)] = numloc[4] + 1;
        numloc[4] += 2;
        locnotes[ix(k)] = text::pad(record_note(f[s + 3], f[s + 4], f[s + 6], f[s + 7]), notes_length);
        group[ix(k)] = text::pad(cut(code, 2), 2);
        // Base pairs to megabases: 1500000 is stored as 1.5.
        map[ix(k)] = pos * 0.000001;
        // Entered at once, so that a repeat of the name further down the file is noticed.
        lochash_class::insert_lochash(loc[ix(k)], k, loc, lochash);
        ++declared;
      }
    }
    if (replay) {
      pending = ++next_held < held->ends.size();
      continue;
    }
    fileio::readline(port, buf, ios);
    // Loci may have been added already, so an error here goes through the undo step and not
    // straight out.
    if (ios != 0 && ios != -1) return fail(ios);
    pending = ios == 0;
  }
  lochash_class::make_lochash(nloci, loc, lochash);
  // The new loci hold physical positions: shown in a physical unit.
  if (declared > 0 && genetic_maps::hold_physical_positions())
    outstream::line("NOTE:  Map positions are in megabase pairs.");
  return declared;
}


// ---------------------------------------------------------------------------
// Annotations and map positions
// ---------------------------------------------------------------------------

namespace {

// The ID of an "##INFO=" line: between the first "<ID=" and the first
// comma; empty when either is missing.
std::string_view info_line_id(std::string_view line) {
  const std::size_t open = line.find("<ID=");
  const std::size_t comma = line.find(',');
  if (open == std::string_view::npos || comma == std::string_view::npos || comma < open + 4)
    return {};
  return line.substr(open + 4, comma - open - 4);
}

// The value of key="..." in a definition line.
std::string_view quoted_value(std::string_view line, std::string_view key) {
  const std::size_t p = line.find(std::string(key) + "=\"");
  if (p == std::string_view::npos) return {};
  // Steps over the key, the equals sign and the opening quote. If the closing quote is missing,
  // the rest of the line is the value.
  const std::size_t b = p + key.size() + 2;
  const std::size_t e = line.find('"', b);
  return line.substr(b, (e == std::string_view::npos ? line.size() : e) - b);
}

// The INFO field of variable name: the one equal to name (a flag) or
// beginning "<name>=" -- keys are matched whole, so DP is not DP4.
std::optional<std::string_view> info_field(std::string_view info, std::string_view name) {
  // The whole field is returned, name included: "DP=12" for DP. No value at all means that the
  // variable is absent, which differs from a flag, where the field is the bare name.
  std::size_t p = 0;
  while (p <= info.size()) {
    const std::size_t e = std::min(info.find(';', p), info.size());
    const std::string_view f = info.substr(p, e - p);
    if (f == name || (f.size() > name.size() && f.starts_with(name) && f[name.size()] == '='))
      return f;
    p = e + 1;
  }
  return std::nullopt;
}

// A variable word "<name>[:<k>]": its name and sub-field number (0 none).
void variable_parts(std::string_view word, std::string_view& name, std::int32_t& k) {
  const std::size_t c = word.find(':');
  name = word.substr(0, std::min(c, word.size()));
  k = 0;
  // "CSQ:3" gives CSQ and 3. A sub-field still given by name leaves 0, so info_description has to
  // turn names into numbers before records are read.
  if (c != std::string_view::npos && is_strict_int(word.substr(c + 1))) k = ival(word.substr(c + 1));
}

// Takes a one-character last word as the sub-field separator.
char take_separator(std::vector<std::string>& vars) {
  // Removed from the list so that it is not looked up as a variable. The size test spares the
  // unused slot 0, and without such a word the separator is "|".
  if (vars.size() > 1 && vars.back().size() == 1) {
    const char c = vars.back()[0];
    vars.pop_back();
    return c;
  }
  return '|';
}

// Reads no line, unlike openvcf, so read_info_header still meets the first line of the file.
bool open_vcf_text(std::string_view file, fileio::Ioport& port) {
  int ios = 0;
  fileio::open_port(text::trim(file), port, "r", ios);
  if (ios == 0) return true;
  outstream::line("ERROR: Could not open VCF file " + text::quoted(text::trim(file)) + ".");
  return false;
}

}  // namespace

// Lists or matches one header definition, and rewrites the caller's vars where a sub-field is
// asked for by name. It has to see the header before the first record is handled, since the
// records are split by the numbers set here.
void info_description(std::vector<std::string>& vars, char sep, std::string_view def,
                      Info_counts& counts, std::int32_t plevel) {
  using outstream::line;
  if (!def.starts_with("##INFO=")) return;
  const std::string id(info_line_id(def));
  if (id.empty()) return;
  ++counts.ninfo;
  const bool none_asked = vars.size() <= 1;
  std::size_t marker = def.find("Format: ");
  std::size_t mlen = 8;
  if (marker == std::string_view::npos) {
    marker = def.find("format ");
    mlen = 7;
  }
  if (marker != std::string_view::npos && def.find(sep) != std::string_view::npos) {
    const std::string_view t = text::rtrim(def);
    const std::size_t b = marker + mlen;
    // Three closing characters are left off the list. The size test matters because the length is
    // unsigned and would wrap round on a line that ends too soon.
    std::string_view list = b + 3 <= t.size() ? t.substr(b, t.size() - 3 - b) : std::string_view();
    if (list.starts_with(id + "=")) list.remove_prefix(id.size() + 1);
    std::int32_t k = 0;
    std::size_t p = 0;
    while (p <= list.size()) {
      const std::size_t e = std::min(list.find(sep, p), list.size());
      const std::string sub(list.substr(p, e - p));
      ++k;
      ++counts.nsub;
      bool found = false;
      for (std::size_t v = 1; v < vars.size(); ++v) {
        if (vars[v] == id + ":" + sub) {
          // If Gene is the second name in the list of CSQ, "CSQ:Gene" becomes "CSQ:2", the form
          // that variable_parts and nth_part work with.
          vars[v] = id + ":" + std::to_string(k);
          found = true;
        }
      }
      if (found) {
        ++counts.nfound;
        line("*FOUND* \"" + id + ":" + sub + "\" (" + std::to_string(k) + ")");
      } else if (none_asked || plevel >= 1) {
        line(id + ":" + sub + " (" + std::to_string(k) + ")");
      }
      p = e + 1;
    }
    line();
    return;
  }
  const std::string desc(quoted_value(def, "Description"));
  bool found = false;
  // A numbered sub-field (AF:2) asks for its variable too.
  for (std::size_t v = 1; v < vars.size(); ++v)
    found = found || std::string_view(vars[v]).substr(0, vars[v].find(':')) == id;
  if (found) {
    ++counts.nfound;
    line("*FOUND* " + text::quoted(id) + ": " + desc);
  } else if (none_asked || plevel >= 1) {
    line(text::quoted(id) + ": " + desc);
  }
}

// Reads through the "##" lines and stops at the first other line, which is left in rec; the next
// read then gives the first record. False means that the file ended or failed before such a line.
// The port stays open either way.
bool read_info_header(fileio::Ioport& port, std::string& piece, std::string& rec,
                      std::vector<std::string>& vars, char sep, Info_counts& c, bool echo,
                      std::int32_t plevel) {
  bool more = false;
  while (read_record(port, piece, rec)) {
    if (echo) outstream::line(text::trim(rec));
    info_description(vars, sep, rec, c, plevel);
    if (!std::string_view(rec).starts_with("##")) {
      more = true;
      break;
    }
  }
  outstream::line("No. INFO vars  = " + std::to_string(c.ninfo) +
                  (c.nsub > 0 ? " (" + std::to_string(c.nsub) + " subvars)" : std::string()));
  return more;
}


// Joins the values asked for in the order of vars. With DP and CSQ:2, an INFO of "DP=12;CSQ=a|b"
// gives "DP=12", a tab, "b" and a tab. Text of sub-fields loses the variable name unless the first
// part is taken.
std::string extract_annotation(const std::vector<std::string>& vars, char sep,
                               std::string_view record, std::string_view note) {
  std::vector<std::string_view> f;
  reader_common::split_fields(record, 8, record.size(), f);
  const std::string_view ref = f[3], alt = f[4], info = f[7];
  const char tab = outstream::tabsep;
  std::string out;
  std::size_t first = 1;
  std::string kept;
  // Recognised as the first word only; anywhere else it is looked up like a variable.
  const bool current = vars.size() > 1 && vars[1] == "current";
  if (current) {
    first = 2;
    const std::size_t close = note.find(']');
    // What is kept is the bracketed allele part at the front of the note. A note without one
    // leaves kept empty.
    if (note.starts_with("[") && close != std::string_view::npos)
      kept = cut(note.substr(0, close + 1), 80);
  }
  for (std::size_t v = first; v < vars.size(); ++v) {
    if (vars[v] == "alleles") {
      out += "[" + std::string(text::trim(cut(ref, 10))) + "/" + std::string(text::trim(cut(alt, 10))) + "] ";
      continue;
    }
    std::string_view name;
    std::int32_t k = 0;
    variable_parts(vars[v], name, k);
    const auto field = info_field(info, name);
    // A variable that the record lacks leaves no gap in the result, whereas an empty sub-field is
    // shown as ".".
    if (!field) continue;
    std::string value(k > 0 ? nth_part(*field, sep, k) : *field);
    if (value.empty()) value = ".";
    out += value;
    out += tab;
  }
  if (current) out = kept + tab + out;
  return out;
}

// Job 1 puts the values in front of the notes, job 2 stores the first one as the locus statistic,
// and any other job prints them. Without variables the header is listed and nothing is changed.
void getvcfanno(std::int32_t job, std::string_view file, std::vector<std::string> vars,
                std::int32_t plevel) {
  using namespace locus_data;
  using outstream::line;
  fileio::Ioport port;
  if (!open_vcf_text(file, port)) return;
  const char sep = take_separator(vars);
  std::vector<std::int32_t> active;
  std::int32_t nmarkers = 0;
  for (std::int32_t k = count_specials() + 1; k <= nloci; ++k) {
    if ((loctyp[ix(k)] & locus_types::trait) != 0) continue;
    ++nmarkers;
    // Dropped loci are left out here and tested again further down, because a record may lead to a
    // locus other than the one sought.
    if ((loctyp[ix(k)] & locus_types::dropped_flag) == 0) active.push_back(k);
  }
  Info_counts c;
  // These two words have no definition in the header, so they are counted as found beforehand;
  // otherwise asking for them alone would end below.
  for (std::size_t v = 1; v < vars.size(); ++v)
    if (vars[v] == "current" || vars[v] == "alleles") ++c.nfound;
  std::string piece(8192, ' '), rec;
  const bool ended = !read_info_header(port, piece, rec, vars, sep, c, false, plevel);
  int ios = 0;
  if (c.nfound == 0 || ended) {
    if (port.type != fileio::closed_port) fileio::close_port(port, ios);
    return;
  }
  if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);
  std::vector<std::string> mapkeys;
  idhash_class::Hash_table maphash;
  lochash_class::make_maphash(nloci, loctyp, group, map, mapkeys, maphash);
  if (job == 2) setup_stat(vars.size() > 1 ? vars[1] : std::string(), 1);
  const bool indexed = tabixtools::load_tbi(file, tabixtools::tbi_index);
  Vcf_cursor cursor;
  std::int32_t scanned = 0, updated = 0;
  std::size_t next = 0;
  std::vector<std::string_view> f;
  // Ends once there have been as many updates as active loci, so a plain file need not be read to
  // its end.
  while (interrupt::irupt == 0 && updated < static_cast<std::int32_t>(active.size())) {
    if (indexed) {
      if (next >= active.size()) break;
      const std::int32_t k = active[next++];
      // A locus without a map position gives nothing to seek.
      if (map[ix(k)] == missing_value) continue;
      const std::string seq(text::trim(group[ix(k)]));
      // Undoes the scaling to megabases. Rounding is needed because 1.5 times a million is exact
      // but many products fall just short, and cutting them off would miss by one base.
      const auto bp = static_cast<std::int32_t>(std::lround(map[ix(k)] * 1e6));
      // The cursor and rec persist over the loop, so neighbouring loci in map order are found by
      // reading on.
      const int st = seek_position(cursor, port, piece, rec, seq, bp);
      if (plevel > 1) line("Seeking " + std::string(text::rtrim(loc[ix(k)])) + " stat=" + std::to_string(st));
      if (st != 0) continue;
    } else if (!read_record(port, piece, rec)) {
      break;
    }
    ++scanned;
    tab_fields(rec, 3, f);
    const std::string_view chr = drop_chr(f[0]);
    const std::string id = display_id(f[2], chr, f[1]);
    // The name decides first. If it is unknown, the place is tried under a key such as "7:1500",
    // which can find a locus whose stored name differs from the ID.
    std::int32_t k = idhash_class::find_hashtab(text::rtrim(cut(id, 20)), loc, lochash);
    if (k <= 0 && maphash.size > 0)
      k = idhash_class::find_hashtab(cut(std::string(chr) + ":" + std::string(f[1]), lochash_class::mapkey_length),
                                     mapkeys, maphash);
    if (k <= 0 || (loctyp[ix(k)] & locus_types::dropped_flag) != 0) continue;
    ++updated;
    const std::string annot = extract_annotation(vars, sep, rec, text::rtrim(locnotes[ix(k)]));
    const std::string trimmed(text::trim(annot));
    if (job == 1) {
      // New text goes in front, so when the note is full it is the end of the old note that is
      // lost.
      locnotes[ix(k)] =
          text::pad(cut(trimmed + " " + std::string(text::rtrim(locnotes[ix(k)])), notes_length), notes_length);
    } else if (job == 2) {
      // A "." stands for an empty sub-field and leaves the statistic untouched.
      if (trimmed != ".") {
        const std::size_t eq = trimmed.find('=');
        std::string_view v = eq == std::string::npos ? std::string_view(trimmed)
                                                     : std::string_view(trimmed).substr(eq + 1);
        // Only the first of several values counts: "AF=0.12,0.03" is reduced to "0.12".
        v = v.substr(0, std::min(v.find(','), v.size()));
        locstat[ix(k)] = fval(text::trim(v));
      }
    } else {
      const std::string t(1, outstream::tabsep);
      line(text::pad(loc[ix(k)], 20) + t + group[ix(k)] + t + formatter::gw(map[ix(k)], 14, 6) + t +
           trimmed);
    }
  }
  line();
  line("Total number of loci scanned    = " + std::to_string(scanned));
  line("Number of annotations updated   = " + std::to_string(updated) + " " +
       wrpercent(updated, scanned));
  if (port.type != fileio::closed_port) fileio::close_port(port, ios);
}

// Makes one table row per record and one column per variable, then prints the table or, for a
// single numeric variable with enough cells, a histogram.
void tabulate_info(std::string_view file, std::vector<std::string> vars, std::int32_t plevel) {
  using namespace contingency_table;
  using outstream::line;
  fileio::Ioport port;
  if (!open_vcf_text(file, port)) return;
  const char sep = take_separator(vars);
  Info_counts c;
  // Fixed columns are not defined in the header, so they are counted as found here.
  for (std::size_t v = 1; v < vars.size(); ++v)
    if (vars[v] == "alleles" || vars[v] == "locus" || vars[v] == "chromosome" || vars[v] == "position")
      ++c.nfound;
  std::string piece(8192, ' '), rec;
  const bool ended = !read_info_header(port, piece, rec, vars, sep, c, plevel >= 2, plevel);
  int ios = 0;
  const auto nvars = static_cast<std::int32_t>(vars.size()) - 1;
  if (ended || c.nfound == 0 || nvars < 1) {
    if (port.type != fileio::closed_port) fileio::close_port(port, ios);
    return;
  }
  Table_data table;
  setup_table(nvars, 30, table);
  for (std::int32_t v = 1; v <= nvars; ++v) set_table_colname(v, vars[ix(v)], table);
  std::vector<Table_cell> tuple(ix(nvars) + 1);
  std::vector<std::string_view> f;
  bool any_text = false;
  while (interrupt::irupt == 0 && read_record(port, piece, rec)) {
    reader_common::split_fields(rec, 8, rec.size(), f);
    for (std::int32_t v = 1; v <= nvars; ++v) {
      Table_cell& cell = tuple[ix(v)];
      const std::string& w = vars[ix(v)];
      std::optional<std::string> value;
      if (w == "alleles") value = std::string(f[3]) + "/" + std::string(f[4]);
      else if (w == "locus") value = std::string(f[2]);
      else if (w == "chromosome") value = std::string(f[0]);
      else if (w == "position") value = std::string(f[1]);
      else {
        std::string_view name;
        std::int32_t k = 0;
        variable_parts(w, name, k);
        const auto field = info_field(f[7], name);
        if (field) {
          // The name is taken off a plain variable, so "DP=12" gives "12". A flag has nothing
          // after its name and is shown as the name itself, as is an empty sub-field.
          std::string_view val = k > 0 ? nth_part(*field, sep, k)
                                       : (field->size() > name.size() ? field->substr(name.size() + 1)
                                                                      : std::string_view());
          value = val.empty() ? std::string(name) : std::string(val);
        }
      }
      // The word "-9999" in a file is the missing value as the writers print it.
      if (!value || *value == "-9999") {
        table_cell_type::set_table_cell(cell);
      } else if (is_strict_real(*value)) {
        table_cell_type::set_table_cell(cell, std::nullopt, fval(*value));
      } else {
        table_cell_type::set_table_cell(cell, std::nullopt, std::nullopt, *value);
        // One word that is not a number is enough to rule out the histogram below.
        any_text = true;
      }
    }
    insert_table_cells(nvars, tuple, table, 1);
  }
  fileio::close_port(port, ios);
  // Fewer than 25 cells, more than one variable, or any text gives the printed table instead.
  if (nvars == 1 && !any_text && table.ncells >= 25) {
    sort_table(1, table);
    dohist(vars[1], std::min(table.ncells, 20), 1, table, 13, 4, "");
    histogram::symtest(table, plevel);
  } else {
    print_table(table);
  }
}

// Moves existing markers to the positions of the file, matched by ID, and returns how many records
// matched. Words are counted from 1: the fifth may be "7:1000" and the sixth the end of the range.
// No new locus is made, and the port must already be open.
std::int32_t read_vcfmap(fileio::Ioport& port, const std::vector<std::string>& words,
                         std::int32_t plevel) {
  using namespace locus_data;
  using outstream::line;
  const auto nw = static_cast<std::int32_t>(words.size()) - 1;
  std::int32_t skip = 0, last = nw;
  if (nw >= 5 && words[ix(nw)] == "ann") {
    skip = annotated_skip;
    // Takes "ann" out of the count, so that it is not read as the end of the range.
    --last;
  }
  std::string chrom;
  std::int32_t start = 0, end = whole_range;
  // Without a colon in the fifth word there is no range, and records of the entire file are
  // considered.
  if (last >= 5 && words[5].find(':') != std::string::npos) {
    chrom = std::string(drop_chr(words[5].substr(0, words[5].find(':'))));
    start = ival(words[5].substr(words[5].find(':') + 1));
    if (last >= 6) end = ival(words[6]);
  }
  if (plevel > 0)
    line("Reading range " + chrom + ":" + std::to_string(start) + " -- " + std::to_string(end));
  if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);
  std::string buf(record_length, ' ');
  const std::string file(text::trim(port.name));
  bool through_index = false;
  int ios = 0;
  // A seek that fails or lands where the file has no record of the
  // sequence reads nothing: the map stays as it was.
  const int first = first_record(port, file, chrom, start, buf, through_index);
  if (first != 0 && first != 1) {
    read_error(file, first);
    return 0;
  }
  // What a read error further on has to put back: the statistic column
  // and, per locus matched, its chromosome, position and note.
  struct Old {
    std::int32_t k = 0;
    std::string group, notes;
    double map = 0.0;
  };
  std::vector<Old> changed;
  // Copied before setup_stat starts a new statistic column, since a read error has to bring the
  // old one back.
  const std::vector<double> old_stat = locstat;
  const std::string old_which = whichstat;
  const std::int32_t old_typ = locstat_typ;
  setup_stat("Reading map positions", 1);
  std::int32_t nactive = 0;
  for (std::int32_t k = count_specials() + 1; k <= nloci; ++k) {
    if (!locus_types::isactivemarker(loctyp[ix(k)])) continue;
    ++nactive;
    // Active markers start at 0 and are set to 1 when matched, so the column shows which of them
    // the file covered.
    locstat[ix(k)] = 0.0;
  }
  bool pending = first == 1;
  std::int32_t matched = 0;
  std::vector<std::string_view> f;
  const std::size_t s = static_cast<std::size_t>(skip);
  while (pending && matched < nactive && interrupt::irupt == 0) {
    reader_common::split_fields(buf, s + 8, 40, f);
    const std::int32_t pos = is_strict_int(f[s + 1]) ? ival(f[s + 1]) : -1;
    const std::string_view chr = drop_chr(f[s]);
    // The ID is looked up as written; a record with "." gets no name made from its place here.
    const std::int32_t k = idhash_class::find_hashtab(text::rtrim(cut(f[s + 2], 20)), loc, lochash);
    if (k > 0 && (chrom.empty() || chr == chrom) && pos >= start) {
      if (pos > end) {
        // A sorted file has nothing more to offer beyond the end, but a plain scan may still meet
        // records inside the range.
        if (through_index) break;
      } else {
        ++matched;
        // Saved before the fields are overwritten. A locus that is matched twice gets two entries,
        // the second holding values from the first match.
        changed.push_back({k, group[ix(k)], locnotes[ix(k)], map[ix(k)]});
        locstat[ix(k)] = 1.0;
        group[ix(k)] = text::pad(cut(chr, 2), 2);
        map[ix(k)] = pos * 0.000001;
        locnotes[ix(k)] = text::pad(record_note(f[s + 3], f[s + 4], f[s + 6], f[s + 7]), notes_length);
        if (plevel > 1) line(std::to_string(matched) + " " + std::string(f[s + 2]) + " " + std::to_string(pos));
      }
    } else if (through_index && pos > end) {
      break;
    }
    fileio::readline(port, buf, ios);
    pending = ios == 0;
  }
  // Status -1 is the normal end of the file, and 0 means that the loop stopped by itself.
  if (ios != 0 && ios != -1) {
    // Undone from the last change to the first, so that a locus matched twice ends with the values
    // it had at the start.
    for (std::size_t j = changed.size(); j > 0; --j) {
      const Old& o = changed[j - 1];
      group[ix(o.k)] = o.group;
      locnotes[ix(o.k)] = o.notes;
      map[ix(o.k)] = o.map;
    }
    locstat = old_stat;
    whichstat = old_which;
    locstat_typ = old_typ;
    read_error(file, ios);
    return 0;
  }
  line();
  line("Matched up " + std::to_string(matched) + " loci with their map positions");
  return matched;
}

}  // namespace vcftools
