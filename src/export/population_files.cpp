/*
 * Writes the active pedigrees to an open unit, either as a dot drawing (wrdot) or as genotype
 * input for other programs (wrarl, wrbeagle, wrprd). A pedigree is active when its actset entry is
 * positive, and its members are the run num[p-1]+1 to num[p]: with num 0, 3, 7 the second pedigree
 * holds members 4 to 7. Genotypes come from get_geno at a locus position and the one after it,
 * traits from plocus_el. wrbeagle puts a locus on each line and the members across; wrarl and
 * wrprd put members down and markers across, so those lists are fixed before the lines are built.
 * wrdot also zeroes ped.untyped.
 */
#include "export/population_files.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "dataset/valuetext.hpp"
#include "export/linkage_pedigrees.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "loci/nucleotides.hpp"
#include "pedigree/kinship.hpp"

namespace population_files {

namespace {

using basics::ix;
using formatter::iw;
using formatter::fitted_int;

constexpr double missing_real = basics::missing_real;

std::string rt(std::string_view s) { return std::string(text::rtrim(s)); }
std::string strip(std::string_view s) { return std::string(text::trim(s)); }
// Judged by the father's index alone; the triples of wrbeagle test the mother separately.
bool founder(const ped_class::Ped_data& ped, std::int32_t j) {
  const std::int32_t fa = ped.fa[ix(j)];
  return fa == basics::missing || fa <= 0;
}
std::string label(const ped_class::Ped_data& ped, std::int32_t j) {
  return rt(ped.pedigree[ix(ped.pedno[ix(j)])]) + "-" + rt(ped.id[ix(j)]);
}
// The list is in locus order, and wrarl and wrprd go through it for every member, so the same
// marker stands in the same column on each line.
std::vector<std::int32_t> autosomal_markers() {
  std::vector<std::int32_t> m;
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k)
    if (locus_types::isautosomal(locus_data::loctyp[ix(k)])) m.push_back(k);
  return m;
}
// A text right-justified in w, or whole when longer.
std::string right(const std::string& s, int w) {
  // The length is tested first because the subtraction is unsigned and would wrap for a longer
  // text. "7" in 3 becomes two blanks and "7".
  return s.size() >= static_cast<std::size_t>(w) ? s : std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Text inside a double-quoted dot string.
std::string dot_quoted(std::string_view s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r + '"';
}
// Text inside an HTML-like dot label.
std::string html(std::string_view s) {
  std::string r;
  for (char c : s) {
    // One pass over the input, so the ampersand of an entity just added is not escaped again:
    // "A<B" gives "A&lt;B".
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}
// A pedigree name as part of a dot identifier: "." and every other
// character an identifier cannot hold become "_".
std::string dot_name(std::string_view s) {
  // Trailing blanks go first, or the padding of a stored name would turn into underscores.
  // "fam.1-a" gives "fam_1_a".
  std::string r(text::rtrim(s));
  for (char& c : r)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) c = '_';
  return r;
}
// A colour word in 8 characters; one that is not a plain identifier is
// quoted so that it cannot end the attribute list.
std::string colour(std::string_view word) {
  const std::string w = text::pad(word.substr(0, std::min<std::size_t>(8, word.size())), 8);
  const std::string_view t = text::rtrim(w);
  // An empty word fails this test too and comes out as a pair of quotes, so the attribute still
  // has a value. "red" is returned padded to 8, "#ff0000" in quotes and unpadded.
  const bool plain = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
  return plain ? w : dot_quoted(t);
}

// The number Structure is given for a stored allele: numbers as they are;
// a nucleotide letter (as a SNP store read from a PLINK fileset holds it)
// 1 to 4 for A, C, G, T, any other letter its place in the alphabet, so
// that an insertion's A and B are 1 and 2.
std::int32_t allele_number(std::int32_t a) {
  const std::int32_t n = nucleotides::nttonum(a);
  // A letter is held as 10000 plus its character code. When nttonum leaves such a code as it was,
  // the letter is recovered here: 10066 gives 66, which is B, and so 2. Lower and upper case give
  // the same number, and a code that is no letter is returned unchanged.
  if (n != a || a <= 10000) return n;
  const std::int32_t letter = a - 10000;
  return letter >= 'a' && letter <= 'z' ? letter - 'a' + 1 : letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : a;
}

}  // namespace

// Each active pedigree becomes a digraph of its own: first a node for each member, then a small
// node for each mating, with edges from the parents to it and from it to the children.
void wrdot(const Dot_options& o, ped_class::Ped_data& ped) {
  // The work flags are cleared as the inbreeding report leaves them; the
  // inbreeding coefficients mark the matings of relatives.
  for (std::int32_t i = 1; i <= ped.nobs && ix(i) < ped.untyped.size(); ++i) ped.untyped[ix(i)] = 0;
  // Read below by a member's place in his pedigree, j - first + 1, with slot 0 unused. maxact must
  // therefore be no smaller than the largest pedigree drawn.
  std::vector<double> inbreeding(ix(std::max(ped.maxact, 0)) + 1, 0.0);
  const std::string fix = formatter::fw(o.boxsize, 3, 1);
  std::string notes;
  std::int32_t vtype = 0, vq = 0;
  if (o.value_locus != basics::missing && o.value_locus > 0) {
    vtype = locus_data::loctyp[ix(o.value_locus)];
    vq = locus_data::locpos[ix(o.value_locus)];
    notes = get_notes(text::rtrim(locus_data::loc[ix(o.value_locus)]), locus_data::locnotes[ix(o.value_locus)], 40);
  }
  // A locus position can be zero or negative (wrbeagle tests for that), so vq alone cannot tell
  // whether a value was asked for; the locus argument decides.
  const bool show = vq != 0 || (o.value_locus != basics::missing && o.value_locus > 0);
  const std::string bg = colour(o.background);
  // Attribute values inside an HTML-like label need quotes, while colour() adds them only to words
  // that are not plain. One already quoted is kept, so it is not quoted twice. colour() returns at
  // least two characters, so front() is valid.
  const std::string bgq = bg.front() == '"' ? bg : dot_quoted(text::rtrim(bg));
  std::string line;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[ix(p)] <= 0) continue;
    const std::string name = dot_name(ped.pedigree[ix(p)]);
    const std::int32_t first = ped.num[ix(p - 1)] + 1, last = ped.num[ix(p)];
    outstream::line_unit(o.unit, "digraph Ped_" + text::pad(name, 25) + " {");
    outstream::line_unit(o.unit, "# page = \"8.2677165,11.692913\" ;");
    outstream::line_unit(o.unit, "ratio = \"auto\" ;");
    outstream::line_unit(o.unit, "mincross = " + formatter::fw(o.crossings, 3, 1) + " ;");
    if (o.fixed) {
      outstream::line_unit(o.unit, "nodesep=" + formatter::fw(o.nodesep, 3, 1) + " ;");
      outstream::line_unit(o.unit, "ranksep=" + formatter::fw(o.ranksep, 3, 1) + " ;");
    }
    outstream::line_unit(o.unit);
    outstream::line_unit(o.unit, "label = \"Pedigree " + name + "\" ;");
    outstream::line_unit(o.unit, "rotate = 90 ;");
    outstream::line_unit(o.unit);
    for (std::int32_t j = first; j <= last; ++j) {
      const std::string id = rt(ped.id[ix(j)]);
      const std::int32_t s = ped.sex[ix(j)];
      line = dot_quoted(id) + " [shape=" + text::pad(s == 1 ? "box" : s == 2 ? "circle" : "diamond", 8);
      // Without a value locus no label is written, and dot then shows the node's name, which is
      // the ID.
      if (show) {
        std::string v;
        if (locus_types::istrait(vtype) || (vtype & 8) != 0) {
          const double x = ped_class::plocus_el(ped, j, vq);
          if (x != missing_real) v = strip(wrtrait(x, vtype, notes, o.nwid, o.ndec, std::max(o.nwid, 7)));
          // A label has room: a value too wide for its field is shown in full.
          if (v.find('*') != std::string::npos) v = strip(formatter::fitted_real(x, o.nwid, o.ndec));
        } else if (ped_class::observed(j, vq, ped)) {
          std::int32_t a1 = 0, a2 = 0;
          ped_class::get_geno(j, vq, vq + 1, ped, a1, a2);
          v = strip(wrgtp(a1, a2, o.allsep, "", 1, 7));
        }
        line += "label=<<TABLE BORDER=\"0\" CELLBORDER=\"0\" CELLSPACING=\"0\">";
        line += "<TR><TD COLSPAN=\"3\" PORT=\"id\">" + html(id) + "</TD></TR>";
        line += "<TR><TD> </TD><TD PORT=\"pheno\"";
        // A member with no value keeps an empty, uncoloured cell, so the background marks those
        // who have one.
        if (!v.empty()) line += " BGCOLOR=" + bgq;
        line += ">" + html(v) + "</TD><TD> </TD></TR></TABLE>>";
      }
      line += ", regular=1, style=filled";
      if (o.fixed) line += ", fixedsize=true, height=" + fix + ", width=" + fix;
      // Only exactly 1 and 2 choose a colour of their own; a missing value, or one such as 1.5,
      // gets the missing colour, as does everybody when there is no fill column.
      std::string fill = o.missing;
      if (o.fill_column != basics::missing && o.fill_column > 0) {
        const double x = ped_class::plocus_el(ped, j, o.fill_column);
        fill = x == 1.0 ? o.unaffected : x == 2.0 ? o.affected : o.missing;
      }
      line += ", fillcolor=" + colour(fill) + "] ;";
      outstream::line_unit(o.unit, line);
    }
    // The parents start at -1, which a nonfounder's father cannot be, so the first nonfounder
    // always opens a mating. The numbering restarts in each digraph.
    std::int32_t matings = 0, pf = -1, pm = -1, method = 1;
    std::string node;
    // Has to come before the edge loop, which takes the line style from these coefficients.
    kinship::inbreeding(p, ped, 1000, inbreeding, method);
    for (std::int32_t j = first; j <= last; ++j) {
      if (founder(ped, j)) continue;
      const std::int32_t f = ped.fa[ix(j)], m = ped.mo[ix(j)];
      // A mating node is shared by consecutive children of the same two parents, with founders in
      // between ignored. Children of (1,2), (1,2), (1,3) make two nodes; if the (1,3) child stood
      // in the middle, there would be three. Sibs stored together therefore hang from one node.
      if (f != pf || m != pm) {
        pf = f;
        pm = m;
        node = dot_quoted("marr" + iw(++matings, 4, 4));
        outstream::line_unit(o.unit, node + " [shape=diamond,");
        outstream::line_unit(o.unit, "style=filled,label=\"\",height=.1,width=.1] ;");
        // Parents whose first child is inbred are related: a double line.
        const std::string colour = inbreeding[ix(j - first + 1)] > 0.0 ? "\"black:black\"" : "black";
        for (std::int32_t parent : {f, m})
          outstream::line_unit(o.unit, dot_quoted(rt(ped.id[ix(parent)])) + " -> " + node +
                                           " [dir=none,weight=1,color=" + colour + "] ;");
      }
      // The greater weight makes dot prefer a short, straight line from mating to child over those
      // from the parents.
      outstream::line_unit(o.unit, node + " -> " + dot_quoted(rt(ped.id[ix(j)])) + " [dir=none, weight=2] ;");
    }
    outstream::line_unit(o.unit, "}");
  }
}

