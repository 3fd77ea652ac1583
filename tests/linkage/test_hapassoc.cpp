// Multilocus haplotype frequencies and the haplotype-trait association:
// the design helpers, hand-worked samples whose haplotypes are all known
// (nobody heterozygous at more than one marker), who is counted, the
// refusals, calibration on null data and the EM frequencies against R's
// haplo.stats.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/null_table.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/text.hpp"
#include "linkage/hapassoc.hpp"
#include "numerics/as164_class.hpp"
#include "numerics/statfuns.hpp"

namespace {

using pedbuilder::Genotype;
using pedbuilder::Member;
using pedbuilder::X;

// A sample of unrelated people at m markers (allele columns 2k-1, 2k) with
// one trait (value column 1), and its locus table: markers m1..mM, then
// the trait "aff".
struct Sample {
  std::int32_t m;
  std::vector<Member> people;
  ped_class::Ped_data work;
  std::vector<std::string> loc{""}, locnotes{""};
  std::vector<std::int32_t> loctyp{0}, locpos{0};

  explicit Sample(std::int32_t markers, std::int32_t trait_type = locus_types::affection) : m(markers) {
    for (std::int32_t k = 1; k <= m; ++k) {
      loc.push_back(text::pad("m" + std::to_string(k), 20));
      locnotes.push_back(std::string(40, ' '));
      loctyp.push_back(locus_types::marker);
      locpos.push_back(2 * k - 1);
    }
    loc.push_back(text::pad("aff", 20));
    locnotes.push_back(std::string(40, ' '));
    loctyp.push_back(trait_type);
    locpos.push_back(1);
  }
  // count people with genotypes g and trait value t.
  void add(std::int32_t count, const std::vector<Genotype>& g, double t = X) {
    for (std::int32_t c = 0; c < count; ++c) {
      Member p{"I" + std::to_string(people.size() + 1), "", "", 1 + static_cast<std::int32_t>(people.size() % 2), g};
      p.t = {t};
      people.push_back(p);
    }
  }
  // onebyte: the markers in a one-byte SNP store instead of the allele
  // columns.
  void build(bool onebyte = false) {
    pedbuilder::Layout layout;
    layout.allele_cols = 2 * m;
    layout.value_cols = 1;
    if (onebyte) {
      layout.snpbytes = 2 * m;
      layout.onebyte = true;
      for (std::int32_t k = 1; k <= m; ++k) {
        layout.marker_cols.push_back(-(2 * k - 1));
        locpos[static_cast<std::size_t>(k)] = -(2 * k - 1);
      }
    }
    pedbuilder::build(work, {pedbuilder::Pedigree{"P", people}}, layout);
  }
  // Runs the analysis on the loci named (numbers into the table: 1..m the
  // markers, m + 1 the trait).
  std::string run(std::vector<std::int32_t> names, double& pval, std::int32_t plevel = 1) {
    const locus_data::Locus_view view{static_cast<std::int32_t>(loc.size()) - 1, loc, loctyp, locpos, locnotes};
    std::vector<std::int32_t> list = {0};
    for (const std::int32_t k : names) list.push_back(k);
    const auto n = static_cast<std::int32_t>(names.size());
    return kvtest::capture([&] { hapassoc::hapassoc(n, list, view, work, pval, plevel); });
  }
};

std::vector<std::string> lines_of(const std::string& s) { return pedbuilder::lines(s); }

std::string fixed(double v, int w, int d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", w, d, v);
  return buf;
}

TEST(Hapassoc, AglAndHap2gen) {
  // Two haplotypes: rows (h1, h2) = (1,1) (2,1) (1,2) (2,2).
  std::vector<double> x(9, 0.0);
  hapassoc::agl(4, 2, x, 1, 2, 1);
  EXPECT_EQ(x, (std::vector<double>{0, 2, 0, 1, 1, 1, 1, 0, 2}));
  // Two strata, each its own columns.
  std::vector<double> y(8 * 4 + 1, 0.0);
  hapassoc::agl(8, 4, y, 1, 2, 2);
  EXPECT_EQ(y[1], 2.0);                       // row 1, column 1
  EXPECT_EQ(y[4 * 4 + 3], 2.0);               // row 5 (stratum 2, (1,1)): column 3
  EXPECT_EQ(y[7 * 4 + 4], 2.0);               // row 8 (stratum 2, (2,2)): column 4
  EXPECT_EQ(y[4 * 4 + 1] + y[4 * 4 + 2], 0.0);
  // A start element other than 1 shifts everything.
  std::vector<double> z(10, 0.0);
  hapassoc::agl(4, 2, z, 2, 2, 1);
  EXPECT_EQ(z[2], 2.0);
  EXPECT_EQ(z[1], 0.0);

  // One diallelic marker: 1/1, 1/2, 1/2, 2/2.
  std::vector<std::int32_t> s;
  hapassoc::hap2gen(1, 1, {0, 2}, s);
  EXPECT_EQ(s, (std::vector<std::int32_t>{0, 1, 2, 2, 3}));
  // Two markers of 2 and 3 alleles (G = 3 x 6 = 18), two strata:
  // haplotype 6 = alleles (2, 3); 6 with 1 = (1,2)/(1,3): genotype 2 at
  // marker 1, 4 at marker 2 -> (2-1) 6 + 4 = 10.
  std::vector<std::int32_t> t;
  hapassoc::hap2gen(2, 2, {0, 2, 3}, t);
  ASSERT_EQ(t.size(), 2u * 36u + 1u);
  EXPECT_EQ(t[(1 - 1) * 6 + 6], 10);  // (h1 6, h2 1)
  EXPECT_EQ(t[(6 - 1) * 6 + 1], 10);  // (h1 1, h2 6)
  EXPECT_EQ(t[(6 - 1) * 6 + 6], 18);  // 2/2, 3/3
  EXPECT_EQ(t[36 + 1], 19);           // stratum 2, 1/1 1/1
}

TEST(Hapassoc, Wrmat) {
  const std::string out = kvtest::capture([] { hapassoc::wrmat(2, {0.0, 1.0, 2.0, 3.5}); });
  EXPECT_EQ(out, " 1:  1\n 2:  2 3.5\n");
}

// 60 known haplotypes: 111 x25, 222 x25, 211 x5, 212 x5.
void known(Sample& s, bool with_trait) {
  s.add(10, {{1, 1}, {1, 1}, {1, 1}}, with_trait ? 1 : X);
  s.add(5, {{1, 2}, {1, 1}, {1, 1}}, with_trait ? 1 : X);
  s.add(10, {{2, 2}, {2, 2}, {2, 2}}, with_trait ? 2 : X);
  s.add(5, {{2, 2}, {1, 2}, {2, 2}}, with_trait ? 2 : X);
}

TEST(Hapassoc, ThreeMarkersNoTrait) {
  Sample s(3);
  known(s, false);
  // Not counted: untyped at one marker.
  s.add(1, {{1, 2}, {X, X}, {1, 1}});
  s.build();
  double p = 0.0;
  const std::string out = s.run({1, 2, 3}, p);
  const std::vector<std::string> l = lines_of(out);
  ASSERT_GE(l.size(), 17u) << out;
  EXPECT_EQ(l[0], "Markers: m1(2) m2(2) m3(2)");
  EXPECT_EQ(l[1], "");
  EXPECT_EQ(l[2], "Haplotype   Prop     95%CL");
  EXPECT_EQ(l[3], "---------  ------   --------------");
  // Haplotypes in order, marker 1 fastest; all eight listed.
  const std::vector<std::pair<std::string, double>> freqs = {
      {"1 1 1", 25.0 / 60}, {"2 1 1", 5.0 / 60}, {"1 2 1", 0.0}, {"2 2 1", 0.0},
      {"1 1 2", 0.0},       {"2 1 2", 5.0 / 60}, {"1 2 2", 0.0}, {"2 2 2", 25.0 / 60}};
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(l[4 + k].substr(0, 17), freqs[k].first + "      " + fixed(freqs[k].second, 6, 4)) << out;
  }
  EXPECT_EQ(l[12], "");
  EXPECT_EQ(l[13], "            Number of loci =         3");
  EXPECT_EQ(l[14], " No. genotyped individuals =        30");
  EXPECT_EQ(l[15], " No. obs. unique genotypes =         4");
  // Against Hardy-Weinberg pairs of those haplotypes: the four genotypes
  // expected 30 p^2 (5.2083 twice) and 60 p q (2.0833 twice).  Four
  // haplotypes are expected less than once: df = 27 - 8 + 4.
  const double e1 = 30.0 * (25.0 / 60) * (25.0 / 60), e2 = 60.0 * (25.0 / 60) * (5.0 / 60);
  const double dev = 2.0 * (20.0 * std::log(10.0 / e1) + 10.0 * std::log(5.0 / e2));
  EXPECT_EQ(l[16].substr(0, 41), "    LD Model LR Chi-square =" + fixed(dev, 13, 2)) << l[16];
  EXPECT_EQ(l[16].substr(41, 9), " (df=  23") << l[16];
  EXPECT_NEAR(p, statfuns::chip(dev, 23), 1e-4 * std::max(p, 1e-3));
  EXPECT_TRUE(as164_class::b.empty());
}

