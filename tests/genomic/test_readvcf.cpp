// Bad input to the VCF readers of loci and genotypes: a file without its
// column header, a damaged block, a tabix index that belongs to another
// file or is damaged, records of blanks rather than TABs, a record of
// 100,000 characters, NUL bytes and CR LF line ends.  Each row either is
// refused with an error, leaving the loci and the dataset as they were, or
// reads correctly; the next read of the good file works after every row.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/text.hpp"
#include "genomic/readvcf.hpp"
#include "genomic/tabixtools.hpp"
#include "genomic/vcftools.hpp"

namespace {

namespace fs = std::filesystem;
namespace ld = locus_data;
using basics::ix;

bool have_tools() { return std::system("bgzip --version >/dev/null 2>&1 && tabix --version >/dev/null 2>&1") == 0; }

// 3000 SNPs on chromosome 1, then on chromosome 2 a record of more than
// 100,000 characters (its INFO) and two more: 3003 records, 3 samples.
constexpr int n_records = 3003;
std::string base_vcf(const std::string& eol = "\n", const std::string& sep = "\t") {
  const auto rec = [&](const std::vector<std::string>& f) {
    std::string l;
    for (std::size_t j = 0; j < f.size(); ++j) l += (j ? sep : "") + f[j];
    return l + eol;
  };
  std::string v = "##fileformat=VCFv4.2" + eol +
                  "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">" + eol +
                  rec({"#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO", "FORMAT", "S1", "S2", "S3"});
  const char* gts[3] = {"0/0", "0/1", "1/1"};
  for (int i = 0; i < 3000; ++i)
    v += rec({"1", std::to_string(1000 + 100 * i), "rs" + std::to_string(i + 1), "A", "G", ".", "PASS",
              "DP=10", "GT", gts[i % 3], gts[(i + 1) % 3], gts[(i + 2) % 3]});
  v += rec({"2", "500", "long1", "A", "G", ".", "PASS", "L=" + std::string(100000, 'x'), "GT", "1/1", "0/1", "0/0"});
  v += rec({"2", "600", "rs9001", "C", "T", ".", "PASS", "DP=3", "GT", "0/1", "0/1", "0/1"});
  v += rec({"2", "700", "rs9002", "C", "T", ".", "PASS", "DP=3", "GT", "0/0", "0/1", "1/1"});
  return v;
}

// The same without its column header line.
std::string headless_vcf() {
  std::string v = base_vcf();
  const std::size_t h = v.find("#CHROM");
  v.erase(h, v.find('\n', h) + 1 - h);
  return v;
}

// The same with NUL bytes inside the INFO of its first record.
std::string nul_vcf() {
  std::string v = base_vcf();
  v.replace(v.find("DP=10"), 5, std::string("D\0P\0=", 5));
  return v;
}

std::string run(const std::string& cmd) { return kvtest::command_output(cmd); }

// Where in an uncompressed index the lowest chunk start of its first
// sequence is kept (after the names "1" and "2", 4 bytes).
std::size_t lowest_chunk(const std::string& raw) {
  const auto i32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(raw[at + static_cast<std::size_t>(b)]);
    return v;
  };
  const auto u64 = [&](std::size_t at) { return static_cast<std::uint64_t>(i32(at + 4)) << 32 | i32(at); };
  std::size_t at = 4 + 32 + 4;
  const std::uint32_t n_bin = i32(at);
  at += 4;
  std::size_t best = 0;
  for (std::uint32_t b = 0; b < n_bin; ++b) {
    const std::uint32_t bin = i32(at), n_chunk = i32(at + 4);
    at += 8;
    for (std::uint32_t c = 0; c < n_chunk; ++c, at += 16)
      if (bin != 37450 && (best == 0 || u64(at) < u64(best))) best = at;  // not the summary bin
  }
  return best;
}

// The index of good.vcf.gz with the in-block offset of its lowest chunk
// moved on by by bytes, as the index of bad.vcf.gz (a copy of the file).
void moved_index(int by) {
  ASSERT_EQ(std::system("cp good.vcf.gz bad.vcf.gz"), 0);
  std::string raw = run("gzip -dc good.vcf.gz.tbi");
  const std::size_t at = lowest_chunk(raw);
  ASSERT_GT(at, 0U);
  raw[at] = static_cast<char>(raw[at] + by);
  kvtest::write_file("rv_raw.tbi", raw);
  ASSERT_EQ(std::system("gzip -c rv_raw.tbi > bad.vcf.gz.tbi"), 0);
}

