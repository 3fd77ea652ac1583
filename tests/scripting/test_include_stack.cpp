/*
 * Exercises iobuff::newinclude, which opens a command file and makes it the next level of the
 * input stack. The stack is global state, so the fixture resets it before each test and closes the
 * units of the upper levels afterwards. push makes one call, keeps the messages in printed and
 * returns the status, where 0 means that the file was pushed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "foundations/units.hpp"
#include "scripting/iobuff.hpp"
#include "scripting_fixture.hpp"

namespace {

class IncludeStack : public testing::Test {
 protected:
  void SetUp() override {
    iobuff::toplevel = 1;
    iobuff::ilevel = 1;
    iobuff::ilevold = 1;
    iobuff::incaction = {0, 1, 1, 1, 1};
    for (const char* f : {"one.in", "two.in", "three.in", "four.in"}) std::ofstream(f) << "ech x\n";
  }
  void TearDown() override {
    for (int l = 2; l <= 4; ++l) units::close(iobuff::incstr[static_cast<std::size_t>(l)]);
  }
  int push(std::string_view word, int mode, std::string_view name) {
    // Neither 0 nor 1, so a call that never sets the status cannot pass for a success.
    int status = -7;
    kvtest::start_capture();
    iobuff::newinclude(word, mode, name, status);
    printed = kvtest::end_capture();
    return status;
  }
  std::string printed;
};

TEST_F(IncludeStack, PushesAFileAsTheNextLevel) {
  EXPECT_EQ(push("inc", 1, "one.in   "), 0);
  EXPECT_EQ(printed, "\nReading commands from \"one.in\".\n");
  EXPECT_EQ(iobuff::toplevel, 2);
  EXPECT_EQ(iobuff::ilevel, 2);
  EXPECT_EQ(iobuff::incaction[2], 1);
  EXPECT_EQ(iobuff::infil[2].size(), iobuff::name_length);
  EXPECT_EQ(text::rtrim(iobuff::infil[2]), "one.in");
  EXPECT_TRUE(units::is_open(iobuff::incstr[2]));
}

// The action depends on both word and mode: "loc" with 1 gives 2, "inc" with 2 gives 3 and "loc"
// with 2 gives 4, while "inc" with 1 gives 1 in the test above.
TEST_F(IncludeStack, ActionsOfLocAndScratchFiles) {
  EXPECT_EQ(push("loc", 1, "one.in"), 0);
  EXPECT_EQ(push("inc", 2, "two.in"), 0);
  EXPECT_EQ(push("loc", 2, "three.in"), 0);
  EXPECT_EQ(iobuff::incaction[2], 2);
  EXPECT_EQ(iobuff::incaction[3], 3);
  EXPECT_EQ(iobuff::incaction[4], 4);
  EXPECT_EQ(iobuff::ilevel, 4);
}

TEST_F(IncludeStack, AFourthFileIsRefused) {
  ASSERT_EQ(push("inc", 1, "one.in"), 0);
  ASSERT_EQ(push("inc", 1, "two.in"), 0);
  ASSERT_EQ(push("inc", 1, "three.in"), 0);
  EXPECT_EQ(push("inc", 1, "four.in"), 1);
  EXPECT_EQ(printed,
            "\nERROR: Cannot further nest \"include\" or \"locus\" commands.\n"
            "       Highest nesting level=4.\n\n");
  EXPECT_EQ(iobuff::toplevel, 4);
  EXPECT_EQ(iobuff::ilevel, 4);
  EXPECT_EQ(text::rtrim(iobuff::infil[4]), "three.in");
}

TEST_F(IncludeStack, AMissingFileLeavesTheStackAsItWas) {
  EXPECT_NE(push("inc", 1, "missing.in"), 0);
  EXPECT_EQ(printed, "\nERROR:  Unable to open \"missing.in\".\n\n");
  EXPECT_EQ(iobuff::toplevel, 1);
  EXPECT_EQ(iobuff::ilevel, 1);
  ::mkdir("adir", 0700);
  // On POSIX systems a directory can often be opened for reading, so it needs a case of its own
  // beside the missing file.
  EXPECT_NE(push("inc", 1, "adir"), 0);
  EXPECT_EQ(printed, "\nERROR:  Unable to open \"adir\".\n\n");
  EXPECT_EQ(iobuff::toplevel, 1);
  EXPECT_NE(push("inc", 1, "   "), 0);
  EXPECT_EQ(iobuff::toplevel, 1);
}

// With ilevel at 0 the expanded text is being read. The push then raises toplevel and the
// remembered level ilevold, and ilevel stays 0 so that the text is finished first.
TEST_F(IncludeStack, DuringAnExpansionTheFileWaitsForTheExpandedText) {
  iobuff::ilevel = 0;
  iobuff::ilevold = 1;
  EXPECT_EQ(push("inc", 1, "one.in"), 0);
  EXPECT_EQ(iobuff::ilevel, 0);
  EXPECT_EQ(iobuff::ilevold, 2);
  EXPECT_EQ(iobuff::toplevel, 2);
}

}  // namespace
