// Association against the allele counts of a reference population read from
// a VCF file (see vcfcontrols.hpp).

#include "association/vcfcontrols.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "association/rctdt.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/frequency_listings.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "descriptive/hwe.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/formatter.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "genomic/vcftools.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/statfuns.hpp"

namespace vcfcontrols {

namespace {

using alleles_class::Allele_data;
using basics::ix;
using formatter::aw;
using formatter::fw;
using formatter::iw;

// The two allele classes and three genotype classes of a group.
constexpr std::int32_t nclass = 2;
constexpr std::int32_t ngclass = 3;
// Room for the trait's values at the start; the table grows as needed.
constexpr std::int32_t level_room = 30;
// The head of the summary lines.
constexpr std::array<markerscan::Heading, 7> summary_columns = {{{"Typed ", 6},
    {"Allele  ", 8},
    {"Case  ", 6},
    {"Contrl", 6},
    {"Pop   ", 6},
    {"Chi-square", 10},
    {"Asy P", 6}}};

// The groups of the test and who is in them.
struct Groups {
  bool binary = true;                 // unaffected, affected, population
  std::int32_t t = 3;                 // groups, the population the last
  std::vector<std::int32_t> of;       // [1..nobs] group of a counted member, 0 none
  std::vector<std::int32_t> counted;  // the counted members in dataset order
  std::vector<std::string> labels;    // [1..t-1] row labels of the dataset's groups
};

// The text of a trait value as a row label: a whole number in its digits,
// any other in the shortest form that reads back.
std::string value_label(double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e9) return iw(static_cast<std::int64_t>(v), 0);
  return std::string(text::trim(formatter::free_real(v)));
}

// The groups and the counted members (see vcfcascon); the untyped flags
// are rewritten.  False for a trait of several values none of which any
// member has.
bool make_groups(const Vcf_options& o, ped_class::Ped_data& ped, Groups& g) {
  using namespace locus_data;
  const std::int32_t type = loctyp[ix(o.trait)];
  const std::int32_t col = locpos[ix(o.trait)];
  g.binary = o.code >= 1 || (o.code == 0 && type == locus_types::affection);
  g.of.assign(ix(ped.nobs) + 1, 0);
  g.counted.clear();
  ped.untyped.assign(ix(ped.nobs) + 1, 1);
  contingency_table::Table_data levels;
  if (!g.binary) contingency_table::setup_table(1, level_room, levels);
  std::vector<double> value(2, 0.0);
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t base = ped.num[ix(k - 1)];
    std::int32_t last = ped.num[ix(k)];
    if (o.founders_only) last = std::min(last, base + ped.nfound[ix(k)]);
    for (std::int32_t i = base + 1; i <= last; ++i) {
      const double v = ped_class::plocus_el(ped, i, col);
      if (v == basics::missing_real || std::isnan(v)) continue;
      if (g.binary) {
        // A code outside the two groups counts as missing.
        const double a = comp_ops::isaff(v, o.threshold, o.code);
        if (a != 1.0 && a != 2.0) continue;
        g.of[ix(i)] = static_cast<std::int32_t>(a);
      } else {
        value[1] = v;
        contingency_table::insert_table(1, value, levels, 1);
      }
      g.counted.push_back(i);
      ped.untyped[ix(i)] = 0;
    }
  }
  if (g.binary) {
    g.t = 3;
    g.labels = {"", "UnA", "Aff"};
    return true;
  }
  if (levels.ncells == 0) return false;
  contingency_table::sort_table(1, levels);
  g.t = levels.ncells + 1;
  g.labels.assign(ix(g.t), "");
  for (std::int32_t j = 1; j < g.t; ++j) g.labels[ix(j)] = value_label(levels.cells[ix(j)][1].rvalue);
  for (const std::int32_t i : g.counted) {
    value[1] = ped_class::plocus_el(ped, i, col);
    g.of[ix(i)] = contingency_table::findlev(value[1], levels);
  }
  return true;
}

