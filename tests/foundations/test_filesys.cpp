// File-system helpers: search paths, joining names, scratch files that never
// overwrite a user's file, in-process gzip unpacking, the shell escape, the
// file chooser, inline data and measuring text files.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "foundations/filesys.hpp"
#include "foundations/fileio.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "scripting/iobuff.hpp"

using filesys::concat;
using filesys::fchooser;
using filesys::filecols;
using filesys::iscomment;
using filesys::reclen;
using filesys::shell;
using filesys::unzipper;

namespace fs = std::filesystem;

namespace {

using kvtest::capture;

using kvtest::write_file;

// Opened in binary so that carriage returns and zero bytes survive for exact comparison. A file
// that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Names come back padded with blanks to a fixed width; this removes the padding before they are
// compared or opened.
std::string trimmed(const std::string& s) { return std::string(text::trim(s)); }

// Sets an environment variable for the life of the object.
class EnvGuard {
 public:
  // The old value is copied because the pointer from getenv may not survive the setenv that
  // follows. A null value removes the variable. The name is kept as a pointer, so it must outlive
  // the object, as a literal does.
  EnvGuard(const char* var, const char* value) : var_(var) {
    const char* old = std::getenv(var);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(var, value, 1);
    else
      unsetenv(var);
  }
  // A variable that did not exist before is removed again rather than left empty, since the two
  // states can behave differently.
  ~EnvGuard() {
    if (had_)
      setenv(var_, old_.c_str(), 1);
    else
      unsetenv(var_);
  }

 private:
  const char* var_;
  bool had_ = false;
  std::string old_;
};

// The names that the next n scratch names will use, without moving the
// name generator.
std::vector<std::string> next_scratch_letters(int n) {
  // Saves the name generator's seeds, draws the names and puts the seeds back, so the code under
  // test then draws the same names. Call it directly before that code: another name drawn in
  // between would shift the sequence.
  std::int32_t a, b, c;
  rngs::get_name_seeds(a, b, c);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    std::string t(5, ' ');
    rngs::uniqnam(5, t);
    names.push_back(t);
  }
  rngs::set_name_seeds(a, b, c);
  return names;
}

// Writes content compressed to path and returns the compressed bytes, or an empty string if the
// file cannot be opened.
std::string gzip_bytes(const std::string& path, const std::string& content, const char* mode = "wb") {
  gzFile g = gzopen(path.c_str(), mode);
  if (!g) return "";
  gzwrite(g, content.data(), static_cast<unsigned>(content.size()));
  // Must come before the file is read back, because closing writes the remaining data and the gzip
  // trailer.
  gzclose(g);
  return read_file(path);
}

}  // namespace

// ---------------------------------------------------------------- iscomment

