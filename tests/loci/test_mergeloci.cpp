// Merging a donor marker into a target at the discordance limit: of 1000
// members typed at both, 6 inconsistent genotypes (0.6%) stop the merge at
// the default limit of 0.005, 5 (0.5%) do not, and then only the members
// untyped at the target take the donor's genotype.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/pedbuilder.hpp"
#include "common/kvtest.hpp"
#include "loci/mergeloci.hpp"
#include "foundations/text.hpp"

namespace {

using checks_fixture::Member;
using checks_fixture::Pedigree;

constexpr std::int32_t typed = 1000;

// Members 1..1000 typed 1/1 at the target "t"; the first `discordant` of
// them 2/2 at the donor "d", the others 1/1; members 1001 and 1002 untyped
// at the target and 1/2 at the donor.
ped_class::Ped_data members(std::int32_t discordant) {
  std::vector<Member> m;
  const std::int32_t x = checks_fixture::unknown;
  for (std::int32_t i = 1; i <= typed + 2; ++i) {
    const checks_fixture::Genotype t = i <= typed ? checks_fixture::Genotype{1, 1} : checks_fixture::Genotype{x, x};
    const checks_fixture::Genotype d = i > typed ? checks_fixture::Genotype{1, 2}
                                       : i <= discordant ? checks_fixture::Genotype{2, 2}
                                                         : checks_fixture::Genotype{1, 1};
    m.emplace_back(std::to_string(i), "0", "0", 1, std::vector<checks_fixture::Genotype>{t, d});
  }
  return checks_fixture::dataset({Pedigree("F", m)}, 2);
}

struct Table {
  std::vector<std::string> loc{"", text::pad("t", 20), text::pad("d", 20)};
  std::vector<std::int32_t> loctyp{0, 1, 1}, locpos{0, 1, 3};
  std::vector<std::string> locnotes{"", std::string(40, ' '), std::string(40, ' ')};
  std::vector<std::string> group{"", "1 ", "1 "};
  std::vector<double> map{0.0, 1.0, 1.0};
};

std::string merge(ped_class::Ped_data& w, Table& l) {
  return kvtest::capture([&] {
    mergeloci::mergeloci(1, 2, 0.005, 2, l.loc, l.loctyp, l.locpos, l.locnotes, l.group, l.map, w, 0);
  });
}

TEST(Mergeloci, SixInconsistentOfAThousandExceedTheDefaultLimit) {
  auto w = members(6);
  Table l;
  EXPECT_EQ(merge(w, l),
            "Skipped merging loci \"t\" and \"d\" as discordance exceeded   0.5%.\n"
            "Encountered 6 genotype inconsistencies between \"t\" and \"d\" (  0.6%).\n");
  EXPECT_FALSE(ped_class::observed(typed + 1, 1, w));
  EXPECT_EQ(text::rtrim(l.locnotes[2]), "");
}

TEST(Mergeloci, FiveInconsistentOfAThousandMerge) {
  auto w = members(5);
  Table l;
  EXPECT_EQ(merge(w, l),
            "Merged 2 genotypes from \"d\" to \"t\".\n"
            "Encountered 5 genotype inconsistencies between \"t\" and \"d\" (  0.5%).\n");
  for (std::int32_t i = typed + 1; i <= typed + 2; ++i)
    EXPECT_EQ(checks_fixture::geno(w, i, 1), (checks_fixture::Genotype{1, 2})) << i;
  // The typed target genotypes stay, the discordant ones included.
  EXPECT_EQ(checks_fixture::geno(w, 1, 1), (checks_fixture::Genotype{1, 1}));
  EXPECT_EQ(text::rtrim(l.locnotes[2]), "*Merged* t      2 genos");
}

}  // namespace
