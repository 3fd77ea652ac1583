// VCF text: the meta-information block, record counts, the summary
// counters, map-position words, locus notes, locus declaration from a large
// indexed file, INFO annotations and the genotype-file handle.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "genomic/genofile_class.hpp"
#include "genomic/vcftools.hpp"

namespace {

// Two INFO definitions and the column line, but no record: a test that needs data lines appends
// them, and one that needs a file without records writes it alone.
const std::string header =
    "##fileformat=VCFv4.2\n"
    "##INFO=<ID=AC,Number=A,Type=Integer,Description=\"Allele count\">\n"
    "##INFO=<ID=AN,Number=1,Type=Integer,Description=\"Allele number\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n";

// Returns what metavcf_vars returns for the requested names, with its printed output swallowed. An
// open that fails gives -99, which cannot be mistaken for a count of missing names.
int meta_status(const std::string& content, const std::string& names) {
  kvtest::write_file("vcftools_meta.vcf", content);
  fileio::Ioport port;
  std::string line(200, ' ');
  if (vcftools::openvcf("vcftools_meta.vcf", port, line) != 0) return -99;
  int st = 0;
  kvtest::capture([&] { st = vcftools::metavcf_vars(port, line, names, 0); });
  int ios = 0;
  // The port may already be closed when metavcf_vars returns, so it is closed here only if it is
  // still open.
  if (port.type != fileio::closed_port) fileio::close_port(port, ios);
  return st;
}

TEST(VcfMeta, MissingRequestedNamesAreCounted) {
  const std::string ac_only = "##fileformat=VCFv4.2\n"
                              "##INFO=<ID=AC,Number=A,Type=Integer,Description=\"c\">\n"
                              "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n";
  const std::string none = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n";
  // The result is a count, not a flag. With AC and AN both asked for, it goes from 0 to 1 to 2 as
  // the definitions are taken away.
  EXPECT_EQ(meta_status(header, "AC,AN"), 0);
  EXPECT_EQ(meta_status(ac_only, "AC,AN"), 1);
  EXPECT_EQ(meta_status(none, "AC,AN"), 2);
  // An INFO ID is matched whole: AC does not stand for ACX.
  EXPECT_EQ(meta_status(header, "ACX"), 1);
}

// The first line read is already the column line. metavcf_vars must leave it in line and read no
// further, or the next readline would give something other than the rs1 record.
TEST(VcfMeta, HeaderInHandEndsTheBlockAndKeepsTheFirstRecord) {
  kvtest::write_file("vcftools_nometa.vcf",
                     "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n1\t5\trs1\tA\tG\t.\tPASS\t.\n");
  fileio::Ioport port;
  std::string line(100, ' ');
  std::string out = kvtest::capture([&] {
    // A failed ASSERT leaves only the lambda, not the test, so the checks after the capture run in
    // either case.
    ASSERT_EQ(vcftools::openvcf("vcftools_nometa.vcf", port, line), 0);
    EXPECT_EQ(vcftools::metavcf_vars(port, line, "", 0), 0);
  });
  EXPECT_NE(out.find("NOTE:  Expected meta-information headed by \"##fileformat=...\" in:"),
            std::string::npos);
  EXPECT_TRUE(line.starts_with("#CHROM"));
  int ios = 0;
  fileio::readline(port, line, ios);
  EXPECT_EQ(ios, 0);
  EXPECT_TRUE(line.starts_with("1\t5\trs1"));
  fileio::close_port(port, ios);
}

TEST(VcfMeta, OpeningAMissingFileFails) {
  fileio::Ioport port;
  std::string line(10, ' ');
  std::string out = kvtest::capture([&] { EXPECT_EQ(vcftools::openvcf("no_such.vcf", port, line), -1); });
  EXPECT_NE(out.find("ERROR: Could not open VCF file \"no_such.vcf\"."), std::string::npos);
}

TEST(VcfRecords, ViewsAreTheRecordsReadRecordGives) {
  KV_NEED_TOOL("bgzip");
  KV_NEED_TOOL("gzip");
  // Short and empty lines, lines longer than a block, and trailing blanks
  // before and after where a piece of the line buffer ends.
  std::string t;
  // The seed is fixed, so each run makes the same text.
  std::mt19937 rng(7);
  for (int i = 1; i <= 3000; ++i) {
    // Every 500th line has 70000 to 74999 letters, more than the 64 KiB a bgzip block can hold.
    // The other lines have 0 to 299.
    const std::size_t len = i % 500 == 0 ? 70000 + rng() % 5000 : rng() % 300;
    std::string l = "r" + std::to_string(i) + "\t";
    for (std::size_t j = 0; j < len; ++j) l += static_cast<char>('a' + rng() % 26);
    // Every 7th line ends in 1 to 250 blanks. They belong to the record, so neither reader may
    // trim them.
    if (i % 7 == 0) l.append(1 + rng() % 250, ' ');
    // Every 97th line is empty, 30 of the 3000. No line number up to 3000 is a multiple of both 97
    // and 500, so the long lines all stay.
    t += (i % 97 == 0 ? std::string() : l) + "\n";
  }
  kvtest::write_file("vcftools_view.txt", t);
  // The same text is packed by both tools, so the plain, block-compressed and ordinary gzip inputs
  // must all give the same records.
  ASSERT_EQ(std::system("bgzip -c vcftools_view.txt > vcftools_view.bgz && gzip -c vcftools_view.txt > "
                        "vcftools_view.gz"),
            0);
  for (const char* name : {"vcftools_view.txt", "vcftools_view.bgz", "vcftools_view.gz"}) {
    // The capacity is the length of the piece buffer. With 7, nearly every record has to be put
    // together from several pieces; with 200, many fit in one and the rest do not.
    for (const std::size_t cap : {std::size_t{7}, std::size_t{200}, vcftools::record_length}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(cap));
      std::vector<std::string> copied, viewed;
      fileio::Ioport port;
      int ios = 0;
      std::string piece(cap, ' '), whole;
      fileio::open_port(name, port, "r", ios);
      while (vcftools::read_record(port, piece, whole, ios)) copied.push_back(whole);
      // After the loop, -1 means that the end of the file stopped it, not a read error.
      EXPECT_EQ(ios, -1);
      fileio::close_port(port, ios);
      fileio::open_port(name, port, "r", ios);
      // A view owns no characters, so each one is copied into a string before the next call can
      // reuse the buffers behind it.
      std::string_view v;
      while (vcftools::read_record_view(port, piece, whole, v, ios)) viewed.emplace_back(v);
      EXPECT_EQ(ios, -1);
      fileio::close_port(port, ios);
      // Comparing the two lists alone would miss a record that both readers lose. The fixed 3000
      // catches that, and it includes the empty lines.
      EXPECT_EQ(viewed.size(), 3000u);
      EXPECT_EQ(viewed, copied);
    }
  }
}

