// Parent-child age and date-of-birth checks on small pedigrees.
#include <gtest/gtest.h>

#include "checks/agecheck.hpp"
#include "common/pedbuilder.hpp"
#include "common/kvtest.hpp"

namespace {

using kvtest::capture;
using namespace scfix;

// The tests compare this heading byte for byte, so its trailing blanks count: "Diff" is padded to
// the width of "Diff (yrs)". The years version below is expected from mode 3, which reads calendar
// dates.
const char* const head_plain =
    "Pedigree      Parent ID    Parental DOB    Child ID     Child DOB         Diff      \n"
    "------------ ------------ --------------- ------------ --------------- ----------------\n";
const char* const head_years =
    "Pedigree      Parent ID    Parental DOB    Child ID     Child DOB         Diff (yrs)\n"
    "------------ ------------ --------------- ------------ --------------- ----------------\n";

// Father, mother and one child with the given values of trait "age".
Data trio(double father, double mother, double child) {
  // Records are numbered in the order listed, so dad is 1, mom is 2 and kid is 3 in later calls of
  // plocus_el. The trait is the first locus declared, which puts it at locus index 17 and in trait
  // column 1. Passing M for a person leaves the value missing and takes that person out of the
  // comparisons.
  return build({{"age", 9}},
               {{"F1", {{"dad", "", "", male, {}, {father}}, {"mom", "", "", female, {}, {mother}},
                           {"kid", "dad", "mom", male, {}, {child}}}, 1, 2}});
}

}  // namespace

TEST(AgeCheck, MotherBornTenYearsBeforeChildIsListedInYears) {
  Data d = build({{"dob", 9}},
                 {{"F1", {{"dad", "", "", male, {}, {M}}, {"mom", "", "", female, {}, {19900501}},
                             {"child", "dad", "mom", female, {}, {20000101}}}, 1, 2}});
  // Mode 3 reads the trait as dates written YYYYMMDD and takes its threshold in days. The pair is
  // listed because 3532 <= 4380. The father has no date, so the mother's row is the only one.
  const std::string out = capture([&] { agecheck::testage(3, d.loc[17], d.locpos[17], 4380.0, d.ped, 0); });
  // 1990-05-01 to 2000-01-01 is 3532 days, 9.67 years.
  EXPECT_EQ(out, std::string("\n"
                             "Checking for DOB inconsistencies using variable \"dob\".\n"
                             "Threshold for inconsistencies =        4380 days (12.0 years)\n"
                             "\n") +
                     head_years +
                     // pedigree(12), ID(12), 3x, date, 4x, child(12), 3x, date, 3x, years F14.2
                     "F1          " " " "mom         " "   " "1990-05-01" "    " "       child" "   "
                     "2000-01-01" "   " "         +9.67" "\n");
  // Record 2 is the mother. Her date survives the conflict because the last argument of testage is
  // 0; the error dropping test passes 2 there to have the value cleared.
  EXPECT_EQ(ped_class::plocus_el(d.ped, 2, 1), 19900501.0);  // dropping off
}

// At mode 1 the difference is the parent's age minus the child's, and a pair is listed when it is
// no greater than the threshold. The limit itself counts as a conflict, so parent and child of
// equal age are listed at threshold 0.
TEST(AgeCheck, AgeDifferencesAtOrBelowTheThresholdAreListed) {
  struct Case {
    double father, child, threshold;
    const char* row;  // "" when the pair is consistent
  };
  // Traced by row: 20 - 25 = -5 is listed, 40 - 10 = 30 is not, and 30 - 30 = 0 is listed since it
  // equals the threshold. With threshold 5, 30 - 26 = 4 is listed and 30 - 24 = 6 is not.
  const Case cases[] = {
      // pedigree(12), 1x, parent ID(12), F16.4, 1x, child ID right in 12, F16.4, signed F16.4
      {20, 25, 0, "F1          " " " "dad         " "         20.0000" " " "         kid"
                  "         25.0000" "         -5.0000"},
      {40, 10, 0, ""},
      {30, 30, 0, "F1          " " " "dad         " "         30.0000" " " "         kid"
                  "         30.0000" "         +0.0000"},
      {30, 26, 5, "F1          " " " "dad         " "         30.0000" " " "         kid"
                  "         26.0000" "         +4.0000"},
      {30, 24, 5, ""},
  };
  for (const Case& c : cases) {
    // The mother's age is missing, so at most the father's row can appear and one expected row per
    // case is enough.
    Data d = trio(c.father, M, c.child);
    const std::string out = capture([&] { agecheck::testage(1, d.loc[17], 1, c.threshold, d.ped, 0); });
    std::string expect = "\nChecking for age inconsistencies using variable \"age\".\n";
    // The threshold line is printed just for a positive threshold. Its text is fixed at 5.0000
    // here, so a case with another positive threshold needs this line changed as well.
    if (c.threshold > 0) expect += "Threshold for inconsistencies =           5.0000\n";
    // The heading is expected even when no pair is listed, so a consistent family still gives an
    // empty table.
    expect += std::string("\n") + head_plain;
    if (*c.row) expect += std::string(c.row) + "\n";
    EXPECT_EQ(out, expect) << c.father << " " << c.child;
  }
}

