/*
 * Compares a device's memory with a HEX file and prints the differences as text or JSON. Verify
 * reads the file into an image with a map of the addresses it holds, finds the device, lets the
 * image flow for its type read the memory, and compares the two. After Setup succeeds, each way
 * out goes through Connection::End. A difference ends with 1 and an error with 2, so kExitFailure
 * from the connection is turned into 2 while its other statuses pass unchanged.
 */
#include "app/cli/verify_command.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/cli/connection.h"
#include "app/cli/usage.h"
#include "base/file_io.h"
#include "config/answering_flow_ui.h"
#include "config/hex_file.h"
#include "config/memory_image_flow.h"

namespace tvm::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kExitDifferent = 1;
constexpr int kExitError = 2;

// Bytes shown per run of differing addresses in the text (the JSON carries them all).
constexpr size_t kShownBytes = 16;

std::string_view SpaceName(MemorySpace space) {
  return space == MemorySpace::kExt ? "ExtMemory" : "ParamMemory";
}

// Stops at `count` or at the end of the bytes, whichever comes first: {0x0A, 0xFF} gives "0A FF".
std::string HexBytes(const std::vector<uint8_t>& bytes, size_t count) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < count; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", bytes[i]);
    if (!out.empty()) out += ' ';
    out += b;
  }
  return out;
}

// The last address is included: 3 bytes from 10 give "10..12", and a single byte gives "10". The
// run must hold at least one byte, or the last address would fall before the first.
std::string Range(const ImageDifference& d) {
  const int32_t last = d.first + static_cast<int32_t>(d.file.size()) - 1;
  return d.first == last ? std::to_string(d.first)
                         : std::to_string(d.first) + ".." + std::to_string(last);
}

// The file's image and which addresses its records hold: the file is read twice, over an image
// of zeros and one of 0xFF; an address that ends up alike in both is one the file holds.
struct FileImage {
  std::vector<uint8_t> bytes;
  std::vector<bool> held;
};

bool ReadFileImage(const std::string& name, FileImage& out) {
  std::vector<uint8_t> zeros(kImageBufferSize, 0x00);
  std::vector<uint8_t> ones(kImageBufferSize, 0xFF);
  int error = 0;
  HexReadResult read = ReadHexFile(name, ImageSpan(zeros.data(), kImageBufferSize), &error);
  if (read == HexReadResult::kRead)
    read = ReadHexFile(name, ImageSpan(ones.data(), kImageBufferSize), &error);
  switch (read) {
    case HexReadResult::kRead:
      break;
    case HexReadResult::kNoFile:
      Fail("Нет файла " + QuoteName(name));
      return false;
    case HexReadResult::kNotAFile:
    case HexReadResult::kUnreadable:
      Fail("Не могу прочитать файл " + QuoteName(name) + ": " +
           FileErrorText(error == EINVAL ? kNotRegularFile : error));
      return false;
    case HexReadResult::kFailed:
      Fail("Неверный НЕХ: " + QuoteName(name));
      return false;
  }
  // Addresses the file does not hold are 0 here, just like zeros it does hold; only `held` tells
  // them apart.
  out.bytes = zeros;
  out.held.resize(kImageBufferSize);
  // A record's byte 0x41 is 0x41 in both images, and a recorded 0x00 is 0x00 in both; an address
  // without a record stays 0x00 in one and 0xFF in the other.
  for (size_t i = 0; i < kImageBufferSize; ++i) out.held[i] = zeros[i] == ones[i];
  return true;
}

// Any type but kTypeZ90 is worded as the GSM module, so callers must have ruled out other types
// first.
std::string DeviceWords(uint8_t type, uint8_t address) {
  return std::string(type == kTypeZ90 ? "контроллера Z90" : "GSM модуля") + " по адресу " +
         std::to_string(address);
}

std::string ResultText(const std::vector<ImageDifference>& differences, uint8_t type,
                       uint8_t address, const std::string& file) {
  const std::string who = "Память " + DeviceWords(type, address);
  if (differences.empty()) return who + " совпадает с файлом " + QuoteName(file) + "\n";
  std::string text = who + " отличается от файла " + QuoteName(file) + ":\n";
  for (const ImageDifference& d : differences) {
    // The file's length decides the mark for both sides, which relies on the two runs being
    // equally long. A run of 20 bytes shows 16 and the mark, while Range still gives all 20
    // addresses.
    const std::string more = d.file.size() > kShownBytes ? " …" : "";
    text += std::string(SpaceName(d.space)) + ' ' + Range(d) + ": в файле " +
            HexBytes(d.file, kShownBytes) + more + ", в устройстве " +
            HexBytes(d.device, kShownBytes) + more + "\n";
  }
  return text;
}

