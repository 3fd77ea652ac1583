/*
 * Opens, fills and reopens a command log and compares both the printed messages and the file with
 * what is expected. The fixture's open captures what openlog prints and keeps the count it sets,
 * and contents reads the file back. The log unit, the log stream number and the input level are
 * global, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include "foundations/outstream.hpp"
#include "foundations/units.hpp"
#include "scripting/command_log.hpp"
#include "scripting/iobuff.hpp"
#include "scripting_fixture.hpp"

namespace {

constexpr int log_unit = 9;

// The log is usually still open when it is read, so pending output has to be flushed first or the
// file could look too short.
std::string contents(const char* name) {
  units::flush_all();
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CommandLog : public testing::Test {
 protected:
  void SetUp() override { iobuff::ilevel = 1; }
  void TearDown() override {
    units::close(log_unit);
    outstream::logstr = 0;
    iobuff::ilevel = 1;
  }
  void open(const char* name) {
    // A value other than 0, so that the tests can see openlog reset the count even when the open
    // fails.
    count = 5;
    kvtest::start_capture();
    command_log::openlog(log_unit, text::pad(name, 256), count);
    printed = kvtest::end_capture();
  }
  int count = 0;
  std::string printed;
};

TEST_F(CommandLog, OpensWithTheThreeHeaderLines) {
  open("kindrova.log");
  EXPECT_EQ(printed, "");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(outstream::logstr, log_unit);
  const std::string log = contents("kindrova.log");
  EXPECT_TRUE(std::regex_match(
      log, std::regex("#\n# Kindrova logfile created: [0-9]{4}-[A-Z][a-z]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}\n#\n")))
      << log;
}

TEST_F(CommandLog, AnExistingLogIsWrittenFromItsBeginning) {
  std::ofstream("old.log") << "#\n#\n#\nold one\nold two\n";
  open("old.log");
  EXPECT_EQ(printed, "");
  int nhis = 0;
  EXPECT_TRUE(command_log::logcmd("a", 1, nhis));
  const std::string log = contents("old.log");
  EXPECT_EQ(log.find("old"), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 4), "#\na\n");
}

TEST_F(CommandLog, ReopeningClosesFirst) {
  open("kindrova.log");
  open("second.log");
  EXPECT_EQ(printed, "NOTE:  Log stream was in use.  Closing and reopening!\n");
  EXPECT_EQ(outstream::logstr, log_unit);
}

TEST_F(CommandLog, AFileThatCannotBeOpenedLeavesNoLog) {
  ::mkdir("logdir", 0700);
  // The name belongs to a directory, which cannot be opened as a file for writing.
  open("logdir");
  EXPECT_EQ(printed, "ERROR:  Cannot open logfile \"logdir\"\n");
  EXPECT_EQ(outstream::logstr, 0);
  EXPECT_EQ(count, 0);
  int nhis = 0;
  EXPECT_FALSE(command_log::logcmd("a", 1, nhis));
  EXPECT_EQ(nhis, 0);
}

TEST_F(CommandLog, LogsTypedAndIncludedCommandsOnly) {
  open("kindrova.log");
  int nhis = 0;
  // Trailing blanks are dropped from the log but leading ones stay, as the " b" below shows.
  EXPECT_TRUE(command_log::logcmd("a   ", 1, nhis));
  EXPECT_TRUE(command_log::logcmd(" b", 1, nhis));
  EXPECT_FALSE(command_log::logcmd("# a comment", 1, nhis));
  EXPECT_FALSE(command_log::logcmd("  ! another", 1, nhis));
  EXPECT_FALSE(command_log::logcmd("las 3", 1, nhis));
  EXPECT_FALSE(command_log::logcmd("c", 0, nhis));  // prompt off
  iobuff::ilevel = 0;                  // an expansion's command
  EXPECT_FALSE(command_log::logcmd("d", 1, nhis));
  iobuff::ilevel = 3;                  // a command file
  EXPECT_TRUE(command_log::logcmd("e", 1, nhis));
  EXPECT_EQ(nhis, 3);
  const std::string log = contents("kindrova.log");
  // Searching from position 2 skips the header's opening "#" line and finds its closing one; the
  // commands start two characters later.
  const std::size_t body = log.find("#\n", 2) + 2;
  EXPECT_EQ(log.substr(body), "a\n b\ne\n");
}

}  // namespace
