#include "keys/key_dialog.h"

#include <algorithm>
#include <cerrno>

#include "base/file_io.h"

namespace tvm {

namespace {

using namespace keys_ui;

constexpr int kPassMax = 255;

// Why a file read for loading is no key file to load, or nothing.
std::string Refusal(const WholeFile& file, const std::string& name) {
  if (file.error == ENOENT) return std::string(kKeyFileMissing);
  if (file.error == EFBIG || (file.error == 0 && KeyFileTooLong(file.bytes)))
    return std::string(kKeyFileTooLong);
  if (file.error != 0) return KeyFileReadError(name, file.error);
  return {};
}

}  // namespace

std::string KeyFileRefusal(bool save, const std::string& name) {
  if (save) {
    const FileTarget target = ResolveTarget(name);
    return target.error != 0 ? KeyFileWriteError(name, target.error) : std::string();
  }
  return Refusal(ReadRegularFile(name, kKeyFileMaxBytes), name);
}

// ---------------------------------------------------------------------------------------------
// The dialog

KeyDialogModel::KeyDialogModel(AccessKeys& keys, KeyDialogUi& ui) : keys_(keys), ui_(ui) {}

KeyDialogModel::~KeyDialogModel() { keys_.Detach(this); }

void KeyDialogModel::Open(uint8_t address) {
  rows_.clear();
  selected_ = -1;
  totalText_.clear();
  loaded_ = damaged_ = hidden_ = closed_ = false;
  DisableEditors();
  passLimit_ = 1;
  keys_.engine().session().linkFlags.Clear(LF_KEY_CAPTURE);
  keys_.Open(address, this);
  ui_.Refresh();
}

bool KeyDialogModel::IsEnabled(int control) const {
  switch (control) {
    case kKeyList:
    case kSaveFile:
    case kLoadFile:
    case kDeleteKey:
    case kDeleteAll:
      return loaded_ && !damaged_;
    case kLevel:
    case kLongCheck:
    case kRangeCheck:
    case kPassCheck:
      return editorsEnabled_;
    case kStartDate:
    case kStartTime:
    case kEndDate:
    case kEndTime:
      return editorsEnabled_ && rangeChecked_;
    case kPassEdit:
    case kPassUpDown:
      return editorsEnabled_ && passChecked_;
    default:
      return true;
  }
}

bool KeyDialogModel::IsChecked(int control) const {
  switch (control) {
    case kLongCheck:
      return longOpening_;
    case kRangeCheck:
      return rangeChecked_;
    case kPassCheck:
      return passChecked_;
    default:
      return false;
  }
}

void KeyDialogModel::DisableEditors() {
  editorsEnabled_ = false;
  level_ = -1;
  longOpening_ = rangeChecked_ = passChecked_ = false;
}

void KeyDialogModel::UpdateTotal() { totalText_ = std::to_string(rows_.size()); }

// ---------------------------------------------------------------------------------------------
// Steps

void KeyDialogModel::TableLoaded(const std::vector<KeyRow>& rows, bool empty) {
  rows_ = rows;
  selected_ = -1;
  loaded_ = true;
  if (!empty) UpdateTotal();
  ui_.Refresh();
  ui_.ShowRow(-1);
}

void KeyDialogModel::TableDamaged() {
  damaged_ = true;
  rows_.clear();
  ui_.ShowError(kKeyTableDamaged);
  ui_.Refresh();
}

void KeyDialogModel::TableNotVerified() {
  damaged_ = true;
  rows_.clear();
  ui_.ShowError(kKeyTableNotVerified);
  ui_.Refresh();
}

void KeyDialogModel::KeyPresented(uint32_t sortValue) {
  if (!loaded_ || hidden_ || closed_) return;
  int row = FindKeyRow(rows_, sortValue);
  if (row < 0) {
    rows_.push_back(NewKeyRow(sortValue));
    row = static_cast<int>(rows_.size()) - 1;
    UpdateTotal();
  }
  selected_ = row;
  LoadKeyEditors();
  ui_.Refresh();
  ui_.ShowRow(row);
}

void KeyDialogModel::SaveEnded(KeySaveOutcome outcome) {
  outcome_ = outcome;
  Done();
}

void KeyDialogModel::Done() {
  if (closed_) return;
  closed_ = true;
  keys_.Detach(this);
  ui_.Close();
}

// ---------------------------------------------------------------------------------------------
// The editors

void KeyDialogModel::Select(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) {
    selected_ = -1;
    DisableEditors();
  } else {
    selected_ = row;
    LoadKeyEditors();
  }
  ui_.Refresh();
}

