// Pedigrees, individuals and their values from Scheme, on three small
// pedigrees of ten individuals with an affection, a quantitative trait and a
// marker.
#include <gtest/gtest.h>

#include <string>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/text.hpp"
#include "common/pedbuilder.hpp"
#include "scheme_prims_eval.hpp"
#include "foundations/basics.hpp"

using prims_test::Case;
using prims_test::error_of;
using prims_test::value_of;

namespace {

// Individuals are numbered across pedigrees in the order they are built: fam1 holds 1 to 4, fam2 5
// to 7 and fam3 8 to 10. Expected indices in the tests depend on this order. The pedigrees and the
// locus table are global and are rebuilt before each test.
class SchemePeds : public testing::Test {
 protected:
  void SetUp() override {
    prims_test::ensure_scheme();
    // The pedigrees of the previous test are released before new ones are built in the same
    // object.
    ped_class::cleanup_peds(pedigree_data::work);
    psfix::build(pedigree_data::work,
                 {{"fam1", {{"p1", "", "", 1}, {"p2", "", "", 2}, {"id3", "p1", "p2", 1}, {"id4", "p1", "p2", 2}}},
                  {"fam2", {{"q1", "", "", 1}, {"q2", "", "", 2}, {"id7", "q1", "q2", 1}}},
                  {"fam3", {{"r1", "", "", 1}, {"r2", "", "", 2}, {"r3", "r1", "r2", 2}}}},
                 2, 2);
    // The ID hash may still describe the previous test's pedigrees, so it is marked stale and will
    // be rebuilt at the next look-up.
    pedigree_data::hashtab.uptodate = false;
    if (!locus_data::allocated()) locus_data::setup_loci(40);
    locus_data::nloci = 0;
    locus_data::setup_auto();
    // The last argument is a column: aff and bmi use trait columns 1 and 2, and m1 starts at
    // genotype column 1. After the 16 automatic variables the three take slots 17 to 19.
    add("aff", 10, 1);
    add("bmi", 9, 2);
    add("m1", 1, 1);
    lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
    // Only these two values are set, so every other trait value in the fixture is missing.
    psfix::set_value(pedigree_data::work, "fam2", "id7", 2, 23.5);
    psfix::set_value(pedigree_data::work, "fam1", "p1", 1, 1.0);
  }
  // The counter is raised first because slots start at 1. The name becomes findable only when the
  // hash is built afterwards.
  static void add(const char* name, int type, int pos) {
    const auto k = static_cast<std::size_t>(++locus_data::nloci);
    locus_data::loc[k] = text::pad(name, 20);
    locus_data::loctyp[k] = type;
    locus_data::locpos[k] = pos;
  }
};

}  // namespace

TEST_F(SchemePeds, Accessors) {
  // Parents are given as indices, with 0 for a founder. An index out of range yields #f, but a
  // name or symbol that matches nothing is dropped by sex and father, so (father 3 "x" 999) is (1
  // #f). individual-name keeps a place for each argument instead. A missing trait value prints as
  // -9999 when individuals are named and as #f when the whole column is asked for. Locus numbers
  // leave out the automatic variables, so locus 2 is bmi.
  const Case cases[] = {
      {"(nobs)", "10"},
      {"(npeds)", "3"},
      {"(nactpeds)", "3"},
      {"(sex 5)", "\"m\""},
      {"(sex 5 6)", "(\"m\" \"f\")"},
      {"(sex 'a)", "()"},
      {"(sex 99 \"r3\")", "(#f \"f\")"},
      {"(father 3 \"x\" 999)", "(1 #f)"},
      {"(father)", "(0 0 1 1 0 0 5 0 0 8)"},
      {"(mother 7)", "(6)"},
      {"(imztwin 1)", "(0)"},
      {"(individual-pedigree 7 11)", "(2 #f)"},
      {"(individual-name 7 \"r1\" 0 'x)", "(\"id7\" \"r1\" #f #f)"},
      {"(individual-index \"id7\")", "(7)"},
      {"(pedigrees \"fam1\" 2 9)", "(\"fam1\" \"fam2\" #f)"},
      {"(pedigrees)", "(\"fam1\" \"fam2\" \"fam3\")"},
      {"(pedigree-size)", "(4 3 3)"},
      {"(pedigree-size \"fam2\" 7 'a)", "(3 #f #f)"},
      {"(pedigree-members 2 \"fam3\" 5)", "(5 6 7 8 9 10)"},
      {"(active-status)", "(1 1 1)"},
      {"(data \"bmi\" \"id7\")", "23.5000000000"},
      {"(data 2 7 1)", "(23.5000000000 -9999.00000000)"},
      {"(data \"aff\" 1 2)", "(1 -9999)"},
      {"(data \"aff\")", "(1 #f #f #f #f #f #f #f #f #f)"},
      {"(data \"m1\" 1)", "\"x/x\""},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.expr), c.expected) << c.expr;
  // Skipping applies to individuals only; an unknown locus stops the call.
  EXPECT_EQ(error_of("(data \"nosuch\" 1)"), "Expected locus name or index!");
}

