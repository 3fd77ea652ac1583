// The scratch pedigree store (wrkout, pedin) and room for new loci in a
// loaded dataset (addvar): renumbering, co-twin links, inactive pedigrees,
// spare columns, growth that leaves new loci missing, and rebuilds that
// fail without losing the loaded data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/kvtest.hpp"
#include "input/addvar.hpp"
#include "input/pedreader_fixture.hpp"
#include "input/scratch_records.hpp"
#include "input/scratch_store.hpp"

using scratch_store::pedin_kept;

namespace {

using namespace pedfix;
using kvtest::capture;

// Unit numbers handed to the store as they stand. The Pedin tests open and close both units around
// their calls; the Addvar tests pass them unopened and leave opening and closing to the callee.
constexpr int wrk = 1, wrk2 = 2;

// Counts entries of the working directory whose names start with "kv-": rfind with position 0 can
// match at the front of the name and nowhere else.
int scratch_files() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().rfind("kv-", 0) == 0) ++n;
  return n;
}

// Five pedigrees; p5 is read founders first as a, b, e, then c, d.
//   index: p1 1 | p2 2-5 (1 2 3 4) | p3 6 | p4 7 | p5 8-12 (a b e c d)
void five_pedigrees(ped_class::Ped_data& ped, std::array<std::int32_t, 5>& numloc) {
  // The counts go back to the caller through the reference, because the Addvar tests raise them
  // before asking for room.
  numloc = declare({{"qt", 9, 1}, {"m1", 1, 1}});
  kvtest::write_file("peds.txt",
                     "p1 1 0 0 m 1 1 1\n"
                     "p2 1 0 0 m 2 1 2\n"
                     "p2 2 0 0 f 3 2 2\n"
                     "p2 3 1 2 m 4 1 2\n"
                     "p2 4 1 2 f 5 2 2\n"
                     "p3 1 0 0 m 6 1 1\n"
                     "p4 1 0 0 m 7 1 1\n"
                     "p5 a 0 0 m 8 3 3\n"
                     "p5 b 0 0 f 9 4 4\n"
                     "p5 c a b f 10 3 4\n"
                     "p5 d a b f 11 3 4\n"
                     "p5 e 0 0 m 12 5 5\n");
  // The ASSERT lines end this helper alone on failure; the calling test would still run on.
  Result r;
  capture([&] { r = read_peds("peds.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(ped.nobs, 12);
  // The twin links below use stored positions, so this checks the reordering first: e is the last
  // p5 line in the file but sits at index 10, ahead of c and d at 11 and 12.
  ASSERT_EQ(id_of(ped, 10), "e");
  // MZ links: twins 3/4 of p2; founders a/e of p5; c/d; b linked outside.
  ped.imztwin[4] = 5, ped.imztwin[5] = 4;
  ped.imztwin[8] = 10, ped.imztwin[10] = 8;
  ped.imztwin[11] = 12, ped.imztwin[12] = 11;
  // Index 1 is the single member of p1, so this link crosses a pedigree boundary.
  ped.imztwin[9] = 1;
}

TEST(Pedin, RewritingTwoPedigreesRenumbersMembersParentsAndTwins) {
  ped_class::Ped_data ped;
  std::array<std::int32_t, 5> numloc{};
  five_pedigrees(ped, numloc);
  // Pedigree 5 is p5, which is written second and so becomes pedigree 2 after the reread.
  ped.actset[5] = 0;
  ASSERT_EQ(scratch_records::open_scratch(wrk), 0);
  ASSERT_EQ(scratch_records::open_scratch(wrk2), 0);
  // wrkout adds to these totals, so they must start at zero: p2 brings them to 1 and 4, p5 to 2
  // and 9. pedin then takes them as the amount to read.
  std::int32_t npeds = 0, nind = 0;
  EXPECT_EQ(wrkout(wrk, wrk2, 2, ped, npeds, nind), 0);
  EXPECT_EQ(wrkout(wrk, wrk2, 5, ped, npeds, nind), 0);
  EXPECT_EQ(npeds, 2);
  EXPECT_EQ(nind, 9);
  // Passed both as the columns needed and as the columns declared, which leaves no spare room in
  // the rebuilt dataset.
  const std::array<std::int32_t, 5> need = {0, ped.numloc[1], ped.numloc[2], ped.numloc[3], 0};
  int status = -1;
  const std::string out = capture([&] { status = pedin(wrk, wrk2, npeds, nind, need, need, ped); });
  // Both units are closed before the first ASSERT on the result, so a failure cannot leave them
  // open for the next test.
  scratch_records::close_scratch(wrk);
  scratch_records::close_scratch(wrk2);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("Reread   2 pedigrees, 9 individuals ("), 0u) << out;
  EXPECT_NE(out.find("\nDataset occupies "), std::string::npos);

  ASSERT_EQ(ped.nped, 2);
  ASSERT_EQ(ped.nobs, 9);
  EXPECT_EQ(ped_of(ped, 1), "p2");
  EXPECT_EQ(ped_of(ped, 2), "p5");
  EXPECT_EQ(ped.num[1], 4);
  // num is a running total of individuals, 4 for p2 and 4 + 5 = 9 for p5, not the size of one
  // pedigree.
  EXPECT_EQ(ped.num[2], 9);
  EXPECT_EQ(ped.nfound[2], 3);
  EXPECT_EQ(ped.actset[2], 0);
  EXPECT_EQ(ped_class::active_pedigrees(ped), 1);  // the inactive pedigree is carried, not counted
  EXPECT_EQ(ped.maxsiz, 5);
  // The largest pedigree is p5 with 5 members, but it is inactive, so the largest active one is p2
  // with 4.
  EXPECT_EQ(ped.maxact, 4);
  EXPECT_EQ(ped.pedno[4], 1);
  EXPECT_EQ(ped.pedno[5], 2);
  // p2 moved from indices 2-5 to 1-4, so every link inside it drops by 1: father 2 becomes 1,
  // mother 3 becomes 2, twins 4 and 5 become 3 and 4.
  EXPECT_EQ(ped.fa[3], 1);
  EXPECT_EQ(ped.mo[3], 2);
  EXPECT_EQ(ped.imztwin[3], 4);
  EXPECT_EQ(ped.imztwin[4], 3);
  EXPECT_EQ(id_of(ped, 8), "c");
  // p5 moved from 8-12 to 5-9, a shift of 3: c goes from 11 to 8, its father a from 8 to 5 and its
  // mother b from 9 to 6.
  EXPECT_EQ(ped.fa[8], 5);
  EXPECT_EQ(ped.mo[8], 6);
  EXPECT_EQ(ped.imztwin[8], 9);
  // Founders' co-twin links inside the pedigree survive; a link outside it
  // cannot and is dropped.
  EXPECT_EQ(ped.imztwin[5], 7);
  EXPECT_EQ(ped.imztwin[7], 5);
  EXPECT_EQ(ped.imztwin[6], M);
  EXPECT_DOUBLE_EQ(pheno(ped, 9, 1), 11.0);
  EXPECT_EQ(geno(ped, 7, 1), (std::array<std::int32_t, 2>{5, 5}));
}

TEST(Pedin, SpareColumnsFollowTheDeclaredCounts) {
  ped_class::Ped_data ped;
  std::array<std::int32_t, 5> numloc{};
  five_pedigrees(ped, numloc);
  // Six columns are the two alleles of m1 plus two spare markers of two columns each.
  ASSERT_EQ(ped.numcol[2], 6);  // two spare markers after reading
  ASSERT_EQ(scratch_records::open_scratch(wrk), 0);
  ASSERT_EQ(scratch_records::open_scratch(wrk2), 0);
  std::int32_t npeds = 0, nind = 0;
  for (std::int32_t i = 1; i <= ped.nped; ++i) ASSERT_EQ(wrkout(wrk, wrk2, i, ped, npeds, nind), 0);
  // Two allele columns are in use and four are declared, so the rebuild should hold one spare
  // marker in place of the two it had.
  const std::array<std::int32_t, 5> need = {0, 0, 2, 1, 0};
  const std::array<std::int32_t, 5> declared = {0, 0, 4, 1, 0};
  int status = -1;
  capture([&] { status = pedin(wrk, wrk2, npeds, nind, need, declared, ped); });
  scratch_records::close_scratch(wrk);
  scratch_records::close_scratch(wrk2);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ped.numloc[2], 2);
  EXPECT_EQ(ped.numcol[2], 4);
  EXPECT_EQ(ped.glocus_cols, 4);
  EXPECT_EQ(ped.numcol[3], 1);
  EXPECT_EQ(ped.nobs, 12);
  EXPECT_EQ(ped.imztwin[8], 10);  // founders a and e
  // p1 was written too this time, yet b's link to it is still dropped: a link has to stay within
  // its own pedigree to survive.
  EXPECT_EQ(ped.imztwin[9], M);
  EXPECT_EQ(geno(ped, 12, 1), (std::array<std::int32_t, 2>{3, 4}));
}

TEST(Pedin, AShortScratchStoreKeepsTheLoadedData) {
  ped_class::Ped_data ped;
  std::array<std::int32_t, 5> numloc{};
  five_pedigrees(ped, numloc);
  ASSERT_EQ(scratch_records::open_scratch(wrk), 0);
  ASSERT_EQ(scratch_records::open_scratch(wrk2), 0);
  std::int32_t npeds = 0, nind = 0;
  // One pedigree with one member is stored, so asking for nind + 1 = 2 individuals runs past the
  // end.
  ASSERT_EQ(wrkout(wrk, wrk2, 1, ped, npeds, nind), 0);
  const std::array<std::int32_t, 5> need = {0, 0, 2, 1, 0};
  int status = -1;
  // More individuals than were written: the read comes up short.
  const std::string out = capture([&] { status = pedin(wrk, wrk2, npeds, nind + 1, need, need, ped); });
  scratch_records::close_scratch(wrk);
  scratch_records::close_scratch(wrk2);
  EXPECT_EQ(status, pedin_kept);
  EXPECT_EQ(out.find("ERROR: pedin() "), 0u) << out;
  // All five pedigrees are still there, so the loaded data is given up only once the reread has
  // succeeded.
  EXPECT_EQ(ped.nped, 5);
  EXPECT_EQ(ped.nobs, 12);
  EXPECT_EQ(id_of(ped, 12), "d");
  EXPECT_DOUBLE_EQ(pheno(ped, 12, 1), 11.0);
}

TEST(Addvar, NewTraitUsesASpareColumnAndReadsMissing) {
  ped_class::Ped_data ped;
  std::array<std::int32_t, 5> numloc{};
  five_pedigrees(ped, numloc);
  ped_class::plocus_el(ped, 3, 2) = 5.0;  // whatever the spare column held
  // The caller raises the declared counts first, the class count at index 3 and the total at index
  // 4; addvar then makes the columns match them.
  numloc[3] += 1;
  numloc[4] += 1;
  int status = -1;
  const std::string out = capture([&] { status = addvar::addvar(wrk, wrk2, addvar::phenotype_class, numloc, ped, 2); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "NOTE:  Extra space already allocated.\n");
  EXPECT_EQ(ped.numloc[3], 2);
  // One trait and two spares were there already, so the column count stays at 3 while the used
  // count goes from 1 to 2.
  EXPECT_EQ(ped.numcol[3], 3);
  for (std::int32_t i = 1; i <= ped.nobs; ++i) EXPECT_EQ(pheno(ped, i, 2), X) << i;
  EXPECT_DOUBLE_EQ(pheno(ped, 3, 1), 3.0);
}

TEST(Addvar, ThirdNewMarkerGrowsTheStoreAndEveryNewMarkerIsMissing) {
  ped_class::Ped_data ped;
  std::array<std::int32_t, 5> numloc{};
  five_pedigrees(ped, numloc);
  for (int k = 1; k <= 3; ++k) {
    // A marker takes two columns. From 2 used of 6, the first two additions reach 4 and 6 and fit;
    // the third needs 8 and forces the growth to 8 + 4 = 12.
    numloc[2] += 2;
    numloc[4] += 2;
    int status = -1;
    const std::string out = capture([&] { status = addvar::addvar(wrk, wrk2, addvar::allele_class, numloc, ped, 2); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, k < 3 ? "NOTE:  Extra space already allocated.\n" : "NOTE:  Expanding marker storage space.\n");
  }
  EXPECT_EQ(ped.numloc[2], 8);
  EXPECT_EQ(ped.numcol[2], 12);  // grown by two markers at once
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    // 3, 5 and 7 are the first allele columns of the three added markers.
    for (std::int32_t q = 3; q <= 7; q += 2)
      EXPECT_EQ(geno(ped, i, q), (std::array<std::int32_t, 2>{M, M})) << i << " " << q;
  }
  EXPECT_EQ(geno(ped, 11, 1), (std::array<std::int32_t, 2>{3, 4}));
}

TEST(Addvar, NewSnpColumnsAreMissing) {
  ped_class::Ped_data ped;
  auto numloc = declare({{"snp1", 33, -1}});
  kvtest::write_file("peds.txt", "s 1 0 0 m 1 2\ns 2 0 0 f 2 2\n");
  Result r;
  capture([&] { r = read_peds("peds.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0);
  // SNP alleles are counted at index 1 and addressed by negative positions: the declared SNP is at
  // -1, the new one at -3.
  numloc[1] += 2;
  numloc[4] += 2;
  EXPECT_EQ(addvar::addvar(wrk, wrk2, addvar::snp_class, numloc, ped, 0), 0);
  EXPECT_EQ(ped.numloc[1], 4);
  EXPECT_EQ(ped.numcol[1], 8);
  EXPECT_EQ(ped.hassnps, 1);
  EXPECT_EQ(geno(ped, 1, -1), (std::array<std::int32_t, 2>{1, 2}));
  // Missing in the SNP store is 0, not the missing code of the allele store.
  EXPECT_EQ(geno(ped, 2, -3), (std::array<std::int32_t, 2>{0, 0}));
}

TEST(Addvar, RebuildOnDiskKeepsTheDataAndMakesTheNewLocusMissing) {
  ped_class::Ped_data ped;
  std::array<std::int32_t, 5> numloc{};
  five_pedigrees(ped, numloc);
  // A value other than the 0 used above, to show that the rebuild carries the setting itself and
  // not just whether the pedigree is active.
  ped.actset[3] = -1;
  numloc[2] += 6;  // past the two spare markers
  numloc[4] += 6;
  // Eight allele columns in use plus two spare markers give the 12 columns checked below; the
  // total at index 4 grows by the same 4.
  const std::array<std::int32_t, 5> alloc = {0, numloc[1], numloc[2] + 4, numloc[3], numloc[4] + 4};
  int status = -1;
  const std::string out =
      capture([&] { status = addvar::addvar_on_disk(wrk, wrk2, addvar::allele_class, numloc, alloc, ped, 2); });
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("NOTE:  Swapping out to disk since dataset occupies     0.0 Mb.\nReread   5 pedigrees, 12 individuals ("),
            0u)
      << out;
  EXPECT_EQ(ped.numloc[2], 8);
  EXPECT_EQ(ped.numcol[2], 12);
  EXPECT_EQ(ped.nobs, 12);
  EXPECT_EQ(ped.actset[3], -1);
  EXPECT_EQ(ped_class::active_pedigrees(ped), 4);
  EXPECT_EQ(ped.imztwin[8], 10);
  EXPECT_EQ(ped.fa[11], 8);
  EXPECT_EQ(geno(ped, 11, 1), (std::array<std::int32_t, 2>{3, 4}));
  // Columns 3 to 8 are both alleles of the three new markers, checked for each individual.
  for (std::int32_t i = 1; i <= ped.nobs; ++i)
    for (std::int32_t q = 3; q <= 8; ++q) EXPECT_EQ(ped_class::glocus_el(ped, i, q), M);
  // The disk rebuild has to remove its own scratch files, as this test closes no units.
  EXPECT_EQ(scratch_files(), 0);
}

}  // namespace
