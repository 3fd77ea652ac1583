// Entry point of every unit-test executable.  CTest runs each test case as a
// process of its own, many at once; each process gets a fresh scratch folder
// as its working directory, so tests may create files by plain names without
// stepping on each other.  The folder is removed afterwards unless
// KV_KEEP_TESTDIR is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string base = std::filesystem::current_path().string() + "/kvtest-XXXXXX";
  std::string dir;
  if (char* d = mkdtemp(base.data())) {
    dir = d;
    if (chdir(dir.c_str()) != 0) dir.clear();
  }
  int rc = RUN_ALL_TESTS();
  if (!dir.empty() && !std::getenv("KV_KEEP_TESTDIR")) {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(dir, ec);
  }
  return rc;
}
