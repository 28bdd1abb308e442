// Key files: a key list as text, one line per key with the five column texts of the key list,
// each followed by ";", in the Windows-1251 code page with CR LF line ends, in ascending order
// of the keys' sort values. Loading adds the keys of a file to the rows of the key list (a key
// already there is replaced only when the user says so); it never reaches the controller.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/memory_images.h"
#include "keys/key_record.h"

namespace tvm {

inline constexpr std::string_view kKeyFileExists = "Такой файл уже имеется. Перезаписать ?";
inline constexpr std::string_view kKeyFileCannotWrite = "Не могу записать файл";
inline constexpr std::string_view kKeyFileMissing = "Нет файла";
inline constexpr std::string_view kKeyFileNoKeys = "Нет ключей";
inline constexpr std::string_view kKeyFileNotKeys = "Не файл ключей";
inline constexpr std::string_view kKeyReplaceCaption = "Внимание !";
// "Ключ " + key text + " уже имеется. Перезаписать ?"
std::string KeyReplaceQuestion(std::string_view keyText);

// The longest line a key file may have, without its line end.
inline constexpr size_t kKeyFileMaxLine = 159;

// The most keys any controller's table holds: its 12-byte records from address 3070 up to the
// end of the largest memory the program reads. A key file with more lines is no key file, and one
// longer than that many lines of the longest length is refused before it is read whole.
inline constexpr size_t kKeyFileMaxKeys = (kImageBufferSize - 3070) / 12;
inline constexpr size_t kKeyFileMaxBytes = kKeyFileMaxKeys * (kKeyFileMaxLine + 2);
static_assert(kKeyFileMaxKeys == 21589, "the number in kKeyFileTooLong");
inline constexpr std::string_view kKeyFileTooLong =
    "Файл длиннее любой таблицы ключей: в контроллере помещается не больше 21589 ключей";
// A new key file is for its owner only (0600): it holds the codes that open the doors. A file
// that is replaced keeps its permissions.
inline constexpr unsigned kKeyFileMode = 0600;
// "Не могу прочитать файл «NAME»: cause" and "Не могу записать файл «NAME»: cause".
std::string KeyFileReadError(const std::string& name, int error);
std::string KeyFileWriteError(const std::string& name, int error);

// The whole file for `rows` in their order; nothing when a text holds a character the code
// page does not have (the rows of the key list never do).
std::optional<std::string> KeyFileBytes(const std::vector<KeyRow>& rows);

// How a load ended.
enum class KeyFileError {
  kNone,
  kNoKeys,      // "Нет ключей": an empty file, or a line without ";"
  kNotKeyFile,  // "Не файл ключей": a line that is not a key line
};
std::string_view KeyFileMessage(KeyFileError error);

struct KeyFileLoad {
  KeyFileError error = KeyFileError::kNone;
  int line = 0;  // the line (from 1) the error is in
  int appended = 0;
  int replaced = 0;
  int kept = 0;     // keys already in the list that the user chose to keep
  int lastRow = -1; // the row changed last (to scroll into view)
};

// Reads the key lines of `bytes` into `rows`, in file order, up to the first bad line. A line
// ends at LF (a CR before it belongs to the line end); a last line without one counts too. A key
// line is checked whole before any row changes: a key code (a decimal number, -2^31 .. 2^32 - 1,
// anything after it ignored), a level text, a date range text or nothing, a pass limit of
// 0..255 or nothing, "1" or nothing, each followed by ";"; what follows the fifth ";" is ignored.
// A key already in the rows is replaced (columns 1 to 4) only when `replace` (given the file's key
// text) says yes; a new key is appended with its KeyCodeText.
KeyFileLoad LoadKeyFile(std::string_view bytes, std::vector<KeyRow>& rows,
                        const std::function<bool(const std::string& keyText)>& replace);

// Whether `bytes` has more lines than kKeyFileMaxKeys (counted as LoadKeyFile counts them).
bool KeyFileTooLong(std::string_view bytes);

// Sorts rows by their sort value, ascending and unsigned; rows of equal value keep their order.
void SortKeyRows(std::vector<KeyRow>& rows);
// The row whose sort value is `sortValue`; -1 when there is none.
int FindKeyRow(const std::vector<KeyRow>& rows, uint32_t sortValue);

}  // namespace tvm