TEST_F(SchemePeds, DetailedVerbosityNamesEachIndividualTaken) {
  // One line per valid individual argument: its place among the arguments,
  // its index and ID, and for data the locus's slot and name.
  const std::string sex = prims_test::run_eva("(sex 99 5 \"r3\")", 1);
  EXPECT_NE(sex.find(" ##  2 5 " + text::pad("q1", 25) + "\n"), std::string::npos) << sex;
  EXPECT_NE(sex.find(" ##  3 10 " + text::pad("r3", 25) + "\n"), std::string::npos) << sex;
  EXPECT_EQ(sex.find(" ##  1"), std::string::npos) << sex;
  EXPECT_NE(sex.find("(#f \"m\" \"f\")"), std::string::npos) << sex;

  const std::string data = prims_test::run_eva("(data \"bmi\" \"id7\")", 1);
  // 18 is the table slot of bmi, the 16 automatic variables plus 2, not the number 2 by which a
  // script would refer to it.
  EXPECT_NE(data.find(" ##  1 7 " + text::pad("id7", 25) + " 18 " + text::pad("bmi", 20) + "\n"),
            std::string::npos)
      << data;

  // Without arguments, at normal verbosity, and for other accessors: none.
  EXPECT_EQ(prims_test::run_eva("(sex)", 1).find("##"), std::string::npos);
  EXPECT_EQ(prims_test::run_eva("(sex 5 6)", 0).find("##"), std::string::npos);
  EXPECT_EQ(prims_test::run_eva("(father 3)", 1).find("##"), std::string::npos);
}

TEST_F(SchemePeds, Activity) {
  EXPECT_EQ(value_of("(set-active-status! 2 0)"), "#t");
  EXPECT_EQ(value_of("(nactpeds)"), "2");
  // Switching off a pedigree that is already inactive must not lower the count of active ones a
  // second time.
  EXPECT_EQ(value_of("(set-active-status! 2 0)"), "#t");
  EXPECT_EQ(value_of("(nactpeds)"), "2");
  // An individual of an inactive pedigree is not found by individual-index, though individual-name
  // still gives the ID for index 7.
  EXPECT_EQ(value_of("(individual-index \"id7\" 1)"), "(#f 1)");
  EXPECT_EQ(value_of("(individual-name 7)"), "(\"id7\")");
  EXPECT_EQ(value_of("(active-pedigrees)"), "(\"fam1\" \"fam3\")");
  // A number is checked for activity, so 2 gives #f, but a string comes back as it was given, even
  // when no such pedigree exists.
  EXPECT_EQ(value_of("(active-pedigrees 2 \"zz\" 3)"), "(#f \"zz\" \"fam3\")");
  // Without arguments the three members of fam2 are left out, which leaves seven values. The
  // parent indices are not renumbered: r3 still has father 8.
  EXPECT_EQ(value_of("(father)"), "(0 0 1 1 0 0 8)");
  EXPECT_EQ(value_of("(set-active-status! \"fam2\" 1)"), "#t");
  EXPECT_EQ(value_of("(nactpeds)"), "3");
  EXPECT_EQ(error_of("(set-active-status! 9 1)"), "Expected pedigree index and activity level!");
  EXPECT_EQ(error_of("(set-active-status! 1 'a)"), "Expected pedigree index and activity level!");
}

