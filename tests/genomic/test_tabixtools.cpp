// The tabix reader against the indexing tool itself: the records it finds
// by position, the bins it searches, and how it takes damaged indexes.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundations/fileio.hpp"
#include "foundations/text.hpp"
#include "genomic/tabixtools.hpp"

namespace {

using tabixtools::reg2bin;

bool have_tools() { return std::system("bgzip --version >/dev/null 2>&1 && tabix --version >/dev/null 2>&1") == 0; }

std::string run(const std::string& cmd) { return kvtest::command_output(cmd); }

TEST(Tabix, BinsOfIntervals) {
  struct Case { std::int32_t beg, end, bin; };
  const std::vector<Case> cases = {
      {0, 1, 4681},         {16383, 16384, 4681}, {16384, 16385, 4682},
      {16383, 16385, 585},  {0, (1 << 26) + 1, 0}, {1000, 2000, 4681},
      {0, 1 << 17, 585},    {0, (1 << 17) + 1, 73}, {1 << 26, (1 << 26) + 1, 4681 + 4096},
  };
  for (const auto& c : cases) EXPECT_EQ(reg2bin(c.beg, c.end), c.bin) << c.beg << " " << c.end;
}

class TabixFile : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_tools()) GTEST_SKIP() << "bgzip/tabix not installed";
    // Each test in a folder of its own: the tests of this file run side by side.
    home = std::filesystem::current_path();
    const std::string dir = std::string("tbi_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::string vcf = "##fileformat=VCFv4.2\n##contig=<ID=1>\n##contig=<ID=2>\n"
                      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n";
    for (int p : positions1) vcf += "1\t" + std::to_string(p) + "\trs" + std::to_string(p) +
                                    "\tA\tG\t.\tPASS\tDP=14;DB\n";
    vcf += "2\t10\t.\tC\tT\t.\tPASS\tDP=3\n2\t123\t.\tC\tT\t.\tPASS\tDP=4\n";
    kvtest::write_file("tbi_t.vcf", vcf);
    ASSERT_EQ(std::system("bgzip -f tbi_t.vcf && tabix -f -p vcf tbi_t.vcf.gz"), 0);
    tabixtools::setup_tbi(index);
    std::string out = kvtest::capture([&] { status = tabixtools::read_tbi("tbi_t.vcf.gz", index); });
    EXPECT_NE(out.find("Reading tabix index file \"tbi_t.vcf.gz.tbi\"."), std::string::npos);
  }
  void TearDown() override {
    if (!home.empty()) std::filesystem::current_path(home);
  }
  // moveto_tbi on a fresh port; the record found into line.
  int moveto(const std::string& seq, std::int32_t pos, std::string& line) {
    fileio::Ioport port;
    int ios = 0;
    fileio::open_port("tbi_t.vcf.gz", port, "r", ios);
    EXPECT_EQ(ios, 0);
    line.assign(200, ' ');
    const int st = tabixtools::moveto_tbi(index, seq, pos, port, line);
    fileio::close_port(port, ios);
    return st;
  }
  std::vector<int> positions1 = {100, 200, 16383, 16384, 16385, 50000, 50001};
  tabixtools::Tbi_structure index;
  int status = 99;
  std::filesystem::path home;
};

TEST_F(TabixFile, HeaderOfTheIndex) {
  EXPECT_EQ(status, 0);
  EXPECT_EQ(index.status, 1);
  EXPECT_EQ(index.n_ref, 2);
  EXPECT_EQ(index.format, 2);
  EXPECT_EQ(index.col_seq, 1);
  EXPECT_EQ(index.col_beg, 2);
  EXPECT_EQ(index.meta, '#');
  EXPECT_EQ(index.names[1], "1");
  EXPECT_EQ(index.names[2], "2");
}

TEST_F(TabixFile, RecordsFoundAsTheIndexerFindsThem) {
  for (int p : positions1) {
    std::string line;
    ASSERT_EQ(moveto("1", p, line), 0) << p;
    const std::string peer = run("tabix tbi_t.vcf.gz 1:" + std::to_string(p) + "-" + std::to_string(p));
    EXPECT_EQ(std::string(text::rtrim(line)) + "\n", peer) << p;
  }
}

TEST_F(TabixFile, PositionBetweenRecordsGivesTheNext) {
  std::string line;
  EXPECT_EQ(moveto("1", 150, line), 1);
  EXPECT_EQ(line.substr(0, 6), "1\t200\t");
  EXPECT_EQ(moveto("2", 11, line), 1);
  EXPECT_EQ(line.substr(0, 6), "2\t123\t");
}

TEST_F(TabixFile, AbsentSequenceLeavesThePort) {
  std::string line;
  EXPECT_EQ(moveto("3", 100, line), -1);
  EXPECT_EQ(text::trim(line), "");
  // A position in a 16 kb window without records reads on to the next one.
  EXPECT_EQ(moveto("1", 40000, line), 1);
  EXPECT_EQ(line.substr(0, 8), "1\t50000\t");
  EXPECT_EQ(moveto("1", 5000000, line), -1);  // past the last window of the sequence
}