// Counting starts at the first record, and from there on every line counts: the record, the
// "#late" line and the empty line make 3. A file with no records and a file that does not exist
// both give 0.
TEST(VcfCount, DataLinesFromTheFirstRecordOn) {
  kvtest::write_file("vcftools_count.vcf", header + "1\t1\t.\tA\tG\t.\t.\t.\n#late\n\n");
  EXPECT_EQ(vcftools::count_vcflines("vcftools_count.vcf"), 3);
  kvtest::write_file("vcftools_count0.vcf", header);
  EXPECT_EQ(vcftools::count_vcflines("vcftools_count0.vcf"), 0);
  EXPECT_EQ(vcftools::count_vcflines("no_such.vcf"), 0);
}

// The positions are 100 and 200 on one chromosome, then 50 and 40 on the next. The bool argument
// marks the first record of a chromosome, and only a step back within a chromosome clears sorted.
TEST(VcfCount, SummaryCounters) {
  vcftools::Vcf_counts c;
  vcftools::increment_vcfcounts(100, "A", "G", "PASS", "DP=3", true, c);
  vcftools::increment_vcfcounts(200, "A", "GC", "q10", "SVTYPE=DEL", false, c);
  EXPECT_EQ(c.sorted, 1);
  // Going from 200 to 50 is no disorder here, because the flag says that a new chromosome begins.
  vcftools::increment_vcfcounts(50, "A", "C,GT", ".", ".", true, c);  // a new chromosome
  EXPECT_EQ(c.sorted, 1);
  vcftools::increment_vcfcounts(40, "A", "C", "PASS", ".", false, c);
  EXPECT_EQ(c.sorted, 0);
  EXPECT_EQ(c.nrec, 4);
  // The lowest and highest positions run over all chromosomes: 40 comes from the second and 200
  // from the first.
  EXPECT_EQ(c.lowpos, 40);
  EXPECT_EQ(c.highpos, 200);
  // The two indels are the records with alternates "GC" and "C,GT"; one allele longer than a base
  // is enough. Only the word PASS adds to npass, so "q10" and "." do not. The record with SVTYPE
  // is the one structural variant.
  EXPECT_EQ(c.nindel, 2);
  EXPECT_EQ(c.npass, 2);
  EXPECT_EQ(c.nsv, 1);
}