TEST_F(SchemePeds, GenotypesInOneOrderAndLettersInTheOneByteStore) {
  ped_class::Ped_data& w = pedigree_data::work;
  // The smaller allele is stored first, so 3/2 is kept as 2 and 3.
  EXPECT_EQ(value_of("(set-data! 3 \"m1\" \"3/2\")"), "#t");
  EXPECT_EQ(ped_class::glocus_el(w, 3, 1), 2);
  EXPECT_EQ(ped_class::glocus_el(w, 3, 2), 3);
  // A colon in place of the slash stores both alleles as negative numbers. The order still follows
  // their size without the sign, giving -2 and -3.
  EXPECT_EQ(value_of("(set-data! 3 \"m1\" \"3:2\")"), "#t");
  EXPECT_EQ(ped_class::glocus_el(w, 3, 1), -2);
  EXPECT_EQ(ped_class::glocus_el(w, 3, 2), -3);
  // A SNP of the one-byte store takes letters as the readers give them.
  const std::int32_t keep = ped_class::snpstorage;
  ped_class::snpstorage = 1;
  int status = 0;
  ped_class::expand_sgeno(2, w, status);
  ped_class::snpstorage = keep;
  ASSERT_EQ(status, 0);
  w.numloc[1] = 2;
  // The negative position selects the one-byte store, and get_geno below is called with the same
  // -1. Type 33 is a marker with the storage bit of 32 set.
  add("s", 33, -1);
  // add leaves the notes alone, so the allele pair of this SNP is written separately.
  locus_data::locnotes[static_cast<std::size_t>(locus_data::nloci)] = text::pad("[A/G]", 40);
  // s was added after the fixture built the hash, so the hash must be made again before s can be
  // found by name.
  lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
  EXPECT_EQ(value_of("(set-data! 7 \"s\" \"G/A\")"), "#t");
  std::int32_t a1 = 0, a2 = 0;
  ped_class::get_geno(7, -1, 0, w, a1, a2);
  // The alleles come back in ascending order although G/A was given. G/G below returns 10071
  // twice, so 10071 stands for G and 10065 for A.
  EXPECT_EQ(a1, 10065);
  EXPECT_EQ(a2, 10071);
  EXPECT_EQ(value_of("(set-data! 6 \"s\" \"G/G\")"), "#t");
  ped_class::get_geno(6, -1, 0, w, a1, a2);
  EXPECT_EQ(a1, 10071);
  EXPECT_EQ(a2, 10071);
}

