#include "keys/view/key_dialog_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>

#include "ui/controls.h"
#include "ui/file_name.h"
#include "ui/notify.h"
#include "ui/text_fit.h"
#include "ui_keys_dialog.h"

namespace tvm {

namespace {

using namespace keys_ui;

// The editors disabled while no key is selected, and the controls that follow the model.
constexpr int kEnabledControls[] = {kKeyList,  kSaveFile,   kLoadFile,  kDeleteKey, kDeleteAll,
                                    kLevel,    kLongCheck,  kRangeCheck, kPassCheck, kStartDate,
                                    kStartTime, kEndDate,   kEndTime,   kPassUpDown};
// Texts as wide as the widest a column shows, so that the list has its width before the table
// arrives: a key code with its hex form, and a date range with its hours.
constexpr int kTotalDigits = 5;  // "Всего ключей": up to 2474 keys, with room to spare
constexpr char kKeySample[] = "-0000000000(0x00000000)";
constexpr char kRangeSample[] = "с 00.00.00 00:00:00 по 00.00.00 00:00:00";

// A picker or the pass limit that shows nothing: its special text, shown at its lowest value.
// Before the table arrives and while a field is disabled it shows no value, so that it never
// shows one of another key.
const QString kBlank = QStringLiteral(" ");

template <typename Box>
void ShowBlank(Box* box, bool blank) {
  box->setSpecialValueText(blank ? kBlank : QString());
}
void SetPicker(QDateEdit* picker, QDate value) { ui::SetPickerDate(picker, value); }
void SetPicker(QTimeEdit* picker, QTime value) { ui::SetPickerTime(picker, value); }

QDate DateOf(const CalendarDate& d) { return QDate(d.year, d.month, d.day); }
CalendarDate CalendarOf(QDate d) { return {d.year(), d.month(), d.day()}; }

ui::BoxIcon BoxIconOf(KeyMessageIcon icon) {
  switch (icon) {
    case KeyMessageIcon::kQuestion:
      return ui::BoxIcon::kQuestion;
    case KeyMessageIcon::kWarning:
      return ui::BoxIcon::kWarning;
    case KeyMessageIcon::kError:
      break;
  }
  return ui::BoxIcon::kError;
}

}  // namespace

KeyDialog::KeyDialog(ui::UiContext& ui, AccessKeys& keys, uint8_t address, QWidget* owner)
    : QDialog(owner), ui_(ui), model_(keys, *this) {
  ui::LoadTemplate<Ui::KeysDialog>(this);
  ui::AttachUpDownEdits(this);
  ui::FitEditToDigits(ui::Control<QLineEdit>(this, kTotal), kTotalDigits);
  list_ = ui::Control<QTreeWidget>(this, kKeyList);
  auto* combo = ui::Control<QComboBox>(this, kLevel);
  for (const AccessLevel& level : AccessLevelTexts()) combo->addItem(ui::Utf8(level.text));
  combo->setCurrentIndex(-1);
  // A picker reports its date or hour when the user has finished typing it (Enter, leaving the
  // field, or a step with the arrows), not at every digit: the range composed from it may move
  // the pickers, which would garble a date still being typed.
  for (int id : {kStartDate, kStartTime, kEndDate, kEndTime})
    ui::Control<QDateTimeEdit>(this, id)->setKeyboardTracking(false);
  list_->header()->setSectionsClickable(false);
  SetColumnWidths();
  RefreshEditors();
  ConnectControls();
  model_.Open(address);
}

KeyDialog::~KeyDialog() = default;

void KeyDialog::SetColumnWidths() {
  // Each column as wide as its texts, the level's as its widest level; the fifth, the
  // long-opening mark, is not shown.
  QString widestLevel;
  const QFontMetrics fm = list_->fontMetrics();
  for (const AccessLevel& level : AccessLevelTexts()) {
    const QString text = ui::Utf8(level.text);
    if (fm.horizontalAdvance(text) > fm.horizontalAdvance(widestLevel)) widestLevel = text;
  }
  std::vector<ui::ColumnFit> columns(kKeyColumnCount);
  columns[0].sample = QString::fromUtf8(kKeySample);
  columns[1].sample = widestLevel;
  columns[2].sample = QString::fromUtf8(kRangeSample);
  columns[kColumnLong].hidden = true;
  ui::FitColumns(list_, columns);
}

void KeyDialog::ConnectControls() {
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (filling_) return;
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    model_.Select(selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front()));
  });
  ui::OnUserSelect(ui::Control<QComboBox>(this, kLevel),
                   [this](int index) { model_.ChooseLevel(index); });
  auto* longCheck = ui::Control<QCheckBox>(this, kLongCheck);
  ui::OnUserClick(longCheck, [this, longCheck] { model_.SetLongOpening(longCheck->isChecked()); });
  auto* range = ui::Control<QCheckBox>(this, kRangeCheck);
  ui::OnUserClick(range, [this, range] { model_.SetRangeChecked(range->isChecked()); });
  auto* passes = ui::Control<QCheckBox>(this, kPassCheck);
  ui::OnUserClick(passes, [this, passes] { model_.SetPassChecked(passes->isChecked()); });
  auto* spin = ui::Control<QSpinBox>(this, kPassUpDown);
  ui::OnTextChange(spin, [this, spin] {
    if (!filling_) model_.SetPassLimit(spin->value());
  });
  auto* startDate = ui::Control<QDateEdit>(this, kStartDate);
  ui::OnUserPick(startDate, [this, startDate] { model_.SetStartDate(CalendarOf(startDate->date())); });
  auto* startTime = ui::Control<QTimeEdit>(this, kStartTime);
  ui::OnUserPick(startTime, [this, startTime] { model_.SetStartHour(startTime->time().hour()); });
  auto* endDate = ui::Control<QDateEdit>(this, kEndDate);
  ui::OnUserPick(endDate, [this, endDate] { model_.SetEndDate(CalendarOf(endDate->date())); });
  auto* endTime = ui::Control<QTimeEdit>(this, kEndTime);
  ui::OnUserPick(endTime, [this, endTime] { model_.SetEndHour(endTime->time().hour()); });
  ui::OnUserClick(ui::Control<QPushButton>(this, kDeleteKey), [this] { model_.DeleteKey(); });
  ui::OnUserClick(ui::Control<QPushButton>(this, kDeleteAll), [this] { model_.DeleteAll(); });
  ui::OnUserClick(ui::Control<QPushButton>(this, kSaveFile), [this] { model_.SaveFile(); });
  ui::OnUserClick(ui::Control<QPushButton>(this, kLoadFile), [this] { model_.LoadFile(); });
  ui::OnUserClick(ui::Control<QPushButton>(this, kOk), [this] { model_.Ok(); });
  ui::OnUserClick(ui::Control<QPushButton>(this, kCancel), [this] { model_.Cancel(); });
}

