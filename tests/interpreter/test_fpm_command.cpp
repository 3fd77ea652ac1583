// The `fpm` command end to end on a small dataset: the model words and
// their notes, the model description, the run's bookkeeping at the default
// settings, the results table, the saved values, the likelihood slot for
// `lrt`, reproducibility under one seed and the trace plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "interpreter/program_runner.hpp"

namespace {

const char* families =
    "# ped id fa mo sex qt aff bmi m cnt m3\n"
    "F1 1 x x m 1.2 n 22 1/2 1 1/3\n"
    "F1 2 x x f 2.3 y 25 1/1 0 3/3\n"
    "F1 3 1 2 m 3.1 y 27 1/1 2 1/3\n"
    "F1 4 1 2 f 1.9 n 21 1/2 4 3/3\n"
    "F2 1 x x m 0.4 n 30 2/2 0 2/2\n"
    "F2 2 x x f 2.8 y 24 1/2 3 1/2\n"
    "F2 3 1 2 f 2.2 n 26 1/2 1 2/2\n"
    "F3 1 x x m x x x x x x\n"
    "F3 2 x x f -1.5 y 23 1/1 2 1/1\n"
    "F3 3 1 2 m 1.1 n x 1/2 1 1/1\n";

const char* declare = "set loc qt q\nset loc aff a\nset loc bmi q\nset loc m m\nset loc cnt q\nset loc m3 m\n";

// The output from the first "fpm" command on (after `rea ped`, `run`).
std::string run_fpm(const std::string& commands, const std::string& settings = "set bur 1\nset ite 5\n") {
  kvtest::write_file("fpm.ped", families);
  const auto r = kvtest::run_program({}, std::string(declare) + "rea ped fpm.ped\nrun\n" + settings + "set see 7\n" +
                                             commands + "\nquit\n",
                                     ".");
  EXPECT_EQ(r.status, 0) << r.out;
  const auto at = r.out.find("Seeds for RNG");
  std::string out = r.out.substr(std::min(r.out.size(), at));
  return std::regex_replace(out, std::regex("\\([ 0-9.]+ s\\)"), "(s)");
}

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// The row of slot name in the results table, "" when absent.
std::string row(const std::string& out, const std::string& name) {
  const auto at = out.find("----------------  ----------");
  if (at == std::string::npos) return "";
  std::istringstream in(out.substr(at));
  std::string line;
  const std::string key = (name + std::string(14, ' ')).substr(0, 14) + " ";
  while (std::getline(in, line)) {
    if (line.empty()) return "";
    if (line.rfind(key, 0) == 0) return line;
  }
  return "";
}

// The S column of a row (trailing blanks are not written).
char flag(const std::string& row) { return row.size() > 78 ? row[78] : ' '; }

std::vector<std::string> names_in_table(const std::string& out) {
  std::vector<std::string> r;
  const auto at = out.find("----------------  ----------");
  std::istringstream in(out.substr(at));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && !line.empty()) {
    std::string n = line.substr(0, 14);
    n.erase(n.find_last_not_of(' ') + 1);
    r.push_back(n);
  }
  return r;
}

}  // namespace

TEST(FpmCommand, ModelWordsAndTheirNotes) {
  const std::string out = run_fpm(
      "fpm\nfpm aff lik poi\nfpm qt pva 0.1 AA 1 AB 1\nfpm qt fixed e\nfpm qt wibble\nfpm qt cov nosuch");
  EXPECT_TRUE(has(out, "ERROR: Need to specify trait.")) << out;
  // An affection trait is binomial with the logit link whatever is asked.
  EXPECT_TRUE(has(out, "Model type                 = Binomial\nLink type                  = Logit")) << out;
  EXPECT_TRUE(has(out, "NOTE:  Need to specify 3 genotypic means, allele frequency and variance.")) << out;
  EXPECT_TRUE(has(out, "Cannot fix \"e\".")) << out;
  EXPECT_TRUE(has(out, "Skipping unknown keyword \"wibble\".")) << out;
  EXPECT_TRUE(has(out, "Skipping \"nosuch\": not an active trait.")) << out;
}

