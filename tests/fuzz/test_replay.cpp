// Replays the fuzz targets' inputs with the normal compiler: every input
// stored under tests/fuzz/<target>/ (inputs that once made a reader fail,
// kept so that it never fails again), or, for a target with none stored
// yet, its seed corpus under fuzz/corpus/<target>/.  An input passes when
// the target comes back from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets.hpp"

namespace {

std::vector<std::filesystem::path> inputs_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzReplay : public ::testing::TestWithParam<kv_fuzz::Named_target> {};

TEST_P(FuzzReplay, EveryStoredInputComesBack) {
  const kv_fuzz::Named_target target = GetParam();
  const std::string name(target.name);
  std::vector<std::filesystem::path> files =
      inputs_in(std::filesystem::path(KV_TEST_DATA) / name);
  if (files.empty()) files = inputs_in(std::filesystem::path(KV_FUZZ_ROOT) / "corpus" / name);
  ASSERT_FALSE(files.empty()) << "no inputs for target " << name;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(file.string());
    EXPECT_EQ(target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kv_fuzz::all_targets),
                         [](const ::testing::TestParamInfo<kv_fuzz::Named_target>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
