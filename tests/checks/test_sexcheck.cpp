// The sex check (X heterozygosity, Y typing, a sex-informative marker) and
// sex imputation from pedigree roles.
#include <gtest/gtest.h>

#include <cmath>

#include "checks/sexcheck.hpp"
#include "common/pedbuilder.hpp"
#include "common/kvtest.hpp"
#include "dataset/alleles_class.hpp"
#include "foundations/formatter.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/basics.hpp"

namespace {

using kvtest::capture;
using namespace scfix;

// x1, x2 X-linked, y1 Y-linked, amel autosomal (the sex marker).
const std::vector<Locus> sex_loci = {{"x1", 2}, {"x2", 2}, {"y1", 6}, {"amel", 1}};

Member person(const char* id, std::int32_t sex, std::vector<Genotype> g) {
  return {id, "", "", sex, std::move(g), {}, ""};
}

struct SexRun {
  std::string out;
  std::int32_t problems = 0;
};

SexRun run_testsex(Data& d, int mode, int plevel, std::string_view marker = "", double heterror = 0.001) {
  SexRun r;
  alleles_class::Allele_data buf;
  r.out = capture([&] {
    sexcheck::testsex(mode, 0.999, marker, heterror, d.nloci, d.loc, d.hash, d.loctyp, d.locpos, d.ped, buf,
            r.problems, plevel);
  });
  return r;
}

// The listed line of an individual: pedigree(12), ID(11), sex letter,
// posterior, X hets / typed, Y count and the 7-character marker field.
std::string listed(const char* ped, const char* id, const char* sex, const char* post, const char* xhet,
                   const char* xtyp, const char* ytyp, const char* field = "       ") {
  return text::pad(ped, 12) + " " + text::pad(id, 11) + "  " + sex + "    " + post + "    " + xhet + "/" +
         xtyp + " " + ytyp + "     " + field + "\n";
}

const std::string x_table_head =
    "\nDesignated     Sex inferred via sex-linked markers\n"
    "Sex          Likely Male    Uncertain   Likely Female\n"
    "----------   -----------    ---------   -------------\n";

std::string row3(const char* label, int a, int b, int c) {
  auto f = [](int v) {
    std::string s = std::to_string(v);
    return std::string(10 - s.size(), ' ') + s;
  };
  return std::string(label) + f(a) + "    " + f(b) + "    " + f(c) + "\n";
}

}  // namespace

TEST(SexCheck, NothingToDoWithoutSexInformativeMarkers) {
  Data d = build({{"m1", 1}, {"bmi", 9}}, {{"P", {person("a", male, {{1, 2}}), person("b", X, {{1, 1}})}, 1, 2}});
  // A sex marker that names a trait is ignored without a message.
  const SexRun r = run_testsex(d, 2, 0, "bmi");
  EXPECT_EQ(r.out, "No sex-informative markers.\n");
  EXPECT_EQ(r.problems, 0);
  EXPECT_EQ(d.ped.sex[2], X);
}

