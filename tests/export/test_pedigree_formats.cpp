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
  const int u = fileio::newlun();
  ASSERT_EQ(units::open(u, "m.txt", units::Status::replace), 0);
  pedigree_formats::Morgan_options o;
  o.unit = u;
  o.mode = 2;
  pedigree_formats::wrmorg(o, ped);
  ASSERT_EQ(units::close(u), 0);
  // 3 is typed at the X-linked marker only: no line.
  EXPECT_EQ(kvtest::read_file("m.txt"),
            "set marker names m1 m2\n"
            "set marker    1 allele freqs 0.2500 0.7500\n"
            "set marker    2 allele freqs 1.0000\n"
            "set markers      2 data\n"
            "   1   1   2   1   1\n"
            "   2   2   2 0 0\n");
}

}  // namespace
