/*
 * Writes the pedigrees, genotypes and traits in memory as text in the layouts of several other
 * programs. Each writer visits the active pedigrees, takes the members of pedigree p from
 * ped.num[p-1]+1 to ped.num[p], builds a line per member and sends it to a unit number supplied by
 * the caller. Types, names and data columns of the loci come from the shared tables in locus_data.
 * Writers that number alleles first collect frequency records, since an allele's number is its
 * position there. The two writers with long marker lines read genotypes in blocks of members.
 */
#include "export/pedigree_formats.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "dataset/valuetext.hpp"
#include "export/linkage_pedigrees.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"

namespace pedigree_formats {

namespace {

using basics::ix;
using formatter::iw;
using formatter::fitted_int;
using formatter::fitted_real;

constexpr double missing_real = basics::missing_real;

// Only the father is examined. Writers that go on to use ped.mo as an index for a non-founder
// therefore depend on both parents being set; wrpap tests the mother as well before it writes a
// triple.
bool founder(const ped_class::Ped_data& ped, std::int32_t j) {
  const std::int32_t fa = ped.fa[ix(j)];
  return fa == basics::missing || fa <= 0;
}
std::string rt(std::string_view s) { return std::string(text::rtrim(s)); }
// The first n characters of s, blank-padded to n.
std::string cut(std::string_view s, std::size_t n) { return text::pad(s.substr(0, std::min(n, s.size())), n); }
std::string strip(std::string_view s) { return std::string(text::trim(s)); }
double value(const ped_class::Ped_data& ped, std::int32_t j, std::int32_t k) {
  return ped_class::plocus_el(ped, j, locus_data::locpos[ix(k)]);
}
bool active(const ped_class::Ped_data& ped, std::int32_t p) { return ped.actset[ix(p)] > 0; }

// A value in a fixed field of w with up to d decimals: decimals are given up
// until it fits, so a wide value keeps its integer part rather than turning
// into asterisks (these layouts are read by column, so the field cannot grow).
std::string narrowed(double v, int w, int d) {
  std::string f = formatter::fw(v, w, d);
  // For 123456.789 in width 8 with 4 decimals, the tries with 4, 3 and 2 decimals are too wide,
  // and 1 decimal gives 123456.8. If even 0 decimals do not fit, the asterisks remain.
  for (int k = d - 1; k >= 0 && f.find('*') != std::string::npos; --k) f = formatter::fw(v, w, k);
  return f;
}

// A genotype in its 9-character field: "  12/14  ", or, when an allele is
// too wide for its three characters, the whole text right-justified in the
// field's last eight (the field is read as a blank and 8 characters).
std::string fisher_genotype(std::int32_t a1, std::int32_t a2) {
  std::string g = wrgtp(a1, a2, '/', "", 1, 9);
  if (g.find('*') == std::string::npos) return g;
  const std::string whole = strip(wrall(a1, 8)) + "/" + strip(wrall(a2, 8));
  // Alleles 1000 and 998 make "1000/998", exactly 8 characters, and fit after the leading blank.
  // Anything longer falls back to the asterisks, so that the line's later columns do not shift.
  return whole.size() <= 8 ? ' ' + std::string(8 - whole.size(), ' ') + whole : g;
}

// Frequency records of every active diploid marker of the table, for the
// allele positions of the writers that number alleles.
std::vector<alleles_class::Allele_data> marker_records(const ped_class::Ped_data& ped, bool autosomal_only) {
  // Indexed by locus number, with entry 0 unused. Loci that the filter passes over keep an empty
  // record, so a caller must select its markers with the same test as the flag chose here.
  std::vector<alleles_class::Allele_data> records(ix(std::max(locus_data::nloci, 0)) + 1);
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
    const std::int32_t t = locus_data::loctyp[ix(k)];
    if (autosomal_only ? !locus_types::isautosomal(t) : !locus_types::isactdip(t)) continue;
    freq(locus_data::locpos[ix(k)], t, allele_frequencies::freq_unweighted, ped, records[ix(k)]);
  }
  return records;
}

// Positions k1 <= k2 of member j's observed genotype at marker k, or false.
bool positions(const ped_class::Ped_data& ped, std::int32_t j, std::int32_t k,
               const alleles_class::Allele_data& rec, std::int32_t& k1, std::int32_t& k2) {
  const std::int32_t q = locus_data::locpos[ix(k)];
  if (!ped_class::observed(j, q, ped)) return false;
  allele_frequencies::get_namedgeno(j, q, q + 1, ped, rec, k1, k2);
  // Both alleles must have a position in the record; otherwise the whole genotype counts as
  // missing, and the callers write their own missing code.
  return k1 != basics::missing && k2 != basics::missing && k1 > 0 && k2 > 0;
}

// " ddd", a blank and 0..999 right-justified in 3 characters, for the long
// lines of marker data.
struct Counts_text {
  // Four characters per number with no terminating zero, so they must be copied by length: 7 gives
  // three blanks and "7", and 305 gives " 305". The table is built at compile time.
  char t[1000][4];
  constexpr Counts_text() : t{} {
    for (int v = 0; v < 1000; ++v) {
      t[v][0] = ' ';
      t[v][1] = v >= 100 ? static_cast<char>('0' + v / 100) : ' ';
      t[v][2] = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ';
      t[v][3] = static_cast<char>('0' + v % 10);
    }
  }
};
constexpr Counts_text counts_text;

// A blank and a positive number right-justified in 3 characters, in full
// when wider, written at at; returns the end.
inline char* put_count(char* at, std::int32_t v) {
  // The number indexes the table directly, so it must not be negative. The returned end lets calls
  // be nested to write a pair of alleles.
  if (v < 1000) return std::copy_n(counts_text.t[v], 4, at);
  const std::string f = ' ' + fitted_int(v, 3);
  return std::copy(f.begin(), f.end(), at);
}

// One allele of a delimited field, as long as it needs: a letter, "-" for
// allele 0, or the number.
std::string allele_text(std::int32_t a) {
  if (a == 0) return "-";
  // Letter alleles are held as 10000 plus the character code, so 10065 is written as "A".
  if (a > 10000) return std::string(1, static_cast<char>(a - 10000));
  return std::to_string(a);
}

// The texts of the last few genotypes written at one marker: a marker has
// few genotypes, and each is made once rather than once per member.
struct Genotype_texts {
  // Up to four genotypes with their texts; n entries are in use, and once all four are, oldest
  // names the next one to be replaced in turn.
  std::array<std::int32_t, 4> a1{}, a2{};
  std::array<std::string, 4> text;
  std::size_t n = 0, oldest = 0;
};
const std::string& genotype_text(Genotype_texts& memo, std::int32_t a1, std::int32_t a2, char allsep) {
  // The alleles are compared in order, so 1/2 and 2/1 are separate entries. The separator is not
  // part of the key, so one memo must serve a single separator. The returned reference holds its
  // text only until a later call reuses the entry, so it should be copied at once.
  for (std::size_t i = 0; i < memo.n; ++i)
    if (memo.a1[i] == a1 && memo.a2[i] == a2) return memo.text[i];
  std::size_t i = memo.n;
  if (i < memo.a1.size()) {
    ++memo.n;
  } else {
    i = memo.oldest;
    memo.oldest = (memo.oldest + 1) % memo.a1.size();
  }
  memo.a1[i] = a1;
  memo.a2[i] = a2;
  memo.text[i] = allele_text(a1) + allsep + allele_text(a2);
  // This removes a blank separator too: alleles 1 and 2 with a blank between them come out as
  // "12".
  std::erase(memo.text[i], ' ');
  return memo.text[i];
}

// Members marked as monozygotic twins: per pedigree, only when two or more
// qualify.
std::int32_t qualifying(const ped_class::Ped_data& ped, std::int32_t p, const Twins& t) {
  // A column of 0 or less means there is no twin indicator, and the pedigree then has no marked
  // twins.
  if (t.column <= 0) return 0;
  std::int32_t n = 0;
  for (std::int32_t j = ped.num[ix(p - 1)] + 1; j <= ped.num[ix(p)]; ++j)
    if (qualifies(ped_class::plocus_el(ped, j, t.column), t)) ++n;
  return n;
}

}  // namespace

