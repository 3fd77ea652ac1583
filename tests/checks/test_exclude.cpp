// Genotype elimination: legal genotype sets, multigenerational
// inconsistencies with their reports, the pooled allele, imputation at
// modes 0 to 3, X-linked markers and MZ twins.
#include <gtest/gtest.h>

#include "common/pedbuilder.hpp"
#include "common/kvtest.hpp"

#include "checks/genotype_elimination.hpp"
#include "checks/mendel_check.hpp"
#include "dataset/allele_frequencies.hpp"

using allele_frequencies::freq_unweighted;

// The routines under test, by their plain names.
using namespace genotype_elimination;
using namespace mendel_check;

namespace {

using namespace checks_fixture;
using kvtest::capture;

// The result of one elimination run. The counters are handed to exclude_onelocus by reference and
// start at 0, so they hold the figures of that run alone.
struct Outcome {
  std::string out;
  std::int32_t nproblems = 0, nimputed = 0;
};

// The data set is changed in place: tests call this first and then read the stored genotypes from
// the same w. The type defaults to 1, an autosomal marker.
Outcome onelocus(ped_class::Ped_data& w, int mode, int plevel, std::int32_t type = 1) {
  Outcome r;
  r.out = capture([&] { exclude_onelocus(mode, 1, "m", type, w, r.nproblems, r.nimputed, plevel); });
  return r;
}

// Grandparents 1/1 x 1/1, their untyped son 4 married to 3 (2/2), and a
// grandson 2/2: each nuclear family alone is fine.
std::vector<Pedigree> grandparent_conflict() {
  // Member 4 can only be 1/1, as both his parents are, while his son 5 needs a 2 from each parent.
  // The conflict shows only when what the grandparents allow is carried down to the next family.
  return {{"P", {{"1", "0", "0", male, {{1, 1}}}, {"2", "0", "0", female, {{1, 1}}},
                 {"3", "0", "0", female, {{2, 2}}}, {"4", "1", "2", male, {}},
                 {"5", "4", "3", male, {{2, 2}}}}}};
}

// Entries are numbered from 1, and only the first count[m] belong to the current set. Their order
// is kept, so the tests that compare the result also fix the order of the genotypes.
std::vector<Genotype> set_of(const Member_table& mt, const Genotype_sets& gs, std::int32_t m) {
  std::vector<Genotype> v;
  for (std::int32_t e = 1; e <= mt.count[static_cast<std::size_t>(m)]; ++e) v.emplace_back(gs.a1(m, e), gs.a2(m, e));
  return v;
}

}  // namespace

TEST(Exclude, GrandparentGrandchildConflictIsFoundAndReported) {
  auto w = dataset(grandparent_conflict(), 1);
  // The nuclear-family check cannot see it.
  {
    // The check gets a data set of its own, so w reaches the elimination below unchanged.
    auto w2 = dataset(grandparent_conflict(), 1);
    Loci l = loci({{"m", 1}});
    std::int32_t nd = 0, np = 0;
    capture([&] { check(1, l.nloci, l.loc, l.loctyp, l.locpos, l.locnotes, l.locstat, w2, 0, nd, np, -2); });
    EXPECT_EQ(np, 0);
  }
  const Outcome r = onelocus(w, 3, 0);
  // In the drawing males stand in square brackets and females in round ones, and x/x marks an
  // untyped person. The father is untyped but listed as "Problem 1/1": that is the set his own
  // parents leave him, and it cannot produce the child's 2/2.
  const std::string expected =
      "\n"
      "NOTE:  Mendelian inconsistency in pedigree P at locus \"m\".\n"
      "\n"
      "Locus \"m\"\n"
      "------------------\n"
      "Sibship: P-4 x P-3\n"
      "\n"
      "Multigenerational inconsistency between genotypes.\n"
      "\n" +
      b(19) + "[1]" + b(7) + "(2)" + b(4) + "\n" +
      b(19) + "1/1" + b(7) + "1/1" + b(2) + "\n" +
      b(20) + "|" + b(9) + "|\n" +
      b(20) + "+====+====+\n" +
      b(25) + "|\n" +
      b(24) + "[4]" + b(17) + "(3)\n" +
      b(24) + "x/x" + b(17) + "2/2\n" +
      b(25) + "|" + b(19) + "|\n" +
      b(25) + "+=========+=========+\n" +
      b(35) + "|\n" +
      b(35) + "|\n" +
      b(34) + "[5]\n" +
      b(34) + "2/2\n"
      "\n"
      "ID         Count    Problem phenosets\n"
      "---------- -------- -----------------\n"
      "\n"
      "Paternal Gparents\n"
      "1" + b(13) + "Typed 1/1\n"
      "2" + b(13) + "Typed 1/1\n"
      "\n"
      "Maternal Gparents\n"
      "\n"
      "Father\n"
      "4" + b(11) + "Problem 1/1\n"
      "\n"
      "Mother\n"
      "3" + b(13) + "Typed 2/2\n"
      "\n"
      "Children\n"
      "5" + b(13) + "Typed 2/2\n"
      "\n"
      "Parent P-4 cannot carry the \"2\" allele found in child P-5.\n"
      "\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.nproblems, 2);  // both parents' sets emptied
  // Nothing counts as imputed, although all five genotypes are overwritten, the typed ones
  // included: member 3 loses 2/2 and ends as -1/-1.
  EXPECT_EQ(r.nimputed, 0);
  // The inconsistent pedigree is given one filled-in state.
  for (std::int32_t i = 1; i <= 5; ++i) EXPECT_EQ(geno(w, i), Genotype(-1, -1)) << i;
}

