// The bound on the values an analysis sums: a command naming a quantitative
// trait with a value beyond read_data::largest_value in an active pedigree
// prints the error and computes nothing; a trait it only compares with a
// threshold, a trait of an inactive pedigree and values at the bound pass.
#include <gtest/gtest.h>

#include <string>

#include "common/kvtest.hpp"
#include "dataset/read_data.hpp"
#include "interpreter/command_runner.hpp"
#include "interpreter/interpreter_state.hpp"

namespace {

class ValueBounds : public kvtest::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    for (const char* line : {"set loc qt q", "set loc cov q", "set loc age q", "set loc aff a", "set loc m1 m"})
      run(line);
    kvtest::write_file("bounds.ped",
                       "F1 1 x x m 10.5 0.2 41 1 1/2\n"
                       "F1 2 x x f 9.8 -0.4 39 1 1/1\n"
                       "F1 3 1 2 f 11.2 0.1 15 2 1/2\n"
                       "F1 4 1 2 m 10.1 0.7 13 1 1/2\n"
                       "F2 1 x x m 12.0 -1.1 45 2 1/3\n"
                       "F2 2 x x f 8.9 0.5 44 1 2/3\n"
                       "F2 3 1 2 m 11.6 0.3 20 2 1/2\n"
                       "F2 4 1 2 f 10.9 -0.2 18 1 3/3\n");
    run("rea ped bounds.ped");
    run("run");
    run("set ite 0");
    ASSERT_EQ(interpreter::red, 1);
  }
};

TEST_F(ValueBounds, AnAnalysisOfValuesBeyondTheBoundIsRefused) {
  struct Case {
    const char* edit;     // an assignment of the expression language
    const char* command;  // the analysis
    const char* error;    // the error's first line, empty when it runs
  };
  const std::string qt_big = "ERROR: Trait \"qt\" has a value of magnitude above 1e+50 (1e+308 of F1 3):";
  const Case cases[] = {
      {"if index == 3 then qt = 1e308", "mea qt", qt_big.c_str()},
      {"if index == 3 then qt = 1e308", "reg cov on qt", qt_big.c_str()},
      // A range of the locus table names the traits between its ends.
      {"if index == 3 then qt = 1e308", "reg age on cov to qt", qt_big.c_str()},
      {"if index == 3 then qt = 1e308", "var aff cov qt", qt_big.c_str()},
      {"if index == 3 then qt = -1e308", "he1 qt",
       "ERROR: Trait \"qt\" has a value of magnitude above 1e+50 (-1e+308 of F1 3):"},
      {"if index == 6 then cov = 1e200", "reg qt on cov",
       "ERROR: Trait \"cov\" has a value of magnitude above 1e+50 (1e+200 of F2 2):"},
      {"if index == 1 then age = 1.5e50", "mea age",
       "ERROR: Trait \"age\" has a value of magnitude above 1e+50 (1.5e+50 of F1 1):"},
      // At the bound the sums stay finite, and the analysis runs.
      {"if index == 1 then age = 1e50", "mea age", ""},
      {"if index == 1 then age = -1e50", "mea age", ""},
      // A trait made binary by a threshold is only compared with it.
      {"if index == 3 then qt = 1e308", "tdt qt > 10.6", ""},
      // Other traits of the dataset are not the analysis's.
      {"if index == 3 then qt = 1e308", "mea cov", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " / " + c.command);
    run("qt = 10 : cov = 0 : age = 30");
    run(c.edit);
    const std::string out = run(c.command);
    if (*c.error != '\0') {
      EXPECT_EQ(out, std::string(c.error) +
                         "\n       sums of its values would not stay finite, so nothing is computed.\n");
    } else {
      EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
      EXPECT_EQ(out.find("NaN"), std::string::npos) << out;
      EXPECT_EQ(out.find("Infinity"), std::string::npos) << out;
    }
  }
}

TEST_F(ValueBounds, OnlyTheActivePedigreesCount) {
  run("if index == 3 then qt = 1e308");
  run("sel ped F2");
  const std::string out = run("mea qt");
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_NE(out.find("No. usable observations =      4"), std::string::npos) << out;
}

TEST_F(ValueBounds, TheCheckPassesEveryOtherKindOfLocus) {
  // Markers, affection codes and the automatic variables are small codes;
  // a number after word 2 is a count or a threshold, not the locus of that
  // number (qt is locus 1).
  run("if index == 3 then qt = 1e308");
  for (const char* line : {"mea m1", "mea aff", "mea sex", "mea index", "mea cov 1"}) {
    SCOPED_TRACE(line);
    (void)kvtest::command(line);
    EXPECT_TRUE(kvtest::capture([] { EXPECT_TRUE(interpreter::values_bounded()); }).empty());
  }
  (void)kvtest::command("mea 1");
  EXPECT_FALSE(kvtest::capture([] { EXPECT_FALSE(interpreter::values_bounded()); }).empty());
}

}  // namespace