void KeyDialogModel::LoadKeyEditors() {
  if (selected_ < 0) return;
  const KeyRow& row = rows_[static_cast<size_t>(selected_)];
  editorsEnabled_ = true;
  level_ = AccessLevelIndex(row.columns[kColumnLevel]);
  const LocalTime now = keys_.engine().clock().LocalNow();
  const std::string& range = row.columns[kColumnDateRange];
  rangeChecked_ = !range.empty();
  if (rangeChecked_) {
    const DateRange r = DateRangeFromText(range);
    const int century = now.year / 100 * 100;
    pickers_.startDate = ClampedDate({century + r.startYear, r.startMonth, r.startDay});
    pickers_.startHour = std::clamp(r.startHour, 0, 23);
    pickers_.endDate = ClampedDate({century + r.endYear, r.endMonth, r.endDay});
    pickers_.endHour = std::clamp(r.endHour, 0, 23);
  } else {
    pickers_.startDate = pickers_.endDate = ClampedDate({now.year, now.month, now.day});
    pickers_.startHour = 0;
    pickers_.endHour = 23;
  }
  const std::string& passes = row.columns[kColumnPasses];
  passChecked_ = !passes.empty();
  if (passChecked_) passLimit_ = std::clamp(KeyTextValue(passes).value_or(0), 0u, 255u);
  longOpening_ = !row.columns[kColumnLong].empty();
}

void KeyDialogModel::SetKeyCell(int column, std::string text) {
  if (selected_ < 0) return;
  rows_[static_cast<size_t>(selected_)].columns[static_cast<size_t>(column)] = std::move(text);
}

void KeyDialogModel::ChooseLevel(int index) {
  const auto levels = AccessLevelTexts();
  if (index < 0 || index >= static_cast<int>(levels.size())) return;
  level_ = index;
  SetKeyCell(kColumnLevel, std::string(levels[static_cast<size_t>(index)].text));
  ui_.Refresh();
}

void KeyDialogModel::SetLongOpening(bool on) {
  longOpening_ = on;
  SetKeyCell(kColumnLong, on ? "1" : "");
  ui_.Refresh();
}

void KeyDialogModel::ComposeRange(bool startChanged) {
  const ComposedDateRange composed =
      ComposeDateRange(pickers_, startChanged, keys_.engine().clock().LocalNow());
  pickers_ = composed.pickers;
  SetKeyCell(kColumnDateRange, composed.text);
}

void KeyDialogModel::SetRangeChecked(bool on) {
  rangeChecked_ = on;
  if (on) {
    ComposeRange(false);
  } else {
    SetKeyCell(kColumnDateRange, "");
  }
  ui_.Refresh();
}

void KeyDialogModel::SetStartDate(CalendarDate date) {
  pickers_.startDate = ClampedDate(date);
  ComposeRange(true);
  ui_.Refresh();
}

void KeyDialogModel::SetStartHour(int hour) {
  pickers_.startHour = std::clamp(hour, 0, 23);
  ComposeRange(true);
  ui_.Refresh();
}

void KeyDialogModel::SetEndDate(CalendarDate date) {
  pickers_.endDate = ClampedDate(date);
  ComposeRange(false);
  ui_.Refresh();
}

void KeyDialogModel::SetEndHour(int hour) {
  pickers_.endHour = std::clamp(hour, 0, 23);
  ComposeRange(false);
  ui_.Refresh();
}

void KeyDialogModel::SetPassChecked(bool on) {
  passChecked_ = on;
  SetKeyCell(kColumnPasses, on ? std::to_string(passLimit_) : "");
  ui_.Refresh();
}