TEST_F(SchemePeds, Setters) {
  ped_class::Ped_data& w = pedigree_data::work;
  // Affection is stored as a number: y becomes 2 and n becomes 1.
  EXPECT_EQ(value_of("(set-data! 7 \"aff\" \"y\")"), "#t");
  EXPECT_DOUBLE_EQ(ped_class::plocus_el(w, 7, 1), 2.0);
  EXPECT_EQ(value_of("(set-data! 7 \"aff\" \"n\")"), "#t");
  EXPECT_DOUBLE_EQ(ped_class::plocus_el(w, 7, 1), 1.0);
  EXPECT_EQ(value_of("(set-data! 7 \"m1\" \"1:2\")"), "#t");
  EXPECT_EQ(ped_class::glocus_el(w, 7, 1), -1);
  EXPECT_EQ(ped_class::glocus_el(w, 7, 2), -2);
  EXPECT_EQ(value_of("(set-data! 3 \"m1\" \"2/3\")"), "#t");
  EXPECT_EQ(value_of("(data \"m1\" 3)"), "\"2/3\"");
  EXPECT_EQ(value_of("(set-data! 3 \"bmi\" 19)"), "#t");
  EXPECT_DOUBLE_EQ(ped_class::plocus_el(w, 3, 2), 19.0);
  // The string x means missing. The value is stored as such, and #f here reports a missing result,
  // not a refused call. The same holds for set-sex! below.
  EXPECT_EQ(value_of("(set-data! 3 \"bmi\" \"x\")"), "#f");
  EXPECT_DOUBLE_EQ(ped_class::plocus_el(w, 3, 2), basics::missing_real);
  EXPECT_EQ(value_of("(set-sex! 7 \"x\")"), "#f");
  EXPECT_EQ(w.sex[7], basics::missing);
  // Sex may be given as a digit, but it has to be a string; the number 1 is refused in the errors
  // below.
  EXPECT_EQ(value_of("(set-sex! 7 \"2\")"), "#t");
  EXPECT_EQ(w.sex[7], 2);
  // An individual can be given by index or by a list of pedigree and individual ID, and both parts
  // of that list must be strings. The automatic variable sex is found by name but cannot be
  // written through set-data!.
  const Case errors[] = {
      {"(set-sex! 7 \"q\")", "Expected [mfx]!"},
      {"(set-sex! 7 1)", "Expected replacement sex string!"},
      {"(set-sex! 77 \"m\")", "Expected individual ID or index!"},
      {"(set-sex! '(1 \"id7\") \"m\")", "Expected pedigree and individual ID strings!"},
      {"(set-data! 7 \"aff\" \"q\")", "Expected [ynx]!"},
      {"(set-data! 7 \"bmi\" 'a)", "Expected a number!"},
      {"(set-data! 7 \"m1\" \"12\")", "Expected a genotype!"},
      {"(set-data! 7 \"sex\" 1)", "Cannot set computed variables!"},
      {"(set-data! 7 99 1)", "Expected locus name or index!"},
      {"(set-individual-name! 7 5)", "Expected replacement ID string!"},
      {"(set-pedigree-name! 7 5)", "Expected replacement pedigree ID string!"},
      {"(set-pedigree-name! 7 \"a\")", "Expected pedigree ID or index!"},
  };
  for (const Case& c : errors) EXPECT_EQ(error_of(c.expr), c.expected) << c.expr;
}

TEST_F(SchemePeds, RenamingRebuildsTheIdHash) {
  // This look-up makes sure the hash is built before the renaming, so an entry left over for the
  // old ID would show up in the next check.
  EXPECT_EQ(value_of("(individual-index \"id7\")"), "(7)");
  EXPECT_EQ(value_of("(set-individual-name! '(\"fam2\" \"id7\") \"id7b\")"), "#t");
  // The new ID leads to the same index 7, and the old one is gone.
  EXPECT_EQ(value_of("(individual-index \"id7b\" \"id7\")"), "(7 #f)");
  // A renamed pedigree is found under its new name by the pair look-up.
  EXPECT_EQ(value_of("(set-sex! '(\"fam2\" \"id7b\") \"f\")"), "#t");
  EXPECT_EQ(value_of("(set-pedigree-name! 2 \"famX\")"), "#t");
  EXPECT_EQ(value_of("(set-sex! '(\"famX\" \"id7b\") \"m\")"), "#t");
  // The old pedigree name must stop matching, even though the individual ID in the pair is still
  // right.
  EXPECT_EQ(error_of("(set-sex! '(\"fam2\" \"id7b\") \"m\")"), "Expected individual ID or index!");
  EXPECT_EQ(value_of("(pedigrees 2)"), "(\"famX\")");
}

