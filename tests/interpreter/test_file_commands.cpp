// The `fil` forms, `dir`, `pwd`, `rea csv` and `sim ped` as commands:
// which words they take, names taken whole, the window of `fil hex`, the
// queries of `fil que`, and the simulated pedigrees read by the next `run`.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "command_runner.hpp"
#include "common/kvtest.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"

namespace {

// Each test passes command lines to run, compares the text it returns, and then looks at what the
// command left behind: files on disk, or values in the interpreter and statresults globals.
// Commands within a test build on one another, so their order matters: a file renamed by one line
// is the source of the next, and the pedigrees of `sim ped` reach `run` through
// interpreter::pedfil.
class FileCommands : public kvtest::CommandTest {};

// A failed stat gives "?", which can't match a printed size, so the caller's comparison fails
// instead of passing by accident.
std::string size_of(const std::string& f) {
  struct stat st {};
  return ::stat(f.c_str(), &st) == 0 ? std::to_string(static_cast<long long>(st.st_size)) : "?";
}

TEST_F(FileCommands, QueryRenameDeleteAndTheCatchAll) {
  kvtest::write_file("plain.txt", "some text\n");
  // Nine characters and the newline make the 10 bytes. The string then grows in the order of the
  // words given to `fil que`, and a missing compression tool turns its entry into the message for
  // an absent file.
  std::string expected = "File \"plain.txt\" exists (size=10).\n";
  if (kvtest::have_tool("gzip")) {
    ASSERT_EQ(std::system("gzip -c plain.txt > g.gz"), 0);
    expected += "Gzipped file \"g.gz\" exists (size=" + size_of("g.gz") + ").\n";
  } else {
    expected += "Unable to access file \"g.gz\".\n";
  }
  if (kvtest::have_tool("bgzip")) {
    ASSERT_EQ(std::system("bgzip -c plain.txt > b.gz"), 0);
    expected += "BGZF File \"b.gz\" exists (size=" + size_of("b.gz") + ").\n";
  } else {
    expected += "Unable to access file \"b.gz\".\n";
  }
  expected += "Unable to access file \"none\".\n";
  EXPECT_EQ(run("fil que plain.txt g.gz b.gz none"), expected);
  EXPECT_EQ(run("fil ren plain.txt renamed.txt"), "Renamed file \"plain.txt\" to \"renamed.txt\".\n");
  // At this print level a successful rename says nothing, while a failed one is still reported.
  // The second rename fails because the first has already moved renamed.txt away. The level must
  // return to 0 before the next message is expected.
  interpreter::plevel = -1;
  EXPECT_EQ(run("fil ren renamed.txt again.txt"), "");
  EXPECT_EQ(run("fil ren renamed.txt x.txt"), "Unable to rename file \"renamed.txt\".\n");
  interpreter::plevel = 0;
  // Names longer than the 40 characters of a command word are taken whole.
  const std::string longname(70, 'n');
  EXPECT_EQ(run("fil ren again.txt " + longname), "Renamed file \"again.txt\" to \"" + longname + "\".\n");
  EXPECT_TRUE(std::filesystem::exists(longname));
  EXPECT_EQ(run("fil del " + longname), "Deleted file \"" + longname + "\".\n");
  EXPECT_FALSE(std::filesystem::exists(longname));
  EXPECT_EQ(run("fil wcx a"), "File operation not supported\n");
  // Checks only that `vcf nlo` is a known form that doesn't fall through to the catch-all; the
  // file itself doesn't exist.
  EXPECT_NE(run("fil vcf nlo none.vcf"), "File operation not supported\n");
}

TEST_F(FileCommands, HexWindows) {
  std::string bytes;
  // Position p, counted from 1, holds letter (p - 1) % 26, so a dump shows which bytes were read.
  // Byte 100 has k = 99 and 99 % 26 = 21, which is V, hex 56.
  for (int k = 0; k < 200; ++k) bytes += static_cast<char>('A' + k % 26);
  kvtest::write_file("h.bin", bytes);
  // Gives the offset printed on the first line and the number of lines. At 16 bytes a line, 96
  // bytes fill 6 lines, and the 17 bytes from 100 to 116 need 2.
  const auto first_last = [](const std::string& out) {
    const auto lines = kvtest::lines_of(out);
    return lines.empty() ? std::string() : lines.front().substr(0, 8) + "/" + std::to_string(lines.size());
  };
  EXPECT_EQ(first_last(run("fil hex h.bin")), "00000001/6");       // bytes 1 to 96
  EXPECT_EQ(first_last(run("fil hex h.bin 10")), "00000001/1");    // 1 to 10
  EXPECT_EQ(first_last(run("fil hex h.bin 100 +16")), "00000064/2");  // 100 to 116
  // An end below the start still shows two bytes, the start and the one after it. Byte 102 would
  // print as 58, hence the search for it below.
  const std::string two = run("fil hex h.bin 100 50");                // 100 and 101
  EXPECT_EQ(two.substr(0, 15), "00000064 56 57 ");
  EXPECT_EQ(two.find(" 58"), std::string::npos);
  // A window beyond the line buffer, read in pieces: bytes 1 to 200 only.
  EXPECT_EQ(kvtest::lines_of(run("fil hex h.bin 1 50000")).size(), 13u);
  // A missing file is passed over and never made.
  EXPECT_EQ(run("fil hex nothere.bin"), "");
  EXPECT_FALSE(std::filesystem::exists("nothere.bin"));
}

TEST_F(FileCommands, HeadCountsInvRidgeAndPwd) {
  kvtest::write_file("a.txt", "1\n2\n3\n");
  kvtest::write_file("b.txt", "x\ny\n");
  EXPECT_EQ(run("fil hea a.txt 2"), "1\n2\n");
  EXPECT_EQ(run("fil hea a.txt b.txt 1"), "\n\"a.txt\":\n\n1\n\n\"b.txt\":\n\nx\n");
  // A number standing alone is taken as a file name, not as a line count.
  EXPECT_EQ(run("fil hea 5").rfind("Cannot open \"5\"", 0), 0u);
  (void)run("fil wc a.txt");
  EXPECT_EQ(statresults::statval[2], 3.0);
  kvtest::write_file("m.txt", "1 1 2\n2 2 2\n");
  // A nonzero value set beforehand shows that `fil inv` without a constant resets it to 0, rather
  // than keeping an earlier one.
  interpreter::ridge_constant = 5.0;
  (void)run("fil inv m.txt");
  EXPECT_EQ(interpreter::ridge_constant, 0.0);
  EXPECT_NE(run("fil inv m.txt upp gen 0.01").find("\n 1 2 0.0"), std::string::npos);
  EXPECT_EQ(interpreter::ridge_constant, 0.01);
  // Taken before the command, since a failed change must leave the working directory as it was.
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(run("pwd /nonexistent/folder"),
            "ERROR: Could not change to directory \"/nonexistent/folder\".\nCurrent directory: \"" + here + "\"\n");
  EXPECT_EQ(run("rea csv"), "ERROR: No file name given.\n");
  kvtest::write_file("c.csv", "a;b\n");
  EXPECT_NE(run("rea csv c.csv ;").find("Args 2\n1: \"a\"\n2: \"b\"\n"), std::string::npos);
}

TEST_F(FileCommands, SimulatedPedigreesAreReadByTheNextRun) {
  EXPECT_EQ(run("sim ped"), "\nSimulating 100 pedigrees of depth 2 generations with sibship size 0 to 2.\n");
  // The name is trimmed before use as a path, and copied because later commands change pedfil.
  const std::string file(text::trim(interpreter::pedfil));
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  EXPECT_EQ(interpreter::inline_input, 1);
  const std::string out = run("run");
  EXPECT_NE(out.find("Total number of pedigrees  =        100"), std::string::npos) << out;
  // The `run` that reads the simulated pedigrees also removes their scratch file.
  EXPECT_FALSE(std::filesystem::exists(file));
  // A smallest sibship above the largest is echoed as given; only the heading is checked here.
  EXPECT_EQ(run("sim ped 10 2 5 2"), "\nSimulating 10 pedigrees of depth 2 generations with sibship size 5 to 2.\n");
  // One seed repeats the pedigrees, even when the first scratch file is
  // still there and the second gets another name.
  (void)run("set see 1 2 3");
  (void)run("sim ped 20 3 0 3");
  const std::string first(text::trim(interpreter::pedfil));
  (void)run("set see 1 2 3");
  (void)run("sim ped 20 3 0 3");
  const std::string second(text::trim(interpreter::pedfil));
  // No `run` came between the two simulations, so the first file still exists and the second needs
  // a name of its own.
  EXPECT_NE(first, second);
  EXPECT_EQ(kvtest::read_file(first), kvtest::read_file(second));
  // With no `run` to consume them, both files are removed here.
  std::filesystem::remove(first);
  std::filesystem::remove(second);
}

}  // namespace
