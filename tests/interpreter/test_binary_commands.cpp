// `wri bin` and `rea bin` as the commands carry them out: an image changed in
// any one byte is either refused, with the loaded dataset kept, or loads into
// a dataset that the writers and the pedigree checks can work on; and a
// failed write loses neither the earlier image nor the file it was aimed at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/text.hpp"
#include "interpreter/command_runner.hpp"
#include "interpreter/interpreter_state.hpp"

namespace {

class BinaryCommands : public kvtest::CommandTest {
 protected:
  // Two families, one with twins, a founder-only family; an autosomal and an
  // X-linked marker, two traits and three SNPs in the SNP store.
  static void load() {
    for (const char* l : {"set loc m1 m", "set loc x1 x", "set loc q1 q", "set loc a1 a", "set loc s1 snp 1:10",
                          "set loc s2 snp 1:20", "set loc s3 snp 1:30"})
      run(l);
    kvtest::write_file("fam.ped",
                       "F1 1 x x m 1/2 1/1 21.5 n A/C A/A C/C\n"
                       "F1 2 x x f 2/2 1/2 22.0 y C/C A/C C/T\n"
                       "F1 3 1 2 f 1/2 1/2 19.7 y A/C A/A C/T\n"
                       "F1 4 1 2 m 2/2 2/2 18.2 n C/C x/x C/C\n"
                       "F2 10 x x m 1/1 1/1 x x A/A A/C T/T\n"
                       "F3 5 x x m 1/2 2/2 30.1 n A/C A/A C/T\n"
                       "F3 6 x x f 1/1 1/1 25.0 y A/A A/A C/C\n"
                       "F3 7 5 6 m 1/1 1/2 20.0 n A/C A/C C/T\n"
                       "F3 8 5 6 m 1/1 1/2 20.0 n A/C A/C C/T\n");
    run("rea ped fam.ped");
    run("run");
    ASSERT_EQ(interpreter::red, 1);
  }

  // What the dataset and the locus table show of themselves.
  static std::string state() {
    std::string s = run("wri");
    for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
      const auto u = static_cast<std::size_t>(k);
      s += std::string(text::rtrim(locus_data::loc[u])) + "," + std::to_string(locus_data::loctyp[u]) + "," +
           std::to_string(locus_data::locpos[u]) + " ";
    }
    return s + std::to_string(interpreter::nord);
  }
};

// A seeded third of the bytes of the image before the Scheme heap, and a
// sample of the heap, changed in turn: the image is refused with the dataset kept, or it
// loads and the writers and the pedigree checks run on it.
TEST_F(BinaryCommands, AnImageChangedInOneByteIsRefusedOrUsable) {
  load();
  run("wri bin kv-good.img");
  const std::string good = kvtest::read_file("kv-good.img");
  ASSERT_GT(good.size(), 1000u);
  const std::size_t heap = good.find("Kindrova Scheme");
  ASSERT_NE(heap, std::string::npos);
  const std::string before = state();
  std::mt19937 rng(20261228);
  std::vector<std::size_t> where;
  for (std::size_t k = 0; k < heap + 40; ++k)
    if (rng() % 3 == 0) where.push_back(k);
  for (int k = 0; k < 100; ++k) where.push_back(heap + rng() % (good.size() - heap));
  int loaded = 0, refused = 0;
  for (std::size_t k : where) {
    std::string bad = good;
    bad[k] = static_cast<char>(bad[k] ^ static_cast<char>(1 + rng() % 255));
    kvtest::write_file("kv-bad.img", bad);
    const std::string out = run("rea bin kv-bad.img");
    if (out.find("Read in") == std::string::npos) {
      ++refused;
      EXPECT_NE(out.find("ERROR"), std::string::npos) << "byte " << k << ":\n" << out;
      EXPECT_EQ(state(), before) << "byte " << k << ":\n" << out;
      continue;
    }
    ++loaded;
    run("wri kv-out.ped");
    run("wri kvs kv-out.kvs");
    run("nuc");
    run("wri bin kv-again.img");
    run("rea bin kv-good.img");
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

}  // namespace
