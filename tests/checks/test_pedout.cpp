// The pedigree record writer: the record layout with its missing texts,
// the number rules, ID masks, record windows, headings, values too wide for
// their fields, and a file that reads back as the dataset it was written
// from.
#include <gtest/gtest.h>

#include <string>

#include "checks/pedhead.hpp"
#include "checks/pedout.hpp"
#include "checks/tidydata.hpp"
#include "common/kvtest.hpp"
#include "foundations/numwords.hpp"
#include "foundations/units.hpp"
#include "input/pedreader_fixture.hpp"
#include "foundations/basics.hpp"

namespace {

using namespace pedfix;
using kvtest::capture;

const std::array<std::int32_t, 6> all_fields = {0, 1, 1, 1, 1, 1};

struct Settings {
  std::array<std::int32_t, 6> mask = all_fields;
  char allsep = '/';
  std::int32_t imp = 0;
  std::int32_t nrc = 0;
  std::int32_t start = 0;
  std::int32_t show_cat = 1;
  std::int32_t header = 1;
  const char* misval = "x  ";
};

void write(int unit, ped_class::Ped_data& ped, const Settings& s = {}) {
  pedout::pedout(unit, {s.header, s.mask, ' ', s.allsep, s.imp, 9, 4, "mf", s.misval, s.nrc, s.start, 1, s.show_cat},
         ld::view(), ped);
}

// Written to a file unit, so without the screen heading.
std::string records(ped_class::Ped_data& ped, const Settings& s = {}) {
  EXPECT_EQ(units::open(7, "records.txt", units::Status::replace), 0);
  write(7, ped, s);
  units::close(7);
  return kvtest::read_file("records.txt");
}

void read_standard(ped_class::Ped_data& ped, const std::string& file) {
  const auto numloc = standard_loci();
  kvtest::write_file("in.txt", file);
  Result r;
  capture([&] { r = read_peds("in.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0);
}

TEST(Pedout, RecordLayoutWithDefaults) {
  ped_class::Ped_data ped;
  read_standard(ped,
                "fam1 1 0 0 m 6.8 y 12/134 A C x\n"
                "fam1 22 0 0 f 7 n 1 2 C C 0\n"
                "fam1 3 1 22 m -999.99 3 x x A A MZ\n"
                "fam1 4 1 22 m x 0 5 5 x x DZ\n");
  // Column widths: pedigree 4, ID 2, father 1, mother 2.  Fields, each
  // after the blank separator: sex " m"; traits in 9 columns; affection one
  // letter; genotypes in 7 columns (first allele ending in column 3).
  const std::string expected =
      std::string("fam1") + " 1 " + " x" + " x " + "  m" + " " + "   6.8000" + " y" + " " + " 12/134" + " " +
      "  A/C  " + " " + "    x    " + "\n" +
      "fam1" + " 22" + " x" + " x " + "  f" + " " + "        7" + " n" + " " + "  1/2  " + " " + "  C/C  " +
      " " + "        0" + "\n" +
      "fam1" + " 3 " + " 1" + " 22" + "  m" + " " + "-999.9900" + " x" + " " + "  x/x  " + " " + "  A/A  " +
      " " + "        1" + "\n" +
      "fam1" + " 4 " + " 1" + " 22" + "  m" + " " + "    x    " + " x" + " " + "  5/5  " + " " + "  x/x  " +
      " " + "        0" + "\n";
  EXPECT_EQ(records(ped), expected);
  // Every member of an active pedigree is chosen.
  EXPECT_EQ(ped.untyped[3], 0);
}

TEST(Pedout, NumberRules) {
  const std::string miss = "    x    ";
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {6.8, "   6.8000"},        {7.0, "        7"},       {-999.99, "-999.9900"},
      {10000.0, "    10000"},      {10000.5, " 10000.5    "}, {12345.678, " 12345.7    "},
      {1234567.8, "0.123457E+07"}, {basics::missing_real, "    x    "},    {0.125, "   0.1250"},
      // Too wide for the field: written in full, never as asterisks.
      {123456789012.0, "123456789012"}, {-123456789.0, "-123456789"},
  };
  for (const Case& c : cases) EXPECT_EQ(pedout::trait_field(c.v, 9, 4, miss), c.text) << c.v;
  // A negative value in general form needs a thirteenth column.
  const std::string wide = pedout::trait_field(-1234567.8, 9, 4, miss);
  EXPECT_EQ(wide.find('*'), std::string::npos) << wide;
  EXPECT_NEAR(fval(wide), -1234570.0, 0.5);
  // A three-digit exponent keeps its letter, so that the file reads back.
  EXPECT_EQ(pedout::trait_field(1e308, 9, 4, miss), "0.100000E+309");
  EXPECT_EQ(pedout::trait_field(-3.5e200, 9, 4, miss), "-0.350000E+201");
  EXPECT_DOUBLE_EQ(fval(pedout::trait_field(1e308, 9, 4, miss)), 1e308);
  // 99.5 with no decimals rounds to 100, a fourth column.
  EXPECT_EQ(pedout::trait_field(99.5, 3, 0, "x  "), "100.");
}

TEST(Pedout, MasksSeparatorsAndImputedGenotypes) {
  const auto numloc = declare({{"m1", 1, 1}});
  kvtest::write_file("in.txt", "p 1 0 0 m 1 2\np 2 0 0 f 3 4\n");
  ped_class::Ped_data ped;
  Result r;
  capture([&] { r = read_peds("in.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0);
  Settings s;
  s.mask = {0, 0, 1, 1, 1, 1};
  EXPECT_EQ(records(ped, s), "1 x x  m   1/2  \n2 x x  f   3/4  \n");
  s.mask = {0, 0, 0, 1, 1, 1};
  EXPECT_EQ(records(ped, s), " x x  m   1/2  \n x x  f   3/4  \n");
  s = Settings{};
  s.allsep = ' ';
  ped_class::glocus_el(ped, 2, 1) = M;
  ped_class::glocus_el(ped, 2, 2) = M;
  EXPECT_EQ(records(ped, s), "p 1 x x  m   1 2  \np 2 x x  f   x x  \n");
  // A filled-in genotype is written only at imputation level 2.
  ped_class::glocus_el(ped, 1, 1) = -1;
  ped_class::glocus_el(ped, 1, 2) = -2;
  s = Settings{};
  EXPECT_EQ(records(ped, s).substr(0, 16), "p 1 x x  m   x/x");
  s.imp = 2;
  EXPECT_EQ(records(ped, s).substr(0, 16), "p 1 x x  m   1/2");
  // The missing token NA.
  s = Settings{};
  s.misval = "NA ";
  EXPECT_EQ(records(ped, s), "p 1 NA NA  m  NA/NA \np 2 NA NA  f  NA/NA \n");
}

TEST(Pedout, RecordWindows) {
  const auto numloc = declare({{"qt", 9, 1}});
  kvtest::write_file("in.txt", "a 1 0 0 m 1\na 2 0 0 m 2\nb 1 0 0 m 3\nb 2 0 0 m 4\nc 1 0 0 m 5\nc 2 0 0 m 6\n");
  ped_class::Ped_data ped;
  Result r;
  capture([&] { r = read_peds("in.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0);
  ped.actset[1] = 0;
  Settings s;
  s.nrc = 3;  // the first three members of active pedigrees
  EXPECT_EQ(records(ped, s), "b 1 x x  m         3\nb 2 x x  m         4\nc 1 x x  m         5\n");
  EXPECT_EQ(ped.untyped[1], 1);
  s.nrc = -2;  // the last two, whatever the start
  s.start = 4;
  EXPECT_EQ(records(ped, s), "c 1 x x  m         5\nc 2 x x  m         6\n");
  s.nrc = 0;
  s.start = 6;
  EXPECT_EQ(records(ped, s), "");
  // On the screen the heading comes first, records or not.
  const std::string screen = capture([&] { write(6, ped, s); });
  EXPECT_EQ(screen.rfind("!\n"), screen.size() - 2);
  EXPECT_EQ(screen.substr(0, 1), "!");
  // Header mode 2: one line of names, each followed by a blank.
  s.start = 0;
  s.header = 2;
  EXPECT_EQ(records(ped, s).substr(0, 37), "pedigree id father mother sex qt \nb 1");
}

TEST(Pedhead, StackedNames) {
  declare({{"markernam", 1, 1}, {"m7chars", 1, 3}, {"aff", 10, 1}});
  const std::array<std::int32_t, 5> widths = {0, 3, 2, 1, 1};
  const std::string out =
      capture([&] { pedhead::pedhead(6, 1, all_fields, widths, 9, ld::nloci, ld::loc, ld::loctyp); });
  // "!", the pedigree column 2 narrower, id, father, mother, sex, then the
  // markers over 7 columns and the affection trait over 1.
  const std::string line1 = std::string("!") + " p" + "   " + " f" + " m" + " s" + " " + "       " + " " + "       " + " a";
  const std::string line2 = std::string("!") + " e" + "   " + " a" + " o" + " e" + " " + "markern" + " " + "       " + " f";
  const std::string line3 = std::string("!") + " d" + " id" + " t" + " t" + " x" + " " + "  am   " + " " + "m7chars" + " f";
  EXPECT_EQ(out, line1 + "\n" + line2 + "\n" + line3 + "\n!\n")
      << out;
}

TEST(Pedout, FileReadsBackAsTheSameDataset) {
  const auto numloc = declare({{"qt", 9, 1},
                               {"aff", 10, 2},
                               {"m1", 1, 1},
                               {"snp1", 33, -1},
                               {"twin", 9, 3},
                               {"cat", 11, 4},
                               {"m2", 1, 3}});
  kvtest::write_file("in.txt",
                     "r1 1 0 0 m 6.8 y 12/14 A C x smoker 1234 7\n"
                     "r1 2 0 0 f 123456789012 n 1 2 C C x never 1 1\n"
                     "r1 3 1 2 m -2.5 x x x A A MZ smoker x x\n"
                     "r1 4 x x m 0.125 2 3 3 x x MZ NA 2 2\n"
                     "r1 5 1 0 f x 1 A b C C DZ never 5 5\n"
                     "r2 a 0 0 f 1e3 3 1 1 A A x x 1 1\n");
  Options o;
  o.twincol = 3;
  ped_class::Ped_data first, again;
  Result r;
  std::int32_t tot = 0;
  capture([&] { r = read_peds("in.txt", numloc, first, o); });
  ASSERT_EQ(r.status, 0);
  tidydata::tidydata(ld::nloci, ld::loctyp, ld::locpos, first, tot);
  for (std::int32_t show_cat : {1, 2}) {
    Settings s;
    s.show_cat = show_cat;
    const std::string file = records(first, s);
    EXPECT_EQ(file.find('*'), std::string::npos) << file;
    if (show_cat == 2) {
      EXPECT_NE(file.find("smoker"), std::string::npos);
    }
    kvtest::write_file("out.txt", file);
    std::string log;
    log = capture([&] { r = read_peds("out.txt", numloc, again, o); });
    ASSERT_EQ(r.status, 0) << log;
    EXPECT_EQ(r.nwarn, 0) << file;
    EXPECT_EQ(log.find("NOTE:  Father of MZ"), std::string::npos);  // parents are now given
    tidydata::tidydata(ld::nloci, ld::loctyp, ld::locpos, again, tot);

    ASSERT_EQ(again.nped, first.nped);
    ASSERT_EQ(again.nobs, first.nobs);
    for (std::int32_t p = 1; p <= first.nped; ++p) {
      EXPECT_EQ(again.pedigree[p], first.pedigree[p]);
      EXPECT_EQ(again.num[p], first.num[p]);
      EXPECT_EQ(again.nfound[p], first.nfound[p]);
    }
    for (std::int32_t i = 1; i <= first.nobs; ++i) {
      SCOPED_TRACE("individual " + id_of(first, i) + " show_cat " + std::to_string(show_cat));
      EXPECT_EQ(again.id[i], first.id[i]);
      EXPECT_EQ(again.fa[i], first.fa[i]);
      EXPECT_EQ(again.mo[i], first.mo[i]);
      EXPECT_EQ(again.sex[i], first.sex[i]);
      for (std::int32_t q = 1; q <= numloc[2]; ++q)
        EXPECT_EQ(ped_class::glocus_el(again, i, q), ped_class::glocus_el(first, i, q)) << q;
      for (std::int32_t q = 1; q <= numloc[3]; ++q) EXPECT_EQ(pheno(again, i, q), pheno(first, i, q)) << q;
      EXPECT_EQ(geno(again, i, -1), geno(first, i, -1));
    }
  }
  // What the fixture holds, so that the comparison above means something.
  EXPECT_EQ(first.nobs, 7);
  // Order: 1, 2, ZZ01, 3, 4 (the MZ twin of 3), 5; then a.
  EXPECT_EQ(mother_of(first, 6), "ZZ01");
  EXPECT_EQ(father_of(first, 5), "1");  // the MZ twin's parents
  EXPECT_EQ(geno(first, 1, 3), (std::array<std::int32_t, 2>{7, 1234}));
  EXPECT_EQ(geno(first, 6, 1), (std::array<std::int32_t, 2>{10065, 10098}));
  EXPECT_EQ(geno(first, 1, -1), (std::array<std::int32_t, 2>{10065, 10067}));
  EXPECT_DOUBLE_EQ(pheno(first, 2, 1), 123456789012.0);
  EXPECT_EQ(pheno(first, 6, 3), 0.0);  // DZ
  EXPECT_EQ(pheno(first, 6, 4), 1.0);  // never
  EXPECT_EQ(pheno(first, 7, 2), X);    // affection 3 tidied away
}

}  // namespace