// With coding 2 the whole part of the value must be odd, so 1 and 3 qualify and 2 does not; with
// other codings any value above zero does. The comparison of v with itself turns away NaN, which
// must not reach the integer conversion.
bool qualifies(double v, const Twins& t) {
  if (v == missing_real || v != v) return false;
  if (t.coding == 2) return static_cast<std::int64_t>(v) % 2 != 0;
  return v > 0.0;
}

// Writes the counts, the marker names and then each pedigree with its size and members. Members
// and parents are identified by their row in the whole table, not by their place in the pedigree,
// and founders have 0 for both parents. Genotypes are allele positions from the frequency records,
// with "0 0" for a missing one.
void wrcri(int unit, std::vector<std::int32_t>& work_list, ped_class::Ped_data& ped) {
  std::int32_t nmark = 0;
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k)
    if (locus_types::isactdip(locus_data::loctyp[ix(k)])) ++nmark;
  // Active pedigrees are counted here, from the activity levels themselves.
  outstream::line_unit(unit, iw(ped_class::active_pedigrees(ped), 0) + " " + iw(nmark, 0));
  const std::vector<alleles_class::Allele_data> records = marker_records(ped, false);
  std::vector<std::int32_t> marks;
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
    if (!locus_types::isactdip(locus_data::loctyp[ix(k)])) continue;
    marks.push_back(k);
    // The caller's list receives the marker loci from entry 1 on, so it needs one element more
    // than the number of markers; entry 0 is not written.
    if (work_list.size() <= marks.size()) work_list.resize(marks.size() + 1);
    work_list[marks.size()] = k;
    outstream::line_unit(unit, rt(locus_data::loc[ix(k)]));
  }
  outstream::line_unit(unit);
  std::string line;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (!active(ped, p)) continue;
    const std::int32_t first = ped.num[ix(p - 1)] + 1, last = ped.num[ix(p)];
    outstream::line_unit(unit, rt(ped.pedigree[ix(p)]));
    outstream::line_unit(unit, iw(last - first + 1, 0));
    for (std::int32_t j = first; j <= last; ++j) {
      const bool f = founder(ped, j);
      const std::int32_t s = ped.sex[ix(j)];
      line = iw(j, 0) + ' ' + iw(f ? 0 : ped.fa[ix(j)], 0) + ' ' + iw(f ? 0 : ped.mo[ix(j)], 0) + ' ' +
             (s == 1 ? '1' : s == 2 ? '0' : '3');
      for (std::int32_t k : marks) {
        std::int32_t k1 = 0, k2 = 0;
        if (positions(ped, j, k, records[ix(k)], k1, k2)) {
          line += ' ' + fitted_int(k1, 3) + ' ' + fitted_int(k2, 3);
        } else {
          line += " 0 0";
        }
      }
      outstream::line_unit(unit, line);
    }
  }
}

