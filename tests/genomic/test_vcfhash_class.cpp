// The VCF hash index file: its size, a faithful round trip, and how damaged
// or foreign files are taken.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <filesystem>
#include <string>

#include "genomic/vcfhash_class.hpp"

namespace {

using vcfhash_class::Vcfhash_table;

std::string vcf_of(int n) {
  std::string v = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n";
  for (int k = 1; k <= n; ++k)
    v += "1\t" + std::to_string(100 * k) + "\t" + (k == 2 ? std::string(".") : "rs" + std::to_string(k)) +
         "\tA\tG\t.\tPASS\tDP=" + std::to_string(k) + "\n";
  return v;
}

TEST(VcfHash, EmptyIndexIsOnlyItsHeader) {
  Vcfhash_table h;
  ASSERT_TRUE(vcfhash_class::write_vcfhash("vh_empty.idx", h));
  EXPECT_EQ(std::filesystem::file_size("vh_empty.idx"), 1065U);
}

TEST(VcfHash, WrittenAndReadBackTheSame) {
  kvtest::write_file("vh10.vcf", vcf_of(10));
  Vcfhash_table h;
  kvtest::capture([&] { vcfhash_class::make_vcfhash("vh10.vcf", h); });
  EXPECT_EQ(h.n_loci, 10);
  EXPECT_EQ(h.n_lines, 12);
  EXPECT_EQ(std::string(h.names[2].substr(0, 9)), "chr1:200 ");
  ASSERT_TRUE(vcfhash_class::write_vcfhash("vh10.idx", h));
  // Header, 10 names, five hash words and the slots, line numbers, addresses.
  EXPECT_EQ(std::filesystem::file_size("vh10.idx"),
            static_cast<std::uintmax_t>(1065 + 20 * 10 + 20 + 4 * h.name_hash.size + 4 * 10 + 8 * 10));
  Vcfhash_table r;
  const std::string out = kvtest::capture([&] { EXPECT_TRUE(vcfhash_class::read_vcfhash("vh10.idx", r, 1)); });
  EXPECT_EQ(r.names, h.names);
  EXPECT_EQ(r.line_number, h.line_number);
  EXPECT_EQ(r.address, h.address);
  EXPECT_EQ(r.name_hash.size, h.name_hash.size);
  EXPECT_EQ(r.name_hash.root, h.name_hash.root);
  EXPECT_EQ(std::vector<std::int32_t>(r.name_hash.slots.begin(), r.name_hash.slots.begin() + h.name_hash.size + 1),
            std::vector<std::int32_t>(h.name_hash.slots.begin(), h.name_hash.slots.begin() + h.name_hash.size + 1));
  // The listing shows "..." and entries 5 to 10.
  EXPECT_NE(out.find("...\nrs5 "), std::string::npos) << out;
  EXPECT_NE(out.find("rs10                 12 0 "), std::string::npos) << out;
  EXPECT_EQ(out.find("rs4 "), std::string::npos);
  // Names are found through the loaded slots.
  r.n_mapped = 1;
  EXPECT_EQ(kvtest::capture([&] { vcfhash_class::search_vcfhash({"rs7", "chr1:200", "nope"}, r); }),
            "1\t700\trs7\tA\tG\t.\tPASS\tDP=7\n1\t200\t.\tA\tG\t.\tPASS\tDP=2\n");
}

// An ID longer than the field read for it is held by the first characters
// an entry keeps, the same as a whole read of it gives, and the next lines
// are indexed as before.
TEST(VcfHash, AnIdLongerThanItsFieldKeepsItsFirstCharacters) {
  const std::string id(100, 'r');
  kvtest::write_file("vh_long.vcf", "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
                                    "1\t100\t" + id + "\tA\tG\t.\tPASS\t.\n1\t200\trs2\tA\tG\t.\tPASS\t.\n");
  Vcfhash_table h;
  kvtest::capture([&] { vcfhash_class::make_vcfhash("vh_long.vcf", h); });
  ASSERT_EQ(h.n_loci, 2);
  EXPECT_EQ(std::string(h.names[1]), std::string(20, 'r'));
  EXPECT_EQ(std::string(h.names[2].substr(0, 4)), "rs2 ");
  EXPECT_EQ(h.line_number[2], 4);
}

TEST(VcfHash, ForeignMagicIsNotedDamageRefused) {
  kvtest::write_file("vh3.vcf", vcf_of(3));
  Vcfhash_table h;
  kvtest::capture([&] { vcfhash_class::make_vcfhash("vh3.vcf", h); });
  h.magic = "Other VCF hash V9.xyz";
  ASSERT_TRUE(vcfhash_class::write_vcfhash("vh3.idx", h));
  Vcfhash_table r;
  std::string out = kvtest::capture([&] { EXPECT_TRUE(vcfhash_class::read_vcfhash("vh3.idx", r, 0)); });
  EXPECT_EQ(out.substr(0, out.find('\n')),
            "NOTE:  VCF index in \"vh3.idx\" is version \"Other VCF hash V9.xyz\".");
  EXPECT_EQ(r.n_loci, 3);
  // Cut inside the slots.
  const std::string bytes = kvtest::read_file("vh3.idx");
  kvtest::write_file("vh3cut.idx", bytes.substr(0, 1065 + 60 + 30));
  out = kvtest::capture([&] { EXPECT_FALSE(vcfhash_class::read_vcfhash("vh3cut.idx", r, 0)); });
  EXPECT_NE(out.find("ERROR: VCF index file \"vh3cut.idx\" is cut short or damaged."), std::string::npos);
  EXPECT_EQ(r.n_loci, 0);
}

}  // namespace

