// The Mendelian consistency check of nuclear families: parent-child and
// sibship inconsistencies, Y and X genotype errors, error dropping, the
// per-marker error rate, the family report and the error tables.
#include <gtest/gtest.h>

#include "common/pedbuilder.hpp"
#include "common/kvtest.hpp"

#include "checks/mendel_check.hpp"
#include "foundations/timelib.hpp"
#include "foundations/basics.hpp"

// The routines under test, by their plain names.
using namespace mendel_check;

namespace {

using namespace checks_fixture;
using kvtest::capture;

// The printed text of one run together with the two counters that check changes by reference. Both
// start at zero, so they hold what this run added.
struct Outcome {
  std::string out;
  std::int32_t ndiscard = 0, nproblems = 0;
};

// The call also writes to its arguments: error dropping removes genotypes from the dataset, and
// the error rates land in l.locstat. Tests therefore build a new dataset for a second run, and
// read locstat before another run with the same loci replaces it.
Outcome run_check(ped_class::Ped_data& w, Loci& l, std::int32_t errdrop, int plevel, int mode = 1) {
  Outcome r;
  r.out = capture([&] {
    check(mode, l.nloci, l.loc, l.loctyp, l.locpos, l.locnotes, l.locstat, w, errdrop, r.ndiscard,
          r.nproblems, plevel);
  });
  return r;
}

// Father 1/1, mother 1/1, daughter 1/2, and a consistent second family.
std::vector<Pedigree> bad_child() {
  // Allele 2 of F1's daughter occurs in neither parent. In F2 the parents 1/1 x 2/2 can only have
  // 1/2 children, so that family must pass.
  return {{"F1", {{"1", "0", "0", male, {{1, 1}}}, {"2", "0", "0", female, {{1, 1}}},
                  {"3", "1", "2", female, {{1, 2}}}}},
          {"F2", {{"1", "0", "0", male, {{1, 1}}}, {"2", "0", "0", female, {{2, 2}}},
                  {"3", "1", "2", male, {{1, 2}}}}}};
}

}  // namespace

TEST(Check, ChildOfHomozygousParentsWithForeignAlleleGivesFamilyReportAndTables) {
  auto w = dataset(bad_child(), 1);
  Loci l = loci({{"m1", 1}});
  const Outcome r = run_check(w, l, 0, 0);
  // The whole text is compared, so a change of spacing anywhere in the report shows up here.
  // Squares stand for males and round brackets for females. The two tables use different bases: F1
  // fails at 1 of 1 marker (100.0%), while m1 fails in 1 of 2 pedigrees (50.0%).
  const std::string expected =
      "\n"
      "NOTE:  inconsistency due child F1-3 at locus m1 {  1/2  }\n"
      "\n"
      "Locus \"m1\"\n"
      "------------------\n"
      "Sibship: F1-1 x F1-2\n"
      "\n"
      "Inconsistency between parent and child genotypes.\n"
      "\n" +
      b(24) + "[1]" + b(17) + "(2)\n" +
      b(24) + "1/1" + b(17) + "1/1\n" +
      b(25) + "|" + b(19) + "|\n" +
      b(25) + "+=========+=========+\n" +
      b(35) + "|\n" +
      b(35) + "|\n" +
      b(34) + "(3)\n" +
      b(34) + "1/2\n"
      "\n"
      "\n"
      "Pedigree         Loci with Mendel errors\n"
      "---------------  -----------------------\n"
      "F1" + b(22) + "1   100.0%\n"
      "\n"
      "Locus            Peds with Mendel errors\n"
      "---------------  -----------------------\n"
      "m1" + b(22) + "1    50.0% " + b(40) + "\n"
      "\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.nproblems, 1);
  EXPECT_EQ(r.ndiscard, 0);
  EXPECT_DOUBLE_EQ(l.locstat[1], 0.5);  // one of two pedigrees
  // Without error dropping nothing is removed; the held-out child is back.
  EXPECT_EQ(geno(w, 3), Genotype(1, 2));
  EXPECT_EQ(geno(w, 1), Genotype(1, 1));
}

TEST(Check, ErrorDroppingRemovesTheWholeFamilyAndCountsNoProblem) {
  auto w = dataset(bad_child(), 1);
  Loci l = loci({{"m1", 1}});
  // The parents' 1/1 genotypes go along with the child's 1/2, which makes three discarded. An
  // error resolved by dropping is counted in ndiscard and not in nproblems.
  const Outcome r = run_check(w, l, 2, -2);
  EXPECT_EQ(r.nproblems, 0);
  EXPECT_EQ(r.ndiscard, 3);
  for (std::int32_t i = 1; i <= 3; ++i) EXPECT_EQ(geno(w, i), Genotype(X, X)) << i;
  // Members are numbered across pedigrees: F1 holds 1 to 3 and F2 holds 4 to 6, so 6 is the child
  // of F2.
  EXPECT_EQ(geno(w, 6), Genotype(1, 2));  // the consistent family keeps its genotypes
}

