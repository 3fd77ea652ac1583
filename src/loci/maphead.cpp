/*
 * Reads one line of the port, or two when the first looks like a heading, and fills a Map_layout
 * from the words found there. Signatures in the first word (GFF, VCF, binary files) are tried
 * before the word count, because such lines could have any number of words. Otherwise the count
 * picks the branch, and which words are numeric decides the columns; whatever no branch sets keeps
 * the Map_layout defaults of name 1 and position 2. The Guess helper works on the caller's buffers
 * and on the layout by reference, so each step sees the latest line.
 */
#include "foundations/basics.hpp"
#include "loci/maphead.hpp"

#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/filehint.hpp"

using numwords::isreal;

namespace maphead {

namespace {

using basics::ix;

// Words are numbered from 1 and entry 0 is not used. A number outside the list gives an empty
// view, so callers may ask for words a short line lacks. The view points into words and goes stale
// once the next line is split.
std::string_view word_at(const std::vector<std::string>& words, int i) {
  if (i < 1 || ix(i) >= words.size()) return {};
  return text::rtrim(words[ix(i)]);
}

bool numeric(const std::vector<std::string>& words, int i) { return isreal(word_at(words, i)); }

// A PLINK allele word: only the letters of nucleotides (either case), B, C and 0.
bool allele_word(std::string_view w) {
  // Longer alleles such as "ACG" pass too, while alleles written 1 and 2 do not, so a file with
  // those is not marked as format 5.
  w = text::trim(w);
  if (w.empty()) return false;
  for (char c : w)
    if (std::string_view("ABCGTabcgt0").find(c) == std::string_view::npos) return false;
  return true;
}

// An Affymetrix XDA CDF file begins with the byte 67 ("C") followed by
// binary bytes; a text line that merely begins with a capital C is no such
// file.
bool xda_magic(std::string_view w) {
  if (w.size() < 2 || w[0] != 'C') return false;
  // The unsigned cast keeps bytes from 128 up from turning negative and passing the test below 32.
  // Tab and carriage return are let through as they can follow a lone "C" in a text file.
  const auto b = static_cast<unsigned char>(w[1]);
  return b < 32 && b != '\t' && b != '\r';
}

// The state shared by the guessing steps: references to the caller's port and buffers, the layout
// being filled, and n, the word count of the line read last.
struct Guess {
  fileio::Ioport& port;
  std::string& line;
  std::vector<std::string>& words;
  std::int32_t plevel;
  Map_layout& out;
  int n = 0;

  void note(std::string_view text) const {
    if (plevel >= 1) outstream::line(text);
  }
  // Reads the next line and splits it; false (after the message) on a read error.
  bool next_line(int number) {
    int ios = 0;
    fileio::readline(port, line, ios);
    // On an error the caller returns at once, without the rewind at the end of maphead.
    if (ios != 0) {
      outstream::line("ERROR: io error in map file.");
      out.read_error = true;
      return false;
    }
    if (plevel >= 2) {
      if (number == 1) outstream::line();
      outstream::line(std::to_string(number) + ": " +
                      std::string(text::rtrim(line.substr(0, std::min<std::size_t>(65, line.size())))));
    }
    scanner::args(line, n, words);
    return true;
  }

  void unrecognized() const {
    outstream::line("NOTE:  Did not recognize format! Trying name, position.");
  }

  void three_columns() {
    const bool y1 = numeric(words, 1), y2 = numeric(words, 2), y3 = numeric(words, 3);
    if (!y1 && y2 && y3) {
      out.name = 1;
      const double v2 = fval(word_at(words, 2)), v3 = fval(word_at(words, 3));
      // With two numbers after the name, 30 separates chromosome numbers from positions: "rs1 1
      // 12345" takes word 2 as the chromosome. If both lie on the same side of 30, or one equals
      // it, word 2 becomes the position and word 3 is left out.
      if (v2 < 30 && v3 > 30) {
        out.chromosome = 2;
        out.position = 3;
        note("NOTE:  Guessed name, chr, position.");
      } else if (v2 > 30 && v3 < 30) {
        out.position = 2;
        out.chromosome = 3;
        note("NOTE:  Guessed name, position, chr.");
      } else {
        out.position = 2;
        note("NOTE:  Guessed name, position.");
      }
    } else if (y1 && !y2 && y3) {
      out.chromosome = 1;
      out.name = 2;
      out.position = 3;
      note("NOTE:  Guessed to be a MERLIN map file.");
    } else if (y1 && y2 && !y3) {
      out.chromosome = 1;
      out.position = 2;
      out.name = 3;
      note("NOTE:  Guessed chr, position, name.");
    } else if (!y1 && !y2 && y3) {
      out.position = 3;
      // Two text words are told apart by length: a first word of three or more characters before
      // one of at most two is taken as name, then chromosome. For "chr7 rs1 12.5" the second word
      // is too long for that, so the chromosome comes first.
      if (word_at(words, 1).size() > 2 && word_at(words, 2).size() <= 2) {
        out.name = 1;
        out.chromosome = 2;
        note("NOTE:  Guessed name, chr, position.");
      } else {
        out.chromosome = 1;
        out.name = 2;
      }
    } else {
      unrecognized();
    }
  }