namespace {

// Counts and sizes in a damaged index are refused before any table is made
// by them: each row puts a 32-bit word at an offset of a good 3-locus index.
TEST(VcfHash, BadCountsInTheFileAreRefused) {
  kvtest::write_file("vhb.vcf", vcf_of(3));
  Vcfhash_table h;
  kvtest::capture([&] { vcfhash_class::make_vcfhash("vhb.vcf", h); });
  ASSERT_TRUE(vcfhash_class::write_vcfhash("vhb.idx", h));
  const std::string good = kvtest::read_file("vhb.idx");
  struct Row {
    const char* what;
    std::size_t offset;
    std::uint32_t value;
  };
  const Row rows[] = {
      {"locus count far beyond the file", 21, 0x7fffffffU},
      {"locus count of a fuzzed file", 21, 1330792515U},
      {"one locus more than written", 21, 4U},
      {"negative locus count", 21, 0xffffffffU},
      {"block addresses that are not there", 1053, 2U},
      {"hash table far larger than the names", 1065 + 60 + 12, 0x7fffffffU},
  };
  for (const Row& row : rows) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[row.offset + i] = static_cast<char>((row.value >> (8 * i)) & 255U);
    kvtest::write_file("vhb_bad.idx", bytes);
    Vcfhash_table r = h;
    bool ok = true;
    const std::string out = kvtest::capture([&] { ok = vcfhash_class::read_vcfhash("vhb_bad.idx", r, 0); });
    EXPECT_FALSE(ok) << row.what;
    EXPECT_NE(out.find("ERROR: VCF index file \"vhb_bad.idx\" is cut short or damaged.\n"), std::string::npos)
        << row.what << "\n" << out;
    EXPECT_EQ(out.find("ERROR: "), out.rfind("ERROR: ")) << row.what << "\n" << out;
    // A refused index is left empty, as after any failed read.
    EXPECT_EQ(r.n_loci, 0) << row.what;
    EXPECT_TRUE(r.names.empty()) << row.what;
    EXPECT_TRUE(r.address.empty()) << row.what;
  }
}

}  // namespace