TEST(Check, ErrorDroppingLeavesFilledInGenotypesAlone) {
  // Father 1/1 and child 2/2 clash whatever the mother is. Her negative alleles mark a filled-in
  // genotype, so only the two observed ones are dropped and counted.
  std::vector<Pedigree> p = {{"F", {{"1", "0", "0", male, {{1, 1}}}, {"2", "0", "0", female, {{-1, -1}}},
                                    {"3", "1", "2", female, {{2, 2}}}}}};
  auto w = dataset(p, 1);
  Loci l = loci({{"m1", 1}});
  const Outcome r = run_check(w, l, 2, -2);
  EXPECT_EQ(r.ndiscard, 2);
  EXPECT_EQ(geno(w, 2), Genotype(-1, -1));
}

TEST(Check, PrintLevelsChooseBetweenReportsLinesAndSilence) {
  Loci l = loci({{"m1", 1}});
  {
    auto w = dataset(bad_child(), 1);
    // Level -1 replaces the drawn family with one line for each of its three members, parents
    // included, and keeps the note about the child.
    const std::string out = run_check(w, l, 0, -1).out;
    EXPECT_NE(out.find("NOTE:  inconsistency due child F1-3"), std::string::npos);
    EXPECT_NE(out.find("F1-1 m1   1/1   Possible Mendelian error\n"
                       "F1-2 m1   1/1   Possible Mendelian error\n"
                       "F1-3 m1   1/2   Possible Mendelian error\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Sibship:"), std::string::npos);
  }
  {
    auto w = dataset(bad_child(), 1);
    // Level -2 loses the note as well, but the member lines and the closing tables remain.
    const std::string out = run_check(w, l, 0, -2).out;
    EXPECT_EQ(out.find("NOTE:"), std::string::npos);
    EXPECT_NE(out.find("Possible Mendelian error"), std::string::npos);
    EXPECT_NE(out.find("Loci with Mendel errors"), std::string::npos);
  }
}