// Two passes: the members are chosen and counted first, because the number of samples and the size
// of each are written ahead of the genotypes.
void wrarl(int unit, std::int32_t pop_column, ped_class::Ped_data& ped) {
  const std::vector<std::int32_t> marks = autosomal_markers();
  // Members written and their population codes (integer parts).
  std::vector<std::int32_t> who;
  // Runs parallel to who: code[w] belongs to member who[w], so the two must grow together.
  std::vector<std::int64_t> code;
  // The map is ordered, so samples are written by ascending code. Their names carry the rank and
  // not the code: codes 3 and 7 become Population 1 and Population 2.
  std::map<std::int64_t, std::int32_t> sizes;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[ix(p)] <= 0) continue;
    for (std::int32_t j = ped.num[ix(p - 1)] + 1; j <= ped.num[ix(p)]; ++j) {
      // One observed autosomal marker is enough to be written; a member with none is left out of
      // the sizes as well.
      const bool typed = std::any_of(marks.begin(), marks.end(), [&](std::int32_t k) {
        return ped_class::observed(j, locus_data::locpos[ix(k)], ped);
      });
      if (!typed) continue;
      std::int64_t c = 0;
      if (pop_column != basics::missing && pop_column > 0) {
        const double v = ped_class::plocus_el(ped, j, pop_column);
        // The second comparison catches a NaN, which must not reach the integer conversion. A
        // member without a population value is in no sample.
        if (v == missing_real || v != v) continue;
        c = static_cast<std::int64_t>(v);
      }
      who.push_back(j);
      code.push_back(c);
      ++sizes[c];
    }
  }
  const bool none = pop_column == basics::missing || pop_column <= 0;
  // Without a population trait everybody written is one sample.
  if (none) sizes.emplace(0, 0);
  const std::int64_t nsamples = static_cast<std::int64_t>(sizes.size());
  outstream::line("Writing " + iw(nsamples, 0) + " populations, " + iw(static_cast<std::int64_t>(who.size()), 0) +
                  " records.");
  for (const char* l : {"#", "# Arlequin format data written by Kindrova", "#", "[Profile]"}) outstream::line_unit(unit, l);
  outstream::line_unit(unit, "   Title=\"Genotype data: All genotyped individuals\"");
  outstream::line_unit(unit, "   NbSamples=" + iw(nsamples, 0));
  outstream::line_unit(unit, "   GenotypicData=1");
  outstream::line_unit(unit, "   GameticPhase=0");
  for (const char* l : {"RecessiveData=0", "DataType=STANDARD", "LocusSeparator=WHITESPACE", "MissingData=\"x\""})
    outstream::line_unit(unit, std::string("   ") + l);
  outstream::line_unit(unit, "[Data]");
  outstream::line_unit(unit, "   [[Samples]]");
  std::int64_t k = 0;
  std::string one, two;
  for (const auto& [value, size] : sizes) {
    outstream::line_unit(unit, "      SampleName=\"Population " + iw(++k, 0) + "\"");
    outstream::line_unit(unit, "      SampleSize=" + fitted_int(none ? static_cast<std::int64_t>(who.size()) : size, 5));
    outstream::line_unit(unit, "      SampleData= {");
    for (std::size_t w = 0; w < who.size(); ++w) {
      if (code[w] != value) continue;
      const std::int32_t j = who[w];
      one = label(ped, j) + " 1";
      // Each individual takes two lines, one allele of each genotype on either. The second starts
      // with as many blanks as the label and its count take: 6 under "F1-3 1".
      two.assign(one.size(), ' ');
      for (std::int32_t m : marks) {
        const std::int32_t q = locus_data::locpos[ix(m)];
        std::int32_t a1 = 0, a2 = 0;
        ped_class::get_geno(j, q, q + 1, ped, a1, a2);
        // A negative first allele counts as missing. Both lines get their mark together, so that
        // the two alleles of later markers stay in the same column.
        if (a1 == basics::missing || a1 < 0 || a2 == basics::missing) {
          one += " x";
          two += " x";
        } else {
          one += ' ' + strip(wrall(a1, 8));
          two += ' ' + strip(wrall(a2, 8));
        }
      }
      outstream::line_unit(unit, one);
      outstream::line_unit(unit, two);
    }
    outstream::line_unit(unit, "      }");
  }
}