// Marker m1: individuals 1-3 are 1/1, the others 2/2 (frequencies 0.3 and
// 0.7); affection: 1-4 unaffected, 5-10 affected.
class SchemeTables : public SchemePeds {
 protected:
  // The base set-up has to come first, because it creates the stores that the loop fills.
  void SetUp() override {
    SchemePeds::SetUp();
    ped_class::Ped_data& w = pedigree_data::work;
    for (int i = 1; i <= 10; ++i) {
      // Both alleles are equal, so every individual is homozygous: 3 of 10 carry 1/1, which gives
      // 6 of 20 alleles.
      const std::int16_t a = i <= 3 ? 1 : 2;
      ped_class::glocus_el(w, i, 1) = a;
      ped_class::glocus_el(w, i, 2) = a;
      ped_class::plocus_el(w, i, 1) = i <= 4 ? 1.0 : 2.0;
    }
  }
};

TEST_F(SchemeTables, AlleleFrequencies) {
  // With a marker alone the result is the list of alleles and the list of their frequencies. With
  // a grouping variable in front, the group labels come between them and there is one row of
  // frequencies per group.
  EXPECT_EQ(value_of("(allele-freqs \"m1\")"), "((\"1\" \"2\") (0.300000000000 0.700000000000))");
  // Males 1, 3 (1/1), 5, 7, 8 (2/2); females 2 (1/1), 4, 6, 9, 10 (2/2).
  EXPECT_EQ(value_of("(car (allele-freqs \"sex\" \"m1\"))"), "(\"1\" \"2\")");
  EXPECT_EQ(value_of("(length (cadr (allele-freqs \"sex\" \"m1\")))"), "2");
  // Two of the five males and one of the five females are 1/1, hence 0.4 and 0.2 for allele 1.
  EXPECT_EQ(value_of("(caddr (allele-freqs \"sex\" \"m1\"))"),
            "((0.400000000000 0.600000000000) (0.200000000000 0.800000000000))");
  // Each group is scaled by its own total, so each row sums to 1.
  EXPECT_EQ(value_of("(map (lambda (l) (apply + l)) (caddr (allele-freqs \"sex\" \"m1\")))"),
            "(1.00000000000 1.00000000000)");
  // The loci of the last tabulation stay in the working list.
  EXPECT_EQ(locus_data::locord[1], 1);
  EXPECT_EQ(locus_data::locord[2], locus_data::nloci);
  EXPECT_EQ(error_of("(allele-freqs \"bmi\")"), "Expected a marker locus!");
  // Loci are given as strings here: neither the number 3 nor the symbol m1 counts as a locus, so
  // nothing is left to tabulate.
  EXPECT_EQ(error_of("(allele-freqs 3 'm1)"), "No eligible loci!");
  EXPECT_EQ(value_of("(cadr (allele-freqs \"sex\" \"m1\"))"), "(\"1=Male\" \"2=Female\")");
}

TEST_F(SchemeTables, DataCounts) {
  EXPECT_EQ(value_of("(length (car (data-counts \"aff\")))"), "2");
  EXPECT_EQ(value_of("(cadr (data-counts \"aff\"))"), "(4 6)");
  // The counts run through the sexes within each affection value: unaffected males 1 and 3,
  // females 2 and 4, then affected males 5, 7, 8 and females 6, 9, 10.
  EXPECT_EQ(value_of("(cadr (data-counts \"aff\" \"sex\"))"), "(2 2 3 3)");
  EXPECT_EQ(error_of("(data-counts 3)"), "No eligible loci!");
  value_of("(data-counts \"aff\" \"sex\")");
  // The working list keeps the order of the arguments, aff in slot 17 before sex in slot 1.
  EXPECT_EQ(locus_data::locord[1], 17);
  EXPECT_EQ(locus_data::locord[2], 1);
  EXPECT_EQ(value_of("(car (data-counts \"aff\"))"), "(\"n\" \"y\")");
  // The labels join one value of each variable and stand in the same order as the counts, so the
  // first variable changes slowest.
  EXPECT_EQ(value_of("(car (data-counts \"aff\" \"sex\"))"),
            "(\"n 1=Male\" \"n 2=Female\" \"y 1=Male\" \"y 2=Female\")");
}