void KeyDialogModel::SetPassLimit(int value) {
  passLimit_ = std::clamp(value, 0, kPassMax);
  if (passChecked_) SetKeyCell(kColumnPasses, std::to_string(passLimit_));
  ui_.Refresh();
}

void KeyDialogModel::DeleteKey() {
  if (!IsEnabled(kDeleteKey) || selected_ < 0) return;
  rows_.erase(rows_.begin() + selected_);
  selected_ = -1;
  DisableEditors();
  UpdateTotal();
  ui_.Refresh();
}

void KeyDialogModel::DeleteAll() {
  if (!IsEnabled(kDeleteAll)) return;
  rows_.clear();
  selected_ = -1;
  DisableEditors();
  UpdateTotal();
  ui_.Refresh();
}

// ---------------------------------------------------------------------------------------------
// Key files

void KeyDialogModel::SaveFile() {
  if (!IsEnabled(kSaveFile)) return;
  const std::optional<std::string> name = ui_.AskFileName(true);
  if (!name || name->empty()) return;
  // A folder, a device or a pipe is refused before the question; a link is written through.
  const FileTarget target = ResolveTarget(*name);
  if (target.error != 0) {
    ui_.ShowError(KeyFileWriteError(*name, target.error));
    return;
  }
  if (target.exists && !ui_.AskYesNo(kKeyFileExists, "", KeyMessageIcon::kQuestion)) return;
  // The list is put in order too; the selected key stays selected.
  const uint32_t selectedKey = selected_ >= 0 ? rows_[static_cast<size_t>(selected_)].sortValue : 0;
  SortKeyRows(rows_);
  if (selected_ >= 0) selected_ = FindKeyRow(rows_, selectedKey);
  ui_.Refresh();
  const std::optional<std::string> bytes = KeyFileBytes(rows_);
  if (!bytes) {
    ui_.ShowError(kKeyFileCannotWrite);
    return;
  }
  // The file holds the codes that open the doors: a new one is for its owner only.
  if (const int error = ReplaceFileContents(*name, *bytes, kKeyFileMode); error != 0)
    ui_.ShowError(KeyFileWriteError(*name, error));
}

void KeyDialogModel::LoadFile() {
  if (!IsEnabled(kLoadFile)) return;
  const std::optional<std::string> name = ui_.AskFileName(false);
  if (!name || name->empty()) return;
  const WholeFile file = ReadRegularFile(*name, kKeyFileMaxBytes);
  if (const std::string refused = Refusal(file, *name); !refused.empty()) {
    ui_.ShowError(refused);
    return;
  }
  const KeyFileLoad load = LoadKeyFile(file.bytes, rows_, [this](const std::string& keyText) {
    return ui_.AskYesNo(KeyReplaceQuestion(keyText), kKeyReplaceCaption, KeyMessageIcon::kWarning);
  });
  // The count shows the rows, also after a bad line (the rows before it stay).
  UpdateTotal();
  if (selected_ >= 0) LoadKeyEditors();
  ui_.Refresh();
  if (load.lastRow >= 0) ui_.ShowRow(load.lastRow);
  if (load.error != KeyFileError::kNone) ui_.ShowError(KeyFileMessage(load.error));
}

// ---------------------------------------------------------------------------------------------
// OK and Cancel

void KeyDialogModel::Ok() {
  if (closed_ || hidden_) return;
  Session& s = keys_.engine().session();
  s.linkFlags.Clear(LF_KEY_CAPTURE);
  if (!loaded_ || damaged_) {
    // Nothing was read that could be written back.
    Done();
    return;
  }
  const KeySaveOutcome started = keys_.Save(rows_);
  if (started == KeySaveOutcome::kNone) {
    // The rows do not fit: the message is shown and the dialog stays, with capture on again.
    s.linkFlags.Set(LF_KEY_CAPTURE);
    return;
  }
  outcome_ = started;
  if (started != KeySaveOutcome::kInProgress) {
    Done();
    return;
  }
  hidden_ = true;
  ui_.Hide();
}

void KeyDialogModel::Cancel() {
  if (hidden_) return;  // the save goes on; the dialog closes when it ends
  keys_.engine().session().linkFlags.Clear(LF_KEY_CAPTURE);
  Done();
}

}  // namespace tvm
