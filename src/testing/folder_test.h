// A test fixture with a folder of its own under the test temporary folder (named after the
// fixture and the process, so that test programs running at once keep apart): empty at the
// start of each test, removed at its end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tvm::testing {

class FolderTest : public ::testing::Test {
 protected:
  explicit FolderTest(const std::string& prefix)
      : dir(std::filesystem::path(::testing::TempDir()) / (prefix + std::to_string(getpid()))) {}
  void SetUp() override {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string At(const std::string& name) const { return (dir / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  const std::filesystem::path dir;
};

}  // namespace tvm::testing