// A copy of a BGZF file with a byte of the deflate data of its n-th block
// changed (the third unless said).
void damage_third_block(const std::string& from, const std::string& to, int n = 3) {
  std::string b = kvtest::read_file(from);
  std::size_t at = 0;
  for (int block = 1; block < n; ++block)
    at += 1 + (static_cast<unsigned char>(b[at + 16]) | static_cast<unsigned char>(b[at + 17]) << 8);
  ASSERT_LT(at + 100, b.size());
  b[at + 100] = static_cast<char>(b[at + 100] ^ 0x5a);
  kvtest::write_file(to, b);
}

std::size_t first_record_length(const std::string& vcf) {
  const std::size_t s = vcf.find('\n', vcf.find("#CHROM")) + 1;
  return vcf.find('\n', s) + 1 - s;
}

// What the readers may change: the loci and the genotypes.
struct State {
  std::int32_t nloci = 0;
  std::vector<std::string> loc, group, notes;
  std::vector<double> map, stat;
  std::vector<std::int32_t> genotypes;
  std::int32_t nobs = 0;
  bool operator==(const State&) const = default;
};
State state() {
  State s;
  s.nloci = ld::nloci;
  for (std::int32_t k = 1; k <= ld::nloci; ++k) {
    s.loc.push_back(ld::loc[ix(k)]);
    s.group.push_back(ld::group[ix(k)]);
    s.notes.push_back(ld::locnotes[ix(k)]);
    s.map.push_back(ld::map[ix(k)]);
    s.stat.push_back(ld::locstat[ix(k)]);
  }
  const ped_class::Ped_data& ped = pedigree_data::work;
  s.nobs = ped.nobs;
  for (std::int32_t k = ld::count_specials() + 1; k <= ld::nloci; ++k) {
    const std::int32_t q = ld::locpos[ix(k)];
    for (std::int32_t i = 1; i <= ped.nobs; ++i) {
      std::int32_t a1 = 0, a2 = 0;
      ped_class::get_geno(i, q, q > 0 ? q + 1 : q, ped, a1, a2);
      s.genotypes.push_back(a1);
      s.genotypes.push_back(a2);
    }
  }
  return s;
}

class BadVcf : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_tools()) GTEST_SKIP() << "bgzip/tabix not installed";
    home = fs::current_path();
    fs::create_directories("rv_files");
    fs::current_path("rv_files");
    kvtest::write_file("good.vcf", base_vcf());
    // The same records behind a longer header, for an index of another file.
    std::string other = base_vcf();
    other.insert(other.find("#CHROM"), "##note=" + std::string(300, 'n') + "\n");
    kvtest::write_file("other.vcf", other);
    ASSERT_EQ(std::system("bgzip -kf good.vcf && tabix -f -p vcf good.vcf.gz && "
                          "bgzip -f other.vcf && tabix -f -p vcf other.vcf.gz"),
              0);
  }
  void TearDown() override {
    // Left as the tests after these find it: no loci, no dataset, no index.
    ld::cleanup_loci();
    ld::nloci = 0;
    ped_class::cleanup_peds(pedigree_data::work);
    pedigree_data::hashtab.uptodate = false;
    tabixtools::setup_tbi(tabixtools::tbi_index);
    if (!home.empty()) fs::current_path(home);
  }
  void clear_bad() {
    for (const char* f : {"bad.vcf", "bad.vcf.gz", "bad.vcf.gz.tbi"}) fs::remove(f);
    tabixtools::setup_tbi(tabixtools::tbi_index);
  }
  // The loci of the good file declared and a dataset of its samples.
  void fresh() {
    llfix::reset_loci(100);
    numloc = {};
    tabixtools::setup_tbi(tabixtools::tbi_index);
    std::int32_t declared = 0;
    kvtest::capture([&] {
      declared = vcftools::queryvcf("good.vcf", vcftools::declare_job, {}, numloc, 0, -1);
      readvcf::Vcf_read_options o;
      o.file = "good.vcf";
      std::int32_t red = 0;
      readvcf::readvcf(o, numloc, pedigree_data::hashtab, pedigree_data::work, red, -1);
    });
    ASSERT_EQ(declared, n_records);
    pedigree_data::hashtab.uptodate = false;
  }
  std::string merge(const std::string& file) {
    readvcf::Vcf_read_options o;
    o.mode = vcf_modes::merge;
    o.file = file;
    std::int32_t red = 1;
    return kvtest::capture([&] {
      readvcf::readvcf(o, numloc, pedigree_data::hashtab, pedigree_data::work, red, 0);
    });
  }
  std::array<std::int32_t, 5> numloc{};
  fs::path home;
};