// The words of a record line at blanks or TABs (views into it), at most
// want of them.
void record_words(std::string_view l, std::size_t want, std::vector<std::string_view>& out) {
  constexpr std::string_view blanks = " \t\r";
  out.clear();
  std::size_t b = l.find_first_not_of(blanks);
  while (b != std::string_view::npos && out.size() < want) {
    const std::size_t e = std::min(l.find_first_of(blanks, b), l.size());
    out.push_back(l.substr(b, e - b));
    b = l.find_first_not_of(blanks, e);
  }
}

// The file format named by the first line: its words (at most four, "="
// a word of its own) are "##fileformat", "=" and the format; any other
// line is "Nonstandard", after a note.
std::string file_format(std::string_view first) {
  std::vector<std::string_view> w;
  std::size_t p = 0;
  while (w.size() < 4 && p < first.size()) {
    if (first[p] == ' ' || first[p] == '\t' || first[p] == '\r') {
      ++p;
      continue;
    }
    std::size_t e = p + 1;
    if (first[p] != '=')
      while (e < first.size() && first[e] != '=' && first[e] != ' ' && first[e] != '\t' && first[e] != '\r') ++e;
    w.push_back(first.substr(p, e - p));
    p = e;
  }
  if (!w.empty() && w[0] == "##fileformat") return w.size() >= 3 ? std::string(w[2]) : std::string();
  outstream::line("NOTE:  Expected metainformation headed by \"##fileformat=...\" in:");
  outstream::line("        \"" + text::pad(first.substr(0, std::min<std::size_t>(first.size(), 60)), 60) +
                  "...\"");
  return "Nonstandard";
}

// An allele's label: its token left-adjusted, trailing blanks cut.
std::string label(std::int32_t code) { return std::string(text::trim(wrall(code, 3))); }

// The alleles of a record as " <label>=<frequency>" items, from the most
// frequent allele round the list.
void append_items(const Allele_data& a, std::string& out) {
  if (a.nall < 1) return;
  std::int32_t k = a.maxall >= 1 && a.maxall <= a.nall ? a.maxall : 1;
  for (std::int32_t n = 0; n < a.nall; ++n) {
    out += ' ';
    out += label(a.alleles[ix(k)]);
    out += '=';
    out += pstring(a.freqs[ix(k)]);
    k = k == a.nall ? 1 : k + 1;
  }
}

// The work of one call, sized once.
struct Work {
  Allele_data dataset;   // the marker's alleles as freq lists them
  Allele_data shown;     // the same with the codes compared (a packed SNP's nucleotides)
  Allele_data vcf;       // the record's alleles and frequencies
  std::vector<std::int32_t> map;          // [1..nall] the dataset allele's place in vcf, 0 none
  std::vector<std::int32_t> alleles;      // t x 2 allele table
  std::vector<std::int32_t> genotypes;    // t x 3 genotype table
  std::vector<double> expected;
  allele_frequencies::Named_column column;
  std::string record;                     // the record's first eight words, TAB-separated
  std::string name;                       // the record's ID
  std::string key;                        // its position key
  std::vector<std::string_view> words;
  std::string discordant;                 // the discordance list, line after line
};

// The dataset's alleles at marker k, as freq lists them, and with the
// codes the record is compared with.
void dataset_alleles(std::int32_t k, const ped_class::Ped_data& ped, Work& w) {
  using namespace locus_data;
  freq(locpos[ix(k)], loctyp[ix(k)], allele_frequencies::freq_unweighted, ped, w.dataset);
  alleles_class::copyfreq(w.dataset, w.shown);
  w.shown.ntyped = w.dataset.ntyped;
  w.shown.ncopies = w.dataset.ncopies;
  if (w.dataset.packed != 0) {
    std::int32_t c1 = 1, c2 = 2;
    allele_frequencies::snp_allele_codes(locnotes[ix(k)], c1, c2);
    if (w.shown.nall >= 1) w.shown.alleles[1] = c1;
    if (w.shown.nall >= 2) w.shown.alleles[2] = c2;
    w.shown.packed = 0;
  }
}

