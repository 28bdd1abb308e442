// libFuzzer target: arbitrary file contents through the key file reader, and arbitrary bytes as
// a key record with its group records through the row it is shown as and back.
// - The rows a file loads, saved and loaded again, are the same rows.
// - A record shown as a row, built back into a record and shown again gives the same row, and
//   building that row again gives the same record (decode, encode, decode is stable).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key_file.h"
#include "keys/key_record.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void CheckFile(std::string_view bytes) {
  std::vector<tvm::KeyRow> rows;
  tvm::LoadKeyFile(bytes, rows, [](const std::string&) { return true; });
  for (const tvm::KeyRow& row : rows)
    if (tvm::KeyTextValue(row.columns[tvm::kColumnKey]) != tvm::ByteReversed(row.sortValue))
      Fail("a loaded row's key text is not its sort value");
  const std::optional<std::string> saved = tvm::KeyFileBytes(rows);
  if (!saved) Fail("loaded rows cannot be saved");
  std::vector<tvm::KeyRow> again;
  const tvm::KeyFileLoad load = tvm::LoadKeyFile(*saved, again, nullptr);
  if (!rows.empty() && load.error != tvm::KeyFileError::kNone) Fail("a saved file does not load");
  if (again.size() != rows.size()) Fail("a saved file loads another number of rows");
  for (size_t i = 0; i < rows.size(); ++i)
    if (again[i].columns != rows[i].columns || again[i].sortValue != rows[i].sortValue)
      Fail("a saved file loads other rows");
}

void CheckRecord(const uint8_t* data) {
  tvm::KeyRecord record;
  std::copy(data, data + tvm::kKeyRecordBytes, record.bytes.begin());
  tvm::KeyGroups groups;
  std::copy(data + tvm::kKeyRecordBytes, data + tvm::kKeyRecordBytes + tvm::kKeyGroupsBytes,
            groups.bytes.begin());
  const tvm::ShownKey first = tvm::ShowKeyRow(record, groups);
  const tvm::EncodedKey encoded = tvm::EncodeKeyRow(first.row, groups);
  const tvm::ShownKey second = tvm::ShowKeyRow(encoded.record, groups);
  if (second.row.columns != first.row.columns || second.row.sortValue != first.row.sortValue)
    Fail("a record built from its row shows another row");
  const tvm::EncodedKey again = tvm::EncodeKeyRow(second.row, groups);
  if (again.record.bytes != encoded.record.bytes) Fail("the row builds another record");
  if (again.createdGroup >= 0) Fail("a group record was created twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckFile(std::string_view(reinterpret_cast<const char*>(data), size));
  if (size >= tvm::kKeyRecordBytes + tvm::kKeyGroupsBytes) CheckRecord(data);
  return 0;
}