TEST(FpmCommand, WhichParametersAreEstimatedFixedOrDerived) {
  {
    // The later g wins over fix g: h2 estimated, VG derived.
    const std::string out = run_fpm("fpm qt fix g g");
    ASSERT_NE(row(out, "h2"), "") << out;
    EXPECT_EQ(flag(row(out, "h2")), ' ') << out;
    EXPECT_EQ(flag(row(out, "VG")), 'd') << out;
    EXPECT_TRUE(has(out, "Additive polygenic var     = ")) << out;
    // A fixed slot: flag f, Z 0 and its (constant) first batch mean as mode.
    EXPECT_EQ(row(out, "pA"),
              "pA                   0.5000       0.5000       0.0000       0.0000     0.0000 f")
        << out;
  }
  {
    // A purely polygenic model has no QTL slot.
    const std::string out = run_fpm("fpm qt nqtl 0");
    for (const char* n : {"pA", "a", "AA", "AB", "BB", "VA", "a2", "Realized pA"}) EXPECT_EQ(row(out, n), "") << n;
    EXPECT_NE(row(out, "h2"), "");
    EXPECT_TRUE(has(out, "Number of simulated QTLs   =     0")) << out;
    EXPECT_FALSE(has(out, "QTL increasing allele freq")) << out;
  }
}

TEST(FpmCommand, CovariateSlotsComeBeforeTheShapeAndTheRealizedValues) {
  {
    const std::string out = run_fpm("fpm qt cov bmi");
    const auto names = names_in_table(out);
    const auto at = std::find(names.begin(), names.end(), "bmi");
    ASSERT_NE(at, names.end()) << out;
    ASSERT_NE(at + 1, names.end());
    EXPECT_EQ(*(at + 1), "Realized pA");
    EXPECT_TRUE(has(out, "Fixed Effects              = qt ~ mu + bmi\n")) << out;
    // Family F3 keeps only its member with every value: one sibship less.
    EXPECT_TRUE(has(out, "Number of sibships         =       2")) << out;
  }
  {
    const std::string out = run_fpm("fpm cnt lik wei cov bmi");
    const auto names = names_in_table(out);
    const auto at = std::find(names.begin(), names.end(), "bmi");
    ASSERT_NE(at, names.end()) << out;
    ASSERT_GE(names.end() - at, 3);
    EXPECT_EQ(*(at + 1), "log Shape");
    EXPECT_EQ(*(at + 2), "Realized pA");
    EXPECT_TRUE(has(out, "Weibull shape parameter    = ")) << out;
  }
  {
    // The marker covariate has one column per allele after the first.
    const std::string out = run_fpm("fpm qt cov m");
    EXPECT_TRUE(has(out, "Fixed Effects              = qt ~ mu + m(M)")) << out;
    EXPECT_NE(row(out, "m*2"), "") << out;
  }
}

TEST(FpmCommand, RunsThatCannotStart) {
  // A negative count ends the run before the model is described, and the
  // likelihood slot holds no fit.
  const std::string out = run_fpm("fpm qt lik poi\nlrt");
  EXPECT_TRUE(has(out, "ERROR: Model type is \"Poisson\" but trait value for F3--2 = ")) << out;
  EXPECT_TRUE(has(out, "-1.5\n>>")) << out;
  EXPECT_FALSE(has(out, "Number of families")) << out;
  EXPECT_TRUE(has(out, "Model1      0.0000    0\n")) << out;
  kvtest::write_file("none.ped", "# ped id fa mo sex qt z\nA 1 x x m 1.0 x\nA 2 x x f 2.0 x\n");
  const auto r = kvtest::run_program({}, "set loc qt q\nset loc z q\nrea ped none.ped\nrun\nfpm qt cov z\nquit\n", ".");
  EXPECT_TRUE(has(r.out, "\nNo eligible families!\n")) << r.out;
}

