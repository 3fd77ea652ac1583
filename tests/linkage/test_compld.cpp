// Phased haplotypes of two diallelic markers: the haplotype counts, the
// four-gamete rule for double heterozygotes, who gets a genotype, and the
// refusals (four gametes, a target store that cannot hold the codes).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/allele_frequencies.hpp"
#include "foundations/status.hpp"
#include "linkage/compld.hpp"

namespace {

using pedbuilder::Genotype;
using pedbuilder::Member;
using pedbuilder::X;

// Unrelated people with genotypes at marker 1 and 2 (allele columns 1-2
// and 3-4) and a target (columns 5-6, or the SNP store).
struct Data {
  std::vector<pedbuilder::Pedigree> peds{{"P", {}}};
  ped_class::Ped_data work;
  std::int32_t target = 5;
  void add(std::int32_t n, Genotype g1, Genotype g2, Genotype t = {X, X}) {
    for (std::int32_t c = 0; c < n; ++c) {
      auto& m = peds.back().members;
      m.push_back(Member{"I" + std::to_string(m.size() + 1), "", "", 1, {g1, g2, t}});
    }
  }
  void build(std::int32_t snpstore = 0) {
    pedbuilder::Layout layout;
    layout.allele_cols = 6;
    if (snpstore != 0) {
      layout.allele_cols = 4;
      layout.snpbytes = snpstore == 1 ? 2 : 1;
      layout.onebyte = snpstore == 1;
      layout.marker_cols = {1, 3, -1};
      target = -1;
    }
    pedbuilder::build(work, peds, layout);
  }
  int run(std::int32_t threshold, std::string& out) {
    alleles_class::Allele_data a1, a2;
    freq(1, 1, 0, work, a1);
    freq(3, 1, 0, work, a2);
    int rc = -1;
    out = kvtest::capture([&] { rc = compld::compld(1, 3, target, threshold, a1, a2, work); });
    return rc;
  }
  Genotype at(std::int32_t i) const {
    std::int32_t a = 0, b = 0;
    ped_class::get_geno(i, target, target + 1, work, a, b);
    return {a, b};
  }
};

std::string table(std::int32_t n11, std::int32_t n12, std::int32_t n21, std::int32_t n22) {
  auto row = [](const char* g, const char* code, std::int32_t n) {
    std::string c = std::to_string(n);
    return std::string(" ") + g + "    " + code + " " + std::string(8 - c.size(), ' ') + c + "\n";
  };
  return "\nHaplotype  Code   Count\n--------- -----  ------\n" + row("  1/1  ", "11", n11) + row("  1/2  ", "12", n12) +
         row("  2/1  ", "21", n21) + row("  2/2  ", "22", n22);
}

// Haplotype 21 never seen: double heterozygotes are 11/22.
TEST(Compld, WithoutHaplotype21DoubleHeterozygotesAreCoupled) {
  Data d;
  d.add(3, {1, 1}, {1, 2});  // 11 + 12
  d.add(2, {1, 2}, {2, 2});  // 12 + 22
  d.add(1, {2, 2}, {2, 2});  // 22 + 22
  d.add(2, {1, 2}, {1, 2});  // double heterozygotes
  d.add(1, {1, 2}, {X, X});  // not observed at marker 2
  d.build();
  std::string out;
  EXPECT_EQ(d.run(0, out), status::ok);
  EXPECT_EQ(out, table(3, 5, 0, 4) + "\nCreated phased genotypes for     8 individuals.\n");
  EXPECT_EQ(d.at(1), (Genotype{11, 12}));
  EXPECT_EQ(d.at(4), (Genotype{12, 22}));
  EXPECT_EQ(d.at(6), (Genotype{22, 22}));
  EXPECT_EQ(d.at(7), (Genotype{11, 22}));
  EXPECT_EQ(d.at(9), (Genotype{X, X}));
}

// Two haplotypes at or below the threshold: the later one in the order
// 11, 12, 21, 22 decides (here 22, so the double heterozygote is 12/21;
// 12 would have made it 11/22).
TEST(Compld, LaterRareHaplotypeDecides) {
  Data d;
  d.add(5, {1, 1}, {1, 1});  // 11 x 10
  d.add(1, {1, 1}, {2, 2});  // 12 x 2
  d.add(5, {2, 2}, {1, 1});  // 21 x 10
  d.add(1, {2, 2}, {2, 2});  // 22 x 2
  d.add(1, {1, 2}, {1, 2});
  d.build();
  std::string out;
  EXPECT_EQ(d.run(2, out), status::ok);
  EXPECT_EQ(out, table(10, 2, 10, 2) + "\nCreated phased genotypes for    13 individuals.\n");
  EXPECT_EQ(d.at(13), (Genotype{12, 21}));
}

// All four haplotypes: nothing stored.
TEST(Compld, FourGametesStoreNothing) {
  Data d;
  d.add(1, {1, 1}, {1, 2}, {7, 8});  // 11 + 12
  d.add(1, {2, 2}, {1, 2}, {7, 7});  // 21 + 22
  d.add(1, {1, 2}, {1, 2});
  d.build();
  std::string out;
  EXPECT_EQ(d.run(0, out), status::ok);
  EXPECT_EQ(out, table(1, 1, 1, 1) + "\nERROR: more than 3 gametes present.\n");
  EXPECT_EQ(d.at(1), (Genotype{7, 8}));
  EXPECT_EQ(d.at(2), (Genotype{7, 7}));
  EXPECT_EQ(d.at(3), (Genotype{X, X}));
  // With a threshold below every count, the reason is added.
  Data e;
  e.add(2, {1, 1}, {1, 2});
  e.add(2, {2, 2}, {1, 2});
  e.build();
  EXPECT_EQ(e.run(1, out), status::ok);
  EXPECT_EQ(out, table(2, 2, 2, 2) +
                     "\nERROR: more than 3 gametes present.\n       Count of rare haplotype exceeds chosen threshold.\n");
}

// Filled-in genotypes make the target missing; members of an inactive
// pedigree keep theirs; a third allele counts as the second.
TEST(Compld, FilledInInactiveAndThirdAllele) {
  Data d;
  d.add(2, {1, 1}, {1, 1});
  d.add(1, {1, 3}, {1, 1});    // 11 + 21: allele 3 is the second
  d.add(1, {-1, -1}, {1, 1});  // filled in at marker 1
  d.peds.push_back({"Q", {Member{"J", "", "", 1, {{1, 1}, {1, 1}, {5, 6}}}}, 0});
  d.build();
  std::string out;
  EXPECT_EQ(d.run(0, out), status::ok);
  EXPECT_NE(out.find("Created phased genotypes for     3 individuals."), std::string::npos) << out;
  EXPECT_EQ(d.at(3), (Genotype{11, 21}));
  EXPECT_EQ(d.at(4), (Genotype{X, X}));
  EXPECT_EQ(d.at(5), (Genotype{5, 6}));
}

// A target in the packed SNP store cannot hold codes 11..22: refused
// before anything is written.  A one-byte store holds them.
TEST(Compld, TargetStore) {
  Data d;
  d.add(2, {1, 1}, {1, 2});
  d.add(1, {1, 2}, {1, 2});
  d.add(1, {2, 2}, {2, 2}, {1, 2});
  d.build(2);
  std::string out;
  EXPECT_EQ(d.run(0, out), status::unstorable);
  EXPECT_NE(out.find("ERROR: The target marker is held in the packed SNP store"), std::string::npos) << out;
  EXPECT_EQ(out.find("Created"), std::string::npos);
  EXPECT_EQ(d.at(4), (Genotype{1, 2}));
  EXPECT_EQ(d.at(1), (Genotype{X, X}));

  Data e;
  e.add(2, {1, 1}, {1, 2});
  e.add(1, {1, 2}, {1, 2});
  e.build(1);
  EXPECT_EQ(e.run(0, out), status::ok);
  EXPECT_EQ(e.at(1), (Genotype{11, 12}));
  // 21 and 22 are both absent; 22, the later, makes it 12/21.
  EXPECT_EQ(e.at(3), (Genotype{12, 21}));
}

}  // namespace