TEST_F(TabixFile, SameDataFileLoadsOnce) {
  bool found = false;
  EXPECT_EQ(kvtest::capture([&] { found = tabixtools::load_tbi("tbi_t.vcf.gz", index); }), "");
  EXPECT_TRUE(found);
  EXPECT_NE(kvtest::capture([&] { found = tabixtools::load_tbi("tbi_none.vcf.gz", index); })
                .find("No tabix index file for \"tbi_none.vcf.gz\"."),
            std::string::npos);
  EXPECT_FALSE(found);
}

TEST_F(TabixFile, SearchPrintsRecordsAndInfo) {
  const std::string out = kvtest::capture([&] { tabixtools::search_tbi(index, "1:16384", 2); });
  EXPECT_EQ(out,
            "1\t16384\trs16384\tA\tG\t.\tPASS\tDP=14;DB\n\n"
            "INFO variable       Value\n"
            "-------------------- ----------\n"
            "                  DP 14\n"
            "DB                   present\n");
  EXPECT_EQ(kvtest::capture([&] { tabixtools::search_tbi(index, "2:0123", 1); }),
            "No matching record for 2:0123.\n");
  EXPECT_EQ(kvtest::capture([&] { tabixtools::search_tbi(index, "2", 1); }), "Expected chr:pos\n");
  EXPECT_EQ(kvtest::capture([&] { tabixtools::search_tbi(index, "7:5", 1); }),
            "ERROR: Sequence 7 not in index!\n");
  // A window without records is searched on from its linear-index offset.
  EXPECT_EQ(kvtest::capture([&] { tabixtools::search_tbi(index, "1:40000", 1); }),
            "No matching record for 1:40000.\n");
  EXPECT_EQ(kvtest::capture([&] { tabixtools::search_tbi(index, "1:5000000", 1); }),
            "ERROR: Position 5000000 not in index!\n");
  EXPECT_NE(kvtest::capture([&] { tabixtools::search_tbi(index, "1:x1", 1); }).find("ERROR: "),
            std::string::npos);
}

TEST_F(TabixFile, ShowListsSequencesWithTheirRanges) {
  const std::string out = kvtest::capture([&] { tabixtools::show_tbi(index, 0); });
  EXPECT_EQ(out,
            "\nSequence      Coordinates\n"
            "------------  ------------------------\n"
            "1              1:100 -- 50001\n"
            "2              2:10 -- 123\n");
}

TEST_F(TabixFile, DataNotInBlocksCannotBeSought) {
  // The same records compressed as one ordinary gzip stream, under the index.
  ASSERT_EQ(std::system("gzip -dc tbi_t.vcf.gz | gzip > tbi_g.vcf.gz && cp tbi_t.vcf.gz.tbi tbi_g.vcf.gz.tbi"), 0);
  int st = 0;
  kvtest::capture([&] { st = tabixtools::read_tbi("tbi_g.vcf.gz", index); });
  ASSERT_EQ(st, 0);
  const std::string out = kvtest::capture([&] { tabixtools::show_tbi(index, 1); });
  EXPECT_NE(out.find("File compression: ordinary gzip\n"), std::string::npos) << out;
  EXPECT_NE(out.find("1                   4           4   ioerr=-1\n"), std::string::npos) << out;
}

TEST_F(TabixFile, NotAnIndexKeepsTheLoadedOne) {
  ASSERT_EQ(std::system("printf 'TBX\\001xxxx' | gzip > tbi_bad.tbi"), 0);
  int st = 0;
  const std::string out = kvtest::capture([&] { st = tabixtools::read_tbi("tbi_bad.tbi", index); });
  EXPECT_EQ(st, -1);
  EXPECT_EQ(out, "\nERROR: file \"tbi_bad.tbi\" is not a tabix index file.\n");
  EXPECT_EQ(index.status, 1);
  EXPECT_EQ(kvtest::capture([&] { st = tabixtools::read_tbi("tbi_missing", index); }),
            "\nERROR: Could not open index file \"tbi_missing\".\n");
  EXPECT_EQ(st, -1);
}

TEST_F(TabixFile, TruncatedIndexIsRefusedWhole) {
  // Cut the index inside the first sequence's bins.
  ASSERT_EQ(std::system("gzip -dc tbi_t.vcf.gz.tbi | head -c 60 | gzip > tbi_cut.tbi"), 0);
  int st = 0;
  kvtest::capture([&] { st = tabixtools::read_tbi("tbi_cut.tbi", index); });
  EXPECT_EQ(st, -2);
  EXPECT_EQ(index.status, 0);
  EXPECT_EQ(index.n_ref, 0);
}

