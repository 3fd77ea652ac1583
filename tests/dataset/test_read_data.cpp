// Loci read as variables: the automatic variables, genotype numbers, the
// missing-value rule of value lists, the temporary variable and the
// category labels.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "dataset/read_data.hpp"
#include "foundations/text.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/scheme/scheme_lang.hpp"
#include "foundations/basics.hpp"

namespace {

using kvtest::capture;
constexpr double X = basics::missing_real;

// Locus slots: 1-16 the automatic variables; 17 a quantitative trait
// (plocus 1); 18 a marker (glocus 1-2); 19 a packed SNP (SNP 1); 20 a
// dropped trait (plocus 2); 21 a haploid marker (glocus 3-4).
//
// Pedigree 1 (active): 1 father, 2 mother, 3 son, 4 child of missing sex.
// Pedigree 2 (inactive): 5, a woman on her own.
//
//        trait  marker     SNP   dropped  haploid
//   1    1.5    12/3       1/2   7.0      1/1
//   2    x      A/C        2/2   x        2/2
//   3    2.0    -1/-2      1/1   x        x
//   4    3.0    x          x     x        x
//   5    4.0    1/1        x     x        x
struct Fixture {
  ped_class::Ped_data ped;
  std::int32_t nloci = 21;
  std::vector<std::int32_t> loctyp, locpos;

  Fixture() {
    loctyp.assign(22, 12);
    locpos.assign(22, 0);
    for (int k = 1; k <= 16; ++k) locpos[k] = k;
    loctyp[0] = 0;
    loctyp[17] = 9, locpos[17] = 1;
    loctyp[18] = 1, locpos[18] = 1;
    loctyp[19] = 33, locpos[19] = -1;
    loctyp[20] = 25, locpos[20] = 2;
    loctyp[21] = 4, locpos[21] = 3;

    const std::int32_t keep = ped_class::snpstorage;
    ped_class::snpstorage = 2;
    int status = 0;
    ped_class::setup_peds(2, 5, {0, 1, 4, 2}, {0, 1, 4, 2}, ped, status, 0);
    ped_class::snpstorage = keep;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ped.hassnps, 2);

    ped.num = {0, 4, 5};
    ped.nfound = {0, 2, 1};
    ped.actset = {0, 1, 0};
    ped.pedno = {0, 1, 1, 1, 1, 2};
    ped.fa = {0, basics::missing, basics::missing, 1, 1, basics::missing};
    ped.mo = {0, basics::missing, basics::missing, 2, 2, basics::missing};
    ped.sex = {0, 1, 2, 1, basics::missing, 2};
    ped.untyped = {0, 0, 0, 1, 0, 0};

    const double trait[] = {1.5, X, 2.0, 3.0, 4.0};
    const std::int32_t m[5][2] = {{12, 3}, {10065, 10067}, {-1, -2}, {basics::missing, basics::missing}, {1, 1}};
    const std::int32_t s[5][2] = {{1, 2}, {2, 2}, {1, 1}, {basics::missing, basics::missing}, {basics::missing, basics::missing}};
    const std::int32_t h[5][2] = {{1, 1}, {2, 2}, {basics::missing, basics::missing}, {basics::missing, basics::missing}, {basics::missing, basics::missing}};
    for (int i = 1; i <= 5; ++i) {
      ped_class::plocus_el(ped, i, 1) = trait[i - 1];
      ped_class::plocus_el(ped, i, 2) = i == 1 ? 7.0 : X;
      EXPECT_EQ(ped_class::set_geno(i, 1, 2, ped, m[i - 1][0], m[i - 1][1]), 0);
      EXPECT_EQ(ped_class::set_geno(i, -1, 0, ped, s[i - 1][0], s[i - 1][1]), 0);
      EXPECT_EQ(ped_class::set_geno(i, 3, 4, ped, h[i - 1][0], h[i - 1][1]), 0);
    }
  }
  ~Fixture() { ped_class::cleanup_peds(ped); }

  double autovar(std::int32_t i, std::int32_t code) const {
    double v = 0;
    read_data::autovar(i, code, nloci, loctyp, locpos, ped, v);
    return v;
  }
};