// Writes two format lines and then, for each pedigree, a size line and fixed-width member lines.
// The format lines tell the reader where the columns are, so a change in the width or order of a
// field has to be made in both places.
void wrfish(const Fish_options& o, ped_class::Ped_data& ped) {
  const std::vector<std::int32_t>& list = *o.loci.list;
  const int dec = std::clamp(o.ndec, 0, 7);
  const std::string unaff = o.code == 1 ? "0" : o.code == 2 ? "NORMAL" : "1";
  const std::string aff = o.code == 1 ? "1" : o.code == 2 ? "AFFECTED" : "2";
  outstream::line_unit(o.unit, o.code == 1 ? " (2(i4,1x),a8)" : " (i4,1x,a8)");
  outstream::line_unit(o.unit, " (a8,2(1x,a8),2(1x,a1)," + iw(o.loci.n, 4) + "(1x,a8))");
  const std::string blank9(9, ' ');
  std::int32_t marked = 0;
  std::string line;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (!active(ped, p)) continue;
    const std::int32_t first = ped.num[ix(p - 1)] + 1, last = ped.num[ix(p)];
    // A lone qualifying member has no partner in the pedigree, so nobody is marked unless at least
    // two qualify.
    const bool twins = qualifying(ped, p, o.twins) >= 2;
    // The extra zero fills the first of the two integers that the format line announces for code
    // 1.
    line = o.code == 1 ? iw(0, 4) + ' ' : std::string();
    line += iw(last - first + 1, 4) + ' ' + cut(ped.pedigree[ix(p)], 8);
    outstream::line_unit(o.unit, line);
    for (std::int32_t j = first; j <= last; ++j) {
      line = cut(ped.id[ix(j)], 8);
      if (founder(ped, j)) {
        line += ' ' + std::string(8, ' ') + ' ' + std::string(8, ' ');
      } else {
        line += ' ' + cut(ped.id[ix(ped.fa[ix(j)])], 8) + ' ' + cut(ped.id[ix(ped.mo[ix(j)])], 8);
      }
      line += ped.sex[ix(j)] == 2 ? " F" : " M";
      char mark = ' ';
      if (twins) {
        const double v = ped_class::plocus_el(ped, j, o.twins.column);
        if (qualifies(v, o.twins)) {
          const std::int64_t z = static_cast<std::int64_t>(v);
          // A one-character field: an indicator beyond 9 keeps its last digit.
          mark = static_cast<char>('0' + std::abs(z) % 10);
          ++marked;
          if (o.plevel > 0)
            outstream::line(rt(ped.pedigree[ix(p)]) + "--" + rt(ped.id[ix(j)]) + " marked as a MZ twin (zyg=" +
                            std::string(1, mark) + ")");
        }
      }
      line += ' ';
      line += mark;
      for (std::int32_t n = 1; n <= o.loci.n; ++n) {
        const std::int32_t k = list[ix(n)];
        const std::int32_t t = locus_data::loctyp[ix(k)];
        if (locus_types::isactdip(t)) {
          const std::int32_t q = locus_data::locpos[ix(k)];
          std::int32_t a1 = 0, a2 = 0;
          ped_class::get_geno(j, q, q + 1, ped, a1, a2);
          if (ped_class::observed(j, q, ped) && a1 != basics::missing && a2 != basics::missing) {
            line += fisher_genotype(a1, a2);
          } else {
            line += blank9;
          }
        } else if (t == locus_types::quantitative || t == locus_types::categorical) {
          const double v = value(ped, j, k);
          line += v == missing_real ? blank9 : ' ' + narrowed(v, 8, dec);
        } else if (t == locus_types::affection) {
          const double v = value(ped, j, k);
          // A status other than 1 or 2 is written as a blank field, like a missing one.
          line += v == 1.0 ? ' ' + text::pad(unaff, 8) : v == 2.0 ? ' ' + text::pad(aff, 8) : blank9;
        } else {
          // A locus of another type still takes up its 9 characters, because the format line has
          // counted it among the o.loci.n fields.
          line += blank9;
        }
      }
      outstream::line_unit(o.unit, line);
    }
  }
  if (marked > 0) outstream::line("Marked " + iw(marked, 5) + " individuals as MZ twins.");
}

// Variant 1 starts with a line of trait names and identifies members by their pedigree and own
// names, with "-" for missing. Other variants have no heading, number the active pedigrees from 1,
// give members by table row and use "0" for missing.
void wrphe(int unit, int variant, int nwid, int ndec, ped_class::Ped_data& ped) {
  std::vector<std::int32_t> traits;
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k)
    if (locus_types::istrait(locus_data::loctyp[ix(k)])) traits.push_back(k);
  const std::string token = variant == 1 ? "-" : "0";
  if (variant == 1) {
    std::string head;
    for (std::int32_t k : traits) head += rt(locus_data::loc[ix(k)]) + ' ';
    outstream::line_unit(unit, head);
  }
  std::string line;
  std::int32_t number = 0;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (!active(ped, p)) continue;
    ++number;
    for (std::int32_t j = ped.num[ix(p - 1)] + 1; j <= ped.num[ix(p)]; ++j) {
      line = variant == 1 ? rt(ped.pedigree[ix(p)]) + ' ' + rt(ped.id[ix(j)]) : iw(number, 0) + ' ' + iw(j, 0);
      for (std::int32_t k : traits) {
        const double v = value(ped, j, k);
        line += ' ';
        if (locus_data::loctyp[ix(k)] == locus_types::affection) {
          line += v == 1.0 ? "1" : v == 2.0 ? "2" : token;
        } else {
          line += v == missing_real ? token : strip(fitted_real(v, nwid, ndec));
        }
      }
      outstream::line_unit(unit, line);
    }
  }
}

