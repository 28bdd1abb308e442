/*
 * Holds two dialogs over one BindingEditor: the list of a controller's bindings and the editor of
 * a single one. The list dialog opens the model, polls it by timer and redraws when
 * BindingsChanged() is called. Once Add() or Change() agrees, it runs the entry dialog, which
 * reads Choice() and hands the user's picks back through ChooseEntry(). EndEntry() then finishes
 * the edit whichever way the entry dialog closed.
 */
#include "gsm/view/binding_dialogs.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include "ui/controls.h"
#include "ui/notify.h"
#include "ui_dialog_1020.h"
#include "ui_dialog_1021.h"

namespace tvm::gsm {

namespace {
QString Text(std::string_view text) { return ui::Utf8(text); }
// The list and its three editing buttons, which stay shut until the model is ready.
constexpr std::initializer_list<int> kEditControls = {4113, 4084, 4135, 4087};
}  // namespace

// =============================================================================================
// Dialog 1021

EntryDialog::EntryDialog(BindingEditor& model, QWidget* owner) : QDialog(owner), model_(model) {
  ui::LoadTemplate<Ui::Dialog1021>(this);
  ui::AttachUpDownEdits(this);
  // Taken once: the lists do not follow later changes of the model while this dialog is open.
  const EntryChoice choice = model_.Choice();
  auto* events = ui::Control<QListWidget>(this, 4112);
  for (const ListItem& e : choice.events) events->addItem(Text(e.text));
  // A negative row means there is nothing to select, and the list is left as filled.
  if (choice.eventRow >= 0) events->setCurrentRow(choice.eventRow);
  auto* sources = ui::Control<QListWidget>(this, 4114);
  for (const ListItem& s : choice.sources) sources->addItem(Text(s.text));
  if (choice.sourceRow >= 0) sources->setCurrentRow(choice.sourceRow);
  auto* task = ui::Control<QSpinBox>(this, 4149);
  task->setRange(0, 15);
  task->setValue(choice.task);
  ui::OnUserClick(ui::Control<QPushButton>(this, ui::kIdOk), [this, events, sources, task] {
    // Reads the selection rather than the current row, as a list may have a current item with
    // nothing selected; -1 means none.
    const auto row = [](QListWidget* list) {
      const QList<QListWidgetItem*> selected = list->selectedItems();
      return selected.isEmpty() ? -1 : list->row(selected.front());
    };
    // The picks go to the model before done() ends the modal run, since the caller calls
    // EndEntry() right after it.
    model_.ChooseEntry(row(events), row(sources), task->value());
    done(1);
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, ui::kIdCancel), [this] { done(0); });
}

// =============================================================================================
// Dialog 1020

BindingDialog::BindingDialog(ui::UiContext& ui, BindingEditor& model, uint8_t controller,
                             QWidget* owner)
    : QDialog(owner), ui_(ui), model_(model) {
  ui::LoadTemplate<Ui::Dialog1020>(this);
  auto* list = ui::Control<QTreeWidget>(this, 4113);
  list->setColumnCount(3);
  list->setHeaderLabels({QStringLiteral("id"), QStringLiteral("Событие и датчик"),
                         QStringLiteral("Текст первой SMS")});
  list->header()->setSectionsClickable(false);
  // Without this Qt would stretch the last column over the width that SizeColumns() gives it.
  list->header()->setStretchLastSection(false);
  // Disabled before the model opens, so that enabling them is left to BindingsChanged().
  ui::DisableControls(this, kEditControls);
  model_.SetListener(this);
  model_.Open(controller);
  ui::OnUserClick(ui::Control<QPushButton>(this, 4084), [this] {
    if (model_.Add()) EditEntry();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, 4135), [this] {
    if (model_.Change(SelectedRow())) EditEntry();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, 4087), [this] { model_.Delete(SelectedRow()); });
  ui::OnUserClick(ui::Control<QPushButton>(this, ui::kIdOk), [this] {
    // Ok() may refuse, and then the dialog stays open with its timer running.
    if (model_.Ok()) done(1);
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, ui::kIdCancel), [this] { done(0); });
  SizeColumns();
  BindingsChanged();
  // Created last; done() uses the pointer without a null check, so it must exist before a button
  // can be clicked.
  pollTimer_ = new QTimer(this);
  connect(pollTimer_, &QTimer::timeout, this, [this] { model_.Poll(); });
  pollTimer_->start(kPollIntervalMs);
}

// Also covers a dialog destroyed without done(). After done() this is a second Close(), which the
// model has to accept.
BindingDialog::~BindingDialog() { model_.Close(); }

void BindingDialog::done(int result) {
  pollTimer_->stop();
  model_.Close();
  QDialog::done(result);
}

QString BindingDialog::note() const { return findChild<QLabel*>(QStringLiteral("textNote"))->text(); }

// The columns are shares of the list's width, so they are worked out again after the base class
// has handled the new size.
void BindingDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  SizeColumns();
}

void BindingDialog::SizeColumns() {
  auto* list = ui::Control<QTreeWidget>(this, 4113);
  // Fractions are cut off: a width of 510 gives 20, 255 and 234, which is 509, so rounding does
  // not push the columns past the edge.
  const int w = list->contentsRect().width();
  list->setColumnWidth(0, static_cast<int>(0.04 * w));
  list->setColumnWidth(1, static_cast<int>(0.5 * w));
  list->setColumnWidth(2, static_cast<int>(0.46 * w));
}

int BindingDialog::SelectedRow() const {
  auto* list = ui::Control<QTreeWidget>(this, 4113);
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
}

void BindingDialog::EditEntry() {
  EntryDialog entry(model_, this);
  ui_.host.RunModal(entry);
  model_.EndEntry();
}

void BindingDialog::BindingsChanged() {
  auto* list = ui::Control<QTreeWidget>(this, 4113);
  // Deletes the old items, so item pointers must not be kept across a change.
  list->clear();
  for (const BindingRowView& row : model_.rows())
    list->addTopLevelItem(new QTreeWidgetItem({Text(row.task), Text(row.event), Text(row.firstText)}));
  const int selected = model_.selectedRow();
  if (selected >= 0 && selected < list->topLevelItemCount()) {
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(selected));
    list->scrollToItem(list->topLevelItem(selected));
  }
  // Enables but does not disable: once ready, the controls stay open for the life of the dialog.
  if (model_.ready()) ui::EnableControls(this, kEditControls);
  findChild<QLabel*>(QStringLiteral("textNote"))->setText(Text(model_.note()));
}

}  // namespace tvm::gsm
