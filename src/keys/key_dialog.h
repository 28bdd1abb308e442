// The key dialog (1016 "Ключи") without its window: the key list with its five columns, the
// editors of the selected key (level, long opening, date range with its four pickers, pass
// limit), key capture while the dialog waits, deleting keys, the key files behind "Сохранить
// ключи" and "Загрузить ключи", and "OK", which hands the rows to the save sequence and keeps
// the dialog open, hidden, until that ends. The window mirrors this model; the headless key
// commands drive it without one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/access_keys.h"
#include "keys/key_dates.h"
#include "keys/key_file.h"
#include "keys/key_record.h"

namespace tvm {

namespace keys_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kLongCheck = 4048;      // check box
inline constexpr int kDeleteKey = 4087;      // button
inline constexpr int kStartDate = 4090;      // date picker
inline constexpr int kStartTime = 4092;      // time picker
inline constexpr int kPassEdit = 4107;       // digits-only edit
inline constexpr int kPassUpDown = 4108;     // its up-down
inline constexpr int kKeyList = 4113;        // list view
inline constexpr int kHint = 4132;           // static text
inline constexpr int kLevel = 4140;          // drop-down list
inline constexpr int kDeleteAll = 4141;      // button
inline constexpr int kEndDate = 4144;        // date picker
inline constexpr int kPassCheck = 4145;      // check box
inline constexpr int kEndTime = 4146;        // time picker
inline constexpr int kRangeCheck = 4147;     // check box
inline constexpr int kTotalLabel = 4150;     // static text
inline constexpr int kTotal = 4151;          // read-only number edit
inline constexpr int kLoadFile = 4153;       // button
inline constexpr int kSaveFile = 4154;       // button
}  // namespace keys_ui

enum class KeyMessageIcon { kQuestion, kWarning, kError };

// What the model needs from its window (or from the headless command that drives it).
class KeyDialogUi {
 public:
  virtual ~KeyDialogUi() = default;
  // A box with Yes and No; true only for Yes. An empty caption: the system's default caption.
  virtual bool AskYesNo(std::string_view text, std::string_view caption, KeyMessageIcon icon) = 0;
  // An error box (error icon, default caption).
  virtual void ShowError(std::string_view text) = 0;
  // The file dialog for key files; nothing when cancelled.
  virtual std::optional<std::string> AskFileName(bool save) = 0;
  // The model changed: show it again.
  virtual void Refresh() {}
  // Bring row `row` into view and give the list the focus.
  virtual void ShowRow(int /*row*/) {}
  // "OK" handed the rows over: hide the dialog (it stays open until the save ends).
  virtual void Hide() {}
  // End the dialog.
  virtual void Close() {}
};

class KeyDialogModel final : public KeyTableListener {
 public:
  KeyDialogModel(AccessKeys& keys, KeyDialogUi& ui);
  ~KeyDialogModel() override;
  KeyDialogModel(const KeyDialogModel&) = delete;
  KeyDialogModel& operator=(const KeyDialogModel&) = delete;

  // Initialisation: disabled list and editors, the reads queued for the Z90 at `address`.
  void Open(uint8_t address);

  // User actions.
  void Select(int row);  // -1: no row selected
  void ChooseLevel(int index);
  void SetLongOpening(bool on);
  void SetRangeChecked(bool on);
  // A picker changed: kStartDate, kStartTime (start) or kEndDate, kEndTime (end). Times are given
  // by their hour.
  void SetStartDate(CalendarDate date);
  void SetStartHour(int hour);
  void SetEndDate(CalendarDate date);
  void SetEndHour(int hour);
  void SetPassChecked(bool on);
  void SetPassLimit(int value);  // the up-down and its edit, held within 0..255
  void DeleteKey();
  void DeleteAll();
  void SaveFile();
  void LoadFile();
  // "OK": the save sequence starts (the dialog hides), or the dialog closes at once.
  void Ok();
  void Cancel();

  // KeyTableListener.
  void TableLoaded(const std::vector<KeyRow>& rows, bool empty) override;
  void TableDamaged() override;
  void TableNotVerified() override;
  void KeyPresented(uint32_t sortValue) override;
  void SaveEnded(KeySaveOutcome outcome) override;

  // What the window shows.
  const std::vector<KeyRow>& rows() const { return rows_; }
  int selected() const { return selected_; }
  // "Всего ключей": empty until the table is loaded with keys (or a key is added).
  const std::string& totalText() const { return totalText_; }
  bool IsEnabled(int control) const;
  bool IsChecked(int control) const;
  int levelIndex() const { return level_; }  // -1: no entry selected
  const DateRangePickers& pickers() const { return pickers_; }
  int passLimit() const { return passLimit_; }
  bool loaded() const { return loaded_; }
  bool damaged() const { return damaged_; }
  bool hidden() const { return hidden_; }
  bool closed() const { return closed_; }
  KeySaveOutcome outcome() const { return outcome_; }
  AccessKeys& keys() { return keys_; }

 private:
  void LoadKeyEditors();
  void DisableEditors();
  void SetKeyCell(int column, std::string text);
  void ComposeRange(bool startChanged);
  void UpdateTotal();
  void Done();

  AccessKeys& keys_;
  KeyDialogUi& ui_;
  std::vector<KeyRow> rows_;
  int selected_ = -1;
  std::string totalText_;
  bool loaded_ = false;
  bool damaged_ = false;
  bool hidden_ = false;
  bool closed_ = false;
  KeySaveOutcome outcome_ = KeySaveOutcome::kNone;

  bool editorsEnabled_ = false;
  int level_ = -1;
  bool longOpening_ = false;
  bool rangeChecked_ = false;
  DateRangePickers pickers_;
  bool passChecked_ = false;
  int passLimit_ = 1;
};

// The message "Сохранить ключи" (`save`) or "Загрузить ключи" would show for the file `name`
// itself, whatever the keys: a folder, a device, a pipe, a link loop, a file that is missing, too
// long or cannot be read. Empty when the file can be used.
std::string KeyFileRefusal(bool save, const std::string& name);

}  // namespace tvm