// The loop multiplies by ten once per digit of maxsiz, so the step is the next power of ten above
// it: 999 gives 1000 and 1000 gives 10000. The numbers base + 1 to base + maxsiz therefore stay
// below the next pedigree's base.
std::int64_t pap_step(std::int32_t maxsiz) {
  if (maxsiz <= 100) return 1000;
  std::int64_t step = 1;
  for (std::int64_t m = maxsiz; m > 0; m /= 10) step *= 10;
  return std::max<std::int64_t>(step, 1000);
}

// Writes father-mother-child triples to one unit and phenotype records to the other. Both use the
// same numbers from nid, which is what ties the two files together. With a step of 1000 the first
// active pedigree's members are 1001, 1002 and so on.
void wrpap(int trip_unit, int phen_unit, ped_class::Ped_data& ped) {
  const std::vector<alleles_class::Allele_data> records = marker_records(ped, false);
  const std::int64_t step = pap_step(ped.maxsiz);
  std::string line;
  std::int64_t base = 0;
  std::int32_t number = 0;
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int32_t>> triples;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (!active(ped, p)) continue;
    ++number;
    base += step;
    const std::int32_t first = ped.num[ix(p - 1)] + 1, last = ped.num[ix(p)];
    const std::int32_t size = last - first + 1;
    const std::string pname = rt(ped.pedigree[ix(p)]);
    auto nid = [&](std::int32_t j) { return base + (j - first + 1); };
    bool all_founders = true;
    for (std::int32_t j = first; j <= last; ++j) all_founders = all_founders && founder(ped, j);
    if (all_founders) {
      for (std::int32_t j = first; j <= last; ++j) {
        // Without any child there is no triple to write, so each founder is paired with an
        // invented spouse numbered after the real members. In a first pedigree of 3 with step
        // 1000, member 1001 gets spouse 1004. The child field is 0, and sex decides which of the
        // two stands in the father's place.
        const std::int64_t self = nid(j), spouse = base + size + (j - first + 1);
        const bool female = ped.sex[ix(j)] == 2;
        line = iw(number, 8) + iw(female ? spouse : self, 8) + iw(female ? self : spouse, 8) + iw(0, 8) + " # " +
               pname + "-" + rt(ped.id[ix(j)]);
        outstream::line_unit(trip_unit, line);
      }
    } else {
      triples.clear();
      for (std::int32_t j = first; j <= last; ++j) {
        // A member without a known mother cannot form a triple; its phenotype record is still
        // written below.
        if (founder(ped, j) || ped.mo[ix(j)] == basics::missing || ped.mo[ix(j)] <= 0) continue;
        triples.emplace_back(nid(ped.fa[ix(j)]), nid(ped.mo[ix(j)]), nid(j), j);
      }
      // Tuples compare by father, then mother, then child, so full sibs end up on neighbouring
      // lines.
      std::sort(triples.begin(), triples.end());
      for (const auto& [f, m, c, j] : triples) {
        line = iw(number, 8) + iw(f, 8) + iw(m, 8) + iw(c, 8) + " # " + pname + "-" + rt(ped.id[ix(j)]) + " (" +
               rt(ped.id[ix(ped.fa[ix(j)])]) + " x " + rt(ped.id[ix(ped.mo[ix(j)])]) + ")";
        outstream::line_unit(trip_unit, line);
      }
    }
    // The phenotype records, 8 characters a field, wrapped past column 122.
    std::vector<std::int32_t> fields;
    for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
      const std::int32_t t = locus_data::loctyp[ix(k)];
      if (locus_types::isactdip(t) || locus_types::istrait(t)) fields.push_back(k);
    }
    for (std::int32_t j = first; j <= last; ++j) {
      line = iw(nid(j), 8) + iw(ped.sex[ix(j)] == 2 ? 2 : 1, 8);
      // The next free column, after two fields of 8 characters. The first line breaks after 14
      // fields, when count reaches 129; a continuation starts again at 1 and holds 16.
      int count = 17;
      for (std::size_t n = 0; n < fields.size(); ++n) {
        const std::int32_t k = fields[n];
        const std::int32_t t = locus_data::loctyp[ix(k)];
        if (locus_types::isactdip(t)) {
          std::int32_t k1 = 0, k2 = 0;
          if (positions(ped, j, k, records[ix(k)], k1, k2)) {
            // The code below assumes k1 <= k2, so the positions are put in order first.
            if (k1 > k2) std::swap(k1, k2);
            const std::int64_t na = records[ix(k)].nall;
            // Any sex other than 2 counts as hemizygous at an X-linked marker, and only the first
            // allele position is then used.
            const bool hemizygous = locus_types::isxlinked(t) && ped.sex[ix(j)] != 2;
            // Unordered pairs are numbered 1/1 = 1, 1/2 = 2, 2/2 = 3, 1/3 = 4 and so on, which
            // gives na(na+1)/2 codes. Hemizygous alleles follow after them: with 3 alleles, allele
            // 2 alone is 6 + 2 = 8.
            const std::int64_t code = hemizygous ? na * (na + 1) / 2 + k1
                                                 : k1 + static_cast<std::int64_t>(k2) * (k2 - 1) / 2;
            line += iw(code, 8);
          } else {
            line += "   -9999";
          }
        } else {
          const double v = value(ped, j, k);
          if (v == missing_real) {
            line += "   -9999";
          } else if (t == locus_types::affection) {
            // A status that is neither 1, 2 nor missing leaves the field blank, whereas a missing
            // one was written as -9999 above.
            line += v == 1.0 ? iw(1, 8) : v == 2.0 ? iw(2, 8) : std::string(8, ' ');
          } else {
            line += narrowed(v, 8, 4);
          }
        }
        count += 8;
        // The test for a further field prevents an empty continuation line after the last one.
        if (count > 122 && n + 1 < fields.size()) {
          outstream::line_unit(phen_unit, line);
          line = " ";
          count = 1;
        }
      }
      outstream::line_unit(phen_unit, line);
    }
  }
}