std::string ResultJson(const std::vector<ImageDifference>& differences, uint8_t type,
                       uint8_t address, const std::string& file) {
  Json doc;
  doc["address"] = address;
  doc["device"] = type == kTypeZ90 ? "Z90" : "GSM";
  doc["file"] = file;
  doc["equal"] = differences.empty();
  Json list = Json::array();
  for (const ImageDifference& d : differences) {
    list.push_back({{"space", SpaceName(d.space)},
                    {"first", d.first},
                    {"last", d.first + static_cast<int32_t>(d.file.size()) - 1},
                    {"file", HexBytes(d.file, d.file.size())},
                    {"device", HexBytes(d.device, d.device.size())}});
  }
  doc["differences"] = std::move(list);
  // The file name may hold bytes that are not valid UTF-8. The default handler would throw on
  // them; `replace` writes a substitution character instead.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// A failed comparison: what the connection's end made of it, with its failure as an error.
int ErrorEnd(Connection& c) {
  const int status = c.End(false);
  return status == kExitFailure ? kExitError : status;
}

}  // namespace

int Verify(const Options& o) {
  // A negative address counts as not given.
  if (o.bus == BusKind::kNone || o.address < 0 || o.positional.size() != 1)
    return UsageError(o.command,
                      "Команде verify нужны ключ --address, ФАЙЛ и один из ключей --demo, --sim, "
                      "--port");
  const std::string& name = o.positional[0];
  if (name.empty()) return UsageError(o.command, "Команде verify нужно имя ФАЙЛА, а не пустая строка");
  // The file is read and judged before the bus is opened.
  FileImage file;
  if (!ReadFileImage(name, file)) return kExitError;
  // The type code is taken from address 254. The `held` test keeps the filler zero of a file
  // without that address from being judged as a type.
  const uint8_t fileType = file.bytes[254];
  if (!file.held[254] || (fileType != kTypeZ90 && fileType != kTypeGsm)) {
    Fail("НЕХ файл не для Z90 и не для GSM модуля: " + QuoteName(name));
    return kExitError;
  }

  const uint8_t address = static_cast<uint8_t>(o.address);
  Connection c;
  if (!c.Setup(o)) return kExitError;
  // Both types are accepted here although the file's type is known, so that a device of the other
  // type gets the more exact message below.
  const uint8_t type =
      c.OpenAndFind(address, {kTypeZ90, kTypeGsm}, "контроллер Z90 и не GSM модуль");
  if (type == kTypeNone) return ErrorEnd(c);
  if (type != fileType) {
    Fail(type == kTypeZ90 ? "НЕХ файл не для Z90" : "НЕХ файл не для GSM модуля");
    return ErrorEnd(c);
  }
  const ImageDevice device = type == kTypeZ90 ? ImageDevice::kZ90 : ImageDevice::kGsm;
  // The flow belongs to the connection's app, so it is used only while `c` lives.
  MemoryImageFlow& flow = type == kTypeZ90 ? c.app().z90Images() : c.app().gsmImages();
  AnsweringFlowUi ui(false, std::nullopt);
  ui.tell = [](std::string_view text, std::optional<bool>) { Fail(std::string(text)); };
  if (flow.Read(ui, address) != FlowStart::kStarted) return ErrorEnd(c);
  c.Run(
      [&] {
        flow.Poll();
        return !flow.saving();
      },
      c.bus().SearchLimitMs());
  // Still saving means that Run ended before the flow did. The time limit is blamed only when no
  // stop signal has come, as the signal would otherwise be the reason.
  if (flow.saving()) {
    flow.Cancel();
    if (StopSignal() == 0) Fail("Чтение памяти не завершилось за отведённое время");
  }
  // Checked before readImage() is used, so that an image from an unsuccessful read is not
  // compared.
  if (flow.saveOutcome() != SaveOutcome::kRead) return ErrorEnd(c);

  // `held` goes along so that the zeros filling the file's gaps can be told from its data.
  const std::vector<ImageDifference> differences = CompareWithFile(
      device, ConstImageSpan(file.bytes.data(), kImageBufferSize), file.held,
      ConstImageSpan(flow.readImage().data(), kImageBufferSize));
  const std::string text = o.json ? ResultJson(differences, type, address, name)
                                  : ResultText(differences, type, address, name);
  const bool printed = PrintResult(text);
  const int status = c.End(printed);
  // A failure to print or to close outranks the comparison: the status 1 is returned only when
  // everything else went well.
  if (status != kExitOk) return status == kExitFailure ? kExitError : status;
  return differences.empty() ? kExitOk : kExitDifferent;
}

}  // namespace tvm::cli
