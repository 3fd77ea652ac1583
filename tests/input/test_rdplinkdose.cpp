// Dose calling: open intervals around 2, 1 and 0, tried in that order.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "common/kvtest.hpp"
#include "dataset/allele_tokens.hpp"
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
      // A dose beyond 0..2 is read as missing, never as the nearest call.
      {-5.0, 0.5, 0}, {7.0, 0.5, 0},  {-0.01, 0.5, 0}, {2.01, 0.5, 0}, {2.0, 0.5, 1},  {0.0, 0.5, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(dose_call(c.dose, c.t), c.call) << c.dose << " " << c.t;
}

TEST(DoseCall, OutsideTheRangeOfDosesAndProbabilities) {
  struct Dose {
    double d;
    bool outside;
  } doses[] = {{-5.0, true}, {7.0, true}, {-1e-9, true}, {2.0000001, true},
               {0.0, false}, {2.0, false}, {1.0, false}, {basics::missing_real, false}};
  for (const Dose& c : doses) EXPECT_EQ(genotype_calls::dose_outside(c.d), c.outside) << c.d;
  struct Probs {
    double aa, ab, bb;
    bool outside;
  } probs[] = {{0, -1, 2, true},  {2, 0, 0, true},  {0.2, 0.3, 1.5, true}, {1, 0, 0, false},
               {0, 0, 1, false},  {basics::missing_real, 0.5, 0.5, false}, {-0.1, 0.9, 0.2, true}};
  for (const Probs& c : probs) {
    EXPECT_EQ(genotype_calls::probs_outside(c.aa, c.ab, c.bb), c.outside) << c.aa << " " << c.ab << " " << c.bb;
    if (c.outside) {
      EXPECT_EQ(prob_call(c.aa, c.ab, c.bb), 0) << c.aa << " " << c.ab << " " << c.bb;
    }
  }
}

// The packed SNP store holds a marker's note alleles as 1 and 2 whichever
// order a file names them in; a word the note does not name cannot be held.
// Each row: the two allele words, the note, the codes ("x" missing) or
// "refused".
TEST(PackedAllelePair, PlacesOfTheNoteAlleles) {
  const std::array<std::array<const char*, 3>, 14> rows = {{
      {"A G", "100 (chr 1) A/G", "1 2"},
      {"G A", "100 (chr 1) A/G", "2 1"},  // the file's first allele is the note's second
      {"T .", "200 (chr 1) C/T", "2 x"},  // a monomorphic SNP
      {"x C", "200 (chr 1) C/T", "x 1"},
      {"1 2", "200 (chr 1) C/T", "1 2"},
      {"2 1", "", "2 1"},
      {"0 1", "", "0 1"},
      {"AT A", "400 (chr 1) AT/A", "1 2"},
      {"G A", "[A/G] exon", "2 1"},
      {"A C", "100 (chr 1) A/G", "refused"},
      {"C .", "100 (chr 1) A/G", "refused"},
      {"A G", "", "refused"},  // no note: letters have no place
      {"3 1", "", "refused"},
      {"AT G", "100 (chr 1) A/G", "refused"},
  }};
  const auto shown = [](std::int32_t v) { return v == basics::missing ? std::string("x") : std::to_string(v); };
  for (const auto& r : rows) {
    const std::string_view words = r[0];
    const std::size_t blank = words.find(' ');
    std::int32_t a = 0, b = 0;
    std::string got;
    const std::string printed = kvtest::capture([&] {
      got = allele_tokens::packed_allele_pair(words.substr(0, blank), words.substr(blank + 1), r[1], a, b)
                ? shown(a) + " " + shown(b)
                : "refused";
    });
    EXPECT_EQ(got, r[2]) << words << " [" << r[1] << "]";
    if (got == "refused") {
      EXPECT_TRUE(a == basics::missing && b == basics::missing) << words;
    }
    EXPECT_TRUE(printed.empty()) << printed;
  }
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
