// The phone and text choice of the GSM module without its window (the dialog "Выбор телефона и
// текста SMS"): the phone book entries and the SMS texts in use, with those of the current pair
// selected. Opening reads the text slots not in the cache one after the other
// (GsmStep::kGsmTextSlotRead); added and changed numbers and texts are written at once.
#pragma once

#include <string_view>
#include <vector>

#include "gsm/gsm_state.h"
#include "gsm/gsm_steps.h"

namespace tvm::gsm {

// The controls of the phone and text choice dialog.
namespace picker_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAddText = 4084;
inline constexpr int kTextList = 4134;
inline constexpr int kChangeText = 4135;
inline constexpr int kAddPhone = 4136;
inline constexpr int kChangePhone = 4137;
inline constexpr int kPhoneList = 4139;
}  // namespace picker_ui

class PickerListener {
 public:
  virtual ~PickerListener() = default;
  virtual void ListsChanged() = 0;
};

class PhoneTextPicker {
 public:
  PhoneTextPicker(Engine& engine, GsmState& state) : engine_(engine), s_(state) {}

  // Opening: reads the text slots not in the cache one after the other.
  void Open();
  void Close() { listener_ = nullptr; }
  void SetListener(PickerListener* listener) { listener_ = listener; }
  void TextSlotRead();  // GsmStep::kGsmTextSlotRead
  bool loading() const { return reads_.Waiting(); }

  const std::vector<ListItem>& phones() const { return phones_; }
  const std::vector<ListItem>& texts() const { return texts_; }
  // The item data to select in each list (the current pair's indexes); -1 none.
  int selectedPhone() const { return selectedPhone_; }
  int selectedText() const { return selectedText_; }

  bool Online() const;
  // Texts "Добавить": the slot an added text goes to; -1 when nothing happens.
  int SlotForNewText() const;
  // The editor closed with OK on `text` (Windows-1251): stores it into `slot` and writes it.
  // An added empty text is not written; a changed one is stored as an empty text in use.
  void StoreText(int slot, std::string_view text, bool added);
  // Phones "Добавить": the entry an added number goes to; -1 when nothing happens.
  int EntryForNewPhone() const;
  // The editor closed with OK on a number: stores it into phone book entry `entry` and writes
  // it (when the module is online).
  void StorePhone(int entry, std::string_view number);
  // OK: the pair takes the selected items (-1: no row selected).
  void Ok(int phoneItem, int textItem);

  void Refresh();

 private:
  void ReadNextSlot();

  Engine& engine_;
  GsmState& s_;
  PickerListener* listener_ = nullptr;
  std::vector<ListItem> phones_, texts_;
  int selectedPhone_ = -1;
  int selectedText_ = -1;
  int reading_ = -1;
  PendingReads reads_;
  CachedTextRead textIn_;
};

}  // namespace tvm::gsm
