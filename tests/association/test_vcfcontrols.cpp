// The test against the allele counts of a reference population read from a
// VCF file: the reference column's counts and their rounding, G on a table
// worked by hand, and whole runs over small files written here: how records
// find their markers, how their alleles are reconciled with the dataset's
// (strand, missing alleles, more alleles than a fixed map would hold), who
// is counted, what is printed and what is stored.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "association/vcfcontrols.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/timelib.hpp"
#include "common/null_table.hpp"

namespace {

namespace fs = std::filesystem;
namespace ld = locus_data;
using basics::ix;
using pedbuilder::Genotype;
using pedfix::Family;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

constexpr std::int32_t A = 10065, C = 10067, G = 10071, T = 10084;
constexpr double none = basics::missing_real;

// A folder of its own for the files of one test.
struct Folder {
  fs::path path;
  Folder() {
    std::string t = (fs::temp_directory_path() / "vcfcontrols-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~Folder() {
    std::error_code e;
    fs::remove_all(path, e);
  }
  std::string file(const std::string& name, const std::string& text) const {
    const std::string p = (path / name).string();
    kvtest::write_file(p, text);
    return p;
  }
};

// A VCF file of the given records (tab-separated words) with AC and AN
// declared, and AC_Het when het is set.
std::string vcf_text(const std::vector<std::string>& records, bool het = false) {
  std::string v = "##fileformat=VCFv4.2\n"
                  "##INFO=<ID=AC,Number=A,Type=Integer,Description=\"count\">\n"
                  "##INFO=<ID=AN,Number=1,Type=Integer,Description=\"number\">\n";
  if (het) v += "##INFO=<ID=AC_Het,Number=A,Type=Integer,Description=\"heterozygotes\">\n";
  v += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n";
  for (const std::string& r : records) v += r + "\n";
  return v;
}

// The run over file: the store opened first, as the command does; what it
// prints.
std::string run(const std::string& file, const vcfcontrols::Vcf_options& o, ped_class::Ped_data& ped,
                std::int32_t plevel) {
  ld::setup_stat("test", 0);
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(file, port, "r", ios);
  EXPECT_EQ(ios, 0) << file;
  const std::string out = kvtest::capture([&] { vcfcontrols::vcfcascon(o, port, ped, plevel); });
  if (port.type != fileio::closed_port) fileio::close_port(port, ios);
  return out;
}

// The P that the test gives a table of allele counts (group by group:
// class 1, class 2).
double table_p(const std::vector<std::int32_t>& rows) {
  std::vector<std::int32_t> counts = {0};
  counts.insert(counts.end(), rows.begin(), rows.end());
  std::vector<double> expected;
  double g = 0.0, p = 0.0;
  std::int32_t df = 0;
  vcfcontrols::allele_test(static_cast<std::int32_t>(rows.size() / 2), counts, expected, g, df, p);
  return p;
}

TEST(VcfControls, ReferenceCountsRoundToTheNearestCopy) {
  struct Row {
    std::int32_t an;
    double fmax;
    std::int32_t het;
    std::int32_t major, other;
    bool genotypes;
    std::int32_t hom_major, hom_other;
  };
  const std::vector<Row> rows = {
      // 5000 x (1 - 905/5000) lies just below 4095: truncation gave 4094.
      {5000, 1.0 - 905.0 / 5000.0, -1, 4095, 905, false, 0, 0},
      {1000, 0.7, 20, 700, 300, true, 340, 140},
      // Halves truncated: (7 - 2)/2 and (3 - 2)/2.
      {10, 0.7, 2, 7, 3, true, 2, 0},
      // More heterozygotes than copies of the other allele: no genotypes.
      {100, 0.7, 42, 70, 30, false, 0, 0},
      {100, 0.5, 0, 50, 50, true, 25, 25},
      {0, 1.0, 5, 0, 0, false, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.an << " " << r.fmax << " " << r.het);
    const vcfcontrols::Population_counts c = vcfcontrols::population_counts(r.an, r.fmax, r.het);
    EXPECT_EQ(c.major, r.major);
    EXPECT_EQ(c.other, r.other);
    EXPECT_EQ(c.genotypes, r.genotypes);
    if (r.genotypes) {
      EXPECT_EQ(c.hom_major, r.hom_major);
      EXPECT_EQ(c.het, r.het);
      EXPECT_EQ(c.hom_other, r.hom_other);
    }
  }
}

TEST(VcfControls, LikelihoodRatioOfATableByHand) {
  // Rows 3 1, 1 3, 2 2: every expected count 2, so
  // G = 2 (3 ln 1.5 + ln 0.5 + ln 0.5 + 3 ln 1.5) = 12 ln 1.5 - 4 ln 2,
  // and with 2 df P = exp(-G / 2).
  std::vector<std::int32_t> counts = {0, 3, 1, 1, 3, 2, 2};
  std::vector<double> expected;
  double g = 0.0, p = 0.0;
  std::int32_t df = 0;
  vcfcontrols::allele_test(3, counts, expected, g, df, p);
  EXPECT_NEAR(g, 12.0 * std::log(1.5) - 4.0 * std::log(2.0), 1e-12);
  EXPECT_EQ(df, 2);
  EXPECT_NEAR(p, std::exp(-g / 2.0), 1e-14);
  // An empty group keeps its degree of freedom.
  counts = {0, 0, 0, 5, 1, 40, 60};
  vcfcontrols::allele_test(3, counts, expected, g, df, p);
  EXPECT_EQ(df, 2);
  // Column totals 45 and 61 of 106: expected 6 x 45/106 and 6 x 61/106 in
  // the second row, 100 x 45/106 and 100 x 61/106 in the third.
  const double e2 = 6.0 / 106.0, e3 = 100.0 / 106.0;
  const double want = 2.0 * (5.0 * std::log(5.0 / (45.0 * e2)) + std::log(1.0 / (61.0 * e2)) +
                             40.0 * std::log(40.0 / (45.0 * e3)) + 60.0 * std::log(60.0 / (61.0 * e3)));
  EXPECT_NEAR(g, want, 1e-12);
  EXPECT_NEAR(p, std::exp(-want / 2.0), 1e-14);
  // A table without a second class tests nothing.
  counts = {0, 4, 0, 6, 0, 90, 0};
  vcfcontrols::allele_test(3, counts, expected, g, df, p);
  EXPECT_EQ(g, 0.0);
  EXPECT_EQ(p, 1.0);
}

// The dataset of the runs: 104 unrelated members, 1..40 affected, 41..100
// unaffected, 101 and 102 without a value, 103 and 104 of trait code 3 (so
// counted only by category).  The markers, in allele columns 1, 3, ...:
enum Marker : int {
  rs1 = 0,   // A/G: cases 20 A/A, 20 A/G; controls 30 A/A, 20 A/G, 10 G/G
  named7,    // "chr7:987" on chromosome 7 at 0.0005: as rs1
  pos7,      // "pos7" at 7:0.000987: as rs1
  pos8,      // "pos8" at 7:0.000988: as rs1
  pos700,    // "pos700" at 1:0.0007: as rs1
  dropme,    // dropped, at 1:0.0004
  flip,      // A/G as rs1, against a record of T/C
  palin,     // A/T: A/A for all but members 1..20, A/T
  noan,      // A/G as rs1, a record without AN
  tri,       // A/G/T: as rs1 but member 100 G/T
  minor,     // A/A for all, against a record whose major allele is G
  many,      // 25 numbered alleles
  nmarkers
};

Genotype genotype(int m, int j) {
  if (j > 100) return m == many ? Genotype{1, 1} : Genotype{A, A};
  const int z = j <= 40 ? (j <= 20 ? 0 : 1) : (j <= 70 ? 0 : j <= 90 ? 1 : 2);
  const Genotype usual[3] = {{A, A}, {A, G}, {G, G}};
  switch (m) {
    case palin: return j <= 20 ? Genotype{A, T} : Genotype{A, A};
    case tri: return j == 100 ? Genotype{G, T} : usual[z];
    case minor: return {A, A};
    case many: {
      std::int32_t a = 1 + j % 25, b = 1 + (7 * j) % 25;
      if (a > b) std::swap(a, b);
      return {a, b};
    }
    default: return usual[z];
  }
}

// The dataset and its locus table (the trait first, then the markers).
// Returns the trait's index; marker m is locus trait + 1 + m.
std::int32_t dataset(ped_class::Ped_data& ped) {
  std::vector<Family> fams;
  for (int j = 1; j <= 104; ++j) {
    std::vector<Genotype> g;
    for (int m = 0; m < nmarkers; ++m) g.push_back(genotype(m, j));
    const double t = j <= 40 ? 2.0 : j <= 100 ? 1.0 : j <= 102 ? none : 3.0;
    fams.push_back(Family(1, {Member(0, 0, male, g, {t})}));
  }
  ped = pedfix::build(fams, nmarkers, 1);
  llfix::reset_loci();
  const std::int32_t aff = llfix::add_locus("aff", 10, "", none, "", 1);
  const struct {
    const char* name;
    const char* chr;
    double pos;
    int type;
  } loci[nmarkers] = {{"rs1", "1", 0.0001, 1},  {"chr7:987", "7", 0.0005, 1}, {"pos7", "7", 0.000987, 1},
                      {"pos8", "7", 0.000988, 1}, {"pos700", "1", 0.0007, 1}, {"dropme", "1", 0.0004, 17},
                      {"flip", "1", 0.0011, 1},  {"palin", "1", 0.0012, 1},   {"noan", "1", 0.0013, 1},
                      {"tri", "1", 0.0014, 1},   {"minor", "1", 0.0015, 1},  {"many", "1", 0.0016, 1}};
  for (int m = 0; m < nmarkers; ++m)
    llfix::add_locus(loci[m].name, loci[m].type, loci[m].chr, loci[m].pos, "", 2 * m + 1);
  return aff;
}

// The allele counts of a marker like rs1 among the members counted, with
// the reference population's: affected A 60 G 20, unaffected A 80 G 40.
std::vector<std::int32_t> like_rs1(std::int32_t major, std::int32_t other) {
  return {80, 40, 60, 20, major, other};
}

// The 24 alternate alleles of the record of `many`: two letters each, so
// that they are numbered 2..25 after the reference "AA" (1).
std::string many_alleles() {
  std::string s;
  const std::string letters = "ACGT";
  int n = 0;
  for (const char x : letters)
    for (const char y : letters)
      for (const char z : std::string("AC")) {
        if (n == 24) break;
        if (x == 'A' && y == 'A' && z == 'A') continue;
        s += (n ? "," : "") + std::string{x, y, z};
        ++n;
      }
  return s;
}

TEST(VcfControls, RecordsFindTheirMarkersAndAreReconciled) {
  ped_class::Ped_data ped;
  const std::int32_t aff = dataset(ped);
  const auto locus = [&](int m) { return aff + 1 + m; };
  Folder dir;
  std::string acs;
  for (int k = 0; k < 24; ++k) acs += (k ? "," : "") + std::string("10");
  const std::string file = dir.file(
      "ref.vcf",
      vcf_text({"1\t100\trs1\tA\tG\t.\tPASS\tAC=905;AN=5000",
                // Its name, not its position: chr7:987 rather than pos7.
                "chr7\t987\t.\tA\tG\t.\tPASS\tAC=300;AN=1000",
                // No locus of that name: by position.
                "7\t988\t.\tA\tG\t.\tPASS\tAC=200;AN=1000",
                "1\t700\trsnone\tA\tG\t.\tPASS\tAC=100;AN=1000",
                // A dropped locus, by name and by position.
                "1\t400\tdropme\tA\tG\t.\tPASS\tAC=100;AN=1000",
                // The other strand by the letters: T/C is A/G.
                "1\t1100\tflip\tT\tC\t.\tPASS\tAC=300;AN=1000",
                // A/T: the record's major T is the dataset's A by the
                // frequencies (0.9 against the dataset's A at 0.9).
                "1\t1200\tpalin\tT\tA\t.\tPASS\tAC=100;AN=1000",
                "1\t1300\tnoan\tA\tG\t.\tPASS\tAC=3",
                "1\t1400\ttri\tA\tG\t.\tPASS\tAC=100;AN=1000",
                "1\t1500\tminor\tA\tG\t.\tPASS\tAC=900;AN=1000",
                "1\t1600\tmany\tAA\t" + many_alleles() + "\t.\tPASS\tAC=" + acs + ";AN=1000"}));
  const vcfcontrols::Vcf_options o{.trait = aff};
  const std::string out = run(file, o, ped, 1);
  struct Row {
    int marker;
    std::vector<std::int32_t> table;  // empty: nothing stored
  };
  const std::vector<Row> rows = {
      {rs1, like_rs1(4095, 905)},  {named7, like_rs1(700, 300)}, {pos7, {}},
      {pos8, like_rs1(800, 200)},  {pos700, like_rs1(900, 100)}, {dropme, {}},
      // A the major allele and T the other: cases 20 A/T, 20 A/A (A 60,
      // T 20), controls all A/A (A 120).
      {flip, like_rs1(700, 300)},  {palin, {120, 0, 60, 20, 900, 100}}, {noan, {}},
      {tri, {}},                   {minor, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(ld::loc[ix(locus(r.marker))]);
    if (r.table.empty()) EXPECT_EQ(ld::locstat[ix(locus(r.marker))], none);
    else EXPECT_NEAR(ld::locstat[ix(locus(r.marker))], table_p(r.table), 1e-15);
  }
  // many: 25 alleles, the reference's "AA" (allele 1) the major one.
  std::int32_t ones[3] = {0, 0, 0};
  for (int j = 1; j <= 100; ++j) {
    const Genotype g = genotype(many, j);
    ones[j <= 40 ? 2 : 1] += (g.first == 1) + (g.second == 1);
  }
  EXPECT_NEAR(ld::locstat[ix(locus(many))],
              table_p({ones[1], 120 - ones[1], ones[2], 80 - ones[2], 760, 240}), 1e-15);
  // Eleven records matched (not the dropped one), three of them discordant.
  EXPECT_NE(out.find("Number of loci matched with VCF file   = 10/11"), std::string::npos) << out;
  EXPECT_NE(out.find("Number of SNPs with discordant alleles = 3"), std::string::npos) << out;
  // The discordance list ends the text; the dataset's frequencies are over
  // all 104 members (A 148 of 208 copies at noan).
  const auto lines = kvtest::lines_of(out);
  ASSERT_GE(lines.size(), 4u);
  const std::vector<std::string> listed(lines.end() - 4, lines.end());
  const std::vector<std::string> want = {
      "",
      "noan                 Curr: A=0.7115 G=0.2885; VCF: A=0.0    G=0.0    - A/G",
      "tri                  Curr: A=0.7115 G=0.2837 T=0.0048; VCF: A=0.9000 G=0.1000 - A/G",
      "minor                Curr: A=1.0000; VCF: G=0.9000 A=0.1000 - A/G"};
  EXPECT_EQ(listed, want) << out;
  // The block of rs1: the exact Hardy-Weinberg P of 20 20 0 is 0.0813, of
  // 30 20 10 0.0777; G = 17.55, P = 0.000154.
  const auto b = std::find(lines.begin(), lines.end(), "---- Association Analysis for \"aff\" v \"rs1\" ----");
  ASSERT_LE(std::distance(b, lines.end()), static_cast<long>(lines.size()));
  ASSERT_GE(std::distance(b, lines.end()), 6) << out;
  const std::vector<std::string> block(b, b + 6);
  const std::vector<std::string> want_block = {
      "---- Association Analysis for \"aff\" v \"rs1\" ----",
      "          A       G    AF1    AF2     A/A     A/G     G/G  HWE-P",
      "Aff      60      20 0.7500 0.2500      20      20       0  0.0813",
      "UnA      80      40 0.6667 0.3333      30      20      10  0.0777",
      "Pop    4095     905 0.8190 0.1810       -       -       -",
      "LRTS=       17.6 (P=0.0002)"};
  EXPECT_EQ(block, want_block) << out;
}

TEST(VcfControls, SummaryLinesCountThePopulationAmongTheTyped) {
  ped_class::Ped_data ped;
  const std::int32_t aff = dataset(ped);
  Folder dir;
  const std::string file =
      dir.file("ref.vcf", vcf_text({"1\t100\trs1\tA\tG\t.\tPASS\tAC=905;AN=5000;AC_Het=805"}, true));
  vcfcontrols::Vcf_options o{.trait = aff};
  o.names.hom = "";
  const std::string out = run(file, o, ped, 0);
  // 100 members counted and AN 5000: 2600 typed.  Cases G 20/80, controls
  // 40/120, the population 905/5000.
  const std::vector<std::string> want = {
      "VCF file name                   = \"" + file + "\"",
      "File format                     = \"VCFv4.2\"",
      "",
      "Marker               Typed  Allele   Case   Contrl Pop    Chi-square Asy P",
      "-------------------- ------ -------- ------ ------ ------ ---------- ------",
      "rs1                    2600    G (A) 0.2500 0.3333 0.1810       17.6 0.0002"};
  EXPECT_EQ(kvtest::lines_of(out), want) << out;
  // Members without a value or of code 3 are not counted; the others are.
  for (std::int32_t i = 1; i <= ped.nobs; ++i) EXPECT_EQ(ped.untyped[ix(i)], i > 100 ? 1 : 0) << i;
  // The heterozygote count gives the population's genotypes: (4095 - 805)/2
  // A/A, 805 A/G, (905 - 805)/2 G/G, far from Hardy-Weinberg proportions
  // (P 1.04e-5).
  const std::string block = run(file, o, ped, 1);
  EXPECT_NE(block.find("\nPop    4095     905 0.8190 0.1810    1645     805      50  1e-5"), std::string::npos)
      << block;
  // Below verbosity 0 nothing is printed for the record, and it is stored.
  const std::string quiet = run(file, o, ped, -1);
  EXPECT_EQ(quiet.find("rs1"), std::string::npos) << quiet;
  EXPECT_NEAR(ld::locstat[ix(aff + 1)], table_p(like_rs1(4095, 905)), 1e-15);
}

TEST(VcfControls, EachVerbosityPrintsItsOwnParts) {
  ped_class::Ped_data ped;
  const std::int32_t aff = dataset(ped);
  Folder dir;
  const std::string file = dir.file("ref.vcf", vcf_text({"1\t100\trs1\tA\tG\t.\tPASS\tAC=905;AN=5000",
                                                         "1\t1400\ttri\tA\tG\t.\tPASS\tAC=100;AN=1000"}));
  const std::string head = "Marker               Typed  Allele   Case   Contrl Pop    Chi-square Asy P\n";
  const std::string block = "---- Association Analysis for \"aff\" v \"rs1\" ----\n";
  const std::string matched = "Number of loci matched with VCF file   = 2/11\n";
  const std::string listed = "\ntri                  Curr: A=0.7115 G=0.2837 T=0.0048; VCF: A=0.9000 G=0.1000 - A/G\n";
  const std::string incompatible = "\nIncompatible alleles at \"tri\":\n"
                                   "This dataset:       A=0.7115 G=0.2837 T=0.0048\n"
                                   "    VCF file:       A=0.9000 G=0.1000\n";
  const std::string tables = "\nCurrent dataset:\n";
  struct Row {
    std::int32_t plevel;
    std::vector<std::string> present, absent;
  };
  const std::vector<Row> rows = {
      {-1, {}, {head, block, matched, listed, incompatible, "discordant"}},
      {0, {head, listed, "\nNumber of SNPs with discordant alleles = 1\n"}, {block, matched, incompatible}},
      {1, {block, matched, listed}, {head, incompatible, tables}},
      {2, {block, matched, incompatible}, {listed, tables}},
      {3, {block, incompatible, tables, "\nReference population:\n"}, {listed}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.plevel);
    const std::string out = run(file, {.trait = aff}, ped, r.plevel);
    for (const std::string& p : r.present) EXPECT_NE(out.find(p), std::string::npos) << p << "\n" << out;
    for (const std::string& a : r.absent) EXPECT_EQ(out.find(a), std::string::npos) << a << "\n" << out;
    EXPECT_NEAR(ld::locstat[ix(aff + 1)], table_p(like_rs1(4095, 905)), 1e-15);
    EXPECT_EQ(ld::locstat[ix(aff + 1 + tri)], none);
  }
}

TEST(VcfControls, EveryValueIsAGroupByCategory) {
  ped_class::Ped_data ped;
  const std::int32_t aff = dataset(ped);
  Folder dir;
  const std::string file = dir.file("ref.vcf", vcf_text({"1\t100\trs1\tA\tG\t.\tPASS\tAC=905;AN=5000"}));
  const std::string out = run(file, {.trait = aff, .code = -1}, ped, 1);
  // Codes 1, 2 and 3 (members 103 and 104, A/A), then the population: 3 df.
  std::vector<std::int32_t> counts = {0, 80, 40, 60, 20, 4, 0, 4095, 905};
  std::vector<double> expected;
  double g = 0.0, p = 0.0;
  std::int32_t df = 0;
  vcfcontrols::allele_test(4, counts, expected, g, df, p);
  EXPECT_EQ(df, 3);
  EXPECT_NEAR(ld::locstat[ix(aff + 1)], p, 1e-15);
  EXPECT_NE(out.find("\n  3       4       0 1.0000 0.0          2       0       0  1.0000\n"), std::string::npos)
      << out;
  for (std::int32_t i = 1; i <= ped.nobs; ++i) EXPECT_EQ(ped.untyped[ix(i)], i == 101 || i == 102 ? 1 : 0) << i;
  // Without any value there are no groups: after the file's head nothing
  // is printed, and nothing stored.
  for (std::int32_t i = 1; i <= ped.nobs; ++i) ped_class::plocus_el(ped, i, 1) = none;
  const std::string empty = run(file, {.trait = aff, .code = -1}, ped, 0);
  EXPECT_EQ(kvtest::lines_of(empty).size(), 2u) << empty;
  EXPECT_EQ(ld::locstat[ix(aff + 1)], none);
}

TEST(VcfControls, ASnpOfThePackedStoreIsComparedByItsNucleotides) {
  // Ten members, 1..4 affected 1/2, the others 1/1, in the packed store;
  // the SNP's note names its nucleotides A and G.
  std::vector<pedbuilder::Pedigree> peds;
  for (int j = 1; j <= 10; ++j)
    peds.push_back({"P" + std::to_string(j),
                    {{"1", "", "", male, {j <= 4 ? Genotype{1, 2} : Genotype{1, 1}}, {j <= 4 ? 2.0 : 1.0}}}});
  pedbuilder::Layout layout;
  layout.allele_cols = 0;
  layout.snpbytes = 1;
  layout.marker_cols = {-1};
  ped_class::Ped_data ped;
  pedbuilder::build(ped, peds, layout);
  ASSERT_EQ(ped.hassnps, 2);
  llfix::reset_loci();
  const std::int32_t aff = llfix::add_locus("aff", 10, "", none, "", 1);
  llfix::add_locus("snp", 33, "1", 0.001, "[A/G]", -1);
  Folder dir;
  const std::string file = dir.file("ref.vcf", vcf_text({"1\t1000\tsnp\tG\tA\t.\tPASS\tAC=600;AN=1000"}));
  const std::string out = run(file, {.trait = aff}, ped, 0);
  // The record's major allele A is the SNP's first.
  EXPECT_NEAR(ld::locstat[ix(aff + 1)], table_p({12, 0, 4, 4, 600, 400}), 1e-15) << out;
  EXPECT_NE(out.find("snp                     510    G (A) 0.5000 0.0000 0.4000"), std::string::npos) << out;
}

TEST(VcfControls, TheScanStopsWhenEveryMarkerIsMatched) {
  // The scan stops when every active marker has met a record.  One marker,
  // in two records: the first is taken and the second never read.  Three
  // markers: both records of rs1 are read, the later stored, then flip's
  // and pos7's (a marker met twice does not end the scan early).
  ped_class::Ped_data ped;
  const std::int32_t aff = dataset(ped);
  Folder dir;
  const std::vector<std::string> records = {"1\t100\trs1\tA\tG\t.\tPASS\tAC=905;AN=5000",
                                            "1\t100\trs1\tA\tG\t.\tPASS\tAC=100;AN=1000",
                                            "1\t1100\tflip\tA\tG\t.\tPASS\tAC=300;AN=1000",
                                            "7\t987\tpos7\tA\tG\t.\tPASS\tAC=300;AN=1000"};
  const std::string file = dir.file("ref.vcf", vcf_text(records));
  for (std::int32_t k = aff + 2; k <= ld::nloci; ++k) ld::loctyp[ix(k)] = 17;
  run(file, {.trait = aff}, ped, -1);
  EXPECT_NEAR(ld::locstat[ix(aff + 1)], table_p(like_rs1(4095, 905)), 1e-15);
  ld::loctyp[ix(aff + 1 + flip)] = 1;
  ld::loctyp[ix(aff + 1 + pos7)] = 1;
  run(file, {.trait = aff}, ped, -1);
  EXPECT_NEAR(ld::locstat[ix(aff + 1)], table_p(like_rs1(900, 100)), 1e-15);
  EXPECT_NEAR(ld::locstat[ix(aff + 1 + flip)], table_p(like_rs1(700, 300)), 1e-15);
  EXPECT_NEAR(ld::locstat[ix(aff + 1 + pos7)], table_p(like_rs1(700, 300)), 1e-15);
  // A pending interrupt ends the scan after the first record.
  interrupt::irupt = 1;
  run(file, {.trait = aff}, ped, -1);
  interrupt::irupt = 0;
  EXPECT_EQ(ld::locstat[ix(aff + 1)], none);
}

TEST(VcfControls, FileErrorsStoreNothing) {
  ped_class::Ped_data ped;
  const std::int32_t aff = dataset(ped);
  Folder dir;
  std::string undeclared = vcf_text({"1\t100\trs1\tA\tG\t.\tPASS\tAC=905;AN=5000"});
  undeclared.erase(undeclared.find("##INFO=<ID=AN"), undeclared.find("#CHROM") - undeclared.find("##INFO=<ID=AN"));
  std::string nonstandard = vcf_text({"1\t100\trs1\tA\tG\t.\tPASS\tAC=905;AN=5000"});
  nonstandard.replace(0, nonstandard.find('\n'), "##source=here");
  struct Row {
    std::string what, text, message;
    bool stored;
  };
  const std::vector<Row> rows = {
      {"empty", "", "ERROR: Could not read VCF file header!", false},
      {"AN undeclared", undeclared, "ERROR: Expected metainformation for \"AC\" and \"AN\".", false},
      {"no column header", "##fileformat=VCFv4.2\n##INFO=<ID=AC,Number=A,Type=Integer,Description=\"c\">\n",
       "ERROR: Expected metainformation for \"AC\" and \"AN\".", false},
      {"no fileformat line", nonstandard,
       "NOTE:  Expected metainformation headed by \"##fileformat=...\" in:\n"
       "        \"##source=here" + std::string(47, ' ') + "...\"\n"
       "VCF file name                   = \"" + (dir.path / "f.vcf").string() + "\"\n"
       "File format                     = \"Nonstandard\"\n",
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string out = run(dir.file("f.vcf", r.text), {.trait = aff}, ped, 0);
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_EQ(ld::locstat[ix(aff + 1)] != none, r.stored) << out;
  }
}

// ---- calibration -------------------------------------------------------------

// Null replicates: trios whose parents' genotypes at each of nmark A/G
// SNPs are drawn from one population (allele G at 0.1-0.5), the reference
// population's AC a binomial draw of AN = 2000 copies from the same one;
// the parents' affection at random (half affected), the children all
// affected.  With `fou` only the parents count, unrelated, and every
// marker's P is one replicate.
std::vector<double> null_pvalues(int nfam, int nmark, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> q(static_cast<std::size_t>(nmark));
  for (double& f : q) f = 0.1 + 0.4 * u(gen);
  const auto founder = [&](double f) {
    const std::int32_t a = u(gen) < f ? G : A, b = u(gen) < f ? G : A;
    return a < b ? Genotype{a, b} : Genotype{b, a};
  };
  std::vector<Family> fams;
  for (int k = 0; k < nfam; ++k) {
    std::vector<Genotype> fa, mo, ch;
    for (int m = 0; m < nmark; ++m) {
      fa.push_back(founder(q[ix(m)]));
      mo.push_back(founder(q[ix(m)]));
      const std::int32_t x = u(gen) < 0.5 ? fa.back().first : fa.back().second;
      const std::int32_t y = u(gen) < 0.5 ? mo.back().first : mo.back().second;
      ch.push_back(x < y ? Genotype{x, y} : Genotype{y, x});
    }
    fams.push_back(Family(2, {Member(0, 0, male, fa, {u(gen) < 0.5 ? 2.0 : 1.0}),
                              Member(0, 0, pedbuilder::female, mo, {u(gen) < 0.5 ? 2.0 : 1.0}),
                              Member(1, 2, male, ch, {2.0})}));
  }
  ped_class::Ped_data ped = pedfix::build(fams, nmark, 1);
  llfix::reset_loci(nmark + 100);
  const std::int32_t aff = llfix::add_locus("aff", 10, "", none, "", 1);
  std::vector<std::string> records;
  constexpr int an = 2000;
  for (int m = 0; m < nmark; ++m) {
    const std::string name = "m" + std::to_string(m + 1);
    llfix::add_locus(name, 1, "1", 0.001 * (m + 1), "", 2 * m + 1);
    std::binomial_distribution<int> ac(an, q[ix(m)]);
    records.push_back("1\t" + std::to_string(1000 * (m + 1)) + "\t" + name + "\tA\tG\t.\tPASS\tAC=" +
                      std::to_string(ac(gen)) + ";AN=" + std::to_string(an));
  }
  Folder dir;
  run(dir.file("null.vcf", vcf_text(records)), {.trait = aff, .founders_only = true}, ped, -1);
  std::vector<double> p;
  for (int m = 0; m < nmark; ++m) p.push_back(ld::locstat[ix(aff + 1 + m)]);
  return p;
}

const nulltable::Row vcf_row{"ass vcf fou", "a trio a family", 0.035, 0.065,
                             [] { return null_pvalues(300, 3000, 38); }};

// Null replicates at X-linked SNPs: n unrelated members, every other one a
// male carrying one allele (stored as a homozygote), the women two, all
// drawn from one population (allele G at 0.1-0.5) whose reference AC is a
// binomial draw of AN = 2000 copies; affection at random.  Counting a
// male's allele twice would count copies that are one draw as two and make
// the test anti-conservative (0.10 below 0.05 with half the members male).
std::vector<double> null_x_pvalues(int n, int nmark, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> q(static_cast<std::size_t>(nmark));
  for (double& f : q) f = 0.1 + 0.4 * u(gen);
  std::vector<Family> fams;
  for (int j = 0; j < n; ++j) {
    const bool man = j % 2 == 0;
    std::vector<Genotype> g;
    for (int m = 0; m < nmark; ++m) {
      const std::int32_t a = u(gen) < q[ix(m)] ? G : A;
      const std::int32_t b = man ? a : u(gen) < q[ix(m)] ? G : A;
      g.push_back(a < b ? Genotype{a, b} : Genotype{b, a});
    }
    fams.push_back(Family(1, {Member(0, 0, man ? male : pedbuilder::female, g, {u(gen) < 0.5 ? 2.0 : 1.0})}));
  }
  ped_class::Ped_data ped = pedfix::build(fams, nmark, 1);
  llfix::reset_loci(nmark + 100);
  const std::int32_t aff = llfix::add_locus("aff", 10, "", none, "", 1);
  std::vector<std::string> records;
  constexpr int an = 2000;
  for (int m = 0; m < nmark; ++m) {
    const std::string name = "x" + std::to_string(m + 1);
    llfix::add_locus(name, 2, "X", 0.001 * (m + 1), "", 2 * m + 1);
    std::binomial_distribution<int> ac(an, q[ix(m)]);
    records.push_back("X\t" + std::to_string(1000 * (m + 1)) + "\t" + name + "\tA\tG\t.\tPASS\tAC=" +
                      std::to_string(ac(gen)) + ";AN=" + std::to_string(an));
  }
  Folder dir;
  run(dir.file("nullx.vcf", vcf_text(records)), {.trait = aff}, ped, -1);
  std::vector<double> p;
  for (int m = 0; m < nmark; ++m) p.push_back(ld::locstat[ix(aff + 1 + m)]);
  return p;
}

const nulltable::Row vcf_x_row{"ass vcf X-linked", "unrelated, half male", 0.035, 0.065,
                               [] { return null_x_pvalues(300, 2000, 41); }};

TEST(VcfControls, AMalesXLinkedAlleleCountsOnce) {
  // Two cases, a man A and a woman A/G; two controls, a man G and a woman
  // G/G: the case column A 2 G 1, the control column A 0 G 3.
  std::vector<Family> fams = {
      Family(1, {Member(0, 0, male, {Genotype{A, A}}, {2.0})}),
      Family(1, {Member(0, 0, pedbuilder::female, {Genotype{A, G}}, {2.0})}),
      Family(1, {Member(0, 0, male, {Genotype{G, G}}, {1.0})}),
      Family(1, {Member(0, 0, pedbuilder::female, {Genotype{G, G}}, {1.0})}),
  };
  for (const int type : {2, 1}) {
    SCOPED_TRACE(type == 2 ? "X-linked" : "autosomal");
    ped_class::Ped_data ped = pedfix::build(fams, 1, 1);
    llfix::reset_loci();
    const std::int32_t aff = llfix::add_locus("aff", 10, "", none, "", 1);
    llfix::add_locus("x1", type, type == 2 ? "X" : "1", 0.001, "", 1);
    Folder dir;
    run(dir.file("x.vcf", vcf_text({"X\t1000\tx1\tA\tG\t.\tPASS\tAC=600;AN=1000"})), {.trait = aff}, ped,
        -1);
    // The reference population: major allele G 600, A 400; the dataset's
    // columns (unaffected, affected) by class (major G, other A).
    const std::vector<std::int32_t> rows =
        type == 2 ? std::vector<std::int32_t>{3, 0, 1, 2, 600, 400} : std::vector<std::int32_t>{4, 0, 1, 3, 600, 400};
    EXPECT_NEAR(ld::locstat[ix(aff + 1)], table_p(rows), 1e-12);
  }
}

}  // namespace
