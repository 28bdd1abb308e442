// The reactions dialog "Реакции" and the event and source dialog "Событие и источник": the windows
// of the reaction editor. The reactions dialog mirrors the ReactionEditor model: the reactions in
// combo kReactionCombo, the actions (kActionList) and conditions (kConditionList) of the selected
// one in two lists edited in place, cell by cell. A click on a cell opens its editor over it: a
// drop-down list (kActionCombo in the action list, kConditionCombo in the condition list) or an
// edit (kActionEdit, time and delay). Picking an entry applies it at once; in the edit, Enter or
// leaving it applies the text; Escape closes an editor without a change. Until the program has been
// read and decoded, the reaction list, its buttons and OK are disabled. The event and source dialog
// chooses the event and source of a new reaction.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "automation/reaction_editor.h"
#include "ui/context.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace tvm {

class EventSourceDialog final : public QDialog {
 public:
  // `sources`: the texts of the controller's sensor items, in tree order.
  EventSourceDialog(const std::vector<std::string>& sources, QWidget* owner);

  // After OK: the event chosen and the source (0: any sensor, else the entry after it).
  const EventChoice& event() const { return events_[eventRow_]; }
  int sourceIndex() const { return sourceRow_; }
  const std::string& sourceText() const { return sourceText_; }

 private:
  std::vector<EventChoice> events_;
  int eventRow_ = -1;
  int sourceRow_ = 0;
  std::string sourceText_;
};

class ReactionDialog final : public QDialog {
 public:
  // Queues the reading of the program of the Z90 at `address`; the lists fill when it is done.
  // `sources` are offered by the event and source dialog.
  ReactionDialog(ui::UiContext& ui, Reactions& reactions, std::vector<std::string> sources,
                 uint8_t address, QWidget* owner);
  ~ReactionDialog() override;

  ReactionEditor& model() { return model_; }
  // What OK did (nothing when the dialog was closed another way).
  std::optional<ReactionWrite> lastWrite() const { return lastWrite_; }

  // The in-place editors, for the windows' own tests.
  QComboBox* actionCombo() const { return actionCombo_; }
  QLineEdit* actionEdit() const { return actionEdit_; }
  QComboBox* conditionCombo() const { return conditionCombo_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetUpLists();
  void Connect();
  void Refresh();
  void RefreshLists();
  void SyncEditors();
  QRect CellRect(QTreeWidget* list, int row, int column) const;
  void ClickIn(QTreeWidget* list, const QPoint& pos);
  void Pick(int index);
  void CommitEdit();
  void ShowNotice();
  void OnAdd();
  void OnOk();

  ui::UiContext& ui_;
  ReactionEditor model_;
  std::vector<std::string> sources_;
  QTreeWidget* actions_ = nullptr;
  QTreeWidget* conditions_ = nullptr;
  QComboBox* actionCombo_ = nullptr;
  QLineEdit* actionEdit_ = nullptr;
  QComboBox* conditionCombo_ = nullptr;
  int rowHeight_ = 24;
  bool syncing_ = false;
  std::optional<ReactionWrite> lastWrite_;
};

}  // namespace tvm
