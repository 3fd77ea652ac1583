// `tab` of every locus and `typ` on a fileset just read, with more SNPs
// than one block of typing bits (64) and more people than one word of
// them: the typing counts taken from the .bed records are those of the
// written columns, and `commar` counted on the way is what it is member by
// member.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "interpreter/program_runner.hpp"

namespace {

constexpr int snps = 150;

// The people of a fileset: n in families of the sizes 1, 3, 4, ... 7, 1, 2,
// ... in turn (one family of all of them with one_family), every other one
// affected; with in_turn names that sort as they come, so that the samples
// are the people in turn, otherwise names that do not ("F10" before "F2").
struct Shape {
  int n;
  bool one_family;
  bool in_turn;
};

std::string people(const Shape& shape) {
  std::string fam;
  int family = 1, left = 1;
  for (int i = 1; i <= shape.n; ++i) {
    if (!shape.one_family && left == 0) left = ++family % 7 + 1;
    --left;
    char names[32];
    std::snprintf(names, sizeof names, shape.in_turn ? "F%04d P%05d" : "F%d P%d", shape.one_family ? 1 : family, i);
    fam += names + std::string(" 0 0 ") + std::to_string(1 + i % 2) + " " + std::to_string(1 + (i / 2) % 2) + "\n";
  }
  return fam;
}

// Every SNP's codes drawn from a fixed sequence, about one call in eight
// missing, some SNPs and the fifth person with none.
std::string bed(int n, int nsnps = snps) {
  std::string b{'\x6c', '\x1b', '\x01'};
  std::uint32_t x = 12345;
  for (int s = 1; s <= nsnps; ++s) {
    std::string bytes((static_cast<std::size_t>(n) + 3) / 4, '\0');
    for (int j = 0; j < n; ++j) {
      x = x * 1103515245u + 12345u;
      unsigned code = (x >> 16) % 8;
      code = s % 37 == 0 || j == 4 || code == 7 ? 1u : code % 4 == 1 ? 0u : code % 4;
      bytes[static_cast<std::size_t>(j) / 4] = static_cast<char>(
          static_cast<unsigned char>(bytes[static_cast<std::size_t>(j) / 4]) | code << (2 * (j % 4)));
    }
    b += bytes;
  }
  return b;
}

// The SNPs: the 23rd X-linked, the 50th with a second allele unknown (0),
// whose codes with it write no genotype.
std::string bim(int nsnps = snps) {
  std::string b;
  for (int s = 1; s <= nsnps; ++s)
    b += (s == 23 ? "23" : "1") + std::string("\ts") + std::to_string(s) + "\t0\t" + std::to_string(1000 * s) +
         (s == 50 ? "\tG\t0\n" : "\tG\tA\n");
  return b;
}

// The settings come before the fileset is read: any command but a few
// writes the records' columns first.
kvtest::Fileset_run run(const std::string& folder, const Shape& shape, bool settle_first,
                        const std::string& settings, const std::string& commands, int nsnps = snps) {
  const std::string input = "set ite 0\n" + settings + "rea pli study hum\n" + (settle_first ? "sho\n" : "") +
                            "! compare\n" + commands;
  return kvtest::run_on_fileset(folder, people(shape), bim(nsnps), bed(shape.n, nsnps), input, "! compare");
}

// The table of `name` (a short name) in a printed `tab`, the nth met: its
// summary line, or with listed its listing from the heading on to the line
// of totals.
std::string table_of(const std::string& out, const std::string& name, int nth, bool listed) {
  const std::string from = listed ? "Tabulation of \"" + name : name + std::string(20 - name.size(), ' ') + " x:";
  std::size_t at = 0;
  for (int k = 0; k < nth && at != std::string::npos; ++k) at = out.find(from, k == 0 ? 0 : at + 1);
  if (at == std::string::npos) return {};
  const std::size_t end = out.find(listed ? "missing)" : "\n", at);
  return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

TEST(PendingTables, TypingCountsOfManySnpsAreThoseOfTheWrittenColumns) {
  // Families of a few members (the pairs within them counted as the SNPs
  // are walked), the samples the people in turn or not, and one family of
  // 1,500 (too many pairs: the typing bits kept), each as a summary and at
  // full length.
  for (const Shape& shape : {Shape{150, false, true}, Shape{150, false, false}, Shape{1500, true, true}}) {
    const auto [n, one_family, in_turn] = shape;
    for (const char* settings : {"", "set out 1\n"}) {
      // (`commar` member by member only in the small families: it takes
      // the square of a family's size.)
      // After `tab` the typing counts by the levels of the trait (two), of
      // `num` (the sizes of the families, seven) and of `famnum` (one for
      // each family), still from the records.
      const std::string commands = std::string("tab\ntyp trait\ntyp num\ntyp famnum\n") +
                                   (one_family ? "" : "tab commar\n") + "tab numtyp\nwri ped out.ped\nqui\n";
      const auto pending = run("pending", shape, false, settings, commands);
      const auto settled = run("settled", shape, true, settings, commands);
      EXPECT_NE(pending.out.find("commar"), std::string::npos) << pending.out;
      EXPECT_NE(pending.out.find("--- Number typed v. \"famnum"), std::string::npos) << pending.out;
      EXPECT_FALSE(pending.written.empty());
      EXPECT_EQ(pending.out, settled.out) << n << in_turn << settings;
      EXPECT_EQ(pending.written, settled.written) << n << in_turn << settings;
      // The whole-column counts, summed up without a table, against the
      // table of each member in turn.
      for (const std::string name : {"commar", "numtyp"}) {
        if (one_family && name == "commar") continue;
        const bool listed = *settings != '\0';
        const std::string scan = table_of(pending.out, name, 1, listed);
        EXPECT_NE(scan.find(listed ? "Count" : "unique values"), std::string::npos) << name << " " << scan;
        EXPECT_EQ(scan, table_of(pending.out, name, 2, listed)) << name << " " << n << in_turn;
      }
    }
  }
}

// With SNPs enough for the typing counts to be shared among threads (33
// words of 64) and for `tab` to make their lines in blocks of pieces, the
// counts and lines are those of the written columns and, for `numtyp` and
// `commar`, those of the table counted member by member.
TEST(PendingTables, TypingCountsSharedAmongThreadsAreThoseOfTheWrittenColumns) {
  constexpr int many = 2100;
  const Shape shape{150, false, true};
  const std::string commands = "tab\ntab commar\ntab numtyp\nqui\n";
  const auto pending = run("pending", shape, false, "", commands, many);
  const auto settled = run("settled", shape, true, "", commands, many);
  EXPECT_NE(pending.out.find("s2100 "), std::string::npos) << pending.out;
  EXPECT_EQ(pending.out, settled.out);
  for (const std::string name : {"commar", "numtyp"}) {
    const std::string scan = table_of(pending.out, name, 1, false);
    EXPECT_NE(scan.find("unique values"), std::string::npos) << name << " " << scan;
    EXPECT_EQ(scan, table_of(pending.out, name, 2, false)) << name;
  }
}
