// The key dialog "Ключи": the window of the key dialog model. It shows the key list and the
// editors as the model holds them, passes the user's actions to it, and asks the questions,
// shows the messages and chooses the key files for it. "OK" keeps the dialog open but out of
// sight, still modal, until the save sequence ends and closes it.
#pragma once

#include <QDialog>
#include <cstdint>

#include "keys/access_keys.h"
#include "keys/key_dialog.h"
#include "ui/context.h"

class QTreeWidget;

namespace tvm {

class KeyDialog final : public QDialog, private KeyDialogUi {
 public:
  // Opens the model for the Z90 at `address`: the reads are queued, the list fills when they
  // are answered.
  KeyDialog(ui::UiContext& ui, AccessKeys& keys, uint8_t address, QWidget* owner);
  ~KeyDialog() override;

  KeyDialogModel& model() { return model_; }
  // The dialog has handed its rows to the save and waits, out of sight, for it to end.
  bool waitingForSave() const { return model_.hidden() && !model_.closed(); }

  void reject() override;  // Escape and the close box: "Отмена"

 private:
  // KeyDialogUi.
  bool AskYesNo(std::string_view text, std::string_view caption, KeyMessageIcon icon) override;
  void ShowError(std::string_view text) override;
  std::optional<std::string> AskFileName(bool save) override;
  void Refresh() override;
  void ShowRow(int row) override;
  void Hide() override;
  void Close() override;

  void ConnectControls();
  void SetColumnWidths();
  void RefreshList();
  void RefreshEditors();

  ui::UiContext& ui_;
  KeyDialogModel model_;
  QTreeWidget* list_ = nullptr;
  bool filling_ = false;
  bool closing_ = false;
};

// Runs the key dialog modally for the Z90 at `address`.
void RunKeyDialog(ui::UiContext& ui, AccessKeys& keys, uint8_t address, QWidget* owner);

}  // namespace tvm
