/*
 * Shows the progress of a bus search and lets the user stop it. Cancelling touches only the
 * session: it zeroes the search cursor and clears LF_SEARCH, and the search code reacts to that.
 * SearchDialogSlot creates the dialog on the first Open() and forwards calls while it exists.
 * Either side can end the dialog: the owner through End(), which leaves the search state alone, or
 * the close box, which cancels the search and reports back through the callback.
 */
#include "engine/view/search_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "ui/controls.h"
#include "ui/notify.h"
#include "ui_search_dialog.h"

namespace tvm {
namespace {

// The progress bar counts the searched addresses 0..255, one step per address.
constexpr int kProgressMin = 0;
constexpr int kProgressMax = 255;
constexpr int kProgressStep = 1;

}  // namespace

SearchDialog::SearchDialog(ui::UiContext& ui, Session& session, QWidget* owner)
    : QDialog(owner), ui_(ui), session_(session) {
  ui::LoadTemplate<Ui::SearchDialog>(this);
  setModal(false);
  // As large as its layout makes it; the reading label keeps its room while hidden, so that
  // the window does not change its size when the label shows.
  {
    QWidget* reading = ui::Control<QWidget>(this, kSearchReadingLabel);
    QSizePolicy policy = reading->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    reading->setSizePolicy(policy);
  }
  QProgressBar* bar = ui::Control<QProgressBar>(this, kSearchProgress);
  bar->setRange(kProgressMin, kProgressMax);
  bar->setValue(kProgressMin);
  ui::HideControls(this, {kSearchReadingLabel});
  ui::OnUserClick(ui::Control<QPushButton>(this, kSearchButtonCancel), [this] { CancelSearch(); });
}

void SearchDialog::StepProgress() {
  QProgressBar* bar = ui::Control<QProgressBar>(this, kSearchProgress);
  // At 255 the next value is 256, which wraps to 0; QProgressBar ignores values outside its range,
  // so without the wrap the bar would stay at 255.
  int next = bar->value() + kProgressStep;
  // Past the end the bar starts over, as a stepped progress bar does.
  if (next > bar->maximum()) next = bar->minimum();
  bar->setValue(next);
}

void SearchDialog::ResetProgress() {
  QProgressBar* bar = ui::Control<QProgressBar>(this, kSearchProgress);
  bar->setValue(bar->minimum());
}

void SearchDialog::ShowReadingLabel(bool shown) {
  if (shown) {
    ui::ShowControls(this, {kSearchReadingLabel});
  } else {
    ui::HideControls(this, {kSearchReadingLabel});
  }
}

int SearchDialog::progress() const {
  return ui::Control<QProgressBar>(this, kSearchProgress)->value();
}

void SearchDialog::End() {
  // Set first, so that a close event arriving before the deferred deletion neither cancels a
  // search nor calls back.
  ended_ = true;
  onClosed_ = nullptr;
  hide();
  deleteLater();
}

// QDialog::reject() is deliberately not called, because it would hide the dialog.
void SearchDialog::reject() { CancelSearch(); }

void SearchDialog::closeEvent(QCloseEvent* event) {
  event->accept();
  if (ended_) return;
  CancelSearch();
  ended_ = true;
  // Moving the callback out lets it run at most once. Deletion is deferred, so this handler still
  // finishes on a live object.
  if (auto onClosed = std::move(onClosed_)) onClosed();
  deleteLater();
}

void SearchDialog::CancelSearch() {
  session_.searchCursor = 0;
  session_.linkFlags.Clear(LF_SEARCH);
}

// ---------------------------------------------------------------------------------------------

SearchDialogSlot::SearchDialogSlot(ui::UiContext& ui, Session& session, QWidget* owner)
    : ui_(ui), session_(session), owner_(owner) {}

SearchDialogSlot::~SearchDialogSlot() {
  if (dialog_ != nullptr) {
    // The callback captures the slot, so it must be gone before the slot is. The QPointer is
    // already null if the owner widget deleted the dialog first.
    dialog_->SetOnClosed(nullptr);
    delete dialog_.data();
  }
}

void SearchDialogSlot::Open() {
  if (dialog_ == nullptr) {
    dialog_ = new SearchDialog(ui_, session_, owner_);
    dialog_->SetOnClosed([this] { dialog_ = nullptr; });
  }
  dialog_->ResetProgress();
  dialog_->ShowReadingLabel(false);
  ui_.host.ShowModeless(*dialog_);
}

void SearchDialogSlot::StepProgress() {
  if (dialog_ != nullptr) dialog_->StepProgress();
}

void SearchDialogSlot::ShowReadingLabel(bool shown) {
  if (dialog_ != nullptr) dialog_->ShowReadingLabel(shown);
}

void SearchDialogSlot::Close() {
  if (dialog_ == nullptr) return;
  SearchDialog* dialog = dialog_;
  // Forgotten before End(), so IsOpen() is false at once although the dialog object lives until
  // the event loop deletes it.
  dialog_ = nullptr;
  dialog->End();
}

}  // namespace tvm
