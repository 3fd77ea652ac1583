// Reference bases through a faidx index: positions across line ends, the
// "chr" fallback of sequence names, case kept, and what lies outside.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <string>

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

}  // namespace