// The major allele's place among the dataset's alleles when the record is
// concordant (every dataset allele in the record, the record's most
// frequent allele among the dataset's), else 0.
std::int32_t reconcile(Work& w) {
  const Allele_data& d = w.shown;
  const Allele_data& v = w.vcf;
  if (d.nall < 1) return 0;
  if (w.map.size() < ix(d.nall) + 1) w.map.resize(ix(d.nall) + 1);
  bool all = true;
  for (std::int32_t a = 1; a <= d.nall; ++a) {
    w.map[ix(a)] = 0;
    for (std::int32_t b = 1; b <= v.nall && w.map[ix(a)] == 0; ++b)
      if (v.alleles[ix(b)] == d.alleles[ix(a)]) w.map[ix(a)] = b;
    all = all && w.map[ix(a)] != 0;
  }
  std::int32_t major = 0;
  for (std::int32_t a = 1; a <= d.nall && major == 0; ++a)
    if (w.map[ix(a)] == v.maxall) major = a;
  return all ? major : 0;
}

// The two frequency tables of a record, before anything else of it.
void frequency_tables(std::int32_t k, std::string_view id, Work& w) {
  using namespace locus_data;
  outstream::line();
  outstream::line("Current dataset:");
  frequency_listings::wrfreq(outstream::outstr, loc[ix(k)], group[ix(k)], map[ix(k)], locnotes[ix(k)],
                             w.dataset, frequency_listings::wrfreq_table);
  outstream::line();
  outstream::line("Reference population:");
  frequency_listings::wrfreq(outstream::outstr, id, group[ix(k)], map[ix(k)], "", w.vcf,
                             frequency_listings::wrfreq_table);
}

// A discordant record: its line of the discordance list (plevel 0 and 1) or
// the alleles on both sides (plevel 2 and more).
void discordant(std::int32_t k, std::string_view ref, std::string_view alt, Work& w,
                std::int32_t plevel) {
  using namespace locus_data;
  if (plevel == 0 || plevel == 1) {
    std::string l = text::pad(loc[ix(k)], locus_data::name_length) + " Curr:";
    append_items(w.shown, l);
    l += "; VCF:";
    append_items(w.vcf, l);
    l += " - ";
    l += ref;
    l += '/';
    l += alt;
    w.discordant += text::rtrim(l);
    w.discordant += '\n';
  } else if (plevel >= 2) {
    outstream::line();
    outstream::line("Incompatible alleles at " + text::quoted(loc[ix(k)]) + ":");
    outstream::put("This dataset:");
    frequency_listings::wrfreq(outstream::outstr, loc[ix(k)], group[ix(k)], map[ix(k)], "", w.shown,
                               frequency_listings::wrfreq_list);
    outstream::put("    VCF file:");
    frequency_listings::wrfreq(outstream::outstr, loc[ix(k)], group[ix(k)], map[ix(k)], "", w.vcf,
                               frequency_listings::wrfreq_list);
  }
}

// Group c's share of class-2 alleles.
double group_af(const Work& w, std::int32_t c) {
  const std::int32_t n1 = w.alleles[ix((c - 1) * nclass + 1)], n2 = w.alleles[ix((c - 1) * nclass + 2)];
  return static_cast<double>(n2) / std::max(n1 + n2, 1);
}

