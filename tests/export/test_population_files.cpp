// The allele letters of a SNP from its notes, and the body of the Structure
// data file: labels, the population number, both alleles of each marker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "export/population_files.hpp"
#include "foundations/fileio.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"

namespace {

TEST(GetSnpallele1, LettersAroundTheLastSlash) {
  struct Case {
    const char* notes;
    const char* pair;
  };
  const std::vector<Case> cases = {
      {"[A/G]", "AG"},       {"rs12 [c/t] exon", "ct"}, {"[A/C/G]", "CG"}, {"no slash", "12"},
      {"[A/N]", "12"},       {"/G", "12"},              {"A/", "12"},       {"1/2", "12"},
      {"x [T/A] y/z", "12"}, {"", "12"}};
  for (const Case& c : cases) EXPECT_EQ(population_files::get_snpallele1(c.notes), c.pair) << c.notes;
}

class Structure : public testing::Test {
 protected:
  void SetUp() override {
    using pedbuilder::female;
    using pedbuilder::male;
    using pedbuilder::X;
    if (!locus_data::allocated()) locus_data::setup_loci(40);
    locus_data::nloci = 0;
    add("m1", locus_types::marker, 1);
    add("t", locus_types::quantitative, 1);
    add("m2", locus_types::marker, 3);
    // 3's first genotype was filled in (negative alleles), her trait value
    // is missing.
    const std::vector<pedbuilder::Pedigree> peds = {
        {"P",
         {{"1", "", "", male, {{1, 2}, {3, 3}}, {1}},
          {"2", "", "", female, {{2, 2}, {X, X}}, {2}},
          {"3", "1", "2", female, {{-1, -2}, {3, 4}}, {X}}}}};
    pedbuilder::Layout layout;
    layout.allele_cols = 4;
    pedbuilder::build(ped_, peds, layout);
  }
  static void add(const char* name, std::int32_t type, std::int32_t column) {
    const auto k = static_cast<std::size_t>(++locus_data::nloci);
    locus_data::loc[k] = text::pad(name, 20);
    locus_data::loctyp[k] = type;
    locus_data::locpos[k] = column;
    locus_data::locnotes[k] = text::pad("", 40);
  }
  std::string written(int mode, std::int32_t trait_column) {
    const int u = fileio::newlun();
    EXPECT_EQ(units::open(u, "s.txt", units::Status::replace), 0);
    population_files::wrprd(u, mode, trait_column, ped_);
    EXPECT_EQ(units::close(u), 0);
    return kvtest::read_file("s.txt");
  }
  ped_class::Ped_data ped_;
};

TEST_F(Structure, EveryMemberWithTheTraitLessOne) {
  // Trait values 1 and 2 give 0 and 1; a missing value Structure's -9; a
  // filled-in or missing genotype -9 -9.
  EXPECT_EQ(written(1, 1),
            "P-1  1  0   1   2   3   3\n"
            "P-2  1  1   2   2  -9  -9\n"
            "P-3  1 -9  -9  -9   3   4\n");
}

TEST_F(Structure, FoundersWithoutATrait) {
  EXPECT_EQ(written(2, basics::missing), "P-1  1  0   1   2   3   3\nP-2  1  0   2   2  -9  -9\n");
}

}  // namespace
