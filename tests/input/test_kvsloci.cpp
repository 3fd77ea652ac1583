// The locus lines of a command script that rebuilds the dataset, and the
// escaping that keeps their texts whole when the script runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "input/kvsloci.hpp"
#include "foundations/basics.hpp"

namespace {

struct Table {
  std::int32_t nloci = 0;
  std::vector<std::string> loc{""}, group{""}, notes{""};
  std::vector<std::int32_t> type{0}, outpos{0};
  std::vector<double> map{0.0};
  void add(const std::string& name, std::int32_t t, const std::string& chr, double pos,
           const std::string& note = "") {
    loc.push_back(text::pad(name, 20));
    type.push_back(t);
    group.push_back(text::pad(chr, 2));
    map.push_back(pos);
    notes.push_back(text::pad(note, 40));
    outpos.push_back(++nloci);
  }
  std::string lines() {
    EXPECT_EQ(units::open(7, "loci.in", units::Status::replace), 0);
    kvsloci(7, nloci, loc, type, outpos, group, map, notes);
    units::close(7);
    return kvtest::read_file("loci.in");
  }
};

TEST(Kvsloci, PositionsTypesAndSkippedLoci) {
  Table t;
  t.add("sex", 12, " ", basics::missing);           // automatic variable: not written
  t.add("D7S1", 1, "7", 12.5, "near X");  // chromosome and position
  t.add("D0", 1, " ", 12.5);              // position alone, in 12 columns
  t.add("rs1", 33, " ", basics::missing);           // SNP store: written as a marker
  t.add("gone", 17, " ", basics::missing);          // dropped: not written
  t.add("xm", 2, "X", 0.25);
  t.add("h", 4, " ", basics::missing);
  t.add("bmi", 9, " ", basics::missing, "kg/m2");
  t.add("dis", 10, " ", basics::missing);
  t.add("t8", 8, " ", basics::missing);             // trait without a type word of its own
  EXPECT_EQ(t.lines(),
            "set locus D7S1                 marker       7:12.500000 near X\n"
            "set locus D0                   marker          12.500000 \n"
            "set locus rs1                  marker       . \n"
            "set locus xm                   xmarker      X:0.250000 \n"
            "set locus h                    haploid      . \n"
            "set locus bmi                  quantitative . kg/m2\n"
            "set locus dis                  affection    . \n");
}

TEST(Kvsloci, NotesAndLabelsAreEscaped) {
  // A ";" would end the command, "%" start a macro variable, braces a brace
  // list; the trait's labels and the marker's notes alike keep them.
  Table t;
  t.add("smoke", 11, " ", basics::missing, "1=a;2=b");
  t.add("D2", 1, " ", basics::missing, "50% {low} a;b c:\\d");
  t.add("a", 1, " ", 1.0e7);  // a position too wide for 12 columns is kept whole
  EXPECT_EQ(t.lines(),
            "set locus smoke                categorical  . 1=a\\;2=b\n"
            "set locus D2                   marker       . 50\\% \\{low\\} a\\;b c:\\\\d\n"
            "set locus a                    marker       10000000.000000 \n");
}

TEST(ScriptEscape, RoundTrips) {
  const std::vector<std::string> texts = {"",        "plain text",     "1=a;2=b",       "%x{y}z",
                                          "ends \\", "a\\;b stays a\\;b", "\\\\ double", "\\n kept"};
  for (const std::string& s : texts) {
    const std::string e = string_utilities::script_escape(s);
    EXPECT_EQ(string_utilities::script_unescape(e), s) << s;
    // No separator or expansion character is left without its backslash.
    for (std::size_t i = 0; i < e.size(); ++i) {
      if (e[i] == '\\') {
        ++i;
        continue;
      }
      EXPECT_EQ(std::string(";%{}").find(e[i]), std::string::npos) << e;
    }
  }
  // A backslash before any other character is not an escape.
  EXPECT_EQ(string_utilities::script_unescape("a\\b\\;c"), "a\\b;c");
}

}  // namespace
