/*
 * Turns what was typed into device bytes, as a phone number or as SMS text; a refusal leaves the
 * earlier result untouched.
 */
#include "gsm/text_editor.h"

#include "gsm/device_text.h"
#include "gsm/gsm_numbers.h"
#include "gsm/sms_text.h"

namespace tvm::gsm {

std::string TextEditor::initial() const { return ToEditorLineBreaks(text_); }

std::optional<std::string> TextEditor::Accept(std::string_view utf8) {
  if (mode_ == Mode::kPhone) {
    const DeviceText number = DeviceFromUtf8(utf8);
    if (!number.ok || !ValidPhoneNumber(number.bytes)) return std::string(kBadPhoneNumber);
    result_ = number.bytes;
    return std::nullopt;
  }
  SmsTextCheck check = CheckSmsText(utf8);
  if (!check.ok) return check.message;
  result_ = std::move(check.bytes);
  // The cut counts bytes, one per Windows-1251 character: 200 typed letters leave 159.
  if (result_.size() > static_cast<size_t>(kEditorTextLimit)) result_.resize(kEditorTextLimit);
  return std::nullopt;
}

}  // namespace tvm::gsm
