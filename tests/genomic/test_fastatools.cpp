// Reference bases through a faidx index: positions across line ends, the
// "chr" fallback of sequence names, case kept, and what lies outside.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "genomic/fastatools.hpp"

namespace {

using fastatools::Fasta_data;

class Fasta : public testing::Test {
 protected:
  void SetUp() override {
    // chr1: 12 bases in lines of 5; 2: 3 bases.
    kvtest::write_file("t.fa", ">chr1 x\nACGTa\ncgtAC\nGT\n>2\nTTG\n");
    kvtest::write_file("t.fa.fai", "chr1\t12\t8\t5\t6\n2\t3\t26\t3\t4\n");
    ASSERT_EQ(fastatools::open_fasta("t.fa", fa), 0);
  }
  void TearDown() override { fastatools::close_fasta(fa); }
  std::string bases(const std::string& seq, std::int64_t pos, std::size_t n) {
    std::string b(n, '?');
    fastatools::get_fastaref(seq, pos, fa, b);
    return b;
  }
  Fasta_data fa;
};

TEST_F(Fasta, BasesByPosition) {
  EXPECT_EQ(fa.n_seq, 2);
  EXPECT_EQ(bases("chr1", 1, 1), "A");
  EXPECT_EQ(bases("1", 5, 1), "a");  // "chr" in front, case kept
  EXPECT_EQ(bases("chr1", 4, 4), "Tacg");
  EXPECT_EQ(bases("chr1", 10, 5), "CGT  ");
  EXPECT_EQ(bases("2", 2, 1), "T");
  EXPECT_EQ(bases("2", 3, 1), "G");
}

TEST_F(Fasta, OutsideTheSequences) {
  EXPECT_EQ(bases("chr1", 13, 1), ".");
  EXPECT_EQ(bases("chr1", 0, 3), ".  ");
  EXPECT_EQ(bases("chr2", 1, 1), ".");  // chr2 does not find 2
  EXPECT_EQ(bases("3", 1, 1), ".");
}

TEST(FastaOpen, MissingFileOrIndex) {
  Fasta_data fa;
  std::string out = kvtest::capture([&] { EXPECT_EQ(fastatools::open_fasta("none.fa", fa), -1); });
  EXPECT_EQ(out, "ERROR: Could not open fasta file \"none.fa\".\n");
  kvtest::write_file("noindex.fa", ">1\nA\n");
  out = kvtest::capture([&] { EXPECT_EQ(fastatools::open_fasta("noindex.fa", fa), -1); });
  EXPECT_EQ(out,
            "ERROR: Could not open .fai index file \"noindex.fa.fai\".\n"
            "       Try \"file fasta <file.fa> index\".\n");
  // A line that is no index line.
  kvtest::write_file("bad.fa", ">1\nA\n");
  kvtest::write_file("bad.fa.fai", "1\tx\n");
  out = kvtest::capture([&] { EXPECT_EQ(fastatools::open_fasta("bad.fa", fa), -1); });
  EXPECT_EQ(out, "ERROR: Could not read .fai index file \"bad.fa.fai\".\n");
}

// The index written for lines of 60 bases: offsets count the line ends.
TEST(FastaIndex, WritesTheLineGeometry) {
  const std::string a60(60, 'A');
  kvtest::write_file("ix.fa", ">chr1 desc\n" + a60 + "\n" + std::string(60, 'C') + "\n" +
                                  std::string(10, 'G') + "\n>chr2\nTTTT\nGGGG\n");
  std::remove("ix.fa.fai");
  int st = 9;
  EXPECT_EQ(kvtest::capture([&] { st = fastatools::index_fasta("ix.fa"); }), "Indexed 2 sequences.\n");
  EXPECT_EQ(st, 0);
  // Each sequence keeps its own line width.
  EXPECT_EQ(kvtest::read_file("ix.fa.fai"), "chr1\t130\t11\t60\t61\nchr2\t8\t150\t4\t5\n");
  Fasta_data fa;
  ASSERT_EQ(fastatools::open_fasta("ix.fa", fa), 0);
  std::string b(2, ' ');
  fastatools::get_fastaref("chr1", 60, fa, b);
  EXPECT_EQ(b, "AC");  // across the line end
  b.assign(1, ' ');
  fastatools::get_fastaref("chr1", 61, fa, b);
  EXPECT_EQ(b, "C");
  fastatools::get_fastaref("chr1", 131, fa, b);
  EXPECT_EQ(b, ".");
  fastatools::get_fastaref("chr2", 5, fa, b);
  EXPECT_EQ(b, "G");  // on the second line of the narrower sequence
  fastatools::close_fasta(fa);
  // A second index replaces the first, with a note.
  EXPECT_EQ(kvtest::capture([&] { st = fastatools::index_fasta("ix.fa"); }),
            "NOTE:  Overwriting old index file \"ix.fa.fai\".\nIndexed 2 sequences.\n");
}

// A sequence on one line of any length is indexed and read like any other.
TEST(FastaIndex, LongLinesAreIndexed) {
  const std::string bases = std::string(700, 'A') + "C" + std::string(299, 'G');
  kvtest::write_file("long.fa", ">s1\n" + bases + "\n>s2\nTT\n");
  std::remove("long.fa.fai");
  int st = 9;
  EXPECT_EQ(kvtest::capture([&] { st = fastatools::index_fasta("long.fa"); }), "Indexed 2 sequences.\n");
  ASSERT_EQ(st, 0);
  EXPECT_EQ(kvtest::read_file("long.fa.fai"), "s1\t1000\t4\t1000\t1001\ns2\t2\t1009\t2\t3\n");
  Fasta_data fa;
  ASSERT_EQ(fastatools::open_fasta("long.fa", fa), 0);
  std::string b(3, ' ');
  fastatools::get_fastaref("s1", 700, fa, b);
  EXPECT_EQ(b, "ACG");
  b.assign(1, ' ');
  fastatools::get_fastaref("s2", 2, fa, b);
  EXPECT_EQ(b, "T");
  fastatools::close_fasta(fa);
}

// Line ends of two bytes count in the offsets and the line bytes.
TEST(FastaIndex, CarriageReturnLineEnds) {
  kvtest::write_file("cr.fa", ">c1 x\r\nACGT\r\nAC\r\n>c2\r\nAAAAAA\r\nAAA\r\n");
  std::remove("cr.fa.fai");
  int st = 9;
  kvtest::capture([&] { st = fastatools::index_fasta("cr.fa"); });
  ASSERT_EQ(st, 0);
  EXPECT_EQ(kvtest::read_file("cr.fa.fai"), "c1\t6\t7\t4\t6\nc2\t9\t22\t6\t8\n");
}

TEST(FastaIndex, RefusesWhatIsNoFastaFile) {
  struct Case { std::string text; int status; std::string message; };
  const std::vector<Case> cases = {
      {"ACGT\n>1\n", -2, "ERROR: Putative FASTA file starts \"ACGT\".\n"},
      // Only the last line of a sequence may be shorter (a blank line too).
      {">1\nACGT\nAC\nACGT\n", -4, "ERROR: Lines of unequal length in sequence \"1\" of \"no.fa\".\n"},
      {">1\nACGT\n\nACGT\n", -4, "ERROR: Lines of unequal length in sequence \"1\" of \"no.fa\".\n"},
      {">1\nAC\n>2\nACG\nACGT\n", -4, "ERROR: Lines of unequal length in sequence \"2\" of \"no.fa\".\n"},
  };
  for (const auto& c : cases) {
    kvtest::write_file("no.fa", c.text);
    std::remove("no.fa.fai");
    int st = 0;
    EXPECT_EQ(kvtest::capture([&] { st = fastatools::index_fasta("no.fa"); }), c.message);
    EXPECT_EQ(st, c.status);
    EXPECT_FALSE(std::ifstream("no.fa.fai").good());
  }
  int st = 0;
  EXPECT_EQ(kvtest::capture([&] { st = fastatools::index_fasta("absent.fa"); }),
            "ERROR: Could not open fasta file \"absent.fa\".\n");
  EXPECT_EQ(st, -1);
}

TEST(FastaShow, LongListsShowTheFirstAndTheLast) {
  std::string fa_text;
  std::string body;
  for (int j = 0; j < 2000; ++j) body += std::string(50, 'A') + "\n";
  for (int k = 1; k <= 30; ++k) fa_text += ">s" + std::to_string(k) + "\n" + body;
  kvtest::write_file("many.fa", fa_text);
  std::remove("many.fa.fai");
  int st = 9;
  kvtest::capture([&] { st = fastatools::index_fasta("many.fa"); });
  ASSERT_EQ(st, 0);
  const std::string out = kvtest::capture([] { fastatools::query_fasta("many.fa", 0); });
  EXPECT_NE(out.find("Number of sequences = 30\n"), std::string::npos);
  // Name in 20 columns, length in 13, two blanks, total in G14.6.
  const std::string row26 = "s26" + std::string(17, ' ') + "       100000" + "  " + "   2.60000    ";
  const std::string row30 = "s30" + std::string(17, ' ') + "       100000" + "  " + "   3.00000    ";
  EXPECT_NE(out.find(row26 + "\n...\n" + row30 + "\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("s27 "), std::string::npos);
}

TEST(FastaQuery, QueriesByPosition) {
  // The reference of the Fasta fixture, under a name of its own.
  kvtest::write_file("tq.fa", ">chr1 x\nACGTa\ncgtAC\nGT\n>2\nTTG\n");
  kvtest::write_file("tq.fa.fai", "chr1\t12\t8\t5\t6\n2\t3\t26\t3\t4\n");
  struct Case { std::string query; std::int32_t n; std::string out; };
  const std::vector<Case> cases = {
      {"1:5", 1, "1:5: a\n"},
      {"chr1:4", 4, "chr1:4-7: Tacg\n"},
      {"chr1:13", 1, "chr1:13: .\n"},
      {"chr1:11", 5, "chr1:11-12: GT\n"},
      {"chr1", 1, "ERROR: Expected a position of form seq:bp.\n"},
      {"chr1:0", 1, "ERROR: Could not extract a bp position from \"0\".\n"},
      {"chr1:x", 1, "ERROR: Could not extract a bp position from \"x\".\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvtest::capture([&] { fastatools::query_fastaseq("tq.fa", c.query, c.n); }), c.out)
        << c.query;
}

}  // namespace
