// The start of a run as the user sees it: the first command-line argument
// becomes a scratch command file, "kindrova.ini" is found and runs first,
// and the end of the keyboard input ends the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "common/kvtest.hpp"
#include "program_runner.hpp"

namespace {

namespace fs = std::filesystem;

// Scratch command files left in the working folder.
int scratch_files() {
  int n = 0;
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    // regex_match must cover the whole name, so "kv-abcde.dat" counts but "kv-abcde.dat.old" does
    // not.
    if (std::regex_match(name, std::regex("kv-[a-z]{5}\\.dat"))) ++n;
  }
  return n;
}

std::string cwd() { return fs::current_path().string(); }

// With the input at its end, the prompt is followed directly by the closing line. The text stops
// before the time taken, which differs between runs.
const std::string end_line = ">> \nThis job has taken ";

TEST(Startup, LocusArgumentReadsTheFileThroughAScratchCommandFile) {
  // While locs.txt runs, the scratch file below it still exists: show it.
  kvtest::write_file("locs.txt", "$ cat kv-*.dat\nech locs read\n");
  // The "$" line in locs.txt starts cat, so this call also gives a search path.
  const kvtest::Run r = kvtest::run_program({"-l", "locs.txt"}, "", cwd(), "/usr/bin:/bin");
  EXPECT_EQ(r.status, 0);
  // The line `loc "locs.txt"` is what cat prints from the scratch file, showing that "-l locs.txt"
  // was turned into that command. It can only appear while the scratch file is still on disk,
  // which is why the listing is made from inside locs.txt.
  const std::regex expected(
      "\nReading commands from \"kv-[a-z]{5}\\.dat\"\\.\n"
      "\nReading commands from \"locs\\.txt\"\\.\n"
      "!\n! \"cat kv-\\*\\.dat\"\n!\n"
      "loc \"locs\\.txt\"\n"
      "locs read\n"
      "\nClosing include file \"locs\\.txt\"\\.\n\n" +
      std::string(">> \nThis job has taken "));
  EXPECT_TRUE(std::regex_search(r.out, expected)) << r.out;
  // The scratch file goes without a closing note, and is gone.
  EXPECT_EQ(r.out.find("Closing include file \"kv-"), std::string::npos);
  // Unlike a free command line, tested further down, the "-l" form is not echoed.
  EXPECT_EQ(r.out.find("-> "), std::string::npos);
  EXPECT_EQ(scratch_files(), 0);
}

// The notes fix the order: the ini file is opened, run and closed before the current directory is
// shown and x.in is opened. An argument naming a script is read directly, so no scratch file is
// announced between them.
TEST(Startup, InitialisationFileInHomeRunsBeforeTheCommandScript) {
  fs::create_directory("home");
  // The notes quote the ini file by its full path, so the expected text needs an absolute home
  // folder.
  const std::string home = cwd() + "/home";
  kvtest::write_file("home/kindrova.ini", "ech from ini\n");
  kvtest::write_file("x.in", "ech from x\n");
  const kvtest::Run r = kvtest::run_program({"x.in"}, "", home);
  const std::string ini = "\"" + home + "/kindrova.ini\"";
  const std::string expected = "\nReading commands from " + ini + ".\nfrom ini\n" +
                               "\nClosing include file " + ini + ".\n\n" +
                               "Current directory: \"" + cwd() + "\"\n" +
                               "\nReading commands from \"x.in\".\nfrom x\n" +
                               "\nClosing include file \"x.in\".\n\n" + end_line;
  EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
  EXPECT_EQ(scratch_files(), 0);
}

TEST(Startup, AnyOtherArgumentIsOneCommandLineEchoedFirst) {
  const kvtest::Run r = kvtest::run_program({"ech a; ech b"}, "", cwd());
  // The echoed command is padded with blanks to 72 columns: "ech a; ech b" has 12 characters, so
  // 60 blanks follow.
  const std::string echoed = "-> ech a; ech b" + std::string(72 - 12, ' ') + "\n";
  // echoed and end_line go into the pattern unescaped, which works because neither holds a
  // character special to a regex. The outputs "a" and "b" on separate lines show that ";" split
  // the argument into two commands.
  const std::regex expected(echoed + "\nReading commands from \"kv-[a-z]{5}\\.dat\"\\.\na\nb\n" +
                            end_line);
  EXPECT_TRUE(std::regex_search(r.out, expected)) << r.out;
  EXPECT_EQ(scratch_files(), 0);
}

TEST(Startup, HelpArgumentsPrintTheIntroduction) {
  // Each spelling gets a run of its own, and one sentence of the introduction is enough to
  // recognise it.
  for (const char* a : {"--help", "-h", "-?"}) {
    const kvtest::Run r = kvtest::run_program({a}, "", cwd());
    EXPECT_NE(r.out.find("\nKeywords can be shortened to the first 3 letters.\n"), std::string::npos)
        << a << "\n" << r.out;
  }
}

TEST(Startup, AMissingIncludeArgumentIsReportedAndTheRunGoesOn) {
  const kvtest::Run r = kvtest::run_program({"-i", "nosuch.in"}, "ech still here\n", cwd());
  // The error comes before the first prompt, and the keyboard line is still read after it. Input
  // is not echoed, so the command's output follows ">> " on the same line.
  EXPECT_NE(r.out.find("\nERROR:  Unable to open \"nosuch.in\".\n\n>> still here\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST(Startup, NoArgumentsGiveTheBannerAndThePrompt) {
  const kvtest::Run r = kvtest::run_program({}, "", cwd());
  // rfind with position 0 can match only at the very start, so nothing may be printed before the
  // banner. The version number itself is left open.
  EXPECT_EQ(r.out.rfind("KINDROVA: Genetic analysis of family data\nVersion : ", 0), 0u) << r.out;
  // The hint runs straight into end_line: with no arguments and empty input, nothing is printed
  // between the hint and the first prompt.
  const std::string tail =
      "\n\nType \"help\" for help, \"quit\" to quit, \"ctrl-C\" to interrupt.\n\n" + end_line;
  EXPECT_NE(r.out.find(tail), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST(Startup, InfReportsTheCommandBufferAndTheSettings) {
  // No command changes a setting before "inf", so these are the values a run starts with. The
  // blanks inside the expected strings count too, as they fix the column layout.
  const kvtest::Run r = kvtest::run_program({}, "inf\n", cwd());
  EXPECT_NE(r.out.find("\nMax command length   = 20000 characters\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nMaximum MC iterations=   200\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n        Map function = Haldane\n"), std::string::npos) << r.out;
}

TEST(Startup, TheLogIsOverwrittenWhenTheRunStarts) {
  kvtest::write_file("kindrova.log", "#\n# old log\n#\nold command\n");
  kvtest::run_program({}, "ech new\n", cwd());
  const std::string log = kvtest::read_file("kindrova.log");
  // regex_match has to cover the whole file, so any line surviving from the old log fails the
  // test, as would anything logged after "ech new". The creation time is matched by its shape
  // alone.
  EXPECT_TRUE(std::regex_match(
      log, std::regex("#\n# Kindrova logfile created: [0-9]{4}-[A-Z][a-z]{2}-[0-9]{2} "
                      "[0-9]{2}:[0-9]{2}\n#\nech new\n")))
      << log;
}

}  // namespace
