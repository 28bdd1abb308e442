/*
 * Shows the bindings of one controller as a three-column list and passes the user's clicks to the
 * BindingEditor. The model calls BindingsChanged(), which rebuilds the list and the note from it,
 * so the window keeps no copy of the data. Add and Change open the entry dialog over the same
 * model. A timer polls the model until done() stops it.
 */
#include "gsm/view/binding_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "gsm/view/dialog_widgets.h"
#include "gsm/view/entry_dialog.h"
#include "ui/controls.h"
#include "ui/notify.h"
#include "ui/text_fit.h"
#include "ui_gsm_task_binding_dialog.h"

namespace tvm::gsm {

using namespace binding_ui;

namespace {
// Disabled in the constructor and enabled by BindingsChanged() once the model is ready; OK and
// Cancel are not among them.
constexpr std::initializer_list<int> kEditControls = {kBindingList, kAdd, kChange, kDelete};
// The event with its sensor shows whole up to this many characters; the first SMS text is
// elided beyond its cap.
constexpr int kEventChars = 96;
constexpr int kFirstTextChars = 32;
}  // namespace

BindingDialog::BindingDialog(ui::UiContext& ui, BindingEditor& model, uint8_t controller,
                             QWidget* owner)
    : QDialog(owner), ui_(ui), model_(model) {
  ui::LoadTemplate<Ui::GsmTaskBindingDialog>(this);
  auto* list = ui::Control<QTreeWidget>(this, kBindingList);
  list->setColumnCount(3);
  list->setHeaderLabels({QStringLiteral("id"), QStringLiteral("Событие и датчик"),
                         QStringLiteral("Текст первой SMS")});
  list->header()->setSectionsClickable(false);
  ui::DisableControls(this, kEditControls);
  // The listener is set before Open() so that a change reported while opening reaches this dialog.
  model_.SetListener(this);
  model_.Open(controller);
  ui::OnUserClick(ui::Control<QPushButton>(this, kAdd), [this] {
    if (model_.Add()) EditEntry();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kChange), [this] {
    if (model_.Change(SelectedRow())) EditEntry();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kDelete),
                  [this] { model_.Delete(SelectedRow()); });
  // A refused OK leaves the window open.
  ui::OnUserClick(ui::Control<QPushButton>(this, kOk), [this] {
    if (model_.Ok()) done(1);
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kCancel), [this] { done(0); });
  // Shows what the model holds already, without waiting for its first report.
  BindingsChanged();
  pollTimer_ = new QTimer(this);
  connect(pollTimer_, &QTimer::timeout, this, [this] { model_.Poll(); });
  pollTimer_->start(kPollIntervalMs);
}

BindingDialog::~BindingDialog() { model_.Close(); }

// The timer stops before the model closes, so no poll reaches a closed model. Escape and the
// window's close button come here too, through QDialog::reject().
void BindingDialog::done(int result) {
  pollTimer_->stop();
  model_.Close();
  QDialog::done(result);
}

QString BindingDialog::note() const {
  return findChild<QLabel*>(QStringLiteral("textNote"))->text();
}

void BindingDialog::SizeColumns() {
  ui::FitColumns(ui::Control<QTreeWidget>(this, kBindingList),
                 {{}, {{}, kEventChars}, {{}, kFirstTextChars}});
}

// Returns -1 with nothing selected, and the click handlers pass that on, so Change() and Delete()
// have to take it.
int BindingDialog::SelectedRow() const {
  auto* list = ui::Control<QTreeWidget>(this, kBindingList);
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
}

// Called after Add() or Change() has agreed. RunModal() returns when the entry dialog is finished,
// and EndEntry() follows for OK and Cancel alike.
void BindingDialog::EditEntry() {
  EntryDialog entry(model_, this);
  ui_.host.RunModal(entry);
  model_.EndEntry();
}

void BindingDialog::BindingsChanged() {
  auto* list = ui::Control<QTreeWidget>(this, kBindingList);
  list->clear();
  for (const BindingRowView& row : model_.rows())
    list->addTopLevelItem(
        new QTreeWidgetItem({Text(row.task), Text(row.event), Text(row.firstText)}));
  SizeColumns();
  // Clearing the list lost the selection, so the model's row is selected again if it still exists.
  const int selected = model_.selectedRow();
  if (selected >= 0 && selected < list->topLevelItemCount()) {
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(selected));
    list->scrollToItem(list->topLevelItem(selected));
  }
  if (model_.ready()) ui::EnableControls(this, kEditControls);
  findChild<QLabel*>(QStringLiteral("textNote"))->setText(Text(model_.note()));
}

}  // namespace tvm::gsm
