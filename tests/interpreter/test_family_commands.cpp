// The family commands as the command loop carries them out: which loci
// `seg` takes, and the twin and familial tables of correlations at their
// extremes.
#include <gtest/gtest.h>

#include <string>

#include "common/kvtest.hpp"
#include "interpreter/command_runner.hpp"

namespace {

class FamilyCommands : public kvtest::CommandTest {};

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

}  // namespace

TEST_F(FamilyCommands, SegTakesAnXLinkedMarkerInEitherStore) {
  // Two trios, fathers hemizygous (written homozygous): a son B of mother
  // A/B, a daughter A/B of father B.  The same genotypes at an allele-store
  // and a SNP-store marker.
  kvtest::write_file("sx.ped",
                     "T1 1 x x m A/A A/A C/C\nT1 2 x x f A/B A/B C/C\nT1 3 1 2 m B/B B/B C/C\n"
                     "T2 1 x x m B/B B/B C/C\nT2 2 x x f A/B A/B C/C\nT2 3 1 2 f A/B A/B C/C\n");
  for (const char* line : {"set loc xm xma", "set loc rs1 xsn", "set loc ym yma", "rea ped sx.ped", "run"}) run(line);
  for (const char* marker : {"xm", "rs1"}) {
    const std::string out = run(std::string("seg ") + marker);
    EXPECT_TRUE(has(out, std::string("Segregation data for marker \"") + marker + "\"")) << out;
    EXPECT_TRUE(has(out, "  Pat     Mat        A/A     A/B     B/A     B/B  \n")) << out;
    EXPECT_TRUE(has(out, "\n  A/A     A/B         0       0       0       1\n")) << out;
    EXPECT_TRUE(has(out, "\n  B/B     A/B         0       1       0       0\n")) << out;
    EXPECT_FALSE(has(out, "inappropriate locus type")) << out;
    EXPECT_FALSE(has(out, "Mendelian inconsistencies")) << out;
  }
  // A Y-linked marker has no parental segregation to tabulate.
  const std::string y = run("seg ym");
  EXPECT_TRUE(has(y, "\"ym\" is inappropriate locus type for requested procedure.")) << y;
  EXPECT_TRUE(has(y, "ERROR: Need to specify marker.")) << y;
}

TEST_F(FamilyCommands, AFamilialKappaOrPolychoricCorrelationOfMinusOneIsPrinted) {
  // Four couples who always disagree (a child each, unobserved): spouse
  // kappa and polychoric r are -1; every jackknife replicate keeps three
  // couples, whose kappa is -(4/9) / (5/9) = -0.8 and whose r stays -1.
  std::string ped;
  for (int k = 1; k <= 4; ++k) {
    const std::string p = "F" + std::to_string(k) + " ";
    ped += p + "1 x x m " + (k % 2 == 1 ? "1" : "2") + "\n" + p + "2 x x f " + (k % 2 == 1 ? "2" : "1") + "\n" + p +
           "3 1 2 f x\n";
  }
  kvtest::write_file("couples.ped", ped);
  for (const char* line : {"set loc c cat", "rea ped couples.ped", "run"}) run(line);
  const std::string summary = run("fre c");
  EXPECT_TRUE(has(summary, "\nHusband Wife   -1.0000        4 -0.8000  0.0000\n")) << summary;
  interpreter::plevel = 1;
  const std::string kappa = run("fre c");
  EXPECT_TRUE(has(kappa, "\nHusband Wife   (4 pairs) Cohen's Kappa=-1.000 (JSE=0.000)\n")) << kappa;
  const std::string pol = run("fre c pol");
  EXPECT_TRUE(has(pol, "\nHusband Wife   (4 pairs) polychoric r  =-1.000 (JSE=0.000)\n")) << pol;
  for (const std::string* out : {&summary, &kappa, &pol}) EXPECT_FALSE(has(*out, "*")) << *out;
  interpreter::plevel = 0;
}
