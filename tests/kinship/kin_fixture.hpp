// The fixture of the kinship matrix tests: each test runs in a folder of
// its own (memo files and kinship files land in the current directory) and
// starts and ends without a matrix or memo.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "kinship/kinship_io.hpp"
#include "kinship/popgen_kinship.hpp"

namespace kin_fixture {

class In_own_folder : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("kintest_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    popgen_kinship::keep_kin = 0;
    kinship_io::discard_kin(-1);
  }
  void TearDown() override {
    popgen_kinship::keep_kin = 0;
    kinship_io::discard_kin(-1);
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path old_, dir_;
};

}  // namespace kin_fixture
