// The analysis settings, the likelihood-ratio test of the last two fits and
// what the first marker scans leave behind: the per-locus statistic store
// (its description, kind and values) and the last-results store.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/kvtest.hpp"
#include "interpreter/command_runner.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "numerics/statresults.hpp"
#include "numerics/mftcontrol.hpp"
#include "scripting/command_log.hpp"
#include "scripting/iobuff.hpp"
#include "foundations/basics.hpp"

namespace {

// The program started once per test process, then a clean data reset for
// every test: the commands run as the command loop runs them.
class AnalysisCommands : public kvtest::CommandTest {
 protected:
  // Declares the loci, writes the pedigree file and reads it in.
  static void load(const std::string& declarations, const std::string& pedigree) {
    // Runs the declarations one line at a time, as each is a command of its own. The last one
    // needs no newline: `find` then gives npos, and substr cuts the oversized count at the end of
    // the text.
    std::size_t start = 0;
    while (start < declarations.size()) {
      const std::size_t end = declarations.find('\n', start);
      run(declarations.substr(start, end - start));
      // This has to leave before `start` is moved, because npos + 1 wraps to 0 and the
      // declarations would be run again from the top.
      if (end == std::string::npos) break;
      start = end + 1;
    }
    kvtest::write_file("fam.ped", pedigree);
    run("rea ped fam.ped");
    run("run");
    // A failed ASSERT here returns from load() only; the calling test carries on with its next
    // statement.
    ASSERT_EQ(interpreter::red, 1);
  }