TEST(FpmCommand, TheDefaultRunLength) {
  const std::string out = run_fpm("fpm qt", "");
  EXPECT_TRUE(has(out, "Burn-in MCMC iterations    =    1000")) << out;
  EXPECT_TRUE(has(out, "Evaluated MCMC iterations  =    2000")) << out;
  EXPECT_TRUE(has(out, "Summarized run as    43 batches of size         46 :")) << out;
  EXPECT_TRUE(has(out, "Completed 1000 burn-in iterations (s)")) << out;
  // The trace: 250 points, every 8th iteration.
  const std::string eps = kvtest::read_file("kv-mcmc.eps");
  const auto from = eps.find("/Data\n[\n");
  const auto to = eps.find("] def", from);
  ASSERT_NE(from, std::string::npos) << eps.substr(0, 3000);
  const std::string data = eps.substr(from + 8, to - from - 8);
  EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 250) << data.substr(0, 400);
  EXPECT_TRUE(has(eps, "Kindrova MCMC Trace (")) << eps.substr(0, 2000);
}

TEST(FpmCommand, NoBurnInAndShortBatchSettings) {
  const std::string out = run_fpm("fpm qt", "set bur 0\nset ite 5\nset bat 0\nset nsa 0\n");
  EXPECT_TRUE(has(out, "\nCompleted 0 burn-in iterations (s)\n")) << out;
  // Batches and samples below 1 count as 1: batches of 50 / 1 + 1 = 51
  // iterations, so none of the 50 completes.
  EXPECT_TRUE(has(out, "Summarized run as     0 batches of size         51 :")) << out;
  EXPECT_TRUE(has(out, "Intercept                  = ")) << out;
}

TEST(FpmCommand, SavedQtlGenotypesAreSampledGenotypesOfEveryMember) {
  (void)run_fpm("fpm qt sav m\nwri ped saved.ped");
  std::istringstream in(kvtest::read_file("saved.ped"));
  std::map<std::string, std::string> geno;  // "ped id" -> genotype
  std::vector<std::array<std::string, 4>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::vector<std::string> t;
    for (std::string x; w >> x;) t.push_back(x);
    ASSERT_GE(t.size(), 9u) << line;
    // Every member, the one untyped before too, holds a QTL genotype.
    ASSERT_TRUE(std::regex_match(t[8], std::regex("[12]/[12]"))) << line;
    geno[t[0] + " " + t[1]] = t[8];
    rows.push_back({t[0], t[2], t[3], t[8]});
  }
  ASSERT_EQ(rows.size(), 10u);
  // Children carry one allele of each parent.
  for (const auto& r : rows) {
    if (r[1] == "x") continue;
    const std::string f = geno[r[0] + " " + r[1]], m = geno[r[0] + " " + r[2]], c = r[3];
    const bool ok = (f.find(c[0]) != std::string::npos && m.find(c[2]) != std::string::npos) ||
                    (f.find(c[2]) != std::string::npos && m.find(c[0]) != std::string::npos);
    EXPECT_TRUE(ok) << r[0] << ": " << f << " x " << m << " -> " << c;
  }
}

TEST(FpmCommand, SavedValuesAndTheLikelihoodSlot) {
  const std::string out = run_fpm("fpm qt sav m\nlrt\nfpm qt sav bmi\n");
  EXPECT_TRUE(has(out, "Saving QTL genotypes to \"m\".")) << out;
  EXPECT_TRUE(has(out, "Saving BLUPs to \"bmi\".")) << out;
  // Up to 20 observed members: the prediction table without `pri`.
  EXPECT_TRUE(has(out, "Pedigree    Individual   Observed     BLUP")) << out;
  EXPECT_FALSE(has(out, "ERROR")) << out;
}

TEST(FpmCommand, OneSeedOneRunAndPrintingChangesNoEstimate) {
  // The runs' times are the one thing a second run may change.
  const auto untimed = [](const std::string& s) {
    const std::regex seconds(R"([0-9]+\.[0-9]+ s(econds)?\b)");
    return std::regex_replace(s, seconds, "T s");
  };
  const std::string a = run_fpm("fpm qt g");
  const std::string b = run_fpm("fpm qt g");
  EXPECT_EQ(untimed(a), untimed(b));
  const std::string p = run_fpm("fpm qt g pri");
  const auto strip = [](const std::string& s) {
    const auto at = s.find("Summarized run as");
    const auto end = s.find("Proposal               N");
    return s.substr(at, end - at);
  };
  EXPECT_TRUE(has(p, "# MCMC it pedigree id fa mo sex famlik gtplik fammu trait pred bval mval qtlall qtl01")) << p;
  EXPECT_EQ(strip(a), strip(p));
}

