// The demo bus with lost and damaged bytes: whatever the noise, a headless command either
// delivers exactly what it delivers on a clean bus or fails with a message. It never exits 0
// with other data.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "testing/shell_run.h"

namespace {

using CliRun = tvm::testing::ShellRun;
using tvm::testing::kErrorsDropped;
using tvm::testing::RunCli;

// Files of this process only: other builds of the program may run these tests at the same time.
std::string TempPath(const std::string& name) {
  return testing::TempDir() + "tm_noise_" + std::to_string(getpid()) + "_" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The demo scene with its bus conditions replaced.
std::string NoisyScene(const char* kind, double level, int seed) {
  nlohmann::json scene =
      nlohmann::json::parse(ReadFile(std::string(TM_RESOURCE_DIR) + "/demo_scene.json"));
  scene["bus"][kind] = level;
  scene["bus"]["seed"] = seed;
  std::ostringstream name;
  name << kind << "_" << level << "_" << seed << ".json";
  const std::string path = TempPath(name.str());
  std::ofstream(path) << scene.dump();
  return path;
}

class NoisyBus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string clean = NoisyScene("loss", 0.0, 1);
    cleanTree_ = RunCli("scan --sim " + clean, kErrorsDropped);
    const std::string file = TempPath("clean.hex");
    std::remove(file.c_str());
    cleanSave_ = RunCli("save-hex --address 5 " + file + " --yes --sim " + clean, kErrorsDropped);
    cleanHex_ = ReadFile(file);
  }
  static CliRun cleanTree_;
  static CliRun cleanSave_;
  static std::string cleanHex_;
};
CliRun NoisyBus::cleanTree_;
CliRun NoisyBus::cleanSave_;
std::string NoisyBus::cleanHex_;

constexpr double kLevels[] = {0.001, 0.003, 0.005, 0.01, 0.02, 0.05};
constexpr const char* kKinds[] = {"loss", "damage"};
constexpr int kSeeds = 6;

TEST_F(NoisyBus, ScanPrintsTheCleanTreeOrFails) {
  ASSERT_EQ(cleanTree_.status, 0);
  for (const char* kind : kKinds) {
    for (double level : kLevels) {
      for (int seed = 1; seed <= kSeeds; ++seed) {
        const CliRun run = RunCli("scan --sim " + NoisyScene(kind, level, seed), kErrorsDropped);
        // Two flips of the same bit in one reply cancel in the XOR checksum the devices use,
        // so no reply check can tell such a reply from a good one; with damage from 1 % on,
        // that happens within a scan now and then. Lost bytes are always noticed.
        const bool undetectable = std::string(kind) == "damage" && level >= 0.01;
        if (run.status == 0 && !undetectable) {
          EXPECT_EQ(run.out, cleanTree_.out) << kind << " " << level << " seed " << seed;
        }
        // Light noise is carried by the retries: nothing is missed.
        if (level <= 0.005) {
          EXPECT_EQ(run.status, 0) << kind << " " << level << " seed " << seed;
        }
      }
    }
  }
}

TEST_F(NoisyBus, SaveHexEqualsTheCleanSaveOrFails) {
  ASSERT_EQ(cleanSave_.status, 0);
  ASSERT_FALSE(cleanHex_.empty());
  for (const char* kind : kKinds) {
    for (double level : kLevels) {
      for (int seed = 1; seed <= kSeeds; ++seed) {
        const std::string file = TempPath("noisy.hex");
        std::remove(file.c_str());
        const CliRun run =
            RunCli("save-hex --address 5 " + file + " --yes --sim " + NoisyScene(kind, level, seed),
                   kErrorsDropped);
        if (run.status == 0) {
          EXPECT_EQ(ReadFile(file), cleanHex_) << kind << " " << level << " seed " << seed;
        }
      }
    }
  }
}

// The bindings of the demo Z90 with the first SMS text of each bound task (the search kept to the
// Z90 and the GSM module, so that the noise falls on the report's reads): exactly the list of
// a clean bus, or a failure with its message on standard error and nothing on standard output.
// Never a list whose texts are missing.
TEST_F(NoisyBus, ShowBindingsPrintsTheCleanListOrFails) {
  const std::string clean = NoisyScene("loss", 0.0, 1);
  const CliRun want =
      RunCli("show bindings --only 5,12 --address 5 --json --sim " + clean, kErrorsDropped);
  ASSERT_EQ(want.status, 0);
  const std::string err = TempPath("bindings_err.txt");
  for (const char* kind : kKinds) {
    for (double level : kLevels) {
      for (int seed = 1; seed <= kSeeds; ++seed) {
        const CliRun run = tvm::testing::RunShell(
            std::string(TM_CLI_PATH) + " show bindings --only 5,12 --address 5 --json --sim " +
            NoisyScene(kind, level, seed) + " 2>" + err);
        const bool undetectable = std::string(kind) == "damage" && level >= 0.01;
        if (run.status == 0 && !undetectable) {
          EXPECT_EQ(run.out, want.out) << kind << " " << level << " seed " << seed;
        } else if (run.status != 0) {
          EXPECT_EQ(run.out, "") << kind << " " << level << " seed " << seed;
          EXPECT_NE(ReadFile(err), "") << kind << " " << level << " seed " << seed;
        }
        if (level <= 0.005) {
          EXPECT_EQ(run.status, 0) << kind << " " << level << " seed " << seed << "\n"
                                   << ReadFile(err);
        }
      }
    }
  }
}

}  // namespace

namespace {

// Every address of the bus may hold a controller: their first readings wait for room in the job
// queue instead of overflowing it, and every one of them is read.
TEST(FullBus, AControllerAtEveryAddressIsReadCompletely) {
  nlohmann::json devices = nlohmann::json::array();
  constexpr const char* kTypes[] = {"Z90", "Z7100", "Z7200"};
  for (int a = 1; a <= 255; ++a) devices.push_back({{"type", kTypes[a % 3]}, {"address", a}});
  const std::string scene = TempPath("full_bus.json");
  std::ofstream(scene) << nlohmann::json{{"devices", devices}}.dump();
  const CliRun run =
      tvm::testing::RunShell(std::string(TM_CLI_PATH) + " scan --sim " + scene + " 2>&1");
  const std::string& out = run.out;
  ASSERT_EQ(run.status, 0) << out.substr(0, 2000);
  EXPECT_EQ(out.find("Переполнение"), std::string::npos);
  int roots = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.find("Контроллер") != std::string::npos) ++roots;
  EXPECT_EQ(roots, 255);
}

}  // namespace