// One row of the table of a record: the label, the allele counts and
// shares, and the genotype counts with their Hardy-Weinberg P (or, without
// genotype counts, "-" for each).
std::string table_row(std::string_view lab, std::size_t width, const Work& w, std::int32_t c, bool genotypes) {
  std::string r = aw(lab, static_cast<int>(width));
  const double af = group_af(w, c);
  for (std::int32_t j = 1; j <= nclass; ++j) r += " " + iw(w.alleles[ix((c - 1) * nclass + j)], 7);
  r += " " + pstring(1.0 - af) + " " + pstring(af);
  if (!genotypes) return r + "       -       -       -";
  const auto g = [&](std::int32_t j) { return w.genotypes[ix((c - 1) * ngclass + j)]; };
  for (std::int32_t j = 1; j <= ngclass; ++j) r += " " + iw(g(j), 7);
  double p = 0.0, hp = 1.0;
  hwe::hwe2(g(1), g(2), g(3), p, hp);
  return r + "  " + pstring(hp);
}

// The printed result of a concordant record.
void report(std::int32_t trait, std::int32_t k, std::int32_t major, const Groups& gr, bool pop_genotypes,
            double g, double p, const Work& w, std::int32_t plevel) {
  using namespace locus_data;
  if (plevel < 0) return;
  const std::string a1 = label(w.shown.alleles[ix(major)]);
  const std::string a2 = w.shown.nall == 2 ? label(w.shown.alleles[ix(major == 1 ? 2 : 1)]) : "oth";
  const std::int32_t t = gr.t;
  if (plevel == 0) {
    std::int64_t copies = 0;
    for (std::int32_t j = 1; j <= t * nclass; ++j) copies += w.alleles[ix(j)];
    std::string l = text::pad(loc[ix(k)], name_length) + iw(copies / 2, 7);
    l += " " + aw(a2 + " (" + a1 + ")", 8);
    // Cases (the second group), controls (the first) and the population;
    // a trait of one value has no second group, shown as "-".
    for (const std::int32_t c : {2, 1}) l += " " + (c < t ? fw(group_af(w, c), 6, 4) : aw("-", 6));
    l += " " + fw(group_af(w, t), 6, 4);
    l += " " + fw(g, 10, 1) + " " + pstring(p);
    outstream::line(l);
    return;
  }
  outstream::line();
  outstream::line("---- Association Analysis for " + text::quoted(loc[ix(trait)]) + " v " +
                  text::quoted(loc[ix(k)]) + " ----");
  std::size_t width = 3;
  for (std::int32_t c = 1; c < t; ++c) width = std::max(width, gr.labels[ix(c)].size());
  std::string h(width + 1, ' ');
  h += aw(a1, 7) + " " + aw(a2, 7) + "    AF1    AF2";
  for (const std::string& gl : {a1 + "/" + a1, a1 + "/" + a2, a2 + "/" + a2}) h += " " + aw(gl, 7);
  outstream::line(h + "  HWE-P");
  if (gr.binary) {
    outstream::line(table_row("Aff", width, w, 2, true));
    outstream::line(table_row("UnA", width, w, 1, true));
  } else {
    for (std::int32_t c = 1; c < t; ++c) outstream::line(table_row(gr.labels[ix(c)], width, w, c, true));
  }
  outstream::line(table_row("Pop", width, w, t, pop_genotypes));
  outstream::line("LRTS= " + fw(g, 10, 1) + " (P=" + std::string(text::trim(pstring(p))) + ")");
}

}  // namespace

Population_counts population_counts(std::int32_t an, double fmax, std::int32_t het) {
  Population_counts c;
  if (an < 1) return c;
  const double s = static_cast<double>(std::llround(static_cast<double>(an) * fmax));
  c.major = static_cast<std::int32_t>(std::clamp(s, 0.0, static_cast<double>(an)));
  c.other = an - c.major;
  if (het >= 0 && het <= c.major && het <= c.other) {
    c.genotypes = true;
    c.het = het;
    c.hom_major = (c.major - het) / 2;
    c.hom_other = (c.other - het) / 2;
  }
  return c;
}

void allele_test(std::int32_t groups, const std::vector<std::int32_t>& counts, std::vector<double>& expected,
                 double& g, std::int32_t& df, double& p) {
  rctdt::rclrts(groups, nclass, counts, expected, g, df);
  p = std::min(statfuns::chip(g, df), 1.0);
}