TEST(VcfQuery, MapPositionWords) {
  struct Case { const char* word; std::int32_t kind; };
  // Kind 2 is a known chromosome name with a position, and kind 1 is any other sequence name with
  // one. Kind 0 is a word that is no map position: it has no colon, a second colon, or a position
  // that is empty or not a number.
  const std::vector<Case> cases = {{"1:100", 2},  {"chrX:5", 2}, {"MT:1", 2},   {"XY:7", 2},
                                   {"scaf1:7", 1}, {"chrUn:3", 1}, {"rs1", 0},   {"1:2:3", 0},
                                   {"1:abc", 0},  {"1000", 0},   {"1:", 0}};
  for (const auto& c : cases) EXPECT_EQ(vcftools::ismappos(c.word), c.kind) << c.word;
}

// A note is the alleles in brackets, the filter unless it is PASS or ".", and then the INFO text.
// In the last case the 12-base allele is cut to 10, so the bracket takes 14 characters, a blank
// makes 15, and 25 characters of INFO fill the 40.
TEST(VcfQuery, LocusNotes) {
  EXPECT_EQ(vcftools::record_note("A", "G", "PASS", "DP=10"), "[A/G] DP=10");
  EXPECT_EQ(vcftools::record_note("A", "G", "q10", "DP=10"), "[A/G] q10 DP=10");
  EXPECT_EQ(vcftools::record_note("A", "G", ".", "DP=10"), "[A/G] DP=10");
  EXPECT_EQ(vcftools::record_note("ACGTACGTACGT", "A", ".", "X=1;Y=2;Z=3;W=4;V=5;U=6;T=7"),
            "[ACGTACGTAC/A] X=1;Y=2;Z=3;W=4;V=5;U=6;T");  // 40 characters
}