// Counts of the index header are held to the bytes the index holds once
// decompressed before any table is sized by them.  Each row puts header
// words (offset in the decompressed index, value) into the good index, or
// is a whole index of its own.
TEST_F(TabixFile, BadCountsAreRefusedBeforeTablesAreMade) {
  ASSERT_EQ(std::system("gzip -dc tbi_t.vcf.gz.tbi > tbi_raw"), 0);
  const std::string good = kvtest::read_file("tbi_raw");
  auto le32 = [](std::uint32_t v) {
    std::string b;
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 255U);
    return b;
  };
  // 16M sequences of empty names: 16 MB of NUL bytes (small once
  // compressed) and no sequence tables after them.
  const std::uint32_t many = 1U << 24;
  std::string bomb = std::string("TBI\001") + le32(many);
  for (int i = 0; i < 6; ++i) bomb += le32(i == 0 ? 2 : 0);
  bomb += le32(many);
  kvtest::write_file("tbi_bomb_head", bomb);
  ASSERT_EQ(std::system("{ cat tbi_bomb_head; head -c 16777216 /dev/zero; } | gzip > tbi_bomb.tbi"), 0);
  struct Row {
    const char* what;
    std::vector<std::pair<std::size_t, std::uint32_t>> words;
    const char* file;  // a ready index instead of words put into the good one
  };
  const std::vector<Row> rows = {
      {"sequence count beyond the file", {{4, 0x01656565U}, {32, 0x7fffffffU}}, nullptr},
      {"name block beyond the file", {{4, 0x01000000U}, {32, 0x11ff00d2U}}, nullptr},
      {"name block longer than the index", {{32, 0x00010000U}}, nullptr},
      {"negative sequence count", {{4, 0xffffffffU}}, nullptr},
      {"more names than the name block holds", {{4, 5U}}, nullptr},
      {"names without their sequence tables", {}, "tbi_bomb.tbi"},
  };
  for (const Row& row : rows) {
    std::string name = "tbi_bad.tbi";
    if (row.file) {
      name = row.file;
    } else {
      std::string bytes = good;
      for (const auto& [offset, value] : row.words) bytes.replace(offset, 4, le32(value));
      kvtest::write_file("tbi_bad_raw", bytes);
      ASSERT_EQ(std::system("gzip -c tbi_bad_raw > tbi_bad.tbi"), 0);
    }
    int st = 0;
    const std::string out = kvtest::capture([&] { st = tabixtools::read_tbi(name, index); });
    EXPECT_EQ(st, -2) << row.what;
    EXPECT_EQ(out, "\nReading tabix index file \"" + name + "\".\nERROR: tabix index file \"" + name +
                       "\" is truncated or corrupt.\n")
        << row.what;
    // Refused whole: nothing of it is kept.
    EXPECT_EQ(index.status, 0) << row.what;
    EXPECT_EQ(index.n_ref, 0) << row.what;
    EXPECT_TRUE(index.names.empty()) << row.what;
    EXPECT_TRUE(index.indices.empty()) << row.what;
  }
}

TEST_F(TabixFile, MissingRecordCountLoadsAsZero) {
  // Drop the optional count of records without coordinates at the end.
  ASSERT_EQ(std::system("gzip -dc tbi_t.vcf.gz.tbi > tbi_raw && "
                        "head -c $(( $(stat -c %s tbi_raw) - 8 )) tbi_raw | gzip > tbi_short.tbi"),
            0);
  int st = 0;
  kvtest::capture([&] { st = tabixtools::read_tbi("tbi_short.tbi", index); });
  EXPECT_EQ(st, 0);
  EXPECT_EQ(index.status, 1);
  EXPECT_EQ(index.n_no_coor, 0);
  EXPECT_EQ(index.indices[2].n_bin, 2);  // its bin and the indexer's summary bin
}

}  // namespace

namespace {

// A deletion across a 16 kb boundary is filed by the indexer in the bin of
// the larger window above the leaf bin of its position, and that leaf bin
// holds nothing.
TEST(TabixLargerBin, RecordSpanningAWindowBoundaryIsFound) {
  if (!have_tools()) GTEST_SKIP() << "bgzip/tabix not installed";
  kvtest::write_file("tbi_span.vcf",
                     "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
                     "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
                     "1\t16380\tdel1\tACGTACGTAC\tA\t.\tPASS\t.\n"
                     "1\t20000\trs3\tC\tT\t.\tPASS\t.\n");
  ASSERT_EQ(std::system("bgzip -f tbi_span.vcf && tabix -f -p vcf tbi_span.vcf.gz"), 0);
  ASSERT_EQ(run("tabix tbi_span.vcf.gz 1:16380-16380 | cut -f3"), "del1\n");
  tabixtools::Tbi_structure index;
  kvtest::capture([&] { ASSERT_EQ(tabixtools::read_tbi("tbi_span.vcf.gz", index), 0); });
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port("tbi_span.vcf.gz", port, "r", ios);
  std::string line(200, ' ');
  EXPECT_EQ(tabixtools::moveto_tbi(index, "1", 16380, port, line), 0);
  EXPECT_EQ(line.substr(0, 14), "1\t16380\tdel1\tA");
  fileio::close_port(port, ios);
  EXPECT_EQ(kvtest::capture([&] { tabixtools::search_tbi(index, "1:16380", 1); }).substr(0, 13),
            "1\t16380\tdel1\t");
}

}  // namespace