TEST(SexCheck, PosteriorFromXHomozygosityAndHeterozygosity) {
  // At x1 the female carries 1/2 and the male 1 (stored 1/1): p1 = 2/3.
  // Male: log-odds -ln(2/3), posterior 1.5 / 2.5 = 0.6.  Female: log-odds
  // ln e - ln(h + (1 - h) e), h = 2 (2/3)(1/3).  No X data: 0.5.
  const std::vector<Locus> x1 = {{"x1", 2}};
  Data d = build(x1, {{"P", {person("f1", female, {{1, 2}}), person("m1", male, {{1, 1}}),
                                person("u1", X, {})}, 1, 3}});
  const double e = 0.001, h = 4.0 / 9.0;
  const double lf = std::log(e) - std::log(h + (1 - h) * e);
  const std::string postf = formatter::fw(std::exp(lf) / (1 + std::exp(lf)), 8, 6);
  const SexRun r = run_testsex(d, 1, 2);
  EXPECT_NE(r.out.find("\nPedigree     Individual  Sex  Post.Pr(M)   X-marker hets  Y-haplos\n"
                       "------------ ----------  ---  ----------   -------------- --------\n" +
                       listed("P", "f1", "f", postf.c_str(), "     1", "      1", "       0") +
                       listed("P", "m1", "m", "0.600000", "     0", "      1", "       0") +
                       listed("P", "u1", "x", "0.500000", "     0", "      0", "       0") + x_table_head +
                       row3(" Male      ", 0, 1, 0) + row3(" Unknown   ", 0, 1, 0) +
                       row3(" Female    ", 0, 1, 0) +
                       "\nPutative male per-locus X-heterozygote rate = 0.0000\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" Intvl Midpt    Count   Histogram (Nobs=2, Nvals=2)\n"), std::string::npos);
  // Rates of 0 and 1 alone leave the normal mixtures unfitted: no test.
  EXPECT_NE(r.out.find("\nNOTE:  The X-het proportions could not be fitted as mixtures: no test of a mixture.\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("Test for mixture of X-het"), std::string::npos);
  EXPECT_EQ(r.problems, 0);
  EXPECT_EQ(r.out.find("Changed"), std::string::npos);

  // A missing error rate is the default 0.001.
  Data d2 = build(x1, {{"P", {person("f1", female, {{1, 2}}), person("m1", male, {{1, 1}}),
                                 person("u1", X, {})}, 1, 3}});
  EXPECT_EQ(run_testsex(d2, 1, 2, "", basics::missing_real).out, r.out);
}

// Rates that spread about two levels (a few typing errors in the males)
// fit as mixtures, and their test is printed.
TEST(SexCheck, XHetRatesAboutTwoLevelsAreTestedForAMixture) {
  std::vector<Locus> xs;
  for (int m = 1; m <= 20; ++m) xs.push_back({"x" + std::to_string(m), 2});
  const int hets[] = {1, 2, 1, 1, 2, 1, 3, 1, 6, 7, 8, 9, 10, 7, 8, 9};
  const char* const ids[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"};
  std::vector<Member> members;
  for (int i = 0; i < 16; ++i) {
    std::vector<Genotype> g;
    for (int m = 0; m < 20; ++m) g.push_back(m < hets[i] ? Genotype{1, 2} : Genotype{1 + m % 2, 1 + m % 2});
    members.push_back(person(ids[i], i < 8 ? male : female, g));
  }
  Data d = build(xs, {{"P", members, 1, 16}});
  const SexRun r = run_testsex(d, 1, 0);
  EXPECT_NE(r.out.find("\nTest for mixture of X-het proportions = "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("could not be fitted"), std::string::npos) << r.out;
}

TEST(SexCheck, XMarkersWithOneAlleleDoNotCount) {
  Data d = build(sex_loci, {{"P", {person("a", male, {{1, 1}, {1, 1}}), person("b", female, {{1, 1}, {2, 2}})}, 1, 2}});
  const SexRun r = run_testsex(d, 1, 2);
  // Only x2 (alleles 1 and 2) is used: one typed X marker each.
  EXPECT_NE(r.out.find(text::pad("a", 11) + "  m    "), std::string::npos);
  EXPECT_NE(r.out.find("     0/      1        0"), std::string::npos);
  EXPECT_EQ(r.out.find("     0/      2"), std::string::npos);
}

TEST(SexCheck, FiveYHeterozygotesListFourThenTheTotal) {
  const char* ids[] = {"a", "b", "c", "d", "e"};
  for (int n : {4, 5}) {
    std::vector<Member> m;
    for (int k = 0; k < n; ++k) m.push_back(person(ids[k], male, {{X, X}, {X, X}, {1, 2}}));
    Data d = build(sex_loci, {{"P", m, 1, n}});
    const SexRun r = run_testsex(d, 1, 0);
    std::string listing;
    for (int k = 0; k < 4; ++k)
      listing += "ERROR: Putative Y-marker heterozygote at locus \"y1\":   1/2  \n"
                 "       for individual P--" + std::string(ids[k]) + ".\n";
    const std::size_t at = r.out.find(listing);
    ASSERT_NE(at, std::string::npos) << n;
    EXPECT_EQ(r.out.find("for individual P--e."), std::string::npos);
    const std::string total = "\nERROR: A total of 5 putative Y-marker heterozygote genotypes present.\n";
    if (n == 5)
      EXPECT_EQ(r.out.find(total), at + listing.size());
    else
      EXPECT_EQ(r.out.find("A total of"), std::string::npos);
    EXPECT_EQ(r.problems, n);
  }
}

TEST(SexCheck, AFemaleWithYDataIsDiscordantButKeepsHerCode) {
  Data d = build(sex_loci, {{"P", {person("f", female, {{X, X}, {X, X}, {1, 1}}), person("m", male, {})}, 1, 2}});
  SexRun r = run_testsex(d, 1, 0);
  EXPECT_NE(r.out.find("\nMales defined as genotyped at      >= 1 Y-markers.\n"), std::string::npos);
  EXPECT_NE(r.out.find(listed("P", "f", "f", "0.500000", "     0", "      0", "       1")), std::string::npos);
  EXPECT_EQ(r.out.find(text::pad("m", 11) + "  m"), std::string::npos);  // concordant: not listed
  EXPECT_NE(r.out.find("\nDesignated     Sex inferred via presence of Y data\n"
                       "Sex          Likely Male    Uncertain   \n"
                       "----------   -----------    ---------   \n"
                       " Male               0             1\n"
                       " Unknown            0             0\n"
                       " Female             1             0\n\n"),
            std::string::npos);
  EXPECT_EQ(r.problems, 1);
  EXPECT_EQ(r.out.find("Changed"), std::string::npos);

  r = run_testsex(d, 2, 0);
  EXPECT_EQ(d.ped.sex[1], female);
  EXPECT_NE(r.out.find("\nChanged  0 sex codes.\n\n"), std::string::npos);
}

TEST(SexCheck, TheSexMarkerDecidesTogetherWithTheXEvidence) {
  // Three unrelated people heterozygous at both X markers (p = 1/2, so each
  // marker adds ln e - ln(0.5 + 0.5 e) to the log-odds: likely female for
  // the two with X data).  m1: designated male, marker heterozygous (male):
  // conflicting evidence, kept.  m2: designated male, marker homozygous:
  // made female.  u: no sex, no X data, marker heterozygous: made male.
  Data d = build(sex_loci, {{"P", {person("m1", male, {{1, 2}, {1, 2}, {X, X}, {1, 2}}),
                                      person("m2", male, {{1, 2}, {1, 2}, {X, X}, {1, 1}}),
                                      person("u", X, {{X, X}, {X, X}, {X, X}, {1, 2}})}, 1, 3}});
  const SexRun r = run_testsex(d, 2, 2, "amel");
  EXPECT_NE(r.out.find("\nPedigree     Individual  Sex  Post.Pr(M)   X-marker hets  Y-haplos     " +
                       text::pad("amel", 20) +
                       "\n\n"
                       "------------ ----------  ---  ----------   -------------- --------  -----------\n"),
            std::string::npos);
  EXPECT_NE(r.out.find(text::pad("m1", 11) + "  m    0.000004    "), std::string::npos);
  EXPECT_NE(r.out.find("     2/      2        0       1/2 *\n"), std::string::npos);
  EXPECT_NE(r.out.find("     2/      2        0       1/1 *\n"), std::string::npos);
  EXPECT_NE(r.out.find(listed("P", "u", "x", "0.500000", "     0", "      0", "       0", "  1/2 *")),
            std::string::npos);
  EXPECT_NE(r.out.find("\nDesignated     Sex inferred via marker \"amel\"\n"
                       "Sex          Likely Male    Uncertain   Likely Female\n"
                       "----------   -----------    ---------   -------------\n" +
                       row3(" Male      ", 1, 0, 1) + row3(" Unknown   ", 1, 0, 0) +
                       row3(" Female    ", 0, 0, 0) + "\n"),
            std::string::npos);
  EXPECT_NE(r.out.find(x_table_head + row3(" Male      ", 0, 0, 2) + row3(" Unknown   ", 0, 1, 0) +
                       row3(" Female    ", 0, 0, 0)),
            std::string::npos);
  // Male-like: m1, m2 (designated) and u (marker): 4 hets of 4 typed.
  EXPECT_NE(r.out.find("Putative male per-locus X-heterozygote rate = 1.0000\n\nChanged  2 sex codes.\n\n"),
            std::string::npos);
  EXPECT_EQ(d.ped.sex[1], male);
  EXPECT_EQ(d.ped.sex[2], female);
  EXPECT_EQ(d.ped.sex[3], male);
  EXPECT_EQ(r.problems, 3);
}

TEST(ImputeSex, AChildlessIndividualGetsARandomSex) {
  Data d = build({{"m1", 1}}, {{"P", {person("u", X, {})}, 1, 1}});
  const std::string out = capture([&] { sexcheck::imputesex(1, d.ped, 1); });
  ASSERT_TRUE(d.ped.sex[1] == male || d.ped.sex[1] == female);
  EXPECT_EQ(out, "\nPedigree          ID          New sex\n--------------- ------------  -------\n" +
                     std::string(14, ' ') + "P" + " " + text::pad("u", 12) + "  " + (d.ped.sex[1] == male ? "m" : "f") +
                     " [i]\n\n");
}

TEST(ImputeSex, RolesAndRecordedMatesDecide) {
  // dad (sex missing) x mom (female): dad male from his mate, no "[i]".
  // gf x gm (both missing) with two children: the root is their father: male.
  Data d = build({{"m1", 1}},
                 {{"A", {person("dad", X, {}), person("mom", female, {}), {"kid", "dad", "mom", male, {}, {}}}, 1, 2},
                  {"B", {person("gf", X, {}), person("gm", X, {}), {"k1", "gf", "gm", female, {}, {}},
                            {"k2", "gf", "gm", male, {}, {}}}, 1, 2}});
  const std::string out = capture([&] { sexcheck::imputesex(1, d.ped, 1); });
  EXPECT_EQ(d.ped.sex[1], male);
  EXPECT_EQ(d.ped.sex[2], female);
  EXPECT_EQ(d.ped.sex[4], male);
  EXPECT_EQ(d.ped.sex[5], female);
  const std::string head = "\nPedigree          ID          New sex\n--------------- ------------  -------\n";
  auto row = [](const char* ped, const char* id, const char* s) {
    return std::string(14, ' ') + ped + " " + text::pad(id, 12) + "  " + s + "\n";
  };
  EXPECT_EQ(out, head + row("A", "dad", "m    ") + row("A", "mom", "f    ") + "\n" + head +
                     row("B", "gf", "m [i]") + row("B", "gm", "f [i]") + "\n");
}

TEST(ImputeSex, ParentsRecordedTheWrongWayRoundAreExchanged) {
  Data d = build({{"m1", 1}}, {{"P", {person("a", female, {}), person("b", male, {}), {"k", "a", "b", male, {}, {}}}, 1, 2}});
  EXPECT_EQ(capture([&] { sexcheck::imputesex(1, d.ped, 0); }), "");
  EXPECT_EQ(d.ped.fa[3], 2);
  EXPECT_EQ(d.ped.mo[3], 1);
}

TEST(ImputeSex, SameSexParentsAreReported) {
  Data d = build({{"m1", 1}}, {{"P", {person("a", male, {}), person("b", male, {}), {"k", "a", "b", male, {}, {}}}, 1, 2}});
  EXPECT_EQ(capture([&] { sexcheck::imputesex(1, d.ped, 0); }),
            "\nERROR: Parents of P-k appear to be the same sex:\n       a x b.\n");
  EXPECT_EQ(d.ped.sex[1], male);
  EXPECT_EQ(d.ped.sex[2], male);
}

TEST(ImputeSex, AMatingLoopOfThreeForcesTwoParentsToOneSex) {
  // a x b, b x c and a x c, nobody's sex known: a (the root, a father
  // twice) male, b female, c male; b x c is then exchanged and a x c
  // cannot be resolved.
  Data d = build({{"m1", 1}}, {{"P", {person("a", X, {}), person("b", X, {}), person("c", X, {}),
                                         {"k1", "a", "b", male, {}, {}}, {"k2", "b", "c", male, {}, {}},
                                         {"k3", "a", "c", male, {}, {}}}, 1, 3}});
  const std::string out = capture([&] { sexcheck::imputesex(1, d.ped, 0); });
  EXPECT_EQ(out,
            "\nERROR: Parents of P-k3 are obliged to be the same sex:\n"
            "       a x c.\n"
            "       Sexes inferred from relationships to P-a.\n");
  EXPECT_EQ(d.ped.sex[1], X);
  EXPECT_EQ(d.ped.sex[2], female);
  EXPECT_EQ(d.ped.sex[3], X);
  EXPECT_EQ(d.ped.fa[5], 3);  // k2's parents exchanged
  EXPECT_EQ(d.ped.mo[5], 2);
}

TEST(ImputeSex, ARecordedSexAgainstTheRolesIsReported) {
  // r is father of k1 with the female m1, and mother of k2 with the male
  // m2: r male from m1, so m2 is reported and turned female.
  Data d = build({{"m1", 1}}, {{"P", {person("r", X, {}), person("m1", female, {}), person("m2", male, {}),
                                         {"k1", "r", "m1", male, {}, {}}, {"k2", "m2", "r", male, {}, {}}}, 1, 3}});
  const std::string out = capture([&] { sexcheck::imputesex(1, d.ped, 0); });
  EXPECT_EQ(out, "ERROR: Inconsistent sexes!\nERROR: Sex inconsistency due to P-m2 !\n");
  EXPECT_EQ(d.ped.sex[1], male);
  EXPECT_EQ(d.ped.sex[3], female);
  EXPECT_EQ(d.ped.fa[5], 1);
  EXPECT_EQ(d.ped.mo[5], 3);
}

TEST(ImputeSex, InactivePedigreesAreLeftAlone) {
  Data d = build({{"m1", 1}}, {{"P", {person("u", X, {})}, 0, 1}});
  capture([&] { sexcheck::imputesex(1, d.ped, 0); });
  EXPECT_EQ(d.ped.sex[1], X);
}
