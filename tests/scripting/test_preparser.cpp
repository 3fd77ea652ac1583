#include <gtest/gtest.h>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "scripting/preparser.hpp"
#include "scripting_fixture.hpp"

namespace {

// A locus table with the automatic variables and: sex2 (categorical, labels
// in its notes), bmi (quantitative, pairs in its notes), old (a dropped
// categorical trait), ccc (categorical, a decimal label) and grp
// (categorical, one label a locus name).  "male" and "female" are names of
// automatic variables, so as labels they are always ambiguous.
class Preparser : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    kvtest::scheme_ready();
    if (!locus_data::allocated()) locus_data::setup_loci(40);
    locus_data::nloci = 0;
    locus_data::setup_auto();
    add("sex2", 11, "1=male;2=girl;3=unknown");
    add("bmi", 9, "1=lean;2=obese");
    add("old", 27, "1=yes;2=no");
    add("ccc", 11, "3=1.5 ; 4 = 7");
    add("grp", 11, "1 = alpha : 2 = bmi");
    lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
  }
  static void add(const char* name, int type, const char* notes) {
    const auto k = static_cast<std::size_t>(++locus_data::nloci);
    locus_data::loc[k] = text::pad(name, 20);
    locus_data::loctyp[k] = type;
    locus_data::locnotes[k] = text::pad(notes, 40);
  }

  // The words of a command as the loop splits it in operator mode.
  std::string run(std::initializer_list<const char*> w, int start = 1) {
    words.assign(1, std::string(40, ' '));
    for (const char* s : w) words.push_back(text::pad(s, 40));
    kvtest::start_capture();
    preparser::preparser(start, static_cast<int>(words.size()) - 1, words);
    printed = kvtest::end_capture();
    std::string joined;
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (i > 1) joined.push_back(' ');
      joined += text::rtrim(words[i]);
    }
    return joined;
  }
  std::vector<std::string> words;
  std::string printed;
};

TEST_F(Preparser, LabelsBecomeCodes) {
  EXPECT_EQ(run({"sel", "sex2", "=", "girl"}), "sel sex2 = 2");
  EXPECT_EQ(run({"cou", "sex2", "=", "=", "unknown"}), "cou sex2 = = 3");
  EXPECT_EQ(run({"cou", "sex2", "^", "=", "girl"}), "cou sex2 ^ = 2");
  // a line split at blanks only keeps the operator whole
  EXPECT_EQ(run({"ass", "sex2", "==", "girl", "snp"}, 2), "ass sex2 == 2 snp");
  EXPECT_EQ(run({"ass", "sex2", "^=", "unknown"}, 2), "ass sex2 ^= 3");
  EXPECT_EQ(printed, "");
  // by the locus's user number: sex2 is locus 17
  EXPECT_EQ(run({"sel", "1", "=", "girl"}), "sel 1 = 2");
  // labels in the notes' other layout
  EXPECT_EQ(run({"sel", "grp", "=", "alpha"}), "sel grp = 1");
  // an integer label is replaced
  EXPECT_EQ(run({"sel", "ccc", "=", "7"}), "sel ccc = 4");
  // several comparisons in one expression
  EXPECT_EQ(run({"sel", "sex2", "=", "girl", "and", "grp", "=", "alpha"}),
            "sel sex2 = 2 and grp = 1");
}

TEST_F(Preparser, AmbiguousLabelsStay) {
  EXPECT_EQ(run({"sel", "sex2", "=", "male"}), "sel sex2 = male");
  EXPECT_EQ(printed,
            "ERROR: Ambiguous syntax in \"sex2=male\"\n"
            "       \"male\" is either locus or category of \"sex2\".\n"
            "       Interpreted as locus.\n");
  EXPECT_EQ(run({"sel", "ccc", "=", "1.5"}), "sel ccc = 1.5");
  EXPECT_NE(printed.find("\"1.5\" is either locus or category of \"ccc\"."), std::string::npos);
  EXPECT_EQ(run({"sel", "grp", "=", "=", "bmi"}), "sel grp = = bmi");
  EXPECT_NE(printed.find("Ambiguous syntax in \"grp==bmi\""), std::string::npos);
}

TEST_F(Preparser, OtherWordsAreLeftAlone) {
  EXPECT_EQ(run({"sel", "bmi", "=", "obese"}), "sel bmi = obese");
  EXPECT_EQ(run({"sel", "old", "=", "yes"}), "sel old = yes");
  EXPECT_EQ(run({"sel", "sex2", "=", "tall"}), "sel sex2 = tall");
  EXPECT_EQ(run({"sel", "nosuch", "=", "girl"}), "sel nosuch = girl");
  EXPECT_EQ(run({"sel", "sex2", "="}), "sel sex2 =");
  EXPECT_EQ(run({"sel", "sex2", "=", "="}), "sel sex2 = =");
  EXPECT_EQ(printed, "");
  // scanning starts after the start word
  EXPECT_EQ(run({"sex2", "=", "girl"}, 2), "sex2 = girl");
  EXPECT_EQ(run({"sex2", "=", "girl"}, 0), "sex2 = 2");
}

TEST_F(Preparser, SchemeLabelsTakeThePlaceOfTheNotes) {
  kvtest::scheme("(define labels_sex2 \"1=man;2=woman\")");
  EXPECT_EQ(run({"sel", "sex2", "=", "woman"}), "sel sex2 = 2");
  EXPECT_EQ(run({"sel", "sex2", "=", "girl"}), "sel sex2 = girl");
  kvtest::scheme("(set! labels_sex2 \"\")");
  EXPECT_EQ(run({"sel", "sex2", "=", "girl"}), "sel sex2 = 2");
}

}  // namespace
