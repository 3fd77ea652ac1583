/*
 * Checks the built-in help at two levels: the stored sections, by size and by quoted lines, and
 * the output of help::help in the modes that list, search, introduce and give examples. The output
 * tests go through run_help, which captures what is printed, and lines_of then splits it where a
 * test looks at single lines. Searches involve a scratch file, kindrova.hlp, in the working
 * directory, so two tests also check that it is gone afterwards. Output units and Scheme variables
 * are shared by the whole process, so a test that changes them puts them back or defuses them at
 * its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "foundations/outstream.hpp"
#include "foundations/units.hpp"
#include "scripting/help.hpp"
#include "scripting_fixture.hpp"

namespace {

constexpr int help_unit = 8;

// The newline that ends the text adds no extra element, but a blank last line does count: "a\n\n"
// gives "a" and "". The line counts below rest on this.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The word is blank-padded to 40 characters, so the default argument is an all-blank word, not an
// empty string.
std::string run_help(int mode, std::string_view word = "") {
  std::string w = text::pad(word, 40), line = kvtest::buf("");
  kvtest::start_capture();
  help::help(mode, w, line, help_unit);
  return kvtest::end_capture();
}

bool exists(const char* name) { return std::ifstream(name).good(); }

// The sizes include the header line of each section. They add up to 92 + 35 + 184 + 107 = 418, so
// a help line added or removed also changes the totals in the listing and blank-word tests.
TEST(HelpText, HasItsFourSections) {
  EXPECT_EQ(help::help_section(1).size(), 92u);
  EXPECT_EQ(help::help_section(2).size(), 35u);
  EXPECT_EQ(help::help_section(3).size(), 184u);
  EXPECT_EQ(help::help_section(4).size(), 107u);
  EXPECT_EQ(help::help_section(1).front(), "*Globals*");
  EXPECT_EQ(help::help_section(2).front(), "*Operators/functions*");
  EXPECT_EQ(help::help_section(3).front(), "*Data*");
  EXPECT_EQ(help::help_section(4).front(), "*Analysis*");
  // Every line is a form, a blank and a description in braces.
  for (int k = 1; k <= 4; ++k) {
    // Starts at 1 because entry 0 is the header, which has no braces.
    for (std::size_t i = 1; i < help::help_section(k).size(); ++i) {
      const std::string_view l = help::help_section(k)[i];
      EXPECT_EQ(l.back(), '}') << l;
      EXPECT_NE(l.find(" {"), std::string_view::npos) << l;
    }
  }
}

TEST(HelpText, QuotedLines) {
  const auto& g = help::help_section(1);
  EXPECT_EQ(g[1], "; {divide commands}");
  EXPECT_EQ(g[2], "!|# {comment}");
  EXPECT_EQ(g.back(), "sml age <pA> <N> [<r>] {single major locus with age of onset}");
  EXPECT_NE(std::find(g.begin(), g.end(), "inf {program info}"), g.end());
  EXPECT_NE(std::find(g.begin(), g.end(), "set log <fil> {change name of logfile}"), g.end());
  const auto& o = help::help_section(2);
  EXPECT_EQ(o[1].substr(0, 19), " ( ) if then else *");
  EXPECT_EQ(o[17], " chosen {chosen for last operation}");
  EXPECT_NE(std::find(o.begin(), o.end(), "%% {macro function call \"process ID\" (random) string}"), o.end());
  EXPECT_EQ(help::help_section(3).back(), "wri grm <fil> [<tra>] {write genetic relationship matrix}");
  EXPECT_EQ(help::help_section(4)[1].substr(0, 22), "gen [<qua tra> [rev]] ");
}

// Unit 11 becomes the current output, yet the listing must still turn up in the captured screen
// text.
TEST(Help, ListingsGoToTheScreenEvenWhileOutputIsDiverted) {
  ASSERT_EQ(units::open(11, "out.txt", units::Status::replace), 0);
  outstream::outstr = 11;
  const std::string screen = run_help(2);
  // Point the output back at unit 6 before unit 11 is closed, or later output would be sent to a
  // closed unit.
  outstream::outstr = 6;
  units::close(11);
  const auto l = lines_of(screen);
  ASSERT_EQ(l.size(), 92u);
  EXPECT_EQ(l[0], "*Globals*");
  // Mode 1 lists the four sections together, hence 418 lines. Modes 2 and 5 give sections 1 and 4,
  // so there the mode is the section number plus one.
  EXPECT_EQ(lines_of(run_help(1)).size(), 418u);
  EXPECT_EQ(lines_of(run_help(5)).front(), "*Analysis*");
}

TEST(Help, SearchPrintsTheMatchingLines) {
  const auto l = lines_of(run_help(7, "tdt"));
  ASSERT_GE(l.size(), 5u);
  EXPECT_EQ(l[0], "");
  for (std::size_t i = 1; i < l.size(); ++i) {
    std::string low = l[i];
    std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(low.find("tdt"), std::string::npos) << l[i];
  }
  // Searching backwards from position 0 can succeed at the start of the line and nowhere else,
  // which makes this a prefix test.
  auto has = [&](std::string_view prefix) {
    return std::any_of(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("tdt <tra> [<c_op> <thr>] [pat|mat] {"));
  EXPECT_TRUE(has("set tdt both|one|fir {"));
  EXPECT_FALSE(exists("kindrova.hlp"));
}

TEST(Help, SearchWordsArePatterns) {
  // The dot stands for any character: "n.f" has to find "nef", which a plain substring search
  // would miss.
  const auto l = lines_of(run_help(7, "n.f"));
  EXPECT_NE(std::find_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("nef <win>", 0) == 0; }),
            l.end());
  // A blank word matches every line, the headers included.
  const auto all = lines_of(run_help(7, ""));
  // The 418 help lines plus the leading blank line.
  EXPECT_EQ(all.size(), 419u);
  EXPECT_EQ(all[1], "*Globals*");
}

TEST(Help, NoMatch) {
  EXPECT_EQ(run_help(7, "zzqqxx"), "\nNo match in online help\n");
  EXPECT_FALSE(exists("kindrova.hlp"));
}

// A directory holding the scratch file's name makes creating the file fail. It is removed at the
// end so that later searches can use the name again.
TEST(Help, SearchWithoutAScratchFileStillSearches) {
  ::mkdir("kindrova.hlp", 0700);  // the scratch file cannot be made
  EXPECT_EQ(run_help(7, "divide"), "\n; {divide commands}\n");
  ::rmdir("kindrova.hlp");
}

TEST(Help, Introduction) {
  kvtest::scheme_ready();
  const std::string plain =
      "Keywords can be shortened to the first 3 letters.\n"
      "Help prints a brief description of a command or group of commands:\n"
      "\n"
      "  help [<search string> | All | Globals | Operators | Data | Analysis | Examples]\n"
      "\n"
      "Now try \"help Examples\"\n\n\n";
  // This check has to come before help.start is defined, because the definition adds the browser
  // paragraph.
  EXPECT_EQ(run_help(6), plain);
  kvtest::scheme("(define help.start (cons \"*kv-fun*\" \"$ firefox;\"))");
  const std::string with = run_help(6);
  EXPECT_NE(with.find("\n\nTo open a browser window for detailed help :\n\n  help.start\n\nNow try"),
            std::string::npos)
      << with;
  // The interpreter outlives the test. A plain string lacks the "*kv-fun*" tag, so help.start
  // stops counting as a macro function.
  kvtest::scheme("(set! help.start \"no longer a function\")");
}

TEST(Help, Examples) {
  const auto l = lines_of(run_help(10));
  ASSERT_EQ(l.size(), 21u);
  EXPECT_EQ(l[0], "A few example commands:");
  EXPECT_EQ(l[3], ">> read pedigree inline");
  EXPECT_EQ(l[9], ";;;; end of pedigree");
  EXPECT_EQ(l[19], ">> quit");
  EXPECT_EQ(l[20], "");
}

}  // namespace
