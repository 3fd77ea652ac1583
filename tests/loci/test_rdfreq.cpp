/*
 * Checks how a list of words becomes an allele buffer: allele codes, frequencies, running sums,
 * and the positions of the commonest and rarest allele. A table of accepted lists goes through one
 * parameterised test, which compares the buffer and the printed note with the row. Two further
 * tests cover the mode that reads numbers only and the lists that are refused, where the buffer
 * must keep its former contents.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/alleles_class.hpp"
#include "loci/rdfreq.hpp"

namespace {

// Element 0 stays empty because the reader counts words from 1. An empty line thus gives a last
// word of 0, below the first.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> w(1);
  std::istringstream in(line);
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

struct Case {
  const char* words;
  std::vector<int> codes;
  std::vector<double> freqs;
  const char* note;  // part of the output, "" for none
  int maxall, minall;  // positions of the commonest and rarest allele
};

class RdfreqTable : public testing::TestWithParam<Case> {};

TEST_P(RdfreqTable, AllelesFrequenciesAndNotes) {
  const Case& c = GetParam();
  const std::vector<std::string> w = split(c.words);
  alleles_class::Allele_data buf;
  int status = -1;
  const std::string out = kvtest::capture(
      [&] { status = rdfreq::rdfreq(rdfreq::rdfreq_named, 1, static_cast<int>(w.size()) - 1, w, buf); });
  ASSERT_EQ(status, 0);
  ASSERT_EQ(buf.nall, static_cast<int>(c.codes.size())) << c.words;
  double cum = 0;
  for (int i = 1; i <= buf.nall; ++i) {
    EXPECT_EQ(buf.alleles[i], c.codes[i - 1]) << c.words << " allele " << i;
    EXPECT_NEAR(buf.freqs[i], c.freqs[i - 1], 1e-12) << c.words << " allele " << i;
    cum += buf.freqs[i];
    EXPECT_NEAR(buf.cumfreqs[i], cum, 1e-12);
  }
  // The last running sum must be exactly 1, not just close to it.
  EXPECT_EQ(buf.cumfreqs[buf.nall], 1.0);
  // Unordered genotypes, homozygotes included: 3 alleles make 6.
  EXPECT_EQ(buf.ngtp, buf.nall * (buf.nall + 1) / 2);
  EXPECT_EQ(buf.maxall, c.maxall) << c.words;
  EXPECT_EQ(buf.minall, c.minall) << c.words;
  if (*c.note == '\0') {
    EXPECT_EQ(out, "");
  } else {
    EXPECT_NE(out.find(c.note), std::string::npos) << out;
  }
}

// Without names the first allele gets code 0 and the others their position. Named alleles are
// sorted by code and their frequencies move along, so T 0.9 A 0.1 puts A first. In 0.6 0.6 0.3 the
// second is cut to 0.4 and the third dropped. A lone 4 means four equal alleles, and an empty list
// two. Ties go to the first position.
INSTANTIATE_TEST_SUITE_P(
    Lists, RdfreqTable,
    testing::Values(
        Case{"0.2 0.3 0.5", {0, 2, 3}, {0.2, 0.3, 0.5}, "", 3, 1},
        Case{"A 0.3 G 0.7", {10065, 10071}, {0.3, 0.7},
             "NOTE:  Presuming allele names are specified as: A G\n", 2, 1},
        Case{"0.3 0.7", {0, 2}, {0.3, 0.7}, "", 2, 1},
        Case{"1 0.3 2 0.7", {1, 2}, {0.3, 0.7}, "Presuming", 2, 1},
        Case{"0.3 0.5", {0, 2, 0}, {0.3, 0.5, 0.2},
             "NOTE:  Adding one extra allele as sum of frequencies = 0.8000!\n", 2, 3},
        Case{"0.6 0.6 0.3", {0, 2}, {0.6, 0.4}, "", 1, 2},
        Case{"4", {1, 2, 3, 4}, {0.25, 0.25, 0.25, 0.25}, "", 1, 1},
        Case{"", {1, 2}, {0.5, 0.5}, "", 1, 1},
        Case{"T 0.9 A 0.1", {10065, 10084}, {0.1, 0.9}, "Presuming", 2, 1},
        // A sum just short of 1 is absorbed by the last allele.
        Case{"0.33 0.33 0.335", {0, 2, 3}, {0.33, 0.33, 0.34}, "", 3, 1}));

TEST(Rdfreq, FrequenciesOnlyModeNeverReadsNames) {
  const std::vector<std::string> w = split("1 0.3 2 0.7");
  alleles_class::Allele_data buf;
  int status = -1;
  kvtest::capture([&] { status = rdfreq::rdfreq(rdfreq::rdfreq_numbers, 1, 4, w, buf); });
  ASSERT_EQ(status, 0);
  // The names are read as frequencies: 1, then 0.3 passes the sum of 1.
  EXPECT_EQ(buf.nall, 2);
  // The first value uses up the whole sum, so 0.3 is cut to 0 and the rest of the list is not
  // used.
  EXPECT_EQ(buf.freqs[1], 1.0);
  EXPECT_EQ(buf.freqs[2], 0.0);
}

TEST(Rdfreq, RefusedListsLeaveTheRecordAsItWas) {
  alleles_class::Allele_data buf;
  const std::vector<std::string> good = split("0.25 0.75");
  // A good list is loaded first, so that any trace of a refused one would show.
  kvtest::capture([&] { (void)rdfreq::rdfreq(rdfreq::rdfreq_named, 1, 2, good, buf); });
  for (const char* bad : {"0", "-2", "0.5 -0.1 0.6", "1.5 0.5 0.2"}) {
    const std::vector<std::string> w = split(bad);
    int status = 0;
    const std::string out = kvtest::capture(
        [&] { status = rdfreq::rdfreq(rdfreq::rdfreq_named, 1, static_cast<int>(w.size()) - 1, w, buf); });
    EXPECT_NE(status, 0) << bad;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(out.rfind("ERROR: ", 0), 0u) << bad << ": " << out;
    EXPECT_EQ(buf.nall, 2);
    EXPECT_EQ(buf.freqs[2], 0.75);
  }
}

}  // namespace