TEST(Exclude, InconsistencyIsCountedSilentlyBelowPrintLevelMinusOne) {
  auto w = dataset(grandparent_conflict(), 1);
  // Mode 0 at print level -2 gives the same count of 2 as mode 3 at level 0 in the test above, so
  // neither argument affects how problems are counted here.
  const Outcome r = onelocus(w, 0, -2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.nproblems, 2);
}

TEST(Exclude, UntypedFounderCoupleKeepsOnlyGenotypesThatMakeBothChildren) {
  // The children share no allele, so each parent must hold one of 11 and 12 for the first child
  // and one of 13 and 14 for the second. That leaves four genotypes for each parent, for example
  // 11/13 for one with 12/14 for the other.
  std::vector<Pedigree> p = {{"C", {{"1", "0", "0", male, {}}, {"2", "0", "0", female, {}},
                                    {"3", "1", "2", female, {{11, 12}}}, {"4", "1", "2", female, {{13, 14}}}}}};
  auto w = dataset(p, 1);
  alleles_class::Allele_data buf;
  // The allele frequencies come first and the genotype frequencies are worked out from them in the
  // next call. Both steps precede exclude_oneped, which receives the filled buffer.
  freq(1, 1, freq_unweighted, w, buf);
  alleles_class::calc_gtp_freqs(buf);
  // Kind 1 stores allele codes in the sets and kind 0 stores positions in the frequency table, so
  // the same parent genotype reads 11/13 in one pass and 1/3 in the other. Both passes can share w
  // because mode 0 writes no genotypes back.
  for (int kind : {1, 0}) {
    Member_table mt;
    Genotype_sets gs;
    std::int32_t np = 0, ni = 0;
    exclude_oneped(0, kind, "m", 1, false, 1, w, buf, mt, gs, np, ni, 0);
    EXPECT_EQ(np, 0);
    // Codes, or positions 1..4 of the codes 11..14.
    const std::int32_t o = kind == 1 ? 10 : 0;
    const std::vector<Genotype> parents = {{o + 1, o + 3}, {o + 1, o + 4}, {o + 2, o + 3}, {o + 2, o + 4}};
    EXPECT_EQ(set_of(mt, gs, 1), parents) << kind;
    EXPECT_EQ(set_of(mt, gs, 2), parents) << kind;
    EXPECT_EQ(set_of(mt, gs, 3), (std::vector<Genotype>{{o + 1, o + 2}}));
  }
  EXPECT_EQ(geno(w, 1), Genotype(X, X));  // mode 0 imputes nothing
}