TEST(Hapassoc, TraitStrata) {
  Sample s(3);
  known(s, true);
  // Not counted: a missing trait value, and an untyped member whose
  // value 3 makes a stratum of nobody counted.
  s.add(1, {{1, 1}, {1, 1}, {1, 1}}, X);
  s.add(1, {{X, X}, {1, 1}, {1, 1}}, 3);
  s.build();
  double p = 0.0;
  // The trait named first moves to the end.
  const std::string out = s.run({4, 1, 2, 3}, p);
  const std::vector<std::string> l = lines_of(out);
  ASSERT_GE(l.size(), 24u) << out;
  EXPECT_EQ(l[0], "Trait:   aff(3)");
  EXPECT_EQ(l[1], "Markers: m1(2) m2(2) m3(2)");
  EXPECT_EQ(l[2], "");
  EXPECT_EQ(l[3].substr(0, 9), "Haplotype");
  EXPECT_NE(l[3].find("Overall"), std::string::npos);
  const std::string group = "   " + std::string(9, '-');
  EXPECT_EQ(l[4], std::string(8, '-') + group + group + group + group);
  // Stratum 1: 111 25/30, 211 5/30; stratum 2: 222 and 212 alike;
  // overall the shares weighted by 15/30 each.
  auto row = [&](const std::string& lab, double f1, double f2) {
    return lab + "      " + fixed(f1, 6, 4) + "      " + fixed(f2, 6, 4) + "   ";
  };
  EXPECT_EQ(l[5].substr(0, 32), row("1 1 1", 25.0 / 30, 0.0)) << out;
  EXPECT_EQ(l[6].substr(0, 32), row("2 1 1", 5.0 / 30, 0.0)) << out;
  EXPECT_EQ(l[10].substr(0, 32), row("2 1 2", 0.0, 5.0 / 30)) << out;
  EXPECT_EQ(l[12].substr(0, 32), row("2 2 2", 0.0, 25.0 / 30)) << out;
  EXPECT_EQ(l[12].substr(l[12].size() - 9), "   " + fixed(25.0 / 60, 6, 4)) << l[12];
  EXPECT_EQ(l[13], "");
  EXPECT_EQ(l[14], "     aff       15          15           0   ");
  EXPECT_EQ(l[16], "            Number of loci =         3");
  EXPECT_EQ(l[17], " No. genotyped individuals =        30");
  EXPECT_EQ(l[18], " No. obs. unique genotypes =         4");
  // Stratified: each stratum against its own frequencies (E = 10.4167 and
  // 4.1667); common: against the pooled ones scaled to 15 (2.6042, 1.0417).
  const double db = 4.0 * (10.0 * std::log(10.0 / (15.0 * 25 / 36)) + 5.0 * std::log(5.0 / (30.0 * 5 / 36)));
  const double da = 4.0 * (10.0 * std::log(10.0 / (15.0 * 25 / 144)) + 5.0 * std::log(5.0 / (30.0 * 5 / 144)));
  EXPECT_EQ(l[19].substr(0, 50), "  Stratified LD Chi-square =" + fixed(db, 13, 2) + " (df=  69") << l[19];
  EXPECT_EQ(l[20].substr(0, 50), "    Association Chi-square =" + fixed(da - db, 13, 2) + " (df=   6") << l[20];
  EXPECT_NEAR(p, statfuns::chip(da - db, 6), 1e-3 * std::max(p, 1e-6));
  EXPECT_EQ(l[21], "");
  EXPECT_EQ(l[22], "NOTE:  Degrees of freedom calculation for association test assumes only ");
  EXPECT_EQ(l[23], "          4 haplotypes to be present in the population.");
}