TEST(AgeCheck, DatesOfBirthAsPlainNumbersCompareChildMinusParent) {
  // Mode 2 takes dates of birth as decimal years. A later birth is a larger number, so the
  // subtraction runs the other way from ages: 2000 - 1980.5 = 19.5 for the father and 2000 -
  // 2001.25 = -1.25 for the mother.
  Data d = trio(1980.5, 2001.25, 2000.0);
  const std::string out = capture([&] { agecheck::testage(2, d.loc[17], 1, 0.0, d.ped, 0); });
  EXPECT_NE(out.find("Checking for DOB inconsistencies"), std::string::npos);
  // Father 19.5 years older: fine.  Mother born after the child: -1.25.
  EXPECT_EQ(out.find("dad"), std::string::npos);
  EXPECT_NE(out.find(std::string("F1          " " " "mom         " "       2001.2500" " " "         kid"
                                  "       2000.0000" "         -1.2500" "\n")),
            std::string::npos);
}

TEST(AgeCheck, ErrorDroppingClearsTheParentAfterItsFirstConflict) {
  // Both children are older than their father: 20 - 25 = -5 and 20 - 30 = -10. The first conflict
  // sets his age to missing, so nothing is left to compare when kid2 is reached and only kid1 is
  // listed. The result therefore depends on the order of the children.
  Data d = build({{"age", 9}},
                 {{"F1", {{"dad", "", "", male, {}, {20}}, {"mom", "", "", female, {}, {M}},
                             {"kid1", "dad", "mom", male, {}, {25}}, {"kid2", "dad", "mom", male, {}, {30}}}, 1, 2}});
  const std::string out = capture([&] { agecheck::testage(1, d.loc[17], 1, 0.0, d.ped, 2); });
  EXPECT_NE(out.find("Dropping any parental values that give rise to an inconsistency.\n"),
            std::string::npos);
  EXPECT_NE(out.find("kid1"), std::string::npos);
  EXPECT_EQ(out.find("kid2"), std::string::npos);
  // The parent loses the value and the child keeps it, even though either of the two could be the
  // wrong one.
  EXPECT_EQ(ped_class::plocus_el(d.ped, 1, 1), M);
  EXPECT_EQ(ped_class::plocus_el(d.ped, 3, 1), 25.0);
}

TEST(AgeCheck, FoundersMissingValuesAndInactivePedigreesAreNotTested) {
  // A founder younger than everybody, a child without a value, a pedigree
  // switched off: nothing to list.
  Data d = build({{"age", 9}},
                 {{"F1", {{"dad", "", "", male, {}, {1}}, {"mom", "", "", female, {}, {M}},
                             {"kid", "dad", "mom", male, {}, {M}}}, 1, 2},
                  {"F2", {{"dad", "", "", male, {}, {20}}, {"mom", "", "", female, {}, {20}},
                             {"kid", "dad", "mom", male, {}, {30}}}, 0, 2}});
  // In F2 both parents are ten years younger than the child, which would give two rows of -10 if
  // the pedigree were active. The 0 after its member list switches it off.
  const std::string out = capture([&] { agecheck::testage(1, d.loc[17], 1, 0.0, d.ped, 0); });
  EXPECT_EQ(out, std::string("\nChecking for age inconsistencies using variable \"age\".\n\n") + head_plain);
}