TEST(VcfAnnotation, ValuesOfTheNamedVariables) {
  // The separator is a global that other tests read as well, so it is saved here and put back at
  // the end. A blank makes the expected strings easy to read.
  const char old_tab = outstream::tabsep;
  outstream::tabsep = ' ';
  // DP4 stands before DP, so a search that matched only the start of a name would return the wrong
  // value.
  const std::string rec = "1\t100\trs1\tA\tG\t.\tPASS\tDP4=1,2,3,4;DP=12;AF=0.1,0.2;DB";
  struct Case { std::vector<std::string> vars; char sep; std::string note, want; };
  // Element 0 of vars is a placeholder, and the names start at 1. "AF:2" gives the second value
  // bare, "AF:1" gives the first with its name, and "AF:3", past the end, gives ".". A flag such
  // as DB gives its own name, while the absent XX adds nothing, not even a separator. "current"
  // keeps the bracketed group of the old note, and without one leaves an empty field before the
  // separator.
  const std::vector<Case> cases = {
      {{"", "alleles", "DP"}, '|', "", "[A/G] DP=12 "},
      {{"", "AF:2"}, ',', "", "0.2 "},
      {{"", "AF:1"}, ',', "", "AF=0.1 "},
      {{"", "AF:3"}, ',', "", ". "},
      {{"", "DB", "XX"}, '|', "", "DB "},
      {{"", "current", "DP"}, '|', "[A/G] old note", "[A/G] DP=12 "},
      {{"", "current", "DP"}, '|', "no group", " DP=12 "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vcftools::extract_annotation(c.vars, c.sep, rec, c.note), c.want) << c.vars.back();
  outstream::tabsep = old_tab;
}

// info_description finds the subfield in the definition and rewrites the request in place.
// Consequence is the second of Allele, Consequence and IMPACT, so "CSQ:Consequence" becomes
// "CSQ:2", the form that extract_annotation then uses to take "missense" from "G|missense|HIGH".
TEST(VcfAnnotation, SubfieldNamesBecomeNumbers) {
  std::vector<std::string> vars = {"", "CSQ:Consequence"};
  vcftools::Info_counts c;
  const std::string def =
      "##INFO=<ID=CSQ,Number=.,Type=String,Description=\"Consequence annotations. Format: "
      "Allele|Consequence|IMPACT'\">";
  std::string out = kvtest::capture([&] { vcftools::info_description(vars, '|', def, c, 0); });
  EXPECT_EQ(vars[1], "CSQ:2");
  EXPECT_EQ(c.nfound, 1);
  EXPECT_EQ(c.nsub, 3);
  EXPECT_EQ(c.ninfo, 1);
  EXPECT_NE(out.find("*FOUND* \"CSQ:Consequence\" (2)"), std::string::npos);
  EXPECT_EQ(vcftools::extract_annotation(vars, '|', "1\t5\tr\tA\tG\t.\t.\tCSQ=G|missense|HIGH", ""),
            std::string("missense") + outstream::tabsep);
}

TEST(VcfAnnotation, StatisticFromInfo) {
  using namespace locus_data;
  // The order matters: first room for the loci, then the 16 automatic variables, then the hash
  // over the names present, all before the query declares any locus.
  setup_loci(40);
  setup_auto();
  lochash_class::make_lochash(nloci, loc, lochash);
  kvtest::write_file("vcftools_sta.vcf",
                     "##fileformat=VCFv4.2\n"
                     "##INFO=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
                     "##INFO=<ID=AF,Number=A,Type=Float,Description=\"Frequency\">\n"
                     "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
                     "1\t100\trs1\tA\tG\t.\tPASS\tDP=12;AF=0.1,0.2\n"
                     "1\t200\t.\tC\tT\t.\tPASS\tDP4=1,2,3,4;DP=7;AF=0.5\n");
  std::array<std::int32_t, 5> numloc{};
  std::int32_t declared = 0;
  kvtest::capture([&] {
    // With no search words, the declare job takes every record of the file.
    declared = vcftools::queryvcf("vcftools_sta.vcf", vcftools::declare_job, {}, numloc, 0, 0);
  });
  ASSERT_EQ(declared, 2);
  // The 16 automatic variables and the two records make 18, so the new loci are in slots 17 and
  // 18.
  ASSERT_EQ(nloci, 18);
  // The second record has "." for its ID, so the locus is named by its chromosome and position.
  EXPECT_EQ(std::string(loc[18].substr(0, 8)), "chr1:200");
  // Each declared SNP takes two storage columns, so two loci take 4.
  EXPECT_EQ(numloc[1], 4);
  kvtest::capture([&] { vcftools::getvcfanno(2, "vcftools_sta.vcf", {"", "DP"}, 0); });
  EXPECT_DOUBLE_EQ(locstat[17], 12.0);
  EXPECT_DOUBLE_EQ(locstat[18], 7.0);  // DP, not the DP4 before it
  kvtest::capture([&] { vcftools::getvcfanno(2, "vcftools_sta.vcf", {"", "AF"}, 0); });
  // The first record has AF=0.1,0.2, and the statistic takes the first value of such a list.
  EXPECT_DOUBLE_EQ(locstat[17], 0.1);
  EXPECT_DOUBLE_EQ(locstat[18], 0.5);
  cleanup_loci();
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Declaring loci from an indexed VCF too large to be scanned for a query
// ---------------------------------------------------------------------------

// Chromosomes 1 to 3, a record every 10 bp from 10 to 45000, each ID
// v<chr>_<pos> and an INFO field of random letters that keeps the
// compressed file above the size at which a query only shows the index.
class LargeIndexedVcf : public testing::Test {
 protected:
  // Both tools must run and exit with status 0. The suite set-up and the set-up of each test ask
  // this separately.
  static bool tools() {
    return std::system("bgzip --version >/dev/null 2>&1 && tabix --version >/dev/null 2>&1") == 0;
  }
  // The file is made once for the suite, in the folder current then (each
  // test may run in a folder of its own), so the tests name it by its path.
  static inline std::string vcf_gz;
  static void SetUpTestSuite() {
    // Without the tools no file is made and vcf_gz stays empty; SetUp then skips each test before
    // it looks at the file.
    if (!tools()) return;
    vcf_gz = (std::filesystem::current_path() / "vcftools_large.vcf.gz").string();
    std::ofstream out("vcftools_large.vcf");
    out << "##fileformat=VCFv4.2\n##INFO=<ID=R,Number=1,Type=String,Description=\"Noise\">\n"
           "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n";
    std::mt19937 rng(20261228);
    // There are exactly 64 letters, so each random one carries 6 bits and the text can hardly be
    // compressed. A noise field of 1200 letters keeps about 900 bytes, and 13500 records come to
    // about 12 MB, above the 10000000 bytes that SetUp asks for.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
    std::string noise(1200, ' ');
    for (int c = 1; c <= 3; ++c) {
      for (int p = 10; p <= 45000; p += 10) {
        for (char& ch : noise) ch = letters[rng() % 64];
        out << c << '\t' << p << "\tv" << c << '_' << p << "\tA\tG\t.\tPASS\tR=" << noise << '\n';
      }
    }
    // Closing writes out what the stream still buffers, and bgzip must find the whole file.
    out.close();
    // bgzip replaces the .vcf by the .vcf.gz, and tabix then writes the index beside it. The index
    // needs the records grouped by chromosome and in order of position, as the loops above write
    // them.
    ASSERT_EQ(std::system("bgzip -f vcftools_large.vcf && tabix -f -p vcf vcftools_large.vcf.gz"), 0);
  }
  void SetUp() override {
    if (!tools()) GTEST_SKIP() << "bgzip/tabix not installed";
    ASSERT_GT(std::filesystem::file_size(vcf_gz), 10000000u);
  }
  // Records the indexer itself finds in a region.
  static int peer_count(const std::string& region) {
    FILE* p = popen(("tabix " + vcf_gz + " " + region + " | wc -l").c_str(), "r");
    // -1 stays when the command cannot be started or prints no number, and it equals no expected
    // count.
    int n = -1;
    if (p != nullptr) {
      if (std::fscanf(p, "%d", &n) != 1) n = -1;
      pclose(p);
    }
    return n;
  }
};

TEST_F(LargeIndexedVcf, DeclaresTheRecordsOfAnInterval) {
  using namespace locus_data;
  struct Case {
    std::vector<std::string> words;
    const char* peer_region;  // the same records by the indexer ("" none)
    std::int32_t declared;
    const char *first, *last;
  };
  // Both ends of an interval count: 1000 to 1100 in steps of 10 is 11 records, and starting at
  // 1005 leaves 10, the first at 1010. A start alone runs to the end of its own chromosome.
  // Without a chromosome, 2000 to 2020 matches three positions on each of three chromosomes, 9 in
  // all. An unknown chromosome or a start past the last record declares none.
  const std::vector<Case> cases = {
      {{"2:1000", "1100"}, "2:1000-1100", 11, "v2_1000", "v2_1100"},
      {{"2:1005", "2:1100"}, "2:1005-1100", 10, "v2_1010", "v2_1100"},
      // To the end of a sequence that another one follows.
      {{"1:44950"}, "1:44950-45000", 6, "v1_44950", "v1_45000"},
      {{"3:44991"}, "3:44991-45000", 1, "v3_45000", "v3_45000"},
      // No chromosome named: the whole file is read.
      {{"2000", "2020"}, "", 9, "v1_2000", "v3_2020"},
      {{"5:100"}, "", 0, "", ""},
      {{"2:50000"}, "", 0, "", ""},
  };
  for (const Case& c : cases) {
    llfix::reset_loci(40);
    // The checks below count from the size of the table after the reset, so they do not depend on
    // how many loci it starts with.
    const std::int32_t before = nloci;
    lochash_class::make_lochash(nloci, loc, lochash);
    std::array<std::int32_t, 5> numloc{};
    std::int32_t declared = -1;
    const std::string out = kvtest::capture([&] {
      declared = vcftools::queryvcf(vcf_gz, vcftools::declare_job, c.words,
                                    numloc, 0, 0);
    });
    const std::string label = c.words[0];
    ASSERT_EQ(declared, c.declared) << label << "\n" << out;
    EXPECT_EQ(nloci, before + c.declared) << label;
    EXPECT_NE(out.find("Declaring " + std::to_string(c.declared) + " loci."), std::string::npos)
        << label;
    // The count is also compared with tabix, so the expected number does not rest on this
    // program's own reading.
    if (*c.peer_region != '\0') {
      EXPECT_EQ(peer_count(c.peer_region), c.declared) << label;
    }
    if (c.declared > 0) {
      EXPECT_EQ(text::rtrim(loc[basics::ix(before + 1)]), c.first) << label;
      EXPECT_EQ(text::rtrim(loc[basics::ix(nloci)]), c.last) << label;
      // Each declared SNP adds two to the SNP column count.
      EXPECT_EQ(numloc[1], 2 * c.declared) << label;
    }
  }
  cleanup_loci();
}

// The same words that declare 11 loci in the test above list none here: the query returns 0,
// prints the summary without the locus table, and leaves the storage counts at zero.
TEST_F(LargeIndexedVcf, AQueryShowsTheIndexWithoutScanning) {
  std::array<std::int32_t, 5> numloc{};
  const std::string out = kvtest::capture([&] {
    EXPECT_EQ(vcftools::queryvcf(vcf_gz, vcftools::query_job, {"2:1000", "1100"},
                                 numloc, 0, 0),
              0);
  });
  EXPECT_NE(out.find("Number of subjects = 0 (with genotype data)"), std::string::npos) << out;
  EXPECT_EQ(out.find("Locus           Position (bp)"), std::string::npos) << out;
  EXPECT_EQ(numloc, (std::array<std::int32_t, 5>{}));
}

}  // namespace

namespace {

// Writes n records whose depths are 1 to n, all different, and returns the printed table. n is
// thus both the number of observations and the number of distinct values.
std::string depth_table(int n) {
  std::string v = "##fileformat=VCFv4.2\n##INFO=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
                  "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n";
  for (int i = 1; i <= n; ++i)
    v += "1\t" + std::to_string(i) + "\trs" + std::to_string(i) + "\tA\tG\t.\tPASS\tDP=" +
         std::to_string(i) + "\n";
  kvtest::write_file("vcftools_depth.vcf", v);
  return kvtest::capture([] { vcftools::tabulate_info("vcftools_depth.vcf", {"", "DP"}, 0); });
}

// With 30 distinct values the output is a histogram with summary statistics, with 24 it is a table
// of the values, so the change lies somewhere between them.
TEST(VcfAnnotation, ManyDistinctDepthsMakeAHistogram) {
  const std::string many = depth_table(30);
  EXPECT_NE(many.find("Histogram (Nobs=30, Nvals=30)"), std::string::npos);
  EXPECT_NE(many.find("Median (IQR)         =       15.5000"), std::string::npos);  // of 1..30
  const std::string few = depth_table(24);
  EXPECT_EQ(few.find("Histogram"), std::string::npos);
  EXPECT_NE(few.find(" index "), std::string::npos);
}

}  // namespace


namespace {

// A handle is inactive when new, stays so after a failed open, and becomes active with a file that
// has a header but no records.
TEST(Genofile, OpenAndClosedStates) {
  genofile_class::Genofile_data g;
  EXPECT_FALSE(genofile_class::genofile_active(g));
  kvtest::capture([&] { genofile_class::genofile_create("no_such.vcf", g); });
  EXPECT_FALSE(genofile_class::genofile_active(g));
  kvtest::write_file("vcftools_geno.vcf", header);
  genofile_class::genofile_create("vcftools_geno.vcf", g);
  EXPECT_TRUE(genofile_class::genofile_active(g));
  genofile_class::genofile_destroy(g);
  EXPECT_FALSE(genofile_class::genofile_active(g));
  genofile_class::genofile_destroy(g);  // a closed record is left as it is
  EXPECT_FALSE(genofile_class::genofile_active(g));
}

}  // namespace
