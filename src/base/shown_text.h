// Text that reaches the user's terminal from outside the program: what devices store (SMS texts,
// phone numbers, group names), the names of files and the words given on the command line. A
// control character in such a text could move the cursor, clear the screen or retitle the
// terminal, and bytes that are not UTF-8 would garble the line, so they are shown escaped:
// a control character (C0, DEL, C1) as \uXXXX, a byte that is no part of a UTF-8 character as
// \xHH. Everything else passes unchanged. The \uXXXX form is also a valid JSON escape of the
// same character, so a JSON document passed through stays the same document.
#pragma once

#include <string>
#include <string_view>

namespace tvm {

// A text for a terminal: line breaks and tabs stay, every other control character and every
// byte outside UTF-8 is escaped.
std::string TerminalText(std::string_view text);

// A text shown inside one line (a name, a device's text): line breaks and tabs are escaped too.
std::string OneLineText(std::string_view text);

// Whether `text` is valid UTF-8 without control characters other than line breaks and tabs.
bool IsTerminalText(std::string_view text);

}  // namespace tvm
