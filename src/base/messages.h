// The pieces every message for the user is built from: a file or device name quoted as the user
// gave it, and the cause of a failed system call in the program's language.
#pragma once

#include <string>
#include <string_view>

namespace tvm {

// «NAME»: a file or device name as given, in the quotes of the program's messages; control
// characters and bytes that are not UTF-8 are shown escaped (OneLineText).
std::string QuoteName(std::string_view name);

// What an errno value means for the user ("нет прав доступа", "нет места на диске", ...).
std::string ErrnoText(int error);

}  // namespace tvm