namespace {

// The text of a quantitative value in a delimited file: integers as
// integers, moderate values in fixed point, others in general notation.
std::string csv_number(double v, int nwid, int ndec) {
  // The bound keeps the rounded value within the range of a 64-bit integer.
  if (v == std::round(v) && std::fabs(v) < 1e18) return iw(static_cast<std::int64_t>(std::llround(v)), 0);
  const int power = nwid - ndec - 1;
  // With nwid 8 and ndec 4 the limit is 1000: 12.5 is written with four decimals, while 1234.5
  // goes to general notation. If the width leaves no room for integer digits, the limit is 0 and
  // every fraction takes the general form.
  const double limit = power < 0 ? 0.0 : std::pow(10.0, power);
  // A field wide enough for every such value keeps the leading zero.
  if (std::fabs(v) <= limit) return strip(formatter::fw(v, 40, ndec));
  return strip(formatter::gw_readback(v, 20, 12));
}

bool csv_marker(std::int32_t t) { return (t & 8) == 0 && (t & 16) == 0; }

}  // namespace

// One writer for several delimited layouts, chosen by o.code. The code settles the missing tokens,
// the kinds of loci carried, the heading and the leading columns of each line; the loop over the
// carried loci is common to all of them. The heading and the lines both follow the order of
// carried, so columns and names agree.
void wrcsv(const Csv_options& o, ped_class::Ped_data& ped) {
  const std::vector<std::int32_t>& list = *o.loci.list;
  const int code = o.code;
  // ttok stands for missing traits, parents, twins and sex, and gtok for missing genotypes. For
  // code 1, cmisval replaces both and gmisval then replaces gtok alone. Codes other than 1 and 11
  // leave both empty, so a missing value shows as two separators in a row.
  std::string ttok, gtok;
  if (code == 1) {
    ttok = gtok = "NA";
    if (text::len_trim(o.cmisval) > 0) ttok = gtok = strip(o.cmisval);
    if (text::len_trim(o.gmisval) > 0) gtok = strip(o.gmisval);
  } else if (code == 11) {
    ttok = gtok = ".";
  }
  // Codes 3 and 4 carry traits only, 5 and 6 markers only, and 1, 10 and 11 both. Code 2 carries
  // no loci at all, just the family columns.
  const bool markers = code == 1 || code == 5 || code == 6 || code == 10 || code == 11;
  const bool traits = code == 1 || code == 3 || code == 4 || code == 10 || code == 11;
  std::vector<std::int32_t> carried;
  for (std::int32_t n = 1; n <= o.loci.n; ++n) {
    const std::int32_t k = list[ix(n)];
    const std::int32_t t = locus_data::loctyp[ix(k)];
    if ((markers && csv_marker(t)) || (traits && locus_types::istrait(t))) carried.push_back(k);
  }
  const std::string sep(1, o.fieldsep);
  auto names = [&](std::string head) {
    for (std::int32_t k : carried) head += sep + rt(locus_data::loc[ix(k)]);
    outstream::line_unit(o.unit, head);
  };
  switch (code) {
    case 1: names("ped" + sep + "id" + sep + "fa" + sep + "mo" + sep + "sex"); break;
    case 2: outstream::line_unit(o.unit, "famid,id,fa,mo,sex,mztwin,hhid"); break;
    case 3: case 5: names("famid" + sep + "id"); break;
    case 4: case 6: names("id"); break;
    // A SAS data step with the data inside it. Data after cards4 may contain semicolons and ends
    // at a line of four of them, which is written after the last member.
    case 11: {
      outstream::line_unit(o.unit, "data peddata;");
      outstream::line_unit(o.unit, "  infile cards missover delimiter=\"" + sep + "\" ;");
      outstream::line_unit(o.unit, "  length pedigree $25. id $25. fa $25. mo $25. sex $1.  ;");
      outstream::line_unit(o.unit, "  input pedigree $ id $ fa $ mo $ sex $ mztwin ");
      std::string line(8, ' ');
      std::size_t count = 9;
      for (std::int32_t k : carried) {
        const std::string name = rt(locus_data::loc[ix(k)]);
        const std::int32_t t = locus_data::loctyp[ix(k)];
        // In a SAS input statement the dollar sign makes a variable character rather than numeric;
        // genotypes need it because they contain a separator or letters.
        const bool dollar = csv_marker(t) || t == locus_types::affection;
        count += name.size() + 1;
        if (count > 74) {
          outstream::line_unit(o.unit, line);
          line.assign(dollar ? 7 : 8, ' ');
          count = name.size() + 9;
        }
        line += ' ' + name + (dollar ? " $" : "");
      }
      outstream::line_unit(o.unit, line);
      outstream::line_unit(o.unit, " ;");
      outstream::line_unit(o.unit, "  cards4 ;");
      break;
    }
    default: break;
  }
  // The note text with the category labels is fetched once per locus here rather than for each
  // member's value.
  std::vector<std::string> labels(ix(std::max(locus_data::nloci, 0)) + 1);
  for (std::int32_t k : carried)
    if (locus_types::iscattrait(locus_data::loctyp[ix(k)]))
      labels[ix(k)] = get_notes(text::rtrim(locus_data::loc[ix(k)]), locus_data::locnotes[ix(k)], 40);
  // Room for a code's label (or the value itself) whatever its width.
  std::string line, label(40, ' ');
  std::int32_t number = 0, group = 0;
  // The genotypes of a block of members are read marker by marker
  // (neighbouring bytes of each column) before their lines are written:
  // held[(r * markers + m) * 2] and + 1 the alleles of the block's r-th
  // member at the m-th carried marker, shown_not for the missing token.
  constexpr std::int32_t shown_not = std::numeric_limits<std::int32_t>::min();
  constexpr std::size_t block = 64;
  // Maps a carried column to its place among the markers, or to -1 for a trait. With a trait
  // between two markers it holds 0, -1, 1.
  std::vector<std::int32_t> marker_at(carried.size(), -1), marker_loci;
  for (std::size_t c = 0; c < carried.size(); ++c)
    if (csv_marker(locus_data::loctyp[ix(carried[c])])) {
      marker_at[c] = static_cast<std::int32_t>(marker_loci.size());
      marker_loci.push_back(carried[c]);
    }
  // The members in exactly the order in which the loop below writes them. next runs through this
  // list in step with that loop, so both must skip the same pedigrees; otherwise genotypes would
  // land on other members' lines.
  std::vector<std::int32_t> members;
  for (std::int32_t p = 1; p <= ped.nped; ++p)
    if (active(ped, p))
      for (std::int32_t j = ped.num[ix(p - 1)] + 1; j <= ped.num[ix(p)]; ++j) members.push_back(j);
  const std::size_t nm = marker_loci.size();
  std::vector<std::int32_t> held(std::min(block, members.size()) * nm * 2);
  std::size_t next = 0, block_first = 0;
  std::vector<Genotype_texts> memo(nm);
  // Fills held with the genotypes of up to 64 members from position from on, marker by marker, and
  // records where the block starts. The last block may be shorter.
  auto gather = [&](std::size_t from) {
    const std::size_t n = std::min(block, members.size() - from);
    for (std::size_t m = 0; m < nm; ++m) {
      const std::int32_t q = locus_data::locpos[ix(marker_loci[m])];
      for (std::size_t r = 0; r < n; ++r) {
        const std::int32_t j = members[from + r];
        std::int32_t a1 = 0, a2 = 0;
        ped_class::get_geno(j, q, q + 1, ped, a1, a2);
        const bool kept = a1 != basics::missing && a2 != basics::missing;
        // Both alleles are replaced together, so the writing loop needs to test only the first.
        // With o.imp equal to 2, genotypes that observed rejects are written too, provided both
        // alleles are present.
        if (!(kept && (ped_class::observed(j, q, ped) || o.imp == 2))) a1 = a2 = shown_not;
        held[(r * nm + m) * 2] = a1;
        held[(r * nm + m) * 2 + 1] = a2;
      }
    }
    block_first = from;
  };
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (!active(ped, p)) continue;
    ++number;
    const std::int32_t first = ped.num[ix(p - 1)] + 1, last = ped.num[ix(p)];
    const bool twins = qualifying(ped, p, o.twins) >= 2;
    std::int32_t prev_fa = -1, prev_mo = -1;
    bool sibship_has_twin = false;
    std::int64_t prev_value = 0;
    for (std::int32_t j = first; j <= last; ++j) {
      const bool f = founder(ped, j);
      std::string twin = ttok;
      if (twins) {
        // A change of either parent from the previous member starts a new sibship, so this relies
        // on full sibs standing next to each other in the table.
        if (ped.fa[ix(j)] != prev_fa || ped.mo[ix(j)] != prev_mo) sibship_has_twin = false;
        prev_fa = ped.fa[ix(j)];
        prev_mo = ped.mo[ix(j)];
        const double v = ped_class::plocus_el(ped, j, o.twins.column);
        if (qualifies(v, o.twins)) {
          const std::int64_t z = static_cast<std::int64_t>(v);
          // A new number is given to the first twin of a sibship and whenever the indicator
          // differs from the previous twin's. Sibs with indicators 1, 1, 3, 3 get groups 1, 1, 2,
          // 2. The counter is not reset between pedigrees, so a number is not used again in
          // another family.
          if (!sibship_has_twin || z != prev_value) ++group;
          sibship_has_twin = true;
          prev_value = z;
          twin = iw(group, 0);
        }
      }
      const std::int32_t s = ped.sex[ix(j)];
      // An unknown sex becomes the missing token for codes 1 and 11 and "f" for the other layouts.
      const std::string sex = s == 1 ? "m" : s == 2 ? "f" : (code == 1 || code == 11) ? ttok : "f";
      const std::string pname = rt(ped.pedigree[ix(p)]), id = rt(ped.id[ix(j)]);
      const std::string fa = f ? ttok : rt(ped.id[ix(ped.fa[ix(j)])]);
      const std::string mo = f ? ttok : rt(ped.id[ix(ped.mo[ix(j)])]);
      switch (code) {
        case 1: line = pname + sep + id + sep + fa + sep + mo + sep + sex; break;
        case 2: line = pname + sep + id + sep + fa + sep + mo + sep + sex + sep + twin + sep + iw(number, 0); break;
        case 3: case 5: line = pname + sep + id; break;
        case 4: case 6: line = id; break;
        default: line = pname + sep + id + sep + fa + sep + mo + sep + sex + sep + twin; break;
      }
      // Every 64th member triggers the next block. At next = 70 the block begins at 64, so g
      // points to row 6.
      if (nm > 0 && next % block == 0) gather(next);
      const std::int32_t* g = held.data() + (next - block_first) * nm * 2;
      ++next;
      for (std::size_t c = 0; c < carried.size(); ++c) {
        const std::int32_t k = carried[c];
        const std::int32_t t = locus_data::loctyp[ix(k)];
        line += sep;
        if (marker_at[c] >= 0) {
          const std::int32_t* a = g + static_cast<std::size_t>(marker_at[c]) * 2;
          // This test has to come before std::abs, because the marker value is the smallest 32-bit
          // integer and its absolute value cannot be represented.
          if (a[0] != shown_not) {
            line += genotype_text(memo[static_cast<std::size_t>(marker_at[c])], std::abs(a[0]), std::abs(a[1]),
                                  o.allsep);
          } else {
            line += gtok;
          }
          continue;
        }
        const double v = value(ped, j, k);
        if (t == locus_types::affection) {
          line += v == 1.0 ? (code == 1 ? "n" : code == 10 ? "NORMAL" : "1")
                  : v == 2.0 ? (code == 1 ? "y" : code == 10 ? "AFFECTED" : "2")
                             : ttok;
        } else if (v == missing_real) {
          line += ttok;
        } else if (t == locus_types::categorical) {
          scanner::getlabel(v, labels[ix(k)], label);
          line += strip(label);
        } else {
          line += csv_number(v, o.nwid, o.ndec);
        }
      }
      outstream::line_unit(o.unit, line);
    }
  }
  if (code == 11) outstream::line_unit(o.unit, ";;;;");
}