void KeyDialog::reject() { model_.Cancel(); }

// ---------------------------------------------------------------------------------------------
// Showing the model

void KeyDialog::RefreshList() {
  const std::vector<KeyRow>& rows = model_.rows();
  while (list_->topLevelItemCount() > static_cast<int>(rows.size()))
    delete list_->takeTopLevelItem(list_->topLevelItemCount() - 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(i));
    if (item == nullptr) item = new QTreeWidgetItem(list_);
    for (int c = 0; c < kKeyColumnCount; ++c) {
      const QString text = ui::Utf8(rows[i].columns[static_cast<size_t>(c)]);
      if (item->text(c) != text) item->setText(c, text);
    }
    item->setData(0, Qt::UserRole, QVariant::fromValue<quint32>(rows[i].sortValue));
  }
  const int selected = model_.selected();
  QTreeWidgetItem* current = selected >= 0 ? list_->topLevelItem(selected) : nullptr;
  if (current == nullptr) {
    list_->clearSelection();
  } else if (!current->isSelected() || list_->currentItem() != current) {
    list_->setCurrentItem(current);
  }
}

void KeyDialog::Refresh() {
  filling_ = true;
  RefreshList();
  SetColumnWidths();
  for (int id : kEnabledControls) ui::Control<QWidget>(this, id)->setEnabled(model_.IsEnabled(id));
  for (int id : {kLongCheck, kRangeCheck, kPassCheck})
    ui::Control<QCheckBox>(this, id)->setChecked(model_.IsChecked(id));
  ui::Control<QComboBox>(this, kLevel)->setCurrentIndex(model_.levelIndex());
  RefreshEditors();
  ui::Control<QLineEdit>(this, kTotal)->setText(ui::Utf8(model_.totalText()));
  filling_ = false;
}

