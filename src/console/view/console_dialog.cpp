/*
 * Keeps the controls of the dialog in step with a ConsoleParams model. User actions go to the
 * model, and Refresh copies the model's state back into the controls. The constructor sets up the
 * controls and registers the dialog as the model's view before it opens the model, so the steps
 * that the reads fill in reach OnConsoleStepFilled and refresh the window. Detach ends that link
 * when the dialog closes or is destroyed.
 */
#include "console/view/console_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "tree/device_tree.h"
#include "ui/controls.h"
#include "ui/notify.h"
#include "ui/text_fit.h"
#include "ui_console_dialog.h"

namespace tvm {

using namespace console_ui;

ConsoleDialog::ConsoleDialog(ui::UiContext& ui, ConsoleParams& model, const DeviceTreeModel& tree,
                             uint8_t address, QWidget* owner)
    : QDialog(owner), ui_(ui), model_(model) {
  ui::LoadTemplate<Ui::ConsoleDialog>(this);
  ui::AttachUpDownEdits(this);
  SetUpGroupList();
  ConnectControls();
  model_.SetView(this);
  attached_ = true;
  model_.Open(address, tree);
  Refresh();
}

// A dialog may be destroyed without having been closed; the model would then keep a pointer to a
// view that no longer exists.
ConsoleDialog::~ConsoleDialog() { Detach(); }

void ConsoleDialog::Detach() {
  // Runs once per dialog: after done, the destructor must not clear a view that another dialog has
  // registered since.
  if (!attached_) return;
  model_.SetView(nullptr);
  attached_ = false;
}

void ConsoleDialog::done(int result) {
  // QDialog's accept and reject both end in done, so OK and Cancel both detach here.
  Detach();
  QDialog::done(result);
}

void ConsoleDialog::OnConsoleStepFilled(Step /*step*/) {
  if (attached_) Refresh();
}

void ConsoleDialog::SetUpGroupList() {
  auto* list = ui::Control<QTableWidget>(this, kGroupList);
  list->horizontalHeader()->setSectionsClickable(false);
  // Rows as tall as a menu line.
  list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  SizeColumns();
}

// "№", "Тип группы" and "Название группы" each as wide as its header and its texts; the list
// shows them all without a horizontal scroll bar.
void ConsoleDialog::SizeColumns() {
  ui::FitColumns(ui::Control<QTableWidget>(this, kGroupList), {});
}

void ConsoleDialog::ConnectControls() {
  for (const ConsoleSwitch& s : kConsoleSwitches) {
    auto* box = ui::Control<QCheckBox>(this, s.control);
    const int id = s.control;
    ui::OnUserClick(box, [this, id, box] { model_.SetChecked(id, box->isChecked()); });
  }
  auto* minutes = ui::Control<QSpinBox>(this, kMinutes);
  connect(minutes, &QSpinBox::valueChanged, this, [this](int value) {
    // setValue in Refresh emits valueChanged too; without this check the model's own number would
    // come back to it as a user's edit.
    if (!filling_) model_.SetMinutes(value);
  });
  ui::OnUserSelect(ui::Control<QComboBox>(this, kControllerList), [this](int index) {
    model_.PickController(index);
    RefreshGroupList();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kDefault), [this] {
    model_.Default();
    Refresh();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kOk), [this] {
    // Ok goes first because accept closes the dialog. The window closes whatever Ok returns, and
    // the caller learns the result from written().
    written_ = model_.Ok();
    accept();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kCancel), [this] { reject(); });
}

void ConsoleDialog::Refresh() {
  filling_ = true;
  const bool editable = model_.editable();
  for (const ConsoleSwitch& s : kConsoleSwitches) {
    auto* box = ui::Control<QCheckBox>(this, s.control);
    box->setChecked(model_.IsChecked(s.control));
    box->setEnabled(editable);
  }
  auto* minutes = ui::Control<QSpinBox>(this, kMinutes);
  if (minutes->value() != model_.minutes()) minutes->setValue(model_.minutes());
  minutes->setEnabled(editable);
  ui::Control<QPushButton>(this, kDefault)->setEnabled(editable);

  auto* combo = ui::Control<QComboBox>(this, kControllerList);
  const auto& controllers = model_.controllers();
  // Refresh runs after each step of the reads; the entries are rebuilt only when their number
  // differs, as on the first fill.
  if (combo->count() != static_cast<int>(controllers.size())) {
    combo->clear();
    for (const std::string& text : controllers) combo->addItem(ui::Utf8(text));
  }
  // An index of -1 leaves the box without a choice.
  combo->setCurrentIndex(model_.pickedController());
  combo->setEnabled(model_.controllerListEnabled());
  filling_ = false;
  RefreshGroupList();
}

void ConsoleDialog::RefreshGroupList() {
  auto* list = ui::Control<QTableWidget>(this, kGroupList);
  const auto& rows = model_.groupRows();
  list->clearContents();
  list->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    list->setItem(i, 0, new QTableWidgetItem(QString::number(rows[i].group)));
    // The rows carry no group type, so this column gets an empty item, which still gives every
    // cell an item to ask for its text.
    list->setItem(i, 1, new QTableWidgetItem(QString()));
    list->setItem(i, 2, new QTableWidgetItem(ui::Utf8(rows[i].name)));
  }
  // The widths depend on the texts, so they are fitted after the rows are filled. The table owns
  // the items and deletes them at the next clearContents.
  SizeColumns();
  list->setEnabled(model_.groupListEnabled());
}

}  // namespace tvm
