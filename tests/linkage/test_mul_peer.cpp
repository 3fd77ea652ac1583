// `mul`'s per-person counts beside an outside tool's heterozygosity report
// on the same unrelated people: typed markers, observed and expected
// homozygous counts.  Skips when plink2 is not installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/text.hpp"
#include "linkage/homozygosity.hpp"

namespace {

using basics::ix;
using pedbuilder::Member;
using pedbuilder::Pedigree;

// The same genotypes reach plink2 as text files and globhom as columns in memory; the two reports
// are then matched person by person through the ID.
TEST(MulPeer, CountsEqualPlink2Het) {
  if (std::system("command -v plink2 >/dev/null 2>&1") != 0) GTEST_SKIP() << "plink2 is not installed";
  const std::int32_t m = 30, n = 60;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv_mul_peer";
  std::filesystem::create_directories(dir);
  // Deterministic genotypes with allele frequencies that vary by marker and
  // a few missing calls.
  std::uint32_t state = 12345u;
  // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run; a draw is a
  // multiple of 0.0001 from 0 to 0.9999.
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % 10000u / 10000.0;
  };
  std::vector<Member> people;
  std::ofstream ped(dir / "p.ped"), map(dir / "p.map");
  for (std::int32_t j = 1; j <= m; ++j) map << "1 s" << j << " " << j << " " << j * 1000 << "\n";
  for (std::int32_t i = 1; i <= n; ++i) {
    Member p{"i" + std::to_string(i), "0", "0", pedbuilder::male};
    ped << "f" << i << " i" << i << " 0 0 1 -9";
    for (std::int32_t j = 1; j <= m; ++j) {
      // Allele 1 has frequency 0.127 at marker 1 and 0.9 at marker 30, so no marker is fixed by
      // design.
      const double f = 0.1 + 0.8 * j / m;
      if (next() < 0.05) {
        p.g.push_back({pedbuilder::X, pedbuilder::X});
        ped << " 0 0";
        continue;
      }
      // The declarators are evaluated in turn, a before b, which keeps the order of the draws
      // fixed. The columns get the smaller allele first, the text file the drawn order;
      // homozygosity is the same either way.
      const std::int32_t a = next() < f ? 1 : 2, b = next() < f ? 1 : 2;
      p.g.push_back({std::min(a, b), std::max(a, b)});
      ped << " " << (a == 1 ? 'A' : 'C') << " " << (b == 1 ? 'A' : 'C');
    }
    ped << "\n";
    people.push_back(p);
  }
  // Closing flushes both files; plink2 could otherwise read them cut short.
  ped.close();
  map.close();
  const std::string cmd = "cd " + dir.string() + " && plink2 --pedmap p --het --out p >plink.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << kvtest::read_file((dir / "plink.log").string());

  // The same people, one pedigree each.
  std::vector<Pedigree> peds;
  // Person i7 becomes pedigree f7, as in the text file.
  for (const Member& p : people) peds.push_back({"f" + p.id.substr(1), {p}});
  {
    using namespace locus_data;
    // Loci count from 1, so each array has m + 1 entries. Marker j has its alleles in columns 2j -
    // 1 and 2j.
    nloci = m;
    loc.assign(ix(m + 1), "");
    loctyp.assign(ix(m + 1), 1);
    locpos.assign(ix(m + 1), 0);
    // Qualified because the local output stream named map hides the array.
    locus_data::map.assign(ix(m + 1), 0.0);
    group.assign(ix(m + 1), "1 ");
    for (std::int32_t j = 1; j <= m; ++j) {
      loc[ix(j)] = text::pad("s" + std::to_string(j), 20);
      locpos[ix(j)] = 2 * j - 1;
      locus_data::map[ix(j)] = j;
    }
  }
  ped_class::Ped_data data;
  pedbuilder::Layout layout;
  layout.allele_cols = 2 * m;
  layout.value_cols = 1;
  pedbuilder::build(data, peds, layout);
  const std::string out = kvtest::capture([&] { homozygosity::globhom(data, {}); });

  // Our rows by ID: NMark, Hom, E(Hom).
  std::map<std::string, std::vector<double>> ours;
  for (const std::string& line : kvtest::lines_of(out)) {
    std::istringstream in(line);
    std::string fam, id;
    double nmark = 0, hom = 0, ehom = 0;
    // Headings and summary lines fail to parse as two names and three numbers, or do not begin
    // with f.
    if (!(in >> fam >> id >> nmark >> hom >> ehom) || fam.empty() || fam[0] != 'f') continue;
    ours[id] = {nmark, hom, ehom};
  }
  ASSERT_EQ(ours.size(), static_cast<std::size_t>(n)) << out;
  std::ifstream het(dir / "p.het");
  std::string header;
  std::getline(het, header);
  std::istringstream h(header);
  std::vector<std::string> cols;
  for (std::string c; h >> c;) cols.push_back(c);
  std::int32_t rows = 0;
  for (std::string line; std::getline(het, line);) {
    std::istringstream in(line);
    std::map<std::string, std::string> v;
    // Values are filed under their header names, so the order of plink2's columns does not matter.
    for (const std::string& c : cols) in >> v[c];
    const std::string id = v.count("IID") ? v["IID"] : v["#IID"];
    ASSERT_TRUE(ours.count(id)) << id;
    const std::vector<double>& o = ours[id];
    const double obs = std::stod(v["OBS_CT"]);
    EXPECT_EQ(o[0], obs) << id;
    // Hom is a proportion read from four printed decimals, so it may be off by 0.00005; times 30
    // markers that is 0.0015 of a count, and rounding below still recovers the whole number.
    EXPECT_NEAR(o[1] * o[0], std::stod(v["O(HOM)"]), 0.5e-4 * o[0] + 1e-9) << id;
    EXPECT_EQ(std::lround(o[1] * o[0]), std::lround(std::stod(v["O(HOM)"]))) << id;
    // plink2 gives the expected count as a sum over markers, ours is a mean per typed marker.
    EXPECT_NEAR(o[2], std::stod(v["E(HOM)"]) / obs, 0.5e-4 + 1e-6) << id;
    ++rows;
  }
  // Guards against a report with people left out, which the loop alone would pass.
  EXPECT_EQ(rows, n);
}

}  // namespace