TEST(Filesys, CommentLines) {
  // The mark counts only as the first character after leading blanks; later in the line it is
  // data. Empty and blank lines are not comments.
  struct Case {
    const char* line;
    bool comment;
  } cases[] = {
      {"   #x", true},   {"!", true},      {"# header", true}, {"x # y", false},
      {"\t# y", false},  // a TAB is not a blank
      {"", false},       {"    ", false},  {" 12 ! 3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(iscomment(c.line), c.comment) << '"' << c.line << '"';
}

// ------------------------------------------------------------------- concat

TEST(Filesys, ConcatJoinsDirectoryAndName) {
  // Fixes HOME so that the results for "~/" do not depend on the user running the tests.
  EnvGuard home("HOME", "/home/a");
  struct Case {
    const char* dir;
    const char* path;
    const char* result;
  } cases[] = {
      {"/data", "ped.txt", "/data/ped.txt"},
      {"/data/", "ped.txt", "/data/ped.txt"},   // no second separator
      {"  /data  ", "ped.txt", "/data/ped.txt"},
      {"", "ped.txt", "ped.txt"},               // blank directory
      {"/data", "~/ped.txt", "/home/a/ped.txt"},  // HOME replaces the directory
      {"", "~/ped.txt", "/home/a/ped.txt"},
      {"/data", "/abs/ped.txt", "/abs/ped.txt"},  // an absolute path stays
      {"data", "sub/ped.txt", "data/sub/ped.txt"},
  };
  for (const auto& c : cases) {
    // concat rewrites the name in place, so it is given a padded buffer, and the buffer's width
    // must not change.
    std::string path = text::pad(c.path, 256);
    concat(c.dir, path);
    EXPECT_EQ(path.size(), 256u);
    EXPECT_EQ(trimmed(path), c.result) << c.dir << " + " << c.path;
  }
}

// An empty HOME still replaces the given directory: the result is neither "/data/ped.txt" nor
// "/ped.txt".
TEST(Filesys, ConcatWithEmptyHomeDropsTheTilde) {
  EnvGuard home("HOME", "");
  std::string path = text::pad("~/ped.txt", 40);
  concat("/data", path);
  EXPECT_EQ(trimmed(path), "ped.txt");
}

TEST(Filesys, ConcatNeverOverflowsThePathBuffer) {
  // "/data" and "ped.txt" need 13 characters: a 13-character buffer holds
  // them, a 12-character one keeps its name and says why.
  std::string fits = text::pad("ped.txt", 13);
  concat("/data", fits);
  EXPECT_EQ(fits, "/data/ped.txt");

  std::string tight = text::pad("ped.txt", 12);
  std::string out = capture([&] { concat("/data", tight); });
  EXPECT_EQ(tight, "ped.txt     ");
  EXPECT_EQ(out,
            "ERROR: Path name exceeds  12 characters.\n"
            "       File path remains \"ped.txt\".\n"
            "\n");
}

// ----------------------------------------------------------------- findfile

TEST(Filesys, FindfileSearchesCwdThenHomeThenEachPathEntry) {
  kvtest::In_folder here("findfile");
  fs::path base = fs::current_path();
  for (const char* d : {"home", "p1", "p2", "p3"}) fs::create_directory(d);
  // Most names also exist in a place that is searched later, so a wrong order would return the
  // other copy: in_home.ini, for example, lies in both home and p1.
  write_file("p3/only_last.ini", "x");
  write_file("p2/in_path.ini", "x");
  write_file("p3/in_path.ini", "x");
  write_file("home/in_home.ini", "x");
  write_file("p1/in_home.ini", "x");
  write_file("in_cwd.ini", "x");
  write_file("home/in_cwd.ini", "x");
  fs::create_directory("p1/a_dir.ini");  // a directory is not the file
  write_file("p2/a_dir.ini", "x");

  // The double colon makes an empty entry between p1 and p2, which must not stop the search before
  // p2 and p3.
  std::string path = (base / "p1").string() + "::" + (base / "p2").string() + ":" + (base / "p3").string();
  EnvGuard home("HOME", (base / "home").c_str());
  EnvGuard p("PATH", path.c_str());
  struct Case {
    const char* name;
    std::string found;
  } cases[] = {
      {"only_last.ini", (base / "p3/only_last.ini").string()},  // the last PATH entry counts
      {"in_path.ini", (base / "p2/in_path.ini").string()},      // first entry that has it
      {"in_home.ini", (base / "home/in_home.ini").string()},
      {"in_cwd.ini", "./in_cwd.ini"},
      {"a_dir.ini", (base / "p2/a_dir.ini").string()},
  };
  for (const auto& c : cases) {
    // findfile replaces the name by the path it found, within the same padded width, so the buffer
    // has to be wide enough for the longest path.
    std::string name = text::pad(c.name, 20000);
    int found = -1;
    findfile(name, found);
    EXPECT_EQ(found, 1) << c.name;
    EXPECT_EQ(trimmed(name), c.found);
    EXPECT_EQ(name.size(), 20000u);
  }
}

TEST(Filesys, FindfileLeavesAMissingNameAlone) {
  kvtest::In_folder here("findfile_missing");
  // HOME is removed altogether here, so neither it nor PATH offers a directory to search.
  EnvGuard home("HOME", nullptr);
  EnvGuard p("PATH", "::");  // only empty entries: nothing is looked up at "/"
  std::string name = text::pad("kv_no_such_file.ini", 40);
  int found = -1;
  findfile(name, found);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(trimmed(name), "kv_no_such_file.ini");
}

// ----------------------------------------------------------------- mktmpfil

TEST(Filesys, MktmpfilMakesANewFileInTheWorkDirectory) {
  kvtest::In_folder here("mktmp");
  fs::create_directory("work");
  std::string name;
  // An arbitrary start value that is neither success nor a result expected here, which shows that
  // the call sets ios.
  int ios = -7;
  mktmpfil(40, name, "work", ios);
  ASSERT_EQ(ios, 0);
  EXPECT_TRUE(std::regex_match(trimmed(name), std::regex("work/kv-[a-z]{5}\\.dat"))) << name;
  EXPECT_TRUE(units::is_open(40));
  outstream::line_unit(40, "rea ped x");
  // Closing puts the written line on disk before it is read back by name.
  units::close(40);
  EXPECT_EQ(read_file(trimmed(name)), "rea ped x\n");
  // Only the owner may read or write the scratch file, since it may hold a user's data.
  EXPECT_EQ(fs::status(trimmed(name)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Filesys, MktmpfilNeverOpensAnExistingFile) {
  kvtest::In_folder here("mktmp_collide");
  // The first three names drawn already exist: they are left as they are and
  // the fourth name is used.
  auto letters = next_scratch_letters(4);
  // Distinct contents show afterwards that each of these files was left untouched.
  for (int i = 0; i < 3; ++i) write_file("kv-" + letters[i] + ".dat", "user data " + letters[i]);
  // The retries draw from the name generator: the analyses' seeds stay.
  rngs::set_rng_seeds(1, 2, 3);
  std::string name;
  int ios = -7;
  mktmpfil(41, name, "", ios);
  ASSERT_EQ(ios, 0);
  EXPECT_EQ(trimmed(name), "kv-" + letters[3] + ".dat");
  // Three retries must not disturb the analysis generator, or a name collision would change random
  // results.
  EXPECT_EQ(rndseed::seeds_text(), "Seeds for RNG (AS183)=     1     2     3");
  outstream::line_unit(41, "scratch");
  units::close(41);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read_file("kv-" + letters[i] + ".dat"), "user data " + letters[i]);
}

// All eleven names tried are taken, so the call ends with ios -1, a blank name and no open unit.
// The value differs from the positive one for a failed open, so a caller can tell the two apart.
TEST(Filesys, MktmpfilGivesUpAfterElevenExistingNames) {
  kvtest::In_folder here("mktmp_full");
  auto letters = next_scratch_letters(11);
  for (const auto& l : letters) write_file("kv-" + l + ".dat", "keep " + l);
  std::string name;
  int ios = 0;
  mktmpfil(42, name, "", ios);
  EXPECT_EQ(ios, -1);
  EXPECT_EQ(trimmed(name), "");
  EXPECT_FALSE(units::is_open(42));
  for (const auto& l : letters) EXPECT_EQ(read_file("kv-" + l + ".dat"), "keep " + l);
}

// The directory does not exist, so the failure comes from opening the file and not from a name
// already in use.
TEST(Filesys, MktmpfilReportsAFailedOpen) {
  kvtest::In_folder here("mktmp_nodir");
  std::string name;
  int ios = 0;
  mktmpfil(43, name, "no_such_dir", ios);
  EXPECT_GT(ios, 0);
  EXPECT_EQ(trimmed(name), "");
  EXPECT_FALSE(units::is_open(43));
}

// ------------------------------------------------------------------ delfile

TEST(Filesys, DelfileDeletesAndSaysSo) {
  kvtest::In_folder here("delfile");
  write_file("a.txt", "x");
  write_file("b.txt", "x");
  fs::create_directory("dir.txt");
  // The padded name is trimmed both for deleting and in the message. The second argument is the
  // print level: at 0 the deletion is reported, below 0 it is silent.
  EXPECT_EQ(capture([] { delfile("a.txt   ", 0); }), "Deleted file \"a.txt\".\n");
  EXPECT_FALSE(fs::exists("a.txt"));
  EXPECT_EQ(capture([] { delfile("b.txt", -1); }), "");  // quiet below 0
  EXPECT_FALSE(fs::exists("b.txt"));
  EXPECT_EQ(capture([] { delfile("a.txt", 0); }), "");  // already gone: silent
  EXPECT_EQ(capture([] { delfile("dir.txt", 0); }), "");  // directories are not files
  EXPECT_TRUE(fs::is_directory("dir.txt"));
}

// ----------------------------------------------------------------- unzipper

TEST(Filesys, UnzipperBlankNameAndPlainFile) {
  kvtest::In_folder here("unzip_plain");
  // Both outputs start with values that the call could not leave by accident; a blank name must
  // set unz to false.
  std::string tmp = "unchanged";
  bool unz = true;
  EXPECT_EQ(capture([&] { unzipper("   ", tmp, unz); }), "No pedigree file name given.\n");
  EXPECT_FALSE(unz);

  write_file("image.bin", "Kindrova raw ped file\n");
  unzipper("image.bin", tmp, unz);
  EXPECT_FALSE(unz);
  // A plain file needs no scratch copy, so the name to read is the input's own name.
  EXPECT_EQ(trimmed(tmp), "image.bin");
}

TEST(Filesys, UnzipperGivesTheSameBytesAsGzip) {
  KV_NEED_TOOL("gzip");
  kvtest::In_folder here("unzip_gz");
  std::string content;
  for (int i = 0; i < 20000; ++i) content += "line " + std::to_string(i) + "\r\n";
  // The explicit length is needed because the text begins with a zero byte, at which a plain
  // conversion would stop. Sixteen also takes in the literal's closing zero byte.
  content += std::string("\0\x01\xff binary tail", 16);
  // Two gzip members one after the other: both are unpacked.
  std::string first = gzip_bytes("m1.gz", content.substr(0, 70000));
  std::string second = gzip_bytes("m2.gz", content.substr(70000));
  // The first member ends in the middle of the text, so a reader that stopped at the end of one
  // member would return only 70000 bytes.
  write_file("image.gz", first + second);

  std::string tmp;
  bool unz = false;
  std::string out = capture([&] { unzipper("image.gz", tmp, unz); });
  EXPECT_EQ(out, "");
  ASSERT_TRUE(unz);
  EXPECT_TRUE(std::regex_match(trimmed(tmp), std::regex("kv-[a-z]{5}\\.txt"))) << tmp;
  EXPECT_EQ(read_file(trimmed(tmp)), content);
  // The gzip program unpacks the same file independently as a reference.
  EXPECT_EQ(std::system("gzip -cd image.gz > by_gzip.out"), 0);
  EXPECT_EQ(read_file(trimmed(tmp)), read_file("by_gzip.out"));
}

TEST(Filesys, UnzipperReadsBgzf) {
  KV_NEED_TOOL("bgzip");
  kvtest::In_folder here("unzip_bgzf");
  std::string content;
  // About 350 kB of text, more than one BGZF block of at most 64 kB can hold, so several blocks
  // have to be joined.
  for (int i = 0; i < 30000; ++i) content += "rs" + std::to_string(i) + " 1 2\n";
  write_file("image", content);
  ASSERT_EQ(std::system("bgzip -c image > image.bgz"), 0);
  ASSERT_EQ(fileio::isgzipped("image.bgz"), 2);
  std::string tmp;
  bool unz = false;
  unzipper("image.bgz", tmp, unz);
  ASSERT_TRUE(unz);
  EXPECT_EQ(read_file(trimmed(tmp)), content);
}

TEST(Filesys, UnzipperFileNameNeverReachesAShell) {
  kvtest::In_folder here("unzip_name");
  // Holds a blank, a semicolon, both kinds of quote and a command substitution. If the name were
  // pasted into a command line, one of the two files checked below could appear.
  const std::string name = "a b;touch pwned;'\"$(touch pwned2).gz";
  gzip_bytes(name, "payload\n");
  std::string tmp;
  bool unz = false;
  unzipper(name, tmp, unz);
  ASSERT_TRUE(unz);
  EXPECT_EQ(read_file(trimmed(tmp)), "payload\n");
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists("pwned2"));
}

TEST(Filesys, UnzipperNeverOverwritesAUserFile) {
  kvtest::In_folder here("unzip_collide");
  gzip_bytes("image.gz", "new data\n");
  auto letters = next_scratch_letters(2);
  // Takes the first name that unzipper will draw, so it has to move on to the second.
  write_file("kv-" + letters[0] + ".txt", "user file");
  std::string tmp;
  bool unz = false;
  unzipper("image.gz", tmp, unz);
  ASSERT_TRUE(unz);
  EXPECT_EQ(trimmed(tmp), "kv-" + letters[1] + ".txt");
  EXPECT_EQ(read_file(trimmed(tmp)), "new data\n");
  EXPECT_EQ(read_file("kv-" + letters[0] + ".txt"), "user file");
}

TEST(Filesys, UnzipperReportsDamagedData) {
  kvtest::In_folder here("unzip_damaged");
  std::string content;
  for (int i = 0; i < 5000; ++i) content += std::to_string(i * 7919) + "\n";
  std::string gz = gzip_bytes("whole.gz", content);
  // Half the bytes keep a valid gzip header but end before the data do, so the fault shows up only
  // while unpacking.
  write_file("cut.gz", gz.substr(0, gz.size() / 2));
  std::string tmp;
  bool unz = false;
  std::string out = capture([&] { unzipper("cut.gz", tmp, unz); });
  EXPECT_EQ(out, "ERROR: Could not decompress \"cut.gz\".\n");
  // unz tells that the file was compressed, not that unpacking worked. A caller has to notice the
  // failure from the message or the absent file.
  EXPECT_TRUE(unz);
  // No half-unpacked image is left for the caller to read.
  EXPECT_FALSE(fs::exists(trimmed(tmp)));
}

// -------------------------------------------------------------------- shell

TEST(Filesys, ShellRunsTheCommandAfterTheDollar) {
  kvtest::In_folder here("shell");
  // The doubled backslash reaches the command processor as one backslash,
  // which the shell itself then takes away: echo writes "ab".
  std::string out = capture([] { shell("$   echo a\\\\b > shell_out.txt   ", 0); });
  // The echo shows the command without the dollar and the blanks around it, framed by lines of
  // "!".
  EXPECT_EQ(out, "!\n! \"echo a\\b > shell_out.txt\"\n!\n");
  EXPECT_EQ(read_file("shell_out.txt"), "ab\n");

  // A negative print level suppresses the echo, but the command still runs.
  out = capture([] { shell("$echo quiet > quiet.txt", -1); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(read_file("quiet.txt"), "quiet\n");
}

TEST(Filesys, ShellShowsOnlyTheFirst75Characters) {
  kvtest::In_folder here("shell_long");
  // The command is 5 + 100 + 11 = 116 characters long. The echo cuts it at 75, while the output
  // file proves that all of it was run.
  std::string cmd = "echo " + std::string(100, 'x') + " > long.txt";
  std::string out = capture([&] { shell("$ " + cmd, 0); });
  EXPECT_EQ(out, "!\n! \"" + cmd.substr(0, 75) + "\"\n!\n");
  EXPECT_EQ(read_file("long.txt"), std::string(100, 'x') + "\n");
}

// The command writes to standard output from its own process, so the echo must be flushed before
// it starts; otherwise the two could appear in the wrong order.
TEST(Filesys, ShellOutputFollowsTheEcho) {
  kvtest::In_folder here("shell_order");
  std::string out = capture([] { shell("$ echo from-the-command", 0); });
  EXPECT_EQ(out, "!\n! \"echo from-the-command\"\n!\nfrom-the-command\n");
}

// ------------------------------------------------------------------ fpicker

namespace {

// Feeds the chooser's keyboard from a text.
// With person false the keyboard is a file that nobody answers from, as
// when a script is piped in.
class Keyboard {
 public:
  // The replies go into a temporary file that is attached as the keyboard unit. It must be rewound
  // first, because writing leaves the position at its end and the chooser would read nothing.
  explicit Keyboard(const std::string& replies, bool person = true) {
    fp_ = std::tmpfile();
    std::fwrite(replies.data(), 1, replies.size(), fp_);
    std::rewind(fp_);
    units::attach(units::keyboard, fp_, "", true, person);
  }
  ~Keyboard() { units::close(units::keyboard); }  // standard input comes back

 private:
  std::FILE* fp_;
};

// b.txt is made before a.dat so that a listing in order of creation would be noticed. The expected
// listing is [1] .. [2] a.dat [3] b.txt [4] sub, without the hidden file.
struct PickerFolder : kvtest::In_folder {
  PickerFolder(const std::string& name) : kvtest::In_folder(name) {
    write_file("b.txt", "x");
    write_file("a.dat", "x");
    write_file(".hidden", "x");
    fs::create_directory("sub");
    write_file("sub/inner.txt", "x");
    // Taken once the base class is constructed, so it names the test's folder, which the directory
    // checks compare with.
    dir = fs::current_path().string();
  }
  std::string dir;
};

// Runs the chooser with the given replies and returns what it printed; name receives the choice.
// The name starts non-blank by default, so that a cancel has something to clear.
std::string pick(const std::string& replies, std::string& name, std::string initial = "old name") {
  Keyboard k(replies);
  name = initial;
  return capture([&] { fpicker(name, 0); });
}

}  // namespace

TEST(Filesys, FpickerNumbersEntriesAndEntersDirectories) {
  PickerFolder f("pick_enter");
  std::string name;
  std::string out = pick("4\n2\n", name);
  EXPECT_EQ(trimmed(name), "inner.txt");
  // The chooser changes the working directory as it goes, and the chosen name is relative to where
  // it ended.
  EXPECT_EQ(fs::current_path().string(), f.dir + "/sub");
  EXPECT_EQ(out,
            "Directory: " + f.dir + "\n"
            "[1] .. [2] a.dat [3] b.txt [4] sub \n"
            "choice> "
            "Directory: " + f.dir + "/sub\n"
            "[1] .. [2] inner.txt \n"
            "choice> ");
}

TEST(Filesys, FpickerParentEntryGoesUp) {
  PickerFolder f("pick_up");
  std::string name;
  // Starting one level down, entry 1 leads back to the folder, where entry 3 is b.txt.
  fs::current_path("sub");
  pick("1\n3\n", name);
  EXPECT_EQ(trimmed(name), "b.txt");
  EXPECT_EQ(fs::current_path().string(), f.dir);
}

// A pattern hides the other entries without renumbering, so b.txt stays 3 although it is the only
// one shown. The reply -1 brings the full listing back.
TEST(Filesys, FpickerFilterShowsMatchingNamesWithTheirNumbers) {
  PickerFolder f("pick_filter");
  std::string name;
  std::string out = pick("*.txt\n-1\n3\n", name);
  EXPECT_EQ(trimmed(name), "b.txt");
  const std::string listing = "Directory: " + f.dir + "\n[1] .. [2] a.dat [3] b.txt [4] sub \nchoice> ";
  EXPECT_EQ(out, listing + "Directory: " + f.dir + "\n[3] b.txt \nchoice> " + listing);
}

TEST(Filesys, FpickerCancels) {
  PickerFolder f("pick_cancel");
  // Shortened forms of quit, blank replies, 0 and the end of the input all cancel; the last, empty
  // string stands for a keyboard with nothing left to read.
  for (const char* reply : {"q\n", "quit\n", "qui\n", "\n", "   \n", "0\n", ""}) {
    std::string name;
    pick(reply, name);
    EXPECT_EQ(trimmed(name), "") << '"' << reply << '"';
    EXPECT_EQ(fs::current_path().string(), f.dir);
  }
}

TEST(Filesys, FpickerTakesAnyOtherReplyAsTheName) {
  PickerFolder f("pick_name");
  // None of these is a whole number, a pattern or a form of quit, so the text itself is the name.
  // Blanks inside it are kept and those around it dropped.
  for (const char* reply : {"data/my file.ped\n", "  q2.txt  \n", "1.5\n", "x\n"}) {
    std::string name;
    pick(reply, name);
    // The length less one leaves out the reply's newline.
    EXPECT_EQ(trimmed(name), text::trim(std::string_view(reply, std::strlen(reply) - 1)));
  }
}

TEST(Filesys, FpickerNumberWordsFollowTheNumberRules) {
  PickerFolder f("pick_numwords");
  std::string name;
  pick("3e0\n", name);  // reads as 3
  EXPECT_EQ(trimmed(name), "b.txt");
  // An entry number that does not exist gives an error and another prompt, so a second reply is
  // needed to leave.
  std::string out = pick("2K\nq\n", name);  // 2000: no such entry
  EXPECT_EQ(trimmed(name), "");
  EXPECT_NE(out.find("ERROR: There is no entry 2000.\n"), std::string::npos) << out;
}

TEST(Filesys, FpickerWrapsTheListingAt75Columns) {
  kvtest::In_folder here("pick_wrap");
  // Numbering from 100 keeps the names equally long and in numeric order when sorted as text.
  for (int i = 0; i < 30; ++i) write_file("file_with_a_long_name_" + std::to_string(100 + i) + ".txt", "x");
  std::string name;
  std::string out = pick("q\n", name);
  std::istringstream lines(out);
  std::string line;
  int rows = 0;
  std::getline(lines, line);  // Directory:
  // Searching from position 0 finds "choice>" only at the start of a line, so the loop counts
  // listing rows up to the prompt.
  while (std::getline(lines, line) && line.rfind("choice>", 0) != 0) {
    EXPECT_LE(line.size(), 75u) << line;
    ++rows;
  }
  // ".." (7 columns) and two entries of 34 fill the first line to 75; the
  // other entries (34 or 35 columns) go two to a line.
  EXPECT_EQ(rows, 15);
  EXPECT_NE(out.find("[31] file_with_a_long_name_129.txt \n"), std::string::npos);
}

TEST(Filesys, FpickerWithoutATerminalReadsNoReply) {
  PickerFolder f("pick_noterm");
  // With person false nobody can answer, so these lines belong to the script and must not be
  // consumed as replies.
  Keyboard k("b.txt\nech next\n", false);
  std::string name = "old name";
  const std::string out = capture([&] { fpicker(name, 0); });
  EXPECT_EQ(out, "ERROR: No file name given.\n");
  EXPECT_EQ(trimmed(name), "");
  // The lines that would have been taken as replies are still there.
  std::string line(40, ' ');
  std::size_t len = 0;
  // Reads the next record straight from the keyboard unit; getting the first line shows that the
  // chooser consumed nothing.
  ASSERT_EQ(units::read_record(units::keyboard, line.data(), line.size(), true, &len), 0);
  EXPECT_EQ(line.substr(0, len), "b.txt");
  EXPECT_EQ(fs::current_path().string(), f.dir);
}

TEST(Filesys, FchooserStartsFromABlankName) {
  PickerFolder f("pick_chooser");
  Keyboard k("q\n");
  std::string name = "previous.txt";
  // Cancelling at once must not hand back the name from an earlier choice.
  capture([&] { fchooser(name, 0); });
  EXPECT_EQ(trimmed(name), "");
}

// ------------------------------------------------------------------- reclen

namespace {

// Compressed files are opened here too, as open_port sets the port's type from the file. After a
// failed open the test is marked as failed but goes on.
fileio::Ioport open_plain(const std::string& path) {
  fileio::Ioport port;
  int ios = -1;
  fileio::open_port(path, port, "r", ios);
  EXPECT_EQ(ios, 0) << path;
  return port;
}

// Reads one line from the current position. Right after a measurement this shows whether the port
// was rewound.
std::string first_line(fileio::Ioport& port) {
  std::string line(200, ' ');
  int ios = 0;
  fileio::readline(port, line, ios);
  return trimmed(line);
}

}  // namespace

TEST(Filesys, ReclenMeasuresLinesLongerThanTheBuffer) {
  kvtest::In_folder here("reclen_long");
  // The second line is longer than the 20000-character buffer and has to be measured in pieces.
  // Neither its carriage return nor its trailing blanks count, and the last line has no newline.
  write_file("long.txt", "short\n" + std::string(30000, 'a') + "   \r\n" + std::string(19999, 'b') + "\nend");
  auto port = open_plain("long.txt");
  std::string line(20000, ' ');
  int maxlen = -1;
  reclen(port, line, maxlen, -1, false);
  EXPECT_EQ(maxlen, 30000);  // trailing blanks do not count
  EXPECT_EQ(first_line(port), "short");  // rewound afterwards
  int ios = 0;
  fileio::close_port(port, ios);
}

TEST(Filesys, ReclenCountsOnlyTheFirstLines) {
  kvtest::In_folder here("reclen_count");
  // The lines are 50, 5, 8 and 100 characters long.
  write_file("f.txt", "#" + std::string(49, 'h') + "\n12345\n12345678\n" + std::string(100, 'x') + "\n");
  // Shorter than the longest lines on purpose, so the counting of lines is also tested when one
  // line takes several reads.
  auto port = open_plain("f.txt");
  std::string line(16, ' ');
  struct Case {
    int nlines;
    bool hash;
    int maxlen;
  } cases[] = {
      {0, false, 0},    // nothing measured
      {1, false, 50},   // the header line is an ordinary first line
      {2, true, 50},    // "#" lines are measured but not counted
      {1, true, 50},
      {2, false, 50},
      {3, false, 50},
      {3, true, 100},
      {-1, true, 100},
  };
  // One port serves all the cases because reclen rewinds it. With hash set and three lines, the
  // header is measured but not counted, so the third counted line is the one of 100; without hash
  // it is the one of 8 and the header's 50 remains the longest.
  for (const auto& c : cases) {
    int maxlen = -1;
    reclen(port, line, maxlen, c.nlines, c.hash);
    EXPECT_EQ(maxlen, c.maxlen) << c.nlines << " " << c.hash;
  }
  // Without a long header the result shows where reading stopped: 8 after two lines, where reading
  // on would give 100.
  write_file("g.txt", "12345\n12345678\n" + std::string(100, 'x') + "\n");
  auto port2 = open_plain("g.txt");
  int maxlen = -1;
  reclen(port2, line, maxlen, 2, false);
  EXPECT_EQ(maxlen, 8);
  int ios = 0;
  fileio::close_port(port, ios);
  fileio::close_port(port2, ios);
}

TEST(Filesys, ReclenOfAWholeFileIsThatOfItsLinesReadInPieces) {
  // Every line measured at once from the unit's buffer against the same
  // lines read piece by piece (a count of lines no file reaches takes that
  // road), with line ends and blanks on the buffer's edges (65536 bytes).
  kvtest::In_folder here("reclen_whole");
  const std::size_t edge = 65536;
  const std::vector<std::string> files = {
      "",
      "\n",
      "\r\n\r\n",
      "ab  \r\ncde\n",
      "abcdefghij  ",
      "abc\rdef\r\rg",
      "  lead\n   \n\t tab \n",
      std::string(edge - 1, 'a') + "\r\n" + "bb\n",
      std::string(edge - 1, 'a') + "\r" + "bbbb",
      std::string(edge, 'a') + "\n\n" + "c",
      std::string(edge - 3, 'a') + "   " + std::string(10, ' ') + "x\n",
      std::string(edge + 5000, 'q') + "    \r\n" + "short\n",
      "x\n" + std::string(3 * edge + 17, ' ') + "\ny",
      std::string(edge - 2, 'a') + "\r\r\n" + std::string(40, 'z'),
  };
  for (std::size_t f = 0; f < files.size(); ++f) {
    write_file("f.txt", files[f]);
    // Small widths cut the lines at many different places, so blanks and line ends fall on the
    // edges of pieces as well as inside them.
    for (const std::size_t width : {std::size_t{1}, std::size_t{4}, std::size_t{8}, std::size_t{20000}}) {
      auto port = open_plain("f.txt");
      std::string line(width, ' ');
      int whole = -1, pieces = -1, ios = -1;
      reclen(port, line, whole, -1, false, ios);
      EXPECT_EQ(ios, 0);
      // The largest 32-bit count is never reached, so the whole file is still read, but by the
      // route that counts lines.
      reclen(port, line, pieces, 2147483647, false, ios);
      EXPECT_EQ(ios, 0);
      EXPECT_EQ(whole, pieces) << "file " << f << " width " << width;
      fileio::close_port(port, ios);
    }
  }
  // The examples of the measure.
  write_file("g.txt", "abcdefghij  ");
  // Full pieces count whole and the last is trimmed. Width 4 reads "abcd", "efgh", "ij  " and
  // gives 4 + 4 + 2 = 10; width 11 leaves one blank for a second piece and gives 11 + 0 = 11.
  for (const auto& [width, longest] : {std::pair<std::size_t, int>{4, 10}, {8, 10}, {20, 10}, {11, 11}}) {
    auto port = open_plain("g.txt");
    std::string line(width, ' ');
    int maxlen = -1, ios = 0;
    reclen(port, line, maxlen, -1, false);
    EXPECT_EQ(maxlen, longest) << width;
    fileio::close_port(port, ios);
  }
}

TEST(Filesys, ReclenCountsAnEmptyLineAfterAHashLine) {
  // The empty line is a line, not the "#" line read before it again.
  kvtest::In_folder here("reclen_empty");
  write_file("f.txt", "#hdr\n\n" + std::string(10, 'x') + "\n");
  auto port = open_plain("f.txt");
  std::string line(16, ' ');
  int maxlen = -1;
  reclen(port, line, maxlen, 1, true);
  // "#hdr" is measured without being counted, and the empty line uses up the count of one, so the
  // ten x's are not reached until the count is two.
  EXPECT_EQ(maxlen, 4);
  reclen(port, line, maxlen, 2, true);
  EXPECT_EQ(maxlen, 10);
  int ios = 0;
  fileio::close_port(port, ios);
}

TEST(Filesys, ReclenOnACompressedPort) {
  kvtest::In_folder here("reclen_gz");
  gzip_bytes("f.gz", "ab\n" + std::string(25000, 'z') + "\nc\n");
  auto port = open_plain("f.gz");
  EXPECT_EQ(port.type, fileio::gzip_port);
  std::string line(20000, ' ');
  int maxlen = -1;
  reclen(port, line, maxlen, -1, false);
  EXPECT_EQ(maxlen, 25000);
  // Rewinding has to work on the compressed stream as well, so that reading starts again at the
  // first unpacked line.
  EXPECT_EQ(first_line(port), "ab");
  int ios = 0;
  fileio::close_port(port, ios);
}

// ----------------------------------------------------------------- filecols

TEST(Filesys, FilecolsFindsTheWidestNonCommentLine) {
  kvtest::In_folder here("filecols");
  write_file("f.txt",
             "# a b c d e f g\n"
             "p1 i1 0 0\n"
             "! x x x x x x x x\n"
             "p1 i2 0 0 1 2\n"
             "p1 i3\n"
             "p1 i4 0 0 1 2 3 4\n");
  auto port = open_plain("f.txt");
  std::string line(80, ' ');
  int fields = -1;
  std::string out = capture([&] { filecols(port, line, 10, fields, 2); });
  EXPECT_EQ(fields, 8);
  // A line is reported only when it has more fields than those before it, so the third, with two,
  // is absent. Comment lines are left out of the numbering: "Line: 4" is the sixth line of the
  // file.
  EXPECT_EQ(out, "Line: 1 Fields: 4\nLine: 2 Fields: 6\nLine: 4 Fields: 8\n");
  EXPECT_EQ(first_line(port), "# a b c d e f g");

  out = capture([&] { filecols(port, line, 2, fields, 1); });
  EXPECT_EQ(fields, 6);  // only the first two non-comment lines
  EXPECT_EQ(out, "");
  int ios = 0;
  fileio::close_port(port, ios);
}

// ----------------------------------------------------------------- wrinline

namespace {

// Puts a command file on input level 2 for the life of the object.
class IncludeLevel {
 public:
  // Saves the shared input levels, then opens the text on the unit of level 2 and makes that level
  // current. One object at a time: a second would reuse the same file and unit.
  explicit IncludeLevel(const std::string& content)
      : level_(iobuff::ilevel), old_(iobuff::ilevold), top_(iobuff::toplevel) {
    write_file("include.txt", content);
    EXPECT_EQ(units::open(iobuff::incstr[2], "include.txt", units::Status::old_file), 0);
    iobuff::toplevel = 2;
    iobuff::ilevel = 2;
  }
  // The levels are global, so they must be put back; the test of the initial state below expects
  // them at 1 when it runs in the same process.
  ~IncludeLevel() {
    units::close(iobuff::incstr[2]);
    iobuff::ilevel = level_;
    iobuff::ilevold = old_;
    iobuff::toplevel = top_;
  }
  // Reads on from where the copying stopped. Any nonzero code from the read is given as "<end>".
  std::string next_line() {
    char buf[200];
    std::size_t len = 0;
    int rc = units::read_record(iobuff::incstr[2], buf, sizeof buf, true, &len);
    return rc == 0 ? std::string(buf, len) : "<end>";
  }

 private:
  int level_, old_, top_;
};

// Copies the inline block to a file and returns its text. count is passed through and added to,
// not reset. The unit is closed before reading so that all lines are on disk.
std::string copy_inline(int& count) {
  EXPECT_EQ(units::open(44, "copy.txt", units::Status::replace), 0);
  iobuff::wrinline(count, 44);
  units::close(44);
  return read_file("copy.txt");
}

}  // namespace

TEST(Filesys, WrinlineCopiesUpToTheEndMarker) {
  kvtest::In_folder here("wrinline");
  IncludeLevel inc("fam1 1 0 0 1   \r\n  fam1 2 0 0 2\n\n;;;; and more\nrun\n");
  int count = 3;
  // Trailing blanks and the carriage return are dropped while leading blanks and the empty line
  // are kept. The three lines raise the count from 3 to 6; the marker line is neither copied nor
  // counted.
  EXPECT_EQ(copy_inline(count), "fam1 1 0 0 1\n  fam1 2 0 0 2\n\n");
  EXPECT_EQ(count, 6);
  EXPECT_EQ(inc.next_line(), "run");  // the command after the block is still there
}

TEST(Filesys, WrinlineCopiesLongLinesWhole) {
  kvtest::In_folder here("wrinline_long");
  std::string longline;
  for (int i = 0; i < 9000; ++i) longline += "ab ";  // 27000 characters, blanks inside
  longline += "end";
  // At 27003 characters the line is longer than the 20000-character command buffer, so it has to
  // be copied in pieces without losing blanks at the joins.
  IncludeLevel inc(longline + "\n;;;;\n");
  int count = 0;
  EXPECT_EQ(copy_inline(count), longline + "\n");
  EXPECT_EQ(count, 1);
  // Copying a long line must leave the shared line buffer at its fixed length, which other readers
  // rely on.
  EXPECT_EQ(iobuff::lin.size(), iobuff::line_length);
}

TEST(Filesys, WrinlineStopsAtTheEndOfTheInput) {
  kvtest::In_folder here("wrinline_eof");
  IncludeLevel inc("a\nb");
  int count = 0;
  // Without an end marker the block runs to the end of the input, and a last line that lacks a
  // newline is still copied and counted.
  EXPECT_EQ(copy_inline(count), "a\nb\n");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(inc.next_line(), "<end>");
}

TEST(Filesys, WrinlineDuringAnExpansionReadsTheLevelToReturnTo) {
  kvtest::In_folder here("wrinline_level0");
  IncludeLevel inc("x y\n;;;;\n");
  // While a macro is expanded the current level is 0, which has no file of its own, so the lines
  // must come from the level saved in ilevold.
  iobuff::ilevold = 2;
  iobuff::ilevel = 0;
  int count = 0;
  EXPECT_EQ(copy_inline(count), "x y\n");
  EXPECT_EQ(count, 1);
}

// ------------------------------------------------------------------- iobuff

TEST(Iobuff, InitialState) {
  EXPECT_EQ(iobuff::lin.size(), 20000u);
  EXPECT_EQ(iobuff::commands, std::string(20000, ' '));
  EXPECT_EQ(iobuff::scheme_lin, std::string(20000, ' '));
  EXPECT_EQ(iobuff::toplevel, 1);
  EXPECT_EQ(iobuff::ilevel, 1);
  EXPECT_EQ(iobuff::ilevold, 1);
  // The index is the input level and the value its unit number; level 2's unit is the one the
  // include tests open.
  EXPECT_EQ(iobuff::incstr[1], 5);
  EXPECT_EQ(iobuff::incstr[2], 4);
  EXPECT_EQ(iobuff::incstr[3], 10);
  EXPECT_EQ(iobuff::incstr[4], 12);
  for (int l = 1; l <= 4; ++l) EXPECT_EQ(iobuff::incaction[l], 1);
  for (int l = 2; l <= 4; ++l) EXPECT_EQ(iobuff::infil[l], std::string(256, ' '));
}