// Markers of the SNP store give what the same genotypes give in the
// allele columns.
TEST(Hapassoc, SnpStoreMarkers) {
  Sample a(3), b(3);
  known(a, true);
  known(b, true);
  a.build();
  b.build(true);
  double pa = 0.0, pb = 0.0;
  const std::string oa = a.run({1, 2, 3, 4}, pa), ob = b.run({1, 2, 3, 4}, pb);
  EXPECT_EQ(oa, ob);
  EXPECT_EQ(pa, pb);
  EXPECT_NE(ob.find(" No. genotyped individuals =        30"), std::string::npos) << ob;
}

// Four markers: of 16 haplotypes only those with a frequency above
// exp(-6.5) are listed.
TEST(Hapassoc, FourMarkersLeaveOutAbsentHaplotypes) {
  Sample s(4);
  s.add(10, {{1, 1}, {1, 1}, {1, 1}, {1, 1}});
  s.add(10, {{2, 2}, {2, 2}, {2, 2}, {2, 2}});
  s.add(5, {{1, 2}, {1, 1}, {1, 1}, {1, 1}});
  s.build();
  double p = 0.0;
  const std::string out = s.run({1, 2, 3, 4}, p);
  std::int32_t rows = 0;
  for (const std::string& line : lines_of(out))
    if (line.size() > 20 && line.find("--") != std::string::npos && line[0] != '-') ++rows;
  EXPECT_EQ(rows, 3) << out;
  EXPECT_NE(out.find("1 1 1 1    " + fixed(25.0 / 50, 6, 4)), std::string::npos) << out;
  EXPECT_NE(out.find("2 1 1 1    " + fixed(5.0 / 50, 6, 4)), std::string::npos) << out;
  EXPECT_NE(out.find("2 2 2 2    " + fixed(20.0 / 50, 6, 4)), std::string::npos) << out;
  // Three markers of the same data: every haplotype listed.
  double q = 0.0;
  const std::string three = s.run({1, 2, 3}, q);
  std::int32_t rows3 = 0;
  for (const std::string& line : lines_of(three))
    if (line.size() > 20 && line.find("--") != std::string::npos && line[0] != '-') ++rows3;
  EXPECT_EQ(rows3, 8) << three;
}