TEST(Exclude, UnseenAllelesArePooled) {
  // Pedigree A carries 2, 3 and 4; pedigree B sees only allele 1.
  std::vector<Pedigree> p = {
      {"A", {{"1", "0", "0", male, {{3, 3}}}, {"2", "0", "0", female, {{2, 4}}}, {"3", "1", "2", male, {{3, 4}}}}},
      {"B", {{"1", "0", "0", male, {}}, {"2", "0", "0", female, {{1, 1}}}, {"3", "1", "2", male, {{1, 1}}}}}};
  auto w = dataset(p, 1);
  alleles_class::Allele_data buf;
  // The frequencies are plain counts over all typed people, children included. Ten alleles are
  // seen: four 1s, one 2, three 3s and two 4s.
  freq(1, 1, freq_unweighted, w, buf);  // 1: 0.4, 2: 0.1, 3: 0.3, 4: 0.2
  alleles_class::calc_gtp_freqs(buf);
  Member_table mt;
  Genotype_sets gs;
  std::int32_t np = 0, ni = 0;
  const std::string out = capture([&] {
    // Only pedigree 2 is worked on, so alleles 2, 3 and 4 do not occur in it and are merged into
    // one, printed as "+". The son is 1/1 and needs a 1 from his father, which rules out +/+ and
    // leaves 1/1 and 1/+.
    exclude_oneped(1, 1, "m", 1, false, 2, w, buf, mt, gs, np, ni, 0);
    wrset("m", 2, w, mt, gs);
  });
  EXPECT_EQ(out,
            "\n"
            "Phenosets for locus \"m\" in pedigree B" + b(24) + "\n"
            "ID             Count    Legal Genotypes\n"
            "-------------- -------- ---------------\n"
            "1" + b(13) + "        2 1/1 1/+\n"
            "2" + b(13) + "        1 1/1\n"
            "3" + b(13) + "        1 1/1\n"
            "\n");
  // Mode 1 fills in a genotype only when a single one is left. The father still has two, so he
  // remains untyped.
  EXPECT_EQ(ni, 0);
  // Sequentially the father takes the likelier genotype: 1/+ (2 x 0.4 x 0.3,
  // the pooled allele standing for 3) over 1/1 (0.16).
  auto w2 = dataset(p, 1);
  const std::string seq = capture([&] {
    std::int32_t np2 = 0, ni2 = 0;
    exclude_oneped(3, 1, "m", 1, false, 2, w2, buf, mt, gs, np2, ni2, 1);
  });
  EXPECT_NE(seq.find("Starting B-1 as 1/10043\n"), std::string::npos) << seq;
  // Record 4 is the father in B, after the three members of A. The pooled allele is stored under
  // its own code, with the minus sign that mode 3 gives to filled-in alleles.
  EXPECT_EQ(geno(w2, 4), Genotype(-1, -pooled_allele));
}

TEST(Exclude, ModesDecideHowAUniqueGenotypeIsStored) {
  // Father untyped; mother 1/1 with children 1/1 and 1/2: he must be 1/2.
  std::vector<Pedigree> p = {{"P", {{"1", "0", "0", male, {}}, {"2", "0", "0", female, {{1, 1}}},
                                    {"3", "1", "2", male, {{1, 1}}}, {"4", "1", "2", male, {{1, 2}}}}}};
  struct Case {
    int mode;
    Genotype stored;
    std::int32_t imputed;
  };
  // Mode 0 leaves the father missing and counts nothing. Modes 1 and 2 store 1/2 as if it had been
  // observed, and mode 3 stores it with negative codes, which keep it distinguishable from real
  // data.
  for (const Case& c : {Case{0, {X, X}, 0}, Case{1, {1, 2}, 1}, Case{2, {1, 2}, 1}, Case{3, {-1, -2}, 1}}) {
    // Each mode needs fresh data, because the genotype stored by an earlier mode would make the
    // father typed.
    auto w = dataset(p, 1);
    const Outcome r = onelocus(w, c.mode, 1);
    EXPECT_EQ(geno(w, 1), c.stored) << c.mode;
    EXPECT_EQ(r.nimputed, c.imputed);
    EXPECT_EQ(r.nproblems, 0);
    if (c.mode > 0) {
      EXPECT_NE(r.out.find("\nNOTE:  Imputed individual P-1 at locus \"m\" to be   1/2  \n\n"), std::string::npos)
          << r.out;
    }
  }
}

TEST(Exclude, SequentialImputationFillsEveryMemberConsistently) {
  // The typed members tie the generations together: 7 is 2/3 and her mother 3 is 3/4, so the 3
  // comes from the mother and 4 must carry a 2, which he in turn has from 1 or 2.
  std::vector<Pedigree> p = {
      {"S", {{"1", "0", "0", male, {}}, {"2", "0", "0", female, {}}, {"3", "0", "0", female, {{3, 4}}},
             {"4", "1", "2", male, {}}, {"5", "1", "2", female, {{1, 2}}}, {"6", "4", "3", male, {}},
             {"7", "4", "3", female, {{2, 3}}}, {"8", "4", "3", female, {}}}}};
  auto w = dataset(p, 1);
  const Outcome r = onelocus(w, 3, 1);
  EXPECT_EQ(r.nproblems, 0);
  // The formerly untyped members are recognised by negative codes, whereas a typed member such as
  // 5 keeps positive ones.
  for (std::int32_t i : {1, 2, 4, 6, 8}) EXPECT_LT(geno(w, i).first, 0) << i;
  EXPECT_EQ(geno(w, 5), Genotype(1, 2));
  // Genotypes that are legal one by one need not fit together as a family. Choices made for
  // parents and children must also agree with each other, which is what this call tests.
  expect_mendelian(w);
  EXPECT_NE(r.out.find("Starting S-1 as "), std::string::npos);
}

