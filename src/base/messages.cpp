/*
 * Builds the two pieces of a user message that need wording: a quoted name and the cause of a
 * failed call. The name is escaped before the quotes go round it, so a line break inside it cannot
 * split the message. The error code comes in as an argument and errno itself is not read here, so
 * a later call that changes errno cannot alter the text.
 */
#include "base/messages.h"

#include <cerrno>

#include "base/shown_text.h"

namespace tvm {

std::string QuoteName(std::string_view name) { return "«" + OneLineText(name) + "»"; }

std::string ErrnoText(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "нет прав доступа";
    case ENOENT:
      return "нет такого файла или папки";
    case ENOTDIR:
      return "часть пути не является папкой";
    case EISDIR:
      return "это папка";
    case ENOSPC:
      return "нет места на диске";
    case EDQUOT:
      return "превышена квота диска";
    case EROFS:
      return "файловая система только для чтения";
    case EIO:
      return "ошибка ввода-вывода";
    case ELOOP:
      return "слишком много символических ссылок";
    case ENAMETOOLONG:
      return "слишком длинное имя";
    case EBUSY:
      return "устройство занято";
    case ENXIO:
    case ENODEV:
      return "нет такого устройства";
    // Terminal calls such as tcgetattr give ENOTTY for a descriptor that is no terminal, hence the
    // wording about a serial port.
    case ENOTTY:
      return "не последовательный порт";
    case EMFILE:
    case ENFILE:
      return "открыто слишком много файлов";
    case EEXIST:
      return "файл уже существует";
    case EFBIG:
      return "файл слишком велик";
    case EPIPE:
      return "канал закрыт читающей стороной";
    case EINVAL:
      return "недопустимый аргумент";
    case EAGAIN:
      return "ресурс временно недоступен";
    case EINTR:
      return "прервано сигналом";
    default:
      // A code without a case keeps its number, so the cause can still be looked up.
      return "системная ошибка " + std::to_string(error);
  }
}

}  // namespace tvm
