// Reference bases through a faidx index: positions across line ends, the
// "chr" fallback of sequence names, case kept, and what lies outside.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundations/timelib.hpp"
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
  // The index fits the file it was made from.
  Fasta_data fa;
  ASSERT_EQ(fastatools::open_fasta("cr.fa", fa), 0);
  std::string b(3, ' ');
  fastatools::get_fastaref("c2", 6, fa, b);
  EXPECT_EQ(b, "AAA");
  fastatools::close_fasta(fa);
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

// Index files that do not fit the FASTA file, or are no index at all: each
// is refused with an error naming the entry, and the good index opens
// after it.  chr1 has 12 bases in lines of 5 from byte 8; 2 has 3 bases
// from byte 26.
TEST(FastaOpen, IndexesThatDoNotFitAreRefused) {
  kvtest::write_file("fit.fa", ">chr1 x\nACGTa\ncgtAC\nGT\n>2\nTTG\n");
  const std::string good2 = "2\t3\t26\t3\t4\n";
  const std::string hint = "       Try \"file fasta <file.fa> index\".\n";
  const auto misfit = [&](int k, const std::string& name, const std::string& why) {
    return "ERROR: Entry " + std::to_string(k) + " (\"" + name +
           "\") of .fai index file \"fit.fa.fai\" does not fit \"fit.fa\": " + why + ".\n" + hint;
  };
  const std::string unreadable = "ERROR: Could not read .fai index file \"fit.fa.fai\".\n";
  struct Case { std::string what, index, message; };
  const std::vector<Case> cases = {
      {"narrower lines", "chr1\t12\t8\t4\t5\n" + good2, misfit(1, "chr1", "the line at its offset does not hold 4 bases")},
      {"wider lines", "chr1\t12\t8\t6\t7\n" + good2, misfit(1, "chr1", "the line at its offset does not hold 6 bases")},
      {"offset inside a line", "chr1\t12\t9\t5\t6\n" + good2, misfit(1, "chr1", "its offset is not at the start of a line")},
      {"offset past the file", "chr1\t12\t800\t5\t6\n" + good2, misfit(1, "chr1", "its offset lies beyond the end of the file")},
      {"line ends of two bytes", "chr1\t12\t8\t5\t7\n" + good2, misfit(1, "chr1", "its lines do not end after 7 bytes")},
      {"longer sequence", "chr1\t14\t8\t5\t6\n" + good2, misfit(1, "chr1", "its last line does not end after base 14")},
      {"shorter sequence", "chr1\t11\t8\t5\t6\n" + good2, misfit(1, "chr1", "its last line does not end after base 11")},
      {"end past the file", "chr1\t12\t8\t5\t6\n2\t9\t26\t3\t4\n", misfit(2, "2", "its last base lies beyond the end of the file")},
      {"second entry inside a line", "chr1\t12\t8\t5\t6\n2\t3\t27\t3\t4\n", misfit(2, "2", "its offset is not at the start of a line")},
      {"NUL bytes", std::string("chr1\t12\0\t8\t5\t6\n", 15) + good2, unreadable},
      {"a line of 100000 characters", std::string(100000, 'x') + "\n" + good2,
       "ERROR: Line 1 of .fai index file \"fit.fa.fai\" is longer than 8192 characters.\n"},
  };
  const std::string good = "chr1\t12\t8\t5\t6\n" + good2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::write_file("fit.fa.fai", c.index);
    Fasta_data fa;
    int st = 0;
    EXPECT_EQ(kvtest::capture([&] { st = fastatools::open_fasta("fit.fa", fa); }), c.message);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(fa.n_seq, 0);
    // The next open, with a good index, reads the bases.
    kvtest::write_file("fit.fa.fai", good);
    ASSERT_EQ(fastatools::open_fasta("fit.fa", fa), 0);
    std::string b(3, ' ');
    fastatools::get_fastaref("2", 1, fa, b);
    EXPECT_EQ(b, "TTG");
    fastatools::close_fasta(fa);
  }
  // Line ends of two bytes in the index read as one.
  kvtest::write_file("fit.fa.fai", "chr1\t12\t8\t5\t6\r\n2\t3\t26\t3\t4\r\n");
  Fasta_data fa;
  ASSERT_EQ(fastatools::open_fasta("fit.fa", fa), 0);
  std::string b(4, ' ');
  fastatools::get_fastaref("chr1", 4, fa, b);
  EXPECT_EQ(b, "Tacg");
  fastatools::close_fasta(fa);
}

// An index without line ends (a link to a device that never ends) is
// refused at its first line rather than read into memory for ever.
TEST(FastaOpen, EndlessIndexIsRefused) {
  kvtest::write_file("zero.fa", ">1\nACGT\n");
  std::filesystem::remove("zero.fa.fai");
  std::filesystem::create_symlink("/dev/zero", "zero.fa.fai");
  Fasta_data fa;
  int st = 0;
  EXPECT_EQ(kvtest::capture([&] { st = fastatools::open_fasta("zero.fa", fa); }),
            "ERROR: Line 1 of .fai index file \"zero.fa.fai\" is longer than 8192 characters.\n");
  EXPECT_EQ(st, -1);
  std::filesystem::remove("zero.fa.fai");
}

// An endless stream of good index lines stops at ctrl-C.
TEST(FastaOpen, InterruptStopsAnEndlessIndex) {
  kvtest::write_file("pipe.fa", ">c1\nACGT\n");
  std::filesystem::remove("pipe.fa.fai");
  ASSERT_EQ(::mkfifo("pipe.fa.fai", 0600), 0);
  std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([] {
    FILE* f = std::fopen("pipe.fa.fai", "w");
    if (!f) return;
    for (long n = 1;; ++n) {
      if (std::fputs("c1\t4\t4\t4\t5\n", f) < 0) break;
      if (n == 200000) interrupt::irupt = 1;
    }
    std::fclose(f);
  });
  Fasta_data fa;
  int st = 0;
  const std::string out = kvtest::capture([&] { st = fastatools::open_fasta("pipe.fa", fa); });
  writer.join();
  interrupt::irupt = 0;
  EXPECT_EQ(out, "ERROR: Reading of .fai index file \"pipe.fa.fai\" interrupted.\n");
  EXPECT_EQ(st, -1);
  EXPECT_EQ(fa.n_seq, 0);
  std::filesystem::remove("pipe.fa.fai");
}

// On a full disk the old index stays as it was and no temporary file is
// left: the index is written whole or not at all.
TEST(FastaIndex, FullDiskKeepsTheOldIndex) {
  std::string text;
  for (int k = 1; k <= 50; ++k) text += ">seq" + std::to_string(k) + "\nACGT\n";
  kvtest::write_file("disk.fa", text);
  kvtest::write_file("disk.fa.fai", "old index\n");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Files may grow to 100 bytes only: the new index needs more.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &small);
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(3);
    const int st = fastatools::index_fasta("disk.fa");
    ::_exit(st == -3 ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported";
  EXPECT_EQ(kvtest::read_file("disk.fa.fai"), "old index\n");
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_FALSE(e.path().filename().string().starts_with(".disk.fa.fai")) << e.path();
  // With room, the index is written.
  int st = 0;
  kvtest::capture([&] { st = fastatools::index_fasta("disk.fa"); });
  EXPECT_EQ(st, 0);
  EXPECT_EQ(kvtest::read_file("disk.fa.fai").substr(0, 13), "seq1\t4\t6\t4\t5\n");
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