void vcfcascon(const Vcf_options& o, fileio::Ioport& port, ped_class::Ped_data& ped, std::int32_t plevel) {
  using namespace locus_data;
  // The head of the file.
  std::string piece(2000, ' '), whole;
  if (!vcftools::read_record(port, piece, whole)) {
    outstream::line("ERROR: Could not read VCF file header!");
    return;
  }
  const std::string format = file_format(whole);
  outstream::line("VCF file name                   = " + text::quoted(text::trim(port.name)));
  outstream::line("File format                     = " + text::quoted(format));
  // The INFO names declared.
  const std::string ac(text::trim(o.names.ac)), an(text::trim(o.names.an));
  std::string meta(vcftools::record_length, ' ');
  text::assign(meta, whole);
  if (vcftools::metavcf_vars(port, meta, ac + "," + an, plevel) != 0) {
    outstream::line("ERROR: Expected metainformation for " + text::quoted(ac) + " and " + text::quoted(an) + ".");
    return;
  }
  // The groups and who is counted.
  Groups gr;
  if (!make_groups(o, ped, gr)) return;
  const std::int32_t t = gr.t;
  // The tables, the lookups and the head of the lines.
  Work w;
  alleles_class::setup_freq(64, w.vcf);
  w.alleles.assign(ix(t * nclass) + 1, 0);
  w.genotypes.assign(ix(t * ngclass) + 1, 0);
  if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);
  std::vector<std::string> mapkeys;
  idhash_class::Hash_table maphash;
  lochash_class::make_maphash(nloci, loctyp, group, map, mapkeys, maphash);
  const std::int32_t nactive = locus_list::cntmark(nloci, loctyp, 3);
  if (plevel == 0) markerscan::head_of(summary_columns);
  // The records, the one metavcf_vars stopped at first unless it is the
  // column header.
  // The scan ends once every active marker has met a record: the markers
  // met are counted once each, so that a marker in several records (a
  // variant split into records, or one record found by name and another by
  // position) cannot end it before the markers still to come.
  std::int32_t matched = 0, ndiscordant = 0, met = 0;
  std::vector<std::uint8_t> seen(ix(nloci) + 1, 0);
  std::string_view line = text::rtrim(meta);
  bool have = !line.starts_with("#CHROM");
  int ios = 0;
  while (met < nactive) {
    if (!have) {
      if (port.type == fileio::closed_port) break;
      if (!vcftools::read_record_view(port, piece, whole, line, ios)) {
        if (ios != -1) vcftools::read_error(port.name, ios);
        break;
      }
    }
    have = false;
    if (interrupt::irupt > 0) break;
    if (line.starts_with("#")) continue;
    record_words(line, 8, w.words);
    if (w.words.size() < 5) continue;
    const std::string_view chrom = vcftools::drop_chr(w.words[0]), pos = w.words[1];
    if (w.words[2] == ".") {
      w.name.assign("chr");
      w.name += chrom;
      w.name += ':';
      w.name += pos;
    } else {
      w.name.assign(w.words[2]);
    }
    const std::string_view id = std::string_view(w.name).substr(0, std::min(w.name.size(), name_length));
    std::int32_t k = idhash_class::find_hashtab(text::rtrim(id), loc, lochash);
    if (k <= 0 && maphash.size > 0) {
      w.key.assign(chrom);
      w.key += ':';
      w.key += pos;
      if (w.key.size() > lochash_class::mapkey_length) w.key.resize(lochash_class::mapkey_length);
      k = idhash_class::find_hashtab(text::rtrim(w.key), mapkeys, maphash);
    }
    // A dropped locus, or a trait, is never matched.
    if (k <= 0 || !locus_types::isactivemarker(loctyp[ix(k)])) continue;
    ++matched;
    if (seen[ix(k)] == 0) {
      seen[ix(k)] = 1;
      ++met;
    }
    w.record.clear();
    for (std::size_t j = 0; j < w.words.size(); ++j) {
      if (j > 0) w.record += '\t';
      w.record += w.words[j];
    }
    const std::string_view ref = w.words[3], alt = w.words[4];
    // The reference counts.
    nucleotides::load_vcf_refall(2, o.names, w.record, w.vcf);
    dataset_alleles(k, ped, w);
    std::int32_t major = 0;
    if (w.vcf.ncopies < 1) {
      // No allele number: no frequencies either.
      for (std::int32_t a = 1; a <= w.vcf.nall; ++a) w.vcf.freqs[ix(a)] = 0.0;
      w.vcf.maxall = 1;
      if (plevel >= 3) frequency_tables(k, w.name, w);
    } else {
      // The record's alleles on the dataset's strand, and compared.
      std::int32_t strand = 0;
      (void)nucleotides::refstrand(2, loc[ix(k)], locpos[ix(k)], ped, w.shown, w.vcf, strand, plevel - 2);
      major = reconcile(w);
      if (plevel >= 3) frequency_tables(k, w.name, w);
    }
    if (major == 0) {
      // Discordant.
      ++ndiscordant;
      discordant(k, ref, alt, w, plevel);
      continue;
    }
    // The counts of a concordant record.
    std::fill(w.alleles.begin(), w.alleles.end(), 0);
    std::fill(w.genotypes.begin(), w.genotypes.end(), 0);
    const Population_counts pc = population_counts(w.vcf.ncopies, w.vcf.freqs[ix(w.vcf.maxall)], w.vcf.nuntyped);
    w.alleles[ix((t - 1) * nclass + 1)] = pc.major;
    w.alleles[ix((t - 1) * nclass + 2)] = pc.other;
    if (pc.genotypes) {
      w.genotypes[ix((t - 1) * ngclass + 1)] = pc.hom_major;
      w.genotypes[ix((t - 1) * ngclass + 2)] = pc.het;
      w.genotypes[ix((t - 1) * ngclass + 3)] = pc.hom_other;
    }
    allele_frequencies::named_column(locpos[ix(k)], ped, w.dataset, w.column);
    const allele_frequencies::Named_walk walk = allele_frequencies::named_walk(w.column);
    // A male carries one X: at an X-linked marker his allele is one copy,
    // as the reference population's allele number counts it, and he has no
    // genotype of two alleles.
    const bool xl = w.dataset.xlinked != 0;
    for (const std::int32_t i : gr.counted) {
      std::int32_t k1 = 0, k2 = 0;
      if (!allele_frequencies::named_genotype(walk, w.column, i, ped, w.dataset, k1, k2)) continue;
      const std::int32_t c = gr.of[ix(i)];
      if (xl && ped.sex[ix(i)] == 1) {
        ++w.alleles[ix((c - 1) * nclass + (k1 == major ? 1 : 2))];
        continue;
      }
      const std::int32_t m = (k1 == major ? 1 : 0) + (k2 == major ? 1 : 0);
      w.alleles[ix((c - 1) * nclass + 1)] += m;
      w.alleles[ix((c - 1) * nclass + 2)] += 2 - m;
      ++w.genotypes[ix((c - 1) * ngclass + 3 - m)];
    }
    double g = 0.0, p = 1.0;
    std::int32_t df = 0;
    allele_test(t, w.alleles, w.expected, g, df, p);
    locstat[ix(k)] = p;
    // The result.
    report(o.trait, k, major, gr, pc.genotypes, g, p, w, plevel);
  }
  // What was matched, and the discordance list.
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Number of loci matched with VCF file   = " + iw(matched, 0) + "/" + iw(nactive, 0));
  }
  if (plevel >= 0 && ndiscordant > 0) {
    outstream::line();
    outstream::line("Number of SNPs with discordant alleles = " + iw(ndiscordant, 0));
  }
  if ((plevel == 0 || plevel == 1) && ndiscordant > 0) {
    outstream::line();
    outstream::put(w.discordant);
  }
}

}  // namespace vcfcontrols
