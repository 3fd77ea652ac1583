// Dose calling: open intervals around 2, 1 and 0, tried in that order.
#include <gtest/gtest.h>

#include "input/genotype_calls.hpp"
#include "input/rdplinkdose.hpp"
#include "input/readmach.hpp"

using genotype_calls::dose_call;
using genotype_calls::prob_call;
using reader_common::mach_name;

namespace {

TEST(DoseCall, OpenIntervalsInOrder) {
  struct Case {
    double dose, t;
    int call;
  } cases[] = {
      {1.95, 0.1, 1}, {1.0, 0.1, 2},  {0.05, 0.1, 3}, {0.5, 0.1, 0},   {1.5, 0.1, 0},
      {1.5, 0.5, 0},  {0.5, 0.5, 0},  {1.51, 0.5, 1}, {0.49, 0.5, 3},  {1.0, 0.5, 2},
      // Above 0.5 the homozygote interval is tried before the heterozygote.
      {1.5, 0.6, 1},  {0.5, 0.6, 2},  {basics::missing_real, 0.5, 0}, {2.0, 0.0, 0}, {1.0, 0.0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(dose_call(c.dose, c.t), c.call) << c.dose << " " << c.t;
}

}  // namespace

namespace {

TEST(MachName, FieldToLocusName) {
  struct Case {
    const char* field;
    const char* name;
  } cases[] = {{"rs123:A:G", "rs123:A"}, {"rs123:A", "rs123"},     {"1:2345", "1:2345"},
               {"1:2345:A:G", "1:2345:A"}, {"rs77", "rs77"},        {"12:5", "12:5"},
               {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"}};
  for (const Case& c : cases) EXPECT_EQ(mach_name(c.field), c.name) << c.field;
}

}  // namespace

#include "input/readprobs.hpp"
#include "foundations/basics.hpp"

namespace {

TEST(ProbCall, StrictMaximumOnly) {
  struct Case {
    double aa, ab, bb;
    int call;
  } cases[] = {{0.9, 0.1, 0.0, 1}, {0.1, 0.8, 0.1, 2}, {0.0, 0.2, 0.8, 3}, {0.5, 0.5, 0.0, 0},
               {0.0, 0.0, 0.0, 0}, {basics::missing_real, 0.2, 0.1, 0}, {0.3, 0.3, 0.4, 3}};
  for (const Case& c : cases) EXPECT_EQ(prob_call(c.aa, c.ab, c.bb), c.call) << c.aa;
}

}  // namespace
