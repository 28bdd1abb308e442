/*
 * Turns key list rows into the bytes of a key file and merges such bytes back into rows. A load
 * cuts the bytes at each LF, has ParseLine check the line as a whole, and only then touches the
 * caller's rows, finding known keys through a map from sort value to row index. Rows merged before
 * a bad line stay, so a result can carry an error and counts of changes together. The code works
 * on memory alone and keeps no state between calls; its error texts take an error number that the
 * caller got from its own file access.
 */
#include "keys/key_file.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "base/file_io.h"
#include "base/messages.h"
#include "base/windows1251.h"
#include "engine/memory_map.h"

namespace tvm {

namespace {

constexpr int kFields = kKeyColumnCount;
// The header writes the table start and the record size as plain numbers; this ties them to the
// memory map, so a change there stops the build instead of leaving a stale limit.
static_assert(kKeyFileMaxKeys ==
              static_cast<size_t>((kImageBufferSize - z90::kKeyTableStart) / z90::kKeyRecordSize));

// The last two texts are not in the level table, but NewKeyRow and ShowKeyRow put them into rows.
// Without them here, a saved list holding such a key could not be loaded again.
bool LevelTextKnown(std::string_view text) {
  return AccessLevelIndex(text) >= 0 || text == kNewKeyText || text == kNoLevelText;
}

bool PassLimitValid(std::string_view text) {
  if (text.empty()) return true;
  // The length test comes first and keeps std::stoi within its range. It also refuses "0255",
  // while "007" passes.
  if (text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return false;
  return std::stoi(std::string(text)) <= 255;
}

// A line of text holds no control characters but the tab.
bool Printable(std::string_view line) {
  return std::none_of(line.begin(), line.end(), [](char c) {
    // Where char is signed, a Cyrillic byte such as 0xC2 would be negative and count as a control
    // character without this cast.
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
}

// The fields can be partly filled when `error` is set; use them only with kNone.
struct ParsedLine {
  KeyFileError error = KeyFileError::kNone;
  std::string keyText;  // field 1 as in the file
  uint32_t displayValue = 0;
  std::array<std::string, kFields> fields;  // UTF-8
};

// One line of the file (Windows-1251, without its line end).
ParsedLine ParseLine(std::string_view line) {
  ParsedLine parsed;
  if (line.find(';') == std::string_view::npos) {
    parsed.error = KeyFileError::kNoKeys;
    return parsed;
  }
  // Set in advance, so that each early return below reports a bad line; only the last step clears
  // it.
  parsed.error = KeyFileError::kNotKeyFile;
  if (line.size() > kKeyFileMaxLine) return parsed;
  size_t at = 0;
  for (int f = 0; f < kFields; ++f) {
    const size_t semicolon = line.find(';', at);
    // Every field needs its own closing semicolon, so "3;Вход;;;" fails at the fifth.
    if (semicolon == std::string_view::npos) return parsed;
    const std::string_view field = line.substr(at, semicolon - at);
    const std::optional<std::string> text = Windows1251ToUtf8(field);
    if (!text || !Printable(field)) return parsed;
    parsed.fields[static_cast<size_t>(f)] = *text;
    at = semicolon + 1;
  }
  // Reading stops after the digits: "123(0x7b)" and "123" both give 123, and the part in brackets
  // is not compared.
  const std::optional<uint32_t> value = KeyTextValue(parsed.fields[kColumnKey]);
  const std::string& range = parsed.fields[kColumnDateRange];
  const std::string& longOpening = parsed.fields[kColumnLong];
  if (!value || !LevelTextKnown(parsed.fields[kColumnLevel]) ||
      (!range.empty() && !ParseDateRangeText(range)) ||
      !PassLimitValid(parsed.fields[kColumnPasses]) || !(longOpening.empty() || longOpening == "1"))
    return parsed;
  parsed.keyText = parsed.fields[kColumnKey];
  parsed.displayValue = *value;
  parsed.error = KeyFileError::kNone;
  return parsed;
}

}  // namespace

std::string KeyReplaceQuestion(std::string_view keyText) {
  std::string text = "Ключ ";
  text += keyText;
  text += " уже имеется. Перезаписать ?";
  return text;
}

std::string KeyFileReadError(const std::string& name, int error) {
  return "Не могу прочитать файл " + QuoteName(name) + ": " + FileErrorText(error);
}

std::string KeyFileWriteError(const std::string& name, int error) {
  return std::string(kKeyFileCannotWrite) + " " + QuoteName(name) + ": " + FileErrorText(error);
}

std::optional<std::string> KeyFileBytes(const std::vector<KeyRow>& rows) {
  std::string out;
  for (const KeyRow& row : rows) {
    for (const std::string& column : row.columns) {
      const std::optional<std::string> bytes = Utf8ToWindows1251(column);
      // One character outside the code page gives up the whole result, so no partial file can come
      // out.
      if (!bytes) return std::nullopt;
      out += *bytes;
      out += ';';
    }
    out += "\r\n";
  }
  return out;
}

std::string_view KeyFileMessage(KeyFileError error) {
  switch (error) {
    case KeyFileError::kNone:
      return {};
    case KeyFileError::kNoKeys:
      return kKeyFileNoKeys;
    case KeyFileError::kNotKeyFile:
      return kKeyFileNotKeys;
  }
  return {};
}

KeyFileLoad LoadKeyFile(std::string_view bytes, std::vector<KeyRow>& rows,
                        const std::function<bool(const std::string& keyText)>& replace) {
  KeyFileLoad load;
  if (bytes.empty()) {
    load.error = KeyFileError::kNoKeys;
    return load;
  }
  // The row of each key, for a lookup per line that does not grow with the list.
  std::unordered_map<uint32_t, int> rowOf;
  rowOf.reserve(rows.size());
  // emplace keeps the first entry, so of rows with equal sort values the first is the one found,
  // as in FindKeyRow.
  for (size_t i = 0; i < rows.size(); ++i) rowOf.emplace(rows[i].sortValue, static_cast<int>(i));
  size_t at = 0;
  while (at < bytes.size()) {
    ++load.line;
    size_t end = bytes.find('\n', at);
    const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    // A line of CR LF alone becomes empty here, has no semicolon and ends the load with kNoKeys.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = next;

    const ParsedLine parsed = ParseLine(line);
    if (parsed.error != KeyFileError::kNone) {
      load.error = parsed.error;
      return load;
    }
    const uint32_t sortValue = ByteReversed(parsed.displayValue);
    const auto known = rowOf.find(sortValue);
    int row = known == rowOf.end() ? -1 : known->second;
    if (row < 0) {
      KeyRow added;
      added.sortValue = sortValue;
      added.columns = parsed.fields;
      added.columns[kColumnKey] = KeyCodeText(parsed.displayValue);
      rows.push_back(std::move(added));
      row = static_cast<int>(rows.size()) - 1;
      // A key that comes twice in one file is then known at its second line and leads to the
      // question, not to a second row.
      rowOf.emplace(sortValue, row);
      ++load.appended;
    } else if (replace && replace(parsed.keyText)) {
      KeyRow& existing = rows[static_cast<size_t>(row)];
      for (int c = kColumnLevel; c < kFields; ++c)
        existing.columns[static_cast<size_t>(c)] = parsed.fields[static_cast<size_t>(c)];
      // This byte was read from a controller for the old row and the file does not carry it;
      // EncodeKeyRow would write it back for a row without a level.
      existing.byte4AsRead = 0;
      ++load.replaced;
    } else {
      ++load.kept;
      // Skips the assignment below, so `lastRow` names only a row that was added or replaced.
      continue;
    }
    load.lastRow = row;
  }
  return load;
}

bool KeyFileTooLong(std::string_view bytes) {
  size_t lines = 0;
  for (size_t at = 0; at < bytes.size(); ++lines) {
    // Reached only when another line starts after kKeyFileMaxKeys of them, so a file of exactly
    // that many lines passes and the rest of a longer one is not scanned.
    if (lines == kKeyFileMaxKeys) return true;
    const size_t end = bytes.find('\n', at);
    at = end == std::string_view::npos ? bytes.size() : end + 1;
  }
  return false;
}

void SortKeyRows(std::vector<KeyRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const KeyRow& a, const KeyRow& b) { return a.sortValue < b.sortValue; });
}

int FindKeyRow(const std::vector<KeyRow>& rows, uint32_t sortValue) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].sortValue == sortValue) return static_cast<int>(i);
  return -1;
}

}  // namespace tvm