TEST(FpmCommand, OrdinaryMetropolisSampling) {
  const std::string out = run_fpm("fpm qt", "set bur 1\nset ite 5\nset mca 2\n");
  EXPECT_TRUE(has(out, "Metropolis sampler         = Ordinary")) << out;
  EXPECT_TRUE(has(out, "NOTE:  For ordinary Metropolis sampling (M), the proposal \n"
                       "       acceptance rate is optimally 0.2-0.6.  The slice \n"
                       "       sampler (S) is more robust, but slower.")) << out;
  const auto at = out.find("------------ ------------- --------");
  std::istringstream in(out.substr(at));
  std::string line;
  std::getline(in, line);
  int rows = 0;
  while (std::getline(in, line) && !line.empty()) {
    EXPECT_EQ(line.substr(line.size() - 3), "(M)") << line;
    ++rows;
  }
  EXPECT_EQ(rows, 4);  // the genotype step, a, mu, VT
}

TEST(FpmCommand, TheTracePlotRenders) {
  KV_NEED_TOOL("gs");
  (void)run_fpm("fpm qt");
  const std::string cmd = "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=bbox kv-mcmc.eps > gs.out 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << kvtest::read_file("gs.out");
  EXPECT_FALSE(has(kvtest::read_file("gs.out"), "Error")) << kvtest::read_file("gs.out");
}

TEST(FpmCommand, MarkerCovariateColumnsFollowTheCoding) {
  // Genotypic coding: one column per genotype after 1/1, each named.
  const std::string out = run_fpm("set mod gen\nfpm qt cov m\nset mod all");
  EXPECT_NE(row(out, "m*1/2"), "") << out;
  EXPECT_NE(row(out, "m*2/2"), "") << out;
  EXPECT_EQ(row(out, "m*2"), "") << out;
}

TEST(FpmCommand, AModelNeedingMoreSlotsThanTheStoreHasIsRefused) {
  std::string words = "fpm qt cov bmi";
  for (int k = 0; k < 20; ++k) words += " + cnt";
  const std::string out = run_fpm(words + "\nlrt");
  EXPECT_TRUE(has(out, "ERROR: The model needs 51 parameter slots; at most 50 can be fitted.")) << out;
  EXPECT_FALSE(has(out, "Number of families")) << out;
  // Twenty covariates fit.
  const std::string fits = run_fpm("fpm qt cov bmi + bmi + bmi + bmi + bmi + bmi + bmi + bmi + bmi + bmi + bmi + "
                                   "bmi + bmi + bmi + bmi + bmi + bmi + bmi + bmi + bmi");
  EXPECT_TRUE(has(fits, "Number of families")) << fits;
}

TEST(FpmCommand, AThreeAlleleMarkerCovariateShowsItsOneMeanOnEachColumn) {
  // Members typed at m3 (mean allele codes): F1 2, 3, 2, 3; F2 2, 1.5, 2;
  // F3 1, 1: 17.5 / 9 = 1.944444.
  const std::string out = run_fpm("set out 1\nfpm qt cov m3\nset out 0");
  EXPECT_TRUE(has(out, "Fixed Effects              = qt ~ mu + m3(M)")) << out;
  EXPECT_TRUE(has(out, "m3*2               1.944444\nm3*3               1.944444\n")) << out;
}

