// Category levels for labels: found among the code=label pairs of the
// locus, or made new after the largest code.
#include <gtest/gtest.h>

#include <string>

#include "dataset/locus_data.hpp"
#include "foundations/text.hpp"
#include "input/replacedata.hpp"
#include "pedreader_fixture.hpp"
#include "foundations/basics.hpp"

namespace {

namespace ld = locus_data;

TEST(GetWhichcat, FindsOrAddsALevel) {
  pedfix::declare({{"smoke", 11, 1}});
  ld::locnotes[17] = text::pad("1=low 2=mid", ld::notes_length);
  EXPECT_DOUBLE_EQ(replacedata::get_whichcat("mid", 17), 2.0);
  EXPECT_DOUBLE_EQ(replacedata::get_whichcat("low", 17), 1.0);
  // A word that reads as a number is returned as that number, although no pair carries code 4, and
  // the note stays as it was.
  EXPECT_DOUBLE_EQ(replacedata::get_whichcat("4", 17), 4.0);
  EXPECT_DOUBLE_EQ(replacedata::get_whichcat("x", 17), basics::missing_real);
  EXPECT_EQ(text::rtrim(ld::locnotes[17]), "1=low 2=mid");
  // The largest code so far is 2, so the new label gets 3 and is appended in quotes; the repeated
  // call finds it instead of adding a 4.
  EXPECT_DOUBLE_EQ(replacedata::get_whichcat("high", 17), 3.0);
  EXPECT_EQ(text::rtrim(ld::locnotes[17]), "1=low 2=mid 3=\"high\"");
  EXPECT_DOUBLE_EQ(replacedata::get_whichcat("high", 17), 3.0);
  ld::locnotes[17] = std::string(ld::notes_length, ' ');
  // With a blank note the numbering starts at 1.
  EXPECT_DOUBLE_EQ(replacedata::get_whichcat("first", 17), 1.0);
  EXPECT_EQ(text::rtrim(ld::locnotes[17]), " 1=\"first\"");
}

}  // namespace