std::string get_snpallele1(std::string_view notes) {
  // The last slash counts, with the single character on either side: "x/y A/G" gives "AG". A slash
  // at either end of the note, or a neighbour outside the accepted set as in "A/-", gives "12",
  // which leaves codes 1 and 2 printed as digits.
  const std::size_t s = notes.rfind('/');
  constexpr std::string_view ok = "ABCGTabcgt12";
  if (s == std::string_view::npos || s == 0 || s + 1 >= notes.size()) return "12";
  const char a = notes[s - 1], b = notes[s + 1];
  if (ok.find(a) == std::string_view::npos || ok.find(b) == std::string_view::npos) return "12";
  return std::string{a, b};
}

void wrbeagle(int unit, int mode, ped_class::Ped_data& ped) {
  auto twin = [&](std::int32_t j) {
    // An entry naming another member drops this one; an entry naming the member himself, or none,
    // keeps him.
    const std::int32_t t = ped.imztwin.empty() ? basics::missing : ped.imztwin[ix(j)];
    return t != basics::missing && t > 0 && t != j;
  };
  std::vector<std::int32_t> sel;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[ix(p)] <= 0) continue;
    for (std::int32_t j = ped.num[ix(p - 1)] + 1; j <= ped.num[ix(p)]; ++j) {
      if (twin(j)) continue;
      if (mode == 3) {
        if (founder(ped, j) || ped.mo[ix(j)] == basics::missing || ped.mo[ix(j)] <= 0) continue;
        // Triples are written in the order father, mother, child, and parents are repeated for
        // each child: parents 1 and 2 with children 3 and 4 give 1 2 3 1 2 4.
        sel.insert(sel.end(), {ped.fa[ix(j)], ped.mo[ix(j)], j});
      } else if (mode == 1 || founder(ped, j)) {
        sel.push_back(j);
      }
    }
  }
  std::string line = "I id";
  for (std::int32_t j : sel) {
    const std::string l = label(ped, j);
    // The label appears twice because each individual has two columns, one for each allele, in the
    // lines that follow.
    line += ' ' + l + ' ' + l;
  }
  outstream::line_unit(unit, line);
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
    const std::int32_t t = locus_data::loctyp[ix(k)];
    const std::int32_t q = locus_data::locpos[ix(k)];
    const std::string name = text::pad(text::rtrim(locus_data::loc[ix(k)]), 20);
    if (locus_types::isautosomal(t)) {
      // Only under this condition are codes 1 and 2 turned into the letters of the locus note;
      // other markers print the stored allele.
      const bool letters = ped.hassnps == 2 && q <= 0;
      const std::string pair = letters ? get_snpallele1(locus_data::locnotes[ix(k)]) : "12";
      line = "M " + name;
      for (std::int32_t j : sel) {
        std::int32_t a[2] = {0, 0};
        if (!ped_class::observed(j, q, ped)) {
          line += "   ?   ?";
          continue;
        }
        ped_class::get_geno(j, q, q + 1, ped, a[0], a[1]);
        for (std::int32_t x : a) {
          // The sign is ignored when the letter is looked up: with the pair "AG", both 2 and -2
          // print G.
          const std::int32_t v = x < 0 ? -x : x;
          const std::string s = letters && (v == 1 || v == 2) ? std::string(1, pair[ix(v - 1)]) : strip(wrall(x, 8));
          line += ' ' + right(s, 3);
        }
      }
    } else if (t == locus_types::affection || t == locus_types::categorical || t == locus_types::quantitative) {
      line = (t == locus_types::affection ? "A " : t == locus_types::categorical ? "C " : "T ") + name;
      for (std::int32_t j : sel) {
        const double v = ped_class::plocus_el(ped, j, q);
        if (v == missing_real || v != v) {
          line += " ?   ?  ";
        } else {
          const std::string d = fitted_int(static_cast<std::int64_t>(v), 1);
          // A trait has one value for the individual, so it is repeated to fill both of his
          // columns.
          line += "    " + d + "   " + d;
        }
      }
    } else {
      // Loci of other types are passed over here, before the write below could print the previous
      // locus's line again.
      continue;
    }
    outstream::line_unit(unit, line);
  }
}