TEST(FpmCommand, ADensityThatIsNotANumberEndsTheCommandOnly) {
  // Member F1 3's offset of 800 makes its Poisson mean overflow: its count
  // then has no finite density.
  kvtest::write_file("nan.ped",
                     "# ped id fa mo sex cnt off blp\n"
                     "F1 1 x x m 1 0 5\nF1 2 x x f 2 0 5\nF1 3 1 2 m 3 800 5\nF1 4 1 2 f 1 0 5\n"
                     "F2 1 x x m 0 0 5\nF2 2 x x f 2 0 5\nF2 3 1 2 f 1 0 5\n");
  const auto r = kvtest::run_program({},
                                     "set loc cnt q\nset loc off q\nset loc blp q\nrea ped nan.ped\nrun\n"
                                     "set bur 1\nset ite 5\nset see 3\nfpm cnt lik poi nqtl 0\nwri ped before.ped\n"
                                     "fpm cnt lik poi nqtl 0 off off sav blp\nlrt\nwri ped after.ped\nquit\n",
                                     ".");
  EXPECT_EQ(r.status, 0) << r.out;
  const auto at = r.out.find("Offset (for intercept)     = off");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string out = r.out.substr(at);
  EXPECT_TRUE(has(out, "\n dens= NaN 3 Infinity model= 3\n shap= 1 cens= 1\n")) << out;
  EXPECT_TRUE(has(out, "\nERROR: A likelihood term of the model is not a number; the run is abandoned.\n>> ")) << out;
  // No results, nothing saved, and the command after it runs.
  EXPECT_FALSE(has(out, "Number of simulated QTLs")) << out;
  EXPECT_FALSE(has(out, "Saving BLUPs")) << out;
  EXPECT_EQ(kvtest::read_file("after.ped"), kvtest::read_file("before.ped"));
  // The earlier fit keeps its slot; the abandoned one holds no fit.
  const auto fit = r.out.find("Mean model loglikelihood   = ");
  ASSERT_NE(fit, std::string::npos) << r.out;
  const double mean = std::stod(r.out.substr(fit + 29, 13));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("\nModel0 +([-0-9.]+) +2\nModel1 +0.0000 +0\n"))) << out;
  EXPECT_NEAR(std::stod(m[1].str()), -2.0 * mean, 1e-3) << out;
}

TEST(FpmCommand, SavedQtlGenotypesAreChainOnesAtTheEnd) {
  // Batches of 2 iterations: the per-member lines of the last batch are
  // written after the final iteration, chain 1 before chain 2.
  const std::string log = run_fpm("set out 4\nfpm qt sav m\nset out 0\nwri ped saved.ped",
                                  "set bur 1\nset ite 5\nset bat 50\nset cha 2\n");
  std::map<std::string, std::string> chain1, chain2;  // "ped id" -> final genotype
  std::istringstream out(log);
  for (std::string line; std::getline(out, line);) {
    std::istringstream w(line);
    std::vector<std::string> t;
    for (std::string x; w >> x;) t.push_back(x);
    if (t.size() != 18 || t[0] != "MCMC" || t[1] != "50") continue;
    const std::string key = t[2] + " " + t[3];
    (chain1.count(key) == 0 ? chain1 : chain2)[key] = t[15];
  }
  ASSERT_EQ(chain1.size(), 10u);
  ASSERT_EQ(chain2.size(), 10u);
  std::istringstream in(kvtest::read_file("saved.ped"));
  int rows = 0;
  for (std::string line; std::getline(in, line); ++rows) {
    std::istringstream w(line);
    std::vector<std::string> t;
    for (std::string x; w >> x;) t.push_back(x);
    ASSERT_GE(t.size(), 9u) << line;
    const std::string key = t[0] + " " + t[1];
    std::string c1 = chain1[key];
    // Saved genotypes are written in allele order.
    if (c1 == "2/1") c1 = "1/2";
    EXPECT_EQ(t[8], c1) << key;
  }
  EXPECT_EQ(rows, 10);
  // This seeded run ends with the chains apart, so the comparison tells them apart.
  EXPECT_NE(chain1, chain2);
}

TEST(FpmCommand, TheLikelihoodSlotCountsEveryEstimatedParameter) {
  // Covariate effects and the Weibull shape count; -2 x the mean
  // log-likelihood goes with them.
  const struct {
    const char* words;
    int npar;  // the proposal table's estimated rows
  } cases[] = {{"fpm qt cov bmi", 4}, {"fpm qt nqtl 0 fix g", 2}, {"fpm cnt lik wei cov bmi", 4}};
  for (const auto& c : cases) {
    const std::string out = run_fpm(std::string(c.words) + "\nlrt");
    const auto table = out.find("------------ ------------- --------\nGenotype");
    ASSERT_NE(table, std::string::npos) << out;
    std::istringstream in(out.substr(table));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    int rows = 0;
    while (std::getline(in, line) && !line.empty()) ++rows;
    EXPECT_EQ(rows, c.npar) << c.words << "\n" << out;
    const auto at = out.find("Mean model loglikelihood   = ");
    ASSERT_NE(at, std::string::npos) << out;
    const double mean = std::stod(out.substr(at + 29, 13));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("\nModel1 +([-0-9.]+) +([0-9]+)\n"))) << out;
    EXPECT_NEAR(std::stod(m[1].str()), -2.0 * mean, 1e-3 * std::max(1.0, std::fabs(mean))) << c.words;
    EXPECT_EQ(std::stoi(m[2].str()), c.npar) << c.words;
  }
}

