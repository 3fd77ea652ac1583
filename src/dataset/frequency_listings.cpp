/*
 * Writes the allele frequencies of a locus in the layouts of printed tables and of several export
 * formats, builds summary lines for many loci at once, and counts nucleotide alleles over the
 * locus table. For the layouts, wrfreq wraps the record in a Codes object, which decides how each
 * allele is shown, and passes it to the writer chosen by style. Some writers put the record's
 * frequencies through precis first, so the caller's record may differ afterwards. record_summaries
 * builds its text in the caller's room, whereas wrfreq's summary line uses the shared summary_work
 * and so belongs to one thread at a time.
 */
#include "dataset/frequency_listings.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/chromosomes.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/percent.hpp"
#include "foundations/text.hpp"

using allele_frequencies::freq_unweighted;
using allele_frequencies::precis;
using allele_frequencies::snp_allele_codes;
using allele_frequencies::thetaf;
using allele_frequencies::tobp8;
using allele_frequencies::uninf;

namespace frequency_listings {

using alleles_class::Allele_data;
using formatter::fw;
using formatter::iw;

namespace {

using basics::ix;

std::string allele_text(std::int32_t code, std::size_t width) {
  std::string t(width, ' ');
  wrall(code, t);
  return t;
}

std::string left_trimmed(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return std::string(s.substr(b));
}

// The chromosome named in a locus's notes ("chr12:1234", "(chr7",
// "Chromosome: X", each word starting the notes or following a blank or
// "("; the last one that names a chromosome wins), else in a name of the
// form D6S1234.  code keeps its value when neither names one.
void chromosome_from(std::string_view name, std::string_view notes, std::string& code) {
  static constexpr std::string_view word = "chromosome";
  std::string found(2, ' ');
  const std::size_t n = notes.size();
  // Written as i + 3 <= n because n - 3 would wrap round for notes shorter than 3 characters.
  for (std::size_t i = 0; i + 3 <= n; ++i) {
    if (i > 0 && notes[i - 1] != ' ' && notes[i - 1] != '(') continue;
    std::size_t m = 0;
    // Counts how many letters agree with the word, whatever their case: chr12 gives 3 and Chrom 5
    // gives 5. Fewer than 3 is no chromosome word.
    while (m < word.size() && i + m < n &&
           std::tolower(static_cast<unsigned char>(notes[i + m])) == word[m])
      ++m;
    if (m < 3) continue;
    std::size_t p = i + m;
    while (p < n && (notes[p] == ':' || notes[p] == ' ')) ++p;
    // thischr counts positions from 1, hence p + 1: in chr12:1234 p is 3 and position 4 holds the
    // first digit. found keeps its value when no chromosome stands there, so an earlier find
    // survives.
    chromosomes::thischr(notes, static_cast<std::int32_t>(n), static_cast<std::int32_t>(p + 1), found);
  }
  // Position 2 of the name follows the D, so D6S1234 gives 6.
  if (text::len_trim(found) == 0 && !name.empty() && (name[0] == 'D' || name[0] == 'd'))
    chromosomes::thischr(name, static_cast<std::int32_t>(name.size()), 2, found);
  if (text::len_trim(found) != 0) code = found;
}

// Display codes of the record: a packed SNP shows its nucleotides (from the
// notes) in place of alleles 1 and 2.
struct Codes {
  // A reference, not a copy: the record must outlive the Codes object, and changes to it show
  // through.
  const Allele_data& buf;
  std::int32_t c1 = 1, c2 = 2;
  Codes(const Allele_data& b, std::string_view notes) : buf(b) {
    if (buf.packed != 0) snp_allele_codes(notes, c1, c2);
  }
  // k is the allele's place in the record, 1 to nall, not its code.
  std::int32_t operator()(std::int32_t k) const {
    if (buf.packed != 0 && k == 1) return c1;
    if (buf.packed != 0 && k == 2) return c2;
    return buf.alleles[ix(k)];
  }
};

double freq_at(const Allele_data& buf, std::int32_t k) { return buf.freqs[ix(k)]; }

// Expected heterozygosity 1 - sum p^2, and its unbiased form over n copies.
double heterozygosity(const Allele_data& buf) {
  double s = 0.0;
  // Frequencies 0.5 and 0.5 give 0.5. A record without alleles would give 1, so the callers deal
  // with an empty record before they come here.
  for (std::int32_t k = 1; k <= buf.nall; ++k) s += freq_at(buf, k) * freq_at(buf, k);
  return 1.0 - s;
}
double unbiased(double h, std::int32_t ncopies) {
  // The factor n / (n - 1) turns 0.5 over 10 copies into 0.5556; below 2 copies it is left out, as
  // the divisor would be zero or negative.
  return ncopies >= 2 ? h * ncopies / (ncopies - 1.0) : h;
}

const std::string rule(48, '-');

void frequency_table(std::string_view name, const Allele_data& buf, const Codes& code,
                     std::int32_t style) {
  outstream::line();
  outstream::line(rule);
  const char* title = style == wrfreq_table_mcem   ? "MCEM allele frequencies for locus "
                      : style == wrfreq_table_blue ? "BLUE allele frequencies for locus "
                                                 : "Allele frequencies for locus ";
  outstream::line(std::string(title) + text::quoted(text::trim(name)));
  outstream::line(rule);
  outstream::line("   Allele  Frequency   Count  Histogram");
  if (buf.nall == 0) {
    outstream::line();
    outstream::line("      No nonmissing genotypes");
    return;
  }
  std::string l;
  for (std::int32_t k = 1; k <= buf.nall; ++k) {
    const double p = freq_at(buf, k);
    // Twenty stars stand for frequency 1, and a rare allele still gets one: 0.26 gives 5, while
    // 0.01 rounds to 0 and is raised to 1. The 1L matches the long that lround returns, since
    // std::max needs both arguments of one type.
    const long bar = std::max(1L, std::lround(20.0 * p));
    l.assign(4, ' ');
    l += allele_text(code(k), 4);
    l += "     ";
    l += pstring(p);
    l += iw(std::llround(buf.ncopies * p), 9);
    l += "  ";
    l.append(static_cast<std::size_t>(bar), '*');
    outstream::line(l);
  }
  const double h = heterozygosity(buf);
  const double hu = unbiased(h, buf.ncopies);
  // uninf is subtracted only with two or more alleles; with one allele the value shown is the
  // heterozygosity itself.
  const double pic = buf.nall > 1 ? h - uninf(buf.nall, buf.freqs) : h;
  outstream::line();
  outstream::line("Number of alleles    = " + iw(buf.nall, 4));
  outstream::line("Heterozygosity (Hu)  =    " + fw(hu, 6, 4));
  outstream::line("Poly. Inf. Content   =    " + fw(pic, 6, 4));
  if (style == wrfreq_table_mcem) {
    // Two allele copies make a founder in this style, so 40 copies mean 20 founders; with none,
    // the share is printed as 0 rather than divided by zero.
    const std::int32_t founders = buf.ncopies / 2;
    outstream::line("4 Neff mu (SSMM)     = " + fw(thetaf(h, founders), 13, 8));
    // The share of founders typed (ntyped counts founders, ncopies their
    // allele copies).
    outstream::line("Number of founders   = " + iw(founders, 6) + " (" +
                    fw(founders > 0 ? 100.0 * buf.ntyped / founders : 0.0, 5, 1) + "% typed)");
  } else {
    outstream::line("4 Neff mu (SSMM)     = " + fw(thetaf(h, buf.ntyped), 13, 8));
    outstream::line("Number persons typed = " + iw(buf.ntyped, 6) + " (" +
                    fw(100.0 * buf.ntyped / (buf.ntyped + buf.nuntyped), 5, 1) + "%)");
  }
}

// The summary line being built: kept between lines (module workspace) so
// that the `fre snp` table of many thousand rows allocates for its first
// line only.
std::string summary_work;

// The letter of a one-letter allele (a nucleotide, as wrall writes it),
// 0 for any other.
char allele_letter(std::int32_t code) {
  if (code == basics::missing) return 0;
  // Widened to 64 bits before the sign is changed, because the lowest 32-bit integer has no
  // positive counterpart. A negative code is read as the same letter as its positive one.
  const std::int64_t m = code < 0 ? -static_cast<std::int64_t>(code) : code;
  if (m <= 10000 || m > 10000 + 126) return 0;
  // A letter is stored as 10000 plus its character code, so 10065 is A.
  const auto c = static_cast<char>(m - 10000);
  return c > ' ' ? c : 0;
}

// The fields of a summary line gathered in a small array, added to the
// text in one piece: a line is some twenty short fields, each of which
// would otherwise be a call into the string's library.  Every field has
// its width, so that the fields of a line never pass 80 characters.
struct Fields {
  // Only the first n places hold text. The functions below do not check for room, so a new field
  // has to fit within the 128 characters together with the widths already used.
  std::array<char, 128> b;
  std::size_t n = 0;
  std::string number;  // a field of the formatter (short: no allocation)