void wrprd(int unit, int mode, std::int32_t trait_column, ped_class::Ped_data& ped) {
  const std::vector<std::int32_t> marks = autosomal_markers();
  std::string line;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[ix(p)] <= 0) continue;
    for (std::int32_t j = ped.num[ix(p - 1)] + 1; j <= ped.num[ix(p)]; ++j) {
      // Mode 2 keeps the founders only. Unlike in wrarl, untyped members are written too, with -9
      // throughout.
      if (mode == 2 && !founder(ped, j)) continue;
      // Stays 0 without a trait column; otherwise it is the integer part less one, so trait values
      // 1 and 2 become 0 and 1.
      std::int64_t second = 0;
      if (trait_column != basics::missing && trait_column > 0) {
        const double v = ped_class::plocus_el(ped, j, trait_column);
        // Structure's own missing code where the value is missing.
        second = v == missing_real || v != v ? -9 : static_cast<std::int64_t>(v) - 1;
      }
      line = label(ped, j) + ' ' + fitted_int(1, 2) + ' ' + fitted_int(second, 2);
      for (std::int32_t k : marks) {
        const std::int32_t q = locus_data::locpos[ix(k)];
        std::int32_t a1 = 0, a2 = 0;
        ped_class::get_geno(j, q, q + 1, ped, a1, a2);
        // Zero and negative codes count as missing along with the missing value, and the pair is
        // given up as a whole.
        if (a1 == basics::missing || a1 < 1 || a2 == basics::missing) {
          line += "  -9  -9";
        } else {
          // Alleles stored as the letters A and G, 10065 and 10071, are written as 1 and 3.
          line += ' ' + fitted_int(allele_number(a1), 3) + ' ' + fitted_int(allele_number(a2), 3);
        }
      }
      outstream::line_unit(unit, line);
    }
  }
}

}  // namespace population_files
