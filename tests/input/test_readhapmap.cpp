// The HapMap table reader: the locus table it starts, the dataset of
// unrelated samples, the genotypes as written.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "common/kvtest.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/text.hpp"
#include "input/readhapmap.hpp"
#include "foundations/basics.hpp"

namespace {

namespace ld = locus_data;
std::size_t ix(std::int32_t k) { return static_cast<std::size_t>(k); }

// What one reading of a table gave.
struct Hapmap_read {
  ped_class::Ped_data ped;
  std::array<std::int32_t, 5> numloc{};
  std::int32_t longnam = 0, red = 0;
  int status = -1;
  std::string out;
};

// A locus table of the automatic variables alone, then readhapmap of the
// table `text` written to `file`.
void read_table(const char* file, const std::string& text, Hapmap_read& r) {
  if (!ld::allocated()) ld::setup_loci(20);
  ld::nloci = 0;
  ld::setup_auto();
  kvtest::write_file(file, text);
  r.out = kvtest::capture([&] { r.status = readhapmap(file, r.numloc, r.ped, r.longnam, r.red, 0); });
}

TEST(Readhapmap, KeepsTheAutomaticVariablesAndStoresHeterozygotesInOneOrder) {
  if (!ld::allocated()) ld::setup_loci(20);
  ld::nloci = 0;
  ld::setup_auto();
  std::array<std::string, 17> automatic;
  for (std::int32_t k = 1; k <= 16; ++k) automatic[ix(k)] = ld::loc[ix(k)];
  Hapmap_read r;
  read_table("h.txt",
             "rs# alleles chrom pos c5 c6 c7 c8 c9 c10 c11 S1 S2\n"
             "rs1 A/G chr1 12345 + x x x x x x GA NN\n"
             "rs2 C/T chrX 2000000 + x x x x x x CC CT\n"
             "rs3 C/T chrXY 3000 + x x x x x x C- TT\n",
             r);
  ped_class::Ped_data& ped = r.ped;
  const std::array<std::int32_t, 5>& numloc = r.numloc;
  const std::int32_t longnam = r.longnam, red = r.red;
  const std::string& out = r.out;
  ASSERT_EQ(r.status, 0) << out;
  EXPECT_EQ(red, 1);
  EXPECT_NE(out.find("         4 nonmissing SNP genotypes ("), std::string::npos) << out;
  for (std::int32_t k = 1; k <= 16; ++k) EXPECT_EQ(ld::loc[ix(k)], automatic[ix(k)]) << k;
  ASSERT_EQ(ld::nloci, 19);
  EXPECT_EQ(text::rtrim(ld::loc[17]), "rs1");
  EXPECT_EQ(ld::locpos[17], 2);
  EXPECT_EQ(ld::locpos[19], 6);
  EXPECT_EQ(ld::loctyp[18], 2);
  EXPECT_EQ(ld::loctyp[19], 1);
  EXPECT_EQ(text::rtrim(ld::group[19]), "XY");
  EXPECT_DOUBLE_EQ(ld::map[18], 2.0);
  EXPECT_EQ(text::rtrim(ld::locnotes[17]), "12345 (chr 1) A/G");
  EXPECT_EQ(numloc[2], 7);
  EXPECT_EQ(ped.nped, 2);
  EXPECT_EQ(ped.nobs, 2);
  EXPECT_EQ(text::rtrim(ped.pedigree[2]), "S2");
  EXPECT_EQ(text::rtrim(ped.id[2]), "S2");
  EXPECT_EQ(ped.fa[1], basics::missing);
  EXPECT_EQ(longnam, 2);
  // GA is held as A/G, as every other writer holds that heterozygote.
  EXPECT_EQ(ped_class::glocus_el(ped, 1, 2), 10065);
  EXPECT_EQ(ped_class::glocus_el(ped, 1, 3), 10071);
  EXPECT_EQ(ped_class::glocus_el(ped, 2, 2), basics::missing);  // NN
  EXPECT_EQ(ped_class::glocus_el(ped, 1, 6), basics::missing);  // C-
  EXPECT_EQ(ped_class::glocus_el(ped, 1, 7), basics::missing);
  EXPECT_EQ(ped_class::glocus_el(ped, 2, 6), 10084);
  ped_class::cleanup_peds(ped);
}

TEST(Readhapmap, AnUnreadableFileChangesNothing) {
  if (!ld::allocated()) ld::setup_loci(20);
  ld::nloci = 0;
  ld::setup_auto();
  ped_class::Ped_data ped;
  std::array<std::int32_t, 5> numloc{0, 2, 0, 0, 2};
  std::int32_t longnam = 0, red = 0;
  kvtest::write_file("empty.txt", "");
  for (const char* name : {"absent.txt", "empty.txt"}) {
    int status = 0;
    const std::string out =
        kvtest::capture([&] { status = readhapmap(name, numloc, ped, longnam, red, 0); });
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("ERROR: "), std::string::npos) << out;
    EXPECT_EQ(ld::nloci, 16);
    EXPECT_EQ(numloc[1], 2);
    EXPECT_EQ(red, 0);
  }
}

}  // namespace

namespace {

// A line shorter than the descriptive columns is refused with its number
// and declares nothing; a line holding them but fewer genotypes than the
// header names is a SNP whose missing samples stay missing.
TEST(Readhapmap, AShortLineDeclaresNothing) {
  Hapmap_read r;
  read_table("hs.txt",
             "rs# alleles chrom pos c5 c6 c7 c8 c9 c10 c11 S1 S2\n"
             "rs1 A/G chr1 12345 + x x x x x x GA NN\n"
             "rs1 A/G chr1\n"
             "rs2 C/T chr2 3000 + x x x x x x CT\n"
             "rs3 C/T chr2 4000 + x x x x x\n",
             r);
  ped_class::Ped_data& ped = r.ped;
  const std::string& out = r.out;
  ASSERT_EQ(r.status, 0) << out;
  EXPECT_NE(out.find("ERROR: Line 3 of \"hs.txt\" holds fewer than the 11 columns"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: Line 5 of \"hs.txt\""), std::string::npos) << out;
  EXPECT_NE(out.find("Number of loci        = 2"), std::string::npos) << out;
  ASSERT_EQ(ld::nloci, 18);
  EXPECT_EQ(text::rtrim(ld::loc[17]), "rs1");
  EXPECT_EQ(text::rtrim(ld::loc[18]), "rs2");
  EXPECT_EQ(text::rtrim(ld::locnotes[17]), "12345 (chr 1) A/G");
  EXPECT_EQ(r.numloc[2], 5);
  EXPECT_EQ(ped_class::glocus_el(ped, 1, 4), 10067);  // rs2 of S1: C/T
  EXPECT_EQ(ped_class::glocus_el(ped, 1, 5), 10084);
  EXPECT_EQ(ped_class::glocus_el(ped, 2, 4), basics::missing);
  ped_class::cleanup_peds(ped);
}

}  // namespace
