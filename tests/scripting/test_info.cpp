/*
 * Checks the settings report of info::info line by line, by position in the output. run_info hands
 * over a Settings, captures the report and splits it into lines, so a test changes just the
 * members it is about. The random number seeds and the Julian epoch are not part of Settings: they
 * are shared state, set before the call by the tests that check them.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "foundations/rndseed.hpp"
#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"
#include "scripting/info.hpp"
#include "scripting_fixture.hpp"

namespace {

struct Settings {
  int burnin = 1000, imp = 2, iter = 10000, mapfun = 1, minexc = 10, plevel = 0, model = 1,
      haplevel = 0, chek = 1, errdrop = 0, prompt = 1, tdtpar = 1, gui = 0;
  // Text settings are blank-padded to a fixed width. The report shows them trimmed between quotes,
  // so an all-blank one prints as "".
  std::string twin = text::pad("", 20), sex = text::pad("", 20), dat = text::pad("", 256),
              wor = text::pad("", 256);
};

std::vector<std::string> run_info(const Settings& s) {
  const std::string lin = kvtest::buf("");
  kvtest::start_capture();
  // The values are matched by position, and the first thirteen are all int. Swapping two of them
  // would still compile and show up as wrong lines in the report.
  info::info(lin, {s.burnin, s.imp, s.iter, s.mapfun, s.minexc, s.plevel, s.model, s.haplevel, s.chek,
             s.errdrop, s.prompt, s.tdtpar, s.gui, s.twin, s.sex, s.dat, s.wor});
  std::stringstream in(kvtest::end_capture());
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(Info, DefaultBlock) {
  rngs::set_rng_seeds(5, 6, 7);
  // The Julian day number of 1 January 1970, which the report writes as 019700101.
  julian_epoch::epoch = 2440588;
  const auto l = run_info(Settings{});
  ASSERT_EQ(l.size(), 29u);  // 26 lines and three blank ones
  EXPECT_EQ(l[0].substr(0, 23), "Program version      = ");
  // The label takes 23 characters and the version is a field of fixed width 60, trailing blanks
  // included.
  EXPECT_EQ(l[0].size(), 23u + 60u);
  EXPECT_EQ(l[1], "");
  EXPECT_EQ(l[2].substr(0, 23), "Compiler             = ");
  // This line and the zlib ones describe the build, not the Settings, so the expected text holds
  // for a single-threaded build with zlib.
  EXPECT_EQ(l[3], "Multithreading       = single");
  EXPECT_EQ(l[4], "Extra functionality  =  (zlib)");
  EXPECT_EQ(l[5].substr(0, 24), "zlib version         = \"");
  EXPECT_EQ(l[5].back(), '"');
  EXPECT_EQ(l[6], "Max command length   = 20000 characters");
  EXPECT_EQ(l[7], "Simple Mendel checks =     T");
  EXPECT_EQ(l[8], "Imputation level     =     2");
  EXPECT_EQ(l[9], "Drop incon. genotypes=     0");
  // Numbers and T/F flags are right-justified in six columns after the equals sign: 10000 gets one
  // blank in front, 2 gets five.
  EXPECT_EQ(l[10], "Maximum MC iterations= 10000");
  EXPECT_EQ(l[11], "Min numerator P-value=    10");
  EXPECT_EQ(l[12], "Burn-in MC iterations=  1000");
  EXPECT_EQ(l[13], "Seeds for RNG (AS183)=     5     6     7");
  EXPECT_EQ(l[14], "Initial RNG seeds    =     5     6     7");
  // Padded to the nine characters of "Genotypic", hence the two trailing blanks.
  EXPECT_EQ(l[15], "Marker effect model  = Allelic  ");
  EXPECT_EQ(l[16], "Multiple TDT/family  =     T");
  EXPECT_EQ(l[17], "Show prompt string   =     T");
  EXPECT_EQ(l[18], "Use GUI              =     F");
  EXPECT_EQ(l[19], "Output detail level  =     0");
  EXPECT_EQ(l[20], "Haplotype detail lvl =     0");
  EXPECT_EQ(l[21], "MZ twin indicator    = \"\"");
  EXPECT_EQ(l[22], "Sex inform marker    = \"\"");
  EXPECT_EQ(l[23], "Data file directory  = \"\"");
  EXPECT_EQ(l[24], "Work file directory  = \"\"");
  EXPECT_EQ(l[25], "");
  EXPECT_EQ(l[26], "        Map function = Haldane");
  EXPECT_EQ(l[27], "   Julian date epoch =  019700101");
  EXPECT_EQ(l[28], "");
}

TEST(Info, SettingsShowThrough) {
  Settings s;
  s.mapfun = 2;
  s.model = 2;
  // tdtpar is not a plain 0/1 flag: 1 prints T, but 3 prints F.
  s.tdtpar = 3;
  s.chek = 0;
  s.twin = text::pad("zyg", 20);
  s.dat = text::pad("/data/run1", 256);
  const auto l = run_info(s);
  EXPECT_EQ(l[7], "Simple Mendel checks =     F");
  EXPECT_EQ(l[15], "Marker effect model  = Genotypic");
  EXPECT_EQ(l[16], "Multiple TDT/family  =     F");
  EXPECT_EQ(l[21], "MZ twin indicator    = \"zyg\"");
  EXPECT_EQ(l[23], "Data file directory  = \"/data/run1\"");
  EXPECT_EQ(l[26], "        Map function = Kosambi");
}

TEST(Info, SeedsMoveWithTheDraws) {
  rngs::set_rng_seeds(5, 6, 7);
  // One draw moves the current seeds on, while the initial ones stay as set_rng_seeds left them.
  rngs::random();
  const auto l = run_info(Settings{});
  EXPECT_NE(l[13], "Seeds for RNG (AS183)=     5     6     7");
  EXPECT_EQ(l[14], "Initial RNG seeds    =     5     6     7");
}

TEST(Info, VerboseAddsTheBuildOptions) {
  Settings s;
  s.plevel = 2;
  const auto l = run_info(s);
  // Three lines more than the default 29: one goes in at index 3, which moves the zlib version to
  // index 6, and two more follow it.
  ASSERT_EQ(l.size(), 32u);
  EXPECT_EQ(l[3].substr(0, 23), "Compile options      = ");
  EXPECT_EQ(l[7].substr(0, 24), "zlib compile options = \"");
  // 22 blanks and the leading one put "uInt" under the opening quote of the line above.
  EXPECT_EQ(l[8].substr(0, 27), std::string(22, ' ') + " uInt");
}

}  // namespace