// Mode 1 writes the pedigree with sex and traits; any other mode writes the block of marker names,
// allele frequencies and genotypes. Mode 1 returns early, so a single call produces one of the two
// parts.
void wrmorg(const Morgan_options& o, ped_class::Ped_data& ped) {
  std::string line;
  if (o.mode == 1) {
    std::int32_t size = 0, ntraits = 0;
    for (std::int32_t p = 1; p <= ped.nped; ++p)
      if (active(ped, p)) size += ped.num[ix(p)] - ped.num[ix(p - 1)];
    for (std::int32_t k = 1; k <= locus_data::nloci; ++k)
      if (locus_types::istrait(locus_data::loctyp[ix(k)])) ++ntraits;
    outstream::line_unit(o.unit, "# Morgan format pedigee file");
    outstream::line_unit(o.unit, "# written by Kindrova");
    outstream::line_unit(o.unit, "input pedigree size " + fitted_int(size, 6));
    // The three names are the member, father and mother. The integers are the sex followed by the
    // traits, hence ntraits + 1.
    outstream::line_unit(o.unit, "input pedigree record names 3 integers " + fitted_int(ntraits + 1, 6));
    outstream::line_unit(o.unit, "input pedigree record gender present");
    outstream::line_unit(o.unit, "# select all markers");
    std::int32_t a = 0;
    for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
      if (locus_data::loctyp[ix(k)] != locus_types::affection) continue;
      ++a;
      outstream::line_unit(o.unit, "# set affected individuals trait " + fitted_int(a, 3));
      // The two frequencies sum to 1: o.pa = 0.01 gives "0.990 0.010". The lines that start with #
      // are written as comments in the output.
      outstream::line_unit(o.unit, "# set trait " + fitted_int(a, 3) + " freq " + formatter::fw(1.0 - o.pa, 5, 3) +
                                       ' ' + formatter::fw(o.pa, 5, 3));
      outstream::line_unit(o.unit, "set trait data discrete");
      outstream::line_unit(o.unit, "# set incomplete penetrances " + formatter::fw(o.pen_bb, 5, 3) + ' ' +
                                       formatter::fw(o.pen_ab, 5, 3) + ' ' + formatter::fw(o.pen_aa, 5, 3));
    }
    outstream::line_unit(o.unit);
    outstream::line_unit(o.unit, "************");
    for (std::int32_t p = 1; p <= ped.nped; ++p) {
      if (!active(ped, p)) continue;
      for (std::int32_t j = ped.num[ix(p - 1)] + 1; j <= ped.num[ix(p)]; ++j) {
        line = rt(ped.id[ix(j)]);
        line += founder(ped, j) ? " 0 0"
                                : ' ' + rt(ped.id[ix(ped.fa[ix(j)])]) + ' ' + rt(ped.id[ix(ped.mo[ix(j)])]);
        const std::int32_t s = ped.sex[ix(j)];
        line += s == 1 ? " 1" : s == 2 ? " 2" : " 0";
        for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
          const std::int32_t t = locus_data::loctyp[ix(k)];
          if (!locus_types::istrait(t)) continue;
          const double v = value(ped, j, k);
          if (t == locus_types::affection) {
            line += v == 1.0 ? " 1" : v == 2.0 ? " 2" : " 0";
          } else {
            line += ' ' + (v == missing_real ? std::string("0") : strip(fitted_real(v, o.nwid, o.ndec)));
          }
        }
        outstream::line_unit(o.unit, line);
      }
    }
    return;
  }
  // The marker block: names, frequencies, then the genotyped members.
  const std::vector<alleles_class::Allele_data> records = marker_records(ped, true);
  std::vector<std::int32_t> marks;
  line = "set marker names";
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
    if (!locus_types::isautosomal(locus_data::loctyp[ix(k)])) continue;
    marks.push_back(k);
    line += ' ' + rt(locus_data::loc[ix(k)]);
  }
  outstream::line_unit(o.unit, line);
  for (std::size_t m = 0; m < marks.size(); ++m) {
    const alleles_class::Allele_data& r = records[ix(marks[m])];
    line = "set marker " + fitted_int(static_cast<std::int64_t>(m + 1), 4) + " allele freqs";
    for (std::int32_t a = 1; a <= r.nall; ++a) {
      line += ' ' + formatter::fw(r.freqs[ix(a)], 6, 4);
      // A long frequency list is broken after each 100 alleles, but not after the last one, which
      // would leave an empty line.
      if (a % 100 == 0 && a < r.nall) {
        outstream::line_unit(o.unit, line);
        line.clear();
      }
    }
    outstream::line_unit(o.unit, line);
  }
  outstream::line_unit(o.unit, "set markers " + fitted_int(static_cast<std::int64_t>(marks.size()), 6) + " data");
  std::vector<std::int32_t> members;
  for (std::int32_t p = 1; p <= ped.nped; ++p)
    if (active(ped, p))
      for (std::int32_t j = ped.num[ix(p - 1)] + 1; j <= ped.num[ix(p)]; ++j) members.push_back(j);
  // The store holds each marker's genotypes member after member, the file
  // one member's genotypes on a line: a block of members is read marker by
  // marker (neighbouring bytes of each column), their allele positions kept
  // member-major, then written line by line.  0 stands for " 0 0".
  constexpr std::size_t block = 256;
  const std::size_t nm = marks.size();
  // (An allele's position is at most the number of alleles of a marker,
  // which the two-byte allele store bounds.)
  std::vector<std::uint16_t> held(std::min(block, members.size()) * nm * 2);
  allele_frequencies::Named_column column;
  std::string text;
  for (std::size_t b0 = 0; b0 < members.size(); b0 += block) {
    const std::size_t n = std::min(block, members.size() - b0);
    for (std::size_t m = 0; m < nm; ++m) {
      const std::int32_t k = marks[m];
      const alleles_class::Allele_data& rec = records[ix(k)];
      // The column is prepared once per marker and block, and the two calls in the inner loop then
      // read every member through it.
      allele_frequencies::named_column(locus_data::locpos[ix(k)], ped, rec, column);
      for (std::size_t r = 0; r < n; ++r) {
        const std::int32_t j = members[b0 + r];
        std::int32_t k1 = 0, k2 = 0;
        if (allele_frequencies::observed(column, j, ped)) {
          allele_frequencies::get_namedgeno(column, j, ped, rec, k1, k2);
          // Both positions are cleared together because the writing loop takes a first position of
          // 0 as a missing genotype.
          if (k1 == basics::missing || k2 == basics::missing || k1 <= 0 || k2 <= 0) k1 = k2 = 0;
        }
        held[(r * nm + m) * 2] = static_cast<std::uint16_t>(k1);
        held[(r * nm + m) * 2 + 1] = static_cast<std::uint16_t>(k2);
      }
    }
    for (std::size_t r = 0; r < n; ++r) {
      const std::int32_t j = members[b0 + r];
      const std::uint16_t* g = held.data() + r * nm * 2;
      bool any = false;
      // Steps of 2 look at the first allele of each pair, which is enough to tell a genotype from
      // a missing one. Members without any genotype get no line.
      for (std::size_t m = 0; m < nm * 2 && !any; m += 2) any = g[m] != 0;
      if (!any) continue;
      const std::string id = "   " + rt(ped.id[ix(j)]);
      // Sets aside 12 characters per allele before writing through a raw pointer. A two-byte
      // position needs at most 6, a blank and five digits, so put_count stays within the buffer; a
      // wider type in held would call for a new bound.
      text.resize(id.size() + nm * 2 * 12);
      char* at = text.data();
      at = std::copy(id.begin(), id.end(), at);
      for (std::size_t m = 0; m < nm; ++m) {
        const std::uint16_t* k = g + m * 2;
        if (k[0] == 0) {
          at = std::copy_n(" 0 0", 4, at);
          continue;
        }
        at = put_count(put_count(at, k[0]), k[1]);
      }
      // Only the part up to at is written, since the buffer was sized for the longest possible
      // line and its tail holds leftover characters.
      outstream::line_unit(o.unit, std::string_view(text.data(), static_cast<std::size_t>(at - text.data())));
    }
  }
}

}  // namespace pedigree_formats