TEST(Check, YMarkerErrorsDependOnGenotypeAndSex) {
  std::vector<Pedigree> p = {{"Y", {{"1", "0", "0", female, {{3, 4}}}, {"2", "0", "0", female, {{5, 5}}},
                                    {"3", "0", "0", male, {{5, 5}}}}}};
  auto w = dataset(p, 1);
  Loci l = loci({{"ym", 6}});
  const Outcome r = run_check(w, l, 0, 0);
  EXPECT_NE(r.out.find("\nERROR: Heterozygous genotype Y-1 at Y marker ym {  3/4  }\n\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Putative female Y-1"), std::string::npos);  // reported once, as heterozygous
  EXPECT_NE(r.out.find("\nERROR: Putative female Y-2 with genotype at Y marker ym {  5/5  }\n\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("Y-3"), std::string::npos);
  // One problem for each of the two females; the male with 5/5 is a valid carrier and adds none.
  EXPECT_EQ(r.nproblems, 2);

  // The same family with dropping on: both females lose their genotypes and the male keeps his.
  auto w2 = dataset(p, 1);
  const Outcome d = run_check(w2, l, 2, 0);
  EXPECT_EQ(d.nproblems, 0);
  EXPECT_EQ(d.ndiscard, 0);  // sex errors are dropped, not counted as discarded
  EXPECT_EQ(geno(w2, 1), Genotype(X, X));
  EXPECT_EQ(geno(w2, 2), Genotype(X, X));
  EXPECT_EQ(geno(w2, 3), Genotype(5, 5));
}

TEST(Check, SonsCarryTheirFathersY) {
  Loci l = loci({{"ym", 6}});
  struct Case {
    Genotype father, son;
    std::int32_t problems;
  };
  // An untyped father sets no test for his sons.
  for (const Case& c : {Case{{5, 5}, {5, 5}, 0}, Case{{5, 5}, {6, 6}, 1}, Case{{X, X}, {6, 6}, 0}}) {
    // The mother is untyped, and a Y marker does not pass through her anyway, so the count depends
    // on father and son alone.
    std::vector<Pedigree> p = {{"Y", {{"1", "0", "0", male, {c.father}}, {"2", "0", "0", female, {}},
                                      {"3", "1", "2", male, {c.son}}}}};
    auto w = dataset(p, 1);
    EXPECT_EQ(run_check(w, l, 0, -2).nproblems, c.problems) << c.son.first;
  }
}

TEST(Check, XLinkedSexErrorsAndSons) {
  Loci l = loci({{"xm", 2}});
  {
    std::vector<Pedigree> p = {{"X", {{"1", "0", "0", male, {{1, 2}}}, {"2", "0", "0", unknown, {{3, 3}}}}}};
    auto w = dataset(p, 1);
    const Outcome r = run_check(w, l, 0, 0);
    EXPECT_NE(r.out.find("\nERROR: Heterozygous male X-1 at X-linked locus xm {  1/2  }\n\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nNOTE:  Unspecified sex for X-2 at X-linked locus xm {  3/3  }\n\n"), std::string::npos);
    // The member of unknown sex gets a note but is not counted; the one problem is the
    // heterozygous male.
    EXPECT_EQ(r.nproblems, 1);
  }
  // A male's single X allele is written twice, so 3/3 stands for one allele 3. In the last case
  // the son's 1 equals his father's allele, but he has his X from his mother, and 2/3 cannot
  // supply a 1.
  struct Case {
    Genotype father, mother, son;
    std::int32_t problems;
  };
  // A son is matched against his mother only.
  for (const Case& c : {Case{{1, 1}, {X, X}, {2, 2}, 0}, Case{{1, 1}, {2, 3}, {3, 3}, 0},
                        Case{{1, 1}, {2, 3}, {1, 1}, 1}}) {
    std::vector<Pedigree> p = {{"X", {{"1", "0", "0", male, {c.father}}, {"2", "0", "0", female, {c.mother}},
                                      {"3", "1", "2", male, {c.son}}}}};
    auto w = dataset(p, 1);
    EXPECT_EQ(run_check(w, l, 0, -2).nproblems, c.problems) << c.son.first << " " << c.mother.first;
  }
}

TEST(Check, HeterozygousXFatherAndTwoMaternalAllelesMakeFourAlleles) {
  std::vector<Pedigree> p = {{"X", {{"1", "0", "0", male, {{1, 2}}}, {"2", "0", "0", female, {{3, 4}}},
                                    {"3", "1", "2", female, {{1, 3}}}}}};
  Loci l = loci({{"xm", 2}});
  auto w = dataset(p, 1);
  const Outcome r = run_check(w, l, 0, 0);
  // At an X-linked marker a father has one allele and a mother two, so a family can show three at
  // most. Here 1, 2, 3 and 4 appear, and the message is the one also used for autosomal sibships.
  EXPECT_NE(r.out.find("More than 4 alleles segregating in nuclear family."), std::string::npos);
  EXPECT_NE(r.out.find("\nX-linked locus \"xm\"\n---------\n"), std::string::npos);
  EXPECT_EQ(r.nproblems, 2);  // the heterozygous male and the sibship
  // With dropping on the father's genotype goes first, leaving two alleles.
  auto w2 = dataset(p, 1);
  const Outcome d = run_check(w2, l, 2, 0);
  EXPECT_EQ(d.out.find("More than 4 alleles"), std::string::npos);
  // Zero shows that the sibship itself passed: had it failed, the genotypes of mother and daughter
  // would have been dropped and counted. With the father blanked, he can be the source of the
  // daughter's 1.
  EXPECT_EQ(d.ndiscard, 0);
}

TEST(Check, SibshipsWithoutTypedParentsAreTestedFromTwoChildren) {
  Loci l = loci({{"m1", 1}});
  struct Case {
    std::vector<Genotype> children;
    std::string message;  // empty: consistent
  };
  // In the third case a homozygous child needs its allele from both parents, so three different
  // homozygotes would need three alleles in each parent. The fourth shows six alleles, where two
  // parents carry four at most.
  const std::vector<Case> cases = {
      {{{1, 2}}, ""},                                 // one typed child is never tested
      {{{1, 2}, {3, 4}}, ""},                         // parents 1/3 x 2/4
      {{{1, 1}, {2, 2}, {3, 3}}, "Inconsistency between sibling genotypes."},
      {{{1, 2}, {3, 4}, {5, 6}}, "More than 4 alleles segregating in nuclear family."},
  };
  for (const Case& c : cases) {
    Pedigree p{"S", {{"1", "0", "0", male, {}}, {"2", "0", "0", female, {}}}};
    // Children are numbered from 3, after the two untyped parents.
    for (std::size_t j = 0; j < c.children.size(); ++j)
      p.members.push_back({std::to_string(j + 3), "1", "2", female, {c.children[j]}});
    auto w = dataset({p}, 1);
    const Outcome r = run_check(w, l, 0, 0);
    if (c.message.empty()) {
      EXPECT_EQ(r.nproblems, 0) << r.out;
    } else {
      EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
      // Only a lower bound is asked for, so the test does not fix how many problems one bad
      // sibship adds.
      EXPECT_GE(r.nproblems, 1);
    }
  }
}

TEST(Check, NuchekAndShipconOnSmallFamilies) {
  const std::vector<std::int32_t> alleles = {0, 1, 2, 3};
  // Element 0 is filler, as children and alleles are counted from 1. The two children are
  // therefore 1/3 and 2/3.
  std::vector<std::int32_t> c1 = {0, 1, 2}, c2 = {0, 3, 3}, hemi = {0, 0, 0};
  // Starting at -1 proves that nuchek sets the result itself, since a consistent family must give
  // 0.
  int bad = -1;
  // Father 1/2 typed; the mother must be 3/x.
  nuchek(false, 1, 1, 2, X, X, 2, c1, c2, hemi, 3, alleles, bad);
  EXPECT_EQ(bad, 0);
  // Parents 1/2 x 3/3 yield both children. With a 1/1 father, as in the next call, the child 2/3
  // has no source for its 2.
  EXPECT_TRUE(shipcon(1, 2, 3, 3, 2, c1, c2, hemi));
  EXPECT_FALSE(shipcon(1, 1, 3, 3, 2, c1, c2, hemi));
  // Children 1/1 and 2/2 with mother 1/1: no father explains the second.
  c1 = {0, 1, 2};
  c2 = {0, 1, 2};
  // The allele count falls to 2 along with the children's alleles, though the list passed still
  // ends in a 3.
  nuchek(false, 2, X, X, 1, 1, 2, c1, c2, hemi, 2, alleles, bad);
  EXPECT_EQ(bad, 1);
  // True when the two genotypes share an allele: 1/2 and 2/5 have the 2 in common, 1/2 and 3/4
  // have none.
  EXPECT_TRUE(opcon(1, 2, 2, 5));
  EXPECT_FALSE(opcon(1, 2, 3, 4));
}

TEST(Check, RateAndTablesFollowPedigreeCountAndPrintLevel) {
  // Ten pedigrees, one with an error at one marker: at print level 0 the
  // tables need counts of 2 or more.
  std::vector<Pedigree> peds;
  // Only P4's daughter gets a 2, which neither of her 1/1 parents has; m2 is faultless throughout.
  for (int k = 1; k <= 10; ++k)
    peds.push_back({"P" + std::to_string(k), {{"1", "0", "0", male, {{1, 1}, {1, 1}}},
                                              {"2", "0", "0", female, {{1, 1}, {1, 1}}},
                                              {"3", "1", "2", female, {{1, k == 4 ? 2 : 1}, {1, 1}}}}});
  Loci l = loci({{"m1", 1}, {"m2", 1}});
  {
    auto w = dataset(peds, 2);
    const Outcome r = run_check(w, l, 0, 0);
    EXPECT_EQ(r.out.find("Loci with Mendel errors"), std::string::npos);
    // The tables are held back, but the note that no errors were found must not appear in their
    // place. The rates are stored regardless of what is printed.
    EXPECT_EQ(r.out.find("No nuclear family"), std::string::npos);
    EXPECT_DOUBLE_EQ(l.locstat[1], 0.1);
    EXPECT_DOUBLE_EQ(l.locstat[2], 0.0);
  }
  {
    auto w = dataset(peds, 2);
    // Level 1 lists a count of 1 too: P4 fails at 1 of 2 markers (50.0%) and m1 in 1 of 10
    // pedigrees (10.0%). A marker without errors, such as m2, gets no row.
    const Outcome r = run_check(w, l, 0, 1);
    EXPECT_NE(r.out.find("P4" + b(22) + "1    50.0%\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("m1" + b(22) + "1    10.0% "), std::string::npos);
    EXPECT_EQ(r.out.find("\nm2 "), std::string::npos);
  }
  // No errors at all: the note names the first and last marker of the list.
  peds[3].members[2].g[0] = {1, 1};
  // P4 is peds[3], and correcting its daughter removes the only error. The dataset has to be built
  // again to take up the change.
  auto w = dataset(peds, 2);
  // Equal counts: the two markers may come in either order.
  const std::string out = run_check(w, l, 0, 1).out;
  EXPECT_TRUE(out.find("No nuclear family level Mendelian errors detected for m1 .. m2.\n") != std::string::npos ||
              out.find("No nuclear family level Mendelian errors detected for m2 .. m1.\n") != std::string::npos)
      << out;
}

TEST(Check, ModeZeroSkipsInactivePedigreesAndUnlistedLociKeepTheirValue) {
  auto peds = bad_child();
  // The faulty family F1 is made inactive, so mode 0 sees only F2.
  peds[0].actset = -1;
  auto w = dataset(peds, 2);
  Loci l = loci({{"m1", 1}, {"q", 9}});
  const Outcome r = run_check(w, l, 0, 0, 0);
  EXPECT_EQ(r.nproblems, 0);
  // Zero means examined and found without error; the trait q was never examined and holds the
  // missing value instead.
  EXPECT_DOUBLE_EQ(l.locstat[1], 0.0);
  EXPECT_DOUBLE_EQ(l.locstat[2], basics::missing_real);
}

TEST(Check, NoMarkersOrNoPedigrees) {
  // A quantitative trait, and a locus of code 1 plus 16, which is not taken as a marker either.
  // The note about this appears at level 1 and is silent at level 0.
  Loci traits = loci({{"q", 9}, {"d", 1 + 16}});
  auto w = dataset(bad_child(), 2);
  EXPECT_EQ(run_check(w, traits, 0, 1).out, "NOTE: No eligible markers to be checked for errors.\n");
  EXPECT_EQ(run_check(w, traits, 0, 0).out, "");
  auto empty = dataset({}, 1);
  Loci l = loci({{"m1", 1}});
  EXPECT_EQ(run_check(empty, l, 0, 0).out, "\nNo pedigrees!\n");
  // Without pedigrees there is no rate to compute, so the entry stays missing and does not become
  // 0.
  EXPECT_DOUBLE_EQ(l.locstat[1], basics::missing_real);
}

TEST(Check, PendingInterruptStopsAfterTheCurrentPedigree) {
  auto peds = bad_child();
  std::swap(peds[0], peds[1]);  // the faulty family second
  auto w = dataset(peds, 1);
  Loci l = loci({{"m1", 1}});
  // The flag is raised before the run starts, so check finishes the first pedigree, the consistent
  // F2, and never reaches F1.
  interrupt::irupt = 1;
  const Outcome r = run_check(w, l, 0, -2);
  // The flag is global; left at 1 it would cut short the runs of later tests.
  interrupt::irupt = 0;
  EXPECT_EQ(r.nproblems, 0);
  // An interrupted run still stores a rate, here from the one pedigree it covered.
  EXPECT_DOUBLE_EQ(l.locstat[1], 0.0);
}

TEST(Check, LargeSibshipsAreDrawnOneChildPerLine) {
  Pedigree p{"B", {{"1", "0", "0", male, {{1, 1}}}, {"2", "0", "0", female, {{1, 1}}}}};
  // Thirteen children, too many to draw side by side. The 2 given to kid9 is needed to make the
  // family inconsistent, because only then is it drawn.
  for (int j = 3; j <= 15; ++j) p.members.push_back({"kid" + std::to_string(j), "1", "2", male, {{1, j == 9 ? 2 : 1}}});
  auto w = dataset({p}, 1);
  Loci l = loci({{"m1", 1}});
  const std::string out = run_check(w, l, 0, 0).out;
  // The genotypes start in one column whatever the length of the name: 4 + 7 for kid3, 5 + 6 for
  // kid15. The blank line after kid15 closes the list.
  EXPECT_NE(out.find("\n" + b(28) + "kid3" + b(7) + "1/1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n" + b(28) + "kid9" + b(7) + "1/2\n"), std::string::npos);
  EXPECT_NE(out.find("\n" + b(28) + "kid15" + b(6) + "1/1\n\n"), std::string::npos);
}

TEST(Check, TwoChildrenAreDrawnAroundTheMiddle) {
  std::vector<Pedigree> p = {{"F", {{"1", "0", "0", male, {{1, 1}}}, {"2", "0", "0", female, {{1, 1}}},
                                    {"3", "1", "2", male, {{1, 1}}}, {"4", "1", "2", female, {{2, 2}}}}}};
  auto w = dataset(p, 1);
  Loci l = loci({{"m1", 1}});
  // Only child 4 is at fault, yet both are drawn. The middle plus sign stands at column 36, where
  // the line to a single child runs down.
  const std::string out = run_check(w, l, 0, 0).out;
  // s = 28: children at columns 31 and 41.
  EXPECT_NE(out.find("\n" + b(30) + "+----+----+\n" + b(30) + "|" + b(9) + "|\n" + b(29) + "[3]" + b(7) +
                     "(4)\n" + b(29) + "1/1" + b(7) + "2/2\n"),
            std::string::npos)
      << out;
}
