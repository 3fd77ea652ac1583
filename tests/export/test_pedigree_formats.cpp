// The marker block of the MORGAN parameter file: names and frequencies of
// the autosomal markers, then the genotyped members as allele positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "export/pedigree_formats.hpp"
#include "foundations/fileio.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"

namespace {

void add(const char* name, std::int32_t type, std::int32_t column) {
  const auto k = static_cast<std::size_t>(++locus_data::nloci);
  locus_data::loc[k] = text::pad(name, 20);
  locus_data::loctyp[k] = type;
  locus_data::locpos[k] = column;
  locus_data::locnotes[k] = text::pad("", 40);
}

// The marker block written for the dataset.
std::string marker_block(ped_class::Ped_data& ped) {
  const int u = fileio::newlun();
  EXPECT_EQ(units::open(u, "m.txt", units::Status::replace), 0);
  pedigree_formats::Morgan_options o;
  o.unit = u;
  o.mode = 2;
  pedigree_formats::wrmorg(o, ped);
  EXPECT_EQ(units::close(u), 0);
  return kvtest::read_file("m.txt");
}

TEST(Wrmorg, MarkerBlockLeavesOutXLinkedMarkersAndUntypedMembers) {
  using pedbuilder::female;
  using pedbuilder::male;
  using pedbuilder::X;
  if (!locus_data::allocated()) locus_data::setup_loci(40);
  locus_data::nloci = 0;
  add("m1", locus_types::marker, 1);
  add("xm", locus_types::xmarker, 3);
  add("m2", locus_types::marker, 5);
  // m1: one allele 1 and three 2s; m2: allele 7 only, its position 1.
  const std::vector<pedbuilder::Pedigree> peds = {
      {"P",
       {{"1", "", "", male, {{1, 2}, {1, 1}, {7, 7}}},
        {"2", "", "", female, {{2, 2}, {1, 2}, {X, X}}},
        {"3", "1", "2", female, {{X, X}, {1, 2}, {X, X}}}}}};
  pedbuilder::Layout layout;
  layout.allele_cols = 6;
  ped_class::Ped_data ped;
  pedbuilder::build(ped, peds, layout);
  // 3 is typed at the X-linked marker only: no line.
  EXPECT_EQ(marker_block(ped),
            "set marker names m1 m2\n"
            "set marker    1 allele freqs 0.2500 0.7500\n"
            "set marker    2 allele freqs 1.0000\n"
            "set markers      2 data\n"
            "   1   1   2   1   1\n"
            "   2   2   2 0 0\n");
}

TEST(Wrmorg, ManyMembersOfBothStoresKeepTheirLines) {
  // More members than are read together, an inactive pedigree among them,
  // a marker in the allele store and a SNP in the one-byte store: every
  // typed member of an active pedigree gets its own positions, in order.
  using pedbuilder::X;
  if (!locus_data::allocated()) locus_data::setup_loci(40);
  locus_data::nloci = 0;
  add("m1", locus_types::marker, 1);
  add("s1", locus_types::marker, -1);
  constexpr std::int32_t A = 10065, G = 10071;
  std::vector<pedbuilder::Pedigree> peds = {{"P1", {}}, {"P2", {}, 0}, {"P3", {}}};
  std::string expected;
  for (std::int32_t n = 1; n <= 700; ++n) {
    // Member n: m1 1/2 or 2/2 (1/1 never), s1 A/A, A/G, G/G by n % 3,
    // untyped at both when n % 7 == 0, untyped at m1 alone when n % 5 == 0.
    const bool none = n % 7 == 0, no_m1 = n % 5 == 0;
    const pedbuilder::Genotype m1 = none || no_m1 ? pedbuilder::Genotype{X, X}
                                    : n % 2 ? pedbuilder::Genotype{1, 2} : pedbuilder::Genotype{2, 2};
    const pedbuilder::Genotype s1 = none ? pedbuilder::Genotype{X, X}
                                    : n % 3 == 0 ? pedbuilder::Genotype{A, A}
                                    : n % 3 == 1 ? pedbuilder::Genotype{A, G} : pedbuilder::Genotype{G, G};
    const std::size_t p = n <= 300 ? 0 : n <= 400 ? 1 : 2;
    peds[p].members.push_back({std::to_string(n), "", "", pedbuilder::male, {m1, s1}});
    if (p == 1 || none) continue;
    const std::string m1_text = no_m1 ? " 0 0" : n % 2 ? "   1   2" : "   2   2";
    const std::string s1_text = n % 3 == 0 ? "   1   1" : n % 3 == 1 ? "   1   2" : "   2   2";
    expected += "   " + std::to_string(n) + m1_text + s1_text + "\n";
  }
  pedbuilder::Layout layout;
  layout.allele_cols = 2;
  layout.snpbytes = 2;
  layout.onebyte = true;
  layout.marker_cols = {1, -1};
  ped_class::Ped_data ped;
  pedbuilder::build(ped, peds, layout);
  const std::string got = marker_block(ped);
  const std::size_t data = got.find(" data\n");
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(got.substr(data + 6), expected);
}

}  // namespace