  // Indexed by locus number. The first locus declared after a reset is number 17, so with `aff`
  // then `m1` the marker is 18, and with a quantitative trait between them it is 19.
  static double stat(std::int32_t k) { return locus_data::locstat[static_cast<std::size_t>(k)]; }
  // The description is held with trailing blanks, which are stripped so that it can be compared
  // with a plain literal.
  static std::string whichstat() { return std::string(text::rtrim(locus_data::whichstat)); }
};

// ---------------------------------------------------------------------------
// Analysis settings
// ---------------------------------------------------------------------------

TEST_F(AnalysisCommands, IterationsAlsoSetTheBatchCount) {
  // For 200 iterations sqrt(2000) is 44.7, cut to 44; for 0 the root is 0 and is raised to 1. The
  // note is built from the stored count, so `set ite -5` has to report 0.
  struct Case {
    const char* line;
    std::int32_t iter, nbatch;
  };
  // trunc(sqrt(10 x iter)), at least 1; negative run lengths store 0.
  for (const Case& c : {Case{"set ite 1000", 1000, 100}, Case{"set ite -5", 0, 1},
                        Case{"set ite 200", 200, 44}, Case{"set ite 0", 0, 1},
                        Case{"set ite 10", 10, 10}}) {
    const std::string out = run(c.line);
    EXPECT_EQ(interpreter::iter, c.iter) << c.line;
    EXPECT_EQ(interpreter::nbatch, c.nbatch) << c.line;
    EXPECT_EQ(out, "\nNOTE:  Number of MC iterations " + std::to_string(c.iter) + "\n\n");
  }
  // Without a value only the report; `set bat` overrides the batch count.
  run("set ite 1000");
  // Must come after `set ite 1000`, which stores a batch count of 100 itself. The bare `set ite`
  // that follows must not compute it again, so the 7 stays.
  run("set bat 7");
  EXPECT_EQ(run("set ite"), "\nNOTE:  Number of MC iterations 1000\n\n");
  EXPECT_EQ(interpreter::nbatch, 7);
}

// A criterion of zero or below is not merely replaced in its own place: one number, belonging to
// the position of the bad value, fills all three.
TEST_F(AnalysisCommands, AnUnusableConvergenceCriterionReplacesTheTriple) {
  struct Case {
    const char* line;
    double t1, t2, t3;
  };
  // The position decides the number: a bad first value gives 1e-6 throughout, a bad second 0.1, a
  // bad third 0.001. The usable 1e-8 before it is lost as well. When just the first is given and
  // is usable, the other two stay at 0.1 and 0.001.
  for (const Case& c : {Case{"set tol 1e-8", 1e-8, 0.1, 0.001}, Case{"set tol 0", 1e-6, 1e-6, 1e-6},
                        Case{"set tol 1e-8 0", 0.1, 0.1, 0.1},
                        Case{"set tol 1e-8 0.5 -1", 0.001, 0.001, 0.001}}) {
    // Put back before each case, since the previous one may have overwritten all three. Element 0
    // is a filler: the criteria are read at 1 to 3.
    interpreter::tolerance = {0.0, 1e-6, 0.1, 0.001};
    run(c.line);
    EXPECT_DOUBLE_EQ(interpreter::tolerance[1], c.t1) << c.line;
    EXPECT_DOUBLE_EQ(interpreter::tolerance[2], c.t2) << c.line;
    EXPECT_DOUBLE_EQ(interpreter::tolerance[3], c.t3) << c.line;
  }
  interpreter::tolerance = {0.0, 1e-6, 0.1, 0.001};
  const std::string out = run("set tol");
  EXPECT_NE(out.find("\nNOTE:  Convergence criteria are:\n       VARMET toler    = "),
            std::string::npos);
  EXPECT_NE(out.find("       BOBYQA rhoend   = "), std::string::npos);
}

// The generator works on ix, iy and iz, which change as numbers are drawn; initix, initiy and
// initiz keep the values it was started from. A command that set one group alone would leave the
// two out of step.
TEST_F(AnalysisCommands, SeedsSetBothTheGeneratorAndItsInitialCopy) {
  EXPECT_EQ(run("set see 7"), "Seeds for RNG (AS183)=     7     7     7\n\n");
  EXPECT_EQ(rndseed::initix, 7);
  EXPECT_EQ(rndseed::initiy, 7);
  EXPECT_EQ(rndseed::initiz, 7);
  // A missing or zero second or third seed repeats the first.
  run("set see 11 0 13");
  // Just the zero is replaced by the first seed, 11; the 13 after it is kept.
  EXPECT_EQ(rndseed::ix, 11);
  EXPECT_EQ(rndseed::iy, 11);
  EXPECT_EQ(rndseed::iz, 13);
  EXPECT_EQ(rndseed::initiz, 13);
  // At this level the report is dropped, but the seeds must still be set.
  interpreter::plevel = -1;
  EXPECT_EQ(run("set see 5 6 7"), "");
  EXPECT_EQ(rndseed::iy, 6);
}

// AS183 multiplies each seed and takes a remainder, so a seed of 0 would stay 0 for good. With a
// first seed of 0 there is nothing usable to repeat, so the command must fail and leave both the
// working seeds and the initial copy alone.
TEST_F(AnalysisCommands, SeedsThatWouldStopTheGeneratorAreRefused) {
  // Three different, nonzero seeds, so that a partial overwrite by the refused command would show.
  run("set see 3 4 5");
  const std::string out = run("set see 0");
  EXPECT_NE(out.find("ERROR: "), std::string::npos);
  EXPECT_EQ(rndseed::ix, 3);
  EXPECT_EQ(rndseed::iy, 4);
  EXPECT_EQ(rndseed::iz, 5);
  EXPECT_EQ(rndseed::initix, 3);
}

// The correction differs by setting: some values fall back to a default (0 haplotypes becomes
// 100), others move to the nearest limit (0 chains becomes 1, a cluster of 25 becomes 10, sampler
// 9 becomes 3).
TEST_F(AnalysisCommands, ValuesOutsideTheirRangesAreCorrected) {
  using namespace interpreter;
  run("set nha 0");
  EXPECT_EQ(maxhap, 100);
  run("set cha 0");
  EXPECT_EQ(nchains, 1);
  EXPECT_EQ(run("set cha 3"), "\nNOTE:  Number of MC random effects chains  3\n\n");
  EXPECT_EQ(run("set ibd 2.5 25"),
            "\nNOTE:  Multipoint IBD estimation is carried out using\n"
            "       sets of up to 10 adjacent markers separated by <=  2.500 cM.\n");
  // The distance is usable and is kept even though the marker count beside it was cut.
  EXPECT_DOUBLE_EQ(closedist, 2.5);
  EXPECT_EQ(maxcluster, 10);
  run("set mca 9");
  EXPECT_EQ(sampler, 3);
  run("set mca ordinary");
  EXPECT_EQ(sampler, 2);
  run("set mca 0");
  EXPECT_EQ(sampler, 1);
  EXPECT_EQ(run("set tun 0"), "\nNOTE:  MCMC proposal tuning parameter    0.3000\n\n");
  // The default is a single-precision 0.3 widened to double, about 0.3000000119, so an exact
  // comparison with the double 0.3 would fail.
  EXPECT_EQ(tuning, static_cast<double>(0.3f));
  run("set sta 0");
  EXPECT_EQ(maxtry, 5000);
  run("set sta");
  EXPECT_EQ(maxtry, 5000);
  run("set sta 12");
  EXPECT_EQ(maxtry, 12);
}

TEST_F(AnalysisCommands, SingleLocusModelAndPrevalence) {
  using namespace interpreter;
  EXPECT_EQ(run("set sml 0.2 0.9 0.5 0.1"),
            "SML model: P(A)=0.200000 Pen(AA)=0.900 Pen(AB)=0.500 Pen(BB)=0.100\n");
  // The second allele's frequency is derived from the first: 1 - 0.2.
  EXPECT_DOUBLE_EQ(smlfreq[2], 0.8);
  // A frequency outside (0, 1) and a word count other than six.
  EXPECT_EQ(run("set sml 1.5"),
            "SML model: P(A)=0.010000 Pen(AA)=0.500 Pen(AB)=0.500 Pen(BB)=0.050\n");
  // The whole model goes back to its defaults, penetrances included, not just the frequency that
  // was out of range.
  EXPECT_DOUBLE_EQ(smlfreq[1], 0.01);
  EXPECT_DOUBLE_EQ(smlpen[3], 0.05);
  // The prevalence line must appear even at this low level, unlike the notes that plevel silences.
  plevel = -2;
  EXPECT_EQ(run("set pre 0.1"), "Binary trait model prevalence = 0.100000\n");
  EXPECT_EQ(run("set pre"), "Binary trait model prevalence = 0.100000\n");
  EXPECT_EQ(run("set pre 1.5"), "Binary trait model prevalence unspecified\n");
  // A prevalence of 1.5 is no probability; it clears the setting to the missing value instead of
  // keeping the earlier 0.1.
  EXPECT_EQ(prevalence, basics::missing_real);
  // Sets a value again, so that `off` has something to clear.
  run("set pre 0.3");
  EXPECT_EQ(run("set pre off"), "Binary trait model prevalence unspecified\n");
}

// The number given is stored as it is, and 5 and 2 print the same note, so the stored value has to
// be checked beside the text.
TEST_F(AnalysisCommands, DisequilibriumModelChoices) {
  using namespace interpreter;
  const std::string recombinants =
      "\nNOTE:  Marker LD model assumes recombinants.\n"
      "       In trios, offspring haplotypes inferred and used.\n";
  EXPECT_EQ(run("set hre 5"), recombinants);
  EXPECT_EQ(ldmodel, 5);
  EXPECT_EQ(run("set hre zero"),
            "\nNOTE:  Marker LD model assumes zero recombinants.\n"
            "       In trios, parental haplotypes inferred and used.\n");
  EXPECT_EQ(ldmodel, 1);
  // Without a word the value becomes 2.
  EXPECT_EQ(run("set hre"), recombinants);
  EXPECT_EQ(ldmodel, 2);
}

// Each case points at the live setting, which is read after its command has run, so one loop can
// cover many different variables.
TEST_F(AnalysisCommands, SwitchesAndTheirNotes) {
  using namespace interpreter;
  struct Case {
    const char* line;
    std::int32_t* value;
    std::int32_t expected;
  };
  // The order of the cases matters, because each starts from what the one before left. `set jac 0`
  // proves that the 3 is cleared, and a bare `set opt` keeps the 3 of bobyqa, while a bare `set
  // tdt`, `set fba` or `set ana` moves the switch to a value of its own.
  for (const Case& c :
       {Case{"set inv gib", &invalg, 20}, Case{"set inv gib 5", &invalg, 5},
        Case{"set inv gib -3", &invalg, -3}, Case{"set inv xx", &invalg, 0},
        Case{"set jac 3", &jdraw, 3}, Case{"set jac 0", &jdraw, basics::missing},
        Case{"set jac 4", &jdraw, 4}, Case{"set jac off", &jdraw, basics::missing},
        Case{"set mod gen", &marker_coding, 2}, Case{"set mod 3", &marker_coding, 1},
        Case{"set mod 2", &marker_coding, 2}, Case{"set mod all", &marker_coding, 1},
        Case{"set chi pea", &assoc_stat_typ, 1}, Case{"set chi foo", &assoc_stat_typ, 1},
        Case{"set tdt first", &tdtindex, 3}, Case{"set tdt", &tdtindex, 2},
        Case{"set fba off", &fbatimp, 0}, Case{"set fba", &fbatimp, 1},
        Case{"set ana imputed", &useimp, 1}, Case{"set ana", &useimp, 0},
        Case{"set opt bobyqa", &optimizer, 3}, Case{"set opt", &optimizer, 3},
        Case{"set opt var", &optimizer, 2}, Case{"set tim", &timing, 1},
        Case{"set tim off", &timing, 0}}) {
    run(c.line);
    EXPECT_EQ(*c.value, c.expected) << c.line;
  }
  // A negative number is stored unchanged, as the loop checks, and is reported as LINPACK.
  EXPECT_EQ(run("set inv gib -3"), "\nNOTE:  Using LINPACK for matrix inversion.\n\n");
  EXPECT_EQ(run("set jac 4"), "\nNOTE:  Jackknife is delete-4.\n\n");
  EXPECT_EQ(run("set tdt fir"),
            "\nNOTE:  Only one index case per pedigree used --  both parents must be typed.\n\n");
  EXPECT_EQ(run("set fba off"),
            "\nNOTE:  In FBAT, missing child alleles imputable from lower down in pedigree\n"
            "       are not utilized in test for that sibship.\n");
}

// The three numbers are, in order, evaluations per dimension, absolute error and relative error.
// The errors print with a leading point, so 0.001 shows as .1000E-02.
TEST_F(AnalysisCommands, MultivariateNormalIntegrator) {
  EXPECT_EQ(run("set mft gen 100 0.001 0.01"),
            "\nNOTE:  Genz MVN algorithm in use.\n"
            "       MVN cdf evaluations  100 * NDIM.\n"
            "               Absolute err .1000E-02\n"
            "               Relative err .1000E-01\n\n");
  EXPECT_EQ(mftcontrol::mftalgo, 2);
  // Unusable values fall back to their defaults.
  run("set mft gen 0 -1");
  // Each value is judged by itself: 0 evaluations becomes 2000 and the error of -1 becomes 5e-05.
  EXPECT_EQ(mftcontrol::mfteval, 2000);
  EXPECT_DOUBLE_EQ(mftcontrol::abseps, 5e-05);
  EXPECT_EQ(run("set mft men"), "NOTE:  Mendell-Elston MVN algorithm in use.\n");
  EXPECT_EQ(mftcontrol::mftalgo, 1);
}

// Silence must not mean that the command was ignored: the burn-in is stored though its note is
// dropped. The optimizer, TDT and association notes are still printed at this level.
TEST_F(AnalysisCommands, OnlySomeNotesShowAtLowVerbosity) {
  interpreter::plevel = -1;
  EXPECT_EQ(run("set ite 5"), "");
  EXPECT_EQ(run("set bur 3"), "");
  EXPECT_EQ(interpreter::burnin, 3);
  EXPECT_EQ(run("set opt"), "NOTE:  VARMET optimizer being used.\n");
  EXPECT_EQ(run("set tdt"),
            "\nNOTE:  Index may contribute to TDT only where  both parents typed.\n\n");
  EXPECT_EQ(run("set ana"), "\nNOTE:  Association analysis uses observed genotypes only.\n");
}

// `cle` restores the chi-square and TDT choices but not the iteration count. As the fixture relies
// on `cle`, a count set in one test reaches later tests in the same process, so those below that
// depend on it set their own.
TEST_F(AnalysisCommands, ResetSettingsReturnAfterClear) {
  run("set chi pea");
  run("set tdt first");
  run("set ite 1000");
  run("cle");
  EXPECT_EQ(run("set chi"), "\nNOTE:  Gibbs chi-square used for categorical trait association.\n\n");
  EXPECT_EQ(interpreter::tdtindex, 2);
  // The run length is kept for the whole run.
  EXPECT_EQ(interpreter::iter, 1000);
}

// ---------------------------------------------------------------------------
// The likelihood-ratio test
// ---------------------------------------------------------------------------

TEST_F(AnalysisCommands, LikelihoodRatioTestOfTheLastTwoFits) {
  using namespace statresults;
  // Set by hand to the value load() checks for after reading data, since this test reads none; the
  // last line returns it to 0.
  interpreter::red = 1;
  // The earlier fit in slot 1 (2 parameters), the latest in slot 2 (4).
  whlik = 2;
  // Slots are numbered from 1, so element 0 is a filler. `whlik` names the slot of the latest fit,
  // and the other slot is then the earlier one.
  mlik = {0.0, 100.0, 94.0};
  mpar = {0, 2, 4};
  // LRTS 6 on 2 df: P = exp(-3) = 0.049787.
  EXPECT_EQ(run("lrt"),
            "\nTerm         -2*LL NPar  P-value\n"
            "------ ----------- ----  -------\n"
            "Model0    100.0000    2\n"
            "Model1     94.0000    4\n"
            "LRTS        6.0000    2  0.0498\n");
  // On 2 degrees of freedom the upper tail of chi-square is exp(-x/2), which gives an exact value
  // to compare with, finer than the four decimals printed.
  EXPECT_NEAR(pval, std::exp(-3.0), 1e-9);
  // The larger model fitted first: the same test, the rows in fit order.
  whlik = 1;
  // The slots hold the same fits, but slot 2 is now the earlier one and prints as Model0. The
  // differences in fit order would be -6 and -2; the test must still report 6 on 2 df.
  mlik = {0.0, 100.0, 94.0};
  mpar = {0, 2, 4};
  EXPECT_EQ(run("lrt"),
            "\nTerm         -2*LL NPar  P-value\n"
            "------ ----------- ----  -------\n"
            "Model0     94.0000    4\n"
            "Model1    100.0000    2\n"
            "LRTS        6.0000    2  0.0498\n");
  // Quiet: no table, but the P-value is left in the store.
  interpreter::plevel = -2;
  // Overwrites the P-value of the previous run, which would otherwise satisfy the check below
  // without any work by `lrt`.
  pval = 1.0;
  EXPECT_EQ(run("lrt"), "");
  EXPECT_NEAR(pval, std::exp(-3.0), 1e-9);
  // Equal parameter counts: no degrees of freedom, P = 1.
  mpar = {0, 3, 3};
  run("lrt");
  // The likelihoods still differ by 6, yet without degrees of freedom the result must be exactly
  // 1, replacing the 0.0498 just stored.
  EXPECT_EQ(pval, 1.0);
  interpreter::red = 0;
}

// ---------------------------------------------------------------------------
// The command history
// ---------------------------------------------------------------------------

TEST_F(AnalysisCommands, HistoryListsTheLatest101CommandsAtLowVerbosity) {
  using namespace interpreter;
  // Captured so that nothing printed while opening reaches the test output. The count restarts
  // here, which the check for 150 after the loop confirms.
  kvtest::capture([] { command_log::openlog(lstr, "history.log", nhis); });
  for (int k = 1; k <= 150; ++k) command_log::logcmd("ech c" + std::to_string(k), 1, nhis);
  ASSERT_EQ(nhis, 150);
  std::string out = run("las");
  std::string expected = "#\n";
  EXPECT_EQ(out.substr(0, 2), expected);
  EXPECT_NE(out.find("# Kindrova logfile created: "), std::string::npos);
  expected.clear();
  // 101 commands ending at 150 begin at 150 - 101 + 1 = 50.
  for (int k = 50; k <= 150; ++k) expected += std::to_string(k) + ": ech c" + std::to_string(k) + "\n";
  // The search cannot stop inside the entry for command 150, whose text ends in c150 and not c50.
  const std::size_t body = out.find("50: ech c50\n");
  ASSERT_NE(body, std::string::npos);
  // Compares through to the end of the output, so nothing may follow the last command.
  EXPECT_EQ(out.substr(body), expected);
  // The leading newline is needed, as `49: ` alone would also match within `149: `.
  EXPECT_EQ(out.find("\n49: "), std::string::npos);
  // At verbosity 1 every command; the log stays usable for more commands.
  plevel = 1;
  out = run("las");
  EXPECT_NE(out.find("\n1: ech c1\n"), std::string::npos);
  // Listing reads the log, so a command is added afterwards to show that writing goes on at the
  // end and loses nothing.
  command_log::logcmd("ech c151", 1, nhis);
  out = run("las");
  EXPECT_NE(out.find("\n150: ech c150\n151: ech c151\n"), std::string::npos);
}

// Unit 0 stands for no open log. The real unit is put back at the end, or a log opened earlier in
// the process would be lost to later tests.
TEST_F(AnalysisCommands, HistoryWithoutALog) {
  const int unit = outstream::logstr;
  outstream::logstr = 0;
  EXPECT_EQ(run("las"), "Logfile not available.\n");
  outstream::logstr = unit;
}

// ---------------------------------------------------------------------------
// What the scans leave in the stores
// ---------------------------------------------------------------------------

// Ten trios: father 1/2, mother 1/1, an affected child 1/2 (eight times) or
// 1/1 (twice).
std::string trios() {
  // The mother is 1/1, so the father alone is informative: a 1/2 child received his 2 and a 1/1
  // child his 1, giving 8 transmissions against 2. An x marks the unknown parents of founders.
  std::string s = "# pedigree id father mother sex aff m1\n";
  for (int i = 1; i <= 10; ++i) {
    const std::string f = "T" + std::to_string(i);
    s += f + " 1 x x m n 1/2\n";
    s += f + " 2 x x f n 1/1\n";
    s += f + " 3 1 2 f y " + (i <= 8 ? "1/2" : "1/1") + "\n";
  }
  return s;
}

TEST_F(AnalysisCommands, TdtStoresTheGlobalAllelicPWithoutReplicates) {
  load("set loc aff a\nset loc m1 m", trios());
  // Without iterations there are no simulated replicates, so the stored P comes from the
  // chi-square distribution and can be worked out by hand.
  run("set ite 0");
  interpreter::plevel = -2;
  run("tdt aff");
  EXPECT_EQ(whichstat(), "tdt aff");
  EXPECT_EQ(locus_data::locstat_typ, 0);
  // (8 - 2)^2 / 10 = 3.6 on 1 df.
  EXPECT_NEAR(stat(18), 0.05777957, 1e-6);
  // The trait's own slot is not a marker result and has to stay missing.
  EXPECT_EQ(stat(17), basics::missing_real);
}

// The heading is still printed when no marker is left to test, but no locus may receive a value.
TEST_F(AnalysisCommands, TdtWithoutMarkersLeavesTheStoreEmpty) {
  load("set loc aff a\nset loc m1 m", trios());
  interpreter::plevel = -2;
  locus_data::loctyp[18] += 16;  // the only marker dropped
  const std::string out = run("tdt aff");
  EXPECT_NE(out.find("TDT for trait \"aff\" v. all markers"), std::string::npos);
  for (std::int32_t k = 17; k <= locus_data::nloci; ++k) EXPECT_EQ(stat(k), basics::missing_real);
}

TEST_F(AnalysisCommands, HweAndHrrCopyTheLastPIntoTheStore) {
  load("set loc aff a\nset loc m1 m", trios());
  run("set ite 0");
  interpreter::plevel = -2;
  run("hwe");
  EXPECT_EQ(whichstat(), "hwe");
  EXPECT_GE(stat(18), 0.0);
  EXPECT_EQ(stat(18), statresults::pval);
  // No P-value can be negative, so the checks after `hrr` pass only if it has written both the
  // last result and the marker's slot anew.
  statresults::pval = -1.0;
  run("hrr aff");
  EXPECT_EQ(whichstat(), "hrr aff");
  EXPECT_GE(stat(18), 0.0);
  EXPECT_EQ(stat(18), statresults::pval);
}

TEST_F(AnalysisCommands, FrequenciesLeaveTheMinorAlleleFrequency) {
  load("set loc aff a\nset loc m1 m", trios());
  // Gives the store a known description, so that the next check can tell whether `fre m1` changed
  // it.
  run("hwe");
  // Without `snp` the store is not opened, but the marker's slot is written.
  run("fre m1");
  EXPECT_EQ(whichstat(), "hwe");
  // Allele 2: 10 fathers and 8 children carry one copy, 18 of 60.
  EXPECT_DOUBLE_EQ(stat(18), 0.3);
  // With `snp` the store is opened afresh: new description, kind 1 instead of the 0 seen after
  // `tdt`, and the trait's slot back to missing.
  run("fre snp");
  EXPECT_EQ(whichstat(), "Marker MAF");
  EXPECT_EQ(locus_data::locstat_typ, 1);
  EXPECT_DOUBLE_EQ(stat(18), 0.3);
  EXPECT_EQ(stat(17), basics::missing_real);
}

// Covers both a binary and a quantitative trait, as their replicates may be drawn differently; the
// extra trait moves the marker to locus 19.
TEST_F(AnalysisCommands, FixedSeedsRepeatEveryEmpiricalP) {
  load("set loc aff a\nset loc qt q\nset loc m1 m", [] {
    std::string s = "# pedigree id father mother sex aff qt m1\n";
    for (int i = 1; i <= 10; ++i) {
      const std::string f = "T" + std::to_string(i);
      const std::string child = i <= 8 ? "1/2" : "1/1";
      s += f + " 1 x x m n " + std::to_string(5 + i) + " 1/2\n";
      s += f + " 2 x x f n " + std::to_string(7 + i) + " 1/1\n";
      s += f + " 3 1 2 f y " + std::to_string(10 + i) + ".5 " + child + "\n";
    }
    return s;
  }());
  // Replicates are needed here, since results without them would repeat whatever the seeds.
  run("set ite 200");
  for (const char* line : {"tdt aff", "tdt qt", "hrr aff", "hwe"}) {
    run("set see 101 202 303");
    const std::string first = run(line);
    // Copied before the second run, which overwrites the slot.
    const double stored = stat(19);
    // The first run has advanced the generator, so the seeds must be set again before the same
    // command can repeat its draws.
    run("set see 101 202 303");
    EXPECT_EQ(run(line), first) << line;
    EXPECT_EQ(stat(19), stored) << line;
    // A P-value from the replicates (hwe keeps the exact one of a diallelic marker).
    EXPECT_GT(stored, 0.0) << line;
    EXPECT_LT(stored, 1.0) << line;
  }
}

}  // namespace
