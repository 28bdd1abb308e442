// Whether a message for the user is in the program's one language: Russian words, and Latin
// letters only in names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvm::testing {

// The words of `line` that break its language: every Latin word that is not a name when the
// line has Russian words, or the whole line when it has none. Names are the text in «» and in
// double quotes, options (-h, --demo), paths, file and JSON names (with / . [ or _), names with
// a digit or in capitals (Z90, GSM, JSON, SIGINT, COM) and the program's name and commands
// (tuvik-mirtan, scan, ...), which `commands` lists.
std::vector<std::string> ForeignWords(std::string_view line,
                                      const std::vector<std::string>& commands = {});

}  // namespace tvm::testing