void KeyDialog::RefreshEditors() {
  // An enabled field shows the model's value; a disabled one (no key selected, the table not
  // yet read, the limit switched off) shows nothing. Called with the fields' enabled states
  // already set.
  const DateRangePickers& p = model_.pickers();
  const auto show = [](auto* picker, auto value, auto blankValue) {
    const bool shown = picker->isEnabled();
    ShowBlank(picker, !shown);
    SetPicker(picker, shown ? value : blankValue);
  };
  auto* startDate = ui::Control<QDateEdit>(this, kStartDate);
  show(startDate, DateOf(p.startDate), startDate->minimumDate());
  auto* startTime = ui::Control<QTimeEdit>(this, kStartTime);
  show(startTime, QTime(p.startHour, 0, 0), startTime->minimumTime());
  auto* endDate = ui::Control<QDateEdit>(this, kEndDate);
  show(endDate, DateOf(p.endDate), endDate->minimumDate());
  auto* endTime = ui::Control<QTimeEdit>(this, kEndTime);
  show(endTime, QTime(p.endHour, 59, 59), endTime->minimumTime());
  auto* spin = ui::Control<QSpinBox>(this, kPassUpDown);
  const bool passShown = spin->isEnabled();
  ShowBlank(spin, !passShown);
  const int pass = passShown ? model_.passLimit() : spin->minimum();
  if (spin->value() != pass) spin->setValue(pass);
}

void KeyDialog::ShowRow(int row) {
  list_->setFocus();
  if (QTreeWidgetItem* item = row >= 0 ? list_->topLevelItem(row) : nullptr)
    list_->scrollToItem(item);
}

void KeyDialog::Hide() {
  // Out of sight but still modal, so that nothing else is started while the keys are written;
  // hiding it would end its modal run.
  setEnabled(false);
  setWindowOpacity(0.0);
  move(-10000 - width(), -10000 - height());
}

void KeyDialog::Close() {
  if (closing_) return;
  closing_ = true;
  done(kOk);
}

// ---------------------------------------------------------------------------------------------
// Boxes and files

bool KeyDialog::AskYesNo(std::string_view text, std::string_view caption, KeyMessageIcon icon) {
  return ui_.host.AskYesNo(ui::Utf8(text), ui::Utf8(caption), BoxIconOf(icon));
}

void KeyDialog::ShowError(std::string_view text) { ui_.host.ShowError(ui::Utf8(text)); }

std::optional<std::string> KeyDialog::AskFileName(bool save) {
  if (!ui::AskFileName(ui_, save ? ui::kAskSave : ui::kAskOpen)) return std::nullopt;
  return ui_.fileName.path;
}

void RunKeyDialog(ui::UiContext& ui, AccessKeys& keys, uint8_t address, QWidget* owner) {
  if (keys.state() == AccessKeys::State::kSaving) return;  // a save still runs
  KeyDialog dialog(ui, keys, address, owner);
  if (!dialog.model().closed()) ui.host.RunModal(dialog);
}

}  // namespace tvm
