// The `lin` command as the command loop runs it: the allele frequencies of
// the pair in the two buffers, a pending interrupt that runs no pair, and
// the statistic store left as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/kvtest.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "interpreter/command_runner.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"

namespace {

class LinCommand : public kvtest::CommandTest {
 protected:
  // The command table as the program installs it (a dispatch test before
  // this one in the same process may have cleared it).
  void SetUp() override {
    dispatch::install_commands();
    kvtest::CommandTest::SetUp();
  }
  // Markers m1 (three alleles), m2 (two), m3 (one): two nuclear families.
  static void load() {
    for (const char* l : {"set loc m1 m", "set loc m2 m", "set loc m3 m"}) run(l);
    kvtest::write_file("lin.ped",
                       "F1 1 x x m 1/2 1/2 1/1\n"
                       "F1 2 x x f 1/3 1/2 1/1\n"
                       "F1 3 1 2 m 1/1 1/1 1/1\n"
                       "F1 4 1 2 f 2/3 1/2 1/1\n"
                       "F2 1 x x m 1/2 1/2 1/1\n"
                       "F2 2 x x f 1/2 1/2 1/1\n"
                       "F2 3 1 2 m 1/2 1/2 1/1\n"
                       "F2 4 1 2 f 1/1 2/2 1/1\n"
                       "F2 5 1 2 m 1/1 1/2 1/1\n");
    run("rea ped lin.ped");
    run("run");
    ASSERT_EQ(interpreter::red, 1);
  }
  static std::size_t rows(const std::string& out) {
    std::size_t n = 0;
    for (std::size_t at = out.find("\nm"); at != std::string::npos; at = out.find("\nm", at + 1)) ++n;
    return n;
  }
};

TEST_F(LinCommand, PairFrequenciesGoToTheTwoBuffers) {
  load();
  run("lin m2 m1");
  EXPECT_EQ(alleles_class::allele_buffer.nall, 2);
  EXPECT_EQ(alleles_class::allele_buffer2.nall, 3);
  run("lin m1");
  EXPECT_EQ(alleles_class::allele_buffer.nall, 3);
  EXPECT_EQ(alleles_class::allele_buffer2.nall, 1);  // m3, the last pair's second
}

// `set wei fou` weights each pedigree by its founders: the sizes of the
// two families differ, so the frequencies differ from plain counts.
TEST_F(LinCommand, FrequenciesTakeTheWeightingSet) {
  load();
  const std::int32_t q = locus_data::locpos[17];  // m1, after the 16 automatic variables
  ASSERT_EQ(text::rtrim(locus_data::loc[17]), "m1");
  alleles_class::Allele_data plain, weighted;
  freq(q, 1, allele_frequencies::freq_unweighted, pedigree_data::work, plain);
  freq(q, 1, allele_frequencies::freq_founder_weighted, pedigree_data::work, weighted);
  ASSERT_NE(plain.freqs[1], weighted.freqs[1]);
  run("lin m1 m2");
  EXPECT_EQ(alleles_class::allele_buffer.freqs[1], plain.freqs[1]);
  run("set wei fou");
  run("lin m1 m2");
  for (std::int32_t a = 1; a <= weighted.nall; ++a)
    EXPECT_EQ(alleles_class::allele_buffer.freqs[static_cast<std::size_t>(a)], weighted.freqs[static_cast<std::size_t>(a)])
        << a;
  run("set wei");
}

TEST_F(LinCommand, PendingInterruptRunsNoPair) {
  load();
  EXPECT_EQ(rows(run("lin")), 2u);
  interrupt::irupt = 1;
  const std::string out = run("lin");
  interrupt::irupt = 0;
  EXPECT_NE(out.find("-------------- -------------- -------- --------  ------ -------"), std::string::npos) << out;
  EXPECT_EQ(rows(out), 0u) << out;
}

TEST_F(LinCommand, StatisticStoreLeftAsItWas) {
  load();
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k) locus_data::locstat[static_cast<std::size_t>(k)] = 0.25 * k;
  text::assign(locus_data::whichstat, "before");
  statresults::pval = 0.125;
  run("lin");
  run("lin m1 m2");
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k)
    EXPECT_EQ(locus_data::locstat[static_cast<std::size_t>(k)], 0.25 * k) << k;
  EXPECT_EQ(text::rtrim(locus_data::whichstat), "before");
  EXPECT_EQ(statresults::pval, 0.125);
}

}  // namespace