  void put(char c) { b[n++] = c; }
  void put(std::string_view s) {
    std::memcpy(b.data() + n, s.data(), s.size());
    n += s.size();
  }
  void blanks(std::size_t k) {
    std::memset(b.data() + n, ' ', k);
    n += k;
  }
  void fw(double v, int w, int d) {
    number.clear();
    formatter::put_fw(number, v, w, d);
    put(number);
  }
  void iw(std::int64_t v, int w) {
    number.clear();
    formatter::put_iw(number, v, w);
    put(number);
  }
  // allele_text(code, 4); a letter straight into the line.
  void allele(std::int32_t code) {
    if (const char c = allele_letter(code); c != 0) {
      blanks(3);
      put(c);
      return;
    }
    put(allele_text(code, 4));
  }
  // The allele's text in 4 characters without its leading blanks.
  void trimmed_allele(std::int32_t code) {
    if (const char c = allele_letter(code); c != 0) {
      put(c);
      return;
    }
    put(left_trimmed(allele_text(code, 4)));
  }
};

// The summary line of the record appended to l (with its end); nothing
// when the frequencies give no line.
void summary_text(std::string& l, std::string_view name, std::string_view notes, const Allele_data& buf,
                  const Codes& code, char sep) {
  Fields f;
  // A longer name is cut at 20 characters and a shorter one padded, so the first separator stands
  // at column 21.
  const std::string_view shown = name.substr(0, std::min<std::size_t>(name.size(), 20));
  f.put(shown);
  f.blanks(20 - shown.size());
  f.put(sep);
  // Without typed individuals the fields hold dashes and a zero, but the same six separators are
  // written, so the line still splits into the same fields at sep.
  if (buf.ntyped == 0) {
    f.put("   -");
    f.put(sep);
    f.put(" -");
    f.blanks(13);
    f.put(sep);
    f.put("-     ");
    f.put(sep);
    f.put("-     ");
    f.put(sep);
    f.put("   0");
    f.put(sep);
  } else {
    const double hu = unbiased(heterozygosity(buf), buf.ncopies);
    f.iw(buf.nall, 4);
    f.put(sep);
    if (buf.nall == 1) {
      f.put(' ');
      f.allele(code(1));
      f.blanks(8);
      f.put(sep);
      f.put("1.0000");
      f.put(sep);
      f.put(" -    ");
    } else if (buf.nall == 2) {
      std::int32_t minor, major;
      // At equal frequencies the first allele is taken as the minor one.
      if (freq_at(buf, 1) <= 0.5) {
        minor = 1;
        major = 2;
      } else if (freq_at(buf, 2) <= 0.5) {
        minor = 2;
        major = 1;
      } else {
        // Nothing has been added to l yet, so leaving here drops the whole line; summary_line then
        // finds its text empty and prints nothing.
        return;  // frequencies that do not add up to 1: no line
      }
      f.put(' ');
      f.allele(code(minor));
      // " (major)" in 8 characters, the major allele without its blanks.
      const std::size_t at = f.n;
      f.put(" (");
      f.trimmed_allele(code(major));
      f.put(')');
      // The field ends 8 characters after at, whatever the allele's length: (G) with its leading
      // blank takes 4 and is followed by 4 blanks.
      if (f.n < at + 8) f.blanks(at + 8 - f.n);
      f.n = at + 8;
      f.put(sep);
      f.fw(freq_at(buf, minor), 6, 4);
      f.put(sep);
      f.fw(hu, 6, 4);
    } else {
      f.put(' ');
      f.allele(code(1));
      f.put("..");
      f.allele(code(buf.nall));
      f.put("  ");
      f.put(sep);
      f.put(" -    ");
      f.put(sep);
      f.fw(hu, 6, 4);
    }
    f.put(sep);
    f.iw(buf.ntyped, 6);
    f.put(sep);
  }
  // The notes and the line's end with the fields where they fit.
  const std::string_view trimmed_notes = text::trim(notes);
  // Strictly less leaves one place for the line end. Longer notes are appended to l directly,
  // since b could not hold them.
  if (trimmed_notes.size() < f.b.size() - f.n) {
    f.put(trimmed_notes);
    f.put('\n');
    l.append(f.b.data(), f.n);
    return;
  }
  l.append(f.b.data(), f.n);
  l += trimmed_notes;
  l += '\n';
}

void summary_line(std::string_view name, std::string_view notes, const Allele_data& buf,
                  const Codes& code) {
  summary_work.clear();
  summary_text(summary_work, name, notes, buf, code, outstream::tabsep);
  // The line and its end in one write.
  if (!summary_work.empty()) outstream::put(summary_work);
}

std::string item(const Allele_data& buf, const Codes& code, std::int32_t k, std::size_t& len) {
  const std::string a = left_trimmed(allele_text(code(k), 4));
  len = a.size();
  return " " + a + "=" + pstring(freq_at(buf, k));
}

void one_line_list(int unit, const Allele_data& buf, const Codes& code) {
  std::string l(6, ' ');
  // length estimates the width of the line: 8 to begin with, then 8 plus the allele's own
  // characters for each item. With one-letter alleles it is 80 after eight items and 89 after
  // nine, so the line breaks after the ninth.
  std::size_t length = 8;
  for (std::int32_t k = 1; k <= buf.nall; ++k) {
    std::size_t alen = 0;
    l += item(buf, code, k, alen);
    length += alen + 8;
    if (length > 80 && k < buf.nall) {
      outstream::line_unit(unit, l);
      l.assign(6, ' ');
      length = 8;
    }
  }
  outstream::line_unit(unit, l);
}

void continuation_list(int unit, const Allele_data& buf, const Codes& code) {
  if (buf.nall < 1) return;
  std::string l;
  // Starts at maxall when that is a valid place and goes round: with 4 alleles and maxall 3 the
  // order is 3, 4, 1, 2.
  std::int32_t k = buf.maxall >= 1 && buf.maxall <= buf.nall ? buf.maxall : 1;
  for (std::int32_t n = 0; n < buf.nall; ++n) {
    std::size_t alen = 0;
    l += item(buf, code, k, alen);
    k = k == buf.nall ? 1 : k + 1;
  }
  outstream::put_unit(unit, l);
}

void linkage_lines(int unit, std::string_view name, Allele_data& buf) {
  // A locus without alleles is still written under its name, as two alleles of frequency 0.5.
  if (buf.nall == 0) {
    outstream::line_unit(unit, "3     2  # " + text::pad(name, 20) + " #");
    outstream::line_unit(unit, "    0.5    0.5");
    return;
  }
  // precis is given the same 4 decimals that the frequencies are printed with below, and it gets
  // the record's own array.
  precis(buf.nall, buf.freqs, 4);
  outstream::line_unit(unit, "3 " + iw(buf.nall, 5) + " # " + text::pad(name, 20) + " #");
  std::string l;
  for (std::int32_t k = 1; k <= buf.nall; ++k) {
    l += " " + fw(freq_at(buf, k), 6, 4);
    // Writes after each hundredth value and after the last one; a count that is a multiple of 100
    // meets both tests at once and gives no extra line.
    if (k % 100 == 0 || k == buf.nall) {
      outstream::line_unit(unit, l);
      l.clear();
    }
  }
}

void mendel_lines(int unit, std::string_view name, double pos, Allele_data& buf,
                  const Codes& code, bool xlinked) {
  precis(buf.nall, buf.freqs, 6);
  const char* kind = xlinked ? "X-LINKED" : "AUTOSOME";
  // The position is scaled by 0.01, and a negative one is printed as 0: 150 becomes 1.500.
  outstream::line_unit(unit, text::pad(name, 8) + kind + iw(buf.nall, 2) + iw(0, 2) + "  1  " +
                                 fw(std::max(0.0, 0.01 * pos), 8, 3));
  for (std::int32_t k = 1; k <= buf.nall; ++k)
    outstream::line_unit(unit, "    " + allele_text(code(k), 4) + fw(freq_at(buf, k), 8, 6));
}

void mendel_free_lines(int unit, std::string_view name, Allele_data& buf, const Codes& code,
                       bool xlinked) {
  precis(buf.nall, buf.freqs, 6);
  outstream::line_unit(unit, formatter::free_text(text::pad(name, 20)) +
                                 formatter::free_text(xlinked ? "X-LINKED" : "AUTOSOME") +
                                 formatter::free_int(buf.nall));
  for (std::int32_t k = 1; k <= buf.nall; ++k)
    outstream::line_unit(unit, allele_text(code(k), 4) + " " + fw(freq_at(buf, k), 8, 6));
}

void sage_lines(int unit, std::string_view name, Allele_data& buf, const Codes& code) {
  precis(buf.nall, buf.freqs, 4);
  outstream::line_unit(unit, text::pad(name, 20));
  if (buf.nall == 0) return;
  for (std::int32_t k = 1; k <= buf.nall; ++k)
    outstream::line_unit(unit, " " + iw(code(k), 4, 4) + " = " + fw(freq_at(buf, k), 6, 4));
  outstream::line_unit(unit, " ;");
  for (std::int32_t i = 1; i <= buf.nall; ++i) {
    // Starting j at i lists each unordered pair once: 3 alleles give 6 lines.
    for (std::int32_t j = i; j <= buf.nall; ++j) {
      const std::string g = iw(code(i), 4, 4) + "/" + iw(code(j), 4, 4);
      outstream::line_unit(unit, " " + g + " = {" + g + "}");
    }
  }
  outstream::line_unit(unit, " ;");
}

void pap_lines(int unit, std::string_view name, const Allele_data& buf) {
  // The first number is how many lines of frequencies follow, five to a line and rounded up: 7
  // alleles give (7 + 4) / 5 = 2. It has to agree with the break at k % 5 below.
  outstream::line_unit(unit, iw((buf.nall + 4) / 5, 4) + " F F # " + text::pad(name, 20));
  if (buf.nall == 0) return;
  std::string l = iw(buf.nall, 3);
  for (std::int32_t k = 1; k <= buf.nall; ++k) {
    l += formatter::dw(freq_at(buf, k), 15, 7);
    if (k % 5 == 0 || k == buf.nall) {
      outstream::line_unit(unit, l);
      l.clear();
    }
  }
}

void relpair_lines(int unit, std::string_view name, std::string_view chr, double pos,
                   std::string_view notes, Allele_data& buf, const Codes& code,
                   std::int32_t style) {
  precis(buf.nall, buf.freqs, 6);
  double p = 0.01 * pos;
  std::string chrom;
  // The chromosome comes from chr if given, else from a large position, else from the notes or the
  // name, and failing these it is 1.
  if (text::len_trim(chr) != 0) {
    chrom = text::pad(chr, 2);
  } else if (p > 50.0) {
    // Such a position carries the chromosome in its thousands: 12050 gives p = 120.5 and c = 12,
    // and the subtraction leaves p = 0.5.
    const auto c = static_cast<std::int64_t>(p) / 10;
    chrom = iw(c, 2);
    p -= 10.0 * static_cast<double>(c);
  } else {
    chrom.assign(2, ' ');
    chromosome_from(name, notes, chrom);
    if (text::len_trim(chrom) == 0) chrom = "1 ";
  }
  // Replaces whatever was found above, but only after the position has been reduced.
  if (style == wrfreq_relpair_x) chrom = "23";
  std::string l(text::trim(name));
  if (l.size() < 8) l.resize(8, ' ');
  l += style == wrfreq_relpair_x ? " X-LINKED " : " AUTOSOME ";
  l += iw(buf.nall, 3) + "  " + chrom + " " + fw(std::max(0.0, p), 8, 3);
  outstream::line_unit(unit, l);
  for (std::int32_t k = 1; k <= buf.nall; ++k)
    outstream::line_unit(unit, allele_text(code(k), 8) + " " + fw(freq_at(buf, k), 8, 6));
}

void eclipse_line(int unit, std::string_view name, double pos, std::string_view notes,
                  Allele_data& buf) {
  precis(buf.nall, buf.freqs, 6);
  const double p = 0.01 * pos;
  std::string chrom;
  if (p > 50.0) {
    // The chromosome is taken from the position as in relpair_lines, but the position itself is
    // written unreduced.
    chrom = formatter::fitted_int(static_cast<std::int64_t>(p) / 10, 2);
  } else {
    chrom.assign(2, ' ');
    chromosome_from(name, notes, chrom);
    if (text::len_trim(chrom) == 0) chrom = "1 ";
  }
  // A blank-separated line: an unplaced marker's position (-9999) and any
  // other number too wide for its field are written in full.
  std::string l = " " + chrom + " " + formatter::fitted_real(pos, 8, 3) + " " + formatter::fitted_int(buf.nall, 3);
  for (std::int32_t k = 1; k <= buf.nall; ++k) {
    // Alleles are written by their place 1, 2, 3 and not by their codes, so this writer takes no
    // Codes object.
    l += " " + formatter::fitted_int(k, 5) + " " + fw(freq_at(buf, k), 6, 4);
    if (k % 100 == 0 && k < buf.nall) {
      outstream::line_unit(unit, l);
      l.clear();
    }
  }
  outstream::line_unit(unit, l);
}

void beagle_line(int unit, std::string_view name, double pos, const Allele_data& buf,
                 const Codes& code) {
  // A position of zero or below is written as 0 and does not reach tobp8.
  std::string l = text::pad(name, 20) + " " + iw(pos > 0.0 ? tobp8(pos) : 0, 0);
  for (std::int32_t k = 1; k <= buf.nall; ++k) l += " " + allele_text(code(k), 4);
  outstream::line_unit(unit, l);
}

}  // namespace

void summary_text(std::string& out, std::string_view name, std::string_view notes, const Allele_data& buf,
                  char sep) {
  // The Codes argument picks the overload in the unnamed namespace, so this is not a call to
  // itself.
  summary_text(out, name, notes, buf, Codes(buf, notes), sep);
}

void record_summaries(const ped_class::Ped_data& ped, std::span<const std::int32_t> runs,
                      std::span<const std::int32_t> order, const std::vector<std::int32_t>& loctyp,
                      const std::vector<std::int32_t>& locpos, const std::vector<std::string>& loc,
                      const std::vector<std::string>& locnotes, bool lines, char sep, Summary_room& room,
                      std::span<Record_summary> out) {
  const std::size_t n = std::min(order.size(), out.size());
  // The text and record on this thread's stack while it works: in the
  // caller's array of rooms they would share cache lines with their
  // neighbours', written by other threads at every marker.
  std::string text = std::move(room.text);
  Allele_data buf = std::move(room.buf);
  text.clear();
  if (lines) text.reserve(96 * n);
  if (alleles_class::capacity(buf) < 4) alleles_class::setup_freq(4, buf);
  for (std::size_t m = 0; m < n; ++m) {
    Record_summary& s = out[m];
    s = Record_summary{};
    // The range starts out empty, so a locus skipped below ends up with an empty line.
    s.from = s.to = text.size();
    const std::int32_t k = order[m];
    const std::int32_t t = loctyp[ix(k)];
    if (!locus_types::isactive(t) || !locus_types::ismarker(t) || t == locus_types::empty_slot ||
        locus_types::same_loctyp(t, 2) || locus_types::same_loctyp(t, 4))
      continue;
    const std::int32_t rec = pending_snps::record_at(locpos[ix(k)], ped);
    if (rec <= 0) continue;
    std::array<std::int64_t, 5> codes{};
    // runs holds pairs of first and last positions, counted from 1 and inclusive: the pair 201,
    // 300 is passed on as start 200 and length 100. An unpaired last entry is ignored.
    for (std::size_t r = 0; r + 1 < runs.size(); r += 2)
      pending_snps::add_code_counts(ped, rec, runs[r] - 1, runs[r + 1] - runs[r] + 1, codes);
    allele_frequencies::freq_from_codes(ped, rec, t, codes, buf);
    s.rec = rec;
    s.rarest = buf.minall >= 1 && buf.minall <= buf.nall;
    s.minor = s.rarest ? buf.freqs[ix(buf.minall)] : 0.0;
    if (lines) summary_text(text, loc[ix(k)], locnotes[ix(k)], buf, Codes(buf, locnotes[ix(k)]), sep);
    s.to = text.size();
  }
  room.text = std::move(text);
  room.buf = std::move(buf);
  // The views once the text has stopped growing.
  const std::string_view kept = room.text;
  // The views have to point into room.text and not into the local text: a short string can keep
  // its characters inside the string object, and they would be gone with it. The views hold until
  // room.text next changes, so the lines must be used before the room is passed in again.
  for (std::size_t m = 0; m < n; ++m) out[m].line = kept.substr(out[m].from, out[m].to - out[m].from);
}

void wrfreq(int unit, std::string_view name, std::string_view chr, double pos,
            std::string_view notes, Allele_data& buf, std::int32_t style) {
  const Codes code(buf, notes);
  switch (style) {
    case wrfreq_table:
    case wrfreq_table_mcem:
    case wrfreq_table_blue:
      frequency_table(name, buf, code, style);
      break;
    case wrfreq_summary:
      summary_line(name, notes, buf, code);
      break;
    case wrfreq_list:
      one_line_list(unit, buf, code);
      break;
    case wrfreq_continued:
      continuation_list(unit, buf, code);
      break;
    case wrfreq_linkage:
      linkage_lines(unit, name, buf);
      break;
    case wrfreq_mendel:
    case wrfreq_mendel_x:
      mendel_lines(unit, name, pos, buf, code, style == wrfreq_mendel_x);
      break;
    case wrfreq_mendel_free:
    case wrfreq_mendel_free_x:
      mendel_free_lines(unit, name, buf, code, style == wrfreq_mendel_free_x);
      break;
    case wrfreq_sage:
      sage_lines(unit, name, buf, code);
      break;
    case wrfreq_pap:
      pap_lines(unit, name, buf);
      break;
    case wrfreq_relpair:
    case wrfreq_relpair_x:
      relpair_lines(unit, name, chr, pos, notes, buf, code, style);
      break;
    case wrfreq_eclipse:
      eclipse_line(unit, name, pos, notes, buf);
      break;
    case wrfreq_beagle:
      beagle_line(unit, name, pos, buf, code);
      break;
    default:
      break;
  }
}

void show_spectrum(const ped_class::Ped_data& ped) {
  static constexpr char nucleotides[4] = {'A', 'C', 'G', 'T'};
  // Each pair has its letters in alphabetical order; c1 is compared with the first and c2 with the
  // second.
  static constexpr const char* pairs[6] = {"AC", "AG", "AT", "CG", "CT", "GT"};
  std::int32_t mono[4] = {0, 0, 0, 0};
  std::int32_t two[6] = {0, 0, 0, 0, 0, 0};
  std::int32_t nmono = 0, ntwo = 0;
  Allele_data buf;
  // The upper-case letter of a letter allele, 0 for a numbered one.
  auto letter = [](std::int32_t code) -> char {
    // The range gives toupper an argument from 1 to 255, within what it accepts; 10097, a
    // lower-case a, is counted as A.
    if (code <= 10000 || code > 10255) return 0;
    return static_cast<char>(std::toupper(code - 10000));
  };
  for (std::int32_t i = 1; i <= locus_data::nloci; ++i) {
    const std::int32_t t = locus_data::loctyp[ix(i)];
    if (!locus_types::ismarker(t) || !locus_types::isactive(t)) continue;
    std::int32_t nall, c1 = 0, c2 = 0;
    if (locus_types::iscompressed(t) && ped.hassnps == 2) {
      // Both alleles come from the notes and no genotypes are counted, so such a locus enters as
      // one with two alleles.
      snp_allele_codes(locus_data::locnotes[ix(i)], c1, c2);
      nall = 2;
    } else {
      freq(locus_data::locpos[ix(i)], t, freq_unweighted, ped, buf);
      nall = buf.nall;
      if (nall >= 1) c1 = buf.alleles[1];
      if (nall >= 2) c2 = buf.alleles[2];
    }
    if (nall == 1) {
      const char a = letter(c1);
      for (int n = 0; n < 4; ++n)
        if (a == nucleotides[n]) {
          ++mono[n];
          ++nmono;
        }
    } else if (nall == 2) {
      const char a = letter(c1), b = letter(c2);
      for (int n = 0; n < 6; ++n)
        if (a == pairs[n][0] && b == pairs[n][1]) {
          ++two[n];
          ++ntwo;
        }
    }
  }
  outstream::line();
  outstream::line("SNP allelic spectrum:");
  outstream::line();
  if (nmono + ntwo == 0) {
    outstream::line("No suitable loci!");
    return;
  }
  outstream::line("Alleles   Count");
  outstream::line("------- -------");
  // Each group has its own total, so the percentages of single alleles and of pairs are taken
  // separately; the tests keep a zero total out of wrpercent.
  if (nmono > 0)
    for (int n = 0; n < 4; ++n)
      outstream::line(formatter::aw(std::string(1, nucleotides[n]), 5) + iw(mono[n], 10) + " " +
                      wrpercent(mono[n], nmono));
  if (ntwo > 0)
    for (int n = 0; n < 6; ++n)
      outstream::line(formatter::aw(pairs[n], 5) + iw(two[n], 10) + " " + wrpercent(two[n], ntwo));
}

}  // namespace frequency_listings