TEST(Exclude, XLinkedUntypedMalesAreHomozygousAndSonsDoNotRestrictFathers) {
  // A father passes his X to his daughters and not to his sons, so the son typed 1/1 says nothing
  // about him and both 1/1 and 2/2 remain. The untyped son may have either allele of his 1/2
  // mother. Males have one copy, written as two equal alleles.
  std::vector<Pedigree> p = {{"X", {{"1", "0", "0", male, {}}, {"2", "0", "0", female, {{1, 2}}},
                                    {"3", "1", "2", male, {{1, 1}}}, {"4", "1", "2", male, {}}}}};
  auto w = dataset(p, 1);
  alleles_class::Allele_data buf;
  freq(1, 2, freq_unweighted, w, buf);
  alleles_class::calc_gtp_freqs(buf);
  Member_table mt;
  Genotype_sets gs;
  std::int32_t np = 0, ni = 0;
  exclude_oneped(0, 1, "m", 1, true, 1, w, buf, mt, gs, np, ni, 0);
  EXPECT_EQ(np, 0);
  EXPECT_EQ(set_of(mt, gs, 1), (std::vector<Genotype>{{1, 1}, {2, 2}}));
  EXPECT_EQ(set_of(mt, gs, 4), (std::vector<Genotype>{{1, 1}, {2, 2}}));
  // A daughter 2/2 does restrict him.
  p[0].members.push_back({"5", "1", "2", female, {{2, 2}}});
  auto w2 = dataset(p, 1);
  // The frequencies in buf come from the data set without the daughter. They can be used again
  // because she adds no new allele. She is 2/2 and must have one 2 from her father, which removes
  // 1/1 from his set.
  exclude_oneped(0, 1, "m", 1, true, 1, w2, buf, mt, gs, np, ni, 0);
  EXPECT_EQ(set_of(mt, gs, 1), (std::vector<Genotype>{{2, 2}}));
}

TEST(Exclude, UntypedMzTwinTakesHisCoTwinsGenotype) {
  for (bool later_typed : {false, true}) {
    // The last field of t2 names his co-twin by ID. From the parents alone, 1/2 and 3/4, he could
    // be 1/3, 1/4, 2/3 or 2/4, so it is the link to his twin that makes the genotype unique.
    Member t1{"3", "1", "2", male, {{1, 3}}}, t2{"4", "1", "2", male, {}, {}, "3"};
    // Swapping the genotypes covers both orders: the typed twin is listed before the untyped one
    // in the first pass and after him in the second.
    if (later_typed) std::swap(t1.g, t2.g);
    std::vector<Pedigree> p = {{"T", {{"1", "0", "0", male, {{1, 2}}}, {"2", "0", "0", female, {{3, 4}}}, t1, t2}}};
    auto w = dataset(p, 1);
    const Outcome r = onelocus(w, 1, 0);
    EXPECT_EQ(r.nimputed, 1) << later_typed;
    EXPECT_EQ(geno(w, 3), Genotype(1, 3));
    EXPECT_EQ(geno(w, 4), Genotype(1, 3));
  }
}

TEST(Exclude, NoOrOneObservedAlleleFillsEveryoneNotObserved) {
  // The 5/5 in B does not count as observed because that pedigree is inactive, so the active
  // members are filled with allele 1 and not with 5. This happens even at mode 0, which otherwise
  // imputes nothing.
  std::vector<Pedigree> none = {{"A", {{"1", "0", "0", male, {}}, {"2", "0", "0", female, {}}, {"3", "1", "2", male, {}}}},
                                {"B", {{"1", "0", "0", male, {{5, 5}}}}, -1}};
  auto w = dataset(none, 1);
  const Outcome r = onelocus(w, 0, 0);
  EXPECT_EQ(r.out, "");
  for (std::int32_t i = 1; i <= 3; ++i) EXPECT_EQ(geno(w, i), Genotype(-1, -1));
  EXPECT_EQ(geno(w, 4), Genotype(5, 5));  // observed in an inactive pedigree: kept

  std::vector<Pedigree> one = {{"A", {{"1", "0", "0", male, {{3, 3}}}, {"2", "0", "0", female, {}}, {"3", "1", "2", male, {}}}},
                               {"B", {{"1", "0", "0", male, {}}}, -1}};
  auto w1 = dataset(one, 1);
  onelocus(w1, 0, 0);
  EXPECT_EQ(geno(w1, 1), Genotype(3, 3));
  // With a single observed allele everybody else must be 3/3. Record 4 belongs to the inactive
  // pedigree and is filled as well, since nothing was observed for it.
  for (std::int32_t i = 2; i <= 4; ++i) EXPECT_EQ(geno(w1, i), Genotype(-3, -3));
}