TEST(ReadData, AutomaticVariablesOfEachIndividual) {
  const Fixture f;
  // Columns: codes 1 to 16 (protyp, code 15, is checked apart).
  const double want[6][17] = {
      {},
      //  sex fem male fou non num nfo mis any all ntyp fam idx com pro chosen
      {0, 1, 0, 1, 1, 0, 4, 2, 0, 1, 1, 3, 1, 1, 2, 0, 1},
      {0, 2, 1, 0, 1, 0, 4, 2, 1, 1, 1, 3, 1, 2, 2, 0, 1},
      {0, 1, 0, 1, 0, 1, 4, 2, 1, 1, 0, 1, 1, 3, 1, 0, 0},
      {0, X, X, X, 0, 1, 4, 2, 1, 0, 0, 0, 1, 4, 0, 0, 1},
      {0, 2, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 2, 5, 0, 0, 1},
  };
  for (int i = 1; i <= 5; ++i) {
    for (int code = 1; code <= 16; ++code) {
      if (code != 15) {
        EXPECT_EQ(f.autovar(i, code), want[i][code]) << "i " << i << " code " << code;
      }
    }
  }
  EXPECT_DOUBLE_EQ(f.autovar(1, 15), 1.0);
  EXPECT_DOUBLE_EQ(f.autovar(3, 15), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(f.autovar(4, 15), 0.0);
  EXPECT_EQ(f.autovar(1, 0), X);
  EXPECT_EQ(f.autovar(1, 17), X);
}

TEST(ReadData, NoMarkersInTheTable) {
  Fixture f;
  f.nloci = 17;  // the automatic variables and one trait
  EXPECT_EQ(f.autovar(1, 10), 1.0);  // alltyp
  EXPECT_EQ(f.autovar(1, 9), 0.0);   // anytyp
  EXPECT_EQ(f.autovar(1, 11), 0.0);  // numtyp
  EXPECT_TRUE(std::isnan(f.autovar(1, 15)));
  EXPECT_EQ(f.autovar(1, 14), 0.0);  // commar
  EXPECT_EQ(f.autovar(1, 8), 0.0);   // anymis: the trait is there
}

TEST(ReadData, MarshareCountsDiploidMarkersOnly) {
  Fixture f;
  std::int32_t c = -1;
  read_data::marshare(1, f.nloci, f.loctyp, f.locpos, f.ped, c);
  EXPECT_EQ(c, 2);  // 2 shares the marker and the SNP; the haploid does not count
  read_data::marshare(5, f.nloci, f.loctyp, f.locpos, f.ped, c);
  EXPECT_EQ(c, 0);  // singleton
  // Dropping the marker leaves the SNP.
  f.loctyp[18] = 17;
  read_data::marshare(1, f.nloci, f.loctyp, f.locpos, f.ped, c);
  EXPECT_EQ(c, 1);
}

TEST(ReadData, ReadonevalValuesAndStatus) {
  const Fixture f;
  struct Case {
    std::int32_t i, k;
    bool allow;
    double value;
    int status;
  };
  const Case cases[] = {
      {1, 18, false, 120003, 0},     // 12/3
      {2, 18, false, 10651067, 0},   // A/C: 1065 * 10000 + 1067
      {3, 18, false, X, 1},          // filled in: not observed
      {3, 18, true, X, 0},
      {1, 19, false, 10002, 0},      // SNP store
      {2, 19, false, 20002, 0},
      {4, 19, false, X, 1},
      {1, 21, false, 10001, 0},      // haploid
      {1, 17, false, 1.5, 0},
      {2, 17, false, X, 1},
      {2, 17, true, X, 0},
      {1, 20, false, 7.0, 0},        // dropped: read all the same
      {4, 1, false, X, 1},           // sex through the automatic code
      {2, 1, false, 2, 0},
      {3, 13, false, 3, 0},
  };
  for (const auto& c : cases) {
    double v = 0;
    int status = -1;
    read_data::readoneval(c.i, f.locpos[c.k], f.loctyp[c.k], f.nloci, f.loctyp, f.locpos, f.ped,
                          c.allow, v, status);
    EXPECT_EQ(v, c.value) << "i " << c.i << " locus " << c.k;
    EXPECT_EQ(status, c.status) << "i " << c.i << " locus " << c.k;
  }
}

TEST(ReadData, ReadvalStopsAtTheFirstMissingValue) {
  const Fixture f;
  const std::vector<std::int32_t> list = {0, 18, 17, 19};
  std::vector<double> v(4, 42.0);
  int status = -1;
  read_data::readval(false, 2, 3, list, f.nloci, f.locpos, f.loctyp, f.ped, v, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(v[1], 10651067.0);
  EXPECT_EQ(v[2], 42.0);
  EXPECT_EQ(v[3], 42.0);

  read_data::readval(true, 2, 3, list, f.nloci, f.locpos, f.loctyp, f.ped, v, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(v[2], X);
  EXPECT_EQ(v[3], 20002.0);

  const std::vector<std::int32_t> all = {0, 17, 18, 19, 1, 14};
  std::vector<double> w(6, 0.0);
  read_data::readval(false, 1, 5, all, f.nloci, f.locpos, f.loctyp, f.ped, w, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(w, (std::vector<double>{0.0, 1.5, 120003, 10002, 1, 2}));
}

TEST(ReadData, ReadvalReadsNothingInAnInactivePedigree) {
  const Fixture f;
  const std::vector<std::int32_t> list = {0, 17};
  std::vector<double> v(2, 42.0);
  int status = -1;
  read_data::readval(true, 5, 1, list, f.nloci, f.locpos, f.loctyp, f.ped, v, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(v[1], 42.0);
}

TEST(ReadData, TemporaryVariablesShareOneSlot) {
  locus_data::cleanup_loci();
  locus_data::setup_loci(16);
  locus_data::nloci = 0;
  locus_data::setup_auto();
  ASSERT_EQ(locus_data::nloci, 16);

  Fixture f;  // phenotype columns: 2 in use, 2 allocated
  std::int32_t k = 0;
  int status = -1;
  addtmpvar("DOSE", f.ped, k, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(k, 17);
  EXPECT_EQ(locus_data::capacity(), 26);  // grown by 10
  EXPECT_EQ(locus_data::loc[17], text::pad("DOSE", 20));
  EXPECT_EQ(locus_data::loctyp[17], 9);
  EXPECT_EQ(locus_data::locpos[17], 3);
  EXPECT_EQ(f.ped.numcol[3], 3);  // the store grew by one column
  EXPECT_EQ(f.ped.numloc[3], 2);
  EXPECT_EQ(locus_data::nloci, 16);
  ped_class::plocus_el(f.ped, 5, 3) = 0.5;  // the new column is usable
  EXPECT_EQ(ped_class::plocus_el(f.ped, 1, 1), 1.5);

  addtmpvar("A_VERY_LONG_NAME_FOR_A_VARIABLE", f.ped, k, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(k, 17);
  EXPECT_EQ(locus_data::loc[17], "A_VERY_LONG_NAME_FOR");
  EXPECT_EQ(locus_data::locpos[17], 3);
  EXPECT_EQ(f.ped.numcol[3], 3);
  EXPECT_EQ(locus_data::capacity(), 26);
  locus_data::cleanup_loci();
}

TEST(ReadData, GetNotesPrefersTheSchemeLabels) {
  capture([] {
    if (scheme_lang::memsiz == 0) scheme_lang::init_scheme();
    iobuff::scheme_lin =
        text::pad("(define labels_bmi \"1=\\\"lean\\\" 2=\\\"heavy\\\"\")", iobuff::scheme_lin.size());
    scheme_lang::repl_scheme(3, 0);
  });
  const std::string notes = text::pad("1=a 2=b", 40);
  EXPECT_EQ(get_notes(text::pad("bmi", 20), notes, 40), text::pad("1=\"lean\" 2=\"heavy\"", 40));
  EXPECT_EQ(get_notes(text::pad("bmi", 20), notes, 5), "1=\"le");
  EXPECT_EQ(get_notes(text::pad("age", 20), notes, 40), notes);
  EXPECT_EQ(get_notes(text::pad("age", 20), notes, 50), text::pad("1=a 2=b", 50));
}

TEST(ReadData, GetNotesFindsLabelsOfNamesWithBracketsAndParentheses) {
  // Locus names may hold "[" or end in ")"; their labels are found by the
  // whole name, not read as an element or a closing parenthesis.
  if (scheme_lang::memsiz == 0) capture([] { scheme_lang::init_scheme(); });
  scheme_lang::define_global_string("labels_bmi(kg)", "1=\"lean\" 2=\"heavy\"");
  scheme_lang::define_global_string("labels_snp[2]", "1=\"AA\" 2=\"AB\"");
  scheme_lang::define_global_string("labels_snp", "1=\"wrong\"");
  const std::string notes = text::pad("1=a 2=b", 30);
  EXPECT_EQ(get_notes(text::pad("bmi(kg)", 20), notes, 30), text::pad("1=\"lean\" 2=\"heavy\"", 30));
  EXPECT_EQ(get_notes(text::pad("snp[2]", 20), notes, 30), text::pad("1=\"AA\" 2=\"AB\"", 30));
  EXPECT_EQ(get_notes(text::pad("bmi(", 20), notes, 30), notes);
  EXPECT_EQ(get_notes(text::pad("snp[3]", 20), notes, 30), notes);
}

TEST(ReadData, GetNotesWithoutLabels) {
  // Without a Scheme global of that name the annotation is the text.
  if (scheme_lang::memsiz == 0) capture([] { scheme_lang::init_scheme(); });
  EXPECT_EQ(get_notes(text::pad("sex", 20), text::pad("1=Male 2=Female", 40), 15),
            "1=Male 2=Female");
  EXPECT_EQ(get_notes(text::pad("sex", 20), std::string(40, ' '), 10), std::string(10, ' '));
}

}  // namespace
