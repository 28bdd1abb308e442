// The number fields of the text editor and of the call test, with keys and pastes as the window
// system delivers them.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include "gsm/gsm_module.h"
#include "gsm/view/call_test_dialog.h"
#include "gsm/view/text_edit_dialog.h"
#include "testing/sim_rig.h"
#include "ui/controls.h"

namespace tvm::gsm {
namespace {

// Sends keys and pastes to two live number fields and checks the text, the caret, the focus and
// whether the dialog stays open. Each row of the key table runs twice, on the multi-line edit of a
// TextEditDialog and on the line edit of a CallTestDialog, so the key filter and both ways of
// trimming are held to the same text and caret. A second test pastes whole strings into both
// fields. The clipboard is shared by the whole process, so each case clears or sets it before its
// first key.
constexpr uint8_t kGsm = 12;

template <typename T>
T* C(const QWidget* dialog, int id) {
  return ui::Control<T>(dialog, id);
}

// The keys of the number fields as X11 delivers them: Delete, Tab and Escape carry a text, and
// so do the clipboard shortcuts.
struct Press {
  // Key and text are given apart because the filter judges editing keys by the code and the
  // remaining ones by the text.
  Qt::Key key;
  QString text;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
// For the editor, kClosed and kAccepted differ in the dialog result, 0 or 1; the call test only
// checks that the dialog is gone.
enum class Outcome { kEdited, kFocusLeft, kClosed, kAccepted };
struct KeyCase {
  const char* name;
  // From 0, before the plus, to 5, after the last digit.
  int caret;  // in "+7916"
  std::vector<Press> keys;
  QString text;  // kEdited: the text and the caret after the keys
  int caretAfter;
  Outcome editor;    // the text editor for a number
  Outcome callTest;  // the number of the call test
};

const Press kDelete{Qt::Key_Delete, QStringLiteral("\x7f")};
const Press kBackspace{Qt::Key_Backspace, QStringLiteral("\b")};
const Press kLeft{Qt::Key_Left, QString()};
const Press kRight{Qt::Key_Right, QString()};
const Press kHome{Qt::Key_Home, QString()};
const Press kEnd{Qt::Key_End, QString()};
const Press kFive{Qt::Key_5, QStringLiteral("5")};
// The Control modifier lets these through: the filter returns before it looks at the text, which
// is neither a digit nor a plus.
const Press kCtrlA{Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier};
const Press kCtrlC{Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier};
const Press kCtrlX{Qt::Key_X, QStringLiteral("\x18"), Qt::ControlModifier};
const Press kCtrlV{Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier};
const Press kCtrlZ{Qt::Key_Z, QStringLiteral("\x1a"), Qt::ControlModifier};

// In "arrows" the caret goes from 5 to 3, the 5 typed there gives "+79516" with the caret at 4,
// Right moves it to 5, and Backspace takes the 1: "+7956", caret 4. Rows that leave or close the
// field have an empty text and caret 0, which are not compared.
const KeyCase kKeyCases[] = {
    {"Delete", 0, {kDelete}, "7916", 0, Outcome::kEdited, Outcome::kEdited},
    {"Backspace", 5, {kBackspace}, "+791", 4, Outcome::kEdited, Outcome::kEdited},
    {"arrows",
     5,
     {kLeft, kLeft, kFive, kRight, kBackspace},
     "+7956",
     4,
     Outcome::kEdited,
     Outcome::kEdited},
    {"Home and End",
     3,
     {kHome, kDelete, kEnd, kFive},
     "79165",
     5,
     Outcome::kEdited,
     Outcome::kEdited},
    {"letters and signs",
     5,
     {{Qt::Key_A, "a"},
      {Qt::Key_Minus, "-"},
      {Qt::Key_Space, " "},
      {Qt::Key_Plus, "+", Qt::ShiftModifier}},
     "+7916+",
     6,
     Outcome::kEdited,
     Outcome::kEdited},
    {"cut", 2, {kCtrlA, kCtrlX}, "", 0, Outcome::kEdited, Outcome::kEdited},
    {"copy and paste",
     0,
     {kCtrlA, kCtrlC, kEnd, kCtrlV},
     "+7916+7916",
     10,
     Outcome::kEdited,
     Outcome::kEdited},
    {"undo", 5, {kFive, kCtrlZ}, "+7916", 5, Outcome::kEdited, Outcome::kEdited},
    {"Tab", 5, {{Qt::Key_Tab, "\t"}}, "", 0, Outcome::kFocusLeft, Outcome::kFocusLeft},
    {"Escape", 5, {{Qt::Key_Escape, "\x1b"}}, "", 0, Outcome::kClosed, Outcome::kClosed},
    // Enter presses the default button: OK of the editor, "Отмена" of the call test.
    {"Enter", 5, {{Qt::Key_Return, "\r"}}, "", 0, Outcome::kAccepted, Outcome::kClosed},
};

// Click sends a press and a release, with the text exactly as the table gives it.
void PressKeys(QWidget* edit, const std::vector<Press>& keys) {
  for (const Press& p : keys) QTest::sendKeyEvent(QTest::Click, edit, p.key, p.text, p.modifiers);
}

TEST(NumberFields, EditingAndLeavingKeysWorkAsInAnyField) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    QGuiApplication::clipboard()->clear();
    {
      TextEditor model(TextEditor::Mode::kPhone, "+7916");
      TextEditDialog editor(model, nullptr);
      editor.show();
      auto* edit = C<QPlainTextEdit>(&editor, text_edit_ui::kTextEdit);
      // textCursor() returns a copy, so the moved caret counts only once it is set back.
      QTextCursor caret = edit->textCursor();
      caret.setPosition(c.caret);
      edit->setTextCursor(caret);
      PressKeys(edit, c.keys);
      switch (c.editor) {
        case Outcome::kEdited:
          EXPECT_TRUE(editor.isVisible());
          EXPECT_EQ(edit->toPlainText(), c.text);
          EXPECT_EQ(edit->textCursor().position(), c.caretAfter);
          break;
        case Outcome::kFocusLeft:
          EXPECT_EQ(edit->toPlainText(), "+7916");
          EXPECT_NE(editor.focusWidget(), edit);
          break;
        case Outcome::kClosed:
          EXPECT_FALSE(editor.isVisible());
          EXPECT_EQ(editor.result(), 0);
          break;
        case Outcome::kAccepted:
          EXPECT_FALSE(editor.isVisible());
          EXPECT_EQ(editor.result(), 1);
          EXPECT_EQ(model.result(), "+7916");
          break;
      }
    }
    // Read before the call test runs the same keys, so this proves the editor's own cut.
    if (c.name == std::string_view("cut")) {
      EXPECT_EQ(QGuiApplication::clipboard()->text(), "+7916");
    }
    {
      sim::SimRig rig;
      GsmModule gsm{rig.engine};
      // The pointer turns null if the dialog is destroyed on closing, so the checks and the delete
      // below hold either way.
      QPointer<CallTestDialog> test = new CallTestDialog(gsm.callTest(), kGsm, nullptr);
      test->show();
      auto* edit = C<QLineEdit>(test, call_test_ui::kNumberEdit);
      edit->setText("+7916");
      edit->setFocus();
      // Without focus here at the start, the later check that Tab moved it away would prove
      // nothing.
      ASSERT_EQ(test->focusWidget(), edit);
      // Comes after setText, which puts the caret at the end.
      edit->setCursorPosition(c.caret);
      PressKeys(edit, c.keys);
      switch (c.callTest) {
        case Outcome::kEdited:
          EXPECT_TRUE(test->isVisible());
          EXPECT_EQ(edit->text(), c.text);
          EXPECT_EQ(edit->cursorPosition(), c.caretAfter);
          break;
        case Outcome::kFocusLeft:
          EXPECT_EQ(edit->text(), "+7916");
          EXPECT_NE(test->focusWidget(), edit);
          break;
        case Outcome::kClosed:
        case Outcome::kAccepted:
          EXPECT_TRUE(test.isNull() || !test->isVisible());
          break;
      }
      // Deleted while gsm, whose call test it was given, still exists; deleting null does nothing.
      delete test.data();
    }
  }
}

TEST(NumberFields, APastedNumberKeepsItsDigitsAndPlusUpToThirteen) {
  // The first keeps 12 characters. The second has 17 with the caret at the end, so the four before
  // it go and 13 stay. The third has none that count.
  const struct {
    const char* clipboard;
    const char* text;
  } cases[] = {{"+7 (916) 123-45-67", "+79161234567"},
               {"+7916123456789012", "+791612345678"},
               {"номер", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clipboard);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
    TextEditor model(TextEditor::Mode::kPhone, "");
    TextEditDialog editor(model, nullptr);
    editor.show();
    auto* edit = C<QPlainTextEdit>(&editor, text_edit_ui::kTextEdit);
    PressKeys(edit, {kCtrlV});
    EXPECT_EQ(edit->toPlainText(), QString::fromUtf8(c.text));
    sim::SimRig rig;
    GsmModule gsm{rig.engine};
    CallTestDialog test(gsm.callTest(), kGsm, nullptr);
    // The dialog is on the stack, so Qt must not delete it on closing.
    test.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* line = C<QLineEdit>(&test, call_test_ui::kNumberEdit);
    line->clear();
    PressKeys(line, {kCtrlV});
    EXPECT_EQ(line->text(), QString::fromUtf8(c.text));
  }
}

}  // namespace
}  // namespace tvm::gsm