const std::string no_header_message = " has no \"#CHROM\" column header line before:";
const std::string all_matched = "Number of matched loci          = 3003 (100.0%)";
const std::string misfit = "does not fit \"bad.vcf.gz\"";

TEST_F(BadVcf, GenotypeMergeRefusesOrReadsCorrectly) {
  struct Row {
    std::string what;
    std::function<void()> make;  // writes bad.vcf[.gz] (and its index)
    std::string file;
    std::string message;  // expected in the output
    bool refused;         // else the whole file is merged
  };
  const int skip = static_cast<int>(first_record_length(base_vcf()));
  const std::vector<Row> rows = {
      {"no #CHROM line", [] { kvtest::write_file("bad.vcf", headless_vcf()); }, "bad.vcf",
       "ERROR: VCF file \"bad.vcf\"" + no_header_message, true},
      {"a damaged block", [] { damage_third_block("good.vcf.gz", "bad.vcf.gz"); }, "bad.vcf.gz",
       "ERROR: Could not read VCF file \"bad.vcf.gz\"", true},
      {"the index of another file",
       [] { ASSERT_EQ(std::system("cp good.vcf.gz bad.vcf.gz && cp other.vcf.gz.tbi bad.vcf.gz.tbi"), 0); },
       "bad.vcf.gz", misfit, false},
      {"an index pointing inside a line", [] { moved_index(3); }, "bad.vcf.gz", misfit, false},
      {"an index passing over the first record", [&] { moved_index(skip); }, "bad.vcf.gz", misfit, false},
      {"a record of 100000 characters found through the index",
       [] { ASSERT_EQ(std::system("cp good.vcf.gz bad.vcf.gz && cp good.vcf.gz.tbi bad.vcf.gz.tbi"), 0); },
       "bad.vcf.gz", all_matched, false},
      {"CR LF line ends", [] { kvtest::write_file("bad.vcf", base_vcf("\r\n")); }, "bad.vcf", all_matched, false},
      {"NUL bytes in INFO", [] { kvtest::write_file("bad.vcf", nul_vcf()); }, "bad.vcf", all_matched, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    clear_bad();
    r.make();
    fresh();
    const State before = state();
    const std::string out = merge(r.file);
    EXPECT_NE(out.find(r.message), std::string::npos) << out.substr(0, 3000);
    const std::int32_t long1 = ld::nloci - 2;
    ASSERT_EQ(text::rtrim(ld::loc[ix(long1)]), "long1");
    if (r.refused) {
      EXPECT_TRUE(state() == before) << "the loci or the dataset changed";
      EXPECT_EQ(out.find("Total number of loci scanned"), std::string::npos);
    } else {
      EXPECT_NE(out.find("9009 nonmissing SNP genotypes"), std::string::npos) << out.substr(0, 3000);
      // The long record came whole: its genotypes stand after its INFO.
      for (std::int32_t i = 1; i <= 3; ++i)
        EXPECT_TRUE(ped_class::observed(i, ld::locpos[ix(long1)], pedigree_data::work)) << i;
    }
    // The next command reads the good file.
    const std::string next = merge("good.vcf");
    EXPECT_NE(next.find(r.refused ? "9009 nonmissing SNP genotypes" : "         0 nonmissing SNP genotypes"),
              std::string::npos)
        << next.substr(0, 3000);
  }
}

TEST_F(BadVcf, LocusDeclarationRefusesOrReadsCorrectly) {
  struct Row {
    std::string what;
    std::function<void()> make;
    std::string file;
    std::vector<std::string> words;
    std::string message;
    std::int32_t declared;
  };
  const std::vector<Row> rows = {
      {"no #CHROM line", [] { kvtest::write_file("bad.vcf", headless_vcf()); }, "bad.vcf", {},
       "ERROR: VCF file \"bad.vcf\"" + no_header_message, 0},
      {"blanks for TABs", [] { kvtest::write_file("bad.vcf", base_vcf("\n", " ")); }, "bad.vcf", {},
       "ERROR: Record 1 of VCF file \"bad.vcf\" has no position in its TAB-separated POS field:", 0},
      {"a damaged block", [] { damage_third_block("good.vcf.gz", "bad.vcf.gz"); }, "bad.vcf.gz", {},
       "ERROR: Could not read VCF file \"bad.vcf.gz\"", 0},
      {"the index of another file, read for one chromosome",
       [] { ASSERT_EQ(std::system("cp good.vcf.gz bad.vcf.gz && cp other.vcf.gz.tbi bad.vcf.gz.tbi"), 0); },
       "bad.vcf.gz", {"2:1"}, misfit, 3},
      {"CR LF line ends", [] { kvtest::write_file("bad.vcf", base_vcf("\r\n")); }, "bad.vcf", {},
       "Declaring 3003 loci.", n_records},
      {"NUL bytes in INFO", [] { kvtest::write_file("bad.vcf", nul_vcf()); }, "bad.vcf", {},
       "Declaring 3003 loci.", n_records},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    clear_bad();
    r.make();
    llfix::reset_loci(100);
    numloc = {};
    const State before = state();
    std::int32_t declared = -1;
    const std::string out = kvtest::capture(
        [&] { declared = vcftools::queryvcf(r.file, vcftools::declare_job, r.words, numloc, 0, 0); });
    EXPECT_NE(out.find(r.message), std::string::npos) << out.substr(0, 3000);
    EXPECT_EQ(declared, r.declared);
    if (r.declared == 0) {
      EXPECT_TRUE(state() == before) << "the loci changed";
      EXPECT_EQ(numloc, (std::array<std::int32_t, 5>{}));
    } else {
      EXPECT_EQ(text::rtrim(ld::loc[ix(ld::nloci)]), "rs9002");
    }
    // The next command declares the loci of the good file not yet declared.
    std::int32_t next = -1;
    kvtest::capture([&] { next = vcftools::queryvcf("good.vcf", vcftools::declare_job, {}, numloc, 0, -1); });
    EXPECT_EQ(next, n_records - r.declared);
  }
}

// An index read by `fil tbi` is checked when a reader comes to use it.
TEST_F(BadVcf, AnIndexReadToBeShownIsCheckedBeforeUse) {
  clear_bad();
  ASSERT_EQ(std::system("cp good.vcf.gz bad.vcf.gz && cp other.vcf.gz.tbi bad.vcf.gz.tbi"), 0);
  fresh();
  kvtest::capture([] { ASSERT_EQ(tabixtools::read_tbi("bad.vcf.gz", tabixtools::tbi_index), 0); });
  const std::string out = merge("bad.vcf.gz");
  EXPECT_NE(out.find(misfit), std::string::npos) << out.substr(0, 3000);
  EXPECT_NE(out.find("9009 nonmissing SNP genotypes"), std::string::npos) << out.substr(0, 3000);
}

// The reader of samples refuses a file without its column header and
// leaves the dataset as it was.
TEST_F(BadVcf, SamplesNeedTheColumnHeader) {
  fresh();
  kvtest::write_file("bad.vcf", headless_vcf());
  const State before = state();
  readvcf::Vcf_read_options o;
  o.file = "bad.vcf";
  std::int32_t red = 1;
  const std::string out = kvtest::capture(
      [&] { readvcf::readvcf(o, numloc, pedigree_data::hashtab, pedigree_data::work, red, 0); });
  EXPECT_NE(out.find("ERROR: VCF file \"bad.vcf\"" + no_header_message), std::string::npos) << out;
  EXPECT_TRUE(state() == before);
}

// `rea map vcf` and `rec ... ref vcf` after a read error, a seek into a
// damaged block through an index that fits (status -3) among them, say so
// and leave the map and the genotypes as they were; the good file reads.
// The second block holds records of chromosome 1 from about 1:140000 to
// 1:270000, so a seek to 1:200000 goes into it, and a read from 1:1000
// comes to it after matching loci of the first block.
TEST_F(BadVcf, MapAndReferenceFillRefuseAReadError) {
  fresh();
  clear_bad();
  damage_third_block("good.vcf.gz", "bad.vcf.gz", 2);
  ASSERT_EQ(std::system("cp good.vcf.gz.tbi bad.vcf.gz.tbi"), 0);
  // What `rea map vcf` sets is taken away first, so that it would show.
  for (std::int32_t k = ld::count_specials() + 1; k <= ld::nloci; ++k) {
    ld::map[ix(k)] = basics::missing;
    ld::group[ix(k)] = "  ";
    ld::locnotes[ix(k)] = std::string(ld::locnotes[ix(k)].size(), ' ');
  }
  ld::setup_stat("before", 2);
  struct Row {
    std::string what, file, range, message;
  };
  const std::string error = "ERROR: Could not read VCF file \"bad.vcf.gz\"";
  const std::vector<Row> rows = {
      {"a seek into the damaged block", "bad.vcf.gz", "1:200000", error},
      {"a read from a good block into the damaged one", "bad.vcf.gz", "1:1000", error},
      {"a read of the whole file", "bad.vcf.gz", "", error},
      {"the good file through its index", "good.vcf.gz", "1:200000", "Matched up 1010 loci with their map positions"},
  };
  const auto read_map = [](const std::string& file, const std::string& range, std::int32_t& matched) {
    std::vector<std::string> words = {"", "rea", "map", "vcf", file};
    if (!range.empty()) words.push_back(range);
    fileio::Ioport port;
    int ios = 0;
    fileio::open_port(file, port, "r", ios);
    EXPECT_EQ(ios, 0);
    const std::string out = kvtest::capture([&] { matched = vcftools::read_vcfmap(port, words, 0); });
    if (port.type != fileio::closed_port) fileio::close_port(port, ios);
    return out;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    tabixtools::setup_tbi(tabixtools::tbi_index);
    const State before = state();
    std::int32_t matched = -1;
    const std::string out = read_map(r.file, r.range, matched);
    EXPECT_NE(out.find(r.message), std::string::npos) << out.substr(0, 3000);
    if (r.file == "bad.vcf.gz") {
      EXPECT_EQ(matched, 0);
      EXPECT_TRUE(state() == before) << "the map changed";
      EXPECT_EQ(text::rtrim(ld::whichstat), "before");
      EXPECT_EQ(ld::locstat_typ, 2);
    } else {
      EXPECT_EQ(matched, 1010);
      EXPECT_EQ(ld::group[ix(ld::nloci - 3)], "1 ");  // rs3000 at 1:300900
    }
  }

  // Reference alleles from allele counts into the dataset, which holds no
  // genotypes yet, the counts' file damaged in its second block.  Only the
  // 3000 records of chromosome 1 have counts, so 3000 loci take genotypes.
  std::string counted = base_vcf();
  counted.insert(counted.find("#CHROM"),
                 "##INFO=<ID=AC,Number=A,Type=Integer,Description=\"count\">\n"
                 "##INFO=<ID=AN,Number=1,Type=Integer,Description=\"number\">\n");
  for (std::size_t at = counted.find("DP=10"); at != std::string::npos; at = counted.find("DP=10", at))
    counted.replace(at, 5, "AC=3;AN=6");
  kvtest::write_file("counted.vcf", counted);
  ASSERT_EQ(std::system("bgzip -f counted.vcf"), 0);
  damage_third_block("counted.vcf.gz", "bad.vcf.gz", 2);
  fs::remove("bad.vcf.gz.tbi");
  ped_class::Ped_data& ped = pedigree_data::work;
  ped.untyped.assign(ix(ped.nobs) + 1, 0);
  const auto fill = [&](const std::string& file) {
    fileio::Ioport port;
    int ios = 0;
    fileio::open_port(file, port, "r", ios);
    EXPECT_EQ(ios, 0);
    const std::string out = kvtest::capture([&] { readvcf::refvcfgeno(1, {}, port, ped, 0); });
    if (port.type != fileio::closed_port) fileio::close_port(port, ios);
    return out;
  };
  const State before = state();
  const std::string out = fill("bad.vcf.gz");
  EXPECT_NE(out.find(error), std::string::npos) << out.substr(0, 3000);
  EXPECT_EQ(out.find("Replaced"), std::string::npos) << out.substr(0, 3000);
  EXPECT_TRUE(state() == before) << "the genotypes changed";
  EXPECT_FALSE(ped_class::observed(1, ld::locpos[ix(ld::count_specials() + 1)], ped));
  const std::string good = fill("counted.vcf.gz");
  EXPECT_NE(good.find("Replaced 9000 missing genotypes at 3000 loci."), std::string::npos) << good.substr(0, 3000);
  const std::int32_t q = ld::locpos[ix(ld::count_specials() + 1)];
  EXPECT_TRUE(ped_class::observed(1, q, ped));
}

// Many samples and calls of every form: the usual calls are taken many at
// a time from the words as they stand, every other one on its own.  The
// same calls written with a second FORMAT field (so that no word is of the
// usual form) and in another column order must merge to the same
// genotypes, with and without the reference flag.
TEST(VcfCalls, ManySamplesMergeAsEachCallOnItsOwn) {
  constexpr int nsamples = 41;
  std::mt19937 rng(20261228);
  const std::vector<std::string> usual = {"0/0", "0/1", "1/1", "./."};
  const std::vector<std::string> other = {"1/0", "0|1", "1|0", "1|1", "0|0", ".", ".|.", "0", "1", "2/2", "0/2"};
  const char* alts[] = {"G", "G", "G", "C", "G,T", "G", "T"};
  std::vector<std::vector<std::string>> calls;
  std::vector<std::string> records_alt;
  for (int r = 0; r < 60; ++r) {
    std::vector<std::string> c;
    for (int j = 0; j < nsamples; ++j)
      c.push_back(rng() % 6 == 0 ? other[rng() % other.size()] : usual[rng() % usual.size()]);
    calls.push_back(c);
    records_alt.push_back(alts[r % 7]);
  }
  // order[j]: the sample in column j.
  const auto write = [&](const std::string& name, const std::vector<int>& order, bool second_field) {
    std::string v = "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    for (const int j : order) v += "\tS" + std::to_string(j + 1);
    v += "\n";
    for (std::size_t r = 0; r < calls.size(); ++r) {
      v += "1\t" + std::to_string(1000 + 10 * static_cast<int>(r)) + "\trs" + std::to_string(r + 1) + "\tA\t" +
           records_alt[r] + "\t.\tPASS\tDP=5\t" + (second_field ? "GT:DP" : "GT");
      for (const int j : order) v += "\t" + calls[r][static_cast<std::size_t>(j)] + (second_field ? ":7" : "");
      v += "\n";
    }
    kvtest::write_file(name, v);
  };
  std::vector<int> in_order(nsamples), shuffled(nsamples);
  for (int j = 0; j < nsamples; ++j) in_order[static_cast<std::size_t>(j)] = j;
  shuffled = in_order;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  write("calls_plain.vcf", in_order, false);
  write("calls_fields.vcf", shuffled, true);
  for (const bool reference : {false, true}) {
    SCOPED_TRACE(reference);
    std::vector<State> got;
    std::vector<std::string> counts;
    for (const char* file : {"calls_plain.vcf", "calls_fields.vcf"}) {
      llfix::reset_loci(100);
      std::array<std::int32_t, 5> numloc{};
      tabixtools::setup_tbi(tabixtools::tbi_index);
      const std::string out = kvtest::capture([&] {
        EXPECT_EQ(vcftools::queryvcf("calls_plain.vcf", vcftools::declare_job, {}, numloc, 0, -1), 60);
        readvcf::Vcf_read_options o;
        o.file = "calls_plain.vcf";
        std::int32_t red = 0;
        readvcf::readvcf(o, numloc, pedigree_data::hashtab, pedigree_data::work, red, -1);
        pedigree_data::hashtab.uptodate = false;
        o.mode = vcf_modes::merge;
        o.reference = reference;
        o.file = file;
        readvcf::readvcf(o, numloc, pedigree_data::hashtab, pedigree_data::work, red, 0);
      });
      got.push_back(state());
      const std::size_t at = out.find("nonmissing SNP genotypes");
      ASSERT_NE(at, std::string::npos) << out.substr(0, 3000);
      counts.push_back(out.substr(out.rfind('\n', at), at - out.rfind('\n', at)));
      ld::cleanup_loci();
      ld::nloci = 0;
      ped_class::cleanup_peds(pedigree_data::work);
      pedigree_data::hashtab.uptodate = false;
    }
    EXPECT_EQ(got[0].nobs, nsamples);
    EXPECT_TRUE(got[0] == got[1]) << "the genotypes differ";
    EXPECT_EQ(counts[0], counts[1]);
    // Some genotypes were taken and some calls were missing.
    const auto typed = std::count_if(got[0].genotypes.begin(), got[0].genotypes.end(),
                                     [](std::int32_t a) { return a > 0; });
    EXPECT_GT(typed, 2 * 60 * nsamples / 2);
    if (!reference) {
      EXPECT_LT(typed, 2 * 60 * nsamples);
    }
  }
  tabixtools::setup_tbi(tabixtools::tbi_index);
}

}  // namespace