TEST(FpmCommand, ThePredictionTableNeedsAtMostTwentyObservedMembers) {
  for (const int observed : {20, 21}) {
    // Trios (father, mother, son) with trait values, filled in order; one
    // member more without a value.
    const char* roles[] = {" x x m ", " x x f ", " 1 2 m "};
    std::string ped = "# ped id fa mo sex qt\n";
    for (int i = 0; i < observed; ++i)
      ped += "P" + std::to_string(i / 3 + 1) + " " + std::to_string(i % 3 + 1) + roles[i % 3] +
             std::to_string(1.0 + 0.1 * i) + "\n";
    kvtest::write_file("many.ped", ped + "Q 1 x x m x\n");
    const auto r =
        kvtest::run_program({}, "set loc qt q\nrea ped many.ped\nrun\nset bur 1\nset ite 5\nfpm qt\nquit\n", ".");
    EXPECT_TRUE(has(r.out, "Number of observations     =      " + std::to_string(observed) + "\n")) << r.out;
    EXPECT_EQ(has(r.out, "Pedigree    Individual   Observed     BLUP"), observed <= 20) << observed;
  }
}

namespace {

// Twenty couples: a covariate xc from -3 to 3 and an affection b that
// follows its sign (six members against it).  A straight line through b
// leaves [0, 1] at both ends of xc.
std::string couples() {
  std::string ped = "# ped id fa mo sex xc b\n";
  for (int j = 0; j < 40; ++j) {
    const double xc = -3.0 + 6.0 * j / 39.0;
    const bool up = (xc > 0.0) != (j % 7 == 3);
    ped += "C" + std::to_string(j / 2 + 1) + " " + std::to_string(j % 2 + 1) + " x x " + (j % 2 == 0 ? "m " : "f ") +
           std::to_string(xc) + (up ? " y\n" : " n\n");
  }
  return ped;
}

kvtest::Run run_couples(const std::string& commands) {
  kvtest::write_file("couples.ped", couples());
  return kvtest::run_program(
      {}, "set loc xc q\nset loc b a\nrea ped couples.ped\nrun\nset bur 20\nset ite 100\n" + commands + "\nquit\n", ".");
}

double number_after(const std::string& out, const std::string& label) {
  const auto at = out.find(label);
  return at == std::string::npos ? std::nan("") : std::stod(out.substr(at + label.size(), 14));
}

}  // namespace

TEST(FpmCommand, TheFixedEffectsLineContinuesUnderItsTerms) {
  std::string ped = "# ped id fa mo sex yq covariate_one covariate_two covariate_thr covariate_fou covariate_fiv "
                    "covariate_six\n";
  for (int f = 1; f <= 3; ++f)
    for (int i = 1; i <= 3; ++i)
      ped += "W" + std::to_string(f) + " " + std::to_string(i) + (i < 3 ? " x x " : " 1 2 ") + (i == 2 ? "f " : "m ") +
             std::to_string(f + 0.1 * i) + " 1 2 3 4 5 " + std::to_string(i) + "\n";
  kvtest::write_file("wrap.ped", ped);
  std::string declare_all = "set loc yq q\n";
  for (const char* c : {"one", "two", "thr", "fou", "fiv", "six"})
    declare_all += std::string("set loc covariate_") + c + " q\n";
  const auto r = kvtest::run_program({},
                                     declare_all + "rea ped wrap.ped\nrun\nset bur 0\nset ite 0\nfpm yq cov covariate_one "
                                                   "+ covariate_two + covariate_thr + covariate_fou + covariate_fiv + "
                                                   "covariate_six\nquit\n",
                                     ".");
  // 36 columns for "yq", 16 for each term: broken once past 80 after the
  // third; the continuation's "+" stands in column 33.
  EXPECT_TRUE(has(r.out, "\nFixed Effects              = yq ~ mu + covariate_one + covariate_two + covariate_thr\n"
                         "                                + covariate_fou + covariate_fiv + covariate_six\n"
                         "Random Effects"))
      << r.out;
}

