// The file dialog of the HEX and key files, and `FileName`, the name it shares between runs.
#pragma once

#include <string>

namespace tvm::ui {

struct UiContext;

// Name filters (display text and pattern pairs, the first preselected) and the suffix given to
// a name typed without one, for both kinds of file.
inline constexpr char kHexFileFilter[] = "Hex Files: (*.hex);;All Files: (*)";
inline constexpr char kKeyFileFilter[] = "Key Files: (*.txt);;All Files: (*)";
inline constexpr char kDefaultFileSuffix[] = "txt";

// `AskFileName` flags: bit 0 save dialog (else open), bit 1 HEX files (else key files).
enum AskFileFlags : int {
  kAskOpen = 0,
  kAskSave = 1,
  kAskHex = 2,
};

// `FileName`: the last name chosen in any file dialog, which the next one shows. A path in the
// file system's encoding, ready for the core's file functions.
struct FileName {
  std::string path;
};

// Asks for a file name; true when one was chosen, which is then in ui.fileName. On cancel
// ui.fileName keeps the previous name.
bool AskFileName(UiContext& ui, int flags);

}  // namespace tvm::ui
