// The `pen` command as the command loop runs it: two loci of any type
// (a dropped one too), the error without them, and the statistic store
// left as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/kvtest.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/text.hpp"
#include "interpreter/command_runner.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"

namespace {

class PenCommand : public kvtest::CommandTest {
 protected:
  // The command table as the program installs it (a dispatch test before
  // this one in the same process may have cleared it).
  void SetUp() override {
    dispatch::install_commands();
    kvtest::CommandTest::SetUp();
  }
  static void load() {
    for (const char* l : {"set loc m1 m", "set loc a a", "set ite 0"}) run(l);
    kvtest::write_file("pen.ped",
                       "F1 1 x x m 1/2 1\n"
                       "F1 2 x x f 1/3 1\n"
                       "F1 3 1 2 m 1/1 2\n"
                       "F1 4 1 2 f 1/1 2\n"
                       "F2 1 x x m 1/2 1\n"
                       "F2 2 x x f 1/2 1\n"
                       "F2 3 1 2 m 1/2 2\n"
                       "F2 4 1 2 f 1/1 1\n");
    run("rea ped pen.ped");
    run("run");
    ASSERT_EQ(interpreter::red, 1);
  }
};

TEST_F(PenCommand, TwoLociOfAnyType) {
  load();
  const std::string out = run("pen a m1");
  EXPECT_NE(out.find("Penrose Sib Pair Linkage Analysis for \"a\" v. \"m1\"\n"), std::string::npos) << out;
  // F1: concordant at both; F2: discordant at both.
  EXPECT_NE(out.find("Concordant          1           0\nDiscordant          0           1\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("No. complete observations = 2"), std::string::npos) << out;
  run("dro m1");
  const std::string dropped = run("pen a m1");
  EXPECT_NE(dropped.find("No. of sib pairs   =     0\n"), std::string::npos) << dropped;
  EXPECT_EQ(dropped.find("No. complete observations"), std::string::npos) << dropped;
}

TEST_F(PenCommand, EitherLocusMissing) {
  load();
  for (const char* line : {"pen", "pen a", "pen zz m1", "pen a zz"}) {
    const std::string out = run(line);
    EXPECT_NE(out.find("ERROR: Need to specify two loci.\n"), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("Penrose"), std::string::npos) << out;
  }
}

TEST_F(PenCommand, StatisticStoreLeftAsItWas) {
  load();
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k) locus_data::locstat[static_cast<std::size_t>(k)] = 0.5 * k;
  text::assign(locus_data::whichstat, "before");
  statresults::pval = 0.125;
  run("pen a m1");
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k)
    EXPECT_EQ(locus_data::locstat[static_cast<std::size_t>(k)], 0.5 * k) << k;
  EXPECT_EQ(text::rtrim(locus_data::whichstat), "before");
  EXPECT_EQ(statresults::pval, 0.125);
}

}  // namespace