  void four_or_more(std::int32_t hint) {
    const bool y1 = numeric(words, 1), y2 = numeric(words, 2), y3 = numeric(words, 3),
               y4 = numeric(words, 4);
    if (hint == filehint::hint_bim || (y1 && !y2 && y3 && y4)) {
      out.chromosome = 1;
      out.name = 2;
      out.coordinate = 4;
      out.position = 4;
      // The value in column 3 of this one line settles the whole file. Above zero, column 3 is
      // stored in the caller's units; a zero there means the column is unfilled, and the base-pair
      // coordinate is stored instead.
      if (fval(word_at(words, 3)) > 0) {
        out.position = 3;
      } else {
        out.units = units_bp;
      }
      if (n == 6 && allele_word(word_at(words, 5)) && allele_word(word_at(words, 6))) {
        out.format = map_bim;
        outstream::line("NOTE:  Reading as a PLINK .bim format.");
      }
      note("NOTE:  Guessed PLINK format; chr, name, pos (cM), coord (bp).");
    } else if (!y1 && y2 && y3 && !y4) {
      out.name = 1;
      out.chromosome = 2;
      out.coordinate = 3;
      out.position = 3;
      out.units = units_bp;
      note("NOTE:  Guessed name, chr, coord (bp), alleles etc.");
    } else {
      unrecognized();
    }
  }
};

}  // namespace

Map_layout maphead(fileio::Ioport& port, std::int32_t default_units, std::int32_t hint,
                   std::string& line, std::vector<std::string>& words, std::int32_t plevel) {
  Map_layout out;
  out.units = default_units;
  if (hint == filehint::hint_none) hint = filehint::getfilehint(port.name);
  Guess g{port, line, words, plevel, out};
  if (!g.next_line(1)) return out;

  // This view points into words, so it must not be used after another next_line; the tests on it
  // all come before one.
  const std::string_view first = word_at(words, 1);
  if (first.starts_with("##gff") || first.starts_with("##gvf")) {
    out.format = map_gtf;
    out.chromosome = 1;
    out.coordinate = 4;
    if (plevel >= 1) {
      outstream::line("NOTE:  Reading as a GTF file.");
      outstream::line();
    }
  } else if (first.starts_with("##fileformat") || first.starts_with("##SnpEffVersion") ||
             (first == "#CHROM" && word_at(words, 2) == "POS" && word_at(words, 3) == "ID")) {
    out.format = map_vcf;
    out.chromosome = 1;
    out.coordinate = 2;
    out.name = 3;
    if (first != "#CHROM") g.note("NOTE:  Reading as a VCF file.");
  } else if (xda_magic(first)) {
    // The fifth byte of the word is shown as the version, or 0 when the word is shorter.
    const int version = first.size() >= 5 ? static_cast<unsigned char>(first[4]) : 0;
    outstream::line("NOTE:  An Affy XDA format CDF file v" + std::to_string(version) + ".");
    out.format = map_refused;
  } else if (first.size() >= 2 && first[0] == 'l' && first[1] == 27) {
    outstream::line("NOTE:  A PLINK .bed file.");
    out.format = map_refused;
  } else if (g.n == 1) {
    if (!numeric(words, 1)) {
      if (!g.next_line(2)) return out;
      if ((g.n == 1 || g.n == 2) && numeric(words, 1)) {
        out.format = map_mendel;
        g.note("NOTE:  Guessed to be a MENDEL map file.");
      }
    }
  } else if (g.n == 2) {
    // Two text words are taken as a heading, and the second line decides instead. If that line has
    // another number of words, the default columns stand.
    if (!numeric(words, 1) && !numeric(words, 2)) {
      if (!g.next_line(2)) return out;
    }
    if (g.n == 2) {
      const bool y1 = numeric(words, 1), y2 = numeric(words, 2);
      if (y1 && !y2) {
        out.name = 2;
        out.position = 1;
      } else if (!y1 && y2) {
        out.name = 1;
        out.position = 2;
      }
    }
  } else if (g.n >= 3) {
    bool usable = true;
    if (!numeric(words, 1) && !numeric(words, 2) && !numeric(words, 3)) {
      if (!g.next_line(2)) return out;
      usable = g.n >= 3;
    }
    if (usable) {
      if (g.n == 3) g.three_columns();
      else g.four_or_more(hint);
    }
  }

  int ios = 0;
  fileio::rewind_port(port, ios);
  if (ios != 0) outstream::line("ERROR: Unable to rewind ios=" + std::to_string(ios) + ".");
  return out;
}

}  // namespace maphead
