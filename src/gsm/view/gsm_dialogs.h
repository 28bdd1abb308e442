// The windows of the GSM module: 1008 "Задачи GSM модуля", 1012 "Параметры SMS сообщения
// задачи", 1010 "Выбор телефона и текста SMS", 1011 (the text and number editor), 1009
// "\"Белый\" список" and 1018 "Тест GSM". Each mirrors its model in gsm/gsm_module.h and passes
// the user's actions to it; the models run the jobs and the steps. Dialog 1008 runs the HEX load
// and save of the module's memory through the connection's GSM MemoryImageFlow.
#pragma once

#include <QDialog>
#include <QObject>
#include <cstdint>
#include <optional>
#include <string>

#include "config/memory_image_flow.h"
#include "config/view/dialog_flow_ui.h"
#include "gsm/gsm_module.h"
#include "ui/context.h"

class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace tvm::gsm {

// The key filter of the number fields: of the characters only the digits and '+' are typed;
// every key that edits, moves or leaves a field (Backspace, Delete, the arrows, Home and End,
// Tab, Escape, Enter, the clipboard and undo shortcuts) works as in any field. Keys are judged
// by their key code, as the window system gives several of them a text (Delete U+007F, Tab
// U+0009, Escape U+001B, Ctrl+V U+0016). Enter reaches the dialog, also from a multi-line edit:
// a number has no second line.
class PhoneKeyFilter final : public QObject {
 public:
  explicit PhoneKeyFilter(QObject* parent) : QObject(parent) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Makes `edit` a number field: the key filter, and after every change (a paste, a drop, a key)
// only the digits and '+' of its text, at most 13 of them. Of characters beyond that, those
// just before the caret go (those just typed or pasted), never the ones already there.
void MakeNumberField(QLineEdit* edit);
void MakeNumberField(QPlainTextEdit* edit);

// Dialog 1011: one SMS text or one phone number. Returns 1 with model.result() set, or 0. It has
// no title bar: a raised border of its own, and it opens in the middle of its owner's screen.
class TextEditDialog final : public QDialog {
 public:
  TextEditDialog(TextEditor& model, QWidget* owner);
  // The message shown while a refused text stays in the edit.
  QString message() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnOk();
  TextEditor& model_;
};

// Runs dialog 1011 over `host`: the edited text (Windows-1251) on OK, nothing otherwise.
std::optional<std::string> EditText(ui::UiContext& ui, TextEditor::Mode mode,
                                    std::string_view initialUtf8, QWidget* owner);

class WhiteListDialog final : public QDialog, private WhiteListListener {
 public:
  WhiteListDialog(ui::UiContext& ui, WhiteListEditor& model, QWidget* owner);
  ~WhiteListDialog() override;
  void done(int result) override;

 private:
  void WhiteListChanged() override;
  int SelectedRow() const;
  ui::UiContext& ui_;
  WhiteListEditor& model_;
};

class PickerDialog final : public QDialog, private PickerListener {
 public:
  PickerDialog(ui::UiContext& ui, PhoneTextPicker& model, QWidget* owner);
  ~PickerDialog() override;
  void done(int result) override;

 private:
  void ListsChanged() override;
  void AddText();
  void ChangeText();
  void AddPhone();
  void ChangePhone();
  ui::UiContext& ui_;
  PhoneTextPicker& model_;
};

class PairDialog final : public QDialog, private PairEditorListener {
 public:
  PairDialog(ui::UiContext& ui, GsmModule& gsm, QWidget* owner);
  ~PairDialog() override;
  void done(int result) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PairsChanged() override;
  void Pick();
  void SizeColumns();
  int SelectedRow() const;
  ui::UiContext& ui_;
  GsmModule& gsm_;
  PairEditor& model_;
};

class CallTestDialog final : public QDialog, private CallTestListener {
 public:
  CallTestDialog(CallTest& model, uint8_t address, QWidget* owner);
  ~CallTestDialog() override;
  void done(int result) override;

 private:
  void StatusChanged() override;
  void Detach();
  CallTest& model_;
  bool attached_ = true;
};

class TaskListDialog final : public QDialog, private TaskListListener, private DialogFlowUi {
 public:
  static constexpr int kPollIntervalMs = 100;

  TaskListDialog(ui::UiContext& ui, GsmModule& gsm, MemoryImageFlow& images, uint8_t address,
                 QWidget* owner);
  ~TaskListDialog() override;
  void done(int result) override;
  // What OK did, when the dialog was closed with OK.
  const std::optional<TaskListOk>& lastResult() const { return lastResult_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // TaskListListener.
  void FieldsFilled() override;
  void ListChanged() override;
  // FlowUi: the buttons a running save disables, and the refill after a load.
  void SetButtonsEnabled(bool enabled) override;
  void Refill() override;

  void ConnectControls();
  void RefreshHexButtons();
  void SizeColumns();
  int SelectedRow() const;
  void Detach();

  ui::UiContext& ui_;
  GsmModule& gsm_;
  TaskList& model_;
  MemoryImageFlow& images_;
  QTimer* pollTimer_ = nullptr;
  bool attached_ = true;
  bool filling_ = false;
  bool saveRunning_ = false;
  std::optional<TaskListOk> lastResult_;
};

}  // namespace tvm::gsm
