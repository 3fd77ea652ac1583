// FImpute digits and the three ways of using them: fill in, overwrite and
// compare, on a small dataset with a filled-in genotype.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/kvtest.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/text.hpp"
#include "input/mergefim.hpp"
#include "pedreader_fixture.hpp"
#include "foundations/basics.hpp"

namespace {

constexpr std::int32_t A = 10065, G = 10071, M = basics::missing;
using G2 = std::array<std::int32_t, 2>;

TEST(Fromfimp, Digits) {
  struct Case {
    char c;
    std::int32_t a1, a2;
  } cases[] = {{'0', G, G}, {'2', A, A}, {'1', A, G}, {'3', A, G}, {'4', A, G},
               {'5', M, M}, {' ', M, M}, {'9', M, M}};
  for (const Case& c : cases) {
    std::int32_t a1 = 0, a2 = 0;
    mergefim::fromfimp(c.c, G, A, a1, a2);
    EXPECT_EQ(a1, c.a1) << c.c;
    EXPECT_EQ(a2, c.a2) << c.c;
  }
}

class Mergefim : public testing::Test {
 protected:
  ped_class::Ped_data ped;
  idhash_class::Hash_table hash;

  void SetUp() override {
    const auto numloc = pedfix::declare({{"s1", 33, -1}, {"s2", 33, -3}, {"s3", 33, -5}});
    locus_data::locnotes[17] = text::pad("[A/G] first", locus_data::notes_length);
    locus_data::locnotes[18] = text::pad("[A/G]", locus_data::notes_length);
    locus_data::locnotes[19] = text::pad("[A/G]", locus_data::notes_length);
    kvtest::write_file("ds.ped",
                       "F1 1 x x m A/A x/x G/G\n"
                       "F2 2 x x f A/G A/A x/x\n");
    ASSERT_EQ(pedfix::read_peds("ds.ped", numloc, ped).status, 0);
    // A filled-in genotype: present, not observed.
    ASSERT_EQ(ped_class::set_geno(2, -5, -4, ped, -A, -A), 0);
    kvtest::write_file("map.txt", "SNP_ID Chr Pos Chip\ns1 1 100 1\ns2 1 200 1\ns3 2 300 1\n");
    auto row = [](const std::string& id, const std::string& digits) {
      return id + std::string(36 - id.size(), ' ') + digits + "\n";
    };
    kvtest::write_file("gen.txt", "ID Chip Calls\n" + row("1", "055") + row("2", "102"));
  }
  std::string run(std::int32_t mode) {
    mergefim::Fim_options o;
    o.mode = mode;
    int status = -1;
    const std::string out = kvtest::capture(
        [&] { status = mergefim::mergefim(o, "map.txt", "gen.txt", hash, ped, 0); });
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  G2 geno(std::int32_t i, std::int32_t q) { return pedfix::geno(ped, i, q); }
};

TEST_F(Mergefim, CompareCountsEachClass) {
  const std::string out = run(mergefim_modes::compare);
  // 1: s1 0=A/A concordant, s2 5 vs missing concordant, s3 5 vs G/G no class;
  // 2: s1 1=A/G concordant, s2 0=A/A concordant, s3 2=G/G vs filled-in updateable.
  EXPECT_NE(out.find("Number of concordant genotypes = 4 (66.7%)"), std::string::npos) << out;
  EXPECT_NE(out.find("Number of discordant genotypes = 0 (0%)"), std::string::npos) << out;
  EXPECT_NE(out.find("Number of updateable genotypes = 1 (16.7%)"), std::string::npos) << out;
  EXPECT_EQ(geno(1, -5), (G2{G, G}));
}

TEST_F(Mergefim, MergeFillsOnlyWhatIsNotObservedAndUpdateOverwrites) {
  run(mergefim_modes::merge);
  EXPECT_EQ(geno(1, -5), (G2{G, G}));  // "5" never clears an observed genotype here
  EXPECT_EQ(geno(2, -5), (G2{G, G}));  // the filled-in one is replaced
  run(mergefim_modes::update);
  EXPECT_EQ(geno(1, -5), (G2{0, 0}));  // "5" clears it (the one-byte store's missing code)
  EXPECT_EQ(geno(2, -1), (G2{A, G}));
}

}  // namespace
