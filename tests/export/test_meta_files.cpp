// Fisher's combination of P-values line by line, and the gathering of
// studies' effects into the meta-analysis input file: column roles,
// allele orientation, standard errors from P-values and the missing cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/r_peer.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "export/meta_files.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/text.hpp"

namespace {

// Two exporters are tested through files written on the spot: one appends a count and a combined
// P-value to lines of P-values, the other merges studies' effects into one row per marker. The
// Fisher cases need only a text file and the output unit. The merging cases first rebuild the
// global locus table and its name hash, because study rows are matched to loci by name and turned
// to the allele order in the locus notes. Reference values come from hand calculation and, when
// available, R.
std::string combined(const std::string& content, int col) {
  kvtest::write_file("p.txt", content);
  outstream::outstr = 6;
  return kvtest::capture([&] { meta_files::fisherp("p.txt", col); });
}

TEST(Fisherp, LinesCountsAndCombinedP) {
  // Reading starts at word 3, so 0.5 is ignored, and "x" is not a number. For two P-values with
  // product q the combined P is q(1 - ln q): 0.0004 x 8.824 = 0.0035.
  EXPECT_EQ(combined("rs1 0.5 0.01 0.04 x\n", 3), "rs1 0.5 0.01 0.04 x 2 0.0035\n");
  EXPECT_EQ(combined("rs2 0 0.5\n", 2), "rs2 0 0.5 2 0.0   \n");
  // Lines without a usable P-value, headers and blank ones included, are still written, with count
  // 0 and P 1, so output lines match input lines one for one.
  EXPECT_EQ(combined("SNP P\n\nrs3\n", 2), "SNP P 0 1.0000\n 0 1.0000\nrs3 0 1.0000\n");
  EXPECT_EQ(combined("r 0.2 NA . 0.2\n", 1), "r 0.2 NA . 0.2 2 0.1688\n");
}

TEST(Fisherp, AgreesWithRAndHoldsItsSizeUnderTheNull) {
  // Fixed seeds make the draws, and so the rejection count below, the same on each run.
  rndseed::ix = 11;
  rndseed::iy = 22;
  rndseed::iz = 33;
  std::ostringstream file;
  file.precision(17);
  std::vector<std::vector<double>> p(2000, std::vector<double>(4));
  for (auto& row : p) {
    file << "m";
    for (double& v : row) {
      v = rngs::random();
      if (v <= 0.0) v = 0.5;  // a P of 0 would end the sum
      file << ' ' << v;
    }
    file << '\n';
  }
  const auto lines = kvtest::lines_of(combined(file.str(), 2));
  ASSERT_EQ(lines.size(), 2000u);
  int below = 0;
  std::vector<double> ours;
  for (const std::string& l : lines) {
    // The combined P is the last word of the line, so it is found without counting the echoed
    // columns.
    const double v = std::stod(l.substr(l.rfind(' ') + 1));
    ours.push_back(v);
    if (v < 0.05) ++below;
  }
  // Under the null about 5% of lines fall below 0.05. The standard error over 2000 lines is about
  // 0.0049, so these limits lie some three standard errors either side.
  EXPECT_GE(below / 2000.0, 0.035);
  EXPECT_LE(below / 2000.0, 0.065);
  // The skip comes after the size check, which therefore runs without R too.
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript missing: the comparison with R skipped";
  std::ostringstream r;
  r.precision(17);
  r << "p <- c(";
  for (int k = 0; k < 20; ++k)
    for (int j = 0; j < 4; ++j) r << (k || j ? "," : "") << p[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
  // The values were listed line by line, so byrow = TRUE is needed to keep the four P-values of a
  // line together.
  r << "); m <- matrix(p, ncol = 4, byrow = TRUE);"
       "cat(apply(m, 1, function(x) pchisq(-2 * sum(log(x)), 2 * length(x), lower.tail = FALSE)), sep='\\n')\n";
  const std::vector<double> want = rpeer::run(r.str());
  ASSERT_EQ(want.size(), 20u);
  for (int k = 0; k < 20; ++k) {
    const double w = want[static_cast<std::size_t>(k)];
    if (w >= 0.0001) {
      // Four printed decimals can differ from the exact value by half a unit of the last place,
      // 0.00005; the extra 1e-12 allows for floating-point error at that edge.
      EXPECT_NEAR(ours[static_cast<std::size_t>(k)], w, 0.00005 + 1e-12) << k;
    }
  }
}

// Fixture that resets the shared locus table before each test. The notes carry the alleles as
// [reference/alternate], which decides the sign of the effects written.
class Metasoft : public testing::Test {
 protected:
  void SetUp() override {
    // The table is global and may already have been allocated by another test, so it is set up
    // only when needed and then emptied through nloci.
    if (!locus_data::allocated()) locus_data::setup_loci(40);
    locus_data::nloci = 0;
    locus_data::setup_auto();
    add("rs1", "[A/C]");
    add("rs2", "[T/A]");
    add("rs3", "[G/T]");
    add("absent", "[A/G]");
    // The hash is built from the names and their number, so it has to follow the last add.
    lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
    outstream::outstr = 6;
    // Removing the old output keeps written() from reading a previous test's file.
    std::remove(std::string(meta_files::metasoft_file).c_str());
  }
  static void add(const char* name, const char* note) {
    // The counter is raised before use, so a new locus goes just after those that setup_auto left
    // in the table.
    const auto k = static_cast<std::size_t>(++locus_data::nloci);
    locus_data::loc[k] = text::pad(name, 20);
    locus_data::loctyp[k] = 1;
    locus_data::locpos[k] = static_cast<std::int32_t>(2 * k);
    locus_data::locnotes[k] = text::pad(note, 40);
    locus_data::group[k] = text::pad("", 2);
    locus_data::map[k] = basics::missing_real;
  }
  static std::string run(const std::string& line) {
    return kvtest::capture([&] { meta_files::tometasoft(line, 0); });
  }
  static std::string written() { return kvtest::read_file(std::string(meta_files::metasoft_file)); }
};

TEST_F(Metasoft, NoFilesWriteAnEmptyFile) {
  EXPECT_EQ(run("fil Met"), "\nWrote data for 0 markers, 0 statistics, to kv-metasoft.dat\n");
  EXPECT_EQ(written(), "");
}

// Column names match in either case. An odds ratio enters as its logarithm, ln 2 = 0.6931, with
// its standard error derived from P. An odds ratio of 0 has no logarithm, and P = 1 gives no
// standard error, so both become NA NA.
TEST_F(Metasoft, EffectsAlignedToTheAlternateAllele) {
  // rs1 ref A alt C: given as C/A the effect turns; rs2 ref T alt A: given
  // as A/T turns by the first rule; rs3 ref G alt T: C/A are the strand
  // complements of G/T (no turn), A/C of T/G (turn).
  kvtest::write_file("s1.txt",
                     "snp a1 a2 beta se p or\nrs1 C A 0.5 0.1 0.01 9\nrs2 A T 0.2 0.05 0.1 9\n"
                     "rs3 A C 0.3 0.2 0.5 9\nnotalocus A C 1 1 1 1\n");
  kvtest::write_file("s2.txt", "SNP REF ALT OR P\nrs1 A C 2 0.05\nrs3 C A 0 0.5\nrs2 T A 3 1\n");
  const std::string out = run("fil Met s1.txt s2.txt");
  EXPECT_NE(out.find("File: s1.txt\nVariable   Column\nSNP             1\nA1              2\nA2              3\n"
                     "BETA            4\nSE              5\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("P               6"), std::string::npos) << out;  // the scan stopped at SE
  // Four statistics: rs1 in both studies, rs2 and rs3 in the first only. The unknown name
  // notalocus adds nothing.
  EXPECT_NE(out.find("Wrote data for 3 markers, 4 statistics, to kv-metasoft.dat"), std::string::npos) << out;
  EXPECT_EQ(written(),
            "rs1  -0.5000       0.1000       0.6931       0.3537    \n"
            "rs2  -0.2000       0.5000E-01 NA NA\n"
            "rs3  -0.3000       0.2000     NA NA\n");
  // Locus 17 is rs1, with a statistic from both studies; locus 20 is "absent", found in neither
  // and therefore given no row.
  EXPECT_EQ(locus_data::wloc[17], 2);
  EXPECT_EQ(locus_data::wloc[20], 0);
}

TEST_F(Metasoft, MissingColumnsAndEmptyFiles) {
  kvtest::write_file("e.txt", "");
  kvtest::write_file("h.txt", "SNP A1 BETA\n");
  const std::string out = run("fil Met e.txt h.txt none.txt");
  int missing = 0;
  for (std::size_t at = out.find("ERROR: Missing "); at != std::string::npos; at = out.find("ERROR: Missing ", at + 1))
    ++missing;
  // The empty file lacks all seven columns; h.txt has three of them and lacks four. The file that
  // cannot be opened adds no such message.
  EXPECT_EQ(missing, 7 + 4);
  EXPECT_NE(out.find("ERROR: Missing \"A2\" column in h.txt:\n       SNP A1 BETA\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Cannot open \"none.txt\" ioerr="), std::string::npos);
  EXPECT_NE(out.find("Wrote data for 0 markers, 0 statistics"), std::string::npos);
}

// G/T is the strand complement of C/A, so it turns against A/C. For A/T and C/G pairs the
// complement is the swap itself, so the letters as given decide. Alleles that match neither way,
// such as X/Y, are not turned.
TEST(MetaHelpers, OrientationAndStandardErrors) {
  struct Case {
    const char *a1, *a2, *ref, *alt;
    bool turned;
  };
  for (const Case& c : std::vector<Case>{{"C", "A", "A", "C", true},
                                          {"A", "C", "A", "C", false},
                                          {"G", "T", "A", "C", true},
                                          {"A", "T", "T", "A", true},
                                          {"T", "A", "T", "A", false},
                                          {"G", "C", "C", "G", true},
                                          {"X", "Y", "A", "C", false}})
    EXPECT_EQ(meta_files::reversed(c.a1, c.a2, c.ref, c.alt), c.turned) << c.a1 << c.a2 << c.ref << c.alt;
  // The standard error is the absolute effect over the two-sided normal quantile: 0.6931 / 1.95996
  // = 0.35365.
  EXPECT_NEAR(meta_files::se_from_p(std::log(2.0), 0.05), 0.35365, 0.00001);
  EXPECT_NEAR(meta_files::se_from_p(-0.9, 0.0), 0.1, 1e-12);  // the quantile's bound, 9
  // P = 1 has quantile 0, which cannot be divided by. The result 0 stands for "no standard error",
  // as it does for a missing P or one above 1.
  EXPECT_EQ(meta_files::se_from_p(0.5, 1.0), 0.0);
  EXPECT_EQ(meta_files::se_from_p(0.5, basics::missing_real), 0.0);
  EXPECT_EQ(meta_files::se_from_p(0.5, 1.5), 0.0);
}

}  // namespace
