// The search dialog (1013): shown while the engine searches the bus, with a progress bar
// stepped once per searched address and the label "Чтение параметров" while found devices are
// still being read. "Отмена" (or Escape) stops the search and leaves the dialog open; the close
// box stops it too and ends the dialog. The engine closes it when the search is over.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "engine/session.h"
#include "ui/context.h"

class QCloseEvent;

namespace tvm {

// Control numbers of the search dialog.
enum SearchControl : int {
  kSearchButtonCancel = 1,
  kSearchProgress = 4012,
  kSearchText = 4013,
  kSearchReadingLabel = 4097,
};

class SearchDialog final : public QDialog {
 public:
  // A modeless dialog owned by `owner` (the main window). Starts with the progress bar at 0 of
  // 0..255 and the reading label hidden.
  SearchDialog(ui::UiContext& ui, Session& session, QWidget* owner);

  // One address searched: the progress bar moves one step on (starting over past its end).
  void StepProgress();
  // Puts the progress bar back to the start of its range.
  void ResetProgress();
  // Shows or hides label kSearchReadingLabel "      Чтение параметров".
  void ShowReadingLabel(bool shown);
  int progress() const;

  // Called once when the dialog ends itself through its close box; the dialog deletes itself
  // afterwards, so the owner forgets it here.
  void SetOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

  // Ends the dialog from the owner's side (the search is over or the port closed): no callback,
  // the search state is left as it is, the dialog is deleted.
  void End();

 protected:
  // Escape.
  void reject() override;
  // The close box.
  void closeEvent(QCloseEvent* event) override;

 private:
  // "Отмена": SearchCursor = 0 and LF_SEARCH cleared; the engine's next tick sees the search over.
  void CancelSearch();

  ui::UiContext& ui_;
  Session& session_;
  std::function<void()> onClosed_;
  bool ended_ = false;
};

// The main window's hold on its search dialog: at most one, opened by the search start, closed
// by the engine or by the dialog's own close box. The main window's EngineUi methods
// (OpenSearchDialog, StepSearchProgress, ShowReadingLabel, CloseSearchDialog) map onto it.
class SearchDialogSlot {
 public:
  SearchDialogSlot(ui::UiContext& ui, Session& session, QWidget* owner);
  ~SearchDialogSlot();
  SearchDialogSlot(const SearchDialogSlot&) = delete;
  SearchDialogSlot& operator=(const SearchDialogSlot&) = delete;

  // Opens the dialog (or reuses the open one) with its progress bar at 0 and the reading label
  // hidden.
  void Open();
  // Each does nothing while no dialog is open.
  void StepProgress();
  void ShowReadingLabel(bool shown);
  void Close();

  bool IsOpen() const { return dialog_ != nullptr; }
  SearchDialog* dialog() const { return dialog_; }

 private:
  ui::UiContext& ui_;
  Session& session_;
  QWidget* owner_;
  QPointer<SearchDialog> dialog_;
};

}  // namespace tvm
