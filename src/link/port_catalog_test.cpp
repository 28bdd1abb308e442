/*
 * Builds a small tree of device files, by-id links and UART types in a temporary directory, points
 * the scan options at it and checks which number each device gets. The real devices of the machine
 * therefore don't affect the results. Each test fills the tree before it calls Scan, which reads
 * it once per call.
 */
#include "link/port_catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace tvm {
namespace {

namespace fs = std::filesystem;

// A fake /dev and /sys in a temporary directory.
class PortCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scan reports by-id targets as canonical paths, so the root must be canonical too, or the
    // expected strings would differ where the temporary directory is itself a link. The process id
    // and test name keep parallel runs apart.
    root_ = fs::canonical(fs::temp_directory_path()) /
            ("tm_port_catalog_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(dev() / "serial" / "by-id");
    fs::create_directories(root_ / "sys");
    options_.devRoot = dev();
    options_.sysRoot = root_ / "sys";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path dev() const { return root_ / "dev"; }
  // An empty regular file is enough: the scan turns away directories but never opens a device.
  void Node(const std::string& name) { std::ofstream(dev() / name) << ""; }
  void UartType(const std::string& name, int type) {
    fs::create_directories(root_ / "sys" / "class" / "tty" / name);
    std::ofstream(root_ / "sys" / "class" / "tty" / name / "type") << type << "\n";
  }
  void ById(const std::string& name, const std::string& target) {
    // The target is relative to by-id, so ../../ttyUSB2 leads to dev/ttyUSB2. It need not exist,
    // which is how a dangling link is made.
    fs::create_symlink(fs::path("../..") / target, dev() / "serial" / "by-id" / name);
  }
  std::vector<std::string> Devices(const PortCatalog& catalog) const {
    std::vector<std::string> out;
    for (const PortEntry& e : catalog.entries()) out.push_back(e.device);
    return out;
  }
  std::string D(const std::string& name) const { return (dev() / name).string(); }

  fs::path root_;
  PortScanOptions options_;
};

TEST_F(PortCatalogTest, ListsExtrasDemoByIdThenFamiliesInNumericOrder) {
  for (const char* name : {"ttyS0", "ttyS1", "ttyS10", "ttyS2", "ttyS3", "ttyUSB0", "ttyUSB10",
                           "ttyUSB2", "ttyACM0", "ttyUSBx", "tty", "ttyS", "console"})
    Node(name);
  fs::create_directories(dev() / "ttyUSB7");  // a directory is no port
  UartType("ttyS3", 0);                       // no UART behind it
  // A type other than 0 keeps the port, and so does a missing type file, as with ttyS0.
  UartType("ttyS1", 4);
  ById("usb-Maker_Adapter_A1-if00-port0", "ttyUSB2");
  ById("usb-Gone_Adapter-if00-port0", "ttyUSB9");  // dangling
  // Extras are listed without checking that they exist. ttyUSB0 takes number 2 here and is dropped
  // as a duplicate when its family is reached.
  options_.extras = {"/dev/ttyTMextra", D("ttyUSB0")};
  options_.withDemo = true;

  PortCatalog catalog;
  catalog.Scan(options_);
  const std::vector<std::string> expected = {
      "/dev/ttyTMextra", D("ttyUSB0"),  PortCatalog::kDemoDevice,
      D("ttyUSB2"),      D("ttyUSB10"), D("ttyACM0"),
      D("ttyS0"),        D("ttyS1"),    D("ttyS2"),
      D("ttyS10"),
  };
  EXPECT_EQ(Devices(catalog), expected);

  EXPECT_EQ(catalog.ForNumber(1)->device, "/dev/ttyTMextra");
  EXPECT_EQ(catalog.ForNumber(4)->label, "usb-Maker_Adapter_A1-if00-port0");
  EXPECT_EQ(catalog.Describe(4), D("ttyUSB2") + " (usb-Maker_Adapter_A1-if00-port0)");
  EXPECT_EQ(catalog.Describe(3), "демо-шина");
  EXPECT_EQ(catalog.Describe(6), D("ttyACM0"));
  EXPECT_EQ(catalog.NumberOf(D("ttyS10")), 10);
  EXPECT_EQ(catalog.NumberOf("/dev/ttyTMnone"), 0);
  // 0, -1 and 50 are outside the range; 11 and 49 are inside it but beyond the ten entries.
  for (int number : {0, -1, 11, 49, 50}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(catalog.ForNumber(number), nullptr);
    EXPECT_EQ(catalog.Describe(number), "нет устройства");
  }

  // Scanning again gives the same numbers.
  catalog.Scan(options_);
  EXPECT_EQ(Devices(catalog), expected);
}

TEST_F(PortCatalogTest, KeepsAtMostFortyNineAndCopesWithAMissingTree) {
  for (int i = 0; i < 60; ++i) Node("ttyS" + std::to_string(i));
  PortCatalog catalog;
  catalog.Scan(options_);
  ASSERT_EQ(catalog.entries().size(), 49u);
  // Numbers start at 1 and names at ttyS0, so number 49 is ttyS48.
  EXPECT_EQ(catalog.ForNumber(49)->device, D("ttyS48"));
  EXPECT_EQ(catalog.ForNumber(50), nullptr);

  // Directories that can't be read count as empty instead of throwing. The same catalog is used
  // again, so its 49 old entries must go as well.
  PortScanOptions missing;
  missing.devRoot = root_ / "nothing-here";
  missing.sysRoot = root_ / "nothing-here";
  missing.withDemo = true;
  catalog.Scan(missing);
  ASSERT_EQ(catalog.entries().size(), 1u);
  EXPECT_EQ(catalog.ForNumber(1)->device, PortCatalog::kDemoDevice);
  EXPECT_EQ(catalog.ForNumber(2), nullptr);
}

}  // namespace
}  // namespace tvm