TEST(Exclude, InactivePedigreeWithAnAlleleUnknownToTheFrequenciesIsNoInconsistency) {
  // Allele 7 occurs only in the inactive pedigree B and is absent from the frequencies. The
  // pedigree is still worked through: parents 7/7 and 1/1 leave the untyped child, record 6, just
  // 1/7, which mode 1 stores.
  std::vector<Pedigree> p = {
      {"A", {{"1", "0", "0", male, {{1, 2}}}, {"2", "0", "0", female, {{1, 1}}}, {"3", "1", "2", male, {{1, 2}}}}},
      {"B", {{"1", "0", "0", male, {{7, 7}}}, {"2", "0", "0", female, {{1, 1}}}, {"3", "1", "2", male, {}}}, -1}};
  auto w = dataset(p, 1);
  const Outcome r = onelocus(w, 1, -1);
  EXPECT_EQ(r.nproblems, 0);
  EXPECT_EQ(geno(w, 6), Genotype(1, 7));
  EXPECT_EQ(geno(w, 4), Genotype(7, 7));
}

TEST(Exclude, ExcludeVisitsActiveDiploidMarkersOnly) {
  std::vector<Pedigree> p = {{"P", {{"1", "0", "0", male, {{1, 1}, {1, 1}, {1, 1}}},
                                    {"2", "0", "0", female, {{1, 2}, {1, 2}, {1, 2}}},
                                    {"3", "1", "2", male, {}}}}};
  auto w = dataset(p, 3);
  // The three columns hold the same genotypes, so only the locus type can make a difference. Type
  // 1 is processed, while type 4 and the type with 16 added are passed over and leave the child
  // missing.
  Loci l = loci({{"a", 1}, {"h", 4}, {"d", 1 + 16}});
  std::int32_t np = 0, ni = 0;
  capture([&] { exclude(3, l.nloci, l.loc, l.loctyp, l.locpos, w, np, ni, 0); });
  EXPECT_LT(geno(w, 3, 1).first, 0);
  EXPECT_EQ(geno(w, 3, 2), Genotype(X, X));
  EXPECT_EQ(geno(w, 3, 3), Genotype(X, X));
}

TEST(Exclude, PruneKeepsOrderAndRemembersTheOldList) {
  Genotype_sets gs;
  gs.width = 5;
  // This makes room for two members with five entries of two alleles each, 2 x 5 x 2 = 20 numbers.
  // The test uses member 2, so wrong indexing by member would show.
  gs.g.assign(2 * 5 * 2, -1);
  const std::vector<Genotype> start = {{1, 1}, {1, 2}, {2, 2}, {1, 3}};
  for (std::int32_t e = 1; e <= 4; ++e) {
    gs.a1(2, e) = start[static_cast<std::size_t>(e - 1)].first;
    gs.a2(2, e) = start[static_cast<std::size_t>(e - 1)].second;
  }
  // The start value of -1 shows that cntbad itself writes the 0.
  std::int32_t n = -1;
  cntbad(2, n, gs);
  EXPECT_EQ(n, 0);  // never pruned
  // The flags are numbered from 1, with element 0 unused, so {0, 0, 1, 0, 1} keeps entries 2 and
  // 4. The survivors 1/2 and 1/3 move up to places 1 and 2 in their old order.
  const std::int32_t kept = prune(2, 4, gs, {0, 0, 1, 0, 1});
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(gs.a1(2, 1), 1);
  EXPECT_EQ(gs.a2(2, 1), 2);
  EXPECT_EQ(gs.a1(2, 2), 1);
  EXPECT_EQ(gs.a2(2, 2), 3);
  cntbad(2, n, gs);
  // cntbad reports the length of the list before the pruning, 4, and not the number of genotypes
  // removed, which is 2.
  EXPECT_EQ(n, 4);
  EXPECT_TRUE(allinset(2, 3, 2, gs));
  EXPECT_FALSE(allinset(2, 2, 1, gs) && allinset(2, 4, 4, gs));
  // Removing every entry is allowed and returns 0, the sign of an emptied set. Only one earlier
  // list is remembered: the count afterwards is 2, and the original 4 is gone.
  EXPECT_EQ(prune(2, 2, gs, {0, 0, 0}), 0);
  cntbad(2, n, gs);
  EXPECT_EQ(n, 2);  // the list before the last pruning
}
