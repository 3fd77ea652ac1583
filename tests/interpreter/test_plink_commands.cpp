// `rea pli|bed` reads a PLINK fileset by queueing the commands that read
// it: the .fam as a pedigree file, `run`, and the genotype merge.
#include <gtest/gtest.h>

#include <string>

#include "common/kvtest.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/iobuff.hpp"

namespace {

// Stands in for the interpreter's main loop: it sets up the shared state that a command reads, so
// that run() can hand single lines straight to the dispatcher.
class PlinkCommands : public testing::Test {
 protected:
  void SetUp() override {
    using namespace interpreter;
    // The command's first word is words[1], not words[0], so room for maxwords words takes one
    // element more.
    words.assign(static_cast<std::size_t>(maxwords) + 1, std::string(word_length, ' '));
    // A blank data directory leaves file names bare, as in "read ped study.fam"; one test below
    // overwrites it.
    datdir.assign(path_length, ' ');
    plevel = 0;
    dispatch::clear_commands();
    dispatch::install_commands();
  }
  void TearDown() override { dispatch::clear_commands(); }

  // Runs the command; returns what it printed, the queued text in queued.
  std::string run(const std::string& line, std::string& queued) {
    using namespace interpreter;
    // Both buffers outlive a call, and tests call run() in a loop: without blanking, text queued
    // by one case would show up in the next.
    iobuff::commands.assign(iobuff::line_length, ' ');
    iobuff::lin.assign(iobuff::line_length, ' ');
    text::assign(iobuff::lin, line);
    scanner::args(iobuff::lin, narg, words);
    // Keys are three characters wide, so "rea pli study" dispatches on "rea" and "pli".
    key1 = text::pad(words[1], 3);
    key2 = text::pad(words[2], 3);
    const std::string out = kvtest::capture([&] { dispatch::run_command(); });
    // The buffer is padded with blanks, so a command that queues nothing comes back as "".
    queued = std::string(text::rtrim(iobuff::commands));
    return out;
  }
};

TEST_F(PlinkCommands, QueuesTheReadingSequence) {
  struct Case {
    const char* command;
    const char* queued;
  } cases[] = {
      {"rea pli study",
       "clear data; set loc trait aff; read ped study.fam; run; merge bed study join;"},
      {"rea pli study.bed hum",
       "clear data; set loc trait aff; read ped study.fam; run; merge bed study hum join;"},
      {"rea bed study com",
       "clear data; set loc trait aff; read ped study.fam; run; merge bed study com;"},
      {"rea pli study com hum",
       "clear data; set loc trait aff; read ped study.fam; run; merge bed study com hum;"},
  };
  // Only the start of the queue is compared; text after the merge command does not matter here.
  // Without "com" the merge ends in "join", and a ".bed" ending is dropped from the prefix before
  // ".fam" is added.
  for (const Case& c : cases) {
    std::string queued;
    run(c.command, queued);
    EXPECT_EQ(queued.substr(0, std::string(c.queued).size()), c.queued) << c.command;
  }
}

TEST_F(PlinkCommands, TheDataDirectoryLeadsThePrefix) {
  text::assign(interpreter::datdir, "/data");
  std::string queued;
  run("rea pli study", queued);
  EXPECT_NE(queued.find("read ped /data/study.fam; run; merge bed /data/study join;"),
            std::string::npos)
      << queued;
}

// The prefix is pasted into command text where ";" ends a command, so "a;qui" would queue a "qui"
// of its own. The empty queue shows that refusal comes before even "clear data" is queued.
TEST_F(PlinkCommands, APrefixThatWouldRunAsCommandsIsRefused) {
  for (const char* bad : {"rea pli a;qui", "rea pli a%x", "rea pli {a,b}", "rea pli \"a;b\""}) {
    std::string queued;
    const std::string out = run(bad, queued);
    EXPECT_EQ(out.substr(0, 7), "ERROR: ") << bad << "\n" << out;
    EXPECT_EQ(queued, "") << bad;
  }
}

}  // namespace
