/*
 * Lets the user pick event, source and task for one binding. The lists are filled from the model's
 * Choice() on construction, and OK returns row numbers and the task through ChooseEntry(); Cancel
 * leaves the model uncalled.
 */
#include "gsm/view/entry_dialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "gsm/view/dialog_widgets.h"
#include "ui/controls.h"
#include "ui/notify.h"
#include "ui/text_fit.h"
#include "ui_gsm_binding_entry_dialog.h"

namespace tvm::gsm {

using namespace entry_ui;

EntryDialog::EntryDialog(BindingEditor& model, QWidget* owner) : QDialog(owner), model_(model) {
  ui::LoadTemplate<Ui::GsmBindingEntryDialog>(this);
  ui::AttachUpDownEdits(this);
  const EntryChoice choice = model_.Choice();
  auto* events = ui::Control<QListWidget>(this, kEventList);
  for (const ListItem& e : choice.events) events->addItem(Text(e.text));
  // A negative row from the model means no preselection.
  if (choice.eventRow >= 0) events->setCurrentRow(choice.eventRow);
  auto* sources = ui::Control<QListWidget>(this, kSourceList);
  for (const ListItem& s : choice.sources) sources->addItem(Text(s.text));
  if (choice.sourceRow >= 0) sources->setCurrentRow(choice.sourceRow);
  // Events and sources show whole, without a horizontal scroll bar.
  ui::FitListBox(events);
  ui::FitListBox(sources);
  auto* task = ui::Control<QSpinBox>(this, kTask);
  // The range goes first, as the spin box clamps a value to the range in force.
  task->setRange(0, 15);
  task->setValue(choice.task);
  ui::OnUserClick(ui::Control<QPushButton>(this, kOk), [this, events, sources, task] {
    // Gives -1 when nothing is selected, which ChooseEntry() has to take.
    const auto row = [](QListWidget* list) {
      const QList<QListWidgetItem*> selected = list->selectedItems();
      return selected.isEmpty() ? -1 : list->row(selected.front());
    };
    model_.ChooseEntry(row(events), row(sources), task->value());
    done(1);
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kCancel), [this] { done(0); });
}

}  // namespace tvm::gsm