// Letter alleles and long codes: the labels and the label width.
TEST(Hapassoc, LabelsOfLetterAndLongAlleles) {
  Sample s(3);
  s.add(6, {{10065, 10065}, {123, 123}, {1, 1}});
  s.add(6, {{10067, 10067}, {7, 7}, {2, 2}});
  s.build();
  double p = 0.0;
  const std::string out = s.run({1, 2, 3}, p);
  // Width 2 + 4 + 2 = 8, so V = 9: the label fills columns 1..8.
  EXPECT_NE(out.find("\nA 123 1    0.5000"), std::string::npos) << out;
  EXPECT_NE(out.find("\nC 7 2      0.5000"), std::string::npos) << out;
}

// The marker list continues on a new line, indented, once it would pass
// 72 columns: 10 + 3 x (20 + 1 + 3).
TEST(Hapassoc, LongMarkerListWraps) {
  Sample s(3);
  known(s, false);
  s.build();
  for (std::int32_t k = 1; k <= 3; ++k) s.loc[static_cast<std::size_t>(k)] = std::string(20, static_cast<char>('a' + k - 1));
  double p = 0.0;
  const std::vector<std::string> l = lines_of(s.run({1, 2, 3}, p));
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0], "Markers: " + std::string(20, 'a') + "(2) " + std::string(20, 'b') + "(2)");
  EXPECT_EQ(l[1], std::string(8, ' ') + " " + std::string(20, 'c') + "(2)");
}

