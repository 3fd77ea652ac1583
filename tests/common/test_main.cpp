// Entry point of every unit-test executable.  CTest runs each test case as a
// process of its own, many at once; each process gets a fresh scratch folder
// as its working directory, so tests may create files by plain names without
// stepping on each other.  Run as one process (the whole binary, or a
// filter of several tests), each test still gets a fresh folder of its own
// inside it, so no test sees the files an earlier one left.  The folders are
// removed afterwards unless KV_KEEP_TESTDIR is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Moves each test into a new folder under the process's scratch folder and
// back out after it.
class Fresh_folder : public testing::EmptyTestEventListener {
 public:
  explicit Fresh_folder(std::string base) : base_(std::move(base)) {}

  void OnTestStart(const testing::TestInfo&) override {
    std::string dir = base_ + "/test-" + std::to_string(++count_);
    std::error_code ec;
    std::filesystem::create_directory(dir, ec);
    if (!ec && chdir(dir.c_str()) == 0) current_ = dir;
  }

  void OnTestEnd(const testing::TestInfo&) override {
    if (current_.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(base_, ec);
    if (!std::getenv("KV_KEEP_TESTDIR")) std::filesystem::remove_all(current_, ec);
    current_.clear();
  }

 private:
  std::string base_;
  std::string current_;
  long count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string base = std::filesystem::current_path().string() + "/kvtest-XXXXXX";
  std::string dir;
  if (char* d = mkdtemp(base.data())) {
    dir = d;
    if (chdir(dir.c_str()) != 0) dir.clear();
  }
  if (!dir.empty()) testing::UnitTest::GetInstance()->listeners().Append(new Fresh_folder(dir));
  int rc = RUN_ALL_TESTS();
  if (!dir.empty() && !std::getenv("KV_KEEP_TESTDIR")) {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(dir, ec);
  }
  return rc;
}
