// `verify`: a Z90's or GSM module's memory against a HEX file, on the demo bus in virtual time.
// The real executable, no shell between; the files are made by save-hex of the same bus and
// changed through the program's own HEX reader and writer.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/hex_file.h"
#include "config/memory_image_flow.h"
#include "testing/cli_process.h"
#include "testing/folder_test.h"

namespace {

using namespace std::chrono_literals;
using tvm::testing::CliResult;

class VerifyCommand : public tvm::testing::FolderTest {
 protected:
  VerifyCommand() : FolderTest("tm_cli_verify_") {}

  static CliResult Run(const std::vector<std::string>& args) {
    return tvm::testing::RunCli(TM_CLI_PATH, args, 120s);
  }
  // save-hex of the demo device at `address` into `name`.
  std::string Saved(int address, const std::string& name) const {
    const CliResult saved =
        Run({"save-hex", "--demo", "--address", std::to_string(address), At(name)});
    EXPECT_EQ(saved.status, 0) << saved.err;
    return At(name);
  }
  // A copy of the file `from` with the bytes `changes` (address: value) as `name`.
  std::string Changed(const std::string& from, tvm::ImageDevice device,
                      const std::map<int, uint8_t>& changes, const std::string& name) const {
    std::vector<uint8_t> image(tvm::kImageBufferSize, 0);
    EXPECT_EQ(tvm::ReadHexFile(from, tvm::ImageSpan(image.data(), tvm::kImageBufferSize)),
              tvm::HexReadResult::kRead);
    for (const auto& [at, value] : changes) image[at] = value;
    std::ofstream(At(name), std::ios::binary)
        << tvm::BuildHexFile(device, tvm::ConstImageSpan(image.data(), tvm::kImageBufferSize));
    return At(name);
  }
};

TEST_F(VerifyCommand, EqualAfterASaveOfTheSameDevice) {
  for (const auto& [address, kind] : {std::pair{5, "контроллера Z90"}, {12, "GSM модуля"}}) {
    const std::string file = Saved(address, "same_" + std::to_string(address) + ".hex");
    const CliResult run = Run({"verify", "--demo", "--address", std::to_string(address), file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Память " + std::string(kind) + " по адресу " + std::to_string(address) +
                           " совпадает с файлом «" + file + "»\n");
    EXPECT_EQ(run.err, "");
  }
}

// The differing addresses, run by run, with the space a load writes them through and both
// values; bytes a load does not write from the file (or that do not keep the file's value while
// the program is connected) are never a difference.
TEST_F(VerifyCommand, DifferencesAreNamedWithSpaceAddressesAndBothValues) {
  const std::string z90 = Saved(5, "z90.hex");
  const std::string gsm = Saved(12, "gsm.hex");
  std::vector<uint8_t> device(tvm::kImageBufferSize, 0);
  ASSERT_EQ(tvm::ReadHexFile(z90, tvm::ImageSpan(device.data(), tvm::kImageBufferSize)),
            tvm::HexReadResult::kRead);
  auto hex = [](uint8_t b) {
    char s[3];
    std::snprintf(s, sizeof s, "%02X", b);
    return std::string(s);
  };
  const uint8_t b300 = device[300], b301 = device[301], b302 = device[302];
  const uint8_t b48 = device[48];

  struct Case {
    std::string file;
    int status;
    std::string out;  // the lines after the first
  } cases[] = {
      {Changed(z90, tvm::ImageDevice::kZ90,
               {{300, static_cast<uint8_t>(b300 ^ 1)},
                {301, static_cast<uint8_t>(b301 ^ 0x80)},
                {302, static_cast<uint8_t>(b302 + 1)},
                {48, static_cast<uint8_t>(b48 ^ 0xFF)}},
               "z90_changed.hex"),
       1,
       "ParamMemory 48: в файле " + hex(b48 ^ 0xFF) + ", в устройстве " + hex(b48) +
           "\nParamMemory 300..302: в файле " + hex(b300 ^ 1) + " " + hex(b301 ^ 0x80) + " " +
           hex(static_cast<uint8_t>(b302 + 1)) + ", в устройстве " + hex(b300) + " " + hex(b301) +
           " " + hex(b302) + "\n"},
      // The memory size code and version byte (251..255), GSM polling, SMS sending and the GSM
      // module's address (59..61), and 541..573 are not compared.
      {Changed(z90, tvm::ImageDevice::kZ90,
               {{252, 0}, {255, 0}, {59, 7}, {60, 7}, {61, 7}, {545, 0x42}}, "z90_unwritten.hex"),
       0, ""},
      {Changed(gsm, tvm::ImageDevice::kGsm, {{100, 0x5A}, {1000, 0x5A}, {252, 0x5A}},
               "gsm_changed.hex"),
       1, "ParamMemory 100: в файле 5A, в устройстве FF\nExtMemory 1000: в файле 5A, в "
          "устройстве FF\n"},
  };
  for (const Case& c : cases) {
    const bool z = c.file.find("z90") != std::string::npos;
    const CliResult run = Run({"verify", "--demo", "--address", z ? "5" : "12", c.file});
    EXPECT_EQ(run.status, c.status) << c.file << ": " << run.err;
    const std::string head = std::string("Память ") + (z ? "контроллера Z90 по адресу 5" :
                                                             "GSM модуля по адресу 12");
    if (c.status == 0) {
      EXPECT_EQ(run.out, head + " совпадает с файлом «" + c.file + "»\n") << c.file;
    } else {
      EXPECT_EQ(run.out, head + " отличается от файла «" + c.file + "»:\n" + c.out) << c.file;
    }
  }
  // The GSM bytes the demo module holds as FF are FF in its saved file too.
  std::vector<uint8_t> gsmImage(tvm::kImageBufferSize, 0);
  ASSERT_EQ(tvm::ReadHexFile(gsm, tvm::ImageSpan(gsmImage.data(), tvm::kImageBufferSize)),
            tvm::HexReadResult::kRead);
  EXPECT_EQ(gsmImage[100], 0xFF);
  EXPECT_EQ(gsmImage[1000], 0xFF);

  // --json: every difference with all its bytes.
  const CliResult json = Run({"verify", "--demo", "--address", "5", "--json", cases[0].file});
  EXPECT_EQ(json.status, 1) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["equal"], false);
  EXPECT_EQ(doc["device"], "Z90");
  ASSERT_EQ(doc["differences"].size(), 2u);
  EXPECT_EQ(doc["differences"][1]["space"], "ParamMemory");
  EXPECT_EQ(doc["differences"][1]["first"], 300);
  EXPECT_EQ(doc["differences"][1]["last"], 302);
  EXPECT_EQ(doc["differences"][1]["device"], hex(b300) + " " + hex(b301) + " " + hex(b302));
}

// No comparison made: exit 2 with the cause on standard error and nothing on standard output.
// A file that is no memory image is refused before the bus is opened (here a port that does
// not exist would otherwise be the error).
TEST_F(VerifyCommand, ErrorsExitTwoWithTheirCause) {
  const std::string z90 = Saved(5, "z90.hex");
  std::ofstream(At("bad.hex")) << ":10000000FFFF\r\n";
  std::ofstream(At("z7100.hex")) << ":0100FE0026DB\r\n";  // not a Z90's nor a GSM module's
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"verify", "--demo", "--address", "7", z90}, "По адресу 7 ни одно устройство не ответило"},
      {{"verify", "--demo", "--address", "20", z90},
       "Устройство по адресу 20 не контроллер Z90 и не GSM модуль"},
      {{"verify", "--demo", "--address", "12", z90}, "НЕХ файл не для GSM модуля"},
      {{"verify", "--port", "/dev/nonexistent-tty", "--address", "5", At("bad.hex")},
       "Неверный НЕХ: «" + At("bad.hex") + "»"},
      {{"verify", "--port", "/dev/nonexistent-tty", "--address", "5", At("none.hex")},
       "Нет файла «" + At("none.hex") + "»"},
      {{"verify", "--port", "/dev/nonexistent-tty", "--address", "5", At("z7100.hex")},
       "НЕХ файл не для Z90 и не для GSM модуля"},
      {{"verify", "--port", "/dev/nonexistent-tty", "--address", "5", z90}, "Порт не открыт"},
      {{"verify", "--demo", z90}, "Команде verify нужны ключ --address, ФАЙЛ"},
      {{"verify", "--demo", "--address", "5", ""}, "Команде verify нужно имя ФАЙЛА"},
  };
  for (const Case& c : cases) {
    const CliResult run = Run(c.args);
    EXPECT_EQ(run.status, 2) << c.args.back() << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.args.back();
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << c.args.back() << ": " << run.err;
  }
}