TEST(Hapassoc, Refusals) {
  Sample s(3);
  known(s, true);
  s.build();
  // Two traits.
  s.loc.push_back(text::pad("qt", 20));
  s.locnotes.push_back(std::string(40, ' '));
  s.loctyp.push_back(locus_types::quantitative);
  s.locpos.push_back(1);
  double p = 0.5;
  EXPECT_EQ(s.run({1, 2, 4, 5}, p), "ERROR: No more than 1 trait currently allowed.\n");
  EXPECT_EQ(p, 1.0);
  // A quantitative trait would make one stratum of every value: refused
  // before anything is counted or fitted.
  p = 0.5;
  EXPECT_EQ(s.run({1, 2, 5}, p),
            "ERROR: Quantitative trait \"qt\" cannot stratify the haplotypes (one stratum a value);\n"
            "       use an affection or categorical trait.\n");
  EXPECT_EQ(p, 1.0);
  // An automatic variable (its position is its code, no genotype column)
  // has no haplotypes: refused before anything is read as its genotypes.
  s.loc.push_back(text::pad("chosen", 20));
  s.locnotes.push_back(std::string(40, ' '));
  s.loctyp.push_back(locus_types::computed);
  s.locpos.push_back(16);
  p = 0.5;
  EXPECT_EQ(s.run({1, 2, 6}, p), "ERROR: \"chosen\" is neither a marker nor a trait.\n");
  EXPECT_EQ(p, 1.0);
}

