// Output units that must not lose data: a file written whole replaces its
// target only when everything was written, and failed writes are reported.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundations/units.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int unit = 7;

struct Units : testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kv_units_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
  int entries() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
  }
};

TEST_F(Units, WholeFileReplacesItsTargetOnlyAtTheClose) {
  const std::string target = path("peds.txt");
  kvtest::write_file(target, "old contents\n");
  ::chmod(target.c_str(), 0640);
  ASSERT_EQ(units::open(unit, target, units::Status::whole), 0);
  units::write(unit, "new contents\n");
  units::flush(unit);
  EXPECT_EQ(kvtest::read_file(target), "old contents\n");
  EXPECT_EQ(units::name(unit), target);
  EXPECT_EQ(units::close(unit), 0);
  EXPECT_EQ(kvtest::read_file(target), "new contents\n");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), 1);  // no temporary file left
  // A new file is made the same way.
  const std::string fresh = path("fresh.txt");
  ASSERT_EQ(units::open(unit, fresh, units::Status::whole), 0);
  units::write(unit, "x\n");
  EXPECT_EQ(units::close(unit), 0);
  EXPECT_EQ(kvtest::read_file(fresh), "x\n");
  EXPECT_EQ(entries(), 2);
  // Through a symbolic link, the file it names is replaced.
  const std::string link = path("link.txt");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(units::open(unit, link, units::Status::whole), 0);
  units::write(unit, "via link\n");
  EXPECT_EQ(units::close(unit), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(kvtest::read_file(target), "via link\n");
}

TEST_F(Units, AReplacedFileIsGoneOnceTheNewOneHasItsName) {
  // Replaced again and again, one file is left; a reader of the old file
  // still reads the old contents.
  const std::string target = path("big.txt");
  kvtest::write_file(target, "first\n");
  for (const char* contents : {"second\n", "third\n"}) {
    FILE* reader = std::fopen(target.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(units::open(unit, target, units::Status::whole), 0);
    units::write(unit, contents);
    EXPECT_EQ(units::close(unit), 0);
    EXPECT_EQ(kvtest::read_file(target), contents);
    EXPECT_EQ(entries(), 1);
    char old[16] = {};
    EXPECT_GT(std::fread(old, 1, sizeof old - 1, reader), 0u);
    EXPECT_STRNE(old, contents);
    std::fclose(reader);
  }
}

TEST_F(Units, WholeFileThatCannotBeWrittenKeepsTheOldFile) {
  const std::string target = path("peds.txt");
  const std::string old(100, 'o');
  kvtest::write_file(target, old);
  // A child process with a file-size limit: the writes fail as on a full
  // disk.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {};
    lim.rlim_cur = lim.rlim_max = 4096;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    if (units::open(unit, target, units::Status::whole) != 0) ::_exit(2);
    for (int k = 0; k < 100; ++k) units::write(unit, std::string(1000, 'n'));
    ::_exit(units::close(unit) != 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported";
  EXPECT_EQ(kvtest::read_file(target), old);
  EXPECT_EQ(entries(), 1);
}

TEST_F(Units, FailedWritesAreReported) {
  // A device is written directly (it is never replaced by a file).
  if (::access("/dev/full", W_OK) == 0) {
    ASSERT_EQ(units::open(unit, "/dev/full", units::Status::whole), 0);
    units::write(unit, "data\n");
    units::flush(unit);
    EXPECT_TRUE(units::write_failed(unit));
    EXPECT_NE(units::close(unit), 0);
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  // A folder that does not exist: nothing is opened.
  EXPECT_NE(units::open(unit, path("nodir/x.txt"), units::Status::whole), 0);
  EXPECT_FALSE(units::is_open(unit));
  // A good plain file closes cleanly.
  ASSERT_EQ(units::open(unit, path("a.txt"), units::Status::replace), 0);
  units::write(unit, "a\n");
  EXPECT_FALSE(units::write_failed(unit));
  EXPECT_EQ(units::close(unit), 0);
}

}  // namespace