TEST(FpmCommand, AStartOutsideTheModelsRangeIsShrunkTowardTheMeanOrRefused) {
  const auto r = run_couples("set see 3 4 5\nfpm b cov xc lin id fix a ava 0\nlrt\nfpm b lin id mu 1.5\nlrt");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto first = r.out.find("Finite Polygenic Model analysis");
  const auto second = r.out.find("Finite Polygenic Model analysis", first + 1);
  ASSERT_NE(second, std::string::npos) << r.out;
  const std::string fit = r.out.substr(first, second - first), refused = r.out.substr(second);
  EXPECT_TRUE(has(fit, "\nNOTE:  The preliminary fit gives some members impossible means; the\n"
                       "       covariate effects start at ")) << fit;
  // A chain that moves: a finite likelihood, the classes fitted better
  // than by a coin (beyond the founders' genotype prior of 40 ln(1/4)), an
  // effect of xc with a spread, and nothing overflowing its field.
  const double mean = number_after(fit, "Mean model loglikelihood   = ");
  EXPECT_GT(mean, 40.0 * std::log(0.25) - 40.0 * std::log(2.0)) << fit;
  EXPECT_LT(mean, 40.0 * std::log(0.25)) << fit;
  const std::string xc = row(fit, "xc");
  ASSERT_NE(xc, "") << fit;
  std::istringstream w(xc.substr(14));
  double m = 0.0, mode = 0.0, sd = 0.0;
  w >> m >> mode >> sd;
  EXPECT_GT(m, 0.05) << xc;
  EXPECT_GT(sd, 0.0) << xc;
  EXPECT_FALSE(has(fit, "***")) << fit;
  std::smatch lr;
  ASSERT_TRUE(std::regex_search(fit, lr, std::regex("\nModel1 +([-0-9.]+) +2\n"))) << fit;
  EXPECT_NEAR(std::stod(lr[1].str()), -2.0 * mean, 1e-3) << fit;
  // Without covariates there is nothing to shrink: an intercept of 1.5 is
  // refused, and no fit is stored.
  EXPECT_TRUE(has(refused, "\nERROR: The start values give some member an impossible mean; nothing was estimated.\n"))
      << refused;
  EXPECT_FALSE(has(refused, "Summarized run as")) << refused;
  EXPECT_TRUE(has(refused, "\nModel0 ")) << refused;
  EXPECT_TRUE(has(refused, "\nModel1      0.0000    0\n")) << refused;
}

TEST(FpmCommand, TheThresholdModelFitsTheLiabilityOfItsClasses) {
  const auto r = run_couples("set see 1 2 3\nfpm b cov xc lin mft fix a ava 0\nset see 7 8 9\n"
                             "fpm b cov xc lin mft fix a ava 0");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto first = r.out.find("Finite Polygenic Model analysis");
  const auto second = r.out.find("Finite Polygenic Model analysis", first + 1);
  ASSERT_NE(second, std::string::npos) << r.out;
  double effect[2] = {0.0, 0.0};
  for (int k = 0; k < 2; ++k) {
    const std::string fit = k == 0 ? r.out.substr(first, second - first) : r.out.substr(second);
    EXPECT_TRUE(has(fit, "Link type                  = MFT")) << fit;
    // The founders' genotype prior alone would be 40 ln(1/4); the classes
    // add their own terms.
    const double mean = number_after(fit, "Mean model loglikelihood   = ");
    EXPECT_LT(mean, 40.0 * std::log(0.25) - 5.0) << fit;
    EXPECT_GT(mean, 40.0 * std::log(0.25) - 40.0) << fit;
    std::istringstream w(row(fit, "xc").substr(14));
    double mode = 0.0, sd = 0.0, z = 0.0;
    w >> effect[k] >> mode >> sd >> z;
    EXPECT_GT(z, 2.0) << fit;
    // The threshold of a trait affecting half the members lies near 0.
    EXPECT_LT(std::fabs(number_after(fit, "Intercept                  = ")), 1.0) << fit;
  }
  // Two seeds, one posterior.
  EXPECT_NEAR(effect[0], effect[1], 0.3) << r.out;
}