TEST(Hapassoc, NobodyTyped) {
  Sample s(3);
  s.add(5, {{1, 2}, {1, 1}, {X, X}});
  s.add(5, {{1, 1}, {X, X}, {2, 2}});
  s.build();
  double p = 0.5;
  const std::string out = s.run({1, 2, 3}, p);
  EXPECT_NE(out.find("\n\n            Number of loci =         3\n No. genotyped individuals =         0\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(p, 1.0);
  // A marker nobody is typed at.
  Sample t(3);
  t.add(5, {{1, 2}, {1, 1}, {X, X}});
  t.build();
  p = 0.5;
  EXPECT_NE(t.run({1, 2, 3}, p).find(" No. genotyped individuals =         0"), std::string::npos);
  EXPECT_EQ(p, 1.0);
}

// The design matrix is tested in 64 bits before it is made: 27000
// haplotypes give 729000000 x 27000 elements.
TEST(Hapassoc, DesignMatrixTooLarge) {
  Sample s(3);
  for (std::int32_t a = 1; a <= 29; a += 2) s.add(1, {{a, a + 1}, {a, a + 1}, {a, a + 1}});
  s.build();
  double p = 0.5;
  const std::string out = s.run({1, 2, 3}, p);
  EXPECT_NE(out.find("ERROR: Unable to allocate 729000000 x 27000 model matrix.\n"), std::string::npos) << out;
  EXPECT_EQ(p, 1.0);
  // Ten alleles at each: 1000^3 is above 2^29 although every count fits 32 bits.
  Sample t(3);
  for (std::int32_t a = 1; a <= 9; a += 2) t.add(1, {{a, a + 1}, {a, a + 1}, {a, a + 1}});
  t.add(1, {{1, 1}, {1, 1}, {1, 1}});
  t.build();
  EXPECT_NE(t.run({1, 2, 3}, p).find("ERROR: Unable to allocate 1000000 x 1000 model matrix."), std::string::npos);
}

// Genotypes of people drawn from haplotype frequencies of three SNPs.
struct Haplotypes {
  std::vector<double> cum;  // cumulative frequencies of haplotypes 1..8 (marker 1 fastest)
  Genotype at(std::int32_t h1, std::int32_t h2, std::int32_t k) const {
    const std::int32_t a = ((h1 - 1) >> (k - 1) & 1) + 1, b = ((h2 - 1) >> (k - 1) & 1) + 1;
    return {std::min(a, b), std::max(a, b)};
  }
  std::int32_t draw(std::mt19937& g) const {
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(g);
    std::int32_t h = 1;
    while (h < 8 && u >= cum[static_cast<std::size_t>(h)]) ++h;
    return h;
  }
};

Haplotypes equilibrium(double p1, double p2, double p3) {
  Haplotypes hs;
  hs.cum = {0.0};
  double c = 0.0;
  for (std::int32_t h = 0; h < 8; ++h) {
    const double f = ((h & 1) ? 1 - p1 : p1) * ((h & 2) ? 1 - p2 : p2) * ((h & 4) ? 1 - p3 : p3);
    c += f;
    hs.cum.push_back(c);
  }
  return hs;
}

// Null data: the LD model on three SNPs (haplotypes in equilibrium,
// Hardy-Weinberg pairs), or the association of a 1/2 trait drawn
// independently of the genotypes with two SNPs (`dis a b t`; every EM
// pass refits the whole complete table, so the smaller one keeps the row
// quick).  600 people: no genotype is expected fewer than 5 times.
std::vector<double> null_pvalues(bool association, std::int32_t reps) {
  const Haplotypes hs = equilibrium(0.5, 0.45, 0.55);
  std::vector<double> out;
  const std::int32_t n = 600;
  Sample s(association ? 2 : 3);
  for (std::int32_t i = 0; i < n; ++i) s.add(1, {{1, 1}, {1, 1}, {1, 1}}, 1);
  s.build();
  for (std::int32_t rep = 1; rep <= reps; ++rep) {
    std::mt19937 g(15485863u * static_cast<std::uint32_t>(rep) + (association ? 5u : 0u));
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::int32_t h1 = hs.draw(g), h2 = hs.draw(g);
      for (std::int32_t k = 1; k <= s.m; ++k) {
        const Genotype x = hs.at(h1, h2, k);
        ped_class::put_geno(i, 2 * k - 1, 2 * k, s.work, x.first, x.second);
      }
      ped_class::plocus_el(s.work, i, 1) = 1.0 + static_cast<double>(g() % 2);
    }
    double p = 1.0;
    (void)s.run({1, 2, 3}, p, 0);  // two SNPs and the trait, or three SNPs
    out.push_back(p);
  }
  return out;
}

// The frequency of every haplotype (marker 1 fastest) per column of the
// printed table (one column without a trait, one per stratum with it).
std::vector<std::vector<double>> printed_frequencies(const std::string& out, std::int32_t columns) {
  std::vector<std::vector<double>> f(static_cast<std::size_t>(columns), std::vector<double>(8, -1.0));
  for (const std::string& line : lines_of(out)) {
    std::istringstream in(line);
    std::int32_t a[3];
    if (!(in >> a[0] >> a[1] >> a[2])) continue;
    if (line.find("=") != std::string::npos) continue;
    const std::int32_t h = (a[0] - 1) + 2 * (a[1] - 1) + 4 * (a[2] - 1);
    for (std::int32_t c = 0; c < columns; ++c) in >> f[static_cast<std::size_t>(c)][static_cast<std::size_t>(h)];
  }
  return f;
}

// haplo.em's frequencies of the 8 haplotypes of each set of people
// (rows: alleles of marker 1, 2, 3 as two columns each), in our order, one
// R run for all the sets.
std::vector<double> peer_frequencies(const std::vector<std::vector<std::array<std::int32_t, 6>>>& sets) {
  std::string script =
      "suppressMessages(library(haplo.stats))\n"
      "em <- function(v) {\n"
      "  f <- haplo.em(matrix(v, ncol = 6, byrow = TRUE),\n"
      "                control = haplo.em.control(min.posterior = 1e-12, tol = 1e-10))\n"
      "  h <- as.matrix(f$haplotype)\n"
      "  for (c in 0:1) for (b in 0:1) for (a in 0:1) {\n"
      "    k <- which(h[, 1] == a + 1 & h[, 2] == b + 1 & h[, 3] == c + 1)\n"
      "    cat(if (length(k) == 1) f$hap.prob[k] else 0, \"\\n\")\n"
      "  }\n"
      "}\n";
  for (const auto& rows : sets) {
    std::string m;
    for (const auto& r : rows)
      for (const std::int32_t a : r) m += (m.empty() ? "" : ",") + std::to_string(a);
    script += "em(c(" + m + "))\n";
  }
  return rpeer::run(script);
}

// Three SNPs in disequilibrium; with a trait the strata differ in their
// haplotype frequencies.
TEST(HapassocPeer, EmFrequenciesAgainstHaploStats) {
  if (!rpeer::have_r("haplo.stats")) GTEST_SKIP() << "R with haplo.stats is not installed";
  Haplotypes by_stratum[2];
  by_stratum[0].cum = {0.0, 0.40, 0.45, 0.55, 0.60, 0.70, 0.75, 0.80, 1.0};
  by_stratum[1].cum = {0.0, 0.20, 0.30, 0.45, 0.50, 0.70, 0.80, 0.85, 1.0};
  Sample s(3);
  std::mt19937 g(271828u);
  std::vector<std::array<std::int32_t, 6>> rows[3];  // all, stratum 1, stratum 2
  for (std::int32_t i = 0; i < 300; ++i) {
    const std::int32_t t = i % 2;
    const std::int32_t h1 = by_stratum[t].draw(g), h2 = by_stratum[t].draw(g);
    std::vector<Genotype> geno;
    std::array<std::int32_t, 6> r{};
    for (std::int32_t k = 1; k <= 3; ++k) {
      geno.push_back(by_stratum[t].at(h1, h2, k));
      r[static_cast<std::size_t>(2 * k - 2)] = geno.back().first;
      r[static_cast<std::size_t>(2 * k - 1)] = geno.back().second;
    }
    s.add(1, geno, 1.0 + t);
    rows[0].push_back(r);
    rows[1 + t].push_back(r);
  }
  s.build();
  double p = 0.0;
  const std::vector<std::vector<double>> ours = printed_frequencies(s.run({1, 2, 3}, p), 1);
  const std::vector<double> peer = peer_frequencies({rows[0], rows[1], rows[2]});
  ASSERT_EQ(peer.size(), 24u);
  for (std::size_t h = 0; h < 8; ++h) EXPECT_NEAR(ours[0][h], peer[h], 2e-4) << "haplotype " << h + 1;

  const std::vector<std::vector<double>> strata = printed_frequencies(s.run({1, 2, 3, 4}, p), 2);
  for (std::size_t l = 0; l < 2; ++l) {
    for (std::size_t h = 0; h < 8; ++h)
      EXPECT_NEAR(strata[l][h], peer[8 * (l + 1) + h], 2e-4) << "stratum " << l + 1 << " haplotype " << h + 1;
  }
}

const nulltable::Row hapassoc_ld{"hapassoc LD model", "3 SNPs in equilibrium, 600", 0.035, 0.065,
                                 [] { return null_pvalues(false, 600); }};
const nulltable::Row hapassoc_assoc{"hapassoc association", "2 SNPs, trait independent", 0.035, 0.065,
                                    [] { return null_pvalues(true, 1000); }};

}  // namespace
