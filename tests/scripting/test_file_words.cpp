/*
 * Checks the helpers that edit file names in place and look up words in a list. Names are
 * blank-padded to a fixed length, which the edits must keep, so f pads the input and t trims the
 * result. Tests that change HOME run in a fixture that puts it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "scripting/file_words.hpp"
#include "scripting_fixture.hpp"

namespace {

std::string f(std::string_view s, std::size_t n = 40) { return text::pad(s, n); }
std::string t(const std::string& s) { return std::string(text::rtrim(s)); }

class Home : public testing::Test {
 protected:
  void SetUp() override {
    const char* h = std::getenv("HOME");
    // An unset HOME is remembered apart from an empty one, so that TearDown can unset it again.
    had = h != nullptr;
    if (had) saved = h;
  }
  void TearDown() override {
    if (had) ::setenv("HOME", saved.c_str(), 1);
    else ::unsetenv("HOME");
  }
  bool had = false;
  std::string saved;
};

TEST_F(Home, ExpandTilde) {
  ::setenv("HOME", "/home/ann", 1);
  // The tilde becomes HOME plus a "/", and the slash already in the name stays, hence the double
  // one.
  std::string a = f("~/data.ped");
  file_words::expandtilde(a);
  EXPECT_EQ(t(a), "/home/ann//data.ped");
  EXPECT_EQ(a.size(), 40u);
  std::string b = f("~");
  file_words::expandtilde(b);
  EXPECT_EQ(t(b), "/home/ann/");
  std::string c = f("data/~x");
  file_words::expandtilde(c);
  EXPECT_EQ(t(c), "data/~x");
  // Of "/home/ann//long.ped" only the first 12 characters fit, up to the l.
  std::string d = f("~/long.ped", 12);  // cut to the name's length
  file_words::expandtilde(d);
  EXPECT_EQ(d, "/home/ann//l");
  ::setenv("HOME", "   ", 1);
  // A blank HOME counts as none and leaves the name alone, just as an unset one does.
  std::string e = f("~/x");
  file_words::expandtilde(e);
  EXPECT_EQ(t(e), "~/x");
  ::unsetenv("HOME");
  file_words::expandtilde(e);
  EXPECT_EQ(t(e), "~/x");
}

// A given extension is removed only on an exact match, including case. A blank one cuts at the
// last dot wherever it stands, so "dir.d/file" becomes "dir".
TEST(Extprefix, Cases) {
  struct C {
    const char *name, *ext, *result;
  } cases[] = {{"study.bed", ".bed", "study"},  {"study.BED", ".bed", "study.BED"},
               {"x", ".bed", "x"},              {"a.b.c", "", "a.b"},
               {"abc", "", "abc"},              {"dir.d/file", "  ", "dir"},
               {".bed", ".bed", ""}};
  for (const C& c : cases) {
    std::string n = f(c.name);
    file_words::extprefix(n, f(c.ext, 10));
    EXPECT_EQ(t(n), c.result) << c.name << " " << c.ext;
    EXPECT_EQ(n.size(), 40u);
  }
}

// Cuts at the last separator of either kind; a name without one is left whole.
TEST(Extpath, Cases) {
  struct C {
    const char *path, *result;
  } cases[] = {{"C:\\dir\\file.txt", "C:\\dir"}, {"dir/sub/file", "dir/sub"},
               {"file.txt", "file.txt"},       {"a/b\\c", "a/b"},
               {"/top", ""}};
  for (const C& c : cases) {
    std::string p = f(c.path);
    file_words::extpath(p);
    EXPECT_EQ(t(p), c.result) << c.path;
  }
}

TEST(Slash, EndsADirectoryWithOneSeparator) {
  std::string a = f("C:\\", 10);
  // pos is the length of the text in use and grows by 1 only when a "/" is added.
  int pos = 3;
  file_words::slash(a, pos);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(t(a), "C:\\");
  std::string b = f("C:x", 10);
  pos = 3;
  file_words::slash(b, pos);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(t(b), "C:x/");
  std::string c = f("/data/", 10);
  pos = 6;
  file_words::slash(c, pos);
  EXPECT_EQ(pos, 6);
}

TEST(Findword, FindsExactWords) {
  // Slot 0 is a filler: positions count from 1, which leaves 0 free to mean not found.
  std::vector<std::string> w{"", f("del"), f("x"), f("Where"), f("wher"), f("where"), f("whe"), f("x")};
  EXPECT_EQ(file_words::findword("x", 1, 7, w), 2);
  EXPECT_EQ(file_words::findword("x  ", 3, 7, w), 7);
  EXPECT_EQ(file_words::findword("y", 1, 7, w), 0);
  EXPECT_EQ(file_words::findword("x", 5, 4, w), 0);
  // Neither "Where" at 3 nor "wher" at 4 matches; only "where" and "whe" do.
  EXPECT_EQ(file_words::findwh(1, 7, w), 5);
  EXPECT_EQ(file_words::findwh(6, 7, w), 6);
  EXPECT_EQ(file_words::findwh(1, 4, w), 0);
}

}  // namespace