// A Z90 that stores ParamMemory 300 wrong whenever a write covers it, and acknowledges as always:
// load-hex with verification finds it by the read back, writes the chunk once more, and fails
// naming the controller, the address, what was written and what it holds; without verification
// the load "succeeds", as nothing on the wire tells.
TEST_F(VerifyCommand, LoadHexIntoAControllerThatStoresAByteWrongFailsOnlyWithVerification) {
  const std::string file = Saved(5, "z90.hex");
  std::vector<uint8_t> image(tvm::kImageBufferSize, 0);
  ASSERT_EQ(tvm::ReadHexFile(file, tvm::ImageSpan(image.data(), tvm::kImageBufferSize)),
            tvm::HexReadResult::kRead);
  nlohmann::json scene =
      nlohmann::json::parse(Read(std::string(TM_RESOURCE_DIR) + "/demo_scene.json"));
  bool found = false;
  for (auto& device : scene["devices"]) {
    if (device["address"] != 5) continue;
    device["corrupt_write"] = {{"space", "param"}, {"address", 300}};
    found = true;
  }
  ASSERT_TRUE(found);
  std::ofstream(At("corrupt.json")) << scene.dump();
  char written[3], held[3];
  std::snprintf(written, sizeof written, "%02X", image[300]);
  std::snprintf(held, sizeof held, "%02X", image[300] ^ 1);

  struct Case {
    std::vector<std::string> mode;
    int status;
  } cases[] = {
      {{"--verify"}, 1}, {{"--fast"}, 1}, {{}, 0}, {{"--fast", "--no-verify"}, 0}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"load-hex", "--sim", At("corrupt.json"), "--address", "5",
                                     "--yes", file};
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    const CliResult run = Run(args);
    const std::string mode = c.mode.empty() ? "default" : c.mode[0] + " " + c.mode.back();
    EXPECT_EQ(run.status, c.status) << mode << ": " << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.err.find("Проверка"), std::string::npos) << mode << ": " << run.err;
      continue;
    }
    EXPECT_NE(run.err.find("Проверка записи: контроллер Z90 05(0x05), ParamMemory "),
              std::string::npos)
        << mode << ": " << run.err;
    EXPECT_NE(run.err.find("Адреса 300: записано " + std::string(written) + ", в устройстве " +
                           held),
              std::string::npos)
        << mode << ": " << run.err;
    EXPECT_NE(run.err.find(std::string(tvm::kNotVerifiedOnLoad)), std::string::npos) << run.err;
  }
}

}  // namespace
