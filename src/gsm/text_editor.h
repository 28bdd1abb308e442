// The editor of one SMS text or one phone number without its window: the text it starts with
// and the check of what OK takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvm::gsm {

// The controls of the text and number editor dialog.
namespace text_edit_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kTextEdit = 4002;
}  // namespace text_edit_ui

class TextEditor {
 public:
  enum class Mode { kText, kPhone };
  TextEditor(Mode mode, std::string_view initialUtf8) : mode_(mode), text_(initialUtf8) {}

  Mode mode() const { return mode_; }
  // The text the edit starts with (UTF-8, LF line breaks).
  std::string initial() const;
  // OK with the edit's text: nothing when accepted (result() holds it), else the message the
  // dialog shows while it stays open with the text as typed.
  std::optional<std::string> Accept(std::string_view utf8);
  // Windows-1251: the number, or the text (at most 159 characters, line breaks CR LF).
  const std::string& result() const { return result_; }

 private:
  Mode mode_;
  std::string text_;
  std::string result_;
};

}  // namespace tvm::gsm