TEST(FpmCommand, OneObservationOrAConstantTraitLeavesNothingToEstimate) {
  kvtest::write_file("one.ped", "# ped id fa mo sex qt aff\nP1 1 x x m 1.5 y\nP2 1 x x m x x\n");
  kvtest::write_file("flat.ped", "# ped id fa mo sex qt aff\nP1 1 x x m 2 y\nP1 2 x x f 2 y\nP1 3 1 2 m 2 y\n");
  for (const char* file : {"one.ped", "flat.ped"}) {
    const auto r = kvtest::run_program({},
                                       std::string("set loc qt q\nset loc aff a\nrea ped ") + file +
                                           "\nrun\nset bur 1\nset ite 3\nfpm aff\nfpm qt\nfpm qt nqtl 0\nlrt\nquit\n",
                                       ".");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string note = std::string(file) == "one.ped" ? "Fewer than two observations" : "The trait does not vary";
    const std::string want = "\nNOTE:  " + note + ": there is nothing to estimate.\n";
    std::size_t count = 0;
    for (auto at = r.out.find(want); at != std::string::npos; at = r.out.find(want, at + 1)) ++count;
    EXPECT_EQ(count, 3u) << r.out;
    EXPECT_FALSE(has(r.out, "NaN")) << r.out;
    EXPECT_FALSE(has(r.out, "Infinity")) << r.out;
    EXPECT_FALSE(has(r.out, "Summarized run as")) << r.out;
    EXPECT_TRUE(has(r.out, "\nModel0      0.0000    0\nModel1      0.0000    0\n")) << r.out;
  }
}

TEST(FpmCommand, ADriftingChainIsNamedAndASettledOneIsNot) {
  // Sixty families of four whose members share most of their family's
  // value: the polygenic share starts at 0.1, far below where it belongs.
  std::string ped = "# ped id fa mo sex yq\n";
  const char* roles[] = {" x x m ", " x x f ", " 1 2 m ", " 1 2 f "};
  for (int k = 1; k <= 60; ++k)
    for (int i = 1; i <= 4; ++i) {
      const double y = 10.0 + (k * 5 % 7 - 3) * (i <= 2 ? 0.5 : 1.0) + ((k * 13 + i * 37) % 11 - 5) * 0.1;
      ped += "G" + std::to_string(k) + " " + std::to_string(i) + roles[i - 1] + std::to_string(y) + "\n";
    }
  kvtest::write_file("drift.ped", ped);
  const auto r = kvtest::run_program({},
                                     "set loc yq q\nrea ped drift.ped\nrun\nset see 1 2 3\nset bur 10\nset ite 100\n"
                                     "fpm yq nqtl 0\nset bur 100\nset ite 500\nfpm yq nqtl 0 fix g\nquit\n",
                                     ".");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto second = r.out.find("Finite Polygenic Model analysis", r.out.find("Finite Polygenic Model analysis") + 1);
  ASSERT_NE(second, std::string::npos) << r.out;
  const std::string short_run = r.out.substr(0, second), settled = r.out.substr(second);
  const std::regex note("\nNOTE:  The first and last halves of the run differ by more than their\n"
                        "       Monte Carlo errors allow for ([^\n]*)\\.\n"
                        "       The chain may not have converged: run it longer \\(set bur, set ite\\)\\.\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(short_run, m, note)) << short_run;
  EXPECT_TRUE(has(m[1].str(), "h2")) << m[1].str();
  // Independent members with mu and VT alone mix at once.
  EXPECT_FALSE(std::regex_search(settled, m, note)) << settled;
}

TEST(FpmCommand, MoreQtlGenotypesThanTheMachineHoldsAreRefusedAtOnce) {
  const std::string out = run_fpm("set cha 100\nfpm qt nqtl 1000000000\nlrt\nset cha 1");
  EXPECT_TRUE(std::regex_search(out, std::regex("\nERROR: The genotypes of 1000000000 QTLs need [0-9.E+]+ MB, "
                                                "more than this machine holds.\n")))
      << out;
  EXPECT_FALSE(has(out, "Number of families")) << out;
  EXPECT_TRUE(has(out, "Model1      0.0000    0\n")) << out;
}
