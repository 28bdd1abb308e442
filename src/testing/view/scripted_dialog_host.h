// A dialog host for tests: answers from a script, records what it was asked, never blocks and
// needs no display (QT_QPA_PLATFORM=offscreen is enough).
//
//   ScriptedDialogHost host;
//   host.AnswerYes()                                  // the next Yes/No box gets "Да"
//       .InModal([](QDialog& d) { ...; d.done(1); })  // acts inside the next modal dialog
//       .ChooseFile("/tmp/z90.hex");                  // the next file dialog picks this file
//
// Boxes with only OK need no script entry: they are recorded and acknowledged. A request the
// script does not foresee (nothing queued, or an entry of another kind at the head) takes the
// safe default (Yes/No: "Нет"; file: cancelled; modal dialog: rejected) and is listed in
// unexpected(), so a test can assert that the flow asked exactly what it scripted.
#pragma once

#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "ui/dialog_host.h"

namespace tvm::ui {

class ScriptedDialogHost final : public DialogHost {
 public:
  // Acts on a dialog run modally; it closes the dialog with done(result).
  using ModalAction = std::function<void(QDialog&)>;

  struct BoxRecord {
    QString text;
    QString caption;
    BoxIcon icon = BoxIcon::kError;
    BoxButtons buttons = BoxButtons::kOk;
    BoxAnswer answer = BoxAnswer::kOk;
  };

  ScriptedDialogHost& AnswerYes() { return Push(BoxAnswer::kYes); }
  ScriptedDialogHost& AnswerNo() { return Push(BoxAnswer::kNo); }
  ScriptedDialogHost& ChooseFile(QString path) { return Push(FileAnswer{true, std::move(path)}); }
  ScriptedDialogHost& CancelFile() { return Push(FileAnswer{false, QString()}); }
  ScriptedDialogHost& InModal(ModalAction action) { return Push(std::move(action)); }

  BoxAnswer MessageBox(const QString& text, const QString& caption, BoxIcon icon,
                       BoxButtons buttons) override;
  std::optional<QString> AskFileName(const FileRequest& request) override;
  int RunModal(QDialog& dialog) override;
  void ShowModeless(QWidget& window) override;

  const std::vector<BoxRecord>& boxes() const { return boxes_; }
  const std::vector<FileRequest>& fileRequests() const { return fileRequests_; }
  // Every window shown modeless (null once it was deleted).
  const std::vector<QPointer<QWidget>>& modeless() const { return modeless_; }
  // Requests the script did not foresee, and modal actions that left their dialog open.
  const std::vector<QString>& unexpected() const { return unexpected_; }
  // Scripted answers not used yet.
  size_t pending() const { return script_.size(); }

 private:
  struct FileAnswer {
    bool chosen = false;
    QString path;
  };
  using Entry = std::variant<BoxAnswer, FileAnswer, ModalAction>;

  ScriptedDialogHost& Push(Entry entry) {
    script_.push_back(std::move(entry));
    return *this;
  }
  // Takes the head of the script when it is of kind T; otherwise notes `what` as unexpected.
  template <typename T>
  std::optional<T> Take(const QString& what);

  std::deque<Entry> script_;
  std::vector<BoxRecord> boxes_;
  std::vector<FileRequest> fileRequests_;
  std::vector<QPointer<QWidget>> modeless_;
  std::vector<QString> unexpected_;
};

}  // namespace tvm::ui
