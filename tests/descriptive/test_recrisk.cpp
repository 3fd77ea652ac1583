// Risks to relatives under one diallelic disease locus, the penetrances of
// genotype relative risks and case-control frequencies, the transition
// matrices between relatives, the quantitative single-locus model and the
// age of an allele.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "descriptive/genetic_calculators.hpp"
#include "descriptive/recrisk.hpp"
#include "descriptive/polychoric.hpp"
#include "numerics/statfuns.hpp"

namespace {

using kvtest::capture;

// The line of the output that begins with the text.
std::string line_of(const std::string& out, const std::string& start) {
  std::istringstream s(out);
  std::string l;
  while (std::getline(s, l))
    if (l.rfind(start, 0) == 0) return l;
  return "(no line " + start + ")";
}

// The four numbers of a row of the table by relationship.
std::vector<double> row_values(const std::string& out, const std::string& label) {
  std::istringstream s(line_of(out, " " + label).substr(9));
  std::vector<double> v;
  double x = 0.0;
  while (s >> x) v.push_back(x);
  return v;
}

TEST(Ito, RowsAreDistributionsAndMatchTheSharingClasses) {
  const double p = 0.1, q = 0.9;
  for (std::int32_t c = 1; c <= 5; ++c) {
    recrisk::Ito_matrix t;
    recrisk::ito(c, p, t);
    for (std::size_t g = 1; g <= 3; ++g) EXPECT_NEAR(t[g][1] + t[g][2] + t[g][3], 1.0, 1e-12) << c;
  }
  recrisk::Ito_matrix t;
  recrisk::ito(1, p, t);  // MZ twins share the genotype
  EXPECT_EQ(t[2][2], 1.0);
  EXPECT_EQ(t[2][1], 0.0);
  recrisk::ito(3, p, t);  // the parent of an AA child carries A
  EXPECT_DOUBLE_EQ(t[1][1], p);
  EXPECT_DOUBLE_EQ(t[1][2], q);
  EXPECT_EQ(t[1][3], 0.0);
  recrisk::ito(5, p, t);  // third degree: 1/4 of one shared allele, 3/4 of none
  EXPECT_NEAR(t[3][3], 0.25 * q + 0.75 * q * q, 1e-15);
}

TEST(Recrisk, EqualPenetrancesGiveNoFamilialRisk) {
  const std::string out = capture([] { recrisk::recrisk(0.5, 0.1, 0.1, 0.1); });
  EXPECT_EQ(line_of(out, " Trait Prev"),
            " Trait Prev  : 0.100000; Pop AR:   0.0%; Var(Add): 0.000000; Var(Dom): 0.000000");
  for (const char* label : {"Rec Risk", "Rel Risk", "Odds Rat", "PRR     ", "Tet Corr"}) {
    const std::vector<double> v = row_values(out, label);
    ASSERT_EQ(v.size(), 4u) << label;
    const double want = std::string(label) == "Rec Risk" ? 0.1 : std::string(label) == "Tet Corr" ? 0.0 : 1.0;
    for (double x : v) EXPECT_EQ(x, want) << label;
  }
  // Under no linkage with the disease: the expected sharing of each class.
  EXPECT_EQ(row_values(out, "ibd|A-A "), (std::vector<double>{1.0, 0.5, 0.5, 0.25}));
  EXPECT_EQ(line_of(out, "Aff x Aff"), "Aff x Aff         0.010         0.100  ");
}

TEST(Recrisk, RecessiveWithoutPhenocopiesIsWhollyAttributable) {
  const std::string out = capture([] { recrisk::recrisk(0.3, 1.0, 0.0, 0.0); });
  EXPECT_NE(line_of(out, " Trait Prev").find("Pop AR: 100.0%"), std::string::npos) << out;
  // Affected people are all AA; MZ co-twins are affected too.
  EXPECT_EQ(line_of(out, " Freq of A if Affected"), " Freq of A if Affected: 1.000000 (1.000,0.000,0.000) ");
  EXPECT_EQ(row_values(out, "Rec Risk")[0], 1.0);
  // The recurrence risk in siblings of a recessive: ((1 + p)/2)^2.
  EXPECT_NEAR(row_values(out, "Rec Risk")[1], std::pow(1.3 / 2, 2), 1e-3);
}

TEST(Recrisk, PrevalenceOfZeroOrOneIsAnError) {
  for (double f : {0.0, 1.0}) {
    const std::string out = capture([f] { recrisk::recrisk(0.2, f, f, f); });
    EXPECT_NE(out.find("\nERROR: The trait prevalence is "), std::string::npos) << out;
    EXPECT_EQ(out.find("Rec Risk"), std::string::npos);
  }
}

TEST(Tetcor, MatchesTheJointProbabilityOfBothRelatives) {
  EXPECT_NEAR(polychoric::tetcor(0.1, 1.0), 0.0, 1e-5);
  EXPECT_NEAR(polychoric::tetcor(0.1, 0.5), 0.0, 1e-5);  // bounded below by 0
  for (double lambda : {1.5, 3.0, 8.0}) {
    const double K = 0.1, r = polychoric::tetcor(K, lambda);
    const double h = -statfuns::ppnd(K);
    EXPECT_NEAR(statfuns::mvbvu(h, h, r), K * K * lambda, 1e-7) << lambda;
  }
}

TEST(Grrpen, ARiskOfOneGivesThePrevalenceForEveryModel) {
  for (const char* model : {"rec", "add", "dom", ""}) {
    const std::string out = capture([model] { recrisk::grrpen(model, 0.1, 0.2, 1.0); });
    EXPECT_EQ(line_of(out, " Frequency(A)"), " Frequency(A): 0.200000; Pen(AA): 0.100; Pen(AB): 0.100; Pen(BB): 0.100")
        << model;
  }
}

TEST(Grrpen, ModelsAndLimits) {
  // Multiplicative: K = fAA (p^2 + 2pq/g + q^2/g^2) with fAB = fAA/g.
  std::string out = capture([] { recrisk::grrpen("add", 0.1, 0.2, 2.0); });
  const double faa = 0.1 / (0.04 + 0.32 / 2 + 0.64 / 4);
  std::ostringstream want;
  want.setf(std::ios::fixed);
  want.precision(3);
  want << " Frequency(A): 0.200000; Pen(AA): " << faa << "; Pen(AB): " << faa / 2 << "; Pen(BB): " << faa / 4;
  EXPECT_EQ(line_of(out, " Frequency(A)"), want.str());
  // A penetrance above 1 is limited to 1; the others follow the unlimited one.
  out = capture([] { recrisk::grrpen("rec", 0.5, 0.1, 10.0); });
  EXPECT_EQ(line_of(out, " Frequency(A)"), " Frequency(A): 0.100000; Pen(AA): 1.000; Pen(AB): 0.459; Pen(BB): 0.459");
  EXPECT_EQ(capture([] { recrisk::grrpen("dom", 0.1, 0.2, 0.0); }), "ERROR: The genotype relative risk must not be 0.\n");
}

TEST(Ccpen, CasesCarryTheCaseFrequency) {
  // With controls unaffected, the frequency of A in affected people is the
  // case frequency and in unaffected ones the control frequency.
  const std::string out = capture([] { recrisk::ccpen(0.1, 0.3, 0.2, 1); });
  EXPECT_NE(line_of(out, " Freq of A if Affected").find(": 0.300000 "), std::string::npos) << out;
  EXPECT_NE(line_of(out, " Freq of A if Unaffctd").find(": 0.200000 "), std::string::npos) << out;
  EXPECT_NE(line_of(out, " Trait Prev").find(": 0.100000;"), std::string::npos) << out;
  // Population controls: their frequency is the population's.
  const std::string pop = capture([] { recrisk::ccpen(0.1, 0.3, 0.2, 2); });
  EXPECT_EQ(line_of(pop, " Frequency(A)").substr(0, 23), " Frequency(A): 0.200000");
  EXPECT_NE(capture([] { recrisk::ccpen(0.1, 0.3, 1.0, 2); }).find("ERROR: "), std::string::npos);
}

TEST(Qtlpars, AdditiveLocusWithoutResidualIsWhollyHeritable) {
  const std::string out = capture([] { genetic_calculators::qtlpars(0.5, 0.0, 1.0, 2.0, 0.0, 0.0, 0.0); });
  EXPECT_EQ(line_of(out, "Variances"), "Variances (A, D, E)      =     0.500000     0.000000     0.000000");
  EXPECT_EQ(line_of(out, "Broad"), "Broad heritability       =     1.000");
  // The middle row of the midparent table: the mean and its quartiles.
  EXPECT_NE(out.find("\n      1.0000       1.0000       0.6628       1.3372\n"), std::string::npos) << out;
  const std::string flat = capture([] { genetic_calculators::qtlpars(0.5, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0); });
  EXPECT_NE(flat.find("ERROR: The trait has no variance"), std::string::npos) << flat;
}

TEST(Qtlpars, BroadHeritabilityCountsDominance) {
  // Dominant means 1, 1, 0 with p 0.5 and SD 1: VA 0.125, VD 0.0625, VE 1.
  const std::string out = capture([] { genetic_calculators::qtlpars(0.5, 1.0, 1.0, 0.0, 1.0, 1.0, 1.0); });
  EXPECT_EQ(line_of(out, "Variances"), "Variances (A, D, E)      =     0.125000     0.062500     1.000000");
  EXPECT_EQ(line_of(out, "Broad"), "Broad heritability       =     0.158");
}

TEST(Mutage, TwoEstimatesWithoutGrowthAndOneWith) {
  EXPECT_EQ(capture([] { genetic_calculators::mutage(0.1, 1000.0, 0.0); }),
            "Kimura & Ohta (1973)     g =     1023.4\nRannala & Slatkin (1997) g =      200.0\n");
  EXPECT_EQ(capture([] { genetic_calculators::mutage(0.1, 1000.0, 0.01); }), "Rannala & Slatkin (1997) g =      109.9\n");
  EXPECT_NE(capture([] { genetic_calculators::mutage(1.0, 1000.0, 0.0); }).find("ERROR: "), std::string::npos);
}

TEST(Doito, ProbandGenotypeRowsAndAffectionRows) {
  const std::string out = capture([] { doito(1, {0.0, 0.1, 0.0, 0.0, 0.0}); });
  // Parent-offspring block of an A/A proband: (p, q, 0).
  EXPECT_EQ(line_of(out, "A/A     ").substr(0, 50), "A/A     0.010  0.302 0.495 0.203 0.100 0.900 0.000");
  // A frequency outside (0, 1) is taken as 0.5.
  const std::string half = capture([] { doito(1, {0.0, 1.0, 0.0, 0.0, 0.0}); });
  EXPECT_EQ(line_of(half, "A/B     ").substr(0, 14), "A/B     0.500 ");
  // Mode 2: an affected proband under full penetrance of AA alone is AA.
  const std::string aff = capture([] { doito(2, {0.0, 0.1, 0.8, 0.0, 0.0}); });
  EXPECT_EQ(line_of(aff, "Aff     ").substr(13), line_of(out, "A/A     ").substr(13));
  EXPECT_EQ(line_of(aff, "UnA     ").substr(0, 13), "UnA     0.992");
}

}  // namespace
